/*
** Signal delivery on sigaction, a self-pipe and one thread of ours (see
** pfSignal.h). The handlers do only async-signal-safe work: sigaction,
** write(2) and raise.
*/
#include "platform/pfSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/pfSigSafe.h"

namespace pf {
namespace {

constexpr int kMaxSignal = 65;

// What the program did to one signal. rPrev and the flags change under
// gMutex only, and never while a handler of ours may read them (a handler
// is installed after they are set and removed before they are cleared).
struct tSigState {
  struct sigaction rPrev;  // the handling before the first change
  bool bSaved;             // rPrev holds it
  bool bBlockedByUs;       // kRouteBlocked blocked it in the routing thread
  bool bKeep;              // bKeepSignal: deliveries are kept, not handed on
  bool bKept;              // a delivery came while it was kept
  bool bHandedOn;          // a routing once after keeping got its delivery
  std::atomic<int> iHow;   // eRoute of a routed signal
  std::atomic<fnSignalSink> fnRoute;
  std::atomic<fnSignalSink> fnFault;
};
tSigState gStates[kMaxSignal];

std::mutex gMutex;         // routings, hooks, the thread's start and stop
int gPipe[2] = {-1, -1};   // handlers -> delivery thread
std::thread* gThread = nullptr;

// The signals a routing may take: those the delivery thread unblocks.
const int kRoutable[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

bool bRoutable(int iSignal) {
  for (int s : kRoutable)
    if (s == iSignal) return true;
  return false;
}

// The pipe carries a signal's number; kNotPutBack marks a delivery whose
// handler left the handling as it was (not a routing once: kept or every).
constexpr unsigned char kNotPutBack = 0x80;
// vAwaitSignalDeliveries' mark: every byte before it has been handed on.
constexpr unsigned char kAwaitMark = 0xFF;
std::mutex gAwaitMutex;
std::condition_variable gAwaitCv;
uint64_t gAwaitAsked = 0;  // marks written (under gAwaitMutex)
uint64_t gAwaitDone = 0;   // marks the delivery thread has read

void vRouteHandler(int iSignal, siginfo_t*, void*) {
  int iSaved = errno;
  tSigState* s = &gStates[iSignal];
  unsigned char c = static_cast<unsigned char>(iSignal);
  if (s->iHow.load() == kRouteOnce) {
    sigaction(iSignal, &s->rPrev, nullptr);
  } else {
    c |= kNotPutBack;
  }
  if (gPipe[1] >= 0) vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
  errno = iSaved;
}

void vFaultHandler(int iSignal, siginfo_t* pInfo, void*) {
  int iSaved = errno;
  tSigState* s = &gStates[iSignal];
  // One delivery per hook: the earlier handling applies from now on.
  sigaction(iSignal, &s->rPrev, nullptr);
  if (fnSignalSink fn = s->fnFault.load()) fn(iSignal);
  // A fault repeats on return and reaches the earlier handler; a signal that
  // was sent (kill, raise, abort) is sent again for it.
  if (pInfo == nullptr || pInfo->si_code <= 0) raise(iSignal);
  errno = iSaved;
}

void vDeliveryThread() {
  // Routed signals that the routing thread blocks land here.
  sigset_t set;
  sigemptyset(&set);
  for (int s : kRoutable) sigaddset(&set, s);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  for (;;) {
    unsigned char c;
    ssize_t n = read(gPipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 0) return;
    if (c == kAwaitMark) {
      std::lock_guard<std::mutex> g(gAwaitMutex);
      gAwaitDone++;
      gAwaitCv.notify_all();
      continue;
    }
    const bool bPutBack = (c & kNotPutBack) == 0;
    c &= static_cast<unsigned char>(~kNotPutBack);
    if (c >= kMaxSignal) continue;
    fnSignalSink fn;
    {
      // A signal that is kept waits for its routing (which looks under the
      // same lock), so no delivery falls between the two.
      std::lock_guard<std::mutex> g(gMutex);
      tSigState* s = &gStates[c];
      if (s->bKeep) {
        s->bKept = true;
        continue;
      }
      // Sent while it was kept and read after a routing once: the first is
      // that routing's delivery, which puts the earlier handling back; the
      // others were kept with it, as one.
      if (!bPutBack && s->iHow.load() == kRouteOnce) {
        if (s->bHandedOn) continue;
        s->bHandedOn = true;
        if (s->bSaved) sigaction(c, &s->rPrev, nullptr);
      }
      fn = s->fnRoute.load();
    }
    if (fn != nullptr) fn(c);
  }
}

// The pipe (for the process's life) and the thread; gMutex held.
bool bStartDelivery() {
  if (gPipe[0] < 0) {
    if (pipe2(gPipe, O_CLOEXEC) != 0) return false;
    fcntl(gPipe[1], F_SETFL, O_NONBLOCK);  // a handler never blocks
  }
  if (gThread != nullptr) return true;
  try {
    gThread = new std::thread(vDeliveryThread);
  } catch (...) {
    errno = EAGAIN;
    return false;
  }
  return true;
}

// Installs sa for iSignal, keeping the first earlier handling; gMutex held.
// The earlier handling is kept before ours is installed: a handler of ours
// may put it back as soon as it runs.
bool bInstall(int iSignal, const struct sigaction& sa) {
  tSigState* s = &gStates[iSignal];
  if (!s->bSaved) {
    if (sigaction(iSignal, nullptr, &s->rPrev) != 0) return false;
    s->bSaved = true;
  }
  return sigaction(iSignal, &sa, nullptr) == 0;
}

// Installs a handler of ours (with the signal's details); gMutex held.
bool bInstallHandler(int iSignal, void (*fn)(int, siginfo_t*, void*), int iFlags) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = fn;
  sa.sa_flags = SA_SIGINFO | iFlags;
  sigemptyset(&sa.sa_mask);
  return bInstall(iSignal, sa);
}

// The route's handler of iSignal with its sink (none while it is kept) and
// way; the delivery thread runs first. gMutex held. False with errno.
bool bInstallRoute(int iSignal, fnSignalSink fnSink, eRoute eHow) {
  if (!bRoutable(iSignal)) {
    errno = EINVAL;
    return false;
  }
  if (!bStartDelivery()) return false;
  tSigState* s = &gStates[iSignal];
  s->fnRoute.store(fnSink);
  s->iHow.store(eHow);
  if (!bInstallHandler(iSignal, vRouteHandler, SA_RESTART)) {
    int iErr = errno;
    s->fnRoute.store(nullptr);
    errno = iErr;
    return false;
  }
  return true;
}

}  // namespace

bool bRouteSignal(int iSignal, fnSignalSink fnSink, eRoute eHow) {
  assert(bRoutable(iSignal) && fnSink != nullptr);
  std::lock_guard<std::mutex> g(gMutex);
  if (!bInstallRoute(iSignal, fnSink, eHow)) return false;
  tSigState* s = &gStates[iSignal];
  if (eHow == kRouteBlocked && !s->bBlockedByUs) {
    sigset_t one, old;
    sigemptyset(&one);
    sigaddset(&one, iSignal);
    pthread_sigmask(SIG_BLOCK, &one, &old);
    s->bBlockedByUs = sigismember(&old, iSignal) == 0;
  }
  s->bHandedOn = false;
  if (s->bKeep) {
    s->bKeep = false;
    if (s->bKept) {
      // The kept delivery reaches the sink now, as if it came now.
      s->bKept = false;
      s->bHandedOn = true;
      if (eHow == kRouteOnce) sigaction(iSignal, &s->rPrev, nullptr);
      unsigned char c = static_cast<unsigned char>(iSignal);
      vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
    }
  }
  return true;
}

bool bKeepSignal(int iSignal) {
  assert(bRoutable(iSignal));
  std::lock_guard<std::mutex> g(gMutex);
  if (!bInstallRoute(iSignal, nullptr, kRouteEvery)) return false;
  // The delivery thread looks at it under the same lock: no delivery comes
  // between the handler and this.
  gStates[iSignal].bKeep = true;
  return true;
}

bool bHookFaultSignal(int iSignal, fnSignalSink fnSink) {
  assert(iSignal > 0 && iSignal < kMaxSignal && !bRoutable(iSignal));
  std::lock_guard<std::mutex> g(gMutex);
  tSigState* s = &gStates[iSignal];
  s->fnFault.store(fnSink);
  if (!bInstallHandler(iSignal, vFaultHandler, SA_ONSTACK)) {
    int iErr = errno;
    s->fnFault.store(nullptr);
    errno = iErr;
    return false;
  }
  return true;
}

bool bIgnoreSignal(int iSignal) {
  assert(iSignal > 0 && iSignal < kMaxSignal);
  std::lock_guard<std::mutex> g(gMutex);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  return bInstall(iSignal, sa);
}

void vRestoreSignal(int iSignal) {
  assert(iSignal > 0 && iSignal < kMaxSignal);
  std::lock_guard<std::mutex> g(gMutex);
  tSigState* s = &gStates[iSignal];
  if (s->bSaved) sigaction(iSignal, &s->rPrev, nullptr);
  s->bSaved = false;
  s->bKeep = false;
  s->bKept = false;
  s->fnRoute.store(nullptr);
  s->fnFault.store(nullptr);
  if (s->bBlockedByUs) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, iSignal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    s->bBlockedByUs = false;
  }
}

