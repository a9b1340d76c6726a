// Stand-in client library: transactions across sessions, read-only
// transactions, table locks, DDL, a reader of a file that grew under it,
// threads with separate sessions, a statement freed, prepared again or run
// elsewhere while its session ends on another thread, ten
// sessions reading at once, the memory map of the database file, and the
// thread keys and mutexes of the interface.
#include "ociClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using namespace ocitest;

class Sessions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false).column("V", "VARCHAR2(20)");
    fx.table("SCOTT", "W").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(2000)");
    auto& big = fx.table("SCOTT", "BIG")
                    .column("ID", "NUMBER(10)", false)
                    .column("V", "VARCHAR2(20)")
                    .column("D", "DATE")
                    .primaryKey("PK_BIG", {"ID"});
    for (long long i = 1; i <= kBigRows; i++)
      big.row({i, "value " + std::to_string(i), ocifx::date(2000 + (int)(i % 20), 1 + (int)(i % 12), 1 + (int)(i % 28))});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(a.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(a.err);
    ASSERT_EQ(b.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(b.err);
    ASSERT_EQ(a.exec("delete from t"), OCI_SUCCESS);
    ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  }
  static constexpr long long kBigRows = 3000;
  static Db* db;
  Conn a, b;
};
Db* Sessions::db = nullptr;

TEST_F(Sessions, ChangesShowAfterCommitOnly) {
  ASSERT_EQ(a.exec("insert into t values (1, 'one')"), OCI_SUCCESS);
  EXPECT_EQ(a.scalar("select count(*) from t"), "1");
  EXPECT_EQ(b.scalar("select count(*) from t"), "0");
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select count(*) from t"), "1");
  ASSERT_EQ(a.exec("insert into t values (2, 'two')"), OCI_SUCCESS);
  ASSERT_EQ(a.exec("rollback"), OCI_SUCCESS);
  EXPECT_EQ(a.scalar("select count(*) from t"), "1");
}

