/*
** qmOciCommon: the binding of the vendor's client library and the thin call
** wrappers around it. ulx never links against the client: the service
** object loads "libclntsh.so" at run time (rcImportOciLibrary), which derives
** the client's version and fills one process-wide table of entry points
** (gOci); from then on every call reaches the client through that table.
**
** Each wrapper makes one call, hands the status to rcCheckOciErr (cOciErr.h)
** with its own source position and, when the check says fatal, prints its
** Japanese failure line after "Error -", then its abnormal-end line, and
** returns the check's result (1). The v... wrappers never fail: they print
** their line after "Warning -" with the abnormal-end line and go on. A few
** wrappers turn the well-known ORA numbers of logon and server attach into
** advice for the user.
**
** Users: the service object, sessions, statements, binds and defines, the
** LOB readers, the thread key and the mutexes.
**
** Thread-safety: gOci and szLocalOciVer are written once by
** rcImportOciLibrary on the main thread before any other thread exists and
** only read afterwards; vReleaseOciLibrary runs after every other thread is
** done with the client. The wrappers keep no state; two threads may call them
** at once on different environments. Preconditions: the library is bound
** before any wrapper runs; handle arguments the call needs are present
** (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/cOciErr.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

// The name the binding loads, searched along LD_LIBRARY_PATH.
#define QM_OCI_LIBRARY "libclntsh.so"

// The entry-point table: one address per entry point, in the order of
// QM_OCI_ENTRY_POINTS (ociDefs.h); null when the library does not export it.
// OCIClientVersion, OCITerminate and OCILobArrayRead are tested before use;
// the others are called without a test.
struct tOciEntryPoints {
#define QM_OCI_TABLE_FIELD(name) t##name name;
  QM_OCI_ENTRY_POINTS(QM_OCI_TABLE_FIELD)
#undef QM_OCI_TABLE_FIELD
};
extern tOciEntryPoints gOci;

// The client version as ten digits ("%02u%02u%02u%02u%02u": major, minor,
// update, patch, port update) and a NUL; compared on its first four
// characters ("1000" release 10.0, "1101" release 11.1).
enum { kOciVerSize = 11 };
extern char szLocalOciVer[kOciVerSize];

// Sizes of the wrappers' buffers (terminators included).
enum {
  kOciCharSetNameSize = 100,  // rcNlsCharSetIdToName
  kOciBannerSize = 2049,      // rcServerVersion
  kOciDateTextSize = 20,      // rcDateToText: "YYYY-MM-DD HH24:MI:SS"
  kOciDateTimeTextSize = 27,  // rcDateTimeToText, rcGetClientDateTime
};

/*------------------------------------------------------------------------
** Binding
*/
// Loads the library, traces its version texts (tag "OCI"), writes the client
// version into szOciVer (kOciVerSize bytes) and szLocalOciVer, the full paths
// of the running program and of the loaded library into szExePath and
// szOciPath (kMaxPath bytes each; each length is set only when its path
// could be read), and fills gOci. 44 when the library cannot be loaded (with
// the search path listed), 3 when the client is too old to tell its version,
// the version reader's code when its texts cannot be read. Called once; a
// failed binding is cleaned up by vReleaseOciLibrary as well.
rc_t rcImportOciLibrary(char* szOciVer, char* szExePath, int32_t* iExePath, char* szOciPath,
                        int32_t* iOciPath);
// Terminates (when the client offers it) and unloads the library, clears the
// table and releases the process-object reference. Safe when nothing was
// loaded.
void vReleaseOciLibrary();

