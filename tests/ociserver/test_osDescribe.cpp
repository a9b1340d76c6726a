// Stand-in client library: the implicit describe of select lists (data
// type, size, precision, scale, character semantics, character set form and
// id, nullability, type name) for every data type the programs meet.
#include "typesFixture.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

// Runs select lists through the OCI calls and compares what the library reports about their
// columns with fixed expectations. One database, built once for the suite, serves the tests, and
// each test opens its own connection. The helper describe executes a query without fetching and
// copies each column's attributes into a Col, so the results outlive the statement. Tests that
// need defines, fetches or error codes call OCI directly instead. Rows of expected Col values are
// filled by position in the order the fields are declared here, so moving a field shifts those
// numbers without a compile error.
struct Col {
  std::string name;
  ub2 type = 0, size = 0, charSize = 0, csid = 0;
  sb2 prec = 0;
  sb1 scale = 0;
  ub1 nullable = 0, charUsed = 0, csform = 0;
  std::string typeName;
};

class Describe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The shared types fixture is extended with NUMS and VT before the Db is made from it, because
    // Db receives the fixture as it stands at that point.
    ocifx::Fixture fx = typesFixture();
    fx.table("SCOTT", "NUMS")
        .column("PLAIN", "NUMBER")
        .column("F49", "FLOAT(49)")
        .column("F126", "FLOAT")
        .column("N52", "NUMBER(5,2)")
        .column("NNEG", "NUMBER(5,-2)");
    // a virtual column between stored ones
    fx.sql("CREATE TABLE VT (ID NUMBER(10), N NUMBER(10), TWICE NUMBER(10) GENERATED ALWAYS AS (N * 2) VIRTUAL, "
           "NAME VARCHAR2(10))");
    // TWICE is missing from the column list because a virtual column takes no inserted value. It
    // is computed from N, giving 42 for N = 21 and 10 for N = 5.
    fx.sql("INSERT INTO VT (ID, N, NAME) VALUES (1, 21, 'one'), (2, 5, 'two')");
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  // A failure in here is recorded with EXPECT and the helper still returns. Callers therefore
  // assert the size of the result before they index into it.
  std::vector<Col> describe(const std::string& sql, ub4 mode = OCI_DEFAULT) {
    std::vector<Col> out;
    OCIStmt* st = c.prepare(sql);
    // Zero iterations open the cursor without fetching a row, so no defines are needed and the
    // column descriptions are already available.
    sword rc = c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, mode);
    EXPECT_EQ(rc, OCI_SUCCESS) << sql << "\n" << errText(c.err);
    ub4 count = 0;
    c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
    // Parameter positions in OCI start at 1, not 0.
    for (ub4 i = 1; i <= count; i++) {
      void* p = nullptr;
      EXPECT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, i), OCI_SUCCESS);
      Col k;
      OraText* name = nullptr;
      ub4 len = 0;
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, c.err);
      // The name comes back as a pointer and a length, not as a terminated string, so the length
      // has to be used for the copy.
      k.name.assign((const char*)name, len);
      // OCIAttrGet writes through an untyped pointer, so each field must have exactly the width
      // OCI uses for that attribute. Precision in an implicit describe is an sb2 and scale an sb1;
      // a narrower field would be written past its end.
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.size, nullptr, OCI_ATTR_DATA_SIZE, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.prec, nullptr, OCI_ATTR_PRECISION, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.scale, nullptr, OCI_ATTR_SCALE, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.nullable, nullptr, OCI_ATTR_IS_NULL, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.charUsed, nullptr, OCI_ATTR_CHAR_USED, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.charSize, nullptr, OCI_ATTR_CHAR_SIZE, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.csform, nullptr, OCI_ATTR_CHARSET_FORM, c.err);
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &k.csid, nullptr, OCI_ATTR_CHARSET_ID, c.err);
      OraText* tn = nullptr;
      ub4 tl = 0;
      c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &tn, &tl, OCI_ATTR_TYPE_NAME, c.err);
      // With tn null and tl zero, as they start out, this yields the empty string expected for
      // columns without a type name.
      k.typeName.assign((const char*)tn, tl);
      out.push_back(k);
    }
    return out;
  }
};
Db* Describe::db = nullptr;

