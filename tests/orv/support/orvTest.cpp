// Shared helpers of orv's tests; see orvTest.h.
#include "orvTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace orvtest {

std::string orvPath() { return ORV_PROGRAM; }
std::string childPath() { return ORV_CHILD; }

tScratch::tScratch() {
  char sz[] = "/tmp/orvtest.XXXXXX";
  dir = mkdtemp(sz);
}
tScratch::~tScratch() {
  std::error_code ec;
  fs::remove_all(dir, ec);
}

tRun runOrv(const std::vector<std::string>& vArgs, const fs::path& cwd, const std::vector<std::string>& vEnv,
            const std::function<void(pid_t)>& fnWhile) {
  return runOrvAt(orvPath(), vArgs, cwd, vEnv, fnWhile);
}

tRun runOrvAt(const std::string& szProgram, const std::vector<std::string>& vArgs, const fs::path& cwd,
              const std::vector<std::string>& vEnv, const std::function<void(pid_t)>& fnWhile) {
  tRun r;
  fs::path outPath = cwd / ".orv-stdout", errPath = cwd / ".orv-stderr";
  std::vector<std::string> vAll = {szProgram};
  vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
  std::vector<char*> argv;
  for (auto& s : vAll) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  // The extra entries replace those of the same name.
  std::vector<std::string> vEnvAll;
  for (char** e = environ; *e; ++e) {
    std::string szName = std::string(*e).substr(0, std::string(*e).find('=') + 1);
    bool bReplaced = false;
    for (auto& x : vEnv) bReplaced = bReplaced || x.rfind(szName, 0) == 0;
    if (!bReplaced) vEnvAll.push_back(*e);
  }
  for (auto& x : vEnv) vEnvAll.push_back(x);
  std::vector<char*> envp;
  for (auto& s : vEnvAll) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  // orv gets default signal handling whatever the test runner has.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &all);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &fa, &at, argv.data(), envp.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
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

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  std::stringstream ss(s);
  std::string l;
  while (std::getline(ss, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    v.push_back(l);
  }
  return v;
}

std::vector<std::string> withoutHeaders(const std::vector<std::string>& v) {
  std::vector<std::string> r;
  for (const auto& l : v) {
    size_t p = l.find("] ");
    r.push_back(!l.empty() && l[0] == '[' && p != std::string::npos ? l.substr(p + 2) : l);
  }
  return r;
}

bool contains(const std::string& s, const std::string& sub) { return s.find(sub) != std::string::npos; }

std::string lastLine(const std::string& s) {
  auto v = lines(s);
  while (!v.empty() && v.back().empty()) v.pop_back();
  return v.empty() ? std::string() : v.back();
}

std::vector<tRecord> records(const fs::path& p) {
  std::vector<tRecord> v;
  for (const auto& l : lines(readFile(p))) {
    std::istringstream is(l);
    std::string kind;
    is >> kind;
    if (kind == "start") {
      tRecord r;
      is >> r.tag >> r.pid >> r.pgid >> r.start;
      v.push_back(r);
    } else if (kind == "arg" && !v.empty()) {
      v.back().args.push_back(l.substr(4));
    } else if (kind == "end") {
      std::string tag;
      long long t = 0;
      is >> tag >> t;
      for (auto& r : v)
        if (r.tag == tag && r.end == 0) {
          r.end = t;
          break;
        }
    }
  }
  return v;
}

const tRecord* recordOf(const std::vector<tRecord>& v, const std::string& tag) {
  for (const auto& r : v)
    if (r.tag == tag) return &r;
  return nullptr;
}

bool dead(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  if (!f) return true;
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t p = s.rfind(')');
  return p == std::string::npos || p + 2 >= s.size() || s[p + 2] == 'Z' || s[p + 2] == 'X';
}

std::string waitForFile(const fs::path& p) {
  for (int i = 0; i < 1000; ++i) {
    std::string s = readFile(p);
    if (!s.empty()) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::string();
}

std::string childLine(const fs::path& rec, const std::string& tag) {
  return childPath() + " --record " + rec.string() + " --tag " + tag;
}

}  // namespace orvtest
