/*
** The unload unit (cUnLoadUnit.h): creation, the statement call's
** callbacks that lay out, fetch, format and write the rows, and destroy.
*/
#include "ulx/qmGetData/cUnLoadUnit.h"

#include <cstdio>
#include <cstring>

#include "platform/pfThread.h"
#include "qmLibs/cCache.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileMapping.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cColumnOptionality.h"
#include "ulx/qmGetData/cDataFile.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/cUnitBase.h"
#include "ulx/qmGetData/qmRowFormat.h"

namespace {

const char kErr[] = "Error -";

// A name that would leave its directory or name another file: a slash,
// a backslash or "..".
bool bUnsafeName(const char* sz) {
  return strpbrk(sz, "/\\") != nullptr || strstr(sz, "..") != nullptr;
}

// The display tag: 30 characters, the table from the left, the partition
// right-aligned.
void vMakeTag(cUnLoadUnit* o) {
  memset(o->szTag, ' ', kUnitTagSize - 1);
  o->szTag[kUnitTagSize - 1] = '\0';
  size_t nT = strnlen(o->szTableName, kUnitTagSize - 1);
  memcpy(o->szTag, o->szTableName, nT);
  size_t nP = strnlen(o->szPartitionName, kUnitTagSize - 1);
  if (nP > 0) memcpy(o->szTag + (kUnitTagSize - 1 - nP), o->szPartitionName, nP);
}

// Points the unit's layout at the unit's settings and fills its names, its
// format and the run's services it reads.
void vFillLayout(cUnLoadUnit* o) {
  tUnitLayout& l = o->rLayout;
  l.oSingleton = o->oSingleton;
  l.pSet = &o->rSet;
  l.szSchema = o->oOciSvc->szSrcUser;
  l.szTableName = o->szTableName;
  l.szPartitionName = o->szPartitionName;
  l.szConcatName = o->szConcatName;
  // Pieces with files of their own share one control file: their name
  // fields are as wide as the longest piece's base name.
  l.iNameWidth = o->iConcatName;
  if (o->rFile.oAggregator != nullptr && o->rFile.oAggregator->iLongestName > l.iNameWidth) {
    l.iNameWidth = o->rFile.oAggregator->iLongestName;
  }
  l.szLobDir = o->oC1021->szOutputDir;
  l.bFixed = o->iFixed;
  l.rMasks = o->oC1021->oNumMasks != nullptr ? &o->oC1021->rNumMasks : nullptr;
  // The session's date masks, once, from the connection.
  const cOciSvc* oSvc = o->oOciSvc;
  l.szDateMask = oSvc->szDateMask;
  l.szTimestampMask = oSvc->szTimestampMask;
  l.szTimestampTzMask = oSvc->szTimestampTzMask;
  l.iDateLen = oSvc->iDateLen;
  l.iTimestampLen = oSvc->iTimestampLen;
  l.iTimestampTzLen = oSvc->iTimestampTzLen;
  l.iEnvCsid = o->iCharsetId;
  l.rcBfileName = rcUnitBfileName;
  l.oBfileCtx = o;
  l.pValueFiles = o->rFile.rSfc != nullptr ? &o->rFile.rSfc->rValues : &o->rLobs.rValues;
  vInitUnitLayout(&l);
}

// The inputs of the data-file record: names, settings, layout and the
// run's services the files are made with.
void vFillDataFile(cUnLoadUnit* o, cFileAggregator* oAggregator, cSfc* rSfc) {
  tDataFile& d = o->rFile;
  const cC1021* c = o->oC1021;
  d.oSingleton = o->oSingleton;
  d.pSet = &o->rSet;
  d.pLayout = &o->rLayout;
  d.oDirs = o->oC1021;
  d.oDuration = c->oDuration;
  d.oOverlapPool = c->oOverlapPool;
  d.oStdoutLog = c->oStdoutLog;
  d.oStderrLog = c->oStderrLog;
  d.oStreamThreads = c->oStreamThreads;
  d.szOutputDir = c->szOutputDir;
  d.szQuote = o->oOciSvc->szNmEncls;
  d.szTableName = o->szTableName;
  d.szPartitionName = o->szPartitionName;
  d.szConcatName = o->szConcatName;
  d.iConcatName = o->iConcatName;
  d.szSortIndexName = o->szSortIndexName;
  d.iConventional = o->iConventional;
  d.iFixed = o->iFixed;
  d.bUtf8 = o->bUtf8;
  d.szCharsetName = o->szCharsetName;
  d.oLock = o->oLock;
  d.piBytes = o->piBytes;
  d.oAggregator = oAggregator;
  d.rSfc = rSfc;
  // A shared data file's merged LOB files and value files are the table's
  // (cSfc, whose first opener starts the record of the value files).
  d.pMerged = rSfc == nullptr ? &o->rLobs.rMerged : nullptr;
  d.pValues = rSfc == nullptr ? &o->rLobs.rValues : nullptr;
  if (rSfc == nullptr) {
    vValueFilesStart(&o->rLobs.rValues, o->oLock, c->szOutputDir, o->szConcatName, o->rSet.szExtNameClob,
                     o->rSet.szExtNameBlob);
  }
}

// A LONG column fetched piece by piece (MAXLONGSIZE 0) written inline would
// be declared to the loader with a largest length of 0: refused.
rc_t rcCheckColumnKind(cUnLoadUnit* o, const tUnitColumn* c) {
  bool bLong = bLongColumnType(c->iType);
  if (!bLong || o->rSet.iLongTransit != kLongInline || o->rSet.iMaxLongSize != 0) return kRcOk;
  // The described type name is that of a named type only: a built-in
  // column is named by its kind.
  const char* szKind = c->szTypeName[0] != '\0' ? c->szTypeName : bBinaryValueType(c->iType) ? "LONG RAW" : "LONG";
  iPrintSafeConsole(o->oSingleton,
                    "%s 表 %s の列 %s (%s) を LONGTRANSIT 0 で出力するには MAXLONGSIZE へ 1 以上の値を指定して下さい。\n",
                    kErr, o->szTableName, c->szName, szKind);
  return kRcOutOfRange;
}

// Fetch array size from BIND_SIZE and the row sizes.
uint32_t iArraySize(const cUnLoadUnit* o, uint32_t nCols) {
  const tC1021Settings& s = o->rSet;
  uint32_t iPar = s.iParallelism > 1 ? static_cast<uint32_t>(s.iParallelism) : 1;
  uint32_t iLobs = s.iNumAsyncLobs > 0 ? static_cast<uint32_t>(s.iNumAsyncLobs) : 1;
  uint32_t iBudget = static_cast<uint32_t>(s.iBindSize / iPar) - iLobs * 65536u - 640u * nCols -
                     (s.iFileMapping != 0 ? 0u : (4096u + s.iOverlapBufferLength) * s.iIoOverlapScale) -
                     4080u;
  uint64_t n = o->iMinBulkSize;
  if (static_cast<int32_t>(iBudget) >= 0) {
    uint64_t iPerRow = o->rLayout.iDefineRowBytes + o->rLayout.iRecLen + 6ull * nCols;
    n = iPerRow == 0 ? o->iBulkSize : iBudget / iPerRow;
  }
  if (n > o->iBulkSize) n = o->iBulkSize;
  if (n < o->iMinBulkSize) n = o->iMinBulkSize;
  if (o->rLayout.iLongMode != 0) n = o->iMinBulkSize;
  if (n == 0) n = 1;
  if (s.iCharsetForm == 2 && (n & 1u) != 0) ++n;
  return static_cast<uint32_t>(n);
}

// The one failure path of the unit's steps: the first failure is the
// unit's result and the process's caught exception (so the other units
// stop at their next look at the continue flag). Returns rc.
rc_t rcUnitFailed(cUnLoadUnit* o, rc_t rc) {
  if (o->rcResult == kRcOk) o->rcResult = rc;
  vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
  return rc;
}

// Whether the unit formats and writes an array while the next one is
// fetched: rows formatted from the define buffer alone (no LOB, LONG or
// OCINumber conversion), arrays large enough for the second thread to pay,
// and files of its own making (a stream's writer stays on the worker).
bool bOverlapArrays(const cUnLoadUnit* o) {
  return o->iArraySize >= kOverlapMinRows && bFormatsOnItsOwn(&o->rLayout) && o->rFile.oStream == nullptr &&
         !o->rFile.bStreamed;
}

// The statement's take action: the array just fetched goes to the
// formatter's copy slot iSlot; the slots are made at the first array handed
// to the second thread (the formatter is idle then).
rc_t rcTakeFetchedArray(void* oContainer, uint32_t iRows, uint32_t iSlot) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  rc_t rc = o->rLayout.pFormatBuf == nullptr ? rcSplitFormatBuffer(&o->rLayout, kOverlapSlots) : kRcOk;
  if (rc == kRcOk) vTakeFetchedArray(&o->rLayout, iRows, iSlot);
  if (rc != kRcOk) {
    QM_ABEND();
    rcUnitFailed(o, rc);
  }
  return rc;
}

