// `ulx unload` with GETEXTTBL against the stand-in: the external-table
// script of each table is compared with its golden file (variable and fixed
// format, a row separator of its own, record lengths, a LOCATION list of
// switched files, scales of every sign and a FLOAT), then replayed by the
// stand-in sqlplus into the copy, whose dictionary must then hold the
// external table with its directory, files and column types. A split
// table gets one script over all its pieces; a LONG column is written with
// a warning; GETEXTTBL without DIRALIAS is refused before anything starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "qmGolden.h"
#include "ulxTest.h"
#include "unloadWorld.h"

namespace {

using namespace ulxtest;
using namespace unloadworld;

void addExtTables(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "EXTT")
                .column("ID", "NUMBER(10)", false)
                .column("C_VC", "VARCHAR2(20)")
                .column("C_CH", "CHAR(5)")
                .column("C_NUM", "NUMBER(10,2)")
                .column("C_NEG", "NUMBER(7,-2)")
                .column("C_PLAIN", "NUMBER")
                .column("C_FLOAT", "FLOAT(126)")
                .column("C_DATE", "DATE")
                .column("C_TS", "TIMESTAMP(6)")
                .column("C_RAW", "RAW(8)")
                .column("C_BF", "BINARY_FLOAT")
                .column("C_BD", "BINARY_DOUBLE")
                .column("C_IYM", "INTERVAL YEAR(3) TO MONTH")
                .column("C_IDS", "INTERVAL DAY(2) TO SECOND(3)");
  auto& quoted = fx.table("SCOTT", "x'y").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
  auto& longt = fx.table("SCOTT", "LONGT").column("ID", "NUMBER(10)", false).column("C_LONG", "LONG");
  auto& parts = fx.table("SCOTT", "PARTS")
                    .column("ID", "NUMBER(10)", false)
                    .column("TXT", "VARCHAR2(20)")
                    .partitionBy("RANGE", {"ID"})
                    .partition("P1", "100")
                    .partition("PMAX", "MAXVALUE");
  if (!bRows) return;
  for (long long i = 1; i <= 400; i++) {
    t.row({i, "v" + std::to_string(i), "c", i / 4.0, i * 100, i * 1.5, i / 3.0, ocifx::date(2024, 2, 29, 13, 45, 10),
           std::string("2024-02-29 13:45:10.123456"), ocifx::Bytes{std::string("\xDE\xAD", 2)}, 1.5, 2.25,
           std::string("+1-2"), std::string("+1 2:3:4.5")});
    parts.row({i, "p" + std::to_string(i)});
  }
  longt.row({1LL, "long text"});
  quoted.rows({{1LL, "it's"}, {2LL, nullptr}});
}

