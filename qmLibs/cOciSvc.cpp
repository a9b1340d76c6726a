/*
** The service object: the connection of ulx, its creation from the
** environment and the connect string, its pool-wide operations and its
** close with the run's totals (see cOciSvc.h).
*/
#include "qmLibs/cOciSvc.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "qmLibs/cAlterSession.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cMutexes.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cPdh.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSesStats.h"
#include "qmLibs/cSigInt.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cThread.h"
#include "qmLibs/cThreadKey.h"
#include "qmLibs/cTimer.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/tTmStats.h"

namespace {

const char kErr[] = "Error -";
const char kTag[] = "OCI";
const char kDefClientId[] = "RE_ZUD_OVIVOV";
const char kCltDateFmt[] = "YYYY-MM-DD HH24:MI:SS TZH:TZM";
// Timer-queue flag: the callback may run on an I/O thread.
constexpr uint32_t kTimerIoThread = 0x1;

// The process-wide copies of the logon values the session pool receives;
// they live while sessions can be made. The password is wiped at close.
char gszUserName[kUserNameSize];
char gszPassWord[kPassWordSize];
char gszDbAlias[kDbAliasSize];
int32_t giPrivilege;

// Every live session of the pool, lent out or not (see rcSvcSesInPool).
std::mutex gSesMutex;
std::vector<cOciSes*> gSessions;

// A message to the user: under the console lock once the process object
// exists, straight to the output stream before.
void vOut(const cOciSvc* o, const char* szFmt, ...) QM_PRINTF(2, 3);
void vOut(const cOciSvc* o, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  iVPrintSafeConsole(o != nullptr ? o->oSingleton : nullptr, szFmt, ap);
  va_end(ap);
}

void vTrace(const cOciSvc* o, const char* szFmt, ...) QM_PRINTF(2, 3);
void vTrace(const cOciSvc* o, const char* szFmt, ...) {
  if (o->oSingleton == nullptr) return;
  va_list ap;
  va_start(ap, szFmt);
  iVTraceA(o->oSingleton, szFmt, ap);
  va_end(ap);
}

// The too-long message of every length limit. A password is never shown.
void vTooLong(const cOciSvc* o, int iLimit, size_t iFound, const char* szName,
              const char* szText) {
  if (strcmp(szName, "PASSWORD") == 0) szText = "********";
  int iShow = static_cast<int>(strnlen(szText, iFound));
  vPrintTooLong(o != nullptr ? o->oSingleton : nullptr, iLimit, static_cast<int>(iFound), szName, iShow,
                szText);
}

// Copies szSrc into szDst (iSize bytes with the terminator) or refuses it
// with the too-long message and 26.
rc_t rcCopyLimited(const cOciSvc* o, char* szDst, size_t iSize, const char* szSrc,
                   const char* szName) {
  size_t n = strlen(szSrc);
  if (n >= iSize) {
    vTooLong(o, static_cast<int>(iSize - 1), n, szName, szSrc);
    return kRcOverrun;
  }
  memcpy(szDst, szSrc, n + 1);
  return kRcOk;
}

// _DB_BLOCK_SIZE: a power of two from 2048 to 32768, with an optional unit.
rc_t rcEnvDbBlockSize(cOciSvc* o) {
  o->iDbBlockSize = 8192;
  const char* v = szEnv("_DB_BLOCK_SIZE");
  if (v == nullptr) return kRcOk;
  uint64_t n = 0;
  rc_t rc = rcNumWithAuxUnitToUint64(v, &n);
  if (rc != kRcOk) return rc;
  if (n < 2048 || n > 32768 || (n & (n - 1)) != 0) {
    char szValue[24];
    snprintf(szValue, sizeof szValue, "%" PRIu64, n);
    vPrintEnvRange(o->oSingleton, "_DB_BLOCK_SIZE", 2048, 32768, szValue);
    return kRcOutOfRange;
  }
  o->iDbBlockSize = static_cast<uint32_t>(n);
  return kRcOk;
}

// "'<value>'" of a mask variable (or its default) into szDst, refused with
// the too-long message when the quoted text passes iLimit bytes.
rc_t rcQuotedMask(const cOciSvc* o, const char* szName, const char* szDefault, size_t iLimit,
                  char* szDst, size_t iSize) {
  const char* v = szEnv(szName);
  if (v == nullptr) v = szDefault;
  size_t n = strlen(v) + 2;
  if (n > iLimit || n >= iSize) {
    std::vector<char> quoted(n + 1);
    snprintf(quoted.data(), quoted.size(), "'%s'", v);
    vTooLong(o, static_cast<int>(iLimit), n, szName, quoted.data());
    return kRcOverrun;
  }
  snprintf(szDst, iSize, "'%s'", v);
  return kRcOk;
}

// Runs one statement as execute-only through the statement call and frees
// it again. poOciSes null: a session from the pool.
rc_t rcExecStmt(cOciSvc* o, cOciSes** poOciSes, const char* szTag, cBind* oBind,
                uint32_t iMaxRetry, cVector* oRowVector, const char* szStmt) {
  cOciStmt* oStmt = nullptr;
  rc_t rc = rcOciStmtList(&oStmt,
                          {.oOciSvc = o,
                           .poOciSes = poOciSes,
                           .szStmtTag = szTag,
                           .oBind = oBind,
                           .iMaxRetry = iMaxRetry,
                           .oRowVector = oRowVector},
                          "%s", szStmt);
  vOciStmt(&oStmt);
  return rc;
}

// Appends one bind to a list made on the connection's error object.
rc_t rcBindOne(cBind* oBind, const char* szName, void* pv, uint32_t iSize, uint16_t iDty,
               void* pInd = nullptr, ub2* pLen = nullptr, uint32_t iSkip = 0,
               uint32_t iIndSkip = 0) {
  return rcAddBindFull(oBind, szName, pv, iSize, iDty, pInd, pLen, nullptr, iSkip, iIndSkip);
}

// The calls of one side-by-side resize of the session pool, run on idle
// workers of the connection's "cThread" pool (vRunOnWorkers).
struct tWorkerBatch {
  cPool* oWorkers;
  tOneItemFnc vOne;
  void* pvOneCtx;
  std::mutex oMutex;
  std::condition_variable oDone;  // signalled under oMutex as iLeft falls
  int32_t iLeft;                  // calls posted and not yet returned
};
struct tWorkerCall {
  tWorkerBatch* rBatch;
  cThread* oThread;
  int32_t i;
};

rc_t rcNoJob(void* /*pvArg*/) { return kRcOk; }

// The call runs as the job's completion, which runs whether or not the
// continue flag is set: a session ends after a break too. The worker goes
// back first; the batch is left alone once iLeft is 0 (its owner returns).
void vWorkerCallDone(void* pvCall) {
  tWorkerCall* c = static_cast<tWorkerCall*>(pvCall);
  tWorkerBatch* b = c->rBatch;
  b->vOne(b->pvOneCtx, c->i);
  rcPushPoolItem(b->oWorkers, c->oThread);
  std::lock_guard<std::mutex> oHold(b->oMutex);
  --b->iLeft;
  b->oDone.notify_all();
}

// The session pool's runner: the logons of a growth and the ends of a
// shrink wait for the server, each on an idle worker (making a thread for
// each costs about as much as a session's end); a call that finds no idle
// worker runs on this thread, as does the first.
void vRunOnWorkers(void* pvSvc, int32_t n, tOneItemFnc vOne, void* pvOneCtx) {
  cOciSvc* o = static_cast<cOciSvc*>(pvSvc);
  tWorkerBatch b;
  b.oWorkers = o->oThrPoolMain;
  b.vOne = vOne;
  b.pvOneCtx = pvOneCtx;
  b.iLeft = 0;
  std::vector<tWorkerCall> aCalls(static_cast<size_t>(n));
  std::vector<int32_t> aLeft;
  for (int32_t i = 1; i < n; ++i) {
    void* pv = nullptr;
    if (b.oWorkers != nullptr) vTryPopPoolItem(b.oWorkers, &pv);
    if (pv == nullptr) {
      aLeft.push_back(i);
      continue;
    }
    aCalls[static_cast<size_t>(i)] = {&b, static_cast<cThread*>(pv), i};
    {
      std::lock_guard<std::mutex> oHold(b.oMutex);
      ++b.iLeft;
    }
    rcPostThreadJob(static_cast<cThread*>(pv), nullptr, rcNoJob, nullptr, vWorkerCallDone,
                    &aCalls[static_cast<size_t>(i)]);
  }
  vOne(pvOneCtx, 0);
  for (int32_t i : aLeft) vOne(pvOneCtx, i);
  std::unique_lock<std::mutex> oHold(b.oMutex);
  b.oDone.wait(oHold, [&b] { return b.iLeft == 0; });
}

}  // namespace

