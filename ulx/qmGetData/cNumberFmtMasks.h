/*
** cNumberFmtMasks: the number format masks of a run (NUM_FMT_MASKS). The
** controller (cC1021) reads the masks file once, before any unit runs; each
** unit then asks, per NUMBER column, for the column's mask (qmUnitColumn
** through tNumberMasks) and the column is fetched as an Oracle number and
** written through that mask.
**
** The file holds one definition a line: [table "."] column, a blank, the
** keyword "format" in any case, a blank, the mask. Blanks are space, TAB,
** CR and LF; a line empty after its leading blanks, or starting with "#",
** is ignored; elsewhere "#" starts a comment to the end of the line. A
** definition without a table applies to the column in every table ("*");
** one with the table wins over it. Names are compared byte for byte, as
** written. Each mask is checked when the file is read: every element must
** be one of 9 0 . , D G $ B C L U S MI PR V EEEE FM X RN (any case), at
** most 50 characters; a column may be defined once per table.
**
** Ownership: rcNumberFmtMasks makes the module (nothing on failure);
** vNumberFmtMasks frees it, tolerating null.
** Thread-safety: read on the main thread; the lookups are read-only but
** for a per-definition "used" flag (atomic), so units call them without a
** lock.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cNumberFmtMasks;
struct tNumberMasks;

// Limits of a definition (bytes, terminator not counted).
enum {
  kMaskNameMax = 30,   // table and column names
  kMaskTextMax = 50,   // the mask
  kMaskLineMax = 1024, // a line of the file
};

// Reads szFile (the NUM_FMT_MASKS value: a name in szDir, the input
// directory, or a path holding "/") into *oNew. Refusals, each with its
// message: a value with one of the characters \ * ? " < > | (60); a value or
// path too long (26); a file that cannot be opened (the file layer's code);
// a line that does not parse (66: no keyword; 67: a syntax error, an
// unknown mask element, a column defined twice; 26: a name or mask too
// long), followed by the line naming the file and its line number.
rc_t rcNumberFmtMasks(cNumberFmtMasks** oNew, cSingleton* oObj, const char* szDir, const char* szFile);
void vNumberFmtMasks(cNumberFmtMasks** oObj);

// The mask of a table's column copied into szMask (at least
// kMaskTextMax + 1 bytes, terminated) and its length; 0 when there is
// none (szMask untouched). The table's own definition wins over one for
// every table.
uint32_t iGetNumberFmtMask(const cNumberFmtMasks* oObj, const char* szTable, const char* szColumn, char* szMask);
// The largest text the column's mask prints; 0 when it has none.
uint32_t iNumberMaskWidth(const cNumberFmtMasks* oObj, const char* szTable, const char* szColumn);
// The hooks of a unit's layout over this module (oObj may be null: no masks).
void vNumberMasksHooks(const cNumberFmtMasks* oObj, tNumberMasks* rOut);
// One warning per definition that no unit of the run used (its table or
// column is not among the run's): the mask was not applied.
void vWarnUnusedNumberMasks(const cNumberFmtMasks* oObj, cSingleton* oSingleton);

// The largest text the mask (n bytes) prints, each element at its widest:
// 9 0 . , D G $ X one position, B V none, C L U ten (a currency symbol),
// EEEE five (an exponent of three digits), RN fifteen, S and MI one, PR
// two, FM none, and one position for the sign unless S, MI, PR or RN gives
// it its place. 0 when an element is not one of these; *piBad (if given)
// then gets its 0-based position.
uint32_t iNumberMaskTextWidth(const char* szMask, size_t n, size_t* piBad);
