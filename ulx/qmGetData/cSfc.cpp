/*
** The data file shared by the pieces of a split table (cSfc.h).
*/
#include "ulx/qmGetData/cSfc.h"

#include <cstdio>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cDuration.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cDataFile.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cUnLoadUnit.h"

namespace {

// The unit works in the shared file's current directory (its names and
// paths are made from it).
void vTakeSfcDir(cUnLoadUnit* o, const cSfc* s) {
  snprintf(o->szDataFileDir, sizeof o->szDataFileDir, "%s", s->szDataFileDir);
}

// Renames the current file over its final name; a failure is a failed
// write (7).
rc_t rcCompleteSfcFile(cSfc* s) {
  rc_t rc = rcCommitFileReplace(s->oRep);
  s->oFile = nullptr;
  vFileReplace(&s->oRep);
  return rc == kRcOk ? kRcOk : kRcWriteFailed;
}

// Drops the current file; a stream is ended (its reader sees the end).
void vDropSfcFile(cSfc* s) {
  if (s->bStreamed) {
    vFile(&s->oFile);
  } else {
    s->oFile = nullptr;
    vFileReplace(&s->oRep);
  }
}

// The first opener's stream: the records (STDOUT bit 0, DISCRETE), or the
// control file that the records follow (bit 1 without DISCRETE).
rc_t rcOpenSfcStream(cUnLoadUnit* o, cSfc* s) {
  const bool bData = o->rSet.bDiscrete;
  s->bStreamed = 1;
  rc_t rc = rcOpenStreamOut(o, o->szConcatName, bData ? o->rSet.szDataExt : "ctl", &s->oFile, &s->iFileBytes,
                            &s->iStreamExit);
  if (rc == kRcOk && s->oFile != nullptr) {
    rc = bData ? rcPutDataHead(o, s->oFile, o->rSet.bEmbedColumnName != 0) : rcWriteCtrlText(o, s->oFile);
  }
  return rc;
}

}  // namespace

rc_t rcNewSfc(cSfc** oNew, cCriticalSection* oLock) {
  assert(oNew != nullptr && oLock != nullptr && "arguments");
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) (*oNew)->oLock = oLock;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vSfc(cSfc** oObj) {
  assert(oObj != nullptr && "oObj");
  cSfc* s = *oObj;
  if (s == nullptr) return;
  vDropSfcFile(s);
  vVector(&s->oNames);
  vFreeRecord(oObj);
}

void vExpectSfc(cSfc* s, uint32_t n) {
  assert(s != nullptr && "oObj");
  s->iExpected += n;
}

void vCancelSfc(cSfc* s, uint32_t n) {
  assert(s != nullptr && "oObj");
  if (n == 0) return;
  vEnterCriticalSection(s->oLock);
  s->iEnded += n;
  s->bIncomplete = 1;
  if (s->iEnded == s->iExpected) vDropSfcFile(s);
  vLeaveCriticalSection(s->oLock);
}

rc_t rcSfcOpen(cUnLoadUnit* o) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = o->rSfc;
  rc_t rc = kRcOk;
  if (o->oC1021->oDuration != nullptr) rc = rcAddItemDuration(o->oC1021->oDuration, o->szConcatName, 1);
  if (rc == kRcOk && iGetException(o->oSingleton) != 0) rc = static_cast<rc_t>(iGetException(o->oSingleton));
  if (rc == kRcOk && s->oFile == nullptr && s->iOpens == 0) {
    // The first opener makes the file in its directory.
    snprintf(s->szDataFileDir, sizeof s->szDataFileDir, "%s", o->szDataFileDir);
    snprintf(s->szFirstDir, sizeof s->szFirstDir, "%s", o->szDataFileDir);
    s->iAuxIndex = o->iAuxIndex;
    if (o->rSet.bDiscrete ? (o->rSet.iStdout & 1u) != 0 : (o->rSet.iStdout & 2u) != 0) {
      rc = rcOpenSfcStream(o, s);
    } else if (o->rSet.bDiscrete) {
      rc = rcCreateDataFileAt(o, 0, o->rSet.bEmbedColumnName != 0, &s->oRep, &s->oFile, &s->iFileBytes,
                              s->szFinalPath);
    } else {
      // The records follow BEGINDATA in the control file itself.
      rc = rcPreCreCtrl(o);
      s->oRep = o->oCtlRep;
      s->oFile = o->oCtlFile;
      o->oCtlRep = nullptr;
      o->oCtlFile = nullptr;
    }
  } else if (rc == kRcOk && s->oFile == nullptr && iGetContinueFlag(o->oSingleton) != 0) {
    // The file is gone: an earlier piece failed and the last one dropped it.
    rc = kRcWriteFailed;
  }
  if (rc == kRcOk) {
    vTakeSfcDir(o, s);
    o->oFile = s->oFile;
    ++s->iOpens;
    o->bFilesOpen = 1;
  }
  iTraceA(o->oSingleton, "[%s] Refs:%d Open:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(o->iConcatName), o->szConcatName);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vSfcRowBase(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  o->rLayout.iRowBase = o->rSfc->iRowBase;
  o->rSfc->iRowBase += iRows;
}

