// Signal hooks: hooked and undone in order with their names (SIGBREAK for
// SIGQUIT), a console signal runs its callback on our signal thread once and
// then the earlier handling applies again, a row without a callback, and a
// fault signal traced in the handler before it reaches the crash report.
#include "qmLibs/cSigInt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/pfThread.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmSehHook.h"
#include "support/qmTestUtil.h"

namespace {

std::atomic<int> gEarlier{0};
void EarlierHandler(int) { gEarlier++; }

struct CallCtx {
  std::mutex m;
  std::condition_variable cv;
  int iCalls = 0;
  uint32_t uThread = 0;
};
rc_t OnSignal(void* pv) {
  CallCtx* c = static_cast<CallCtx*>(pv);
  std::lock_guard<std::mutex> g(c->m);
  c->iCalls++;
  c->uThread = pf::uCurrentThreadId();
  c->cv.notify_all();
  return 0;
}

class SigInt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcSingleton(&o), 0);
    if (o->fpTrace == nullptr) {
      ASSERT_EQ(rcBgnTraceA(o, sTrace.c_str(), "w"), 0);
    }
  }
  void TearDown() override { vSingleton(&o); }
  std::string Trace() { return qmtest::readFile(o->szTracePath); }
  static std::string sTrace;
  cSingleton* o = nullptr;
};
std::string SigInt::sTrace = ::testing::TempDir() + "sigint_trace_" + std::to_string(getpid());

TEST_F(SigInt, ConsoleSignalRunsItsCallbackOnTheSignalThreadOnce) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = EarlierHandler;
  sigaction(SIGINT, &sa, &old);
  CallCtx c;
  cSigInt* h = nullptr;
  ASSERT_EQ(rcSigInt(&h, SIGINT, &c, OnSignal), 0);
  ASSERT_NE(h, nullptr);
  raise(SIGINT);
  {
    std::unique_lock<std::mutex> g(c.m);
    // A generous bound only keeps a broken hook from hanging the test.
    ASSERT_TRUE(c.cv.wait_for(g, std::chrono::seconds(30), [&] { return c.iCalls == 1; }));
  }
  EXPECT_NE(c.uThread, pf::uCurrentThreadId());
  // One delivery per hook: the earlier handler gets the next one.
  raise(SIGINT);
  EXPECT_EQ(gEarlier.load(), 1);
  EXPECT_EQ(c.iCalls, 1);
  vSigInt(&h);
  EXPECT_EQ(h, nullptr);
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, EarlierHandler);
  std::string s = Trace();
  size_t a = s.find("[Signal] SIGINT is hooked.\n");
  size_t b = s.find("[Signal] SIGINT handler is invoken.\n");
  size_t d = s.find("[Signal] SIGINT is unhooked.\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, d);
  sigaction(SIGINT, &old, nullptr);
}

// Hooks of one signal nest: the later hook takes the delivery, and undoing
// it hooks the earlier one again, which then takes the next delivery; undoing
// that one puts the handling from before back.
TEST_F(SigInt, ASecondHookTakesOverAndItsUnhookHooksTheFirstAgain) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = EarlierHandler;
  sigaction(SIGINT, &sa, &old);
  gEarlier = 0;
  CallCtx outer, inner;
  auto waitCalls = [](CallCtx& c, int n) {
    std::unique_lock<std::mutex> g(c.m);
    // A generous bound only keeps a broken hook from hanging the test.
    return c.cv.wait_for(g, std::chrono::seconds(30), [&] { return c.iCalls == n; });
  };
  cSigInt* hOuter = nullptr;
  cSigInt* hInner = nullptr;
  ASSERT_EQ(rcSigInt(&hOuter, SIGINT, &outer, OnSignal), 0);
  ASSERT_EQ(rcSigInt(&hInner, SIGINT, &inner, OnSignal), 0);
  raise(SIGINT);
  ASSERT_TRUE(waitCalls(inner, 1));
  vSigInt(&hInner);
  raise(SIGINT);
  ASSERT_TRUE(waitCalls(outer, 1));
  EXPECT_EQ(inner.iCalls, 1);
  EXPECT_EQ(gEarlier.load(), 0);
  vSigInt(&hOuter);
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, EarlierHandler);
  raise(SIGINT);
  EXPECT_EQ(gEarlier.load(), 1);
  EXPECT_EQ(outer.iCalls, 1);
  // Undone out of order: the first leaves the chain, the second stays in
  // force, and its unhook puts the handling from before back.
  ASSERT_EQ(rcSigInt(&hOuter, SIGINT, &outer, OnSignal), 0);
  ASSERT_EQ(rcSigInt(&hInner, SIGINT, &inner, OnSignal), 0);
  vSigInt(&hOuter);
  raise(SIGINT);
  ASSERT_TRUE(waitCalls(inner, 2));
  vSigInt(&hInner);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, EarlierHandler);
  EXPECT_EQ(outer.iCalls, 1);
  sigaction(SIGINT, &old, nullptr);
}

