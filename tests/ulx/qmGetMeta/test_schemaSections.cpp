// getmeta as a process on small schemas: the sections of database links,
// synonyms and jobs in their places of the script (the prompts before the
// links, "set define off;" after them, synonyms near the end, the jobs
// last), the banner's counts of each, a user without the DBA_ views, and
// the per-object files of METADIV.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metaTest.h"
#include "qmTestKit.h"

namespace {

using metatest::tStandin;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "T_BASE").column("ID", "NUMBER(9)");
  fx.table("HR", "EMP").column("ID", "NUMBER(9)");
  fx.dbLink("SCOTT", "REMOTE_A", "ALICE", "hosta");
  fx.dbLink("SCOTT", "REMOTE_C", "CURRENT_USER", "hostc");
  fx.synonym("SCOTT", "S_OTHER", "HR", "EMP");
  fx.synonym("SCOTT", "S_REMOTE", "HR", "EMP", "REMOTE_A");
  fx.job("SCOTT", 42, "log_it('x');", ocifx::date(2024, 1, 2), "sysdate + 1");
  fx.job("SCOTT", 43, "stopped;", ocifx::date(2024, 1, 3), "", true);
  return fx;
}

ocifx::Fixture suiteSchema() { return schema(); }
class SchemaSections : public metatest::tStandinSuite<suiteSchema> {};

// Where each piece stands, in the order the script must hold them.
const char* const kInOrder[] = {
    "set echo off;\r\naccept PWD_001 char default 'ALICE' prompt -\r\n",
    "set echo on;\r\n/*\r\n * Dlns: 000001. REMOTE_A\r\n */\r\n",
    "create database link REMOTE_A\r\nconnect to \"ALICE\" identified by \"&PWD_001\"\r\nusing 'hosta'\r\n;\r\n",
    "create database link REMOTE_C\r\nconnect to CURRENT_USER\r\n",
    "set define off;\r\n",
    " * Syns: 000001. S_OTHER\r\n",
    "create synonym S_REMOTE for HR.EMP@REMOTE_A;\r\n",
    " * Jobs: 000001. JOB_0000000042\r\n",
    "  ,  interval  => null\r\n  );\r\n  dbms_job.broken(job_no, true);\r\nend;\r\n/\r\n",
    "timing stop;\r\n",
};

void expectInOrder(const std::string& text, const std::string& szWhat) {
  size_t at = 0;
  for (const char* szPiece : kInOrder) {
    size_t p = text.find(szPiece, at);
    EXPECT_NE(p, std::string::npos) << szWhat << ": missing or out of order: " << szPiece << "\n" << text;
    if (p != std::string::npos) at = p;
  }
}

// With and without the DBA_ views: the same objects of the own schema, in
// their places, counted in the banner.
TEST_F(SchemaSections, LinksSynonymsAndJobsInTheirPlaces) {
  struct {
    const char* szWhat;
    std::vector<std::string> env;
  } const kCases[] = {
      {"default", {}},
      {"shuffled", {metatest::kShuffled}},
  };
  for (const auto& k : kCases) {
    metatest::tScriptRun g = metatest::runGetmeta(*db, k.env);
    ASSERT_EQ(g.run.exitCode, 0) << k.szWhat << "\n" << g.run.out << g.run.err;
    expectInOrder(g.script, k.szWhat);
    for (const char* szCount : {" * Number of db links       (Dlns) =             2\r\n",
                                " * Number of synonyms       (Syns) =             2\r\n",
                                " * Number of job queues     (Jobs) =             2\r\n"})
      EXPECT_TRUE(qmtest::contains(g.script, szCount)) << k.szWhat << ": " << szCount << "\n" << g.script;
    EXPECT_EQ(g.script.find("set define off;"), g.script.rfind("set define off;")) << k.szWhat;
  }
}

TEST(SchemaSectionsNoDba, TheOwnSchemaWithoutTheDbaViews) {
  ocifx::Fixture fx = schema();
  fx.setting("privilege_probe", "DBA_%=0");
  tStandin db(fx);
  metatest::tScriptRun g = metatest::runGetmeta(db);
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  expectInOrder(g.script, "without the DBA_ views");
}

// With METADIV each link, synonym and job has its own file, called from
// the main script after its header.
TEST_F(SchemaSections, PerObjectFiles) {
  metatest::tScriptRun g = metatest::runGetmeta(*db, {"METADIV=1"});
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  struct {
    const char* szHeader;
    const char* szFile;
    const char* szPiece;
  } const kCases[] = {
      {" * Dlns: 000001. REMOTE_A\r\n */\r\n", "REMOTE_A.sql", "create database link REMOTE_A\r\n"},
      {" * Syns: 000002. S_REMOTE\r\n */\r\n", "S_REMOTE.sql", "create synonym S_REMOTE for HR.EMP@REMOTE_A;\r\n"},
      {" * Jobs: 000002. JOB_0000000043\r\n */\r\n", "JOB_0000000043.sql", "  dbms_job.broken(job_no, true);\r\n"},
  };
  for (const auto& k : kCases) {
    EXPECT_TRUE(qmtest::contains(g.script, std::string(k.szHeader) + "@@" + k.szFile + ";\r\n")) << k.szFile << "\n"
                                                                                               << g.script;
    EXPECT_FALSE(qmtest::contains(g.script, k.szPiece)) << k.szFile;
    EXPECT_TRUE(qmtest::contains(qmtest::readFile(db->s.dir / k.szFile), k.szPiece)) << k.szFile;
  }
  // the prompts and the end of substitution stay in the main script
  EXPECT_TRUE(qmtest::contains(g.script, "set echo off;\r\naccept PWD_001")) << g.script;
  EXPECT_TRUE(qmtest::contains(g.script, "@@REMOTE_C.sql;\r\nset define off;\r\n")) << g.script;
}

}  // namespace
