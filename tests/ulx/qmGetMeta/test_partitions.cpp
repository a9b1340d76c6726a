// The partition modules on the stand-in, in this process: the key columns,
// the table partitions and subpartitions, the subpartition templates, the
// index partitions and subpartitions, the partitioned tables and indexes.
// They are made in the order getmeta makes them, and for each partitioned
// table of a small schema the writers run in the order of the per-table
// block (the table's defaults, its partitioning, then its partitioned
// indexes); the text is compared with a golden fragment per release.
// Beside the goldens: bounds keep every item, a template takes out only
// what it makes, a table and an index of one name keep their own keys,
// null attributes write nothing, sizes are exact, hash subpartitions of old
// releases get no bound, values too long for their fields fail with 26,
// and a failed write ends with 7.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "partModules.h"
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cCompressObject.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::dateBound;
using ocifx::Partition;

using metatest::tPartModules;

// A partitioned table and its partitioned indexes.
struct tPartObject {
  std::string table;
  std::vector<std::string> indexes;
};

// The table's part of the per-table block: its defaults, its partitioning,
// then each partitioned index's clauses, each after a marker line.
rc_t rcWriteObjects(tPartModules& m, tScript& out, const std::vector<tPartObject>& objects) {
  rc_t rc = 0;
  for (const auto& o : objects) {
    std::string marker = "-- table " + o.table + "\r\n";
    if (rc == 0) rc = rcMetaPuts(out.fp, marker.c_str());
    if (rc == 0) rc = rcRptPartTabStorage(m.oPartTables, o.table.c_str());
    if (rc == 0) rc = rcRptAllPartTables(m.oPartTables, o.table.c_str());
    for (const auto& ix : o.indexes) {
      std::string im = "\r\n-- index " + ix + "\r\n";
      if (rc == 0) rc = rcMetaPuts(out.fp, im.c_str());
      if (rc == 0) rc = rcRptAllPartIndexes(m.oPartIndexes, o.table.c_str(), ix.c_str());
    }
    if (rc == 0) rc = rcMetaPuts(out.fp, "\r\n\r\n");
  }
  return rc;
}

/*------------------------------------------------------------------------
** The schema: every kind of partitioning the writers meet.
*/
const std::string kNoonBound = "TO_DATE(' 2024-04-01 12:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";

