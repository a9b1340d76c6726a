// Child-process files: lines and bytes from the child's output, writes to
// its input, its exit code at close, a child that ends or closes its input
// early (58, or a reported broken pipe), streams nobody reads never blocking
// the child, the monitor and reader jobs of a worker pool, and the mask text
// that never shows.
#include "qmLibs/cFileLocProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/pfEvent.h"
#include "platform/pfSystem.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileBase.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cThread.h"
#include "qmTestKit.h"
#include "support/tFileHelpers.h"

namespace {

rc_t MakeChild(cFile** o, uint32_t* piExit, const char* szCmd, cPool* oPool = nullptr,
               cFile* oOut = nullptr, cFile* oErr = nullptr, const char* szMask = nullptr,
               uint32_t iDisplay = 0, uint64_t* piBytes = nullptr) {
  return rcMakeFileLocProcList(o, piBytes, nullptr, 0, piExit, oOut, oErr, oPool, szMask, iDisplay,
                               "%s", szCmd);
}

// Trace lines, which go to the debugger output while no trace file is open.
std::mutex gTraceMutex;
std::string gTrace;
void CaptureTrace(const char* sz) {
  std::lock_guard<std::mutex> g(gTraceMutex);
  gTrace += sz;
}

TEST(LocProc, LinesComeOneByOneThenTheEndAndTheExitCodeAtClose) {
  uint32_t iExit = 12345;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"printf 'first line\\nlast line'; exit 0\""), 0);
  char sz[64];
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 11);
  EXPECT_STREQ(sz, "first line\n");
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 9);
  EXPECT_STREQ(sz, "last line");
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 0);
  EXPECT_EQ(iGetsFile(o, 1, sz), 0);
  EXPECT_EQ(iExit, 12345u) << "the exit code arrives when the file is closed";
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
}

TEST(LocProc, TheExitCodeOfAFailingOrKilledChild) {
  struct {
    const char* szCmd;
    uint32_t iExit;
  } aCases[] = {
      {"sh -c \"exit 3\"", 3},
      {"sh -c \"kill -9 $$\"", 128 + 9},
      {"sh -c \"kill -TERM $$\"", 128 + 15},
  };
  for (const auto& c : aCases) {
    uint32_t iExit = 0;
    cFile* o = nullptr;
    ASSERT_EQ(MakeChild(&o, &iExit, c.szCmd), 0) << c.szCmd;
    vFile(&o);
    EXPECT_EQ(iExit, c.iExit) << c.szCmd;
  }
}

TEST(LocProc, WhatIsWrittenReachesTheChildAndItsAnswerComesBack) {
  qmtest::tScratch rDir;
  uint32_t iExit = 99;
  uint64_t iBytes = 0;
  cFile* o = nullptr;
  // wc counts what it got, far more than a pipe holds, once its input ends.
  std::string sCmd = "sh -c \"wc -c > " + rDir.sFile("count") + "\"";
  ASSERT_EQ(MakeChild(&o, &iExit, sCmd.c_str(), nullptr, nullptr, nullptr, nullptr, 0, &iBytes), 0);
  std::string sBlock(100000, 'x');
  for (int i = 0; i < 10; i++) {
    ASSERT_EQ(rcWriteFile(o, sBlock.data(), static_cast<uint32_t>(sBlock.size())), 0);
  }
  ASSERT_EQ(rcPutsFile(o, "abc"), 0);
  ASSERT_EQ(rcPrintFmtFile(o, "%d%s", 12, "\n"), 0);
  EXPECT_EQ(iGetFileBytes(o), 1000006u);
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
  EXPECT_EQ(iBytes, 1000006u);
  EXPECT_EQ(qmtest::readFile(rDir.sFile("count")), "1000006\n");

  // cat echoes: a line written comes back as a line, and bytes as bytes.
  ASSERT_EQ(MakeChild(&o, &iExit, "cat"), 0);
  ASSERT_EQ(rcPutsFile(o, "echo me\nand"), 0);
  char sz[64];
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 8);
  EXPECT_STREQ(sz, "echo me\n");
  uint32_t n = 0;
  char buf[8] = {};
  ASSERT_EQ(o->rcReadFile(o->oImpl, buf, 2, &n), 0);
  EXPECT_EQ(std::string(buf, n), "an");
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
}

