/*
** cBind: the input variables of one statement, addressed by placeholder
** name. One entry names the first element of a host array and the distance
** (skip) between consecutive elements and indicators, so one entry serves a
** whole array execution. The statement call copies the list and binds the
** entries whose placeholder its text really contains (cPlaceHolder); entries
** of other names are passed over without a message. A list can also be built
** from key=value definitions (cKeyValuePair, the FILEBIND option).
**
** Before binding, the first value of each string entry is made to fit the
** database character set, in the caller's variable.
**
** Ownership: rcBind and rcCopyBind make a list that vBind frees. Entries
** point at the caller's placeholder texts and variables (not owned): they
** must stay alive and unchanged until every statement using the list (or a
** copy of it) has run. The cOciErr is not owned.
** Thread-safety: a list belongs to one statement (one thread) at a time.
** Preconditions: object arguments are non-null (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cVector;
struct cOciErr;
struct cPlaceHolder;
struct cKeyValuePair;
struct cSingleton;

// The scratch buffer of the encoding pass: a string value longer than
// kBindScratchSize - 1 bytes is refused (26) before it is converted.
enum { kBindScratchSize = 1025 };

struct tBindItem {
  const char* placeholder;  // ":name", not owned
  void* valuep;             // first element, not owned
  uint32_t value_sz;        // bytes of one element
  uint16_t dty;             // external type (SQLT_STR, SQLT_INT, ...)
  void* indp;               // indicators (sb2), or null
  ub2* alenp;               // actual lengths, or null
  ub2* rcodep;              // always null
  uint32_t pvskip;          // bytes between values (0: a single value)
  uint32_t indskip;         // bytes between indicators
  uint32_t alskip;          // always 0
  uint32_t rcskip;          // always 0
  OCIBind* bindp;           // filled by the client at bind time
};

struct cBind {
  cVector* oItems;                   // tBindItem rows, bulk 10
  cOciErr* oOciErr;                  // not owned
  cSingleton* oSingleton;            // a reference
  char szScratch[kBindScratchSize];  // encoding conversion
};

// An empty list. 5 no memory (*oNew stays null).
rc_t rcBind(cBind** oNew, cOciErr* oOciErr);
// Appends one entry. placeholder, valuep and a non-zero value_sz are
// required (a missing one: message, 8); reserved is not used.
rc_t rcAddBindFull(cBind* oObj, const char* placeholder, void* valuep, uint32_t value_sz,
                   uint16_t dty, void* indp, ub2* alenp, void* reserved, uint32_t pvskip,
                   uint32_t indskip);
// A new list with a copy of the entries (still pointing at the source's
// variables) and its own scratch buffer.
rc_t rcCopyBind(cBind** oNew, const cBind* oSrc);
// A new list with one entry per key=value definition (null: empty list);
// the entries point into the definitions, which must outlive the list.
rc_t rcBindKeyValuePair(cBind** oNew, cOciErr* oOciErr, cKeyValuePair* oKeyValuePair);
// The two key=value actions (oBind is the cBind): a text value (SQLT_STR,
// iValueSize bytes) and a 4-byte integer (SQLT_INT). A key not starting with
// ':' is refused with 21.
rc_t rcOnRepCharValue(void* oBind, const char* szKey, const char* szValue, uint32_t iValueSize);
rc_t rcOnRepLongValue(void* oBind, const char* szKey, const int32_t* piValue,
                      uint32_t iValueSize);
// Encoding pass over the string entries (iCsId 871, 872, 873: UTF-8), then
// binds each entry whose placeholder is in oPlaceHolder (null or empty:
// nothing is bound). A failed bind returns the check's result (1).
rc_t rcBindParamToStmt(cBind* oObj, OCIStmt* stmtp, uint16_t iCsId, cPlaceHolder* oPlaceHolder);
// Frees the entries and the record and clears *oObj; null is ignored.
void vBind(cBind** oObj);

uint32_t iNumBind(const cBind* oObj);
// Entry i (0-based, below iNumBind).
tBindItem* lpGetBindItem(const cBind* oObj, uint32_t i);