ocifx::Fixture schema(const std::string& release) {
  ocifx::Fixture fx = metatest::baseFixture();
  if (!release.empty()) fx.release(release);
  const std::string o = "SCOTT";
  // Range by date: a partition elsewhere, a compressed one, a bound that is
  // not at midnight (kept as the dictionary has it), MAXVALUE; a local index
  // with a moved partition, a local index that follows the table, a global
  // range index.
  fx.table(o, "ORDERS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("ORDERED", "DATE", false)
      .column("CUST_ID", "NUMBER(10)")
      .column("STATUS", "CHAR(1)")
      .primaryKey("PK_ORDERS", {"ORDER_ID", "ORDERED"})
      .partitionBy("RANGE", {"ORDERED"})
      .partition("P2024_01", dateBound(2024, 2, 1), {}, "ARCH")
      .partition("P2024_02", dateBound(2024, 3, 1))
      .partition("P2024_03", kNoonBound)
      .partition("PMAX", "MAXVALUE")
      .partitionAttrs("P2024_02", {{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("OLTP")}})
      .index("IX_ORDERS_ORDERED", {"ORDERED"})
      .partitionIndex("IX_ORDERS_ORDERED", "LOCAL")
      .indexPartition("IX_ORDERS_ORDERED", "P2024_02", "", "IDX")
      .index("IX_ORDERS_STATUS", {"STATUS", "ORDERED"})
      .partitionIndex("IX_ORDERS_STATUS", "LOCAL")
      .index("IX_ORDERS_CUST", {"CUST_ID"})
      .partitionIndex("IX_ORDERS_CUST", "GLOBAL", "RANGE", {"CUST_ID"})
      .indexPartition("IX_ORDERS_CUST", "GX_LOW", "1000", "IDX")
      .indexPartition("IX_ORDERS_CUST", "GX_MAX", "MAXVALUE", "IDX");
  // Range-list with a template (DEFAULT, a tablespace): PI_H1 is made by
  // the template; PI_H2 has the template's names but a bound of its own,
  // PI_H3 a subpartition moved away from the template's tablespace, PI_MAX
  // a list of its own: those keep their subpartitions.
  fx.table(o, "ITEMS")
      .column("ORDERED", "DATE", false)
      .column("STATE", "CHAR(1)")
      .column("PROD_ID", "NUMBER(8)")
      .partitionBy("RANGE", {"ORDERED"})
      .subpartitionBy("LIST", {"STATE"})
      .subpartitionTemplate("SP_OPEN", "'O'")
      .subpartitionTemplate("SP_SHIPPED", "'S', 'D'", "DATA2")
      .subpartitionTemplate("SP_OTHER", "DEFAULT")
      .partition("PI_H1", dateBound(2024, 7, 1))
      .partition("PI_H2", dateBound(2025, 1, 1),
                 {Partition{"PI_H2_SP_OPEN", "'O'"}, Partition{"PI_H2_SP_SHIPPED", "'S'", "DATA2"},
                  Partition{"PI_H2_SP_OTHER", "DEFAULT"}})
      .partition("PI_H3", dateBound(2025, 7, 1))
      .partitionAttrs("PI_H3_SP_SHIPPED", {{"TABLESPACE_NAME", std::string("USERS")}})
      .partition("PI_MAX", "MAXVALUE", {Partition{"PI_MAX_OPEN", "'O'"}, Partition{"PI_MAX_REST", "DEFAULT"}})
      .index("IX_ITEMS_PROD", {"PROD_ID"})
      .partitionIndex("IX_ITEMS_PROD", "LOCAL");
  // Range-list without a template: subpartitions named after their
  // partition are the user's and stay.
  fx.table(o, "ITEMS_NT")
      .column("ORDERED", "DATE", false)
      .column("STATE", "CHAR(1)")
      .partitionBy("RANGE", {"ORDERED"})
      .subpartitionBy("LIST", {"STATE"})
      .partition("P1", dateBound(2024, 7, 1), {Partition{"P1_A", "'A'"}, Partition{"P1_B", "'B'", "DATA2"}})
      .partition("P2", "MAXVALUE", {Partition{"P2_ALL", "DEFAULT"}})
      .partitionAttrs("P1_B", {{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("QUERY HIGH")}});
  // Hash partitions the server named, in two tablespaces; a local index
  // with a moved partition; a global hash index of server-named partitions.
  fx.table(o, "EVENTS")
      .column("EVENT_ID", "NUMBER(12)", false)
      .column("ORDER_ID", "NUMBER(10)")
      .partitionBy("HASH", {"EVENT_ID"})
      .partition("SYS_P1041", "", {}, "USERS")
      .partition("SYS_P1042", "", {}, "DATA2")
      .index("IX_EVENTS_ID", {"EVENT_ID"})
      .partitionIndex("IX_EVENTS_ID", "LOCAL")
      .indexPartition("IX_EVENTS_ID", "SYS_P1042", "", "IDX")
      .index("IX_EVENTS_ORDER", {"ORDER_ID"})
      .partitionIndex("IX_EVENTS_ORDER", "GLOBAL", "HASH", {"ORDER_ID"})
      .indexPartition("IX_EVENTS_ORDER", "SYS_P2001", "", "IDX")
      .indexPartition("IX_EVENTS_ORDER", "SYS_P2002", "", "IDX");
  // Hash partitions, one named by the user: no count, the whole list.
  fx.table(o, "MIXED_HASH")
      .column("ID", "NUMBER(12)", false)
      .partitionBy("HASH", {"ID"})
      .partition("P_ONE", "", {}, "USERS")
      .partition("SYS_P1050", "", {}, "DATA2");
  // Interval partitioning, with and without a partition the interval made.
  fx.table(o, "LOG")
      .column("LOGGED", "DATE", false)
      .partitionBy("RANGE", {"LOGGED"})
      .interval("NUMTOYMINTERVAL(1,'MONTH')")
      .partition("P_START", dateBound(2024, 1, 1))
      .partition("SYS_P1043", dateBound(2024, 2, 1), {}, "DATA2");
  fx.table(o, "LOG2")
      .column("ID", "NUMBER(10)", false)
      .partitionBy("RANGE", {"ID"})
      .interval("1000")
      .partition("P_FIRST", "1000");
  // Reference partitioning (from release 11.1 on): the partitions are
  // those of ORDERS.
  if (release >= "1101")
    fx.table(o, "NOTES")
        .column("ORDER_ID", "NUMBER(10)", false)
        .column("ORDERED", "DATE", false)
        .primaryKey("PK_NOTES", {"ORDER_ID"})
        .foreignKey("FK_NOTES_ORDER", {"ORDER_ID", "ORDERED"}, "ORDERS", {"ORDER_ID", "ORDERED"})
        .referencePartitioned("FK_NOTES_ORDER");
  // Bounds of two columns.
  fx.table(o, "SHIPMENTS")
      .column("SHIP_YEAR", "NUMBER(4)", false)
      .column("SHIP_MONTH", "NUMBER(2)", false)
      .partitionBy("RANGE", {"SHIP_YEAR", "SHIP_MONTH"})
      .partition("P2024_H1", "2024, 7")
      .partition("PMAX", "MAXVALUE, MAXVALUE");
  fx.table(o, "DATED2")
      .column("D", "DATE", false)
      .column("N", "NUMBER(4)", false)
      .partitionBy("RANGE", {"D", "N"})
      .partition("P1", dateBound(2024, 1, 1) + ", 100")
      .partition("P2", dateBound(2025, 1, 1) + ", MAXVALUE");
  // List: NULL with a value, a long list, DEFAULT.
  fx.table(o, "REGIONS")
      .column("CODE", "VARCHAR2(2)")
      .partitionBy("LIST", {"CODE"})
      .partition("P_NULL_A", "NULL, 'A'")
      .partition("P_EU", "'DE', 'FR', 'IT', 'ES', 'PT', 'NL', 'BE', 'LU', 'AT'")
      .partition("P_OTHER", "DEFAULT");
  // A table and a global index of the same name, on different keys.
  fx.table(o, "T")
      .column("A", "NUMBER(4)", false)
      .column("B", "NUMBER(4)", false)
      .partitionBy("RANGE", {"A"})
      .partition("PT1", "10")
      .partition("PT2", "MAXVALUE")
      .index("T", {"B"})
      .partitionIndex("T", "GLOBAL", "RANGE", {"B"})
      .indexPartition("T", "PX1", "50")
      .indexPartition("T", "PX2", "MAXVALUE");
  // Range-hash: two partitions of server-named subpartitions (the count),
  // one of the user's; a local index with one subpartition moved.
  fx.table(o, "SALES_RH")
      .column("SOLD", "DATE", false)
      .column("CUST_ID", "NUMBER(10)")
      .partitionBy("RANGE", {"SOLD"})
      .subpartitionBy("HASH", {"CUST_ID"})
      .partition("P1", dateBound(2024, 1, 1),
                 {Partition{"SYS_SUBP1", "", "USERS"}, Partition{"SYS_SUBP2", "", "DATA2"}})
      .partition("P2", dateBound(2025, 1, 1),
                 {Partition{"SYS_SUBP3", "", "USERS"}, Partition{"SYS_SUBP4", "", "DATA2"}})
      .partition("P3", "MAXVALUE", {Partition{"P3_S1", ""}, Partition{"P3_S2", "", "DATA2"}})
      .index("IX_SALES_CUST", {"CUST_ID"})
      .partitionIndex("IX_SALES_CUST", "LOCAL");
  fx.sql("UPDATE ALL_PART_TABLES SET DEF_SUBPARTITION_COUNT = 2 WHERE TABLE_NAME = 'SALES_RH'");
  fx.sql(
      "UPDATE ALL_IND_SUBPARTITIONS SET TABLESPACE_NAME = 'IDX' WHERE INDEX_NAME = 'IX_SALES_CUST' AND "
      "SUBPARTITION_NAME = 'SYS_SUBP3'");
  return fx;
}

const std::vector<tPartObject> kObjects = {
    {"ORDERS", {"IX_ORDERS_CUST", "IX_ORDERS_ORDERED", "IX_ORDERS_STATUS"}},
    {"ITEMS", {"IX_ITEMS_PROD"}},
    {"ITEMS_NT", {}},
    {"EVENTS", {"IX_EVENTS_ID", "IX_EVENTS_ORDER"}},
    {"MIXED_HASH", {}},
    {"LOG", {}},
    {"LOG2", {}},
    {"NOTES", {}},
    {"SHIPMENTS", {}},
    {"DATED2", {}},
    {"REGIONS", {}},
    {"T", {"T"}},
    {"SALES_RH", {"IX_SALES_CUST"}},
};

/*------------------------------------------------------------------------
** Goldens per release; shuffled rows change nothing.
*/
class PartitionGolden : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { metatest::vResumeWork(); }
};

