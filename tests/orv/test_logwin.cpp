// The log window of orv, driven as a person would: orv runs in a tmux pane
// (a terminal of its own, on a private tmux server), the test types keys
// with send-keys and reads the screen with capture-pane. Every wait polls
// the screen or a file until a generous deadline.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

#include "nsCompo/cLogView.h"
#include "orvTest.h"

namespace {

using namespace orvtest;
using tClock = std::chrono::steady_clock;

const char* const kLocale = "C.UTF-8";
const auto kDeadline = std::chrono::seconds(60);

std::string quoted(const std::string& s) {
  std::string r = "'";
  for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

// Runs a shell command; its standard output.
std::string shell(const std::string& szCommand, int* pStatus = nullptr) {
  std::string out;
  FILE* f = popen(szCommand.c_str(), "r");
  if (!f) {
    if (pStatus) *pStatus = -1;
    return out;
  }
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
  const int st = pclose(f);
  if (pStatus) *pStatus = st;
  return out;
}

// tmux runs here: a private server can start a session and end.
bool tmuxUsable() {
  static const bool bUsable = [] {
    const std::string szTmux =
        "env -u TMUX tmux -L orvlogwin_probe" + std::to_string(getpid()) + " -f /dev/null ";
    int st = 0;
    shell(szTmux + "new-session -d -s p 'sleep 5' >/dev/null 2>&1", &st);
    shell(szTmux + "kill-server >/dev/null 2>&1");
    return st == 0;
  }();
  return bUsable;
}

// One tmux server with one session "s", private to the test.
class cTmux {
 public:
  cTmux() {
    static std::atomic<int> iNext{0};
    m_socket = "orvlogwin" + std::to_string(getpid()) + "_" + std::to_string(iNext++);
  }
  ~cTmux() { tmux("kill-server"); }

  // Starts orv with the arguments in dir, on a terminal of w x h cells. The
  // pane's shell writes orv's exit code to dir/rc and then waits, for a
  // bounded time: a test killed before its clean-up leaves no server for
  // good.
  bool start(const fs::path& dir, const std::string& szArgs, int w = 100, int h = 30,
             const std::string& szTerm = "screen", const std::string& szRedirect = "") {
    m_dir = dir;
    // The pane's shell outlives a Ctrl-C (its trap runs a command, so orv
    // still gets the signal's default handling).
    const std::string szPane = "trap : INT; cd " + quoted(dir.string()) + " && env LC_ALL=" + kLocale + " LANG=" + kLocale +
                               " TERM=" + szTerm + " " + quoted(orvPath()) + " " + szArgs + szRedirect +
                               "; echo $? > rc.tmp; mv rc.tmp rc; exec sleep 600";
    int st = 0;
    tmux("new-session -d -s s -x " + std::to_string(w) + " -y " + std::to_string(h) + " " + quoted(szPane), &st);
    return st == 0;
  }

  std::string screen() { return tmux("capture-pane -p -t s"); }
  // The whole pane with its history (what orv printed before the window
  // and after it closed).
  std::string history() { return tmux("capture-pane -p -S - -t s"); }
  void keys(const std::string& szKeys) { tmux("send-keys -t s " + szKeys); }
  void text(const std::string& szText) { tmux("send-keys -t s -l " + quoted(szText)); }
  // Closes the terminal: the processes in it get their hang-up.
  void hangUp() { tmux("kill-session -t s"); }
  void resize(int w, int h) {
    tmux("resize-window -t s -x " + std::to_string(w) + " -y " + std::to_string(h));
  }

  // Polls the screen until fn accepts it; the last screen seen.
  bool waitScreen(const std::function<bool(const std::string&)>& fn, std::string* pLast = nullptr) {
    const auto tEnd = tClock::now() + kDeadline;
    std::string s;
    for (;;) {
      s = screen();
      if (fn(s)) break;
      if (tClock::now() > tEnd) {
        if (pLast) *pLast = s;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pLast) *pLast = s;
    return true;
  }
  bool waitFor(const std::string& szText, std::string* pLast = nullptr) {
    return waitScreen([&](const std::string& s) { return contains(s, szText); }, pLast);
  }
  // Until every text of vShown is on one screen and none of vGone: a
  // screen caught in the middle of a redraw does not count.
  bool waitAll(const std::vector<std::string>& vShown, const std::vector<std::string>& vGone,
               std::string* pLast = nullptr) {
    return waitScreen(
        [&](const std::string& s) {
          for (const auto& x : vShown)
            if (!contains(s, x)) return false;
          for (const auto& x : vGone)
            if (contains(s, x)) return false;
          return true;
        },
        pLast);
  }
  // Until every text of vShown is in the pane's history (what scrolled off
  // the screen too: a long report pushes its first lines off) and none of
  // vGone is on the screen.
  bool waitAllInHistory(const std::vector<std::string>& vShown, const std::vector<std::string>& vGone,
                        std::string* pLast = nullptr) {
    const auto tEnd = tClock::now() + kDeadline;
    for (;;) {
      const std::string h = history(), scr = screen();
      bool bOk = true;
      for (const auto& x : vShown) bOk = bOk && contains(h, x);
      for (const auto& x : vGone) bOk = bOk && !contains(scr, x);
      if (bOk || tClock::now() > tEnd) {
        if (pLast) *pLast = h;
        return bOk;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // orv's exit code, once it has ended.
  int exitCode() {
    const auto tEnd = tClock::now() + kDeadline;
    while (tClock::now() < tEnd) {
      const std::string s = readFile(m_dir / "rc");
      if (!s.empty()) return std::stoi(s);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1000;
  }

 private:
  std::string tmux(const std::string& szArgs, int* pStatus = nullptr) {
    // Outside any tmux the test may itself run in.
    return shell("env -u TMUX LC_ALL=" + std::string(kLocale) + " tmux -u -L " + m_socket + " -f /dev/null " + szArgs +
                     " 2>/dev/null",
                 pStatus);
  }
  std::string m_socket;
  fs::path m_dir;
};

class LogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmuxUsable()) QM_SKIP_UNLESS_CI("tmux cannot run here: the log window needs a terminal to be tested on");
  }
};

// One child line and its block as the window and the saved file hold it.
struct tLine {
  std::string args, out;
  std::string line() const { return childPath() + " " + args; }
  std::string block(int i, int n) const {
    char tag[32];
    snprintf(tag, sizeof tag, "[%4d/%4d] ", i, n);
    return tag + line() + "\r\n" + out + tag + line() + "\r\n";
  }
};

std::string commandFile(const std::vector<tLine>& v) {
  std::string s;
  for (const auto& l : v) s += l.line() + "\n";
  return s;
}

// The saved text is the blocks, each once, in the order they arrived.
void expectBlocks(const std::string& szSaved, const std::vector<tLine>& v) {
  size_t iTotal = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string b = v[i].block(static_cast<int>(i + 1), static_cast<int>(v.size()));
    iTotal += b.size();
    const size_t p = szSaved.find(b);
    EXPECT_NE(p, std::string::npos) << "block " << i + 1 << " missing in:\n" << szSaved;
    if (p != std::string::npos) {
      EXPECT_EQ(szSaved.find(b, p + 1), std::string::npos);
    }
  }
  EXPECT_EQ(szSaved.size(), iTotal) << szSaved;
}

std::string parallelArgs(size_t n) { return "/pa " + std::to_string(n) + " /m " + quoted(childPath()) + " "; }

// Terminal cells of a screen line.
int cells(const std::string& s) {
  setlocale(LC_CTYPE, kLocale);
  return nsCompo::cellWidth(nsCompo::decodeUtf8(s));
}

TEST_F(LogWindow, ShowsTheBlocksOfThreeChildrenAndSavesExactlyTheirText) {
  tScratch s;
  const std::vector<tLine> v = {
      {"--out 出力-A --sleep 200", "出力-A\n"},
      {"--out second-B --sleep 600", "second-B\n"},
      {"--out third-C --wait-file go", "third-C\n"},
  };
  writeFile(s / "cmd.txt", commandFile(v));
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, parallelArgs(3) + "cmd.txt"));
  std::string scr;
  // The window with everything of the dialog, and the first two blocks.
  // orv's own console lines show in the strip.
  ASSERT_TRUE(t.waitAll({" 子プロセスの標準出力", "保存先ファイル名(F): [_stdout.log ", "[F3 ...]",
                         "[ ] 全タスク完了後、ログを保存し自動的にダイアログを閉じる(B)", "[F2 保存して閉じる]",
                         "[F10 処理を中断する]", "│出力-A ", "│second-B ",
                         "Current directory is \"" + s.dir.string() + "/\".", "    1/   3 completed.",
                         "    2/   3 completed."},
                        {}, &scr))
      << scr;
  // Two-cell characters line up: the frame's right edge stays in its column.
  bool bSeen = false;
  for (const auto& l : lines(scr))
    if (l.rfind("│出力-A", 0) == 0) {
      bSeen = true;
      EXPECT_EQ(cells(l), 100) << l;
      EXPECT_EQ(l.substr(l.size() - 3), "│") << l;
    }
  EXPECT_TRUE(bSeen) << scr;

  writeFile(s / "go", "");
  ASSERT_TRUE(t.waitAll({"全てのタスクを完了しました。", "│third-C "}, {}, &scr)) << scr;
  // Saving with an empty name keeps the window open with the message.
  t.keys("M-f C-u F2");
  ASSERT_TRUE(t.waitAll({"ファイル名は必須入力です。", " 子プロセスの標準出力"}, {}, &scr)) << scr;
  // The first change of the field clears the message.
  t.text("saved.log");
  ASSERT_TRUE(t.waitScreen([](const std::string& x) { return !contains(x, "ファイル名は必須入力です。"); }, &scr))
      << scr;
  t.keys("F2");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  expectBlocks(readFile(s / "saved.log"), v);
  EXPECT_FALSE(fs::exists(s / "_stdout.log"));
  // After the window the console lines are on the terminal again, then the
  // end of the run.
  const std::string h = t.history();
  EXPECT_TRUE(contains(h, "Current directory is \"" + s.dir.string() + "/\".")) << h;
  EXPECT_TRUE(contains(h, "    3/   3 completed.")) << h;
  EXPECT_TRUE(contains(h, "Completed successfully.")) << h;
  EXPECT_FALSE(contains(h, "子プロセスの標準出力")) << h;
}

TEST_F(LogWindow, TheStarMovesWhileTheChildrenWrite) {
  tScratch s;
  // Each chunk passes one more KiB of the children's total output: one
  // progress call each.
  std::string args;
  for (int i = 0; i < 12; ++i) args += " --bytes 1024 --sleep 250";
  writeFile(s / "cmd.txt", childPath() + args + "\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::set<std::string> seen;
  std::string scr;
  ASSERT_TRUE(t.waitScreen(
      [&](const std::string& x) {
        const std::string last = lastLine(x);
        if (contains(last, "進行中: ")) seen.insert(last.substr(last.find("進行中: ")));
        return contains(x, "全てのタスクを完了しました。");
      },
      &scr))
      << scr;
  EXPECT_GE(seen.size(), 3u) << "the star did not move";
  // Every status seen is the marquee with the star in one place.
  for (const auto& st : seen) {
    bool bOk = false;
    for (int b = 0; b < 20 && !bOk; ++b) {
      std::string m;
      for (int i = 0; i < 20; ++i) m += i == b ? "★" : "*";
      bOk = st == "進行中: " + m;
    }
    EXPECT_TRUE(bOk) << st;
  }
  // The stop key after all tasks are done only closes the window: nothing
  // was left to interrupt, and the run succeeded.
  t.keys("F10");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  const std::string h = t.history();
  EXPECT_FALSE(contains(h, "Canceled")) << h;
  EXPECT_EQ(lastLine(h.substr(0, h.find("See also a trace"))), "Completed successfully.") << h;
}

TEST_F(LogWindow, TheCheckBoxSavesAndClosesWhenAllTasksAreDone) {
  tScratch s;
  const std::vector<tLine> v = {
      {"--out one --wait-file " + (s / "go").string(), "one\n"},
      {"--out two", "two\n"},
      {"--out three", "three\n"},
  };
  writeFile(s / "cmd.txt", commandFile(v));
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  ASSERT_TRUE(t.waitFor("[ ] 全タスク完了後", &scr)) << scr;
  t.keys("M-b");
  ASSERT_TRUE(t.waitFor("[X] 全タスク完了後、ログを保存し自動的にダイアログを閉じる(B)", &scr)) << scr;
  writeFile(s / "go", "");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  expectBlocks(readFile(s / "_stdout.log"), v);
  EXPECT_TRUE(contains(t.history(), "Completed successfully.")) << t.history();
}

TEST_F(LogWindow, TheStopKeyDuringTheRunEndsTheChildrenAndTheRun) {
  tScratch s;
  const fs::path rec = s / "rec";
  std::string cmd;
  for (int i = 1; i <= 3; ++i)
    cmd += childLine(rec, "k" + std::to_string(i)) + " --pidfile " + (s / ("p" + std::to_string(i))).string() +
           " --forever\n";
  cmd += childLine(rec, "never") + "\n";
  writeFile(s / "cmd.txt", cmd);
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, parallelArgs(3) + "cmd.txt"));
  std::vector<pid_t> vPids;
  for (int i = 1; i <= 3; ++i) vPids.push_back(std::stoi(waitForFile(s / ("p" + std::to_string(i)))));
  std::string scr;
  ASSERT_TRUE(t.waitFor("[F10 処理を中断する]", &scr)) << scr;
  t.keys("F10");
  EXPECT_EQ(t.exitCode(), 7) << t.history();
  const std::string h = t.history();
  EXPECT_TRUE(contains(h, "\nCanceled.\n")) << h;
  EXPECT_TRUE(contains(h, "Continuation halt.\nCanceled by the demand.\n")) << h;
  EXPECT_FALSE(recordOf(records(rec), "never"));
  for (pid_t p : vPids) EXPECT_TRUE(dead(p)) << p;
  EXPECT_FALSE(fs::exists(s / "_stdout.log"));
}

