// The ways `ulx unload` can write one table, side by side in one run: the
// lineitem-like table of bench_unload (16 columns, 1,000,000 rows, or
// QM_UNLOAD_ROWS) unloaded at PARALLELISM=1, BIND_SIZE=16M, BULK_SIZE=1000
// in the plain variable format, the fixed format, FILE_MAPPING=2
// (write-back), IO_OVERLAP_SCALE 1 and 4, a masks file on every number
// column, and FILE_MAPPING=1 (write-through: each window is synced as it is
// left, so it is printed apart and has no speed goal). unload-fetch-only
// runs each mode's statement with its array size without converting or
// writing, so that ulx's own CPU per row is (ulx CPU - fetch CPU) / rows.
//
// Each mode runs QM_UNLOAD_REPEAT times (default 3, in turn with the other
// modes, so that a slow spell of the machine falls on all of them) and
// keeps its fastest run. Figures per mode: <mode>_s (wall seconds),
// <mode>_vs_plain (wall over the plain run's), <mode>_cpu_us_row and
// <mode>_own_us_row (ulx's own CPU per row). Every run must exit 0 and
// write the table's row count (the benchmark fails otherwise).
//
// Goals (checked by reading, not asserted): every mode but write-through
// at most 1.1x the plain run's wall time; own CPU at most 0.5 microseconds
// per row in every mode; the masked run stands beside the unmasked (plain)
// one. QM_UNLOAD_ROWS=100000 is a quick try; QM_UNLOAD_KEEP=1 keeps the
// directory (database, traces, last output) and names it on standard error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "benchChild.h"
#include "benchLineitem.h"

