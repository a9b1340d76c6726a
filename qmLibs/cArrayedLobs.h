/*
** cArrayedLobs: writes every value of one LOB column of a unit into one
** secondary data file, value after value in row order, each after its
** length, in the form the loader reads back:
**   BLOB, BFILE  the length in bytes, 4 bytes little-endian, then the bytes;
**   CLOB, NCLOB  the byte order mark FE FF once at the start (unless the
**                caller says not to), then per value the length in
**                characters as ten decimal digits in UTF-16 big-endian (20
**                bytes), then the value in UTF-16 big-endian.
** A null value is written as an empty value (length 0). Each fetched array
** of locators is read with one OCILobArrayRead call.
**
** A disk file is written under a temporary name beside its own
** (cFileReplace) and takes that name only when rcCloseArrayedLobs completes
** it; vDropArrayedLobs removes it instead, so the name never shows a file
** that lacks values. A stream cannot be taken back: both end it.
**
** The length is written before the value, from the length taken just
** before the read. A value whose length changed in between (a BFILE whose
** file was rewritten) would leave a length that does not match the bytes
** after it: that is reported as a failure of the read (result 7), never
** left in the file as if it were sound.
**
** Ownership: rcArrayedLobs makes the writer and opens its output (a partly
** made one stays in *oNew for vArrayedLobs or vDropArrayedLobs);
** rcCloseArrayedLobs, vArrayedLobs or vDropArrayedLobs frees it. The service object, the stream locator and the caller's counters are
** not owned.
** Thread-safety: one writer belongs to the worker of its unit.
** Preconditions: the client library is bound; iNumIters is not 0.
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cOciSvc;
struct cOciErr;
struct cPool;
struct cFile;
struct cFileReplace;
struct cStreamLocator;

enum {
  kArrayedLobBufSize = 1024,   // the read buffer of each row
  kArrayedLobDigits = 10,      // digits of a character length
};
// The byte amount of a row before it is read: everything.
constexpr uint64_t kArrayedLobReadAll = 4294967294u;

struct cArrayedLobs {
  cOciSvc* oOciSvc;                // not owned
  cOciErr* oOciErr;                // the service object's error object, not owned
  cSingleton* oSingleton;
  uint64_t iBytes;                 // bytes written
  uint64_t* piTotalBytes;          // the caller's total, added to at free
  cStreamLocator* oStreamLocator;  // not owned, or null
  uint32_t iStdout;                // output flags (kLobToStream of cAsyncLob.h)
  uint32_t* pExitCode;             // the caller's exit-code holder for streams
  cMalloc* oMalloc;
  char* szPrefix;                  // kArrayedLobDigits + 1 bytes
  uint8_t* wszPrefix;              // 2 * kArrayedLobDigits + 1 bytes, UTF-16BE
  cFile* oFile;                    // the secondary data file (oRep's for a disk file)
  cFileReplace* oRep;              // a disk file under its temporary name, else null
  uint8_t iCsForm;
  uint16_t iCsId;
  uint32_t iNumIters;
  // Per-row arrays of iNumIters entries.
  oraub8* aiByteAmts;
  oraub8* aiCharAmts;
  oraub8* aiOffsets;
  void** apvBufs;
  oraub8* aiBufLens;
  int64_t* aiPending;              // -1: the row's length is not written yet
  int64_t* aiLengths;              // the row's length, -1 until measured
  cPool* oOverlapPool;             // "cArrayedLobs:OverlapPool"
  OCILobLocator* lobEmpty;         // stands in for null values
  OCILobLocator** alobSaved;       // the locators of null rows, while replaced
  // State of the array in progress.
  uint32_t iCurRow;                // the row pieces arrive for (from 1), 0 none
  uint64_t iDelivered;             // its bytes so far
  uint32_t iExitCode;              // the child's exit code of a stream
  rc_t rcCbk;                      // the callback's failure, 0 none
  // The longest value the reader of the file accepts (in the units of the
  // length: bytes, or characters of text; UINT64_MAX: any); the row (from
  // 0) of the last call's value that was longer.
  uint64_t iMaxLength;
  uint32_t iTooLongRow;
};

// Makes the writer and opens "<szDir>/<szName>.<szExt>" (or the stream or
// the console by iStdout), with iCacheSize for the output's cache and the
// overlap blocks. For a character column (iCsForm 1 or 2) the output starts
// with FE FF unless bNoBom. oOciSvc and a non-zero iNumIters are asserted.
rc_t rcArrayedLobs(cArrayedLobs** oNew, cOciSvc* oOciSvc, uint64_t* piTotalBytes,
                   uint32_t iCacheSize, cStreamLocator* oStreamLocator, uint32_t iStdout,
                   uint32_t* pExitCode, const char* szDir, const char* szName, const char* szExt,
                   uint8_t iCsForm, uint16_t iCsId, uint32_t iNumIters, uint32_t bNoBom);
// A value longer than iMaxLength (UINT64_MAX, the default: any length)
// fails the array it is in
// before anything of that array is written: 8, with the message, and its
// row in oObj->iTooLongRow.
void vSetArrayedLobsMaxLength(cArrayedLobs* oObj, uint64_t iMaxLength);
// Reads and writes the first iNumRows values of the fetched locators rLob
// with their indicators nInd (asserted) on the service context svchp. The
// array is as it was when this returns, also on failure.
rc_t rcWriteLobValueToSdf(cArrayedLobs* oObj, uint32_t iNumRows, OCILobLocator** rLob,
                          const sb2* nInd, OCISvcCtx* svchp);
// Writes the length of row iRow (from 0) and marks it written; 7 when the
// write fails.
rc_t rcPreLobReadToFile(cArrayedLobs* oObj, uint32_t iRow);
// Completes the output (a disk file: its tail written and synced, then
// renamed to its own name; a stream: ended, a failed child reported), frees
// the writer, adds its byte counter to the caller's total and clears *oObj.
// Returns the completion's result (7 for a tail or sync that failed, 19 for
// the rename; the file is then removed).
rc_t rcCloseArrayedLobs(cArrayedLobs** oObj);
// rcCloseArrayedLobs for a caller that cannot take its result: a failure
// becomes the process's caught failure.
void vArrayedLobs(cArrayedLobs** oObj);
// Frees the writer without completing it: a disk file is removed (an older
// file of its name stays as it was), a stream is ended. Null is ignored.
void vDropArrayedLobs(cArrayedLobs** oObj);
