/*
** The partition splitter (cPartitionedByScheme.h).
*/
#include "ulx/qmGetData/cPartitionedByScheme.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmStmtSplit.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

struct tPartRow {
  char szTableName[31];
  char szObjectType[19];
  int16_t iObjectTypeInd;
  char szPartitionName[31];
  int16_t iPartitionNameInd;
  double dNumBytes;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tPartRow, szTableName, SQLT_STR),
    QM_DICT_COL_IND(tPartRow, szObjectType, SQLT_STR, iObjectTypeInd),
    QM_DICT_COL_IND(tPartRow, szPartitionName, SQLT_STR, iPartitionNameInd),
    QM_DICT_COL(tPartRow, dNumBytes, SQLT_FLT),
};

const tDictSpec kSpec = {"rcPartitionedByScheme", "表パーティション", sizeof(tPartRow), kCols,
                         sizeof kCols / sizeof kCols[0], nullptr, 0, nullptr};

struct cPartQuery {
  cDictModule rBase;
};

const char kStmt[] =
    "select t1.table_name , replace(t4.object_type,'TABLE ') as object_type , t4.subobject_name as "
    "partition_name , nvl(t1.num_rows * t1.avg_row_len, 0) as num_byts from %s.APLDDT01 t0 , all_tab_partitions "
    "t1, all_part_tables t3 , all_objects t4 where t1.table_owner = :b_src_user and t1.table_name = "
    "t0.table_name and t3.owner = t1.table_owner and t3.table_name = t1.table_name and t4.owner = t3.owner and "
    "t4.object_name = t3.table_name and t4.subobject_name = t1.partition_name and ( ( t3.subpartitioning_type "
    "is null ) or ( t3.subpartitioning_type is not null and t4.object_type = 'TABLE PARTITION' ) ) ";

rc_t rcReadPartitions(cPartitionedByScheme* o, cC1021* c) {
  cPartQuery* oQuery = nullptr;
  cFile* oNoFile = nullptr;
  rc_t rc = rcDictNew(&oQuery, &kSpec, c->oOciSvc, &oNoFile);
  if (rc == kRcOk) rc = rcDictQuery(&oQuery->rBase, nullptr, 0, false, kStmt, c->oOciSvc->szUser);
  uint32_t n = rc == kRcOk ? iDictRows(&oQuery->rBase) : 0;
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    const tPartRow* r = static_cast<const tPartRow*>(lpDictRow(&oQuery->rBase, i));
    tPiece* p = nullptr;
    rc = rcAddPiece(&o->rPieces, &p);
    if (rc != kRcOk) break;
    snprintf(p->szTableName, sizeof p->szTableName, "%s", r->szTableName);
    snprintf(p->szObjectType, sizeof p->szObjectType, "%s", r->iObjectTypeInd == -1 ? "" : r->szObjectType);
    p->iObjectTypeInd = r->iObjectTypeInd;
    snprintf(p->szPartitionName, sizeof p->szPartitionName, "%s",
             r->iPartitionNameInd == -1 ? "" : r->szPartitionName);
    p->iPartitionNameInd = r->iPartitionNameInd;
    p->dEstimatedBytes = r->dNumBytes;
    p->iNumber = static_cast<int32_t>(i + 1);
    p->iKind = kPiecePartition;
  }
  vDictDelete(&oQuery);
  return rc;
}

}  // namespace

rc_t rcPartitionedByScheme(cPartitionedByScheme** oNew, cC1021* oC1021, bool bQuery) {
  assert(oNew != nullptr && oC1021 != nullptr && "arguments");
  void* pv = nullptr;
  rc_t rc = rcNewSplitterRecord(&pv, sizeof(cPartitionedByScheme), oC1021, "BySchema");
  *oNew = static_cast<cPartitionedByScheme*>(pv);
  if (rc == kRcOk && !bQuery) rc = rcReadPartitions(*oNew, oC1021);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAddQueryUnion(cPartitionedByScheme* o, const char* szTableName, const char* szQueryUnion) {
  assert(o != nullptr && szTableName != nullptr && szTableName[0] != '\0' && szQueryUnion != nullptr &&
         "arguments");
  cSingleton* oS = o->rPieces.oSingleton;
  rc_t rc = kRcOk;
  const size_t iText = strlen(szQueryUnion);
  std::vector<tStmtSpan> v(iSplitStmts(szQueryUnion, iText, nullptr, 0));
  iSplitStmts(szQueryUnion, iText, v.data(), v.size());
  for (size_t k = 0; k < v.size(); ++k) {
    const size_t n = v[k].iLength;
    void* pv = nullptr;
    rc = rcAllocCnt(oS, n + 1, 1, &pv);
    tPiece* p = nullptr;
    if (rc == kRcOk) rc = rcAddPiece(&o->rPieces, &p);
    if (rc != kRcOk) {
      if (pv != nullptr) vFreeCnt(oS->oMalloc, pv);
      break;
    }
    p->szText = static_cast<char*>(pv);
    memcpy(p->szText, szQueryUnion + v[k].iOffset, n);
    p->szText[n] = '\0';
    snprintf(p->szTableName, sizeof p->szTableName, "%s", szTableName);
    snprintf(p->szObjectType, sizeof p->szObjectType, "%s", "PARTITION");
    p->iNumber = static_cast<int32_t>(k + 1);
    snprintf(p->szPartitionName, sizeof p->szPartitionName, "%02d", p->iNumber);
    p->iKind = kPieceText;
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcUnloadPartByScheme(cPartitionedByScheme* o, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted) {
  assert(o != nullptr && "oObj");
  rc_t rc = rcStartPieces(&o->rPieces, t, bOwnFiles, piStarted);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iNumPartsByScheme(cPartitionedByScheme* o, const char* szTable) { return iNumPieces(&o->rPieces, szTable); }

void vPartitionedByScheme(cPartitionedByScheme** oObj) {
  assert(oObj != nullptr && "oObj");
  void* pv = *oObj;
  vFreeSplitterRecord(&pv);
  *oObj = nullptr;
}
