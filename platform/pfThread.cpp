/*
** Thread priorities as per-thread nice values (see pfThread.h).
*/
#include "platform/pfThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pfError.h"

namespace pf {

int iNiceOffsetOfPriority(int32_t iPriority) {
  switch (iPriority) {
    case kThreadPriorityIdle: return 19;
    case kThreadPriorityLowest: return 10;
    case kThreadPriorityBelowNormal: return 5;
    case kThreadPriorityAboveNormal: return -5;
    case kThreadPriorityHighest: return -10;
    case kThreadPriorityTimeCritical: return -20;
    default: return 0;
  }
}

namespace {
// The thread's id, asked of the kernel once per thread (the timing slots ask
// for it on every row). A child of fork asks again: its thread is a new one.
thread_local uint32_t tThreadId = 0;
void vForgetThreadId() { tThreadId = 0; }
}  // namespace

uint32_t uCurrentThreadId() {
  if (tThreadId == 0) {
    static const int iAtFork = pthread_atfork(nullptr, nullptr, vForgetThreadId);
    (void)iAtFork;
    tThreadId = static_cast<uint32_t>(syscall(SYS_gettid));
  }
  return tThreadId;
}

namespace {
// getpriority may legitimately return -1, so errno tells failures apart.
int iNiceOf(id_t iId) {
  errno = 0;
  int i = getpriority(PRIO_PROCESS, iId);
  if (i == -1 && errno != 0) return 0;
  return i;
}
}  // namespace

// On Linux PRIO_PROCESS with a thread id acts on that one thread; the main
// thread's id is the process id.
int iProcessNice() { return iNiceOf(static_cast<id_t>(getpid())); }

int iThreadNice() { return iNiceOf(static_cast<id_t>(uCurrentThreadId())); }

tPriorityResult eSetThreadPriority(int32_t iPriority) {
  int iNice = iProcessNice() + iNiceOffsetOfPriority(iPriority);
  if (iNice < -20) iNice = -20;
  if (iNice > 19) iNice = 19;
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(uCurrentThreadId()), iNice) == 0) {
    return kPriorityOk;
  }
  int iErr = errno;
  uSetLastErrorFromErrno(iErr);
  return (iErr == EACCES || iErr == EPERM) ? kPriorityRefused : kPriorityFailed;
}

}  // namespace pf
