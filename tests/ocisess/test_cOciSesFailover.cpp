// The failover callback. Its state is process-wide and changes only towards
// the failed-over state (the sessions are never intact again, the retry
// counter is never reset, only the first line of the process gets a line
// feed before it), so the run is one story told in order, step by step:
// a failover that the stand-in reports while a query runs, a second one on a
// session that was not in a call, a session built afterwards, the other
// events, a failing re-application of the session parameters, and the end
// of the sessions after it all.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ocisessTest.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmTestSingleton.h"

namespace {
using namespace ocisess;

const std::string kBlockStart = "EXEC SCOTT declare cursor c1 is select nam.name, stt.value from v$mystat";

// The client's date and time in the lines, as "[D]".
std::string NoDates(const std::string& s) {
  static const std::regex kDate("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\]");
  return std::regex_replace(s, kDate, "[D]");
}

// The trace lines of the tag "TAF", without their prefix.
std::vector<std::string> TafLines(const std::string& sTrace) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = sTrace.find("[TAF] ", pos)) != std::string::npos) {
    size_t end = sTrace.find('\n', pos);
    out.push_back(sTrace.substr(pos + 6, end - pos - 6));
    pos = end;
  }
  return out;
}

class Failover : public SesTest {};

TEST_F(Failover, OneRunOfFailovers) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'YYYYMMDD'", "'YYYYMMDD'"), 0);
  cOciSes* a = Logon();
  cOciSes* b = Logon();
  ASSERT_TRUE(a != nullptr && b != nullptr);
  ASSERT_EQ(bSessionsIntact.load(), 1);
  ASSERT_EQ(iNumRowsVector(m_alter->oHist), 4u);

  {
    SCOPED_TRACE("1. the connection of a running query is lost and comes back");
    ClearLog();
    qmtest::tCaptureStream out(gOut);
    ocibind::CaptureTrace trace;
    ocibind::SetFaults("stmt=select id from t,rows=1,ora=3113,fo=8/16/1");
    EXPECT_EQ(FetchAll(a, "select id from t"), OCI_ERROR);
    ocibind::SetFaults("");
    EXPECT_EQ(NoDates(out.sText()),
              "\nInformation - [D] Failing over (fo_type=SESSION) ... Please stand by.\n"
              "Information - [D] Failover error gotten. Retried 1 time(s). Sleeping.\n"
              "Information - [D] Failover ended ... resuming services. 1 times retried.\n");
    EXPECT_EQ(TafLines(trace.Text()),
              (std::vector<std::string>{"Failing over (fo_type=SESSION) ... Please stand by.",
                                        "Failover ended ... resuming services. 1 times retried."}));
    EXPECT_EQ(bSessionsIntact.load(), 0);
    EXPECT_EQ(a->bFailedInCall.load(), 1);
    EXPECT_EQ(b->bFailedInCall.load(), 0);
    // the parameters were applied again on the new connection, unrecorded
    EXPECT_EQ(Executed(), (std::vector<std::string>{"select id from t",
                                                    "alter session set sql_trace = true",
                                                    "alter session set nls_date_format = 'YYYYMMDD'"}));
    EXPECT_EQ(iNumRowsVector(m_alter->oHist), 4u);
  }
  {
    SCOPED_TRACE("2. a second failover, on a session that was not in a call");
    ClearLog();
    qmtest::tCaptureStream out(gOut);
    ocibind::CaptureTrace trace;
    EXPECT_EQ(rcFailoverCbk(b->svchp, b->envhp, b, OCI_FO_SESSION, OCI_FO_BEGIN), 0);
    EXPECT_EQ(rcFailoverCbk(b->svchp, b->envhp, b, OCI_FO_SESSION, OCI_FO_END), 0);
    // no line feed before it; the retry counter goes on from the first one
    EXPECT_EQ(NoDates(out.sText()),
              "Information - [D] Failing over (fo_type=SESSION) ... Please stand by.\n"
              "Information - [D] Failover ended ... resuming services. 1 times retried.\n");
    // the first failover had ended, so this BEGIN is traced again
    EXPECT_EQ(TafLines(trace.Text()).size(), 2u);
    EXPECT_EQ(b->bFailedInCall.load(), 0);
    EXPECT_TRUE(Executed().empty());  // b applies nothing any more
  }
  cOciSes* c = nullptr;
  {
    SCOPED_TRACE("3. a session built after a failover applies nothing, yet records");
    ClearLog();
    c = Logon();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Executed().size(), 1u);  // only the statistics block
    EXPECT_EQ(Log(kBlockStart).size(), 1u);
    EXPECT_EQ(iNumRowsVector(m_alter->oHist), 6u);
    EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 3u);
  }
  {
    SCOPED_TRACE("4. the other events and failover types");
    qmtest::tCaptureStream out(gOut);
    ocibind::CaptureTrace trace;
    struct Step {
      ub4 iType, iEvent;
      sb4 iResult;
    } aSteps[] = {{OCI_FO_SESSION, 32, 0},           {OCI_FO_SESSION, OCI_FO_ABORT, 0},
                  {OCI_FO_SELECT, OCI_FO_BEGIN, 0},  {OCI_FO_NONE, OCI_FO_BEGIN, 0},
                  {OCI_FO_TXNAL, OCI_FO_BEGIN, 0},   {OCI_FO_SESSION, OCI_FO_REAUTH, 0},
                  {OCI_FO_SESSION, OCI_FO_END, 0}};
    for (const Step& s : aSteps)
      EXPECT_EQ(rcFailoverCbk(c->svchp, c->envhp, c, s.iType, s.iEvent), s.iResult) << s.iEvent;
    EXPECT_EQ(NoDates(out.sText()),
              "Information - [D] Bad failover (fo_event=32).\n"
              "Information - [D] Failover aborted. Failover will not take place.\n"
              "Information - [D] Failing over (fo_type=SELECT) ... Please stand by.\n"
              "Information - [D] Failing over (fo_type=NONE) ... Please stand by.\n"
              "Information - [D] Failing over (fo_type=UNKNOWN) ... Please stand by.\n"
              "Information - [D] Failed over user. Resuming services.\n"
              "Information - [D] Failover ended ... resuming services. 1 times retried.\n");
    // only the first BEGIN of a failover in progress is traced; REAUTH never
    EXPECT_EQ(TafLines(trace.Text()),
              (std::vector<std::string>{"Bad failover (fo_event=32).",
                                        "Failover aborted. Failover will not take place.",
                                        "Failing over (fo_type=SELECT) ... Please stand by.",
                                        "Failover ended ... resuming services. 1 times retried."}));
  }
  {
    SCOPED_TRACE("5. the parameters cannot be applied again");
    ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'no such mask'", nullptr), 0);
    qmtest::tCaptureStream out(gOut);
    ocibind::CaptureTrace trace;
    EXPECT_EQ(rcFailoverCbk(a->svchp, a->envhp, a, OCI_FO_SESSION, OCI_FO_BEGIN), 0);
    EXPECT_EQ(rcFailoverCbk(a->svchp, a->envhp, a, OCI_FO_SESSION, OCI_FO_END), 0);
    // the trace keeps the event's own text; the console shows the failure
    EXPECT_EQ(TafLines(trace.Text()),
              (std::vector<std::string>{"Failing over (fo_type=SESSION) ... Please stand by.",
                                        "Failover ended ... resuming services. 1 times retried."}));
    const std::string sOut = NoDates(out.sText());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        sOut, m,
        std::regex("Information - \\[D\\] Failed to alter session parameters\\.\\(qmLibs/cOciSes\\.cpp-([0-9]+)\\) \n$")))
        << sOut;
    EXPECT_EQ(gErrLine.load(), std::stoi(m[1].str()));
    EXPECT_NE(sOut.find("ORA-01821"), std::string::npos);
    // the failed statement stopped the run; set it going again for the end
    cSingleton* oS = m_alter->oSingleton;
    EXPECT_EQ(iGetContinueFlag(oS), 0u);
    qmtest::bResetProcessObject(oS);
  }
  {
    SCOPED_TRACE("6. the end: only the session whose call the failover cut talks to the server");
    ClearLog();
    vOciSes(&b);
    vOciSes(&c);
    // no parameters, no statistics, no OCISessionEnd: only the detach
    EXPECT_EQ(Log(), (std::vector<std::string>{"DETACH SESDB", "DETACH SESDB"}));
    vOciSes(&a);
    EXPECT_EQ(Executed().size(), 3u);  // nls_date_format and sql_trace undone, statistics
    EXPECT_EQ(Executed()[0], "alter session set nls_date_format = 'YYYYMMDD'");
    EXPECT_EQ(Executed()[1], "alter session set sql_trace = false");
    EXPECT_EQ(Log(kBlockStart).size(), 1u);
    EXPECT_EQ(Log("LOGOFF "), std::vector<std::string>{"LOGOFF SCOTT"});
    EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
    EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
  }
}

}  // namespace
