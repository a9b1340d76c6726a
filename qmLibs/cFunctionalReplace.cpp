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
  rc_t rc = kRcOk;
  cFunctionalReplace* oObj = static_cast<cFunctionalReplace*>(calloc(1, sizeof(cFunctionalReplace)));
  *oNew = oObj;
  if (oObj == nullptr) {
    rcNoMemory(nullptr);
    rc = kRcNoMemory;
    goto fail;
  }
  if ((rc = rcVector(&oObj->oPatterns, sizeof(tFunctionalPattern), kBulk, 0)) != kRcOk) goto fail;
  return kRcOk;
fail:
  QM_ABEND();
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

rc_t rcConvertStringFormat(cFunctionalReplace* oObj, char* szFormedString, size_t iCap,
                           uint32_t* iLen) {
  assert(oObj);
  assert(szFormedString);
  cSingleton* oSingleton = oObj->oPatterns->oSingleton;
  size_t n = iLen != nullptr ? *iLen : strlen(szFormedString);
  assert(n < iCap);
  rc_t rc = kRcOk;
  const tFunctionalPattern* rPair = nullptr;
  size_t i = 0, iOut = 0, iTail = 0;
  uint32_t iField = 0;
  memset(oObj->aszFields, 0, sizeof oObj->aszFields);
  if (n == 0) return kRcOk;  // an empty value would agree with every pattern
  rPair = rFindPair(oObj->oPatterns, szFormedString, n);
  if (rPair == nullptr) return kRcOk;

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
  QM_ABEND();
  return rc;
}

void vFunctionalReplace(cFunctionalReplace** oObj) {
  assert(oObj);
  cFunctionalReplace* o = *oObj;
  if (o == nullptr) return;
  vVector(&o->oPatterns);
  free(o);
  *oObj = nullptr;
}
