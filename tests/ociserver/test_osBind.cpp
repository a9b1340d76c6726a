// Stand-in client library: binds by name (any case), array binds with skips
// over iterations and row offsets, null indicators, OUT binds of PL/SQL
// blocks, bind types, and the call log of statements with their binds.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {
using namespace ocitest;

// Checks how program variables reach a statement and how results come back into them, for single
// executions and for arrays of structs. Tests bind through the bind helper, which fails the test
// when the call fails; those that expect a refusal or use another connection call OCIBindByName
// themselves. Variables are bound by address and read at execute time, so they must outlive the
// execute and may change between two of them. SetUp empties T after each logon, which lets the
// tests check exact row counts.
class Bind : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    // NAME may be null, unlike ID, because the array insert stores null names.
    fx.table("SCOTT", "T").column("ID", "NUMBER(10)", false).column("NAME", "VARCHAR2(20)").column("D", "DATE")
        .primaryKey("PK_T", {"ID"});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
    ASSERT_EQ(c.exec("delete from t"), OCI_SUCCESS);
  }
  static Db* db;
  Conn c;

  // Returns the bind handle because OCIBindArrayOfStruct needs it to set the skips. Without ind no
  // null can be passed or reported; alen, when given, holds the value's length in bytes.
  OCIBind* bind(OCIStmt* st, const char* name, void* v, sb4 size, ub2 dty, void* ind = nullptr,
                ub2* alen = nullptr) {
    OCIBind* b = nullptr;
    EXPECT_EQ(c.o().OCIBindByName(st, &b, c.err, (const OraText*)name, -1, v, size, dty, ind, alen, nullptr, 0,
                                  nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << name << "\n" << errText(c.err);
    return b;
  }
};
Db* Bind::db = nullptr;

TEST_F(Bind, NamesMatchInAnyCaseAndMustExist) {
  OCIStmt* st = c.prepare("select ename from emp where empno = :B_EmpNo");
  int empno = 7839;
  bind(st, ":b_empno", &empno, 4, SQLT_INT);
  OCIBind* b = nullptr;
  // The refused name must not disturb the bind made before it: the same statement still executes
  // below and finds KING.
  EXPECT_EQ(c.o().OCIBindByName(st, &b, c.err, (const OraText*)":b_other", -1, &empno, 4, SQLT_INT, nullptr,
                                nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01036: illegal variable name/number\n");
  char name[11];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // With one iteration the execute also fetches the first row into the define, so no separate
  // fetch is needed.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_STREQ(name, "KING");

  OCIStmt* unbound = c.prepare("select ename from emp where empno = :a");
  // The missing bind is reported by the execute, even though zero iterations ask for no row.
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, unbound, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1008);
}

TEST_F(Bind, ArrayInsertInChunksWithSkipsAndNulls) {
  // Value, text and indicator of a row lie side by side, so the distance from one element to the
  // next is sizeof(Row) for each of them.
  struct Row {
    int id;
    char name[21];
    sb2 ind;
  } rows[25];
  for (int i = 0; i < 25; i++) {
    rows[i].id = i + 1;
    snprintf(rows[i].name, sizeof rows[i].name, "name%02d", i + 1);
    // Indexes 4, 9, 14, 19 and 24 match, so ids 5, 10, 15, 20 and 25 get a null name: five rows,
    // and id 24 keeps its text.
    rows[i].ind = (i % 5 == 4) ? -1 : 0;  // every fifth name is null
  }
  OCIStmt* st = c.prepare("insert into t (id, name) values (:id, :name)");
  OCIBind* b1 = bind(st, ":id", &rows[0].id, 4, SQLT_INT);
  // The skips are for value, indicator, length and return code, in that order; those of arrays
  // that were not bound stay 0.
  ASSERT_EQ(c.o().OCIBindArrayOfStruct(b1, c.err, sizeof(Row), 0, 0, 0), OCI_SUCCESS);
  OCIBind* b2 = bind(st, ":name", rows[0].name, 21, SQLT_STR, &rows[0].ind);
  ASSERT_EQ(c.o().OCIBindArrayOfStruct(b2, c.err, sizeof(Row), sizeof(Row), 0, 0), OCI_SUCCESS);
  // the chunks of an array execution: iters - rowoff executions each
  struct {
    ub4 iters, rowoff, count;
  } chunks[] = {{10, 0, 10}, {20, 10, 10}, {25, 20, 5}};
  // The binds are made once and always point at rows[0]; rowoff picks the first element used.
  // iters is the end of the range, not its size: {20, 10} takes rows[10] to rows[19], which are
  // ids 11 to 20.
  for (auto& k : chunks) {
    ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, k.iters, k.rowoff, nullptr, nullptr, OCI_DEFAULT),
              OCI_SUCCESS)
        << errText(c.err);
    // The row count covers the last execute only, so the final chunk reports 5 and not 25.
    ub4 count = 0;
    c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, c.err);
    EXPECT_EQ(count, k.count);
  }
  EXPECT_EQ(c.scalar("select count(*) from t"), "25");
  EXPECT_EQ(c.scalar("select count(*) from t where name is null"), "5");
  EXPECT_EQ(c.scalar("select name from t where id = 24"), "name24");
  // Zero iterations are accepted for a query but are an error for an insert.
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 24333);
}

