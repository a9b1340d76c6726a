// The function EXEC_PLSQL run as a process against the stand-in: the block
// from the environment with its server output, blocks that fail, and Ctrl-C
// or a termination request during a long block.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "ulxTest.h"

using namespace ulxtest;


// The statements a run sent to the server, from the stand-in's call log.
size_t iExecs(const tWorld& w) {
  std::string log = readFile(w.log());
  size_t n = 0;
  for (size_t p = 0; (p = log.find("EXEC ", p)) != std::string::npos; p++) n++;
  return n;
}

TEST(ExecPlsql, UnsetOrEmptyRunsNothing) {
  // A block that does nothing still reaches the server as one statement.
  tWorld w0;
  tRun r0 = runUlx({"scott/tiger@demo", "EXEC_PLSQL"}, w0.s.dir, w0.env({"EXEC_PLSQL=begin null; end;"}));
  ASSERT_EQ(r0.exitCode, 0) << r0.out;
  ASSERT_TRUE(contains(readFile(w0.log()), "begin null; end;"));
  for (std::string v : {"EXEC_PLSQL", "EXEC_PLSQL="}) {
    tWorld w;
    tRun r = runUlx({"scott/tiger@demo", "EXEC_PLSQL"}, w.s.dir, w.env({v}));
    SCOPED_TRACE(v);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "環境変数 EXEC_PLSQL に置かれた無名PL/SQLブロックを実行します...\n"));
    EXPECT_TRUE(contains(r.out, "正常終了しました。"));
    EXPECT_EQ(iExecs(w) + 1, iExecs(w0));
  }
}

TEST(ExecPlsql, TheBlockRunsWithItsServerOutput) {
  tWorld w;
  tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                  w.env({"SERVEROUTPUT=100000",
                         "EXEC_PLSQL=begin\n  dbms_output.put_line('renaming department 10');\n"
                         "  update dept set dname = 'FINANCE' where deptno = 10;\n"
                         "  dbms_output.put_line('done; it''s FINANCE now');\nend;"}));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  size_t a = r.out.find("renaming department 10\n"), b = r.out.find("done; it's FINANCE now\n"),
         c = r.out.find("正常終了しました。");
  ASSERT_NE(a, std::string::npos) << r.out;
  ASSERT_NE(b, std::string::npos) << r.out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_EQ(w.value("select dname from dept where deptno = 10"), "FINANCE");
  EXPECT_TRUE(contains(traceOf(w, r), "正常終了しました。"));
}

TEST(ExecPlsql, AFailingBlockEndsWithTheServersError) {
  struct {
    std::string szBlock, szError;
  } cases[] = {
      {"begin delete from no_such_table; end;", "ORA-00942"},
      {"begin raise_application_error(-20001, 'no'); end;", "ORA-00900"},
      {"this is not a block", "ORA-00900"},
  };
  for (auto& c : cases) {
    tWorld w;
    tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir, w.env({"EXEC_PLSQL=" + c.szBlock}));
    SCOPED_TRACE(c.szBlock);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.exitCode, 130);
    EXPECT_TRUE(contains(r.out, c.szError)) << r.out;
    EXPECT_TRUE(contains(r.out, "関数 rcExecPlsql() が異常終了しました。")) << r.out;
    EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-816)")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
  }
}

// Ctrl-C (SIGINT) and a termination request (SIGTERM) while the server runs
// a block (the stand-in holds it at its gate) break the call: the run ends
// as interrupted, with exit code 130.
TEST(ExecPlsql, InterruptedDuringALongBlock) {
  for (int iSignal : {SIGINT, SIGTERM}) {
    tWorld w;
    const fs::path gate = w.s.dir / "block.gate";
    bool bHeld = false, bSent = false;
    tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                    w.env({"EXEC_PLSQL=begin dbms_session.sleep(60); end;", "OCISERVER_STMT_GATE=" + gate.string(),
                           "OCISERVER_STMT_GATE_ON=dbms_session.sleep"}),
                    [&](pid_t pid) {
                      // Wait (bounded) until the server holds the block.
                      for (int i = 0; i < 3000 && !bHeld; i++) {
                        bHeld = fs::exists(gate.string() + ".waiting");
                        if (!bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                      }
                      bSent = bHeld && kill(pid, iSignal) == 0;
                    });
    SCOPED_TRACE(iSignal);
    ASSERT_TRUE(bHeld) << r.out;
    ASSERT_TRUE(bSent);
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.exitCode, 130) << r.out;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
    EXPECT_TRUE(contains(traceOf(w, r), "要求により中断しました。"));
  }
}

// Ctrl-\ (SIGBREAK's stand-in) asks for a crash report of the running
// process; the run goes on and ends normally.
TEST(ExecPlsql, AReportOnRequestLeavesTheRunGoing) {
  tWorld w;
  bool bSent = false;
  tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                  w.env({"EXEC_PLSQL=begin dbms_session.sleep(5); end;"}), [&](pid_t pid) {
                    // The request lands while the block runs (a generous
                    // bound only keeps a run that never gets there from
                    // hanging the test).
                    for (int i = 0; i < 1500 && !contains(readFile(w.log()), "sleep(5)"); i++)
                      std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    bSent = kill(pid, SIGQUIT) == 0;
                  });
  ASSERT_TRUE(bSent);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The waiting line is a progress line: a pipe gets the complete lines only.
  EXPECT_TRUE(contains(r.out, "\nミニ・ダンプ出力が要求されました。\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "しばらくお待ち下さい...\r")) << r.out;
  EXPECT_TRUE(contains(r.out, "正常終了しました。"));
  EXPECT_TRUE(contains(traceOf(w, r), "[Signal] Saving a mini-dump file now..."));
  EXPECT_FALSE(filesStartingWith(w.s.dir, "_ulx_").empty());
  bool bDump = false;
  for (auto& f : filesStartingWith(w.s.dir, "_ulx_")) bDump = bDump || f.extension() == ".dmp";
  EXPECT_TRUE(bDump);
}

// A block longer than the statement call's slack, with '%' and "%%" of its
// own, reaches the server exactly as written.
TEST(ExecPlsql, ALongBlockWithPercentSignsArrivesAsWritten) {
  tWorld w;
  std::string szBlock = "begin\n";
  for (int i = 1; i <= 300; i++)
    szBlock += "  dbms_output.put_line('line " + std::to_string(i) + ": 100% and 100%% and %s of it');\n";
  szBlock += "end;";
  ASSERT_GT(szBlock.size(), 16384u);
  tRun r = runUlx({"scott/tiger@demo", "exec_plsql"}, w.s.dir,
                  w.env({"SERVEROUTPUT=1000000", "EXEC_PLSQL=" + szBlock}));
  EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
  EXPECT_TRUE(contains(r.out, "line 1: 100% and 100%% and %s of it\n"));
  EXPECT_TRUE(contains(r.out, "line 300: 100% and 100%% and %s of it\n"));
}
