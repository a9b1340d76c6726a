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

// Counts the bytes up to the position just written. Writing over bytes
// already counted (a record length written back into its record) adds
// nothing: the count is what the file holds, as for a file written through
// the cache, where the length is set before the record is written.
void vCountTo(cFileMapping* o, uint64_t iPos) {
  if (iPos <= o->iCountedTo) return;
  *o->piBytes += iPos - o->iCountedTo;
  o->iCountedTo = iPos;
}

// Takes the bytes written in place through rRoom into the offset, the
// position and the byte count. Under the lock, before the state is read.
void vTakeRoom(cFileMapping* o) {
  if (o->bMapped == 0 || o->rRoom.iPos <= o->iOffsetInWindow) return;
  o->iOffsetInWindow = o->rRoom.iPos;
  *o->piPosition = o->iViewOffset + o->iOffsetInWindow;
  vCountTo(o, *o->piPosition);
}

// Describes the current window for writes in place: up to one byte before
// its end; no room while no view is mapped.
void vOfferRoom(cFileMapping* o) {
  o->rRoom.lpBase = o->lpView;
  o->rRoom.iPos = o->iOffsetInWindow;
  const bool bRoom = o->bMapped != 0 && o->iOffsetInWindow < o->iWindowSize;
  o->rRoom.iMax = bRoom ? o->iWindowSize - 1 : o->iOffsetInWindow;
}

// One operation: the lock, the bytes written in place taken in; at its end
// the room offered again and the lock left.
class tOperation {
 public:
  explicit tOperation(cFileMapping* o) : m_o(o) {
    vEnterCriticalSection(o->oLock);
    vTakeRoom(o);
  }
  ~tOperation() {
    vOfferRoom(m_o);
    vLeaveCriticalSection(m_o->oLock);
  }
  tOperation(const tOperation&) = delete;
  tOperation& operator=(const tOperation&) = delete;

 private:
  cFileMapping* m_o;
};

// Unmaps the span (its pages reach the file later, or were synced window by
// window with the flush option). Keeps the first failure.
rc_t rcUnmapSpan(cFileMapping* o) {
  rc_t rc = kRcOk;
  if (o->lpSpan != nullptr && !pf::bUnmapView(o->lpSpan, static_cast<size_t>(o->iSpanSize))) {
    if (o->uFailure == 0) o->uFailure = pf::uGetLastError();
    rc = rcChkWin32Api(true);
    if (rc == kRcOk) rc = kRcSysCall;
  }
  o->lpSpan = nullptr;
  o->iSpanOffset = o->iSpanSize = 0;
  return rc;
}

// Written back, a span is mapped with huge pages over the file extended
// across it; written through, each window is synced as it is left and a
// huge page would be written again at every window.
bool bHugeSpans(const cFileMapping* o) { return o->bFlush != 1; }

// Written back, the span just left (at iLeft) starts on its way to the disk
// and the one before it, written by now as a rule, leaves the page cache:
// its huge pages serve the next spans. In a virtual machine, memory the
// system has long left free costs far more at its first touch than the
// stores into it (the host takes it back), memory just freed does not.
void vPassSpan(cFileMapping* o, uint64_t iLeft, uint64_t iSpan) {
  pf::vStartWriteBack(o->hFile, iLeft, iSpan);
  if (iLeft >= iSpan) pf::vDropWrittenPages(o->hFile, iLeft - iSpan, iSpan);
}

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
    vCountTo(o, *o->piPosition);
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
  o->iCountedTo = iEnd;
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
  // Unmapped even after a failed flush: the pages still reach the file.
  rc_t rcSpan = rcUnmapSpan(o);
  if (rc == kRcOk && rcSpan != kRcOk) {
    rc = rcSpan;
    MAP_ABEND(o->oSingleton);
  }
  if (o->oLock != nullptr) vDeleteCriticalSection(&o->oLock);
  vFreeCnt(o->oSingleton->oMalloc, o->szFmtBuf);
  vFreeRecord(oObj);
  return rc;
}

void vFileMapping(cFileMapping** oObj) { rcCloseFileMapping(oObj); }

