// Named-pipe files over FIFOs: making waits for the reader, writes arrive, a
// FIFO of ours is removed at close and an existing one reused, another kind
// of file is refused with 80, the length limit of the name, a reader that
// goes away, and the flush at close after an interruption.
#include "qmLibs/cFileNamedPipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "support/tFileHelpers.h"

namespace {

rc_t MakePipe(cFile** o, uint64_t* piBytes, const char* szFmt, ...)
    __attribute__((format(printf, 3, 4)));
rc_t MakePipe(cFile** o, uint64_t* piBytes, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  rc_t rc = rcMakeFileNamedPipeVa(o, piBytes, szFmt, ap);
  va_end(ap);
  return rc;
}

// The client: opens the FIFO for reading (once it exists) and reads to the end.
class tReader {
 public:
  explicit tReader(const std::string& sPath, int iDelayMs = 0)
      : t_([this, sPath, iDelayMs] {
          int fd = -1;
          while ((fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
          if (iDelayMs > 0) usleep(static_cast<useconds_t>(iDelayMs) * 1000);
          bReading_ = true;
          char buf[4096];
          ssize_t n;
          while ((n = read(fd, buf, sizeof buf)) > 0) {
            s_.append(buf, static_cast<size_t>(n));
          }
          close(fd);
        }) {}
  std::string sJoin() {
    t_.join();
    return s_;
  }
  // Set just before the first read: the pipe cannot be empty before.
  bool bReading() const { return bReading_.load(); }

 private:
  std::string s_;
  std::atomic<bool> bReading_{false};
  std::thread t_;
};

bool bIsFifo(const std::string& s) {
  struct stat st;
  return lstat(s.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

TEST(NamedPipe, WritesReachTheReaderAndOurFifoIsRemovedAtClose) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("out_T1.dat");
  tReader rReader(s);
  uint64_t iBytes = 0;
  cFile* o = nullptr;
  ASSERT_EQ(MakePipe(&o, &iBytes, "%s/out_%s.%s", rDir.sPath().c_str(), "T1", "dat"), 0);
  EXPECT_STREQ(lpGetFilename(o), s.c_str());
  EXPECT_TRUE(bIsFifo(s));
  struct stat st;
  ASSERT_EQ(lstat(s.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(rcPrintFmtFile(o, "%s=%d\n", "rows", 3), 0);
  ASSERT_EQ(rcPutsFile(o, "text\n"), 0);
  std::string sBig(300000, 'b');  // more than one chunk and the pipe's buffer
  ASSERT_EQ(rcWriteFile(o, sBig.data(), static_cast<uint32_t>(sBig.size())), 0);
  EXPECT_EQ(iGetFileBytes(o), 7u + 5u + 300000u);
  int64_t fd = -1;
  EXPECT_EQ(o->rcGetAttrFile(o->oImpl, kAttrPipeHandle, &fd), 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(rcCancelIoFile(o), 0);
  vFile(&o);
  EXPECT_EQ(rReader.sJoin(), "rows=3\ntext\n" + sBig);
  EXPECT_EQ(iBytes, 300012u);
  EXPECT_FALSE(bIsFifo(s)) << "the FIFO we made is gone";
}

TEST(NamedPipe, AnExistingFifoIsReusedAndKept) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("kept");
  ASSERT_EQ(mkfifo(s.c_str(), 0600), 0);
  tReader rReader(s);  // may open before the server waits: accepted all the same
  cFile* o = nullptr;
  ASSERT_EQ(MakePipe(&o, nullptr, "%s", s.c_str()), 0);
  ASSERT_EQ(rcPutsFile(o, "hello"), 0);
  vFile(&o);
  EXPECT_EQ(rReader.sJoin(), "hello");
  EXPECT_TRUE(bIsFifo(s));
}

TEST(NamedPipe, AnotherKindOfFileIsRefusedWith80) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("plain.txt");
  vWriteWholeFile(s, "data");
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  EXPECT_EQ(MakePipe(&o, nullptr, "%s", s.c_str()), kRcSysCall);
  vFile(&o);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x50 (00080)"), std::string::npos) << sOut;
  EXPECT_EQ(qmtest::readFile(s), "data") << "the file is left alone";
}

TEST(NamedPipe, ANameOf260BytesIsTakenAndOneMoreIs26) {
  qmtest::tScratch rDir;
  std::string sDir = rDir.sPath() + "/";
  std::string s260 = sDir + std::string(260 - sDir.size(), 'p');
  ASSERT_EQ(s260.size(), 260u);
  {
    tReader rReader(s260);
    cFile* o = nullptr;
    ASSERT_EQ(MakePipe(&o, nullptr, "%s", s260.c_str()), 0);
    vFile(&o);
    EXPECT_EQ(rReader.sJoin(), "");
  }
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  EXPECT_EQ(MakePipe(&o, nullptr, "%sp", s260.c_str()), kRcOverrun);
  vFile(&o);
  EXPECT_NE(rOut.sText().find("バッファ領域のオーバー・ランが発生しました。上限バイト数：260"),
            std::string::npos);
}

TEST(NamedPipe, AReaderThatGoesAwayIsABrokenPipeAndReadsAreNotOffered) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("gone");
  std::thread tReader([&] {
    int fd;
    while ((fd = open(s.c_str(), O_RDONLY | O_CLOEXEC)) < 0) usleep(1000);
    close(fd);  // goes away at once
  });
  cFile* o = nullptr;
  ASSERT_EQ(MakePipe(&o, nullptr, "%s", s.c_str()), 0);
  tReader.join();
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcPutsFile(o, "lost"), kRcSysCall);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x6d (00109)"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Error - ファイルの名前：" + s), std::string::npos) << sOut;
  char sz[8];
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), -1);  // not offered: a failure, not the end
  uint32_t n = 1;
  EXPECT_EQ(o->rcReadFile(o->oImpl, sz, sizeof sz, &n), kRcNotSupported);
  EXPECT_EQ(n, 0u);
  EXPECT_NE(rOut.sText().find("オブジェクトに対して不当な操作が要求されました。"), std::string::npos);
  vFile(&o);
}

TEST(NamedPipe, AfterAnInterruptionTheCloseWaitsUntilTheReaderHasEverything) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("flush");
  // The cleared continue flag lasts for good: in a child.
  int iExit = iRunInChild([&] {
    cSingleton* oS = nullptr;
    if (rcSingleton(&oS) != 0) return 1;
    vClearContinueFlag(oS);
    tReader rReader(s, 200);  // a slow reader
    cFile* o = nullptr;
    if (MakePipe(&o, nullptr, "%s", s.c_str()) != 0) return 2;
    std::string sData(1000, 'f');
    if (rcWriteFile(o, sData.data(), 1000) != 0) return 3;
    vFile(&o);
    bool bReadAtClose = rReader.bReading();  // without the flush the reader still sleeps
    std::string sGot = rReader.sJoin();
    vSingleton(&oS);
    return bReadAtClose && sGot == sData ? 0 : 4;
  });
  EXPECT_EQ(iExit, 0);
}

}  // namespace
