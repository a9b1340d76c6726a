// The fronts of the file family over a recording fake implementation: each
// front calls its slot with oImpl and the caller's arguments, passes the
// slot's result up, and an rc front adds its own abnormal-end line.
#include "qmLibs/cFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
rc_t FakePrintFmt(void* o, const char* szFormat, va_list ap) {
  char sz[128];
  vsnprintf(sz, sizeof sz, szFormat, ap);
  Fake(o)->sLog += std::string("fmt ") + sz + ";";
  return Fake(o)->rc;
}
rc_t FakePuts(void* o, const char* sz) {
  Fake(o)->sLog += std::string("puts ") + sz + ";";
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
  void SetUp() override {
    fpOut = tmpfile();
    ASSERT_NE(fpOut, nullptr);
    fpSaved = gOut;
    gOut = fpOut;
    ASSERT_EQ(rcGetInstance(&oFile), 0);
    oFile->oImpl = &rFake;
    oFile->lpGetFilename = FakeName;
    oFile->iGetFileBytes = FakeBytes;
    oFile->rcSetPointerFile = FakeSetPointer;
    oFile->rcPrintFmtFile = FakePrintFmt;
    oFile->rcPutsFile = FakePuts;
    oFile->rcWriteFile = FakeWrite;
    oFile->rcCancelIoFile = FakeCancel;
    oFile->iGetsFile = FakeGets;
    oFile->vDestructor = FakeDestroy;
    rFake.pbDestroyed = &bDestroyed;
  }
  void TearDown() override {
    vFile(&oFile);
    gOut = fpSaved;
    fclose(fpOut);
  }
  std::string Printed() {
    fflush(fpOut);
    rewind(fpOut);
    std::string s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fpOut)) > 0) s.append(buf, n);
    return s;
  }
  FILE* fpOut = nullptr;
  FILE* fpSaved = nullptr;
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
            "seek 70000 0 null;fmt a=7;puts text;write bytes;cancel;gets;");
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
