/*
** Disk and console files: the cFileBase implementation of cFile (see
** cFileBase.h). The write cache mirrors one block of the file at iBlockPos;
** iBlockHigh is the high-water mark of the data in that block, so a block is
** always written at its own position with its own length, and moving back to
** an earlier block and writing there keeps both the earlier and the later
** data.
*/
#include "qmLibs/cFileBase.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pfDisk.h"
#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"
#include "platform/pfMap.h"
#include "qmLibs/cCache.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cFileMapping.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kErr[] = "Error -";
const char kWarn[] = "Warning -";

// The line buffer holds the cache size plus this much.
constexpr uint32_t kLineBufExtra = 262144;
// The console cache when standard output is a terminal.
constexpr uint32_t kConsoleTtyCache = 8192;
// Drain: give up once the sleep exceeds this many milliseconds.
constexpr uint32_t kDrainLimitMs = 600000;

// The process-wide console cache and its writer at exit.
cCache* gConsoleCache = nullptr;

uint64_t iMax64(uint64_t a, uint64_t b) { return a > b ? a : b; }

// A zero-filled block aligned to the allocation granularity (a multiple of
// every sector size); *ppvRaw receives what free() takes.
char* lpAlignedCalloc(void** ppvRaw, size_t iSize) {
  return static_cast<char*>(pvAlignedCalloc(ppvRaw, iSize, pf::uAllocationGranularity()));
}

// The report of a failed system call on this file: the system's text, then
// the file's name.
rc_t rcReportFileFailure(cFileBase* o) {
  rcChkWin32Api(true);
  iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szFileName);
  return kRcSysCall;
}

bool bIsDisk(const cFileBase* o) { return !o->bConsole && o->iFileType == pf::kFileTypeDisk; }

// The end of the data: the highest end written, or the current block's.
uint64_t iDataEnd(const cFileBase* o) {
  return iMax64(o->iHighest, o->iBlockPos + o->iBlockHigh);
}

// The length to write for n bytes of a block: whole alignment units while
// O_DIRECT is on (the end of file is set after the data at close).
size_t iWriteLength(const cFileBase* o, size_t n) {
  if (o->iDirectAlign == 0) return n;
  size_t a = o->iDirectAlign;
  return (n + a - 1) / a * a;
}

// Writes n bytes of a block at iOffset.
bool bWriteBlock(cFileBase* o, const char* p, size_t n, uint64_t iOffset) {
  return pf::bWriteAt(o->hFile, p, iWriteLength(o, n), iOffset);
}

// Brings the highest position up to date after block writes; unbuffered
// files set their end of file in steps of kEofStep, disk files start their
// write-back in steps of kWriteBackStep.
void vUpdatePosition(cFileBase* o, uint64_t iPos) {
  if (iPos <= o->iHighest) return;
  o->iHighest = iPos;
  if (o->iFileType == pf::kFileTypeDisk && o->iHighest >= o->iWriteBackMark + kWriteBackStep) {
    pf::vStartWriteBack(o->hFile, o->iWriteBackMark, o->iHighest - o->iWriteBackMark);
    o->iWriteBackMark = o->iHighest;
  }
  if ((o->iCreateOptions & kFileFlagNoBuffering) != 0 &&
      o->iHighest >= o->iEofMark + kEofStep) {
    if (!pf::bSetEndOfFile(o->hFile, o->iHighest)) {
      iPrintSafeConsole(o->oSingleton, "%s SetEndOfFile() failed. (%s-%d) \n", kWarn, __FILE__,
                        __LINE__);
    } else {
      o->iEofMark = o->iHighest;
    }
  }
}

// The completion lock guards the two counters that the drain compares.
uint32_t iPendingWrites(cFileBase* o) {
  vEnterCriticalSection(o->oCompLock);
  uint32_t n = o->iIssued - o->iCompleted;
  vLeaveCriticalSection(o->oCompLock);
  return n;
}

// pf's completion queue carries one pointer: the block, whose overlapped
// record holds the result of its write.
void vCompletionThunk(void* pvBlock) {
  cOverlap* b = static_cast<cOverlap*>(pvBlock);
  vCommonIoCompletion(static_cast<uint32_t>(b->rOverlapped.iInternal),
                      static_cast<uint32_t>(b->rOverlapped.iInternalHigh), b);
}

