// The getmeta driver's frame: the whole script of a schema without objects
// (golden file), the options refused with their codes before any file is
// touched, the spool name, the banner rewritten in place with the final
// counts, and the rule that FILEMETA is replaced only by a complete script
// (a failed, interrupted or unwritable run leaves the earlier file as it
// was and no temporary script behind): Ctrl-C in each section, as the
// section begins and as it ends, and as a process while a statement runs
// (130); an output directory that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <vector>

#include "metaTest.h"
#include "qmGolden.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmWin32.h"
#include "qmTestKit.h"
#include "ulxTest.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace {

namespace fs = std::filesystem;
using metatest::tStandin;

std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tmp") v.push_back(e.path().filename().string());
  return v;
}

class Getmeta : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db = new tStandin(metatest::baseFixture());
    metatest::installWorkTables(*db);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { metatest::vResumeWork(); }
  static tStandin* db;
};
tStandin* Getmeta::db = nullptr;

TEST_F(Getmeta, TheScriptOfAnEmptySchema) {
  metatest::tScriptRun g = metatest::runGetmeta(*db);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  qmtest::expectGolden(g.script, "ulx/qmGetMeta", "getmeta_empty.sql");
  metatest::tScriptRun s = metatest::runGetmeta(*db, {metatest::kShuffled});
  ASSERT_EQ(s.run.exitCode, 0) << s.run.out << s.run.err;
  qmtest::expectGolden(s.script, "ulx/qmGetMeta", "getmeta_empty.sql");
  EXPECT_TRUE(leftovers(db->s.dir).empty());
  EXPECT_TRUE(qmtest::contains(g.run.out, "スキーマオブジェクト定義SQL文を出力中です。" + (db->s.dir / "meta.sql").string()))
      << g.run.out;
}

// Each refused option ends the run with its code before the script is
// touched: an earlier script stays as it was.
TEST_F(Getmeta, RefusedOptions) {
  std::string szLong(260 - db->s.dir.string().size() - 1, 'm');  // <OUTPUT>/<name>: 260 bytes
  struct {
    std::vector<std::string> env;
    int code;
    const char* szMsg;
  } const kCases[] = {
      {{"FILEMETA"}, 4, "環境変数 FILEMETA からメタデータの出力先ファイル名が取得できませんでした。"},
      {{"FILEMETA="}, 4, "環境変数 FILEMETA からメタデータの出力先ファイル名が取得できませんでした。"},
      {{"FILEMETA=a/meta.sql"}, 60, "FILEMETA へ無効な文字が指定されました。"},
      {{"FILEMETA=a:meta.sql"}, 60, "FILEMETA へ無効な文字が指定されました。"},
      {{"FILEMETA=" + szLong}, 15, "ファイル名が長すぎます。"},
      {{"CMNTLVL=3"}, 8, "環境変数 CMNTLVL へ指定可能な範囲は 0以上 2以下です。現在値 3"},
      {{"CMNTLVL=-1"}, 8, "環境変数 CMNTLVL へ指定可能な範囲は 0以上 2以下です。現在値 -1"},
      {{"CMNTLVL=one"}, 8, "環境変数 CMNTLVL へ指定可能な範囲は 0以上 2以下です。現在値 one"},
      {{"LONGTRANSIT=3"}, 8, "環境変数 LONGTRANSIT へ指定可能な範囲は"},
  };
  qmtest::writeFile(db->s.dir / "meta.sql", "earlier script");
  for (const auto& c : kCases) {
    metatest::tScriptRun g = metatest::runGetmeta(*db, c.env);
    EXPECT_EQ(g.run.exitCode, c.code) << c.env[0] << "\n" << g.run.out;
    EXPECT_TRUE(qmtest::contains(g.run.out, c.szMsg)) << c.env[0] << "\n" << g.run.out;
    EXPECT_EQ(qmtest::readFile(db->s.dir / "meta.sql"), "earlier script") << c.env[0];
    EXPECT_TRUE(leftovers(db->s.dir).empty()) << c.env[0];
  }
  EXPECT_FALSE(fs::exists(db->s.dir / "a"));
  EXPECT_FALSE(fs::exists(db->s.dir / szLong));
  // One byte shorter fits.
  szLong.pop_back();
  metatest::tScriptRun g = metatest::runGetmeta(*db, {"FILEMETA=" + szLong, "CMNTLVL=2", "LONGTRANSIT=2"});
  EXPECT_EQ(g.run.exitCode, 0) << g.run.out;
  EXPECT_TRUE(qmtest::contains(g.script, "spool " + szLong + ".log;\r\n"));
}

