/*
** cAllSnapshotLogs: the materialized view logs of the schema; see
** cAllSnapshotLogs.h.
*/
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the materialized view logs of the schema, joined with the attributes of the tables that
// store them, and writes the logs of one master table on request. rcRptAllSnapshotLogs finds the
// rows by master name and passes them to rcWriteLog, which builds the create statement from block
// attributes, storage, recorded keys, filter columns and the new-values clause. The reports on the
// log table follow the statement, because that table exists only once the log is created. The
// modules asked for storage, filter columns and reports are borrowed and must outlive the writing.
struct tLogRow {
  char szMaster[31];
  char szLogTable[31];
  uint32_t iPctFree;
  // Indicators follow the OCI convention: 0 means that the column has a value, -1 that it is null.
  // The number beside a null indicator must not be used.
  sb2 iPctFreeInd;
  uint32_t iPctUsed;
  sb2 iPctUsedInd;
  uint32_t iIniTrans;
  sb2 iIniTransInd;
  uint32_t iMaxTrans;
  sb2 iMaxTransInd;
  char szLogging[4];
  sb2 iLoggingInd;
  uint32_t iPctIncrease;
  sb2 iPctIncreaseInd;
  uint32_t iFreelists;
  sb2 iFreelistsInd;
  uint32_t iFreelistGroups;
  sb2 iFreelistGroupsInd;
  char szBufferPool[8];
  sb2 iBufferPoolInd;
  char szTablespaceName[31];
  sb2 iTablespaceNameInd;
  // Text and not a number, because the dictionary can hold the word DEFAULT here. An empty text
  // stands for null and leaves the item out.
  char szDegree[11];
  char szInstances[11];
  // Holds Y or N, not YES or NO, so it is compared with "Y" and does not go through bYes.
  char szCache[6];
  char szRowids[4];
  char szPrimaryKey[4];
  char szObjectId[4];
  char szFilterColumns[4];
  char szSequence[4];
  char szIncludeNewValues[4];
};

// Same order as the 21 items of the select list in rcAllSnapshotLogs. Columns that may be null and
// have a clause of their own carry an indicator; the others are read as text, where empty means no
// value.
const tDictCol kCols[] = {
    QM_DICT_COL(tLogRow, szMaster, SQLT_STR),
    QM_DICT_COL(tLogRow, szLogTable, SQLT_STR),
    QM_DICT_COL_IND(tLogRow, iPctFree, SQLT_UIN, iPctFreeInd),
    QM_DICT_COL_IND(tLogRow, iPctUsed, SQLT_UIN, iPctUsedInd),
    QM_DICT_COL_IND(tLogRow, iIniTrans, SQLT_UIN, iIniTransInd),
    QM_DICT_COL_IND(tLogRow, iMaxTrans, SQLT_UIN, iMaxTransInd),
    QM_DICT_COL_IND(tLogRow, szLogging, SQLT_STR, iLoggingInd),
    QM_DICT_COL_IND(tLogRow, iPctIncrease, SQLT_UIN, iPctIncreaseInd),
    QM_DICT_COL_IND(tLogRow, iFreelists, SQLT_UIN, iFreelistsInd),
    QM_DICT_COL_IND(tLogRow, iFreelistGroups, SQLT_UIN, iFreelistGroupsInd),
    QM_DICT_COL_IND(tLogRow, szBufferPool, SQLT_STR, iBufferPoolInd),
    QM_DICT_COL_IND(tLogRow, szTablespaceName, SQLT_STR, iTablespaceNameInd),
    QM_DICT_COL(tLogRow, szDegree, SQLT_STR),
    QM_DICT_COL(tLogRow, szInstances, SQLT_STR),
    QM_DICT_COL(tLogRow, szCache, SQLT_STR),
    QM_DICT_COL(tLogRow, szRowids, SQLT_STR),
    QM_DICT_COL(tLogRow, szPrimaryKey, SQLT_STR),
    QM_DICT_COL(tLogRow, szObjectId, SQLT_STR),
    QM_DICT_COL(tLogRow, szFilterColumns, SQLT_STR),
    QM_DICT_COL(tLogRow, szSequence, SQLT_STR),
    QM_DICT_COL(tLogRow, szIncludeNewValues, SQLT_STR),
};

