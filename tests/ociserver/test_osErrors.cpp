// Stand-in client library: break (ORA-01013), unknown statements
// (ORA-00900, logged), the error stack, invalid and freed handles, fault
// injection, and statuses the way the error check of the program sees them.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <chrono>
#include <thread>

namespace {
using namespace ocitest;

class Errors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    auto& t = fx.table("SCOTT", "BIG").column("N", "NUMBER(10)", false);
    for (long long i = 1; i <= 2000; i++) t.row({i});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  void TearDown() override { oci().setFaults(""); }
  static Db* db;
  Conn c;
};
Db* Errors::db = nullptr;

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs one call on its own thread and breaks the session from this thread
// until the call returns; a break that lands before the call has started
// interrupts nothing, so the break is repeated. `ready`, when given, holds
// the breaks back until the call is under way. Gives the call's status and
// the ORA number it left on the connection's error handle.
struct Broken {
  sword status = 0;
  int code = 0;
};
Broken breakCall(Conn& c, const std::function<sword()>& call, const std::function<bool()>& ready = {}) {
  Broken b;
  std::atomic<bool> done{false};
  std::thread t([&] {
    b.status = call();
    b.code = errCode(c.err);
    done = true;
  });
  OCIError* err2 = nullptr;
  c.o().OCIHandleAlloc(c.env, (void**)&err2, OCI_HTYPE_ERROR, 0, nullptr);
  while (ready && !ready() && !done) std::this_thread::yield();
  sword breakStatus = OCI_SUCCESS;
  while (!done) {
    sword s = c.o().OCIBreak(c.svc, err2);
    if (s != OCI_SUCCESS) breakStatus = s;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.join();
  c.o().OCIHandleFree(err2, OCI_HTYPE_ERROR);
  EXPECT_EQ(breakStatus, OCI_SUCCESS);
  // The last break may land just after the call has returned (a busy
  // machine widens that window): it then stops the next call, as any break
  // between calls does. One plain round trip takes it, so the test goes on
  // from a session without a pending break.
  if (c.exec("select 1 from dual") != OCI_SUCCESS) {
    EXPECT_EQ(errCode(c.err), 1013) << errText(c.err);
  }
  return b;
}

TEST_F(Errors, BreakDuringALongFetch) {
  // a query that runs until it is interrupted
  OCIStmt* st = c.prepare(
      "with recursive r(x) as (select 1 from dual union all select x + 1 from r) "
      "select x from r where x < 0");
  Broken b = breakCall(
      c, [&] { return c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT); });
  EXPECT_EQ(b.status, OCI_ERROR);
  EXPECT_EQ(b.code, 1013);
  // the session goes on after the break
  EXPECT_EQ(c.scalar("select count(*) from big"), "2000");
}

TEST_F(Errors, BreakDuringAFetchWaitingForItsRows) {
  // The first row comes at once, the second never: the fetch of a batch
  // waits inside the query until the break interrupts it.
  OCIStmt* st = c.prepare(
      "with recursive r(x) as (select 1 from dual union all select x + 1 from r) "
      "select x from r where x = 1 or x < 0");
  int x[10] = {};
  OCIDefine* d = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, x, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // The caller's buffer is looked at only once the call has returned (the
  // stand-in writes it while the call runs): the first row there shows that
  // the break came while the fetch waited. A break that comes before the
  // call has started fails it at its start with the same code and no row;
  // the round then runs again with the breaks held back longer.
  Broken b;
  bool bDuring = false;
  for (int iRound = 1; iRound <= 40 && !bDuring; iRound++) {
    ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(c.err);
    x[0] = 0;
    std::atomic<bool> bCalling{false};
    b = breakCall(
        c,
        [&] {
          bCalling = true;
          return c.o().OCIStmtFetch2(st, c.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        },
        [&] {
          if (!bCalling) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(5 * iRound));
          return true;
        });
    EXPECT_EQ(b.status, OCI_ERROR);
    EXPECT_EQ(b.code, 1013);
    bDuring = x[0] == 1;  // the row that came before the wait
  }
  EXPECT_TRUE(bDuring) << "no break reached the fetch while it waited";
  // the session goes on after the break
  EXPECT_EQ(c.scalar("select count(*) from big"), "2000");
}

TEST_F(Errors, BreakBetweenCallsStopsTheNextCall) {
  OCIStmt* st = c.prepare("select n from big");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int n[100];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIBreak(c.srv, c.err), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01013: user requested cancel of current operation\n");
  EXPECT_EQ(c.scalar("select 1 from dual"), "1");
}

