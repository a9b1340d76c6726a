// ulx connecting, run as a process against the stand-in: every form of the
// connect string, the server's refusals with their advice, credential files
// through a stand-in credential tool, and the password kept out of the
// output, the trace and the process list.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ulxTest.h"

using namespace ulxtest;


TEST(Connect, FormsOfTheConnectString) {
  struct {
    std::string szConnect;
    std::vector<std::string> vEnv;
    int iCode;
    std::vector<std::string> vOut;
  } cases[] = {
      {"scott/tiger@demo", {}, 0, {"接続先は SCOTT@", "(ネット・サービス名:demo)", "正常終了しました。"}},
      {"SCOTT/tiger@demo", {}, 0, {"接続先は SCOTT@"}},
      // Without an alias the connection is local: ORACLE_SID names the database.
      // ("IPC接続を解決中..." is a progress line, shown on a terminal only.)
      {"scott/tiger", {"ORACLE_SID=demo"}, 0, {"接続先は SCOTT@"}},
      {"scott/tiger",
       {},
       1,
       {"ORA-12560: TNS:protocol adapter error", "Error - IPC接続を利用するときは有効な ORACLE_SID を設定してください。"}},
      // Operating-system authentication.
      {"/@demo", {}, 0, {"接続先は SCOTT@"}},
      {"system/manager@demo as sysdba", {}, 0, {"特権ユーザとして接続します。", "接続先は SYSTEM@", "(as SYSDBA)"}},
      {"system/manager@demo AS SYSOPER", {}, 1, {"ORA-01031: insufficient privileges"}},
      {"scott/tiger@demo as sysdbx", {}, 43, {"Error - 特権ユーザのロール名 sysdbx が正しくありません。"}},
      {"scott/lion@demo",
       {},
       1,
       {"ORA-01017: invalid username/password; logon denied",
        "Error - ユーザ名 scott が存在するか、あるいはパスワードの有効性を確認して下さい。"}},
      {"scott/tiger@nowhere",
       {},
       1,
       {"ORA-12154: TNS:could not resolve the connect identifier specified",
        "Error - ネット・サービス名 nowhere が TNSNAMES.ORA、または Oracle Namesへ登録済か確認してください。"}},
      // The login prompt needs a terminal; without one it is cancelled.
      {"", {}, 49, {"Error - ＤＢ接続情報を指定してください。"}},
      {"scott/*@demo", {}, 49, {"Error - パスワードを正しく指定してください。"}},
      {std::string(31, 'u') + "/tiger@demo", {}, 26, {"(31文字以上)のユーザ名が入力されました。"}},
  };
  for (auto& c : cases) {
    tWorld w;
    tRun r = runUlx({c.szConnect, "exec_plsql"}, w.s.dir, w.env(c.vEnv));
    SCOPED_TRACE(c.szConnect);
    EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    for (auto& o : c.vOut) EXPECT_TRUE(contains(r.out, o)) << o << "\n" << r.out;
    if (c.iCode != 0) {
      EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-790)")) << r.out;
    }
    std::string all = r.out + r.err + traceOf(w, r);
    for (const char* pw : {"tiger", "lion", "manager"}) EXPECT_FALSE(contains(all, pw)) << pw;
  }
}

// The credential tool lies beside the program: a copy of ulx with the
// stand-in tool as "lockbox" in a directory of the test's own.
class Credentials : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(w.s / "bin");
    fs::copy_file(ulxPath(), w.s / "bin" / "ulx");
    fs::copy_file(ULX_LOCKBOX, w.s / "bin" / "lockbox");
    fs::permissions(w.s / "bin" / "lockbox", fs::perms::owner_all);
    fs::create_directory(w.s / "in");
  }
  tRun run(const std::string& szUserId) {
    return runUlx({szUserId, "exec_plsql"}, w.s.dir, w.env({"INPUT=" + (w.s / "in").string()}), {},
                  (w.s / "bin" / "ulx").string());
  }
  tWorld w;
};

