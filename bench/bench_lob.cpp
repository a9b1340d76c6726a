// LOB readers against a plain copy: 1,000 BLOB values of 1 MB each (a
// different count with QM_LOB_BENCH_VALUES) read through the stand-in client
// library into one file each by the pool "cAsyncLob" with 1, 4 and 8
// readers on their workers, beside `cp` copying the same bytes from 1,000
// files into another directory. Prints the best of three rounds of each as
// MB/s and the ratio to cp. The readers write their files unbuffered, so
// the data is on the disk when they end; cp leaves it in the page cache,
// and "cp + sync" is the same copy with the data written out.
//
// The stand-in is found through LD_LIBRARY_PATH, which the loader reads at
// start: the program starts itself again with the build's ociserver/lib on
// it when it is not there yet.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ocibindTest.h"
#include "ocilobTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/cAsyncLob.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"

extern char** environ;

namespace {
using namespace ocilob;
using tClock = std::chrono::steady_clock;

constexpr size_t kValueSize = 1u << 20;
constexpr int kRounds = 3;

int gStmtStandIn = 0;

double Seconds(tClock::time_point t0) {
  return std::chrono::duration<double>(tClock::now() - t0).count();
}

// One round of the readers: every row into <sOut>/B<id>.lob.
double ReadAll(const std::string& sDb, const std::string& sOut, int iReaders) {
  cOciSvc* oSvc = MakeSvc(sDb, iReaders);
  cPool* oOverlap = nullptr;
  cPool* oReaders = nullptr;
  uint64_t iTotal = 0;
  if (rcPool(&oOverlap, "OverlapPool", rcOverlapPool, vOverlapPool, 2 * iReaders, 2,
             reinterpret_cast<void*>(static_cast<intptr_t>(kAsyncLobBufSize)),
             reinterpret_cast<void*>(static_cast<intptr_t>(0))) != 0 ||
      rcPool(&oReaders, "cAsyncLob", rcAsyncLobInPool, vAsyncLobInPool, iReaders, 7,
             static_cast<void*>(oSvc), static_cast<void*>(&gStmtStandIn),
             static_cast<void*>(oOverlap), static_cast<void*>(&iTotal), nullptr,
             reinterpret_cast<void*>(static_cast<intptr_t>(0)), nullptr) != 0) {
    fprintf(stderr, "bench_lob: the reader pool could not be made\n");
    exit(1);
  }
  auto t0 = tClock::now();
  {
    LobQuery q(sDb, "select b from lobs order by id", SQLT_BLOB, 100);
    int id = 0;
    for (uint32_t n; (n = q.Fetch()) > 0;) {
      for (uint32_t i = 0; i < n; i++) {
        std::string sName = "B" + std::to_string(++id);
        void* pv = nullptr;
        if (rcPopPoolItem(oReaders, &pv) != 0 ||
            rcReadAsyncLob(static_cast<cAsyncLob*>(pv), q.Locators()[i], sOut.c_str(),
                           sName.c_str(), "lob", 0, 0, oReaders) != 0) {
          fprintf(stderr, "bench_lob: reading %s failed\n", sName.c_str());
          exit(1);
        }
      }
    }
    rcWaitForReturningAllItems(oReaders);
  }
  double s = Seconds(t0);
  vPool(&oReaders);
  vPool(&oOverlap);
  FreeSvc(&oSvc);
  if (CaughtFailure() != 0) {
    fprintf(stderr, "bench_lob: a reader failed\n");
    exit(1);
  }
  return s;
}

// The fetch loop alone, without reading a value: the stand-in's own share.
double FetchOnly(const std::string& sDb) {
  auto t0 = tClock::now();
  LobQuery q(sDb, "select b from lobs order by id", SQLT_BLOB, 100);
  while (q.Fetch() > 0) {
  }
  return Seconds(t0);
}

double CopyAll(const std::string& sSrc, const std::string& sOut, bool bSync) {
  std::string sCmd = "cp " + sSrc + "/*.bin " + sOut + "/";
  if (bSync) sCmd += " && sync";
  auto t0 = tClock::now();
  if (system(sCmd.c_str()) != 0) {
    fprintf(stderr, "bench_lob: cp failed\n");
    exit(1);
  }
  return Seconds(t0);
}

void Fresh(const std::string& sDir) {
  std::filesystem::remove_all(sDir);
  std::filesystem::create_directories(sDir);
}

}  // namespace

