// Tests of the connect-string parser: every form of the grammar, the length
// limits, the privilege words, masking, and the login prompt on a pseudo
// terminal (typed answers, echo off for the password, cancel keys, a full
// field) and without any terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "qmLibs/cConnStr.h"
#include "support/qmTestUtil.h"
#include "qmTestKit.h"

namespace {

struct tForm {
  const char* szIn;
  rc_t rc;
  const char* szUser;
  const char* szPass;
  const char* szAlias;
  int32_t iPriv;
};

// The forms of the grammar that need no prompt.
const tForm kForms[] = {
    {"scott/tiger@orcl", 0, "scott", "tiger", "orcl", 0},
    {"scott/tiger", 0, "scott", "tiger", "", 0},
    {"scott", 0, "scott", "", "", 0},
    {"scott@orcl", 0, "scott", "", "orcl", 0},
    {"/@orcl", 0, "", "", "orcl", 0},
    {"/", 0, "", "", "", 0},
    {"/ as sysdba", 0, "", "", "", 2},
    {"scott/tiger@orcl AS SYSOPER", 0, "scott", "tiger", "orcl", 4},
    {"scott/tiger AS SYSDBA", 0, "scott", "tiger", "", 2},
    {"scott/*@orcl as sysdba", 0, "scott", "*", "orcl", 2},
    {"scott as sysdba", 0, "scott as sysdba", "", "", 0},
    // the password may hold '/', the alias '/' and '@'
    {"u/p/q@h/x@y", 0, "u", "p/q", "h/x@y", 0},
    // compaction: a leading run stays as one blank; trailing blanks go
    {"  scott/tiger  ", 0, " scott", "tiger", "", 0},
    // a tab is no " AS ": the password takes the rest
    {"u/p\tas sysdba", 0, "u", "p\tas sysdba", "", 0},
    // runs of whitespace shrink to their last character
    {"u/p  \t as sysoper", 0, "u", "p", "", 4},
    // only the word's own characters are compared
    {"/ as sysdbax", 0, "", "", "", 2},
    {"/ as sysoperator", 0, "", "", "", 4},
    {"/ as sysdb", 43, "", "", "", 0},
    {"u/p@a as normal", 43, "u", "p", "a", 0},
};

TEST(cConnStr, FormsOfTheGrammar) {
  for (const tForm& f : kForms) {
    SCOPED_TRACE(f.szIn);
    qmtest::tCaptureStream cap(gOut);
    cConnStr* o = nullptr;
    EXPECT_EQ(rcConnStr(&o, f.szIn), f.rc);
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->szUserName, f.szUser);
    EXPECT_STREQ(o->szPassWord, f.szPass);
    EXPECT_STREQ(o->szDbAlias, f.szAlias);
    EXPECT_EQ(o->iPrivilege, f.iPriv);
    EXPECT_EQ(o->bFromDialog, 0);
    if (f.rc == 43) {
      EXPECT_NE(cap.sText().find("Error - 特権ユーザのロール名 "), std::string::npos);
      EXPECT_NE(cap.sText().find("関数 rcConnStr() が異常終了しました。"), std::string::npos);
    } else {
      EXPECT_EQ(cap.sText(), "");
    }
    vConnStr(&o);
    EXPECT_EQ(o, nullptr);
  }
}

TEST(cConnStr, PrivilegeWordMessageNamesTheWord) {
  qmtest::tCaptureStream cap(gOut);
  cConnStr* o = nullptr;
  EXPECT_EQ(rcConnStr(&o, "/ as sysdb"), 43);
  EXPECT_NE(cap.sText().find("Error - 特権ユーザのロール名 sysdb が正しくありません。\n"),
            std::string::npos);
  vConnStr(&o);
}

