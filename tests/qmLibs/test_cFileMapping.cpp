// The unload buffer over a moving mapped view: the six operations across
// windows, a file whose size is not a multiple of the window, skipping back
// into an earlier window, window-size and disk-space checks, and a full disk
// (simulated through the replaceable disk table) failing a window cleanly;
// a last view whose flush fails is told to the owner at the close.
#include "qmLibs/cFileMapping.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/pfDisk.h"
#include "platform/pfFile.h"
#include "platform/pfMap.h"

namespace {

const uint32_t g = pf::uAllocationGranularity();

class CFileMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    char sz[] = "/tmp/cFileMappingXXXXXX";
    fd = mkostemp(sz, O_CLOEXEC);
    ASSERT_GE(fd, 0);
    sPath = sz;
  }
  void TearDown() override {
    vFileMapping(&o);
    pf::pSetDiskOps(nullptr);
    close(fd);
    unlink(sPath.c_str());
  }
  void vPrefill(size_t n, char c) {
    std::string s(n, c);
    ASSERT_EQ(pwrite(fd, s.data(), n, 0), static_cast<ssize_t>(n));
  }
  // The file as the owning file leaves it: cut at the position.
  std::string sFile() {
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(iPos)), 0);
    std::string s(iPos, '\0');
    EXPECT_EQ(pread(fd, s.data(), iPos, 0), static_cast<ssize_t>(iPos));
    return s;
  }
  int fd = -1;
  std::string sPath;
  cFileMapping* o = nullptr;
  uint64_t iPos = 0;
  uint64_t iBytes = 0;
};

TEST_F(CFileMapping, WindowSizeMustBeAMultipleOfTheGranularity) {
  for (uint32_t w : {g / 2, g + g / 2}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), w, &iPos, &iBytes), 4) << w;
    std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_EQ(o, nullptr);
    EXPECT_NE(sOut.find("IO_OVERLAP_SCALE"), std::string::npos) << sOut;
  }
}

TEST_F(CFileMapping, SixOperationsAcrossWindowsAfterAnUnevenFileEnd) {
  const uint32_t w = 2 * g;
  vPrefill(w + 1000, 'p');  // not a multiple of the window
  ASSERT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), w, &iPos, &iBytes), 0);
  EXPECT_EQ(o->iFileEnd, w + 1000u);
  EXPECT_EQ(o->iWindowIndex, 1u);
  EXPECT_EQ(o->iOffsetInWindow, 1000u);
  tBufPosFnc fnPos = iGetPosMapping;
  tBufBaseFnc fnBase = lpGetViewMapping;
  tBufCopyFnc fnCopy = lpMemCpyMapping;
  tBufFillFnc fnFill = lpMemSetMapping;
  tBufPrintFnc fnPrint = iPrintFmtMapping;
  EXPECT_EQ(fnPos(o), w + 1000u);
  EXPECT_EQ(fnBase(o), o->lpView);
  std::string sExpect(w + 1000, 'p');
  // A copy that spans three windows.
  std::string sBig;
  for (uint32_t i = 0; i < 2 * w + 77; ++i) sBig += static_cast<char>('a' + i % 26);
  ASSERT_NE(fnCopy(o, sBig.data(), sBig.size()), nullptr);
  sExpect += sBig;
  EXPECT_EQ(o->iWindowIndex, (w + 1000 + sBig.size()) / w);
  ASSERT_NE(fnFill(o, '-', w), nullptr);
  sExpect += std::string(w, '-');
  EXPECT_EQ(fnPrint(o, "<%s:%d>", "row", 12), 8);
  sExpect += "<row:12>";
  EXPECT_EQ(fnPos(o), sExpect.size());
  EXPECT_EQ(iPos, sExpect.size());
  EXPECT_EQ(iBytes, sExpect.size() - (w + 1000));
  vFileMapping(&o);
  EXPECT_EQ(sFile(), sExpect);
}

