// Events of qmLibs: set, pulse, timed alertable waits, and the registered
// time-out callback.
#include "qmLibs/cEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(CEvent, MadeUnsignalledWithItsName) {
  cEvent* o = nullptr;
  ASSERT_EQ(rcEvent(&o, 1), 0);
  EXPECT_STREQ(o->szName, "Anonymouse Event Name");
  EXPECT_EQ(o->bManualReset, 1u);
  EXPECT_EQ(o->hWait, nullptr);
  EXPECT_EQ(o->hEvent->uWait(0, false), pf::kWaitTimeout);
  vEvent(&o);
  EXPECT_EQ(o, nullptr);
  vEvent(&o);  // a cleared pointer is fine
}

TEST(CEvent, SetReleasesAWaitingThread) {
  cEvent* o = nullptr;
  ASSERT_EQ(rcEvent(&o, 0), 0);
  std::atomic<bool> bDone{false};
  std::thread t([&] {
    EXPECT_EQ(rcWaitForEvent(o, kEventInfinite), 0);
    bDone = true;
  });
  while (o->hEvent->iWaitingThreads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(bDone.load());
  EXPECT_EQ(rcSetEvent(o), 0);
  t.join();
  EXPECT_TRUE(bDone.load());
  // Auto reset: the signal went to the waiter.
  EXPECT_EQ(o->hEvent->uWait(0, false), pf::kWaitTimeout);
  vEvent(&o);
}

TEST(CEvent, PulseReleasesWaitersAndATimedWaitEndsWithSuccess) {
  cEvent* o = nullptr;
  ASSERT_EQ(rcEvent(&o, 1), 0);
  std::atomic<int> iBack{0};
  std::thread t1([&] { iBack += rcWaitForEvent(o, kEventInfinite) == 0; });
  std::thread t2([&] { iBack += rcWaitForEvent(o, kEventInfinite) == 0; });
  while (o->hEvent->iWaitingThreads() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(rcPulseEvent(o), 0);
  t1.join();
  t2.join();
  EXPECT_EQ(iBack.load(), 2);
  // Nothing signalled now: a timed wait runs out and still succeeds.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rcWaitForEvent(o, 20), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20));
  vEvent(&o);
}

struct tCounts {
  std::atomic<int> iTimeOuts{0};
  std::atomic<int> iPulses{0};
};
void vCount(void* pv, bool bTimedOut) {
  auto* c = static_cast<tCounts*>(pv);
  if (bTimedOut) {
    ++c->iTimeOuts;
  } else {
    ++c->iPulses;
  }
}

TEST(CEvent, RegisteredHandlerRunsOnTimeOutsAndPulsesUntilRemoved) {
  cEvent* o = nullptr;
  ASSERT_EQ(rcEvent(&o, 1), 0);
  tCounts c;
  ASSERT_EQ(rcRegisterTimeHandler(o, vCount, &c, 10), 0);
  EXPECT_NE(o->hWait, nullptr);
  while (c.iTimeOuts.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  while (c.iPulses.load() == 0) {
    rcPulseEvent(o);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  vUnregisterTimeHandler(o);
  EXPECT_EQ(o->hWait, nullptr);
  int iSeen = c.iTimeOuts.load() + c.iPulses.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(c.iTimeOuts.load() + c.iPulses.load(), iSeen);
  // vEvent also ends a registration that is still there.
  ASSERT_EQ(rcRegisterTimeHandler(o, vCount, &c, 10), 0);
  vEvent(&o);
}

int giCompleted = 0;
void vComplete(void*) { ++giCompleted; }

TEST(CEvent, WaitRunsQueuedCompletions) {
  cEvent* o = nullptr;
  ASSERT_EQ(rcEvent(&o, 1), 0);
  giCompleted = 0;
  pf::vQueueCompletion(vComplete, nullptr);
  EXPECT_EQ(rcWaitForEvent(o, kEventInfinite), 0);
  EXPECT_EQ(giCompleted, 1);
  vEvent(&o);
}

}  // namespace
