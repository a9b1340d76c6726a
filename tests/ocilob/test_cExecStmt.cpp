// The statement executor against the stand-in: every way of giving the
// statement (plain SQL, a block, an EXECUTE call, a file, a file that is
// missing, blanks only, text after the last semicolon, UTF-8 text whose
// multi-byte characters hold no statement end), each run once on every
// session of the pool as the stand-in's call log shows, and a failure on one
// session that stops the round.
#include "qmLibs/cExecStmt.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ocilobTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/cPool.h"
#include "qmLibs/qmOciCommon.h"

namespace {
using namespace ocilob;

constexpr int kSessions = 3;
const char kVar[] = "QM_TEST_EXEC_PLS";

// Statements the stand-in answers as scripted (no rows), by their text as
// the executor hands it over.
const char* const kScripted[] = {
    "update t set c = 1",
    "declare\n  n number;\nbegin\n  n := 1;\nend;",
    "BEGIN p(1);END;",
    "BEGINX;",
    "insert into t values ('日本；語')",
    "begin\n  pre_load;\nend;\n",
};

class ExecStmt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new tScratch("ocilob");
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    fx.table("SCOTT", "T").column("C", "NUMBER(10)");
    for (const char* sz : kScripted) fx.scripted(sz, "", {}, {}, 0, 0);
    dbPath = new std::string(dir->sFile("exec.sqlite"));
    fx.build(*dbPath);
    WriteFile(dir->sFile("pre.sql"), kScripted[5]);
  }
  static void TearDownTestSuite() {
    delete dbPath;
    delete dir;
    dbPath = nullptr;
    dir = nullptr;
  }
  void SetUp() override {
    m_oSvc = MakeSvc(*dbPath, kSessions);
    ASSERT_NE(m_oSvc->oSesPool, nullptr);
  }
  void TearDown() override {
    vExecStmt(&m_oExec);
    FreeSvc(&m_oSvc);
    SetFaults("");
  }
  // Installs fault rules in the loaded stand-in ("" removes them).
  static void SetFaults(const std::string& sRules) {
    void* h = dlopen(QM_OCI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto fn = reinterpret_cast<void (*)(const char*)>(dlsym(h, "ociserverSetFaults"));
    ASSERT_NE(fn, nullptr);
    fn(sRules.c_str());
    dlclose(h);
  }
  // Lines of the call log that ran a statement.
  std::vector<std::string> Executed() {
    std::vector<std::string> a;
    std::string sLog = qmtest::readFile(m_sLog);
    for (size_t p = 0; p < sLog.size();) {
      size_t e = sLog.find('\n', p);
      if (e == std::string::npos) e = sLog.size();
      std::string sLine = sLog.substr(p, e - p);
      if (sLine.rfind("EXEC ", 0) == 0) a.push_back(sLine);
      p = e + 1;
    }
    return a;
  }
  rc_t Build(const char* szValue, const std::string& sDir = "") {
    if (szValue != nullptr) m_var.vSet(szValue);
    return rcExecStmt(&m_oExec, kVar, sDir.c_str(), m_oSvc, m_oSvc->oSesPool);
  }

  static tScratch* dir;
  static std::string* dbPath;
  tScratch m_logDir;
  std::string m_sLog = m_logDir.sFile("calls.log");
  qmtest::tEnvVar m_log{"OCISERVER_LOG", m_sLog};
  qmtest::tEnvVar m_var{kVar, nullptr};  // the variable under test, unset at first
  cOciSvc* m_oSvc = nullptr;
  cExecStmt* m_oExec = nullptr;
};
tScratch* ExecStmt::dir = nullptr;
std::string* ExecStmt::dbPath = nullptr;

