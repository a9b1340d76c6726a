// Shared libraries loaded at run time: loading by name along the search
// path, exported names, the library's file name, the last error with the
// loader's own text when a step fails, the module of an address and the
// loaded modules.
#include "platform/pfLibrary.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pfError.h"

namespace {

TEST(PfLibrary, LoadsLooksUpAndUnloads) {
  void* h = pf::pvLoadLibrary("libm.so.6");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(pf::pvGetProcAddress(h, "cos"), nullptr);
  EXPECT_NE(pf::pvLibraryAddress(h), nullptr);

  char szPath[4096];
  size_t n = pf::iGetLibraryFileName(h, szPath, sizeof szPath);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, strlen(szPath));
  EXPECT_EQ(szPath[0], '/');
  EXPECT_NE(std::string(szPath).find("libm.so.6"), std::string::npos) << szPath;
  // A buffer too small: nothing written but the terminator, and 122.
  char szSmall[4];
  EXPECT_EQ(pf::iGetLibraryFileName(h, szSmall, sizeof szSmall), 0u);
  EXPECT_STREQ(szSmall, "");
  EXPECT_EQ(pf::uGetLastError(), 122u);

  EXPECT_EQ(pf::pvGetProcAddress(h, "no_such_function_here"), nullptr);
  EXPECT_EQ(pf::uGetLastError(), 127u);
  char szMsg[512];
  EXPECT_NE(std::string(pf::szErrorMessage(127, szMsg, sizeof szMsg)).find("no_such_function_here"),
            std::string::npos)
      << szMsg;
  EXPECT_TRUE(pf::bFreeLibrary(h));
}

TEST(PfLibrary, MissingLibraryKeepsTheLoaderText) {
  EXPECT_EQ(pf::pvLoadLibrary("libno-such-library-here.so"), nullptr);
  EXPECT_EQ(pf::uGetLastError(), 126u);
  char szMsg[512];
  EXPECT_EQ(std::string(pf::szErrorMessage(126, szMsg, sizeof szMsg)),
            "libno-such-library-here.so: cannot open shared object file: No such file or directory");
  // The next error replaces the text; a number without its own text gets the
  // platform's fixed one.
  pf::vSetLastError(126);
  EXPECT_EQ(std::string(pf::szErrorMessage(126, szMsg, sizeof szMsg)),
            "The specified module could not be found.");
  EXPECT_EQ(pf::pvLoadLibrary(""), nullptr);
  EXPECT_EQ(pf::uGetLastError(), 87u);
  EXPECT_FALSE(pf::bFreeLibrary(nullptr));
  EXPECT_EQ(pf::pvLibraryAddress(nullptr), nullptr);
}

TEST(PfError, TextOfTheLastErrorIsBoundedAndPerThread) {
  std::string sLong(2000, 'x');
  pf::vSetLastErrorWithText(126, sLong.c_str());
  char szMsg[1024];
  EXPECT_EQ(std::string(pf::szErrorMessage(126, szMsg, sizeof szMsg)), std::string(511, 'x'));
  char szTiny[5];
  EXPECT_STREQ(pf::szErrorMessage(126, szTiny, sizeof szTiny), "xxxx");
  // Another number asked about: its own text, not the stored one.
  EXPECT_EQ(std::string(pf::szErrorMessage(38, szMsg, sizeof szMsg)),
            "Reached the end of the file.");
  pf::uSetLastErrorFromErrno(ENOSPC);
  EXPECT_EQ(std::string(pf::szErrorMessage(112, szMsg, sizeof szMsg)), "No space left on device");
}

TEST(PfLibrary, TheModuleAndSymbolOfAnAddressAndTheLoadedModules) {
  void* h = pf::pvLoadLibrary("libm.so.6");
  ASSERT_NE(h, nullptr);
  // A plain exported function (no resolver picks another body for it).
  const char* pFn = reinterpret_cast<const char*>(&getpid);
  pf::tAddressInfo r = {nullptr, nullptr, 0};
  ASSERT_TRUE(pf::bAddressInfo(pFn + 1, &r));
  ASSERT_NE(r.szModule, nullptr);
  EXPECT_NE(std::string(r.szModule).find("libc"), std::string::npos) << r.szModule;
  ASSERT_NE(r.szSymbol, nullptr);
  EXPECT_NE(std::string(r.szSymbol).find("getpid"), std::string::npos) << r.szSymbol;
  EXPECT_EQ(r.uSymbolAddress, reinterpret_cast<uintptr_t>(pFn));
  int iOnStack = 0;
  EXPECT_FALSE(pf::bAddressInfo(&iOnStack, &r)) << "no module holds the stack";

  std::vector<std::string> v;
  pf::vListLoadedModules(&v);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front(), "") << "the program itself comes first, unnamed";
  bool bLibm = false;
  for (const std::string& s : v) bLibm = bLibm || s.find("libm.so") != std::string::npos;
  EXPECT_TRUE(bLibm);
  EXPECT_TRUE(pf::bFreeLibrary(h));
}

}  // namespace
