// Exceptions, the unique process name, system texts, masking, the priority
// classes and the redirections of a command line.
#include <gtest/gtest.h>

#include "nsCompo/cException.h"
#include "nsCompo/cExtProc.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cStatCounter.h"

namespace {

using namespace nsCompo;

TEST(Helpers, ExceptionCodes) {
  const struct {
    cBaseException e;
    int code;
  } cases[] = {{cRequestToShowUsage("u"), 0}, {cNullPointer(), 1},       {cQueueIsEmpty(), 2},
               {cNamedMtxExists("n"), 3},    {cWin32ApiErr(), 4},        {cInvalidParamValue("p"), 5},
               {cFileCouldNotOpen("f"), 6},  {cApplicationError("a"), 7}};
  for (auto& c : cases) EXPECT_EQ(c.e.code(), c.code);
  EXPECT_EQ(cNullPointer().message(), "Thrown cNullPointer.");
  EXPECT_EQ(cQueueIsEmpty().message(), "Thrown cQueueIsEmpty.");
  EXPECT_STREQ(cApplicationError("Continuation halt.").what(), "Continuation halt.");
  EXPECT_STREQ(cApplicationError("").what(), "Unknown exception");
  EXPECT_THROW(throwUnless(false, cInvalidParamValue("x")), cInvalidParamValue);
  EXPECT_NO_THROW(throwUnless(true, cInvalidParamValue("x")));
}

TEST(Helpers, UniqueProcessName) {
  EXPECT_EQ(uniqueProcessName("/opt/bin/orv", 42), "_orv_00042");
  EXPECT_EQ(uniqueProcessName("/opt/bin/orv", 123456), "_orv_123456");
  EXPECT_EQ(uniqueProcessName("orv.exe", 1234), "_orv_01234");
  EXPECT_EQ(uniqueProcessName("/a.b/orv.x.y", 7), "_orv_00007");
  EXPECT_EQ(uniqueProcessName().rfind("_nsCompo_tests_", 0), 0u);
}

TEST(Helpers, SystemTextOrNoMessages) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(formatMessageText(2), "No such file or directory");
  EXPECT_EQ(formatMessageText(0xDEADu), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n[::FormatMessage()]: (rc=2) No such file or directory\n\n[::FormatMessage()]: No messages.\n");
}

TEST(Helpers, MaskingCountsCharacters) {
  EXPECT_EQ(maskedText("scott/tiger@db"), "**************");
  EXPECT_EQ(maskedText("パス"), "**");
  EXPECT_EQ(maskedText(""), "");
}

TEST(Helpers, PriorityClassesAsNiceValues) {
  const struct {
    uint32_t uClass;
    int iNice;
  } cases[] = {{kIdlePriorityClass, 19},  {kBelowNormalPriorityClass, 10}, {kNormalPriorityClass, 0},
               {kAboveNormalPriorityClass, -5}, {kHighPriorityClass, -10},    {kRealtimePriorityClass, -20}};
  for (auto& c : cases) EXPECT_EQ(niceOfPriorityClass(c.uClass), c.iNice) << c.uClass;
}

TEST(Helpers, Redirections) {
  const struct {
    const char* szArgs;
    const char* szCommand;
    bool bIn;
    const char* szIn;
    bool bOut;
    const char* szOut;
    bool bAppend;
  } cases[] = {
      {"a b", "a b", false, "", false, "", false},
      {"x > a.out", "x ", false, "", true, "a.out", false},
      {"x >> a.out", "x ", false, "", true, "a.out", true},
      {"x>>a.out y", "x", false, "", true, "a.out", true},
      {"< in.txt", "", true, "in.txt", false, "", false},
      {"x < in.txt > out.txt", "x ", true, "in.txt", true, "out.txt", false},
      {"x > out.txt < in.txt", "x ", true, "in.txt", true, "out.txt", false},
      {"x >\t|name|rest", "x ", false, "", true, "name", false},
      {"x >", "x ", false, "", true, "", false},
  };
  for (auto& c : cases) {
    tRedirections r = parseRedirections(c.szArgs);
    EXPECT_EQ(r.commandArguments, c.szCommand) << c.szArgs;
    EXPECT_EQ(r.hasInput, c.bIn) << c.szArgs;
    EXPECT_EQ(r.inputName, c.szIn) << c.szArgs;
    EXPECT_EQ(r.hasOutput, c.bOut) << c.szArgs;
    EXPECT_EQ(r.outputName, c.szOut) << c.szArgs;
    EXPECT_EQ(r.append, c.bAppend) << c.szArgs;
  }
}

TEST(Helpers, StatCounterLapsAndReports) {
  std::ostringstream os;
  {
    cStatCounter<std::string> c(3, true, {&os});
    os.setf(std::ios::fixed, std::ios::floatfield);
    c.start("Processing");
    EXPECT_GE(c.lap("Processing"), 0.0);
    c.lap("Processing");
    EXPECT_EQ(c.repetitions("Processing"), 2);
  }
  const std::string s = os.str();
  EXPECT_EQ(s.rfind("Processing took ", 0), 0u) << s;
  EXPECT_NE(s.find(" second(s) and repeat 2 time(s).\n"), std::string::npos) << s;
  EXPECT_EQ(s.find('.'), s.find(" second") - 4);  // three decimals
  std::ostringstream quiet;
  {
    cStatCounter<std::string> c(2, false, {&quiet});
    c.start("x");
    c.lap("x");
  }
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
