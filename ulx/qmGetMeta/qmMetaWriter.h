/*
** qmMetaWriter: the small text helpers that every writer of the schema
** extractor shares: guarded writes to a script (a failed write ends the
** progress line and becomes result 7), long dictionary texts written with
** CR LF line ends, the comment block before each object, the per-object
** files of METADIV with their run-wide set of file names, a set of names
** for the partition writers, the cleaner of view, trigger and
** materialized-view texts, and the column-id prefix of PRINTCOLID.
**
** Used by the getmeta driver (qmGetMeta.cpp), the module frame
** (cDictModule.h) and every dictionary module of ulx/qmGetMeta and
** ulx/qmGetFkrb.
**
** Ownership: cMetaDiv is made by rcMetaDiv and freed by vMetaDiv; texts
** returned through an out-pointer belong to the caller (free()).
** Thread-safety: none needed; the extractor runs on the main thread.
** szColumnIdPrefix returns a per-thread buffer that the next call on the
** same thread overwrites.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qmLibs/qmBase.h"

struct cFile;
struct cSingleton;

// An object name between the connection's name quote (a double quote with
// NMENCLS, else nothing), for a "%s%s%s" in a format:
//   rcMetaPrintf(f, "drop table %s%s%s;\r\n", QM_ENCL(oOciSvc, szName));
#define QM_ENCL(oOciSvc, szName) (oOciSvc)->szNmEncls, (szName), (oOciSvc)->szNmEncls

// Guarded writes. A failed write prints a line feed to the output stream
// (ending a progress line), the abnormal-end line, and returns 7.
rc_t rcMetaPrintf(cFile* oFile, const char* szFmt, ...) QM_PRINTF(2, 3);
rc_t rcMetaPuts(cFile* oFile, const char* szText);
// A text read from the dictionary, with each LF (and each lone CR) written
// as CR LF. No memory: 5.
rc_t rcMetaPutsCrLf(cFile* oFile, const char* szText);

// A text written inside a "/* ... */" comment so that it cannot end it:
// each "*/" is written "* /", each CR or LF a blank (a quoted name or a
// fetched value may hold them; the rest of the line would run as SQL).
rc_t rcMetaPutsInComment(cFile* oFile, const char* szText);

// The comment block before one object:
//   "/*\r\n", " * <tag>: <nnnnnn>. <name>\r\n", " */\r\n"
// (the name written by rcMetaPutsInComment).
// szObjTyp (four letters) and szFileName must not be empty (asserted).
rc_t rcRptObjHeader(cFile* oFile, const char* szObjTyp, uint32_t iSeq, const char* szFileName);

// The reports every top-level object gets after its statements: its
// grants, its audit options and, while work goes on (Ctrl-C not pressed),
// its audit trail (oSingleton's continue flag). The modules are required.
// The first failure is returned.
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
rc_t rcRptObjectReports(cSingleton* oSingleton, cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                        cUserAuditObject* oUserAuditObject, const char* szObjectName);

// The per-object files of one getmeta run with METADIV: the names already
// given out in this run (compared without regard to case, so that no two
// files share a name on a file system that ignores case either). The
// driver reserves the main script's own name first.
struct cMetaDiv;
rc_t rcMetaDiv(cMetaDiv** oNew);
void vMetaDiv(cMetaDiv** oObj);
// Reserves a file name (with its extension) as taken. No memory: 5.
rc_t rcReserveMetaDivName(cMetaDiv* oObj, const char* szFileName);

// Opens the file of one object: each blank and '/' of szName becomes '_',
// a name this run gave out already gets "_2", "_3", ... (the first free
// one), and "<OUTPUT>/<name>.sql" is created anew with *piBytes (may be
// null) as its byte counter and the mode of the user's umask. The main
// script oFile gets "@@<name>.sql;" and *poFile the new file. Results: the
// file maker's code (15 for a path of 260 bytes or more), 5, 44 when the
// mode cannot be set, or 7 when the include line cannot be written;
// on failure the new file is closed and *poFile is left as it was.
rc_t rcAllocFpDefRpt(cMetaDiv* oMetaDiv, cFile* oFile, cFile** poFile, uint64_t* piBytes,
                     const char* szName);

// A set of names (tablespaces of the partition writers): a name not yet
// in the list is put in front of it. No memory: the message and 5.
struct tObjectName {
  tObjectName* oNext;
  char szName[1];  // the name, allocated to its length
};
rc_t rcIsObjectName(tObjectName** poHead, const char* szName);
// True when the list holds szName.
bool bHasObjectName(const tObjectName* oHead, const char* szName);
// Frees every node and clears *poHead.
void vFreeObjectNames(tObjectName** poHead);

// The text of a view, trigger or materialized view as a new heap text
// (free()): white space (blank, tab, CR, LF) cut at both ends and one line
// feed appended; nothing inside the text changes (blank lines inside string
// literals and comments are part of the object). An empty or all-blank
// text: the overrun message and 26. No memory: 5.
rc_t rcRmvSeqLf(const char* szStmtOrg, char** pszResult);

