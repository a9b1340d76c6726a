/*
** cScriptMaker: the load side's dependency scripts; see cScriptMaker.h.
*/
#include "ulx/qmGetData/cScriptMaker.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmSettings.h"
#include "ulx/qmGetData/cConsValidate.h"
#include "ulx/qmGetData/cSortOrder.h"
#include "ulx/qmGetMeta/cAllIndColumns.h"
#include "ulx/qmGetMeta/cAllIndExpressions.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmGetMeta.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulx.h"

namespace {

const char kDisableDeps[] = "_disable_deps";
const char kConn[] = "_conn";
const char kDepsTag[] = "Deps";
const uint32_t kCacheSize = 65536;

// One selected table and its estimated bytes.
struct tTableRow {
  char szTableName[31];
  double dBytes;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTableRow, szTableName, SQLT_STR),
    QM_DICT_COL(tTableRow, dBytes, SQLT_FLT),
};

// The biggest tables first, then by name: the order of every script.
int iCmpTableRow(const void* a, const void* b) {
  const tTableRow* l = static_cast<const tTableRow*>(a);
  const tTableRow* r = static_cast<const tTableRow*>(b);
  if (l->dBytes != r->dBytes) return l->dBytes > r->dBytes ? -1 : 1;
  return strcmp(l->szTableName, r->szTableName);
}

const tDictSpec kSpec = {"rcScriptMaker", nullptr, sizeof(tTableRow), kCols, 2, iCmpTableRow, 3200, nullptr};

}  // namespace

struct cScriptMaker {
  cDictModule rBase;               // the selected tables, in script order
  tScriptMakerArgs rArgs;          // the controller's (texts not owned)
  cFile* oScript;                  // the script being written (every module's pFp)
  cFileReplace* oScriptRep;        // its temporary
  cVector* oWritten;               // cFileReplace* of the scripts written and closed
  uint64_t iScriptBytes;           // bytes of every script once closed
  int32_t bRerunPending;           // RERUNPOINT not met yet
  cFunctionalReplace* oRules;      // partition-bound rewriting
  cConsValidate* aoSwitch[kConsKinds];
  cUserSegments* oUserSegments;
  cKeyColumns* oKeyColumnsP;
  cKeyColumns* oKeyColumnsF;
  cAllIndExpressions* oAllIndExpressions;
  cAllSubPartKeyColumns* oAllSubPartKeyColumns;
  cAllPartKeyColumns* oAllPartKeyColumns;
  cDataDefault* oDataDefault;
  cAllTabColumns* oAllTabColumns;
  cAllIndSubPartitions* oAllIndSubPartitions;
  cAllIndColumns* oAllIndColumns;
  cAllIndPartitions* oAllIndPartitions;
  cAllPartIndexes* oAllPartIndexes;
  cUserIndexes* oUserIndexes;
};

namespace {

bool bGoOn(const cScriptMaker* o) { return iGetContinueFlag(o->rBase.oSingleton) != 0; }

// SELECT on DBA_SEGMENTS and DBA_INDEXES: the dba_ or the other views.
rc_t rcProbePrivs(cScriptMaker* o, int32_t* pbDbaSegments, int32_t* pbDbaIndexes) {
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, o->rBase.oOciSvc);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, "SYS", "DBA_SEGMENTS", "SELECT", 0);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, "SYS", "DBA_INDEXES", "SELECT", 0);
  if (rc == kRcOk) rc = rcCheckPrivsGiven(oPrivs, "アクセス権限検査", nullptr);
  if (rc == kRcOk) {
    *pbDbaSegments = iGetPrivsGiven(oPrivs, 0) != 0;
    *pbDbaIndexes = iGetPrivsGiven(oPrivs, 1) != 0;
  }
  vPrivsGiven(&oPrivs);
  return rc;
}

