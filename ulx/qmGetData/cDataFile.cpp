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
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/cUnLoadUnit.h"

namespace {

enum { kNameRow = kMaxPath + 1 };

}  // namespace

rc_t rcDataFilePath(cUnLoadUnit* o, uint32_t n, char* szFinal) {
  char szNum[16] = "";
  if (n > 0) snprintf(szNum, sizeof szNum, "_%.6u", n);
  int a = snprintf(szFinal, kMaxPath, "%s%c%s%s.%s", o->szDataFileDir, '/', o->szConcatName, szNum,
                   o->rSet.szDataExt);
  if (a < 0 || a >= kMaxPath) {
    rc_t rc = rcLongFileName(o->oSingleton, static_cast<size_t>(a < 0 ? 0 : a), kMaxPath - 1,
                             o->szDataFileDir, o->szConcatName);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

rc_t rcPutDataHead(cUnLoadUnit* o, cFile* oFile, bool bHeader) {
  rc_t rc = kRcOk;
  if (o->bUtf8 && !o->rSet.bNoByteOrderMark) {
    static const uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    rc = rcWriteFile(oFile, kBom, sizeof kBom);
  }
  if (rc == kRcOk && bHeader && o->rLayout.szHeader != nullptr && o->rLayout.iHeader > 0) {
    rc = rcWriteFile(oFile, o->rLayout.szHeader, static_cast<uint32_t>(o->rLayout.iHeader));
  }
  return rc;
}

rc_t rcCreateDataFileAt(cUnLoadUnit* o, uint32_t n, bool bHeader, cFileReplace** poRep, cFile** poFile,
                        uint64_t* piBytes, char* szFinal, cFileMapping** poMapping) {
  rc_t rc = rcDataFilePath(o, n, szFinal);
  if (rc == kRcOk) {
    // With IO_OVERLAP_SCALE the full cache blocks go out as overlapped
    // writes through the controller's blocks. The file is buffered (no
    // O_DIRECT): the page cache serves the rename-when-complete and tmpfs.
    // With FILE_MAPPING (poMapping given) it is written through windows of
    // OVERLAP_BUFFER_LENGTH bytes of a mapped view, each reserved on disk
    // before it is mapped; mode 1 syncs each window as it is left.
    const uint32_t iMapping = poMapping != nullptr ? o->rSet.iFileMapping : 0;
    rc = rcFileReplaceIo(poRep, szFinal, kFileReplacePlain, piBytes, o->rSet.iOverlapBufferLength,
                         o->oC1021->oOverlapPool, iMapping, poFile, poMapping);
    // A disk too full for the first window is a failed write, as it is for
    // any later window.
    if (rc == kRcSysCall && iMapping != 0 && pf::uGetLastError() == pf::kErrDiskFull) rc = kRcWriteFailed;
  }
  if (rc == kRcOk) rc = rcPutDataHead(o, *poFile, bHeader);
  if (rc != kRcOk) {
    iPrintSafeConsole(o->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}

namespace {

// The row formatter's writer over the mapped view of a data file: the
// rows are formatted straight into the file's pages.
void vMappingBufWriter(tBufWriter* rBuf, cFileMapping* oMapping) {
  *rBuf = tBufWriter{iGetPosMapping,   lpGetViewMapping, vSkipMapping, lpMemSetMapping, lpMemCpyMapping,
                     iPrintFmtMapping, oMapping,         nullptr,      nullptr,         0};
}

// Creates the unit's own data file that will be named like file n; with
// FILE_MAPPING the rows go into its view from here on.
rc_t rcCreateDataFile(cUnLoadUnit* o, uint32_t n, bool bHeader) {
  o->oMapping = nullptr;
  const bool bMapped = o->rSet.iFileMapping != 0;
  rc_t rc = rcCreateDataFileAt(o, n, bHeader, &o->oDataRep, &o->oFile, &o->iFileBytes, o->szFinalPath,
                               bMapped ? &o->oMapping : nullptr);
  if (rc == kRcOk && o->oMapping != nullptr) vMappingBufWriter(&o->rLayout.rBuf, o->oMapping);
  return rc;
}

// Completes the current data file under its name; a failure (7 a failed
// write or flush, 19 a failed rename) leaves no file under that name.
rc_t rcCompleteData(cUnLoadUnit* o) {
  rc_t rc = rcCommitFileReplace(o->oDataRep);
  o->oFile = nullptr;
  o->oMapping = nullptr;  // unmapped by the commit
  vFileReplace(&o->oDataRep);
  if (rc != kRcOk) iPrintSafeConsole(o->oSingleton, "\n");
  return rc;
}

rc_t rcAddListName(cUnLoadUnit* o, uint32_t n) { return rcAddDataFileName(o, &o->oDfilePath, n); }

uint32_t iNumFiles(const cUnLoadUnit* o) {
  return o->oDfilePath != nullptr ? iNumRowsVector(o->oDfilePath) : 0;
}

// Removes the data files of the unit that are complete under their own
// names (numbered files left behind at switches, or the one file completed
// at the close): a table's data files are whole together with its control
// file, or absent.
void vRemoveDoneFiles(cUnLoadUnit* o) {
  uint32_t n = iNumFiles(o);
  if (n == 0 && o->iDoneFiles > 0) pf::bRemoveFile(o->szFinalPath);
  for (uint32_t i = 0; i < o->iDoneFiles && i < n; i++) {
    const char* szName = static_cast<const char*>(lpGetRowVector(o->oDfilePath, i));
    char szPath[kMaxPath + 16];
    // The list's names are the control file's: bare names stand in the
    // output directory.
    int k = strchr(szName, '/') != nullptr
                ? snprintf(szPath, sizeof szPath, "%s.%s", szName, o->rSet.szDataExt)
                : snprintf(szPath, sizeof szPath, "%s%c%s.%s", o->oC1021->szOutputDir, '/', szName, o->rSet.szDataExt);
    if (k > 0 && static_cast<size_t>(k) < sizeof szPath) pf::bRemoveFile(szPath);
  }
  o->iDoneFiles = 0;
}

// Opens the unit's own stream (szExt: DATAEXT for the data of STDOUT bit
// 0, "ctl" for a control file that the rows follow, STDOUT bit 1).
rc_t rcOpenDataStream(cUnLoadUnit* o, const char* szExt) {
  rc_t rc = rcOpenStreamOut(o, o->szConcatName, szExt, &o->oFile, &o->iFileBytes, &o->iStreamExit);
  o->bStreamed = 1;
  snprintf(o->szFinalPath, sizeof o->szFinalPath, "%s", o->oFile != nullptr ? lpGetFilename(o->oFile) : "");
  return rc;
}

// Ends the unit's own stream (58 for a child that failed).
rc_t rcCloseDataStream(cUnLoadUnit* o) {
  rc_t rc = rcCloseStreamOut(o, &o->oFile, &o->iStreamExit);
  o->bStreamed = 0;
  return rc;
}

// Drops what is not complete: the data file and the control file under
// their temporary names, and the data files already complete.
void vDropAll(cUnLoadUnit* o) {
  // A stream cannot take back what it sent: its reader is told the end.
  if (o->bStreamed) rcCloseDataStream(o);
  if (o->oDataRep != nullptr) {
    o->oFile = nullptr;
    o->oMapping = nullptr;  // unmapped with its file
    vFileReplace(&o->oDataRep);
  }
  vRemoveDoneFiles(o);
  if (o->oFile != nullptr && o->oFile == o->oCtlFile) o->oFile = nullptr;
  vDropCtrlFile(o);
}

}  // namespace

rc_t rcAddDataFileName(cUnLoadUnit* o, cVector** poNames, uint32_t n) {
  rc_t rc = kRcOk;
  if (*poNames == nullptr) rc = rcVector(poNames, kNameRow, 10, 0);
  void* pv = nullptr;
  if (rc == kRcOk) rc = rcAddNumBulkNeeded(*poNames, 1, &pv);
  if (rc == kRcOk) {
    if (iDataFileName(o, static_cast<char*>(pv), kNameRow, n) < 0) rc = rcOverrun(o->oSingleton, kMaxPath);
    vAddNumRowsVector(*poNames, 1);
  }
  return rc;
}

rc_t rcMakeUnitStream(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  const char* szLoc = o->rSet.szStreamLocator;
  if (szLoc == nullptr || o->rSet.iStdout == 0 || o->oStream != nullptr) return kRcOk;
  const bool bPiece = o->rSfc == nullptr && o->szPartitionName[0] != '\0';
  rc_t rc = rcStreamLocator(&o->oStream, szLoc, static_cast<uint32_t>(strlen(szLoc)), o->oC1021->oStdoutLog,
                            o->oC1021->oStderrLog, o->oC1021->oStreamThreads, o->oC1021->szOutputDir,
                            o->szDataFileDir, o->szTableName, o->szPartitionName, bPiece ? 1u : 0u,
                            o->szConcatName, nullptr);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOpenStreamOut(cUnLoadUnit* o, const char* szName, const char* szExt, cFile** poFile, uint64_t* piBytes,
                     uint32_t* piExit) {
  assert(o != nullptr && poFile != nullptr && piBytes != nullptr && piExit != nullptr && "arguments");
  rc_t rc = kRcOk;
  if (o->oStream != nullptr) {
    rc = rcOpenStreamLocator(poFile, o->oStream, szName, szExt, piBytes, piExit);
    // A run stopped (Ctrl-C) while the stream waited for its reader: the
    // unit goes on to its interrupted close with nothing open.
    if (rc != kRcOk && iGetContinueFlag(o->oSingleton) == 0) {
      vFile(poFile);
      rc = kRcOk;
    }
  } else {
    rc = rcMakeAttachedConsole(poFile, 0, 0, piBytes, 0, 65536);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCloseStreamOut(cUnLoadUnit* o, cFile** poFile, const uint32_t* piExit) {
  assert(o != nullptr && poFile != nullptr && piExit != nullptr && "arguments");
  if (o->oStream == nullptr) {
    vFile(poFile);
    return kRcOk;
  }
  return rcCloseStreamLocator(o->oStream, poFile, piExit);
}

rc_t rcLocalOpenFile(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->rSfc != nullptr) return rcSfcOpen(o);
  rc_t rc = kRcOk;
  if (o->oC1021->oDuration != nullptr) rc = rcAddItemDuration(o->oC1021->oDuration, o->szConcatName, 1);
  // A piece with own data files writes no control file of its own: the
  // table's one is written when its last piece ends (cFileAggregator). A
  // control file for the stream (STDOUT bit 1) is sent whole, once its
  // text is final (below, or at the close).
  const bool bCtl = gWriteCtlFile && o->oAggregator == nullptr;
  const bool bCtlStream = (o->rSet.iStdout & 2u) != 0;
  if (rc == kRcOk && bCtl && !bCtlStream) rc = rcPreCreCtrl(o);
  if (rc == kRcOk) {
    if (!o->rSet.bDiscrete && bCtlStream) {
      // The rows follow BEGINDATA in the control file, all in the stream.
      rc = rcOpenDataStream(o, "ctl");
      if (rc == kRcOk && o->oFile != nullptr) rc = rcWriteCtrlText(o, o->oFile);
    } else if (!o->rSet.bDiscrete) {
      // The rows follow BEGINDATA in the control file itself.
      o->oFile = o->oCtlFile;
    } else if ((o->rSet.iStdout & 1u) != 0) {
      // A streamed control file goes before the streamed data, so that a
      // loader that reads both streams gets it first; with the data in a
      // stream no file switch can change its INFILE list.
      if (bCtl && bCtlStream) rc = rcStreamCtrlText(o, o->szConcatName);
      if (rc == kRcOk) rc = rcOpenDataStream(o, o->rSet.szDataExt);
      if (rc == kRcOk && o->oFile != nullptr) rc = rcPutDataHead(o, o->oFile, o->rSet.bEmbedColumnName != 0);
    } else {
      rc = rcCreateDataFile(o, 0, o->rSet.bEmbedColumnName != 0);
    }
  }
  if (rc == kRcOk) o->bFilesOpen = 1;
  o->iBytesAtOpen = o->iFileBytes + (o->oFile != nullptr ? iGetFileBytes(o->oFile) : 0);
  iTraceA(o->oSingleton, "[%s] %s\n", "Open", o->szFinalPath);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcLocalSwitchDataFile(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->rSfc != nullptr) return rcSfcSwitch(o);
  // A stream is one output from its start to its end.
  if (o->bStreamed) return kRcOk;
  rc_t rc = kRcOk;
  uint32_t n = iNumFiles(o);
  if (n >= kMaxDataFiles) {
    iPrintSafeConsole(o->oSingleton, "\n%s データファイルの個数が制限値(%d)を超えました。%d\n", "Error -",
                      static_cast<int>(kMaxDataFiles), static_cast<int>(n));
    QM_ABEND();
    return kRcTooManyFiles;
  }
  // The file left behind is complete: it takes its name, the first file
  // its numbered name.
  rc = rcCompleteData(o);
  if (rc == kRcOk) o->iDoneFiles = n > 0 ? n : 1;
  if (rc == kRcOk && n == 0) {
    // The first file keeps its directory: a switch to a spare directory
    // (cDataFileDir) has already named the new one, and a rename cannot
    // cross file systems. Its numbered name and INFILE entry are made in
    // the directory it was written to.
    char szNewDir[kMaxPath], szFirst[kMaxPath];
    snprintf(szNewDir, sizeof szNewDir, "%s", o->szDataFileDir);
    const char* pSlash = strrchr(o->szFinalPath, '/');
    const int iDir = pSlash != nullptr ? static_cast<int>(pSlash - o->szFinalPath) : 0;
    snprintf(o->szDataFileDir, sizeof o->szDataFileDir, "%.*s", iDir, o->szFinalPath);
    rc = rcDataFilePath(o, 1, szFirst);
    if (rc == kRcOk) rc = rcReNameDiag(o->szFinalPath, szFirst);
    if (rc == kRcOk) rc = rcAddListName(o, 1);
    snprintf(o->szDataFileDir, sizeof o->szDataFileDir, "%s", szNewDir);
    n = 1;
  }
  if (rc == kRcOk) {
    o->iSizeCounter = 0;
    vSafeNextDataFileDir(o->oC1021, o->szDataFileDir, &o->iAuxIndex);
    rc = rcCreateDataFile(o, n + 1, o->rSet.bEmbedColumnName && o->rSet.bEmbedForEach);
  }
  if (rc == kRcOk) rc = rcAddListName(o, n + 1);
  iTraceA(o->oSingleton, "[%s] %s\n", "Switch", o->szFinalPath);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCheckAndSwitchDataFile(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && "oUnit");
  // The shared file's row base was taken before the array (vSfcRowBase).
  if (o->rSfc != nullptr) return rcSfcCheckSwitch(o);
  o->rLayout.iRowBase += iRows;
  if (!o->rSet.bDiscrete || o->rSet.iFileSize == 0 || (o->rSet.iStdout & 1u) != 0) return kRcOk;
  uint64_t iSize = iGetFileBytes(o->oFile);
  uint64_t iLast = iSize - o->iSizeCounter;
  if (o->iSizeCounter + 2 * iLast > o->rSet.iFileSize) return rcLocalSwitchDataFile(o);
  o->iSizeCounter += iLast;
  return kRcOk;
}

rc_t rcLocalCloseFile(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  rc_t rc = kRcOk;
  if (o->oC1021->oDuration != nullptr) rc = rcAddItemDuration(o->oC1021->oDuration, o->szConcatName, 0);
  if (o->rSfc != nullptr) {
    // The shared file is completed (or dropped) by the piece that ends
    // last (rcEndSfc).
    o->oFile = nullptr;
    o->bCompleted = rc == kRcOk && iGetContinueFlag(o->oSingleton) != 0;
  } else if (iGetContinueFlag(o->oSingleton) == 0) {
    // Interrupted (or stopped by a failure elsewhere): nothing of this unit
    // is complete, nothing takes a final name.
    vDropAll(o);
    iPrintSafeConsole(o->oSingleton, "%s 中断されたため、表 %s のファイルは作成されません。\n", "Information -",
                      o->szTableName);
  } else {
    if (rc == kRcOk && o->bStreamed) rc = rcCloseDataStream(o);
    if (rc == kRcOk && o->oDataRep != nullptr) {
      rc = rcCompleteData(o);
      if (rc == kRcOk) o->iDoneFiles = iNumFiles(o) > 0 ? iNumFiles(o) : 1;
    }
    if (rc == kRcOk && o->oAggregator != nullptr) {
      rc = rcFileAggregator(o);
    } else if (rc == kRcOk && (gWriteCtlFile || !o->rSet.bDiscrete)) {
      if (o->oFile == o->oCtlFile) o->oFile = nullptr;
      vLocalModCtrlFile(&rc, o);
    }
    o->bCompleted = rc == kRcOk;
  }
  o->bFilesClosed = 1;
  iTraceA(o->oSingleton, "[%s] %s\n", "Close", o->szConcatName);
  if (rc != kRcOk) {
    vDropAll(o);
    QM_ABEND();
  }
  return rc;
}

rc_t rcFinalClose(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->bFilesClosed) return kRcOk;
  if (o->rSfc != nullptr) o->oFile = nullptr;  // the last piece drops the shared file
  vDropAll(o);
  o->bFilesClosed = 1;
  iTraceA(o->oSingleton, "[%s] %s\n", "Final", o->szConcatName);
  return kRcOk;
}
