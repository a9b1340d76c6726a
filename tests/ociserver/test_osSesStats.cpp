// Stand-in client library: the session-statistics block answers counters
// that follow what the session did, and a failover callback can run
// statements on the session once the failover has ended.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace ocitest;

// The block ulx runs to read its session's counters, as it sends it.
const char* const kBlock =
    "declare cursor c1 is select nam.name, stt.value from v$mystat stt , v$statname nam where "
    "stt.statistic# = nam.statistic# and nam.name in ( 'CPU used by this session' , 'SQL*Net "
    "roundtrips to/from client' , 'consistent gets' , 'db block gets' , 'physical reads' , 'parse "
    "time cpu' , 'recursive calls' , 'recursive cpu usage' , 'redo entries' , 'redo size' ) order "
    "by 1 ; type t$stat_arr is table of c1%rowtype index by binary_integer; l$stat_arr "
    "t$stat_arr; begin for r1 in c1 loop l$stat_arr (c1%rowcount) := r1; end loop; :b_cpu_used  "
    "      := l$stat_arr (1).value; :b_roundtrips      := l$stat_arr (2).value; "
    ":b_consistent_gets := l$stat_arr (3).value; :b_db_block_gets   := l$stat_arr (4).value; "
    ":b_parse_time      := l$stat_arr (5).value; :b_physical_reads  := l$stat_arr (6).value; "
    ":b_recursive_calls := l$stat_arr (7).value; :b_recursive_cpu   := l$stat_arr (8).value; "
    ":b_redo_entries    := l$stat_arr (9).value; :b_redo_size       := l$stat_arr (10).value; "
    "end; ";

const char* const kNames[10] = {":b_cpu_used",        ":b_parse_time",    ":b_recursive_cpu",
                                ":b_roundtrips",      ":b_recursive_calls", ":b_db_block_gets",
                                ":b_consistent_gets", ":b_physical_reads", ":b_redo_entries",
                                ":b_redo_size"};

class SesStats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false);
    fx.sql("INSERT INTO \"T\" VALUES (1), (2), (3)");
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    oci().setFaults("");
    ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  }
  void TearDown() override { oci().setFaults(""); }

  // Runs the block; the ten counters in index order.
  std::vector<double> Read() {
    std::vector<double> v(10, -1);
    OCIStmt* st = c.prepare(kBlock);
    for (int i = 0; i < 10; i++) {
      OCIBind* b = nullptr;
      EXPECT_EQ(c.o().OCIBindByName(st, &b, c.err, reinterpret_cast<const OraText*>(kNames[i]),
                                    static_cast<sb4>(strlen(kNames[i])), &v[i], sizeof(double),
                                    SQLT_FLT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
                OCI_SUCCESS);
    }
    EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << errText(c.err);
    return v;
  }
  static Db* db;
  Conn c;
};
Db* SesStats::db = nullptr;

TEST_F(SesStats, CountersFollowExecutesAndFetches) {
  // the first execute of the session is the block itself
  EXPECT_EQ(Read(), (std::vector<double>{5, 1, 2, 1, 3, 4, 0, 0, 1, 512}));
  // one query: one execute and its fetch calls
  EXPECT_EQ(c.query("select id from t").size(), 3u);
  std::vector<double> v = Read();
  const double e = v[8];  // redo entries count the executes
  const double f = v[7];  // physical reads count the fetch calls
  EXPECT_EQ(e, 3);
  EXPECT_GE(f, 1);
  EXPECT_EQ(v, (std::vector<double>{5 * e, e, 2 * e, e + f, 3 * e, 4 * e, 10 * f, f, e, 512 * e}));
}

TEST_F(SesStats, EachSessionCountsItsOwnCalls) {
  Conn other;
  ASSERT_EQ(other.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  for (int i = 0; i < 3; i++) ASSERT_EQ(other.exec("select 1 from dual"), OCI_SUCCESS);
  EXPECT_EQ(Read()[3], 1);
}

// The failover callback runs a statement at the end of the failover, as a
// client does to set its session up again.
struct FoCtx {
  Conn* c;
  std::vector<ub4> events;
  sword endStatus = -99;
};

sb4 RunAtEnd(void* svc, void* env, void* ctx, ub4 type, ub4 event) {
  (void)svc;
  (void)env;
  (void)type;
  auto* x = static_cast<FoCtx*>(ctx);
  x->events.push_back(event);
  if (event == OCI_FO_END) x->endStatus = x->c->exec("alter session set nls_date_format = 'YYYY'");
  return 0;
}

TEST_F(SesStats, FailoverEndCanRunStatementsOnTheSession) {
  FoCtx x{&c, {}, -99};
  OCIFocbkStruct fo{RunAtEnd, &x};
  ASSERT_EQ(c.o().OCIAttrSet(c.srv, OCI_HTYPE_SERVER, &fo, 0, OCI_ATTR_FOCBK, c.err), OCI_SUCCESS);
  oci().setFaults("stmt=select id from t,rows=1,ora=3113,fo=8/1");
  OCIStmt* st = c.prepare("select id from t");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int n[10];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 25401);
  EXPECT_EQ(x.events, (std::vector<ub4>{OCI_FO_BEGIN, OCI_FO_END}));
  EXPECT_EQ(x.endStatus, OCI_SUCCESS);
  EXPECT_EQ(c.scalar("select count(*) from t"), "3");
}

}  // namespace
