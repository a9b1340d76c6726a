// Stand-in client library: the vendor's query forms that SQLite cannot run
// as written and that the stand-in rewrites ("(+)" outer joins, CONNECT BY,
// the number followed by a word, DECODE that evaluates only the chosen
// result, USER, schema-prefixed work tables). Each case compares the rows
// with an expectation computed by hand from the small tables below.
#include <gtest/gtest.h>

#include "ociClient.h"
#include "qmProcTest.h"

namespace {
using namespace ocitest;
using Rows = std::vector<std::vector<std::string>>;

// The tables are small enough to work every expected row out by hand, and the tests share them
// because they only read. Queries that must give rows go through check, those that must give an
// ORA number through failure.
class Rewrite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    fx.user("OTHER", "pw");
    // Three parents; B holds kinds X and Y of some of them, C notes.
    fx.table("SCOTT", "PA").column("ID", "NUMBER").column("NAME", "VARCHAR2(10)")
        .rows({{1LL, "a"}, {2LL, "b"}, {3LL, "c"}});
    // Parent 3 has no row here and parent 2 none in PC, so each optional table leaves a gap of its
    // own. Parent 1 has two rows, so a join must keep both partners.
    fx.table("SCOTT", "PB").column("A_ID", "NUMBER").column("KIND", "VARCHAR2(1)").column("VAL", "NUMBER")
        .rows({{1LL, "X", 10LL}, {1LL, "Y", 11LL}, {2LL, "Y", 20LL}});
    fx.table("SCOTT", "PC").column("A_ID", "NUMBER").column("NOTE", "VARCHAR2(10)")
        .rows({{1LL, "n1"}, {3LL, "n3"}});
    // A forest: 1 > 2 > 4 > 5, 1 > 3, and 6 alone.
    fx.table("SCOTT", "TREE").column("ID", "NUMBER").column("PARENT", "NUMBER").column("NAME", "VARCHAR2(10)")
        .rows({{1LL, nullptr, "root"}, {2LL, 1LL, "a"}, {3LL, 1LL, "b"}, {4LL, 2LL, "a1"}, {5LL, 4LL, "a11"},
               {6LL, nullptr, "other"}});
    // A loop 1 > 2 > 3 > 1 beside a chain 4 > 5, and 7 its own parent.
    fx.table("SCOTT", "LOOPS").column("ID", "NUMBER").column("NEXT_ID", "NUMBER")
        .rows({{1LL, 2LL}, {2LL, 3LL}, {3LL, 1LL}, {4LL, 5LL}, {5LL, nullptr}, {7LL, 7LL}});
    // References between objects, as the work table of references holds
    // them: B refers to A, C to B and to A; A and D refer to nothing.
    fx.table("SCOTT", "REFS").column("OWNER", "VARCHAR2(30)").column("OBJECT_NAME", "VARCHAR2(30)")
        .column("R_OBJECT_NAME", "VARCHAR2(30)")
        .rows({{"SCOTT", "A", nullptr}, {"SCOTT", "B", "A"}, {"SCOTT", "C", "B"}, {"SCOTT", "C", "A"},
               {"SCOTT", "D", nullptr}, {"OTHER", "E", nullptr}});
    // DEFAULT cannot be turned into a number, which makes it the row that exposes a DECODE
    // evaluating more than the chosen result.
    fx.table("SCOTT", "TEXTS").column("K", "VARCHAR2(10)").rows({{"DEFAULT"}, {"42"}, {"7"}});
    // A work table of the same name in two schemas.
    fx.table("SCOTT", "APLDDT03").column("CONSTRAINT_NAME", "VARCHAR2(30)").rows({{"PK_SCOTT"}});
    fx.table("OTHER", "APLDDT03").column("CONSTRAINT_NAME", "VARCHAR2(30)").rows({{"PK_OTHER"}, {"UK_OTHER"}});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  struct Case {
    const char* what;
    const char* sql;
    Rows rows;
  };
  // Rows are compared in order and as text, with a null written <null>, so a case with several
  // rows needs an ORDER BY or a fixed order. EXPECT lets the remaining cases run after a failure.
  void check(const std::vector<Case>& cases) {
    for (const Case& k : cases) EXPECT_EQ(c.query(k.sql), k.rows) << k.what << "\n" << k.sql;
  }
  // The ORA number a query fails with, at execute or while its rows are
  // fetched (0 when it runs to its end).
  int failure(const std::string& sql) {
    OCIStmt* st = c.prepare(sql);
    if (c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT) != OCI_SUCCESS)
      return errCode(c.err);
    char buf[64];
    OCIDefine* d = nullptr;
    c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    // Errors that depend on the data, such as a loop in CONNECT BY, may come only with a later
    // row, so the rows are fetched one at a time until OCI_NO_DATA.
    for (;;) {
      sword rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
      if (rc == OCI_NO_DATA) return 0;
      if (rc != OCI_SUCCESS) return errCode(c.err);
    }
  }
};
Db* Rewrite::db = nullptr;

