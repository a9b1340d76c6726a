// The global text utilities: UTF-8-aware character search, the banner and
// the program's location, number texts, open-mode words, guarded file
// operations (open, write, delete, rename, read), the FILELOG redirection of
// the console, and the text and buffer conversions.
#include "qmLibs/qmGlobals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pfSystem.h"
#include "qmTestKit.h"

namespace {

namespace fs = std::filesystem;

using qmtest::readFile;
using qmtest::writeFile;

bool bHas(const std::string& s, const std::string& sPart) { return s.find(sPart) != std::string::npos; }

// A fresh directory per test, removed afterwards.
class GlobalsFileTest : public ::testing::Test {
 protected:
  std::string sPath(const std::string& sName) const { return sDir + "/" + sName; }
  qmtest::tScratch oScratch{"qmGlobals"};
  std::string sDir = oScratch.sPath();
};

// ---------------------------------------------------------------------------

TEST(GlobalsCharSearch, PbrkNeverSplitsAMultiByteCharacter) {
  struct {
    const char* szStr;
    const char* szSet;
    int iAt;  // -1: none
  } cases[] = {
      {"abc/def", "/", 3},
      {"日本/語", "/", 6},
      {"日本/語", ":/", 6},
      {"\xE3\x81/x", "/", 2},            // a truncated sequence does not swallow '/'
      {"\xE3\x81\x84/", "\x81", -1},     // a byte inside a character is not matched
      {"あいう", "い", 3},                // a multi-byte character of the set
      {"あいう", "\xE3\x81", -1},         // not a whole character
      {"aい", "\xE3\x81\x84", 1},
      {"abc", "", -1},
      {"", "a", -1},
      {"a|b", "\\/:*?\"<>|", 1},
  };
  for (auto& c : cases) {
    const char* p = lpStrPbrkSjis(c.szStr, c.szSet);
    EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - c.szStr), c.iAt) << c.szStr << " / " << c.szSet;
  }
}

TEST(GlobalsCharSearch, RChrSkipsBytesOfMultiByteCharacters) {
  struct {
    const char* szStr;
    int c;
    int iAt;
  } cases[] = {
      {"a/b/c", '/', 3},
      {"abc", '/', -1},
      {"dir/日本.txt", '.', 10},
      {"\xE3\x81/", '/', 2},
      {"x\xE3\x81\x84", 0x84, -1},
      {"x\xE3\x81\x84", static_cast<char>(0x84), -1},
      {"abc", 0, 3},
      {"", 'a', -1},
  };
  for (auto& c : cases) {
    const char* p = lpStrRChrSjis(c.szStr, c.c);
    EXPECT_EQ(p == nullptr ? -1 : static_cast<int>(p - c.szStr), c.iAt) << c.szStr;
  }
}

// ---------------------------------------------------------------------------

TEST(GlobalsBanner, PrintsAndKeepsTheTexts) {
  {
    qmtest::tCaptureStream cap(gOut);
    ASSERT_EQ(rcShowBanner("ulx", "1.2.3", nullptr, "Copyright (C) 2026"), 0);
    EXPECT_EQ(cap.sText(), "ulx version 1.2.3\nCopyright (C) 2026\n");
  }
  EXPECT_STREQ(szGetBannerProductName(), "ulx");
  EXPECT_STREQ(szGetBannerVersion(), "1.2.3");
  EXPECT_STREQ(szGetBannerNotice(), "Copyright (C) 2026");

  struct {
    std::string sProduct, sVer, sNotice;
    const char* szLimit;
  } cases[] = {
      {std::string(250, 'p'), "1", "n", "上限バイト数：255\n"},  // whole text too long
      {"ulx", std::string(32, '9'), "n", "上限バイト数：31\n"},
      {"ulx", "1", std::string(200, 'n'), "上限バイト数：199\n"},
  };
  for (auto& c : cases) {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcShowBanner(c.sProduct.c_str(), c.sVer.c_str(), nullptr, c.sNotice.c_str()), 26);
    std::string s = cap.sText();
    EXPECT_TRUE(bHas(s, std::string("Error - バッファ領域のオーバー・ランが発生しました。") + c.szLimit)) << s;
    EXPECT_FALSE(bHas(s, "version")) << s;  // nothing of the banner is printed
    EXPECT_STREQ(szGetBannerVersion(), "1.2.3");
  }
  // The texts are data, never formats.
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(rcShowBanner("p%n%s", "%d", nullptr, "100%"), 0);
  EXPECT_EQ(cap.sText(), "p%n%s version %d\n100%\n");
  EXPECT_STREQ(szGetBannerProductName(), "p%n%s");
}

