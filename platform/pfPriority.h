/*
** Process priority classes as nice values: the stand-in for
** SetPriorityClass. idle 19, below normal 10, normal 0, above normal -5,
** high -10, realtime -20. Without privilege Linux refuses every raise
** (a nice value below the current one); that refusal is reported apart from
** other failures, so callers can trace it as a warning and go on.
**
** Users: ulx's main function (PRIORITY_CLASS).
** Thread-safety: sets the nice value of the main thread (whose value the
** worker threads of the program take theirs from, pfThread.h); call it
** before the workers start.
*/
#pragma once
#include <cstdint>

namespace pf {

// The Windows priority classes.
enum : uint32_t {
  kNormalPriorityClass = 0x00000020,
  kIdlePriorityClass = 0x00000040,
  kHighPriorityClass = 0x00000080,
  kRealtimePriorityClass = 0x00000100,
  kBelowNormalPriorityClass = 0x00004000,
  kAboveNormalPriorityClass = 0x00008000,
};

// The nice value of a priority class (0 for a value that is not one).
int iNiceOfPriorityClass(uint32_t iClass);

enum tPriorityClassResult { kPriorityClassOk, kPriorityClassRefused, kPriorityClassFailed };
// Sets the process's (main thread's) nice value for the class. Refused and
// Failed set the thread's last error.
tPriorityClassResult eSetProcessPriorityClass(uint32_t iClass);

}  // namespace pf
