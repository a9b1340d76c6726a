/*
** The order-entry schema of the schema extractor's demo and tests; see
** fxOrderEntry.h. Every object below stands for a case the extractor must
** write back faithfully; the comments say which.
*/
#include "ociserver/fxOrderEntry.h"

namespace ocifx {

namespace {

// The name "A  B" with two blanks stands both in the check's list and in Ben Miller's row, so a
// change that squeezes blanks in either breaks the match. The storage figures at the end agree
// with one another: 655360 blocks of 8192 bytes make 5368709120 bytes, so change BYTES and BLOCKS
// together.
void vCustomers(Fixture& fx, const std::string& o) {
  // Rows are positional, one value per column in the order declared, so these rows carry thirteen
  // values, the virtual NAME_UPPER included. A new column needs a value at the same place in all
  // three. The empty text in the third row's PROFILE_TEXT is an empty LOB, because the column is a
  // CLOB, while nullptr in the second row is a null. The FN_NORM index puts the owner into its
  // expression: owner OE gives "OE"."FN_NORM"("NAME").
  fx.table(o, "CUSTOMERS")
      .column("CUST_ID", "NUMBER(10)", false)
      .column("NAME", "VARCHAR2(60 CHAR)", false)  // character semantics
      .column("LEVEL_NO", "INTEGER")               // precision null, scale 0
      .column("CREDIT_LIMIT", "NUMBER(10,2)")
      .column("SCORE", "NUMBER")                   // precision and scale null
      .column("DISCOUNT", "NUMBER(*,2)")           // precision null, scale 2
      .column("RATING", "FLOAT")
      .column("SINCE", "TIMESTAMP(6)")
      .column("CREATED", "DATE", false, "SYSDATE ")  // the server keeps the blank
      .column("PROFILE_TEXT", "CLOB")
      .column("TOKEN", "RAW(16)")
      .column("STATUS", "VARCHAR2(10)", true, "'OK'")
      .virtualColumn("NAME_UPPER", "VARCHAR2(60 CHAR)", "UPPER(\"NAME\")")
      .primaryKey("PK_CUSTOMERS", {"CUST_ID"})
      .unique("", {"TOKEN"})  // a key the server named
      .check("CK_CUSTOMERS_STATUS", "STATUS IN ('A  B', 'OK', 'HOLD')")
      .index("IX_CUSTOMERS_UPPER_NAME", {"UPPER(\"NAME\")"})
      .index("IX_CUSTOMERS_CREATED", {"CREATED DESC", "CUST_ID"})
      .index("IX_CUSTOMERS_NORM", {"\"" + o + "\".\"FN_NORM\"(\"NAME\")"})
      .bitmapIndex("BX_CUSTOMERS_STATUS", {"STATUS"})
      .lobAttrs("PROFILE_TEXT", {{"CHUNK", 16384LL}, {"CACHE", std::string("YES")}, {"IN_ROW", std::string("NO")},
                                 {"TABLESPACE_NAME", std::string("OE_DATA2")}})
      .attrs({{"PCT_FREE", 20LL}, {"ROW_MOVEMENT", std::string("ENABLED")}, {"BUFFER_POOL", std::string("KEEP")}})
      .comment("Customer's master data\n\nOne row per customer")
      .columnComment("TOKEN", "Opaque token; 'raw'")
      .columnComment("NAME_UPPER", "Computed from NAME")
      .rows({{1LL, "Aiko Sato", 3LL, 5000.0, 71LL, 0.05, 4.5, timestamp(2020, 5, 1, 9, 30, 0, 125000000),
              date(2020, 5, 1), "Prefers e-mail.", Bytes{std::string("\x01\x02\x03\x04", 4)}, "OK", "AIKO SATO"},
             {2LL, "Ben Miller", 1LL, 1200.5, nullptr, nullptr, nullptr, nullptr, date(2021, 2, 3), nullptr, nullptr,
              "A  B", "BEN MILLER"},
             {3LL, "Chiara Rossi", nullptr, 0.0, 12.75, 0.1, 1.0, timestamp(2022, 12, 31, 23, 59, 59, 999999000),
              date(2022, 12, 31), "", nullptr, "HOLD", "CHIARA ROSSI"}});
  // a segment of 5 GB, to be written in its exact size
  fx.segmentAttrs(o, "CUSTOMERS", {{"BYTES", 5368709120LL}, {"INITIAL_EXTENT", 67108864LL}, {"BLOCKS", 655360LL}});
}

// ORDERED belongs to the primary key because it is the partitioning column, and so tables that
// refer to an order carry both ORDER_ID and ORDERED. Their rows must repeat the exact date of the
// order.
void vOrders(Fixture& fx, const std::string& o) {
  // The reference is kept so that the loop can add partitions between two chains of calls. It
  // stays valid when further tables are added to the fixture.
  Table& t = fx.table(o, "ORDERS")
                 .column("ORDER_ID", "NUMBER(10)", false)
                 .column("ORDERED", "DATE", false)
                 .column("CUST_ID", "NUMBER(10)", false)
                 .column("STATUS", "CHAR(1)", false, "'N'")
                 .column("TOTAL", "NUMBER(12,2)")
                 .primaryKey("PK_ORDERS", {"ORDER_ID", "ORDERED"})
                 .foreignKey("FK_ORDERS_CUSTOMER", {"CUST_ID"}, "CUSTOMERS", {"CUST_ID"})
                 .partitionBy("RANGE", {"ORDERED"});
  // monthly partitions, one in another tablespace, one compressed, and MAXVALUE
  for (int m = 1; m <= 6; m++) {
    // A name such as P2024_06 takes eight characters and the terminator, well within the sixteen.
    char name[16];
    snprintf(name, sizeof name, "P2024_%02d", m);
    // A range bound is exclusive, so a month's partition ends at the first day of the next month:
    // m = 1 gives P2024_01 below 2024-02-01, and m = 6 gives P2024_06 below 2024-07-01. The loop
    // must stop before m = 12, where m + 1 would be no month. The empty braces mean no
    // subpartitions and are there to reach the tablespace argument.
    t.partition(name, dateBound(2024, m + 1, 1), {}, m == 1 ? "OE_ARCH" : "USERS");
  }
  // PMAX comes last because range partitions are listed in rising order; the order of 2025-06-30
  // falls into it, the other three into January, February and March. The local index passes an
  // empty bound for P2024_03, as its bounds are the table's and just the tablespace differs. The
  // global index has bounds of its own and must end in MAXVALUE; customers 1 to 3 lie in GX_LOW,
  // below 1000.
  t.partition("PMAX", "MAXVALUE")
      .partitionAttrs("P2024_02", {{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("BASIC")}})
      // a local index with one partition moved, a global range index
      .index("IX_ORDERS_ORDERED", {"ORDERED"})
      .partitionIndex("IX_ORDERS_ORDERED", "LOCAL")
      .indexPartition("IX_ORDERS_ORDERED", "P2024_03", "", "OE_IDX")
      .index("IX_ORDERS_CUST", {"CUST_ID"})
      .partitionIndex("IX_ORDERS_CUST", "GLOBAL", "RANGE", {"CUST_ID"})
      .indexPartition("IX_ORDERS_CUST", "GX_LOW", "1000", "OE_IDX")
      .indexPartition("IX_ORDERS_CUST", "GX_MAX", "MAXVALUE", "OE_IDX")
      .logGroup("LG_ORDERS_STATUS", {"ORDER_ID", "STATUS"})
      .logGroup("", {}, true, "PRIMARY KEY LOGGING")
      .rows({{1001LL, date(2024, 1, 15), 1LL, "N", 120.0},
             {1002LL, date(2024, 2, 3), 1LL, "S", 75.5},
             {1003LL, date(2024, 3, 9), 2LL, "C", nullptr},
             {1004LL, date(2025, 6, 30), 3LL, "N", 10.0}});
  // PI_2024H1 has no subpartitions of its own, so the template gives it PI_2024H1_SP_OPEN,
  // PI_2024H1_SP_SHIPPED and PI_2024H1_SP_OTHER; PI_MAX keeps the two listed with it, five in
  // total. DEFAULT has to be the last list entry. The third row has no QTY and passes CK_ITEMS_QTY
  // through its REF_NO, so clearing R-8 would break the check. FK_ITEMS_PRODUCT points to
  // PRODUCTS, which is described later, in vClustersAndSpecialTables.
  fx.table(o, "ORDER_ITEMS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("LINE_NO", "NUMBER(4)", false)
      .column("PROD_ID", "NUMBER(8)", false)
      .column("QTY", "NUMBER(6)")
      .column("REF_NO", "VARCHAR2(20)")
      .column("STATE", "CHAR(1)", false, "'O'")
      .primaryKey("PK_ORDER_ITEMS", {"ORDER_ID", "ORDERED", "LINE_NO"})
      .foreignKey("FK_ITEMS_ORDER", {"ORDER_ID", "ORDERED"}, "ORDERS", {"ORDER_ID", "ORDERED"}, "CASCADE")
      .deferrable("FK_ITEMS_ORDER", true)
      .foreignKey("FK_ITEMS_PRODUCT", {"PROD_ID"}, "PRODUCTS", {"PROD_ID"})
      .check("CK_ITEMS_QTY", "qty > 0 OR ref_no IS NOT NULL")
      // range-list: a template with DEFAULT, one partition with a list of its own
      .partitionBy("RANGE", {"ORDERED"})
      .subpartitionBy("LIST", {"STATE"})
      .subpartitionTemplate("SP_OPEN", "'O'")
      .subpartitionTemplate("SP_SHIPPED", "'S', 'D'", "OE_DATA2")
      .subpartitionTemplate("SP_OTHER", "DEFAULT")
      .partition("PI_2024H1", dateBound(2024, 7, 1))
      .partition("PI_MAX", "MAXVALUE", {{"PI_MAX_OPEN", "'O'"}, {"PI_MAX_REST", "DEFAULT"}})
      .index("IX_ITEMS_PROD", {"PROD_ID"})
      .partitionIndex("IX_ITEMS_PROD", "LOCAL")
      .rows({{1001LL, date(2024, 1, 15), 1LL, 10LL, 2LL, nullptr, "O"},
             {1001LL, date(2024, 1, 15), 2LL, 11LL, 1LL, "R-7", "S"},
             {1002LL, date(2024, 2, 3), 1LL, 12LL, nullptr, "R-8", "D"}});
}

// Names beginning with SYS_P count as made by the server, which is what tells the made-up
// partitions from the written ones here. SYS_P1043 ends one month after P_START, in step with the
// interval, and so holds January 2024. ORDER_NOTES lists no partitions and takes the seven of
// ORDERS; its key columns are NOT NULL, as reference partitioning demands. Bounds of two columns
// compare left to right: (2024, 6) goes to P2024_H1, (2024, 7) to PMAX. In REGION_CODES the null
// and 'A' share P_NULL_A.
void vPartitionedOthers(Fixture& fx, const std::string& o) {
  // hash partitions with names the server made, in two tablespaces
  fx.table(o, "ORDER_EVENTS")
      .column("EVENT_ID", "NUMBER(12)", false)
      .column("ORDER_ID", "NUMBER(10)")
      .column("NOTE", "VARCHAR2(200)")
      .primaryKey("PK_ORDER_EVENTS", {"EVENT_ID"})
      .partitionBy("HASH", {"EVENT_ID"})
      .partition("SYS_P1041", "", {}, "USERS")
      .partition("SYS_P1042", "", {}, "OE_DATA2");
  // interval partitioning: the first partition written, the next one made by the server
  fx.table(o, "ORDER_LOG")
      .column("LOG_ID", "NUMBER(12)", false)
      .column("LOGGED", "DATE", false)
      .column("TEXT", "VARCHAR2(400)")
      .partitionBy("RANGE", {"LOGGED"})
      .interval("NUMTOYMINTERVAL(1,'MONTH')")
      .partition("P_START", dateBound(2024, 1, 1))
      .partition("SYS_P1043", dateBound(2024, 2, 1));
  // reference partitioning: the partitions are those of ORDERS
  fx.table(o, "ORDER_NOTES")
      .column("NOTE_ID", "NUMBER(10)", false)
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("NOTE", "VARCHAR2(4000)")
      .primaryKey("PK_ORDER_NOTES", {"NOTE_ID"})
      .foreignKey("FK_NOTES_ORDER", {"ORDER_ID", "ORDERED"}, "ORDERS", {"ORDER_ID", "ORDERED"})
      .referencePartitioned("FK_NOTES_ORDER");
  // bounds of two columns
  fx.table(o, "SHIPMENTS")
      .column("SHIP_YEAR", "NUMBER(4)", false)
      .column("SHIP_MONTH", "NUMBER(2)", false)
      .column("ORDER_ID", "NUMBER(10)")
      .partitionBy("RANGE", {"SHIP_YEAR", "SHIP_MONTH"})
      .partition("P2024_H1", "2024, 7")
      .partition("PMAX", "MAXVALUE, MAXVALUE");
  // a list partition holding NULL, and DEFAULT
  fx.table(o, "REGION_CODES")
      .column("CODE", "VARCHAR2(2)")
      .column("NAME", "VARCHAR2(40)")
      .partitionBy("LIST", {"CODE"})
      .partition("P_NULL_A", "NULL, 'A'")
      .partition("P_EU", "'DE', 'FR'")
      .partition("P_OTHER", "DEFAULT")
      .rows({{nullptr, "none"}, {"A", "Alpha"}, {"DE", "Germany"}});
}

// The options are given by designated initializers, which must follow the order of the members in
// their struct; those left out keep the struct's defaults, so EMP_DEPT_CLU is an INDEX cluster
// without saying so. In COUNTRIES the columns after NAME, here REMARKS, go to the overflow
// segment.
void vClustersAndSpecialTables(Fixture& fx, const std::string& o) {
  // an index-organized table with INCLUDING and an overflow segment
  fx.table(o, "COUNTRIES")
      .column("COUNTRY_ID", "CHAR(2)", false)
      .column("NAME", "VARCHAR2(60)", false)
      .column("REMARKS", "VARCHAR2(2000)")
      .primaryKey("PK_COUNTRIES", {"COUNTRY_ID"})
      .organizationIndex({.pctThreshold = 20, .including = "NAME", .overflow = true, .overflowTablespace = "OE_DATA2"})
      .rows({{"DE", "Germany", nullptr}, {"JP", "Japan", "Tokyo"}});
  // an index cluster holding DEPT and EMP
  fx.cluster(o, "EMP_DEPT_CLU", {{"DEPTNO", "NUMBER(2)"}}, {.index = "EMP_DEPT_CLU_IX", .size = 600});
  // DEPTNO has the cluster key's type, NUMBER(2), here and in EMP, and must keep it to map to the
  // key. Departments 10 and 20 are the ones EMP's rows refer to. In EMP the managers form a chain,
  // FORD to JONES to KING, whose own MGR is null; FORD's empty RESUME is a null, since an empty
  // text stays empty just in a CLOB.
  fx.table(o, "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .column("LOC", "VARCHAR2(13)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .cluster("EMP_DEPT_CLU", {"DEPTNO"})
      .rows({{10LL, "ACCOUNTING", "NEW YORK"}, {20LL, "RESEARCH", "DALLAS"}});
  // EMP: a key to itself, a disabled key, a LONG column, a reverse unique index
  fx.table(o, "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("ENAME", "VARCHAR2(30)")
      .column("EMAIL", "VARCHAR2(60)")
      .column("MGR", "NUMBER(4)")
      .column("DEPTNO", "NUMBER(2)")
      .column("SAL", "NUMBER(7,2)")
      .column("RESUME", "LONG")
      .primaryKey("PK_EMP", {"EMPNO"})
      .unique("UK_EMP_ENAME", {"ENAME"})
      .disable("UK_EMP_ENAME")
      .foreignKey("FK_EMP_MGR", {"MGR"}, "EMP", {"EMPNO"}, "SET NULL")
      .foreignKey("FK_EMP_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .reverseIndex("UX_EMP_EMAIL", {"EMAIL"}, true)
      .cluster("EMP_DEPT_CLU", {"DEPTNO"})
      .rows({{7839LL, "KING", "king@example.com", nullptr, 10LL, 5000.0, "Founder.\nSince 1981."},
             {7566LL, "JONES", "jones@example.com", 7839LL, 20LL, 2975.0, nullptr},
             {7902LL, "FORD", nullptr, 7566LL, 20LL, 3000.0, ""}});
  // The condition in WHEN_CLAUSE names the new row without a colon, whereas the body writes :new;
  // mixing the two forms gives invalid code. A row with a null SAL does not meet the condition. No
  // DESCRIPTION is given, so it follows from the type, event and table.
  fx.trigger(o, "EMP_BIU", "EMP", "ENABLED",
             {{"TRIGGER_TYPE", std::string("BEFORE EACH ROW")},
              {"TRIGGERING_EVENT", std::string("INSERT OR UPDATE")},
              {"WHEN_CLAUSE", std::string("new.sal > 0")},
              {"TRIGGER_BODY", std::string("begin\n  :new.ename := upper(:new.ename);\nend;")}});
  // A statement trigger has no row to test, hence no WHEN_CLAUSE here.
  fx.trigger(o, "EMP_AUDIT", "EMP", "DISABLED",
             {{"TRIGGER_TYPE", std::string("AFTER STATEMENT")}, {"TRIGGERING_EVENT", std::string("DELETE")},
              {"TRIGGER_BODY", std::string("begin\n  null;\nend;")}});
  // a single-table hash cluster with its own hash function
  fx.cluster(o, "PRODUCT_CLU", {{"PROD_ID", "NUMBER(8)"}},
             {.type = "HASH", .hashKeys = 1000, .hashExpression = "PROD_ID", .singleTable = true});
  // The order items use products 10, 11 and 12, so these rows must stay as long as those do. The
  // hash expression of PRODUCT_CLU is the key column itself, which calls for an integer key.
  fx.table(o, "PRODUCTS")
      .column("PROD_ID", "NUMBER(8)", false)
      .column("NAME", "VARCHAR2(80)")
      .column("PRICE", "NUMBER(9,2)")
      .primaryKey("PK_PRODUCTS", {"PROD_ID"})
      .cluster("PRODUCT_CLU", {"PROD_ID"})
      .rows({{10LL, "Cable", 4.5}, {11LL, "Monitor", 199.0}, {12LL, "Desk", 320.0}});
  // an external table reading two files, with a blank line in its parameters
  fx.directory("OE_DATA", "/data/oe");
  // This second directory is named by one file of EXT_RATES, so the two files do not share a
  // location.
  fx.directory("OE_ARCHIVE", "/data/oe/archive");
  // An empty directory in a location means the default one: rates1.csv is read from OE_DATA and
  // rates2.csv from OE_ARCHIVE. The reject limit is text because it may be a number or, as here,
  // UNLIMITED.
  fx.table(o, "EXT_RATES")
      .column("CURRENCY", "CHAR(3)")
      .column("RATE", "NUMBER(12,6)")
      .external({.directory = "OE_DATA",
                 .accessParameters = "records delimited by newline\n  fields terminated by ','\n\n  missing field "
                                     "values are null",
                 .locations = {{"", "rates1.csv"}, {"OE_ARCHIVE", "rates2.csv"}},
                 .rejectLimit = "UNLIMITED"});
  // The argument true keeps the rows at commit, so they last for the session; the default would
  // delete them at each commit.
  fx.table(o, "CART_TMP")
      .column("SESSION_ID", "NUMBER")
      .column("PROD_ID", "NUMBER(8)")
      .column("QTY", "NUMBER(6)")
      .temporary(true);
  // two tables that reference each other, and names that need quotes
  fx.table(o, "A")
      .column("A_ID", "NUMBER(6)", false)
      .column("B_ID", "NUMBER(6)")
      .primaryKey("PK_A", {"A_ID"})
      .foreignKey("FK_A_B", {"B_ID"}, "B", {"B_ID"})
      .rows({{1LL, 1LL}});
  // Table A carries its storage figures as overrides of the segment's columns. The nullptr sets
  // NEXT_EXTENT to null, which differs from leaving the column out of the list.
  fx.segmentAttrs(o, "A", {{"MAX_EXTENTS", 505LL}, {"PCT_INCREASE", 0LL}, {"FREELISTS", 2LL},
                           {"FREELIST_GROUPS", 1LL}, {"NEXT_EXTENT", nullptr}});
  // The foreign keys of A and B form a cycle, and so do their rows: A's row 1 needs B's row 1 and
  // the reverse. No order of creating or loading the two tables satisfies both keys at once, so at
  // least one key has to come after the tables and rows. Compression is set for the whole table
  // here, unlike ORDERS, where one partition has it.
  fx.table(o, "B")
      .column("B_ID", "NUMBER(6)", false)
      .column("A_ID", "NUMBER(6)")
      .primaryKey("PK_B", {"B_ID"})
      .foreignKey("FK_B_A", {"A_ID"}, "A", {"A_ID"})
      .attrs({{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("BASIC")}})
      .rows({{1LL, 1LL}});
  // Oracle folds an unquoted name to upper case, so the table, its columns and its key can be
  // reached just by their quoted names.
  fx.table(o, "Mixed Case")
      .column("Id", "NUMBER(6)", false)
      .column("Some Text", "VARCHAR2(20)")
      .primaryKey("Mixed PK", {"Id"});
  // The slash needs quotes in SQL, and it would act as a path separator in a file name built from
  // the table's name.
  fx.table(o, "A/B").column("X", "NUMBER").column("Y", "VARCHAR2(5)");
}

// Each source line ends in its own newline and the text starts at the object type, without CREATE
// OR REPLACE, as ALL_SOURCE holds it. In a dependency the dependent object comes first and the
// object it needs second.
void vTypesAndCode(Fixture& fx, const std::string& o) {
  fx.source(o, "T2", "TYPE", {"type T2 as object (code varchar2(10), label varchar2(40));\n"});
  fx.source(o, "T1", "TYPE", {"type T1 as object (id number, detail T2);\n"});
  // T1 has an attribute of type T2, so T2 must exist before T1 can compile.
  fx.dependency(o, "T1", "TYPE", o, "T2", "TYPE");
  // The type of PROFILE is qualified with the owner, OE.T1 for owner OE, which makes this table
  // depend on both object types.
  fx.table(o, "CUSTOMER_PROFILES")
      .column("CUST_ID", "NUMBER(10)", false)
      .column("PROFILE", o + ".T1")
      .primaryKey("PK_CUSTOMER_PROFILES", {"CUST_ID"})
      .foreignKey("FK_PROFILES_CUSTOMER", {"CUST_ID"}, "CUSTOMERS", {"CUST_ID"}, "CASCADE");
  fx.source(o, "PKG_ORDERS", "PACKAGE",
            {"package PKG_ORDERS is\n", "  procedure purge(p_status in varchar2);\n", "  procedure recalc;\n",
             "end PKG_ORDERS;\n"});
  // The body must implement both procedures that the specification declares, with the same
  // parameters.
  fx.source(o, "PKG_ORDERS", "PACKAGE BODY",
            {"package body PKG_ORDERS is\n", "  procedure purge(p_status in varchar2) is\n", "  begin\n",
             "    delete from orders where status = p_status;\n", "  end purge;\n", "  procedure recalc is\n",
             "  begin\n", "    update orders set total = 0 where total is null;\n", "  end recalc;\n",
             "end PKG_ORDERS;\n"});
  fx.dependency(o, "PKG_ORDERS", "PACKAGE BODY", o, "PKG_ORDERS", "PACKAGE");
  // Both procedures of the body change ORDERS, which this row records; keep it in step with the
  // source text.
  fx.dependency(o, "PKG_ORDERS", "PACKAGE BODY", o, "ORDERS", "TABLE");
  // a function that an index of CUSTOMERS uses: the table depends on it
  fx.source(o, "FN_NORM", "FUNCTION",
            {"function FN_NORM(p in varchar2) return varchar2 deterministic is\n", "begin\n",
             "  return upper(trim(p));\n", "end;\n"});
  // IX_CUSTOMERS_NORM calls FN_NORM, so the function has to exist before that index can be made.
  // Oracle accepts a function in an index just when it is declared DETERMINISTIC.
  fx.dependency(o, "CUSTOMERS", "TABLE", o, "FN_NORM", "FUNCTION");
  // two procedures that call each other
  fx.source(o, "P_PING", "PROCEDURE",
            {"procedure P_PING(n in number) is\n", "begin\n", "  if n > 0 then P_PONG(n - 1); end if;\n", "end;\n"});
  fx.source(o, "P_PONG", "PROCEDURE",
            {"procedure P_PONG(n in number) is\n", "begin\n", "  if n > 0 then P_PING(n - 1); end if;\n", "end;\n"});
  // These two rows close a cycle, so no order puts each procedure after the one it calls. The
  // calls themselves end: P_PING(2) calls P_PONG(1), which calls P_PING(0), which does nothing.
  fx.dependency(o, "P_PING", "PROCEDURE", o, "P_PONG", "PROCEDURE");
  fx.dependency(o, "P_PONG", "PROCEDURE", o, "P_PING", "PROCEDURE");
  // The highest order among the rows of ORDERS is 1004, so the sequence goes on with 1005.
  fx.sequence(o, "SEQ_ORDERS", {{"LAST_NUMBER", 1005LL}});
  // The minimum is a minus sign and 27 nines, too large for a 64-bit integer, so it is passed as
  // text. A descending sequence has its maximum, -1, at the start and counts down; -21 lies
  // between the two limits.
  fx.sequence(o, "SEQ_DESC", {{"MIN_VALUE", std::string(27, '9').insert(0, "-")}, {"MAX_VALUE", -1LL},
                              {"INCREMENT_BY", -1LL}, {"LAST_NUMBER", -21LL}});
  // A cache size of 0 stands for NOCACHE. LAST_NUMBER equals the minimum, as in a sequence that
  // has not been used.
  fx.sequence(o, "SEQ_BOUNDED", {{"MIN_VALUE", 100LL}, {"MAX_VALUE", 999999LL}, {"CACHE_SIZE", 0LL},
                                 {"LAST_NUMBER", 100LL}});
  // The cache must hold fewer numbers than one cycle, which 10 against a maximum of 1000
  // satisfies.
  fx.sequence(o, "SEQ_CYCLE", {{"MAX_VALUE", 1000LL}, {"CYCLE_FLAG", std::string("Y")}, {"CACHE_SIZE", 10LL}});
  fx.sequence(o, "SEQ_ORDERED", {{"ORDER_FLAG", std::string("Y")}, {"INCREMENT_BY", 5LL}});
}

// One order matters here: the table MV_DEPT_COPY has to be described before the materialized view
// that takes it as its container.
void vViewsAndMviews(Fixture& fx, const std::string& o) {
  // The view has two texts that must select the same rows: the first is run by SQLite, with
  // {OE.CUSTOMERS} standing for the table when the owner is OE, and the last is what ALL_VIEWS
  // shows. The blank line in the latter matters, since SQL*Plus by default ends a statement's
  // input at one.
  fx.view(o, "V_ACTIVE_CUSTOMERS",
          "SELECT CUST_ID, NAME, STATUS FROM {" + o + ".CUSTOMERS} WHERE STATUS = 'OK'",
          {{"CUST_ID", "NUMBER(10)"}, {"NAME", "VARCHAR2(60 CHAR)"}, {"STATUS", "VARCHAR2(10)"}},
          "select cust_id, name, status\nfrom customers\n\nwhere status = 'OK'");
  // The explicit join for SQLite and the comma join shown by the dictionary give the same result;
  // change both together.
  fx.view(o, "V_EMP_DEPT",
          "SELECT E.EMPNO, E.ENAME, D.DNAME FROM {" + o + ".EMP} E JOIN {" + o + ".DEPT} D ON D.DEPTNO = E.DEPTNO",
          {{"EMPNO", "NUMBER(4)"}, {"ENAME", "VARCHAR2(30)"}, {"DNAME", "VARCHAR2(14)"}},
          "select e.empno, e.ename, d.dname from emp e, dept d where d.deptno = e.deptno");
  fx.dependency(o, "V_ACTIVE_CUSTOMERS", "VIEW", o, "CUSTOMERS", "TABLE");
  fx.dependency(o, "V_EMP_DEPT", "VIEW", o, "EMP", "TABLE");
  fx.dependency(o, "V_EMP_DEPT", "VIEW", o, "DEPT", "TABLE");
  // A trigger on a view is INSTEAD OF, so no type is given. Its body leaves out DNAME, which
  // belongs to DEPT and not to EMP.
  fx.trigger(o, "V_EMP_DEPT_IOI", "V_EMP_DEPT", "ENABLED",
             {{"TRIGGER_BODY", std::string("begin\n  insert into emp (empno, ename) values (:new.empno, :new.ename);\nend;")}});
  // logs: primary key with filter columns and new values; rowid
  fx.mviewLog(o, "ORDERS", {.newValues = true, .filterColumns = {"CUST_ID", "STATUS"}});
  // A log records primary keys unless told otherwise, so primaryKey is turned off here to leave a
  // log by rowid, the kind that MV_EMP_ROWID needs for its fast refresh.
  fx.mviewLog(o, "EMP", {.rowid = true, .primaryKey = false, .sequence = true});
  // Fast refresh by primary key relies on the log on ORDERS and on the query selecting both key
  // columns. The container's key is called PK_ORDERS1 because PK_ORDERS is already taken in this
  // schema.
  fx.mview(o, "MV_ORDER_TOTALS", "SELECT ORDER_ID, ORDERED, CUST_ID, TOTAL FROM ORDERS",
           {.refreshMethod = "FAST", .masters = {"ORDERS"}})
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("CUST_ID", "NUMBER(10)")
      .column("TOTAL", "NUMBER(12,2)")
      .primaryKey("PK_ORDERS1", {"ORDER_ID", "ORDERED"});
  fx.mview(o, "MV_EMP_ROWID", "SELECT EMPNO, ENAME, SAL FROM EMP",
           {.refreshMethod = "FAST", .kind = "ROWID", .masters = {"EMP"}})
      .column("EMPNO", "NUMBER(4)", false)
      .column("ENAME", "VARCHAR2(30)")
      .column("SAL", "NUMBER(7,2)");
  // a view on a table of its own, and a view on another view
  fx.table(o, "MV_DEPT_COPY").column("DEPTNO", "NUMBER(2)", false).column("DNAME", "VARCHAR2(14)")
      .primaryKey("PK_MV_DEPT_COPY", {"DEPTNO"});
  // With PREBUILT the call returns the existing table, which already has its columns and key, so
  // nothing is chained to it.
  fx.mview(o, "MV_DEPT_COPY", "SELECT DEPTNO, DNAME FROM DEPT",
           {.refreshMethod = "COMPLETE", .buildMode = "PREBUILT", .masters = {"DEPT"}});
  // Its master is itself a materialized view, so MV_ORDER_TOTALS must be created and refreshed
  // first for these sums to be current. The grouping makes the query COMPLEX, and it is refreshed
  // completely.
  fx.mview(o, "MV_CUST_TOTALS", "SELECT CUST_ID, SUM(TOTAL) TOTAL FROM MV_ORDER_TOTALS GROUP BY CUST_ID",
           {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .rewrite = true, .masters = {"MV_ORDER_TOTALS"}})
      .column("CUST_ID", "NUMBER(10)")
      .column("TOTAL", "NUMBER");
  // The master is a view here, so the path to the data runs through V_ACTIVE_CUSTOMERS to
  // CUSTOMERS.
  fx.mview(o, "MV_ACTIVE", "SELECT CUST_ID, NAME FROM V_ACTIVE_CUSTOMERS",
           {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"V_ACTIVE_CUSTOMERS"}})
      .column("CUST_ID", "NUMBER(10)")
      .column("NAME", "VARCHAR2(60 CHAR)");
  // No job number is given, so the group's job takes the next free one.
  fx.refreshGroup(o, "RG_ORDERS", {"MV_ORDER_TOTALS", "MV_CUST_TOTALS"},
                  {.nextDate = date(2025, 1, 2), .interval = "SYSDATE + 1"});
  // Without a next date or an interval this group has no schedule. With implicitDestroy the group
  // goes away when its last member is removed.
  fx.refreshGroup(o, "RG_MANUAL", {"MV_EMP_ROWID"}, {.implicitDestroy = true});
}

void vAccess(Fixture& fx, const std::string& o) {
  fx.synonym(o, "S_ORDERS", o, "ORDERS");
  fx.synonym(o, "S_SCOTT_EMP", "SCOTT", "EMP");
  // DEPT is looked up at the far end of LNK_SCOTT, not in this database, so the synonym needs that
  // link and not a local table.
  fx.synonym(o, "S_REMOTE_DEPT", "SCOTT", "DEPT", "LNK_SCOTT");
  fx.dbLink(o, "LNK_SCOTT", "SCOTT", "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))"
                                     "(CONNECT_DATA=(SERVICE_NAME=orcl)))");
  fx.dbLink(o, "LNK_CURRENT", "CURRENT_USER", "remote_db");
  // The quote in the host must be doubled inside an SQL literal: 'o''brien.world'. The empty
  // username contrasts with the CURRENT_USER passed for LNK_CURRENT.
  fx.dbLink(o, "LNK_QUOTE", "", "o'brien.world");
  // The interval is evaluated at each run and gives three o'clock the next morning, since 3/24 of
  // a day is three hours; the first date is also at 03:00.
  fx.job(o, 42, "PKG_ORDERS.purge('C');", date(2025, 1, 2, 3), "TRUNC(SYSDATE) + 1 + 3/24");
  fx.job(o, 43, "PKG_ORDERS.recalc;", date(2025, 1, 5), "");
  // The statement already holds a doubled quote, so quoting it once more turns 'it''s done' into
  // ''it''''s done''. The last argument marks the job as broken.
  fx.job(o, 44, "insert into order_log (log_id, logged, text) values (0, sysdate, 'it''s done');",
         date(2025, 2, 1), "ADD_MONTHS(SYSDATE, 1)", true);
  fx.grant(o, "CUSTOMERS", "SCOTT", "SELECT", true);
  fx.grant(o, "ORDERS", "SCOTT", "SELECT");
  fx.grant(o, "ORDERS", "SCOTT", "INSERT");
  fx.grant(o, "PKG_ORDERS", "SCOTT", "EXECUTE", true);
  fx.grant(o, "V_ACTIVE_CUSTOMERS", "PUBLIC", "SELECT");
  fx.grant(o, "SEQ_ORDERS", "SCOTT", "SELECT");
  // The mark before the slash is for successful statements and the one after it for failed ones: A
  // audits by access, S by session, and - not at all. DEL is thus audited on success alone, and
  // UPD of CUSTOMERS on failure alone.
  fx.auditOptions(o, "ORDERS", "TABLE", {{"SEL", std::string("A/S")}, {"INS", std::string("S/S")},
                                         {"DEL", std::string("A/-")}});
  fx.auditOptions(o, "CUSTOMERS", "TABLE", {{"UPD", std::string("-/A")}, {"FBK", std::string("A/A")}});
  fx.auditOptions(o, "PKG_ORDERS", "PACKAGE", {{"EXE", std::string("S/S")}});
  fx.auditRecord(o, "ORDERS", "SELECT", date(2025, 1, 1, 10, 15));
  // a trail row whose values would end a comment or a line
  fx.auditRecord(o, "CUSTOMERS", "UPDATE", date(2025, 1, 1, 11),
                 {{"OS_USERNAME", std::string("evil*/user")}, {"USERHOST", std::string("host\nnext")},
                  {"RETURNCODE", 1031LL}});
  // The nullptr makes the host a null in the record, a different case from leaving USERHOST out of
  // the attributes.
  fx.auditRecord(o, "PKG_ORDERS", "EXECUTE", date(2024, 12, 31, 23, 59, 59), {{"USERHOST", nullptr}});
}

}  // namespace

// Adds the whole schema to fx as a description; nothing reaches a file until build(). It creates
// no users, neither the owner nor SCOTT, to whom grants and synonyms refer. The owner goes into
// texts and quoted expressions as it stands, so give it in the dictionary's form, such as OE.
// Foreign keys and dependencies cross the seven steps in both directions, for instance from
// ORDER_ITEMS forward to PRODUCTS, so the order of description is not an order in which the
// objects could be created.
void addOrderEntrySchema(Fixture& fx, const std::string& owner) {
  vCustomers(fx, owner);
  vOrders(fx, owner);
  vPartitionedOthers(fx, owner);
  vClustersAndSpecialTables(fx, owner);
  vTypesAndCode(fx, owner);
  vViewsAndMviews(fx, owner);
  vAccess(fx, owner);
}

}  // namespace ocifx
