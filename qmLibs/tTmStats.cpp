/*
** Timing slots on the high-resolution counter (see tTmStats.h).
*/
#include "qmLibs/tTmStats.h"

#include <atomic>
#include <cinttypes>
#include <cstring>

#include "platform/pfSystem.h"
#include "platform/pfThread.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"

namespace {

std::atomic<int64_t> gFrequency{0};  // ticks per second, read once

// Decimal digits of v with a comma every three digits, into szBuf (32 bytes
// hold any 64-bit value).
const char* szComma(int64_t v, char* szBuf, size_t iSize) {
  char szDigits[24];
  snprintf(szDigits, sizeof szDigits, "%" PRId64, v);
  const char* p = szDigits[0] == '-' ? szDigits + 1 : szDigits;
  size_t n = strlen(p), o = 0;
  if (szDigits[0] == '-' && o + 1 < iSize) szBuf[o++] = '-';
  for (size_t i = 0; i < n && o + 1 < iSize; i++) {
    if (i > 0 && (n - i) % 3 == 0 && o + 2 < iSize) szBuf[o++] = ',';
    szBuf[o++] = p[i];
  }
  szBuf[o] = '\0';
  return szBuf;
}

// The calling thread's entry of a slot, added (zeroed) when missing; null
// when no memory. Runs under the slot's lock.
tTmThread* pFindThread(tTmStats* o, tTmSlot* s, uint32_t uTid, bool bAdd) {
  uint32_t lo = 0, hi = s->iNumThreads;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (s->rThreads[mid].iTid < uTid) lo = mid + 1;
    else hi = mid;
  }
  if (lo < s->iNumThreads && s->rThreads[lo].iTid == uTid) return &s->rThreads[lo];
  if (!bAdd) return nullptr;
  if (s->iNumThreads == s->iMaxThreads) {
    uint64_t iMax = s->iMaxThreads == 0 ? 8 : static_cast<uint64_t>(s->iMaxThreads) * 2;
    void* pv = pvReallocCnt(o->oSingleton->oMalloc, s->rThreads, iMax * sizeof(tTmThread));
    if (pv == nullptr) return nullptr;
    s->rThreads = static_cast<tTmThread*>(pv);
    s->iMaxThreads = static_cast<uint32_t>(iMax);
  }
  memmove(&s->rThreads[lo + 1], &s->rThreads[lo], (s->iNumThreads - lo) * sizeof(tTmThread));
  s->rThreads[lo] = {uTid, 0, 0};
  s->iNumThreads++;
  return &s->rThreads[lo];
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
  cSingleton* oSingleton = nullptr;
  rc_t rc = rcSingleton(&oSingleton);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  tTmStats* o = static_cast<tTmStats*>(pvMallocCnt(oSingleton->oMalloc, sizeof(tTmStats)));
  tTmSlot* rSlots = nullptr;
  if (o != nullptr && iNumSlots > 0)
    rSlots = static_cast<tTmSlot*>(pvMallocCnt(oSingleton->oMalloc, sizeof(tTmSlot) * iNumSlots));
  if (o == nullptr || (iNumSlots > 0 && rSlots == nullptr)) {
    vFreeCnt(oSingleton->oMalloc, o);
    fprintf(vEnsureOut(), "%s メモリの取得に失敗しました。\n", "Error -");
    fflush(gOut);
    vSingleton(&oSingleton);
    QM_ABEND();
    return kRcNoMemory;
  }
  o->oSingleton = oSingleton;
  o->rSlots = rSlots;
  o->iNumSlots = iNumSlots;
  *oNew = o;
  for (uint32_t i = 0; i < iNumSlots; i++) {
    rSlots[i].iIdx = i;
    if ((rc = rcCriticalSection(&rSlots[i].oLock)) != kRcOk) {
      QM_ABEND();
      rcTmFinal(oNew);
      return rc;
    }
  }
  return kRcOk;
}

