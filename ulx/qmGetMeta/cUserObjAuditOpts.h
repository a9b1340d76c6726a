/*
** cUserObjAuditOpts: the object audit options of the schema that differ
** from "-/-" (dba_obj_audit_opts, or user_obj_audit_opts without the DBA
** view), written after each object that getmeta writes, so that the target
** ends with exactly these options:
**   noaudit all on T1;
**   audit select on T1 by session whenever successful;
**   audit select on T1 by access whenever not successful;
** The option columns become the words the audit statement takes (ref
** "references", the privilege's name; exe "execute", rea "read", wri
** "write", fbk "flashback" from release 10.1);
** cre has no object audit statement and is written as a comment line.
**
** Without the DBA view only the connected user's own options are visible:
** for another source schema the module prints a warning and stays empty.
**
** Ownership: made by rcUserObjAuditOpts, freed by vUserObjAuditOpts.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserObjAuditOpts;

rc_t rcUserObjAuditOpts(cUserObjAuditOpts** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs);

// "noaudit all on <name>;" and the statements of every option of every row
// of that name, their rows taken. A name without rows writes nothing.
rc_t rcRptUserObjAuditOpts(cUserObjAuditOpts* oObj, const char* szTableName);

// The statements of one option value ("S/A": the first character for
// successful, the third for unsuccessful statements; "-" none, "S" by
// session, another letter by access). szQuote: the name quote.
rc_t rcPrtObjAuditStmt(cFile* oFile, const char* szObjectName, const char* szActName, const char* szActAls,
                       const char* szQuote);

void vUserObjAuditOpts(cUserObjAuditOpts** oObj);
