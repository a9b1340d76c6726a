/*
** qmUnitLobs: the LOB columns (CLOB, NCLOB, BLOB, BFILE) of an unload unit.
** Their values never go into the record: each fetched value is a locator
** in the column's values array, the record holds the name of the file the
** value goes to ("NONE" for NULL; a BFILE its directory alias and file
** name), and after each fetched array the values themselves are read into
** those files by the unit's readers (the pool "cAsyncLob", qmLibs'
** cAsyncLob). The unit (cUnLoadUnit) calls, in this order:
**   rcPreRepeatAllocLob   after the defines: the reader pool and one more
**                         session per reader; then the locators of every
**                         LOB column (rcOnRepeatAllocLob);
**   rcWriteLobValues      after each fetched array, before its rows count;
**   rcWaitLobValues       before its files are closed: every value done;
**   vPostRepeatFreeLob    at destroy: readers, sessions and locators go.
** The layout side (qmUnitColumn) takes the LOB clause of a CLOB column's
** control-file field from vSetLobClause.
**
** With STDOUT bit 2 each value goes to an output of the unit's stream
** (STREAM_LOCATOR, named like its file), or standard output without one.
** With NUM_ASYNCLOBS set the values are read on the readers' own threads,
** NUM_ASYNCLOBS of them at once, while the unit fetches on; without it one
** reader reads each value on the unit's thread. A reader that fails records
** the process's caught failure (the unit then drops its files).
**
** Ownership: the unit embeds one tUnitLobs; the pools and the descriptors
** are its own. Thread-safety: called on the unit's worker only; the readers
** touch only their own value, the byte counter under the pool's rule (added
** at free). Preconditions (asserted): non-null unit and layout.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cUnLoadUnit;
struct cPool;
struct tUnitLayout;
struct tUnitColumn;

struct tUnitLobs {
  cPool* oReaders;      // "cAsyncLob", or null (no LOB column)
  cPool* oOverlap;      // the readers' write blocks (NUM_ASYNCLOBS set), or null
  int32_t iReaders;     // readers, and sessions added to the session pool
  int32_t bSessions;    // the session pool was enlarged by iReaders
  uint64_t iBytes;      // bytes of the value files (added as readers go)
  uint32_t iExitCode;   // the readers' exit-code holder (STDOUT bit 2: their streams)
};

// The reader pool, the larger session pool and the locators of every LOB
// column (after rcDefineColumns); nothing for a unit without LOB columns.
rc_t rcPreRepeatAllocLob(cUnLoadUnit* oUnit);
// Array-size locators of one LOB column into its values array.
rc_t rcOnRepeatAllocLob(cUnLoadUnit* oUnit, tUnitColumn* rCur, uint32_t iIndex);
// Reads the values of the first iRows rows of the fetched array into their
// files (CLOB, NCLOB, BLOB; NULL values and BFILEs have none), while the
// continue flag is set.
rc_t rcWriteLobValues(cUnLoadUnit* oUnit, uint32_t iRows);
// Waits until every reader is back (a reader's failure is caught by the
// process and clears the continue flag).
rc_t rcWaitLobValues(cUnLoadUnit* oUnit);
// Readers, the added sessions and the locators go (also after a failure).
void vPostRepeatFreeLob(cUnLoadUnit* oUnit);

// A value file is named "<unit>_R<10 digits>_C<4 digits>.<EXTNAMEBLOB or
// EXTNAMECLOB>": with the data files' extension, "ctl" (control files and
// their "bak" copies) or the loader's "log", "bad" and "dsc", a table named
// like a value file would share that file with it. Such an extension is
// refused (the message, 8) before any unit starts.
struct tC1021Settings;
struct cSingleton;
rc_t rcCheckValueFileExts(cSingleton* oSingleton, const tC1021Settings* rSet);

// The LOB clause of a CLOB or NCLOB field of the control file into
// rCur->szLobClause (empty for others): with the national character set
// " CHARACTERSET <the column's> BYTEORDER BIG BYTEORDERMARK NOCHECK" (the
// values are written in it), else " BYTEORDERMARK NOCHECK" with a UTF-8
// client. 0, or the character-set name lookup's failure.
rc_t rcSetLobClause(tUnitLayout* oUnit, tUnitColumn* rCur);

// The directory alias and file name of a fetched BFILE locator (the
// layout's rcBfileName; oCtx is the unit).
rc_t rcUnitBfileName(void* oCtx, void* pLocator, char* szDir, uint32_t* piDir, char* szFile,
                     uint32_t* piFile);
