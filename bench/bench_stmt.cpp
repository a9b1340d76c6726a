/*
** bench_stmt: the fetch path of the statement call against a direct fetch
** through the call interface, over the stand-in client library, in the
** same run. Both read the same 200,000-row, 5-column query (integer, two
** strings, a number as a double, a date) in arrays of 500 rows into the
** same row layout and touch every row; the statement call hands each row
** to a per-row callback. Prints both rates, their ratio and the cost the
** statement call adds (goal: under 20%).
**
**   bench_stmt [benchmark options]
** The stand-in is found in the build's ociserver/lib (the program restarts
** itself with it on LD_LIBRARY_PATH when it is not there yet).
*/
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ociserver/fxFixture.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmOciCommon.h"

namespace {

const long kRows = 200000;
// Rows per array on both paths: it sizes the direct path's buffer and the statement call's row
// vector, and is the count asked of each direct fetch, so a fetch cannot run past the buffer.
const uint32_t kBulk = 500;
// The column order here is the order of the defines below, positions 0 to 4.
const char kQuery[] = "select n, label, amount, created, note from big";

// The row layout both paths fetch into. The string fields hold the column's length plus the
// terminating zero (30 + 1, 60 + 1), a date takes 7 bytes, and aInd has one null indicator per
// column. The defines repeat these sizes as literals, so a changed field must be changed there
// too, on both paths.
struct Row {
  int32_t iN;
  char szLabel[31];
  double dAmount;
  ub1 aCreated[7];
  char szNote[61];
  sb2 aInd[5];
};

cOciSes* gSes = nullptr;
cOciSvc* gSvc = nullptr;
std::string gDir;
// The fastest iteration of each path. They are globals because the library may call a benchmark
// function several times, and main prints them after the last call.
double gDirectRate = 0;
double gStmtRate = 0;

double dNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Builds the database, then opens the session both benchmarks share. The alias file must be
// written and named in the environment before the logon, which finds the database as BENCHDB.
bool bSetUp() {
  char szTemplate[] = "/tmp/bench_stmt.XXXXXX";
  if (mkdtemp(szTemplate) == nullptr) return false;
  gDir = szTemplate;
  ocifx::Fixture fx = ocifx::demoFixture();
  fx.table("SCOTT", "BIG")
      .column("N", "NUMBER(10)", false)
      .column("LABEL", "VARCHAR2(30)")
      .column("AMOUNT", "NUMBER(12,2)")
      .column("CREATED", "DATE")
      .column("NOTE", "VARCHAR2(60)");
  // The rows are generated inside the database from a counter i. For i = 1 this gives 'label 1',
  // 1.25 and 2001-02-02 12:34:56. The day stays within 1 to 28, so the date is valid in every
  // month.
  fx.sql("WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
         std::to_string(kRows) +
         ") INSERT INTO \"BIG\" SELECT i, 'label ' || i, i * 1.25, "
         "printf('20%02d-%02d-%02d 12:34:56', i % 100, i % 12 + 1, i % 28 + 1), "
         "'a note for row ' || i || ' with a few words' FROM c");
  std::string sDb = gDir + "/bench.sqlite";
  fx.build(sDb);
  ocifx::writeAliasFile(gDir + "/aliases", {{"BENCHDB", sDb}});
  setenv("OCISERVER_ALIASES", (gDir + "/aliases").c_str(), 1);
  char szVer[kOciVerSize];
  char szExe[kMaxPath];
  char szLib[kMaxPath];
  int32_t iExe = 0;
  int32_t iLib = 0;
  if (rcImportOciLibrary(szVer, szExe, &iExe, szLib, &iLib) != kRcOk) return false;
  if (rcOciSes(&gSes, "BENCHDB", "SCOTT", "tiger", 0, nullptr, nullptr, "UNSET_CLIENT_ID", 0) !=
      kRcOk) {
    return false;
  }
  gSvc = new cOciSvc{};
  return true;
}

// Undoes the setup in reverse: the session ends while the client library is still loaded. The
// error code overload keeps a failed delete from throwing.
void vTearDown() {
  vOciSes(&gSes);
  delete gSvc;
  vReleaseOciLibrary();
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
}

// Every row is touched the same way on both paths.
inline void vTouch(const Row* r, int64_t* piSum) {
  *piSum += r->iN + int64_t(r->dAmount) + r->szLabel[6] + r->szNote[0] + r->aCreated[3];
}

// The direct path: prepare, execute, one array define per column, fetch.
void BM_DirectFetch(benchmark::State& state) {
  static Row aRows[kBulk];
  const ub4 k = sizeof(Row);
  cOciErr* e = gSes->oOciErr;
  for (auto _ : state) {
    double t0 = dNow();
    int64_t iSum = 0;
    long iTotal = 0;
    OCIStmt* stmtp = nullptr;
    rcHandleAlloc(reinterpret_cast<void**>(&stmtp), OCI_HTYPE_STMT, e);
    rcStmtPrepare(stmtp, e, kQuery, ub4(strlen(kQuery)));
    // Zero iterations execute the query without fetching a row, which is why the defines can
    // follow.
    gOci.OCIStmtExecute(gSes->svchp, stmtp, e->errhp, 0, 0, nullptr, nullptr, OCI_DEFAULT);
    OCIDefine* d = nullptr;
    // Each define names the field in the first row, and the stride k leads to the same field in
    // the next ones: row 3 has its iN at 3 * k bytes past this address. The indicators use the
    // same stride.
    rcDefineArrayOfStruct(stmtp, e, 0, &d, &aRows[0].iN, 4, SQLT_INT, &aRows[0].aInd[0], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
    rcDefineArrayOfStruct(stmtp, e, 1, &d, aRows[0].szLabel, 31, SQLT_STR, &aRows[0].aInd[1], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
    rcDefineArrayOfStruct(stmtp, e, 2, &d, &aRows[0].dAmount, 8, SQLT_FLT, &aRows[0].aInd[2], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
    rcDefineArrayOfStruct(stmtp, e, 3, &d, aRows[0].aCreated, 7, SQLT_DAT, &aRows[0].aInd[3], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
    rcDefineArrayOfStruct(stmtp, e, 4, &d, aRows[0].szNote, 61, SQLT_STR, &aRows[0].aInd[4], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
    for (;;) {
      sword st = gOci.OCIStmtFetch2(stmtp, e->errhp, kBulk, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
      ub4 n = 0;
      rcAttrGet(stmtp, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, e);
      // The rows are counted before the status is checked, because the fetch that reports the end
      // of data can still deliver a partly filled array.
      for (ub4 i = 0; i < n; i++) vTouch(&aRows[i], &iSum);
      iTotal += n;
      if (st != OCI_SUCCESS) break;
    }
    vHandleFree(stmtp, OCI_HTYPE_STMT);
    benchmark::DoNotOptimize(iSum);
    if (iTotal != kRows) state.SkipWithError("the direct fetch lost rows");
    // The clock also covers preparing, executing, defining and freeing the statement, not the
    // fetches alone.
    double dRate = double(iTotal) / (dNow() - t0);
    if (dRate > gDirectRate) gDirectRate = dRate;
  }
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Totals of one iteration, handed to the callback as its context; a new one is made for each
// iteration, so iRows must end at exactly kRows.
struct Sink {
  int64_t iSum = 0;
  long iRows = 0;
};

rc_t rcOnRow(void* oCtx, void* rRow, uint32_t) {
  Sink* s = static_cast<Sink*>(oCtx);
  vTouch(static_cast<const Row*>(rRow), &s->iSum);
  s->iRows++;
  return kRcOk;
}

// The statement call: the same query in per-row mode on the same session.
void BM_StmtCallFetch(benchmark::State& state) {
  cVector* oVec = nullptr;
  void* rFirst = nullptr;
  // The row vector and the define list are made once and serve all iterations; the statement is
  // made and freed inside the timed part.
  rcVector(&oVec, sizeof(Row), kBulk, 0, &rFirst);
  Row* r = static_cast<Row*>(rFirst);
  const uint32_t k = sizeof(Row);
  cDefine* oDefine = nullptr;
  rcDefine(&oDefine, gSes->oOciErr, 0, nullptr, nullptr);
  rcAddDefineFull(oDefine, &r->iN, 4, SQLT_INT, &r->aInd[0], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
  rcAddDefineFull(oDefine, r->szLabel, 31, SQLT_STR, &r->aInd[1], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
  rcAddDefineFull(oDefine, &r->dAmount, 8, SQLT_FLT, &r->aInd[2], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
  rcAddDefineFull(oDefine, r->aCreated, 7, SQLT_DAT, &r->aInd[3], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
  rcAddDefineFull(oDefine, r->szNote, 61, SQLT_STR, &r->aInd[4], nullptr, nullptr, k, k, 0, 0, 0, 0, 0, 0);
  for (auto _ : state) {
    double t0 = dNow();
    Sink s;
    cOciStmt* oStmt = nullptr;
    // The query goes through "%s" so that a percent sign in its text would not be read as a
    // format.
    rc_t rc = rcOciStmtList(&oStmt,
                            {.oOciSvc = gSvc,
                             .poOciSes = &gSes,
                             .iSqlType = iSelect,
                             .oRowVector = oVec,
                             .oDefine = oDefine,
                             .oContainer = &s,
                             .rcOnRepeatAction = rcOnRow},
                            "%s", kQuery);
    vOciStmt(&oStmt);
    benchmark::DoNotOptimize(s.iSum);
    if (rc != kRcOk || s.iRows != kRows) state.SkipWithError("the statement call failed or lost rows");
    double dRate = double(s.iRows) / (dNow() - t0);
    if (dRate > gStmtRate) gStmtRate = dRate;
  }
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
  vDefine(&oDefine);
  vVector(&oVec);
}

BENCHMARK(BM_DirectFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StmtCallFetch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // The loader reads LD_LIBRARY_PATH at start: restart once with the
  // stand-in's directory in front.
  if (getenv("QM_BENCH_STMT_CHILD") == nullptr) {
    std::string sPath = std::string(QM_BENCH_BINARY_DIR) + "/ociserver/lib";
    const char* szOld = getenv("LD_LIBRARY_PATH");
    if (szOld != nullptr && *szOld != '\0') sPath += std::string(":") + szOld;
    setenv("LD_LIBRARY_PATH", sPath.c_str(), 1);
    // Set before the restart, so the restarted program skips this block instead of restarting
    // forever.
    setenv("QM_BENCH_STMT_CHILD", "1", 1);
    execv("/proc/self/exe", argv);
    // Reached only when execv fails.
    perror("bench_stmt: restart");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (!bSetUp()) {
    fprintf(stderr, "bench_stmt: the stand-in database or session could not be set up\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vTearDown();
  // A benchmark filter can leave one path out; its rate is then still 0 and no ratio can be
  // formed.
  if (gDirectRate > 0 && gStmtRate > 0) {
    printf("direct fetch:   %12.0f rows/s (best run)\n", gDirectRate);
    printf("statement call: %12.0f rows/s (best run)\n", gStmtRate);
    // With 1,000,000 rows/s direct and 800,000 through the statement call, the ratio is 0.800 and
    // the added time 25.0%.
    printf("ratio (statement call / direct): %.3f; added time: %.1f%% (goal: under 20%%)\n",
           gStmtRate / gDirectRate, (gDirectRate / gStmtRate - 1.0) * 100.0);
  }
  return 0;
}
