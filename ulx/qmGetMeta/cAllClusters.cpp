/*
** cAllClusters: clusters of the schema; see cAllClusters.h.
*/
#include "ulx/qmGetMeta/cAllClusters.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cHashExpr.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Writes the clusters of the source schema as drop and create statements, each followed by its
// index and attached reports. rcAllClusters loads one tClusterRow per cluster and stores the
// borrowed modules. rcRptAllObjects then hands kTop to rcDictTopWrite, which reaches
// rcWriteCluster and rcAttachedCluster through it. The text of one create statement comes from
// several modules in turn, so the order of calls in rcWriteCluster is the order of the SQL
// clauses.
struct tClusterRow {
  char szClusterName[31];
  uint32_t iPctFree;
  sb2 iPctFreeInd;
  uint32_t iPctUsed;
  sb2 iPctUsedInd;
  uint32_t iKeySize;
  sb2 iKeySizeInd;
  uint32_t iIniTrans;
  uint32_t iMaxTrans;
  char szClusterType[6];  // INDEX or HASH
  char szFunction[16];    // a hash cluster's: DEFAULT2, HASH EXPRESSION ...
  uint32_t iHashKeys;
  char szDegree[11];
  char szInstances[11];
  char szCache[6];
  char szSingleTable[6];
  uint32_t iPctIncrease;
  sb2 iPctIncreaseInd;
  uint32_t iFreelists;
  sb2 iFreelistsInd;
  uint32_t iFreelistGroups;
  sb2 iFreelistGroupsInd;
  char szBufferPool[8];
  char szTablespaceName[31];
};

// The entries stand in the order of the select list in rcAllClusters; a column added to one needs
// the same place in the other. The numbers with an indicator are those that may be null, where 0
// in the indicator means that a value is present. Without it a null could not be told from a real
// 0.
const tDictCol kCols[] = {
    QM_DICT_COL(tClusterRow, szClusterName, SQLT_STR),
    QM_DICT_COL_IND(tClusterRow, iPctFree, SQLT_UIN, iPctFreeInd),
    QM_DICT_COL_IND(tClusterRow, iPctUsed, SQLT_UIN, iPctUsedInd),
    QM_DICT_COL_IND(tClusterRow, iKeySize, SQLT_UIN, iKeySizeInd),
    QM_DICT_COL(tClusterRow, iIniTrans, SQLT_UIN),
    QM_DICT_COL(tClusterRow, iMaxTrans, SQLT_UIN),
    QM_DICT_COL(tClusterRow, szClusterType, SQLT_STR),
    QM_DICT_COL(tClusterRow, szFunction, SQLT_STR),
    QM_DICT_COL(tClusterRow, iHashKeys, SQLT_UIN),
    QM_DICT_COL(tClusterRow, szDegree, SQLT_STR),
    QM_DICT_COL(tClusterRow, szInstances, SQLT_STR),
    QM_DICT_COL(tClusterRow, szCache, SQLT_STR),
    QM_DICT_COL(tClusterRow, szSingleTable, SQLT_STR),
    QM_DICT_COL_IND(tClusterRow, iPctIncrease, SQLT_UIN, iPctIncreaseInd),
    QM_DICT_COL_IND(tClusterRow, iFreelists, SQLT_UIN, iFreelistsInd),
    QM_DICT_COL_IND(tClusterRow, iFreelistGroups, SQLT_UIN, iFreelistGroupsInd),
    QM_DICT_COL(tClusterRow, szBufferPool, SQLT_STR),
    QM_DICT_COL(tClusterRow, szTablespaceName, SQLT_STR),
};

// The cluster name: a total order.
int iCmpClusterRow(const void* a, const void* b) {
  return strcmp(static_cast<const tClusterRow*>(a)->szClusterName, static_cast<const tClusterRow*>(b)->szClusterName);
}

const tDictSpec kSpec = {"rcAllClusters", "クラスタ属性", sizeof(tClusterRow), kCols,
                         sizeof kCols / sizeof kCols[0], iCmpClusterRow, 0, nullptr};

}  // namespace

