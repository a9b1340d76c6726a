// Stand-in client library: the SORTING blocks of the unload engine. The
// sort-key block fills the work package's collections (per session) with
// each selected table's primary key, else its first unique key by name,
// and that key's columns in order; the two pop blocks take the first
// element out per execute, ORA-01403 when none is left.
#include "ociClient.h"
#include "ulxSql/cAplddSql.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {
using namespace ocitest;

// c1 sorts by table name, then by cons_type_id (P is 1, U is 2), then by constraint name, so the
// first row of a table is the key wanted and l$last_table_name skips its further rows. Starting
// that variable at ' ' lets the first table through. Both collections are emptied before the loop
// and the tail counters start at 0, so a selection without keys reports 0 and 0.
const char kSortKeyFmt[] =
    "declare cursor c1 ( p_owner in %s.APLDDT03.owner%%type ) is select t2.table_name , decode(t2.constra"
    "int_type,'P',1,'U',2,0) as cons_type_id , t2.constraint_name from %s.APLDDT01 t1 , %s.APLDDT03 t2 wh"
    "ere t2.owner = p_owner and t2.table_name = t1.table_name and t2.constraint_type in ('P','U') order b"
    "y 1, 2, 3 ; cursor c2 ( p_owner in all_cons_columns.owner%%type, p_table_name in all_cons_columns.ta"
    "ble_name%%type, p_constraint_name in all_cons_columns.constraint_name%%type ) is select table_name, "
    "column_name from all_cons_columns where owner = p_owner and table_name = p_table_name and constraint"
    "_name = p_constraint_name order by position ; l$last_table_name %s.APLDDT01.table_name%%type := ' ';"
    " l$tail_c1022 binary_integer default 0; l$tail_c1023 binary_integer default 0; begin %s.APLDDP01.l$c"
    "1022.delete; %s.APLDDP01.l$c1023.delete; for r1 in c1 (:b_src_user) loop if r1.table_name != l$last_"
    "table_name then l$tail_c1022 := %s.APLDDP01.l$c1022.count + 1; %s.APLDDP01.l$c1022 (l$tail_c1022) :="
    " r1; for r2 in c2 (:b_src_user, r1.table_name, r1.constraint_name) loop l$tail_c1023 := %s.APLDDP01."
    "l$c1023.count + 1; %s.APLDDP01.l$c1023 (l$tail_c1023) := r2; end loop; end if;l$last_table_name := r"
    "1.table_name;end loop; :b_row_count_c1022 := l$tail_c1022; :b_row_count_c1023 := l$tail_c1023; end; ";

// first gives the lowest index still present and delete leaves the other indexes as they are, so
// repeated executes walk the keys in fill order without renumbering. The package has no schema
// prefix here and is resolved from the connected session, while the fill block spells the schema
// out.
const char kPop1022[] =
    "declare l$head binary_integer;begin l$head := APLDDP01.l$c1022.first;:b_table_name := "
    "APLDDP01.l$c1022(l$head).table_name;:b_cons_type_id := APLDDP01.l$c1022(l$head).cons_type_id;"
    ":b_constraint_name := APLDDP01.l$c1022(l$head).constraint_name;APLDDP01.l$c1022.delete(l$head);end;";
// The columns of all tables lie in one flat collection; table_name comes back with each column so
// that the caller can tell where one table's key ends and the next begins.
const char kPop1023[] =
    "declare l$head binary_integer;begin l$head := APLDDP01.l$c1023.first;:b_table_name := "
    "APLDDP01.l$c1023(l$head).table_name;:b_column_name := APLDDP01.l$c1023(l$head).column_name;"
    "APLDDP01.l$c1023.delete(l$head);end;";

