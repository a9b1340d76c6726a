// Version texts and the platform summary: the program's own texts from the
// build, a loaded library named by an address inside it, an address in no
// module (44), the five trace lines; the summary kinds with and without a
// tag, and the password of a connect string masked.
#include "qmLibs/cSystemInfo.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmLibs/cVersionInfo.h"
#include "qmVersion.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"

namespace {

// The tests build an object through its rc function, compare what it holds and prints with values
// read straight from the system or the build macros, and free it. The platform summary prints
// through a callback, Collect, which adds one entry to the shared gLines per call, so a test must
// clear gLines before each print whose lines it counts. The command-line and version tests read a
// real trace file instead.
std::vector<std::string> gLines;
int Collect(void*, const char* szFmt, ...) QM_PRINTF(2, 3);
// Stores one entry per call, cut to 2047 characters by the buffer, while the return value is the
// full length vsnprintf reports. The context pointer is ignored.
int Collect(void*, const char* szFmt, ...) {
  char sz[2048];
  va_list ap;
  va_start(ap, szFmt);
  int n = vsnprintf(sz, sizeof sz, szFmt, ap);
  va_end(ap);
  gLines.push_back(sz);
  return n;
}

TEST(cSystemInfo, SummaryKindsWithAndWithoutTag) {
  cSystemInfo* s = nullptr;
  ASSERT_EQ(rcSystemInfo(&s), 0);
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  gLines.clear();
  // The last argument picks the kind: 1 gives the six platform lines, 0 computer and user, 2 the
  // directory, 3 the command line, and 4 prints nothing.
  vSystemInfoToTrace(s, "Platform", Collect, nullptr, 1);
  // ASSERT, not EXPECT: the indexes below would run past the vector if lines were missing.
  ASSERT_EQ(gLines.size(), 6u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(gLines[0].rfind("[Platform] ", 0), 0u);
  EXPECT_NE(gLines[0].find(u.release), std::string::npos) << gLines[0];
  EXPECT_EQ(gLines[0].back(), '\n');
  // regex_match must cover the whole entry, newline included, and the leading [1-9] refuses a
  // count of zero.
  EXPECT_TRUE(std::regex_match(gLines[1], std::regex("\\[Platform\\] Number of NUMA nodes [1-9][0-9]*\n")));
  EXPECT_TRUE(std::regex_match(gLines[2], std::regex("\\[Platform\\] Number of physical processor packages [1-9][0-9]*\n")));
  EXPECT_TRUE(std::regex_match(gLines[3], std::regex("\\[Platform\\] Number of processor cores [1-9][0-9]*\n")));
  EXPECT_EQ(gLines[4], "[Platform] Number of logical processors " +
                           std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + "\n");
  // Unlike the counts above, a cache count of 0 is accepted here.
  EXPECT_TRUE(std::regex_match(gLines[5], std::regex("\\[Platform\\] Number of processor L1/L2/L3 caches \\d+/\\d+/\\d+\n")));
  gLines.clear();
  // With a null tag the lines start with the text itself, without brackets or a leading space.
  vSystemInfoToTrace(s, nullptr, Collect, nullptr, 0);
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_EQ(gLines[0], std::string("Computer name ") + s->szComputerName + "\n");
  EXPECT_EQ(gLines[1], std::string("User name ") + s->szUserName + "\n");
  char szCwd[4096];
  ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
  gLines.clear();
  vSystemInfoToTrace(s, "directory", Collect, nullptr, 2);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0], std::string("[directory] ") + szCwd + "\n");
  gLines.clear();
  vSystemInfoToTrace(s, "Command", Collect, nullptr, 3);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find("qmLibs_tests"), std::string::npos);
  gLines.clear();
  vSystemInfoToTrace(s, "X", Collect, nullptr, 4);
  EXPECT_TRUE(gLines.empty());
  vSystemInfo(&s);
  EXPECT_EQ(s, nullptr);
}

TEST(cSystemInfo, ConnectStringPasswordsAreMasked) {
  // The mask has one star per password character: "tiger" gives five, "p@ss" four. Without an
  // alias it runs to the end of the text.
  struct { const char* szIn; const char* szOut; } cases[] = {
      {"scott/tiger@orcl", "scott/*****@orcl"},
      {"scott/tiger", "scott/*****"},
      {"scott/p@ss@orcl", "scott/****@orcl"},  // the last at sign starts the alias
      {"/@orcl", "/@orcl"},                     // operating-system authentication
      {"@cred.txt", "@cred.txt"},               // a credential file
      {"unload", "unload"},
      {"/m", "/m"},
      {"./dir/file", "./dir/file"},
      {"", ""},
  };
  for (auto& c : cases) {
    std::string s = c.szIn;
    // The masking works in place. The string keeps its old size, so the comparison also fails if
    // the text were shortened by an early terminator.
    vMaskConnectString(s.data());
    EXPECT_EQ(s, c.szOut) << c.szIn;
  }
}

