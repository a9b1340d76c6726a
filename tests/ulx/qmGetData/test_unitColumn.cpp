// The column layout of an unload unit (qmUnitColumn) without a database:
// external types, define lengths, field widths, terminators, record
// lengths, the LONG move and the header line.
#include <gtest/gtest.h>

#include <string>

#include "qmLibs/cCache.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "qmGetData/unlLayout.h"
#include "ulx/qmGetData/qmValueConv.h"

namespace {

using unltest::sCaseName;
using unltest::tLayout;

struct tTypeCase {
  const char* szName;
  uint16_t iType;
  uint32_t iSize;
  int16_t p;
  int8_t s;
  uint16_t csid;
  uint16_t iExtType;
  uint32_t iDefineLen;
  uint64_t iWidthVar;  // no enclosure, terminator ","
  uint64_t iWidthFix;
};

// Numbers have a table of their own (test_valueConv.cpp).
// Session: date "YYYY-MM-DD HH24:MI:SS" (19), timestamp with ".FF" (29),
// with " TZH:TZM" (36); MAXLONGSIZE 100; base name "T"; extensions of 3.
// A client (AL32UTF8) reading a column of its own character set, and of a
// single-byte one (WE8ISO8859P1), which it widens.
constexpr uint16_t kUtf8 = kOciCsidAl32Utf8;
constexpr uint16_t kLatin1 = 31;
const tTypeCase kTypes[] = {
    {"varchar2", SQLT_CHR, 10, 0, 0, kUtf8, SQLT_CHR, 10, 10, 10},
    {"char", SQLT_AFC, 5, 0, 0, kUtf8, SQLT_AFC, 5, 5, 5},
    {"varchar2 widened", SQLT_CHR, 10, 0, 0, kLatin1, SQLT_CHR, 30, 30, 30},
    {"long", SQLT_LNG, 0, 0, 0, kUtf8, SQLT_LVC, 104, 110, 110},
    {"long raw", SQLT_LBI, 0, 0, 0, 0, SQLT_LVB, 104, 104, 104},
    {"date", SQLT_DAT, 7, 0, 0, 0, SQLT_STR, 20, 19, 19},
    {"raw", SQLT_BIN, 16, 0, 0, 0, SQLT_STR, 33, 32, 32},
    {"binary float", SQLT_IBFLOAT, 4, 0, 0, 0, SQLT_BFLOAT, 4, 15, 15},
    {"binary double", SQLT_IBDOUBLE, 8, 0, 0, 0, SQLT_BDOUBLE, 8, 24, 24},
    {"rowid", SQLT_RDD, 10, 0, 0, 0, SQLT_STR, 19, 18, 18},
    {"clob", SQLT_CLOB, 4000, 0, 0, kUtf8, SQLT_CLOB, 8, 23, 23},
    {"blob", SQLT_BLOB, 4000, 0, 0, 0, SQLT_BLOB, 8, 23, 23},
    {"bfile", SQLT_BFILEE, 530, 0, 0, 0, SQLT_BFILEE, 8, 291, 290},
    {"timestamp", SQLT_TIMESTAMP, 11, 6, 6, 0, SQLT_STR, 30, 29, 29},
    {"timestamp tz", SQLT_TIMESTAMP_TZ, 13, 6, 6, 0, SQLT_STR, 37, 36, 36},
    {"timestamp ltz", SQLT_TIMESTAMP_LTZ, 11, 6, 6, 0, SQLT_STR, 30, 29, 29},
    {"interval ym", SQLT_INTERVAL_YM, 5, 2, 0, 0, SQLT_STR, 7, 6, 6},
    {"interval ds", SQLT_INTERVAL_DS, 11, 2, 6, 0, SQLT_STR, 20, 19, 19},
};

// The column named sz of the layout (a LONG moves to the end).
const tUnitColumn* pNamed(tLayout& l, const char* sz) {
  for (uint32_t i = 0; i < iNumUnitColumns(&l.u); ++i)
    if (std::string(l.col(i)->szName) == sz) return l.col(i);
  return nullptr;
}

class ColumnType : public ::testing::TestWithParam<tTypeCase> {};

TEST_P(ColumnType, DefineAndWidthInBothFormats) {
  const tTypeCase& c = GetParam();
  for (int bFixed = 0; bFixed < 2; ++bFixed) {
    tLayout l;
    l.u.bFixed = static_cast<uint32_t>(bFixed);
    l.add("C", c.iType, c.iSize, c.p, c.s, c.csid);
    l.add("LAST", SQLT_CHR, 1);
    ASSERT_EQ(l.layout(), kRcOk);
    const tUnitColumn* r = pNamed(l, "C");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->iExtType, c.iExtType);
    EXPECT_EQ(r->iDefineLen, c.iDefineLen);
    EXPECT_EQ(r->iStride % 2, 0u);
    EXPECT_GE(r->iStride, r->iDefineLen);
    EXPECT_EQ(r->iWidth, bFixed ? c.iWidthFix : c.iWidthVar);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnType, ::testing::ValuesIn(kTypes),
                         [](const auto& i) { return sCaseName(i.param.szName); });

TEST(ColumnLayout, RecordLengthCountsWidthsTerminatorsPrefixAndSeparator) {
  tLayout l;
  l.vEncl("\"", "\"");
  l.vRowSep("\r\n");
  l.s.bRecLength = 1;
  l.add("A", SQLT_CHR, 10);
  l.add("B", SQLT_NUM, 22, 5, 2);
  l.add("C", SQLT_DAT, 7);
  ASSERT_EQ(l.layout(), kRcOk);
  // A: 2 + 10 + 10 doubled; B: 7 (numbers not enclosed); C: 19 + 2.
  EXPECT_EQ(l.col(0)->iWidth, 22u);
  EXPECT_EQ(l.col(1)->iWidth, 7u);
  EXPECT_EQ(l.col(2)->iWidth, 21u);
  EXPECT_EQ(l.col(0)->iTerm, 1u);
  EXPECT_EQ(l.col(1)->iTerm, 1u);
  EXPECT_EQ(l.col(2)->iTerm, 0u) << "the last field has no terminator without ENDTERM";
  EXPECT_EQ(l.u.iRecLen, 22u + 1 + 7 + 1 + 21 + 10 + 2);
  EXPECT_EQ(l.u.iDefineRowBytes, (10u + 6) + (8 + 6) + (20 + 6));
}

TEST(ColumnLayout, EndTermAndEncloseNumber) {
  tLayout l;
  l.vEncl("'", "'");
  l.s.szEndTerm = "1";
  l.s.bEncloseNumber = 1;
  l.add("A", SQLT_NUM, 22, 9, 0);
  l.add("B", SQLT_IBDOUBLE, 8);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.col(0)->iWidth, 10u + 2);
  EXPECT_EQ(l.col(1)->iWidth, 24u + 2);
  EXPECT_EQ(l.col(1)->iTerm, 1u);
}

