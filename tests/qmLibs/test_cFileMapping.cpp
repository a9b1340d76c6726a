// The unload buffer over a moving mapped view: the six operations across
// windows, a file whose size is not a multiple of the window, skipping back
// into an earlier window, window-size and disk-space checks, and a full disk
// (simulated through the replaceable disk table) failing a window cleanly;
// a last view whose flush fails is told to the owner at the close; bytes
// written in place through the room of the window, and files longer than
// the span mapped at once; spans placed at multiples of their size with the
// file extended over them, and a span written long enough ago dropped from
// the page cache.
#include "qmLibs/cFileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Writes n bytes of c in place through the room of the current window (the
// way the row formatter writes within a window).
void vPutInPlace(cFileMapping* o, char c, uint64_t n) {
  cCache* r = pMappingRoom(o);
  ASSERT_LE(n, r->iMax - r->iPos);
  memset(r->lpBase + r->iPos, c, static_cast<size_t>(n));
  r->iPos += n;
}

// The room ends a byte short of the window, so that the window switch stays
// with the operations; what was written in place counts in the position and
// the byte count at the next operation, also after a move back and forth.
TEST_F(CFileMapping, BytesWrittenInPlaceCountAtTheNextOperation) {
  ASSERT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
  cCache* r = pMappingRoom(o);
  EXPECT_EQ(r->lpBase, o->lpView);
  EXPECT_EQ(r->iMax - r->iPos, g - 1u);
  vPutInPlace(o, 'a', 3);
  EXPECT_EQ(iGetPosMapping(o), 3u);
  EXPECT_EQ(iBytes, 3u);
  vPutInPlace(o, 'b', r->iMax - r->iPos);
  EXPECT_EQ(r->iMax - r->iPos, 0u) << "no room at the last byte of the window";
  ASSERT_NE(lpMemCpyMapping(o, "XY", 2), nullptr);
  EXPECT_EQ(o->iWindowIndex, 1u);
  EXPECT_EQ(iPos, g + 1u);
  EXPECT_EQ(iBytes, g + 1u);
  EXPECT_EQ(r->lpBase, o->lpView);
  EXPECT_EQ(r->iPos, 1u);
  // Back into the first window, a byte rewritten in place, forward again.
  vSkipMapping(o, -static_cast<int64_t>(g + 1));
  EXPECT_EQ(o->iWindowIndex, 0u);
  EXPECT_EQ(r->iPos, 0u);
  vPutInPlace(o, 'Z', 1);
  vSkipMapping(o, static_cast<int64_t>(g));
  EXPECT_EQ(iGetPosMapping(o), g + 1u);
  vPutInPlace(o, 'c', 2);
  EXPECT_EQ(rcCloseFileMapping(&o), 0);
  EXPECT_EQ(iPos, g + 3u);
  std::string sExpect = "Z" + std::string(2, 'a') + std::string(g - 4, 'b') + "XYcc";
  EXPECT_EQ(sFile(), sExpect);
}

// A file longer than two spans: the windows go on across the spans, in
// place and through the operations, and every byte reaches the file.
TEST_F(CFileMapping, WindowsGoOnAcrossSpans) {
  struct tCase {
    const char* szName;
    uint32_t bFlush;
    uint32_t iWindow;
  };
  for (const tCase& c : {tCase{"write-back, page windows", 0, g}, tCase{"write-through, 64 KiB windows", 1, 65536},
                         tCase{"write-back, a span of one window", 0, static_cast<uint32_t>(kMapSpan / 2) + g}}) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    iPos = iBytes = 0;
    ASSERT_EQ(rcFileMapping(&o, c.bFlush, fd, sPath.c_str(), c.iWindow, &iPos, &iBytes), 0);
    const uint64_t iSpan = kMapSpan > c.iWindow ? kMapSpan / c.iWindow * c.iWindow : c.iWindow;
    EXPECT_EQ(o->iSpanSize, iSpan);
    std::string sExpect;
    for (uint32_t i = 0; sExpect.size() < iSpan + 2ull * c.iWindow; ++i) {
      // A record of 7 to 19 bytes: in place while it fits, else copied.
      const size_t n = 7 + i % 13;
      const char ch = static_cast<char>('a' + i % 26);
      cCache* r = pMappingRoom(o);
      if (n <= r->iMax - r->iPos) {
        vPutInPlace(o, ch, n);
      } else {
        const std::string sRec(n, ch);
        ASSERT_NE(lpMemCpyMapping(o, sRec.data(), n), nullptr);
      }
      sExpect.append(n, ch);
    }
    EXPECT_GT(o->iSpanOffset, 0u) << "a later span is mapped";
    EXPECT_EQ(iGetPosMapping(o), sExpect.size());
    EXPECT_EQ(rcCloseFileMapping(&o), 0);
    EXPECT_EQ(iBytes, sExpect.size());
    EXPECT_TRUE(sFile() == sExpect);
  }
}

