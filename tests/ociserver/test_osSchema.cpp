// Stand-in client library: which schema's table an unqualified name means.
// Two users own a table of one name; an unqualified name means the table of
// the session's current schema (the logged-on user, or the schema that
// ALTER SESSION SET current_schema chose), in queries, joins and DML.
#include "ociClient.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

class Schema : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    fx.user("OTHER", "pw");
    // SCOTT's T comes first (SQLite keeps it under the plain name), OTHER's
    // second; OTHER's U comes first, SCOTT's second
    fx.table("SCOTT", "T").column("A", "NUMBER").column("S", "VARCHAR2(10)").row({1LL, "scott"}).row({2LL, "scott"});
    fx.table("OTHER", "T").column("A", "NUMBER").column("S", "VARCHAR2(10)").row({100LL, "other"});
    fx.table("OTHER", "U").column("B", "NUMBER").row({7LL});
    fx.table("SCOTT", "U").column("B", "NUMBER").row({8LL}).row({9LL});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  static Db* db;
};
Db* Schema::db = nullptr;

TEST_F(Schema, UnqualifiedNamesMeanTheLoggedOnUsersTables) {
  struct {
    const char* user;
    const char* password;
    const char* sql;
    const char* expected;
  } cases[] = {
      {"scott", "tiger", "select count(*) from t", "2"},
      {"other", "pw", "select count(*) from t", "1"},
      {"other", "pw", "select max(s) from t", "other"},
      {"scott", "tiger", "select count(*) from u", "2"},
      {"other", "pw", "select count(*) from u", "1"},
      {"other", "pw", "select count(*) from \"T\"", "1"},
      {"other", "pw", "select sum(t.a) from t, u where u.b = 7", "100"},
      {"other", "pw", "select sum(x.a + y.b) from t x join u y on 1 = 1", "107"},
      {"other", "pw", "select count(*) from (select a from t) q", "1"},
      {"other", "pw", "select count(*) from dual where exists (select 1 from t where a = 100)", "1"},
      {"scott", "tiger", "select count(*) from other.t", "1"},
      {"other", "pw", "select count(*) from scott.t", "2"},
      {"other", "pw", "select sys_context('USERENV', 'CURRENT_SCHEMA') from dual", "OTHER"},
  };
  for (const auto& k : cases) {
    Conn c;
    ASSERT_EQ(c.connect(db->alias(), k.user, k.password), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.scalar(k.sql), k.expected) << k.user << ": " << k.sql << "\n" << errText(c.err);
  }
}

TEST_F(Schema, DmlOnUnqualifiedNamesChangesTheCurrentSchemasTable) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "other", "pw"), OCI_SUCCESS) << errText(c.err);
  ASSERT_EQ(c.exec("insert into t (a, s) values (101, 'new')"), OCI_SUCCESS) << errText(c.err);
  ASSERT_EQ(c.exec("update t set a = a + 1 where s = 'new'"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from other.t"), "2");
  EXPECT_EQ(c.scalar("select a from other.t where s = 'new'"), "102");
  EXPECT_EQ(c.scalar("select count(*) from scott.t"), "2");
  ASSERT_EQ(c.exec("delete from t where s = 'new'"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from other.t"), "1");
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

TEST_F(Schema, AlterSessionSetCurrentSchemaChangesWhatNamesMean) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  for (const char* szAlter : {"alter session set current_schema = other", "ALTER SESSION SET CURRENT_SCHEMA=\"OTHER\""}) {
    ASSERT_EQ(c.exec("alter session set current_schema = scott"), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.scalar("select count(*) from t"), "2");
    ASSERT_EQ(c.exec(szAlter), OCI_SUCCESS) << szAlter << "\n" << errText(c.err);
    EXPECT_EQ(c.scalar("select count(*) from t"), "1") << szAlter;
    EXPECT_EQ(c.scalar("select count(*) from u"), "1") << szAlter;
    EXPECT_EQ(c.scalar("select sys_context('USERENV', 'CURRENT_SCHEMA') from dual"), "OTHER") << szAlter;
    // the session user stays the logged-on one
    EXPECT_EQ(c.scalar("select user from dual"), "SCOTT") << szAlter;
  }
}

TEST_F(Schema, AnUnknownCurrentSchemaIsRefused) {
  Conn c;
  ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.exec("alter session set current_schema = nobody"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1435) << errText(c.err);
  // a quoted name is taken as written: "other" is not OTHER
  EXPECT_EQ(c.exec("alter session set current_schema = \"other\""), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1435) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from t"), "2");
}

}  // namespace
