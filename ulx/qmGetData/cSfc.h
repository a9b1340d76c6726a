/*
** cSfc: the one data file that all pieces of a split table write (the
** pieces of a table split without own data files). The first piece to open
** creates the file (under a temporary name, cFileReplace) and every later
** opener writes into it; each array of records is written under the table
** lock, so the records of different pieces interleave array by array and
** never within a record. FILESIZE switches the file for all pieces at once
** (numbered names, as a unit's own files).
**
** The file is completed by the piece that ends last, counted against the
** pieces the splitter announced before any started: there is one count of
** users for the physical file, so it is closed exactly once, never before a
** late piece has written, and no piece ever waits for another. When any
** piece fails or is interrupted the last one drops the file instead, so no
** file under a final name ever holds a torn or partial set of records. The
** completion writes the table's control file ("<table>.ctl", or completes
** it without DISCRETE, where the records follow BEGINDATA in it). The
** table's merged LOB files (MERGE_LOBS_INTO_SDF, qmUnitLobs) are shared
** the same way: made by the first piece to open, completed before the data
** file by the last one, or dropped with it; so are the value files of its
** LOB and LONG values, whose names take the shared row numbers: the
** pieces record them in the file's record (qmValueFiles), started by the
** first opener, and they are removed when the file is dropped.
**
** With STDOUT bit 0 the pieces' records go to one output of the stream
** (STREAM_LOCATOR) instead, opened by the first piece and ended by the last;
** without DISCRETE, bit 1 sends the control file and the records after it
** there. A stream cannot take back what it sent: when a piece fails, its
** reader is told the end and the run fails.
**
** Ownership: one per table record (cC1021.h), made when a table is split
** into a shared file, freed with the record after every unit has ended
** (a file never completed is removed then). Thread-safety: all calls but
** the creation and vExpectSfc run under the table lock, which the caller
** holds unless a function says otherwise.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/qmUnitLobs.h"

struct cSingleton;
struct cCriticalSection;
struct cFile;
struct cFileReplace;
struct cVector;
struct tDataFile;

struct cSfc {
  cSingleton* oSingleton;
  cCriticalSection* oLock;    // the table lock (not owned)
  uint32_t iExpected;         // pieces announced by the splitter
  uint32_t iEnded;            // pieces that have ended, whatever the way
  uint32_t iOpens;            // pieces that have opened the file
  uint32_t bIncomplete;       // a piece ended without completing
  cFileReplace* oRep;         // the current file under its temporary name
  cFile* oFile;               // its cFile (oRep's), or the stream (own)
  int32_t bStreamed;          // oFile is an output of the stream (STDOUT)
  uint32_t iStreamExit;       // the stream child's exit code
  char szFinalPath[kMaxPath]; // the name it takes when complete
  char szDataFileDir[kMaxPath];
  char szFirstDir[kMaxPath];  // the directory of the first file
  uint32_t iAuxIndex;
  cVector* oNames;            // INFILE names once the file switched
  uint32_t iDoneFiles;        // data files complete under their own names
  const char* szOutputDir;    // the run's output directory (the controller's)
  char szDataExt[kMaxPath];   // DATAEXT: with it, the names of the done files
  uint64_t iFileBytes;        // bytes of all its files
  uint64_t iSizeCounter;      // switch decision
  uint64_t iRowBase;          // rows handed out so far (the shared row counter)
  tMergedLobs rMerged;        // the table's merged LOB files, or none
  tValueFiles rValues;        // the value files of all pieces complete under their names
};

rc_t rcNewSfc(cSfc** oNew, cCriticalSection* oLock);
// Frees the record; a file never completed is removed.
void vSfc(cSfc** oObj);
// Main thread, before the pieces start: n more pieces will use the file.
void vExpectSfc(cSfc* oObj, uint32_t n);
// Main thread: n announced pieces never started; takes the lock itself.
// When no piece runs any more the table is incomplete: its files go, the
// numbered ones already complete under their names too.
void vCancelSfc(cSfc* oObj, uint32_t n);
// The unit's open: the first opener creates the file.
rc_t rcSfcOpen(tDataFile* rFile);
// The row base of the unit's next array of iRows rows.
void vSfcRowBase(tDataFile* rFile, uint32_t iRows);
// Writes n bytes of the unit's records as one piece, counted as the unit's
// own bytes (iDataFileBytes); takes the lock itself.
rc_t rcSfcWrite(tDataFile* rFile, const void* pv, uint32_t n);
// After an array: switches the file when FILESIZE asks for it.
rc_t rcSfcCheckSwitch(tDataFile* rFile);
// The switch itself (also for a directory switch).
rc_t rcSfcSwitch(tDataFile* rFile);
// The end of a piece, once per piece: the last one completes the file and
// writes the control file when every piece completed, else removes it.
rc_t rcEndSfc(tDataFile* rFile, bool bCompleted);
