// Stand-in client library: numbers of more significant digits than
// SQLite's integers and reals hold (up to the server's 38) in the columns
// of fixture tables (NUMBER(38), NUMBER(*,s), plain NUMBER, INTEGER), kept
// exactly from the description to the fetch, through TO_NUMBER and number
// binds into another table, and described as NUMBER.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace ocitest;
using Rows = std::vector<std::vector<std::string>>;

// Follows long numbers from the fixture's text through queries, binds and copies, and compares the
// text that comes back digit by digit. One database is built for the whole suite, while each test
// logs on with a connection of its own. Tests that insert rows end with a rollback, because the
// others count on the rows built in SetUpTestSuite.
class BigNumbers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    // The values are strings because no C++ literal type used here could carry them: N38 of row 1
    // has 28 digits, a 64-bit integer holds at most 19 and a double about 17. NP of row 2, with 20
    // digits, is just past the integer range. Row 3 holds short values, to show that ordinary
    // numbers print as usual beside the long ones.
    fx.table("SCOTT", "BIG")
        .column("ID", "NUMBER(4)", false)
        .column("N38", "NUMBER(38)")
        .column("NS", "NUMBER(*,2)")
        .column("NP", "NUMBER")
        .column("NI", "INTEGER")
        .rows({{1LL, "1234567890123456789012345678", "123456789012345678901234.56", "-0.0000123456789012345678",
                "9999999999999999999999999999"},
               {2LL, "-9999999999999999999999999999", "-1.5", "12345678901234567890", "123456789012345678"},
               {3LL, "42", "1.25", "0.5", "7"}});
    // COPY has the same precision as the N38 and NS columns of BIG, so a changed digit comes from
    // the transfer and not from the target's type.
    fx.table("SCOTT", "COPY").column("ID", "NUMBER(4)").column("N", "NUMBER(38)").column("S", "NUMBER(*,2)");
    // Each text has more digits than its column can hold, so reading it back unchanged would show
    // that the text was stored instead of a binary value.
    fx.table("SCOTT", "BIN")
        .column("ID", "NUMBER(4)")
        .column("BD", "BINARY_DOUBLE")
        .column("BF", "BINARY_FLOAT")
        .column("F", "FLOAT")
        .rows({{1LL, "-1.0000000000000001E+300", "0.10000000149011612", "1.2345678901234567890123"}});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* BigNumbers::db = nullptr;

TEST_F(BigNumbers, FixtureValuesComeBackAsTheServerPrintsThem) {
  // The results differ from the fixture's text in one way: the zero before the decimal point goes,
  // so 0.5 comes back as .5 and -0.0000123... as -.0000123...
  EXPECT_EQ(c.query("select id, n38, ns, np, ni from big order by id"),
            (Rows{{"1", "1234567890123456789012345678", "123456789012345678901234.56", "-.0000123456789012345678",
                   "9999999999999999999999999999"},
                  {"2", "-9999999999999999999999999999", "-1.5", "12345678901234567890", "123456789012345678"},
                  {"3", "42", "1.25", ".5", "7"}}));
}

TEST_F(BigNumbers, TheyDescribeAsNumber) {
  OCIStmt* st = c.prepare("select n38, ns, to_number('12345678901234567890123') from big where id = 1");
  // A describe-only execute fetches no row; the column descriptions can be read from the statement
  // handle right after it.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
      << errText(c.err);
  for (ub4 pos = 1; pos <= 2; pos++) {
    OCIParam* p = nullptr;
    ASSERT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, (void**)&p, pos), OCI_SUCCESS);
    ub2 type = 0;
    c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
    EXPECT_EQ(type, SQLT_NUM) << pos;
  }
  // an expression's value of many digits describes as NUMBER too
  OCIStmt* ex = c.prepare("select to_number('12345678901234567890123') from dual");
  // This statement is really executed, so the type is also checked on the path that computes a
  // value.
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, ex, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  OCIParam* p = nullptr;
  ASSERT_EQ(c.o().OCIParamGet(ex, OCI_HTYPE_STMT, c.err, (void**)&p, 1), OCI_SUCCESS);
  ub2 type = 0;
  c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
  EXPECT_EQ(type, SQLT_NUM);
}