// The spool file is FILEMETA up to its first '.' with ".log"; it is never
// the script itself.
TEST(SpoolName, FromTheScriptsName) {
  struct {
    const char* szFileMeta;
    const char* szSpool;
  } const kCases[] = {
      {"meta.sql", "meta.log"}, {"x.y.sql", "x.log"}, {"meta", "meta.log"},     {"a.", "a.log"},
      {"x.log", "x.log.log"},   {".sql", ".log"},     {"x.log.sql", "x.log"},  {"x.LOG", "x.log"},
  };
  for (const auto& c : kCases) {
    char szOut[kMaxPath];
    ASSERT_EQ(rcMetaSpoolName(c.szFileMeta, szOut, sizeof szOut), 0) << c.szFileMeta;
    EXPECT_STREQ(szOut, c.szSpool) << c.szFileMeta;
  }
  char szSmall[9];  // "abcd.log" and its terminator
  EXPECT_EQ(rcMetaSpoolName("abcd.sql", szSmall, sizeof szSmall), 0);
  EXPECT_EQ(rcMetaSpoolName("abcde.sql", szSmall, sizeof szSmall), 15);
}

TEST_F(Getmeta, TheSpoolLineNeverNamesTheScript) {
  metatest::tScriptRun g = metatest::runGetmeta(*db, {"FILEMETA=x.log"});
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out;
  EXPECT_TRUE(qmtest::contains(g.script, "\r\nspool x.log.log;\r\n"));
}

// The final counts are written over the first banner: every field keeps
// its width, so the file keeps its length and what follows the banner.
TEST_F(Getmeta, TheBannerIsRewrittenInPlace) {
  metatest::tSession ses(*db);
  metatest::tScript out(ses.dir / "banner.sql");
  int32_t aCounts[kNumSlots] = {};
  ASSERT_EQ(rcMetaPuts(out.fp, "spool meta.log;\r\n"), 0);
  uint64_t iPos = iGetFileBytes(out.fp);
  ASSERT_EQ(rcRptBanner(out.fp, iPos, aCounts, ses.svc), 0);
  uint64_t iBanner = iGetFileBytes(out.fp) - iPos;
  ASSERT_EQ(rcMetaPuts(out.fp, " */\r\ntiming start;\r\n"), 0);
  uint64_t iEnd = iGetFileBytes(out.fp);
  for (uint32_t i = 0; i < kNumSlots; i++) aCounts[i] = static_cast<int32_t>(i) * 1000001;
  aCounts[kSlotJobs] = 2147483647;
  ASSERT_EQ(rcRptBanner(out.fp, iPos, aCounts, ses.svc), 0);
  EXPECT_EQ(iGetFileBytes(out.fp) - iPos, iEnd - iPos) << "the file keeps its length";
  EXPECT_EQ(iGetFileBytes(out.fp), iEnd);
  std::string text = metatest::maskBanner(out.text());
  EXPECT_EQ(text.substr(text.size() - 20), " */\r\ntiming start;\r\n");
  EXPECT_TRUE(qmtest::contains(text, " * Number of db links       (Dlns) =             0\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Number of snapshots      (Snps) =     6,000,006\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Number of child tables   (Chds) =     5,000,005\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Number of job queues     (Jobs) = 2,147,483,647\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Global_name                     = TESTDB.EXAMPLE" + std::string(50, ' ') + "\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Release identifier              = 1101000700\r\n"));
  EXPECT_GT(iBanner, 0u);
}

// Sections of a test run in place of the real ones.
rc_t rcSecCount(tMetaRun* r) {
  r->rNumObjs[kSlotSeqs] = 3;
  return rcMetaPuts(r->pFp, "-- section one\r\n");
}
rc_t rcSecFail(tMetaRun*) { return 18; }
rc_t rcSecInterrupt(tMetaRun* r) {
  vClearContinueFlag(r->oSingleton);
  return rcMetaPuts(r->pFp, "-- cut here\r\n");
}
rc_t rcSecNever(tMetaRun*) {
  ADD_FAILURE() << "a section ran after the interruption";
  return 0;
}

