/*
** Events as a mutex and a condition variable, the per-thread completion
** queue of alertable waits, and registered waits on a thread of their own
** (see pfEvent.h for the semantics).
**
** Each waiting thread owns a waiter node on its stack, listed in arrival
** order under the event's mutex. Set and pulse mark nodes released rather
** than flipping a flag, so a pulse reaches exactly the threads that were
** waiting when it happened, and an auto-reset event releases exactly one.
*/
#include "platform/pfEvent.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/pfError.h"

namespace pf {

namespace {
struct tWaiter {
  bool bReleased = false;
};
}  // namespace

struct tEventState {
  std::mutex mu;
  std::condition_variable cv;
  bool bManual = false;
  bool bSignalled = false;
  std::list<tWaiter*> lWaiters;  // oldest first
};

struct tEventAccess {
  // The wait itself; pbStop (registered waits) ends it early when set under
  // the event's mutex.
  static uint32_t uWait(tEvent* pEvent, uint32_t iMs, const bool* pbStop) {
    tEventState* p = pEvent->m_p;
    std::unique_lock<std::mutex> lk(p->mu);
    if (p->bSignalled) {
      if (!p->bManual) p->bSignalled = false;
      return kWaitObject0;
    }
    if (iMs == 0) return kWaitTimeout;
    tWaiter w;
    auto it = p->lWaiters.insert(p->lWaiters.end(), &w);
    const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs);
    while (!w.bReleased && !(pbStop != nullptr && *pbStop)) {
      if (iMs == kInfinite) {
        p->cv.wait(lk);
      } else if (p->cv.wait_until(lk, tDeadline) == std::cv_status::timeout) {
        break;
      }
    }
    p->lWaiters.erase(it);
    return w.bReleased ? kWaitObject0 : kWaitTimeout;
  }
  static void vWakeAll(tEvent* pEvent) {
    std::lock_guard<std::mutex> lk(pEvent->m_p->mu);
    pEvent->m_p->cv.notify_all();
  }
  static std::mutex& mu(tEvent* pEvent) { return pEvent->m_p->mu; }
};

tEvent::tEvent(bool bManualReset) : m_p(new tEventState) { m_p->bManual = bManualReset; }

tEvent::~tEvent() { delete m_p; }

bool tEvent::bManualReset() const { return m_p->bManual; }

int tEvent::iWaitingThreads() const {
  std::lock_guard<std::mutex> lk(m_p->mu);
  int n = 0;
  for (tWaiter* w : m_p->lWaiters)
    if (!w->bReleased) ++n;
  return n;
}

void tEvent::vSet() {
  std::lock_guard<std::mutex> lk(m_p->mu);
  if (m_p->bManual) {
    m_p->bSignalled = true;
    for (tWaiter* w : m_p->lWaiters) w->bReleased = true;
  } else {
    tWaiter* pFirst = nullptr;
    for (tWaiter* w : m_p->lWaiters) {
      if (!w->bReleased) {
        pFirst = w;
        break;
      }
    }
    // A waiting thread consumes the signal at once; without one it stays.
    if (pFirst != nullptr) {
      pFirst->bReleased = true;
    } else {
      m_p->bSignalled = true;
    }
  }
  m_p->cv.notify_all();
}

void tEvent::vReset() {
  std::lock_guard<std::mutex> lk(m_p->mu);
  m_p->bSignalled = false;
}

void tEvent::vPulse() {
  std::lock_guard<std::mutex> lk(m_p->mu);
  for (tWaiter* w : m_p->lWaiters) {
    if (w->bReleased) continue;
    w->bReleased = true;
    if (!m_p->bManual) break;
  }
  m_p->bSignalled = false;
  m_p->cv.notify_all();
}

uint32_t tEvent::uWait(uint32_t iMs, bool bAlertable) {
  if (bAlertable && bRunCompletions()) return kWaitIoCompletion;
  return tEventAccess::uWait(this, iMs, nullptr);
}

// ---- completions of alertable waits ----

namespace {
thread_local std::deque<std::pair<fnCompletion, void*>> gCompletions;
}

void vQueueCompletion(fnCompletion fn, void* pArg) { gCompletions.emplace_back(fn, pArg); }

bool bRunCompletions() {
  bool bRan = false;
  while (!gCompletions.empty()) {
    auto c = gCompletions.front();
    gCompletions.pop_front();
    c.first(c.second);
    bRan = true;
  }
  return bRan;
}

