/*
** qmValueFiles: the value files of an unload unit, one file per LOB, LONG
** or LONG RAW value, "<unit>_R<10 digits: row>_C<4 digits: column>.<ext>"
** beside the data files, and the record of those that are complete under
** their names. Each value file is written under a temporary name and named
** when its value is whole (cAsyncLob for LOB values, qmRowFormat for LONG
** values); it is then recorded here, so that when its unit fails or is
** interrupted the value files go with the data and control files
** (cDataFile, cSfc), as those whose records name them are gone.
**
** A unit with data files of its own keeps the record of its own values
** (tUnitLobs); the pieces of a table that share one data file share the
** file's record (cSfc), whose files go when the table's data file is
** dropped, by whichever piece ends last. A file is recorded as 8 bytes
** (row, column, kind of extension), not by its name; the record keeps what
** its names are made from, so that it needs no unit to remove them.
**
** Ownership: the record is embedded in its holder and owns its list; its
** lock is the table lock (not owned). Thread-safety: a unit adds from its
** worker, LOB readers from theirs; every call takes the lock itself but
** vValueFilesStart (before any value) and vFreeValueFiles (after the
** last). Preconditions (asserted): non-null record.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cCriticalSection;
struct cVector;
struct tUnitLayout;
struct tUnitColumn;

// The extension of a value file: EXTNAMECLOB, EXTNAMEBLOB, or "bfl" (a
// LONG or LONG RAW value named as a BFILE, LONGTRANSIT 2).
enum : uint32_t { kValueExtClob = 0, kValueExtBlob = 1, kValueExtBfile = 2 };

struct tValueFiles {
  cCriticalSection* oLock;           // the table lock (not owned); null before the start
  cVector* oDone;                    // one 8-byte id per file complete under its name
  char szDir[kMaxPath];              // where the files are
  char szBase[64];                   // their base name: the unit's, the table's for a shared data file
  char aszExt[2][kMaxPath];          // EXTNAMECLOB and EXTNAMEBLOB
};

// Sets the record up for the files "<szDir>/<szBase>_R..._C....<ext>"
// (szExtClob and szExtBlob the extensions of kValueExtClob and
// kValueExtBlob), before any value is written. Texts are copied (cut to
// fit: a unit's names were checked against the path limits before).
void vValueFilesStart(tValueFiles* rFiles, cCriticalSection* oLock, const char* szDir, const char* szBase,
                      const char* szExtClob, const char* szExtBlob);
// The kind of extension of a value file of column rCur (a LOB column, or a
// LONG one whose values go to files), and its text in the layout.
uint32_t iValueFileExt(const tUnitLayout* oUnit, const tUnitColumn* rCur);
const char* szValueFileExt(const tUnitLayout* oUnit, uint32_t iExt);
// The name "<szBase>_R<iRowNumber: 10 digits>_C<iCol + 1: 4 digits>.<szExt>"
// into szOut (kMaxPath bytes); false when it does not fit (szOut empty).
bool bValueFileName(char* szOut, const char* szBase, uint64_t iRowNumber, uint32_t iCol, const char* szExt);
// The id under which the file of row iRowNumber (from 1), column iCol
// (from 0) with extension iExt is recorded.
uint64_t iValueFileId(uint64_t iRowNumber, uint32_t iCol, uint32_t iExt);
// Records a file that has taken its name. When it cannot be recorded (no
// memory: the message, 5) the file is removed again, so that no file the
// unit could not take back stays. A record never started (the formatter
// used alone) records nothing.
rc_t rcAddValueFile(tValueFiles* rFiles, uint64_t iId);
// The same as a LOB reader's report (cAsyncLob's tLobFileDone; pvFiles is
// the record).
rc_t rcValueFileDone(void* pvFiles, uint64_t iId);
// Removes every file recorded and forgets them (a failed or interrupted
// unit, a dropped shared data file).
void vRemoveValueFiles(tValueFiles* rFiles);
// Forgets the files (they keep their names) and frees the list.
void vFreeValueFiles(tValueFiles* rFiles);
