// The table attributes (cAllTables) on the stand-in, in this process, with
// the partition modules it hands partitioned tables to, made in the order
// getmeta makes them. For each table of a small schema the writers run as
// the per-table block runs them (the attribute clause; for an index-
// organised table the overflow clause) and the text is compared with a
// golden fragment per release (row movement and compression from 10.0,
// compress-for from 11.1), also with rows shuffled. Beside the goldens:
// null attributes write nothing and an empty storage clause is left out,
// the container of a materialized view gets initrans 2, a second call
// writes nothing while the cluster and IOT lookups still answer, the
// segment's extents stand inside the storage clause, a value
// too long for its field fails with 26 and a failed write ends with 7;
// and the storage clause from its items alone, loose and tight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "metaTest.h"
#include "partModules.h"
#include "qmGolden.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllTables.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::Attrs;

ocifx::Fixture tableFixture() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "PLAIN").column("ID", "NUMBER");
  fx.table("SCOTT", "TUNED")
      .column("ID", "NUMBER")
      .attrs({{"PCT_USED", 40LL}, {"PCT_INCREASE", 0LL}, {"FREELISTS", 2LL}, {"FREELIST_GROUPS", 1LL},
              {"LOGGING", std::string("NO")}, {"CACHE", std::string("    Y")}, {"DEGREE", std::string("         4")},
              {"ROW_MOVEMENT", std::string("ENABLED")}, {"COMPRESSION", std::string("ENABLED")},
              {"COMPRESS_FOR", std::string("OLTP")}, {"BUFFER_POOL", std::string("KEEP")}});
  fx.table("SCOTT", "QHIGH")
      .column("ID", "NUMBER")
      .attrs({{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("QUERY HIGH")}});
  fx.table("SCOTT", "BARE")
      .column("ID", "NUMBER")
      .attrs({{"PCT_FREE", nullptr}, {"INI_TRANS", nullptr}, {"MAX_TRANS", nullptr}, {"BUFFER_POOL", nullptr},
              {"TABLESPACE_NAME", nullptr}, {"LOGGING", nullptr}});
  fx.table("SCOTT", "IOT1")
      .column("ID", "NUMBER", false)
      .column("NAME", "VARCHAR2(40)")
      .primaryKey("PK_IOT1", {"ID"})
      .organizationIndex({.pctThreshold = 20, .including = "NAME", .overflow = true});
  fx.mview("SCOTT", "MV1", "SELECT ID FROM PLAIN").column("ID", "NUMBER");
  fx.cluster("SCOTT", "C1", {{"ID", "NUMBER"}}, {.index = "C1_IX"});
  fx.table("SCOTT", "IN_CLUSTER").column("ID", "NUMBER").cluster("C1", {"ID"});
  fx.table("SCOTT", "PARTED")
      .column("ID", "NUMBER")
      .partitionBy("RANGE", {"ID"})
      .partition("P1", "100")
      .partition("P2", "MAXVALUE");
  return fx;
}

const char* const kTables[] = {"BARE", "IN_CLUSTER", "IOT1", "MV1", "PARTED", "PLAIN", "QHIGH", "TUNED"};

// The table modules, made and freed in getmeta's order.
struct tTableModules {
  cUserSegments* oSegments = nullptr;
  rc_t rcSegments;
  metatest::tPartModules rParts;
  cAllTables* oTables = nullptr;
  rc_t rc = 0;
  tTableModules(cOciSvc* svc, cFile** pFp)
      : rcSegments(rcUserSegments(&oSegments, svc, pFp, 1, nullptr)), rParts(svc, pFp) {
    rc = rcSegments != 0 ? rcSegments : rParts.rc;
    if (rc == 0) rc = rcAllTables(&oTables, svc, pFp, oSegments, rParts.oPartTables);
  }
  ~tTableModules() {
    vAllTables(&oTables);
    vUserSegments(&oSegments);
  }
};

