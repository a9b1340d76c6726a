// The service object: its opening report, the ten-second timer's trace
// line, the closing totals, Ctrl-C breaking a running call, the session-wide
// operations (commit, read-only transaction, server output, flashback
// query), the change of parallelism (its sessions made on the workers), release comparison and table locks.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <regex>
#include <thread>

#include "qmLibs/cBind.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cTimer.h"
#include "qmLibs/qmOciCommon.h"
#include "qmTestSingleton.h"
#include "svcTest.h"

namespace {

using ocisvc::Env;
using ocisvc::kPassword;

// The helpers work on the pools of m_svc and so need a successful Open first.
class OciSvc : public ocisvc::SvcTest {
 protected:
  // A session taken from the pool (given back by the caller).
  cOciSes* Take() {
    // EXPECT does not end the function, so a failed take hands the caller this null.
    void* pv = nullptr;
    EXPECT_EQ(rcPopPoolItem(m_svc->oSesPool, &pv), 0);
    return static_cast<cOciSes*>(pv);
  }
  void Give(cOciSes* oSes) { EXPECT_EQ(rcPushPoolItem(m_svc->oSesPool, oSes), 0); }
  // Puts one line into the dbms_output buffer of every session.
  void PutLine(const char* szLine) {
    // The bind refers to this buffer, which therefore has to outlive the execution below. A line
    // of more than 63 characters would be cut.
    char szText[64];
    snprintf(szText, sizeof szText, "%s", szLine);
    cBind* oBind = nullptr;
    ASSERT_EQ(rcBind(&oBind, m_svc->oOciErr), 0);
    ASSERT_EQ(rcAddBindFull(oBind, ":b_text", szText, sizeof szText, SQLT_STR, nullptr, nullptr,
                            nullptr, 0, 0),
              0);
    tImmediateExecuteArgs rArgs = {m_svc, nullptr, oBind,
                                   "begin dbms_output.put_line(:b_text); end;"};
    // Runs the statement once for each session in the pool, all with the same bind object, so with
    // two sessions one call leaves two lines, one in each buffer.
    EXPECT_EQ(rcManipItemPool(m_svc->oSesPool, rcImmediateExecute, &rArgs), 0);
    vBind(&oBind);
  }
};

TEST_F(OciSvc, OpeningReportNamesUserDatabaseAndSchema) {
  ASSERT_EQ(Open(), 0) << Out();
  std::string sOut = Out();
  std::regex kWant(
      "クライアント・キャラクタセットID は 873 \\(AL32UTF8\\) です。\n"
      "ネット・サービス名:SVCDB へユーザ名:scott として接続します。\nしばらくお待ちください...\n"
      // (the pools' own progress lines, ended by a carriage return)
      "[^\n]*Stand-in Database Release 19\\.0\\.0\\.0\\.0 - Production[^\n]*\n"
      "接続先は SCOTT@STANDIN\\.LOCALDOMAIN \\(ネット・サービス名:SVCDB\\) です。\n"
      "サーバー・タイプは DEDICATED です。             \n"
      "監査接続ＩＤは [1-9][0-9]* です。\n"
      "サーバーの日付時刻は [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} です。\n"
      "対象スキーマは SCOTT です。\n");
  // regex_match has to cover the whole output, so an additional or missing line fails the test
  // too.
  EXPECT_TRUE(std::regex_match(sOut, kWant)) << sOut;
  EXPECT_STREQ(m_svc->szUser, "SCOTT");
  EXPECT_STREQ(m_svc->szSrcUser, "SCOTT");
  EXPECT_STREQ(m_svc->szGlobalName, "STANDIN.LOCALDOMAIN");
  // Two digits for each part of the release: 19.0.0.0.0 gives 19 00 00 00 00.
  EXPECT_STREQ(m_svc->szCompat, "1900000000");
  EXPECT_STREQ(m_svc->szNmEncls, "");
  EXPECT_STREQ(m_svc->szClientId, "RE_ZUD_OVIVOV");
  // These are the defaults, since SetUp has unset the variables that could change them.
  EXPECT_EQ(m_svc->iBulkSize, 100u);
  EXPECT_EQ(m_svc->iMinBulkSize, 1u);
  EXPECT_EQ(m_svc->iFeedback, 10u);
  EXPECT_EQ(m_svc->iDbBlockSize, 8192u);
  EXPECT_EQ(m_svc->iServerOutput, 0u);
  EXPECT_EQ(m_svc->bSesPriv, 1);
  EXPECT_EQ(m_svc->bStatPriv, 1);
  EXPECT_STREQ(m_svc->szDateMask, "YYYYMMDDHH24MISS");
  // The length of a formatted date, not of the mask: the mask has 16 characters, but HH24 yields
  // two digits, so 4 + 2 + 2 + 2 + 2 + 2 = 14.
  EXPECT_EQ(m_svc->iDateLen, 14);
  EXPECT_GT(m_svc->iTimestampLen, m_svc->iDateLen);
  EXPECT_GT(m_svc->iTimestampTzLen, m_svc->iTimestampLen);
  EXPECT_EQ(strlen(m_svc->szCltDateOpen), 26u) << m_svc->szCltDateOpen;

  std::string sTrace = Trace();
  for (const char* szLine :
       {"[OCI] Now loading the DLL...\n", "[OCI] Client charset-ID is 873 (AL32UTF8).\n",
        "[OCI] Attempting to attach to \"SVCDB\".\n", "[OCI] Starting sessions by \"scott\".\n",
        "[OCI] Connected to SCOTT@STANDIN.LOCALDOMAIN (Net Service Name is SVCDB).\n",
        "[Signal] SIGINT is hooked.\n"})
    EXPECT_NE(sTrace.find(szLine), std::string::npos) << szLine << "\n" << sTrace;
  // The banner goes to the trace on one line.
  EXPECT_TRUE(std::regex_search(sTrace, std::regex("\\[OCI\\] Stand-in Database Release 19[^\n]*\n")))
      << sTrace;
  // The password shows nowhere.
  EXPECT_EQ(sOut.find(kPassword), std::string::npos);
  EXPECT_EQ(sTrace.find(kPassword), std::string::npos);
}

TEST_F(OciSvc, LocalConnectionWithoutAlias) {
  // With no alias in the connect string, this variable selects the database.
  Env sid("ORACLE_SID", "SVCDB");
  ASSERT_EQ(Open(std::string("scott/") + kPassword), 0) << Out();
  std::string sOut = Out();
  EXPECT_NE(sOut.find("ユーザ名:scott として接続します。\nしばらくお待ちください...\n"), std::string::npos)
      << sOut;
  // The first place of the label must also be the first place of the label with "unspecified", so
  // no alias is named before it. Two misses would be equal as well; the next check rules that out.
  EXPECT_EQ(sOut.find("ネット・サービス名:"), sOut.find("ネット・サービス名:無指定")) << sOut;
  EXPECT_NE(sOut.find("接続先は SCOTT@STANDIN.LOCALDOMAIN (ネット・サービス名:無指定) です。\n"),
            std::string::npos)
      << sOut;
  EXPECT_NE(Trace().find("(Net Service Name is unspecified).\n"), std::string::npos) << Trace();
}

TEST_F(OciSvc, TheSessionsCarryTheDateFormatAndTheClientIdentifier) {
  // The variables have to be set before Open, which passes them on to the sessions.
  Env mask("DATE_MASK", "YYYY-MM-DD");
  Env id("CLIENT_ID", "batch-7");
  ASSERT_EQ(Open(), 0) << Out();
  EXPECT_EQ(m_svc->iDateLen, 10);
  EXPECT_STREQ(m_svc->szDateMask, "YYYY-MM-DD");
  EXPECT_STREQ(m_svc->szClientId, "batch-7");
  bool bFound = false;
  // The statement is searched for within each log line, as other text may stand before it.
  for (const std::string& s : Log("EXEC SCOTT "))
    bFound = bFound || s.find("alter session set nls_date_format = 'YYYY-MM-DD'") != std::string::npos;
  EXPECT_TRUE(bFound);
}

TEST_F(OciSvc, PrivilegedLogonAndShowVersions) {
  Env vers("SHOWVERS", "1");
  Env dtm("SHOWCLTDTM", "1");
  ASSERT_EQ(Open(), 0) << Out();
  std::string sOut = Out();
  EXPECT_NE(sOut.find("プロセスの位置は /"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("/libclntsh.so です。\n"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("ＯＣＩのバージョンは "), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("サーバのバージョンは 1900000000 です。\n"), std::string::npos) << sOut;
  // The object keeps the text of the client time it printed, so the comparison is exact although
  // the clock moves on.
  EXPECT_NE(sOut.find(std::string("クライアントの日付時刻は ") + m_svc->szCltDateOpen + " です。\n"),
            std::string::npos)
      << sOut;
  // SHOWCLTDTM is still set at this point, so the close reports the client time again.
  std::string sClose = Close();
  EXPECT_NE(sClose.find("クライアントの日付時刻は "), std::string::npos) << sClose;
}

TEST_F(OciSvc, TimerCallbackWritesThePerformanceCounters) {
  ASSERT_EQ(Open(), 0) << Out();
  std::string sBefore = Trace();
  // With false the callback writes nothing; only the call with true adds a line of counters.
  vOciSvcTimerCbk(m_svc, false);
  EXPECT_EQ(Trace(), sBefore);
  vOciSvcTimerCbk(m_svc, true);
  std::string sNew = Trace().substr(sBefore.size());
  // The timer itself runs: its name is taken.
  EXPECT_EQ(rcAddQueueTimer(m_svc->oTimer, vOciSvcTimerCbk, 0, m_svc), 16);
  // The counters 0 and 9 must stand on the same line, since [^\n]* cannot cross a line end.
  EXPECT_TRUE(std::regex_search(sNew, std::regex("\\[PDH_D\\] 0:\\[[^\n]*9:\\[[^\n]*\n"))) << sNew;
}

TEST_F(OciSvc, ClosingTotalsWithBytesTimeRateAndRoundtrips) {
  ASSERT_EQ(Open(), 0) << Out();
  // Raises the counter directly instead of writing data: 2048 / 1024 = 2.00 kbytes, the figure
  // expected in both the output and the trace.
  m_svc->iOutBytes += 2048;
  std::string sBefore = Trace();
  std::string sClose = Close();
  std::regex kWant(
      "ラウンドトリップ（回）\\s*: +[0-9,]+\n"
      "出力バイト総数（kbytes）: +2\\.00\n"
      "所要時間（秒）\\s*: +[0-9]+\\.[0-9]{2}\n"
      "処理速度（kbytes/秒） *: +[0-9]+\\.[0-9]{2}\n");
  EXPECT_TRUE(std::regex_match(sClose, kWant)) << sClose;
  // Cuts off what was traced before the close, so the matches below can come only from the closing
  // totals.
  std::string sTrace = Trace().substr(sBefore.size());
  EXPECT_NE(sTrace.find("[Stat]  Amount of data:          2.00 kB\n"), std::string::npos) << sTrace;
  EXPECT_TRUE(std::regex_search(sTrace, std::regex("\\[Stat\\]    Elapsed time: +[0-9.]+ sec\\.\n")))
      << sTrace;
  EXPECT_TRUE(std::regex_search(sTrace, std::regex("\\[Stat\\]  Formation rate: +[0-9.]+ KB/sec\\.\n")))
      << sTrace;
  EXPECT_NE(sTrace.find("[Signal] SIGINT is unhooked.\n"), std::string::npos) << sTrace;
}

TEST_F(OciSvc, ClosingWithShowStatPrintsTheDetailedStatistics) {
  Env stat("SHOWSTAT", "1");
  ASSERT_EQ(Open(), 0) << Out();
  std::string sClose = Close();
  // Only the labels are compared, because the figures differ from run to run.
  for (const char* szLabel : {"recursive calls（回）", "redo size（kbytes）", "CPU used by this session（秒）",
                              "CPU other（秒）", "ラウンドトリップ（回）", "所要時間（秒）"})
    EXPECT_NE(sClose.find(szLabel), std::string::npos) << szLabel << "\n" << sClose;
}

TEST_F(OciSvc, ClosingWithoutBytesOrAfterABreakPrintsLess) {
  ASSERT_EQ(Open(), 0) << Out();
  // Nothing is running that could be interrupted; the call matters here for the continue flag it
  // clears, which the close looks at.
  vBreakOciSvc(m_svc);
  std::string sClose = Close();
  // The continue flag is clear: no statistics; no bytes: no byte lines.
  EXPECT_TRUE(std::regex_match(sClose, std::regex("所要時間（秒）\\s*: +[0-9]+\\.[0-9]{2}\n")))
      << sClose;
}

TEST_F(OciSvc, BreakBeforeThePoolExistsOnlyPrints) {
  // Value-initialised, so its pointers are null and the break finds no session pool to work on.
  cOciSvc rEmpty{};
  vBreakOciSvc(&rEmpty);
  // The waiting line is a progress line: a log gets the complete lines only.
  EXPECT_EQ(Out(), "\nOCIBreak が要求されました。\n");
  cSingleton* oSingleton = nullptr;
  ASSERT_EQ(rcSingleton(&oSingleton), 0);
  // The flag stays set: a break without a pool prints its message but does not stop the work.
  EXPECT_EQ(iGetContinueFlag(oSingleton), 1u);
  vSingleton(&oSingleton);
}

TEST_F(OciSvc, CtrlCBreaksACallRunningOnALentSession) {
  ASSERT_EQ(Open(), 0) << Out();
  // The session stays out of the pool during the break, so the break has to reach lent sessions
  // and not just the free ones.
  cOciSes* oSes = Take();
  ASSERT_NE(oSes, nullptr);
  OCIStmt* stmtp = nullptr;
  OCIError* errhp = oSes->oOciErr->errhp;
  ASSERT_EQ(gOci.OCIHandleAlloc(oSes->envhp, reinterpret_cast<void**>(&stmtp), OCI_HTYPE_STMT, 0,
                                nullptr),
            OCI_SUCCESS);
  // A query that runs until it is interrupted.
  const char szSql[] =
      "with recursive r(x) as (select 1 from dual union all select x + 1 from r) "
      "select x from r where x < 0";
  // The length leaves out the terminating null of the array, hence the minus one.
  ASSERT_EQ(gOci.OCIStmtPrepare(stmtp, errhp, reinterpret_cast<const OraText*>(szSql),
                                sizeof szSql - 1, OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_SUCCESS);
  // Only this flag is shared while both threads run. iStatus and iCode are plain variables, and
  // the main thread reads them after the join.
  std::atomic<bool> bDone{false};
  sword iStatus = OCI_SUCCESS;
  int32_t iCode = 0;
  std::thread oWorker([&] {
    iStatus = gOci.OCIStmtExecute(oSes->svchp, stmtp, errhp, 0, 0, nullptr, nullptr, OCI_DEFAULT);
    char szText[kOciErrTextSize];
    // The error is read on the worker right after the call, before another call can use the same
    // error handle.
    rcGetOciErrorText(oSes->oOciErr, szText, &iCode);
    bDone = true;
  });
  // A break that lands before the query started interrupts nothing: the
  // handler runs until the call returns, as a user presses Ctrl-C again.
  while (!bDone) {
    vBreakOciSvc(m_svc);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  oWorker.join();
  EXPECT_EQ(iStatus, OCI_ERROR);
  // ORA-01013 is the error for an operation cancelled on the user's request, so the query ended
  // through the break and not through some other failure.
  EXPECT_EQ(iCode, 1013);
  // The statement is freed before the session goes back, so the pool receives it without a
  // leftover handle.
  vHandleFree(stmtp, OCI_HTYPE_STMT);
  Give(oSes);
  EXPECT_EQ(iGetContinueFlag(m_svc->oSingleton), 0u);
  EXPECT_NE(Out().find("\nOCIBreak が要求されました。\n"), std::string::npos);
  EXPECT_NE(Trace().find("[OCI] OCIBreak was requested.\n"), std::string::npos);
}

TEST_F(OciSvc, SigintReachesTheHandler) {
  ASSERT_EQ(Open(), 0) << Out();
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  // The signal thread runs the handler; wait (bounded) for its effect.
  for (int i = 0; i < 3000 && iGetContinueFlag(m_svc->oSingleton) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(iGetContinueFlag(m_svc->oSingleton), 0u);
  // The cleared flag does not prove that the trace line is written yet, so that line gets a wait
  // of its own.
  for (int i = 0; i < 3000 && Trace().find("[OCI] OCIBreak was requested.") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(Trace().find("[Signal] SIGINT handler is invoken."), std::string::npos) << Trace();
  EXPECT_NE(Out().find("\nOCIBreak が要求されました。\n"), std::string::npos);
}

TEST_F(OciSvc, CommitAndReadOnlyTransactionOnEverySession) {
  ASSERT_EQ(Open(), 0) << Out();
  // One call brings the session pool and the worker pool to the same size, as the two checks on
  // iTotal show.
  ASSERT_EQ(rcChgNumParallelism(m_svc, 3), 0) << Out();
  EXPECT_NE(Out().find("複数の接続を確立します。要求された並列度は 3 です。  \n"), std::string::npos);
  EXPECT_EQ(m_svc->oSesPool->iTotal, 3);
  EXPECT_EQ(m_svc->oThrPoolMain->iTotal, 3);
  ClearLog();
  ASSERT_EQ(rcStartRepeatableRead(m_svc), 0) << Out();
  EXPECT_NE(Trace().find("[TRX] Read only transaction started.\n"), std::string::npos);
  // Every session is read-only now: a change fails on each.
  tImmediateExecuteArgs rInsert = {m_svc, nullptr, nullptr, "insert into t (id) values (9)"};
  cOciSes* aSes[3];
  // All three are taken before the first is used. Giving each back at once could hand out the same
  // session again and leave another untested.
  for (cOciSes*& oSes : aSes) oSes = Take();
  for (cOciSes* oSes : aSes) EXPECT_NE(rcImmediateExecute(oSes, &rInsert), 0);
  for (cOciSes* oSes : aSes) Give(oSes);
  EXPECT_NE(Out().find("ORA-01456"), std::string::npos) << Out();
  // A failed execute stops all work; this test goes on.
  qmtest::bResetProcessObject(m_svc->oSingleton);
  ASSERT_EQ(rcCommitRepeatableRead(m_svc), 0) << Out();
  EXPECT_NE(Trace().find("[TRX] Transaction commited.\n"), std::string::npos);
  // One commit for each of the three sessions, counted from the ClearLog above.
  EXPECT_EQ(Log("COMMIT SCOTT").size(), 3u);
  // After the commit a change goes through again.
  cOciSes* oSes = Take();
  EXPECT_EQ(rcImmediateExecute(oSes, &rInsert), 0) << Out();
  Give(oSes);
}

// The sessions of a growth log on side by side on the connection's idle
// workers (no thread is made for them): while the three logons of a growth
// from one session to four wait at the gate, two of the four workers hold
// one each (the third logon is the growing thread's own). The shrink ends
// them there too.
TEST_F(OciSvc, AGrowthLogsOnItsSessionsOnTheIdleWorkers) {
  ASSERT_EQ(Open(), 0) << Out();
  qmtest::tScratch dir;
  const std::string sGate = dir.sFile("logon.gate");
  // Starts with a value other than 0, so a change of parallelism that never ran cannot pass for a
  // success.
  rc_t rcGrow = -1;
  int32_t iBusy = 0;
  {
    // The gate holds the logons until the file exists. It is set only after Open, so the first
    // session's logon is not held up, and it stays set until the growing thread has been joined.
    Env gate("OCISERVER_LOGON_GATE", sGate);
    std::thread t([&] { rcGrow = rcChgNumParallelism(m_svc, 4); });
    // The worker pool grows to four first; its counts are read under its lock.
    cPool* w = m_svc->oThrPoolMain;
    for (int i = 0; i < 3000 && iBusy < 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      vEnterCriticalSection(w->oLock);
      // Counted only when the pool has reached four. While it still grows, total minus free could
      // include workers that hold no logon.
      if (w->iTotal == 4) iBusy = w->iTotal - w->iFree;
      vLeaveCriticalSection(w->oLock);
    }
    // Opens the gate even if the count was never reached; otherwise the join below would wait for
    // logons that cannot finish.
    qmtest::writeFile(sGate, "");
    t.join();
  }
  EXPECT_EQ(iBusy, 2);
  EXPECT_EQ(rcGrow, 0) << Out();
  EXPECT_EQ(m_svc->oSesPool->iTotal, 4);
  EXPECT_EQ(m_svc->oThrPoolMain->iFree, 4);
  // One logon from Open and three from the growth.
  EXPECT_EQ(Log("LOGON SCOTT").size(), 4u);
  ASSERT_EQ(rcChgNumParallelism(m_svc, 1), 0) << Out();
  EXPECT_EQ(m_svc->oSesPool->iTotal, 1);
  EXPECT_EQ(m_svc->oThrPoolMain->iTotal, 1);
  EXPECT_EQ(m_svc->oThrPoolMain->iFree, 1);
  // Going from four sessions to one ends three; the remaining one stays logged on.
  EXPECT_EQ(Log("LOGOFF SCOTT").size(), 3u);
}

// A growth begun early logs on its sessions while the first session works
// for the main thread (an unload lists its tables meanwhile, in its own
// transaction); they join the pool only when the change of parallelism
// waits for the growth, which then has nothing left to do.
TEST_F(OciSvc, AnEarlyGrowthLogsOnWhileTheFirstSessionWorks) {
  ASSERT_EQ(Open(), 0) << Out();
  // Remembers the address of the only session, so later takes can show that the pool still hands
  // out this one.
  cOciSes* oFirst = Take();
  Give(oFirst);
  qmtest::tScratch dir;
  const std::string sGate = dir.sFile("logon.gate");
  {
    Env gate("OCISERVER_LOGON_GATE", sGate);
    vStartParallelism(m_svc, 4);
    // The .waiting file next to the gate shows that a logon has arrived there. Without this wait
    // the insert below might run before the growth had begun.
    for (int i = 0; i < 3000 && access((sGate + ".waiting").c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(access((sGate + ".waiting").c_str(), F_OK), 0) << "no logon of the growth at the gate";
    cOciSes* oSes = Take();
    EXPECT_EQ(oSes, oFirst);
    tImmediateExecuteArgs rInsert = {m_svc, nullptr, nullptr, "insert into t (id) values (7)"};
    // Succeeds while the logons are still held, so the growth does not block the first session.
    EXPECT_EQ(rcImmediateExecute(oSes, &rInsert), 0) << Out();
    Give(oSes);
    qmtest::writeFile(sGate, "");
    // Waits inside the scope, so the gate variable stays in place until the log shows all the
    // logons.
    for (int i = 0; i < 3000 && Log("LOGON SCOTT").size() < 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Log("LOGON SCOTT").size(), 4u);
  }
  // Logged on, but not in the pool yet.
  EXPECT_EQ(iTotalItemsPool(m_svc->oSesPool), 1);
  cOciSes* oSes = Take();
  EXPECT_EQ(oSes, oFirst);
  Give(oSes);
  // Marks the end of the trace so far, to see what the change of parallelism itself adds.
  const size_t iTrace = Trace().size();
  ASSERT_EQ(rcChgNumParallelism(m_svc, 4), 0) << Out();
  // The workers were already added by the early start, so only the session pool still changes,
  // from one to four.
  EXPECT_EQ(Trace().substr(iTrace).find("cThread Changing..."), std::string::npos) << Trace().substr(iTrace);
  EXPECT_NE(Trace().substr(iTrace).find("cOciSes Changing... (1->4)"), std::string::npos) << Trace().substr(iTrace);
  EXPECT_NE(Out().find("複数の接続を確立します。要求された並列度は 4 です。  \n"), std::string::npos);
  EXPECT_EQ(m_svc->oSesPool->iTotal, 4);
  EXPECT_EQ(m_svc->oThrPoolMain->iTotal, 4);
  // Still four: the change took over the waiting sessions and logged on no others.
  EXPECT_EQ(Log("LOGON SCOTT").size(), 4u);
}

// A growth begun early that nothing uses (the run found no table) ends its
// sessions when the connection synchronises; the pool keeps its one.
TEST_F(OciSvc, AnEarlyGrowthNeverUsedEndsItsSessions) {
  ASSERT_EQ(Open(), 0) << Out();
  vStartParallelism(m_svc, 3);
  EXPECT_EQ(rcSynchronizeSvc(m_svc), 0) << Out();
  EXPECT_EQ(m_svc->oSesPool->iTotal, 1);
  // Three logons, one by Open and two by the growth. The two logoffs are those of the growth,
  // which never reached the pool.
  EXPECT_EQ(Log("LOGON SCOTT").size(), 3u);
  EXPECT_EQ(Log("LOGOFF SCOTT").size(), 2u);
}

// A failed early growth adds no session and is the result of whatever
// waits for it next: the change of parallelism or the synchronisation.
TEST_F(OciSvc, AFailedEarlyGrowthIsTheResultOfTheNextWait) {
  ASSERT_EQ(Open(), 0) << Out();
  // Both waiters get the same signature here. The lambda captures nothing and so converts to a
  // plain function pointer, and it fixes the count of three.
  struct {
    const char* szWaiter;
    rc_t (*rcWait)(cOciSvc*);
  } const kCases[] = {
      {"rcChgNumParallelism", [](cOciSvc* o) { return rcChgNumParallelism(o, 3); }},
      {"rcSynchronizeSvc", rcSynchronizeSvc},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szWaiter);
    // Set after Open, so the first session exists already and only the logons of the growth fail.
    ocibind::SetFaults("call=OCISessionBegin,ora=1017");
    vStartParallelism(m_svc, 3);
    // vStartParallelism returns no result, so its failure can surface only in the call that waits
    // for it.
    EXPECT_NE(c.rcWait(m_svc), 0) << Out();
    ocibind::SetFaults("");
    EXPECT_EQ(m_svc->oSesPool->iTotal, 1);
    EXPECT_NE(Out().find("ORA-01017"), std::string::npos) << Out();
    // The failure stops further work in the process object. Without the reset the next case would
    // start in that state.
    qmtest::bResetProcessObject(m_svc->oSingleton);
  }
  // Nothing is left waiting: the next change makes the sessions.
  ASSERT_EQ(rcChgNumParallelism(m_svc, 3), 0) << Out();
  EXPECT_EQ(m_svc->oSesPool->iTotal, 3);
}

TEST_F(OciSvc, ParallelismOutOfRangeChangesNothing) {
  ASSERT_EQ(Open(), 0) << Out();
  size_t iBefore = Out().size();
  // Zero and 65536 are refused with the same code, and the pool keeps its one session.
  EXPECT_EQ(rcChgNumParallelism(m_svc, 0), 51);
  EXPECT_EQ(rcChgNumParallelism(m_svc, 65536), 51);
  EXPECT_EQ(m_svc->oSesPool->iTotal, 1);
  std::string sOut = Out().substr(iBefore);
  EXPECT_EQ(sOut,
            "Error - 無効な関数パラメータかその組合せが渡されました。\n"
            "関数 rcChgNumParallelism() が異常終了しました。(qmLibs/cOciSvc.cpp-N)\n"
            "Error - 無効な関数パラメータかその組合せが渡されました。\n"
            "関数 rcChgNumParallelism() が異常終了しました。(qmLibs/cOciSvc.cpp-N)\n");
  iBefore = Out().size();
  // Asking for the present size succeeds and prints nothing, not even the message about setting up
  // several connections.
  EXPECT_EQ(rcChgNumParallelism(m_svc, 1), 0);
  EXPECT_EQ(Out().substr(iBefore), "");
}

TEST_F(OciSvc, ServerOutputOfEverySessionAtClose) {
  Env out("SERVEROUTPUT", "20000");
  ASSERT_EQ(Open(), 0) << Out();
  EXPECT_EQ(m_svc->iServerOutput, 20000u);
  // The pool grows before server output is enabled, so the second session is covered too.
  ASSERT_EQ(rcChgNumParallelism(m_svc, 2), 0);
  ASSERT_EQ(rcEnableServerOutput(m_svc), 0) << Out();
  PutLine("hello");
  // An empty line must come back as an empty line, which gives the double line end in the pattern.
  PutLine("");
  std::string sClose = Close();
  // Two blocks, one for each session, and both hold the same two lines because PutLine ran on
  // each. It is a search and not a full match, as the closing totals are written as well.
  std::regex kBlock(
      "Information - PL/SQL Debug out \\[0x[0-9a-f]+\\]\nhello\n\n"
      "Information - PL/SQL Debug out \\[0x[0-9a-f]+\\]\nhello\n\n");
  EXPECT_TRUE(std::regex_search(sClose, kBlock)) << sClose;
}

TEST_F(OciSvc, WithoutServerOutputNothingIsEnabledOrFetched) {
  ASSERT_EQ(Open(), 0) << Out();
  // Drops the entries of the opening, so what is checked below comes from the enable call and the
  // close.
  ClearLog();
  EXPECT_EQ(rcEnableServerOutput(m_svc), 0);
  std::string sClose = Close();
  EXPECT_EQ(sClose.find("PL/SQL Debug out"), std::string::npos) << sClose;
  for (const std::string& s : Log("EXEC "))
    EXPECT_EQ(s.find("dbms_output"), std::string::npos) << s;
}

TEST_F(OciSvc, FlashbackBySystemChangeNumberOnEverySession) {
  Env scn("FBQSCN", "4711");
  Env tm("FBQTIME", "20261212010203");
  ASSERT_EQ(Open(), 0) << Out();
  ASSERT_EQ(rcChgNumParallelism(m_svc, 2), 0);
  ClearLog();
  int32_t bOpened = 0;
  size_t iBefore = Out().size();
  ASSERT_EQ(rcEnableFbq(m_svc, &bOpened), 0) << Out();
  EXPECT_EQ(bOpened, 1);
  // The SCN wins over the time.
  EXPECT_EQ(Out().substr(iBefore), "フラッシュバック目標 (SCN):         4711\n");
  // One entry for each of the two sessions; switching off again is logged twice in the same way.
  EXPECT_EQ(Log("FLASHBACK SCN 4711").size(), 2u);
  EXPECT_EQ(Log("FLASHBACK TIME").size(), 0u);
  ASSERT_EQ(rcDisableFbq(m_svc), 0);
  EXPECT_EQ(Log("FLASHBACK OFF").size(), 2u);
}

TEST_F(OciSvc, FlashbackByTime) {
  Env tm("FBQTIME", "20261212010203");
  ASSERT_EQ(Open(), 0) << Out();
  int32_t bOpened = 0;
  ASSERT_EQ(rcEnableFbq(m_svc, &bOpened), 0) << Out();
  EXPECT_EQ(bOpened, 1);
  // A single entry, as the pool has only its first session here.
  EXPECT_EQ(Log("FLASHBACK TIME '20261212010203'").size(), 1u);
  // A time text longer than its buffer is refused, not cut.
  Env tm2("FBQTIME", std::string(64, '2').c_str());
  ASSERT_EQ(Open(), 0) << Out();
  size_t iBefore = Out().size();
  bOpened = 0;
  EXPECT_EQ(rcEnableFbq(m_svc, &bOpened), 26);
  EXPECT_EQ(bOpened, 0);
  EXPECT_NE(Out().find("Error - 最大長(63 バイト)を超えて 64 バイトが入力されました。FBQTIME=", iBefore),
            std::string::npos)
      << Out().substr(iBefore);
}

TEST_F(OciSvc, FlashbackRefusals) {
  struct Case {
    const char* szConn;
    const char* szScn;
    rc_t rc;
    const char* szMsg;
  } cases[] = {
      {"OLDDB", "1", 14, "Error - フラッシュバック問合せは Oracle9i 未満では使用できません。\n"},
      {"UNDODB", "1", 3, "Error - フラッシュバック問合せは手動UNDO管理では使用できません。\n"},
      {"SVCDB", "-1", 8, "Error - 環境変数 FBQSCN の値 -1 は０か正数を指定して下さい。\n"},
      {"SVCDB", "-12345", 8, "Error - 環境変数 FBQSCN の値 -12,345 は０か正数を指定して下さい。\n"},
      {"SVCDB", "12ab", 8, "Error - 環境変数 FBQSCN の値 12ab は０か正数を指定して下さい。\n"},
      {"SVCDB", "99999999999999999999", 8,
       "Error - 環境変数 FBQSCN の値 99999999999999999999 は０か正数を指定して下さい。\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.szConn) + " " + k.szScn);
    Env scn("FBQSCN", k.szScn);
    // Opening succeeds in each case, even with a bad FBQSCN: the value, the release and the undo
    // mode are judged only when the flashback query is enabled.
    ASSERT_EQ(Open(std::string("scott/") + kPassword + "@" + k.szConn), 0) << Out();
    size_t iBefore = Out().size();
    int32_t bOpened = 0;
    EXPECT_EQ(rcEnableFbq(m_svc, &bOpened), k.rc);
    EXPECT_EQ(bOpened, 0);
    // The search starts behind the opening report, so only text from the refused call can match.
    EXPECT_NE(Out().find(k.szMsg, iBefore), std::string::npos) << Out().substr(iBefore);
    Close();
  }
}

TEST_F(OciSvc, FlashbackAsSysOrWithoutTheGrant) {
  Env scn("FBQSCN", "1");
  ASSERT_EQ(Open("sys/pw@SVCDB as sysdba"), 0) << Out();
  EXPECT_STREQ(m_svc->szUser, "SYS");
  EXPECT_NE(Out().find("特権ユーザとして接続します。\n"), std::string::npos) << Out();
  EXPECT_NE(Out().find("接続先は SYS@STANDIN.LOCALDOMAIN (as SYSDBA) (ネット・サービス名:SVCDB) です。\n"),
            std::string::npos)
      << Out();
  int32_t bOpened = 0;
  EXPECT_EQ(rcEnableFbq(m_svc, &bOpened), 48);
  EXPECT_NE(Out().find("Error - フラッシュバック問合せは SYS ユーザでは使用できません。\n"),
            std::string::npos);
  // Open closes the SYS connection first. This user exists in the same database but lacks the
  // EXECUTE right that SCOTT was given.
  ASSERT_EQ(Open("nopriv/pw@SVCDB"), 0) << Out();
  EXPECT_EQ(rcEnableFbq(m_svc, &bOpened), 42);
  EXPECT_NE(Out().find("Error - オブジェクトが見つからないか、必要な権限が割り当てられていません。\n"
                       "所有者名：SYS オブジェクト名：DBMS_FLASHBACK 権限：EXECUTE\n"),
            std::string::npos)
      << Out();
  // Checked once for both refusals: neither may report an open flashback query.
  EXPECT_EQ(bOpened, 0);
}

TEST_F(OciSvc, WithoutFlashbackVariablesNothingHappens) {
  ASSERT_EQ(Open(), 0) << Out();
  // 7 is neither of the values a flag would take, so finding it again shows that the call left the
  // variable alone.
  int32_t bOpened = 7;
  ClearLog();
  EXPECT_EQ(rcEnableFbq(m_svc, &bOpened), 0);
  EXPECT_EQ(bOpened, 7);
  EXPECT_TRUE(Log("EXEC").empty());
}

TEST_F(OciSvc, ReleaseComparisons) {
  ASSERT_EQ(Open(std::string("scott/") + kPassword + "@OLDDB"), 0) << Out();
  // 8.1.7.4.0 becomes 08 01 07 04 00. The leading zeros give each part the same width, so
  // comparing text gives the order of the releases.
  EXPECT_STREQ(m_svc->szCompat, "0801070400");
  // The last argument is the number of leading characters compared. With 4, "0801" stands against
  // "0900"; with 8, "08010704" against "08010705", which is why that call gives less than zero.
  EXPECT_LT(iCmpCompat(m_svc, "0900", 4), 0);
  EXPECT_GT(iCmpCompat(m_svc, "0800", 4), 0);
  EXPECT_EQ(iCmpCompat(m_svc, "0801", 4), 0);
  EXPECT_LT(iCmpCompat(m_svc, "08010705", 8), 0);
  // Below release 9.0: no timestamp parameters and no timestamp lengths.
  EXPECT_EQ(m_svc->iTimestampLen, 0);
  EXPECT_EQ(m_svc->iTimestampTzLen, 0);
  for (const std::string& s : Log("EXEC SCOTT "))
    EXPECT_EQ(s.find("nls_timestamp"), std::string::npos) << s;
  EXPECT_EQ(oGetSesPool(m_svc), m_svc->oSesPool);
  // The stand-in's client is of release 19: the 64-bit LOB calls.
  EXPECT_STREQ(m_svc->szOciVer, szLocalOciVer);
  EXPECT_GT(iCmpOciVer(m_svc), 0);
}

TEST_F(OciSvc, TableLockOnAPooledSession) {
  ASSERT_EQ(Open(), 0) << Out();
  ClearLog();
  EXPECT_EQ(rcGetTableLockWithMaxRetry(m_svc, "SCOTT", "T", "in share mode nowait", 0), 0) << Out();
  // Without an owner the statement names the table alone, leaving the session's current schema to
  // decide.
  EXPECT_EQ(rcGetTableLockWithMaxRetry(m_svc, nullptr, "T", "in share mode nowait", 0), 0) << Out();
  std::vector<std::string> asLog = Log("EXEC SCOTT lock table");
  ASSERT_EQ(asLog.size(), 2u);
  EXPECT_EQ(asLog[0], "EXEC SCOTT lock table \"SCOTT\".\"T\" in share mode nowait");
  EXPECT_EQ(asLog[1], "EXEC SCOTT lock table \"T\" in share mode nowait");
  // The session used for the lock is back in the pool after both calls.
  EXPECT_EQ(m_svc->oSesPool->iFree, 1);
}

TEST_F(OciSvc, WrongPasswordFailsWithoutShowingIt) {
  // The password differs from the real one and is distinctive, so finding it in the output or the
  // trace could only mean that it was written there.
  rc_t rc = Open("scott/Wr0ng-Secret@SVCDB");
  EXPECT_NE(rc, 0);
  std::string sOut = Out();
  EXPECT_NE(sOut.find("ORA-01017"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("関数 rcOciSvc() が異常終了しました。"), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find("Wr0ng-Secret"), std::string::npos) << sOut;
  EXPECT_EQ(Trace().find("Wr0ng-Secret"), std::string::npos);
  // The partly built object closes cleanly.
  Close();
  EXPECT_EQ(m_svc, nullptr);
}

TEST_F(OciSvc, UnknownAliasEndsCreationAndTheObjectCloses) {
  EXPECT_NE(Open(std::string("scott/") + kPassword + "@NOSUCHDB"), 0);
  EXPECT_NE(Out().find("ORA-12154"), std::string::npos) << Out();
  // A failed creation still leaves an object behind, so the caller has to close it even when
  // rcOciSvc reports an error.
  EXPECT_NE(m_svc, nullptr);
  Close();
  EXPECT_EQ(m_svc, nullptr);
}

}  // namespace
