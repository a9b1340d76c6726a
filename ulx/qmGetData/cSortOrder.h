/*
** cSortOrder: the sort order of an unload with SORTING. The controller
** runs the sort-key block (rcReadSortOrder), which fills two collections
** of the work package APLDDP01 in the session: one key per selected table
** (its primary key, else its first unique key by name) and that key's
** columns in position order. The two modules read them back:
**   cC1022  one entry per table: the key constraint and the index that
**           enforces it (from the constraint copy APLDDT03), for the
**           control file's SORTED INDEXES clause and for the load-side
**           scripts, which must leave that key and its index alone;
**   cC1023  the key columns, for the ORDER BY text of the table's select.
** The controller sets nls_sort=binary in the unloading sessions, so that
** the order of the rows is the order of the index.
**
** Lookups are halving searches over the entries sorted by table name
** (byte for byte), so a run of n tables costs n log n, whatever the order
** in which the controller asks.
**
** Ownership: rcReadSortOrder makes both modules (either may stay null:
** no table has a key); vC1022 and vC1023 free them (null tolerated) and
** clear the caller's pointer. The texts that the getters hand out belong
** to the caller (counted allocator; vFreeCnt).
** Thread-safety: main thread only (the table list and the script maker).
** Preconditions (asserted): pointers named are non-null; table names are
** not empty.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cOciSes;
struct cSingleton;
struct cVector;
struct cC1021;

// One key of cC1022, in the order of the entries (sorted by table name).
struct tSortCons {
  char szTableName[31];
  uint32_t iConsTypeId;      // 1 primary key, 2 unique key
  char szConstraintName[31];
  char szIndexName[31];      // the index that enforces the key; "" when
                             // it is unknown or owned by another schema
};

struct cC1022 {
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  cVector* oRows;            // tSortCons, sorted by table name
};

// One key column of cC1023. iSeq keeps the order read (position order
// within a table) through the sort by table name; bTaken marks the columns
// handed out.
struct tSortColumn {
  char szTableName[31];
  char szColumnName[31];
  uint32_t iSeq;
  int32_t bTaken;
};

struct cC1023 {
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  cVector* oRows;            // tSortColumn, by table, then iSeq
};

// Runs the sort-key block on one session of the pool and reads both
// collections back on that same session (the collections are its package
// state); then looks up each key's index in APLDDT03. A count of 0 leaves
// the module null. Results: 0; 5; the statement call's code.
rc_t rcReadSortOrder(cC1021* oC1021, cC1022** poC1022, cC1023** poC1023);

// Read iNumRows entries of the collection l$c1022 (l$c1023) on the session
// oOciSes, which ran the sort-key block. *oNew receives the module, also a
// half-built one after a failure (free it with vC1022/vC1023).
rc_t rcC1022(cC1022** oNew, cOciSvc* oOciSvc, cOciSes* oOciSes, uint32_t iNumRows);
rc_t rcC1023(cC1023** oNew, cOciSvc* oOciSvc, cOciSes* oOciSes, uint32_t iNumRows);
void vC1022(cC1022** oObj);
void vC1023(cC1023** oObj);

// The table's key: *szSortIndexName receives a new 31-byte text (the caller
// frees it) with the key's constraint name, *piLength its length; "" and 0
// when the table has no key. Asking again gives the same answer.
rc_t rcGetSortOrderConsName(cC1022* oObj, const char* szTableName, char** szSortIndexName, uint64_t* piLength);
// The table's key entry, or null.
const tSortCons* lpGetSortCons(const cC1022* oObj, const char* szTableName);

// The table's ORDER BY text: " order by C1,C2" with each column between
// the connection's identifier quotes (NMENCLS). *szOrderByClause must be
// null on entry and receives a new text (the caller frees it), *piLength
// its length. The table's columns are taken: a second request, and a table
// without a key, get "" and 0.
rc_t rcGetSortOrderColList(cC1023* oObj, const char* szTableName, char** szOrderByClause, uint32_t* piLength);

// Protecting the sort keys on the load side. The script maker hands its
// own removal operations (each with its context):
//   vRemoveIndex(oIndexes, table, index)        drops the index from the
//        index module, so that the scripts neither drop nor recreate it
//        (the index module's vRemoveUserIndex);
//   vRemoveConsRow(oSwitchList, table, constraint) drops the key from the
//        primary/unique-key switch list, so that it is neither disabled nor
//        enabled (the switch sections' vRemoveConstraintRow).
// For every key of oObj both run once; a key whose index is unknown has
// its constraint's name taken for the index. Either operation may be null
// (nothing of that kind is removed). oObj null: nothing to do.
typedef void (*tRemoveKeyObject)(void* oCtx, const char* szTableName, const char* szName);
rc_t rcRemoveSortOrderIndexes(cC1022* oObj, void* oIndexes, tRemoveKeyObject vRemoveIndex, void* oSwitchList,
                              tRemoveKeyObject vRemoveConsRow);
