// The fixture of the service-object tests (see svcTest.h).
#include "svcTest.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "ociserver/fxFixture.h"
#include "qmTestSingleton.h"

namespace ocisvc {

// The extern declaration in svcTest.h gives this constant external linkage; without it a const at
// namespace scope would be visible in this source only.
const char* const kPassword = "Tig3r-secret";

namespace {

// The databases, their alias file and the call log, for the whole program.
ocibind::tStandInDir* gWorld = nullptr;
// Valid only once SetUpTestSuite has created gWorld.
std::string LogPath() { return gWorld->dir.sFile("calls.log"); }

// Every variable the service object and its sessions read.
const char* const kVars[] = {
    "SHOWCLTDTM", "SHOWSTAT", "_DB_BLOCK_SIZE", "BULK_SIZE", "MIN_BULK_SIZE", "FEEDBACK",
    "NMENCLS", "SERVEROUTPUT", "FBQSCN", "FBQTIME", "SHOWVERS", "CHARSETID", "CLIENT_ID",
    "SQL_TRACE", "EVENTS", "DATE_MASK", "TIMESTAMP_MASK", "TIMESTAMP_TZ_MASK", "CURSOR_SHARING",
    "SORT_AREA_SIZE", "OPTIMIZER_MODE", "TAF_DELAY_TIME", "SRC_USER", "WAIT_SYNC_INTERVAL",
    "WAIT_SYNC_MAXRETRY", "SHOWSTMT", "THREAD_PRIORITY"};

// Returns a fresh fixture on each call, so a caller can add a setting for one database without
// changing the others.
ocifx::Fixture BaseFixture() {
  ocifx::Fixture fx;
  fx.user("SCOTT", kPassword);
  fx.user("OTHER", "pw");
  fx.user("NOPRIV", "pw");
  fx.user("SYS", "pw", {{"SYSDBA", 1LL}});
  fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false).rows({{1LL}, {2LL}});
  fx.table("OTHER", "GRANTED").column("ID", "NUMBER");
  fx.table("OTHER", "HIDDEN").column("ID", "NUMBER");
  // Only SCOTT gets these views and, below, DBMS_FLASHBACK. The refusal test relies on NOPRIV
  // having no such grant.
  for (const char* szView : {"V_$SESSION", "V_$MYSTAT", "V_$STATNAME"}) {
    fx.object("SYS", szView, "VIEW");
    fx.grant("SYS", szView, "SCOTT", "SELECT");
  }
  fx.object("SYS", "DBMS_FLASHBACK", "PACKAGE");
  fx.grant("SYS", "DBMS_FLASHBACK", "SCOTT", "EXECUTE");
  fx.grant("OTHER", "GRANTED", "SCOTT", "SELECT");
  return fx;
}

}  // namespace

void SvcTest::SetUpTestSuite() {
  // The databases are built once; a later suite using this fixture finds them in place.
  if (gWorld != nullptr) return;
  gWorld = new ocibind::tStandInDir();  // kept until the program ends
  const qmtest::tScratch& dir = gWorld->dir;
  std::string sSvc = dir.sFile("svc.sqlite");
  std::string sOld = dir.sFile("old.sqlite");
  std::string sUndo = dir.sFile("undo.sqlite");
  BaseFixture().build(sSvc);
  BaseFixture().setting("banner", "Stand-in Database Release 8.1.7.4.0 - Production").build(sOld);
  BaseFixture().setting("undo_management", "MANUAL").build(sUndo);
  ocifx::writeAliasFile(dir.sFile("aliases"), {{"SVCDB", sSvc}, {"OLDDB", sOld}, {"UNDODB", sUndo}});
}

void SvcTest::SetUp() {
  for (const char* szVar : kVars) m_vars.push_back(std::make_unique<qmtest::tEnvVar>(szVar, nullptr));
  // The log file is shared by the whole program, so entries of earlier tests have to go before
  // counts mean anything.
  ClearLog();
  m_out = new qmtest::tCaptureStream(gOut);
  m_trace = new ocibind::CaptureTrace();
  // The continue flag of an earlier test's break must not carry over.
  ASSERT_TRUE(qmtest::bResetProcessObject());
}

// The connection closes first, because closing still writes to the output stream and the trace;
// both captures must be alive until then. The variables come back last.
void SvcTest::TearDown() {
  vOciSvc(&m_svc);
  delete m_trace;
  m_trace = nullptr;
  delete m_out;
  m_out = nullptr;
  while (!m_vars.empty()) m_vars.pop_back();  // the reverse order of their setting
}

rc_t SvcTest::Open(const std::string& sConnStr) {
  // Closes a connection left from an earlier Open, so a test may open several times in a row.
  // After a failure m_svc can still point to a partly built object.
  vOciSvc(&m_svc);
  return rcOciSvc(&m_svc, sConnStr.c_str());
}

std::string SvcTest::Close() {
  // Out() replaces line numbers in both calls, so this offset fits the later text as well.
  size_t iBefore = Out().size();
  vOciSvc(&m_svc);
  return Out().substr(iBefore);
}

std::vector<std::string> SvcTest::Log(const std::string& sPrefix) const {
  return ocibind::LinesStartingWith(LogPath(), sPrefix);
}

void SvcTest::ClearLog() const { ocibind::EmptyFile(LogPath()); }

}  // namespace ocisvc