TEST_F(Sessions, ReadOnlyTransactionKeepsItsSnapshot) {
  ASSERT_EQ(b.o().OCITransStart(b.svc, b.err, 0, OCI_TRANS_NEW | OCI_TRANS_READONLY), OCI_SUCCESS);
  ASSERT_EQ(a.exec("insert into t values (1, 'one')"), OCI_SUCCESS);
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select count(*) from t"), "0");
  EXPECT_EQ(b.exec("insert into t values (3, 'x')"), OCI_ERROR);
  EXPECT_EQ(errCode(b.err), 1456);
  ASSERT_EQ(b.o().OCITransCommit(b.svc, b.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select count(*) from t"), "1");
}

TEST_F(Sessions, TableLockOfAnotherSessionIsBusy) {
  ASSERT_EQ(a.exec("lock table t in exclusive mode nowait"), OCI_SUCCESS) << errText(a.err);
  EXPECT_EQ(b.exec("LOCK TABLE \"SCOTT\".\"T\" IN SHARE MODE NOWAIT"), OCI_ERROR);
  EXPECT_EQ(errText(b.err), "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired\n");
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.exec("lock table t in share mode nowait"), OCI_SUCCESS) << errText(b.err);
  ASSERT_EQ(b.o().OCITransCommit(b.svc, b.err, OCI_DEFAULT), OCI_SUCCESS);
}

TEST_F(Sessions, DdlCommitsAndIsSeenByTheNextStatements) {
  ASSERT_EQ(a.exec("insert into t values (1, 'one')"), OCI_SUCCESS);
  ASSERT_EQ(a.exec("create table scratch (x number)"), OCI_SUCCESS) << errText(a.err);
  EXPECT_EQ(b.scalar("select count(*) from t"), "1");  // the DDL committed the insert
  ASSERT_EQ(b.exec("insert into scratch values (5)"), OCI_SUCCESS) << errText(b.err);
  EXPECT_EQ(b.scalar("select x from scratch"), "5");
  ASSERT_EQ(b.exec("drop table scratch"), OCI_SUCCESS);
  EXPECT_EQ(a.exec("select x from scratch"), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 942);
}

TEST_F(Sessions, CommitOnSuccessMode) {
  OCIStmt* st = a.prepare("insert into t values (9, 'nine')");
  ASSERT_EQ(a.o().OCIStmtExecute(a.svc, st, a.err, 1, 0, nullptr, nullptr, OCI_COMMIT_ON_SUCCESS), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select v from t where id = 9"), "nine");
}

TEST_F(Sessions, ReaderSeesRowsWrittenAfterTheFileGrew) {
  // Session b has read the database while the file was small; session a
  // then writes some megabytes, which grow the file once the log is copied
  // back into it. b reads every new row, and none after they are deleted.
  ASSERT_EQ(a.exec("delete from w"), OCI_SUCCESS) << errText(a.err);
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select count(*) from w"), "0");
  struct stat before {};
  ASSERT_EQ(stat(db->path().c_str(), &before), 0);
  for (int k = 0; k < 3; k++)
    ASSERT_EQ(a.exec("insert into w select id + " + std::to_string(k * kBigRows) + ", rpad('x', 1500, 'y') from big"),
              OCI_SUCCESS)
        << errText(a.err);
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  struct stat after {};
  ASSERT_EQ(stat(db->path().c_str(), &after), 0);
  EXPECT_GT(after.st_size, before.st_size + 4 * 1024 * 1024) << "the file did not grow: the case is not shown";
  EXPECT_EQ(b.scalar("select count(*) from w"), std::to_string(3 * kBigRows));
  EXPECT_EQ(b.scalar("select sum(length(txt)) from w"), std::to_string(3 * kBigRows * 1500));
  EXPECT_EQ(b.scalar("select max(id) from w"), std::to_string(3 * kBigRows));
  ASSERT_EQ(a.exec("delete from w"), OCI_SUCCESS);
  ASSERT_EQ(a.o().OCITransCommit(a.svc, a.err, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(b.scalar("select count(*) from w"), "0");
}

TEST_F(Sessions, ThreadsWithSeparateSessions) {
  constexpr int kThreads = 6, kRows = 50;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; k++) {
    threads.emplace_back([&, k] {
      Conn c;
      if (c.connect(db->alias(), "scott", "tiger") != OCI_SUCCESS) {
        failures++;
        return;
      }
      for (int i = 0; i < kRows; i++) {
        std::string sql = "insert into t values (" + std::to_string(k * 1000 + i) + ", 't" + std::to_string(k) + "')";
        if (c.exec(sql) != OCI_SUCCESS) failures++;
        if (c.o().OCITransCommit(c.svc, c.err, OCI_DEFAULT) != OCI_SUCCESS) failures++;
      }
      if (c.scalar("select count(*) from t where v = 't" + std::to_string(k) + "'") != std::to_string(kRows))
        failures++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(a.scalar("select count(*) from t"), std::to_string(kThreads * kRows));
}

TEST_F(Sessions, TenSessionsReadAtOnce) {
  // Ten sessions, each on its own thread, open the same query and fetch a
  // first array; none goes on before all ten hold their open cursors (so
  // the reads overlap), while session a keeps a write transaction open.
  // Then each reads to the end: every session gets every row, in order.
  constexpr int kSessions = 10;
  ASSERT_EQ(a.exec("insert into t values (1, 'uncommitted')"), OCI_SUCCESS) << errText(a.err);
  std::mutex m;
  std::condition_variable cv;
  int arrived = 0;
  std::atomic<int> timedOut{0};
  std::vector<long long> rows(kSessions, 0), sums(kSessions, 0);
  std::vector<std::string> failures(kSessions);
  std::vector<std::thread> threads;
  for (int k = 0; k < kSessions; k++) {
    threads.emplace_back([&, k] {
      Conn c;
      if (c.connect(db->alias(), "scott", "tiger") != OCI_SUCCESS) {
        failures[k] = "connect: " + errText(c.err);
      }
      OCIStmt* st = failures[k].empty() ? c.prepare("select id, v, d from big order by id") : nullptr;
      int ids[100];
      char vs[100][21], ds[100][10];
      if (st) {
        OCIDefine *d1 = nullptr, *d2 = nullptr, *d3 = nullptr;
        if (c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS ||
            c.o().OCIDefineByPos(st, &d1, c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT) ||
            c.o().OCIDefineByPos(st, &d2, c.err, 2, vs, 21, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT) ||
            c.o().OCIDefineByPos(st, &d3, c.err, 3, ds, 10, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT))
          failures[k] = "execute: " + errText(c.err);
      }
      // fetches one array; false at the end or on a failure
      auto fetch = [&]() {
        sword rc = c.o().OCIStmtFetch2(st, c.err, 100, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        if (rc != OCI_SUCCESS && rc != OCI_NO_DATA) {
          failures[k] = "fetch: " + errText(c.err);
          return false;
        }
        ub4 n = 0;
        c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
        for (ub4 i = 0; i < n; i++) {
          if (ids[i] != rows[k] + 1 || std::string(vs[i]) != "value " + std::to_string(ids[i]))
            failures[k] = "row " + std::to_string(rows[k] + 1) + " came as " + std::to_string(ids[i]);
          rows[k]++;
          sums[k] += ids[i];
        }
        return rc == OCI_SUCCESS;
      };
      bool more = failures[k].empty() && fetch();
      {
        std::unique_lock<std::mutex> lk(m);
        arrived++;
        cv.notify_all();
        if (!cv.wait_for(lk, std::chrono::seconds(120), [&] { return arrived == kSessions; })) timedOut++;
      }
      while (more && failures[k].empty()) more = fetch();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(timedOut, 0) << "a session waited for another one's read";
  for (int k = 0; k < kSessions; k++) {
    SCOPED_TRACE("session " + std::to_string(k));
    EXPECT_EQ(failures[k], "");
    EXPECT_EQ(rows[k], kBigRows);
    EXPECT_EQ(sums[k], kBigRows * (kBigRows + 1) / 2);
  }
  // the writer's change was never seen by the readers, and is still its own
  EXPECT_EQ(b.scalar("select count(*) from t"), "0");
  ASSERT_EQ(a.exec("rollback"), OCI_SUCCESS);
}

TEST_F(Sessions, AStatementFreedPreparedOrMovedWhileItsSessionEndsOnAnotherThread) {
  // A statement has an open result on session x when x ends on this thread
  // while another thread frees the statement, prepares it again or runs it
  // on a second session of the same environment: its cursor is dropped once,
  // never after the statement is gone, and the statement still runs on the
  // second session (a data race or a use after free shows under the
  // sanitizers).
  enum Action { kFree, kPrepare, kRunElsewhere };
  const struct {
    const char* name;
    Action action;
  } cases[] = {{"freed", kFree}, {"prepared again", kPrepare}, {"run on another session", kRunElsewhere}};
  constexpr int kRounds = 40;
  const std::string query = "select id from big where id <= 3";
  for (const auto& x : cases) {
    for (int round = 0; round < kRounds; round++) {
      SCOPED_TRACE(std::string(x.name) + ", round " + std::to_string(round));
      Conn c;
      ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
      const Oci& o = c.o();
      OCIError* err2 = nullptr;
      OCISvcCtx* svc2 = nullptr;
      OCISession* ses2 = nullptr;
      o.OCIHandleAlloc(c.env, (void**)&err2, OCI_HTYPE_ERROR, 0, nullptr);
      o.OCIHandleAlloc(c.env, (void**)&svc2, OCI_HTYPE_SVCCTX, 0, nullptr);
      o.OCIHandleAlloc(c.env, (void**)&ses2, OCI_HTYPE_SESSION, 0, nullptr);
      o.OCIAttrSet(svc2, OCI_HTYPE_SVCCTX, c.srv, 0, OCI_ATTR_SERVER, err2);
      o.OCIAttrSet(ses2, OCI_HTYPE_SESSION, (void*)"scott", 5, OCI_ATTR_USERNAME, err2);
      o.OCIAttrSet(ses2, OCI_HTYPE_SESSION, (void*)"tiger", 5, OCI_ATTR_PASSWORD, err2);
      ASSERT_EQ(o.OCISessionBegin(svc2, err2, ses2, OCI_CRED_RDBMS, OCI_DEFAULT), OCI_SUCCESS) << errText(err2);
      o.OCIAttrSet(svc2, OCI_HTYPE_SVCCTX, ses2, 0, OCI_ATTR_SESSION, err2);
      OCIStmt* st = nullptr;
      o.OCIHandleAlloc(c.env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr);
      ASSERT_EQ(o.OCIStmtPrepare(st, c.err, (const OraText*)query.c_str(), (ub4)query.size(), OCI_NTV_SYNTAX,
                                 OCI_DEFAULT),
                OCI_SUCCESS);
      ASSERT_EQ(o.OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
          << errText(c.err);
      std::atomic<int> ready{0};
      sword other = OCI_ERROR;
      ub4 rows = 0;
      std::thread t([&] {
        ready++;
        while (ready.load() < 2) {
        }
        if (x.action == kFree) {
          other = o.OCIHandleFree(st, OCI_HTYPE_STMT);
          st = nullptr;
        } else if (x.action == kPrepare) {
          other = o.OCIStmtPrepare(st, err2, (const OraText*)query.c_str(), (ub4)query.size(), OCI_NTV_SYNTAX,
                                   OCI_DEFAULT);
        } else {
          other = o.OCIStmtExecute(svc2, st, err2, 0, 0, nullptr, nullptr, OCI_DEFAULT);
          int id = 0;
          OCIDefine* d = nullptr;
          if (other == OCI_SUCCESS)
            other = o.OCIDefineByPos(st, &d, err2, 1, &id, sizeof id, SQLT_INT, nullptr, nullptr, nullptr,
                                     OCI_DEFAULT);
          while (other == OCI_SUCCESS && o.OCIStmtFetch2(st, err2, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS)
            rows++;
        }
      });
      ready++;
      while (ready.load() < 2) {
      }
      EXPECT_EQ(o.OCISessionEnd(c.svc, c.err, c.ses, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
      c.begun = false;
      t.join();
      EXPECT_EQ(other, OCI_SUCCESS) << errText(err2);
      if (x.action == kRunElsewhere) {
        EXPECT_EQ(rows, 3u);
      }
      if (st != nullptr) {
        EXPECT_EQ(o.OCIHandleFree(st, OCI_HTYPE_STMT), OCI_SUCCESS);
      }
      EXPECT_EQ(o.OCISessionEnd(svc2, err2, ses2, OCI_DEFAULT), OCI_SUCCESS) << errText(err2);
    }
  }
}

// The memory maps of a file in this process: one for each connection that
// reads it through a map (a line of the maps ends with the file's path; the
// shared-memory file beside a database has a longer one).
int iMapsOf(const std::string& path) {
  std::string maps = qmtest::readFile("/proc/self/maps");
  const std::string end = path + "\n";
  int n = 0;
  for (size_t at = maps.find(end); at != std::string::npos; at = maps.find(end, at + end.size())) n++;
  return n;
}

TEST_F(Sessions, MemoryMapOfTheDatabaseFileFromTheEnvironment) {
  // a session reads the whole table whatever the setting; only a session
  // with a map adds one to the process
  struct Good {
    const char* name;
    const char* value;
    bool mapped;
  };
  const Good good[] = {
      {"unset: none", nullptr, false},
      {"empty counts as unset", "", false},
      {"one page", "4096", true},
      {"none: read with system calls", "0", false},
      {"the largest", "2147418112", true},
  };
  const std::string sum = "select count(*) || ' ' || sum(length(v)) from big";
  const std::string expected = b.scalar(sum);
  ASSERT_EQ(expected.substr(0, 5), std::to_string(kBigRows) + " ");
  for (const Good& x : good) {
    qmtest::tEnvVar v("OCISERVER_MMAP_SIZE", x.value);
    int before = iMapsOf(db->path());
    Conn k;
    ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << x.name << ": " << errText(k.err);
    EXPECT_EQ(k.scalar(sum), expected) << x.name;
    EXPECT_EQ(iMapsOf(db->path()) - before, x.mapped ? 1 : 0) << x.name;
  }
  // a value that is no byte count up to the limit fails the logon, never
  // ignored
  struct Bad {
    const char* name;
    const char* value;
  };
  const Bad bad[] = {
      {"a word", "lots"},
      {"negative", "-1"},
      {"a unit", "64k"},
      {"a leading blank", " 4096"},
      {"a sign", "+4096"},
      {"over the limit", "2147418113"},
      {"beyond 64 bits", "99999999999999999999999"},
  };
  for (const Bad& x : bad) {
    qmtest::tEnvVar v("OCISERVER_MMAP_SIZE", x.value);
    Conn k;
    EXPECT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_ERROR) << x.name;
    EXPECT_EQ(errText(k.err), std::string("ORA-00096: invalid value '") + x.value +
                                  "' for OCISERVER_MMAP_SIZE, must be a byte count up to 2147418112\n")
        << x.name;
  }
}

std::atomic<int> gDestroyed{0};
void destroyValue(void* v) {
  gDestroyed++;
  delete static_cast<int*>(v);
}

TEST_F(Sessions, ThreadKeysAndMutexes) {
  const Oci& o = a.o();
  o.OCIThreadProcessInit();
  ASSERT_EQ(o.OCIThreadInit(a.env, a.err), OCI_SUCCESS);
  OCIThreadKey* key = nullptr;
  ASSERT_EQ(o.OCIThreadKeyInit(a.env, a.err, &key, destroyValue), OCI_SUCCESS);
  ASSERT_EQ(o.OCIThreadKeySet(a.env, a.err, key, (void*)0x1234), OCI_SUCCESS);
  gDestroyed = 0;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int k = 0; k < 4; k++) {
    threads.emplace_back([&, k] {
      void* v = (void*)1;
      if (o.OCIThreadKeyGet(a.env, nullptr, key, &v) != OCI_SUCCESS || v != nullptr) wrong++;
      o.OCIThreadKeySet(a.env, nullptr, key, new int(k));
      if (o.OCIThreadKeyGet(a.env, nullptr, key, &v) != OCI_SUCCESS || *static_cast<int*>(v) != k) wrong++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(gDestroyed, 4);  // each ending thread's value went to the destructor
  void* v = nullptr;
  ASSERT_EQ(o.OCIThreadKeyGet(a.env, a.err, key, &v), OCI_SUCCESS);
  EXPECT_EQ(v, (void*)0x1234);
  ASSERT_EQ(o.OCIThreadKeySet(a.env, a.err, key, nullptr), OCI_SUCCESS);
  ASSERT_EQ(o.OCIThreadKeyDestroy(a.env, a.err, &key), OCI_SUCCESS);
  EXPECT_EQ(key, nullptr);

  OCIThreadMutex *m1 = nullptr, *m2 = nullptr;
  ASSERT_EQ(o.OCIThreadMutexInit(a.env, a.err, &m1), OCI_SUCCESS);
  ASSERT_EQ(o.OCIThreadMutexInit(a.env, a.err, &m2), OCI_SUCCESS);
  EXPECT_NE(m1, m2);
  OCIThreadMutex* copy = m1;
  ASSERT_EQ(o.OCIThreadMutexDestroy(a.env, a.err, &m1), OCI_SUCCESS);
  EXPECT_EQ(m1, nullptr);
  EXPECT_EQ(o.OCIThreadMutexDestroy(a.env, a.err, &copy), OCI_INVALID_HANDLE);
  ASSERT_EQ(o.OCIThreadMutexDestroy(a.env, a.err, &m2), OCI_SUCCESS);
  ASSERT_EQ(o.OCIThreadTerm(a.env, a.err), OCI_SUCCESS);
}

}  // namespace
