// The value converters of an unload unit (qmValueConv) on fetch arrays
// filled by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "qmTestKit.h"
#include "qmGetData/unlLayout.h"
#include "ulx/qmGetData/qmValueConv.h"

namespace {

using unltest::tLayout;

// The C library's text of d under one of the two forms the converters follow.
std::string sPrintf(const char* szFmt, int iDigits, double d) {
  char a[128];
  if (strcmp(szFmt, "%.*E") == 0)
    snprintf(a, sizeof a, "%.*E", iDigits, d);
  else
    snprintf(a, sizeof a, "%.*G", iDigits, d);
  return a;
}
// "%.*E" with the zeros before the E removed, as the variable format writes it.
std::string sExpTrimmed(double d, int iDigits) {
  std::string s = sPrintf("%.*E", iDigits, d);
  size_t e = s.find('E');
  size_t z = e;
  while (z > 0 && s[z - 1] == '0') --z;
  return s.substr(0, z) + s.substr(e);
}

// ---- Character values -----------------------------------------------------

struct tCharCase {
  const char* szName;
  std::string sValue;  // "\x01NULL" for a NULL
  std::string sEncl, sEncl2;
  std::string sExpected;  // what the converter writes (variable format)
};

const std::string kNull = "\x01NULL";

const tCharCase kCharCases[] = {
    {"plain", "SCOTT", "", "", "SCOTT"},
    {"empty", "", "\"", "\"", ""},
    {"null", kNull, "\"", "\"", ""},
    {"terminator inside", "a,b", "\"", "\"", "a,b"},
    {"enclosure doubled", "say \"hi\"", "\"", "\"", "say \"\"hi\"\""},
    {"two quotes become four", "\"\"", "\"", "\"", "\"\"\"\""},
    {"crlf kept", "line1\r\nline2", "\"", "\"", "line1\r\nline2"},
    {"multibyte kept", "日本語テキスト", "\"", "\"", "日本語テキスト"},
    {"closing enclosure doubled, not opening", "[a]b[", "[", "]", "[a]]b["},
    {"multi-byte closing enclosure", "x|#y", "#|", "|#", "x|#|#y"},
    {"only enclosures", "\"\"\"", "\"", "\"", "\"\"\"\"\"\""},
    // Each side of the length up to which a value is scanned in one pass.
    {"enclosure first", "\"x", "\"", "\"", "\"\"x"},
    {"64 bytes plain", std::string(64, 'a'), "\"", "\"", std::string(64, 'a')},
    {"64 bytes enclosure last", std::string(63, 'a') + "\"", "\"", "\"", std::string(63, 'a') + "\"\""},
    {"65 bytes plain", std::string(65, 'a'), "\"", "\"", std::string(65, 'a')},
    {"65 bytes enclosure last", std::string(64, 'a') + "\"", "\"", "\"", std::string(64, 'a') + "\"\""},
    {"65 bytes enclosure at 64", std::string(63, 'a') + "\"b", "\"", "\"", std::string(63, 'a') + "\"\"b"},
};

class CharConv : public ::testing::TestWithParam<tCharCase> {};

TEST_P(CharConv, EscapeCopyVariable) {
  const tCharCase& c = GetParam();
  tLayout l;
  l.vEncl(c.sEncl, c.sEncl2);
  uint32_t i = l.add("C", 1, 4000);
  ASSERT_EQ(l.layout(), kRcOk);
  if (c.sValue == kNull)
    l.setNull(i, 0);
  else
    l.setText(i, 0, c.sValue);
  ASSERT_EQ(l.conv(i, 0), kRcOk);
  EXPECT_EQ(l.out(), c.sExpected);
  // The field width leaves room for a value made wholly of enclosures.
  EXPECT_EQ(l.col(i)->iWidth, c.sEncl.size() + c.sEncl2.size() + (c.sEncl2.empty() ? 4000 : 8000));
}

INSTANTIATE_TEST_SUITE_P(Cases, CharConv, ::testing::ValuesIn(kCharCases),
                         [](const auto& i) { return unltest::sCaseName(i.param.szName); });

TEST(CharConvFixed, NullFillsTheWidthAndValuesArePadded) {
  tLayout l;
  l.u.bFixed = 1;
  uint32_t i = l.add("C", 96, 6);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.col(i)->iWidth, 6u);
  EXPECT_EQ(l.col(i)->rcConv, &rcPutColumnBytes);
  l.setNull(i, 0);
  l.setText(i, 1, "ab");
  ASSERT_EQ(l.conv(i, 0, 6), kRcOk);
  ASSERT_EQ(l.conv(i, 1, 6), kRcOk);
  EXPECT_EQ(l.out(), std::string(6, ' ') + "ab    ");
}