TEST_F(LogWindow, AfterAFailedRunTheWindowSaysSoAndTheStopKeyCancels) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --out bad --exit 1\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  // No completion message for a run that halted.
  ASSERT_TRUE(t.waitAll({"Failed with an error.", "    1/   1 failed with rc=1."}, {"全てのタスクを完了しました。"}, &scr))
      << scr;
  // The stop key once the tasks are done: the failed run ends as canceled.
  t.keys("F10");
  EXPECT_EQ(t.exitCode(), 7) << t.history();
  const std::string h = t.history();
  EXPECT_TRUE(contains(h, "Continuation halt.\nCanceled by the demand.\n")) << h;
}

TEST_F(LogWindow, CtrlCStopsTheRunAndASecondOneGivesTheTerminalBack) {
  tScratch s;
  const fs::path pid = s / "pid";
  writeFile(s / "cmd.txt", childPath() + " --pidfile " + pid.string() + " --forever\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  const pid_t child = std::stoi(waitForFile(pid));
  std::string scr;
  ASSERT_TRUE(t.waitFor("[F10 処理を中断する]", &scr)) << scr;
  // The first one is the interruption: the child is ended, the window stays
  // with its text and shows "Canceled." in its strip.
  t.keys("C-c");
  ASSERT_TRUE(
      t.waitAll({"Canceled by the demand.", "\nCanceled.", "    1/   1 failed with rc=143."}, {"全てのタスクを完了しました。"},
                &scr))
      << scr;
  EXPECT_TRUE(dead(child));
  // The second one ends orv at once; the terminal leaves the window.
  t.keys("C-c");
  EXPECT_EQ(t.exitCode(), 128 + SIGINT) << t.history();
  ASSERT_TRUE(t.waitAllInHistory({"Reading \"cmd.txt\"."}, {"子プロセスの標準出力"}, &scr)) << scr;
}

TEST_F(LogWindow, ACrashReportIsWrittenOnTheTerminalsOwnScreen) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --wait-file go\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  ASSERT_TRUE(t.waitFor("[F10 処理を中断する]", &scr)) << scr;
  pid_t orv = 0;
  for (auto& e : fs::directory_iterator(s.dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("_orv_", 0) == 0) orv = std::stoi(n.substr(5));
  }
  ASSERT_GT(orv, 0);
  kill(orv, SIGSEGV);
  EXPECT_EQ(t.exitCode(), 128 + SIGSEGV) << t.history();
  // The report's stack lines hold the build's paths and wrap: the first
  // lines may have scrolled off the screen, so the history is read.
  ASSERT_TRUE(t.waitAllInHistory({"Reading \"cmd.txt\".", "Unhandled exception 0xc0000005 (SIGSEGV)"},
                                 {"子プロセスの標準出力"}, &scr))
      << scr;
  writeFile(s / "go", "");
}

