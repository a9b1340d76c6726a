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
// Removes the first n data files of an INFILE list (names as
// iDataFileName makes them: bare names stand in the output directory).
void vRemoveListedDataFiles(cUnLoadUnit* oUnit, const struct cVector* oNames, uint32_t n);
// Opens the unit's files: the control file (cCtlFile) and the first data
// file, with the byte-order mark and the header line as the settings ask.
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
