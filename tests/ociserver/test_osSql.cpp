// Stand-in client library: the light rewriting of the vendor's SQL for
// SQLite, the vendor functions registered in SQLite, and scripted results,
// which answer before SQLite does.
#include "ociClient.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

// The database is built once for the suite and shared by its tests, while each test opens its own
// connection. Session settings therefore end with the test, but changes to table data can be seen
// by the tests that run later.
class Sql : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    // OTHER owns a table T as well, with the value 100 against 1 and 2 in SCOTT's T, so a result
    // shows which schema a name was resolved to.
    fx.user("OTHER", "pw");
    fx.table("SCOTT", "T").column("A", "NUMBER").row({1LL}).row({2LL});
    fx.table("OTHER", "T").column("A", "NUMBER").row({100LL});
    // A script is keyed by statement text and bind values together. This one and the next share
    // their text and differ only in :e, 7839 giving one row and 1 giving none.
    fx.scripted("select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno (+) and e.empno = :e",
                ocifx::bindKey({{":e", 7839LL}}), {"ENAME VARCHAR2(10)", "DNAME VARCHAR2(14)"},
                {{"KING", "ACCOUNTING"}});
    fx.scripted("select e.ename, d.dname from emp e, dept d where e.deptno = d.deptno (+) and e.empno = :e",
                ocifx::bindKey({{":e", 1LL}}), {"ENAME VARCHAR2(10)", "DNAME VARCHAR2(14)"}, {});
    fx.scripted("select level from dual connect by level <= 3", "", {"LEVEL NUMBER"}, {{1LL}, {2LL}, {3LL}});
    // The last argument is an error number: the statement fails with ORA-02149 instead of
    // returning rows.
    fx.scripted("select * from emp partition (p1)", "", {}, {}, 2149);
    // Error 0 means success, and the 7 after it is the affected row count the statement reports.
    fx.scripted("merge into t using dual on (1 = 1) when matched then update set a = 1", "", {}, {}, 0, 7);
    db = new Db(fx);
  }
  // Runs once after the last test of the suite, when the fixtures and their connections are
  // already gone.
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* Sql::db = nullptr;

// The rownum cases check that the limit applies before the aggregate: EMP has 12 rows, and
// counting with rownum <= 3 must give 3, where a limit on the finished result would still give 12.
// With rownum < 1 the count is 0, not an empty result. An empty string counts as null, so nvl
// replaces it.
TEST_F(Sql, RewritingOfTheVendorsWords) {
  struct {
    const char* sql;
    const char* value;
  } cases[] = {
      {"select user from dual", "SCOTT"},
      {"select count(*) from emp where rownum <= 3", "3"},
      {"select count(*) from (select * from emp where rownum < 3)", "2"},
      {"select ename from emp where rownum = 1 and empno = 7839", "KING"},
      {"select count(*) from emp where deptno = 30 and rownum <= 2", "2"},
      {"select count(*) from emp e where rownum < 5 and e.sal > 1000", "4"},
      {"select max(empno) from emp where rownum <= 100", "7934"},
      {"select count(*) from emp where rownum < 1", "0"},
      {"select count(*) from (select deptno from dept minus select deptno from emp)", "1"},
      {"select count(*) from \"SCOTT\".\"EMP\"", "12"},
      {"select count(*) from scott.emp e where e.deptno = 10", "3"},
      {"select a from other.t", "100"},
      {"select count(*) from t", "2"},
      {"select nvl('', 'empty is null') from dual", "empty is null"},
      {"select to_char(date '2020-01-02', 'yyyy/mm/dd') from dual", "2020/01/02"},
      {"select ename from emp where empno = 7839 for update nowait", "KING"},
      {"/* a hint */ select --+ comment\n ename from emp where empno = 7902", "FORD"},
      {"select deferrable from all_constraints where constraint_name = 'PK_EMP'", "NOT DEFERRABLE"},
      {"select dbms_lob.getlength(body) from docs where id = 1", "19"},
      {"select length(to_char(sysdate, 'yyyymmddhh24miss')) from dual", "14"},
  };
  for (auto& k : cases) EXPECT_EQ(c.scalar(k.sql), k.value) << k.sql;
  // BONUS is emptied with a storage clause that SQLite's own grammar does not know; only the
  // status is checked.
  ASSERT_EQ(c.exec("truncate table bonus reuse storage"), OCI_SUCCESS) << errText(c.err);
}

