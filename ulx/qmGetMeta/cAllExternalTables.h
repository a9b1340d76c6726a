/*
** cAllExternalTables: the schema's external tables (all_external_tables,
** the access parameters a LONG read whole), read once from release 9.0 on.
** The table writer asks iIsExternalTable per table and, for an external
** one, calls rcRptAllExternalTables for its organisation clause in place of
** physical attributes:
**   organization external (
**     type ORACLE_LOADER
**     default directory D
**     access parameters (
**       <the parameters, CR LF line ends>) location
**     (  D:'f1'
**     )
**   ) reject limit UNLIMITED
** (the line ended). Null access parameters leave their clause out (never
** an empty one); a null reject limit leaves "reject limit" out. A
** parameter line that SQL*Plus would run as a command ("#...", ".") is
** written as it is, with a warning on the console.
**
** Ownership: made by rcAllExternalTables, freed by vAllExternalTables.
** oAllExternalLocations is borrowed and must outlive the writer calls.
** Thread-safety: main thread only.
*/
#pragma once

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllExternalLocations;
struct cAllExternalTables;

// oAllExternalLocations is required. Results: 0; 26 for a value longer
// than its field; the statement call's code; 5.
rc_t rcAllExternalTables(cAllExternalTables** oNew, cOciSvc* oOciSvc, cFile** pFp,
                         cAllExternalLocations* oAllExternalLocations);

// 0 when szTableName is one of the module's external tables (also after
// its clause was written), -1 otherwise. The rows are sorted after the
// fetch, whatever order the server returned them in.
int iIsExternalTable(const cAllExternalTables* oObj, const char* szTableName);

// Writes the organisation clause of one external table (szTableName
// non-empty) and takes it out: a second call, or a table that is not
// external, writes nothing. 7 on a failed write; the location writer's
// code.
rc_t rcRptAllExternalTables(cAllExternalTables* oObj, const char* szTableName);

void vAllExternalTables(cAllExternalTables** oObj);
