/*
** qmValueConv: the value converters of an unload unit and the number
** layouts they serve; see qmValueConv.h. Called by the row formatter
** (qmRowFormat) once per value and by the column layout (qmUnitColumn).
*/
#include "ulx/qmGetData/qmValueConv.h"

#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmOciCommon.h"
#include "ulx/qmGetData/qmColumnType.h"

namespace {

inline uint8_t* pValue(const tUnitColumn* rCur, uint32_t iRow) {
  return rCur->pValues + static_cast<size_t>(iRow) * rCur->iStride;
}
inline double dValueAt(const tUnitColumn* rCur, uint32_t iRow) {
  double d;
  memcpy(&d, pValue(rCur, iRow), sizeof d);  // the element may be unaligned
  return d;
}
// The pointer arguments of every converter.
inline void vAssertConvArgs(const tUnitLayout* oUnit, const tUnitColumn* rCur, const tBufWriter* rBuf) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  assert(rBuf != nullptr && "rBuf");
  (void)oUnit;
  (void)rCur;
  (void)rBuf;
}
inline bool bIsNull(const tUnitColumn* rCur, uint32_t iRow) {
  return rCur->pInd != nullptr && rCur->pInd[iRow] == -1;
}

inline rc_t rcPut(tBufWriter* rBuf, const void* p, uint64_t n) { return rcBufPut(rBuf, p, n); }
// Blanks from iWritten up to iWidth (fixed format); nothing in the variable format.
rc_t rcPad(tBufWriter* rBuf, uint64_t iWidth, uint64_t iWritten) {
  if (iWidth <= iWritten) return kRcOk;
  return rBuf->lpMemSet(rBuf->oBuf, ' ', iWidth - iWritten) != nullptr ? kRcOk : kRcOverrun;
}

// The fetched bytes of a character value: their count (UTF-16 code units
// counted as two bytes each, pairs exchanged with REVERSEBYTEORDER).
uint64_t iValueBytes(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow) {
  uint64_t n = rCur->pRetLen != nullptr ? rCur->pRetLen[iRow] : 0;
  if (rCur->iDefineCsid == OCI_UTF16ID) {
    n *= 2;
    if (oUnit->pSet->bReverseByteOrder) {
      uint8_t* p = pValue(rCur, iRow);
      for (uint64_t i = 0; i + 1 < n; i += 2) {
        uint8_t t = p[i];
        p[i] = p[i + 1];
        p[i + 1] = t;
      }
    }
  }
  return n;
}

// A CHAR(n CHAR) value comes padded with blanks to the column's byte
// length (up to four bytes a character): its own value is n characters.
// The bytes of the first n characters of a UTF-8 value whose rest is
// blanks; n (all) for any other value, or one of byte semantics.
uint64_t iCharPaddedLen(const tUnitColumn* rCur, const uint8_t* p, uint64_t n) {
  if (!bTypeTrait(rCur->iType, kTypeBlankPadded) || rCur->iCharUsed == 0 || rCur->iCharSize == 0 || rCur->iDefineCsid == OCI_UTF16ID)
    return n;
  uint64_t i = 0;
  for (uint32_t k = 0; k < rCur->iCharSize && i < n; ++k) {
    ++i;
    while (i < n && (p[i] & 0xC0) == 0x80) ++i;
  }
  for (uint64_t j = i; j < n; ++j)
    if (p[j] != ' ') return n;
  return i;
}

const void* pFind(const uint8_t* p, uint64_t n, const uint8_t* s, uint32_t k) {
  if (k == 1 && n <= 16) {  // a short value: no call
    for (uint64_t i = 0; i < n; ++i)
      if (p[i] == s[0]) return p + i;
    return nullptr;
  }
  if (k == 1) return memchr(p, s[0], n);
  return k == 0 || n < k ? nullptr : memmem(p, n, s, k);
}

// The fixed format pads a field with blanks, so a VARCHAR2 value's own
// trailing blanks and tabs cannot be told from the padding and are lost
// when the file is loaded (a CHAR keeps its blanks): say so once per column.
void vWarnTrailingBlanks(tUnitLayout* oUnit, tUnitColumn* rCur, const uint8_t* p, uint64_t n) {
  if (rCur->bWarnedTrailing || !bCharacterType(rCur->iType) || bTypeTrait(rCur->iType, kTypeBlankPadded) || n == 0)
    return;
  uint8_t c = p[n - 1];
  if (rCur->iDefineCsid == OCI_UTF16ID && n >= 2) c = p[n - 1] != 0 ? p[n - 1] : p[n - 2];
  if (c != ' ' && c != '\t') return;
  rCur->bWarnedTrailing = 1;
  iPrintSafeConsole(oUnit->oSingleton,
                    "%s 表 %s 列 %s の値が空白またはタブで終わっています。固定長形式では埋め草の空白と区別できないため、"
                    "ロード時に失われます。行番号 %llu\n",
                    "Warning -", oUnit->szTableName != nullptr ? oUnit->szTableName : "", rCur->szName,
                    static_cast<unsigned long long>(oUnit->iRowBase + 1 + oUnit->iRowIndex));
}

}  // namespace

