/*
** Session statistics summed over the run (see cSesStats.h). Each session
** reads its ten counters with one PL/SQL block right after its logon and
** before its end; the sums grow by the start values and by each session's
** growth, and the service object prints them in its final report.
*/
#include "qmLibs/cSesStats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cBind.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"

namespace {

// The counters by name in the order of the block's "order by 1"; the block
// places each value by that order, so the binds name the index they fill.
const char* const kStatsBlock =
    "declare cursor c1 is select nam.name, stt.value from v$mystat stt , v$statname nam where "
    "stt.statistic# = nam.statistic# and nam.name in ( 'CPU used by this session' , 'SQL*Net "
    "roundtrips to/from client' , 'consistent gets' , 'db block gets' , 'physical reads' , 'parse "
    "time cpu' , 'recursive calls' , 'recursive cpu usage' , 'redo entries' , 'redo size' ) order "
    "by 1 ; type t$stat_arr is table of c1%%rowtype index by binary_integer; l$stat_arr "
    "t$stat_arr; begin for r1 in c1 loop l$stat_arr (c1%%rowcount) := r1; end loop; :b_cpu_used  "
    "      := l$stat_arr (1).value; :b_roundtrips      := l$stat_arr (2).value; "
    ":b_consistent_gets := l$stat_arr (3).value; :b_db_block_gets   := l$stat_arr (4).value; "
    ":b_parse_time      := l$stat_arr (5).value; :b_physical_reads  := l$stat_arr (6).value; "
    ":b_recursive_calls := l$stat_arr (7).value; :b_recursive_cpu   := l$stat_arr (8).value; "
    ":b_redo_entries    := l$stat_arr (9).value; :b_redo_size       := l$stat_arr (10).value; "
    "end; ";

// Bind name of each index of a snapshot.
const char* const kBindNames[kSesStatsCount] = {
    ":b_cpu_used",        ":b_parse_time",    ":b_recursive_cpu", ":b_roundtrips",
    ":b_recursive_calls", ":b_db_block_gets", ":b_consistent_gets", ":b_physical_reads",
    ":b_redo_entries",    ":b_redo_size"};

}  // namespace

rc_t rcSesStats(cSesStats** oNew, cOciSvc* oOciSvc) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cSesStats* o = *oNew;
  o->oOciSvc = oOciSvc;
  rc = rcCriticalSection(&o->oLock);
  if (rc != 0) {
    QM_ABEND();
    vSesStats(oNew);
  }
  return rc;
}

rc_t rcLocalExecuteStmt(cSesStats* oObj, cOciSes* oOciSes, tSesSnap* rSnap) {
  assert(oObj != nullptr && oOciSes != nullptr && rSnap != nullptr && "arguments");
  if (oObj->oOciSvc->bStatPriv == 0) return 0;
  cBind* oBind = nullptr;
  cOciStmt* oStmt = nullptr;
  rc_t rc = rcBind(&oBind, oOciSes->oOciErr);
  for (int i = 0; rc == 0 && i < kSesStatsCount; i++)
    rc = rcAddBindFull(oBind, kBindNames[i], &rSnap->aValue[i], sizeof(double), SQLT_FLT, nullptr,
                       nullptr, nullptr, 0, 0);
  // The block is a format without arguments: "%%" stands for "%".
  if (rc == 0)
    rc = rcOciStmtVa(&oStmt, {.oOciSvc = oObj->oOciSvc, .poOciSes = &oOciSes, .oBind = oBind},
                     kStatsBlock, nullptr);
  vOciStmt(&oStmt);
  vBind(&oBind);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcSumUpNewSnapNew(cSesStats* oObj, cOciSes* oOciSes, tSesSnap** oNew) {
  assert(oObj != nullptr && "oObj");
  assert(oOciSes != nullptr && "oOciSes");
  assert(oNew != nullptr && "oNew");
  tSesSnap rSnap{};
  rc_t rc = 0;
  vEnterCriticalSection(oObj->oLock);
  if (iGetContinueFlag(oObj->oSingleton) != 0) rc = rcLocalExecuteStmt(oObj, oOciSes, &rSnap);
  if (rc == 0) {
    tSesSnap* rNew = nullptr;
    rc = rcAllocCnt(oObj->oSingleton, 1, sizeof(tSesSnap), reinterpret_cast<void**>(&rNew));
    if (rc == kRcOk) {
      for (int i = 0; i < kSesStatsCount; i++) oObj->rTotal.aValue[i] += rSnap.aValue[i];
      *rNew = rSnap;
      *oNew = rNew;
    }
  }
  vLeaveCriticalSection(oObj->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcSumUpNewSnapDel(cSesStats* oObj, cOciSes* oOciSes, tSesSnap** oDel) {
  assert(oObj != nullptr && "oObj");
  assert(oOciSes != nullptr && "oOciSes");
  assert(oDel != nullptr && *oDel != nullptr && "rLastSnp");
  const tSesSnap* rLastSnp = *oDel;
  tSesSnap rSnap{};
  rc_t rc = 0;
  vEnterCriticalSection(oObj->oLock);
  if (iGetContinueFlag(oObj->oSingleton) != 0) rc = rcLocalExecuteStmt(oObj, oOciSes, &rSnap);
  if (rc != 0) {
    // Reported; the growth of this session is left out of the sums.
    QM_ABEND();
  } else {
    for (int i = 0; i < kSesStatsCount; i++) {
      const double d = rSnap.aValue[i] - rLastSnp->aValue[i];
      if (d > 0) oObj->rTotal.aValue[i] += d;
    }
  }
  vLeaveCriticalSection(oObj->oLock);
  vSesSnap(oObj->oSingleton, oDel);
  return rc;
}

void vSesSnap(cSingleton* oObj, tSesSnap** oSnap) {
  if (oSnap == nullptr || *oSnap == nullptr) return;
  vFreeCnt(oObj->oMalloc, *oSnap);
  *oSnap = nullptr;
}

void vShowSesStats(cSesStats* oObj, const char* szShowStat) {
  assert(oObj != nullptr && "oObj");
  if (oObj->oOciSvc->bStatPriv == 0) return;
  const double* v = oObj->rTotal.aValue;
  cSingleton* oS = oObj->oSingleton;
  if (szShowStat != nullptr) {
    const struct {
      const char* szLabel;
      double dValue;
    } aCounts[] = {{"recursive calls（回）", v[4]}, {"db block gets（個）", v[5]},
                   {"consistent gets（個）", v[6]}, {"physical reads（個）", v[7]},
                   {"redo entries（個）", v[8]},    {"redo size（kbytes）", v[9] / 1024}};
    for (const auto& c : aCounts)
      iPrintSafeConsole(oS, "%-30s:%13s\n", c.szLabel,
                        szNumWithComma(static_cast<int64_t>(c.dValue)));
    const double dCpu = v[0] / 100, dParse = v[1] / 100, dRecursive = v[2] / 100;
    iPrintSafeConsole(oS, "%-30s:%13.2f\n%-30s:%13.2f\n%-30s:%13.2f\n%-30s:%13.2f\n",
                      "CPU used by this session（秒）", dCpu, "parse time cpu（秒）", dParse,
                      "recursive cpu usage（秒）", dRecursive, "CPU other（秒）",
                      dCpu - dParse - dRecursive);
  }
  iPrintSafeConsole(oS, "%-30s:%13s\n", "ラウンドトリップ（回）",
                    szNumWithComma(static_cast<int64_t>(v[3])));
}

void vSesStats(cSesStats** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cSesStats* o = *oObj;
  vDeleteCriticalSection(&o->oLock);
  vFreeRecord(oObj);
}
