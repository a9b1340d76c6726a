// Mapped views: granularity, writing through a view, errors.
#include "platform/pfMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pfDisk.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace {

TEST(PfMap, GranularityIsThePageSize) {
  EXPECT_EQ(pf::uAllocationGranularity(), static_cast<uint32_t>(sysconf(_SC_PAGESIZE)));
}

TEST(PfMap, WritesThroughASecondWindowReachTheFile) {
  char szPath[] = "/tmp/pfMapXXXXXX";
  int fd = mkostemp(szPath, O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const uint32_t g = pf::uAllocationGranularity();
  ASSERT_TRUE(pf::bReserveFileSpace(fd, g, g));
  char* p = static_cast<char*>(pf::pvMapView(fd, g, g));
  ASSERT_NE(p, nullptr);
  memcpy(p + 10, "hello", 5);
  EXPECT_TRUE(pf::bFlushView(p, g));
  EXPECT_TRUE(pf::bUnmapView(p, g));
  uint64_t iSize = 0;
  ASSERT_TRUE(pf::bFileSize(fd, &iSize));
  EXPECT_EQ(iSize, 2ull * g);
  char sz[6] = {};
  ASSERT_EQ(pread(fd, sz, 5, g + 10), 5);
  EXPECT_STREQ(sz, "hello");
  close(fd);
  unlink(szPath);
}

TEST(PfMap, BadDescriptorIsError6) {
  EXPECT_EQ(pf::pvMapView(-1, 0, 4096), nullptr);
  EXPECT_EQ(pf::uGetLastError(), 6u);
  uint64_t iSize;
  EXPECT_FALSE(pf::bFileSize(-1, &iSize));
  EXPECT_EQ(pf::uGetLastError(), 6u);
}

}  // namespace
