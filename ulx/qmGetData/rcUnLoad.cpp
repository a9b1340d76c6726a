/*
** The `unload` command: the entry rcUnLoad and the table-by-table run of the
** controller (rcGetData with its pre, per-table, post and empty-list
** actions). Called by the driver (ulxFuncs.h) on the main thread; the units
** run on the connection's worker pool.
**
** A failing per-table action ends the walk, but the run still waits for
** every unit already started before the controller goes, so no unit ever
** works on freed splitters, locks or files. A failure caught by a unit
** (the process object's first caught failure) becomes the run's result.
*/
#include <cstdio>
#include <cstring>

#include "platform/pfUtf8.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cDuration.h"
#include "qmLibs/cExecStmt.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cThread.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cColumnOptionality.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cLoadScripts.h"
#include "ulx/qmGetData/cNumberFmtMasks.h"
#include "ulx/qmGetData/cUnLoadUnit.h"
#include "ulx/qmGetData/cUnitBase.h"
#include "ulx/qmGetData/qmTableRoad.h"
#include "ulx/ulxFuncs.h"

rc_t rcGetData(cC1021* oC1021);

namespace {

struct tRunState {
  cC1021* o;
  int32_t bRerunPending;  // a RERUNPOINT name is still awaited
  int32_t bPreDone;
};

int bSkipTable(void* pvCtx, const void* rRow) {
  tRunState* r = static_cast<tRunState*>(pvCtx);
  return bSkipRunTable(r->o, &r->bRerunPending, static_cast<const tTableRecord*>(rRow));
}

// Names the stream locator; for an "ipc_pipe" stream makes the logs of the
// children's standard output and error ("_stdout.log", "_stderr.log" in the
// output directory, written anew) and the workers that collect them (3 x
// PARALLELISM, more with streamed LOB files); every unit's stream gets both.
rc_t rcOpenStreamLogs(cC1021* o) {
  iPrintSafeConsole(o->oSingleton, "ストリームの位置：%s\n", o->rSet.szStreamLocator);
  const char* pColon = strchr(o->rSet.szStreamLocator, ':');
  const size_t n = pColon != nullptr ? static_cast<size_t>(pColon - o->rSet.szStreamLocator) : 0;
  if (n != strlen("ipc_pipe") || pf::iCompareNoCase(o->rSet.szStreamLocator, "ipc_pipe", n) != 0) return kRcOk;
  rc_t rc = kRcOk;
  const char* aszName[2] = {"_stdout.log", "_stderr.log"};
  cFile** aoLog[2] = {&o->oStdoutLog, &o->oStderrLog};
  for (int i = 0; i < 2 && rc == kRcOk; i++) {
    char szPath[kMaxPath];
    int k = snprintf(szPath, sizeof szPath, "%s%c%s", o->szOutputDir, '/', aszName[i]);
    if (k < 0 || k >= kMaxPath) {
      rc = rcLongFileName(o->oSingleton, static_cast<size_t>(k < 0 ? 0 : k), kMaxPath - 1, o->szOutputDir,
                          aszName[i]);
    } else {
      rc = rcMakeFileBase(aoLog[i], szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0,
                          &o->iLogBytes, nullptr, 65536, 0, 0, nullptr);
    }
  }
  // Each child takes three workers (its output, its errors, its end) as
  // long as it runs. A unit runs one child for its data or control file
  // and, with the LOB files streamed (STDOUT bit 2), one per LOB reader at
  // the same time: with fewer workers a child would wait for one that
  // another child of the same unit holds, for ever. Merged LOB files have
  // no readers: the unit that opens them adds their children's workers
  // (qmUnitLobs).
  const int32_t iPar = o->rSet.iParallelism > 1 ? o->rSet.iParallelism : 1;
  const int32_t iReaders = o->rSet.bMergeLobsIntoSdf ? 0 : o->rSet.iNumAsyncLobs > 1 ? o->rSet.iNumAsyncLobs : 1;
  const int32_t iChildren = 1 + (bLobsToStream(o->rSet) ? iReaders : 0);
  if (rc == kRcOk) {
    rc = rcThreadPool(&o->oStreamThreads, 3 * iPar * iChildren);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPreRepGetData(void* pvCtx) {
  tRunState* r = static_cast<tRunState*>(pvCtx);
  cC1021* o = r->o;
  cOciSvc* s = o->oOciSvc;
  r->bPreDone = 1;
  rc_t rc = o->rSet.iMode == 1 ? rcCommitRepeatableRead(s) : kRcOk;
  if (rc == kRcOk && o->rSet.iParallelism > 1) {
    rc = rcChgNumParallelism(s, static_cast<uint32_t>(o->rSet.iParallelism));
    if (rc == kRcOk) rc = rcChgNumItemsPool(o->oIoBufferPool, o->rSet.iParallelism);
  }
  if (rc == kRcOk && o->oOverlapPool != nullptr) {
    // IO_OVERLAP_SCALE blocks for each unit that can write at once.
    const int32_t iPar = o->rSet.iParallelism > 1 ? o->rSet.iParallelism : 1;
    rc = rcChgNumItemsPool(o->oOverlapPool, static_cast<int32_t>(o->rSet.iIoOverlapScale) * iPar);
  }
  if (rc == kRcOk) rc = rcEnableServerOutput(s);
  if (rc == kRcOk) rc = rcEnableFbq(s, &o->bFbqEnabled);
  if (rc == kRcOk && o->rSet.bConsistent && !o->bFbqEnabled) rc = rcStartRepeatableRead(s);
  if (rc == kRcOk) rc = rcExecStmtOnSesPool(o->oPreRepExec);
  if (rc == kRcOk) {
    if (o->rSet.iFileSize > 0) {
      iPrintSafeConsole(o->oSingleton, "データファイルの分割サイズは %sバイトです。\n",
                        szHumanSize(static_cast<int64_t>(o->rSet.iFileSize)));
    }
    if (o->rSet.iMinimumFreeSize > 0) {
      iPrintSafeConsole(o->oSingleton, "空領域サイズチェックの閾値は %sバイトです。\n",
                        szHumanSize(static_cast<int64_t>(o->rSet.iMinimumFreeSize)));
    }
    if (o->rSet.iRowidSplitMinSize > 0) {
      iPrintSafeConsole(o->oSingleton, "ヒープ表のROWID分割閾値は %sバイトです。\n",
                        szHumanSize(static_cast<int64_t>(o->rSet.iRowidSplitMinSize)));
    }
    rc = rcPrintDataFileDirs(o);
  }
  uint64_t iFree = 0, iTotal = 0;
  if (rc == kRcOk) rc = rcGetDiskFreeSpaceEx(o->szOutputDir, &iFree, &iTotal);
  if (rc == kRcOk) {
    iPrintSafeConsole(o->oSingleton, "データファイル%sを出力中です。[%s] %s\n", o->rSet.bWriteCtlFile ? "と制御ファイル" : "",
                      szHumanSize(static_cast<int64_t>(iFree)), o->szOutputDir);
    if (o->rSet.iMinimumFreeSize > 0 && iFree < o->rSet.iMinimumFreeSize) {
      iPrintSafeConsole(o->oSingleton, "%s 空き領域サイズが十分ではありません。%s\n", "Error -", o->szOutputDir);
      rc = kRcNoSpace;
    }
  }
  if (rc == kRcOk && o->rSet.szStreamLocator != nullptr) rc = rcOpenStreamLogs(o);
  if (rc == kRcOk) {
    iPrintSafeConsole(o->oSingleton, "%-*s:%13s:%8s:%6s:%5s:%5s:%6s\n", 30, "TableName", "NumRows", "Elapse",
                      "Rows/s", "Bytes", "B/s", "Len");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepGetData(void* pvCtx, void* rRow, uint32_t /*iIndex*/) {
  tRunState* r = static_cast<tRunState*>(pvCtx);
  cC1021* o = r->o;
  tTableRecord* t = static_cast<tTableRecord*>(rRow);
  // By ROWID ranges, by partitions or whole (qmTableRoad).
  rc_t rc = rcStartTable(o, t);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// Runs POST_REP_EXEC_PLS and ends flashback query or the read-only
// transaction, while the sessions are intact: after a failover they are
// other sessions, on which the statements of the run's end do not belong.
rc_t rcEndSessions(cC1021* o, bool bEndTransaction) {
  rc_t rc = kRcOk;
  if (bSvcSessionsIntact(o->oOciSvc)) {
    rc = rcExecStmtOnSesPool(o->oPostRepExec);
    rc_t rc2 = kRcOk;
    if (o->bFbqEnabled) {
      rc2 = rcDisableFbq(o->oOciSvc);
    } else if (bEndTransaction && o->rSet.bConsistent) {
      rc2 = rcCommitRepeatableRead(o->oOciSvc);
    }
    if (rc == kRcOk) rc = rc2;
  }
  return rc;
}

rc_t rcPostRepGetData(void* pvCtx) {
  tRunState* r = static_cast<tRunState*>(pvCtx);
  cC1021* o = r->o;
  rc_t rc = o->rSet.bSkipScr ? kRcOk : rcWriteLoadScripts(o);
  rc_t rcSync = rcSynchronizeSvc(o->oOciSvc);
  if (rc == kRcOk) rc = rcSync;
  // Every unit has ended and closed its files: their overlap blocks are
  // back (waited for after the units, never while one still writes).
  if (o->oOverlapPool != nullptr) {
    rc_t rcBlocks = rcWaitForReturningAllItems(o->oOverlapPool);
    if (rc == kRcOk) rc = rcBlocks;
  }
  if (rc == kRcOk && o->oDuration != nullptr) rc = rcWriteDurationFile(o->oDuration);
  // The load side takes its final names only when every unit ended well:
  // an interrupted or failed run leaves no load script that looks whole.
  if (rc == kRcOk && o->oLoadScripts != nullptr && iGetException(o->oSingleton) == 0 &&
      iGetContinueFlag(o->oSingleton) != 0)
    rc = rcCommitLoadScripts(o);
  rc_t rc2 = rcEndSessions(o, true);
  if (rc == kRcOk) rc = rc2;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcNotFoundAction(void* pvCtx) {
  tRunState* r = static_cast<tRunState*>(pvCtx);
  rc_t rc = rcSynchronizeSvc(r->o->oOciSvc);
  rc_t rc2 = rcEndSessions(r->o, false);
  if (rc == kRcOk) rc = rc2;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

}  // namespace

rc_t rcGetData(cC1021* o) {
  assert(o != nullptr && "oC1021");
  tRunState r{o, o->rSet.szRerunPoint != nullptr, 0};
  rc_t rc = rcForEachExList(o->oTableList, &r, 0, UINT32_MAX, bSkipTable, rcOnRepGetData,
                            rcPreRepGetData, rcPostRepGetData, rcNotFoundAction);
  if (rc != kRcOk) {
    // The walk ended early: units already started must end before the
    // controller and its records go.
    rcSynchronizeSvc(o->oOciSvc);
    if (r.bPreDone) rcEndSessions(o, true);
  }
  // A failure a unit caught on its worker is the run's result.
  if (rc == kRcOk) rc = static_cast<rc_t>(iGetException(o->oSingleton));
  // A rerun point that named none of the run's tables skipped them all.
  if (rc == kRcOk && r.bRerunPending && iGetContinueFlag(o->oSingleton) != 0 && iNumRowsVector(o->oTables) > 0) {
    iPrintSafeConsole(o->oSingleton, "%s 環境変数 RERUNPOINT へ指定された表 %s は出力対象の表にありません。表は出力されませんでした。\n",
                      "Warning -", o->rSet.szRerunPoint);
  }
  if (rc == kRcOk) vWarnUnusedNumberMasks(o->oNumMasks, o->oSingleton);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcQuery(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr && "oOciSvc");
  cC1021* oC1021 = nullptr;
  tC1021Settings rSet;
  rc_t rc = rcReadC1021Options(oOciSvc->oSingleton, 2, &rSet);
  // The further sessions log on while the query files are read.
  if (rc == kRcOk) vStartParallelism(oOciSvc, static_cast<uint32_t>(rSet.iParallelism));
  if (rc == kRcOk) rc = rcC1021(&oC1021, oOciSvc, &rSet, nullptr);
  if (rc == kRcOk) rc = rcGetData(oC1021);
  if (rc != kRcOk && oC1021 != nullptr) rcSynchronizeSvc(oOciSvc);
  vC1021(&oC1021);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcUnLoad(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr && "oOciSvc");
  cAplddT01* oT01 = nullptr;
  cAplddSnap* oCur = nullptr;
  cAplddSnap* oFresh = nullptr;
  cColumnOptionality* oColOpt = nullptr;
  cC1021* oC1021 = nullptr;
  // Every option is read and checked before the selection is made: a value
  // that means nothing ends the run before any work, and the selection
  // takes NUM_ROWS and PARALLELISM from the one check of each.
  tC1021Settings rSet;
  rc_t rc = rcReadC1021Options(oOciSvc->oSingleton, 1, &rSet);
  // The further sessions log on while the tables are listed.
  if (rc == kRcOk) vStartParallelism(oOciSvc, static_cast<uint32_t>(rSet.iParallelism));
  // A stop (Ctrl-C) ends the preparation between its steps: a step it
  // broke off leaves lists that are cut short, which no later step reads.
  auto bGoOn = [&] { return rc == kRcOk && iGetContinueFlag(oOciSvc->oSingleton) != 0; };
  if (bGoOn()) rc = rcAplddT01(&oT01, oOciSvc, rSet.iNumRows, static_cast<uint32_t>(rSet.iParallelism));
  if (bGoOn()) rc = rcAplddT03(&oCur, oOciSvc, "Z");
  if (bGoOn()) rc = rcAplddT03(&oFresh, oOciSvc, "B");
  if (bGoOn()) rc = rcPushAndPullAplddT03(oCur, oFresh);
  vAplddSnap(&oFresh);
  vAplddSnap(&oCur);
  if (bGoOn() && iCmpCompat(oOciSvc, "1001", 4) >= 0) rc = rcColumnOptionality(&oColOpt, oOciSvc);
  if (bGoOn()) rc = rcC1021(&oC1021, oOciSvc, &rSet, oColOpt);
  if (bGoOn()) rc = rcGetData(oC1021);
  if (rc != kRcOk && oC1021 != nullptr) {
    // A creation that failed after the pool was used: no unit may outlive
    // the controller.
    rcSynchronizeSvc(oOciSvc);
  }
  vC1021(&oC1021);
  vColumnOptionality(&oColOpt);
  vAplddT01(&oT01);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
