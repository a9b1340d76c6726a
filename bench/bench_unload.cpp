// The whole `ulx unload` beside `sqlite3 -csv` on the same database file, in
// the same run: a lineitem-like table of 16 columns (1,000,000 rows, or
// QM_UNLOAD_ROWS), unloaded at PARALLELISM=1 with BIND_SIZE=16M and at the
// default settings; the sqlite3 shell writes the same rows as CSV, and
// unload-fetch-only runs the unit's query with the unit's defines and array
// size but neither converts nor writes. Figures: rows per second of ulx and
// the shell and their ratio; ulx's CPU microseconds per row, the fetch-only
// client's, and their difference (ulx's own work per row); peak RSS of each
// child; the same runs on a table a tenth the size (QM_UNLOAD_ROWS / 10
// rows), so that the RSS of both sizes stand side by side. Row counts must
// agree (the run fails otherwise). QM_UNLOAD_ROWS=10000000 gives the
// tenfold run beside 1,000,000; QM_UNLOAD_KEEP=1 keeps each size's
// directory (database, trace, output) and names it on standard error.
//
// Goals (checked by reading, not asserted): ulx's own CPU at most 0.5
// microseconds per row; ulx's whole-run rate at least the shell's; peak RSS
// flat when the table grows tenfold.
//
// BM_UnloadRowidRanges: the same table unloaded by ROWID ranges (each range
// its own data file) at PARALLELISM 1, 2, 4 and 8 with BIND_SIZE=16M and
// BULK_SIZE=1000, side by side with the shell and with 8 fetch-only clients
// reading the 8 ranges at once (the machine's own ceiling). P=1, 2 and 4 run
// once, with a first P=8 run that logs the range statements; then the P=8
// run and the 8 fetch-only clients run in turn QM_UNLOAD_RANGES_REPEAT times
// (default 3), and the best wall time of each counts (the machine's speed
// swings between runs). Every run's row count and sum of the keys must equal
// the table's. Goals: P=8 at least 5x the shell and at least 0.85x the 8
// fetch-only clients.
// BM_UnloadPartitionScaling: one table of 10, 100, 1,000 and 5,000
// partitions (10 rows each), each partition its own unit and file: the
// run's time must grow about linearly with the partitions (ratios printed).
// BM_UnloadOneTableLimit: one table at PARALLELISM=1 (BIND_SIZE=16M,
// BULK_SIZE=1000) beside the job's own limit, for 1,000,000 and 3,000,000
// rows (QM_UNLOAD_LIMIT_ROWS, a comma list): ulx with its output on the
// disk beside unload-fetch-only writing the same bytes (the lines of ulx's
// data file) and syncing them; ulx with its output on a tmpfs (/dev/shm)
// beside the plain fetch-only client; and sqlite3 -csv. Each repeat
// (QM_UNLOAD_LIMIT_REPEAT, default 5) runs them all in turn, so the
// machine's swings fall on all alike; the figures are medians, every run
// is printed on standard error. QM_UNLOAD_BEFORE=<ulx binary> runs that
// binary too, alternately with this tree's, for a before/after comparison.
// Every run's row count and key sum must equal the table's, and the
// client's file must equal ulx's byte for byte. Goals: ulx at least 0.9x
// the writing client and 0.9x the fetch-only client on a tmpfs, at least
// 2.5x the shell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "benchChild.h"
#include "benchLineitem.h"
#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"

