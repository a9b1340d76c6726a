/*
** cAllExternalLocations: the location files of the schema's external
** tables (all_external_locations), read once from release 9.0 on. The
** external-table writer (cAllExternalTables) calls it per table for the
** "location (...)" list of the organisation clause.
**
** Each file is written as <directory>:'<file>' with the single quotes of
** the file name doubled, so that a name holding a quote cannot end the
** literal; a location without a directory of its own is written as the
** file alone (it lies in the table's default directory).
**
** Ownership: made by rcAllExternalLocations, freed by
** vAllExternalLocations.
** Thread-safety: main thread only.
*/
#pragma once

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllExternalLocations;

// Results: 0; 26 for a value longer than its field (a location of 260
// bytes or more); the statement call's code; 5.
rc_t rcAllExternalLocations(cAllExternalLocations** oNew, cOciSvc* oOciSvc, cFile** pFp);

// "location\r\n  (  D:'f1'\r\n  ,  D:'f2'\r\n  )\r\n" for the table's files
// in the order of their names (szTableName non-empty), taken out: a second
// call, or a table without files, writes nothing. 7 on a failed write.
rc_t rcRptAllExternalLocations(cAllExternalLocations* oObj, const char* szTableName);

void vAllExternalLocations(cAllExternalLocations** oObj);
