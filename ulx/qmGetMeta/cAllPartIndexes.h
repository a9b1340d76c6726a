/*
** cAllPartIndexes: the partitioning of the schema's partitioned indexes
** (all_part_indexes). Its writer puts, inside one "create index", the
** storage clause of the index's defaults and its "local" or "global
** partition by" clause with the partition list, through the index
** partition, subpartition and key-column modules it holds. The index
** writer (cUserIndexes) calls it for every partitioned index.
**
** A null attribute writes nothing, an empty storage clause is left out,
** sizes are exact (as cAllPartTables writes them).
**
** Ownership: made by rcAllPartIndexes, freed by vAllPartIndexes; the
** modules it holds are borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllIndSubPartitions;
struct cAllIndPartitions;
struct cAllPartKeyColumns;
struct cAllSubPartKeyColumns;
struct cAllPartIndexes;

rc_t rcAllPartIndexes(cAllPartIndexes** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllIndSubPartitions* oAllIndSubPartitions,
                      cAllIndPartitions* oAllIndPartitions, cAllPartKeyColumns* oAllPartKeyColumns,
                      cAllSubPartKeyColumns* oAllSubPartKeyColumns);

// The clauses of one index of the table, its row taken out:
//   "  storage (...) tablespace <ts> \r\n"
//   "local\r\n" [store in (...)]   or   "global partition by <method> (<keys>)\r\n"
//   [the partition list]
// Nothing for an index without a row (left).
rc_t rcRptAllPartIndexes(cAllPartIndexes* oObj, const char* szTableName, const char* szIndexName);

void vAllPartIndexes(cAllPartIndexes** oObj);
