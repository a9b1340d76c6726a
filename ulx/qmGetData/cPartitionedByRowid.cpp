/*
** The ROWID-range splitter (cPartitionedByRowid.h).
*/
#include "ulx/qmGetData/cPartitionedByRowid.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

struct tRangeRow {
  char szSegmentName[32];
  int32_t iNumber;
  char szFirst[19];
  char szLast[19];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tRangeRow, szSegmentName, SQLT_STR),
    QM_DICT_COL(tRangeRow, iNumber, SQLT_INT),
    QM_DICT_COL(tRangeRow, szFirst, SQLT_STR),
    QM_DICT_COL(tRangeRow, szLast, SQLT_STR),
};

const tDictSpec kSpec = {"rcPartitionedByRowid", "ROWID分割したヒープ表断片", sizeof(tRangeRow), kCols,
                         sizeof kCols / sizeof kCols[0], iCmpSegmentNameThenNumber, 0, nullptr};

struct cRangeQuery {
  cDictModule rBase;
  int32_t iRanges;
};

// The ranges of every selected table's own segment: only extents of
// segment type TABLE and the data object number of the object of type
// TABLE count, so an index named like the table adds nothing.
const char kStmt[] =
    "select c.segment_name , c.rn + 1 as rn , sys.dbms_rowid.rowid_create(1, d.oid, c.fid1, c.bid1, 0)    predb "
    ", sys.dbms_rowid.rowid_create(1, d.oid, c.fid2, c.bid2, 9999) prede from ( select distinct a.segment_name, "
    "b.rn , first_value(a.fid) over ( partition by a.segment_name, b.rn order by a.fid, a.bid rows between "
    "unbounded preceding and unbounded following) fid1 , last_value(a.fid) over ( partition by a.segment_name, "
    "b.rn order by a.fid, a.bid rows between unbounded preceding and unbounded following) fid2 , first_value( "
    "decode( sign(range2 - range1) , 1 , a.bid + ((b.rn - a.range1) * a.chunks1) , a.bid ) ) over ( partition "
    "by a.segment_name, b.rn order by a.fid, a.bid rows between unbounded preceding and unbounded following) "
    "bid1 , last_value( decode( sign(range2 - range1) , 1 , a.bid + ((b.rn - a.range1 + 1) * a.chunks1) - 1 , "
    "(a.bid + a.blocks - 1) ) ) over ( partition by a.segment_name, b.rn order by a.fid, a.bid rows between "
    "unbounded preceding and unbounded following) bid2 from ( select segment_name , fid , bid , blocks , "
    "chunks1 , trunc((sum2 - blocks + 1 - 0.1) / chunks1) range1 , trunc((sum2 - 0.1) / chunks1) range2 from "
    "( select /*+ rule */ segment_name , relative_fno fid , block_id bid , blocks , sum(blocks) over () sum1 , "
    "trunc((sum(blocks) over ( partition by segment_name)) / :b_rowid_ranges) chunks1 , sum(blocks) over ( "
    "partition by segment_name order by relative_fno, block_id) sum2 from dba_extents where segment_name in "
    "(select table_name from %s.APLDDT01) and owner = :b_src_user and partition_name is null and segment_type "
    "= 'TABLE' ) where sum1 > :b_rowid_ranges and chunks1 > 0 ) a , ( select rownum - 1 rn from dual connect "
    "by level <= :b_rowid_ranges ) b where b.rn between a.range1 and a.range2 ) c , ( select "
    "object_name,max(data_object_id) oid from dba_objects where object_name in (select table_name from "
    "%s.APLDDT01) and owner = :b_src_user and object_type = 'TABLE' and data_object_id is not null group by "
    "object_name ) d where c.segment_name = d.object_name ";

