/*
** cUserSegments: the storage of every segment of the schema that is not a
** partition or subpartition (dba_segments, or user_segments for a user
** without the DBA_ views), read once. Its writers put the extent sizes
** inside the "storage (" clauses of tables, indexes and clusters, and the
** tablespace and storage clause of a LOB segment.
**
** Sizes are exact and computed in 64 bits: the byte count in the largest
** unit that divides it ("64K", "5G", "10000K"). With COMPRESS the whole
** segment becomes the first extent. An item whose value is null is left
** out, and so is a storage clause without any item.
**
** Without the DBA_ views only the logged-on user's own segments can be
** read: for another schema a warning says that storage clauses are left
** out, and the run goes on.
**
** Ownership: made by rcUserSegments, freed by vUserSegments.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserSegments;

rc_t rcUserSegments(cUserSegments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaSegments,
                    const char* szCompress);

// True when the segment (name and type, "TABLE", "INDEX", "CLUSTER",
// "LOBSEGMENT") still has its row: a writer that opens "storage (" asks
// first, so that no empty clause is written.
bool bHasSegment(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType);

// "initial <size> next <size> minextents <n> maxextents <n|unlimited> \r\n  "
// for the segment, its row taken out ("next" only when the segment has
// one). Nothing when the segment has no row (left).
rc_t rcPrintStorageParams(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType);

// The storage items a table, cluster, index or log-table row holds beside
// its segment's extents (a view of the row's fields): an indicator 0 means
// present; szBufferPool null means none (each module says when its row's
// buffer pool counts).
struct tStorageItems {
  uint32_t iPctIncrease;
  int16_t iPctIncreaseInd;
  uint32_t iFreelists;
  int16_t iFreelistsInd;
  uint32_t iFreelistGroups;
  int16_t iFreelistGroupsInd;
  const char* szBufferPool;
};
// The view of a row with the fields iPctIncrease, iFreelists and
// iFreelistGroups and their indicators (the row must outlive the view).
template <class tRow>
tStorageItems rStorageItemsOf(const tRow& r, const char* szBufferPool) {
  return {r.iPctIncrease, r.iPctIncreaseInd, r.iFreelists, r.iFreelistsInd, r.iFreelistGroups, r.iFreelistGroupsInd,
          szBufferPool};
}

// True when the storage clause of the segment has an item: the segment's
// row (oObj null: no rows) or one of rItems.
bool bHasStorageClause(cUserSegments* oObj, const char* szSegmentName, const char* szSegmentType,
                       const tStorageItems* rItems);
// "storage (<extents>pctincrease 0 freelists 1 freelist groups 1
// buffer_pool X) " into oFile, the segment's row taken out: each item only
// with a value; bTight: no blank before ")" (the table clause). Nothing
// when bHasStorageClause is false. oObj may be null (no extents).
rc_t rcPrintStorageClause(cUserSegments* oObj, cFile* oFile, const char* szSegmentName, const char* szSegmentType,
                          const tStorageItems* rItems, bool bTight);

// The clause of the LOB segment szSegmentName, its rows taken out:
// "tablespace <q>TS<q>\r\n  storage (initial ... buffer_pool <pool>)\r\n"
// (a partition's row writes its tablespace only). Nothing when the segment
// has no row (left).
rc_t rcRptUserSegments(cUserSegments* oObj, const char* szSegmentName);

void vUserSegments(cUserSegments** oObj);
