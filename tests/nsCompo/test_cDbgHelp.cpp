// The crash filter: the exception code and a stack trace on the console,
// then the signal ends the process.
#include "nsCompo/cDbgHelp.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace nsCompo;

TEST(DbgHelp, ExceptionCodesOfSignals) {
  EXPECT_EQ(exceptionCodeOfSignal(SIGSEGV, 0), 0xC0000005u);
  EXPECT_EQ(exceptionCodeOfSignal(SIGBUS, 0), 0xC0000006u);
  EXPECT_EQ(exceptionCodeOfSignal(SIGILL, 0), 0xC000001Du);
  EXPECT_EQ(exceptionCodeOfSignal(SIGFPE, FPE_INTDIV), 0xC0000094u);
  EXPECT_EQ(exceptionCodeOfSignal(SIGFPE, FPE_FLTINV), 0xC0000090u);
}

extern "C" __attribute__((noinline)) void crashHere() {
  volatile int* volatile p = nullptr;  // opaque to the optimiser
  *p = 1;
}

TEST(DbgHelp, CrashWritesCodeAndStackTraceThenTheSignalEndsTheProcess) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer keeps the fault signals for its own report";
#endif
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    cUnHandledException filter;
    if (!filter.loaded()) _exit(3);
    crashHere();
    _exit(4);
  }
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(st)) << "exit " << WEXITSTATUS(st) << ": " << out;
  EXPECT_EQ(WTERMSIG(st), SIGSEGV);
  EXPECT_EQ(out.rfind("\nUnhandled exception 0xc0000005 (SIGSEGV)\n0000: 0x", 0), 0u) << out;
  EXPECT_NE(out.find(" crashHere()+0x"), std::string::npos) << out;
}

TEST(DbgHelp, StackTraceLines) {
  cDbgHelp d;
  ASSERT_TRUE(d.loaded());
  testing::internal::CaptureStdout();
  cDbgHelp::stackTrace(0);
  std::string s = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.rfind("0000: 0x", 0), 0u) << s;
  EXPECT_NE(s.find("stackTrace"), std::string::npos) << s;  // (mangled)
  EXPECT_NE(s.find("\n0001: 0x"), std::string::npos) << s;
}

}  // namespace