/*------------------------------------------------------------------------
** Environment and handles
*/
// OCIEnvCreate in iMode with the counted allocator as memory callbacks, then
// the error object. A failing OCIEnvCreate prints the installation advice
// with ORACLE_HOME and returns its status; a failing rcOciErr frees the
// environment again and returns its result.
rc_t rcCreateEnv(OCIEnv** envhpp, cOciErr** oOciErr, ub4 iMode);
// Frees the error handle, the error object and then the environment; clears
// both pointers. Failures are warnings.
void vHandleFree(OCIEnv** envhpp, cOciErr** oOciErr);
// Frees one handle (OCIHandleFree) or, for a descriptor type (50 and above),
// one descriptor (OCIDescriptorFree). A null pointer is left alone. Failures
// are warnings.
void vHandleFree(void* hndlp, ub4 iType);
rc_t rcHandleAlloc(void** hndlpp, ub4 iType, cOciErr* oOciErr);
rc_t rcDescriptorAlloc(void** descpp, ub4 iType, cOciErr* oOciErr);
// The name of a character set id into szName (kOciCharSetNameSize bytes).
rc_t rcNlsCharSetIdToName(char* szName, ub2 iCsId, cOciErr* oOciErr);
// OCIBreak on a service context or server handle; nothing when it is null.
void vBreak(void* svchp, cOciErr* oOciErr);

/*------------------------------------------------------------------------
** Server, session, transactions, attributes
*/
// Allocates a server handle into *srvhp and attaches it to szDbAlias (empty:
// the local instance). On failure the handle stays in *srvhp for the
// caller's vDetachFromServer.
rc_t rcAttachToServer(cOciErr* oOciErr, const char* szDbAlias, OCIServer** srvhp);
// Detaches and frees the server handle and clears *srvhp (null: nothing).
void vDetachFromServer(OCIServer** srvhp, cOciErr* oOciErr);
// The server's banner into szBanner (kOciBannerSize bytes) and its release
// as ten digits into szVer (kOciVerSize bytes; "0000000000" when the banner
// names no release; a number above 99 counts as 99).
rc_t rcServerVersion(cOciErr* oOciErr, void* hndlp, ub1 iHtype, char* szBanner, char* szVer);
// OCISessionBegin; *piSqlCode receives the ORA number of a failure.
rc_t rcSessionBegin(OCISvcCtx* svchp, cOciErr* oOciErr, OCISession* usrhp, int32_t* piSqlCode,
                    ub4 iCredt, ub4 iMode, const char* szUser);
// OCISessionEnd; nothing unless all three handles are present.
void vSessionEnd(OCISvcCtx* svchp, cOciErr* oOciErr, OCISession* usrhp);
rc_t rcTransStart(OCISvcCtx* svchp, ub4 iFlags, cOciErr* oOciErr);
rc_t rcTransCommit(OCISvcCtx* svchp, cOciErr* oOciErr);
rc_t rcAttrGet(const void* hndlp, ub4 iHtype, void* attributep, ub4* sizep, ub4 iAttrType,
               cOciErr* oOciErr);
rc_t rcAttrSet(void* hndlp, ub4 iHtype, void* attributep, ub4 iSize, ub4 iAttrType,
               cOciErr* oOciErr);

/*------------------------------------------------------------------------
** Numbers, dates and times. The failure lines name the caller's source
** position (szFile, iLine; the macros pass it).
*/
rc_t rcOCINumberFromSint64Ctx(OCINumber* oOciNumber, int64_t iSint64, cOciErr* oOciErr,
                              const char* szFile, int iLine);
// OCINumberToText with the format szFmt of iFmt bytes into szStr; *iStr is
// the buffer size going in and the text length coming out. ORA-22065 is not
// fatal: *iStr then becomes the length of the text up to its NUL.
rc_t rcOCINumberToTextCtx(const OCINumber* oOciNumber, const char* szFmt, ub4 iFmt, char* szStr,
                          ub4* iStr, cOciErr* oOciErr, const char* szDiag, const char* szFile,
                          int iLine);
// "YYYY-MM-DD HH24:MI:SS" into szBuf (kOciDateTextSize bytes).
rc_t rcDateToText(const OCIDate* oDate, char* szBuf, cOciErr* oOciErr, const char* szFile,
                  int iLine);
rc_t rcDateTimeSysTimeStamp(cOciErr* oOciErr, OCIDateTime* oDtm);
// The date-time in the format szFmt, fractional precision 0, into szBuf
// (kOciDateTimeTextSize bytes).
rc_t rcDateTimeToText(const OCIDateTime* oDtm, const char* szFmt, char* szBuf, cOciErr* oOciErr,
                      const char* szFile, int iLine);
