/*
** cAlterSession: the connection's list of session parameters and event
** settings. Every pooled session applies the whole list with ALTER SESSION
** statements right after its logon, undoes it before it ends and applies it
** again after a failover. The service object fills the list from the
** environment while it opens (sql_trace, events, the date and timestamp
** formats, cursor_sharing, sort_area_size, optimizer_mode); other modules
** may add entries later and bring the existing sessions up to date with
** rcCoExecAlterSession. The list remembers, per session, which entries it
** applied, so an entry is applied to a session once and undone only where
** it was applied.
**
** Ownership: rcAlterSession makes the list, vAlterSession frees it (after
** the sessions). The connection is not owned.
** Thread-safety: any thread may add entries or walk the list. A walk for one
** session (rcExecAlterSession) runs its statements on a copy of the list
** taken under the list's lock and takes the lock again only to record each
** entry, so the sessions of a pool growth or shrink apply or undo the list
** side by side; a session being ended leaves the applied sessions before
** its undo. rcCoExecAlterSession holds the lock for its whole walk, so it
** never meets a session in the middle of its own walk.
** Preconditions: object arguments are non-null (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cOciSes;
struct cSingleton;
struct cVector;
struct cCriticalSection;

// Field sizes (terminators included).
enum { kSesParamNameSize = 81, kSesParamValueSize = 513 };

struct cAlterSession {
  cOciSvc* oOciSvc;          // not owned
  cSingleton* oSingleton;    // a reference
  cVector* oParams;          // tSesParam rows, in the order of addition
  cVector* oSessions;        // the sessions that applied the list
  cVector* oHist;            // (session, entry number) applied
  uint32_t iNumber;          // numbers the entries, from 0
  cCriticalSection* oLock;   // guards the three vectors and iNumber
};

// An empty list for the connection.
rc_t rcAlterSession(cAlterSession** oNew, cOciSvc* oOciSvc);
// Appends the parameter szParamKey with its enabled value and its disabled
// value (null or empty: nothing is run when undone). A name over 80 bytes or
// a value over 512 bytes: the too-long message, 26, the list unchanged.
rc_t rcAddSesParams(cAlterSession* oObj, const char* szParamKey, const char* szEnableVal,
                    const char* szDisableVal);
// Appends an event setting (never undone). Over 512 bytes: 26.
rc_t rcAddSesEvents(cAlterSession* oObj, const char* szEnableVal);
// Applies (iWayToNext 1) or undoes (-1) the list on one session; bHist 1
// records what was done (forwards, the session then joins the applied
// sessions, once it has also applied the entries added during its walk;
// backwards, it leaves them). The first failing statement ends the walk
// with its result, what ran before it staying recorded. Nothing while the
// continue flag is clear. The session is used by this thread only.
rc_t rcExecAlterSession(cAlterSession* oObj, cOciSes* oOciSes, int iWayToNext, uint32_t bHist);
// Applies, to every session that applied the list, the entries it has not
// applied yet.
rc_t rcCoExecAlterSession(cAlterSession* oObj);
// Frees the list and clears *oObj; null does nothing.
void vAlterSession(cAlterSession** oObj);
