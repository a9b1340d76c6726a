// Stand-in client library: the statements of the load side's SQL scripts,
// acting on the dictionary and on SQLite as the server's DDL would:
// constraint switches with VALIDATE/NOVALIDATE, DROP INDEX and CASCADE,
// MODIFY (col NULL / NOT NULL), CREATE and DROP INDEX, ALTER TABLE MOVE and
// the two blocks of the truncate script.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
using namespace ocitest;

// The starting rows satisfy all constraints: both rows of C point to a row in P, and no NOTE is
// 'bad'. Tests rely on details here: 'x' appears twice in NOTE so that a unique index on it fails,
// and L has a LONG column so that a move is refused.
ocifx::Fixture loadFixture() {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  fx.table("SCOTT", "P")
      .column("ID", "NUMBER(4)", false)
      .column("NAME", "VARCHAR2(10)", false)
      .primaryKey("PK_P", {"ID"})
      .index("IX_P_NAME", {"NAME"})
      .rows({{1LL, "a"}, {2LL, "b"}});
  fx.table("SCOTT", "C")
      .column("ID", "NUMBER(4)", false)
      .column("P_ID", "NUMBER(4)")
      .column("NOTE", "VARCHAR2(10)")
      .primaryKey("PK_C", {"ID"})
      .foreignKey("FK_C_P", {"P_ID"}, "P", {"ID"})
      .check("CK_C_NOTE", "NOTE <> 'bad'")
      .rows({{10LL, 1LL, "x"}, {11LL, 2LL, "x"}});
  fx.table("SCOTT", "L").column("ID", "NUMBER").column("TXT", "LONG").rows({{1LL, "long text"}});
  return fx;
}

// Each test gets a fresh database and session, so changes to constraints and rows do not carry
// over. The connection is declared after db and is therefore destroyed before it. The ASSERT in ok
// only leaves the helper, so a test continues after a failed statement.
class LoadSide : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<Db>(loadFixture());
    ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
  }
  // Joins both state columns, giving for example "ENABLED NOT VALIDATED", so one comparison covers
  // the switch and whether existing rows are vouched for.
  std::string cons(const std::string& name) {
    return c.scalar("select status || ' ' || validated from all_constraints where owner = 'SCOTT' and "
                    "constraint_name = '" + name + "'");
  }
  // Runs a statement that must succeed.
  void ok(const std::string& sql) { ASSERT_EQ(c.exec(sql), OCI_SUCCESS) << sql << "\n" << errText(c.err); }
  // Runs a statement that must fail with the error.
  void fails(const std::string& sql, int ora) {
    // The code is read right after the statement, before another call on the same error handle can
    // replace it.
    EXPECT_EQ(c.exec(sql), OCI_ERROR) << sql;
    EXPECT_EQ(errCode(c.err), ora) << sql << "\n" << errText(c.err);
  }
  std::unique_ptr<Db> db;
  Conn c;
};

TEST_F(LoadSide, ForeignKeySwitchesWithValidateAndNovalidate) {
  // DISABLE without a further word also clears the validated state.
  ok("alter table C disable constraint FK_C_P");
  EXPECT_EQ(cons("FK_C_P"), "DISABLED NOT VALIDATED");
  // an orphan row while the key is off
  ok("insert into c (id, p_id, note) values (12, 99, 'z')");
  ok("commit");
  // Row 12 points to parent 99, which P does not have, so validation fails. The failed switch must
  // leave the constraint as it was.
  fails("alter table C enable validate constraint FK_C_P", 2298);
  EXPECT_EQ(cons("FK_C_P"), "DISABLED NOT VALIDATED");
  // NOVALIDATE leaves the rows as they are
  ok("alter table \"C\" enable novalidate constraint \"FK_C_P\"");
  EXPECT_EQ(cons("FK_C_P"), "ENABLED NOT VALIDATED");
  // With the orphan gone, the same validation succeeds. The statement after it uses a schema
  // prefix and unquoted lower case, which must find the same constraint as the quoted names did.
  ok("delete from c where id = 12");
  ok("alter table scott.c enable validate constraint fk_c_p");
  EXPECT_EQ(cons("FK_C_P"), "ENABLED VALIDATED");
}