// The statement's read action: the formatter reads copy slot iSlot.
void vReadFetchedArray(void* oContainer, uint32_t iSlot) {
  vReadFormatSlot(&static_cast<cUnLoadUnit*>(oContainer)->rLayout, iSlot);
}

// Describe action: column records, layout, array size, defines, files.
rc_t rcParamDescAction(void* oContainer, cDesc* oDesc, cDefine** poDefine, cVector** poRowVector) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  o->oUnitBase->iThreadId = pf::uCurrentThreadId();
  void* pv = nullptr;
  rc_t rc = rcPopPoolItem(o->oC1021->oIoBufferPool, &pv);
  if (rc == kRcOk) {
    o->oIoBuffer = static_cast<cIoBuffer*>(pv);
    vGetIoBufferVectors(o->oIoBuffer, &o->poColAttr, &o->poRowData, &o->poBuf);
    vAddIoBufferSize(o->oIoBuffer, &o->iIoBufferBytes);
    rc = rcReuseVector(o->poColAttr, sizeof(tUnitColumn), 10, 0);
  }
  uint32_t nCols = rc == kRcOk ? iNumDesc(oDesc) : 0;
  for (uint32_t i = 0; rc == kRcOk && i < nCols; ++i) {
    void* rCur = nullptr;
    rc = rcAddNumBulkNeeded(o->poColAttr, 1, &rCur);
    if (rc != kRcOk) break;
    tUnitColumn* c = static_cast<tUnitColumn*>(rCur);
    vUnitColumnFromDesc(c, oDesc, i);
    vAddNumRowsVector(o->poColAttr, 1);
    // A virtual column keeps its record and its define at its own position
    // (the columns after it must not shift); it is never written.
    c->bVirtual = bIsVirtualColumn(o->oC1021->oColumnOptionality, o->szTableName, c->szName) ? 1u : 0u;
    if (!c->bVirtual) rc = rcCheckColumnKind(o, c);
  }
  o->rLayout.poColAttr = o->poColAttr;
  // The converters and defines report through the statement's error handle.
  o->rLayout.oOciErr = o->oOciStmt->oOciErr;
  if (rc == kRcOk) rc = rcLayoutColumns(&o->rLayout);
  if (rc == kRcOk && o->rSet.bEmbedColumnName) rc = rcBuildColumnHeader(&o->rLayout);
  if (rc == kRcOk) {
    o->iArraySize = iArraySize(o, nCols);
    o->oUnitBase->iArraySize = o->iArraySize;
    o->rLayout.iArraySize = o->iArraySize;
    rc = rcReuseVector(o->poRowData, 1, o->iArraySize, o->oOciSvc->iFeedback);
  }
  if (rc == kRcOk) rc = rcDefineColumns(&o->rLayout);
  // The stream locator serves the LOB readers as well as the files.
  if (rc == kRcOk) rc = rcMakeUnitStream(&o->rFile);
  if (rc == kRcOk) rc = rcPreRepeatAllocLob(o);
  if (rc == kRcOk) {
    vEnterCriticalSection(o->oLock);
    rc = rcLocalOpenFile(&o->rFile);
    if (rc == kRcOk) rc = rcOpenMergeLobs(o);
    vLeaveCriticalSection(o->oLock);
  }
  if (rc == kRcOk) {
    uint64_t iRec = o->rLayout.iRecLen == 0 ? 1 : o->rLayout.iRecLen;
    if (iRec > UINT32_MAX) {
      rc = rcOverrun(o->oSingleton, UINT32_MAX);
    } else {
      rc = rcReuseVector(o->poBuf, static_cast<uint32_t>(iRec), o->iArraySize, 0);
    }
  }
  if (rc == kRcOk) {
    rc = rcResetCache(o->oCache, static_cast<uint64_t>(o->poBuf->iRecSize) * o->poBuf->iMaxRows,
                      lpGetTableVector(o->poBuf));
    // A mapped data file keeps the writer over its view (cDataFile).
    if (o->rFile.oMapping == nullptr) vCacheBufWriter(&o->rLayout.rBuf, o->oCache);
  }
  if (rc == kRcOk && bOverlapArrays(o)) vOverlapBatches(o->oOciStmt, rcTakeFetchedArray, vReadFetchedArray);
  if (rc == kRcOk && poDefine != nullptr) rc = rcCopyDefine(poDefine, o->rLayout.oDefine);
  if (rc == kRcOk && poRowVector != nullptr) *poRowVector = o->poRowData;
  if (rc != kRcOk) {
    QM_ABEND();
    rcUnitFailed(o, rc);
  }
  return rc;
}

