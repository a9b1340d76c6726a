// The in-memory unload buffer: the six buffer operations and their room
// checks (a write that does not fit is refused with 26 and writes nothing).
#include "qmLibs/cCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string sContent(cCache* o) { return std::string(o->lpBase, o->iPos); }

TEST(CCache, SizeZeroHasCapacityOne) {
  cCache* o = nullptr;
  ASSERT_EQ(rcCache(&o, 0), 0);
  EXPECT_EQ(o->iMax, 1u);
  EXPECT_EQ(o->iPos, 0u);
  EXPECT_EQ(o->bOwner, 1u);
  EXPECT_EQ(o->lpBase[0], '\0');
  vCache(&o);
  EXPECT_EQ(o, nullptr);
}

TEST(CCache, TheSixOperations) {
  cCache* o = nullptr;
  ASSERT_EQ(rcCache(&o, 64), 0);
  tBufPosFnc fnPos = iGetPosCache;
  tBufBaseFnc fnBase = lpGetBufCache;
  tBufSkipFnc fnSkip = vSkipCache;
  tBufFillFnc fnFill = lpMemSetCache;
  tBufCopyFnc fnCopy = lpMemCpyCache;
  tBufPrintFnc fnPrint = iPrintFmtCache;
  EXPECT_EQ(fnBase(o), o->lpBase);
  char* p = static_cast<char*>(fnCopy(o, "abc", 3));
  EXPECT_EQ(p, o->lpBase + 3);
  p = static_cast<char*>(fnFill(o, '-', 2));
  EXPECT_EQ(p, o->lpBase + 5);
  EXPECT_EQ(fnPrint(o, "%s=%05d|", "n", 42), 8);
  EXPECT_EQ(fnPos(o), 13u);
  EXPECT_EQ(sContent(o), "abc--n=00042|");
  // A record-length prefix: reserve, write, go back, fill it in, go forward.
  uint64_t iStart = fnPos(o);
  fnSkip(o, 4);
  fnCopy(o, "data", 4);
  fnSkip(o, -8);
  fnPrint(o, "%04d", 4);
  fnSkip(o, 4);
  EXPECT_EQ(fnPos(o), iStart + 8);
  EXPECT_EQ(sContent(o), "abc--n=00042|0004data");
  EXPECT_EQ(o->rcFault, 0);
  vCache(&o);
}

TEST(CCache, WritesThatDoNotFitAreRefusedWith26) {
  cCache* o = nullptr;
  ASSERT_EQ(rcCache(&o, 8), 0);
  // A guard byte past the block would show a write beyond it; use a block
  // of ours with guard bytes around the capacity.
  char aBlock[16];
  memset(aBlock, '#', sizeof aBlock);
  ASSERT_EQ(rcResetCache(o, 8, aBlock), 0);
  EXPECT_EQ(o->bOwner, 0u);
  ASSERT_NE(lpMemCpyCache(o, "12345", 5), nullptr);
  struct {
    const char* szWhat;
    bool bRefused;
  } cases[] = {
      {"copy 4", lpMemCpyCache(o, "6789", 4) == nullptr},
      {"fill 4", lpMemSetCache(o, 'x', 4) == nullptr},
      {"print 4", iPrintFmtCache(o, "%s", "abcd") == -1},
      {"skip 4", (vSkipCache(o, 4), o->iPos == 5)},
      {"skip -6", (vSkipCache(o, -6), o->iPos == 5)},
  };
  for (auto& c : cases) EXPECT_TRUE(c.bRefused) << c.szWhat;
  EXPECT_EQ(o->rcFault, 26);
  EXPECT_EQ(o->iPos, 5u);
  EXPECT_EQ(std::string(aBlock, 16), std::string("12345###########"));
  // What fits exactly still goes in.
  EXPECT_EQ(iPrintFmtCache(o, "%d", 678), 3);
  EXPECT_EQ(std::string(aBlock, 16), std::string("12345678########"));
  EXPECT_EQ(lpMemSetCache(o, 'z', 0), aBlock + 8);
  // A reset clears the fault and takes an owned block again.
  ASSERT_EQ(rcResetCache(o, 4, nullptr), 0);
  EXPECT_EQ(o->rcFault, 0);
  EXPECT_EQ(o->bOwner, 1u);
  EXPECT_EQ(o->iMax, 4u);
  vCache(&o);
}

TEST(CCache, FormattedWritesAreBoundedTo65535Bytes) {
  cCache* o = nullptr;
  ASSERT_EQ(rcCache(&o, 200000), 0);
  std::string sLong(65535, 'a');
  EXPECT_EQ(iPrintFmtCache(o, "%s", sLong.c_str()), 65535);
  EXPECT_EQ(iPrintFmtCache(o, "%s!", sLong.c_str()), -1);
  EXPECT_EQ(o->iPos, 65535u);
  EXPECT_EQ(o->rcFault, 26);
  vCache(&o);
}

}  // namespace
