/*
** cPartitionedByRowid: the ROWID-range splitter. It cuts each large
** non-partitioned heap table into up to 16 ranges of ROWIDs computed from
** the table's extents (one statement for all selected tables, when it is
** made), so that several units unload one table side by side. Only the
** extents of the table's own segment count (segment type TABLE) and the
** object number is the table's (object type TABLE): an index, an index-
** organized table or a clustered table named like it gets no range. A
** range runs from its first ROWID up to the next range's first, the first
** one open below and the last open above: the ranges take every row of the
** table once, also rows in blocks after the last full range and where the
** computed ends of two ranges overlap (extents of unequal sizes).
** A table without ranges (fewer blocks than ranges, no extents) is
** unloaded whole by the controller.
**
** Ownership: made and destroyed by the controller (cC1021), destroyed only
** after every unit has ended. Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/cPieceList.h"

struct cC1021;
struct tTableRecord;

enum { kMaxRowidRanges = 16 };

struct cPartitionedByRowid {
  cPieceList rPieces;
  int32_t iRanges;             // ranges asked of each table
};

// bOwnFiles: bit 2 of PARTITIONING (the count is then PARALLELISM), else
// iRequested ranges; at most 16 (an information line when cut).
// Results: the statement call's code (the server may refuse dba_extents),
// 5.
rc_t rcPartitionedByRowid(cPartitionedByRowid** oNew, cC1021* oC1021, bool bOwnFiles, int32_t iRequested);
// Starts the ranges of table t not yet started; *piStarted: how many.
rc_t rcUnloadPartByRowid(cPartitionedByRowid* oObj, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted);
// The number of ranges not yet started of szTable.
uint32_t iNumPartsByRowid(cPartitionedByRowid* oObj, const char* szTable);
void vPartitionedByRowid(cPartitionedByRowid** oObj);
// Name (a NUL-terminated text in a 32-byte field) bytewise, then the signed
// 32-bit number after it.
int iCmpSegmentNameThenNumber(const void* rA, const void* rB);