// The numbers after the name follow the declaration order of Col: type, size, charSize, csid,
// prec, scale, nullable, charUsed, csform. C_NUM with 2, 22, 0, 0, 7, 2, 1 is thus a type 2 column
// of 22 bytes, precision 7, scale 2, nullable. For character columns size is in bytes and charSize
// in characters: C_VCHAR has 40 and 10, C_NVARCHAR 20 and 10. Timestamps carry their fractional
// digits in scale.
TEST_F(Describe, EveryDataTypeOfTheTable) {
  // name, type, size, prec, scale, nullable, charUsed, charSize, csform, csid, typeName
  std::vector<Col> expect = {
      {"ID", 2, 22, 0, 0, 10, 0, 0, 0, 0, ""},
      {"C_VARCHAR", 1, 20, 20, 873, 0, 0, 1, 0, 1, ""},
      {"C_CHAR", 96, 5, 5, 873, 0, 0, 1, 0, 1, ""},
      {"C_NVARCHAR", 1, 20, 10, 2000, 0, 0, 1, 1, 2, ""},
      {"C_NUM", 2, 22, 0, 0, 7, 2, 1, 0, 0, ""},
      {"C_INT", 2, 22, 0, 0, 10, 0, 1, 0, 0, ""},
      {"C_FLOAT", 2, 22, 0, 0, 0, 0, 1, 0, 0, ""},  // NUMBER without precision: 0/0
      {"C_DATE", 12, 7, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_TS", 187, 11, 0, 0, 0, 6, 1, 0, 0, ""},
      {"C_TSTZ", 188, 13, 0, 0, 0, 3, 1, 0, 0, ""},
      {"C_TSLTZ", 232, 11, 0, 0, 0, 6, 1, 0, 0, ""},
      {"C_IYM", 189, 5, 0, 0, 2, 0, 1, 0, 0, ""},
      {"C_IDS", 190, 11, 0, 0, 2, 6, 1, 0, 0, ""},
      {"C_RAW", 23, 4, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_BF", 100, 4, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_BD", 101, 8, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_CLOB", 112, 4000, 0, 873, 0, 0, 1, 0, 1, ""},
      {"C_BLOB", 113, 4000, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_BFILE", 114, 530, 0, 0, 0, 0, 1, 0, 0, ""},
      {"C_XML", 108, 2000, 0, 0, 0, 0, 1, 0, 0, "XMLTYPE"},
      {"C_VCHAR", 1, 40, 10, 873, 0, 0, 1, 1, 1, ""},
  };
  // The star returns columns in table order, so the expected rows must be listed in that same
  // order.
  std::vector<Col> got = describe("select * from types");
  ASSERT_EQ(got.size(), expect.size());
  for (size_t i = 0; i < got.size(); i++) {
    const Col& e = expect[i];
    const Col& g = got[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(g.name, e.name);
    EXPECT_EQ(g.type, e.type);
    EXPECT_EQ(g.size, e.size);
    EXPECT_EQ(g.prec, e.prec);
    EXPECT_EQ(g.scale, e.scale);
    EXPECT_EQ(g.nullable, e.nullable);
    EXPECT_EQ(g.charUsed, e.charUsed);
    EXPECT_EQ(g.charSize, e.charSize);
    EXPECT_EQ(g.csform, e.csform);
    EXPECT_EQ(g.csid, e.csid);
    EXPECT_EQ(g.typeName, e.typeName);
  }
}

TEST_F(Describe, NumbersWithAndWithoutPrecision) {
  // NUMBER without precision describes as 0/0, FLOAT(b) as b/-127
  struct {
    const char* name;
    sb2 prec;
    // The scale has to be signed: NUMBER(5,-2) gives -2 and the FLOAT columns give -127, which
    // still fits an sb1.
    sb1 scale;
  } expect[] = {{"PLAIN", 0, 0}, {"F49", 49, -127}, {"F126", 126, -127}, {"N52", 5, 2}, {"NNEG", 5, -2}};
  std::vector<Col> got = describe("select * from nums");
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); i++) {
    SCOPED_TRACE(expect[i].name);
    EXPECT_EQ(got[i].name, expect[i].name);
    EXPECT_EQ(got[i].type, 2);
    EXPECT_EQ(got[i].size, 22);
    EXPECT_EQ(got[i].prec, expect[i].prec);
    EXPECT_EQ(got[i].scale, expect[i].scale);
  }
}

TEST_F(Describe, VirtualColumnsKeepTheirPlaceInTheStar) {
  // T1.* returns the virtual column where the table has it, and every
  // later column is defined and fetched at its own position
  std::vector<Col> got = describe("select T1.* from vt T1 order by id");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[2].name, "TWICE");
  EXPECT_EQ(got[2].type, 2);
  EXPECT_EQ(got[2].prec, 10);
  EXPECT_EQ(got[3].name, "NAME");
  OCIStmt* st = c.prepare("select T1.* from vt T1 order by id");
  // Executing with zero iterations leaves the rows unfetched, so the defines can follow the
  // execute as long as they precede the fetch.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int ids[2], ns[2], twice[2];
  // Ten characters of NAME plus the terminator that SQLT_STR writes.
  char names[2][11];
  OCIDefine* d[4] = {};
  c.o().OCIDefineByPos(st, &d[0], c.err, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  c.o().OCIDefineByPos(st, &d[1], c.err, 2, ns, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  c.o().OCIDefineByPos(st, &d[2], c.err, 3, twice, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  c.o().OCIDefineByPos(st, &d[3], c.err, 4, names, 11, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // Two rows are fetched in one call into the arrays. The value sizes given to the defines, 4 and
  // 11, are also the step from one row's element to the next. VT holds exactly two rows, so the
  // full request is met and the result is OCI_SUCCESS, not OCI_NO_DATA.
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 2, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ns[0], 21);
  EXPECT_EQ(twice[0], 42);
  EXPECT_STREQ(names[0], "one");
  EXPECT_EQ(twice[1], 10);
  EXPECT_STREQ(names[1], "two");
}

TEST_F(Describe, LongColumnsAndRowid) {
  auto got = describe("select rowid, c_long from longs");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].name, "ROWID");
  EXPECT_EQ(got[0].type, 104);
  EXPECT_EQ(got[1].type, 8);
  EXPECT_EQ(got[1].csform, 1);
  got = describe("select c_lraw from longraws");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, 24);
}

TEST_F(Describe, ExpressionsAndTheirNames) {
  auto got = describe("select count(*), 'abc' as Lit, sysdate, c_num + 1, \"Mixed\" from "
                      "(select 1 as \"Mixed\", c_num from types)");
  ASSERT_EQ(got.size(), 5u);
  // An expression without an alias is named by its own text, in upper case and without blanks, so
  // c_num + 1 becomes C_NUM+1. An unquoted alias is raised to upper case, while the quoted one
  // keeps its spelling.
  EXPECT_EQ(got[0].name, "COUNT(*)");
  EXPECT_EQ(got[0].type, 2);
  EXPECT_EQ(got[0].prec, 0);
  EXPECT_EQ(got[0].scale, 0);
  EXPECT_EQ(got[1].name, "LIT");
  EXPECT_EQ(got[1].type, 1);
  EXPECT_EQ(got[2].name, "SYSDATE");
  EXPECT_EQ(got[2].type, 12);
  EXPECT_EQ(got[3].name, "C_NUM+1");
  EXPECT_EQ(got[3].type, 2);
  EXPECT_EQ(got[4].name, "Mixed");
}

TEST_F(Describe, FortyColumnsDescribeFortyRecords) {
  std::string sql = "select ";
  // The separator is added from the second item on, giving "id as c1, id as c2" and so forth up to
  // c40.
  for (int i = 1; i <= 40; i++) sql += (i > 1 ? ", " : "") + std::string("id as c") + std::to_string(i);
  auto got = describe(sql + " from types");
  ASSERT_EQ(got.size(), 40u);
  EXPECT_EQ(got[39].name, "C40");
  // The alias changes the name but not the type: the last copy still has the precision 10 of ID.
  EXPECT_EQ(got[39].prec, 10);
}

TEST_F(Describe, DescribeOnlyRunsNothingAndFetchFails) {
  OCIStmt* st = c.prepare("select id, c_varchar from types");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS);
  ub4 count = 0;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, c.err);
  EXPECT_EQ(count, 2u);
  int id = 0;
  OCIDefine* d = nullptr;
  // The define is in place before the fetch, so the error checked below stems from the missing
  // execution and not from a missing output buffer.
  c.o().OCIDefineByPos(st, &d, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  // ORA-01002 is fetch out of sequence: a describe-only execute opens no cursor to fetch from.
  EXPECT_EQ(errCode(c.err), 1002);
}

