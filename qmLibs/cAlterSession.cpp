/*
** The connection's session parameters and event settings (see
** cAlterSession.h): the list, the walks that apply or undo it on one session,
** and the history of which session applied which entry.
**
** A walk runs one ALTER SESSION per entry on the session, with a comment that
** names the session and the entry, so the statements of several sessions can
** be told apart in the server's own trace. While the sessions are intact, or
** for a session whose call a failover cut, the statement runs; otherwise the
** failover took the session over and only the history is kept.
*/
#include "qmLibs/cAlterSession.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"

namespace {

enum : uint32_t { kKindParam = 0, kKindEvent = 1 };
enum { kBulk = 10, kAddrWidth = 16 };

// One entry. An event leaves the name empty and never has a disabled text.
struct tSesParam {
  uint32_t iKind;
  uint32_t iNumber;
  char szName[kSesParamNameSize];
  char szEnable[kSesParamValueSize];
  char szDisable[kSesParamValueSize];
};

// One history entry: the session applied the entry with this number.
struct tSesHist {
  cOciSes* oSes;
  uint32_t iNumber;
};

int iCmpAltSesHist(const void* a, const void* b) {
  const tSesHist* l = static_cast<const tSesHist*>(a);
  const tSesHist* r = static_cast<const tSesHist*>(b);
  if (l->oSes != r->oSes) return reinterpret_cast<uintptr_t>(l->oSes) <
                                         reinterpret_cast<uintptr_t>(r->oSes)
                                     ? -1
                                     : 1;
  if (l->iNumber != r->iNumber) return l->iNumber < r->iNumber ? -1 : 1;
  return 0;
}

int iCmpSession(const void* a, const void* b) {
  const cOciSes* l = *static_cast<cOciSes* const*>(a);
  const cOciSes* r = *static_cast<cOciSes* const*>(b);
  return l == r ? 0 : (reinterpret_cast<uintptr_t>(l) < reinterpret_cast<uintptr_t>(r) ? -1 : 1);
}

// Appends one row copied from rRow unless an equal row is there already.
rc_t rcAppendOnce(cVector* oVec, tCmpFnc iCmp, const void* rRow) {
  if (lpFindVector(oVec, iCmp, rRow) != nullptr) return 0;
  void* rCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oVec, 1, &rCur);
  if (rc != 0) return rc;
  memcpy(rCur, rRow, oVec->iRecSize);
  vAddNumRowsVector(oVec, 1);
  return 0;
}

// One walk of the list on one session: the direction, and whether the walk
// records what it did. On the walking thread's stack.
struct tWalk {
  cAlterSession* oObj;
  cOciSes* oSes;
  int iWayToNext;  // 1 forwards, -1 backwards
  uint32_t bHist;
};

// Is this entry recorded for the walk's session? The skip test of the
// catch-up walks.
int iIsAppliedAltSes(void* oCtx, const void* rRow) {
  const tWalk* w = static_cast<const tWalk*>(oCtx);
  tSesHist rKey{w->oSes, static_cast<const tSesParam*>(rRow)->iNumber};
  return lpFindVector(w->oObj->oHist, iCmpAltSesHist, &rKey) != nullptr ? 1 : 0;
}