// With b.kind (+) = 'Y' parent 3 stays and gets a null; with b.kind = 'Y' the null fails the
// comparison and the parent drops out. In the case with upper(user) no kind equals 'SCOTT', so all
// three parents remain without a partner and the count is 3; as a filter it would be 0.
TEST_F(Rewrite, OuterJoinsWithOneOptionalAlias) {
  check({
      {"rows without a partner come with nulls",
       "select a.id, b.val from pa a, pb b where b.a_id (+) = a.id order by 1, 2",
       {{"1", "10"}, {"1", "11"}, {"2", "20"}, {"3", "<null>"}}},
      {"a marked constant condition joins, it does not filter",
       "select a.id, b.val from pa a, pb b where b.a_id (+) = a.id and b.kind (+) = 'Y' order by 1",
       {{"1", "11"}, {"2", "20"}, {"3", "<null>"}}},
      {"an unmarked condition on the optional table filters after the join",
       "select a.id, b.val from pa a, pb b where b.a_id (+) = a.id and b.kind = 'Y' order by 1",
       {{"1", "11"}, {"2", "20"}}},
      {"markers written without a blank, optional table first in FROM",
       "select a.name, b.kind from pb b, pa a where a.id = b.a_id(+) and b.val(+) > 10 order by 1, 2",
       {{"a", "Y"}, {"b", "Y"}, {"c", "<null>"}}},
      {"a derived table as the optional side",
       "select a.id, s.n from pa a, (select a_id, count(*) n from pb group by a_id) s "
       "where s.a_id (+) = a.id order by 1",
       {{"1", "2"}, {"2", "1"}, {"3", "<null>"}}},
      {"the missing partners only",
       "select a.id from pa a, pc c where c.a_id (+) = a.id and c.a_id is null",
       {{"2"}}},
      {"a function in the marked condition",
       "select count(*) from pa a, pb b where b.a_id (+) = a.id and b.kind (+) = upper(user)",
       {{"3"}}},
      {"markers on the only table change nothing", "select count(*) from pa a where a.id (+) = 1", {{"1"}}},
  });
}

// With two optional tables the order of the joins matters. In the second case PC hangs on PB, not
// on PA: parent 3 has the note n3 but no Y row in PB, so b.a_id is null and the note comes back
// null. FROM names PC first, so its order cannot serve as the join order.
TEST_F(Rewrite, OuterJoinsWithTwoOptionalAliases) {
  check({
      {"two independent optional tables",
       "select a.id, b.val, c.note from pa a, pb b, pc c where b.a_id (+) = a.id and b.kind (+) = 'X' "
       "and c.a_id (+) = a.id order by 1",
       {{"1", "10", "n1"}, {"2", "<null>", "<null>"}, {"3", "<null>", "n3"}}},
      {"an optional table joined to another optional one, named before it",
       "select a.id, b.val, c.note from pc c, pa a, pb b where c.a_id (+) = b.a_id and b.a_id (+) = a.id "
       "and b.kind (+) = 'Y' order by 1",
       {{"1", "11", "n1"}, {"2", "20", "<null>"}, {"3", "<null>", "<null>"}}},
      {"in a subquery, and the outer query as well",
       "select x.id, x.val, d.note from (select a.id, b.val from pa a, pb b where b.a_id (+) = a.id "
       "and b.kind (+) = 'X') x, pc d where d.a_id (+) = x.id order by 1",
       {{"1", "10", "n1"}, {"2", "<null>", "<null>"}, {"3", "<null>", "n3"}}},
  });
}

// A form outside the supported ones has to fail with error 900 rather than run with a changed
// meaning. Each query breaks one rule, named in the text printed on failure.
TEST_F(Rewrite, OuterJoinFormsThatAreNotRewrittenFailAsUnknown) {
  EXPECT_EQ(failure("select a.id from pa a, pb b where a_id (+) = a.id"), 900) << "unqualified column";
  EXPECT_EQ(failure("select a.id from pa a, pb b where b.a_id (+) = a.id or b.val (+) = 1"), 900) << "OR";
  EXPECT_EQ(failure("select a.id from pa a, pb b where b.a_id (+) = a.id (+)"), 900) << "two tables";
  EXPECT_EQ(failure("select a.id from pa a, pb b where z.a_id (+) = a.id"), 900) << "no such alias";
  EXPECT_EQ(failure("select a.id from pa a, pb b where b.a_id (+) = a.id and a.id (+) = b.a_id"), 900)
      << "two tables outer-joined to each other";
}

