// Disk and console files: the write cache (nothing reaches the disk before a
// block is full, the tail at close), block-wise moves that keep earlier and
// later data, overlapped writes through a pool of overlap blocks, line reads,
// the failures (bad cache size, existing and read-only files, sharing, a
// full disk) with their result codes, and the console's cache at its close.
#include "qmLibs/cFileBase.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "platform/pfDisk.h"
#include "platform/pfFile.h"
#include "qmLibs/cCache.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileMapping.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "support/tFileHelpers.h"

namespace {

constexpr uint32_t kRW = GENERIC_READ | GENERIC_WRITE;

// A text of n bytes that differs at every position (so misplaced blocks show).
std::string sPattern(size_t n, char cSalt = 0) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>('a' + (i * 7 + i / 26 + cSalt) % 26);
  return s;
}

cPool* MakeOverlapPool(uint32_t iBlock, int32_t iItems) {
  cPool* o = nullptr;
  EXPECT_EQ(rcPool(&o, "cC1021:OverlapPool", rcOverlapPool, vOverlapPool, iItems, 2,
                   reinterpret_cast<void*>(static_cast<intptr_t>(iBlock)),
                   reinterpret_cast<void*>(static_cast<intptr_t>(0))),
            0);
  return o;
}

rc_t MakeFile(cFile** o, const std::string& s, uint32_t iCache, cPool* oPool = nullptr,
              uint32_t iNoBuf = 0, uint32_t iAccess = kRW, uint32_t iDisp = CREATE_ALWAYS,
              uint64_t* piBytes = nullptr) {
  return rcMakeFileBase(o, s.c_str(), iAccess, FILE_SHARE_READ, iDisp, 0, 0, piBytes, oPool,
                        iCache, iNoBuf, 0, nullptr);
}

class DiskFile : public ::testing::Test {
 protected:
  qmtest::tScratch rDir;
};

TEST_F(DiskFile, AShortTailReachesTheDiskOnlyAtClose) {
  std::string s = rDir.sFile("tail.dat");
  std::string sData = sPattern(65535);
  uint64_t iBytes = 0;
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, 0, kRW, CREATE_ALWAYS, &iBytes), 0);
  ASSERT_EQ(rcWriteFile(o, sData.data(), static_cast<uint32_t>(sData.size())), 0);
  EXPECT_EQ(iFileSize(s), 0) << "nothing written before a block is full";
  EXPECT_EQ(iGetFileBytes(o), 65535u);
  vFile(&o);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(iFileSize(s), 65535);
  EXPECT_EQ(qmtest::readFile(s), sData);
  EXPECT_EQ(iBytes, 65535u);
}

TEST_F(DiskFile, AFullBlockIsWrittenAndTheRestStaysCached) {
  std::string s = rDir.sFile("block.dat");
  std::string sData = sPattern(65536 + 10);
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, 65536), 0);
  ASSERT_EQ(rcWriteFile(o, sData.data(), static_cast<uint32_t>(sData.size())), 0);
  EXPECT_EQ(iFileSize(s), 65536);
  EXPECT_EQ(iGetFileBytes(o), 65546u);
  EXPECT_STREQ(lpGetFilename(o), s.c_str());
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sData);
}

TEST_F(DiskFile, TheCacheSizeMustBeWholeSectors) {
  uint32_t iSector = pf::uSectorSize(rDir.sPath().c_str());
  struct {
    uint32_t iCache;
    const char* szText;
  } aCases[] = {
      {iSector * 2 - 24, "セクタ・サイズで割切れる値を指定して下さい。"},  // 1000 with 512-byte sectors
      {iSector / 2, "セクタ・サイズ以上の値を指定して下さい。"},        // 256 with 512-byte sectors
  };
  for (const auto& c : aCases) {
    qmtest::tCaptureStream rOut(gOut);
    cFile* o = nullptr;
    EXPECT_EQ(MakeFile(&o, rDir.sFile("bad.dat"), c.iCache), kRcOutOfRange);
    vFile(&o);
    std::string sOut = rOut.sText();
    EXPECT_NE(sOut.find(std::string("Error - 環境変数 OVERLAP_BUFFER_LENGTH の値は") + c.szText),
              std::string::npos)
        << sOut;
    EXPECT_NE(sOut.find("指定された値:" + std::to_string(c.iCache) + " セクタ・サイズの値:" +
                        std::to_string(iSector)),
              std::string::npos)
        << sOut;
    EXPECT_NE(sOut.find("関数 rcMakeFileBase() が異常終了しました。"), std::string::npos);
  }
}

