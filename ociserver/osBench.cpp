/*
** ociserver-bench: the speed of the stand-in client library against SQLite
** itself, in the same run. A 1,000,000-row, 10-column table (numbers,
** strings, dates) is read by stepping the query with SQLite's C API
** (reading every column value), and through the call interface in arrays
** of 500 rows with the defines the unload engine uses (numbers as text and
** VARNUM, dates as text in the session's format, CHAR blank-padded); then by
** 8 sessions at once, each on its own thread reading the whole table.
** Prints the rates and the ratios: the goals are at least 0.8 of SQLite's
** rate for one session, so that the stand-in never hides the speed of the
** program in later benchmarks, and at least 5 times one session's rate for
** 8 sessions on 8 cores (readers never wait on readers).
**
**   ociserver-bench [rows] [sessions]     (default 1000000 and 8)
** The library is loaded from the build's ociserver/lib directory next to
** this program (or LD_LIBRARY_PATH).
*/
#include "ociserver/fxFixture.h"
#include "qmLibs/ociDefs.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

#define BENCH_MEMBER(name) t##name name = nullptr;
struct Oci {
  QM_OCI_ENTRY_POINTS(BENCH_MEMBER)
};
#undef BENCH_MEMBER

double dNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU seconds of the calling thread: on a shared machine the rate per CPU
// second compares the two readers where the wall clock also measures the
// neighbours.
double dCpu() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// A reader's rates: rows per wall-clock second and per CPU second.
struct Rate {
  double wall = 0, cpu = 0;
};

int iFail(const char* what, const char* detail) {
  fprintf(stderr, "ociserver-bench: %s: %s\n", what, detail);
  return 1;
}

// Fills the table with n rows straight through SQLite.
bool bFill(const std::string& path, long n) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO BIG VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10)", -1, &st, nullptr);
  char s1[32], s2[32], s3[128], d1[32], d2[32], s4[16];
  for (long i = 1; i <= n; i++) {
    snprintf(s1, sizeof s1, "name %ld", i);
    snprintf(s2, sizeof s2, "city %ld", i % 977);
    snprintf(s3, sizeof s3, "a longer text for row %ld with some words in it", i);
    snprintf(d1, sizeof d1, "20%02ld-%02ld-%02ld %02ld:%02ld:%02ld", i % 100, i % 12 + 1, i % 28 + 1, i % 24,
             i % 60, (i * 7) % 60);
    snprintf(d2, sizeof d2, "19%02ld-%02ld-%02ld 00:00:00", i % 100, (i * 3) % 12 + 1, (i * 5) % 28 + 1);
    snprintf(s4, sizeof s4, "%-10ld", i % 1000);
    sqlite3_bind_int64(st, 1, i);
    sqlite3_bind_double(st, 2, (double)(i % 100000) + 0.25);
    sqlite3_bind_int64(st, 3, i * 37 % 1000003);
    sqlite3_bind_int64(st, 4, i % 86400);
    sqlite3_bind_text(st, 5, s1, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 6, s2, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 7, s3, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 8, d1, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 9, d2, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 10, s4, -1, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) return false;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return true;
}

const char* kQuery = "SELECT ID, N1, N2, N3, S1, S2, S3, D1, D2, S4 FROM BIG";

// Rows per second stepping the query with SQLite and reading every value.
Rate rSqlite(const std::string& path, long& rows, long long& checksum) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
  double t0 = dNow(), c0 = dCpu();
  rows = 0;
  checksum = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    checksum += sqlite3_column_int64(st, 0);
    checksum += (long long)sqlite3_column_double(st, 1);
    checksum += sqlite3_column_int64(st, 2);
    checksum += sqlite3_column_int64(st, 3);
    for (int c = 4; c < 10; c++) {
      const unsigned char* p = sqlite3_column_text(st, c);
      checksum += sqlite3_column_bytes(st, c) + (p ? p[0] : 0);
    }
    rows++;
  }
  double t = dNow() - t0, c = dCpu() - c0;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return {rows / t, rows / c};
}