// The client's current date and time (TIMESTAMP WITH LOCAL TIME ZONE) in
// szFmt into szDtmCltBgn (kOciDateTimeTextSize bytes).
rc_t rcGetClientDateTime(cOciErr* oOciErr, char* szDtmCltBgn, const char* szFmt);

#define QM_OCI_NUMBER_FROM_SINT64(oNum, iValue, oOciErr) \
  rcOCINumberFromSint64Ctx((oNum), (iValue), (oOciErr), __FILE__, __LINE__)
#define QM_OCI_NUMBER_TO_TEXT(oNum, szFmt, iFmt, szStr, piStr, oOciErr, szDiag) \
  rcOCINumberToTextCtx((oNum), (szFmt), (iFmt), (szStr), (piStr), (oOciErr), (szDiag), __FILE__, \
                       __LINE__)
#define QM_OCI_DATE_TO_TEXT(oDate, szBuf, oOciErr) \
  rcDateToText((oDate), (szBuf), (oOciErr), __FILE__, __LINE__)
#define QM_OCI_DATETIME_TO_TEXT(oDtm, szFmt, szBuf, oOciErr) \
  rcDateTimeToText((oDtm), (szFmt), (szBuf), (oOciErr), __FILE__, __LINE__)

/*------------------------------------------------------------------------
** Statements, binds, defines, LOBs
*/
rc_t rcStmtPrepare(OCIStmt* stmtp, cOciErr* oOciErr, const char* szText, ub4 iLength);
// OCIBindByName (placeholder NUL-terminated, no PL/SQL array) then
// OCIBindArrayOfStruct with the four skips.
rc_t rcBindArrayOfStruct(OCIStmt* stmtp, cOciErr* oOciErr, const char* szPlaceholder,
                         void* valuep, sb4 iValueSz, ub2 iDty, void* indp, ub2* alenp,
                         ub2* rcodep, ub4 iPvSkip, ub4 iIndSkip, ub4 iAlSkip, ub4 iRcSkip);
// OCIDefineByPos at position i + 1, OCIDefineArrayOfStruct, then each
// non-zero extra on the define handle: character set form (1 byte), id,
// leading-field precision and fractional-seconds precision (2 bytes each).
rc_t rcDefineArrayOfStruct(OCIStmt* stmtp, cOciErr* oOciErr, uint32_t i, OCIDefine** defnp,
                           void* valuep, sb4 iValueSz, ub2 iDty, void* indp, ub2* rlenp,
                           ub2* rcodep, ub4 iPvSkip, ub4 iIndSkip, ub4 iRlSkip, ub4 iRcSkip,
                           ub1 iCsFrm, ub2 iCsId, ub2 iLfPrec, ub2 iFsPrec);
// A piecewise define at position i + 1: no buffer, 65535 bytes, iDty
// (SQLT_STR for text, SQLT_LBI for the bytes of a LONG RAW),
// OCI_DYNAMIC_FETCH.
rc_t rcDefineDynamicFetch(OCIStmt* stmtp, cOciErr* oOciErr, uint32_t i, OCIDefine** defnp,
                          ub2 iDty = SQLT_STR);
rc_t rcLobCreateTemporary(OCISvcCtx* svchp, cOciErr* oOciErr, OCILobLocator* locp, ub2 iCsId,
                          ub1 iCsFrm, ub1 iLobType);
rc_t rcLobLocatorAssign(OCISvcCtx* svchp, cOciErr* oOciErr, const OCILobLocator* srcp,
                        OCILobLocator** dstpp);

/*------------------------------------------------------------------------
** Threads
*/
rc_t rcThreadInit(cOciErr* oOciErr);
rc_t rcThreadKeySet(cOciErr* oOciErr, OCIThreadKey* key, void* pvValue);
rc_t rcThreadMutexInit(cOciErr* oOciErr, OCIThreadMutex** mutex);
rc_t rcThreadMutexDestroy(cOciErr* oOciErr, OCIThreadMutex** mutex);