class TableAttributes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(tableFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;

  // Each table after a marker line; an index-organised table's overflow
  // clause after the attribute clause.
  static std::string perTable(const std::vector<std::string>& vEnv, const std::string& szRelease) {
    tSession ses(*db, vEnv, szRelease);
    tScript out(ses.dir / "tables.sql");
    tTableModules m(ses.svc, &out.fp);
    EXPECT_EQ(m.rc, 0);
    if (m.rc != 0) return "";
    for (const char* t : kTables) {
      EXPECT_EQ(rcMetaPuts(out.fp, (std::string("-- ") + t + "\r\n").c_str()), 0);
      EXPECT_EQ(rcRptAllTables(m.oTables, t), 0) << t;
      EXPECT_EQ(rcRptIotOverFlow(m.oTables, t), 0) << t;
    }
    return out.text();
  }
};
tStandin* TableAttributes::db = nullptr;

TEST_F(TableAttributes, PerTableGolden) {
  struct {
    std::vector<std::string> env;
    const char* szRelease;
    const char* szGolden;
  } const kCases[] = {
      {{}, "1101", "tables_1101.sql"},
      {{metatest::kShuffled}, "1101", "tables_1101.sql"},
      {{}, "1001", "tables_1001.sql"},
      {{}, "0900", "tables_0900.sql"},
      {{"NMENCLS=1", metatest::kShuffled}, "1101", "tables_quoted.sql"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szGolden);
    qmtest::expectGolden(perTable(c.env, c.szRelease), "ulx/qmGetMeta", c.szGolden);
  }
}

// The clauses a replay needs are in the text and those that would break it
// are not (checked on the text; nothing is replayed here).
TEST_F(TableAttributes, TextHoldsWhatAReplayNeedsAndNothingThatBreaksIt) {
  std::string text = perTable({}, "1101");
  struct {
    const char* szWhat;
    const char* szText;
    bool bPresent;
  } const kCases[] = {
      {"no zero for a null attribute", "initrans 0", false},
      {"no empty buffer pool", "buffer_pool )", false},
      {"no empty storage clause", "storage () ", false},
      {"a table without attributes: its extents alone",
       "-- BARE\r\nnocache parallel (degree 1 instances 1) \r\n"
       "  storage (initial 64K next 64K minextents 1 maxextents unlimited \r\n  ) \r\n-- IN_CLUSTER",
       true},
      {"a table of a cluster has no segment of its own",
       "-- IN_CLUSTER\r\npctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) \r\n"
       "  storage (buffer_pool DEFAULT) tablespace USERS \r\n",
       true},
      {"the container of a materialized view", "-- MV1\r\npctfree 10 initrans 2 maxtrans 255 ", true},
      {"every item of a tuned table",
       "-- TUNED\r\npctfree 10 pctused 40 initrans 1 maxtrans 255 nologging cache parallel (degree 4 instances 1) "
       "enable row movement \r\n  storage (initial 64K next 64K minextents 1 maxextents unlimited \r\n"
       "  pctincrease 0 freelists 2 freelist groups 1 buffer_pool KEEP) "
       "tablespace USERS compress for oltp \r\n",
       true},
      {"query compression", "tablespace USERS compress for query \r\n", true},
      {"an index-organised table gets only its overflow", "-- IOT1\r\n  overflow /* segment_name = SYS_IOT_OVER_", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(qmtest::contains(text, c.szText), c.bPresent) << c.szWhat << "\n" << text;
}

// A second call writes nothing; the lookups search all rows.
TEST_F(TableAttributes, SecondCallsAndLookups) {
  tSession ses(*db);
  tScript out(ses.dir / "second.sql");
  tTableModules m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  ASSERT_EQ(rcRptAllTables(m.oTables, "IN_CLUSTER"), 0);
  size_t n = out.text().size();
  EXPECT_GT(n, 0u);
  char szCluster[31] = "unset";
  sb2 iInd = 5;
  EXPECT_EQ(rcGetClusterName(m.oTables, "IN_CLUSTER", szCluster, &iInd), 0);
  EXPECT_STREQ(szCluster, "C1");
  EXPECT_EQ(iInd, 0);
  strcpy(szCluster, "unset");
  iInd = 5;
  EXPECT_EQ(rcGetClusterName(m.oTables, "NO_SUCH", szCluster, &iInd), 0);
  EXPECT_STREQ(szCluster, "unset");
  EXPECT_EQ(iInd, 5);
  EXPECT_EQ(rcGetClusterName(m.oTables, "PLAIN", szCluster, &iInd), 0);
  EXPECT_EQ(iInd, -1);
  struct {
    const char* szTable;
    sb2 iExpected;
  } const kIot[] = {{"IOT1", 0}, {"PLAIN", -1}, {"NO_SUCH", -1}};
  for (const auto& c : kIot) {
    sb2 i = -1;
    EXPECT_EQ(rcGetIotTypeInd(m.oTables, c.szTable, &i), 0);
    EXPECT_EQ(i, c.iExpected) << c.szTable;
  }
}

TEST_F(TableAttributes, ASecondCallWritesNothing) {
  tSession ses(*db);
  tScript out(ses.dir / "twice.sql");
  tTableModules m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  ASSERT_EQ(rcRptAllTables(m.oTables, "PLAIN"), 0);
  ASSERT_EQ(rcRptIotOverFlow(m.oTables, "IOT1"), 0);
  ASSERT_EQ(rcMetaPuts(out.fp, "-- again\r\n"), 0);
  ASSERT_EQ(rcRptAllTables(m.oTables, "PLAIN"), 0);
  ASSERT_EQ(rcRptIotOverFlow(m.oTables, "IOT1"), 0);
  std::string text = out.text();
  EXPECT_EQ(text.substr(text.size() - 10), "-- again\r\n") << text;
}

// A value longer than its field fails the creation with 26.
TEST(TableAttributesTooLong, AValueTooLongFailsWith26) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T").column("ID", "NUMBER").attrs(
      {{"COMPRESSION", std::string("ENABLED")}, {"COMPRESS_FOR", std::string("QUERY HIGH ROW LEVEL LOCKING")}});
  tStandin db(fx);
  tSession ses(db);
  tScript out(ses.dir / "long.sql");
  tTableModules m(ses.svc, &out.fp);
  EXPECT_EQ(m.rc, 26);
  EXPECT_EQ(out.text(), "");
  metatest::vResumeWork();
}