// LEVEL counts from the row a walk starts at, so without START WITH a row is met once for itself
// and once under each of its ancestors. For the six rows of TREE that is 1 + 2 + 2 + 3 + 4 + 1 =
// 13, and the largest LEVEL of a row is its depth from the root. In REFS, C is reached from A
// directly and through B, at levels 2 and 3, and max(level) keeps 3, which sorts C after both.
TEST_F(Rewrite, HierarchicalQueries) {
  check({
      {"LEVEL from the roots down",
       "select id, level from tree start with parent is null connect by prior id = parent order by id",
       {{"1", "1"}, {"2", "2"}, {"3", "2"}, {"4", "3"}, {"5", "4"}, {"6", "1"}}},
      {"PRIOR on the other side, a subtree",
       "select name from tree start with id = 2 connect by parent = prior id order by 1",
       {{"a"}, {"a1"}, {"a11"}}},
      {"WHERE filters the hierarchy, it does not cut it",
       "select id from tree where level > 2 start with id = 1 connect by prior id = parent order by id",
       {{"4"}, {"5"}}},
      {"without START WITH every row is a root",
       "select count(*) from tree connect by prior id = parent", {{"13"}}},
      {"the longest chain to a row, the order of the extractor",
       "select id, max(level) from tree connect by prior id = parent group by id order by 2, 1",
       {{"1", "1"}, {"6", "1"}, {"2", "2"}, {"3", "2"}, {"4", "3"}, {"5", "4"}}},
      {"parenthesised conditions on several columns, a bind-free owner filter",
       "select max(level) lv, object_name from refs start with ( owner = user and r_object_name is null ) "
       "connect by ( prior owner = owner and prior object_name = r_object_name ) group by object_name "
       "order by 1, 2",
       {{"1", "A"}, {"1", "D"}, {"2", "B"}, {"3", "C"}}},
      {"a qualified table and the table name in WHERE",
       "select t.name from tree t where t.id <> 1 start with t.id = 1 connect by prior t.id = t.parent "
       "and level <= 2 order by 1",
       {{"a"}, {"b"}}},
      {"LEVEL alone keeps its name and bounds rows of DUAL",
       "select level from dual connect by level <= 4", {{"1"}, {"2"}, {"3"}, {"4"}}},
      {"in a derived table beside an outer join",
       "select a.id, t4.lv from pa a, (select max(level) lv, id from tree connect by prior id = parent "
       "group by id) t4 where t4.id (+) = a.id + 3 order by 1",
       {{"1", "3"}, {"2", "4"}, {"3", "1"}}},
  });
}

// Row 1 leads to 2, 3 and back to 1: an error without NOCYCLE, three rows with it. Only rows
// reached from START WITH matter, so the chain 4, 5 runs to its end without NOCYCLE although the
// same table holds loops.
TEST_F(Rewrite, LoopsFailWithoutNocycleAndAreCutWithIt) {
  EXPECT_EQ(failure("select id from loops start with id = 1 connect by prior next_id = id"), 1436);
  // Reads the error handle that the failure above left filled, so it has to stand before the next
  // call on this connection.
  EXPECT_EQ(errText(c.err), "ORA-01436: CONNECT BY loop in user data\n");
  EXPECT_EQ(failure("select id from loops start with id = 7 connect by prior next_id = id"), 1436)
      << "a row that is its own parent";
  check({
      {"NOCYCLE leaves out the row that closes the loop",
       "select id, level from loops start with id = 1 connect by nocycle prior next_id = id order by 2",
       {{"1", "1"}, {"2", "2"}, {"3", "3"}}},
      {"a chain without a loop needs no NOCYCLE",
       "select id, level from loops start with id = 4 connect by prior next_id = id order by 2",
       {{"4", "1"}, {"5", "2"}}},
      {"NOCYCLE on a self-reference",
       "select id, level from loops start with id = 7 connect by nocycle prior next_id = id", {{"7", "1"}}},
  });
}