TEST(GlobalsExeLoc, SplitsDirectoryAndBaseName) {
  struct {
    std::string sPath;
    rc_t rc;
    const char* szDir;
    const char* szBase;
  } cases[] = {
      {"/usr/bin/ulx.exe", 0, "/usr/bin", "ulx"},
      {"ulx", 0, "", "ulx"},
      {"/opt/a.b/ulx", 0, "/opt/a.b", "ulx"},
      {"./ulx.v1.exe", 0, ".", "ulx.v1"},
      {"/opt/日本/ツール.exe", 0, "/opt/日本", "ツール"},
      {std::string(259, 'd') + "/x", 0, nullptr, "x"},
      {std::string(260, 'd') + "/x", 25, nullptr, nullptr},
      {"/bin/" + std::string(260, 'n') + ".exe", 25, nullptr, nullptr},
  };
  for (auto& c : cases) {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcGetExeLoc(c.sPath.c_str()), c.rc) << c.sPath;
    if (c.rc == 0) {
      if (c.szDir != nullptr) {
        EXPECT_STREQ(szGetExeDir(), c.szDir);
      }
      EXPECT_STREQ(szGetExeBaseName(), c.szBase);
      EXPECT_EQ(cap.sText(), "");
    } else {
      std::string s = cap.sText();
      EXPECT_TRUE(bHas(s, "の長さが最大長を超えました。260\n")) << s;
      EXPECT_TRUE(bHas(s, "関数 rcGetExeLoc() が異常終了しました。")) << s;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(GlobalsNumbers, NumberWithUnit) {
  struct {
    const char* szText;
    rc_t rc;
    uint64_t iValue;
  } cases[] = {
      {"1.5K", 0, 1536},
      {"2g", 0, 2147483648ull},
      {"100", 0, 100},
      {"1k", 0, 1024},
      {"3T", 0, 3ull << 40},
      {"1p", 0, 1ull << 50},
      {"0.5m", 0, 524288},
      {"10Kbytes", 0, 10240},  // after the letter: ignored
      {" 7 ", 0, 7},
      {"5 MB", 0, 5ull << 20},
      {"1.9", 0, 1},           // truncated toward zero
      {"16383P", 0, 16383ull << 50},
      {"16384P", 8, 0},        // 2^64
      {"1e30", 8, 0},
      {"-1", 8, 0},
      {"-0.5K", 8, 0},
      {"abc", 8, 0},
      {"", 8, 0},
      {"12x", 8, 0},
      {"K", 8, 0},
  };
  for (auto& c : cases) {
    uint64_t iValue = 12345;
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcNumWithAuxUnitToUint64(c.szText, &iValue), c.rc) << c.szText;
    if (c.rc == 0) {
      EXPECT_EQ(iValue, c.iValue) << c.szText;
      EXPECT_EQ(cap.sText(), "");
    } else {
      EXPECT_EQ(iValue, 12345u) << c.szText;
      EXPECT_TRUE(bHas(cap.sText(), std::string("Error - 数値として解釈できない値が指定されました。") + c.szText + "\n"));
    }
  }
}

TEST(GlobalsNumbers, StrToInt64) {
  struct {
    const char* szText;
    int64_t iValue;
  } cases[] = {
      {"-0x1F", -31}, {"1,000", 1000}, {"0x10", 16}, {"0X1f", 31}, {"ff", 165},
      {"12ab", 1311}, {"", 0},         {"-", 0},     {"  42 ", 42}, {"-9223372036854775808", INT64_MIN},
  };
  for (auto& c : cases) EXPECT_EQ(iStrToInt64(c.szText), c.iValue) << c.szText;
}

TEST(GlobalsNumbers, ThousandsCommas) {
  struct {
    int64_t iValue;
    const char* szText;
  } cases[] = {
      {1234567, "1,234,567"}, {-1000, "-1,000"}, {999, "999"}, {0, "0"}, {1000, "1,000"},
      {-999, "-999"}, {100000, "100,000"},
      {INT64_MIN, "-9,223,372,036,854,775,808"}, {INT64_MAX, "9,223,372,036,854,775,807"},
  };
  for (auto& c : cases) EXPECT_STREQ(szNumWithComma(c.iValue), c.szText) << c.iValue;
}

TEST(GlobalsNumbers, HumanSize) {
  struct {
    int64_t iBytes;
    const char* szText;
  } cases[] = {
      {10239, "9k"},
      {5, "5."},
      {0, "0."},
      {9999, "9999."},
      {10000, "9k"},
      {20ll << 30, "20G"},  // 20 x 1024^3: below 10000 only after three steps
      {10239ll << 20, "9G"},
      {8191ll << 50, "8191P"},
      {INT64_MAX, "8191P"},
      {-10240, "-10k"},
      {-5, "-5."},
  };
  for (auto& c : cases) EXPECT_STREQ(szHumanSize(c.iBytes), c.szText) << c.iBytes;
}

TEST(GlobalsNumbers, ElapsedMicroseconds) {
  int64_t iFreq = pf::iQueryPerformanceFrequency();
  ASSERT_GE(iFreq, 1000);
  int64_t iBefore = pf::iQueryPerformanceCounter();
  int64_t iLast = iBefore - iFreq / 400;  // 2.5 ms ago
  int64_t iUsec = iElapsedUsec(&iLast, iFreq);
  EXPECT_GE(iUsec, 2500);
  EXPECT_LT(iUsec, 2500 + 60 * 1000000ll);
  EXPECT_GE(iLast, iBefore);
}

// ---------------------------------------------------------------------------

TEST_F(GlobalsFileTest, OpenModeWords) {
  writeFile(sPath("old.txt"), "x");
  struct {
    std::string sIn;
    rc_t rc;
    const char* szMode;
    std::string sPathOut;
    bool bWarn;
  } cases[] = {
      {sPath("trace.txt"), 0, "w", sPath("trace.txt"), false},
      {sPath("trace.txt append"), 0, "a", sPath("trace.txt"), false},
      {sPath("trace.txt   APPEND  "), 0, "a", sPath("trace.txt"), false},
      {sPath("trace.txt\treplace"), 0, "w", sPath("trace.txt"), false},
      {sPath("trace.txt REPLACE"), 0, "w", sPath("trace.txt"), false},
      {sPath("trace.txt  \t"), 0, "w", sPath("trace.txt"), false},
      {sPath("trace.txt Append"), 0, "w", sPath("trace.txt"), true},
      {sPath("trace.txt create"), 0, "wx", sPath("trace.txt"), false},
      {sPath("old.txt CREATE"), 1, "wx", sPath("old.txt"), false},
      {sDir + "/dir with blank/trace.txt", 0, "w", sDir + "/dir with blank/trace.txt", false},
  };
  for (auto& c : cases) {
    std::vector<char> buf(c.sIn.begin(), c.sIn.end());
    buf.push_back('\0');
    const char* szMode = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rcGetOpenModeFromPath(buf.data(), &szMode), c.rc) << c.sIn;
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(szMode, c.szMode) << c.sIn;
    EXPECT_EQ(std::string(buf.data()), c.sPathOut) << c.sIn;
    if (c.bWarn) {
      EXPECT_EQ(sErr,
                "******** Unexpected symbol spacified! \"Append\"\n"
                "******** It is assumed that REPLACE was requested.\n");
    } else {
      EXPECT_EQ(sErr, "");
    }
  }
}

