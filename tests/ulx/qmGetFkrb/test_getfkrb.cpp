// getfkrb, the foreign-key rebuild script: "ulx getfkrb" as a process on the
// order-entry schema and on a small schema, the whole script compared byte
// for byte with golden files (also with rows shuffled, with NMENCLS, with a
// selection of some tables, and with a selection nobody references); the
// options refused with their codes before an earlier script is touched;
// values too long for their fields (26). In this process: a script that
// cannot be written ends with 7 and the abnormal-end lines, and Ctrl-C
// ends the run quietly (the main function exits with 130) without a
// script that looks complete; FILEFKRB is replaced only by a whole script.
// As a process: Ctrl-C while a statement runs ends with 130 and no script.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "keysFixture.h"
#include "metaTest.h"
#include "ociserver/fxOrderEntry.h"
#include "qmGolden.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "ulx/qmGetFkrb/qmGetFkrb.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScriptRun;
using metatest::tStandin;

const char kFolder[] = "ulx/qmGetFkrb";

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") v.push_back(e.path().filename().string());
  return v;
}

class Getfkrb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new tStandin(metatest::keysFixture());
    metatest::installWorkTables(*db);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { fs::remove(db->s.dir / "fkrb.sql"); }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;
};
tStandin* Getfkrb::db = nullptr;

// The whole script of each selection, also with rows shuffled.
TEST_F(Getfkrb, WholeScripts) {
  struct {
    std::vector<std::string> env;
    const char* szGolden;
  } const kCases[] = {
      {{}, "fkrb_all.sql"},
      {{"NMENCLS=1"}, "fkrb_all_quoted.sql"},
      {{"LISTTABLE=DEPT"}, "fkrb_dept.sql"},
      {{"LISTTABLE=ORDERS"}, "fkrb_orders.sql"},
      {{"LISTTABLE=PROJ"}, "fkrb_empty.sql"},
  };
  for (const auto& c : kCases) {
    for (bool bShuffled : {false, true}) {
      std::vector<std::string> env = c.env;
      if (bShuffled) env.push_back(metatest::kShuffled);
      SCOPED_TRACE(std::string(c.szGolden) + (bShuffled ? " shuffled" : ""));
      fs::remove(db->s.dir / "fkrb.sql");
      tScriptRun g = metatest::runScriptFunction(*db, "getfkrb", env);
      ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
      ASSERT_TRUE(fs::exists(db->s.dir / "fkrb.sql"));
      qmtest::expectGolden(g.script, kFolder, c.szGolden);
      EXPECT_TRUE(qmtest::contains(g.run.out, "外部キー再構成スクリプトを出力中です。" + (db->s.dir / "fkrb.sql").string()))
          << g.run.out;
      EXPECT_TRUE(leftovers(db->s.dir).empty());
    }
  }
}

// A foreign key of another schema that points at a selected table is not
// rebuilt, and never without a word; keys of other schemas that point
// elsewhere are not named.
TEST_F(Getfkrb, KeysOfOtherSchemasAreNamed) {
  const char kWarning[] =
      "Warning - 他のスキーマの外部キー HR.STAFF.FK_STAFF_DEPT は SCOTT.DEPT を参照していますが、出力されません。";
  struct {
    const char* szList;
    bool bWarned;
  } const kCases[] = {{"DEPT", true}, {"%", true}, {"ORDERS", false}, {"PROJ", false}};
  for (const auto& c : kCases) {
    tScriptRun g = metatest::runScriptFunction(*db, "getfkrb", {std::string("LISTTABLE=") + c.szList});
    EXPECT_EQ(g.run.exitCode, 0) << c.szList << "\n" << g.run.out;
    EXPECT_EQ(qmtest::contains(g.run.out, kWarning), c.bWarned) << c.szList << "\n" << g.run.out;
    EXPECT_FALSE(qmtest::contains(g.script, "STAFF")) << c.szList;
    EXPECT_FALSE(qmtest::contains(g.run.out, "HR.DEPT")) << c.szList;
  }
}