TEST(CharConvWarn, TerminatorInsideWithoutEnclosureWarnsOncePerColumn) {
  tLayout l;
  uint32_t a = l.add("A", 1, 20);
  uint32_t b = l.add("B", 1, 20);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(a, 0, "x,y");
  l.setText(a, 1, "p,q");
  l.setText(b, 0, "line\nbreak");
  l.setText(b, 1, "plain");
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  for (uint32_t r = 0; r < 2; ++r) {
    ASSERT_EQ(l.conv(a, r), kRcOk);
    ASSERT_EQ(l.conv(b, r), kRcOk);
  }
  std::string s = oOut.sStop();
  EXPECT_EQ(l.out(), "x,yline\nbreakp,qplain");
  size_t iA = s.find("列 A ");
  ASSERT_NE(iA, std::string::npos) << s;
  EXPECT_EQ(s.find("列 A ", iA + 1), std::string::npos) << "one warning per column: " << s;
  EXPECT_NE(s.find("列 B "), std::string::npos) << s;
  EXPECT_NE(s.find("Warning -"), std::string::npos);
}

// With an enclosure a value is written whole whatever it holds, and one
// that holds the row separator is warned about once per column (the loader
// splits records first); a value holding only part of a longer separator is
// not.
struct tRowSepCase {
  const char* szName;
  std::string sRowSep;
  std::string sValue;
  bool bWarn;
};
const tRowSepCase kRowSepCases[] = {
    {"plain", "\n", "plain text", false},
    {"line feed", "\n", "line\nbreak", true},
    {"line feed last", "\n", "line\n", true},
    {"long value with a line feed", "\n", std::string(70, 'x') + "\n", true},
    {"carriage return only", "\r\n", "a\rb", false},
    {"line feed only", "\r\n", "a\nb", false},
    {"crlf", "\r\n", "a\r\nb", true},
    {"crlf beside an enclosure", "\r\n", "\"\r\n\"", true},
};
class CharConvRowSep : public ::testing::TestWithParam<tRowSepCase> {};
TEST_P(CharConvRowSep, WarnedOncePerColumnAndWrittenWhole) {
  const tRowSepCase& c = GetParam();
  tLayout l;
  l.vEncl("\"", "\"");
  l.vRowSep(c.sRowSep);
  uint32_t i = l.add("C", 1, 100);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(i, 0, c.sValue);
  l.setText(i, 1, c.sValue);
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  ASSERT_EQ(l.conv(i, 0), kRcOk);
  ASSERT_EQ(l.conv(i, 1), kRcOk);
  std::string m = oOut.sStop();
  std::string sDoubled;
  for (char ch : c.sValue) sDoubled += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  EXPECT_EQ(l.out(), sDoubled + sDoubled);
  size_t iAt = m.find("レコード区切り文字列が含まれています");
  EXPECT_EQ(iAt != std::string::npos, c.bWarn) << m;
  if (iAt != std::string::npos) {
    EXPECT_EQ(m.find("レコード区切り文字列が含まれています", iAt + 1), std::string::npos) << "once per column: " << m;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, CharConvRowSep, ::testing::ValuesIn(kRowSepCases),
                         [](const auto& i) { return unltest::sCaseName(i.param.szName); });

TEST(CharConvUtf16, NationalValueWritesTwoBytesPerCharacterAndSwapsOnRequest) {
  for (int bReverse = 0; bReverse < 2; ++bReverse) {
    tLayout l;
    l.s.iCharsetForm = 2;
    l.s.bReverseByteOrder = bReverse ? 1 : 0;
    uint32_t i = l.add("N", 1, 20, 0, 0, 2000, 2);
    ASSERT_EQ(l.layout(), kRcOk);
    EXPECT_EQ(l.col(i)->iDefineCsid, 1000u);
    // "abc" as UTF-16 little-endian: three code units.
    l.setBytes(i, 0, std::string("a\0b\0c\0", 6));
    l.col(i)->pRetLen[0] = 3;
    ASSERT_EQ(l.conv(i, 0), kRcOk);
    EXPECT_EQ(l.out(), bReverse ? std::string("\0a\0b\0c", 6) : std::string("a\0b\0c\0", 6));
  }
}

// ---- Numbers --------------------------------------------------------------

TEST(NumberText, ExpTrimmedMatchesTheCLibraryForManyValuesAndDigitCounts) {
  std::mt19937_64 g(42);
  std::uniform_real_distribution<double> m(-10.0, 10.0);
  std::uniform_int_distribution<int> e(-300, 300);
  char a[64];
  for (int i = 0; i < 20000; ++i) {
    double d = m(g) * std::pow(10.0, e(g));
    int iDigits = 1 + i % 17;
    size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
    ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << d << " digits " << iDigits;
  }
  // The range of the exact integer path, every digit count, and ties that
  // round to even.
  std::uniform_real_distribution<double> u(-7.5, 16.5);
  for (int i = 0; i < 40000; ++i) {
    double d = std::pow(10.0, u(g)) * (i % 2 ? -1 : 1);
    if (i % 3 == 0) d = std::round(d * 1000) / 1000;  // short decimals too
    int iDigits = 1 + i % 17;
    size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
    ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << d << " digits " << iDigits;
  }
  const double kTies[] = {1.25, 2.5, 0.125, 9.5, 99.5, 1.5e-7, 9007199254740991.0, 4503599627370497.5};
  for (double d : kTies)
    for (int iDigits = 1; iDigits <= 17; ++iDigits) {
      size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
      ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << d << " digits " << iDigits;
    }
  // Next to powers of ten, where rounding carries into a new exponent.
  for (int iExp = -8; iExp <= 17; ++iExp) {
    double p10 = std::pow(10.0, iExp);
    for (double d : {std::nextafter(p10, 0.0), p10, std::nextafter(p10, 1e300), p10 * 0.99999999999999})
      for (int iDigits = 1; iDigits <= 17; ++iDigits) {
        size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
        ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << d << " digits " << iDigits;
      }
  }
  // Short decimals, where the shortest form is much shorter than asked.
  // Three-digit exponents too (the fast path finds the exponent from the end),
  // and subnormal doubles, whose shortest form may be shorter than their
  // rounded digits.
  const double kShort[] = {0.0, -0.0, 1.0, 100000.0, 123000.0, 0.00012, -0.5, 9.5, 99999.99999999999, 1e-130,
                           1e300, -2.5e-308, 5e-324, 1.7976931348623157e308, 1e100, 1e99, -1e-99, -1e-100};
  for (double d : kShort)
    for (int iDigits = 1; iDigits <= 17; ++iDigits) {
      size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
      ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << d << " digits " << iDigits;
    }
  EXPECT_EQ(std::string(a, iFormatExpTrimmed(a, 123000.0, 7)), "1.23E+05");
  EXPECT_EQ(std::string(a, iFormatExpTrimmed(a, 100000.0, 4)), "1.E+05");
}

// Doubles at the edges of the format: each written text, the C library's
// text, and with 16 digits after the point (17 significant) the text reads
// back as the same double.
struct tExpCase {
  const char* szName;
  double d;
  uint32_t iDigits;
  const char* szText;
};
const tExpCase kExpCases[] = {
    {"smallest subnormal 13", 0x0.0000000000001p-1022, 13, "4.9406564584125E-324"},
    {"smallest subnormal 16", 0x0.0000000000001p-1022, 16, "4.9406564584124654E-324"},
    {"largest subnormal 15", 0x0.fffffffffffffp-1022, 15, "2.225073858507201E-308"},
    {"largest subnormal 16", 0x0.fffffffffffffp-1022, 16, "2.2250738585072009E-308"},
    {"smallest normal 16", 0x1p-1022, 16, "2.2250738585072014E-308"},
    {"largest double 13", 0x1.fffffffffffffp+1023, 13, "1.7976931348623E+308"},
    {"largest double 16", 0x1.fffffffffffffp+1023, 16, "1.7976931348623157E+308"},
    {"point one plus point two 15", 0x1.3333333333334p-2, 15, "3.E-01"},
    {"point one plus point two 16", 0x1.3333333333334p-2, 16, "3.0000000000000004E-01"},
    {"point one 16", 0x1.999999999999ap-4, 16, "1.0000000000000001E-01"},
    {"two to the 53 minus one", 0x1.fffffffffffffp+52, 15, "9.007199254740991E+15"},
    {"two to the 53", 0x1p+53, 15, "9.007199254740992E+15"},
    {"two to the 53 plus two", 0x1.0000000000001p+53, 15, "9.007199254740994E+15"},
    {"negative zero", -0x0p+0, 13, "-0.E+00"},
    {"zero", 0x0p+0, 16, "0.E+00"},
    {"tie rounds down to even", 0x1p-3, 1, "1.2E-01"},
    {"tie rounds up to even", 0x1.8p-2, 1, "3.8E-01"},
    {"carry into the next exponent", 0x1.52d02c7e14af1p+76, 13, "1.E+23"},
    {"negative", -0x1.edd2f1a9fbe77p+6, 13, "-1.23456E+02"},
};

class ExpEdge : public ::testing::TestWithParam<tExpCase> {};

TEST_P(ExpEdge, TextIsTheCLibrarysAndReadsBack) {
  const tExpCase& c = GetParam();
  char a[64];
  std::string s(a, iFormatExpTrimmed(a, c.d, c.iDigits));
  EXPECT_EQ(s, c.szText);
  EXPECT_EQ(s, sExpTrimmed(c.d, static_cast<int>(c.iDigits)));
  if (c.iDigits == 16) {
    double dBack = strtod(s.c_str(), nullptr);
    EXPECT_EQ(memcmp(&dBack, &c.d, sizeof dBack), 0) << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpEdge, ::testing::ValuesIn(kExpCases),
                         [](const auto& i) { return unltest::sCaseName(i.param.szName); });

// Every finite double, whatever its exponent (random bit patterns, so most
// are far outside the range decimal columns hold, and subnormals too), for
// every digit count: the C library's text.
TEST(NumberText, ExpTrimmedMatchesTheCLibraryOverTheWholeDoubleRange) {
  std::mt19937_64 g(21);
  char a[64];
  for (int i = 0; i < 60000; ++i) {
    uint64_t u = g();
    if (i % 8 == 0) u &= (1ull << 63) | ((1ull << 52) - 1);  // subnormal
    double d;
    memcpy(&d, &u, sizeof d);
    if (!std::isfinite(d)) continue;
    int iDigits = 1 + i % 17;
    size_t n = iFormatExpTrimmed(a, d, static_cast<uint32_t>(iDigits));
    ASSERT_EQ(std::string(a, n), sExpTrimmed(d, iDigits)) << std::hexfloat << d << " digits " << iDigits;
  }
}

TEST(NumberText, GeneralMatchesTheCLibrary) {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> m(-10.0, 10.0);
  std::uniform_int_distribution<int> e(-40, 40);
  char a[64];
  for (int i = 0; i < 20000; ++i) {
    double d = m(g) * std::pow(10.0, e(g));
    int iDigits = i % 2 == 0 ? 17 : 8;
    if (iDigits == 8) d = static_cast<float>(d);
    size_t n = iFormatGeneral(a, d, static_cast<uint32_t>(iDigits));
    ASSERT_EQ(std::string(a, n), sPrintf("%.*G", iDigits, d)) << d;
  }
  EXPECT_EQ(std::string(a, iFormatGeneral(a, INFINITY, 17)), sPrintf("%.*G", 17, INFINITY));
}

TEST(NumberText, IntegersMatchToString) {
  const int64_t kValues[] = {0, 1, -1, 9, 10, 99, 100, -100, 123456789, INT64_MAX, INT64_MIN};
  char a[32];
  for (int64_t v : kValues) EXPECT_EQ(std::string(a, iFormatInt64(a, v)), std::to_string(v));
  // Each side of every power of ten, where the digit count changes.
  int64_t p = 1;
  for (int k = 0; k <= 18; ++k, p = k <= 18 ? p * 10 : p)
    for (int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)})
      EXPECT_EQ(std::string(a, iFormatInt64(a, v)), std::to_string(v)) << v;
}

