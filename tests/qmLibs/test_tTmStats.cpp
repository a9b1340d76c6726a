// Timing slots: pairing per thread, totals over threads, pass counts, the
// elapsed-time guard, the report lines, the process object's ten slots, and
// slots timed at ticks the caller read (one reading ends one and starts the next).
#include "qmLibs/tTmStats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "support/qmTestUtil.h"

namespace {

// Sends gOut to a file for one scope and gives back what was written.
class TmStats : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcSingleton(&o), 0);
    ASSERT_EQ(rcTmInitial(&tm, 3), 0);
  }
  void TearDown() override {
    EXPECT_EQ(rcTmFinal(&tm), 0);
    EXPECT_EQ(tm, nullptr);
    vSingleton(&o);
  }
  cSingleton* o = nullptr;
  tTmStats* tm = nullptr;
  qmtest::tScratch dir;
};

// One tick read by the caller ends a slot and starts the next: each slot
// sums exactly the ticks between its own start and stop, and the pairing
// rules are those of the clock-reading calls.
TEST_F(TmStats, SlotsTimedAtTheCallersTicksChainOnOneReading) {
  const int64_t t0 = 5000000000;  // any tick: only differences count
  struct { uint32_t iSlot; int64_t iFrom, iTo; } chain[] = {
      {0, t0, t0 + 3000000}, {1, t0 + 3000000, t0 + 3500000}, {2, t0 + 3500000, t0 + 9500000},
      {0, t0 + 9500000, t0 + 10000000}};
  for (auto& c : chain) {
    ASSERT_EQ(rcTmStartAt(&tm, c.iSlot, c.iFrom), 0);
    ASSERT_EQ(rcTmStopAt(&tm, c.iSlot, c.iTo), 0);
  }
  const int64_t aExpectUs[] = {3500, 500, 6000};
  for (uint32_t i = 0; i < 3; ++i) {
    int64_t us = -1;
    ASSERT_EQ(rcTmGetElaps(&tm, i, &us), 0);
    EXPECT_EQ(us, aExpectUs[i]) << "slot " << i;
  }
  EXPECT_EQ(iTmPasses(tm, 0), 2);
  EXPECT_EQ(iTmPasses(tm, 1), 1);
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcTmStopAt(&tm, 1, t0), 35);  // not running
  ASSERT_EQ(rcTmStartAt(&tm, 1, t0), 0);
  EXPECT_EQ(rcTmStartAt(&tm, 1, t0), 35);  // running
  ASSERT_EQ(rcTmStopAt(&tm, 1, t0), 0);
  cap.sStop();
}

TEST_F(TmStats, UnpairedCallsFailWith35AndNameTheMissingPartner) {
  struct { bool bStartTwice; const char* szPartner; } cases[] = {
      {true, "rcOnRepThrStop"}, {false, "rcOnRepThrStart"}};
  for (auto& c : cases) {
    qmtest::tCaptureStream cap(gOut);
    if (c.bStartTwice) {
      ASSERT_EQ(rcTmStart(&tm, 1), 0);
      EXPECT_EQ(rcTmStart(&tm, 1), 35);
      ASSERT_EQ(rcTmStop(&tm, 1), 0);  // the first start still pairs
    } else {
      EXPECT_EQ(rcTmStop(&tm, 1), 35);
    }
    std::string s = cap.sStop();
    EXPECT_NE(s.find(std::string("Error - 呼び出しが ") + c.szPartner + " と対になっていません。Term=1 Tid="),
              std::string::npos)
        << s;
  }
  int64_t us = -1;
  EXPECT_EQ(rcTmGetElaps(&tm, 1, &us), 0);
  EXPECT_GE(us, 0);
  EXPECT_EQ(rcTmStart(nullptr, 0), 35);
  tTmStats* none = nullptr;
  EXPECT_EQ(rcTmStop(&none, 0), 35);
}

TEST_F(TmStats, ElapsedWhileRunningIsRefused) {
  ASSERT_EQ(rcTmStart(&tm, 0), 0);
  int64_t us = 0;
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcTmGetElaps(&tm, 0, &us), 35);
    EXPECT_NE(cap.sStop().find("Error - rcTmStop(0) よりも後に呼び出してください。"), std::string::npos);
  }
  ASSERT_EQ(rcTmStop(&tm, 0), 0);
  EXPECT_EQ(rcTmGetElaps(&tm, 0, &us), 0);
  // Another thread that never started the slot is not running.
  std::thread([&] { EXPECT_EQ(rcTmGetElaps(&tm, 0, &us), 0); }).join();
}

