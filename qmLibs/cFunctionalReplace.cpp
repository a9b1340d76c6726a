/*
** cFunctionalReplace: pattern-pair rewriting of dictionary values (see
** cFunctionalReplace.h). The result is built in the caller's buffer: the
** unmatched tail of the value is moved to its new place first, then the
** destination pattern is written in front of it from the saved fields.
*/
#include "qmLibs/cFunctionalReplace.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"

namespace {

constexpr uint32_t kMaxWidth = kFieldSize - 1;
constexpr uint32_t kBulk = 10;

bool bDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number at p followed by cEnd: its value (saturated) in *piValue
// and the position after cEnd in *pNext. False when p does not hold one.
bool bNumberThen(const char* p, char cEnd, uint32_t* piValue, const char** pNext) {
  if (!bDigit(*p)) return false;
  uint32_t v = 0;
  for (; bDigit(*p); p++) v = v > 100000000u ? v : v * 10 + static_cast<uint32_t>(*p - '0');
  if (*p != cEnd) return false;
  *piValue = v;
  *pNext = p + 1;
  return true;
}

// A field marker "%<N>s" at p.
bool bMarker(const char* p, uint32_t* piWidth, const char** pNext) {
  return p[0] == '%' && bNumberThen(p + 1, 's', piWidth, pNext);
}

// A reference "{<n>}" at p.
bool bReference(const char* p, uint32_t* piField, const char** pNext) {
  return p[0] == '{' && bNumberThen(p + 1, '}', piField, pNext);
}

// The matching comparison over n bytes of a value.
int iCmpPatternN(const char* szValue, size_t n, const char* szPattern) {
  size_t i = 0;
  const char* p = szPattern;
  while (*p != '\0' && i < n) {
    uint32_t iWidth;
    const char* pNext;
    if (bMarker(p, &iWidth, &pNext)) {
      i = iWidth >= n - i ? n : i + iWidth;
      p = pNext;
      continue;
    }
    int d = static_cast<unsigned char>(szValue[i]) - static_cast<unsigned char>(*p);
    if (d != 0) return d;
    i++;
    p++;
  }
  return 0;
}

const tFunctionalPattern* rFindPair(const cVector* oPatterns, const char* szValue, size_t n) {
  uint32_t lo = 0, hi = iNumRowsVector(oPatterns);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    auto* r = static_cast<const tFunctionalPattern*>(lpGetRowVector(oPatterns, mid));
    int c = iCmpPatternN(szValue, n, r->szSrc);
    if (c == 0) return r;
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

void vIndexOutOfRange(cSingleton* oSingleton, int iMin, int iMax, uint32_t iValue) {
  iPrintSafeConsole(oSingleton, "有効範囲[%d-%d]外の配列添え字が指定されました。指定された値：%d\n", iMin,
                    iMax, static_cast<int>(iValue));
}

}  // namespace

rc_t rcFunctionalReplace(cFunctionalReplace** oNew) {
  assert(oNew);
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) rc = rcVector(&(*oNew)->oPatterns, sizeof(tFunctionalPattern), kBulk, 0);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAddFunctionalReplaceCtx(cFunctionalReplace* oObj, const char* szPtnDefSrc,
                               const char* szPtnDefDst) {
  assert(oObj);
  assert(szPtnDefSrc);
  assert(szPtnDefDst);
  rc_t rc = kRcOk;
  size_t iSrc = strlen(szPtnDefSrc), iDst = strlen(szPtnDefDst);
  void* rCur = nullptr;
  if (iSrc >= kPtnSrcSize || iDst >= kPtnDstSize) {
    rcOverrun(oObj->oPatterns->oSingleton, static_cast<int>(iSrc >= kPtnSrcSize ? kPtnSrcSize - 1 : kPtnDstSize - 1));
    rc = kRcOverrun;
    goto fail;
  }
  if ((rc = rcAddBulkVector(oObj->oPatterns, &rCur)) != kRcOk) goto fail;
  memcpy(static_cast<tFunctionalPattern*>(rCur)->szSrc, szPtnDefSrc, iSrc + 1);
  memcpy(static_cast<tFunctionalPattern*>(rCur)->szDst, szPtnDefDst, iDst + 1);
  vAddNumRowsVector(oObj->oPatterns, 1);
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

void vSortFunctionalReplace(cFunctionalReplace* oObj) {
  assert(oObj);
  // szSrc leads each row, so the rows compare as texts.
  vSortVector(oObj->oPatterns, iCmpString);
}

int iCmpFunctionalPattern(const char* szValue, const char* szPattern) {
  assert(szValue);
  assert(szPattern);
  return iCmpPatternN(szValue, strlen(szValue), szPattern);
}

namespace {

// Rewrites the n bytes of szFormedString (a buffer of iCap bytes) by rPair:
// fields from the value, the destination pattern, the value's unmatched tail.
rc_t rcConvertByPair(cFunctionalReplace* oObj, const tFunctionalPattern* rPair, char* szFormedString, size_t n,
                     size_t iCap, uint32_t* iLen) {
  cSingleton* oSingleton = oObj->oPatterns->oSingleton;
  rc_t rc = kRcOk;
  size_t i = 0, iOut = 0, iTail = 0;
  uint32_t iField = 0;

  // Fields from the value, up to where the value runs out.
  for (const char* p = rPair->szSrc; *p != '\0' && i < n;) {
    uint32_t iWidth;
    const char* pNext;
    if (!bMarker(p, &iWidth, &pNext)) {
      i++;  // a literal byte
      p++;
      continue;
    }
    if (iWidth > kMaxWidth) {
      vIndexOutOfRange(oSingleton, 0, kMaxWidth, iWidth);
      rc = kRcIndexRange;
      goto fail;
    }
    if (iField >= kNumFields) {
      vIndexOutOfRange(oSingleton, 0, kNumFields - 1, iField);
      rc = kRcIndexRange;
      goto fail;
    }
    size_t iTake = iWidth < n - i ? iWidth : n - i;
    memcpy(oObj->aszFields[iField], szFormedString + i, iTake);
    oObj->aszFields[iField][iTake] = '\0';
    iField++;
    i += iTake;
    p = pNext;
  }
  // Length of the destination, checking its references.
  for (const char* p = rPair->szDst; *p != '\0';) {
    uint32_t iRef;
    const char* pNext;
    if (bReference(p, &iRef, &pNext)) {
      if (iRef >= kNumFields) {
        vIndexOutOfRange(oSingleton, 0, kNumFields - 1, iRef);
        rc = kRcIndexRange;
        goto fail;
      }
      iOut += strlen(oObj->aszFields[iRef]);
      p = pNext;
    } else {
      iOut++;
      p++;
    }
  }
  iTail = n - i;  // the value beyond the pattern, kept unchanged
  if (iOut + iTail >= iCap) {
    rcOverrun(oSingleton, static_cast<int>(iCap - 1));
    rc = kRcOverrun;
    goto fail;
  }
  memmove(szFormedString + iOut, szFormedString + i, iTail);
  {
    char* q = szFormedString;
    for (const char* p = rPair->szDst; *p != '\0';) {
      uint32_t iRef;
      const char* pNext;
      if (bReference(p, &iRef, &pNext)) {
        size_t iFieldLen = strlen(oObj->aszFields[iRef]);
        memcpy(q, oObj->aszFields[iRef], iFieldLen);
        q += iFieldLen;
        p = pNext;
      } else {
        *q++ = *p++;
      }
    }
  }
  // Clear the rest of the value's old length.
  memset(szFormedString + iOut + iTail, 0, (n > iOut + iTail ? n - iOut - iTail : 0) + 1);
  if (iLen != nullptr) *iLen = static_cast<uint32_t>(iOut + iTail);
  return kRcOk;
fail:
  QM_ABEND_AS("rcConvertStringFormat");
  return rc;
}

// True when the n bytes at szValue are exactly what szPattern describes:
// every literal byte, every field wholly present, nothing left over.
bool bMatchesWhole(const char* szValue, size_t n, const char* szPattern) {
  size_t i = 0;
  for (const char* p = szPattern; *p != '\0';) {
    uint32_t iWidth;
    const char* pNext;
    if (bMarker(p, &iWidth, &pNext)) {
      if (iWidth > n - i) return false;
      i += iWidth;
      p = pNext;
      continue;
    }
    if (i >= n || szValue[i] != *p) return false;
    i++;
    p++;
  }
  return i == n;
}

bool bBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The end of the top-level item that starts at i: the next comma outside
// quotes and parentheses, or n.
size_t iItemEnd(const char* s, size_t i, size_t n) {
  int iDepth = 0;
  char cQuote = '\0';
  for (; i < n; i++) {
    char c = s[i];
    if (cQuote != '\0') {
      if (c == cQuote) cQuote = '\0';  // a doubled quote closes and reopens
    } else if (c == '\'' || c == '"') {
      cQuote = c;
    } else if (c == '(') {
      iDepth++;
    } else if (c == ')') {
      if (iDepth > 0) iDepth--;
    } else if (c == ',' && iDepth == 0) {
      break;
    }
  }
  return i;
}

}  // namespace

rc_t rcConvertStringFormat(cFunctionalReplace* oObj, char* szFormedString, size_t iCap,
                           uint32_t* iLen) {
  assert(oObj);
  assert(szFormedString);
  size_t n = iLen != nullptr ? *iLen : strlen(szFormedString);
  assert(n < iCap);
  memset(oObj->aszFields, 0, sizeof oObj->aszFields);
  if (n == 0) return kRcOk;  // an empty value would agree with every pattern
  const tFunctionalPattern* rPair = rFindPair(oObj->oPatterns, szFormedString, n);
  if (rPair == nullptr) return kRcOk;
  return rcConvertByPair(oObj, rPair, szFormedString, n, iCap, iLen);
}

bool bMatchesFunctionalPattern(const char* szValue, size_t iLen, const char* szPattern) {
  assert(szValue);
  assert(szPattern);
  return bMatchesWhole(szValue, iLen, szPattern);
}

rc_t rcConvertItems(cFunctionalReplace* oObj, const char* szValue, uint32_t iLen, char** pszOut,
                    uint32_t* piOutLen) {
  assert(oObj);
  assert(szValue);
  assert(pszOut && *pszOut == nullptr);
  cSingleton* oSingleton = oObj->oPatterns->oSingleton;
  // An item grows at most to a destination pattern with every reference
  // filled by a whole field.
  constexpr size_t kGrowth = kPtnDstSize * kFieldSize;
  size_t iCap = iLen + 1, iOut = 0;
  char* szOut = static_cast<char*>(malloc(iCap));
  char* szItem = nullptr;
  rc_t rc = kRcOk;
  if (szOut == nullptr) goto nomem;
  for (size_t i = 0; i <= iLen;) {
    size_t iEnd = iItemEnd(szValue, i, iLen);
    size_t a = i, b = iEnd;
    while (a < b && bBlank(szValue[a])) a++;
    while (b > a && bBlank(szValue[b - 1])) b--;
    // The first pair (in sorted order) that describes the item whole.
    const tFunctionalPattern* rPair = nullptr;
    for (uint32_t k = 0; b > a && rPair == nullptr && k < iNumRowsVector(oObj->oPatterns); k++) {
      auto* r = static_cast<const tFunctionalPattern*>(lpGetRowVector(oObj->oPatterns, k));
      if (bMatchesWhole(szValue + a, b - a, r->szSrc)) rPair = r;
    }
    size_t iItemCap = rPair != nullptr ? (b - a) + kGrowth + 1 : (b - a) + 1;
    uint32_t iItemLen = static_cast<uint32_t>(b - a);
    szItem = static_cast<char*>(malloc(iItemCap));
    if (szItem == nullptr) goto nomem;
    memcpy(szItem, szValue + a, b - a);
    szItem[b - a] = '\0';
    if (rPair != nullptr) {
      memset(oObj->aszFields, 0, sizeof oObj->aszFields);
      if ((rc = rcConvertByPair(oObj, rPair, szItem, b - a, iItemCap, &iItemLen)) != kRcOk) goto fail;
    }
    // The blanks before the item, the item, the blanks and the comma after it.
    size_t iNeed = iOut + (a - i) + iItemLen + (iEnd - b) + 1 + 1;
    if (iNeed > iCap) {
      char* p = static_cast<char*>(realloc(szOut, iNeed));
      if (p == nullptr) goto nomem;
      szOut = p;
      iCap = iNeed;
    }
    memcpy(szOut + iOut, szValue + i, a - i);
    iOut += a - i;
    memcpy(szOut + iOut, szItem, iItemLen);
    iOut += iItemLen;
    memcpy(szOut + iOut, szValue + b, iEnd - b);
    iOut += iEnd - b;
    if (iEnd < iLen) szOut[iOut++] = ',';
    free(szItem);
    szItem = nullptr;
    i = iEnd + 1;
  }
  szOut[iOut] = '\0';
  *pszOut = szOut;
  if (piOutLen != nullptr) *piOutLen = static_cast<uint32_t>(iOut);
  return kRcOk;
nomem:
  rc = rcNoMemory(oSingleton);
fail:
  free(szItem);
  free(szOut);
  QM_ABEND();
  return rc;
}

void vFunctionalReplace(cFunctionalReplace** oObj) {
  assert(oObj);
  cFunctionalReplace* o = *oObj;
  if (o == nullptr) return;
  vVector(&o->oPatterns);
  vFreeRecord(oObj);
}
