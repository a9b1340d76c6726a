// The stand-in SQL client, run as the load script runs it ("sqlplus /nolog
// @script"): scripts that call scripts, settings, spooling, the switches
// of constraints and triggers, truncation and indexes through the stand-in;
// WHENEVER SQLERROR with a failing statement; EXIT codes; ACCEPT and
// substitution; and the refusal of what it does not understand.
#include <gtest/gtest.h>

#include "loadsideTest.h"

using namespace ldtest;

namespace {

ocifx::Fixture schema() {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .rows({{10LL, "ACCOUNTING"}, {20LL, "RESEARCH"}});
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("DEPTNO", "NUMBER(2)")
      .primaryKey("PK_EMP", {"EMPNO"})
      .foreignKey("FK_DEPTNO", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .rows({{7369LL, 20LL}});
  fx.trigger("SCOTT", "TRG_EMP", "EMP");
  return fx;
}

// The connect script of the load side, as the unload writes it.
const char kConn[] =
    "set linesize 250 pagesize 200 verify off feedback off trimspool on tab off echo on sqlprompt '' termout on\r\n"
    "whenever oserror exit failure\r\n"
    "whenever sqlerror exit sql.sqlcode\r\n"
    "connect scott/tiger@db\r\n"
    "whenever sqlerror continue\r\n";

std::string value(const World& w, const std::string& sql) {
  Rows r = w.raw("db", sql);
  return r.empty() || !r[0][0] ? "<none>" : *r[0][0];
}

// A dependency script of the load side: spooled, timed, the connect
// script through @@ from a folder, constraint and trigger switches, a
// truncation, a load that breaks the disabled foreign key, an index.
TEST(Sqlplus, LoadSideScriptThroughNestedScripts) {
  World w;
  w.database("db", schema());
  fs::create_directories(w / "sub");
  w.write("sub/_conn.sql", kConn);
  w.write("sub/inner.sql", "@@_conn\r\nprompt inner script ran\r\n");
  w.write("deps.sql",
          "spool deps.log\r\n"
          "timing start\r\n"
          "@sub/inner\r\n"
          "/*\r\n * Deps: 000001. EMP\r\n */\r\n"
          "-- FK constraints\r\n"
          "alter table \"EMP\" disable constraint \"FK_DEPTNO\";\r\n"
          "alter trigger \"TRG_EMP\" disable;\r\n"
          "truncate table \"EMP\";\r\n"
          "insert into \"EMP\" values (1, 99);\r\n"
          "create index \"EMP_DEPT_IX\"\r\n  on \"EMP\" (\"DEPTNO\");\r\n"
          "timing stop\r\n"
          "spool off\r\n"
          "exit\r\n");
  tRun r = w.run("sqlplus", {"/nolog", "@deps"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(value(w, "SELECT STATUS FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = 'FK_DEPTNO'"), "DISABLED");
  EXPECT_EQ(value(w, "SELECT STATUS FROM ALL_TRIGGERS WHERE TRIGGER_NAME = 'TRG_EMP'"), "DISABLED");
  EXPECT_EQ(show(w.raw("db", "SELECT EMPNO, DEPTNO FROM EMP")), "1|99\n");
  // SQLite keeps an index as "TABLE$INDEX"; the dictionary knows it
  EXPECT_EQ(value(w, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'EMP$EMP_DEPT_IX'"), "1");
  EXPECT_EQ(value(w, "SELECT TABLE_NAME FROM ALL_INDEXES WHERE INDEX_NAME = 'EMP_DEPT_IX'"), "EMP");
  std::string log = w.read("deps.log");
  EXPECT_TRUE(contains(log, "inner script ran\n")) << log;
  EXPECT_TRUE(contains(log, "alter trigger \"TRG_EMP\" disable;\n")) << "echo on shows the commands: " << log;
  EXPECT_TRUE(contains(log, "create index \"EMP_DEPT_IX\"\n  2    on \"EMP\" (\"DEPTNO\");\n")) << log;
  EXPECT_TRUE(contains(log, "Elapsed: ")) << log;
  EXPECT_FALSE(contains(log, "ERROR")) << log;
  EXPECT_FALSE(contains(log, "Table altered.")) << "feedback is off: " << log;
}

// The switch sections and the truncate script as the unload writes them:
// keys off with their index, NOT NULL off, an index dropped, the tables
// truncated by the two blocks, the rows loaded, everything back on.
TEST(Sqlplus, SwitchSectionsAndTruncateScript) {
  World w;
  ocifx::Fixture fx = schema();
  fx.table("SCOTT", "EMP").index("EMP_DEPT_IX", {"DEPTNO"});
  fx.table("SCOTT", "BONUS").column("ENAME", "VARCHAR2(10)", false).rows({{"SMITH"}});
  w.database("db", fx);
  w.write("_conn.sql", kConn);
  w.write("_trunc.sql",
          "spool _trunc.log\r\ntiming start\r\n@@_conn\r\nbegin\r\n  dbms_output.enable (1000000);\r\n"
          "-- Truncating storage what used for additional extents.\r\n"
          "  dbms_output.put_line ('truncate table \"EMP\" drop storage');\r\n"
          "-- Moving initial extent to the tablespace ahead.\r\n"
          "  dbms_output.put_line ('alter table \"EMP\" move');\r\n"
          "end;\r\n/\r\n"
          "declare\r\n  l$lines dbms_output.chararr;\r\n  l$numlines integer := 100000;\r\n"
          "  long_data_type_used exception;\r\n  pragma exception_init(long_data_type_used, -997);\r\n"
          "begin\r\n  dbms_output.get_lines (l$lines, l$numlines);\r\n"
          "  for i in 1 .. l$numlines loop\r\n    begin\r\n"
          "      dbms_application_info.set_client_info (l$lines (i));\r\n"
          "      dbms_utility.exec_ddl_statement (l$lines (i));\r\n"
          "    exception when long_data_type_used then null;\r\n    end;\r\n  end loop;\r\n"
          "  dbms_output.disable;\r\nend;\r\n/\r\ntiming stop\r\nspool off\r\nexit\r\n");
  w.write("before.sql",
          "@@_conn\r\n"
          "whenever sqlerror exit sql.sqlcode\r\n"
          "alter table \"EMP\" disable constraint \"FK_DEPTNO\";\r\n"
          "alter table \"EMP\" disable constraint \"PK_EMP\" drop index;\r\n"
          "alter table \"BONUS\" modify (\"ENAME\" null);\r\n"
          "drop index \"EMP_DEPT_IX\";\r\n"
          "exit\r\n");
  w.write("after.sql",
          "@@_conn\r\n"
          "whenever sqlerror exit sql.sqlcode\r\n"
          "create index \"EMP_DEPT_IX\" on \"EMP\" (\"DEPTNO\") pctfree 10 tablespace \"USERS\";\r\n"
          "insert into \"BONUS\" values ('JONES');\r\ncommit;\r\n"
          "alter table \"BONUS\" modify (\"ENAME\" not null validate);\r\n"
          "alter table \"EMP\" enable validate constraint \"PK_EMP\";\r\n"
          "alter table \"EMP\" enable novalidate constraint \"FK_DEPTNO\";\r\n"
          "exit\r\n");
  tRun r = w.run("sqlplus", {"/nolog", "@before"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(value(w, "SELECT STATUS FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = 'PK_EMP'"), "DISABLED");
  EXPECT_EQ(value(w, "SELECT NULLABLE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'BONUS' AND COLUMN_NAME = 'ENAME'"),
            "Y");
  EXPECT_EQ(value(w, "SELECT count(*) FROM ALL_INDEXES WHERE INDEX_NAME = 'EMP_DEPT_IX'"), "0");
  r = w.run("sqlplus", {"/nolog", "@_trunc"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(value(w, "SELECT count(*) FROM EMP"), "0");
  std::string log = w.read("_trunc.log");
  EXPECT_FALSE(contains(log, "ERROR")) << log;
  r = w.run("sqlplus", {"/nolog", "@after"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(value(w, "SELECT STATUS || ' ' || VALIDATED FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = 'FK_DEPTNO'"),
            "ENABLED NOT VALIDATED");
  EXPECT_EQ(value(w, "SELECT STATUS FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = 'PK_EMP'"), "ENABLED");
  EXPECT_EQ(value(w, "SELECT NULLABLE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME = 'BONUS' AND COLUMN_NAME = 'ENAME'"),
            "N");
  EXPECT_EQ(value(w, "SELECT count(*) FROM ALL_INDEXES WHERE INDEX_NAME = 'EMP_DEPT_IX'"), "1");
  // the same script again fails at its first statement, with the server's code
  r = w.run("sqlplus", {"/nolog", "@after"});
  EXPECT_EQ(r.exitCode, 955 % 256) << r.out << r.err;
}

// Feedback lines, a query's rows, a PL/SQL block and "/" again.
TEST(Sqlplus, FeedbackQueriesAndBlocks) {
  World w;
  w.database("db", schema());
  w.write("f.sql",
          "alter table \"EMP\" disable constraint \"FK_DEPTNO\";\n"
          "select DEPTNO, DNAME from DEPT order by DEPTNO;\n"
          "insert into DEPT values (30, 'SALES');\n"
          "/\n"
          "begin\n  null;\nend;\n/\n"
          "truncate table EMP;\n"
          "exit\n");
  tRun r = w.run("sqlplus", {"-S", "scott/tiger@db", "@f"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // the server's own wording after the error number is the stand-in's
  std::string out = r.out;
  size_t ora = out.find("ORA-00001: ");
  ASSERT_NE(ora, std::string::npos) << out;
  out.erase(ora + 11, out.find('\n', ora) - ora - 11);
  EXPECT_EQ(out,
            "\nTable altered.\n"
            "\nDEPTNO DNAME\n------ ----------\n10     ACCOUNTING\n20     RESEARCH\n\n2 rows selected.\n"
            "\n1 row created.\n"
            "ERROR at line 1:\nORA-00001: \n\n"
            "\nPL/SQL procedure successfully completed.\n"
            "\nTable truncated.\n");
  EXPECT_EQ(show(w.raw("db", "SELECT DEPTNO FROM DEPT ORDER BY 1")), "10\n20\n30\n");
}

// BINARY_FLOAT and BINARY_DOUBLE values show with a three-digit exponent
// of their own digits, the same in every run.
TEST(Sqlplus, BinaryFloatingValuesShowTheSameInEveryRun) {
  ocifx::Fixture fx = schema();
  fx.table("SCOTT", "FLT")
      .column("ID", "NUMBER(2)", false)
      .column("BF", "BINARY_FLOAT")
      .column("BD", "BINARY_DOUBLE")
      .rows({{1LL, 0.1, 0.1},
             {2LL, -1.5e-5, 2.5e-308},
             {3LL, 3.4e38, -1e300},
             {4LL, 12.0, 123456.789},
             {5LL, 1e-45, 4.9e-324}});
  World w;
  w.database("db", fx);
  w.write("f.sql",
          "set heading off pagesize 0 feedback off colsep '|'\n"
          "select ID, BF, BD from FLT order by ID;\n"
          "exit\n");
  const std::string want =
      "1|1.0E-001|1.0E-001\n"
      "2|-1.5E-005|2.5E-308\n"
      "3|3.4E+038|-1.0E+300\n"
      "4|1.2E+001|1.23456789E+005\n"
      "5|1.0E-045|5.0E-324\n";
  for (int run = 0; run < 3; run++) {
    tRun r = w.run("sqlplus", {"-S", "scott/tiger@db", "@f"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string got;
    for (size_t at = 0; at < r.out.size();) {  // each line without its padding
      size_t nl = r.out.find('\n', at);
      std::string line = r.out.substr(at, nl - at);
      std::string cut;
      for (size_t i = 0; i < line.size(); i++)
        if (line[i] != ' ') cut += line[i];
      if (!cut.empty()) got += cut + "\n";
      at = nl == std::string::npos ? r.out.size() : nl + 1;
    }
    EXPECT_EQ(got, want) << "run " << run << "\n" << r.out;
  }
}

// WHENEVER SQLERROR EXIT: the failing statement ends the run with its
// code (modulo 256), what came before is committed, what follows never
// runs; ROLLBACK undoes the open work; CONTINUE goes on.
TEST(Sqlplus, WheneverSqlerror) {
  struct Case {
    const char* name;
    const char* whenever;
    const char* faults;
    int exit;
    const char* rows;
  };
  const Case cases[] = {
      {"exit with the code", "whenever sqlerror exit sql.sqlcode", "", 942 % 256, "10\n20\n50\n"},
      {"exit failure rollback", "whenever sqlerror exit failure rollback", "", 1, "10\n20\n"},
      {"continue", "whenever sqlerror continue", "", 0, "10\n20\n50\n60\n"},
      // ORA-01536 is 6 x 256: its code modulo 256 would read as success
      {"code a multiple of 256", "whenever sqlerror exit sql.sqlcode", "stmt=from nosuch,ora=1536", 1,
       "10\n20\n50\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.database("db", schema());
    w.write("e.sql", std::string(c.whenever) +
                         "\nconnect scott/tiger@db\ninsert into DEPT values (50, 'X');\nselect * from nosuch;\n"
                         "insert into DEPT values (60, 'Y');\nexit\n");
    std::vector<std::string> env;
    if (*c.faults) env.push_back(std::string("OCISERVER_FAULTS=") + c.faults);
    tRun r = w.run("sqlplus", {"/nolog", "@e.sql"}, env);
    EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "ERROR at line 1:\nORA-0")) << r.out;
    EXPECT_EQ(show(w.raw("db", "SELECT DEPTNO FROM DEPT ORDER BY 1")), c.rows);
  }
}

TEST(Sqlplus, ExitCodes) {
  struct Case {
    const char* script;
    int exit;
  };
  const Case cases[] = {
      {"exit\n", 0},          {"exit 3\n", 3},        {"exit warning\n", 2},
      {"exit failure\n", 1},  {"quit success\n", 0},  {"exit 258\n", 2},
      {"define rc = 7\nexit rc\n", 7},                {"prompt no exit at all\n", 0},
      {"exit sql.sqlcode\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    World w;
    w.write("x.sql", c.script);
    tRun r = w.run("sqlplus", {"-S", "/nolog", "@x"});
    EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
  }
}

// The connect script that asks for the connect string, and substitution
// variables from the command line.
TEST(Sqlplus, AcceptAndSubstitution) {
  World w;
  w.database("db", schema());
  w.write("c.sql",
          "whenever sqlerror exit sql.sqlcode\n"
          "accept credential hide prompt 'Imput the connect string. [name/pwd@dbalias]: '\n"
          "connect &credential\n"
          "insert into DEPT values (&1, '&2.X');\n"
          "exit\n");
  tRun r = w.shell("printf 'scott/tiger@db\\n' | sqlplus -S /nolog @c 40 OPS");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Imput the connect string. [name/pwd@dbalias]: ")) << r.out;
  EXPECT_EQ(show(w.raw("db", "SELECT DNAME FROM DEPT WHERE DEPTNO = 40")), "OPSX\n");
  // without input there is no connect string: the run ends, not silently
  r = w.shell("sqlplus -S /nolog @c 41 X < /dev/null");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "ACCEPT CREDENTIAL got no input")) << r.err;
  EXPECT_EQ(value(w, "SELECT count(*) FROM DEPT WHERE DEPTNO = 41"), "0");
}

// The commands of the schema extractor's scripts: SET CONCAT and ESCAPE in
// substitution, COLUMN, SHOW ERRORS and USER, a command continued by "-",
// a "#" line inside a statement, a "." line that ends a statement's input,
// blank lines under SQLBLANKLINES; each case
// shows what the client printed and what reached the database.
TEST(Sqlplus, CommandsOfTheExtractorsScripts) {
  struct Case {
    const char* name;
    const char* script;
    const char* shown;  // a line the run printed ("": nothing to look for)
    const char* dname;  // DNAME of DEPT 60 afterwards ("<none>": no row)
  };
  const Case cases[] = {
      {"concat ends a name", "define x = AB\ninsert into DEPT values (60, '&x.C');\n", "", "ABC"},
      {"concat off keeps the dot", "set concat off\ndefine x = AB\ninsert into DEPT values (60, '&x.C');\n", "",
       "AB.C"},
      {"another concat character", "set concat +\ndefine x = AB\ninsert into DEPT values (60, '&x+C');\n", "",
       "ABC"},
      {"escape keeps an ampersand", "set escape on\ninsert into DEPT values (60, 'R\\&D');\n", "", "R&D"},
      {"escape with its own character", "set escape ^\ninsert into DEPT values (60, 'R^&D');\n", "", "R&D"},
      {"column format", "column ERROR format a80\ncol DNAME heading 'Name' format a20 noprint\n"
                        "insert into DEPT values (60, 'C');\n", "", "C"},
      {"show errors of a valid unit", "show errors procedure NO_SUCH\n", "No errors.", "<none>"},
      {"show user", "show user\n", "USER is \"SCOTT\"", "<none>"},
      {"accept continued", "accept x char default 'D' prompt -\n  'Value? ' hide\n"
                           "insert into DEPT values (60, '&x');\n", "Value? ", "D"},
      {"command line inside a statement", "insert into DEPT\n#prompt between\nvalues (60, 'H');\n", "between",
       "H"},
      {"blank lines kept", "set sqlblanklines on\ninsert into DEPT\n\nvalues (60, 'B');\n", "", "B"},
      // "." ends the input and runs nothing; the statement stays in the
      // buffer for "/", and the line after "." is a command again
      {"a dot line keeps the statement unrun", "insert into DEPT\nvalues (60, 'E')\n.\nprompt after\n", "after",
       "<none>"},
      {"a slash runs what a dot line ended", "insert into DEPT\nvalues (60, 'F')\n.\n/\n", "", "F"},
      {"CR LF lines", "insert into DEPT\r\nvalues (60, 'W')\r\n/\r\n", "", "W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.database("db", schema());
    w.write("x.sql", std::string("connect scott/tiger@db\n") + c.script + "exit\n");
    tRun r = w.shell("sqlplus -S /nolog @x < /dev/null");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (c.shown[0] != '\0') {
      EXPECT_TRUE(contains(r.out, c.shown)) << r.out;
    }
    EXPECT_EQ(value(w, "SELECT DNAME FROM DEPT WHERE DEPTNO = 60"), c.dname) << r.out;
  }
  // a bad SET CONCAT value, a COLUMN option it does not know: the run ends
  for (const char* bad : {"set concat ab\n", "column X frobnicate\n", "show parameters\n"}) {
    World w;
    w.database("db", schema());
    w.write("b.sql", std::string("connect scott/tiger@db\n") + bad + "insert into DEPT values (60, 'X');\nexit\n");
    tRun r = w.run("sqlplus", {"-S", "/nolog", "@b"});
    EXPECT_EQ(r.exitCode, 1) << bad << r.out;
    EXPECT_EQ(value(w, "SELECT count(*) FROM DEPT WHERE DEPTNO = 60"), "0") << bad;
  }
}

// What it does not understand ends the run with a message and a non-zero
// exit; the statements after it never run.
TEST(Sqlplus, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    const char* name;
    const char* line;
    int exit;
    const char* message;
  };
  const Case cases[] = {
      {"unknown command", "frobnicate the table\n", 1, "SP2-0734: unknown command beginning \"frobnicate"},
      {"unknown set option", "set nosuchoption on\n", 1, "SP2-0158: unknown SET option \"nosuchoption\""},
      {"bad set value", "set echo maybe\n", 1, "SP2-0268: ECHO option not a valid value: maybe"},
      {"server output", "set serveroutput on\n", 1, "SET SERVEROUTPUT ON is not supported"},
      {"missing script", "@nosuch\n", 1, "SP2-0310: unable to open file \"nosuch.sql\""},
      {"missing script, oserror code", "whenever oserror exit 9\n@nosuch\n", 9, "SP2-0310"},
      // the last line of the script: nothing else can end the statement
      {"statement without end", "insert into DEPT values (70, 'Z')", 1, "is not ended by"},
      {"statement ended by a blank line", "insert into DEPT\nvalues (70, 'Z')\n\n", 1, "ended by a blank line"},
      {"block without slash", "begin\n  null;\nend;\n", 1, "is not ended by"},
      {"bad whenever", "whenever sqlerror stop\n", 1, "expecting EXIT or CONTINUE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.database("db", schema());
    std::string line = c.line;
    std::string after = line.back() == '\n' ? "insert into DEPT values (80, 'AFTER');\nexit\n" : "";
    w.write("u.sql", "connect scott/tiger@db\n" + line + after);
    tRun r = w.run("sqlplus", {"-S", "/nolog", "@u"});
    EXPECT_EQ(r.exitCode, c.exit) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_EQ(value(w, "SELECT count(*) FROM DEPT WHERE DEPTNO IN (70, 80)"), "0");
  }
  World w;
  w.write("n.sql", "insert into DEPT values (90, 'X');\nexit\n");
  tRun r = w.run("sqlplus", {"-S", "/nolog", "@n"});
  EXPECT_EQ(r.exitCode, 1) << "a statement without a connection is not run: " << r.out;
  EXPECT_TRUE(contains(r.out, "SP2-0640: Not connected")) << r.out;
}

}  // namespace
