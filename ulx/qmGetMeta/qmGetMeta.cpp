/*
** qmGetMeta: the driver of getmeta; see qmGetMeta.h. The sections below
** run in the order of kMetaSections; a section whose modules are not built
** yet does only what exists of it (the refreshes of the work tables, the
** "set define off;" after the database links).
*/
#include "ulx/qmGetMeta/qmGetMeta.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cFile.h"
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "ulx/cAplddT/cAplddT02.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/cAplddT/cAplddT04.h"
#include "ulx/qmGetMeta/cAllClusters.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cAllExternalLocations.h"
#include "ulx/qmGetMeta/cAllExternalTables.h"
#include "ulx/qmGetMeta/cAllLobs.h"
#include "ulx/qmGetMeta/cAllLogGroupColumns.h"
#include "ulx/qmGetMeta/cAllLogGroups.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/cAllIndColumns.h"
#include "ulx/qmGetMeta/cAllIndExpressions.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cAllRefresh.h"
#include "ulx/qmGetMeta/cAllRefreshChildren.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cAllSnapshots.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/cAllSequences.h"
#include "ulx/qmGetMeta/cAllSource.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTables.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cConsOfAKey.h"
#include "ulx/qmGetMeta/cConsOfCheck.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cHashExpr.h"
#include "ulx/qmGetMeta/cOutputOrderTbl.h"
#include "ulx/qmGetMeta/cParentWithChild.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/cAllSynonyms.h"
#include "ulx/qmGetMeta/cUserDbLinks.h"
#include "ulx/qmGetMeta/cUserJobs.h"
#include "ulx/qmGetMeta/cAllViews.h"
#include "ulx/qmGetMeta/cTablesWithFk.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/cOutputOrderPls.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace {

bool bGoOn(const tMetaRun* r) { return iGetContinueFlag(r->oSingleton) != 0; }

/*------------------------------------------------------------------------
** Options
*/

rc_t rcReadMetaOptions(tMetaRun* r) {
  r->bDependent = szEnv("DEPENDENT") != nullptr;
  r->szCompress = szEnv("COMPRESS");
  r->bMetaDiv = szEnv("METADIV") != nullptr;
  r->szNumDaysAudit = szEnv("NUMDAYS_AUDIT");
  snprintf(r->rStmtStyle.szIndent, sizeof r->rStmtStyle.szIndent, "%s", "\t");
  r->rStmtStyle.iMaxCommas = 14;
  r->rStmtStyle.iMaxWidth = 120;
  uint32_t iCmntLvl = 0;
  rc_t rc = rcEnvUint(r->oSingleton, "CMNTLVL", 0, 2, 0, &iCmntLvl);
  if (rc != kRcOk) return rc;
  r->iCmntLvl = static_cast<int32_t>(iCmntLvl);
  if (const char* v = szEnv("SQLFMT"); v != nullptr) {
    unsigned int iBits = 0;
    r->iSqlFmt = sscanf(v, "%x", &iBits) == 1 ? iBits : 0;
  }
  if ((rc = rcGetLongExchgPolicy(&r->iLongTransit, nullptr)) != kRcOk) return rc;
  const char* szFileMeta = szEnv("FILEMETA");
  if (szFileMeta == nullptr) {
    iPrintSafeConsole(r->oSingleton, "%s 環境変数 FILEMETA からメタデータの出力先ファイル名が取得できませんでした。\r\n",
                      "Error -");
    return kRcEnvUnset;
  }
  // The script is written under a temporary name and renamed over
  // FILEMETA at the end.
  if ((rc = rcScriptPaths(r->oSingleton, "FILEMETA", szFileMeta, r->szPath, r->szTmpPath)) != kRcOk) return rc;
  return rcMetaSpoolName(szFileMeta, r->szSpool, sizeof r->szSpool);
}

/*------------------------------------------------------------------------
** Script
*/

rc_t rcOpenMetaScript(tMetaRun* r) {
  rc_t rc = rcOpenScriptFile(r->szTmpPath, &r->oFile, &r->iFileBytes);
  if (rc != kRcOk) return rc;
  r->bCreated = 1;
  r->pFp = r->oFile;
  if (r->bMetaDiv) {
    // No object's file may take the main script's own name.
    if ((rc = rcMetaDiv(&r->oMetaDiv)) != kRcOk) return rc;
    if ((rc = rcReserveMetaDivName(r->oMetaDiv, lpStrRChrSjis(r->szPath, '/') + 1)) != kRcOk) return rc;
  }
  iPrintSafeConsole(r->oSingleton, "スキーマオブジェクト定義SQL文を出力中です。%s\r\n", r->szPath);
  return kRcOk;
}