// A file that is only written (a LOB value file per value) makes no line
// buffer: the first line read makes it, and the lines read as ever.
TEST_F(DiskFile, TheLineBufferIsMadeByTheFirstLineRead) {
  struct {
    const char* szName;
    uint32_t iAccess;
    uint32_t iDisp;
  } cases[] = {{"made for writing", kRW, CREATE_ALWAYS},
               {"written over", kRW, OPEN_EXISTING},
               {"read", GENERIC_READ, OPEN_EXISTING}};
  for (const auto& c : cases) {
    std::string s = rDir.sFile(std::string(c.szName) + ".txt");
    vWriteWholeFile(s, "one\ntwo\n");
    cFile* o = nullptr;
    ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, 0, c.iAccess, c.iDisp), 0) << c.szName;
    const cFileBase* b = static_cast<const cFileBase*>(o->oImpl);
    EXPECT_EQ(b->lpLineBuf, nullptr) << c.szName << ": the open makes none";
    if ((c.iAccess & GENERIC_WRITE) != 0) {
      ASSERT_EQ(rcWriteFile(o, "x", 1), 0) << c.szName;
      EXPECT_EQ(b->lpLineBuf, nullptr) << c.szName << ": a write makes none";
    } else {
      char sz[64];
      EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 4);
      EXPECT_STREQ(sz, "one\n");
      EXPECT_NE(b->lpLineBuf, nullptr) << "the line read made it";
      EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 4);
      EXPECT_STREQ(sz, "two\n");
    }
    vFile(&o);
  }
}

TEST_F(DiskFile, LinesAreReadOneByOneAndTheLastNeedsNoLineFeed) {
  std::string s = rDir.sFile("lines.txt");
  vWriteWholeFile(s, "first\r\nsecond\nlast");
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, 0, GENERIC_READ, OPEN_EXISTING), 0);
  char sz[64];
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 7);
  EXPECT_STREQ(sz, "first\r\n");
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 7);
  EXPECT_STREQ(sz, "second\n");
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 4);
  EXPECT_STREQ(sz, "last");
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 0);
  // A line longer than the buffer comes in pieces of size - 1.
  ASSERT_EQ(rcSetPointerFile(o, 0), 0);
  EXPECT_EQ(iGetsFile(o, 4, sz), 3);
  EXPECT_STREQ(sz, "fir");
  EXPECT_EQ(iGetsFile(o, 1, sz), 0);
  vFile(&o);

  // An empty file and a byte read.
  std::string sEmpty = rDir.sFile("empty.txt");
  vWriteWholeFile(sEmpty, "");
  ASSERT_EQ(MakeFile(&o, sEmpty, 65536, nullptr, 0, GENERIC_READ, OPEN_EXISTING), 0);
  EXPECT_EQ(iGetsFile(o, sizeof sz, sz), 0);
  uint32_t n = 99;
  EXPECT_EQ(o->rcReadFile(o->oImpl, sz, sizeof sz, &n), 0);
  EXPECT_EQ(n, 0u);
  vFile(&o);

  // A read that fails is no end of the file: a directory opens, but reading
  // it fails, with the system's text and the name.
  ASSERT_EQ(MakeFile(&o, rDir.sPath(), 65536, nullptr, 0, GENERIC_READ, OPEN_EXISTING), 0);
  {
    qmtest::tCaptureStream rOut(gOut);
    EXPECT_EQ(iGetsFile(o, sizeof sz, sz), -1);
    EXPECT_NE(rOut.sText().find("Is a directory"), std::string::npos) << rOut.sText();
    EXPECT_NE(rOut.sText().find("Error - ファイルの名前：" + rDir.sPath()), std::string::npos) << rOut.sText();
  }
  vFile(&o);
}

// Moving back into an earlier block and writing there keeps the earlier and
// the later data, with every write method.
struct tMoveCase {
  const char* szName;
  bool bOverlapped;
  uint32_t iNoBuf;
};

class DiskFileMoves : public DiskFile, public ::testing::WithParamInterface<tMoveCase> {};

