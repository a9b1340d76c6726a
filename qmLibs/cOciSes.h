/*
** cOciSes: one logged-on database session with its own environment, server
** attachment, service context and transaction. Sessions are the items of
** the service object's pool "cOciSes": a statement takes one for an
** execution and gives it back; the service object runs its pool-wide
** operations (commit, read-only transaction, break, server output,
** flashback) on every one of them.
**
** Each session registers a failover callback with the client library. It
** reports the failover on the console and in the trace, pauses between
** attempts, and applies the session parameters again once the failover has
** ended. After any failover has ended or re-authenticated a session, the
** process-wide bSessionsIntact is 0 for good: from then on only the sessions
** whose call the failover cut (bFailedInCall) apply and undo their session
** parameters, take their end statistics and end their session.
**
** Ownership: rcOciSes makes and logs on a session (on failure the partly
** made record stays in *oNew for vOciSes); vOciSes ends and frees it.
** Thread-safety: a session is used by one thread at a time (the statement
** that took it from the pool). Several sessions may be built, or ended, at
** once on different threads (the pool's side-by-side growth and shrink). rcBreakSes may run on the Ctrl-C thread while
** another thread is in a call on the session (it shares no handle but the
** server's with that call). The failover callback runs on
** the thread of the call that met the failure and changes the process-wide
** failover state and prints its line only under the console lock of the
** process object; it applies the session parameters again outside that
** lock (the list's walks take their own lock and may print), and pauses
** outside it. bInCall is set by the statement call for exactly the time of each execute
** and fetch.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cOciErr;
struct cAlterSession;
struct cSesStats;
struct tSesSnap;

struct cOciSes {
  cSingleton* oSingleton;
  OCIEnv* envhp;              // the session's own environment (OCI_THREADED)
  cOciErr* oOciErr;
  OCIServer* srvhp;           // attached to the net service alias
  OCISvcCtx* svchp;
  OCITrans* transhp;
  OCISession* sesshp;
  cAlterSession* oAlterSession;  // the connection's, not owned
  cSesStats* oSesStats;          // the connection's, not owned
  tSesSnap* rStartSnap;          // statistics at logon, owned
  int32_t bBegun;                // the session has begun
  OCIFocbkStruct rFoCbk;         // failover callback and its context (this)
  std::atomic<int32_t> bInCall;        // an execute or fetch is outstanding
  std::atomic<int32_t> bFailedInCall;  // a failover ended during a call
  uint32_t iTafDelay;                  // seconds to pause when a failover begins
  int32_t bLoggedOn;                   // OCISessionBegin succeeded (ended only then)
};

// 1 until a failover ends or re-authenticates any session; then 0 for good.
extern std::atomic<int32_t> bSessionsIntact;

// Builds and logs on one session. szDbAlias, szUserName and szPassWord may
// be empty texts (an empty user name logs on with external credentials);
// iPrivilege is 0, OCI_SYSDBA (2) or OCI_SYSOPER (4); a szClientId of
// "UNSET_CLIENT_ID" sets no client identifier. Fails with the result of the
// failing step (its messages come from the wrappers); 5 no memory.
rc_t rcOciSes(cOciSes** oNew, const char* szDbAlias, const char* szUserName,
              const char* szPassWord, uint32_t iPrivilege, cAlterSession* oAlterSession,
              cSesStats* oSesStats, const char* szClientId, uint32_t iTafDelay);
// The pool's item constructor: apvArgs holds alias, user name, password,
// privilege mode, oAlterSession, oSesStats, client identifier and failover
// pause (integers as intptr_t), in this order.
rc_t rcOciSesInPool(void** ppvNew, void* const* apvArgs);
// The pool's item destructor: ends and frees the session, clears the
// pointer; copes with a partly made session and with null.
void vOciSes(void** ppvObj);
void vOciSes(cOciSes** oObj);

// Registers rcCallback as the failover callback of the session's server
// handle (the session as its context); null removes the registration.
rc_t rcRegisterCbk(cOciSes* oObj, OCICallbackFailover rcCallback);
// OCIBreak on the session's server handle, when it has one, reported into
// an error handle of its own (a call may be running on the session's): 0,
// or the code when that handle cannot be made. A pool visitor (pvArg
// unused).
rc_t rcBreakSes(void* pvOciSes, void* pvArg);
// Commits the session's transaction. A pool visitor (pvArg unused).
rc_t rcCommitTransSes(void* pvOciSes, void* pvArg);
// Commits, then starts a transaction with the flags *(ub4*)pvArg and
// timeout 0. A pool visitor.
rc_t rcStartTransSes(void* pvOciSes, void* pvArg);
// The failover callback that the client library calls: returns 0, or
// OCI_FO_RETRY to ask for another attempt.
sb4 rcFailoverCbk(void* svchp, void* envhp, void* oObj, ub4 iFoType, ub4 iFoEvent);