bool bSignalIgnored(int iSignal) {
  struct sigaction sa;
  return sigaction(iSignal, nullptr, &sa) == 0 && (sa.sa_flags & SA_SIGINFO) == 0 &&
         sa.sa_handler == SIG_IGN;
}

void vStopSignalDelivery() {
  std::thread* t;
  {
    std::lock_guard<std::mutex> g(gMutex);
    t = gThread;
    gThread = nullptr;
  }
  if (t == nullptr) return;
  unsigned char c = 0;
  vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
  t->join();
  delete t;
}

void vAwaitSignalDeliveries() {
  {
    std::lock_guard<std::mutex> g(gMutex);
    if (gThread == nullptr) return;
  }
  std::unique_lock<std::mutex> g(gAwaitMutex);
  const uint64_t iMine = ++gAwaitAsked;
  const unsigned char c = kAwaitMark;
  vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
  gAwaitCv.wait(g, [&] { return gAwaitDone >= iMine; });
}

int iTakeUndeliveredSignal() {
  if (gPipe[0] >= 0) {
    for (;;) {
      struct pollfd p = {gPipe[0], POLLIN, 0};
      if (poll(&p, 1, 0) != 1) break;
      unsigned char c = 0;
      if (read(gPipe[0], &c, 1) != 1) break;
      if (c == kAwaitMark) continue;
      c &= static_cast<unsigned char>(~kNotPutBack);
      if (c != 0 && c < kMaxSignal) return c;
    }
  }
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int s : kRoutable) {
    if (!sigismember(&pending, s)) continue;
    // Pending but not blocked here (another thread may take it): leave it.
    sigset_t mine;
    if (pthread_sigmask(SIG_BLOCK, nullptr, &mine) != 0 || !sigismember(&mine, s)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    struct timespec tZero = {0, 0};
    if (sigtimedwait(&one, nullptr, &tZero) == s) return s;
  }
  return 0;
}

void vDieBySignal(int iSignal) {
  signal(iSignal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, iSignal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(iSignal);
  // Still here (the default action ignores it): end anyway.
  _exit(128 + iSignal);
}

}  // namespace pf
