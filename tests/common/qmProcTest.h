// Test kit, for the tests that run our programs as processes (orv's and
// ulx's): one run of a program with its output and exit status. Each test
// folder adds its own program-specific helpers on top (orvTest.h,
// ulxTest.h); scratch directories and file helpers are the kit's
// (qmTestKit.h).
//
// Not thread-safe: a test runs its processes from one thread.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "qmTestKit.h"

namespace qmtest {

// The outcome of one run.
struct tRun {
  int exitCode = -1000;  // the exit status, or 128 + signal when killed
  bool signaled = false;
  std::string out, err;  // what it wrote to standard output and error
  pid_t pid = -1;        // -1 when it could not be started
};

// Runs vArgv (vArgv[0] the program's path) in cwd with exactly the
// environment vEnv ("NAME=value" entries), standard input /dev/null and
// default signal handling. bNewSession gives it a session of its own (no
// controlling terminal; a signal to its group reaches it alone). While it
// runs, fnWhile (if given) gets its pid; returns when it has ended.
tRun runProgram(const std::vector<std::string>& vArgv, const fs::path& cwd, const std::vector<std::string>& vEnv,
                const std::function<void(pid_t)>& fnWhile = {}, bool bNewSession = false);

// The name part of an environment entry ("NAME=value" or "NAME").
std::string envName(const std::string& szEntry);

}  // namespace qmtest