namespace {

namespace fs = std::filesystem;
using benchchild::iLines;
using benchchild::iTracedArraySize;
using benchchild::rRun;
using benchchild::tChild;
using benchchild::vKeepBest;
using benchlineitem::sMakeDatabase;

// One table size: database, install, the shell, ulx at BIND_SIZE=16M, the
// fetch-only client with ulx's array size, ulx at the default settings.
struct tSizeRun {
  long n = 0;
  tChild sqlite, ulx, fetch, deflt;
  long iArray = 0;
  bool ok = false;
};

tSizeRun rRunSize(long n) {
  tSizeRun r;
  r.n = n;
  char tmpl[] = "/tmp/bench-unloadXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  std::string db = sMakeDatabase(dir, n);
  std::string bin = QM_BENCH_BINARY_DIR;
  std::string ulx = bin + "/ulx/ulx";
  std::string fetchOnly = bin + "/bench/unload-fetch-only";
  fs::create_directories(dir / "out");
  std::ofstream(dir / "aliases") << "bench=" << db << "\n";
  std::string trace = (dir / "trace.log").string();
  std::vector<std::string> base = {"LD_LIBRARY_PATH=" + bin + "/ociserver/lib",
                                   "OCISERVER_ALIASES=" + (dir / "aliases").string(),
                                   "OUTPUT=" + (dir / "out").string(),
                                   "FILETRACE=" + trace,
                                   "EXEC_PLUS=sqlplus",
                                   // The stand-in reads its file with system calls here: mapped
                                   // database pages would count in the client's peak memory,
                                   // which a server's cache never does.
                                   "OCISERVER_MMAP_SIZE=0"};
  tChild inst = rRun({ulx, "scott/tiger@bench", "install"}, base, (dir / "install.txt").string(), dir.string());
  std::vector<std::string> unl = base;
  for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                        "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1",
                        "LISTTABLE=LINEITEM", "PARALLELISM=1"})
    unl.push_back(e);
  std::vector<std::string> fast = unl;
  fast.push_back("BIND_SIZE=16M");
  fast.push_back("BULK_SIZE=1000");
  // Warm cache: the shell reads the file first.
  r.sqlite = rRun({"/usr/bin/sqlite3", "-csv", db, "select * from LINEITEM"}, {}, (dir / "sqlite.csv").string(),
                  dir.string());
  long sRows = iLines((dir / "sqlite.csv").string());
  fs::remove(dir / "sqlite.csv");
  fs::remove(trace);
  r.ulx = rRun({ulx, "scott/tiger@bench", "unload"}, fast, (dir / "ulx.txt").string(), dir.string());
  long uRows = iLines((dir / "out" / "LINEITEM.dat").string());
  r.iArray = iTracedArraySize(trace, "LINEITEM");
  // The unit's statement (no hints, the quoted owner and table), its
  // session settings and array size, without the unit's work.
  r.fetch = rRun({fetchOnly, "scott/tiger@bench", "LINEITEM", std::to_string(r.iArray > 0 ? r.iArray : 1),
                  "select /*+  */ T1.* from \"SCOTT\".\"LINEITEM\" T1"},
                 fast, (dir / "fetch.txt").string(), dir.string());
  // Its line "rows N", among the connection's messages.
  std::string fetchOut, line;
  std::ifstream fo(dir / "fetch.txt");
  while (std::getline(fo, line))
    if (line.rfind("rows ", 0) == 0) fetchOut = line;
  r.deflt = rRun({ulx, "scott/tiger@bench", "unload"}, unl, (dir / "ulx_default.txt").string(), dir.string());
  long dRows = iLines((dir / "out" / "LINEITEM.dat").string());
  r.ok = inst.ok && r.ulx.ok && r.deflt.ok && r.sqlite.ok && r.fetch.ok && r.iArray > 0 && uRows == n &&
         dRows == n && sRows == n && fetchOut == "rows " + std::to_string(n);
  if (!r.ok)
    fprintf(stderr, "size %ld: install %d ulx %d default %d sqlite %d fetch %d array %ld rows %ld/%ld/%ld '%s'\n", n,
            inst.ok, r.ulx.ok, r.deflt.ok, r.sqlite.ok, r.fetch.ok, r.iArray, uRows, dRows, sRows,
            fetchOut.c_str());
  // QM_UNLOAD_KEEP=1 keeps the database and files for profiling by hand.
  const char* szKeep = getenv("QM_UNLOAD_KEEP");
  if (szKeep != nullptr && szKeep[0] == '1') {
    fprintf(stderr, "size %ld kept in %s\n", n, dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return r;
}

void BM_UnloadWholeProgram(benchmark::State& state) {
  const char* szRows = getenv("QM_UNLOAD_ROWS");
  long n = szRows != nullptr ? atol(szRows) : 1000000;
  tSizeRun big, small;
  for (auto _ : state) {
    big = rRunSize(n);
    small = rRunSize(n / 10 > 0 ? n / 10 : 1);
  }
  if (!big.ok || !small.ok) state.SkipWithError("a run failed or the row counts differ");
  state.counters["rows"] = n;
  state.counters["array"] = big.iArray;
  state.counters["ulx_rows_s"] = n / big.ulx.wall;
  state.counters["sqlite_rows_s"] = n / big.sqlite.wall;
  state.counters["ratio"] = big.sqlite.wall / big.ulx.wall;
  state.counters["ulx_cpu_us_row"] = big.ulx.cpu * 1e6 / n;
  state.counters["fetch_cpu_us_row"] = big.fetch.cpu * 1e6 / n;
  state.counters["own_cpu_us_row"] = (big.ulx.cpu - big.fetch.cpu) * 1e6 / n;
  state.counters["ulx_rss_MB"] = big.ulx.maxrss_kb / 1024.0;
  state.counters["ulx_rss_tenth_MB"] = small.ulx.maxrss_kb / 1024.0;
  state.counters["fetch_rss_MB"] = big.fetch.maxrss_kb / 1024.0;
  state.counters["sqlite_rss_MB"] = big.sqlite.maxrss_kb / 1024.0;
  state.counters["default_rows_s"] = n / big.deflt.wall;
  state.counters["default_cpu_us_row"] = big.deflt.cpu * 1e6 / n;
  state.counters["default_rss_MB"] = big.deflt.maxrss_kb / 1024.0;
  state.counters["default_rss_tenth_MB"] = small.deflt.maxrss_kb / 1024.0;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}

}  // namespace

