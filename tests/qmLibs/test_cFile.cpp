// The fronts of the file family over a recording fake implementation: each
// front calls its slot with oImpl and the caller's arguments, passes the
// slot's result up, and an rc front adds its own abnormal-end line; the
// write fronts format and check the limit before the one write slot.
#include "qmLibs/cFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qmTestKit.h"

namespace {

struct tFake {
  std::string sLog;  // what the slots saw
  rc_t rc = 0;       // what the rc slots return
  bool* pbDestroyed = nullptr;
};

tFake* Fake(void* o) { return static_cast<tFake*>(o); }

const char* FakeName(void*) { return "fake.txt"; }
uint64_t FakeBytes(void*) { return 42; }
rc_t FakeSetPointer(void* o, int64_t iPos, uint32_t iMethod, uint64_t* piNew) {
  char sz[64];
  snprintf(sz, sizeof sz, "seek %lld %u %s;", static_cast<long long>(iPos), iMethod,
           piNew == nullptr ? "null" : "out");
  Fake(o)->sLog += sz;
  return Fake(o)->rc;
}
rc_t FakeWrite(void* o, const void* s, uint32_t n) {
  Fake(o)->sLog += "write " + std::string(static_cast<const char*>(s), n) + ";";
  return Fake(o)->rc;
}
rc_t FakeCancel(void* o) {
  Fake(o)->sLog += "cancel;";
  return Fake(o)->rc;
}
int32_t FakeGets(void* o, uint32_t iSize, char* sz) {
  snprintf(sz, iSize, "line\n");
  Fake(o)->sLog += "gets;";
  return static_cast<int32_t>(strlen(sz));
}
void FakeDestroy(void** po) {
  tFake* f = Fake(*po);
  *f->pbDestroyed = true;
  *po = nullptr;
}

// Captures what the fronts print to gOut.
class FileFronts : public ::testing::Test {
 protected:
  static constexpr uint32_t kLimit = 20000;  // more than a line formatted on the stack
  void SetUp() override {
    ASSERT_EQ(rcGetInstance(&oFile), 0);
    oFile->oImpl = &rFake;
    oFile->lpGetFilename = FakeName;
    oFile->iGetFileBytes = FakeBytes;
    oFile->rcSetPointerFile = FakeSetPointer;
    oFile->iFmtLimit = kLimit;
    oFile->rcWriteFile = FakeWrite;
    oFile->rcCancelIoFile = FakeCancel;
    oFile->iGetsFile = FakeGets;
    oFile->vDestructor = FakeDestroy;
    rFake.pbDestroyed = &bDestroyed;
  }
  void TearDown() override {
    vFile(&oFile);
  }
  std::string Printed() { return oOut.sText(); }
  qmtest::tCaptureStream oOut{gOut};
  cFile* oFile = nullptr;
  tFake rFake;
  bool bDestroyed = false;
};

TEST_F(FileFronts, EachFrontCallsItsSlotWithTheArguments) {
  EXPECT_STREQ(lpGetFilename(oFile), "fake.txt");
  EXPECT_EQ(iGetFileBytes(oFile), 42u);
  EXPECT_EQ(rcSetPointerFile(oFile, 70000), 0);
  EXPECT_EQ(rcPrintFmtFile(oFile, "%s=%d", "a", 7), 0);
  EXPECT_EQ(rcPutsFile(oFile, "text"), 0);
  EXPECT_EQ(rcWriteFile(oFile, "bytes!", 5), 0);
  EXPECT_EQ(rcCancelIoFile(oFile), 0);
  char sz[16];
  EXPECT_EQ(iGetsFile(oFile, sizeof sz, sz), 5);
  EXPECT_STREQ(sz, "line\n");
  // The move front always moves from the start and asks for no position.
  EXPECT_EQ(rFake.sLog,
            "seek 70000 0 null;write a=7;write text;write bytes;cancel;gets;");
  EXPECT_EQ(Printed(), "");
}

TEST_F(FileFronts, AFailingSlotPassesItsCodeUpWithTheFrontsAbnormalEnd) {
  rFake.rc = kRcOverrun;
  EXPECT_EQ(rcPrintFmtFile(oFile, "%d", 1), kRcOverrun);
  EXPECT_EQ(rcPutsFile(oFile, "x"), kRcOverrun);
  EXPECT_EQ(rcWriteFile(oFile, "x", 1), kRcOverrun);
  EXPECT_EQ(rcSetPointerFile(oFile, 1), kRcOverrun);
  EXPECT_EQ(rcCancelIoFile(oFile), kRcOverrun);
  std::string s = Printed();
  for (const char* szFunc : {"rcPrintFmtFile", "rcPutsFile", "rcWriteFile", "rcSetPointerFile",
                             "rcCancelIoFile"}) {
    std::string sLine = std::string("関数 ") + szFunc + "() が異常終了しました。(qmLibs/cFile.cpp-";
    EXPECT_NE(s.find(sLine), std::string::npos) << szFunc << " in\n" << s;
  }
}

TEST_F(FileFronts, AFormattedWriteUpToTheLimitIsWrittenWholeALongerOneNotAtAll) {
  const std::string sLong(kLimit - 1, 'x');  // the limit counts the terminator
  EXPECT_EQ(rcPrintFmtFile(oFile, "%s", sLong.c_str()), 0);
  EXPECT_EQ(rFake.sLog, "write " + sLong + ";");
  rFake.sLog.clear();
  EXPECT_EQ(rcPrintFmtFile(oFile, "%sy", sLong.c_str()), kRcOverrun);
  EXPECT_EQ(rFake.sLog, "") << "nothing reaches the slot";
  std::string s = Printed();
  EXPECT_NE(s.find("Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：20000\n"), std::string::npos) << s;
  EXPECT_NE(s.find("関数 rcPrintFmtFile() が異常終了しました。"), std::string::npos) << s;
}

TEST_F(FileFronts, vFileDestroysTheImplementationAndClearsThePointer) {
  vFile(&oFile);
  EXPECT_TRUE(bDestroyed);
  EXPECT_EQ(oFile, nullptr);
}

TEST(File, vFileOnANullPointerDoesNothing) {
  cFile* o = nullptr;
  vFile(&o);
  EXPECT_EQ(o, nullptr);
}

TEST(File, rcGetInstanceGivesAClearedRecord) {
  cFile* o = nullptr;
  ASSERT_EQ(rcGetInstance(&o), 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->oImpl, nullptr);
  EXPECT_EQ(o->rcGetAttrFile, nullptr);
  EXPECT_EQ(o->vDestructor, nullptr);
  vFile(&o);  // a record without a destructor is freed all the same
  EXPECT_EQ(o, nullptr);
}

}  // namespace
