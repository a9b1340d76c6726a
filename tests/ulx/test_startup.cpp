// ulx's start-up, run as a process: the command line, the function word,
// the environment variables that the main function reads, the trace file,
// and the refusals that come before any connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ulxTest.h"

using namespace ulxtest;

namespace {

const char kUsageFirst[] = "コマンド書式 : ULX [userid] [func] \n";
const char kUsageLast[] = "  getplsn     : 名前付きPL/SQL間参照階層図（逆展開）の出力\n";

}  // namespace

TEST(Usage, TooFewArgumentsShowTheUsageWithoutConnecting) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, std::vector<std::string>{"scott/tiger@demo"}}) {
    tWorld w;
    tRun r = runUlx(args, w.s.dir, w.env());
    SCOPED_TRACE(args.size());
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.out, "Error - 引数が不足しています。\n" + std::string(kUsageFirst))) << r.out;
    EXPECT_TRUE(contains(r.out, "  例：scott/otter@ulxdb （接続文字列省略時はIPC接続） \n"));
    EXPECT_TRUE(contains(r.out, kUsageLast));
    EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-698)"));
    EXPECT_FALSE(w.connected());
  }
}

TEST(FunctionWord, AnyCaseSelectsTheSameFunction) {
  std::vector<int> codes;
  for (const char* word : {"unload", "Unload", "UNLOAD"}) {
    tWorld w;
    tRun r = runUlx({"scott/tiger@demo", word}, w.s.dir, w.env());
    EXPECT_TRUE(contains(r.out, "表データファイル出力を実行します...\n")) << word << "\n" << r.out;
    EXPECT_FALSE(contains(r.out, "機能が用意されていません")) << word;
    codes.push_back(r.exitCode);
  }
  EXPECT_EQ(codes[0], codes[1]);
  EXPECT_EQ(codes[0], codes[2]);
}

TEST(FunctionWord, UnknownWordsEndWithCode3BeforeConnecting) {
  struct {
    std::string word, shown;
  } cases[] = {
      {"unloadx", "UNLOADX"},
      {"exec_plsq", "EXEC_PLSQ"},
      {"getmeta ", "GETMETA "},
      {"", ""},
      // 19 characters fill the buffer; longer words cannot name a function
      // and are shown whole.
      {"getmetagetmetagetme", "GETMETAGETMETAGETME"},
      {"exec_plsqlexec_plsql", "EXEC_PLSQLEXEC_PLSQL"},
      {std::string(300, 'q'), std::string(300, 'Q')},
  };
  for (auto& c : cases) {
    tWorld w;
    tRun r = runUlx({"scott/tiger@demo", c.word}, w.s.dir, w.env());
    SCOPED_TRACE(c.word);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(contains(r.out, "Error - 機能が用意されていません。機能名:" + c.shown + "\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-747)"));
    EXPECT_FALSE(contains(r.out, "を実行します..."));
    EXPECT_FALSE(w.connected());
  }
}

// Every setting comes from the environment: a word after the function would
// be passed over as if it meant something, so the run stops with the usage.
TEST(Usage, ExtraWordsAfterTheFunctionShowTheUsageWithoutConnecting) {
  struct {
    std::vector<std::string> args;
    const char* szShown;
  } cases[] = {
      {{"scott/tiger@demo", "unload", "LISTTABLE=EMP"}, "LISTTABLE=EMP\n"},
      {{"scott/tiger@demo", "getmeta", "x", "y"}, "x ...\n"},
  };
  for (const auto& c : cases) {
    tWorld w;
    tRun r = runUlx(c.args, w.s.dir, w.env());
    SCOPED_TRACE(c.szShown);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(contains(r.out, std::string("Error - 引数が多すぎます。機能名の後の引数:") + c.szShown + kUsageFirst)) << r.out;
    EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-749)")) << r.out;
    EXPECT_FALSE(contains(r.out, "を実行します..."));
    EXPECT_FALSE(w.connected());
  }
}

TEST(ConnectString, LongerThanItsBufferIsRefusedBeforeConnecting) {
  tWorld w;
  // 271 characters fit; 272 do not.
  std::string szLong = "scott/tiger@" + std::string(260, 'd');
  ASSERT_EQ(szLong.size(), 272u);
  tRun r = runUlx({szLong, "exec_plsql"}, w.s.dir, w.env());
  EXPECT_EQ(r.exitCode, 26);
  EXPECT_TRUE(contains(r.out, "Error - バッファ領域のオーバー・ランが発生しました。\n")) << r.out;
  EXPECT_FALSE(w.connected());
  EXPECT_FALSE(contains(r.out, "tiger"));
}