// The modules, in the order their readers need one another: the switch
// lists, segments, key columns, index expressions, partition keys,
// defaults, columns, index subpartitions, index columns, partitions,
// partitioned indexes, indexes. The table-side partition modules are not
// read: no dependency script writes a table.
rc_t rcMakeModules(cScriptMaker* o, int32_t bDbaSegments, int32_t bDbaIndexes) {
  cOciSvc* s = o->rBase.oOciSvc;
  cFile** pFp = &o->oScript;
  const int32_t bDependent = szEnv("DEPENDENT") != nullptr;
  rc_t rc = kRcOk;
  for (uint32_t k = 0; rc == kRcOk && k < kConsKinds; k++) rc = rcConsValidate(&o->aoSwitch[k], s, k, o->rArgs.iMngScrOut);
  if (rc == kRcOk) rc = rcUserSegments(&o->oUserSegments, s, pFp, bDbaSegments, szEnv("COMPRESS"));
  if (rc == kRcOk) rc = rcKeyColumns(&o->oKeyColumnsP, s, 'P');
  if (rc == kRcOk) rc = rcKeyColumns(&o->oKeyColumnsF, s, 'F');
  if (rc == kRcOk) rc = rcAllIndExpressions(&o->oAllIndExpressions, s, pFp);
  if (rc == kRcOk) rc = rcAllSubPartKeyColumns(&o->oAllSubPartKeyColumns, s, pFp);
  if (rc == kRcOk) rc = rcAllPartKeyColumns(&o->oAllPartKeyColumns, s, pFp);
  if (rc == kRcOk) rc = rcDataDefault(&o->oDataDefault, s, pFp);
  uint32_t iLongTransit = 0;
  if (rc == kRcOk) rc = rcGetLongExchgPolicy(&iLongTransit, nullptr);
  if (rc == kRcOk && bGoOn(o))
    rc = rcAllTabColumns(&o->oAllTabColumns, s, pFp, bDependent, iLongTransit, o->oKeyColumnsP, o->oKeyColumnsF,
                         o->oDataDefault, "A");
  if (rc == kRcOk && bGoOn(o))
    rc = rcAllIndSubPartitions(&o->oAllIndSubPartitions, s, pFp, o->oRules, o->oUserSegments);
  if (rc == kRcOk && bGoOn(o))
    rc = rcAllIndColumns(&o->oAllIndColumns, s, pFp, o->oAllTabColumns, o->oAllIndExpressions);
  if (rc == kRcOk && bGoOn(o))
    rc = rcAllIndPartitions(&o->oAllIndPartitions, s, pFp, o->oRules, o->oUserSegments, o->oAllIndSubPartitions);
  if (rc == kRcOk && bGoOn(o))
    rc = rcAllPartIndexes(&o->oAllPartIndexes, s, pFp, o->oAllIndSubPartitions, o->oAllIndPartitions,
                          o->oAllPartKeyColumns, o->oAllSubPartKeyColumns);
  if (rc == kRcOk && bGoOn(o))
    rc = rcUserIndexes(&o->oUserIndexes, s, pFp, bDbaIndexes, 1, o->oAllIndExpressions, o->oAllIndColumns,
                       o->oUserSegments, nullptr, nullptr, o->oAllTabColumns, o->oAllPartIndexes);
  return rc;
}

/*------------------------------------------------------------------------
** Scripts and walks.
*/

// A line of the load script; a failed write: 7.
rc_t rcLoadLine(cScriptMaker* o, const char* szCommand, const char* szName, bool bSqlPlus) {
  return bSqlPlus ? rcMetaPrintf(o->rArgs.oLoadScript, "%s /nolog @%s\r\n", szCommand, szName)
                  : rcMetaPrintf(o->rArgs.oLoadScript, "%s\r\n", szCommand);
}