// Sends one block of n bytes at iOffset through an overlap block: pCache
// bytes of cached data first, then pData. The write completes on this thread
// (its completion runs at the thread's next alertable wait).
bool bOverlappedBlock(cFileBase* o, const char* pCache, size_t iCached, const char* pData,
                      size_t n, uint64_t iOffset) {
  void* pvItem = nullptr;
  if (rcPopPoolItem(o->oOverlapPool, &pvItem) != 0) return false;
  cOverlap* b = static_cast<cOverlap*>(pvItem);
  assert(b->iBufferSize >= n);
  vEnterCriticalSection(o->oCompLock);
  o->iIssued++;
  vLeaveCriticalSection(o->oCompLock);
  if (iCached > 0) memcpy(static_cast<char*>(b->pvBuffer), pCache, iCached);
  if (n > iCached) memcpy(static_cast<char*>(b->pvBuffer) + iCached, pData, n - iCached);
  b->rOverlapped.iOffset = static_cast<uint32_t>(iOffset);
  b->rOverlapped.iOffsetHigh = static_cast<uint32_t>(iOffset >> 32);
  b->rOverlapped.hEvent = b;  // the completion finds its block here
  b->oFile = o;
  bool bOk = pf::bWriteAt(o->hFile, static_cast<char*>(b->pvBuffer), iWriteLength(o, n), iOffset);
  uint32_t iErr = bOk ? 0 : pf::uGetLastError();
  b->rOverlapped.iInternal = iErr;
  b->rOverlapped.iInternalHigh = bOk ? n : 0;
  if (!bOk) {
    // A failed start returns the block at once.
    vCommonIoCompletion(iErr, 0, b);
    pf::vSetLastError(iErr);
    return false;
  }
  pf::vQueueCompletion(vCompletionThunk, b);
  return true;
}

// Writes the current block's data (when it holds unwritten bytes) at its
// own position.
bool bFlushBlock(cFileBase* o) {
  if (!o->bBlockDirty) return true;
  bool bOk;
  size_t n = static_cast<size_t>(o->iBlockHigh);
  if (o->iWriteMethod == kWriteOverlapped) {
    bOk = bOverlappedBlock(o, o->oCache->lpBase, n, nullptr, n, o->iBlockPos);
  } else {
    bOk = bWriteBlock(o, o->oCache->lpBase, n, o->iBlockPos);
    if (bOk) o->iBytesTransferred += n;
  }
  if (!bOk) return false;
  o->bBlockDirty = 0;
  vUpdatePosition(o, o->iBlockPos + o->iBlockHigh);
  return true;
}

// Waits until every overlapped write of the file has completed, running the
// completions in alertable sleeps of 0, 10, 30, 70, ... ms.
void vDrain(cFileBase* o) {
  uint32_t d = 0;
  for (;;) {
    uint32_t iRes = pf::uSleep(d, true);
    if (iRes != pf::kWaitIoCompletion && iPendingWrites(o) == 0) return;
    d = 2 * d + 10;
    if (d > kDrainLimitMs) {
      iPrintSafeConsole(o->oSingleton, "%s Max repeat time was over. %7.2f sec. oObj=0x%ld: %s \n",
                        kWarn, d / 1000.0, reinterpret_cast<long>(o), o->szFileName);
      return;
    }
  }
}

// Makes the cache mirror the block at iNewBlock: reads its data when the
// file holds any there, and clears the rest.
bool bLoadBlock(cFileBase* o, uint64_t iNewBlock) {
  o->iBlockPos = iNewBlock;
  o->iBlockHigh = 0;
  o->bBlockDirty = 0;
  char* p = o->oCache->lpBase;
  uint64_t iEnd = iMax64(o->iHighest, o->iSizeAtOpen);
  size_t iRead = 0;
  if (iNewBlock < iEnd) {
    if (!pf::bReadAt(o->hFile, p, o->iCacheSize, iNewBlock, &iRead)) return false;
    o->iBytesTransferred += iRead;
    // Bytes past our end of data (the rounded tail of an unbuffered write)
    // are not data.
    if (iRead > iEnd - iNewBlock) iRead = static_cast<size_t>(iEnd - iNewBlock);
    o->iBlockHigh = iRead;
  }
  memset(p + iRead, 0, o->iCacheSize - iRead);
  return true;
}