TEST_F(Getmeta, FileMetaIsReplacedOnlyByACompleteScript) {
  metatest::tSession ses(*db, {"FILEMETA=meta.sql"});
  const tMetaSection kFailing[] = {{"one", rcSecCount}, {"failing", rcSecFail}, {"never", rcSecNever}};
  const tMetaSection kInterrupted[] = {{"one", rcSecCount}, {"interrupted", rcSecInterrupt}, {"never", rcSecNever}};
  const tMetaSection kComplete[] = {{"one", rcSecCount}};
  qmtest::writeFile(ses.dir / "meta.sql", "earlier script");

  EXPECT_EQ(rcGetMetaWith(ses.svc, kFailing, 3), 18);
  EXPECT_EQ(qmtest::readFile(ses.dir / "meta.sql"), "earlier script");
  EXPECT_TRUE(leftovers(ses.dir).empty());

  // Interrupted: a quiet end (the main function exits with 130).
  EXPECT_EQ(rcGetMetaWith(ses.svc, kInterrupted, 3), 0);
  EXPECT_EQ(iGetContinueFlag(ses.svc->oSingleton), 0u);
  EXPECT_EQ(qmtest::readFile(ses.dir / "meta.sql"), "earlier script");
  EXPECT_TRUE(leftovers(ses.dir).empty());
  metatest::vResumeWork();

  EXPECT_EQ(rcGetMetaWith(ses.svc, kComplete, 1), 0);
  std::string text = qmtest::readFile(ses.dir / "meta.sql");
  EXPECT_TRUE(qmtest::contains(text, "timing start;\r\n-- section one\r\ntiming stop;\r\nspool off;\r\nexit;\r\n"));
  EXPECT_TRUE(qmtest::contains(text, " * Number of sequences      (Seqs) =             3\r\n"));
  EXPECT_TRUE(leftovers(ses.dir).empty());
}

