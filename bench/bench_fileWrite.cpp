// Writing 2 GiB of rows through an unload buffer (cCache) and a disk file
// (cFileBase, 65536-byte blocks), against dd with the same block size to the
// same file system, in one run: buffered against dd's plain writes, and the
// unload engine's default (overlapped writes through a pool, no buffering)
// against dd with oflag=direct. Each pair is printed side by side with the
// ratio (ours over dd's rate); the goal is at least 0.9. QM_BENCH_DIR
// chooses the directory (default: the build directory).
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
#include "qmLibs/qmBase.h"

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

// Runs ours and dd by turns, iRounds times each, and keeps the best time of
// each side: the machine's other work and the write-back of earlier runs
// slow single runs down at random, and taking turns spreads that evenly.
void vCompare(benchmark::State& st, bool bDirect, int iRounds) {
  // The pools' progress lines would break the benchmark's table.
  static FILE* fpQuiet = fopen("/dev/null", "we");
  if (fpQuiet != nullptr) gOut = fpQuiet;
  std::string sOurs = sDir() + "/bench_ours.dat";
  std::string sDd = sDir() + "/bench_dd.dat";
  double dBestOurs = 1e30, dBestDd = 1e30;
  for (auto _ : st) {
    for (int i = 0; i < iRounds; i++) {
      vSettle(sDd);
      double d = dDd(sDd, bDirect);
      if (d < dBestDd) dBestDd = d;
      vSettle(sDd);
      vSettle(sOurs);
      d = dOurs(sOurs, bDirect);
      if (d < dBestOurs) dBestOurs = d;
      vSettle(sOurs);
    }
    st.SetIterationTime(dBestOurs);
  }
  double dMiB = static_cast<double>(kTotal) / (1 << 20);
  st.counters["ours_MiB/s"] = dMiB / dBestOurs;
  st.counters["dd_MiB/s"] = dMiB / dBestDd;
  st.counters["ratio"] = dBestDd / dBestOurs;
  st.SetLabel("2 GiB, bs=65536, best of " + std::to_string(iRounds) + ", goal ratio >= 0.90, " +
              (bDirect ? "dd oflag=direct" : "dd plain"));
}

// The disk file buffered, against dd's plain writes.
void BM_UnloadBuffersToDiskFile_vs_dd(benchmark::State& st) { vCompare(st, false, 5); }
// The unload engine's default: overlapped writes through a pool of overlap
// blocks, no buffering (O_DIRECT); against dd oflag=direct.
void BM_UnloadBuffersToDiskFileUnbuffered_vs_ddDirect(benchmark::State& st) {
  vCompare(st, true, 3);
}

BENCHMARK(BM_UnloadBuffersToDiskFile_vs_dd)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadBuffersToDiskFileUnbuffered_vs_ddDirect)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