TEST_F(Errors, UnknownStatementsFailLoudlyAndAreLogged) {
  qmtest::tScratch dir;
  qmtest::tEnvVar log("OCISERVER_LOG", dir.sFile("calls.log"));
  Conn k;
  ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  struct {
    const char* sql;
    int ora;
  } cases[] = {
      {"frobnicate the database", 900},
      {"select * from emp e, dept d where e.deptno (+) = d.deptno (+)", 900},
      {"begin some_package.do_it(1); end;", 900},
      {"declare n number; begin n := 1; n := 2; end;", 900},
      {"select * from no_such_table", 942},
      {"select no_such_column from emp", 904},
  };
  for (auto& kk : cases) {
    EXPECT_EQ(k.exec(kk.sql), OCI_ERROR) << kk.sql;
    EXPECT_EQ(errCode(k.err), kk.ora) << kk.sql;
  }
  EXPECT_EQ(errText(k.err), "ORA-00904: \"NO_SUCH_COLUMN\": invalid identifier\n");
  std::string text = slurp(dir.sFile("calls.log"));
  EXPECT_NE(text.find("UNKNOWN frobnicate the database"), std::string::npos) << text;
  EXPECT_NE(text.find("UNKNOWN begin some_package.do_it(1); end; -- no handler"), std::string::npos) << text;
}