TEST_F(LogWindow, ResizingTheTerminalRedrawsTheWindow) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --out 出力-R --wait-file go\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt", 100, 30));
  std::string scr;
  ASSERT_TRUE(t.waitScreen([](const std::string& x) { return lines(x).size() == 30 && contains(x, "[F3 ...]"); },
                           &scr))
      << scr;
  t.resize(70, 20);
  // The frame is 70 cells wide, the keys and the status line at the new
  // bottom.
  auto fits = [](const std::string& x) {
    const auto v = lines(x);
    return v.size() == 20 && v[0].rfind(" 子プロセスの標準出力", 0) == 0 && v[1].size() > 8 &&
           v[1].substr(v[1].size() - 8) == "[F3 ...]" && v[2].rfind("┌", 0) == 0 &&
           v[2].size() == 68 * 3 + 6 && contains(v[17], "全タスク完了後") && contains(v[18], "[F2 保存して閉じる]");
  };
  ASSERT_TRUE(t.waitScreen(fits, &scr)) << scr;
  t.resize(60, 12);
  ASSERT_TRUE(t.waitScreen(
      [](const std::string& x) {
        const auto v = lines(x);
        return v.size() == 12 && contains(v[10], "[F2 保存して閉じる]") && v[2].size() == 58 * 3 + 6;
      },
      &scr))
      << scr;
  writeFile(s / "go", "");
  ASSERT_TRUE(t.waitFor("全てのタスクを完了しました。", &scr)) << scr;
  t.keys("F2");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  EXPECT_TRUE(contains(readFile(s / "_stdout.log"), "出力-R\n"));
}