rc_t rcWriteMetaPrologue(tMetaRun* r) {
  rc_t rc = rcMetaPrintf(r->oFile,
                         "set feedback off linesize 250 trimspool on tab off echo on verify off;\r\n"
                         "set concat off define on pagesize 1000;\r\n"
                         // A blank line inside a comment, a view's text or a
                         // link's host would otherwise end the statement and run
                         // the lines after it as commands.
                         "set sqlblanklines on;\r\n"
                         "column ERROR format a80\r\n"
                         "spool %s;\r\n",
                         r->szSpool);
  if (rc != kRcOk) return rc;
  r->iPosBanner = iGetFileBytes(r->oFile);
  if ((rc = rcRptBanner(r->oFile, r->iPosBanner, r->rNumObjs, r->oOciSvc)) != kRcOk) return rc;
  return rcMetaPrintf(r->oFile,
                      " *\r\n * This script file was described by %s version %s.\r\n * %s\r\n *\r\n */\r\n"
                      "timing start;\r\n",
                      szGetBannerProductName(), szGetBannerVersion(), szGetBannerNotice());
}

// The banner with the final counts, then the end of the script.
rc_t rcWriteMetaEpilogue(tMetaRun* r) {
  uint64_t iEnd = iGetFileBytes(r->oFile);
  rc_t rc = rcRptBanner(r->oFile, r->iPosBanner, r->rNumObjs, r->oOciSvc);
  if (rc == kRcOk && (rc = rcSetPointerFile(r->oFile, static_cast<int64_t>(iEnd))) != kRcOk) {
    iPrintSafeConsole(r->oSingleton, "\n");
    rc = kRcWriteFailed;
  }
  if (rc == kRcOk) rc = rcMetaPuts(r->oFile, "timing stop;\r\nspool off;\r\nexit;\r\n");
  return rc;
}

// Closes the script; its last bytes reach the disk as it closes, and a
// failure there is a failed write.
rc_t rcCloseMetaScript(tMetaRun* r) {
  r->pFp = nullptr;
  return rcCloseScriptFile(r->oSingleton, &r->oFile);
}

/*------------------------------------------------------------------------
** Privileges and rules
*/

rc_t rcProbeMetaPrivs(tMetaRun* r) {
  static const char* const kDbaViews[] = {
      "DBA_TAB_PRIVS", "DBA_OBJ_AUDIT_OPTS", "DBA_SEGMENTS",  "DBA_INDEXES",
      "DBA_CLU_COLUMNS", "DBA_JOBS",         "DBA_REFRESH",   "DBA_DB_LINKS",
      "DBA_MVIEW_LOG_FILTER_COLS", "DBA_AUDIT_OBJECT", "DBA_DEPENDENCIES"};
  static_assert(sizeof kDbaViews / sizeof *kDbaViews == kNumPrivs - kPrivDbaTabPrivs, "one view per privilege");
  const char* szUser = r->oOciSvc->szUser;
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, r->oOciSvc);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, szUser, "APLDDT01", "SELECT", 1);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, szUser, "APLDDT01", "INSERT", 1);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, szUser, "APLDDT01", "DELETE", 1);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, szUser, "APLDDP01", "EXECUTE", 1);
  for (const char* szView : kDbaViews)
    if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, "SYS", szView, "SELECT", 0);
  if (rc == kRcOk) rc = rcCheckPrivsGiven(oPrivs, "アクセス権限検査", nullptr);
  for (uint32_t i = 0; rc == kRcOk && i < kNumPrivs; i++) r->abGranted[i] = iGetPrivsGiven(oPrivs, i) != 0;
  vPrivsGiven(&oPrivs);
  return rc;
}

rc_t rcMakeMetaRules(tMetaRun* r) { return rcMetaBoundRules(&r->oRules); }

/*------------------------------------------------------------------------
** Sections, in the order of the script
*/

// The grants, audit options and audit-trail modules that every later
// writer attaches to its objects; they live to the end of the run.
rc_t rcSecAttachedReports(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  cFile** pFp = &r->pFp;
  rc_t rc = rcAllTabPrivs(&r->oAllTabPrivs, o, pFp, r->abGranted[kPrivDbaTabPrivs]);
  if (rc == kRcOk) rc = rcUserObjAuditOpts(&r->oUserObjAuditOpts, o, pFp, r->abGranted[kPrivDbaObjAuditOpts]);
  if (rc == kRcOk)
    rc = rcUserAuditObject(&r->oUserAuditObject, o, pFp, r->abGranted[kPrivDbaAuditObject], r->szNumDaysAudit);
  return rc;
}

// Database links (Dlns): the password prompts when there is a link, the
// links; then the end of substitution variables: the link passwords were
// the script's only ones.
rc_t rcSecDbLinks(tMetaRun* r) {
  cUserDbLinks* o = nullptr;
  rc_t rc = rcUserDbLinks(&o, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->abGranted[kPrivDbaDbLinks],
                          r->oUserAuditObject);
  if (rc == kRcOk) r->rNumObjs[kSlotDlns] = static_cast<int32_t>(iUserDbLinks(o));
  if (rc == kRcOk && iUserDbLinks(o) > 0) rc = rcPrtAcptStmtToInputPwd(o);
  if (rc == kRcOk) rc = rcRptUserDbLinks(o);
  vUserDbLinks(&o);
  if (rc != kRcOk || !bGoOn(r)) return rc;
  return rcMetaPuts(r->pFp, "set define off;\r\n");
}