rc_t rcOnRepRowData(void* oContainer, void* /*rRow*/, uint32_t iIndex) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  o->rLayout.iRowIndex = iIndex;
  rc_t rc = rcFormatRow(&o->rLayout, iIndex);
  if (rc != kRcOk && o->rFile.oMapping != nullptr && uMappingFailure(o->rFile.oMapping) != 0) {
    // The next window of the mapped file could not be reserved or mapped
    // (its report is printed): a failed write, as for a file written
    // through the cache.
    iPrintSafeConsole(o->oSingleton, "\n");
    rc = kRcWriteFailed;
  }
  if (rc != kRcOk) {
    QM_ABEND();
    rcUnitFailed(o, rc);
  }
  return rc;
}

// With a shared data file the array's rows take their numbers from the
// table's counter (so that names derived from row numbers stay unique).
rc_t rcPreBulkAction(void* oContainer) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  if (o->rFile.rSfc != nullptr) {
    vEnterCriticalSection(o->oLock);
    vSfcRowBase(&o->rFile, iNumRowsVector(o->poRowData));
    vLeaveCriticalSection(o->oLock);
  }
  return kRcOk;
}

// Writes what the cache holds to the data file, as one write.
rc_t rcWriteUnitToStream(cUnLoadUnit* o) {
  uint64_t n = iGetPosCache(o->oCache);
  rc_t rc = kRcOk;
  if (n > 0) {
    rc = rcWriteDataFile(&o->rFile, lpGetBufCache(o->oCache), static_cast<uint32_t>(n));
    vSkipCache(o->oCache, -static_cast<int64_t>(n));
  }
  return rc;
}