// A line of a stored text that SQL*Plus acts on when the text is part of a
// statement of the script (a CR at its end ignored):
//   kClientLineHash       begins with "#": run as a client command at once;
//   kClientLineDot        only "." between blanks: ends the statement's input;
//   kClientLineSlash      only "/" between blanks: ends and runs the statement;
//   kClientLineSemicolon  ends with ";" (blanks after it allowed), in the text
//                         of a SQL statement (bSqlText: a comment, a view's
//                         or materialized view's query, a check condition, a
//                         link's host, access parameters); inside a PL/SQL
//                         unit, trigger or block a ";" ends nothing.
// The client cuts the statement there; the writers keep the text as it is
// and warn.
enum tClientLine : uint32_t {
  kClientLineNone = 0,
  kClientLineHash,
  kClientLineDot,
  kClientLineSlash,
  kClientLineSemicolon
};
tClientLine iClientLineKind(std::string_view sLine, bool bSqlText);

// "/* 0007 */ " for column id 7 when PRINTCOLID is set (any non-empty
// value), else "".
const char* szColumnIdPrefix(uint32_t iColumnId);

// True when szName can be written only between double quotes: it does not
// begin with an upper-case letter A-Z, holds a character other than A-Z,
// 0-9, "_", "$" and "#" (lower case, a blank, "/", ...), or is a reserved
// word of SQL. Without NMENCLS such a name is written bare and its
// statement does not run.
bool bNameNeedsQuotes(const char* szName);

// A size of a storage clause, exact: the byte count in the largest unit of
// 1024 (K, M, G, T, P, E) that divides it, else in bytes ("64K", "5G",
// "10000K", "1000"). A per-thread buffer that the next call overwrites.
const char* szExactSize(uint64_t iBytes);

// A script's name taken from the environment variable szVar: a forbidden
// character (backslash / : * ? " < > |) gives the message naming szVar and
// 60.
rc_t rcCheckScriptName(cSingleton* oSingleton, const char* szVar, const char* szName);
// The script of getmeta is written under the name "_<program>_<pid>.tmp"
// in the output directory and renamed over "<OUTPUT>/<szName>" only when
// whole, so that no cut script ever stands under the final name.
// rcScriptPaths checks the name (rcCheckScriptName) and the lengths of
// both paths (kMaxPath bytes each; longer: the message and 15).
rc_t rcScriptPaths(cSingleton* oSingleton, const char* szVar, const char* szName, char* szPath, char* szTmpPath);
// Creates the temporary script anew for reading and writing, with a
// 65,536-byte write cache and *piBytes as its byte counter, and the mode of
// the user's umask (a script holds no password); the file maker's code on
// failure, 44 when the mode cannot be set (*poFile then null).
rc_t rcOpenScriptFile(const char* szTmpPath, cFile** poFile, uint64_t* piBytes);
// Closes the script and clears *poFile; its last bytes reach the disk as
// it closes, and a failure there is a failed write (the line feed, 7).
rc_t rcCloseScriptFile(cSingleton* oSingleton, cFile** poFile);

// A text written inside a single-quoted literal ('...'): each single quote
// is written twice (sQuotesDoubled), nothing else changes. 7 on a failed
// write.
rc_t rcMetaPutsLiteral(cFile* oFile, const char* szText);

// For each line of szText (LF or CR LF line ends; null: none) that SQL*Plus
// acts on (iClientLineKind with bSqlText), prints "Warning - <szObject>
// の<szWhat>の <n> 行目 "<line>" で SQL*Plus は<what it does>。" on the
// console, n counted from 1 in the stored text; the text itself is written
// unchanged by the caller.
void vWarnClientLines(cSingleton* oSingleton, const char* szText, const char* szObject, const char* szWhat,
                      bool bSqlText);

// Text a section writes now for a later place of the script (objects that
// must come after later sections, written while the modules they need are
// still alive): a scratch file "<OUTPUT>/_<program>_<pid>_<szTag>.tmp",
// created anew, that writers write into through ppDeferredFile (a current-
// file pointer like the driver's). rcPutDeferredText appends everything
// written so far to oTo and empties the scratch file; vDeferredText closes
// and removes it (also unread). Results: the file maker's code (15 for a
// path of 260 bytes or more), 5, or 7 for a failed write or read (the line
// feed and the abnormal-end line).
struct cDeferredText;
rc_t rcDeferredText(cDeferredText** oNew, const char* szTag);
cFile** ppDeferredFile(cDeferredText* oObj);
// The bytes written into the scratch file since it was made or emptied.
uint64_t iDeferredBytes(cDeferredText* oObj);
rc_t rcPutDeferredText(cDeferredText* oObj, cFile* oTo);
void vDeferredText(cDeferredText** oObj);
