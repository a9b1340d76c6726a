// Delimiter options into bytes and loader clauses (qmLdrDelim).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qmLibs/qmBase.h"
#include "qmTestKit.h"
#include "qmGetData/unlLayout.h"
#include "ulx/qmGetData/qmLdrDelim.h"

namespace {

struct tDelimCase {
  const char* szName;
  const char* szText;
  const char* szFmt;
  uint32_t iCapacity;  // capacity + 1 handed in, 0 = no test
  rc_t rc;
  std::string sBytes;
  const char* szClause;
  const char* szMessage;  // part of the message on a refusal
};

const tDelimCase kCases[] = {
    {"comma", ",", "TERMINATED BY %s'%s'", 9, kRcOk, ",", "TERMINATED BY ','", nullptr},
    {"tab escape", "0x09", "TERMINATED BY %s'%s'", 9, kRcOk, "\t", "TERMINATED BY X'09'", nullptr},
    {"crlf", "0x0d0x0a", "STR %s'%s'", 11, kRcOk, "\r\n", "STR X'0D0A'", nullptr},
    {"mixed renders hex", "a0x09", "TERMINATED BY %s'%s'", 9, kRcOk, "a\t", "TERMINATED BY X'6109'", nullptr},
    {"upper-case digits", "0xfF", "ENCLOSED BY %s'%s'", 9, kRcOk, "\xff", "ENCLOSED BY X'FF'", nullptr},
    {"seven escapes pass", "0x010x020x030x040x050x060x07", "STR %s'%s'", 0, kRcOk,
     "\x01\x02\x03\x04\x05\x06\x07", "STR X'01020304050607'", nullptr},
    {"eight escapes overrun", "0x010x020x030x040x050x060x070x08", "TERMINATED BY %s'%s'", 9, kRcOverrun, "",
     nullptr, "オーバー・ラン"},
    {"zero byte ends", "ab0x00cd", "TERMINATED BY %s'%s'", 0, kRcOk, "ab", "TERMINATED BY X'6162'", nullptr},
    {"fifteen plain", "abcdefghijklmno", "STR %s'%s'", 0, kRcOk, "abcdefghijklmno", "STR 'abcdefghijklmno'",
     nullptr},
    {"sixteen plain overrun", "abcdefghijklmnop", "STR %s'%s'", 0, kRcOverrun, "", nullptr, "オーバー・ラン"},
    {"too many bytes", "abcdefghij", "TERMINATED BY %s'%s'", 9, kRcOutOfRange, "", nullptr,
     "最大文字数は 8 バイトです。値:abcdefghij"},
    {"one hex digit refused", "0x9", "TERMINATED BY %s'%s'", 9, kRcOutOfRange, "", nullptr, "0x9"},
    {"non-hex digit refused", "0x0g", "TERMINATED BY %s'%s'", 9, kRcOutOfRange, "", nullptr, "0x0g"},
    {"bare 0x refused", "|0x", "TERMINATED BY %s'%s'", 9, kRcOutOfRange, "", nullptr, "|0x"},
    {"capital X is no escape", "0X09", "TERMINATED BY %s'%s'", 9, kRcOk, "0X09", "TERMINATED BY '0X09'",
     nullptr},
    {"empty", "", "TERMINATED BY %s'%s'", 9, kRcOk, "", "TERMINATED BY ''", nullptr},
    // A quote inside the quoted clause is doubled, as the loader reads it.
    {"quote doubled", "'", "TERMINATED BY %s'%s'", 9, kRcOk, "'", "TERMINATED BY ''''", nullptr},
    {"quotes among text", "a'b'", "ENCLOSED BY %s'%s'", 9, kRcOk, "a'b'", "ENCLOSED BY 'a''b'''", nullptr},
    {"quote as escape stays hex", "0x27", "TERMINATED BY %s'%s'", 9, kRcOk, "'", "TERMINATED BY X'27'", nullptr},
    {"doubled quotes count in the rendering", "abcdefghijklmn'", "STR %s'%s'", 0, kRcOverrun, "", nullptr,
     "オーバー・ラン"},
};

class LdrDelim : public ::testing::TestWithParam<tDelimCase> {};

TEST_P(LdrDelim, BytesClauseAndRefusal) {
  const tDelimCase& c = GetParam();
  uint8_t aBytes[64] = {};
  uint32_t iCount = c.iCapacity;
  char szClause[64] = "unchanged";
  qmtest::tCaptureStream oOut(gOut = vEnsureOut());
  rc_t rc = rcGetLdrDelim(c.szText, c.szFmt, aBytes, &iCount, szClause, sizeof szClause);
  std::string sOut = oOut.sStop();
  ASSERT_EQ(rc, c.rc) << sOut;
  if (rc == kRcOk) {
    EXPECT_EQ(std::string(reinterpret_cast<char*>(aBytes), iCount), c.sBytes);
    EXPECT_STREQ(szClause, c.szClause);
    EXPECT_EQ(sOut, "");
  } else {
    EXPECT_NE(sOut.find(c.szMessage), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Error -"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("rcGetLdrDelim"), std::string::npos) << sOut;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LdrDelim, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return unltest::sCaseName(i.param.szName); });

TEST(LdrDelimParse, CountsEscapesAndOnlyCountsWithoutOutput) {
  uint32_t n = 0;
  EXPECT_EQ(iParseHexEscapes("a0x09b0x0a", nullptr, &n), 2);
  EXPECT_EQ(n, 4u);
  uint8_t a[8];
  EXPECT_EQ(iParseHexEscapes("0x410x42", a, &n), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), n), "AB");
  EXPECT_EQ(iParseHexEscapes("0x4", nullptr, &n), -1);
}

TEST(LdrDelimParse, ClauseLongerThanItsBufferIsRefused) {
  uint8_t aBytes[16];
  uint32_t iCount = 0;
  char szClause[12];
  qmtest::tCaptureStream oOut(gOut = vEnsureOut());
  EXPECT_EQ(rcGetLdrDelim(",", "TERMINATED BY %s'%s'", aBytes, &iCount, szClause, sizeof szClause),
            kRcOverrun);
  EXPECT_STREQ(szClause, "");
}

// Without a capacity test a text may stand for far more bytes than the
// caller's buffer holds (an environment value has no bound): refused or
// taken, it never writes past the bytes a rendering can hold.
TEST(LdrDelimParse, ALongTextWithoutCapacityTestStaysInsideTheBuffer) {
  const struct {
    const char* szName;
    std::string sText;
    rc_t rc;
    std::string sBytes;
  } kLong[] = {
      {"plain", std::string(300, 'a'), kRcOverrun, ""},
      {"escapes", [] { std::string s; for (int i = 0; i < 100; i++) s += "0x41"; return s; }(), kRcOverrun, ""},
      {"ended by a zero byte", "a0x00" + std::string(300, 'b'), kRcOk, "a"},
  };
  for (const auto& c : kLong) {
    SCOPED_TRACE(c.szName);
    struct {
      uint8_t aBytes[kLdrDelimRenderMax];
      uint8_t aGuard[512];
    } r;
    memset(&r, 0xA5, sizeof r);
    uint32_t iCount = 0;
    char szClause[64];
    qmtest::tCaptureStream oOut(gOut = vEnsureOut());
    EXPECT_EQ(rcGetLdrDelim(c.sText.c_str(), "TERMINATED BY %s'%s'", r.aBytes, &iCount, szClause, sizeof szClause),
              c.rc);
    oOut.sStop();
    if (c.rc == kRcOk) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(r.aBytes), iCount), c.sBytes);
    }
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.aGuard), sizeof r.aGuard), std::string(sizeof r.aGuard, '\xA5'))
        << "written past the buffer";
  }
}

}  // namespace
