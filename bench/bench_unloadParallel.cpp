// Eight whole tables unloaded at once at the default settings (BIND_SIZE
// 16384, so fetch arrays of a few rows): `ulx unload` at PARALLELISM=8 on 8
// lineitem-like tables of 125,000 rows each (QM_UNLOAD_PAR_ROWS rows per
// table for a quick try), beside 8 unload-fetch-only clients reading the
// same 8 tables at once at ulx's own array size (read from its trace), the
// machine's ceiling for the fetch, and beside ulx at PARALLELISM=1 on the
// same tables. Each is run QM_UNLOAD_PAR_REPEAT times (3), interleaved, and
// the best wall time of each counts (the cores are shared with whatever
// else runs). Row counts must agree (the run fails otherwise).
//
// Figures: rows per second of each; P8_vs_fetch8 (goal: at least 0.8) and
// P8_vs_P1 (goal: at least 3), checked by reading, not asserted; the cores
// each run kept busy on average (CPU over wall time: the fetch-only
// clients' figure is what the machine gave the run); the futex
// calls of one run of each, counted by `strace -f -c -e trace=futex` when
// strace is on the machine (a run of its own, since tracing slows it), and
// the voluntary context switches of the best untraced run of each (from the
// children's resource use) in any case. Standard error names the source of
// the futex figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchChild.h"
#include "benchLineitem.h"

namespace {

namespace fs = std::filesystem;
using namespace benchchild;

constexpr int kTables = 8;
const char kStrace[] = "/usr/bin/strace";

std::string sTable(int k) { return "LINEITEM_" + std::to_string(k + 1); }

// The calls column of the futex line of an `strace -c` summary; -1 when
// the summary has none.
long iFutexCalls(const std::string& summary) {
  std::ifstream f(summary);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    // "% time  seconds  usecs/call  calls  [errors]  syscall"
    if (w.size() >= 5 && w.back() == "futex") return atol(w[3].c_str());
  }
  return -1;
}

// The children's "rows N" lines summed.
long iFetchedRows(const std::string& out) {
  std::ifstream f(out);
  std::string line;
  long n = 0;
  while (std::getline(f, line))
    if (line.rfind("rows ", 0) == 0) n += atol(line.c_str() + 5);
  return n;
}

struct tRig {
  fs::path dir;
  std::string bin, ulx;
  long n = 0;                          // rows per table
  std::vector<std::string> env;        // the unload's settings, PARALLELISM aside
  bool ok = true;
};

// argv under `strace -f -c -e trace=futex` into szSummary.
std::vector<std::string> vTraced(const std::vector<std::string>& argv, const std::string& szSummary) {
  std::vector<std::string> a = {kStrace, "-f", "-c", "-e", "trace=futex", "-o", szSummary};
  a.insert(a.end(), argv.begin(), argv.end());
  return a;
}

// One ulx run at PARALLELISM iPar; every table's data file must hold n
// rows. szSummary (non-empty): under strace.
tChild rUlx(tRig& r, int iPar, const std::string& szSummary = "") {
  fs::remove_all(r.dir / "out");
  fs::create_directories(r.dir / "out");
  std::vector<std::string> env = r.env;
  env.push_back("PARALLELISM=" + std::to_string(iPar));
  std::vector<std::string> argv = {r.ulx, "scott/tiger@bench", "unload"};
  if (!szSummary.empty()) argv = vTraced(argv, szSummary);
  tChild c = rRun(argv, env, (r.dir / "ulx.txt").string(), r.dir.string());
  bool bRows = true;
  for (int k = 0; k < kTables; k++) bRows = bRows && iLines((r.dir / "out" / (sTable(k) + ".dat")).string()) == r.n;
  if (!c.ok || !bRows) {
    fprintf(stderr, "ulx P=%d%s: ok %d, row counts %s\n", iPar, szSummary.empty() ? "" : " (traced)", c.ok,
            bRows ? "equal" : "differ");
    r.ok = false;
  }
  return c;
}

// The 8 fetch-only clients at once, each on its own table.
tChild rFetch8(tRig& r, long iArray, const std::string& szSummary = "") {
  std::string cmd;
  for (int k = 0; k < kTables; k++) {
    cmd += "'" + r.bin + "/bench/unload-fetch-only' scott/tiger@bench " + sTable(k) + " " + std::to_string(iArray) +
           " 'select /*+  */ T1.* from \"SCOTT\".\"" + sTable(k) + "\" T1' & ";
  }
  cmd += "wait";
  std::vector<std::string> argv = {"/bin/sh", "-c", cmd};
  if (!szSummary.empty()) argv = vTraced(argv, szSummary);
  std::string out = (r.dir / "fetch.txt").string();
  tChild c = rRun(argv, r.env, out, r.dir.string());
  long iRows = iFetchedRows(out);
  if (!c.ok || iRows != kTables * r.n) {
    fprintf(stderr, "fetch-only x8%s: ok %d, rows %ld of %ld\n", szSummary.empty() ? "" : " (traced)", c.ok, iRows,
            kTables * r.n);
    r.ok = false;
  }
  return c;
}

