/*
** Pools of interchangeable items with alertable waits in 100 ms slices, and
** the anti-hang check of a synchronised pool (see cPool.h).
**
** Every operation is "wait, then act": under the pool lock, while its
** condition holds, leave the lock, wait one slice on the pool's event and
** take the lock again; then pulse the event so that every other waiter
** re-tests at once, and act under the lock.
*/
#include "qmLibs/cPool.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/pfSystem.h"
#include "qmLibs/cPdh.h"
#include "qmLibs/cSingleton.h"

namespace {

const char kPoolTag[] = "Pool";
const char kAhsTag[] = "AHS";
const char kUserTime[] = "% User Time";
constexpr uint32_t kSliceMs = 100;

// The abnormal-end line of a pool function, printed under the console lock.
#define POOL_ABEND(s)                              \
  do {                                             \
    vEnterCriticalSection((s)->oSafeConsole);      \
    QM_ABEND();                                    \
    vLeaveCriticalSection((s)->oSafeConsole);      \
  } while (0)

template <class tCond, class tAct>
rc_t rcWaitThenAct(cPool* o, tCond bCond, tAct rcAct) {
  vEnterCriticalSection(o->oLock);
  while (bCond()) {
    vLeaveCriticalSection(o->oLock);
    rc_t rc = rcWaitForEvent(o->oEvent, kSliceMs);
    if (rc != kRcOk) return rc;
    vEnterCriticalSection(o->oLock);
  }
  rcPulseEvent(o->oEvent);
  rc_t rc = rcAct();
  vLeaveCriticalSection(o->oLock);
  return rc;
}

// Pushes an item on the free list (under the lock).
rc_t rcPushNode(cPool* o, void* pvItem) {
  tPoolNode* n = static_cast<tPoolNode*>(pvMallocCnt(o->oMalloc, sizeof(tPoolNode)));
  if (n == nullptr) {
    rcNoMemory(o->oSingleton);
    return kRcNoMemory;
  }
  n->pvItem = pvItem;
  n->rNext = o->rTop;
  o->rTop = n;
  ++o->iFree;
  return kRcOk;
}

// Takes the top item off the free list (under the lock; the list is not
// empty).
void* pvPopNode(cPool* o) {
  tPoolNode* n = o->rTop;
  assert(n != nullptr && "free list");
  void* pvItem = n->pvItem;
  o->rTop = n->rNext;
  --o->iFree;
  vFreeCnt(o->oMalloc, n);
  return pvItem;
}

// Runs rcOne(i) for every i below n: on this thread one after the other
// when the pool is not side by side or n < 2, else through the pool's runner
// or each on a thread of its own (a thread that cannot be started leaves its
// call to this thread).
template <class tOne>
void vSideBySide(cPool* o, int32_t n, tOne rcOne) {
  if (o->bMakeSideBySide == 0 || n < 2) {
    for (int32_t i = 0; i < n; ++i) rcOne(i);
    return;
  }
  if (o->vRunAll != nullptr) {
    o->vRunAll(o->pvRunCtx, n, [](void* pv, int32_t i) { (*static_cast<tOne*>(pv))(i); }, &rcOne);
    return;
  }
  std::vector<std::thread> aThreads;
  std::vector<int32_t> aLeft;
  for (int32_t i = 1; i < n; ++i) {
    try {
      aThreads.emplace_back(rcOne, i);
    } catch (const std::system_error&) {
      aLeft.push_back(i);
    }
  }
  rcOne(0);
  for (int32_t i : aLeft) rcOne(i);
  for (std::thread& t : aThreads) t.join();
}

}  // namespace

// Items made for a pool, not yet in it: with their codes, as vMakeItems
// left them.
struct tPoolItems {
  std::vector<void*> apvItems;
  std::vector<rc_t> arcItems;
};

