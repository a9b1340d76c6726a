// The statistics line of an unload unit and the pooled I/O buffer.
#include <gtest/gtest.h>

#include <string>

#include "qmLibs/cVector.h"
#include "qmTestSingleton.h"
#include "ulx/qmGetData/cUnitBase.h"

namespace {

// Checks the text of a unit's statistics line and the three vectors a pooled I/O buffer hands out.
// The line is formatted into a 256-byte stack buffer and the returned count becomes the string's
// length, so the expected texts check that count too.
std::string line(const char* szTag, uint64_t r, uint64_t t, uint64_t b, bool bComplete) {
  char sz[256];
  int n = iFormatUnitStats(sz, sizeof sz, szTag, r, t, b, bComplete);
  return std::string(sz, static_cast<size_t>(n));
}

TEST(UnitStats, ColumnsRatesAndAverage) {
  // 12,345 rows in 2.5 s, 1,234,567 bytes: 4938 rows/s, 493826 B/s, 100 B a row.
  EXPECT_EQ(line("EMP", 12345, 2500000, 1234567, true),
            "EMP                           :       12,345:    2.50: 4938.:1205k: 482k:  100.\n");
}

// 999 microseconds print as 0.00 with both rates 0, while the row average does not depend on time:
// 100 bytes over 10 rows still give 10.
TEST(UnitStats, NoRowsAndUnderOneMillisecondGiveZeros) {
  EXPECT_EQ(line("T", 0, 999, 0, true), "T                             :            0:    0.00:    0.:   0.:   0.:    0.\n");
  EXPECT_EQ(line("T", 10, 999, 100, true),
            "T                             :           10:    0.00:    0.: 100.:   0.:   10.\n");
}

TEST(UnitStats, AnInterruptedUnitEndsWithCan) {
  std::string s = line("T", 10, 5000, 100, false);
  EXPECT_EQ(s.substr(s.size() - 5), " CAN\n");
}

TEST(IoBuffer, ThreeVectorsAndTheirSize) {
  ASSERT_TRUE(qmtest::bResetProcessObject());
  cIoBuffer* o = nullptr;
  ASSERT_EQ(rcIoBuffer(&o, 16, 4, 0), kRcOk);
  cVector *a = nullptr, *b = nullptr, *c = nullptr;
  vGetIoBufferVectors(o, &a, &b, &c);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a, b);
  uint64_t iBefore = 0, iAfter = 0;
  // Each call gets its own counter starting at 0, so the sizes before and after the reuse can be
  // compared.
  vAddIoBufferSize(o, &iBefore);
  ASSERT_EQ(rcReuseVector(c, 1000, 50, 0), kRcOk);
  vAddIoBufferSize(o, &iAfter);
  // The output vector now holds 50 records of 1000 bytes.
  EXPECT_GE(iAfter, 1000u * 50u);
  EXPECT_GT(iAfter, iBefore);
  void* pv = o;
  vIoBuffer(&pv);
  EXPECT_EQ(pv, nullptr);
}

}  // namespace
