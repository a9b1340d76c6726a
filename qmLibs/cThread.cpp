/*
** Worker threads: one posted job at a time at a named priority (see
** cThread.h).
**
** The hand-over: a post waits until no job is pending or running, stores the
** job, marks it pending and sets the auto-reset event; the worker wakes,
** takes the pending job (clearing the mark) and runs it, then marks itself
** idle. A post that came between the event and the worker's taking of the
** job used to overwrite the first job; now it waits for the mark.
*/
#include "qmLibs/cThread.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/pfError.h"
#include "platform/pfThread.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmWin32.h"

namespace {

struct tPriorityName {
  char szName[16];
  int32_t iPriority;
};
// Sorted by name in byte order: searched by bisection with iCmpString.
const tPriorityName kPriorities[] = {
    {"ABOVE_NORMAL", pf::kThreadPriorityAboveNormal},
    {"BELOW_NORMAL", pf::kThreadPriorityBelowNormal},
    {"HIGHEST", pf::kThreadPriorityHighest},
    {"IDLE", pf::kThreadPriorityIdle},
    {"LOWEST", pf::kThreadPriorityLowest},
    {"NORMAL", pf::kThreadPriorityNormal},
    {"TIME_CRITICAL", pf::kThreadPriorityTimeCritical},
};
// The longest priority name a post may give.
constexpr size_t kMaxPriorityName = 19;

#define THREAD_ABEND(s)                            \
  do {                                             \
    vEnterCriticalSection((s)->oSafeConsole);      \
    QM_ABEND();                                    \
    vLeaveCriticalSection((s)->oSafeConsole);      \
  } while (0)

void vCatch(cSingleton* s, rc_t rc) { vLockedCall(s->oFlagLock, vCatchException, s, &rc); }

}  // namespace

const char* szThreadPriorityName(size_t i) {
  return i < sizeof kPriorities / sizeof kPriorities[0] ? kPriorities[i].szName : nullptr;
}

int32_t iThreadPriorityOfName(const char* szName) {
  if (szName == nullptr) return pf::kThreadPriorityNormal;
  char szKey[kMaxPriorityName + 1] = {};
  size_t n = strnlen(szName, kMaxPriorityName + 1);
  // A longer name matches no row.
  if (n > kMaxPriorityName) return pf::kThreadPriorityNormal;
  memcpy(szKey, szName, n);
  const void* p = bsearch(szKey, kPriorities, sizeof kPriorities / sizeof kPriorities[0],
                          sizeof kPriorities[0], iCmpString);
  return p != nullptr ? static_cast<const tPriorityName*>(p)->iPriority : pf::kThreadPriorityNormal;
}

rc_t rcThread(cThread** oNew) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cThread* o = *oNew;
  o->oLock = new (std::nothrow) tThreadLock();
  if (o->oLock == nullptr) {
    rcNoMemory(o->oSingleton);
    THREAD_ABEND(o->oSingleton);
    return kRcNoMemory;
  }
  if ((rc = rcEvent(&o->oEvent, 0)) != kRcOk || (rc = rcWinThread(&o->oWinThread)) != kRcOk ||
      (rc = rcHookThrFunc(o->oWinThread, rcThreadProc, o)) != kRcOk) {
    THREAD_ABEND(o->oSingleton);
    return rc;
  }
  return kRcOk;
}

