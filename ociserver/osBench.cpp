/*
** ociserver-bench: the speed of the stand-in client library against SQLite
** itself, in the same run. A 1,000,000-row, 10-column table (numbers,
** strings, dates) is read by stepping the query with SQLite's C API
** (reading every column value), and through the call interface in arrays
** of 500 rows with the defines the unload engine uses (numbers as text and
** VARNUM, dates as text in the session's format, CHAR blank-padded); then by
** 8 readers of each kind at once, each on its own thread with its own
** connection, reading the whole table. Connections are opened before the
** clock starts; waiting threads block. Prints the rates per wall-clock and
** per CPU second and the ratios: the goals are at least 0.8 of SQLite's
** rate for one session, so that the stand-in never hides the speed of the
** program in later benchmarks, and at least 5 times one session's rate for
** 8 sessions on 8 idle cores (readers never wait on readers). The ratio of
** rows per CPU second at 8 sessions and at one shows whether a row costs
** more CPU when many sessions read; it is meaningful on a busy machine,
** where the wall-clock ratio is not. On a virtual machine cores can be
** unequal, and the slowest bounds what 8 sessions reach by wall clock: so
** first one session reads on each core in turn, and the single readers of
** both kinds then run on the fastest of them; last, one session per core
** reads at once.
**
**   ociserver-bench [rows] [sessions] [sessions] [mmap=<bytes>]
** (default 1000000 and 8; the word "sessions" runs only the rounds of the
** stand-in's sessions at once, for a profiler; mmap=<bytes> reads that much
** of the file through a memory map, default 0: read with system calls). Both
** kinds of reader read the file the same way: the bench sets
** OCISERVER_MMAP_SIZE for the stand-in and the same PRAGMA mmap_size on its
** SQLite connections. The library is loaded from the build's ociserver/lib
** directory next to this program (or LD_LIBRARY_PATH).
*/
#include "ociserver/fxFixture.h"
#include "qmLibs/ociDefs.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <latch>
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

// Rounds of each measurement; the best is kept.
constexpr int kRounds = 5;

const char* kQuery = "SELECT ID, N1, N2, N3, S1, S2, S3, D1, D2, S4 FROM BIG";

// What one reader did: its rows, a checksum of the values, and the wall
// clock and thread CPU seconds it spent reading (opening and closing not
// counted), with the times it waited (voluntary context switches).
struct Read {
  long rows = 0;
  long long checksum = 0;
  double t0 = 0, t1 = 0, cpu = 0, sys = 0;
  long waits = 0;
  bool ok = false;
};

double dSeconds(const struct timeval& tv) { return (double)tv.tv_sec + tv.tv_usec / 1e6; }

// Keeps the calling thread on one core.
bool bPinTo(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// Measures the reading part of a reader on the calling thread.
template <class F>
void vTimed(Read& out, F&& body) {
  struct rusage r0, r1;
  getrusage(RUSAGE_THREAD, &r0);
  out.t0 = dNow();
  double c0 = dCpu();
  out.ok = body();
  out.cpu = dCpu() - c0;
  out.t1 = dNow();
  getrusage(RUSAGE_THREAD, &r1);
  out.waits = r1.ru_nvcsw - r0.ru_nvcsw;
  out.sys = dSeconds(r1.ru_stime) - dSeconds(r0.ru_stime);
}

// A reader stepping the query with SQLite's C API and reading every column
// value; its own connection (one thread uses it, a page cache of its own),
// opened before the clock starts.
struct SqliteReader {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;

  bool bOpen(const std::string& path, const std::string& mmapSize) {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) return false;
    // the file read as the stand-in's sessions read it
    std::string pragma = "PRAGMA mmap_size=" + mmapSize;
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    return sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr) == SQLITE_OK;
  }
  void vRead(Read& out) {
    vTimed(out, [&] {
      long rows = 0;
      long long checksum = 0;
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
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
      out.rows = rows;
      out.checksum = checksum;
      return rc == SQLITE_DONE;
    });
  }
  void vClose() {
    sqlite3_finalize(st);
    sqlite3_close(db);
    st = nullptr;
    db = nullptr;
  }
};