TEST(ColumnLayout, PackedAndZonedNumbersNeverGetATerminator) {
  struct {
    uint32_t iBcd;
    int16_t p;
    int8_t s;
    uint32_t iLen, iPrec, iDigits;
  } kCases[] = {{SQLT_PDN, 5, 2, 3, 4, 5}, {SQLT_PDN, 0, 0, 20, 38, 38}, {SQLT_SLS, 5, 2, 6, 5, 6}};
  for (const auto& c : kCases) {
    tLayout l;
    l.s.iNumber2Bcd = c.iBcd;
    l.s.szEndTerm = "1";
    uint32_t i = l.add("N", SQLT_NUM, 22, c.p, c.s);
    ASSERT_EQ(l.layout(), kRcOk);
    EXPECT_EQ(l.col(i)->iExtType, c.iBcd);
    EXPECT_EQ(l.col(i)->iDefineLen, c.iLen);
    EXPECT_EQ(l.col(i)->iPackedPrec, c.iPrec);
    EXPECT_EQ(l.col(i)->iBcdDigits, c.iDigits);
    EXPECT_EQ(l.col(i)->iTerm, 0u);
    EXPECT_EQ(l.col(i)->iWidth, c.iLen);
  }
}

TEST(ColumnLayout, LongInTheMiddleMovesLastAndTakesTheLastFieldsPlace) {
  tLayout l;
  l.add("A", SQLT_CHR, 5);
  l.add("L", SQLT_LNG, 0);
  l.add("B", SQLT_CHR, 5);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_STREQ(l.col(0)->szName, "A");
  EXPECT_STREQ(l.col(1)->szName, "B");
  EXPECT_STREQ(l.col(2)->szName, "L");
  EXPECT_EQ(l.col(1)->iTerm, 1u) << "B is no longer the last field";
  EXPECT_EQ(l.col(2)->iTerm, 0u);
  EXPECT_EQ(l.col(2)->iPosition, 1u) << "its define keeps its select-list position";
}

