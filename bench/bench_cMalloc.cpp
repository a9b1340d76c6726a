// The counted allocator against the C library, in the same run: batches of
// blocks of mixed sizes (16 to 4096 bytes) allocated and then freed, through
// pvMallocCnt/vFreeCnt, through calloc/free (the same zero-filled contract)
// and through malloc/free, on one thread and on four threads at once. Each
// benchmark reports the three figures (nanoseconds per allocate-and-free
// pair) and the ratios counted / calloc and counted / malloc.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"

namespace {

constexpr int kBatch = 1000;
constexpr int kRounds = 200;

using tClock = std::chrono::steady_clock;

double dNs(tClock::time_point a, tClock::time_point b) {
  return std::chrono::duration<double, std::nano>(b - a).count();
}

// Sizes from 16 to 4096 bytes, the same sequence on both sides.
size_t iSize(int i) { return 16u << (i % 9); }

// One thread's work; returns nanoseconds.
double dCounted(cMalloc* m) {
  std::vector<void*> p(kBatch);
  auto t0 = tClock::now();
  for (int r = 0; r < kRounds; r++) {
    for (int i = 0; i < kBatch; i++) p[i] = pvMallocCnt(m, iSize(i + r));
    for (int i = 0; i < kBatch; i++) vFreeCnt(m, p[i]);
  }
  return dNs(t0, tClock::now());
}

double dPlain(bool bZero) {
  std::vector<void*> p(kBatch);
  auto t0 = tClock::now();
  for (int r = 0; r < kRounds; r++) {
    for (int i = 0; i < kBatch; i++) {
      p[i] = bZero ? calloc(1, iSize(i + r)) : malloc(iSize(i + r));
      benchmark::DoNotOptimize(p[i]);
    }
    for (int i = 0; i < kBatch; i++) free(p[i]);
  }
  return dNs(t0, tClock::now());
}

void vReport(benchmark::State& state, double dOurs, double dCalloc, double dMalloc,
             int iThreads) {
  double n = static_cast<double>(state.iterations()) * kRounds * kBatch * iThreads;
  state.counters["counted_ns"] = dOurs / n;
  state.counters["calloc_ns"] = dCalloc / n;
  state.counters["malloc_ns"] = dMalloc / n;
  state.counters["ratio_calloc"] = dCalloc > 0 ? dOurs / dCalloc : 0;
  state.counters["ratio_malloc"] = dMalloc > 0 ? dOurs / dMalloc : 0;
}

// Wall time of iThreads threads running fn at once, times the threads.
template <class F>
double dThreads(int iThreads, F fn) {
  auto t0 = tClock::now();
  std::vector<std::thread> th;
  for (int t = 0; t < iThreads; t++) th.emplace_back(fn);
  for (auto& t : th) t.join();
  return dNs(t0, tClock::now()) * iThreads;
}

void BM_CountedVsMalloc(benchmark::State& state) {
  cSingleton* o = nullptr;
  if (rcSingleton(&o) != 0) abort();
  int iThreads = static_cast<int>(state.range(0));
  double dOurs = 0, dCalloc = 0, dMalloc = 0;
  for (auto _ : state) {
    double a = dThreads(iThreads, [o] { dCounted(o->oMalloc); });
    double b = dThreads(iThreads, [] { dPlain(true); });
    double c = dThreads(iThreads, [] { dPlain(false); });
    dOurs += a;
    dCalloc += b;
    dMalloc += c;
    state.SetIterationTime((a + b + c) / iThreads / 1e9);
  }
  vReport(state, dOurs, dCalloc, dMalloc, iThreads);
  vSingleton(&o);
}
BENCHMARK(BM_CountedVsMalloc)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