rc_t rcPostBulkAction(void* oContainer) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  // Stopped (Ctrl-C, a failure elsewhere): the unit keeps nothing of its
  // files, so the array is not written (its stream may not be open).
  if (iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
  // The LOB values of the array go to their files before its rows count.
  const uint32_t iRows = iNumRowsVector(o->poRowData);
  rc_t rc = rcWriteLobValues(o, iRows);
  // Merged LOB values follow their records: in a shared data file the
  // other pieces' arrays come before or after both.
  const bool bTogether = o->rFile.rSfc != nullptr && o->rSet.bMergeLobsIntoSdf && o->rLayout.nLobCols > 0;
  if (bTogether) vEnterCriticalSection(o->oLock);
  if (rc == kRcOk) rc = rcWriteUnitToStream(o);
  if (rc == kRcOk) rc = rcWriteMergeLobs(o, iRows);
  if (bTogether) vLeaveCriticalSection(o->oLock);
  int32_t bSwitch = 0;
  if (rc == kRcOk) rc = rcTestDataFileDir(&o->rFile, &bSwitch);
  if (rc == kRcOk) {
    // The table lock guards the switches only: a unit whose file can never
    // switch counts its rows without it (at one row per array it would be
    // taken once per row).
    const bool bLock = (bSwitch && o->rSet.bDiscrete) || bMaySwitchDataFile(&o->rFile);
    if (bLock) vEnterCriticalSection(o->oLock);
    if (bSwitch && o->rSet.bDiscrete) rc = rcLocalSwitchDataFile(&o->rFile);
    // A shared file's rows took their base before the array (vSfcRowBase).
    if (rc == kRcOk && o->rFile.rSfc == nullptr) o->rLayout.iRowBase += iRows;
    if (rc == kRcOk && bLock) rc = rcCheckAndSwitchDataFile(&o->rFile);
    if (bLock) vLeaveCriticalSection(o->oLock);
    if (rc == kRcOk) o->iRowsWritten.fetch_add(iRows, std::memory_order_relaxed);
  }
  if (rc != kRcOk) {
    QM_ABEND();
    rcUnitFailed(o, rc);
  }
  return rc;
}

