/*
** qmLdrDelim: delimiter option texts into bytes and loader clauses (see
** qmLdrDelim.h). Used by the controller while it reads the options.
*/
#include "ulx/qmGetData/qmLdrDelim.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "qmLibs/cSingleton.h"

namespace {
int iHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

int iParseHexEscapes(const char* szText, uint8_t* pOut, uint32_t* piBytes) {
  assert(szText != nullptr && "szText");
  int nEscapes = 0;
  uint32_t iBytes = 0;
  const char* p = szText;
  while (*p != '\0') {
    if (p[0] == '0' && p[1] == 'x') {
      // An escape is exactly two hexadecimal digits after "0x"; anything
      // shorter is refused rather than read as a one-digit byte.
      int hi = iHexDigit(p[2]);
      int lo = hi < 0 ? -1 : iHexDigit(p[3]);
      if (hi < 0 || lo < 0) return -1;
      if (pOut != nullptr) pOut[iBytes] = static_cast<uint8_t>(hi * 16 + lo);
      ++iBytes;
      ++nEscapes;
      p += 4;
    } else {
      if (pOut != nullptr) pOut[iBytes] = static_cast<uint8_t>(*p);
      ++iBytes;
      ++p;
    }
  }
  if (piBytes != nullptr) *piBytes = iBytes;
  return nEscapes;
}

rc_t rcGetLdrDelim(const char* szText, const char* szClauseFmt, uint8_t* pBytes, uint32_t* piCount,
                   char* szClause, size_t iClause) {
  assert(szText != nullptr && "szText");
  assert(szClauseFmt != nullptr && "szClauseFmt");
  assert(pBytes != nullptr && "pBytes");
  assert(piCount != nullptr && "piCount");
  assert(szClause != nullptr && "szClause");
  uint32_t iBytes = 0;
  int nEscapes = iParseHexEscapes(szText, nullptr, &iBytes);
  if (nEscapes < 0) {
    iPrintSafeConsole(nullptr,
                      "%s 16進数エスケープ 0x に続く2桁の16進数字がありません。値:%s が指定されました。\n",
                      "Error -", szText);
    QM_ABEND();
    return kRcOutOfRange;
  }
  if (*piCount > 0 && iBytes > *piCount - 1) {
    iPrintSafeConsole(nullptr, "%s 最大文字数は %zu バイトです。値:%s が指定されました。\n", "Error -",
                      static_cast<size_t>(*piCount - 1), szText);
    QM_ABEND();
    return kRcOutOfRange;
  }
  // Expanded aside: without a capacity test the text may stand for more bytes than pBytes holds.
  std::unique_ptr<uint8_t[]> aBytes(new (std::nothrow) uint8_t[iBytes + 1]);
  if (aBytes == nullptr) {
    rc_t rc = rcNoMemory(nullptr);
    QM_ABEND();
    return rc;
  }
  iParseHexEscapes(szText, aBytes.get(), nullptr);
  uint32_t iUsed = 0;
  while (iUsed < iBytes && aBytes[iUsed] != 0) ++iUsed;  // a zero byte ends the string
  char szRender[kLdrDelimRenderMax];
  size_t iRender = 0;
  for (uint32_t i = 0; i < iUsed; ++i) {
    // The clause quotes the text: a quote in it is doubled, the loader's
    // own way of writing one inside a quoted string.
    const bool bQuote = nEscapes == 0 && aBytes[i] == '\'';
    size_t iNeed = nEscapes > 0 || bQuote ? 2 : 1;
    if (iRender + iNeed >= sizeof szRender) {
      rcOverrun(nullptr, kLdrDelimRenderMax - 1);
      QM_ABEND();
      return kRcOverrun;
    }
    if (nEscapes > 0) {
      static const char kHex[] = "0123456789ABCDEF";
      szRender[iRender++] = kHex[aBytes[i] >> 4];
      szRender[iRender++] = kHex[aBytes[i] & 15];
    } else {
      if (bQuote) szRender[iRender++] = '\'';
      szRender[iRender++] = static_cast<char>(aBytes[i]);
    }
  }
  szRender[iRender] = '\0';
  // The clause format is one of the callers' fixed texts with two %s.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = snprintf(szClause, iClause, szClauseFmt, nEscapes > 0 ? "X" : "", szRender);
#pragma GCC diagnostic pop
  if (n < 0 || static_cast<size_t>(n) >= iClause) {
    szClause[0] = '\0';
    rcOverrun(nullptr, iClause - 1);
    QM_ABEND();
    return kRcOverrun;
  }
  // Rendered, the string is shorter than kLdrDelimRenderMax: stored up to the capacity or that.
  const uint32_t iLimit = *piCount > 0 ? *piCount - 1 : static_cast<uint32_t>(kLdrDelimRenderMax);
  memcpy(pBytes, aBytes.get(), iBytes < iLimit ? iBytes : iLimit);
  *piCount = iUsed;
  return kRcOk;
}
