/*
** cConsOfCheck: the check constraints of the schema's tables (the
** constraint copy APLDDT03), written inside a table's create statement,
** after its columns and keys:
**   , constraint CK_QTY                           check 
**     ( QTY > 0 OR REF IS NOT NULL
**     ) not deferrable initially immediate enable validate
** A server-made name goes inside a comment ("/ * constraint SYS_C01 * /"),
** so that the target names the check anew.
**
** The condition is cleaned once, after the fetch: lines of blanks only are
** emptied, runs of blanks and of line feeds become one, a line feed at the
** end goes; text between quotes ('A  B', "Mixed  Name") is never touched.
** Only the exact form of a NOT NULL constraint, "COL" IS NOT NULL, is left
** out (the column line says "not null"); a check that merely ends in
** IS NOT NULL is written. A disabled check is created "disable
** novalidate" (disabled and validated would forbid every change of the
** table's rows, and the load would fail); an item the dictionary leaves
** null is left out.
**
** Used by the per-table block of getmeta (cOutputOrderTbl).
**
** Ownership: made by rcConsOfCheck, freed by vConsOfCheck.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstddef>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cConsOfCheck;

// Reads the checks of the source schema. Results: 0, 26 (a value too long
// for its field), 5, the statement call's code.
rc_t rcConsOfCheck(cConsOfCheck** oNew, cOciSvc* oOciSvc, cFile** pFp);

// The check clauses of one table (szTableName non-empty), each after ", ",
// in constraint-name order, their rows taken: a second call writes
// nothing, nor does a table without checks. 7 on a failed write.
rc_t rcRptConsOfCheck(cConsOfCheck* oObj, const char* szTableName);

void vConsOfCheck(cConsOfCheck** oObj);

// The cleaning of a check condition, in place (szText NUL-terminated);
// returns the new length. Exposed for its tests.
size_t iRemoveBlanks(char* szText);

// True for the exact text of a NOT NULL constraint: a quoted column name
// followed by " IS NOT NULL" and nothing else.
bool bIsNotNullCondition(const char* szText);
