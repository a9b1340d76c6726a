// The README as a new user meets it. Its walk-throughs: every ```sh block
// (each under a "<!-- walk-through: NAME -->" line) runs as it stands, in
// bash, with the built programs reached the way the README tells (a clone
// whose build/test is this build tree, HOME a scratch folder), against a
// fresh copy of the demo database; a block that ends non-zero, or files
// and rows other than the text says, fail. Its exit-code tables: one case
// per row, of ulx and of orv; a row whose code the program does not end
// with, or a code without its row, fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qmGetData/unloadWorld.h"

extern char** environ;

namespace readmeTest {

using namespace unloadworld;

std::string readme() { return readFile(fs::path(QM_TEST_SOURCE_DIR) / "README.md"); }

// ---- the README's walk-through blocks

struct tBlock {
  std::string szName, szText;
};

const char kMarker[] = "<!-- walk-through: ";

// Every ```sh block of the README with the name of the marker line right
// before it; a block without one fails the test (nothing runnable goes
// unchecked).
std::vector<tBlock> walkBlocks(const std::string& md) {
  std::vector<tBlock> v;
  std::istringstream in(md);
  std::string line, last, name;
  bool bIn = false;
  std::string text;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!bIn && line == "```sh") {
      bIn = true;
      text.clear();
      name.clear();
      if (last.rfind(kMarker, 0) == 0 && last.size() > sizeof kMarker + 3)
        name = last.substr(sizeof kMarker - 1, last.size() - (sizeof kMarker - 1) - 4);
      EXPECT_FALSE(name.empty()) << "README.md:" << n << ": a ```sh block without a walk-through marker";
    } else if (bIn && line == "```") {
      bIn = false;
      v.push_back({name, text});
    } else if (bIn) {
      text += line + "\n";
    }
    if (!line.empty()) last = line;
  }
  EXPECT_FALSE(bIn) << "a ```sh block without its end";
  return v;
}

// A clone as the README knows it (its build/test is this build tree) and
// a home folder, both in a scratch directory.
struct tReadmeShell {
  tScratch s;
  fs::path clone = s.dir / "clone", home = s.dir / "home", walk = home / "ulx-walk";
  fs::path trail = s.dir / "blocks.txt";
  tReadmeShell() {
    fs::create_directories(clone / "build");
    fs::create_directories(home);
    fs::create_directory_symlink(fs::path(ULX_BUILD_DIR), clone / "build" / "test");
  }
  // Runs the named blocks, in this order, in one bash started in the
  // clone, as a user pastes them; a failing command ends it (set -e). The
  // environment is a user's: HOME, a plain PATH, and the sanitizers'
  // options of the test's own.
  tRun run(const std::vector<tBlock>& vAll, const std::vector<std::string>& vNames) {
    std::string script = "set -e -o pipefail\n";
    for (const std::string& n : vNames) {
      const tBlock* b = nullptr;
      for (const tBlock& x : vAll)
        if (x.szName == n) b = &x;
      if (b == nullptr) {
        ADD_FAILURE() << "the README has no walk-through block " << n;
        continue;
      }
      script += "printf '%s\\n' '" + n + "' >> '" + trail.string() + "'\n" + b->szText;
    }
    std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (char** e = environ; *e != nullptr; ++e) {
      std::string name = qmtest::envName(*e);
      if (name.size() > 8 && name.compare(name.size() - 8, 8, "_OPTIONS") == 0) env.push_back(*e);
    }
    return qmtest::runProgram({"/bin/bash", "-c", script}, clone, env);
  }
  std::string lastBlock() const {
    std::string t = readFile(trail), last;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) last = l;
    return last;
  }
  bool has(const std::string& szFile) const { return fs::exists(walk / szFile); }
  std::vector<std::string> source(const std::string& sql) const { return dbRows(walk / "source.sqlite", sql); }
  std::vector<std::string> target(const std::string& sql) const { return dbRows(walk / "target.sqlite", sql); }
};

// The last lines of a run's output, for a failure's message.
std::string tailOf(const tRun& r) {
  std::string all = r.out + r.err;
  size_t p = all.size();
  for (int i = 0; i < 60 && p != std::string::npos && p > 0; i++) p = all.rfind('\n', p - 1);
  return p == std::string::npos ? all : all.substr(p);
}