TEST_F(Errors, ErrorStackRecordsAndTheirEnd) {
  oci().setFaults("call=OCIStmtExecute,ora=1013/942/900");
  EXPECT_EQ(c.exec("select 1 from dual"), OCI_ERROR);
  EXPECT_EQ(errText(c.err),
            "ORA-01013: user requested cancel of current operation\n"
            "ORA-00942: table or view does not exist\n"
            "ORA-00900: invalid SQL statement\n");
  sb4 code = 0;
  OraText buf[16];
  EXPECT_EQ(c.o().OCIErrorGet(c.err, 4, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_NO_DATA);
  // a short buffer gets a cut, terminated text
  ASSERT_EQ(c.o().OCIErrorGet(c.err, 2, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_SUCCESS);
  EXPECT_EQ(code, 942);
  EXPECT_STREQ((const char*)buf, "ORA-00942: tabl");
  // a successful call clears the stack
  EXPECT_EQ(c.exec("select 1 from dual"), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIErrorGet(c.err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR), OCI_NO_DATA);
}

TEST_F(Errors, InvalidAndFreedHandlesNeverCrash) {
  const Oci& o = c.o();
  int garbage[64] = {};
  OCIStmt* st = nullptr;
  ASSERT_EQ(o.OCIHandleAlloc(c.env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr), OCI_SUCCESS);
  ASSERT_EQ(o.OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
  EXPECT_EQ(o.OCIHandleFree(st, OCI_HTYPE_STMT), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIStmtPrepare(st, c.err, (const OraText*)"select 1 from dual", 18, OCI_NTV_SYNTAX, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIStmtExecute(c.svc, (OCIStmt*)garbage, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT),
            OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIStmtExecute((OCISvcCtx*)c.err, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIStmtFetch2(nullptr, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIAttrGet(c.svc, OCI_HTYPE_STMT, garbage, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIAttrGet(c.svc, OCI_HTYPE_SVCCTX, garbage, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 24315);
  EXPECT_EQ(o.OCIErrorGet(garbage, 1, nullptr, nullptr, nullptr, 0, OCI_HTYPE_ERROR), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIServerVersion(garbage, c.err, (OraText*)garbage, 10, OCI_HTYPE_SERVER), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIBreak(garbage, c.err), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIHandleAlloc(garbage, (void**)&st, OCI_HTYPE_STMT, 0, nullptr), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCIDescriptorFree(garbage, OCI_DTYPE_LOB), OCI_INVALID_HANDLE);
  EXPECT_EQ(o.OCILobRead2(c.svc, c.err, (OCILobLocator*)garbage, nullptr, nullptr, 1, garbage, 4, OCI_ONE_PIECE,
                          nullptr, nullptr, 0, 0),
            OCI_INVALID_HANDLE);
  // an error handle that is not one makes the call invalid too
  EXPECT_EQ(o.OCITransCommit(c.svc, (OCIError*)garbage, OCI_DEFAULT), OCI_INVALID_HANDLE);
  OCIThreadKey* key = (OCIThreadKey*)garbage;
  void* value = nullptr;
  EXPECT_EQ(o.OCIThreadKeyGet(c.env, c.err, key, &value), OCI_INVALID_HANDLE);
  // a freed environment takes its handles with it
  Conn k;
  ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  OCISvcCtx* svc = k.svc;
  OCIError* err = k.err;
  k.o().OCIHandleFree(k.env, OCI_HTYPE_ENV);
  k.env = nullptr;
  EXPECT_EQ(o.OCITransCommit(svc, err, OCI_DEFAULT), OCI_INVALID_HANDLE);
}

TEST_F(Errors, NthCallOfAnEntryPointFails) {
  oci().setFaults("call=OCIAttrGet,nth=2,ora=24315");
  ub4 n = 0;
  OCIStmt* st = c.prepare("select 1 from dual");
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 24315);
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_SUCCESS);
  oci().setFaults("call=OCIAttrGet,nth=2,count=0,status=-2");
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_INVALID_HANDLE);
  EXPECT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, c.err), OCI_INVALID_HANDLE);
}

TEST_F(Errors, EveryStatusTheErrorCheckDistinguishes) {
  // each row: the status a faulted call returns and the records it carries
  struct {
    const char* rule;
    sword status;
    const char* text;
  } cases[] = {
      {"call=OCITransCommit,status=1,ora=28002", OCI_SUCCESS_WITH_INFO,
       "ORA-28002: the password will expire within  days\n"},
      {"call=OCITransCommit,status=99", OCI_NEED_DATA, ""},
      {"call=OCITransCommit,status=-24200", OCI_CONTINUE, ""},
      {"call=OCITransCommit,status=-3123", OCI_STILL_EXECUTING, ""},
      {"call=OCITransCommit,status=-2", OCI_INVALID_HANDLE, ""},
      {"call=OCITransCommit,status=100", OCI_NO_DATA, ""},
      {"call=OCITransCommit,ora=1013", OCI_ERROR, "ORA-01013: user requested cancel of current operation\n"},
      {"call=OCITransCommit,ora=24345", OCI_ERROR, "ORA-24345: A Truncation or null fetch error occurred\n"},
      {"call=OCITransCommit,ora=3115", OCI_ERROR, "ORA-03115: stand-in error\n"},
      {"call=OCITransCommit,status=12345", 12345, ""},
  };
  for (auto& k : cases) {
    oci().setFaults(k.rule);
    EXPECT_EQ(c.o().OCITransCommit(c.svc, c.err, OCI_DEFAULT), k.status) << k.rule;
    EXPECT_EQ(errText(c.err), k.text) << k.rule;
  }
}

TEST_F(Errors, StatementRulesFailAtExecute) {
  oci().setFaults("stmt=from big where,ora=54,count=2");
  EXPECT_EQ(c.exec("select n from big where n = 1"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 54);
  EXPECT_EQ(c.exec("select n from big"), OCI_SUCCESS);
  EXPECT_EQ(c.exec("SELECT n\nFROM   big WHERE n = 2"), OCI_ERROR);
  EXPECT_EQ(c.exec("select n from big where n = 3"), OCI_SUCCESS);
}

TEST_F(Errors, StatementRuleSetsTheParseErrorOffset) {
  oci().setFaults("stmt=from big where,ora=904,offset=7");
  OCIStmt* st = c.prepare("select nn from big where n = 1");
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 904);
  ub2 off = 0;
  ASSERT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &off, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, c.err),
            OCI_SUCCESS);
  EXPECT_EQ(off, 7);
  // without the key the offset stays 0
  oci().setFaults("stmt=from big where,ora=904");
  OCIStmt* st2 = c.prepare("select nn from big where n = 2");
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st2, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  ASSERT_EQ(c.o().OCIAttrGet(st2, OCI_HTYPE_STMT, &off, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, c.err),
            OCI_SUCCESS);
  EXPECT_EQ(off, 0);
}

TEST_F(Errors, ConnectionLostMidFetch) {
  oci().setFaults("stmt=select n from big,rows=150,ora=3113");
  OCIStmt* st = c.prepare("select n from big order by n");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int n[100];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-03113: end-of-file on communication channel\n");
  EXPECT_EQ(n[49], 150);  // the rows before the loss arrived
  EXPECT_EQ(c.exec("select 1 from dual"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 3114);
}

struct FoLog {
  std::vector<ub4> events;
  int errors = 0;
};

sb4 failoverCbk(void* svc, void* env, void* ctx, ub4 type, ub4 event) {
  auto* log = static_cast<FoLog*>(ctx);
  log->events.push_back(event);
  if (event == OCI_FO_ERROR && log->errors++ == 0) return OCI_FO_RETRY;
  return 0;
}

TEST_F(Errors, FailoverCallbackSeesTheEventsAndTheSessionComesBack) {
  FoLog log;
  OCIFocbkStruct fo{failoverCbk, &log};
  ASSERT_EQ(c.o().OCIAttrSet(c.srv, OCI_HTYPE_SERVER, &fo, 0, OCI_ATTR_FOCBK, c.err), OCI_SUCCESS);
  oci().setFaults("stmt=select n from big,rows=10,ora=3113,fo=8/16/1");
  OCIStmt* st = c.prepare("select n from big");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int n[100];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 25401);
  EXPECT_EQ(log.events, (std::vector<ub4>{OCI_FO_BEGIN, OCI_FO_ERROR, OCI_FO_END}));
  EXPECT_EQ(c.scalar("select count(*) from big"), "2000");
}

}  // namespace
