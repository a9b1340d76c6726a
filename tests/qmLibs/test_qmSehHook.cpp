// Crash reports: a fault in a child process writes the report with the
// Windows exception code and a stack trace, names the trace file, and the
// process still ends by its signal; reports on request are numbered; the
// dump-type lines; the signal-to-exception table.
#include "qmLibs/qmSehHook.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "qmLibs/cSingleton.h"
#include "support/qmTestUtil.h"

namespace {

using qmtest::readFile;

// Opens a trace in a child (the crash tests) and hooks the crash report.
cSingleton* PrepareChild(const std::string& sTrace, const std::string& sDumpDir) {
  struct rlimit rl = {0, 0};
  setrlimit(RLIMIT_CORE, &rl);  // no core files from the tests
  cSingleton* o = nullptr;
  // Runs in the child, where a test assertion would not reach the parent, so each step that fails
  // exits with its own number. The parent then sees a normal exit instead of a signal; 90 appears
  // there as raw status 90 * 256 = 23040.
  if (rcSingleton(&o) != 0) _exit(90);
  // The trace is opened before the hook is set, so that the report has a trace file to write to
  // and to name.
  if (rcBgnTraceA(o, sTrace.c_str(), "w") != 0) _exit(91);
  if (rcHookSeh(o, "crashy_00042", 0, sDumpDir.c_str()) != 0) _exit(92);
  return o;
}

// Not inlined and volatile, so the compiler can't see the null pointer at the call and drop the
// write. The undefined-behaviour check is off because it would step in before the real fault.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThrough(volatile int* p) { *p = 1; }

#if !defined(__SANITIZE_ADDRESS__)
// Recurses until the stack runs out (the depth flag is never cleared).
volatile bool gDeeper = true;
// Each call takes at least 512 bytes, so an 8 MiB stack ends before 16384 calls. Reading buf after
// the inner call keeps the compiler from turning the recursion into a loop, which would use no
// stack.
__attribute__((noinline)) int Recurse(int n) {
  volatile char buf[512];
  buf[0] = static_cast<char>(n);
  return (gDeeper ? Recurse(n + 1) : 0) + buf[0];
}
#endif

// One way to crash, with the signal that must end the child and the exception text its report must
// carry.
struct CrashCase {
  const char* szName;
  int iSignal;
  const char* szHeadline;  // on standard output and in the trace
  void (*fnCrash)();
};

void CrashNull() { WriteThrough(nullptr); }
// The processor's division fault itself, also under the sanitizers.
__attribute__((no_sanitize("undefined"))) void CrashDivide() {
  // Volatile operands keep the division in the program until run time. It needs a processor that
  // traps on a zero divisor, as x86 does; on AArch64 the result is 0, no signal comes, and the
  // test fails.
  volatile int a = 7, b = 0;
  volatile int c = a / b;
  (void)c;
}
void CrashAbort() { abort(); }
#if !defined(__SANITIZE_ADDRESS__)
// Raises the same SIGSEGV as the null pointer but must be reported under another code, so the
// report has to tell the two apart. With the normal stack used up, the handler can run only on an
// alternate signal stack.
void CrashStack() { Recurse(0); }
#endif

TEST(qmSehHook, FaultInAChildWritesTheReportAndNamesTheTraceFile) {
  const CrashCase cases[] = {
      {"null pointer", SIGSEGV, "(0xc0000005: EXCEPTION_ACCESS_VIOLATION)", CrashNull},
      {"integer division", SIGFPE, "(0xc0000094: EXCEPTION_INT_DIVIDE_BY_ZERO)", CrashDivide},
      {"abort", SIGABRT, "(0x40000015: SIGABRT)", CrashAbort},
#if !defined(__SANITIZE_ADDRESS__)
      {"stack overflow", SIGSEGV, "(0xc00000fd: EXCEPTION_STACK_OVERFLOW)", CrashStack},
#endif
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // A fresh directory for each case, so every report is number 01 and no file of an earlier
    // crash can satisfy the checks.
    qmtest::tScratch dir;
    std::string sTrace = dir.sFile("trace.txt");
    std::string sOut = dir.sFile("stdout.txt");
    int st = qmtest::RunInChild(
        [&] {
          PrepareChild(sTrace, dir.sPath());
          c.fnCrash();
          // Reached only if the crash did not happen; the child then exits normally and the
          // WIFSIGNALED check stops the test.
          return 0;
        },
        sOut);
    ASSERT_TRUE(WIFSIGNALED(st)) << "status " << st;
    // The handler must let the original signal end the process after the report, so that a parent
    // or shell still sees a crash.
    EXPECT_EQ(WTERMSIG(st), c.iSignal);
    std::string sDump = dir.sFile("_crashy_00042_01.dmp");
    ASSERT_TRUE(qmtest::FileExists(sDump));
    // Readable by the owner alone, since the report describes the stack and memory of the process.
    EXPECT_EQ(qmtest::FileMode(sDump), 0600);
    std::string sReport = readFile(sDump);
    EXPECT_NE(sReport.find("Stack trace:\n"), std::string::npos) << sReport;
    // backtrace gives one "module(function+offset) [address]" line per frame.
    size_t iStack = sReport.find("Stack trace:\n");
    size_t iMap = sReport.find("Memory map");
    ASSERT_NE(iMap, std::string::npos);
    // Cut off at the memory map, so that only the stack part is counted. Three frames is a low
    // bound that does not depend on how the compiler lays out the calls.
    EXPECT_GE(qmtest::CountLines(sReport.substr(iStack, iMap - iStack), "[0x"), 3);
    std::string sStdout = readFile(sOut);
    EXPECT_NE(sStdout.find(std::string("Error - SEH caught an exception. ") + c.szHeadline),
              std::string::npos)
        << sStdout;
    EXPECT_NE(sStdout.find(sDump + "\n"), std::string::npos) << sStdout;
    EXPECT_NE(sStdout.find("Mini-dump file is saved.\n"), std::string::npos);
    EXPECT_NE(sStdout.find("See also the tracing file: " + sTrace + "\n"), std::string::npos)
        << sStdout;
    std::string sTraceText = readFile(sTrace);
    EXPECT_NE(sTraceText.find(std::string("[Signal] SEH caught an exception. ") + c.szHeadline),
              std::string::npos)
        << sTraceText;
    // Exactly one meaning line: the signal that finally ends the process must not go through the
    // report a second time.
    EXPECT_EQ(qmtest::CountLines(sTraceText, "[Signal] Meaning: "), 1);
    EXPECT_NE(sTraceText.find("[Signal] Mini-dump file is saved."), std::string::npos);
  }
}

// Everything runs in one child because the numbering lives in the process. The child returns 90 to
// 94 to tell which step failed, and the parent then checks the files and the trace.
TEST(qmSehHook, ReportsOnRequestAreNumberedAndTheTypeLinesFollowTheMask) {
  qmtest::tScratch dir;
  std::string sTrace = dir.sFile("trace.txt");
  int st = qmtest::RunInChild(
      [&] {
        cSingleton* o = nullptr;
        if (rcSingleton(&o) != 0 || rcBgnTraceA(o, sTrace.c_str(), "w") != 0) return 90;
        // 0x21 is 0x20 + 0x1, so this mask must produce two type lines, one for each set bit.
        if (rcHookSeh(o, "req_00001", 0x21, dir.sPath().c_str()) != 0) return 91;
        // A null argument asks for a report without an exception; the filter returns 0 and the
        // process carries on, so it can be called repeatedly.
        if (lSehFilter(nullptr) != 0 || lSehFilter(nullptr) != 0) return 92;
        if (rcHookSeh(o, "req_00001", 0, dir.sPath().c_str()) != 0) return 93;  // again: keeps the count
        if (lSehFilter(nullptr) != 0) return 94;
        return 0;
      },
      dir.sFile("out.txt"));
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  EXPECT_TRUE(qmtest::FileExists(dir.sFile("_req_00001_01.dmp")));
  EXPECT_TRUE(qmtest::FileExists(dir.sFile("_req_00001_02.dmp")));
  // The third report comes after the second hook call. Had that call restarted the count, this
  // file would be missing and number 01 would have been used again.
  EXPECT_TRUE(qmtest::FileExists(dir.sFile("_req_00001_03.dmp")));
  EXPECT_NE(readFile(dir.sFile("_req_00001_01.dmp")).find("Report on request"), std::string::npos);
  std::string t = readFile(sTrace);
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] SEH is hooked."), 2);
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] Type 0x21 is specified."), 1);
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] (0x00000001) MiniDumpWithDataSegs enabled."), 1);
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] (0x00000020) MiniDumpWithUnloadedModules enabled."), 1);
  EXPECT_EQ(qmtest::CountLines(t, "MiniDumpWithFullMemory"), 0);
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] Type 0x0 is specified."), 1);
  // The normal type has no bit of its own and is named only for mask 0. A count of 1 shows that
  // the 0x21 hook did not print it as well.
  EXPECT_EQ(qmtest::CountLines(t, "[Signal] (0x00000000) MiniDumpNormal enabled."), 1);
  EXPECT_EQ(qmtest::CountLines(t, "SEH caught an exception"), 0);  // requests name no exception
}