// Each refused option ends the run with its code; an earlier script stays.
TEST_F(Getfkrb, RefusedOptions) {
  struct {
    std::vector<std::string> env;
    int code;
    const char* szMsg;
  } const kCases[] = {
      {{"FILEFKRB"}, 4, "環境変数 FILEFKRB から外部キー再構成スクリプトファイル名が取得できませんでした。"},
      {{"FILEFKRB="}, 4, "環境変数 FILEFKRB から外部キー再構成スクリプトファイル名が取得できませんでした。"},
      {{"FILEFKRB=a/fkrb.sql"}, 60, "FILEFKRB へ無効な文字が指定されました。"},
      {{"FILEFKRB=a|fkrb.sql"}, 60, "FILEFKRB へ無効な文字が指定されました。"},
      {{"LONGTRANSIT=3"}, 8, "環境変数 LONGTRANSIT へ指定可能な範囲は"},
      // No message of its own: the code and the abnormal end show it.
      {{"LISTTABLE=NO_SUCH_TABLE"}, 8, nullptr},
  };
  for (const auto& c : kCases) {
    qmtest::writeFile(db->s.dir / "fkrb.sql", "earlier script");
    std::vector<std::string> env = c.env;
    if (env[0].rfind("FILEFKRB", 0) != 0) env.insert(env.begin(), "FILEFKRB=fkrb.sql");
    tScriptRun g = metatest::runScriptFunction(*db, "getfkrb", env);
    EXPECT_EQ(g.run.exitCode, c.code) << c.env[0] << "\n" << g.run.out;
    if (c.szMsg != nullptr) {
      EXPECT_TRUE(qmtest::contains(g.run.out, c.szMsg)) << c.env[0] << "\n" << g.run.out;
    }
    EXPECT_TRUE(qmtest::contains(g.run.out, "関数 rcGetFkrb() が異常終了しました。")) << c.env[0] << "\n" << g.run.out;
    EXPECT_EQ(qmtest::readFile(db->s.dir / "fkrb.sql"), "earlier script") << c.env[0];
    EXPECT_TRUE(leftovers(db->s.dir).empty()) << c.env[0];
  }
  EXPECT_FALSE(fs::exists(db->s.dir / "a"));
}

// A name longer than its field (a column of a foreign key) ends the run
// with 26: nothing is cut, and no script is left.
TEST(GetfkrbTooLong, AValueTooLongFailsWith26) {
  ocifx::Fixture fx = metatest::baseFixture();
  std::string szLong(40, 'K');
  fx.table("SCOTT", "P").column("ID", "NUMBER", false).primaryKey("PK_P", {"ID"});
  fx.table("SCOTT", "C").column(szLong, "NUMBER").foreignKey("FK_C_P", {szLong}, "P", {"ID"});
  tStandin db(fx);
  tScriptRun g = metatest::runScriptFunction(db, "getfkrb");
  EXPECT_EQ(g.run.exitCode, 26) << g.run.out;
  EXPECT_TRUE(qmtest::contains(g.run.out, "関数 rcGetFkrb() が異常終了しました。")) << g.run.out;
  EXPECT_FALSE(fs::exists(db.s.dir / "fkrb.sql"));
  EXPECT_TRUE(leftovers(db.s.dir).empty());
}

// Every "(" of a script has its ")".
bool bParenthesesBalance(const std::string& s) {
  long n = 0;
  for (char ch : s) {
    n += ch == '(' ? 1 : ch == ')' ? -1 : 0;
    if (n < 0) return false;
  }
  return n == 0;
}

