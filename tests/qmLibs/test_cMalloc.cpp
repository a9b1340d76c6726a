// The counted allocator and the locks: counts per kind of call, failed
// allocations counted and null, the statistics lines, out of memory as
// result 5 for its users, exact counts from many threads, and the locked
// calls.
#include "qmLibs/cMalloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmLibs/tTmStats.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"

// Under the address or the thread sanitizer an impossible allocation must
// return null as it does in the plain build, not end the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

TEST(cMalloc, CountsEachKindOfCall) {
  cMalloc* m = nullptr;
  ASSERT_EQ(rcMalloc(&m), 0);
  EXPECT_EQ(iMallocCount(m) + iReallocCount(m) + iFreeCount(m), 0u);
  void* a = pvMallocCnt(m, 10);
  void* b = pvMallocCnt(m, 20);
  void* c = pvMallocCnt(m, 30);
  ASSERT_TRUE(a && b && c);
  for (int i = 0; i < 30; i++) EXPECT_EQ(static_cast<char*>(c)[i], 0);  // zero-filled
  b = pvReallocCnt(m, b, 4000);
  ASSERT_NE(b, nullptr);
  vFreeCnt(m, a);
  vFreeCnt(m, b);
  vFreeCnt(m, c);
  vFreeCnt(m, nullptr);        // not counted
  vFreeCnt(nullptr, nullptr);  // no allocator: nothing
  EXPECT_EQ(iMallocCount(m), 3u);
  EXPECT_EQ(iReallocCount(m), 1u);
  EXPECT_EQ(iFreeCount(m), 3u);
  // The statistics lines.
  qmtest::tScratch dir;
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  ASSERT_EQ(rcBgnTraceA(o, dir.sFile("trace.txt").c_str(), "w"), 0);
  vShowStatsMalloc(m, o);
  std::string s = qmtest::readFile(dir.sFile("trace.txt"));
  EXPECT_NE(s.find("] [Stat]          Malloc:         3\n"), std::string::npos) << s;
  EXPECT_NE(s.find("] [Stat]         Realloc:         1\n"), std::string::npos);
  EXPECT_NE(s.find("] [Stat]            Free:         3\n"), std::string::npos);
  EXPECT_LT(s.find("Malloc:"), s.find("Realloc:"));
  EXPECT_LT(s.find("Realloc:"), s.find("Free:"));
  vSingleton(&o);
  vMalloc(&m);
  EXPECT_EQ(m, nullptr);
}

TEST(cMalloc, AFailedAllocationIsNullAndStillCounted) {
  cMalloc* m = nullptr;
  ASSERT_EQ(rcMalloc(&m), 0);
  EXPECT_EQ(pvMallocCnt(m, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(iMallocCount(m), 1u);
  void* p = pvMallocCnt(m, 8);
  EXPECT_EQ(pvReallocCnt(m, p, SIZE_MAX / 2), nullptr);  // the old block stays
  EXPECT_EQ(iReallocCount(m), 1u);
  vFreeCnt(m, p);
  EXPECT_EQ(iFreeCount(m), 1u);
  vMalloc(&m);
}

TEST(cMalloc, UsersReportOutOfMemoryAsResult5) {
  qmtest::tScratch dir;
  tTmStats* tm = nullptr;
  qmtest::tCaptureStream cap(gOut);
  // Slots for four thousand million timers do not fit in memory.
  EXPECT_EQ(rcTmInitial(&tm, 0xFFFFFFFFu), 5);
  EXPECT_EQ(tm, nullptr);
  std::string s = cap.sStop();
  EXPECT_NE(s.find("Error - メモリの取得に失敗しました。\n"), std::string::npos) << s;
  EXPECT_NE(s.find("関数 rcTmInitial() が異常終了しました。"), std::string::npos) << s;
}

TEST(cMalloc, CountsFromManyThreadsAddUp) {
  cMalloc* m = nullptr;
  ASSERT_EQ(rcMalloc(&m), 0);
  std::vector<std::thread> th;
  for (int t = 0; t < 8; t++)
    th.emplace_back([m] {
      for (int i = 0; i < 2000; i++) {
        void* p = pvMallocCnt(m, 16 + i % 64);
        p = pvReallocCnt(m, p, 128);
        vFreeCnt(m, p);
      }
    });
  for (auto& t : th) t.join();
  EXPECT_EQ(iMallocCount(m), 16000u);
  EXPECT_EQ(iReallocCount(m), 16000u);
  EXPECT_EQ(iFreeCount(m), 16000u);
  vMalloc(&m);
}

// Locked calls: the callback runs under the lock and its result is returned
// unchanged.
struct Counter {
  cCriticalSection* oCs;
  int iValue;
};
void AddOne(Counter* c, int* piHeld) {
  // The lock is re-entrant for its owner and held: a second thread cannot
  // take it now.
  bool bOthers = false;
  std::thread([&] {
    bOthers = c->oCs->oMutex.try_lock();
    if (bOthers) c->oCs->oMutex.unlock();
  }).join();
  if (!bOthers) (*piHeld)++;
  c->iValue++;
}
rc_t ReturnIt(int* pi) { return *pi; }

TEST(cCriticalSection, LockedCallsRunUnderTheLockAndPassTheResultUp) {
  Counter c = {nullptr, 0};
  ASSERT_EQ(rcCriticalSection(&c.oCs), 0);
  int iHeld = 0;
  vLockedCall(c.oCs, AddOne, &c, &iHeld);
  vEnterCriticalSection(c.oCs);
  vLockedCall(c.oCs, AddOne, &c, &iHeld);  // re-entered by its owner
  vLeaveCriticalSection(c.oCs);
  EXPECT_EQ(c.iValue, 2);
  EXPECT_EQ(iHeld, 2);
  for (int want : {0, 5, 44, -1}) {
    int v = want;
    EXPECT_EQ(rcLockedCall(c.oCs, ReturnIt, &v), want);
  }
  vDeleteCriticalSection(&c.oCs);
  EXPECT_EQ(c.oCs, nullptr);
}

}  // namespace