// The cached write of n bytes (under the file lock).
bool bWriteBytes(cFileBase* o, const char* p, size_t n) {
  cCache* c = o->oCache;
  const size_t cs = o->iCacheSize;
  bool bWrote = false;
  while (n > 0) {
    size_t iPos = static_cast<size_t>(c->iPos);
    if (iPos == 0 && o->iBlockHigh == 0 && n >= cs) {
      // A whole block straight from the caller's data.
      bool bOk;
      if (o->iWriteMethod == kWriteOverlapped) {
        bOk = bOverlappedBlock(o, nullptr, 0, p, cs, o->iBlockPos);
      } else if (o->iDirectAlign != 0 &&
                 reinterpret_cast<uintptr_t>(p) % pf::uAllocationGranularity() != 0) {
        memcpy(c->lpBase, p, cs);
        bOk = bWriteBlock(o, c->lpBase, cs, o->iBlockPos);
        if (bOk) o->iBytesTransferred += cs;
      } else {
        bOk = bWriteBlock(o, p, cs, o->iBlockPos);
        if (bOk) o->iBytesTransferred += cs;
      }
      if (!bOk) return false;
      p += cs;
      n -= cs;
    } else {
      size_t k = cs - iPos < n ? cs - iPos : n;
      memcpy(c->lpBase + iPos, p, k);
      c->iPos = iPos + k;
      if (c->iPos > o->iBlockHigh) o->iBlockHigh = c->iPos;
      o->bBlockDirty = 1;
      p += k;
      n -= k;
      if (c->iPos < cs) break;
      if (!bFlushBlock(o)) return false;
    }
    // The block is complete: go on with the next one, which may hold data
    // already when the pointer was moved back.
    vUpdatePosition(o, o->iBlockPos + cs);
    uint64_t iNext = o->iBlockPos + cs;
    c->iPos = 0;
    if (iNext < iMax64(o->iHighest, o->iSizeAtOpen)) {
      if (o->iWriteMethod == kWriteOverlapped) vDrain(o);
      if (!bLoadBlock(o, iNext)) return false;
    } else {
      o->iBlockPos = iNext;
      o->iBlockHigh = 0;
      o->bBlockDirty = 0;
    }
    o->iNextOffset = iMax64(o->iNextOffset, iNext);
    bWrote = true;
  }
  // Completions of this call's blocks return their buffers now, so the pool
  // holds a free block again for the next writer.
  if (bWrote && o->iWriteMethod == kWriteOverlapped) pf::bRunCompletions();
  return true;
}

// The console's write into the process-wide cache, written out when full.
bool bConsoleWrite(cFileBase* o, const char* p, size_t n) {
  cCache* c = o->oCache;
  const size_t cs = static_cast<size_t>(c->iMax);
  o->iHighest += n;
  o->iBytesTransferred += n;
  while (n > 0) {
    size_t iPos = static_cast<size_t>(c->iPos);
    size_t k = cs - iPos < n ? cs - iPos : n;
    memcpy(c->lpBase + iPos, p, k);
    c->iPos = iPos + k;
    p += k;
    n -= k;
    if (c->iPos == cs) {
      c->iPos = 0;
      if (!pf::bWriteAll(o->hFile, c->lpBase, cs)) return false;
    }
  }
  return true;
}

rc_t rcWriteLocked(cFileBase* o, const char* p, size_t n) {
  if (o->bConsole) return bConsoleWrite(o, p, n) ? 0 : rcReportFileFailure(o);
  if (o->hFile < 0) {
    pf::vSetLastError(pf::kErrInvalidHandle);
    return rcReportFileFailure(o);
  }
  if (o->oMapping != nullptr) {
    // Mapped files are written through the mapping, never the cache.
    if (n > 0 && lpMemCpyMapping(o->oMapping, p, n) == nullptr) return kRcSysCall;
    return 0;
  }
  if (!bWriteBytes(o, p, n)) return rcReportFileFailure(o);
  return 0;
}

void vConsoleAtExit() {
  cCache* c = gConsoleCache;
  gConsoleCache = nullptr;
  if (c == nullptr) return;
  // The last bytes of a console file never closed (a close writes its own):
  // a failure can no longer reach a caller, so it is said on standard error
  // rather than lost in silence.
  if (c->iPos > 0 && !pf::bWriteAll(1, c->lpBase, static_cast<size_t>(c->iPos))) {
    char szMsg[512];
    fprintf(stderr, "Error - Failed to write %lld bytes to the standard output. %s\n",
            static_cast<long long>(c->iPos), pf::szErrorMessage(pf::uGetLastError(), szMsg, sizeof szMsg));
  }
  vCache(&c);
}

// Writes out the shared console cache while a console file closes, so that
// its failure (a full disk, a reader gone) fails the run as a disk file's
// tail does, where at exit it could only be said: the file's message and
// 7. The bytes that failed are dropped (the run fails anyway).
rc_t rcFlushConsoleCache(cFileBase* o) {
  rc_t rc = 0;
  vEnterCriticalSection(o->oLock);
  cCache* c = o->oCache;
  if (c != nullptr && c->iPos > 0) {
    const bool bOk = pf::bWriteAll(o->hFile, c->lpBase, static_cast<size_t>(c->iPos));
    c->iPos = 0;
    if (!bOk) {
      rcReportFileFailure(o);
      rc = kRcWriteFailed;
    }
  }
  vLeaveCriticalSection(o->oLock);
  return rc;
}