TEST_F(Rewrite, HierarchicalFormsThatAreNotRewrittenFailAsUnknown) {
  EXPECT_EQ(failure("select id from tree start with parent is null connect by prior id = parent "
                    "order siblings by id"),
            900);
  EXPECT_EQ(failure("select t.id from tree t, pa a connect by prior t.id = t.parent"), 900) << "a join";
  EXPECT_EQ(failure("select id from tree connect by prior id = parent union select 9 from dual"), 900);
  EXPECT_EQ(failure("select sys_connect_by_path(name, '/') from tree connect by prior id = parent"), 900);
  EXPECT_EQ(failure("select id from tree connect by prior id = (select 1 from dual)"), 900);
}

// The condition after the word must still count: 0=0and id = 1 gives 1, not the 3 rows of 0=0
// alone. In 1.5and the decimals have to stay part of the number, which leaves ids 2 and 3.
TEST_F(Rewrite, NumberFollowedByAWordIsTwoTokens) {
  check({
      {"a condition that ends in a number before AND", "select count(*) from pa where 0=0and id = 1", {{"1"}}},
      {"before OR", "select count(*) from pa where 1=2or id > 1", {{"2"}}},
      {"a decimal before a word", "select count(*) from pa where id > 1.5and name <> 'x'", {{"2"}}},
      {"a text before a word", "select count(*) from pa where name = 'a'and id = 1", {{"1"}}},
  });
}

// For the key DEFAULT the first pair matches, so to_number(k) must not run, as it would fail on
// that text. The sorted result 0, 7, 42 is the order of numbers; as texts 42 would come before 7.
// A null search value matches a null, unlike =, so the root yields 'root', while row 4, whose
// parent is 2, matches nothing.
TEST_F(Rewrite, DecodeEvaluatesOnlyTheChosenResult) {
  check({
      {"TO_NUMBER of the text that matched first is never run",
       "select decode(k, 'DEFAULT', 0, to_number(k)) as n from texts order by 1", {{"0"}, {"7"}, {"42"}}},
      {"nested",
       "select decode(id, 1, decode(name, 'a', 'one-a', 'one'), 2, 'two', decode(id, 3, 'three')) d from pa "
       "order by id",
       {{"one-a"}, {"two"}, {"three"}}},
      {"null matches null, no default gives null",
       "select decode(parent, null, 'root', 1, 'child of 1') from tree where id in (1, 2, 4) order by id",
       {{"root"}, {"child of 1"}, {"<null>"}}},
      {"in a condition", "select count(*) from pb where decode(kind, 'X', 1, 'Y', 2) = 2", {{"2"}}},
  });
}

TEST_F(Rewrite, RewrittenSelectItemsKeepTheirVendorNames) {
  OCIStmt* st = c.prepare("select decode(1, 1, 'a') , 'x' || 'y', sysdate - 1 d from dual");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
      << errText(c.err);
  std::vector<std::string> names;
  for (ub4 i = 1; i <= 3; i++) {
    void* p = nullptr;
    ASSERT_EQ(c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, i), OCI_SUCCESS);
    OraText* name = nullptr;
    ub4 len = 0;
    c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &len, OCI_ATTR_NAME, c.err);
    // The name comes as a pointer and a length, so the string is built from both and does not rely
    // on a closing zero.
    names.emplace_back(reinterpret_cast<const char*>(name), len);
  }
  // Without an alias the name is the text of the expression, blanks removed and upper case outside
  // the quotes, so 'a' keeps its small letter. The third item has an alias, and d becomes D.
  EXPECT_EQ(names, (std::vector<std::string>{"DECODE(1,1,'a')", "'x'||'y'", "D"}));
}

// In the outer join the marked condition looks for 'PK_' || user, that is PK_SCOTT. Reading
// OTHER's table there would give a null, since its keys are PK_OTHER and UK_OTHER.
TEST_F(Rewrite, UserAndSchemaPrefixedWorkTables) {
  check({
      {"USER as a value and in a condition", "select user from dual where user = 'SCOTT'", {{"SCOTT"}}},
      {"the logged-on user's work table by prefix",
       "select t4.constraint_name from scott.APLDDT03 t4", {{"PK_SCOTT"}}},
      {"another schema's work table by prefix",
       "select count(*) from OTHER.APLDDT03 t4 where t4.constraint_name like '%OTHER'", {{"2"}}},
      {"prefixed in an outer join",
       "select a.id, t4.constraint_name from pa a, scott.aplddt03 t4 where t4.constraint_name (+) = "
       "'PK_' || user and a.id = 1",
       {{"1", "PK_SCOTT"}}},
  });
}

}  // namespace
