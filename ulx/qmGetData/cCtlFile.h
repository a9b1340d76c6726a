/*
** cCtlFile: the loader control file of one unload unit. The unit writes the
** whole file when it opens its files (before the first row): the head
** (rcPreCreCtrl), one field per column record in the order of the column
** list (rcOnFieldListAsVar), and the end (rcPostCreCtrl). Without DISCRETE
** the rows follow in the same file after "BEGINDATA". The file is written
** under a temporary name (cFileReplace) and takes its own name when the
** unit closes normally (vLocalModCtrlFile), so an interrupted or failed unit
** never leaves a control file that looks complete; when the data went into
** several numbered files the file is written anew with the whole INFILE
** list at that moment.
**
** Control files are written only while the settings' bWriteCtlFile is 1.
** Everything here works on the unit's data-file record (cDataFile.h).
** Thread-safety: a unit's own control file is touched by that unit only.
** Preconditions: non-null record (asserted); the column layout is done.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct tDataFile;
struct cFile;
struct tUnitColumn;

// The control file's own path (kMaxPath bytes).
rc_t rcCtlFilePath(const tDataFile* rFile, char* szPath);
// Creates the control file under its temporary name (rFile->oCtlRep and
// oCtlFile) and writes head, fields and end; it stays open (without
// DISCRETE the rows follow).
rc_t rcPreCreCtrl(tDataFile* rFile);
// The whole text of the control file (head, fields, end) into oFile.
rc_t rcWriteCtrlText(tDataFile* rFile, cFile* oFile);
// The field list (one field per column that is not virtual), in its
// external-table form while rFile->bExtTbl is set.
rc_t rcWriteFieldList(tDataFile* rFile, cFile* oFile);
// One INFILE clause: szName, or the unit's data file when null.
rc_t rcPutInfileClause(tDataFile* rFile, cFile* oFile, const char* szName);
// One field of the variable format.
rc_t rcOnFieldListAsVar(tDataFile* rFile, cFile* oFile, const tUnitColumn* rCur, uint32_t iIndex);
// One field of the fixed format at position *piPos (from 1), which then
// moves past the field.
rc_t rcOnFieldListAsFix(tDataFile* rFile, cFile* oFile, const tUnitColumn* rCur, uint32_t iIndex,
                        uint64_t* piPos);
// The name of numbered data file n as an INFILE list names it (n 0: the
// unnumbered first file); returns its length, -1 when it does not fit.
int iDataFileName(const tDataFile* rFile, char* szOut, size_t iOut, uint32_t n);
// Close-time work of a unit that completed: the file anew with the INFILE
// list when there were several data files, then its own name. A failure
// (7 for a failed write) is stored in *prc (kept when already set).
void vLocalModCtrlFile(rc_t* prc, tDataFile* rFile);
// Drops the temporary control file of a unit that did not complete.
void vDropCtrlFile(tDataFile* rFile);