rc_t rcThreadInPool(void** ppvNew, void* const* apvArgs) {
  (void)apvArgs;
  cThread* o = nullptr;
  rc_t rc = rcThread(&o);
  *ppvNew = o;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vThreadInPool(void** ppvObj) {
  cThread* o = static_cast<cThread*>(*ppvObj);
  vThread(&o);
  *ppvObj = nullptr;
}

// The pool's stopper: the leaving worker is told to end.
void vPostThreadEndInPool(void* pvItem) { vPostThreadEnd(static_cast<cThread*>(pvItem)); }

rc_t rcThreadPool(cPool** oNew, int32_t n) {
  assert(oNew != nullptr && n >= 0 && "oNew, n");
  rc_t rc = rcPool(oNew, "cThread", rcThreadInPool, vThreadInPool, n, 0);
  if (rc == kRcOk) vStopPoolItemsFirst(*oNew, vPostThreadEndInPool);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vPostThreadEnd(cThread* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->bEndPosted || oObj->oWinThread == nullptr || oObj->oWinThread->hThread == nullptr) return;
  rcPostThreadJob(oObj, "NORMAL", nullptr, nullptr, nullptr, nullptr);
  oObj->bEndPosted = true;
}

void rcPostThreadJob(cThread* oObj, const char* szPriority, tJobFnc rcJob, void* pvJobArg,
                     tJobDoneFnc vDone, void* pvDoneArg) {
  assert(oObj != nullptr && oObj->oLock != nullptr && "oObj");
  const int32_t iPriority = iThreadPriorityOfName(szPriority);
  tThreadLock* l = oObj->oLock;
  std::unique_lock<std::mutex> lk(l->oMutex);
  l->oIdle.wait(lk, [l] { return !l->bPending && !l->bBusy; });
  oObj->rcJob = rcJob;
  oObj->pvJobArg = pvJobArg;
  oObj->vDone = vDone;
  oObj->pvDoneArg = pvDoneArg;
  oObj->iPriority = iPriority;
  l->bPending = true;
  rcSetEvent(oObj->oEvent);
}

rc_t rcThreadProc(void* pvObj) {
  cThread* o = static_cast<cThread*>(pvObj);
  cSingleton* s = o->oSingleton;
  tThreadLock* l = o->oLock;
  rc_t rcWait = kRcOk;
  for (;;) {
    rcWait = rcWaitForEvent(o->oEvent, kEventInfinite);
    if (rcWait != kRcOk) vCatch(s, rcWait);
    tJobFnc rcJob;
    void* pvJobArg;
    tJobDoneFnc vDone;
    void* pvDoneArg;
    int32_t iPriority;
    {
      std::lock_guard<std::mutex> lk(l->oMutex);
      // A wake-up without a post (completions ran) runs nothing.
      if (!l->bPending) continue;
      rcJob = o->rcJob;
      pvJobArg = o->pvJobArg;
      vDone = o->vDone;
      pvDoneArg = o->pvDoneArg;
      iPriority = o->iPriority;
      l->bPending = false;
      l->bBusy = true;
    }
    // The empty job ends the worker; it stays busy, so nothing more is posted.
    if (rcJob == nullptr) break;

    switch (pf::eSetThreadPriority(iPriority)) {
      case pf::kPriorityOk:
        break;
      case pf::kPriorityRefused: {
        char szMsg[256];
        iTraceA(s, "[%s] %s Thread priority %d was refused, the thread keeps nice %d: %s\n",
                "Thread", "Warning -", iPriority, pf::iThreadNice(),
                pf::szErrorMessage(pf::uGetLastError(), szMsg, sizeof szMsg));
        break;
      }
      case pf::kPriorityFailed:
        vCatch(s, rcChkWin32Api(true));
        break;
    }
    if (iGetContinueFlag(s) == 1) {
      rc_t rc = rcJob(pvJobArg);
      if (rc != kRcOk) vCatch(s, rc);
    }
    if (vDone != nullptr) vDone(pvDoneArg);
    {
      std::lock_guard<std::mutex> lk(l->oMutex);
      l->bBusy = false;
    }
    l->oIdle.notify_all();
  }
  if (rcWait != kRcOk) THREAD_ABEND(s);
  return rcWait;
}

void vThread(cThread** oObj) {
  assert(oObj != nullptr && "oObj");
  cThread* o = *oObj;
  if (o == nullptr) return;
  vPostThreadEnd(o);
  vWinThread(&o->oWinThread);
  vEvent(&o->oEvent);
  delete o->oLock;
  vFreeRecord(oObj);
}
