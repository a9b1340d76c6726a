// Shared helpers of ulx's tests: run ulx as a process in a scratch
// directory with the stand-in client library, build stand-in databases, read
// what the program wrote.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qmProcTest.h"

namespace ulxtest {

namespace fs = std::filesystem;

using qmtest::contains;
using qmtest::readFile;
using qmtest::tRun;
using qmtest::writeFile;
// A scratch directory, removed at the end.
struct tScratch : qmtest::tScratch {
  tScratch() : qmtest::tScratch("ulxtest") {}
};

// Runs ulx (or szProgram) with the arguments in cwd. The environment is the
// test's without any variable that ulx or the stand-in reads, plus
// LD_LIBRARY_PATH naming the stand-in, plus vEnv: "NAME=value" sets, "NAME"
// alone removes. While it runs, fnWhile (if given) gets its pid.
tRun runUlx(const std::vector<std::string>& vArgs, const fs::path& cwd,
            const std::vector<std::string>& vEnv = {},
            const std::function<void(pid_t)>& fnWhile = {}, const std::string& szProgram = "");
std::string ulxPath();

// A stand-in database in dir: users SCOTT/tiger and SYSTEM/manager (SYSDBA
// allowed), SCOTT the user of operating-system logons, a small table; the
// alias "demo" names it. Returns the environment entry that points the
// stand-in at the alias file.
std::string makeDatabase(const fs::path& dir);

// The files of dir whose names begin with szPrefix, sorted.
std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& szPrefix);

// A scratch directory with a stand-in database (makeDatabase) and a call
// log of the stand-in: the log stays absent as long as nobody loaded the
// client library.
struct tWorld {
  tScratch s;
  std::string alias = makeDatabase(s.dir);
  std::string log() const { return (s.dir / "oci.log").string(); }
  // vEnv plus the alias file and the call log.
  std::vector<std::string> env(std::vector<std::string> vEnv = {}) const;
  bool connected() const;
  // The first column of the first row of a query run straight on the
  // database file ("<none>" without a row).
  std::string value(const std::string& sql) const;
};

// The default trace file of a run whose output directory is the world's.
std::string traceOf(const tWorld& w, const tRun& r);

// Whether tmux can run a session here (a reason otherwise).
bool tmuxUsable(std::string* szWhyNot);

// Waits (bounded, about a minute) until the process pid has started a child
// process; whether it has.
bool waitForChild(pid_t pid);

// A sweep of injected file faults (the seam of platform/pfFile.h): runs
// fnRun with the environment entry "QM_FILE_FAULT=<szKind>:<N>:<iErrno>" for
// N = 1, 2, ... until a run reaches no N-th call of that kind (at most iMax
// runs), and hands each run to fnCheck with whether its fault was reached
// (ulx names it on standard error). Returns the number of points reached;
// -1 when this build has no seam (the caller skips). bOnward: every call
// from the N-th on fails ("<szKind>:<N>+:<iErrno>", a disk that stays full).
int iSweepFileFaults(const std::string& szKind, int iErrno, int iMax,
                     const std::function<tRun(const std::string& szEnv)>& fnRun,
                     const std::function<void(int iNth, const tRun& r, bool bReached)>& fnCheck,
                     bool bOnward = false);

}  // namespace ulxtest
