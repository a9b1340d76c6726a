// Thread priorities as per-thread nice values relative to the process.
#include "platform/pfThread.h"

#include <gtest/gtest.h>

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

}  // namespace
