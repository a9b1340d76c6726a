// The harness of the schema extractor's tests (tests/ulx/qmGetMeta and
// tests/ulx/qmGetFkrb).
//
// In-process (module tests): a stand-in database built from an ocifx
// fixture, a connection opened on it in this process (tSession), scratch
// script files that writers write into (tScript); texts are compared with
// golden files through the test kit's qmtest::expectGolden (qmGolden.h).
//
// As a process (whole scripts): runGetmeta runs "ulx ... install" once and
// then "ulx ... getmeta" on the database with a pinned release and global
// name, and hands back the script with the banner's date and version lines
// masked.
//
// Golden files live in tests/ulx/qmGetMeta/golden/ (tests/ulx/qmGetFkrb/
// golden/ for getfkrb) and are compared as bytes, CR LF included.
//
// Not thread-safe: one test at a time per process (the connection, the
// output directory and the continue flag are process-wide).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ociserver/fxFixture.h"
#include "qmLibs/qmBase.h"
#include "ulxTest.h"

struct cOciSvc;
struct cFile;

namespace metatest {

namespace fs = std::filesystem;
using ulxtest::tRun;

// The release a test runs against, as the banner of the stand-in shows it:
// "0801", "0900", "0902", "1001", "1101" (the default) or "1902".
std::string bannerOf(const std::string& szRelease);

// The users every extractor test starts from: SCOTT/tiger (the schema) and
// SYSTEM/manager, and the pinned global name "TESTDB.EXAMPLE".
ocifx::Fixture baseFixture();

// A stand-in database on disk, built from fx, and its alias file (alias
// "meta").
struct tStandin {
  ulxtest::tScratch s;
  fs::path db() const { return s.dir / "db.sqlite"; }
  fs::path aliases() const { return s.dir / "aliases"; }
  explicit tStandin(const ocifx::Fixture& fx);
  // The environment of a ulx process on this database (alias file, call
  // log, input and output directory, EXEC_PLUS, release) plus vEnv.
  std::vector<std::string> env(const std::vector<std::string>& vEnv = {},
                               const std::string& szRelease = "1101") const;
};

// The stand-in's switch that delivers the rows of queries without ORDER BY
// shuffled (seed 7): a module's output must not change with it.
inline const char kShuffled[] = "OCISERVER_SHUFFLE=7";

// A connection in this process, as SCOTT on a tStandin, with the work
// tables installed (once per database). The output and input directories
// of the program are the database's scratch directory while it is open.
// vEnv entries "NAME=value" are set for the connection's life ("NAME"
// alone unsets), then restored.
class tSession {
 public:
  explicit tSession(tStandin& db, const std::vector<std::string>& vEnv = {},
                    const std::string& szRelease = "1101");
  ~tSession();
  tSession(const tSession&) = delete;
  tSession& operator=(const tSession&) = delete;
  cOciSvc* svc = nullptr;
  fs::path dir;  // the output directory