struct ExtTableRun : ::testing::Test {
  tUnloadWorld w;
  void SetUp() override { w.build(addExtTables); }
  tRun run(const std::string& szTables, std::vector<std::string> extra) {
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=" + szTables, "GETEXTTBL=1", "DIRALIAS=EXT_DIR"});
    return w.unload(withEnv(env, extra));
  }
  // Runs the script with the stand-in sqlplus against the copy.
  void replay(const std::string& szScript) {
    const std::string script = "whenever sqlerror exit failure\n" + readFile(w.out / szScript) + "exit\n";
    writeFile(w.out / ("run_" + szScript), script);
    tRun r = w.shell("sqlplus -S scott/tiger@dst @run_" + szScript, w.out);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
};

TEST_F(ExtTableRun, ScriptsMatchTheGoldenFilesAndReplay) {
  struct {
    const char* szName;  // golden folder
    std::vector<std::string> vEnv;
  } cases[] = {
      {"exttbl_var", {}},
      // A separator of its own, and the data switched into several files.
      {"exttbl_rowsep_switched", {"ROWSEPARATOR=0x7c0x0a", "FILESIZE=8192", "NMENCLS=1"}},
      {"exttbl_fixed", {"LISTFIXED=EXTT"}},
      {"exttbl_fixed_reclength", {"LISTFIXED=EXTT", "RECLENGTH=1", "ENDTERM=1"}},
      {"exttbl_var_reclength", {"RECLENGTH=1", "ENDTERM=1"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    tRun r = run("EXTT", c.vEnv);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    qmtest::expectGolden(readFile(w.out / "EXTT.sql"), "ulx/qmGetData", std::string(c.szName) + "/EXTT.sql");
    // Replayed into the copy: the external table, its directory, its
    // files and its columns' types.
    // The copy's own EXTT makes room for the external one.
    writeFile(w.out / "drop.sql", "whenever sqlerror exit failure\ndrop table EXTT;\nexit\n");
    tRun d = w.shell("sqlplus -S scott/tiger@dst @drop.sql", w.out);
    ASSERT_EQ(d.exitCode, 0) << d.out << d.err;
    replay("EXTT.sql");
    const std::vector<std::string> tab =
        w.raw("dst", "select DEFAULT_DIRECTORY_NAME, TYPE_NAME from ALL_EXTERNAL_TABLES where TABLE_NAME = 'EXTT'");
    EXPECT_EQ(tab, (std::vector<std::string>{"EXT_DIR|ORACLE_LOADER"}));
    std::vector<std::string> files;
    for (auto& n : names(w.out))
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".dat") == 0) files.push_back(n);
    EXPECT_EQ(w.raw("dst", "select LOCATION from ALL_EXTERNAL_LOCATIONS where TABLE_NAME = 'EXTT' order by LOCATION"),
              files);
    EXPECT_EQ(w.raw("dst", "select COLUMN_NAME, DATA_TYPE, DATA_PRECISION, DATA_SCALE from ALL_TAB_COLUMNS where "
                           "TABLE_NAME = 'EXTT' and COLUMN_NAME in ('C_NUM', 'C_NEG', 'C_PLAIN', 'C_FLOAT') order by "
                           "COLUMN_NAME"),
              (std::vector<std::string>{"C_FLOAT|FLOAT|126|<NULL>", "C_NEG|NUMBER|7|-2", "C_NUM|NUMBER|10|2",
                                        "C_PLAIN|NUMBER|<NULL>|<NULL>"}));
  }
}

// A table split into partitions with own data files: one script for the
// table over every piece's file, none of the pieces' own.
TEST_F(ExtTableRun, ASplitTableGetsOneScriptOverAllItsPieces) {
  tRun r = run("PARTS", {"PARTITIONING=1", "PARALLELISM=2"});
  writeFile(w.out / "drop.sql", "whenever sqlerror exit failure\ndrop table PARTS;\nexit\n");
  ASSERT_EQ(w.shell("sqlplus -S scott/tiger@dst @drop.sql", w.out).exitCode, 0);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(w.out / "PARTS_P1.sql"));
  const std::string s = readFile(w.out / "PARTS.sql");
  EXPECT_TRUE(contains(s, "  ) LOCATION\r\n  (  'PARTS_")) << s;
  EXPECT_TRUE(contains(s, "'PARTS_P1.dat'\r\n")) << s;
  EXPECT_TRUE(contains(s, "'PARTS_PMAX.dat'\r\n")) << s;
  EXPECT_TRUE(contains(s, "  )\r\n);\r\n")) << s;
  replay("PARTS.sql");
  EXPECT_EQ(w.raw("dst", "select LOCATION from ALL_EXTERNAL_LOCATIONS where TABLE_NAME = 'PARTS' order by LOCATION"),
            (std::vector<std::string>{"PARTS_P1.dat", "PARTS_PMAX.dat"}));
}