/*------------------------------------------------------------------------
** The session pool's item constructor and destructor
*/
rc_t rcSvcSesInPool(void** ppvNew, void* const* apvArgs) {
  rc_t rc = rcOciSesInPool(ppvNew, apvArgs);
  if (rc != kRcOk) return rc;
  std::lock_guard<std::mutex> oHold(gSesMutex);
  gSessions.push_back(static_cast<cOciSes*>(*ppvNew));
  return kRcOk;
}

void vSvcSesInPool(void** ppvObj) {
  if (ppvObj != nullptr && *ppvObj != nullptr) {
    std::lock_guard<std::mutex> oHold(gSesMutex);
    for (size_t i = 0; i < gSessions.size(); ++i) {
      if (gSessions[i] == *ppvObj) {
        gSessions.erase(gSessions.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  vOciSes(ppvObj);
}

/*------------------------------------------------------------------------
** Creation
*/
namespace {

// Steps 1 to 3: the settings read before the client library is bound.
rc_t rcReadEarlySettings(cOciSvc* o) {
  o->szShowCltDtm = szEnv("SHOWCLTDTM");
  o->szShowStat = szEnv("SHOWSTAT");
  rc_t rc = rcEnvDbBlockSize(o);
  if (rc != kRcOk) return rc;
  if ((rc = rcTmInitial(&o->rTmStats, 1)) != kRcOk) return rc;
  if ((rc = rcTmStart(&o->rTmStats, 0)) != kRcOk) return rc;
  if ((rc = rcEnvUint(o->oSingleton, "BULK_SIZE", 1, UINT32_MAX, 100, &o->iBulkSize)) != 0)
    return rc;
  if ((rc = rcEnvUint(o->oSingleton, "MIN_BULK_SIZE", 1, UINT32_MAX, 1, &o->iMinBulkSize)) != 0)
    return rc;
  if ((rc = rcEnvUint(o->oSingleton, "FEEDBACK", 0, UINT32_MAX, 10, &o->iFeedback)) != 0)
    return rc;
  // A buffer of its own: the bind list may convert the text in place.
  void* pv = nullptr;
  if ((rc = rcAllocCnt(o->oSingleton, 2, 1, &pv)) != kRcOk) return rc;
  o->szNmEncls = static_cast<char*>(pv);
  if (szEnv("NMENCLS") != nullptr) o->szNmEncls[0] = '"';
  if ((rc = rcEnvUint(o->oSingleton, "SERVEROUTPUT", 1, INT32_MAX, 0, &o->iServerOutput)) != 0)
    return rc;
  o->szFbqScn = szEnv("FBQSCN");
  o->szFbqTime = szEnv("FBQTIME");
  return kRcOk;
}

// Steps 4 to 9: the client library, the environment, the character set,
// the thread services.
rc_t rcOpenClient(cOciSvc* o) {
  vTrace(o, "[%s] %s\n", kTag, "Now loading the DLL...");
  rc_t rc = rcImportOciLibrary(o->szOciVer, o->szExePath, &o->iExePath, o->szOciPath,
                               &o->iOciPath);
  if (rc != kRcOk) return rc;
  if (szEnv("SHOWVERS") != nullptr) {
    vOut(o, "プロセスの位置は %*s です。\n", o->iExePath, o->szExePath);
    vOut(o, "ＯＣＩの位置は %*s です。\n", o->iOciPath, o->szOciPath);
  }
  if (bOutIsConsole()) vOut(o, "ＯＣＩの初期化中...\r");
  if ((rc = rcCreateEnv(&o->envhp, &o->oOciErr, OCI_THREADED | OCI_OBJECT)) != kRcOk) return rc;
  uint32_t iCsId = 0;
  if ((rc = rcEnvUint(o->oSingleton, "CHARSETID", 0, 65535, 0, &iCsId)) != kRcOk) return rc;
  o->iCharsetId = static_cast<uint16_t>(iCsId);
  if (o->iCharsetId == 0) {
    ub2 iEnvCsId = 0;
    rc = rcAttrGet(o->envhp, OCI_HTYPE_ENV, &iEnvCsId, nullptr, OCI_ATTR_ENV_CHARSET_ID,
                   o->oOciErr);
    if (rc != kRcOk) return rc;
    o->iCharsetId = iEnvCsId;
  }
  if ((rc = rcNlsCharSetIdToName(o->szCharsetName, o->iCharsetId, o->oOciErr)) != kRcOk)
    return rc;
  vOut(o, "クライアント・キャラクタセットID は %u (%s) です。\n", o->iCharsetId, o->szCharsetName);
  vTrace(o, "[%s] Client charset-ID is %u (%s).\n", kTag, o->iCharsetId, o->szCharsetName);
  gOci.OCIThreadProcessInit();
  if ((rc = rcThreadInit(o->oOciErr)) != kRcOk) return rc;
  if ((rc = rcThreadKey(&o->oThreadKey, o->oOciErr)) != kRcOk) return rc;
  return rcMutexes(&o->oMutexes, o->oOciErr);
}

// Steps 10 to 13: the connect string, the process-wide copies, whom the
// program connects as.
rc_t rcResolveLogon(cOciSvc* o, const char* szConnStr) {
  rc_t rc = rcConnStr(&o->oConnStr, szConnStr);
  if (rc != kRcOk) return rc;
  const cConnStr* c = o->oConnStr;
  if ((rc = rcCopyLimited(o, gszUserName, sizeof gszUserName, c->szUserName, "USERNAME")) != 0 ||
      (rc = rcCopyLimited(o, gszPassWord, sizeof gszPassWord, c->szPassWord, "PASSWORD")) != 0 ||
      (rc = rcCopyLimited(o, gszDbAlias, sizeof gszDbAlias, c->szDbAlias, "DBALIAS")) != 0)
    return rc;
  giPrivilege = c->iPrivilege;
  if (bOutIsConsole()) {
    if (gszDbAlias[0] != '\0') {
      vOut(o, "ネット・サービス名 %s を解決中...\r", gszDbAlias);
    } else {
      vOut(o, "IPC接続を解決中...\r");
    }
  }
  if (giPrivilege == kPrivSysDba || giPrivilege == kPrivSysOper) {
    vOut(o, "特権ユーザとして接続します。\nしばらくお待ちください...\n");
  } else if (gszDbAlias[0] != '\0') {
    vOut(o, "ネット・サービス名:%s へユーザ名:%s として接続します。\nしばらくお待ちください...\n",
         gszDbAlias, gszUserName);
  } else {
    vOut(o, "ユーザ名:%s として接続します。\nしばらくお待ちください...\n", gszUserName);
  }
  vTrace(o, "[%s] Attempting to attach to \"%s\".\n", kTag, gszDbAlias);
  vTrace(o, "[%s] Starting sessions by \"%s\".\n", kTag, gszUserName);
  return kRcOk;
}

// Steps 15 to 19: the session parameters from the environment.
rc_t rcFillSessionParams(cOciSvc* o) {
  rc_t rc = rcAlterSession(&o->oAlterSession, o);
  if (rc != kRcOk) return rc;
  const char* szId = szEnv("CLIENT_ID");
  rc = rcCopyLimited(o, o->szClientId, sizeof o->szClientId,
                     szId != nullptr ? szId : kDefClientId, "CLIENT_ID");
  if (rc != kRcOk) return rc;
  if (szEnv("SQL_TRACE") != nullptr &&
      (rc = rcAddSesParams(o->oAlterSession, "sql_trace", "true", "false")) != kRcOk)
    return rc;
  if (const char* v = szEnv("EVENTS"); v != nullptr &&
                                       (rc = rcAddSesEvents(o->oAlterSession, v)) != kRcOk)
    return rc;
  char szDate[64];
  char szTs[64];
  char szTsTz[64];
  if ((rc = rcQuotedMask(o, "DATE_MASK", "YYYYMMDDHH24MISS", 30, szDate, sizeof szDate)) != 0 ||
      (rc = rcQuotedMask(o, "TIMESTAMP_MASK", "YYYYMMDDHH24MISSXFF", 50, szTs, sizeof szTs)) != 0 ||
      (rc = rcQuotedMask(o, "TIMESTAMP_TZ_MASK", "YYYYMMDDHH24MISSXFFTZHTZM", 50, szTsTz,
                         sizeof szTsTz)) != 0)
    return rc;
  if ((rc = rcAddSesParams(o->oAlterSession, "nls_date_format", szDate, szDate)) != kRcOk)
    return rc;
  if (iCmpCompat(o, "0900", 4) >= 0) {
    if ((rc = rcAddSesParams(o->oAlterSession, "nls_timestamp_format", szTs, szTs)) != kRcOk ||
        (rc = rcAddSesParams(o->oAlterSession, "nls_timestamp_tz_format", szTsTz, szTsTz)) !=
            kRcOk)
      return rc;
  }
  static const char* const kPlain[][2] = {{"CURSOR_SHARING", "cursor_sharing"},
                                          {"SORT_AREA_SIZE", "sort_area_size"},
                                          {"OPTIMIZER_MODE", "optimizer_mode"}};
  for (const auto& p : kPlain) {
    const char* v = szEnv(p[0]);
    if (v != nullptr && (rc = rcAddSesParams(o->oAlterSession, p[1], v, nullptr)) != kRcOk)
      return rc;
  }
  return kRcOk;
}

// TAF_DELAY_TIME: seconds from 0 to 600; anything else is 60.
uint32_t iTafDelayTime() {
  const char* v = szEnv("TAF_DELAY_TIME");
  if (v == nullptr) return 60;
  int64_t n = 0;
  if (!bSignedText(v, &n) || n < 0 || n > 600) return 60;
  return static_cast<uint32_t>(n);
}

// Steps 20 to 26: statistics, the pools (the first session logs on), the
// release through that session, the banner.
rc_t rcOpenPools(cOciSvc* o) {
  rc_t rc = rcSesStats(&o->oSesStats, o);
  if (rc != kRcOk) return rc;
  if ((rc = rcThreadPool(&o->oThrPoolMain, 1)) != kRcOk) return rc;
  uint32_t iTafDelay = iTafDelayTime();
  rc = rcPool(&o->oSesPool, "cOciSes", rcSvcSesInPool, vSvcSesInPool, 1, 8,
              static_cast<void*>(gszDbAlias), static_cast<void*>(gszUserName),
              static_cast<void*>(gszPassWord),
              reinterpret_cast<void*>(static_cast<intptr_t>(giPrivilege)),
              static_cast<void*>(o->oAlterSession), static_cast<void*>(o->oSesStats),
              static_cast<void*>(o->szClientId),
              reinterpret_cast<void*>(static_cast<intptr_t>(iTafDelay)));
  if (rc != kRcOk) return rc;
  // The further sessions log on side by side: each logon waits for the
  // server, and the units wait for the last one.
  vMakePoolItemsSideBySide(o->oSesPool);
  vRunPoolItemsOn(o->oSesPool, vRunOnWorkers, o);
  void* pv = nullptr;
  if ((rc = rcPopPoolItem(o->oSesPool, &pv)) != kRcOk) return rc;
  cOciSes* oSes = static_cast<cOciSes*>(pv);
  rc = rcServerVersion(oSes->oOciErr, oSes->svchp, OCI_HTYPE_SVCCTX, o->szServerVersion,
                       o->szCompat);
  rc_t rcPush = rcPushPoolItem(o->oSesPool, pv);
  if (rc == kRcOk) rc = rcPush;
  if (rc != kRcOk) return rc;
  vOut(o, "%s\n", o->szServerVersion);
  if (szEnv("SHOWVERS") != nullptr) {
    vOut(o, "ＯＣＩのバージョンは %s です。\n", o->szOciVer);
    vOut(o, "サーバのバージョンは %s です。\n", o->szCompat);
  }
  char szBanner[kServerVersionSize];
  snprintf(szBanner, sizeof szBanner, "%s", o->szServerVersion);
  for (char* p = szBanner; *p != '\0'; ++p)
    if (*p == '\n') *p = ' ';
  vTrace(o, "[%s] ClientVersion() retrieved %s\n", kTag, o->szOciVer);
  vTrace(o, "[%s] %s\n", kTag, szBanner);
  return kRcOk;
}

// Steps 29 and 30: Ctrl-C and the ten-second timer.
rc_t rcHookAndTimer(cOciSvc* o) {
  rc_t rc = rcSigInt(&o->oSigInt, SIGINT, o, rcOnSigIntSvc);
  if (rc != kRcOk) return rc;
  if ((rc = rcPdh(&o->oPdh)) != kRcOk) return rc;
  if ((rc = rcTimer(&o->oTimer)) != kRcOk) return rc;
  return rcAddQueueTimer(o->oTimer, vOciSvcTimerCbk, kTimerIoThread, o);
}

// Steps 14 to 30, with the first server handle in *srvhp (the caller
// detaches it whatever happens).
rc_t rcOpenServer(cOciSvc* o, OCIServer** srvhp) {
  rc_t rc = rcAttachToServer(o->oOciErr, gszDbAlias, srvhp);
  if (rc != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcServerVersion(o->oOciErr, *srvhp, OCI_HTYPE_SERVER, o->szServerVersion,
                            o->szCompat)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcFillSessionParams(o)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcOpenPools(o)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcCheckPrivsForCatalog(o)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcPostOpenSession(o)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  if ((rc = rcHookAndTimer(o)) != kRcOk) {
    QM_ABEND_AS("rcOciSvc");
    return rc;
  }
  return kRcOk;
}

}  // namespace

rc_t rcOciSvc(cOciSvc** oNew, const char* szConnStr) {
  assert(oNew != nullptr && "oNew");
  assert(szConnStr != nullptr && "szConnStr");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cOciSvc* o = *oNew;
  new (&o->iOutBytes) std::atomic<int64_t>(0);
  rc = rcReadEarlySettings(o);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if ((rc = rcOpenClient(o)) != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if ((rc = rcResolveLogon(o, szConnStr)) != kRcOk) {
    QM_ABEND();
    return rc;
  }
  OCIServer* srvhp = nullptr;
  rc = rcOpenServer(o, &srvhp);
  vDetachFromServer(&srvhp, o->oOciErr);
  return rc;
}

/*------------------------------------------------------------------------
** Steps of the creation
*/
rc_t rcCheckPrivsForCatalog(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, oObj);
  static const char* const kViews[] = {"V_$SESSION", "V_$MYSTAT", "V_$STATNAME"};
  for (size_t i = 0; rc == kRcOk && i < 3; ++i)
    rc = rcAddPrivsGiven(oPrivs, "SYS", kViews[i], "SELECT", 0);
  if (rc == kRcOk) rc = rcCheckPrivsGiven(oPrivs, nullptr, nullptr);
  if (rc == kRcOk) {
    oObj->bSesPriv = iGetPrivsGiven(oPrivs, 0) != 0;
    oObj->bStatPriv = iGetPrivsGiven(oPrivs, 1) != 0 && iGetPrivsGiven(oPrivs, 2) != 0;
  }
  vPrivsGiven(&oPrivs);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// Post-open step 1: user, global name, audit id and server date.
rc_t rcLogonFacts(cOciSvc* o, uint32_t* piAudsid) {
  cBind* oBind = nullptr;
  OCIDate rDate;
  memset(&rDate, 0, sizeof rDate);
  rc_t rc = rcBind(&oBind, o->oOciErr);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_user", o->szUser, sizeof o->szUser, SQLT_STR);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_global_name", o->szGlobalName, sizeof o->szGlobalName, SQLT_STR);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_audsid", piAudsid, 4, SQLT_UIN);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_sysdate", &rDate, sizeof rDate, SQLT_ODT);
  if (rc == kRcOk)
    rc = rcExecStmt(o, nullptr, nullptr, oBind, 0, nullptr,
                    "begin dbms_output.enable (1000000);select user, global_name into :b_user, "
                    ":b_global_name from global_name; select userenv('sessionid') into :b_audsid "
                    "from dual; select sysdate into :b_sysdate from dual; end;");
  vBind(&oBind);
  if (rc == kRcOk) rc = QM_OCI_DATE_TO_TEXT(&rDate, o->szSrvDate, o->oOciErr);
  return rc;
}

// Post-open step 4: the server type of the own session (null: nothing).
rc_t rcServerType(cOciSvc* o, uint32_t* piAudsid) {
  cBind* oBind = nullptr;
  char szServer[10] = {0};
  sb2 iInd = -1;
  rc_t rc = rcBind(&oBind, o->oOciErr);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_server", szServer, sizeof szServer, SQLT_STR, &iInd);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_audsid", piAudsid, 4, SQLT_UIN);
  if (rc == kRcOk)
    rc = rcExecStmt(o, nullptr, nullptr, oBind, 0, nullptr,
                    "begin select server into :b_server from v$session where type = 'USER' and "
                    "status = 'ACTIVE' and audsid = :b_audsid and username = user and "
                    "last_call_et = 0; exception when no_data_found then  :b_server := NULL; end;");
  vBind(&oBind);
  if (rc == kRcOk && iInd != -1) vOut(o, "サーバー・タイプは %s です。             \n", szServer);
  return rc;
}

// Post-open steps 8 to 10: the schema worked on.
rc_t rcSourceUser(cOciSvc* o) {
  char szLocalSrcUser[kSvcUserSize];
  const char* v = szEnv("SRC_USER");
  if (v != nullptr) {
    if (lpStrPbrkSjis(v, "\"-") != nullptr) {
      vOut(o,
           "%s 環境変数 %s へスキーマ・オブジェクト名としては無効な文字が指定されました。無効文字の集合：[%s]、%s "
           "へ指定された文字列：%s\n",
           kErr, "SRC_USER", "\"-", "SRC_USER", v);
      return kRcEnvUnset;
    }
    rc_t rc = rcCopyLimited(o, szLocalSrcUser, sizeof szLocalSrcUser, v, "SRC_USER");
    if (rc != kRcOk) return rc;
  } else {
    snprintf(szLocalSrcUser, sizeof szLocalSrcUser, "%s", o->szUser);
  }
  // The login user comes from the server: an empty name is its failure,
  // not a programmer's.
  if (szLocalSrcUser[0] == '\0') {
    vOut(o, "%s 対象スキーマ名が空です。サーバから返されたユーザ名を確認してください。\n", kErr);
    return kRcOutOfRange;
  }
  cBind* oBind = nullptr;
  rc_t rc = rcBind(&oBind, o->oOciErr);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_i_src_user", szLocalSrcUser, sizeof szLocalSrcUser, SQLT_STR);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_i_nmencls", o->szNmEncls, 2, SQLT_STR);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_o_src_user", o->szSrcUser, sizeof o->szSrcUser, SQLT_STR);
  if (rc == kRcOk)
    rc = rcExecStmt(o, nullptr, nullptr, oBind, 0, nullptr,
                    "begin if substrb(:b_i_nmencls,1,1) = chr(34) then select username into "
                    ":b_o_src_user from all_users where username = :b_i_src_user; else select "
                    "username into :b_o_src_user from all_users where username = "
                    "upper(:b_i_src_user); end if; exception when no_data_found then "
                    "raise_application_error ( -20020,'Specified user ' || :b_i_src_user || ' is "
                    "not exists.'); end;");
  vBind(&oBind);
  if (rc == kRcOk) vOut(o, "対象スキーマは %s です。\n", o->szSrcUser);
  return rc;
}

}  // namespace

rc_t rcPostOpenSession(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  assert(oObj->oConnStr != nullptr && "oObj->oConnStr");
  cOciSvc* o = oObj;
  uint32_t iAudsid = 0;
  rc_t rc = rcLogonFacts(o, &iAudsid);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  char szAlias[kDbAliasSize];
  if ((rc = rcCopyLimited(o, szAlias, sizeof szAlias, o->oConnStr->szDbAlias, "DBALIAS")) != 0) {
    QM_ABEND();
    return rc;
  }
  const char* szAs = o->oConnStr->iPrivilege == kPrivSysDba    ? " (as SYSDBA)"
                     : o->oConnStr->iPrivilege == kPrivSysOper ? " (as SYSOPER)"
                                                               : "";
  // Room for the longest user, global name and suffix: nothing is cut.
  char szWho[kSvcUserSize + kGlobalNameSize + 16];
  snprintf(szWho, sizeof szWho, "%s@%s%s", o->szUser, o->szGlobalName, szAs);
  vOut(o, "接続先は %s (ネット・サービス名:%s) です。\n", szWho, szAlias[0] != '\0' ? szAlias : "無指定");
  vTrace(o, "[%s] Connected to %s (Net Service Name is %s).\n", kTag, szWho,
         szAlias[0] != '\0' ? szAlias : "unspecified");
  if (o->bSesPriv && (rc = rcServerType(o, &iAudsid)) != kRcOk) {
    QM_ABEND();
    return rc;
  }
  vOut(o, "監査接続ＩＤは %u です。\n", iAudsid);
  vOut(o, "サーバーの日付時刻は %s です。\n", o->szSrvDate);
  if ((rc = rcGetClientDateTime(o->oOciErr, o->szCltDateOpen, kCltDateFmt)) != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if (o->szShowCltDtm != nullptr) vOut(o, "クライアントの日付時刻は %s です。\n", o->szCltDateOpen);
  rc = rcGetRepLenOfDateTime(o, "to_date", "29991231235959", "DATE_MASK", "YYYYMMDDHH24MISS",
                             &o->szDateMask, &o->iDateLen);
  if (rc == kRcOk && iCmpCompat(o, "0900", 4) >= 0) {
    rc = rcGetRepLenOfDateTime(o, "to_timestamp", "29991231235959.999999999", "TIMESTAMP_MASK",
                               "YYYYMMDDHH24MISSXFF", &o->szTimestampMask, &o->iTimestampLen);
    if (rc == kRcOk)
      rc = rcGetRepLenOfDateTime(o, "to_timestamp_tz", "29991231235959.999999999+0000",
                                 "TIMESTAMP_TZ_MASK", "YYYYMMDDHH24MISSXFFTZHTZM",
                                 &o->szTimestampTzMask, &o->iTimestampTzLen);
  }
  if (rc == kRcOk) rc = rcSourceUser(o);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGetRepLenOfDateTime(cOciSvc* oObj, const char* szTransf, const char* szSample,
                           const char* szEnvValName, const char* szDefMask, const char** pszMask,
                           uint16_t* iLen) {
  assert(oObj != nullptr && "oObj");
  assert(szTransf != nullptr && szSample != nullptr && szEnvValName != nullptr &&
         szDefMask != nullptr && pszMask != nullptr && iLen != nullptr && "arguments");
  const char* v = szEnv(szEnvValName);
  *pszMask = v != nullptr ? v : szDefMask;
  // The bind list converts the first value of each text in place: it gets
  // copies, never the environment or constant texts themselves.
  char szRepres[51] = {0};
  char szLocalSample[64];
  char szLocalDefMask[64];
  char szLocalMask[64];
  rc_t rc = rcCopyLimited(oObj, szLocalSample, sizeof szLocalSample, szSample, "SAMPLE");
  if (rc == kRcOk) rc = rcCopyLimited(oObj, szLocalDefMask, sizeof szLocalDefMask, szDefMask, szEnvValName);
  if (rc == kRcOk) rc = rcCopyLimited(oObj, szLocalMask, sizeof szLocalMask, *pszMask, szEnvValName);
  ub2 iRepres = 0;
  cBind* oBind = nullptr;
  if (rc == kRcOk) rc = rcBind(&oBind, oObj->oOciErr);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_repres", szRepres, sizeof szRepres, SQLT_STR, nullptr, &iRepres);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_sample", szLocalSample, static_cast<uint32_t>(strlen(szLocalSample) + 1), SQLT_STR);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_dmask", szLocalDefMask, static_cast<uint32_t>(strlen(szLocalDefMask) + 1), SQLT_STR);
  if (rc == kRcOk)
    rc = rcBindOne(oBind, ":b_mask", szLocalMask, static_cast<uint32_t>(strlen(szLocalMask) + 1), SQLT_STR);
  if (rc == kRcOk) {
    char szStmt[160];
    snprintf(szStmt, sizeof szStmt, "begin :b_repres := to_char(%s(:b_sample, :b_dmask), :b_mask); end;",
             szTransf);
    rc = rcExecStmt(oObj, nullptr, nullptr, oBind, 0, nullptr, szStmt);
  }
  vBind(&oBind);
  // A mask under which the server writes nothing leaves no room for the
  // value: refused, with the variable that gave it.
  if (rc == kRcOk && iRepres == 0) {
    vOut(oObj, "%s 環境変数 %s の書式 %s で表した日付時刻の長さが 0 です。\n", kErr, szEnvValName, *pszMask);
    rc = kRcOutOfRange;
  }
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  *iLen = iRepres;
  return kRcOk;
}

/*------------------------------------------------------------------------
** Members
*/
int iCmpCompat(const cOciSvc* oObj, const char* szRelease, size_t n) {
  assert(oObj != nullptr && "oObj");
  assert(szRelease != nullptr && "szRelease");
  assert(strlen(oObj->szCompat) >= n && "strlen(oObj->szCompat) >= iCompStr");
  return strncmp(oObj->szCompat, szRelease, n);
}

bool bSvcSessionsIntact(const cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  return bSessionsIntact.load() != 0;
}

int iCmpOciVer(const cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  assert(strlen(oObj->szOciVer) >= 4 && "strlen(oObj->szOciVer) >= 4");
  return strncmp(oObj->szOciVer, "1000", 4);
}

cPool* oGetSesPool(const cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->oSesPool;
}

rc_t rcCommitRepeatableRead(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcManipItemPool(oObj->oSesPool, rcCommitTransSes, nullptr);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  vTrace(oObj, "[%s] %s.\n", "TRX", "Transaction commited");
  return kRcOk;
}

rc_t rcStartRepeatableRead(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  ub4 iFlags = OCI_TRANS_NEW | OCI_TRANS_READONLY;
  rc_t rc = rcManipItemPool(oObj->oSesPool, rcStartTransSes, &iFlags);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  vTrace(oObj, "[%s] %s.\n", "TRX", "Read only transaction started");
  return kRcOk;
}

rc_t rcImmediateExecute(void* pvOciSes, void* argptr) {
  assert(pvOciSes != nullptr && "oOciSes");
  assert(argptr != nullptr && "argptr");
  tImmediateExecuteArgs* a = static_cast<tImmediateExecuteArgs*>(argptr);
  cOciSes* oSes = static_cast<cOciSes*>(pvOciSes);
  rc_t rc = rcExecStmt(a->oOciSvc, &oSes, a->szStmtTag, static_cast<cBind*>(a->oBind), 0, nullptr,
                       a->szStmt);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {
// Runs szStmt on every session of the pool, stopping at the first failure.
rc_t rcOnEverySession(cOciSvc* o, const char* szTag, cBind* oBind, const char* szStmt) {
  tImmediateExecuteArgs rArgs = {o, szTag, oBind, szStmt};
  return rcManipItemPool(o->oSesPool, rcImmediateExecute, &rArgs);
}
}  // namespace

rc_t rcEnableServerOutput(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->iServerOutput == 0) return kRcOk;
  int32_t iSize = static_cast<int32_t>(oObj->iServerOutput);
  cBind* oBind = nullptr;
  rc_t rc = rcBind(&oBind, oObj->oOciErr);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_size", &iSize, 4, SQLT_INT);
  if (rc == kRcOk)
    rc = rcOnEverySession(oObj, "PL/SQL デバッグ出力の開始", oBind,
                          "begin dbms_output.enable( buffer_size => :b_size ); end;");
  vBind(&oBind);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {
// One line of the server output: the text and its index (260 bytes).
struct tOutLine {
  char szLine[256];
  uint32_t iIndex;
};
static_assert(sizeof(tOutLine) == 260, "the bind arrays step 260 bytes");
}  // namespace

rc_t rcGetServerOutput(void* pvOciSes, void* argptr) {
  assert(pvOciSes != nullptr && "oOciSes");
  assert(argptr != nullptr && "argptr");
  cOciSvc* o = static_cast<cOciSvc*>(argptr);
  cOciSes* oSes = static_cast<cOciSes*>(pvOciSes);
  int32_t iNumLines = INT32_MAX;
  cBind* oBind = nullptr;
  cVector* oLines = nullptr;
  sb2* aInd = nullptr;
  char szStmt[256];
  rc_t rc = rcBind(&oBind, o->oOciErr);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_numlines", &iNumLines, 4, SQLT_INT);
  if (rc == kRcOk) {
    snprintf(szStmt, sizeof szStmt,
             "begin dbms_output.get_lines(\"%s\".aplddp01.lines, :b_numlines); end; ", o->szUser);
    rc = rcExecStmt(o, &oSes, nullptr, oBind, 0, nullptr, szStmt);
  }
  vBind(&oBind);
  if (rc == kRcOk && iNumLines > 0) {
    void* pvFirst = nullptr;
    uint32_t n = static_cast<uint32_t>(iNumLines);
    rc = rcVector(&oLines, sizeof(tOutLine), n, n, &pvFirst);
    // An empty line comes back as null: each line has its indicator.
    void* pvInd = nullptr;
    if (rc == kRcOk) rc = rcAllocCnt(o->oSingleton, n, sizeof(sb2), &pvInd);
    aInd = static_cast<sb2*>(pvInd);
    if (rc == kRcOk) {
      for (uint32_t i = 0; i < n; ++i)
        static_cast<tOutLine*>(lpGetRowVector(oLines, i))->iIndex = i;
      tOutLine* r = static_cast<tOutLine*>(pvFirst);
      rc = rcBind(&oBind, o->oOciErr);
      if (rc == kRcOk)
        rc = rcBindOne(oBind, ":b_line", r->szLine, sizeof r->szLine, SQLT_STR, aInd, nullptr,
                       sizeof(tOutLine), sizeof(sb2));
      if (rc == kRcOk)
        rc = rcBindOne(oBind, ":b_index", &r->iIndex, 4, SQLT_UIN, nullptr, nullptr,
                       sizeof(tOutLine), 0);
      if (rc == kRcOk) {
        snprintf(szStmt, sizeof szStmt,
                 "begin :b_line := \"%s\".aplddp01.lines(:b_index + 1); end;", o->szUser);
        rc = rcExecStmt(o, &oSes, nullptr, oBind, 0, oLines, szStmt);
      }
      vBind(&oBind);
    }
    if (rc == kRcOk) {
      vOut(o, "%s PL/SQL Debug out [%p]\n", "Information -", pvOciSes);
      for (uint32_t i = 0; i < n; ++i) {
        const tOutLine* r = static_cast<const tOutLine*>(lpGetRowVector(oLines, i));
        vOut(o, "%s\n", aInd[i] == -1 ? "" : r->szLine);
      }
    }
  }
  vFreeCnt(o->oSingleton->oMalloc, aInd);
  vVector(&oLines);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcEnableFbq(cOciSvc* oObj, int32_t* iFbqOpend) {
  assert(oObj != nullptr && "oObj");
  assert(iFbqOpend != nullptr && "iFbqOpend");
  cOciSvc* o = oObj;
  if (o->szFbqScn == nullptr && o->szFbqTime == nullptr) return kRcOk;
  if (iCmpCompat(o, "0900", 4) < 0) {
    vOut(o, "Error - フラッシュバック問合せは Oracle9i 未満では使用できません。\n");
    QM_ABEND();
    return kRcNotOffered;
  }
  if (strcmp(o->szUser, "SYS") == 0) {
    vOut(o, "Error - フラッシュバック問合せは SYS ユーザでは使用できません。\n");
    QM_ABEND();
    return kRcFlashbackAsSys;
  }
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, o);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, "SYS", "DBMS_FLASHBACK", "EXECUTE", 1);
  if (rc == kRcOk) rc = rcCheckPrivsGiven(oPrivs, nullptr, nullptr);
  vPrivsGiven(&oPrivs);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  char szUndo[11] = {0};
  cBind* oBind = nullptr;
  rc = rcBind(&oBind, o->oOciErr);
  if (rc == kRcOk) rc = rcBindOne(oBind, ":b_undo_management", szUndo, sizeof szUndo, SQLT_STR);
  if (rc == kRcOk)
    rc = rcExecStmt(o, nullptr, "UNDO管理方法の検査", oBind, 0, nullptr,
                    "declare intval number; ret number; begin ret := "
                    "dbms_utility.get_parameter_value ('undo_management', intval, "
                    ":b_undo_management); end;");
  vBind(&oBind);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if (strcmp(szUndo, "AUTO") != 0) {
    vOut(o, "Error - フラッシュバック問合せは手動UNDO管理では使用できません。\n");
    QM_ABEND();
    return kRcTooOld;
  }
  if (o->szFbqScn != nullptr) {
    vOut(o, "%-*s:%13s\n", 30, "フラッシュバック目標 (SCN)", o->szFbqScn);
  } else {
    vOut(o, "%-*s:%13s\n", 30, "フラッシュバック目標 (時刻)", o->szFbqTime);
  }
  fflush(vEnsureOut());
  if (o->szFbqScn != nullptr) {
    int64_t iScn = 0;
    if (!bSignedText(o->szFbqScn, &iScn) || iScn < 0) {
      // A number is shown in thousands; a text that is none as it stands.
      vOut(o, "Error - 環境変数 FBQSCN の値 %s は０か正数を指定して下さい。\n",
           bSignedText(o->szFbqScn, &iScn) ? szNumWithComma(iScn) : o->szFbqScn);
      QM_ABEND();
      return kRcOutOfRange;
    }
    OCINumber rScn;
    memset(&rScn, 0, sizeof rScn);
    rc = QM_OCI_NUMBER_FROM_SINT64(&rScn, iScn, o->oOciErr);
    if (rc == kRcOk) rc = rcBind(&oBind, o->oOciErr);
    if (rc == kRcOk) rc = rcBindOne(oBind, ":b_fbqscn", &rScn, sizeof rScn, SQLT_VNU);
    if (rc == kRcOk)
      rc = rcOnEverySession(o, "SCNベースFBQ指定", oBind,
                            "begin commit;dbms_flashback.enable_at_system_change_number(QUERY_SCN "
                            "=> :b_fbqscn); end;");
  } else {
    char szTime[64];
    rc = rcCopyLimited(o, szTime, sizeof szTime, o->szFbqTime, "FBQTIME");
    if (rc == kRcOk) rc = rcBind(&oBind, o->oOciErr);
    if (rc == kRcOk)
      rc = rcBindOne(oBind, ":b_fbqtime", szTime, static_cast<uint32_t>(strlen(szTime) + 1), SQLT_STR);
    if (rc == kRcOk)
      rc = rcOnEverySession(o, "時刻ベースFBQ指定", oBind,
                            "begin commit;dbms_flashback.enable_at_time(QUERY_TIME => "
                            "to_timestamp(:b_fbqtime, 'yyyymmddhh24miss')); end;");
  }
  vBind(&oBind);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  *iFbqOpend = 1;
  return kRcOk;
}

rc_t rcDisableFbq(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcOnEverySession(oObj, nullptr, nullptr, "begin dbms_flashback.disable; end; ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGetTableLockWithMaxRetry(cOciSvc* oOciSvc, const char* szOwner, const char* szTableName,
                                const char* szLockMode, uint32_t iMaxRetry) {
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szLockMode != nullptr && szLockMode[0] != '\0' && "szLockMode");
  void* pv = nullptr;
  rc_t rc = rcPopPoolItem(oOciSvc->oSesPool, &pv);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cOciSes* oSes = static_cast<cOciSes*>(pv);
  cOciStmt* oStmt = nullptr;
  const tStmtSpec rSpec = {.oOciSvc = oOciSvc, .poOciSes = &oSes, .iMaxRetry = iMaxRetry};
  if (szOwner != nullptr) {
    rc = rcOciStmtList(&oStmt, rSpec, "lock table \"%s\".\"%s\" %s", szOwner, szTableName, szLockMode);
  } else {
    rc = rcOciStmtList(&oStmt, rSpec, "lock table \"%s\" %s", szTableName, szLockMode);
  }
  vOciStmt(&oStmt);
  rc_t rcPush = rcPushPoolItem(oOciSvc->oSesPool, pv);
  if (rc == kRcOk) rc = rcPush;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// The workers first: the session pool's logons run on them.
rc_t rcResizePools(cOciSvc* o, uint32_t n) {
  rc_t rc = rcChgNumItemsPool(o->oThrPoolMain, static_cast<int32_t>(n));
  if (rc == kRcOk) rc = rcChgNumItemsPool(o->oSesPool, static_cast<int32_t>(n));
  return rc;
}

}  // namespace

// The growth vStartParallelism began: its thread, the sessions it made
// (held aside until rcChgNumParallelism) and, once joined, its code.
struct tEarlyGrowth {
  std::thread oThread;
  uint32_t n = 0;                    // the size both pools grow to
  int32_t iSessions = 0;             // the sessions the pool had
  tPoolItems* rSessions = nullptr;   // the sessions made for it
  rc_t rc = kRcOk;
};

namespace {

// The early growth itself: the workers join their pool at once (only the
// units and the row counts use them, and those come after the wait), the
// sessions are only made: the caller's statements meanwhile keep the one
// session they have, with its transaction.
void vGrowEarly(cOciSvc* o, tEarlyGrowth* g) {
  g->rc = rcChgNumItemsPool(o->oThrPoolMain, static_cast<int32_t>(g->n));
  if (g->rc == kRcOk && static_cast<int32_t>(g->n) > g->iSessions)
    g->rc = rcMakePoolItems(o->oSesPool, static_cast<int32_t>(g->n) - g->iSessions, &g->rSessions);
}

// Waits for the growth vStartParallelism began, if any, and returns its
// code (0 when there was none). bUse: its sessions join the pool (then
// *piGrown, when given, takes the size the pools reached), else they end.
rc_t rcJoinEarlyGrowth(cOciSvc* o, bool bUse, uint32_t* piGrown = nullptr) {
  if (piGrown != nullptr) *piGrown = 0;
  tEarlyGrowth* g = o->rEarlyGrowth;
  if (g == nullptr) return kRcOk;
  o->rEarlyGrowth = nullptr;
  g->oThread.join();
  rc_t rc = g->rc;
  if (bUse && rc == kRcOk) {
    rc = rcAddPoolItems(o->oSesPool, &g->rSessions);
    if (rc == kRcOk && piGrown != nullptr) *piGrown = g->n;
  }
  vDropPoolItems(o->oSesPool, &g->rSessions);
  delete g;
  return rc;
}

}  // namespace

rc_t rcSynchronizeSvc(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  // A growth begun early and never used ends its sessions; its failure (its
  // messages are out) is not lost.
  rc_t rcGrowth = rcJoinEarlyGrowth(oObj, false);
  uint32_t iInterval = 0;
  int32_t iMaxRetry = INT32_MAX;
  const char* v = szEnv("WAIT_SYNC_INTERVAL");
  uint64_t n = 0;
  if (v != nullptr) {
    if (!bUnsignedText(v, &n) || n < 100 || n > 600000) {
      vOut(oObj, "%s 環境変数 %s の有効範囲は %s です。(現在の値:%s) (%s-%d)\n", kErr,
           "WAIT_SYNC_INTERVAL", "100 から 600000", v, __FILE__, __LINE__);
      QM_ABEND();
      return kRcOutOfRange;
    }
    iInterval = static_cast<uint32_t>(n);
  }
  if ((v = szEnv("WAIT_SYNC_MAXRETRY")) != nullptr) {
    if (!bUnsignedText(v, &n) || n < 1 || n > static_cast<uint64_t>(INT32_MAX)) {
      vOut(oObj, "%s 環境変数 %s の有効範囲は %s です。(現在の値:%s) (%s-%d)\n", kErr,
           "WAIT_SYNC_MAXRETRY", "1 から 2^31", v, __FILE__, __LINE__);
      QM_ABEND();
      return kRcOutOfRange;
    }
    iMaxRetry = static_cast<int32_t>(n);
  }
  rc_t rc = rcSynchronizePool(oObj->oThrPoolMain, oObj->oPdh, iInterval, iMaxRetry);
  if (rc == kRcOk) rc = rcGrowth;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vStartParallelism(cOciSvc* oObj, uint32_t n) {
  assert(oObj != nullptr && "oObj");
  if (n < 2 || n > 65535 || oObj->rEarlyGrowth != nullptr) return;
  // Without memory or a thread the growth is left to rcChgNumParallelism.
  tEarlyGrowth* g = new (std::nothrow) tEarlyGrowth();
  if (g == nullptr) return;
  g->n = n;
  g->iSessions = iTotalItemsPool(oObj->oSesPool);
  try {
    g->oThread = std::thread(vGrowEarly, oObj, g);
  } catch (const std::system_error&) {
    delete g;
    return;
  }
  oObj->rEarlyGrowth = g;
}

rc_t rcChgNumParallelism(cOciSvc* oObj, uint32_t n) {
  assert(oObj != nullptr && "oObj");
  if (n < 1 || n > 65535) {
    vOut(oObj, "%s 無効な関数パラメータかその組合せが渡されました。\n", kErr);
    QM_ABEND();
    return kRcBadParameter;
  }
  uint32_t iGrown = 0;
  rc_t rc = rcJoinEarlyGrowth(oObj, true, &iGrown);
  if (n > 1)
    vOut(oObj, "複数の接続を確立します。要求された並列度は %s です。  \n",
         szNumWithComma(static_cast<int64_t>(n)));
  if (rc == kRcOk && iGrown != n) rc = rcResizePools(oObj, n);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcShowSesStats(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  assert(oObj->oSingleton != nullptr && "oObj->oSingleton");
  assert(oObj->rTmStats != nullptr && "oObj->rTmStats");
  cOciSvc* o = oObj;
  if (iGetContinueFlag(o->oSingleton) != 0 && o->oSesStats != nullptr)
    vShowSesStats(o->oSesStats, o->szShowStat);
  int64_t iBytes = o->iOutBytes.load();
  double dKb = static_cast<double>(iBytes) / 1024.0;
  if (iBytes != 0) {
    vOut(o, "%-*s:%13.2f\n", 30, "出力バイト総数（kbytes）", dKb);
    vTrace(o, "[%s] %15s: %13.2f %s\n", "Stat", "Amount of data", dKb, "kB");
  }
  rc_t rc = rcTmStop(&o->rTmStats, 0);
  int64_t iUsec = 0;
  if (rc == kRcOk) rc = rcTmGetElaps(&o->rTmStats, 0, &iUsec);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  double dSec = static_cast<double>(iUsec) / 1e6;
  vOut(o, "%-*s:%13.2f\n", 30, "所要時間（秒）", dSec);
  vTrace(o, "[%s] %15s: %13.2f %s\n", "Stat", "Elapsed time", dSec, "sec.");
  if (iBytes != 0) {
    double dRate = dSec > 0 ? dKb / dSec : 0.0;
    vOut(o, "%-*s:%13.2f\n", 30, "処理速度（kbytes/秒）", dRate);
    vTrace(o, "[%s] %15s: %13.2f %s\n", "Stat", "Formation rate", dRate, "KB/sec.");
  }
  if ((rc = rcGetClientDateTime(o->oOciErr, o->szCltDateClose, kCltDateFmt)) != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if (o->szShowCltDtm != nullptr) vOut(o, "クライアントの日付時刻は %s です。\n", o->szCltDateClose);
  return kRcOk;
}

void vOciSvcTimerCbk(void* oObj, bool bFired) {
  assert(oObj != nullptr && "oObj");
  cOciSvc* o = static_cast<cOciSvc*>(oObj);
  if (bFired && o->oPdh != nullptr) rcBrowseValuesToTrace(o->oPdh, nullptr, o->oSingleton);
}

void vBreakOciSvc(cOciSvc* oObj) {
  assert(oObj != nullptr && "oObj");
  // The stop first: once the message and the trace line are out, every
  // thread that looks finds the continue flag cleared.
  if (oObj->oOciErr != nullptr && oObj->oMutexes != nullptr && oObj->oSingleton != nullptr)
    vRequestStop(oObj->oSingleton);
  vOut(oObj, "\nOCIBreak が要求されました。\nしばらくお待ち下さい...\r");
  vTrace(oObj, "[%s] OCIBreak was requested.\n", kTag);
  // Every live session, also those a worker is running a call on.
  std::lock_guard<std::mutex> oHold(gSesMutex);
  for (cOciSes* oSes : gSessions) rcBreakSes(oSes, nullptr);
}

rc_t rcOnSigIntSvc(void* pContext) {
  vBreakOciSvc(static_cast<cOciSvc*>(pContext));
  return kRcOk;
}

/*------------------------------------------------------------------------
** Close
*/
void vOciSvc(cOciSvc** oObj) {
  assert(oObj != nullptr && "oObj");
  cOciSvc* o = *oObj;
  if (o == nullptr) return;
  rcJoinEarlyGrowth(o, false);
  if (o->oTimer != nullptr) {
    rcDelQueueTimer(o->oTimer);
    vTimer(&o->oTimer);
  }
  vPdh(&o->oPdh);
  if (o->iServerOutput != 0 && o->oSesPool != nullptr)
    rcManipItemPool(o->oSesPool, rcGetServerOutput, o);
  if (o->oSesPool != nullptr) rcWaitForReturningAllItems(o->oSesPool);
  if (o->oThrPoolMain != nullptr) rcWaitForReturningAllItems(o->oThrPoolMain);
  vPool(&o->oSesPool);
  vPool(&o->oThrPoolMain);
  if (o->oOciErr != nullptr && o->oSingleton != nullptr && o->rTmStats != nullptr)
    rcShowSesStats(o);
  vSesStats(&o->oSesStats);
  vAlterSession(&o->oAlterSession);
  vSigInt(&o->oSigInt);
  if (o->oOciErr != nullptr) {
    vMutexes(&o->oMutexes);
    vThreadKey(&o->oThreadKey);
    QM_CHECK_OCI(o->oOciErr, nullptr, gOci.OCIThreadTerm(o->envhp, o->oOciErr->errhp));
    vHandleFree(&o->envhp, &o->oOciErr);
  }
  // No session can be made any more: the password goes.
  explicit_bzero(gszPassWord, sizeof gszPassWord);
  vFreeCnt(o->oSingleton->oMalloc, o->szNmEncls);
  vConnStr(&o->oConnStr);
  if (o->rTmStats != nullptr) rcTmFinal(&o->rTmStats);
  vReleaseOciLibrary();
  o->iOutBytes.~atomic();
  vFreeRecord(oObj);
}
