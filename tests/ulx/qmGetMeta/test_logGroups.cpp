// The supplemental log-group modules of getmeta on the stand-in, in this
// process: the clauses of a small schema's tables (server-named groups,
// mode 0, then user-named ones, mode 1) compared with golden fragments
// (releases 11.1 and 9.2, quoted names), once more with shuffled rows.
// Beside the goldens: each table's clauses, a group type without a clause
// word, another owner's groups, values too long for their fields (26), a
// failed write (7) and Ctrl-C while a table is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllLogGroupColumns.h"
#include "ulx/qmGetMeta/cAllLogGroups.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace logGroupsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// The schema in a dictionary of the release given ("": the newest).
ocifx::Fixture schemaAt(const std::string& release) {
  ocifx::Fixture fx = metatest::baseFixture();
  if (!release.empty()) fx.release(release);
  fx.table("SCOTT", "G_ORD")
      .column("ID", "NUMBER(9)", false)
      .column("A", "NUMBER(9)")
      .column("B", "NUMBER(9)")
      .column("C", "NUMBER(9)")
      .primaryKey("PK_G_ORD", {"ID"})
      .logGroup("", {}, true, "ALL COLUMN LOGGING")
      .logGroup("", {}, true, "PRIMARY KEY LOGGING")
      .logGroup("LG_ORD", {"B", "A"}, true)
      .logGroup("LG_COND", {"C"}, false);
  fx.table("SCOTT", "G_USER")
      .column("A", "NUMBER(9)")
      .column("Mixed b", "NUMBER(9)")
      .logGroup("Mixed lg", {"A", "Mixed b NO LOG"}, true);
  fx.table("SCOTT", "G_UNKNOWN")
      .column("ID", "NUMBER(9)")
      .logGroup("", {}, true, "UNIQUE KEY LOGGING")
      .logGroup("", {}, true, "ODD LOGGING")
      .logGroup("", {}, true, "FOREIGN KEY LOGGING");
  fx.table("SCOTT", "G_ONLY_UNKNOWN").column("ID", "NUMBER(9)").logGroup("", {}, true, "ODD LOGGING");
  fx.table("SCOTT", "G_NONE").column("ID", "NUMBER(9)");
  // another schema's table of the same name
  fx.user("OTHER", "other");
  fx.table("OTHER", "G_ORD").column("ID", "NUMBER(9)").logGroup("LG_OTHER", {"ID"}, true).logGroup(
      "", {}, true, "ALL COLUMN LOGGING");
  // clauses larger than a script's write cache
  ocifx::Table& big = fx.table("SCOTT", "G_BIG");
  std::vector<std::string> vCols;
  for (int i = 0; i < 300; i++) {
    char sz[32];
    snprintf(sz, sizeof sz, "COLUMN_WITH_A_LONG_NAME_%05d", i);
    big.column(sz, "NUMBER(9)");
    vCols.push_back(sz);
  }
  for (int g = 0; g < 8; g++) big.logGroup("LG_BIG_" + std::to_string(g), vCols, true);
  return fx;
}
ocifx::Fixture schema() { return schemaAt(""); }

// The two modules as the driver makes them.
struct tGroupRun {
  tSession ses;
  cFile* fp = nullptr;
  cAllLogGroupColumns* oCols = nullptr;
  cAllLogGroups* o = nullptr;
  rc_t rc = 0;
  explicit tGroupRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"},
                     const std::string& szRelease = "1101")
      : ses(db, vEnv, szRelease) {
    rc = rcAllLogGroupColumns(&oCols, ses.svc, &fp);
    if (rc == 0) rc = rcAllLogGroups(&o, ses.svc, &fp, oCols);
  }
  ~tGroupRun() {
    vAllLogGroups(&o);
    vAllLogGroupColumns(&oCols);
  }
  std::string write(const char* szTable, int32_t iMode, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] { return rcRptAllLogGroups(o, szTable, iMode); }, pRc);
  }
};

class LogGroups : public metatest::tStandinSuite<schema> {};

// The tables as the table writer calls them: mode 0, then mode 1; each
// table twice (the second time writes nothing).
std::function<std::string(tSession&)> writeTables(std::vector<const char*> vTables) {
  return [vTables](tSession& ses) -> std::string {
    tScript out(ses.dir / "lg.sql");
    cAllLogGroupColumns* oCols = nullptr;
    cAllLogGroups* o = nullptr;
    EXPECT_EQ(rcAllLogGroupColumns(&oCols, ses.svc, &out.fp), 0);
    EXPECT_EQ(rcAllLogGroups(&o, ses.svc, &out.fp, oCols), 0);
    qmtest::tCaptureStream cap(gOut);  // the warnings of the unknown types
    for (const char* szName : vTables) {
      EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
      EXPECT_EQ(rcRptAllLogGroups(o, szName, 0), 0) << szName;
      EXPECT_EQ(rcRptAllLogGroups(o, szName, 1), 0) << szName;
    }
    vAllLogGroups(&o);
    vAllLogGroupColumns(&oCols);
    return out.text();
  };
}