TEST_F(LogWindow, TheFileNamePromptShowsTheDirectoryAndAsksBeforeOverwriting) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --out prompt-text\n");
  writeFile(s / "old.log", "old content");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  ASSERT_TRUE(t.waitFor("全てのタスクを完了しました。", &scr)) << scr;
  t.keys("F3");
  ASSERT_TRUE(t.waitAll({"ログの保存", "Current directory is \"" + s.dir.string() + "/\".", "ファイル名(N): _stdout.log"},
                        {}, &scr))
      << scr;
  // A directory that does not exist is refused.
  t.keys("C-u");
  t.text("nosuchdir/x");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("No such file or directory", &scr)) << scr;
  // A name longer than the field's 260 characters is refused whole.
  t.keys("C-u");
  t.text(std::string(270, 'n'));
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("File name too long", &scr)) << scr;
  // An existing file ("old" gets the extension .log): asked, refused, then
  // confirmed.
  t.keys("C-u");
  t.text("old");
  t.keys("Enter");
  const std::string szOld = (s / "old.log").string();
  ASSERT_TRUE(t.waitFor(szOld + " は既に存在します。", &scr)) << scr;
  t.keys("n");
  ASSERT_TRUE(t.waitAll({"ログの保存", "ファイル名(N): old"}, {"は既に存在します。"}, &scr)) << scr;
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor(" は既に存在します。", &scr)) << scr;
  t.keys("y");
  ASSERT_TRUE(t.waitAll({"保存先ファイル名(F): [" + szOld}, {"ログの保存"}, &scr)) << scr;
  EXPECT_EQ(readFile(s / "old.log"), "old content");  // nothing written yet
  t.keys("F2");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  EXPECT_TRUE(contains(readFile(s / "old.log"), "prompt-text\n"));
  EXPECT_FALSE(fs::exists(s / "_stdout.log"));
}