void vWarnRowSepInValue(tUnitLayout* oUnit, tUnitColumn* rCur, const uint8_t* p, uint64_t n) {
  if (rCur->bWarnedDelim || oUnit->bFixed) return;
  const tC1021Settings& s = *oUnit->pSet;
  if (s.bRecLength || s.bRfc4180 || pFind(p, n, s.sRowSep, s.iRowSep) == nullptr) return;
  rCur->bWarnedDelim = 1;
  iPrintSafeConsole(oUnit->oSingleton,
                    "%s 表 %s 列 %s の値にレコード区切り文字列が含まれています。"
                    "ローダーは値の囲み文字より先にレコード区切り文字列でレコードを分けるため、この行はロードできません。"
                    "値に現れない区切り文字列を ROWSEPARATOR に指定して下さい。行番号 %llu\n",
                    "Warning -", oUnit->szTableName != nullptr ? oUnit->szTableName : "", rCur->szName,
                    static_cast<unsigned long long>(oUnit->iRowBase + 1 + oUnit->iRowIndex));
}

namespace {

// Without an enclosure a value that holds the terminator or the row
// separator splits its field or record when it is read back: say so once
// per column; with one, the row separator still splits the record. The
// fixed format uses neither (its fields have positions): there the
// trailing blanks are what is lost.
void vWarnDelimInValue(tUnitLayout* oUnit, tUnitColumn* rCur, const uint8_t* p, uint64_t n) {
  if (oUnit->bFixed) return vWarnTrailingBlanks(oUnit, rCur, p, n);
  if (rCur->iEncl2 != 0) return vWarnRowSepInValue(oUnit, rCur, p, n);
  if (rCur->bWarnedDelim) return;
  const tC1021Settings& s = *oUnit->pSet;
  if (pFind(p, n, s.sTerminator, s.iTerminator) == nullptr && pFind(p, n, s.sRowSep, s.iRowSep) == nullptr) return;
  rCur->bWarnedDelim = 1;
  iPrintSafeConsole(oUnit->oSingleton,
                    "%s 表 %s 列 %s の値に列区切り文字列またはレコード区切り文字列が含まれています。"
                    "囲み文字 (ENCLOSER) を指定して下さい。行番号 %llu\n",
                    "Warning -", oUnit->szTableName != nullptr ? oUnit->szTableName : "", rCur->szName,
                    static_cast<unsigned long long>(oUnit->iRowBase + 1 + oUnit->iRowIndex));
}

// Digits of an unsigned value, right to left into the end of a 24-byte area.
inline char* pUtoa(char* pEnd, uint64_t v) {
  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = pEnd;
  while (v >= 100) {
    unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    memcpy(p, kPairs + 2 * r, 2);
  }
  if (v >= 10) {
    p -= 2;
    memcpy(p, kPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

// The largest power of ten that the integer path scales by.
constexpr int kMaxScaledScale = 22;
constexpr double kPow10[kMaxScaledScale + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Canonical text of the decimal iMag / 10^iScale with a sign: the fraction's
// trailing zeros go, and so does the point with nothing after it and the
// zero before a point (".5", "-.25", "10").
size_t iCanonicalFromDigits(char* szOut, bool bNeg, const char* pDig, size_t nDig, int iScale) {
  // Drop trailing zeros of the fraction.
  int s = iScale;
  while (s > 0 && nDig > 0 && pDig[nDig - 1] == '0') {
    --nDig;
    --s;
  }
  if (nDig == 0 || (nDig == 1 && pDig[0] == '0')) {
    szOut[0] = '0';
    return 1;
  }
  size_t o = 0;
  if (bNeg) szOut[o++] = '-';
  if (s == 0) {
    memcpy(szOut + o, pDig, nDig);
    return o + nDig;
  }
  if (nDig > static_cast<size_t>(s)) {
    size_t nInt = nDig - s;
    memcpy(szOut + o, pDig, nInt);
    o += nInt;
    szOut[o++] = '.';
    memcpy(szOut + o, pDig + nInt, s);
    return o + s;
  }
  szOut[o++] = '.';
  for (size_t z = nDig; z < static_cast<size_t>(s); ++z) szOut[o++] = '0';
  memcpy(szOut + o, pDig, nDig);
  return o + nDig;
}

// "E", the sign and two or three digits of e at szOut + o; the new length.
inline size_t iPutExponent(char* szOut, size_t o, int e) {
  szOut[o++] = 'E';
  szOut[o++] = e < 0 ? '-' : '+';
  unsigned ue = static_cast<unsigned>(e < 0 ? -e : e);
  if (ue >= 100) szOut[o++] = static_cast<char>('0' + ue / 100);
  szOut[o++] = static_cast<char>('0' + ue / 10 % 10);
  szOut[o++] = static_cast<char>('0' + ue % 10);
  return o;
}

// The exponent form with iDigits (at most 17) digits after the point made
// exactly in integers: the double is M * 2^E, its digits are M * 10^k / 2^-E
// rounded half to even (as the C library rounds), for the values whose
// digits this reaches (1e-7 <= |x| < 2^53). False: another path is needed.
bool bExpExact(char* szOut, size_t* piLen, double dValue, uint32_t iDigits) {
  typedef unsigned __int128 u128;
  if (iDigits > 17 || dValue == 0 || !std::isfinite(dValue)) return false;
  // The fields of the double: |x| = M / 2^iShift with M below 2^53.
  uint64_t iBits;
  memcpy(&iBits, &dValue, sizeof iBits);
  int iExpField = static_cast<int>((iBits >> 52) & 0x7FF);
  uint64_t M = iBits & ((1ull << 52) - 1);
  if (iExpField == 0) return false;  // subnormal: far below this path's range
  M |= 1ull << 52;
  int E2 = iExpField - 1022;  // |x| in [2^(E2-1), 2^E2)
  int iShift = 53 - E2;
  if (iShift <= 0 || iShift >= 127) return false;
  static const u128* kPow = [] {
    static u128 a[40];
    a[0] = 1;
    for (int i = 1; i < 40; ++i) a[i] = a[i - 1] * 10;
    return a;
  }();
  // floor(log10 |x|) is this or one more: floor((E2 - 1) * log10(2)) in
  // integers (78913 / 2^18 is log10(2) to within the range used here).
  int e = ((E2 - 1) * 78913) >> 18;
  u128 q = 0;
  uint64_t iLow = static_cast<uint64_t>(kPow[iDigits]);
  uint64_t iHigh = static_cast<uint64_t>(kPow[iDigits + 1]);
  for (int iTry = 0; iTry < 3; ++iTry) {
    int k = static_cast<int>(iDigits) - e;
    if (k < 0 || k > 22) return false;  // M * 10^k must stay within 128 bits
    u128 N = static_cast<u128>(M) * kPow[k];
    q = N >> iShift;
    u128 rem = N - (q << iShift);
    u128 half = static_cast<u128>(1) << (iShift - 1);
    if (rem > half || (rem == half && (q & 1) != 0)) ++q;
    if (q < iHigh) break;
    ++e;  // one digit more than asked (or rounded up to 10^(d+1)): one higher
  }
  if (q >= iHigh || q < iLow) return false;
  char aDig[24];
  char* pEnd = aDig + sizeof aDig;
  char* p = pUtoa(pEnd, static_cast<uint64_t>(q));
  size_t nDig = static_cast<size_t>(pEnd - p);
  while (nDig > 1 && p[nDig - 1] == '0') --nDig;
  size_t o = 0;
  if (std::signbit(dValue)) szOut[o++] = '-';
  szOut[o++] = p[0];
  szOut[o++] = '.';
  memcpy(szOut + o, p + 1, nDig - 1);
  o += nDig - 1;
  *piLen = iPutExponent(szOut, o, e);
  return true;
}

// 10^k for kPow10Min <= k <= kPow10Max as a 128-bit fraction: 10^k is at
// least (iHi:iLo) * 2^iExp2 and less than that plus 2^-117 of it (iHi has its
// top bit set; each step from 10^0 cuts below, at most 2^-127 of the value).
struct tPow10 {
  uint64_t iHi, iLo;
  int32_t iExp2;
};
constexpr int kPow10Min = -345;
constexpr int kPow10Max = 345;
constexpr std::array<tPow10, kPow10Max - kPow10Min + 1> aMakePow10() {
  typedef unsigned __int128 u128;
  std::array<tPow10, kPow10Max - kPow10Min + 1> a{};
  a[-kPow10Min] = tPow10{1ull << 63, 0, -127};
  for (int k = 1; k <= kPow10Max; ++k) {  // times ten, the top 128 bits kept
    tPow10 p = a[-kPow10Min + k - 1];
    u128 l = static_cast<u128>(p.iLo) * 10;
    u128 h = static_cast<u128>(p.iHi) * 10 + static_cast<uint64_t>(l >> 64);
    uint64_t w0 = static_cast<uint64_t>(l), w1 = static_cast<uint64_t>(h), w2 = static_cast<uint64_t>(h >> 64);
    int b = 64 - std::countl_zero(w2);
    a[-kPow10Min + k] = tPow10{(w2 << (64 - b)) | (w1 >> b), (w1 << (64 - b)) | (w0 >> b), p.iExp2 + b};
  }
  for (int k = -1; k >= kPow10Min; --k) {  // divided by ten, 192 bits long
    tPow10 p = a[-kPow10Min + k + 1];
    uint64_t q2 = p.iHi / 10;
    u128 c = (static_cast<u128>(p.iHi % 10) << 64) | p.iLo;
    uint64_t q1 = static_cast<uint64_t>(c / 10);
    uint64_t q0 = static_cast<uint64_t>((static_cast<u128>(c % 10) << 64) / 10);
    int s = std::countl_zero(q2);
    a[-kPow10Min + k] = tPow10{(q2 << s) | (q1 >> (64 - s)), (q1 << s) | (q0 >> (64 - s)), p.iExp2 - s};
  }
  return a;
}
constexpr std::array<tPow10, kPow10Max - kPow10Min + 1> kPow10Frac = aMakePow10();
constexpr uint64_t kPow10Int[20] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull,
                                    1000000000000000000ull,
                                    10000000000000000000ull};

// The exponent form with iDigits (at most 16) digits after the point for
// every finite double: x * 10^k (k chosen so that the product has
// iDigits + 1 digits before its point) from one 64 x 128-bit product with
// the table above, rounded to the nearest integer. The table's error moves
// the product by less than 2^-57, so the rounding is certain unless the
// fraction lies within 2^-48 of a half: then (ties to even among them)
// false, and the exact paths decide. False also for infinities and NaN.
bool bExpFast(char* szOut, size_t* piLen, double dValue, uint32_t iDigits) {
  typedef unsigned __int128 u128;
  if (iDigits > 16) return false;
  uint64_t iBits;
  memcpy(&iBits, &dValue, sizeof iBits);
  uint64_t m = iBits & ((1ull << 52) - 1);
  int iExpField = static_cast<int>((iBits >> 52) & 0x7FF);
  if (iExpField == 0x7FF) return false;
  size_t o = 0;
  if ((iBits >> 63) != 0) szOut[o++] = '-';
  int iExp2;  // |x| = m * 2^iExp2
  if (iExpField == 0) {
    if (m == 0) {
      memcpy(szOut + o, "0.E+00", 6);
      *piLen = o + 6;
      return true;
    }
    iExp2 = -1074;
  } else {
    m |= 1ull << 52;
    iExp2 = iExpField - 1075;
  }
  int iLz = std::countl_zero(m);
  m <<= iLz;  // top bit set: |x| in [2^(iExp2 + 63), 2^(iExp2 + 64))
  iExp2 -= iLz;
  // floor(log10 |x|) is this or one more (78913 / 2^18 is log10(2) to
  // within what this range needs).
  int e = ((iExp2 + 63) * 78913) >> 18;
  uint32_t D = iDigits + 1;
  uint64_t q = 0;
  for (int iTry = 0;; ++iTry) {
    if (iTry == 2) return false;
    int k = static_cast<int>(D) - 1 - e;
    const tPow10& p = kPow10Frac[k - kPow10Min];
    // m * (iHi:iLo): 192 bits, of which the top two words are used.
    u128 a = static_cast<u128>(m) * p.iLo;
    u128 c = static_cast<u128>(m) * p.iHi;
    u128 t = (a >> 64) + static_cast<uint64_t>(c);
    uint64_t w1 = static_cast<uint64_t>(t);
    uint64_t w2 = static_cast<uint64_t>(c >> 64) + static_cast<uint64_t>(t >> 64);
    int r = -(iExp2 + p.iExp2) - 128;  // the bits of w2 below the point
    if (r < 1 || r > 63) return false;
    uint64_t n = w2 >> r;
    uint64_t f = (w2 << (64 - r)) | (w1 >> r);  // the fraction's top 64 bits
    if (n >= kPow10Int[D]) {  // the exponent was one higher
      ++e;
      continue;
    }
    constexpr uint64_t kHalf = 1ull << 63, kMargin = 1ull << 16;
    if (f > kHalf + kMargin)
      q = n + 1;
    else if (f < kHalf - kMargin)
      q = n;
    else
      return false;
    break;
  }
  if (q == kPow10Int[D]) {  // rounded up to 10^D: one digit and one exponent more
    q = kPow10Int[D - 1];
    ++e;
  }
  if (q < kPow10Int[D - 1]) return false;
  // The digits go in after the first one's place, which then takes it.
  char* pEnd = szOut + o + 1 + D;
  pUtoa(pEnd, q);
  szOut[o] = szOut[o + 1];
  szOut[o + 1] = '.';
  char* z = pEnd;
  while (z[-1] == '0') --z;
  o = static_cast<size_t>(z - szOut);
  *piLen = iPutExponent(szOut, o, e);
  return true;
}

// The decimal digits of u (1 for 0): from the bit length (1233 / 2^12 is
// log10(2) closely enough for 64 bits) and one comparison.
inline size_t iDecimalDigits(uint64_t u) {
  size_t t = static_cast<size_t>((64 - std::countl_zero(u | 1)) * 1233) >> 12;
  return t + (u >= kPow10Int[t] ? 1 : 0) + (u == 0 ? 1 : 0);
}

}  // namespace

size_t iFormatInt64(char* szOut, int64_t iValue) {
  size_t o = 0;
  uint64_t u = static_cast<uint64_t>(iValue);
  if (iValue < 0) {
    szOut[o++] = '-';
    u = 0 - u;
  }
  size_t n = iDecimalDigits(u);
  // The digits go straight to their places, two at a time from the right.
  pUtoa(szOut + o + n, u);
  return o + n;
}

size_t iFormatExpTrimmed(char* szOut, double dValue, uint32_t iDigits) {
  size_t iLen = 0;
  if (bExpFast(szOut, &iLen, dValue, iDigits)) return iLen;
  // Up to 13 digits after the point the shortest form that reads back as
  // the same double has the digits of the correctly rounded one, with its
  // trailing zeros already gone; it is also the cheaper form to make. It
  // is made in place: "-1.23e+05" or "1e+05" becomes "-1.23E+05", "1.E+05".
  // Not for a subnormal double: with fewer bits its shortest form can be
  // shorter than its rounded digits (5e-324 is 4.9E-324 to two digits).
  if (iDigits <= 13 && (dValue == 0 || std::fabs(dValue) >= DBL_MIN)) {
    auto r = std::to_chars(szOut, szOut + 31, dValue, std::chars_format::scientific);
    // The exponent has two or three digits, so its 'e' is the fourth or
    // fifth character from the end ("inf" and "nan" have none).
    size_t n = static_cast<size_t>(r.ptr - szOut);
    char* e = n >= 5 && r.ptr[-4] == 'e' ? r.ptr - 4 : n >= 6 && r.ptr[-5] == 'e' ? r.ptr - 5 : nullptr;
    if (e != nullptr) {
      char* m = szOut + (szOut[0] == '-' ? 1 : 0);
      bool bPoint = m[1] == '.';
      size_t nSig = static_cast<size_t>(e - m) - (bPoint ? 1 : 0);
      if (nSig <= iDigits + 1) {
        *e = 'E';
        if (bPoint) return static_cast<size_t>(r.ptr - szOut);
        memmove(m + 2, m + 1, static_cast<size_t>(r.ptr - (m + 1)));
        m[1] = '.';
        return static_cast<size_t>(r.ptr - szOut) + 1;
      }
    }
  }
  if (bExpExact(szOut, &iLen, dValue, iDigits)) return iLen;
  char aBuf[64];
  auto r = std::to_chars(aBuf, aBuf + sizeof aBuf, dValue, std::chars_format::scientific,
                         static_cast<int>(iDigits));
  char* e = static_cast<char*>(memchr(aBuf, 'e', r.ptr - aBuf));
  if (e == nullptr) {  // no exponent: not a finite number
    size_t n = static_cast<size_t>(r.ptr - aBuf);
    for (size_t i = 0; i < n; ++i) szOut[i] = static_cast<char>(toupper(aBuf[i]));
    return n;
  }
  char* z = e;
  while (z > aBuf && z[-1] == '0') --z;
  size_t o = static_cast<size_t>(z - aBuf);
  memcpy(szOut, aBuf, o);
  szOut[o++] = 'E';
  size_t nExp = static_cast<size_t>(r.ptr - e - 1);
  memcpy(szOut + o, e + 1, nExp);
  return o + nExp;
}

size_t iFormatGeneral(char* szOut, double dValue, uint32_t iDigits) {
  auto r = std::to_chars(szOut, szOut + 32, dValue, std::chars_format::general,
                         static_cast<int>(iDigits == 0 ? 1 : iDigits));
  size_t n = static_cast<size_t>(r.ptr - szOut);
  for (size_t i = 0; i < n; ++i)
    if (szOut[i] >= 'a' && szOut[i] <= 'z') szOut[i] = static_cast<char>(szOut[i] - 'a' + 'A');
  return n;
}

size_t iFormatScaled(char* szOut, double dValue, int32_t iScale) {
  if (iScale < 0 || iScale > kMaxScaledScale || !std::isfinite(dValue)) return 0;
  double m = dValue * kPow10[iScale];
  if (!(std::fabs(m) < 9007199254740992.0)) return 0;  // beyond 2^53
  // llround in place: the cut toward zero, then half away from zero (both
  // exact below 2^53).
  int64_t n = static_cast<int64_t>(m);
  double f = m - static_cast<double>(n);
  n += f >= 0.5 ? 1 : f <= -0.5 ? -1 : 0;
  // The server's double is the nearest one to the decimal n / 10^s; the
  // division of two exact doubles is correctly rounded, so it gives that
  // double back exactly when n is the right decimal.
  const double dBack = iScale == 0 ? static_cast<double>(n) : static_cast<double>(n) / kPow10[iScale];
  if (dBack != dValue) return 0;
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (u == 0) {
    szOut[0] = '0';
    return 1;
  }
  // The fraction's trailing zeros go (and the point with them when none
  // is left); then the digits are written once, where they belong.
  int s = iScale;
  while (s > 0 && u % 10 == 0) {
    u /= 10;
    --s;
  }
  size_t nDig = iDecimalDigits(u);
  size_t o = 0;
  if (n < 0) szOut[o++] = '-';
  size_t nFrac = static_cast<size_t>(s);
  if (nDig > nFrac) {
    // From the right: the fraction's digits, the point, the integer part.
    char* p = szOut + o + nDig + (nFrac > 0 ? 1 : 0);
    size_t iLen = static_cast<size_t>(p - szOut);
    for (size_t i = 0; i < nFrac; ++i) {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    }
    if (nFrac > 0) *--p = '.';
    pUtoa(p, u);
    return iLen;
  }
  // No integer part: the point, the fraction's leading zeros, its digits.
  // (A fixed-size fill, no call: nFrac is at most 22 and szOut holds 32.)
  szOut[o++] = '.';
  memset(szOut + o, '0', kMaxScaledScale);
  pUtoa(szOut + o + nFrac, u);
  return o + nFrac;
}

size_t iFormatScaledExact(char* szOut, double dValue, int32_t iScale) {
  char aBuf[400];
  int s = iScale < 0 ? 0 : iScale > 40 ? 40 : iScale;
  int n = snprintf(aBuf, sizeof aBuf, "%.*f", s, dValue);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof aBuf) return 0;
  bool bNeg = aBuf[0] == '-';
  const char* p = aBuf + (bNeg ? 1 : 0);
  // Gather the digits without the point and the leading zeros.
  char aDig[400];
  size_t nDig = 0;
  for (const char* q = p; *q != '\0'; ++q)
    if (*q != '.' && (nDig > 0 || *q != '0')) aDig[nDig++] = *q;
  if (nDig == 0) {
    szOut[0] = '0';
    return 1;
  }
  return iCanonicalFromDigits(szOut, bNeg, aDig, nDig, s);
}

rc_t rcPutColumnBytes(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                      uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  uint64_t n = 0;
  rc_t rc = kRcOk;
  if (!bIsNull(rCur, iRow)) {
    n = iValueBytes(oUnit, rCur, iRow);
    const uint8_t* p = pValue(rCur, iRow);
    if (iWidth == 0) n = iCharPaddedLen(rCur, p, n);
    if (bCharacterType(rCur->iType)) vWarnDelimInValue(oUnit, rCur, p, n);
    rc = rcPut(rBuf, p, n);
  }
  if (rc == kRcOk) rc = rcPad(rBuf, iWidth, n);
  return rc;
}

namespace {
// The longest value that the enclosure converter scans in one plain pass.
constexpr uint64_t kShortValue = 64;

// Whether the n bytes at p hold the byte q or the byte r: eight bytes at a
// time (a word has a byte equal to q exactly when its XOR with q repeated
// has a zero byte), the rest one by one.
inline bool bHoldsEither(const uint8_t* p, uint64_t n, uint8_t q, uint8_t r) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t Q = kOnes * q, R = kOnes * r;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, sizeof w);
    uint64_t a = w ^ Q, b = w ^ R;
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh) return true;
  }
  for (; i < n; ++i)
    if (p[i] == q || p[i] == r) return true;
  return false;
}
}  // namespace