TEST(LocProc, WritingToAChildThatHasEndedIs58WhateverItsCode) {
  for (int iCode : {0, 1}) {
    uint32_t iExit = 99;
    cFile* o = nullptr;
    std::string sCmd = "sh -c \"exit " + std::to_string(iCode) + "\"";
    ASSERT_EQ(MakeChild(&o, &iExit, sCmd.c_str()), 0);
    uint32_t iRes = 1;
    ASSERT_EQ(o->rcWaitForFile(o->oImpl, pf::kInfinite, &iRes), 0);
    EXPECT_EQ(iRes, pf::kWaitObject0);
    qmtest::tCaptureStream rOut(gOut);
    EXPECT_EQ(rcPutsFile(o, "too late"), kRcChildFailed);
    EXPECT_EQ(rcPrintFmtFile(o, "%s", "too late"), kRcChildFailed);
    std::string sOut = rOut.sText();
    std::string sLine = "Error - プロセスが終了しています。rc=" + std::to_string(iCode) + "\n";
    EXPECT_NE(sOut.find(sLine), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("関数 rcPutsFile() が異常終了しました。"), std::string::npos) << sOut;
    vFile(&o);
    EXPECT_EQ(iExit, static_cast<uint32_t>(iCode));
  }
}

TEST(LocProc, AChildThatClosesItsInputGivesABrokenPipeThatIsReported) {
  uint32_t iExit = 99;
  cFile* o = nullptr;
  // The child closes its input, says so, then waits for its own input...
  // which is gone; it ends when the file is closed (its output pipe then).
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"exec 0<&-; echo closed; sleep 0.2\""), 0);
  char sz[32];
  ASSERT_EQ(iGetsFile(o, sizeof sz, sz), 7);
  qmtest::tCaptureStream rOut(gOut);
  rc_t rc = rcPutsFile(o, "nobody reads this");
  std::string sOut = rOut.sText();
  // Usually the child still runs (109); should it have ended already, 58.
  if (rc == kRcSysCall) {
    EXPECT_NE(sOut.find("Code=0x6d (00109)"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("Error - ファイルの名前：sh -c"), std::string::npos) << sOut;
  } else {
    EXPECT_EQ(rc, kRcChildFailed) << sOut;
  }
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
}

TEST(LocProc, AChildThatDiesWhileWeWriteFailsTheWriteNeverHangsIt) {
  struct {
    const char* szCmd;
    bool bAlways58;  // the pipe stays open behind the child: only its end tells
  } aCases[] = {
      {"sh -c \"head -c 10 > /dev/null; exit 5\"", false},
      // A background process keeps the input pipe open after the child ended
      // (through fd 3: the shell gives a background job /dev/null as its
      // standard input, and the write would then race the child's end and
      // see a broken pipe).
      {"sh -c \"exec 3<&0; sleep 1 <&3 & exit 6\"", true},
  };
  for (const auto& c : aCases) {
    uint32_t iExit = 99;
    cFile* o = nullptr;
    ASSERT_EQ(MakeChild(&o, &iExit, c.szCmd), 0);
    std::string sBlock(1 << 20, 'w');
    qmtest::tCaptureStream rOut(gOut);
    rc_t rc = 0;
    for (int i = 0; i < 8 && rc == 0; i++) {
      rc = rcWriteFile(o, sBlock.data(), static_cast<uint32_t>(sBlock.size()));
    }
    std::string sOut = rOut.sText();
    if (rc == kRcSysCall && !c.bAlways58) {
      EXPECT_NE(sOut.find("Code=0x6d (00109)"), std::string::npos) << sOut;
    } else {
      EXPECT_EQ(rc, kRcChildFailed) << c.szCmd << "\n" << sOut;
      EXPECT_NE(sOut.find("Error - プロセスが終了しています。rc="), std::string::npos) << sOut;
    }
    vFile(&o);
    EXPECT_EQ(iExit, c.bAlways58 ? 6u : 5u);
  }
}