// A session of the stand-in: connected, the date format set, the query
// prepared and the defines of the unload engine bound (numbers as text and
// VARNUM, dates as text in the session's format, CHAR blank-padded), all
// before the clock starts; reading is execute and fetch in arrays of 500.
struct InterfaceReader {
  static constexpr int kArray = 500;
  static constexpr int kCols = 10;
  const Oci* o = nullptr;
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  OCIStmt* st = nullptr;
  bool bSession = false;
  // the defines: external type, size of one element
  struct Col {
    ub2 dty;
    sb4 size;
  };
  static constexpr Col kDefs[kCols] = {{SQLT_STR, 12}, {SQLT_STR, 16}, {SQLT_VNU, 22}, {SQLT_STR, 12},
                                       {SQLT_STR, 31}, {SQLT_STR, 31}, {SQLT_STR, 101}, {SQLT_STR, 15},
                                       {SQLT_STR, 15}, {SQLT_AFC, 10}};
  std::vector<std::vector<char>> bufs;
  std::vector<std::vector<sb2>> inds;
  std::vector<std::vector<ub2>> lens;

  bool bOpen(const Oci& oci, const std::string& alias) {
    o = &oci;
    if (o->OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr))
      return false;
    o->OCIHandleAlloc(env, (void**)&err, OCI_HTYPE_ERROR, 0, nullptr);
    o->OCIHandleAlloc(env, (void**)&srv, OCI_HTYPE_SERVER, 0, nullptr);
    o->OCIHandleAlloc(env, (void**)&svc, OCI_HTYPE_SVCCTX, 0, nullptr);
    o->OCIHandleAlloc(env, (void**)&ses, OCI_HTYPE_SESSION, 0, nullptr);
    if (o->OCIServerAttach(srv, err, (const OraText*)alias.c_str(), (sb4)alias.size(), OCI_DEFAULT)) return false;
    o->OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
    o->OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)"BENCH", 5, OCI_ATTR_USERNAME, err);
    o->OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)"bench", 5, OCI_ATTR_PASSWORD, err);
    if (o->OCISessionBegin(svc, err, ses, OCI_CRED_RDBMS, OCI_DEFAULT)) return false;
    bSession = true;
    o->OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
    o->OCIHandleAlloc(env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr);
    const char* alter = "alter session set nls_date_format = 'YYYYMMDDHH24MISS'";
    if (o->OCIStmtPrepare(st, err, (const OraText*)alter, (ub4)strlen(alter), OCI_NTV_SYNTAX, OCI_DEFAULT) ||
        o->OCIStmtExecute(svc, st, err, 1, 0, nullptr, nullptr, OCI_DEFAULT))
      return false;
    bufs.assign(kCols, {});
    inds.assign(kCols, std::vector<sb2>(kArray));
    lens.assign(kCols, std::vector<ub2>(kArray));
    return o->OCIStmtPrepare(st, err, (const OraText*)kQuery, (ub4)strlen(kQuery), OCI_NTV_SYNTAX,
                             OCI_DEFAULT) == OCI_SUCCESS;
  }
  void vRead(Read& out) {
    vTimed(out, [&] {
      if (o->OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT)) return false;
      for (int c = 0; c < kCols; c++) {
        bufs[c].resize((size_t)kDefs[c].size * kArray);
        OCIDefine* d = nullptr;
        o->OCIDefineByPos(st, &d, err, c + 1, bufs[c].data(), kDefs[c].size, kDefs[c].dty, inds[c].data(),
                          lens[c].data(), nullptr, OCI_DEFAULT);
      }
      long rows = 0;
      long long checksum = 0;
      sword rc;
      do {
        rc = o->OCIStmtFetch2(st, err, kArray, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        ub4 n = 0;
        o->OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, err);
        for (ub4 r = 0; r < n; r++)
          for (int c = 0; c < kCols; c++)
            checksum += lens[c][r] + (unsigned char)bufs[c][(size_t)r * kDefs[c].size];
        rows += n;
      } while (rc == OCI_SUCCESS);
      out.rows = rows;
      out.checksum = checksum;
      return rc == OCI_NO_DATA;
    });
  }
  void vClose() {
    if (!env) return;
    if (bSession) o->OCISessionEnd(svc, err, ses, OCI_DEFAULT);
    o->OCIServerDetach(srv, err, OCI_DEFAULT);
    o->OCIHandleFree(env, OCI_HTYPE_ENV);
    env = nullptr;
    bSession = false;
  }
};

// The checksum every reader of one kind must arrive at: the first reader's.
struct Check {
  bool set = false;
  long long sum = 0;
};

// Rates of a run of k readers at once: rows of all per wall-clock second
// (from the start signal to the end of the last reader), rows of all per
// CPU second of all readers, waits of all. ok false when a reader failed,
// missed rows or read other values than the others.
struct Rates {
  double wall = 0, cpu = 0, sysShare = 0;
  long waits = 0;
  bool ok = false;
};