TEST_F(Describe, ParameterPositionsAndDescriptorFree) {
  OCIStmt* st = c.prepare("select id from types");
  void* p = nullptr;
  EXPECT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, 1), OCI_ERROR);
  // Two errors are told apart here: 24338 before the statement has been executed, and 24334 after
  // it, when position 2 is asked of a one-column list.
  EXPECT_EQ(errCode(c.err), 24338);
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, 2), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 24334);
  ASSERT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, 1), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIDescriptorFree(p, OCI_DTYPE_PARAM), OCI_SUCCESS);
  ub2 type = 0;
  // The freed pointer must be refused as an invalid handle and not answer with the old type.
  EXPECT_EQ(c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, c.err), OCI_INVALID_HANDLE);
}

TEST_F(Describe, ViewsAndDictionaryViewsDescribeTheirColumns) {
  auto got = describe("select table_name, num_rows from user_tables where table_name = 'TYPES'");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, 1);
  EXPECT_EQ(got[0].size, 128);
  EXPECT_EQ(got[1].type, 2);
}

TEST_F(Describe, StatementTypes) {
  struct {
    const char* sql;
    ub2 type;
  } cases[] = {{"select 1 from dual", 1},           {"with a as (select 1 x from dual) select x from a", 1},
               {"update t set a = 1", 2},           {"delete from t", 3},
               {"insert into t values (1)", 4},     {"create table t (a number)", 5},
               {"drop table t", 6},                 {"alter session set x = 1", 7},
               {"begin null; end;", 8},             {"declare x number; begin null; end;", 9},
               {"lock table t in share mode", 0}};
  for (auto& k : cases) {
    OCIStmt* st = c.prepare(k.sql);
    // 99 is none of the expected codes, so a call that left type unwritten would show up, even for
    // the LOCK TABLE case that expects 0. The type is read straight after the prepare, so the
    // tables named in these statements need not exist.
    ub2 type = 99;
    ASSERT_EQ(c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, c.err), OCI_SUCCESS);
    EXPECT_EQ(type, k.type) << k.sql;
  }
}

}  // namespace
