/*
** cUserIndexes: index definitions; see cUserIndexes.h.
*/
#include "ulx/qmGetMeta/cUserIndexes.h"

#include <cassert>
#include <cstring>
#include <string>

#include "qmLibs/cFile.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cAllIndColumns.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

using tRow = tUserIndexRow;

const tDictCol kCols[] = {
    QM_DICT_COL(tRow, szTableName, SQLT_STR),
    QM_DICT_COL(tRow, szIndexName, SQLT_STR),
    QM_DICT_COL_IND(tRow, szUniqueness, SQLT_STR, iUniquenessInd),
    QM_DICT_COL_IND(tRow, szIndexType, SQLT_STR, iIndexTypeInd),
    QM_DICT_COL_IND(tRow, iPctThreshold, SQLT_UIN, iPctThresholdInd),
    QM_DICT_COL_IND(tRow, iIncludeColumn, SQLT_UIN, iIncludeColumnInd),
    QM_DICT_COL_IND(tRow, iPctFree, SQLT_UIN, iPctFreeInd),
    QM_DICT_COL_IND(tRow, iIniTrans, SQLT_UIN, iIniTransInd),
    QM_DICT_COL_IND(tRow, iMaxTrans, SQLT_UIN, iMaxTransInd),
    QM_DICT_COL_IND(tRow, szLogging, SQLT_STR, iLoggingInd),
    QM_DICT_COL_IND(tRow, iPctIncrease, SQLT_UIN, iPctIncreaseInd),
    QM_DICT_COL_IND(tRow, iFreelists, SQLT_UIN, iFreelistsInd),
    QM_DICT_COL_IND(tRow, iFreelistGroups, SQLT_UIN, iFreelistGroupsInd),
    QM_DICT_COL_IND(tRow, szBufferPool, SQLT_STR, iBufferPoolInd),
    QM_DICT_COL_IND(tRow, szTablespaceName, SQLT_STR, iTablespaceNameInd),
    QM_DICT_COL_IND(tRow, szDegree, SQLT_STR, iDegreeInd),
    QM_DICT_COL_IND(tRow, szInstances, SQLT_STR, iInstancesInd),
    QM_DICT_COL(tRow, szPartitioned, SQLT_STR),
    QM_DICT_COL_IND(tRow, szConstraintName, SQLT_STR, iConstraintNameInd),
};

struct tIndKey {
  const char* szTableName;
  const char* szIndexName;
};
int iRowOfIndex(const void* rKey, const void* rRow) {
  const tIndKey* k = static_cast<const tIndKey*>(rKey);
  const tRow* r = static_cast<const tRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szIndexName, r->szIndexName);
}
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tRow*>(rRow)->szTableName);
}
// Table, then index name: a total order (an index name is unique in the
// schema; a key used by two constraints would repeat it, so the constraint
// name ends the order).
int iCmpIndexRow(const void* a, const void* b) {
  const tRow* l = static_cast<const tRow*>(a);
  const tRow* r = static_cast<const tRow*>(b);
  tIndKey k{l->szTableName, l->szIndexName};
  if (int d = iRowOfIndex(&k, r)) return d;
  return strcmp(l->szConstraintName, r->szConstraintName);
}

const tDictSpec kSpec = {"rcUserIndexes", "索引属性", sizeof(tRow), kCols, 19, iCmpIndexRow, 400, nullptr};

bool bIs(const char* a, const char* b) { return strcmp(a, b) == 0; }
bool bBegins(const char* a, const char* b) { return strncmp(a, b, strlen(b)) == 0; }
bool bEnds(const char* a, const char* b) {
  size_t n = strlen(a), m = strlen(b);
  return n >= m && strcmp(a + n - m, b) == 0;
}
bool bIotTop(const tRow* r) { return r->iIndexTypeInd == 0 && bIs(r->szIndexType, "IOT - TOP"); }

// The bits of the block parameters.
enum : uint32_t { kBlkPctFree = 1, kBlkIniTrans = 2, kBlkMaxTrans = 4, kBlkLogging = 16, kBlkParallel = 32,
                  kBlkAll = 1 | 2 | 4 | 16 | 32 };

}  // namespace

struct cUserIndexes {
  cDictModule rBase;
  cAllIndExpressions* oAllIndExpressions;  // borrowed
  cAllIndColumns* oAllIndColumns;          // borrowed
  cUserSegments* oUserSegments;            // borrowed
  cAllTables* oAllTables;                  // borrowed, may be null
  tRptIotOverflow rcRptIotOverflow;        // may be null
  cAllTabColumns* oAllTabColumns;          // borrowed
  cAllPartIndexes* oAllPartIndexes;        // borrowed
};

