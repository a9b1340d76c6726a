/*
** cUserCluColumns: cluster key columns of clustered tables; see
** cUserCluColumns.h.
*/
#include "ulx/qmGetMeta/cUserCluColumns.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tCluColRow {
  char szTableName[31];
  char szClusterName[31];
  char szTabColumnName[4001];
  uint32_t iColumnId;  // the cluster key column's position
};

const tDictCol kCols[] = {
    QM_DICT_COL(tCluColRow, szTableName, SQLT_STR),
    QM_DICT_COL(tCluColRow, szClusterName, SQLT_STR),
    QM_DICT_COL(tCluColRow, szTabColumnName, SQLT_STR),
    QM_DICT_COL(tCluColRow, iColumnId, SQLT_UIN),
};

struct tCluKey {
  const char* szTableName;
  const char* szClusterName;
};
int iRowOfTableCluster(const void* rKey, const void* rRow) {
  const tCluKey* k = static_cast<const tCluKey*>(rKey);
  const tCluColRow* r = static_cast<const tCluColRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szClusterName, r->szClusterName);
}
// Table, cluster, then the key column's position: a total order.
int iCmpCluColRow(const void* a, const void* b) {
  const tCluColRow* l = static_cast<const tCluColRow*>(a);
  const tCluColRow* r = static_cast<const tCluColRow*>(b);
  tCluKey k{l->szTableName, l->szClusterName};
  if (int d = iRowOfTableCluster(&k, r)) return d;
  return l->iColumnId < r->iColumnId ? -1 : l->iColumnId > r->iColumnId;
}

// A row is some 4 KB: a tenth of the usual bulk.
const tDictSpec kSpec = {"rcUserCluColumns", "クラスタキー列割当", sizeof(tCluColRow), kCols, 4, iCmpCluColRow, 100,
                         nullptr};

rc_t rcWriteCluColumn(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tCluColRow* r = static_cast<const tCluColRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = kRcOk;
  if (i == 0) rc = rcMetaPrintf(f, "cluster %s%s%s ", QM_ENCL(o->oOciSvc, r->szClusterName));
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s%s%s%s", i == 0 ? "(" : ", ", QM_ENCL(o->oOciSvc, r->szTabColumnName));
  return rc;
}

}  // namespace

struct cUserCluColumns {
  cDictModule rBase;
};

rc_t rcUserCluColumns(cUserCluColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaCluColumns) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  // user_clu_columns holds only the logged-on user's clusters: the tables
  // of another schema would lose their cluster clause without a word.
  if (rc == kRcOk)
    bDictWarnUserViewOnly(&(*oNew)->rBase, bDbaCluColumns != 0, "DBA_CLU_COLUMNS", "クラスタ表のクラスタ句", "\r\n");
  if (rc == kRcOk && bDbaCluColumns != 0)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t3.table_name , t3.cluster_name , t3.tab_column_name , t2.column_id "
                     "from all_clusters t1 , all_tab_columns t2 , dba_clu_columns t3 "
                     "where t1.owner = :b_src_user and t2.owner = t1.owner and t2.table_name = t1.cluster_name "
                     "and t3.owner = t2.owner and t3.cluster_name = t2.table_name "
                     "and t3.clu_column_name = t2.column_name ");
  else if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t3.table_name , t3.cluster_name , t3.tab_column_name , t2.column_id "
                     "from all_clusters t1 , all_tab_columns t2 , user_clu_columns t3 "
                     "where t1.owner = :b_src_user and t2.owner = t1.owner and t2.table_name = t1.cluster_name "
                     "and user = t2.owner and t3.cluster_name = t2.table_name "
                     "and t3.clu_column_name = t2.column_name ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptUserCluColumns(cUserCluColumns* oObj, const char* szTableName, const char* szClusterName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szClusterName != nullptr && szClusterName[0] != '\0' && "szClusterName");
  tCluKey rKey{szTableName, szClusterName};
  uint32_t nRows = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfTableCluster, true, &oObj->rBase, rcWriteCluColumn, &nRows);
  if (rc == kRcOk && nRows > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ")\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserCluColumns(cUserCluColumns** oObj) { vDictDelete(oObj); }
