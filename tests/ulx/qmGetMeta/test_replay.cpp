// The extractor's scripts run, the way a user runs them: getmeta's script
// of the demo schema is replayed with the stand-in sqlplus into an empty
// database holding the same users (ocifixture-make --empty), and getmeta on
// the replay writes the same script again (a fixpoint). Every statement of
// the replay succeeds but the drops of objects the empty database does not
// hold yet. The two scripts are compared whole (every file of a METADIV
// run), with the banner's date and time masked and the names the server
// makes up for LOB segments (SYS_LOB<object id>..., SYS_IL...), which no
// replay can keep.
//
// getfkrb: its script re-adds the foreign keys; dropped on a copy of the
// database and re-added by the script, the keys of the dictionary are the
// same as before (names, columns, referenced keys, delete rules, deferrable
// and validated states).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "metaTest.h"
#include "ociserver/fxFixture.h"
#include "qmTestKit.h"

namespace replayTest {

namespace fs = std::filesystem;
using qmtest::tRun;

// Two databases (the demo database "src" and a second one "tgt") with an
// alias file for both, and the work tables installed in each.
struct tPair {
  ulxtest::tScratch s;
  std::string aliases = "OCISERVER_ALIASES=" + (s.dir / "aliases").string();
  std::vector<std::string> penv{aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin",
                                "OCISERVER_SYSDATE=2024-03-15 10:20:30"};
  // tgtArgs: the arguments of ocifixture-make for the second database
  // after its file ("" for the demo database).
  explicit tPair(const std::vector<std::string>& tgtArgs) {
    std::string make = std::string(ULX_BIN_DIR) + "/../ociserver/ocifixture-make";
    tRun m = qmtest::runProgram({make, (s.dir / "src.sqlite").string()}, s.dir, {});
    EXPECT_EQ(m.exitCode, 0) << m.out << m.err;
    std::vector<std::string> args = {make};
    if (!tgtArgs.empty()) args.push_back("--empty");
    args.push_back((s.dir / "tgt.sqlite").string());
    args.insert(args.end(), tgtArgs.begin(), tgtArgs.end());
    m = qmtest::runProgram(args, s.dir, {});
    EXPECT_EQ(m.exitCode, 0) << m.out << m.err;
    ocifx::writeAliasFile((s.dir / "aliases").string(),
                          {{"src", (s.dir / "src.sqlite").string()}, {"tgt", (s.dir / "tgt.sqlite").string()}});
    for (const char* db : {"src", "tgt"}) {
      tRun i = ulxtest::runUlx({std::string("scott/tiger@") + db, "install"}, s.dir,
                               {aliases, "EXEC_PLUS=sqlplus", "OUTPUT=" + s.dir.string()});
      EXPECT_EQ(i.exitCode, 0) << i.out;
    }
  }
  // ulx <fn> on db with its script in a directory of its own.
  tRun ulx(const std::string& db, const std::string& fn, const fs::path& out, std::vector<std::string> env) {
    fs::create_directories(out);
    env.insert(env.end(), {aliases, "OCISERVER_SYSDATE=2024-03-15 10:20:30", "OUTPUT=" + out.string(),
                           "FILEMETA=meta.sql", "FILEFKRB=fkrb.sql", "SRC_USER=SCOTT",
                           "FILETRACE=" + (s.dir / (out.filename().string() + ".trace")).string()});
    return ulxtest::runUlx({"scott/tiger@" + db, fn}, s.dir, env);
  }
  // The stand-in sqlplus runs script on db; the database links' password
  // prompts read input.
  tRun replay(const std::string& db, const fs::path& script, const std::string& input = "") {
    fs::path dir = s.dir / ("replay-" + db);
    fs::create_directories(dir);
    qmtest::writeFile(dir / "input", input);
    return qmtest::runProgram({"/bin/sh", "-c", "sqlplus -S scott/tiger@" + db + " @" + script.string() + " < input"},
                              dir, penv);
  }
};

// The statements of a replay that failed, other than drops of what does
// not exist: "<statement's first line> -> <ORA line>" each.
std::vector<std::string> failures(const std::string& out) {
  std::vector<std::string> bad;
  std::vector<std::string> lines;
  size_t b = 0;
  while (b < out.size()) {
    size_t e = out.find('\n', b);
    if (e == std::string::npos) e = out.size();
    lines.push_back(out.substr(b, e - b));
    b = e + 1;
  }
  std::string statement;
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& l = lines[i];
    if (l.rfind("SQL> ", 0) == 0) statement = l.substr(5);
    if (l.find("SP2-") != std::string::npos) bad.push_back(statement + " -> " + l);
    if (l != "ERROR at line 1:" || i + 1 >= lines.size()) continue;
    const std::string& ora = lines[i + 1];
    bool missing = ora.rfind("ORA-00942", 0) == 0 || ora.rfind("ORA-02289", 0) == 0 ||
                   ora.rfind("ORA-01434", 0) == 0 || ora.rfind("ORA-04043", 0) == 0 || ora.rfind("ORA-04080", 0) == 0 ||
                   ora.rfind("ORA-12003", 0) == 0;
    if (!(missing && statement.rfind("drop ", 0) == 0)) bad.push_back(statement + " -> " + ora);
  }
  return bad;
}