// Every start-up variable of the main function: unset, empty, and values
// that are wrong in each way the variable can be. A run that passes the
// start-up ends at the argument check (code 2, the usage text).
struct tEnvCase {
  const char* szName;
  std::string szValue;  // "@DIR" / "@FILE" stand for a directory / file of the scratch
  int iCode;
  std::string szOut;    // expected in the output ("" nothing in particular)
  std::string szTrace;  // expected in the default trace ("" nothing)
  std::string szNoTrace = "";  // must not be in the default trace
};

TEST(Environment, StartUpVariables) {
  const std::string kLong(300, 'x');
  const tEnvCase cases[] = {
      {"INPUT", "", 2, "", ""},
      {"INPUT", "@DIR", 2, "", ""},
      {"INPUT", "@FILE", 8, "Error - 環境変数 INPUT には有効なディレクトリ名を指定してください。", ""},
      {"INPUT", "no-such-dir", 44,
       "Error - 環境変数 INPUT に無効な値が指定されました。no-such-dir\n"
       "Error - ディレクトリ no-such-dir がありません。作成してから実行するか、環境変数 INPUT へ既存のディレクトリを指定して下さい。\n",
       ""},
      {"INPUT", "a*b", 60,
       "Error - 環境変数 INPUT へ無効な文字が指定されました。\n無効文字の集合：[\\*?\"<>|]、INPUT へ指定された文字列：a*b\n",
       ""},
      {"INPUT", "a\\b", 60, "INPUT へ指定された文字列：a\\b\n", ""},
      {"INPUT", kLong, 15, "ファイル名が長すぎます。", ""},
      {"OUTPUT", "", 2, "", ""},
      {"OUTPUT", "no/such/dir", 44,
       "Error - 環境変数 OUTPUT に無効な値が指定されました。no/such/dir\n"
       "Error - ディレクトリ no/such/dir がありません。作成してから実行するか、環境変数 OUTPUT へ既存のディレクトリを指定して下さい。\n",
       ""},
      {"OUTPUT", "@FILE", 8, "Error - 環境変数 OUTPUT には有効なディレクトリ名を指定してください。", ""},
      {"OUTPUT", "x*y", 60, "OUTPUT へ指定された文字列：x*y\n", ""},
      {"OUTPUT", "x|y", 60, "OUTPUT へ指定された文字列：x|y\n", ""},
      {"OUTPUT", kLong, 15, "ファイル名が長すぎます。", ""},
      {"FILETRACE", "a:b", 60, "無効文字の集合：[\\/:*?\"<>|]、FILETRACE へ指定された文字列：a:b\n", ""},
      {"FILETRACE", "sub/a?b", 60, "FILETRACE へ指定された文字列：a?b\n", ""},
      {"FILETRACE", "s|b/t.log", 60, "無効文字の集合：[\\*?\"<>|]、FILETRACE へ指定された文字列：s|b/t.log\n", ""},
      {"FILETRACE", kLong, 15, "ファイル名が長すぎます。", ""},
      {"TRACE_PROCESS_TOKEN", "", 2, "", "", "Number of the Groups"},
      {"TRACE_PROCESS_TOKEN", "1", 2, "", "Number of the Groups"},
      {"PROTECT_FROM", "", 2, "", ""},
      {"PROTECT_FROM", "NO_SUCH_RIGHT", 8, "", ""},
      {"MINIDUMP_TYPE", "", 2, "", ""},
      {"MINIDUMP_TYPE", "zz", 2, "", ""},
      {"MINIDUMP_TYPE", "80000000", 2, "", ""},
      {"MINIDUMP_TYPE", "-1", 2, "", ""},
      {"MINIDUMP_TYPE", kLong, 2, "", ""},
      {"FILELOG", "", 2, "コマンド書式", ""},
      {"FILELOG", "a*b", 60, "", ""},
      {"FILELOG", "CON", 2, "コマンド書式", ""},
      {"PRIORITY_CLASS", "", 2, "", "[SCHED] PriorityClass NORMAL\n"},
      {"PRIORITY_CLASS", "IDLE", 2, "", "[SCHED] PriorityClass IDLE\n"},
      {"PRIORITY_CLASS", "high", 2, "", "", "[SCHED]"},
      {"PRIORITY_CLASS", "NORMAL_AND_THEN_SOME", 2, "", "", "[SCHED]"},
      {"PRIORITY_CLASS", kLong, 2, "", "", "[SCHED]"},
      {"PAUSE_AT_END", "1", 2, "準備が出来たらキーを押してください。\n", ""},
      {"PAUSE_AT_END", "", 2, "", ""},
  };
  // One database serves every case: each starts with no call log and no
  // trace of an earlier run, so that what it reads is its own run's.
  tWorld w;
  fs::create_directory(w.s / "dir");
  writeFile(w.s / "file", "x");
  for (const tEnvCase& c : cases) {
    fs::remove(w.log());
    for (const fs::path& p : filesStartingWith(w.s.dir, "_ulx_")) fs::remove(p);
    std::string v = c.szValue == "@DIR" ? (w.s / "dir").string() : c.szValue == "@FILE" ? (w.s / "file").string() : c.szValue;
    tRun r = runUlx({"scott/tiger@demo"}, w.s.dir, w.env({std::string(c.szName) + "=" + v}));
    SCOPED_TRACE(std::string(c.szName) + "=" + c.szValue.substr(0, 40));
    EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    if (!c.szOut.empty()) {
      EXPECT_TRUE(contains(r.out, c.szOut)) << r.out;
    }
    if (c.iCode != 2) {
      EXPECT_FALSE(contains(r.out, kUsageFirst));
    }
    std::string t = traceOf(w, r);
    if (!c.szTrace.empty()) {
      EXPECT_TRUE(contains(t, c.szTrace)) << t;
    }
    if (!c.szNoTrace.empty()) {
      EXPECT_FALSE(contains(t, c.szNoTrace));
    }
    EXPECT_FALSE(w.connected());
  }
}