TEST(LocProc, StreamsNobodyReadsNeverBlockTheChild) {
  uint32_t iExit = 99;
  cFile* o = nullptr;
  // Two megabytes to standard error, which has no log: the child goes on.
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"head -c 2000000 /dev/zero >&2; echo done\""), 0);
  char sz[32];
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 5);
  EXPECT_STREQ(sz, "done\n");
  vFile(&o);
  EXPECT_EQ(iExit, 0u);

  // Output the owner stops reading is discarded at close.
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"echo first; head -c 2000000 /dev/zero; exit 4\""), 0);
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 6);
  vFile(&o);
  EXPECT_EQ(iExit, 4u);
}

TEST(LocProc, AProgramThatCannotStartIs44) {
  qmtest::tCaptureStream rOut(gOut);
  uint32_t iExit = 99;
  cFile* o = nullptr;
  EXPECT_EQ(MakeChild(&o, &iExit, "/nonexistent/program arg"), kRcSysCall);
  vFile(&o);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x2 (00002)"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Error - 子プロセスの生成に失敗しました。コマンドライン：/nonexistent/program arg\n"),
            std::string::npos)
      << sOut;
  EXPECT_NE(sOut.find("関数 rcMakeFileLocProcList() が異常終了しました。"), std::string::npos);
  EXPECT_EQ(iExit, 99u);
}

TEST(LocProc, ACommandLineOf260BytesIsTakenAndOneMoreIs26) {
  std::string s260 = "sh -c \"exit 0\" " + std::string(260 - 15, 'a');
  ASSERT_EQ(s260.size(), 260u);
  uint32_t iExit = 99;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit, s260.c_str()), 0);
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(MakeChild(&o, &iExit, (s260 + "a").c_str()), kRcOverrun);
  vFile(&o);
  EXPECT_NE(rOut.sText().find("バッファ領域のオーバー・ランが発生しました。上限バイト数：260"),
            std::string::npos);
}

TEST(LocProc, TheMaskNeverShowsAndDisplayOptionOneShowsTheProgram) {
  pf::tDebugSink fnOld = pf::vSetDebugSink(CaptureTrace);
  {
    std::lock_guard<std::mutex> g(gTraceMutex);
    gTrace.clear();
  }
  qmtest::tCaptureStream rOut(gOut);
  uint32_t iExit = 0;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"exit 0\" scott/tiger@db scott/tiger@db", nullptr,
                      nullptr, nullptr, "tiger"),
            0);
  EXPECT_STREQ(lpGetFilename(o), "sh -c \"exit 0\" scott/*****@db scott/*****@db");
  vFile(&o);
  // Display option 1: only the program.
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"exit 0\" tiger", nullptr, nullptr, nullptr, "tiger", 1),
            0);
  EXPECT_STREQ(lpGetFilename(o), "sh");
  vFile(&o);
  pf::vSetDebugSink(fnOld);
  std::string sTrace;
  {
    std::lock_guard<std::mutex> g(gTraceMutex);
    sTrace = gTrace;
  }
  EXPECT_NE(sTrace.find("[LocProc] sh -c \"exit 0\" scott/*****@db scott/*****@db. Invoking...\n"),
            std::string::npos)
      << sTrace;
  EXPECT_NE(sTrace.find("[LocProc] sh. Invoking...\n"), std::string::npos) << sTrace;
  EXPECT_EQ(sTrace.find("tiger"), std::string::npos) << sTrace;
  EXPECT_EQ(rOut.sText().find("tiger"), std::string::npos);
}

