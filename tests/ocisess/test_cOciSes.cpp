// Sessions against the stand-in: logon and end, the logon failures that
// reach the caller, external credentials, the client identifier, the pool's
// item constructor and destructor, the pool-wide visitors (commit,
// read-only transaction, break) and the failover registration. The password
// never shows on the console, in the trace or in the stand-in's call log.
#include <gtest/gtest.h>

#include <cstring>

#include "ocisessTest.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmOciCommon.h"

namespace {
using namespace ocisess;

class OciSes : public SesTest {};

TEST_F(OciSes, LogsOnAndEnds) {
  qmtest::tCaptureStream out(gOut);
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->bBegun, 1);
  EXPECT_NE(o->envhp, nullptr);
  EXPECT_NE(o->srvhp, nullptr);
  EXPECT_NE(o->svchp, nullptr);
  EXPECT_NE(o->transhp, nullptr);
  EXPECT_NE(o->sesshp, nullptr);
  EXPECT_NE(o->rStartSnap, nullptr);
  EXPECT_EQ(o->rFoCbk.callback_function, &rcFailoverCbk);
  EXPECT_EQ(o->rFoCbk.fo_ctx, o);
  EXPECT_EQ(Log("LOGON "), std::vector<std::string>{"LOGON SCOTT"});
  // the session works: a query runs on its service context
  EXPECT_EQ(FetchAll(o, "select id from t"), OCI_NO_DATA);
  vOciSes(&o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(Log("LOGOFF "), std::vector<std::string>{"LOGOFF SCOTT"});
  EXPECT_EQ(out.sText(), "");
}

// The ORA number of a failing logon step reaches the caller with the
// wrapper's message; the partly made session is freed by the destructor.
TEST_F(OciSes, LogonFailuresReachTheCaller) {
  struct Case {
    const char* szAlias;
    const char* szPassword;
    const char* szOra;
  } aCases[] = {{kAlias, "wrong-pass", "ORA-01017"}, {"NO_SUCH_ALIAS", kPassword, "ORA-12154"}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.szOra);
    qmtest::tCaptureStream out(gOut);
    ocibind::CaptureTrace trace;
    cOciSes* o = nullptr;
    EXPECT_EQ(rcOciSes(&o, c.szAlias, kUser, c.szPassword, 0, m_alter, m_stats, "UNSET_CLIENT_ID",
                       0),
              1);
    ASSERT_NE(o, nullptr);  // kept for the destructor
    EXPECT_EQ(o->bBegun, 0);
    vOciSes(&o);
    EXPECT_EQ(o, nullptr);
    std::string sOut = out.sText();
    EXPECT_NE(sOut.find(c.szOra), std::string::npos) << sOut;
    EXPECT_NE(ocibind::NoLines(sOut).find("関数 rcOciSes() が異常終了しました。(qmLibs/cOciSes.cpp-N)\n"),
              std::string::npos)
        << sOut;
    for (const std::string& s : {sOut, trace.Text()}) {
      EXPECT_EQ(s.find(c.szPassword), std::string::npos);
      EXPECT_EQ(s.find(kPassword), std::string::npos);
    }
  }
  // nothing was logged on, so nothing was ended and no statement ran
  EXPECT_TRUE(Log("LOGON ").empty());
  EXPECT_TRUE(Log("LOGOFF ").empty());
  EXPECT_TRUE(Executed().empty());
  EXPECT_EQ(iNumRowsVector(m_alter->oHist), 0u);
}

TEST_F(OciSes, PasswordNeverReachesLogConsoleOrTrace) {
  ASSERT_EQ(rcAddSesParams(m_alter, "nls_date_format", "'YYYY'", "'YYYY'"), 0);
  qmtest::tCaptureStream out(gOut);
  ocibind::CaptureTrace trace;
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  vOciSes(&o);
  std::string sLog;
  for (const std::string& s : Log()) sLog += s + "\n";
  EXPECT_NE(sLog.find("LOGON SCOTT"), std::string::npos);
  for (const std::string& s : {out.sText(), trace.Text(), sLog})
    EXPECT_EQ(s.find(kPassword), std::string::npos) << s;
}

TEST_F(OciSes, EmptyUserNameLogsOnWithExternalCredentials) {
  cOciSes* o = nullptr;
  ASSERT_EQ(rcOciSes(&o, kAlias, "", "", 0, m_alter, m_stats, "UNSET_CLIENT_ID", 0), 0);
  // the stand-in refuses database credentials without a user name, so the
  // logon below was made with the external ones
  vOciSes(&o);
  EXPECT_EQ(Log("LOGON "), std::vector<std::string>{"LOGON OPS$SCOTT"});
}

