// Credential reader with a stand-in credential tool: the script
// tests/qmLibs/fixtures/lockbox.sh, installed as "lockbox" beside this test
// program (the reader looks in the program's own directory). Its answer is
// written in the credential file: "exit=N", then the output lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/pfSystem.h"
#include "qmLibs/cCredReader.h"
#include "qmTestKit.h"

namespace {

std::string OwnDir() {
  char sz[4096];
  size_t n = pf::iGetModuleFileName(sz, sizeof(sz));
  std::string s(sz, n);
  return s.substr(0, s.rfind('/'));
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  return close(fd) == 0 && ok;
}

class CredReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Install the stand-in tool beside the test program (atomically, so a
    // tool that is running is never rewritten under it).
    std::string script = qmtest::readFile(std::string(QM_TEST_SOURCE_DIR) + "/tests/qmLibs/fixtures/lockbox.sh");
    ASSERT_FALSE(script.empty());
    std::string tmp = OwnDir() + "/lockbox." + std::to_string(getpid());
    ASSERT_TRUE(WriteFile(tmp, script, 0700));
    ASSERT_EQ(rename(tmp.c_str(), (OwnDir() + "/lockbox").c_str()), 0);
  }
  void SetUp() override {
    strcpy(szConnect_, "unchanged");
  }
  void TearDown() override {
    vCredReader(&o_);
    ASSERT_EQ(o_, nullptr);
  }
  // A credential file (mode 0600: it stands for a file with a password).
  std::string Cred(const std::string& body) {
    std::string path = dir_ + "/cred.lbx";
    EXPECT_TRUE(WriteFile(path, body, 0600));
    return path;
  }
  rc_t Read(const std::string& path, size_t iCap = sizeof(szConnect_)) {
    vCredReader(&o_);
    return rcCredReader(&o_, nullptr, path.c_str(), szConnect_, iCap);
  }
  qmtest::tScratch scratch_{"qmcred"};
  std::string dir_ = scratch_.sPath();
  cCredReader* o_ = nullptr;
  char szConnect_[kCredLineSize];
};

TEST_F(CredReader, TakesTheLineAfterTheMarker) {
  std::string path = Cred("exit=0\nlockbox 1.0\r\nCoonect string is:\r\nscott/tiger@orcl\r\nDone.\r\n");
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(Read(path), kRcOk) << cap.sText();
  EXPECT_STREQ(szConnect_, "scott/tiger@orcl");
  EXPECT_NE(cap.sText().find("Information - Credential file: " + path + "\n"), std::string::npos);
  EXPECT_EQ(cap.sText().find("tiger"), std::string::npos);
  EXPECT_EQ(o_->iExitCode, 0u);
  EXPECT_EQ(o_->bNextIsConnect, 0u);
}

TEST_F(CredReader, AcceptsLineFeedsAlone) {
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(Read(Cred("exit=0\nCoonect string is:\nu/p@db\n")), kRcOk) << cap.sText();
  EXPECT_STREQ(szConnect_, "u/p@db");
}

TEST_F(CredReader, ConnectStringArrivingInPiecesIsJoined) {
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(Read(Cred("exit=0\nCoonect string is:\r\n@part scott/\n@pause\ntiger@orcl\r\n")),
            kRcOk)
      << cap.sText();
  EXPECT_STREQ(szConnect_, "scott/tiger@orcl");
  // The last line may also end without a line feed.
  ASSERT_EQ(Read(Cred("exit=0\nCoonect string is:\r\nu/p@db")), kRcOk) << cap.sText();
  EXPECT_STREQ(szConnect_, "u/p@db");
}

TEST_F(CredReader, AnExplicitToolDirectory) {
  qmtest::tCaptureStream cap(gOut);
  std::string path = Cred("exit=0\nCoonect string is:\r\na/b@c\r\n");
  ASSERT_EQ(rcCredReader(&o_, OwnDir().c_str(), path.c_str(), szConnect_, sizeof(szConnect_)),
            kRcOk)
      << cap.sText();
  EXPECT_STREQ(szConnect_, "a/b@c");
}

