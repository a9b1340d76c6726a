// LOB readers against a plain copy: 1,000 BLOB values of 1 MB each (a
// different count with QM_LOB_BENCH_VALUES) read through the stand-in client
// library into one file each by the pool "cAsyncLob" with 1, 4 and 8
// readers on their workers, beside `cp` copying the same bytes from 1,000
// files into another directory. Prints the best of three rounds of each as
// MB/s and the ratio to cp. The readers write their files unbuffered, so
// the data is on the disk when they end; cp leaves it in the page cache,
// and "cp + sync" is the same copy with the data written out.
//
// Then the whole `ulx unload` of a table of 10,000 CLOBs of 100 KB each
// (QM_LOB_UNLOAD_ROWS) with NUM_ASYNCLOBS 1, 4 and 8, beside the reader pool
// alone reading the same values with as many readers (a process of its own,
// as ulx is) and beside cp of the same bytes; and ulx's peak memory with one
// value of 1 MB and one of 100 MB (through rss-probe).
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
#include <fstream>
#include <string>
#include <vector>

#include "benchChild.h"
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
// The mode in which the program reads LOBT's values alone (a child of its
// own, for its time and peak memory): bench_lob --read-one DATABASE OUTDIR
// [READERS]; it prints the seconds of the reads.
const char* const kReadOne = "--read-one";

double Seconds(tClock::time_point t0) {
  return std::chrono::duration<double>(tClock::now() - t0).count();
}

