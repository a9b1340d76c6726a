/*
** cAllIndPartitions: index partitions; see cAllIndPartitions.h.
*/
#include "ulx/qmGetMeta/cAllIndPartitions.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

struct tIndPartRow {
  char szIndexName[31];
  char szComposite[4];
  char szPartitionName[31];
  uint32_t iSubpartitionCount;
  uint32_t iHighValueLength;
  uint32_t iPartitionPosition;
  char szGenerated[2];
  char szTablespaceName[31];
  int16_t iTablespaceInd;
  tDictLong rHighValue;
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tIndPartRow, szIndexName),
    QM_DICT_COL(tIndPartRow, szComposite, SQLT_STR),
    QM_DICT_COL(tIndPartRow, szPartitionName, SQLT_STR),
    QM_DICT_COL(tIndPartRow, iSubpartitionCount, SQLT_UIN),
    QM_DICT_COL(tIndPartRow, iHighValueLength, SQLT_UIN),
    QM_DICT_COL(tIndPartRow, iPartitionPosition, SQLT_UIN),
    QM_DICT_COL(tIndPartRow, szGenerated, SQLT_STR),
    QM_DICT_COL_IND(tIndPartRow, szTablespaceName, SQLT_STR, iTablespaceInd),
    QM_DICT_LONG(tIndPartRow, rHighValue),
};

// Index, then partition position: a total order.
int iCmpIndPartRow(const void* a, const void* b) {
  const tIndPartRow* l = static_cast<const tIndPartRow*>(a);
  const tIndPartRow* r = static_cast<const tIndPartRow*>(b);
  if (int d = strcmp(l->szIndexName, r->szIndexName)) return d;
  return l->iPartitionPosition < r->iPartitionPosition ? -1 : l->iPartitionPosition > r->iPartitionPosition;
}

rc_t rcRewriteRow(cDictModule* oObj, void* rRow);

const tDictSpec kSpec = {
    "rcAllIndPartitions", "索引パーティション属性", sizeof(tIndPartRow), kCols, 9, iCmpIndPartRow, 0, rcRewriteRow};

}  // namespace

struct cAllIndPartitions {
  cDictModule rBase;
  cFunctionalReplace* oRules;       // borrowed
  cUserSegments* oUserSegments;     // borrowed, not read
  cAllIndSubPartitions* oSubParts;  // borrowed
};

namespace {

rc_t rcRewriteRow(cDictModule* oObj, void* rRow) {
  return rcRewriteBound(reinterpret_cast<cAllIndPartitions*>(oObj)->oRules,
                        &static_cast<tIndPartRow*>(rRow)->rHighValue);
}

struct tListCtx {
  cAllIndPartitions* o;
  const char* szType;
  const char* szSubType;
  const char* szDefTablespace;
  bool bLocal;
};

rc_t rcWritePartition(void* oCtx, void* rRow, uint32_t i) {
  const tListCtx* c = static_cast<const tListCtx*>(oCtx);
  const tIndPartRow* r = static_cast<const tIndPartRow*>(rRow);
  cDictModule* o = &c->o->rBase;
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPrintf(f, "%s%spartition ", i == 0 ? "( " : ", ", szColumnIdPrefix(r->iPartitionPosition));
  if (rc == kRcOk) rc = rcPartNameClause(f, o->oOciSvc, r->szPartitionName, r->szGenerated);
  // A local index's partitions take their table's bounds.
  if (rc == kRcOk && !c->bLocal) rc = rcPartBoundClause(f, c->szType, &r->rHighValue);
  if (rc == kRcOk && r->iTablespaceInd == 0 && strcmp(r->szTablespaceName, c->szDefTablespace) != 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s", QM_ENCL(o->oOciSvc, r->szTablespaceName));
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc == kRcOk && strcmp(r->szComposite, "YES") == 0)
    rc = rcRptAllIndSubPartitions(c->o->oSubParts, r->szIndexName, r->szPartitionName, c->szSubType,
                                  r->iTablespaceInd == 0 ? r->szTablespaceName : "");
  return rc;
}

struct tQtyCtx {
  cDictModule* o;
  tStoreIn rStore;
  uint32_t iRows, iServerNamed;
};
rc_t rcCountPartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  c->iRows++;
  if (bNamedBy(static_cast<const tIndPartRow*>(rRow)->szPartitionName, "SYS_P")) c->iServerNamed++;
  return kRcOk;
}
rc_t rcStoreInPartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  const tIndPartRow* r = static_cast<const tIndPartRow*>(rRow);
  return rcStoreInRow(&c->rStore, *c->o->pFp, c->o->oOciSvc, "store in (", r->szTablespaceName, r->iTablespaceInd);
}

}  // namespace