 private:
  std::vector<std::pair<std::string, std::string>> vSaved_;
  std::string szOutput_;
};

// A scratch script that writers write into: fp is the current output
// file whose address modules receive (&fp). text() closes the file and
// returns its bytes.
struct tScript {
  explicit tScript(const fs::path& path);
  ~tScript();
  tScript(const tScript&) = delete;
  tScript& operator=(const tScript&) = delete;
  cFile* fp = nullptr;
  fs::path path;
  std::string text();
};

// Runs write() with *pFp a new scratch script at path, then sets *pFp back
// to null and returns the script's bytes; write()'s result goes to *pRc,
// or is expected to be 0 when pRc is null.
std::string captureWrite(cFile** pFp, const fs::path& path, const std::function<rc_t()>& write, rc_t* pRc = nullptr);

// Ctrl-C before the writers: captureWrite with the continue flag cleared
// while write() runs (as Ctrl-C leaves it); work goes on again after it.
std::string captureInterruptedWrite(cFile** pFp, const fs::path& path, const std::function<rc_t()>& write,
                                    rc_t* pRc = nullptr);

// A connection with a test's set of modules made on it, as the driver makes
// them (Mods(svc, &fp, args...), freed with the run); what they write while
// made goes to init.sql, and write() runs writers into a new scratch script
// (captureWrite).
template <class Mods>
struct tModuleRun {
  tSession ses;
  tScript init;
  cFile* fp;
  Mods m;
  template <class... Args>
  tModuleRun(tStandin& db, const std::vector<std::string>& vEnv, const std::string& szRelease, Args&&... args)
      : ses(db, vEnv, szRelease), init(ses.dir / "init.sql"), fp(init.fp), m(ses.svc, &fp, std::forward<Args>(args)...) {}
  std::string write(const std::function<rc_t()>& w, rc_t* pRc = nullptr) {
    return captureWrite(&fp, ses.dir / "w.sql", w, pRc);
  }
};

// Runs write() with *pFp a script on /dev/full (every write that leaves
// the write cache fails), its console lines captured, then sets *pFp back
// to null and returns write()'s result. The caller skips the test when
// /dev/full cannot be written.
rc_t rcWriteToFullDevice(cFile** pFp, const std::function<rc_t()>& write);

// Runs write() on two connections, one with the stand-in's rows in their
// order and one with them shuffled (kShuffled), each with vEnv and the
// release as tSession takes them, and compares each text it returns with
// the golden file golden/<name>.
void expectGoldenInAnyOrder(tStandin& db, const std::vector<std::string>& vEnv, const std::string& szRelease,
                            const std::string& name, const std::function<std::string(tSession&)>& write);

// The banner's lines that change from run to run (date and time, the
// program's version) with their values replaced by "<masked>".
std::string maskBanner(const std::string& script);

// One run of a script function (getmeta, getfkrb) as a process.
struct tScriptRun {
  tRun run;
  std::string script;  // the script's bytes, banner masked ("" when absent)
};
// Runs "ulx scott/tiger@meta install" the first time, then
// "ulx scott/tiger@meta <szFunc>" with its script named "meta.sql"
// (FILEMETA, getmeta) or "fkrb.sql" (FILEFKRB, getfkrb) unless vEnv names
// it, and vEnv.
tScriptRun runScriptFunction(tStandin& db, const std::string& szFunc, const std::vector<std::string>& vEnv = {},
                             const std::string& szRelease = "1101");
inline tScriptRun runGetmeta(tStandin& db, const std::vector<std::string>& vEnv = {},
                             const std::string& szRelease = "1101") {
  return runScriptFunction(db, "getmeta", vEnv, szRelease);
}
// Ctrl-C in the middle of a run: like runScriptFunction, while the stand-in
// holds the first statement whose text holds szStatement (any case) until
// a break ends it; once the statement waits there, the process gets SIGINT.
// *pbInterrupted: the statement was reached and the signal sent (the
// statement is never let go otherwise: only the break ends it).
tScriptRun runInterruptedAt(tStandin& db, const std::string& szFunc, const std::string& szStatement,
                            bool* pbInterrupted, const std::vector<std::string>& vEnv = {});
// What an interrupted run must show: not killed by the signal, exit code
// 130 with the interruption's closing line and never the success line, the
// script szScript in dir still holding szEarlier, no temporary left in dir.
void expectInterrupted(const tScriptRun& g, const fs::path& dir, const std::string& szScript,
                       const std::string& szEarlier);
// Installs the work tables in the database (ulx install as a process).
void installWorkTables(tStandin& db);

// Lets work go on again after a test cleared the continue flag or a caught
// failure stopped it (the process object outlives the test).
void vResumeWork();
// Clears the continue flag, as Ctrl-C does.
void vInterruptWork();

// Ctrl-C while a clause is written: the writer still writes it whole (the
// table writer stops before the next object, never inside a statement).
// Run is a test's set of modules made from the stand-in (with its result
// in rc); write(run) writes the clause and returns its text. The text after
// the interruption must equal the text of an uninterrupted run.
template <typename Run, typename Write>
void expectWholeAfterInterruption(tStandin& db, Write write) {
  std::string sExpected;
  {
    Run r(db);
    ASSERT_EQ(r.rc, 0);
    sExpected = write(r);
  }
  ASSERT_FALSE(sExpected.empty());
  Run r(db);
  ASSERT_EQ(r.rc, 0);
  vInterruptWork();
  EXPECT_EQ(write(r), sExpected);
  vResumeWork();
}

// A suite whose tests share one stand-in, built from Make() before its
// first test and removed after its last; each test ends by letting work go
// on again.
//   class Triggers : public metatest::tStandinSuite<schema> {};
template <ocifx::Fixture (*Make)()>
class tStandinSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new tStandin(Make()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void TearDown() override { vResumeWork(); }
  static inline tStandin* db = nullptr;
};

// Values too long for their fields. For each case: a stand-in from
// baseFixture() with describe() applied, create() run on it (the modules
// made as the driver makes them and freed again; its result is expected to
// be 26, nothing cut) and the console expected to name szField
// ("rcAllLobs.szTableName"). Work may go on again after each case.
struct tTooLongCase {
  const char* szWhat;
  std::function<void(ocifx::Fixture&)> describe;
  const char* szField;
};
void expectTooLongFailsWith26(const std::vector<tTooLongCase>& vCases, const std::function<rc_t(tStandin&)>& create);

}  // namespace metatest