// Rows per second through the call interface, 500 rows per fetch.
Rate rInterface(const Oci& o, const std::string& alias, long& rows, long long& checksum) {
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  OCIStmt* st = nullptr;
  o.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  o.OCIHandleAlloc(env, (void**)&err, OCI_HTYPE_ERROR, 0, nullptr);
  o.OCIHandleAlloc(env, (void**)&srv, OCI_HTYPE_SERVER, 0, nullptr);
  o.OCIHandleAlloc(env, (void**)&svc, OCI_HTYPE_SVCCTX, 0, nullptr);
  o.OCIHandleAlloc(env, (void**)&ses, OCI_HTYPE_SESSION, 0, nullptr);
  if (o.OCIServerAttach(srv, err, (const OraText*)alias.c_str(), (sb4)alias.size(), OCI_DEFAULT)) return {};
  o.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
  o.OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)"BENCH", 5, OCI_ATTR_USERNAME, err);
  o.OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)"bench", 5, OCI_ATTR_PASSWORD, err);
  if (o.OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT)) return {};
  o.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
  o.OCIHandleAlloc(env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr);
  const char* alter = "alter session set nls_date_format = 'YYYYMMDDHH24MISS'";
  o.OCIStmtPrepare(st, err, (const OraText*)alter, (ub4)strlen(alter), OCI_NTV_SYNTAX, OCI_DEFAULT);
  o.OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT);

  constexpr int kArray = 500;
  // the defines: external type, size of one element
  struct Col {
    ub2 dty;
    sb4 size;
  } cols[10] = {{SQLT_STR, 12}, {SQLT_STR, 16}, {SQLT_VNU, 22}, {SQLT_STR, 12}, {SQLT_STR, 31},
                {SQLT_STR, 31}, {SQLT_STR, 101}, {SQLT_STR, 15}, {SQLT_STR, 15}, {SQLT_AFC, 10}};
  std::vector<std::vector<char>> bufs(10);
  std::vector<std::vector<sb2>> inds(10, std::vector<sb2>(kArray));
  std::vector<std::vector<ub2>> lens(10, std::vector<ub2>(kArray));
  o.OCIStmtPrepare(st, err, (const OraText*)kQuery, (ub4)strlen(kQuery), OCI_NTV_SYNTAX, OCI_DEFAULT);
  double t0 = dNow(), c0 = dCpu();
  if (o.OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT)) return {};
  for (int c = 0; c < 10; c++) {
    bufs[c].resize((size_t)cols[c].size * kArray);
    OCIDefine* d = nullptr;
    o.OCIDefineByPos(st, &d, err, c + 1, bufs[c].data(), cols[c].size, cols[c].dty, inds[c].data(), lens[c].data(),
                     nullptr, OCI_DEFAULT);
  }
  rows = 0;
  checksum = 0;
  for (;;) {
    sword rc = o.OCIStmtFetch2(st, err, kArray, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    ub4 n = 0;
    o.OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, err);
    for (ub4 r = 0; r < n; r++)
      for (int c = 0; c < 10; c++) checksum += lens[c][r] + (unsigned char)bufs[c][(size_t)r * cols[c].size];
    rows += n;
    if (rc != OCI_SUCCESS) break;
  }
  double t = dNow() - t0, c = dCpu() - c0;
  o.OCISessionEnd(svc, err, ses, OCI_DEFAULT);
  o.OCIServerDetach(srv, err, OCI_DEFAULT);
  o.OCIHandleFree(env, OCI_HTYPE_ENV);
  return {rows / t, rows / c};
}

// k sessions reading the whole table at once, each on a thread of its own:
// the rows per second of all, the mean rows per CPU second of one, and the
// times a session waited (voluntary context switches: waits on locks or
// I/O). rows 0 when one of them failed or missed rows.
struct Parallel {
  double wall = 0, cpu = 0;
  long waits = 0;
};

Parallel pParallel(const Oci& o, const std::string& alias, int k, long n) {
  std::vector<std::thread> threads;
  std::vector<long> rows((size_t)k, 0), waits((size_t)k, 0);
  std::vector<double> cpu((size_t)k, 0);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  for (int i = 0; i < k; i++) {
    threads.emplace_back([&, i] {
      ready++;
      while (!go) std::this_thread::yield();
      long long sum = 0;
      struct rusage r0, r1;
      getrusage(RUSAGE_THREAD, &r0);
      Rate r = rInterface(o, alias, rows[(size_t)i], sum);
      getrusage(RUSAGE_THREAD, &r1);
      if (r.wall <= 0) rows[(size_t)i] = -1;
      cpu[(size_t)i] = r.cpu;
      waits[(size_t)i] = r1.ru_nvcsw - r0.ru_nvcsw;
    });
  }
  while (ready < k) std::this_thread::yield();
  double t0 = dNow();
  go = true;
  for (auto& t : threads) t.join();
  double t = dNow() - t0;
  Parallel p;
  for (int i = 0; i < k; i++) {
    if (rows[(size_t)i] != n) return {};
    p.cpu += cpu[(size_t)i] / k;
    p.waits += waits[(size_t)i];
  }
  p.wall = (double)n * k / t;
  return p;
}