namespace {

namespace fs = std::filesystem;
using benchchild::iLines;
using benchchild::iTracedArraySize;
using benchchild::rRun;
using benchchild::tChild;
using benchlineitem::sMakeDatabase;

// One way of writing the table: its name in the figures, what selects it,
// and whether it syncs as it writes (no speed goal then).
struct tMode {
  const char* szName;
  std::vector<std::string> env;
  bool bSyncs;
};

// Every number column of LINEITEM with a mask as wide as its type.
const char* const kMasks =
    "# every number column of the benchmark's table\n"
    "LINEITEM.L_ORDERKEY format 9999999999\n"
    "LINEITEM.L_PARTKEY format 9999999999\n"
    "LINEITEM.L_SUPPKEY format 9999999999\n"
    "LINEITEM.L_LINENUMBER format 99\n"
    "LINEITEM.L_QUANTITY format 9999999999990.99\n"
    "LINEITEM.L_EXTENDEDPRICE format 9999999999990.99\n"
    "LINEITEM.L_DISCOUNT format 9999999999990.99\n"
    "LINEITEM.L_TAX format 9999999999990.99\n";

struct tResult {
  tChild best;        // the fastest run
  long iArray = 0;
  bool ok = true;
};

void BM_UnloadModes(benchmark::State& state) {
  const char* szRows = getenv("QM_UNLOAD_ROWS");
  const long n = szRows != nullptr ? atol(szRows) : 1000000;
  const char* szRepeat = getenv("QM_UNLOAD_REPEAT");
  const int iRepeat = szRepeat != nullptr && atoi(szRepeat) > 0 ? atoi(szRepeat) : 3;
  char tmpl[] = "/tmp/bench-modesXXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string db = sMakeDatabase(dir, n);
  const std::string bin = QM_BENCH_BINARY_DIR;
  const std::string ulx = bin + "/ulx/ulx";
  const std::string fetchOnly = bin + "/bench/unload-fetch-only";
  std::ofstream(dir / "aliases") << "bench=" << db << "\n";
  std::ofstream(dir / "masks.txt") << kMasks;
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::vector<std::string> base = {"LD_LIBRARY_PATH=" + bin + "/ociserver/lib",
                                   "OCISERVER_ALIASES=" + (dir / "aliases").string(), "OUTPUT=" + out.string(),
                                   "EXEC_PLUS=sqlplus",
                                   // As bench_unload: the stand-in reads its file with system calls.
                                   "OCISERVER_MMAP_SIZE=0"};
  tChild inst = rRun({ulx, "scott/tiger@bench", "install"}, base, (dir / "install.txt").string(), dir.string());
  std::vector<std::string> unl = base;
  for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                        "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1",
                        "LISTTABLE=LINEITEM", "PARALLELISM=1", "BIND_SIZE=16M", "BULK_SIZE=1000"})
    unl.push_back(e);
  const std::vector<tMode> modes = {
      {"plain", {}, false},
      {"fixed", {"LISTFIXED=LINEITEM"}, false},
      {"map_back", {"FILE_MAPPING=2"}, false},
      {"overlap1", {"IO_OVERLAP_SCALE=1"}, false},
      {"overlap4", {"IO_OVERLAP_SCALE=4"}, false},
      {"masked", {"NUM_FMT_MASKS=" + (dir / "masks.txt").string()}, false},
      {"map_through", {"FILE_MAPPING=1"}, true},
  };
  std::vector<tResult> results(modes.size());
  bool ok = inst.ok;
  // Warm cache: the database file is read once before the timed runs.
  rRun({"/bin/cat", db}, {}, "/dev/null", dir.string());
  for (int k = 0; ok && k < iRepeat; k++) {
    for (size_t m = 0; m < modes.size(); m++) {
      fs::remove_all(out);
      fs::create_directories(out);
      const fs::path trace = dir / (std::string("trace_") + modes[m].szName + ".log");
      fs::remove(trace);
      std::vector<std::string> env = unl;
      env.push_back("FILETRACE=" + trace.string());
      env.insert(env.end(), modes[m].env.begin(), modes[m].env.end());
      tChild r = rRun({ulx, "scott/tiger@bench", "unload"}, env, (dir / "ulx.txt").string(), dir.string());
      const long iRows = iLines(out / "LINEITEM.dat");
      if (!r.ok || iRows != n) {
        fprintf(stderr, "%s: ok %d rows %ld of %ld (see %s)\n", modes[m].szName, r.ok, iRows, n,
                (dir / "ulx.txt").c_str());
        results[m].ok = false;
        ok = false;
        break;
      }
      results[m].iArray = iTracedArraySize(trace, "LINEITEM");
      if (k == 0 || r.wall < results[m].best.wall) results[m].best = r;
    }
  }
  // The fetch alone, once per array size the modes fetched with.
  std::map<long, tChild> fetch;
  for (size_t m = 0; ok && m < modes.size(); m++) {
    const long a = results[m].iArray > 0 ? results[m].iArray : 1;
    if (fetch.count(a) != 0) continue;
    tChild best;
    for (int k = 0; k < iRepeat; k++) {
      tChild f = rRun({fetchOnly, "scott/tiger@bench", "LINEITEM", std::to_string(a),
                       "select /*+  */ T1.* from \"SCOTT\".\"LINEITEM\" T1"},
                      unl, (dir / "fetch.txt").string(), dir.string());
      std::string line, last;
      std::ifstream fo(dir / "fetch.txt");
      while (std::getline(fo, line))
        if (line.rfind("rows ", 0) == 0) last = line;
      if (!f.ok || last != "rows " + std::to_string(n)) {
        fprintf(stderr, "fetch-only (array %ld): ok %d '%s'\n", a, f.ok, last.c_str());
        ok = false;
        break;
      }
      if (k == 0 || f.cpu < best.cpu) best = f;
    }
    fetch[a] = best;
  }
  for (auto _ : state) {
  }
  if (!ok) state.SkipWithError("a run failed or the row counts differ");
  state.counters["rows"] = n;
  const double dPlain = results[0].best.wall;
  for (size_t m = 0; ok && m < modes.size(); m++) {
    const tResult& r = results[m];
    const std::string s = modes[m].szName;
    const tChild& f = fetch[r.iArray > 0 ? r.iArray : 1];
    state.counters[s + "_s"] = r.best.wall;
    state.counters[s + "_vs_plain"] = r.best.wall / dPlain;
    state.counters[s + "_cpu_us_row"] = r.best.cpu * 1e6 / n;
    state.counters[s + "_own_us_row"] = (r.best.cpu - f.cpu) * 1e6 / n;
    state.counters[s + "_rss_MB"] = r.best.maxrss_kb / 1024.0;
    fprintf(stderr, "%-12s %7.3f s  %5.2fx plain  ulx %.3f us/row  fetch %.3f us/row  own %.3f us/row  array %ld%s\n",
            s.c_str(), r.best.wall, r.best.wall / dPlain, r.best.cpu * 1e6 / n, f.cpu * 1e6 / n,
            (r.best.cpu - f.cpu) * 1e6 / n, r.iArray, modes[m].bSyncs ? "  (syncs each window: no speed goal)" : "");
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
  const char* szKeep = getenv("QM_UNLOAD_KEEP");
  if (szKeep != nullptr && szKeep[0] == '1') {
    fprintf(stderr, "kept in %s\n", dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

}  // namespace

BENCHMARK(BM_UnloadModes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