rc_t rcManipFnc(void* oContainer) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oContainer);
  if (!o->rFile.bOpen) return kRcOk;
  // Every value file is done (or failed, which stops the run) before the
  // files that name them take their names.
  rc_t rc = rcWaitLobValues(o);
  // The sync of the unit's own data file waits for the device: it runs
  // before the table lock, which the other pieces take after each array.
  vFinishOwnDataFile(&o->rFile);
  vEnterCriticalSection(o->oLock);
  rc_t rcClose = rcLocalCloseFile(&o->rFile);
  if (rc == kRcOk) rc = rcClose;
  vLeaveCriticalSection(o->oLock);
  if (rc != kRcOk) {
    QM_ABEND();
    rcUnitFailed(o, rc);
  }
  return rc;
}

// Frees what the unit holds (also a unit whose statement never ran).
void vFreeUnit(cUnLoadUnit* o) {
  uint32_t iCaught = iGetException(o->oSingleton);
  if ((iCaught != 0 || o->rcResult != kRcOk) && !o->rFile.bClosed) {
    // A LOB value still being read takes its file's name when it is done:
    // every reader is back before the unit's value files are removed.
    rcWaitLobValues(o);
    vEnterCriticalSection(o->oLock);
    rcFinalClose(&o->rFile);
    vLeaveCriticalSection(o->oLock);
  }
  tDataFile* d = &o->rFile;
  if (o->bPosted && (d->oAggregator != nullptr || d->rSfc != nullptr)) {
    // Each piece that ran ends once: the last one completes the table's
    // files (it needs the column layout, freed below).
    vEnterCriticalSection(o->oLock);
    rc_t rc = d->oAggregator != nullptr ? rcEndFileAggregator(d, d->bCompleted != 0) : rcEndSfc(d, d->bCompleted != 0);
    vLeaveCriticalSection(o->oLock);
    if (rc != kRcOk) rcUnitFailed(o, rc);
  }
  vPostRepeatFreeLob(o);
  vUnitLayoutFree(&o->rLayout);
  if (o->oIoBuffer != nullptr) {
    uint64_t iAfter = 0;
    vAddIoBufferSize(o->oIoBuffer, &iAfter);
    if (iAfter > o->iIoBufferBytes) {
      iTraceA(o->oSingleton, "[%s] %7s %s\n", "MemUsage",
              szHumanSize(static_cast<int64_t>(iAfter - o->iIoBufferBytes)), "cIoBuffer");
    }
    rcPushPoolItem(o->oC1021->oIoBufferPool, o->oIoBuffer);
    o->oIoBuffer = nullptr;
  }
  vCache(&o->oCache);
  vDataFileFree(d);
  vOciStmt(&o->oOciStmt);
  if (o->piBytes != nullptr) *o->piBytes += d->iFileBytes + o->rLobs.iBytes + o->rLayout.iValueFileBytes;
  vFreeRecord(&o);
}

}  // namespace

