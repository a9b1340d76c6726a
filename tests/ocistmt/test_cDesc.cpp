// Describes of select lists against the fixture's columns: names, types,
// sizes, precision, scale, nullability and character sets; names longer
// than 30 bytes cut; wide and empty select lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/qmOciCommon.h"
#include "stmtTest.h"

namespace {

// Checks what rcDesc reports about a statement's select list. Describe goes through Execute, which
// takes a pooled session, allocates and prepares a statement handle on it and executes it; rcDesc
// then builds the description from that handle. The session and handle stay in the fixture, so a
// test can inject a fault between the two steps, and TearDown releases both. The description
// itself belongs to the test, which frees it with vDesc.
class Desc : public stmttest::StmtTest {
 protected:
  // Prepares and executes sSql on a pooled session (a query for its
  // description only) and describes it into *oDesc.
  rc_t Describe(const std::string& sSql, cDesc** oDesc, ub4 iMode = OCI_DESCRIBE_ONLY) {
    Execute(sSql, iMode);
    return rcDesc(oDesc, m_oSes->oOciErr, m_stmtp);
  }
  // Call this once per test: a second call would overwrite the session and handle, and TearDown
  // would release just the later pair.
  void Execute(const std::string& sSql, ub4 iMode) {
    m_oSes = m_svc.Take();
    EXPECT_EQ(rcHandleAlloc(reinterpret_cast<void**>(&m_stmtp), OCI_HTYPE_STMT, m_oSes->oOciErr), kRcOk);
    EXPECT_EQ(rcStmtPrepare(m_stmtp, m_oSes->oOciErr, sSql.c_str(), ub4(sSql.size())), kRcOk);
    // A describe-only call passes 0 iterations; other modes pass 1, which OCI requires to run a
    // statement that is not a query.
    EXPECT_EQ(gOci.OCIStmtExecute(m_oSes->svchp, m_stmtp, m_oSes->oOciErr->errhp,
                                  iMode == OCI_DESCRIBE_ONLY ? 0 : 1, 0, nullptr, nullptr, iMode),
              OCI_SUCCESS);
  }
  void TearDown() override {
    vHandleFree(m_stmtp, OCI_HTYPE_STMT);
    // The session is still null when a test ends before Execute, so there is nothing to return.
    if (m_oSes != nullptr) m_svc.Return(m_oSes);
    stmttest::StmtTest::TearDown();
  }
  cOciSes* m_oSes = nullptr;
  OCIStmt* m_stmtp = nullptr;
};

struct Want {
  const char* szName;
  uint16_t iType;
  uint32_t iSize;
  int16_t iPrecision;
  int8_t iScale;
  uint8_t iIsNull;
  uint16_t csid;
};

TEST_F(Desc, SelectListOfTheFixtureTable) {
  const Want aWant[] = {
      {"ID", 2, 22, 10, 0, 0, 0},       {"NAME", 1, 20, 0, 0, 1, 873},
      {"AMOUNT", 2, 22, 7, 2, 1, 0},    {"CREATED", 12, 7, 0, 0, 1, 0},
      {"FLAG", 96, 1, 0, 0, 1, 873},    {"CODE", 23, 4, 0, 0, 1, 0},
  };
  cDesc* oDesc = nullptr;
  ASSERT_EQ(Describe("select * from items", &oDesc), kRcOk);
  ASSERT_EQ(iNumDesc(oDesc), 6u);
  for (uint32_t i = 0; i < 6; i++) {
    const Want& w = aWant[i];
    SCOPED_TRACE(w.szName);
    char szName[kDescNameSize];
    char szTypeName[kDescNameSize] = "unchanged";
    // iCharUsed and iTypeName start at 9 so that the later checks for 0 prove that vGetDescItem
    // wrote them.
    uint32_t iName = 0, iCharUsed = 9, iSize = 0, iTypeName = 9;
    uint16_t iCharSize = 0, iType = 0, csid = 0;
    int16_t iPrecision = 0;
    int8_t iScale = 0;
    uint8_t iIsNull = 0, csfrm = 0;
    vGetDescItem(oDesc, i, szName, &iName, &iCharUsed, &iSize, &iCharSize, &iPrecision, &iScale,
                 &iType, &iIsNull, szTypeName, &iTypeName, &csfrm, &csid);
    EXPECT_STREQ(szName, w.szName);
    EXPECT_EQ(iName, strlen(w.szName));
    EXPECT_EQ(iType, w.iType);
    EXPECT_EQ(iSize, w.iSize);
    EXPECT_EQ(iPrecision, w.iPrecision);
    EXPECT_EQ(iScale, w.iScale);
    EXPECT_EQ(iIsNull, w.iIsNull);
    EXPECT_EQ(csid, w.csid);
    EXPECT_EQ(csfrm, w.csid != 0 ? 1 : 0);
    EXPECT_EQ(iCharUsed, 0u);
    // Types 1 and 96 repeat the column size as character size: NAME gives 20, FLAG 1, while ID
    // gives 0 despite its size of 22.
    EXPECT_EQ(iCharSize, w.iType == 1 || w.iType == 96 ? w.iSize : 0u);
    EXPECT_EQ(iTypeName, 0u);
    EXPECT_STREQ(szTypeName, "unchanged");  // an empty type name is not copied
  }
  vDesc(&oDesc);
  EXPECT_EQ(oDesc, nullptr);
}

TEST_F(Desc, FortyColumnsAndALongNameCut) {
  std::string sSql = "select ";
  // The 39 generated columns take indexes 0 to 38, which leaves index 39 for the long name.
  for (int i = 1; i <= 39; i++) sSql += "n as c" + std::to_string(i) + ", ";
  const std::string sLong(35, 'L');
  sSql += "label as " + sLong + " from nums";
  cDesc* oDesc = nullptr;
  ASSERT_EQ(Describe(sSql, &oDesc), kRcOk);
  ASSERT_EQ(iNumDesc(oDesc), 40u);
  EXPECT_STREQ(lpGetDescItem(oDesc, 0)->szName, "C1");
  EXPECT_STREQ(lpGetDescItem(oDesc, 38)->szName, "C39");
  const cDescItem* r = lpGetDescItem(oDesc, 39);
  EXPECT_EQ(r->iName, 30u);
  EXPECT_EQ(std::string(r->szName), std::string(30, 'L'));
  EXPECT_EQ(r->szName[30], '\0');
  EXPECT_EQ(r->iType, 1);
  EXPECT_EQ(r->iSize, 12u);
  vDesc(&oDesc);
}

TEST_F(Desc, AStatementWithoutSelectListGivesAnEmptyDescription) {
  cDesc* oDesc = nullptr;
  // The update really executes under OCI_DEFAULT, but its condition matches no row, so SINK stays
  // unchanged.
  ASSERT_EQ(Describe("update sink set id = 1 where 1 = 0", &oDesc, OCI_DEFAULT), kRcOk);
  EXPECT_EQ(iNumDesc(oDesc), 0u);
  vDesc(&oDesc);
}

TEST_F(Desc, AFailedReadIsTheChecksResult) {
  Execute("select id, name from items", OCI_DESCRIBE_ONLY);
  // Set after Execute, the rule lets the first column be read and fails the second, so rcDesc has
  // to give up a partly built description.
  ocibind::SetFaults("call=OCIParamGet,nth=2,ora=24334");
  qmtest::tCaptureStream out(gOut);
  cDesc* oDesc = nullptr;
  EXPECT_EQ(rcDesc(&oDesc, m_oSes->oOciErr, m_stmtp), kRcOciFatal);
  EXPECT_EQ(oDesc, nullptr);
  std::string sOut = ocibind::NoLines(out.sText());
  EXPECT_NE(sOut.find("ORA-24334"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("関数 rcDesc() が異常終了しました。(qmLibs/cDesc.cpp-N)"), std::string::npos) << sOut;
}

}  // namespace
