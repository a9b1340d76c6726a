// Stand-in client library: the server's rules that SQLite does not share
// and that the dictionary queries of the schema extractor rely on:
// case-sensitive LIKE, the empty string as null wherever it stands, a fixed
// SYSDATE for tests, the functions and masks of those queries, statements
// the stand-in cannot answer, and the setting that shuffles rows of queries
// without ORDER BY. (The probe's answers set by a test: test_osSvcBlocks.)
#include <gtest/gtest.h>

#include <algorithm>

#include "ociClient.h"
#include "qmProcTest.h"

namespace {
using namespace ocitest;
using Rows = std::vector<std::vector<std::string>>;

// NAMES is built for the LIKE and null cases: one word in two spellings, a name holding a literal
// underscore, a name of two characters that are each several bytes long, and a null. The counts
// expected in the tests follow from these five rows, so adding a row here changes them.
ocifx::Fixture rulesFixture() {
  ocifx::Fixture fx = baseFixture();
  fx.table("SCOTT", "NAMES").column("ID", "NUMBER").column("NAME", "VARCHAR2(20)")
      .rows({{1LL, "abc"}, {2LL, "ABC"}, {3LL, "a_c"}, {4LL, "日本"}, {5LL, nullptr}});
  ocifx::Table& many = fx.table("SCOTT", "MANY").column("N", "NUMBER").column("T", "VARCHAR2(10)");
  // T runs from r1 to r60 without repeats, so ordering by it leaves no ties, and its first two
  // characters form nine groups, r1 to r9.
  for (long long i = 1; i <= 60; i++) many.row({i, "r" + std::to_string(i)});
  fx.setting("sysdate", "2019-03-01 12:34:56");
  return fx;
}

// The database is built once for the suite, while gtest makes a fresh object, and with it a fresh
// connection c, for each test. A test that writes must therefore undo its work, or the tests after
// it see changed rows.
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
  // Compares whole result sets as text, row order included, so a case that returns several rows
  // needs an ORDER BY. EXPECT carries on after a mismatch, and the statement is printed to show
  // which case failed.
  void check(Conn& k, const std::vector<Case>& cases) {
    for (const Case& x : cases) EXPECT_EQ(k.query(x.sql), x.rows) << x.sql;
  }
};
Db* SqlRules::db = nullptr;

// The null name matches neither LIKE nor NOT LIKE: of five rows, NOT LIKE 'ABC' drops ABC and the
// null and counts 3. The pattern of two underscores finds row 4 because an underscore stands for
// one character, not one byte. Unescaped, the underscore in 'A_C' also matches the B of ABC.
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
  // An escape character may stand before a percent sign, an underscore or itself. Here it stands
  // before x, so the statement fails instead of matching a plain x.
  EXPECT_EQ(c.exec("select count(*) from names where name like 'a\\x' escape '\\'"), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01424: missing or illegal character following the escape character\n");
}

// Concatenation skips a null operand, but a result with nothing left in it is null again. DECODE
// treats two nulls as equal and so picks 'null', whereas '' = '' is not true and counts no row.
// For the same reason the IN list with '' finds abc but not the row whose name is null.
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
  // The inserted empty string must be stored as null, which makes two null names together with row
  // 5. The rollback below puts the shared table back to five rows for the other tests.
  ASSERT_EQ(c.exec("insert into names values (6, '')"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from names where name is null"), "2");
  ASSERT_EQ(c.exec("rollback"), OCI_SUCCESS);
}

// Date arithmetic counts in days, so 1/24 moves 12:34 to 13:34, and 1 January to 1 March 2019 is
// 31 + 28 = 59. One month back from 1 March is 1 February, and 28 more days lead to 1 March again.
// The plain 10 - 3 checks that a minus between numbers is not taken for date arithmetic.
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
    // The variable wins over the fixture's date for a connection opened after it is set, hence the
    // new connection k. One second, 1/86400 of a day, carries the last second of a leap day into 1
    // March.
    qmtest::tEnvVar when("OCISERVER_SYSDATE", "2024-02-29 23:59:59");
    Conn k;
    ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
    EXPECT_EQ(k.scalar("select to_char(sysdate + 1/86400, 'yyyy-mm-dd hh24:mi:ss') from dual"),
              "2024-03-01 00:00:00");
  }
  {
    // An unreadable date is refused at connect, before any statement runs.
    qmtest::tEnvVar when("OCISERVER_SYSDATE", "yesterday");
    Conn k;
    EXPECT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_ERROR);
    EXPECT_EQ(errText(k.err),
              "ORA-00096: invalid value 'yesterday' for OCISERVER_SYSDATE, must be a date as YYYY-MM-DD "
              "HH24:MI:SS\n");
  }
}

// The fm mask gives ten digits without a leading blank. In the DECODE over 'CREATE TABLE' the
// blank is at position 7, so the text from 8 on is TABLE and the answer is 4. The DECODE on
// 'DEFAULT' must not evaluate to_number('DEFAULT'), which would fail; it may work out just the
// branch it picks.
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

TEST_F(SqlRules, StatementsTheStandInCannotAnswerFailAndAreLogged) {
  qmtest::tScratch dir;
  // The log variable must be set before k connects; c was already connected in SetUp and is not
  // used here.
  qmtest::tEnvVar log("OCISERVER_LOG", dir.sFile("calls.log"));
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
  // The log is read while k is still connected, so entries have to be in the file by the time the
  // failing call returns. An entry is the word UNKNOWN, the statement, two dashes and the reason;
  // for the third statement no particular reason is expected.
  std::string text = qmtest::readFile(dir.sFile("calls.log"));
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
  // These reference results come from c, which connected before the seed was set. The grouped
  // query has no ORDER BY either, so it is expected to be shuffled too.
  Rows plain = c.query(unordered), plainOrdered = c.query(ordered), plainGrouped = c.query(grouped);
  ASSERT_EQ(plain.size(), 60u);
  qmtest::tEnvVar seed("OCISERVER_SHUFFLE", "12345");
  Conn k;
  ASSERT_EQ(k.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k.err);
  Rows shuffled = k.query(unordered);
  EXPECT_NE(shuffled, plain) << "the rows come in another order";
  // Sorting copies of both results removes the order, so equality shows that no row was lost,
  // repeated or altered.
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
    // The seed differs by one and must still give another order. As the seeds are fixed, the
    // outcome is the same on every run.
    qmtest::tEnvVar other("OCISERVER_SHUFFLE", "12346");
    Conn k2;
    ASSERT_EQ(k2.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(k2.err);
    EXPECT_NE(k2.query(unordered), shuffled) << "another seed, another order";
  }
  qmtest::tEnvVar bad("OCISERVER_SHUFFLE", "some");
  Conn k3;
  EXPECT_EQ(k3.connect(db->alias(), "scott", "tiger"), OCI_ERROR);
  EXPECT_EQ(errText(k3.err), "ORA-00096: invalid value 'some' for OCISERVER_SHUFFLE, must be a number\n");
}

}  // namespace