// k readers at once, each on a thread of its own with its own connection,
// opened before the start signal; the clock runs from the signal to the
// end of the last reader. Each thread's result has a cache line of its own.
// With cores, reader i runs on cores[i] alone and pReaderRates receives each
// reader's own rows per second.
template <class Reader, class Open>
Rates rParallel(int k, long n, Check& check, Open&& open, const std::vector<int>* cores = nullptr,
                std::vector<double>* pReaderRates = nullptr) {
  struct alignas(64) Slot {
    Read read;
    bool opened = false;
  };
  std::vector<Slot> slots((size_t)k);
  std::vector<std::thread> threads;
  // the threads block (no spinning) while they wait, so that the readers
  // being timed have every core to themselves
  std::latch ready(k), go(1), done(k), closeNow(1);
  for (int i = 0; i < k; i++) {
    threads.emplace_back([&, i] {
      Reader reader;
      Slot& s = slots[(size_t)i];
      s.opened = cores == nullptr || bPinTo((*cores)[(size_t)i]);
      if (s.opened) s.opened = open(reader);
      ready.count_down();
      go.wait();
      if (s.opened) reader.vRead(s.read);
      done.count_down();
      // closing waits until every reader is done, so it never competes with
      // a reader still being timed
      closeNow.wait();
      reader.vClose();
    });
  }
  ready.wait();
  double t0 = dNow();
  go.count_down();
  done.wait();
  closeNow.count_down();
  for (auto& t : threads) t.join();
  Rates r;
  double end = t0, cpu = 0, sys = 0;
  long rows = 0;
  if (pReaderRates) pReaderRates->clear();
  for (const Slot& s : slots) {
    if (!s.opened || !s.read.ok || s.read.rows != n) return {};
    if (!check.set) check = {true, s.read.checksum};
    if (s.read.checksum != check.sum) return {};
    end = std::max(end, s.read.t1);
    cpu += s.read.cpu;
    sys += s.read.sys;
    rows += s.read.rows;
    r.waits += s.read.waits;
    if (pReaderRates) pReaderRates->push_back(s.read.t1 > s.read.t0 ? s.read.rows / (s.read.t1 - s.read.t0) : 0);
  }
  r.wall = end > t0 ? rows / (end - t0) : 0;
  r.cpu = cpu > 0 ? rows / cpu : 0;
  r.sysShare = cpu > 0 ? sys / cpu : 0;
  r.ok = true;
  return r;
}

// The best rates of a few rounds (on a shared machine the neighbours only
// ever slow a round down).
void vKeepBest(Rates& best, const Rates& r) {
  best.ok = best.ok || r.ok;
  if (!r.ok) return;
  if (r.wall > best.wall) {
    best.wall = r.wall;
    best.waits = r.waits;
  }
  if (r.cpu > best.cpu) {
    best.cpu = r.cpu;
    best.sysShare = r.sysShare;
  }
}

// What the cores of this machine give one session each. On a virtual
// machine the cores need not be equal: a core whose physical twin runs
// another guest's work reads more slowly even alone. k equal sessions at
// once end with the slowest core, so k x the slowest core's rate is the
// most any reader can reach here, and each pinned reader's rate against its
// core's rate alone shows whether readers slow each other.
struct CoreReport {
  std::vector<int> cores;      // the cores this process may run on
  std::vector<double> alone;   // rows/s of one session on each, in turn
  std::vector<double> atOnce;  // rows/s of each of k sessions, one per core, at once
};

// One session on every core in turn, best of two rounds each.
template <class Open>
bool bCoresAlone(CoreReport& rep, long n, Check& check, Open&& open) {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  for (int c = 0; c < CPU_SETSIZE; c++)
    if (CPU_ISSET(c, &set)) rep.cores.push_back(c);
  for (int c : rep.cores) {
    std::vector<int> one{c};
    Rates best;
    for (int round = 0; round < 2; round++) vKeepBest(best, rParallel<InterfaceReader>(1, n, check, open, &one));
    if (!best.ok) return false;
    rep.alone.push_back(best.wall);
  }
  return !rep.cores.empty();
}

