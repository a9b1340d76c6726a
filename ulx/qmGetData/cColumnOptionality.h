/*
** cColumnOptionality: which columns of the selected tables (APLDDT01) are
** virtual, read once before an unload from all_tab_cols, kept sorted by
** table and column name, and asked by each unit while it lays out its
** columns. iCmpTableColumnName, the order of these rows, is also the order
** of every record that begins with a table name of 31 bytes followed by a
** column name.
**
** Ownership: rcColumnOptionality makes the object, vColumnOptionality frees
** it (also a half-built one) and clears the pointer. Thread-safety: made on
** the main thread before any unit runs, then only read (any thread).
** Preconditions (asserted): non-null arguments.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetMeta/cDictModule.h"

struct cOciSvc;

// One row: table name, column name, virtual_column ("YES"/"NO") and
// data_default (a LONG, read whole, so a long expression is never cut).
struct tColumnOptionality {
  char szTableName[31];
  char szColumnName[31];
  char szVirtual[4];
  tDictLong rDataDefault;
};

struct cColumnOptionality {
  cDictModule rBase;
};

// Reads the rows (label "特殊な列属性"); result code (5 no memory, the
// statement call's code), with the abnormal-end line "rcColumnOptionality()".
rc_t rcColumnOptionality(cColumnOptionality** oNew, cOciSvc* oOciSvc);
// 1 when the column is virtual ("YES") with a non-null default expression,
// else 0 (also for an unknown table or column; a null object answers 0).
// The names are compared as given, cut to 30 bytes, without case folding.
int bIsVirtualColumn(const cColumnOptionality* oObj, const char* szTableName, const char* szColumnName);
// -1, 0 or 1: the table names (31-byte field) byte by byte as unsigned
// values up to their terminator, then the column names that follow them.
int iCmpTableColumnName(const void* rA, const void* rB);
// Frees the object and clears *oObj (null does nothing).
void vColumnOptionality(cColumnOptionality** oObj);
