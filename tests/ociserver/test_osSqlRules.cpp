// Stand-in client library: the server's rules that SQLite does not share
// and that the dictionary queries of the schema extractor rely on:
// case-sensitive LIKE, the empty string as null wherever it stands, a fixed
// SYSDATE for tests, the functions and masks of those queries, answers of
// the privilege probe set by a test, statements the stand-in cannot answer,
// and the setting that shuffles rows of queries without ORDER BY.
#include <gtest/gtest.h>

#include <algorithm>

#include "ociClient.h"
#include "qmProcTest.h"

namespace {
using namespace ocitest;
using Rows = std::vector<std::vector<std::string>>;

ocifx::Fixture rulesFixture() {
  ocifx::Fixture fx = baseFixture();
  fx.table("SCOTT", "NAMES").column("ID", "NUMBER").column("NAME", "VARCHAR2(20)")
      .rows({{1LL, "abc"}, {2LL, "ABC"}, {3LL, "a_c"}, {4LL, "日本"}, {5LL, nullptr}});
  ocifx::Table& many = fx.table("SCOTT", "MANY").column("N", "NUMBER").column("T", "VARCHAR2(10)");
  for (long long i = 1; i <= 60; i++) many.row({i, "r" + std::to_string(i)});
  fx.setting("sysdate", "2019-03-01 12:34:56");
  return fx;
}

class SqlRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(rulesFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  struct Case {
    const char* sql;
    Rows rows;
  };
  void check(Conn& k, const std::vector<Case>& cases) {
    for (const Case& x : cases) EXPECT_EQ(k.query(x.sql), x.rows) << x.sql;
  }
};
Db* SqlRules::db = nullptr;

TEST_F(SqlRules, LikeIsCaseSensitive) {
  check(c, {
               {"select id from names where name like 'a%' order by 1", {{"1"}, {"3"}}},
               {"select id from names where name like 'A%'", {{"2"}}},
               {"select count(*) from names where name not like 'ABC'", {{"3"}}},
               {"select id from names where name like 'a\\_c' escape '\\'", {{"3"}}},
               {"select id from names where name like '__'", {{"4"}}},
               {"select id from names where upper(name) like 'A_C' order by 1", {{"1"}, {"2"}, {"3"}}},
               {"select count(*) from names where name like null", {{"0"}}},
           });
  EXPECT_EQ(c.exec("select count(*) from names where name like 'a\\x' escape '\\'"), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01424: missing or illegal character following the escape character\n");
}

TEST_F(SqlRules, EmptyStringIsNullWhereverItStands) {
  check(c, {
               {"select count(*) from names where name = ''", {{"0"}}},
               {"select count(*) from names where '' is null", {{"5"}}},
               {"select 'a' || '' || 'b' from dual", {{"ab"}}},
               {"select '' || '' from dual", {{"<null>"}}},
               {"select name || '!' from names where id = 5", {{"!"}}},
               {"select 'n=' || id || ';' from names where id = 1", {{"n=1;"}}},
               {"select replace('a-b-c', '-', '') from dual", {{"abc"}}},
               {"select replace('--', '-', '') from dual", {{"<null>"}}},
               {"select ltrim('   ') from dual", {{"<null>"}}},
               {"select rtrim('ab  ') || '|' from dual", {{"ab|"}}},
               {"select trim('  x  ') from dual", {{"x"}}},
               {"select decode('', null, 'null', 'not') from dual", {{"null"}}},
               {"select length('') from dual", {{"<null>"}}},
               {"select concat('', '') from dual", {{"<null>"}}},
               {"select substr('abc', 4) from dual", {{"<null>"}}},
               {"select upper('') from dual", {{"<null>"}}},
               {"select nvl2('', 1, 2) from dual", {{"2"}}},
               {"select coalesce('', 'x') from dual", {{"x"}}},
               {"select instr('abc', '') from dual", {{"<null>"}}},
               {"select count(*) from dual where '' = ''", {{"0"}}},
               {"select case when '' is null then 'y' else 'n' end from dual", {{"y"}}},
               {"select count(*) from names where name in ('', 'abc')", {{"1"}}},
           });
  ASSERT_EQ(c.exec("insert into names values (6, '')"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from names where name is null"), "2");
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

TEST_F(SqlRules, FixedSysdateFromTheFixtureOrTheEnvironment) {
  check(c, {
               {"select to_char(sysdate, 'yyyy-mm-dd hh24:mi:ss') from dual", {{"2019-03-01 12:34:56"}}},
               {"select to_char(systimestamp, 'yyyy-mm-dd hh24:mi:ss') from dual", {{"2019-03-01 12:34:56"}}},
               {"select to_char(trunc(sysdate) - 1, 'yyyy-mm-dd hh24:mi:ss') from dual", {{"2019-02-28 00:00:00"}}},
               {"select to_char(sysdate + 1/24, 'yyyy-mm-dd hh24:mi') from dual", {{"2019-03-01 13:34"}}},
               {"select to_char(sysdate - 1 - 1, 'yyyy-mm-dd') from dual", {{"2019-02-27"}}},
               {"select to_char(add_months(sysdate, -1) + 28, 'yyyy-mm-dd') from dual", {{"2019-03-01"}}},
               {"select trunc(sysdate) - to_date('2019-01-01', 'yyyy-mm-dd') from dual", {{"59"}}},
               {"select 10 - 3 from dual", {{"7"}}},
           });
  {
    EnvVar when("OCISERVER_SYSDATE", "2024-02-29 23:59:59");
    Conn k;
    ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
    EXPECT_EQ(k.scalar("select to_char(sysdate + 1/86400, 'yyyy-mm-dd hh24:mi:ss') from dual"),
              "2024-03-01 00:00:00");
  }
  {
    EnvVar when("OCISERVER_SYSDATE", "yesterday");
    Conn k;
    EXPECT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_ERROR);
    EXPECT_EQ(errText(k.err),
              "ORA-00096: invalid value 'yesterday' for OCISERVER_SYSDATE, must be a date as YYYY-MM-DD "
              "HH24:MI:SS\n");
  }
}

TEST_F(SqlRules, FunctionsAndMasksOfTheDictionaryQueries) {
  check(c, {
               {"select 'JOB_' || to_char(42, 'fm0000000000') as job from dual", {{"JOB_0000000042"}}},
               {"select to_char(to_date('2019-03-01 08:05:09', 'yyyy-mm-dd hh24:mi:ss'), "
                "'yyyy-mm-dd hh24:mi:ss') from dual",
                {{"2019-03-01 08:05:09"}}},
               {"select to_number('00042') + 1 from dual", {{"43"}}},
               {"select decode(substr('CREATE TABLE', instr('CREATE TABLE',' ')+1) , 'DATABASE LINK', 1 , "
                "'TABLE', 4 , 20 ) from dual",
                {{"4"}}},
               {"select substrb(nvl(null, 'terminal-name'), 1, 8) from dual", {{"terminal"}}},
               {"select replace('it''s','''','''''') from dual", {{"it''s"}}},
               {"select ltrim('    Y') as cache from dual", {{"Y"}}},
               {"select lower('PACKAGE BODY'), upper('abc') from dual", {{"package body", "ABC"}}},
               {"select decode('DEFAULT', 'DEFAULT', 0, to_number('DEFAULT')) from dual", {{"0"}}},
               {"select decode('25', 'DEFAULT', 0, to_number('25')) from dual", {{"25"}}},
               {"select substr(description, instr(upper(description), 'TRG')) from "
                "(select 'scott.trg before insert' description from dual)",
                {{"trg before insert"}}},
           });
}

// The probe block that the program sends for each (schema, object,
// privilege) triple.
const char kProbe[] =
    "begin if :b_table_schema = USER then select count(*) into :b_privs_given from user_objects "
    "where object_name = :b_table_name; else select count(*) into :b_privs_given from all_tab_privs "
    "where table_schema = :b_table_schema and table_name = :b_table_name and privilege = "
    ":b_privilege; end if; if :b_privs_given = 0 then select count(*) into :b_privs_given from "
    "all_objects where owner = :b_table_schema and owner != 'SYS' and object_name = :b_table_name; "
    "if :b_privs_given > 0 then if :b_privilege in ('INSERT','SELECT','UPDATE','DELETE') then "
    "select count(*) into :b_privs_given from session_privs where privilege = :b_privilege || ' ANY "
    "TABLE'; elsif :b_privilege = 'EXECUTE' then select count(*) into :b_privs_given from "
    "session_privs where privilege = :b_privilege || ' ANY PROCEDURE'; end if; end if; end if; end; ";

// The probe's answer for one triple, or -1 when the block fails (the ORA
// number in *ora).
int probe(Conn& k, const char* schema, const char* name, const char* priv, int* ora = nullptr) {
  OCIStmt* st = k.prepare(kProbe);
  char s[31], n[31], p[41];
  snprintf(s, sizeof s, "%s", schema);
  snprintf(n, sizeof n, "%s", name);
  snprintf(p, sizeof p, "%s", priv);
  int given = -1;
  struct {
    const char* name;
    void* v;
    sb4 size;
    ub2 dty;
  } binds[] = {{":b_table_schema", s, 31, SQLT_STR},
               {":b_table_name", n, 31, SQLT_STR},
               {":b_privilege", p, 41, SQLT_STR},
               {":b_privs_given", &given, 4, SQLT_INT}};
  for (auto& b : binds) {
    OCIBind* h = nullptr;
    EXPECT_EQ(k.o().OCIBindByName(st, &h, k.err, (const OraText*)b.name, -1, b.v, b.size, b.dty, nullptr, nullptr,
                                  nullptr, 0, nullptr, OCI_DEFAULT),
              OCI_SUCCESS);
  }
  if (k.o().OCIStmtExecute(k.svc, st, k.err, 1, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS) {
    if (ora) *ora = errCode(k.err);
    return -1;
  }
  return given;
}

TEST(SqlRulesProbe, AnswersOfThePrivilegeProbeAreSetPerTest) {
  // Without the setting the fixture's grants answer: SCOTT may read
  // DBA_SEGMENTS only.
  ocifx::Fixture fx = rulesFixture();
  fx.grant("SYS", "DBA_SEGMENTS", "SCOTT", "SELECT");
  {
    Db plain(fx, "PLAINDB");
    Conn k;
    ASSERT_EQ(k.connect(plain.alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
    EXPECT_EQ(probe(k, "SYS", "DBA_SEGMENTS", "SELECT"), 1);
    EXPECT_EQ(probe(k, "SYS", "DBA_INDEXES", "SELECT"), 0);
  }
  struct {
    const char* setting;
    int segments, indexes, own;
  } cases[] = {
      {"DBA_%=0", 0, 0, 1},                        // a user without the DBA_ views
      {"DBA_INDEXES=1", 1, 1, 1},                  // one more than the grants give
      {"DBA_SEGMENTS=1, DBA_%=0", 1, 0, 1},        // the first matching entry answers
      {"%=0", 0, 0, 0},                            // even the work tables look inaccessible
  };
  for (auto& x : cases) {
    ocifx::Fixture f = rulesFixture();
    f.grant("SYS", "DBA_SEGMENTS", "SCOTT", "SELECT");
    f.setting("privilege_probe", x.setting);
    Db d(f, "PROBEDB");
    Conn k;
    ASSERT_EQ(k.connect(d.alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
    EXPECT_EQ(probe(k, "SYS", "DBA_SEGMENTS", "SELECT"), x.segments) << x.setting;
    EXPECT_EQ(probe(k, "SYS", "DBA_INDEXES", "SELECT"), x.indexes) << x.setting;
    EXPECT_EQ(probe(k, "SCOTT", "NAMES", "SELECT"), x.own) << x.setting;
  }
  ocifx::Fixture bad = rulesFixture();
  bad.setting("privilege_probe", "DBA_SEGMENTS");
  Db d(bad, "BADPROBE");
  Conn k;
  ASSERT_EQ(k.connect(d.alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
  int ora = 0;
  EXPECT_EQ(probe(k, "SYS", "DBA_SEGMENTS", "SELECT", &ora), -1);
  EXPECT_EQ(ora, 96);
  EXPECT_EQ(errText(k.err),
            "ORA-00096: invalid value 'DBA_SEGMENTS' in the fixture setting privilege_probe, must be NAME=count\n");
}

TEST_F(SqlRules, StatementsTheStandInCannotAnswerFailAndAreLogged) {
  TempDir dir;
  EnvVar log("OCISERVER_LOG", dir.file("calls.log"));
  Conn k;
  ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  const char* cases[] = {
      "select id from names start with id = 1 connect by prior id = id order siblings by id",
      "select n.id from names n, many m where n.id (+) = m.n or m.n = 1",
      "select from where",
  };
  for (const char* sql : cases) {
    EXPECT_EQ(k.exec(sql), OCI_ERROR) << sql;
    EXPECT_EQ(errText(k.err), "ORA-00900: invalid SQL statement\n") << sql;
  }
  std::string text = qmtest::readFile(dir.file("calls.log"));
  EXPECT_TRUE(qmtest::contains(text, "UNKNOWN select id from names start with id = 1 connect by prior id = id order "
                                     "siblings by id -- ORDER SIBLINGS BY is not supported"))
      << text;
  EXPECT_TRUE(qmtest::contains(text, "-- an outer-join marker inside OR")) << text;
  EXPECT_TRUE(qmtest::contains(text, "UNKNOWN select from where -- ")) << text;
}

TEST_F(SqlRules, ShuffleChangesTheOrderOfUnorderedQueriesOnly) {
  const std::string unordered = "select n, t from many";
  const std::string ordered = "select n, t from many order by t desc";
  const std::string grouped = "select substr(t, 1, 2), count(*) from many group by substr(t, 1, 2)";
  Rows plain = c.query(unordered), plainOrdered = c.query(ordered), plainGrouped = c.query(grouped);
  ASSERT_EQ(plain.size(), 60u);
  EnvVar seed("OCISERVER_SHUFFLE", "12345");
  Conn k;
  ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
  Rows shuffled = k.query(unordered);
  EXPECT_NE(shuffled, plain) << "the rows come in another order";
  Rows a = shuffled, b = plain;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b) << "the same rows";
  EXPECT_EQ(k.query(unordered), shuffled) << "the same order for the same seed";
  EXPECT_EQ(k.query(ordered), plainOrdered) << "ORDER BY holds";
  Rows g = k.query(grouped), pg = plainGrouped;
  EXPECT_NE(g, pg);
  std::sort(g.begin(), g.end());
  std::sort(pg.begin(), pg.end());
  EXPECT_EQ(g, pg);
  EXPECT_EQ(k.query("select count(*) from many"), (Rows{{"60"}}));
  {
    EnvVar other("OCISERVER_SHUFFLE", "12346");
    Conn k2;
    ASSERT_EQ(k2.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k2.err);
    EXPECT_NE(k2.query(unordered), shuffled) << "another seed, another order";
  }
  EnvVar bad("OCISERVER_SHUFFLE", "some");
  Conn k3;
  EXPECT_EQ(k3.connect(db->alias(), "scott", "tiger"), OCI_ERROR);
  EXPECT_EQ(errText(k3.err), "ORA-00096: invalid value 'some' for OCISERVER_SHUFFLE, must be a number\n");
}

}  // namespace
