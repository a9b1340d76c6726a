// A failure is never reported as success, for every function of ulx as a
// process against the stand-in: a statement cancelled by the server or
// another session (ORA-01013 while the run asked for no break) fails the
// function with the server's message and exit code 1, with no output file
// left under its final name (the run's own break stays the quiet end that
// the interruption tests show); a file named by a variable that cannot be
// read (a directory) ends the run with the read's failure, 44, before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "ulxTest.h"

namespace {
using namespace ulxtest;

// SCOTT with a key and a foreign key (DEPT, EMP of 12 rows), a partitioned
// table (SALES, two partitions), a procedure that reads EMP, and the
// EXCEPTIONS table; "db" gets the work tables by install, "fresh" is a new
// copy of the database as built for each run.
struct tFailWorld {
  tScratch s;
  fs::path out = s.dir / "out";
  std::string aliases = "OCISERVER_ALIASES=" + (s.dir / "aliases").string();

  tFailWorld() {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    fx.table("SCOTT", "DEPT")
        .column("DEPTNO", "NUMBER(2)", false)
        .column("DNAME", "VARCHAR2(14)")
        .primaryKey("PK_DEPT", {"DEPTNO"})
        .rows({{10LL, "ACCOUNTING"}, {20LL, "RESEARCH"}});
    auto& emp = fx.table("SCOTT", "EMP")
                    .column("EMPNO", "NUMBER(4)", false)
                    .column("ENAME", "VARCHAR2(10)")
                    .column("DEPTNO", "NUMBER(2)")
                    .primaryKey("PK_EMP", {"EMPNO"})
                    .foreignKey("FK_DEPTNO", {"DEPTNO"}, "DEPT", {"DEPTNO"});
    for (long long i = 1; i <= 12; i++) emp.row({7000 + i, "E" + std::to_string(i), i % 2 == 0 ? 10LL : 20LL});
    auto& sales = fx.table("SCOTT", "SALES")
                      .column("ID", "NUMBER(10)", false)
                      .column("AMOUNT", "NUMBER(7,2)")
                      .partitionBy("RANGE", {"ID"})
                      .partition("P1", "100")
                      .partition("P2", "MAXVALUE");
    for (long long i = 1; i <= 200; i += 10) sales.row({i, 1.5 * static_cast<double>(i)});
    fx.source("SCOTT", "RAISE_ALL", "PROCEDURE",
              {"procedure RAISE_ALL is\n", "begin\n", "  update EMP set DEPTNO = DEPTNO;\n", "end;\n"});
    fx.dependency("SCOTT", "RAISE_ALL", "PROCEDURE", "SCOTT", "EMP", "TABLE");
    ocifx::addExceptionsTable(fx);
    fx.build((s.dir / "db.sqlite").string());
    fs::copy_file(s.dir / "db.sqlite", s.dir / "pristine.sqlite");
    ocifx::writeAliasFile((s.dir / "aliases").string(),
                          {{"db", (s.dir / "db.sqlite").string()}, {"fresh", (s.dir / "fresh.sqlite").string()}});
    tRun r = run("db", "install", env({}));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  // Runs szFunc on alias szConn; "fresh" is a new copy of the database as
  // it was built.
  tRun run(const std::string& szConn, const std::string& szFunc, std::vector<std::string> vEnv) const {
    if (szConn == "fresh")
      fs::copy_file(s.dir / "pristine.sqlite", s.dir / "fresh.sqlite", fs::copy_options::overwrite_existing);
    fs::remove_all(out);
    fs::create_directories(out);
    return runUlx({"scott/tiger@" + szConn, szFunc}, s.dir, vEnv);
  }
  // The run's environment: input and output in out, the trace and the
  // durations beside it (so that out shows what the run left), with the
  // entries of vExtra in place of those of the same name.
  std::vector<std::string> env(const std::vector<std::string>& vExtra) const {
    std::vector<std::string> v = {aliases,
                                  "INPUT=" + out.string(),
                                  "OUTPUT=" + out.string(),
                                  "FILETRACE=" + (s.dir / "trace.log").string(),
                                  "FILEDURATION=" + (s.dir / "duration.log").string(),
                                  "EXEC_PLUS=sqlplus",
                                  "EXEC_LOAD=sqlldr",
                                  "LOADMETHOD=INSERT",
                                  "TERMINATOR=,",
                                  "ROWS=1",
                                  "MAXLONGSIZE=100000",
                                  "EXTNAMEBLOB=blb",
                                  "EXTNAMECLOB=clb",
                                  "DISCRETE=1",
                                  "SKIPSCR=1",
                                  "FILEMETA=meta.sql",
                                  "FILEFKRB=fkrb.sql",
                                  "FILETBLP=tblp.txt",
                                  "FILEPLSN=plsn.txt"};
    for (const std::string& x : vExtra) {
      std::erase_if(v, [&](const std::string& e) { return qmtest::envName(e) == qmtest::envName(x); });
      v.push_back(x);
    }
    return v;
  }
  // The names of the files in out but szBut, sorted, joined by blanks.
  std::string left(const std::string& szBut = "") const {
    std::string s;
    for (const fs::path& f : filesStartingWith(out, ""))
      if (f.filename() != szBut) s += f.filename().string() + " ";
    return s;
  }
};

// ORA-01013 from a statement the run did not break, at execute, in the
// fetch and in an array execution, for every function: the function fails
// with the server's message and 1, and no output file takes its final name
// (of a split table, only a piece that completed keeps its whole file, and
// no control file claims the table). A clean run of the same function
// writes its file (the fixture reaches the statement).
TEST(FailureIsNoSuccess, ACancelTheRunDidNotAskForFailsEveryFunction) {
  tFailWorld w;
  struct {
    const char* szFunc;
    const char* szConn;
    std::vector<std::string> vEnv;
    std::string sFault;  // OCISERVER_FAULTS
    const char* szWritten;  // the file a clean run writes, "" for none
    const char* szWholePiece = "";  // a piece's file that may stay, whole
  } cases[] = {
      {"unload", "db", {"LISTTABLE=EMP"}, "stmt=from scott.emp,rows=3,ora=1013", "EMP.dat"},
      {"unload", "db", {"LISTTABLE=SALES", "PARTITIONING=3", "PARALLELISM=2"},
       "stmt=partition(p2),rows=3,ora=1013", "SALES_P2.dat", "SALES_P1.dat"},
      {"query", "db", {"QUERYVAR=select EMPNO, ENAME into QE from EMP;"}, "stmt=from emp,ora=1013", "QE.dat"},
      {"getmeta", "db", {}, "stmt=all_indexes,rows=1,ora=1013", "meta.sql"},
      {"getmeta", "db", {}, "stmt=all_source,rows=1,ora=1013", "meta.sql"},
      {"getfkrb", "db", {"LISTTABLE=%"}, "stmt=select t2.table_name\\, t2.constraint_name\\, t2.r_owner,ora=1013",
       "fkrb.sql"},
      {"gettblp", "db", {"LISTTABLE=%"}, "stmt=from aplddt02,ora=1013", "tblp.txt"},
      {"getplsn", "db", {}, "stmt=from aplddt02,ora=1013", "plsn.txt"},
      {"consdisable", "db", {"LISTTABLE=%"}, "stmt=insert into aplddt03,ora=1013", ""},
      {"consdisable", "db", {"LISTTABLE=%"}, "stmt=declare n_trg,ora=1013", ""},
      {"consenable", "db", {"LISTTABLE=%"}, "stmt=declare n_key,ora=1013", ""},
      {"install", "fresh", {}, "stmt=create table aplddt02,ora=1013", "_connect.sql"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szFunc) + " " + c.sFault);
    std::vector<std::string> env = w.env(c.vEnv);
    env.push_back("OCISERVER_FAULTS=" + c.sFault);
    tRun r = w.run(c.szConn, c.szFunc, env);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "ORA-01013: user requested cancel of current operation")) << r.out;
    EXPECT_TRUE(contains(r.out, "異常終了しました。")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_EQ(w.left(c.szWholePiece), "") << r.out;
    if (c.szWholePiece[0] != '\0' && fs::exists(w.out / c.szWholePiece)) {
      const std::string sPiece = readFile(w.out / c.szWholePiece);
      EXPECT_EQ(std::count(sPiece.begin(), sPiece.end(), '\n'), 10) << sPiece;
    }
  }
  // The same functions without the fault write their files.
  for (const auto& c : cases) {
    if (c.szWritten[0] == '\0') continue;
    SCOPED_TRACE(std::string(c.szFunc) + " without a fault");
    tRun r = w.run(c.szConn, c.szFunc, w.env(c.vEnv));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(w.out / c.szWritten)) << w.left();
  }
}

