/*
** qmColumnType: what an unload unit knows of a column's type, in one place.
**   - one table of column types, one row per internal type code the unit
**     takes: how its value reaches the record (as text, as a number, as a
**     LONG, as a LOB) and its traits; how it is defined (external type,
**     define length, converter); its field width rule; the loader's field
**     and the external table's access-parameter field; the external
**     table's column definition. A new type, or a change to one, is a row;
**   - one classifier of NUMBER(p, s) forms: the column layout, the value
**     converters, the generated number masks and the text width all switch
**     on the same form, so they cannot disagree on the boundaries.
** Used by the column layout (qmUnitColumn: defines and widths), the value
** converters (qmValueConv), the row formatter (qmRowFormat), the control
** file (cCtlFile: its field lists, with the layout's widths), the external
** table (cExtTblDef) and the LOB module (qmUnitLobs).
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
  kTypeCharacter = 1,    // CHAR or VARCHAR2: character sets and widening apply
  kTypeBinary = 2,       // a binary value (LONG RAW, BLOB): its files take EXTNAMEBLOB
  kTypeDateTime = 4,     // DATE and timestamps: written through the session's masks
  kTypeClientCs = 8,     // fetched in the client's character set (CHAR, VARCHAR2, LONG)
  kTypeBlankPadded = 16, // CHAR: the fixed format's loader keeps its blanks
  kTypeNullIfBlanks = 32,  // the fixed format's loader reads a blank field as NULL
  kTypeTwoFields = 64,   // a directory alias and a file name (BFILE): two enclosed fields
  kTypeExtWholeField = 128,  // the external table's CHAR(n) counts the field's enclosures
};

// How a column is fetched (the define step).
enum eDefineRule : uint8_t {
  kDefNone = 0,  // refused
  kDefChar,      // as itself, the widened bytes; copied (or escaped) as it is
  kDefText,      // as a string of its field width and a NUL
  kDefNumber,    // by the number's form (packed, zoned, double, text, OCINumber)
  kDefLong,      // LONG VARCHAR or LONG VARRAW of MAXLONGSIZE, or piece by piece
  kDefLob,       // as a locator
  kDefFloat,     // BINARY_FLOAT as 4 bytes, printed through %G
  kDefDouble,    // BINARY_DOUBLE as 8 bytes, printed through %G
};

// The field width of the fixed format (the variable format adds the
// enclosures): how it follows from the column.
enum eWidthRule : uint8_t {
  kWidthNone = 0,
  kWidthChar,      // the widened bytes (the define length)
  kWidthNumber,    // the number's text, or its packed or zoned bytes
  kWidthLong,      // by LONGTRANSIT: the value after its length (iConst digits
                   // or bytes), a value file's name, or an alias and a name
  kWidthSession,   // the longest text of the session's mask (eMask)
  kWidthHex,       // two hexadecimal digits per byte
  kWidthFixed,     // iConst bytes
  kWidthLob,       // a value file's name, or the merged file's "have"/"NONE"
  kWidthInterval,  // precision + scale + iConst
};

// The session's mask of a date or timestamp type.
enum eSessionMask : uint8_t { kMaskNone = 0, kMaskDate, kMaskTimestamp, kMaskTimestampTz };

// The field a loader (and an external table's access parameters) reads.
enum eFieldRule : uint8_t {
  kFieldNone = 0,
  kFieldChar,        // CHAR(n)
  kFieldNumber,      // DECIMAL EXTERNAL (CHAR in an external table), DECIMAL or ZONED
  kFieldLong,        // by LONGTRANSIT: VARCHARC or LONG VARRAW, a LOB file, a BFILE
  kFieldLob,         // a LOB file (or the merged LOB file)
  kFieldBfile,       // a directory alias and a file name
  kFieldDate,        // DATE "mask"
  kFieldDateFormat,  // szLoader ["mask"]; an external table's CHAR DATE_FORMAT szExtFormat
};

// The argument of an external table's column definition after its word.
enum eColumnArg : uint8_t {
  kArgNone = 0,   // the word alone
  kArgWidth,      // (the field width: the widened bytes)
  kArgSize,       // (the column's bytes)
  kArgScale,      // (the scale) then szColTail
  kArgPrecision,  // (the precision) then szColTail
  kArgPrecScale,  // (the precision) szColTail (the scale)
  kArgNumber,     // NUMBER or FLOAT by precision and scale
};

// The BFILE field: a directory alias and a file name at their longest.
enum : uint16_t { kBfileDirMax = 30, kBfileFileMax = 260 };

// The external types a NUMBER is defined as (kDefNumber), by its form:
// through OCINumber (a mask), as a double, as text.
enum : uint16_t { kNumExtOciNumber = SQLT_VNU, kNumExtDouble = SQLT_FLT, kNumExtText = SQLT_STR };

struct tColumnType {
  uint8_t iClass;   // eColumnClass
  uint8_t iTraits;
  uint8_t eDefine;  // eDefineRule
  uint8_t eWidth;   // eWidthRule
  uint16_t iExtType;    // the define's external type (kDefText: SQLT_STR; 0: the type itself)
  uint16_t iConst;      // the width rule's constant
  uint8_t iDigits;      // kDefFloat, kDefDouble: significant digits of %G
  uint8_t eMask;        // eSessionMask
  uint8_t eField;       // eFieldRule
  uint8_t eColArg;      // eColumnArg
  const char* szLoader;     // the loader's datatype (kFieldDate, kFieldDateFormat)
  const char* szExtFormat;  // the external table's DATE_FORMAT (kFieldDateFormat)
  const char* szColWord;    // the external table's column type
  const char* szColTail;    // the words after its (first) argument
  const char* szWarn;       // the type the external table cannot hold, or null
};

namespace qmColumnTypeDetail {
struct tRow {
  uint16_t iType;
  tColumnType r;
};
// clang-format off
constexpr tRow kRows[] = {
    {SQLT_CHR, {kColText, kTypeCharacter | kTypeClientCs, kDefChar, kWidthChar, 0, 0, 0, kMaskNone,
                kFieldChar, kArgWidth, nullptr, nullptr, "varchar2", "", nullptr}},
    {SQLT_AFC, {kColText, kTypeCharacter | kTypeClientCs | kTypeBlankPadded | kTypeNullIfBlanks, kDefChar,
                kWidthChar, 0, 0, 0, kMaskNone, kFieldChar, kArgWidth, nullptr, nullptr, "char", "", nullptr}},
    {SQLT_NUM, {kColNumber, 0, kDefNumber, kWidthNumber, 0, 0, 0, kMaskNone, kFieldNumber, kArgNumber, nullptr,
                nullptr, "number", "", nullptr}},
    {SQLT_IBFLOAT, {kColNumber, 0, kDefFloat, kWidthFixed, SQLT_BFLOAT, 15, 8, kMaskNone, kFieldNumber, kArgNone,
                    nullptr, nullptr, "binary_float", "", nullptr}},
    {SQLT_IBDOUBLE, {kColNumber, 0, kDefDouble, kWidthFixed, SQLT_BDOUBLE, 24, 17, kMaskNone, kFieldNumber, kArgNone,
                     nullptr, nullptr, "binary_double", "", nullptr}},
    {SQLT_LNG, {kColLong, kTypeClientCs, kDefLong, kWidthLong, SQLT_LVC, 10, 0, kMaskNone, kFieldLong, kArgNone,
                nullptr, nullptr, "long", "", "LONG"}},
    {SQLT_LBI, {kColLong, kTypeBinary, kDefLong, kWidthLong, SQLT_LVB, 4, 0, kMaskNone, kFieldLong, kArgNone,
                nullptr, nullptr, "long raw", "", "LONG RAW"}},
    {SQLT_DAT, {kColText, kTypeDateTime | kTypeNullIfBlanks, kDefText, kWidthSession, SQLT_STR, 0, 0, kMaskDate,
                kFieldDate, kArgNone, "DATE", nullptr, "date", "", nullptr}},
    {SQLT_TIMESTAMP, {kColText, kTypeDateTime | kTypeNullIfBlanks, kDefText, kWidthSession, SQLT_STR, 0, 0,
                      kMaskTimestamp, kFieldDateFormat, kArgScale, "TIMESTAMP", "TIMESTAMP", "timestamp", "",
                      nullptr}},
    {SQLT_TIMESTAMP_TZ, {kColText, kTypeDateTime | kTypeNullIfBlanks, kDefText, kWidthSession, SQLT_STR, 0, 0,
                         kMaskTimestampTz, kFieldDateFormat, kArgScale, "TIMESTAMP WITH TIME ZONE",
                         "TIMESTAMP WITH TIMEZONE", "timestamp", " with time zone", nullptr}},
    {SQLT_TIMESTAMP_LTZ, {kColText, kTypeDateTime | kTypeNullIfBlanks, kDefText, kWidthSession, SQLT_STR, 0, 0,
                          kMaskTimestamp, kFieldDateFormat, kArgScale, "TIMESTAMP WITH LOCAL TIME ZONE", "TIMESTAMP",
                          "timestamp", " with local time zone", nullptr}},
    {SQLT_BIN, {kColText, 0, kDefText, kWidthHex, SQLT_STR, 0, 0, kMaskNone, kFieldChar, kArgSize, nullptr, nullptr,
                "raw", "", nullptr}},
    {SQLT_RDD, {kColText, 0, kDefText, kWidthFixed, SQLT_STR, 18, 0, kMaskNone, kFieldChar, kArgNone, nullptr,
                nullptr, "rowid", "", nullptr}},
    {SQLT_INTERVAL_YM, {kColText, kTypeNullIfBlanks | kTypeExtWholeField, kDefText, kWidthInterval, SQLT_STR, 4, 0,
                        kMaskNone, kFieldDateFormat, kArgPrecision, "INTERVAL YEAR TO MONTH",
                        "INTERVAL YEAR TO MONTH", "interval year", " to month", nullptr}},
    {SQLT_INTERVAL_DS, {kColText, kTypeNullIfBlanks | kTypeExtWholeField, kDefText, kWidthInterval, SQLT_STR, 11, 0,
                        kMaskNone, kFieldDateFormat, kArgPrecScale, "INTERVAL DAY TO SECOND",
                        "INTERVAL DAY TO SECOND", "interval day", " to second", nullptr}},
    {SQLT_CLOB, {kColLob, 0, kDefLob, kWidthLob, 0, 0, 0, kMaskNone, kFieldLob, kArgNone, nullptr, nullptr, "clob",
                 "", "CLOBまたはNCLOB"}},
    {SQLT_BLOB, {kColLob, kTypeBinary, kDefLob, kWidthLob, 0, 0, 0, kMaskNone, kFieldLob, kArgNone, nullptr, nullptr,
                 "blob", "", "BLOB"}},
    {SQLT_BFILEE, {kColLob, kTypeTwoFields, kDefLob, kWidthFixed, 0, kBfileDirMax + kBfileFileMax, 0, kMaskNone,
                   kFieldBfile, kArgNone, nullptr, nullptr, "bfile", "", "BFILE"}},
};
// clang-format on
constexpr std::array<tColumnType, 256> aMakeTable() {
  std::array<tColumnType, 256> a{};
  for (const tRow& r : kRows) a[r.iType] = r.r;
  return a;
}
inline constexpr std::array<tColumnType, 256> kTable = aMakeTable();
}  // namespace qmColumnTypeDetail

// The traits of an internal type code; {kColNone, 0} for one the unit does
// not take.
constexpr const tColumnType& rColumnType(uint16_t iType) {
  return qmColumnTypeDetail::kTable[iType < qmColumnTypeDetail::kTable.size() ? iType : 0];
}
constexpr uint8_t iColumnClass(uint16_t iType) { return rColumnType(iType).iClass; }
constexpr bool bCharacterType(uint16_t iType) { return (rColumnType(iType).iTraits & kTypeCharacter) != 0; }
constexpr bool bBinaryValueType(uint16_t iType) { return (rColumnType(iType).iTraits & kTypeBinary) != 0; }
constexpr bool bLongColumnType(uint16_t iType) { return iColumnClass(iType) == kColLong; }
constexpr bool bLobColumnType(uint16_t iType) { return iColumnClass(iType) == kColLob; }
constexpr bool bTypeTrait(uint16_t iType, uint8_t iTrait) { return (rColumnType(iType).iTraits & iTrait) != 0; }
// A LOB whose values are read through its locator into value files (CLOB,
// NCLOB, BLOB); a BFILE, whose locator names a file of the server.
constexpr bool bLobFileType(uint16_t iType) { return rColumnType(iType).eField == kFieldLob; }
constexpr bool bBfileType(uint16_t iType) { return rColumnType(iType).eField == kFieldBfile; }
// A named (object) type: refused with a message of its own.
constexpr bool bNamedType(uint16_t iType) { return iType == SQLT_NTY; }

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