rc_t rcSqltWithEscapeCopy(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                          uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  uint64_t n = iValueBytes(oUnit, rCur, iRow);
  const uint8_t* p = pValue(rCur, iRow);
  if (iWidth == 0) n = iCharPaddedLen(rCur, p, n);
  const uint8_t* pClose = rCur->pEncl2;
  uint32_t k = rCur->iEncl2;
  if (k == 1 && iWidth == 0 && !oUnit->bFixed && n <= kShortValue) {
    // A short value of the variable format with a one-byte closing
    // enclosure: one pass over it finds whether it holds that byte or the
    // first byte of the row separator; without either (nearly always)
    // nothing is doubled or warned about and it goes out as it is.
    if (!bHoldsEither(p, n, pClose[0], oUnit->iRowSepLead)) return rcPut(rBuf, p, n);
  }
  if (k == 0) {  // no enclosure: nothing to double
    vWarnDelimInValue(oUnit, rCur, p, n);
    rc_t rc = rcPut(rBuf, p, n);
    return rc == kRcOk ? rcPad(rBuf, iWidth, n) : rc;
  }
  vWarnDelimInValue(oUnit, rCur, p, n);
  uint64_t iWritten = 0;
  rc_t rc = rcPutDoubled(rBuf, p, n, pClose, k, &iWritten);
  return rc == kRcOk ? rcPad(rBuf, iWidth, iWritten) : rc;
}

