/*
** One logged-on database session and its failover callback (see cOciSes.h).
**
** A session is built in the order the client library needs: environment and
** error object, server attachment, service context and transaction, user
** session, then our own set-up on it (start statistics, session parameters,
** failover callback). Its end walks the same way back. After a failover has
** ended anywhere in the process, only the sessions whose call the failover cut
** still talk to the server at their end; the others were taken over by the
** failover and are only freed.
*/
#include "qmLibs/cOciSes.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <chrono>

#include "qmLibs/cAlterSession.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cSesStats.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"

std::atomic<int32_t> bSessionsIntact{1};

namespace {

// Process-wide failover progress; changed only under the console lock.
int32_t gbFailoverInProgress = 0;
int32_t giFoRetries = 0;   // OCI_FO_ERROR events of the run, never reset
int32_t giFoLines = 0;     // failover lines printed so far

constexpr const char* kUnsetClientId = "UNSET_CLIENT_ID";
constexpr const char* kClientDateFmt = "YYYY-MM-DD HH24:MI:SS.FF3";
enum { kFoMessageSize = 256 };
constexpr unsigned kFoErrorPauseSec = 5;

// Sets a text attribute (user name, password, client identifier) on a
// handle; the wrapper never shows the value.
rc_t rcSetText(void* hndlp, ub4 iHtype, const char* szText, ub4 iAttr, cOciErr* oOciErr) {
  return rcAttrSet(hndlp, iHtype, const_cast<char*>(szText), static_cast<ub4>(strlen(szText)),
                   iAttr, oOciErr);
}

const char* szFoTypeName(ub4 iFoType) {
  switch (iFoType) {
    case OCI_FO_NONE: return "NONE";
    case OCI_FO_SESSION: return "SESSION";
    case OCI_FO_SELECT: return "SELECT";
    default: return "UNKNOWN";
  }
}

}  // namespace

/*------------------------------------------------------------------------
** Building and ending
*/
rc_t rcOciSes(cOciSes** oNew, const char* szDbAlias, const char* szUserName,
              const char* szPassWord, uint32_t iPrivilege, cAlterSession* oAlterSession,
              cSesStats* oSesStats, const char* szClientId, uint32_t iTafDelay) {
  assert(oNew != nullptr && "oNew");
  assert(szDbAlias != nullptr && "szDbAlias");
  assert(szUserName != nullptr && "szUserName");
  assert(szPassWord != nullptr && "szPassWord");
  // 1. the record with the process object, the connection's lists
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cOciSes* o = *oNew;
  o->oAlterSession = oAlterSession;
  o->oSesStats = oSesStats;

  // 2. environment and error object
  rc = rcCreateEnv(&o->envhp, &o->oOciErr, OCI_THREADED);
  if (rc != 0) goto failed;

  // 3. the server
  rc = rcAttachToServer(o->oOciErr, szDbAlias, &o->srvhp);
  if (rc != 0) goto failed;

  // 4. service context and transaction
  rc = rcHandleAlloc(reinterpret_cast<void**>(&o->svchp), OCI_HTYPE_SVCCTX, o->oOciErr);
  if (rc != 0) goto failed;
  rc = rcHandleAlloc(reinterpret_cast<void**>(&o->transhp), OCI_HTYPE_TRANS, o->oOciErr);
  if (rc != 0) goto failed;
  rc = rcAttrSet(o->svchp, OCI_HTYPE_SVCCTX, o->srvhp, 0, OCI_ATTR_SERVER, o->oOciErr);
  if (rc != 0) goto failed;
  rc = rcAttrSet(o->svchp, OCI_HTYPE_SVCCTX, o->transhp, 0, OCI_ATTR_TRANS, o->oOciErr);
  if (rc != 0) goto failed;

  // 5. the user session; without a user name the credentials are external
  rc = rcHandleAlloc(reinterpret_cast<void**>(&o->sesshp), OCI_HTYPE_SESSION, o->oOciErr);
  if (rc != 0) goto failed;
  if (szUserName[0] != '\0') {
    rc = rcSetText(o->sesshp, OCI_HTYPE_SESSION, szUserName, OCI_ATTR_USERNAME, o->oOciErr);
    if (rc != 0) goto failed;
    rc = rcSetText(o->sesshp, OCI_HTYPE_SESSION, szPassWord, OCI_ATTR_PASSWORD, o->oOciErr);
    if (rc != 0) goto failed;
  }

  // 6. the client identifier
  if (szClientId != nullptr && strcmp(szClientId, kUnsetClientId) != 0) {
    rc = rcSetText(o->sesshp, OCI_HTYPE_SESSION, szClientId, OCI_ATTR_CLIENT_IDENTIFIER,
                   o->oOciErr);
    if (rc != 0) goto failed;
  }

  // 7. log on
  {
    int32_t iSqlCode = 0;
    rc = rcSessionBegin(o->svchp, o->oOciErr, o->sesshp, &iSqlCode,
                        szUserName[0] != '\0' ? OCI_CRED_RDBMS : OCI_CRED_EXT, iPrivilege,
                        szUserName);
    if (rc != 0) goto failed;
  }
  o->bLoggedOn = 1;

  // 8. the session on the service context
  rc = rcAttrSet(o->svchp, OCI_HTYPE_SVCCTX, o->sesshp, 0, OCI_ATTR_SESSION, o->oOciErr);
  if (rc != 0) goto failed;

  // 9. the start snapshot of the statistics
  if (oSesStats != nullptr) {
    rc = rcSumUpNewSnapNew(oSesStats, o, &o->rStartSnap);
    if (rc != 0) goto failed;
  }

  // 10. the session parameters, recorded
  if (oAlterSession != nullptr) {
    rc = rcExecAlterSession(oAlterSession, o, 1, 1);
    if (rc != 0) goto failed;
  }

  // 11. failover
  o->iTafDelay = iTafDelay;
  rc = rcRegisterCbk(o, rcFailoverCbk);
  if (rc != 0) goto failed;

  // 12. done
  o->bBegun = 1;
  return 0;

failed:
  QM_ABEND();
  return rc;
}

