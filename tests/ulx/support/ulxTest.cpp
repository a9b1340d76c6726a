// Helpers of ulx's tests (see ulxTest.h).
#include "ulxTest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "ociserver/fxFixture.h"
#include "platform/pfFile.h"
#include <sqlite3.h>

extern char** environ;

namespace ulxtest {

std::string ulxPath() { return ULX_PROGRAM; }

namespace {
// Variables of ulx and of the stand-in: never taken from the test's own
// environment.
const char* const kOwnVars[] = {
    "INPUT", "OUTPUT", "FILETRACE", "FILELOG", "TRACE_PROCESS_TOKEN", "PROTECT_FROM", "MINIDUMP_TYPE",
    "PRIORITY_CLASS", "PAUSE_AT_END", "EXEC_PLSQL", "LONGTRANSIT", "DIRALIAS", "SERVEROUTPUT",
    "OCISERVER_ALIASES", "OCISERVER_LOG", "OCISERVER_FAULTS", "OCISERVER_BANNER",
    "OCISERVER_CLIENT_VERSION", "LD_LIBRARY_PATH", "ORACLE_SID"};

using qmtest::envName;
}  // namespace

tRun runUlx(const std::vector<std::string>& vArgs, const fs::path& cwd, const std::vector<std::string>& vEnv,
            const std::function<void(pid_t)>& fnWhile, const std::string& szProgram) {
  std::vector<std::string> vAll = {szProgram.empty() ? ulxPath() : szProgram};
  vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());

  std::vector<std::string> vEnvAll;
  for (char** e = environ; *e; ++e) {
    std::string n = envName(*e);
    bool bOwn = std::any_of(std::begin(kOwnVars), std::end(kOwnVars), [&](const char* v) { return n == v; });
    bool bGiven = std::any_of(vEnv.begin(), vEnv.end(), [&](const std::string& x) { return envName(x) == n; });
    if (!bOwn && !bGiven) vEnvAll.push_back(*e);
  }
  bool bLd = std::any_of(vEnv.begin(), vEnv.end(), [](const std::string& x) { return envName(x) == "LD_LIBRARY_PATH"; });
  if (!bLd) vEnvAll.push_back(std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR);
  for (auto& x : vEnv)
    if (x.find('=') != std::string::npos) vEnvAll.push_back(x);
  // ulx gets a session of its own: no controlling terminal (the login
  // prompt cannot be shown), and a signal sent to its process group reaches
  // it alone.
  return qmtest::runProgram(vAll, cwd, vEnvAll, fnWhile, true);
}

std::string makeDatabase(const fs::path& dir) {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger").user("SYSTEM", "manager", {{"SYSDBA", 1LL}});
  // Logons with operating-system authentication ("/@alias") are SCOTT's.
  fx.setting("external_user", "SCOTT");
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .rows({{10LL, "ACCOUNTING"}, {20LL, "RESEARCH"}});
  fx.build((dir / "db.sqlite").string());
  ocifx::writeAliasFile((dir / "aliases").string(), {{"demo", (dir / "db.sqlite").string()}});
  return "OCISERVER_ALIASES=" + (dir / "aliases").string();
}

std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& szPrefix) {
  std::vector<fs::path> v;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(szPrefix, 0) == 0) v.push_back(e.path());
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> tWorld::env(std::vector<std::string> vEnv) const {
  vEnv.push_back(alias);
  vEnv.push_back("OCISERVER_LOG=" + log());
  return vEnv;
}

bool tWorld::connected() const { return fs::exists(log()) && fs::file_size(log()) > 0; }

std::string tWorld::value(const std::string& sql) const {
  sqlite3* db = nullptr;
  std::string v = "<none>";
  if (sqlite3_open_v2((s.dir / "db.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return v;
}

std::string traceOf(const tWorld& w, const tRun& r) {
  char name[64];
  snprintf(name, sizeof name, "_ulx_%05d.log", static_cast<int>(r.pid));
  return readFile(w.s.dir / name);
}

bool waitForChild(pid_t pid) {
  const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (int i = 0; i < 6000; i++) {
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(tasks, ec))
      if (!readFile(t.path() / "children").empty()) return true;
    usleep(10000);
  }
  return false;
}

bool tmuxUsable(std::string* szWhyNot) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) {
    *szWhyNot = "tmux is not installed (scripts/test installs it)";
    return false;
  }
  return true;
}

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) m[e.path().filename().string()] = readFile(e.path());
  return m;
}