namespace {

// Makes the d items of one growth into r, their codes beside them: one
// after the other, stopping at the first failure, or all at once.
void vMakeItems(cPool* o, int32_t d, tPoolItems* r) {
  r->apvItems.assign(static_cast<size_t>(d), nullptr);
  r->arcItems.assign(static_cast<size_t>(d), kRcOk);
  auto make = [o, r](int32_t i) { r->arcItems[i] = o->rcItemCnst(&r->apvItems[i], o->apvArgs); };
  if (o->bMakeSideBySide == 0) {
    for (int32_t i = 0; i < d; ++i) {
      make(i);
      if (r->arcItems[i] != kRcOk) break;
    }
    return;
  }
  vSideBySide(o, d, make);
}

// The trace line of a resize from iFrom to iTo items.
void vTraceResize(cPool* o, int32_t iFrom, int32_t iTo) {
  iTraceA(o->oSingleton, "[%s] [%04x] %s Changing... (%d->%d)\n", kPoolTag, o->iSerial, o->szItemType, iFrom,
          iTo);
}

// Adds the items made by vMakeItems (under the lock). When one
// could not be made, none is added (the items made are destroyed, so the
// pool keeps its former total): the first failure's code is returned.
rc_t rcAddItems(cPool* o, tPoolItems& r) {
  std::vector<void*>& apvItems = r.apvItems;
  const std::vector<rc_t>& arcItems = r.arcItems;
  const int32_t d = static_cast<int32_t>(apvItems.size());
  int32_t iMade = 0;
  rc_t rc = kRcOk;
  for (int32_t i = 0; i < d; ++i) {
    rc = arcItems[i];
    if (rc == kRcOk) rc = rcPushNode(o, apvItems[i]);
    if (rc != kRcOk) break;
    apvItems[i] = nullptr;
    ++iMade;
    int32_t iLeft = d - iMade;
    if (iLeft % 10 == 0) iPrintSafeConsole(o->oSingleton, "%s 型を追加します...(%d)     \r", o->szItemType, iLeft);
  }
  if (rc != kRcOk) {
    for (int32_t k = 0; k < iMade; ++k) {
      void* pvItem = pvPopNode(o);
      o->vItemDest(&pvItem);
    }
    // Items made side by side after the failed one, and the failed one's
    // remains.
    for (void*& pv : apvItems) o->vItemDest(&pv);
    return rc;
  }
  o->iTotal += iMade;
  return kRcOk;
}

// Removes -d items (d < 0, under the lock, with at least -d free): taken
// off the free list, all asked to stop when the pool has a stopper, then
// destroyed one after the other or side by side.
void vRemoveItems(cPool* o, int32_t d) {
  std::vector<void*> apvItems;
  apvItems.reserve(static_cast<size_t>(-d));
  for (int32_t i = d; i < 0; ++i) {
    if (i % 10 == 0) iPrintSafeConsole(o->oSingleton, "%s 型を削除します...(%d)     \r", o->szItemType, i);
    apvItems.push_back(pvPopNode(o));
  }
  if (o->vItemStop != nullptr) {
    for (void* pv : apvItems) o->vItemStop(pv);
  }
  vSideBySide(o, -d, [o, &apvItems](int32_t i) { o->vItemDest(&apvItems[i]); });
  o->iTotal += d;
}

// The context of one anti-hang watch, on the synchronising thread's stack.
struct tAntiHang {
  cPool* oPool;
  cPdh* oPdh;
  int32_t iRetry;
  int32_t iMaxRetry;
  int64_t iLastValue;
  rc_t (*rcReader)(cPdh*, const char*, double*);
};

// Runs on the registration's thread after each pulse of the pool's event
// (bTimedOut false) and each interval without one (true).
void vAntiHangCheck(void* pvCtx, bool bTimedOut) {
  tAntiHang* c = static_cast<tAntiHang*>(pvCtx);
  cSingleton* s = c->oPool->oSingleton;
  double dValue = 0.0;
  rc_t rc = c->rcReader(c->oPdh, kUserTime, &dValue);
  if (rc != kRcOk) vLockedCall(s->oFlagLock, vCatchException, s, &rc);
  if (bTimedOut) {
    if (c->iRetry >= c->iMaxRetry) {
      iTraceA(s, "[%s] Retrying is over. [%s]:%.3g, Retry:%d/%d \n", kAhsTag, kUserTime, dValue,
              c->iRetry, c->iMaxRetry);
      iPrintSafeConsole(s, "%s Retrying is over. [%s]:%.3g, Retry:%d/%d \n", "Error -", kUserTime,
                        dValue, c->iRetry, c->iMaxRetry);
      FILE* fp = vEnsureOut();
      fprintf(fp, "異常終了しました。(%s-%d)                   \n", __FILE__, __LINE__);
      fflush(fp);
      // At once: the hung workers may hold any lock an exit handler needs.
      pf::vExitNow(kRcHang);
    }
    if (dValue < 5.0) {
      iTraceA(s, "[%s] Checking whether hung up... [%s]:%.3g, Retry:%d/%d\n", kAhsTag, kUserTime,
              dValue, c->iRetry, c->iMaxRetry);
      ++c->iRetry;
      iPrintSafeConsole(s, "%s Checking whether hung up... [%s]:%.3g, Retry:%d/%d \n", "Warning -",
                        kUserTime, dValue, c->iRetry, c->iMaxRetry);
    }
    rcPulseEvent(c->oPool->oEvent);
  }
  // A value outside the integers counts as 0 (no conversion overflow).
  int64_t iValue = (dValue >= -9.0e18 && dValue <= 9.0e18) ? static_cast<int64_t>(dValue) : 0;
  if (c->iRetry > 0 && iValue > c->iLastValue) {
    c->iRetry = 0;
    iTraceA(s, "[%s] The retry counter was reset. [%s]:%.3g, Retry:%d/%d \n", kAhsTag, kUserTime,
            dValue, 0, c->iMaxRetry);
  }
  c->iLastValue = iValue;
}

}  // namespace

