/*
** Timer queue with named periodic timers on one thread of ours (see
** cTimer.h). The thread sleeps on a condition variable until the earliest
** due time; a callback runs with the queue's mutex released, and a delete
** waits until the timer's callback has returned.
*/
#include "qmLibs/cTimer.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/pfThread.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"

namespace {
typedef std::chrono::steady_clock tClock;
}

// The queue's own timer record.
struct tQueueTimer {
  tTimerCallback fn;
  void* pvArg;
  tClock::time_point tNext;
  uint32_t iPeriod;
  bool bDeleted;
  bool bRunning;
  tQueueTimer* pNext;
};

struct tTimerQueue {
  std::mutex oMutex;
  std::condition_variable oWake;      // new timer, deletion, stop
  std::condition_variable oIdle;      // a callback has returned
  tQueueTimer* pTimers = nullptr;
  bool bStop = false;
  uint32_t uThreadId = 0;             // the timer thread's id; guarded by oMutex
  std::thread oThread;
};

namespace {

void vRunQueue(tTimerQueue* q) {
  std::unique_lock<std::mutex> g(q->oMutex);
  // Under the mutex: vDeleteQueueTimer reads it under the same mutex.
  q->uThreadId = pf::uCurrentThreadId();
  while (!q->bStop) {
    tQueueTimer* pDue = nullptr;
    tClock::time_point tFirst = tClock::time_point::max();
    for (tQueueTimer* t = q->pTimers; t != nullptr; t = t->pNext) {
      if (t->bDeleted) continue;
      if (t->tNext < tFirst) {
        tFirst = t->tNext;
        pDue = t;
      }
    }
    if (pDue == nullptr) {
      q->oWake.wait(g);
      continue;
    }
    if (tClock::now() < tFirst) {
      q->oWake.wait_until(g, tFirst);
      continue;  // look again: the table may have changed
    }
    pDue->bRunning = true;
    g.unlock();
    pDue->fn(pDue->pvArg, true);
    g.lock();
    pDue->bRunning = false;
    if (pDue->iPeriod == 0) {
      pDue->bDeleted = true;  // a one-shot timer stays in the table until dropped
      pDue->tNext = tClock::time_point::max();
    } else {
      // Keep the beat; a callback that overran skips the missed calls.
      tClock::time_point tNow = tClock::now();
      pDue->tNext += std::chrono::milliseconds(pDue->iPeriod);
      if (pDue->tNext < tNow) pDue->tNext = tNow + std::chrono::milliseconds(pDue->iPeriod);
    }
    q->oIdle.notify_all();
  }
}

// Stops and joins the timer thread (also the teardown's stop function).
void vStopQueue(void* pv) {
  tTimerQueue* q = static_cast<tTimerQueue*>(pv);
  {
    std::lock_guard<std::mutex> g(q->oMutex);
    if (q->bStop) return;
    q->bStop = true;
  }
  q->oWake.notify_all();
  if (q->oThread.joinable()) q->oThread.join();
}

// Removes one timer from the queue, waiting for its running callback unless
// the caller is that callback.
void vDeleteQueueTimer(tTimerQueue* q, tQueueTimer* t) {
  std::unique_lock<std::mutex> g(q->oMutex);
  t->bDeleted = true;
  if (pf::uCurrentThreadId() != q->uThreadId) {
    while (t->bRunning) q->oIdle.wait(g);
  } else if (t->bRunning) {
    return;  // dropped from its own callback: the thread forgets it below
  }
  for (tQueueTimer** pp = &q->pTimers; *pp != nullptr; pp = &(*pp)->pNext) {
    if (*pp == t) {
      *pp = t->pNext;
      break;
    }
  }
  delete t;
  q->oWake.notify_all();
}

int iCmpTimerName(const void* a, const void* b) {
  return iCmpString(static_cast<const tTimerRec*>(a)->szName,
                    static_cast<const tTimerRec*>(b)->szName);
}

}  // namespace

rc_t rcTimer(cTimer** oNew) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cTimer* o = *oNew;
  rc = rcCriticalSection(&o->oLock);
  if (rc == kRcOk) rc = rcVector(&o->oTimers, sizeof(tTimerRec), 4, 0);
  if (rc == kRcOk) {
    o->hTimerQueue = new (std::nothrow) tTimerQueue();
    if (o->hTimerQueue == nullptr) {
      rcNoMemory(o->oSingleton);
      rc = kRcNoMemory;
    } else {
      try {
        o->hTimerQueue->oThread = std::thread(vRunQueue, o->hTimerQueue);
        vRegisterOwnThread(vStopQueue, o->hTimerQueue);
      } catch (...) {
        iPrintSafeConsole(o->oSingleton, "%s %s\n", "Error -", "タイマー・スレッドを開始できません。");
        rc = kRcSysCall;
      }
    }
  }
  if (rc != kRcOk) {
    QM_ABEND();
    vTimer(oNew);
    return rc;
  }
  return kRcOk;
}