uint32_t uSleep(uint32_t iMs, bool bAlertable) {
  if (bAlertable && bRunCompletions()) return kWaitIoCompletion;
  if (iMs == kInfinite) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(iMs));
  return 0;
}

// ---- registered waits ----

class tWaitRegistration {
 public:
  tEvent* pEvent = nullptr;
  fnWaitCallback fn = nullptr;
  void* pCtx = nullptr;
  uint32_t iMs = 0;
  bool bStop = false;  // under the event's mutex
  std::thread th;

  void vRun() {
    for (;;) {
      uint32_t r = tEventAccess::uWait(pEvent, iMs, &bStop);
      {
        std::lock_guard<std::mutex> lk(tEventAccess::mu(pEvent));
        if (bStop) return;
      }
      fn(pCtx, r == kWaitTimeout);
    }
  }
};

tWaitRegistration* pRegisterWait(tEvent* pEvent, fnWaitCallback fn, void* pCtx, uint32_t iMs) {
  tWaitRegistration* p = new tWaitRegistration;
  p->pEvent = pEvent;
  p->fn = fn;
  p->pCtx = pCtx;
  p->iMs = iMs;
  try {
    p->th = std::thread(&tWaitRegistration::vRun, p);
  } catch (const std::system_error& e) {
    uSetLastErrorFromErrno(e.code().value() != 0 ? e.code().value() : EAGAIN);
    delete p;
    return nullptr;
  }
  return p;
}

void vUnregisterWait(tWaitRegistration* pReg) {
  if (pReg == nullptr) return;
  {
    std::lock_guard<std::mutex> lk(tEventAccess::mu(pReg->pEvent));
    pReg->bStop = true;
  }
  tEventAccess::vWakeAll(pReg->pEvent);
  pReg->th.join();
  delete pReg;
}

// ---- pollable events ----

// The live pollable events. An eventfd is shared with a child made by fork;
// the child's handler gives each event a descriptor of its own (the same
// number, the same state). The programs start children with vfork, which
// runs no such handler.
struct tPollEventRegistry {
  // Never destroyed: events die in exit-time teardowns too.
  static std::mutex& mu() {
    static std::mutex* m = new std::mutex;
    return *m;
  }
  static std::set<tPollEvent*>& live() {
    static std::set<tPollEvent*>* s = new std::set<tPollEvent*>;
    return *s;
  }
  static void vBeforeFork() { mu().lock(); }
  static void vAfterForkParent() { mu().unlock(); }
  static void vAfterForkChild() {
    for (tPollEvent* e : live()) {
      struct pollfd p = {e->m_fd, POLLIN, 0};
      const bool bSet = poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
      int fd = eventfd(bSet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (fd < 0) continue;
      dup3(fd, e->m_fd, O_CLOEXEC);
      close(fd);
    }
    mu().unlock();
  }
  static void vAdd(tPollEvent* e) {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(vBeforeFork, vAfterForkParent, vAfterForkChild); });
    std::lock_guard<std::mutex> lk(mu());
    live().insert(e);
  }
  static void vRemove(tPollEvent* e) {
    std::lock_guard<std::mutex> lk(mu());
    live().erase(e);
  }
};

tPollEvent::tPollEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_fd < 0) {
    uSetLastErrorFromErrno();
    return;
  }
  tPollEventRegistry::vAdd(this);
}

tPollEvent::~tPollEvent() {
  if (m_fd < 0) return;
  tPollEventRegistry::vRemove(this);
  close(m_fd);
}

void tPollEvent::vSet() {
  if (m_fd < 0) return;
  uint64_t u = 1;
  ssize_t r = write(m_fd, &u, sizeof u);  // a full counter is set all the same
  (void)r;
}

void tPollEvent::vReset() {
  if (m_fd < 0) return;
  uint64_t u;
  ssize_t r = read(m_fd, &u, sizeof u);  // nothing to read: already reset
  (void)r;
}

bool tPollEvent::bWait(int iMs) const {
  if (m_fd < 0) return false;
  const auto tDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMs < 0 ? 0 : iMs);
  for (;;) {
    int iLeft = -1;
    if (iMs >= 0) {
      auto d = std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - std::chrono::steady_clock::now());
      iLeft = d.count() < 0 ? 0 : static_cast<int>(d.count());
    }
    struct pollfd p = {m_fd, POLLIN, 0};
    int n = poll(&p, 1, iLeft);
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & POLLIN) != 0;
  }
}

}  // namespace pf
