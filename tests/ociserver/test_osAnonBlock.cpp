// Stand-in client library: simple anonymous blocks as a user hands them to a
// program (server output lines, DML, sleeps that a break ends), and blocks
// outside that grammar failing with ORA-00900.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {
using namespace ocitest;

class AnonBlock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(baseFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  sword run(OCIStmt* st) { return c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT); }
  // Turns the session's server output on with a buffer of iSize bytes.
  void enableOutput(int iSize) {
    OCIStmt* en = c.prepare("begin dbms_output.enable( buffer_size => :b_size ); end;");
    OCIBind* b = nullptr;
    c.o().OCIBindByName(en, &b, c.err, (const OraText*)":b_size", -1, &iSize, 4, SQLT_INT, nullptr, nullptr,
                        nullptr, 0, nullptr, OCI_DEFAULT);
    ASSERT_EQ(run(en), OCI_SUCCESS) << errText(c.err);
  }
  // The session's server output, read through the work package's collection.
  std::vector<std::string> output() {
    std::vector<std::string> v;
    OCIStmt* get = c.prepare("begin dbms_output.get_lines(\"SCOTT\".aplddp01.lines, :b_numlines); end; ");
    int n = 1000;
    OCIBind* b = nullptr;
    c.o().OCIBindByName(get, &b, c.err, (const OraText*)":b_numlines", -1, &n, 4, SQLT_INT, nullptr, nullptr,
                        nullptr, 0, nullptr, OCI_DEFAULT);
    EXPECT_EQ(run(get), OCI_SUCCESS) << errText(c.err);
    OCIStmt* rd = c.prepare("begin :b_line := \"SCOTT\".aplddp01.lines(:b_index + 1); end;");
    char szLine[256];
    sb2 ind = 0;
    unsigned i = 0;
    c.o().OCIBindByName(rd, &b, c.err, (const OraText*)":b_line", -1, szLine, sizeof szLine, SQLT_STR, &ind,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    c.o().OCIBindByName(rd, &b, c.err, (const OraText*)":b_index", -1, &i, 4, SQLT_UIN, nullptr, nullptr,
                        nullptr, 0, nullptr, OCI_DEFAULT);
    for (i = 0; i < static_cast<unsigned>(n); i++) {
      EXPECT_EQ(run(rd), OCI_SUCCESS) << errText(c.err);
      v.push_back(ind == -1 ? std::string() : std::string(szLine));
    }
    return v;
  }
  static Db* db;
  Conn c;
};
Db* AnonBlock::db = nullptr;