// k sessions at once, one per core, best of two rounds for each session
// (only when there are k cores).
template <class Open>
bool bCoresAtOnce(CoreReport& rep, int k, long n, Check& check, Open&& open) {
  if ((size_t)k > rep.cores.size()) return true;
  std::vector<int> first(rep.cores.begin(), rep.cores.begin() + k);
  std::vector<double> rates;
  rep.atOnce.assign((size_t)k, 0);
  for (int round = 0; round < 2; round++) {
    if (!rParallel<InterfaceReader>(k, n, check, open, &first, &rates).ok) return false;
    for (int i = 0; i < k; i++) rep.atOnce[(size_t)i] = std::max(rep.atOnce[(size_t)i], rates[(size_t)i]);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long n = argc > 1 ? atol(argv[1]) : 1000000;
  if (n <= 0) return iFail("bad row count", argc > 1 ? argv[1] : "");
  int sessions = argc > 2 ? atoi(argv[2]) : 8;
  if (sessions < 1) return iFail("bad session count", argv[2]);
  // "sessions": only the rounds of the stand-in's sessions at once, to be
  // watched with a profiler; "mmap=<bytes>": how much of the file both
  // kinds of reader map
  bool onlySessions = false;
  std::string mmapSize = "0";
  for (int a = 3; a < argc; a++) {
    if (strcmp(argv[a], "sessions") == 0) {
      onlySessions = true;
    } else if (strncmp(argv[a], "mmap=", 5) == 0 && argv[a][5] != '\0' &&
               strspn(argv[a] + 5, "0123456789") == strlen(argv[a] + 5)) {
      mmapSize = argv[a] + 5;
    } else {
      return iFail("unknown argument (not \"sessions\" or \"mmap=<bytes>\")", argv[a]);
    }
  }
  // the stand-in reads its setting when an environment is created
  setenv("OCISERVER_MMAP_SIZE", mmapSize.c_str(), 1);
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

  // SQLite counts every allocation under one process-wide mutex unless told
  // otherwise before its first use; the stand-in tells it when it is loaded
  // (it is loaded before this program first uses SQLite). On: readers of
  // all sessions would meet at that mutex.
  sqlite3_int64 used = 0, peak = 0;
  sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &used, &peak, 0);
  bool memstat = used != 0;

  auto openSqlite = [&](SqliteReader& r) { return r.bOpen(path, mmapSize); };
  auto openInterface = [&](InterfaceReader& r) { return r.bOpen(o, path); };
  Check checkSqlite, checkInterface;
  Rates sq1, if1, sqK, ifK;
  auto removeDb = [&] {
    unlink(path.c_str());
    unlink((path + "-wal").c_str());
    unlink((path + "-shm").c_str());
    rmdir(tmpl);
  };
  if (onlySessions) {
    Rates r;
    for (int round = 0; round < kRounds; round++)
      vKeepBest(r, rParallel<InterfaceReader>(sessions, n, checkInterface, openInterface));
    removeDb();
    printf("stand-in, %d sessions at once: %.0f rows/s, %.0f rows/CPU-s (%.0f%% in the kernel)\n", sessions, r.wall,
           r.cpu, 100 * r.sysShare);
    return r.ok ? 0 : iFail("the interface did not deliver every row", lib.c_str());
  }
  // One session of each kind on the core that read fastest alone: the two
  // compared on one core, and the sessions at once compared with the best
  // a single session does here.
  CoreReport cores;
  if (!bCoresAlone(cores, n, checkInterface, openInterface)) {
    removeDb();
    return iFail("the interface did not deliver every row on a pinned core", lib.c_str());
  }
  size_t fastestAt = (size_t)(std::max_element(cores.alone.begin(), cores.alone.end()) - cores.alone.begin());
  std::vector<int> pin{cores.cores[fastestAt]};
  for (int round = 0; round < kRounds; round++) {
    vKeepBest(sq1, rParallel<SqliteReader>(1, n, checkSqlite, openSqlite, &pin));
    vKeepBest(if1, rParallel<InterfaceReader>(1, n, checkInterface, openInterface, &pin));
  }
  for (int round = 0; round < kRounds && if1.ok; round++) {
    vKeepBest(sqK, rParallel<SqliteReader>(sessions, n, checkSqlite, openSqlite));
    vKeepBest(ifK, rParallel<InterfaceReader>(sessions, n, checkInterface, openInterface));
  }
  bool atOnceOk = !if1.ok || !ifK.ok || bCoresAtOnce(cores, sessions, n, checkInterface, openInterface);
  removeDb();
  if (!sq1.ok || !sqK.ok) return iFail("SQLite did not deliver every row", path.c_str());
  if (!if1.ok || !ifK.ok) return iFail("the interface did not deliver every row", lib.c_str());
  char label[80];
  double load[1] = {0};
  getloadavg(load, 1);
  printf("best of %d rounds; %ld cores, load average %.1f; SQLite memory statistics %s; mmap_size %s\n",
         kRounds, sysconf(_SC_NPROCESSORS_ONLN), load[0], memstat ? "ON (one process-wide mutex)" : "off",
         mmapSize.c_str());
  printf("one session: on core %d, the fastest of one session on each core alone\n", pin[0]);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s\n", "SQLite C API, sqlite3_step over the query", sq1.wall,
         sq1.cpu);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s\n", "stand-in interface, arrays of 500 rows", if1.wall,
         if1.cpu);
  printf("%-52s %12.2f        %12.2f        (goal >= 0.80)\n", "ratio stand-in / SQLite", if1.wall / sq1.wall,
         if1.cpu / sq1.cpu);
  snprintf(label, sizeof label, "SQLite C API, %d readers at once (rows of all)", sessions);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s, %ld waits\n", label, sqK.wall, sqK.cpu, sqK.waits);
  snprintf(label, sizeof label, "stand-in, %d sessions at once (rows of all)", sessions);
  printf("%-52s %12.0f rows/s %12.0f rows/CPU-s, %ld waits\n", label, ifK.wall, ifK.cpu, ifK.waits);
  // Wall clock: what the machine delivers now. Rows per CPU second: the
  // work each row costs; when it does not grow with sessions (ratio 1.00),
  // k sessions on k idle cores read k times as fast, whatever the load.
  snprintf(label, sizeof label, "ratio %d sessions / one session, wall clock", sessions);
  printf("%-52s %12.2f        (goal >= 5 for 8 sessions on 8 idle cores)\n", label, ifK.wall / if1.wall);
  snprintf(label, sizeof label, "ratio %d sessions / one session, rows per CPU-s", sessions);
  printf("%-52s %12.2f        (1.00: a row costs the same CPU; %d x this = %.2f on idle cores)\n", label,
         ifK.cpu / if1.cpu, sessions, sessions * ifK.cpu / if1.cpu);
  snprintf(label, sizeof label, "SQLite alone, %d readers / one, wall and per CPU-s", sessions);
  printf("%-52s %12.2f        %12.2f\n", label, sqK.wall / sq1.wall, sqK.cpu / sq1.cpu);
  // what the machine costs every reader alike (shared caches and memory
  // under load) falls out: below 1.00 only for what the stand-in adds
  printf("%-52s %12.2f        (1.00: the stand-in adds no cost of its own)\n",
         "stand-in's rows per CPU-s ratio / SQLite's", (ifK.cpu / if1.cpu) / (sqK.cpu / sq1.cpu));
  if (!atOnceOk) return iFail("the interface did not deliver every row on a pinned core", lib.c_str());
  printf("one session on each core alone, rows/s:");
  for (double r : cores.alone) printf(" %.0f", r);
  printf("\n");
  double slowest = *std::min_element(cores.alone.begin(), cores.alone.end());
  double fastest = *std::max_element(cores.alone.begin(), cores.alone.end());
  printf("%-52s %12.2f        (1.00: equal cores)\n", "slowest core / fastest core", slowest / fastest);
  if (!cores.atOnce.empty()) {  // a core for every session
    snprintf(label, sizeof label, "most %d sessions can reach here / one session", sessions);
    printf("%-52s %12.2f        (%d x the slowest core: %d equal readers end with it)\n", label,
           sessions * slowest / if1.wall, sessions, sessions);
    // cores change speed from second to second with the neighbours' work:
    // the sum evens that out, the range shows it
    double lo = 1e300, hi = 0, sumAtOnce = 0, sumAlone = 0;
    for (size_t i = 0; i < cores.atOnce.size(); i++) {
      double q = cores.atOnce[i] / cores.alone[i];
      lo = std::min(lo, q);
      hi = std::max(hi, q);
      sumAtOnce += cores.atOnce[i];
      sumAlone += cores.alone[i];
    }
    char range[32];
    snprintf(range, sizeof range, "%.2f-%.2f", lo, hi);
    snprintf(label, sizeof label, "%d sessions, one per core: sum / their cores alone", sessions);
    printf("%-52s %12.2f        (1.00: no session slows another; each: %s)\n", label, sumAtOnce / sumAlone, range);
    // each reading at its own pace, as when the slower ones are given less
    snprintf(label, sizeof label, "%d sessions, one per core: sum of rates / one session", sessions);
    printf("%-52s %12.2f\n", label, sumAtOnce / if1.wall);
  }
  return 0;
}