// Matches on the master alone, the leading part of the order in iCmpLogRow, so the rows for one
// master are adjacent.
int iRowOfMaster(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tLogRow*>(rRow)->szMaster);
}
// Master, then log table: a total order (a log table has one master).
int iCmpLogRow(const void* a, const void* b) {
  const tLogRow* l = static_cast<const tLogRow*>(a);
  const tLogRow* r = static_cast<const tLogRow*>(b);
  if (int d = strcmp(l->szMaster, r->szMaster)) return d;
  return strcmp(l->szLogTable, r->szLogTable);
}

const tDictSpec kSpec = {"rcAllSnapshotLogs", "MVIEWログ属性", sizeof(tLogRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpLogRow, 0, nullptr};

// An exact comparison: NO and an empty text both count as no.
bool bYes(const char* sz) { return strcmp(sz, "YES") == 0; }

}  // namespace

struct cAllSnapshotLogs {
  cDictModule rBase;
  // Borrowed.
  cUserSegments* oUserSegments;
  // Null leaves the filter columns out of the statement; it is the one module the constructor does
  // not assert.
  cDbaMviewLogFilterCols* oDbaMviewLogFilterCols;  // may be null
  cAllTabPrivs* oAllTabPrivs;
  cUserObjAuditOpts* oUserObjAuditOpts;
  cUserAuditObject* oUserAuditObject;
  cAllTabComments* oAllTabComments;
  cAllColComments* oAllColComments;
};

rc_t rcAllSnapshotLogs(cAllSnapshotLogs** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments,
                       cDbaMviewLogFilterCols* oDbaMviewLogFilterCols, cAllTabPrivs* oAllTabPrivs,
                       cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject,
                       cAllTabComments* oAllTabComments, cAllColComments* oAllColComments) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(oUserSegments != nullptr && "oUserSegments");
  assert(oAllTabPrivs != nullptr && "oAllTabPrivs");
  assert(oUserObjAuditOpts != nullptr && "oUserObjAuditOpts");
  assert(oUserAuditObject != nullptr && "oUserAuditObject");
  assert(oAllTabComments != nullptr && "oAllTabComments");
  assert(oAllColComments != nullptr && "oAllColComments");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllSnapshotLogs* o = *oNew;
    o->oUserSegments = oUserSegments;
    o->oDbaMviewLogFilterCols = oDbaMviewLogFilterCols;
    o->oAllTabPrivs = oAllTabPrivs;
    o->oUserObjAuditOpts = oUserObjAuditOpts;
    o->oUserAuditObject = oUserAuditObject;
    o->oAllTabComments = oAllTabComments;
    o->oAllColComments = oAllColComments;
    // Object ids, sequences and new values in the log came with release 9.2.
    const bool b0902 = iCmpCompat(oOciSvc, "0902", 4) >= 0;
    // The view can list a log once for each materialized view registered on it, so the inner
    // select takes distinct rows; otherwise the same log would be created several times. The join
    // with all_tables brings the physical attributes of the log table, and a log without a row
    // there is left out. Before 9.2 the three newer columns are replaced by the literal 'NO',
    // which keeps the select list at 21 items, so kCols fits either release.
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select sl.master , sl.log_table , tb.pct_free , tb.pct_used , tb.ini_trans , tb.max_trans , "
                     "tb.logging , tb.pct_increase , tb.freelists , tb.freelist_groups , tb.buffer_pool , "
                     "tb.tablespace_name , ltrim(tb.degree) as degree , ltrim(tb.instances) as instances , "
                     "ltrim(tb.cache) , sl.rowids , sl.primary_key , sl.object_id , sl.filter_columns , "
                     "sl.sequence , sl.include_new_values from ( select distinct master , log_table , rowids , "
                     "primary_key , %s as object_id , filter_columns , %s as sequence , %s as include_new_values "
                     "from all_snapshot_logs where log_owner = :b_src_user ) sl , all_tables tb "
                     "where tb.owner = :b_src_user and tb.table_name = sl.log_table ",
                     b0902 ? "object_id" : "'NO'", b0902 ? "sequence" : "'NO'",
                     b0902 ? "include_new_values" : "'NO'");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// "rowid, primary key, object id, sequence": the keys the log records.
