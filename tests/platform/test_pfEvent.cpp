// Events with the Windows semantics (manual and auto reset, set, pulse, timed
// waits), completions run by alertable waits, registered waits, and the
// pollable event.
#include "platform/pfEvent.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Waits until n threads are blocked in the event: a pulse only reaches
// threads already waiting.
void vWaitUntil(const pf::tEvent& ev, int n) {
  while (ev.iWaitingThreads() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PfEvent, ManualResetStaysSignalledUntilReset) {
  pf::tEvent ev(true);
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
  ev.vSet();
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitObject0);
  EXPECT_EQ(ev.uWait(10, false), pf::kWaitObject0);
  ev.vReset();
  EXPECT_EQ(ev.uWait(10, false), pf::kWaitTimeout);
}

TEST(PfEvent, AutoResetReleasesOneWaitEachSet) {
  pf::tEvent ev(false);
  ev.vSet();
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitObject0);
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
}

TEST(PfEvent, ManualSetReleasesEveryWaiter) {
  pf::tEvent ev(true);
  std::atomic<int> iReleased{0};
  std::vector<std::thread> th;
  for (int i = 0; i < 4; ++i)
    th.emplace_back([&] {
      if (ev.uWait(pf::kInfinite, false) == pf::kWaitObject0) ++iReleased;
    });
  vWaitUntil(ev, 4);
  ev.vSet();
  for (auto& t : th) t.join();
  EXPECT_EQ(iReleased.load(), 4);
}

TEST(PfEvent, AutoSetWithWaitersReleasesExactlyOne) {
  pf::tEvent ev(false);
  std::atomic<int> iReleased{0};
  std::vector<std::thread> th;
  for (int i = 0; i < 3; ++i)
    th.emplace_back([&] {
      if (ev.uWait(500, false) == pf::kWaitObject0) ++iReleased;
    });
  vWaitUntil(ev, 3);
  ev.vSet();
  for (auto& t : th) t.join();
  EXPECT_EQ(iReleased.load(), 1);
  // The signal was consumed by the waiter, not kept.
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
}

TEST(PfEvent, PulseReleasesCurrentWaitersAndLeavesUnsignalled) {
  struct {
    bool bManual;
    int iExpected;
  } cases[] = {{true, 3}, {false, 1}};
  for (auto& c : cases) {
    pf::tEvent ev(c.bManual);
    std::atomic<int> iReleased{0};
    std::vector<std::thread> th;
    for (int i = 0; i < 3; ++i)
      th.emplace_back([&] {
          if (ev.uWait(500, false) == pf::kWaitObject0) ++iReleased;
      });
    vWaitUntil(ev, 3);
    ev.vPulse();
    for (auto& t : th) t.join();
    EXPECT_EQ(iReleased.load(), c.iExpected) << "manual " << c.bManual;
    EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
  }
}

TEST(PfEvent, PulseWithoutWaitersIsLost) {
  pf::tEvent ev(true);
  ev.vPulse();
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
}

TEST(PfEvent, TimedWaitTimesOut) {
  pf::tEvent ev(false);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ev.uWait(30, false), pf::kWaitTimeout);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
}

int giCompleted = 0;
void vComplete(void* p) { giCompleted += *static_cast<int*>(p); }

TEST(PfEvent, AlertableWaitRunsQueuedCompletionsFirst) {
  pf::tEvent ev(true);
  int iAdd = 5;
  giCompleted = 0;
  pf::vQueueCompletion(vComplete, &iAdd);
  pf::vQueueCompletion(vComplete, &iAdd);
  // Not alertable: the completions stay queued.
  EXPECT_EQ(ev.uWait(0, false), pf::kWaitTimeout);
  EXPECT_EQ(giCompleted, 0);
  EXPECT_EQ(ev.uWait(pf::kInfinite, true), pf::kWaitIoCompletion);
  EXPECT_EQ(giCompleted, 10);
  EXPECT_EQ(ev.uWait(0, true), pf::kWaitTimeout);
  pf::vQueueCompletion(vComplete, &iAdd);
  EXPECT_EQ(pf::uSleep(pf::kInfinite, true), pf::kWaitIoCompletion);
  EXPECT_EQ(giCompleted, 15);
  EXPECT_EQ(pf::uSleep(1, true), 0u);
}