// Sequences (Seqs).
rc_t rcSecSequences(tMetaRun* r) {
  cAllSequences* oSeqs = nullptr;
  rc_t rc = rcAllSequences(&oSeqs, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->oAllTabPrivs,
                           r->oUserObjAuditOpts, r->oUserAuditObject);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotSeqs] = static_cast<int32_t>(iAllSequences(oSeqs));
    rc = rcRptAllSequences(oSeqs);
  }
  vAllSequences(&oSeqs);
  return rc;
}

// The dependency copy APLDDT04.
rc_t rcSecDependencyCopy(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  int32_t bDba = r->abGranted[kPrivDbaDependencies];
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT04(p, o, bCur ? "Z" : "A", bDba); },
      rcPushAndPullAplddT04);
}

// The reference rows of the named PL/SQL units in APLDDT02.
rc_t rcSecPlsqlReferences(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  int32_t bExtra = r->bDependent;
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, o, bCur ? "2" : "B", bExtra); },
      rcPushAndPullAplddT02);
}

// The source reader of the PL/SQL units (alive until the second pass).
rc_t rcSecSource(tMetaRun* r) {
  return rcAllSource(&r->oAllSource, r->oOciSvc, &r->pFp, &r->rStmtStyle, r->iSqlFmt);
}

// One pass of the named PL/SQL units into slot iSlot.
rc_t rcPlsqlPass(tMetaRun* r, uint32_t iPass, uint32_t iSlot) {
  cOutputOrderPls* oPls = nullptr;
  rc_t rc = rcOutputOrderPls(&oPls, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->oAllTabPrivs,
                             r->oUserObjAuditOpts, r->oUserAuditObject, iPass, r->oAllSource);
  if (rc == kRcOk) {
    r->rNumObjs[iSlot] = static_cast<int32_t>(iOutputOrderPls(oPls));
    rc = rcRptOutputOrderPls(oPls);
  }
  vOutputOrderPls(&oPls);
  return rc;
}

// The PL/SQL units that tables, triggers and materialized views need, and
// all that those need in turn (Plps).
rc_t rcSecPlsqlPass0(tMetaRun* r) { return rcPlsqlPass(r, 0, kSlotPlps); }

// Table and column comments (written by the tables, materialized views
// and views; freed with the run's modules).
rc_t rcSecComments(tMetaRun* r) {
  rc_t rc = rcAllTabComments(&r->oAllTabComments, r->oOciSvc, &r->pFp, r->iCmntLvl);
  if (rc == kRcOk) rc = rcAllColComments(&r->oAllColComments, r->oOciSvc, &r->pFp, r->iCmntLvl);
  return rc;
}

// Segment storage.
rc_t rcSecSegments(tMetaRun* r) {
  return rcUserSegments(&r->oUserSegments, r->oOciSvc, &r->pFp, r->abGranted[kPrivDbaSegments], r->szCompress);
}

// The constraint copy APLDDT03.
rc_t rcSecConstraintCopy(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, o, bCur ? "Z" : "A"); }, rcPushAndPullAplddT03);
}

// The partition modules of tables, then those of indexes (the table and
// index writers hand over to them); the subpartition modules come first,
// as the partition modules and templates take their rows.
rc_t rcMakeTablePartitionModules(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  cFile** pFp = &r->pFp;
  rc_t rc = rcAllSubPartKeyColumns(&r->oAllSubPartKeyColumns, o, pFp);
  if (rc == kRcOk) rc = rcAllPartKeyColumns(&r->oAllPartKeyColumns, o, pFp);
  if (rc == kRcOk) rc = rcAllTabSubPartitions(&r->oAllTabSubPartitions, o, pFp, r->oRules, r->oUserSegments);
  if (rc == kRcOk && iCmpCompat(o, "0902", 4) >= 0)
    rc = rcAllSubPartitionTemplates(&r->oAllSubPartitionTemplates, o, pFp, r->oRules, r->oAllTabSubPartitions);
  if (rc == kRcOk)
    rc = rcAllTabPartitions(&r->oAllTabPartitions, o, pFp, r->oRules, r->oUserSegments, r->oAllTabSubPartitions);
  if (rc == kRcOk)
    rc = rcAllPartTables(&r->oAllPartTables, o, pFp, r->oAllTabSubPartitions, r->oAllTabPartitions,
                         r->oAllPartKeyColumns, r->oAllSubPartKeyColumns, r->oAllSubPartitionTemplates);
  return rc;
}

rc_t rcMakeIndexPartitionModules(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  cFile** pFp = &r->pFp;
  rc_t rc = rcAllIndSubPartitions(&r->oAllIndSubPartitions, o, pFp, r->oRules, r->oUserSegments);
  if (rc == kRcOk)
    rc = rcAllIndPartitions(&r->oAllIndPartitions, o, pFp, r->oRules, r->oUserSegments, r->oAllIndSubPartitions);
  if (rc == kRcOk)
    rc = rcAllPartIndexes(&r->oAllPartIndexes, o, pFp, r->oAllIndSubPartitions, r->oAllIndPartitions,
                          r->oAllPartKeyColumns, r->oAllSubPartKeyColumns);
  return rc;
}

