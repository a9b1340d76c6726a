/*
** Text and file helpers of the stand-in load-side programs (toolText.h).
*/
#include "ociserver/tools/toolText.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sqltool {

std::string szUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

std::string szLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

bool bIEquals(const std::string& a, const std::string& b) { return szUpper(a) == szUpper(b); }

std::string szTrim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && bSpace((unsigned char)s[b])) b++;
  while (e > b && bSpace((unsigned char)s[e - 1])) e--;
  return s.substr(b, e - b);
}

std::string szRTrimBlanks(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) e--;
  return s.substr(0, e);
}

bool bReadFile(const std::string& path, std::string& out, std::string& why) {
  out.clear();
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    why = strerror(errno);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    size_t n = fread(buf, 1, sizeof buf, f);
    out.append(buf, n);
    if (n < sizeof buf) {
      if (ferror(f)) {
        why = strerror(errno);
        ok = false;
      }
      break;
    }
  }
  fclose(f);
  return ok;
}

bool bFileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static size_t iExtDot(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

std::string szWithDefaultExt(const std::string& name, const std::string& ext) {
  return iExtDot(name) == std::string::npos ? name + "." + ext : name;
}

std::string szReplaceExt(const std::string& name, const std::string& ext) {
  size_t dot = iExtDot(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + "." + ext;
}

std::string szDirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

static void vPutUtf8(unsigned cp, std::string& out) {
  if (cp < 0x80) {
    out += (char)cp;
  } else if (cp < 0x800) {
    out += (char)(0xC0 | (cp >> 6));
    out += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += (char)(0xE0 | (cp >> 12));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  } else {
    out += (char)(0xF0 | (cp >> 18));
    out += (char)(0x80 | ((cp >> 12) & 0x3F));
    out += (char)(0x80 | ((cp >> 6) & 0x3F));
    out += (char)(0x80 | (cp & 0x3F));
  }
}

bool bUtf16ToUtf8(const char* p, size_t n, bool bigEndian, std::string& out) {
  out.clear();
  if (n % 2) return false;
  const unsigned char* u = (const unsigned char*)p;
  auto unit = [&](size_t i) -> unsigned {
    return bigEndian ? (unsigned)(u[i] << 8 | u[i + 1]) : (unsigned)(u[i + 1] << 8 | u[i]);
  };
  for (size_t i = 0; i < n; i += 2) {
    unsigned w = unit(i);
    if (w >= 0xD800 && w < 0xDC00) {
      if (i + 2 >= n) return false;
      unsigned lo = unit(i + 2);
      if (lo < 0xDC00 || lo >= 0xE000) return false;
      vPutUtf8(0x10000 + ((w - 0xD800) << 10) + (lo - 0xDC00), out);
      i += 2;
    } else if (w >= 0xDC00 && w < 0xE000) {
      return false;
    } else {
      vPutUtf8(w, out);
    }
  }
  return true;
}

bool bValidUtf8(const char* p, size_t n) {
  const unsigned char* u = (const unsigned char*)p;
  size_t i = 0;
  while (i < n) {
    unsigned c = u[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    for (size_t k = 1; k < len; k++)
      if ((u[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// digits (most significant first) and sign to "-123.45" with the scale.
static std::string szScaled(std::string digits, bool neg, int scale) {
  size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? std::string() : digits.substr(first);
  if (digits.empty()) return "0";
  std::string out = neg ? "-" : "";
  if (scale <= 0) return out + digits + std::string((size_t)-scale, '0');
  if ((int)digits.size() <= scale) return out + "." + std::string(scale - digits.size(), '0') + digits;
  return out + digits.substr(0, digits.size() - scale) + "." + digits.substr(digits.size() - scale);
}

bool bPackedToText(const unsigned char* p, size_t n, int scale, std::string& out) {
  if (n == 0) return false;
  std::string digits;
  for (size_t i = 0; i < n; i++) {
    int hi = p[i] >> 4, lo = p[i] & 0xF;
    if (hi > 9) return false;
    digits += (char)('0' + hi);
    if (i + 1 < n) {
      if (lo > 9) return false;
      digits += (char)('0' + lo);
    } else {
      bool neg = lo == 0xB || lo == 0xD;
      if (!neg && lo != 0xA && lo != 0xC && lo != 0xE && lo != 0xF) return false;
      out = szScaled(digits, neg, scale);
    }
  }
  return true;
}

bool bZonedToText(const unsigned char* p, size_t n, int scale, std::string& out) {
  if (n == 0) return false;
  std::string digits;
  bool neg = false;
  for (size_t i = 0; i < n; i++) {
    int zone = p[i] >> 4, digit = p[i] & 0xF;
    if (digit > 9) return false;
    if (i + 1 < n) {
      if (zone != 0x3 && zone != 0xF) return false;
    } else if (zone == 0xB || zone == 0xD || zone == 0x7) {
      neg = true;
    } else if (zone != 0x3 && zone != 0xA && zone != 0xC && zone != 0xE && zone != 0xF) {
      return false;
    }
    digits += (char)('0' + digit);
  }
  out = szScaled(digits, neg, scale);
  return true;
}

}  // namespace sqltool
