/*
** The LOB columns of an unload unit (qmUnitLobs.h): readers, sessions,
** locators, the value files of each fetched array, the LOB clause and the
** BFILE names. Used by cUnLoadUnit and, for the clause, qmUnitColumn.
*/
#include "ulx/qmGetData/qmUnitLobs.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstring>

#include "qmLibs/cAsyncLob.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmOciCommon.h"
#include "ulx/qmGetData/cUnLoadUnit.h"
#include "ulx/qmGetData/qmRowFormat.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace {

// Columns whose values are read into files of their own.
bool bValueFileLob(const tUnitColumn* c) {
  return !c->bVirtual && (c->iType == SQLT_CLOB || c->iType == SQLT_BLOB);
}
bool bLobColumn(const tUnitColumn* c) {
  return !c->bVirtual && bLobColumnType(c->iType);
}
ub4 iLocatorType(const tUnitColumn* c) { return c->iType == SQLT_BFILEE ? OCI_DTYPE_FILE : OCI_DTYPE_LOB; }

OCILobLocator** aLocators(const tUnitColumn* c) { return reinterpret_cast<OCILobLocator**>(c->pValues); }

// Two names equal in any case (a loader on a case-blind file system).
bool bSameWord(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

void* vpArg(intptr_t i) { return reinterpret_cast<void*>(i); }

}  // namespace

rc_t rcPreRepeatAllocLob(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  if (o->rLayout.nLobCols == 0) return kRcOk;
  const tC1021Settings& s = o->rSet;
  l.iReaders = s.iNumAsyncLobs > 1 ? s.iNumAsyncLobs : 1;
  rc_t rc = kRcOk;
  // With NUM_ASYNCLOBS the readers write with overlapped writes on their
  // own threads; the blocks come from a pool of the unit.
  if (s.iNumAsyncLobs > 0) {
    rc = rcPool(&l.oOverlap, "cUnLoadUnit:OverlapPool", rcOverlapPool, vOverlapPool, 2 * l.iReaders, 2,
                vpArg(kAsyncLobBufSize), vpArg(0));
  }
  if (rc == kRcOk) {
    rc = rcPool(&l.oReaders, "cAsyncLob", rcAsyncLobInPool, vAsyncLobInPool, l.iReaders, 7,
                static_cast<void*>(o->oOciSvc), static_cast<void*>(o->oOciStmt), static_cast<void*>(l.oOverlap),
                static_cast<void*>(&l.iBytes), static_cast<void*>(o->rFile.oStream),
                vpArg(static_cast<intptr_t>(s.iStdout & kLobToStream)), static_cast<void*>(&l.iExitCode));
  }
  // Every reader reads on a session of its own.
  if (rc == kRcOk) {
    rc = rcDiffNumItemsPool(o->oOciSvc->oSesPool, l.iReaders);
    if (rc == kRcOk) l.bSessions = 1;
  }
  iTraceA(o->oSingleton, "[%s] %s has %d LOB column(s).\n", "cUnLoadUnit", o->szConcatName,
          static_cast<int>(o->rLayout.nLobCols));
  uint32_t n = iNumUnitColumns(&o->rLayout);
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (bLobColumn(c)) rc = rcOnRepeatAllocLob(o, c, i);
  }
  if (rc != kRcOk) vAbnormalEnd("rcPreRepeatAllocLob", __FILE__, __LINE__);
  return rc;
}

rc_t rcOnRepeatAllocLob(cUnLoadUnit* o, tUnitColumn* c, uint32_t /*iIndex*/) {
  assert(o != nullptr && c != nullptr && "oUnit, rCur");
  assert(c->iStride >= sizeof(OCILobLocator*) && "a locator per element");
  uint32_t n = o->rLayout.iArraySize > 0 ? o->rLayout.iArraySize : 1;
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    void* pv = nullptr;
    rc = rcDescriptorAlloc(&pv, iLocatorType(c), o->oOciStmt->oOciErr);
    memcpy(c->pValues + static_cast<size_t>(i) * c->iStride, &pv, sizeof pv);
  }
  if (rc != kRcOk) vAbnormalEnd("rcOnRepeatAllocLob", __FILE__, __LINE__);
  return rc;
}

rc_t rcWriteLobValues(cUnLoadUnit* o, uint32_t iRows) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  if (l.oReaders == nullptr) return kRcOk;
  tUnitLayout* u = &o->rLayout;
  uint32_t n = iNumUnitColumns(u);
  rc_t rc = kRcOk;
  for (uint32_t r = 0; rc == kRcOk && r < iRows; ++r) {
    for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
      tUnitColumn* c = lpUnitColumn(u, i);
      if (!bValueFileLob(c) || c->pInd[r] == -1) continue;
      if (iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
      // The name the record holds, without its extension.
      const char* szExt = bBinaryValueType(c->iType) ? u->szExtBlob : u->szExtClob;
      char szName[kMaxPath];
      rc = rcValueFileName(u, r, i, szExt, szName);
      if (rc != kRcOk) break;
      szName[strlen(szName) - strlen(szExt) - 1] = '\0';
      void* pv = nullptr;
      rc = rcPopPoolItem(l.oReaders, &pv);
      if (rc != kRcOk) break;
      cAsyncLob* oReader = static_cast<cAsyncLob*>(pv);
      // The reader names the value in its messages: table, column, row.
      char szLabel[kAsyncLobLabelSize];
      snprintf(szLabel, sizeof szLabel, "表 %s 列 %s 行 %s", o->szTableName, c->szName,
               szNumWithComma(static_cast<int64_t>(u->iRowBase + 1 + r)));
      vSetAsyncLobLabel(oReader, szLabel);
      rc = rcReadAsyncLob(oReader, aLocators(c)[r], u->szLobDir, szName, szExt, c->csfrm, c->csid, l.oReaders);
      // A read broken by an interruption ends the unit as interrupted.
      if (rc != kRcOk && iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
    }
  }
  if (rc != kRcOk) vAbnormalEnd("rcWriteLobValues", __FILE__, __LINE__);
  return rc;
}

