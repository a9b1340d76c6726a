/*
** Code-page conversions on Linux: UTF-8 by hand, the rest through iconv (see
** pfCodePage.h).
*/
#include "platform/pfCodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/pfError.h"

namespace pf {
namespace {

// Decodes one UTF-8 sequence at p (n bytes left); returns its length, or 0
// when it is not well-formed. *puCp receives the code point.
size_t iDecodeUtf8(const unsigned char* p, size_t n, uint32_t* puCp) {
  unsigned char c = p[0];
  if (c < 0x80) {
    *puCp = c;
    return 1;
  }
  // uMin is the smallest code point that really needs iLen bytes, so overlong forms can be refused
  // further down. Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong
  // two-byte forms, and those above 0xF4 because they would pass U+10FFFF.
  size_t iLen;
  uint32_t uMin;
  if (c >= 0xC2 && c <= 0xDF) {
    iLen = 2; uMin = 0x80; *puCp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    iLen = 3; uMin = 0x800; *puCp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    iLen = 4; uMin = 0x10000; *puCp = c & 0x07;
  } else {
    return 0;
  }
  // Must come before the loop: a sequence cut off by the end of the text would otherwise be read
  // past its n bytes.
  if (n < iLen) return 0;
  for (size_t i = 1; i < iLen; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    *puCp = (*puCp << 6) | (p[i] & 0x3F);
  }
  // These tests need the whole code point. E3 81 82 builds 3, 0xC1, 0x3042 and passes; E0 80 80
  // builds 0, below 0x800, and ED A0 80 builds the surrogate 0xD800, so both are refused.
  if (*puCp < uMin || *puCp > 0x10FFFF || (*puCp >= 0xD800 && *puCp <= 0xDFFF)) return 0;
  return iLen;
}

// iconv's name of a Windows code page; null when unknown.
const char* szIconvName(uint32_t uCp, char* szBuf, size_t iSize) {
  switch (uCp) {
    case kCpAcp:
    case kCpUtf8: return "UTF-8";
    case kCpShiftJis: return "CP932";
    case kCpUtf16: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 51932:
    case 20932: return "EUC-JP";
    default: break;
  }
  // 1252 becomes "CP1252". Five digits at most keep the name within 7 characters, which fits the
  // callers' 16-byte buffers. The result may point into szBuf, so it lives no longer than that
  // buffer.
  if (uCp >= 100 && uCp < 100000) {
    snprintf(szBuf, iSize, "CP%u", uCp);
    return szBuf;
  }
  return nullptr;
}

}  // namespace

// Walks from sequence to sequence by the decoded length. An empty text counts as well-formed; one
// that ends inside a sequence does not.
bool bIsUtf8(const char* szText, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(szText);
  size_t i = 0;
  while (i < n) {
    uint32_t uCp;
    size_t iLen = iDecodeUtf8(p + i, n - i, &uCp);
    if (iLen == 0) return false;
    i += iLen;
  }
  return true;
}

// Looks at the lead byte alone, with the same ranges as iDecodeUtf8. The following bytes may be
// missing or wrong, so callers must check the remaining length themselves.
size_t iUtf8SeqLen(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 1;
}

bool bConvertCodePage(uint32_t uSrc, uint32_t uDst, const char* szSrc, size_t n,
                      char** pszDst, size_t* piDst) {
  *pszDst = nullptr;
  if (piDst != nullptr) *piDst = 0;
  char szFrom[16], szTo[16];
  const char* szFromName = szIconvName(uSrc, szFrom, sizeof szFrom);
  const char* szToName = szIconvName(uDst, szTo, sizeof szTo);
  if (szFromName == nullptr || szToName == nullptr) {
    vSetLastError(kErrInvalidParameter);
    return false;
  }
  // iconv_open takes the target first, then the source.
  iconv_t cd = iconv_open(szToName, szFromName);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    vSetLastError(kErrInvalidParameter);
    return false;
  }
  // UTF-8 grows at most 3 bytes per source byte (one Shift-JIS byte to a
  // three-byte sequence); start with room for that and grow when needed.
  size_t iCap = n * 4 + 4;
  char* szOut = static_cast<char*>(malloc(iCap));
  bool bOk = szOut != nullptr;
  size_t iUsed = 0;
  char* pIn = const_cast<char*>(szSrc);
  size_t iInLeft = n;
  while (bOk) {
    char* pOut = szOut + iUsed;
    // iCap starts at 4 or more and iUsed never passes iCap - 2, so this subtraction cannot wrap.
    size_t iOutLeft = iCap - iUsed - 2;  // room for a wide or narrow NUL
    // For an empty source the null input pointer only resets iconv's state; the call succeeds with
    // nothing left and the loop ends.
    size_t r = iconv(cd, iInLeft > 0 ? &pIn : nullptr, &iInLeft, &pOut, &iOutLeft);
    iUsed = static_cast<size_t>(pOut - szOut);
    if (r != static_cast<size_t>(-1)) {
      if (iInLeft == 0) break;
      continue;
    }
    // iconv has already moved pIn and iInLeft past what it converted, so the next pass resumes
    // there. pOut is rebuilt from iUsed because realloc may move the block.
    if (errno == E2BIG) {
      char* szMore = static_cast<char*>(realloc(szOut, iCap * 2));
      if (szMore == nullptr) {
        vSetLastError(kErrNotEnoughMemory);
        bOk = false;
        break;
      }
      szOut = szMore;
      iCap *= 2;
      continue;
    }
    vSetLastError(kErrNoUnicodeTranslation);  // EILSEQ or EINVAL: bad source
    bOk = false;
  }
  iconv_close(cd);
  if (!bOk) {
    if (szOut == nullptr) vSetLastError(kErrNotEnoughMemory);
    free(szOut);
    return false;
  }
  // UTF-16 output needs a two-byte terminator; *piDst counts bytes, without either NUL.
  szOut[iUsed] = '\0';
  szOut[iUsed + 1] = '\0';
  *pszDst = szOut;
  if (piDst != nullptr) *piDst = iUsed;
  return true;
}

