/*
** cAllLogGroups: the supplemental log groups of the schema's tables
** (all_log_groups), read once from release 9.2 on. The table writer calls
** it per table inside the column list of the create table statement, twice:
**   mode 0, the groups the server named (from release 10.1):
**     ", supplemental log data (all, primary key) columns"
**   mode 1, each user-named group with its columns (cAllLogGroupColumns):
**     ", supplemental log group G (A, B no log) always"
** Below release 10.1 every group is a user-named one. A server-named group
** of a type without a clause word is left out with a warning.
**
** Ownership: made by rcAllLogGroups, freed by vAllLogGroups.
** oAllLogGroupColumns is borrowed and must outlive the writer calls.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllLogGroupColumns;
struct cAllLogGroups;

// oAllLogGroupColumns is required. Results: 0; 26 for a value longer than
// its field; the statement call's code; 5.
rc_t rcAllLogGroups(cAllLogGroups** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllLogGroupColumns* oAllLogGroupColumns);

// Writes the groups of one table (szTableName non-empty) of one kind: mode
// 0 the server-named groups as one clause, mode 1 the user-named groups,
// one clause each (line ended), and takes them out: a second call, or a
// table without such groups, writes nothing. 7 on a failed write; the
// column writer's code. iMode is 0 or 1 (asserted).
rc_t rcRptAllLogGroups(cAllLogGroups* oObj, const char* szTableName, int32_t iMode);

void vAllLogGroups(cAllLogGroups** oObj);