rc_t rcPutDoubled(tBufWriter* rBuf, const uint8_t* p, uint64_t n, const uint8_t* pClose, uint32_t k,
                  uint64_t* piWritten) {
  assert(rBuf != nullptr && "rBuf");
  assert((p != nullptr || n == 0) && "p");
  // Each closing enclosure inside the value is written twice: the loader
  // reads two in a row as one that belongs to the value. The pieces go
  // straight to the output, so no work buffer is needed.
  uint64_t iWritten = 0;
  uint64_t i = 0;
  rc_t rc = kRcOk;
  while (rc == kRcOk && i < n) {
    const uint8_t* q = k == 0 ? nullptr : static_cast<const uint8_t*>(pFind(p + i, n - i, pClose, k));
    uint64_t j = q == nullptr ? n : static_cast<uint64_t>(q - p) + k;
    rc = rcPut(rBuf, p + i, j - i);
    iWritten += j - i;
    if (rc == kRcOk && q != nullptr) {
      rc = rcPut(rBuf, pClose, k);
      iWritten += k;
    }
    i = j;
  }
  if (piWritten != nullptr) *piWritten = iWritten;
  return rc;
}

rc_t rcPutHexText(tBufWriter* rBuf, const uint8_t* p, uint64_t n) {
  assert(rBuf != nullptr && "rBuf");
  assert((p != nullptr || n == 0) && "p");
  static const char kDigits[] = "0123456789ABCDEF";
  char aText[512];
  rc_t rc = kRcOk;
  for (uint64_t i = 0; rc == kRcOk && i < n;) {
    size_t k = 0;
    for (; i < n && k + 2 <= sizeof aText; ++i) {
      aText[k++] = kDigits[p[i] >> 4];
      aText[k++] = kDigits[p[i] & 15];
    }
    rc = rcPut(rBuf, aText, k);
  }
  return rc;
}