rc_t rcSfcWrite(cUnLoadUnit* o, const void* pv, uint32_t n) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  vEnterCriticalSection(o->oLock);
  cSfc* s = o->rSfc;
  rc_t rc = s->oFile != nullptr ? rcWriteFile(s->oFile, pv, n) : kRcWriteFailed;
  vLeaveCriticalSection(o->oLock);
  return rc;
}

rc_t rcSfcSwitch(cUnLoadUnit* o) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = o->rSfc;
  // A stream is one output from its start to its end.
  if (s->bStreamed) return kRcOk;
  uint32_t n = s->oNames != nullptr ? iNumRowsVector(s->oNames) : 0;
  if (n >= kMaxDataFiles) {
    iPrintSafeConsole(o->oSingleton, "\n%s データファイルの個数が制限値(%d)を超えました。%d\n", "Error -",
                      static_cast<int>(kMaxDataFiles), static_cast<int>(n));
    QM_ABEND();
    return kRcTooManyFiles;
  }
  vTakeSfcDir(o, s);
  rc_t rc = s->oRep != nullptr ? rcCompleteSfcFile(s) : kRcWriteFailed;
  if (rc == kRcOk && n == 0) {
    char szFirst[kMaxPath];
    rc = rcDataFilePath(o, 1, szFirst);
    if (rc == kRcOk) rc = rcReNameDiag(s->szFinalPath, szFirst);
    if (rc == kRcOk) rc = rcAddDataFileName(o, &s->oNames, 1);
    n = 1;
  }
  if (rc == kRcOk) {
    s->iSizeCounter = 0;
    vSafeNextDataFileDir(o->oC1021, s->szDataFileDir, &s->iAuxIndex);
    vTakeSfcDir(o, s);
    rc = rcCreateDataFileAt(o, n + 1, o->rSet.bEmbedColumnName && o->rSet.bEmbedForEach, &s->oRep, &s->oFile,
                            &s->iFileBytes, s->szFinalPath);
  }
  if (rc == kRcOk) rc = rcAddDataFileName(o, &s->oNames, n + 1);
  o->oFile = s->oFile;
  iTraceA(o->oSingleton, "[%s] Refs:%d Switch:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(o->iConcatName), o->szConcatName);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcSfcCheckSwitch(cUnLoadUnit* o) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = o->rSfc;
  if (!o->rSet.bDiscrete || o->rSet.iFileSize == 0 || (o->rSet.iStdout & 1u) != 0 || s->oFile == nullptr) {
    return kRcOk;
  }
  uint64_t iSize = iGetFileBytes(s->oFile);
  uint64_t iLast = iSize - s->iSizeCounter;
  if (s->iSizeCounter + 2 * iLast > o->rSet.iFileSize) return rcSfcSwitch(o);
  s->iSizeCounter += iLast;
  return kRcOk;
}

rc_t rcEndSfc(cUnLoadUnit* o, bool bCompleted) {
  assert(o != nullptr && o->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = o->rSfc;
  ++s->iEnded;
  if (!bCompleted) s->bIncomplete = 1;
  o->oFile = nullptr;
  rc_t rc = kRcOk;
  if (s->iEnded == s->iExpected) {
    if (s->bIncomplete || iGetContinueFlag(o->oSingleton) == 0 || (s->oRep == nullptr && !s->bStreamed)) {
      vDropSfcFile(s);
      if (s->iOpens > 0) {
        iPrintSafeConsole(o->oSingleton, "%s 中断されたため、表 %s のファイルは作成されません。\n", "Information -",
                          o->szTableName);
      }
    } else {
      rc = s->bStreamed ? rcCloseStreamOut(o, &s->oFile, &s->iStreamExit) : rcCompleteSfcFile(s);
      if (rc == kRcOk && o->rSet.bDiscrete && gWriteCtlFile) {
        snprintf(o->szDataFileDir, sizeof o->szDataFileDir, "%s", s->szFirstDir);
        rc = rcWriteTableCtrlFile(o, s->oNames, o->iConcatName);
      }
      if (o->piBytes != nullptr) *o->piBytes += s->iFileBytes;
    }
  }
  iTraceA(o->oSingleton, "[%s] Refs:%d Close:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(o->iConcatName), o->szConcatName);
  if (rc != kRcOk) {
    iPrintSafeConsole(o->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}
