/*
** The unload controller (cC1021.h): creation after the options, the
** sessions' settings, the pools, the statements around the run and the
** table list; destroy.
*/
#include "ulx/qmGetData/cC1021.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pfFile.h"
#include "qmLibs/cAlterSession.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cDuration.h"
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cExecStmt.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cDataFileDir.h"
#include "ulx/qmGetData/cLoadScripts.h"
#include "ulx/qmGetData/cNumberFmtMasks.h"
#include "ulx/qmGetData/cSortOrder.h"
#include "ulx/qmGetData/cUnitBase.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cKeyValuePair.h"
#include "ulx/qmGetData/qmQueryList.h"
#include "ulx/qmGetData/qmTableList.h"
#include "ulx/qmGetData/qmUnitLobs.h"
#include "ulx/qmGetData/qmTableRoad.h"
#include "ulx/ulx.h"

namespace {

// Options whose output this version does not write yet: refused, never
// passed over (a run must not end as a success without what was asked).
rc_t rcRefuseNotBuilt(cC1021* o) {
  const tC1021Settings& s = o->rSet;
  const char* szVar = nullptr;
  // STDOUT has three bits: the data, the control file and the LOB files
  // to the stream.
  if (bStdoutUnknownBits(s)) szVar = "STDOUT";
  if (szVar == nullptr) return kRcOk;
  iPrintSafeConsole(o->oSingleton, "%s 環境変数 %s の機能はこの版にはまだ組み込まれていません。\n", "Error -", szVar);
  return kRcNotSupported;
}

// current_schema (and db_file_multiblock_read_count) on every session.
rc_t rcSessionSettings(cC1021* o) {
  cOciSvc* s = o->oOciSvc;
  const std::string sSrc = sDoubleQuotedName(s->szSrcUser);
  const std::string sUser = sDoubleQuotedName(s->szUser);
  rc_t rc = kRcOk;
  if (o->rSet.szDbFileMultiblockReadCount != nullptr) {
    rc = rcAddSesParams(s->oAlterSession, "db_file_multiblock_read_count",
                        o->rSet.szDbFileMultiblockReadCount, nullptr);
  }
  if (rc == kRcOk) rc = rcAddSesParams(s->oAlterSession, "current_schema", sSrc.c_str(), sUser.c_str());
  // The rows come in the order of the key's index only under the binary
  // collation (a linguistic NLS_SORT orders them otherwise).
  if (rc == kRcOk && o->rSet.bSorting) rc = rcAddSesParams(s->oAlterSession, "nls_sort", "binary", nullptr);
  if (rc == kRcOk) rc = rcCoExecAlterSession(s->oAlterSession);
  return rc;
}

// Traces the controller's memory use (MemUsage) under its lock.
void vMemUsage(cC1021* o, int64_t iDelta, const char* szItem) {
  vEnterCriticalSection(o->oLock);
  o->iMemUsage += iDelta;
  int64_t d = o->iMemUsage - o->iMemPrinted;
  if (d < 0) d = -d;
  if (o->iMemUsage >= 1 && static_cast<double>(d) / static_cast<double>(o->iMemUsage) >= 0.01) {
    iTraceA(o->oSingleton, "[%s] %7s %s (%s-%d)\n", "MemUsage", szHumanSize(o->iMemUsage), szItem, __FILE__,
            __LINE__);
    o->iMemPrinted = o->iMemUsage;
  }
  vLeaveCriticalSection(o->oLock);
}

// Before anything starts, after the table or query list: GETEXTTBL names
// its directory object by DIRALIAS (as the option table read it); without
// it the script would define no directory: the message
// and 4. A query file that its own output's script would replace (the same
// "<name>.sql" in the output directory): the message and 8.
rc_t rcCheckExtTbl(cC1021* o) {
  const tC1021Settings& s = o->rSet;
  if (!s.bGetExtTbl || !s.bDiscrete || !s.bWriteCtlFile) return kRcOk;
  if (s.szDirAlias == nullptr || s.szDirAlias[0] == '\0') {
    iPrintSafeConsole(o->oSingleton,
                      "%s 環境変数 GETEXTTBL を指定する場合は、外部表のディレクトリ・オブジェクトを環境変数 DIRALIAS "
                      "に指定して下さい。\n",
                      "Error -");
    return kRcEnvUnset;
  }
  // A query file "Q.sql" in the output directory would be replaced by the
  // script of its own output "Q".
  for (uint32_t i = 0; o->oTables != nullptr && i < iNumRowsVector(o->oTables); ++i) {
    const tTableRecord* t = static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i));
    if (t->szQueryPath == nullptr) continue;
    char szPath[kMaxPath];
    int n = snprintf(szPath, sizeof szPath, "%s%c%s.%s", o->szOutputDir, '/', t->szTableName, "sql");
    if (n < 0 || n >= kMaxPath || !pf::bSameFile(szPath, t->szQueryPath)) continue;
    iPrintSafeConsole(o->oSingleton,
                      "%s 外部表定義ファイル %s が問い合わせファイル %s を置き換えるため処理を中止します。\n",
                      "Error -", szPath, t->szQueryPath);
    return kRcOutOfRange;
  }
  return kRcOk;
}

}  // namespace

