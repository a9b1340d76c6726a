// The fixture of the session tests (see ocisessTest.h).
#include "ocisessTest.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "ociserver/fxFixture.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"

namespace ocisess {

const char* const kAlias = "SESDB";
const char* const kUser = "scott";
const char* const kPassword = "Tig3r-secret";

namespace {
// The database, its alias file and the call log, for the whole program.
ocibind::tStandInDir* gWorld = nullptr;

// Dereferences gWorld, so it may be called only after SetUpTestSuite has built the database.
std::string LogPath() { return gWorld->dir.sFile("calls.log"); }
}  // namespace

void SesTest::SetUpTestSuite() {
  // GoogleTest runs this once per suite, and several suites derive from this class; the check lets
  // the later ones share the first one's database.
  if (gWorld == nullptr) {
    gWorld = new ocibind::tStandInDir();  // kept until the program ends
    const qmtest::tScratch& dir = gWorld->dir;
    ocifx::Fixture fx;
    fx.user("SCOTT", kPassword);
    fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false).rows({{1LL}, {2LL}, {3LL}});
    fx.setting("external_user", "OPS$SCOTT");
    // The external user, with an empty password: a logon with an empty user name ends up here.
    fx.user("OPS$SCOTT", "");
    std::string sDb = dir.sFile("ses.sqlite");
    fx.build(sDb);
    ocifx::writeAliasFile(dir.sFile("aliases"), {{kAlias, sDb}});
  }
  BoundTest::SetUpTestSuite();
}

void SesTest::SetUp() {
  BoundTest::SetUp();
  ClearLog();
  // a failed statement clears the continue flag for the whole process
  ASSERT_TRUE(qmtest::bResetProcessObject());
  m_svc = new cOciSvc{};
  m_svc->bStatPriv = 1;
  ASSERT_EQ(rcAlterSession(&m_alter, m_svc), 0);
  ASSERT_EQ(rcSesStats(&m_stats, m_svc), 0);
}

// Releases in reverse order, since both objects were built from m_svc. A test must end its
// sessions before this, because ending one still runs statements from m_alter.
void SesTest::TearDown() {
  vSesStats(&m_stats);
  vAlterSession(&m_alter);
  delete m_svc;
  m_svc = nullptr;
  BoundTest::TearDown();
}

std::vector<std::string> SesTest::Log(const std::string& sPrefix) const {
  return ocibind::LinesStartingWith(LogPath(), sPrefix);
}

void SesTest::ClearLog() const { ocibind::EmptyFile(LogPath()); }

std::vector<std::string> SesTest::Executed() const {
  std::vector<std::string> out;
  // "EXEC SCOTT select 1" gives "select 1"; a line starting "EXEC OPS$SCOTT" does not match.
  for (const std::string& s : Log("EXEC SCOTT ")) out.push_back(s.substr(strlen("EXEC SCOTT ")));
  return out;
}

cOciSes* SesTest::Logon(const char* szClientId) {
  cOciSes* o = nullptr;
  rc_t rc = rcOciSes(&o, kAlias, kUser, kPassword, 0, m_alter, m_stats, szClientId, 0);
  EXPECT_EQ(rc, 0);
  // A failed logon can leave a partly made session. vOciSes frees it and nulls the pointer, so
  // callers get nullptr and must check for it.
  if (rc != 0) vOciSes(&o);
  return o;
}

sword FetchAll(cOciSes* oSes, const std::string& sSql) {
  OCIStmt* stmtp = nullptr;
  OCIError* errhp = oSes->oOciErr->errhp;
  EXPECT_EQ(gOci.OCIHandleAlloc(oSes->envhp, reinterpret_cast<void**>(&stmtp), OCI_HTYPE_STMT, 0,
                                nullptr),
            OCI_SUCCESS);
  EXPECT_EQ(gOci.OCIStmtPrepare(stmtp, errhp, reinterpret_cast<const OraText*>(sSql.c_str()),
                                static_cast<ub4>(sSql.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_SUCCESS);
  oSes->bInCall = 1;
  // Zero iterations run a query without fetching, so the output column can be defined afterwards.
  // If this fails, its status is what the caller gets.
  sword st = gOci.OCIStmtExecute(oSes->svchp, stmtp, errhp, 0, 0, nullptr, nullptr, OCI_DEFAULT);
  oSes->bInCall = 0;
  int aValues[10];
  OCIDefine* defnp = nullptr;
  if (st == OCI_SUCCESS) {
    EXPECT_EQ(gOci.OCIDefineByPos(stmtp, &defnp, errhp, 1, aValues, sizeof(int), SQLT_INT, nullptr,
                                  nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
    // Each pass fetches one row into aValues[0]. With the three rows of T, three fetches succeed
    // and the fourth returns OCI_NO_DATA, which ends the loop.
    do {
      oSes->bInCall = 1;
      st = gOci.OCIStmtFetch2(stmtp, errhp, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
      oSes->bInCall = 0;
    } while (st == OCI_SUCCESS);
  }
  gOci.OCIHandleFree(stmtp, OCI_HTYPE_STMT);
  return st;
}

}  // namespace ocisess