rc_t rcTmStart(tTmStats** oTm, uint32_t iTermIdx) {
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->rSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < o->iNumSlots && "iTermIdx < iNumSlots");
  if (iTermIdx >= o->iNumSlots) return kRcTimingSlot;
  tTmSlot* s = &o->rSlots[iTermIdx];
  uint32_t uTid = pf::uCurrentThreadId();
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  tTmThread* t = pFindThread(o, s, uTid, true);
  if (t == nullptr) {
    iPrintSafeConsole(o->oSingleton, "%s メモリの取得に失敗しました。\n", "Error -");
    rc = kRcTimingSlot;
  } else if (t->iState % 2 != 0) {
    iPrintSafeConsole(o->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
                      "Error -", "rcOnRepThrStop", iTermIdx, uTid, t->iState);
    rc = kRcTimingSlot;
  } else {
    t->iStartTick = pf::iQueryPerformanceCounter();
    t->iState++;
    if (s->iPasses == INT32_MAX) {
      char szNum[32];
      iPrintSafeConsole(o->oSingleton, "%s rcTmStart(%d) の通過回数が最大値 %s を超えました 。\n",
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
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->rSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < o->iNumSlots && "iTermIdx < iNumSlots");
  if (iTermIdx >= o->iNumSlots) return kRcTimingSlot;
  tTmSlot* s = &o->rSlots[iTermIdx];
  uint32_t uTid = pf::uCurrentThreadId();
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  tTmThread* t = pFindThread(o, s, uTid, true);
  if (t == nullptr) {
    iPrintSafeConsole(o->oSingleton, "%s メモリの取得に失敗しました。\n", "Error -");
    rc = kRcTimingSlot;
  } else if (t->iState % 2 == 0) {
    iPrintSafeConsole(o->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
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
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->rSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < o->iNumSlots && "iTermIdx < iNumSlots");
  if (iTermIdx >= o->iNumSlots) return kRcTimingSlot;
  tTmSlot* s = &o->rSlots[iTermIdx];
  rc_t rc = kRcOk;
  vEnterCriticalSection(s->oLock);
  // A thread that never started the slot has no entry: it is not running.
  tTmThread* t = pFindThread(o, s, pf::uCurrentThreadId(), false);
  if (t != nullptr && t->iState % 2 != 0) {
    iPrintSafeConsole(o->oSingleton, "%s rcTmStop(%u) よりも後に呼び出してください。\n", "Error -",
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
  for (uint32_t i = 0; i < oTm->iNumSlots; i++)
    if (oTm->rSlots[i].iPasses != 0) oTm->iUsedSlots++;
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
  iTraceA(oTm->oSingleton, "[%s] Total overhead time is %*s μsec with %*s times repetition.\n",
          "Stat", 9, szComma(iOverhead, szA, sizeof szA), 9, szComma(kRepeat, szB, sizeof szB));
  for (uint32_t i = 0; i < oTm->iNumSlots; i++) {
    tTmSlot* s = &oTm->rSlots[i];
    if (s->iPasses == 0) continue;
    iTraceA(oTm->oSingleton, "[%s] Period[%5d] %*s times passed.%*s μsec.\n", "Stat",
            static_cast<int>(i), 11, szComma(s->iPasses, szA, sizeof szA), 15,
            szComma(iTicksToMicro(s->iTotalTicks), szB, sizeof szB));
  }
}

rc_t rcTmFinal(tTmStats** oTm) {
  assert(oTm != nullptr && "oTm");
  tTmStats* o = *oTm;
  if (o == nullptr) return kRcOk;
  cSingleton* oSingleton = o->oSingleton;
  for (uint32_t i = 0; o->rSlots != nullptr && i < o->iNumSlots; i++) {
    vDeleteCriticalSection(&o->rSlots[i].oLock);
    vFreeCnt(oSingleton->oMalloc, o->rSlots[i].rThreads);
  }
  vFreeCnt(oSingleton->oMalloc, o->rSlots);
  vFreeCnt(oSingleton->oMalloc, o);
  *oTm = nullptr;
  vSingleton(&oSingleton);
  return kRcOk;
}
