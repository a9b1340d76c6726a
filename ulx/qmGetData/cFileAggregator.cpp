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
#include "ulx/qmGetData/cUnLoadUnit.h"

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

rc_t rcWriteTableCtrlFile(cUnLoadUnit* o, const cVector* oNames, uint32_t iLongestName) {
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s.%s", o->oC1021->szOutputDir, '/', o->szTableName, "ctl");
  if (n < 0 || n >= kMaxPath) {
    return rcLongFileName(o->oSingleton, static_cast<size_t>(n < 0 ? 0 : n), kMaxPath - 1,
                          o->oC1021->szOutputDir, o->szTableName);
  }
  o->oJoinNames = oNames;
  o->iJoinLongestName = iLongestName;
  // The table's external-table script first, over the same data files.
  rc_t rc = o->rSet.bGetExtTbl && o->rSet.bDiscrete ? rcWriteExtTblFile(o, o->szTableName) : kRcOk;
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  if (rc == kRcOk && (o->rSet.iStdout & 2u) != 0) {
    // STDOUT bit 1: the table's control file goes to the stream, whole.
    rc = rcStreamCtrlText(o, o->szTableName);
  } else {
    if (rc == kRcOk) rc = rcFileReplace(&oRep, szPath, kFileReplacePlain, nullptr, 65536, &oFile);
    if (rc == kRcOk) rc = rcWriteCtrlText(o, oFile);
    if (rc == kRcOk) rc = rcCommitFileReplace(oRep) == kRcOk ? kRcOk : kRcWriteFailed;
  }
  o->oJoinNames = nullptr;
  vFileReplace(&oRep);
  if (rc != kRcOk) iPrintSafeConsole(o->oSingleton, "\n");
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

rc_t rcFileAggregator(cUnLoadUnit* o) {
  assert(o != nullptr && o->oAggregator != nullptr && "a piece with own data files");
  cFileAggregator* a = o->oAggregator;
  rc_t rc = kRcOk;
  if (o->oDfilePath != nullptr && iNumRowsVector(o->oDfilePath) > 0) {
    for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(o->oDfilePath); ++i) {
      rc = rcAddJoinName(a, static_cast<const char*>(lpGetRowVector(o->oDfilePath, i)));
    }
  } else {
    char szName[kJoinNameRow];
    rc = iDataFileName(o, szName, sizeof szName, 0) < 0 ? rcOverrun(o->oSingleton, kMaxPath) : rcAddJoinName(a, szName);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcEndFileAggregator(cUnLoadUnit* o, bool bCompleted) {
  assert(o != nullptr && o->oAggregator != nullptr && "a piece with own data files");
  cFileAggregator* a = o->oAggregator;
  ++a->iEnded;
  if (!bCompleted) a->bIncomplete = 1;
  rc_t rc = kRcOk;
  if (a->iEnded == a->iExpected && !a->bIncomplete && gWriteCtlFile && iGetContinueFlag(o->oSingleton) != 0) {
    rc = rcWriteTableCtrlFile(o, a->oNames, a->iLongestName);
  }
  if (rc != kRcOk) vAbnormalEnd("rcFileAggregator", __FILE__, __LINE__);
  return rc;
}
