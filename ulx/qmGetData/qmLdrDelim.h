/*
** qmLdrDelim: the delimiter options of the unload engine (TERMINATOR,
** ENCLOSER, ENCLOSER2, the segments of EMBED_COLUMN_NAME, ROWSEPARATOR). An
** option text may spell bytes as hexadecimal escapes "0x" followed by two
** hexadecimal digits; every other character stands for itself.
** rcGetLdrDelim turns one option text into the bytes that the units write
** and the loader clause that control files carry ("TERMINATED BY %s'%s'",
** "ENCLOSED BY %s'%s'", " AND %s'%s'", "STR %s'%s'").
**
** Used by the controller when it reads the options. Thread-safety: no
** shared state. Preconditions (asserted): non-null text and clause format.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

// The rendered delimiter of a clause is shorter than this.
enum { kLdrDelimRenderMax = 16 };

// Expands the escapes of szText into pOut (or only counts when pOut is
// null; pOut needs strlen(szText) bytes and gets no terminator); *piBytes
// (optional) receives the byte count. Returns the number of escapes, or -1
// when "0x" is not followed by two hexadecimal digits.
int iParseHexEscapes(const char* szText, uint8_t* pOut, uint32_t* piBytes = nullptr);

// One option text into its bytes and clause. On entry *piCount holds the
// capacity of pBytes plus one, or 0 for no capacity test (pBytes then holds
// kLdrDelimRenderMax bytes: no longer delimiter can be rendered); on return
// the byte count (the bytes end at their first zero byte). szClauseFmt has two %s:
// the hexadecimal marker ("X" when the text held an escape, else "") and
// the rendering (escapes present: every byte as "%.2X", else the bytes as
// they are, a quote doubled as the loader reads it inside a quoted string).
// The clause goes to szClause (iClause bytes). Results: 8 too
// many bytes or a bad escape, 26 a rendering of 16 characters or more or a
// clause longer than iClause; each with its message and the abnormal-end
// line.
rc_t rcGetLdrDelim(const char* szText, const char* szClauseFmt, uint8_t* pBytes, uint32_t* piCount,
                   char* szClause, size_t iClause);
