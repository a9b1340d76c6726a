// The load side of `ulx unload`: the load script, the loader's parameter
// files, the barrier, the connect and the truncate script compared with
// golden files (with and without WINTARGET); a walk of the load script that
// finds every file it names; secrets kept to their owner; the settings and
// names refused before anything starts; an interrupted run that leaves no
// load script.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qmGolden.h"
#include "unloadWorld.h"

namespace loadSideTest {

using namespace unloadworld;

const std::vector<std::string> kLoadSideFiles = {"_conn.sql", "_disable_deps.sql", "_make.csh", "_par0.txt",
                                                 "_par1.txt", "_trunc.sql",        "_wait_here.bat"};

// DEPT (a heap table) and LONGTAB (a LONG column: the conventional path).
void addTables(ocifx::Fixture& fx, bool bRows) {
  auto& d = fx.table("SCOTT", "DEPT")
                .column("DEPTNO", "NUMBER(2)", false)
                .column("DNAME", "VARCHAR2(14)")
                .primaryKey("PK_DEPT", {"DEPTNO"});
  auto& l = fx.table("SCOTT", "LONGTAB").column("ID", "NUMBER(10)", false).column("C_LONG", "LONG");
  if (bRows) {
    d.rows({{10LL, "ACCOUNTING"}, {20LL, "RESEARCH"}});
    l.rows({{1LL, "a long value"}, {2LL, nullptr}});
  }
}

// The environment of an unload that writes the load side.
std::vector<std::string> loadSideEnv(const fs::path& out, const std::vector<std::string>& over = {}) {
  std::vector<std::string> v = withEnv(unloadEnv(out, {"LISTTABLE=DEPT,LONGTAB", "DST_INFO=scott/tiger@dst"}),
                                       {"SKIPSCR"});
  return withEnv(v, over);
}

// Lines of a file at CR LF (the last one without its end).
std::vector<std::string> crlfLines(const std::string& s) {
  std::vector<std::string> v;
  size_t b = 0, e;
  while ((e = s.find("\r\n", b)) != std::string::npos) {
    v.push_back(s.substr(b, e - b));
    b = e + 2;
  }
  if (b < s.size()) v.push_back(s.substr(b));
  return v;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// Every file the load script names, and every script those name, exists in
// dir: parameter files, control files, SQL scripts, the barrier.
void expectScriptWalk(const fs::path& dir, const std::string& szMake) {
  const std::string make = readFile(dir / szMake);
  ASSERT_FALSE(make.empty());
  EXPECT_EQ(make.substr(make.size() - 2), "\r\n");
  std::vector<std::string> scripts;
  for (const std::string& line : crlfLines(make)) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::vector<std::string> w = words(line);
    ASSERT_FALSE(w.empty());
    for (size_t i = 1; i < w.size(); i++) {
      const std::string& a = w[i];
      if (a.rfind("parfile=", 0) == 0) {
        EXPECT_TRUE(fs::exists(dir / a.substr(8))) << a;
      }
      if (a.rfind("control=", 0) == 0) {
        EXPECT_TRUE(fs::exists(dir / (a.substr(8) + ".ctl"))) << a;
      }
      if (a[0] == '@') scripts.push_back(a.substr(1) + ".sql");
    }
    if (w[0] == "sh" || (w[0] == "cmd" && w.size() == 3)) {
      EXPECT_TRUE(fs::exists(dir / (w[0] == "sh" ? w[1] : w[2] + ".bat"))) << line;
    }
  }
  for (const std::string& sql : scripts) {
    ASSERT_TRUE(fs::exists(dir / sql)) << sql;
    for (const std::string& line : crlfLines(readFile(dir / sql)))
      if (line.rfind("@@", 0) == 0) {
        EXPECT_TRUE(fs::exists(dir / (line.substr(2) + ".sql"))) << sql << ": " << line;
      }
  }
}

// No file of dir that holds the password can be read by others.
void expectSecretsPrivate(const fs::path& dir, const char* szPassword) {
  for (auto& e : fs::directory_iterator(dir)) {
    if (!contains(readFile(e.path()), szPassword)) continue;
    struct stat st {};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << e.path().filename() << " holds the password";
  }
}

struct tGoldenCase {
  const char* szName;  // golden folder
  std::vector<std::string> vEnv;
  std::vector<std::string> vFiles;
};

TEST(LoadSide, GeneratedFilesMatchTheGoldenFiles) {
  tUnloadWorld w;
  w.build(addTables);
  const tGoldenCase cases[] = {
      {"linux_insert", {}, kLoadSideFiles},
      {"linux_truncate_usualpath",
       {"LOADMETHOD=TRUNCATE", "USUALPATH=1", "EMBED_COLUMN_NAME=,::", "FINDSTRCMD=grep -n -H"},
       {"_conn.sql", "_disable_deps.sql", "_make.csh", "_par0.txt", "_par1.txt", "_wait_here.bat"}},
      {"win_insert", {"WINTARGET=1", "ALTER_DEST=SCOTT", "NMENCLS=1"},
       {"_conn.sql", "_disable_deps.sql", "_make.bat", "_par0.txt", "_par1.txt", "_trunc.sql", "_wait_here.bat"}},
      {"win_append_rerun", {"WINTARGET=1", "LOADMETHOD=APPEND", "RERUNPOINT=LONGTAB", "ALTER_DEST=SCOTT"},
       {"_conn.sql", "_disable_deps.sql", "_make.bat", "_par0.txt", "_par1.txt", "_wait_here.bat"}},
  };
  for (const tGoldenCase& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(loadSideEnv(w.out, c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "SQL*Loader のコマンド行作成:            2\n")) << r.out;
    std::vector<std::string> own;
    for (const std::string& n : names(w.out))
      if (n[0] == '_') own.push_back(n);
    EXPECT_EQ(own, c.vFiles) << "the load side's files, and no temporary";
    for (const std::string& f : c.vFiles)
      qmtest::expectGolden(readFile(w.out / f), "ulx/qmGetData", std::string(c.szName) + "/" + f);
    expectScriptWalk(w.out, contains(joined(c.vFiles), "_make.bat") ? "_make.bat" : "_make.csh");
    expectSecretsPrivate(w.out, "tiger");
    EXPECT_FALSE(contains(r.out + r.err + readFile(w.s.dir / "trace.log"), "tiger"));
  }
}

// An existing load side is replaced, the password files staying private
// even when the old file was readable by all.
TEST(LoadSide, ReplacedFilesKeepTheirSecrets) {
  tUnloadWorld w;
  w.build(addTables);
  for (const char* f : {"_par0.txt", "_par1.txt", "_conn.sql", "_make.csh"}) {
    writeFile(w.out / f, "old");
    fs::permissions(w.out / f, fs::perms::all);
  }
  tRun r = w.unload(loadSideEnv(w.out));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(readFile(w.out / "_conn.sql"), "set echo off\r\nconnect scott/tiger@dst\r\nset echo on\r\n"));
  expectSecretsPrivate(w.out, "tiger");
}

