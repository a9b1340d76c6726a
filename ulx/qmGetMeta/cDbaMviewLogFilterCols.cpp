/*
** cDbaMviewLogFilterCols: filter columns of materialized view logs; see
** cDbaMviewLogFilterCols.h.
*/
#include "ulx/qmGetMeta/cDbaMviewLogFilterCols.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tFilterColRow {
  char szMasterName[31];
  char szColumnName[31];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tFilterColRow, szMasterName, SQLT_STR),
    QM_DICT_COL(tFilterColRow, szColumnName, SQLT_STR),
};

int iRowOfMaster(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tFilterColRow*>(rRow)->szMasterName);
}
// Master, then column name: a total order.
int iCmpFilterColRow(const void* a, const void* b) {
  const tFilterColRow* l = static_cast<const tFilterColRow*>(a);
  const tFilterColRow* r = static_cast<const tFilterColRow*>(b);
  if (int d = iRowOfMaster(l->szMasterName, r)) return d;
  return strcmp(l->szColumnName, r->szColumnName);
}

const tDictSpec kSpec = {
    "rcDbaMviewLogFilterCols", "フィルタ構成列名", sizeof(tFilterColRow), kCols, 2, iCmpFilterColRow, 0, nullptr};

}  // namespace

struct cDbaMviewLogFilterCols {
  cDictModule rBase;
  cAllTabColumns* oAllTabColumns;  // borrowed
};

namespace {

rc_t rcWriteFilterCol(void* oCtx, void* rRow, uint32_t i) {
  cDbaMviewLogFilterCols* o = static_cast<cDbaMviewLogFilterCols*>(oCtx);
  const tFilterColRow* r = static_cast<const tFilterColRow*>(rRow);
  const char* szPrefix = szColumnIdPrefix(iColumnIdByName(o->oAllTabColumns, r->szMasterName, r->szColumnName));
  rc_t rc = rcMetaPrintf(*o->rBase.pFp, "%c %s%s%s%s\r\n", i == 0 ? '(' : ',', szPrefix,
                         QM_ENCL(o->rBase.oOciSvc, r->szColumnName));
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcDbaMviewLogFilterCols(cDbaMviewLogFilterCols** oNew, cOciSvc* oOciSvc, cFile** pFp,
                             cAllTabColumns* oAllTabColumns) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oAllTabColumns != nullptr && "oAllTabColumns");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oAllTabColumns = oAllTabColumns;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t1.name , t1.column_name from dba_mview_log_filter_cols t1 "
                     "where t1.owner = :b_src_user and not exists ( select null from APLDDT03 t3 , "
                     "all_cons_columns t4 where t3.owner = :b_src_user and t3.table_name = t1.name "
                     "and t3.constraint_type = 'P' and t4.owner = t3.owner "
                     "and t4.constraint_name = t3.constraint_name and t4.table_name = t3.table_name "
                     "and t4.column_name = t1.column_name ) ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptDbaMviewLogFilterCols(cDbaMviewLogFilterCols* oObj, const char* szMasterName) {
  assert(oObj != nullptr && "oObj");
  assert(szMasterName != nullptr && szMasterName[0] != '\0' && "szMasterName");
  uint32_t nRows = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szMasterName, iRowOfMaster, true, oObj, rcWriteFilterCol, &nRows);
  if (rc == kRcOk && nRows > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDbaMviewLogFilterCols(cDbaMviewLogFilterCols** oObj) { vDictDelete(oObj); }