void vFreePartitionModules(tMetaRun* r) {
  vAllPartTables(&r->oAllPartTables);
  vAllTabPartitions(&r->oAllTabPartitions);
  vAllSubPartitionTemplates(&r->oAllSubPartitionTemplates);
  vAllTabSubPartitions(&r->oAllTabSubPartitions);
  vAllPartKeyColumns(&r->oAllPartKeyColumns);
  vAllSubPartKeyColumns(&r->oAllSubPartKeyColumns);
  vAllPartIndexes(&r->oAllPartIndexes);
  vAllIndPartitions(&r->oAllIndPartitions);
  vAllIndSubPartitions(&r->oAllIndSubPartitions);
}

void vFreeTableShapeModules(tMetaRun* r) {
  vUserIndexes(&r->oUserIndexes);
  vAllTables(&r->oAllTables);
  vAllIndColumns(&r->oAllIndColumns);
  vAllIndExpressions(&r->oAllIndExpressions);
  vDataDefault(&r->oDataDefault);
  vUserSegments(&r->oUserSegments);
}

void vFreeKeyColumnModules(tMetaRun* r) {
  vKeyColumns(&r->oKeyColumnsP);
  vKeyColumns(&r->oKeyColumnsF);
}

// Key columns, defaults, columns, partitions and their keys, table
// attributes, index expressions and columns, index partitions, indexes.
rc_t rcSecTableShape(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  cFile** pFp = &r->pFp;
  rc_t rc = rcKeyColumns(&r->oKeyColumnsP, o, 'P');
  if (rc == kRcOk) rc = rcKeyColumns(&r->oKeyColumnsF, o, 'F');
  if (rc == kRcOk) rc = rcDataDefault(&r->oDataDefault, o, pFp);
  if (rc == kRcOk)
    rc = rcAllTabColumns(&r->oAllTabColumns, o, pFp, r->bDependent, r->iLongTransit, r->oKeyColumnsP,
                         r->oKeyColumnsF, r->oDataDefault, "A");
  if (rc == kRcOk) rc = rcMakeTablePartitionModules(r);
  if (rc == kRcOk) rc = rcAllTables(&r->oAllTables, o, pFp, r->oUserSegments, r->oAllPartTables);
  if (rc == kRcOk) rc = rcAllIndExpressions(&r->oAllIndExpressions, o, pFp);
  if (rc == kRcOk) rc = rcAllIndColumns(&r->oAllIndColumns, o, pFp, r->oAllTabColumns, r->oAllIndExpressions);
  if (rc == kRcOk) rc = rcMakeIndexPartitionModules(r);
  if (rc == kRcOk)
    rc = rcUserIndexes(&r->oUserIndexes, o, pFp, r->abGranted[kPrivDbaIndexes], 0, r->oAllIndExpressions,
                       r->oAllIndColumns, r->oUserSegments, r->oAllTables, rcRptIotOverflowOfIndex, r->oAllTabColumns,
                       r->oAllPartIndexes);
  return rc;
}

// The reports attached to every table and cluster: grants, audit options,
// audit trail.
rc_t rcRptAttachedReports(void* oCtx, const char* szObjectName) {
  tMetaRun* r = static_cast<tMetaRun*>(oCtx);
  return rcRptObjectReports(r->oSingleton, r->oAllTabPrivs, r->oUserObjAuditOpts, r->oUserAuditObject, szObjectName);
}

// Clusters (Clus); then the key-column modules go (the column catalogue
// has marked its rows).
rc_t rcSecClusters(tMetaRun* r) {
  cHashExpr* oHashExpr = nullptr;
  cAllClusters* oAllClusters = nullptr;
  rc_t rc = rcHashExpr(&oHashExpr, r->oOciSvc, &r->pFp);
  if (rc == kRcOk)
    rc = rcAllClusters(&oAllClusters, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, rcRptAttachedReports, r,
                       r->oUserSegments, r->oAllTabColumns, oHashExpr, r->oUserIndexes);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotClus] = static_cast<int32_t>(iAllClusters(oAllClusters));
    rc = rcRptAllObjects(oAllClusters);
  }
  vAllClusters(&oAllClusters);
  vHashExpr(&oHashExpr);
  vFreeKeyColumnModules(r);
  return rc;
}

// The foreign-key reference rows of the tables in APLDDT02.
rc_t rcSecTableReferences(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  int32_t bExtra = r->bDependent;
  return rcRefreshSnap(
      o, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, o, bCur ? "1" : "A", bExtra); },
      rcPushAndPullAplddT02);
}