TEST_P(DiskFileMoves, MovingBackKeepsEarlierAndLaterData) {
  const tMoveCase& c = GetParam();
  constexpr uint32_t kCache = 4096;
  cPool* oPool = c.bOverlapped ? MakeOverlapPool(kCache, 2) : nullptr;
  std::string s = rDir.sFile("moves.dat");
  std::string sExpect = sPattern(3 * kCache + 100);
  cFile* o = nullptr;
  {
    qmtest::tCaptureStream rOut(gOut);  // a file system without O_DIRECT warns
    ASSERT_EQ(MakeFile(&o, s, kCache, oPool, c.iNoBuf), 0);
  }
  ASSERT_EQ(rcWriteFile(o, sExpect.data(), static_cast<uint32_t>(sExpect.size())), 0);

  // Back into the first block, then across the border into the second.
  ASSERT_EQ(rcSetPointerFile(o, 10), 0);
  ASSERT_EQ(rcPutsFile(o, "XYZ"), 0);
  sExpect.replace(10, 3, "XYZ");
  ASSERT_EQ(rcSetPointerFile(o, kCache - 2), 0);
  ASSERT_EQ(rcPutsFile(o, "12345"), 0);
  sExpect.replace(kCache - 2, 5, "12345");
  EXPECT_EQ(iGetFileBytes(o), sExpect.size());

  // Relative moves and one from the end: append after the data.
  uint64_t iNew = 0;
  ASSERT_EQ(o->rcSetPointerFile(o->oImpl, 7, FILE_CURRENT, &iNew), 0);
  EXPECT_EQ(iNew, kCache + 3 + 7u);
  ASSERT_EQ(rcPutsFile(o, "cur"), 0);
  sExpect.replace(kCache + 10, 3, "cur");
  ASSERT_EQ(o->rcSetPointerFile(o->oImpl, 0, FILE_END, &iNew), 0);
  EXPECT_EQ(iNew, sExpect.size());
  ASSERT_EQ(rcPrintFmtFile(o, "%s-%d", "end", 42), 0);
  sExpect += "end-42";

  // Past the end: the gap reads as zeros.
  ASSERT_EQ(rcSetPointerFile(o, static_cast<int64_t>(sExpect.size()) + 5), 0);
  ASSERT_EQ(rcPutsFile(o, "!"), 0);
  sExpect += std::string(5, '\0') + "!";
  EXPECT_EQ(iGetFileBytes(o), sExpect.size());
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sExpect);
  vPool(&oPool);
}

INSTANTIATE_TEST_SUITE_P(
    AllWriteMethods, DiskFileMoves,
    ::testing::Values(tMoveCase{"Sync", false, 0}, tMoveCase{"Overlapped", true, 0},
                      tMoveCase{"SyncUnbuffered", false, kFileNoBuffering},
                      tMoveCase{"OverlappedUnbuffered", true, kFileNoBuffering}),
    [](const ::testing::TestParamInfo<tMoveCase>& i) { return std::string(i.param.szName); });

TEST_F(DiskFile, OverlappedWritesReturnEveryBlockToThePool) {
  constexpr uint32_t kCache = 8192;
  cPool* oPool = MakeOverlapPool(kCache, 2);
  std::string s = rDir.sFile("overlapped.dat");
  std::string sData = sPattern(10 * kCache + 123);
  uint64_t iBytes = 0;
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, kCache, oPool, 0, kRW, CREATE_ALWAYS, &iBytes), 0);
  // Small and large writes mixed: several blocks go through the two buffers.
  ASSERT_EQ(rcWriteFile(o, sData.data(), 100), 0);
  ASSERT_EQ(rcWriteFile(o, sData.data() + 100, 5 * kCache), 0);
  ASSERT_EQ(rcWriteFile(o, sData.data() + 100 + 5 * kCache,
                        static_cast<uint32_t>(sData.size() - 100 - 5 * kCache)),
            0);
  // An overlapped file cannot be read by lines.
  {
    qmtest::tCaptureStream rOut(gOut);
    char sz[16];
    EXPECT_EQ(iGetsFile(o, sizeof sz, sz), -1);
    EXPECT_NE(rOut.sText().find("Error - 非同期I/O操作がサポートされていません。"), std::string::npos);
  }
  EXPECT_EQ(rcCancelIoFile(o), 0);
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sData);
  EXPECT_EQ(iBytes, sData.size());
  EXPECT_EQ(rcWaitForReturningAllItems(oPool), 0);
  EXPECT_EQ(oPool->iFree, 2);
  vPool(&oPool);
}

