/*
** The unload buffer over a moving mapped view of the output file (see
** cFileMapping.h).
**
** Invariant while a view is mapped: iViewOffset = iWindowIndex x window
** size, and position = iViewOffset + iOffsetInWindow. After a failed
** remapping no view is mapped; the next write maps the window the position
** stands in (or the next one when the position ended a window).
*/
#include "qmLibs/cFileMapping.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfDisk.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfMap.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmWin32.h"

namespace {

#define MAP_ABEND(s)                               \
  do {                                             \
    vEnterCriticalSection((s)->oSafeConsole);      \
    QM_ABEND();                                    \
    vLeaveCriticalSection((s)->oSafeConsole);      \
  } while (0)

// Maps the view the position stands in when a failure left none mapped.
rc_t rcEnsureView(cFileMapping* o) {
  if (o->bMapped != 0) return kRcOk;
  return o->iOffsetInWindow == o->iWindowSize ? rcSwitchMapView(o) : rcAllocateMap(o);
}

// Writes n bytes (from pvSrc, or c repeated when pvSrc is null) across as
// many windows as they need. Under the lock.
void* lpWrite(cFileMapping* o, const void* pvSrc, int c, uint64_t n) {
  const uint64_t iWin = o->iWindowSize;
  const char* pSrc = static_cast<const char*>(pvSrc);
  if (rcEnsureView(o) != kRcOk) return nullptr;
  while (n > 0) {
    uint64_t k = iWin - o->iOffsetInWindow;
    if (k > n) k = n;
    char* pDst = o->lpView + o->iOffsetInWindow;
    if (pSrc != nullptr) {
      memcpy(pDst, pSrc, static_cast<size_t>(k));
      pSrc += k;
    } else {
      memset(pDst, c, static_cast<size_t>(k));
    }
    n -= k;
    o->iOffsetInWindow += k;
    *o->piPosition = o->iViewOffset + o->iOffsetInWindow;
    *o->piBytes += k;
    if (o->iOffsetInWindow == iWin && rcSwitchMapView(o) != kRcOk) return nullptr;
  }
  return o->lpView + o->iOffsetInWindow;
}

}  // namespace

rc_t rcFileMapping(cFileMapping** oNew, uint32_t bFlush, int hFile, const char* szFileName,
                   uint32_t iWindowSize, uint64_t* piPosition, uint64_t* piBytes) {
  assert(oNew != nullptr && szFileName != nullptr && piPosition != nullptr && piBytes != nullptr &&
         "arguments");
  *oNew = nullptr;
  cFileMapping* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cSingleton* s = o->oSingleton;
  uint64_t iAvailable = 0, iTotal = 0;
  uint64_t iEnd = 0;
  if ((rc = rcCriticalSection(&o->oLock)) != kRcOk) goto fail;
  o->hFile = hFile;
  o->piPosition = piPosition;
  o->piBytes = piBytes;
  o->bFlush = bFlush;
  o->iGranularity = pf::uAllocationGranularity();
  o->iWindowSize = iWindowSize;
  rc = rcAllocCnt(s, kMaxFormattedWrite + 1, 1, reinterpret_cast<void**>(&o->szFmtBuf));
  if (rc != kRcOk) goto fail;
  if (iWindowSize < o->iGranularity) {
    iPrintSafeConsole(s, "%s 環境変数 IO_OVERLAP_SCALE へ十分な値を設定してください。必要なサイズ：%s バイト\n",
                      "Error -", szNumWithComma(o->iGranularity));
    rc = kRcEnvUnset;
    goto fail;
  }
  if (iWindowSize % o->iGranularity != 0) {
    iPrintSafeConsole(s,
                      "%s 環境変数 IO_OVERLAP_SCALE へセク・タサイズで割り切れる値を指定してください。"
                      "指定されたサイズ：%s バイト セクタ・サイズ %d \n",
                      "Error -", szNumWithComma(iWindowSize),
                      static_cast<int>(o->iGranularity));
    rc = kRcEnvUnset;
    goto fail;
  }
  if ((rc = rcGetDiskFreeSpaceEx(szFileName, &iAvailable, &iTotal)) != kRcOk) goto fail;
  if (iAvailable <= iWindowSize) {
    iPrintSafeConsole(s, "%s ディスクの空き領域が十分ではありません。必要なサイズ：%s バイト\n", "Error -",
                      szNumWithComma(iWindowSize));
    rc = kRcNoSpace;
    goto fail;
  }
  if (!pf::bFileSize(hFile, &iEnd)) {
    rc = rcChkWin32Api(true);
    goto fail;
  }
  o->iFileEnd = iEnd;
  o->iWindowIndex = iEnd / iWindowSize;
  o->iOffsetInWindow = iEnd % iWindowSize;
  *piPosition = iEnd;
  o->iViewOffset = o->iWindowIndex * iWindowSize;
  if ((rc = rcAllocateMap(o)) != kRcOk) goto fail;
  *oNew = o;
  return kRcOk;

fail:
  MAP_ABEND(s);
  vFileMapping(&o);
  return rc;
}

uint32_t uMappingFailure(const cFileMapping* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->uFailure;
}

rc_t rcCloseFileMapping(cFileMapping** oObj) {
  assert(oObj != nullptr && "oObj");
  cFileMapping* o = *oObj;
  if (o == nullptr) return kRcOk;
  rc_t rc = o->bMapped != 0 ? rcFreeMap(o) : kRcOk;
  if (o->oLock != nullptr) vDeleteCriticalSection(&o->oLock);
  vFreeCnt(o->oSingleton->oMalloc, o->szFmtBuf);
  vFreeRecord(oObj);
  return rc;
}

