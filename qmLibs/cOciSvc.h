/*
** cOciSvc: the connection that the main function opens once and hands to
** every function of ulx and to every statement call. Opening it reads the
** settings of the database layer from the environment, binds the client
** library, creates the environment, resolves the connect string (with the
** login prompt where the string asks for it), learns the server release,
** logs on the first pooled session, reports who and where the program is
** connected, hooks Ctrl-C (which breaks the running calls) and starts the
** ten-second timer that writes the performance counters to the trace.
** Closing it reverses all that and prints the run's totals.
**
** The object owns the two pools on which all database work runs: the worker
** pool "cThread" and the session pool "cOciSes" (cOciSes.h). The sessions
** of a growth log on, and those of a shrink end, side by side on idle
** workers of the worker pool (no thread is made for them; a call that finds
** no idle worker runs on the resizing thread), so the session pool goes
** before the worker pool.
** Session-wide operations (commit, read-only transaction, server output,
** flashback query, break) are one pool call that visits every pooled
** session in turn and stops at the first failure.
**
** Fields that the other modules read directly: iBulkSize, iFeedback,
** szNmEncls, szSrcUser, szUser, the date and timestamp masks with their
** lengths, iDbBlockSize, szCompat (compared with iCmpCompat), oSesPool and
** oThrPoolMain; iOutBytes receives the bytes that the functions write.
**
** Ownership: rcOciSvc makes the object (a partly built one stays in *oNew
** on failure); vOciSvc closes whatever was built and clears the pointer.
** Thread-safety: creation, close and the members run on the main thread.
** The fields are written only during creation and close (besides iOutBytes,
** which functions add to atomically, and szCltDateClose), so workers read
** them without locking. vBreakOciSvc runs on the signal thread,
** vOciSvcTimerCbk on the timer thread.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/cConnStr.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cOciErr;
struct cOciSes;
struct cPool;
struct tTmStats;
struct cSigInt;
struct cPdh;
struct cTimer;
struct cThreadKey;
struct cMutexes;
struct cAlterSession;
struct tEarlyGrowth;
struct cSesStats;

// Field sizes (terminator included).
enum {
  kSvcUserSize = 31,
  kGlobalNameSize = 513,
  kCharsetNameSize = 100,
  kClientIdSize = 65,
  kServerVersionSize = 2049,
  kCompatSize = 11,
  kCltDateSize = 27,
  kSrvDateSize = 42,
};

struct cOciSvc {
  cConnStr* oConnStr;                  // user, password, alias, privilege
  char szUser[kSvcUserSize];           // the logged-on user as the server says
  char szGlobalName[kGlobalNameSize];
  cSingleton* oSingleton;
  OCIEnv* envhp;
  cOciErr* oOciErr;
  uint16_t iCharsetId;                 // the client character set
  char szCharsetName[kCharsetNameSize];
  cThreadKey* oThreadKey;
  cMutexes* oMutexes;
  cPool* oSesPool;                     // "cOciSes"
  cPool* oThrPoolMain;                 // "cThread"
  tTmStats* rTmStats;                  // slot 0: the whole run
  std::atomic<int64_t> iOutBytes;      // bytes the functions wrote
  cSigInt* oSigInt;                    // the Ctrl-C hook
  cSesStats* oSesStats;
  char szClientId[kClientIdSize];
  char szServerVersion[kServerVersionSize];  // the server banner
  char szCompat[kCompatSize];          // server release, ten digits
  char szOciVer[kCompatSize];          // client release, ten digits
  char szExePath[kMaxPath];
  int32_t iExePath;
  char szOciPath[kMaxPath];
  int32_t iOciPath;
  char szCltDateOpen[kCltDateSize];    // "YYYY-MM-DD HH24:MI:SS TZH:TZM"
  char szCltDateClose[kCltDateSize];
  char szSrvDate[kSrvDateSize];
  uint32_t iFeedback;
  uint32_t iBulkSize;
  uint32_t iMinBulkSize;
  uint32_t iDbBlockSize;
  char* szNmEncls;                     // "\"" with NMENCLS, else ""
  const char* szShowCltDtm;            // SHOWCLTDTM, or null
  const char* szShowStat;              // SHOWSTAT, or null
  char szSrcUser[kSvcUserSize];        // the schema worked on
  int32_t bStatPriv;                   // may read V_$MYSTAT and V_$STATNAME
  int32_t bSesPriv;                    // may read V_$SESSION
  uint16_t iDateLen;                   // length of the sample date under its mask
  uint16_t iTimestampLen;
  uint16_t iTimestampTzLen;
  const char* szDateMask;              // the environment's value or the default
  const char* szTimestampMask;
  const char* szTimestampTzMask;
  cAlterSession* oAlterSession;
  const char* szFbqScn;                // FBQSCN, or null
  const char* szFbqTime;               // FBQTIME, or null
  uint32_t iServerOutput;              // dbms_output buffer size, 0 off
  cPdh* oPdh;
  cTimer* oTimer;
  tEarlyGrowth* rEarlyGrowth;          // vStartParallelism's growth, until waited for
};

// Creates the connection from the connect string szConnStr (possibly empty).
// Each failing step prints its messages and the abnormal-end line and ends
// creation with its result; the partly built object is in *oNew.
rc_t rcOciSvc(cOciSvc** oNew, const char* szConnStr);
// Closes the connection (each step only for what exists) and clears *oObj.
void vOciSvc(cOciSvc** oObj);

// strncmp of szCompat with szRelease over n characters: negative when the
// server is older. szCompat must hold at least n characters (asserted).
int iCmpCompat(const cOciSvc* oObj, const char* szRelease, size_t n);
// The same test of the client release against "1000" (release 10.0).
int iCmpOciVer(const cOciSvc* oObj);
// Whether the connection's sessions are intact: true until a failover has
// ended or re-authenticated any of them (the sessions' failover flag,
// cOciSes.h; the process holds one connection). Statements that belong to
// the sessions as they were (the end-of-run statements) run only while it
// is true.
bool bSvcSessionsIntact(const cOciSvc* oObj);
cPool* oGetSesPool(const cOciSvc* oObj);

// Commits on every session ("[TRX] Transaction commited").
rc_t rcCommitRepeatableRead(cOciSvc* oObj);
// Starts a read-only transaction on every session.
rc_t rcStartRepeatableRead(cOciSvc* oObj);

// Argument record of rcImmediateExecute.
struct tImmediateExecuteArgs {
  cOciSvc* oOciSvc;
  const char* szStmtTag;  // progress label, or null
  void* oBind;            // cBind*, or null
  const char* szStmt;     // the statement text (run as it stands)
};
// Pool visitor: runs argptr's statement once, execute-only, on the session.
rc_t rcImmediateExecute(void* pvOciSes, void* argptr);

// Enables dbms_output with iServerOutput bytes on every session (nothing
// when iServerOutput is 0).
rc_t rcEnableServerOutput(cOciSvc* oObj);
// Pool visitor: prints the dbms_output lines of one session; argptr is the
// connection.
rc_t rcGetServerOutput(void* pvOciSes, void* argptr);

// Flashback query on every session from FBQSCN or FBQTIME; sets
// *iFbqOpend to 1 when it did.
rc_t rcEnableFbq(cOciSvc* oObj, int32_t* iFbqOpend);
rc_t rcDisableFbq(cOciSvc* oObj);

// "lock table ..." on a session taken from the pool for the execution;
// iMaxRetry retries on a busy resource.
rc_t rcGetTableLockWithMaxRetry(cOciSvc* oOciSvc, const char* szOwner, const char* szTableName,
                                const char* szLockMode, uint32_t iMaxRetry);

// Steps of the creation.
rc_t rcCheckPrivsForCatalog(cOciSvc* oObj);
rc_t rcPostOpenSession(cOciSvc* oObj);
// Points *pszMask at the value of szEnvValName (or szDefMask) and measures
// the length of szSample under that mask with szTransf ("to_date", ...).
// A mask under which the server writes nothing: the message naming the
// variable, 8.
rc_t rcGetRepLenOfDateTime(cOciSvc* oObj, const char* szTransf, const char* szSample,
                           const char* szEnvValName, const char* szDefMask, const char** pszMask,
                           uint16_t* iLen);

// Waits until every worker of oThrPoolMain is back, with the hang check of
// WAIT_SYNC_INTERVAL and WAIT_SYNC_MAXRETRY.
rc_t rcSynchronizeSvc(cOciSvc* oObj);
// Resizes the worker pool, then the session pool, to n (1 .. 65535; any
// other n: the invalid-parameter message and 51, nothing changed). A growth
// vStartParallelism began is waited for first; its failure is the result.
rc_t rcChgNumParallelism(cOciSvc* oObj, uint32_t n);
// Begins growing the worker and session pools to n (2 .. 65535; else
// nothing) on a thread of its own, so that the logons overlap what the
// caller does next (an unload lists its tables meanwhile, on the session it
// has). The workers join their pool at once; the new sessions only when
// rcChgNumParallelism waits for the growth, so the caller's statements keep
// their session and its transaction until then; rcSynchronizeSvc and
// vOciSvc wait for it too and end its sessions instead. Main thread only; a
// second call before the wait does nothing. A failed logon's messages are
// printed when it fails.
void vStartParallelism(cOciSvc* oObj, uint32_t n);
// The final report: statistics, bytes, elapsed time, rate, client time.
rc_t rcShowSesStats(cOciSvc* oObj);
// The ten-second timer: the performance counters to the trace.
void vOciSvcTimerCbk(void* oObj, bool bFired);
// The Ctrl-C handler: message, a stop requested (the continue flag
// cleared), calls broken.
void vBreakOciSvc(cOciSvc* oObj);
// The signal hook's callback around it (the context is the connection).
rc_t rcOnSigIntSvc(void* pContext);

// Item constructor and destructor of the connection's "cOciSes" pool:
// rcOciSesInPool and vOciSes (cOciSes.h), with the session entered into
// (and taken out of) the process-wide list of live sessions that Ctrl-C
// breaks. The pool itself knows only its free sessions, and a break must
// reach the ones that run a call. A session joins after its logon and
// leaves before its end.
rc_t rcSvcSesInPool(void** ppvNew, void* const* apvArgs);
void vSvcSesInPool(void** ppvObj);
