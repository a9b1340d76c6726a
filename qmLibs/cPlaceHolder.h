/*
** cPlaceHolder: the bind placeholders (":name") that a statement text really
** uses, found by scanning the text with its comments and quoted literals
** passed over, and the comment stripper the scan runs on. The statement call
** (cOciStmt) collects the placeholders of its final text and binds only the
** entries of its bind list (cBind) whose names occur here.
**
** Scanning rules: slash-star opens a block comment closed by star-slash;
** "--" opens a line comment closed by the next line feed or the end of the
** text. Quoted literals ('...' with '' inside, q'[...]' forms, "quoted
** names") are passed over whole: neither comment marks nor colons inside
** them count. A placeholder is ':' followed by letters, digits and '_';
** ":=" and a colon followed by anything else are no placeholder.
**
** Ownership: rcPlaceHolder makes the list, vPlaceHolder frees it; the
** names are copies. rcCommentSTrip hands back a plain heap text (free()).
** Thread-safety: none needed; a list belongs to the statement that made it.
** Preconditions: texts are NUL-terminated (asserted non-null).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cVector;
struct cSingleton;

// Longest placeholder with its ':' (bytes), and the row size of a name.
enum { kPlaceHolderMax = 30, kPlaceHolderSize = kPlaceHolderMax + 1 };

struct cPlaceHolder {
  cVector* oNames;     // kPlaceHolderSize-byte rows, sorted byte-wise, unique
  uint32_t iNumNames;  // rows in oNames
  cSingleton* oSingleton;  // a reference
};

// Collects the placeholders of szSqlStmt. Results: 0; 5 no memory; 24 an
// unterminated block comment or quoted literal; 26 a placeholder longer than
// 30 bytes (with its ':'). On failure *oNew is null. *oNew must be null.
rc_t rcPlaceHolder(cPlaceHolder** oNew, const char* szSqlStmt);
// Frees the names and the record and clears *oObj; null is ignored.
void vPlaceHolder(cPlaceHolder** oObj);
uint32_t iNumPlaceHolder(const cPlaceHolder* oObj);
// Name i (0-based, below iNumPlaceHolder), with its ':'.
const char* szGetPlaceHolder(const cPlaceHolder* oObj, uint32_t i);
// True when szName (with its ':', compared byte-wise) is in the list.
bool bHasPlaceHolder(const cPlaceHolder* oObj, const char* szName);

// *szCopy (null on entry) receives a copy of szText without its comments
// (a comment between two words leaves one blank so that they stay apart),
// or stays null when the text holds no comment. Results: 0; 5 no memory;
// 24 an unterminated block comment or quoted literal.
rc_t rcCommentSTrip(const char* szText, char** szCopy);