// A table whose name holds a quote (NMENCLS): every name the scripts write
// inside a '...' literal has its quote doubled, so the stand-in replays
// them. The truncate script empties the copy's table; the external-table
// script makes the external table over "x'y.dat".
TEST_F(ExtTableRun, AQuoteInATableNameIsDoubledInsideEveryLiteral) {
  tRun r = run("x'y", {"NMENCLS=1", "SKIPSCR", "DST_INFO=scott/tiger@dst"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string sTrunc = readFile(w.out / "_trunc.sql");
  EXPECT_TRUE(contains(sTrunc, "put_line ('truncate table \"x''y\" drop storage');")) << sTrunc;
  EXPECT_TRUE(contains(sTrunc, "put_line ('alter table \"x''y\" move');")) << sTrunc;
  const std::string sExt = readFile(w.out / "x'y.sql");
  EXPECT_TRUE(contains(sExt, ") LOCATION ('x''y.dat')")) << sExt;

  exec(w.s.dir / "dst.sqlite", "insert into \"x'y\" values (7, 'seven');");
  tRun t = w.shell("sqlplus -S /nolog @_trunc", w.out);
  EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
  EXPECT_FALSE(contains(readFile(w.out / "_trunc.log"), "ORA-")) << readFile(w.out / "_trunc.log");
  EXPECT_TRUE(w.raw("dst", "select * from \"x'y\"").empty()) << "the truncate script emptied the table";

  writeFile(w.out / "run_xy.sql", "whenever sqlerror exit failure\ndrop table \"x'y\";\n" + sExt + "exit\n");
  tRun p = w.shell("sqlplus -S scott/tiger@dst @run_xy.sql", w.out);
  ASSERT_EQ(p.exitCode, 0) << p.out << p.err;
  EXPECT_EQ(w.raw("dst", "select LOCATION from ALL_EXTERNAL_LOCATIONS where TABLE_NAME = 'x''y'"),
            (std::vector<std::string>{"x'y.dat"}));
}

TEST_F(ExtTableRun, ALongColumnIsWrittenWithAWarning) {
  tRun r = run("LONGT", {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Warning - 外部表へ LONG 型の列を含めることはできません。LONGT (C_LONG)")) << r.out;
  qmtest::expectGolden(readFile(w.out / "LONGT.sql"), "ulx/qmGetData", "exttbl_long/LONGT.sql");
  // The stand-in, like the server, takes no LONG column in an external
  // table: refused, never recorded as if it were.
  writeFile(w.out / "run.sql", "whenever sqlerror exit failure\ndrop table LONGT;\n" + readFile(w.out / "LONGT.sql") +
                                   "exit\n");
  tRun p = w.shell("sqlplus -S scott/tiger@dst @run.sql", w.out);
  EXPECT_NE(p.exitCode, 0) << p.out;
  EXPECT_TRUE(w.raw("dst", "select TABLE_NAME from ALL_EXTERNAL_TABLES where TABLE_NAME = 'LONGT'").empty());
}

TEST_F(ExtTableRun, NoDirectoryObjectIsRefusedBeforeAnythingStarts) {
  tRun r = run("EXTT", {"DIRALIAS"});
  EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "DIRALIAS")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
}


// A query file in the output directory would be replaced by its own
// output's script: refused before anything starts, the file untouched.
TEST_F(ExtTableRun, AQueryFileTheScriptWouldReplaceIsRefused) {
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  const std::string sQuery = "select ID, C_VC from EXTT where ID <= 10;\n";
  writeFile(w.out / "QX.sql", sQuery);
  std::vector<std::string> env = unloadEnv(w.out, {"QUERYVAR=" + w.out.string(), "EXTNAMESQL=sql", "GETEXTTBL=1",
                                                   "DIRALIAS=EXT_DIR", w.aliases});
  tRun r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
  EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "QX.sql")) << r.out;
  EXPECT_EQ(readFile(w.out / "QX.sql"), sQuery);
  EXPECT_EQ(joined(names(w.out)), "QX.sql ");
  // Elsewhere the same query gets its script.
  fs::path qdir = w.s.dir / "q";
  fs::create_directories(qdir);
  fs::rename(w.out / "QX.sql", qdir / "QX.sql");
  tRun ok = runUlx({"scott/tiger@src", "query"}, w.s.dir, withEnv(env, {"QUERYVAR=" + qdir.string()}));
  ASSERT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_TRUE(contains(readFile(w.out / "QX.sql"), "  ) LOCATION ('QX.dat')\r\n);\r\n")) << readFile(w.out / "QX.sql");
}

}  // namespace