rc_t rcAllIndPartitions(cAllIndPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp, cFunctionalReplace* oFunctionalReplace,
                        cUserSegments* oUserSegments, cAllIndSubPartitions* oAllIndSubPartitions) {
  assert(oFunctionalReplace != nullptr && "oFunctionalReplace");
  assert(oAllIndSubPartitions != nullptr && "oAllIndSubPartitions");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oRules = oFunctionalReplace;
    (*oNew)->oUserSegments = oUserSegments;
    (*oNew)->oSubParts = oAllIndSubPartitions;
    rc = rcDictQuery(
        &(*oNew)->rBase, nullptr, 0, false,
        "select ip.index_name , ip.composite , ip.partition_name , ip.subpartition_count , ip.high_value_length , "
        "ip.partition_position , ao.generated , ip.tablespace_name , ip.high_value from all_ind_partitions ip , "
        "all_objects ao where ip.index_owner = :b_src_user and (ip.index_owner, ip.index_name) in ( select /*+ "
        "NO_MERGE NO_UNNEST */ t1.owner, t1.index_name from all_part_indexes t1 , all_ind_partitions t2 where "
        "t1.owner = :b_src_user and t1.subpartitioning_type = 'NONE' and t2.index_owner = t1.owner and t2.index_name "
        "= t1.index_name and not ( t1.locality = 'LOCAL' and exists ( select 1 from all_tab_partitions where "
        "table_owner = t1.owner and table_name = t1.table_name and partition_name = t2.partition_name and "
        "tablespace_name = t2.tablespace_name ) ) ) and ao.owner = ip.index_owner and ao.object_name = "
        "ip.index_name and ao.subobject_name = ip.partition_name and ao.object_type = 'INDEX PARTITION' ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllIndPartitions(cAllIndPartitions* oObj, const char* szIndexName, const char* szPartitioningType,
                           const char* szSubpartitioningType, const char* szDefTablespaceName, const char* szLocality) {
  assert(oObj != nullptr && "oObj");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  assert(szPartitioningType != nullptr && szPartitioningType[0] != '\0' && "szPartitioningType");
  assert(szSubpartitioningType != nullptr && szSubpartitioningType[0] != '\0' && "szSubpartitioningType");
  assert(szDefTablespaceName != nullptr && "szDefTablespaceName");
  assert(szLocality != nullptr && "szLocality");
  tListCtx c{oObj, szPartitioningType, szSubpartitioningType, szDefTablespaceName, strcmp(szLocality, "LOCAL") == 0};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szIndexName, iRowOfObject, true, &c, rcWritePartition, &n);
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptIndPartByQuantity(cAllIndPartitions* oObj, const char* szIndexName) {
  assert(oObj != nullptr && "oObj");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  tQtyCtx c{&oObj->rBase, tStoreIn{}, 0, 0};
  // "store in" names no partition: all of them or none.
  rc_t rc = rcDictKeyRun(&oObj->rBase, szIndexName, iRowOfObject, false, &c, rcCountPartition);
  if (rc == kRcOk && c.iRows != 0 && c.iServerNamed == c.iRows)
    rc = rcDictKeyRun(&oObj->rBase, szIndexName, iRowOfObject, true, &c, rcStoreInPartition);
  if (rc == kRcOk)
    rc = rcStoreInEnd(&c.rStore, *oObj->rBase.pFp, "");
  else
    vFreeStoreIn(&c.rStore);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllIndPartitions(cAllIndPartitions** oObj) { vDictDelete(oObj); }