rc_t rcAddQueueTimerEx(cTimer* oTimer, const char* szName, tTimerCallback fnCallback, void* arg,
                       uint32_t iDueTime, uint32_t iPeriod, uint32_t iFlags) {
  assert(oTimer != nullptr && "oTimer");
  assert(szName != nullptr && "szName");
  assert(fnCallback != nullptr && "fnCallback");
  size_t iName = strlen(szName);
  if (iName >= kTimerNameSize) {
    rcOverrun(oTimer->oSingleton, kTimerNameSize - 1);
    QM_ABEND();
    return kRcOverrun;
  }
  tTimerRec rKey;
  memset(&rKey, 0, sizeof rKey);
  memcpy(rKey.szName, szName, iName);
  rc_t rc = kRcOk;
  vEnterCriticalSection(oTimer->oLock);
  do {
    if (lpSearchVector(oTimer->oTimers, iCmpTimerName, &rKey) != nullptr) {
      iPrintSafeConsole(oTimer->oSingleton, "%s 名前: %s のタイマー・キュー・タイマーは既に存在します。\n",
                        "Error -", szName);
      rc = kRcExists;
      break;
    }
    void* rCur = nullptr;
    if ((rc = rcAddBulkVector(oTimer->oTimers, &rCur)) != kRcOk) break;
    tQueueTimer* t = new (std::nothrow) tQueueTimer{fnCallback, arg,
        tClock::now() + std::chrono::milliseconds(iDueTime), iPeriod, false, false, nullptr};
    if (t == nullptr) {
      rcNoMemory(oTimer->oSingleton);
      rc = kRcNoMemory;
      break;
    }
    rKey.hTimer = t;
    rKey.iDueTime = iDueTime;
    rKey.iPeriod = iPeriod;
    rKey.iFlags = iFlags;
    memcpy(rCur, &rKey, sizeof rKey);
    vAddNumRowsVector(oTimer->oTimers, 1);
    vSortVector(oTimer->oTimers, iCmpTimerName);
    tTimerQueue* q = oTimer->hTimerQueue;
    {
      std::lock_guard<std::mutex> g(q->oMutex);
      t->pNext = q->pTimers;
      q->pTimers = t;
    }
    q->oWake.notify_all();
  } while (false);
  vLeaveCriticalSection(oTimer->oLock);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  iTraceA(oTimer->oSingleton,
          "[%s] Queue timer \"%s\" is created. DueTime:%d [ms], Period:%d [ms]\n", "Timer", szName,
          static_cast<int>(iDueTime), static_cast<int>(iPeriod));
  return kRcOk;
}

rc_t rcDelQueueTimerEx(cTimer* oTimer, const char* szName) {
  assert(oTimer != nullptr && "oTimer");
  assert(szName != nullptr && "szName");
  tTimerRec rKey;
  memset(&rKey, 0, sizeof rKey);
  size_t iName = strlen(szName);
  if (iName < kTimerNameSize) memcpy(rKey.szName, szName, iName);
  rc_t rc = kRcOk;
  vEnterCriticalSection(oTimer->oLock);
  tTimerRec* r = iName < kTimerNameSize
                     ? static_cast<tTimerRec*>(lpSearchVector(oTimer->oTimers, iCmpTimerName, &rKey))
                     : nullptr;
  if (r == nullptr) {
    iPrintSafeConsole(oTimer->oSingleton, "%s 名前: %s のタイマー・キュー・タイマーが見つかりません。\n",
                      "Error -", szName);
    rc = kRcNotFound;
  } else {
    iTraceA(oTimer->oSingleton, "[%s] Queue timer \"%s\" is dropped. \n", "Timer", szName);
    vDeleteQueueTimer(oTimer->hTimerQueue, static_cast<tQueueTimer*>(r->hTimer));
    vDeleteFromVector(oTimer->oTimers, iCmpTimerName, &rKey);
  }
  vLeaveCriticalSection(oTimer->oLock);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAddQueueTimer(cTimer* oTimer, tTimerCallback fnCallback, uint32_t iFlags, void* arg) {
  rc_t rc = rcAddQueueTimerEx(oTimer, "vPrintPerfCounter", fnCallback, arg, 10000, 10000, iFlags);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcDelQueueTimer(cTimer* oTimer) {
  rc_t rc = rcDelQueueTimerEx(oTimer, "vPrintPerfCounter");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vTimer(cTimer** oObj) {
  assert(oObj != nullptr && "oObj");
  cTimer* o = *oObj;
  if (o == nullptr) return;
  tTimerQueue* q = o->hTimerQueue;
  if (q != nullptr) {
    // Every remaining timer, waiting for a running callback; then the queue.
    if (o->oTimers != nullptr) {
      for (uint32_t i = 0; i < iNumRowsVector(o->oTimers); i++) {
        tTimerRec* r = static_cast<tTimerRec*>(lpGetRowVector(o->oTimers, i));
        vDeleteQueueTimer(q, static_cast<tQueueTimer*>(r->hTimer));
      }
    }
    vUnregisterOwnThread(vStopQueue, q);
    vStopQueue(q);
    for (tQueueTimer* t = q->pTimers; t != nullptr;) {
      tQueueTimer* n = t->pNext;
      delete t;
      t = n;
    }
    delete q;
  }
  vVector(&o->oTimers);
  if (o->oLock != nullptr) vDeleteCriticalSection(&o->oLock);
  vFreeRecord(oObj);
}