TEST(ColumnLayout, VirtualColumnKeepsItsPositionButHasNoField) {
  tLayout l;
  l.add("A", SQLT_CHR, 5);
  uint32_t v = l.add("V", SQLT_NUM, 22, 5, 0);
  l.add("B", SQLT_CHR, 5);
  uint32_t w = l.add("W", SQLT_CHR, 5);
  l.col(v)->bVirtual = 1;
  l.col(w)->bVirtual = 1;
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.col(v)->iPosition, 1u);
  EXPECT_EQ(l.col(v)->iWidth, 0u);
  EXPECT_GT(l.col(v)->iDefineLen, 0u);
  EXPECT_EQ(l.col(2)->iPosition, 2u);
  EXPECT_EQ(l.col(2)->iTerm, 0u) << "B is the last written field";
  EXPECT_EQ(l.u.iRecLen, 5u + 1 + 5 + 1);
}

TEST(ColumnLayout, MaxLongSizeZeroReadsPieceByPieceAndTheCapHolds) {
  tLayout l;
  l.s.iMaxLongSize = 0;
  l.add("L", SQLT_LBI, 0);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.u.iLongMode, 2u);
  EXPECT_EQ(l.col(0)->iDefineLen, 8u);

  tLayout m;
  m.s.iMaxLongSize = 2147483646;  // beyond the cap: the layout holds to the cap
  m.add("L", SQLT_LNG, 0);
  ASSERT_EQ(rcLayoutColumns(&m.u), kRcOk);
  EXPECT_EQ(m.col(0)->iDefineLen, 2147483647u) << "value and its 4-byte length fit 32 bits";
  EXPECT_EQ(m.col(0)->iWidth, 2147483653ull) << "computed in 64 bits";
}

TEST(ColumnLayout, UnsupportedTypesAreRefusedWithTheirMessage) {
  struct {
    uint16_t iType;
    const char* szText;
  } kCases[] = {{SQLT_NTY, "SQLT_NTY"}, {0, "コード不明"}, {233, "未対応のデータ型"}, {SQLT_VCS, "未対応のデータ型"}};
  for (const auto& c : kCases) {
    tLayout l;
    l.add("X", c.iType, 1);
    vEnsureOut();
    qmtest::tCaptureStream oOut(gOut);
    EXPECT_EQ(rcLayoutColumns(&l.u), 9);
    std::string s = oOut.sStop();
    EXPECT_NE(s.find(c.szText), std::string::npos) << s;
    EXPECT_NE(s.find("X"), std::string::npos);
  }
}

TEST(ColumnLayout, NumberTextWidths) {
  struct {
    int16_t p;
    int8_t s;
    uint64_t w;
  } kCases[] = {{5, 0, 6},    {5, 2, 7}, {0, -127, 46}, {49, -127, 22}, {3, -2, 6},
                {3, -11, 10}, {2, 5, 7}, {2, 15, 9},    {38, 0, 39},    {28, 0, 29}};
  for (const auto& c : kCases) {
    tLayout l;
    uint32_t i = l.add("N", SQLT_NUM, 22, c.p, c.s);
    EXPECT_EQ(iNumberTextWidth(&l.u, l.col(i)), c.w) << c.p << "," << int(c.s);
  }
}