// The tables the unload block selects (LISTTABLE).
const std::vector<std::string> kUnloaded = {"DEPT", "EMP", "SALGRADE", "BONUS", "DOCS", "PRODUCT_NOTES", "SALES"};

// The target's rows of each table are the source's, value for value.
void expectSameRows(const tReadmeShell& sh, const std::vector<std::string>& vTables) {
  for (const std::string& t : vTables) {
    SCOPED_TRACE(t);
    const std::string sql = "select * from " + t + " order by 1, 2";
    EXPECT_EQ(sh.target(sql), sh.source(sql));
  }
}

// What the query block leaves: its result files and the rows loaded.
void expectQueryResults(const tReadmeShell& sh) {
  for (const char* f :
       {"HIGH_PAID.ctl", "HIGH_PAID.dat", "EMP_BY_DEPT.ctl", "EMP_BY_DEPT.dat", "DEPT_NAMES.dat", "_make.csh"})
    EXPECT_TRUE(sh.has(std::string("results/") + f)) << f;
  std::string make = readFile(sh.walk / "results" / "_make.csh");
  EXPECT_TRUE(contains(make, "control=HIGH_PAID")) << make;
  EXPECT_TRUE(contains(make, "control=EMP_BY_DEPT")) << make;
  EXPECT_EQ(sh.target("select EMPNO, ENAME, SAL from HIGH_PAID order by 1"),
            sh.source("select EMPNO, ENAME, SAL from EMP where SAL > 2500 order by 1"));
  EXPECT_EQ(sh.target("select EMPNO, ENAME, DEPTNO from EMP_BY_DEPT order by 1"),
            sh.source("select EMPNO, ENAME, DEPTNO from EMP order by 1"));
  std::string names = readFile(sh.walk / "results" / "DEPT_NAMES.dat");
  EXPECT_TRUE(contains(names, "10,\"ACCOUNTING\"")) << names;
}