// Cluster columns, enabled keys, constraints, LOBs, triggers, snapshot
// logs, external tables and log groups: what the per-table block attaches.
rc_t rcSecTableParts(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  cFile** pFp = &r->pFp;
  rc_t rc = rcUserCluColumns(&r->oUserCluColumns, o, pFp, r->abGranted[kPrivDbaCluColumns]);
  if (rc == kRcOk) rc = rcAllConsColumns(&r->oAllConsColumnsKey, o, pFp, rcGetMeta, 1);
  if (rc == kRcOk) rc = rcAllConsColumns(&r->oAllConsColumnsRef, o, pFp, rcGetMeta, 0);
  if (rc == kRcOk) rc = rcEffectiveKeyCons(&r->oEffectiveKeyCons, o, pFp, rcGetMeta, r->oAllConsColumnsKey);
  if (rc == kRcOk) rc = rcParentWithChild(&r->oParentWithChild, o, pFp);
  if (rc == kRcOk) rc = rcConsOfCheck(&r->oConsOfCheck, o, pFp);
  if (rc == kRcOk)
    rc = rcConsOfFKey(&r->oConsOfFKey, o, pFp, rcGetMeta, r->bDependent, r->oAllConsColumnsKey,
                      r->oAllConsColumnsRef);
  if (rc == kRcOk) rc = rcConsOfAKey(&r->oConsOfAKey, o, pFp, r->oAllConsColumnsKey);
  if (rc == kRcOk) rc = rcAllTriggers(&r->oAllTriggers, o, pFp, &r->rStmtStyle, r->iSqlFmt);
  if (rc == kRcOk) rc = rcAllLobs(&r->oAllLobs, o, pFp, r->oUserSegments);
  if (rc == kRcOk && r->abGranted[kPrivDbaMviewLogFilterCols])
    rc = rcDbaMviewLogFilterCols(&r->oDbaMviewLogFilterCols, o, pFp, r->oAllTabColumns);
  if (rc == kRcOk)
    rc = rcAllSnapshotLogs(&r->oAllSnapshotLogs, o, pFp, r->oUserSegments, r->oDbaMviewLogFilterCols,
                           r->oAllTabPrivs, r->oUserObjAuditOpts, r->oUserAuditObject, r->oAllTabComments,
                           r->oAllColComments);
  if (rc == kRcOk && iCmpCompat(o, "0900", 4) >= 0) {
    rc = rcAllExternalLocations(&r->oAllExternalLocations, o, pFp);
    if (rc == kRcOk) rc = rcAllExternalTables(&r->oAllExternalTables, o, pFp, r->oAllExternalLocations);
  }
  if (rc == kRcOk && iCmpCompat(o, "0902", 4) >= 0) {
    rc = rcAllLogGroupColumns(&r->oAllLogGroupColumns, o, pFp);
    if (rc == kRcOk) rc = rcAllLogGroups(&r->oAllLogGroups, o, pFp, r->oAllLogGroupColumns);
  }
  return rc;
}

// Tables in dependency order with everything attached (Tabs); then the
// modules that only the table pass reads go.
rc_t rcSecTables(tMetaRun* r) {
  const tOutputOrderTblMods m = {
      r->oAllTabPrivs,       r->oUserObjAuditOpts,  r->oUserAuditObject,  r->oUserSegments,
      r->oAllTabColumns,     r->oAllTables,         r->oAllTabComments,   r->oAllColComments,
      r->oUserCluColumns,    r->oEffectiveKeyCons,  r->oParentWithChild,  r->oAllConsColumnsKey,
      r->oAllConsColumnsRef, r->oConsOfCheck,       r->oConsOfFKey,       r->oConsOfAKey,
      r->oAllLobs,           r->oDataDefault,       r->oAllTriggers,      r->oAllSnapshotLogs,
      r->oUserIndexes,       r->oAllExternalTables, r->oAllLogGroups,
  };
  cOutputOrderTbl* oTables = nullptr;
  rc_t rc = rcOutputOrderTbl(&oTables, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->bDependent, &m);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotTabs] = static_cast<int32_t>(iOutputOrderTbl(oTables));
    vSetNumTables(r->rNumObjs[kSlotTabs]);
    rc = rcRptOutputOrderTbl(oTables);
  }
  vOutputOrderTbl(&oTables);
  vParentWithChild(&r->oParentWithChild);
  vAllLogGroups(&r->oAllLogGroups);
  vAllLogGroupColumns(&r->oAllLogGroupColumns);
  vAllExternalTables(&r->oAllExternalTables);
  vAllExternalLocations(&r->oAllExternalLocations);
  return rc;
}