TEST_F(SigInt, HooksAreMadeAndUndoneInOrderByName) {
  struct { int iSignal; const char* szName; } rows[] = {
      {SIGILL, "SIGILL"},    {SIGFPE, "SIGFPE"},     {SIGSEGV, "SIGSEGV"},
      {SIGTERM, "SIGTERM"},  {SIGBREAK, "SIGBREAK"}, {SIGABRT, "SIGABRT"},
  };
  struct sigaction before[6];
  for (int i = 0; i < 6; i++) sigaction(rows[i].iSignal, nullptr, &before[i]);
  std::vector<cSigInt*> hooks(6, nullptr);
  for (int i = 0; i < 6; i++) ASSERT_EQ(rcSigInt(&hooks[i], rows[i].iSignal, o, rcNoOperation), 0);
  for (int i = 5; i >= 0; i--) vSigInt(&hooks[i]);
  for (int i = 0; i < 6; i++) {
    struct sigaction now = {};
    sigaction(rows[i].iSignal, nullptr, &now);
    EXPECT_EQ(reinterpret_cast<void*>(now.sa_handler), reinterpret_cast<void*>(before[i].sa_handler))
        << rows[i].szName;
  }
  std::string s = Trace();
  std::vector<std::string> want;
  for (auto& r : rows) want.push_back(std::string("[Signal] ") + r.szName + " is hooked.");
  for (int i = 5; i >= 0; i--) want.push_back(std::string("[Signal] ") + rows[i].szName + " is unhooked.");
  size_t iPos = 0;
  for (auto& w : want) {
    size_t i = s.find(w, iPos);
    ASSERT_NE(i, std::string::npos) << w;
    iPos = i;
  }
  cSigInt* none = nullptr;
  vSigInt(&none);  // null does nothing
}

TEST_F(SigInt, ARowWithoutCallbackIsTracedAsInvalid) {
  cSigInt* h = nullptr;
  ASSERT_EQ(rcSigInt(&h, SIGTERM, nullptr, nullptr), 0);
  raise(SIGTERM);
  std::string sWant = "[Signal] SIGTERM handler is invalid.\n";
  // A generous bound only keeps a lost signal from hanging the test.
  for (int i = 0; i < 30000 && Trace().find(sWant) == std::string::npos; i++) usleep(1000);
  EXPECT_NE(Trace().find(sWant), std::string::npos);
  vSigInt(&h);
}

// The processor's division fault itself, also under the sanitizers.
__attribute__((no_sanitize("undefined"))) void DivideByZero() {
  volatile int a = 1, b = 0;
  volatile int c = a / b;
  (void)c;
}

TEST(SigIntFault, AFaultSignalIsTracedThenReachesTheCrashReport) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild(
      [&] {
        struct rlimit rl = {0, 0};
        setrlimit(RLIMIT_CORE, &rl);
        cSingleton* o = nullptr;
        if (rcSingleton(&o) != 0 || rcBgnTraceA(o, sTrace.c_str(), "w") != 0) return 90;
        if (rcHookSeh(o, "sig_00001", 0, dir.sPath().c_str()) != 0) return 91;
        cSigInt* h = nullptr;
        if (rcSigInt(&h, SIGFPE, o, rcNoOperation) != 0) return 92;
        DivideByZero();
        return 93;
      },
      dir.sFile("out.txt"));
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGFPE);
  std::string s = qmtest::readFile(sTrace);
  size_t a = s.find("[Signal] SIGFPE handler is invoken.\n");
  size_t b = s.find("[Signal] SEH caught an exception. (0xc0000094: EXCEPTION_INT_DIVIDE_BY_ZERO)\n");
  ASSERT_NE(a, std::string::npos) << s;
  ASSERT_NE(b, std::string::npos) << s;
  EXPECT_LT(a, b);
  EXPECT_TRUE(qmtest::FileExists(dir.sFile("_sig_00001_01.dmp")));
}

TEST(SigIntCmp, IntegersCompareByTheirDifference) {
  struct { int32_t a, b; int want; } cases[] = {
      {1, 2, -1}, {2, 1, 1}, {5, 5, 0}, {INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, 1}};
  for (auto& c : cases) EXPECT_EQ(iCmpInt(&c.a, &c.b), c.want) << c.a << " " << c.b;
}

// The owner frees the context right after unhooking: an unhook that meets a
// running callback waits for it, so the callback never sees a freed context.
struct SlowCtx {
  std::atomic<bool> bEntered{false};
  std::atomic<bool> bDone{false};
};
rc_t OnSignalSlowly(void* pv) {
  SlowCtx* c = static_cast<SlowCtx*>(pv);
  c->bEntered = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c->bDone = true;
  return 0;
}

TEST_F(SigInt, UnhookWaitsForTheRunningCallback) {
  struct sigaction sa = {}, old = {};
  sa.sa_handler = EarlierHandler;
  sigaction(SIGTERM, &sa, &old);
  SlowCtx c;
  cSigInt* h = nullptr;
  ASSERT_EQ(rcSigInt(&h, SIGTERM, &c, OnSignalSlowly), 0);
  raise(SIGTERM);
  for (int i = 0; i < 3000 && !c.bEntered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(c.bEntered);
  vSigInt(&h);
  EXPECT_TRUE(c.bDone) << "the unhook returned while the callback still ran";
  sigaction(SIGTERM, &old, nullptr);
}

}  // namespace