// A word straight after a password may be the rest of it: it is masked in
// the message, and neither the message nor anything else shows its tail.
TEST(cConnStr, PrivilegeWordAfterThePasswordIsNotShown) {
  qmtest::tCaptureStream cap(gOut);
  cConnStr* o = nullptr;
  EXPECT_EQ(rcConnStr(&o, "scott/ti as ger@db"), 43);
  std::string s = cap.sText();
  EXPECT_NE(s.find("Error - 特権ユーザのロール名 ******** が正しくありません。\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("ger"), std::string::npos) << s;
  vConnStr(&o);
}

struct tLimit {
  const char* szWhat;
  std::string sIn;
  rc_t rc;
  const char* szMsg;  // expected message part, or null
};

TEST(cConnStr, LengthLimits) {
  const std::string u30(30, 'u'), u31(31, 'u'), p30(30, 'p'), p31(31, 'p');
  const std::string a128(128, 'a'), a129(129, 'a');
  const tLimit kCases[] = {
      {"user 30", u30 + "/x@y", 0, nullptr},
      {"user 31", u31 + "/x@y", 26, "過剰な長さ(31文字以上)のユーザ名が入力されました。:"},
      {"password 30", "u/" + p30 + "@y", 0, nullptr},
      {"password 31", "u/" + p31 + "@y", 26,
       "過剰な長さ(31文字以上)のパスワードが入力されました。:u/********@y\n"},
      {"alias 128", "u/p@" + a128, 0, nullptr},
      {"alias 129", "u/p@" + a129, 26,
       "過剰な長さ(129文字以上)のデータベース別名が入力されました。:u/********@"},
      {"string 192", "u/p@" + std::string(188, 'a'), 26, "データベース別名"},
      {"string 193", "u/p@" + std::string(189, 'a'), 26,
       "Error - バッファ領域のオーバー・ランが発生しました。\n"},
      // trailing whitespace never counts against the buffer
      {"string 192 + blanks", "u/p@" + std::string(120, 'a') + std::string(200, ' '), 0, nullptr},
      // runs are compacted before the limit applies
      {"runs", "u/p" + std::string(300, ' ') + "as sysdba", 0, nullptr},
  };
  for (const tLimit& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    qmtest::tCaptureStream cap(gOut);
    cConnStr* o = nullptr;
    EXPECT_EQ(rcConnStr(&o, c.sIn.c_str()), c.rc);
    ASSERT_NE(o, nullptr);
    std::string s = cap.sText();
    if (c.szMsg != nullptr) {
      EXPECT_NE(s.find("Error - "), std::string::npos);
      EXPECT_NE(s.find(c.szMsg), std::string::npos) << s;
      EXPECT_NE(s.find("関数 rcConnStr() が異常終了しました。"), std::string::npos);
    } else {
      EXPECT_EQ(s, "");
    }
    // The password never reaches a message.
    EXPECT_EQ(s.find(p31), std::string::npos);
    vConnStr(&o);
  }
}

TEST(cConnStr, MaskedConnStr) {
  struct {
    const char* szIn;
    const char* szOut;
  } kCases[] = {
      {"scott/tiger@orcl", "scott/********@orcl"},
      {"scott/tiger", "scott/********"},
      {"scott/ti@ger@orcl", "scott/********@ger@orcl"},
      {"scott/tiger as sysdba", "scott/******** as sysdba"},
      {"/@orcl", "/@orcl"},
      {"/", "/"},
      {"/ as sysdba", "/ as sysdba"},
      {"scott", "scott"},
      {"scott@orcl", "scott@orcl"},
      {"/secret@x", "/********@x"},
      // A password the parser ends at " AS " without a privilege word after
      // it may go on: no tail of it is shown.
      {"scott/ti as ger@db", "scott/********@db"},
      {"scott/ti as ger", "scott/********"},
      {"scott/tiger@db as sysdba", "scott/********@db as sysdba"},
  };
  for (auto& c : kCases) {
    char sz[64];
    vMaskedConnStr(c.szIn, sz, sizeof sz);
    EXPECT_STREQ(sz, c.szOut) << c.szIn;
  }
  char szSmall[8];
  vMaskedConnStr("scott/tiger@orcl", szSmall, sizeof szSmall);
  EXPECT_STREQ(szSmall, "scott/*");
}

// Runs fn in a child that has no controlling terminal; its gOut goes to
// sOut. Returns the child's exit code.
int iWithoutTerminal(const std::function<int()>& fn, const std::string& sOut) {
  return WEXITSTATUS(qmtest::RunInChild(
      [&]() {
        setsid();
        gOut = stdout;
        return fn();
      },
      sOut));
}

TEST(cConnStr, PromptWithoutTerminalIsCancel) {
  qmtest::tScratch d;
  struct {
    const char* szIn;
    const char* szMsg;
  } kCases[] = {
      {"", "Error - ＤＢ接続情報を指定してください。\n"},
      {"scott/*", "Error - パスワードを正しく指定してください。\n"},
      {"scott/*@orcl", "Error - パスワードを正しく指定してください。\n"},
  };
  for (auto& c : kCases) {
    SCOPED_TRACE(c.szIn);
    std::string sOut = d.sFile("out");
    int rc = iWithoutTerminal(
        [&]() {
          cConnStr* o = nullptr;
          rc_t r = rcConnStr(&o, c.szIn);
          if (o == nullptr || o->bFromDialog != 0) return 100;
          vConnStr(&o);
          return static_cast<int>(r);
        },
        sOut);
    EXPECT_EQ(rc, 49);
    std::string s = qmtest::readFile(sOut);
    EXPECT_NE(s.find(c.szMsg), std::string::npos) << s;
    EXPECT_NE(s.find("関数 rcConnStr() が異常終了しました。"), std::string::npos);
  }
  EXPECT_EQ(iConnDlg(nullptr), -1);
}

// A child on a new pseudo terminal (its controlling terminal) runs
// rcConnStr; the test types sKeys on the master side and collects what the
// terminal showed.
struct tPtyRun {
  int iRc = -1;
  std::string sUser, sPass, sAlias;
  int iFromDialog = -1;
  std::string sScreen;
  bool bModeRestored = false;  // line mode and echo back on afterwards
};

tPtyRun rPromptOnPty(const char* szConnStr, const std::string& sKeys) {
  tPtyRun r;
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return r;
  std::string sSlave = ptsname(m);
  int pfd[2];
  if (pipe2(pfd, O_CLOEXEC) != 0) return r;
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int s = open(sSlave.c_str(), O_RDWR);
    ioctl(s, TIOCSCTTY, 0);
    gOut = fopen("/dev/null", "w");
    cConnStr* o = nullptr;
    rc_t rc = rcConnStr(&o, szConnStr);
    std::string sRes = std::to_string(rc) + "\n";
    if (o != nullptr)
      sRes += std::string(o->szUserName) + "\n" + o->szPassWord + "\n" + o->szDbAlias + "\n" +
              std::to_string(o->bFromDialog) + "\n";
    if (write(pfd[1], sRes.data(), sRes.size()) < 0) _exit(2);
    _exit(0);
  }
  close(pfd[1]);
  // Wait until the prompt has set raw mode (for the whole form), then type.
  for (int i = 0; i < 3000; i++) {
    struct termios t;
    int s = open(sSlave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    bool bRaw = s >= 0 && tcgetattr(s, &t) == 0 && (t.c_lflag & ICANON) == 0;
    if (s >= 0) close(s);
    if (bRaw) break;
    usleep(10000);
  }
  if (!sKeys.empty() && write(m, sKeys.data(), sKeys.size()) < 0) return r;
  std::string sRes;
  char buf[512];
  ssize_t n;
  while ((n = read(pfd[0], buf, sizeof buf)) > 0) sRes.append(buf, static_cast<size_t>(n));
  close(pfd[0]);
  int st;
  waitpid(pid, &st, 0);
  {
    struct termios t;
    int s = open(sSlave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    r.bModeRestored = s >= 0 && tcgetattr(s, &t) == 0 && (t.c_lflag & ICANON) != 0 &&
                      (t.c_lflag & ECHO) != 0 && (t.c_lflag & ISIG) != 0;
    if (s >= 0) close(s);
  }
  fcntl(m, F_SETFL, O_NONBLOCK);
  while ((n = read(m, buf, sizeof buf)) > 0) r.sScreen.append(buf, static_cast<size_t>(n));
  close(m);
  size_t p = 0;
  auto next = [&]() {
    size_t e = sRes.find('\n', p);
    std::string s = sRes.substr(p, e == std::string::npos ? std::string::npos : e - p);
    p = e == std::string::npos ? sRes.size() : e + 1;
    return s;
  };
  r.iRc = atoi(next().c_str());
  r.sUser = next();
  r.sPass = next();
  r.sAlias = next();
  std::string f = next();
  r.iFromDialog = f.empty() ? -1 : atoi(f.c_str());
  return r;
}

TEST(cConnStr, PromptTakesUserAndPassword) {
  tPtyRun r = rPromptOnPty("", "scott\rtiger\r");
  EXPECT_EQ(r.iRc, 0);
  EXPECT_EQ(r.sUser, "scott");
  EXPECT_EQ(r.sPass, "tiger");
  EXPECT_EQ(r.sAlias, "");
  EXPECT_EQ(r.iFromDialog, 1);
  EXPECT_NE(r.sScreen.find("ユーザ名: scott"), std::string::npos) << r.sScreen;
  EXPECT_NE(r.sScreen.find("パスワード: "), std::string::npos);
  EXPECT_EQ(r.sScreen.find("tiger"), std::string::npos) << "the password was echoed";
  EXPECT_TRUE(r.bModeRestored);
}

TEST(cConnStr, PromptForPasswordOnly) {
  tPtyRun r = rPromptOnPty("scott/*@orcl", "tigre\x7f\x7f" "er\r");
  EXPECT_EQ(r.iRc, 0);
  EXPECT_EQ(r.sUser, "scott");
  EXPECT_EQ(r.sPass, "tiger");
  EXPECT_EQ(r.sAlias, "orcl");
  EXPECT_EQ(r.iFromDialog, 1);
  EXPECT_NE(r.sScreen.find("ホスト文字列: orcl"), std::string::npos) << r.sScreen;
  EXPECT_NE(r.sScreen.find("ユーザ名: scott"), std::string::npos);
  EXPECT_EQ(r.sScreen.find("tig"), std::string::npos);
}

TEST(cConnStr, PromptCancelKeys) {
  struct {
    const char* szWhat;
    const char* szIn;
    std::string sKeys;
  } kCases[] = {
      {"empty user", "", "\r"},
      {"empty password", "", "scott\r\r"},
      {"escape", "", "sco\x1b"},
      {"ctrl-c in the password", "scott/*", "tig\x03"},
      {"ctrl-d on an empty field", "scott/*", "\x04"},
  };
  for (auto& c : kCases) {
    SCOPED_TRACE(c.szWhat);
    tPtyRun r = rPromptOnPty(c.szIn, c.sKeys);
    EXPECT_EQ(r.iRc, 49);
    EXPECT_EQ(r.iFromDialog, 0);
    EXPECT_EQ(r.sPass, c.szIn[0] == '\0' ? "" : "*");
    EXPECT_TRUE(r.bModeRestored);
  }
}

TEST(cConnStr, PromptRefusesKeysBeyondTheField) {
  // 35 characters typed into a 30-character field: the last five ring the
  // bell and are dropped, as in an edit field with a limit.
  tPtyRun r = rPromptOnPty("", std::string(35, 'u') + "\r" + "pw\r");
  EXPECT_EQ(r.iRc, 0);
  EXPECT_EQ(r.sUser, std::string(30, 'u'));
  EXPECT_NE(r.sScreen.find('\a'), std::string::npos);
  // A multi-byte character that would not fit whole is dropped whole.
  std::string sKeys = std::string(29, 'u') + "\xe3\x81\x82" + "\r" + "pw\r";
  r = rPromptOnPty("", sKeys);
  EXPECT_EQ(r.iRc, 0);
  EXPECT_EQ(r.sUser, std::string(29, 'u'));
  // Backspace removes a whole multi-byte character.
  r = rPromptOnPty("", "ab\xe3\x81\x82\x7f" "c\r" "pw\r");
  EXPECT_EQ(r.sUser, "abc");
}

}  // namespace

// In place, for the process list: whatever the parser may read as the
// password, whatever the argument begins with.
TEST(cConnStr, MaskConnStrArgCoversEveryPasswordTheParserReads) {
  struct {
    const char* szIn;
    const char* szOut;
  } kCases[] = {
      {"scott/tiger@demo", "scott/*****@demo"},
      {"scott/tiger", "scott/*****"},
      {"/tiger@db", "/*****@db"},
      {"-scott/tiger@db", "-scott/*****@db"},
      {".scott/tiger@db", ".scott/*****@db"},
      {"scott/p@ss@db", "scott/****@db"},
      {"scott/ti as ger@db", "scott/*********@db"},
      {"scott/tiger as sysdba", "scott/***** as sysdba"},
      {"scott/tiger  AS  SYSOPER", "scott/*****  AS  SYSOPER"},
      {"scott/tiger as other", "scott/**************"},
      {"/@db", "/@db"},
      {"/", "/"},
      {"scott@db", "scott@db"},
      {"scott", "scott"},
      {"@cred.txt", "@cred.txt"},
      {"", ""},
  };
  for (auto& c : kCases) {
    std::string s = c.szIn;
    vMaskConnStrArg(s.data());
    EXPECT_EQ(s, c.szOut) << c.szIn;
  }
}

// Connect strings inside a text (environment values): the whole value, or
// its words; values of other shapes stand.
TEST(cConnStr, MaskConnStrsInTextFindsConnectStrings) {
  struct {
    const char* szIn;
    const char* szOut;
  } kCases[] = {
      {"scott/secret@db", "scott/******@db"},
      {"scott/secret", "scott/******"},
      {"scott/ti as ger@db", "scott/*********@db"},
      {"/secret@db", "/******@db"},
      {"sqlldr userid=scott/pw@db control=a.ctl", "sqlldr userid=scott/**@db control=a.ctl"},
      {"sqlplus -s scott/pw@db @run", "sqlplus -s scott/**@db @run"},
      {"/usr/local/bin", "/usr/local/bin"},
      {"/usr/bin:/bin", "/usr/bin:/bin"},
      {"usr/local/bin", "usr/local/bin"},
      {"http://host/x", "http://host/x"},
      {"/@db", "/@db"},
      {"plain value", "plain value"},
      {"", ""},
  };
  for (auto& c : kCases) {
    std::string s = c.szIn;
    vMaskConnStrsInText(s.data());
    EXPECT_EQ(s, c.szOut) << c.szIn;
  }
}
