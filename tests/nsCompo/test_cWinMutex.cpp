// The named lock: taken by one holder at a time, "already aquired" for a
// second one that does not wait.
#include "nsCompo/cMutex.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "nsCompo/cException.h"

namespace {

using namespace nsCompo;

std::string uniqueName() { return "nsCompoTest" + std::to_string(getpid()); }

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
  again.lock();
  again.lock();  // recursive for its holder
  again.unlock();
  again.unlock();
}

TEST(WinMutex, OwnWaitsForTheHolder) {
  const std::string n = uniqueName();
  auto* pFirst = new cWinMutex(n, true);
  std::thread t([pFirst] {
    usleep(50000);
    delete pFirst;
  });
  testing::internal::CaptureStdout();
  cWinMutex second(n, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Waiting for end of same process.\n");
  t.join();
}

TEST(CriticalSection, Recursive) {
  cCriticalSection cs;
  cs.lock();
  cs.lock();
  cs.unlock();
  cs.unlock();
  std::thread([&] { cLockGuard g(cs); }).join();
}

}  // namespace
