/*
** cAsyncLob: reads one LOB value (CLOB, NCLOB, BLOB or BFILE) into an output
** of its own: a disk file "<dir>/<name>.<ext>", an output of a stream
** locator, or the console. The unload engine keeps the readers in the pool
** "cAsyncLob": it takes a reader for a value, hands it the fetched locator
** and goes on fetching; the reader goes back to its pool once the value is
** written. With an overlap pool the value is read on the reader's own worker
** thread (and the disk file written with overlapped writes); without one it
** is read on the calling thread.
**
** The handed locator belongs to the fetch loop, which overwrites it with the
** next batch. The reader therefore copies it into its own descriptor
** (OCILobLocatorAssign) on the calling thread, before rcReadAsyncLob
** returns; the worker reads only the copy. The read itself runs on a session
** taken from the service object's session pool for that value.
**
** A disk file is written under a temporary name and takes its name only
** when the value is whole (cFileReplace, unsynced: its writes go to the
** device without the page cache); a value that fails, is broken by an
** interruption or is read after the run was stopped leaves no file under
** its name (an earlier file of that name stays as it was). The caller may
** be told of each file that took its name (vSetAsyncLobDone), so that it
** can remove them again when its own work fails.
**
** A value whose length when read differs from its length measured just
** before (a value that changed while it was read, as a rewritten BFILE) is
** a failure (7) whose message names the value by the caller's label: the
** file would not hold the value the row had. A piece that cannot be
** written (a full disk) makes the read a failed write (7). A read broken by
** an interruption (the continue flag clear) is no failure of the process. (The 32-bit calls of old
** clients do not tell the amount of a read by callback: not checked there.)
**
** The reading routine (64-bit calls, or the 32-bit calls of clients older
** than release 10.0) is chosen once per process by the first reader made.
**
** Ownership: rcAsyncLob makes a reader (a partly made one stays in *oNew for
** vAsyncLob); vAsyncLob frees it. The service object, the statement, the
** overlap pool, the stream locator and the caller's counters are not owned
** and must outlive the reader.
** Thread-safety: a reader serves one value at a time (the one who took it
** from its pool); its routine runs on its own worker. Readers of one pool
** run side by side, each on its own session.
** Preconditions: the client library is bound; oOciSvc has its session pool.
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cOciSvc;
struct cOciSes;
struct cOciStmt;
struct cOciErr;
struct cThread;
struct cPool;
struct cFile;
struct cFileReplace;
struct cStreamLocator;

// The read buffer of one reader.
enum { kAsyncLobBufSize = 65536 };
// The text that names a value in messages (table, column, row).
enum { kAsyncLobLabelSize = 160 };
// Result of a locator that is not initialised.
enum : rc_t { kRcNotInitialised = 57 };
// The output flag that sends values to the stream locator or the console.
enum : uint32_t { kLobToStream = 4 };
// Tells the caller that the disk file of the value it named iId (the
// caller's context pvCtx) took its name; called on the thread that
// completed the value. A failure (the caller could not record it) takes
// the name back: the file is removed and the value fails with that code.
typedef rc_t (*tLobFileDone)(void* pvCtx, uint64_t iId);

struct cAsyncLob {
  cOciSvc* oOciSvc;                // not owned
  cOciStmt* oOciStmt;              // the statement whose rows are read; not owned
  OCIEnv* envhp;                   // own environment (OCI_THREADED)
  cOciErr* oOciErr;
  cThread* oThread;                // own worker
  cSingleton* oSingleton;
  cPool* oOverlapPool;             // not owned; present: asynchronous
  uint64_t iBytes;                 // bytes written over the reader's life
  uint64_t* piTotalBytes;          // the caller's total, added to at free
  cStreamLocator* oStreamLocator;  // not owned, or null
  uint32_t iStdout;                // output flags (kLobToStream)
  uint32_t* pExitCode;             // the caller's exit-code holder for streams
  cMalloc* oMalloc;
  void* pvBuffer;                  // kAsyncLobBufSize bytes
  cPool* oPool;                    // where the reader goes back
  OCILobLocator* rLob;             // the locator handed in (the caller's)
  OCILobLocator* lobp;             // own descriptor: the copy that is read
  cFile* oFile;                    // output of the current value
  cFileReplace* oRep;              // its disk file under the temporary name, or null
  tLobFileDone rcDone;             // told of the current value's file, or null
  void* pvDoneCtx;
  uint64_t iDoneId;
  uint8_t iCsForm;
  uint16_t iCsId;
  // State of the value in progress.
  cOciSes* oOciSes;                // the session of the read, while held
  uint32_t iExitCode;              // the child's exit code of this output
  rc_t rcLast;                     // result of the last value (0 done)
  char szLabel[kAsyncLobLabelSize];  // names the value in messages ("" none)
  int32_t bWriteFailed;            // a piece of the value could not be written
};

// Makes a reader: own environment, error object, worker, buffer and LOB
// descriptor. oOciSvc and oOciStmt are asserted; the others may be null.
rc_t rcAsyncLob(cAsyncLob** oNew, cOciSvc* oOciSvc, cOciStmt* oOciStmt, cPool* oOverlapPool,
                uint64_t* piTotalBytes, cStreamLocator* oStreamLocator, uint32_t iStdout,
                uint32_t* pExitCode);
// The pool's item constructor: apvArgs holds the seven values after oNew of
// rcAsyncLob, in that order (integers as intptr_t).
rc_t rcAsyncLobInPool(void** ppvNew, void* const* apvArgs);
// Frees a reader (also a partly made one), adds its byte counter to the
// caller's total and clears *oObj.
void vAsyncLob(cAsyncLob** oObj);
// The pool's item destructor.
void vAsyncLobInPool(void** ppvObj);

// The text that names the next value in messages (cut to fit); null or ""
// names none.
void vSetAsyncLobLabel(cAsyncLob* oObj, const char* szLabel);
// Whom to tell when the disk file of the next value has taken its name:
// rcDone(pvCtx, iId) (null rcDone: nobody). Holds for that value only.
void vSetAsyncLobDone(cAsyncLob* oObj, tLobFileDone rcDone, void* pvCtx, uint64_t iId);

// Reads the value of rLob into "<szDir>/<szName>.<szExt>" (or the stream or
// the console, by the output flags). The caller took oObj from oPool; the
// reader goes back to oPool when the value is done, also on failure. With an
// overlap pool the read goes on on the reader's worker and this returns at
// once (its result then tells only about the start; the worker reports the
// read and records a failure as the process's caught failure). Without one
// the result is the read's.
rc_t rcReadAsyncLob(cAsyncLob* oObj, OCILobLocator* rLob, const char* szDir, const char* szName,
                    const char* szExt, uint8_t iCsForm, uint16_t iCsId, cPool* oPool);

// The reading routines (64-bit and 32-bit calls) and their piece callbacks.
rc_t rcGetLobFile2(void* pvObj);
rc_t rcGetLobFile1(void* pvObj);
sb4 iLobReadCbk2(void* ctxp, const void* bufp, oraub8 len, ub1 piece, void** changed_bufpp,
                 oraub8* changed_lenp);
sb4 iLobReadCbk1(void* ctxp, const void* bufp, ub4 len, ub1 piece);
// The completion: closes the output, gives back the session and returns the
// reader to its pool.
void vCompleteAsyncLob(void* pvObj);

// The output of one value (cAsyncLob) or of one column (cArrayedLobs): with
// kLobToStream in iStdout an output of the stream locator (named by szName
// and szExt), or the console without a locator; otherwise the disk file
// "<szDir>/<szName>.<szExt>" under a temporary name (*poRep, a cFileReplace
// of kind iKind) until rcCloseLobOutput names it, with the overlap pool and
// a cache of iCacheSize bytes. 15 when the path is too long, or
// cFileReplace's failure. *piBytes receives the bytes written at close,
// *piExitCode a child's exit code.
rc_t rcOpenLobOutput(cFile** oFile, cFileReplace** poRep, cSingleton* oSingleton, uint32_t iStdout,
                     cStreamLocator* oStreamLocator, cPool* oOverlapPool, uint32_t iCacheSize, uint32_t iKind,
                     const char* szDir, const char* szName, const char* szExt, uint64_t* piBytes,
                     uint32_t* piExitCode);
// The disk path of such an output, "<szDir>/<szName>.<szExt>" (null parts
// as empty), into szPath (kMaxPath bytes); 15 with the message when too long.
rc_t rcLobOutputPath(cSingleton* oSingleton, const char* szDir, const char* szName, const char* szExt,
                     char* szPath);
// Completes it and clears *oFile and *poRep (null: nothing): a disk file
// takes its name (a failure removes it: cFileReplace's 7, 44 or 19); a
// child that failed is 58, its exit code copied to *pCallerExitCode when
// given.
rc_t rcCloseLobOutput(cFile** oFile, cFileReplace** poRep, uint32_t iStdout, cStreamLocator* oStreamLocator,
                      uint32_t* piExitCode, uint32_t* pCallerExitCode);
// Drops it instead: a disk file's temporary is removed; a stream's reader
// sees the end as at a close (a failure there is only reported).
void vDropLobOutput(cFile** oFile, cFileReplace** poRep, uint32_t iStdout, cStreamLocator* oStreamLocator,
                    uint32_t* piExitCode, uint32_t* pCallerExitCode);

// Which routine the process uses (rcGetLobFile2 or rcGetLobFile1); null
// until the first reader is made.
typedef rc_t (*tGetLobFileFnc)(void* pvObj);
tGetLobFileFnc rcChosenGetLobFile();