// Opens "<output>/<name>.sql" under its temporary name and writes its head
// (the controller refused table names that cannot be file names).
rc_t rcOpenScript(cScriptMaker* o, const char* szName) {
  assert(o->oScript == nullptr && o->oScriptRep == nullptr && "one script at a time");
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s.%s", o->rArgs.szOutput, '/', szName, "sql");
  if (n < 0 || n >= static_cast<int>(sizeof szPath))
    return rcLongFileName(o->rBase.oSingleton, n < 0 ? 0u : static_cast<size_t>(n), kMaxPath - 1, szName);
  rc_t rc = rcFileReplace(&o->oScriptRep, szPath, kFileReplacePlain, &o->iScriptBytes, kCacheSize, &o->oScript);
  if (rc == kRcOk) rc = rcMetaPrintf(o->oScript, "spool %s.log\r\ntiming start\r\n@@%s\r\n", szName, kConn);
  return rc;
}

// Ends the script being written: its tail (rc 0), closed, kept for the
// commit; after a failure it is dropped. Returns rc or the close's code.
rc_t rcCloseScript(cScriptMaker* o, rc_t rc) {
  if (o->oScriptRep == nullptr) return rc;
  if (rc == kRcOk) rc = rcMetaPuts(o->oScript, "timing stop\r\nspool off\r\nexit\r\n");
  if (rc == kRcOk) rc = rcCloseFileReplace(o->oScriptRep);
  if (rc == kRcOk) rc = rcAppendRowsVector(o->oWritten, &o->oScriptRep, 1);
  if (rc == kRcOk)
    o->oScriptRep = nullptr;
  else
    vFileReplace(&o->oScriptRep);
  o->oScript = nullptr;
  return rc;
}

// Skip test of every walk: after an interruption every table; while the
// RERUNPOINT name is pending, every table but that one, which ends the
// pending state for this and every later walk.
int iSkipScriptTable(cScriptMaker* o, const char* szTableName) {
  if (!bGoOn(o)) return 1;
  if (o->bRerunPending) {
    if (strcmp(szTableName, o->rArgs.szRerunPoint) != 0) return 1;
    o->bRerunPending = 0;
  }
  return 0;
}

typedef rc_t (*tTableWriter)(cScriptMaker* o, const char* szTableName, uint32_t iIndex);
typedef rc_t (*tPreWriter)(cScriptMaker* o);

// One walk over the tables in script order; rcPre before the first table
// written; the index handed over counts the tables written (0-based).
rc_t rcWalk(cScriptMaker* o, tTableWriter rcOn, tPreWriter rcPre) {
  rc_t rc = kRcOk;
  uint32_t iWritten = 0;
  const uint32_t n = iDictRows(&o->rBase);
  for (uint32_t i = 0; rc == kRcOk && i < n; i++) {
    const tTableRow* t = static_cast<const tTableRow*>(lpDictRow(&o->rBase, i));
    if (iSkipScriptTable(o, t->szTableName)) continue;
    if (iWritten == 0 && rcPre != nullptr) rc = rcPre(o);
    if (rc == kRcOk) rc = rcOn(o, t->szTableName, iWritten++);
  }
  return rc;
}

rc_t rcSection(cScriptMaker* o, uint32_t iKind, const char* szTableName, int32_t iWay) {
  return rcSaveScrSwitchConsState(o->aoSwitch[iKind], szTableName, o->oScript, iWay);
}

bool bKeyIndexRebuilt(const void* oCtx, const char* szTableName, const char* szConstraintName) {
  return bConsSwitched(static_cast<const cConsValidate*>(oCtx), szTableName, szConstraintName);
}