// The credential tool lies beside the program: a copy of ulx with the
// stand-in tool as "lockbox".
struct tCredWorld : tUnloadWorld {
  tCredWorld() {
    fs::create_directory(s.dir / "bin");
    fs::copy_file(ulxPath(), s.dir / "bin" / "ulx");
    fs::copy_file(ULX_LOCKBOX, s.dir / "bin" / "lockbox");
    fs::permissions(s.dir / "bin" / "lockbox", fs::perms::owner_all);
  }
  tRun unloadWithCopy(std::vector<std::string> env) {
    env.push_back(aliases);
    return runUlx({"scott/tiger@src", "unload"}, s.dir, env, {}, (s.dir / "bin" / "ulx").string());
  }
};

TEST(LoadSide, ACredentialFileMakesTheScriptsAskForTheConnectString) {
  tCredWorld w;
  w.build(addTables);
  writeFile(w.out / "dst.cred", "exit=0\nCoonect string is:\nscott/lion@dst\n");
  tRun r = w.unloadWithCopy(loadSideEnv(w.out, {"DST_INFO=@dst.cred"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  qmtest::expectGolden(readFile(w.out / "_conn.sql"), "ulx/qmGetData", "linux_credfile/_conn.sql");
  qmtest::expectGolden(readFile(w.out / "_par0.txt"), "ulx/qmGetData", "linux_credfile/_par0.txt");
  qmtest::expectGolden(readFile(w.out / "_par1.txt"), "ulx/qmGetData", "linux_credfile/_par1.txt");
  for (auto& e : fs::directory_iterator(w.out))
    if (e.path().filename() != "dst.cred") {
      EXPECT_FALSE(contains(readFile(e.path()), "lion")) << e.path();
    }
  EXPECT_FALSE(contains(r.out + r.err + readFile(w.s.dir / "trace.log"), "lion"));
  // A path stands as it is; a missing file, a directory and a file the
  // tool cannot read are refused before any unit.
  writeFile(w.out / "locked.cred", "exit=3\nlockbox: the file cannot be read\n");
  struct {
    std::string szDstInfo;
    int iCode;
  } const cases[] = {{"@" + (w.out / "dst.cred").string(), 0}, {"@missing.cred", 18}, {"@" + w.s.dir.string(), 18},
                  {"@" + (w.out / "locked.cred").string(), 58}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.szDstInfo);
    fs::remove_all(w.out / "sub");
    fs::create_directories(w.out / "sub");
    tRun b = w.unloadWithCopy(loadSideEnv(w.out / "sub", {"DST_INFO=" + c.szDstInfo}));
    EXPECT_EQ(b.exitCode, c.iCode) << b.out << b.err;
    if (c.iCode != 0) {
      EXPECT_EQ(joined(names(w.out / "sub")), "");
    }
  }
}

// Settings and names refused before anything starts, and what an empty
// FINDSTRCMD means (unset, as every empty setting).
TEST(LoadSide, BadSettingsAndNamesAreRefusedBeforeAnyUnit) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addTables(fx, bRows);
    auto& t = fx.table("SCOTT", "_trunc").column("ID", "NUMBER(10)");
    auto& c = fx.table("SCOTT", "_CONN").column("ID", "NUMBER(10)");
    if (bRows) {
      t.rows({{1LL}});
      c.rows({{1LL}});
    }
  });
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    int iCode;
    const char* szText;
  } const cases[] = {
      {"EXEC_PLUS unset", {"EXEC_PLUS"}, 4, "EXEC_PLUS"},
      {"EXEC_LOAD unset", {"EXEC_LOAD"}, 4, "EXEC_LOAD"},
      {"EXEC_PLUS blank", {"EXEC_PLUS=  "}, 4, "環境変数 EXEC_PLUS へ指定されたコマンドが無効です。"},
      {"EXEC_LOAD with a line end", {"EXEC_LOAD=sqlldr\nrm -rf x"}, 4, "環境変数 EXEC_LOAD へ指定されたコマンドが無効です。"},
      {"FINDSTRCMD blank", {"FINDSTRCMD= "}, 4, "環境変数 FINDSTRCMD へ指定されたコマンドが無効です。"},
      {"DST_INFO unset", {"DST_INFO"}, 4, "DST_INFO"},
      {"a table named like the truncate script", {"LISTTABLE=DEPT,_trunc", "NMENCLS=1"}, 8,
       "表 _trunc のファイル名がロード・スクリプトのファイル名 _trunc と重なります。"},
      {"any case on a Windows target", {"LISTTABLE=_CONN", "WINTARGET=1"}, 8, "表 _CONN のファイル名"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    tRun r = w.unload(loadSideEnv(w.out, c.vEnv));
    EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    EXPECT_TRUE(contains(r.out, c.szText)) << r.out;
    EXPECT_FALSE(contains(r.out, "TableName")) << "no unit started";
    EXPECT_EQ(joined(names(w.out)), "");
  }
  // On Linux "_CONN" stands beside "_conn.sql"; an empty FINDSTRCMD is the
  // default search command.
  tRun r = w.unload(loadSideEnv(w.out, {"LISTTABLE=_CONN", "FINDSTRCMD="}));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(readFile(w.out / "_make.csh"), "grep -n \"[O]RA-\" *.log > _errm.txt\r\n"));
  EXPECT_TRUE(fs::exists(w.out / "_CONN.ctl"));
}

