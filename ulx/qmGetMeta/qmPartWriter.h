/*
** qmPartWriter: the clauses that the partition writers of the schema
** extractor share (table and index partitions, subpartitions, subpartition
** templates): the bound read from the dictionary and rewritten item by item
** by the run's rules, the name of a partition (one the server made up goes
** into a comment, so that the target makes up its own), the "values" clause,
** and the tablespace list of the short forms ("store in (...)").
**
** Used by cAllTabPartitions, cAllTabSubPartitions, cAllSubPartitionTemplates,
** cAllIndPartitions and cAllIndSubPartitions.
** Thread-safety: none needed; the extractor runs on the main thread.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetMeta/cDictModule.h"

struct cFile;
struct cOciSvc;
struct cFunctionalReplace;
struct tObjectName;

// Key tests (rcDictKeyRun) for rows that begin with the name of their
// table or index (a text of 31 bytes) and, in the subpartition modules, the
// name of their partition right after it. The key of iRowOfObject is the
// name itself.
int iRowOfObject(const void* rKey, const void* rRow);
struct tObjectPartKey {
  const char* szName;
  const char* szPartitionName;
};
int iRowOfObjectPartition(const void* rKey, const void* rRow);
constexpr uint32_t kPartNameOff = 31;  // where a subpartition row holds its partition's name

// Rewrites a fetched bound in place by the rules (rcConvertItems: each
// top-level item that a rule describes whole; the rest stays as the
// dictionary holds it). A null bound is left alone. No memory: 5.
rc_t rcRewriteBound(cFunctionalReplace* oRules, tDictLong* rBound);

// The name clause: "<q>NAME<q> " with the connection's name quote, or
// "/* NAME */ " when szGenerated is not exactly "N" (a name the server made).
rc_t rcPartNameClause(cFile* oFile, cOciSvc* oOciSvc, const char* szName, const char* szGenerated);

// The bound clause, nothing for a null bound: for the type "RANGE"
// "values less than (B) " (B up to 35 bytes) or "values less than (\r\n    B\r\n  ) ",
// for any other type "values (B) " (up to 45 bytes) or "values (\r\n    B\r\n  ) ".
rc_t rcPartBoundClause(cFile* oFile, const char* szType, const tDictLong* rBound);

// The tablespaces of the rows that a short form takes, each once:
// szLead before the first one ("partitions 4 store in (", "store in ("),
// ", " before the others, ")\r\n" after the last. Rows without a
// tablespace add none. Start with tStoreIn{}, call rcStoreInRow for every
// row taken and rcStoreInEnd once; after a failure vFreeStoreIn instead.
struct tStoreIn {
  tObjectName* oNames;  // the tablespaces written
  uint32_t iRows;       // rows taken
};
rc_t rcStoreInRow(tStoreIn* rStore, cFile* oFile, cOciSvc* oOciSvc, const char* szLead, const char* szTablespace,
                  int16_t iTablespaceInd);
// Ends the list: ")\r\n" after a tablespace; when rows were taken but none
// had a tablespace, szAlone (if not empty) with "\r\n".
rc_t rcStoreInEnd(tStoreIn* rStore, cFile* oFile, const char* szAlone);
void vFreeStoreIn(tStoreIn* rStore);

// Whole partitions of one table or index, for the writers that take a
// partition's subpartitions all or none (short forms, template sweep). The
// rows of the key rKey (subpartitions in partition and position order, the
// partition's name at kPartNameOff) are looked at
// partition by partition: bEntry(oCtx, rRow, j) tests the j-th remaining
// row of its partition. The partitions whose rows all pass, and number
// iCount (0: any number), go into *poNames. No memory: 5.
typedef bool (*tPartEntryTest)(void* oCtx, const void* rRow, uint32_t j);
rc_t rcWholePartitions(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, tPartEntryTest bEntry, void* oCtx,
                       uint32_t iCount, tObjectName** poNames);
// Hands the rows of the key whose partition is in oNames to rcOnRow(oCtx,
// row, i) and takes them out of the list.
rc_t rcTakeWholePartitions(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, const tObjectName* oNames,
                           void* oCtx, tRepeatAction rcOnRow, uint32_t* piRows);

// The default storage of a partitioned table or index as the dictionary
// holds it: extents in blocks ("DEFAULT" read as 0), and the items that may
// be null with their indicators.
struct tPartStorage {
  uint32_t iInitialExtent, iNextExtent, iMinExtents, iMaxExtents, iPctIncrease;
  uint32_t iFreelists;
  int16_t iFreelistsInd;
  uint32_t iFreelistGroups;
  int16_t iFreelistGroupsInd;
  const char* szBufferPool;
  int16_t iBufferPoolInd;
};
// "  storage (initial 64K next 1M minextents 1 maxextents unlimited \r\n  "
// "pctincrease 0 freelists 1 freelist groups 1 buffer_pool DEFAULT) ":
// each extent item only when not 0 (sizes exact: blocks times the
// connection's block size, szExactSize), the others only when present and
// not 0, buffer_pool only when present; nothing at all without an item.
rc_t rcPartStorageClause(cFile* oFile, cOciSvc* oOciSvc, const tPartStorage* rStorage);
// The same for the default storage of a row of all_part_tables or
// all_part_indexes (its fields iDefInitialExtent ... szDefBufferPool).
template <class tRow>
rc_t rcPartDefaultStorageClause(cFile* oFile, cOciSvc* oOciSvc, const tRow& r) {
  const tPartStorage rStorage = {r.iDefInitialExtent, r.iDefNextExtent,     r.iDefMinExtents,
                                 r.iDefMaxExtents,    r.iDefPctIncrease,    r.iDefFreelists,
                                 r.iDefFreelistsInd,  r.iDefFreelistGroups, r.iDefFreelistGroupsInd,
                                 r.szDefBufferPool,   r.iDefBufferPoolInd};
  return rcPartStorageClause(oFile, oOciSvc, &rStorage);
}

// True when szName begins with szPrefix ("SYS_P", "SYS_SUBP").
bool bNamedBy(const char* szName, const char* szPrefix);