// One entry on the walk's session: the statement without the list's lock
// (it waits for the server), the history under it.
rc_t rcOnRepeatAction(void* oCtx, void* rRow, uint32_t /*iOrdinal*/) {
  const tWalk* w = static_cast<const tWalk*>(oCtx);
  cAlterSession* oObj = w->oObj;
  const tSesParam* rParam = static_cast<const tSesParam*>(rRow);
  cOciSes* oSes = w->oSes;
  const bool bForwards = w->iWayToNext == 1;
  rc_t rc = 0;

  if (bSessionsIntact.load() != 0 || oSes->bFailedInCall.load() != 0) {
    const char* szValue = bForwards ? rParam->szEnable : rParam->szDisable;
    if (szValue[0] != '\0') {
      // The comment names the session and the entry in the server's trace.
      const unsigned long iAddr = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(oSes));
      cOciStmt* oStmt = nullptr;
      if (rParam->iKind == kKindParam) {
        rc = rcOciStmtList(&oStmt, {.oOciSvc = oObj->oOciSvc, .poOciSes = &oSes},
                           "/* %*lx [%2d] */ alter session set %s = %s\n", kAddrWidth,
                           iAddr, static_cast<int>(rParam->iNumber), rParam->szName, szValue);
      } else {
        rc = rcOciStmtList(&oStmt, {.oOciSvc = oObj->oOciSvc, .poOciSes = &oSes},
                           "/* %*lx [%2d] */ alter session set events '%s'\n",
                           kAddrWidth, iAddr, static_cast<int>(rParam->iNumber), szValue);
      }
      vOciStmt(&oStmt);
      if (rc != 0) {
        QM_ABEND();
        return rc;
      }
    }
  }

  if (w->bHist != 0) {
    tSesHist rHist{oSes, rParam->iNumber};
    vEnterCriticalSection(oObj->oLock);
    if (bForwards) {
      rc = rcAppendOnce(oObj->oHist, iCmpAltSesHist, &rHist);
    } else {
      vDeleteFromVector(oObj->oHist, iCmpAltSesHist, &rHist);
    }
    vLeaveCriticalSection(oObj->oLock);
    if (rc != 0) QM_ABEND();
  }
  return rc;
}

// After the last entry of a recording walk forwards: the session joins the
// applied sessions (under the list's lock).
rc_t rcPostRepeatAction(void* oCtx) {
  const tWalk* w = static_cast<const tWalk*>(oCtx);
  if (w->bHist == 0 || w->iWayToNext != 1) return 0;
  vEnterCriticalSection(w->oObj->oLock);
  rc_t rc = rcAppendOnce(w->oObj->oSessions, iCmpSession, &w->oSes);
  vLeaveCriticalSection(w->oObj->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

// Appends one entry (the caller checked the lengths) under the lock.
rc_t rcAddEntry(cAlterSession* oObj, uint32_t iKind, const char* szName, const char* szEnable,
                const char* szDisable) {
  vEnterCriticalSection(oObj->oLock);
  void* rCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oObj->oParams, 1, &rCur);
  if (rc == 0) {
    tSesParam* r = static_cast<tSesParam*>(rCur);
    memset(r, 0, sizeof *r);
    r->iKind = iKind;
    r->iNumber = oObj->iNumber++;
    snprintf(r->szName, sizeof r->szName, "%s", szName);
    snprintf(r->szEnable, sizeof r->szEnable, "%s", szEnable);
    snprintf(r->szDisable, sizeof r->szDisable, "%s", szDisable);
    vAddNumRowsVector(oObj->oParams, 1);
  }
  vLeaveCriticalSection(oObj->oLock);
  return rc;
}

}  // namespace

rc_t rcAlterSession(cAlterSession** oNew, cOciSvc* oOciSvc) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cAlterSession* o = *oNew;
  o->oOciSvc = oOciSvc;
  rc = rcVector(&o->oParams, sizeof(tSesParam), kBulk, 0);
  if (rc == 0) rc = rcVector(&o->oSessions, sizeof(cOciSes*), kBulk, 0);
  if (rc == 0) rc = rcVector(&o->oHist, sizeof(tSesHist), kBulk, 0);
  if (rc == 0) rc = rcCriticalSection(&o->oLock);
  if (rc != 0) {
    QM_ABEND();
    vAlterSession(oNew);
  }
  return rc;
}

