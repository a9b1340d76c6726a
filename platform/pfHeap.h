/*
** The thresholds of the process's heap: how big a block is mapped on its own,
** and how much free memory a heap keeps before it gives its top back to the
** system. Used once at the start of ulx (iUlxMain).
**
** Linux choice: glibc maps each block from 128 KB up on its own and gives a
** heap's top back as soon as 128 KB lie free there (raising both only after
** a mapped block is freed). A thread that takes and frees a block the size of
** a value per row (a LOB value file's write cache, the client's copy of a
** fetched value) then has the kernel unmap and fault in pages per row, and
** each unmap stops every core the process runs on: with eight LOB readers
** the fetching thread lost much of its time so. The program therefore
** takes blocks below kHeapMapThreshold from its heaps and gives a heap's top
** back only once kHeapTrimThreshold lie free there. A block of a big value
** (a 100 MB LOB) is still mapped and unmapped on its own: the peak memory
** does not grow with the size of a value, and at most kHeapTrimThreshold per
** heap is kept beyond what was in use.
**
** Thread-safety: may be called at any time; meant for the start, before the
** threads that allocate exist.
*/
#pragma once
#include <cstddef>

namespace pf {

// Blocks from this size up are mapped on their own.
inline constexpr size_t kHeapMapThreshold = size_t{4} << 20;
// A heap gives its top back once this much lies free there.
inline constexpr size_t kHeapTrimThreshold = size_t{8} << 20;

// Sets both thresholds for the process. False when the allocator refused
// (a replaced allocator, as a sanitizer's, may take neither).
bool bKeepFreedHeap();

}  // namespace pf