struct tScaledCase {
  double d;
  int s;
  const char* szText;
};
const tScaledCase kScaled[] = {
    {0.5, 2, ".5"},
    {-0.5, 2, "-.5"},
    {3.5, 2, "3.5"},
    {-123.45, 2, "-123.45"},
    {100, 2, "100"},
    {0, 2, "0"},
    {-0.0, 2, "0"},
    {0.01, 2, ".01"},
    {123456789012345.0, 0, "123456789012345"},
    {-99999.9999, 4, "-99999.9999"},
    {1e-10, 10, ".0000000001"},
    {12.3, 5, "12.3"},
};

TEST(NumberText, ScaledIntegerPathGivesTheServersText) {
  char a[400];
  for (const tScaledCase& c : kScaled) {
    EXPECT_EQ(std::string(a, iFormatScaled(a, c.d, c.s)), c.szText) << c.d;
    EXPECT_EQ(std::string(a, iFormatScaledExact(a, c.d, c.s)), c.szText) << c.d;
  }
  // A value with more digits than the scale does not round trip: refused,
  // the exact path takes it.
  EXPECT_EQ(iFormatScaled(a, 0.125, 2), 0u);
  EXPECT_EQ(iFormatScaled(a, 1e300, 2), 0u);
  // At scale 0 (checked without the division) a fraction is refused too.
  EXPECT_EQ(iFormatScaled(a, 0.5, 0), 0u);
  EXPECT_EQ(iFormatScaled(a, -2.5, 0), 0u);
  EXPECT_EQ(iFormatScaled(a, 4503599627370495.5, 0), 0u);
  // Every NUMBER(9,2) value round trips and reads back as itself.
  std::mt19937_64 g(3);
  std::uniform_int_distribution<int64_t> v(-99999999, 99999999);
  for (int i = 0; i < 20000; ++i) {
    int64_t n = v(g);
    double d = static_cast<double>(n) / 100.0;
    size_t k = iFormatScaled(a, d, 2);
    ASSERT_GT(k, 0u) << n;
    ASSERT_EQ(strtod(std::string(a, k).c_str(), nullptr), d) << std::string(a, k);
    char b[400];
    ASSERT_EQ(std::string(a, k), std::string(b, iFormatScaledExact(b, d, 2)));
  }
}

