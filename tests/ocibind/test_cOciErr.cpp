// The check of client-library statuses: every row of its table of statuses
// and ORA numbers, driven through the stand-in's fault injection, with the
// text it prints to the console and the trace and its fatal/non-fatal
// answer; the collection of the error stack and its size limit.
#include <gtest/gtest.h>

#include <string>

#include "ocibindTest.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"

namespace {

using ocibind::CaptureTrace;
using ocibind::SetFaults;

class OciErrCheck : public ocibind::BoundTest {
 protected:
  // One call of the stand-in that the fault rules can make fail.
  sword CallClient() {
    ub4 iCsid = 0;
    return gOci.OCIAttrGet(m_envhp, OCI_HTYPE_ENV, &iCsid, nullptr, OCI_ATTR_ENV_CHARSET_ID,
                           m_oErr->errhp);
  }
};

TEST_F(OciErrCheck, TableOfStatusesAndOraNumbers) {
  struct {
    const char* szFault;  // rule for the next OCIAttrGet, "" for none
    rc_t rcFatal;
    int32_t iSqlCode;
    std::string sMessage;  // what the console shows (after its line feed)
    bool bOwnBreak = false;  // the continue flag is clear: the run's own break
  } cases[] = {
      {"", 0, 0, ""},
      {"status=1,ora=24347", 0, 24347,
       "Warning - OCI_SUCCESS_WITH_INFO: ORA-24347: Warning of a NULL column in an aggregate "
       "function\n"},
      {"status=99", 0, 0, "OCI_NEED_DATA\n"},
      {"status=-24200", 0, 0, "OCI_CONTINUE\x08"},
      {"status=-3123", 1, 0, "OCI_STILL_EXECUTE\n"},
      {"status=-2", 1, 0, "OCI_INVALID_HANDLE\n"},
      {"status=12345", 1, 0, "Unknown error\n"},
      // A cancel is quiet only as the answer to the run's own break; one the
      // run did not ask for is a failure like any other.
      {"status=-1,ora=1013", 0, 1013, "", true},
      {"status=-1,ora=1013", 1, 1013, "ORA-01013: user requested cancel of current operation\n"},
      {"status=-1,ora=22065", 0, 22065, ""},
      {"status=-1,ora=3115", 0, 3115, "ORA-03115: stand-in error (caller.cpp-77)\n"},
      {"status=-1,ora=24345", 0, 24345,
       "ORA-24345: A Truncation or null fetch error occurred (caller.cpp-77)\n"},
      {"status=-1,ora=1017", 1, 1017, "ORA-01017: invalid username/password; logon denied\n"},
      {"status=-1,ora=54", 1, 54,
       "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired\n"},
      {"status=100,ora=1403", 1, 1403, "ORA-01403: no data found\n"},
      // No data without an error record: fatal, and nothing to show.
      {"status=100", 1, 0, ""},
      // A stack of three records: one text, the records separated by line feeds.
      {"status=-1,ora=1013/1017/3114", 0, 1013, "", true},
      {"status=-1,ora=1017/3114/18", 1, 1017,
       "ORA-01017: invalid username/password; logon denied\n\nORA-03114: not connected to "
       "ORACLE\n\nORA-00018: maximum number of sessions exceeded\n"},
  };
  for (const auto& c : cases) {
    SetFaults(c.szFault[0] ? std::string("call=OCIAttrGet,") + c.szFault : "");
    ASSERT_TRUE(qmtest::bResetProcessObject());
    if (c.bOwnBreak) vClearContinueFlag(m_oErr->oSingleton);
    CaptureTrace trace;
    qmtest::tCaptureStream out(gOut);
    int32_t iSqlCode = -1;
    rc_t rc = rcCheckOciErr(m_oErr, &iSqlCode, CallClient(), "caller.cpp", 77);
    qmtest::bResetProcessObject();
    EXPECT_EQ(rc, c.rcFatal) << c.szFault;
    EXPECT_EQ(iSqlCode, c.iSqlCode) << c.szFault;
    if (c.sMessage.empty()) {
      EXPECT_EQ(out.sText(), "") << c.szFault;
      EXPECT_EQ(trace.Text().find("SQLERRM"), std::string::npos) << c.szFault;
    } else {
      EXPECT_EQ(out.sText(), "\n" + c.sMessage) << c.szFault;
      EXPECT_NE(trace.Text().find("[SQLERRM] " + c.sMessage), std::string::npos)
          << c.szFault << "\n" << trace.Text();
    }
  }
}

TEST_F(OciErrCheck, SuccessClearsTheOraNumber) {
  SetFaults("call=OCIAttrGet,status=-1,ora=1017");
  int32_t iSqlCode = 0;
  {
    qmtest::tCaptureStream out(gOut);
    EXPECT_EQ(QM_CHECK_OCI(m_oErr, &iSqlCode, CallClient()), 1);
  }
  EXPECT_EQ(iSqlCode, 1017);
  EXPECT_EQ(QM_CHECK_OCI(m_oErr, &iSqlCode, CallClient()), 0);
  EXPECT_EQ(iSqlCode, 0);
  // The ORA number is optional.
  EXPECT_EQ(QM_CHECK_OCI(m_oErr, nullptr, CallClient()), 0);
}

TEST_F(OciErrCheck, InvalidHandleFromTheClientItself) {
  // A pointer that is no handle of the client: the interface's own answer.
  int iNotAHandle = 0;
  ub4 iValue = 0;
  qmtest::tCaptureStream out(gOut);
  sword iStatus = gOci.OCIAttrGet(&iNotAHandle, OCI_HTYPE_STMT, &iValue, nullptr,
                                  OCI_ATTR_ROW_COUNT, m_oErr->errhp);
  EXPECT_EQ(iStatus, OCI_INVALID_HANDLE);
  EXPECT_EQ(QM_CHECK_OCI(m_oErr, nullptr, iStatus), 1);
  EXPECT_EQ(out.sText(), "\nOCI_INVALID_HANDLE\n");
}

TEST_F(OciErrCheck, WithoutAnErrorHandle) {
  cOciErr oNoHandle = *m_oErr;
  oNoHandle.errhp = nullptr;
  struct {
    cOciErr* oErr;
    sword iStatus;
    rc_t rcFatal;
    const char* szMessage;
  } cases[] = {
      {&oNoHandle, OCI_ERROR, 1, "\nOCI_ERROR detected."},
      {&oNoHandle, OCI_NO_DATA, 1, "\nOCI_ERROR detected."},
      {&oNoHandle, OCI_SUCCESS_WITH_INFO, 0,
       "\nWarning - OCI_SUCCESS_WITH_INFO: OCI_ERROR detected."},
      {nullptr, OCI_ERROR, 1, "\nOCI_ERROR detected."},
      {nullptr, OCI_INVALID_HANDLE, 1, "\nOCI_INVALID_HANDLE\n"},
      {nullptr, OCI_SUCCESS, 0, ""},
  };
  for (const auto& c : cases) {
    qmtest::tCaptureStream out(gOut);
    int32_t iSqlCode = -1;
    EXPECT_EQ(rcCheckOciErr(c.oErr, &iSqlCode, c.iStatus, "f.cpp", 1), c.rcFatal) << c.iStatus;
    EXPECT_EQ(iSqlCode, 0);
    EXPECT_EQ(out.sText(), c.szMessage) << c.iStatus;
  }
}

TEST_F(OciErrCheck, ErrorStackText) {
  char szText[kOciErrTextSize];
  int32_t iSqlCode = -1;
  // No records: empty text, length 0, ORA number 0.
  ASSERT_EQ(CallClient(), OCI_SUCCESS);
  EXPECT_EQ(rcGetOciErrorText(m_oErr, szText, &iSqlCode), 0);
  EXPECT_STREQ(szText, "");
  EXPECT_EQ(iSqlCode, 0);

  SetFaults("call=OCIAttrGet,status=-1,ora=942/1031");
  ASSERT_EQ(CallClient(), OCI_ERROR);
  std::string sWant =
      "ORA-00942: table or view does not exist\n\nORA-01031: insufficient privileges\n";
  EXPECT_EQ(rcGetOciErrorText(m_oErr, szText, &iSqlCode), static_cast<int32_t>(sWant.size()));
  EXPECT_EQ(szText, sWant);
  EXPECT_EQ(iSqlCode, 942);
}

TEST_F(OciErrCheck, LongStackIsCutToItsBuffer) {
  // 300 records of about 50 bytes each: far more than the text holds.
  std::string sCodes;
  for (int i = 0; i < 300; i++) sCodes += i ? "/942" : "942";
  SetFaults("call=OCIAttrGet,status=-1,ora=" + sCodes);
  ASSERT_EQ(CallClient(), OCI_ERROR);
  char szText[kOciErrTextSize + 16];
  memset(szText, 'Z', sizeof szText);
  int32_t iSqlCode = 0;
  int32_t iLen = rcGetOciErrorText(m_oErr, szText, &iSqlCode);
  EXPECT_EQ(iLen, kOciErrTextSize - 1);
  EXPECT_EQ(szText[kOciErrTextSize - 1], '\0');
  EXPECT_EQ(szText[kOciErrTextSize], 'Z') << "written past the text's buffer";
  EXPECT_EQ(std::string(szText, 40), "ORA-00942: table or view does not exist\n");
  EXPECT_EQ(iSqlCode, 942);

  // The check prints the cut text and stays within its own buffers.
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(QM_CHECK_OCI(m_oErr, nullptr, OCI_ERROR), 1);
  EXPECT_EQ(out.sText(), "\n" + std::string(szText));
}

TEST_F(OciErrCheck, ErrorObjectOwnsItsHandle) {
  EXPECT_EQ(m_oErr->envhp, m_envhp);
  ASSERT_NE(m_oErr->errhp, nullptr);
  EXPECT_NE(m_oErr->oSingleton, nullptr);
  // A failed error-handle allocation leaves no record behind.
  SetFaults("call=OCIHandleAlloc,status=-1,ora=4030");
  cOciErr* oNew = reinterpret_cast<cOciErr*>(0x1);
  qmtest::tCaptureStream out(gOut);
  EXPECT_EQ(rcOciErr(&oNew, m_envhp), 1);
  EXPECT_EQ(oNew, nullptr);
  EXPECT_EQ(ocibind::NoLines(out.sText()),
            "\nOCI_ERROR detected.Error - ＯＣＩハンドルの割当に失敗しました。\n"
            "関数 rcHandleAlloc() が異常終了しました。(qmLibs/qmOciCommon.cpp-N)\n"
            "関数 rcOciErr() が異常終了しました。(qmLibs/cOciErr.cpp-N)\n");
}

}  // namespace
