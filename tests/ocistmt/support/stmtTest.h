// Test support of the statement layer (binds, defines, describes,
// placeholders and the statement call), run against the stand-in client
// library: a fixture database with one table per kind of test, and a
// connection built by hand (a cOciSvc whose session pool "cOciSes" of real
// sessions and worker pool "cThread" the tests make themselves), so these
// tests need no connect string, login or settings of the service object.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ocibindTest.h"
#include "ociserver/fxFixture.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciSvc.h"
#include "qmTestKit.h"

namespace stmttest {

// SCOTT/tiger with the demo tables and:
//   SCOTT.ITEMS (ID NUMBER(10) not null, NAME VARCHAR2(20), AMOUNT
//     NUMBER(7,2), CREATED DATE, FLAG CHAR(1), CODE RAW(4)), rows 1 .. 3;
//   SCOTT.NUMS (N NUMBER(10) not null, LABEL VARCHAR2(12)), rows 1 .. 57
//     with LABEL "row-<n>";
//   SCOTT.LOBDOCS (ID NUMBER(10) not null, BODY CLOB, DATA BLOB), rows 1 .. 2;
//   SCOTT.LONGTXT (ID NUMBER(10) not null, TXT LONG), row 1 of 40000 bytes
//     ("0123456789" repeated) and row 2 null;
//   SCOTT.SINK (ID NUMBER(10), NAME VARCHAR2(20), AMOUNT NUMBER(7,2)), empty;
//   SCOTT.BFILES (ID NUMBER(10) not null, F BFILE): 1 DOCDIR/there.txt,
//     2 DOCDIR/missing.txt, with the directory DOCDIR at sBfileDir.
ocifx::Fixture StmtFixture(const std::string& sBfileDir = "/nonexistent");
// The text of LONGTXT row 1.
std::string LongText();

// A hand-made connection: environment, a session pool of iSessions sessions
// (rcOciSes) logged on as user/password at alias, and a worker pool of
// iWorkers workers. Fields the statement call reads are filled; the rest stays zero.
class HandSvc {
 public:
  HandSvc() = default;
  ~HandSvc() { Close(); }
  rc_t Open(const std::string& sAlias, const std::string& sUser, const std::string& sPassword,
            int32_t iSessions = 2, int32_t iWorkers = 2);
  void Close();
  cOciSvc* Svc() const { return m_oSvc; }
  // Takes a session out of the pool (for calls that pass their own); give
  // it back with Return.
  cOciSes* Take();
  void Return(cOciSes* oSes);

 private:
  std::string m_sAlias, m_sUser, m_sPassword;
  cOciSvc* m_oSvc = nullptr;
};

// Builds StmtFixture() into a fresh database per test (DOCDIR is the test's
// temporary directory, which holds there.txt), registers it as
// "STMTDB", opens a HandSvc on it (bound stand-in, fault rules cleared) and
// closes everything at the end.
class StmtTest : public ocibind::BoundTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs one statement directly through the interface on a pooled session
  // and returns the first column of every row as text.
  std::vector<std::string> Column(const std::string& sSql);
  qmtest::tScratch m_dir;
  qmtest::tEnvVar m_aliases{"OCISERVER_ALIASES", m_dir.sFile("aliases")};
  HandSvc m_svc;
};

}  // namespace stmttest