rc_t rcReadRanges(cPartitionedByRowid* o, cC1021* c) {
  cRangeQuery* oQuery = nullptr;
  cFile* oNoFile = nullptr;
  rc_t rc = rcDictNew(&oQuery, &kSpec, c->oOciSvc, &oNoFile);
  if (rc == kRcOk) {
    oQuery->iRanges = o->iRanges;
    const tDictBind aBinds[] = {
        {":b_rowid_ranges", &oQuery->iRanges, sizeof oQuery->iRanges, SQLT_INT, nullptr}};
    rc = rcDictQuery(&oQuery->rBase, aBinds, 1, false, kStmt, c->oOciSvc->szUser, c->oOciSvc->szUser);
  }
  uint32_t n = rc == kRcOk ? iDictRows(&oQuery->rBase) : 0;
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    const tRangeRow* r = static_cast<const tRangeRow*>(lpDictRow(&oQuery->rBase, i));
    tPiece* p = nullptr;
    rc = rcAddPiece(&o->rPieces, &p);
    if (rc != kRcOk) break;
    snprintf(p->szTableName, sizeof p->szTableName, "%s", r->szSegmentName);
    p->iNumber = r->iNumber;
    snprintf(p->szFirst, sizeof p->szFirst, "%s", r->szFirst);
    snprintf(p->szObjectType, sizeof p->szObjectType, "%s", "PARTITION");
    snprintf(p->szPartitionName, sizeof p->szPartitionName, "%02d", r->iNumber);
    p->iKind = kPieceRange;
    // The rows are in (name, number) order: a table's first and last range.
    const tRangeRow* rPrev = i > 0 ? static_cast<const tRangeRow*>(lpDictRow(&oQuery->rBase, i - 1)) : nullptr;
    const tRangeRow* rNext = i + 1 < n ? static_cast<const tRangeRow*>(lpDictRow(&oQuery->rBase, i + 1)) : nullptr;
    p->bFirst = rPrev == nullptr || strcmp(rPrev->szSegmentName, r->szSegmentName) != 0;
    if (rNext != nullptr && strcmp(rNext->szSegmentName, r->szSegmentName) == 0) {
      snprintf(p->szNext, sizeof p->szNext, "%s", rNext->szFirst);
    }
  }
  vDictDelete(&oQuery);
  return rc;
}

}  // namespace

int iCmpSegmentNameThenNumber(const void* rA, const void* rB) {
  const char* a = static_cast<const char*>(rA);
  const char* b = static_cast<const char*>(rB);
  int c = iCmpString(a, b);
  if (c != 0) return c < 0 ? -1 : 1;
  int32_t x = 0, y = 0;
  memcpy(&x, a + 32, sizeof x);
  memcpy(&y, b + 32, sizeof y);
  return static_cast<int>(static_cast<int64_t>(x) - static_cast<int64_t>(y) < 0 ? -1 : (x == y ? 0 : 1));
}

rc_t rcPartitionedByRowid(cPartitionedByRowid** oNew, cC1021* oC1021, bool bOwnFiles, int32_t iRequested) {
  assert(oNew != nullptr && oC1021 != nullptr && "arguments");
  void* pv = nullptr;
  rc_t rc = rcNewSplitterRecord(&pv, sizeof(cPartitionedByRowid), oC1021, "ByRowid");
  *oNew = static_cast<cPartitionedByRowid*>(pv);
  if (rc == kRcOk) {
    int32_t n = bOwnFiles ? static_cast<int32_t>(gParallelism) : iRequested;
    if (n > kMaxRowidRanges) {
      iPrintSafeConsole(oC1021->oSingleton, "%s 要求された分割数 %d を上限数 %d へ減量しました。\n", "Information -", n,
                        static_cast<int>(kMaxRowidRanges));
      n = kMaxRowidRanges;
    }
    (*oNew)->iRanges = n > 0 ? n : 1;
    rc = rcReadRanges(*oNew, oC1021);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcUnloadPartByRowid(cPartitionedByRowid* o, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted) {
  assert(o != nullptr && "oObj");
  rc_t rc = rcStartPieces(&o->rPieces, t, bOwnFiles, piStarted);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iNumPartsByRowid(cPartitionedByRowid* o, const char* szTable) { return iNumPieces(&o->rPieces, szTable); }

void vPartitionedByRowid(cPartitionedByRowid** oObj) {
  assert(oObj != nullptr && "oObj");
  void* pv = *oObj;
  vFreeSplitterRecord(&pv);
  *oObj = nullptr;
}
