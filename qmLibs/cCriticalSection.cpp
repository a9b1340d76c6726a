/*
** The heap-held lock and the locked-call helpers (see cCriticalSection.h).
*/
#include "qmLibs/cCriticalSection.h"

#include <new>

#include "qmLibs/cSingleton.h"

// Makes and frees a heap-held mutex and runs callbacks under it. Both locked calls hold the mutex
// through a scope guard, so it is released when the callback returns or throws. The mutex is
// recursive, so a callback may enter the same lock again.
rc_t rcCriticalSection(cCriticalSection** oNew) {
  assert(oNew != nullptr && "oNew");
  *oNew = new (std::nothrow) cCriticalSection;
  if (*oNew == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  return kRcOk;
}

void vDeleteCriticalSection(cCriticalSection** oObj) {
  assert(oObj != nullptr && "oObj");
  // Deleting null is a no-op, so a second call on the same field is harmless once the first has
  // cleared it.
  delete *oObj;
  *oObj = nullptr;
}

void vLockedCall(cCriticalSection* oCs, tLockedFnc vFnc, void* rDst, void* arg) {
  assert(oCs != nullptr && "oCs");
  assert(vFnc != nullptr && "vFnc");
  assert(rDst != nullptr && "rDst");
  std::lock_guard<std::recursive_mutex> oHold(oCs->oMutex);
  vFnc(rDst, arg);
}

rc_t rcLockedCall(cCriticalSection* oCs, tLockedRcFnc rcFnc, void* arg) {
  assert(oCs != nullptr && "oCs");
  assert(rcFnc != nullptr && "rcFnc");
  std::lock_guard<std::recursive_mutex> oHold(oCs->oMutex);
  return rcFnc(arg);
}
