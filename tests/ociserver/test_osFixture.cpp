// Fixture builder of the stand-in: one description fills the user tables
// and the data dictionary consistently, seen through the interface as the
// program sees them (USER_, ALL_ and DBA_ views).
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
using namespace ocitest;

using Rows = std::vector<std::vector<std::string>>;

// Shares its name with the builder class, which is therefore written ocifx::Fixture below. The
// tests use one common database, so a test that changes rows has to undo it.
class Fixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    // The second user owns objects of its own, so that the views can be checked from both sides.
    fx.user("OTHER", "pw");
    // One table that uses most of the builder: keys, a check, expression indexes, partitions,
    // comments and a disabled constraint. The tests below look for each of these in the dictionary
    // views.
    fx.table("SCOTT", "SALES")
        .column("ID", "NUMBER(10)", false)
        .column("SOLD", "DATE", false, "SYSDATE")
        .column("REGION", "VARCHAR2(10)")
        .column("NOTE", "CLOB")
        .primaryKey("PK_SALES", {"ID"})
        .unique("UK_SALES", {"REGION", "SOLD"})
        .check("CK_SALES_ID", "ID > 0")
        .index("IX_SALES_REGION", {"REGION DESC", "ID"})
        .index("IX_SALES_UPPER", {"UPPER(REGION)"})
        .partitionBy("RANGE", {"SOLD"})
        .partition("P2023", "TO_DATE(' 2024-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')")
        .partition("PMAX", "MAXVALUE")
        .comment("Sales of the year")
        .columnComment("REGION", "sales region")
        .disable("UK_SALES")
        .row({1LL, ocifx::date(2023, 5, 1), "NORTH", "a note"});
    // Exists to be absent from SCOTT's USER_ views and present in the ALL_ and DBA_ ones.
    fx.table("OTHER", "OWNED").column("X", "NUMBER").row({1LL});
    // The columns of the view are described by hand beside its query, with their types.
    fx.view("SCOTT", "V_EMP", "SELECT EMPNO, ENAME FROM EMP WHERE DEPTNO = 10",
            {{"EMPNO", "NUMBER(4)"}, {"ENAME", "VARCHAR2(10)"}});
    // Attributes are passed under the names of the dictionary columns in which they appear.
    fx.sequence("SCOTT", "EMP_SEQ", {{"LAST_NUMBER", 8000LL}, {"INCREMENT_BY", 10LL}});
    fx.synonym("OTHER", "EMP", "SCOTT", "EMP");
    // The lines are given in order and show up in USER_SOURCE numbered from 1.
    fx.source("SCOTT", "PKG", "PACKAGE", {"package pkg is", "end;"});
    fx.trigger("SCOTT", "TRG_EMP", "EMP", "DISABLED");
    fx.grant("SCOTT", "EMP", "OTHER", "SELECT");
    fx.sysPriv("OTHER", "SELECT ANY TABLE");
    fx.dependency("SCOTT", "V_EMP", "VIEW", "SCOTT", "EMP", "TABLE");
    // Adds a row straight to a dictionary view, with no table or other object described for it.
    fx.dictRow("ALL_MVIEWS", {{"OWNER", std::string("SCOTT")}, {"MVIEW_NAME", std::string("MV1")},
                              {"CONTAINER_NAME", std::string("MV1")}, {"BUILD_MODE", std::string("IMMEDIATE")}});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // Logs in as SCOTT, which decides what the USER_ views show in the tests.
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* Fixture::db = nullptr;

TEST_F(Fixture, TablesAndColumns) {
  // Results are compared as text, numbers included. NUM_ROWS matches the rows described: one for
  // SALES, twelve for EMP.
  EXPECT_EQ(c.query("select table_name, partitioned, num_rows from user_tables where table_name in "
                    "('EMP', 'SALES') order by 1"),
            (Rows{{"EMP", "NO", "12"}, {"SALES", "YES", "1"}}));
  // Nulls are turned into '-' so that they can be told from empty text. The numbers go through
  // to_char first, since nvl needs both arguments in one type.
  EXPECT_EQ(c.query("select column_name, data_type, data_length, nvl(to_char(data_precision), '-'), "
                    "nvl(to_char(data_scale), '-'), nullable, column_id, nvl(data_default, '-') "
                    "from user_tab_columns where table_name = 'SALES' order by column_id"),
            (Rows{{"ID", "NUMBER", "22", "10", "0", "N", "1", "-"},
                  {"SOLD", "DATE", "7", "-", "-", "N", "2", "SYSDATE"},
                  {"REGION", "VARCHAR2", "10", "-", "-", "Y", "3", "-"},
                  {"NOTE", "CLOB", "4000", "-", "-", "Y", "4", "-"}}));
  EXPECT_EQ(c.query("select comments from user_tab_comments where table_name = 'SALES'"),
            (Rows{{"Sales of the year"}}));
  // The filter leaves the one column that was given a comment.
  EXPECT_EQ(c.query("select column_name, comments from user_col_comments where table_name = 'SALES' "
                    "and comments is not null"),
            (Rows{{"REGION", "sales region"}}));
  // USER_ views show the session user's rows only; ALL_ and DBA_ show all
  EXPECT_EQ(c.scalar("select count(*) from user_tables where table_name = 'OWNED'"), "0");
  EXPECT_EQ(c.scalar("select owner from all_tables where table_name = 'OWNED'"), "OTHER");
  EXPECT_EQ(c.scalar("select count(*) from dba_tables where table_name = 'OWNED'"), "1");
}

