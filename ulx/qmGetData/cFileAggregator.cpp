/*
** The joined control file of a table split into pieces with own data files
** (cFileAggregator.h).
*/
#include "ulx/qmGetData/cFileAggregator.h"

#include <cstdio>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cExtTblDef.h"
#include "ulx/qmGetData/qmUnloadSettings.h"
#include "ulx/qmGetData/cDataFile.h"

namespace {

enum { kJoinNameRow = kMaxPath + 1 };

rc_t rcAddJoinName(cFileAggregator* a, const char* szName) {
  void* pv = nullptr;
  rc_t rc = rcAddNumBulkNeeded(a->oNames, 1, &pv);
  if (rc == kRcOk) {
    snprintf(static_cast<char*>(pv), kJoinNameRow, "%s", szName);
    vAddNumRowsVector(a->oNames, 1);
  }
  return rc;
}

}  // namespace

rc_t rcWriteTableCtrlFile(tDataFile* d, const cVector* oNames) {
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s.%s", d->szOutputDir, '/', d->szTableName, "ctl");
  if (n < 0 || n >= kMaxPath) {
    return rcLongFileName(d->oSingleton, static_cast<size_t>(n < 0 ? 0 : n), kMaxPath - 1,
                          d->szOutputDir, d->szTableName);
  }
  d->oJoinNames = oNames;
  // The table's external-table script first, over the same data files.
  rc_t rc = d->pSet->bGetExtTbl && d->pSet->bDiscrete ? rcWriteExtTblFile(d, d->szTableName) : kRcOk;
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  if (rc == kRcOk && bCtlToStream(*d->pSet)) {
    // STDOUT bit 1: the table's control file goes to the stream, whole.
    rc = rcStreamCtrlText(d, d->szTableName);
  } else {
    if (rc == kRcOk) rc = rcFileReplace(&oRep, szPath, kFileReplacePlain, nullptr, 65536, &oFile);
    if (rc == kRcOk) rc = rcWriteCtrlText(d, oFile);
    if (rc == kRcOk) rc = rcCommitFileReplace(oRep);
  }
  d->oJoinNames = nullptr;
  vFileReplace(&oRep);
  if (rc != kRcOk) iPrintSafeConsole(d->oSingleton, "\n");
  return rc;
}

rc_t rcNewFileAggregator(cFileAggregator** oNew) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) rc = rcVector(&(*oNew)->oNames, kJoinNameRow, 16, 0);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vFileAggregator(cFileAggregator** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vVector(&(*oObj)->oNames);
  vFreeRecord(oObj);
}

void vExpectFileAggregator(cFileAggregator* a, uint32_t n, uint32_t iLongestName) {
  assert(a != nullptr && "oObj");
  a->iExpected += n;
  if (iLongestName > a->iLongestName) a->iLongestName = iLongestName;
}

void vCancelFileAggregator(cFileAggregator* a, cCriticalSection* oLock, uint32_t n) {
  assert(a != nullptr && oLock != nullptr && "arguments");
  if (n == 0) return;
  vEnterCriticalSection(oLock);
  a->iEnded += n;
  a->bIncomplete = 1;
  vLeaveCriticalSection(oLock);
}

rc_t rcFileAggregator(tDataFile* d) {
  assert(d != nullptr && d->oAggregator != nullptr && "a piece with own data files");
  cFileAggregator* a = d->oAggregator;
  rc_t rc = kRcOk;
  if (d->oNames != nullptr && iNumRowsVector(d->oNames) > 0) {
    for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(d->oNames); ++i) {
      rc = rcAddJoinName(a, static_cast<const char*>(lpGetRowVector(d->oNames, i)));
    }
  } else {
    char szName[kJoinNameRow];
    rc = iDataFileName(d, szName, sizeof szName, 0) < 0 ? rcOverrun(d->oSingleton, kMaxPath) : rcAddJoinName(a, szName);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcEndFileAggregator(tDataFile* d, bool bCompleted) {
  assert(d != nullptr && d->oAggregator != nullptr && "a piece with own data files");
  cFileAggregator* a = d->oAggregator;
  ++a->iEnded;
  if (!bCompleted) a->bIncomplete = 1;
  rc_t rc = kRcOk;
  if (a->iEnded == a->iExpected && !a->bIncomplete && d->pSet->bWriteCtlFile && iGetContinueFlag(d->oSingleton) != 0) {
    rc = rcWriteTableCtrlFile(d, a->oNames);
  }
  if (rc != kRcOk) vAbnormalEnd("rcFileAggregator", __FILE__, __LINE__);
  return rc;
}
