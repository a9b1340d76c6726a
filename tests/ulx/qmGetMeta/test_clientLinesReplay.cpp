// Stored texts holding lines that the SQL client acts on, written as they
// are and replayed: for each kind of line (a "/" alone, a comment line
// ending in ";", a line beginning with "#", a "." alone) in each kind of
// text (a view's query, a check condition, a comment, a trigger body, a
// PL/SQL unit's source), getmeta keeps the text whole and warns, naming the
// object and the line; the script replayed with the stand-in sqlplus into
// an empty database shows where the client cuts the statement: what
// reached the database, and the line the client read as a command. A ";"
// at a line's end inside PL/SQL ends nothing: that unit replays whole.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "metaTest.h"
#include "ociserver/fxFixture.h"
#include "qmTestKit.h"

namespace {

namespace fs = std::filesystem;
using qmtest::tRun;

// One value of the replayed database ("<none>" when there is no row, or
// the value is null).
std::string value(const fs::path& file, const std::string& sql) {
  std::string v = "<none>";
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql;
  if (st != nullptr && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) != nullptr)
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

struct tCase {
  const char* szName;
  void (*describe)(ocifx::Fixture& fx);  // the object holding the line
  const char* szWarning;                 // getmeta's warning ("": none)
  const char* szKept;                    // the stored text as the script holds it
  int iReplayExit;                       // the replay's exit code
  const char* szCut;                     // the replay's output from the cut on ("": none)
  const char* szQuery;                   // a value of the replayed database ...
  const char* szValue;                   // ... and what the cut left of it
};
void PrintTo(const tCase& k, std::ostream* os) { *os << k.szName; }

const tCase kCases[] = {
    {"a slash line in a view's query runs the statement there",
     [](ocifx::Fixture& fx) {
       fx.view("SCOTT", "V_CUT", "select ID from {SCOTT.T} where ID > 0", {{"ID", "NUMBER"}},
               "select ID\nfrom T\n/\nwhere ID > 0");
     },
     "Warning - V_CUT の問合せの 3 行目 \"/\" で SQL*Plus はここで文を終えて実行します。",
     "select ID\r\nfrom T\r\n/\r\nwhere ID > 0\r\n;\r\n", 1,
     "SQL> where ID > 0\nSP2-0734: unknown command beginning \"where ID >...\" - rest of line ignored.\n",
     "SELECT TEXT FROM ALL_VIEWS WHERE VIEW_NAME = 'V_CUT'", "select ID\nfrom T"},
    {"a comment line ending in a semicolon in a check condition ends the create statement",
     [](ocifx::Fixture& fx) {
       fx.table("SCOTT", "T_CHECK").column("ID", "NUMBER").check("CK_CUT", "ID > 0 -- never negative;\n or ID is null");
     },
     "Warning - CK_CUT の検査条件の 1 行目 \"ID > 0 -- never negative;\" で SQL*Plus はここで文を終えて実行します。",
     "( ID > 0 -- never negative;\r\n or ID is null\r\n", 1,
     "SQL>  or ID is null\nSP2-0734: unknown command beginning \"or ID is n...\" - rest of line ignored.\n",
     "SELECT count(*) FROM ALL_TABLES WHERE TABLE_NAME = 'T_CHECK'", "0"},
    {"a line beginning with a hash in a comment runs as a command and leaves the comment",
     [](ocifx::Fixture& fx) {
       fx.table("SCOTT", "T_NOTE").column("ID", "NUMBER").comment("first line\n#prompt run by the client\nlast line");
     },
     "Warning - T_NOTE のコメントの 2 行目 \"#prompt run by the client\" で SQL*Plus はコマンドとして実行します。",
     "comment on table T_NOTE is 'first line\r\n#prompt run by the client\r\nlast line';\r\n", 0,
     "run by the client\n", "SELECT COMMENTS FROM ALL_TAB_COMMENTS WHERE TABLE_NAME = 'T_NOTE'",
     "first line\nlast line"},
    {"a dot line in a trigger body ends the create statement unrun",
     [](ocifx::Fixture& fx) {
       fx.trigger("SCOTT", "TR_CUT", "T", "ENABLED", {{"TRIGGER_BODY", std::string("begin\n  null;\n.\nend;")}});
     },
     "Warning - TR_CUT の本体の 3 行目 \".\" で SQL*Plus はここで文の入力を終えます。",
     "begin\r\n  null;\r\n.\r\nend;\r\n/\r\n", 1,
     "SQL> end;\nSP2-0734: unknown command beginning \"end;...\" - rest of line ignored.\n",
     "SELECT count(*) FROM ALL_TRIGGERS WHERE TRIGGER_NAME = 'TR_CUT'", "0"},
    {"a slash line in a procedure's source creates the procedure from its first lines",
     [](ocifx::Fixture& fx) {
       fx.source("SCOTT", "P_CUT", "PROCEDURE", {"procedure P_CUT is\n", "/\n", "begin\n", "  null;\n", "end;\n"});
     },
     "Warning - procedure P_CUT のソースの 2 行目 \"/\" で SQL*Plus はここで文を終えて実行します。",
     "create or replace procedure P_CUT is\r\n/\r\nbegin\r\n  null;\r\nend;\r\n/\r\n", 0,
     // the rest of the source runs on its own, as an anonymous block
     "SQL> create or replace procedure P_CUT is\n  2  /\nSQL> begin\n  2    null;\n  3  end;\n  4  /\n",
     "SELECT group_concat(TEXT, '') FROM (SELECT TEXT FROM ALL_SOURCE WHERE NAME = 'P_CUT' ORDER BY LINE)",
     "procedure P_CUT is"},
    {"a semicolon at a line's end inside PL/SQL ends nothing",
     [](ocifx::Fixture& fx) {
       fx.source("SCOTT", "P_WHOLE", "PROCEDURE",
                 {"procedure P_WHOLE is\n", "begin\n", "  null; -- ends nothing;\n", "end;\n"});
     },
     "", "create or replace procedure P_WHOLE is\r\nbegin\r\n  null; -- ends nothing;\r\nend;\r\n/\r\n", 0, "",
     "SELECT group_concat(TEXT, '') FROM (SELECT TEXT FROM ALL_SOURCE WHERE NAME = 'P_WHOLE' ORDER BY LINE)",
     "procedure P_WHOLE is\nbegin\n  null; -- ends nothing;\nend;"},
};

class ClientLinesReplay : public ::testing::TestWithParam<tCase> {};

TEST_P(ClientLinesReplay, TheTextIsKeptWarnedAboutAndCutByTheClient) {
  const tCase& k = GetParam();
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T").column("ID", "NUMBER", false).primaryKey("PK_T", {"ID"});
  k.describe(fx);
  metatest::tStandin src(fx);
  metatest::tScriptRun g = metatest::runGetmeta(src, {"FEEDBACK=0", "CMNTLVL=1"});
  ASSERT_EQ(g.run.exitCode, 0) << g.run.out << g.run.err;
  // the text as it is stored, warned about once per line the client acts on
  EXPECT_TRUE(qmtest::contains(g.script, k.szKept)) << g.script;
  if (k.szWarning[0] != '\0') {
    EXPECT_TRUE(qmtest::contains(g.run.out, k.szWarning)) << g.run.out;
  }
  EXPECT_EQ(qmtest::contains(g.run.out, "で SQL*Plus は"), k.szWarning[0] != '\0') << g.run.out;

  // the replay into an empty database holding the same users
  const fs::path dir = src.s.dir / "replay";
  fs::create_directories(dir);
  const fs::path tgt = dir / "tgt.sqlite";
  tRun m = qmtest::runProgram({std::string(ULX_BIN_DIR) + "/../ociserver/ocifixture-make", "--empty", tgt.string(),
                               "scott/tiger", "system/manager"},
                              dir, {});
  ASSERT_EQ(m.exitCode, 0) << m.out << m.err;
  ocifx::writeAliasFile((dir / "aliases").string(), {{"tgt", tgt.string()}});
  tRun r = qmtest::runProgram(
      {"/bin/sh", "-c", "sqlplus -S scott/tiger@tgt @" + (src.s.dir / "meta.sql").string() + " < /dev/null"}, dir,
      {"OCISERVER_ALIASES=" + (dir / "aliases").string(), std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
       std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin", "OCISERVER_SYSDATE=2024-03-15 10:20:30"});
  EXPECT_EQ(r.exitCode, k.iReplayExit) << r.out << r.err;
  if (k.szCut[0] != '\0') {
    EXPECT_TRUE(qmtest::contains(r.out, k.szCut)) << r.out;
  }
  EXPECT_EQ(value(tgt, k.szQuery), k.szValue) << r.out;
}

INSTANTIATE_TEST_SUITE_P(EachKindOfLine, ClientLinesReplay, ::testing::ValuesIn(kCases));

}  // namespace