// The README's blocks, one after another in one shell, as a reader takes
// them from top to bottom: each block's files and the rows it loads.
TEST(ReadmeWalkThrough, EveryBlockInOrderRunsAsPasted) {
  const std::vector<tBlock> blocks = walkBlocks(readme());
  std::vector<std::string> names;
  for (const tBlock& b : blocks) names.push_back(b.szName);
  // The blocks this test knows, in the README's order: a new block needs
  // its checks here.
  ASSERT_EQ(names, (std::vector<std::string>{"setup", "target", "unload", "load", "recover", "query", "others"}));
  tReadmeShell sh;
  tRun r = sh.run(blocks, names);
  ASSERT_EQ(r.exitCode, 0) << "the block that failed: " << sh.lastBlock() << "\n" << tailOf(r);
  EXPECT_EQ(sh.lastBlock(), "others");

  // setup: the two databases, the aliases, the work tables in the source.
  for (const char* f : {"source.sqlite", "target.sqlite", "aliases"}) EXPECT_TRUE(sh.has(f)) << f;
  EXPECT_EQ(sh.source("select count(*) from ALL_TABLES where OWNER = 'SCOTT' and TABLE_NAME = 'APLDDT01'"),
            std::vector<std::string>{"1"});
  // target: getmeta's script made every table of SCOTT in the target.
  EXPECT_TRUE(sh.has("scott.sql"));
  const std::string kTables =
      "select TABLE_NAME from ALL_TABLES where OWNER = 'SCOTT' and TABLE_NAME not like 'APLDDT%' "
      "and TABLE_NAME not in ('HIGH_PAID', 'EMP_BY_DEPT') order by 1";
  EXPECT_EQ(sh.target(kTables), sh.source(kTables));
  // unload: per table a control and a data file, the LOB value files, the
  // load side.
  for (const std::string& t : kUnloaded) {
    EXPECT_TRUE(sh.has("unload/" + t + ".ctl")) << t;
    EXPECT_TRUE(sh.has("unload/" + t + ".dat")) << t;
    EXPECT_TRUE(sh.has("unload/" + t + "_DEPS.sql")) << t;
    EXPECT_TRUE(sh.has("unload/" + t + "_REFS.sql")) << t;
  }
  for (const char* f : {"DOCS_R0000000001_C0003.clb", "_make.csh", "_par0.txt", "_par1.txt", "_conn.sql",
                        "_disable_deps.sql", "_wait_here.bat"})
    EXPECT_TRUE(sh.has(std::string("unload/") + f)) << f;
  EXPECT_FALSE(sh.has("unload/_trunc.sql")) << "written for LOADMETHOD=INSERT only";
  const std::string make = readFile(sh.walk / "unload" / "_make.csh");
  for (const std::string& t : kUnloaded) EXPECT_TRUE(contains(make, "control=" + t + "\r\n")) << t << "\n" << make;
  // load (and recover, which loads DEPT, EMP and PRODUCT_NOTES again): the
  // rows, and the keys the load switched off are back on.
  expectSameRows(sh, kUnloaded);
  const std::string kOff =
      "select CONSTRAINT_NAME from ALL_CONSTRAINTS where OWNER = 'SCOTT' and STATUS <> 'ENABLED' order by 1";
  EXPECT_EQ(sh.target(kOff), sh.source(kOff));
  const std::string kIndexes =
      "select INDEX_NAME from ALL_INDEXES where OWNER = 'SCOTT' and TABLE_NAME in "
      "('DEPT', 'EMP', 'SALES', 'PRODUCT_NOTES') order by 1";
  EXPECT_EQ(sh.target(kIndexes), sh.source(kIndexes));
  // recover: the first load stopped at PRODUCT_NOTES, the rest ran from
  // that line.
  const std::string again = readFile(sh.walk / "again.txt");
  EXPECT_TRUE(contains(again, "control=PRODUCT_NOTES")) << again;
  EXPECT_TRUE(contains(again, "Continuation halt.")) << again;
  const std::string rest = readFile(sh.walk / "again" / "_rest.csh");
  EXPECT_EQ(rest.rfind("sqlldr ", 0), 0u) << "the rest begins with a loader line:\n" << rest;
  EXPECT_TRUE(contains(rest, "grep -n")) << rest;
  // query
  expectQueryResults(sh);
  // others: the block's server output, the report and the script.
  EXPECT_TRUE(contains(r.out, "\nHello from the server\n")) << tailOf(r);
  const std::string tblp = readFile(sh.walk / "tblp.txt");
  EXPECT_TRUE(contains(tblp, "00 WT_REGION (TABLE) \n+-- 01 WT_COUNTRY (TABLE) \n")) << tblp;
  const std::string fkrb = readFile(sh.walk / "fkrb.sql");
  EXPECT_TRUE(contains(fkrb, "alter table EMP add\r\n( constraint FK_DEPTNO ")) << fkrb;
}

// The query section after the shell and the target alone: it sets what it
// needs itself.
TEST(ReadmeWalkThrough, TheQuerySectionRunsAfterTheFirstTwoBlocks) {
  const std::vector<tBlock> blocks = walkBlocks(readme());
  tReadmeShell sh;
  tRun r = sh.run(blocks, {"setup", "target", "query"});
  ASSERT_EQ(r.exitCode, 0) << "the block that failed: " << sh.lastBlock() << "\n" << tailOf(r);
  expectQueryResults(sh);
}

// ---- the README's exit-code tables

// The codes of the table that follows the heading szHeading: the first cell
// of each row that begins with a number.
std::vector<int> tableCodes(const std::string& md, const std::string& szHeading) {
  std::vector<int> v;
  size_t p = md.find("\n" + szHeading + "\n");
  if (p == std::string::npos) {
    ADD_FAILURE() << "the README has no heading " << szHeading;
    return v;
  }
  std::istringstream in(md.substr(p + 1));
  std::string line;
  std::getline(in, line);  // the heading
  bool bTable = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) break;
    if (line.rfind("|", 0) != 0) {
      if (bTable) break;
      continue;
    }
    bTable = true;
    size_t a = line.find_first_not_of(" |");
    size_t b = line.find('|', a);
    std::string cell = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    if (!cell.empty() && cell.find_first_not_of("0123456789") == std::string::npos) v.push_back(std::stoi(cell));
  }
  return v;
}

struct tCodeCase {
  int iCode;
  std::function<tRun()> fnRun;
  std::string szSays;  // a line of the output that names the cause
};