rc_t rcPool(cPool** oNew, const char* szItemType, tItemCnstFnc rcItemCnst, tItemDestFnc vItemDest,
            int32_t iNumItems, int32_t iNumArgs, ...) {
  assert(oNew != nullptr && szItemType != nullptr && "oNew, szItemType");
  assert(rcItemCnst != nullptr && vItemDest != nullptr && "item functions");
  assert(iNumItems >= 0 && iNumArgs >= 0 && "counts");
  *oNew = nullptr;
  cPool* o = static_cast<cPool*>(calloc(1, sizeof(cPool)));
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcSingleton(&o->oSingleton);
  if (rc != kRcOk) {
    free(o);
    QM_ABEND();
    return rc;
  }
  cSingleton* s = o->oSingleton;
  o->iSerial = iNewSerial(s);
  o->oMalloc = s->oMalloc;
  o->rcItemCnst = rcItemCnst;
  o->vItemDest = vItemDest;
  size_t iType = strlen(szItemType);
  o->szItemType = static_cast<char*>(pvMallocCnt(o->oMalloc, iType + 1));
  if (o->szItemType == nullptr) {
    rcNoMemory(s);
    rc = kRcNoMemory;
    goto fail;
  }
  memcpy(o->szItemType, szItemType, iType + 1);
  if ((rc = rcCriticalSection(&o->oLock)) != kRcOk) goto fail;
  if ((rc = rcEvent(&o->oEvent, 1)) != kRcOk) goto fail;
  iPrintSafeConsole(s, "プールを作成します(%s)... \r", o->szItemType);
  o->iNumArgs = iNumArgs;
  o->apvArgs = static_cast<void**>(
      pvMallocCnt(o->oMalloc, sizeof(void*) * static_cast<size_t>(iNumArgs > 0 ? iNumArgs : 1)));
  if (o->apvArgs == nullptr) {
    rcNoMemory(s);
    rc = kRcNoMemory;
    goto fail;
  }
  {
    va_list ap;
    va_start(ap, iNumArgs);
    for (int32_t i = 0; i < iNumArgs; ++i) o->apvArgs[i] = va_arg(ap, void*);
    va_end(ap);
  }
  if ((rc = rcChgNumItemsPool(o, iNumItems)) != kRcOk) goto fail;
  *oNew = o;
  return kRcOk;

fail:
  POOL_ABEND(s);
  vPool(&o);
  return rc;
}

void vMakePoolItemsSideBySide(cPool* oObj) {
  assert(oObj != nullptr && "oObj");
  vEnterCriticalSection(oObj->oLock);
  oObj->bMakeSideBySide = 1;
  vLeaveCriticalSection(oObj->oLock);
}

void vRunPoolItemsOn(cPool* oObj, tRunAllFnc vRunAll, void* pvCtx) {
  assert(oObj != nullptr && vRunAll != nullptr && "oObj, vRunAll");
  vEnterCriticalSection(oObj->oLock);
  oObj->vRunAll = vRunAll;
  oObj->pvRunCtx = pvCtx;
  vLeaveCriticalSection(oObj->oLock);
}

void vStopPoolItemsFirst(cPool* oObj, tItemStopFnc vStop) {
  assert(oObj != nullptr && vStop != nullptr && "oObj, vStop");
  vEnterCriticalSection(oObj->oLock);
  oObj->vItemStop = vStop;
  vLeaveCriticalSection(oObj->oLock);
}

void vTryPopPoolItem(cPool* oObj, void** ppvItem) {
  assert(oObj != nullptr && ppvItem != nullptr && "oObj, ppvItem");
  vEnterCriticalSection(oObj->oLock);
  *ppvItem = oObj->iFree > 0 ? pvPopNode(oObj) : nullptr;
  if (*ppvItem != nullptr) rcPulseEvent(oObj->oEvent);
  vLeaveCriticalSection(oObj->oLock);
}