rc_t rcUnLoadUnit(cUnLoadUnit** oNew, cC1021* oC1021, cUnitBase* oUnitBase,
                  std::atomic<uint64_t>* piBytes, const char* szSortIndexName,
                  const char* szTableName, const char* szObjectType,
                  const char* szPartitionName, int32_t iConventional, uint32_t iFixed,
                  cCriticalSection* oLock, cFileAggregator* oAggregator, cSfc* rSfc,
                  const char* szSqlStmt, ...) {
  assert(oNew != nullptr && "oNew");
  assert(oC1021 != nullptr && "oC1021");
  assert(oUnitBase != nullptr && "oUnitBase");
  assert(piBytes != nullptr && "piBytes");
  assert(szSortIndexName != nullptr && szTableName != nullptr && szObjectType != nullptr &&
         szPartitionName != nullptr && szSqlStmt != nullptr && "texts");
  assert(oLock != nullptr && "oLock");
  assert((rSfc == nullptr || oC1021->rSet.iFileMapping == 0) && "refused before any unit (rcCheckRoads)");
  cUnLoadUnit* o = nullptr;
  // How far the unit got, for the one clean-up below: a failure before the
  // statement is the unit's (its files are given up), a statement that was
  // not posted leaves the destructor to us.
  enum { kNoUnit, kSettingUp, kPosting } eStage = kNoUnit;
  cOciSvc* oSvc = oC1021->oOciSvc;
  rc_t rc = rcNewRecord(&o);
  if (rc == kRcOk) {
    eStage = kSettingUp;
    o->oOciSvc = oSvc;
    o->oMalloc = o->oSingleton->oMalloc;
    o->oUnitBase = oUnitBase;
    o->oC1021 = oC1021;
    o->piBytes = piBytes;
    o->oLock = oLock;
    o->iConventional = iConventional;
    o->iFixed = iFixed;
    o->iProgressUsec = -1;
    snprintf(o->szTableName, sizeof o->szTableName, "%s", szTableName);
    o->iTableName = static_cast<uint32_t>(strlen(o->szTableName));
    snprintf(o->szObjectType, sizeof o->szObjectType, "%s", szObjectType);
    snprintf(o->szPartitionName, sizeof o->szPartitionName, "%s", szPartitionName);
    o->iPartitionName = static_cast<uint32_t>(strlen(o->szPartitionName));
    snprintf(o->szSortIndexName, sizeof o->szSortIndexName, "%s", szSortIndexName);
    vMakeTag(o);
    if (szObjectType[0] == '\0' || rSfc != nullptr) {
      snprintf(o->szConcatName, sizeof o->szConcatName, "%s", szTableName);
    } else {
      snprintf(o->szConcatName, sizeof o->szConcatName, "%s_%s", szTableName, szPartitionName);
    }
    o->iConcatName = static_cast<uint32_t>(strlen(o->szConcatName));
    vGetC1021Settings(oC1021, &o->rSet);
    o->iBulkSize = oSvc->iBulkSize;
    o->iMinBulkSize = oSvc->iMinBulkSize;
    o->iCharsetId = oSvc->iCharsetId;
    o->szCharsetName = oSvc->szCharsetName;
    o->bUtf8 = bOciCsidUtf8(o->iCharsetId);
    vFillDataFile(o, oAggregator, rSfc);
  }
  // A quoted table name may hold a slash or "..": as a file name it would
  // leave the output directory or replace another file.
  if (rc == kRcOk && bUnsafeName(o->szConcatName)) {
    iPrintSafeConsole(o->oSingleton, "%s 表名 %s はファイル名に使えない文字 [/\\] または \"..\" を含んでいます。\n",
                      kErr, o->szConcatName);
    rc = kRcInvalidChar;
  }
  if (rc == kRcOk && iFixed == 0 && !o->rSet.bRecLength && o->rSet.iRowSep == 0) {
    iPrintSafeConsole(o->oSingleton,
                      "%s 可変長形式出力で環境変数 RECLENGTH を設定しない場合、ROWSEPARATOR へ 0x00 を指定することは出来ません。\n",
                      kErr);
    rc = kRcOutOfRange;
  }
  if (rc == kRcOk) rc = rcCache(&o->oCache, 1);
  if (rc == kRcOk) {
    vFillLayout(o);
    vDataFileStart(&o->rFile);
    eStage = kPosting;
    // The unit belongs to the job from here: the destructor frees it and
    // clears *oNew, possibly before the call below returns.
    *oNew = o;
    tStmtSpec r;
    r.oOciSvc = oSvc;
    r.szStmtTag = o->szTag;
    r.oBind = oC1021->oBind;
    r.iSqlType = iSelect;
    r.rcManipFnc = rcManipFnc;
    r.oContainer = o;
    r.vDestructor = vUnLoadUnit;
    r.oDel = oNew;
    r.rcOnRepeatAction = rcOnRepRowData;
    r.rcPreBatchAction = rcPreBulkAction;
    r.rcPostBatchAction = rcPostBulkAction;
    r.rcParamDescAction = rcParamDescAction;
    r.rcMsgFetchProgress = vPrintUnitProgress;
    r.rcMsgFetchCompletion = vPrintUnitStats;
    r.iProgressGapUsec = kProgressGapTerminalUsec;
    // An empty table gets its statistics line like any other.
    r.bCompletionWithoutRows = true;
    o->bPosted = 1;
    va_list ap;
    va_start(ap, szSqlStmt);
    rc = rcOciStmtVa(&o->oOciStmt, r, szSqlStmt, &ap);
    va_end(ap);
  }
  if (rc != kRcOk && eStage == kSettingUp) {
    rcUnitFailed(o, rc);
    vFreeUnit(o);
  } else if (rc != kRcOk && eStage == kPosting) {
    // Not posted: the job never runs, so the destructor is ours to call.
    o->bPosted = 0;
    o->rcResult = rc;
    *oNew = nullptr;
    vFreeUnit(o);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUnLoadUnit(void* oDel) {
  if (oDel == nullptr) return;
  cUnLoadUnit** po = static_cast<cUnLoadUnit**>(oDel);
  cUnLoadUnit* o = *po;
  if (o == nullptr) return;
  *po = nullptr;
  rc_t rc = o->oOciStmt != nullptr ? o->oOciStmt->iJobResult : kRcOk;
  if (rc == kRcOk) rc = o->rcResult;
  if (rc != kRcOk) {
    // Name what failed: with many units at once the server's message alone
    // does not say which table or piece it was.
    if (o->szObjectType[0] != '\0') {
      iPrintSafeConsole(o->oSingleton, "%s 表 %s (%s %s) の出力に失敗しました。\n", kErr, o->szTableName,
                        o->szObjectType, o->szPartitionName);
    } else {
      iPrintSafeConsole(o->oSingleton, "%s 表 %s の出力に失敗しました。\n", kErr, o->szTableName);
    }
    rcUnitFailed(o, rc);
  }
  vFreeUnit(o);
}
