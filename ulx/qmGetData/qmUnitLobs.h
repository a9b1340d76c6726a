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
**
** With MERGE_LOBS_INTO_SDF the values of each CLOB or BLOB column go
** instead, value after value with their lengths, into one merged LOB file
** of the column (qmLibs' cArrayedLobs), "<unit>_C<4 digits: column>.<EXTNAMEBLOB
** or EXTNAMECLOB>" in the output directory, and the record holds "have" or
** "NONE". There are no readers then: each fetched array is read at once,
** after its records are written (rcWriteMergeLobs), so that the values
** stand in the order of the records. The files are written under temporary
** names and take their own names together with the unit's data file
** (rcCompleteMergedLobs from its close), or are dropped with it
** (vDropMergedLobs): a unit that fails leaves none of them under its name.
** The pieces of a table that share one data file (cSfc) share its merged
** files too: the first piece to open makes them, every piece writes its
** records and their values under the table lock, and the piece that ends
** last completes or drops them with the data file. A table whose pieces
** write data files of their own is refused (8): its pieces would each need
** the one merged file of a column.
**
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
#include "ulx/qmGetData/qmValueFiles.h"

struct cUnLoadUnit;
struct cPool;
struct cArrayedLobs;
struct tUnitLayout;
struct tUnitColumn;

// The merged LOB files of a unit, or of the pieces sharing a data file: one
// writer per LOB column, in the order of the LOB columns (none for a BFILE
// column), with the name each file takes. Files complete under their names
// are counted in iDone (the first iDone entries), so that a drop removes
// them too. With STDOUT bit 2 each file is an output of the stream: a child
// of an "ipc_pipe" stream holds three stream workers for as long as the
// file is open, so the record adds them to the run's pool while it holds
// files and gives them back when it is freed. The record outlives the
// piece that made it (a shared data file's): what its writers report goes
// to its own exit-code holder. Owned by its holder (tUnitLobs or cSfc);
// touched under the unit lock.
struct tMergedLobs {
  struct cMalloc* oMalloc;   // of the arrays
  uint32_t nFiles;           // entries: the LOB columns
  cArrayedLobs** aFiles;     // the writers (owned), or null before they are made
  char (*aszPaths)[kMaxPath];  // the names they take ("" for none, or a stream)
  uint32_t iDone;            // entries completed under their names
  cPool* oThreads;           // the stream workers' pool grown for the files, or null
  int32_t iThreads;          // workers added to it
  uint32_t iExitCode;        // the writers' streams' exit-code holder
};

struct tUnitLobs {
  cPool* oReaders;      // "cAsyncLob", or null (no LOB column)
  cPool* oOverlap;      // the readers' write blocks (NUM_ASYNCLOBS set), or null
  int32_t iReaders;     // readers, and sessions added to the session pool
  int32_t bSessions;    // the session pool was enlarged by iReaders
  uint64_t iBytes;      // bytes of the value files (added as readers go)
  uint32_t iExitCode;   // the readers' exit-code holder (STDOUT bit 2: their streams)
  tMergedLobs rMerged;  // the unit's own merged LOB files (not a shared data file's)
  tValueFiles rValues;  // the unit's own value files, LONG ones too (not a shared data file's)
};

// The reader pool, the larger session pool and the locators of every LOB
// column (after rcDefineColumns); nothing for a unit without LOB columns.
rc_t rcPreRepeatAllocLob(cUnLoadUnit* oUnit);
// Array-size locators of one LOB column into its values array.
rc_t rcOnRepeatAllocLob(cUnLoadUnit* oUnit, tUnitColumn* rCur, uint32_t iIndex);
// Reads the values of the first iRows rows of the fetched array into their
// files (CLOB, NCLOB, BLOB; NULL values and BFILEs have none), while the
// continue flag is set. Each file takes its name when its value is whole
// and is recorded then with the unit's value files (qmValueFiles).
rc_t rcWriteLobValues(cUnLoadUnit* oUnit, uint32_t iRows);
// Waits until every reader is back (a reader's failure is caught by the
// process and clears the continue flag).
rc_t rcWaitLobValues(cUnLoadUnit* oUnit);
// Readers, the added sessions and the locators go (also after a failure);
// the record of the unit's own value files is freed (the files completed
// with the unit keep their names).
void vPostRepeatFreeLob(cUnLoadUnit* oUnit);

// Merged LOB files (MERGE_LOBS_INTO_SDF), called by rcPreRepeatAllocLob
// before the control file is written: refuses a piece of a table whose
// pieces write data files of their own (the message, 8), then names the
// file of every CLOB and BLOB column (rcCreateLobSdfName: szFName
// "<unit>_C<column as 4 digits>", szLobExt EXTNAMEBLOB or EXTNAMECLOB).
rc_t rcPreRepeatCreateMergeLobs(cUnLoadUnit* oUnit);
rc_t rcCreateLobSdfName(cUnLoadUnit* oUnit, tUnitColumn* rCur, uint32_t iIndex);
// After the unit's files are open, under the unit lock: the writers of its
// merged files, each under its temporary name (rcOnRepeatCreateMergeLobs
// per LOB column, iLob its index among the LOB columns). The first piece of
// a shared data file makes them; the later pieces take them.
rc_t rcOpenMergeLobs(cUnLoadUnit* oUnit);
rc_t rcOnRepeatCreateMergeLobs(cUnLoadUnit* oUnit, tUnitColumn* rCur, uint32_t iLob);
// After the records of a fetched array are written: the values of its
// first iRows rows into each merged file (a shared data file's under the
// unit lock, held by the caller together with the records' write).
rc_t rcWriteMergeLobs(cUnLoadUnit* oUnit, uint32_t iRows);
// Completes every merged file under its name (nothing without any). A
// failure (7, or 19 for a rename) leaves the rest for vDropMergedLobs.
rc_t rcCompleteMergedLobs(tMergedLobs* rMerged);
// Drops the merged files: temporaries removed, files already completed
// under their names removed too; frees the record's arrays.
void vDropMergedLobs(tMergedLobs* rMerged);
// Frees the record: files completed keep their names, the others are
// dropped. Nothing for a record without files.
void vFreeMergedLobs(tMergedLobs* rMerged);
// The stream locator (STDOUT bit 2) through which the writers' streams
// end: a live unit's before rcCompleteMergedLobs, null before a drop that
// no unit makes (the streams are then only ended). The writers of a shared
// data file are made with the first piece's locator, which goes with that
// piece.
struct cStreamLocator;
void vSetMergedLobsStream(tMergedLobs* rMerged, cStreamLocator* oStream);

// A value file is named "<unit>_R<10 digits>_C<4 digits>.<EXTNAMEBLOB or
// EXTNAMECLOB>": with the data files' extension, "ctl" (control files and
// their "bak" copies) or the loader's "log", "bad" and "dsc", a table named
// like a value file would share that file with it. Such an extension is
// refused (the message, 8) before any unit starts.
struct tC1021Settings;
struct cSingleton;
rc_t rcCheckValueFileExts(cSingleton* oSingleton, const tC1021Settings* rSet);

// MERGE_LOBS_INTO_SDF needs the client's array read of LOBs (release 10.2
// on): without it the message and 8. 0 otherwise.
rc_t rcCheckMergeLobsClient(cSingleton* oSingleton, const tC1021Settings* rSet);

// The LOB clause of a CLOB or NCLOB field of the control file into
// rCur->szLobClause (empty for others): merged, " CHARACTERSET AL16UTF16
// BYTEORDER BIG BYTEORDERMARK CHECK" (NOCHECK with NOBYTEORDERMARK); else
// with the national character set " CHARACTERSET <the column's> BYTEORDER
// BIG BYTEORDERMARK NOCHECK" (the values are written in it), else
// " BYTEORDERMARK NOCHECK" with a UTF-8 client. 0, or the character-set
// name lookup's failure.
rc_t rcSetLobClause(tUnitLayout* oUnit, tUnitColumn* rCur);

// The directory alias and file name of a fetched BFILE locator (the
// layout's rcBfileName; oCtx is the unit).
rc_t rcUnitBfileName(void* oCtx, void* pLocator, char* szDir, uint32_t* piDir, char* szFile,
                     uint32_t* piFile);
