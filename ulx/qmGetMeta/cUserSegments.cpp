/*
** cUserSegments: segment storage; see cUserSegments.h.
*/
#include "ulx/qmGetMeta/cUserSegments.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tSegRow {
  char szSegmentName[82];
  char szPartitionName[31];
  int16_t iPartitionNameInd;
  char szSegmentType[19];
  char szTablespaceName[31];
  uint64_t iBytes;
  uint64_t iInitialExtent;
  uint64_t iNextExtent;
  int16_t iNextExtentInd;
  uint32_t iMinExtents;
  uint32_t iMaxExtents;
  uint32_t iPctIncrease;
  int16_t iPctIncreaseInd;
  uint32_t iFreelists;
  int16_t iFreelistsInd;
  uint32_t iFreelistGroups;
  int16_t iFreelistGroupsInd;
  char szBufferPool[8];
  int16_t iBufferPoolInd;
  // Computed after the fetch.
  uint64_t iInitialOut;  // bytes
  uint64_t iNextOut;     // bytes
  uint32_t iMinExtentsOut;
  char szMaxExtentsOut[18];
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tSegRow, szSegmentName),
    QM_DICT_COL_IND(tSegRow, szPartitionName, SQLT_STR, iPartitionNameInd),
    QM_DICT_COL(tSegRow, szSegmentType, SQLT_STR),
    QM_DICT_COL(tSegRow, szTablespaceName, SQLT_STR),
    QM_DICT_COL(tSegRow, iBytes, SQLT_UIN),
    QM_DICT_COL(tSegRow, iInitialExtent, SQLT_UIN),
    QM_DICT_COL_IND(tSegRow, iNextExtent, SQLT_UIN, iNextExtentInd),
    QM_DICT_COL(tSegRow, iMinExtents, SQLT_UIN),
    QM_DICT_COL(tSegRow, iMaxExtents, SQLT_UIN),
    QM_DICT_COL_IND(tSegRow, iPctIncrease, SQLT_UIN, iPctIncreaseInd),
    QM_DICT_COL_IND(tSegRow, iFreelists, SQLT_UIN, iFreelistsInd),
    QM_DICT_COL_IND(tSegRow, iFreelistGroups, SQLT_UIN, iFreelistGroupsInd),
    QM_DICT_COL_IND(tSegRow, szBufferPool, SQLT_STR, iBufferPoolInd),
};

struct tSegKey {
  const char* szSegmentName;
  const char* szSegmentType;
};
int iRowOfSegment(const void* rKey, const void* rRow) {
  const tSegKey* k = static_cast<const tSegKey*>(rKey);
  const tSegRow* r = static_cast<const tSegRow*>(rRow);
  if (int d = strcmp(k->szSegmentName, r->szSegmentName)) return d;
  return strcmp(k->szSegmentType, r->szSegmentType);
}
// Segment name, type, then partition name: a total order.
int iCmpSegRow(const void* a, const void* b) {
  const tSegRow* l = static_cast<const tSegRow*>(a);
  const tSegRow* r = static_cast<const tSegRow*>(b);
  tSegKey k{l->szSegmentName, l->szSegmentType};
  if (int d = iRowOfSegment(&k, r)) return d;
  return strcmp(l->szPartitionName, r->szPartitionName);
}

rc_t rcComputeRow(cDictModule* oObj, void* rRow);
const tDictSpec kSpec = {"rcUserSegments", "セグメント属性", sizeof(tSegRow), kCols, 13, iCmpSegRow, 500, rcComputeRow};

// The segment types whose storage the writers know.
const char* const kKnownTypes[] = {"CLUSTER", "INDEX", "LOBSEGMENT", "TABLE"};

}  // namespace

struct cUserSegments {
  cDictModule rBase;
  const char* szCompress;  // COMPRESS, or null
};