rc_t rcWaitLobValues(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  if (o->rLobs.oReaders == nullptr) return kRcOk;
  // A reader's failure is the process's caught failure: it cleared the
  // continue flag, and the unit's files are then dropped at close.
  return rcWaitForReturningAllItems(o->rLobs.oReaders);
}

void vPostRepeatFreeLob(cUnLoadUnit* o) {
  assert(o != nullptr && "oUnit");
  tUnitLobs& l = o->rLobs;
  // The readers first: a value in progress still reads its locator copy
  // and holds a session.
  vPool(&l.oReaders);
  vPool(&l.oOverlap);
  if (l.bSessions) {
    l.bSessions = 0;
    rc_t rc = rcDiffNumItemsPool(o->oOciSvc->oSesPool, -l.iReaders);
    if (rc != kRcOk) vAbnormalEnd("rcPostRepeatFreeLob", __FILE__, __LINE__);
  }
  uint32_t n = iNumUnitColumns(&o->rLayout);
  uint32_t iRows = o->rLayout.iArraySize > 0 ? o->rLayout.iArraySize : 1;
  for (uint32_t i = 0; i < n; ++i) {
    tUnitColumn* c = lpUnitColumn(&o->rLayout, i);
    if (!bLobColumn(c) || c->pValues == nullptr) continue;
    for (uint32_t k = 0; k < iRows; ++k) {
      OCILobLocator* p = aLocators(c)[k];
      if (p == nullptr) continue;
      vHandleFree(p, iLocatorType(c));
      aLocators(c)[k] = nullptr;
    }
  }
}

rc_t rcCheckValueFileExts(cSingleton* oSingleton, const tC1021Settings* rSet) {
  assert(oSingleton != nullptr && rSet != nullptr && "arguments");
  const char* aszOther[] = {rSet->szDataExt, "ctl", "bak", "log", "bad", "dsc"};
  const struct {
    const char* szVar;
    const char* szExt;
  } aExt[] = {{"EXTNAMEBLOB", rSet->szExtNameBlob}, {"EXTNAMECLOB", rSet->szExtNameClob}};
  for (const auto& e : aExt) {
    for (const char* szOther : aszOther) {
      if (!bSameWord(e.szExt, szOther)) continue;
      iPrintSafeConsole(oSingleton,
                        "%s 環境変数 %s の拡張子 %s は他のファイル (*.%s) の名前と重なる場合があります。別の拡張子を指定して下さい。\n",
                        "Error -", e.szVar, e.szExt, szOther);
      return kRcOutOfRange;
    }
  }
  return kRcOk;
}

rc_t rcSetLobClause(tUnitLayout* u, tUnitColumn* c) {
  assert(u != nullptr && c != nullptr && "oUnit, rCur");
  c->szLobClause[0] = '\0';
  if (c->iType != SQLT_CLOB) return kRcOk;
  if (c->csfrm != SQLCS_NCHAR) {
    if (u->bUtf8Client) snprintf(c->szLobClause, sizeof c->szLobClause, "%s", " BYTEORDERMARK NOCHECK");
    return kRcOk;
  }
  char szName[kOciCharSetNameSize];
  rc_t rc = rcNlsCharSetIdToName(szName, c->csid, u->oOciErr);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  snprintf(c->szLobCsName, sizeof c->szLobCsName, "%.*s", static_cast<int>(sizeof c->szLobCsName - 1), szName);
  snprintf(c->szLobClause, sizeof c->szLobClause, " CHARACTERSET %.30s BYTEORDER%s%s", c->szLobCsName, " BIG",
           " BYTEORDERMARK NOCHECK");
  return kRcOk;
}

rc_t rcUnitBfileName(void* oCtx, void* pLocator, char* szDir, uint32_t* piDir, char* szFile,
                     uint32_t* piFile) {
  cUnLoadUnit* o = static_cast<cUnLoadUnit*>(oCtx);
  assert(o != nullptr && pLocator != nullptr && "oUnit, locator");
  ub2 iDir = static_cast<ub2>(*piDir > 0xFFFF ? 0xFFFF : *piDir);
  ub2 iFile = static_cast<ub2>(*piFile > 0xFFFF ? 0xFFFF : *piFile);
  const ub2 iDirSize = iDir, iFileSize = iFile;
  OCILobLocator* pLoc = static_cast<OCILobLocator*>(pLocator);
  rc_t rc = rcLobFileGetName(o->oOciStmt, pLoc, szDir, &iDir, szFile, &iFile);
  // A file missing on the server leaves the lengths as they went in. The
  // locator still names it, and that name is the value: written empty it
  // would load back as NULL.
  if (rc == kRcOk && iDir == iDirSize && iFile == iFileSize) {
    rc = rcLobFileNameOf(o->oOciStmt, pLoc, szDir, &iDir, szFile, &iFile);
  }
  *piDir = rc == kRcOk ? iDir : 0;
  *piFile = rc == kRcOk ? iFile : 0;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