namespace {
// The names of a directory's files, with their sizes.
std::string sListed(const std::map<std::string, std::string>& m) {
  std::string s;
  for (auto& [szName, sBytes] : m) s += szName + "(" + std::to_string(sBytes.size()) + ") ";
  return s;
}

std::string sNames(const std::map<std::string, std::string>& m) {
  std::string s;
  for (auto& e : m) s += e.first + " ";
  return s;
}

// The base name of a LOB file: a value's "<base>_R<10 digits>_C<4
// digits>.<ext>" or a column's merged "<base>_C<4 digits>.<ext>"; "" for
// another file.
std::string sLobFileBase(const std::string& szName) {
  static const std::regex kValue("(.+)_R[0-9]{10}_C[0-9]{4}\\.[^.]+"), kMerged("(.+)_C[0-9]{4}\\.[^.]+");
  std::smatch m;
  if (std::regex_match(szName, m, kValue) || std::regex_match(szName, m, kMerged)) return m[1];
  return "";
}
}  // namespace

tOutputSweep::tOutputSweep(fs::path outDir, std::function<tRun(const std::string& szFault)> fnRunIt)
    : out(std::move(outDir)), fnRun(std::move(fnRunIt)) {
  fs::remove_all(out);
  fs::create_directories(out);
  tRun r = fnRun("QM_FILE_FAULT");
  EXPECT_EQ(r.exitCode, 0) << "the clean run\n" << r.out << r.err;
  clean = filesIn(out);
  EXPECT_FALSE(clean.empty()) << "the clean run writes files";
}

int tOutputSweep::sweep(const tSweptFault& f, int iMax,
                        const std::function<void(int iNth, const tRun& r, bool bReached)>& fnMore) {
  return iSweepFileFaults(
      f.szKind, f.iErrno, iMax,
      [&](const std::string& szFault) {
        fs::remove_all(out);
        fs::create_directories(out);
        return fnRun(szFault);
      },
      [&](int iNth, const tRun& r, bool bReached) {
        SCOPED_TRACE(f.szKind + (f.bOnward ? " onward" : "") + " point " + std::to_string(iNth));
        const std::map<std::string, std::string> got = filesIn(out);
        if (!bReached) {
          EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
          if (bSameNames) {
            EXPECT_EQ(sNames(got), sNames(clean)) << "past the last point the run writes every file";
          } else {
            EXPECT_EQ(got.size(), clean.size()) << "past the last point the run writes every file\n" << sListed(got);
          }
        } else {
          if (f.iCode >= 0) {
            EXPECT_EQ(r.exitCode, f.iCode) << r.out << r.err;
          } else {
            EXPECT_NE(r.exitCode, 0) << r.out << r.err;
          }
          EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
          if (bNothing) {
            EXPECT_EQ(sListed(got), "") << "no final name, no temporary left";
          }
          for (auto& [szName, sBytes] : got) {
            // A unit's LOB files go with its data file ("<base>.dat", or
            // the first of its numbered files).
            const std::string szBase = sLobFileBase(szName);
            if (!szBase.empty()) {
              EXPECT_TRUE(got.count(szBase + ".dat") || got.count(szBase + "_000001.dat"))
                  << szName << " stays without its data file\n" << sListed(got);
            }
            auto it = clean.find(szName);
            if (it == clean.end()) {
              ADD_FAILURE() << szName << " is no file of the clean run (a temporary or a torn file)\n" << sListed(got);
            } else {
              EXPECT_TRUE(sBytes == it->second) << szName << " differs from the clean run's: " << sBytes.size()
                                                 << " bytes against " << it->second.size();
            }
          }
        }
        if (fnMore) fnMore(iNth, r, bReached);
      },
      f.bOnward);
}

int iSweepFileFaults(const std::string& szKind, int iErrno, int iMax,
                     const std::function<tRun(const std::string& szEnv)>& fnRun,
                     const std::function<void(int iNth, const tRun& r, bool bReached)>& fnCheck,
                     bool bOnward) {
  // This program's platform layer is built as ulx's is: it tells whether
  // the seam is there.
  if (!pf::bSetFileFault(nullptr)) return -1;
  int iReached = 0;
  for (int n = 1; n <= iMax; n++) {
    const std::string szWhat = szKind + ":" + std::to_string(n) + (bOnward ? "+" : "") + ":" + std::to_string(iErrno);
    tRun r = fnRun("QM_FILE_FAULT=" + szWhat);
    bool bReached = qmtest::contains(r.err, "file fault: " + szKind + " " + std::to_string(n) + " failed");
    fnCheck(n, r, bReached);
    if (!bReached) break;
    iReached++;
  }
  return iReached;
}

}  // namespace ulxtest
