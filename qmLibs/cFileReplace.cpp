/*
** cFileReplace: a disk file written under a temporary name and renamed over
** its final name when complete (see cFileReplace.h). Used by ulx's script and
** report writers, and by the extractor and unload writers.
*/
#include "qmLibs/cFileReplace.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cFileBase.h"
#include "qmLibs/cFileMapping.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kErr[] = "Error -";

// Numbers the temporaries of one process, so that two files written at once
// in one directory never share a temporary.
std::atomic<uint32_t> gTmpSerial{0};

// The report of a failed system call on szPath (the last error is set).
rc_t rcReportPathFailure(cSingleton* oS, const char* szPath) {
  rcChkWin32Api(true);
  iPrintSafeConsole(oS, "%s ファイルの名前：%s\n", kErr, szPath);
  return kRcSysCall;
}

// The final and temporary names: the temporary sits in the final name's
// directory.
rc_t rcNames(cFileReplace* o, const char* szPath) {
  size_t iLen = strlen(szPath);
  if (iLen >= kMaxPath) return rcLongFileName(o->oSingleton, iLen, kMaxPath, szPath);
  memcpy(o->szPath, szPath, iLen + 1);
  char szDir[kMaxPath];
  char szBase[kMaxPath];
  rc_t rc = rcGetPathDirectory(szPath, szDir);
  if (rc == kRcOk) rc = rcGetProcessBasedName(szBase);
  if (rc != kRcOk) return rc;
  uint32_t iSerial = gTmpSerial.fetch_add(1) + 1;
  int n = snprintf(o->szTmpPath, sizeof o->szTmpPath, "%s%s_%s_%u.tmp", szDir,
                   strcmp(szDir, "/") == 0 ? "" : "/", szBase, iSerial);
  if (n < 0 || n >= kMaxPath) {
    return rcLongFileName(o->oSingleton, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath, o->szTmpPath);
  }
  return kRcOk;
}

// An existing final file must be one a direct open would write: a regular
// file with a write bit (a read-only file is refused, as Windows refuses it).
// A device or a FIFO (/dev/null) is shared with others and never replaced.
rc_t rcCheckFinal(cFileReplace* o) {
  pf::tPathInfo rInfo;
  if (!pf::bPathInfo(o->szPath, true, &rInfo)) return kRcOk;  // no file yet (or a dangling link)
  if (rInfo.bDirectory || (rInfo.uMode & 0222u) == 0) {
    pf::vSetLastError(pf::kErrAccessDenied);
    return rcReportPathFailure(o->oSingleton, o->szPath);
  }
  if (!rInfo.bRegular) {
    pf::vSetLastErrorWithText(pf::kErrAccessDenied, kszNotRegularFile);
    return rcReportPathFailure(o->oSingleton, o->szPath);
  }
  return kRcOk;
}

// Writes the cached tail, gives the file its final mode and syncs it
// (an unsynced file's writes are on the device already), all while it is
// still open. The tail or the sync not reaching the device (a
// full disk, a file-size limit) is a failed write: 7; a mode that cannot be
// set, the failed call's 44.
rc_t rcFinishTemporary(cFileReplace* o) {
  cFileBase* oBase = static_cast<cFileBase*>(o->oFile->oImpl);
  uint32_t iMode = (o->iKind & kFileReplaceSecret) != 0 ? 0600u : pf::uModeLessUmask(0666u);
  vEnterCriticalSection(oBase->oLock);
  // A mapped file: the view goes first (with its flush in the write-through
  // mode), so that the end of the file is set and synced over plain pages.
  // Its last pages not reaching the file is a failed write.
  rc_t rc = rcCloseFileMapping(&oBase->oMapping) == kRcOk ? kRcOk : kRcWriteFailed;
  if (rc == kRcOk) rc = rcFlushCacheEnd(oBase) == kRcOk ? kRcOk : kRcWriteFailed;
  if (rc == kRcOk && !pf::bSetFdMode(oBase->hFile, iMode)) rc = rcReportPathFailure(o->oSingleton, o->szTmpPath);
  if (rc == kRcOk && (o->iKind & kFileReplaceUnsynced) == 0 && !pf::bSyncFile(oBase->hFile)) {
    rcReportPathFailure(o->oSingleton, o->szTmpPath);
    rc = kRcWriteFailed;
  }
  vLeaveCriticalSection(oBase->oLock);
  return rc;
}

