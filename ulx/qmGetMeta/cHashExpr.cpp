/*
** cHashExpr: hash expressions of hash clusters; see cHashExpr.h.
*/
#include "ulx/qmGetMeta/cHashExpr.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the hash expressions of the schema's clusters once, sorted by cluster name, and writes the
// "hash is" clause for one cluster on request. Sorting and lookup use the same name comparison.
// The lookup passes the matching row to a callback that writes it, and the row is then gone, so a
// second request for the same cluster writes nothing.
struct tHashExprRow {
  char szClusterName[31];
  tDictLong rExpression;  // a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tHashExprRow, szClusterName, SQLT_STR),
    QM_DICT_LONG(tHashExprRow, rExpression),
};

int iRowOfCluster(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tHashExprRow*>(rRow)->szClusterName);
}
// The cluster name: a total order (a cluster has one hash expression).
int iCmpHashExprRow(const void* a, const void* b) {
  return iRowOfCluster(static_cast<const tHashExprRow*>(a)->szClusterName, b);
}

const tDictSpec kSpec = {"rcHashExpr", "ハッシュ関数の定義", sizeof(tHashExprRow), kCols, 2, iCmpHashExprRow, 1,
                         nullptr};

rc_t rcWriteHashExpr(void* oCtx, void* rRow, uint32_t) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tHashExprRow* r = static_cast<const tHashExprRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPuts(f, "hash is ");
  // In OCI an indicator of 0 means that the column was not null; the text is used only then.
  if (rc == kRcOk && r->rExpression.iInd == 0 && r->rExpression.szText != nullptr)
    rc = rcMetaPutsCrLf(f, r->rExpression.szText);
  // The blank separates the clause from whatever the caller writes next.
  if (rc == kRcOk) rc = rcMetaPuts(f, " ");
  return rc;
}

}  // namespace

struct cHashExpr {
  cDictModule rBase;
};

rc_t rcHashExpr(cHashExpr** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  // *oNew can be used only after rcDictNew has succeeded, hence the check before the query.
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select cluster_name , hash_expression from all_cluster_hash_expressions "
                     "where owner = :b_src_user ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptHashExpr(cHashExpr* oObj, const char* szClusterName) {
  assert(oObj != nullptr && "oObj");
  assert(szClusterName != nullptr && szClusterName[0] != '\0' && "szClusterName");
  // No row count is requested: a cluster without a row is no error and leaves rc at kRcOk.
  rc_t rc = rcDictKeyRun(&oObj->rBase, szClusterName, iRowOfCluster, true, &oObj->rBase, rcWriteHashExpr);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vHashExpr(cHashExpr** oObj) { vDictDelete(oObj); }
