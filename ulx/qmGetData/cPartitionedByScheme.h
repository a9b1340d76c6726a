/*
** cPartitionedByScheme: the partition splitter. In an unload it holds one
** piece per partition of every selected partitioned table (a composite
** table: one per partition, its subpartitions read through it), read once
** when it is made; in a query run one piece per statement of each query
** file that holds several (rcAddQueryUnion). The per-table action asks it
** to start a table's pieces (rcUnloadPartByScheme); within a table the
** largest partitions start first.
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

struct cPartitionedByScheme {
  cPieceList rPieces;
};

// bQuery: start empty (query mode); else read the partitions of the
// selected tables. Results: the statement call's code, 5.
rc_t rcPartitionedByScheme(cPartitionedByScheme** oNew, cC1021* oC1021, bool bQuery);
// The statements of one query text (iSplitStmts, qmStmtSplit.h) become
// pieces "01", "02", ... of the record szTableName. Results: 5.
rc_t rcAddQueryUnion(cPartitionedByScheme* oObj, const char* szTableName, const char* szQueryUnion);
// Starts the pieces of table t not yet started; *piStarted: how many
// (0: the table has no piece, nothing started).
rc_t rcUnloadPartByScheme(cPartitionedByScheme* oObj, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted);
// The number of pieces not yet started of szTable.
uint32_t iNumPartsByScheme(cPartitionedByScheme* oObj, const char* szTable);
// Frees the splitter (null ignored) and clears *oObj.
void vPartitionedByScheme(cPartitionedByScheme** oObj);
