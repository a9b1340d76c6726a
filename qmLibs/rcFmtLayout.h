/*
** rcFmtLayout: the layout engine of the SQL formatter (rcFmtStmt.h). It walks
** a prepared statement text once to count the output bytes and once to write
** them, deciding where line feeds and indentation go: a measure of each
** parenthesised group (rcGetMetrix) says whether the group stays on one line,
** keyword tables (compared without regard to case) drive the clause and block
** rules, and a table of 512 nesting levels holds what each open group or
** block must restore when it closes.
**
** Used by rcFmtStmt only. Thread-safety: all state lives in the call.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

// Deepest indentation level (the level table has kFmtMaxLevels entries).
enum { kFmtMaxLevels = 512 };

// One layout run over the prepared text pSrc[0, iSrcLen) starting at level
// iOrgIdt. With pDst null the run only counts: *piOutLen receives the exact
// length of the text the writing run produces, *piPeakLen the room that run
// needs (indentation it writes and takes back included). With pDst it writes
// at most iCap bytes (no terminator). *piFinalIdt receives the level at the
// end of the text.
// On failure the message and the abnormal-end line are printed, and
// *piFailPos receives the failing position in pSrc (or SIZE_MAX).
// Results: 23 nesting too deep, 24 a ")" without its "(", 26 a group,
// literal or comment running past the end, or output past iCap.
rc_t rcLayoutStmt(const char* pSrc, size_t iSrcLen, int32_t iOrgIdt,
                  const char* szIndent, size_t iIdtLen, int32_t iMaxCommas,
                  int32_t iMaxWidth, char* pDst, size_t iCap, size_t* piOutLen,
                  size_t* piPeakLen, int32_t* piFinalIdt, size_t* piFailPos);

// rcGetMetrix over an explicit end: the group at p (a "(") within [p, pTail).
rc_t rcGetMetrixTail(const char* p, const char* pTail, int32_t* pMetrix,
                     int32_t iMaxCommas, int32_t iMaxWidth);

// Messages of the formatter: formatted to the console under its lock.
void vFmtPrint(const char* szFmt, ...) QM_PRINTF(1, 2);

// The length of the longest prefix of p[0, iLen) that is at most iMax bytes
// and does not cut a multi-byte character (for dumps of statement text).
size_t iFmtCutLen(const char* p, size_t iLen, size_t iMax);
