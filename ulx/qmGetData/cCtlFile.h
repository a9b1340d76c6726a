/*
** cCtlFile: the loader control file of one unload unit. The unit writes the
** whole file when it opens its files (before the first row): the head
** (rcPreCreCtrl), one field per column record in the order of the column
** list (rcOnFieldListAsVar), and the end (rcPostCreCtrl). Without DISCRETE
** the rows follow in the same file after "BEGINDATA". The file is written
** under a temporary name and takes its own name when the unit closes
** normally (vLocalModCtrlFile), so an interrupted or failed unit never
** leaves a control file that looks complete; when the data went into
** several numbered files the INFILE list is written anew at that moment.
**
** Control files are written only while gWriteCtlFile is 1.
** Thread-safety: a unit's own control file is touched by that unit only.
** Preconditions: non-null unit (asserted); the column layout is done.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cUnLoadUnit;
struct cFile;
struct tUnitColumn;

// The control file's own path and its temporary path (kMaxPath bytes each).
rc_t rcCtlFilePaths(const cUnLoadUnit* oUnit, char* szPath, char* szTmpPath);
// Creates the temporary control file (oUnit->oCtlFile) and writes head,
// fields and end. Without DISCRETE the file stays open for the rows.
rc_t rcPreCreCtrl(cUnLoadUnit* oUnit);
// The whole text of the control file (head, fields, end) into oFile.
rc_t rcWriteCtrlText(cUnLoadUnit* oUnit, cFile* oFile);
// One INFILE clause: szName, or the unit's data file when null.
rc_t rcPutInfileClause(cUnLoadUnit* oUnit, cFile* oFile, const char* szName);
// One field of the variable format.
rc_t rcOnFieldListAsVar(cUnLoadUnit* oUnit, cFile* oFile, const tUnitColumn* rCur, uint32_t iIndex);
// The name of numbered data file n as an INFILE list names it (n 0: the
// unnumbered first file); returns its length, -1 when it does not fit.
int iDataFileName(const cUnLoadUnit* oUnit, char* szOut, size_t iOut, uint32_t n);
// Close-time work of a unit whose data went to data files: the INFILE list
// when there were several files, then the rename to the own name. A
// failure is stored in *prc (kept when already set).
void vLocalModCtrlFile(rc_t* prc, cUnLoadUnit* oUnit);
// Removes the temporary control file of a unit that did not complete.
void vDropCtrlFile(cUnLoadUnit* oUnit);
