/*
** qmGetFkrb: the function getfkrb (rcGetFkrb in ulxFuncs.h). It writes a
** script that adds again, table by table, the foreign keys of the schema
** that reference a primary or unique key of a selected table (APLDDT01),
** declared disabled, and then enables those that were enabled:
**   alter table <child> add
**   ( constraint <fk> foreign key
**     ...
**   );
**   ...
**   alter table <child>
**     enable validate constraint <fk> 
**   ;
** It is meant for selected tables that were dropped and created again,
** which drops the foreign keys pointing at them. The script has no
** prologue: only the statements of the two passes. The foreign keys of
** other schemas that point at a selected table are not rebuilt; each is
** named in a warning.
**
** The script is written under a temporary name beside FILEFKRB and renamed
** over it only when complete: a failed or interrupted run removes its
** temporary script, so an earlier FILEFKRB stays as it was and no cut
** script looks complete. An interruption (Ctrl-C) ends the run quietly;
** the main function then exits with 130.
**
** Thread-safety: runs on the main thread.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;

// Called after each table of a pass (1 the add statements, 2 the enable
// statements); tests use it to stop the run at a chosen place.
typedef void (*tFkrbTableHook)(cOciSvc* oOciSvc, const char* szTableName, int iPass);

// getfkrb with a hook (may be null); rcGetFkrb passes none. Results: 0;
// 4 FILEFKRB unset or empty; 60 FILEFKRB holds a forbidden character; 15
// its path too long; 8 LONGTRANSIT out of range or no table selected; 7 a
// write failed during the passes; 44 or 19 the complete script could not
// be written out or renamed (cFileReplace); 26 a fetched value too long for
// its field; 5; any code of a called module unchanged.
rc_t rcGetFkrbWith(cOciSvc* oOciSvc, tFkrbTableHook fnHook);
