/*
** Number and date texts of the stand-in: the decimal form every number
** passes through (exact, unlike double), the NUMBER internal form of the
** interface (SQLT_NUM, SQLT_VNU, OCINumber), the number format models of
** TO_CHAR and OCINumberToText, the datetime format models of TO_CHAR/TO_DATE
** and of the session's NLS formats (compiled once; the fetch writes dates
** into the caller's buffer with whole fields at a time), the stored
** datetime text ('YYYY-MM-DD HH24:MI:SS[.f...][ +HH:MM]') and the character
** set helpers.
**
** Used by the conversions at bind and fetch, the vendor functions registered
** in SQLite and the number/date entry points. Pure functions; thread-safe.
*/
#include "ociserver/osCommon.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace os {

/*------------------------------------------------------------------------
** Decimal numbers
*/
static void vTrim(Decimal& d) {
  // The value reads as 0.DIGITS times 10^exp, so a dropped leading zero has to lower exp by one
  // while a dropped trailing zero changes nothing: "0050" with exp 3 becomes "5" with exp 1, still
  // 5.
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') lead++;
  d.digits.erase(0, lead);
  d.exp -= (int)lead;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // Zero has one form, no digits, no sign and exp 0, so "-0.00" ends up the same as "0".
  if (d.digits.empty()) {
    d.neg = false;
    d.exp = 0;
  }
}

// Collects the digits without the point and remembers how many stood before it; the exponent then
// shifts that count. "12.50e1" gives digits "1250", two integer digits and e10 1, so exp 3,
// trimmed to "125", which is 125. ".5" and "5." are accepted, text without a digit is not. d is
// reset before parsing, so a failed call does not preserve the caller's old value.
bool bDecimalFromText(const std::string& s, Decimal& d) {
  d = Decimal();
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) i++;
  if (i < n && (s[i] == '+' || s[i] == '-')) d.neg = s[i++] == '-';
  bool any = false, point = false;
  int intDigits = 0;
  std::string digits;
  for (; i < n; i++) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      any = true;
      if (!point) intDigits++;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  int e10 = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    bool eneg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    // An exponent letter must have a digit behind it, so "1e" and "1e+" fail as a whole rather
    // than reading as 1.
    if (i >= n || s[i] < '0' || s[i] > '9') return false;
    long v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; i++) {
      v = v * 10 + (s[i] - '0');
      // Tested after each digit, so a long run of exponent digits can overflow neither v nor the
      // int it is cast to.
      if (v > 100000) return false;
    }
    e10 = eneg ? -(int)v : (int)v;
  }
  while (i < n && (s[i] == ' ' || s[i] == '\t')) i++;
  if (i != n) return false;
  d.digits = digits;
  d.exp = intDigits + e10;
  vTrim(d);
  return true;
}

Decimal decFromInt(sb8 v) {
  Decimal d;
  ub8 u;
  if (v < 0) {
    d.neg = true;
    // The magnitude is taken in unsigned arithmetic because the smallest sb8 has no positive
    // counterpart; its magnitude 9223372036854775808 does fit ub8.
    u = (ub8)0 - (ub8)v;
  } else {
    u = (ub8)v;
  }
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  d.digits.assign(buf, r.ptr);
  // With the point behind the last digit, exp is the digit count before trimming: 1200 is "1200"
  // with exp 4 and trims to "12" with exp 4.
  d.exp = (int)d.digits.size();
  vTrim(d);
  return d;
}

Decimal decFromDouble(double v) {
  Decimal d;
  // NaN and the infinities come back as zero, just like 0 itself. A caller that must tell them
  // apart tests the double as well, as bDecimalFromValue does.
  if (!std::isfinite(v) || v == 0) return d;
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same double, so
  // 0.1 becomes "1e-01" and not a long binary expansion.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  bDecimalFromText(std::string(buf, r.ptr), d);
  return d;
}

// Returns the length and writes no terminator. The fallback through szDecimalText can produce up
// to 64 characters, so buf needs at least that much; vDoubleText passes 80. Zero is below the 1e-6
// bound and takes that fallback.
size_t iDoubleText(double v, char* buf) {
  // the common magnitudes: the shortest fixed form, without the leading zero
  // the vendor's canonical text leaves out (0.5 -> .5)
  double a = v < 0 ? -v : v;
  if (std::isfinite(v) && a >= 1e-6 && a < 1e15) {
    char tmp[64];
    auto r = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed);
    const char* p = tmp;
    size_t n = (size_t)(r.ptr - tmp);
    // The sign is written apart so that the zero behind it can be skipped: "-0.5" has n 4, the two
    // bytes ".5" are copied behind the '-', and the length is 3.
    if (v < 0 && n > 2 && p[1] == '0' && p[2] == '.') {
      buf[0] = '-';
      memcpy(buf + 1, p + 2, n - 2);
      return n - 1;
    }
    if (n > 1 && p[0] == '0' && p[1] == '.') {
      memcpy(buf, p + 1, n - 1);
      return n - 1;
    }
    memcpy(buf, p, n);
    return n;
  }
  std::string s = szDecimalText(decFromDouble(v));
  memcpy(buf, s.data(), s.size());
  return s.size();
}

void vDoubleText(double v, std::string& out) {
  char buf[80];
  out.assign(buf, iDoubleText(v, buf));
}

bool bDecimalFromValue(const Value& v, Decimal& d) {
  switch (v.kind) {
    case Value::kInt: d = decFromInt(v.i); return true;
    case Value::kReal: d = decFromDouble(v.d); return std::isfinite(v.d);
    case Value::kText: return bDecimalFromText(v.s, d);
    default: return false;
  }
}

// exp places the point in one of three ways: "5" with exp -2 gives ".005", "12" with exp 4 gives
// "1200", and "125" with exp 2 gives "12.5". No digit is rounded away in any of them or in the
// scientific form.
std::string szDecimalText(const Decimal& d) {
  if (d.isZero()) return "0";
  std::string out;
  if (d.neg) out += '-';
  int n = (int)d.digits.size();
  std::string plain;
  if (d.exp <= 0) {
    plain += '.';
    plain.append((size_t)-d.exp, '0');
    plain += d.digits;
  } else if (d.exp >= n) {
    plain = d.digits;
    plain.append((size_t)(d.exp - n), '0');
  } else {
    plain.assign(d.digits, 0, (size_t)d.exp);
    plain += '.';
    plain.append(d.digits, (size_t)d.exp, std::string::npos);
  }
  // The limit counts the sign. 1e-70 would need a point, 69 zeros and a digit, 71 characters, so
  // it goes on to the scientific form and prints "1E-70".
  if (plain.size() + out.size() <= 64) return out + plain;
  // too long for the plain form: scientific, as TO_CHAR's text-minimum does
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out.append(d.digits, 1, std::string::npos);
  }
  // The mantissa shows one digit before the point while exp counts from in front of the first
  // digit, hence one less.
  int e = d.exp - 1;
  char buf[16];
  snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
  return out + buf;
}

// Picks the narrowest kind that holds the number: an integer when there is no fraction and it fits
// sb8, a double up to kExactDigits digits, else the decimal text in a blob marked kSubNumber. An
// integer too large for sb8, such as 1e20, drops through to the double or the blob.
Value valOfDecimal(const Decimal& d) {
  if (d.isZero()) return Value::of(0);
  sb8 i;
  // No more digits than exp means nothing stands behind the point. This has to be tested first,
  // because bDecimalToInt rounds and would turn 2.5 into 3.
  if ((int)d.digits.size() <= d.exp && bDecimalToInt(d, i)) return Value::of(i);
  if (d.digits.size() <= kExactDigits) return Value::ofReal(dDecimal(d));
  Value v = Value::blob(szDecimalText(d));
  v.sub = kSubNumber;
  return v;
}

