/*
** cAllTriggers: the triggers of the schema that sit on a table or a view of
** the same owner (all_triggers, the body a LONG read whole). The table
** writer calls it per table, the view and materialized-view writers per
** view; each trigger becomes a "create or replace trigger" statement with
** its WHEN condition, its body, "/", a "show errors" line, and an
** "alter trigger ... disable" when the source trigger is disabled.
**
** Ownership: made by rcAllTriggers, freed by vAllTriggers. The style record
** is borrowed (the driver's) and must outlive the module.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct tStmtStyle;
struct cAllTriggers;

// iSqlFmt: the SQLFMT word; with its trigger bit a body that has "begin"
// and "end;" is reflowed with rStmtStyle (required then).
rc_t rcAllTriggers(cAllTriggers** oNew, cOciSvc* oOciSvc, cFile** pFp, tStmtStyle* rStmtStyle,
                   uint32_t iSqlFmt);

// Writes the triggers of one table or view (szTableName non-empty) in
// trigger-name order and takes them out: a second call writes nothing, a
// table without triggers writes nothing.
rc_t rcRptAllTriggers(cAllTriggers* oObj, const char* szTableName);

void vAllTriggers(cAllTriggers** oObj);