BENCHMARK(BM_UnloadWholeProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

namespace {

// Rows and the sum of the first field (L_ORDERKEY) over the data files
// whose names start with szPrefix.
void vCountFiles(const fs::path& dir, const std::string& szPrefix, long* piRows, long double* pdSum) {
  *piRows = 0;
  *pdSum = 0;
  for (auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.rfind(szPrefix, 0) != 0 || e.path().extension() != ".dat") continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::string line;
    while (std::getline(f, line)) {
      ++*piRows;
      // The first line of a UTF-8 file starts with the byte-order mark.
      size_t b = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
      *pdSum += atol(line.c_str() + b);
    }
  }
}

// The range statements of the last run, from the stand-in's call log.
std::vector<std::string> vRangeStatements(const std::string& log) {
  std::vector<std::string> out;
  std::ifstream f(log);
  std::string line;
  while (std::getline(f, line)) {
    size_t at = line.find("select ");
    if (line.find("EXEC") == std::string::npos || at == std::string::npos || line.find("lineitem") == std::string::npos ||
        line.find("rowid") == std::string::npos || line.find("dbms_rowid") != std::string::npos)
      continue;
    out.push_back(line.substr(at));
  }
  return out;
}

// The ROWID-range rig: database, environment and what every run checks.
struct tRangeRig {
  fs::path dir;
  std::string bin, ulx;
  std::vector<std::string> base;
  long n = 0;
  long double dSum = 0;
};

// One ulx unload at PARALLELISM iPar; szLog (if not empty) takes the
// stand-in's call log. ok only when the files hold every row and the sum.
tChild rRangeUlx(const tRangeRig& g, int iPar, const std::string& szLog) {
  fs::remove_all(g.dir / "out");
  fs::create_directories(g.dir / "out");
  std::vector<std::string> env = g.base;
  for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                        "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1",
                        "LISTTABLE=LINEITEM", "BIND_SIZE=16M", "BULK_SIZE=1000", "ROWID_SPLIT_MIN_SIZE=1",
                        "PARTITIONING=2"})
    env.push_back(e);
  env.push_back("PARALLELISM=" + std::to_string(iPar));
  if (!szLog.empty()) env.push_back("OCISERVER_LOG=" + szLog);
  tChild r = rRun({g.ulx, "scott/tiger@bench", "unload"}, env, (g.dir / "ulx.txt").string(), g.dir.string());
  long iRows = 0;
  long double dGot = 0;
  vCountFiles(g.dir / "out", "LINEITEM", &iRows, &dGot);
  if (!r.ok || iRows != g.n || dGot != g.dSum) {
    fprintf(stderr, "P=%d: ok %d rows %ld of %ld, sum %s\n", iPar, r.ok, iRows, g.n,
            dGot == g.dSum ? "equal" : "differs");
    r.ok = false;
  }
  return r;
}

