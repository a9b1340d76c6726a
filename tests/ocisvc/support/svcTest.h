// The fixture of the service-object tests: stand-in databases under three
// aliases ("SVCDB" the usual one, "OLDDB" a server of release 8.1, "UNDODB"
// one with manual undo management), the stand-in's call log, the output
// stream and the trace captured, and every environment variable the service
// object reads cleared for each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cOciSvc.h"

namespace ocisvc {

extern const char* const kPassword;  // SCOTT's password; never to be shown

class SvcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens the connection (closed by Close or at the end of the test).
  rc_t Open(const std::string& sConnStr = std::string("scott/") + kPassword + "@SVCDB");
  // Closes it; gives the output written by the close.
  std::string Close();
  // What the test wrote to the output stream so far (source lines as "N").
  std::string Out() { return ocibind::NoLines(m_out->sText()); }
  std::string Trace() const { return m_trace->Text(); }
  // Lines of the stand-in's call log that start with sPrefix.
  std::vector<std::string> Log(const std::string& sPrefix = "") const;
  void ClearLog() const;

  cOciSvc* m_svc = nullptr;
  qmtest::tCaptureStream* m_out = nullptr;
  ocibind::CaptureTrace* m_trace = nullptr;
  std::vector<std::unique_ptr<qmtest::tEnvVar>> m_vars;  // every variable read, unset
};

// A variable set (or, with null, unset) for one scope.
using Env = qmtest::tEnvVar;

}  // namespace ocisvc