int main(int argc, char** argv) {
  std::string sLib = std::string(QM_BENCH_BINARY_DIR) + "/ociserver/lib";
  if (getenv("QM_LOB_BENCH_STARTED") == nullptr) {
    setenv("LD_LIBRARY_PATH", sLib.c_str(), 1);
    setenv("QM_LOB_BENCH_STARTED", "1", 1);
    execve("/proc/self/exe", argv, environ);
    perror("bench_lob: exec");
    return 1;
  }
  (void)argc;
  // The pools' progress lines are not part of the figures.
  gOut = fopen("/dev/null", "w");
  int iValues = 1000;
  if (const char* v = getenv("QM_LOB_BENCH_VALUES")) iValues = std::max(1, atoi(v));
  qmtest::tScratch work("bench_lob");
  std::string sSrc = work.sFile("src");
  std::filesystem::create_directories(sSrc);

  // The same bytes as files (for cp) and as BLOBs (for the readers).
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  // ordered by its key, so the fetch walks the key's index instead of
  // sorting the values
  ocifx::Table& t = fx.table("SCOTT", "LOBS")
                        .column("ID", "NUMBER(10)", false)
                        .column("B", "BLOB")
                        .primaryKey("PK_LOBS", {"ID"});
  for (int i = 0; i < iValues; i++) {
    std::string sValue = Bytes(kValueSize, static_cast<unsigned>(i));
    WriteFile(sSrc + "/B" + std::to_string(i + 1) + ".bin", sValue);
    t.row({static_cast<long long>(i + 1), ocifx::Bytes{std::move(sValue)}});
  }
  std::string sDb = work.sFile("lobs.sqlite");
  fx.build(sDb);
  ocibind::BindStandIn();
  const double dMB = static_cast<double>(iValues) * kValueSize / 1e6;

  std::string sOut = work.sFile("out");
  double dCp = 1e30;
  double dCpSync = 1e30;
  for (int r = 0; r < kRounds; r++) {
    Fresh(sOut);
    dCp = std::min(dCp, CopyAll(sSrc, sOut, false));
    Fresh(sOut);
    dCpSync = std::min(dCpSync, CopyAll(sSrc, sOut, true));
  }
  printf("%d values of %zu bytes (%.0f MB), best of %d rounds\n", iValues, kValueSize, dMB,
         kRounds);
  printf("%-22s %8.3f s  %8.1f MB/s\n", "cp", dCp, dMB / dCp);
  printf("%-22s %8.3f s  %8.1f MB/s\n", "cp + sync", dCpSync, dMB / dCpSync);
  double dFetch = 1e30;
  for (int r = 0; r < kRounds; r++) dFetch = std::min(dFetch, FetchOnly(sDb));
  printf("%-22s %8.3f s  %8.1f MB/s  (the stand-in's fetch, no value read)\n", "fetch only", dFetch,
         dMB / dFetch);
  for (int iReaders : {1, 4, 8}) {
    double dBest = 1e30;
    for (int r = 0; r < kRounds; r++) {
      Fresh(sOut);
      dBest = std::min(dBest, ReadAll(sDb, sOut, iReaders));
    }
    // The last round's files hold every byte.
    std::string sCheck = qmtest::readFile(sOut + "/B" + std::to_string(iValues) + ".lob");
    if (sCheck != qmtest::readFile(sSrc + "/B" + std::to_string(iValues) + ".bin")) {
      fprintf(stderr, "bench_lob: the last value differs\n");
      return 1;
    }
    char szName[32];
    snprintf(szName, sizeof szName, "cAsyncLob readers=%d", iReaders);
    printf("%-22s %8.3f s  %8.1f MB/s  ratio to cp %.2f, to cp + sync %.2f\n", szName, dBest,
           dMB / dBest, dCp / dBest, dCpSync / dBest);
  }
  return 0;
}