rc_t rcOciSesInPool(void** ppvNew, void* const* apvArgs) {
  assert(ppvNew != nullptr && apvArgs != nullptr && "ppvNew, apvArgs");
  cOciSes* o = nullptr;
  rc_t rc = rcOciSes(&o, static_cast<const char*>(apvArgs[0]),
                     static_cast<const char*>(apvArgs[1]), static_cast<const char*>(apvArgs[2]),
                     static_cast<uint32_t>(reinterpret_cast<intptr_t>(apvArgs[3])),
                     static_cast<cAlterSession*>(apvArgs[4]), static_cast<cSesStats*>(apvArgs[5]),
                     static_cast<const char*>(apvArgs[6]),
                     static_cast<uint32_t>(reinterpret_cast<intptr_t>(apvArgs[7])));
  *ppvNew = o;
  if (rc != 0) QM_ABEND();
  return rc;
}

void vOciSes(cOciSes** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cOciSes* o = *oObj;
  const bool bTalk = bSessionsIntact.load() != 0 || o->bFailedInCall.load() != 0;

  // 1. no more failover reports for this session
  if (o->srvhp != nullptr && o->rFoCbk.callback_function != nullptr) rcRegisterCbk(o, nullptr);

  // 2. session parameters undone, statistics summed. A session whose build
  // stopped half-way also undoes what it recorded, so the list keeps no
  // history for a session that no longer exists.
  if (o->bBegun != 0 || o->bLoggedOn != 0) {
    o->bBegun = 0;
    if (o->oAlterSession != nullptr) rcExecAlterSession(o->oAlterSession, o, -1, 1);
    if (bTalk && o->rStartSnap != nullptr && o->oSesStats != nullptr)
      rcSumUpNewSnapDel(o->oSesStats, o, &o->rStartSnap);
  }
  // The start snapshot of a session taken over by a failover is only freed.
  if (o->rStartSnap != nullptr) {
    vSesSnap(o->oSingleton, &o->rStartSnap);
    o->rStartSnap = nullptr;
  }

  // 3. log off, unless the failover took the session over
  if (o->sesshp != nullptr && o->bLoggedOn != 0 && bTalk)
    vSessionEnd(o->svchp, o->oOciErr, o->sesshp);
  o->bLoggedOn = 0;

  // 4. handles; failing frees are warnings (printed by vHandleFree)
  vHandleFree(o->sesshp, OCI_HTYPE_SESSION);
  o->sesshp = nullptr;
  vHandleFree(o->transhp, OCI_HTYPE_TRANS);
  o->transhp = nullptr;
  vHandleFree(o->svchp, OCI_HTYPE_SVCCTX);
  o->svchp = nullptr;

  // 5. server, environment, record
  vDetachFromServer(&o->srvhp, o->oOciErr);
  if (o->envhp != nullptr || o->oOciErr != nullptr) vHandleFree(&o->envhp, &o->oOciErr);
  vFreeRecord(oObj);
}