TEST_F(LogWindow, TheOutputFollowsTheEndUnlessTheUserScrolledUp) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --chatty 0 100\n" + childPath() + " --wait-file go --out LATE-LINE\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  ASSERT_TRUE(t.waitFor("│chat 99", &scr)) << scr;
  t.keys("PPage");
  ASSERT_TRUE(t.waitAll({"│chat 8"}, {"chat 99"}, &scr)) << scr;
  t.keys("Home");
  ASSERT_TRUE(t.waitAll({"│[   1/   2] ", "│chat 0 "}, {}, &scr)) << scr;
  // A new block does not move the view while the user looks further up.
  writeFile(s / "go", "");
  ASSERT_TRUE(t.waitAll({"全てのタスクを完了しました。", "│chat 0 "}, {}, &scr)) << scr;
  EXPECT_FALSE(contains(scr, "│LATE-LINE")) << scr;
  t.keys("End");
  ASSERT_TRUE(t.waitFor("│LATE-LINE", &scr)) << scr;
  t.keys("F2");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
}

TEST_F(LogWindow, WithoutTerminalsTheLogFileIsWritten) {
  // Standard output to a file, standard input from one: either is enough.
  for (const char* szRedirect : {" > out.txt", " < /dev/null > out.txt 2>&1", " < /dev/null"}) {
    tScratch s;
    writeFile(s / "cmd.txt", childPath() + " --out piped\n");
    cTmux t;
    ASSERT_TRUE(t.start(s.dir, "cmd.txt", 100, 30, "screen", szRedirect));
    EXPECT_EQ(t.exitCode(), 0) << szRedirect << t.history();
    EXPECT_TRUE(contains(readFile(s / "_stdout.log"), "\r\npiped\n[   1/   1] ")) << szRedirect;
    const std::string out = fs::exists(s / "out.txt") ? readFile(s / "out.txt") : t.history();
    EXPECT_TRUE(contains(out, "Completed successfully.")) << szRedirect << out;
    EXPECT_FALSE(contains(out, "\x1b[")) << szRedirect;  // no screen drawn
    EXPECT_FALSE(contains(t.history(), "子プロセスの標準出力")) << szRedirect;
  }
}