TEST_F(Credentials, AFileInTheInputDirectoryGivesTheConnectString) {
  writeFile(w.s / "in" / "cred", "exit=0\nlockbox 1.0\nCoonect string is:\nscott/tiger@demo\n");
  tRun r = run("@cred");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "接続先は SCOTT@")) << r.out;
  EXPECT_FALSE(contains(r.out + traceOf(w, r), "tiger"));
}

TEST_F(Credentials, APathStandsAsItIs) {
  fs::create_directory(w.s / "elsewhere");
  writeFile(w.s / "elsewhere" / "cred", "exit=0\nCoonect string is:\nsystem/manager@demo as sysdba\n");
  tRun r = run("@" + (w.s / "elsewhere" / "cred").string());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "接続先は SYSTEM@")) << r.out;
}

TEST_F(Credentials, FailuresOfTheToolAndTheFile) {
  writeFile(w.s / "in" / "bad", "exit=3\nlockbox: the wallet is locked\n");
  tRun r = run("@bad");
  EXPECT_EQ(r.exitCode, 58) << r.out;
  EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-780)"));
  r = run("@missing");
  EXPECT_EQ(r.exitCode, 18) << r.out;
  r = run("@" + std::string(300, 'c'));
  EXPECT_EQ(r.exitCode, 15) << r.out;
  EXPECT_TRUE(contains(r.out, "ファイル名が長すぎます。"));
}

TEST(Secrets, ThePasswordLeavesTheProcessList) {
  tWorld w;
  std::string cmdline;
  tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                  w.env({"EXEC_PLSQL=begin dbms_session.sleep(3); end;"}), [&](pid_t pid) {
                    // Read the command line once the block runs (a generous
                    // bound only keeps a run that never gets there from
                    // hanging the test).
                    for (int i = 0; i < 1500 && !contains(readFile(w.log()), "sleep(3)"); i++)
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
                  });
  EXPECT_EQ(r.exitCode, 0) << r.out;
  ASSERT_FALSE(cmdline.empty());
  EXPECT_FALSE(contains(cmdline, "tiger"));
  EXPECT_TRUE(contains(cmdline, std::string("scott/*****@demo\0exec_plsql", 27)));
}

// getmeta needs a server of release 8 or later; the other functions do not
// look at the release.
TEST(Connect, GetmetaRefusesAServerOlderThanRelease8) {
  const std::string kOld = "OCISERVER_BANNER=Oracle7 Server Release 7.3.4.0.0 - Production";
  tWorld w;
  tRun r = runUlx({"scott/tiger@demo", "getmeta"}, w.s.dir, w.env({kOld}));
  EXPECT_EQ(r.exitCode, 14) << r.out;
  EXPECT_TRUE(contains(r.out, "Error - 指定された機能（GETMETA）は上記バージョンのOracleでは利用できません。\n"));
  EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-808)"));
  r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir, w.env({kOld, "EXEC_PLSQL=begin null; end;"}));
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

// A termination request while the credential tool runs ends the start-up
// before any connection, as an interruption.
TEST_F(Credentials, ATerminationRequestBeforeConnectingEndsTheRun) {
  std::string sPauses;
  for (int i = 0; i < 10; i++) sPauses += "@pause\n";
  writeFile(w.s / "in" / "slow", "exit=0\n" + sPauses + "Coonect string is:\nscott/tiger@demo\n");
  bool bSent = false;
  tRun r = runUlx({"@slow", "exec_plsql"}, w.s.dir, w.env({"INPUT=" + (w.s / "in").string()}),
                  [&](pid_t pid) {
                    // The request lands while the tool runs (three seconds
                    // of pauses from its start).
                    if (waitForChild(pid)) bSent = kill(pid, SIGTERM) == 0;
                  },
                  (w.s / "bin" / "ulx").string());
  ASSERT_TRUE(bSent);
  EXPECT_EQ(r.exitCode, 130) << r.out;
  EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
  EXPECT_FALSE(w.connected());
}

