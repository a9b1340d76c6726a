/*
** cAllIndColumns: the columns of every index of the schema
** (all_ind_columns, with the position of a column's expression from
** all_ind_expressions). Its writer puts the parenthesised column list of
** one "create index"; a column with an expression (function-based or
** descending) is written by cAllIndExpressions. The index writer
** (cUserIndexes) calls it once per index.
**
** Rows are read for indexes owned by the schema on the schema's tables:
** another schema's index of the same name keeps its columns apart.
**
** Ownership: made by rcAllIndColumns, freed by vAllIndColumns; the
** column catalogue and the expressions module are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllTabColumns;
struct cAllIndExpressions;
struct cAllIndColumns;

rc_t rcAllIndColumns(cAllIndColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllTabColumns* oAllTabColumns,
                     cAllIndExpressions* oAllIndExpressions);

// The column list of one index, its rows taken out:
//   "( <prefix><q>COL<q>\r\n", ", <expression> DESC\r\n", ..., ") "
// (the prefix "/* 0007 */ " with PRINTCOLID: the column's id, 9999 for a
// column the catalogue does not know). Nothing when the index has no rows
// left.
rc_t rcRptAllIndColumns(cAllIndColumns* oObj, const char* szTableName, const char* szIndexName);

void vAllIndColumns(cAllIndColumns** oObj);