TEST_P(PartitionGolden, EveryPartitionedTableAndIndex) {
  const std::string release = GetParam();
  tStandin db(schema(release));
  metatest::expectGoldenInAnyOrder(db, {"NMENCLS=1", "FEEDBACK=0"}, release, "partitions_" + release + ".sql",
                                   [&](tSession& ses) {
                                     tScript out(ses.dir / "parts.sql");
                                     tPartModules m(ses.svc, &out.fp);
                                     if (m.rc != 0) return "modules: " + std::to_string(m.rc);
                                     EXPECT_EQ(rcWriteObjects(m, out, kObjects), 0);
                                     return out.text();
                                   });
}

INSTANTIATE_TEST_SUITE_P(Releases, PartitionGolden, ::testing::Values("0801", "0900", "1001", "1101"));

/*------------------------------------------------------------------------
** The individual behaviours, on the 1101 schema.
*/
class Partitions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(schema("1101")); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;
};
tStandin* Partitions::db = nullptr;

// The text one writer call puts into a scratch file that the modules'
// current file points at for the call.
using metatest::captureWrite;

// A template takes out only the partitions it makes, entry for entry; a
// table without a template keeps every subpartition.
TEST_F(Partitions, ATemplateTakesOutOnlyWhatItMakes) {
  tSession ses(*db);
  cFile* fp = nullptr;
  tPartModules m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  EXPECT_EQ(
      captureWrite(&fp, ses.dir / "t.sql", [&] { return rcRptAllSubPartitionTemplates(m.oTemplates, "ITEMS", "LIST", 3); }),
      "subpartition template\r\n"
      "( subpartition SP_OPEN values ('O') \r\n"
      ", subpartition SP_SHIPPED values ('S', 'D') tablespace DATA2\r\n"
      ", subpartition SP_OTHER values (default) \r\n"
      ")\r\n");
  EXPECT_EQ(captureWrite(&fp, ses.dir / "t.sql",
                    [&] { return rcRptAllSubPartitionTemplates(m.oTemplates, "ITEMS_NT", "LIST", 1); }),
            "");
  cCompressObject* oNone = nullptr;
  ASSERT_EQ(rcCompressObject(&oNone, "DISABLED", "", -1), 0);
  struct {
    const char* szTable;
    const char* szPartition;
    bool bSwept;
  } const kCases[] = {
      {"ITEMS", "PI_H1", true},    // made by the template
      {"ITEMS", "PI_H2", false},   // the template's names, another bound
      {"ITEMS", "PI_H3", false},   // a subpartition moved
      {"ITEMS", "PI_MAX", false},  // a list of its own
      {"ITEMS_NT", "P1", false},   // no template: named after the partition, still the user's
      {"ITEMS_NT", "P2", false},
  };
  for (const auto& c : kCases) {
    std::string text = captureWrite(&fp, ses.dir / "s.sql", [&] {
      return rcRptAllTabSubPartitions(m.oTabSub, c.szTable, c.szPartition, "LIST", "USERS", oNone);
    });
    EXPECT_EQ(text.empty(), c.bSwept) << c.szTable << "." << c.szPartition << ":\n" << text;
  }
  vCompressObject(&oNone);
}

