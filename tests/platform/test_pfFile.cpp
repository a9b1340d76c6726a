// CreateFile semantics on Linux: dispositions, the read-only refusal, the
// share mode as flock, errors as Windows numbers, FIFOs; the plain opens,
// path facts, whole-file locks and whole-file reads of the other files.
#include "platform/pfFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/pfError.h"
#include "qmTestKit.h"

namespace {

class PfFile : public ::testing::Test {
 protected:
  std::string Path(const char* sz) { return sDir + "/" + sz; }
  void Make(const std::string& s, const char* szText, mode_t iMode = 0644) {
    int fd = open(s.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, iMode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, szText, strlen(szText)), static_cast<ssize_t>(strlen(szText)));
    close(fd);
    chmod(s.c_str(), iMode);
  }
  qmtest::tScratch oScratch{"pfFile"};
  std::string sDir = oScratch.sPath();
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

// Reads the whole file (test side, POSIX).
std::string Slurp(const std::string& s) {
  std::string sText;
  int fd = open(s.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) sText.append(buf, static_cast<size_t>(n));
  close(fd);
  return sText;
}

TEST_F(PfFile, PlainOpensAsTheBitsSay) {
  const uint32_t kNew = pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate;
  const uint32_t kAppend = pf::kOpenWrite | pf::kOpenCreate | pf::kOpenAppend;
  struct {
    const char* szName;
    const char* szBefore;  // null: no file
    uint32_t uHow;
    int iErrno;            // 0: opens
    const char* szAfter;   // after writing "new"
  } cases[] = {
      {"created", nullptr, kNew, 0, "new"},
      {"truncated", "old", kNew, 0, "new"},
      {"appended", "old", kAppend, 0, "oldnew"},
      {"append creates", nullptr, kAppend, 0, "new"},
      {"exclusive refused", "old", kNew | pf::kOpenExclusive, EEXIST, "old"},
      {"exclusive creates", nullptr, kNew | pf::kOpenExclusive, 0, "new"},
      {"missing for reading", nullptr, pf::kOpenRead, ENOENT, "<missing>"},
      {"existing without create", "old", pf::kOpenWrite, 0, "new"},
  };
  for (const auto& c : cases) {
    std::string s = Path(c.szName);
    if (c.szBefore != nullptr) Make(s, c.szBefore);
    errno = 0;
    int fd = pf::iOpenFile(s.c_str(), c.uHow, 0600);
    if (c.iErrno != 0) {
      EXPECT_EQ(fd, -1) << c.szName;
      EXPECT_EQ(errno, c.iErrno) << c.szName;
      EXPECT_EQ(pf::uGetLastError(), pf::uErrnoToWin(c.iErrno)) << c.szName;
    } else {
      ASSERT_GE(fd, 0) << c.szName;
      EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.szName;
      if ((c.uHow & pf::kOpenWrite) != 0) {
        EXPECT_TRUE(pf::bWriteAll(fd, "new", 3)) << c.szName;
      }
      pf::bCloseFile(fd);
    }
    EXPECT_EQ(Slurp(s), c.szAfter) << c.szName;
  }
}

TEST_F(PfFile, NewFilesGetTheModeAndSetModeNarrowsAnOldOne) {
  std::string sNew = Path("new"), sOld = Path("old");
  mode_t iOldMask = umask(022);
  int fd = pf::iOpenFile(sNew.c_str(), pf::kOpenWrite | pf::kOpenCreate, 0600);
  umask(iOldMask);
  ASSERT_GE(fd, 0);
  pf::bCloseFile(fd);
  Make(sOld, "x", 0644);
  fd = pf::iOpenFile(sOld.c_str(), pf::kOpenWrite | pf::kOpenSetMode, 0600);
  ASSERT_GE(fd, 0);
  pf::bCloseFile(fd);
  struct stat st;
  ASSERT_EQ(stat(sNew.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(sOld.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(pf::bSetFileMode(sOld.c_str(), 0640));
  ASSERT_EQ(stat(sOld.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A FIFO or a device named as an output keeps its type and its mode: an
// open that sets the mode of the file it opens, and both mode setters,
// leave it as it is (the machine's /dev/null is shared by every user).
// Writing into it works. The nodes are the test's own.
TEST_F(PfFile, AModeIsSetOnARegularFileOnly) {
  std::string sFifo = Path("fifo"), sNull = Path("null");
  ASSERT_EQ(mkfifo(sFifo.c_str(), 0644), 0);
  ASSERT_EQ(chmod(sFifo.c_str(), 0644), 0);
  std::vector<std::pair<std::string, mode_t>> vNodes = {{sFifo, S_IFIFO}};
  if (qmtest::bMakeCharDevice(sNull, "null")) vNodes.push_back({sNull, S_IFCHR});
  for (const auto& [s, iType] : vNodes) {
    SCOPED_TRACE(s);
    struct stat st0, st;
    ASSERT_EQ(stat(s.c_str(), &st0), 0);
    // Read and write: a FIFO opens without waiting for a reader.
    int fd = pf::iOpenFile(
        s.c_str(), pf::kOpenRead | pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate | pf::kOpenSetMode, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(pf::bWriteAll(fd, "x", 1));
    EXPECT_TRUE(pf::bSetFdMode(fd, 0600));
    pf::bCloseFile(fd);
    EXPECT_TRUE(pf::bSetFileMode(s.c_str(), 0600));
    ASSERT_EQ(stat(s.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, iType);
    EXPECT_EQ(st.st_mode & 07777, st0.st_mode & 07777);
    EXPECT_EQ(st.st_rdev, st0.st_rdev);
  }
  // A regular file reached through a link gets the mode.
  std::string sFile = Path("f"), sLink = Path("f.link");
  Make(sFile, "x", 0644);
  ASSERT_EQ(symlink(sFile.c_str(), sLink.c_str()), 0);
  EXPECT_TRUE(pf::bSetFileMode(sLink.c_str(), 0640));
  struct stat st;
  ASSERT_EQ(stat(sFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(pf::bSetFileMode(Path("missing").c_str(), 0640));
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileNotFound);
  if (vNodes.size() == 1) GTEST_SKIP() << "no device node can be made here (not root): the FIFO alone was shown";
}

TEST_F(PfFile, AStreamOnAFileAndOnACopyOfADescriptor) {
  std::string s = Path("stream");
  FILE* fp = pf::pOpenFileStream(s.c_str(), pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate, 0600, "w");
  ASSERT_NE(fp, nullptr);
  fputs("via stdio", fp);
  fclose(fp);
  EXPECT_EQ(Slurp(s), "via stdio");
  EXPECT_EQ(pf::pOpenFileStream(Path("none/x").c_str(), pf::kOpenRead, 0600, "r"), nullptr);
  EXPECT_EQ(errno, ENOENT);

  int fd = open(s.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FILE* fpCopy = pf::pDupStream(fd, "r");
  ASSERT_NE(fpCopy, nullptr);
  EXPECT_EQ(pf::iStreamFd(fpCopy), fileno(fpCopy));
  EXPECT_GT(fileno(fpCopy), 2);
  EXPECT_NE(fileno(fpCopy), fd);
  EXPECT_EQ(fcntl(fileno(fpCopy), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  close(fd);  // the copy stays usable
  char sz[16] = "";
  ASSERT_NE(fgets(sz, sizeof sz, fpCopy), nullptr);
  EXPECT_STREQ(sz, "via stdio");
  fclose(fpCopy);
}

TEST_F(PfFile, PathFactsRemovalAndRealPaths) {
  std::string sFile = Path("f"), sLink = Path("link"), sDirLink = Path("dirlink");
  Make(sFile, "x", 0640);
  ASSERT_EQ(symlink(sFile.c_str(), sLink.c_str()), 0);
  ASSERT_EQ(symlink(sDir.c_str(), sDirLink.c_str()), 0);
  pf::tPathInfo r;
  ASSERT_TRUE(pf::bPathInfo(sFile.c_str(), true, &r));
  EXPECT_FALSE(r.bDirectory);
  EXPECT_TRUE(r.bRegular);
  EXPECT_FALSE(r.bCharOrFifo);
  EXPECT_EQ(r.uMode & 0777, 0640u);
  ASSERT_TRUE(pf::bPathInfo(sLink.c_str(), false, &r));
  EXPECT_TRUE(r.bLink);
  EXPECT_FALSE(r.bRegular);
  ASSERT_TRUE(pf::bPathInfo(sLink.c_str(), true, &r));
  EXPECT_FALSE(r.bLink);
  EXPECT_TRUE(r.bRegular);
  std::string sFifo = Path("fifo");
  ASSERT_EQ(mkfifo(sFifo.c_str(), 0600), 0);
  ASSERT_TRUE(pf::bPathInfo(sFifo.c_str(), false, &r));
  EXPECT_TRUE(r.bCharOrFifo);
  EXPECT_FALSE(r.bRegular);
  ASSERT_TRUE(pf::bPathInfo(sDirLink.c_str(), true, &r));
  EXPECT_TRUE(r.bDirectory) << "followed to the directory";
  ASSERT_TRUE(pf::bPathInfo(sDirLink.c_str(), false, &r));
  EXPECT_FALSE(r.bDirectory) << "the link itself";
  EXPECT_TRUE(S_ISLNK(r.uMode));
  EXPECT_FALSE(pf::bPathInfo(Path("missing").c_str(), true, &r));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrFileNotFound);

  char szReal[4096];
  ASSERT_TRUE(pf::bRealPath(sLink.c_str(), szReal, sizeof szReal));
  char* szExpected = realpath(sFile.c_str(), nullptr);
  EXPECT_STREQ(szReal, szExpected);
  free(szExpected);
  EXPECT_FALSE(pf::bRealPath(sLink.c_str(), szReal, 4)) << "does not fit";
  EXPECT_FALSE(pf::bRealPath(Path("missing").c_str(), szReal, sizeof szReal));

  EXPECT_TRUE(pf::bRemoveFile(sLink.c_str()));
  EXPECT_TRUE(pf::bPathInfo(sFile.c_str(), false, &r)) << "removing a link keeps its target";
  EXPECT_FALSE(pf::bRemoveFile(Path("missing").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(pf::bRemoveFile(sDir.c_str())) << "a directory is no file";
}

TEST_F(PfFile, AWholeFileLockIsExclusiveBetweenOpens) {
  std::string s = Path("lock");
  int fd1 = pf::iOpenFile(s.c_str(), pf::kOpenRead | pf::kOpenWrite | pf::kOpenCreate, 0600);
  int fd2 = pf::iOpenFile(s.c_str(), pf::kOpenRead | pf::kOpenWrite, 0600);
  ASSERT_GE(fd1, 0);
  ASSERT_GE(fd2, 0);
  ASSERT_TRUE(pf::bLockFile(fd1, false));
  EXPECT_FALSE(pf::bLockFile(fd2, false));
  EXPECT_EQ(errno, EWOULDBLOCK);
  std::atomic<bool> bTaken{false};
  std::thread t([&] {
    bTaken = pf::bLockFile(fd2, true);  // waits for the unlock
  });
  pf::vUnlockFile(fd1);
  t.join();
  EXPECT_TRUE(bTaken);
  EXPECT_FALSE(pf::bLockFile(fd1, false));
  pf::bCloseFile(fd2);  // closing releases the lock
  EXPECT_TRUE(pf::bLockFile(fd1, false));
  pf::bCloseFile(fd1);
}

TEST_F(PfFile, SmallAndWholeFileReads) {
  std::string s = Path("text");
  Make(s, "0123456789");
  char sz[6];
  memset(sz, 'x', sizeof sz);
  ASSERT_TRUE(pf::bReadSmallFile(s.c_str(), sz, sizeof sz));
  EXPECT_STREQ(sz, "01234") << "at most the buffer less its terminator";
  strcpy(sz, "kept");
  EXPECT_FALSE(pf::bReadSmallFile(Path("missing").c_str(), sz, sizeof sz));
  EXPECT_STREQ(sz, "kept");
  std::string sText = "before:";
  ASSERT_TRUE(pf::bReadWholeFile(s.c_str(), &sText));
  EXPECT_EQ(sText, "before:0123456789");
  EXPECT_FALSE(pf::bReadWholeFile(Path("missing").c_str(), &sText));
  // A /proc file has no size to go by.
  std::string sStatus;
  ASSERT_TRUE(pf::bReadWholeFile("/proc/self/status", &sStatus));
  EXPECT_NE(sStatus.find("Pid:"), std::string::npos);
}

}  // namespace

// The fault seam: the Nth call of the armed kind fails with the chosen errno
// once; writes to pipes do not count; other kinds count on their own.
TEST_F(PfFile, AnArmedFaultFailsTheNthCallOfItsKindOnce) {
  pf::tFileFault r{pf::kFaultWrite, 2, ENOSPC};
  if (!pf::bSetFileFault(&r)) GTEST_SKIP() << "this build has no file-fault seam";
  int aPipe[2];
  ASSERT_EQ(pipe(aPipe), 0);
  int fd = pf::iCreateFile(Path("f.dat").c_str(), pf::kGenericWrite, pf::kShareRead, pf::kCreateAlways, false);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(pf::bWriteAll(aPipe[1], "p", 1));  // a pipe: not counted
  EXPECT_TRUE(pf::bWriteAt(fd, "a", 1, 0));      // 1
  EXPECT_FALSE(pf::bFileFaultFired());
  EXPECT_TRUE(pf::bSyncFile(fd));                // another kind
  EXPECT_FALSE(pf::bWriteAll(fd, "b", 1));       // 2: fails
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(pf::uGetLastError(), pf::kErrDiskFull);
  EXPECT_TRUE(pf::bFileFaultFired());
  EXPECT_TRUE(pf::bWriteAt(fd, "c", 1, 1));      // 3: once only
  pf::bCloseFile(fd);
  close(aPipe[0]);
  close(aPipe[1]);

  struct tCase {
    const char* szName;
    pf::tFileFault rFault;
    std::function<bool()> fnCall;  // true when the call succeeded
  };
  const std::string sFile = Path("g.dat");
  const tCase aCases[] = {
      {"open", {pf::kFaultOpen, 1, EACCES},
       [&] {
         int f = pf::iOpenFile(sFile.c_str(), pf::kOpenWrite | pf::kOpenCreate, 0600);
         if (f >= 0) pf::bCloseFile(f);
         return f >= 0;
       }},
      {"sync", {pf::kFaultSync, 1, EIO},
       [&] {
         int f = pf::iOpenFile(sFile.c_str(), pf::kOpenWrite | pf::kOpenCreate, 0600);
         bool b = pf::bSyncFile(f);
         pf::bCloseFile(f);
         return b;
       }},
      {"rename", {pf::kFaultRename, 1, EXDEV},
       [&] { return pf::bRenameFile(sFile.c_str(), Path("h.dat").c_str()); }},
  };
  for (const tCase& c : aCases) {
    ASSERT_TRUE(pf::bSetFileFault(&c.rFault)) << c.szName;
    EXPECT_FALSE(c.fnCall()) << c.szName;
    EXPECT_EQ(errno, c.rFault.iErrno) << c.szName;
    EXPECT_TRUE(pf::bFileFaultFired()) << c.szName;
    EXPECT_TRUE(c.fnCall()) << c.szName << ": the second call succeeds";
  }
  EXPECT_TRUE(pf::bSetFileFault(nullptr));
  EXPECT_FALSE(pf::bFileFaultFired());
  pf::tFileFault rBad{pf::kFaultKinds, 1, EIO};
  EXPECT_FALSE(pf::bSetFileFault(&rBad));
}

// Onward: a disk that stays full fails every call of the kind from the
// Nth on, not the ones before.
TEST_F(PfFile, AnOnwardFaultFailsEveryCallFromTheNth) {
  pf::tFileFault r{pf::kFaultWrite, 2, ENOSPC, true};
  if (!pf::bSetFileFault(&r)) GTEST_SKIP() << "this build has no file-fault seam";
  int fd = pf::iCreateFile(Path("o.dat").c_str(), pf::kGenericWrite, pf::kShareRead, pf::kCreateAlways, false);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(pf::bWriteAt(fd, "a", 1, 0));  // 1
  for (int i = 0; i < 3; i++) {
    EXPECT_FALSE(pf::bWriteAt(fd, "b", 1, 1)) << i;  // 2, 3, 4
    EXPECT_EQ(errno, ENOSPC);
  }
  pf::bCloseFile(fd);
  EXPECT_TRUE(pf::bSetFileFault(nullptr));
}