// Clauses that cannot be written end with 7.
TEST_F(TableAttributes, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db);
  tScript out("/dev/full");
  ASSERT_NE(out.fp, nullptr);
  rc_t rc = 0;
  // The clauses of all tables again and again, until they pass the write
  // cache.
  for (int k = 0; k < 400 && rc == 0; k++) {
    tTableModules m(ses.svc, &out.fp);
    ASSERT_EQ(m.rc, 0);
    for (const char* t : kTables)
      if (rc == 0) rc = rcRptAllTables(m.oTables, t);
  }
  EXPECT_EQ(rc, 7);
}

// The storage clause from its items alone (no segment rows): each item
// only with a value, the buffer pool last, and the tight form of the table
// clause drops the blank before ")" however the items end.
TEST(StorageClause, ItemsInOrderAndTheTightForm) {
  struct {
    const char* szName;
    tStorageItems rItems;
    bool bTight;
    const char* szText;
  } const kCases[] = {
      {"nothing", {0, -1, 0, -1, 0, -1, nullptr}, false, ""},
      {"all", {0, 0, 1, 0, 4294967295u, 0, "KEEP"}, false,
       "storage (pctincrease 0 freelists 1 freelist groups 4294967295 buffer_pool KEEP) "},
      {"all tight", {0, 0, 1, 0, 2, 0, "KEEP"}, true,
       "storage (pctincrease 0 freelists 1 freelist groups 2 buffer_pool KEEP) "},
      {"no pool", {5, 0, 1, -1, 2, 0, nullptr}, false, "storage (pctincrease 5 freelist groups 2 ) "},
      {"no pool tight", {5, 0, 1, -1, 2, 0, nullptr}, true, "storage (pctincrease 5 freelist groups 2) "},
      {"pool only tight", {0, -1, 0, -1, 0, -1, "RECYCLE"}, true, "storage (buffer_pool RECYCLE) "},
  };
  qmtest::tScratch s;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    cFile* fp = nullptr;
    const std::string text = metatest::captureWrite(&fp, s.dir / "storage.sql", [&] {
      return rcPrintStorageClause(nullptr, fp, "T", "TABLE", &c.rItems, c.bTight);
    });
    EXPECT_EQ(text, c.szText);
    EXPECT_EQ(bHasStorageClause(nullptr, "T", "TABLE", &c.rItems), c.szText[0] != '\0');
  }
}

}  // namespace