TEST(TraceFile, DefaultNameInTheOutputDirectory) {
  tWorld w;
  fs::create_directory(w.s / "out");
  tRun r = runUlx({}, w.s.dir, w.env({"OUTPUT=" + (w.s / "out").string()}));
  ASSERT_EQ(r.exitCode, 2);
  char name[64];
  snprintf(name, sizeof name, "_ulx_%05d.log", static_cast<int>(r.pid));
  EXPECT_TRUE(fs::exists(w.s / "out" / name));
  EXPECT_TRUE(contains(r.out, "See also the tracing file: " + (w.s / "out").string() + "/" + name + "\n")) << r.out;
  EXPECT_EQ(filesStartingWith(w.s.dir, "_ulx_").size(), 0u);
}

TEST(TraceFile, BareNameGoesToTheOutputDirectoryAPathStandsAsItIs) {
  tWorld w;
  fs::create_directory(w.s / "out");
  fs::create_directory(w.s / "elsewhere");
  tRun r = runUlx({}, w.s.dir, w.env({"OUTPUT=" + (w.s / "out").string(), "FILETRACE=t.log"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(readFile(w.s / "out" / "t.log"), "[ULX]"));
  std::string p = (w.s / "elsewhere" / "u.log").string();
  r = runUlx({}, w.s.dir, w.env({"OUTPUT=" + (w.s / "out").string(), "FILETRACE=" + p}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(contains(readFile(p), "[ULX]"));
  EXPECT_FALSE(fs::exists(w.s / "out" / "u.log"));
}

TEST(TraceFile, OpenModes) {
  tWorld w;
  writeFile(w.s / "t.log", "kept\n");
  // create: an existing file is refused and left as it was.
  tRun r = runUlx({}, w.s.dir, w.env({"FILETRACE=t.log create"}));
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_TRUE(contains(r.out, "Error - 同名のファイルが既に存在します。./t.log\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "異常終了しました。(ulx/ulx-394)"));
  EXPECT_EQ(readFile(w.s / "t.log"), "kept\n");
  // create of a new file works; append keeps what was there.
  r = runUlx({}, w.s.dir, w.env({"FILETRACE=n.log CREATE"}));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(fs::exists(w.s / "n.log"));
  r = runUlx({}, w.s.dir, w.env({"FILETRACE=t.log append"}));
  EXPECT_EQ(r.exitCode, 2);
  std::string t = readFile(w.s / "t.log");
  EXPECT_EQ(t.rfind("kept\n", 0), 0u);
  EXPECT_TRUE(contains(t, "[ULX]"));
  // replace (the default) starts afresh.
  r = runUlx({}, w.s.dir, w.env({"FILETRACE=t.log"}));
  EXPECT_FALSE(contains(readFile(w.s / "t.log"), "kept\n"));
}

TEST(Secrets, PasswordsReachNeitherTraceNorLogNorConsole) {
  tWorld w;
  tRun r = runUlx({"scott/Sekr3tPw@demo", "nosuchword"}, w.s.dir, w.env({"FILELOG=log.txt"}));
  EXPECT_EQ(r.exitCode, 3);
  std::string all = r.out + r.err + readFile(w.s / "log.txt") + traceOf(w, r);
  EXPECT_TRUE(contains(readFile(w.s / "log.txt"), "機能名:NOSUCHWORD"));
  EXPECT_FALSE(contains(all, "Sekr3tPw"));
}

TEST(Environment, FileLogTakesTheMessages) {
  tWorld w;
  fs::create_directory(w.s / "out");
  tRun r = runUlx({}, w.s.dir, w.env({"OUTPUT=" + (w.s / "out").string(), "FILELOG=console.log"}));
  EXPECT_EQ(r.exitCode, 2);
  std::string log = readFile(w.s / "out" / "console.log");
  EXPECT_TRUE(contains(log, kUsageFirst)) << log;
  EXPECT_TRUE(contains(log, "異常終了しました。(ulx/ulx-698)"));
  EXPECT_FALSE(contains(r.out, kUsageFirst));
}
