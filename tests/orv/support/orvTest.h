// Shared helpers of orv's tests: run orv as a process in a scratch
// directory, read what it wrote, and read the records of the child program.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qmProcTest.h"

namespace orvtest {

namespace fs = std::filesystem;

// Paths of the programs under test (set by CMake).
std::string orvPath();
std::string childPath();

using qmtest::contains;
using qmtest::readFile;
using qmtest::tRun;
using qmtest::writeFile;
// A scratch directory, removed at the end.
struct tScratch : qmtest::tScratch {
  tScratch() : qmtest::tScratch("orvtest") {}
};

// Runs orv with the arguments in the directory, extra environment entries
// ("NAME=value") added. While it runs, fnWhile (if given) is called with its
// pid; the call returns when orv has ended.
tRun runOrv(const std::vector<std::string>& vArgs, const fs::path& cwd,
            const std::vector<std::string>& vEnv = {}, const std::function<void(pid_t)>& fnWhile = {});

// The same with another copy of the program.
tRun runOrvAt(const std::string& szProgram, const std::vector<std::string>& vArgs, const fs::path& cwd,
              const std::vector<std::string>& vEnv = {}, const std::function<void(pid_t)>& fnWhile = {});

std::vector<std::string> lines(const std::string& s);
// The text split in lines, without the trace headers "[... ] ".
std::vector<std::string> withoutHeaders(const std::vector<std::string>& v);
// The last line that is not empty.
std::string lastLine(const std::string& s);

// One child's record: its tag, pid, process group, start and end times and
// arguments.
struct tRecord {
  std::string tag;
  pid_t pid = 0, pgid = 0;
  long long start = 0, end = 0;
  std::vector<std::string> args;
};
// The records of a record file, by order of start.
std::vector<tRecord> records(const fs::path& p);
const tRecord* recordOf(const std::vector<tRecord>& v, const std::string& tag);

// The text of the run's trace file ("_orv_<pid>.log") in the directory, or
// "" when there is none.
std::string traceOf(const fs::path& dir);

// The temporary trace file of the directory ("_trc_temp_<pid>_<random>.log"),
// or an empty path when there is none.
fs::path temporaryTrace(const fs::path& dir);

// Gone, or a zombie waiting for its reaper: the process runs no more.
bool dead(pid_t pid);
// Waits (bounded, ~30 s) until the file exists with content; its content.
std::string waitForFile(const fs::path& p);
// The child program's command line start: "<child> --record <rec> --tag <tag>".
std::string childLine(const fs::path& rec, const std::string& tag);

}  // namespace orvtest