// One round of the readers: every value of sSql (one LOB column of type
// iDty) into <sOut>/B<n>.lob.
double ReadAll(const std::string& sDb, const std::string& sOut, int iReaders,
               const std::string& sSql = "select b from lobs order by id", ub2 iDty = SQLT_BLOB) {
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
    LobQuery q(sDb, sSql, iDty, 100);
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

std::string UlxPath() { return std::string(QM_BENCH_BINARY_DIR) + "/ulx/ulx"; }

// The environment of a ulx run on database sName (its alias file beside it).
std::vector<std::string> UlxEnv(qmtest::tScratch& work, const std::string& sName, const std::string& sOut) {
  std::vector<std::string> v = {"OCISERVER_ALIASES=" + work.sFile(sName + ".aliases"), "EXEC_PLUS=sqlplus",
                                "FILETRACE=" + work.sFile(sName + "-trace.log"),
                                "FILEDURATION=" + work.sFile(sName + "-duration.log"), "OCISERVER_MMAP_SIZE=0"};
  if (!sOut.empty()) v.push_back("OUTPUT=" + sOut);
  return v;
}

// The reader pool alone on LOBT's values with iReaders readers, as a child
// process of its own (this program started as "--read-one"), like ulx: its
// wall time counts the start and the logon as ulx's does.
benchchild::tChild ReadLobtAlone(qmtest::tScratch& work, const std::string& sName, const std::string& sDb,
                                 const std::string& sOut, int iReaders) {
  benchchild::tChild f =
      benchchild::rRun({std::filesystem::read_symlink("/proc/self/exe").string(), kReadOne, sDb, sOut,
                        std::to_string(iReaders)},
                       {"OCISERVER_MMAP_SIZE=0"}, work.sFile(sName + "-fetch.txt"), work.sFile(""));
  if (!f.ok) {
    fprintf(stderr, "bench_lob: the readers alone on %s failed\n%s\n", sName.c_str(),
            qmtest::readFile(work.sFile(sName + "-fetch.txt")).c_str());
    exit(1);
  }
  return f;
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
  // a directory copy: 10,000 names would not fit one command line
  std::string sCmd = "cp -r " + sSrc + "/. " + sOut + "/";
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

// A database of one table LOBT (ID, C CLOB): iRows values of iSize bytes of
// text each, every value its own; the work tables installed by ulx. With
// sSrc, each value is also written to <sSrc>/C<n>.bin (for cp).
std::string ClobDatabase(qmtest::tScratch& work, const std::string& sName, int iRows, size_t iSize,
                         const std::string& sSrc = "") {
  if (!sSrc.empty()) std::filesystem::create_directories(sSrc);
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  ocifx::Table& t =
      fx.table("SCOTT", "LOBT").column("ID", "NUMBER(10)", false).column("C", "CLOB").primaryKey("PK_LOBT", {"ID"});
  for (int i = 0; i < iRows; i++) {
    std::string v(iSize, 'a');
    for (size_t k = 0; k < iSize; k += 97) v[k] = static_cast<char>('a' + (i + k) % 26);
    if (!sSrc.empty()) WriteFile(sSrc + "/C" + std::to_string(i + 1) + ".bin", v);
    t.row({static_cast<long long>(i + 1), std::move(v)});
  }
  std::string sDb = work.sFile(sName + ".sqlite");
  fx.build(sDb);
  std::ofstream(work.sFile(sName + ".aliases")) << "bench=" << sDb << "\n";
  benchchild::tChild inst = benchchild::rRun({UlxPath(), "scott/tiger@bench", "install"}, UlxEnv(work, sName, ""),
                                             work.sFile(sName + "-install.txt"), work.sFile(""));
  if (!inst.ok) {
    fprintf(stderr, "bench_lob: ulx install on %s failed\n", sDb.c_str());
    exit(1);
  }
  return sDb;
}

// `ulx unload` of LOBT with iReaders LOB readers into sOut; exits when the
// run fails or does not write one value file per row.
benchchild::tChild UnloadLobt(qmtest::tScratch& work, const std::string& sName, const std::string& sOut,
                              int iReaders, int iRows) {
  std::vector<std::string> env = UlxEnv(work, sName, sOut);
  for (const char* e : {"LOADMETHOD=APPEND", "TERMINATOR=,", "ENCLOSER=\"", "DISCRETE=1", "SKIPSCR=1",
                        "EXEC_LOAD=sqlldr", "MAXLONGSIZE=1000", "EXTNAMEBLOB=blb", "EXTNAMECLOB=clb", "ROWS=1",
                        "LISTTABLE=LOBT", "PARALLELISM=1"})
    env.push_back(e);
  env.push_back("NUM_ASYNCLOBS=" + std::to_string(iReaders));
  benchchild::tChild r =
      benchchild::rRun({UlxPath(), "scott/tiger@bench", "unload"}, env, work.sFile(sName + "-ulx.txt"), work.sFile(""));
  int iFiles = 0;
  for (auto& e : std::filesystem::directory_iterator(sOut))
    if (e.path().extension() == ".clb") iFiles++;
  if (!r.ok || iFiles != iRows) {
    fprintf(stderr, "bench_lob: ulx unload of %s with %d readers: ok %d, %d value files for %d rows\n%s\n",
            sName.c_str(), iReaders, r.ok, iFiles, iRows, qmtest::readFile(work.sFile(sName + "-ulx.txt")).c_str());
    exit(1);
  }
  return r;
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
  // The pools' progress lines are not part of the figures.
  gOut = fopen("/dev/null", "w");
  if ((argc == 4 || argc == 5) && std::string(argv[1]) == kReadOne) {
    ocibind::BindStandIn();
    double s = ReadAll(argv[2], argv[3], argc == 5 ? atoi(argv[4]) : 1, "select c from lobt order by id", SQLT_CLOB);
    printf("%.3f\n", s);
    return 0;
  }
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

  // The whole unload of a CLOB table (QM_LOB_UNLOAD_ROWS rows, 10,000 by
  // default, of 100 KB each) beside the reader pool alone on the same
  // values with as many readers: the unload's LOB MB/s must be at least
  // 0.8 of the readers'.
  // Both run as processes of their own (start, logon, reads, end), the
  // readers alone through this program started as "--read-one", in turns
  // (which one goes first alternates), so that the machine's other load
  // falls on both alike; cp copies the same values from files of their own.
  int iRows = 10000;
  if (const char* v = getenv("QM_LOB_UNLOAD_ROWS")) iRows = std::max(1, atoi(v));
  const size_t kClob = 100u * 1000u;
  std::string sClobSrc = work.sFile("clobsrc");
  std::string sClobDb = ClobDatabase(work, "clobs", iRows, kClob, sClobSrc);
  const double dClobMB = static_cast<double>(iRows) * kClob / 1e6;
  double dClobCp = 1e30, dClobCpSync = 1e30;
  for (int r = 0; r < kRounds; r++) {
    Fresh(sOut);
    dClobCp = std::min(dClobCp, CopyAll(sClobSrc, sOut, false));
    Fresh(sOut);
    dClobCpSync = std::min(dClobCpSync, CopyAll(sClobSrc, sOut, true));
  }
  std::filesystem::remove_all(sClobSrc);
  double aLoad[3] = {0, 0, 0};
  if (getloadavg(aLoad, 3) < 1) aLoad[0] = -1;
  printf("\nulx unload of %d CLOB values of %zu bytes (%.0f MB), best of %d rounds, load average %.1f at start\n",
         iRows, kClob, dClobMB, kRounds, aLoad[0]);
  printf("%-16s %8.3f s  %8.1f MB/s\n", "cp", dClobCp, dClobMB / dClobCp);
  printf("%-16s %8.3f s  %8.1f MB/s\n", "cp + sync", dClobCpSync, dClobMB / dClobCpSync);
  for (int iReaders : {1, 4, 8}) {
    double dReaders = 1e30, dUlx = 1e30;
    for (int r = 0; r < 2 * kRounds; r++) {
      Fresh(sOut);
      if ((r + iReaders) % 2 == 0) {
        dReaders = std::min(dReaders, ReadLobtAlone(work, "clobs", sClobDb, sOut, iReaders).wall);
      } else {
        dUlx = std::min(dUlx, UnloadLobt(work, "clobs", sOut, iReaders, iRows).wall);
      }
    }
    printf("NUM_ASYNCLOBS=%d  readers alone %8.1f MB/s  ulx unload %8.1f MB/s  ratio %.2f (goal >= 0.80)  "
           "ulx to cp %.2f, to cp + sync %.2f\n",
           iReaders, dClobMB / dReaders, dClobMB / dUlx, dReaders / dUlx, dClobCp / dUlx, dClobCpSync / dUlx);
  }
  if (getloadavg(aLoad, 3) < 1) aLoad[0] = -1;
  printf("load average %.1f at the end\n", aLoad[0]);
  std::filesystem::remove_all(sOut);
  std::filesystem::remove(sClobDb);

  // Peak memory of the unload with one value of 1 MB and one of 100 MB.
  // The stand-in runs inside the client and holds a fetched value whole (a
  // server would not): this program started as "--read-one" reads the same
  // value with one reader of the pool, and ulx's own share is the
  // difference, which must not grow with the value (it is streamed).
  long aiRss[2] = {0, 0}, aiFetch[2] = {0, 0};
  const size_t aiSize[2] = {1u << 20, 100u << 20};
  for (int k = 0; k < 2; k++) {
    std::string sName = k == 0 ? "one1mb" : "one100mb";
    std::string sDb = ClobDatabase(work, sName, 1, aiSize[k]);
    Fresh(sOut);
    aiRss[k] = UnloadLobt(work, sName, sOut, 1, 1).maxrss_kb;
    Fresh(sOut);
    aiFetch[k] = ReadLobtAlone(work, sName, sDb, sOut, 1).maxrss_kb;
    std::filesystem::remove(sDb);
  }
  printf("\npeak RSS        ulx      reader alone ulx's own\n");
  for (int k = 0; k < 2; k++) {
    printf("one %3zu MB  %7.1f MB  %7.1f MB  %7.1f MB\n", aiSize[k] >> 20, aiRss[k] / 1024.0, aiFetch[k] / 1024.0,
           (aiRss[k] - aiFetch[k]) / 1024.0);
  }
  printf("ulx's own peak grows by %.1f MB for 99 MB more value (goal: about 0)\n",
         ((aiRss[1] - aiFetch[1]) - (aiRss[0] - aiFetch[0])) / 1024.0);
  return 0;
}
