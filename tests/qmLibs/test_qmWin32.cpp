// The failure reporter and the guarded wrappers: result 44 with the
// system's message, the ignored codes, bounded outputs (26, 15), code-page
// conversions, the module list and the program's names.
#include "qmLibs/qmWin32.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "platform/pfDisk.h"
#include "platform/pfError.h"
#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"

namespace {


class Win32 : public ::testing::Test {
 protected:
  qmtest::tScratch dir;
  std::string Out() { return dir.sFile("out.txt"); }
};

TEST_F(Win32, AFailedCallReportsTheSystemMessageAndGives44) {
  struct { uint32_t uCode; int iErrno; const char* szReport; } cases[] = {
      {pf::kErrFileNotFound, ENOENT,
       "Error - Win32API の実行に失敗しました。Code=0x2 (00002), Msg=No such file or directory\n"},
      {pf::kErrAccessDenied, EACCES,
       "Error - Win32API の実行に失敗しました。Code=0x5 (00005), Msg=Permission denied\n"},
      {pf::kErrEnvvarNotFound, 0,
       "Error - Win32API の実行に失敗しました。Code=0xcb (00203), Msg=The system could not find the "
       "environment option that was entered.\n"},
      {9999, 0, "Error - Win32API の実行に失敗しました。Code=0x270f (09999), Msg=No message.\n"},
  };
  for (auto& c : cases) {
    qmtest::tCaptureStream cap(gOut);
    if (c.iErrno != 0) pf::uSetLastErrorFromErrno(c.iErrno);
    else pf::vSetLastError(c.uCode);
    EXPECT_EQ(rcChkWin32Api(true), 44);
    std::string s = cap.sStop();
    EXPECT_EQ(s.find(c.szReport), 0u) << s;
    // The function that recorded the error is named on the next line.
    EXPECT_EQ(s.find("Error - 失敗した呼び出し：TestBody\n"), strlen(c.szReport)) << s;
    EXPECT_NE(s.find("関数 rcChkWin32Api() が異常終了しました。(qmLibs/qmWin32.cpp-"), std::string::npos);
  }
}

// A call of the platform that fails is named in the report, after the
// code and the system's text.
TEST_F(Win32, TheReportNamesThePlatformCallThatFailed) {
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcChkFileExists(dir.sFile("missing").c_str()), 44);
  std::string s = cap.sStop();
  EXPECT_EQ(s.find("Error - Win32API の実行に失敗しました。Code=0x2 (00002), Msg=No such file or directory\n"
                   "Error - 失敗した呼び出し：bPathInfo\n"),
            0u)
      << s;
}

TEST_F(Win32, EndOfFileAndSuccessAreNoFailure) {
  qmtest::tCaptureStream cap(gOut);
  pf::vSetLastError(pf::kErrHandleEof);
  EXPECT_EQ(rcChkWin32Api(true), 0);
  pf::vSetLastError(pf::kErrFileNotFound);
  EXPECT_EQ(rcChkWin32Api(false), 0);
  EXPECT_EQ(cap.sStop(), "");
}

TEST_F(Win32, TheExtendedCheckIgnoresItsListInsteadOfEndOfFile) {
  const uint32_t aiIgnore[] = {pf::kErrBrokenPipe, pf::kErrNoData};
  {
    qmtest::tCaptureStream cap(gOut);
    pf::vSetLastError(pf::kErrNoData);
    EXPECT_EQ(rcChkWin32ApiEx(true, aiIgnore, 2), 0);
    EXPECT_EQ(cap.sStop(), "");
  }
  qmtest::tCaptureStream cap(gOut);
  pf::vSetLastError(pf::kErrHandleEof);
  EXPECT_EQ(rcChkWin32ApiEx(true, aiIgnore, 2), 44);
  EXPECT_NE(cap.sStop().find("Code=0x26 (00038)"), std::string::npos);
}

TEST_F(Win32, EnvironmentValuesAreCopiedWithinTheBuffer) {
  qmtest::tEnvVar oValue("QM_TEST_VALUE", "hello");
  qmtest::tEnvVar oEmpty("QM_TEST_EMPTY", "");
  qmtest::tEnvVar oMissing("QM_TEST_MISSING", nullptr);
  char sz[6];
  EXPECT_EQ(rcGetEnvirValue("QM_TEST_VALUE", sizeof sz, sz), 0);
  EXPECT_STREQ(sz, "hello");
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcGetEnvirValue("QM_TEST_VALUE", 5, sz), 26);  // no room for the NUL
  EXPECT_STREQ(sz, "");
  EXPECT_EQ(rcGetEnvirValue("QM_TEST_EMPTY", sizeof sz, sz), 44);
  EXPECT_EQ(rcGetEnvirValue("QM_TEST_MISSING", sizeof sz, sz), 44);
  std::string s = cap.sStop();
  EXPECT_NE(s.find("Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：5\n"), std::string::npos);
  EXPECT_EQ(qmtest::CountLines(s, "Code=0xcb (00203)"), 2);
}

