// getmeta as a process on small schemas: the sections of database links,
// synonyms and jobs in their places of the script (the prompts before the
// links, "set define off;" after them, synonyms near the end, the jobs
// last), the banner's counts of each, a user without the DBA_ views, and
// the per-object files of METADIV; the views after the tables; the foreign
// keys of a reference cycle, a self-reference and a key to another schema:
// each key written once, never before the table it references is created.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmTestKit.h"

namespace schemaSectionsTest {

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

ocifx::Fixture keysSchema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("HR", "REGIONS").column("ID", "NUMBER(4)", false).primaryKey("PK_REGIONS", {"ID"});
  // A and B reference each other; EMP itself; PROJ HR's table
  fx.table("SCOTT", "A")
      .column("ID", "NUMBER(4)", false)
      .column("B_ID", "NUMBER(4)")
      .primaryKey("PK_A", {"ID"})
      .foreignKey("FK_A_B", {"B_ID"}, "B", {"ID"});
  fx.table("SCOTT", "B")
      .column("ID", "NUMBER(4)", false)
      .column("A_ID", "NUMBER(4)")
      .primaryKey("PK_B", {"ID"})
      .foreignKey("FK_B_A", {"A_ID"}, "A", {"ID"});
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("MGR", "NUMBER(4)")
      .primaryKey("PK_EMP", {"EMPNO"})
      .foreignKey("FK_EMP_MGR", {"MGR"}, "EMP", {"EMPNO"});
  fx.table("SCOTT", "PROJ")
      .column("ID", "NUMBER(4)", false)
      .column("REGION", "NUMBER(4)")
      .foreignKey("FK_PROJ_REGION", {"REGION"}, "REGIONS", {"ID"}, "NO ACTION", "HR");
  fx.view("SCOTT", "V_A", "select ID from {SCOTT.A}", {{"ID", "NUMBER(4)"}}, "select ID\n\nfrom A");
  return fx;
}

// Each foreign key is written once, and where it is written (inline or in
// an add statement) the table it references exists: created earlier in the
// script, or another schema's.
TEST(SchemaSectionsKeys, EveryKeyOnceAfterTheTableItReferences) {
  tStandin db(keysSchema());
  struct {
    const char* szKey;
    const char* szParent;  // created in the script; null: another schema's
  } const kKeys[] = {
      {"FK_A_B", "B"}, {"FK_B_A", "A"}, {"FK_EMP_MGR", "EMP"}, {"FK_PROJ_REGION", nullptr}};
  // Without and with DEPENDENT (which reads DelCircular.sql beside ulx).
  for (const char* szDependent : {"", "DEPENDENT=1"}) {
    std::vector<std::string> vEnv;
    if (*szDependent != '\0') vEnv.push_back(szDependent);
    metatest::tScriptRun g = metatest::runGetmeta(db, vEnv);
    ASSERT_EQ(g.run.exitCode, 0) << szDependent << "\n" << g.run.out << g.run.err;
    const std::string& text = g.script;
    for (const auto& k : kKeys) {
      char szClause[80];
      snprintf(szClause, sizeof szClause, " constraint %-32s foreign key \r\n", k.szKey);
      EXPECT_EQ(qmtest::occurrences(text, szClause), 1u) << szDependent << ": " << k.szKey << "\n" << text;
      size_t at = text.find(szClause);
      if (k.szParent != nullptr && at != std::string::npos) {
        size_t created = text.find(std::string("create table ") + k.szParent + "\r\n");
        EXPECT_LT(created, at) << szDependent << ": " << k.szKey << " before its table\n" << text;
      }
    }
    EXPECT_TRUE(qmtest::contains(text, "  ) references HR.REGIONS\r\n")) << szDependent << "\n" << text;
    EXPECT_TRUE(qmtest::contains(text, " * Number of child tables   (Chds) =             4\r\n")) << szDependent;
    EXPECT_FALSE(qmtest::contains(text, "add\r\n();")) << szDependent;
    // the view after every table, its blank line kept
    size_t view = text.find("create or replace force view V_A\r\n( ID\r\n) as\r\nselect ID\r\n\r\nfrom A\r\n;\r\n");
    EXPECT_NE(view, std::string::npos) << szDependent << "\n" << text;
    EXPECT_LT(text.rfind("create table "), view) << szDependent;
    EXPECT_TRUE(qmtest::contains(text, " * Number of views          (View) =             1\r\n")) << szDependent;
  }
}

}  // namespace schemaSectionsTest