// The fetch-only clients, one per statement, all at once. ok only when
// they fetched every row of the table together.
tChild rRangeFetch(const tRangeRig& g, const std::vector<std::string>& stmts, long iArray) {
  std::string cmd;
  for (auto& s : stmts) {
    std::string q = s;
    for (size_t i = 0; (i = q.find('\'', i)) != std::string::npos; i += 4) q.replace(i, 1, "'\\''");
    cmd += "'" + g.bin + "/bench/unload-fetch-only' scott/tiger@bench LINEITEM " + std::to_string(iArray) + " '" + q +
           "' & ";
  }
  cmd += "wait";
  std::vector<std::string> fenv = g.base;
  fenv.push_back("BIND_SIZE=16M");
  fenv.push_back("BULK_SIZE=1000");
  tChild fetch = rRun({"/bin/sh", "-c", cmd}, fenv, (g.dir / "fetch.txt").string(), g.dir.string());
  long iFetched = 0;
  std::ifstream fo(g.dir / "fetch.txt");
  std::string line;
  while (std::getline(fo, line))
    if (line.rfind("rows ", 0) == 0) iFetched += atol(line.c_str() + 5);
  if (iFetched != g.n) {
    fprintf(stderr, "fetch-only: %zu statements, %ld rows of %ld\n", stmts.size(), iFetched, g.n);
    fetch.ok = false;
  }
  return fetch;
}

void BM_UnloadRowidRanges(benchmark::State& state) {
  const char* szRows = getenv("QM_UNLOAD_ROWS");
  const char* szRepeat = getenv("QM_UNLOAD_RANGES_REPEAT");
  const int iRepeat = szRepeat != nullptr && atoi(szRepeat) > 0 ? atoi(szRepeat) : 3;
  tRangeRig g;
  g.n = szRows != nullptr ? atol(szRows) : 1000000;
  g.dSum = static_cast<long double>(g.n) * (g.n + 1) / 2;
  char tmpl[] = "/tmp/bench-rangesXXXXXX";
  g.dir = mkdtemp(tmpl);
  std::string db = sMakeDatabase(g.dir, g.n);
  g.bin = QM_BENCH_BINARY_DIR;
  g.ulx = g.bin + "/ulx/ulx";
  std::ofstream(g.dir / "aliases") << "bench=" << db << "\n";
  g.base = {"LD_LIBRARY_PATH=" + g.bin + "/ociserver/lib",
            "OCISERVER_ALIASES=" + (g.dir / "aliases").string(),
            "OUTPUT=" + (g.dir / "out").string(),
            "FILETRACE=" + (g.dir / "trace.log").string(),
            "EXEC_PLUS=sqlplus",
            "OCISERVER_MMAP_SIZE=0"};
  fs::create_directories(g.dir / "out");
  tChild inst = rRun({g.ulx, "scott/tiger@bench", "install"}, g.base, (g.dir / "install.txt").string(), g.dir.string());
  bool ok = inst.ok;
  tChild sqlite = rRun({"/usr/bin/sqlite3", "-csv", db, "select * from LINEITEM"}, {},
                       (g.dir / "sqlite.csv").string(), g.dir.string());
  ok = ok && sqlite.ok && iLines((g.dir / "sqlite.csv").string()) == g.n;
  fs::remove(g.dir / "sqlite.csv");
  double aWall[3] = {0, 0, 0};
  const int aPar[3] = {1, 2, 4};
  for (int k = 0; k < 3; k++) {
    tChild r = rRangeUlx(g, aPar[k], "");
    ok = ok && r.ok;
    aWall[k] = r.wall;
  }
  // A first P=8 run logs the range statements (not counted: the log costs).
  const std::string log = (g.dir / "calls.log").string();
  fs::remove(log);
  ok = rRangeUlx(g, 8, log).ok && ok;
  std::vector<std::string> stmts = vRangeStatements(log);
  long iArray = iTracedArraySize((g.dir / "trace.log").string(), "LINEITEM", "ByRowid");
  if (stmts.size() != 8 || iArray <= 0) {
    fprintf(stderr, "%zu range statements, array size %ld\n", stmts.size(), iArray);
    ok = false;
  }
  tChild p8, fetch8;
  for (int i = 0; i < iRepeat && ok; i++) {
    tChild r = rRangeUlx(g, 8, "");
    tChild f = rRangeFetch(g, stmts, iArray);
    ok = r.ok && f.ok;
    vKeepBest(&p8, r);
    vKeepBest(&fetch8, f);
  }
  for (auto _ : state) {
  }
  if (!ok) state.SkipWithError("a run failed or the counts or sums differ");
  state.counters["rows"] = g.n;
  state.counters["repeat"] = iRepeat;
  state.counters["sqlite_rows_s"] = g.n / sqlite.wall;
  for (int k = 0; k < 3; k++) state.counters["P" + std::to_string(aPar[k]) + "_rows_s"] = g.n / aWall[k];
  state.counters["P8_rows_s"] = g.n / p8.wall;
  state.counters["P8_vs_P1"] = aWall[0] / p8.wall;
  state.counters["P8_vs_sqlite"] = sqlite.wall / p8.wall;
  state.counters["fetch8_rows_s"] = g.n / fetch8.wall;
  state.counters["P8_vs_fetch8"] = fetch8.wall / p8.wall;
  // Cores in use on average (CPU over wall time) of the best runs.
  state.counters["P8_cores"] = p8.cpu / p8.wall;
  state.counters["fetch8_cores"] = fetch8.cpu / fetch8.wall;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
  std::error_code ec;
  if (getenv("QM_UNLOAD_KEEP") == nullptr) {
    fs::remove_all(g.dir, ec);
  } else {
    fprintf(stderr, "kept in %s\n", g.dir.c_str());
  }
}