rc_t rcPreDisableDeps(cScriptMaker* o) {
  rc_t rc = rcLoadLine(o, o->rArgs.szExecPlus, kDisableDeps, true);
  if (rc == kRcOk) rc = rcOpenScript(o, kDisableDeps);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepDisableRefs(cScriptMaker* o, const char* szTableName, uint32_t iIndex) {
  rc_t rc = rcRptObjHeader(o->oScript, kDepsTag, iIndex + 1, szTableName);
  if (rc == kRcOk) rc = rcSection(o, kConsFk, szTableName, 1);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepDisableDeps(cScriptMaker* o, const char* szTableName, uint32_t iIndex) {
  rc_t rc = rcRptObjHeader(o->oScript, kDepsTag, iIndex + 1, szTableName);
  for (uint32_t k : {kConsCheck, kConsKey, kConsNotNull, kConsTrigger})
    if (rc == kRcOk) rc = rcSection(o, k, szTableName, 1);
  if (rc == kRcOk) rc = rcRptDrpCreUserIndexes(o->oUserIndexes, szTableName, 1);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// A script of one table, "<table><suffix>", with its line in the load
// script; rcBody writes what follows the header.
rc_t rcTableScript(cScriptMaker* o, const char* szTableName, uint32_t iIndex, const char* szSuffix,
                   rc_t (*rcBody)(cScriptMaker*, const char*)) {
  char szName[64];
  snprintf(szName, sizeof szName, "%s%s", szTableName, szSuffix);
  rc_t rc = rcLoadLine(o, o->rArgs.szExecPlus, szName, true);
  if (rc == kRcOk) rc = rcOpenScript(o, szName);
  if (rc == kRcOk) rc = rcRptObjHeader(o->oScript, kDepsTag, iIndex + 1, szTableName);
  if (rc == kRcOk) rc = rcBody(o, szTableName);
  return rcCloseScript(o, rc);
}

rc_t rcEnableDepsBody(cScriptMaker* o, const char* szTableName) {
  rc_t rc = rcRptDrpCreUserIndexes(o->oUserIndexes, szTableName, -1, bKeyIndexRebuilt, o->aoSwitch[kConsKey]);
  for (uint32_t k : {kConsTrigger, kConsNotNull, kConsKey, kConsCheck})
    if (rc == kRcOk) rc = rcSection(o, k, szTableName, -1);
  return rc;
}

rc_t rcEnableRefsBody(cScriptMaker* o, const char* szTableName) { return rcSection(o, kConsFk, szTableName, -1); }

rc_t rcOnRepEnableDeps(cScriptMaker* o, const char* szTableName, uint32_t iIndex) {
  rc_t rc = rcTableScript(o, szTableName, iIndex, "_DEPS", rcEnableDepsBody);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPreRepEnableRefs(cScriptMaker* o) {
  rc_t rc = rcLoadLine(o, o->rArgs.szBarrier, nullptr, false);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepEnableRefs(cScriptMaker* o, const char* szTableName, uint32_t iIndex) {
  rc_t rc = rcTableScript(o, szTableName, iIndex, "_REFS", rcEnableRefsBody);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The removals a sort order asks for (rcRemoveSortOrderIndexes).
void vRemoveIndexOf(void* oIndexes, const char* szTableName, const char* szIndexName) {
  vRemoveUserIndex(static_cast<cUserIndexes*>(oIndexes), szTableName, szIndexName);
}
void vRemoveConsRowOf(void* oSwitchList, const char* szTableName, const char* szConstraintName) {
  vRemoveConstraintRow(static_cast<cConsValidate*>(oSwitchList), szTableName, szConstraintName);
}

void vFreeModules(cScriptMaker* o) {
  vUserIndexes(&o->oUserIndexes);
  vAllPartIndexes(&o->oAllPartIndexes);
  vAllIndPartitions(&o->oAllIndPartitions);
  vAllIndColumns(&o->oAllIndColumns);
  vAllIndSubPartitions(&o->oAllIndSubPartitions);
  vAllTabColumns(&o->oAllTabColumns);
  vDataDefault(&o->oDataDefault);
  vAllPartKeyColumns(&o->oAllPartKeyColumns);
  vAllSubPartKeyColumns(&o->oAllSubPartKeyColumns);
  vAllIndExpressions(&o->oAllIndExpressions);
  vKeyColumns(&o->oKeyColumnsF);
  vKeyColumns(&o->oKeyColumnsP);
  vUserSegments(&o->oUserSegments);
  for (cConsValidate*& p : o->aoSwitch) vConsValidate(&p);
  vFunctionalReplace(&o->oRules);
}

}  // namespace

rc_t rcScriptMaker(cScriptMaker** oNew, cOciSvc* oOciSvc, const tScriptMakerArgs* rArgs) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(rArgs != nullptr && rArgs->szOutput != nullptr && rArgs->oLoadScript != nullptr &&
         rArgs->szExecPlus != nullptr && rArgs->szBarrier != nullptr && "rArgs");
  cFile* oNoFile = nullptr;  // the frame's output: set to the script slot below
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, &oNoFile);
  cScriptMaker* o = *oNew;
  if (o != nullptr) o->rBase.pFp = &o->oScript;
  if (rc == kRcOk) {
    o->rArgs = *rArgs;
    o->bRerunPending = rArgs->szRerunPoint != nullptr;
    rc = rcVector(&o->oWritten, sizeof(cFileReplace*), 256, 0);
  }
  if (rc == kRcOk && bGoOn(o)) {
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select t1.table_name , nvl(t1.num_rows * t1.avg_row_len, 0) as num_byts from %s.APLDDT01 t0 , "
                     "all_tables t1 where t1.owner = :b_src_user and t1.table_name = t0.table_name %s ",
                     oOciSvc->szUser, iCmpCompat(oOciSvc, "1000", 4) >= 0 ? "and t1.dropped = 'NO' " : "");
  }
  int32_t bDbaSegments = 0, bDbaIndexes = 0;
  if (rc == kRcOk && bGoOn(o)) rc = rcProbePrivs(o, &bDbaSegments, &bDbaIndexes);
  if (rc == kRcOk) rc = rcMetaBoundRules(&o->oRules);
  if (rc == kRcOk && bGoOn(o)) rc = rcMakeModules(o, bDbaSegments, bDbaIndexes);
  if (rc == kRcOk && rArgs->oC1022 != nullptr && o->oUserIndexes != nullptr)
    rc = rcRemoveSortOrderIndexes(rArgs->oC1022, o->oUserIndexes, vRemoveIndexOf, o->aoSwitch[kConsKey],
                                  vRemoveConsRowOf);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcWriteDisableDeps(cScriptMaker* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->oUserIndexes == nullptr) return kRcOk;  // interrupted while it was made
  rc_t rc = rcWalk(oObj, rcOnRepDisableRefs, rcPreDisableDeps);
  if (rc == kRcOk) rc = rcWalk(oObj, rcOnRepDisableDeps, nullptr);
  // The script is kept only when every table is in it.
  if (rc == kRcOk && !bGoOn(oObj)) {
    vFileReplace(&oObj->oScriptRep);
    oObj->oScript = nullptr;
  }
  rc = rcCloseScript(oObj, rc);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcWriteEnableDeps(cScriptMaker* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->oUserIndexes == nullptr) return kRcOk;
  rc_t rc = rcWalk(oObj, rcOnRepEnableDeps, nullptr);
  if (rc == kRcOk) rc = rcWalk(oObj, rcOnRepEnableRefs, rcPreRepEnableRefs);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCommitScriptMaker(cScriptMaker* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(oObj->oWritten); i++)
    rc = rcCommitFileReplace(*static_cast<cFileReplace**>(lpGetRowVector(oObj->oWritten, i)));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vScriptMaker(cScriptMaker** oObj) {
  assert(oObj != nullptr && "oObj");
  cScriptMaker* o = *oObj;
  if (o == nullptr) return;
  vFileReplace(&o->oScriptRep);
  if (o->oWritten != nullptr) {
    for (uint32_t i = 0; i < iNumRowsVector(o->oWritten); i++)
      vFileReplace(static_cast<cFileReplace**>(lpGetRowVector(o->oWritten, i)));
    vVector(&o->oWritten);
  }
  if (o->rArgs.piBytes != nullptr) *o->rArgs.piBytes += o->iScriptBytes;
  vFreeModules(o);
  vDictDelete(oObj);
}