rc_t rcPutExpNumVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf, uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  (void)iWidth;
  if (bIsNull(rCur, iRow)) return kRcOk;
  double d = dValueAt(rCur, iRow);
  char aText[64];
  size_t n = iFormatExpTrimmed(aText, d, rCur->iConvDigits);
  return rcPut(rBuf, aText, n);
}

rc_t rcPutExpNumFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf, uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  double d = dValueAt(rCur, iRow);
  uint32_t iDig = rCur->iConvDigits > 0 ? rCur->iConvDigits : 1;
  // "% *.*E": width d + 7, d - 1 digits after the point, a blank for a plus sign.
  char aText[80];
  auto r = std::to_chars(aText + 1, aText + sizeof aText, d, std::chars_format::scientific,
                         static_cast<int>(iDig - 1));
  char* pBeg = aText + 1;
  if (*pBeg != '-') *--pBeg = ' ';
  size_t n = static_cast<size_t>(r.ptr - pBeg);
  for (size_t i = 0; i < n; ++i)
    if (pBeg[i] == 'e') pBeg[i] = 'E';
  uint64_t iField = iDig + 7;
  rc_t rc = rcPad(rBuf, iField, n);  // right-aligned in its field
  if (rc == kRcOk) rc = rcPut(rBuf, pBeg, n);
  uint64_t iWritten = n > iField ? n : iField;
  return rc == kRcOk ? rcPad(rBuf, iWidth, iWritten) : rc;
}

