// Signal delivery: routed signals reach their sink on the delivery thread
// (once, every time, or blocked elsewhere), fault hooks serve one delivery
// and pass the signal on, and the handling from before comes back.
#include "platform/pfSignal.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> gSinkCalls{0};
std::atomic<int> gSinkSignal{0};
std::atomic<pthread_t> gSinkThread{};
std::atomic<int> gPrevCalls{0};

void vSink(int iSignal) {
  gSinkSignal = iSignal;
  gSinkThread = pthread_self();
  ++gSinkCalls;
}

void vPrevHandler(int) { ++gPrevCalls; }

// Waits (with a generous limit) until the sink has run n times.
bool bSinkCalls(int n) {
  for (int i = 0; i < 20000 && gSinkCalls.load() < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return gSinkCalls.load() >= n;
}

// The handler of a signal now, by its plain-handler view.
void (*pHandlerOf(int iSignal))(int) {
  struct sigaction sa;
  sigaction(iSignal, nullptr, &sa);
  return sa.sa_handler;
}

class PfSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    gSinkCalls = 0;
    gSinkSignal = 0;
    gPrevCalls = 0;
  }
  // A handler of the test's own as the handling from before.
  void vSetPrev(int iSignal) {
    struct sigaction sa {};
    sa.sa_handler = vPrevHandler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(iSignal, &sa, &rSaved), 0);
    iSaved = iSignal;
  }
  void TearDown() override {
    if (iSaved != 0) sigaction(iSaved, &rSaved, nullptr);
    pf::vStopSignalDelivery();
  }
  struct sigaction rSaved {};
  int iSaved = 0;
};

TEST_F(PfSignal, ARoutingOnceRunsTheSinkOnTheDeliveryThreadThenTheEarlierHandling) {
  vSetPrev(SIGHUP);
  ASSERT_TRUE(pf::bRouteSignal(SIGHUP, vSink, pf::kRouteOnce));
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_TRUE(bSinkCalls(1));
  EXPECT_EQ(gSinkSignal.load(), SIGHUP);
  EXPECT_FALSE(pthread_equal(gSinkThread.load(), pthread_self())) << "not on the raising thread";
  EXPECT_EQ(gPrevCalls.load(), 0);
  EXPECT_EQ(pHandlerOf(SIGHUP), vPrevHandler) << "one delivery: the earlier handler is back";
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(gPrevCalls.load(), 1);
  EXPECT_EQ(gSinkCalls.load(), 1);
  pf::vRestoreSignal(SIGHUP);
  EXPECT_EQ(pHandlerOf(SIGHUP), vPrevHandler);
}

TEST_F(PfSignal, ARoutingForEveryDeliveryStaysUntilRestored) {
  vSetPrev(SIGQUIT);
  ASSERT_TRUE(pf::bRouteSignal(SIGQUIT, vSink, pf::kRouteEvery));
  ASSERT_TRUE(pf::bRouteSignal(SIGQUIT, vSink, pf::kRouteEvery)) << "routing again keeps the first earlier handling";
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(raise(SIGQUIT), 0);
    ASSERT_TRUE(bSinkCalls(i));
  }
  EXPECT_EQ(gPrevCalls.load(), 0);
  pf::vRestoreSignal(SIGQUIT);
  EXPECT_EQ(pHandlerOf(SIGQUIT), vPrevHandler);
  ASSERT_EQ(raise(SIGQUIT), 0);
  EXPECT_EQ(gPrevCalls.load(), 1);
  EXPECT_EQ(gSinkCalls.load(), 3);
}

TEST_F(PfSignal, ABlockedRoutingKeepsTheSignalOffTheRoutingThread) {
  vSetPrev(SIGTERM);
  sigset_t set;
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &set), 0);
  ASSERT_FALSE(sigismember(&set, SIGTERM));
  ASSERT_TRUE(pf::bRouteSignal(SIGTERM, vSink, pf::kRouteBlocked));
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &set), 0);
  EXPECT_TRUE(sigismember(&set, SIGTERM));
  // Sent to the process: only the delivery thread takes it.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(bSinkCalls(1));
  EXPECT_FALSE(pthread_equal(gSinkThread.load(), pthread_self()));
  pf::vRestoreSignal(SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &set), 0);
  EXPECT_FALSE(sigismember(&set, SIGTERM)) << "unblocked again";
  EXPECT_EQ(pHandlerOf(SIGTERM), vPrevHandler);
}

