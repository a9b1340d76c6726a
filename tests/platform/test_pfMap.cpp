// Mapped views: granularity, writing through a view, errors.
#include "platform/pfMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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
  char* p = static_cast<char*>(pf::pvMapView(fd, g, g, false));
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

// The flags the system lists for the mapping that starts at pv ("" when
// none starts there).
std::string sVmFlags(const void* pv) {
  std::ifstream f("/proc/self/smaps");
  std::ostringstream a;
  a << std::hex << reinterpret_cast<uintptr_t>(pv) << "-";
  bool bIn = false;
  for (std::string s; std::getline(f, s);) {
    if (s.find('-') != std::string::npos && s.find(' ') > s.find('-') && s.find(':') > s.find(' ')) {
      bIn = s.rfind(a.str(), 0) == 0;
    } else if (bIn && s.rfind("VmFlags:", 0) == 0) {
      return s + " ";
    }
  }
  return "";
}

// Transparent huge pages can be advised on this system.
bool bHugePagesOffered() {
  std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string s;
  return std::getline(f, s) && s.find("[never]") == std::string::npos;
}

// A view of whole huge pages at a file offset that is a multiple of one,
// asked for huge pages, starts on a huge page and is advised for them (so
// that the file's pages come in large folios instead of a costly fault per
// small page); a view at another offset, or not asked, is placed and
// advised as usual. All write the file.
TEST(PfMap, AViewOfWholeHugePagesIsPlacedAndAdvisedForThem) {
  char szPath[] = "/tmp/pfMapXXXXXX";
  int fd = mkostemp(szPath, O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const uint32_t g = pf::uAllocationGranularity();
  const size_t n = 2 * pf::kHugeView;
  ASSERT_TRUE(pf::bSetEndOfFile(fd, n + g));
  struct tCase {
    const char* szName;
    uint64_t iOffset;
    bool bAsk;
    bool bHuge;
  };
  for (const tCase& c : {tCase{"at a huge page", 0, true, true}, tCase{"one page further", g, true, false},
                         tCase{"not asked", 0, false, false}}) {
    SCOPED_TRACE(c.szName);
    char* p = static_cast<char*>(pf::pvMapView(fd, c.iOffset, n, c.bAsk));
    ASSERT_NE(p, nullptr);
    if (c.bHuge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % pf::kHugeView, 0u);
    }
    const std::string sFlags = sVmFlags(p);
    EXPECT_NE(sFlags, "") << "the view is listed";
    if (bHugePagesOffered()) {
      EXPECT_EQ(sFlags.find(" hg ") != std::string::npos, c.bHuge) << sFlags;
    }
    memcpy(p + n - 4, c.bHuge ? "huge" : "page", 4);
    EXPECT_TRUE(pf::bUnmapView(p, n));
    char sz[5] = {};
    ASSERT_EQ(pread(fd, sz, 4, static_cast<off_t>(c.iOffset + n - 4)), 4);
    EXPECT_STREQ(sz, c.bHuge ? "huge" : "page");
  }
  close(fd);
  unlink(szPath);
}

TEST(PfMap, BadDescriptorIsError6) {
  EXPECT_EQ(pf::pvMapView(-1, 0, 4096, false), nullptr);
  EXPECT_EQ(pf::uGetLastError(), 6u);
  uint64_t iSize;
  EXPECT_FALSE(pf::bFileSize(-1, &iSize));
  EXPECT_EQ(pf::uGetLastError(), 6u);
}

}  // namespace
