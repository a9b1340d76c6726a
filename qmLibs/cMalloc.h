/*
** cMalloc: the counted allocator of the process object. Allocations,
** reallocations and frees run under the allocator's lock and are counted; the
** counts are written to the trace at exit. The three operations have the
** shape of the client library's memory callbacks (context first), so they
** are handed to the environment creation unchanged with the allocator as the
** context, and the client library's traffic is counted too.
**
** Ownership: the process object creates the allocator as its first member and
** frees it at exit (vMalloc), after vShowStatsMalloc has written the counts.
** Blocks from pvMallocCnt/pvReallocCnt are freed with vFreeCnt.
** Thread-safety: every operation may run on any thread. The C library's
** allocator is thread-safe, so the calls are not serialised: each thread
** counts in one of several cache-line-sized shards of atomic 32-bit
** counters, and a count is the sum of the shards (exact under any
** interleaving; it wraps at 2^32). Threads allocate side by side.
*/
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

enum { kMallocShards = 16 };

struct alignas(64) tMallocShard {
  std::atomic<uint32_t> iMallocCnt;   // calls of pvMallocCnt, failed ones included
  std::atomic<uint32_t> iReallocCnt;  // calls of pvReallocCnt
  std::atomic<uint32_t> iFreeCnt;     // blocks freed by vFreeCnt
};

struct cMalloc {
  tMallocShard aShards[kMallocShards];
};

// The three counts (sums over the shards).
uint32_t iMallocCount(const cMalloc* oMalloc);
uint32_t iReallocCount(const cMalloc* oMalloc);
uint32_t iFreeCount(const cMalloc* oMalloc);

// Allocates the record, counts 0. No memory: the no-memory message, the
// abnormal-end line and 5.
rc_t rcMalloc(cMalloc** oNew);
// Frees the record, clears *oObj (null does nothing).
void vMalloc(cMalloc** oObj);

// A zero-filled block of iSize bytes, or null (no message: the caller
// reports). Counted whether or not it succeeds. oMalloc is a cMalloc*.
void* pvMallocCnt(void* oMalloc, size_t iSize);
// The moved or grown block, or null (the old block then stays valid).
void* pvReallocCnt(void* oMalloc, void* pvPtr, size_t iSize);
// Frees pvPtr and counts it; a null pvPtr is not counted; a null oMalloc
// does nothing.
void vFreeCnt(void* oMalloc, void* pvPtr);

// Writes the three counts to the trace of oObj (tag "Stat").
void vShowStatsMalloc(cMalloc* oMalloc, cSingleton* oObj);
