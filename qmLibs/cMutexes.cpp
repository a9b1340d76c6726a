/*
** The service object's set of client-library mutexes (see cMutexes.h).
*/
#include "qmLibs/cMutexes.h"

#include <cstdlib>

#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmOciCommon.h"

namespace {

OCIThreadMutex** ppSlot(void* rRow) { return static_cast<OCIThreadMutex**>(rRow); }

// Walk action: creates the mutex of one slot.
rc_t rcMutexInit(void* oCtx, void* rRow, uint32_t /*iIndex*/) {
  cMutexes* oObj = static_cast<cMutexes*>(oCtx);
  rc_t rc = rcThreadMutexInit(oObj->oOciErr, ppSlot(rRow));
  if (rc != 0) {
    iPrintSafeConsole(oObj->oOciErr->oSingleton, "%s ミューテックスの構築に失敗しました。\n",
                      "Error -");
    QM_ABEND();
  }
  return rc;
}

// Destroys the mutexes of the set in slot order, passing over empty slots;
// stops at the first failure.
void vDestroyAll(cMutexes* oObj) {
  if (oObj->oMutexes == nullptr) return;
  for (uint32_t i = 0; i < iNumRowsVector(oObj->oMutexes); i++) {
    OCIThreadMutex** pSlot = ppSlot(lpGetRowVector(oObj->oMutexes, i));
    if (*pSlot == nullptr) continue;
    if (rcMutexDestroy(oObj, pSlot) != 0) break;
  }
}

}  // namespace

rc_t rcMutexes(cMutexes** oNew, cOciErr* oOciErr) {
  assert(oNew != nullptr && "oNew");
  assert(oOciErr != nullptr && "oOciErr");
  *oNew = nullptr;
  cMutexes* o = static_cast<cMutexes*>(calloc(1, sizeof(cMutexes)));
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  o->oOciErr = oOciErr;
  o->envhp = oOciErr->envhp;
  o->errhp = oOciErr->errhp;
  void* rCur = nullptr;
  // Created full: both slots count as used from the start.
  rc_t rc = rcVector(&o->oMutexes, kMutexSlotSize, kNumMutexes, 0, &rCur);
  if (rc == kRcOk) rc = rcSimpleForEachVector(o->oMutexes, o, rcMutexInit);
  if (rc != kRcOk) {
    vDestroyAll(o);
    vVector(&o->oMutexes);
    free(o);
    QM_ABEND();
    return rc;
  }
  snprintf(o->szName, sizeof o->szName, "%s", "cOciSvc");
  *oNew = o;
  return kRcOk;
}

rc_t rcMutexDestroy(cMutexes* oObj, OCIThreadMutex** mutex) {
  assert(oObj != nullptr && mutex != nullptr && "oObj, mutex");
  rc_t rc = rcThreadMutexDestroy(oObj->oOciErr, mutex);
  if (rc != 0) {
    iPrintSafeConsole(oObj->oOciErr->oSingleton, "%s ミューテックスの解体に失敗しました。\n",
                      "Error -");
    QM_ABEND();
  }
  return rc;
}

void vMutexes(cMutexes** oObj) {
  assert(oObj != nullptr && "oObj");
  cMutexes* o = *oObj;
  if (o == nullptr) return;
  vDestroyAll(o);
  vVector(&o->oMutexes);
  free(o);
  *oObj = nullptr;
}
