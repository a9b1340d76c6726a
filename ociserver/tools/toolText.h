/*
** Small text and file helpers of the stand-in load-side programs (sqlldr,
** sqlplus): case folding, blank trimming, whole-file reading, UTF-16 to
** UTF-8, and the decoding of the vendor's packed and zoned decimals.
**
** Header only where trivial; no state; every function is thread-safe.
*/
#pragma once
#include <cstddef>
#include <string>

namespace sqltool {

std::string szUpper(std::string s);
std::string szLower(std::string s);
bool bIEquals(const std::string& a, const std::string& b);

// Blank, tab, CR, LF, FF or VT.
inline bool bSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
std::string szTrim(const std::string& s);
std::string szRTrimBlanks(const std::string& s);  // trailing blanks and tabs only

// Reads a whole file; false with the system's reason in why.
bool bReadFile(const std::string& path, std::string& out, std::string& why);
bool bFileExists(const std::string& path);
// The name as given when it has an extension after its last '/', else the
// name with "." + ext appended.
std::string szWithDefaultExt(const std::string& name, const std::string& ext);
// The name with its extension (after the last '/') replaced by ext.
std::string szReplaceExt(const std::string& name, const std::string& ext);
// The folder part of a path ("" for a bare name), with its final '/'.
std::string szDirOf(const std::string& path);

// UTF-16 (big or little endian) to UTF-8; false on an odd byte count or a
// lone surrogate.
bool bUtf16ToUtf8(const char* p, size_t n, bool bigEndian, std::string& out);
// Whether the bytes are well-formed UTF-8.
bool bValidUtf8(const char* p, size_t n);

// Packed decimal (two digits a byte, the sign in the last half byte: C, A,
// E or F positive, B or D negative) and zoned decimal (one digit a byte,
// the sign in the zone of the last byte) to a number text with the given
// scale ("-12.34"); false on a digit or sign that is not valid.
bool bPackedToText(const unsigned char* p, size_t n, int scale, std::string& out);
bool bZonedToText(const unsigned char* p, size_t n, int scale, std::string& out);

}  // namespace sqltool
