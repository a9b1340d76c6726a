// The world of an unload test: a scratch directory with a source database
// "src" and an empty copy "dst" (both with the work-table objects), an
// output directory, the usual unload environment, and runs of the stand-in
// loader and SQL client. Used by the unload and the load-side tests.
#pragma once
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "ulxTest.h"

namespace unloadworld {

using namespace ulxtest;

// The trace line of a handled Ctrl-C: it comes once the continue flag is
// cleared.
inline constexpr char kBreakTraced[] = "OCIBreak was requested.";

// The environment of an unload with the usual delimiters.
inline std::vector<std::string> unloadEnv(const fs::path& out, std::vector<std::string> extra = {}) {
  // The trace and the durations file go beside the output directory, so
  // that the directory shows the unload's files alone.
  std::vector<std::string> v = {"FILETRACE=" + (out.parent_path() / "trace.log").string(),
                                "FILEDURATION=" + (out.parent_path() / "duration.log").string(),
                                "OUTPUT=" + out.string(), "LOADMETHOD=INSERT", "TERMINATOR=,",
                                "ENCLOSER=\"",            "DISCRETE=1",        "SKIPSCR=1",
                                "EXEC_PLUS=sqlplus",      "EXEC_LOAD=sqlldr",  "MAXLONGSIZE=100000",
                                "EXTNAMEBLOB=blb",        "EXTNAMECLOB=clb",   "ROWS=1"};
  for (auto& e : extra) v.push_back(e);
  return v;
}

// vBase with the entries of vOver in place of those of the same name
// ("NAME" alone removes it).
inline std::vector<std::string> withEnv(std::vector<std::string> vBase, const std::vector<std::string>& vOver) {
  for (auto& o : vOver) {
    std::string n = qmtest::envName(o);
    vBase.erase(std::remove_if(vBase.begin(), vBase.end(), [&](const std::string& e) { return qmtest::envName(e) == n; }),
                vBase.end());
    if (o.find('=') != std::string::npos) vBase.push_back(o);
  }
  return vBase;
}

// Runs SQL straight on a database file.
inline void exec(const fs::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  char* szErr = nullptr;
  EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &szErr), SQLITE_OK) << sql << ": " << (szErr ? szErr : "");
  sqlite3_free(szErr);
  sqlite3_close(h);
}

// A query's rows straight from a database file: every value's bytes, NULL
// as "<NULL>", the values of a row joined by "|" and each row an entry.
inline std::vector<std::string> dbRows(const fs::path& file, const std::string& sql) {
  std::vector<std::string> v;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file;
  } else {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char* p = sqlite3_column_text(st, c);
        row += (c ? "|" : "") +
               (p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(st, c)))
                  : std::string("<NULL>"));
      }
      v.push_back(row);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return v;
}

// A table BIG (ID, TXT) of 5000 rows of 90 characters each: an unload of
// some 470 KB, past a small file-size limit.
inline void addBigTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "BIG").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(100)");
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= 5000; i++) rows.push_back({i, std::string(90, 'f')});
  t.rows(rows);
}

// A scratch directory with a source database "src" (rows) and an empty
// copy "dst", both with the work-table objects, and an output directory.
struct tUnloadWorld {
  tScratch s;
  fs::path out = s.dir / "out";
  std::string aliases = "OCISERVER_ALIASES=" + (s.dir / "aliases").string();

