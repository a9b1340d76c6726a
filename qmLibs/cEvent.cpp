/*
** Events over the platform's mutex-and-condition-variable events (see
** cEvent.h).
*/
#include "qmLibs/cEvent.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

#include <cstdlib>
#include <new>

namespace {
const char kEventName[] = "Anonymouse Event Name";
}

rc_t rcEvent(cEvent** oNew, uint32_t bManualReset) {
  assert(oNew != nullptr && "oNew");
  cEvent* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc == kRcOk) {
    o->hEvent = new (std::nothrow) pf::tEvent(bManualReset != 0);
    if (o->hEvent == nullptr) {
      rc = rcNoMemory(o->oSingleton);
      vFreeRecord(&o);
    }
  }
  if (rc != kRcOk) {
    *oNew = nullptr;
    QM_ABEND();
    return rc;
  }
  o->szName = kEventName;
  o->bManualReset = bManualReset != 0;
  *oNew = o;
  return kRcOk;
}

rc_t rcSetEvent(cEvent* oObj) {
  assert(oObj != nullptr && oObj->hEvent != nullptr && "oObj");
  oObj->hEvent->vSet();
  return kRcOk;
}

rc_t rcPulseEvent(cEvent* oObj) {
  assert(oObj != nullptr && oObj->hEvent != nullptr && "oObj");
  oObj->hEvent->vPulse();
  return kRcOk;
}

rc_t rcWaitForEvent(cEvent* oObj, uint32_t iMs) {
  assert(oObj != nullptr && oObj->hEvent != nullptr && "oObj");
  // A release, a time-out and completions that ran are all fine; the
  // platform's wait cannot be abandoned or fail.
  (void)oObj->hEvent->uWait(iMs, true);
  return kRcOk;
}

rc_t rcRegisterTimeHandler(cEvent* oObj, tWaitOrTimerFnc fn, void* pvCtx, uint32_t iMs) {
  assert(oObj != nullptr && oObj->hEvent != nullptr && "oObj");
  assert(fn != nullptr && "fn");
  assert(oObj->hWait == nullptr && "one registration per event");
  oObj->hWait = pf::pRegisterWait(oObj->hEvent, fn, pvCtx, iMs);
  if (oObj->hWait == nullptr) {
    FILE* fp = vEnsureOut();
    fprintf(fp, "%s タイムアウト通知時のコールバックを設定できませんでした。(%s) (%s-%d)\n",
            "Error -", oObj->szName, __FILE__, __LINE__);
    fflush(fp);
    QM_ABEND();
    return kRcWaitRegister;
  }
  return kRcOk;
}

void vUnregisterTimeHandler(cEvent* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->hWait == nullptr) return;
  pf::vUnregisterWait(oObj->hWait);
  oObj->hWait = nullptr;
}

void vEvent(cEvent** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vUnregisterTimeHandler(*oObj);
  delete (*oObj)->hEvent;
  vFreeRecord(oObj);
}
