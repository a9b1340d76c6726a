// The fixture of the service-object tests (see svcTest.h).
#include "svcTest.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "ociserver/fxFixture.h"
#include "qmLibs/cSingleton.h"

namespace ocisvc {

const char* const kPassword = "Tig3r-secret";

namespace {

ocibind::TempDir* gDir = nullptr;
std::string LogPath() { return gDir->File("calls.log"); }

// Every variable the service object and its sessions read.
const char* const kVars[] = {
    "SHOWCLTDTM", "SHOWSTAT", "_DB_BLOCK_SIZE", "BULK_SIZE", "MIN_BULK_SIZE", "FEEDBACK",
    "NMENCLS", "SERVEROUTPUT", "FBQSCN", "FBQTIME", "SHOWVERS", "CHARSETID", "CLIENT_ID",
    "SQL_TRACE", "EVENTS", "DATE_MASK", "TIMESTAMP_MASK", "TIMESTAMP_TZ_MASK", "CURSOR_SHARING",
    "SORT_AREA_SIZE", "OPTIMIZER_MODE", "TAF_DELAY_TIME", "SRC_USER", "WAIT_SYNC_INTERVAL",
    "WAIT_SYNC_MAXRETRY", "SHOWSTMT", "THREAD_PRIORITY"};

ocifx::Fixture BaseFixture() {
  ocifx::Fixture fx;
  fx.user("SCOTT", kPassword);
  fx.user("OTHER", "pw");
  fx.user("NOPRIV", "pw");
  fx.user("SYS", "pw", {{"SYSDBA", 1LL}});
  fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false).rows({{1LL}, {2LL}});
  fx.table("OTHER", "GRANTED").column("ID", "NUMBER");
  fx.table("OTHER", "HIDDEN").column("ID", "NUMBER");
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
  if (gDir != nullptr) return;
  gDir = new ocibind::TempDir();
  std::string sSvc = gDir->File("svc.sqlite");
  std::string sOld = gDir->File("old.sqlite");
  std::string sUndo = gDir->File("undo.sqlite");
  BaseFixture().build(sSvc);
  BaseFixture().setting("banner", "Stand-in Database Release 8.1.7.4.0 - Production").build(sOld);
  BaseFixture().setting("undo_management", "MANUAL").build(sUndo);
  ocifx::writeAliasFile(gDir->File("aliases"),
                        {{"SVCDB", sSvc}, {"OLDDB", sOld}, {"UNDODB", sUndo}});
  setenv("OCISERVER_ALIASES", gDir->File("aliases").c_str(), 1);
  setenv("OCISERVER_LOG", LogPath().c_str(), 1);
}

void SvcTest::SetUp() {
  for (const char* szVar : kVars) unsetenv(szVar);
  ClearLog();
  m_out = new ocibind::CaptureOut();
  m_trace = new ocibind::CaptureTrace();
  // The continue flag of an earlier test's break must not carry over.
  cSingleton* oSingleton = nullptr;
  ASSERT_EQ(rcSingleton(&oSingleton), 0);
  oSingleton->iContinueFlag.store(1);
  oSingleton->iCaughtException.store(0);
  vSingleton(&oSingleton);
}

void SvcTest::TearDown() {
  vOciSvc(&m_svc);
  delete m_trace;
  m_trace = nullptr;
  delete m_out;
  m_out = nullptr;
  for (const char* szVar : kVars) unsetenv(szVar);
}

rc_t SvcTest::Open(const std::string& sConnStr) {
  vOciSvc(&m_svc);
  return rcOciSvc(&m_svc, sConnStr.c_str());
}

std::string SvcTest::Close() {
  size_t iBefore = Out().size();
  vOciSvc(&m_svc);
  return Out().substr(iBefore);
}

std::vector<std::string> SvcTest::Log(const std::string& sPrefix) const {
  return ocibind::LinesStartingWith(LogPath(), sPrefix);
}

void SvcTest::ClearLog() const { ocibind::EmptyFile(LogPath()); }

Env::Env(const char* szName, const char* szValue) : m_name(szName), m_had(false) {
  if (const char* v = getenv(szName)) {
    m_had = true;
    m_old = v;
  }
  if (szValue != nullptr) {
    setenv(szName, szValue, 1);
  } else {
    unsetenv(szName);
  }
}

Env::~Env() {
  if (m_had) {
    setenv(m_name.c_str(), m_old.c_str(), 1);
  } else {
    unsetenv(m_name.c_str());
  }
}

}  // namespace ocisvc