TEST_F(LogGroups, GoldenInAnyOrder) {
  metatest::expectGoldenInAnyOrder(
      *db, {"FEEDBACK=0"}, "1101", "log_groups_1101.sql",
      writeTables({"G_ORD", "G_USER", "G_UNKNOWN", "G_ONLY_UNKNOWN", "G_NONE", "G_ORD"}));
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0", "NMENCLS=1"}, "1101", "log_groups_quoted.sql",
                                   writeTables({"G_ORD", "G_USER", "G_NONE"}));
}

// A release 9.2 dictionary has neither the type and kind of a group nor
// the logging of a column: every group is user-named and every column
// logged (no "no log").
TEST(LogGroupsRelease, GoldenOnARelease0902Dictionary) {
  tStandin db(schemaAt("0902"));
  metatest::expectGoldenInAnyOrder(db, {"FEEDBACK=0"}, "0902", "log_groups_0902.sql",
                                   writeTables({"G_USER", "G_NONE", "G_USER"}));
}

// What each mode writes per table (the server-named groups in the order
// of their names).
TEST_F(LogGroups, ClausesPerTableAndMode) {
  struct {
    const char* szTable;
    int32_t iMode;
    const char* szExpected;
  } const kCases[] = {
      {"G_ORD", 0, ", supplemental log data (all, primary key) columns\r\n"},
      {"G_ORD", 1,
       ", supplemental log group LG_COND (C)\r\n"
       ", supplemental log group LG_ORD (B, A) always\r\n"},
      {"G_USER", 0, ""},
      {"G_USER", 1, ", supplemental log group Mixed lg (A, Mixed b no log) always\r\n"},
      {"G_UNKNOWN", 0, ", supplemental log data (unique index, foreign key) columns\r\n"},
      {"G_UNKNOWN", 1, ""},
      {"G_ONLY_UNKNOWN", 0, ""},
      {"G_NONE", 0, ""},
      {"G_NONE", 1, ""},
  };
  tGroupRun r(*db);
  ASSERT_EQ(r.rc, 0);
  qmtest::tCaptureStream cap(gOut);
  for (const auto& c : kCases) {
    EXPECT_EQ(r.write(c.szTable, c.iMode), c.szExpected) << c.szTable << " mode " << c.iMode;
    EXPECT_EQ(r.write(c.szTable, c.iMode), "") << "second call, " << c.szTable << " mode " << c.iMode;
  }
}

// A server-named group of a type without a clause word is left out with a
// warning naming the table and the type; the others are written.
TEST_F(LogGroups, UnknownTypesAreLeftOutWithAWarning) {
  struct {
    const char* szTable;
    bool bWarned;
  } const kCases[] = {{"G_UNKNOWN", true}, {"G_ONLY_UNKNOWN", true}, {"G_ORD", false}};
  tGroupRun r(*db);
  ASSERT_EQ(r.rc, 0);
  for (const auto& c : kCases) {
    qmtest::tCaptureStream cap(gOut);
    std::string text = r.write(c.szTable, 0);
    EXPECT_FALSE(qmtest::contains(text, "odd")) << text;
    bool bWarned = qmtest::contains(cap.sText(), std::string("Warning - 表 ") + c.szTable + " ") &&
                   qmtest::contains(cap.sText(), "ODD LOGGING");
    EXPECT_EQ(bWarned, c.bWarned) << c.szTable << ":\n" << cap.sText();
  }
}

// Only the schema's own groups: another owner's table of the same name
// adds nothing.
TEST_F(LogGroups, OnlyTheSchemasOwnGroups) {
  tGroupRun r(*db);
  ASSERT_EQ(r.rc, 0);
  std::string text = r.write("G_ORD", 0) + r.write("G_ORD", 1);
  EXPECT_FALSE(qmtest::contains(text, "LG_OTHER")) << text;
  EXPECT_EQ(text,
            ", supplemental log data (all, primary key) columns\r\n"
            ", supplemental log group LG_COND (C)\r\n"
            ", supplemental log group LG_ORD (B, A) always\r\n");
}

// Ctrl-C while a table is written: its clauses are still written whole.
TEST_F(LogGroups, ClausesAreWholeAfterAnInterruption) {
  metatest::expectWholeAfterInterruption<tGroupRun>(
      *db, [](tGroupRun& r) { return r.write("G_ORD", 0) + r.write("G_ORD", 1); });
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(LogGroupsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  metatest::expectTooLongFailsWith26(
      {
          {"column name",
           [&](ocifx::Fixture& fx) { fx.table("SCOTT", "T").column(sLong, "NUMBER").logGroup("LG", {sLong}, true); },
           "rcAllLogGroupColumns.szColumnName"},
          {"group name",
           [&](ocifx::Fixture& fx) { fx.table("SCOTT", "T").column("A", "NUMBER").logGroup(sLong, {"A"}, true); },
           "rcAllLogGroupColumns.szLogGroupName"},
          {"table name",
           [&](ocifx::Fixture& fx) {
             fx.table("SCOTT", sLong).column("A", "NUMBER").logGroup("", {}, true, "ALL COLUMN LOGGING");
           },
           "rcAllLogGroups.szTableName"},
      },
      [](tStandin& db) { return tGroupRun(db).rc; });
}

// A script that cannot be written (clauses larger than the write cache):
// the writer ends with 7.
TEST_F(LogGroups, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tGroupRun r(*db);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllLogGroups(r.o, "G_BIG", 1); }), 7);
}

}  // namespace logGroupsTest
