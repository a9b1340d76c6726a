/*
** cParentWithChild: the tables of the schema that a foreign key of
** another table references (the reference rows of APLDDT02), so that the
** per-table block drops such a table with " cascade constraints".
**
** Used by the per-table block of getmeta (cOutputOrderTbl).
**
** Ownership: made by rcParentWithChild, freed by vParentWithChild.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cParentWithChild;

// Results: 0, 26 (a name too long for its field), 5, the statement
// call's code.
rc_t rcParentWithChild(cParentWithChild** oNew, cOciSvc* oOciSvc, cFile** pFp);

// " cascade constraints" (no line end) when another table references
// szTableName (non-empty), its row then taken: a second call writes
// nothing, nor does a table that nobody references. 7 on a failed write.
rc_t rcRptParentWithChild(cParentWithChild* oObj, const char* szTableName);

void vParentWithChild(cParentWithChild** oObj);