// One classifier decides the form of NUMBER(p, s); the layout, the
// generated mask and the text width follow it. The boundaries of each form.
TEST(ColumnLayout, NumberFormsAndTheirBoundaries) {
  struct {
    const char* szName;
    int p, s;
    eNumberForm eForm;
    bool bSmall;     // fetched as a double or text
    uint32_t iExp;   // digits of the exponent form
  } kCases[] = {
      {"plain NUMBER", 0, -127, kNumPlain, false, 0},
      {"FLOAT(1)", 1, -127, kNumFloat, true, 1},
      {"FLOAT(49), the last small float", 49, -127, kNumFloat, true, 15},
      {"FLOAT(50)", 50, -127, kNumFloat, false, 16},
      {"NUMBER(5,0)", 5, 0, kNumFixedPoint, true, 5},
      {"NUMBER(15,14), the last small fixed point", 15, 14, kNumFixedPoint, true, 15},
      {"NUMBER(16,2)", 16, 2, kNumFixedPoint, false, 16},
      {"NUMBER(5,5): p equal to s", 5, 5, kNumFraction, true, 5},
      {"NUMBER(2,12): s - p is 10", 2, 12, kNumFraction, true, 2},
      {"NUMBER(2,13): s - p is 11", 2, 13, kNumWideFraction, true, 2},
      {"NUMBER(3,-1)", 3, -1, kNumRounded, true, 3},
      {"NUMBER(3,-10)", 3, -10, kNumRounded, true, 3},
      {"NUMBER(3,-11)", 3, -11, kNumWideRounded, true, 3},
      {"NUMBER(38,-84)", 38, -84, kNumWideRounded, false, 38},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(eClassifyNumber(c.p, c.s), c.eForm) << c.szName;
    EXPECT_EQ(bSmallNumber(c.p, c.s), c.bSmall) << c.szName;
    if (c.eForm != kNumPlain) {
      EXPECT_EQ(iNumberExpDigits(c.p, c.s), c.iExp) << c.szName;
    }
    // The exponent forms are the double layout of a small number and end
    // their generated mask with EEEE; the text width is then digits + 7.
    tLayout l;
    uint32_t i = l.add("N", SQLT_NUM, 22, static_cast<int16_t>(c.p), static_cast<int8_t>(c.s));
    vMakeNumberMask(&l.u, l.col(i));
    std::string sMask = l.col(i)->szNumMask;
    bool bExp = sMask.size() >= 4 && sMask.compare(sMask.size() - 4, 4, "EEEE") == 0;
    EXPECT_EQ(bExp, bExponentForm(c.eForm) || c.eForm == kNumPlain) << c.szName << " " << sMask;
    if (bExponentForm(c.eForm)) {
      EXPECT_EQ(iNumberTextWidth(&l.u, l.col(i)), c.iExp + 7u) << c.szName;
    }
    if (c.bSmall) {
      vSetSmallNumberLayout(&l.u, l.col(i));
      EXPECT_EQ(l.col(i)->iExtType == SQLT_FLT && l.col(i)->rcConv != rcPutScaledNumVar, bExponentForm(c.eForm))
          << c.szName;
    }
  }
}

