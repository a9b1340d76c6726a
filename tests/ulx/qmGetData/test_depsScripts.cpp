// The load side's dependency scripts of `ulx unload`: "_disable_deps.sql",
// "<table>_DEPS.sql" and "<table>_REFS.sql" with their lines in the load
// script, compared with golden files (MNGSCROUT unset and every kind
// active, rows in any order); the whole road with each MNGSCROUT kind
// (unload, orv running "_make.csh" with the stand-in sqlldr and sqlplus)
// leaving the target's rows, indexes, keys, checks and triggers as in the
// source; MNGSCROUT refused when it is not hexadecimal; names refused that
// would collide with a script or leave the directory; quoted names; a key
// whose index another schema owns; a trigger that cannot be re-enabled;
// Ctrl-C while the scripts are made.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "metaTest.h"
#include "qmGolden.h"
#include "smallWorlds.h"
#include "unloadWorld.h"

namespace depsScriptsTest {

using namespace unloadworld;

// DEPT: a primary key, a check, a NOT NULL column outside the key, an
// index, an enabled and a disabled trigger. EMP: a primary key, a foreign
// key to DEPT, a self-reference, a unique key and an index. BONUS: no key,
// no index (the not-found lines). DEPT is the biggest table, so it comes
// first in every script.
void addSchema(ocifx::Fixture& fx, bool bRows) {
  auto& d = fx.table("SCOTT", "DEPT")
                .column("DEPTNO", "NUMBER(2)", false)
                .column("DNAME", "VARCHAR2(14)", false)
                .column("LOC", "VARCHAR2(13)")
                .primaryKey("PK_DEPT", {"DEPTNO"})
                .check("CK_DEPT_NO", "DEPTNO > 0")
                .index("IX_DEPT_LOC", {"LOC"})
                .attrs({{"NUM_ROWS", 4LL}, {"AVG_ROW_LEN", 1000LL}});
  auto& e = fx.table("SCOTT", "EMP")
                .column("EMPNO", "NUMBER(4)", false)
                .column("ENAME", "VARCHAR2(10)")
                .column("MGR", "NUMBER(4)")
                .column("DEPTNO", "NUMBER(2)")
                .primaryKey("PK_EMP", {"EMPNO"})
                .unique("UK_EMP_ENAME", {"ENAME"})
                .foreignKey("FK_EMP_DEPT", {"DEPTNO"}, "DEPT", {"DEPTNO"})
                .foreignKey("FK_EMP_MGR", {"MGR"}, "EMP", {"EMPNO"})
                .index("IX_EMP_DEPT", {"DEPTNO"})
                .attrs({{"NUM_ROWS", 3LL}, {"AVG_ROW_LEN", 100LL}});
  auto& b = fx.table("SCOTT", "BONUS").column("ENAME", "VARCHAR2(10)").column("SAL", "NUMBER(7,2)");
  fx.trigger("SCOTT", "TR_DEPT_BIU", "DEPT", "ENABLED",
             {{"TRIGGER_TYPE", std::string("BEFORE EACH ROW")}, {"TRIGGERING_EVENT", std::string("INSERT OR UPDATE")},
              {"TRIGGER_BODY", std::string("begin null; end;")}});
  fx.trigger("SCOTT", "TR_DEPT_OFF", "DEPT", "DISABLED",
             {{"TRIGGER_TYPE", std::string("AFTER STATEMENT")}, {"TRIGGERING_EVENT", std::string("DELETE")},
              {"TRIGGER_BODY", std::string("begin null; end;")}});
  if (bRows) {
    d.rows({{10LL, "ACCOUNTING", "NEW YORK"}, {20LL, "RESEARCH", "DALLAS"}, {30LL, "SALES", nullptr},
            {40LL, "OPERATIONS", "BOSTON"}});
    e.rows({{7839LL, "KING", nullptr, 10LL}, {7566LL, "JONES", 7839LL, 20LL}, {7499LL, "ALLEN", 7566LL, 30LL}});
    b.rows({{"KING", 100.5}, {"JONES", nullptr}});
  }
}

const std::vector<std::string> kTables = {"BONUS", "DEPT", "EMP"};

std::vector<std::string> depsEnv(const fs::path& out, const std::vector<std::string>& over = {}) {
  std::vector<std::string> v = withEnv(
      unloadEnv(out, {"LISTTABLE=BONUS,DEPT,EMP", "DST_INFO=scott/tiger@dst", "ROWSEPARATOR=0x1e0x0a"}),
      {"SKIPSCR", "LOADMETHOD=APPEND"});
  return withEnv(v, over);
}

// The files of the dependency scripts and the load script.
const std::vector<std::string> kDepsFiles = {"_disable_deps.sql", "_make.csh",     "BONUS_DEPS.sql",
                                             "BONUS_REFS.sql",    "DEPT_DEPS.sql", "DEPT_REFS.sql",
                                             "EMP_DEPS.sql",      "EMP_REFS.sql"};

TEST(DepsScripts, GeneratedScriptsMatchTheGoldenFiles) {
  struct {
    const char* szName;  // golden folder
    std::vector<std::string> vEnv;
  } const cases[] = {
      {"deps_default", {}},
      {"deps_all", {"MNGSCROUT=F800", "NMENCLS=1"}},
      {"deps_triggers", {"MNGSCROUT=0x0800"}},
  };
  tUnloadWorld w;
  w.build(addSchema);
  for (const auto& c : cases) {
    for (const char* szShuffle : {"OCISERVER_SHUFFLE", metatest::kShuffled}) {
      SCOPED_TRACE(std::string(c.szName) + " " + szShuffle);
      fs::remove_all(w.out);
      fs::create_directories(w.out);
      std::vector<std::string> env = depsEnv(w.out, c.vEnv);
      env.push_back(szShuffle);
      tRun r = w.unload(env);
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      for (const std::string& f : kDepsFiles)
        qmtest::expectGolden(readFile(w.out / f), "ulx/qmGetData", std::string(c.szName) + "/" + f);
      for (const std::string& n : names(w.out)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    }
  }
}

// A table whose name is longer than the run's table names (30 bytes), with
// a default and an index (its rows in the schema-wide readers of the
// scripts: segments, columns, defaults, index columns), outside the
// selection: the run ends 0 with the scripts of the selected tables, the
// same as without it. Selected (by a pattern), it is refused by name
// before any unit starts: no file at all.
TEST(DepsScripts, ATooLongTableNameFailsTheRunOnlyWhenSelected) {
  const std::string szLong(128, 'L');
  tUnloadWorld w;
  w.build([&](ocifx::Fixture& fx, bool bRows) {
    addSchema(fx, bRows);
    auto& t = fx.table("SCOTT", szLong).column("ID", "NUMBER(10)", false, "0").index("IX_LONG", {"ID"});
    if (bRows) t.rows({{1LL}});
  });
  tRun r = w.unload(depsEnv(w.out, {"MNGSCROUT=F800", "NMENCLS=1"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const std::string& f : kDepsFiles)
    qmtest::expectGolden(readFile(w.out / f), "ulx/qmGetData", "deps_all/" + f);
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  tRun bad = w.unload(depsEnv(w.out, {"MNGSCROUT=F800", "LISTTABLE=BONUS,DEPT,EMP,L%"}));
  EXPECT_EQ(bad.exitCode, 26) << bad.out << bad.err;
  EXPECT_TRUE(contains(bad.out, "Error - 最大長(30 バイト)を超えて 128 バイトが入力されました。出力対象の表名=" +
                                    szLong.substr(0, 30) + "\n"))
      << bad.out;
  EXPECT_FALSE(contains(bad.out, "TableName")) << "no unit started: " << bad.out;
  EXPECT_EQ(joined(names(w.out)), "");
}

// Unknown bits have no effect: 0x0001 writes what an unset MNGSCROUT
// writes. Text that is not hexadecimal is refused before anything starts.
TEST(DepsScripts, MngScrOutIsHexadecimal) {
  tUnloadWorld w;
  w.build(addSchema);
  tRun r0 = w.unload(depsEnv(w.out));
  ASSERT_EQ(r0.exitCode, 0) << r0.out << r0.err;
  const std::string unset = readFile(w.out / "_disable_deps.sql");
  tRun r1 = w.unload(depsEnv(w.out, {"MNGSCROUT=0001"}));
  ASSERT_EQ(r1.exitCode, 0) << r1.out << r1.err;
  EXPECT_EQ(readFile(w.out / "_disable_deps.sql"), unset);
  for (const char* szBad : {"F80G", "0x", "-1", "8 00", "1FFFFFFFF", "x800"}) {
    SCOPED_TRACE(szBad);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(depsEnv(w.out, {std::string("MNGSCROUT=") + szBad}));
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "MNGSCROUT")) << r.out;
    EXPECT_TRUE(names(w.out).empty()) << joined(names(w.out));
  }
}

// A table named like another table's dependency script, or like the
// disable script, would share its loader log with that script's spool
// file: refused (8) before anything starts; a name that would leave the
// output directory: 60. Both only when the scripts are written.
TEST(DepsScripts, NamesThatCollideWithAScriptAreRefused) {
  struct {
    std::vector<std::string> vTables;
    std::vector<std::string> vEnv;
    int iCode;
  } const cases[] = {
      {{"T", "T_DEPS"}, {}, 8},
      {{"T", "T_REFS"}, {}, 8},
      {{"T", "t_deps"}, {"WINTARGET=1"}, 8},
      {{"T", "t_deps"}, {}, 0},
      {{"_disable_deps"}, {}, 8},
      {{"A/B"}, {}, 60},
      {{"A..B"}, {}, 60},
      {{"A B"}, {}, 60},
      {{"T", "T_DEPS"}, {"SKIPSCR=1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.vTables) + joined(c.vEnv));
    tUnloadWorld w;
    w.build([&](ocifx::Fixture& fx, bool bRows) {
      for (const std::string& t : c.vTables) {
        auto& tab = fx.table("SCOTT", t).column("ID", "NUMBER(4)");
        if (bRows) tab.rows({{1LL}});
      }
    });
    std::string list;
    for (const std::string& t : c.vTables) list += (list.empty() ? "" : ",") + t;
    tRun r = w.unload(depsEnv(w.out, withEnv(c.vEnv, {"LISTTABLE=" + list, "NMENCLS=1"})));
    EXPECT_EQ(r.exitCode, c.iCode) << r.out << r.err;
    if (c.iCode != 0) {
      EXPECT_TRUE(names(w.out).empty()) << "nothing started: " << joined(names(w.out));
    }
  }
}

/*------------------------------------------------------------------------
** The road.
*/

// The target's dictionary as the comparison reads it: index names with
// their table and columns, constraints with their state, triggers with
// their status, NOT NULL columns.
const std::vector<std::string> kDictQueries = {
    "select i.table_name, i.index_name, i.uniqueness, c.column_name, c.column_position from all_indexes i, "
    "all_ind_columns c where i.owner = 'SCOTT' and c.index_owner = i.owner and c.index_name = i.index_name and "
    "i.table_name in ('BONUS','DEPT','EMP') order by 1, 2, 5",
    // A NOT NULL constraint switched off and on again gets a new name from
    // the server: such constraints are known by their condition.
    "select table_name, case when generated = 'GENERATED NAME' then search_condition else constraint_name end, "
    "constraint_type, status, validated from all_constraints where owner = 'SCOTT' and table_name in "
    "('BONUS','DEPT','EMP') order by 1, 2",
    "select table_name, trigger_name, status from all_triggers where owner = 'SCOTT' order by 1, 2",
    "select table_name, column_name, nullable from all_tab_columns where owner = 'SCOTT' and table_name in "
    "('BONUS','DEPT','EMP') order by 1, 2",
};

struct tRoad : tUnloadWorld {
  tRun orv() const {
    std::vector<std::string> env = {aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                    std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin"};
    return qmtest::runProgram({std::string(ULX_BIN_DIR) + "/../orv/orv", "/d", out.string(), "/m", "sqlldr", "/i",
                               "grep", "/c", "_make.csh"},
                              s.dir, env);
  }
  // The error collection, whole: orv's trace in the same directory records
  // the search commands, which never find themselves there.
  std::string errors() const { return readFile(out / "_errm.txt"); }
  void expectSameDictionary() const {
    for (const std::string& q : kDictQueries) expectSameRows(q);
  }
};

// Each kind active alone, none, and all: the target ends with every row and
// its dictionary as the source's; what the active kind switched shows in
// the spool logs.
TEST(DepsScripts, TheRoadRestoresEveryDependencyForEachKind) {
  struct {
    const char* szMngScrOut;
    const char* szLogLine;  // a statement the scripts ran
  } const cases[] = {
      {"", "drop index IX_EMP_DEPT"},
      {"8000", "alter table EMP disable constraint FK_EMP_DEPT"},
      {"4000", "alter table DEPT enable validate constraint CK_DEPT_NO"},
      // the keys only with their foreign keys (a referenced key cannot be
      // disabled while they are enabled)
      {"A000", "alter table EMP disable constraint PK_EMP drop index"},
      {"1000", "alter table DEPT modify (DNAME not null validate)"},
      {"0800", "alter trigger TR_DEPT_BIU enable"},
      {"F800", "alter table EMP enable validate constraint FK_EMP_MGR"},
  };
  // One world, put back as built before each kind.
  tRoad w;
  w.build(addSchema);
  const tKeptWorld built(w);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szMngScrOut);
    built.restore();
    std::vector<std::string> env = depsEnv(w.out);
    if (*c.szMngScrOut) env = withEnv(env, {std::string("MNGSCROUT=") + c.szMngScrOut});
    tRun u = w.unload(env);
    ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
    tRun o = w.orv();
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
    EXPECT_EQ(w.errors(), "") << "no error collected";
    for (const std::string& t : kTables) w.expectSameRows("select * from " + t + " order by 1, 2");
    w.expectSameDictionary();
    std::string logs;
    for (const std::string& n : names(w.out))
      if (n.size() > 8 && n.compare(n.size() - 4, 4, ".log") == 0 && n.find("_DEPS") != std::string::npos) logs += readFile(w.out / n);
    logs += readFile(w.out / "_disable_deps.log") + readFile(w.out / "EMP_REFS.log");
    EXPECT_TRUE(contains(logs, c.szLogLine)) << logs;
  }
}

// Quoted names (NMENCLS): a mixed-case table, index, key and trigger go
// through the scripts and come back (a name with a blank is refused, as
// the load script's command lines cannot hold it).
TEST(DepsScripts, QuotedNamesGoThroughTheRoad) {
  tRoad w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MixedCase")
                  .column("Id", "NUMBER(4)", false)
                  .column("Note", "VARCHAR2(10)", false)
                  .primaryKey("Pk Mixed", {"Id"})
                  .index("Ix Note", {"Note"});
    fx.trigger("SCOTT", "Tr Mixed", "MixedCase", "ENABLED",
               {{"TRIGGER_TYPE", std::string("BEFORE EACH ROW")}, {"TRIGGERING_EVENT", std::string("INSERT")},
                {"TRIGGER_BODY", std::string("begin null; end;")}});
    if (bRows) t.rows({{1LL, "one"}, {2LL, "two"}});
  });
  tRun u = w.unload(depsEnv(w.out, {"LISTTABLE=Mixed%", "NMENCLS=1", "MNGSCROUT=F800"}));
  ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
  EXPECT_TRUE(contains(readFile(w.out / "MixedCase_DEPS.sql"), "alter trigger \"Tr Mixed\" enable;\r\n"));
  tRun o = w.orv();
  ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
  EXPECT_EQ(w.errors(), "");
  w.expectSameRows("select * from \"MixedCase\" order by 1");
  w.expectSameRows("select index_name, uniqueness from all_indexes where table_name = 'MixedCase' order by 1");
  w.expectSameRows("select case when generated = 'GENERATED NAME' then search_condition else constraint_name end, "
                   "status, validated from all_constraints where table_name = 'MixedCase' order by 1");
  w.expectSameRows("select trigger_name, status from all_triggers where table_name = 'MixedCase'");
}

// A trigger that cannot be switched back on (dropped on the target): the
// load goes on and the error collection names it.
TEST(DepsScripts, ATriggerThatFailsToReEnableIsCollected) {
  tRoad w;
  w.build(addSchema);
  tRun u = w.unload(depsEnv(w.out, {"MNGSCROUT=0800"}));
  ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
  tRun d = w.shell("printf 'drop trigger TR_DEPT_BIU;\\nexit\\n' > drop.sql && sqlplus -S scott/tiger@dst @drop.sql",
                   w.s.dir);
  ASSERT_EQ(d.exitCode, 0) << d.out << d.err;
  tRun o = w.orv();
  EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
  for (const std::string& t : kTables) w.expectSameRows("select * from " + t + " order by 1, 2");
  std::string errm = w.errors();
  EXPECT_TRUE(contains(errm, "DEPT_DEPS.log:")) << errm;
  EXPECT_TRUE(contains(errm, "ORA-04080")) << errm;
}

// A key whose index another schema owns is never switched: disabling it
// would drop that schema's index, which no script creates again. The road
// leaves it as it was.
TEST(DepsScripts, AKeyWhoseIndexAnotherSchemaOwnsStaysEnabled) {
  tRoad w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addSchema(fx, bRows);
    fx.user("OTHER", "x");
  });
  for (const char* db : {"src.sqlite", "dst.sqlite"}) {
    exec(w.s.dir / db,
         "update ALL_INDEXES set OWNER = 'OTHER' where INDEX_NAME = 'UK_EMP_ENAME'; "
         "update ALL_IND_COLUMNS set INDEX_OWNER = 'OTHER' where INDEX_NAME = 'UK_EMP_ENAME'; "
         "update ALL_CONSTRAINTS set INDEX_OWNER = 'OTHER' where CONSTRAINT_NAME = 'UK_EMP_ENAME';");
  }
  // the work tables' copy of the constraints is made again by the unload
  tRun u = w.unload(depsEnv(w.out, {"MNGSCROUT=A000"}));
  ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
  const std::string deps = readFile(w.out / "_disable_deps.sql") + readFile(w.out / "EMP_DEPS.sql");
  EXPECT_FALSE(contains(deps, "UK_EMP_ENAME")) << deps;
  EXPECT_TRUE(contains(deps, "alter table EMP disable constraint PK_EMP drop index;")) << deps;
  tRun o = w.orv();
  ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
  EXPECT_EQ(w.errors(), "");
  w.expectSameRows("select owner, index_name, table_owner, table_name from all_indexes where index_name = "
                   "'UK_EMP_ENAME'");
  w.expectSameDictionary();
}

