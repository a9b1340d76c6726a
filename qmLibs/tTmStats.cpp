/*
** Timing slots on the high-resolution counter (see tTmStats.h).
*/
#include "qmLibs/tTmStats.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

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

std::atomic<uint64_t> gNextSerial{1};

uint32_t iNumSlots(const tTmStats* o) { return iNumRowsVector(o->oSlots); }

tTmSlot* pSlot(tTmStats* o, uint32_t i) { return static_cast<tTmSlot*>(lpGetRowVector(o->oSlots, i)); }

// The calling thread's entry of record o, or null when it has none (and
// bAdd is clear, or memory is short). A few records are remembered per
// thread; a record is known by its serial, never reused, so a freed record
// at the same address is not mistaken for it.
tTmThread* pThreadEntry(tTmStats* o, bool bAdd) {
  enum { kCached = 4 };
  struct tCached {
    uint64_t iSerial;
    tTmThread* p;
  };
  thread_local tCached tlCache[kCached] = {};
  thread_local uint32_t tlNext = 0;
  for (const tCached& c : tlCache) {
    if (c.iSerial == o->iSerial) return c.p;
  }
  uint32_t uTid = pf::uCurrentThreadId();
  tTmThread* t = o->pThreads.load(std::memory_order_acquire);
  while (t != nullptr && t->iTid != uTid) t = t->pNext;
  if (t == nullptr && bAdd) {
    t = new (std::nothrow) tTmThread{uTid, nullptr, nullptr};
    if (t != nullptr) t->aCells = new (std::nothrow) tTmCell[iNumSlots(o)]();
    if (t != nullptr && t->aCells == nullptr) {
      delete t;
      t = nullptr;
    }
    if (t != nullptr) {
      t->pNext = o->pThreads.load(std::memory_order_relaxed);
      while (!o->pThreads.compare_exchange_weak(t->pNext, t, std::memory_order_release, std::memory_order_relaxed)) {
      }
    }
  }
  if (t != nullptr) {
    tlCache[tlNext] = tCached{o->iSerial, t};
    tlNext = (tlNext + 1) % kCached;
  }
  return t;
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
  tTmStats* o = new (std::nothrow) tTmStats();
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
  for (uint32_t i = 0; rc == kRcOk && i < iNumSlots; i++) pSlot(o, i)->iIdx = i;
  o->iSerial = gNextSerial.fetch_add(1);
  if (rc != kRcOk) {
    QM_ABEND();
    rcTmFinal(oNew);
    return rc;
  }
  return kRcOk;
}

rc_t rcTmStart(tTmStats** oTm, uint32_t iTermIdx) {
  return rcTmStartAt(oTm, iTermIdx, pf::iQueryPerformanceCounter());
}

rc_t rcTmStartAt(tTmStats** oTm, uint32_t iTermIdx, int64_t iTick) {
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumSlots(o) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumSlots(o)) return kRcTimingSlot;
  tTmThread* t = pThreadEntry(o, true);
  if (t == nullptr) {
    rcNoMemory(o->oSlots->oSingleton);
    return kRcTimingSlot;
  }
  tTmCell& c = t->aCells[iTermIdx];
  if (c.iState % 2 != 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
                      "Error -", "rcOnRepThrStop", iTermIdx, t->iTid, c.iState);
    return kRcTimingSlot;
  }
  int32_t iPasses = c.iPasses.load(std::memory_order_relaxed);
  c.iStartTick = iTick;
  c.iState++;
  if (iPasses == INT32_MAX) {
    char szNum[32];
    iPrintSafeConsole(o->oSlots->oSingleton, "%s rcTmStart(%d) の通過回数が最大値 %s を超えました 。\n", "Error -",
                      static_cast<int>(iTermIdx), szComma(iPasses, szNum, sizeof szNum));
    return kRcTimingSlot;
  }
  // Only this thread writes its count: no read-modify-write is needed.
  c.iPasses.store(iPasses + 1, std::memory_order_relaxed);
  return kRcOk;
}

rc_t rcTmStop(tTmStats** oTm, uint32_t iTermIdx) {
  return rcTmStopAt(oTm, iTermIdx, pf::iQueryPerformanceCounter());
}