TEST_F(LoadSide, CheckSwitchesWithNovalidate) {
  ok("alter table C disable constraint CK_C_NOTE");
  ok("update c set note = 'bad' where id = 10");
  ok("commit");
  // ENABLE alone implies VALIDATE, so the existing rows are checked and the 'bad' note in row 10
  // stops it. Only the explicit NOVALIDATE below gets past that row.
  fails("alter table C enable constraint CK_C_NOTE", 2293);
  ok("alter table C enable novalidate constraint CK_C_NOTE");
  EXPECT_EQ(cons("CK_C_NOTE"), "ENABLED NOT VALIDATED");
}

TEST_F(LoadSide, KeySwitchesNeedCascadeWhileForeignKeysDependOnThem) {
  // FK_C_P references this key, so it cannot be disabled alone. The refusal must change nothing,
  // which the next line checks.
  fails("alter table P disable constraint PK_P drop index", 2297);
  EXPECT_EQ(cons("PK_P"), "ENABLED VALIDATED");
  // CASCADE disables the dependent foreign key too, so both constraints change state in one
  // statement.
  ok("alter table P disable constraint PK_P cascade");
  EXPECT_EQ(cons("PK_P"), "DISABLED NOT VALIDATED");
  EXPECT_EQ(cons("FK_C_P"), "DISABLED NOT VALIDATED");
  // No foreign key references PK_C, so this works without CASCADE.
  ok("alter table C disable constraint PK_C drop index");
  EXPECT_EQ(cons("PK_C"), "DISABLED NOT VALIDATED");
  ok("alter table C enable validate constraint PK_C");
  // Turning the parent key on again does not bring FK_C_P back. It is enabled by its own statement
  // below, after the key it needs is on.
  ok("alter table P enable novalidate constraint PK_P");
  EXPECT_EQ(cons("PK_P"), "ENABLED NOT VALIDATED");
  // The key is already enabled; this raises it from not validated to validated.
  ok("alter table P enable validate constraint PK_P");
  EXPECT_EQ(cons("PK_P"), "ENABLED VALIDATED");
  ok("alter table C enable constraint FK_C_P");
  EXPECT_EQ(cons("FK_C_P"), "ENABLED VALIDATED");
  // DISABLE VALIDATE (a read-only table) is not modelled: refused
  fails("alter table C disable validate constraint CK_C_NOTE", 900);
  fails("alter table C disable constraint NO_SUCH", 2431);
}

TEST_F(LoadSide, ModifyNullDropsAndRestoresTheNotNullConstraint) {
  auto nullable = [&] {
    return c.scalar("select nullable from all_tab_columns where owner = 'SCOTT' and table_name = 'P' and "
                    "column_name = 'NAME'");
  };
  // The dictionary records NOT NULL as a check constraint whose condition is the quoted column
  // name and IS NOT NULL. Its presence therefore shows up as a count of 1 or 0.
  auto notNullChecks = [&] {
    return c.scalar("select count(*) from all_constraints where owner = 'SCOTT' and table_name = 'P' and "
                    "constraint_type = 'C' and search_condition = '\"NAME\" IS NOT NULL'");
  };
  ASSERT_EQ(notNullChecks(), "1");
  ok("alter table P modify (\"NAME\" null)");
  EXPECT_EQ(nullable(), "Y");
  EXPECT_EQ(notNullChecks(), "0");
  // SQLite takes the null now, as the server would
  ok("insert into p (id) values (3)");
  ok("commit");
  // The column already allows nulls, so there is nothing to change, and the server reports that as
  // an error.
  fails("alter table P modify (NAME null)", 1451);
  fails("alter table P modify (ID null)", 1451);  // a primary key column
  // Row 3 still has a null NAME, so validation fails and the column stays nullable until that row
  // is deleted.
  fails("alter table P modify (NAME not null validate)", 2296);
  EXPECT_EQ(nullable(), "Y");
  ok("delete from p where id = 3");
  ok("alter table P modify (\"NAME\" not null validate)");
  EXPECT_EQ(nullable(), "N");
  EXPECT_EQ(notNullChecks(), "1");
  // The MODIFY gave no constraint name, so the restored constraint has a generated one.
  EXPECT_EQ(c.scalar("select validated || ' ' || generated from all_constraints where owner = 'SCOTT' and "
                     "table_name = 'P' and search_condition = '\"NAME\" IS NOT NULL'"),
            "VALIDATED GENERATED NAME");
  fails("insert into p (id) values (4)", 1400);
  // Asking for NOT NULL twice is an error, the counterpart of the repeated NULL above.
  fails("alter table P modify (NAME not null)", 1442);
  fails("alter table P modify (NO_SUCH null)", 904);
  // NOVALIDATE over an existing null
  ok("alter table C modify (NOTE not null)");
  // Takes NOT NULL off again so that row 13 can be stored without a note. The check on NOTE does
  // not stop that row either, because comparing a null with 'bad' gives unknown, and a check only
  // rejects false.
  ok("alter table C modify (NOTE null)");
  ok("insert into c (id, p_id) values (13, 1)");
  ok("commit");
  // The null in row 13 stays. The constraint exists from here on but is marked not validated.
  ok("alter table C modify (NOTE not null novalidate)");
  EXPECT_EQ(c.scalar("select validated from all_constraints where owner = 'SCOTT' and table_name = 'C' and "
                     "search_condition = '\"NOTE\" IS NOT NULL'"),
            "NOT VALIDATED");
}

