/*
** qmValueConv: the value converters of an unload unit. Each column record
** (tUnitColumn) carries one, chosen by its layout (qmUnitColumn); the row
** formatter (qmRowFormat) calls it once per value, after the opening
** enclosure and before the closing enclosure and terminator. A converter
** writes the value's bytes through the unit's buffer writer and, in the
** fixed format (iWidth above 0), pads with blanks to the width. A NULL value
** (indicator -1) writes no value bytes.
**
** Whenever the unit has an enclosure, the converters of character values
** double every byte equal to the closing enclosure's first byte inside the
** value (the loader's own rule), so a value may hold the enclosure and the
** terminator. Without an enclosure a value holding the terminator or the row
** separator is warned about once per column; with one, a value holding the
** row separator still is (the loader splits the records first), unless the
** records carry their lengths (RECLENGTH) or the file is CSV (RFC4180).
**
** A value the client cut (indicator above 0, or return code 1406) fails the
** converter with 26 and a message naming the table, column and row: a cut
** value is never written as if it were whole.
**
** The exponent form is made from one 128-bit product with a table of powers
** of ten (the C library's exact digits, or std::to_chars, decide the rare
** values within a hair of a rounding half); the other number texts come from
** std::to_chars. The results are those of the C library's "%.*E" and "%.*G".
**
** Thread-safety: converters work on their unit's layout only.
** Preconditions (asserted): non-null unit, column and buffer writer.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/qmUnitColumn.h"

// The warning that a value of the variable format holds the row separator
// (once per column), for the converters and the LONG values.
void vWarnRowSepInValue(tUnitLayout* oUnit, tUnitColumn* rCur, const uint8_t* p, uint64_t n);

// The converters (see the head of this file).
rc_t rcPutColumnBytes(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                      uint64_t iWidth);
rc_t rcSqltWithEscapeCopy(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                          uint64_t iWidth);
// The n bytes at p with every closing enclosure (pClose, k bytes; none
// when k is 0) inside them written twice; *piWritten (if given) gets the
// bytes written. Used by the converters and by LONG values under RFC4180.
rc_t rcPutDoubled(tBufWriter* rBuf, const uint8_t* p, uint64_t n, const uint8_t* pClose, uint32_t k,
                  uint64_t* piWritten);
// The n bytes at p as hexadecimal text, two capital digits a byte (as the
// server writes a RAW value as text).
rc_t rcPutHexText(tBufWriter* rBuf, const uint8_t* p, uint64_t n);
rc_t rcPutExpNumVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf, uint64_t iWidth);
rc_t rcPutExpNumFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf, uint64_t iWidth);
rc_t rcPutAlignedNumFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                        uint64_t iWidth);
rc_t rcSqltNumOCINumber(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                        uint64_t iWidth);
rc_t rcPutBinaryFloat(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                      uint64_t iWidth);
rc_t rcPutBinaryDouble(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                       uint64_t iWidth);
// A NUMBER(p, s) with 0 <= s fetched as a double, written as the server's
// canonical text (".5", "-12.25", "100") through an integer: the value
// scaled by 10^s, formatted, the point inserted, trailing zeros of the
// fraction dropped; checked to round trip, else written through the exact
// decimal expansion of the double.
rc_t rcPutScaledNumVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                       uint64_t iWidth);

// Layout helpers (called by rcSetVarSqltLen).
// NUMBER(p, s) with p below 16 and s not -127, or 1 <= p <= 49 with s -127:
// a double or a text define and its converter.
void vSetSmallNumberLayout(tUnitLayout* oUnit, tUnitColumn* rCur);
// The OCINumber mask of a VARNUM column without a mask of its own ("fm" in
// front in the variable format).
void vMakeNumberMask(tUnitLayout* oUnit, tUnitColumn* rCur);

// FPNUMFMT as the units take it: at most kFpNumFmtMax (53) characters, so
// that "fm", the mask and its terminator fit the 56-byte mask field. A
// longer value: the too-long message naming FPNUMFMT, 26. Null passes.
struct cSingleton;
rc_t rcCheckFpNumFmt(cSingleton* oObj, const char* szFpNumFmt);

// Text forms, also used by the benchmark. Each writes into szOut (at least
// 32 bytes) and returns the length (no terminator written).
// A signed integer in decimal.
size_t iFormatInt64(char* szOut, int64_t iValue);
// "%.*E" of dValue with iDigits digits after the point, then the zeros just
// before the "E" removed (the point stays): 1.23E+05, 1.E+05.
size_t iFormatExpTrimmed(char* szOut, double dValue, uint32_t iDigits);
// "%.*G" of dValue with iDigits significant digits (1..17).
size_t iFormatGeneral(char* szOut, double dValue, uint32_t iDigits);
// The canonical text of a NUMBER with scale iScale (0..38) held in dValue,
// through the integer path; 0 when the value does not round trip at that
// scale or its scaled value is beyond 2^53 (the caller then takes another
// path).
size_t iFormatScaled(char* szOut, double dValue, int32_t iScale);
// The canonical text through the exact expansion of the double (the path
// iFormatScaled falls back to).
size_t iFormatScaledExact(char* szOut, double dValue, int32_t iScale);