// Every scale the integer path takes (0 to 22), decimals of 1 to 15
// digits: whenever it answers, its text is the exact expansion's.
TEST(NumberText, ScaledIntegerPathEqualsTheExactPathAtEveryScale) {
  std::mt19937_64 g(22);
  char a[400], b[400];
  int iAnswered = 0;
  for (int i = 0; i < 40000; ++i) {
    int iScale = i % 23;
    int iDigits = 1 + static_cast<int>(g() % 15);
    int64_t m = 1;
    for (int k = 0; k < iDigits; ++k) m *= 10;
    int64_t n = static_cast<int64_t>(g() % static_cast<uint64_t>(m)) * (g() % 2 ? -1 : 1);
    double d = static_cast<double>(n) / std::pow(10.0, iScale);
    size_t k = iFormatScaled(a, d, iScale);
    if (k == 0) continue;
    ++iAnswered;
    ASSERT_EQ(std::string(a, k), std::string(b, iFormatScaledExact(b, d, iScale)))
        << n << " scale " << iScale;
  }
  EXPECT_GT(iAnswered, 30000) << "the integer path takes most such values";
}

// The rule the integer path answers by, written as the plain division:
// the scaled value rounded to an integer n, and n / 10^s read back as the
// double (both exact doubles, so the quotient is correctly rounded).
bool bDivisionReadsBack(double d, int s) {
  double p = std::pow(10.0, s);  // exact up to 10^22
  double m = d * p;
  if (!std::isfinite(d) || !(std::fabs(m) < 9007199254740992.0)) return false;
  double n = std::trunc(m);
  double f = m - n;
  n += f >= 0.5 ? 1 : f <= -0.5 ? -1 : 0;
  return n / p == d;
}