TEST_F(GlobalsFileTest, OpenDiagCreatesPrivateCloseOnExecFiles) {
  FILE* fp = nullptr;
  ASSERT_EQ(rcOpenDiag(&fp, sPath("new.log").c_str(), "w"), 0);
  EXPECT_NE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC, 0);
  fputs("one\n", fp);
  fclose(fp);
  struct stat st;
  ASSERT_EQ(stat(sPath("new.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(rcOpenDiag(&fp, sPath("new.log").c_str(), "a"), 0);
  fputs("two\n", fp);
  fclose(fp);
  EXPECT_EQ(readFile(sPath("new.log")), "one\ntwo\n");

  // "w" makes a fresh file in place of an existing one.
  writeFile(sPath("old.log"), "old contents");
  chmod(sPath("old.log").c_str(), 0644);
  ASSERT_EQ(rcOpenDiag(&fp, sPath("old.log").c_str(), "w"), 0);
  fputs("new", fp);
  fclose(fp);
  EXPECT_EQ(readFile(sPath("old.log")), "new");
  ASSERT_EQ(stat(sPath("old.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(rcOpenDiag(&fp, sPath("old.log").c_str(), "r"), 0);
  char sz[8] = {};
  EXPECT_EQ(fread(sz, 1, sizeof sz - 1, fp), 3u);
  fclose(fp);
}

// A device or a FIFO named as a log (FILELOG, FILEDURATION and the other
// users of the guarded open) is written where it is, in either mode: never
// deleted nor replaced by a file, its type, mode and device as they were.
// A symbolic link (/dev/stderr is one) is written through, never removed.
// The device is the test's own node.
TEST_F(GlobalsFileTest, OpenDiagWritesIntoADeviceOrAFifoAndNeverReplacesIt) {
  qmtest::tFifo oFifo(sPath("fifo"));
  const bool bDevice = qmtest::bMakeCharDevice(sPath("null"), "null");
  std::vector<std::string> vNodes = {oFifo.path.string()};
  if (bDevice) vNodes.push_back(sPath("null"));
  for (const std::string& sNode : vNodes) {
    for (const char* szMode : {"w", "a"}) {
      SCOPED_TRACE(sNode + " " + szMode);
      const std::string sBefore = qmtest::sNodeFacts(sNode);
      FILE* fp = nullptr;
      ASSERT_EQ(rcOpenDiag(&fp, sNode.c_str(), szMode), 0);
      fputs("logged\n", fp);
      EXPECT_EQ(fclose(fp), 0);
      EXPECT_EQ(qmtest::sNodeFacts(sNode), sBefore);
      if (sNode == oFifo.path.string()) {
        EXPECT_EQ(oFifo.sRead(), "logged\n");
      }
    }
  }
  writeFile(sPath("target.log"), "old");
  ASSERT_EQ(symlink(sPath("target.log").c_str(), sPath("link.log").c_str()), 0);
  const std::string sLink = qmtest::sNodeFacts(sPath("link.log"));
  FILE* fp = nullptr;
  ASSERT_EQ(rcOpenDiag(&fp, sPath("link.log").c_str(), "w"), 0);
  fputs("new", fp);
  fclose(fp);
  EXPECT_EQ(qmtest::sNodeFacts(sPath("link.log")), sLink);
  EXPECT_EQ(readFile(sPath("target.log")), "new");
  if (!bDevice) GTEST_SKIP() << "no device node can be made here (not root): the FIFO and the link were shown";
}

TEST_F(GlobalsFileTest, OpenDiagFailures) {
  writeFile(sPath("exists.log"), "keep me");
  writeFile(sPath("plain"), "");
  struct {
    std::string sPath;
    const char* szMode;
    rc_t rc;
    std::string sMessage;
  } cases[] = {
      {sPath("missing.log"), "r", 18,
       "Error - ファイル名またはパス名が見つかりませんでした。" + sPath("missing.log") + ":No such file or directory\n"},
      // Names are data, never formats.
      {sPath("m%s%n%x.log"), "r", 18,
       "Error - ファイル名またはパス名が見つかりませんでした。" + sPath("m%s%n%x.log") + ":No such file or directory\n"},
      {sPath("exists.log"), "wx", 6,
       "Error - 同名のファイルが既に存在します。" + sPath("exists.log") + "\n"},
      {sPath("plain/x.log"), "w", 6,
       "Error - ファイルの検索に失敗しました。" + sPath("plain/x.log") + ":(errno == 20) Not a directory\n"},
      {sPath("nodir/x.log"), "w", 6,
       "Error - ファイルのオープンに失敗しました。" + sPath("nodir/x.log") + ":No such file or directory\n"},
      {sDir + "/" + std::string(300, 'n'), "w", 15,
       "Error - ファイル名が長すぎます。現在の長さは " + std::to_string(sDir.size() + 301) +
           " です。半角文字 260 字以内で指定して下さい。" + sDir + "/" + std::string(300, 'n') + "\n"},
  };
  for (auto& c : cases) {
    FILE* fp = nullptr;
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcOpenDiag(&fp, c.sPath.c_str(), c.szMode), c.rc) << c.sPath;
    EXPECT_EQ(fp, nullptr);
    std::string s = cap.sText();
    EXPECT_TRUE(bHas(s, c.sMessage)) << s;
    EXPECT_TRUE(bHas(s, "関数 rcOpenDiag() が異常終了しました。(qmLibs/qmGlobals.cpp-")) << s;
  }
  EXPECT_EQ(readFile(sPath("exists.log")), "keep me");
}

TEST_F(GlobalsFileTest, CreateNeverDeletesAnExistingFile) {
  // A file the process cannot read still exists: "create" refuses it and
  // leaves it alone.
  std::string sFile = sPath("secret.log");
  writeFile(sFile, "precious");
  chmod(sFile.c_str(), 0);
  std::string sIn = sFile + " create";
  std::vector<char> buf(sIn.begin(), sIn.end());
  buf.push_back('\0');
  const char* szMode = nullptr;
  EXPECT_EQ(rcGetOpenModeFromPath(buf.data(), &szMode), 1);
  FILE* fp = nullptr;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcOpenDiag(&fp, buf.data(), szMode), 6);
  chmod(sFile.c_str(), 0600);
  EXPECT_EQ(readFile(sFile), "precious");
}

TEST_F(GlobalsFileTest, WriteStr) {
  const std::string sData("line 1\r\nline 2\0tail", 19);
  ASSERT_EQ(rcWriteStr(sPath("out.bin").c_str(), sData.data(), sData.size()), 0);
  EXPECT_EQ(readFile(sPath("out.bin")), sData);
  ASSERT_EQ(rcWriteStr(sPath("out.bin").c_str(), "x", 1), 0);
  EXPECT_EQ(readFile(sPath("out.bin")), "x");
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcWriteStr(sPath("nodir/out.bin").c_str(), "x", 1), 6);
  EXPECT_TRUE(bHas(cap.sText(), "関数 rcWriteStr() が異常終了しました。"));
}

// A write beyond the file-size limit fails: 7 with the message (in a child,
// since the limit stays with the process).
int iWriteOverLimit(const char* szFile) {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit rl;
  rl.rlim_cur = rl.rlim_max = 10;
  setrlimit(RLIMIT_FSIZE, &rl);
  std::string s(100000, 'x');
  // The messages go to memory: a file could not take them either.
  char* szOut = nullptr;
  size_t iOut = 0;
  gOut = open_memstream(&szOut, &iOut);
  rc_t rc = rcWriteStr(szFile, s.data(), s.size());
  fclose(gOut);
  std::string sOut(szOut, iOut);
  bool bMsg = bHas(sOut, std::string("Error - ファイルへの書込みに失敗しました。") + szFile + ":File too large\n");
  return rc == 7 && bMsg ? 0 : 1;
}

TEST_F(GlobalsFileTest, WriteStrReportsAFailedWrite) {
  std::string sFile = sPath("big.bin");
  EXPECT_EXIT(_exit(iWriteOverLimit(sFile.c_str())), ::testing::ExitedWithCode(0), "");
}

TEST_F(GlobalsFileTest, Unlink) {
  writeFile(sPath("gone"), "x");
  ASSERT_EQ(rcUnlink(sPath("gone").c_str()), 0);
  EXPECT_FALSE(fs::exists(sPath("gone")));
  fs::create_directory(sPath("adir"));
  struct {
    std::string sPath;
    rc_t rc;
    std::string sMessage;
  } cases[] = {
      {sPath("gone"), 18,
       "Error - ファイル名またはパス名が見つかりませんでした。" + sPath("gone") + ":No such file or directory\n"},
      {sPath("adir"), 10, "Error - ファイルを削除できませんでした。" + sPath("adir") + ":Is a directory\n"},
      // Not even root may delete it.
      {"/proc/version", 17, "Error - パス名に読み出し専用ファイルを指定しました。/proc/version:"},
  };
  for (auto& c : cases) {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcUnlink(c.sPath.c_str()), c.rc);
    std::string s = cap.sText();
    EXPECT_TRUE(bHas(s, c.sMessage)) << s;
    EXPECT_TRUE(bHas(s, "関数 rcUnlink() が異常終了しました。")) << s;
  }
  if (geteuid() != 0) {  // root may delete anyway
    fs::create_directory(sPath("ro"));
    writeFile(sPath("ro/f"), "x");
    chmod(sPath("ro").c_str(), 0500);
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcUnlink(sPath("ro/f").c_str()), 17);
    EXPECT_TRUE(bHas(cap.sText(), "Error - パス名に読み出し専用ファイルを指定しました。" + sPath("ro/f") +
                                      ":Permission denied\n"));
  }
}

