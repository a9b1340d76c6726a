// CreateFile semantics on Linux: dispositions, the read-only refusal, the
// share mode as flock, errors as Windows numbers, FIFOs.
#include "platform/pfFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/pfError.h"

namespace {

class PfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char sz[] = "/tmp/pfFileXXXXXX";
    ASSERT_NE(mkdtemp(sz), nullptr);
    sDir = sz;
  }
  void TearDown() override {
    std::string s = "rm -rf '" + sDir + "'";
    ASSERT_EQ(system(s.c_str()), 0);
  }
  std::string Path(const char* sz) { return sDir + "/" + sz; }
  void Make(const std::string& s, const char* szText, mode_t iMode = 0644) {
    int fd = open(s.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, iMode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, szText, strlen(szText)), static_cast<ssize_t>(strlen(szText)));
    close(fd);
    chmod(s.c_str(), iMode);
  }
  std::string sDir;
};

TEST_F(PfFile, DispositionsAsCreateFile) {
  std::string s = Path("a.txt");
  // Missing file: OPEN_EXISTING and TRUNCATE_EXISTING fail with 2.
  EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead, pf::kOpenExisting, false), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileNotFound);
  EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericWrite, pf::kShareRead, pf::kTruncateExisting, false), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileNotFound);

  int fd = pf::iCreateFile(s.c_str(), pf::kGenericRead | pf::kGenericWrite, pf::kShareRead,
                           pf::kCreateNew, false);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "created files are private to the user";
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ASSERT_TRUE(pf::bWriteAt(fd, "hello", 5, 0));
  ASSERT_TRUE(pf::bCloseFile(fd));

  // CREATE_NEW on an existing file: 80. OPEN_ALWAYS keeps the content,
  // CREATE_ALWAYS empties it.
  EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericWrite, pf::kShareRead, pf::kCreateNew, false), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileExists);
  fd = pf::iCreateFile(s.c_str(), pf::kGenericRead | pf::kGenericWrite, pf::kShareRead,
                       pf::kOpenAlways, false);
  ASSERT_GE(fd, 0);
  uint64_t iSize = 0;
  ASSERT_TRUE(pf::bFileSize(fd, &iSize));
  EXPECT_EQ(iSize, 5u);
  pf::bCloseFile(fd);
  fd = pf::iCreateFile(s.c_str(), pf::kGenericRead | pf::kGenericWrite, pf::kShareRead,
                       pf::kCreateAlways, false);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(pf::bFileSize(fd, &iSize));
  EXPECT_EQ(iSize, 0u);
  EXPECT_EQ(pf::uFileType(fd), pf::kFileTypeDisk);
  pf::bCloseFile(fd);
}

TEST_F(PfFile, AReadOnlyFileIsRefusedForWritingButOpensForReading) {
  std::string s = Path("ro.txt");
  Make(s, "keep", 0444);
  for (uint32_t uDisp : {pf::kCreateAlways, pf::kOpenExisting, pf::kOpenAlways}) {
    EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericRead | pf::kGenericWrite, pf::kShareRead,
                              uDisp, false),
              -1)
        << uDisp;
    EXPECT_EQ(pf::uGetLastError(), pf::kErrAccessDenied);
  }
  int fd = pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead, pf::kOpenExisting, false);
  ASSERT_GE(fd, 0);
  char sz[8] = {};
  size_t n = 0;
  ASSERT_TRUE(pf::bReadAt(fd, sz, sizeof sz, 0, &n));
  EXPECT_EQ(std::string(sz, n), "keep");
  pf::bCloseFile(fd);
}

