// The main of every test program (in place of GoogleTest's own): runs the
// cases and, when some were skipped and none failed, ends the output with
// the line kSkippedLine, by which CTest reports the entry as skipped
// instead of passed (SKIP_REGULAR_EXPRESSION in qmDiscoverTests.cmake). A
// failure always wins: the line is not written then, so the entry fails.
#include <gtest/gtest.h>

#include <cstdio>

#include "qmTestKit.h"

namespace {

// Counts the skipped and failed cases of the run.
class cSkipReport : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest& u) override {
    if (u.skipped_test_count() > 0 && u.failed_test_count() == 0 && !u.ad_hoc_test_result().Failed())
      printf("%s (%d of %d)\n", qmtest::kSkippedLine, u.skipped_test_count(), u.test_to_run_count());
    fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new cSkipReport);
  return RUN_ALL_TESTS();
}