TEST_F(GlobalsFileTest, RenameReplacesAtomicallyAndKeepsTheTargetOnFailure) {
  writeFile(sPath("a"), "new");
  writeFile(sPath("b"), "old");
  ASSERT_EQ(rcReNameDiag(sPath("a").c_str(), sPath("b").c_str()), 0);
  EXPECT_EQ(readFile(sPath("b")), "new");
  EXPECT_FALSE(fs::exists(sPath("a")));
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcReNameDiag(sPath("a").c_str(), sPath("b").c_str()), 19);
    EXPECT_TRUE(bHas(cap.sText(), "\nError - ファイル名を（前）" + sPath("a") + " から（後）" + sPath("b") +
                                      " へ変更できません。No such file or directory\n"));
    EXPECT_EQ(readFile(sPath("b")), "new");  // the target survives
  }
  std::string sLong = sDir + "/" + std::string(300, 'l');
  const char* aszBad[][2] = {{"", "x"}, {"x", ""}};
  for (auto& bad : aszBad) {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcReNameDiag(bad[0], bad[1]), 15);
  }
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcReNameDiag(sPath("b").c_str(), sLong.c_str()), 15);
  EXPECT_TRUE(bHas(cap.sText(), "Error - ファイル名が長すぎます。現在の長さは " + std::to_string(sLong.size())));
  EXPECT_EQ(readFile(sPath("b")), "new");
}