// The modules of the tables and clusters still held (every path).
void vFreeTableModules(tMetaRun* r) {
  vAllLogGroups(&r->oAllLogGroups);
  vAllLogGroupColumns(&r->oAllLogGroupColumns);
  vAllExternalTables(&r->oAllExternalTables);
  vAllExternalLocations(&r->oAllExternalLocations);
  vAllSnapshotLogs(&r->oAllSnapshotLogs);
  vDbaMviewLogFilterCols(&r->oDbaMviewLogFilterCols);
  vAllLobs(&r->oAllLobs);
  vAllTriggers(&r->oAllTriggers);
  vConsOfAKey(&r->oConsOfAKey);
  vConsOfFKey(&r->oConsOfFKey);
  vConsOfCheck(&r->oConsOfCheck);
  vParentWithChild(&r->oParentWithChild);
  vEffectiveKeyCons(&r->oEffectiveKeyCons);
  vAllConsColumns(&r->oAllConsColumnsRef);
  vAllConsColumns(&r->oAllConsColumnsKey);
  vUserCluColumns(&r->oUserCluColumns);
  vAllColComments(&r->oAllColComments);
  vAllTabComments(&r->oAllTabComments);
}

void vFreeSnapshotLogModules(tMetaRun* r) {
  vAllSnapshotLogs(&r->oAllSnapshotLogs);
  vDbaMviewLogFilterCols(&r->oDbaMviewLogFilterCols);
}

// Materialized views (Snps); those built on views or synonyms of the
// schema are kept aside for the late section. Then the logs and the
// table-shape modules go.
rc_t rcSecSnapshots(tMetaRun* r) {
  rc_t rc = rcAllSnapshots(&r->oAllSnapshots, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, &r->rStmtStyle,
                           r->iSqlFmt, r->oAllTabPrivs, r->oUserObjAuditOpts, r->oUserAuditObject, r->oUserSegments,
                           r->oConsOfAKey, r->oAllIndColumns, r->oEffectiveKeyCons, r->oAllTables, r->oAllTriggers,
                           r->oAllSnapshotLogs, r->oAllTabComments, r->oAllColComments, r->oUserCluColumns,
                           r->oUserIndexes);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotSnps] = static_cast<int32_t>(iAllSnapshots(r->oAllSnapshots));
    rc = rcRptAllSnapshots(r->oAllSnapshots);
  }
  vFreeSnapshotLogModules(r);
  vFreePartitionModules(r);
  vFreeTableShapeModules(r);
  return rc;
}

// Foreign keys after all tables (Chds): every key that no create statement
// wrote inline (all of them without DEPENDENT, the rest with it: the keys
// written inline are no longer in cConsOfFKey); then the foreign keys go.
// The enabled keys and the constraint columns stay for the materialized
// views written after the views (freed with the table modules).
rc_t rcSecLateForeignKeys(tMetaRun* r) {
  cTablesWithFk* o = nullptr;
  rc_t rc = rcTablesWithFk(&o, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->bDependent, r->oEffectiveKeyCons,
                           r->oConsOfFKey);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotChds] = static_cast<int32_t>(iTablesWithFk(o));
    rc = rcRptTablesWithFk(o);
  }
  vTablesWithFk(&o);
  vConsOfFKey(&r->oConsOfFKey);
  return rc;
}

// A refresh group member that waits for the views and synonyms.
bool bLateRefreshMember(void* oCtx, const char* szOwner, const char* szName) {
  const tMetaRun* r = static_cast<const tMetaRun*>(oCtx);
  return r->oAllSnapshots != nullptr && bIsLateSnapshot(r->oAllSnapshots, szOwner, szName);
}

// Refresh groups (Refs), but those with a member that waits for the views
// and synonyms; both modules live until the late section.
rc_t rcSecRefreshGroups(tMetaRun* r) {
  cOciSvc* o = r->oOciSvc;
  rc_t rc = rcAllRefreshChildren(&r->oAllRefreshChildren, o, &r->pFp);
  if (rc == kRcOk)
    rc = rcAllRefresh(&r->oAllRefresh, o, &r->pFp, &r->iBytes, r->oMetaDiv, o->szDateMask, r->oAllRefreshChildren);
  if (rc == kRcOk) {
    iMarkLateRefresh(r->oAllRefresh, bLateRefreshMember, r);
    r->rNumObjs[kSlotRefs] = static_cast<int32_t>(iAllRefresh(r->oAllRefresh));
    rc = rcRptAllRefresh(r->oAllRefresh);
  }
  return rc;
}

// Views (View); then the column catalogue goes. The triggers and comments
// stay for the materialized views written after the views (freed with the
// table modules).
rc_t rcSecViews(tMetaRun* r) {
  cAllViews* o = nullptr;
  rc_t rc = rcAllViews(&o, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, &r->rStmtStyle, r->iSqlFmt, r->oAllTabPrivs,
                       r->oUserObjAuditOpts, r->oUserAuditObject, r->oAllTriggers, r->oAllTabComments,
                       r->oAllColComments, r->oAllTabColumns);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotView] = static_cast<int32_t>(iAllViews(o));
    rc = rcRptAllViews(o);
  }
  vAllViews(&o);
  vAllTabColumns(&r->oAllTabColumns);
  return rc;
}

// The other PL/SQL units (Plss); then the source reader goes.
rc_t rcSecPlsqlPass1(tMetaRun* r) {
  rc_t rc = rcPlsqlPass(r, 1, kSlotPlss);
  vAllSource(&r->oAllSource);
  return rc;
}

