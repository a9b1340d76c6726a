/*
** cSesStats: ten counters of the server's own statistics (V$MYSTAT by
** V$STATNAME), summed over all sessions of the run: each session adds its
** counters as they stand right after its logon and, at its end, what they
** grew by since. The service object prints the sums in its final report.
** Nothing is read when the connection may not read V_$MYSTAT and
** V_$STATNAME (bStatPriv of the connection is 0).
**
** Ownership: rcSesStats makes the record, vSesStats frees it (after the
** sessions). Each session owns its start snapshot (tSesSnap).
** Thread-safety: sessions are built and ended on several threads; the lock
** is held around each snapshot statement and the sums.
** Preconditions: object arguments are non-null (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cOciSes;
struct cSingleton;
struct cCriticalSection;

enum { kSesStatsCount = 10 };

// One snapshot, by index: 0 CPU used by this session, 1 parse time cpu,
// 2 recursive cpu usage, 3 SQL*Net roundtrips, 4 recursive calls, 5 db block
// gets, 6 consistent gets, 7 physical reads, 8 redo entries, 9 redo size.
struct tSesSnap {
  double aValue[kSesStatsCount];
};

struct cSesStats {
  cOciSvc* oOciSvc;         // not owned
  tSesSnap rTotal;          // the sums
  cSingleton* oSingleton;   // a reference
  cCriticalSection* oLock;
};

rc_t rcSesStats(cSesStats** oNew, cOciSvc* oOciSvc);
// Reads the ten counters of one session (nothing without bStatPriv).
rc_t rcLocalExecuteStmt(cSesStats* oObj, cOciSes* oOciSes, tSesSnap* rSnap);
// The session's start snapshot: added to the sums, a copy into *oNew.
rc_t rcSumUpNewSnapNew(cSesStats* oObj, cOciSes* oOciSes, tSesSnap** oNew);
// The session's end snapshot: the growth since *oDel added to the sums;
// *oDel freed and cleared.
rc_t rcSumUpNewSnapDel(cSesStats* oObj, cOciSes* oOciSes, tSesSnap** oDel);
// Frees a snapshot (a block of oObj's counted allocator) and clears
// *oSnap; null does nothing. A session ended without its end snapshot
// (after a failover) frees its start one here.
void vSesSnap(cSingleton* oObj, tSesSnap** oSnap);
// Prints the sums (only with bStatPriv): the detailed lines when
// szShowStat is given, then always the roundtrips.
void vShowSesStats(cSesStats* oObj, const char* szShowStat);
// Frees the lock, the process-object reference and the record; clears
// *oObj; null does nothing.
void vSesStats(cSesStats** oObj);