rc_t rcPutAlignedNumFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                        uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  const uint8_t* p = pValue(rCur, iRow);
  uint64_t n = rCur->pRetLen != nullptr ? rCur->pRetLen[iRow] : 0;
  const void* pPoint = memchr(p, '.', n);
  uint64_t k = pPoint == nullptr ? n : static_cast<uint64_t>(static_cast<const uint8_t*>(pPoint) - p);
  int64_t iIntDigits = rCur->iPrecision - rCur->iScale;
  if (iIntDigits < 0) iIntDigits = 0;
  uint64_t iLead = static_cast<uint64_t>(iIntDigits) + 1 > k ? static_cast<uint64_t>(iIntDigits) + 1 - k : 0;
  rc_t rc = rcPad(rBuf, iLead, 0);
  if (rc == kRcOk) rc = rcPut(rBuf, p, n);
  return rc == kRcOk ? rcPad(rBuf, iWidth, iLead + n) : rc;
}

namespace {
// "<table> 表 <column> 列" into szOut (iSize bytes), cut to fit as snprintf
// would cut it.
void vNumberLabel(char* szOut, size_t iSize, const char* szTable, const char* szColumn) {
  size_t k = 0;
  for (const char* sz : {szTable, " 表 ", szColumn, " 列"}) {
    size_t n = strlen(sz);
    if (n > iSize - 1 - k) n = iSize - 1 - k;
    memcpy(szOut + k, sz, n);
    k += n;
  }
  szOut[k] = '\0';
}
}  // namespace

