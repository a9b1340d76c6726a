// The privilege probe: required entries that are not held stop the caller
// (42, only the first reported), optional ones only clear bAllGiven, an
// empty list succeeds, long lists run in chunks of the bulk size, names
// that do not fit their fields are refused, and a probe broken off by
// Ctrl-C reports no privilege missing.
#include <gtest/gtest.h>

#include <string>

#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "svcTest.h"

namespace {

using ocisvc::Env;

const char kMissing[] = "Error - オブジェクトが見つからないか、必要な権限が割り当てられていません。\n";

class PrivsGiven : public ocisvc::SvcTest {
 protected:
  void SetUp() override {
    ocisvc::SvcTest::SetUp();
    ASSERT_EQ(Open(), 0) << Out();
    ASSERT_EQ(rcPrivsGiven(&m_privs, m_svc), 0);
  }
  void TearDown() override {
    vPrivsGiven(&m_privs);
    EXPECT_EQ(m_privs, nullptr);
    ocisvc::SvcTest::TearDown();
  }
  void Add(const char* szOwner, const char* szName, const char* szPriv, uint32_t iRequired) {
    ASSERT_EQ(rcAddPrivsGiven(m_privs, szOwner, szName, szPriv, iRequired), 0);
  }
  cPrivsGiven* m_privs = nullptr;
};

TEST_F(PrivsGiven, EmptyListSucceedsWithAllGiven) {
  int32_t bAll = 0;
  ClearLog();
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 0);
  EXPECT_EQ(bAll, 1);
  EXPECT_TRUE(Log("EXEC").empty());
}

TEST_F(PrivsGiven, HeldEntriesAndAMissingOptionalOne) {
  Add("SCOTT", "T", "ANY WORD", 1);       // own object: any privilege
  Add("OTHER", "GRANTED", "SELECT", 1);   // a grant
  Add("OTHER", "HIDDEN", "SELECT", 0);    // not held, optional
  int32_t bAll = 7;
  size_t iBefore = Out().size();
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 0) << Out();
  EXPECT_EQ(bAll, 0);
  EXPECT_EQ(iGetPrivsGiven(m_privs, 0), 1);
  EXPECT_EQ(iGetPrivsGiven(m_privs, 1), 1);
  EXPECT_EQ(iGetPrivsGiven(m_privs, 2), 0);
  EXPECT_EQ(Out().substr(iBefore), "");
  // bAllGiven may be left out.
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, nullptr), 0);
}

TEST_F(PrivsGiven, FirstMissingRequiredEntryIsReported) {
  Add("OTHER", "HIDDEN", "SELECT", 0);
  Add("OTHER", "HIDDEN", "UPDATE", 1);
  Add("OTHER", "NOSUCH", "DELETE", 1);
  int32_t bAll = 7;
  size_t iBefore = Out().size();
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 42);
  EXPECT_EQ(bAll, 7);
  EXPECT_EQ(Out().substr(iBefore),
            std::string(kMissing) +
                "所有者名：OTHER オブジェクト名：HIDDEN 権限：UPDATE\n"
                "関数 rcCheckPrivsGiven() が異常終了しました。(qmLibs/cPrivsGiven.cpp-N)\n");
}

TEST_F(PrivsGiven, LongListsRunInChunksOfTheBulkSize) {
  // 2500 entries with the largest chunk 1100: three array executions.
  Env bulk("BULK_SIZE", "5000");
  EXPECT_EQ(m_privs->oItems->iBulkSize, 100u);
  vPrivsGiven(&m_privs);
  ASSERT_EQ(Open(), 0) << Out();
  ASSERT_EQ(rcPrivsGiven(&m_privs, m_svc), 0);
  EXPECT_EQ(m_privs->oItems->iBulkSize, 1100u);
  for (int i = 0; i < 2500; ++i) {
    if (i % 2 == 0) {
      Add("SCOTT", "T", "SELECT", 1);
    } else {
      Add("OTHER", i % 3 == 0 ? "GRANTED" : "HIDDEN", "SELECT", 0);
    }
  }
  int32_t bAll = 1;
  ASSERT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 0) << Out();
  EXPECT_EQ(bAll, 0);
  for (uint32_t i = 0; i < 2500; ++i) {
    int32_t iWant = (i % 2 == 0 || i % 3 == 0) ? 1 : 0;
    ASSERT_EQ(iGetPrivsGiven(m_privs, i), iWant) << i;
  }
}