TEST_F(DiskFile, UnbufferedFilesEndExactlyAfterTheirData) {
  std::string s = rDir.sFile("direct.dat");
  std::string sData = sPattern(3 * 65536 + 777);
  cFile* o = nullptr;
  {
    qmtest::tCaptureStream rOut(gOut);
    ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, kFileNoBuffering), 0);
  }
  // An unaligned source goes through the cache.
  ASSERT_EQ(rcWriteFile(o, sData.data() + 1, static_cast<uint32_t>(sData.size() - 1)), 0);
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sData.substr(1));
}

TEST_F(DiskFile, WhereDirectIoIsRefusedTheFileIsBufferedWithAWarning) {
  // tmpfs takes O_DIRECT at open but names no alignment for it.
  if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no /dev/shm";
  std::string s = "/dev/shm/qmFileDirect" + std::to_string(getpid()) + ".dat";
  int fd = open(s.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  bool bAligned = pf::uDirectIoAlign(fd) != 0;
  close(fd);
  if (bAligned) {
    unlink(s.c_str());
    GTEST_SKIP() << "this tmpfs takes direct I/O";
  }
  std::string sData = sPattern(70000);
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, kFileNoBuffering), 0);
  EXPECT_NE(rOut.sText().find("Warning - FILE_FLAG_NO_BUFFERING is not supported here: " + s +
                              " is written with buffering."),
            std::string::npos)
      << rOut.sText();
  ASSERT_EQ(rcWriteFile(o, sData.data() + 3, 69997), 0);
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sData.substr(3));
  unlink(s.c_str());
}

TEST_F(DiskFile, AnExistingFileIsRefusedForCreateNew) {
  std::string s = rDir.sFile("exists.dat");
  vWriteWholeFile(s, "keep me");
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  EXPECT_EQ(MakeFile(&o, s, 65536, nullptr, 0, kRW, CREATE_NEW), kRcSysCall);
  vFile(&o);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x50 (00080)"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Error - ファイルの名前：" + s), std::string::npos) << sOut;
  EXPECT_EQ(qmtest::readFile(s), "keep me");
}

TEST_F(DiskFile, AReadOnlyFileIsRefusedForWriting) {
  std::string s = rDir.sFile("readonly.dat");
  vWriteWholeFile(s, "keep me", 0444);
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  EXPECT_EQ(MakeFile(&o, s, 65536), kRcSysCall);
  vFile(&o);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x5 (00005)"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Error - ファイルの名前：" + s), std::string::npos) << sOut;
  EXPECT_EQ(qmtest::readFile(s), "keep me");
  // Reading it is fine.
  ASSERT_EQ(MakeFile(&o, s, 65536, nullptr, 0, GENERIC_READ, OPEN_EXISTING), 0);
  vFile(&o);
}

TEST_F(DiskFile, AFileBeingWrittenIsNotSharedForWriting) {
  std::string s = rDir.sFile("shared.dat");
  cFile* o1 = nullptr;
  cFile* o2 = nullptr;
  ASSERT_EQ(MakeFile(&o1, s, 65536), 0);
  ASSERT_EQ(rcPutsFile(o1, "first writer"), 0);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(MakeFile(&o2, s, 65536), kRcSysCall);
  vFile(&o2);
  EXPECT_NE(rOut.sText().find("Code=0x20 (00032)"), std::string::npos) << rOut.sText();
  vFile(&o1);
  EXPECT_EQ(qmtest::readFile(s), "first writer");
}

TEST_F(DiskFile, AFullDeviceFailsTheBlockWriteWith112) {
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, "/dev/full", 4096, nullptr, 0, GENERIC_WRITE, OPEN_EXISTING), 0);
  std::string sData = sPattern(4096);
  EXPECT_EQ(rcWriteFile(o, sData.data(), 100), 0);  // cached
  EXPECT_EQ(rcWriteFile(o, sData.data(), 4096), kRcSysCall);
  vFile(&o);
  std::string sOut = rOut.sText();
  EXPECT_NE(sOut.find("Code=0x70 (00112)"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("Error - ファイルの名前：/dev/full"), std::string::npos) << sOut;
  EXPECT_NE(sOut.find("関数 rcWriteFile() が異常終了しました。"), std::string::npos) << sOut;
}