void vOciSes(void** ppvObj) {
  if (ppvObj == nullptr) return;
  cOciSes* o = static_cast<cOciSes*>(*ppvObj);
  vOciSes(&o);
  *ppvObj = nullptr;
}

/*------------------------------------------------------------------------
** Pool visitors and the failover registration
*/
rc_t rcRegisterCbk(cOciSes* oObj, OCICallbackFailover rcCallback) {
  assert(oObj != nullptr && oObj->srvhp != nullptr && "oObj, srvhp");
  oObj->rFoCbk.callback_function = rcCallback;
  oObj->rFoCbk.fo_ctx = rcCallback != nullptr ? oObj : nullptr;
  rc_t rc = rcAttrSet(oObj->srvhp, OCI_HTYPE_SERVER, &oObj->rFoCbk, 0, OCI_ATTR_FOCBK,
                      oObj->oOciErr);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcBreakSes(void* pvOciSes, void* /*pvArg*/) {
  cOciSes* o = static_cast<cOciSes*>(pvOciSes);
  assert(o != nullptr && "oObj");
  if (o->srvhp == nullptr) return 0;
  // A worker may be running a call on the session with the session's error
  // handle, and an error handle serves one thread at a time: the break
  // reports into one of its own.
  cOciErr* oBreakErr = nullptr;
  rc_t rc = rcOciErr(&oBreakErr, o->envhp);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  vBreak(o->srvhp, oBreakErr);
  vOciErr(&oBreakErr);
  return 0;
}

rc_t rcCommitTransSes(void* pvOciSes, void* /*pvArg*/) {
  cOciSes* o = static_cast<cOciSes*>(pvOciSes);
  assert(o != nullptr && "oObj");
  rc_t rc = rcTransCommit(o->svchp, o->oOciErr);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcStartTransSes(void* pvOciSes, void* pvArg) {
  cOciSes* o = static_cast<cOciSes*>(pvOciSes);
  assert(o != nullptr && pvArg != nullptr && "oObj, flags");
  rc_t rc = rcTransCommit(o->svchp, o->oOciErr);
  if (rc == 0) rc = rcTransStart(o->svchp, *static_cast<const ub4*>(pvArg), o->oOciErr);
  if (rc != 0) QM_ABEND();
  return rc;
}

/*------------------------------------------------------------------------
** The failover callback
*/
sb4 rcFailoverCbk(void* svchp, void* envhp, void* pvObj, ub4 iFoType, ub4 iFoEvent) {
  cOciSes* oObj = static_cast<cOciSes*>(pvObj);
  assert(oObj != nullptr && "oObj");
  assert(svchp == oObj->svchp && "svchp == oObj->svchp");
  assert(envhp == oObj->envhp && "envhp == oObj->envhp");
  cSingleton* oSingleton = oObj->oSingleton;
  char szMsg[kFoMessageSize];
  char szTraceText[kFoMessageSize];
  const char* szTrace = nullptr;  // the message, when it also goes to the trace
  bool bApply = false;            // apply the session parameters again
  rc_t rcAlter = 0;
  int iAlterLine = 0;

  vEnterCriticalSection(oSingleton->oSafeConsole);
  switch (iFoEvent) {
    case OCI_FO_BEGIN:
      snprintf(szMsg, sizeof szMsg, "Failing over (fo_type=%s) ... Please stand by.",
               szFoTypeName(iFoType));
      if (gbFailoverInProgress == 0) {
        szTrace = szMsg;
        gbFailoverInProgress = 1;
      }
      break;
    case OCI_FO_ERROR:
      giFoRetries++;
      snprintf(szMsg, sizeof szMsg, "Failover error gotten. Retried %d time(s). Sleeping.",
               giFoRetries);
      break;
    case OCI_FO_END:
    case OCI_FO_REAUTH:
      if (iFoEvent == OCI_FO_END) {
        snprintf(szMsg, sizeof szMsg, "Failover ended ... resuming services. %d times retried.",
                 giFoRetries);
        if (gbFailoverInProgress != 0) {
          szTrace = szMsg;
          gbFailoverInProgress = 0;
        }
      } else {
        snprintf(szMsg, sizeof szMsg, "Failed over user. Resuming services.");
      }
      bSessionsIntact.store(0);
      if (oObj->bInCall.load() != 0) oObj->bFailedInCall.store(1);
      bApply = oObj->oAlterSession != nullptr;
      break;
    case OCI_FO_ABORT:
      snprintf(szMsg, sizeof szMsg, "Failover aborted. Failover will not take place.");
      szTrace = szMsg;
      break;
    default:
      snprintf(szMsg, sizeof szMsg, "Bad failover (fo_event=%d).", static_cast<int>(iFoEvent));
      szTrace = szMsg;
      break;
  }
  if (szTrace != nullptr) {
    snprintf(szTraceText, sizeof szTraceText, "%s", szTrace);
    szTrace = szTraceText;
  }

  // The parameters are applied again outside the console lock: the walk
  // takes the list's lock, and a walk of another thread may be printing
  // under the console lock while it holds the list's lock.
  if (bApply) {
    vLeaveCriticalSection(oSingleton->oSafeConsole);
    iAlterLine = __LINE__; rcAlter = rcExecAlterSession(oObj->oAlterSession, oObj, 1, 0);
    vEnterCriticalSection(oSingleton->oSafeConsole);
  }

  // 1. a failed re-application replaces the message
  if (rcAlter != 0) {
    snprintf(szMsg, sizeof szMsg, "Failed to alter session parameters.(%s-%d) ", __FILE__,
             iAlterLine);
    gErrLine.store(iAlterLine);
  }
  // 2. the client's date and time
  char szDate[kOciDateTimeTextSize];
  int iDateLine = __LINE__; rc_t rcDate = rcGetClientDateTime(oObj->oOciErr, szDate, kClientDateFmt);
  if (rcDate != 0) {
    const int iLine = iDateLine;
    snprintf(szMsg, sizeof szMsg, "Failed to alter session parameters.(%s-%d) ", __FILE__, iLine);
    gErrLine.store(iLine);
    szDate[0] = '\0';
  }
  // 3. the line, with a line feed before the first of the process
  iPrintSafeConsole(oSingleton, "%s%s [%s] %s\n", giFoLines == 0 ? "\n" : "", "Information -",
                    szDate, szMsg);
  giFoLines++;
  // 4. the trace
  if (szTrace != nullptr) iTraceA(oSingleton, "[%s] %s\n", "TAF", szTrace);
  vLeaveCriticalSection(oSingleton->oSafeConsole);

  // 5. pause outside the lock
  if (iFoEvent == OCI_FO_BEGIN && oObj->iTafDelay != 0)
    std::this_thread::sleep_for(std::chrono::seconds(oObj->iTafDelay));
  if (iFoEvent == OCI_FO_ERROR) {
    std::this_thread::sleep_for(std::chrono::seconds(kFoErrorPauseSec));
    return OCI_FO_RETRY;
  }
  return 0;
}