TEST_F(PfSignal, AFaultHookServesOneDeliveryAndPassesTheSignalOn) {
  vSetPrev(SIGABRT);
  ASSERT_TRUE(pf::bHookFaultSignal(SIGABRT, vSink));
  // A sent signal: the sink inside the handler, then the earlier handler.
  ASSERT_EQ(raise(SIGABRT), 0);
  EXPECT_EQ(gSinkCalls.load(), 1);
  EXPECT_TRUE(pthread_equal(gSinkThread.load(), pthread_self())) << "inside the handler";
  EXPECT_EQ(gPrevCalls.load(), 1);
  ASSERT_EQ(raise(SIGABRT), 0);
  EXPECT_EQ(gSinkCalls.load(), 1) << "one delivery per hook";
  EXPECT_EQ(gPrevCalls.load(), 2);
  pf::vRestoreSignal(SIGABRT);
  EXPECT_EQ(pHandlerOf(SIGABRT), vPrevHandler);
}

TEST_F(PfSignal, IgnoringForAWhileAndTheIgnoredTest) {
  vSetPrev(SIGTSTP);
  EXPECT_FALSE(pf::bSignalIgnored(SIGTSTP));
  ASSERT_TRUE(pf::bIgnoreSignal(SIGTSTP));
  EXPECT_TRUE(pf::bSignalIgnored(SIGTSTP));
  ASSERT_EQ(raise(SIGTSTP), 0);  // ignored: the test goes on
  EXPECT_EQ(gPrevCalls.load(), 0);
  pf::vRestoreSignal(SIGTSTP);
  EXPECT_EQ(pHandlerOf(SIGTSTP), vPrevHandler);
  pf::vRestoreSignal(SIGTSTP);  // nothing left to restore
  EXPECT_EQ(pHandlerOf(SIGTSTP), vPrevHandler);
}

TEST_F(PfSignal, DeliveryStartsAgainAfterAStop) {
  vSetPrev(SIGHUP);
  ASSERT_TRUE(pf::bRouteSignal(SIGHUP, vSink, pf::kRouteEvery));
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_TRUE(bSinkCalls(1));
  pf::vStopSignalDelivery();
  // Arrives while no thread reads: it waits in the pipe for the next one.
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_TRUE(pf::bRouteSignal(SIGHUP, vSink, pf::kRouteEvery));
  ASSERT_TRUE(bSinkCalls(2));
  pf::vRestoreSignal(SIGHUP);
}

// A signal kept before its routing (the first moments of a program) is
// neither lost nor taken by the earlier handling: the routing hands it to
// its sink, as the routing's one delivery, and a wait for the deliveries
// returns once it has reached the sink. Two kept deliveries count as one.
TEST_F(PfSignal, AKeptSignalReachesTheSinkOfItsRouting) {
  vSetPrev(SIGHUP);
  ASSERT_TRUE(pf::bKeepSignal(SIGHUP));
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(gPrevCalls.load(), 0) << "kept, not handled the earlier way";
  EXPECT_NE(pHandlerOf(SIGHUP), vPrevHandler);
  ASSERT_TRUE(pf::bRouteSignal(SIGHUP, vSink, pf::kRouteOnce));
  // Every delivery so far has been handed on once this returns.
  pf::vAwaitSignalDeliveries();
  EXPECT_EQ(gSinkCalls.load(), 1);
  EXPECT_EQ(gSinkSignal.load(), SIGHUP);
  EXPECT_FALSE(pthread_equal(gSinkThread.load(), pthread_self())) << "on the delivery thread";
  // That was the routing's delivery: the earlier handling is back.
  EXPECT_EQ(pHandlerOf(SIGHUP), vPrevHandler);
  ASSERT_EQ(raise(SIGHUP), 0);
  EXPECT_EQ(gPrevCalls.load(), 1);
  EXPECT_EQ(gSinkCalls.load(), 1);
  pf::vRestoreSignal(SIGHUP);
}

// Kept but never delivered: the routing calls nothing, the next signal
// reaches the sink as usual.
TEST_F(PfSignal, AKeptSignalThatNeverCameLeavesTheRoutingAsUsual) {
  vSetPrev(SIGHUP);
  ASSERT_TRUE(pf::bKeepSignal(SIGHUP));
  ASSERT_TRUE(pf::bRouteSignal(SIGHUP, vSink, pf::kRouteEvery));
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_TRUE(bSinkCalls(1));
  ASSERT_EQ(raise(SIGHUP), 0);
  ASSERT_TRUE(bSinkCalls(2));
  EXPECT_EQ(gSinkCalls.load(), 2) << "no delivery of its own from the keeping";
  EXPECT_EQ(gPrevCalls.load(), 0);
  pf::vRestoreSignal(SIGHUP);
  EXPECT_EQ(pHandlerOf(SIGHUP), vPrevHandler);
}

TEST(PfSignalDeath, DyingBySignalEndsTheProcessAsTheSignalWould) {
  EXPECT_EXIT(
      {
        signal(SIGTERM, SIG_IGN);  // the default comes back first
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &one, nullptr);  // and it is unblocked
        pf::vDieBySignal(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  // A signal whose default is to be ignored ends the process with 128 + it.
  EXPECT_EXIT(pf::vDieBySignal(SIGCHLD), ::testing::ExitedWithCode(128 + SIGCHLD), "");
}

}  // namespace