// The signal alone is not enough: SIGFPE gives eight different codes depending on its si_code,
// while both SIGSEGV rows give the same one.
TEST(qmSehHook, SignalsMapToTheWindowsExceptionCodes) {
  struct { int iSignal; int iSiCode; uint32_t iCode; const char* szName; } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {SIGSEGV, SEGV_ACCERR, 0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
      {SIGBUS, BUS_ADRERR, 0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
      {SIGBUS, BUS_ADRALN, 0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {SIGFPE, FPE_INTDIV, 0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_INTOVF, 0xC0000095, "EXCEPTION_INT_OVERFLOW"},
      {SIGFPE, FPE_FLTDIV, 0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_FLTOVF, 0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
      {SIGFPE, FPE_FLTUND, 0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
      {SIGFPE, FPE_FLTRES, 0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
      {SIGFPE, FPE_FLTINV, 0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
      {SIGFPE, FPE_FLTSUB, 0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {SIGILL, ILL_ILLOPC, 0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
      {SIGILL, ILL_PRVOPC, 0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
      {SIGTRAP, TRAP_BRKPT, 0x80000003, "EXCEPTION_BREAKPOINT"},
      {SIGTRAP, TRAP_TRACE, 0x80000004, "EXCEPTION_SINGLE_STEP"},
      {SIGABRT, SI_TKILL, 0x40000015, "SIGABRT"},
  };
  for (auto& c : cases) {
    // Reset for each row, so a call that fails to set a name or meaning is noticed instead of
    // passing with the previous row's text.
    const char* szName = nullptr;
    const char* szMeaning = nullptr;
    EXPECT_EQ(iExceptionCodeOfSignal(c.iSignal, c.iSiCode, &szName, &szMeaning), c.iCode)
        << c.szName;
    EXPECT_STREQ(szName, c.szName);
    // Has to stop the test on null, because strlen on the next line would crash.
    ASSERT_NE(szMeaning, nullptr);
    EXPECT_GT(strlen(szMeaning), 10u);
  }
}

}  // namespace