rc_t rcSqltNumOCINumber(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                        uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  char aText[128] = {};
  ub4 iText = sizeof aText;
  // The label names the value in a failure's message; made for every value,
  // so pieced together rather than formatted (names are at most 30 bytes).
  char szLabel[96];
  vNumberLabel(szLabel, sizeof szLabel, oUnit->szTableName != nullptr ? oUnit->szTableName : "", rCur->szName);
  rc_t rc = QM_OCI_NUMBER_TO_TEXT(reinterpret_cast<const OCINumber*>(pValue(rCur, iRow)), rCur->szNumMask,
                                  rCur->iNumMask, aText, &iText, oUnit->oOciErr, szLabel);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  // A value wider than its mask comes back as a row of '#', and a text
  // wider than its fixed field would shift every field after it: never
  // write either in place of the number.
  bool bHashes = iText > 0 && strspn(aText, "#") >= iText;
  if (bHashes || (iWidth > 0 && iText > iWidth)) {
    char szRow[32];
    snprintf(szRow, sizeof szRow, "%llu", static_cast<unsigned long long>(oUnit->iRowBase + 1 + iRow));
    const char* szTable = oUnit->szTableName != nullptr ? oUnit->szTableName : "";
    if (bHashes)
      iPrintSafeConsole(oUnit->oSingleton, "%s 表 %s 列 %s の値 (行 %s) は書式 %.*s に収まりません。\n",
                        "Error -", szTable, rCur->szName, szRow, static_cast<int>(rCur->iNumMask), rCur->szNumMask);
    else
      iPrintSafeConsole(oUnit->oSingleton,
                        "%s 表 %s 列 %s の値 (行 %s) は書式 %.*s で %u バイトになり、固定長の欄 %llu バイトに"
                        "収まりません。\n",
                        "Error -", szTable, rCur->szName, szRow, static_cast<int>(rCur->iNumMask), rCur->szNumMask,
                        static_cast<unsigned>(iText), static_cast<unsigned long long>(iWidth));
    QM_ABEND();
    return kRcOverrun;
  }
  rc = rcPut(rBuf, aText, iText);
  return rc == kRcOk ? rcPad(rBuf, iWidth, iText) : rc;
}

namespace {
rc_t rcPutGeneral(tUnitColumn* rCur, double d, uint32_t iField, tBufWriter* rBuf, uint64_t iWidth) {
  char aText[48];
  size_t n = iFormatGeneral(aText, d, rCur->iConvDigits);
  rc_t rc = iWidth > 0 ? rcPad(rBuf, iField, n) : kRcOk;  // "%*.*G" right-aligns
  if (rc == kRcOk) rc = rcPut(rBuf, aText, n);
  uint64_t iWritten = iWidth > 0 && n < iField ? iField : n;
  return rc == kRcOk ? rcPad(rBuf, iWidth, iWritten) : rc;
}
}  // namespace