TEST_F(AnonBlock, OutputLinesAndDmlRunInOrder) {
  enableOutput(100000);
  ASSERT_EQ(c.exec("BEGIN\n  dbms_output.put_line('Hello; it''s me');\n  NULL;\n"
                   "  update emp set sal = sal + 1 where deptno = 10;\n"
                   "  Dbms_Output.Put_Line('Done');\nEND;"),
            OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(output(), (std::vector<std::string>{"Hello; it's me", "Done"}));
  EXPECT_EQ(c.scalar("select sal from emp where empno = 7839"), "5001");
}

// A block of any length is recognised by a scan, never by a regex that
// recurses once per character (which ran out of stack on long blocks).
TEST_F(AnonBlock, ALongBlockRunsWhole) {
  enableOutput(1000000);
  std::string sBlock = "begin\n";
  for (int i = 1; i <= 5000; i++) sBlock += "  dbms_output.put_line('line " + std::to_string(i) + "; it''s 100%');\n";
  sBlock += "  update emp set sal = sal + 1 where deptno = 10;\nend;";
  ASSERT_GT(sBlock.size(), 200000u);
  long iSal = std::stol(c.scalar("select sal from emp where empno = 7839"));
  ASSERT_EQ(c.exec(sBlock), OCI_SUCCESS) << errText(c.err);
  std::vector<std::string> v = output();  // the first thousand lines
  ASSERT_EQ(v.size(), 1000u);
  EXPECT_EQ(v.front(), "line 1; it's 100%");
  EXPECT_EQ(v.back(), "line 1000; it's 100%");
  EXPECT_EQ(c.scalar("select sal from emp where empno = 7839"), std::to_string(iSal + 1));
}

// One string literal of 30,000 characters: recognised and run by the scan,
// never handed to a regex (neither the block's nor a general pattern's).
TEST_F(AnonBlock, AThirtyThousandCharacterLiteralRuns) {
  enableOutput(1000000);
  const std::string sText(30000, 'x');
  for (const std::string& sBlock : {"begin dbms_output.put_line('" + sText + "'); end;",
                                    "begin\n  dbms_output.put_line('a;' || '" + sText + "');\nend;"}) {
    sword rc = c.exec(sBlock);
    if (sBlock.find("||") == std::string::npos) {
      ASSERT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    } else {
      // an expression is outside the block grammar: refused, not crashed
      EXPECT_EQ(rc, OCI_ERROR);
      EXPECT_EQ(errCode(c.err), 900) << errText(c.err);
    }
  }
  OCIStmt* get = c.prepare("begin dbms_output.get_lines(\"SCOTT\".aplddp01.lines, :b_numlines); end; ");
  int n = 10;
  OCIBind* b = nullptr;
  c.o().OCIBindByName(get, &b, c.err, (const OraText*)":b_numlines", -1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr,
                      0, nullptr, OCI_DEFAULT);
  ASSERT_EQ(run(get), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(n, 1);
  // an assignment block with such a literal is beyond the general patterns
  // too: it fails cleanly instead of exhausting the stack
  std::string sAssign = "begin :b_out := '" + sText + "'; end;";
  OCIStmt* as = c.prepare(sAssign);
  std::vector<char> out(40000);
  sb2 ind = 0;
  c.o().OCIBindByName(as, &b, c.err, (const OraText*)":b_out", -1, out.data(), (sb4)out.size(), SQLT_STR, &ind,
                      nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
  EXPECT_EQ(run(as), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 900) << errText(c.err);
  // a DML statement with such a literal in a block runs
  ASSERT_EQ(c.exec("begin update emp set ename = substr('" + sText + "', 1, 4) where empno = 7839; end;"),
            OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(c.scalar("select ename from emp where empno = 7839"), "xxxx");
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

// A block that fails undoes every change it made before the failing
// statement; changes made before the block stay, and the transaction stays
// open for the caller to commit or roll back.
TEST_F(AnonBlock, AFailingBlockUndoesItsEarlierChanges) {
  const std::string sSal = c.scalar("select sal from emp where empno = 7839");
  const std::string sCount = c.scalar("select count(*) from dept");
  ASSERT_EQ(c.exec("update emp set comm = 1 where empno = 7839"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.exec("begin\n  update emp set sal = sal + 100 where empno = 7839;\n"
                   "  insert into dept (deptno, dname) values (99, 'NEW');\n"
                   "  delete from no_such_table;\nend;"),
            OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 942) << errText(c.err);
  EXPECT_EQ(c.scalar("select sal from emp where empno = 7839"), sSal);
  EXPECT_EQ(c.scalar("select count(*) from dept"), sCount);
  EXPECT_EQ(c.scalar("select comm from emp where empno = 7839"), "1");
  // another session sees nothing of the open transaction
  Conn other;
  ASSERT_EQ(other.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(other.err);
  EXPECT_NE(other.scalar("select nvl(comm, -1) from emp where empno = 7839"), "1");
  // a block that succeeds keeps its changes in the transaction
  ASSERT_EQ(c.exec("begin update emp set sal = sal + 100 where empno = 7839; end;"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select sal from emp where empno = 7839"), std::to_string(std::stol(sSal) + 100));
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
  EXPECT_EQ(c.scalar("select sal from emp where empno = 7839"), sSal);
  EXPECT_NE(c.scalar("select nvl(comm, -1) from emp where empno = 7839"), "1");
}

TEST_F(AnonBlock, AFailingStatementFailsTheBlock) {
  EXPECT_EQ(c.exec("begin delete from no_such_table; end;"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 942) << errText(c.err);
}

TEST_F(AnonBlock, UnknownBlocksAreNotRun) {
  for (const char* szBlock : {"begin raise_application_error(-20001, 'x'); end;",
                              "begin dbms_output.put_line(upper('x')); end;",
                              "declare n number; begin null; end;", "begin null; null end;",
                              "begin dbms_session.sleep(1.); end;", "begin dbms_lock.sleep(x); end;",
                              "begin ; end;"}) {
    EXPECT_EQ(c.exec(szBlock), OCI_ERROR) << szBlock;
    EXPECT_EQ(errCode(c.err), 900) << szBlock;
  }
}

TEST_F(AnonBlock, ABreakEndsASleep) {
  OCIStmt* st = c.prepare("begin dbms_session.sleep(30); end;");
  std::atomic<bool> done{false};
  sword rc = 0;
  int code = 0;
  auto t0 = std::chrono::steady_clock::now();
  std::thread t([&] {
    rc = run(st);
    code = errCode(c.err);
    done = true;
  });
  OCIError* err2 = nullptr;
  c.o().OCIHandleAlloc(c.env, (void**)&err2, OCI_HTYPE_ERROR, 0, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  while (!done) {
    ASSERT_EQ(c.o().OCIBreak(c.svc, err2), OCI_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.join();
  EXPECT_EQ(rc, OCI_ERROR);
  EXPECT_EQ(code, 1013);
  // Ended by the break, long before its 30 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  c.o().OCIHandleFree(err2, OCI_HTYPE_ERROR);
}
}  // namespace