TEST_F(LoadSide, DropAndCreateIndex) {
  auto indexes = [&](const std::string& name) {
    return c.scalar("select count(*) from all_indexes where owner = 'SCOTT' and index_name = '" + name + "'");
  };
  // A dropped index must vanish from the index, index column and object views alike, which the
  // next checks query one by one.
  ok("drop index IX_P_NAME");
  EXPECT_EQ(indexes("IX_P_NAME"), "0");
  EXPECT_EQ(c.scalar("select count(*) from all_ind_columns where index_owner = 'SCOTT' and index_name = 'IX_P_NAME'"),
            "0");
  EXPECT_EQ(c.scalar("select count(*) from all_objects where owner = 'SCOTT' and object_name = 'IX_P_NAME'"), "0");
  fails("drop index IX_P_NAME", 1418);
  fails("drop index scott.PK_P", 2429);  // the index of an enabled key
  // The physical clauses after the column list have to be accepted as the scripts write them; the
  // checks below look only at the index and its columns.
  ok("create index IX_P_NAME on P (NAME desc, ID) tablespace users pctfree 10 initrans 2 "
     "storage (initial 64k next 64k pctincrease 0) nologging compute statistics");
  EXPECT_EQ(indexes("IX_P_NAME"), "1");
  // a descending column is kept as the server keeps it: an expression in a
  // hidden column of the table
  EXPECT_EQ(c.query("select column_name, descend from all_ind_columns where index_owner = 'SCOTT' and "
                    "index_name = 'IX_P_NAME' order by column_position"),
            (std::vector<std::vector<std::string>>{{"SYS_NC00003$", "DESC"}, {"ID", "ASC"}}));
  // Only the descending NAME is held as an expression; ID is a plain column of the index. P has
  // two columns of its own, so the hidden one is number three.
  EXPECT_EQ(c.scalar("select column_expression from all_ind_expressions where index_owner = 'SCOTT' and "
                     "index_name = 'IX_P_NAME'"),
            "\"NAME\"");
  // The name is taken by the index created above, whatever columns are asked for.
  fails("create index IX_P_NAME on P (ID)", 955);
  fails("create index IX_P_X on P (NO_SUCH)", 904);
  fails("create index IX_P_X on NO_SUCH (ID)", 942);
  fails("create unique index UX_C_NOTE on C (NOTE)", 1452);  // two rows with 'x'
  ok("create index IX_P_UP on P (upper(NAME))");  // an expression: function-based
  EXPECT_EQ(c.scalar("select index_type from all_indexes where owner = 'SCOTT' and index_name = 'IX_P_UP'"),
            "FUNCTION-BASED NORMAL");
  EXPECT_EQ(c.scalar("select column_expression from all_ind_expressions where index_owner = 'SCOTT' and "
                     "index_name = 'IX_P_UP'"),
            "upper(NAME)");
  fails("create index IX_P_X on P (ID) local", 14016);  // a local index of a table without partitions
  fails("create index IX_P_X on P (ID) local (partition P1 (subpartition S1))", 900);  // not recorded
  // Four attempts to create IX_P_X were refused above, and none may leave an entry in the
  // dictionary.
  EXPECT_EQ(indexes("IX_P_X"), "0");
  // NOTE repeats, but the pair with ID does not, so the unique index can be built.
  ok("create unique index UX_C_ID on C (ID, NOTE)");
  EXPECT_EQ(c.scalar("select uniqueness from all_indexes where owner = 'SCOTT' and index_name = 'UX_C_ID'"),
            "UNIQUE");
  ok("drop index UX_C_ID");
  EXPECT_EQ(indexes("UX_C_ID"), "0");
}

