/*
** cAllTabPrivs: the object grants the schema made (dba_tab_privs, or
** all_tab_privs without the DBA view), written after each object that
** getmeta writes:
**   grant SELECT on T1 to SCOTT with grant option;
** Grants on package and type bodies, partitions and triggers are never
** read.
**
** Ownership: made by rcAllTabPrivs, freed by vAllTabPrivs.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllTabPrivs;

// iDbaPrivs non-zero reads dba_tab_privs. Results: 0, 26 (a value too long
// for its field), 5, the statement call's code.
rc_t rcAllTabPrivs(cAllTabPrivs** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs);

// The grants on one object, in privilege and grantee order, their rows
// taken. An object name held under two kinds of object is written in two
// calls, one kind each (the kind that sorts first comes first). A name
// without grants writes nothing.
rc_t rcRptAllTabPrivs(cAllTabPrivs* oObj, const char* szTableName);

void vAllTabPrivs(cAllTabPrivs** oObj);
