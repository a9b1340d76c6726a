/*
** rcFmtStmt: the SQL and PL/SQL formatter. It reflows a statement so that a
** person can read it: one clause per line, long or complex parenthesised
** groups broken one item per line with a leading comma, blocks indented by
** one indent unit per level. The statement call formats every statement
** before it prepares it (so a failing statement prints readably); the schema
** extractor formats stored sources, trigger bodies and view queries when the
** SQLFMT word asks for it and the text is not laid out already.
**
** The formatter changes white space only (blanks, line feeds, indentation);
** quoted literals, comments, labels and multi-byte characters are copied
** unchanged, except that the lines of a block comment are re-indented. This
** module prepares the text (white-space normalisation,
** blank insertion); the layout engine (rcFmtLayout.cpp) decides the line
** breaks.
**
** Text scanning shared by the formatter, the layout engine and other
** scanners of statement text (placeholders):
** - a byte 0x80 or above starts a multi-byte UTF-8 character, which is
**   skipped or copied whole and never compared with anything;
** - ' and " start a literal that ends at the next same quote that is not
**   doubled; q'<d>...<d>' (also nq'...') is a literal that ends at its
**   closing delimiter (the partner of [ { ( <, else the same character)
**   followed by a quote;
** - "--" starts a comment that ends after the next line feed (or at the end
**   of the text); slash-star starts one that ends after the next star-slash.
** - keywords are compared without regard to ASCII case, as prefixes.
**
** Thread-safety: no state between calls, no locks; any thread.
** Memory: the formatted text is allocated with malloc; the caller frees it
** with free().
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

// Style record of the formatter; the caller owns it.
struct tStmtStyle {
  char szIndent[36];   // the indent unit (up to 35 bytes), once per level
  int32_t iMaxCommas;  // a group with this many commas or more is broken
  int32_t iMaxWidth;   // a group longer than this many bytes is broken
  int32_t iDstLen;     // out: length of the formatted text
  int32_t iJoinLen;    // not 0: join the text's chunks first (rcJoinStmtChunk)
};

// Bits of the SQLFMT word (read by the getmeta driver with "%x", default 0):
// which object texts the schema extractor formats.
enum : uint32_t {
  kSqlFmtSource = 0x1000,   // stored PL/SQL source: guard "begin" .. "end;"
  kSqlFmtTrigger = 0x2000,  // trigger body: guard "begin" .. "end;"
  kSqlFmtView = 0x4000,     // view query: guard "select" .. "from"
  kSqlFmtMView = 0x8000,    // materialized-view query: guard "select" .. "from"
};

// True when a text of the kind iKindBit (one of kSqlFmt*) is to be formatted
// under the SQLFMT word iSqlFmt: its bit is set and the kind's two guard
// words stand on one line of szText (iFindStmtRange returns 0).
bool bStmtFmtWanted(uint32_t iSqlFmt, uint32_t iKindBit, const char* szText);

// Formats szStmtOrg (NUL-terminated) with the style rStmtStyle. On success
// *szStmtFmt receives the new text (free() it) and rStmtStyle->iDstLen its
// length; on failure *szStmtFmt is null. With STMTORGFNM set, the original
// text is first written to that file in the current directory; it is deleted
// again after a successful formatting.
// Results: 5 no memory, 23 nesting deeper than 511 levels, 24 unbalanced
// parentheses, 26 a literal, comment or group running past the end of the
// text (or a text longer than the formatter's limit), and the codes of the
// STMTORGFNM file (6, 7, 10, 15, 17, 18).
rc_t rcFmtStmt(const char* szStmtOrg, char** szStmtFmt, tStmtStyle* rStmtStyle);

// The number of line feeds between the first szFrom of szStmt and the first
// szTo after it, both outside literals and comments; -1 when the text is
// empty, a word is missing, the text ends right after szFrom, szTo ends
// exactly at the end of the text, or a literal or comment cannot be measured.
int iFindStmtRange(const char* szStmt, const char* szFrom, const char* szTo);

// Measures the comment that starts at szSrc ("--" through its line feed or
// the end of the text at szTail; a block comment through its star-slash). 36 when szSrc starts no
// comment, 26 when a block comment runs past szTail (exclusive end).
rc_t rcSkipCmt(const char* szSrc, const char* szTail, size_t* iSkipLen);

// Joins the lines of *pszStmt into one (comments and literals, with the line
// feeds inside them, stay whole). A line shorter than iJoinLen that ends in a
// multi-byte character and is followed by an empty line and more text gets
// "__" in place of its two line feeds. Replaces *pszStmt (the old text is
// freed with free()). 5 no memory, 26 an unterminated literal or comment.
rc_t rcJoinStmtChunk(char** pszStmt, int32_t iJoinLen);

// The measure of the parenthesised group at szStmtCpy (which starts with
// "("): 0 when it has no nested parenthesis, no SELECT, no AND, fewer than
// iMaxCommas commas and is at most iMaxWidth bytes long; more otherwise.
// 26 when the group has no ")" before the end of the text.
rc_t rcGetMetrix(const char* szStmtCpy, int32_t* pMetrix, int32_t iMaxCommas,
                 int32_t iMaxWidth);

// Scanning primitives for statement text. Each looks at p (pHead is the
// start of the text, pTail its exclusive end) and returns kScanNone when p
// starts no such element, kScanOk with *piLen set to its length in bytes, or
// kScanOpen when it runs past pTail (*piLen then reaches pTail).
enum { kScanNone = 0, kScanOk = 1, kScanOpen = -1 };
int iScanMbChar(const char* p, const char* pTail, size_t* piLen);
int iScanLiteral(const char* pHead, const char* p, const char* pTail, size_t* piLen);
int iScanComment(const char* p, const char* pTail, size_t* piLen);