// The order-entry schema: every table selected, one table, and a parent
// selected with its child, whose keys to tables that are not selected
// (ORDER_ITEMS to PRODUCTS, EMP to DEPT) stay in place and are not written.
TEST(GetfkrbOrderEntry, WholeScripts) {
  ocifx::Fixture fx = metatest::baseFixture();
  ocifx::addOrderEntrySchema(fx, "SCOTT");
  tStandin db(fx);
  struct {
    std::vector<std::string> env;
    const char* szGolden;
    const char* szNotWritten;  // a key that must not be in the script, or null
  } const kCases[] = {
      {{}, "fkrb_orderentry.sql", nullptr},
      {{metatest::kShuffled}, "fkrb_orderentry.sql", nullptr},
      {{"LISTTABLE=CUSTOMERS", "NMENCLS=1"}, "fkrb_orderentry_customers.sql", nullptr},
      {{"LISTTABLE=ORDERS,ORDER_ITEMS"}, "fkrb_orderentry_orders_items.sql", "FK_ITEMS_PRODUCT"},
      {{"LISTTABLE=ORDERS,ORDER_ITEMS", metatest::kShuffled}, "fkrb_orderentry_orders_items.sql",
       "FK_ITEMS_PRODUCT"},
      {{"LISTTABLE=EMP"}, "fkrb_orderentry_emp.sql", "FK_EMP_DEPT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szGolden);
    tScriptRun g = metatest::runScriptFunction(db, "getfkrb", c.env);
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    qmtest::expectGolden(g.script, kFolder, c.szGolden);
    EXPECT_TRUE(bParenthesesBalance(g.script)) << g.script;
    if (c.szNotWritten != nullptr) {
      EXPECT_FALSE(qmtest::contains(g.script, c.szNotWritten)) << g.script;
    }
  }
}

// In this process: the hook of the passes stops the run after the first
// table (as Ctrl-C does between two tables).
void vInterruptAfterFirst(cOciSvc* o, const char*, int) { vClearContinueFlag(o->oSingleton); }

TEST_F(Getfkrb, AnInterruptedRunLeavesNoScriptThatLooksComplete) {
  metatest::tSession ses(*db, {"FILEFKRB=fkrb.sql"});
  qmtest::writeFile(ses.dir / "fkrb.sql", "earlier script");
  EXPECT_EQ(rcGetFkrbWith(ses.svc, vInterruptAfterFirst), 0);
  EXPECT_EQ(iGetContinueFlag(ses.svc->oSingleton), 0u);
  EXPECT_EQ(qmtest::readFile(ses.dir / "fkrb.sql"), "earlier script");
  EXPECT_TRUE(leftovers(ses.dir).empty());
  metatest::vResumeWork();
  // Without the interruption the script replaces the earlier one.
  EXPECT_EQ(rcGetFkrbWith(ses.svc, nullptr), 0);
  std::string text = qmtest::readFile(ses.dir / "fkrb.sql");
  EXPECT_TRUE(qmtest::contains(text, "alter table ORDER_ITEMS add\r\n(")) << text;
  EXPECT_TRUE(leftovers(ses.dir).empty());
}

// Ctrl-C while getfkrb waits on one of its statements (the stand-in holds
// the statement that lists the referencing tables until it is broken):
// the process ends as interrupted (130), the earlier script stays, and no
// temporary script is left behind.
TEST_F(Getfkrb, CtrlCDuringAStatementExits130AndLeavesNoScript) {
  qmtest::writeFile(db->s.dir / "fkrb.sql", "earlier script");
  bool bInterrupted = false;
  tScriptRun g = metatest::runInterruptedAt(*db, "getfkrb", "APLDDT03 t3", &bInterrupted);
  ASSERT_TRUE(bInterrupted) << g.run.out << g.run.err;
  metatest::expectInterrupted(g, db->s.dir, "fkrb.sql", "earlier script");
}

// The hook that sends the temporary script to /dev/full after the first
// table: every byte that leaves the write cache from then on fails.
fs::path gScratchDir;
bool gToDevFull = false;  // done
void vScriptToDevFull(cOciSvc*, const char*, int) {
  bool& bDone = gToDevFull;
  if (bDone) return;
  for (auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    fs::path target = fs::read_symlink(e.path(), ec);
    if (ec || target.parent_path() != gScratchDir || target.extension() != ".tmp") continue;
    int fd = std::stoi(e.path().filename().string());
    int iFull = open("/dev/full", O_WRONLY);
    if (iFull >= 0 && dup2(iFull, fd) == fd) bDone = true;
    if (iFull >= 0) close(iFull);
  }
  if (!bDone) ADD_FAILURE() << "no temporary script open in " << gScratchDir;
  bDone = true;
}

// A script whose bytes cannot reach the disk: a script larger than the
// write cache fails in the middle of a pass, a small one as it is
// completed; either way a failed write (7) with the abnormal-end lines, the
// earlier script kept and no temporary left.
TEST(GetfkrbUnwritable, AFailedWriteEndsTheRunAndKeepsTheEarlierScript) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "P").column("ID", "NUMBER", false).primaryKey("PK_P", {"ID"});
  for (int k = 0; k < 400; k++) {
    std::string t = "CHILD_" + std::to_string(1000 + k);
    fx.table("SCOTT", t).column("PID", "NUMBER").foreignKey("FK_" + t, {"PID"}, "P", {"ID"});
  }
  fx.table("SCOTT", "P2").column("ID", "NUMBER", false).primaryKey("PK_P2", {"ID"});
  fx.table("SCOTT", "C2").column("PID", "NUMBER").foreignKey("FK_C2", {"PID"}, "P2", {"ID"});
  tStandin db(fx);
  struct {
    const char* szList;
    rc_t rc;
  } const kCases[] = {{"P", 7}, {"P2", 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szList);
    fs::remove(db.s.dir / "fkrb.sql");
    // P's script passes the write cache, P2's does not.
    metatest::tSession ses(db, {"FILEFKRB=fkrb.sql", std::string("LISTTABLE=") + c.szList});
    qmtest::writeFile(ses.dir / "fkrb.sql", "earlier script");
    gScratchDir = ses.dir;
    gToDevFull = false;
    qmtest::tCaptureStdout cap(gOut);
    rc_t rc = rcGetFkrbWith(ses.svc, vScriptToDevFull);
    std::string out = cap.sStop();
    EXPECT_EQ(rc, c.rc) << out;
    EXPECT_TRUE(qmtest::contains(out, "関数 rcGetFkrb() が異常終了しました。")) << out;
    EXPECT_EQ(qmtest::readFile(ses.dir / "fkrb.sql"), "earlier script");
    EXPECT_TRUE(leftovers(ses.dir).empty());
    metatest::vResumeWork();
  }
}

}  // namespace

