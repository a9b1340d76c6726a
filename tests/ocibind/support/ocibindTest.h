// Helpers shared by the tests of the client-library binding, on top of the
// test kit (qmTestKit.h: scratch directories, gOut capture, environment
// variables): the stand-in's directories, child runs of the binding probe,
// the stand-in's fault rules and a fixture that binds the stand-in once per
// test program and gives each test its own environment and error object.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmLibs/cOciErr.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"
#include "qmTestKit.h"

namespace ocibind {

// The directory of the stand-in library or of one of its variants ("lib",
// "lib-noclientversion", "lib-v9", "lib-v8", "lib-noterminate").
std::string LibDir(const std::string& sVariant = "lib");

// A directory for stand-in databases with the two files the stand-in reads
// named for the object's life: the alias file "aliases" (OCISERVER_ALIASES)
// and the call log "calls.log" (OCISERVER_LOG).
struct tStandInDir {
  qmtest::tScratch dir;
  qmtest::tEnvVar aliases{"OCISERVER_ALIASES", dir.sFile("aliases")};
  qmtest::tEnvVar log{"OCISERVER_LOG", dir.sFile("calls.log")};
};

// The lines of the file sPath that start with sPrefix (all for ""), e.g. of
// the stand-in's call log; empties the file (creating it when missing).
std::vector<std::string> LinesStartingWith(const std::string& sPath, const std::string& sPrefix);
void EmptyFile(const std::string& sPath);

// Replaces the source lines of "(file.cpp-123)" with "N", so expected texts
// do not depend on line numbers.
std::string NoLines(const std::string& sText);

// Runs the binding probe with the given environment changes ("NAME=VALUE" to
// set, "NAME" alone to unset) and argument; gives its exit code and output.
struct ProbeResult {
  int iExit = -1;
  std::string sOut;
};
ProbeResult RunProbe(const std::vector<std::string>& asEnv, const std::string& sArg = "");

// Installs fault rules in the loaded stand-in (the syntax of
// OCISERVER_FAULTS); "" removes them and resets the counters.
void SetFaults(const std::string& sRules);

// Trace lines that reach the debugger output while the test runs (no trace
// file is open in these tests).
class CaptureTrace {
 public:
  CaptureTrace();
  ~CaptureTrace();
  std::string Text() const;
};

// Binds the stand-in once per program (released at exit); a failure fails
// the calling test.
void BindStandIn();

// Binds the stand-in once per program (released at exit); each test gets a
// threaded environment with its error object, and the fault rules are
// cleared before and after it.
class BoundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  OCIEnv* m_envhp = nullptr;
  cOciErr* m_oErr = nullptr;
};

}  // namespace ocibind
