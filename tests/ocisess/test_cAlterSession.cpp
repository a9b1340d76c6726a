// Session parameters: entries refused when too long, the statements a
// session runs at its logon and its end (as the stand-in's call log shows
// them), the history that keeps an entry from being applied twice, late
// entries brought to the existing sessions (one that logged on to an empty
// list too), two sessions applying the list at once, a failing statement,
// and the cleared continue flag.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ocisessTest.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmTestSingleton.h"

namespace {
using namespace ocisess;

class AlterSession : public SesTest {
 protected:
  void SetUp() override {
    SesTest::SetUp();
    m_svc->bStatPriv = 0;  // only the ALTER SESSION statements in the log
  }
};

const std::string kDateFmt = "alter session set nls_date_format = 'YYYYMMDDHH24MISS'";

TEST_F(AlterSession, TooLongNamesAndValuesAreRefused) {
  const std::string sName81(81, 'n');
  const std::string sValue513(513, 'v');
  struct Case {
    const char* szWhat;
    std::string sName, sEnable, sDisable;
    bool bEvent;
    int iLimit;
    std::string sText;
  } aCases[] = {
      {"ParamName", sName81, "1", "", false, 80, sName81},
      {"Enabled-value", "sort_area_size", sValue513, "", false, 512, sValue513},
      {"Disabled-value", "sort_area_size", "1", sValue513, false, 512, sValue513},
      {"Enabled-value", "", sValue513, "", true, 512, sValue513},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.szWhat) + (c.bEvent ? " event" : " parameter"));
    qmtest::tCaptureStream out(gOut);
    rc_t rc = c.bEvent ? rcAddSesEvents(m_alter, c.sEnable.c_str())
                       : rcAddSesParams(m_alter, c.sName.c_str(), c.sEnable.c_str(),
                                        c.sDisable.c_str());
    EXPECT_EQ(rc, 26);
    const std::string sFunc = c.bEvent ? "rcAddSesEvents" : "rcAddSesParams";
    EXPECT_EQ(ocibind::NoLines(out.sText()),
              "Error - 最大長(" + std::to_string(c.iLimit) + " バイト)を超えて " +
                  std::to_string(c.sText.size()) + " バイトが入力されました。" + c.szWhat + "=" +
                  c.sText + "\n関数 " + sFunc + "() が異常終了しました。(qmLibs/cAlterSession.cpp-N)\n");
    EXPECT_EQ(iNumRowsVector(m_alter->oParams), 0u);
    EXPECT_EQ(m_alter->iNumber, 0u);
  }
  // the limits themselves are accepted
  EXPECT_EQ(rcAddSesParams(m_alter, std::string(80, 'n').c_str(), std::string(512, 'v').c_str(),
                           std::string(512, 'w').c_str()),
            0);
  EXPECT_EQ(rcAddSesEvents(m_alter, std::string(512, 'e').c_str()), 0);
  EXPECT_EQ(iNumRowsVector(m_alter->oParams), 2u);
}

TEST_F(AlterSession, DateFormatAloneIsAppliedAtLogonAndAtEnd) {
  ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'YYYYMMDDHH24MISS'", "'YYYYMMDDHH24MISS'"),
            0);
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Executed(), std::vector<std::string>{kDateFmt});
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 1u);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 1u);
  vOciSes(&o);
  EXPECT_EQ(Executed(), (std::vector<std::string>{kDateFmt, kDateFmt}));
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
}

// The service object's entries: at the end only those with a disabled
// value run, from the last to the first; an empty enabled value is
// numbered and recorded but runs nothing.
TEST_F(AlterSession, EndUndoesOnlyWhatHasADisabledValue) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  ASSERT_EQ(rcAddSesEvents(m_alter, "10046 trace name context forever, level 12"), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'YYYY-MM-DD'", "'YYYY-MM-DD'"), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "cursor_sharing", "force", nullptr), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "sort_area_size", "", nullptr), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "optimizer_mode", "first_rows", nullptr), 0);
  EXPECT_EQ(m_alter->iNumber, 6u);
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  const std::vector<std::string> aLogon = {
      "alter session set sql_trace = true",
      "alter session set events '10046 trace name context forever, level 12'",
      "alter session set nls_date_format = 'YYYY-MM-DD'",
      "alter session set cursor_sharing = force",
      "alter session set optimizer_mode = first_rows"};
  EXPECT_EQ(Executed(), aLogon);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 6u);  // sort_area_size too
  ClearLog();
  vOciSes(&o);
  EXPECT_EQ(Executed(), (std::vector<std::string>{"alter session set nls_date_format = 'YYYY-MM-DD'",
                                                  "alter session set sql_trace = false"}));
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
}

TEST_F(AlterSession, LateEntriesReachEachSessionOnce) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  cOciSes* a = Logon();
  cOciSes* b = Logon();
  ASSERT_TRUE(a != nullptr && b != nullptr);
  ClearLog();
  ASSERT_EQ(rcAddSesParams(m_alter, "optimizer_mode", "all_rows", nullptr), 0);
  ASSERT_EQ(rcCoExecAlterSession(m_alter), 0);
  EXPECT_EQ(Executed(), (std::vector<std::string>{"alter session set optimizer_mode = all_rows",
                                                  "alter session set optimizer_mode = all_rows"}));
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 4u);
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 2u);
  ClearLog();
  ASSERT_EQ(rcCoExecAlterSession(m_alter), 0);
  EXPECT_TRUE(Executed().empty());
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 2u);
  vOciSes(&a);
  vOciSes(&b);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
}