// The load side inserts TO_NUMBER of the field's text; a copy by INSERT ...
// SELECT keeps the values too.
TEST_F(BigNumbers, TheyTravelThroughToNumberAndInsertSelect) {
  OCIStmt* ins = c.prepare("insert into copy (id, n, s) values (:1, to_number(:2), to_number(:3))");
  const char* vals[][3] = {{"1", "1234567890123456789012345678", "123456789012345678901234.56"},
                           {"2", "-9999999999999999999999999999", "-1.5"}};
  // One prepared statement serves both rows: every pass binds the three names again to the texts
  // of that row.
  for (const auto& v : vals) {
    OCIBind* b[3] = {};
    for (int k = 0; k < 3; k++) {
      std::string name = ":" + std::to_string(k + 1);
      // The length counts the terminating zero that SQLT_STR expects, so "-1.5" is bound with 5
      // bytes.
      ASSERT_EQ(c.o().OCIBindByName(ins, &b[k], c.err, (const OraText*)name.c_str(), -1, (void*)v[k],
                                    (sb4)strlen(v[k]) + 1, SQLT_STR, nullptr, nullptr, nullptr, 0, nullptr,
                                    OCI_DEFAULT),
                OCI_SUCCESS);
    }
    ASSERT_EQ(c.o().OCIStmtExecute(c.svc, ins, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(c.err);
  }
  // Adding 10 to the id gives 11, which keeps the copied row apart from rows 1 and 2 and sorts it
  // last.
  ASSERT_EQ(c.exec("insert into copy (id, n, s) select id + 10, n38, ns from big where id = 1"), OCI_SUCCESS)
      << errText(c.err);
  // Rows 1 and 11 are equal, which is why the join below counts three: both match row 1 of BIG,
  // and row 2 matches row 2.
  EXPECT_EQ(c.query("select id, n, s from copy order by id"),
            (Rows{{"1", "1234567890123456789012345678", "123456789012345678901234.56"},
                  {"2", "-9999999999999999999999999999", "-1.5"},
                  {"11", "1234567890123456789012345678", "123456789012345678901234.56"}}));
  // equal values find each other
  EXPECT_EQ(c.scalar("select count(*) from copy c, big b where c.n = b.n38"), "3");
  EXPECT_EQ(c.scalar("select id from big where n38 = to_number('1234567890123456789012345678')"), "1");
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

// BINARY_DOUBLE, BINARY_FLOAT and FLOAT columns hold binary values: a
// text of many digits, in the fixture, through TO_BINARY_DOUBLE/FLOAT or as
// TO_NUMBER of a bind, reads back as the nearest double (float), never as
// the text.
TEST_F(BigNumbers, BinaryFloatingColumnsHoldTheNearestValue) {
  // 0.10000000149011612 is the float nearest to 0.1 written out with a double's digits, so as a
  // float it prints as 1.0E-001. The FLOAT column prints in plain decimal form, cut to 17 digits.
  EXPECT_EQ(c.query("select bd, bf, f from bin where id = 1"), (Rows{{"-1.0E+300", "1.0E-001", "1.2345678901234567"}}));
  ASSERT_EQ(c.exec("insert into bin (id, bd, bf, f) values (2, to_binary_double('-1.0000000000000001E+300'), "
                   "to_binary_float('0.10000000149011612'), to_binary_double('1.2345678901234567890123'))"),
            OCI_SUCCESS)
      << errText(c.err);
  // TO_NUMBER alone keeps every digit, as the copy test shows, so any rounding of this row is the
  // work of the column's type. BF and F are not named and stay null.
  OCIStmt* ins = c.prepare("insert into bin (id, bd) values (3, to_number(:1))");
  const char* v = "-1.0000000000000001E+300";
  OCIBind* b = nullptr;
  ASSERT_EQ(c.o().OCIBindByName(ins, &b, c.err, (const OraText*)":1", -1, (void*)v, (sb4)strlen(v) + 1, SQLT_STR,
                                nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, ins, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(c.query("select id, bd, bf, f from bin order by id"),
            (Rows{{"1", "-1.0E+300", "1.0E-001", "1.2345678901234567"},
                  {"2", "-1.0E+300", "1.0E-001", "1.2345678901234567"},
                  {"3", "-1.0E+300", "<null>", "<null>"}}));
  // Comparing with -1E300 proves that the stored value was rounded, not just its printed form. Row
  // 3 is left out by the id condition, so the count is 2.
  EXPECT_EQ(c.scalar("select count(*) from bin where id < 3 and bd = to_binary_double('-1E300')"), "2");
  // not a number: ORA-01722
  EXPECT_NE(c.exec("insert into bin (id, bd) values (4, to_binary_double('x1'))"), OCI_SUCCESS);
  EXPECT_NE(errText(c.err).find("ORA-01722"), std::string::npos) << errText(c.err);
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

}  // namespace
