/*
** cAllIndPartitions: the partitions of the schema's partitioned indexes
** that are not subpartitioned and whose partitions do not all simply follow
** their table (all_ind_partitions; a local index whose every partition lies
** in its table partition's tablespace is not read at all, a local index
** with one partition elsewhere is read whole). Its writers put the
** partition list of one "create index" ("( partition ... )", the
** subpartitions of composite partitions through cAllIndSubPartitions), or
** the short form of server-named partitions of a local hash index
** ("store in (...)"). The index twin of cAllTabPartitions: bounds rewritten
** the same way, server-made names as comments, no compression clause; a
** local index writes no bounds (its partitions follow the table's).
**
** Ownership: made by rcAllIndPartitions, freed by vAllIndPartitions; the
** rules, the subpartition module and the segments module (not read) are
** borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cUserSegments;
struct cAllIndSubPartitions;
struct cAllIndPartitions;

rc_t rcAllIndPartitions(cAllIndPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp, cFunctionalReplace* oFunctionalReplace,
                        cUserSegments* oUserSegments, cAllIndSubPartitions* oAllIndSubPartitions);

// The partition list of one index, taken out:
//   "( partition <name> <bound> tablespace <ts>\r\n" ... ") "
// the bound only for a global index (szLocality not "LOCAL"), the
// tablespace only where it differs from szDefTablespaceName (empty for
// none). Nothing when the index has no partitions left.
rc_t rcRptAllIndPartitions(cAllIndPartitions* oObj, const char* szIndexName, const char* szPartitioningType,
                           const char* szSubpartitioningType, const char* szDefTablespaceName, const char* szLocality);

// "store in (<ts>, ...)\r\n", each tablespace once, with the index's
// partitions taken out, when all of them have server-made names (SYS_P...);
// nothing otherwise (the full list follows).
rc_t rcRptIndPartByQuantity(cAllIndPartitions* oObj, const char* szIndexName);

void vAllIndPartitions(cAllIndPartitions** oObj);
