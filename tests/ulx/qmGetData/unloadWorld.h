// The world of an unload test: a scratch directory with a source database
// "src" and an empty copy "dst" (both with the work-table objects), an
// output directory, the usual unload environment, and runs of the stand-in
// loader and SQL client. Used by the unload and the load-side tests.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "ulxTest.h"

namespace unloadworld {

using namespace ulxtest;

// The environment of an unload with the usual delimiters.
inline std::vector<std::string> unloadEnv(const fs::path& out, std::vector<std::string> extra = {}) {
  // The trace and the durations file go beside the output directory, so
  // that the directory shows the unload's files alone.
  std::vector<std::string> v = {"FILETRACE=" + (out.parent_path() / "trace.log").string(),
                                "FILEDURATION=" + (out.parent_path() / "duration.log").string(),
                                "OUTPUT=" + out.string(), "LOADMETHOD=INSERT", "TERMINATOR=,",
                                "ENCLOSER=\"",            "DISCRETE=1",        "SKIPSCR=1",
                                "EXEC_PLUS=sqlplus",      "EXEC_LOAD=sqlldr",  "MAXLONGSIZE=100000",
                                "EXTNAMEBLOB=blb",        "EXTNAMECLOB=clb",   "ROWS=1"};
  for (auto& e : extra) v.push_back(e);
  return v;
}

// vBase with the entries of vOver in place of those of the same name
// ("NAME" alone removes it).
inline std::vector<std::string> withEnv(std::vector<std::string> vBase, const std::vector<std::string>& vOver) {
  for (auto& o : vOver) {
    std::string n = qmtest::envName(o);
    vBase.erase(std::remove_if(vBase.begin(), vBase.end(), [&](const std::string& e) { return qmtest::envName(e) == n; }),
                vBase.end());
    if (o.find('=') != std::string::npos) vBase.push_back(o);
  }
  return vBase;
}

// A scratch directory with a source database "src" (rows) and an empty
// copy "dst", both with the work-table objects, and an output directory.
struct tUnloadWorld {
  tScratch s;
  fs::path out = s.dir / "out";
  std::string aliases = "OCISERVER_ALIASES=" + (s.dir / "aliases").string();

  template <typename Fn>
  void build(Fn fnTables) {
    for (bool bRows : {true, false}) {
      ocifx::Fixture fx;
      fx.user("SCOTT", "tiger");
      ocifx::addWorkTabObjects(fx);
      fnTables(fx, bRows);
      fx.build((s.dir / (bRows ? "src.sqlite" : "dst.sqlite")).string());
    }
    ocifx::writeAliasFile((s.dir / "aliases").string(),
                          {{"src", (s.dir / "src.sqlite").string()}, {"dst", (s.dir / "dst.sqlite").string()}});
    fs::create_directories(out);
    tRun r = runUlx({"scott/tiger@src", "install"}, s.dir, {aliases, "EXEC_PLUS=sqlplus", "OUTPUT=" + s.dir.string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  tRun unload(std::vector<std::string> env, const std::function<void(pid_t)>& fn = {}) {
    env.push_back(aliases);
    return runUlx({"scott/tiger@src", "unload"}, s.dir, env, fn);
  }
  // Runs a shell command line in dir with the stand-in and the load-side
  // programs first on PATH.
  tRun shell(const std::string& cmd, const fs::path& dir) const {
    std::vector<std::string> env = {aliases, std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_DIR,
                                     std::string("PATH=") + ULX_BIN_DIR + ":/usr/bin:/bin"};
    return qmtest::runProgram({"/bin/sh", "-c", cmd}, dir, env);
  }
  // The rows of a query as sqlplus shows them (one text for all rows).
  std::string rows(const std::string& alias, const std::string& sql) const {
    std::string script = "set heading off\nset pagesize 0\nset feedback off\nset colsep '|'\nset null <NULL>\n" +
                         sql + ";\nexit\n";
    writeFile(s.dir / "q.sql", script);
    tRun r = shell("sqlplus -S scott/tiger@" + alias + " @q.sql", s.dir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    return r.out;
  }
};

inline std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

inline std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += x + " ";
  return s;
}

}  // namespace unloadworld