// Fills the eleven slots.
void vFillSlots(cFile* oFile) {
  oFile->rcGetAttrFile = rcGetAttrFileBase;
  oFile->rcSetAttrFile = rcSetAttrFileBase;
  oFile->lpGetFilename = lpGetFilenameBase;
  oFile->iGetFileBytes = iGetFileBytesBase;
  oFile->rcSetPointerFile = rcSetPointerFileBase;
  oFile->rcWriteFile = rcWriteFileBase;
  oFile->rcCancelIoFile = rcCancelIoFileBase;
  oFile->iGetsFile = iGetsFileBase;
  oFile->rcReadFile = rcReadFileBase;
  oFile->rcWaitForFile = rcWaitForFileBase;
  oFile->vDestructor = vFileBase;
}

// The record with its process object, as both constructors begin.
rc_t rcNewRecord(cFile* oFile, cFileBase** poNew) {
  cFileBase* o = static_cast<cFileBase*>(calloc(1, sizeof(cFileBase)));
  *poNew = o;
  if (o == nullptr) {
    cSingleton* oS = nullptr;
    if (rcSingleton(&oS) == 0) {
      rcNoMemory(oS);
      vSingleton(&oS);
    }
    return kRcNoMemory;
  }
  o->hFile = -1;
  o->iCreateOptions = kFileAttributeNormal;
  oFile->oImpl = o;
  return rcSingleton(&o->oSingleton);
}

}  // namespace

