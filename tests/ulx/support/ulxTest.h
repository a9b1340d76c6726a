// Shared helpers of ulx's tests: run ulx as a process in a scratch
// directory with the stand-in client library, build stand-in databases, read
// what the program wrote.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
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

// The files of dir (not its subdirectories) and their bytes, by name.
std::map<std::string, std::string> filesIn(const fs::path& dir);

// One kind of fault of a sweep (iSweepFileFaults) and what a run that
// reaches its point ends with.
struct tSweptFault {
  std::string szKind;    // "write", "sync", "rename" or "open"
  int iErrno;            // the errno the call fails with
  int iCode = -1;        // the run's exit code; -1: any but 0
  bool bOnward = false;  // every call from the point on fails (a disk that stays full)
};

// The sweeps of injected file faults over runs that write into one output
// directory, all checked alike. Made with the run (fnRun gets the fault's
// environment entry, emptied output directory first), it runs once without
// a fault (the entry "QM_FILE_FAULT" alone): that clean run must end 0,
// and its files are all a faulty run may leave.
struct tOutputSweep {
  tOutputSweep(fs::path out, std::function<tRun(const std::string& szFault)> fnRun);
  // Sweeps one kind of fault over at most iMax points: every run that
  // reaches its point ends with the fault's code, never says that it ended
  // normally ("正常終了しました。") and leaves, under final names, only
  // files of the clean run with their bytes (with bNothing none at all), no
  // LOB file without its data file, and no temporary file; the run past the
  // last point ends 0 with the clean run's files. fnMore (optional) adds the caller's own checks of
  // each run. The points reached, or -1 when this build has no seam (the
  // caller skips).
  int sweep(const tSweptFault& rFault, int iMax,
            const std::function<void(int iNth, const tRun& r, bool bReached)>& fnMore = {});
  fs::path out;
  std::function<tRun(const std::string& szFault)> fnRun;
  std::map<std::string, std::string> clean;  // the clean run's files
  bool bNothing = false;                     // a run that reached its point leaves no file at all
  // Past the last point the run writes the clean run's names; false: as
  // many files (the names of the value files of pieces sharing a data file
  // take its row numbers, which follow the order in which the pieces
  // write).
  bool bSameNames = true;
};

}  // namespace ulxtest