// The integer path takes a value exactly when the division reads it back,
// and then writes the exact path's text: at the edges of its range (zero,
// powers of two, 2^53, tiny values, subnormals, the largest scale) and
// around decimals whose scaled value fills all 53 bits, where its rounding
// is coarsest.
struct tReadBackCase {
  const char* szName;
  double d;
  int s;
};
const tReadBackCase kReadBack[] = {
    {"zero", 0.0, 2},
    {"negative zero", -0.0, 0},
    {"one", 1.0, 0},
    {"power of two scaled", 0.5, 1},
    {"power of two below one", 0.25, 22},
    {"largest below 2^53", 9007199254740991.0, 0},
    {"2^53", 9007199254740992.0, 0},
    {"2^52 at scale 0", 4503599627370496.0, 0},
    {"2^-20 at scale 22", 9.5367431640625e-07, 22},
    {"a hair below 2^-20", 9.5367431640624e-07, 22},
    {"tiny", 1e-300, 22},
    {"subnormal", 5e-324, 22},
    {"negative scaled", -123456789.01, 2},
    {"a third", 1.0 / 3.0, 15},
    {"fifteen digits", 0.123456789012345, 15},
    {"sixteen digits", 0.1234567890123456, 16},
    {"scale 22 decimal", 1.234e-18, 22},
    {"beyond 2^53 scaled", 123456789.0, 9},
};

