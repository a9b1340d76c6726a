/*
** cAllSubPartitionTemplates: the subpartition templates of the schema's
** composite-partitioned tables (all_subpartition_templates; the view
** exists from release 9.2 on, and getmeta makes the module only there).
** Its writer puts a table's "subpartition template (...)" clause after the
** "subpartition by" clause, then has cAllTabSubPartitions take out the
** subpartitions that the server makes from the template by itself, so that
** they are not written a second time inside their partitions.
**
** Bounds (high_bound, a LONG read whole) are rewritten after the fetch by
** the run's rules, item by item, like the subpartitions' bounds.
**
** Ownership: made by rcAllSubPartitionTemplates, freed by
** vAllSubPartitionTemplates; the rules and the subpartition module are
** borrowed. Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cAllTabSubPartitions;
struct cAllSubPartitionTemplates;

rc_t rcAllSubPartitionTemplates(cAllSubPartitionTemplates** oNew, cOciSvc* oOciSvc, cFile** pFp,
                                cFunctionalReplace* oFunctionalReplace, cAllTabSubPartitions* oAllTabSubPartitions);

// The template of one table, taken out, when it has one:
//   "subpartition template\r\n"
//   "( subpartition <name> <bound> tablespace <ts>\r\n"
//   ", subpartition ...\r\n"
//   ")\r\n"
// (the tablespace where the entry names one), then the sweep of
// rcDropTemplateSubPartitions with the entries: only partitions whose
// subpartitions match the template entry for entry lose them. A table
// without a template writes nothing and sweeps nothing. iNumRuns (the
// table's default subpartition count) limits nothing: every partition is
// looked at. A failed write: 7, and no sweep.
rc_t rcRptAllSubPartitionTemplates(cAllSubPartitionTemplates* oObj, const char* szTableName,
                                   const char* szSubpartitioningType, uint32_t iNumRuns);

void vAllSubPartitionTemplates(cAllSubPartitionTemplates** oObj);
