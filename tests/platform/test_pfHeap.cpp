// The heap's thresholds of the programs: a block of a few MB comes from the
// heap, not from a mapping of its own, and freeing it keeps the heap's top
// for the next block instead of giving it back to the system.
#include "platform/pfHeap.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_OWN_ALLOCATOR 1
#endif
#endif

#ifndef QM_OWN_ALLOCATOR
// The blocks are kept here so that the compiler cannot drop a malloc and
// free pair whose block nothing else sees.
char* volatile gpBlock = nullptr;

// (A sanitizer's allocator takes neither threshold: not run there.)
TEST(PfHeap, BlocksBelowTheMapThresholdAreKeptInTheHeap) {
  ASSERT_TRUE(pf::bKeepFreedHeap());
  // Bigger than glibc's own first thresholds (128 KB), below ours.
  const size_t aiSize[] = {size_t{200} << 10, size_t{1} << 20, pf::kHeapMapThreshold - (size_t{64} << 10)};
  for (size_t iSize : aiSize) {
    struct mallinfo2 before = mallinfo2();
    char* p = static_cast<char*>(malloc(iSize));
    gpBlock = p;
    ASSERT_NE(p, nullptr);
    memset(p, 1, iSize);
    struct mallinfo2 held = mallinfo2();
    EXPECT_EQ(held.hblks, before.hblks) << iSize << " bytes were mapped on their own";
    free(p);
    struct mallinfo2 after = mallinfo2();
    // The freed block stays with the heap (its top is not given back).
    EXPECT_GE(after.arena, held.arena) << iSize;
    EXPECT_GE(after.fordblks, before.fordblks + iSize / 2) << iSize;
  }
  // A block above the threshold is still mapped on its own and unmapped when
  // freed: a big value does not stay in the heap.
  struct mallinfo2 before = mallinfo2();
  char* p = static_cast<char*>(malloc(pf::kHeapMapThreshold * 2));
  gpBlock = p;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mallinfo2().hblks, before.hblks + 1);
  free(p);
  EXPECT_EQ(mallinfo2().hblks, before.hblks);
}
#endif

}  // namespace