namespace {

rc_t rcComputeRow(cDictModule* oObj, void* rRow) {
  const cUserSegments* p = reinterpret_cast<const cUserSegments*>(oObj);
  tSegRow* r = static_cast<tSegRow*>(rRow);
  if (p->szCompress != nullptr) {
    r->iInitialOut = r->iBytes;
    r->iNextOut = r->iNextExtent;
    r->iMinExtentsOut = 1;
  } else {
    r->iInitialOut = r->iInitialExtent;
    r->iNextOut = r->iInitialExtent;
    r->iMinExtentsOut = r->iMinExtents;
  }
  if (r->iMaxExtents >= 2147483645u)
    snprintf(r->szMaxExtentsOut, sizeof r->szMaxExtentsOut, "%s", "unlimited");
  else
    snprintf(r->szMaxExtentsOut, sizeof r->szMaxExtentsOut, "%u", r->iMaxExtents);
  return kRcOk;
}

rc_t rcWriteExtents(cFile* f, const tSegRow* r) {
  rc_t rc = rcMetaPrintf(f, "initial %s ", szExactSize(r->iInitialOut));
  if (rc == kRcOk && r->iNextExtentInd == 0) rc = rcMetaPrintf(f, "next %s ", szExactSize(r->iNextOut));
  if (rc == kRcOk) rc = rcMetaPrintf(f, "minextents %u maxextents %s \r\n  ", r->iMinExtentsOut, r->szMaxExtentsOut);
  return rc;
}

rc_t rcWriteParams(void* oCtx, void* rRow, uint32_t) {
  return rcWriteExtents(*static_cast<cDictModule*>(oCtx)->pFp, static_cast<const tSegRow*>(rRow));
}

// "pctincrease 0 freelists 1 freelist groups 1 ": the numeric items
// present, each followed by a blank (the buffer pool, when there is one,
// is written after them: "buffer_pool X"). kNumericItems bytes hold all
// three with the largest values.
constexpr size_t kNumericItems = 96;
void vNumericStorageItems(const tStorageItems* r, char (&szOut)[kNumericItems]) {
  size_t n = 0;
  szOut[0] = '\0';
  auto add = [&](int16_t iInd, const char* szItem, uint32_t iValue) {
    if (iInd != 0) return;
    const int k = snprintf(szOut + n, kNumericItems - n, "%s %u ", szItem, iValue);
    assert(k > 0 && n + static_cast<size_t>(k) < kNumericItems && "the items fit");
    n += static_cast<size_t>(k);
  };
  add(r->iPctIncreaseInd, "pctincrease", r->iPctIncrease);
  add(r->iFreelistsInd, "freelists", r->iFreelists);
  add(r->iFreelistGroupsInd, "freelist groups", r->iFreelistGroups);
}

rc_t rcWriteLob(void* oCtx, void* rRow, uint32_t) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tSegRow* r = static_cast<const tSegRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPrintf(f, "tablespace %s%s%s", QM_ENCL(o->oOciSvc, r->szTablespaceName));
  if (rc != kRcOk || r->iPartitionNameInd == 0) return rc;
  rc = rcMetaPuts(f, "\r\n  storage (");
  if (rc == kRcOk) rc = rcWriteExtents(f, r);
  const tStorageItems rItems = rStorageItemsOf(*r, r->iBufferPoolInd == 0 ? r->szBufferPool : nullptr);
  char szNums[kNumericItems];
  vNumericStorageItems(&rItems, szNums);
  const char* szPool = rItems.szBufferPool;
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%s%s%s)", szNums, szPool != nullptr ? "buffer_pool " : "", szPool != nullptr ? szPool : "");
  return rc;
}

rc_t rcNoRow(void*, void*, uint32_t) { return kRcOk; }