TEST_F(Bind, ArrayOfPlsqlBlocksWithOutBinds) {
  struct Row {
    char in[11];
    char out[11];
    sb2 outInd;
    ub2 outLen;
  } rows[3] = {{"abc", "", 0, 0}, {"Mixed", "", 0, 0}, {"", "", 0, 0}};
  // The block runs once per array element, each time reading in and writing out, outInd and outLen
  // of the same row.
  OCIStmt* st = c.prepare("begin :b_out := upper(:b_in); end;");
  OCIBind* in = bind(st, ":b_in", rows[0].in, 11, SQLT_STR);
  c.o().OCIBindArrayOfStruct(in, c.err, sizeof(Row), 0, 0, 0);
  OCIBind* out = bind(st, ":b_out", rows[0].out, 11, SQLT_STR, &rows[0].outInd, &rows[0].outLen);
  c.o().OCIBindArrayOfStruct(out, c.err, sizeof(Row), sizeof(Row), sizeof(Row), 0);
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 3, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_STREQ(rows[0].out, "ABC");
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(rows[0].outLen, 3);
  EXPECT_STREQ(rows[1].out, "MIXED");
  EXPECT_EQ(rows[2].outInd, -1);  // the empty string is null
}

TEST_F(Bind, SelectIntoBlocks) {
  char name[11] = "";
  double sal = 0;
  int empno = 7788;
  OCIStmt* st = c.prepare("BEGIN\n  SELECT ename, sal INTO :n, :s FROM emp WHERE empno = :e;\nEND;");
  bind(st, ":n", name, sizeof name, SQLT_STR);
  bind(st, ":s", &sal, 8, SQLT_FLT);
  bind(st, ":e", &empno, 4, SQLT_INT);
  // The fixture has no employee 7788, so the SELECT INTO finds nothing and the block fails.
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01403: no data found\n");
  // Changing the variable is enough; the second execute reads the new number through the same
  // bind.
  empno = 7566;
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_STREQ(name, "JONES");
  EXPECT_DOUBLE_EQ(sal, 2975);

  // Three bytes hold two characters and the terminator, so JONES does not fit and the block fails
  // instead of cutting the name.
  char tiny[3];
  OCIStmt* st2 = c.prepare("begin select ename into :n from emp where empno = 7566; end;");
  bind(st2, ":n", tiny, sizeof tiny, SQLT_STR);
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st2, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 6502);
  // Without a WHERE clause the query returns more than one row, which INTO cannot take.
  OCIStmt* st3 = c.prepare("begin select ename into :n from emp; end;");
  bind(st3, ":n", name, sizeof name, SQLT_STR);
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st3, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1422);
}

TEST_F(Bind, BindTypes) {
  OCINumber num;
  // The value is above the 32-bit range, so it is converted from an eight-byte integer.
  sb8 big = 12345678901LL;
  ASSERT_EQ(c.o().OCINumberFromInt(c.err, &big, 8, OCI_NUMBER_SIGNED, &num), OCI_SUCCESS);
  OCIStmt* st = c.prepare("insert into t (id, name, d) values (:id, :name, :d)");
  bind(st, ":id", &num, sizeof num, SQLT_VNU);
  char name[] = "abcdef";
  ub2 alen = 3;  // a CHR bind takes its length, not the buffer
  bind(st, ":name", name, sizeof name, SQLT_CHR, nullptr, &alen);
  // The braces set all fields to zero, so the minutes and seconds left out below read back as
  // 00:00.
  OCIDate od{};
  od.OCIDateYYYY = 2021;
  od.OCIDateMM = 3;
  od.OCIDateDD = 4;
  od.OCIDateTime.OCITimeHH = 5;
  bind(st, ":d", &od, sizeof od, SQLT_ODT);
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(c.scalar("select name || '|' || to_char(d, 'yyyy-mm-dd hh24:mi:ss') from t where id = 12345678901"),
            "abc|2021-03-04 05:00:00");
  double f = 2.5;
  OCIStmt* q = c.prepare("select count(*) from t where id > :f");
  // A double is compared with a NUMBER column here: the single row inserted above lies over 2.5,
  // so the count is 1.
  bind(q, ":f", &f, 8, SQLT_FLT);
  int cnt = 0;
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(q, &d, c.err, 1, &cnt, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, q, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(cnt, 1);
}

TEST_F(Bind, CallLogShowsStatementsAndBinds) {
  qmtest::tScratch dir;
  std::string log = dir.sFile("calls.log");
  {
    // The log variable is set before k logs on, so that the logon is recorded too, and the block
    // closes the connection before the file is read.
    qmtest::tEnvVar logVar("OCISERVER_LOG", log);
    Conn k;
    ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
    OCIStmt* st = k.prepare("SELECT ename\n  FROM emp -- the employees\n WHERE empno = :B_E");
    int e = 7839;
    OCIBind* b = nullptr;
    k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_e", -1, &e, 4, SQLT_INT, nullptr, nullptr, nullptr, 0,
                        nullptr, OCI_DEFAULT);
    ASSERT_EQ(k.o().OCIStmtExecute(k.svc, st, k.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    k.disconnect();
  }
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // The log writes the statement in lower case on one line, with the comment dropped and runs of
  // white space reduced to one space. The bind appears under the name used in the statement, also
  // in lower case.
  EXPECT_NE(text.find("EXEC SCOTT select ename from emp where empno = :b_e\n  BINDS 0 :b_e=7839\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("LOGON SCOTT"), std::string::npos);
}

}  // namespace
