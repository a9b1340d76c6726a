// Test support of the statement layer (see stmtTest.h).
#include "stmtTest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cThread.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"

namespace stmttest {

ocifx::Fixture StmtFixture(const std::string& sBfileDir) {
  using ocifx::Bytes;
  ocifx::Fixture fx = ocifx::demoFixture();
  fx.directory("DOCDIR", sBfileDir);
  // SetUp creates there.txt but not missing.txt, so row 2 is a locator to a file that does not
  // exist. With the default directory neither file is there.
  fx.table("SCOTT", "BFILES")
      .column("ID", "NUMBER(10)", false)
      .column("F", "BFILE")
      .primaryKey("PK_BFILES", {"ID"})
      .rows({{1LL, ocifx::bfile("DOCDIR", "there.txt")}, {2LL, ocifx::bfile("DOCDIR", "missing.txt")}});
  // Row 3 is null in every column but the key, which the define test uses to check the indicators.
  // CODE is given with an explicit length and fills RAW(4) in row 1 but holds one byte in row 2.
  fx.table("SCOTT", "ITEMS")
      .column("ID", "NUMBER(10)", false)
      .column("NAME", "VARCHAR2(20)")
      .column("AMOUNT", "NUMBER(7,2)")
      .column("CREATED", "DATE")
      .column("FLAG", "CHAR(1)")
      .column("CODE", "RAW(4)")
      .primaryKey("PK_ITEMS", {"ID"})
      .rows({{1LL, "alpha", 12.5, ocifx::date(2024, 2, 29, 13, 45, 10), "Y",
              Bytes{std::string("\xDE\xAD\xBE\xEF", 4)}},
             {2LL, "beta", -3.25, ocifx::date(1999, 12, 31), "N", Bytes{std::string("\x01", 1)}},
             {3LL, nullptr, nullptr, nullptr, nullptr, nullptr}});
  std::vector<ocifx::Row> nums;
  for (long long n = 1; n <= 57; n++) nums.push_back({n, "row-" + std::to_string(n)});
  fx.table("SCOTT", "NUMS")
      .column("N", "NUMBER(10)", false)
      .column("LABEL", "VARCHAR2(12)")
      .primaryKey("PK_NUMS", {"N"})
      .rows(nums);
  // The byte values need their explicit lengths: built from the plain literal, "\x00\x01\x02"
  // would end at its first zero byte and be empty. The LOB test relies on the lengths 14 and 3 of
  // row 1.
  fx.table("SCOTT", "LOBDOCS")
      .column("ID", "NUMBER(10)", false)
      .column("BODY", "CLOB")
      .column("DATA", "BLOB")
      .primaryKey("PK_LOBDOCS", {"ID"})
      .rows({{1LL, std::string("first document"), Bytes{std::string("\x00\x01\x02", 3)}},
             {2LL, std::string("second"), Bytes{std::string("\xFF", 1)}}});
  fx.table("SCOTT", "LONGTXT")
      .column("ID", "NUMBER(10)", false)
      .column("TXT", "LONG")
      .primaryKey("PK_LONGTXT", {"ID"})
      .rows({{1LL, LongText()}, {2LL, nullptr}});
  fx.table("SCOTT", "SINK")
      .column("ID", "NUMBER(10)")
      .column("NAME", "VARCHAR2(20)")
      .column("AMOUNT", "NUMBER(7,2)");
  return fx;
}

std::string LongText() {
  std::string s;
  while (s.size() < 40000) s += "0123456789";
  return s;
}

// Each step runs only if the one before it succeeded, and the first failing code is returned. What
// was built up to then stays in m_oSvc for Close to release. Call it on a closed object, since
// m_oSvc is overwritten without a check.
rc_t HandSvc::Open(const std::string& sAlias, const std::string& sUser,
                   const std::string& sPassword, int32_t iSessions, int32_t iWorkers) {
  // The session pool is given raw pointers into these strings. The arguments may be temporaries
  // made from literals, as in SetUp, so the text has to live in the members.
  m_sAlias = sAlias;
  m_sUser = sUser;
  m_sPassword = sPassword;
  m_oSvc = new cOciSvc{};
  m_oSvc->iBulkSize = 10;
  m_oSvc->iFeedback = 0;
  rc_t rc = rcSingleton(&m_oSvc->oSingleton);
  if (rc == kRcOk) rc = rcCreateEnv(&m_oSvc->envhp, &m_oSvc->oOciErr, OCI_THREADED | OCI_OBJECT);
  if (rc == kRcOk) {
    rc = rcPool(&m_oSvc->oThrPoolMain, "cThread", rcThreadInPool, vThreadInPool, iWorkers, 0);
  }
  if (rc == kRcOk) {
    // the sessions' own constructor, without session parameters, statistics
    // or client identifier
    static const char kNoClientId[] = "UNSET_CLIENT_ID";
    // The values after the two counts are the constructor arguments of rcOciSesInPool, all passed
    // as pointers. The integers go through intptr_t so that each has the width of a pointer.
    rc = rcPool(&m_oSvc->oSesPool, "cOciSes", rcOciSesInPool, vOciSes, iSessions, 8,
                static_cast<void*>(const_cast<char*>(m_sAlias.c_str())),
                static_cast<void*>(const_cast<char*>(m_sUser.c_str())),
                static_cast<void*>(const_cast<char*>(m_sPassword.c_str())),
                reinterpret_cast<void*>(intptr_t(0)), static_cast<void*>(nullptr),
                static_cast<void*>(nullptr), static_cast<void*>(const_cast<char*>(kNoClientId)),
                reinterpret_cast<void*>(intptr_t(0)));
  }
  return rc;
}

// Does nothing on a closed object, so the destructor may follow an explicit Close. The order
// matters: workers finish and go first because they may use sessions, then the sessions, then the
// environment they were created from.
void HandSvc::Close() {
  if (m_oSvc == nullptr) return;
  // The pool pointer is still null when Open failed before creating it.
  if (m_oSvc->oThrPoolMain != nullptr) rcWaitForReturningAllItems(m_oSvc->oThrPoolMain);
  vPool(&m_oSvc->oThrPoolMain);
  vPool(&m_oSvc->oSesPool);
  vHandleFree(&m_oSvc->envhp, &m_oSvc->oOciErr);
  vSingleton(&m_oSvc->oSingleton);
  delete m_oSvc;
  m_oSvc = nullptr;
}

// A failed pop is recorded as a test failure but does not stop the test, so callers can receive
// null.
cOciSes* HandSvc::Take() {
  void* pv = nullptr;
  EXPECT_EQ(rcPopPoolItem(m_oSvc->oSesPool, &pv), kRcOk);
  return static_cast<cOciSes*>(pv);
}

void HandSvc::Return(cOciSes* oSes) { EXPECT_EQ(rcPushPoolItem(m_oSvc->oSesPool, oSes), kRcOk); }

void StmtTest::SetUp() {
  ocibind::BoundTest::SetUp();
  // every test starts with the process going on and no failure caught
  ASSERT_TRUE(qmtest::bResetProcessObject());
  std::string sDb = m_dir.sFile("stmt.sqlite");
  std::ofstream(m_dir.sFile("there.txt")) << "a file for the BFILE locator\n";
  StmtFixture(m_dir.sPath()).build(sDb);
  // m_aliases already points OCISERVER_ALIASES at this path when the fixture object is
  // constructed. The file itself must exist before Open logs the sessions on.
  ocifx::writeAliasFile(m_dir.sFile("aliases"), {{"STMTDB", sDb}});
  ASSERT_EQ(m_svc.Open("STMTDB", "SCOTT", "tiger"), kRcOk);
}

void StmtTest::TearDown() {
  m_svc.Close();
  ocibind::BoundTest::TearDown();
}

std::vector<std::string> StmtTest::Column(const std::string& sSql) {
  std::vector<std::string> out;
  cOciSes* oSes = m_svc.Take();
  if (oSes == nullptr) return out;
  OCIStmt* stmtp = nullptr;
  EXPECT_EQ(rcHandleAlloc(reinterpret_cast<void**>(&stmtp), OCI_HTYPE_STMT, oSes->oOciErr), kRcOk);
  EXPECT_EQ(rcStmtPrepare(stmtp, oSes->oOciErr, sSql.c_str(), ub4(sSql.size())), kRcOk);
  // Zero iterations execute a query without fetching. A statement that changes rows needs at least
  // one, so this helper is for queries.
  EXPECT_EQ(gOci.OCIStmtExecute(oSes->svchp, stmtp, oSes->oOciErr->errhp, 0, 0, nullptr, nullptr,
                                OCI_DEFAULT),
            OCI_SUCCESS);
  char szBuf[4001];
  sb2 iInd = 0;
  OCIDefine* defnp = nullptr;
  EXPECT_EQ(gOci.OCIDefineByPos(stmtp, &defnp, oSes->oOciErr->errhp, 1, szBuf, sizeof szBuf,
                                SQLT_STR, &iInd, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // With one row asked for per call, OCI_NO_DATA means that no row came, so no last row is lost
  // when the loop ends.
  while (gOci.OCIStmtFetch2(stmtp, oSes->oOciErr->errhp, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) ==
         OCI_SUCCESS) {
    out.push_back(iInd == -1 ? std::string("<null>") : std::string(szBuf));
  }
  // The statement goes before its session returns to the pool, where another caller may take it.
  vHandleFree(stmtp, OCI_HTYPE_STMT);
  m_svc.Return(oSes);
  return out;
}

}  // namespace stmttest
