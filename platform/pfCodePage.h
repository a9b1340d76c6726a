/*
** Code-page conversions. On Linux the process code page (code page 0, the
** "ANSI" code page of the programs) is UTF-8; code page 932 (Shift-JIS as
** Windows writes it) and the others are reached through iconv. Wide text is
** wchar_t (UTF-32 on Linux). Used by the failure-report wrappers, the trace
** writer and the version reader.
**
** Thread-safety: reentrant. Failures set the thread's last error
** (kErrNoUnicodeTranslation for an invalid character, kErrInvalidParameter
** for an unknown code page, kErrNotEnoughMemory, kErrInsufficientBuffer).
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

enum : uint32_t {
  kCpAcp = 0,        // the process code page: UTF-8 here
  kCpShiftJis = 932,
  kCpUtf16 = 1200,
  kCpUtf8 = 65001,
};

// True when the n bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool bIsUtf8(const char* szText, size_t n);

// Length in bytes of the UTF-8 sequence that starts with byte c (1 for ASCII
// and for a byte that cannot start a sequence).
size_t iUtf8SeqLen(unsigned char c);

// Converts n bytes from code page uSrc to code page uDst into a new heap text
// (malloc, NUL-terminated; *piDst its length without the NUL). False on
// failure, with the last error set and *pszDst null.
bool bConvertCodePage(uint32_t uSrc, uint32_t uDst, const char* szSrc, size_t n,
                      char** pszDst, size_t* piDst);

// UTF-8 to wide into a buffer of iCap wide characters (NUL included); false
// for invalid text or a short buffer.
bool bUtf8ToWide(const char* szSrc, size_t n, wchar_t* wszDst, size_t iCap);
// Wide text to a new heap UTF-8 text (malloc); null on failure.
char* szWideToUtf8(const wchar_t* wszSrc);

}  // namespace pf
