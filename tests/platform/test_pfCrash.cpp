// The crash handler: the report writer runs on the alternate stack, then the
// signal ends the process; the Windows exception codes of the signals and
// the stack-overflow rule; the handling from before comes back at unhook.
#include "platform/pfCrash.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/pfSigSafe.h"

namespace pfCrashTest {

// The report writer of the death tests: the signal and the exception code
// to standard error, and whether it runs on the alternate stack.
void vSink(const pf::tCrashInfo* p) {
  const char* szName;
  const char* szMeaning;
  uint32_t uCode = pf::uExceptionOfCrash(p, &szName, &szMeaning);
  stack_t ss;
  sigaltstack(nullptr, &ss);
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "sink signal ");
  pf::vSafeAddDec(&b, p->iSignal);
  pf::vSafeAdd(&b, " code 0x");
  pf::vSafeAddHex(&b, uCode, 8);
  pf::vSafeAdd(&b, p->bSent ? " sent" : " fault");
  pf::vSafeAdd(&b, (ss.ss_flags & SS_ONSTACK) != 0 ? " on the alternate stack\n" : " on the thread's stack\n");
  pf::vSafeWrite(2, b.sz, b.n);
}

TEST(PfCrash, ExceptionCodesOfSignals) {
  struct {
    int iSignal, iCode;
    uint32_t uCode;
    const char* szName;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {SIGBUS, BUS_ADRERR, 0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
      {SIGBUS, BUS_ADRALN, 0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {SIGILL, ILL_ILLOPC, 0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {SIGFPE, FPE_INTDIV, 0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_FLTINV, 0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
      {SIGABRT, SI_TKILL, 0x40000015, "SIGABRT"},
      {SIGUSR1, 0, 0, "UNKNOWN_EXCEPTION"},
  };
  for (const auto& c : cases) {
    const char* szName = nullptr;
    const char* szMeaning = nullptr;
    EXPECT_EQ(pf::uExceptionCodeOfSignal(c.iSignal, c.iCode, &szName, &szMeaning), c.uCode) << c.szName;
    EXPECT_STREQ(szName, c.szName);
    EXPECT_NE(szMeaning, nullptr);
  }
}

TEST(PfCrash, AFaultNextToTheStackPointerIsAStackOverflow) {
  const char* szName;
  const char* szMeaning;
  const uintptr_t sp = 0x7ffd00000000;
  pf::tCrashInfo near = {SIGSEGV, SEGV_MAPERR, sp - 128, sp, false};
  pf::tCrashInfo far = {SIGSEGV, SEGV_MAPERR, 0x1000, sp, false};
  pf::tCrashInfo sent = {SIGSEGV, SI_USER, sp - 128, sp, true};
  pf::tCrashInfo unknown = {SIGSEGV, SEGV_MAPERR, 0x1000, 0, false};
  EXPECT_EQ(pf::uExceptionOfCrash(&near, &szName, &szMeaning), 0xC00000FDu);
  EXPECT_STREQ(szName, "EXCEPTION_STACK_OVERFLOW");
  EXPECT_EQ(pf::uExceptionOfCrash(&far, &szName, &szMeaning), 0xC0000005u);
  EXPECT_EQ(pf::uExceptionOfCrash(&sent, &szName, &szMeaning), 0xC0000005u);
  EXPECT_EQ(pf::uExceptionOfCrash(&unknown, &szName, &szMeaning), 0xC0000005u);
}

TEST(PfCrashDeath, TheReportWriterRunsOnTheAlternateStackThenTheSignalEndsTheProcess) {
  EXPECT_EXIT(
      {
        ASSERT_TRUE(pf::bHookCrash(vSink, 64 * 1024));
        void* p = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char*>(p) = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "sink signal 11 code 0xc0000005 fault on the alternate stack");
  EXPECT_EXIT(
      {
        ASSERT_TRUE(pf::bHookCrash(vSink, 64 * 1024));
        abort();
      },
      ::testing::KilledBySignal(SIGABRT), "sink signal 6 code 0x40000015 sent");
}

void vPrev(int) {}

TEST(PfCrash, UnhookingPutsTheEarlierHandlingAndStackBack) {
  ASSERT_TRUE(pf::bWarmUpBacktrace());
  struct sigaction sa {}, saved;
  sa.sa_handler = vPrev;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGBUS, &sa, &saved), 0);
  stack_t ssBefore;
  ASSERT_EQ(sigaltstack(nullptr, &ssBefore), 0);
  ASSERT_TRUE(pf::bHookCrash(vSink, 64 * 1024));
  ASSERT_TRUE(pf::bHookCrash(vSink, 64 * 1024)) << "hooking again keeps the first earlier handling";
  struct sigaction now;
  sigaction(SIGBUS, nullptr, &now);
  EXPECT_NE(now.sa_handler, vPrev);
  pf::vUnhookCrash();
  sigaction(SIGBUS, nullptr, &now);
  EXPECT_EQ(now.sa_handler, vPrev);
  stack_t ssAfter;
  ASSERT_EQ(sigaltstack(nullptr, &ssAfter), 0);
  EXPECT_EQ(ssAfter.ss_sp, ssBefore.ss_sp);
  EXPECT_EQ(ssAfter.ss_flags & SS_DISABLE, ssBefore.ss_flags & SS_DISABLE);
  sigaction(SIGBUS, &saved, nullptr);
}

TEST(PfCrash, AStackTraceOfTheCallingThread) {
  void* a[16];
  int n = pf::iBacktrace(a, 16);
  ASSERT_GT(n, 1);
  int fd[2];
  ASSERT_EQ(pipe(fd), 0);
  pf::vBacktraceSymbolsFd(a, 1, fd[1]);
  close(fd[1]);
  char buf[512] = "";
  ASSERT_GT(read(fd[0], buf, sizeof buf - 1), 0);
  close(fd[0]);
  EXPECT_NE(strchr(buf, '\n'), nullptr) << "one line per frame";
  EXPECT_NE(strstr(buf, "[0x"), nullptr) << buf;
}

}  // namespace pfCrashTest