TEST_F(CredReader, CorrectlySpelledMarkerIsNotTheMarker) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(Read(Cred("exit=0\nConnect string is:\r\nscott/tiger@orcl\r\n")), kRcChildFailed);
  EXPECT_STREQ(szConnect_, "unchanged");
  // No connect string although the tool ended with 0: a failure, with the
  // tool's output (nothing masked: nothing was taken).
  std::string out = cap.sText();
  EXPECT_NE(out.find("Error - 子プロセスが異常終了しました。rc=0\nコマンドライン:\"" + OwnDir() +
                     "/lockbox\"\n子プロセスの標準出力:\nConnect string is:\r\nscott/tiger@orcl\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("関数 rcCredReader() が異常終了しました。"), std::string::npos);
}

TEST_F(CredReader, ToolFailureIs58WithTheOutputMasked) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(Read(Cred("exit=1\nCoonect string is:\r\nscott/tiger@orcl\r\nlicence expired\r\n")),
            kRcChildFailed);
  EXPECT_EQ(o_->iExitCode, 1u);
  EXPECT_STREQ(szConnect_, "unchanged");  // the connect string only on success
  std::string out = cap.sText();
  EXPECT_NE(out.find("Error - 子プロセスが異常終了しました。rc=1\nコマンドライン:\"" + OwnDir() +
                     "/lockbox\"\n子プロセスの標準出力:\nCoonect string is:\r\n****************\r\n"
                     "licence expired\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("tiger"), std::string::npos) << out;
}

TEST_F(CredReader, NoMarkerWithExitZeroIs58) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(Read(Cred("exit=0\nnothing to say\r\n")), kRcChildFailed);
  EXPECT_STREQ(szConnect_, "unchanged");
  EXPECT_NE(cap.sText().find("rc=0\n"), std::string::npos);
  // A marker as the last line leaves no connect string either.
  EXPECT_EQ(Read(Cred("exit=0\nCoonect string is:\r\n")), kRcChildFailed);
}

TEST_F(CredReader, MissingFileIs18) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(Read(dir_ + "/absent.lbx"), kRcNotFound);
  EXPECT_EQ(o_, nullptr);
  EXPECT_NE(cap.sText().find(dir_ + "/absent.lbx"), std::string::npos);
}

TEST_F(CredReader, ConnectStringLongerThanTheBufferIs26) {
  qmtest::tCaptureStream cap(gOut);
  std::string path = Cred("exit=0\nCoonect string is:\r\n" + std::string(16, 'c') + "\r\n");
  EXPECT_EQ(Read(path, 16), kRcOverrun);  // 16 bytes and the terminator do not fit
  EXPECT_STREQ(szConnect_, "unchanged");
  EXPECT_NE(cap.sText().find("バッファ領域のオーバー・ランが発生しました。"), std::string::npos);
  ASSERT_EQ(Read(path, 17), kRcOk);
  EXPECT_EQ(std::string(szConnect_), std::string(16, 'c'));
}

TEST_F(CredReader, LineLongerThanTheLineBufferIs26) {
  qmtest::tCaptureStream cap(gOut);
  std::string path =
      Cred("exit=0\nCoonect string is:\r\n" + std::string(kCredLineSize + 100, 'c') + "\r\nend\r\n");
  EXPECT_EQ(Read(path), kRcOverrun);
  EXPECT_STREQ(szConnect_, "unchanged");
}

TEST_F(CredReader, ToolThatCannotBeFoundFails) {
  qmtest::tCaptureStream cap(gOut);
  std::string path = Cred("exit=0\nCoonect string is:\r\nx\r\n");
  rc_t rc = rcCredReader(&o_, dir_.c_str(), path.c_str(), szConnect_, sizeof(szConnect_));
  EXPECT_NE(rc, kRcOk);
  EXPECT_STREQ(szConnect_, "unchanged");
}

}  // namespace
