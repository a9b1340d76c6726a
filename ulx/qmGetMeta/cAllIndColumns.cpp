/*
** cAllIndColumns: index columns; see cAllIndColumns.h.
*/
#include "ulx/qmGetMeta/cAllIndColumns.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllIndExpressions.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tIndColRow {
  char szTableName[31];
  char szIndexName[31];
  uint32_t iColumnPosition;
  uint32_t iExprPosition;
  int16_t iExprPositionInd;  // not null exactly when the column has an expression
  char szColumnName[4001];
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tIndColRow, szTableName),
    QM_DICT_KEY_NAME(tIndColRow, szIndexName),
    QM_DICT_COL(tIndColRow, iColumnPosition, SQLT_UIN),
    QM_DICT_COL_IND(tIndColRow, iExprPosition, SQLT_UIN, iExprPositionInd),
    QM_DICT_COL(tIndColRow, szColumnName, SQLT_STR),
};

struct tIndKey {
  const char* szTableName;
  const char* szIndexName;
};
int iRowOfIndex(const void* rKey, const void* rRow) {
  const tIndKey* k = static_cast<const tIndKey*>(rKey);
  const tIndColRow* r = static_cast<const tIndColRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szIndexName, r->szIndexName);
}
// Table, index, then column position: a total order.
int iCmpIndColRow(const void* a, const void* b) {
  const tIndColRow* l = static_cast<const tIndColRow*>(a);
  const tIndColRow* r = static_cast<const tIndColRow*>(b);
  tIndKey k{l->szTableName, l->szIndexName};
  if (int d = iRowOfIndex(&k, r)) return d;
  return l->iColumnPosition < r->iColumnPosition ? -1 : l->iColumnPosition > r->iColumnPosition;
}

const tDictSpec kSpec = {"rcAllIndColumns", "索引構成列名", sizeof(tIndColRow), kCols, 5, iCmpIndColRow, 0, nullptr};

}  // namespace

struct cAllIndColumns {
  cDictModule rBase;
  cEnclosedName* oEncl;
  cAllTabColumns* oAllTabColumns;          // borrowed
  cAllIndExpressions* oAllIndExpressions;  // borrowed
};

namespace {

rc_t rcWriteIndColumn(void* oCtx, void* rRow, uint32_t i) {
  cAllIndColumns* p = static_cast<cAllIndColumns*>(oCtx);
  const tIndColRow* r = static_cast<const tIndColRow*>(rRow);
  if (r->iExprPositionInd == 0)
    return rcRptAllIndExpressions(p->oAllIndExpressions, r->szTableName, r->szIndexName, r->iColumnPosition, i == 0);
  const char* szName = szEncloseName(p->oEncl, r->szColumnName);
  if (szName == nullptr) return kRcOverrun;
  uint32_t iColumnId = iColumnIdByName(p->oAllTabColumns, r->szTableName, r->szColumnName);
  return rcMetaPrintf(*p->rBase.pFp, "%c %s%s\r\n", i == 0 ? '(' : ',', szColumnIdPrefix(iColumnId), szName);
}

}  // namespace

rc_t rcAllIndColumns(cAllIndColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllTabColumns* oAllTabColumns,
                     cAllIndExpressions* oAllIndExpressions) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oAllTabColumns != nullptr && "oAllTabColumns");
  assert(oAllIndExpressions != nullptr && "oAllIndExpressions");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oAllTabColumns = oAllTabColumns;
    (*oNew)->oAllIndExpressions = oAllIndExpressions;
    // A column name may be as long as an expression's hidden name: the
    // name quote's encloser takes up to 4000 bytes.
    rc = rcEnclosedName(&(*oNew)->oEncl, 4001, oOciSvc->szNmEncls);
  }
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select ic.table_name , ic.index_name , ic.column_position , ie.column_position , "
                     "ic.column_name from all_ind_columns ic , all_ind_expressions ie where ic.table_owner = "
                     ":b_src_user and ic.index_owner = :b_src_user and ic.index_owner = ie.index_owner(+) and "
                     "ic.index_name = ie.index_name(+) and ic.column_position = ie.column_position(+) ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllIndColumns(cAllIndColumns* oObj, const char* szTableName, const char* szIndexName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  tIndKey rKey{szTableName, szIndexName};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfIndex, true, oObj, rcWriteIndColumn, &n);
  if (rc == kRcOk && n > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllIndColumns(cAllIndColumns** oObj) {
  if (*oObj != nullptr) vEnclosedName(&(*oObj)->oEncl);
  vDictDelete(oObj);
}
