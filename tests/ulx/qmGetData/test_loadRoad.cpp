// The whole road as a user takes it: `ulx unload` of the demo schema (a
// few rows of each table), then `orv /d <out> /m sqlldr /i grep /c
// _make.csh` with the stand-in sqlldr and sqlplus first on PATH, into a
// copy of the source whose unloaded tables are emptied; the rows compared
// value by value. Each LOADMETHOD (a second APPEND load doubles the rows,
// REPLACE does not), and a load that rejects rows: orv stops, or with
// sqlldr in /i goes on and the error collection names the table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "smallWorlds.h"
#include "unloadWorld.h"

namespace loadRoadTest {

using namespace unloadworld;

// The demo schema's tables the road carries (every kind the unload writes
// today: heap tables, keys and foreign keys among them, a LONG column, a
// partitioned table). Each brings a kind no other one does: REGIONS a
// unique key and a parent of two loaded tables; CUSTOMERS a child that is
// a parent, a DATE with a default and a check; CATEGORIES a key on itself;
// PRODUCT_NOTES the LONG column and a cascading key to a table not loaded;
// ORDERS a child of two loaded parents, a CHAR column and a trigger;
// ORDER_ITEMS a key of two columns and a cascading key to a loaded
// parent; SALES the partitions and a DATE in its key; AUDIT_LOG a
// TIMESTAMP and long texts; DEPT and EMP the chain down to ORDERS; BONUS
// an empty table; SALGRADE a table without keys that holds rows (the one
// the truncate script must empty).
const std::vector<std::string> kTables = {"AUDIT_LOG", "BONUS", "CATEGORIES", "CUSTOMERS",     "DEPT",
                                          "EMP",       "ORDERS", "ORDER_ITEMS", "PRODUCT_NOTES", "REGIONS",
                                          "SALES",     "SALGRADE"};

std::string listOf(const std::vector<std::string>& v) {
  std::string s;
  for (auto& t : v) s += (s.empty() ? "" : ",") + t;
  return s;
}

long countRows(const fs::path& db, const std::string& table) {
  sqlite3* h = nullptr;
  long n = -1;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "select count(*) from " + table;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return n;
}

// The loader logs of dir, for a failure's message.
std::string logsOf(const fs::path& dir) {
  std::string s;
  for (const std::string& n : names(dir))
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0 && n[0] != '_') s += "-- " + n + "\n" + readFile(dir / n);
  return s;
}

