// The job pool: the degree bounds the jobs running at once, waitAll is a
// barrier, and a failed job stops the jobs after it.
#include "nsCompo/cJobPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "nsCompo/cException.h"
#include "nsCompo/cSignalHandler.h"
#include "qmTestKit.h"

namespace {

using namespace nsCompo;

struct tShared {
  std::atomic<int> running{0}, maxRunning{0}, done{0}, destroyed{0};
  std::atomic<bool> release{false};
};

// A job that counts itself as running until released (or at once when
// bWait is false), then returns bResult.
class cCountingJob : public cConcurrence {
 public:
  cCountingJob(tShared* p, bool bResult = true, bool bWait = true) : m_p(p), m_result(bResult), m_wait(bWait) {}
  ~cCountingJob() override { ++m_p->destroyed; }
  bool execute() override {
    int n = ++m_p->running;
    int m = m_p->maxRunning.load();
    while (n > m && !m_p->maxRunning.compare_exchange_weak(m, n)) {
    }
    while (m_wait && !m_p->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --m_p->running;
    ++m_p->done;
    return m_result;
  }

 private:
  tShared* m_p;
  bool m_result, m_wait;
};

tJobList one(cConcurrence* p) {
  tJobList l;
  l.emplace_back(p);
  return l;
}

TEST(JobPool, DegreeThreeRunsThreeAtOnceAndTheFourthWhenOneReturns) {
  tShared sh;
  {
    cJobPool pool(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(pool.submit(pool.pop(), one(new cCountingJob(&sh)), true));
    while (sh.running < 3) std::this_thread::yield();
    EXPECT_EQ(pool.idleCount(), 0);
    // The fourth pop waits until a worker returns.
    std::atomic<bool> bPopped{false};
    std::thread t([&] {
      cJobPool::cHandle h = pool.pop();
      bPopped = true;
      pool.submit(std::move(h), one(new cCountingJob(&sh, true, false)), true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bPopped);
    sh.release = true;
    t.join();
    pool.submit(pool.pop(), one(new cCountingJob(&sh)), true);
  }  // the pool waits for all of them
  EXPECT_EQ(sh.done, 5);
  EXPECT_EQ(sh.maxRunning, 3);
  EXPECT_EQ(sh.destroyed, 5);
}

TEST(JobPool, WithoutMultiplexTheJobRunsOnTheCallingThread) {
  tShared sh;
  cJobPool pool(2);
  sh.release = true;
  EXPECT_TRUE(pool.submit(pool.pop(), one(new cCountingJob(&sh)), false));
  EXPECT_EQ(sh.done, 1);  // already done when submit returns
  EXPECT_EQ(pool.idleCount(), 2);
}

TEST(JobPool, WaitAllIsABarrierAndSilentWhenAllAreIdle) {
  tShared sh;
  cJobPool pool(2);
  testing::internal::CaptureStdout();
  pool.waitAll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  pool.submit(pool.pop(), one(new cCountingJob(&sh)), true);
  qmtest::tCaptureFd oOut(STDOUT_FILENO);
  std::thread t([&] {
    // The job ends once the pool says it waits for it (a generous bound
    // only keeps a pool that never says so from hanging the test).
    for (int i = 0; i < 3000 && !qmtest::contains(oOut.sText(), "Waiting.\n"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sh.release = true;
  });
  pool.waitAll();
  EXPECT_EQ(oOut.sStop(), "Waiting.\nSynchronized.\n");
  EXPECT_EQ(sh.done, 1);
  t.join();
}

TEST(JobPool, AFailedJobStopsTheQueuedOnes) {
  tShared sh;
  sh.release = true;
  cJobPool pool(1);
  tJobList l;
  l.emplace_back(new cCountingJob(&sh, false, false));
  l.emplace_back(new cCountingJob(&sh, true, false));
  EXPECT_FALSE(pool.submit(pool.pop(), std::move(l), false));
  EXPECT_FALSE(runFlag);
  EXPECT_EQ(sh.done, 1);       // the second was never run
  EXPECT_EQ(sh.destroyed, 2);  // but destroyed
  EXPECT_FALSE(pool.submit(pool.pop(), one(new cCountingJob(&sh)), true));
  pool.waitAll();
  EXPECT_EQ(sh.done, 1);
}

class cThrowingJob : public cConcurrence {
 public:
  bool execute() override { throw cApplicationError("Can not open the file for stdout."); }
};

TEST(JobPool, AThrowingJobClearsTheRunFlagWithItsMessage) {
  cJobPool pool(1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pool.submit(pool.pop(), one(new cThrowingJob), false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can not open the file for stdout.\n");
  EXPECT_FALSE(runFlag);
}

TEST(JobPool, EmptyListsAndMissingWorkers) {
  cJobPool pool(1);
  EXPECT_THROW(pool.submit(pool.pop(), tJobList(), true), cQueueIsEmpty);
  tShared sh;
  EXPECT_THROW(pool.submit(cJobPool::cHandle(), one(new cCountingJob(&sh, true, false)), true), cNullPointer);
  EXPECT_EQ(pool.idleCount(), 1);
}

TEST(JobPool, WorkersAreStartedOnlyWhenNoneIsIdle) {
  tShared sh;
  sh.release = true;
  {
    cJobPool pool(1000);
    EXPECT_EQ(pool.startedCount(), 0);
    EXPECT_EQ(pool.idleCount(), 1000);  // those not started count as idle
    // One job after the other: the one worker returns and is taken again.
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(pool.submit(pool.pop(), one(new cCountingJob(&sh, true, false)), true));
      pool.waitAll();
    }
    EXPECT_EQ(pool.startedCount(), 1);
    // Two at once need two.
    sh.release = false;
    pool.submit(pool.pop(), one(new cCountingJob(&sh)), true);
    pool.submit(pool.pop(), one(new cCountingJob(&sh)), true);
    EXPECT_EQ(pool.startedCount(), 2);
    sh.release = true;
  }
  EXPECT_EQ(sh.done, 7);
}

}  // namespace
