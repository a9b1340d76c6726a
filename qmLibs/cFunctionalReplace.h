/*
** cFunctionalReplace: rewrites a value that the data dictionary returns in
** one fixed shape into the shape a script needs, by a list of pattern pairs.
** A source pattern holds literal bytes and field markers "%Ns" (exactly N
** bytes of the value, N from 0 to 29, at most 40 fields, numbered from 0); a
** destination pattern holds literal bytes and references "{n}" (n from 0 to
** 39) that insert field n. Example: source
**   "TO_DATE(' %4s-%2s-%2s 00:00:00', 'S%4s-%2s-%2s HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')"
** with destination "to_date('{0}-{1}-{2}','{3}-{4}-{5}')". A value matches a
** source pattern when the two agree up to the end of the shorter one; bytes
** of the value beyond the pattern are kept as they are ("MAXVALUE, MAXVALUE"
** with the pair MAXVALUE -> maxvalue gives "maxvalue, MAXVALUE").
** rcConvertItems rewrites a list item by item, and only items that a source
** pattern describes whole: the form for partition bounds, whose dictionary
** text is always valid and must never lose a part.
** The script maker and the dictionary modules create and use such lists.
**
** Ownership: rcFunctionalReplace makes the record, vFunctionalReplace frees
** it. Thread-safety: none; a conversion fills the record's field buffers.
** Call vSortFunctionalReplace after the last addition and before the first
** conversion: pairs are looked up by bisection.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cVector;

enum : uint32_t {
  kPtnSrcSize = 300,  // source pattern: 299 bytes and the terminator
  kPtnDstSize = 100,  // destination pattern: 99 bytes and the terminator
  kNumFields = 40,
  kFieldSize = 30,    // 29 bytes and the terminator
};

struct tFunctionalPattern {
  char szSrc[kPtnSrcSize];
  char szDst[kPtnDstSize];
};

struct cFunctionalReplace {
  cSingleton* oSingleton;
  cVector* oPatterns;                  // tFunctionalPattern rows, growing by 10
  char aszFields[kNumFields][kFieldSize];
};

// An empty list; no memory: 5.
rc_t rcFunctionalReplace(cFunctionalReplace** oNew);
// Appends a pair (both patterns copied). A pattern too long for its field is
// refused with 26.
rc_t rcAddFunctionalReplaceCtx(cFunctionalReplace* oObj, const char* szPtnDefSrc,
                               const char* szPtnDefDst);
// Sorts the pairs by source pattern (bytes as unsigned values).
void vSortFunctionalReplace(cFunctionalReplace* oObj);
// Rewrites szFormedString (a buffer of iCap bytes) in place by the pair whose
// source pattern matches it. *iLen (optional) gives the value's length on
// entry (else it is taken up to its terminator) and receives the new length.
// A value that matches no pattern, and an empty value, are left unchanged
// (and so is *iLen). A field width above 29, a 41st field or a reference
// above 39: 50; a result that does not fit iCap bytes with its terminator:
// 26. On failure the value is unchanged.
rc_t rcConvertStringFormat(cFunctionalReplace* oObj, char* szFormedString, size_t iCap,
                           uint32_t* iLen = nullptr);
// True when the iLen bytes at szValue are exactly what szPattern describes:
// its literal bytes, each field wholly present, and nothing beyond.
bool bMatchesFunctionalPattern(const char* szValue, size_t iLen, const char* szPattern);
// Rewrites a list of values such as a partition bound ("MAXVALUE, MAXVALUE",
// "TO_DATE(...), 100", "NULL, 'A'") item by item: the value is cut at its
// top-level commas (not inside quotes or parentheses), and an item (without
// the blanks around it) is rewritten by the first pair whose source pattern
// describes it whole (bMatchesFunctionalPattern); every other item, and
// everything between the items, is kept as it stands. The result is a new
// heap text (free()) in *pszOut (which must be null), its length in
// *piOutLen (optional). No memory: 5; a pair beyond the limits: 50.
rc_t rcConvertItems(cFunctionalReplace* oObj, const char* szValue, uint32_t iLen, char** pszOut,
                    uint32_t* piOutLen);
// The matching comparison of a terminated value with a source pattern: 0 when
// they agree up to the end of the shorter one (an empty value agrees with
// every pattern), else the difference of the first differing bytes (as
// unsigned values, the order of vSortFunctionalReplace).
int iCmpFunctionalPattern(const char* szValue, const char* szPattern);
// Frees the pairs and the record and clears *oObj; a null *oObj is ignored.
void vFunctionalReplace(cFunctionalReplace** oObj);
