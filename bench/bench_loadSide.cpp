// The load side as a whole road and at scale.
//
// BM_LoadRoad: `ulx unload` of the lineitem-like table (1,000,000 rows, or
// QM_LOAD_ROWS) with its load side, then `orv /d <out> /pa 8 /m sqlldr /i
// grep /c _make.csh` with the stand-in loader and SQL client, into an empty
// copy. Figures: the unload's and the load's seconds and rows per second
// side by side; the target's row count must equal the source's.
//
// BM_ScriptScaling: 100, 1,000 and 5,000 small tables unloaded with their
// load side; the time the load side took comes from the trace line
// "[LoadSide] <n> loader lines, <s> s". Figures: that time per size and its
// ratios between sizes, next to the ratios of the table counts (10 and 5):
// about equal ratios mean the load side grows linearly. The whole runs'
// ratios stand beside them.
// BM_DependencyScriptScaling: the same with a primary key, an index, a
// check and a trigger on every table and MNGSCROUT F800, so that the load
// side also writes every table's dependency scripts (the script maker's
// reads and writes count in the same traced time).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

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

long iCount(const std::string& db, const std::string& table) {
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

std::string sBin() { return QM_BENCH_BINARY_DIR; }

// The environment of the runs in dir: the stand-in, its aliases, the
// output directory and the unload's settings.
std::vector<std::string> vEnv(const fs::path& dir, const std::string& szTables) {
  return {"LD_LIBRARY_PATH=" + sBin() + "/ociserver/lib",
          "OCISERVER_ALIASES=" + (dir / "aliases").string(),
          "PATH=" + sBin() + "/bin:/usr/bin:/bin",
          "OUTPUT=" + (dir / "out").string(),
          "FILETRACE=" + (dir / "trace.log").string(),
          "OCISERVER_MMAP_SIZE=0",
          "LOADMETHOD=APPEND",
          "TERMINATOR=,",
          "ENCLOSER=\"",
          "DISCRETE=1",
          "EXEC_PLUS=sqlplus",
          "EXEC_LOAD=sqlldr",
          "DST_INFO=scott/tiger@dst",
          "MAXLONGSIZE=1000",
          "EXTNAMEBLOB=blb",
          "EXTNAMECLOB=clb",
          "ROWS=1",
          "BIND_SIZE=16M",
          "BULK_SIZE=1000",
          "LISTTABLE=" + szTables};
}

void vRemove(const fs::path& dir) {
  const char* szKeep = getenv("QM_LOAD_KEEP");
  if (szKeep != nullptr && szKeep[0] == '1') {
    fprintf(stderr, "kept in %s\n", dir.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

void BM_LoadRoad(benchmark::State& state) {
  const char* szRows = getenv("QM_LOAD_ROWS");
  const long n = szRows != nullptr ? atol(szRows) : 1000000;
  tChild unl, load;
  long iLoaded = -1;
  bool ok = false;
  for (auto _ : state) {
    char tmpl[] = "/tmp/bench-loadsideXXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "dst");
    fs::create_directories(dir / "out");
    std::string src = benchlineitem::sMakeDatabase(dir / "src", n);
    std::string dst = benchlineitem::sMakeDatabase(dir / "dst", 0);
    std::ofstream(dir / "aliases") << "src=" << src << "\ndst=" << dst << "\n";
    std::vector<std::string> env = vEnv(dir, "LINEITEM");
    const std::string ulx = sBin() + "/ulx/ulx";
    tChild inst = rRun({ulx, "scott/tiger@src", "install"}, env, (dir / "install.txt").string(), dir.string());
    unl = rRun({ulx, "scott/tiger@src", "unload"}, env, (dir / "unload.txt").string(), dir.string());
    load = rRun({sBin() + "/orv/orv", "/d", (dir / "out").string(), "/pa", "8", "/m", "sqlldr", "/i", "grep", "/c",
                 "_make.csh"},
                env, (dir / "orv.txt").string(), dir.string());
    iLoaded = iCount(dst, "LINEITEM");
    ok = inst.ok && unl.ok && load.ok && iLoaded == n;
    if (!ok)
      fprintf(stderr, "install %d unload %d orv %d rows %ld of %ld (%s)\n", inst.ok, unl.ok, load.ok, iLoaded, n,
              dir.c_str());
    else
      vRemove(dir);
  }
  if (!ok) state.SkipWithError("a run failed or the target's row count differs");
  state.counters["rows"] = n;
  state.counters["unload_s"] = unl.wall;
  state.counters["load_s"] = load.wall;
  state.counters["unload_rows_s"] = n / unl.wall;
  state.counters["load_rows_s"] = n / load.wall;
  state.counters["load_over_unload"] = load.wall / unl.wall;
}

// The load side's seconds from the trace, -1 without its line.
double dTracedLoadSide(const fs::path& trace) {
  std::ifstream f(trace);
  std::string line;
  double d = -1;
  while (std::getline(f, line)) {
    size_t p = line.find("[LoadSide] ");
    size_t q = line.find(" loader lines, ");
    if (p != std::string::npos && q != std::string::npos) d = atof(line.c_str() + q + 15);
  }
  return d;
}

// One size of the scaling run: n tables of one row each.
struct tScale {
  long n = 0;
  double scripts = 1e30, run = 1e30;  // the fastest of the runs
  bool ok = false;
};

tScale rScale(long n, bool bDeps) {
  tScale r;
  r.n = n;
  char tmpl[] = "/tmp/bench-scriptsXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  fs::create_directories(dir / "out");
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  ocifx::addWorkTabObjects(fx);
  std::string list;
  char name[16];
  for (long i = 1; i <= n; i++) {
    snprintf(name, sizeof name, "T%05ld", i);
    ocifx::Table& t = fx.table("SCOTT", name).column("ID", "NUMBER(10)");
    if (!bDeps) t.rows({{static_cast<long long>(i)}});
    if (bDeps) {
      t.column("V", "NUMBER(10)").rows({{static_cast<long long>(i), static_cast<long long>(i)}});
      t.primaryKey("PK_" + std::string(name), {"ID"})
          .index("IX_" + std::string(name), {"V"})
          .check("CK_" + std::string(name), "ID > 0");
      fx.trigger("SCOTT", "TR_" + std::string(name), name);
    }
    list += (list.empty() ? "" : ",") + std::string(name);
  }
  std::string db = (dir / "src.sqlite").string();
  fx.build(db);
  std::ofstream(dir / "aliases") << "src=" << db << "\ndst=" << db << "\n";
  std::vector<std::string> env = vEnv(dir, list);
  env.push_back("PARALLELISM=8");
  if (bDeps) env.push_back("MNGSCROUT=F800");
  const std::string ulx = sBin() + "/ulx/ulx";
  tChild inst = rRun({ulx, "scott/tiger@src", "install"}, env, (dir / "install.txt").string(), dir.string());
  bool okRuns = true;
  // Three runs, the fastest counts: the first warms the file cache.
  for (int rep = 0; rep < 3; rep++) {
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    fs::remove(dir / "trace.log");
    tChild c = rRun({ulx, "scott/tiger@src", "unload"}, env, (dir / "unload.txt").string(), dir.string());
    const double d = dTracedLoadSide(dir / "trace.log");
    okRuns = okRuns && c.ok && d >= 0;
    if (c.wall < r.run) r.run = c.wall;
    if (d >= 0 && d < r.scripts) r.scripts = d;
  }
  r.ok = inst.ok && okRuns;
  if (!r.ok) {
    fprintf(stderr, "%ld tables: install %d runs %d (%s)\n", n, inst.ok, okRuns, dir.c_str());
  } else {
    vRemove(dir);
  }
  return r;
}

void vScaling(benchmark::State& state, bool bDeps) {
  tScale a, b, c;
  for (auto _ : state) {
    a = rScale(100, bDeps);
    b = rScale(1000, bDeps);
    c = rScale(5000, bDeps);
  }
  if (!a.ok || !b.ok || !c.ok) state.SkipWithError("a run failed");
  state.counters["scripts_100_ms"] = a.scripts * 1e3;
  state.counters["scripts_1000_ms"] = b.scripts * 1e3;
  state.counters["scripts_5000_ms"] = c.scripts * 1e3;
  // Linear growth gives about 10 and 5.
  state.counters["ratio_1000_100"] = a.scripts > 0 ? b.scripts / a.scripts : 0;
  state.counters["ratio_5000_1000"] = b.scripts > 0 ? c.scripts / b.scripts : 0;
  state.counters["run_5000_s"] = c.run;
  state.counters["run_ratio_1000_100"] = b.run / a.run;
  state.counters["run_ratio_5000_1000"] = c.run / b.run;
}

void BM_ScriptScaling(benchmark::State& state) { vScaling(state, false); }
void BM_DependencyScriptScaling(benchmark::State& state) { vScaling(state, true); }

}  // namespace

BENCHMARK(BM_LoadRoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ScriptScaling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_DependencyScriptScaling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
