/*
** cAllSource: the stored source of one named PL/SQL unit (all_source),
** read per unit by one statement prepared at creation and run again with
** the unit's name and type, and written as
**   "create or replace " + the source as stored (CR LF line ends),
**   a line "/", the line "show errors <type> <name>;"
** or, for a unit without source lines, "-- No PL/SQL source codes.".
** The source is written as stored: blank lines and blanks inside literals
** stay; only a closing "/" line of the stored text is left out (the writer
** adds its own), and with the source bit of SQLFMT a text with "begin" ..
** "end;" is reflowed by the formatter. A source line that SQL*Plus would
** run as a command ("#...", a lone ".") gets a warning.
**
** Used by cOutputOrderPls for both passes of the named PL/SQL units.
** Ownership: made by rcAllSource, freed by vAllSource; rStmtStyle is
** borrowed and must outlive the module.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct tStmtStyle;
struct cAllSource;

// rStmtStyle: the formatter's style (required); iSqlFmt: the SQLFMT bits.
rc_t rcAllSource(cAllSource** oNew, cOciSvc* oOciSvc, cFile** pFp, tStmtStyle* rStmtStyle, uint32_t iSqlFmt);

// Writes the unit szObjectName of type szObjectType (lower case, as
// "package body"; both non-empty) into *pFp. Does nothing once the
// continue flag is clear. Results: 0; 7 a failed write; 26 a name or type
// too long for the statement's binds, or a line cut by the server; the
// formatter's code after "Error - 文の整形に失敗したオブジェクト: ..."; 5.
rc_t rcRptAllSource(cAllSource* oObj, const char* szObjectName, const char* szObjectType);

void vAllSource(cAllSource** oObj);
