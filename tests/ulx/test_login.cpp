// The login prompt of the connect string ("" or a password "*") and the
// pause at the end, on a real terminal: ulx runs in a tmux session, the
// test types into it (send-keys) and reads the screen (capture-pane).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ulxTest.h"

using namespace ulxtest;

namespace {

// One tmux server of the test's own (its own socket), one session in it that
// runs ulx with the arguments and environment given; the exit code goes to
// a file.
// Every terminal has a tmux server of its own: a server that is still
// going down never takes the next session's place.
int iNextSocket = 0;

class Terminal {
 public:
  Terminal(const tScratch& s, const std::vector<std::string>& vArgs, const std::vector<std::string>& vEnv)
      : s_(s), socket_("ulxtest" + std::to_string(getpid()) + "-" + std::to_string(iNextSocket++)) {
    std::string script = "cd '" + s.dir.string() + "'\n";
    script += "export LD_LIBRARY_PATH='" + std::string(ULX_STANDIN_DIR) + "'\n";
    for (auto& e : vEnv) script += "export '" + e + "'\n";
    script += "'" + ulxPath() + "'";
    for (auto& a : vArgs) script += " '" + a + "'";
    script += "\necho $? > rc.txt\nsleep 600\n";
    writeFile(s.dir / "run.sh", script);
    tmux("new-session -d -s ulx -x 160 -y 60 'bash " + (s.dir / "run.sh").string() + "'");
  }
  ~Terminal() { tmux("kill-server"); }
  void keys(const std::string& k) { tmux("send-keys -t ulx " + k); }
  std::string screen() {
    std::string f = (s_.dir / "screen.txt").string();
    system(("tmux -L " + socket_ + " capture-pane -p -t ulx -S -200 > '" + f + "' 2>/dev/null").c_str());
    return readFile(f);
  }
  // Waits (bounded, about a minute: the program under a sanitizer on a busy
  // machine starts slowly) until the screen shows szText.
  bool waitFor(const std::string& szText) {
    for (int i = 0; i < 3000; i++) {
      if (contains(screen(), szText)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Waits (bounded) for the program's end; its exit code, or -1.
  int exitCode() {
    for (int i = 0; i < 3000; i++) {
      std::string rc = readFile(s_.dir / "rc.txt");
      if (!rc.empty()) return std::atoi(rc.c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  bool ended() const { return fs::exists(s_.dir / "rc.txt"); }

 private:
  int tmux(const std::string& cmd) { return system(("tmux -L " + socket_ + " " + cmd + " >/dev/null 2>&1").c_str()); }
  const tScratch& s_;
  std::string socket_;
};

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!tmuxUsable(&why)) QM_SKIP_UNLESS_CI(why);
    alias = makeDatabase(s.dir);
  }
  tScratch s;
  std::string alias;
};

}  // namespace

TEST_F(Login, AnAsteriskPasswordIsAskedForWithoutEcho) {
  Terminal t(s, {"scott/*@demo", "exec_plsql"}, {alias});
  ASSERT_TRUE(t.waitFor("パスワード:")) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "ユーザ名: scott"));
  EXPECT_TRUE(contains(t.screen(), "ホスト文字列: demo"));
  t.keys("tiger Enter");
  EXPECT_EQ(t.exitCode(), 0) << t.screen();
  std::string scr = t.screen();
  EXPECT_TRUE(contains(scr, "接続先は SCOTT@")) << scr;
  EXPECT_FALSE(contains(scr, "tiger"));
  // The run's trace keeps the password out as well.
  for (auto& f : filesStartingWith(s.dir, "_ulx_")) EXPECT_FALSE(contains(readFile(f), "tiger"));
}

TEST_F(Login, AnEmptyConnectStringAsksForUserAndPassword) {
  Terminal t(s, {"", "exec_plsql"}, {alias, "ORACLE_SID=demo"});
  ASSERT_TRUE(t.waitFor("ユーザ名:")) << t.screen();
  t.keys("scott Enter");
  ASSERT_TRUE(t.waitFor("パスワード:")) << t.screen();
  t.keys("tiger Enter");
  EXPECT_EQ(t.exitCode(), 0) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "接続先は SCOTT@"));
}

TEST_F(Login, AWrongPasswordGetsTheServersError) {
  Terminal t(s, {"scott/*@demo", "exec_plsql"}, {alias});
  ASSERT_TRUE(t.waitFor("パスワード:")) << t.screen();
  t.keys("lion Enter");
  EXPECT_EQ(t.exitCode(), 1) << t.screen();
  EXPECT_TRUE(contains(t.screen(), "ORA-01017"));
  EXPECT_FALSE(contains(t.screen(), "lion"));
}

TEST_F(Login, EscapeCancels) {
  struct {
    std::string szConnect, szWaitFor, szMessage;
  } cases[] = {
      {"scott/*@demo", "パスワード:", "Error - パスワードを正しく指定してください。"},
      {"", "ユーザ名:", "Error - ＤＢ接続情報を指定してください。"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szConnect);
    Terminal t(s, {c.szConnect, "exec_plsql"}, {alias});
    ASSERT_TRUE(t.waitFor(c.szWaitFor)) << t.screen();
    t.keys("Escape");
    EXPECT_EQ(t.exitCode(), 49) << t.screen();
    EXPECT_TRUE(contains(t.screen(), c.szMessage)) << t.screen();
    fs::remove(s.dir / "rc.txt");
  }
}

TEST_F(Login, PauseAtEndWaitsForAKey) {
  Terminal t(s, {"scott/tiger@demo", "nosuchword"}, {alias, "PAUSE_AT_END=1"});
  ASSERT_TRUE(t.waitFor("準備が出来たらキーを押してください。")) << t.screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(t.ended());
  t.keys("x");
  EXPECT_EQ(t.exitCode(), 3) << t.screen();
}

TEST_F(Login, PauseAtEndSaysSoOnTheTerminalWhenTheMessagesGoToALog) {
  Terminal t(s, {"scott/tiger@demo", "nosuchword"}, {alias, "PAUSE_AT_END=1", "FILELOG=console.log"});
  ASSERT_TRUE(t.waitFor("準備が出来たらキーを押してください。")) << t.screen();
  EXPECT_FALSE(contains(t.screen(), "機能名:NOSUCHWORD"));
  t.keys("x");
  EXPECT_EQ(t.exitCode(), 3) << t.screen();
  EXPECT_TRUE(contains(readFile(s.dir / "console.log"), "機能名:NOSUCHWORD"));
}