// With SORTING the loader keeps each table's sort-key index (the data is
// presorted for it): the scripts neither disable nor enable the sort key,
// nor drop or create its index; the other keys are switched as asked.
TEST(DepsScripts, SortKeysAreLeftAlone) {
  tRoad w;
  w.build(addSchema);
  tRun u = w.unload(depsEnv(w.out, {"MNGSCROUT=F800", "SORTING=1"}));
  ASSERT_EQ(u.exitCode, 0) << u.out << u.err;
  std::string all;
  for (const std::string& n : names(w.out))
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".sql") == 0) all += readFile(w.out / n);
  EXPECT_FALSE(contains(all, "PK_DEPT")) << all;
  EXPECT_FALSE(contains(all, "PK_EMP")) << all;
  EXPECT_TRUE(contains(all, "alter table EMP disable constraint UK_EMP_ENAME drop index;")) << all;
  EXPECT_TRUE(contains(all, "create UNIQUE index UK_EMP_ENAME on EMP")) << all;
  tRun o = w.orv();
  ASSERT_EQ(o.exitCode, 0) << o.out << o.err;
  EXPECT_EQ(w.errors(), "");
  for (const std::string& t : kTables) w.expectSameRows("select * from " + t + " order by 1, 2");
  w.expectSameDictionary();
}

// Ctrl-C while the script maker reads its modules (the load side's files
// are temporaries then): 130, no script under its final name, no
// temporary.
TEST(DepsScripts, CtrlCWhileTheScriptsAreMadeLeavesNone) {
  tRoad w;
  w.build(addSchema);
  const fs::path gate = w.s.dir / "gate";
  std::vector<std::string> env =
      withEnv(depsEnv(w.out), {"OCISERVER_STMT_GATE=" + gate.string(), "OCISERVER_STMT_GATE_ON=all_triggers t1"});
  bool bSent = false, bHeld = false;
  tRun r = w.unload(env, [&](pid_t pid) {
    fs::path waiting = gate.string() + ".waiting";
    for (int i = 0; i < 6000 && !bHeld; i++) {
      bHeld = fs::exists(waiting);
      if (!bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bSent = bHeld && kill(pid, SIGINT) == 0;
    writeFile(gate, "");
  });
  ASSERT_TRUE(bSent) << "the run waited on the trigger switches";
  EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
  for (const std::string& n : names(w.out)) {
    EXPECT_NE(n[0], '_') << n << ": no load-side file";
    EXPECT_EQ(n.find(".sql"), std::string::npos) << n << ": no dependency script";
    EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
}

}  // namespace depsScriptsTest
