// Speed of the unload engine's value converters beside std::to_chars in the
// same run. Each benchmark times our form and its peer over the same values,
// alternating in one loop, and reports both in ns per value and their ratio:
//   Int      iFormatInt64 against to_chars(int64)          (goal: ratio <= 1.2)
//   Double   iFormatExpTrimmed (the "%.*E" form of a NUMBER fetched as a
//            double, 13 and 15 digits) against the shortest
//            to_chars(double) (goal: <= 1.0)
//   Scaled   NUMBER(9,2) through the integer path (iFormatScaled: scaled,
//            formatted, point inserted, checked to round trip) against the
//            double path to_chars(double, fixed, 2)        (goal: <= 0.5)
// and the whole converters (fetch array to output buffer) for the variable
// format.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <random>
#include <vector>

#include "qmLibs/cCache.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmValueConv.h"

namespace {

using tClock = std::chrono::steady_clock;
constexpr size_t kN = 4096;

std::vector<int64_t> vInts() {
  std::mt19937_64 g(1);
  std::vector<int64_t> v(kN);
  for (size_t i = 0; i < kN; ++i) {
    int iDigits = 1 + static_cast<int>(g() % 18);
    int64_t m = 1;
    for (int k = 0; k < iDigits; ++k) m *= 10;
    v[i] = static_cast<int64_t>(g() % static_cast<uint64_t>(m)) * (g() % 2 ? 1 : -1);
  }
  return v;
}
// Values as a NUMBER column holds them: decimals of 1 to 9 significant
// digits at exponents from -20 to 20 (the double nearest to each).
std::vector<double> vDoubles() {
  std::mt19937_64 g(2);
  std::vector<double> v(kN);
  char a[64];
  for (size_t i = 0; i < kN; ++i) {
    int iDigits = 1 + static_cast<int>(g() % 9);
    uint64_t m = 1 + g() % 999999999;
    snprintf(a, sizeof a, "%s%.*se%d", g() % 2 ? "-" : "", iDigits, std::to_string(m).c_str(),
             static_cast<int>(g() % 41) - 20);
    v[i] = strtod(a, nullptr);
  }
  return v;
}
std::vector<double> vScaled() {
  std::mt19937_64 g(3);
  std::vector<double> v(kN);
  for (size_t i = 0; i < kN; ++i)
    v[i] = static_cast<double>(static_cast<int64_t>(g() % 199999999) - 99999999) / 100.0;
  return v;
}

// Runs ours and the peer alternately over the values; counters in ns per value.
template <typename Ours, typename Peer>
void vPair(benchmark::State& state, size_t n, Ours fOurs, Peer fPeer) {
  double dOurs = 0, dPeer = 0;
  size_t iSink = 0;
  for (auto _ : state) {
    auto t0 = tClock::now();
    iSink += fPeer();
    auto t1 = tClock::now();
    iSink += fOurs();
    auto t2 = tClock::now();
    dPeer += std::chrono::duration<double, std::nano>(t1 - t0).count();
    dOurs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(iSink);
  double iValues = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["ours_ns"] = dOurs / iValues;
  state.counters["to_chars_ns"] = dPeer / iValues;
  state.counters["ratio"] = dOurs / dPeer;
}

void BM_Int(benchmark::State& state) {
  static const std::vector<int64_t> v = vInts();
  char a[32];
  vPair(
      state, kN,
      [&] {
        size_t s = 0;
        for (int64_t x : v) s += iFormatInt64(a, x) + static_cast<unsigned char>(a[0]);
        return s;
      },
      [&] {
        size_t s = 0;
        for (int64_t x : v)
          s += static_cast<size_t>(std::to_chars(a, a + 32, x).ptr - a) + static_cast<unsigned char>(a[0]);
        return s;
      });
}
BENCHMARK(BM_Int);

// The exponent form with iDigits after the point (13: NUMBER(13,24) or
// FLOAT(43); 15: FLOAT(49), where the shortest form cannot stand in for
// the rounded digits and the exact ones are made).
void vDouble(benchmark::State& state, uint32_t iDigits) {
  static const std::vector<double> v = vDoubles();
  char a[64];
  vPair(
      state, kN,
      [&] {
        size_t s = 0;
        for (double x : v) s += iFormatExpTrimmed(a, x, iDigits) + static_cast<unsigned char>(a[0]);
        return s;
      },
      [&] {
        size_t s = 0;
        for (double x : v)
          s += static_cast<size_t>(std::to_chars(a, a + 64, x).ptr - a) + static_cast<unsigned char>(a[0]);
        return s;
      });
}
void BM_Double13(benchmark::State& state) { vDouble(state, 13); }
void BM_Double15(benchmark::State& state) { vDouble(state, 15); }
BENCHMARK(BM_Double13);
BENCHMARK(BM_Double15);

void BM_Scaled(benchmark::State& state) {
  static const std::vector<double> v = vScaled();
  char a[400];
  vPair(
      state, kN,
      [&] {
        size_t s = 0;
        for (double x : v) s += iFormatScaled(a, x, 2) + static_cast<unsigned char>(a[0]);
        return s;
      },
      [&] {
        size_t s = 0;
        for (double x : v)
          s += static_cast<size_t>(std::to_chars(a, a + 400, x, std::chars_format::fixed, 2).ptr - a) +
               static_cast<unsigned char>(a[0]);
        return s;
      });
}
BENCHMARK(BM_Scaled);

// The whole converter: one column of kN rows from its fetch array into an
// output cache, as the row formatter calls it.
void vConverter(benchmark::State& state, int16_t p, int8_t s, bool bDouble) {
  tC1021Settings rSet{};
  tUnitLayout u{};
  u.pSet = &rSet;
  rcSingleton(&u.oSingleton);
  rcVector(&u.poColAttr, sizeof(tUnitColumn), 10, 0);
  void* pv = nullptr;
  rcAddNumBulkNeeded(u.poColAttr, 1, &pv);
  vAddNumRowsVector(u.poColAttr, 1);
  tUnitColumn* r = static_cast<tUnitColumn*>(pv);
  memset(r, 0, sizeof *r);
  r->iType = 2;
  r->iPrecision = p;
  r->iScale = s;
  rcLayoutColumns(&u);
  std::vector<double> v = bDouble ? vDoubles() : vScaled();
  std::vector<uint8_t> aVal(kN * r->iStride);
  std::vector<sb2> aInd(kN, 0);
  for (size_t i = 0; i < kN; ++i) memcpy(aVal.data() + i * r->iStride, &v[i], 8);
  r->pValues = aVal.data();
  r->pInd = aInd.data();
  cCache* oCache = nullptr;
  rcCache(&oCache, kN * 64);
  tBufWriter b;
  vCacheBufWriter(&b, oCache);
  char a[64];
  vPair(
      state, kN,
      [&] {
        oCache->iPos = 0;
        for (uint32_t i = 0; i < kN; ++i) r->rcConv(&u, r, i, &b, 0);
        return static_cast<size_t>(oCache->iPos);
      },
      [&] {
        size_t n = 0;
        for (double x : v) n += static_cast<size_t>(std::to_chars(a, a + 64, x).ptr - a);
        return n;
      });
  vCache(&oCache);
  vVector(&u.poColAttr);
  vSingleton(&u.oSingleton);
}
void BM_ConvNumber9_2(benchmark::State& state) { vConverter(state, 9, 2, false); }
void BM_ConvFloat49(benchmark::State& state) { vConverter(state, 49, -127, true); }
BENCHMARK(BM_ConvNumber9_2);
BENCHMARK(BM_ConvFloat49);

}  // namespace