void BM_UnloadPartitionScaling(benchmark::State& state) {
  const long aParts[4] = {10, 100, 1000, 5000};
  double aWall[4] = {0, 0, 0, 0};
  bool ok = true;
  std::string bin = QM_BENCH_BINARY_DIR;
  std::string ulx = bin + "/ulx/ulx";
  for (int k = 0; k < 4; k++) {
    char tmpl[] = "/tmp/bench-partsXXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::string db = (dir / "parts.sqlite").string();
    {
      ocifx::Fixture fx;
      fx.user("SCOTT", "tiger");
      ocifx::addWorkTabObjects(fx);
      auto& t = fx.table("SCOTT", "PT").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
      t.partitionBy("RANGE", {"ID"});
      std::vector<ocifx::Row> rows;
      for (long p = 1; p <= aParts[k]; p++) {
        t.partition("P" + std::to_string(p), p == aParts[k] ? "MAXVALUE" : std::to_string(p * 10 + 1));
        for (long i = (p - 1) * 10 + 1; i <= p * 10; i++) rows.push_back({static_cast<long long>(i), "v"});
      }
      t.rows(rows);
      fx.build(db);
    }
    std::ofstream(dir / "aliases") << "bench=" << db << "\n";
    fs::create_directories(dir / "out");
    std::vector<std::string> env = {"LD_LIBRARY_PATH=" + bin + "/ociserver/lib",
                                    "OCISERVER_ALIASES=" + (dir / "aliases").string(),
                                    "OUTPUT=" + (dir / "out").string(), "FILETRACE=" + (dir / "trace.log").string(),
                                    "EXEC_PLUS=sqlplus"};
    tChild inst = rRun({ulx, "scott/tiger@bench", "install"}, env, (dir / "install.txt").string(), dir.string());
    for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "DISCRETE=1", "SKIPSCR=1", "EXEC_LOAD=sqlldr",
                          "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1", "LISTTABLE=PT", "PARTITIONING=1", "PARALLELISM=4", "FEEDBACK=0"})
      env.push_back(e);
    tChild r = rRun({ulx, "scott/tiger@bench", "unload"}, env, (dir / "ulx.txt").string(), dir.string());
    long iRows = 0;
    long double dSum = 0;
    vCountFiles(dir / "out", "PT_", &iRows, &dSum);
    if (!inst.ok || !r.ok || iRows != aParts[k] * 10) {
      fprintf(stderr, "%ld partitions: ok %d rows %ld\n", aParts[k], r.ok, iRows);
      ok = false;
    }
    aWall[k] = r.wall;
    // QM_UNLOAD_KEEP=1 keeps each size's directory for profiling by hand.
    const char* szKeep = getenv("QM_UNLOAD_KEEP");
    if (szKeep != nullptr && szKeep[0] == '1') {
      fprintf(stderr, "%ld partitions kept in %s\n", aParts[k], dir.c_str());
    } else {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  }
  for (auto _ : state) {
  }
  if (!ok) state.SkipWithError("a run failed or the row counts differ");
  for (int k = 0; k < 4; k++) state.counters["s_" + std::to_string(aParts[k])] = aWall[k];
  // Linear growth: 10 times the partitions about 10 times the time (less
  // while the run's fixed start counts), 5 times about 5 times.
  state.counters["ratio_100_vs_10"] = aWall[1] / aWall[0];
  state.counters["ratio_1000_vs_100"] = aWall[2] / aWall[1];
  state.counters["ratio_5000_vs_1000"] = aWall[3] / aWall[2];
}

}  // namespace