// Runs one case per row of the table: the row's code must be the case's,
// every row must have a case and every case a row.
void expectRows(const std::vector<int>& vRows, const std::vector<tCodeCase>& vCases) {
  std::set<int> rows(vRows.begin(), vRows.end()), cases;
  EXPECT_EQ(rows.size(), vRows.size()) << "a code in two rows";
  for (const tCodeCase& c : vCases) cases.insert(c.iCode);
  EXPECT_EQ(rows, cases) << "the rows of the README's table and the cases of this test";
  for (const tCodeCase& c : vCases) {
    if (rows.count(c.iCode) == 0) continue;
    SCOPED_TRACE("the row of code " + std::to_string(c.iCode));
    tRun r = c.fnRun();
    EXPECT_EQ(r.exitCode, c.iCode) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, c.szSays)) << c.szSays << "\n" << r.out << r.err;
  }
}

// An option of the sanitizers' for one run: kept with the test's own.
std::string sanitizerOption(const char* szVar, const std::string& szOption) {
  const char* v = getenv(szVar);
  return std::string(szVar) + "=" + (v != nullptr && *v != '\0' ? std::string(v) + ":" : "") + szOption;
}

TEST(ReadmeExitCodes, EachRowOfUlxsTableIsTheCodeUlxEndsWith) {
  tUnloadWorld w;
  w.build(addBigTable);
  const std::vector<std::string> kUnload = unloadEnv(w.out, {"LISTTABLE=BIG"});
  auto unload = [&](std::vector<std::string> vOver) { return w.unload(withEnv(kUnload, vOver)); };
  auto ulx = [&](std::vector<std::string> vArgs, std::vector<std::string> vEnv) {
    vEnv.push_back(w.aliases);
    return runUlx(vArgs, w.s.dir, vEnv);
  };
  fs::create_directories(w.out / "a_directory" / "x");
  writeFile(w.s / "t.log", "an earlier trace\n");
  // The credential tool lies beside the program: a copy of ulx with the
  // stand-in tool as "lockbox", and a file the tool refuses.
  fs::create_directory(w.s / "bin");
  fs::copy_file(ulxPath(), w.s / "bin" / "ulx");
  fs::copy_file(ULX_LOCKBOX, w.s / "bin" / "lockbox");
  fs::permissions(w.s / "bin" / "lockbox", fs::perms::owner_all);
  writeFile(w.s / "refused", "exit=3\nlockbox: the wallet is locked\n");
  const std::vector<tCodeCase> cases = {
      {1,
       [&] {
         return ulx({"scott/lion@src", "exec_plsql"}, {});
       },
       "ORA-01017"},
      {2,
       [&] {
         return unload({"RFC4180=1", "LISTFIXED=BIG"});
       },
       "Error - 可変長以外の形式を要求されました。"},
      {3,
       [&] {
         return ulx({"scott/tiger@src", "unloadx"}, {});
       },
       "機能が用意されていません。機能名:UNLOADX"},
      {4, [&] { return unload({"LOADMETHOD=FOO"}); }, "データロード方法が無効です。FOO"},
      {5,
       [&] {
         return ulx({"scott/tiger@src", "gettblp"}, {"FILETBLP=tblp.txt", "BULK_SIZE=4000000000",
                                                     sanitizerOption("ASAN_OPTIONS", "allocator_may_return_null=1"),
                                                     sanitizerOption("TSAN_OPTIONS", "allocator_may_return_null=1")});
       },
       "Error - メモリの取得に失敗しました。"},
      {6,
       [&] {
         return ulx({"scott/tiger@src", "exec_plsql"}, {"FILETRACE=t.log create"});
       },
       "Error - 同名のファイルが既に存在します。"},
      {7,
       [&] {
         std::vector<std::string> env = kUnload;
         env.push_back(w.aliases);
         return runUlx({"-c", "ulimit -f 128; exec '" + ulxPath() + "' scott/tiger@src unload"}, w.s.dir, env, {},
                       "/bin/sh");
       },
       "Error - Win32API の実行に失敗しました。"},
      {8, [&] { return unload({"PARTITIONING=4"}); }, "環境変数 PARTITIONING の値は"},
      {14,
       [&] {
         return ulx({"scott/tiger@src", "getmeta"},
                    {"FILEMETA=meta.sql", "OCISERVER_BANNER=Oracle7 Server Release 7.3.4.0.0 - Production"});
       },
       "上記バージョンのOracleでは利用できません。"},
      {15,
       [&] {
         return ulx({"scott/tiger@src", "exec_plsql"}, {"FILETRACE=" + std::string(300, 'x')});
       },
       "ファイル名が長すぎます。"},
      {16,
       [&] {
         return runUlx({"scott/tiger@src", "query"}, w.s.dir,
                       withEnv(kUnload, {"QUERYVAR=/no/such/folder", w.aliases}));
       },
       "探索対象のディレクトリ、またはファイルがありません。"},
      {18,
       [&] {
         return ulx({"@no_such_file", "exec_plsql"}, {});
       },
       "Error - ファイルの名前：./no_such_file"},
      {19,
       [&] {
         return ulx({"scott/tiger@src", "getmeta"}, {"OUTPUT=" + w.out.string(), "FILEMETA=a_directory"});
       },
       "へ変更できません。"},
      {26, [&] { return unload({"FPNUMFMT=" + std::string(60, 'x')}); },
       "最大長(53 バイト)を超えて 60 バイトが入力されました。"},
      {41,
       [&] {
         return unload({"STDOUT=1", "STREAM_LOCATOR=ipc_pipe:cat {Z}"});
       },
       "はプレースホルダとして定義されていません。"},
      {42,
       [&] {
         return runUlx({"scott/tiger@dst", "unload"}, w.s.dir, withEnv(kUnload, {w.aliases}));
       },
       "オブジェクトが見つからないか、必要な権限が割り当てられていません。"},
      {44,
       [&] {
         return ulx({"scott/tiger@src", "exec_plsql"}, {"OUTPUT=" + (w.s / "no" / "such" / "dir").string()});
       },
       "環境変数 OUTPUT に無効な値が指定されました。"},
      {49,
       [&] {
         return ulx({"scott/*@src", "exec_plsql"}, {});
       },
       "Error - パスワードを正しく指定してください。"},
      {56, [&] { return unload({"STDOUT=8"}); }, "環境変数 STDOUT の機能はこの版にはまだ組み込まれていません。"},
      {58,
       [&] {
         std::vector<std::string> env = {w.aliases, "INPUT=" + w.s.dir.string()};
         return runUlx({"@refused", "exec_plsql"}, w.s.dir, env, {}, (w.s / "bin" / "ulx").string());
       },
       "Error - 子プロセスが異常終了しました。rc=3"},
      {60,
       [&] {
         return ulx({"scott/tiger@src", "exec_plsql"}, {"OUTPUT=a*b"});
       },
       "環境変数 OUTPUT へ無効な文字が指定されました。"},
      {61, [&] { return unload({"MINIMUM_FREE_SIZE=1000P"}); }, "Error - 空き領域サイズが十分ではありません。"},
      {130,
       [&] {
         auto h = w.unloadInterruptedAtGate(kUnload, "from scott.big t1");
         EXPECT_TRUE(h.bHeld && h.bSent) << "the unload reached its statement and got the signal";
         return h.r;
       },
       "要求により中断しました。"},
  };
  expectRows(tableCodes(readme(), "## Exit codes of ulx"), cases);
}

TEST(ReadmeExitCodes, EachRowOfOrvsTableIsTheCodeOrvEndsWith) {
  tScratch s;
  const std::string orv = std::string(ULX_BIN_DIR) + "/../orv/orv";
  auto run = [&](std::vector<std::string> vArgs) {
    vArgs.insert(vArgs.begin(), orv);
    return qmtest::runProgram(vArgs, s.dir, {"PATH=/usr/bin:/bin"});
  };
  writeFile(s / "fails.txt", "sh -c \"exit 1\"\n");
  fs::create_directory(s / "a_directory");
  const std::vector<tCodeCase> cases = {
      {0, [&] { return run({}); }, "Usage:"},
      {5, [&] { return run({"no_such_file.txt"}); }, "Error - no_such_file.txt does not exists on the "},
      {6, [&] { return run({"a_directory"}); }, "Error - \"a_directory\" doesn't exist or the name is invalid."},
      {7, [&] { return run({"fails.txt"}); }, "Continuation halt."},
  };
  expectRows(tableCodes(readme(), "## Exit codes of orv"), cases);
}

}  // namespace readmeTest