struct cAllClusters {
  // Has to stay the first member: the callbacks receive a cDictModule pointer and cast it back to
  // cAllClusters, which works only at offset 0.
  cDictModule rBase;
  tRptAttached rcAttached;  // may be null
  void* oAttachedCtx;
  cUserSegments* oUserSegments;    // borrowed
  cAllTabColumns* oAllTabColumns;  // borrowed
  cHashExpr* oHashExpr;            // borrowed
  cUserIndexes* oUserIndexes;      // borrowed
};

namespace {

// The storage clause: only the items the dictionary holds, and none at all
// when it holds none (a null buffer pool reads "").
rc_t rcWriteStorage(const cAllClusters* o, const tClusterRow* r, cFile* f) {
  const tStorageItems rItems = rStorageItemsOf(*r, r->szBufferPool[0] != '\0' ? r->szBufferPool : nullptr);
  return rcPrintStorageClause(o->oUserSegments, f, r->szClusterName, "CLUSTER", &rItems, false);
}

// Writes the statements for one row. Each step is skipped once rc is no longer kRcOk, so the first
// failure is the code returned and nothing more is written for the cluster.
rc_t rcWriteCluster(cDictModule* oBase, void* rRow, uint32_t) {
  const cAllClusters* o = reinterpret_cast<const cAllClusters*>(oBase);
  const tClusterRow* r = static_cast<const tClusterRow*>(rRow);
  cOciSvc* svc = oBase->oOciSvc;
  // Read through pFp for each row, so a change of the current output between two clusters is
  // picked up.
  cFile* f = *oBase->pFp;
  // Any type other than INDEX is written as a hash cluster.
  const bool bIndex = strcmp(r->szClusterType, "INDEX") == 0;
  // Oracle refuses to drop a cluster that still holds tables unless they are included, and cascade
  // constraints also removes the foreign keys that refer to them from outside.
  rc_t rc = rcMetaPrintf(f, "drop cluster %s%s%s including tables cascade constraints;\r\n",
                         QM_ENCL(svc, r->szClusterName));
  if (rc == kRcOk) rc = rcMetaPrintf(f, "create cluster %s%s%s\r\n", QM_ENCL(svc, r->szClusterName));
  // The column list is left open by this call: its closing parenthesis comes with the next piece,
  // which differs for index and hash clusters.
  if (rc == kRcOk) rc = rcRptAllTabColumns(o->oAllTabColumns, r->szClusterName);
  if (rc == kRcOk && bIndex) rc = rcMetaPuts(f, ") index ");
  // A single-table cluster with 100 hash keys gives ") single table hashkeys 100 ", another one ")
  // hashkeys 100 ".
  if (rc == kRcOk && !bIndex)
    rc = rcMetaPrintf(f, ") %shashkeys %u ", strcmp(r->szSingleTable, "Y") == 0 ? "single table " : "",
                      r->iHashKeys);
  // Only this exact value needs more text. For one such as DEFAULT2 nothing is written, and Oracle
  // uses its internal hash function.
  if (rc == kRcOk && strcmp(r->szFunction, "HASH EXPRESSION") == 0)
    rc = rcRptHashExpr(o->oHashExpr, r->szClusterName);
  if (rc == kRcOk && r->iKeySizeInd == 0) rc = rcMetaPrintf(f, "size %u", r->iKeySize);
  // Block attributes: only those the dictionary holds; initrans at least 2.
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n  ");
  if (rc == kRcOk && r->iPctFreeInd == 0) rc = rcMetaPrintf(f, "pctfree %u ", r->iPctFree);
  if (rc == kRcOk && r->iPctUsedInd == 0) rc = rcMetaPrintf(f, "pctused %u ", r->iPctUsed);
  // A stored initrans of 1 is written as 2, while 5 stays 5; maxtrans is passed on unchanged.
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "initrans %u maxtrans %u %s ", r->iIniTrans < 2 ? 2 : r->iIniTrans, r->iMaxTrans,
                      strcmp(r->szCache, "Y") == 0 ? "cache" : "nocache");
  // Written only if at least one part is there, since empty parentheses would not be valid SQL.
  // Degree 4 alone gives "parallel (degree 4) ", degree 4 with instances 2 gives "parallel (degree
  // 4 instances 2) ". Both values are text, so they are copied as the dictionary holds them,
  // without the leading blanks that the query trims.
  if (rc == kRcOk && (r->szDegree[0] != '\0' || r->szInstances[0] != '\0')) {
    rc = rcMetaPuts(f, "parallel (");
    if (rc == kRcOk && r->szDegree[0] != '\0') rc = rcMetaPrintf(f, "degree %s", r->szDegree);
    if (rc == kRcOk && r->szDegree[0] != '\0' && r->szInstances[0] != '\0') rc = rcMetaPuts(f, " ");
    if (rc == kRcOk && r->szInstances[0] != '\0') rc = rcMetaPrintf(f, "instances %s", r->szInstances);
    if (rc == kRcOk) rc = rcMetaPuts(f, ") ");
  }
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n  ");
  if (rc == kRcOk) rc = rcWriteStorage(o, r, f);
  if (rc == kRcOk && r->szTablespaceName[0] != '\0')
    rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(svc, r->szTablespaceName));
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n;\r\n");
  // An index cluster takes no rows before its cluster index exists.
  if (rc == kRcOk && bIndex) rc = rcRptUserIndexes(o->oUserIndexes, r->szClusterName, -1);
  return rc;
}