// A file is never renamed over a device or a FIFO (the machine's
// /dev/null is shared by every user): 19 with the reason, both names as
// they were.
TEST_F(GlobalsFileTest, RenameNeverReplacesADeviceOrAFifo) {
  qmtest::tFifo oFifo(sPath("fifo"));
  const bool bDevice = qmtest::bMakeCharDevice(sPath("null"), "null");
  std::vector<std::string> vNodes = {oFifo.path.string()};
  if (bDevice) vNodes.push_back(sPath("null"));
  writeFile(sPath("a"), "new");
  for (const std::string& sNode : vNodes) {
    SCOPED_TRACE(sNode);
    const std::string sBefore = qmtest::sNodeFacts(sNode);
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcReNameDiag(sPath("a").c_str(), sNode.c_str()), 19);
    EXPECT_TRUE(bHas(cap.sText(), "\nError - ファイル名を（前）" + sPath("a") + " から（後）" + sNode +
                                      " へ変更できません。" + kszNotRegularFile + "\n"))
        << cap.sText();
    EXPECT_TRUE(bHas(cap.sText(), "関数 rcReNameDiag() が異常終了しました。")) << cap.sText();
    EXPECT_EQ(qmtest::sNodeFacts(sNode), sBefore);
    EXPECT_EQ(readFile(sPath("a")), "new");
  }
  if (!bDevice) GTEST_SKIP() << "no device node can be made here (not root): the FIFO was shown";
}

