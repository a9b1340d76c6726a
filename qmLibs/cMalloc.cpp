/*
** The counted allocator (see cMalloc.h).
*/
#include "qmLibs/cMalloc.h"

#include <cstdlib>
#include <new>

#include "qmLibs/cSingleton.h"

rc_t rcMalloc(cMalloc** oNew) {
  assert(oNew != nullptr && "oNew");
  *oNew = static_cast<cMalloc*>(calloc(1, sizeof(cMalloc)));
  if (*oNew == nullptr) {
    fprintf(vEnsureOut(), "%s メモリの取得に失敗しました。\n", "Error -");
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcCriticalSection(&(*oNew)->oLock);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

void vMalloc(cMalloc** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vDeleteCriticalSection(&(*oObj)->oLock);
  free(*oObj);
  *oObj = nullptr;
}

void* pvMallocCnt(void* oMalloc, size_t iSize) {
  assert(oMalloc != nullptr && "oMalloc");
  cMalloc* o = static_cast<cMalloc*>(oMalloc);
  std::lock_guard<std::recursive_mutex> oHold(o->oLock->oMutex);
  o->iMallocCnt++;
  return calloc(1, iSize);
}

void* pvReallocCnt(void* oMalloc, void* pvPtr, size_t iSize) {
  assert(oMalloc != nullptr && "oMalloc");
  cMalloc* o = static_cast<cMalloc*>(oMalloc);
  std::lock_guard<std::recursive_mutex> oHold(o->oLock->oMutex);
  o->iReallocCnt++;
  return realloc(pvPtr, iSize);
}

// Runs under the allocator's lock.
static void vLocalFreeCnt(cMalloc* o, void* pvPtr) {
  if (pvPtr == nullptr) return;
  free(pvPtr);
  o->iFreeCnt++;
}

void vFreeCnt(void* oMalloc, void* pvPtr) {
  if (oMalloc == nullptr) return;
  cMalloc* o = static_cast<cMalloc*>(oMalloc);
  vLockedCall(o->oLock, vLocalFreeCnt, o, pvPtr);
}

void vShowStatsMalloc(cMalloc* oMalloc, cSingleton* oObj) {
  assert(oMalloc != nullptr && "oMalloc");
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Malloc", oMalloc->iMallocCnt);
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Realloc", oMalloc->iReallocCnt);
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Free", oMalloc->iFreeCnt);
}
