/*
** cAllLogGroupColumns: columns of user-named supplemental log groups; see
** cAllLogGroupColumns.h.
*/
#include "ulx/qmGetMeta/cAllLogGroupColumns.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tGroupColRow {
  char szLogGroupName[31];
  char szTableName[31];
  char szColumnName[31];
  int16_t iColumnNameInd;
  uint32_t iPosition;
  int16_t iPositionInd;
  char szLoggingProperty[7];  // LOG or NO LOG
  int16_t iLoggingPropertyInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tGroupColRow, szLogGroupName, SQLT_STR),
    QM_DICT_COL(tGroupColRow, szTableName, SQLT_STR),
    QM_DICT_COL_IND(tGroupColRow, szColumnName, SQLT_STR, iColumnNameInd),
    QM_DICT_COL_IND(tGroupColRow, iPosition, SQLT_UIN, iPositionInd),
    QM_DICT_COL_IND(tGroupColRow, szLoggingProperty, SQLT_STR, iLoggingPropertyInd),
};

struct tGroupKey {
  const char* szTableName;
  const char* szLogGroupName;
};
int iRowOfGroup(const void* rKey, const void* rRow) {
  const tGroupKey* k = static_cast<const tGroupKey*>(rKey);
  const tGroupColRow* r = static_cast<const tGroupColRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szLogGroupName, r->szLogGroupName);
}
// Table, group, position, then column name: a total order.
int iCmpGroupColRow(const void* a, const void* b) {
  const tGroupColRow* l = static_cast<const tGroupColRow*>(a);
  const tGroupColRow* r = static_cast<const tGroupColRow*>(b);
  tGroupKey k{l->szTableName, l->szLogGroupName};
  if (int d = iRowOfGroup(&k, r)) return d;
  if (l->iPosition != r->iPosition) return l->iPosition < r->iPosition ? -1 : 1;
  return strcmp(l->szColumnName, r->szColumnName);
}

const tDictSpec kSpec = {
    "rcAllLogGroupColumns", "ロググループ指定列", sizeof(tGroupColRow), kCols, 5, iCmpGroupColRow, 0, nullptr};

struct tColumnsCtx {
  cDictModule* o;
  uint32_t nWritten;
};

rc_t rcWriteGroupColumn(void* oCtx, void* rRow, uint32_t) {
  tColumnsCtx* c = static_cast<tColumnsCtx*>(oCtx);
  const tGroupColRow* r = static_cast<const tGroupColRow*>(rRow);
  if (r->iColumnNameInd != 0) return kRcOk;
  rc_t rc =
      rcMetaPrintf(*c->o->pFp, "%s%s%s%s%s", c->nWritten == 0 ? "(" : ", ", QM_ENCL(c->o->oOciSvc, r->szColumnName),
                   strcmp(r->szLoggingProperty, "NO LOG") == 0 ? " no log" : "");
  if (rc == kRcOk) c->nWritten++;
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

struct cAllLogGroupColumns {
  cDictModule rBase;
};

rc_t rcAllLogGroupColumns(cAllLogGroupColumns** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select log_group_name , table_name , column_name , position , %s "
                     "from all_log_group_columns where owner = :b_src_user ",
                     iCmpCompat(oOciSvc, "1001", 4) >= 0 ? "logging_property" : "'LOG' as logging_property");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllLogGroupColumns(cAllLogGroupColumns* oObj, const char* szTableName, const char* szLogGroupName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szLogGroupName != nullptr && szLogGroupName[0] != '\0' && "szLogGroupName");
  tGroupKey rKey{szTableName, szLogGroupName};
  tColumnsCtx rCtx{&oObj->rBase, 0};
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfGroup, true, &rCtx, rcWriteGroupColumn);
  if (rc == kRcOk && rCtx.nWritten > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ")");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllLogGroupColumns(cAllLogGroupColumns** oObj) { vDictDelete(oObj); }