// Number formats keep a place for the sign: 7 with '099' gives a blank and 007, and 12345 with
// '999' overflows into four # signs, three digits plus the sign. decode treats two nulls as equal
// and yields null when nothing matches and no default is given. substr takes position 0 as 1, and
// substrb counts bytes, so three bytes hold one Japanese character in UTF-8.
TEST_F(Sql, VendorFunctions) {
  struct {
    const char* expr;
    const char* value;
  } cases[] = {
      {"nvl(null, 5)", "5"},
      {"nvl2(1, 'a', 'b')", "a"},
      {"nvl2(null, 'a', 'b')", "b"},
      {"decode(2, 1, 'one', 2, 'two', 'other')", "two"},
      {"decode(3, 1, 'one', 2, 'two', 'other')", "other"},
      {"decode(null, null, 'null matches', 'no')", "null matches"},
      {"decode(5, 1, 'one')", "<null>"},
      {"trunc(12.789, 1)", "12.7"},
      {"trunc(-12.7)", "-12"},
      {"trunc(date '2024-02-29', 'MM')", "01-FEB-24"},
      {"sign(-3)", "-1"},
      {"substr('abcdef', 0, 2)", "ab"},
      {"substr('abcdef', -3)", "def"},
      {"substr('日本語', 2, 1)", "本"},
      {"substrb('日本語', 1, 3)", "日"},
      {"instr('a,b,c', ',', 1, 2)", "4"},
      {"instr('a,b,c', ',', -1)", "4"},
      {"instr('abc', 'x')", "0"},
      {"to_char(1234.5, 'fm9999.99')", "1234.5"},
      {"to_char(1234.5, '9,999.00')", " 1,234.50"},
      {"to_char(7, '099')", " 007"},
      {"to_char(-0.5, '9.99')", " -.50"},
      {"to_char(12345, '999')", "####"},
      {"to_char(12345.678, '9.99EEEE')", " 1.23E+04"},
      {"to_char(0.00012, 'fm9.99EEEE')", "1.2E-04"},
      {"to_char(1, 'fm9.99')", "1."},
      {"to_char(date '2024-02-29', 'DD-MON-YYYY')", "29-FEB-2024"},
      {"to_char(to_date('20240229134510', 'YYYYMMDDHH24MISS'), 'yyyy-mm-dd hh24:mi:ss')", "2024-02-29 13:45:10"},
      {"to_char(to_timestamp('29991231235959.999999999', 'YYYYMMDDHH24MISSXFF'), 'YYYYMMDDHH24MISSXFF')",
       "29991231235959.999999999"},
      {"to_number('1,234.50') + 1", "1235.5"},
      {"least(3, 1, 2)", "1"},
      {"greatest('a', 'c', 'b')", "c"},
      {"least(1, null)", "<null>"},
      {"chr(34)", "\""},
      {"lpad('7', 3, '0')", "007"},
      {"rpad('ab', 4, '*')", "ab**"},
      {"concat('a', null)", "a"},
      {"replace('banana', 'an')", "ba"},
      {"initcap('hello wORLD')", "Hello World"},
      {"add_months(date '2024-01-31', 1)", "29-FEB-24"},
      {"last_day(date '2023-02-10')", "28-FEB-23"},
      {"rawtohex(hextoraw('0aFF'))", "0AFF"},
      {"lengthb('日本')", "6"},
      {"length('日本')", "2"},
      {"sys_context('USERENV', 'SESSION_USER')", "SCOTT"},
  };
  // instr with a negative start searches backwards but still counts the position from the left, so
  // the last comma of 'a,b,c' is at 4, the same place as the second one searched forwards.
  for (auto& k : cases) {
    auto rows = c.query(std::string("select ") + k.expr + " from dual");
    // ASSERT stops the test here, because rows[0] in the next line needs a row to exist.
    ASSERT_EQ(rows.size(), 1u) << k.expr;
    EXPECT_EQ(rows[0][0], k.value) << k.expr;
  }
  // Bad input must surface as the vendor's error number and text, not as a null or a zero.
  EXPECT_EQ(c.exec("select to_number('abc') from dual"), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01722: invalid number\n");
  EXPECT_EQ(c.exec("select to_date('2024-13-01', 'YYYY-MM-DD') from dual"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1861);
  std::string sid = c.scalar("select userenv('SESSIONID') from dual");
  // stol throws if the session id is not numeric, so this checks its form as well as its lower
  // bound.
  EXPECT_GE(std::stol(sid), 1000);
}

TEST_F(Sql, ScriptedResultsByTextAndBinds) {
  int empno = 7839;
  // Each buffer is one byte longer than its column, 10 and 14 characters, because SQLT_STR adds a
  // terminating NUL.
  char ename[11], dname[15];
  sb2 ind = 0;
  // This text differs from the scripted one in letter case, line breaks, the blank before (+) and
  // the case of the bind name, and must still find the script.
  OCIStmt* st = c.prepare(
      "SELECT e.ename, d.dname\n  FROM emp e, dept d\n WHERE e.deptno = d.deptno(+)\n   AND e.empno = :E");
  OCIBind* b = nullptr;
  // The bind keeps the address of empno, so the later executes pick up a new value by assignment
  // alone, without another bind.
  c.o().OCIBindByName(st, &b, c.err, (const OraText*)":e", -1, &empno, 4, SQLT_INT, nullptr, nullptr, nullptr, 0,
                      nullptr, OCI_DEFAULT);
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  c.o().OCIDefineByPos(st, &d1, c.err, 1, ename, sizeof ename, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  c.o().OCIDefineByPos(st, &d2, c.err, 2, dname, sizeof dname, SQLT_STR, &ind, nullptr, nullptr, OCI_DEFAULT);
  // An iteration count of 0 runs a query without fetching; the rows come with the OCIStmtFetch2
  // below.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  ub4 cols = 0;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &cols, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
  EXPECT_EQ(cols, 2u);
  // Five rows are asked for and one exists, so the fetch returns OCI_NO_DATA although that row has
  // been delivered to the buffers.
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_STREQ(ename, "KING");
  EXPECT_STREQ(dname, "ACCOUNTING");
  // Same statement handle, now with the value whose script has no rows.
  empno = 1;
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
  // Starting at 9 proves that the 0 checked below was written by the attribute call.
  ub4 rows = 9;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
  EXPECT_EQ(rows, 0u);
  // binds that no script answers: the statement goes to SQLite, where the
  // outer join is rewritten
  empno = 7902;
  // Success with FORD and RESEARCH shows that the handle is not tied to the scripts that answered
  // its earlier executes; the choice is made anew for each execute.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_STREQ(ename, "FORD");
  EXPECT_STREQ(dname, "RESEARCH");

  // Scripted without binds, so the text alone selects the three rows; the third row is at index 2.
  auto levels = c.query("select level from dual connect by level <= 3");
  ASSERT_EQ(levels.size(), 3u);
  EXPECT_EQ(levels[2][0], "3");
  EXPECT_EQ(c.exec("select * from emp partition (p1)"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 2149);
  OCIStmt* m = c.prepare("merge into t using dual on (1 = 1) when matched then update set a = 1");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, m, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  ub4 count = 0;
  // SCOTT's T has only two rows, so a count of 7 can come from the script alone.
  c.o().OCIAttrGet(m, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, c.err);
  EXPECT_EQ(count, 7u);
}

// The format is set in this test's own session; the other tests connect anew and keep the default
// form, such as 29-FEB-24.
TEST_F(Sql, AlterSessionParametersAreKept) {
  // The statement starts with a comment, which must be passed over before alter session is
  // recognised.
  ASSERT_EQ(c.exec("/* 0000000000001234 [ 0] */ alter session set nls_date_format = 'YYYY/MM/DD'"), OCI_SUCCESS)
      << errText(c.err);
  // The date column is fetched as text without to_char, so the implicit conversion has to use the
  // session's format.
  EXPECT_EQ(c.scalar("select hiredate from emp where empno = 7839"), "1981/11/17");
  // Neither call names a format: to_date reads the string and to_char writes it back with the
  // session's setting, so the text returns unchanged.
  EXPECT_EQ(c.scalar("select to_char(to_date('2000/01/02')) from dual"), "2000/01/02");
  // For these two settings only acceptance is checked, not an effect.
  ASSERT_EQ(c.exec("alter session set sql_trace = true"), OCI_SUCCESS);
  ASSERT_EQ(c.exec("alter session set events '10046 trace name context forever, level 12'"), OCI_SUCCESS);
}

}  // namespace
