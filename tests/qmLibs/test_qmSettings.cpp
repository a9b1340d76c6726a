// The settings reader: an empty value counts as unset, the strict decimal
// parsers, and the range reader's default, bounds and message.
#include "qmLibs/qmSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qmLibs/qmBase.h"
#include "qmTestKit.h"

namespace {

const char kVar[] = "QM_TEST_SETTING";

TEST(Settings, EmptyCountsAsUnset) {
  {
    qmtest::tEnvVar v(kVar, nullptr);
    EXPECT_EQ(szEnv(kVar), nullptr);
  }
  {
    qmtest::tEnvVar v(kVar, "");
    EXPECT_EQ(szEnv(kVar), nullptr);
  }
  {
    qmtest::tEnvVar v(kVar, " ");
    ASSERT_NE(szEnv(kVar), nullptr);
    EXPECT_STREQ(szEnv(kVar), " ");
  }
}

TEST(Settings, DecimalParsers) {
  struct Case {
    const char* szText;
    bool bUnsigned;  // bUnsignedText accepts it
    uint64_t iUnsigned;
    bool bSigned;    // bSignedText accepts it
    int64_t iSigned;
  };
  const Case kCases[] = {
      {"0", true, 0, true, 0},
      {" 42\t", true, 42, true, 42},
      {"18446744073709551615", true, UINT64_MAX, false, 0},
      {"18446744073709551616", false, 0, false, 0},
      {"9223372036854775807", true, 9223372036854775807ull, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"-9223372036854775809", false, 0, false, 0},
      {"+7", false, 0, true, 7},
      {"-7", false, 0, true, -7},
      {"- 7", false, 0, false, 0},
      {"", false, 0, false, 0},
      {" ", false, 0, false, 0},
      {"12x", false, 0, false, 0},
      {"1 2", false, 0, false, 0},
      {"0x10", false, 0, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.szText + "\"");
    uint64_t u = 99;
    int64_t i = 99;
    EXPECT_EQ(bUnsignedText(c.szText, &u), c.bUnsigned);
    EXPECT_EQ(u, c.bUnsigned ? c.iUnsigned : 99u);
    EXPECT_EQ(bSignedText(c.szText, &i), c.bSigned);
    EXPECT_EQ(i, c.bSigned ? c.iSigned : 99);
  }
}

TEST(Settings, RangeReader) {
  struct Case {
    const char* szValue;  // null: unset
    rc_t iRc;
    uint32_t iWant;       // the value read (the old value after a refusal)
  };
  const Case kCases[] = {
      {nullptr, kRcOk, 7},  {"", kRcOk, 7},         {"1", kRcOk, 1},
      {"65535", kRcOk, 65535}, {"0", kRcOutOfRange, 1234}, {"65536", kRcOutOfRange, 1234},
      {"-1", kRcOutOfRange, 1234}, {"ten", kRcOutOfRange, 1234},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.szValue != nullptr ? c.szValue : "(unset)");
    qmtest::tEnvVar v(kVar, c.szValue);
    uint32_t iValue = 1234;
    std::string sOut;
    {
      qmtest::tCaptureStream cap(gOut);
      EXPECT_EQ(rcEnvUint(nullptr, kVar, 1, 65535, 7, &iValue), c.iRc);
      sOut = cap.sText();
    }
    EXPECT_EQ(iValue, c.iWant);
    if (c.iRc == kRcOk) {
      EXPECT_EQ(sOut, "");
    } else {
      EXPECT_EQ(sOut, std::string("Error - 環境変数 QM_TEST_SETTING へ指定可能な範囲は 1以上 65535以下です。現在値 ") +
                          c.szValue + "\n");
    }
  }
}

}  // namespace
