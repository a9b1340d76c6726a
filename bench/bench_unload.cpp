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
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchChild.h"
#include "benchLineitem.h"
#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"

namespace {

namespace fs = std::filesystem;
using benchchild::rRun;
using benchchild::tChild;
using benchlineitem::sMakeDatabase;

long iLines(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  long n = 0;
  std::string line;
  while (std::getline(f, line)) ++n;
  return n;
}

// The array size the unit fetched with, from its trace line
// "[C1021][tid]     array:rows:...: at "TABLE"."; 0 when not found.
long iTracedArraySize(const std::string& trace, const std::string& szTable) {
  std::ifstream f(trace, std::ios::binary);
  std::string line;
  long n = 0;
  while (std::getline(f, line)) {
    size_t b = line.find("[C1021][");
    if (b == std::string::npos || line.find("\"" + szTable + "\"") == std::string::npos) continue;
    size_t p = line.find(']', b + 8);
    if (p == std::string::npos) continue;
    std::string digits;
    for (size_t i = p + 1; i < line.size() && line[i] != ':'; i++)
      if (line[i] >= '0' && line[i] <= '9') digits += line[i];
    if (!digits.empty()) n = atol(digits.c_str());
  }
  return n;
}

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