double dDecimal(const Decimal& d) {
  if (d.isZero()) return 0;
  // Writes the number as its definition reads, "125" with exp 2 as "0.125e2". from_chars ignores
  // the locale, so the point is a point in whatever locale the process runs.
  std::string s = (d.neg ? "-0." : "0.") + d.digits + "e" + std::to_string(d.exp);
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Rounds half away from zero, since it works on the magnitude and leaves the sign alone. 123.45 is
// "12345" with exp 3; scale 1 keeps 4 digits, the next one is '5', and the result is 123.5. A
// negative scale rounds to the left of the point.
Decimal decRound(const Decimal& d, int scale) {
  // keep digits up to 10^-scale
  Decimal r = d;
  if (d.isZero()) return r;
  long keep = (long)d.exp + scale;  // number of significant digits kept
  if (keep >= (long)d.digits.size()) return r;
  // The first digit lies at least one place below the rounding position, so it cannot round up.
  // With keep exactly 0 the first digit still decides: 0.6 at scale 0 becomes 1.
  if (keep < 0) return Decimal();
  bool up = d.digits[keep] >= '5';
  r.digits = d.digits.substr(0, keep);
  if (up) {
    long i = keep - 1;
    while (i >= 0 && r.digits[i] == '9') r.digits[i--] = '0';
    // The carry ran through all kept digits, so the number gains a place: 99.9 at scale 0 goes
    // from "99" to "00" to "100" with exp 3.
    if (i < 0) {
      r.digits.insert(r.digits.begin(), '1');
      r.exp++;
    } else {
      r.digits[i]++;
    }
  }
  vTrim(r);
  if (!r.isZero()) r.neg = d.neg;
  return r;
}

// Rounds to the nearest integer rather than cutting: 2.5 gives 3 and -2.5 gives -3. When it
// returns false because the value does not fit, out is left unwritten.
bool bDecimalToInt(const Decimal& d, sb8& out) {
  Decimal r = decRound(d, 0);
  if (r.isZero()) {
    out = 0;
    return true;
  }
  // exp is the number of integer digits. Nineteen of them still fit ub8, so the loop below can
  // build the magnitude before the sign decides about the range.
  if (r.exp > 19) return false;
  ub8 u = 0;
  for (int i = 0; i < r.exp; i++) {
    // Trailing zeros were trimmed away and are put back here: "12" with exp 4 is read as 1, 2, 0,
    // 0.
    int dig = i < (int)r.digits.size() ? r.digits[i] - '0' : 0;
    if (u > (UINT64_MAX - dig) / 10) return false;
    u = u * 10 + dig;
  }
  if (r.neg) {
    // The negative side reaches one further than the positive one, so a magnitude of 2^63 is
    // accepted here and refused below.
    if (u > (ub8)INT64_MAX + 1) return false;
    out = (sb8)(0 - u);
  } else {
    if (u > (ub8)INT64_MAX) return false;
    out = (sb8)u;
  }
  return true;
}

/*------------------------------------------------------------------------
** NUMBER internal form: an exponent byte and base-100 digits.
*/
int iEncodeNumber(const Decimal& din, ub1* out) {
  // out needs room for 21 bytes, the exponent byte and up to 20 more. 123.45 becomes the pairs 01
  // 23 45 with E 1, written as 194 2 24 46; -123.45 is written as 61 100 78 56 102. Returns the
  // length, or -1 when the exponent does not fit.
  if (din.isZero()) {
    out[0] = 0x80;
    return 1;
  }
  Decimal d = din;
  // align the decimal point on a pair boundary
  std::string digits = d.digits;
  int e10 = d.exp;
  // A base-100 digit covers two decimal places, so the point must fall between pairs. An odd exp
  // gets a zero in front: "12345" with exp 3 becomes "012345" with exp 4. The test is for non-zero
  // because the remainder of a negative odd exp is -1.
  if (e10 % 2 != 0) {
    digits.insert(digits.begin(), '0');
    e10++;
  }
  if (digits.size() % 2) digits += '0';
  if (digits.size() > 40) {
    // more than 20 base-100 digits: round to what the form can hold
    int allowed = 40 - (din.exp % 2 != 0 ? 1 : 0);
    // This scale makes decRound keep exactly the allowed digits: 40, or 39 when the aligning zero
    // takes half a pair. The rounded value then fits, so the call below does not recurse again.
    Decimal t = decRound(din, allowed - din.exp);
    if (t.isZero()) {
      out[0] = 0x80;
      return 1;
    }
    return iEncodeNumber(t, out);
  }
  int pairs = (int)digits.size() / 2;
  while (pairs > 0 && digits[2 * pairs - 2] == '0' && digits[2 * pairs - 1] == '0') pairs--;
  int E = e10 / 2 - 1;
  // With these bounds the first byte is 128 to 255 for positive numbers and 0 to 127 for negative
  // ones, which is how bDecodeNumber finds the sign.
  if (E > 62 || E < -65) return -1;  // outside the range of NUMBER
  int n = 0;
  if (!d.neg) {
    out[n++] = (ub1)(193 + E);
    for (int i = 0; i < pairs; i++)
      out[n++] = (ub1)((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0') + 1);
  } else {
    out[n++] = (ub1)(62 - E);
    for (int i = 0; i < pairs; i++)
      out[n++] = (ub1)(101 - ((digits[2 * i] - '0') * 10 + (digits[2 * i + 1] - '0')));
    // The closing 102 is higher than any digit byte of a negative number, so a plain byte
    // comparison puts -1 (62 100 102) above -1.5 (62 100 51 102). A number with all 20 pairs has
    // no room for it.
    if (pairs < 20) out[n++] = 102;
  }
  return n;
}

// Reverses iEncodeNumber: 194 2 24 46 gives E 1, digits "012345" and exp 4, which trims to "12345"
// with exp 3, or 123.45. d stays zero when a length or a digit byte is out of range.
bool bDecodeNumber(const ub1* p, int len, Decimal& d) {
  d = Decimal();
  if (len < 1 || len > 21) return false;
  if (p[0] == 0x80 && len == 1) return true;
  bool neg = p[0] < 0x80;
  int E;
  std::string digits;
  if (!neg) {
    E = p[0] - 193;
    for (int i = 1; i < len; i++) {
      int v = p[i] - 1;
      if (v < 0 || v > 99) return false;
      digits += (char)('0' + v / 10);
      digits += (char)('0' + v % 10);
    }
  } else {
    E = 62 - p[0];
    for (int i = 1; i < len; i++) {
      // The terminator of a negative number is not a digit. Negative numbers of full length arrive
      // without it, so its absence is no error.
      if (p[i] == 102) break;
      int v = 101 - p[i];
      if (v < 0 || v > 99) return false;
      digits += (char)('0' + v / 10);
      digits += (char)('0' + v % 10);
    }
  }
  d.neg = neg;
  d.digits = digits;
  d.exp = 2 * (E + 1);
  vTrim(d);
  return true;
}

/*------------------------------------------------------------------------
** Number format models (TO_CHAR and OCINumberToText)
**
** Elements: 9 0 digits; , G group and . D decimal separators; $ a dollar
** sign before the number; B blanks for a zero integer part; C L U the ISO,
** local and dual currency symbols, first or last; S a leading or trailing
** sign; MI a trailing minus; PR angle brackets around a negative value; V
** digits after it multiply the value; EEEE scientific notation; FM no
** padding; X hexadecimal; RN Roman numerals. Without FM the text is padded
** on the left to the width of the model (one position for the sign unless
** S, MI or PR gives it one); a value that does not fit prints that many '#'.
*/
namespace {

// Currency symbols of the default territory (AMERICA).
constexpr const char* kLocalCurrency = "$";
// bParseNumberModel skips this name as three characters; a name of another length needs that step
// changed with it.
constexpr const char* kIsoCurrency = "USD";
constexpr const char* kDualCurrency = "$";
// The positions a currency element takes in the model's width.
constexpr int kCurrencyWidth = 10;

// What bParseModel learns from a model, shared by the writing and the reading direction.
// Separators lose their spelling here: G is stored as ',' and D only sets point.
struct NumModel {
  bool fm = false;
  bool dollar = false, blankZero = false;
  char signAt = 0;  // 0 default, 'L' leading S, 'T' trailing S, 'M' MI, 'P' PR
  char curLead = 0, curTrail = 0;  // 'C', 'L', 'U'
  std::string intFmt;              // '9', '0' and ',' before the decimal point
  std::string fracFmt;             // '9' and '0' after it
  bool point = false;
  int vDigits = 0;  // digits after V
  bool eeee = false;
  int width = 0;  // the width without FM
};

const char* szCurrency(char c) {
  return c == 'C' ? kIsoCurrency : c == 'L' ? kLocalCurrency : kDualCurrency;
}

// Reads a fixed-point or scientific model; false when it is not one.
bool bParseModel(const std::string& u, size_t i, NumModel& m) {
  // u must be upper case already, and i stands behind a leading FM. Three passes follow one
  // another, leading elements, digits, trailing elements, and each stops at the first character it
  // does not know; whatever the last pass cannot take makes the model invalid.
  size_t n = u.size();
  // leading elements
  for (; i < n; i++) {
    char c = u[i];
    if (c == 'S' && m.signAt == 0 && m.intFmt.empty()) m.signAt = 'L';
    else if (c == '$') m.dollar = true;
    else if (c == 'B') m.blankZero = true;
    else if ((c == 'C' || c == 'L' || c == 'U') && !m.curLead) m.curLead = c;
    else break;
  }
  // the digits
  bool inV = false;
  for (; i < n; i++) {
    char c = u[i];
    if (c == '9' || c == '0') {
      if (inV) m.vDigits++;
      else if (m.point) m.fracFmt += c;
      else m.intFmt += c;
    } else if (c == ',' || c == 'G') {
      // A group separator needs a digit position before it and belongs to the integer part, so
      // ",999", "9.9,9" and one behind V are refused.
      if (m.point || inV || m.intFmt.empty()) return false;
      m.intFmt += ',';
    } else if (c == '.' || c == 'D') {
      if (m.point || inV) return false;
      m.point = true;
    } else if (c == 'V') {
      if (m.point || inV) return false;
      inV = true;
    } else if (c == '$') {
      m.dollar = true;
    } else if (c == 'B') {
      m.blankZero = true;
    } else {
      break;
    }
  }
  // A model needs at least one digit position; "$" or "S" alone is not a number model.
  if (m.intFmt.find_first_of("90") == std::string::npos && m.fracFmt.empty() && m.vDigits == 0)
    return false;
  if (u.compare(i, 4, "EEEE") == 0) {
    if (inV || m.intFmt.find(',') != std::string::npos) return false;
    m.eeee = true;
    i += 4;
  }
  // trailing elements
  while (i < n) {
    if ((u[i] == 'C' || u[i] == 'L' || u[i] == 'U') && !m.curLead && !m.curTrail) {
      m.curTrail = u[i++];
    } else if (u[i] == 'S' && m.signAt == 0) {
      m.signAt = 'T';
      i++;
    } else if (u.compare(i, 2, "MI") == 0 && m.signAt == 0 && i + 2 == n) {
      m.signAt = 'M';
      i += 2;
    } else if (u.compare(i, 2, "PR") == 0 && m.signAt == 0 && i + 2 == n) {
      m.signAt = 'P';
      i += 2;
    } else {
      return false;
    }
  }
  // the width: one position per digit, separator, '$' and S; MI one, PR
  // two, a currency ten, EEEE four, and the sign's own position
  int w = (int)m.intFmt.size() + (int)m.fracFmt.size() + m.vDigits + (m.point ? 1 : 0) +
          (m.dollar ? 1 : 0) + (m.eeee ? 4 : 0);
  // For example '$9,999.99' has 5 integer characters with the comma, 2 fraction digits, the point
  // and the '$', 9 in all; the sign position makes the width 10.
  if (m.curLead || m.curTrail) w += kCurrencyWidth;
  w += m.signAt == 'P' ? 2 : 1;
  m.width = w;
  return true;
}

// Subtracts the largest step that fits, again and again. The pairs such as CM and IV are steps of
// their own, so no special case is needed: 1994 gives M, CM, XC, IV.
std::string szRoman(long v, bool lower) {
  static const struct {
    int value;
    const char* text;
  } steps[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
               {40, "XL"},  {10, "X"},   {9, "IX"},   {5, "V"},    {4, "IV"},   {1, "I"}};
  std::string out;
  for (const auto& s : steps)
    while (v >= s.value) {
      out += s.text;
      v -= s.value;
    }
  if (lower)
    for (char& c : out) c = (char)tolower((unsigned char)c);
  return out;
}

// The hexadecimal digits of a non-negative integer given as decimal digits.
std::string szHex(std::string dec, bool lower) {
  // Divides the decimal text by 16 by hand, so the number may be longer than any integer type.
  // "255" leaves quotient "15" and remainder 15, then quotient 0 and remainder 15; the remainders
  // are put in front of one another and give "FF".
  const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  while (!dec.empty() && !(dec.size() == 1 && dec[0] == '0')) {
    std::string q;
    int rem = 0;
    for (char c : dec) {
      rem = rem * 10 + (c - '0');
      if (!q.empty() || rem / 16) q += (char)('0' + rem / 16);
      rem %= 16;
    }
    out.insert(out.begin(), digits[rem]);
    dec = q.empty() ? std::string("0") : q;
  }
  return out.empty() ? std::string("0") : out;
}

// The integer digits of a value rounded to an integer ("0" for zero).
std::string szIntDigits(const Decimal& d) {
  // The sign is dropped, so callers test d.neg themselves. Trimmed zeros come back: "12" with exp
  // 4 gives "1200".
  Decimal r = decRound(d, 0);
  if (r.isZero()) return "0";
  std::string s = r.digits;
  if ((int)s.size() < r.exp) s.append((size_t)(r.exp - (int)s.size()), '0');
  return s;
}

std::string szPad(const std::string& s, int width) {
  return (int)s.size() >= width ? s : std::string((size_t)(width - (int)s.size()), ' ') + s;
}

}  // namespace

// Tries the Roman, then the hexadecimal, then the digit models. False means that the model is
// invalid; a value too large for a valid model returns true, with '#' in out and *pbOverflow set,
// so a caller who cares has to look at the flag.
bool bFormatNumber(const Decimal& d, const std::string& fmtIn, std::string& out, bool* pbOverflow) {
  if (pbOverflow) *pbOverflow = false;
  std::string u = szUpper(fmtIn);
  size_t i = 0;
  bool fm = false;
  if (u.compare(0, 2, "FM") == 0) {
    fm = true;
    i = 2;
  }
  auto overflow = [&](int width) {
    if (pbOverflow) *pbOverflow = true;
    out.assign((size_t)width, '#');
    return true;
  };
  // Roman numerals: integers 1 to 3999, in fifteen positions
  if (u.compare(i, std::string::npos, "RN") == 0) {
    std::string digits = szIntDigits(d);
    // More than four digits cannot be in range, so 4000 stands for them and atol is not given a
    // number it could not hold.
    long v = digits.size() > 4 ? 4000 : atol(digits.c_str());
    if (d.neg || v < 1 || v > 3999) return overflow(15);
    // u has lost the case, so it is read from fmtIn. That works because szUpper keeps the length
    // and both strings share their positions.
    std::string r = szRoman(v, fmtIn[i] == 'r');
    out = fm ? r : szPad(r, 15);
    return true;
  }
  // hexadecimal: leading 0s pad with zeros; otherwise one leading blank
  size_t zeros = 0;
  while (i + zeros < u.size() && u[i + zeros] == '0') zeros++;
  if (i + zeros < u.size() && u[i + zeros] == 'X' &&
      u.find_first_not_of('X', i + zeros) == std::string::npos) {
    size_t xs = u.size() - i - zeros, positions = zeros + xs;
    std::string hex = szHex(szIntDigits(d), fmtIn[i + zeros] == 'x');
    // A negative value has no hexadecimal form here, but one that rounds to zero, such as -0.3,
    // still prints as 0.
    if (d.neg && !decRound(d, 0).isZero()) return overflow((int)positions + 1);
    if (hex.size() > positions) return overflow((int)positions + 1);
    // 255 gives "00FF" in '000X', where no sign position is added, and three blanks with "FF" in
    // 'XXXX', which is one wider than its digits.
    if (zeros) out = std::string(positions - hex.size(), '0') + hex;
    else out = fm ? hex : szPad(hex, (int)positions + 1);
    return true;
  }
  NumModel m;
  m.fm = fm;
  if (!bParseModel(u, i, m)) return false;

  std::string body;  // the digits with their separators
  bool neg = false;
  int width = m.width;
  if (m.eeee) {
    int fracPos = (int)m.fracFmt.size();
    std::string digits = "0";
    int e = 0;
    if (!d.isZero()) {
      Decimal mant = d;
      // exp 1 puts the point behind the first digit, so rounding to the model's fraction digits
      // acts on the mantissa; the true exponent is kept in e.
      mant.exp = 1;
      mant = decRound(mant, fracPos);
      e = d.exp - 1;
      // 9996 in '9.99EEEE' has mantissa 9.996, which rounds to 10.00. The exponent goes from 3 to
      // 4, exp is set back to 1, and the text becomes 1.00E+04.
      if (mant.exp > 1) {  // rounding carried into a new digit
        e++;
        mant.exp = 1;
      }
      neg = mant.neg;
      digits = mant.digits;
    }
    digits.resize((size_t)(1 + fracPos), '0');
    body = digits.substr(0, 1);
    if (m.point) {
      std::string frac = digits.substr(1);
      if (fm) {
        size_t keep = frac.size();
        while (keep > 0 && frac[keep - 1] == '0' && m.fracFmt[keep - 1] == '9') keep--;
        frac.resize(keep);
      }
      body += '.';
      body += frac;
    }
    char buf[16];
    snprintf(buf, sizeof buf, "E%c%02d", e < 0 ? '-' : '+', e < 0 ? -e : e);
    body += buf;
    if (e >= 100 || e <= -100) width++;  // a third digit of the exponent
  } else {
    // V digits count as integer positions of the value times 10^v
    std::string intFmt = m.intFmt + std::string((size_t)m.vDigits, '9');
    // firstZero is the leftmost '0' of the model counted in digit positions, without commas. From
    // there to the right a position without a digit prints '0', so 5 in '0999' gives 0005.
    int intPos = 0, firstZero = -1;
    for (char c : intFmt) {
      if (c == ',') continue;
      if (c == '0' && firstZero < 0) firstZero = intPos;
      intPos++;
    }
    int fracPos = (int)m.fracFmt.size();
    Decimal v = d;
    // 12.345 in '99V9' becomes 123.45, is rounded without fraction digits, and prints 123. Zero is
    // left alone to keep its exp at 0.
    if (!v.isZero()) v.exp += m.vDigits;
    Decimal r = decRound(v, fracPos);
    neg = r.neg;
    std::string intDigits, fracDigits;
    if (!r.isZero()) {
      if (r.exp > 0) {
        intDigits = r.digits.substr(0, std::min<size_t>((size_t)r.exp, r.digits.size()));
        if ((int)intDigits.size() < r.exp) intDigits.append((size_t)r.exp - intDigits.size(), '0');
        if ((int)r.digits.size() > r.exp) fracDigits = r.digits.substr((size_t)r.exp);
      } else {
        // exp at or below 0 counts zeros between the point and the first digit: 0.05 is "5" with
        // exp -1, giving the fraction "05".
        fracDigits = std::string((size_t)-r.exp, '0') + r.digits;
      }
    }
    fracDigits.resize((size_t)fracPos, '0');
    // Tested after rounding, because a carry may add a digit: 99.9 fits '99' before rounding but
    // not as 100.
    if ((int)intDigits.size() > intPos) return overflow(m.width);
    bool zeroInt = intDigits.empty();
    if (m.blankZero && r.isZero()) {
      out = fm ? std::string() : std::string((size_t)m.width, ' ');
      return true;
    }
    // the integer part, right to left over the model
    std::string intText;
    // di walks the value's digits and pos the model's positions, both from the right, and intText
    // is built backwards until the reverse below.
    int di = (int)intDigits.size() - 1, pos = intPos;
    bool forceZeros = firstZero >= 0 && !(m.blankZero && zeroInt);
    for (int k = (int)intFmt.size() - 1; k >= 0; k--) {
      if (intFmt[(size_t)k] == ',') {
        // A comma appears only if something will stand to its left, a remaining digit or a forced
        // zero. 12 in '0,999' gives "0,012"; in '9,999' the loop ends before it gets to the comma.
        if (di >= 0 || (forceZeros && pos > firstZero)) intText += ',';
        continue;
      }
      pos--;
      if (di >= 0) intText += intDigits[(size_t)di--];
      else if (forceZeros && pos >= firstZero) intText += '0';
      else break;
    }
    std::reverse(intText.begin(), intText.end());
    std::string frac = fracDigits;
    if (fm) {
      // FM drops the trailing zeros of '9' positions, keeps those of '0'
      size_t keep = frac.size();
      while (keep > 0 && frac[keep - 1] == '0' && m.fracFmt[keep - 1] == '9') keep--;
      frac.resize(keep);
    }
    // a value without a digit to show shows one zero
    if (intText.empty() && frac.empty() && !(m.blankZero && zeroInt)) intText = "0";
    body = intText;
    if (m.point) {
      body += '.';
      body += frac;
    }
  }
  std::string lead = m.dollar ? "$" : "";
  if (m.curLead) lead += szCurrency(m.curLead);
  std::string trail = m.curTrail ? szCurrency(m.curTrail) : "";
  std::string text;
  // Each case keeps the width steady for both signs: MI and PR write blanks where a negative value
  // has its mark. The default writes nothing for a positive value and leaves that position to
  // szPad. The minus stands in front of the currency symbol.
  switch (m.signAt) {
    case 'L': text = (neg ? "-" : "+") + lead + body + trail; break;
    case 'T': text = lead + body + trail + (neg ? "-" : "+"); break;
    case 'M': text = lead + body + trail + (neg ? "-" : " "); break;
    case 'P': text = (neg ? "<" : " ") + lead + body + trail + (neg ? ">" : " "); break;
    default: text = (neg ? "-" : "") + lead + body + trail; break;
  }
  if (fm) {
    size_t a = text.find_first_not_of(' ');
    size_t b = text.find_last_not_of(' ');
    out = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  } else {
    out = szPad(text, width);
  }
  return true;
}

// The text is freed of its sign, currency, commas and blanks, and what remains goes to
// bDecimalFromText. The model supplies the kind of notation, whether a trailing sign is allowed
// and the shift of V.
bool bParseNumberModel(const std::string& textIn, const std::string& fmtIn, Decimal& d) {
  std::string u = szUpper(fmtIn);
  size_t i = u.compare(0, 2, "FM") == 0 ? 2 : 0;
  std::string t = szUpper(textIn);
  size_t b = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  t = b == std::string::npos ? std::string() : t.substr(b, e - b + 1);
  if (t.empty()) return false;
  if (u.compare(i, std::string::npos, "RN") == 0) {
    static const struct {
      const char* text;
      long value;
    } steps[] = {{"M", 1000}, {"CM", 900}, {"D", 500}, {"CD", 400}, {"C", 100}, {"XC", 90}, {"L", 50},
                 {"XL", 40},  {"X", 10},   {"IX", 9},   {"V", 5},    {"IV", 4},   {"I", 1}};
    long v = 0;
    size_t k = 0;
    for (const auto& s : steps)
      while (t.compare(k, strlen(s.text), s.text) == 0) {
        v += s.value;
        k += strlen(s.text);
      }
    // Writing the sum back with szRoman and comparing refuses spellings that add up but are not
    // the normal form: "IIII" sums to 4, which is written "IV".
    if (k != t.size() || v == 0 || szRoman(v, false) != t) return false;
    d = decFromInt(v);
    return true;
  }
  size_t x = u.find_first_not_of('0', i);
  if (x != std::string::npos && u[x] == 'X') {
    unsigned long long v = 0;
    for (char c : t) {
      int h = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Once one of the top four bits is set, another multiplication by 16 would push it out of
      // the 64 bits, so longer input is refused.
      if (h < 0 || v >> 60) return false;
      v = v * 16 + (unsigned)h;
    }
    d = decFromInt((sb8)v);
    return true;
  }
  NumModel m;
  if (!bParseModel(u, i, m)) return false;
  bool neg = false;
  if (t.front() == '<' && t.back() == '>') {
    neg = true;
    t = t.substr(1, t.size() - 2);
  }
  // Trailing signs count only for models with a trailing S, MI or PR; elsewhere the character
  // stays in the text and bDecimalFromText rejects it.
  if (!t.empty() && (t.back() == '-' || t.back() == '+') && m.signAt != 0 && m.signAt != 'L') {
    neg = t.back() == '-';
    t.pop_back();
  }
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    neg = neg || t.front() == '-';
    t.erase(0, 1);
  }
  std::string digits;
  for (size_t k = 0; k < t.size(); k++) {
    if (t.compare(k, 3, kIsoCurrency) == 0) {
      // Two steps here and one from the loop pass the three letters.
      k += 2;
    } else if (t[k] == '$' || t[k] == ',' || t[k] == ' ') {
      continue;
    } else {
      digits += t[k];
    }
  }
  if (!bDecimalFromText(digits, d)) return false;
  if (!d.isZero()) {
    // Undoes V: "123" read with '99V9' has exp 3, lowered to 2, which is 12.3.
    d.exp -= m.vDigits;
    d.neg = neg;
  }
  return true;
}

/*------------------------------------------------------------------------
** Datetime texts
*/
static int iDaysInMonth(int y, int m) {
  // m must be at least 1, since the table is indexed with m - 1; the parsers test the month before
  // they call. Centuries are leap years only when divisible by 400: 2000 is, 1900 is not.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return days[(m - 1) % 12];
}

// Returns the number of digits read, at most maxLen, and moves i past them. v is 0 both for no
// digit and for "0", so callers test the count to notice a missing field.
static int iDigits(const char* s, size_t n, size_t& i, int maxLen, int& v) {
  int k = 0;
  v = 0;
  while (i < n && k < maxLen && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    k++;
  }
  return k;
}

// No check at all: the two bytes must be known digits, which the callers get from bStoredDateHead.
static inline int iTwo(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

// The masks that check 8 bytes of a stored 'YYYY-MM-DD HH24:MI:SS' at once,
// from its pattern ('d' a digit, else the byte itself) at offset at: the
// high nibbles of digits and whole separators (mask, want), and the 6
// added to each digit so that only 0-9 keep the high nibble 3 (add).
struct HeadWord {
  ub8 mask = 0, want = 0, add = 0, digits = 0;
  constexpr HeadWord(const char* pattern, int at) {
    for (int k = 0; k < 8; k++) {
      ub8 c = (ub1)pattern[at + k];
      int sh = 8 * k;
      if (c == 'd') {
        // Byte k of the text lands in bits 8k and up, the order a little-endian load produces;
        // bMatch swaps the bytes on big-endian machines to agree with it.
        mask |= (ub8)0xF0 << sh;
        want |= (ub8)0x30 << sh;
        add |= (ub8)0x06 << sh;
        digits |= (ub8)0xF0 << sh;
      } else {
        mask |= (ub8)0xFF << sh;
        want |= c << sh;
      }
    }
  }
  // A digit whose high nibble passes the first test cannot carry into its
  // neighbour in the second, and a failed first test decides alone.
  bool bMatch(const char* s) const {
    ub8 w;
    memcpy(&w, s, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    // ':' (0x3A) in a digit's place passes the first test because its high nibble is 3; adding 6
    // makes 0x40 and the second test catches it. '9' (0x39) becomes 0x3F and still passes.
    return (w & mask) == want && ((w + add) & digits) == (want & digits);
  }
};
// The last word starts at 11, not 16, so that it ends with byte 19; it checks some bytes twice but
// reads nothing behind the text.
constexpr char kStoredPattern[] = "dddd-dd-dd dd:dd:dd";
constexpr HeadWord kHead0(kStoredPattern, 0), kHead1(kStoredPattern, 8), kHead2(kStoredPattern, 11);

// True when s starts with 'YYYY-MM-DD HH24:MI:SS' (19 bytes at least): three
// overlapping words of 8 bytes.
bool bStoredDateHead(const char* s, size_t n) {
  return n >= 19 && kHead0.bMatch(s) && kHead1.bMatch(s + 8) && kHead2.bMatch(s + 11);
}

// A stored date of 19 bytes whose fields are digits in range (any year).
static bool bValidStored19(const char* s) {
  if (!bStoredDateHead(s, 19)) return false;
  int mo = iTwo(s + 5), d = iTwo(s + 8);
  // The month is settled before iDaysInMonth uses it as an index. A day up to 28 exists in each
  // month, so most dates get by without computing the year.
  if (mo < 1 || mo > 12 || d < 1 || iTwo(s + 11) > 23 || iTwo(s + 14) > 59 || iTwo(s + 17) > 59)
    return false;
  if (d <= 28) return true;
  return d <= iDaysInMonth(iTwo(s) * 100 + iTwo(s + 2), mo);
}

// The nanoseconds of the fraction digits at s[i] (more than nine are read
// and dropped); i moves past them.
static int iFraction(const char* s, size_t n, size_t& i) {
  // Always scaled to nanoseconds: "123" becomes 123000000. Stopping at nine digits keeps the value
  // below 10^9 and so inside int.
  int k = 0, nanos = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; i++, k++)
    if (k < 9) nanos = nanos * 10 + (s[i] - '0');
  for (; k < 9; k++) nanos *= 10;
  return nanos;
}

// Parses a stored datetime; *pHead tells whether it starts with the
// fixed-width form whose fields a format may copy.
static bool bParseStored(const char* s, size_t n, DateTime& dt, bool* pHead) {
  // The fixed form is read by offset; otherwise a looser reading allows one-digit fields, a
  // shorter or negative year, a 'T' and a missing time. Both then share the code for the zone and
  // the final range check. The whole text must be used up.
  dt = DateTime();
  size_t i = 0;
  int v;
  *pHead = bStoredDateHead(s, n);
  if (*pHead) {
    // the form every stored value has: no byte looked at twice
    dt.year = iTwo(s) * 100 + iTwo(s + 2);
    dt.mon = iTwo(s + 5);
    dt.day = iTwo(s + 8);
    dt.hour = iTwo(s + 11);
    dt.min = iTwo(s + 14);
    dt.sec = iTwo(s + 17);
    if (dt.mon < 1 || dt.mon > 12 || dt.day < 1 || dt.day > iDaysInMonth(dt.year, dt.mon))
      return false;
    i = 19;
    if (i == n) return dt.hour <= 23 && dt.min <= 59 && dt.sec <= 59;
    if (s[i] == '.') dt.nanos = iFraction(s, n, ++i);
  } else {
    bool neg = false;
    if (i < n && s[i] == '-') {
      neg = true;
      i++;
    }
    if (iDigits(s, n, i, 4, v) < 1) return false;
    dt.year = neg ? -v : v;
    if (i >= n || s[i++] != '-' || iDigits(s, n, i, 2, dt.mon) < 1) return false;
    if (i >= n || s[i++] != '-' || iDigits(s, n, i, 2, dt.day) < 1) return false;
    if (dt.mon < 1 || dt.mon > 12 || dt.day < 1 || dt.day > iDaysInMonth(dt.year, dt.mon))
      return false;
    if (i < n && (s[i] == ' ' || s[i] == 'T')) {
      // The blank may introduce a zone instead of a time. When no "hours:" follows, i returns to
      // the blank, so "2024-01-05 +02:00" goes on to the zone with the time left at zero.
      size_t save = i++;
      if (iDigits(s, n, i, 2, dt.hour) >= 1 && i < n && s[i] == ':') {
        i++;
        if (iDigits(s, n, i, 2, dt.min) < 1) return false;
        if (i < n && s[i] == ':') {
          i++;
          if (iDigits(s, n, i, 2, dt.sec) < 1) return false;
        }
        if (i < n && s[i] == '.') dt.nanos = iFraction(s, n, ++i);
      } else {
        i = save;
      }
    }
  }
  if (i < n && s[i] == ' ') i++;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    bool tneg = s[i++] == '-';
    int h, m = 0;
    if (iDigits(s, n, i, 2, h) < 1) return false;
    if (i < n && s[i] == ':') {
      i++;
      iDigits(s, n, i, 2, m);
    }
    dt.hasTz = true;
    // The sign covers hours and minutes together: -05:30 is -330, not -270.
    dt.tzMinutes = (tneg ? -1 : 1) * (h * 60 + m);
  }
  if (dt.hour > 23 || dt.min > 59 || dt.sec > 59) return false;
  return i == n;
}

bool bParseStoredDate(const char* s, size_t n, DateTime& dt) {
  bool head;
  return bParseStored(s, n, dt, &head);
}

// Writes the text that bParseStoredDate reads. fprec 0 leaves out the fraction, and higher
// precisions cut rather than round: 123456789 nanoseconds with fprec 3 give ".123". The zone is
// written only if dt has one.
std::string szStoredDate(const DateTime& dt, int fprec) {
  char buf[80];
  int n = snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.mon, dt.day,
                   dt.hour, dt.min, dt.sec);
  std::string s(buf, n);
  if (fprec > 0) {
    snprintf(buf, sizeof buf, ".%09d", dt.nanos);
    s.append(buf, 1 + std::min(fprec, 9));
  }
  if (dt.hasTz) {
    // The sign is printed separately, so division and remainder work on the magnitude: -330 gives
    // " -05:30".
    int m = dt.tzMinutes < 0 ? -dt.tzMinutes : dt.tzMinutes;
    snprintf(buf, sizeof buf, " %c%02d:%02d", dt.tzMinutes < 0 ? '-' : '+', m / 60, m % 60);
    s += buf;
  }
  return s;
}

DateTime dtNow(bool bUtc) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tmv;
  if (bUtc) gmtime_r(&ts.tv_sec, &tmv);
  else localtime_r(&ts.tv_sec, &tmv);
  DateTime dt;
  dt.year = tmv.tm_year + 1900;
  dt.mon = tmv.tm_mon + 1;
  dt.day = tmv.tm_mday;
  dt.hour = tmv.tm_hour;
  dt.min = tmv.tm_min;
  dt.sec = tmv.tm_sec;
  dt.nanos = (int)ts.tv_nsec;
  dt.hasTz = true;
  // tm_gmtoff is in seconds and already includes daylight saving time for this moment.
  dt.tzMinutes = bUtc ? 0 : (int)(tmv.tm_gmtoff / 60);
  return dt;
}