TEST_F(CFileMapping, ExactlyOneWindowSwitchesToTheNext) {
  ASSERT_EQ(rcFileMapping(&o, 1, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
  std::string s(g, 'w');
  char* p = static_cast<char*>(lpMemCpyMapping(o, s.data(), g));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, o->lpView);
  EXPECT_EQ(o->iWindowIndex, 1u);
  EXPECT_EQ(o->iOffsetInWindow, 0u);
  EXPECT_EQ(o->iViewOffset, g);
  EXPECT_EQ(iPos, g);
  vFileMapping(&o);
  EXPECT_EQ(sFile(), s);
}

TEST_F(CFileMapping, SkippingBackRemapsThePreviousWindow) {
  ASSERT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
  std::string s(g + 10, 'x');
  ASSERT_NE(lpMemCpyMapping(o, s.data(), s.size()), nullptr);
  EXPECT_EQ(o->iWindowIndex, 1u);
  // A length field 20 bytes back, in the first window.
  vSkipMapping(o, -20);
  EXPECT_EQ(o->iWindowIndex, 0u);
  EXPECT_EQ(o->iViewOffset, 0u);
  EXPECT_EQ(iGetPosMapping(o), g - 10u);
  ASSERT_NE(lpMemCpyMapping(o, "0123", 4), nullptr);
  vSkipMapping(o, 16);
  EXPECT_EQ(o->iWindowIndex, 1u);
  EXPECT_EQ(iGetPosMapping(o), g + 10u);
  ASSERT_NE(lpMemCpyMapping(o, "end", 3), nullptr);
  vFileMapping(&o);
  s.replace(g - 10, 4, "0123");
  s += "end";
  EXPECT_EQ(sFile(), s);
}

int iSpaceOf1Window(const char*, pf::tDiskSpace* p) {
  *p = pf::tDiskSpace{pf::uAllocationGranularity(), 1u << 30, pf::uAllocationGranularity(), 4096};
  return 0;
}
int iNoReserve(int, uint64_t, uint64_t) { return ENOSPC; }
// Space for the first two windows only.
int iReserveTwo(int fd, uint64_t iOffset, uint64_t iLength) {
  if (iOffset >= 2ull * pf::uAllocationGranularity()) return ENOSPC;
  return pf::pSystemDiskOps()->iReserve(fd, iOffset, iLength);
}

TEST_F(CFileMapping, NotMoreFreeSpaceThanAWindowIs61) {
  static const pf::tDiskOps kOps = {iSpaceOf1Window, iNoReserve};
  pf::pSetDiskOps(&kOps);
  testing::internal::CaptureStdout();
  EXPECT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 61);
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("ディスクの空き領域が十分ではありません。"), std::string::npos) << sOut;
  EXPECT_EQ(o, nullptr);
}

TEST_F(CFileMapping, AFullDiskAtTheFirstWindowIsError112) {
  static const pf::tDiskOps kOps = {pf::pSystemDiskOps()->iQuerySpace, iNoReserve};
  pf::pSetDiskOps(&kOps);
  testing::internal::CaptureStdout();
  EXPECT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 44);
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("Code=0x70 (00112)"), std::string::npos) << sOut;
  EXPECT_EQ(o, nullptr);
}

TEST_F(CFileMapping, AFullDiskMidWriteStopsAtTheLastGoodWindow) {
  static const pf::tDiskOps kOps = {pf::pSystemDiskOps()->iQuerySpace, iReserveTwo};
  pf::pSetDiskOps(&kOps);
  ASSERT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
  std::string s(3 * g, 'z');
  testing::internal::CaptureStdout();
  EXPECT_EQ(lpMemCpyMapping(o, s.data(), s.size()), nullptr);
  std::string sOut = testing::internal::GetCapturedStdout();
  EXPECT_NE(sOut.find("Code=0x70 (00112)"), std::string::npos) << sOut;
  EXPECT_EQ(iGetPosMapping(o), 2ull * g);
  EXPECT_EQ(iBytes, 2ull * g);
  // Space again: the next write maps the third window and goes on.
  pf::pSetDiskOps(nullptr);
  ASSERT_NE(lpMemCpyMapping(o, "more", 4), nullptr);
  EXPECT_EQ(iGetPosMapping(o), 2ull * g + 4);
  vFileMapping(&o);
  EXPECT_EQ(sFile(), std::string(2 * g, 'z') + "more");
}

// The close of a write-through mapping flushes its last view: a flush that
// fails (the file-fault seam counts it as a sync) is the close's result,
// never lost; without the flush option nothing is flushed, so nothing fails.
TEST_F(CFileMapping, AFailedFlushOfTheLastViewIsTheClosesResult) {
  struct tCase {
    const char* szName;
    uint32_t bFlush;
    rc_t rcClose;
  };
  for (const tCase& c : {tCase{"write-through", 1, 44}, tCase{"write-back", 0, 0}}) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(rcFileMapping(&o, c.bFlush, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
    ASSERT_NE(lpMemCpyMapping(o, "tail", 4), nullptr);
    const pf::tFileFault rFault{pf::kFaultSync, 1, EIO};
    if (!pf::bSetFileFault(&rFault)) GTEST_SKIP() << "this build has no file-fault seam";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(rcCloseFileMapping(&o), c.rcClose);
    std::string sOut = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(pf::bFileFaultFired(), c.bFlush != 0);
    pf::bSetFileFault(nullptr);
    EXPECT_EQ(o, nullptr);
    if (c.rcClose != 0) {
      EXPECT_NE(sOut.find("rcFreeMap"), std::string::npos) << sOut;
    }
    ASSERT_EQ(ftruncate(fd, 0), 0);
    iPos = iBytes = 0;
  }
}

}  // namespace