// The source and the target as the demo builds them, the target's
// unloaded tables emptied; the work tables installed in the source.
struct tDemoRoad : tUnloadWorld {
  // The README's load command (plus extra switches before /c).
  tRun orv(const std::vector<std::string>& vExtra = {}) const {
    std::vector<std::string> args = {std::string(ULX_BIN_DIR) + "/../orv/orv", "/d", out.string(), "/m", "sqlldr", "/i", "grep"};
    for (auto& e : vExtra) args.push_back(e);
    args.push_back("/c");
    args.push_back("_make.csh");
    std::vector<std::string> env = {aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                    std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin"};
    return qmtest::runProgram(args, s.dir, env);
  }
  // The rows with each fraction of a second written with nine digits: the
  // database files keep a TIMESTAMP with as many digits as its writer chose
  // (the fixture six, the loader nine), and the instant is what must match.
  static std::vector<std::string> fullFractions(std::vector<std::string> vRows) {
    static const std::regex re(R"(\d\d:\d\d:\d\d\.(\d{1,9}))");
    for (std::string& row : vRows) {
      std::string r;
      size_t at = 0;
      for (std::sregex_iterator it(row.begin(), row.end(), re), end; it != end; ++it) {
        const size_t stop = static_cast<size_t>(it->position(0) + it->length(0));
        r.append(row, at, stop - at);
        r.append(9 - static_cast<size_t>(it->length(1)), '0');
        at = stop;
      }
      row = r + row.substr(at);
    }
    return vRows;
  }
  // The rows of each table of vTables straight from alias's database file,
  // every value's bytes (dbRows): read without a client process per table,
  // and stricter than the client's display, which would hide a LONG value
  // changed past its display width or a value stored as another type.
  std::map<std::string, std::vector<std::string>> tableRows(const std::string& alias,
                                                            const std::vector<std::string>& vTables) const {
    std::map<std::string, std::vector<std::string>> m;
    for (auto& t : vTables) m[t] = fullFractions(raw(alias, ordered(t)));
    return m;
  }
  // The target's tables hold the rows mSrc (tableRows of the source).
  void expectSameRows(const std::map<std::string, std::vector<std::string>>& mSrc) const {
    for (auto& [t, src] : mSrc) {
      SCOPED_TRACE(t);
      EXPECT_EQ(src, fullFractions(raw("dst", ordered(t))));
    }
  }
  static std::string ordered(const std::string& table) { return "select * from \"" + table + "\" order by 1, 2"; }
};

std::vector<std::string> roadEnv(const fs::path& out, const std::string& szMethod,
                                 const std::vector<std::string>& vTables) {
  // Values hold line ends: the records end with a separator no value holds.
  return withEnv(unloadEnv(out, {"DST_INFO=scott/tiger@dst", "PARALLELISM=2", "ROWSEPARATOR=0x1e0x0a"}),
                 {"SKIPSCR", "LOADMETHOD=" + szMethod, "LISTTABLE=" + listOf(vTables)});
}

// The error collection, whole. orv's traces in the same directory (this
// load's and the earlier ones') record the search commands: an empty
// collection means that no loader reported an error.
std::string loaderErrors(const fs::path& dir) { return readFile(dir / "_errm.txt"); }

TEST(LoadRoad, EachLoadMethodCarriesTheDemoSchema) {
  struct {
    const char* szMethod;
    bool bTruncScript;  // the truncate script runs after the barrier
  } const cases[] = {{"INSERT", true}, {"TRUNCATE", false}, {"APPEND", false}, {"REPLACE", false}};
  // One demo world, a few rows a table, put back as built before each
  // method.
  tDemoRoad w;
  w.buildDemo(kTables);
  keepFewDemoRows(w.s.dir / "src.sqlite");
  const tKeptWorld built(w);
  // Every method starts from the same source: its rows are read once.
  const std::map<std::string, std::vector<std::string>> mSrc = w.tableRows("src", kTables);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szMethod);
    built.restore();
    if (c.bTruncScript) {
      // INSERT loads into tables that the truncate script empties first.
      exec(w.s.dir / "dst.sqlite", "PRAGMA foreign_keys=OFF; insert into SALGRADE values (9, 1, 2);");
    }
    tRun u = w.unload(roadEnv(w.out, c.szMethod, kTables));
    ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
    tRun o = w.orv();
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err << logsOf(w.out);
    EXPECT_TRUE(contains(o.out, "Completed successfully.")) << o.out;
    EXPECT_EQ(fs::exists(w.out / "_trunc.log"), c.bTruncScript);
    w.expectSameRows(mSrc);
    EXPECT_EQ(loaderErrors(w.out), "") << "no error collected";
    std::string orvFiles;
    for (const std::string& n : names(w.out)) {
      if (n.rfind("_orv", 0) == 0 || n == "_stdout.log") orvFiles += readFile(w.out / n);
    }
    EXPECT_FALSE(orvFiles.empty());
    EXPECT_FALSE(contains(o.out + o.err + orvFiles, "tiger")) << "no password in orv's output, log or trace";
    if (std::string(c.szMethod) == "APPEND") continue;  // keys refuse a second APPEND
    // A second load of the same files leaves the same rows.
    tRun o2 = w.orv();
    ASSERT_EQ(o2.exitCode, 0) << o2.out << logsOf(w.out);
    w.expectSameRows(mSrc);
    EXPECT_EQ(loaderErrors(w.out), "") << "nothing collected from the first load's trace";
  }
}

// Tables without keys: a second APPEND load doubles the rows, a second
// REPLACE load does not.
TEST(LoadRoad, ASecondLoadAppendsOrReplaces) {
  for (const char* szMethod : {"APPEND", "REPLACE"}) {
    SCOPED_TRACE(szMethod);
    tUnloadWorld w;
    w.build([](ocifx::Fixture& fx, bool bRows) {
      auto& t = fx.table("SCOTT", "NOKEY").column("ID", "NUMBER(10)").column("TXT", "VARCHAR2(20)");
      if (bRows) t.rows({{1LL, "one"}, {2LL, "two"}, {2LL, "two"}});
    });
    tRun u = w.unload(roadEnv(w.out, szMethod, {"NOKEY"}));
    ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
    tDemoRoad r;  // only its orv command, pointed at this world
    r.out = w.out;
    r.aliases = w.aliases;
    for (int i = 1; i <= 2; i++) {
      tRun o = r.orv();
      ASSERT_EQ(o.exitCode, 0) << o.out << logsOf(w.out);
      long n = countRows(w.s.dir / "dst.sqlite", "NOKEY");
      EXPECT_EQ(n, std::string(szMethod) == "APPEND" ? 3 * i : 3) << "after load " << i;
    }
  }
}

