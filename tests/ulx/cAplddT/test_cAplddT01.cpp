// The threshold pass of the table selection (rcAplddT01), in-process on the
// stand-in: tables with fewer rows than the threshold leave APLDDT01 and
// the object, counting runs on the workers, a threshold of 0 keeps all.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/ulxFuncs.h"

namespace {

class SelectedTables : public ::testing::Test {
 protected:
  void SetUp() override {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    ocifx::addWorkTabObjects(fx);
    fx.table("SCOTT", "WT_BIG").column("N", "NUMBER");
    std::vector<ocifx::Row> rows;
    for (long long i = 0; i < 1500; i++) rows.push_back({i});
    fx.table("SCOTT", "WT_BIG").rows(rows);
    fx.build(dir + "/db.sqlite");
    ocifx::writeAliasFile(dir + "/aliases", {{"wt", dir + "/db.sqlite"}});
    ASSERT_EQ(rcOciSvc(&svc, "scott/tiger@wt"), 0);
    ASSERT_EQ(rcInstall(svc), 0);
  }
  void TearDown() override {
    vOciSvc(&svc);
  }
  std::vector<std::string> names(cAplddT01* o) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < o->oRows->iNumRows; i++)
      out.push_back(reinterpret_cast<tSelTableRow*>(o->oRows->rTable + (size_t)i * o->oRows->iRecSize)->szTableName);
    return out;
  }
  qmtest::tScratch scratch{"aplddt01"};
  std::string dir = scratch.sPath();
  qmtest::tEnvVar aliases{"OCISERVER_ALIASES", dir + "/aliases"};
  qmtest::tEnvVar input{"INPUT", dir};
  qmtest::tEnvVar execPlus{"EXEC_PLUS", "sqlplus"};
  qmtest::tEnvVar listTable{"LISTTABLE", "WT%"};
  qmtest::tEnvVar parallelism{"PARALLELISM", nullptr};
  cOciSvc* svc = nullptr;
};

TEST_F(SelectedTables, ThresholdZeroKeepsEveryTableInByteOrder) {
  cAplddT01* o = nullptr;
  ASSERT_EQ(rcAplddT01(&o, svc, 0, 1), 0);
  std::vector<std::string> want = {"WT_A",    "WT_B",    "WT_BIG",  "WT_CITY", "WT_COUNTRY", "WT_IOT",
                                   "WT_IOT_REF", "WT_LONE", "WT_REGION", "WT_SALE", "WT_STORE"};
  EXPECT_EQ(names(o), want);
  // a record of the creation helper: it holds a reference to the process object
  EXPECT_EQ(o->oSingleton, svc->oSingleton);
  vAplddT01(&o);
}

TEST_F(SelectedTables, TablesBelowTheThresholdLeave) {
  for (uint32_t par : {1u, 3u}) {
    cAplddT01* o = nullptr;
    ASSERT_EQ(rcAplddT01(&o, svc, 1000, par), 0) << par;
    EXPECT_EQ(names(o), std::vector<std::string>{"WT_BIG"}) << par;
    vAplddT01(&o);
  }
}

// A LISTTABLE entry that names none of the selected tables is named in a
// warning (a misspelt name would leave its table out in silence); the
// others are taken as before. '_' and an escaped '_' match as in the
// selection.
TEST_F(SelectedTables, AnEntryThatNamesNoTableIsNamedInAWarning) {
  listTable.vSet("WT_A,NOPE%,WT\\_B,W_LONE,WT_ZZ");
  cAplddT01* o = nullptr;
  std::string sOut;
  {
    qmtest::tCaptureStream cap(gOut);
    ASSERT_EQ(rcAplddT01(&o, svc, 0, 1), 0);
    sOut = cap.sStop();
  }
  EXPECT_EQ(names(o), (std::vector<std::string>{"WT_A", "WT_B"}));
  EXPECT_NE(sOut.find("Warning - 環境変数 LISTTABLE の NOPE% に一致する出力対象の表がありません。\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Warning - 環境変数 LISTTABLE の W_LONE に一致する出力対象の表がありません。\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Warning - 環境変数 LISTTABLE の WT_ZZ に一致する出力対象の表がありません。\n"), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find("の WT_A に"), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find("WT\\_B に"), std::string::npos) << sOut;
  vAplddT01(&o);
}

}  // namespace
