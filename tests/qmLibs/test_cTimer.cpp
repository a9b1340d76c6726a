// The timer queue and the performance-counter line: the ten-second timer's
// trace lines, duplicate and missing timers, a short timer that writes the
// counter line through the queue's own thread, deletion from a callback, and
// a queue still alive at exit (stopped before the locks are freed).
#include "qmLibs/cTimer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>

#include "qmLibs/cPdh.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"
#include "support/qmTestUtil.h"

namespace {

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcSingleton(&o), 0);
    if (o->fpTrace == nullptr) {
      ASSERT_EQ(rcBgnTraceA(o, sTrace.c_str(), "w"), 0);
    }
    sTraceFile = o->szTracePath;
    ASSERT_EQ(rcTimer(&t), 0);
  }
  void TearDown() override {
    vTimer(&t);
    EXPECT_EQ(t, nullptr);
    vSingleton(&o);
  }
  std::string TraceText() { return qmtest::readFile(sTraceFile); }
  static std::string sTrace;
  std::string sTraceFile;
  cSingleton* o = nullptr;
  cTimer* t = nullptr;
};
std::string Timer::sTrace = ::testing::TempDir() + "timer_trace_" + std::to_string(getpid());

void Nothing(void*, bool) {}

TEST_F(Timer, TheTenSecondTimerIsCreatedOnceAndDroppedOnce) {
  qmtest::tCaptureStream oCap(gOut);
  EXPECT_EQ(rcAddQueueTimer(t, Nothing, 0, nullptr), 0);
  EXPECT_EQ(rcAddQueueTimer(t, Nothing, 0, nullptr), 16);
  EXPECT_EQ(rcDelQueueTimer(t), 0);
  EXPECT_EQ(rcDelQueueTimer(t), 18);
  std::string sMsg = oCap.sStop();
  std::string s = TraceText();
  EXPECT_EQ(qmtest::CountLines(s, "[Timer] Queue timer \"vPrintPerfCounter\" is created. "
                                  "DueTime:10000 [ms], Period:10000 [ms]"),
            1);
  EXPECT_EQ(qmtest::CountLines(s, "[Timer] Queue timer \"vPrintPerfCounter\" is dropped. "), 1);
  EXPECT_NE(sMsg.find("Error - 名前: vPrintPerfCounter のタイマー・キュー・タイマーは既に存在します。\n"),
            std::string::npos);
  EXPECT_NE(sMsg.find("Error - 名前: vPrintPerfCounter のタイマー・キュー・タイマーが見つかりません。\n"),
            std::string::npos);
  EXPECT_EQ(qmtest::CountLines(sMsg, "関数 rcAddQueueTimer() が異常終了しました。"), 1);
}

// Writes the counter line on each call and signals the test after three.
struct PerfCtx {
  cPdh* oPdh = nullptr;
  std::mutex m;
  std::condition_variable cv;
  int iCalls = 0;
  uint32_t uThread = 0;
};
void WritePerf(void* pv, bool bFired) {
  PerfCtx* c = static_cast<PerfCtx*>(pv);
  if (bFired) rcBrowseValuesToTrace(c->oPdh, nullptr, nullptr);
  std::lock_guard<std::mutex> g(c->m);
  c->iCalls++;
  c->cv.notify_all();
}

TEST_F(Timer, APeriodicTimerWritesTheCounterLineFromTheTimerThread) {
  PerfCtx c;
  ASSERT_EQ(rcPdh(&c.oPdh), 0);
  ASSERT_EQ(rcAddQueueTimerEx(t, "perf", WritePerf, &c, 1, 5, 0), 0);
  {
    std::unique_lock<std::mutex> g(c.m);
    // A generous bound only keeps a broken queue from hanging the test.
    ASSERT_TRUE(c.cv.wait_for(g, std::chrono::seconds(30), [&] { return c.iCalls >= 3; }));
  }
  ASSERT_EQ(rcDelQueueTimerEx(t, "perf"), 0);
  int iAfterDrop = c.iCalls;
  vPdh(&c.oPdh);
  std::string s = TraceText();
  std::regex reLine(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[[0-9a-f]{4}\] \[PDH_D\] 0:\[[^\]]+\], 1:\[[^\]]+\], 2:\[[^\]]+\], 3:\[[^\]]+\], 4:\[[^\]]+\], 5:\[[^\]]+\], 6:\[[^\]]+\], 7:\[[^\]]+\], 8:\[[^\]]+\], 9:\[[^\]]+\]\n)");
  auto it = std::sregex_iterator(s.begin(), s.end(), reLine);
  EXPECT_GE(std::distance(it, std::sregex_iterator()), 3) << s;
  EXPECT_EQ(qmtest::CountLines(s, "[Timer] Queue timer \"perf\" is created. DueTime:1 [ms], Period:5 [ms]"), 1);
  EXPECT_EQ(c.iCalls, iAfterDrop);  // no call after the drop returned
}

struct SelfDrop {
  cTimer* t;
  std::atomic<int> iCalls{0};
  std::atomic<int> rc{-1};
};
void DropMyself(void* pv, bool) {
  SelfDrop* d = static_cast<SelfDrop*>(pv);
  if (d->iCalls.fetch_add(1) == 0) d->rc = rcDelQueueTimerEx(d->t, "self");
}

