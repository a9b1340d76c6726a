// Writing 2 GiB of rows through an unload buffer (cCache) and a disk file
// (cFileBase, 65536-byte blocks), against dd with the same block size to the
// same file system, in one run: buffered against dd's plain writes, and the
// unload engine's default (overlapped writes through a pool, no buffering)
// against dd with oflag=direct. Each pair is printed with the ratio; the
// goal is at least 0.9 of dd's rate.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qmLibs/cCache.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"

extern char** environ;

namespace {

constexpr uint64_t kTotal = 2ull << 30;        // bytes written by each run
constexpr uint32_t kBlock = 65536;             // the disk file's cache and dd's bs
constexpr uint64_t kUnloadBuffer = 1u << 20;   // one unload buffer
constexpr int kRowLen = 100;                   // one formatted row

std::string sDir() {
  const char* sz = getenv("QM_BENCH_DIR");
  return sz != nullptr ? sz : QM_BENCH_BINARY_DIR;
}

double dSeconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Flushes earlier runs' dirty pages so that each run starts alike.
void vSettle(const std::string& sPath) {
  unlink(sPath.c_str());
  sync();
}

// Rows into the unload buffer, the buffer into the disk file whenever the
// next row does not fit; returns the seconds, close included.
double dOurs(const std::string& sPath, bool bEngineDefault) {
  cPool* oPool = nullptr;
  if (bEngineDefault &&
      rcPool(&oPool, "cC1021:OverlapPool", rcOverlapPool, vOverlapPool, 4, 2,
             reinterpret_cast<void*>(static_cast<intptr_t>(kBlock)),
             reinterpret_cast<void*>(static_cast<intptr_t>(0))) != 0) {
    abort();
  }
  cCache* oBuf = nullptr;
  if (rcCache(&oBuf, kUnloadBuffer) != 0) abort();
  char szRow[kRowLen + 1];
  for (int i = 0; i < kRowLen - 1; i++) szRow[i] = static_cast<char>('A' + i % 26);
  szRow[kRowLen - 1] = '\n';

  auto t0 = std::chrono::steady_clock::now();
  cFile* oFile = nullptr;
  if (rcMakeFileBase(&oFile, sPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                     CREATE_ALWAYS, 0, 0, nullptr, oPool, kBlock,
                     bEngineDefault ? kFileNoBuffering : 0, 0, nullptr) != 0) {
    abort();
  }
  uint64_t iLeft = kTotal;
  while (iLeft > 0) {
    uint64_t iRoom = kUnloadBuffer - iGetPosCache(oBuf);
    uint64_t n = iLeft < static_cast<uint64_t>(kRowLen) ? iLeft : kRowLen;
    if (iRoom < n) {
      uint64_t iPos = iGetPosCache(oBuf);
      if (rcWriteFile(oFile, lpGetBufCache(oBuf), static_cast<uint32_t>(iPos)) != 0) abort();
      vSkipCache(oBuf, -static_cast<int64_t>(iPos));
    }
    lpMemCpyCache(oBuf, szRow, n);
    iLeft -= n;
  }
  uint64_t iPos = iGetPosCache(oBuf);
  if (iPos > 0 && rcWriteFile(oFile, lpGetBufCache(oBuf), static_cast<uint32_t>(iPos)) != 0) abort();
  vFile(&oFile);
  double d = dSeconds(t0);
  vCache(&oBuf);
  vPool(&oPool);
  return d;
}

// dd if=/dev/zero with the same block size and amount; returns the seconds.
double dDd(const std::string& sPath, bool bDirect) {
  std::vector<std::string> vArgs = {"dd", "if=/dev/zero", "of=" + sPath, "bs=" + std::to_string(kBlock),
                                    "count=" + std::to_string(kTotal / kBlock), "status=none"};
  if (bDirect) vArgs.push_back("oflag=direct");
  std::vector<char*> vArgv;
  for (std::string& s : vArgs) vArgv.push_back(s.data());
  vArgv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "dd", nullptr, nullptr, vArgv.data(), environ) != 0) abort();
  int iStatus = 0;
  while (waitpid(pid, &iStatus, 0) < 0) {
  }
  double d = dSeconds(t0);
  if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) abort();
  return d;
}

struct tPair {
  double dOurs = 0;
  double dDd = 0;
};
tPair gBuffered, gDirect;

void vRun(benchmark::State& st, bool bDirect, bool bDd) {
  std::string sPath = sDir() + (bDd ? "/bench_dd.dat" : "/bench_ours.dat");
  double d = 0;
  for (auto _ : st) {
    vSettle(sPath);
    d = bDd ? dDd(sPath, bDirect) : dOurs(sPath, bDirect);
    st.SetIterationTime(d);
  }
  vSettle(sPath);
  st.SetBytesProcessed(static_cast<int64_t>(kTotal) * st.iterations());
  tPair& r = bDirect ? gDirect : gBuffered;
  (bDd ? r.dDd : r.dOurs) = d;
}

void BM_UnloadBuffersToDiskFile(benchmark::State& st) { vRun(st, false, false); }
void BM_DdSameBlockSize(benchmark::State& st) { vRun(st, false, true); }
void BM_UnloadBuffersToDiskFileOverlappedUnbuffered(benchmark::State& st) { vRun(st, true, false); }
void BM_DdSameBlockSizeDirect(benchmark::State& st) { vRun(st, true, true); }

BENCHMARK(BM_UnloadBuffersToDiskFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdSameBlockSize)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadBuffersToDiskFileOverlappedUnbuffered)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DdSameBlockSizeDirect)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void vPrintPair(const char* szWhat, const tPair& r) {
  if (r.dOurs <= 0 || r.dDd <= 0) return;
  double dMiB = static_cast<double>(kTotal) / (1 << 20);
  double dOursRate = dMiB / r.dOurs;
  double dDdRate = dMiB / r.dDd;
  printf("%-36s ours %8.1f MiB/s   dd %8.1f MiB/s   ratio %.2f\n", szWhat, dOursRate, dDdRate,
         dOursRate / dDdRate);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printf("2 GiB in blocks of %u bytes to %s (goal: ratio >= 0.90)\n", kBlock, sDir().c_str());
  vPrintPair("buffered", gBuffered);
  vPrintPair("overlapped, no buffering (O_DIRECT)", gDirect);
  return 0;
}