// Closes the temporary (when open) and removes it (when not committed). A
// temporary that is removed writes no cached tail at its close: a full
// disk there would fail a file that is thrown away.
void vDropTemporary(cFileReplace* o) {
  if (o->oFile != nullptr && !o->bCommitted) vDiscardCacheEnd(static_cast<cFileBase*>(o->oFile->oImpl));
  vFile(&o->oFile);
  if (o->bCreated && !o->bCommitted) pf::bRemoveFile(o->szTmpPath);
  o->bCreated = 0;
}

}  // namespace

rc_t rcFileReplace(cFileReplace** oNew, const char* szPath, uint32_t iKind, uint64_t* piBytes,
                   uint32_t iCacheSize, cFile** oFile) {
  return rcFileReplaceIo(oNew, szPath, iKind, piBytes, iCacheSize, nullptr, 0, oFile, nullptr);
}

rc_t rcFileReplaceIo(cFileReplace** oNew, const char* szPath, uint32_t iKind, uint64_t* piBytes,
                     uint32_t iCacheSize, cPool* oOverlapPool, uint32_t iMapping, cFile** oFile,
                     cFileMapping** oMapping) {
  assert(oNew != nullptr && szPath != nullptr && oFile != nullptr);
  assert((iMapping == 0 || oMapping != nullptr) && "oMapping");
  *oFile = nullptr;
  if (oMapping != nullptr) *oMapping = nullptr;
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cFileReplace* o = *oNew;
  o->iKind = iKind;
  if ((rc = rcNames(o, szPath)) == kRcOk && (rc = rcCheckFinal(o)) == kRcOk) {
    const uint32_t iNoBuffering = (iKind & kFileReplaceUnsynced) != 0 ? kFileNoBuffering : 0;
    rc = rcMakeFileBase(&o->oFile, o->szTmpPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0, 0,
                        piBytes, oOverlapPool, iCacheSize, iNoBuffering, iMapping, oMapping);
    // A temporary that was opened is ours, also when a later step failed.
    cFileBase* oBase = o->oFile != nullptr ? static_cast<cFileBase*>(o->oFile->oImpl) : nullptr;
    o->bCreated = oBase != nullptr && oBase->hFile >= 0;
  }
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  *oFile = o->oFile;
  return kRcOk;
}

rc_t rcCloseFileReplace(cFileReplace* o) {
  assert(o != nullptr && o->oFile != nullptr && !o->bCommitted);
  rc_t rc = rcFinishTemporary(o);
  if (rc != kRcOk) {
    // The temporary is dropped without writing its cached tail again.
    vDropTemporary(o);
    QM_ABEND();
    return rc;
  }
  vFile(&o->oFile);
  return rc;
}

void vFinishFileReplace(cFileReplace* o) {
  assert(o != nullptr && o->oFile != nullptr && !o->bCommitted && !o->bFinished);
  o->rcFinished = rcFinishTemporary(o);
  o->bFinished = 1;
}

rc_t rcCommitFileReplace(cFileReplace* o) {
  assert(o != nullptr && (o->oFile != nullptr || o->bCreated) && !o->bCommitted);
  rc_t rc = o->oFile == nullptr ? kRcOk : o->bFinished ? o->rcFinished : rcFinishTemporary(o);
  if (rc == kRcOk) vFile(&o->oFile);
  if (rc == kRcOk) rc = rcReNameDiag(o->szTmpPath, o->szPath);
  if (rc == kRcOk) {
    o->bCommitted = 1;
    o->bCreated = 0;
  } else {
    vDropTemporary(o);
    QM_ABEND();
  }
  return rc;
}

const char* lpGetFileReplaceName(const cFileReplace* o) { return o->szPath; }

void vFileReplace(cFileReplace** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vDropTemporary(*oObj);
  vFreeRecord(oObj);
}
