/*
** cKeyValuePair: a list of key=value definitions, read from a definition
** file in a directory or taken directly from a text (the FILEBIND option of
** the query command), kept as rows of a cVector and handed pair by pair to a
** client (the bind layer turns each pair into a bind variable).
**
** A definition is  key = 'text'  or  key = number , one per line in a file
** (LF or CR LF, an optional UTF-8 byte-order mark, "#" comments) or one per
** comma-separated item of an inline text (":a='x', :b=12"). A text value
** stands between a pair of quotes: "", '', [], {}, () or <>; a number is a
** signed 32-bit decimal integer. Keys hold at most 30 bytes, texts at most
** 128; anything else is result 21 with a message naming the line.
**
** Ownership: rcKeyValuePair makes the record, vKeyValuePair frees it.
** Thread-safety: none; build it on one thread, then only read it.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cVector;

enum : uint32_t { kKvNumber = 0, kKvText = 1 };
enum { kKvKeySize = 31, kKvValueSize = 129, kKvLineSize = 1025, kKvItemMax = 218 };

// One definition row. A number is kept as a signed 32-bit integer in the
// first four bytes of szValue (read it with iKeyValueNumber).
struct tKeyValueRow {
  uint32_t iType;              // kKvText or kKvNumber
  char szKey[kKvKeySize];      // at most 30 bytes, terminated
  char szValue[kKvValueSize];  // text: at most 128 bytes, terminated
};

struct cKeyValuePair {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  cVector* oRows;  // tKeyValueRow rows in definition order
};

// Reads the definitions. szFile is the definitions themselves when
// bIsInlineKeyValueText says so, else the name of a file in szDir (a name
// with any of \ / : * ? " < > | is refused with 60). Results: 0; 5 no memory;
// 15 path too long; 60 bad file name; the file family's code when the file
// cannot be opened or read; 21 a bad definition; 26 an over-long item or
// line. On failure *oNew is null and everything is freed.
rc_t rcKeyValuePair(cKeyValuePair** oNew, const char* szDir, const char* szFile);
// Frees the rows and the record and clears *oObj; null is ignored.
void vKeyValuePair(cKeyValuePair** oObj);

// The client's two actions: a text pair (value field of 129 bytes) and a
// number pair (4 bytes).
typedef rc_t (*tOnRepCharValue)(void* oClient, const char* szKey, const char* szValue,
                                uint32_t iValueSize);
typedef rc_t (*tOnRepLongValue)(void* oClient, const char* szKey, const int32_t* piValue,
                                uint32_t iValueSize);
// Hands every row, in order, to the action of its type; the first non-zero
// result stops the walk and is returned (after the abnormal-end line).
rc_t rcForEachKeyValuePair(cKeyValuePair* oObj, void* oClient, tOnRepCharValue rcOnRepCharValue,
                           tOnRepLongValue rcOnRepLongValue);

uint32_t iNumKeyValuePair(const cKeyValuePair* oObj);
// Row i (below iNumKeyValuePair).
const tKeyValueRow* lpGetKeyValueRow(const cKeyValuePair* oObj, uint32_t i);
int32_t iKeyValueNumber(const tKeyValueRow* rRow);

// Parses one line (terminated) and appends its row to oVector; a blank line
// or a comment line defines nothing. szWork (kKvLineSize bytes), szKey
// (kKvKeySize) and szValue (kKvValueSize) are the caller's work buffers.
rc_t rcParseRowSource(cSingleton* oSingleton, cVector* oVector, char* szWork, char* szKey,
                      char* szValue, const char* szLine);
// Splits a cut line of iLine bytes into key and value. The key goes into
// szKey and the value into szValue when they fit their fields; *piKey and
// *piValue receive their whole lengths (the caller refuses what does not
// fit). *piType receives kKvText or kKvNumber. 0 or 21 after the message.
rc_t rcKeyValueParser(const char* szLine, uint32_t iLine, char cOpen, char cClose,
                      uint32_t* piType, char* szKey, uint32_t* piKey, char* szValue,
                      uint32_t* piValue);
// Copy function of the inline split: one terminated item of at most 218
// bytes per row; longer items are refused with 26.
rc_t rcCpyFnc(void* rRow, const char* szItem, uint32_t iItem);