// Synonyms (Syns).
rc_t rcSecSynonyms(tMetaRun* r) {
  cAllSynonyms* o = nullptr;
  rc_t rc = rcAllSynonyms(&o, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->oUserAuditObject);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotSyns] = static_cast<int32_t>(iAllSynonyms(o));
    rc = rcRptAllSynonyms(o);
  }
  vAllSynonyms(&o);
  return rc;
}

void vFreeSnapshotModules(tMetaRun* r) {
  vAllRefresh(&r->oAllRefresh);
  vAllRefreshChildren(&r->oAllRefreshChildren);
  vAllSnapshots(&r->oAllSnapshots);
}

// The materialized views built on views or synonyms of the schema (their
// text kept aside by the materialized-view section), then the refresh
// groups that hold them; then the three modules go.
rc_t rcSecLateSnapshots(tMetaRun* r) {
  rc_t rc = kRcOk;
  if (r->oAllSnapshots != nullptr) rc = rcRptLateSnapshots(r->oAllSnapshots);
  if (rc == kRcOk && r->oAllRefresh != nullptr) rc = rcRptLateRefresh(r->oAllRefresh);
  vFreeSnapshotModules(r);
  return rc;
}

// Jobs (Jobs): the DBA_ views only when both may be read.
rc_t rcSecJobs(tMetaRun* r) {
  cUserJobs* o = nullptr;
  rc_t rc = rcUserJobs(&o, r->oOciSvc, &r->pFp, &r->iBytes, r->oMetaDiv, r->oOciSvc->szDateMask,
                       r->abGranted[kPrivDbaJobs] && r->abGranted[kPrivDbaRefresh]);
  if (rc == kRcOk) {
    r->rNumObjs[kSlotJobs] = static_cast<int32_t>(iUserJobs(o));
    rc = rcRptUserJobs(o);
  }
  vUserJobs(&o);
  return rc;
}

}  // namespace

const tMetaSection kMetaSections[] = {
    {"attached reports", rcSecAttachedReports},
    {"database links", rcSecDbLinks},
    {"sequences", rcSecSequences},
    {"dependency copy", rcSecDependencyCopy},
    {"PL/SQL references", rcSecPlsqlReferences},
    {"PL/SQL source", rcSecSource},
    {"PL/SQL pass 0", rcSecPlsqlPass0},
    {"comments", rcSecComments},
    {"segments", rcSecSegments},
    {"constraint copy", rcSecConstraintCopy},
    {"table shape", rcSecTableShape},
    {"clusters", rcSecClusters},
    {"table references", rcSecTableReferences},
    {"table parts", rcSecTableParts},
    {"tables", rcSecTables},
    {"materialized views", rcSecSnapshots},
    {"late foreign keys", rcSecLateForeignKeys},
    {"refresh groups", rcSecRefreshGroups},
    {"views", rcSecViews},
    {"PL/SQL pass 1", rcSecPlsqlPass1},
    {"synonyms", rcSecSynonyms},
    {"late materialized views", rcSecLateSnapshots},
    {"jobs", rcSecJobs},
};
const uint32_t kNumMetaSections = sizeof kMetaSections / sizeof *kMetaSections;

void vFreeMetaModules(tMetaRun* r) {
  vFreeTableModules(r);
  vFreeSnapshotModules(r);
  vFreeSnapshotLogModules(r);
  vFreePartitionModules(r);
  vUserAuditObject(&r->oUserAuditObject);
  vUserObjAuditOpts(&r->oUserObjAuditOpts);
  vAllTabPrivs(&r->oAllTabPrivs);
  vFreeTableShapeModules(r);
  vFreeKeyColumnModules(r);
  vAllTabColumns(&r->oAllTabColumns);
  vAllSource(&r->oAllSource);
}