TEST_F(LogWindow, ASaveThatFailsKeepsTheWindowAndItsText) {
  tScratch s;
  writeFile(s / "cmd.txt", childPath() + " --out kept-text\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  std::string scr;
  ASSERT_TRUE(t.waitFor("全てのタスクを完了しました。", &scr)) << scr;
  const struct {
    const char* name;
    const char* status;
  } cases[] = {
      {"nosuchdir/x.log", "オープンに失敗しました。使用中で無い事と書込み可能属性を確認して下さい。"},
      {"/dev/full", "Error - Failed to write to \"/dev/full\". No space left on device"},
  };
  for (const auto& c : cases) {
    t.keys("M-f C-u");
    t.text(c.name);
    t.keys("F2");
    ASSERT_TRUE(t.waitAll({c.status, "│kept-text "}, {}, &scr)) << c.name << "\n" << scr;
  }
  t.keys("M-f C-u");
  t.text("good.log");
  t.keys("F2");
  EXPECT_EQ(t.exitCode(), 0) << t.history();
  EXPECT_TRUE(contains(readFile(s / "good.log"), "\r\nkept-text\n"));
}

TEST_F(LogWindow, AHangUpOfTheTerminalEndsTheRunAndTheWindow) {
  tScratch s;
  const fs::path pid = s / "pid";
  writeFile(s / "cmd.txt", childPath() + " --pidfile " + pid.string() + " --forever\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt"));
  const pid_t child = std::stoi(waitForFile(pid));
  std::string scr;
  ASSERT_TRUE(t.waitFor("[F10 処理を中断する]", &scr)) << scr;
  // orv's process id names its trace file.
  pid_t orv = 0;
  for (auto& e : fs::directory_iterator(s.dir)) {
    const std::string n = e.path().filename().string();
    if (n.rfind("_orv_", 0) == 0) orv = std::stoi(n.substr(5));
  }
  ASSERT_GT(orv, 0);
  t.hangUp();
  const auto tEnd = tClock::now() + kDeadline;
  while (!dead(orv) && tClock::now() < tEnd) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The hang-up may come twice (the terminal, then its session leader): the
  // second one ends orv at once, as any second interruption does. Either
  // way nothing is left waiting for a terminal that is gone.
  EXPECT_TRUE(dead(orv));
  EXPECT_TRUE(dead(child));
}

TEST_F(LogWindow, ATerminalThatCannotBeUsedFailsTheRunBeforeAnyLine) {
  tScratch s;
  const fs::path rec = s / "rec";
  writeFile(s / "cmd.txt", childLine(rec, "a") + "\n");
  cTmux t;
  ASSERT_TRUE(t.start(s.dir, "cmd.txt", 100, 30, "no-such-terminal"));
  EXPECT_EQ(t.exitCode(), 4) << t.history();
  const std::string h = t.history();
  EXPECT_TRUE(contains(h, "Error - Could not open the dialog box.\n")) << h;
  EXPECT_TRUE(contains(h, "Error - Failed to initialize the dialog box.\nFailed with an error.\n")) << h;
  EXPECT_FALSE(fs::exists(rec));
}

}  // namespace
