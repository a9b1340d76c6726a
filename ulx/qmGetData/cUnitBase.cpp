/*
** Unit buffers, the timing record and the statistics lines of the unload
** units (cUnitBase.h).
*/
#include "ulx/qmGetData/cUnitBase.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cUnLoadUnit.h"

rc_t rcIoBuffer(cIoBuffer** oNew, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback) {
  assert(oNew != nullptr && "oNew");
  assert(iRecSize != 0 && "iRecSize");
  assert(iBulkSize != 0 && "iBulkSize");
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    cIoBuffer* o = *oNew;
    o->iRecSize = iRecSize;
    o->iBulkSize = iBulkSize;
    o->iFeedback = iFeedback;
    rc = rcVector(&o->poColAttr, iRecSize, iBulkSize, iFeedback);
    if (rc == kRcOk) rc = rcVector(&o->poRowData, iRecSize, iBulkSize, iFeedback);
    if (rc == kRcOk) rc = rcVector(&o->poBuf, iRecSize, iBulkSize, iFeedback);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcIoBufferPool(void** ppvNew, void* const* apvArgs) {
  assert(ppvNew != nullptr && "ppvNew");
  assert(apvArgs != nullptr && "apvArgs");
  cIoBuffer* o = nullptr;
  rc_t rc = rcIoBuffer(&o, *static_cast<uint32_t*>(apvArgs[0]), *static_cast<uint32_t*>(apvArgs[1]),
                       *static_cast<uint32_t*>(apvArgs[2]));
  if (rc != kRcOk) {
    void* pv = o;
    vIoBuffer(&pv);
    QM_ABEND();
    return rc;
  }
  *ppvNew = o;
  return kRcOk;
}

void vIoBuffer(void** ppvObj) {
  assert(ppvObj != nullptr && "ppvObj");
  cIoBuffer* o = static_cast<cIoBuffer*>(*ppvObj);
  *ppvObj = nullptr;
  if (o == nullptr) return;
  vVector(&o->poBuf);
  vVector(&o->poRowData);
  vVector(&o->poColAttr);
  vFreeRecord(&o);
}

void vGetIoBufferVectors(cIoBuffer* oObj, cVector** poColAttr, cVector** poRowData,
                         cVector** poBuf) {
  assert(oObj != nullptr && "oObj");
  assert(poColAttr != nullptr && poRowData != nullptr && poBuf != nullptr && "vectors");
  *poColAttr = oObj->poColAttr;
  *poRowData = oObj->poRowData;
  *poBuf = oObj->poBuf;
}

void vAddIoBufferSize(const cIoBuffer* oObj, uint64_t* piBytes) {
  assert(oObj != nullptr && "oObj");
  assert(piBytes != nullptr && "piBytes");
  for (const cVector* v : {oObj->poColAttr, oObj->poRowData, oObj->poBuf}) {
    if (v != nullptr) *piBytes += static_cast<uint64_t>(v->iMaxRows) * v->iRecSize;
  }
}

rc_t rcUnitBase(cUnitBase** oNew) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUnitBaseFree(cUnitBase** oObj) {
  assert(oObj != nullptr && "oObj");
  vFreeRecord(oObj);
}

void vPrintUnitBase(const cUnitBase* oObj, const char* szLabel, cSingleton* oProc,
                    const char* szTitle) {
  assert(oObj != nullptr && "oObj");
  assert(szLabel != nullptr && "szLabel");
  assert(oProc != nullptr && "oProc");
  char szArray[18];
  char szRows[18];
  snprintf(szArray, sizeof szArray, "%s", szNumWithComma(oObj->iArraySize));
  snprintf(szRows, sizeof szRows, "%s", szNumWithComma(static_cast<int64_t>(oObj->iRows)));
  iTraceA(oProc, "[%s][%04x] %9s:%13s:%8.2f:%6s: at \"%s\".\n", szLabel, oObj->iThreadId & 0xFFFFu,
          szArray, szRows, static_cast<double>(oObj->iElapsedUsec) / 1e6,
          szHumanSize(static_cast<int64_t>(oObj->iBytes)),
          szTitle != nullptr && szTitle[0] != '\0' ? szTitle : "No title");
}

int iFormatUnitStats(char* szOut, size_t iOut, const char* szTag, uint64_t r, uint64_t t,
                     uint64_t b, bool bComplete) {
  uint64_t ms = t / 1000;
  uint64_t iRowsPerSec = ms == 0 ? 0 : r * 1000 / ms;
  uint64_t iBytesPerSec = ms == 0 ? 0 : b * 1000 / ms;
  char szRows[32], szRps[16], szBytes[16], szBps[16], szLen[16];
  snprintf(szRows, sizeof szRows, "%s", szNumWithComma(static_cast<int64_t>(r)));
  snprintf(szRps, sizeof szRps, "%s", szHumanSize(static_cast<int64_t>(iRowsPerSec)));
  snprintf(szBytes, sizeof szBytes, "%s", szHumanSize(static_cast<int64_t>(b)));
  snprintf(szBps, sizeof szBps, "%s", szHumanSize(static_cast<int64_t>(iBytesPerSec)));
  snprintf(szLen, sizeof szLen, "%s", szHumanSize(r == 0 ? 0 : static_cast<int64_t>(b / r)));
  int n = snprintf(szOut, iOut, "%-*s:%13s:%8.2f:%6s:%5s:%5s:%6s%s\n", 30, szTag, szRows,
                   static_cast<double>(t) / 1e6, szRps, szBytes, szBps, szLen,
                   bComplete ? "" : " CAN");
  return n;
}

// The least time between two progress lines of a unit in a log or a pipe:
// each line stays, complete, and one a second is plenty (on a terminal,
// kProgressGapTerminalUsec).
constexpr int64_t kProgressGapLogUsec = 1000000;

rc_t vPrintUnitProgress(void* oContainer, va_list ap) {
  assert(oContainer != nullptr && "oContainer");
  cUnLoadUnit* oUnit = static_cast<cUnLoadUnit*>(oContainer);
  (void)va_arg(ap, const char*);
  uint32_t* piRows = va_arg(ap, uint32_t*);
  int64_t* piUsec = va_arg(ap, int64_t*);
  uint32_t* piGoOn = va_arg(ap, uint32_t*);
  oUnit->oUnitBase->iRows = piRows != nullptr ? *piRows : 0;
  oUnit->oUnitBase->iElapsedUsec = static_cast<uint64_t>(*piUsec);
  if (piGoOn != nullptr) *piGoOn = 1;
  // On a terminal the first line comes at once; in a log a unit that ends
  // within a second shows its statistics line alone.
  const bool bTerminal = bProgressShown();
  const int64_t iGap = bTerminal ? kProgressGapTerminalUsec : kProgressGapLogUsec;
  const int64_t iLast = oUnit->iProgressUsec >= 0 ? oUnit->iProgressUsec : (bTerminal ? -iGap : 0);
  if (*piUsec - iLast < iGap) return kRcOk;
  oUnit->iProgressUsec = *piUsec;
  char szRows[32];
  snprintf(szRows, sizeof szRows, "%s",
           szNumWithComma(static_cast<int64_t>(oUnit->iRowsWritten.load(std::memory_order_relaxed))));
  // The statement call holds the console lock around this callback.
  fprintf(vEnsureOut(), "%-*s:%13s:%8.2f%c", 30, oUnit->szTag, szRows, static_cast<double>(*piUsec) / 1e6,
          bTerminal ? '\r' : '\n');
  fflush(gOut);
  return kRcOk;
}

rc_t vPrintUnitStats(void* oContainer, va_list ap) {
  assert(oContainer != nullptr && "oContainer");
  cUnLoadUnit* oUnit = static_cast<cUnLoadUnit*>(oContainer);
  (void)va_arg(ap, const char*);
  (void)va_arg(ap, uint32_t*);
  int64_t* piUsec = va_arg(ap, int64_t*);
  int32_t* piStatus = va_arg(ap, int32_t*);
  uint64_t t = static_cast<uint64_t>(*piUsec);
  // The unit's own rows and bytes, also for a piece of a shared data file.
  uint64_t r = oUnit->iRowsWritten.load(std::memory_order_relaxed);
  uint64_t b = iDataFileBytes(&oUnit->rFile);
  bool bComplete = iGetContinueFlag(oUnit->oSingleton) != 0 && *piStatus == 100 &&
                   oUnit->rcResult == kRcOk;
  char szLine[256];
  int n = iFormatUnitStats(szLine, sizeof szLine, oUnit->szTag, r, t, b, bComplete);
  // One print under the console lock (held by the statement call).
  fprintf(vEnsureOut(), "%.*s", n, szLine);
  fflush(gOut);
  oUnit->oUnitBase->iRows = r;
  oUnit->oUnitBase->iElapsedUsec = t;
  oUnit->oUnitBase->iBytes = b;
  return kRcOk;
}
