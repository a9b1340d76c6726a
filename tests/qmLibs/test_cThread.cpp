// Worker threads: posted jobs run in order at their priority, a post waits
// for the previous job, every job of many posts runs exactly once, jobs are
// skipped (completions not) once the process stops, workers in a pool, and
// workers told to end (one by one or by a pool's shrink) before they are joined.
#include "qmLibs/cThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/pfThread.h"
#include "qmLibs/cPool.h"

namespace {

struct tLog {
  std::mutex m;
  std::vector<int> ids;
  std::vector<int> nices;
  std::vector<uint32_t> tids;
};
struct tJob {
  tLog* pLog;
  int iId;
  rc_t rcResult = 0;
};
rc_t rcRecordJob(void* pv) {
  auto* j = static_cast<tJob*>(pv);
  std::lock_guard<std::mutex> lk(j->pLog->m);
  j->pLog->ids.push_back(j->iId);
  j->pLog->nices.push_back(pf::iThreadNice());
  j->pLog->tids.push_back(pf::uCurrentThreadId());
  return j->rcResult;
}

TEST(CThread, PriorityNamesAndUnknownNames) {
  struct {
    const char* sz;
    int32_t i;
  } cases[] = {{"ABOVE_NORMAL", 1}, {"BELOW_NORMAL", -1}, {"HIGHEST", 2}, {"IDLE", -15},
               {"LOWEST", -2}, {"NORMAL", 0}, {"TIME_CRITICAL", 15}, {"highest", 0},
               {"", 0}, {"TIME_CRITICAL_TIME_CRITICAL", 0}, {nullptr, 0}};
  for (auto& c : cases) EXPECT_EQ(iThreadPriorityOfName(c.sz), c.i) << (c.sz ? c.sz : "null");
}

TEST(CThread, JobsRunInOrderOnTheWorkerAtTheirPriority) {
  cThread* o = nullptr;
  ASSERT_EQ(rcThread(&o), 0);
  tLog log;
  const int iBase = pf::iProcessNice();
  // Lowering needs no privilege; the values show the per-thread nice.
  const char* names[] = {"BELOW_NORMAL", "LOWEST", "LOWEST", "IDLE", "NO_SUCH_NAME"};
  tJob jobs[5];
  for (int i = 0; i < 5; ++i) {
    jobs[i] = tJob{&log, i};
    rcPostThreadJob(o, names[i], rcRecordJob, &jobs[i], nullptr, nullptr);
  }
  vThread(&o);
  EXPECT_EQ(o, nullptr);
  ASSERT_EQ(log.ids, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(log.nices[0], std::min(iBase + 5, 19));
  EXPECT_EQ(log.nices[1], std::min(iBase + 10, 19));
  EXPECT_EQ(log.nices[3], 19);
  // Back to normal is a raise: made with privilege, else refused and only
  // traced, and the job runs all the same.
  if (geteuid() == 0) {
    EXPECT_EQ(log.nices[4], iBase);
  }
  for (uint32_t t : log.tids) EXPECT_NE(t, pf::uCurrentThreadId());
  EXPECT_EQ(log.tids[0], log.tids[4]);
  EXPECT_EQ(pf::iThreadNice(), iBase);
}

struct tSlow {
  std::atomic<bool> bStarted{false};
  std::atomic<bool> bRelease{false};
  std::atomic<bool> bDoneRan{false};
};
rc_t rcSlowJob(void* pv) {
  auto* s = static_cast<tSlow*>(pv);
  s->bStarted = true;
  while (!s->bRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}
void vSlowDone(void* pv) { static_cast<tSlow*>(pv)->bDoneRan = true; }

TEST(CThread, ASecondPostReturnsOnlyAfterTheFirstCompletion) {
  cThread* o = nullptr;
  ASSERT_EQ(rcThread(&o), 0);
  tSlow s;
  rcPostThreadJob(o, "NORMAL", rcSlowJob, &s, vSlowDone, &s);
  while (!s.bStarted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> bPosted{false};
  tLog log;
  tJob j{&log, 7};
  std::thread t([&] {
    rcPostThreadJob(o, "NORMAL", rcRecordJob, &j, nullptr, nullptr);
    bPosted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(bPosted.load());
  s.bRelease = true;
  t.join();
  EXPECT_TRUE(s.bDoneRan.load());
  vThread(&o);
  EXPECT_EQ(log.ids, (std::vector<int>{7}));
}

struct tTally {
  std::atomic<int> aRuns[400];
  std::atomic<int> aDone[400];
};
struct tTallyJob {
  tTally* p;
  int i;
};
rc_t rcTallyJob(void* pv) {
  auto* j = static_cast<tTallyJob*>(pv);
  ++j->p->aRuns[j->i];
  return 0;
}
void vTallyDone(void* pv) {
  auto* j = static_cast<tTallyJob*>(pv);
  ++j->p->aDone[j->i];
}

TEST(CThread, ManyPostsFromManyThreadsRunEachJobExactlyOnce) {
  cThread* o = nullptr;
  ASSERT_EQ(rcThread(&o), 0);
  static tTally tally;
  for (int i = 0; i < 400; ++i) tally.aRuns[i] = tally.aDone[i] = 0;
  static tTallyJob jobs[400];
  std::vector<std::thread> th;
  for (int t = 0; t < 4; ++t)
    th.emplace_back([&, t] {
      for (int i = t; i < 400; i += 4) {
        jobs[i] = tTallyJob{&tally, i};
        rcPostThreadJob(o, "NORMAL", rcTallyJob, &jobs[i], vTallyDone, &jobs[i]);
      }
    });
  for (auto& t : th) t.join();
  vThread(&o);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(tally.aRuns[i].load(), 1) << i;
    EXPECT_EQ(tally.aDone[i].load(), 1) << i;
  }
}

TEST(CThread, DestroyingABusyWorkerWaitsForItsJob) {
  cThread* o = nullptr;
  ASSERT_EQ(rcThread(&o), 0);
  tSlow s;
  rcPostThreadJob(o, "NORMAL", rcSlowJob, &s, vSlowDone, &s);
  while (!s.bStarted.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    s.bRelease = true;
  });
  vThread(&o);
  EXPECT_TRUE(s.bDoneRan.load());
  t.join();
  // An idle worker ends at once.
  ASSERT_EQ(rcThread(&o), 0);
  vThread(&o);
  EXPECT_EQ(o, nullptr);
}

// In a child: the continue flag never returns to 1 in a process.
void vFailingJobChild() {
  cThread* o = nullptr;
  if (rcThread(&o) != 0) exit(1);
  tLog log;
  tJob bad{&log, 1, 44};
  tJob later{&log, 2};
  tSlow s;
  rcPostThreadJob(o, "NORMAL", rcRecordJob, &bad, nullptr, nullptr);
  rcPostThreadJob(o, "NORMAL", rcRecordJob, &later, vSlowDone, &s);
  vThread(&o);
  cSingleton* p = nullptr;
  rcSingleton(&p);
  bool bOk = log.ids == std::vector<int>{1} && s.bDoneRan.load() && iGetException(p) == 44 &&
             iGetContinueFlag(p) == 0;
  exit(bOk ? 0 : 2);
}

TEST(CThread, AFailingJobIsCaughtAndLaterJobsOnlyComplete) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vFailingJobChild(), ::testing::ExitedWithCode(0), "");
}

struct tReturn {
  cPool* oPool;
  cThread* oWorker;
  std::atomic<int>* piRuns;
};
rc_t rcCountJob(void* pv) {
  ++*static_cast<tReturn*>(pv)->piRuns;
  return 0;
}
void vReturnWorker(void* pv) {
  auto* r = static_cast<tReturn*>(pv);
  rcPushPoolItem(r->oPool, r->oWorker);
  delete r;
}

TEST(CThread, WorkersOfAPoolReturnThemselvesAfterTheirJobs) {
  cPool* oPool = nullptr;
  ASSERT_EQ(rcPool(&oPool, "cThread", rcThreadInPool, vThreadInPool, 3, 0), 0);
  std::atomic<int> iRuns{0};
  for (int i = 0; i < 60; ++i) {
    void* pv = nullptr;
    ASSERT_EQ(rcPopPoolItem(oPool, &pv), 0);
    auto* r = new tReturn{oPool, static_cast<cThread*>(pv), &iRuns};
    rcPostThreadJob(r->oWorker, "NORMAL", rcCountJob, r, vReturnWorker, r);
  }
  EXPECT_EQ(rcSynchronizePool(oPool, nullptr, 0, 0), 0);
  EXPECT_EQ(iRuns.load(), 60);
  vPool(&oPool);
}

// A worker told to end finishes the job it runs first; a second tell does
// nothing, and vThread then only joins it.
rc_t rcNapJob(void* pv) {
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ++*static_cast<std::atomic<int>*>(pv);
  return 0;
}

TEST(CThread, AWorkerToldToEndFinishesItsJobFirst) {
  cThread* o = nullptr;
  ASSERT_EQ(rcThread(&o), 0);
  std::atomic<int> iRuns{0};
  rcPostThreadJob(o, "NORMAL", rcNapJob, &iRuns, nullptr, nullptr);
  vPostThreadEnd(o);
  EXPECT_TRUE(o->bEndPosted);
  vPostThreadEnd(o);
  vThread(&o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(iRuns.load(), 1);
}

// The connection's kind of pool: its shrinks tell the leaving workers to
// end before joining the first; the workers that stay still take jobs.
TEST(CThread, AThreadPoolShrinksAndEndsWhileItsOtherWorkersGoOn) {
  cPool* oPool = nullptr;
  ASSERT_EQ(rcThreadPool(&oPool, 6), 0);
  std::atomic<int> iRuns{0};
  auto vRunJobs = [&](int n) {
    for (int i = 0; i < n; ++i) {
      void* pv = nullptr;
      ASSERT_EQ(rcPopPoolItem(oPool, &pv), 0);
      auto* r = new tReturn{oPool, static_cast<cThread*>(pv), &iRuns};
      rcPostThreadJob(r->oWorker, "NORMAL", rcCountJob, r, vReturnWorker, r);
    }
  };
  vRunJobs(24);
  // The shrink waits for four free workers (the jobs may still run on the
  // others), then ends those four.
  ASSERT_EQ(rcChgNumItemsPool(oPool, 2), 0);
  {
    vEnterCriticalSection(oPool->oLock);
    EXPECT_EQ(oPool->iTotal, 2);
    EXPECT_LE(oPool->iFree, 2);
    vLeaveCriticalSection(oPool->oLock);
  }
  vRunJobs(10);
  EXPECT_EQ(rcSynchronizePool(oPool, nullptr, 0, 0), 0);
  EXPECT_EQ(iRuns.load(), 34);
  vPool(&oPool);
  EXPECT_EQ(oPool, nullptr);
}

}  // namespace