// Upper case is what pPutText expects, as it only ever lowers letters. The order is the month
// number less one.
static const char* kMonths[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Begins with Sunday to match the numbers of iWeekday.
static const char* kDays[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                              "THURSDAY", "FRIDAY", "SATURDAY"};

static int iWeekday(int y, int m, int d) {  // 0 = Sunday
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day affects only the dates after
  // it. For 2024-01-05: 2023 + 505 - 20 + 5 + 0 + 5 is 2518, remainder 5, a Friday. The extra + 7
  // below keeps the result positive for negative sums.
  if (m < 3) y -= 1;
  return ((y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7 + 7) % 7;
}

static int iDayOfYear(int y, int m, int d) {
  int n = d;
  for (int k = 1; k < m; k++) n += iDaysInMonth(y, k);
  return n;
}

enum DfKind : ub1 {
  kDfLit, kDfYYYY, kDfYYY, kDfYY, kDfY, kDfRRRR, kDfRR, kDfMM, kDfMON, kDfMONTH, kDfDD, kDfDDD,
  kDfDY, kDfDAY, kDfD, kDfHH24, kDfHH12, kDfMI, kDfSS, kDfSSSSS, kDfFF, kDfAM, kDfAMDOT,
  kDfTZH, kDfTZM, kDfTZR, kDfX, kDfJ, kDfQ, kDfSYYYY,
};

struct DfOp {
  DfKind kind;
  int caseMode = 0;  // 0 upper, 1 capitalised, 2 lower (text elements)
  int width = 0;     // FF precision (0 = the default)
  bool fm = false;   // fill mode in force
  std::string lit;
  // where a fixed-width field stands in the stored text, to copy it from
  // there (srcLen 0: computed)
  ub1 srcOff = 0, srcLen = 0;
};

// A compiled format. iFormatDate writes without checking for room, so whoever supplies the buffer
// must size it by maxLen; copyLen and the plan only serve stored texts of exactly 19 bytes.
struct DateFormat {
  std::vector<DfOp> ops;
  size_t maxLen = 0;  // the longest text the format writes
  // every element a literal or a field copied from the stored text: the
  // length of the text of every stored 'YYYY-MM-DD HH24:MI:SS'; else 0
  size_t copyLen = 0;
  // the plan of such a format: its text with the literals in place (copyLen
  // bytes), and where each field goes (dst) and comes from (src, 2 or 4 bytes)
  std::string copyText;
  struct Field {
    ub1 dst, src, len;
  };
  std::vector<Field> copyFields;
};

// The first two letters of the element decide: "MON" is upper, "Mon" capitalised, "mon" lower. A
// one-letter element has only its first to go by.
static int iCaseOf(const std::string& s, size_t i, size_t n) {
  bool up0 = s[i] >= 'A' && s[i] <= 'Z';
  bool up1 = n > 1 && s[i + 1] >= 'A' && s[i + 1] <= 'Z';
  if (up0 && (n == 1 || up1)) return 0;
  if (up0) return 1;
  return 2;
}

// The longest text one element writes (years from -4712 to 9999).
static size_t iOpMax(const DfOp& op) {
  // These figures must not be lower than what iFormatDate can write, because buffers are sized
  // from their sum. FF counts nine digits, as its default precision is not known until the text is
  // written.
  switch (op.kind) {
    case kDfLit: return op.lit.size();
    case kDfSYYYY: case kDfYYYY: case kDfRRRR: case kDfSSSSS: return 5;
    case kDfYYY: return 4;
    case kDfYY: case kDfRR: case kDfDDD: case kDfTZH: case kDfMON: case kDfDY: return 3;
    case kDfY: case kDfMM: case kDfDD: case kDfHH24: case kDfHH12: case kDfMI: case kDfSS:
    case kDfTZM: case kDfAM: return 2;
    case kDfD: case kDfQ: case kDfX: return 1;
    case kDfAMDOT: return 4;
    case kDfTZR: return 6;
    case kDfJ: return 8;
    case kDfMONTH: case kDfDAY: case kDfFF: return 9;
  }
  return 12;
}

// Goes through the format from left to right and appends one op per element, then derives the
// lengths and the copy plan from the ops. False for an unclosed quote or for a letter or digit
// outside quotes that starts no known element.
static bool bCompile(const std::string& fmt, DateFormat& f) {
  f.ops.clear();
  std::string u = szUpper(fmt);
  bool fm = false;
  size_t i = 0, n = fmt.size();
  auto starts = [&](const char* k) { return u.compare(i, strlen(k), k) == 0; };
  auto pushLit = [&](const std::string& s) {
    // Neighbouring literals join into one op, so a quoted text next to punctuation is written in
    // one copy.
    if (!f.ops.empty() && f.ops.back().kind == kDfLit) {
      f.ops.back().lit += s;
      return;
    }
    DfOp op;
    op.kind = kDfLit;
    op.lit = s;
    f.ops.push_back(op);
  };
  while (i < n) {
    DfOp op;
    op.fm = fm;
    char c = u[i];
    if (c == '"') {
      size_t j = fmt.find('"', i + 1);
      if (j == std::string::npos) return false;
      // Taken from fmt and not from u, which would have turned the quoted text into upper case.
      pushLit(fmt.substr(i + 1, j - i - 1));
      i = j + 1;
      continue;
    }
    struct K { const char* k; DfKind kind; };
    // The first match wins, so a longer element must come before one it begins with: MONTH before
    // MON, DDD before DD and D, HH24 before HH, SSSSS before SS. New elements have to keep to that
    // order.
    static const K keys[] = {
        {"SYYYY", kDfSYYYY}, {"YYYY", kDfYYYY}, {"YYY", kDfYYY}, {"YY", kDfYY},
        {"RRRR", kDfRRRR}, {"RR", kDfRR}, {"MONTH", kDfMONTH}, {"MON", kDfMON},
        {"MM", kDfMM}, {"MI", kDfMI}, {"DDD", kDfDDD}, {"DD", kDfDD}, {"DAY", kDfDAY},
        {"DY", kDfDY}, {"HH24", kDfHH24}, {"HH12", kDfHH12}, {"HH", kDfHH12},
        {"SSSSS", kDfSSSSS}, {"SS", kDfSS}, {"A.M.", kDfAMDOT}, {"P.M.", kDfAMDOT},
        {"AM", kDfAM}, {"PM", kDfAM}, {"TZH", kDfTZH}, {"TZM", kDfTZM}, {"TZR", kDfTZR},
        {"Y", kDfY}, {"D", kDfD}, {"X", kDfX}, {"J", kDfJ}, {"Q", kDfQ},
    };
    if (starts("FM")) {
      // FM is a switch that a second FM turns off again, which is why each op carries the state in
      // force at its place.
      fm = !fm;
      i += 2;
      continue;
    }
    if (starts("FX")) {
      i += 2;
      continue;
    }
    if (starts("FF")) {
      op.kind = kDfFF;
      i += 2;
      // Without a digit width stays 0, and iFormatDate uses the precision passed by its caller.
      if (i < n && u[i] >= '1' && u[i] <= '9') op.width = u[i++] - '0';
      f.ops.push_back(op);
      continue;
    }
    bool found = false;
    for (const K& k : keys) {
      if (starts(k.k)) {
        op.kind = k.kind;
        op.caseMode = iCaseOf(fmt, i, strlen(k.k));
        i += strlen(k.k);
        found = true;
        break;
      }
    }
    if (!found) {
      // Punctuation and blanks stand for themselves; an unknown letter or digit makes the whole
      // format invalid.
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
      pushLit(fmt.substr(i, 1));
      i++;
      continue;
    }
    // the fields of 'YYYY-MM-DD HH24:MI:SS' copy straight from the stored text
    if (!op.fm) {
      switch (op.kind) {
        case kDfYYYY: case kDfRRRR: op.srcOff = 0; op.srcLen = 4; break;
        case kDfYY: case kDfRR: op.srcOff = 2; op.srcLen = 2; break;
        case kDfMM: op.srcOff = 5; op.srcLen = 2; break;
        case kDfDD: op.srcOff = 8; op.srcLen = 2; break;
        case kDfHH24: op.srcOff = 11; op.srcLen = 2; break;
        case kDfMI: op.srcOff = 14; op.srcLen = 2; break;
        case kDfSS: op.srcOff = 17; op.srcLen = 2; break;
        default: break;
      }
    }
    f.ops.push_back(op);
  }
  f.maxLen = 0;
  f.copyLen = 0;
  bool allCopy = true;
  for (const DfOp& op : f.ops) {
    f.maxLen += iOpMax(op);
    f.copyLen += op.kind == kDfLit ? op.lit.size() : op.srcLen;
    if (op.kind != kDfLit && op.srcLen == 0) allCopy = false;
  }
  // One element that must be computed, such as MON, rules the plan out for the whole format. Its
  // other fields are still copied one by one in iFormatDate.
  if (!allCopy) f.copyLen = 0;
  f.copyText.clear();
  f.copyFields.clear();
  if (f.copyLen) {
    for (const DfOp& op : f.ops) {
      if (op.kind == kDfLit) {
        f.copyText += op.lit;
        continue;
      }
      // dst is where the text has got to so far. 'DD/MM/YYYY' gives "00/00/0000" with the fields 0
      // from 8, 3 from 5 and 6 from 0. An offset too large for ub1 does no harm, since the size
      // test below discards such a plan.
      f.copyFields.push_back({(ub1)f.copyText.size(), op.srcOff, op.srcLen});
      f.copyText.append(op.srcLen, '0');
    }
    // the plan's offsets are bytes: a format of longer literals takes the
    // general path
    if (f.copyText.size() > 255) {
      f.copyLen = 0;
      f.copyText.clear();
      f.copyFields.clear();
    }
  }
  return true;
}

// Returns a null pointer for an invalid format, so callers have to test the result before they use
// it.
std::shared_ptr<DateFormat> pCompileDateFormat(const std::string& fmt) {
  auto f = std::make_shared<DateFormat>();
  if (!bCompile(fmt, *f)) return nullptr;
  return f;
}

size_t iDateFormatMax(const DateFormat& f) { return f.maxLen; }

size_t iDateFormatRoom(const DateFormat& f, const char* s, size_t n) {
  return f.copyLen && n == 19 ? f.copyLen : f.maxLen;
}

// The pair for v starts at byte 2 * v, which lets pPutNum write two digits in one copy.
const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// A number with leading zeros to width (none in fill mode).
static char* pPutNum(char* p, long v, int width, bool fm) {
  // Writes at p without a terminator and returns the position behind the text. The two frequent
  // widths are taken from the pair table; other numbers are built from the right end of buf. A
  // number longer than width is written in full.
  if (!fm && v >= 0 && v < 100 && width == 2) {
    memcpy(p, kDigitPairs + 2 * v, 2);
    return p + 2;
  }
  if (!fm && v >= 0 && v < 10000 && width == 4) {
    memcpy(p, kDigitPairs + 2 * (v / 100), 2);
    memcpy(p + 2, kDigitPairs + 2 * (v % 100), 2);
    return p + 4;
  }
  char buf[24];
  int n = 0;
  bool neg = v < 0;
  unsigned long u = neg ? 0UL - (unsigned long)v : (unsigned long)v;
  do {
    buf[sizeof buf - 1 - n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u && n < (int)sizeof buf - 1);
  // The minus comes before the padding and does not count towards width, so -44 at width 4 takes
  // five bytes, "-0044".
  if (neg) *p++ = '-';
  if (!fm)
    for (int k = n; k < width; k++) *p++ = '0';
  memcpy(p, buf + sizeof buf - n, (size_t)n);
  return p + n;
}

// A word in the element's case, blank-padded to pad (none in fill mode).
static char* pPutText(char* p, const char* word, int len, int caseMode, int pad, bool fm) {
  // word must be in upper case, and len may be shorter than the word: MON passes 3 to get "JAN"
  // from "JANUARY".
  for (int k = 0; k < len; k++) {
    char c = word[k];
    if (caseMode == 2 || (caseMode == 1 && k > 0)) c = (char)tolower((unsigned char)c);
    *p++ = c;
  }
  if (!fm)
    for (int k = len; k < pad; k++) *p++ = ' ';
  return p;
}

size_t iFormatDate(const DateFormat& f, const DateTime& dt, char* buf, int defFprec,
                   const char* stored) {
  // Writes the ops in order and returns the length. stored may be null; when given, it must begin
  // with the fixed 19-byte form, and the fields with a srcLen are taken from it instead of from
  // dt. Month and weekday names index their tables directly, so dt has to hold a valid date.
  char* p = buf;
  for (const DfOp& op : f.ops) {
    if (stored && op.srcLen) {
      if (op.srcLen == 2) memcpy(p, stored + op.srcOff, 2);
      else memcpy(p, stored + op.srcOff, 4);
      p += op.srcLen;
      continue;
    }
    switch (op.kind) {
      case kDfLit:
        if (op.lit.size() == 1) {
          *p++ = op.lit[0];
          break;
        }
        memcpy(p, op.lit.data(), op.lit.size());
        p += op.lit.size();
        break;
      case kDfSYYYY:
        if (dt.year < 0) *p++ = '-';
        p = pPutNum(p, dt.year < 0 ? -dt.year : dt.year, 4, op.fm);
        break;
      case kDfYYYY: case kDfRRRR: p = pPutNum(p, dt.year, 4, op.fm); break;
      case kDfYYY: p = pPutNum(p, dt.year % 1000, 3, op.fm); break;
      case kDfYY: case kDfRR: p = pPutNum(p, dt.year % 100, 2, op.fm); break;
      case kDfY: p = pPutNum(p, dt.year % 10, 1, op.fm); break;
      case kDfMM: p = pPutNum(p, dt.mon, 2, op.fm); break;
      case kDfMON: p = pPutText(p, kMonths[dt.mon - 1], 3, op.caseMode, 3, op.fm); break;
      case kDfMONTH: {
        const char* w = kMonths[dt.mon - 1];
        p = pPutText(p, w, (int)strlen(w), op.caseMode, 9, op.fm);
        break;
      }
      case kDfDD: p = pPutNum(p, dt.day, 2, op.fm); break;
      case kDfDDD: p = pPutNum(p, iDayOfYear(dt.year, dt.mon, dt.day), 3, op.fm); break;
      case kDfD: p = pPutNum(p, iWeekday(dt.year, dt.mon, dt.day) + 1, 1, op.fm); break;
      case kDfDY:
        p = pPutText(p, kDays[iWeekday(dt.year, dt.mon, dt.day)], 3, op.caseMode, 3, op.fm);
        break;
      case kDfDAY: {
        const char* w = kDays[iWeekday(dt.year, dt.mon, dt.day)];
        p = pPutText(p, w, (int)strlen(w), op.caseMode, 9, op.fm);
        break;
      }
      case kDfHH24: p = pPutNum(p, dt.hour, 2, op.fm); break;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      case kDfHH12: p = pPutNum(p, dt.hour % 12 == 0 ? 12 : dt.hour % 12, 2, op.fm); break;
      case kDfMI: p = pPutNum(p, dt.min, 2, op.fm); break;
      case kDfSS: p = pPutNum(p, dt.sec, 2, op.fm); break;
      case kDfSSSSS: p = pPutNum(p, dt.hour * 3600 + dt.min * 60 + dt.sec, 5, op.fm); break;
      case kDfFF: {
        // An explicit FF width goes before the caller's default. The result is held to 0 to 9
        // because nine holds nine digits; shorter widths cut the fraction without rounding.
        int w = op.width ? op.width : defFprec;
        if (w < 0) w = 0;
        if (w > 9) w = 9;
        char nine[9];
        long v = dt.nanos < 0 ? 0 : dt.nanos % 1000000000;
        for (int k = 8; k >= 0; k--) {
          nine[k] = (char)('0' + v % 10);
          v /= 10;
        }
        memcpy(p, nine, (size_t)w);
        p += w;
        break;
      }
      case kDfAM: p = pPutText(p, dt.hour < 12 ? "AM" : "PM", 2, op.caseMode, 2, true); break;
      case kDfAMDOT: p = pPutText(p, dt.hour < 12 ? "A.M." : "P.M.", 4, op.caseMode, 4, true); break;
      case kDfTZH: {
        // A value without a zone prints as +00, whatever tzMinutes holds.
        int m = dt.hasTz ? dt.tzMinutes : 0;
        *p++ = m < 0 ? '-' : '+';
        p = pPutNum(p, (m < 0 ? -m : m) / 60 % 100, 2, false);
        break;
      }
      case kDfTZM: {
        int m = dt.hasTz ? dt.tzMinutes : 0;
        p = pPutNum(p, (m < 0 ? -m : m) % 60, 2, false);
        break;
      }
      case kDfTZR: {
        int m = dt.hasTz ? dt.tzMinutes : 0;
        *p++ = m < 0 ? '-' : '+';
        p = pPutNum(p, (m < 0 ? -m : m) / 60 % 100, 2, false);
        *p++ = ':';
        p = pPutNum(p, (m < 0 ? -m : m) % 60, 2, false);
        break;
      }
      case kDfX: *p++ = '.'; break;
      case kDfJ: {
        // Julian day: days since 4712-01-01 BC; computed from the civil date
        long y = dt.year, m = dt.mon, d = dt.day;
        // The year is made to start in March, so that the leap day is its last day; 4800 keeps the
        // years positive. For 2000-01-01 a is 1, yy 6799 and mm 10, and the sum comes to 2451545.
        long a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
        long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
        p = pPutNum(p, jdn, 7, op.fm);
        break;
      }
      case kDfQ: p = pPutNum(p, (dt.mon - 1) / 3 + 1, 1, true); break;
    }
  }
  return (size_t)(p - buf);
}

size_t iCopyStoredDate(const DateFormat& f, const char* s, size_t n, char* buf, size_t room) {
  // Returns 0 without touching buf when the plan does not apply, room is short or a field is out
  // of range. The ranges are tested on the text itself, as no DateTime is built on this path.
  if (!f.copyLen || n != 19 || room < f.copyLen || !bValidStored19(s)) return 0;
  // a format of copied fields only (YYYYMMDDHH24MISS): the literals, then
  // the fields over them
  memcpy(buf, f.copyText.data(), f.copyLen);
  for (const DateFormat::Field& fd : f.copyFields) {
    if (fd.len == 2) memcpy(buf + fd.dst, s + fd.src, 2);
    else memcpy(buf + fd.dst, s + fd.src, 4);
  }
  return f.copyLen;
}

size_t iFormatStoredDate(const DateFormat& f, const char* s, size_t n, char* buf, int defFprec,
                         bool bZone) {
  // With a copy plan and a fixed-form text the date is not parsed at all. Everything else goes
  // through bParseStored. On either path 0 means that the text is no valid date, unless the format
  // itself is empty.
  if (f.copyLen && n == 19 && bStoredDateHead(s, n))
    return iCopyStoredDate(f, s, n, buf, f.copyLen);
  DateTime dt;
  bool head;
  if (!bParseStored(s, n, dt, &head)) return 0;
  if (bZone) dt.hasTz = true;
  return iFormatDate(f, dt, buf, defFprec, head ? s : nullptr);
}

void vFormatDate(const DateFormat& f, const DateTime& dt, std::string& out, int defFprec) {
  // Appends to out. The string grows by the longest possible text first and is cut to the real
  // length afterwards, because iFormatDate does not check for room.
  size_t at = out.size();
  out.resize(at + f.maxLen);
  size_t n = iFormatDate(f, dt, &out[at], defFprec, nullptr);
  out.resize(at + n);
}

bool bFormatDate(const DateTime& dt, const std::string& fmt, std::string& out, int defaultFprec) {
  // Compiles the format on each call; a caller with many dates in one format does better with
  // pCompileDateFormat and vFormatDate. out is replaced, but stays as it was when the format is
  // invalid.
  DateFormat f;
  if (!bCompile(fmt, f)) return false;
  out.clear();
  vFormatDate(f, dt, out, defaultFprec);
  return true;
}

// Tries the whole word before its first minLen letters. In the other order "MARCH" would match as
// "MAR" and leave "CH" behind for the next element to fail on.
static bool bMatchWord(const std::string& text, size_t& i, const char* const* words, int count,
                       int minLen, int& idx) {
  for (int k = 0; k < count; k++) {
    size_t L = strlen(words[k]);
    for (size_t len = L; len >= (size_t)minLen; len = (len == L ? (size_t)minLen : 0)) {
      if (text.size() - i >= len && strncasecmp(text.c_str() + i, words[k], len) == 0) {
        i += len;
        idx = k;
        return true;
      }
      if (len == (size_t)minLen) break;
    }
  }
  return false;
}

// Follows the format's elements through the text, each filling its part of dt. What the format
// does not name comes from the current year and month and day 1. dt is overwritten even if parsing
// fails later.
bool bParseDate(const std::string& text, const std::string& fmt, DateTime& dt) {
  DateFormat f;
  if (!bCompile(fmt, f)) return false;
  DateTime now = dtNow();
  dt = DateTime();
  dt.year = now.year;
  dt.mon = now.mon;
  dt.day = 1;
  size_t i = 0, n = text.size();
  const char* s = text.c_str();
  bool pm = false, hasAm = false;
  for (const DfOp& op : f.ops) {
    // blanks between elements are accepted anywhere
    if (op.kind != kDfLit)
      while (i < n && s[i] == ' ') i++;
    int v = 0;
    switch (op.kind) {
      case kDfLit: {
        // Any punctuation in the text satisfies any punctuation in the format, so '2024/01/05'
        // reads with 'YYYY-MM-DD'. A blank in the format may be missing from the text, and
        // literals after the end of the text are passed over.
        for (char c : op.lit) {
          if (i < n && (s[i] == c || (ispunct((unsigned char)c) && ispunct((unsigned char)s[i]))))
            i++;
          else if (c == ' ')
            continue;
          else if (i < n)
            return false;
        }
        break;
      }
      case kDfSYYYY: case kDfYYYY: case kDfRRRR: {
        bool neg = false;
        if (i < n && s[i] == '-') {
          neg = true;
          i++;
        }
        size_t st = i;
        if (iDigits(s, n, i, 4, v) < 1) return false;
        // One or two digits are placed in a window around the century: 24 becomes 2024 and 99
        // becomes 1999. Three or four digits are taken as they stand. RR does the same, while YY
        // stays in the current century.
        if (op.kind == kDfRRRR && i - st <= 2) v += v < 50 ? 2000 : 1900;
        dt.year = neg ? -v : v;
        break;
      }
      case kDfYYY: if (iDigits(s, n, i, 3, v) < 1) return false; dt.year = now.year / 1000 * 1000 + v; break;
      case kDfYY: if (iDigits(s, n, i, 2, v) < 1) return false; dt.year = now.year / 100 * 100 + v; break;
      case kDfRR: {
        size_t st = i;
        if (iDigits(s, n, i, 4, v) < 1) return false;
        if (i - st <= 2) dt.year = v < 50 ? 2000 + v : 1900 + v;
        else dt.year = v;
        break;
      }
      case kDfY: if (iDigits(s, n, i, 1, v) < 1) return false; dt.year = now.year / 10 * 10 + v; break;
      case kDfMM: if (iDigits(s, n, i, 2, dt.mon) < 1) return false; break;
      case kDfMON: case kDfMONTH: {
        int idx;
        if (!bMatchWord(text, i, kMonths, 12, 3, idx)) return false;
        dt.mon = idx + 1;
        break;
      }
      case kDfDD: if (iDigits(s, n, i, 2, dt.day) < 1) return false; break;
      case kDfDDD: {
        if (iDigits(s, n, i, 3, v) < 1) return false;
        // Takes off whole months until the rest fits: day 60 is February 29 in 2024 and March 1 in
        // 2023. The year is the one known at this point, so it has to come earlier in the format.
        // A number past the year's end stays in December and fails the range check at the end.
        int m = 1;
        while (m < 12 && v > iDaysInMonth(dt.year, m)) v -= iDaysInMonth(dt.year, m++);
        dt.mon = m;
        dt.day = v;
        break;
      }
      case kDfDY: case kDfDAY: {
        int idx;
        if (!bMatchWord(text, i, kDays, 7, 3, idx)) return false;
        break;
      }
      case kDfD: if (iDigits(s, n, i, 1, v) < 1) return false; break;
      case kDfHH24: if (iDigits(s, n, i, 2, dt.hour) < 1) return false; break;
      case kDfHH12: if (iDigits(s, n, i, 2, dt.hour) < 1) return false; break;
      case kDfMI: if (iDigits(s, n, i, 2, dt.min) < 1) return false; break;
      case kDfSS: if (iDigits(s, n, i, 2, dt.sec) < 1) return false; break;
      case kDfSSSSS:
        if (iDigits(s, n, i, 5, v) < 1) return false;
        dt.hour = v / 3600;
        dt.min = v / 60 % 60;
        dt.sec = v % 60;
        break;
      case kDfFF: dt.nanos = iFraction(s, n, i); break;
      case kDfAM: case kDfAMDOT: {
        // Only noted here, since the AM element may stand before the hour; the hour is converted
        // once all elements are read.
        hasAm = true;
        if (i < n && (s[i] == 'P' || s[i] == 'p')) pm = true;
        i += op.kind == kDfAM ? 2 : 4;
        break;
      }
      case kDfTZH: {
        bool neg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        if (iDigits(s, n, i, 2, v) < 1) return false;
        dt.hasTz = true;
        dt.tzMinutes = (neg ? -1 : 1) * v * 60;
        break;
      }
      case kDfTZM:
        if (iDigits(s, n, i, 2, v) < 1) return false;
        // The minutes move away from zero, in the direction of the hours: -05 has given -300, and
        // 30 makes it -330.
        dt.tzMinutes += dt.tzMinutes < 0 ? -v : v;
        break;
      case kDfTZR: {
        bool neg = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        int h = 0, m = 0;
        if (iDigits(s, n, i, 2, h) < 1) return false;
        if (i < n && s[i] == ':') {
          i++;
          iDigits(s, n, i, 2, m);
        }
        dt.hasTz = true;
        dt.tzMinutes = (neg ? -1 : 1) * (h * 60 + m);
        break;
      }
      case kDfX: if (i < n && s[i] == '.') i++; break;
      case kDfJ: {
        long jdn = 0;
        int k = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9' && k < 7) {
          jdn = jdn * 10 + (s[i++] - '0');
          k++;
        }
        // The inverse of the J output, again with years that start in March: b counts centuries, d
        // years within them and m months. 2451545 gives b 67, d 99, e 306 and m 10, which is
        // 2000-01-01.
        long a = jdn + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
        long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
        dt.day = (int)(e - (153 * m + 2) / 5 + 1);
        dt.mon = (int)(m + 3 - 12 * (m / 10));
        dt.year = (int)(100 * b + d - 4800 + m / 10);
        break;
      }
      case kDfQ: if (iDigits(s, n, i, 1, v) < 1) return false; break;
    }
  }
  while (i < n && s[i] == ' ') i++;
  if (i != n) return false;
  if (hasAm) {
    // With an AM element the hour must be 1 to 12, even if HH24 read it. 12 AM becomes 0, 12 PM
    // stays 12 and 1 PM becomes 13.
    if (dt.hour < 1 || dt.hour > 12) return false;
    dt.hour = dt.hour % 12 + (pm ? 12 : 0);
  }
  // The elements check for digits, not for ranges, so month 13 or February 30 is caught here.
  if (dt.mon < 1 || dt.mon > 12 || dt.day < 1 || dt.day > iDaysInMonth(dt.year, dt.mon) ||
      dt.hour > 23 || dt.min > 59 || dt.sec > 59)
    return false;
  return true;
}

/*------------------------------------------------------------------------
** Character sets
*/
const char* szCharsetName(ub2 id) {
  // An id outside this list gives a null pointer, not an empty name, so the result must be tested
  // before use.
  switch (id) {
    case 1: return "US7ASCII";
    case 31: return "WE8ISO8859P1";
    case 178: return "WE8MSWIN1252";
    case 830: return "JA16EUC";
    case 832: return "JA16SJIS";
    case 870: return "AL24UTFFSS";
    case 871: return "UTF8";
    case 872: return "UTFE";
    case 873: return "AL32UTF8";
    case 1000: return "UTF16";
    case 2000: return "AL16UTF16";
    default: return nullptr;
  }
}

// Converts the whole input even when part of it is malformed: U+FFFD replaces each bad piece and
// the function returns false, with out still filled. Twice the input size is enough room, as no
// input byte yields more than two output bytes.
bool bUtf8ToUtf16Be(const std::string& in, std::string& out) {
  out.clear();
  out.reserve(in.size() * 2);
  const unsigned char* p = (const unsigned char*)in.data();
  size_t n = in.size(), i = 0;
  bool ok = true;
  while (i < n) {
    unsigned cp;
    unsigned char c = p[i];
    int len;
    if (c < 0x80) { cp = c; len = 1; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
    else { cp = 0xFFFD; len = 1; ok = false; }
    // A sequence cut off by the end of the text uses up all remaining bytes and yields one
    // replacement character.
    if (i + len > n) { cp = 0xFFFD; len = (int)(n - i); ok = false; }
    else {
      for (int k = 1; k < len; k++) {
        // Only the bytes before the wrong one are consumed, so a valid character that follows a
        // broken sequence is read normally.
        if ((p[i + k] & 0xC0) != 0x80) { cp = 0xFFFD; len = k; ok = false; break; }
        cp = (cp << 6) | (p[i + k] & 0x3F);
      }
    }
    i += len;
    if (cp >= 0x10000) {
      // Characters above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper
      // ten bits give D83D and lower ten DE00.
      cp -= 0x10000;
      unsigned hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
      out += (char)(hi >> 8); out += (char)(hi & 0xFF);
      out += (char)(lo >> 8); out += (char)(lo & 0xFF);
    } else {
      out += (char)(cp >> 8); out += (char)(cp & 0xFF);
    }
  }
  return ok;
}

// Counts the bytes that begin a character; continuation bytes have 10 as their top two bits. The
// text is not checked for being valid UTF-8.
size_t iUtf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) n++;
  return n;
}

// The byte position at which character nChars, counted from 0, begins. In "aéb" character 2 starts
// at byte 3, because é takes two bytes. A text with fewer characters gives its full size, so the
// result can serve directly as a cut position.
size_t iUtf8Offset(const std::string& s, size_t nChars) {
  size_t i = 0, seen = 0;
  while (i < s.size()) {
    if (((unsigned char)s[i] & 0xC0) != 0x80) {
      if (seen == nChars) return i;
      seen++;
    }
    i++;
  }
  return s.size();
}

// Changes only the ASCII letters, independent of the locale, and keeps the length. UTF-8 bytes
// pass unharmed, and the format code relies on equal positions in the original and the upper-case
// text.
std::string szUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

std::string szLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  return s;
}

}  // namespace os
