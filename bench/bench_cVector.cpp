// The growing array against the standard library, in the same run: sorting
// 1,000,000 rows (vSortVector against std::sort) and searching each of
// 1,000,000 keys (lpSearchVector against std::lower_bound), with the same
// comparator function on the same data. Each benchmark reports both figures
// (milliseconds per pass) and the ratio array / standard library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "qmLibs/cVector.h"

namespace {

constexpr uint32_t kRows = 1000000;

struct tRow {
  uint64_t iKey;
  uint64_t iPayload;
};

// The one comparator both sides use. Kept out of line so that neither side
// gets a comparison the other cannot have.
__attribute__((noinline)) int iCmpRow(const void* a, const void* b) {
  uint64_t x = static_cast<const tRow*>(a)->iKey, y = static_cast<const tRow*>(b)->iKey;
  return x < y ? -1 : x > y ? 1 : 0;
}

std::vector<tRow> vecMakeRows() {
  std::mt19937_64 rng(20240601);
  std::vector<tRow> rows(kRows);
  for (uint32_t i = 0; i < kRows; i++) rows[i] = {rng(), i};
  return rows;
}

cVector* oMakeVector(const std::vector<tRow>& rows) {
  cVector* o = nullptr;
  void* rCur = nullptr;
  if (rcVector(&o, sizeof(tRow), kRows, 0, &rCur) != 0) abort();
  memcpy(rCur, rows.data(), rows.size() * sizeof(tRow));
  return o;
}

using tClock = std::chrono::steady_clock;

double dMs(tClock::time_point a, tClock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void vReport(benchmark::State& state, double dOurs, double dStd, const char* szOurs,
             const char* szStd) {
  double n = static_cast<double>(state.iterations());
  state.counters[szOurs] = dOurs / n;
  state.counters[szStd] = dStd / n;
  state.counters["ratio"] = dStd > 0 ? dOurs / dStd : 0;
}

void BM_SortVsStdSort(benchmark::State& state) {
  const std::vector<tRow> rows = vecMakeRows();
  double dOurs = 0, dStd = 0;
  for (auto _ : state) {
    cVector* o = oMakeVector(rows);
    std::vector<tRow> ref = rows;
    auto t0 = tClock::now();
    vSortVector(o, iCmpRow);
    auto t1 = tClock::now();
    std::sort(ref.begin(), ref.end(), [](const tRow& a, const tRow& b) { return iCmpRow(&a, &b) < 0; });
    auto t2 = tClock::now();
    dOurs += dMs(t0, t1);
    dStd += dMs(t1, t2);
    state.SetIterationTime(dMs(t0, t2) / 1000.0);
    // Keys are distinct, so both sorts give the same bytes.
    if (memcmp(lpGetTableVector(o), ref.data(), ref.size() * sizeof(tRow)) != 0) {
      state.SkipWithError("the two sorts disagree");
    }
    vVector(&o);
  }
  vReport(state, dOurs, dStd, "vSortVector_ms", "std::sort_ms");
}
BENCHMARK(BM_SortVsStdSort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchVsLowerBound(benchmark::State& state) {
  std::vector<tRow> rows = vecMakeRows();
  cVector* o = oMakeVector(rows);
  vSortVector(o, iCmpRow);
  std::sort(rows.begin(), rows.end(), [](const tRow& a, const tRow& b) { return iCmpRow(&a, &b) < 0; });
  // Keys in random order, each present.
  std::vector<tRow> keys = rows;
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
  double dOurs = 0, dStd = 0;
  for (auto _ : state) {
    uint64_t iFoundOurs = 0, iFoundStd = 0;
    auto t0 = tClock::now();
    for (const tRow& k : keys) {
      iFoundOurs += lpSearchVector(o, iCmpRow, &k) != nullptr;
    }
    auto t1 = tClock::now();
    for (const tRow& k : keys) {
      auto it = std::lower_bound(rows.begin(), rows.end(), k,
                                 [](const tRow& a, const tRow& b) { return iCmpRow(&a, &b) < 0; });
      iFoundStd += it != rows.end() && iCmpRow(&*it, &k) == 0;
    }
    auto t2 = tClock::now();
    dOurs += dMs(t0, t1);
    dStd += dMs(t1, t2);
    state.SetIterationTime(dMs(t0, t2) / 1000.0);
    if (iFoundOurs != kRows || iFoundStd != kRows) state.SkipWithError("a key was not found");
  }
  vReport(state, dOurs, dStd, "lpSearchVector_ms", "std::lower_bound_ms");
  vVector(&o);
}
BENCHMARK(BM_SearchVsLowerBound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