namespace {

// "pctfree 10 initrans 2 maxtrans 255 nologging parallel (degree 1
// instances 1) \r\n": the items of iMask that have a value.
rc_t rcPrtIdxBlkParam(cFile* f, const tRow* r, uint32_t iMask) {
  rc_t rc = kRcOk;
  if ((iMask & kBlkPctFree) && r->iPctFreeInd == 0) rc = rcMetaPrintf(f, "pctfree %u ", r->iPctFree);
  if (rc == kRcOk && (iMask & kBlkIniTrans) && r->iIniTransInd == 0) rc = rcMetaPrintf(f, "initrans %u ", r->iIniTrans);
  if (rc == kRcOk && (iMask & kBlkMaxTrans) && r->iMaxTransInd == 0) rc = rcMetaPrintf(f, "maxtrans %u ", r->iMaxTrans);
  if (rc == kRcOk && (iMask & kBlkLogging) && r->iLoggingInd == 0 && bIs(r->szLogging, "NO"))
    rc = rcMetaPuts(f, "nologging ");
  if (rc == kRcOk && (iMask & kBlkParallel) && r->iDegreeInd == 0 && r->iInstancesInd == 0)
    rc = rcMetaPrintf(f, "parallel (degree %s instances %s) ", r->szDegree, r->szInstances);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  return rc;
}

// "  storage (<extents>pctincrease 0 freelists 1 freelist groups 1
// buffer_pool DEFAULT) tablespace <q>TS<q> ": each item only with a value,
// the storage clause only with an item.
rc_t rcPrtIdxStorage(cUserIndexes* p, const tRow* r) {
  cFile* f = *p->rBase.pFp;
  const tStorageItems rItems = rStorageItemsOf(*r, r->iBufferPoolInd == 0 ? r->szBufferPool : nullptr);
  rc_t rc = kRcOk;
  if (bHasStorageClause(p->oUserSegments, r->szIndexName, "INDEX", &rItems)) {
    rc = rcMetaPuts(f, "  ");
    if (rc == kRcOk) rc = rcPrintStorageClause(p->oUserSegments, f, r->szIndexName, "INDEX", &rItems, false);
  }
  if (rc == kRcOk && r->iTablespaceNameInd == 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(p->rBase.oOciSvc, r->szTablespaceName));
  return rc;
}

rc_t rcWriteCreate(cUserIndexes* p, const tRow* r) {
  cFile* f = *p->rBase.pFp;
  cOciSvc* s = p->rBase.oOciSvc;
  const char* szType = r->iIndexTypeInd == 0 ? r->szIndexType : "";
  const char* szKeyword = "";
  if (r->iUniquenessInd == 0 && bIs(r->szUniqueness, "UNIQUE"))
    szKeyword = "UNIQUE ";
  else if (bIs(szType, "BITMAP") || bIs(szType, "FUNCTION-BASED BITMAP"))
    szKeyword = "BITMAP ";
  const bool bCluster = bIs(szType, "CLUSTER");
  rc_t rc = rcMetaPrintf(f, "create %sindex %s%s%s on %s%s%s%s\r\n", szKeyword, QM_ENCL(s, r->szIndexName),
                         bCluster ? "cluster " : "", QM_ENCL(s, r->szTableName));
  if (rc == kRcOk && (bBegins(szType, "NORMAL") || bBegins(szType, "FUNCTION-BASED") || bIs(szType, "BITMAP")))
    rc = rcRptAllIndColumns(p->oAllIndColumns, r->szTableName, r->szIndexName);
  else if (rc == kRcOk && bCluster)
    rc = rcMetaPuts(f, "  ");
  if (rc == kRcOk && bEnds(szType, "/REV")) rc = rcMetaPuts(f, "reverse ");
  if (rc == kRcOk) rc = rcPrtIdxBlkParam(f, r, kBlkAll);
  if (rc == kRcOk && !bIs(r->szPartitioned, "NO")) {
    rc = rcRptAllPartIndexes(p->oAllPartIndexes, r->szTableName, r->szIndexName);
  } else if (rc == kRcOk) {
    rc = rcPrtIdxStorage(p, r);
    if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  }
  if (rc == kRcOk) rc = rcMetaPuts(f, ";\r\n");
  return rc;
}

// The clauses in the order the server reads them: "organization index",
// the top segment's attributes (its primary key index: block parameters,
// storage, tablespace), "pctthreshold", then "including C overflow" with
// the overflow segment's attributes (INCLUDING only with an overflow
// segment), and the table's parallel clause after them.
rc_t rcWriteIot(cUserIndexes* p, const tRow* r) {
  cFile* f = *p->rBase.pFp;
  rc_t rc = rcMetaPuts(f, "organization index\r\n  ");
  if (rc == kRcOk) rc = rcPrtIdxBlkParam(f, r, kBlkAll & ~kBlkParallel);
  if (rc == kRcOk) rc = rcPrtIdxStorage(p, r);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc == kRcOk && r->iPctThresholdInd == 0) rc = rcMetaPrintf(f, "  pctthreshold %u\r\n", r->iPctThreshold);
  std::string sIncluding;
  if (r->iIncludeColumnInd == 0 && r->iIncludeColumn != 0) {
    const char* szColumn = lpColumnNameById(p->oAllTabColumns, r->szTableName, r->iIncludeColumn);
    if (szColumn != nullptr) {
      sIncluding = std::string("including ") + p->rBase.oOciSvc->szNmEncls + szColumn + p->rBase.oOciSvc->szNmEncls + " ";
    } else {
      iPrintSafeConsole(nullptr, "%s 索引構成表 %s の INCLUDING 列 (列番号 %u) が見つかりません。\r\n", "Warning -",
                        r->szTableName, r->iIncludeColumn);
    }
  }
  if (rc == kRcOk && p->oAllTables != nullptr && p->rcRptIotOverflow != nullptr) {
    uint64_t iBefore = iGetFileBytes(f);
    rc = p->rcRptIotOverflow(p->oAllTables, r, sIncluding.c_str());
    if (rc == kRcOk && iGetFileBytes(f) != iBefore) rc = rcMetaPuts(f, "\r\n");
  }
  if (rc == kRcOk && (r->iDegreeInd == 0 && r->iInstancesInd == 0)) {
    rc = rcMetaPuts(f, "  ");
    if (rc == kRcOk) rc = rcPrtIdxBlkParam(f, r, kBlkParallel);
  }
  return rc;
}