void vFileMapping(cFileMapping** oObj) { rcCloseFileMapping(oObj); }

rc_t rcAllocateMap(cFileMapping* oObj) {
  assert(oObj != nullptr && oObj->bMapped == 0 && "oObj");
  rc_t rc = kRcOk;
  void* pv = nullptr;
  oObj->iMappingSize = oObj->iViewOffset + oObj->iWindowSize;
  // Reserved first: a full disk fails here, not at a store into the view.
  if (!pf::bReserveFileSpace(oObj->hFile, oObj->iViewOffset, oObj->iWindowSize) ||
      (pv = pf::pvMapView(oObj->hFile, oObj->iViewOffset, oObj->iWindowSize)) == nullptr) {
    if (oObj->uFailure == 0) oObj->uFailure = pf::uGetLastError();
    rc = rcChkWin32Api(true);
    MAP_ABEND(oObj->oSingleton);
    return rc != kRcOk ? rc : kRcSysCall;
  }
  oObj->lpView = static_cast<char*>(pv);
  oObj->bMapped = 1;
  return kRcOk;
}

rc_t rcFreeMap(cFileMapping* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = kRcOk;
  if (oObj->bMapped != 0) {
    if (oObj->bFlush == 1 && !pf::bFlushView(oObj->lpView, oObj->iWindowSize)) {
      if (oObj->uFailure == 0) oObj->uFailure = pf::uGetLastError();
      rc = rcChkWin32Api(true);
    }
    // Unmapped even after a failed flush: the pages still reach the file.
    if (!pf::bUnmapView(oObj->lpView, oObj->iWindowSize) && rc == kRcOk) {
      if (oObj->uFailure == 0) oObj->uFailure = pf::uGetLastError();
      rc = rcChkWin32Api(true);
    }
    oObj->lpView = nullptr;
    oObj->bMapped = 0;
    oObj->iViewOffset = oObj->iMappingSize;
  }
  if (rc != kRcOk) MAP_ABEND(oObj->oSingleton);
  return rc;
}

rc_t rcSwitchMapView(cFileMapping* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcFreeMap(oObj);
  if (rc == kRcOk) rc = rcAllocateMap(oObj);
  if (rc != kRcOk) {
    MAP_ABEND(oObj->oSingleton);
    return rc;
  }
  ++oObj->iWindowIndex;
  oObj->iOffsetInWindow = 0;
  *oObj->piPosition = oObj->iWindowIndex * oObj->iWindowSize;
  return kRcOk;
}

uint64_t iGetPosMapping(void* oObj) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  uint64_t i = *o->piPosition;
  vLeaveCriticalSection(o->oLock);
  return i;
}

void* lpGetViewMapping(void* oObj) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  void* p = o->lpView;
  vLeaveCriticalSection(o->oLock);
  return p;
}

void vSkipMapping(void* oObj, int64_t n) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  const uint64_t iWin = o->iWindowSize;
  const uint64_t iPos = o->iWindowIndex * iWin + o->iOffsetInWindow;
  if (n < 0 && static_cast<uint64_t>(-(n + 1)) >= iPos) {
    rcOverrun(o->oSingleton, iPos);
    vLeaveCriticalSection(o->oLock);
    return;
  }
  const uint64_t iNew = n >= 0 ? iPos + static_cast<uint64_t>(n)
                               : iPos - (static_cast<uint64_t>(-(n + 1)) + 1);
  const uint64_t iIndex = iNew / iWin;
  if (iIndex != o->iWindowIndex || o->bMapped == 0) {
    rcFreeMap(o);
    o->iWindowIndex = iIndex;
    o->iViewOffset = iIndex * iWin;
    o->iOffsetInWindow = iNew % iWin;
    *o->piPosition = iNew;
    // A failure is reported; the next write maps the window again.
    if (rcAllocateMap(o) != kRcOk) MAP_ABEND(o->oSingleton);
  } else {
    o->iOffsetInWindow = iNew % iWin;
    *o->piPosition = iNew;
  }
  vLeaveCriticalSection(o->oLock);
}

void* lpMemSetMapping(void* oObj, int c, uint64_t n) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  void* p = lpWrite(o, nullptr, c, n);
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  vLeaveCriticalSection(o->oLock);
  return p;
}

void* lpMemCpyMapping(void* oObj, const void* pvSrc, uint64_t n) {
  assert(pvSrc != nullptr || n == 0);
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  static const char kNothing = 0;
  void* p = lpWrite(o, pvSrc != nullptr ? pvSrc : &kNothing, 0, n);
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  vLeaveCriticalSection(o->oLock);
  return p;
}

int iPrintFmtMapping(void* oObj, const char* szFmt, ...) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  vEnterCriticalSection(o->oLock);
  va_list ap;
  va_start(ap, szFmt);
  int iLen = vsnprintf(o->szFmtBuf, kMaxFormattedWrite + 1, szFmt, ap);
  va_end(ap);
  if (iLen < 0 || iLen > kMaxFormattedWrite) {
    rcOverrun(o->oSingleton, static_cast<int>(kMaxFormattedWrite));
    vLeaveCriticalSection(o->oLock);
    return -1;
  }
  void* p = lpWrite(o, o->szFmtBuf, 0, static_cast<uint64_t>(iLen));
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  vLeaveCriticalSection(o->oLock);
  return p != nullptr ? iLen : -1;
}
