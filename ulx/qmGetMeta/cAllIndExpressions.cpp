/*
** cAllIndExpressions: index expressions; see cAllIndExpressions.h.
*/
#include "ulx/qmGetMeta/cAllIndExpressions.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tExprRow {
  char szTableName[31];
  char szIndexName[31];
  char szDescend[5];
  uint32_t iColumnPosition;
  tDictLong rExpression;
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tExprRow, szTableName),
    QM_DICT_KEY_NAME(tExprRow, szIndexName),
    QM_DICT_COL(tExprRow, szDescend, SQLT_STR),
    QM_DICT_COL(tExprRow, iColumnPosition, SQLT_UIN),
    QM_DICT_LONG(tExprRow, rExpression),
};

struct tExprKey {
  const char* szTableName;
  const char* szIndexName;
  uint32_t iColumnPosition;
};
int iRowOfColumn(const void* rKey, const void* rRow) {
  const tExprKey* k = static_cast<const tExprKey*>(rKey);
  const tExprRow* r = static_cast<const tExprRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  if (int d = strcmp(k->szIndexName, r->szIndexName)) return d;
  return k->iColumnPosition < r->iColumnPosition ? -1 : k->iColumnPosition > r->iColumnPosition;
}
// Table, index, then column position: a total order.
int iCmpExprRow(const void* a, const void* b) {
  const tExprRow* l = static_cast<const tExprRow*>(a);
  tExprKey k{l->szTableName, l->szIndexName, l->iColumnPosition};
  return iRowOfColumn(&k, b);
}

const tDictSpec kSpec = {"rcAllIndExpressions", "関数ベース索引式", sizeof(tExprRow), kCols, 5, iCmpExprRow, 0,
                         nullptr};

struct tLineCtx {
  cDictModule* o;
  bool bFirst;
};
rc_t rcWriteExpression(void* oCtx, void* rRow, uint32_t i) {
  const tLineCtx* c = static_cast<const tLineCtx*>(oCtx);
  const tExprRow* r = static_cast<const tExprRow*>(rRow);
  cFile* f = *c->o->pFp;
  rc_t rc = rcMetaPrintf(f, "%c ", c->bFirst && i == 0 ? '(' : ',');
  if (rc == kRcOk && r->rExpression.szText != nullptr) rc = rcMetaPutsCrLf(f, r->rExpression.szText);
  if (rc == kRcOk) rc = rcMetaPrintf(f, " %s\r\n", r->szDescend);
  return rc;
}

}  // namespace

struct cAllIndExpressions {
  cDictModule rBase;
};

rc_t rcAllIndExpressions(cAllIndExpressions** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select ie.table_name , ie.index_name , ic.descend , ie.column_position , ie.column_expression "
                     "from all_ind_expressions ie , all_ind_columns ic where ie.index_owner = :b_src_user and "
                     "ic.index_owner = ie.index_owner and ic.index_name = ie.index_name and ic.column_position = "
                     "ie.column_position ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllIndExpressions(cAllIndExpressions* oObj, const char* szTableName, const char* szIndexName,
                            uint32_t iColumnPosition, bool bFirst) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  assert(iColumnPosition != 0 && "iColumnPosition");
  tExprKey rKey{szTableName, szIndexName, iColumnPosition};
  tLineCtx rCtx{&oObj->rBase, bFirst};
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfColumn, true, &rCtx, rcWriteExpression);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllIndExpressions(cAllIndExpressions** oObj) { vDictDelete(oObj); }