rc_t rcMakeFileBase(cFile** oNew, const char* szFileName, uint32_t iDesiredAccess,
                    uint32_t iShare, uint32_t iCreationDisposition, uint32_t iReserved1,
                    uint32_t iReserved2, uint64_t* piBytes, cPool* oOverlapPool,
                    uint32_t iCacheSize, uint32_t iNoBuffering, uint32_t iMapping,
                    cFileMapping** oMapping) {
  assert(oNew != nullptr && szFileName != nullptr);
  rc_t rc = rcGetInstance(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  vFillSlots(*oNew);
  rc = rcFileBase(*oNew, szFileName, iDesiredAccess, iCreationDisposition, piBytes, oOverlapPool,
                  iCacheSize, iNoBuffering, iMapping, oMapping);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcMakeAttachedConsole(cFile** oNew, uint32_t iReserved1, uint32_t iReserved2,
                           uint64_t* piBytes, uint32_t iReserved3, uint32_t iCacheSize) {
  assert(oNew != nullptr);
  rc_t rc = rcGetInstance(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  vFillSlots(*oNew);
  rc = rcAttachedConsole(*oNew, piBytes, iCacheSize);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCloseConsole(cFile** oObj) {
  assert(oObj != nullptr);
  rc_t rc = 0;
  if (*oObj != nullptr && (*oObj)->oImpl != nullptr) rc = rcFlushConsoleCache(static_cast<cFileBase*>((*oObj)->oImpl));
  vFile(oObj);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcRetrieveDiskSpaceInfo(cFileBase* o) {
  // The volume of the file's directory (the file may not exist yet).
  char szDir[kMaxPath];
  rc_t rc = rcGetPathDirectory(o->szFileName, szDir);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  pf::tDiskSpace rSpace;
  if (!pf::bGetDiskSpace(szDir, &rSpace)) {
    rc = rcReportFileFailure(o);
    QM_ABEND();
    return rc;
  }
  uint32_t iSector = pf::uSectorSize(o->szFileName);
  uint32_t iCluster = rSpace.iBlockSize > iSector ? rSpace.iBlockSize : iSector;
  auto iClamp = [](uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };
  o->iBytesPerSector = iSector;
  o->iSectorsPerCluster = iCluster / iSector;
  o->iFreeClusters = iClamp(rSpace.iBytesAvailable / iCluster);
  o->iTotalClusters = iClamp(rSpace.iTotalBytes / iCluster);
  return 0;
}

namespace {

// The steps of rcFileBase, in their order. Each prints its own message and
// returns its code; rcFileBase adds the abnormal-end line once.

// The locks, the name (kMaxPath at most) and what the caller asked for.
rc_t rcNameRecord(cFileBase* o, const char* szFileName, uint32_t iDesiredAccess, uint64_t* piBytes) {
  rc_t rc;
  if ((rc = rcCriticalSection(&o->oLock)) != 0 || (rc = rcCriticalSection(&o->oCompLock)) != 0) return rc;
  size_t iName = strlen(szFileName);
  if (iName >= kMaxPath) {
    return rcLongFileName(o->oSingleton, iName, kMaxPath, szFileName);
  }
  memcpy(o->szFileName, szFileName, iName + 1);
  o->iDesiredAccess = iDesiredAccess;
  o->piBytes = piBytes;
  return 0;
}

// The write cache: whole sectors of the file's volume, over aligned memory
// of our own so that unbuffered writes can go straight from it.
rc_t rcMakeCache(cFileBase* o, uint32_t iCacheSize) {
  const char* szRule = nullptr;
  if (iCacheSize < o->iBytesPerSector) {
    szRule = "セクタ・サイズ以上の値";
  } else if (iCacheSize % o->iBytesPerSector != 0) {
    szRule = "セクタ・サイズで割切れる値";
  }
  if (szRule != nullptr) {
    iPrintSafeConsole(o->oSingleton,
                      "%s 環境変数 OVERLAP_BUFFER_LENGTH の値は%sを指定して下さい。指定された値:%d セクタ・サイズの値:%d\n",
                      kErr, szRule, static_cast<int>(iCacheSize), static_cast<int>(o->iBytesPerSector));
    return kRcOutOfRange;
  }
  o->iCacheSize = iCacheSize;
  rc_t rc = rcCache(&o->oCache, 0);
  if (rc != 0) return rc;
  char* lpBlock = lpAlignedCalloc(&o->pCacheRaw, iCacheSize);
  if (lpBlock == nullptr) return rcNoMemory(o->oSingleton);
  return rcResetCache(o->oCache, iCacheSize, lpBlock);
}

// Opens the file (share mode FILE_SHARE_READ). No buffering is O_DIRECT
// where the file system takes it at the cache's alignment; elsewhere the
// file is written with buffering, with a warning.
rc_t rcOpenHandle(cFileBase* o, uint32_t iCreationDisposition, cPool* oOverlapPool, bool bDirect) {
  if (bDirect) o->iCreateOptions |= kFileFlagNoBuffering;
  if (oOverlapPool != nullptr) o->iCreateOptions |= kFileFlagOverlapped;
  o->oOverlapPool = oOverlapPool;
  o->hFile = pf::iCreateFile(o->szFileName, o->iDesiredAccess, pf::kShareRead, iCreationDisposition, bDirect);
  bool bRefused = false;
  if (o->hFile < 0 && bDirect && pf::uGetLastError() == pf::kErrInvalidParameter) {
    o->hFile = pf::iCreateFile(o->szFileName, o->iDesiredAccess, pf::kShareRead, iCreationDisposition, false);
    bRefused = o->hFile >= 0;
  } else if (o->hFile >= 0 && bDirect) {
    uint32_t iAlign = pf::uDirectIoAlign(o->hFile);
    if (iAlign == 0 || o->iCacheSize % iAlign != 0 || pf::uAllocationGranularity() % iAlign != 0) {
      pf::bSetDirect(o->hFile, false);
      bRefused = true;
    } else {
      o->iDirectAlign = iAlign;
    }
  }
  if (o->hFile < 0) return rcReportFileFailure(o);
  if (bRefused) {
    iPrintSafeConsole(o->oSingleton, "%s FILE_FLAG_NO_BUFFERING is not supported here: %s is written with buffering.\n",
                      kWarn, o->szFileName);
  }
  return 0;
}

// What the writes and reads need of the open file: its type and size, the
// size of the line buffer, the write method, and the first block when the
// file is written over. The line buffer itself is made by the first line
// read: most files are only written (a LOB value file each value), and
// zeroing 320 KB per file cost more than writing a value of 100 KB.
rc_t rcPrepareIo(cFile* oFile, cFileBase* o) {
  o->iFileType = pf::uFileType(o->hFile);
  if (o->iFileType == pf::kFileTypeDisk && !pf::bFileSize(o->hFile, &o->iSizeAtOpen)) return rcReportFileFailure(o);
  o->iLineBufSize = o->iCacheSize + kLineBufExtra;
  oFile->iFmtLimit = o->iLineBufSize;  // formatted writes as long as line reads
  o->iWriteMethod = o->oOverlapPool != nullptr ? kWriteOverlapped : kWriteSync;
  o->iNextOffset = 0;
  o->iBlockPos = 0;
  if (o->iSizeAtOpen > 0 && (o->iDesiredAccess & GENERIC_WRITE) != 0 && !bLoadBlock(o, 0)) {
    return rcReportFileFailure(o);
  }
  o->bOpened = 1;
  return 0;
}

// The mapped-view writer (iMapping 1 or 2), handed back in *oMapping.
rc_t rcMapFile(cFileBase* o, uint32_t iMapping, cFileMapping** oMapping) {
  o->iMapping = iMapping;
  rc_t rc = rcFileMapping(&o->oMapping, iMapping, o->hFile, o->szFileName, o->iCacheSize, &o->iNextOffset,
                          &o->iBytesTransferred);
  if (rc == 0 && oMapping != nullptr) *oMapping = o->oMapping;
  return rc;
}

}  // namespace

rc_t rcFileBase(cFile* oFile, const char* szFileName, uint32_t iDesiredAccess,
                uint32_t iCreationDisposition, uint64_t* piBytes, cPool* oOverlapPool,
                uint32_t iCacheSize, uint32_t iNoBuffering, uint32_t iMapping,
                cFileMapping** oMapping) {
  cFileBase* o = nullptr;
  rc_t rc = rcNewRecord(oFile, &o);
  if (rc == 0) rc = rcNameRecord(o, szFileName, iDesiredAccess, piBytes);
  if (rc == 0) rc = rcRetrieveDiskSpaceInfo(o);
  if (rc == 0) rc = rcMakeCache(o, iCacheSize);
  if (rc == 0) rc = rcOpenHandle(o, iCreationDisposition, oOverlapPool, iNoBuffering == kFileNoBuffering);
  if (rc == 0) rc = rcPrepareIo(oFile, o);
  if (rc == 0 && iMapping != 0) rc = rcMapFile(o, iMapping, oMapping);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcAttachedConsole(cFile* oFile, uint64_t* piBytes, uint32_t iCacheSize) {
  cFileBase* o = nullptr;
  rc_t rc = rcNewRecord(oFile, &o);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  o->bConsole = 1;
  o->oLock = o->oSingleton->oSafeConsole;
  vEnterCriticalSection(o->oLock);
  memcpy(o->szFileName, "STDOUT", sizeof "STDOUT");
  o->iDesiredAccess = GENERIC_WRITE;
  o->piBytes = piBytes;
  o->hFile = 1;
  o->iFileType = pf::uFileType(o->hFile);
  if (o->iFileType == pf::kFileTypeUnknown) {
    pf::uSetLastErrorFromErrno(EBADF);
    rc = rcReportFileFailure(o);
    o->hFile = -1;
  } else {
    bool bTty = o->iFileType == pf::kFileTypeChar;
    if (bTty) iCacheSize = kConsoleTtyCache;
    if (iCacheSize == 0) iCacheSize = 1;
    if (gConsoleCache == nullptr) {
      rc = rcCache(&gConsoleCache, iCacheSize);
      if (rc == 0) atexit(vConsoleAtExit);
    }
    if (rc == 0) {
      o->oCache = gConsoleCache;
      o->iCacheSize = static_cast<uint32_t>(gConsoleCache->iMax);
      o->iLineBufSize = bTty ? kConsoleTtyCache : kLineBufExtra;
      oFile->iFmtLimit = o->iLineBufSize;
      o->lpLineBuf = lpAlignedCalloc(&o->pLineBufRaw, o->iLineBufSize);
      if (o->lpLineBuf == nullptr) rc = rcNoMemory(o->oSingleton);
      o->iWriteMethod = kWriteSync;
    }
  }
  vLeaveCriticalSection(o->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcGetAttrFileBase(void* oImpl, int32_t iAttr, int64_t* piValue) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILEBASE %d\n", kWarn, iAttr);
  if (piValue != nullptr) *piValue = o->iAttr;
  return 0;
}

rc_t rcSetAttrFileBase(void* oImpl, int32_t iAttr, int64_t iValue) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILEBASE %d\n", kWarn, iAttr);
  o->iAttr = iValue;
  return 0;
}

const char* lpGetFilenameBase(void* oImpl) { return static_cast<cFileBase*>(oImpl)->szFileName; }

uint64_t iGetFileBytesBase(void* oImpl) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  vEnterCriticalSection(o->oLock);
  uint64_t n;
  if (o->oMapping != nullptr) {
    n = iGetPosMapping(o->oMapping);  // with the bytes written in place
  } else if (o->bConsole) {
    n = o->iHighest;
  } else {
    n = iDataEnd(o);
  }
  vLeaveCriticalSection(o->oLock);
  return n;
}

rc_t rcSetPointerFileBase(void* oImpl, int64_t iPos, uint32_t iMethod, uint64_t* piNewPos) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  rc_t rc = 0;
  vEnterCriticalSection(o->oLock);
  if (!bIsDisk(o) || o->oMapping != nullptr) {
    iPrintSafeConsole(o->oSingleton, "%s オブジェクトに対して不当な操作が要求されました。\n", kErr);
    rc = kRcNotSupported;
    goto done;
  }
  {
    int64_t iBase;
    switch (iMethod) {
      case FILE_BEGIN: iBase = 0; break;
      case FILE_CURRENT: iBase = static_cast<int64_t>(o->iBlockPos + o->oCache->iPos); break;
      case FILE_END: iBase = static_cast<int64_t>(iDataEnd(o)); break;
      default: iBase = -1; break;
    }
    int64_t iTarget = iBase + iPos;
    if (iBase < 0 || iTarget < 0) {
      pf::vSetLastError(pf::kErrInvalidParameter);
      rc = rcReportFileFailure(o);
      goto done;
    }
    uint64_t t = static_cast<uint64_t>(iTarget);
    if ((o->iDesiredAccess & GENERIC_WRITE) == 0) {
      // A file opened for reading has no cache to keep: reads go on there.
      if (!pf::bSeek(o->hFile, iTarget, SEEK_SET, nullptr)) rc = rcReportFileFailure(o);
      if (rc == 0 && piNewPos != nullptr) *piNewPos = t;
      goto done;
    }
    uint64_t iBlock = t / o->iCacheSize * o->iCacheSize;
    size_t r = static_cast<size_t>(t % o->iCacheSize);
    if (iBlock != o->iBlockPos) {
      // Write the cache back to its own block, then mirror the new one.
      if (!bFlushBlock(o)) {
        rc = rcReportFileFailure(o);
        goto done;
      }
      if (o->iWriteMethod == kWriteOverlapped) vDrain(o);
      if (!bLoadBlock(o, iBlock)) {
        rc = rcReportFileFailure(o);
        goto done;
      }
    }
    if (r > o->iBlockHigh) {
      // Moving past the data of the block: the gap reads as zeros.
      memset(o->oCache->lpBase + o->iBlockHigh, 0, r - o->iBlockHigh);
    }
    o->oCache->iPos = r;
    if (!pf::bSeek(o->hFile, iTarget, SEEK_SET, nullptr)) {
      rc = rcReportFileFailure(o);
      goto done;
    }
    if (piNewPos != nullptr) *piNewPos = iBlock + r;
  }
done:
  vLeaveCriticalSection(o->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcWriteFileBase(void* oImpl, const void* sStr, uint32_t iLen) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  vEnterCriticalSection(o->oLock);
  rc_t rc = rcWriteLocked(o, static_cast<const char*>(sStr), iLen);
  vLeaveCriticalSection(o->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCancelIoFileBase(void* oImpl) {
  // Overlapped writes have completed when they return: nothing is pending.
  return 0;
}

int32_t iGetsFileBase(void* oImpl, uint32_t iSize, char* szBuf) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  if (iSize < 2) return 0;
  int32_t iKept = -1;  // a failure unless a line or the end is found
  vEnterCriticalSection(o->oLock);
  if (o->oOverlapPool != nullptr) {
    iPrintSafeConsole(o->oSingleton, "%s 非同期I/O操作がサポートされていません。\n", kErr);
    goto done;
  }
  {
    uint64_t iFileSize = 0;
    if (o->iFileType == pf::kFileTypeDisk && pf::bFileSize(o->hFile, &iFileSize) && iFileSize == 0) {
      iKept = 0;
      goto done;
    }
    if (o->lpLineBuf == nullptr && (o->lpLineBuf = lpAlignedCalloc(&o->pLineBufRaw, o->iLineBufSize)) == nullptr) {
      rcNoMemory(o->oSingleton);
      QM_ABEND();
      goto done;
    }
    size_t iWant = iSize - 1;
    if (iWant > o->iLineBufSize - 1) iWant = o->iLineBufSize - 1;
    size_t n = 0;
    if (!pf::bReadSome(o->hFile, o->lpLineBuf, iWant, &n)) {
      rcReportFileFailure(o);
      QM_ABEND();
      goto done;
    }
    char* pLf = static_cast<char*>(memchr(o->lpLineBuf, '\n', n));
    size_t iKeep = pLf != nullptr ? static_cast<size_t>(pLf - o->lpLineBuf) + 1 : n;
    memcpy(szBuf, o->lpLineBuf, iKeep);
    szBuf[iKeep] = '\0';
    if (iKeep < n && !pf::bSeek(o->hFile, -static_cast<int64_t>(n - iKeep), SEEK_CUR, nullptr)) {
      rcReportFileFailure(o);
      QM_ABEND();
      goto done;
    }
    o->iBytesTransferred += iKeep;
    iKept = static_cast<int32_t>(iKeep);
  }
done:
  vLeaveCriticalSection(o->oLock);
  return iKept;
}

rc_t rcReadFileBase(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead) {
  cFileBase* o = static_cast<cFileBase*>(oImpl);
  rc_t rc = 0;
  vEnterCriticalSection(o->oLock);
  size_t n = 0;
  if (!pf::bReadSome(o->hFile, pBuf, iLen, &n)) {
    rc = rcReportFileFailure(o);
  } else {
    o->iBytesTransferred += n;
  }
  if (piRead != nullptr) *piRead = static_cast<uint32_t>(n);
  vLeaveCriticalSection(o->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcWaitForFileBase(void* oImpl, uint32_t iMs, uint32_t* piResult) {
  uint32_t iRes = pf::uSleep(iMs, true);
  if (piResult != nullptr) *piResult = iRes;
  return 0;
}

void vCommonIoCompletion(uint32_t iErrorCode, uint32_t iActual, void* lpOverlapped) {
  cOverlap* b = static_cast<cOverlap*>(lpOverlapped);
  cFileBase* o = static_cast<cFileBase*>(b->oFile);
  if (iErrorCode != 0) {
    uint64_t iOffset = (static_cast<uint64_t>(b->rOverlapped.iOffsetHigh) << 32) | b->rOverlapped.iOffset;
    iPrintSafeConsole(o->oSingleton,
                      "dwErrorCode=%d: iActual=%d: lpOverlapped=%08lx: Offset=%d: oObj=0x%ld: %s (%s-%d) \n",
                      static_cast<int>(iErrorCode), static_cast<int>(iActual),
                      reinterpret_cast<unsigned long>(b), static_cast<int>(iOffset),
                      reinterpret_cast<long>(o), o->szFileName, __FILE__, __LINE__);
  }
  vEnterCriticalSection(o->oCompLock);
  o->iCompleted++;
  o->iBytesTransferred += iActual;
  b->oFile = nullptr;
  rcPushPoolItem(o->oOverlapPool, b);
  vLeaveCriticalSection(o->oCompLock);
}

rc_t rcFlushCacheEnd(cFileBase* o) {
  if (!o->bOpened) return 0;
  // The tail need not be whole sectors: no O_DIRECT from here on.
  if (o->iDirectAlign != 0) {
    pf::bSetDirect(o->hFile, false);
    o->iDirectAlign = 0;
  }
  uint64_t iEnd;
  if (o->oMapping != nullptr || o->iMapping != 0) {
    iEnd = o->iNextOffset;
  } else {
    if (o->bBlockDirty) {
      size_t n = static_cast<size_t>(o->iBlockHigh);
      if (!pf::bWriteAt(o->hFile, o->oCache->lpBase, n, o->iBlockPos)) {
        rc_t rc = rcReportFileFailure(o);
        QM_ABEND();
        return rc;
      }
      o->iBytesTransferred += n;
      o->bBlockDirty = 0;
    }
    iEnd = iDataEnd(o);
  }
  if (o->iFileType == pf::kFileTypeDisk && !pf::bSetEndOfFile(o->hFile, iEnd)) {
    rc_t rc = rcReportFileFailure(o);
    QM_ABEND();
    return rc;
  }
  o->iHighest = iEnd;
  return 0;
}

void vDiscardCacheEnd(cFileBase* o) {
  vEnterCriticalSection(o->oLock);
  o->bBlockDirty = 0;
  // A mapped view of a file thrown away is unmapped without its flush.
  if (o->oMapping != nullptr) {
    o->oMapping->bFlush = 0;
    vFileMapping(&o->oMapping);
  }
  vLeaveCriticalSection(o->oLock);
}

void vFileBase(void** poImpl) {
  cFileBase* o = static_cast<cFileBase*>(*poImpl);
  *poImpl = nullptr;
  if (o == nullptr) return;
  if (o->hFile >= 0 && !o->bConsole) {
    if (o->oMapping != nullptr) {
      // The last pages not reaching the file is a failed write, as the
      // cached tail's below.
      if (rcCloseFileMapping(&o->oMapping) != 0) {
        rc_t rc = kRcWriteFailed;
        vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
      }
    } else if (o->iWriteMethod == kWriteOverlapped) {
      vDrain(o);
    }
    if (o->bOpened) {
      if ((o->iDesiredAccess & GENERIC_WRITE) != 0) {
        vEnterCriticalSection(o->oLock);
        // The tail not reaching the file (a full disk) is a failed write,
        // as it is for every other write of the file.
        rc_t rc = rcFlushCacheEnd(o) == 0 ? 0 : kRcWriteFailed;
        vLeaveCriticalSection(o->oLock);
        if (rc != 0) vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
      }
    }
    if (!pf::bCloseFile(o->hFile)) {
      rcChkWin32Api(true);
      QM_ABEND_AS("vCloseHandle");
    }
    o->hFile = -1;
  }
  if (o->bConsole) {
    // A release without rcCloseConsole: the failure still fails the run.
    rc_t rc = rcFlushConsoleCache(o);
    if (rc != 0) vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
  }
  if (!o->bConsole) {
    if (o->oCache != nullptr) vCache(&o->oCache);
    free(o->pCacheRaw);
  }
  if (o->piBytes != nullptr) *o->piBytes += o->iBytesTransferred;
  free(o->pLineBufRaw);
  vDeleteCriticalSection(&o->oCompLock);
  if (!o->bConsole) vDeleteCriticalSection(&o->oLock);
  vSingleton(&o->oSingleton);
  free(o);
}