TEST_F(PfFile, TheShareModeRefusesASecondWriterAndReadersOfAWrittenFile) {
  std::string s = Path("shared.txt");
  Make(s, "data");
  int fdW = pf::iCreateFile(s.c_str(), pf::kGenericWrite, pf::kShareRead, pf::kOpenExisting, false);
  ASSERT_GE(fdW, 0);
  EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericWrite, pf::kShareRead, pf::kCreateAlways, false), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrSharingViolation);
  EXPECT_EQ(pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead, pf::kOpenExisting, false), -1);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrSharingViolation);
  // The refused CREATE_ALWAYS did not empty the file.
  uint64_t iSize = 0;
  ASSERT_TRUE(pf::bFileSize(fdW, &iSize));
  EXPECT_EQ(iSize, 4u);
  // A reader that shares writing may open it.
  int fdR = pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead | pf::kShareWrite,
                            pf::kOpenExisting, false);
  EXPECT_GE(fdR, 0);
  pf::bCloseFile(fdR);
  pf::bCloseFile(fdW);
  // Two readers share.
  int fd1 = pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead, pf::kOpenExisting, false);
  int fd2 = pf::iCreateFile(s.c_str(), pf::kGenericRead, pf::kShareRead, pf::kOpenExisting, false);
  EXPECT_GE(fd1, 0);
  EXPECT_GE(fd2, 0);
  pf::bCloseFile(fd1);
  pf::bCloseFile(fd2);
}

TEST_F(PfFile, AFullDeviceIsError112) {
  int fd = pf::iCreateFile("/dev/full", pf::kGenericWrite, pf::kShareRead, pf::kOpenExisting, false);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pf::uFileType(fd), pf::kFileTypeChar);
  EXPECT_FALSE(pf::bWriteAll(fd, "x", 1));
  EXPECT_EQ(pf::uGetLastError(), pf::kErrDiskFull);
  EXPECT_FALSE(pf::bWriteAt(fd, "x", 1, 0));
  EXPECT_EQ(pf::uGetLastError(), pf::kErrDiskFull);
  pf::bCloseFile(fd);
}

TEST_F(PfFile, SectorSizeAndDirectIo) {
  std::string s = Path("direct.dat");
  uint32_t uSector = pf::uSectorSize(s.c_str());  // not there yet: its directory's volume
  EXPECT_GE(uSector, 512u);
  EXPECT_EQ(uSector & (uSector - 1), 0u) << "a power of two";
  int fd = pf::iCreateFile(s.c_str(), pf::kGenericRead | pf::kGenericWrite, pf::kShareRead,
                           pf::kCreateAlways, true);
  if (fd < 0) {
    EXPECT_EQ(pf::uGetLastError(), pf::kErrInvalidParameter);
    GTEST_SKIP() << "this file system refuses O_DIRECT";
  }
  uint32_t uAlign = pf::uDirectIoAlign(fd);
  ASSERT_GT(uAlign, 0u);
  void* p = nullptr;
  ASSERT_EQ(posix_memalign(&p, 4096, 65536), 0);
  memset(p, 'd', 65536);
  EXPECT_TRUE(pf::bWriteAt(fd, p, 65536, 0));
  ASSERT_TRUE(pf::bSetDirect(fd, false));
  EXPECT_TRUE(pf::bWriteAt(fd, "tail", 4, 65536));  // unaligned: only without O_DIRECT
  uint64_t iSize = 0;
  ASSERT_TRUE(pf::bFileSize(fd, &iSize));
  EXPECT_EQ(iSize, 65540u);
  free(p);
  pf::bCloseFile(fd);
}

TEST_F(PfFile, FifosAreMadeReusedOrRefused) {
  std::string s = Path("pipe");
  bool bCreated = false;
  ASSERT_TRUE(pf::bMakeFifo(s.c_str(), &bCreated));
  EXPECT_TRUE(bCreated);
  struct stat st;
  ASSERT_EQ(lstat(s.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(pf::bMakeFifo(s.c_str(), &bCreated));
  EXPECT_FALSE(bCreated) << "an existing FIFO is reused";

  std::string sFile = Path("plain");
  Make(sFile, "x");
  EXPECT_FALSE(pf::bMakeFifo(sFile.c_str(), &bCreated));
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileExists);

  // Opening for writing waits for the reader.
  std::string sRead;
  std::thread tReader([&] {
    int fd = open(s.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[16];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) sRead.append(buf, static_cast<size_t>(n));
    close(fd);
  });
  int fd = pf::iOpenFifoWriter(s.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pf::uFileType(fd), pf::kFileTypePipe);
  EXPECT_TRUE(pf::bWriteAll(fd, "through", 7));
  pf::bCloseFile(fd);
  tReader.join();
  EXPECT_EQ(sRead, "through");
}

}  // namespace
