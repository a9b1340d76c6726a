/*
** cAllTabColumns: every column of every table and view of the schema
** (all_tab_cols from release 10.1 on, without hidden columns; else
** all_tab_columns), read once. Its writers put the column list of a
** "create table" (name, data type, virtual-column clause, "not null") or
** of a "create view" (names only); it is also the column catalogue of the
** index writers (name by column id, column id by name).
**
** After the fetch the rows are marked from the key-column modules: an
** enabled primary key's column gets no "not null" of its own (the key
** carries it); a foreign-key column may be written without a type, so
** that it takes its parent's, but only when the table writer says that
** its foreign key stands inline in the same statement (otherwise the
** type is written, always valid).
**
** Data types: decided from the null indicators of precision and scale
** (INTEGER is "number(*,0)", NUMBER(*,2) "number(*,2)", a bare NUMBER
** "number"), character lengths in characters where the column is
** declared so (release 9.0 on), LONG and LONG RAW migrated by LONGTRANSIT.
**
** Ownership: made by rcAllTabColumns, freed by vAllTabColumns; the
** key-column and default modules are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cKeyColumns;
struct cDataDefault;
struct cAllTabColumns;

// szScope "A": every table of the schema (getmeta); any other text: the
// tables that have a foreign key to a primary or unique key of a table in
// APLDDT01 (getfkrb). The three modules may be null (no key columns are
// marked, and no table may have a virtual column then: its clause would be
// missing, so the writer fails with 51 on one).
rc_t rcAllTabColumns(cAllTabColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bOmitFkDataType,
                     uint32_t iLongTransit, cKeyColumns* oKeyColumnsP, cKeyColumns* oKeyColumnsF,
                     cDataDefault* oDataDefault, const char* szScope);

// Tells whether the foreign key szConstraintName of szTableName is written
// inline in the table's create statement (then a column of it may omit its
// type when the module was made with bOmitFkDataType).
typedef bool (*tInlineFk)(void* oCtx, const char* szTableName, const char* szConstraintName);

// The column lines of one table, its rows taken out (no closing
// parenthesis: the caller goes on with constraints):
//   "( <prefix><name padded to 32> <type padded to 15> <virtual><not null>\r\n"
//   ", ...\r\n"
// bInlineFk (may be null: no foreign key is inline) with its context.
// Nothing when the table has no rows left.
rc_t rcRptAllTabColumns(cAllTabColumns* oObj, const char* szTableName, tInlineFk bInlineFk = nullptr,
                        void* oCtx = nullptr);

// The column names of one view: "( <prefix><name>\r\n", ", ...\r\n", ") ".
rc_t rcRptViewColumns(cAllTabColumns* oObj, const char* szTableName);

// The data-type clause of one column (lower case) into szOut (iOut bytes;
// at least 128). Results: 0; 41 for a LONG RAW with a LONGTRANSIT outside
// 0..2; 26 when the clause does not fit. An unknown type prints a warning
// and keeps its name; an object type (one with an owner) is written as the
// dictionary names it, in the name enclosure, and qualified by its owner
// when that is not the source schema: a type of the schema is the one the
// script creates wherever it is replayed, another schema's is that one.
struct tTabColumnRow;
rc_t rcGetDataTypeClause(cAllTabColumns* oObj, const tTabColumnRow* rCur, bool bOmitType, char* szOut, size_t iOut);

// The column name of a table's column id, or null when there is none.
const char* lpColumnNameById(const cAllTabColumns* oObj, const char* szTableName, uint32_t iColumnId);
// The column id of a table's column, or 9999 when it is not known.
uint32_t iColumnIdByName(const cAllTabColumns* oObj, const char* szTableName, const char* szColumnName);

void vAllTabColumns(cAllTabColumns** oObj);

// One fetched column (exposed for rcGetDataTypeClause and its tests).
struct tTabColumnRow {
  char szTableName[31];
  uint32_t iColumnId;
  char szColumnName[31];
  char szDataType[107];
  uint32_t iDataLength;
  char szCharUsed[2];
  int16_t iCharUsedInd;
  uint32_t iDataPrecision;
  int16_t iDataPrecisionInd;
  int32_t iDataScale;
  int16_t iDataScaleInd;
  char szNullable[2];
  char szPk[31];  // the enabled primary key of the column
  int16_t iPkInd;
  char szFk[31];  // the first foreign key of the column
  int16_t iFkInd;
  char szVirtualColumn[4];
  int16_t iVirtualColumnInd;
  char szDataTypeOwner[31];  // an object type's owner; null for the built-in types
  int16_t iDataTypeOwnerInd;
};
