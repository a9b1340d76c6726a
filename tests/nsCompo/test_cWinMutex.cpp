// The locks: the named lock taken by one holder at a time, "already
// aquired" for a second one that does not wait, a waiting second one that
// gets it when the first is gone; both locks recursive for their holder and
// exclusive for every other thread.
#include "nsCompo/cMutex.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "nsCompo/cException.h"
#include "qmTestKit.h"

namespace {

using namespace nsCompo;

std::string uniqueName() { return "nsCompoTest" + std::to_string(getpid()); }

// Takes m twice (recursive for its holder) while another thread asks for
// it: the other thread gets it only after both releases. The pause only
// lets the other thread reach its lock call; a slow start weakens the check
// but never fails it.
void vExpectHeldAgainstOtherThreads(cMutex& m) {
  std::mutex mxOrder;
  std::vector<std::string> vOrder;
  std::atomic<bool> bAsking{false};
  m.lock();
  m.lock();
  std::thread t([&] {
    bAsking = true;
    m.lock();
    {
      std::lock_guard<std::mutex> g(mxOrder);
      vOrder.push_back("other thread");
    }
    m.unlock();
  });
  while (!bAsking) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard<std::mutex> g(mxOrder);
    vOrder.push_back("holder");
  }
  m.unlock();
  m.unlock();
  t.join();
  EXPECT_EQ(vOrder, (std::vector<std::string>{"holder", "other thread"}));
}

TEST(WinMutex, ExistsWhileHeld) {
  const std::string n = uniqueName();
  {
    cWinMutex owner(n, true);
    try {
      cWinMutex other(n, false);
      FAIL() << "no exception";
    } catch (const cNamedMtxExists& e) {
      EXPECT_EQ(e.message(), "Identified \"" + n + "\" mutex already aquired.");
      EXPECT_EQ(e.code(), 3);
    }
  }
  cWinMutex again(n, false);  // free now
  vExpectHeldAgainstOtherThreads(again);
}

// The first holder goes only once the second one says it waits: the second
// one must then have waited for it. The first holder takes and releases
// the lock on a thread of its own, as a lock is released by the thread that
// holds it.
TEST(WinMutex, OwnWaitsForTheHolder) {
  const std::string n = uniqueName();
  std::atomic<bool> bFirstHeld{false};
  std::atomic<bool> bFirstGone{false};
  qmtest::tCaptureFd oOut(STDOUT_FILENO);
  std::thread t([&] {
    cWinMutex first(n, true);
    bFirstHeld = true;
    // A generous bound only keeps a lock that never says it waits from
    // hanging the test; the check below then fails.
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!qmtest::contains(oOut.sText(), "Waiting for end of same process.\n") &&
           std::chrono::steady_clock::now() < tEnd)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bFirstGone = true;
  });
  while (!bFirstHeld) std::this_thread::yield();
  {
    cWinMutex second(n, true);
    EXPECT_TRUE(bFirstGone.load()) << "the second holder did not wait for the first";
    t.join();
  }
  EXPECT_EQ(oOut.sStop(), "Waiting for end of same process.\n");
}

TEST(CriticalSection, RecursiveForItsHolderExclusiveForOthers) {
  cCriticalSection cs;
  vExpectHeldAgainstOtherThreads(cs);
}

}  // namespace
