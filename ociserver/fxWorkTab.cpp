/*
** Demo objects for the work-table functions of ulx; see fxWorkTab.h.
**
** Tables (all prefixed WT_):
**   WT_REGION <- WT_COUNTRY <- WT_CITY <- WT_STORE <- WT_SALE (FK disabled)
**   WT_A <-> WT_B (a cycle of foreign keys), WT_IOT (index-organized, its
**   key referenced by WT_IOT_REF), WT_LONE (no key at all).
** PL/SQL: WT_UTIL (package, valid) <- WT_CALC (function) <- WT_REPORT
**   (procedure, INVALID), WT_STALE (procedure, INVALID, references nothing)
**   and the trigger WT_STORE_TRG on WT_STORE.
*/
#include "ociserver/fxWorkTab.h"

namespace ocifx {

void addExceptionsTable(Fixture& fx, const std::string& owner) {
  fx.table(owner, "EXCEPTIONS")
      .column("ROW_ID", "ROWID")
      .column("OWNER", "VARCHAR2(30)")
      .column("TABLE_NAME", "VARCHAR2(30)")
      .column("CONSTRAINT", "VARCHAR2(30)");
}

void addWorkTabObjects(Fixture& fx, const std::string& o) {
  fx.table(o, "WT_REGION")
      .column("REGION_ID", "NUMBER(4)", false)
      .column("NAME", "VARCHAR2(30)", false)
      .primaryKey("WT_REGION_PK", {"REGION_ID"})
      .check("WT_REGION_CK01", "REGION_ID > 0")
      .rows({{1LL, "EAST"}, {2LL, "WEST"}});
  fx.table(o, "WT_COUNTRY")
      .column("COUNTRY_ID", "NUMBER(4)", false)
      .column("REGION_ID", "NUMBER(4)")
      .column("NAME", "VARCHAR2(30)")
      .primaryKey("WT_COUNTRY_PK", {"COUNTRY_ID"})
      .foreignKey("WT_COUNTRY_FK01", {"REGION_ID"}, "WT_REGION", {"REGION_ID"})
      .rows({{10LL, 1LL, "JAPAN"}, {20LL, 2LL, "FRANCE"}});
  fx.table(o, "WT_CITY")
      .column("CITY_ID", "NUMBER(6)", false)
      .column("COUNTRY_ID", "NUMBER(4)")
      .column("NAME", "VARCHAR2(30)")
      .primaryKey("WT_CITY_PK", {"CITY_ID"})
      .unique("WT_CITY_UK01", {"NAME"})
      .foreignKey("WT_CITY_FK01", {"COUNTRY_ID"}, "WT_COUNTRY", {"COUNTRY_ID"})
      .rows({{100LL, 10LL, "TOKYO"}, {200LL, 20LL, "PARIS"}});
  fx.table(o, "WT_STORE")
      .column("STORE_ID", "NUMBER(6)", false)
      .column("CITY_ID", "NUMBER(6)")
      .primaryKey("WT_STORE_PK", {"STORE_ID"})
      .foreignKey("WT_STORE_FK01", {"CITY_ID"}, "WT_CITY", {"CITY_ID"})
      .rows({{1000LL, 100LL}, {2000LL, 200LL}});
  fx.table(o, "WT_SALE")
      .column("SALE_ID", "NUMBER(10)", false)
      .column("STORE_ID", "NUMBER(6)")
      .column("AMOUNT", "NUMBER(10,2)")
      .primaryKey("WT_SALE_PK", {"SALE_ID"})
      .foreignKey("WT_SALE_FK01", {"STORE_ID"}, "WT_STORE", {"STORE_ID"})
      .check("WT_SALE_CK01", "AMOUNT >= 0")
      .disable("WT_SALE_FK01")
      .rows({{1LL, 1000LL, 10.5}, {2LL, 2000LL, 20.0}});
  // a cycle: each table points at the other
  fx.table(o, "WT_A")
      .column("A_ID", "NUMBER(4)", false)
      .column("B_ID", "NUMBER(4)")
      .primaryKey("WT_A_PK", {"A_ID"})
      .foreignKey("WT_A_FK01", {"B_ID"}, "WT_B", {"B_ID"});
  fx.table(o, "WT_B")
      .column("B_ID", "NUMBER(4)", false)
      .column("A_ID", "NUMBER(4)")
      .primaryKey("WT_B_PK", {"B_ID"})
      .foreignKey("WT_B_FK01", {"A_ID"}, "WT_A", {"A_ID"});
  fx.table(o, "WT_IOT")
      .column("K", "NUMBER(4)", false)
      .column("V", "VARCHAR2(10)")
      .primaryKey("WT_IOT_PK", {"K"})
      .organizationIndex()
      .rows({{1LL, "one"}});
  fx.table(o, "WT_IOT_REF")
      .column("ID", "NUMBER(4)", false)
      .column("K", "NUMBER(4)")
      .primaryKey("WT_IOT_REF_PK", {"ID"})
      .foreignKey("WT_IOT_REF_FK01", {"K"}, "WT_IOT", {"K"});
  fx.table(o, "WT_LONE").column("X", "VARCHAR2(10)");

  fx.trigger(o, "WT_STORE_TRG", "WT_STORE");
  // Each line of stored code ends with its line feed, as the server keeps
  // it in ALL_SOURCE: a script that writes the lines as they stand is one a
  // server takes.
  fx.source(o, "WT_UTIL", "PACKAGE", {"package WT_UTIL is\n", "  function twice(n number) return number;\n",
                                      "end;\n"});
  fx.source(o, "WT_UTIL", "PACKAGE BODY",
            {"package body WT_UTIL is\n", "  function twice(n number) return number is begin return 2 * n; end;\n",
             "end;\n"});
  fx.source(o, "WT_CALC", "FUNCTION", {"function WT_CALC(n number) return number is\n", "begin\n",
                                       "  return WT_UTIL.twice(n);\n", "end;\n"});
  fx.source(o, "WT_REPORT", "PROCEDURE",
            {"procedure WT_REPORT is\n", "begin\n", "  dbms_output.put_line(WT_CALC(1) || missing_var);\n", "end;\n"},
            "INVALID");
  fx.source(o, "WT_STALE", "PROCEDURE", {"procedure WT_STALE is\n", "begin\n", "  null\n", "end;\n"}, "INVALID");
  fx.dependency(o, "WT_UTIL", "PACKAGE BODY", o, "WT_UTIL", "PACKAGE");
  fx.dependency(o, "WT_CALC", "FUNCTION", o, "WT_UTIL", "PACKAGE");
  fx.dependency(o, "WT_REPORT", "PROCEDURE", o, "WT_CALC", "FUNCTION");
  fx.dependency(o, "WT_REPORT", "PROCEDURE", "SYS", "DBMS_OUTPUT", "PACKAGE");
  fx.dependency(o, "WT_STORE_TRG", "TRIGGER", o, "WT_STORE", "TABLE");
}

}  // namespace ocifx
