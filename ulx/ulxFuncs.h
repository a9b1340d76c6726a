/*
** The function entries of ulx: one per function word of the command line
** "ulx [userid] [func]". The main function (ulx.cpp) picks the entry by the
** upper-cased word and calls it with the open connection; the entry returns
** 0 or the result code that becomes the exit code.
**
** Each entry is defined by the module that owns it.
**
** Thread-safety: entries run on the main thread, one per process.
** Preconditions: oOciSvc is an open connection (asserted by the entries).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;

rc_t rcExecPlsql(cOciSvc* oOciSvc);    // EXEC_PLSQL   (ulx.cpp)
rc_t rcUnLoad(cOciSvc* oOciSvc);       // UNLOAD       (qmGetData)
rc_t rcQuery(cOciSvc* oOciSvc);        // QUERY        (qmGetData)
rc_t rcGetMeta(cOciSvc* oOciSvc);      // GETMETA      (qmGetMeta)
rc_t rcInstall(cOciSvc* oOciSvc);      // INSTALL      (rcInstall)
rc_t rcConsDisable(cOciSvc* oOciSvc);  // CONSDISABLE  (qmSwitchCons)
rc_t rcConsEnable(cOciSvc* oOciSvc);   // CONSENABLE   (qmSwitchCons)
rc_t rcGetFkrb(cOciSvc* oOciSvc);      // GETFKRB      (qmGetFkrb)
rc_t rcGetTblP(cOciSvc* oOciSvc);      // GETTBLP      (qmGetTree)
rc_t rcGetTblN(cOciSvc* oOciSvc);      // GETTBLN      (qmGetTree)
rc_t rcGetPlsP(cOciSvc* oOciSvc);      // GETPLSP      (qmGetTree)
rc_t rcGetPlsN(cOciSvc* oOciSvc);      // GETPLSN      (qmGetTree)