// The format holds ten %s, so ten schema arguments must follow; adding or removing one in the text
// means changing the call too, as snprintf cannot notice a missing argument.
std::string sortKeySql() {
  std::vector<char> buf(8192);
  // every %s is the work schema; %% stands for one percent sign
  snprintf(buf.data(), buf.size(), kSortKeyFmt, "SCOTT", "SCOTT", "SCOTT", "SCOTT", "SCOTT", "SCOTT", "SCOTT", "SCOTT",
           "SCOTT", "SCOTT");
  return buf.data();
}

// Every test gets its own database, session and filled work tables. A test calls fill before pop,
// because pop can only take what a fill in the same session has put into the package.
class Sorting : public ::testing::Test {
 protected:
  void SetUp() override {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    // Two keys over the same column: the primary key has to win, and the unique key must not add a
    // second entry for A.
    fx.table("SCOTT", "A").column("ID", "NUMBER", false).primaryKey("PK_A", {"ID"}).unique("UK_A", {"ID"});
    // UK_B2 is declared first but sorts after UK_B1, so declaration order would give the wrong
    // key. It also has two columns against one, which would raise the column count from 4 to 5.
    fx.table("SCOTT", "B")
        .column("X", "NUMBER")
        .column("Y", "NUMBER")
        .column("Z", "NUMBER")
        .unique("UK_B2", {"X", "Y"})
        .unique("UK_B1", {"Z"});
    // C is selected but has no key, so the join in c1 yields no row for it and it is missing from
    // both collections.
    fx.table("SCOTT", "C").column("V", "NUMBER");
    // The key lists K2 before K1, the reverse of the table's column order, so only sorting by
    // position gives the expected sequence.
    fx.table("SCOTT", "D")
        .column("K1", "NUMBER", false)
        .column("K2", "NUMBER", false)
        .primaryKey("PK_D", {"K2", "K1"});
    fx.table("SCOTT", "E").column("ID", "NUMBER", false).primaryKey("PK_E", {"ID"});  // not selected
    db = std::make_unique<Db>(fx);
    ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
    for (const char* s : {ulx::kszCreAplddt01, ulx::kszCreAplddt03})
      ASSERT_EQ(c.exec(s), OCI_SUCCESS) << errText(c.err);
    char pkg[4096];
    snprintf(pkg, sizeof pkg, ulx::kszCreAplddp01Fmt, "ulx 1.0 (c) notice");
    ASSERT_EQ(c.exec(pkg), OCI_SUCCESS) << errText(c.err);
    // E is left out here although its constraint is copied below with the others of SCOTT; only
    // the join on table_name in c1 keeps it out of the result.
    for (const char* t : {"A", "B", "C", "D"})
      ASSERT_EQ(c.exec(std::string("insert into APLDDT01 (table_name) values ('") + t + "')"), OCI_SUCCESS);
    // The insert names no target columns, so the select list has to follow the column order of
    // APLDDT03.
    ASSERT_EQ(c.exec("insert into APLDDT03 select owner, constraint_name, constraint_type, table_name, "
                     "search_condition, r_owner, r_constraint_name, delete_rule, status, deferrable, deferred, "
                     "validated, generated, index_owner, index_name from all_constraints where owner = 'SCOTT'"),
              OCI_SUCCESS)
        << errText(c.err);
    ASSERT_EQ(c.exec("commit"), OCI_SUCCESS);
  }
  // Runs the sort-key block; returns the two counts.
  std::pair<int, int> fill(Conn& k) {
    // OCI binds take addresses, so user, n1 and n2 must stay in scope until the execute below has
    // run.
    OCIStmt* st = k.prepare(sortKeySql());
    char user[31] = "SCOTT";
    // Starting at -1 tells a count that was never written from a real count of 0.
    int n1 = -1, n2 = -1;
    OCIBind* b = nullptr;
    k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_src_user", -1, user, sizeof user, SQLT_STR, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_row_count_c1022", -1, &n1, sizeof n1, SQLT_INT, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_row_count_c1023", -1, &n2, sizeof n2, SQLT_INT, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    // A gtest ASSERT returns without a value and would not compile in a function that returns a
    // pair, hence EXPECT; after a failure the counts are still returned.
    EXPECT_EQ(k.o().OCIStmtExecute(k.svc, st, k.err, 1, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(k.err);
    return {n1, n2};
  }
  // Pops one element of a collection; the status and its text fields.
  sword pop(Conn& k, bool keys, std::vector<std::string>& out) {
    // keys chooses the collection: true for the constraints, false for their columns. The binds
    // below must match the placeholders of the chosen block.
    OCIStmt* st = k.prepare(keys ? kPop1022 : kPop1023);
    char a[31] = "", b2[31] = "";
    unsigned type = 0;
    OCIBind* b = nullptr;
    k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_table_name", -1, a, sizeof a, SQLT_STR, nullptr, nullptr,
                        nullptr, 0, nullptr, OCI_DEFAULT);
    if (keys) {
      k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_cons_type_id", -1, &type, sizeof type, SQLT_UIN, nullptr,
                          nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
      k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_constraint_name", -1, b2, sizeof b2, SQLT_STR, nullptr,
                          nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    } else {
      k.o().OCIBindByName(st, &b, k.err, (const OraText*)":b_column_name", -1, b2, sizeof b2, SQLT_STR, nullptr,
                          nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    }
    sword rc = k.o().OCIStmtExecute(k.svc, st, k.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
    // out is filled after a failed execute as well, so callers check the status before they look
    // at the fields.
    out = keys ? std::vector<std::string>{a, std::to_string(type), b2} : std::vector<std::string>{a, b2};
    return rc;
  }
  // Members are destroyed in reverse order, so declaring db before c makes the connection go away
  // before its database.
  std::unique_ptr<Db> db;
  Conn c;
};

// Of the four selected tables A, B and D have a key, which makes 3 keys; their columns are ID, Z,
// K2 and K1, which makes 4.
TEST_F(Sorting, OneKeyPerTableAndItsColumnsInOrder) {
  EXPECT_EQ(fill(c), std::make_pair(3, 4));
  using V = std::vector<std::string>;
  V got;
  ASSERT_EQ(pop(c, true, got), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(got, (V{"A", "1", "PK_A"}));  // the primary key before the unique one
  ASSERT_EQ(pop(c, true, got), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(got, (V{"B", "2", "UK_B1"}));  // the first unique key by name
  ASSERT_EQ(pop(c, true, got), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(got, (V{"D", "1", "PK_D"}));
  // The three pops above emptied the key collection, so the fourth finds no element. The column
  // collection is separate and still full.
  EXPECT_EQ(pop(c, true, got), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1403) << errText(c.err);
  const V cols[] = {{"A", "ID"}, {"B", "Z"}, {"D", "K2"}, {"D", "K1"}};
  for (const V& want : cols) {
    ASSERT_EQ(pop(c, false, got), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(pop(c, false, got), OCI_ERROR);
}

// Package state belongs to the session; a new fill starts over.
TEST_F(Sorting, CollectionsAreSessionState) {
  EXPECT_EQ(fill(c), std::make_pair(3, 4));
  Conn other;
  ASSERT_EQ(other.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(other.err);
  std::vector<std::string> got;
  // The other session has the same user and database but has run no fill; a shared collection
  // would hand it A here.
  EXPECT_EQ(pop(other, true, got), OCI_ERROR);
  EXPECT_EQ(errCode(other.err), 1403) << errText(other.err);
  ASSERT_EQ(pop(c, true, got), OCI_SUCCESS) << errText(c.err);
  // The pop above left B and D at indexes 2 and 3, and all four columns. Without the deletes at
  // the start of the block the column count would now be 8 instead of 4.
  EXPECT_EQ(fill(c), std::make_pair(3, 4));
  // Getting A again shows that the fill restarted at index 1; leftovers from the first fill would
  // put B at the head.
  ASSERT_EQ(pop(c, true, got), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(got[0], "A");
}

}  // namespace