// The program's command line reaches the trace with its password masked:
// the test program runs itself again with a connect string as an argument.
TEST(cSystemInfo, TheCommandLineInTheTraceHidesThePassword) {
  // The same test body plays both roles. The variable is set only for the child, which starts a
  // trace and returns; without this branch each run would start another.
  const char* szChild = getenv("QM_SYSINFO_CHILD");
  if (szChild != nullptr) {
    cSingleton* o = nullptr;
    ASSERT_EQ(rcSingleton(&o), 0);
    ASSERT_EQ(rcBgnTraceA(o, szChild, "w"), 0);
    return;
  }
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild([&] {
    setenv("QM_SYSINFO_CHILD", sTrace.c_str(), 1);
    char szExe[4096];
    // readlink writes no terminator, so one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
    if (n <= 0) return 90;
    szExe[n] = '\0';
    // The filter limits the child to this test. execl returns only on failure, so reaching 91
    // means the program could not be started.
    execl(szExe, szExe, "--gtest_filter=cSystemInfo.TheCommandLineInTheTraceHidesThePassword",
          "scott/tiger@orcl", "unload", static_cast<char*>(nullptr));
    return 91;
  });
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  std::string s = qmtest::readFile(sTrace);
  // The newline after "unload" proves that the arguments behind the masked one are kept up to the
  // end of the line.
  EXPECT_NE(s.find("scott/*****@orcl unload\n"), std::string::npos) << s;
  EXPECT_EQ(s.find("tiger"), std::string::npos);
}

TEST(cVersionInfo, TheProgramsOwnTextsComeFromTheBuild) {
  cVersionInfo* v = nullptr;
  // A null address selects the running program itself, as the module path below confirms.
  ASSERT_EQ(rcVersionInfo(&v, nullptr), 0);
  char szExe[4096];
  ssize_t n = readlink("/proc/self/exe", szExe, sizeof szExe - 1);
  ASSERT_GT(n, 0);
  szExe[n] = '\0';
  EXPECT_STREQ(v->szModule, szExe);
  EXPECT_EQ(v->iModule, strlen(szExe));
  const tVersionTexts& t = v->rTexts;
  EXPECT_STREQ(t.szLegalCopyright, QM_LEGAL_COPYRIGHT);
  EXPECT_STREQ(t.szCompanyName, QM_COMPANY_NAME);
  EXPECT_STREQ(t.szProductVersion, QM_PRODUCT_VERSION);
  EXPECT_STREQ(t.szFileVersion, QM_FILE_VERSION);
  EXPECT_STREQ(t.szProductName, "qmLibs_tests");  // no name defined: the file's
  char szNum[32];
  snprintf(szNum, sizeof szNum, "%d.%d.%d.%d", QM_VERSION_MAJOR, QM_VERSION_MINOR,
           QM_VERSION_PATCH, QM_VERSION_BUILD);
  EXPECT_STREQ(t.szProductVer, szNum);
  EXPECT_STREQ(t.szFileVer, szNum);
  EXPECT_EQ(t.iProductVer, strlen(szNum));
  tVersionTexts copy;
  vCopyVersionInfo(v, &copy);
  EXPECT_STREQ(copy.szCompanyName, QM_COMPANY_NAME);
  EXPECT_EQ(copy.iLegalCopyright, strlen(QM_LEGAL_COPYRIGHT));
  // The five trace lines.
  qmtest::tScratch dir;
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), 0);
  ASSERT_EQ(rcBgnTraceA(o, dir.sFile("trace.txt").c_str(), "w"), 0);
  // With a null print function the lines go to the trace of o, and they must be in the file before
  // vSingleton is called, since it is read first.
  vVersionInfoToTrace(v, "VER", nullptr, o);
  std::string s = qmtest::readFile(dir.sFile("trace.txt"));
  EXPECT_NE(s.find(std::string("[VER] File name ") + szExe + "\n"), std::string::npos);
  EXPECT_NE(s.find("[VER] Description qmLibs_tests\n"), std::string::npos);
  EXPECT_NE(s.find(std::string("[VER] Version ") + QM_FILE_VERSION + "\n"), std::string::npos);
  EXPECT_NE(s.find(std::string("[VER] Product version ") + szNum + "\n"), std::string::npos);
  EXPECT_NE(s.find(std::string("[VER] File version ") + szNum + "\n"), std::string::npos);
  vSingleton(&o);
  vVersionInfo(&v);
  EXPECT_EQ(v, nullptr);
}

TEST(cVersionInfo, ALibraryIsNamedByAnAddressInsideIt) {
  cVersionInfo* v = nullptr;
  // A function of the C library that no sanitizer replaces.
  ASSERT_EQ(rcVersionInfo(&v, reinterpret_cast<const void*>(&gnu_get_libc_version)), 0);
  // The module is a full path that differs between systems, so only the file name is searched; the
  // product name is that bare name and is compared exactly.
  EXPECT_NE(std::string(v->szModule).find("libc.so.6"), std::string::npos) << v->szModule;
  EXPECT_STREQ(v->rTexts.szProductName, "libc.so.6");
  // The 6 of the ".so.6" suffix comes first and zeros fill the other three places.
  EXPECT_STREQ(v->rTexts.szProductVer, "6.0.0.0");
  vVersionInfo(&v);
}

TEST(cVersionInfo, AnAddressInNoModuleFailsWith44) {
  qmtest::tScratch dir;
  // Heap memory is a valid address that belongs to no loaded file.
  void* pHeap = malloc(64);
  cVersionInfo* v = nullptr;
  // The capture must start before the failing call, whose messages go to gOut.
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcVersionInfo(&v, pHeap), 44);
  EXPECT_EQ(v, nullptr);
  free(pHeap);
  std::string s = cap.sStop();
  EXPECT_NE(s.find("Code=0x715 (01813), Msg=The specified resource type cannot be found in the image file.\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("関数 rcVersionInfo() が異常終了しました。"), std::string::npos);
}

}  // namespace