TEST(PfEvent, CompletionsArePerThread) {
  int iAdd = 1;
  giCompleted = 0;
  pf::vQueueCompletion(vComplete, &iAdd);
  std::thread([] { EXPECT_FALSE(pf::bRunCompletions()); }).join();
  EXPECT_TRUE(pf::bRunCompletions());
  EXPECT_EQ(giCompleted, 1);
}

struct tRegCtx {
  std::atomic<int> iSignalled{0};
  std::atomic<int> iTimedOut{0};
};
void vOnWait(void* p, bool bTimedOut) {
  auto* c = static_cast<tRegCtx*>(p);
  if (bTimedOut) {
    ++c->iTimedOut;
  } else {
    ++c->iSignalled;
  }
}

TEST(PfEvent, RegisteredWaitSeesPulsesAndTimeOuts) {
  pf::tEvent ev(true);
  tRegCtx ctx;
  pf::tWaitRegistration* pReg = pf::pRegisterWait(&ev, vOnWait, &ctx, 20);
  ASSERT_NE(pReg, nullptr);
  while (ctx.iTimedOut.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Pulse until one reaches the registered thread while it waits.
  while (ctx.iSignalled.load() == 0) {
    ev.vPulse();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pf::vUnregisterWait(pReg);
  int iAfter = ctx.iTimedOut.load() + ctx.iSignalled.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ctx.iTimedOut.load() + ctx.iSignalled.load(), iAfter);
}

TEST(PfEvent, UnregisterWithoutTimeLimitEndsTheWait) {
  pf::tEvent ev(false);
  tRegCtx ctx;
  pf::tWaitRegistration* pReg = pf::pRegisterWait(&ev, vOnWait, &ctx, pf::kInfinite);
  ASSERT_NE(pReg, nullptr);
  pf::vUnregisterWait(pReg);
  EXPECT_EQ(ctx.iTimedOut.load() + ctx.iSignalled.load(), 0);
}

TEST(PfPollEvent, StaysSetUntilResetAndWakesAWaiterOnAnotherThread) {
  pf::tPollEvent e;
  ASSERT_TRUE(e.bValid());
  EXPECT_GE(e.iFd(), 0);
  EXPECT_FALSE(e.bWait(0));
  EXPECT_FALSE(e.bWait(10)) << "nobody set it: the time runs out";
  e.vSet();
  e.vSet();
  EXPECT_TRUE(e.bWait(0));
  EXPECT_TRUE(e.bWait(-1)) << "manual reset: still set";
  e.vReset();
  EXPECT_FALSE(e.bWait(0)) << "one reset clears any number of sets";
  e.vReset();  // resetting a reset event does nothing
  EXPECT_FALSE(e.bWait(0));
  std::atomic<bool> bWoken{false};
  std::thread t([&] { bWoken = e.bWait(-1); });
  e.vSet();
  t.join();
  EXPECT_TRUE(bWoken);
}

// An event belongs to its process: a child made by fork starts in the
// parent's state, and what either then does stays its own.
TEST(PfPollEvent, AChildMadeByForkHasAnEventOfItsOwn) {
  for (bool bSetBefore : {false, true}) {
    SCOPED_TRACE(bSetBefore ? "set before the fork" : "reset before the fork");
    pf::tPollEvent e;
    ASSERT_TRUE(e.bValid());
    if (bSetBefore) e.vSet();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (e.bWait(0) != bSetBefore) _exit(10);
      if (bSetBefore) e.vReset(); else e.vSet();
      _exit(e.bWait(0) == !bSetBefore ? 0 : 11);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(e.bWait(0), bSetBefore) << "the child's change is not the parent's";
  }
}

}  // namespace