TEST_F(Timer, ATimerMayDropItselfFromItsCallback) {
  SelfDrop d;
  d.t = t;
  ASSERT_EQ(rcAddQueueTimerEx(t, "self", DropMyself, &d, 0, 1, 0), 0);
  // A generous bound only keeps a broken queue from hanging the test.
  for (int i = 0; i < 30000 && d.rc.load() < 0; i++) usleep(1000);
  ASSERT_EQ(d.rc.load(), 0);
  // A period of 1 ms: a timer still armed would have fired again by now; a
  // slow machine only weakens this check, it cannot fail it.
  usleep(20000);
  EXPECT_EQ(d.iCalls.load(), 1);
  EXPECT_EQ(rcDelQueueTimerEx(t, "self"), 18);
}

TEST_F(Timer, NamesLongerThanTheFieldAreRefused) {
  std::string sName(40, 'n');
  EXPECT_EQ(rcAddQueueTimerEx(t, sName.c_str(), Nothing, nullptr, 10, 10, 0), 26);
  sName.pop_back();
  EXPECT_EQ(rcAddQueueTimerEx(t, sName.c_str(), Nothing, nullptr, 100000, 0, 0), 0);
}

// Writes a trace line on each call and counts the calls.
struct Busy {
  cSingleton* o = nullptr;
  std::atomic<int> iTicks{0};
};
void TraceBusily(void* pv, bool) {
  Busy* b = static_cast<Busy*>(pv);
  iTraceA(b->o, "[%s] %s\n", "Test", "tick");
  b->iTicks++;
}

TEST(TimerAtExit, AQueueStillRunningAtExitIsStoppedBeforeTheTeardown) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild([&] {
    static Busy b;
    if (rcSingleton(&b.o) != 0 || rcBgnTraceA(b.o, sTrace.c_str(), "w") != 0) return 90;
    cTimer* t = nullptr;
    if (rcTimer(&t) != 0) return 91;
    if (rcAddQueueTimerEx(t, "busy", TraceBusily, &b, 0, 1, 0) != 0) return 92;
    // The timer has fired (a generous bound only keeps a broken queue from
    // hanging the test) and is still armed when the process ends.
    for (int i = 0; i < 30000 && b.iTicks.load() == 0; i++) usleep(1000);
    if (b.iTicks.load() == 0) return 93;
    exit(0);  // the at-exit teardown runs with the timer still armed
  });
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::string s = qmtest::readFile(sTrace);
  size_t iEnd = s.rfind("[Tracing] End. \n");
  ASSERT_NE(iEnd, std::string::npos);
  EXPECT_EQ(s.find("[Test] tick", iEnd), std::string::npos);  // nothing after the end line
  EXPECT_GE(qmtest::CountLines(s, "[Test] tick"), 1);
}

TEST(Pdh, CountersArePathsOfTheProcessAndTheSystem) {
  qmtest::tScratch dir;
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  ASSERT_EQ(rcBgnTraceA(o, dir.sFile("trace.txt").c_str(), "w"), 0);
  cPdh* p = nullptr;
  ASSERT_EQ(rcPdh(&p), 0);
  // Some work for the rates of the next sample.
  volatile double d = 0;
  for (int i = 0; i < 3000000; i++) d = d + i * 0.5;
  double v = -1;
  EXPECT_EQ(rcGetNamedCounterValue(p, "Thread Count", &v), 0);
  EXPECT_GE(v, 1.0);
  EXPECT_EQ(rcGetNamedCounterValue(p, "Working Set", &v), 0);
  EXPECT_GT(v, 4096.0);
  EXPECT_EQ(rcGetNamedCounterValue(p, "% User Time", &v), 0);
  EXPECT_GE(v, 0.0);
  {
    qmtest::tCaptureStream oCap(gOut);
    EXPECT_EQ(rcGetNamedCounterValue(p, "No Such Counter", &v), 50);
    EXPECT_NE(oCap.sStop().find("Error - Specified counter not found. No Such Counter\n"),
              std::string::npos);
  }
  vPdh(&p);
  EXPECT_EQ(p, nullptr);
  std::string s = qmtest::readFile(dir.sFile("trace.txt"));
  char szBase[300];
  ASSERT_EQ(rcGetJustProcessBase(szBase), 0);
  std::string sProc = std::string("\\Process(") + szBase + ")\\";
  EXPECT_EQ(qmtest::CountLines(s, "[PDH_H] Added counter 0:" + sProc + "% Privileged Time"), 1);
  EXPECT_EQ(qmtest::CountLines(s, "[PDH_H] Added counter 8:" + sProc + "Working Set"), 1);
  EXPECT_EQ(qmtest::CountLines(s, "[PDH_H] Added counter 9:\\System\\Processor Queue Length"), 1);
  EXPECT_EQ(qmtest::CountLines(s, "[PDH_D] Error - Specified counter not found. No Such Counter"), 1);
  size_t i9 = s.find("Removed counter 9:"), i0 = s.find("Removed counter 0:");
  ASSERT_NE(i9, std::string::npos);
  ASSERT_NE(i0, std::string::npos);
  EXPECT_LT(i9, i0);  // removed in reverse order
  vSingleton(&o);
}

TEST(Pdh, StatusTexts) {
  EXPECT_STREQ(szPdhStatusText(0), "The returned data is valid. ");
  EXPECT_STREQ(szPdhStatusText(0xC0000BB9), "The specified counter could not be found. ");
  EXPECT_STREQ(szPdhStatusText(0x12345678), "Any other PDH error.");
}

}  // namespace
