// Helpers of the tests that run our programs as processes; see qmProcTest.h.
#include "qmProcTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qmtest {

tRun runProgram(const std::vector<std::string>& vArgv, const fs::path& cwd, const std::vector<std::string>& vEnv,
                const std::function<void(pid_t)>& fnWhile, bool bNewSession) {
  tRun r;
  if (vArgv.empty()) return r;
  // The output files are named after the program so that two programs run
  // in one directory never share them.
  std::string stem = "." + fs::path(vArgv[0]).filename().string();
  fs::path outPath = cwd / (stem + "-stdout"), errPath = cwd / (stem + "-stderr");
  std::vector<char*> argv;
  for (auto& s : vArgv) argv.push_back(const_cast<char*>(s.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& s : vEnv) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  // The program gets default signal handling whatever the test runner has.
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&at, &none);
  posix_spawnattr_setsigdefault(&at, &all);
  short iFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (bNewSession) iFlags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&at, iFlags);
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
  std::error_code ec;
  fs::remove(outPath, ec);
  fs::remove(errPath, ec);
  return r;
}

std::string envName(const std::string& szEntry) { return szEntry.substr(0, szEntry.find('=')); }

}  // namespace qmtest
