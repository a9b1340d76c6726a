/*
** Character stepping over UTF-8 text. The programs keep their texts in UTF-8
** where the Windows originals used a two-byte code page; every scan that must
** not split a character or match a byte inside one steps with iUtf8CharLen.
** Used by the text utilities of qmLibs (character search, path splitting);
** the cell width of a character by orv's log window, the case-blind compare
** by keyword and prefix tests of both programs.
**
** Thread-safety: pure functions.
*/
#pragma once
#include <cstddef>

namespace pf {

// Length in bytes of the character that starts at s: 2 to 4 for a lead byte
// followed by the continuation bytes (0x80-0xBF) it announces, 1 otherwise
// (ASCII, a stray continuation byte, a truncated or invalid sequence). An
// invalid sequence therefore never swallows the ASCII byte after it, and a
// terminating NUL is never taken for a continuation byte. s must not be null.
size_t iUtf8CharLen(const char* s);

// Terminal cells of a wide character in the current LC_CTYPE (wcwidth): 0,
// 1 or 2; -1 for a character that cannot be printed.
int iCharCells(wchar_t c);

// Compares at most n bytes of two texts with ASCII letters folded to lower
// case (strncasecmp of the C locale; other bytes compare as they are):
// negative, 0 or positive.
int iCompareNoCase(const char* a, const char* b, size_t n);

}  // namespace pf