TEST_F(GlobalsFileTest, ReadRawFromFile) {
  std::string sData;
  for (int i = 0; i < 2500; i++) sData += static_cast<char>('A' + i % 26);
  sData += "日本語\r\n";
  writeFile(sPath("in.txt"), sData);
  writeFile(sPath("empty.txt"), "");
  struct {
    std::string sName;
    std::string sWant;
  } cases[] = {{"in.txt", sData}, {"empty.txt", ""}};
  for (auto& c : cases) {
    char* sz = nullptr;
    uint32_t iLen = 99;
    ASSERT_EQ(rcReadRawFromFile(sPath(c.sName).c_str(), &sz, &iLen), 0);
    EXPECT_EQ(iLen, c.sWant.size());
    EXPECT_EQ(std::string(sz, iLen), c.sWant);
    EXPECT_EQ(sz[iLen], '\0');
    free(sz);
  }
  char* sz = nullptr;
  uint32_t iLen = 0;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcReadRawFromFile(sPath("none.txt").c_str(), &sz, &iLen), 44);
  EXPECT_EQ(sz, nullptr);
  std::string s = cap.sText();
  EXPECT_TRUE(bHas(s, "Error - Win32API の実行に失敗しました。Code=0x2 (00002), Msg=No such file or directory")) << s;
  EXPECT_TRUE(bHas(s, "Error - ファイルの名前：" + sPath("none.txt") + "\n")) << s;
  EXPECT_TRUE(bHas(s, "関数 rcReadRawFromFile() が異常終了しました。")) << s;
}

