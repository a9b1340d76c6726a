/*
** qmColumnType: what an unload unit knows of a column's type, in one place.
**   - one table of type traits: for each internal type code the unit takes,
**     how its value reaches the record (as text, as a number, as a LONG, as
**     a LOB) and what else matters about it (a character type, a binary
**     value, a date or time);
**   - one classifier of NUMBER(p, s) forms: the column layout, the value
**     converters, the generated number masks and the text width all switch
**     on the same form, so they cannot disagree on the boundaries.
** Used by the column layout (qmUnitColumn), the value converters
** (qmValueConv), the row formatter (qmRowFormat), the control file (cCtlFile)
** and the LOB module (qmUnitLobs).
** Constant data and pure functions only: thread-safe.
*/
#pragma once
#include <array>
#include <cmath>
#include <cstdint>

#include "qmLibs/ociDefs.h"

// How a column's value reaches its field.
enum eColumnClass : uint8_t {
  kColNone = 0,  // a type the unit does not take (refused when laid out)
  kColText,      // fetched as text: CHAR, VARCHAR2, DATE, RAW, ROWID, timestamps, intervals
  kColNumber,    // NUMBER, BINARY_FLOAT, BINARY_DOUBLE
  kColLong,      // LONG, LONG RAW
  kColLob,       // CLOB and NCLOB, BLOB, BFILE
};

// Trait bits of a type.
enum : uint8_t {
  kTypeCharacter = 1,  // CHAR or VARCHAR2: character sets and widening apply
  kTypeBinary = 2,     // a binary value (LONG RAW, BLOB): its files take EXTNAMEBLOB
  kTypeDateTime = 4,   // DATE and timestamps: written through the session's masks
};

struct tColumnType {
  uint8_t iClass;  // eColumnClass
  uint8_t iTraits;
};

namespace qmColumnTypeDetail {
struct tRow {
  uint16_t iType;
  tColumnType r;
};
constexpr tRow kRows[] = {
    {SQLT_CHR, {kColText, kTypeCharacter}},
    {SQLT_AFC, {kColText, kTypeCharacter}},
    {SQLT_NUM, {kColNumber, 0}},
    {SQLT_IBFLOAT, {kColNumber, 0}},
    {SQLT_IBDOUBLE, {kColNumber, 0}},
    {SQLT_LNG, {kColLong, 0}},
    {SQLT_LBI, {kColLong, kTypeBinary}},
    {SQLT_DAT, {kColText, kTypeDateTime}},
    {SQLT_TIMESTAMP, {kColText, kTypeDateTime}},
    {SQLT_TIMESTAMP_TZ, {kColText, kTypeDateTime}},
    {SQLT_TIMESTAMP_LTZ, {kColText, kTypeDateTime}},
    {SQLT_BIN, {kColText, 0}},
    {SQLT_RDD, {kColText, 0}},
    {SQLT_INTERVAL_YM, {kColText, 0}},
    {SQLT_INTERVAL_DS, {kColText, 0}},
    {SQLT_CLOB, {kColLob, 0}},
    {SQLT_BLOB, {kColLob, kTypeBinary}},
    {SQLT_BFILEE, {kColLob, 0}},
};
constexpr std::array<tColumnType, 256> aMakeTable() {
  std::array<tColumnType, 256> a{};
  for (const tRow& r : kRows) a[r.iType] = r.r;
  return a;
}
inline constexpr std::array<tColumnType, 256> kTable = aMakeTable();
}  // namespace qmColumnTypeDetail

// The traits of an internal type code; {kColNone, 0} for one the unit does
// not take.
constexpr tColumnType rColumnType(uint16_t iType) {
  return iType < qmColumnTypeDetail::kTable.size() ? qmColumnTypeDetail::kTable[iType] : tColumnType{};
}
constexpr uint8_t iColumnClass(uint16_t iType) { return rColumnType(iType).iClass; }
constexpr bool bCharacterType(uint16_t iType) { return (rColumnType(iType).iTraits & kTypeCharacter) != 0; }
constexpr bool bBinaryValueType(uint16_t iType) { return (rColumnType(iType).iTraits & kTypeBinary) != 0; }
constexpr bool bLongColumnType(uint16_t iType) { return iColumnClass(iType) == kColLong; }
constexpr bool bLobColumnType(uint16_t iType) { return iColumnClass(iType) == kColLob; }

// The forms of NUMBER(p, s) (p precision, s scale; -127 a float).
enum eNumberForm : uint8_t {
  kNumPlain,         // NUMBER without precision: s -127, p 0
  kNumFloat,         // FLOAT(b): s -127, p the binary precision b
  kNumFixedPoint,    // p > s >= 0
  kNumFraction,      // 0 <= s, p <= s, s - p <= 10: a point, then s digits
  kNumWideFraction,  // s - p >= 11: the exponent form
  kNumRounded,       // -10 <= s < 0: p digits, then -s zeros
  kNumWideRounded,   // s < -10: the exponent form
};

// The form of NUMBER(p, s). A precision and scale both 0 must have been
// taken as a float (scale -127) before.
constexpr eNumberForm eClassifyNumber(int p, int s) {
  if (s == -127) return p == 0 ? kNumPlain : kNumFloat;
  if (s >= 0) return p > s ? kNumFixedPoint : s - p <= 10 ? kNumFraction : kNumWideFraction;
  return -s <= 10 ? kNumRounded : kNumWideRounded;
}
// The forms written in the exponent form with the digits of
// iNumberExpDigits (a plain NUMBER only without FPNUMFMT).
constexpr bool bExponentForm(eNumberForm e) {
  return e == kNumFloat || e == kNumWideFraction || e == kNumWideRounded;
}
// A small NUMBER(p, s): fetched as a double or as text, not as an Oracle
// number: p below 16 with a scale, or FLOAT(b) with b at most 49.
constexpr bool bSmallNumber(int p, int s) { return (p < 16 && s != -127) || (p >= 1 && p <= 49 && s == -127); }
// The significant digits of the exponent form: the precision, or for
// FLOAT(b) the decimal digits that b binary digits hold.
inline uint32_t iNumberExpDigits(int p, int s) {
  return s == -127 ? static_cast<uint32_t>(std::ceil(std::log10(2.0) * p)) : static_cast<uint32_t>(p);
}
