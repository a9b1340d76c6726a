/*
** cAllIndSubPartitions: the subpartitions of the schema's subpartitioned
** indexes that do not all simply follow their table's subpartitions
** (all_ind_subpartitions; an index whose every subpartition lies where its
** table's does is not read at all). Its writers put the subpartition list
** of one index partition, or the short form of server-named subpartitions
** ("store in (...)") for a local index. The index twin of
** cAllTabSubPartitions: bounds rewritten the same way, server-made names as
** comments; index subpartitions carry no compression clause.
**
** Ownership: made by rcAllIndSubPartitions, freed by vAllIndSubPartitions;
** the rules and the segments module (not read) are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cUserSegments;
struct cAllIndSubPartitions;

rc_t rcAllIndSubPartitions(cAllIndSubPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp,
                           cFunctionalReplace* oFunctionalReplace, cUserSegments* oUserSegments);

// The subpartition list of one index partition, taken out:
//   "  ( subpartition <name> <bound> tablespace <ts>\r\n" ... "  )\r\n"
// with the tablespace only where it differs from szDefTablespaceName (the
// partition's; empty for none). Nothing when none is left.
rc_t rcRptAllIndSubPartitions(cAllIndSubPartitions* oObj, const char* szIndexName, const char* szPartitionName,
                              const char* szSubpartitioningType, const char* szDefTablespaceName);

// "store in (<ts>, ...)\r\n" for the index's partitions whose remaining
// subpartitions all have server-made names (SYS_SUBP...), taken out; the
// others keep theirs. Nothing when none qualifies. iNumRuns (the index's
// partition count) limits nothing: every partition is looked at.
rc_t rcRptIndSubPartByQuantity(cAllIndSubPartitions* oObj, const char* szIndexName, uint32_t iNumRuns);

void vAllIndSubPartitions(cAllIndSubPartitions** oObj);
