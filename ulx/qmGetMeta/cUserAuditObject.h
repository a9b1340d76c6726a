/*
** cUserAuditObject: the audit trail of the schema's objects over the last
** NUMDAYS_AUDIT days (dba_audit_object, or user_audit_object without the
** DBA view), written after each object that getmeta writes as a comment
** block: a line "/" "*", the line "The audit trails of the target
** actions.", one line per record
**   2024-03-14 09:00:00, 1201, 1, SELECT, T1, alice, host1, SCOTT, 0, 
** and a line "*" "/".
** Every text of a trail line is written so that it cannot end the comment:
** "*" followed by "/" becomes "* /", CR and LF become blanks (user names
** and host names are not to be trusted), a null is empty.
**
** Without NUMDAYS_AUDIT no statement runs and the module stays empty.
** Without the DBA view only the connected user's trail is visible: for
** another source schema the module prints a warning and stays empty.
**
** Ownership: made by rcUserAuditObject, freed by vUserAuditObject.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserAuditObject;

// szNumDays: the text of NUMDAYS_AUDIT or null (a text that is no number
// counts as 0 days).
rc_t rcUserAuditObject(cUserAuditObject** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs,
                       const char* szNumDays);

// The comment block of one object's trail, its rows taken; an object name
// held under two kinds of object is written in two calls, one kind each.
// A name without trail rows writes nothing.
rc_t rcRptUserAuditObject(cUserAuditObject* oObj, const char* szObjectName);

void vUserAuditObject(cUserAuditObject** oObj);
