/*
** cAllConsColumns: the column lists of key constraints; see
** cAllConsColumns.h.
*/
#include "ulx/qmGetMeta/cAllConsColumns.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

struct tConsColRow {
  char szOwner[31];
  char szTableName[31];
  char szConstraintName[31];
  char szColumnName[31];
  uint32_t iPosition;
  uint32_t iColumnId;
  sb2 iColumnIdInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tConsColRow, szOwner, SQLT_STR),
    QM_DICT_COL(tConsColRow, szTableName, SQLT_STR),
    QM_DICT_COL(tConsColRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tConsColRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tConsColRow, iPosition, SQLT_UIN),
    QM_DICT_COL_IND(tConsColRow, iColumnId, SQLT_UIN, iColumnIdInd),
};

struct tConsKey {
  const char* szOwner;
  const char* szTableName;
  const char* szConstraintName;
};

int iCmpKey(const tConsKey& k, const tConsColRow* r) {
  if (int d = strcmp(k.szOwner, r->szOwner)) return d;
  if (int d = strcmp(k.szTableName, r->szTableName)) return d;
  return strcmp(k.szConstraintName, r->szConstraintName);
}

// Owner, table, constraint, then position: a total order (a position is
// unique within its constraint).
int iCmpConsColRow(const void* a, const void* b) {
  const tConsColRow* l = static_cast<const tConsColRow*>(a);
  const tConsColRow* r = static_cast<const tConsColRow*>(b);
  if (int d = iCmpKey(tConsKey{l->szOwner, l->szTableName, l->szConstraintName}, r)) return d;
  return l->iPosition < r->iPosition ? -1 : l->iPosition > r->iPosition ? 1 : 0;
}

int iRowOfConstraint(const void* rKey, const void* rRow) {
  return iCmpKey(*static_cast<const tConsKey*>(rKey), static_cast<const tConsColRow*>(rRow));
}

// A column the dictionary shows without an id is numbered 9999.
rc_t rcAfterFetch(cDictModule*, void* rRow) {
  tConsColRow* r = static_cast<tConsColRow*>(rRow);
  if (r->iColumnIdInd != 0) r->iColumnId = 9999;
  return kRcOk;
}

const tDictSpec kOwnSpec = {"rcAllConsColumns", "制約（PK,AK,FK）の構成列名", sizeof(tConsColRow), kCols, 6,
                            iCmpConsColRow, 0, rcAfterFetch};
const tDictSpec kRefSpec = {"rcAllConsColumns", "参照先制約構成列名", sizeof(tConsColRow), kCols, 6,
                            iCmpConsColRow, 0, rcAfterFetch};

// The id of each column comes from the column catalogue of its table.
#define QM_CC_SELECT(a)                                                                                        \
  "select " a ".owner , " a ".table_name , " a ".constraint_name , " a ".column_name , " a ".position , " \
  "tc.column_id from "
#define QM_CC_TABCOL(a)                                                                                      \
  " and tc.owner (+) = " a ".owner and tc.table_name (+) = " a ".table_name and tc.column_name (+) = " a \
  ".column_name "

// getmeta, own columns: every key of the schema.
const char kMetaOwn[] = QM_CC_SELECT("cc") "all_cons_columns cc , all_tab_columns tc "
    "where cc.owner = :b_src_user and cc.position is not null" QM_CC_TABCOL("cc");
// getmeta, referenced columns: the key each foreign key of the schema
// references, in whichever schema it lives.
const char kMetaRef[] = "select distinct t2.owner , t2.table_name , t2.constraint_name , t2.column_name , "
    "t2.position , tc.column_id from APLDDT03 t1 , all_cons_columns t2 , all_tab_columns tc "
    "where t1.owner = :b_src_user and t1.constraint_type = 'R' and t2.owner = t1.r_owner "
    "and t2.constraint_name = t1.r_constraint_name and t2.position is not null" QM_CC_TABCOL("t2");
// getfkrb, own columns: the foreign keys that reference a key of the schema.
const char kFkrbOwn[] = QM_CC_SELECT("t4") "all_constraints t2 , APLDDT03 t3 , all_cons_columns t4 , "
    "all_tab_columns tc where t2.constraint_type in ('P','U') and t2.owner = :b_src_user "
    "and t3.owner = t2.owner and t3.r_owner = t2.owner and t3.constraint_type = 'R' "
    "and t3.r_constraint_name = t2.constraint_name and t4.owner = t3.owner "
    "and t4.constraint_name = t3.constraint_name and t4.table_name = t3.table_name" QM_CC_TABCOL("t4");
// getfkrb, referenced columns: the primary and unique keys of the selected
// tables.
const char kFkrbRef[] = QM_CC_SELECT("t3") "APLDDT01 t1 , all_constraints t2 , all_cons_columns t3 , "
    "all_tab_columns tc where t2.table_name = t1.table_name and t2.owner = :b_src_user "
    "and t2.constraint_type in ('P', 'U') and t3.owner = t2.owner and t3.table_name = t2.table_name "
    "and t3.constraint_name = t2.constraint_name" QM_CC_TABCOL("t3");

}  // namespace

struct cAllConsColumns {
  cDictModule rBase;
  int iKind;  // 1 own columns (rows taken when written), 0 referenced columns (kept)
};

rc_t rcAllConsColumns(cAllConsColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc, int iKind) {
  assert(oNew != nullptr && "oNew");
  assert(rcExecFunc != nullptr && "rcExecFunc");
  rc_t rc = rcDictNew(oNew, iKind != 0 ? &kOwnSpec : &kRefSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->iKind = iKind;
    bool bMeta = rcExecFunc == rcGetMeta;
    const char* szSql = bMeta ? (iKind != 0 ? kMetaOwn : kMetaRef) : (iKind != 0 ? kFkrbOwn : kFkrbRef);
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false, "%s", szSql);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

rc_t rcWriteColumnLine(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tConsColRow* r = static_cast<const tConsColRow*>(rRow);
  rc_t rc = rcMetaPrintf(*o->pFp, "%s%c %s%s%s%s\r\n", "  ", i == 0 ? '(' : ',', szColumnIdPrefix(r->iColumnId),
                         QM_ENCL(o->oOciSvc, r->szColumnName));
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptAllConsColumns(cAllConsColumns* oObj, const char* szTableName, const char* szConstraintName,
                         const char* szOwner) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szConstraintName != nullptr && szConstraintName[0] != '\0' && "szConstraintName");
  cDictModule* o = &oObj->rBase;
  tConsKey rKey{szOwner != nullptr ? szOwner : o->szSrcUser, szTableName, szConstraintName};
  rc_t rc = rcDictKeyRun(o, &rKey, iRowOfConstraint, oObj->iKind != 0, o, rcWriteColumnLine);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptConsColumnList(cAllConsColumns* oObj, const char* szTableName, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr);
  cDictModule* o = &oObj->rBase;
  tConsKey rKey{o->szSrcUser, szTableName, szConstraintName};
  // All rows of the key, also those already written.
  uint32_t lo = iDictFirstRow(o, &rKey, iRowOfConstraint);
  rc_t rc = kRcOk;
  for (uint32_t i = lo; rc == kRcOk && i < iDictRows(o); i++) {
    const tConsColRow* r = static_cast<const tConsColRow*>(lpDictRow(o, i));
    if (iCmpKey(rKey, r) != 0) break;
    rc = rcMetaPrintf(*o->pFp, "%s%s%s%s", i == lo ? "" : ", ", QM_ENCL(o->oOciSvc, r->szColumnName));
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllConsColumns(cAllConsColumns** oObj) { vDictDelete(oObj); }