rc_t rcMetaBoundRules(cFunctionalReplace** oNew) {
  static const char* const kPairs[][2] = {
      {"DEFAULT", "default"},
      {"MAXVALUE", "maxvalue"},
      {"NULL", "null"},
      {"TO_DATE(' %4s-%2s-%2s 00:00:00', 'S%4s-%2s-%2s HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')",
       "to_date('{0}-{1}-{2}','{3}-{4}-{5}')"},
  };
  rc_t rc = rcFunctionalReplace(oNew);
  for (const auto& p : kPairs)
    if (rc == kRcOk) rc = rcAddFunctionalReplaceCtx(*oNew, p[0], p[1]);
  if (rc == kRcOk) vSortFunctionalReplace(*oNew);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcMetaSpoolName(const char* szFileMeta, char* szOut, size_t iOut) {
  assert(szFileMeta != nullptr && "szFileMeta");
  assert(szOut != nullptr && iOut > 0 && "szOut");
  const char* pDot = strchr(szFileMeta, '.');
  int n = pDot != nullptr ? snprintf(szOut, iOut, "%.*s.log", static_cast<int>(pDot - szFileMeta), szFileMeta)
                          : snprintf(szOut, iOut, "%s.log", szFileMeta);
  // The spool file must never be the script itself (FILEMETA x.log).
  if (n >= 0 && static_cast<size_t>(n) < iOut && strcmp(szOut, szFileMeta) == 0)
    n = snprintf(szOut, iOut, "%s.log", szFileMeta);
  if (n < 0 || static_cast<size_t>(n) >= iOut) {
    rc_t rc = rcLongFileName(nullptr, static_cast<size_t>(n), static_cast<int>(iOut) - 1, szFileMeta);
    szOut[0] = '\0';
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

rc_t rcRptBanner(cFile* oFile, uint64_t iPosBanner, const int32_t* rNumObjs, cOciSvc* oOciSvc) {
  assert(oFile != nullptr && rNumObjs != nullptr && oOciSvc != nullptr);
  // In the order of the banner: materialized views before child tables.
  static const struct {
    uint32_t iSlot;
    const char* szWhat;
    const char* szTag;
  } kCounts[] = {
      {kSlotDlns, "db links", "Dlns"},         {kSlotSeqs, "sequences", "Seqs"},
      {kSlotPlps, "named PL/SQLs", "Plps"},    {kSlotClus, "clusters", "Clus"},
      {kSlotTabs, "all tables", "Tabs"},       {kSlotSnps, "snapshots", "Snps"},
      {kSlotChds, "child tables", "Chds"},     {kSlotRefs, "refresh groups", "Refs"},
      {kSlotView, "views", "View"},            {kSlotPlss, "named PL/SQLs", "Plss"},
      {kSlotSyns, "synonyms", "Syns"},         {kSlotJobs, "job queues", "Jobs"},
  };
  rc_t rc = rcSetPointerFile(oFile, static_cast<int64_t>(iPosBanner));
  if (rc != kRcOk) {
    iPrintSafeConsole(nullptr, "\n");
    rc = kRcWriteFailed;
  }
  if (rc == kRcOk)
    rc = rcMetaPrintf(oFile,
                      "/*\r\n"
                      " * Date and time                   = %-19s\r\n"
                      " * Global_name                     = %-64s\r\n"
                      " * Release identifier              = %-10s\r\n"
                      " * Target schema                   = %-30s\r\n"
                      " * Produced by                     = %-30s\r\n",
                      oOciSvc->szCltDateOpen, oOciSvc->szGlobalName, oOciSvc->szCompat, oOciSvc->szSrcUser,
                      oOciSvc->szUser);
  for (const auto& c : kCounts)
    if (rc == kRcOk)
      rc = rcMetaPrintf(oFile, " * Number of %-15s(%s) = %13s\r\n", c.szWhat, c.szTag, szNumWithComma(rNumObjs[c.iSlot]));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGetMetaWith(cOciSvc* oOciSvc, const tMetaSection* aSections, uint32_t nSections) {
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(aSections != nullptr || nSections == 0);
  tMetaRun r{};
  r.oOciSvc = oOciSvc;
  rc_t rc = rcSingleton(&r.oSingleton);
  bool bDone = false;
  if (rc == kRcOk) rc = rcReadMetaOptions(&r);
  if (rc == kRcOk) rc = rcOpenMetaScript(&r);
  if (rc == kRcOk) rc = rcWriteMetaPrologue(&r);
  if (rc == kRcOk) rc = rcProbeMetaPrivs(&r);
  if (rc == kRcOk) rc = rcMakeMetaRules(&r);
  for (uint32_t k = 0; rc == kRcOk && k < nSections && bGoOn(&r); k++) {
    rc = aSections[k].rcRun(&r);
    if (rc != kRcOk) iTraceA(r.oSingleton, "[%s] section %s failed with %d\n", "Meta", aSections[k].szName, rc);
  }
  // An interruption leaves the script without its epilogue; it is removed
  // below like the script of a failed run.
  if (rc == kRcOk && bGoOn(&r)) rc = rcWriteMetaEpilogue(&r);
  vFreeMetaModules(&r);
  vFunctionalReplace(&r.oRules);
  uint64_t iSize = r.oFile != nullptr ? iGetFileBytes(r.oFile) : 0;
  if (r.oFile != nullptr) {
    rc_t rcClose = rcCloseMetaScript(&r);
    if (rc == kRcOk) rc = rcClose;
  }
  if (rc == kRcOk && bGoOn(&r)) {
    rc = rcReNameDiag(r.szTmpPath, r.szPath);
    bDone = rc == kRcOk;
  }
  if (!bDone && r.bCreated) rcUnlink(r.szTmpPath);
  vMetaDiv(&r.oMetaDiv);
  // The bytes written: the script as it stands (the banner rewritten in
  // place counts once) and the per-object files.
  oOciSvc->iOutBytes += static_cast<int64_t>((bDone ? iSize : r.iFileBytes) + r.iBytes);
  if (rc != kRcOk) QM_ABEND_AS("rcGetMeta");
  vSingleton(&r.oSingleton);
  return rc;
}

rc_t rcGetMeta(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr && "oOciSvc");
  return rcGetMetaWith(oOciSvc, kMetaSections, kNumMetaSections);
}
