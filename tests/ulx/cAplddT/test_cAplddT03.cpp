// The constraint snapshots of APLDDT03 (rcAplddT03), in-process on the
// stand-in: a value the server cuts to fit its field (a name over 30
// bytes, a check condition over 2,000) fails the snapshot with 26 and a
// message naming the field, instead of entering the copy under a cut name;
// a value that fills its field exactly is read whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "metaTest.h"
#include "qmLibs/cVector.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddT03.h"

namespace {

using metatest::tSession;
using metatest::tStandin;

const tAplddT03Row* rowAt(const cAplddSnap* o, uint32_t i) {
  return reinterpret_cast<const tAplddT03Row*>(o->oRows->rTable + static_cast<size_t>(i) * o->oRows->iRecSize);
}

TEST(AplddT03, AValueCutToFitItsFieldFailsWith26) {
  const std::string s31(31, 'K');
  const std::string sCond = "S <> '" + std::string(1994, 'x') + "'";  // 2,001 bytes
  struct {
    const char* szWhat;
    std::function<void(ocifx::Fixture&)> describe;
    const char* szField;
    const char* szLengths;
  } const kCases[] = {
      {"constraint name",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", "T").column("ID", "NUMBER", false).primaryKey(s31, {"ID"}); },
       "整合性制約情報-A.szConstraintName=", "最大長(30 バイト)を超えて 31 バイト"},
      {"table name",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", s31).column("ID", "NUMBER", false).primaryKey("PK_T", {"ID"}); },
       "整合性制約情報-A.szTableName=", "最大長(30 バイト)を超えて 31 バイト"},
      {"check condition",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", "C").column("S", "VARCHAR2(4000)").check("CK_C", sCond); },
       "整合性制約情報-A.szSearchCondition=", "最大長(2000 バイト)を超えて 2001 バイト"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    ocifx::Fixture fx = metatest::baseFixture();
    c.describe(fx);
    tStandin db(fx);
    tSession ses(db);
    qmtest::tCaptureStream cap(gOut);
    cAplddSnap* o = nullptr;
    EXPECT_EQ(rcAplddT03(&o, ses.svc, "A"), 26);
    vAplddSnap(&o);
    std::string out = cap.sStop();
    EXPECT_TRUE(qmtest::contains(out, c.szField)) << out;
    EXPECT_TRUE(qmtest::contains(out, c.szLengths)) << out;
    EXPECT_TRUE(qmtest::contains(out, "関数 rcAplddSnap() が異常終了しました。")) << out;
  }
}

// Names of 30 bytes and a condition of 2,000 fill their fields and are
// read whole.
TEST(AplddT03, ValuesThatFillTheirFieldsAreReadWhole) {
  const std::string s30(30, 'K');
  const std::string sTable(30, 'T');
  const std::string sCond = "S <> '" + std::string(1993, 'x') + "'";  // 2,000 bytes
  ASSERT_EQ(sCond.size(), 2000u);
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", sTable).column("ID", "NUMBER", false).primaryKey(s30, {"ID"});
  fx.table("SCOTT", "C").column("S", "VARCHAR2(4000)").check("CK_C", sCond);
  tStandin db(fx);
  tSession ses(db);
  cAplddSnap* o = nullptr;
  ASSERT_EQ(rcAplddT03(&o, ses.svc, "A"), 0);
  // a record of the creation helper: it holds a reference to the process object
  EXPECT_EQ(o->oSingleton, ses.svc->oSingleton);
  bool bKey = false, bCheck = false;
  for (uint32_t i = 0; i < o->oRows->iNumRows; i++) {
    const tAplddT03Row* r = rowAt(o, i);
    if (s30 == r->szConstraintName) {
      bKey = true;
      EXPECT_EQ(sTable, r->szTableName);
    }
    if (std::string("CK_C") == r->szConstraintName) {
      bCheck = true;
      EXPECT_EQ(sCond, r->szSearchCondition);
    }
  }
  vAplddSnap(&o);
  EXPECT_TRUE(bKey);
  EXPECT_TRUE(bCheck);
}

}  // namespace
