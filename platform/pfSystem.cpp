/*
** Facts of the running process on Linux (see pfSystem.h).
*/
#include "platform/pfSystem.h"

#include <sys/time.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pfError.h"

// Wraps Linux system calls that describe the running process and its clocks, and routes debug
// text. Name, path and counter-frequency queries record the last error and return false or 0 on
// failure. The one piece of shared state is the atomic sink pointer, which selects between a
// replacement function and syslog.
extern char** environ;

namespace pf {
namespace {
std::atomic<tDebugSink> gDebugSink{nullptr};
}  // namespace

uint32_t uProcessorsOnline() { return static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)); }

uint32_t uProcessorsConfigured() { return static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_CONF)); }

long iClockTicksPerSecond() { return sysconf(_SC_CLK_TCK); }

bool bGetSystemNames(tSystemNames* pNames) {
  struct utsname u;
  if (uname(&u) != 0) {
    uSetLastErrorFromErrno();
    return false;
  }
  snprintf(pNames->szSystem, sizeof pNames->szSystem, "%s", u.sysname);
  snprintf(pNames->szRelease, sizeof pNames->szRelease, "%s", u.release);
  snprintf(pNames->szMachine, sizeof pNames->szMachine, "%s", u.machine);
  return true;
}

const char* const* ppEnvironment() { return environ; }

void vExitNow(int iCode) { _exit(iCode); }

uint32_t uGetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

void vGetLocalTime(tLocalTime* rTime) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tmLocal;
  time_t t = ts.tv_sec;
  localtime_r(&t, &tmLocal);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  rTime->iYear = tmLocal.tm_year + 1900;
  rTime->iMonth = tmLocal.tm_mon + 1;
  rTime->iDay = tmLocal.tm_mday;
  rTime->iHour = tmLocal.tm_hour;
  rTime->iMinute = tmLocal.tm_min;
  rTime->iSecond = tmLocal.tm_sec;
  rTime->iMilliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  rTime->iDayOfWeek = tmLocal.tm_wday;
}

int64_t iQueryPerformanceCounter() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying so the product is 64-bit; 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t iQueryPerformanceFrequency() {
  struct timespec ts;
  // Only probes that the clock exists; the resolution is ignored because the counter is always
  // scaled to nanoseconds.
  if (clock_getres(CLOCK_MONOTONIC, &ts) != 0) {
    uSetLastErrorFromErrno();
    return 0;
  }
  return 1000000000;
}

size_t iGetModuleFileName(char* szBuf, size_t iSize) {
  if (iSize == 0) {
    vSetLastError(kErrInsufficientBuffer);
    return 0;
  }
  ssize_t n = readlink("/proc/self/exe", szBuf, iSize);
  if (n < 0) {
    uSetLastErrorFromErrno();
    szBuf[0] = '\0';
    return 0;
  }
  // A full buffer leaves no room for the NUL: with iSize 16, 15 bytes fit and 16 are refused.
  if (static_cast<size_t>(n) >= iSize) {  // readlink does not say how long it is
    vSetLastError(kErrInsufficientBuffer);
    szBuf[0] = '\0';
    return 0;
  }
  szBuf[n] = '\0';
  return static_cast<size_t>(n);
}

void vOutputDebugString(const char* szText) {
  // Loaded once, so a concurrent replacement cannot turn the pointer null between test and call.
  tDebugSink fn = gDebugSink.load();
  if (fn != nullptr) {
    fn(szText);
    return;
  }
  syslog(LOG_DEBUG, "%s", szText);
}

tDebugSink vSetDebugSink(tDebugSink fnSink) { return gDebugSink.exchange(fnSink); }

}  // namespace pf