// An output directory where the load script cannot be made: the run fails,
// no load side is left.
TEST(LoadSide, AnUnwritableLoadScriptFailsTheRun) {
  tUnloadWorld w;
  w.build(addTables);
  fs::create_directories(w.out / "_make.csh");  // a directory in the way
  tRun r = w.unload(loadSideEnv(w.out));
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.exitCode, 130);
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  EXPECT_TRUE(contains(r.out, "rcPreRepGetShell()")) << r.out;
  for (const std::string& f : kLoadSideFiles)
    if (f != "_make.csh") {
      EXPECT_FALSE(fs::exists(w.out / f)) << f;
    }
  for (const std::string& n : names(w.out)) {
    EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
}

// Ctrl-C once the load side is being written (its temporaries are there,
// the last table's unit still runs: the stand-in holds its statement): 130,
// no load-side file under its final name, no temporary.
TEST(LoadSide, CtrlCWhileTheScriptsAreWrittenLeavesNoLoadScript) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addTables(fx, bRows);
    auto& t = fx.table("SCOTT", "HUGE").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 3000; i++) rows.push_back({i, "r" + std::to_string(i)});
      t.rows(rows);
    }
  });
  const fs::path gate = w.s.dir / "huge.gate";
  bool bSent = false, bHeld = false, bSeen = false;
  tRun r = w.unload(loadSideEnv(w.out, {"LISTTABLE=DEPT,LONGTAB,HUGE", "PARALLELISM=2",
                                        "OCISERVER_STMT_GATE=" + gate.string(), "OCISERVER_STMT_GATE_ON=from scott.huge t1"}),
                    [&](pid_t pid) {
                      // HUGE's statement is held; six or more temporaries:
                      // the load side's files are among them (the bound only
                      // keeps a run that never gets there from hanging the
                      // test).
                      for (int i = 0; i < 12000 && !(bHeld && bSeen); i++) {
                        bHeld = fs::exists(gate.string() + ".waiting");
                        int n = 0;
                        std::error_code ec;
                        for (auto& e : fs::directory_iterator(w.out, ec))
                          if (e.path().extension() == ".tmp") n++;
                        bSeen = n >= 6;
                        if (!(bHeld && bSeen)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      }
                      bSent = bHeld && bSeen && kill(pid, SIGINT) == 0;
                    });
  ASSERT_TRUE(bHeld) << "the last table's statement was held";
  ASSERT_TRUE(bSeen) << "the load side was being written";
  ASSERT_TRUE(bSent);
  ASSERT_EQ(r.exitCode, 130) << r.out << r.err;
  for (const std::string& n : names(w.out)) {
    EXPECT_NE(n[0], '_') << n << ": no load-side file, no temporary";
    EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
}

}  // namespace loadSideTest
