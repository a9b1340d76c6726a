/*
** The data files of an unload unit (cDataFile.h).
*/
#include "ulx/qmGetData/cDataFile.h"

#include <cstdio>
#include <cstring>

#include "platform/pfFile.h"
#include "qmLibs/cCache.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cDuration.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cUnLoadUnit.h"

namespace {

enum { kNameRow = kMaxPath + 1 };

// "<dir>/<base>[_n].<ext>" and its temporary "<dir>/_<base>[_n].<ext>.tmp".
rc_t rcDataFilePaths(cUnLoadUnit* o, uint32_t n, char* szFinal, char* szTmp) {
  char szNum[16] = "";
  if (n > 0) snprintf(szNum, sizeof szNum, "_%.6u", n);
  int a = snprintf(szFinal, kMaxPath, "%s%c%s%s.%s", o->szDataFileDir, '/', o->szConcatName, szNum,
                   o->rSet.szDataExt);
  int b = snprintf(szTmp, kMaxPath, "%s%c_%s%s.%s.tmp", o->szDataFileDir, '/', o->szConcatName, szNum,
                   o->rSet.szDataExt);
  if (a < 0 || a >= kMaxPath || b < 0 || b >= kMaxPath) {
    rc_t rc = rcLongFileName(o->oSingleton, static_cast<size_t>(b), kMaxPath - 1, o->szDataFileDir,
                             o->szConcatName);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

bool bExists(const char* szPath) {
  pf::tPathInfo r;
  return pf::bPathInfo(szPath, false, &r);
}

// Creates the data file under the temporary name of file n, with the
// byte-order mark and (bHeader) the header line.
rc_t rcCreateDataFile(cUnLoadUnit* o, uint32_t n, bool bHeader) {
  rc_t rc = rcDataFilePaths(o, n, o->szFinalPath, o->szDataFilePath);
  // A file of an earlier run under the final name would look like this
  // run's output: it goes now, as a create-always open would replace it.
  if (rc == kRcOk && bExists(o->szFinalPath)) rc = rcUnlink(o->szFinalPath);
  if (rc == kRcOk) {
    rc = rcMakeFileBase(&o->oFile, o->szDataFilePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                        CREATE_ALWAYS, 0, 0, &o->iFileBytes, nullptr, o->rSet.iOverlapBufferLength, 0, 0,
                        nullptr);
  }
  if (rc == kRcOk && o->bUtf8 && !o->rSet.bNoByteOrderMark) {
    static const uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    rc = rcWriteFile(o->oFile, kBom, sizeof kBom);
  }
  if (rc == kRcOk && bHeader && o->rLayout.szHeader != nullptr && o->rLayout.iHeader > 0) {
    rc = rcWriteFile(o->oFile, o->rLayout.szHeader, static_cast<uint32_t>(o->rLayout.iHeader));
  }
  if (rc != kRcOk) {
    iPrintSafeConsole(o->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}

// Closes the current data file; true when the close lost nothing (a failed
// write of the file's tail is caught by the process object).
bool bCloseData(cUnLoadUnit* o) {
  uint32_t iBefore = iGetException(o->oSingleton);
  vFile(&o->oFile);
  return iBefore != 0 || iGetException(o->oSingleton) == 0;
}

// Adds name n of the INFILE list.
rc_t rcAddListName(cUnLoadUnit* o, uint32_t n) {
  rc_t rc = kRcOk;
  if (o->oDfilePath == nullptr) rc = rcVector(&o->oDfilePath, kNameRow, 10, 0);
  void* pv = nullptr;
  if (rc == kRcOk) rc = rcAddNumBulkNeeded(o->oDfilePath, 1, &pv);
  if (rc == kRcOk) {
    if (iDataFileName(o, static_cast<char*>(pv), kNameRow, n) < 0) rc = rcOverrun(o->oSingleton, kMaxPath);
    vAddNumRowsVector(o->oDfilePath, 1);
  }
  return rc;
}

uint32_t iNumFiles(const cUnLoadUnit* o) {
  return o->oDfilePath != nullptr ? iNumRowsVector(o->oDfilePath) : 0;
}

void vRemoveTemp(cUnLoadUnit* o) {
  if (o->szDataFilePath[0] != '\0' && bExists(o->szDataFilePath)) rcUnlink(o->szDataFilePath);
  o->szDataFilePath[0] = '\0';
}

}  // namespace

rc_t rcLocalOpenFile(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  rc_t rc = kRcOk;
  if (o->oC1021->oDuration != nullptr) rc = rcAddItemDuration(o->oC1021->oDuration, o->szConcatName, 1);
  if (rc == kRcOk && gWriteCtlFile) rc = rcPreCreCtrl(o);
  if (rc == kRcOk) {
    if (!o->rSet.bDiscrete) {
      // The rows follow BEGINDATA in the control file itself.
      o->oFile = o->oCtlFile;
      o->oCtlFile = nullptr;
    } else {
      rc = rcCreateDataFile(o, 0, o->rSet.bEmbedColumnName != 0);
    }
  }
  if (rc == kRcOk) o->bFilesOpen = 1;
  o->iBytesAtOpen = o->iFileBytes + (o->oFile != nullptr ? iGetFileBytes(o->oFile) : 0);
  if (rc != kRcOk) {
    vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
    QM_ABEND();
  }
  iTraceA(o->oSingleton, "[%s] %s\n", "Open", o->szDataFilePath);
  return rc;
}

rc_t rcLocalSwitchDataFile(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  rc_t rc = kRcOk;
  uint32_t n = iNumFiles(o);
  if (n >= kMaxDataFiles) {
    iPrintSafeConsole(o->oSingleton, "\n%s データファイルの個数が制限値(%d)を超えました。%d\n", "Error -",
                      static_cast<int>(kMaxDataFiles), static_cast<int>(n));
    QM_ABEND();
    return 20;
  }
  if (n == 0) {
    rc = rcAddListName(o, 1);
    n = 1;
  }
  // The file left behind is complete: it takes its numbered name.
  char szFinal[kMaxPath], szTmp[kMaxPath];
  if (rc == kRcOk) rc = rcDataFilePaths(o, n, szFinal, szTmp);
  if (rc == kRcOk && !bCloseData(o)) rc = kRcWriteFailed;
  if (rc == kRcOk) rc = rcReNameDiag(o->szDataFilePath, szFinal);
  if (rc == kRcOk) {
    o->szDataFilePath[0] = '\0';
    o->iSizeCounter = 0;
    vSafeNextDataFileDir(o->oC1021, o->szDataFileDir, &o->iAuxIndex);
    rc = rcCreateDataFile(o, n + 1, o->rSet.bEmbedColumnName && o->rSet.bEmbedForEach);
  }
  if (rc == kRcOk) rc = rcAddListName(o, n + 1);
  iTraceA(o->oSingleton, "[%s] %s\n", "Switch", o->szDataFilePath);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCheckAndSwitchDataFile(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && "oUnit");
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
  bool bComplete = iGetContinueFlag(o->oSingleton) != 0;
  if (!bComplete && o->oFile != nullptr) rcCancelIoFile(o->oFile);
  bool bClosed = bCloseData(o);
  if (!bClosed && rc == kRcOk) rc = kRcWriteFailed;
  if (rc == kRcOk && bComplete) {
    if (o->rSet.bDiscrete) {
      char szFinal[kMaxPath], szTmp[kMaxPath];
      uint32_t n = iNumFiles(o);
      // With a switch the last file has its number; else the plain name.
      rc = rcDataFilePaths(o, n, szFinal, szTmp);
      if (rc == kRcOk) rc = rcReNameDiag(o->szDataFilePath, szFinal);
      if (rc == kRcOk) o->szDataFilePath[0] = '\0';
    }
    if (rc == kRcOk && gWriteCtlFile) vLocalModCtrlFile(&rc, o);
  } else if (rc == kRcOk) {
    // Interrupted: the whole records written so far stay under the
    // temporary name; the control file is dropped.
    iPrintSafeConsole(o->oSingleton, "%s 中断されたため、データは一時ファイル %s に残されます。\n", "Information -",
                      o->rSet.bDiscrete ? o->szDataFilePath : "");
    vDropCtrlFile(o);
    o->szDataFilePath[0] = '\0';
  }
  o->bFilesClosed = 1;
  iTraceA(o->oSingleton, "[%s] %s\n", "Close", o->szConcatName);
  if (rc != kRcOk) {
    vRemoveTemp(o);
    vDropCtrlFile(o);
    vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
    vAbnormalEnd("rcLocalCloseFile", __FILE__, __LINE__);
  }
  return rc;
}

rc_t rcFinalClose(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->bFilesClosed) return kRcOk;
  if (o->oFile != nullptr) rcCancelIoFile(o->oFile);
  vFile(&o->oFile);
  vRemoveTemp(o);
  vDropCtrlFile(o);
  o->bFilesClosed = 1;
  iTraceA(o->oSingleton, "[%s] %s\n", "Final", o->szConcatName);
  return kRcOk;
}