// A mapping that starts in the middle of a file maps the span that holds
// its first window at a multiple of the span size, on a huge page. Written
// back, the file reaches over the whole span while it is mapped (the system
// makes huge pages only where the file covers them); written through, it
// grows window by window (each synced window would write a huge page
// again). The closed file is the old bytes and the new ones, no more.
TEST_F(CFileMapping, SpansLieAtMultiplesOfTheirSize) {
  struct tCase {
    const char* szName;
    uint32_t bFlush;
    uint64_t iSizeMapped;  // the file's size while the first window is mapped
  };
  const size_t iOld = kMapSpan + 3 * g + 5;
  for (const tCase& c : {tCase{"write-back", 0, 2ull * kMapSpan}, tCase{"write-through", 1, kMapSpan + 4ull * g}}) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    vPrefill(iOld, 'p');
    iBytes = 0;
    ASSERT_EQ(rcFileMapping(&o, c.bFlush, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
    EXPECT_EQ(o->iSpanOffset, static_cast<uint64_t>(kMapSpan));
    EXPECT_EQ(o->iSpanSize, static_cast<uint64_t>(kMapSpan));
    EXPECT_EQ(o->lpView, o->lpSpan + 3 * g);
    uint64_t iSize = 0;
    ASSERT_TRUE(pf::bFileSize(fd, &iSize));
    EXPECT_EQ(iSize, c.iSizeMapped);
    ASSERT_NE(lpMemCpyMapping(o, "tail", 4), nullptr);
    EXPECT_EQ(rcCloseFileMapping(&o), 0);
    EXPECT_EQ(sFile(), std::string(iOld, 'p') + "tail");
  }
}

// The pages of n bytes of the file from iOffset that are in the page cache.
size_t iResident(int fd, uint64_t iOffset, size_t n) {
  void* pv = mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(iOffset));
  if (pv == MAP_FAILED) return SIZE_MAX;
  std::string sVec((n + g - 1) / g, '\0');
  size_t iIn = 0;
  if (mincore(pv, n, reinterpret_cast<unsigned char*>(sVec.data())) == 0) {
    for (char c : sVec) iIn += (c & 1) != 0 ? 1 : 0;
  } else {
    iIn = SIZE_MAX;
  }
  munmap(pv, n);
  return iIn;
}

// Written back, the span left behind is started to the disk and the one
// before it leaves the page cache once written (its memory serves the next
// spans); the file keeps every byte.
TEST_F(CFileMapping, TheSpanBeforeTheOneLeftLeavesThePageCache) {
  ASSERT_EQ(rcFileMapping(&o, 0, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
  const std::string sFirst(kMapSpan + g, 'a');
  ASSERT_NE(lpMemCpyMapping(o, sFirst.data(), sFirst.size()), nullptr);
  EXPECT_EQ(o->iSpanOffset, static_cast<uint64_t>(kMapSpan));
  // The first span on the disk: nothing of it is still to be written.
  ASSERT_EQ(fsync(fd), 0);
  EXPECT_GT(iResident(fd, 0, kMapSpan), 0u) << "the written span is cached";
  const std::string sNext(kMapSpan, 'b');
  ASSERT_NE(lpMemCpyMapping(o, sNext.data(), sNext.size()), nullptr);
  EXPECT_EQ(o->iSpanOffset, 2ull * kMapSpan);
  EXPECT_EQ(iResident(fd, 0, kMapSpan), 0u);
  EXPECT_EQ(rcCloseFileMapping(&o), 0);
  EXPECT_TRUE(sFile() == sFirst + sNext);
}

int iSpaceOf1Window(const char*, pf::tDiskSpace* p) {
  *p = pf::tDiskSpace{pf::uAllocationGranularity(), 1u << 30, pf::uAllocationGranularity(), 4096};
  return 0;
}
int iNoReserve(int, uint64_t, uint64_t) { return ENOSPC; }
// Space for the first iSpaceLeft bytes only: a reservation that reaches
// beyond fails.
uint64_t iSpaceLeft = 0;
int iReserveSome(int fd, uint64_t iOffset, uint64_t iLength) {
  if (iOffset + iLength > iSpaceLeft) return ENOSPC;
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

// A full disk in the middle of the writes stops them where the space ends:
// written through, at the last window that had space; written back, at the
// last huge page that had space whole (a store would fault in the whole
// page). With space again, the next write maps the next window and goes on.
TEST_F(CFileMapping, AFullDiskMidWriteStopsAtTheLastGoodWindow) {
  struct tCase {
    const char* szName;
    uint32_t bFlush;
    uint64_t iSpace;  // the bytes the disk has room for
    uint64_t iStop;   // where the writes stop
  };
  const uint64_t h = pf::kHugeView;
  for (const tCase& c : {tCase{"write-through, small pages", 1, 2ull * g, 2ull * g},
                         tCase{"write-back, huge pages", 0, h + 2ull * g, h}}) {
    SCOPED_TRACE(c.szName);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    iPos = iBytes = 0;
    iSpaceLeft = c.iSpace;
    static const pf::tDiskOps kOps = {pf::pSystemDiskOps()->iQuerySpace, iReserveSome};
    pf::pSetDiskOps(&kOps);
    ASSERT_EQ(rcFileMapping(&o, c.bFlush, fd, sPath.c_str(), g, &iPos, &iBytes), 0);
    std::string s(c.iStop + g, 'z');
    testing::internal::CaptureStdout();
    EXPECT_EQ(lpMemCpyMapping(o, s.data(), s.size()), nullptr);
    std::string sOut = testing::internal::GetCapturedStdout();
    EXPECT_NE(sOut.find("Code=0x70 (00112)"), std::string::npos) << sOut;
    EXPECT_EQ(iGetPosMapping(o), c.iStop);
    EXPECT_EQ(iBytes, c.iStop);
    // Space again: the next write maps the next window and goes on.
    pf::pSetDiskOps(nullptr);
    ASSERT_NE(lpMemCpyMapping(o, "more", 4), nullptr);
    EXPECT_EQ(iGetPosMapping(o), c.iStop + 4);
    vFileMapping(&o);
    EXPECT_TRUE(sFile() == std::string(c.iStop, 'z') + "more");
  }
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
