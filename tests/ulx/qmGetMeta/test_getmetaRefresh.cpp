// The materialized views and refresh groups in the whole script of getmeta,
// run as a process on a small schema: the banner's counts, each group's
// block (a broken group made broken again), the view built on a view and
// its group after the views and synonyms, the per-object files of
// METADIV, and no scratch file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmTestKit.h"

namespace getmetaRefreshTest {

namespace fs = std::filesystem;
using ocifx::date;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T").column("ID", "NUMBER(9)", false).primaryKey("PK_T", {"ID"});
  fx.view("SCOTT", "V_T", "select ID from {SCOTT.T}", {{"ID", "NUMBER(9)"}});
  fx.mview("SCOTT", "MV_A", "SELECT ID FROM T", {.refreshMethod = "COMPLETE", .masters = {"T"}})
      .column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_V", "SELECT ID FROM V_T", {.refreshMethod = "COMPLETE", .kind = "COMPLEX", .masters = {"V_T"}})
      .column("ID", "NUMBER(9)");
  fx.refreshGroup("SCOTT", "RG_A", {"MV_A"},
                  {.nextDate = date(2025, 1, 2), .interval = "SYSDATE + 1", .broken = true});
  fx.refreshGroup("SCOTT", "RG_V", {"MV_V"});
  return fx;
}

class GetmetaRefresh : public metatest::tStandinSuite<schema> {};

TEST_F(GetmetaRefresh, TheGroupsInTheScript) {
  metatest::tScriptRun g = metatest::runGetmeta(*db);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  struct {
    const char* szWhat;
    const char* szPiece;
  } const kCases[] = {
      {"the banner's count", " * Number of refresh groups (Refs) =             2\r\n"},
      {"the first group", "/*\r\n * Refs: 000001. RG_A_RG\r\n */\r\ndeclare\r\n"},
      {"the second group", "/*\r\n * Refs: 000002. RG_V_RG\r\n */\r\ndeclare\r\n"},
      {"the broken group made broken again", "    and rname = 'RG_A'\r\n  ) loop\r\n\tdbms_job.broken (rec.job, true);\r\n"},
      {"the members", "  mviews(1) := 'SCOTT.MV_V';\r\n  mviews(mviews.last + 1) := null;\r\n"},
  };
  for (const auto& c : kCases) EXPECT_TRUE(qmtest::contains(g.script, c.szPiece)) << c.szWhat << "\n" << g.script;
  EXPECT_LT(g.script.find("RG_A_RG"), g.script.find("RG_V_RG"));
  EXPECT_LT(g.script.find("RG_V_RG"), g.script.find("timing stop;"));
  for (const auto& e : fs::directory_iterator(db->s.dir)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A materialized view built on a view, and its group, come after the
// views and synonyms (the jobs follow them); the others in their sections.
TEST_F(GetmetaRefresh, ViewsOverViewsAndTheirGroupsComeAfterTheSynonyms) {
  metatest::tScriptRun g = metatest::runGetmeta(*db);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  const std::string& t = g.script;
  struct {
    const char* szWhat;
    const char* szPiece;
  } const kOrder[] = {
      {"the table", "create table T\r\n"},
      {"the view over the table", " * Snps: 000001. MV_A\r\n"},
      {"its group", " * Refs: 000001. RG_A_RG\r\n"},
      {"the view over a view, after the views and synonyms", " * Snps: 000002. MV_V\r\n"},
      {"its query", "as\r\nSELECT ID FROM V_T\r\n;\r\n"},
      {"its group after it", " * Refs: 000002. RG_V_RG\r\n"},
      {"the end of the script", "timing stop;\r\n"},
  };
  size_t at = 0;
  for (const auto& c : kOrder) {
    size_t next = t.find(c.szPiece, at);
    ASSERT_NE(next, std::string::npos) << c.szWhat << "\n" << t;
    at = next;
  }
  EXPECT_TRUE(qmtest::contains(t, " * Number of snapshots      (Snps) =             2\r\n")) << t;
  // the view V_T stands before MV_V
  size_t iView = t.find("create or replace force view V_T");
  ASSERT_NE(iView, std::string::npos) << t;
  EXPECT_LT(iView, t.find(" * Snps: 000002. MV_V"));
}

TEST_F(GetmetaRefresh, MetadivWritesAFilePerGroup) {
  metatest::tScriptRun g = metatest::runGetmeta(*db, {"METADIV=1"});
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  for (const char* szGroup : {"RG_A_RG", "RG_V_RG"}) {
    std::string sInclude = std::string("@@") + szGroup + ".sql;\r\n";
    EXPECT_TRUE(qmtest::contains(g.script, sInclude)) << szGroup << "\n" << g.script;
    const std::string sFile = qmtest::readFile(db->s.dir / (std::string(szGroup) + ".sql"));
    EXPECT_EQ(sFile.rfind("declare\r\n", 0), 0u) << szGroup << "\n" << sFile;
    EXPECT_TRUE(qmtest::contains(sFile, "end;\r\n/\r\n")) << szGroup << "\n" << sFile;
  }
  EXPECT_FALSE(qmtest::contains(g.script, "dbms_refresh.make")) << g.script;
}

}  // namespace getmetaRefreshTest