rc_t rcC1021(cC1021** oNew, cOciSvc* oOciSvc, const tC1021Settings* rSet, cColumnOptionality* oColOpt) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(rSet != nullptr && "rSet");
  const int32_t iMode = rSet->iMode;
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cC1021* o = *oNew;
  o->oOciSvc = oOciSvc;
  o->oColumnOptionality = oColOpt;
  snprintf(o->szOutputDir, sizeof o->szOutputDir, "%s", gOutputDir);
  snprintf(o->szInputDir, sizeof o->szInputDir, "%s", gInputDir);
  snprintf(o->szDataFileDir, sizeof o->szDataFileDir, "%s", gOutputDir);
  rc = rcCriticalSection(&o->oLock);
  o->rSet = *rSet;
  if (rc == kRcOk) rc = rcRefuseNotBuilt(o);
  if (rc == kRcOk && o->rSet.szNumFmtMasks != nullptr && o->rSet.szNumFmtMasks[0] != '\0')
    rc = rcNumberFmtMasks(&o->oNumMasks, o->oSingleton, o->szInputDir, o->rSet.szNumFmtMasks);
  if (rc == kRcOk) vNumberMasksHooks(o->oNumMasks, &o->rNumMasks);
  if (rc == kRcOk) rc = rcCheckValueFileExts(o->oSingleton, &o->rSet);
  if (rc == kRcOk) rc = rcCheckMergeLobsClient(o->oSingleton, &o->rSet);
  if (rc == kRcOk) rc = rcReadDataFileDirs(o);
  if (rc == kRcOk) rc = rcSessionSettings(o);
  if (rc == kRcOk) {
    static uint32_t iRec = 1, iBulk = 1, iFeedback = 0;
    rc = rcPool(&o->oIoBufferPool, "cIoBuffer", rcIoBufferPool, vIoBuffer, 1, 3, static_cast<void*>(&iRec),
                static_cast<void*>(&iBulk), static_cast<void*>(&iFeedback));
  }
  if (rc == kRcOk && o->rSet.iFileMapping == 0 && o->rSet.iIoOverlapScale >= 1) {
    // The blocks of the data files' overlapped writes: one now, as many as
    // IO_OVERLAP_SCALE x PARALLELISM when the run starts.
    rc = rcPool(&o->oOverlapPool, "cC1021:OverlapPool", rcOverlapPool, vOverlapPool, 1, 2,
                reinterpret_cast<void*>(static_cast<intptr_t>(o->rSet.iOverlapBufferLength)),
                reinterpret_cast<void*>(static_cast<intptr_t>(0)));
  }
  if (rc == kRcOk) rc = rcDuration(&o->oDuration, o->rSet.szDuration, o->rSet.szDurationMode);
  if (rc == kRcOk) rc = rcExecStmt(&o->oPreRepExec, "PRE_REP_EXEC_PLS", o->szInputDir, oOciSvc, oOciSvc->oSesPool);
  if (rc == kRcOk) rc = rcExecStmt(&o->oPostRepExec, "POST_REP_EXEC_PLS", o->szInputDir, oOciSvc, oOciSvc->oSesPool);
  if (iMode == 2) {
    if (rc == kRcOk) rc = rcQueryList(o);
  } else {
    if (rc == kRcOk && o->rSet.bSorting) rc = rcReadSortOrder(o, &o->oC1022, &o->oC1023);
    if (rc == kRcOk) rc = rcTableList(o);
    if (rc == kRcOk) rc = rcMakeSplitters(o);
  }
  if (rc == kRcOk) rc = rcCheckRoads(o);
  if (rc == kRcOk) rc = rcCheckLoadSide(o);
  if (rc == kRcOk) rc = rcCheckExtTbl(o);
  if (rc == kRcOk) {
    vMemUsage(o, static_cast<int64_t>(sizeof *o) + iGetBytesVector(o->oTables), "rcC1021");
    vSetNumTables(static_cast<int32_t>(iNumRowsVector(o->oTables)));
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vGetC1021Settings(const cC1021* oObj, tC1021Settings* rOut) {
  assert(oObj != nullptr && rOut != nullptr && "arguments");
  *rOut = oObj->rSet;
}

void vC1021(cC1021** oObj) {
  assert(oObj != nullptr && "oObj");
  cC1021* o = *oObj;
  if (o == nullptr) return;
  if (o->oTables != nullptr) {
    for (uint32_t i = 0; i < iNumRowsVector(o->oTables); ++i) {
      tTableRecord* t = static_cast<tTableRecord*>(lpGetRowVector(o->oTables, i));
      // Units end before the controller goes (the run waits for them).
      assert(t->oUnit == nullptr && "a unit still runs");
      if (t->oUnitBase != nullptr) {
        vPrintUnitBase(t->oUnitBase, "C1021", o->oSingleton, t->szTableName);
        vUnitBaseFree(&t->oUnitBase);
      }
      o->iBytes += t->iBytes.load();
    }
  }
  vLoadScripts(&o->oLoadScripts);
  vNumberFmtMasks(&o->oNumMasks);
  vFreeSplitters(o);
  vFreeTableRecords(o);
  vC1023(&o->oC1023);
  vC1022(&o->oC1022);
  vBind(&o->oBind);
  vKeyValuePair(&o->oFileBind);
  vFreeDataFileDirs(o);
  vExecStmt(&o->oPostRepExec);
  vExecStmt(&o->oPreRepExec);
  vDuration(&o->oDuration);
  vPool(&o->oOverlapPool);
  // The children are gone with their units: the logs are complete.
  vFile(&o->oStderrLog);
  vFile(&o->oStdoutLog);
  vPool(&o->oStreamThreads);
  o->iBytes += o->iLogBytes;
  vPool(&o->oIoBufferPool);
  if (o->oOciSvc != nullptr) o->oOciSvc->iOutBytes += static_cast<int64_t>(o->iBytes.load());
  vDeleteCriticalSection(&o->oLock);
  vFreeRecord(oObj);
}
