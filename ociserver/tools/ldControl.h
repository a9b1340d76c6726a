/*
** The loader's control file as the stand-in sqlldr reads it: the load
** head (OPTIONS, RECOVERABLE/UNRECOVERABLE, CHARACTERSET, BYTEORDER,
** BYTEORDERMARK, LENGTH SEMANTICS, INFILE clauses with their record format
** and BADFILE, the load method, PRESERVE BLANKS), one INTO TABLE clause
** (PARTITION, SORTED INDEXES, REENABLE, FIELDS, TRAILING NULLCOLS) with its
** field list, and BEGINDATA.
**
** Fields: CHAR, DATE, TIMESTAMP [WITH [LOCAL] TIME ZONE], INTERVAL YEAR TO
** MONTH and DAY TO SECOND, INTEGER/DECIMAL/FLOAT/ZONED EXTERNAL, packed
** DECIMAL and ZONED, RAW, VARCHARC, LONG VARRAW, LOBFILE (a field or a
** CONSTANT file), BFILE; FILLER, POSITION, TERMINATED BY, [OPTIONALLY]
** ENCLOSED BY ... AND ..., [NO] PRESERVE BLANKS, NULLIF, a SQL string
** (the field's value as ":name" in it). Anything else of
** the loader's language (WHEN, DEFAULTIF, CONTINUEIF, several
** INTO TABLE clauses, binary numbers ...) is refused with the line it
** stands on, never skipped.
**
** Used by sqlldr.cpp and ldData.cpp. No state; thread-safe.
*/
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace sqlldr {

// A field terminator: bytes, WHITESPACE or EOF (LOBFILE fields).
struct Delim {
  enum Kind { kNone, kBytes, kWhitespace, kEof };
  Kind kind = kNone;
  std::string bytes;
  bool set() const { return kind != kNone; }
};

struct Enclosure {
  bool set = false, optional = false;
  std::string open, close;
};

enum class FieldType {
  kChar, kDate, kTimestamp, kTimestampTz, kTimestampLtz, kIntervalYm, kIntervalDs,
  kIntegerExt, kDecimalExt, kFloatExt, kZonedExt,  // numbers as text
  kPacked, kZoned, kRaw,                           // fixed-size binary
  kVarcharc, kLongVarraw,                          // length-value
  kBfile,                                          // directory and file fields
};

// Character data: trimmed, delimited and length-checked as text.
bool bCharLike(FieldType t);
bool bNumberText(FieldType t);
const char* szTypeName(FieldType t);

// "NULLIF field = 'text' | X'hex' | BLANKS", also != and <>.
struct Condition {
  std::string field;
  bool notEqual = false;
  bool blanks = false;
  std::string value;
};

// POSITION(start:end), POSITION(start), POSITION(*), POSITION(*+n).
struct Position {
  bool given = false, star = false;
  long start = 0, end = 0, offset = 0;  // end 0: none
};

struct Field {
  std::string name;  // column or filler name (upper case unless quoted)
  int line = 0;
  bool filler = false;
  Position pos;
  FieldType type = FieldType::kChar;
  long length = -1;  // CHAR(n), DATE(n), ...EXTERNAL(n), RAW(n): -1 when absent
  int prec = 0, scale = 0;  // packed and zoned decimal
  long lenOfLen = 5, maxLen = -1;  // VARCHARC(lenOfLen, maxLen), LONG VARRAW(maxLen)
  std::string mask;  // DATE and TIMESTAMP masks
  std::string sqlString;  // "TO_NUMBER(:field, 'mask')" and the like: the column's value
  bool hasMask = false;
  Delim term;  // this field's own; the FIELDS clause applies when unset
  Enclosure encl;
  int preserve = -1;  // PRESERVE BLANKS 1, NO PRESERVE BLANKS 0, default -1
  std::vector<Condition> nullif;
  // LOBFILE (field) or LOBFILE (CONSTANT 'file') with its options
  bool lobfile = false;
  std::string lobField, lobConstant;
  std::string lobCharset;
  int lobByteOrder = 0;  // 1 big, 2 little, 0 as the load's
  int lobBom = -1;       // 1 CHECK, 0 NOCHECK, -1 as the load's
  int lobLengthChars = -1;  // LENGTH SEMANTICS: 1 CHAR, 0 BYTE, -1 the file's default
  // BFILE (directory, file): field names, or constants
  std::string bfDir, bfName;
  bool bfDirConst = false, bfNameConst = false;
};

enum class RecFormat { kStream, kFix, kVar };

struct InFile {
  std::string name;  // as written (the default extension is the caller's)
  bool star = false;  // INFILE *: the data after BEGINDATA
  RecFormat fmt = RecFormat::kStream;
  long n = 0;  // FIX record length, VAR length-prefix digits
  std::string str = "\n";  // stream record terminator
  std::string bad;  // BADFILE of this file
  int line = 0;
};

struct Control {
  std::string path;
  std::vector<std::pair<std::string, std::string>> options;  // OPTIONS (k=v, ...)
  bool unrecoverable = false;
  std::string charset;  // CHARACTERSET, upper case; empty: the client's
  int byteOrder = 0;    // 1 big, 2 little, 0 native
  int bom = -1;         // BYTEORDERMARK CHECK 1 / NOCHECK 0
  std::vector<InFile> infiles;
  std::string method = "INSERT";  // INSERT, APPEND, REPLACE, TRUNCATE
  std::string owner, table;       // owner empty: the user's
  std::string tableText;          // as written, for messages
  std::string partition;          // PARTITION or SUBPARTITION name
  std::vector<std::string> sortedIndexes;
  bool reenable = false;
  Delim fieldsTerm;
  Enclosure fieldsEncl;
  bool trailingNullcols = false;
  bool preserveBlanks = false;  // LOAD-level PRESERVE BLANKS
  std::vector<Field> fields;
  bool beginData = false;
  size_t dataOffset = 0;  // where the data after BEGINDATA starts in text
  std::string text;       // the whole control file
};

// Parses the text of a control file (path for messages); false with the
// loader's message ("SQL*Loader-350: Syntax error at line 4.\n...") in why.
bool bParseControl(const std::string& path, const std::string& text, Control& out, std::string& why);

// The field of that name, or nullptr.
const Field* pFindField(const Control& c, const std::string& name);

}  // namespace sqlldr
