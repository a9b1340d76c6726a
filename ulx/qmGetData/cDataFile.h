/*
** cDataFile: the data files of one unload unit (its own file; the file
** shared by the pieces of a split table is not built here). A data file is
** written under a temporary name (cFileReplace) and takes its own name only
** when it is complete: at a switch (FILESIZE) for the file left behind, at
** the normal close for the last one. A unit that fails or is interrupted
** removes its temporary files, so no file under a final name ever holds a
** torn or partial record (an earlier file of that name stays as it was).
**
** File names: "<dir>/<base>.<DATAEXT>" while there is one file; after a
** switch the files are "<dir>/<base>_000001.<DATAEXT>", "_000002", ...,
** numbered in the order written, and the control file lists them all.
**
** Thread-safety: a unit's files are touched by the unit's worker only, under
** the unit lock. Preconditions: non-null unit (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cUnLoadUnit;
struct cFile;
struct cFileReplace;

enum { kMaxDataFiles = 1000000 };

// "<data-file directory>/<unit base name>[_n].<DATAEXT>" (n 0: no number)
// into szFinal (kMaxPath bytes); 15 when too long.
rc_t rcDataFilePath(cUnLoadUnit* oUnit, uint32_t n, char* szFinal);
// Creates a data file that will be named like file n under a temporary
// name (*poRep, *poFile; bytes counted into *piBytes), with the byte-order
// mark and (bHeader) the header line. Also for the shared data file.
// poMapping (optional) asks for the FILE_MAPPING mode: the view is handed
// back there (owned by the file).
rc_t rcCreateDataFileAt(cUnLoadUnit* oUnit, uint32_t n, bool bHeader, cFileReplace** poRep, cFile** poFile,
                        uint64_t* piBytes, char* szFinal, struct cFileMapping** poMapping = nullptr);
// Adds name n of an INFILE list (made in *poNames when null): the unit's
// data file n as iDataFileName names it.
rc_t rcAddDataFileName(cUnLoadUnit* oUnit, struct cVector** poNames, uint32_t n);
// The head of a data file or stream: the byte-order mark (a UTF-8 client,
// unless NOBYTEORDERMARK) and, with bHeader, the header line.
rc_t rcPutDataHead(cUnLoadUnit* oUnit, cFile* oFile, bool bHeader);
// The unit's stream locator (STREAM_LOCATOR with STDOUT set) in
// oUnit->oStream, made once before its LOB readers and files need it
// (freed with the unit); nothing without the text.
rc_t rcMakeUnitStream(cUnLoadUnit* oUnit);
// Opens one output "<szName>.<szExt>" of the unit's stream locator (one
// per data file, control file or LOB file), or standard output when the
// unit has none; *piBytes receives its bytes at the close, *piExit a
// child's exit code. A stop (Ctrl-C) while it waits for its reader leaves
// *poFile null and is no failure.
rc_t rcOpenStreamOut(cUnLoadUnit* oUnit, const char* szName, const char* szExt, cFile** poFile,
                     uint64_t* piBytes, uint32_t* piExit);
// Ends such an output (null: nothing): its reader sees the end, a child is
// waited for; a child that ended with a code other than 0 is 58.
rc_t rcCloseStreamOut(cUnLoadUnit* oUnit, cFile** poFile, const uint32_t* piExit);
// Opens the unit's files: the control file (cCtlFile) and the first data
// file, with the byte-order mark and the header line as the settings ask.
// With STDOUT bit 0 the data go to the unit's stream; with bit 1 the
// control file goes to the stream whole: before the data when they are
// streamed too or follow it (no DISCRETE), else at the normal close, once
// the data files are complete and its INFILE list final.
rc_t rcLocalOpenFile(cUnLoadUnit* oUnit);
// After each written array: adds its rows to the row base and, with
// DISCRETE and FILESIZE, switches to the next numbered file when the next
// array would pass the limit.
rc_t rcCheckAndSwitchDataFile(cUnLoadUnit* oUnit, uint32_t iRows);
// The switch itself (also for a directory switch of cDataFileDir).
rc_t rcLocalSwitchDataFile(cUnLoadUnit* oUnit);
// Normal close after the fetch: completes the data file and the control
// file under their own names; after an interruption both are dropped.
// A failed completion is a failed write (7).
rc_t rcLocalCloseFile(cUnLoadUnit* oUnit);
// Close after a failure: drops the temporary files. Safe after a normal
// close (does nothing then).
rc_t rcFinalClose(cUnLoadUnit* oUnit);
