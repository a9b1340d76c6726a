/*
** cAllPartTables: the partitioning of the schema's partitioned tables
** (all_part_tables): method, counts, default block and storage attributes,
** default compression, reference constraint and interval. Its writers put
** the default attributes of one partitioned "create table", then its
** storage, "partition by" (with the key columns, the interval or hash
** count, the subpartitioning with its template) and the partition list,
** through the partition, subpartition, key-column and template modules it
** holds. The table-attribute writer (cAllTables) calls them for every
** partitioned table.
**
** Every item comes from a value the dictionary holds: a null attribute
** writes nothing (never "initrans 0" or "buffer_pool )"), an empty storage
** clause is left out, sizes are exact (blocks times the block size, in the
** largest unit that divides them).
**
** Ownership: made by rcAllPartTables, freed by vAllPartTables; the modules
** it holds are borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllTabSubPartitions;
struct cAllTabPartitions;
struct cAllPartKeyColumns;
struct cAllSubPartKeyColumns;
struct cAllSubPartitionTemplates;
struct cAllPartTables;

// oAllSubPartitionTemplates may be null (no templates before release 9.2).
rc_t rcAllPartTables(cAllPartTables** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllTabSubPartitions* oAllTabSubPartitions,
                     cAllTabPartitions* oAllTabPartitions, cAllPartKeyColumns* oAllPartKeyColumns,
                     cAllSubPartKeyColumns* oAllSubPartKeyColumns,
                     cAllSubPartitionTemplates* oAllSubPartitionTemplates);

// The default block attributes of the table ("pctfree 10 pctused 40
// initrans 1 maxtrans 255 nologging "); the row stays for the next writer.
rc_t rcRptPartTabStorage(cAllPartTables* oObj, const char* szTableName);

// The storage and partitioning clauses of the table, its row taken out:
//   "  storage (...) tablespace <ts> <compression>\r\n"
//   "partition by <method> (<keys>)\r\n" [interval or hash count]
//   ["subpartition by <method> (<keys>)\r\n" [template] [hash count]]
//   [the partition list]
// Nothing for a table without a row (left).
rc_t rcRptAllPartTables(cAllPartTables* oObj, const char* szTableName);

// The foreign key by which the table is partitioned (partition by
// REFERENCE), also once its row was written; null for any other table.
// The text lives as long as the module.
const char* szRefPtnConstraintName(const cAllPartTables* oObj, const char* szTableName);

void vAllPartTables(cAllPartTables** oObj);