TEST_F(Win32, FileExistenceAndAttributes) {
  std::string sFile = dir.sFile("f.txt");
  FILE* fp = fopen(sFile.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  fclose(fp);
  EXPECT_EQ(rcChkFileExists(sFile.c_str()), 0);
  int bIsDir = -1;
  EXPECT_EQ(rcGetFileAttributes(sFile.c_str(), nullptr, &bIsDir), 0);
  EXPECT_EQ(bIsDir, 0);
  EXPECT_EQ(rcGetFileAttributes(dir.sPath().c_str(), nullptr, &bIsDir), 0);
  EXPECT_NE(bIsDir, 0);
  qmtest::tCaptureStream cap(gOut);
  std::string sMissing = dir.sFile("missing.txt");
  EXPECT_EQ(rcChkFileExists(sMissing.c_str()), 44);
  EXPECT_EQ(rcChkFileExists(dir.sPath().c_str()), 44);  // a directory is no file
  EXPECT_EQ(rcGetFileAttributes(sMissing.c_str(), nullptr, &bIsDir), 44);
  std::string s = cap.sStop();
  // The system's report, the platform call that failed, its abnormal end,
  // then the name of the file.
  std::regex re("Code=0x2 \\(00002\\), Msg=No such file or directory\nError - 失敗した呼び出し：[^\n]+\n"
                "関数 rcChkWin32Api\\(\\) [^\n]*\n"
                "Error - ファイルの名前：" + sMissing + "\n");
  EXPECT_TRUE(std::regex_search(s, re)) << s;
  EXPECT_NE(s.find("Error - ファイルの名前：" + dir.sPath() + "\n"), std::string::npos);
}

TEST_F(Win32, PathDirectories) {
  struct { const char* szPath; const char* szDir; } cases[] = {
      {"/dir/file", "/dir"},     {"dir/sub/file.txt", "dir/sub"}, {"file", "."},
      {"/file", "/"},           {"//host/share/file", "//host/share/"},
      {"ディレクトリ/ファイル", "ディレクトリ"}, {"a/", "a"},
  };
  for (auto& c : cases) {
    char sz[kMaxPath];
    memset(sz, 'x', sizeof sz);
    EXPECT_EQ(rcGetPathDirectory(c.szPath, sz), 0) << c.szPath;
    EXPECT_STREQ(sz, c.szDir) << c.szPath;
    EXPECT_EQ(sz[kMaxPath - 1], '\0');
  }
  std::string sLong = std::string(300, 'd') + "/file";
  char sz[kMaxPath];
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcGetPathDirectory(sLong.c_str(), sz), 15);
  EXPECT_STREQ(sz, "");
  EXPECT_NE(cap.sStop().find("現在の長さは 300 です。"), std::string::npos);
}

int FullDisk(const char*, pf::tDiskSpace* p) {
  p->iBytesAvailable = 4096;
  p->iTotalBytes = 1 << 20;
  p->iFreeBytes = 8192;
  p->iBlockSize = 4096;
  return 0;
}
int BrokenDisk(const char*, pf::tDiskSpace*) { return EIO; }

TEST_F(Win32, DiskSpaceComesFromTheReplaceableTable) {
  uint64_t iAvail = 0, iTotal = 0;
  EXPECT_EQ(rcGetDiskFreeSpaceEx(dir.sPath().c_str(), &iAvail, &iTotal), 0);
  EXPECT_GT(iTotal, 0u);
  pf::tDiskOps rFull = *pf::pSystemDiskOps();
  rFull.iQuerySpace = FullDisk;
  const pf::tDiskOps* pOld = pf::pSetDiskOps(&rFull);
  EXPECT_EQ(rcGetDiskFreeSpaceEx(dir.sPath().c_str(), &iAvail, &iTotal), 0);
  EXPECT_EQ(iAvail, 4096u);
  EXPECT_EQ(iTotal, 1u << 20);
  pf::tDiskOps rBroken = *pf::pSystemDiskOps();
  rBroken.iQuerySpace = BrokenDisk;
  pf::pSetDiskOps(&rBroken);
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcGetDiskFreeSpaceEx(dir.sPath().c_str(), &iAvail, &iTotal), 44);
  pf::pSetDiskOps(pOld);
  EXPECT_NE(cap.sStop().find("Win32API の実行に失敗しました。"), std::string::npos);
}

