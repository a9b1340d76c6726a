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
#include <sstream>

#include "ociserver/fxFixture.h"
#include <sqlite3.h>

extern char** environ;

namespace ulxtest {

tScratch::tScratch() {
  char tmpl[] = "/tmp/ulxtest-XXXXXX";
  char* p = mkdtemp(tmpl);
  dir = p != nullptr ? fs::path(p) : fs::temp_directory_path();
}

tScratch::~tScratch() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

std::string ulxPath() { return ULX_PROGRAM; }

namespace {
// Variables of ulx and of the stand-in: never taken from the test's own
// environment.
const char* const kOwnVars[] = {
    "INPUT", "OUTPUT", "FILETRACE", "FILELOG", "TRACE_PROCESS_TOKEN", "PROTECT_FROM", "MINIDUMP_TYPE",
    "PRIORITY_CLASS", "PAUSE_AT_END", "EXEC_PLSQL", "LONGTRANSIT", "DIRALIAS", "SERVEROUTPUT",
    "OCISERVER_ALIASES", "OCISERVER_LOG", "OCISERVER_FAULTS", "OCISERVER_BANNER",
    "OCISERVER_CLIENT_VERSION", "LD_LIBRARY_PATH", "ORACLE_SID"};

std::string nameOf(const std::string& e) { return e.substr(0, e.find('=')); }
}  // namespace

tRun runUlx(const std::vector<std::string>& vArgs, const fs::path& cwd, const std::vector<std::string>& vEnv,
            const std::function<void(pid_t)>& fnWhile, const std::string& szProgram) {
  tRun r;
  fs::path outPath = cwd / ".ulx-stdout", errPath = cwd / ".ulx-stderr";
  std::vector<std::string> vAll = {szProgram.empty() ? ulxPath() : szProgram};
  vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
  std::vector<char*> argv;
  for (auto& s : vAll) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> vEnvAll;
  for (char** e = environ; *e; ++e) {
    std::string n = nameOf(*e);
    bool bOwn = std::any_of(std::begin(kOwnVars), std::end(kOwnVars), [&](const char* v) { return n == v; });
    bool bGiven = std::any_of(vEnv.begin(), vEnv.end(), [&](const std::string& x) { return nameOf(x) == n; });
    if (!bOwn && !bGiven) vEnvAll.push_back(*e);
  }
  bool bLd = std::any_of(vEnv.begin(), vEnv.end(), [](const std::string& x) { return nameOf(x) == "LD_LIBRARY_PATH"; });
  if (!bLd) vEnvAll.push_back(std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR);
  for (auto& x : vEnv)
    if (x.find('=') != std::string::npos) vEnvAll.push_back(x);
  std::vector<char*> envp;
  for (auto& s : vEnvAll) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  // ulx gets default signal handling and a session of its own: no
  // controlling terminal (the login prompt cannot be shown), and a signal
  // sent to its process group reaches it alone.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &all);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid;
  int e = posix_spawn(&pid, argv[0], &fa, &at, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  if (e != 0) return r;
  r.pid = pid;
  if (fnWhile) fnWhile(pid);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) {
    r.exitCode = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.signaled = true;
    r.exitCode = 128 + WTERMSIG(st);
  }
  r.out = readFile(outPath);
  r.err = readFile(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return r;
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

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& s) {
  std::ofstream f(p, std::ios::binary);
  f << s;
}

bool contains(const std::string& s, const std::string& sub) { return s.find(sub) != std::string::npos; }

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

bool tmuxUsable(std::string* szWhyNot) {
  if (system("command -v tmux >/dev/null 2>&1") != 0) {
    *szWhyNot = "tmux is not installed (scripts/test installs it)";
    return false;
  }
  return true;
}

}  // namespace ulxtest