// A table partitioned by one of its foreign keys keeps that key whatever
// happens to its parent (the key can be neither dropped nor disabled), so
// the script must not add it again: the add statement would fail with
// every other key of the table in it. Below release 11.1 there is no
// reference partitioning to read, and every key is added.
namespace {

TEST(GetfkrbRefPartitioned, ThePartitioningKeyIsNotAddedAgain) {
  ocifx::Fixture fx = metatest::baseFixture();
  metatest::addRefPartitionedTables(fx);
  tStandin db(fx);
  struct {
    const char* szName;
    const char* szRelease;
    const char* szAdd;  // the add statement of ITEMS
  } const kCases[] = {
      {"reference partitioning read", "1101", "alter table ITEMS add\r\n( constraint FK_ITEMS_KEEP "},
      {"before reference partitioning", "1001", "alter table ITEMS add\r\n( constraint FK_ITEMS_KEEP "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    tScriptRun g = metatest::runScriptFunction(db, "getfkrb", {}, c.szRelease);
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    EXPECT_TRUE(qmtest::contains(g.script, c.szAdd)) << g.script;
    const bool bRead = std::string(c.szRelease) >= "1101";
    EXPECT_EQ(qmtest::contains(g.script, ", constraint FK_ITEMS_ORDER "), !bRead) << g.script;
    EXPECT_EQ(qmtest::contains(g.script, "( constraint FK_ITEMS_ORDER "), false) << g.script;
  }
}

}  // namespace