TEST_F(PrivsGiven, NamesLongerThanTheirFieldsAreRefused) {
  const std::string s31(31, 'N');
  const std::string s41(41, 'P');
  struct {
    std::string sOwner, sName, sPriv, sMsg;
  } cases[] = {
      {s31, "T", "SELECT", "Error - 最大長(30 バイト)を超えて 31 バイトが入力されました。OWNER=" + s31 + "\n"},
      {"SCOTT", s31, "SELECT", "Error - 最大長(30 バイト)を超えて 31 バイトが入力されました。OBJECT_NAME=" + s31 + "\n"},
      {"SCOTT", "T", s41, "Error - 最大長(40 バイト)を超えて 41 バイトが入力されました。PRIVILEGE=" + s41 + "\n"},
  };
  for (const auto& k : cases) {
    size_t iBefore = Out().size();
    EXPECT_EQ(rcAddPrivsGiven(m_privs, k.sOwner.c_str(), k.sName.c_str(), k.sPriv.c_str(), 1), 26);
    EXPECT_EQ(Out().substr(iBefore),
              k.sMsg + "関数 rcAddPrivsGiven() が異常終了しました。(qmLibs/cPrivsGiven.cpp-N)\n");
  }
  // Nothing was added; names of exactly 30 and 40 bytes fit.
  EXPECT_EQ(iNumRowsVector(m_privs->oItems), 0u);
  Add(std::string(30, 'N').c_str(), std::string(30, 'N').c_str(), std::string(40, 'P').c_str(), 0);
  EXPECT_EQ(iNumRowsVector(m_privs->oItems), 1u);
}

TEST_F(PrivsGiven, CatalogProbeOfAUserWithoutGrants) {
  size_t iBefore = Out().size();
  ASSERT_EQ(Open("nopriv/pw@SVCDB"), 0) << Out();
  EXPECT_EQ(m_svc->bSesPriv, 0);
  EXPECT_EQ(m_svc->bStatPriv, 0);
  // Without V$SESSION no server type is shown; without the statistics views
  // the close prints no statistics at all.
  EXPECT_EQ(Out().find("サーバー・タイプ", iBefore), std::string::npos) << Out();
  EXPECT_NE(Out().find("対象スキーマは NOPRIV です。\n", iBefore), std::string::npos) << Out();
  vPrivsGiven(&m_privs);
  std::string sClose = Close();
  EXPECT_EQ(sClose.find("ラウンドトリップ"), std::string::npos) << sClose;
}

// Ctrl-C before the probe ran (or while it ran): its counts are unknown, so
// no entry is reported missing and the caller's run ends as interrupted;
// once work goes on, the same probe finds the missing entry.
TEST_F(PrivsGiven, AnInterruptedProbeReportsNoMissingPrivilege) {
  Add("SCOTT", "T", "SELECT", 1);
  Add("OTHER", "NOSUCH", "DELETE", 1);
  vClearContinueFlag(m_svc->oSingleton);
  int32_t bAll = 7;
  size_t iBefore = Out().size();
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 0);
  EXPECT_EQ(bAll, 0);
  EXPECT_EQ(Out().substr(iBefore), "");
  m_svc->oSingleton->iContinueFlag = 1;
  EXPECT_EQ(rcCheckPrivsGiven(m_privs, nullptr, &bAll), 42);
  EXPECT_NE(Out().find("所有者名：OTHER オブジェクト名：NOSUCH 権限：DELETE\n", iBefore), std::string::npos) << Out();
}

}  // namespace
