// The work-table functions of ulx run as a process against the stand-in:
// install (objects, list, scripts, a second install, EXEC_PLUS), the table
// selection (patterns, list files, quoting, empty selections, bad input),
// consdisable and consenable around a load that breaks a foreign key (and
// the lock a second consenable meets), and the four reference reports
// compared line by line with expected files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "ulxTest.h"


namespace {
using namespace ulxtest;

// Each test gets its own scratch directory with a freshly built database, its alias file and
// whatever the runs write there. The tests act through run() and judge by exit code, console text,
// files left in the scratch and the database file, which value() and exec() open directly with
// SQLite, beside the program.
class WorkTab : public ::testing::Test {
 protected:
  void SetUp() override {
    ocifx::Fixture fx;
    // SCOTT holds SYSDBA because one test logs on "as sysdba".
    fx.user("SCOTT", "tiger", {{"SYSDBA", 1LL}}).user("EMPTY", "pw");
    // A mixed-case name, which the pattern Emp% in TableSelection has to find and show unfolded.
    fx.table("SCOTT", "Emp_Mixed").column("X", "NUMBER");
    ocifx::addWorkTabObjects(fx);
    ocifx::addExceptionsTable(fx);
    fx.build((s / "db.sqlite").string());
    // Makes the "@demo" of the default connect string lead to the database just built.
    ocifx::writeAliasFile((s / "aliases").string(), {{"demo", (s / "db.sqlite").string()}});
    // INPUT and OUTPUT are both the scratch, so a list file written by a test is found by its bare
    // name, and scripts and reports land where the tests read them.
    env = {"OCISERVER_ALIASES=" + (s / "aliases").string(), "INPUT=" + s.dir.string(), "OUTPUT=" + s.dir.string(),
           "EXEC_PLUS=sqlplus", "SERVEROUTPUT=1000000"};
  }
  // Runs a function; an extra "NAME=value" sets, a bare "NAME" removes.
  tRun run(const std::string& fn, std::vector<std::string> extra = {}, const std::string& conn = "scott/tiger@demo") {
    std::vector<std::string> e;
    // Drops each default whose name also occurs in extra, so no name is given twice. For
    // {"EXEC_PLUS"} the entry has no '=', find() gives npos and substr() keeps the whole word,
    // which equals the name cut from "EXEC_PLUS=sqlplus".
    for (const std::string& x : env) {
      std::string name = x.substr(0, x.find('='));
      bool bOverridden = false;
      for (const std::string& y : extra) bOverridden = bOverridden || y.substr(0, y.find('=')) == name;
      if (!bOverridden) e.push_back(x);
    }
    // A bare name is handed on to runUlx as it stands; its default is already gone.
    e.insert(e.end(), extra.begin(), extra.end());
    return runUlx({conn, fn}, s.dir, e);
  }
  // A fatal assertion needs a void function and returns from install() only: the test that called
  // it goes on.
  void install() {
    tRun r = run("install");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  // One value of a query on the database file.
  std::string value(const std::string& sql) {
    // Opens a connection of its own for each call, so it sees what the finished run committed.
    // Only the first column of the first row is returned; SQL NULL reads "<null>", and an error or
    // an empty result adds a failure and gives "".
    sqlite3* db = nullptr;
    sqlite3_open((s / "db.sqlite").string().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // The text belongs to the statement, so it is copied before sqlite3_finalize.
      out = t ? (const char*)t : "<null>";
    } else {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // Takes several statements separated by semicolons. Without a BEGIN each one commits by itself,
  // so the next run sees the changes.
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open((s / "db.sqlite").string().c_str(), &db);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << sql << ": " << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
  }
  // The expected reports are read from the source tree, not from the scratch.
  std::string expected(const std::string& name) {
    return readFile(fs::path(QM_TEST_SOURCE_DIR) / "tests/ulx/expected" / name);
  }
  tScratch s;
  std::vector<std::string> env;
};

TEST_F(WorkTab, InstallCreatesListsAndWritesFourScripts) {
  tRun r = run("install");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "以下の製品コンポーネントを SCOTT スキーマへインストールしました。\n"
                              "APLDDP01 (PACKAGE), APLDDT01 (TABLE), APLDDT02 (TABLE), APLDDT03 (TABLE), "
                              "APLDDT04 (TABLE)\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "データベース接続用スクリプトを作成しました。" + (s / "_connect.sql").string() + "\n"));
  EXPECT_TRUE(contains(r.out, "アンインストール用スクリプトを作成しました。" + (s / "_drp_prod.sql").string()));
  EXPECT_TRUE(contains(r.out, "処理対象となった表の総数:") && contains(r.out, "5\n")) << r.out;
  std::string drp = readFile(s / "_drp_prod.sql");
  // rfind with position 0 can match only at the start, so this asks for the header at the top of
  // the file.
  EXPECT_EQ(drp.rfind("rem ===================================================================\r\nrem ", 0), 0u) << drp;
  EXPECT_TRUE(contains(drp, "rem このファイルは INSTALL 機能によって作成されました。"));
  std::string tail = "rem 使用方法:sqlplus /nolog @" + s.dir.string() + "/_drp_prod\r\nstart \"" + s.dir.string() +
                     "/_connect\"\r\ndrop PACKAGE APLDDP01;\r\ndrop TABLE APLDDT01;\r\ndrop TABLE APLDDT02;\r\n"
                     "drop TABLE APLDDT03;\r\ndrop TABLE APLDDT04;\r\nexit;\r\n";
  // Guards the substr below: with a shorter file the unsigned difference would wrap and substr
  // would throw.
  ASSERT_GE(drp.size(), tail.size());
  // The whole end of the script is compared, so a further drop statement, a changed order or a
  // line ending other than CRLF fails here.
  EXPECT_EQ(drp.substr(drp.size() - tail.size()), tail);
  std::string syn = readFile(s / "_cre_pub_syn.sql");
  EXPECT_TRUE(contains(syn, "grant execute on APLDDP01 to public;\r\ncreate public synonym APLDDP01 for APLDDP01;\r\n"
                            "grant select, insert, delete, update on APLDDT01 to public;\r\n"))
      << syn;
  EXPECT_TRUE(contains(readFile(s / "_drp_pub_syn.sql"), "drop public synonym APLDDT04;\r\nexit;\r\n"));
  std::string conn = readFile(s / "_connect.sql");
  EXPECT_TRUE(contains(conn, "set linesize 250 pagesize 200 serveroutput on verify off feedback on;\r\n"));
  EXPECT_TRUE(contains(conn, "\r\nconnect scott/tiger@demo;\r\n")) << conn;
  // The drop script runs this one with "start" before its drop statements; an exit here would end
  // SQL*Plus before anything was dropped.
  EXPECT_FALSE(contains(conn, "exit;"));
  struct stat st {};
  ASSERT_EQ(stat((s / "_connect.sql").c_str(), &st), 0);
  // This script holds the password in clear, hence read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The scripts without the password follow the user's umask.
  mode_t iMask = umask(022);
  // umask() can only be read by setting it, so the second call puts the old value back. With 022
  // the modes expected below are 0644.
  umask(iMask);
  for (const char* szName : {"_drp_prod.sql", "_cre_pub_syn.sql", "_drp_pub_syn.sql"}) {
    ASSERT_EQ(stat((s / szName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~iMask) << szName;
  }
  // Nothing but the finished scripts is left behind.
  for (const fs::path& f : filesStartingWith(s.dir, "_")) EXPECT_NE(f.extension(), ".tmp") << f;
}

// A report run that fails (an empty selection ends with 8) leaves the
// earlier report as it was: reports take their name only when complete.
TEST_F(WorkTab, AFailedReportRunLeavesTheEarlierReport) {
  // The first run has to succeed and its report has to name WT_CITY; otherwise the last comparison
  // could pass on two empty strings.
  install();
  tRun r = run("gettblp", {"LISTTABLE=WT_C%", "FILETBLP=tblp.txt"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::string good = readFile(s / "tblp.txt");
  ASSERT_TRUE(contains(good, "WT_CITY")) << good;
  r = run("gettblp", {"LISTTABLE=NO_SUCH%", "FILETBLP=tblp.txt"});
  ASSERT_EQ(r.exitCode, 8) << r.out;
  EXPECT_EQ(readFile(s / "tblp.txt"), good);
  for (const fs::path& f : filesStartingWith(s.dir, "_")) EXPECT_NE(f.extension(), ".tmp") << f;
}

TEST_F(WorkTab, SecondInstallFailsAtFirstStatementAndWritesNoScript) {
  install();
  // Clears the scripts of the first install, so that the checks below speak of the second run
  // alone.
  for (auto& f : filesStartingWith(s.dir, "_")) fs::remove(f);
  tRun r = run("install");
  EXPECT_NE(r.exitCode, 0);
  // Oracle's error for a name that an existing object already uses.
  EXPECT_TRUE(contains(r.out, "ORA-00955")) << r.out;
  EXPECT_TRUE(contains(r.out, "rcInstall() が異常終了しました。")) << r.out;
  EXPECT_FALSE(fs::exists(s / "_connect.sql"));
  EXPECT_FALSE(fs::exists(s / "_drp_prod.sql"));
}

TEST_F(WorkTab, InstallWithoutExecPlusCreatesNothing) {
  tRun r = run("install", {"EXEC_PLUS"});
  EXPECT_EQ(r.exitCode, 4) << r.out;
  EXPECT_TRUE(contains(r.out, "環境変数 EXEC_PLUS からロード予定先システムでSQL*Plusを起動するコマンドが取得できませんでした。"));
  // The exit code alone would not show whether objects had been made before the run stopped, so
  // the dictionary is asked.
  EXPECT_EQ(value("select count(*) from ALL_OBJECTS where OBJECT_NAME like 'APLDD%'"), "0");
  install();  // nothing stood in the way
}

TEST_F(WorkTab, InstallListsOnlyItsOwnObjects) {
  // an object created after the connection opened is not this install's
  exec("INSERT INTO ALL_OBJECTS (OWNER, OBJECT_NAME, OBJECT_ID, OBJECT_TYPE, CREATED, LAST_DDL_TIME, STATUS) "
       "VALUES ('SCOTT', 'OTHER_VIEW', 99999, 'VIEW', '2999-01-01 00:00:00', '2999-01-01 00:00:00', 'VALID')");
  // The row's CREATED lies in 2999, after the start of this run, so choosing by creation time
  // alone would put OTHER_VIEW into the drop script and a later uninstall would drop a foreign
  // object.
  tRun r = run("install");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(contains(readFile(s / "_drp_prod.sql"), "OTHER_VIEW"));
}

// One gettblp run of TableSelection: the variables it adds, how it has to end and what it has to
// show.
struct SelCase {
  const char* name;
  std::vector<std::string> env;
  // -1 stands for any exit code but 0.
  int code;
  // Looked for in tblp.txt when code is 0, in the console output otherwise.
  const char* report;  // expected gettblp root lines, or the message
};

TEST_F(WorkTab, TableSelection) {
  install();
  // Covers what a list file may hold: a comment line, an empty line, a comment after a name, a
  // CRLF ending, a quoted name with a blank, and a pattern whose underscore is escaped to stand
  // for itself.
  writeFile(s / "list.txt", "# tables\n\nWT_CITY  # the cities\r\n'WT A'\nWT\\_S%\n");
  // 31 bytes, one more than the 30 that a name may have.
  writeFile(s / "long.txt", std::string(31, 'W') + "\n");
  const SelCase cases[] = {
      {"patterns", {"LISTTABLE=WT_C%,WT_REGION", "LISTEXCPT=WT_COUNTRY"}, 0, "00 WT_CITY (TABLE) \n"},
      {"list file", {"LISTTABLE=NONE", "FILETABLE=list.txt"}, 0, "00 WT_CITY (TABLE) \n"},
      {"quoted name", {"LISTTABLE=Emp%"}, 0, "00 Emp_Mixed (TABLE) \n"},
      {"nothing", {"LISTTABLE=NO_SUCH%"}, 8, "出力対象の表がありません。"},
      {"long pattern", {"LISTTABLE=" + std::string(31, 'W')}, 26, "最大長(30 バイト)を超えて 31 バイトが入力されました。"},
      {"long file name", {"FILETABLE=long.txt"}, 26, "最大長(30 バイト)を超えて 31 バイトが入力されました。"},
      {"missing file", {"FILETABLE=none.txt"}, -1, "none.txt"},
      {"bad file name", {"FILEEXCPT=../x"}, 60, "環境変数 FILEEXCPT へ無効な文字が指定されました。"},
  };
  for (const SelCase& c : cases) {
    std::vector<std::string> e = c.env;
    e.push_back("FILETBLP=tblp.txt");
    tRun r = run("gettblp", e);
    if (c.code >= 0) EXPECT_EQ(r.exitCode, c.code) << c.name << "\n" << r.out;
    else EXPECT_NE(r.exitCode, 0) << c.name << "\n" << r.out;
    if (c.code == 0)
      EXPECT_TRUE(contains(readFile(s / "tblp.txt"), c.report)) << c.name << "\n" << readFile(s / "tblp.txt");
    else
      EXPECT_TRUE(contains(r.out, c.report)) << c.name << "\n" << r.out;
  }
  // the selection of the list file: WT_CITY, 'WT A' (no such table), WT_SALE and WT_STORE
  tRun r = run("gettblp", {"LISTTABLE=NONE", "FILETABLE=list.txt", "FILETBLP=tblp.txt"});
  EXPECT_EQ(r.exitCode, 0);
  // The selection stays in APLDDT01 after the process ends, so it can be read back here. The inner
  // query sorts the names, so the joined text does not hang on the order of insertion.
  EXPECT_EQ(value("select group_concat(TABLE_NAME, ',') from (select TABLE_NAME from APLDDT01 order by 1)"),
            "WT_CITY,WT_SALE,WT_STORE");
}

// install() is left out on purpose: the report has to stop with 42 and name the function that
// creates the work tables.
TEST_F(WorkTab, ReportsWithoutWorkTablesAskForInstall) {
  tRun r = run("gettblp", {"FILETBLP=tblp.txt"});
  EXPECT_EQ(r.exitCode, 42) << r.out;
  EXPECT_TRUE(contains(r.out, "INSTALL 機能で作成してから実行してください。")) << r.out;
}

TEST_F(WorkTab, ReportVariablesUnsetOrInvalid) {
  install();
  // A bare name, so the variable is unset, which ends with 4; a value with a forbidden character,
  // as in the next run, ends with 60.
  tRun r = run("gettbln", {"FILETBLN"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_TRUE(contains(r.out, "Error - 環境変数 FILETBLN から 表間参照階層図（逆展開） のファイル名が取得できませんでした。"))
      << r.out;
  r = run("getplsp", {"FILEPLSP=a:b"});
  EXPECT_EQ(r.exitCode, 60);
  EXPECT_TRUE(contains(r.out, "環境変数 FILEPLSP へ無効な文字が指定されました。")) << r.out;
}

TEST_F(WorkTab, SwitchingAroundABrokenForeignKey) {
  install();
  tRun r = run("consdisable");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // The order matters: foreign keys go before the primary and unique keys they refer to, since
  // Oracle refuses to disable a key that an enabled foreign key still needs. consenable below
  // reports the reverse order, keys first, for the same reason.
  EXPECT_TRUE(contains(r.out, "       1 個のデータベーストリガーを無効化しました。\n"
                              "       3 個の検査制約を無効化しました。\n"
                              "       6 個の参照制約を無効化しました。\n"
                              "      12 個の主キー／一意性制約を無効化しました。\n"))
      << r.out;
  // WT_IOT_PK has to be passed over; it is not among the 12 keys reported above.
  EXPECT_EQ(value("select STATUS from ALL_CONSTRAINTS where CONSTRAINT_NAME = 'WT_IOT_PK'"), "ENABLED");
  // NOT NULL is stored as a check constraint too. None of these may be switched off, so the 3
  // checks counted above are others.
  EXPECT_EQ(value("select count(*) from ALL_CONSTRAINTS where OWNER = 'SCOTT' and SEARCH_CONDITION like '%IS NOT "
                  "NULL' and STATUS = 'DISABLED'"),
            "0");
  // Plays the load: country 99 has no parent row, so WT_CITY_FK01 cannot be validated when it is
  // enabled again.
  exec("INSERT INTO WT_CITY VALUES (300, 99, 'NOWHERE')");
  r = run("consenable");
  // A constraint that cannot be enabled gives a warning only; the run carries on with the rest and
  // still ends with 0.
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Warning - 有効化できません。(ORA-02298) WT_CITY_FK01 : WT_COUNTRY : WT_COUNTRY_PK : P\n"
                              "      12 個の主キー／一意性制約を有効化しました。\n"
                              "       6 個の参照制約を有効化しました。\n"
                              "       3 個の検査制約を有効化しました。\n"
                              "       1 個のデータベーストリガーを有効化しました。\n"))
      << r.out;
  // CONSTRAINT is a keyword in SQLite and has to be quoted to be read as a column.
  EXPECT_EQ(value("select TABLE_NAME || ' ' || \"CONSTRAINT\" from EXCEPTIONS"), "WT_CITY WT_CITY_FK01");
  // The broken key stays off, while a sound one such as WT_SALE_FK01 is on again.
  EXPECT_EQ(value("select STATUS from ALL_CONSTRAINTS where CONSTRAINT_NAME = 'WT_CITY_FK01'"), "DISABLED");
  EXPECT_EQ(value("select STATUS from ALL_CONSTRAINTS where CONSTRAINT_NAME = 'WT_SALE_FK01'"), "ENABLED");
}

TEST_F(WorkTab, ConsenableWithoutExceptionsShowsHowToCreateIt) {
  install();
  // The table goes together with its dictionary rows, so that neither a lookup nor a statement
  // finds it. The constraint is set to DISABLED to give consenable something it would otherwise
  // switch.
  exec("DROP TABLE EXCEPTIONS; DELETE FROM ALL_OBJECTS WHERE OBJECT_NAME = 'EXCEPTIONS'; "
       "DELETE FROM ALL_TABLES WHERE TABLE_NAME = 'EXCEPTIONS'; "
       "UPDATE ALL_CONSTRAINTS SET STATUS = 'DISABLED' WHERE CONSTRAINT_NAME = 'WT_CITY_FK01'");
  tRun r = run("consenable");
  EXPECT_EQ(r.exitCode, 42) << r.out;
  EXPECT_TRUE(contains(r.out, "SQL*Plus を使って所有者名で接続し下記コマンドを実行してください。\n@?/rdbms/admin/utlexcpt\n"))
      << r.out;
  // nothing switched, but APLDDT03 was refreshed first
  EXPECT_EQ(value("select STATUS from ALL_CONSTRAINTS where CONSTRAINT_NAME = 'WT_CITY_FK01'"), "DISABLED");
  // The state was changed after install(), so DISABLED here shows that this run read the
  // dictionary again before it stopped.
  EXPECT_EQ(value("select STATUS from APLDDT03 where CONSTRAINT_NAME = 'WT_CITY_FK01'"), "DISABLED");
}

TEST_F(WorkTab, ConnectScriptKeepsTheLogonPrivilege) {
  tRun r = run("install", {}, "scott/tiger@demo as sysdba");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // The clause comes back with SYSDBA in capitals though it was typed in small letters. Without it
  // the scripts that start this one would log on with ordinary rights.
  EXPECT_TRUE(contains(readFile(s / "_connect.sql"), "\r\nconnect scott/tiger@demo as SYSDBA;\r\n"))
      << readFile(s / "_connect.sql");
}

TEST_F(WorkTab, SecondConsenableMeetsTheLock) {
  install();
  // twice: the first run changes constraint states, the second leaves
  // APLDDT03 as the dictionary has it, so the third locks nothing before
  // EXCEPTIONS
  ASSERT_EQ(run("consenable").exitCode, 0);
  ASSERT_EQ(run("consenable").exitCode, 0);
  // another session holds the lock (the stand-in's lock is the database's
  // write lock)
  sqlite3* db = nullptr;
  sqlite3_open((s / "db.sqlite").string().c_str(), &db);
  // IMMEDIATE takes the write lock at once; a plain BEGIN would lock nothing until the first
  // write.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  tRun r = run("consenable");
  // Released before the checks, so the lock is gone whatever they find.
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_NE(r.exitCode, 0);
  // The lock is asked for with nowait, so the run fails at this statement instead of waiting for
  // the other session.
  EXPECT_TRUE(contains(r.out, "lock table \"SCOTT\".\"EXCEPTIONS\" in share mode nowait")) << r.out;
  EXPECT_TRUE(contains(r.out, "rcConsEnable() が異常終了しました。")) << r.out;
  EXPECT_FALSE(contains(r.out, "有効化しました")) << r.out;  // nothing switched
}

TEST_F(WorkTab, FourReportsMatchTheExpectedFiles) {
  install();
  // The function, the variable that names its report, and a file name used both for the output in
  // the scratch and for the expected copy.
  const struct {
    const char* fn;
    const char* var;
    const char* file;
  } reports[] = {{"gettblp", "FILETBLP", "wt_tblp.txt"},
                 {"gettbln", "FILETBLN", "wt_tbln.txt"},
                 {"getplsp", "FILEPLSP", "wt_plsp.txt"},
                 {"getplsn", "FILEPLSN", "wt_plsn.txt"}};
  for (const auto& rep : reports) {
    tRun r = run(rep.fn, {"LISTTABLE=WT%", std::string(rep.var) + "=" + rep.file});
    ASSERT_EQ(r.exitCode, 0) << rep.fn << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "を出力中です。" + (s / rep.file).string() + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "再帰的検索の実行")) << r.out;
    // the tables' reports cut the cycle WT_A <-> WT_B twice and warn once
    const std::string sCycle = "Warning - 参照が循環しています: WT_A (TABLE) -> WT_B (TABLE) -> WT_A (TABLE)。";
    const size_t iAt = r.out.find(sCycle);
    // Only gettblp and gettbln have "tbl" in their names. The comparison works both ways: their
    // runs must warn of the cycle, and the PL/SQL reports must not.
    const bool bTables = std::string(rep.fn).find("tbl") != std::string::npos;
    EXPECT_EQ(iAt != std::string::npos, bTables) << rep.fn << "\n" << r.out;
    // Searches again from one character further on, so a second warning about the same cycle
    // fails.
    if (iAt != std::string::npos) {
      EXPECT_EQ(r.out.find(sCycle, iAt + 1), std::string::npos) << r.out;
    }
    // Compared by lines, so that a failure names its line. A wrong line is recorded and the loop
    // goes on, but a report that is too short stops the test, as nothing is left to compare.
    std::istringstream got(readFile(s / rep.file)), want(expected(rep.file));
    std::string g, w;
    int line = 0;
    while (std::getline(want, w)) {
      line++;
      ASSERT_TRUE((bool)std::getline(got, g)) << rep.file << ": missing line " << line << ": " << w;
      EXPECT_EQ(g, w) << rep.file << " line " << line;
    }
    // The loop ends with the expected file, so lines the report has beyond it are caught only
    // here.
    EXPECT_FALSE((bool)std::getline(got, g)) << rep.file << ": extra line " << g;
  }
  // the table reports count the selected tables
  tRun r = run("gettblp", {"LISTTABLE=WT%", "FILETBLP=x.txt"});
  EXPECT_TRUE(contains(r.out, "処理対象となった表の総数:") && contains(r.out, "10\n")) << r.out;
}

}  // namespace
