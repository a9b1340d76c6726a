/*
** cAllLogGroupColumns: the columns of the schema's user-named supplemental
** log groups (all_log_group_columns), read once from release 9.2 on. The
** log-group writer (cAllLogGroups) calls it per group for the column list
** of a "supplemental log group" clause: "(A, B no log)". Below release
** 10.1 every column is logged.
**
** Ownership: made by rcAllLogGroupColumns, freed by vAllLogGroupColumns.
** Thread-safety: main thread only.
*/
#pragma once

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllLogGroupColumns;

// Results: 0; 26 for a value longer than its field; the statement call's
// code; 5.
rc_t rcAllLogGroupColumns(cAllLogGroupColumns** oNew, cOciSvc* oOciSvc, cFile** pFp);

// "(<col>[ no log], ...)" for the columns of one group of one table (both
// names non-empty) in position order, taken out: a second call, or a group
// without columns, writes nothing. A row without a column name is left
// out. 7 on a failed write.
rc_t rcRptAllLogGroupColumns(cAllLogGroupColumns* oObj, const char* szTableName, const char* szLogGroupName);

void vAllLogGroupColumns(cAllLogGroupColumns** oObj);