// The list's lock is not held over the statements: while one session's
// statement waits at the stand-in's gate, another session logs on and
// applies the whole list.
// A session that logged on while the list was empty still counts among the
// sessions that applied it, so entries added later reach it too.
TEST_F(AlterSession, ASessionThatLoggedOnToAnEmptyListGetsLaterEntries) {
  cOciSes* a = Logon();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(Executed().empty());
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 1u);
  ASSERT_EQ(rcAddSesParams(m_alter, "optimizer_mode", "all_rows", nullptr), 0);
  ASSERT_EQ(rcCoExecAlterSession(m_alter), 0);
  EXPECT_EQ(Executed(), std::vector<std::string>{"alter session set optimizer_mode = all_rows"});
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 1u);
  vOciSes(&a);
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
}

TEST_F(AlterSession, TwoSessionsApplyTheListAtOnce) {
  ASSERT_EQ(rcAddSesParams(m_alter, "optimizer_mode", "all_rows", nullptr), 0);
  qmtest::tScratch dir;
  const std::string sGate = dir.sFile("stmt.gate");
  cOciSes* a = nullptr;
  cOciSes* b = nullptr;
  rc_t rcA = -1;
  std::atomic<bool> bDone{false};
  {
    qmtest::tEnvVar gate("OCISERVER_STMT_GATE", sGate);
    qmtest::tEnvVar on("OCISERVER_STMT_GATE_ON", "optimizer_mode");
    std::thread ta([&] { rcA = rcOciSes(&a, kAlias, kUser, kPassword, 0, m_alter, m_stats, "UNSET_CLIENT_ID", 0); });
    for (int i = 0; i < 3000 && !std::filesystem::exists(sGate + ".waiting"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::thread tb([&] {
      b = Logon();
      bDone = true;
    });
    for (int i = 0; i < 3000 && !bDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(bDone.load()) << "the second logon waited for the first session's statement";
    qmtest::writeFile(sGate, "");
    ta.join();
    tb.join();
  }
  EXPECT_EQ(rcA, 0);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(Executed(), (std::vector<std::string>{"alter session set optimizer_mode = all_rows",
                                                  "alter session set optimizer_mode = all_rows"}));
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 2u);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 2u);
  vOciSes(&a);
  vOciSes(&b);
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
}

// A refused statement ends the walk with the statement's result; what was
// applied before it stays applied and recorded.
TEST_F(AlterSession, FailingStatementEndsTheWalk) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'no such mask'", nullptr), 0);
  ASSERT_EQ(rcAddSesParams(m_alter, "optimizer_mode", "all_rows", nullptr), 0);
  qmtest::tCaptureStream out(gOut);
  cOciSes* o = nullptr;
  EXPECT_EQ(rcOciSes(&o, kAlias, kUser, kPassword, 0, m_alter, m_stats, "UNSET_CLIENT_ID", 0), 1);
  // the third entry was never tried
  EXPECT_EQ(Executed(), (std::vector<std::string>{"alter session set sql_trace = true",
                                                  "alter session set nls_date_format = 'no such mask'"}));
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 1u);
  EXPECT_EQ(iNumRowsVector(m_alter->oSessions), 0u);
  const std::string sOut = ocibind::NoLines(out.sText());
  EXPECT_NE(sOut.find("ORA-01821"), std::string::npos) << sOut;
  for (const char* szFunc : {"rcOnRepeatAction", "rcExecAlterSession", "rcOciSes"})
    EXPECT_NE(sOut.find(std::string("関数 ") + szFunc + "() が異常終了しました。"), std::string::npos)
        << szFunc;
  // the failed statement stopped the run; with the flag set again, the
  // half-built session undoes what it recorded, so no history outlives it
  cSingleton* oS = m_alter->oSingleton;
  EXPECT_EQ(iGetContinueFlag(oS), 0u);
  qmtest::bResetProcessObject(oS);
  ClearLog();
  vOciSes(&o);
  EXPECT_EQ(Executed(), std::vector<std::string>{"alter session set sql_trace = false"});
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
}

TEST_F(AlterSession, NothingRunsWhileTheContinueFlagIsClear) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  ClearLog();
  cSingleton* oS = m_alter->oSingleton;
  oS->iContinueFlag.store(0);
  EXPECT_EQ(rcExecAlterSession(m_alter, o, -1, 1), 0);
  EXPECT_EQ(rcExecAlterSession(m_alter, o, 1, 1), 0);
  qmtest::bResetProcessObject(oS);
  EXPECT_TRUE(Executed().empty());
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 1u);  // untouched
  vOciSes(&o);
}

TEST_F(AlterSession, OtherDirectionsAreRefused) {
  ASSERT_EQ(rcAddSesParams(m_alter, "sql_trace", "true", "false"), 0);
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(rcExecAlterSession(m_alter, o, 0, 1), 51);
  EXPECT_EQ(rcExecAlterSession(m_alter, o, 2, 1), 51);
  vOciSes(&o);
}

}  // namespace
