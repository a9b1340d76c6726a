/*
** Timing slots on the high-resolution counter (see tTmStats.h).
*/
#include "qmLibs/tTmStats.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/pfSystem.h"
#include "platform/pfThread.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"

namespace {

std::atomic<int64_t> gFrequency{0};  // ticks per second, read once

// szNumWithComma into a buffer of the caller (its own buffer is reused by
// the next call, and a line here shows two numbers).
const char* szComma(int64_t v, char* szBuf, size_t iSize) {
  snprintf(szBuf, iSize, "%s", szNumWithComma(v));
  return szBuf;
}

rc_t rcTakeRow(void* oCtx, void* rRow, uint32_t) {
  *static_cast<tTmThread**>(oCtx) = static_cast<tTmThread*>(rRow);
  return kRcOk;
}

// Thread entries are ordered by their first word, the thread id.
int iCmpTid(const void* a, const void* b) {
  uint32_t x = *static_cast<const uint32_t*>(a);
  uint32_t y = *static_cast<const uint32_t*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The calling thread's entry of a slot, added (zeroed) when missing and
// bAdd is set; null when absent or out of memory. Runs under the slot's lock.
tTmThread* pFindThread(tTmSlot* s, uint32_t uTid, bool bAdd) {
  if (!bAdd) return static_cast<tTmThread*>(lpSearchVector(s->oThreads, iCmpTid, &uTid));
  tTmThread rKey = {uTid, 0, 0};
  tTmThread* pRow = nullptr;
  if (rcMergeIntoVector(s->oThreads, &pRow, &rKey, rcTakeRow) != kRcOk) return nullptr;
  return pRow;
}

tTmSlot* pSlot(tTmStats* o, uint32_t i) {
  return static_cast<tTmSlot*>(lpGetRowVector(o->oSlots, i));
}

int64_t iTicksToMicro(int64_t iTicks) {
  int64_t iFreq = gFrequency.load();
  return iTicks * 1000 / (iFreq / 1000);
}

}  // namespace

rc_t rcTmInitial(tTmStats** oNew, uint32_t iNumSlots) {
  assert(oNew != nullptr && "oNew");
  *oNew = nullptr;
  if (gFrequency.load() == 0) {
    int64_t iFreq = pf::iQueryPerformanceFrequency();
    if (iFreq == 0) {
      fprintf(vEnsureOut(), "%s 高分解能パフォーマンスカウンタは実装されていません。\n", "Error -");
      fflush(gOut);
      QM_ABEND();
      return kRcTimingSlot;
    }
    gFrequency.store(iFreq);
  }
  tTmStats* o = static_cast<tTmStats*>(calloc(1, sizeof(tTmStats)));
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  *oNew = o;
  // All slots at once, zero-filled, one row each.
  void* rCur = nullptr;
  rc_t rc = rcVector(&o->oSlots, sizeof(tTmSlot), iNumSlots > 0 ? iNumSlots : 1, 0, &rCur);
  if (rc == kRcOk) vSetNumRowsVector(o->oSlots, iNumSlots);
  for (uint32_t i = 0; rc == kRcOk && i < iNumSlots; i++) {
    tTmSlot* s = pSlot(o, i);
    s->iIdx = i;
    if ((rc = rcVector(&s->oThreads, sizeof(tTmThread), 4, 0)) != kRcOk) break;
    rc = rcCriticalSection(&s->oLock);
  }
  if (rc != kRcOk) {
    QM_ABEND();
    rcTmFinal(oNew);
    return rc;
  }
  return kRcOk;
}

rc_t rcTmStart(tTmStats** oTm, uint32_t iTermIdx) {
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumRowsVector(o->oSlots) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumRowsVector(o->oSlots)) return kRcTimingSlot;
  tTmSlot* s = pSlot(o, iTermIdx);
  uint32_t uTid = pf::uCurrentThreadId();
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  tTmThread* t = pFindThread(s, uTid, true);
  if (t == nullptr) {
    rcNoMemory(o->oSlots->oSingleton);
    rc = kRcTimingSlot;
  } else if (t->iState % 2 != 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
                      "Error -", "rcOnRepThrStop", iTermIdx, uTid, t->iState);
    rc = kRcTimingSlot;
  } else {
    t->iStartTick = pf::iQueryPerformanceCounter();
    t->iState++;
    if (s->iPasses == INT32_MAX) {
      char szNum[32];
      iPrintSafeConsole(o->oSlots->oSingleton, "%s rcTmStart(%d) の通過回数が最大値 %s を超えました 。\n",
                        "Error -", static_cast<int>(iTermIdx),
                        szComma(s->iPasses, szNum, sizeof szNum));
      rc = kRcTimingSlot;
    } else {
      s->iPasses++;
    }
  }
  vLeaveCriticalSection(s->oLock);
  return rc;
}