TEST_F(OciSes, ClientIdentifierIsSetUnlessUnset) {
  struct Case {
    const char* szClientId;
    std::string sExpected;
  } aCases[] = {{"UNSET_CLIENT_ID", ""}, {"nightly-unload", "nightly-unload"}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.szClientId);
    cOciSes* o = Logon(c.szClientId);
    ASSERT_NE(o, nullptr);
    char* szId = nullptr;
    ub4 iId = 0;
    ASSERT_EQ(rcAttrGet(o->sesshp, OCI_HTYPE_SESSION, &szId, &iId, OCI_ATTR_CLIENT_IDENTIFIER,
                        o->oOciErr),
              0);
    EXPECT_EQ(std::string(szId != nullptr ? szId : "", iId), c.sExpected);
    vOciSes(&o);
  }
}

// The pool builds its sessions from the eight stored arguments and ends
// them when it shrinks or is freed; the visitors reach every session.
TEST_F(OciSes, PoolItemsAndVisitors) {
  cPool* oPool = nullptr;
  ASSERT_EQ(rcPool(&oPool, "cOciSes", rcOciSesInPool, vOciSes, 2, 8,
                   const_cast<char*>(kAlias), const_cast<char*>(kUser),
                   const_cast<char*>(kPassword), reinterpret_cast<void*>(intptr_t{0}),
                   static_cast<void*>(m_alter), static_cast<void*>(m_stats),
                   const_cast<char*>("pool-client"), reinterpret_cast<void*>(intptr_t{3})),
            0);
  EXPECT_EQ(Log("LOGON ").size(), 2u);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(oPool, &pv), 0);
  cOciSes* o = static_cast<cOciSes*>(pv);
  EXPECT_EQ(o->iTafDelay, 3u);
  EXPECT_EQ(o->bBegun, 1);
  ASSERT_EQ(rcPushPoolItem(oPool, pv), 0);

  ub4 iFlags = OCI_TRANS_READONLY;
  EXPECT_EQ(rcManipItemPool(oPool, rcStartTransSes, &iFlags), 0);
  EXPECT_EQ(Log("TRANSACTION READ ONLY ").size(), 2u);
  EXPECT_EQ(Log("COMMIT ").size(), 0u);  // nothing was open yet
  // a second start commits the open transaction first
  EXPECT_EQ(rcManipItemPool(oPool, rcStartTransSes, &iFlags), 0);
  EXPECT_EQ(Log("COMMIT ").size(), 2u);
  EXPECT_EQ(Log("TRANSACTION READ ONLY ").size(), 4u);
  EXPECT_EQ(rcManipItemPool(oPool, rcCommitTransSes, nullptr), 0);
  EXPECT_EQ(Log("COMMIT ").size(), 4u);
  EXPECT_EQ(rcManipItemPool(oPool, rcBreakSes, nullptr), 0);
  EXPECT_EQ(Log("BREAK").size(), 2u);

  ASSERT_EQ(rcChgNumItemsPool(oPool, 1), 0);
  EXPECT_EQ(Log("LOGOFF ").size(), 1u);
  vPool(&oPool);
  EXPECT_EQ(Log("LOGOFF ").size(), 2u);
}

// A constructor failure fails the pool's creation with the logon's result.
TEST_F(OciSes, PoolCreationFailsWithTheLogon) {
  qmtest::tCaptureStream out(gOut);
  cPool* oPool = nullptr;
  EXPECT_EQ(rcPool(&oPool, "cOciSes", rcOciSesInPool, vOciSes, 1, 8, const_cast<char*>(kAlias),
                   const_cast<char*>(kUser), const_cast<char*>("nope"),
                   reinterpret_cast<void*>(intptr_t{0}), static_cast<void*>(m_alter),
                   static_cast<void*>(m_stats), const_cast<char*>("UNSET_CLIENT_ID"),
                   reinterpret_cast<void*>(intptr_t{0})),
            1);
  vPool(&oPool);
  EXPECT_NE(out.sText().find("ORA-01017"), std::string::npos);
  EXPECT_NE(ocibind::NoLines(out.sText()).find("関数 rcOciSesInPool() が異常終了しました。"),
            std::string::npos);
}

TEST_F(OciSes, RegisterCbkSetsAndRemovesTheRegistration) {
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  OCIFocbkStruct rSeen{};
  ASSERT_EQ(rcAttrGet(o->srvhp, OCI_HTYPE_SERVER, &rSeen, nullptr, OCI_ATTR_FOCBK, o->oOciErr), 0);
  EXPECT_EQ(rSeen.callback_function, &rcFailoverCbk);
  EXPECT_EQ(rSeen.fo_ctx, o);
  ASSERT_EQ(rcRegisterCbk(o, nullptr), 0);
  ASSERT_EQ(rcAttrGet(o->srvhp, OCI_HTYPE_SERVER, &rSeen, nullptr, OCI_ATTR_FOCBK, o->oOciErr), 0);
  EXPECT_EQ(rSeen.callback_function, nullptr);
  vOciSes(&o);
}

}  // namespace