TEST_F(TmStats, InterleavedThreadsSumTheirTimesInOneSlot) {
  // Each thread holds its pair open at least 20 ms (a sleep never ends
  // early), so the slot holds at least 40 ms.
  std::vector<std::thread> th;
  for (int t = 0; t < 2; t++)
    th.emplace_back([&] {
      ASSERT_EQ(rcTmStart(&tm, 2), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(rcTmStop(&tm, 2), 0);
    });
  for (auto& t : th) t.join();
  int64_t us = 0;
  ASSERT_EQ(rcTmGetElaps(&tm, 2, &us), 0);
  EXPECT_GE(us, 40000);
  EXPECT_EQ(iTmPasses(tm, 2), 2);
  EXPECT_EQ(iTmThreads(tm), 2u);
}

TEST_F(TmStats, ManyThreadsCountEveryPass) {
  std::vector<std::thread> th;
  for (int t = 0; t < 8; t++)
    th.emplace_back([&] {
      for (int i = 0; i < 500; i++) {
        ASSERT_EQ(rcTmStart(&tm, 0), 0);
        ASSERT_EQ(rcTmStop(&tm, 0), 0);
      }
    });
  for (auto& t : th) t.join();
  EXPECT_EQ(iTmPasses(tm, 0), 4000);
  EXPECT_EQ(iTmThreads(tm), 8u);
  // Each thread kept its own entry: eight of them, 500 passes each.
  for (const tTmThread* p = tm->pThreads.load(); p != nullptr; p = p->pNext)
    EXPECT_EQ(p->aCells[0].iPasses.load(), 500);
}

TEST_F(TmStats, PassCountStopsAtItsMaximum) {
  // The thread's entry, made by a first pass, brought to the maximum.
  ASSERT_EQ(rcTmStart(&tm, 1), 0);
  ASSERT_EQ(rcTmStop(&tm, 1), 0);
  ASSERT_EQ(iTmThreads(tm), 1u);
  tm->pThreads.load()->aCells[1].iPasses = 2147483647;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcTmStart(&tm, 1), 35);
  EXPECT_EQ(iTmPasses(tm, 1), 2147483647);
  EXPECT_NE(cap.sStop().find("Error - rcTmStart(1) の通過回数が最大値 2,147,483,647 を超えました 。"),
            std::string::npos);
  EXPECT_EQ(rcTmStop(&tm, 1), 0);
}

TEST_F(TmStats, ReportWritesOverheadAndOneLinePerUsedSlot) {
  std::string sTrace = dir.sFile("trace.txt");
  ASSERT_EQ(rcBgnTraceA(o, sTrace.c_str(), "w"), 0);
  size_t iBefore = qmtest::readFile(sTrace).size();
  vShowDetailsTmStats(tm);  // no passes: nothing
  EXPECT_EQ(qmtest::readFile(sTrace).size(), iBefore);
  EXPECT_EQ(tm->iUsedSlots, 0u);
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(rcTmStart(&tm, 2), 0);
    ASSERT_EQ(rcTmStop(&tm, 2), 0);
  }
  vShowDetailsTmStats(tm);
  EXPECT_EQ(tm->iUsedSlots, 1u);
  std::string s = qmtest::readFile(sTrace).substr(iBefore);
  std::regex reOverhead(
      R"(\[Stat\] Total overhead time is [ 0-9,]{9,} μsec with     1,000 times repetition\.\n)");
  EXPECT_TRUE(std::regex_search(s, reOverhead)) << s;
  std::regex rePeriod(R"(\[Stat\] Period\[    2\]           3 times passed\.[ 0-9,]{15,} μsec\.\n)");
  EXPECT_TRUE(std::regex_search(s, rePeriod)) << s;
  EXPECT_EQ(qmtest::CountLines(s, "Period["), 1);
}

TEST_F(TmStats, TheProcessObjectHasTenSlots) {
  ASSERT_NE(o->rTmStats, nullptr);
  EXPECT_EQ(iNumRowsVector(o->rTmStats->oSlots), 10u);
  EXPECT_EQ(rcGlobalTmStart(o, 9), 0);
  EXPECT_EQ(rcGlobalTmStop(o, 9), 0);
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcGlobalTmStop(o, 9), 35);
  std::string s = cap.sStop();
  EXPECT_NE(s.find("関数 rcGlobalTmStop() が異常終了しました。(qmLibs/cSingleton.cpp-"), std::string::npos)
      << s;
  // The variants at the caller's tick pair the same way and name themselves.
  EXPECT_EQ(rcGlobalTmStartAt(o, 8, 1000), 0);
  EXPECT_EQ(rcGlobalTmStopAt(o, 8, 2000), 0);
  qmtest::tCaptureStream cap2(gOut);
  EXPECT_EQ(rcGlobalTmStopAt(o, 8, 3000), 35);
  s = cap2.sStop();
  EXPECT_NE(s.find("関数 rcGlobalTmStopAt() が異常終了しました。(qmLibs/cSingleton.cpp-"), std::string::npos)
      << s;
}

}  // namespace