struct tTableCtx {
  cUserIndexes* p;
  bool bIot;  // the organization clause (else the create statements)
};
bool bSelectRow(void* oCtx, const void* rRow) {
  return static_cast<const tTableCtx*>(oCtx)->bIot == bIotTop(static_cast<const tRow*>(rRow));
}
rc_t rcWriteTableRow(void* oCtx, void* rRow, uint32_t) {
  const tTableCtx* c = static_cast<const tTableCtx*>(oCtx);
  const tRow* r = static_cast<const tRow*>(rRow);
  return c->bIot ? rcWriteIot(c->p, r) : rcWriteCreate(c->p, r);
}

rc_t rcWriteUsing(void* oCtx, void* rRow, uint32_t i) {
  cUserIndexes* p = static_cast<cUserIndexes*>(oCtx);
  const tRow* r = static_cast<const tRow*>(rRow);
  if (i > 0) return kRcOk;  // one clause, also for a key used twice
  cFile* f = *p->rBase.pFp;
  rc_t rc = rcMetaPrintf(f, "using index /* %s */ ", r->szIndexName);
  if (rc == kRcOk) rc = rcPrtIdxBlkParam(f, r, kBlkLogging);
  if (rc == kRcOk && !bIs(r->szPartitioned, "NO"))
    rc = rcRptAllPartIndexes(p->oAllPartIndexes, r->szTableName, r->szIndexName);
  else if (rc == kRcOk)
    rc = rcPrtIdxStorage(p, r);
  return rc;
}

}  // namespace

