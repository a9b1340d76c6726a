/*
** cAllTabPartitions: every partition of the schema's tables
** (all_tab_partitions). Its writers put the partition list of one
** partitioned "create table" ("( partition ... )", with the subpartitions
** of composite partitions through cAllTabSubPartitions), or the short form
** of partitions the server named ("partitions 4 store in (...)",
** "interval (...) store in (...)"). The partitioned-table writer
** (cAllPartTables) calls them after its "partition by" clause.
**
** Bounds (high_value, a LONG read whole) are rewritten after the fetch by
** the run's rules, item by item (qmPartWriter.h). A partition's name the
** server made up is written as a comment; its tablespace and compression
** only where they differ from the table's defaults.
**
** Ownership: made by rcAllTabPartitions, freed by vAllTabPartitions; the
** rules, the subpartition module and the segments module (kept for the
** callers' sake, not read) are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cUserSegments;
struct cCompressObject;
struct cAllTabSubPartitions;
struct cAllTabPartitions;

rc_t rcAllTabPartitions(cAllTabPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp, cFunctionalReplace* oFunctionalReplace,
                        cUserSegments* oUserSegments, cAllTabSubPartitions* oAllTabSubPartitions);

// The partition list of one table, taken out:
//   "( partition <name> <bound> tablespace <ts> <compression>\r\n"
//   [the partition's subpartition list]
//   ", partition ...\r\n"
//   ") "
// with the tablespace only where it differs from szDefTablespaceName (empty
// for none) and the compression clause only where it differs from
// oCompressObject. Nothing when the table has no partitions left.
rc_t rcRptAllTabPartitions(cAllTabPartitions* oObj, const char* szTableName, const char* szPartitioningType,
                           const char* szSubpartitioningType, const char* szDefTablespaceName,
                           const cCompressObject* oCompressObject);

// The short form of the partitions the server named (SYS_P...), with
// szQuantityPrefix ("partitions 4", "interval (NUMTOYMINTERVAL(1,'MONTH'))"):
// "<prefix> store in (<ts>, ...)\r\n", each tablespace once, the partitions
// taken out. An interval prefix takes every server-named partition (the
// ones the interval made) and is written alone when there is none; any
// other prefix takes the table's partitions only when all of them have
// server-made names (a hash table with any named partition keeps its full
// list) and writes nothing otherwise.
rc_t rcRptTabPartByQuantity(cAllTabPartitions* oObj, const char* szTableName, const char* szQuantityPrefix);

void vAllTabPartitions(cAllTabPartitions** oObj);
