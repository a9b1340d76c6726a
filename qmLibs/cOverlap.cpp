/*
** Overlap blocks (see cOverlap.h).
*/
#include "qmLibs/cOverlap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pfMap.h"
#include "qmLibs/cEvent.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"

rc_t rcOverlap(cOverlap** oNew, uint32_t iBufferSize, uint32_t bEvent) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cOverlap* o = *oNew;
  o->iBufferSize = iBufferSize;
  if (iBufferSize != 0) {
    // Aligned for unbuffered I/O: the granularity is a multiple of every
    // device's sector size.
    o->pvBuffer = pvAlignedCalloc(&o->pvRaw, iBufferSize, pf::uAllocationGranularity());
    if (o->pvBuffer == nullptr) {
      rcNoMemory(o->oSingleton);
      QM_ABEND();
      return kRcNoMemory;
    }
  }
  if (bEvent != 0) {
    cEvent* oEvent = nullptr;
    if ((rc = rcEvent(&oEvent, 1)) != kRcOk) {
      QM_ABEND();
      return rc;
    }
    o->rOverlapped.hEvent = oEvent;
    o->bEvent = 1;
  }
  return kRcOk;
}

rc_t rcOverlapPool(void** ppvNew, void* const* apvArgs) {
  assert(ppvNew != nullptr && apvArgs != nullptr && "ppvNew, apvArgs");
  cOverlap* o = nullptr;
  rc_t rc = rcOverlap(&o, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(apvArgs[0])),
                      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(apvArgs[1])));
  *ppvNew = o;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vOverlap(cOverlap** oObj) {
  assert(oObj != nullptr && "oObj");
  cOverlap* o = *oObj;
  if (o == nullptr) return;
  if (o->bEvent != 0) {
    cEvent* oEvent = static_cast<cEvent*>(o->rOverlapped.hEvent);
    vEvent(&oEvent);
  }
  free(o->pvRaw);  // pvAlignedCalloc's block
  vFreeRecord(oObj);
}

void vOverlapPool(void** ppvObj) {
  assert(ppvObj != nullptr && "ppvObj");
  cOverlap* o = static_cast<cOverlap*>(*ppvObj);
  vOverlap(&o);
  *ppvObj = nullptr;
}

rc_t rcSumUpBytesOverlap(void* pvBlock, void* piTotal) {
  *static_cast<uint64_t*>(piTotal) += static_cast<cOverlap*>(pvBlock)->iBufferSize;
  return kRcOk;
}
