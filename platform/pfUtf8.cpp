/*
** Character stepping over UTF-8 text (see pfUtf8.h).
*/
#include "platform/pfUtf8.h"

#include <wchar.h>

namespace pf {

// Measures UTF-8 characters from the lead byte and its checked continuation bytes, asks wcwidth
// for display cells, and compares text with only ASCII letters folded.
size_t iUtf8CharLen(const char* s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t iLen;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    iLen = 2;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    iLen = 3;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    iLen = 4;
  } else {
    return 1;
  }
  for (size_t i = 1; i < iLen; i++) {
    if ((p[i] & 0xC0) != 0x80) return 1;  // stops at NUL too
  }
  return iLen;
}

int iCharCells(wchar_t c) { return wcwidth(c); }

int iCompareNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return ca < cb ? -1 : 1;
    // The bytes are equal here, so one test covers both texts ending together, and nothing past
    // the NUL is read.
    if (ca == '\0') return 0;
  }
  return 0;
}

}  // namespace pf