// kWithList bytes hold all four.
constexpr size_t kWithList = 48;
void vWithList(const tLogRow* r, char (&szOut)[kWithList]) {
  size_t n = 0;
  szOut[0] = '\0';
  auto add = [&](bool b, const char* sz) {
    if (!b) return;
    // The separator depends on what is already written, not on the position of the key: with
    // primary key and sequence set the list is "primary key, sequence".
    const int k = snprintf(szOut + n, kWithList - n, "%s%s", n != 0 ? ", " : "", sz);
    // Holds for any combination of flags: the full list has 39 characters, 40 bytes with its end
    // mark, against 48. A new key needs a new sum and perhaps a larger kWithList, because the
    // check is gone in builds without assertions.
    assert(k > 0 && n + static_cast<size_t>(k) < kWithList && "the keys fit");
    n += static_cast<size_t>(k);
  };
  add(bYes(r->szRowids), "rowid");
  add(bYes(r->szPrimaryKey), "primary key");
  add(bYes(r->szObjectId), "object id");
  add(bYes(r->szSequence), "sequence");
}

// The block and parallel attributes of the log table: each only with a
// value; initrans at least 2.
rc_t rcWriteBlockAttrs(cFile* f, const tLogRow* r) {
  // The items that follow end in a blank, so any of them can be missing without leaving two words
  // joined.
  rc_t rc = rcMetaPuts(f, "  ");
  if (rc == kRcOk && r->iPctFreeInd == 0) rc = rcMetaPrintf(f, "pctfree %u ", r->iPctFree);
  if (rc == kRcOk && r->iPctUsedInd == 0) rc = rcMetaPrintf(f, "pctused %u ", r->iPctUsed);
  // A dictionary value of 1 is raised to 2, while 5 stays 5. A null writes no initrans at all
  // instead of the minimum.
  if (rc == kRcOk && r->iIniTransInd == 0) rc = rcMetaPrintf(f, "initrans %u ", r->iIniTrans < 2 ? 2 : r->iIniTrans);
  if (rc == kRcOk && r->iMaxTransInd == 0) rc = rcMetaPrintf(f, "maxtrans %u ", r->iMaxTrans);
  if (rc == kRcOk && r->iLoggingInd == 0) rc = rcMetaPrintf(f, "%s ", bYes(r->szLogging) ? "logging" : "nologging");
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s ", strcmp(r->szCache, "Y") == 0 ? "cache" : "nocache");
  // The parentheses are opened only when there is something to put in them. Degree 4 and instances
  // 1 give "parallel (degree 4 instances 1) ", degree alone "parallel (degree 4) "; the blank
  // between them needs both.
  if (rc == kRcOk && (r->szDegree[0] != '\0' || r->szInstances[0] != '\0')) {
    rc = rcMetaPuts(f, "parallel (");
    if (rc == kRcOk && r->szDegree[0] != '\0') rc = rcMetaPrintf(f, "degree %s", r->szDegree);
    if (rc == kRcOk && r->szDegree[0] != '\0' && r->szInstances[0] != '\0') rc = rcMetaPuts(f, " ");
    if (rc == kRcOk && r->szInstances[0] != '\0') rc = rcMetaPrintf(f, "instances %s", r->szInstances);
    if (rc == kRcOk) rc = rcMetaPuts(f, ") ");
  }
  return rc;
}