void BM_UnloadParallelTables(benchmark::State& state) {
  const char* szRows = getenv("QM_UNLOAD_PAR_ROWS");
  const char* szRepeat = getenv("QM_UNLOAD_PAR_REPEAT");
  tRig r;
  r.n = szRows != nullptr && atol(szRows) > 0 ? atol(szRows) : 125000;
  const int iRepeat = szRepeat != nullptr && atoi(szRepeat) > 0 ? atoi(szRepeat) : 3;
  char tmpl[] = "/tmp/bench-parXXXXXX";
  r.dir = mkdtemp(tmpl);
  std::vector<std::string> tables;
  std::string list;
  for (int k = 0; k < kTables; k++) {
    tables.push_back(sTable(k));
    list += (k > 0 ? "," : "") + sTable(k);
  }
  std::string db = benchlineitem::sMakeDatabaseTables(r.dir, r.n, tables);
  r.bin = QM_BENCH_BINARY_DIR;
  r.ulx = r.bin + "/ulx/ulx";
  std::ofstream(r.dir / "aliases") << "bench=" << db << "\n";
  std::string trace = (r.dir / "trace.log").string();
  r.env = {"LD_LIBRARY_PATH=" + r.bin + "/ociserver/lib", "OCISERVER_ALIASES=" + (r.dir / "aliases").string(),
           "OUTPUT=" + (r.dir / "out").string(), "FILETRACE=" + trace, "EXEC_PLUS=sqlplus",
           // As bench_unload: the stand-in reads its file with system calls.
           "OCISERVER_MMAP_SIZE=0"};
  fs::create_directories(r.dir / "out");
  tChild inst = rRun({r.ulx, "scott/tiger@bench", "install"}, r.env, (r.dir / "install.txt").string(), r.dir.string());
  r.ok = inst.ok;
  // The default settings: no BIND_SIZE, no BULK_SIZE.
  for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                        "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1"})
    r.env.push_back(e);
  r.env.push_back("LISTTABLE=" + list);
  tChild p8, p1, fetch8;
  long iArray = 0;
  for (int i = 0; i < iRepeat && r.ok; i++) {
    fs::remove(trace);
    vKeepBest(&p8, rUlx(r, 8));
    // Every unit of the P=8 run fetches with the same array size.
    if (iArray == 0) iArray = iTracedArraySize(trace, sTable(0));
    if (iArray <= 0) {
      fprintf(stderr, "no array size in the trace %s\n", trace.c_str());
      r.ok = false;
      break;
    }
    vKeepBest(&fetch8, rFetch8(r, iArray));
    vKeepBest(&p1, rUlx(r, 1));
  }
  // The futex calls: one traced run of each.
  long aFutex[3] = {-1, -1, -1};
  const bool bStrace = fs::exists(kStrace);
  if (r.ok && bStrace) {
    const std::string s8 = (r.dir / "strace8.txt").string(), s1 = (r.dir / "strace1.txt").string(),
                      sf = (r.dir / "stracef.txt").string();
    rUlx(r, 8, s8);
    rUlx(r, 1, s1);
    rFetch8(r, iArray, sf);
    aFutex[0] = iFutexCalls(s8);
    aFutex[1] = iFutexCalls(s1);
    aFutex[2] = iFutexCalls(sf);
  }
  fprintf(stderr, "futex calls: %s; voluntary context switches: the children's resource use\n",
          bStrace ? "strace -f -c -e trace=futex (a traced run of each)" : "not counted (no strace on the machine)");
  for (auto _ : state) {
  }
  if (!r.ok) state.SkipWithError("a run failed or the row counts differ");
  const double dRows = static_cast<double>(kTables) * r.n;
  state.counters["rows"] = dRows;
  state.counters["array"] = iArray;
  state.counters["P8_rows_s"] = dRows / p8.wall;
  state.counters["P1_rows_s"] = dRows / p1.wall;
  state.counters["fetch8_rows_s"] = dRows / fetch8.wall;
  state.counters["P8_vs_fetch8"] = fetch8.wall / p8.wall;
  state.counters["P8_vs_P1"] = p1.wall / p8.wall;
  // Cores in use on average (CPU over wall time): the fetch-only clients'
  // figure is what the machine gave this run; below 8 the P8_vs_P1 goal is
  // out of reach whatever ulx does (other work on the cores).
  state.counters["P8_cores"] = p8.cpu / p8.wall;
  state.counters["P1_cores"] = p1.cpu / p1.wall;
  state.counters["fetch8_cores"] = fetch8.cpu / fetch8.wall;
  state.counters["P8_cpu_s"] = p8.cpu;
  state.counters["P1_cpu_s"] = p1.cpu;
  state.counters["fetch8_cpu_s"] = fetch8.cpu;
  if (bStrace) {
    state.counters["P8_futex"] = aFutex[0];
    state.counters["P1_futex"] = aFutex[1];
    state.counters["fetch8_futex"] = aFutex[2];
  }
  state.counters["P8_vcsw"] = p8.nvcsw;
  state.counters["P1_vcsw"] = p1.nvcsw;
  state.counters["fetch8_vcsw"] = fetch8.nvcsw;
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) state.counters["load1"] = load[0];
  std::error_code ec;
  if (getenv("QM_UNLOAD_KEEP") == nullptr) {
    fs::remove_all(r.dir, ec);
  } else {
    fprintf(stderr, "kept in %s\n", r.dir.c_str());
  }
}

}  // namespace

BENCHMARK(BM_UnloadParallelTables)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