  template <typename Fn>
  void build(Fn fnTables) {
    for (bool bRows : {true, false}) {
      ocifx::Fixture fx;
      fx.user("SCOTT", "tiger");
      ocifx::addWorkTabObjects(fx);
      fnTables(fx, bRows);
      fx.build((s.dir / (bRows ? "src.sqlite" : "dst.sqlite")).string());
    }
    finish();
  }
  // The demo database (ocifixture-make's) as the source, and as the copy
  // with the tables of vEmpty emptied; fnTables adds tables to both (rows
  // to the source only).
  template <typename Fn>
  void buildDemo(const std::vector<std::string>& vEmpty, Fn fnTables) {
    for (bool bRows : {true, false}) {
      ocifx::Fixture fx = ocifx::demoDatabase();
      fnTables(fx, bRows);
      fx.build((s.dir / (bRows ? "src.sqlite" : "dst.sqlite")).string());
    }
    emptyInCopy(vEmpty);
  }
  // Without tables of the test's own the copy starts as the source's very
  // file: the demo is built once and copied.
  void buildDemo(const std::vector<std::string>& vEmpty) {
    const fs::path src = s.dir / "src.sqlite";
    ocifx::demoDatabase().build(src.string());
    fs::copy_file(src, s.dir / "dst.sqlite", fs::copy_options::overwrite_existing);
    emptyInCopy(vEmpty);
  }
  tRun unload(std::vector<std::string> env, const std::function<void(pid_t)>& fn = {}) {
    env.push_back(aliases);
    return runUlx({"scott/tiger@src", "unload"}, s.dir, env, fn);
  }
  // An unload (env) that the stand-in holds at one of its gates (szGateVar
  // naming the gate's path, gate), interrupted with iSignal (Ctrl-C unless
  // said) once it is held: the signal always lands at that point. The gate
  // is never opened; the bound of the wait only keeps a run that never gets
  // there from hanging the test.
  struct tHeldRun {
    tRun r;
    bool bHeld = false;  // the run reached the gate
    bool bSent = false;  // and the signal was sent
  };
  tHeldRun unloadInterruptedAt(std::vector<std::string> env, const char* szGateVar, const fs::path& gate,
                               int iSignal = SIGINT) {
    const fs::path waiting = gate.string() + ".waiting";
    fs::remove(waiting);
    env.push_back(std::string(szGateVar) + "=" + gate.string());
    tHeldRun h;
    h.r = unload(env, [&](pid_t pid) {
      for (int i = 0; i < 6000 && !h.bHeld; i++) {
        h.bHeld = fs::exists(waiting);
        if (!h.bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      h.bSent = h.bHeld && kill(pid, iSignal) == 0;
    });
    fs::remove(waiting);
    return h;
  }
  // Held at the statement that holds szStmt (the stand-in's statement
  // gate): the signal lands inside that unit.
  tHeldRun unloadInterruptedAtGate(std::vector<std::string> env, const std::string& szStmt, int iSignal = SIGINT) {
    env.push_back("OCISERVER_STMT_GATE_ON=" + szStmt);
    return unloadInterruptedAt(std::move(env), "OCISERVER_STMT_GATE", s.dir / "stmt.gate", iSignal);
  }
  // Held at the first LOB read, of one value or of an array of values (the
  // stand-in's LOB gate).
  tHeldRun unloadInterruptedAtLobRead(std::vector<std::string> env) {
    return unloadInterruptedAt(std::move(env), "OCISERVER_LOB_GATE", s.dir / "lob.gate");
  }
  // Waits (bounded, about a minute) until the trace of a run with
  // unloadEnv's settings (beside the output directory) holds szText.
  bool waitForTrace(const std::string& szText) const {
    for (int i = 0; i < 6000; i++) {
      if (contains(readFile(out.parent_path() / "trace.log"), szText)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Runs a shell command line in dir with the stand-in and the load-side
  // programs first on PATH.
  tRun shell(const std::string& cmd, const fs::path& dir) const {
    std::vector<std::string> env = {aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                     std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin"};
    return qmtest::runProgram({"/bin/sh", "-c", cmd}, dir, env);
  }
  // A query's rows straight from the database file of alias ("src" or
  // "dst"), as dbRows gives them.
  std::vector<std::string> raw(const std::string& alias, const std::string& sql) const {
    return dbRows(s.dir / (alias + ".sqlite"), sql);
  }
  // The source's and the copy's rows of sql are the same, value for value,
  // and there are rows.
  void expectSameRows(const std::string& sql) const {
    std::vector<std::string> a = raw("src", sql), b = raw("dst", sql);
    EXPECT_FALSE(a.empty()) << sql;
    EXPECT_EQ(a, b) << sql;
  }
  // Empties the tables of vEmpty in the copy, then finish().
  void emptyInCopy(const std::vector<std::string>& vEmpty) {
    std::string sql = "PRAGMA foreign_keys=OFF;";
    for (auto& t : vEmpty) sql += "delete from \"" + t + "\";";
    exec(s.dir / "dst.sqlite", sql);
    finish();
  }
  // The alias file, the output directory and the work tables in the source.
  void finish() {
    ocifx::writeAliasFile((s.dir / "aliases").string(),
                          {{"src", (s.dir / "src.sqlite").string()}, {"dst", (s.dir / "dst.sqlite").string()}});
    fs::create_directories(out);
    tRun r = runUlx({"scott/tiger@src", "install"}, s.dir, {aliases, "EXEC_PLUS=sqlplus", "OUTPUT=" + s.dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  // The records of a CSV file of the output directory as Python's csv
  // reader reads them: a line per record, its fields in hexadecimal (of
  // their UTF-8 bytes) joined by blanks.
  std::string pythonCsv(const std::string& szFile) const {
    writeFile(out / "csvread.py",
              "import csv, sys\n"
              "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
              "    for rec in csv.reader(f):\n"
              "        print(' '.join(x.encode('utf-8').hex() for x in rec))\n");
    tRun r = shell("python3 csvread.py '" + szFile + "'", out);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
  }
  // The rows of a query as sqlplus shows them (one text for all rows).
  std::string rows(const std::string& alias, const std::string& sql) const {
    std::string script = "set heading off\nset pagesize 0\nset feedback off\nset colsep '|'\nset null <NULL>\n" +
                         sql + ";\nexit\n";
    writeFile(s.dir / "q.sql", script);
    tRun r = shell("sqlplus -S scott/tiger@" + alias + " @q.sql", s.dir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
  }
};

// A table szName (ID, TXT) partitioned by range of ID into vParts (name and
// bound; the last bound is usually "MAXVALUE"), with n rows: ID 1..n and
// TXT "r<ID>".
inline void addRangePartitioned(ocifx::Fixture& fx, bool bRows, const std::string& szName,
                                const std::vector<std::pair<std::string, std::string>>& vParts, long long n) {
  auto& t = fx.table("SCOTT", szName)
                .column("ID", "NUMBER(10)", false)
                .column("TXT", "VARCHAR2(40)")
                .partitionBy("RANGE", {"ID"});
  for (const auto& p : vParts) t.partition(p.first, p.second);
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= n; i++) rows.push_back({i, "r" + std::to_string(i)});
  t.rows(rows);
}


inline std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// A control file's text made comparable when it joins pieces with files of
// their own, which it lists in the order the pieces closed: the names its
// INFILE clauses give, sorted, then the text with the names left out.
inline std::vector<std::string> ctlInfilesInAnyOrder(std::string sBytes) {
  std::vector<std::string> v;
  const std::string szInfile = "INFILE \"";
  for (size_t b = 0; (b = sBytes.find(szInfile, b)) != std::string::npos;) {
    b += szInfile.size();
    const size_t e = sBytes.find('"', b);
    if (e == std::string::npos) break;
    v.push_back(sBytes.substr(b, e - b));
    sBytes.erase(b, e - b);
  }
  std::sort(v.begin(), v.end());
  v.push_back(sBytes);
  return v;
}

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += x + " ";
  return s;
}

}  // namespace unloadworld
