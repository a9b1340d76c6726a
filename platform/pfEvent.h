/*
** Events, alertable waits and wait registrations: the stand-ins for the
** Windows event objects, SleepEx/WaitForSingleObjectEx with their completion
** routines, and RegisterWaitForSingleObject. Used by the events and pools of
** qmLibs (cEvent, cPool), the worker threads and the disk files, whose
** overlapped-write completions run on the issuing thread during its next
** alertable wait.
**
** Semantics kept from Windows:
**   - A manual-reset event stays signalled until reset and releases every
**     waiter; an auto-reset event releases one waiter and resets itself (with
**     no waiter it stays signalled until one comes).
**   - A pulse releases the threads waiting at that moment (manual: all,
**     auto: one) and leaves the event unsignalled; nobody waiting, nothing
**     happens.
**   - An alertable wait first runs the completions queued to the calling
**     thread; when any ran it returns kWaitIoCompletion without waiting.
**
** Thread-safety: every tEvent operation may be called from any thread. The
** completion queue is per thread: vQueueCompletion queues to the calling
** thread only. A tWaitRegistration's callback runs on a thread of its own.
*/
#pragma once
#include <cstdint>

namespace pf {

// Results of a wait, with their Windows values.
enum : uint32_t {
  kWaitObject0 = 0,
  kWaitIoCompletion = 0xC0,
  kWaitTimeout = 258,
  kWaitFailed = 0xFFFFFFFF,
};
// A wait without a time limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

struct tEventState;

class tEvent {
 public:
  explicit tEvent(bool bManualReset);
  ~tEvent();
  tEvent(const tEvent&) = delete;
  tEvent& operator=(const tEvent&) = delete;

  void vSet();
  void vReset();
  void vPulse();
  // Waits until the event releases this thread or iMs milliseconds pass
  // (kInfinite: no limit). Returns kWaitObject0, kWaitTimeout, or
  // kWaitIoCompletion (alertable waits only, when completions ran).
  uint32_t uWait(uint32_t iMs, bool bAlertable);
  bool bManualReset() const;
  // Threads blocked in uWait now (for diagnostics and tests).
  int iWaitingThreads() const;

 private:
  friend struct tEventAccess;
  tEventState* m_p;
};

// A pollable event: a descriptor (eventfd) that polls readable while the
// event is set, so that a thread can wait for it beside pipes, terminals and
// child processes (pfChildIo.h, pfTty.h). Manual reset: set stays set until
// vReset. Used by orv's run flag, the log window's wake-up and the process
// object's stop event. Set, reset and wait from any thread. An event belongs
// to its process: a child made by fork (tests run code in such children)
// gets a descriptor of its own in the same state, so that neither process
// sets the other's.
class tPollEvent {
 public:
  tPollEvent();
  ~tPollEvent();
  tPollEvent(const tPollEvent&) = delete;
  tPollEvent& operator=(const tPollEvent&) = delete;

  // False when the system gave no descriptor (errno and the last error are
  // set then); such an event is never set.
  bool bValid() const { return m_fd >= 0; }
  void vSet();
  void vReset();
  // Waits up to iMs milliseconds (-1: without limit) for the event; true
  // when it is set.
  bool bWait(int iMs) const;
  // The descriptor, for the waits of the platform layer.
  int iFd() const { return m_fd; }

 private:
  friend struct tPollEventRegistry;
  int m_fd = -1;
};

// A completion routine queued to the calling thread; it runs during that
// thread's next alertable wait or sleep.
typedef void (*fnCompletion)(void* pArg);
void vQueueCompletion(fnCompletion fn, void* pArg);
// Runs the calling thread's queued completions (also those queued while they
// run); true when at least one ran.
bool bRunCompletions();
// Sleeps iMs milliseconds (kInfinite: until a completion is queued, which only
// the thread itself can do, so callers pass a finite time). Alertable: returns
// kWaitIoCompletion at once when completions ran, else 0 after the sleep.
uint32_t uSleep(uint32_t iMs, bool bAlertable);

// A registered wait: a thread of its own waits on the event with the time-out
// again and again and calls fn(pCtx, bTimedOut) after each wake-up: with
// false when the event released it, with true when the time-out passed.
class tWaitRegistration;
typedef void (*fnWaitCallback)(void* pCtx, bool bTimedOut);
// Null when the thread cannot be started (last error set).
tWaitRegistration* pRegisterWait(tEvent* pEvent, fnWaitCallback fn, void* pCtx,
                                 uint32_t iMs);
// Ends the registration, waiting for a running callback to finish. Must not
// be called from the callback itself.
void vUnregisterWait(tWaitRegistration* pReg);

}  // namespace pf
