// The harness of the schema extractor's tests (see metaTest.h).
#include "metaTest.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "ociserver/fxFixture.h"
#include "qmLibs/qmGlobals.h"
#include "qmGolden.h"
#include "qmTestKit.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace metatest {

std::string bannerOf(const std::string& szRelease) {
  // "1101" -> "11.1.0.7.0": the server's release as its banner shows it.
  int iMajor = std::stoi(szRelease.substr(0, 2));
  int iMinor = std::stoi(szRelease.substr(2, 2));
  return "Stand-in Database Release " + std::to_string(iMajor) + "." + std::to_string(iMinor) +
         ".0.7.0 - Production";
}

ocifx::Fixture baseFixture() {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger").user("SYSTEM", "manager", {{"SYSDBA", 1LL}});
  fx.sql("UPDATE GLOBAL_NAME SET GLOBAL_NAME = 'TESTDB.EXAMPLE'");
  return fx;
}

tStandin::tStandin(const ocifx::Fixture& fx) : s() {
  fx.build(db().string());
  ocifx::writeAliasFile(aliases().string(), {{"meta", db().string()}});
}

std::vector<std::string> tStandin::env(const std::vector<std::string>& vEnv, const std::string& szRelease) const {
  std::vector<std::string> v = {"OCISERVER_ALIASES=" + aliases().string(),
                                "OCISERVER_LOG=" + (s.dir / "oci.log").string(),
                                "OCISERVER_BANNER=" + bannerOf(szRelease),
                                "OCISERVER_SYSDATE=2024-03-15 10:20:30",
                                "INPUT=" + s.dir.string(),
                                "OUTPUT=" + s.dir.string(),
                                "EXEC_PLUS=sqlplus"};
  for (const auto& e : vEnv) {
    std::string n = qmtest::envName(e);
    for (auto it = v.begin(); it != v.end();)
      it = qmtest::envName(*it) == n ? v.erase(it) : it + 1;
    v.push_back(e);
  }
  return v;
}

namespace {

// The databases whose work tables are installed (one install per file).
bool bInstalled(const tStandin& db) {
  return fs::exists(db.s.dir / "_drp_prod.sql");
}

void vSetEnv(std::vector<std::pair<std::string, std::string>>& vSaved, const std::string& e) {
  std::string n = qmtest::envName(e);
  const char* v = getenv(n.c_str());
  vSaved.emplace_back(n, v != nullptr ? std::string("=") + v : std::string());
  if (e.find('=') != std::string::npos)
    setenv(n.c_str(), e.substr(n.size() + 1).c_str(), 1);
  else
    unsetenv(n.c_str());
}

}  // namespace

tSession::tSession(tStandin& db, const std::vector<std::string>& vEnv, const std::string& szRelease) {
  dir = db.s.dir;
  // Nothing of the test runner's environment reaches the connection but
  // what the test gives.
  std::vector<std::string> vAll = {"OCISERVER_ALIASES=" + db.aliases().string(), "OCISERVER_BANNER=" + bannerOf(szRelease),
                                   "OCISERVER_SYSDATE=2024-03-15 10:20:30", "EXEC_PLUS=sqlplus", "NMENCLS", "SRC_USER",
                                   "FEEDBACK", "BULK_SIZE", "PRINTCOLID", "METADIV", "OCISERVER_LOG", "OCISERVER_FAULTS",
                                   "OCISERVER_SHUFFLE"};
  vAll.insert(vAll.end(), vEnv.begin(), vEnv.end());
  for (const auto& e : vAll) vSetEnv(vSaved_, e);
  szOutput_ = dir.string();
  gInputDir = szOutput_.c_str();
  gOutputDir = szOutput_.c_str();
  vResumeWork();
  rc_t rc = rcOciSvc(&svc, "scott/tiger@meta");
  EXPECT_EQ(rc, 0) << "the connection to " << db.db();
  if (rc == 0 && !bInstalled(db)) {
    EXPECT_EQ(rcInstall(svc), 0) << "install on " << db.db();
  }
}

tSession::~tSession() {
  vOciSvc(&svc);
  gInputDir = ".";
  gOutputDir = ".";
  for (auto it = vSaved_.rbegin(); it != vSaved_.rend(); ++it) {
    if (it->second.empty())
      unsetenv(it->first.c_str());
    else
      setenv(it->first.c_str(), it->second.substr(1).c_str(), 1);
  }
}

tScript::tScript(const fs::path& p) : path(p) {
  rc_t rc = rcMakeFileBase(&fp, path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0,
                           nullptr, nullptr, 65536, 0, 0, nullptr);
  EXPECT_EQ(rc, 0) << path;
}

tScript::~tScript() { vFile(&fp); }

std::string tScript::text() {
  vFile(&fp);
  return qmtest::readFile(path);
}

std::string captureWrite(cFile** pFp, const fs::path& path, const std::function<rc_t()>& write, rc_t* pRc) {
  tScript s(path);
  *pFp = s.fp;
  rc_t rc = write();
  *pFp = nullptr;
  if (pRc != nullptr)
    *pRc = rc;
  else
    EXPECT_EQ(rc, 0) << path;
  return s.text();
}

std::string captureInterruptedWrite(cFile** pFp, const fs::path& path, const std::function<rc_t()>& write,
                                    rc_t* pRc) {
  vInterruptWork();
  std::string text = captureWrite(pFp, path, write, pRc);
  vResumeWork();
  return text;
}

rc_t rcWriteToFullDevice(cFile** pFp, const std::function<rc_t()>& write) {
  tScript full("/dev/full");
  EXPECT_NE(full.fp, nullptr);
  if (full.fp == nullptr) return -1;
  qmtest::tCaptureStream cap(gOut);
  *pFp = full.fp;
  rc_t rc = write();
  *pFp = nullptr;
  return rc;
}

