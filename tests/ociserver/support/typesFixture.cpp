// A fixture with one column of every data type the programs meet, shared by
// the define, describe and LOB tests of the stand-in.
#include "typesFixture.h"

namespace ocitest {

// Extends the demo schema of baseFixture with three SCOTT tables, so a test gets the usual rows
// and the type columns in one database. The values of a row follow the order of the column calls,
// so a column added in the middle of TYPES needs a value at the same place in both rows. The
// directory name registered first is the one the BFILE value of row 1 refers to.
ocifx::Fixture typesFixture(const std::string& bfileDir) {
  using ocifx::Bytes;
  ocifx::Fixture fx = baseFixture();
  fx.directory("DOCDIR", bfileDir);
  // Binary values carry an explicit length: the BLOB begins with a zero byte, which would
  // otherwise end the string at once. 1.5 and 2.25 are exact in binary, so BINARY_FLOAT and
  // BINARY_DOUBLE add no rounding.
  fx.table("SCOTT", "TYPES")
      .column("ID", "NUMBER(10)", false)
      .column("C_VARCHAR", "VARCHAR2(20)")
      .column("C_CHAR", "CHAR(5)")
      .column("C_NVARCHAR", "NVARCHAR2(10)")
      .column("C_NUM", "NUMBER(7,2)")
      .column("C_INT", "NUMBER(10)")
      .column("C_FLOAT", "NUMBER")
      .column("C_DATE", "DATE")
      .column("C_TS", "TIMESTAMP(6)")
      .column("C_TSTZ", "TIMESTAMP(3) WITH TIME ZONE")
      .column("C_TSLTZ", "TIMESTAMP WITH LOCAL TIME ZONE")
      .column("C_IYM", "INTERVAL YEAR(2) TO MONTH")
      .column("C_IDS", "INTERVAL DAY(2) TO SECOND(6)")
      .column("C_RAW", "RAW(4)")
      .column("C_BF", "BINARY_FLOAT")
      .column("C_BD", "BINARY_DOUBLE")
      .column("C_CLOB", "CLOB")
      .column("C_BLOB", "BLOB")
      .column("C_BFILE", "BFILE")
      .column("C_XML", "XMLTYPE")
      .column("C_VCHAR", "VARCHAR2(10 CHAR)")
      .primaryKey("PK_TYPES", {"ID"})
      .row({1LL, "hello", "ab", "日本", 1234.5, 42LL, 0.5, ocifx::date(2024, 2, 29, 13, 45, 10),
            std::string("2024-02-29 13:45:10.123456"), std::string("2024-02-29 13:45:10.123 +09:00"),
            std::string("2024-02-29 13:45:10.000000"), std::string("+02-03"),
            std::string("+01 02:03:04.500000"), Bytes{std::string("\xDE\xAD\xBE\xEF", 4)}, 1.5, 2.25,
            std::string("Grüße aus 日本"), Bytes{std::string("\x00\x01\x02\x03\x04", 5)},
            ocifx::bfile("DOCDIR", "doc.txt"), std::string("<a/>"), "äöü"})
      .row({2LL, nullptr, nullptr, nullptr, -1234.5, -7LL, 123456789012345.0, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // LONGS starts empty; a test that reads C_LONG has to insert its rows first.
  fx.table("SCOTT", "LONGS")
      .column("ID", "NUMBER(10)", false)
      .column("C_LONG", "LONG")
      .primaryKey("PK_LONGS", {"ID"});
  fx.table("SCOTT", "LONGRAWS")
      .column("ID", "NUMBER(10)", false)
      .column("C_LRAW", "LONG RAW")
      .primaryKey("PK_LONGRAWS", {"ID"})
      .row({1LL, Bytes{std::string("\x01\x02\xFF", 3)}});
  return fx;
}

}  // namespace ocitest