rc_t rcTmStop(tTmStats** oTm, uint32_t iTermIdx) {
  int64_t iNow = pf::iQueryPerformanceCounter();
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumRowsVector(o->oSlots) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumRowsVector(o->oSlots)) return kRcTimingSlot;
  tTmSlot* s = pSlot(o, iTermIdx);
  uint32_t uTid = pf::uCurrentThreadId();
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  tTmThread* t = pFindThread(s, uTid, true);
  if (t == nullptr) {
    rcNoMemory(o->oSlots->oSingleton);
    rc = kRcTimingSlot;
  } else if (t->iState % 2 == 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
                      "Error -", "rcOnRepThrStart", iTermIdx, uTid, t->iState);
    rc = kRcTimingSlot;
  } else {
    s->iTotalTicks += iNow - t->iStartTick;
    t->iState++;
  }
  vLeaveCriticalSection(s->oLock);
  return rc;
}

rc_t rcTmGetElaps(tTmStats** oTm, uint32_t iTermIdx, int64_t* iMicroSec) {
  assert(iMicroSec != nullptr && "iMicroSec");
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumRowsVector(o->oSlots) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumRowsVector(o->oSlots)) return kRcTimingSlot;
  tTmSlot* s = pSlot(o, iTermIdx);
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  // A thread that never started the slot has no entry: it is not running.
  tTmThread* t = pFindThread(s, pf::uCurrentThreadId(), false);
  if (t != nullptr && t->iState % 2 != 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s rcTmStop(%u) よりも後に呼び出してください。\n", "Error -",
                      iTermIdx);
    rc = kRcTimingSlot;
  } else {
    *iMicroSec = iTicksToMicro(s->iTotalTicks);
  }
  vLeaveCriticalSection(s->oLock);
  return rc;
}

void vShowDetailsTmStats(tTmStats* oTm) {
  assert(oTm != nullptr && "oTm");
  oTm->iUsedSlots = 0;
  uint32_t iNumSlots = iNumRowsVector(oTm->oSlots);
  for (uint32_t i = 0; i < iNumSlots; i++)
    if (pSlot(oTm, i)->iPasses != 0) oTm->iUsedSlots++;
  if (oTm->iUsedSlots == 0) return;
  // The cost of one start/stop pair, so that slot totals can be judged.
  enum { kRepeat = 1000 };
  int64_t iOverhead = 0;
  tTmStats* oProbe = nullptr;
  if (rcTmInitial(&oProbe, 1) == kRcOk) {
    for (int i = 0; i < kRepeat; i++) {
      rcTmStart(&oProbe, 0);
      rcTmStop(&oProbe, 0);
    }
    rcTmGetElaps(&oProbe, 0, &iOverhead);
    rcTmFinal(&oProbe);
  }
  char szA[32], szB[32];
  cSingleton* oObj = oTm->oSlots->oSingleton;
  iTraceA(oObj, "[%s] Total overhead time is %*s μsec with %*s times repetition.\n",
          "Stat", 9, szComma(iOverhead, szA, sizeof szA), 9, szComma(kRepeat, szB, sizeof szB));
  for (uint32_t i = 0; i < iNumSlots; i++) {
    tTmSlot* s = pSlot(oTm, i);
    if (s->iPasses == 0) continue;
    iTraceA(oObj, "[%s] Period[%5d] %*s times passed.%*s μsec.\n", "Stat",
            static_cast<int>(i), 11, szComma(s->iPasses, szA, sizeof szA), 15,
            szComma(iTicksToMicro(s->iTotalTicks), szB, sizeof szB));
  }
}

rc_t rcTmFinal(tTmStats** oTm) {
  assert(oTm != nullptr && "oTm");
  tTmStats* o = *oTm;
  if (o == nullptr) return kRcOk;
  for (uint32_t i = 0; o->oSlots != nullptr && i < iNumRowsVector(o->oSlots); i++) {
    tTmSlot* s = pSlot(o, i);
    vDeleteCriticalSection(&s->oLock);
    vVector(&s->oThreads);
  }
  vVector(&o->oSlots);
  free(o);
  *oTm = nullptr;
  return kRcOk;
}