// Constraint states in CREATE TABLE are taken; the constraints hold.
TEST_F(LoadSide, CreateTableTakesConstraintStates) {
  // DEFERRABLE is a column name here and a constraint state in the next line, so the parser must
  // tell them apart by position.
  ok("create table T1 (A number(2) not null enable, DEFERRABLE varchar2(10), "
     "constraint PK_T1 primary key (A) not deferrable initially immediate enable validate)");
  // The two constraints carry different states: the foreign key is created disabled, while the
  // check is enabled without validation.
  ok("create table T2 (A number(2), constraint FK_T2 foreign key (A) references T1 (A) on delete cascade "
     "deferrable initially deferred rely disable novalidate, "
     "constraint CK_T2 check (A > 0) deferrable initially immediate enable novalidate)");
  ok("insert into t1 (a, deferrable) values (1, 'x')");
  fails("insert into t1 (a) values (1)", 1);
  fails("insert into t1 (deferrable) values ('y')", 1400);
  ok("insert into t2 (a) values (1)");
  // NOVALIDATE concerns only rows that were already there; a new row with -1 is still checked and
  // refused.
  fails("insert into t2 (a) values (-1)", 2290);
  // The other two inserts into T1 failed, so the one row holds 'x'. The query also reads the
  // column whose name is a keyword.
  EXPECT_EQ(c.scalar("select deferrable from t1"), "x");
}

TEST_F(LoadSide, MoveKeepsRowsAndRefusesLongTables) {
  ok("alter table P move");
  EXPECT_EQ(c.scalar("select count(*) from p"), "2");
  // A table with a LONG column cannot be moved. The truncate script below depends on this error
  // number.
  fails("alter table L move", 997);
  fails("alter table NO_SUCH move", 942);
}

// The truncate script: the first block queues the statements as server
// output, the second runs them, skipping a table with a LONG column.
TEST_F(LoadSide, TruncateScriptBlocks) {
  // This block only queues text; no table changes until the next block runs the lines. For each
  // table the truncate is queued before the move.
  ok("begin\n"
     "  dbms_output.enable (1000000);\n"
     "-- Truncating storage what used for additional extents.\n"
     "  dbms_output.put_line ('truncate table \"C\" drop storage');\n"
     "  dbms_output.put_line ('truncate table \"L\" drop storage');\n"
     "-- Moving initial extent to the tablespace ahead.\n"
     "  dbms_output.put_line ('alter table \"C\" move');\n"
     "  dbms_output.put_line ('alter table \"L\" move');\n"
     "end;");
  // get_lines takes the wanted maximum in l$numlines and returns the number of lines fetched,
  // which bounds the loop. The inner block catches -997 for one statement at a time, so a LONG
  // table skips its move and the loop goes on. Any other error ends the whole script.
  const std::string run =
      "declare\n"
      "  l$lines dbms_output.chararr;\n"
      "  l$numlines integer := 100000;\n"
      "  cursor c1 is select tablespace_name, blocks from user_ts_quotas;\n"
      "  insufficient_privilege exception;\n"
      "  pragma exception_init(insufficient_privilege, -1031);\n"
      "  long_data_type_used exception;\n"
      "  pragma exception_init(long_data_type_used, -997);\n"
      "begin\n"
      "  dbms_output.get_lines (l$lines, l$numlines);\n"
      "  for i in 1 .. l$numlines loop\n"
      "    begin\n"
      "      dbms_application_info.set_client_info (l$lines (i));\n"
      "      dbms_utility.exec_ddl_statement (l$lines (i));\n"
      "    exception when long_data_type_used then null;\n"
      "    end;\n"
      "  end loop;\n"
      "  dbms_output.disable;\n"
      "end;";
  ok(run);
  EXPECT_EQ(c.scalar("select count(*) from c"), "0");
  // L is empty although its move was refused, because its truncate ran earlier as a statement of
  // its own.
  EXPECT_EQ(c.scalar("select count(*) from l"), "0");
  // P was not queued, so its rows remain.
  EXPECT_EQ(c.scalar("select count(*) from p"), "2");
  // another session sees the truncation: it was committed
  Conn other;
  ASSERT_EQ(other.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(other.err);
  EXPECT_EQ(other.scalar("select count(*) from c"), "0");
  // a queued statement the script never writes fails the block
  ok("begin dbms_output.enable(1000000); dbms_output.put_line('drop table \"P\"'); end;");
  // The previous run ended by disabling the output, so the line above enables it before queueing.
  // The refused DROP TABLE must reach the caller as an error and leave P with its two rows.
  fails(run, 900);
  EXPECT_EQ(c.scalar("select count(*) from p"), "2");
}

}  // namespace
