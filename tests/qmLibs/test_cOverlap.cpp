// Overlap blocks: aligned buffers, optional events, and their pools.
#include "qmLibs/cOverlap.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/pfMap.h"
#include "qmLibs/cEvent.h"
#include "qmLibs/cPool.h"

namespace {

TEST(COverlap, BlockWithBufferAndEvent) {
  cOverlap* o = nullptr;
  ASSERT_EQ(rcOverlap(&o, 65536, 1), 0);
  ASSERT_NE(o->pvBuffer, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(o->pvBuffer) % pf::uAllocationGranularity(), 0u);
  EXPECT_EQ(o->iBufferSize, 65536u);
  // Index 65535 is the last of the 65536 bytes, so this read shows that the buffer is usable and
  // zero to its very end.
  EXPECT_EQ(static_cast<unsigned char*>(o->pvBuffer)[65535], 0);
  ASSERT_NE(o->rOverlapped.hEvent, nullptr);
  EXPECT_EQ(o->bEvent, 1u);
  // hEvent holds a pointer to a cEvent, hence the cast before its fields can be read.
  EXPECT_EQ(static_cast<cEvent*>(o->rOverlapped.hEvent)->bManualReset, 1u);
  // The record is where the block starts: a completion finds its block.
  EXPECT_EQ(static_cast<void*>(&o->rOverlapped), static_cast<void*>(o));
  vOverlap(&o);
  EXPECT_EQ(o, nullptr);
}

TEST(COverlap, SizeZeroHasNoBufferAndFlagZeroNoEvent) {
  cOverlap* o = nullptr;
  ASSERT_EQ(rcOverlap(&o, 0, 0), 0);
  EXPECT_EQ(o->pvBuffer, nullptr);
  EXPECT_EQ(o->rOverlapped.hEvent, nullptr);
  EXPECT_EQ(o->bEvent, 0u);
  vOverlap(&o);
}

TEST(COverlap, PoolOfBlocksSumsItsBytes) {
  cPool* oPool = nullptr;
  // Four items, then two constructor arguments carried as pointer-sized integers: buffer size 8192
  // and event flag 0.
  ASSERT_EQ(rcPool(&oPool, "cC1021:OverlapPool", rcOverlapPool, vOverlapPool, 4, 2,
                   reinterpret_cast<void*>(static_cast<intptr_t>(8192)),
                   reinterpret_cast<void*>(static_cast<intptr_t>(0))),
            0);
  uint64_t iTotal = 0;
  // The visit waits until every item is back in the pool, so it runs before the pop below; four
  // blocks of 8192 bytes give 32768.
  EXPECT_EQ(rcManipItemPool(oPool, rcSumUpBytesOverlap, &iTotal), 0);
  EXPECT_EQ(iTotal, 4u * 8192);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(oPool, &pv), 0);
  EXPECT_EQ(static_cast<cOverlap*>(pv)->iBufferSize, 8192u);
  EXPECT_EQ(static_cast<cOverlap*>(pv)->rOverlapped.hEvent, nullptr);
  // The block must go back first: ending the pool shrinks it to 0, which waits for items still
  // held.
  ASSERT_EQ(rcPushPoolItem(oPool, pv), 0);
  vPool(&oPool);
}

}  // namespace