// What a type's kind does to its field in the variable format: text values
// are enclosed, numbers only with ENCLOSE_NUMBER;
// value files of binary values (LONG RAW, BLOB) take EXTNAMEBLOB, of text
// values EXTNAMECLOB.
TEST(ColumnLayout, EnclosureAndValueFileExtensionFollowTheKindOfValue) {
  struct {
    const char* szName;
    uint16_t iType;
    uint32_t iSize;
    bool bEnclosed;
    bool bEnclosedWithEncloseNumber;
  } kCases[] = {
      {"varchar2", SQLT_CHR, 5, true, true},      {"char", SQLT_AFC, 5, true, true},
      {"date", SQLT_DAT, 7, true, true},          {"timestamp ltz", SQLT_TIMESTAMP_LTZ, 11, true, true},
      {"raw", SQLT_BIN, 4, true, true},           {"rowid", SQLT_RDD, 10, true, true},
      {"interval ds", SQLT_INTERVAL_DS, 11, true, true},
      {"number", SQLT_NUM, 22, false, true},      {"binary double", SQLT_IBDOUBLE, 8, false, true},
  };
  for (bool bEncloseNumber : {false, true}) {
    for (const auto& c : kCases) {
      tLayout l;
      l.vEncl("\"", "\"");
      l.s.bEncloseNumber = bEncloseNumber ? 1 : 0;
      l.add("C", c.iType, c.iSize, c.iType == SQLT_NUM ? 5 : 0, 0);
      ASSERT_EQ(l.layout(), kRcOk) << c.szName;
      const bool bWant = bEncloseNumber ? c.bEnclosedWithEncloseNumber : c.bEnclosed;
      EXPECT_EQ(l.col(0)->iHead, bWant ? 1u : 0u) << c.szName << " ENCLOSE_NUMBER " << bEncloseNumber;
      // A character value's own closing enclosures are doubled inside it.
      const uint64_t iDoubled = c.iType == SQLT_CHR || c.iType == SQLT_AFC ? c.iSize : 0;
      EXPECT_EQ(l.col(0)->iWidth, l.col(0)->iValueWidth + (bWant ? 2u : 0u) + iDoubled) << c.szName;
    }
  }
  // A value file's name: the base name, 19 characters and the extension.
  struct {
    uint16_t iType;
    uint64_t iExt;
  } kFiles[] = {{SQLT_CLOB, 5}, {SQLT_BLOB, 4}, {SQLT_LNG, 5}, {SQLT_LBI, 4}};
  for (const auto& c : kFiles) {
    tLayout l;
    l.u.bFixed = 1;
    l.s.iLongTransit = 1;
    snprintf(l.s.szExtNameClob, sizeof l.s.szExtNameClob, "%s", "clobs");
    l.s.iExtNameClob = 5;
    snprintf(l.s.szExtNameBlob, sizeof l.s.szExtNameBlob, "%s", "blob");
    l.s.iExtNameBlob = 4;
    l.add("C", c.iType, 4000);
    ASSERT_EQ(l.layout(), kRcOk);
    EXPECT_EQ(l.col(0)->iWidth, 1u + 19 + c.iExt) << c.iType;
  }
}

// The client's character sets that widen a single-byte column's bytes.
TEST(ColumnLayout, Utf8ClientCharacterSets) {
  EXPECT_TRUE(bOciCsidUtf8(kOciCsidUtf8) && bOciCsidUtf8(kOciCsidUtfe) && bOciCsidUtf8(kOciCsidAl32Utf8));
  EXPECT_FALSE(bOciCsidUtf8(870) || bOciCsidUtf8(874) || bOciCsidUtf8(OCI_UTF16ID));
}

TEST(ColumnLayout, DateMaskWidthsCoverTheLongestText) {
  EXPECT_EQ(iDateMaskWidth("YYYY-MM-DD HH24:MI:SS"), 19u);
  EXPECT_EQ(iDateMaskWidth("yyyy/mm/dd"), 10u);
  EXPECT_EQ(iDateMaskWidth("DD-MON-RR"), 2u + 1 + 12 + 1 + 2);
  EXPECT_EQ(iDateMaskWidth("DD \"de\" MONTH YYYY"), 2u + 1 + 2 + 1 + 32 + 1 + 4);
  EXPECT_EQ(iDateMaskWidth("YYYY-MM-DD HH24:MI:SS.FF3 TZR"), 19u + 1 + 3 + 1 + 64);
  EXPECT_EQ(iDateMaskWidth("Day"), 32u);
  EXPECT_EQ(iDateMaskWidth(nullptr), 0u);
}

TEST(ColumnLayout, DateFieldsAreSizedForTheMaskNotTheSample) {
  tLayout l;
  l.u.szDateMask = "DD-MONTH-YYYY";
  l.u.iDateLen = 15;  // the sample's month was short
  uint32_t i = l.add("D", SQLT_DAT, 7);
  ASSERT_EQ(l.layout(), kRcOk);
  EXPECT_EQ(l.col(i)->iDefineLen, 2u + 1 + 32 + 1 + 4 + 1);
  EXPECT_EQ(l.col(i)->iWidth, 2u + 1 + 32 + 1 + 4);
}