TEST_F(Win32, CodePagesConvertThroughUnicode) {
  const char kSjis[] = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語 in code page 932
  const char kUtf8[] = "日本語";
  char* sz = nullptr;
  size_t n = 0;
  ASSERT_EQ(rcConvertMbsEncode(932, 65001, kSjis, 0, &sz, &n), 0);
  EXPECT_EQ(std::string(sz, n), kUtf8);
  free(sz);
  ASSERT_EQ(rcConvertMbsEncode(65001, 932, kUtf8, 3, &sz, &n), 0);  // the first character only
  EXPECT_EQ(std::string(sz, n), "\x93\xfa");
  free(sz);
  qmtest::tCaptureStream cap(gOut);
  sz = nullptr;
  EXPECT_EQ(rcConvertMbsEncode(65001, 932, "\xff\xfe", 2, &sz, &n), 44);
  EXPECT_EQ(sz, nullptr);
  EXPECT_NE(cap.sStop().find("Code=0x459 (01113)"), std::string::npos);
}

TEST_F(Win32, EncodingFitKeepsAsciiStripsTheMarkAndRespectsTheCapacity) {
  struct { bool bUtf8; std::string sIn; std::string sOut; } cases[] = {
      {true, "plain ASCII 123", "plain ASCII 123"},
      {false, "plain ASCII 123", "plain ASCII 123"},
      {true, "\xEF\xBB\xBF" "abc", "abc"},
      {true, "\xEF\xBB\xBF" "日本", "日本"},
      {false, "\xEF\xBB\xBF" "日本", "日本"},
      {true, "日本", "日本"},
      {true, "\x93\xfa\x96\x7b", "日本"},  // not UTF-8: taken as code page 932
      {false, "\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b"},
  };
  for (auto& c : cases) {
    char buf[64];
    memcpy(buf, c.sIn.data(), c.sIn.size());
    int32_t iLen = static_cast<int32_t>(c.sIn.size());
    EXPECT_EQ(rcAjustEncodeToCsid(c.bUtf8, buf, sizeof buf, &iLen), 0);
    EXPECT_EQ(std::string(buf, iLen), c.sOut);
  }
  // Growing text that would not fit is refused and left as it was.
  char buf[5];
  memcpy(buf, "\x93\xfa\x96\x7b", 4);
  int32_t iLen = 4;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcAjustEncodeToCsid(true, buf, sizeof buf, &iLen), 26);
  EXPECT_EQ(iLen, 4);
  EXPECT_EQ(std::string(buf, 4), "\x93\xfa\x96\x7b");
  EXPECT_NE(cap.sStop().find("上限バイト数：5"), std::string::npos);
}

TEST_F(Win32, WideTextBecomesUtf8) {
  char* sz = lpWideToMbs(L"A日本");
  ASSERT_NE(sz, nullptr);
  EXPECT_STREQ(sz, "A日本");
  free(sz);
}

TEST_F(Win32, DateAndTimePictures) {
  char sz[32];
  ASSERT_EQ(rcGetDataFormat("yyyy-MM-dd", sizeof sz, sz), 0);
  EXPECT_TRUE(std::regex_match(sz, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << sz;
  ASSERT_EQ(rcGetTimeFormat("HH:mm:ss", sizeof sz, sz), 0);
  EXPECT_TRUE(std::regex_match(sz, std::regex(R"(\d{2}:\d{2}:\d{2})"))) << sz;
  ASSERT_EQ(rcGetDataFormat("'day' d", sizeof sz, sz), 0);
  EXPECT_TRUE(std::regex_match(sz, std::regex(R"(day \d{1,2})"))) << sz;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcGetDataFormat("yyyy-MM-dd", 10, sz), 26);  // 10 characters need 11 bytes
  EXPECT_STREQ(sz, "");
}

TEST_F(Win32, ProgramNamesAndTheModuleList) {
  char szBase[kMaxPath], szName[kMaxPath];
  ASSERT_EQ(rcGetJustProcessBase(szBase), 0);
  EXPECT_STREQ(szBase, "qmLibs_tests");
  ASSERT_EQ(rcGetProcessBasedName(szName), 0);
  char szPid[16];
  snprintf(szPid, sizeof szPid, "%05d", static_cast<int>(getpid()));
  EXPECT_EQ(std::string(szName), std::string(szBase) + "_" + szPid);
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  std::string sTrace = dir.sFile("trace.txt");
  ASSERT_EQ(rcBgnTraceA(o, sTrace.c_str(), "w"), 0);
  ASSERT_EQ(rcEnumNonMsCrtDlls(nullptr, o), 0);
  std::string s = qmtest::readFile(sTrace);
  EXPECT_TRUE(std::regex_search(s, std::regex(R"(\[DLLs\]   /usr/lib/[^\n]*libc\.so\.6\n)"))) << s;
  EXPECT_EQ(s.find("[DLLs] * /proc"), std::string::npos);
  EXPECT_EQ(qmtest::CountLines(s, std::string("qmLibs_tests\n")), 0);  // itself skipped
  vSingleton(&o);
}

}  // namespace