// Every file a run wrote, the main script first, banner and made-up LOB
// segment names masked.
std::string written(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "meta.sql") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text = metatest::maskBanner(qmtest::readFile(dir / "meta.sql"));
  for (const auto& n : names) text += "==> " + n + " <==\r\n" + qmtest::readFile(dir / n);
  static const std::regex made("SYS_(LOB|IL)[0-9]{10}C[0-9]{5}\\$\\$");
  return std::regex_replace(text, made, "SYS_$1<masked>$$$$");
}

struct tCase {
  const char* szName;
  std::vector<std::string> env;
};
void PrintTo(const tCase& k, std::ostream* os) { *os << k.szName; }

const tCase kScott[] = {
    {"Default", {}},
    {"Dependent", {"DEPENDENT=1"}},
    {"Metadiv", {"METADIV=1"}},
    {"Nmencls", {"NMENCLS=1"}},
    {"CmntLvl2", {"CMNTLVL=2"}},
};

class Fixpoint : public ::testing::TestWithParam<tCase> {};

TEST_P(Fixpoint, ReplayedScriptWritesItselfAgain) {
  const tCase& k = GetParam();
  tPair w({"scott/tiger", "system/manager", "oe/oe"});
  tRun first = w.ulx("src", "getmeta", w.s.dir / "first", k.env);
  ASSERT_EQ(first.exitCode, 0) << first.out;
  tRun r = w.replay("tgt", w.s.dir / "first" / "meta.sql");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  tRun again = w.ulx("tgt", "getmeta", w.s.dir / "again", k.env);
  ASSERT_EQ(again.exitCode, 0) << again.out;
  std::string a = written(w.s.dir / "first"), b = written(w.s.dir / "again");
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(DemoScott, Fixpoint, ::testing::ValuesIn(kScott),
                         [](const ::testing::TestParamInfo<tCase>& i) { return std::string(i.param.szName); });

// The foreign keys of a database: one line per key, its columns and the
// columns of the key it references.
std::vector<std::string> foreignKeys(const fs::path& file) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const char* sql =
      "SELECT c.OWNER || '.' || c.TABLE_NAME || '.' || c.CONSTRAINT_NAME || ' (' || "
      "(SELECT group_concat(COLUMN_NAME, ',') FROM (SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS x WHERE x.OWNER = "
      "c.OWNER AND x.CONSTRAINT_NAME = c.CONSTRAINT_NAME ORDER BY POSITION)) || ') -> ' || c.R_OWNER || '.' || "
      "c.R_CONSTRAINT_NAME || ' (' || (SELECT group_concat(COLUMN_NAME, ',') FROM (SELECT COLUMN_NAME FROM "
      "ALL_CONS_COLUMNS y WHERE y.OWNER = c.R_OWNER AND y.CONSTRAINT_NAME = c.R_CONSTRAINT_NAME ORDER BY "
      "POSITION)) || ') ' || c.DELETE_RULE || ' ' || c.STATUS || ' ' || c.\"DEFERRABLE\" || ' ' || c.\"DEFERRED\" || ' ' "
      "|| c.VALIDATED FROM ALL_CONSTRAINTS c WHERE c.CONSTRAINT_TYPE = 'R' ORDER BY 1";
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST(GetfkrbReplay, DropAndReAddLeavesTheForeignKeysAsTheyWere) {
  tPair w({});  // the copy is a second demo database
  tRun g = w.ulx("src", "getfkrb", w.s.dir / "fkrb", {});
  ASSERT_EQ(g.exitCode, 0) << g.out;
  std::vector<std::string> before = foreignKeys(w.s.dir / "src.sqlite");
  ASSERT_EQ(before, foreignKeys(w.s.dir / "tgt.sqlite"));
  // drop SCOTT's keys on the copy, as the load side does before it loads
  std::string drops = "whenever sqlerror exit failure\n";
  size_t scott = 0;
  for (const std::string& k : before) {
    if (k.rfind("SCOTT.", 0) != 0) continue;
    size_t t = k.find('.', 6), c = k.find(' ');
    drops += "alter table " + k.substr(6, t - 6) + " drop constraint " + k.substr(t + 1, c - t - 1) + ";\n";
    scott++;
  }
  ASSERT_GT(scott, 5u);
  qmtest::writeFile(w.s.dir / "drop.sql", drops + "exit\n");
  tRun d = w.replay("tgt", w.s.dir / "drop.sql");
  ASSERT_EQ(d.exitCode, 0) << d.out;
  EXPECT_EQ(foreignKeys(w.s.dir / "tgt.sqlite").size(), before.size() - scott);
  tRun r = w.replay("tgt", w.s.dir / "fkrb" / "fkrb.sql");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(failures(r.out), std::vector<std::string>{}) << r.out;
  EXPECT_EQ(foreignKeys(w.s.dir / "tgt.sqlite"), before);
}

}  // namespace replayTest
