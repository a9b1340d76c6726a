/*
** cAllIndSubPartitions: index subpartitions; see cAllIndSubPartitions.h.
*/
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

struct tIndSubRow {
  char szIndexName[31];
  char szPartitionName[31];
  char szSubpartitionName[31];
  uint32_t iSubpartitionPosition;
  char szTablespaceName[31];
  int16_t iTablespaceInd;
  char szGenerated[2];
  tDictLong rHighValue;
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tIndSubRow, szIndexName),
    QM_DICT_COL(tIndSubRow, szPartitionName, SQLT_STR),
    QM_DICT_COL(tIndSubRow, szSubpartitionName, SQLT_STR),
    QM_DICT_COL(tIndSubRow, iSubpartitionPosition, SQLT_UIN),
    QM_DICT_COL_IND(tIndSubRow, szTablespaceName, SQLT_STR, iTablespaceInd),
    QM_DICT_COL(tIndSubRow, szGenerated, SQLT_STR),
    QM_DICT_LONG(tIndSubRow, rHighValue),
};

// Index, partition, position: a total order.
int iCmpIndSubRow(const void* a, const void* b) {
  const tIndSubRow* l = static_cast<const tIndSubRow*>(a);
  const tIndSubRow* r = static_cast<const tIndSubRow*>(b);
  if (int d = strcmp(l->szIndexName, r->szIndexName)) return d;
  if (int d = strcmp(l->szPartitionName, r->szPartitionName)) return d;
  return l->iSubpartitionPosition < r->iSubpartitionPosition ? -1 : l->iSubpartitionPosition > r->iSubpartitionPosition;
}

rc_t rcRewriteRow(cDictModule* oObj, void* rRow);

const tDictSpec kSpec = {"rcAllIndSubPartitions",
                         "索引サブパーティション属性",
                         sizeof(tIndSubRow),
                         kCols,
                         7,
                         iCmpIndSubRow,
                         0,
                         rcRewriteRow};

static_assert(offsetof(tIndSubRow, szPartitionName) == kPartNameOff, "the partition's name follows the index");

}  // namespace

struct cAllIndSubPartitions {
  cDictModule rBase;
  cFunctionalReplace* oRules;    // borrowed
  cUserSegments* oUserSegments;  // borrowed, not read
};

namespace {

rc_t rcRewriteRow(cDictModule* oObj, void* rRow) {
  return rcRewriteBound(reinterpret_cast<cAllIndSubPartitions*>(oObj)->oRules,
                        &static_cast<tIndSubRow*>(rRow)->rHighValue);
}

struct tListCtx {
  cDictModule* o;
  const char* szSubType;
  const char* szDefTablespace;
};

rc_t rcWriteSubpartition(void* oCtx, void* rRow, uint32_t i) {
  const tListCtx* c = static_cast<const tListCtx*>(oCtx);
  const tIndSubRow* r = static_cast<const tIndSubRow*>(rRow);
  cFile* f = *c->o->pFp;
  cOciSvc* s = c->o->oOciSvc;
  rc_t rc = rcMetaPrintf(f, "  %s%ssubpartition ", i == 0 ? "( " : ", ", szColumnIdPrefix(r->iSubpartitionPosition));
  if (rc == kRcOk) rc = rcPartNameClause(f, s, r->szSubpartitionName, r->szGenerated);
  if (rc == kRcOk) rc = rcPartBoundClause(f, c->szSubType, &r->rHighValue);
  if (rc == kRcOk && r->iTablespaceInd == 0 && strcmp(r->szTablespaceName, c->szDefTablespace) != 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s", QM_ENCL(s, r->szTablespaceName));
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  return rc;
}

struct tQtyCtx {
  cDictModule* o;
  tStoreIn rStore;
};
rc_t rcStoreInSubpartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  const tIndSubRow* r = static_cast<const tIndSubRow*>(rRow);
  return rcStoreInRow(&c->rStore, *c->o->pFp, c->o->oOciSvc, "store in (", r->szTablespaceName, r->iTablespaceInd);
}
bool bServerNamed(void*, const void* rRow, uint32_t) {
  return bNamedBy(static_cast<const tIndSubRow*>(rRow)->szSubpartitionName, "SYS_SUBP");
}

}  // namespace