// A table and a global index may share a name: each gets its own keys.
TEST_F(Partitions, ATableAndAnIndexOfOneNameKeepTheirKeys) {
  tSession ses(*db, {"NMENCLS=1"});
  cFile* fp = nullptr;
  tPartModules m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  struct {
    const char* szName;
    const char* szType;
    const char* szKeys;
  } const kCases[] = {
      {"T", "INDEX", "(\"B\")\r\n"},
      {"T", "TABLE", "(\"A\")\r\n"},
      {"T", "TABLE", ""},  // written once
      {"SHIPMENTS", "TABLE", "(\"SHIP_YEAR\", \"SHIP_MONTH\")\r\n"},
      {"SHIPMENTS", "INDEX", ""},
      {"IX_ORDERS_ORDERED", "INDEX", ""},  // a local index follows its table
      {"IX_ORDERS_CUST", "INDEX", "(\"CUST_ID\")\r\n"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(captureWrite(&fp, ses.dir / "k.sql", [&] { return rcRptAllPartKeyColumns(m.oKeys, c.szName, c.szType); }),
              c.szKeys)
        << c.szName << " " << c.szType;
  EXPECT_EQ(captureWrite(&fp, ses.dir / "k.sql", [&] { return rcRptAllSubPartKeyColumns(m.oSubKeys, "ITEMS", "TABLE"); }),
            "(\"STATE\")\r\n");
  EXPECT_EQ(captureWrite(&fp, ses.dir / "k.sql", [&] { return rcRptAllSubPartKeyColumns(m.oSubKeys, "ITEMS", "INDEX"); }),
            "");
}

// With PRINTCOLID each partition, subpartition and template entry carries
// its position.
TEST_F(Partitions, PositionsWithPrintColId) {
  tSession ses(*db, {"PRINTCOLID=1"});
  cFile* fp = nullptr;
  tPartModules m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  std::string text = captureWrite(&fp, ses.dir / "c.sql", [&] { return rcRptAllPartTables(m.oPartTables, "ITEMS"); });
  for (const char* szLine : {"( /* 0001 */ subpartition SP_OPEN values ('O') \r\n",
                             ", /* 0003 */ subpartition SP_OTHER values (default) \r\n",
                             "( /* 0001 */ partition PI_H1 values less than (to_date('2024-07-01','YYYY-MM-DD')) \r\n",
                             ", /* 0004 */ partition PI_MAX values less than (maxvalue) \r\n",
                             "  ( /* 0001 */ subpartition PI_MAX_OPEN values ('O') \r\n",
                             "  , /* 0002 */ subpartition PI_MAX_REST values (default) \r\n"})
    EXPECT_NE(text.find(szLine), std::string::npos) << szLine << "in:\n" << text;
  text = captureWrite(&fp, ses.dir / "c.sql",
                 [&] { return rcRptAllPartIndexes(m.oPartIndexes, "ORDERS", "IX_ORDERS_CUST"); });
  EXPECT_NE(text.find(", /* 0002 */ partition GX_MAX values less than (maxvalue) tablespace IDX\r\n"),
            std::string::npos)
      << text;
}

/*------------------------------------------------------------------------
** Attributes the dictionary holds as nulls or large numbers.
*/
ocifx::Fixture attrsSchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  const std::string o = "SCOTT";
  for (const char* t : {"A_NULLS", "A_SIZES", "A_PLAIN"})
    fx.table(o, t)
        .column("ID", "NUMBER(10)", false)
        .partitionBy("RANGE", {"ID"})
        .partition("P1", "10", {}, "USERS")
        .partition("P2", "MAXVALUE", {}, "DATA2")
        .index(std::string("IX_") + t, {"ID"})
        .partitionIndex(std::string("IX_") + t, "GLOBAL", "RANGE", {"ID"})
        .indexPartition(std::string("IX_") + t, "PX1", "MAXVALUE", "IDX");
  // Nulls: no block parameter, no buffer pool, no default tablespace, a
  // partition without a tablespace.
  fx.sql(
      "UPDATE ALL_PART_TABLES SET DEF_PCT_FREE = NULL, DEF_PCT_USED = NULL, DEF_INI_TRANS = NULL, "
      "DEF_MAX_TRANS = NULL, DEF_LOGGING = NULL, DEF_FREELISTS = NULL, DEF_FREELIST_GROUPS = NULL, "
      "DEF_BUFFER_POOL = NULL, DEF_TABLESPACE_NAME = NULL WHERE TABLE_NAME = 'A_NULLS'");
  fx.sql("UPDATE ALL_TAB_PARTITIONS SET TABLESPACE_NAME = NULL WHERE TABLE_NAME = 'A_NULLS' AND PARTITION_NAME = 'P2'");
  fx.sql(
      "UPDATE ALL_PART_INDEXES SET DEF_FREELISTS = NULL, DEF_FREELIST_GROUPS = NULL, DEF_BUFFER_POOL = NULL "
      "WHERE INDEX_NAME = 'IX_A_NULLS'");
  fx.sql("UPDATE ALL_IND_PARTITIONS SET TABLESPACE_NAME = NULL WHERE INDEX_NAME = 'IX_A_NULLS'");
  // Sizes in blocks of 8K: 5G (beyond 32 bits), 10000K (no larger unit
  // divides it), a pctfree of 0, nologging, maxextents unlimited.
  fx.sql(
      "UPDATE ALL_PART_TABLES SET DEF_INITIAL_EXTENT = '655360', DEF_NEXT_EXTENT = '1250', "
      "DEF_MIN_EXTENTS = '1', DEF_MAX_EXTENTS = '2147483645', DEF_PCT_INCREASE = '0', DEF_PCT_FREE = 0, "
      "DEF_PCT_USED = 40, DEF_LOGGING = 'NO' WHERE TABLE_NAME = 'A_SIZES'");
  fx.sql(
      "UPDATE ALL_PART_INDEXES SET DEF_INITIAL_EXTENT = '8', DEF_NEXT_EXTENT = '131072', DEF_MAX_EXTENTS = '500', "
      "DEF_PCT_INCREASE = '10', DEF_TABLESPACE_NAME = 'IDX' WHERE INDEX_NAME = 'IX_A_SIZES'");
  return fx;
}

// A null attribute writes nothing and an empty storage clause is left out;
// sizes are exact; a null tablespace gets no clause.
TEST(PartitionAttributes, NullsWriteNothingAndSizesAreExact) {
  tStandin db(attrsSchema());
  tSession ses(db);
  ASSERT_EQ(ses.svc->iDbBlockSize, 8192u);
  cFile* fp = nullptr;
  tPartModules m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  struct {
    const char* szTable;
    const char* szDefaults;
    const char* szPartitioning;
    const char* szIndex;
  } const kCases[] = {
      {"A_NULLS", "",
       "\r\npartition by RANGE (ID)\r\n"
       "( partition P1 values less than (10) tablespace USERS \r\n"
       ", partition P2 values less than (maxvalue) \r\n"
       ") ",
       "\r\nglobal partition by RANGE (ID)\r\n"
       "( partition PX1 values less than (maxvalue) \r\n"
       ") "},
      {"A_SIZES", "pctfree 0 pctused 40 initrans 1 maxtrans 255 nologging ",
       "  storage (initial 5G next 10000K minextents 1 maxextents unlimited \r\n"
       "  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS \r\n"
       "partition by RANGE (ID)\r\n"
       "( partition P1 values less than (10) \r\n"
       ", partition P2 values less than (maxvalue) tablespace DATA2 \r\n"
       ") ",
       "  storage (initial 64K next 1G maxextents 500 \r\n"
       "  pctincrease 10 freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace IDX \r\n"
       "global partition by RANGE (ID)\r\n"
       "( partition PX1 values less than (maxvalue) \r\n"
       ") "},
      {"A_PLAIN", "pctfree 10 initrans 1 maxtrans 255 ",
       "  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS \r\n"
       "partition by RANGE (ID)\r\n"
       "( partition P1 values less than (10) \r\n"
       ", partition P2 values less than (maxvalue) tablespace DATA2 \r\n"
       ") ",
       "  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) \r\n"
       "global partition by RANGE (ID)\r\n"
       "( partition PX1 values less than (maxvalue) tablespace IDX\r\n"
       ") "},
  };
  for (const auto& c : kCases) {
    std::string ix = std::string("IX_") + c.szTable;
    EXPECT_EQ(captureWrite(&fp, ses.dir / "d.sql", [&] { return rcRptPartTabStorage(m.oPartTables, c.szTable); }),
              c.szDefaults)
        << c.szTable;
    EXPECT_EQ(captureWrite(&fp, ses.dir / "p.sql", [&] { return rcRptAllPartTables(m.oPartTables, c.szTable); }),
              c.szPartitioning)
        << c.szTable;
    EXPECT_EQ(
        captureWrite(&fp, ses.dir / "i.sql", [&] { return rcRptAllPartIndexes(m.oPartIndexes, c.szTable, ix.c_str()); }),
        c.szIndex)
        << ix;
  }
}

/*------------------------------------------------------------------------
** Old releases: hash subpartitions have no bound to write.
*/
TEST(PartitionReleases, HashSubpartitionsOfOldReleasesGetNoBound) {
  for (const char* release : {"0801", "0900", "1101"}) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.release(release);
    fx.table("SCOTT", "SALES_H")
        .column("SOLD", "DATE", false)
        .column("CUST_ID", "NUMBER(10)")
        .partitionBy("RANGE", {"SOLD"})
        .subpartitionBy("HASH", {"CUST_ID"})
        .partition("P1", "MAXVALUE", {Partition{"P1_H1", ""}, Partition{"P1_H2", ""}});
    tStandin db(fx);
    tSession ses(db, {}, release);
    cFile* fp = nullptr;
    tPartModules m(ses.svc, &fp);
    ASSERT_EQ(m.rc, 0) << release;
    std::string text = captureWrite(&fp, ses.dir / "h.sql", [&] { return rcRptAllPartTables(m.oPartTables, "SALES_H"); });
    EXPECT_NE(text.find("( partition P1 values less than (maxvalue) \r\n"
                        "  ( subpartition P1_H1 \r\n"
                        "  , subpartition P1_H2 \r\n"
                        "  )\r\n"),
              std::string::npos)
        << release << ":\n"
        << text;
    EXPECT_EQ(text.find("values (NO)"), std::string::npos) << release;
  }
}