void vExpectSameAsDivision(double d, int s, const char* szWhat) {
  char a[400], b[400];
  size_t k = iFormatScaled(a, d, s);
  ASSERT_EQ(k > 0, bDivisionReadsBack(d, s)) << szWhat << " " << d << " scale " << s;
  if (k > 0) {
    ASSERT_EQ(std::string(a, k), std::string(b, iFormatScaledExact(b, d, s))) << szWhat << " " << d;
  }
}

TEST(NumberText, ScaledIntegerPathReadsBackAsTheDivisionDoes) {
  for (const tReadBackCase& c : kReadBack) {
    SCOPED_TRACE(c.szName);
    for (double d : {c.d, -c.d, std::nextafter(c.d, 0.0), std::nextafter(c.d, 1e300)})
      vExpectSameAsDivision(d, c.s, c.szName);
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::mt19937_64 g(36);
  int iTaken = 0, iRefused = 0;
  for (int i = 0; i < 200000; ++i) {
    int s = static_cast<int>(g() % 23);
    // A decimal of 1 to 16 digits or one near 2^53 at this scale, read as
    // a double, then moved by up to two steps either way.
    uint64_t u = i % 4 == 0 ? (1ull << 51) + g() % (3ull << 51) : g() % (1ull << (1 + g() % 53));
    double d = static_cast<double>(u) / std::pow(10.0, s) * (g() % 2 != 0 ? -1 : 1);
    for (int iStep = static_cast<int>(g() % 5) - 2; iStep != 0; iStep += iStep < 0 ? 1 : -1)
      d = std::nextafter(d, iStep < 0 ? -1e300 : 1e300);
    vExpectSameAsDivision(d, s, "drawn");
    if (::testing::Test::HasFatalFailure()) return;
    ++(bDivisionReadsBack(d, s) ? iTaken : iRefused);
  }
  EXPECT_GT(iTaken, 1000);
  EXPECT_GT(iRefused, 1000);
}

struct tNumLayoutCase {
  const char* szName;
  int16_t p;
  int8_t s;
  bool bFixed;
  uint16_t iExtType;
  uint32_t iDefineLen;
  tValueConv rcConv;
  uint64_t iWidth;
};

const tNumLayoutCase kNumLayouts[] = {
    {"number 5 2 var", 5, 2, false, SQLT_FLT, 8, rcPutScaledNumVar, 7},
    {"number 5 2 fix", 5, 2, true, SQLT_STR, 8, rcPutAlignedNumFix, 7},
    {"number 15 2 var", 15, 2, false, SQLT_FLT, 8, rcPutScaledNumVar, 17},
    {"number 20 2 mask", 20, 2, false, SQLT_VNU, 22, rcSqltNumOCINumber, 22},
    {"number 2 15 double", 2, 15, false, SQLT_FLT, 8, rcPutExpNumVar, 9},
    {"number 2 15 double fix", 2, 15, true, SQLT_FLT, 8, rcPutExpNumFix, 9},
    {"number 3 minus 2", 3, -2, false, SQLT_STR, 7, rcPutColumnBytes, 6},
    {"number 3 minus 11 double", 3, -11, false, SQLT_FLT, 8, rcPutExpNumVar, 10},
    {"number 2 5 text", 2, 5, false, SQLT_STR, 8, rcPutColumnBytes, 7},
    {"float 49 double", 49, -127, false, SQLT_FLT, 8, rcPutExpNumVar, 22},
    {"float 50 mask", 50, -127, false, SQLT_VNU, 22, rcSqltNumOCINumber, 23},
    {"plain number", 0, 0, false, SQLT_VNU, 22, rcSqltNumOCINumber, 46},
    {"number 38 0 mask", 38, 0, false, SQLT_VNU, 22, rcSqltNumOCINumber, 39},
};

class NumLayout : public ::testing::TestWithParam<tNumLayoutCase> {};

TEST_P(NumLayout, TypeLengthConverterAndWidth) {
  const tNumLayoutCase& c = GetParam();
  tLayout l;
  l.u.bFixed = c.bFixed ? 1 : 0;
  uint32_t i = l.add("N", 2, 22, c.p, c.s);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.col(i)->iExtType, c.iExtType);
  EXPECT_EQ(l.col(i)->iDefineLen, c.iDefineLen);
  EXPECT_EQ(l.col(i)->rcConv, c.rcConv);
  EXPECT_EQ(l.col(i)->iWidth, c.iWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumLayout, ::testing::ValuesIn(kNumLayouts),
                         [](const auto& i) { return unltest::sCaseName(i.param.szName); });

TEST(NumConv, SmallScaleDoubleInTheVariableFormat) {
  tLayout l;
  uint32_t i = l.add("N", 2, 22, 2, 15);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setNum(i, 0, 0.00012);
  l.setNull(i, 1);
  ASSERT_EQ(l.conv(i, 0), kRcOk);
  ASSERT_EQ(l.conv(i, 1), kRcOk);
  EXPECT_EQ(l.out(), "1.2E-04");
}

TEST(NumConv, AlignedOnThePointInTheFixedFormat) {
  tLayout l;
  l.u.bFixed = 1;
  uint32_t i = l.add("N", 2, 22, 5, 2);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(i, 0, "3.5");
  l.setText(i, 1, "-123.45");
  l.setText(i, 2, "42");
  l.setNull(i, 3);
  for (uint32_t r = 0; r < 4; ++r) ASSERT_EQ(l.conv(i, r, l.col(i)->iWidth), kRcOk);
  EXPECT_EQ(l.out(),
            "   3.5 "
            "-123.45"
            "  42   "
            "       ");
}

TEST(NumConv, ExponentFormFixedIsRightAlignedWithABlankForPlus) {
  tLayout l;
  l.u.bFixed = 1;
  uint32_t i = l.add("N", 2, 22, 2, 15);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setNum(i, 0, 0.00012);
  l.setNum(i, 1, -0.00012);
  ASSERT_EQ(l.conv(i, 0, 9), kRcOk);
  ASSERT_EQ(l.conv(i, 1, 9), kRcOk);
  EXPECT_EQ(l.out(), "  1.2E-04 -1.2E-04");
}

TEST(NumConv, BinaryFloatAndDouble) {
  for (int bFixed = 0; bFixed < 2; ++bFixed) {
    tLayout l;
    l.u.bFixed = static_cast<uint32_t>(bFixed);
    uint32_t f = l.add("F", 100, 4);
    uint32_t d = l.add("D", 101, 8);
    ASSERT_EQ(l.layout(), kRcOk);
    l.setNum(f, 0, 1.5f);
    l.setNum(d, 0, -2.0 / 3.0);
    ASSERT_EQ(l.conv(f, 0, bFixed ? 15 : 0), kRcOk);
    ASSERT_EQ(l.conv(d, 0, bFixed ? 24 : 0), kRcOk);
    char a[64], b[64];
    snprintf(a, sizeof a, "%*.*G", bFixed ? 15 : 0, 8, 1.5);
    snprintf(b, sizeof b, "%*.*G", bFixed ? 24 : 0, 17, -2.0 / 3.0);
    EXPECT_EQ(l.out(), std::string(a) + b);
  }
}

TEST(NumMask, MasksOfTheVariableAndFixedFormats) {
  struct {
    int16_t p;
    int8_t s;
    bool bFixed;
    std::string sMask;
  } kMasks[] = {
      {20, 2, false, "fm" + std::string(18, '9') + ".99"},
      {20, 0, true, std::string(20, '9')},
      {17, 20, false, "fm9." + std::string(20, '9')},
      {2, 15, true, "9.9EEEE"},
      {0, -127, false, "fm9." + std::string(38, '9') + "EEEE"},
      {50, -127, false, "fm9." + std::string(15, '9') + "EEEE"},
      {18, -3, false, "fm" + std::string(18, '9') + "000"},
      {18, -12, true, "9." + std::string(17, '9') + "EEEE"},
  };
  for (const auto& c : kMasks) {
    const char* szMask = c.sMask.c_str();
    tLayout l;
    l.u.bFixed = c.bFixed ? 1 : 0;
    uint32_t i = l.add("N", 2, 22, c.p, c.s);
    if (c.p == 0) l.col(i)->iScale = -127;
    vMakeNumberMask(&l.u, l.col(i));
    EXPECT_STREQ(l.col(i)->szNumMask, szMask) << c.p << "," << int(c.s);
    EXPECT_EQ(l.col(i)->iNumMask, strlen(szMask));
  }
}

TEST(NumMask, FpNumFmtIsUsedAndBoundedToItsField) {
  tLayout l;
  snprintf(l.s.szFpNumFmt, sizeof l.s.szFpNumFmt, "%s", "999.99");
  uint32_t i = l.add("N", 2, 22, 0, 0);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_STREQ(l.col(i)->szNumMask, "fm999.99");
  EXPECT_EQ(l.col(i)->iWidth, 7u);
  // A value too long for the field is refused where the option is read...
  std::string sLong(54, '9');
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(rcCheckFpNumFmt(nullptr, sLong.c_str()), kRcOverrun);
  EXPECT_EQ(rcCheckFpNumFmt(nullptr, sLong.substr(0, 53).c_str()), kRcOk);
  EXPECT_EQ(rcCheckFpNumFmt(nullptr, nullptr), kRcOk);
  EXPECT_NE(oOut.sStop().find("FPNUMFMT"), std::string::npos);
  // ...and the longest the settings hold fills the mask's 56-byte field
  // ("fm" and 53 characters) without running past it.
  memset(l.s.szFpNumFmt, '9', kFpNumFmtMax);
  l.s.szFpNumFmt[kFpNumFmtMax] = '\0';
  vMakeNumberMask(&l.u, l.col(i));
  EXPECT_EQ(l.col(i)->iNumMask, static_cast<uint32_t>(kNumMaskSize - 1));
  EXPECT_EQ(strlen(l.col(i)->szNumMask), static_cast<size_t>(kNumMaskSize - 1));
}

TEST(NumConv, ScaledConverterWritesCanonicalTextAndNull) {
  tLayout l;
  uint32_t i = l.add("N", 2, 22, 9, 2);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setNum(i, 0, 0.5);
  l.setNum(i, 1, -1234567.89);
  l.setNull(i, 2);
  l.setNum(i, 3, 7.0);
  for (uint32_t r = 0; r < 4; ++r) ASSERT_EQ(l.conv(i, r), kRcOk);
  EXPECT_EQ(l.out(), ".5-1234567.897");
}

TEST(ConvOverrun, AFullBufferFailsTheValueWith26) {
  tLayout l(8);
  uint32_t i = l.add("C", 1, 40);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(i, 0, "longer than eight");
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(l.conv(i, 0), kRcOverrun);
}

}  // namespace