void expectGoldenInAnyOrder(tStandin& db, const std::vector<std::string>& vEnv, const std::string& szRelease,
                            const std::string& name, const std::function<std::string(tSession&)>& write) {
  for (const char* szShuffle : {"OCISERVER_SHUFFLE", kShuffled}) {
    std::vector<std::string> v = vEnv;
    v.push_back(szShuffle);
    std::string text;
    {
      tSession ses(db, v, szRelease);
      text = write(ses);
    }
    SCOPED_TRACE(szShuffle);
    qmtest::expectGolden(text, "ulx/qmGetMeta", name);
  }
}

std::string maskBanner(const std::string& script) {
  // The date and time of the run, the program's version and, on the line
  // after it, the program's notice.
  static const char* const kMasked[] = {" * Date and time                   = ",
                                        " * This script file was described by "};
  std::string out;
  bool bNotice = false;
  for (const std::string& l : qmtest::linesKeepingEnds(script)) {
    std::string szEnd = l.size() >= 2 && l[l.size() - 2] == '\r' ? "\r\n" : "\n";
    if (bNotice && l.rfind(" * ", 0) == 0) {
      out += " * <masked>" + szEnd;
      bNotice = false;
      continue;
    }
    bNotice = false;
    bool bDone = false;
    for (const char* m : kMasked) {
      if (l.rfind(m, 0) == 0) {
        out += std::string(m) + "<masked>" + szEnd;
        bNotice = m == kMasked[1];
        bDone = true;
        break;
      }
    }
    if (!bDone) out += l;
  }
  return out;
}

void installWorkTables(tStandin& db) {
  if (bInstalled(db)) return;
  tRun r = ulxtest::runUlx({"scott/tiger@meta", "install"}, db.s.dir, db.env());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
}

namespace {
tScriptRun runScript(tStandin& db, const std::string& szFunc, const std::vector<std::string>& vEnv,
                     const std::string& szRelease, const std::function<void(pid_t)>& fnWhile) {
  tScriptRun g;
  installWorkTables(db);
  std::string szVar = szFunc == "getfkrb" ? "FILEFKRB" : "FILEMETA";
  std::vector<std::string> v = {szVar + (szFunc == "getfkrb" ? "=fkrb.sql" : "=meta.sql")};
  v.insert(v.end(), vEnv.begin(), vEnv.end());
  std::vector<std::string> e = db.env(v, szRelease);
  g.run = ulxtest::runUlx({"scott/tiger@meta", szFunc}, db.s.dir, e, fnWhile);
  std::string szFile;
  for (const auto& x : e)
    if (qmtest::envName(x) == szVar) szFile = x.size() > szVar.size() + 1 ? x.substr(szVar.size() + 1) : std::string();
  fs::path p = db.s.dir / szFile;
  if (!szFile.empty() && fs::is_regular_file(p)) g.script = maskBanner(qmtest::readFile(p));
  return g;
}
}  // namespace

tScriptRun runScriptFunction(tStandin& db, const std::string& szFunc, const std::vector<std::string>& vEnv,
                             const std::string& szRelease) {
  return runScript(db, szFunc, vEnv, szRelease, {});
}

tScriptRun runInterruptedAt(tStandin& db, const std::string& szFunc, const std::string& szStatement,
                            bool* pbInterrupted, const std::vector<std::string>& vEnv) {
  fs::path gate = db.s.dir / "stmt.gate";
  fs::path waiting = db.s.dir / "stmt.gate.waiting";
  fs::remove(gate);
  fs::remove(waiting);
  std::vector<std::string> v = {"OCISERVER_STMT_GATE=" + gate.string(), "OCISERVER_STMT_GATE_ON=" + szStatement};
  v.insert(v.end(), vEnv.begin(), vEnv.end());
  bool bSent = false;
  tScriptRun g = runScript(db, szFunc, v, "1101", [&](pid_t pid) {
    // The gate is never opened; the bound only keeps a run that never gets
    // there from hanging the test.
    for (int i = 0; i < 6000 && !fs::exists(waiting); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bSent = fs::exists(waiting) && kill(pid, SIGINT) == 0;
  });
  fs::remove(waiting);
  *pbInterrupted = bSent;
  return g;
}

void expectInterrupted(const tScriptRun& g, const fs::path& dir, const std::string& szScript,
                       const std::string& szEarlier) {
  EXPECT_FALSE(g.run.signaled);
  EXPECT_EQ(g.run.exitCode, 130) << g.run.out << g.run.err;
  EXPECT_TRUE(qmtest::contains(g.run.out, "要求により中断しました。")) << g.run.out;
  EXPECT_FALSE(qmtest::contains(g.run.out, "正常終了しました。")) << g.run.out;
  EXPECT_EQ(qmtest::readFile(dir / szScript), szEarlier);
  for (auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

void vInterruptWork() {
  cSingleton* o = nullptr;
  if (rcSingleton(&o) != 0) return;
  vClearContinueFlag(o);
  vSingleton(&o);
}

void vResumeWork() {
  cSingleton* o = nullptr;
  if (rcSingleton(&o) != 0) return;
  o->iCaughtException = 0;
  o->iContinueFlag = 1;
  vSingleton(&o);
}

void expectTooLongFailsWith26(const std::vector<tTooLongCase>& vCases, const std::function<rc_t(tStandin&)>& create) {
  for (const tTooLongCase& c : vCases) {
    ocifx::Fixture fx = baseFixture();
    c.describe(fx);
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(create(db), 26) << c.szWhat;
    EXPECT_NE(cap.sText().find(c.szField), std::string::npos) << c.szWhat << ":\n" << cap.sText();
    vResumeWork();
  }
}

}  // namespace metatest