rc_t rcAddSesParams(cAlterSession* oObj, const char* szParamKey, const char* szEnableVal,
                    const char* szDisableVal) {
  assert(oObj != nullptr && "oObj");
  assert(szParamKey != nullptr && "szParamKey");
  assert(szEnableVal != nullptr && "szEnableVal");
  const char* szDisable = szDisableVal != nullptr ? szDisableVal : "";
  struct {
    const char* szWhat;
    const char* szText;
    int iLimit;
  } aChecks[] = {{"ParamName", szParamKey, kSesParamNameSize - 1},
                 {"Enabled-value", szEnableVal, kSesParamValueSize - 1},
                 {"Disabled-value", szDisable, kSesParamValueSize - 1}};
  for (const auto& c : aChecks) {
    size_t iLen = strlen(c.szText);
    if (iLen > static_cast<size_t>(c.iLimit)) {
      vPrintTooLong(oObj->oSingleton, c.iLimit, static_cast<int>(iLen), c.szWhat, static_cast<int>(iLen),
                    c.szText);
      QM_ABEND();
      return kRcOverrun;
    }
  }
  rc_t rc = rcAddEntry(oObj, kKindParam, szParamKey, szEnableVal, szDisable);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcAddSesEvents(cAlterSession* oObj, const char* szEnableVal) {
  assert(oObj != nullptr && "oObj");
  assert(szEnableVal != nullptr && "szEnableVal");
  size_t iLen = strlen(szEnableVal);
  if (iLen > static_cast<size_t>(kSesParamValueSize - 1)) {
    vPrintTooLong(oObj->oSingleton, kSesParamValueSize - 1, static_cast<int>(iLen), "Enabled-value",
                  static_cast<int>(iLen), szEnableVal);
    QM_ABEND();
    return kRcOverrun;
  }
  rc_t rc = rcAddEntry(oObj, kKindEvent, "", szEnableVal, "");
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcExecAlterSession(cAlterSession* oObj, cOciSes* oOciSes, int iWayToNext, uint32_t bHist) {
  assert(oObj != nullptr && "oObj");
  assert(oOciSes != nullptr && "oOciSes");
  tWalk w{oObj, oOciSes, iWayToNext, bHist};
  cVector* oRun = nullptr;  // the entries as the walk began
  rc_t rc = 0;
  // The statements run on a copy of the list, without its lock: the logons
  // of a pool growth and the ends of a shrink apply the list side by side.
  // A session being ended leaves the applied sessions first, so that no
  // catch-up walk uses it meanwhile.
  vEnterCriticalSection(oObj->oLock);
  if (iGetContinueFlag(oObj->oSingleton) != 0) {
    rc = rcCopyVector(&oRun, oObj->oParams);
    if (rc == 0 && bHist != 0 && iWayToNext == -1) vDeleteFromVector(oObj->oSessions, iCmpSession, &oOciSes);
  }
  vLeaveCriticalSection(oObj->oLock);
  if (rc == 0 && oRun != nullptr) {
    const bool bCatchUp = bHist != 0 && iWayToNext == 1;
    rc = rcForEachExVector(oRun, &w, iWayToNext, nullptr, rcOnRepeatAction, nullptr,
                           bCatchUp ? nullptr : rcPostRepeatAction, nullptr);
    // Entries added during the walk, under the lock (none, as a rule), then
    // the session joins the applied sessions, which later entries reach
    // through rcCoExecAlterSession.
    if (rc == 0 && bCatchUp) {
      vEnterCriticalSection(oObj->oLock);
      rc = rcForEachExVector(oObj->oParams, &w, 1, iIsAppliedAltSes, rcOnRepeatAction, nullptr, nullptr, nullptr);
      if (rc == 0) rc = rcPostRepeatAction(&w);
      vLeaveCriticalSection(oObj->oLock);
    }
  }
  vVector(&oRun);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCoExecAlterSession(cAlterSession* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = 0;
  vEnterCriticalSection(oObj->oLock);
  // The post action finds each session in the list already, so the list is
  // not changed while it is visited.
  const uint32_t iNumSessions = iNumRowsVector(oObj->oSessions);
  for (uint32_t i = 0; i < iNumSessions && rc == 0; i++) {
    tWalk w{oObj, *static_cast<cOciSes**>(lpGetRowVector(oObj->oSessions, i)), 1, 1};
    rc = rcForEachExVector(oObj->oParams, &w, 1, iIsAppliedAltSes, rcOnRepeatAction, nullptr,
                           rcPostRepeatAction, nullptr);
  }
  vLeaveCriticalSection(oObj->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

void vAlterSession(cAlterSession** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cAlterSession* o = *oObj;
  vDeleteCriticalSection(&o->oLock);
  vVector(&o->oParams);
  vVector(&o->oSessions);
  vVector(&o->oHist);
  vFreeRecord(oObj);
}