// Adapts the driver's hook to the callback form of kTop. A missing hook counts as success, so
// clusters can be written without attached reports.
rc_t rcAttachedCluster(cDictModule* oBase, void*, const char* szName) {
  const cAllClusters* o = reinterpret_cast<const cAllClusters*>(oBase);
  return o->rcAttached == nullptr ? kRcOk : o->rcAttached(o->oAttachedCtx, szName);
}

// The offset of szClusterName lets the general writer find the object's name in a row whose type
// it does not know.
const tDictTopSpec kTop = {"Clus", "クラスタ定義出力", offsetof(tClusterRow, szClusterName), rcWriteCluster,
                           rcAttachedCluster, nullptr};

}  // namespace

rc_t rcAllClusters(cAllClusters** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                   tRptAttached rcAttached, void* oAttachedCtx, cUserSegments* oUserSegments,
                   cAllTabColumns* oAllTabColumns, cHashExpr* oHashExpr, cUserIndexes* oUserIndexes) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oUserSegments != nullptr && "oUserSegments");
  assert(oAllTabColumns != nullptr && "oAllTabColumns");
  assert(oHashExpr != nullptr && "oHashExpr");
  assert(oUserIndexes != nullptr && "oUserIndexes");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    // *oNew is valid only after rcDictNew has succeeded, which is why the fields are set inside
    // this branch. The modules are stored as plain pointers and are not freed by vAllClusters.
    cAllClusters* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->rcAttached = rcAttached;
    o->oAttachedCtx = oAttachedCtx;
    o->oUserSegments = oUserSegments;
    o->oAllTabColumns = oAllTabColumns;
    o->oHashExpr = oHashExpr;
    o->oUserIndexes = oUserIndexes;
    // Single-table hash clusters came with release 9.0.
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select cluster_name , pct_free , pct_used , key_size , ini_trans , max_trans , cluster_type , "
                     "function , hashkeys , ltrim(degree) as degree , ltrim(instances) as instances , "
                     "ltrim(cache) as cache , %s as single_table , pct_increase , freelists , freelist_groups , "
                     "buffer_pool , tablespace_name from all_clusters where owner = :b_src_user ",
                     iCmpCompat(oOciSvc, "0900", 4) < 0 ? "'N' " : "ltrim(single_table) ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllClusters(const cAllClusters* oObj) { return iDictRows(&oObj->rBase); }

rc_t rcRptAllObjects(cAllClusters* oObj) {
  assert(oObj != nullptr && "oObj");
  // The rows were loaded by rcAllClusters; this call only writes them.
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllClusters(cAllClusters** oObj) { vDictDelete(oObj); }
