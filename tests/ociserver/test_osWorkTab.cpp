// Stand-in client library: the work tables and package of ulx (their DDL
// and dictionary rows), the package collections, the table-selection
// block, the outer-join queries of the reference rows, and the constraint
// switches with their violation checks, EXCEPTIONS rows and locks.
#include "ociClient.h"
#include "ociserver/fxWorkTab.h"
#include "ulxSql/cAplddSql.h"
#include "ulxSql/qmSwitchConsSql.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace osWorkTabTest {
using namespace ocitest;

// Executes a statement with string IN binds and one optional integer OUT
// bind; returns the status (errors are left in the connection's handle).
sword run(Conn& c, const std::string& sql, const std::map<std::string, std::string>& in,
          const char* outName = nullptr, sb4* out = nullptr) {
  // Binds go by name, so the order of the map does not matter. A failing bind ends the function
  // with its status, and the statement is not executed.
  OCIStmt* st = c.prepare(sql);
  std::vector<std::string> vals;
  // OCI keeps the addresses of these strings until the execution. Without the reserve, a growing
  // vector would move them and leave the earlier binds pointing at freed memory.
  vals.reserve(in.size());
  for (const auto& b : in) {
    vals.push_back(b.second);
    OCIBind* bh = nullptr;
    // The length includes the terminating zero, as SQLT_STR expects; an empty value is thus bound
    // with length 1.
    sword rc = c.o().OCIBindByName(st, &bh, c.err, (const OraText*)b.first.c_str(), (sb4)b.first.size(),
                                   (void*)vals.back().c_str(), (sb4)vals.back().size() + 1, SQLT_STR, nullptr,
                                   nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (rc != OCI_SUCCESS) return rc;
  }
  if (outName) {
    OCIBind* bh = nullptr;
    sword rc = c.o().OCIBindByName(st, &bh, c.err, (const OraText*)outName, (sb4)strlen(outName), out, sizeof *out,
                                   SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    if (rc != OCI_SUCCESS) return rc;
  }
  return c.o().OCIStmtExecute(c.svc, st, c.err, 1, 0, nullptr, nullptr, OCI_DEFAULT);
}

// The package source is a printf format whose one argument is the notice text. A source longer
// than the buffer would be cut without an error.
std::string packageText() {
  char buf[4096];
  snprintf(buf, sizeof buf, ulx::kszCreAplddp01Fmt, "ulx 1.0 (c) notice");
  return buf;
}

// Turns each doubled percent sign into a single one, as printf would, but without needing
// arguments: 'A%%' becomes 'A%'. A percent sign standing alone is copied as it is.
std::string enableBlock() {
  std::string out;
  for (const char* p = ulx::kszConsEnableBlockFmt; *p; p++) {
    out += *p;
    if (p[0] == '%' && p[1] == '%') p++;
  }
  return out;
}

// The format has three slots for optional parts of the block. With all set to false they stay
// empty, and the steps that drop tables such as overflow segments and temporary tables are
// missing.
std::string selectBlock(bool all) {
  std::vector<char> buf(8192);
  snprintf(buf.data(), buf.size(), ulx::kszSelectTablesFmt, all ? ulx::kszSelectTables0800 : "",
           all ? ulx::kszSelectTables0900 : "", all ? ulx::kszSelectTables1000 : "");
  return buf.data();
}

// The collection's name is an identifier and cannot be a bind variable, so it is written into the
// text, twice. The table name to store remains a bind.
std::string storeText(const char* var) {
  char buf[256];
  snprintf(buf, sizeof buf, ulx::kszStorePlsArrayFmt, var, var);
  return buf;
}

// Run from first to last: a table has to exist before its indexes, else the index statement fails
// with 942. The package is created separately because its text must be formatted first.
const char* const kInstall[] = {ulx::kszCreAplddt01,     ulx::kszCreAplddt02, ulx::kszCreAplddt03,
                                ulx::kszCreAplddt03Ie01, ulx::kszCreAplddt03Ie02, ulx::kszCreAplddt04,
                                ulx::kszCreAplddt04Ie01};

// The tables added to SCOTT each try one selection rule: a name to exclude, a snapshot prefix, an
// overflow segment, a temporary table, a name in mixed case, and one that contains a real percent
// sign. Tests compare exact counts, so a further EMP table here would change them.
ocifx::Fixture schema() {
  ocifx::Fixture fx = baseFixture();
  ocifx::addWorkTabObjects(fx);
  ocifx::addExceptionsTable(fx);
  fx.table("SCOTT", "EMP_HIST").column("EMPNO", "NUMBER(4)");
  fx.table("SCOTT", "SNAP$_EMP").column("EMPNO", "NUMBER(4)");
  fx.table("SCOTT", "EMP_OVF").column("X", "NUMBER").attrs({{"IOT_TYPE", std::string("IOT_OVERFLOW")}});
  fx.table("SCOTT", "EMP_TMP").column("X", "NUMBER").attrs({{"TEMPORARY", std::string("Y")}});
  // The key can exist over the repeated 1 because it is disabled. Enabling it must fail and report
  // two rows.
  fx.table("SCOTT", "WT_DUP")
      .column("K", "NUMBER(4)")
      .unique("WT_DUP_UK01", {"K"})
      .disable("WT_DUP_UK01")
      .rows({{1LL}, {1LL}, {2LL}});
  fx.table("SCOTT", "Emp_Mixed").column("X", "NUMBER");
  fx.table("SCOTT", "EMP_X%").column("X", "NUMBER");
  return fx;
}

// Each test gets a database of its own, since installing and switching constraints changes it for
// good. Tests that need the work tables call install first; those about missing objects leave it
// out.
class WorkTab : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<Db>(schema());
    ASSERT_EQ(a.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(a.err);
  }
  void install(Conn& c) {
    for (const char* s : kInstall) ASSERT_EQ(c.exec(s), OCI_SUCCESS) << s << "\n" << errText(c.err);
    ASSERT_EQ(c.exec(packageText()), OCI_SUCCESS) << errText(c.err);
  }
  // Each call adds one more entry to the session's collection, so a test builds its list by
  // calling it repeatedly.
  void store(Conn& c, const char* var, const std::string& name) {
    ASSERT_EQ(run(c, storeText(var), {{":b_table_name", name}}), OCI_SUCCESS) << errText(c.err);
  }
  // Runs the selection block; returns the count it reports (-1 on failure).
  sb4 select(Conn& c, bool all = true) {
    sb4 n = -1;
    sword rc = run(c, selectBlock(all), {{":b_src_user", "SCOTT"}}, ":b_num_tabs", &n);
    EXPECT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    return n;
  }
  // Copies the constraint catalogue into APLDDT03 (what the merge does).
  void fillConstraints(Conn& c) {
    // Emptying the table first allows a second call after constraints have changed. The insert
    // names no target columns, so the select list must keep the column order of APLDDT03.
    ASSERT_EQ(c.exec("delete from APLDDT03"), OCI_SUCCESS) << errText(c.err);
    ASSERT_EQ(c.exec("insert into APLDDT03 select owner, constraint_name, constraint_type, table_name, "
                     "search_condition, r_owner, r_constraint_name, delete_rule, status, deferrable, deferred, "
                     "validated, generated, index_owner, index_name from all_constraints where owner = 'SCOTT'"),
              OCI_SUCCESS)
        << errText(c.err);
    ASSERT_EQ(c.exec("commit"), OCI_SUCCESS);
  }
  std::string status(Conn& c, const std::string& cons) {
    return c.scalar("select status from all_constraints where owner = 'SCOTT' and constraint_name = '" + cons + "'");
  }
  // Declared before the connection: members are destroyed in reverse order, so the connection goes
  // first, while its database still exists.
  std::unique_ptr<Db> db;
  Conn a;
};

TEST_F(WorkTab, InstallCreatesObjectsWithDictionaryRows) {
  install(a);
  auto rows = a.query(
      "select object_type, object_name from all_objects where owner = 'SCOTT' and object_name like 'APLDD%' "
      "and object_type not in ('TRIGGER','INDEX','PACKAGE BODY') order by 1, 2");
  std::vector<std::vector<std::string>> want = {{"PACKAGE", "APLDDP01"},
                                                {"TABLE", "APLDDT01"},
                                                {"TABLE", "APLDDT02"},
                                                {"TABLE", "APLDDT03"},
                                                {"TABLE", "APLDDT04"}};
  EXPECT_EQ(rows, want);
  EXPECT_EQ(a.scalar("select count(*) from all_indexes where owner = 'SCOTT' and index_name like 'APLDDT%'"), "6");
  EXPECT_EQ(a.scalar("select count(*) from all_constraints where owner = 'SCOTT' and table_name = 'APLDDT01'"),
            "3");  // key, check and the NOT NULL of data_fmt
  // the tables work: default values and keys
  ASSERT_EQ(a.exec("insert into APLDDT01 (table_name) values ('X')"), OCI_SUCCESS) << errText(a.err);
  // The row gave just a name, so the 0 comes from the column's default. Inserting the same name
  // again must hit the key.
  EXPECT_EQ(a.scalar("select data_fmt from APLDDT01"), "0");
  EXPECT_EQ(a.exec("insert into APLDDT01 (table_name) values ('X')"), OCI_ERROR);
  // created since a moment before the install
  EXPECT_EQ(a.scalar("select count(*) from all_objects where owner = 'SCOTT' and created >= sysdate - 1/1440 "
                     "and object_name like 'APLDD%'"),
            "11");  // four tables, six indexes, the package
}

// Each release's dictionary has its own columns: the install writes the
// ones the release has, and the selection block of that release runs.
TEST(WorkTabRelease, InstallWritesTheColumnsOfTheFixturesRelease) {
  // A column is written as view and name joined by a dot, which the lambda below takes apart.
  struct {
    const char* release;
    std::vector<const char*> absent;   // columns the release lacks (ORA-00904)
    std::vector<const char*> present;  // columns the install fills
  } cases[] = {
      {"0801", {"all_tables.compression", "all_tables.dropped", "all_constraints.index_name", "all_indexes.visibility"},
       {"all_tables.row_movement"}},
      {"0902", {"all_tables.dropped", "all_tables.read_only", "all_indexes.dropped"},
       {"all_tables.compression", "all_constraints.index_name"}},
      {"1101", {}, {"all_tables.dropped", "all_tables.read_only", "all_indexes.visibility", "all_indexes.dropped"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.release);
    ocifx::Fixture fx = schema();
    fx.release(k.release);
    Db db(fx);
    Conn a;
    ASSERT_EQ(a.connect(db.alias(), "scott", "tiger"), OCI_SUCCESS) << errText(a.err);
    for (const char* sql : kInstall) ASSERT_EQ(a.exec(sql), OCI_SUCCESS) << sql << "\n" << errText(a.err);
    // For all_tables.dropped this builds a count of dropped from all_tables for the row of
    // APLDDT01. Counting a column ignores nulls, so the answer 1 shows both that the row is there
    // and that the install filled the column. A column the release lacks fails with 904 instead.
    auto where = [](const std::string& col) {
      std::string view = col.substr(0, col.find('.'));
      std::string name = view == "all_indexes" ? "index_name = 'APLDDT03_IE01'"
                         : view == "all_constraints" ? "table_name = 'APLDDT01' and constraint_type = 'P'"
                                                     : "table_name = 'APLDDT01'";
      return "select count(" + col.substr(col.find('.') + 1) + ") from " + view + " where owner = 'SCOTT' and " + name;
    };
    for (const char* col : k.absent) {
      EXPECT_EQ(a.exec(where(col)), OCI_ERROR) << col;
      EXPECT_EQ(errCode(a.err), 904) << col << ": " << errText(a.err);
    }
    for (const char* col : k.present) EXPECT_EQ(a.scalar(where(col)), "1") << col;
  }
}

// The names the server gives the NOT NULL constraints of new tables never
// meet the names of a fixture's own: with over 2,000 such names in the
// fixture the count-based number would land among them.
TEST(WorkTabNames, NewConstraintNamesNeverMeetTheFixtures) {
  ocifx::Fixture fx = schema();
  // 30 tables of 70 columns that refuse nulls give 2,100 constraints that need names.
  for (int t = 0; t < 30; t++) {
    ocifx::Table& tab = fx.table("SCOTT", "NN_" + std::to_string(t));
    for (int c = 0; c < 70; c++) tab.column("C" + std::to_string(c), "NUMBER", false);
  }
  Db db(fx);
  Conn a;
  ASSERT_EQ(a.connect(db.alias(), "scott", "tiger"), OCI_SUCCESS) << errText(a.err);
  // The escape makes the underscore literal, so it cannot match just any character after SYS.
  std::string before = a.scalar("select count(*) from all_constraints where constraint_name like 'SYS\\_C%' escape '\\'");
  for (const char* sql : kInstall) ASSERT_EQ(a.exec(sql), OCI_SUCCESS) << sql << "\n" << errText(a.err);
  // The number must have grown: if the install had added no such constraint, the search for
  // duplicates below would prove nothing.
  EXPECT_GT(std::stoi(a.scalar("select count(*) from all_constraints where constraint_name like 'SYS\\_C%' escape "
                               "'\\'")),
            std::stoi(before));
  EXPECT_EQ(a.scalar("select count(*) from (select owner, constraint_name from all_constraints "
                     "group by owner, constraint_name having count(*) > 1)"),
            "0");
  EXPECT_EQ(a.scalar("select count(*) from all_constraints where owner = 'SCOTT' and table_name = 'APLDDT01'"), "3");
}

// Error 955 means that the name is taken. The package reports it too, so its statement does not
// replace an existing package.
TEST_F(WorkTab, SecondInstallFailsAtFirstStatement) {
  install(a);
  EXPECT_EQ(a.exec(ulx::kszCreAplddt01), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 955);
  EXPECT_EQ(a.exec(packageText()), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 955);
}

TEST_F(WorkTab, IndexWithoutItsTableFails) {
  EXPECT_EQ(a.exec(ulx::kszCreAplddt03Ie01), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 942);
}

// Before the install the block does not compile, as its package is unknown: 6550 with PLS-00201 in
// the text. Afterwards 30 characters fit an element, and 31 raise the value error 6502.
TEST_F(WorkTab, PackageCollectionsNeedThePackageAndFitThirtyBytes) {
  EXPECT_EQ(run(a, storeText("arr_table_name"), {{":b_table_name", "EMP"}}), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 6550);
  EXPECT_NE(errText(a.err).find("PLS-00201"), std::string::npos) << errText(a.err);
  install(a);
  store(a, "arr_table_name", std::string(30, 'X'));
  EXPECT_EQ(run(a, storeText("arr_table_name"), {{":b_table_name", std::string(31, 'X')}}), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 6502);
}

TEST_F(WorkTab, SelectionTakesFixesAndLeavesOut) {
  install(a);
  store(a, "arr_table_name", "EMP%");
  store(a, "arr_table_name", "DEPT");
  store(a, "arr_table_name", "SNAP$%");
  store(a, "arr_table_name", "APLDDT%");
  store(a, "arr_fixed_name", "DEPT");
  // The backslash makes the underscore literal, so the pattern excludes EMP_HIST and nothing else.
  // DEPT stands both in the list of names and in the fixed list, which is why its data_fmt is 1
  // below.
  store(a, "arr_excpt_name", "EMP\\_HIST");
  EXPECT_EQ(select(a), 3);
  auto rows = a.query("select table_name, data_fmt from APLDDT01 order by 1");
  // EMP_OVF (overflow), EMP_TMP (temporary), EMP_HIST (left out), SNAP$,
  // the work tables and Emp_Mixed (LIKE is case-sensitive) are not taken
  std::vector<std::vector<std::string>> want = {{"DEPT", "1"}, {"EMP", "0"}, {"EMP_X%", "0"}};
  EXPECT_EQ(rows, want);
}

// The escaped underscore keeps EMP itself out. The overflow and temporary tables now count,
// because the steps that would remove them are not in the block.
TEST_F(WorkTab, SelectionWithoutCompatibilityDeletesKeepsOverflowAndTemporary) {
  install(a);
  store(a, "arr_table_name", "EMP\\_%");
  EXPECT_EQ(select(a, false), 4);  // EMP_HIST, EMP_OVF, EMP_TMP, EMP_X%
}

TEST_F(WorkTab, SelectionEscapesAndCollectionsAreSessionState) {
  install(a);
  // With both wildcards escaped, the pattern is the literal name EMP_X% and finds that one table.
  store(a, "arr_table_name", "EMP\\_X\\%");
  EXPECT_EQ(select(a), 1);
  // Ends a's transaction before b runs the same block on the same work tables; b commits for the
  // same reason before a goes on.
  ASSERT_EQ(a.exec("commit"), OCI_SUCCESS);
  Conn b;
  ASSERT_EQ(b.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  EXPECT_EQ(select(b), 0);  // b stored nothing
  ASSERT_EQ(b.exec("commit"), OCI_SUCCESS);
  // A backslash before X is no valid escape, so the block fails as a whole with 1424.
  store(a, "arr_table_name", "EMP\\X");
  sb4 n = -1;
  EXPECT_EQ(run(a, selectBlock(true), {{":b_src_user", "SCOTT"}}, ":b_num_tabs", &n), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 1424);
}

TEST_F(WorkTab, ForeignKeyRowsRunAsOuterJoin) {
  install(a);
  store(a, "arr_table_name", "WT\\_%");
  ASSERT_EQ(select(a), 11);
  fillConstraints(a);
  char sql[4096];
  // This text is a printf format, so its own percent signs are doubled. Those in the arguments,
  // such as 'WT%', are not, because printf copies arguments unchanged.
  snprintf(sql, sizeof sql,
           "select distinct tb.table_name, 'TABLE', rf.r_table_name, rf.r_object_type, rf.status from all_tables "
           "tb, ( select /*+ ordered */ fk.table_name , ak.table_name as r_table_name , 'TABLE' as r_object_type , "
           "decode(fk.status,'ENABLED','VALID','INVALID') as status from APLDDT03 fk , APLDDT03 ak where fk.owner = "
           ":b_src_user and fk.constraint_type = 'R' and ak.constraint_type in ('P', 'U') and ak.owner = fk.r_owner "
           "and ak.constraint_name = fk.r_constraint_name and fk.table_name != ak.table_name ) rf where tb.owner = "
           ":b_src_user and tb.table_name not like 'MLOG$%%' and tb.table_name not like 'SNAP$%%' and "
           "tb.table_name not like 'RUPD$%%' and tb.table_name not like 'USLOG$%%' and tb.table_name not like "
           "'APLDDT__' and rf.table_name (+) = tb.table_name %s %s %s ",
           "", "and tb.dropped = 'NO' and tb.temporary = 'N' ", "and tb.table_name like 'WT%' ");
  // run through a scalar-free path: count rows per shape
  OCIStmt* st = a.prepare(sql);
  OCIBind* bh = nullptr;
  char user[] = "SCOTT";
  // The length 11 counts the colon. The variable stands twice in the statement, and one bind by
  // name serves both places.
  ASSERT_EQ(a.o().OCIBindByName(st, &bh, a.err, (const OraText*)":b_src_user", 11, user, sizeof user, SQLT_STR,
                                nullptr, nullptr, nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Zero iterations execute the query without fetching; the output columns are defined afterwards
  // and filled by the fetch loop.
  ASSERT_EQ(a.o().OCIStmtExecute(a.svc, st, a.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(a.err);
  char c1[64], c3[64], c5[64];
  sb2 i3 = 0, i5 = 0;
  OCIDefine* d = nullptr;
  // Columns 3 and 5 need indicators, as the outer join leaves them null for a table without a
  // reference. Column 1 comes from the driving table and has none. Columns 2 and 4 are not read.
  a.o().OCIDefineByPos(st, &d, a.err, 1, c1, sizeof c1, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  a.o().OCIDefineByPos(st, &d, a.err, 3, c3, sizeof c3, SQLT_STR, &i3, nullptr, nullptr, OCI_DEFAULT);
  a.o().OCIDefineByPos(st, &d, a.err, 5, c5, sizeof c5, SQLT_STR, &i5, nullptr, nullptr, OCI_DEFAULT);
  std::map<std::string, std::string> links;
  // Rows are appended per table, so a surplus row would lengthen the text and fail the exact
  // comparisons below.
  while (a.o().OCIStmtFetch2(st, a.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS)
    links[c1] += std::string(i3 ? "-" : c3) + "/" + (i5 ? "-" : c5) + " ";
  EXPECT_EQ(links["WT_REGION"], "-/- ");
  EXPECT_EQ(links["WT_COUNTRY"], "WT_REGION/VALID ");
  EXPECT_EQ(links["WT_SALE"], "WT_STORE/INVALID ");  // a disabled key
  EXPECT_EQ(links["WT_A"], "WT_B/VALID ");
  EXPECT_EQ(links["WT_LONE"], "-/- ");
  // Looking up a missing name with brackets adds it to the map, so this size also guards the
  // checks above. It equals the number of tables selected at the start.
  EXPECT_EQ(links.size(), 11u);
}

TEST_F(WorkTab, DisableThenEnableAroundABrokenForeignKey) {
  install(a);
  fillConstraints(a);
  ASSERT_EQ(run(a, ulx::kszConsDisableBlock, {{":b_src_user", "SCOTT"}}), OCI_SUCCESS) << errText(a.err);
  EXPECT_EQ(status(a, "WT_CITY_FK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_REGION_CK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_CITY_UK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_IOT_PK"), "ENABLED");  // index-organized: left alone
  // NOT NULL constraints are recognised by their condition and must remain enabled, so the count
  // of disabled ones is 0.
  EXPECT_EQ(a.scalar("select count(*) from all_constraints where owner = 'SCOTT' and search_condition like "
                     "'%IS NOT NULL' and status = 'DISABLED'"),
            "0");
  EXPECT_EQ(a.scalar("select status from all_triggers where trigger_name = 'WT_STORE_TRG'"), "DISABLED");
  // a load that breaks a foreign key and a check
  ASSERT_EQ(a.exec("insert into wt_city values (300, 99, 'NOWHERE')"), OCI_SUCCESS) << errText(a.err);
  ASSERT_EQ(a.exec("insert into wt_region values (-1, 'BAD')"), OCI_SUCCESS) << errText(a.err);
  ASSERT_EQ(a.exec("commit"), OCI_SUCCESS);
  // The copy still holds the states from before the disabling, so it is taken again for the enable
  // block to work from.
  fillConstraints(a);
  ASSERT_EQ(a.exec(enableBlock()), OCI_ERROR);  // :b_src_user unbound
  EXPECT_EQ(errCode(a.err), 1008);
  // The block succeeds even though some constraints cannot be enabled: those remain disabled and
  // their rows go to EXCEPTIONS, while the others are enabled.
  ASSERT_EQ(run(a, enableBlock(), {{":b_src_user", "SCOTT"}}), OCI_SUCCESS) << errText(a.err);
  EXPECT_EQ(status(a, "WT_CITY_FK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_REGION_CK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_DUP_UK01"), "DISABLED");
  EXPECT_EQ(status(a, "WT_COUNTRY_FK01"), "ENABLED");
  EXPECT_EQ(status(a, "WT_SALE_FK01"), "ENABLED");  // disabled before: enabled too
  EXPECT_EQ(a.scalar("select status from all_triggers where trigger_name = 'WT_STORE_TRG'"), "ENABLED");
  // CONSTRAINT is a reserved word and has to be quoted as a column name. WT_DUP appears twice
  // because each of the two rows sharing a value is reported.
  auto rows = a.query("select owner, table_name, \"CONSTRAINT\" from exceptions order by 3");
  std::vector<std::vector<std::string>> want = {{"SCOTT", "WT_CITY", "WT_CITY_FK01"},
                                                {"SCOTT", "WT_DUP", "WT_DUP_UK01"},
                                                {"SCOTT", "WT_DUP", "WT_DUP_UK01"},
                                                {"SCOTT", "WT_REGION", "WT_REGION_CK01"}};
  EXPECT_EQ(rows, want);
  // A rowid in its extended text form has 18 characters.
  EXPECT_EQ(a.scalar("select length(row_id) from exceptions where \"CONSTRAINT\" = 'WT_CITY_FK01'"), "18");
}

TEST_F(WorkTab, EnableReportsDuplicateKeys) {
  install(a);
  // WT_DUP's key is disabled in the fixture and its rows repeat a value
  EXPECT_EQ(a.exec("alter table \"SCOTT\".\"WT_DUP\" enable constraint \"WT_DUP_UK01\" exceptions into exceptions"),
            OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 2437);
  EXPECT_EQ(a.scalar("select count(*) from exceptions where \"CONSTRAINT\" = 'WT_DUP_UK01'"), "2");
  EXPECT_EQ(status(a, "WT_DUP_UK01"), "DISABLED");
  EXPECT_EQ(a.exec("alter table wt_city disable constraint no_such"), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 2431);
  EXPECT_EQ(a.exec("alter trigger no_such enable"), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 4080);
}

// Without the work tables the block stops with 942, and the trigger must not have been switched
// off by then.
TEST_F(WorkTab, BlocksNeedTheWorkTables) {
  EXPECT_EQ(run(a, ulx::kszConsDisableBlock, {{":b_src_user", "SCOTT"}}), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 942);
  EXPECT_EQ(a.scalar("select status from all_triggers where trigger_name = 'WT_STORE_TRG'"), "ENABLED");
}

// The count of the threshold pass, as the selection module sends it.
TEST_F(WorkTab, CountBlockMarksTablesBelowTheThreshold) {
  // A table is marked when it has fewer rows than the limit: WT_REGION passes at 2 and is marked
  // at 3, so it holds two rows. An empty table is marked at limit 1, and so is one that does not
  // exist, without an error.
  const struct {
    const char* table;
    const char* limit;
    sb4 deleted;
  } cases[] = {{"WT_REGION", "2", 0}, {"WT_REGION", "3", 1}, {"WT_LONE", "1", 1}, {"NO_SUCH", "1", 1}};
  for (const auto& c : cases) {
    char sql[1024];
    snprintf(sql, sizeof sql, ulx::kszCountRowsFmt, "SCOTT", c.table);
    // Starts at -1, so an answer the block never wrote cannot pass for 0 or 1.
    sb4 deleted = -1;
    ASSERT_EQ(run(a, sql, {{":b_num_rows", c.limit}}, ":b_deleted", &deleted), OCI_SUCCESS) << errText(a.err);
    EXPECT_EQ(deleted, c.deleted) << c.table << " " << c.limit;
  }
}

TEST_F(WorkTab, LockOnExceptionsHeldByAnotherSessionIsBusy) {
  install(a);
  Conn b;
  ASSERT_EQ(b.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS);
  ASSERT_EQ(b.exec("lock table exceptions in share mode nowait"), OCI_SUCCESS) << errText(b.err);
  EXPECT_EQ(a.exec("lock table exceptions in share mode nowait"), OCI_ERROR);
  EXPECT_EQ(errCode(a.err), 54);
  // Table locks last until the transaction ends, so b's commit is what lets the same statement
  // succeed for a.
  ASSERT_EQ(b.exec("commit"), OCI_SUCCESS);
  EXPECT_EQ(a.exec("lock table exceptions in share mode nowait"), OCI_SUCCESS) << errText(a.err);
}

}  // namespace osWorkTabTest