bool bUtf8ToWide(const char* szSrc, size_t n, wchar_t* wszDst, size_t iCap) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(szSrc);
  size_t i = 0, o = 0;
  while (i < n) {
    uint32_t uCp;
    size_t iLen = iDecodeUtf8(p + i, n - i, &uCp);
    if (iLen == 0) {
      vSetLastError(kErrNoUnicodeTranslation);
      return false;
    }
    // Keeps one place for the terminator: with iCap 3, two characters fit and a third fails. After
    // a failure the buffer holds an unterminated beginning of the text.
    if (o + 1 >= iCap) {
      vSetLastError(kErrInsufficientBuffer);
      return false;
    }
    wszDst[o++] = static_cast<wchar_t>(uCp);
    i += iLen;
  }
  // Reached only with iCap 0 and an empty source, where even the terminator has no room.
  if (o >= iCap) {
    vSetLastError(kErrInsufficientBuffer);
    return false;
  }
  wszDst[o] = L'\0';
  return true;
}

char* szWideToUtf8(const wchar_t* wszSrc) {
  size_t n = wcslen(wszSrc);
  // Four bytes is the longest UTF-8 form of one character, so the writes below need no bounds
  // checks.
  char* szOut = static_cast<char*>(malloc(n * 4 + 1));
  if (szOut == nullptr) {
    vSetLastError(kErrNotEnoughMemory);
    return nullptr;
  }
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    uint32_t c = static_cast<uint32_t>(wszSrc[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      free(szOut);
      vSetLastError(kErrNoUnicodeTranslation);
      return nullptr;
    }
    if (c < 0x80) {
      szOut[o++] = static_cast<char>(c);
    } else if (c < 0x800) {
      szOut[o++] = static_cast<char>(0xC0 | (c >> 6));
      szOut[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // 0x3042 is written as E3 81 82: its top 4 bits, the middle 6 and the low 6.
      szOut[o++] = static_cast<char>(0xE0 | (c >> 12));
      szOut[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      szOut[o++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      szOut[o++] = static_cast<char>(0xF0 | (c >> 18));
      szOut[o++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      szOut[o++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      szOut[o++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  szOut[o] = '\0';
  return szOut;
}

}  // namespace pf
