/*
** Facts of the running process that the programs print or trace: the process
** number, the high-resolution counter, the program's own file, the processors and the kernel's names, the environment, local
** time with milliseconds, and the "debugger output" (syslog at LOG_DEBUG on Linux) that takes trace lines
** while no trace file is open. Used by the process object, the crash report,
** the version reader and the trace writers of both programs.
**
** Thread-safety: every function is reentrant. The debugger-output sink is
** process-wide; replacing it is meant for tests (set it before any thread
** traces).
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

// The process id. (The thread id is pfThread.h's uCurrentThreadId.)
uint32_t uGetCurrentProcessId();

// Local time split like the platform's system-time record.
struct tLocalTime {
  int iYear, iMonth, iDay, iHour, iMinute, iSecond, iMilliseconds;
  int iDayOfWeek;  // 0 = Sunday
};
void vGetLocalTime(tLocalTime* rTime);

// The high-resolution counter (CLOCK_MONOTONIC in nanoseconds) and its
// frequency in ticks per second (0 when the clock is missing).
int64_t iQueryPerformanceCounter();
int64_t iQueryPerformanceFrequency();

// The program's own file (from /proc/self/exe). Writes at most iSize bytes
// with a NUL; returns the length, or 0 when it cannot be read or does not fit
// (the last error is set then: kErrInsufficientBuffer for a short buffer).
size_t iGetModuleFileName(char* szBuf, size_t iSize);

// The processors: online now, and configured (sysconf).
uint32_t uProcessorsOnline();
uint32_t uProcessorsConfigured();
// Clock ticks per second of the CPU times in /proc (sysconf).
long iClockTicksPerSecond();

// The kernel's names (uname): system ("Linux"), release ("6.8.0-31"),
// machine ("x86_64").
struct tSystemNames {
  char szSystem[65];
  char szRelease[65];
  char szMachine[65];
};
// False with the last error set.
bool bGetSystemNames(tSystemNames* pNames);

// The process's environment ("NAME=value" entries, null-terminated); valid
// until the environment changes.
const char* const* ppEnvironment();

// Ends the process at once with iCode: no exit handlers, no flushing of
// streams (a process that hangs must not hang in its clean-up too).
[[noreturn]] void vExitNow(int iCode);

// Sends one piece of text to the debugger output. Pieces are not lines: the
// trace writer sends a prefix and a text as two pieces.
void vOutputDebugString(const char* szText);

// Replaces the debugger output (null restores syslog); returns the previous
// sink. For tests that check what reaches the debugger output.
typedef void (*tDebugSink)(const char* szText);
tDebugSink vSetDebugSink(tDebugSink fnSink);

}  // namespace pf