TEST(ColumnLayout, HeaderLineOfColumnNames) {
  tLayout l;
  l.vEncl("\"", "\"");
  l.vRowSep("\r\n");
  l.add("ID", SQLT_NUM, 22, 5, 0);
  uint32_t v = l.add("V", SQLT_CHR, 5);
  l.add("NAME", SQLT_CHR, 5);
  l.col(v)->bVirtual = 1;
  ASSERT_EQ(l.layout(), kRcOk);
  ASSERT_EQ(rcBuildColumnHeader(&l.u), kRcOk);
  EXPECT_EQ(std::string(l.u.szHeader, l.u.iHeader), "\"ID\",\"NAME\"\r\n");
}

// ---- The buffer writer ----------------------------------------------------

// rcBufPut over a cache of 8 bytes holding "ab": each case writes its bytes
// and leaves the text, position and fault shown (a write that does not fit
// writes nothing and reports the overrun).
struct tPutCase {
  const char* szName;
  std::string sBytes;
  rc_t rc;
  std::string sAfter;
  rc_t rcFault;
};
const tPutCase kPutCases[] = {
    {"one byte", ",", kRcOk, "ab,", kRcOk},
    {"several bytes", "xyz", kRcOk, "abxyz", kRcOk},
    {"nothing", "", kRcOk, "ab", kRcOk},
    {"exactly to the end", "123456", kRcOk, "ab123456", kRcOk},
    {"one byte too many", "1234567", kRcOverrun, "ab", kRcOverrun},
};

class BufPut : public ::testing::TestWithParam<tPutCase> {};

TEST_P(BufPut, WritesInPlaceOrReportsTheOverrun) {
  const tPutCase& c = GetParam();
  cCache* oCache = nullptr;
  ASSERT_EQ(rcCache(&oCache, 8), kRcOk);
  tBufWriter b;
  vCacheBufWriter(&b, oCache);
  ASSERT_EQ(rcBufPut(&b, "ab", 2), kRcOk);
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(rcBufPut(&b, c.sBytes.data(), c.sBytes.size()), c.rc);
  std::string sOut = oOut.sStop();
  EXPECT_EQ(std::string(oCache->lpBase, oCache->iPos), c.sAfter);
  EXPECT_EQ(oCache->rcFault, c.rcFault);
  EXPECT_EQ(sOut.find("Error -") != std::string::npos, c.rc != kRcOk) << sOut;
  vCache(&oCache);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufPut, ::testing::ValuesIn(kPutCases),
                         [](const auto& i) { return sCaseName(i.param.szName); });

// A cache put in the writer's place (as a rcMakeRoom does) takes the next
// bytes; a writer over another buffer gets them through its copy operation.
TEST(BufPutTarget, ReplacedCacheAndOtherBuffers) {
  cCache* oOld = nullptr;
  cCache* oNew = nullptr;
  ASSERT_EQ(rcCache(&oOld, 8), kRcOk);
  ASSERT_EQ(rcCache(&oNew, 16), kRcOk);
  tBufWriter b;
  vCacheBufWriter(&b, oOld);
  ASSERT_EQ(rcBufPut(&b, "old", 3), kRcOk);
  b.oBuf = oNew;
  ASSERT_EQ(rcBufPut(&b, "new", 3), kRcOk);
  EXPECT_EQ(std::string(oOld->lpBase, oOld->iPos), "old");
  EXPECT_EQ(std::string(oNew->lpBase, oNew->iPos), "new");
  vCache(&oOld);
  vCache(&oNew);

  static std::string sSeen;
  sSeen.clear();
  tBufWriter o{};
  o.lpMemCpy = [](void* oBuf, const void* p, uint64_t n) -> void* {
    sSeen.append(static_cast<const char*>(p), n);
    return oBuf;
  };
  int iTarget = 0;
  o.oBuf = &iTarget;
  ASSERT_EQ(rcBufPut(&o, ",", 1), kRcOk);
  ASSERT_EQ(rcBufPut(&o, "text", 4), kRcOk);
  EXPECT_EQ(sSeen, ",text");
  EXPECT_EQ(iTarget, 0) << "the other buffer is never written as a cache";
}

}  // namespace