TEST_F(DiskFile, ASizeLimitFailsTheWriteAndTheTailAtCloseIsTheCaughtFailure) {
  std::string s = rDir.sFile("limit.dat");
  // In a child: the file size limit and the caught failure last for good.
  int iExit = iRunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {8200, 8200};
    setrlimit(RLIMIT_FSIZE, &rl);
    qmtest::tCaptureStream rOut(gOut);
    std::string sData = sPattern(20000);
    cFile* o = nullptr;
    if (MakeFile(&o, s, 8192) != 0) return 1;
    if (rcWriteFile(o, sData.data(), 8192) != 0) return 2;  // one block fits
    if (rcWriteFile(o, sData.data(), 8192) != kRcSysCall) return 3;
    if (rOut.sText().find("Code=0x70 (00112)") == std::string::npos) return 4;
    // A tail of 100 bytes does not fit either: the close records it as the
    // failed write it is (7), as every other write of the file is.
    if (rcWriteFile(o, sData.data(), 100) != 0) return 7;
    vFile(&o);
    cSingleton* oS = nullptr;
    if (rcSingleton(&oS) != 0) return 5;
    int iCaught = static_cast<int>(iGetException(oS));
    vSingleton(&oS);
    return iCaught == kRcWriteFailed ? 0 : 6;
  });
  EXPECT_EQ(iExit, 0);
}

TEST_F(DiskFile, AFullVolumeRefusesTheMappingWith61) {
  static const pf::tDiskOps kFull = {
      [](const char*, pf::tDiskSpace* p) {
        *p = pf::tDiskSpace{0, 1u << 30, 0, 4096};
        return 0;
      },
      [](int, uint64_t, uint64_t) { return ENOSPC; }};
  const pf::tDiskOps* pOld = pf::pSetDiskOps(&kFull);
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  cFileMapping* oMap = nullptr;
  std::string s = rDir.sFile("mapped.dat");
  EXPECT_EQ(rcMakeFileBase(&o, s.c_str(), kRW, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0, nullptr,
                           nullptr, 65536, 0, 1, &oMap),
            kRcNoSpace);
  vFile(&o);
  pf::pSetDiskOps(pOld);
  EXPECT_NE(rOut.sText().find("ディスクの空き領域が十分ではありません。"), std::string::npos)
      << rOut.sText();
}

TEST_F(DiskFile, TheMappingOptionWritesThroughTheMappingAndEndsAfterTheData) {
  std::string s = rDir.sFile("mapped.dat");
  std::string sData = sPattern(150000);
  cFile* o = nullptr;
  cFileMapping* oMap = nullptr;
  ASSERT_EQ(rcMakeFileBase(&o, s.c_str(), kRW, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0, nullptr,
                           nullptr, 65536, 0, 1, &oMap),
            0);
  ASSERT_NE(oMap, nullptr);
  ASSERT_NE(lpMemCpyMapping(oMap, sData.data(), 100000), nullptr);
  ASSERT_EQ(rcWriteFile(o, sData.data() + 100000, 50000), 0);  // through the mapping too
  EXPECT_EQ(iGetFileBytes(o), 150000u);
  {
    qmtest::tCaptureStream rOut(gOut);
    EXPECT_EQ(rcSetPointerFile(o, 0), kRcNotSupported);
  }
  vFile(&o);
  EXPECT_EQ(qmtest::readFile(s), sData);
}

TEST_F(DiskFile, AttributesAreUndefinedAndKeepOneWord) {
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, rDir.sFile("attr.dat"), 65536), 0);
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(o->rcSetAttrFile(o->oImpl, 7, 1234), 0);
  int64_t iValue = 0;
  EXPECT_EQ(o->rcGetAttrFile(o->oImpl, 9, &iValue), 0);
  EXPECT_EQ(iValue, 1234);
  EXPECT_EQ(rOut.sText(),
            "Warning - 未定義の属性: CFILEBASE 7\nWarning - 未定義の属性: CFILEBASE 9\n");
  uint32_t iRes = 99;
  EXPECT_EQ(o->rcWaitForFile(o->oImpl, 1, &iRes), 0);
  EXPECT_EQ(iRes, 0u);
  vFile(&o);
}

TEST_F(DiskFile, AFormattedTextLongerThanTheLineBufferIs26) {
  std::string s = rDir.sFile("long.txt");
  cFile* o = nullptr;
  ASSERT_EQ(MakeFile(&o, s, 4096), 0);
  std::string sLong(4096 + 262144, 'x');  // exactly the line buffer: no room for the terminator
  qmtest::tCaptureStream rOut(gOut);
  EXPECT_EQ(rcPrintFmtFile(o, "%s", sLong.c_str()), kRcOverrun);
  EXPECT_NE(rOut.sText().find("バッファ領域のオーバー・ランが発生しました。上限バイト数：266240"),
            std::string::npos);
  sLong.pop_back();
  EXPECT_EQ(rcPrintFmtFile(o, "%s", sLong.c_str()), 0);
  vFile(&o);
  EXPECT_EQ(iFileSize(s), static_cast<long long>(sLong.size()));
}

