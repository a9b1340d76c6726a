// The compression value of a table, partition or default: its clause from
// the two dictionary columns, and the order the partition writers compare
// by (a partition's clause is written only where it differs).
#include <gtest/gtest.h>

#include <string>

#include "qmTestSingleton.h"
#include "ulx/qmGetMeta/cCompressObject.h"

namespace {

TEST(CompressObject, ClauseFromTheDictionaryColumns) {
  struct {
    const char* szCompression;
    const char* szCompressFor;
    int32_t iInd;
    const char* szClause;
    const char* szKept;
  } const kCases[] = {
      {"ENABLED", "", -1, "compress ", "ENABLED"},  // no compress-for value
      {"ENABLED", "FOR ALL OPERATIONS", 0, "compress for all operations ", "ENABLED"},
      {"ENABLED", "OLTP", 0, "compress for oltp ", "ENABLED"},
      {"ENABLED", "QUERY HIGH", 0, "compress for query ", "ENABLED"},
      {"ENABLED", "ARCHIVE LOW", 0, "compress for archive ", "ENABLED"},
      {"ENABLED", "BASIC", 0, "compress ", "ENABLED"},
      {"ENABLED", "DIRECT LOAD ONLY", 0, "compress ", "ENABLED"},
      {"DISABLED", "", -1, "nocompress ", "DISABLED"},
      {"NONE", "", -1, "", "DISABLED"},  // nothing of its own: equal to disabled
      {"N/A", "", -1, "", "N/A"},
  };
  for (const auto& c : kCases) {
    cCompressObject* o = nullptr;
    ASSERT_EQ(rcCompressObject(&o, c.szCompression, c.szCompressFor, c.iInd), 0);
    EXPECT_STREQ(o->szClause, c.szClause) << c.szCompression << " " << c.szCompressFor;
    EXPECT_EQ(o->iClauseLen, std::string(c.szClause).size());
    EXPECT_STREQ(o->szCompression, c.szKept);
    vCompressObject(&o);
    EXPECT_EQ(o, nullptr);
  }
}

// A value is a record of the counted allocator, so the counts at exit
// cover the one made for every table and partition.
TEST(CompressObject, ComesFromTheCountedAllocatorAndGoesBack) {
  const int64_t iBefore = qmtest::iLiveCountedBlocks();
  ASSERT_GE(iBefore, 0);
  cCompressObject* o = nullptr;
  ASSERT_EQ(rcCompressObject(&o, "ENABLED", "OLTP", 0), 0);
  EXPECT_EQ(qmtest::iLiveCountedBlocks(), iBefore + 1);
  vCompressObject(&o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(qmtest::iLiveCountedBlocks(), iBefore);
  vCompressObject(&o);  // a null record stays null
  EXPECT_EQ(o, nullptr);
}

TEST(CompressObject, ComparesCompressionThenIndicatorThenCompressFor) {
  auto make = [](const char* a, const char* b, int32_t i) {
    cCompressObject* o = nullptr;
    EXPECT_EQ(rcCompressObject(&o, a, b, i), 0);
    return o;
  };
  cCompressObject* none = make("NONE", "", -1);
  cCompressObject* disabled = make("DISABLED", "", -1);
  cCompressObject* basic = make("ENABLED", "BASIC", 0);
  cCompressObject* oltp = make("ENABLED", "OLTP", 0);
  cCompressObject* enabled = make("ENABLED", "", -1);
  EXPECT_EQ(iCmpCompressObject(none, disabled), 0);
  EXPECT_LT(iCmpCompressObject(disabled, basic), 0);  // "DISABLED" before "ENABLED"
  EXPECT_LT(iCmpCompressObject(basic, oltp), 0);
  EXPECT_GT(iCmpCompressObject(oltp, basic), 0);
  EXPECT_GT(iCmpCompressObject(basic, enabled), 0);  // the indicators: 0 after -1 (null)
  EXPECT_EQ(iCmpCompressObject(oltp, oltp), 0);
  for (cCompressObject* o : {none, disabled, basic, oltp, enabled}) vCompressObject(&o);
}

}  // namespace