rc_t rcAllIndSubPartitions(cAllIndSubPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp,
                           cFunctionalReplace* oFunctionalReplace, cUserSegments* oUserSegments) {
  assert(oFunctionalReplace != nullptr && "oFunctionalReplace");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oRules = oFunctionalReplace;
    (*oNew)->oUserSegments = oUserSegments;
    // Before 9.2 the view has no bound; hash subpartitions have none anyway.
    rc = rcDictQuery(
        &(*oNew)->rBase, nullptr, 0, false,
        "select ip.index_name , ip.partition_name , ip.subpartition_name , ip.subpartition_position , "
        "ip.tablespace_name , ao.generated , %s from all_ind_subpartitions ip , all_objects ao where ip.index_owner = "
        ":b_src_user and (ip.index_owner, ip.index_name) in ( select /*+ NO_MERGE NO_UNNEST */ t1.owner, "
        "t1.index_name from all_part_indexes t1 , all_ind_subpartitions t2 where t1.owner = :b_src_user and "
        "t1.subpartitioning_type != 'NONE' and t2.index_owner = t1.owner and t2.index_name = t1.index_name and not "
        "exists ( select 1 from all_tab_subpartitions where table_owner = t1.owner and table_name = t1.table_name and "
        "partition_name = t2.partition_name and subpartition_name = t2.subpartition_name and tablespace_name = "
        "t2.tablespace_name ) ) and ao.owner = ip.index_owner and ao.object_name = ip.index_name and "
        "ao.subobject_name = ip.subpartition_name and ao.object_type = 'INDEX SUBPARTITION' ",
        iCmpCompat(oOciSvc, "0902", 4) >= 0 ? "ip.high_value" : "null as high_value");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllIndSubPartitions(cAllIndSubPartitions* oObj, const char* szIndexName, const char* szPartitionName,
                              const char* szSubpartitioningType, const char* szDefTablespaceName) {
  assert(oObj != nullptr && "oObj");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  assert(szPartitionName != nullptr && szPartitionName[0] != '\0' && "szPartitionName");
  assert(szSubpartitioningType != nullptr && szSubpartitioningType[0] != '\0' && "szSubpartitioningType");
  assert(szDefTablespaceName != nullptr && "szDefTablespaceName");
  tObjectPartKey rKey{szIndexName, szPartitionName};
  tListCtx c{&oObj->rBase, szSubpartitioningType, szDefTablespaceName};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfObjectPartition, true, &c, rcWriteSubpartition, &n);
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, "  )\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptIndSubPartByQuantity(cAllIndSubPartitions* oObj, const char* szIndexName, uint32_t iNumRuns) {
  assert(oObj != nullptr && "oObj");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  (void)iNumRuns;
  tObjectName* oParts = nullptr;
  tQtyCtx c{&oObj->rBase, tStoreIn{}};
  rc_t rc = rcWholePartitions(&oObj->rBase, szIndexName, iRowOfObject, bServerNamed, nullptr, 0, &oParts);
  if (rc == kRcOk)
    rc = rcTakeWholePartitions(&oObj->rBase, szIndexName, iRowOfObject, oParts, &c, rcStoreInSubpartition, nullptr);
  if (rc == kRcOk)
    rc = rcStoreInEnd(&c.rStore, *oObj->rBase.pFp, "");
  else
    vFreeStoreIn(&c.rStore);
  vFreeObjectNames(&oParts);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllIndSubPartitions(cAllIndSubPartitions** oObj) { vDictDelete(oObj); }