BENCHMARK(BM_UnloadRowidRanges)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_UnloadPartitionScaling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

namespace {

// Rows and the sum of the first field (the key, enclosed or not) of a file
// of one line per row; the byte hash (FNV-1a) of the whole file.
struct tFileSum {
  long iRows = 0;
  long double dKeys = 0;
  uint64_t iHash = 1469598103934665603ull;
};

tFileSum rSumFile(const fs::path& p) {
  tFileSum r;
  std::ifstream f(p, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) {
    ++r.iRows;
    size_t b = line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (b < line.size() && line[b] == '"') ++b;
    r.dKeys += atol(line.c_str() + b);
    for (unsigned char c : line) r.iHash = (r.iHash ^ c) * 1099511628211ull;
    r.iHash = (r.iHash ^ '\n') * 1099511628211ull;
  }
  return r;
}

double dMedian(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One size's rig: the table, the environments, the series of wall times.
struct tLimitRig {
  long n = 0;
  long double dKeys = 0;
  fs::path dir, shm;
  std::string bin, ulx, fetchOnly, stmt;
  std::vector<std::string> disk, tmpfs;  // ulx's environments (OUTPUT differs)
  long iArray = 0;
  tFileSum rRef;  // ulx's first data file: what the writing client copies
  std::map<std::string, std::vector<double>> series;
  long iUlxRssKb = 0;
  bool ok = true;
};

// Checks a data file against the table (and, when rWant has rows, its bytes).
bool bFileOk(tLimitRig& g, const std::string& what, const fs::path& p, const tFileSum* rWant) {
  tFileSum r = rSumFile(p);
  bool ok = r.iRows == g.n && r.dKeys == g.dKeys && (rWant == nullptr || r.iHash == rWant->iHash);
  if (!ok)
    fprintf(stderr, "%ld rows, %s: %ld rows, key sum %s, bytes %s\n", g.n, what.c_str(), r.iRows,
            r.dKeys == g.dKeys ? "equal" : "differs", rWant == nullptr || r.iHash == rWant->iHash ? "equal" : "differ");
  return ok;
}

// One run of a ulx binary into OUTPUT (disk or tmpfs); its time joins the series.
void vLimitUlx(tLimitRig& g, const std::string& name, const std::string& ulx, bool bTmpfs) {
  const fs::path out = bTmpfs ? g.shm : g.dir / "out";
  fs::remove_all(out);
  fs::create_directories(out);
  tChild r = rRun({ulx, "scott/tiger@bench", "unload"}, bTmpfs ? g.tmpfs : g.disk, (g.dir / "ulx.txt").string(),
                  g.dir.string());
  bool ok = r.ok && bFileOk(g, name, out / "LINEITEM.dat", g.rRef.iRows > 0 ? &g.rRef : nullptr);
  if (!ok) fprintf(stderr, "%ld rows, %s: run ok %d\n", g.n, name.c_str(), r.ok);
  g.ok = g.ok && ok;
  g.series[name].push_back(r.wall);
  if (ulx == g.ulx) g.iUlxRssKb = std::max(g.iUlxRssKb, r.maxrss_kb);
}

// The fetch-only client: writing the reference file's lines to the disk
// and syncing (bWrite), or fetching only with its output on the tmpfs.
void vLimitFetch(tLimitRig& g, bool bWrite) {
  const std::string name = bWrite ? "client_write_sync" : "client_fetch_tmpfs";
  std::vector<std::string> argv = {g.fetchOnly, "scott/tiger@bench", "LINEITEM", std::to_string(g.iArray), g.stmt};
  const fs::path out = g.dir / "out" / "client.dat";
  if (bWrite) {
    fs::remove_all(g.dir / "out");
    fs::create_directories(g.dir / "out");
    argv.push_back((g.dir / "ref.dat").string());
    argv.push_back(out.string());
  }
  fs::create_directories(g.shm);
  const fs::path txt = (bWrite ? g.dir : g.shm) / "fetch.txt";
  tChild r = rRun(argv, g.disk, txt.string(), g.dir.string());
  std::string rows, line;
  std::ifstream fo(txt);
  while (std::getline(fo, line))
    if (line.rfind("rows ", 0) == 0) rows = line;
  bool ok = r.ok && rows == "rows " + std::to_string(g.n) && (!bWrite || bFileOk(g, name, out, &g.rRef));
  if (!ok) fprintf(stderr, "%ld rows, %s: run ok %d, '%s'\n", g.n, name.c_str(), r.ok, rows.c_str());
  g.ok = g.ok && ok;
  g.series[name].push_back(r.wall);
}

void vLimitSqlite(tLimitRig& g, const std::string& db) {
  const fs::path csv = g.dir / "sqlite.csv";
  tChild r = rRun({"/usr/bin/sqlite3", "-csv", db, "select * from LINEITEM"}, {}, csv.string(), g.dir.string());
  bool ok = r.ok && bFileOk(g, "sqlite3", csv, nullptr);
  fs::remove(csv);
  g.ok = g.ok && ok;
  g.series["sqlite3"].push_back(r.wall);
}

void BM_UnloadOneTableLimit(benchmark::State& state) {
  const char* szRows = getenv("QM_UNLOAD_LIMIT_ROWS");
  const char* szRepeat = getenv("QM_UNLOAD_LIMIT_REPEAT");
  const char* szBefore = getenv("QM_UNLOAD_BEFORE");
  const int iRepeat = szRepeat != nullptr && atoi(szRepeat) > 0 ? atoi(szRepeat) : 5;
  std::vector<long> sizes;
  for (const char* p = szRows != nullptr ? szRows : "1000000,3000000"; *p != '\0';) {
    long v = atol(p);
    if (v > 0) sizes.push_back(v);
    const char* c = strchr(p, ',');
    if (c == nullptr) break;
    p = c + 1;
  }
  bool ok = !sizes.empty();
  for (auto _ : state) {
  }
  for (long n : sizes) {
    tLimitRig g;
    g.n = n;
    g.dKeys = static_cast<long double>(n) * (n + 1) / 2;
    char tmpl[] = "/tmp/bench-limitXXXXXX";
    char tmplShm[] = "/dev/shm/bench-limitXXXXXX";
    g.dir = mkdtemp(tmpl);
    const char* szShm = mkdtemp(tmplShm);
    if (szShm == nullptr) {
      state.SkipWithError("no directory on /dev/shm");
      return;
    }
    g.shm = fs::path(szShm) / "out";
    std::string db = sMakeDatabase(g.dir, n);
    g.bin = QM_BENCH_BINARY_DIR;
    g.ulx = g.bin + "/ulx/ulx";
    g.fetchOnly = g.bin + "/bench/unload-fetch-only";
    g.stmt = "select /*+  */ T1.* from \"SCOTT\".\"LINEITEM\" T1";
    std::ofstream(g.dir / "aliases") << "bench=" << db << "\n";
    const std::string trace = (g.dir / "trace.log").string();
    std::vector<std::string> base = {"LD_LIBRARY_PATH=" + g.bin + "/ociserver/lib",
                                     "OCISERVER_ALIASES=" + (g.dir / "aliases").string(), "EXEC_PLUS=sqlplus",
                                     "OCISERVER_MMAP_SIZE=0"};
    fs::create_directories(g.dir / "out");
    std::vector<std::string> inst = base;
    inst.push_back("OUTPUT=" + (g.dir / "out").string());
    ok = rRun({g.ulx, "scott/tiger@bench", "install"}, inst, (g.dir / "install.txt").string(), g.dir.string()).ok && ok;
    for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                          "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1",
                          "LISTTABLE=LINEITEM", "PARALLELISM=1", "BIND_SIZE=16M", "BULK_SIZE=1000"})
      base.push_back(e);
    g.disk = g.tmpfs = base;
    g.disk.push_back("OUTPUT=" + (g.dir / "out").string());
    g.tmpfs.push_back("OUTPUT=" + g.shm.string());
    // A first run (not counted) warms the cache, gives the array size and
    // the reference bytes.
    std::vector<std::string> first = g.disk;
    first.push_back("FILETRACE=" + trace);
    tChild r0 = rRun({g.ulx, "scott/tiger@bench", "unload"}, first, (g.dir / "ulx.txt").string(), g.dir.string());
    g.iArray = iTracedArraySize(trace, "LINEITEM");
    ok = ok && r0.ok && g.iArray > 0 && bFileOk(g, "ulx first run", g.dir / "out" / "LINEITEM.dat", nullptr);
    if (ok) {
      fs::copy_file(g.dir / "out" / "LINEITEM.dat", g.dir / "ref.dat", fs::copy_options::overwrite_existing);
      g.rRef = rSumFile(g.dir / "ref.dat");
    }
    for (int i = 0; i < iRepeat && ok && g.ok; i++) {
      vLimitUlx(g, "ulx_disk", g.ulx, false);
      if (szBefore != nullptr) vLimitUlx(g, "before_disk", szBefore, false);
      vLimitFetch(g, true);
      vLimitUlx(g, "ulx_tmpfs", g.ulx, true);
      if (szBefore != nullptr) vLimitUlx(g, "before_tmpfs", szBefore, true);
      vLimitFetch(g, false);
      vLimitSqlite(g, db);
    }
    ok = ok && g.ok;
    for (auto& [name, v] : g.series) {
      fprintf(stderr, "%ld rows %-20s ms:", n, name.c_str());
      for (double w : v) fprintf(stderr, " %.0f", w * 1e3);
      fprintf(stderr, "  median %.0f\n", dMedian(v) * 1e3);
    }
    const std::string k = std::to_string(n / 1000) + "k_";
    const double ulxDisk = dMedian(g.series["ulx_disk"]), ulxTmpfs = dMedian(g.series["ulx_tmpfs"]);
    state.counters[k + "ulx_disk_ms"] = ulxDisk * 1e3;
    state.counters[k + "ulx_tmpfs_ms"] = ulxTmpfs * 1e3;
    if (ulxDisk > 0 && ulxTmpfs > 0) {
      state.counters[k + "vs_write_sync"] = dMedian(g.series["client_write_sync"]) / ulxDisk;
      state.counters[k + "vs_fetch_tmpfs"] = dMedian(g.series["client_fetch_tmpfs"]) / ulxTmpfs;
      state.counters[k + "vs_sqlite"] = dMedian(g.series["sqlite3"]) / ulxDisk;
      if (szBefore != nullptr) {
        state.counters[k + "before_vs_write_sync"] =
            dMedian(g.series["client_write_sync"]) / dMedian(g.series["before_disk"]);
        state.counters[k + "before_vs_fetch_tmpfs"] =
            dMedian(g.series["client_fetch_tmpfs"]) / dMedian(g.series["before_tmpfs"]);
      }
    }
    state.counters[k + "ulx_rss_MB"] = g.iUlxRssKb / 1024.0;
    std::error_code ec;
    fs::remove_all(szShm, ec);
    if (getenv("QM_UNLOAD_KEEP") == nullptr) {
      fs::remove_all(g.dir, ec);
    } else {
      fprintf(stderr, "kept in %s\n", g.dir.c_str());
    }
  }
  if (!ok) state.SkipWithError("a run failed or the counts, sums or bytes differ");
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
}

}  // namespace

BENCHMARK(BM_UnloadOneTableLimit)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