// ---------------------------------------------------------------------------

// FILELOG: the environment is set per case and restored; gOut is restored
// (and the log file closed) after each case.
class GlobalsLogDestTest : public GlobalsFileTest {};

TEST_F(GlobalsLogDestTest, Redirection) {
  writeFile(sPath("exists.log"), "first\n");
  struct {
    const char* szName;
    bool bSet;
    std::string sValue;
    rc_t rc;
    std::string sLogFile;  // empty: the console stays
    std::string sMessage;  // on gOut before the switch
  } cases[] = {
      {"unset", false, "", 0, "", ""},
      {"CON", true, "CON", 0, "", ""},
      {"con", true, "con", 0, "", ""},
      {"bare name goes to the output directory", true, "console.log", 0, sPath("console.log"), ""},
      {"path with append", true, sPath("exists.log") + " append", 0, sPath("exists.log"), ""},
      {"create on an existing file", true, sPath("exists.log") + " create", 6, "",
       "Error - 同名のファイルが既に存在します。" + sPath("exists.log") + "\n"},
      {"create on a new file", true, sPath("fresh.log") + " CREATE", 0, sPath("fresh.log"), ""},
      {"percent signs are text", true, "bad%s%n:", 60, "", "へ指定された文字列：bad%s%n:\n"},
      {"colon in a bare name", true, "bad:name", 60, "",
       "Error - 環境変数 FILELOG へ無効な文字が指定されました。\n無効文字の集合：[\\/:*?\"<>|]、FILELOG "
       "へ指定された文字列：bad:name\n"},
      {"star in the file name", true, sDir + "/a*b", 60, "",
       "無効文字の集合：[\\/:*?\"<>|]、FILELOG へ指定された文字列：a*b\n"},
      {"backslash in the directory", true, sDir + "\\x/log", 60, "",
       "無効文字の集合：[\\*?\"<>|]、FILELOG へ指定された文字列：" + sDir + "\\x/log\n"},
      {"joined path too long", true, std::string(255, 'n'), 15, "",
       "Error - ファイル名が長すぎます。現在の長さは " + std::to_string(sDir.size() + 256)},
      {"value too long", true, sDir + "/" + std::string(300, 'v'), 15, "",
       "Error - ファイル名が長すぎます。"},
  };
  for (auto& c : cases) {
    qmtest::tEnvVar oFileLog("FILELOG", c.bSet ? c.sValue.c_str() : nullptr);
    qmtest::tCaptureStream cap(gOut);
    FILE* fpConsole = gOut;
    testing::internal::CaptureStderr();
    rc_t rc = rcSetLogDest(sDir.c_str());
    std::string sErr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.rc) << c.szName;
    if (c.bSet) {
      EXPECT_STREQ(getenv("FILELOG"), c.sValue.c_str()) << c.szName;  // never edited
    }
    std::string s = cap.sText();
    if (!c.sMessage.empty()) {
      EXPECT_TRUE(bHas(s, c.sMessage)) << c.szName << ": " << s;
    }
    if (c.sLogFile.empty()) {
      EXPECT_EQ(gOut, fpConsole) << c.szName;
      EXPECT_EQ(sErr, "") << c.szName;
      if (c.rc == 0) {
        EXPECT_EQ(s, "") << c.szName;
      }
      continue;
    }
    ASSERT_NE(gOut, fpConsole) << c.szName;
    EXPECT_EQ(sErr, "画面出力はログファイルへ保存します。" + c.sLogFile + "\n");
    fprintf(gOut, "logged\n");
    fclose(gOut);
    gOut = fpConsole;
    struct stat st;
    ASSERT_EQ(stat(c.sLogFile.c_str(), &st), 0) << c.szName;
    std::string sLog = readFile(c.sLogFile);
    if (c.sLogFile == sPath("exists.log")) {
      EXPECT_EQ(sLog, "first\nlogged\n");
    } else {
      EXPECT_EQ(sLog, "logged\n");
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.szName;
    }
  }
}