/*------------------------------------------------------------------------
** Bad input.
*/
// A fetched value too long for its field is never written cut: the
// creation of its module fails with 26, naming the column.
TEST(PartitionBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  struct {
    const char* szWhat;
    std::function<void(ocifx::Table&)> describe;
    const char* szColumn;
  } const kCases[] = {
      {"partition name", [&](ocifx::Table& t) { t.partition(sLong, "10"); }, "rcAllTabPartitions.szPartitionName"},
      {"compress for",
       [&](ocifx::Table& t) {
         t.partition("P1", "10")
             .partitionAttrs("P1", {{"COMPRESSION", std::string("ENABLED")},
                                    {"COMPRESS_FOR", std::string("QUERY LOW ROW LEVEL LOCKING")}});
       },
       "rcAllTabPartitions.szCompressFor"},
      {"subpartition name",
       [&](ocifx::Table& t) {
         t.subpartitionBy("LIST", {"B"}).partition("P1", "10", {Partition{sLong, "'X'"}});
       },
       "rcAllTabSubPartitions.szSubpartitionName"},
      {"template name",
       [&](ocifx::Table& t) {
         t.subpartitionBy("LIST", {"B"})
             .subpartitionTemplate(sLong, "'X'")
             .partition("P1", "10", {Partition{"P1_S", "'X'"}});
       },
       "rcAllSubPartitionTemplates.szSubpartitionName"},
      {"index partition name",
       [&](ocifx::Table& t) {
         t.partition("P1", "10")
             .index("IX_B", {"B"})
             .partitionIndex("IX_B", "GLOBAL", "RANGE", {"B"})
             .indexPartition("IX_B", sLong, "MAXVALUE");
       },
       "rcAllIndPartitions.szPartitionName"},
      {"interval", [&](ocifx::Table& t) { t.interval(std::string(1001, '1')).partition("P1", "10"); },
       "rcAllPartTables.szInterval"},
  };
  for (const auto& c : kCases) {
    const auto describe = [&](ocifx::Fixture& fx) {
      ocifx::Table& t = fx.table("SCOTT", "BAD").column("A", "NUMBER(4)", false).column("B", "CHAR(1)");
      t.partitionBy("RANGE", {"A"});
      c.describe(t);
    };
    metatest::expectTooLongFailsWith26({{c.szWhat, describe, c.szColumn}}, [](tStandin& db) {
      tSession ses(db);
      cFile* fp = nullptr;
      return tPartModules(ses.svc, &fp).rc;
    });
  }
}

