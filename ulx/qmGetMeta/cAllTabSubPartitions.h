/*
** cAllTabSubPartitions: every subpartition of the schema's tables
** (all_tab_subpartitions). Its writers put the subpartition list of one
** partition ("( subpartition ... )", called by cAllTabPartitions), or the
** table-wide short form of server-named hash subpartitions
** ("subpartitions 4 store in (...)"). The subpartition template writer
** (cAllSubPartitionTemplates) takes out the subpartitions that the server
** makes from the template by itself, so that they are not written twice.
**
** Bounds (high_value, a LONG read whole) are rewritten after the fetch by
** the run's rules, item by item (qmPartWriter.h). Rows leave the list as
** they are written, taken by the short form or swept by the template:
** whatever a writer finds later is what remains.
**
** Ownership: made by rcAllTabSubPartitions, freed by vAllTabSubPartitions;
** the rules and the segments module are borrowed (the segments module is
** kept for the callers' sake and not read).
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cUserSegments;
struct cCompressObject;
struct cAllTabSubPartitions;

rc_t rcAllTabSubPartitions(cAllTabSubPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp,
                           cFunctionalReplace* oFunctionalReplace, cUserSegments* oUserSegments);

// The subpartition list of one partition, taken out:
//   "  ( subpartition <name> <bound> tablespace <ts> <compression>\r\n"
//   "  , subpartition ...\r\n"
//   "  )\r\n"
// with the tablespace only where it differs from szDefTablespaceName (the
// partition's; empty for none) and the compression clause only where it
// differs from oCompressObject (the partition's). Nothing when the
// partition has no subpartitions left. A failed write: 7.
rc_t rcRptAllTabSubPartitions(cAllTabSubPartitions* oObj, const char* szTableName, const char* szPartitionName,
                              const char* szSubpartitioningType, const char* szDefTablespaceName,
                              const cCompressObject* oCompressObject);

// The short form of server-named hash subpartitions:
// "subpartitions <n> store in (<ts>, ...)\r\n" with each tablespace once.
// Only whole partitions are taken: those whose remaining subpartitions all
// have server-made names (SYS_SUBP...) and number iSubPartitionCount;
// the others keep theirs for their own lists. Nothing when no partition
// qualifies. iNumRuns (the table's partition count) bounds nothing more:
// every partition of the table is looked at.
rc_t rcRptTabSubPartByQuantity(cAllTabSubPartitions* oObj, const char* szTableName, uint32_t iNumRuns,
                               uint32_t iSubPartitionCount);

// One entry of a table's subpartition template, as the template writer
// hands it to the sweep. Texts are borrowed; null for a null column.
struct tTemplateEntry {
  const char* szName;
  uint32_t iPosition;
  const char* szBound;  // rewritten like the subpartitions' bounds
  const char* szTablespace;
};
// The template sweep: takes out the subpartitions of every partition of
// the table whose remaining subpartitions are exactly what the template
// makes (entry for entry: name "<partition>_<entry>", position, bound, and
// the tablespace where the entry names one). A partition with any other
// subpartition keeps all of them. *piCount (optional) receives the number
// of subpartitions taken. nEntries 0 (no template) sweeps nothing.
// No memory: 5.
rc_t rcDropTemplateSubPartitions(cAllTabSubPartitions* oObj, const char* szTableName, const tTemplateEntry* aEntries,
                                 uint32_t nEntries, uint32_t* piCount);

void vAllTabSubPartitions(cAllTabSubPartitions** oObj);