TEST_F(ExecStmt, EachFormRunsItsTextOnceOnEverySession) {
  struct {
    const char* szName;
    const char* szValue;
    bool bInDir;
    const char* szRun;
  } aCases[] = {
      {"plain SQL loses its semicolon", "  update t set c = 1;", false, kScripted[0]},
      {"a block keeps it and drops what follows",
       "\t\r\ndeclare\n  n number;\nbegin\n  n := 1;\nend;\n/\n", false, kScripted[1]},
      {"an EXECUTE call becomes a block", "execute p(1);", false, kScripted[2]},
      {"the keyword's letters are enough", "BEGINX;", false, kScripted[3]},
      {"a semicolon-like character is not the end", "insert into t values ('日本；語');", false,
       kScripted[4]},
      {"a value without semicolon names a file", "pre.sql", true, kScripted[5]},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szName);
    WriteFile(m_sLog, "");
    ASSERT_EQ(Build(c.szValue, c.bInDir ? dir->sPath() : ""), 0);
    ASSERT_NE(m_oExec->szStmt, nullptr);
    EXPECT_EQ(std::string(m_oExec->szStmt, m_oExec->iStmt), c.szRun);
    EXPECT_EQ(rcExecStmtOnSesPool(m_oExec), 0);
    std::vector<std::string> a = Executed();
    EXPECT_EQ(a.size(), static_cast<size_t>(kSessions)) << qmtest::readFile(m_sLog);
    for (const std::string& s : a) EXPECT_EQ(s, a[0]);
    vExecStmt(&m_oExec);
    EXPECT_EQ(m_oExec, nullptr);
  }
}

TEST_F(ExecStmt, AnUnsetVariableRunsNothing) {
  m_var.vSet(nullptr);
  ASSERT_EQ(Build(nullptr), 0);
  EXPECT_EQ(m_oExec->szStmt, nullptr);
  EXPECT_EQ(rcExecStmtOnSesPool(m_oExec), 0);
  EXPECT_TRUE(Executed().empty());
}

TEST_F(ExecStmt, AFileThatCannotBeReadNamesTheVariableAndTheValue) {
  struct {
    const char* szName;
    const char* szValue;
    std::string sDir;
    const char* szShown;
  } aCases[] = {
      {"missing file", "nothing.sql", dir->sPath(), "nothing.sql"},
      {"only blanks, in a directory", "  \t ", dir->sPath(), ""},
      {"only blanks, no directory", "   ", "", ""},
      {"a full-width semicolon only", "select 1 from dual；", "", "select 1 from dual；"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.szName);
    qmtest::tCaptureStdout oOut(gOut);
    rc_t rc = Build(c.szValue, c.sDir);
    std::string sOut = oOut.sStop();
    EXPECT_NE(rc, 0);
    std::string sWant = std::string("Error - 環境変数 ") + kVar + " に指定したファイル " +
                        c.szShown + " を確認してください\n";
    EXPECT_NE(sOut.find(sWant), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("関数 rcExecStmt() が異常終了しました。"), std::string::npos) << sOut;
    vExecStmt(&m_oExec);
  }
  EXPECT_TRUE(Executed().empty());
}

TEST_F(ExecStmt, AFailureOnOneSessionStopsTheRound) {
  ASSERT_EQ(Build("update t set c = 1;"), 0);
  SetFaults("stmt=update t set c = 1,nth=2,ora=1031");
  qmtest::tCaptureStdout oOut(gOut);
  rc_t rc = rcExecStmtOnSesPool(m_oExec);
  std::string sOut = oOut.sStop();
  EXPECT_NE(rc, 0);
  EXPECT_NE(sOut.find("ORA-01031"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("関数 rcExecStmtOnSesPool() が異常終了しました。"), std::string::npos) << sOut;
  // The first session ran it, the second failed (its call is logged before
  // the fault), the third never saw it.
  std::string sLog = qmtest::readFile(m_sLog);
  EXPECT_EQ(Executed().size(), 2u) << sLog;
  size_t iFault = sLog.find("FAULT stmt update t set c = 1");
  ASSERT_NE(iFault, std::string::npos) << sLog;
  EXPECT_EQ(sLog.find("EXEC ", iFault), std::string::npos) << sLog;
}

}  // namespace
