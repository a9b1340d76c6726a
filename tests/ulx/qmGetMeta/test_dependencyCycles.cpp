// The cycles that getmeta's dependency orders break, each warned about once
// with the objects it holds: a schema with two groups of tables whose
// foreign keys form cycles (three tables round, and a pair), a table that
// only references a cycle, a self-reference, and PL/SQL units that
// reference each other three round. The table order of DEPENDENT from
// release 10.0 (the server's NOCYCLE walk) names each group of tables
// once; the PL/SQL order names the units of each cycle it leaves a
// reference of out. Without DEPENDENT no table order is made and nothing is
// said about the tables. (The reference tree's cycles: test_cTreeGraph.cpp
// and test_workTab.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metaTest.h"
#include "qmTestKit.h"

namespace {

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  auto table = [&fx](const char* szName, const char* szParent) {
    ocifx::Table& t = fx.table("SCOTT", szName);
    t.column("ID", "NUMBER", false).column("REF_ID", "NUMBER").primaryKey(std::string("PK_") + szName, {"ID"});
    if (szParent != nullptr) t.foreignKey(std::string("FK_") + szName, {"REF_ID"}, szParent, {"ID"});
  };
  // C_A -> C_B -> C_C -> C_A; P_X <-> P_Y; LEAF -> C_A; SELF -> SELF
  table("C_A", "C_B");
  table("C_B", "C_C");
  table("C_C", "C_A");
  table("P_X", "P_Y");
  table("P_Y", "P_X");
  table("LEAF", "C_A");
  table("SELF", "SELF");
  table("ALONE", nullptr);
  // PKG_1 -> PKG_2 -> PKG_3 -> PKG_1, and F_OUT -> PKG_1 outside the cycle
  const char* const kUnits[] = {"PKG_1", "PKG_2", "PKG_3"};
  for (int i = 0; i < 3; i++) {
    const std::string sNext = kUnits[(i + 1) % 3];
    fx.source("SCOTT", kUnits[i], "PACKAGE",
              {std::string("package ") + kUnits[i] + " is\n", "  x " + sNext + ".t;\n", "end;\n"});
    fx.dependency("SCOTT", kUnits[i], "PACKAGE", "SCOTT", sNext, "PACKAGE");
  }
  fx.source("SCOTT", "F_OUT", "FUNCTION", {"function F_OUT return number is begin return PKG_1.x; end;\n"});
  fx.dependency("SCOTT", "F_OUT", "FUNCTION", "SCOTT", "PKG_1", "PACKAGE");
  return fx;
}

class DependencyCycles : public metatest::tStandinSuite<schema> {};

// How often sPiece occurs in s.
int iCount(const std::string& s, const std::string& sPiece) {
  int n = 0;
  for (size_t at = s.find(sPiece); at != std::string::npos; at = s.find(sPiece, at + 1)) n++;
  return n;
}

TEST_F(DependencyCycles, EachBrokenCycleIsWarnedAboutOnceWithItsObjects) {
  struct tCase {
    const char* szWhat;
    std::vector<std::string> vEnv;
    const char* szRelease;
    int iTableWarnings;  // of the two groups of tables, each once
  } const kCases[] = {
      {"DEPENDENT, the server's NOCYCLE walk", {"DEPENDENT=1"}, "1101", 1},
      {"DEPENDENT at release 10.0", {"DEPENDENT=1"}, "1001", 1},
      {"tables by name: no order, no cycle broken", {}, "1101", 0},
  };
  for (const tCase& k : kCases) {
    SCOPED_TRACE(k.szWhat);
    metatest::tScriptRun g = metatest::runGetmeta(*db, k.vEnv, k.szRelease);
    ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
    const std::string& out = g.run.out;
    EXPECT_EQ(iCount(out, "Warning - 表の外部キーが循環しています (C_A, C_B, C_C)。"), k.iTableWarnings) << out;
    EXPECT_EQ(iCount(out, "Warning - 表の外部キーが循環しています (P_X, P_Y)。"), k.iTableWarnings) << out;
    EXPECT_EQ(iCount(out, "表の外部キーが循環しています"), 2 * k.iTableWarnings) << out;
    // the units: the walk from PKG_1 leaves out PKG_3's reference to it
    EXPECT_EQ(iCount(out, "Warning - PL/SQL の参照が循環しています。package PKG_3 が参照する package PKG_1 より先に"
                          "出力します。(package PKG_1 -> package PKG_2 -> package PKG_3 -> package PKG_1)"),
              1)
        << out;
    EXPECT_EQ(iCount(out, "PL/SQL の参照が循環しています"), 1) << out;
    // every table is written once all the same
    for (const char* szTable : {"C_A", "C_B", "C_C", "P_X", "P_Y", "LEAF", "SELF", "ALONE"})
      EXPECT_EQ(iCount(g.script, std::string("create table ") + szTable + "\r\n"), 1) << szTable;
  }
}

}  // namespace