// The known types are few and sorted: a halving search.
bool bKnownType(const char* szType) {
  uint32_t lo = 0, hi = sizeof kKnownTypes / sizeof *kKnownTypes;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    int d = strcmp(szType, kKnownTypes[mid]);
    if (d == 0) return true;
    if (d > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

rc_t rcCheckType(cUserSegments* p, const char* szType) {
  if (bKnownType(szType)) return kRcOk;
  iPrintSafeConsole(p->rBase.oSingleton, "%s サポートしないセグメント型です。%s\r\n", "Error -", szType);
  return kRcSegmentType;
}

}  // namespace

rc_t rcUserSegments(cUserSegments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaSegments,
                    const char* szCompress) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) (*oNew)->szCompress = szCompress;
  if (rc == kRcOk &&
      bDictWarnUserViewOnly(&(*oNew)->rBase, bDbaSegments != 0, "DBA_SEGMENTS", "セグメントの記憶域句", "\r\n"))
    return kRcOk;
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select segment_name , partition_name , segment_type , tablespace_name , bytes , "
                     "initial_extent , next_extent , min_extents , max_extents , pct_increase , freelists , "
                     "freelist_groups , buffer_pool from %s where %s = :b_src_user and segment_type not in  "
                     "('TABLE PARTITION','TABLE SUBPARTITION','INDEX PARTITION','INDEX SUBPARTITION')",
                     bDbaSegments ? "dba_segments" : "user_segments", bDbaSegments ? "owner" : "user");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bHasSegment(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType) {
  assert(oObj != nullptr && "oObj");
  tSegKey rKey{szSegmentName, szSegmentType};
  uint32_t n = 0;
  return rcDictKeyRun(&oObj->rBase, &rKey, iRowOfSegment, false, nullptr, rcNoRow, &n) == kRcOk && n > 0;
}

rc_t rcPrintStorageParams(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType) {
  assert(oObj != nullptr && "oObj");
  assert(szSegmentName != nullptr && szSegmentType != nullptr && "szSegmentName");
  tSegKey rKey{szSegmentName, szSegmentType};
  rc_t rc = rcCheckType(oObj, szSegmentType);
  if (rc == kRcOk) rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfSegment, true, &oObj->rBase, rcWriteParams);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bHasStorageClause(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType,
                       const tStorageItems* rItems) {
  assert(rItems != nullptr && "rItems");
  return rItems->iPctIncreaseInd == 0 || rItems->iFreelistsInd == 0 || rItems->iFreelistGroupsInd == 0 ||
         rItems->szBufferPool != nullptr || (oObj != nullptr && bHasSegment(oObj, szSegmentName, szSegmentType));
}

rc_t rcPrintStorageClause(cUserSegments* oObj, cFile* oFile, const char* szSegmentName, const char* szSegmentType,
                          const tStorageItems* rItems, bool bTight) {
  assert(oFile != nullptr && "oFile");
  assert(rItems != nullptr && "rItems");
  const bool bSeg = oObj != nullptr && bHasSegment(oObj, szSegmentName, szSegmentType);
  char szNums[kNumericItems];
  vNumericStorageItems(rItems, szNums);
  const char* szPool = rItems->szBufferPool;
  if (!bSeg && szNums[0] == '\0' && szPool == nullptr) return kRcOk;
  // Without a buffer pool the items end in a blank, which bTight drops.
  const size_t iNums = strlen(szNums);
  if (bTight && szPool == nullptr && iNums != 0) szNums[iNums - 1] = '\0';
  rc_t rc = rcMetaPuts(oFile, "storage (");
  if (rc == kRcOk && bSeg) rc = rcPrintStorageParams(oObj, szSegmentName, szSegmentType);
  if (rc == kRcOk)
    rc = rcMetaPrintf(oFile, "%s%s%s) ", szNums, szPool != nullptr ? "buffer_pool " : "", szPool != nullptr ? szPool : "");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptUserSegments(cUserSegments* oObj, const char* szSegmentName) {
  assert(oObj != nullptr && "oObj");
  assert(szSegmentName != nullptr && "szSegmentName");
  tSegKey rKey{szSegmentName, "LOBSEGMENT"};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfSegment, true, &oObj->rBase, rcWriteLob, &n);
  if (rc == kRcOk && n > 0) rc = rcMetaPuts(*oObj->rBase.pFp, "\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserSegments(cUserSegments** oObj) { vDictDelete(oObj); }
