// The fixture of the session tests: the stand-in bound once per program, a
// database with SCOTT/tiger and a small table under the alias "SESDB", the
// stand-in's call log, and per test a connection record (zeroed, with the
// flags the tests set), its session-parameter list and its statistics.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cAlterSession.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSesStats.h"

namespace ocisess {

// The alias of the test database, its user and password.
extern const char* const kAlias;
extern const char* const kUser;
extern const char* const kPassword;

class SesTest : public ocibind::BoundTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Lines of the stand-in's call log since the test began (or since the
  // last ClearLog) that start with sPrefix.
  std::vector<std::string> Log(const std::string& sPrefix = "") const;
  void ClearLog() const;
  // The statements the log shows as executed ("EXEC SCOTT <text>" without
  // "EXEC SCOTT ").
  std::vector<std::string> Executed() const;
  // Logs on as SCOTT with the test's list and statistics; fails the test
  // when the logon fails.
  cOciSes* Logon(const char* szClientId = "UNSET_CLIENT_ID");

  cOciSvc* m_svc = nullptr;
  cAlterSession* m_alter = nullptr;
  cSesStats* m_stats = nullptr;
};

// Runs a query on the session through the client's calls (as the statement
// call would, with bInCall set for the execute and each fetch); returns the
// status of the last fetch.
sword FetchAll(cOciSes* oSes, const std::string& sSql);

}  // namespace ocisess
