/*
** qmTableRoad: how each table (or query) of a run is unloaded: by ROWID
** ranges, by partitions (or the statements of a query file) or as one
** unit. The controller makes the splitters once (rcMakeSplitters), refuses
** a run whose roads cannot be taken before anything starts (rcCheckRoads:
** output files that would take one another's names, a shared data file
** with FILE_MAPPING), and the per-table action starts the table on its
** road (rcStartTable). The road is decided in one place (iTableRoad), so
** the check and the start always agree.
**
** Thread-safety: main thread only. Preconditions: non-null controller and
** record (asserted).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cC1021;
struct tTableRecord;

enum : int {
  kRoadRowid = 1,   // one unit per ROWID range
  kRoadScheme = 2,  // one unit per partition (or statement of a query file)
  kRoadWhole = 3,   // one unit for the whole table
};

// The road of t; *pbOwnFiles: each piece writes its own data files
// (PARTITIONING bit 0x2 for ranges, 0x1 for partitions), else they share
// one. A table whose splitter holds no piece for it (fewer blocks than
// ranges, no extents, not a heap table) is unloaded whole.
int iTableRoad(cC1021* oC1021, const tTableRecord* t, bool* pbOwnFiles);
// Makes the splitters the options ask for (unload: ROWID ranges with
// ROWID_SPLIT_MIN_SIZE, partitions with ROWS; query: the partition
// splitter, empty) and, below PARALLELISM 2, refuses a split into one
// shared file (8).
rc_t rcMakeSplitters(cC1021* oC1021);
// Refuses (8, before anything starts) a run in which two units would write
// data files of one base name, two tables control files of one name, or
// the pieces of a table would share a data file under FILE_MAPPING (they
// would format their rows into one mapped view at once).
rc_t rcCheckRoads(cC1021* oC1021);
// Starts table t on its road.
rc_t rcStartTable(cC1021* oC1021, tTableRecord* t);
// Frees the splitters (after every unit has ended).
void vFreeSplitters(cC1021* oC1021);