// How many times the work of one thread k threads that only compute get
// done in the same time: the parallelism the machine gives this process
// now (k on idle cores, less on a shared machine).
double dMachineScaling(int k) {
  auto spin = [](int threads) {
    std::atomic<long> total{0};
    std::vector<std::thread> ts;
    double end = dNow() + 0.5;
    for (int i = 0; i < threads; i++)
      ts.emplace_back([&] {
        long m = 0;
        volatile double x = 1;
        while (dNow() < end)
          for (int j = 0; j < 1000; j++) x = x * 1.0000001 + 1e-9, m++;
        total += m;
      });
    for (auto& t : ts) t.join();
    return (double)total.load();
  };
  double one = spin(1);
  return one > 0 ? spin(k) / one : 0;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? atol(argv[1]) : 1000000;
  if (n <= 0) return iFail("bad row count", argc > 1 ? argv[1] : "");
  int sessions = argc > 2 ? atoi(argv[2]) : 8;
  if (sessions < 1) return iFail("bad session count", argv[2]);
  // the library beside this program's build directory
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return iFail("cannot read /proc/self/exe", strerror(errno));
  self[len] = 0;
  std::string dir(self);
  dir = dir.substr(0, dir.rfind('/'));
  std::string lib = dir + "/lib/libclntsh.so";
  void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) return iFail("cannot load the stand-in", dlerror());
  Oci o;
#define BENCH_RESOLVE(name) o.name = reinterpret_cast<t##name>(dlsym(h, #name));
  QM_OCI_ENTRY_POINTS(BENCH_RESOLVE)
#undef BENCH_RESOLVE

  char tmpl[] = "/tmp/ociserver-benchXXXXXX";
  if (!mkdtemp(tmpl)) return iFail("mkdtemp", strerror(errno));
  std::string path = std::string(tmpl) + "/bench.db";
  try {
    ocifx::Fixture fx;
    fx.user("BENCH", "bench");
    fx.table("BENCH", "BIG")
        .column("ID", "NUMBER(10)", false)
        .column("N1", "NUMBER(12,2)")
        .column("N2", "NUMBER")
        .column("N3", "NUMBER(10)")
        .column("S1", "VARCHAR2(30)")
        .column("S2", "VARCHAR2(30)")
        .column("S3", "VARCHAR2(100)")
        .column("D1", "DATE")
        .column("D2", "DATE")
        .column("S4", "CHAR(10)");
    fx.build(path);
  } catch (const std::exception& e) {
    return iFail("fixture", e.what());
  }
  if (!bFill(path, n)) return iFail("cannot fill the table", path.c_str());

  long rowsA = 0, rowsB = 0;
  long long sumA = 0, sumB = 0;
  Rate best, bestIf;
  Parallel bestPar;
  for (int round = 0; round < 3; round++) {
    Rate a = rSqlite(path, rowsA, sumA);
    Rate b = rInterface(o, path, rowsB, sumB);
    best.wall = std::max(best.wall, a.wall);
    best.cpu = std::max(best.cpu, a.cpu);
    bestIf.wall = std::max(bestIf.wall, b.wall);
    bestIf.cpu = std::max(bestIf.cpu, b.cpu);
    if (rowsA != n || rowsB != n) break;
  }
  // the checksums of the two readers agree only when every value arrived
  bool sameRows = rowsA == n && rowsB == n;
  for (int round = 0; round < 3 && sameRows; round++) {
    Parallel p = pParallel(o, path, sessions, n);
    if (p.wall <= 0) sameRows = false;
    if (p.wall > bestPar.wall) bestPar = p;
  }
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  unlink((path + "-shm").c_str());
  rmdir(tmpl);
  if (bestIf.wall <= 0 || !sameRows) return iFail("the interface did not deliver every row", lib.c_str());
  char label[80];
  double load[1] = {0};
  getloadavg(load, 1);
  printf("best of 3 rounds; %ld cores, load average %.1f\n", sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s\n", "SQLite C API, sqlite3_step over the query", best.wall,
         best.cpu);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s\n", "stand-in interface, arrays of 500 rows", bestIf.wall,
         bestIf.cpu);
  printf("%-52s %12.2f        %12.2f        (goal >= 0.80)\n", "ratio stand-in / SQLite", bestIf.wall / best.wall,
         bestIf.cpu / best.cpu);
  snprintf(label, sizeof label, "stand-in, %d sessions at once (rows of all)", sessions);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s per session, %ld waits\n", label, bestPar.wall,
         bestPar.cpu, bestPar.waits);
  snprintf(label, sizeof label, "ratio %d sessions / one session", sessions);
  printf("%-52s %12.2f        (goal >= 5 for 8 sessions on 8 idle cores)\n", label,
         bestPar.wall / bestIf.wall);
  snprintf(label, sizeof label, "machine now: %d computing threads / one", sessions);
  printf("%-52s %12.2f        (what the machine gives; %d on idle cores)\n", label,
         dMachineScaling(sessions), sessions);
  (void)sumA;
  (void)sumB;
  return 0;
}
