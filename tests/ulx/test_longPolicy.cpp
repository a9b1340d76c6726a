// rcGetLongExchgPolicy: the LONG-column migration policy from LONGTRANSIT
// and the directory alias from DIRALIAS, with every kind of value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "qmTestKit.h"
#include "ulx/ulx.h"

namespace {

struct tCase {
  const char* szLongTransit;  // null: unset
  bool bWithAlias;
  const char* szDirAlias;     // null: unset
  rc_t iRc;
  uint32_t iPolicy;
  std::string szOut;          // expected in the output ("" none)
};

}  // namespace

TEST(LongExchgPolicy, TableOfValues) {
  const std::string kRange = "Error - 環境変数 LONGTRANSIT へ指定可能な範囲は 0:移行無 1:LOBへ移行 2:BFILEへ移行 です。現在値 ";
  const std::string kAlias = "Error - 環境変数 DIRALIAS へ移行先システムに実在するディレクトリ別名を指定して下さい。\n";
  const tCase cases[] = {
      {nullptr, false, nullptr, 0, 0, ""},
      {nullptr, true, nullptr, 0, 0, ""},  // unset: nothing else is read
      {"", true, nullptr, 0, 0, ""},       // empty counts as unset
      {"0", false, nullptr, 0, 0, ""},
      {"1", false, nullptr, 0, 1, ""},
      {"2", false, nullptr, 0, 2, ""},
      {" 2 ", false, nullptr, 0, 2, ""},
      {"3", false, nullptr, 8, 0, kRange + "3\n"},
      {"-1", false, nullptr, 8, 0, kRange + "-1\n"},
      {"abc", false, nullptr, 8, 0, kRange + "abc\n"},
      {"1x", false, nullptr, 8, 0, kRange + "1x\n"},
      {"99999999999999999999", false, nullptr, 8, 0, kRange + "99999999999999999999\n"},
      {"4294967297", false, nullptr, 8, 0, kRange + "4294967297\n"},
      {"0", true, nullptr, 4, 0, kAlias},
      {"0", true, "", 4, 0, kAlias},
      {"2", true, "DATA_DIR", 0, 2, ""},
      {"1", true, "DATA_DIR", 0, 1, ""},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.szLongTransit ? c.szLongTransit : "(unset)") + " alias " +
                 (c.szDirAlias ? c.szDirAlias : "(unset)"));
    qmtest::tEnvVar oTransit("LONGTRANSIT", c.szLongTransit);
    qmtest::tEnvVar oAlias("DIRALIAS", c.szDirAlias);
    uint32_t iPolicy = 77;
    const char* szAlias = "before";
    testing::internal::CaptureStdout();
    rc_t rc = rcGetLongExchgPolicy(&iPolicy, c.bWithAlias ? &szAlias : nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, c.iRc);
    if (rc == 0) {
      EXPECT_EQ(iPolicy, c.iPolicy);
    }
    if (c.szOut.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out.rfind(c.szOut, 0), 0u) << out;
      EXPECT_NE(out.find("関数 rcGetLongExchgPolicy() が異常終了しました。"), std::string::npos);
    }
    if (rc == 0 && c.bWithAlias && c.szLongTransit && *c.szLongTransit) {
      EXPECT_STREQ(szAlias, c.szDirAlias);
    }
  }
}