// FILELOG naming a FIFO (or a device): the console lines go into it, and
// it stays what it was.
TEST_F(GlobalsLogDestTest, ALogNamingAFifoIsWrittenIntoIt) {
  qmtest::tFifo oFifo(sPath("fifo"));
  const std::string sBefore = qmtest::sNodeFacts(oFifo.path);
  qmtest::tEnvVar oFileLog("FILELOG", oFifo.path.string());
  qmtest::tCaptureStream cap(gOut);
  FILE* fpConsole = gOut;
  testing::internal::CaptureStderr();
  rc_t rc = rcSetLogDest(sDir.c_str());
  std::string sErr = testing::internal::GetCapturedStderr();
  ASSERT_EQ(rc, 0) << cap.sText();
  ASSERT_NE(gOut, fpConsole);
  fprintf(gOut, "logged\n");
  fclose(gOut);
  gOut = fpConsole;
  EXPECT_EQ(sErr, "画面出力はログファイルへ保存します。" + oFifo.path.string() + "\n");
  EXPECT_EQ(oFifo.sRead(), "logged\n");
  EXPECT_EQ(qmtest::sNodeFacts(oFifo.path), sBefore);
}

// ---------------------------------------------------------------------------

TEST(GlobalsTexts, StrSwap) {
  struct {
    std::string s;
    size_t b, c;
    std::string sWant;
  } cases[] = {
      {"abcXYZ", 3, 6, "XYZabc"}, {"abXYZ--", 2, 5, "XYZab--"}, {"abc", 0, 3, "abc"},
      {"abc", 3, 3, "abc"},       {"a", 1, 1, "a"},
  };
  for (auto& c : cases) {
    std::string s = c.s;
    EXPECT_EQ(rcStrSwap(s.data(), s.data() + c.b, s.data() + c.c), 0);
    EXPECT_EQ(s, c.sWant);
  }
}

// What goes between the quotes of a '...' literal: each quote doubled,
// every other byte (a multi-byte character's too) as it was.
TEST(GlobalsTexts, QuotesDoubledForALiteral) {
  struct {
    const char* szText;
    const char* szWant;
  } const cases[] = {
      {"", ""},
      {"EMP", "EMP"},
      {"x'y", "x''y"},
      {"'", "''"},
      {"''", "''''"},
      {"'lead", "''lead"},
      {"trail'", "trail''"},
      {"x'y.dat", "x''y.dat"},
      {"表'名", "表''名"},
      {"say \"hi\"", "say \"hi\""},
      {"a'); drop table T; --", "a''); drop table T; --"},
  };
  for (auto& c : cases) EXPECT_EQ(sQuotesDoubled(c.szText), c.szWant) << c.szText;
}

TEST(GlobalsTexts, LfOnlyToCrLf) {
  struct {
    const char* szIn;
    const char* szOut;
  } cases[] = {
      {"a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
      {"", ""},
      {"\n\n", "\r\n\r\n"},
      {"\r\r\n", "\r\n\r\n"},
      {"\n\r", "\r\n\r\n"},
      {"x", "x"},
      {"日本\n語", "日本\r\n語"},
      {"\r", "\r\n"},
  };
  for (auto& c : cases) {
    char* sz = nullptr;
    uint32_t iLen = 99;
    ASSERT_EQ(rcLfOnly_To_CrLf(c.szIn, &sz, &iLen), 0);
    EXPECT_STREQ(sz, c.szOut);
    EXPECT_EQ(iLen, strlen(c.szOut));
    free(sz);
  }
  char* sz = nullptr;
  ASSERT_EQ(rcLfOnly_To_CrLf("a\nb", &sz, nullptr), 0);  // the length is optional
  EXPECT_STREQ(sz, "a\r\nb");
  free(sz);
}

TEST(GlobalsTexts, AlignedCalloc) {
  const size_t aiAlign[] = {1, 16, 512, 4096};
  for (size_t iAlign : aiAlign) {
    void* pvBlock = nullptr;
    uint8_t* p = static_cast<uint8_t*>(pvAlignedCalloc(&pvBlock, 1000, iAlign));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % iAlign, 0u);
    EXPECT_GE(p, static_cast<uint8_t*>(pvBlock));
    EXPECT_LE(p + 1000, static_cast<uint8_t*>(pvBlock) + 1000 + iAlign);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(p[i], 0);
    free(pvBlock);
  }
  void* pvBlock = &pvBlock;
  EXPECT_EQ(pvAlignedCalloc(&pvBlock, SIZE_MAX - 8, 16), nullptr);
  EXPECT_EQ(pvBlock, nullptr);
}

}  // namespace
