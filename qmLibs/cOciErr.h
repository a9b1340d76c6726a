/*
** cOciErr: the error object of one client-library environment, and the one
** check that every status of the client library goes through. The check
** decides whether a status is fatal, prints the client's error text to the
** console and the trace, and hands back the ORA number, so that callers can
** react to the few numbers they treat specially (1013 the run's own break,
** 54 resource busy, the logon and attach numbers of the wrappers).
**
** Users: the call wrappers (qmOciCommon), the service object, the statement
** call and every other module that calls the client library.
**
** Ownership: rcOciErr makes the record with its error handle; it is freed
** together with its environment by vHandleFree(&envhp, &oOciErr)
** (qmOciCommon.h). The environment handle is not owned.
** Thread-safety: one error object belongs to one environment, and one
** environment is used by one thread at a time; console and trace output go
** through the locks of the process object.
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;

struct cOciErr {
  cSingleton* oSingleton;  // a reference, for console and trace output
  OCIEnv* envhp;           // the environment it belongs to (not owned)
  OCIError* errhp;         // owned error handle (OCI_HTYPE_ERROR)
};

// Sizes of the check's texts: one error record, the collected client text
// and the final message (terminators included).
enum { kOciErrRecordSize = 1024, kOciErrTextSize = 8192 };

// Allocates the record, takes a process-object reference, stores envhp and
// allocates the error handle from it. No memory: the message, 5; a failed
// handle allocation: its result (the record is freed again). *oNew is set
// only on success.
rc_t rcOciErr(cOciErr** oNew, OCIEnv* envhp);
// Frees the error handle and the record (not the environment) and clears
// *oObj; a null *oObj only stays null.
void vOciErr(cOciErr** oObj);

// Judges the status iStatus of a client-library call made with oOciErr's
// handles: 1 when it is fatal, 0 when the caller may go on. Prints the
// client's text as the status asks (console "\n%s", trace "[SQLERRM] %s").
// szFile/iLine are the caller's source position (shown for the ORA numbers
// 3115 and 24345). *piSqlCode (when given) receives the ORA number of the
// first error record, or 0. oOciErr may be null (a call made without an
// error handle, such as a handle free): an error status is then fatal with
// the text "OCI_ERROR detected.".
rc_t rcCheckOciErr(cOciErr* oOciErr, int32_t* piSqlCode, sword iStatus, const char* szFile,
                   int iLine);
// The check with the caller's own source position.
#define QM_CHECK_OCI(oOciErr, piSqlCode, iStatus) \
  rcCheckOciErr((oOciErr), (piSqlCode), (iStatus), __FILE__, __LINE__)

// Whether the ORA number iSqlCode is the answer to the run's own break:
// ORA-01013 (user requested cancel) while the continue flag of the process
// object is clear. The break handler clears the flag before it breaks the
// calls; a 1013 while the flag is still set came from elsewhere (the server,
// another session) and is a failure of the call.
bool bOwnBreak(const cOciErr* oOciErr, int32_t iSqlCode);

// Reads the error records 1, 2, ... of the error handle until the client
// has no more, into szBuf (kOciErrTextSize bytes): the first record's text
// as it stands, each further one after a line feed, cut at a character
// boundary when it would not fit. *piSqlCode receives the ORA number of
// record 1 (0 without records). Returns the length of the text.
int32_t rcGetOciErrorText(cOciErr* oOciErr, char* szBuf, int32_t* piSqlCode);
