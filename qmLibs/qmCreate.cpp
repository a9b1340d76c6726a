/*
** qmCreate: the creation helper of module records (see qmCreate.h).
*/
#include "qmLibs/qmCreate.h"

#include <cassert>
#include <cstdint>

rc_t rcNewCounted(void** ppvNew, size_t iSize, cSingleton** poSingleton) {
  assert(ppvNew != nullptr && poSingleton != nullptr && iSize != 0);
  *ppvNew = nullptr;
  *poSingleton = nullptr;
  cSingleton* oSingleton = nullptr;
  rc_t rc = rcSingleton(&oSingleton);
  if (rc != kRcOk) return rc;
  void* pv = pvMallocCnt(oSingleton->oMalloc, iSize);
  if (pv == nullptr) {
    rc = rcNoMemory(oSingleton);
    vSingleton(&oSingleton);
    return rc;
  }
  *ppvNew = pv;
  *poSingleton = oSingleton;
  return kRcOk;
}

void vFreeCounted(void* pvObj, cSingleton** poSingleton) {
  assert(poSingleton != nullptr);
  if (*poSingleton == nullptr) return;
  if (pvObj != nullptr) vFreeCnt((*poSingleton)->oMalloc, pvObj);
  vSingleton(poSingleton);
}

rc_t rcAllocCnt(cSingleton* oObj, size_t iCount, size_t iSize, void** ppvNew) {
  assert(oObj != nullptr && ppvNew != nullptr);
  *ppvNew = nullptr;
  if (iSize != 0 && iCount > SIZE_MAX / iSize) return rcNoMemory(oObj);
  size_t n = iCount * iSize;
  void* pv = pvMallocCnt(oObj->oMalloc, n != 0 ? n : 1);
  if (pv == nullptr) return rcNoMemory(oObj);
  *ppvNew = pv;
  return kRcOk;
}