// A file named by a variable that cannot be read (here a directory, which
// opens but fails at its first read, also for root): the read's message
// with the file's name and 44, before anything is written, where a failed
// read used to look like the end of an empty file (the number masks were
// left out, the list of tables or bind values taken as empty, and the run
// ended with 0).
TEST(FailureIsNoSuccess, AFileNamedByAVariableThatCannotBeReadEndsTheRun) {
  tFailWorld w;
  const fs::path in = w.s.dir / "in";
  fs::create_directories(in / "ADIR");
  fs::create_directories(w.s.dir / "queries" / "QD.sql");
  const std::string kInput = "INPUT=" + in.string();
  struct {
    const char* szFunc;
    std::vector<std::string> vEnv;
    std::string sNamed;  // the file the message names
  } cases[] = {
      {"unload", {kInput, "LISTTABLE=EMP", "NUM_FMT_MASKS=ADIR"}, (in / "ADIR").string()},
      {"unload", {kInput, "LISTTABLE=EMP", "NUM_FMT_MASKS=" + (in / "ADIR").string()}, (in / "ADIR").string()},
      {"unload", {kInput, "FILETABLE=ADIR"}, (in / "ADIR").string()},
      {"unload", {kInput, "LISTTABLE=EMP", "FILEFIXED=ADIR"}, (in / "ADIR").string()},
      {"unload", {kInput, "LISTTABLE=%", "FILEEXCPT=ADIR"}, (in / "ADIR").string()},
      {"gettblp", {kInput, "FILETABLE=ADIR"}, (in / "ADIR").string()},
      {"query", {kInput, "QUERYVAR=select EMPNO into QE from EMP where EMPNO > :b_lo;", "FILEBIND=ADIR"},
       (in / "ADIR").string()},
      {"query", {kInput, "QUERYVAR=" + (w.s.dir / "queries").string()}, (w.s.dir / "queries" / "QD.sql").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szFunc) + " " + c.vEnv.back());
    tRun r = w.run("db", c.szFunc, w.env(c.vEnv));
    EXPECT_EQ(r.exitCode, 44) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Error - ファイルの名前：" + c.sNamed + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "異常終了しました。")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_EQ(w.left(), "") << r.out;
  }
}

}  // namespace