// A bound of any length is read and written whole; a script that cannot be
// written ends the writer with 7.
TEST(PartitionBadInput, ALongBoundIsWholeAndAFailedWriteEndsWith7) {
  std::string sBound;
  for (int i = 0; sBound.size() < 70000; i++) sBound += (i ? ", '" : "'") + std::to_string(100000 + i) + "'";
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "BIG_LIST")
      .column("CODE", "VARCHAR2(8)")
      .partitionBy("LIST", {"CODE"})
      .partition("P_MANY", sBound)
      .partition("P_REST", "DEFAULT");
  tStandin db(fx);
  tSession ses(db);
  cFile* fp = nullptr;
  {
    tPartModules m(ses.svc, &fp);
    ASSERT_EQ(m.rc, 0);
    std::string text = captureWrite(&fp, ses.dir / "big.sql", [&] { return rcRptAllPartTables(m.oPartTables, "BIG_LIST"); });
    EXPECT_NE(text.find("( partition P_MANY values (\r\n    " + sBound + "\r\n  ) \r\n"), std::string::npos);
    EXPECT_NE(text.find(", partition P_REST values (default) \r\n) "), std::string::npos);
  }
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tPartModules m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  tScript full("/dev/full");
  ASSERT_NE(full.fp, nullptr);
  fp = full.fp;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcRptAllPartTables(m.oPartTables, "BIG_LIST"), 7);
  fp = nullptr;
}

}  // namespace