rc_t rcAllocateMap(cFileMapping* oObj) {
  assert(oObj != nullptr && oObj->bMapped == 0 && "oObj");
  cFileMapping* o = oObj;
  rc_t rc = kRcOk;
  const uint64_t iWin = o->iWindowSize;
  o->iMappingSize = o->iViewOffset + iWin;
  const bool bInSpan = o->lpSpan != nullptr && o->iViewOffset >= o->iSpanOffset &&
                       o->iMappingSize <= o->iSpanOffset + o->iSpanSize;
  const uint64_t iSpan = kMapSpan > iWin ? kMapSpan / iWin * iWin : iWin;
  const uint64_t iStart = o->iViewOffset / iSpan * iSpan;
  // Reserved first: a full disk fails here, not at a store into the view.
  // With huge pages, every huge page the window touches (within the span)
  // whole: a store faults in its whole page, which needs all of its space.
  // A range the last reservation covered has its space already.
  uint64_t iFrom = o->iViewOffset, iTo = o->iMappingSize;
  if (bHugeSpans(o)) {
    const uint64_t h = pf::kHugeView;
    iFrom = iFrom / h * h;
    iTo = (iTo + h - 1) / h * h;
    if (iTo > iStart + iSpan) iTo = iStart + iSpan;
  }
  const bool bReserved = iFrom >= o->iReservedFrom && iTo <= o->iReservedTo;
  bool bOk = bReserved || pf::bReserveFileSpace(o->hFile, iFrom, iTo - iFrom);
  if (bOk && !bReserved) {
    o->iReservedFrom = iFrom;
    o->iReservedTo = iTo;
  }
  if (bOk && !bInSpan) {
    // The span that holds this window: spans lie at multiples of their size
    // in the file, so that they start on huge pages as the views do. With
    // huge pages the file is extended over the whole span before it is
    // mapped (the owner sets the real end at the close): the system makes
    // them only where the file already covers them, and faults every small
    // page in at a high price. Else the file grows window by window as each
    // is reserved.
    const bool bHuge = bHugeSpans(o);
    const bool bLeft = o->lpSpan != nullptr;
    const uint64_t iLeft = o->iSpanOffset;
    rc = rcUnmapSpan(o);
    if (rc == kRcOk && bHuge && bLeft) vPassSpan(o, iLeft, iSpan);
    uint64_t iSize = 0;
    bOk = rc == kRcOk && (!bHuge || (pf::bFileSize(o->hFile, &iSize) &&
                                     (iSize >= iStart + iSpan || pf::bSetEndOfFile(o->hFile, iStart + iSpan))));
    void* pv = bOk ? pf::pvMapView(o->hFile, iStart, static_cast<size_t>(iSpan), bHuge) : nullptr;
    bOk = pv != nullptr;
    if (bOk) {
      o->lpSpan = static_cast<char*>(pv);
      o->iSpanOffset = iStart;
      o->iSpanSize = iSpan;
    }
  }
  if (!bOk) {
    if (o->uFailure == 0) o->uFailure = pf::uGetLastError();
    if (rc == kRcOk) rc = rcChkWin32Api(true);
    MAP_ABEND(o->oSingleton);
    vOfferRoom(o);
    return rc != kRcOk ? rc : kRcSysCall;
  }
  o->lpView = o->lpSpan + (o->iViewOffset - o->iSpanOffset);
  // The window's pages at once: a fault per page costs far more than the
  // copy into it (a hint; the stores fault them in when it fails).
  pf::bPrefaultView(o->lpView, static_cast<size_t>(iWin));
  o->bMapped = 1;
  vOfferRoom(o);
  return kRcOk;
}

rc_t rcFreeMap(cFileMapping* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = kRcOk;
  vTakeRoom(oObj);
  if (oObj->bMapped != 0) {
    // Write-through: the window's pages are synced as it is left (its span
    // stays mapped for the next windows).
    if (oObj->bFlush == 1 && !pf::bFlushView(oObj->lpView, oObj->iWindowSize)) {
      if (oObj->uFailure == 0) oObj->uFailure = pf::uGetLastError();
      rc = rcChkWin32Api(true);
    }
    oObj->lpView = nullptr;
    oObj->bMapped = 0;
    oObj->iViewOffset = oObj->iMappingSize;
  }
  vOfferRoom(oObj);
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
  vOfferRoom(oObj);
  return kRcOk;
}

cCache* pMappingRoom(cFileMapping* oObj) {
  assert(oObj != nullptr && "oObj");
  return &oObj->rRoom;
}

uint64_t iGetPosMapping(void* oObj) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  return *o->piPosition;
}

void* lpGetViewMapping(void* oObj) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  return o->lpView;
}

void vSkipMapping(void* oObj, int64_t n) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  const uint64_t iWin = o->iWindowSize;
  const uint64_t iPos = o->iWindowIndex * iWin + o->iOffsetInWindow;
  if (n < 0 && static_cast<uint64_t>(-(n + 1)) >= iPos) {
    rcOverrun(o->oSingleton, iPos);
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
}

void* lpMemSetMapping(void* oObj, int c, uint64_t n) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  void* p = lpWrite(o, nullptr, c, n);
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  return p;
}

void* lpMemCpyMapping(void* oObj, const void* pvSrc, uint64_t n) {
  assert(pvSrc != nullptr || n == 0);
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  static const char kNothing = 0;
  void* p = lpWrite(o, pvSrc != nullptr ? pvSrc : &kNothing, 0, n);
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  return p;
}

int iPrintFmtMapping(void* oObj, const char* szFmt, ...) {
  cFileMapping* o = static_cast<cFileMapping*>(oObj);
  tOperation op(o);
  va_list ap;
  va_start(ap, szFmt);
  int iLen = vsnprintf(o->szFmtBuf, kMaxFormattedWrite + 1, szFmt, ap);
  va_end(ap);
  if (iLen < 0 || iLen > kMaxFormattedWrite) {
    rcOverrun(o->oSingleton, static_cast<int>(kMaxFormattedWrite));
    return -1;
  }
  void* p = lpWrite(o, o->szFmtBuf, 0, static_cast<uint64_t>(iLen));
  if (p == nullptr) MAP_ABEND(o->oSingleton);
  return p != nullptr ? iLen : -1;
}