TEST_F(DiskFile, ALongFileNameIsRefusedWith15) {
  std::string s = rDir.sPath() + "/" + std::string(300, 'n');
  qmtest::tCaptureStream rOut(gOut);
  cFile* o = nullptr;
  EXPECT_EQ(MakeFile(&o, s, 65536), kRcLongFileName);
  vFile(&o);
  EXPECT_NE(rOut.sText().find("ファイル名が長すぎます。"), std::string::npos);
}

TEST(Console, TheConsoleCacheIsWrittenWhenFullAndAtClose) {
  qmtest::tScratch rDir;
  std::string s = rDir.sFile("stdout.txt");
  int iExit = iRunInChild([&] {
    int fd = open(s.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 1);
    close(fd);
    uint64_t iBytes = 0;
    cFile* o = nullptr;
    if (rcMakeAttachedConsole(&o, 0, 0, &iBytes, 0, 16) != 0) return 1;
    if (rcPutsFile(o, "0123456789") != 0) return 2;
    if (iFileSize(s) != 0) return 3;  // cached
    if (rcPrintFmtFile(o, "%s", "abcdefghij") != 0) return 4;
    if (iFileSize(s) != 16) return 5;  // one block out
    if (iGetFileBytes(o) != 20) return 6;
    {
      qmtest::tCaptureStream rOut(gOut);
      if (rcSetPointerFile(o, 0) != kRcNotSupported) return 7;
    }
    if (rcCloseConsole(&o) != 0 || o != nullptr) return 8;
    if (iFileSize(s) != 20) return 9;  // the rest at the close
    if (iBytes != 20) return 10;
    // A file released by vFile alone writes its rest too.
    if (rcMakeAttachedConsole(&o, 0, 0, &iBytes, 0, 16) != 0) return 11;
    if (rcPutsFile(o, "XY") != 0) return 12;
    vFile(&o);
    if (iFileSize(s) != 22) return 13;
    exit(0);
  });
  EXPECT_EQ(iExit, 0);
  EXPECT_EQ(qmtest::readFile(s), "0123456789abcdefghijXY");
}

// A standard output that refuses the cached rest (a full disk) at the close
// is the failed write of the output: rcCloseConsole gives the message naming
// STDOUT and 7; a file released by vFile alone marks the run failed with 7.
// Nothing is left for the exit handler to say.
TEST(Console, AFailedWriteAtCloseIsAFailedWriteOfTheRun) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("no /dev/full to fail the write");
  qmtest::tScratch rDir;
  std::string e = rDir.sFile("stderr.txt");
  int iExit = iRunInChild([&] {
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    dup2(fd, 1);
    close(fd);
    fd = open(e.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(fd, 2);
    close(fd);
    qmtest::tCaptureStream rOut(gOut);
    uint64_t iBytes = 0;
    cFile* o = nullptr;
    if (rcMakeAttachedConsole(&o, 0, 0, &iBytes, 0, 16) != 0) return 1;
    if (rcPutsFile(o, "0123456789") != 0) return 2;
    if (rcCloseConsole(&o) != kRcWriteFailed || o != nullptr) return 3;
    const std::string sOut = rOut.sText();
    if (sOut.find("Code=0x70 (00112)") == std::string::npos) return 4;
    if (sOut.find("Error - ファイルの名前：STDOUT\n") == std::string::npos) return 5;
    cSingleton* oS = nullptr;
    if (rcSingleton(&oS) != 0) return 6;
    if (iGetException(oS) != 0) return 7;  // the caller has the failure
    if (rcMakeAttachedConsole(&o, 0, 0, &iBytes, 0, 16) != 0) return 8;
    if (rcPutsFile(o, "0123456789") != 0) return 9;
    vFile(&o);
    int iCaught = static_cast<int>(iGetException(oS));
    vSingleton(&oS);
    if (iCaught != kRcWriteFailed) return 10;
    exit(0);
  });
  EXPECT_EQ(iExit, 0);
  EXPECT_EQ(qmtest::readFile(e), "") << "the exit handler had nothing left to write";
}

}  // namespace
