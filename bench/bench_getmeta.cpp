// The whole `ulx getmeta` on generated schemas of 100, 1,000 and 5,000
// tables (or the sizes in QM_GETMETA_TABLES, comma-separated, ascending),
// in the same run, getmeta three times on each (the median run counts).
// Each table has a primary key, a foreign key to the table
// before it, a unique key, a check, a default, two indexes, a grant and a
// comment-worthy mix of types; every tenth table is range-partitioned by
// date (three partitions) with a local index. Figures: the seconds of each
// run (wall and processor), the seconds per table, and the ratio of each time to the time of the
// size before it beside the ratio of the sizes (linear growth: the two
// ratios agree). The script must exist after each run (the run fails
// otherwise). It runs whatever sections of getmeta exist.
//
// Goal (checked by reading, not asserted): time per table flat as the
// schema grows (each ratio of times within about 1.3 of the ratio of sizes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "benchChild.h"
#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"

namespace {

namespace fs = std::filesystem;
using benchchild::rRun;
using benchchild::tChild;

std::vector<long> vSizes() {
  std::vector<long> v;
  const char* sz = getenv("QM_GETMETA_TABLES");
  std::stringstream in(sz != nullptr && *sz != '\0' ? sz : "100,1000,5000");
  std::string item;
  while (std::getline(in, item, ','))
    if (atol(item.c_str()) > 0) v.push_back(atol(item.c_str()));
  return v;
}

std::string sName(const char* szPrefix, long i) {
  char sz[32];
  snprintf(sz, sizeof sz, "%s%05ld", szPrefix, i);
  return sz;
}

// The schema of n tables, built into dir/bench.sqlite.
std::string sMakeDatabase(const fs::path& dir, long n) {
  std::string db = (dir / "bench.sqlite").string();
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger").user("HR", "hr");
  ocifx::addWorkTabObjects(fx);
  for (long i = 1; i <= n; i++) {
    std::string t = sName("T", i);
    ocifx::Table& tab = fx.table("SCOTT", t);
    tab.column("ID", "NUMBER(10)", false)
        .column("PARENT_ID", "NUMBER(10)")
        .column("CODE", "VARCHAR2(20)", false)
        .column("AMOUNT", "NUMBER(12,2)", true, "0")
        .column("CREATED", "DATE", false)
        .column("NOTE", "VARCHAR2(200 CHAR)")
        .primaryKey(sName("PK_T", i), {"ID"})
        .unique(sName("UK_T", i), {"CODE"})
        .check(sName("CK_T", i), "AMOUNT >= 0")
        .index(sName("IX_TC", i), {"CREATED"})
        .index(sName("IX_TU", i), {"upper(\"CODE\")"});
    if (i > 1) tab.foreignKey(sName("FK_T", i), {"PARENT_ID"}, sName("T", i - 1), {"ID"});
    if (i % 10 == 0) {
      std::string ix = sName("IX_TL", i);
      tab.partitionBy("RANGE", {"CREATED"})
          .partition("P2023", ocifx::dateBound(2024, 1, 1))
          .partition("P2024", ocifx::dateBound(2025, 1, 1))
          .partition("PMAX", "MAXVALUE")
          .index(ix, {"CREATED", "ID"})
          .partitionIndex(ix, "LOCAL");
    }
    fx.grant("SCOTT", t, "HR", "SELECT");
  }
  fx.build(db);
  return db;
}

constexpr int kRunsPerSize = 3;

struct tOneSize {
  long n = 0;
  double build = 0;
  tChild run;
  bool bScript = false;
};

tOneSize rGetmeta(long n) {
  tOneSize r;
  r.n = n;
  char tmpl[] = "/tmp/bench-getmetaXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  double t0 = benchchild::dNow();
  std::string db = sMakeDatabase(dir, n);
  r.build = benchchild::dNow() - t0;
  std::string bin = QM_BENCH_BINARY_DIR;
  std::string ulx = bin + "/ulx/ulx";
  fs::create_directories(dir / "out");
  std::ofstream(dir / "aliases") << "bench=" << db << "\n";
  std::vector<std::string> env = {"LD_LIBRARY_PATH=" + bin + "/ociserver/lib",
                                  "OCISERVER_ALIASES=" + (dir / "aliases").string(),
                                  "OUTPUT=" + (dir / "out").string(),
                                  "FILETRACE=" + (dir / "trace.log").string(),
                                  "EXEC_PLUS=sqlplus",
                                  "FILEMETA=meta.sql",
                                  "FEEDBACK=0"};
  tChild inst = rRun({ulx, "scott/tiger@bench", "install"}, env, (dir / "install.txt").string(), dir.string());
  // Three runs of the same schema; the figures are the median run's (by
  // wall time), so that one run slowed by the machine's load does not count.
  std::vector<tChild> vRuns;
  for (int k = 0; inst.ok && k < kRunsPerSize; k++) {
    fs::remove(dir / "out" / "meta.sql");
    vRuns.push_back(rRun({ulx, "scott/tiger@bench", "getmeta"}, env, (dir / "getmeta.txt").string(), dir.string()));
    if (!vRuns.back().ok || !fs::is_regular_file(dir / "out" / "meta.sql")) break;
  }
  bool bAll = static_cast<int>(vRuns.size()) == kRunsPerSize;
  for (const tChild& c : vRuns) bAll = bAll && c.ok;
  if (bAll) {
    std::sort(vRuns.begin(), vRuns.end(), [](const tChild& a, const tChild& b) { return a.wall < b.wall; });
    r.run = vRuns[vRuns.size() / 2];
  }
  r.bScript = bAll && fs::is_regular_file(dir / "out" / "meta.sql");
  if (!r.bScript) fprintf(stderr, "getmeta on %ld tables failed; its output is in %s\n", n, dir.c_str());
  std::error_code ec;
  // QM_GETMETA_KEEP (any value) keeps the database and the script for a
  // profiler run of the same schema.
  if (r.bScript && getenv("QM_GETMETA_KEEP") != nullptr)
    fprintf(stderr, "getmeta on %ld tables: kept in %s\n", n, dir.c_str());
  else if (r.bScript)
    fs::remove_all(dir, ec);
  return r;
}

void BM_GetmetaByTables(benchmark::State& state) {
  std::vector<tOneSize> runs;
  for (auto _ : state) {
    runs.clear();
    for (long n : vSizes()) runs.push_back(rGetmeta(n));
  }
  bool bOk = !runs.empty();
  for (size_t k = 0; k < runs.size(); k++) {
    const tOneSize& r = runs[k];
    bOk = bOk && r.bScript;
    std::string n = std::to_string(r.n);
    state.counters["t" + n + "_s"] = r.run.wall;
    state.counters["t" + n + "_cpu_s"] = r.run.cpu;
    state.counters["t" + n + "_ms_per_table"] = r.run.wall * 1000 / static_cast<double>(r.n);
    state.counters["t" + n + "_rss_MB"] = r.run.maxrss_kb / 1024.0;
    state.counters["build" + n + "_s"] = r.build;
    if (k > 0 && runs[k - 1].run.wall > 0) {
      std::string m = std::to_string(runs[k - 1].n);
      state.counters["ratio_t" + n + "_t" + m] = r.run.wall / runs[k - 1].run.wall;
      if (runs[k - 1].run.cpu > 0) state.counters["ratio_cpu" + n + "_cpu" + m] = r.run.cpu / runs[k - 1].run.cpu;
      state.counters["ratio_n" + n + "_n" + m] = static_cast<double>(r.n) / static_cast<double>(runs[k - 1].n);
    }
  }
  if (!bOk) state.SkipWithError("a getmeta run failed or wrote no script");
}

}  // namespace

BENCHMARK(BM_GetmetaByTables)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
