/*
** Thread priorities as per-thread nice values: the stand-in for
** SetThreadPriority. Used by the worker threads of qmLibs (cThread).
**
** A Windows thread priority becomes a nice value relative to the process's
** own (the main thread's): idle +19, lowest +10, below normal +5, normal 0,
** above normal -5, highest -10, time critical -20, kept within -20..19.
** Without privilege Linux refuses every raise (a lower nice than the thread
** has); callers treat that refusal as a warning, never as a failure.
**
** Thread-safety: the functions act on the calling thread only.
*/
#pragma once
#include <cstdint>

namespace pf {

// Windows thread priorities.
enum : int32_t {
  kThreadPriorityIdle = -15,
  kThreadPriorityLowest = -2,
  kThreadPriorityBelowNormal = -1,
  kThreadPriorityNormal = 0,
  kThreadPriorityAboveNormal = 1,
  kThreadPriorityHighest = 2,
  kThreadPriorityTimeCritical = 15,
};

// The nice offset that stands for a Windows thread priority (0 for a value
// that is none of the seven).
int iNiceOffsetOfPriority(int32_t iPriority);
// The process's nice value (that of its main thread).
int iProcessNice();
// The calling thread's nice value.
int iThreadNice();
// The calling thread's kernel thread id (kept per thread after the first
// call; right in a child of fork too).
uint32_t uCurrentThreadId();

// Results of iSetThreadPriority.
enum tPriorityResult { kPriorityOk, kPriorityRefused, kPriorityFailed };
// Sets the calling thread's nice value to the process's plus the offset of
// iPriority. kPriorityRefused: the system refused a raise for want of
// privilege; kPriorityFailed: any other failure. Both set the last error.
tPriorityResult eSetThreadPriority(int32_t iPriority);

}  // namespace pf