// A script whose bytes cannot reach the disk (the temporary script is made
// to lead to /dev/full) ends with 7 and leaves the earlier script.
TEST_F(Getmeta, AnUnwritableScriptEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  metatest::tSession ses(*db, {"FILEMETA=meta.sql"});
  qmtest::writeFile(ses.dir / "meta.sql", "earlier script");
  char szBase[kMaxPath];
  ASSERT_EQ(rcGetProcessBasedName(szBase), 0);
  fs::path tmp = ses.dir / ("_" + std::string(szBase) + ".tmp");
  fs::create_symlink("/dev/full", tmp);
  const tMetaSection kComplete[] = {{"one", rcSecCount}};
  EXPECT_EQ(rcGetMetaWith(ses.svc, kComplete, 1), 7);
  EXPECT_EQ(qmtest::readFile(ses.dir / "meta.sql"), "earlier script");
  EXPECT_FALSE(fs::is_symlink(tmp));
  EXPECT_TRUE(leftovers(ses.dir).empty());
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// A failed write or rename at each point of a getmeta run in turn (the
// file-fault seam): each run that reaches its point ends with the code of
// that operation (7 for a write or flush, 19 for a rename) and leaves the
// earlier script as it was and no temporary; the first run past the last
// point writes the whole script.
TEST_F(Getmeta, AFaultAtEachFilePointEndsWithItsCodeAndKeepsTheEarlierScript) {
  const fs::path dir = db->s.dir;
  struct tCase {
    const char* szKind;
    int iErrno;
    int iCode;
  };
  for (const tCase& c : {tCase{"write", ENOSPC, 7}, tCase{"rename", EACCES, 19}}) {
    SCOPED_TRACE(c.szKind);
    int n = ulxtest::iSweepFileFaults(
        c.szKind, c.iErrno, 60,
        [&](const std::string& szFault) {
          qmtest::writeFile(dir / "meta.sql", "earlier script");
          return metatest::runGetmeta(*db, {szFault}).run;
        },
        [&](int iNth, const qmtest::tRun& r, bool bReached) {
          SCOPED_TRACE("point " + std::to_string(iNth));
          EXPECT_TRUE(leftovers(dir).empty());
          if (!bReached) {
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            EXPECT_TRUE(qmtest::contains(qmtest::readFile(dir / "meta.sql"), "spool off;"));
            return;
          }
          EXPECT_EQ(r.exitCode, c.iCode) << r.out << r.err;
          EXPECT_EQ(qmtest::readFile(dir / "meta.sql"), "earlier script");
        });
    if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
    EXPECT_GE(n, 1) << "at least one point of each kind is reached";
  }
}

// The script's head: the settings come first, "set sqlblanklines on"
// among them, so that a blank line inside a comment, a view's text or a
// link's host never ends a statement and runs the lines after it as
// commands; then the spool line.
TEST_F(Getmeta, TheHeadSetsBlankLinesOnBeforeAnyStatement) {
  metatest::tScriptRun g = metatest::runGetmeta(*db);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  const std::string kHead =
      "set feedback off linesize 250 trimspool on tab off echo on verify off;\r\n"
      "set concat off define on pagesize 1000;\r\n"
      "set sqlblanklines on;\r\n"
      "column ERROR format a80\r\n"
      "spool meta.log;\r\n"
      "/*\r\n";
  EXPECT_EQ(g.script.substr(0, kHead.size()), kHead);
  EXPECT_EQ(g.script.find("sqlblanklines"), g.script.rfind("sqlblanklines")) << "set once";
}

// Ctrl-C in any section. The flag is cleared as the section begins (the
// section meets it at its first test) or as it ends; either way no later
// section runs, the epilogue is not written and the script that was begun
// is removed: the earlier FILEMETA stays as it was. The run itself ends
// quietly (the main function exits with 130).
uint32_t gInterruptAt = 0;
bool gInterruptFirst = false;
rc_t rcSecInterruptAround(tMetaRun* r) {
  if (gInterruptFirst) vClearContinueFlag(r->oSingleton);
  rc_t rc = kMetaSections[gInterruptAt].rcRun(r);
  if (!gInterruptFirst) vClearContinueFlag(r->oSingleton);
  return rc;
}

TEST_F(Getmeta, CtrlCInAnySectionLeavesNoScriptThatLooksComplete) {
  metatest::tSession ses(*db, {"FILEMETA=meta.sql", "FEEDBACK=0"});
  ASSERT_GT(kNumMetaSections, 0u);
  for (bool bFirst : {true, false}) {
    for (uint32_t k = 0; k < kNumMetaSections; k++) {
      SCOPED_TRACE(std::string(kMetaSections[k].szName) + (bFirst ? ", as it begins" : ", as it ends"));
      std::vector<tMetaSection> v(kMetaSections, kMetaSections + kNumMetaSections);
      v[k].rcRun = rcSecInterruptAround;
      for (uint32_t j = k + 1; j < kNumMetaSections; j++) v[j].rcRun = rcSecNever;
      gInterruptAt = k;
      gInterruptFirst = bFirst;
      qmtest::writeFile(ses.dir / "meta.sql", "earlier script");
      qmtest::tCaptureStream cap(gOut);
      EXPECT_EQ(rcGetMetaWith(ses.svc, v.data(), kNumMetaSections), 0) << cap.sText();
      EXPECT_EQ(iGetContinueFlag(ses.svc->oSingleton), 0u);
      EXPECT_EQ(qmtest::readFile(ses.dir / "meta.sql"), "earlier script");
      EXPECT_TRUE(leftovers(ses.dir).empty());
      metatest::vResumeWork();
    }
  }
  // The same sections without the interruption write the whole script.
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(rcGetMetaWith(ses.svc, kMetaSections, kNumMetaSections), 0) << cap.sText();
  std::string text = qmtest::readFile(ses.dir / "meta.sql");
  const std::string kEnd = "timing stop;\r\nspool off;\r\nexit;\r\n";
  ASSERT_GT(text.size(), kEnd.size());
  EXPECT_EQ(text.substr(text.size() - kEnd.size()), kEnd);
}

// The output directory cannot take the script: the run fails at once with
// the file maker's message and code, and nothing is written there.
TEST_F(Getmeta, AnOutputDirectoryThatCannotBeWrittenFails) {
  metatest::tSession ses(*db, {"FILEMETA=meta.sql"});
  fs::path ro = ses.dir / "readonly";
  fs::create_directory(ro);
  chmod(ro.c_str(), 0555);
  struct {
    const char* szWhat;
    std::string dir;
    bool bUsable;  // the case can be made here
  } const kCases[] = {
      // No file can be made in /proc, whoever asks.
      {"a directory of the system", "/proc", true},
      // Root writes into a read-only directory all the same.
      {"a read-only directory", ro.string(), access(ro.c_str(), W_OK) != 0},
  };
  const char* szSaved = gOutputDir;
  for (const auto& c : kCases) {
    if (!c.bUsable) continue;
    SCOPED_TRACE(c.szWhat);
    gOutputDir = c.dir.c_str();
    qmtest::tCaptureStream cap(gOut);
    rc_t rc = rcGetMeta(ses.svc);
    gOutputDir = szSaved;
    std::string out = cap.sStop();
    EXPECT_EQ(rc, 44) << out;  // the failed system call of the file maker
    EXPECT_TRUE(qmtest::contains(out, "ファイルの名前：" + c.dir + "/")) << out;
    EXPECT_TRUE(qmtest::contains(out, "関数 rcGetMeta() が異常終了しました。")) << out;
    EXPECT_FALSE(qmtest::contains(out, "スキーマオブジェクト定義SQL文を出力中です。")) << out;
    EXPECT_FALSE(fs::exists(fs::path(c.dir) / "meta.sql"));
  }
  chmod(ro.c_str(), 0755);
  EXPECT_TRUE(fs::is_empty(ro));
}

// As a process: Ctrl-C while getmeta waits on a statement of one of its
// sections (the stand-in holds the statement until it is broken) ends the
// run as interrupted, 130, without a script and without the epilogue's
// counts; the earlier FILEMETA stays.
TEST_F(Getmeta, CtrlCDuringAStatementExits130AndLeavesNoScript) {
  struct {
    const char* szSection;
    const char* szStatement;  // a piece of the statement held
  } const kCases[] = {
      {"attached reports", "from user_obj_audit_opts"},
      {"dependency copy", "referenced_link_name"},
      {"constraint copy", "t2.search_condition"},
      {"table shape", "from all_ind_expressions"},
      {"table references", "distinct tb.table_name"},
      {"tables", "max(duration) as duration"},
      {"snapshots, every table written", "am.mview_name, am.container_name"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szSection);
    qmtest::writeFile(db->s.dir / "meta.sql", "earlier script");
    bool bInterrupted = false;
    metatest::tScriptRun g = metatest::runInterruptedAt(*db, "getmeta", c.szStatement, &bInterrupted);
    ASSERT_TRUE(bInterrupted) << g.run.out << g.run.err;
    metatest::expectInterrupted(g, db->s.dir, "meta.sql", "earlier script");
  }
}


// Neither script holds a password: getmeta's, like getfkrb's, gets the mode
// of the user's umask, whatever the umask (a file the file family creates
// is 0600 until then).
TEST(ScriptMode, BothScriptsFollowTheUmask) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T1").column("ID", "NUMBER", false);  // getfkrb needs a table
  tStandin db(fx);
  struct {
    const char* szName;
    mode_t iUmask;
    unsigned iMode;
  } const kCases[] = {
      {"umask 022", 022, 0644},
      {"umask 027", 027, 0640},
      {"umask 077", 077, 0600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    fs::remove(db.s.dir / "mode_meta.sql");
    fs::remove(db.s.dir / "mode_fkrb.sql");
    mode_t iOld = umask(c.iUmask);
    metatest::tScriptRun m = metatest::runGetmeta(db, {"FILEMETA=mode_meta.sql"});
    metatest::tScriptRun f = metatest::runScriptFunction(db, "getfkrb", {"FILEFKRB=mode_fkrb.sql"});
    umask(iOld);
    ASSERT_EQ(m.run.exitCode, 0) << m.run.out << m.run.err;
    ASSERT_EQ(f.run.exitCode, 0) << f.run.out << f.run.err;
    for (const char* szFile : {"mode_meta.sql", "mode_fkrb.sql"}) {
      struct stat st {};
      ASSERT_EQ(stat((db.s.dir / szFile).c_str(), &st), 0) << szFile;
      EXPECT_EQ(st.st_mode & 0777u, c.iMode) << szFile;
    }
  }
}

}  // namespace
