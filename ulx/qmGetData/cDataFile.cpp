/*
** The data files of an unload unit (cDataFile.h).
*/
#include "ulx/qmGetData/cDataFile.h"

#include <cstdio>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "qmLibs/cDuration.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileMapping.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cStreamLocator.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/qmUnloadSettings.h"
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/qmUnitLobs.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmValueFiles.h"

namespace {

enum { kNameRow = kMaxPath + 1 };

}  // namespace

void vDataFileStart(tDataFile* d) {
  assert(d != nullptr && d->oDirs != nullptr && "rFile");
  vSafeNextDataFileDir(d->oDirs, d->szDir, &d->iAuxIndex);
}

rc_t rcDataFilePath(const tDataFile* d, uint32_t n, char* szFinal) {
  char szNum[16] = "";
  if (n > 0) snprintf(szNum, sizeof szNum, "_%.6u", n);
  int a = snprintf(szFinal, kMaxPath, "%s%c%s%s.%s", d->szDir, '/', d->szConcatName, szNum,
                   d->pSet->szDataExt);
  if (a < 0 || a >= kMaxPath) {
    rc_t rc = rcLongFileName(d->oSingleton, static_cast<size_t>(a < 0 ? 0 : a), kMaxPath - 1,
                             d->szDir, d->szConcatName);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

rc_t rcPutDataHead(tDataFile* d, cFile* oFile, bool bHeader) {
  rc_t rc = kRcOk;
  if (d->bUtf8 && !d->pSet->bNoByteOrderMark) {
    static const uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    rc = rcWriteFile(oFile, kBom, sizeof kBom);
  }
  if (rc == kRcOk && bHeader && d->pLayout->szHeader != nullptr && d->pLayout->iHeader > 0) {
    rc = rcWriteFile(oFile, d->pLayout->szHeader, static_cast<uint32_t>(d->pLayout->iHeader));
  }
  return rc;
}


rc_t rcCreateDataFileAt(tDataFile* d, uint32_t n, bool bHeader, cFileReplace** poRep, cFile** poFile,
                        uint64_t* piBytes, char* szFinal, cFileMapping** poMapping) {
  rc_t rc = rcDataFilePath(d, n, szFinal);
  if (rc == kRcOk) {
    // With IO_OVERLAP_SCALE the full cache blocks go out as overlapped
    // writes through the controller's blocks. The file is buffered (no
    // O_DIRECT): the page cache serves the rename-when-complete and tmpfs.
    // With FILE_MAPPING (poMapping given) it is written through windows of
    // OVERLAP_BUFFER_LENGTH bytes of a mapped view, each reserved on disk
    // before it is mapped; mode 1 syncs each window as it is left.
    const uint32_t iMapping = poMapping != nullptr ? d->pSet->iFileMapping : 0;
    rc = rcFileReplaceIo(poRep, szFinal, kFileReplacePlain, piBytes, d->pSet->iOverlapBufferLength,
                         d->oOverlapPool, iMapping, poFile, poMapping);
    // A disk too full for the first window is a failed write, as it is for
    // any later window.
    if (rc == kRcSysCall && iMapping != 0 && pf::uGetLastError() == pf::kErrDiskFull) rc = kRcWriteFailed;
  }
  if (rc == kRcOk) rc = rcPutDataHead(d, *poFile, bHeader);
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}

namespace {

// The row formatter's writer over the mapped view of a data file: the
// rows are formatted straight into the file's pages, in place within a
// window and through the operations across its end.
void vMappingBufWriter(tBufWriter* rBuf, cFileMapping* oMapping) {
  *rBuf = tBufWriter{iGetPosMapping,   lpGetViewMapping, vSkipMapping, lpMemSetMapping, lpMemCpyMapping,
                     iPrintFmtMapping, oMapping,         nullptr,      nullptr,         0,
                     pMappingRoom(oMapping)};
}

// Creates the unit's own data file that will be named like file n; with
// FILE_MAPPING the rows go into its view from here on.
rc_t rcCreateDataFile(tDataFile* d, uint32_t n, bool bHeader) {
  d->oMapping = nullptr;
  const bool bMapped = d->pSet->iFileMapping != 0;
  rc_t rc = rcCreateDataFileAt(d, n, bHeader, &d->oDataRep, &d->oFile, &d->iFileBytes, d->szFinalPath,
                               bMapped ? &d->oMapping : nullptr);
  if (rc == kRcOk && d->oMapping != nullptr) vMappingBufWriter(&d->pLayout->rBuf, d->oMapping);
  return rc;
}

// Completes the current data file under its name; a failure (7 a failed
// write or flush, 19 a failed rename) leaves no file under that name.
rc_t rcCompleteData(tDataFile* d) {
  rc_t rc = rcCommitFileReplace(d->oDataRep);
  d->oFile = nullptr;
  d->oMapping = nullptr;  // unmapped by the commit
  vFileReplace(&d->oDataRep);
  if (rc != kRcOk) iPrintSafeConsole(d->oSingleton, "\n");
  return rc;
}

rc_t rcAddListName(tDataFile* d, uint32_t n) { return rcAddDataFileName(d, &d->oNames, n); }

uint32_t iNumFiles(const tDataFile* d) {
  return d->oNames != nullptr ? iNumRowsVector(d->oNames) : 0;
}

// Removes the data files of the unit that are complete under their own
// names (numbered files left behind at switches, or the one file completed
// at the close): a table's data files are whole together with its control
// file, or absent.
void vRemoveDoneFiles(tDataFile* d) {
  uint32_t n = iNumFiles(d);
  if (n == 0 && d->iDoneFiles > 0) pf::bRemoveFile(d->szFinalPath);
  vRemoveListedDataFiles(d->szOutputDir, d->pSet->szDataExt, d->oNames, d->iDoneFiles < n ? d->iDoneFiles : n);
  d->iDoneFiles = 0;
}

// Opens the unit's own stream (szExt: DATAEXT for the data of STDOUT bit
// 0, "ctl" for a control file that the rows follow, STDOUT bit 1).
rc_t rcOpenDataStream(tDataFile* d, const char* szExt) {
  rc_t rc = rcOpenStreamOut(d, d->szConcatName, szExt, &d->oFile, &d->iFileBytes, &d->iStreamExit);
  d->bStreamed = 1;
  snprintf(d->szFinalPath, sizeof d->szFinalPath, "%s", d->oFile != nullptr ? lpGetFilename(d->oFile) : "");
  return rc;
}

// Ends the unit's own stream (58 for a child that failed).
rc_t rcCloseDataStream(tDataFile* d) {
  rc_t rc = rcCloseStreamOut(d, &d->oFile, &d->iStreamExit);
  d->bStreamed = 0;
  return rc;
}

// Drops what is not complete: the data file and the control file under
// their temporary names, and the data files, merged LOB files and value
// files already complete.
void vDropAll(tDataFile* d) {
  // A stream cannot take back what it sent: its reader is told the end.
  if (d->bStreamed) rcCloseDataStream(d);
  if (d->oDataRep != nullptr) {
    d->oFile = nullptr;
    d->oMapping = nullptr;  // unmapped with its file
    vFileReplace(&d->oDataRep);
  }
  vRemoveDoneFiles(d);
  if (d->pMerged != nullptr) vDropMergedLobs(d->pMerged);
  if (d->pValues != nullptr) vRemoveValueFiles(d->pValues);
  if (d->oFile != nullptr && d->oFile == d->oCtlFile) d->oFile = nullptr;
  vDropCtrlFile(d);
}

}  // namespace

void vRemoveListedDataFiles(const char* szOutputDir, const char* szDataExt, const cVector* oNames, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    const char* szName = static_cast<const char*>(lpGetRowVector(oNames, i));
    char szPath[kMaxPath + 16];
    // The list's names are the control file's: bare names stand in the
    // output directory.
    int k = strchr(szName, '/') != nullptr
                ? snprintf(szPath, sizeof szPath, "%s.%s", szName, szDataExt)
                : snprintf(szPath, sizeof szPath, "%s%c%s.%s", szOutputDir, '/', szName, szDataExt);
    if (k > 0 && static_cast<size_t>(k) < sizeof szPath) pf::bRemoveFile(szPath);
  }
}

rc_t rcAddDataFileName(const tDataFile* d, cVector** poNames, uint32_t n) {
  rc_t rc = kRcOk;
  if (*poNames == nullptr) rc = rcVector(poNames, kNameRow, 10, 0);
  void* pv = nullptr;
  if (rc == kRcOk) rc = rcAddNumBulkNeeded(*poNames, 1, &pv);
  if (rc == kRcOk) {
    if (iDataFileName(d, static_cast<char*>(pv), kNameRow, n) < 0) rc = rcOverrun(d->oSingleton, kMaxPath);
    vAddNumRowsVector(*poNames, 1);
  }
  return rc;
}

rc_t rcMakeUnitStream(tDataFile* d) {
  assert(d != nullptr && "rFile");
  const char* szLoc = d->pSet->szStreamLocator;
  if (szLoc == nullptr || d->pSet->iStdout == 0 || d->oStream != nullptr) return kRcOk;
  const bool bPiece = d->rSfc == nullptr && d->szPartitionName[0] != '\0';
  rc_t rc = rcStreamLocator(&d->oStream, szLoc, static_cast<uint32_t>(strlen(szLoc)), d->oStdoutLog, d->oStderrLog,
                            d->oStreamThreads, d->szOutputDir, d->szDir, d->szTableName, d->szPartitionName,
                            bPiece ? 1u : 0u, d->szConcatName, nullptr);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOpenStreamOut(tDataFile* d, const char* szName, const char* szExt, cFile** poFile, uint64_t* piBytes,
                     uint32_t* piExit) {
  assert(d != nullptr && poFile != nullptr && piBytes != nullptr && piExit != nullptr && "arguments");
  rc_t rc = kRcOk;
  if (d->oStream != nullptr) {
    rc = rcOpenStreamLocator(poFile, d->oStream, szName, szExt, piBytes, piExit);
    // A run stopped (Ctrl-C) while the stream waited for its reader: the
    // unit goes on to its interrupted close with nothing open.
    if (rc != kRcOk && iGetContinueFlag(d->oSingleton) == 0) {
      vFile(poFile);
      rc = kRcOk;
    }
  } else {
    rc = rcMakeAttachedConsole(poFile, 0, 0, piBytes, 0, 65536);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCloseStreamOut(tDataFile* d, cFile** poFile, const uint32_t* piExit) {
  assert(d != nullptr && poFile != nullptr && piExit != nullptr && "arguments");
  if (d->oStream == nullptr) return rcCloseConsole(poFile);
  return rcCloseStreamLocator(d->oStream, poFile, piExit);
}

rc_t rcLocalOpenFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  if (d->rSfc != nullptr) return rcSfcOpen(d);
  rc_t rc = kRcOk;
  if (d->oDuration != nullptr) rc = rcAddItemDuration(d->oDuration, d->szConcatName, 1);
  // A piece with own data files writes no control file of its own: the
  // table's one is written when its last piece ends (cFileAggregator). A
  // control file for the stream (STDOUT bit 1) is sent whole, once its
  // text is final (below, or at the close).
  const bool bCtl = d->pSet->bWriteCtlFile && d->oAggregator == nullptr;
  const bool bCtlStream = bCtlToStream(*d->pSet);
  if (rc == kRcOk && bCtl && !bCtlStream) rc = rcPreCreCtrl(d);
  if (rc == kRcOk) {
    if (!d->pSet->bDiscrete && bCtlStream) {
      // The rows follow BEGINDATA in the control file, all in the stream.
      rc = rcOpenDataStream(d, "ctl");
      if (rc == kRcOk && d->oFile != nullptr) rc = rcWriteCtrlText(d, d->oFile);
    } else if (!d->pSet->bDiscrete) {
      // The rows follow BEGINDATA in the control file itself.
      d->oFile = d->oCtlFile;
    } else if (bDataToStream(*d->pSet)) {
      // A streamed control file goes before the streamed data, so that a
      // loader that reads both streams gets it first; with the data in a
      // stream no file switch can change its INFILE list.
      if (bCtl && bCtlStream) rc = rcStreamCtrlText(d, d->szConcatName);
      if (rc == kRcOk) rc = rcOpenDataStream(d, d->pSet->szDataExt);
      if (rc == kRcOk && d->oFile != nullptr) rc = rcPutDataHead(d, d->oFile, d->pSet->bEmbedColumnName != 0);
    } else {
      rc = rcCreateDataFile(d, 0, d->pSet->bEmbedColumnName != 0);
    }
  }
  if (rc == kRcOk) d->bOpen = 1;
  d->iBytesAtOpen = d->iFileBytes + (d->oFile != nullptr ? iGetFileBytes(d->oFile) : 0);
  iTraceA(d->oSingleton, "[%s] %s\n", "Open", d->szFinalPath);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcWriteDataFile(tDataFile* d, const void* p, uint32_t n) {
  assert(d != nullptr && "rFile");
  rc_t rc = d->rSfc != nullptr ? rcSfcWrite(d, p, n) : rcWriteFile(d->oFile, p, n);
  if (rc != kRcOk) {
    // The file layer reported the system's error text; the unit fails as a
    // failed write.
    iPrintSafeConsole(d->oSingleton, "\n");
    rc = kRcWriteFailed;
  }
  return rc;
}

rc_t rcTestDataFileDir(tDataFile* d, int32_t* pbSwitch) {
  assert(d != nullptr && pbSwitch != nullptr && "arguments");
  return rcTestOrSwitchDataFileDir(d->oDirs, d->szDir, d->iAuxIndex, pbSwitch);
}

rc_t rcLocalSwitchDataFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  if (d->rSfc != nullptr) return rcSfcSwitch(d);
  // A stream is one output from its start to its end.
  if (d->bStreamed) return kRcOk;
  rc_t rc = kRcOk;
  uint32_t n = iNumFiles(d);
  if (n >= kMaxDataFiles) {
    iPrintSafeConsole(d->oSingleton, "\n%s データファイルの個数が制限値(%d)を超えました。%d\n", "Error -",
                      static_cast<int>(kMaxDataFiles), static_cast<int>(n));
    QM_ABEND();
    return kRcTooManyFiles;
  }
  // The file left behind is complete: it takes its name, the first file
  // its numbered name.
  rc = rcCompleteData(d);
  if (rc == kRcOk) d->iDoneFiles = n > 0 ? n : 1;
  if (rc == kRcOk && n == 0) {
    // The first file keeps its directory: a switch to a spare directory
    // (cDataFileDir) has already named the new one, and a rename cannot
    // cross file systems. Its numbered name and INFILE entry are made in
    // the directory it was written to.
    char szNewDir[kMaxPath], szFirst[kMaxPath];
    snprintf(szNewDir, sizeof szNewDir, "%s", d->szDir);
    const char* pSlash = strrchr(d->szFinalPath, '/');
    const int iDir = pSlash != nullptr ? static_cast<int>(pSlash - d->szFinalPath) : 0;
    snprintf(d->szDir, sizeof d->szDir, "%.*s", iDir, d->szFinalPath);
    rc = rcDataFilePath(d, 1, szFirst);
    if (rc == kRcOk) rc = rcReNameDiag(d->szFinalPath, szFirst);
    if (rc == kRcOk) rc = rcAddListName(d, 1);
    snprintf(d->szDir, sizeof d->szDir, "%s", szNewDir);
    n = 1;
  }
  if (rc == kRcOk) {
    d->iSizeCounter = 0;
    vSafeNextDataFileDir(d->oDirs, d->szDir, &d->iAuxIndex);
    rc = rcCreateDataFile(d, n + 1, d->pSet->bEmbedColumnName && d->pSet->bEmbedForEach);
  }
  if (rc == kRcOk) rc = rcAddListName(d, n + 1);
  iTraceA(d->oSingleton, "[%s] %s\n", "Switch", d->szFinalPath);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bMaySwitchDataFile(const tDataFile* d) {
  assert(d != nullptr && "rFile");
  return d->rSfc != nullptr || bDataFileMaySwitch(*d->pSet);
}

rc_t rcCheckAndSwitchDataFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  if (d->rSfc != nullptr) return rcSfcCheckSwitch(d);
  if (!bMaySwitchDataFile(d)) return kRcOk;
  uint64_t iSize = iGetFileBytes(d->oFile);
  uint64_t iLast = iSize - d->iSizeCounter;
  if (d->iSizeCounter + 2 * iLast > d->pSet->iFileSize) return rcLocalSwitchDataFile(d);
  d->iSizeCounter += iLast;
  return kRcOk;
}

void vFinishOwnDataFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  if (d->rSfc != nullptr || d->bStreamed || d->oDataRep == nullptr || iGetContinueFlag(d->oSingleton) == 0) return;
  vFinishFileReplace(d->oDataRep);
}

rc_t rcLocalCloseFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  rc_t rc = kRcOk;
  if (d->oDuration != nullptr) rc = rcAddItemDuration(d->oDuration, d->szConcatName, 0);
  if (d->rSfc != nullptr) {
    // The shared file is completed (or dropped) by the piece that ends
    // last (rcEndSfc).
    d->oFile = nullptr;
    d->bCompleted = rc == kRcOk && iGetContinueFlag(d->oSingleton) != 0;
  } else if (iGetContinueFlag(d->oSingleton) == 0) {
    // Interrupted (or stopped by a failure elsewhere): nothing of this unit
    // is complete, nothing takes a final name.
    vDropAll(d);
    iPrintSafeConsole(d->oSingleton, "%s 中断されたため、表 %s のファイルは作成されません。\n", "Information -",
                      d->szTableName);
  } else {
    if (rc == kRcOk && d->bStreamed) rc = rcCloseDataStream(d);
    // The merged LOB files first: a data file under its name always has its
    // values beside it.
    if (rc == kRcOk && d->pMerged != nullptr) rc = rcCompleteMergedLobs(d->pMerged);
    if (rc == kRcOk && d->oDataRep != nullptr) {
      rc = rcCompleteData(d);
      if (rc == kRcOk) d->iDoneFiles = iNumFiles(d) > 0 ? iNumFiles(d) : 1;
    }
    if (rc == kRcOk && d->oAggregator != nullptr) {
      rc = rcFileAggregator(d);
    } else if (rc == kRcOk && (d->pSet->bWriteCtlFile || !d->pSet->bDiscrete)) {
      if (d->oFile == d->oCtlFile) d->oFile = nullptr;
      vLocalModCtrlFile(&rc, d);
    }
    d->bCompleted = rc == kRcOk;
  }
  d->bClosed = 1;
  iTraceA(d->oSingleton, "[%s] %s\n", "Close", d->szConcatName);
  if (rc != kRcOk) {
    vDropAll(d);
    QM_ABEND();
  }
  return rc;
}

rc_t rcFinalClose(tDataFile* d) {
  assert(d != nullptr && "rFile");
  if (d->bClosed) return kRcOk;
  if (d->rSfc != nullptr) d->oFile = nullptr;  // the last piece drops the shared file
  vDropAll(d);
  d->bClosed = 1;
  iTraceA(d->oSingleton, "[%s] %s\n", "Final", d->szConcatName);
  return kRcOk;
}

uint64_t iDataFileBytes(const tDataFile* d) {
  assert(d != nullptr && "rFile");
  return d->rSfc != nullptr ? d->iOwnBytes : d->iFileBytes - d->iBytesAtOpen;
}

void vDataFileFree(tDataFile* d) {
  assert(d != nullptr && "rFile");
  vVector(&d->oNames);
  vStreamLocator(&d->oStream);
}