rc_t rcPopPoolItem(cPool* oObj, void** ppvItem) {
  assert(oObj != nullptr && ppvItem != nullptr && "oObj, ppvItem");
  rc_t rc = rcWaitThenAct(
      oObj, [oObj] { return oObj->iFree == 0; },
      [oObj, ppvItem]() -> rc_t {
        *ppvItem = pvPopNode(oObj);
        return kRcOk;
      });
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcPushPoolItem(cPool* oObj, void* pvItem) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcWaitThenAct(
      oObj, [oObj] { return oObj->iFree == oObj->iTotal; },
      [oObj, pvItem]() -> rc_t { return rcPushNode(oObj, pvItem); });
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcDiffNumItemsPool(cPool* oObj, int32_t d) {
  assert(oObj != nullptr && "oObj");
  if (d == 0) return kRcOk;
  rc_t rc;
  if (d > 0) {
    // The items are made outside the lock: while a growth waits for its
    // items (a session's logon waits for the server), the pool's users
    // keep taking and returning the items it has.
    tPoolItems r;
    vMakeItems(oObj, d, &r);
    rc = rcWaitThenAct(oObj, [] { return false; }, [oObj, &r]() -> rc_t { return rcAddItems(oObj, r); });
  } else {
    rc = rcWaitThenAct(
        oObj, [oObj, d] { return oObj->iFree + d < 0; },
        [oObj, d]() -> rc_t {
          vRemoveItems(oObj, d);
          return kRcOk;
        });
  }
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcChgNumItemsPool(cPool* oObj, int32_t n) {
  assert(oObj != nullptr && n >= 0 && "oObj, n");
  vEnterCriticalSection(oObj->oLock);
  int32_t iTotal = oObj->iTotal;
  vTraceResize(oObj, iTotal, n);
  // The lock is not kept across the resize: shrinking waits for items that
  // other threads can only return while the lock is free.
  vLeaveCriticalSection(oObj->oLock);
  rc_t rc = rcDiffNumItemsPool(oObj, n - iTotal);
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcMakePoolItems(cPool* oObj, int32_t d, tPoolItems** pNew) {
  assert(oObj != nullptr && d > 0 && pNew != nullptr && "oObj, d, pNew");
  *pNew = nullptr;
  tPoolItems* r = new (std::nothrow) tPoolItems();
  if (r == nullptr) {
    rcNoMemory(oObj->oSingleton);
    POOL_ABEND(oObj->oSingleton);
    return kRcNoMemory;
  }
  vMakeItems(oObj, d, r);
  rc_t rc = kRcOk;
  for (rc_t rcItem : r->arcItems) {
    if (rcItem != kRcOk) {
      rc = rcItem;
      break;
    }
  }
  if (rc != kRcOk) {
    vDropPoolItems(oObj, &r);
    POOL_ABEND(oObj->oSingleton);
    return rc;
  }
  *pNew = r;
  return kRcOk;
}

rc_t rcAddPoolItems(cPool* oObj, tPoolItems** pItems) {
  assert(oObj != nullptr && pItems != nullptr && "oObj, pItems");
  tPoolItems* r = *pItems;
  *pItems = nullptr;
  if (r == nullptr) return kRcOk;
  vEnterCriticalSection(oObj->oLock);
  vTraceResize(oObj, oObj->iTotal, oObj->iTotal + static_cast<int32_t>(r->apvItems.size()));
  vLeaveCriticalSection(oObj->oLock);
  rc_t rc = rcWaitThenAct(oObj, [] { return false; }, [oObj, r]() -> rc_t { return rcAddItems(oObj, *r); });
  delete r;
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

void vDropPoolItems(cPool* oObj, tPoolItems** pItems) {
  assert(oObj != nullptr && pItems != nullptr && "oObj, pItems");
  tPoolItems* r = *pItems;
  *pItems = nullptr;
  if (r == nullptr) return;
  vSideBySide(oObj, static_cast<int32_t>(r->apvItems.size()),
              [oObj, r](int32_t i) { oObj->vItemDest(&r->apvItems[i]); });
  delete r;
}

int32_t iTotalItemsPool(cPool* oObj) {
  assert(oObj != nullptr && "oObj");
  vEnterCriticalSection(oObj->oLock);
  int32_t n = oObj->iTotal;
  vLeaveCriticalSection(oObj->oLock);
  return n;
}

rc_t rcManipItemPool(cPool* oObj, tItemAttrFnc rcAttrFnc, void* pvArg) {
  assert(oObj != nullptr && rcAttrFnc != nullptr && "oObj, rcAttrFnc");
  rc_t rc = rcWaitThenAct(
      oObj, [oObj] { return oObj->iTotal > oObj->iFree; },
      [oObj, rcAttrFnc, pvArg]() -> rc_t {
        for (tPoolNode* n = oObj->rTop; n != nullptr; n = n->rNext) {
          rc_t r = rcAttrFnc(n->pvItem, pvArg);
          if (r != kRcOk) return r;
        }
        return kRcOk;
      });
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcWaitForReturningAllItems(cPool* oObj) {
  assert(oObj != nullptr && "oObj");
  vEnterCriticalSection(oObj->oLock);
  iTraceA(oObj->oSingleton, "[%s] [%04x] %s Waiting for iListIsNotFull... (%d/%d)\n", kPoolTag,
          oObj->iSerial, oObj->szItemType, oObj->iFree, oObj->iTotal);
  vLeaveCriticalSection(oObj->oLock);
  rc_t rc = rcWaitThenAct(
      oObj, [oObj] { return oObj->iTotal > oObj->iFree; }, []() -> rc_t { return kRcOk; });
  if (rc != kRcOk) POOL_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcSynchronizePool(cPool* oObj, cPdh* oPdh, uint32_t iIntervalMs, int32_t iMaxRetry) {
  assert(oObj != nullptr && "oObj");
  cSingleton* s = oObj->oSingleton;
  tAntiHang rCtx = {oObj, oPdh, 0, iMaxRetry, 0, rcGetNamedCounterValue};
  bool bRegistered = false;
  int32_t iWaits = 0;
  rc_t rc = kRcOk;

  vEnterCriticalSection(oObj->oLock);
  const uint32_t bContinue = iGetContinueFlag(s);
  if (bContinue != 0 && iIntervalMs != 0) {
    assert(oPdh != nullptr && "oPdh for the anti-hang check");
    rc = rcRegisterTimeHandler(oObj->oEvent, vAntiHangCheck, &rCtx, iIntervalMs);
    if (rc != kRcOk) goto done;
    bRegistered = true;
    iTraceA(s,
            "[%s] Enabled anti hanging up support. WAIT_SYNC_INTERVAL: %.3f seconds, "
            "WAIT_SYNC_MAXRETRY: %d time(s) \n",
            kAhsTag, iIntervalMs / 1000.0, iMaxRetry);
    iPrintSafeConsole(s,
                      "\n%s Enabled anti hanging up support.\n  WAIT_SYNC_INTERVAL: %.3f seconds,\n"
                      "  WAIT_SYNC_MAXRETRY: %d time(s) \n",
                      "Information -", iIntervalMs / 1000.0, iMaxRetry);
  }
  while (oObj->iTotal > oObj->iFree) {
    if (iWaits == 0) {
      if (bContinue == 0) iPrintSafeConsole(s, "Waiting.\n");
      iTraceA(s, "[%s] [%04x] %s Waiting.\n", kPoolTag, oObj->iSerial, oObj->szItemType);
    }
    vLeaveCriticalSection(oObj->oLock);
    rc = rcWaitForEvent(oObj->oEvent, kSliceMs);
    vEnterCriticalSection(oObj->oLock);
    ++iWaits;
    if (rc != kRcOk) break;
  }
  if (bRegistered) {
    iPrintSafeConsole(s, "%s Disabled anti hanging up support. \n", "Information -");
    iTraceA(s, "[%s] Disabled anti hanging up support. \n", kAhsTag);
    vUnregisterTimeHandler(oObj->oEvent);
  }
  if (rc == kRcOk && iWaits > 0) {
    iTraceA(s, "[%s] [%04x] %s Synchronized.\n", kPoolTag, oObj->iSerial, oObj->szItemType);
    if (bContinue == 0) iPrintSafeConsole(s, "Synchronized.\n");
    rcPulseEvent(oObj->oEvent);
  }
done:
  vLeaveCriticalSection(oObj->oLock);
  if (rc == kRcOk) rc = static_cast<rc_t>(iGetException(s));
  if (rc != kRcOk) POOL_ABEND(s);
  return rc;
}

void vPool(cPool** oObj) {
  assert(oObj != nullptr && "oObj");
  cPool* o = *oObj;
  if (o == nullptr) return;
  if (o->oLock != nullptr && o->oEvent != nullptr) rcChgNumItemsPool(o, 0);
  if (o->oMalloc != nullptr) {
    vFreeCnt(o->oMalloc, o->apvArgs);
    vFreeCnt(o->oMalloc, o->szItemType);
  }
  vEvent(&o->oEvent);
  if (o->oLock != nullptr) vDeleteCriticalSection(&o->oLock);
  vSingleton(&o->oSingleton);
  free(o);
  *oObj = nullptr;
}