TEST(LocProc, AttributesCancelAndTheEmptySlots) {
  uint32_t iExit = 0;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit, "cat"), 0);
  int64_t fd = -1;
  EXPECT_EQ(o->rcGetAttrFile(o->oImpl, kAttrStdoutRead, &fd), 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(o->rcGetAttrFile(o->oImpl, kAttrStderrRead, &fd), 0);
  EXPECT_EQ(fd, -1) << "standard error without a log is no pipe";
  {
    qmtest::tCaptureStream rOut(gOut);
    EXPECT_EQ(o->rcSetAttrFile(o->oImpl, 5, 77), 0);
    int64_t iWord = 0;
    EXPECT_EQ(o->rcGetAttrFile(o->oImpl, 5, &iWord), 0);
    EXPECT_EQ(iWord, 77);
    EXPECT_EQ(rOut.sText(),
              "Warning - 未定義の属性: CFILELOCPROC 5\nWarning - 未定義の属性: CFILELOCPROC 5\n");
  }
  EXPECT_EQ(rcCancelIoFile(o), 0);
  EXPECT_EQ(o->rcSetPointerFile, nullptr);
  uint32_t iRes = 0;
  EXPECT_EQ(o->rcWaitForFile(o->oImpl, 1, &iRes), 0);
  EXPECT_EQ(iRes, pf::kWaitTimeout) << "cat runs until its input ends";
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
}

class LocProcPool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcPool(&oPool, "cThread", rcThreadInPool, vThreadInPool, 3, 1, nullptr), 0);
  }
  void TearDown() override { vPool(&oPool); }
  rc_t MakeLog(cFile** o, const char* szName) {
    return rcMakeFileBase(o, rDir.sFile(szName).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ, CREATE_ALWAYS, 0, 0, nullptr, nullptr, 65536, 0, 0,
                          nullptr);
  }
  qmtest::tScratch rDir;
  cPool* oPool = nullptr;
};

TEST_F(LocProcPool, TheMonitorReportsAFailureAndTheReadersFillTheLogs) {
  cFile* oOut = nullptr;
  cFile* oErr = nullptr;
  ASSERT_EQ(MakeLog(&oOut, "out.log"), 0);
  ASSERT_EQ(MakeLog(&oErr, "err.log"), 0);
  qmtest::tCaptureStream rOut(gOut);
  uint32_t iExit = 99;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit,
                      "sh -c \"cat; echo out line; echo err line >&2; echo last; exit 3\" secret",
                      oPool, oOut, oErr, "secret"),
            0);
  ASSERT_EQ(rcPutsFile(o, "from the parent\n"), 0);
  vFile(&o);
  EXPECT_EQ(iExit, 3u);
  EXPECT_EQ(oPool->iFree, 3) << "every worker is back";
  vFile(&oOut);
  vFile(&oErr);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("\nError - プロセス sh -c \"cat; echo out line; echo err line >&2; echo last; "
                      "exit 3\" ****** が異常終了しました。rc=3 (qmLibs/cFileLocProc.cpp-"),
            std::string::npos)
      << sOut;
  std::string sLog = qmtest::readFile(rDir.sFile("out.log"));
  EXPECT_EQ(sLog.rfind("Information - [B:", 0), 0u) << sLog;
  EXPECT_NE(sLog.find("from the parent\nout line\nlast\nInformation - [E:"), std::string::npos)
      << sLog;
  EXPECT_EQ(sLog.substr(sLog.size() - 4), "\r\n\r\n");
  EXPECT_EQ(sLog.find("secret"), std::string::npos);
  std::string sErr = qmtest::readFile(rDir.sFile("err.log"));
  EXPECT_NE(sErr.find("]\r\nerr line\nInformation - [E:"), std::string::npos) << sErr;
}

TEST_F(LocProcPool, WithoutLogsTheOutputGoesNowhereAndTheChildEnds) {
  uint32_t iExit = 99;
  cFile* o = nullptr;
  ASSERT_EQ(MakeChild(&o, &iExit, "sh -c \"head -c 3000000 /dev/zero; head -c 3000000 /dev/zero >&2\"",
                      oPool),
            0);
  vFile(&o);
  EXPECT_EQ(iExit, 0u);
  EXPECT_EQ(oPool->iFree, 3);
}

}  // namespace