// "  storage (<extents>pctincrease .. buffer_pool X) tablespace T ": each
// item only with a value, the storage clause only with an item.
rc_t rcWriteStorage(cAllSnapshotLogs* o, cFile* f, const tLogRow* r) {
  // A pool name counts only when it is neither null nor empty; otherwise a null pointer tells the
  // storage items that there is none.
  const bool bPool = r->iBufferPoolInd == 0 && r->szBufferPool[0] != '\0';
  // The items are collected once and serve both the question whether a clause is needed and its
  // printing, so the two cannot disagree. rItems may refer to the pool name inside the row, which
  // therefore has to stay in place until the clause is printed.
  const tStorageItems rItems = rStorageItemsOf(*r, bPool ? r->szBufferPool : nullptr);
  // Looked up under the log table's name, not the master's, since the storage described is that of
  // the log table.
  const bool bStorage = bHasStorageClause(o->oUserSegments, r->szLogTable, "TABLE", &rItems);
  const bool bTablespace = r->iTablespaceNameInd == 0 && r->szTablespaceName[0] != '\0';
  // The line of the storage clause and tablespace, when there is either.
  rc_t rc = bStorage || bTablespace ? rcMetaPuts(f, "\r\n  ") : kRcOk;
  if (rc == kRcOk && bStorage)
    rc = rcPrintStorageClause(o->oUserSegments, f, r->szLogTable, "TABLE", &rItems, false);
  if (rc == kRcOk && bTablespace)
    rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(o->rBase.oOciSvc, r->szTablespaceName));
  return rc;
}

// The reports of the log table: grants, audit options, the audit trail
// (while the continue flag is set), table and column comments.
rc_t rcWriteLogTableReports(cAllSnapshotLogs* o, const char* szLogTable) {
  // The reports take the log table's name because grants, audit options and comments belong to
  // that table. The first failing report ends the sequence.
  rc_t rc = rcRptAllTabPrivs(o->oAllTabPrivs, szLogTable);
  if (rc == kRcOk) rc = rcRptUserObjAuditOpts(o->oUserObjAuditOpts, szLogTable);
  if (rc == kRcOk && iGetContinueFlag(o->rBase.oSingleton) != 0)
    rc = rcRptUserAuditObject(o->oUserAuditObject, szLogTable);
  if (rc == kRcOk) rc = rcRptAllTabComments(o->oAllTabComments, szLogTable);
  if (rc == kRcOk) rc = rcRptAllColComments(o->oAllColComments, szLogTable);
  return rc;
}

// The context is the whole cAllSnapshotLogs, as rcRptAllSnapshotLogs passes it, not its base; the
// two ends of this untyped pointer must agree. The clauses are written in the order the
// statement's syntax asks for, with the filter columns between the key list and the new-values
// clause.
rc_t rcWriteLog(void* oCtx, void* rRow, uint32_t) {
  cAllSnapshotLogs* o = static_cast<cAllSnapshotLogs*>(oCtx);
  const tLogRow* r = static_cast<const tLogRow*>(rRow);
  cFile* f = *o->rBase.pFp;
  rc_t rc = rcMetaPrintf(f, "create materialized view log on %s%s%s\r\n", QM_ENCL(o->rBase.oOciSvc, r->szMaster));
  if (rc == kRcOk) rc = rcWriteBlockAttrs(f, r);
  if (rc == kRcOk) rc = rcWriteStorage(o, f, r);
  char szWith[kWithList];
  vWithList(r, szWith);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "\r\nwith %s ", szWith);
  // The filter columns, when DBA_MVIEW_LOG_FILTER_COLS can be read.
  if (rc == kRcOk && o->oDbaMviewLogFilterCols != nullptr)
    rc = rcRptDbaMviewLogFilterCols(o->oDbaMviewLogFilterCols, r->szMaster);
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%s new values\r\n;\r\n", bYes(r->szIncludeNewValues) ? "including" : "excluding");
  // Covers only the statement itself. An error from the reports below is returned and raised by
  // rcRptAllSnapshotLogs.
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  if (rc == kRcOk) rc = rcWriteLogTableReports(o, r->szLogTable);
  return rc;
}

}  // namespace

// Takes the name of the master table, which must not be empty, and not that of the log table. A
// master without a log writes nothing and is no error.
rc_t rcRptAllSnapshotLogs(cAllSnapshotLogs* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfMaster, true, oObj, rcWriteLog);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// Counts the loaded rows, one per log, whether or not they have been written.
uint32_t iAllSnapshotLogs(const cAllSnapshotLogs* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

void vAllSnapshotLogs(cAllSnapshotLogs** oObj) { vDictDelete(oObj); }
