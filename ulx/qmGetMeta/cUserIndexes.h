/*
** cUserIndexes: the indexes of the schema (dba_indexes, or all_indexes
** filtered by owner for a user without the DBA_ views), read once, with
** the key constraint that uses each (APLDDT03) and the defaults of a
** partitioned index (all_part_indexes). It has no object of its own: the
** table, cluster and materialized-view writers call its writers inside
** their objects, for the create statements of a table's indexes, the
** "organization index" clause of an index-organized table and the
** "using index" clause of a key; the unload engine's script maker asks it
** for drop and create statements per table.
**
** "UNIQUE " is written for every unique index (function-based and reverse
** ones too), "BITMAP " for both bitmap kinds. Items whose value is null are
** left out (no "initrans 0", no "buffer_pool )"), and so is a storage
** clause without any item.
**
** Ownership: made by rcUserIndexes, freed by vUserIndexes; the modules it
** reads are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllIndExpressions;
struct cAllIndColumns;
struct cUserSegments;
struct cAllTables;
struct cAllTabColumns;
struct cAllPartIndexes;
struct cUserIndexes;

// One index, as fetched (the overflow writer of index-organized tables
// receives the row of the table's "IOT - TOP" index).
struct tUserIndexRow {
  char szTableName[31];
  char szIndexName[31];
  char szUniqueness[11];
  int16_t iUniquenessInd;
  char szIndexType[28];
  int16_t iIndexTypeInd;
  uint32_t iPctThreshold;
  int16_t iPctThresholdInd;
  uint32_t iIncludeColumn;
  int16_t iIncludeColumnInd;
  uint32_t iPctFree;
  int16_t iPctFreeInd;
  uint32_t iIniTrans;
  int16_t iIniTransInd;
  uint32_t iMaxTrans;
  int16_t iMaxTransInd;
  char szLogging[8];
  int16_t iLoggingInd;
  uint32_t iPctIncrease;
  int16_t iPctIncreaseInd;
  uint32_t iFreelists;
  int16_t iFreelistsInd;
  uint32_t iFreelistGroups;
  int16_t iFreelistGroupsInd;
  char szBufferPool[8];
  int16_t iBufferPoolInd;
  char szTablespaceName[31];
  int16_t iTablespaceNameInd;
  char szDegree[41];
  int16_t iDegreeInd;
  char szInstances[41];
  int16_t iInstancesInd;
  char szPartitioned[4];
  char szConstraintName[31];
  int16_t iConstraintNameInd;
};

// The overflow clause of an index-organized table, written by the table
// attributes module (cAllTables) for the table's "IOT - TOP" row, with
// szIncluding ("including C " or "") before "overflow"; nothing (not even
// szIncluding) when the table has no overflow segment.
typedef rc_t (*tRptIotOverflow)(cAllTables* oAllTables, const tUserIndexRow* rIndex, const char* szIncluding);

// bDbaIndexes: read dba_indexes (else all_indexes); bSelectedOnly: only the
// tables of APLDDT01. oAllTables with rcRptIotOverflow write the overflow
// clause of index-organized tables (both may be null: no overflow clause).
rc_t rcUserIndexes(cUserIndexes** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaIndexes, int32_t bSelectedOnly,
                   cAllIndExpressions* oAllIndExpressions, cAllIndColumns* oAllIndColumns,
                   cUserSegments* oUserSegments, cAllTables* oAllTables, tRptIotOverflow rcRptIotOverflow,
                   cAllTabColumns* oAllTabColumns, cAllPartIndexes* oAllPartIndexes);

// iMode -1: the create statement of every index of the table still in the
// list ("IOT - TOP" excepted); any other value: the "organization index"
// clause of the table's "IOT - TOP" index. The rows written are taken out.
rc_t rcRptUserIndexes(cUserIndexes* oObj, const char* szTableName, int32_t iMode);

// The "using index" clause of a key constraint's index, its row taken out:
// "using index /* <index> */ [nologging ]\r\n" then the partition clauses
// or the storage clause and tablespace. Nothing when the index has no row
// (left).
rc_t rcRptUsingIndex(cUserIndexes* oObj, const char* szTableName, const char* szIndexName);

// Whether the load side's disable script drops the key szConstraintName of
// szTableName (with its index), so that the index must be created again.
typedef bool (*tKeyIndexRebuilt)(const void* oCtx, const char* szTableName, const char* szConstraintName);

// For the unload engine: iMode 1 "drop index" statements (not the
// "IOT - TOP" index, not a unique index that goes with its constraint),
// -1 create statements in descending name order of the same indexes, and
// of the key indexes that bKeyRebuilt (with oCtx; null: none) accepts,
// after "-- Indexes\r\n" when there is any. Every row of the table is
// looked at, taken out or not; nothing is taken out; rows removed by
// vRemoveUserIndex are passed over. Another iMode: 51.
rc_t rcRptDrpCreUserIndexes(cUserIndexes* oObj, const char* szTableName, int32_t iMode,
                            tKeyIndexRebuilt bKeyRebuilt = nullptr, const void* oCtx = nullptr);

// Removes the table's index of that name for the rest of the run: no
// writer writes it again, neither drop nor create (the unload engine keeps
// a sort key's index in place). Both names must not be empty.
void vRemoveUserIndex(cUserIndexes* oObj, const char* szTableName, const char* szIndexName);

void vUserIndexes(cUserIndexes** oObj);