TEST_F(Fixture, ConstraintsAndTheirIndexes) {
  // The filter on generated leaves out the not-null checks, whose names are not given in the
  // description.
  EXPECT_EQ(c.query("select constraint_name, constraint_type, nvl(r_constraint_name, '-'), status, generated "
                    "from user_constraints where table_name in ('EMP', 'SALES') and generated = 'USER NAME' "
                    "order by 1"),
            (Rows{{"CK_SALES_ID", "C", "-", "ENABLED", "USER NAME"},
                  {"FK_DEPTNO", "R", "PK_DEPT", "ENABLED", "USER NAME"},
                  {"PK_EMP", "P", "-", "ENABLED", "USER NAME"},
                  {"PK_SALES", "P", "-", "ENABLED", "USER NAME"},
                  {"UK_SALES", "U", "-", "DISABLED", "USER NAME"}}));
  // A column declared not null becomes a check constraint with a generated name. ID and SOLD are
  // the two such columns of SALES.
  EXPECT_EQ(c.query("select search_condition from user_constraints where table_name = 'SALES' "
                    "and generated = 'GENERATED NAME' order by 1"),
            (Rows{{"\"ID\" IS NOT NULL"}, {"\"SOLD\" IS NOT NULL"}}));
  // The position follows the order in the key, not in the table: REGION is the third column of
  // SALES and SOLD the second, yet REGION comes first.
  EXPECT_EQ(c.query("select column_name, position from user_cons_columns where constraint_name = 'UK_SALES' "
                    "order by position"),
            (Rows{{"REGION", "1"}, {"SOLD", "2"}}));
  // The disabled UK_SALES has no index, while the enabled primary key has a unique one. A
  // descending column is enough to make an index function-based.
  EXPECT_EQ(c.query("select index_name, uniqueness, index_type from user_indexes where table_name = 'SALES' "
                    "order by 1"),
            (Rows{{"IX_SALES_REGION", "NONUNIQUE", "FUNCTION-BASED NORMAL"},
                  {"IX_SALES_UPPER", "NONUNIQUE", "FUNCTION-BASED NORMAL"},
                  {"PK_SALES", "UNIQUE", "NORMAL"}}));
  // The DESC written after the column name in the description ends up in a column of its own.
  EXPECT_EQ(c.query("select column_position, descend from user_ind_columns where index_name = 'IX_SALES_REGION' "
                    "order by 1"),
            (Rows{{"1", "DESC"}, {"2", "ASC"}}));
  EXPECT_EQ(c.query("select column_expression from user_ind_expressions where index_name = 'IX_SALES_UPPER'"),
            (Rows{{"UPPER(REGION)"}}));
  // the disabled unique key is not enforced; the primary key is
  EXPECT_EQ(c.exec("insert into sales (id, sold, region) values (2, date '2023-05-01', 'NORTH')"), OCI_SUCCESS)
      << errText(c.err);
  // Repeats ID 2 of the insert before it but takes another date and region, so the primary key is
  // the one key it can violate. Error 1 is the unique constraint violation.
  EXPECT_EQ(c.exec("insert into sales (id, sold, region) values (2, date '2023-05-02', 'SOUTH')"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1);
  // Takes the first insert back, since the other tests read the same tables.
  c.exec("rollback");
}

TEST_F(Fixture, PartitionsLobsAndSegments) {
  EXPECT_EQ(c.query("select partitioning_type, partition_count, partitioning_key_count from user_part_tables "
                    "where table_name = 'SALES'"),
            (Rows{{"RANGE", "2", "1"}}));
  // The bound of a partition is shown as the text it was described with, not as a computed date.
  EXPECT_EQ(c.query("select partition_name, partition_position, high_value from user_tab_partitions "
                    "where table_name = 'SALES' order by partition_position"),
            (Rows{{"P2023", "1", "TO_DATE(' 2024-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')"},
                  {"PMAX", "2", "MAXVALUE"}}));
  EXPECT_EQ(c.query("select column_name from user_part_key_columns where name = 'SALES'"), (Rows{{"SOLD"}}));
  // Each partition is an object of its own, so the two partitions count as two.
  EXPECT_EQ(c.scalar("select count(*) from user_objects where object_name = 'SALES' and object_type = "
                     "'TABLE PARTITION'"),
            "2");
  EXPECT_EQ(c.scalar("select count(*) from user_lobs where table_name = 'SALES' and column_name = 'NOTE'"), "1");
  // Two segments, one for each partition, and none for the table as a whole.
  EXPECT_EQ(c.scalar("select count(*) from user_segments where segment_name = 'SALES'"), "2");
}

TEST_F(Fixture, OtherObjects) {
  EXPECT_EQ(c.query("select view_name, text from user_views"),
            (Rows{{"V_EMP", "SELECT EMPNO, ENAME FROM EMP WHERE DEPTNO = 10"}}));
  // The view can be queried as well as listed: three employees are in department 10.
  EXPECT_EQ(c.scalar("select count(*) from v_emp"), "3");
  EXPECT_EQ(c.query("select sequence_name, increment_by, last_number from user_sequences"),
            (Rows{{"EMP_SEQ", "10", "8000"}}));
  // SCOTT sees the synonym although OTHER owns it, because this is an ALL_ view.
  EXPECT_EQ(c.query("select owner, table_owner, table_name from all_synonyms where synonym_name = 'EMP'"),
            (Rows{{"OTHER", "SCOTT", "EMP"}}));
  EXPECT_EQ(c.query("select line, text from user_source where name = 'PKG' order by line"),
            (Rows{{"1", "package pkg is"}, {"2", "end;"}}));
  EXPECT_EQ(c.query("select trigger_name, status from user_triggers"), (Rows{{"TRG_EMP", "DISABLED"}}));
  EXPECT_EQ(c.query("select grantee, privilege from all_tab_privs where table_name = 'EMP'"),
            (Rows{{"OTHER", "SELECT"}}));
  EXPECT_EQ(c.query("select referenced_name from user_dependencies where name = 'V_EMP'"), (Rows{{"EMP"}}));
  // The row was added to ALL_MVIEWS and is found through the USER_ view, which picks it by its
  // owner.
  EXPECT_EQ(c.query("select mview_name, build_mode from user_mviews"), (Rows{{"MV1", "IMMEDIATE"}}));
  // SCOTT was granted no system privilege, so the list is empty; the one given to OTHER appears in
  // the second session below.
  EXPECT_EQ(c.scalar("select count(*) from session_privs"), "0");
  // A second session on the same database, logged in as the other user, gets its own contents from
  // the same views.
  Conn o;
  ASSERT_EQ(o.connect(db->alias(), "other", "pw"), OCI_SUCCESS);
  EXPECT_EQ(o.query("select privilege from session_privs"), (Rows{{"SELECT ANY TABLE"}}));
  EXPECT_EQ(o.query("select table_name from user_tables"), (Rows{{"OWNED"}}));
  EXPECT_EQ(o.scalar("select username from all_users where username = user"), "OTHER");
}

TEST(FixtureBuild, BadDescriptionsNameTheFile) {
  qmtest::tScratch dir;
  ocifx::Fixture fx;
  // Describing the broken key raises nothing yet, since this line is outside the try block. The
  // check happens in build(), when the tables are known.
  fx.table("A", "T").column("X", "NUMBER").foreignKey("FK", {"X"}, "MISSING", {"Y"});
  try {
    fx.build(dir.sFile("bad.db"));
    // Reached when build() returns normally, which would mean that the bad key went through.
    FAIL() << "a foreign key to a missing table was accepted";
  } catch (const std::runtime_error& e) {
    // The message has to name both the file and the constraint, so that whoever wrote the
    // description can find the mistake.
    EXPECT_NE(std::string(e.what()).find(dir.sFile("bad.db")), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("FK"), std::string::npos) << e.what();
  }
  ocifx::Fixture rows;
  // Two values for a table of one column.
  rows.table("A", "T").column("X", "NUMBER").row({1LL, 2LL});
  EXPECT_THROW(rows.build(dir.sFile("rows.db")), std::runtime_error);
  // The folder of the path does not exist, so the file cannot be created.
  EXPECT_THROW(ocifx::Fixture().build("/nonexistent/dir/x.db"), std::runtime_error);
}

TEST(FixtureBuild, DemoDatabaseOfTheCommand) {
  qmtest::tScratch dir;
  // OCIFIXTURE_MAKE is a string macro with the command's path. Its arguments are the database to
  // write, the alias file and the alias to enter there.
  std::string cmd = std::string(OCIFIXTURE_MAKE) + " " + dir.sFile("demo.db") + " " + dir.sFile("aliases") + " DEMO";
  ASSERT_EQ(system(cmd.c_str()), 0);
  // Set before connecting, so that DEMO is looked up in the alias file just written.
  qmtest::tEnvVar aliases("OCISERVER_ALIASES", dir.sFile("aliases"));
  Conn c;
  ASSERT_EQ(c.connect("DEMO", "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(c.scalar("select count(*) from emp"), "12");
  EXPECT_EQ(c.scalar("select dname from dept where deptno = 20"), "RESEARCH");
  // Called without arguments, the command has to report failure by its exit status; its output is
  // discarded.
  EXPECT_NE(system((std::string(OCIFIXTURE_MAKE) + " >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
