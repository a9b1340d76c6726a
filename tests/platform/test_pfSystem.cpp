// Facts of the running process and the system (processors, kernel names,
// environment), the text helpers of pfUtf8 and the terminal facts of pfTty
// that need no terminal.
#include "platform/pfSystem.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pfEvent.h"
#include "platform/pfTty.h"
#include "platform/pfUtf8.h"

namespace {

// Compares the platform layer with the same facts read straight from sysconf, uname and a known
// environment entry, and checks the text and terminal helpers against fixed tables and a pipe.
// Each test stands alone. The tests that change the locale or add an environment variable undo
// that at their end.
TEST(PfSystem, ProcessorsClockTicksAndKernelNames) {
  EXPECT_EQ(pf::uProcessorsOnline(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_GE(pf::uProcessorsConfigured(), pf::uProcessorsOnline());
  EXPECT_EQ(pf::iClockTicksPerSecond(), sysconf(_SC_CLK_TCK));
  pf::tSystemNames r;
  ASSERT_TRUE(pf::bGetSystemNames(&r));
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_STREQ(r.szSystem, "Linux");
  EXPECT_STREQ(r.szRelease, u.release);
  EXPECT_STREQ(r.szMachine, u.machine);
}

TEST(PfSystem, TheEnvironmentAsTheProcessHasIt) {
  ASSERT_EQ(setenv("PF_SYSTEM_TEST", "a=b", 1), 0);
  bool bFound = false;
  // The list ends at a null pointer; a null list counts as empty, so the test then fails instead
  // of crashing.
  for (const char* const* pp = pf::ppEnvironment(); pp != nullptr && *pp != nullptr; ++pp)
    bFound = bFound || strcmp(*pp, "PF_SYSTEM_TEST=a=b") == 0;
  EXPECT_TRUE(bFound);
  unsetenv("PF_SYSTEM_TEST");
}

TEST(PfSystem, ExitingAtOnceSkipsTheExitHandlers) {
  // The block runs in a child process, so the test program survives it. Had the handler run, the
  // status would be 99, not 3.
  EXPECT_EXIT(
      {
        atexit([] { _exit(99); });
        pf::vExitNow(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(PfUtf8, CaseBlindComparesFoldOnlyAsciiLetters) {
  struct {
    const char* a;
    const char* b;
    size_t n;
    int iSign;
  } cases[] = {
      {"SYSDBA", "sysdba", 6, 0},
      {"Path=/bin", "PATH=", 5, 0},
      {"select", "SELECTED", 6, 0},
      {"abc", "abd", 3, -1},
      {"abd", "ABC", 3, 1},
      {"ab", "abc", 3, -1},           // the shorter ends first
      {"ab", "abc", 2, 0},            // n limits the compare
      {"\xC3\x84", "\xC3\xA4", 2, -1},  // no folding beyond ASCII
      {"[", "{", 1, -1},              // punctuation compares as it is
  };
  for (const auto& c : cases) {
    int r = pf::iCompareNoCase(c.a, c.b, c.n);
    // Only the sign of the result counts: a difference of 32 and one of 1 both reduce to 1.
    EXPECT_EQ((r > 0) - (r < 0), c.iSign) << c.a << " / " << c.b;
  }
}

TEST(PfUtf8, CellsOfCharactersInAUtf8Locale) {
  const char* szOld = setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string sOld = szOld != nullptr ? szOld : "C";
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(pf::iCharCells(L'A'), 1);
  EXPECT_EQ(pf::iCharCells(L'\u5B50'), 2);  // a CJK ideograph
  EXPECT_EQ(pf::iCharCells(L'\u0301'), 0);  // a combining accent
  EXPECT_EQ(pf::iCharCells(L'\x07'), -1);   // a control character
  setlocale(LC_CTYPE, sOld.c_str());
}

TEST(PfTty, WithoutATerminalWaitsStillSeeInputHangUpAndTheWakeUp) {
  int a[2];
  ASSERT_EQ(pipe2(a, O_CLOEXEC), 0);
  EXPECT_FALSE(pf::bIsTerminal(a[0]));
  int iRows = 0, iCols = 0;
  EXPECT_FALSE(pf::bTerminalSize(a[0], &iRows, &iCols));
  pf::tTtyMode m;
  EXPECT_FALSE(pf::bSaveTtyMode(a[0], &m));
  pf::vRestoreTtyMode(a[0], &m);  // nothing saved: nothing happens

  pf::tPollEvent wake;
  EXPECT_EQ(pf::iWaitTtyInput(a[0], &wake, 10), 0) << "the time ran out";
  wake.vSet();
  EXPECT_EQ(pf::iWaitTtyInput(a[0], &wake, -1), pf::kTtyWoken);
  // While the event stays set, the next wait could report the wake-up as well as the input.
  wake.vReset();
  ASSERT_EQ(write(a[1], "k", 1), 1);
  EXPECT_EQ(pf::iWaitTtyInput(a[0], &wake, -1), pf::kTtyInput);
  close(a[1]);
  // The "k" is still unread, so input may be reported together with the hang-up; the mask tests
  // that one bit.
  EXPECT_NE(pf::iWaitTtyInput(a[0], nullptr, -1) & pf::kTtyHangUp, 0);
  close(a[0]);
}

}  // namespace
