/*
** cKeyColumns: the columns of the schema's enabled primary keys (kind 'P')
** or of its foreign keys (any other kind; callers pass 'F'), read from the
** constraint copy APLDDT03 with all_cons_columns and all_tab_columns. The
** column catalogue (cAllTabColumns) marks its rows with them after its
** fetch: a primary-key column needs no "not null" of its own, a foreign-key
** column may take its parent's type. It writes nothing.
**
** A disabled primary key is not read: its columns keep their own
** "not null" (a disabled key enforces nothing).
**
** Ownership: made by rcKeyColumns, freed by vKeyColumns.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cKeyColumns;

rc_t rcKeyColumns(cKeyColumns** oNew, cOciSvc* oOciSvc, char cKind);

// Marks one column: when (szTableName, iColumnId) belongs to a key of the
// module's kind, szConstraintName (31 bytes) receives the name of the
// first such key in name order and *nConstraintNameInd 0; the column's
// rows are taken out, so a column of several keys is marked once. A
// column of no key leaves both untouched. Returns 0.
rc_t rcFindKeyColumn(cKeyColumns* oObj, const char* szTableName, uint32_t iColumnId, char* szConstraintName,
                     int16_t* nConstraintNameInd);

void vKeyColumns(cKeyColumns** oObj);
