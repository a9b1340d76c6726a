// Thread priorities as per-thread nice values relative to the process.
#include "platform/pfThread.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/pfError.h"

namespace {

TEST(PfThread, PriorityTableGivesNiceOffsets) {
  struct {
    int32_t iPriority;
    int iOffset;
  } cases[] = {{-15, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {15, -20}, {7, 0}};
  for (auto& c : cases) EXPECT_EQ(pf::iNiceOffsetOfPriority(c.iPriority), c.iOffset) << c.iPriority;
}

TEST(PfThread, LoweringActsOnTheCallingThreadOnly) {
  const int iBase = pf::iProcessNice();
  std::thread([iBase] {
    ASSERT_EQ(pf::eSetThreadPriority(pf::kThreadPriorityLowest), pf::kPriorityOk);
    EXPECT_EQ(pf::iThreadNice(), std::min(iBase + 10, 19));
    EXPECT_EQ(pf::iProcessNice(), iBase);
    ASSERT_EQ(pf::eSetThreadPriority(pf::kThreadPriorityIdle), pf::kPriorityOk);
    EXPECT_EQ(pf::iThreadNice(), 19);
    // Back to normal is a raise: done with privilege, else refused (never a
    // plain failure) and the thread keeps its value.
    pf::tPriorityResult e = pf::eSetThreadPriority(pf::kThreadPriorityNormal);
    if (e == pf::kPriorityOk) {
      EXPECT_EQ(pf::iThreadNice(), iBase);
    } else {
      EXPECT_EQ(e, pf::kPriorityRefused);
      EXPECT_EQ(pf::uGetLastError(), 5u);
      EXPECT_EQ(pf::iThreadNice(), 19);
    }
  }).join();
  EXPECT_EQ(pf::iThreadNice(), iBase);
}

TEST(PfThread, ThreadIdsDiffer) {
  uint32_t uMain = pf::uCurrentThreadId();
  uint32_t uOther = 0;
  std::thread([&] { uOther = pf::uCurrentThreadId(); }).join();
  EXPECT_NE(uMain, 0u);
  EXPECT_NE(uMain, uOther);
}

// The id is the kernel's, on each call of the thread, and a child of fork
// gets its own, not the one the parent's thread had before.
TEST(PfThread, ThreadIdIsTheKernelsAlsoAfterFork) {
  uint32_t uMain = pf::uCurrentThreadId();
  EXPECT_EQ(uMain, static_cast<uint32_t>(syscall(SYS_gettid)));
  EXPECT_EQ(pf::uCurrentThreadId(), uMain) << "the same on a second call";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child's only thread: its id is the child's process id.
    uint32_t uChild = pf::uCurrentThreadId();
    _exit(uChild == static_cast<uint32_t>(getpid()) && uChild != uMain ? 0 : 1);
  }
  int iStatus = 0;
  ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(iStatus));
  EXPECT_EQ(WEXITSTATUS(iStatus), 0) << "the child saw the parent's thread id";
}

}  // namespace