rc_t rcTmStopAt(tTmStats** oTm, uint32_t iTermIdx, int64_t iNow) {
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumSlots(o) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumSlots(o)) return kRcTimingSlot;
  tTmThread* t = pThreadEntry(o, true);
  if (t == nullptr) {
    rcNoMemory(o->oSlots->oSingleton);
    return kRcTimingSlot;
  }
  tTmCell& c = t->aCells[iTermIdx];
  if (c.iState % 2 == 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s 呼び出しが %s と対になっていません。Term=%u Tid=%u Cnt=%u \n",
                      "Error -", "rcOnRepThrStart", iTermIdx, t->iTid, c.iState);
    return kRcTimingSlot;
  }
  c.iTicks.store(c.iTicks.load(std::memory_order_relaxed) + (iNow - c.iStartTick), std::memory_order_relaxed);
  c.iState++;
  return kRcOk;
}

rc_t rcTmGetElaps(tTmStats** oTm, uint32_t iTermIdx, int64_t* iMicroSec) {
  assert(iMicroSec != nullptr && "iMicroSec");
  if (oTm == nullptr || *oTm == nullptr || (*oTm)->oSlots == nullptr) return kRcTimingSlot;
  tTmStats* o = *oTm;
  assert(iTermIdx < iNumSlots(o) && "iTermIdx < iNumSlots");
  if (iTermIdx >= iNumSlots(o)) return kRcTimingSlot;
  // A thread that never started the slot has no entry: it is not running.
  tTmThread* t = pThreadEntry(o, false);
  if (t != nullptr && t->aCells[iTermIdx].iState % 2 != 0) {
    iPrintSafeConsole(o->oSlots->oSingleton, "%s rcTmStop(%u) よりも後に呼び出してください。\n", "Error -",
                      iTermIdx);
    return kRcTimingSlot;
  }
  int64_t iTicks = 0;
  for (const tTmThread* p = o->pThreads.load(std::memory_order_acquire); p != nullptr; p = p->pNext)
    iTicks += p->aCells[iTermIdx].iTicks.load(std::memory_order_relaxed);
  *iMicroSec = iTicksToMicro(iTicks);
  return kRcOk;
}

int64_t iTmPasses(const tTmStats* oTm, uint32_t iTermIdx) {
  assert(oTm != nullptr && iTermIdx < iNumSlots(oTm) && "oTm, iTermIdx < iNumSlots");
  int64_t n = 0;
  for (const tTmThread* p = oTm->pThreads.load(std::memory_order_acquire); p != nullptr; p = p->pNext)
    n += p->aCells[iTermIdx].iPasses.load(std::memory_order_relaxed);
  return n;
}

uint32_t iTmThreads(const tTmStats* oTm) {
  assert(oTm != nullptr && "oTm");
  uint32_t n = 0;
  for (const tTmThread* p = oTm->pThreads.load(std::memory_order_acquire); p != nullptr; p = p->pNext) n++;
  return n;
}

void vShowDetailsTmStats(tTmStats* oTm) {
  assert(oTm != nullptr && "oTm");
  oTm->iUsedSlots = 0;
  const uint32_t n = iNumSlots(oTm);
  for (uint32_t i = 0; i < n; i++)
    if (iTmPasses(oTm, i) != 0) oTm->iUsedSlots++;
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
  for (uint32_t i = 0; i < n; i++) {
    int64_t iPasses = iTmPasses(oTm, i);
    int64_t iUsec = 0;
    if (iPasses == 0 || rcTmGetElaps(&oTm, i, &iUsec) != kRcOk) continue;
    iTraceA(oObj, "[%s] Period[%5d] %*s times passed.%*s μsec.\n", "Stat", static_cast<int>(i), 11,
            szComma(iPasses, szA, sizeof szA), 15, szComma(iUsec, szB, sizeof szB));
  }
}

rc_t rcTmFinal(tTmStats** oTm) {
  assert(oTm != nullptr && "oTm");
  tTmStats* o = *oTm;
  if (o == nullptr) return kRcOk;
  for (tTmThread* p = o->pThreads.load(); p != nullptr;) {
    tTmThread* pNext = p->pNext;
    delete[] p->aCells;
    delete p;
    p = pNext;
  }
  vVector(&o->oSlots);
  delete o;
  *oTm = nullptr;
  return kRcOk;
}