// A termination request while the logon runs: the connection is made, but
// the function never starts (the block below would change DEPT and commit).
TEST(Connect, ATerminationRequestDuringTheLogonRunsNoFunction) {
  tWorld w;
  const fs::path gate = w.s.dir / "gate";
  bool bSent = false, bHandled = false;
  tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                  w.env({"EXEC_PLSQL=begin update dept set dname = 'GONE' where deptno = 10; commit; end;",
                         "OCISERVER_LOGON_GATE=" + gate.string()}),
                  [&](pid_t pid) {
                    // The stand-in holds the logon until the gate exists; the
                    // request is sent, and the gate opened once the program
                    // has handled it. (The bounds only keep a broken run from
                    // hanging the test.)
                    for (int i = 0; i < 6000 && !fs::exists(gate.string() + ".waiting"); i++) usleep(10000);
                    bSent = kill(pid, SIGTERM) == 0;
                    char name[64];
                    snprintf(name, sizeof name, "_ulx_%05d.log", static_cast<int>(pid));
                    for (int i = 0; i < 6000 && !bHandled; i++) {
                      bHandled = contains(readFile(w.s.dir / name), "SIGTERM: the continue flag is cleared");
                      if (!bHandled) usleep(10000);
                    }
                    writeFile(gate, "");
                  });
  ASSERT_TRUE(bSent);
  ASSERT_TRUE(bHandled) << r.out;
  EXPECT_EQ(r.exitCode, 130) << r.out;
  EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  std::string log = readFile(w.log());
  EXPECT_TRUE(contains(log, "LOGON")) << log;
  EXPECT_FALSE(contains(log, "GONE")) << log;
  EXPECT_EQ(w.value("select dname from dept where deptno = 10"), "ACCOUNTING");
}

// Whatever the parser reads as the password is masked in the process list
// and in the trace's command line, whatever the argument begins with. The
// stand-in holds each logon until the command line has been read.
TEST(Secrets, EveryFormOfThePasswordLeavesTheProcessList) {
  struct {
    const char* szArg;
    const char* szMasked;
  } kCases[] = {
      {"/tiger@demo", "/*****@demo"},
      {"-scott/tiger@demo", "-scott/*****@demo"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szArg);
    tWorld w;
    const fs::path gate = w.s.dir / "gate";
    std::string cmdline;
    tRun r = runUlx({c.szArg, "exec_plsql"}, w.s.dir,
                    w.env({"EXEC_PLSQL=begin null; end;", "OCISERVER_LOGON_GATE=" + gate.string()}),
                    [&](pid_t pid) {
                      for (int i = 0; i < 6000 && !fs::exists(gate.string() + ".waiting"); i++) usleep(10000);
                      cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
                      writeFile(gate, "");
                    });
    ASSERT_FALSE(cmdline.empty()) << r.out;
    EXPECT_FALSE(contains(cmdline, "tiger")) << cmdline;
    EXPECT_TRUE(contains(cmdline, std::string(c.szMasked) + '\0' + "exec_plsql")) << cmdline;
    std::string trace = traceOf(w, r);
    EXPECT_FALSE(trace.empty());
    EXPECT_FALSE(contains(trace, "tiger")) << trace;
    EXPECT_FALSE(contains(r.out, "tiger")) << r.out;
  }
}

// A password that the parser ends at " as " leaves no tail in the message
// of the privilege word, in the trace or on the console.
TEST(Secrets, APasswordCutAtAsShowsNoTail) {
  tWorld w;
  tRun r = runUlx({"scott/ti as tiger@demo", "exec_plsql"}, w.s.dir, w.env({"EXEC_PLSQL=begin null; end;"}));
  EXPECT_EQ(r.exitCode, 43) << r.out;
  EXPECT_TRUE(contains(r.out, "Error - 特権ユーザのロール名 ******** が正しくありません。")) << r.out;
  EXPECT_FALSE(contains(r.out, "tiger")) << r.out;
  std::string trace = traceOf(w, r);
  EXPECT_FALSE(trace.empty());
  EXPECT_FALSE(contains(trace, "tiger")) << trace;
}