rc_t rcUserIndexes(cUserIndexes** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaIndexes, int32_t bSelectedOnly,
                   cAllIndExpressions* oAllIndExpressions, cAllIndColumns* oAllIndColumns,
                   cUserSegments* oUserSegments, cAllTables* oAllTables, tRptIotOverflow rcRptIotOverflow,
                   cAllTabColumns* oAllTabColumns, cAllPartIndexes* oAllPartIndexes) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oAllIndExpressions != nullptr && "oAllIndExpressions");
  assert(oAllIndColumns != nullptr && "oAllIndColumns");
  assert(oUserSegments != nullptr && "oUserSegments");
  assert(oAllTabColumns != nullptr && "oAllTabColumns");
  assert(oAllPartIndexes != nullptr && "oAllPartIndexes");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cUserIndexes* p = *oNew;
    p->oAllIndExpressions = oAllIndExpressions;
    p->oAllIndColumns = oAllIndColumns;
    p->oUserSegments = oUserSegments;
    p->oAllTables = oAllTables;
    p->rcRptIotOverflow = rcRptIotOverflow;
    p->oAllTabColumns = oAllTabColumns;
    p->oAllPartIndexes = oAllPartIndexes;
    // Without the DBA_ view, all_indexes by owner: user_indexes would hold
    // only the logged-on user's indexes, and another schema would have none.
    const char* szView = bDbaIndexes ? "dba_indexes" : "all_indexes";
    const char* szUser = oOciSvc->szUser;
    static const char kSelect[] =
        "select t1.table_name , t1.index_name , t1.uniqueness , t1.index_type , t1.pct_threshold , "
        "t1.include_column , decode(t1.partitioned, 'NO', t1.pct_free, t3.def_pct_free) as pct_free , "
        "decode(t1.partitioned, 'NO', t1.ini_trans, t3.def_ini_trans) as ini_trans , decode(t1.partitioned, 'NO', "
        "t1.max_trans, t3.def_max_trans) as max_trans , decode(t1.partitioned, 'NO', t1.logging, t3.def_logging) "
        "as logging , t1.pct_increase , t1.freelists , t1.freelist_groups , t1.buffer_pool , t1.tablespace_name , "
        "t1.degree , t1.instances , t1.partitioned , t4.constraint_name ";
    static const char kWhere[] =
        "((t1.index_type like 'FUNCTION-BASED%%') or (t1.index_type in "
        "('CLUSTER','IOT - TOP','NORMAL','NORMAL/REV','BITMAP')) ) and t3.owner (+) = :b_src_user and "
        "t3.index_name (+) = t1.index_name and t4.index_owner (+) = :b_src_user and t4.table_name (+) = "
        "t1.table_name and t4.index_name (+) = t1.index_name ";
    if (!bSelectedOnly)
      rc = rcDictQuery(&p->rBase, nullptr, 0, false,
                       "%sfrom %s t1 , all_part_indexes t3 , %s.APLDDT03 t4 where t1.owner = :b_src_user and "
                       "t1.table_owner = t1.owner and %s",
                       kSelect, szView, szUser, kWhere);
    else
      rc = rcDictQuery(&p->rBase, nullptr, 0, false,
                       "%sfrom %s.APLDDT01 t0 , %s t1 , all_part_indexes t3 , %s.APLDDT03 t4 where t1.owner = "
                       ":b_src_user and t1.table_owner = t1.owner and t1.table_name = t0.table_name and %s",
                       kSelect, szUser, szView, szUser, kWhere);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptUserIndexes(cUserIndexes* oObj, const char* szTableName, int32_t iMode) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  tTableCtx rCtx{oObj, iMode != -1};
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &rCtx, rcWriteTableRow, nullptr, bSelectRow);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptUsingIndex(cUserIndexes* oObj, const char* szTableName, const char* szIndexName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  tIndKey rKey{szTableName, szIndexName};
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfIndex, true, oObj, rcWriteUsing);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptDrpCreUserIndexes(cUserIndexes* oObj, const char* szTableName, int32_t iMode, tKeyIndexRebuilt bKeyRebuilt,
                             const void* oCtx) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  if (iMode != 1 && iMode != -1) {
    iPrintSafeConsole(nullptr, "%s 走査方向が不正です。%d\r\n", "Error -", iMode);
    QM_ABEND();
    return kRcBadParameter;
  }
  cFile* f = *oObj->rBase.pFp;
  // The table's rows follow one another (the order begins with the table):
  // found by halving, so a run over many tables stays linear.
  const uint32_t iFirst = iDictFirstRow(&oObj->rBase, szTableName, iRowOfTable);
  uint32_t iEnd = iFirst;
  while (iEnd < iDictRows(&oObj->rBase) && iRowOfTable(szTableName, lpDictRow(&oObj->rBase, iEnd)) == 0) iEnd++;
  const uint32_t n = iEnd - iFirst;
  rc_t rc = kRcOk;
  bool bHead = false;
  for (uint32_t k = 0; rc == kRcOk && k < n; k++) {
    const uint32_t i = iFirst + (iMode == 1 ? k : n - 1 - k);
    const tRow* r = static_cast<const tRow*>(lpDictRow(&oObj->rBase, i));
    if (bDictRowRemoved(&oObj->rBase, i) || bIotTop(r)) continue;
    const bool bWithKey = r->iUniquenessInd == 0 && bIs(r->szUniqueness, "UNIQUE") && r->iConstraintNameInd == 0;
    // A key's unique index goes and comes with its key: dropped by the
    // key's switch, created again only where that switch is active.
    if (bWithKey && (iMode == 1 || bKeyRebuilt == nullptr || !bKeyRebuilt(oCtx, r->szTableName, r->szConstraintName)))
      continue;
    if (!bHead) rc = rcMetaPuts(f, "-- Indexes\r\n");
    bHead = true;
    if (rc == kRcOk)
      rc = iMode == 1 ? rcMetaPrintf(f, "drop index %s%s%s;\r\n", QM_ENCL(oObj->rBase.oOciSvc, r->szIndexName))
                      : rcWriteCreate(oObj, r);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vRemoveUserIndex(cUserIndexes* oObj, const char* szTableName, const char* szIndexName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  tIndKey rKey{szTableName, szIndexName};
  vDictRemoveRows(&oObj->rBase, &rKey, iRowOfIndex);
}

void vUserIndexes(cUserIndexes** oObj) { vDictDelete(oObj); }
