/*
** cDataDefault: the default expression of every column of the schema that
** has one (all_tab_columns.data_default, a LONG read whole: a default is
** never cut). After a table's "create table" its writer sets the defaults
** with one "alter table ... modify" statement; for a virtual column the
** column writer (cAllTabColumns) takes the expression as its
** "generated always as (...) virtual" clause, so the alter statement holds
** only real defaults.
**
** Ownership: made by rcDataDefault, freed by vDataDefault.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cDataDefault;

rc_t rcDataDefault(cDataDefault** oNew, cOciSvc* oOciSvc, cFile** pFp);

// The default statement of one table, its rows taken out:
//   "alter table <q>T<q> modify\r\n"
//   "( <prefix><name padded to 32> default <text>\r\n"   (trailing blanks cut)
//   ", ...\r\n"
//   ");\r\n"
// Nothing when the table has no default left.
rc_t rcRptDataDefault(cDataDefault* oObj, const char* szTableName);

// Writes "generated always as (<expression>) virtual " for one column to
// the current output and takes its row out; nothing when the column has no
// row (left).
rc_t rcRptVirtualColumnClause(cDataDefault* oObj, const char* szTableName, uint32_t iColumnId);

void vDataDefault(cDataDefault** oObj);