// A row the target refuses (its column is NOT NULL, the source's value
// NULL): the loader rejects that row. With the README's command orv stops
// at that line (the run flag), starts no further line and fails; the
// tables before are whole. With sqlldr in /i the run goes on and the error
// collection names the table.
TEST(LoadRoad, ALoadThatRejectsRows) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    for (const char* t : {"A_FIRST", "B_BAD", "C_LAST"}) {
      const bool bStrict = std::string(t) == "B_BAD" && !bRows;
      auto& tab = fx.table("SCOTT", t).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)", !bStrict);
      if (bRows) tab.rows({{1LL, "one"}, {2LL, nullptr}, {3LL, "three"}});
    }
  });
  tRun u = w.unload(roadEnv(w.out, "APPEND", {"A_FIRST", "B_BAD", "C_LAST"}));
  ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
  const std::string orvPath = std::string(ULX_BIN_DIR) + "/../orv/orv";
  std::vector<std::string> env = {w.aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                  std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin"};
  tRun o = qmtest::runProgram({orvPath, "/d", w.out.string(), "/m", "sqlldr", "/i", "grep", "/c", "_make.csh"},
                              w.s.dir, env);
  EXPECT_EQ(o.exitCode, 7) << o.out << o.err;
  EXPECT_TRUE(contains(o.out, "Failed with an error.")) << o.out;
  EXPECT_EQ(w.rows("dst", "select * from A_FIRST order by 1"), w.rows("src", "select * from A_FIRST order by 1"));
  EXPECT_EQ(countRows(w.s.dir / "dst.sqlite", "C_LAST"), 0) << "no line after the failure started";
  EXPECT_FALSE(fs::exists(w.out / "_errm.txt")) << "the error collection never ran";
  EXPECT_FALSE(contains(o.out + readFile(w.out / "_stdout.log"), "tiger"));

  // Again into empty tables, with the loader ignored: every line runs. A
  // log in the words of a Japanese loader stands beside the others: each
  // search finds its words there.
  exec(w.s.dir / "dst.sqlite", "delete from A_FIRST; delete from B_BAD; delete from C_LAST;");
  writeFile(w.out / "JA.log",
            "レコード2: 拒否されました。表JAの列TXTにエラーがあります。\n"
            "SQL*Loader-2026: ロードは中止されました。\n");
  tRun o2 = qmtest::runProgram({orvPath, "/d", w.out.string(), "/m", "sqlldr", "/i", "grep,sqlldr", "/c", "_make.csh"},
                               w.s.dir, env);
  EXPECT_EQ(o2.exitCode, 0) << o2.out << o2.err;
  for (const char* t : {"A_FIRST", "C_LAST"}) {
    std::string sql = std::string("select * from ") + t + " order by 1";
    EXPECT_EQ(w.rows("dst", sql), w.rows("src", sql)) << t;
  }
  EXPECT_EQ(countRows(w.s.dir / "dst.sqlite", "B_BAD"), 2) << "the rejected row alone is missing";
  std::string errm = loaderErrors(w.out);
  EXPECT_TRUE(contains(errm, "B_BAD.log:")) << errm;
  EXPECT_FALSE(contains(errm, "A_FIRST")) << errm;
  EXPECT_FALSE(contains(errm, "C_LAST")) << errm;
  EXPECT_TRUE(contains(errm, "JA.log:1:レコード2: 拒否されました。")) << errm;
  EXPECT_TRUE(contains(errm, "JA.log:2:SQL*Loader-2026:")) << errm;
  EXPECT_FALSE(contains(errm, "_orv_")) << errm;
}

// `ulx query` takes the same road: its load script holds one loader line
// per query (a query file of several statements is one line for its pieces'
// one control file), and orv loads every result into the target's table of
// the result's name.
TEST(LoadRoad, QueryResultsLoadThroughTheQueryLoadScript) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "QT").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
    if (bRows) {
      for (long long i = 1; i <= 60; i++) t.row({i, i % 9 == 0 ? std::string("a,\"b\"\nc") : "q" + std::to_string(i)});
      return;
    }
    for (const char* n : {"QB", "QMULTI"}) {
      fx.table("SCOTT", n).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
    }
  });
  fs::path dir = w.s.dir / "q";
  fs::create_directories(dir);
  writeFile(dir / "QB.sql", "select ID, TXT from QT where ID > 50\n/\n");
  writeFile(dir / "QMULTI.sql",
            "select ID, TXT from QT where ID <= 20;\nselect ID, TXT from QT where ID > 20 and ID <= 40;\n"
            "select ID, TXT from QT where ID > 40;\n");
  std::vector<std::string> env = withEnv(
      unloadEnv(w.out, {"DST_INFO=scott/tiger@dst", "PARALLELISM=2", "PARTITIONING=1", "ROWSEPARATOR=0x1e0x0a",
                        "QUERYVAR=" + dir.string(), w.aliases}),
      {"SKIPSCR", "LOADMETHOD=APPEND"});
  tRun q = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
  ASSERT_EQ(q.exitCode, 0) << q.out << q.err;
  std::string make = readFile(w.out / "_make.csh");
  EXPECT_TRUE(contains(make, "control=QB")) << make;
  EXPECT_TRUE(contains(make, "control=QMULTI")) << make;
  EXPECT_FALSE(contains(make, "_trunc")) << "a query run empties no table\n" << make;
  tDemoRoad r;  // only its orv command, pointed at this world
  r.out = w.out;
  r.aliases = w.aliases;
  tRun o = r.orv();
  ASSERT_EQ(o.exitCode, 0) << o.out << o.err << logsOf(w.out);
  EXPECT_EQ(loaderErrors(w.out), "") << "no error collected";
  const std::pair<const char*, const char*> loads[] = {{"QB", "ID > 50"}, {"QMULTI", "1 = 1"}};
  for (auto& l : loads) {
    SCOPED_TRACE(l.first);
    std::string got = w.rows("dst", std::string("select ID, TXT from ") + l.first + " order by ID");
    EXPECT_TRUE(contains(got, "q")) << got;
    EXPECT_EQ(w.rows("src", std::string("select ID, TXT from QT where ") + l.second + " order by ID"), got);
  }
}

}  // namespace loadRoadTest