rc_t rcPutBinaryFloat(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                      uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  float f;
  memcpy(&f, pValue(rCur, iRow), sizeof f);
  return rcPutGeneral(rCur, static_cast<double>(f), 15, rBuf, iWidth);
}

rc_t rcPutBinaryDouble(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                       uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  double d = dValueAt(rCur, iRow);
  return rcPutGeneral(rCur, d, 24, rBuf, iWidth);
}

rc_t rcPutScaledNumVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                       uint64_t iWidth) {
  vAssertConvArgs(oUnit, rCur, rBuf);
  if (bIsNull(rCur, iRow)) return rcPad(rBuf, iWidth, 0);
  double d = dValueAt(rCur, iRow);
  // The integer path writes at most a sign, 16 digits, a point and 22
  // digits of fraction: straight into the cache when it has the room.
  char* pRoom = iWidth == 0 ? pBufRoom(rBuf, 48) : nullptr;
  if (pRoom != nullptr) {
    size_t k = iFormatScaled(pRoom, d, rCur->iScale);
    if (k > 0) {
      vBufTake(rBuf, k);
      return kRcOk;
    }
  }
  char aText[400];
  size_t n = iFormatScaled(aText, d, rCur->iScale);
  if (n == 0) n = iFormatScaledExact(aText, d, rCur->iScale);
  rc_t rc = rcPut(rBuf, aText, n);
  return rc == kRcOk ? rcPad(rBuf, iWidth, n) : rc;
}

rc_t rcCheckFpNumFmt(cSingleton* oObj, const char* szFpNumFmt) {
  if (szFpNumFmt == nullptr) return kRcOk;
  size_t n = strlen(szFpNumFmt);
  if (n <= kFpNumFmtMax) return kRcOk;
  vPrintTooLong(oObj, kFpNumFmtMax, static_cast<int>(n), "FPNUMFMT", static_cast<int>(n), szFpNumFmt);
  QM_ABEND();
  return kRcOverrun;
}

void vSetSmallNumberLayout(tUnitLayout* oUnit, tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  int p = rCur->iPrecision;
  int s = rCur->iScale;
  eNumberForm eForm = eClassifyNumber(p, s);
  rCur->iConvDigits = iNumberExpDigits(p, s);
  if (bExponentForm(eForm)) {  // every FLOAT(b) with b <= 49 lands here
    rCur->iExtType = kNumExtDouble;
    rCur->iDefineLen = 8;
    rCur->rcConv = oUnit->bFixed ? rcPutExpNumFix : rcPutExpNumVar;
    return;
  }
  if (!oUnit->bFixed && eForm == kNumFixedPoint) {
    // At most 15 digits: the double holds every value exactly, and the
    // integer path writes the server's text from it.
    rCur->iExtType = kNumExtDouble;
    rCur->iDefineLen = 8;
    rCur->rcConv = rcPutScaledNumVar;
    return;
  }
  int iDigits = eForm == kNumFixedPoint ? p : eForm == kNumRounded ? p - s : s;
  rCur->iExtType = kNumExtText;
  rCur->iDefineLen = static_cast<uint32_t>(s < 1 ? iDigits + 2 : iDigits + 3);
  rCur->rcConv = oUnit->bFixed ? rcPutAlignedNumFix : rcPutColumnBytes;
}

void vMakeNumberMask(tUnitLayout* oUnit, tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  char* m = rCur->szNumMask;
  size_t o = 0;
  const size_t iCap = kNumMaskSize - 1;
  auto put = [&](char c) {
    if (o < iCap) m[o++] = c;
  };
  auto nines = [&](int n) {
    for (int i = 0; i < n; ++i) put('9');
  };
  if (!oUnit->bFixed) {
    put('f');
    put('m');
  }
  int p = rCur->iPrecision;
  int s = rCur->iScale;
  eNumberForm eForm = eClassifyNumber(p, s);
  const char* szFpNumFmt = oUnit->pSet->szFpNumFmt;
  bool bFpNumFmt = szFpNumFmt[0] != '\0';
  if (eForm == kNumPlain && bFpNumFmt) {
    // FPNUMFMT is checked for length when the options are read; cut here as
    // well so the field can never overflow.
    for (const char* q = szFpNumFmt; *q != '\0'; ++q) put(*q);
  } else if (eForm == kNumPlain || bExponentForm(eForm)) {
    // A nine, the point, the other digits, the exponent.
    int d = eForm == kNumPlain ? 39 : static_cast<int>(iNumberExpDigits(p, s));
    put('9');
    put('.');
    nines(d - 1);
    for (char c : {'E', 'E', 'E', 'E'}) put(c);
  } else if (eForm == kNumFixedPoint) {
    nines(p - s);
    if (s > 0) {
      put('.');
      nines(s);
    }
  } else if (eForm == kNumFraction) {
    put('9');
    put('.');
    nines(s);
  } else {  // kNumRounded
    nines(p);
    for (int i = 0; i < -s; ++i) put('0');
  }
  m[o] = '\0';
  rCur->iNumMask = static_cast<uint32_t>(o);
}
