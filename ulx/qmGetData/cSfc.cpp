/*
** The data file shared by the pieces of a split table (cSfc.h).
*/
#include "ulx/qmGetData/cSfc.h"

#include <cstdio>
#include <cstring>

#include "platform/pfFile.h"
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
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmUnloadSettings.h"

namespace {

// The unit works in the shared file's current directory (its names and
// paths are made from it).
void vTakeSfcDir(tDataFile* d, const cSfc* s) {
  snprintf(d->szDir, sizeof d->szDir, "%s", s->szDataFileDir);
}

// Renames the current file over its final name; a failure is a failed
// write (7).
rc_t rcCompleteSfcFile(cSfc* s) {
  rc_t rc = rcCommitFileReplace(s->oRep);
  s->oFile = nullptr;
  vFileReplace(&s->oRep);
  return rc;
}

// Drops the current file; a stream is ended (its reader sees the end).
void vDropSfcFile(cSfc* s) {
  if (s->bStreamed) {
    vFile(&s->oFile);
  } else {
    s->oFile = nullptr;
    vFileReplace(&s->oRep);
  }
  // The piece whose stream the merged files were opened with may be gone:
  // a drop only ends their streams.
  vSetMergedLobsStream(&s->rMerged, nullptr);
  vDropMergedLobs(&s->rMerged);
}

// Removes the data files already complete under their own names, and the
// pieces' value files: a table's data files are whole together with its
// control file, or absent. No piece is needed: the pieces may all be gone
// (vCancelSfc).
void vRemoveSfcDone(cSfc* s) {
  vRemoveValueFiles(&s->rValues);
  uint32_t n = s->oNames != nullptr ? iNumRowsVector(s->oNames) : 0;
  if (n == 0 && s->iDoneFiles > 0) pf::bRemoveFile(s->szFinalPath);
  if (s->szOutputDir != nullptr) {
    vRemoveListedDataFiles(s->szOutputDir, s->szDataExt, s->oNames, s->iDoneFiles < n ? s->iDoneFiles : n);
  }
  s->iDoneFiles = 0;
}

// The first opener's stream: the records (STDOUT bit 0, DISCRETE), or the
// control file that the records follow (bit 1 without DISCRETE).
rc_t rcOpenSfcStream(tDataFile* d, cSfc* s) {
  const bool bData = d->pSet->bDiscrete;
  s->bStreamed = 1;
  rc_t rc = rcOpenStreamOut(d, d->szConcatName, bData ? d->pSet->szDataExt : "ctl", &s->oFile, &s->iFileBytes,
                            &s->iStreamExit);
  if (rc == kRcOk && s->oFile != nullptr) {
    rc = bData ? rcPutDataHead(d, s->oFile, d->pSet->bEmbedColumnName != 0) : rcWriteCtrlText(d, s->oFile);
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
  // Merged files completed with the data file keep their names.
  vSetMergedLobsStream(&s->rMerged, nullptr);
  vFreeMergedLobs(&s->rMerged);
  vDropSfcFile(s);
  vVector(&s->oNames);
  vFreeValueFiles(&s->rValues);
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
  if (s->iEnded == s->iExpected) {
    vDropSfcFile(s);
    vRemoveSfcDone(s);
  }
  vLeaveCriticalSection(s->oLock);
}

rc_t rcSfcOpen(tDataFile* d) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = d->rSfc;
  rc_t rc = kRcOk;
  if (d->oDuration != nullptr) rc = rcAddItemDuration(d->oDuration, d->szConcatName, 1);
  if (rc == kRcOk && iGetException(d->oSingleton) != 0) rc = static_cast<rc_t>(iGetException(d->oSingleton));
  if (rc == kRcOk && s->oFile == nullptr && s->iOpens == 0) {
    // The first opener makes the file in its directory, and starts the
    // record of the pieces' value files.
    if (s->rValues.oLock == nullptr) {
      vValueFilesStart(&s->rValues, s->oLock, d->pLayout->szLobDir, d->szConcatName, d->pSet->szExtNameClob,
                       d->pSet->szExtNameBlob);
    }
    snprintf(s->szDataFileDir, sizeof s->szDataFileDir, "%s", d->szDir);
    snprintf(s->szFirstDir, sizeof s->szFirstDir, "%s", d->szDir);
    s->szOutputDir = d->szOutputDir;
    snprintf(s->szDataExt, sizeof s->szDataExt, "%s", d->pSet->szDataExt);
    s->iAuxIndex = d->iAuxIndex;
    if (d->pSet->bDiscrete ? bDataToStream(*d->pSet) : bCtlToStream(*d->pSet)) {
      rc = rcOpenSfcStream(d, s);
    } else if (d->pSet->bDiscrete) {
      rc = rcCreateDataFileAt(d, 0, d->pSet->bEmbedColumnName != 0, &s->oRep, &s->oFile, &s->iFileBytes,
                              s->szFinalPath);
    } else {
      // The records follow BEGINDATA in the control file itself.
      rc = rcPreCreCtrl(d);
      s->oRep = d->oCtlRep;
      s->oFile = d->oCtlFile;
      d->oCtlRep = nullptr;
      d->oCtlFile = nullptr;
    }
  } else if (rc == kRcOk && s->oFile == nullptr && iGetContinueFlag(d->oSingleton) != 0) {
    // The file is gone: an earlier piece failed and the last one dropped it.
    rc = kRcWriteFailed;
  }
  if (rc == kRcOk) {
    vTakeSfcDir(d, s);
    d->oFile = s->oFile;
    ++s->iOpens;
    d->bOpen = 1;
  }
  iTraceA(d->oSingleton, "[%s] Refs:%d Open:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(d->iConcatName), d->szConcatName);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vSfcRowBase(tDataFile* d, uint32_t iRows) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  d->pLayout->iRowBase = d->rSfc->iRowBase;
  d->rSfc->iRowBase += iRows;
}

rc_t rcSfcWrite(tDataFile* d, const void* pv, uint32_t n) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  vEnterCriticalSection(d->oLock);
  cSfc* s = d->rSfc;
  rc_t rc = s->oFile != nullptr ? rcWriteFile(s->oFile, pv, n) : kRcWriteFailed;
  if (rc == kRcOk) d->iOwnBytes += n;
  vLeaveCriticalSection(d->oLock);
  return rc;
}

rc_t rcSfcSwitch(tDataFile* d) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = d->rSfc;
  // A stream is one output from its start to its end.
  if (s->bStreamed) return kRcOk;
  uint32_t n = s->oNames != nullptr ? iNumRowsVector(s->oNames) : 0;
  if (n >= kMaxDataFiles) {
    iPrintSafeConsole(d->oSingleton, "\n%s データファイルの個数が制限値(%d)を超えました。%d\n", "Error -",
                      static_cast<int>(kMaxDataFiles), static_cast<int>(n));
    QM_ABEND();
    return kRcTooManyFiles;
  }
  vTakeSfcDir(d, s);
  rc_t rc = s->oRep != nullptr ? rcCompleteSfcFile(s) : kRcWriteFailed;
  if (rc == kRcOk) s->iDoneFiles = n > 0 ? n : 1;
  if (rc == kRcOk && n == 0) {
    char szFirst[kMaxPath];
    rc = rcDataFilePath(d, 1, szFirst);
    if (rc == kRcOk) rc = rcReNameDiag(s->szFinalPath, szFirst);
    if (rc == kRcOk) rc = rcAddDataFileName(d, &s->oNames, 1);
    n = 1;
  }
  if (rc == kRcOk) {
    s->iSizeCounter = 0;
    vSafeNextDataFileDir(d->oDirs, s->szDataFileDir, &s->iAuxIndex);
    vTakeSfcDir(d, s);
    rc = rcCreateDataFileAt(d, n + 1, d->pSet->bEmbedColumnName && d->pSet->bEmbedForEach, &s->oRep, &s->oFile,
                            &s->iFileBytes, s->szFinalPath);
  }
  if (rc == kRcOk) rc = rcAddDataFileName(d, &s->oNames, n + 1);
  d->oFile = s->oFile;
  iTraceA(d->oSingleton, "[%s] Refs:%d Switch:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(d->iConcatName), d->szConcatName);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcSfcCheckSwitch(tDataFile* d) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = d->rSfc;
  if (!bDataFileMaySwitch(*d->pSet) || s->oFile == nullptr) {
    return kRcOk;
  }
  uint64_t iSize = iGetFileBytes(s->oFile);
  uint64_t iLast = iSize - s->iSizeCounter;
  if (s->iSizeCounter + 2 * iLast > d->pSet->iFileSize) return rcSfcSwitch(d);
  s->iSizeCounter += iLast;
  return kRcOk;
}

rc_t rcEndSfc(tDataFile* d, bool bCompleted) {
  assert(d != nullptr && d->rSfc != nullptr && "a unit of a shared file");
  cSfc* s = d->rSfc;
  ++s->iEnded;
  if (!bCompleted) s->bIncomplete = 1;
  d->oFile = nullptr;
  rc_t rc = kRcOk;
  if (s->iEnded == s->iExpected) {
    if (s->bIncomplete || iGetContinueFlag(d->oSingleton) == 0 || (s->oRep == nullptr && !s->bStreamed)) {
      vDropSfcFile(s);
      vRemoveSfcDone(s);
      if (s->iOpens > 0) {
        iPrintSafeConsole(d->oSingleton, "%s 中断されたため、表 %s のファイルは作成されません。\n", "Information -",
                          d->szTableName);
      }
    } else {
      // The merged LOB files first: a data file under its name always has
      // its values beside it.
      // Their streams end through this piece's locator: the piece that
      // opened them may be gone.
      vSetMergedLobsStream(&s->rMerged, d->oStream);
      rc = rcCompleteMergedLobs(&s->rMerged);
      if (rc == kRcOk) rc = s->bStreamed ? rcCloseStreamOut(d, &s->oFile, &s->iStreamExit) : rcCompleteSfcFile(s);
      if (rc == kRcOk && !s->bStreamed) {
        s->iDoneFiles = s->oNames != nullptr && iNumRowsVector(s->oNames) > 0 ? iNumRowsVector(s->oNames) : 1;
      }
      if (rc == kRcOk && d->pSet->bDiscrete && d->pSet->bWriteCtlFile) {
        snprintf(d->szDir, sizeof d->szDir, "%s", s->szFirstDir);
        rc = rcWriteTableCtrlFile(d, s->oNames);
      }
      // A table without its control file keeps none of its files.
      if (rc != kRcOk) {
        vDropSfcFile(s);
        vRemoveSfcDone(s);
      }
      if (d->piBytes != nullptr) *d->piBytes += s->iFileBytes;
    }
  }
  iTraceA(d->oSingleton, "[%s] Refs:%d Close:%*s\n", "PDF", static_cast<int>(s->iOpens - s->iEnded),
          static_cast<int>(d->iConcatName), d->szConcatName);
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}
