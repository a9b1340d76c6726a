// Volume space through statvfs, file space reservation, and the replaceable
// table that simulates a full disk.
#include "platform/pfDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/pfError.h"
#include "qmTestKit.h"

namespace {

TEST(PfDisk, SystemSpaceOfTheTempVolume) {
  pf::tDiskSpace s{};
  ASSERT_TRUE(pf::bGetDiskSpace("/tmp", &s));
  EXPECT_GT(s.iTotalBytes, 0u);
  EXPECT_LE(s.iBytesAvailable, s.iFreeBytes);
  EXPECT_LE(s.iFreeBytes, s.iTotalBytes);
  EXPECT_GT(s.iBlockSize, 0u);
}

TEST(PfDisk, MissingPathIsError2) {
  pf::tDiskSpace s{};
  EXPECT_FALSE(pf::bGetDiskSpace("/no/such/dir/here", &s));
  EXPECT_EQ(pf::uGetLastError(), 2u);
}

TEST(PfDisk, ReserveExtendsTheFileWithAllocatedSpace) {
  qmtest::tScratch oDir("pfDisk");
  std::string sFile = oDir.sFile("f");
  int fd = open(sFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(pf::bReserveFileSpace(fd, 4096, 8192));
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 12288);
  EXPECT_TRUE(pf::bReserveFileSpace(fd, 0, 0));
  close(fd);
}

int iFullSpace(const char*, pf::tDiskSpace* p) {
  *p = pf::tDiskSpace{0, 1 << 20, 0, 4096};
  return 0;
}
int iFullReserve(int, uint64_t, uint64_t) { return ENOSPC; }

TEST(PfDisk, ReplacedTableSimulatesAFullDisk) {
  static const pf::tDiskOps kFull = {iFullSpace, iFullReserve};
  const pf::tDiskOps* pOld = pf::pSetDiskOps(&kFull);
  EXPECT_EQ(pOld, pf::pSystemDiskOps());
  pf::tDiskSpace s{};
  ASSERT_TRUE(pf::bGetDiskSpace("/tmp", &s));
  EXPECT_EQ(s.iBytesAvailable, 0u);
  EXPECT_FALSE(pf::bReserveFileSpace(-1, 0, 1));
  EXPECT_EQ(pf::uGetLastError(), 112u);
  EXPECT_EQ(pf::pSetDiskOps(nullptr), &kFull);
  ASSERT_TRUE(pf::bGetDiskSpace("/tmp", &s));
  EXPECT_GT(s.iTotalBytes, 0u);
}

}  // namespace
