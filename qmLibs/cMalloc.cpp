/*
** The counted allocator (see cMalloc.h).
*/
#include "qmLibs/cMalloc.h"

#include <cstdlib>
#include <new>

#include "qmLibs/cSingleton.h"

// Wraps calloc, realloc and free and counts the calls in per-thread shards of the allocator
// object. Each thread adds to one shard, and the count functions sum over all shards when asked.
// The object must exist before the first counted call and outlive the last one.
rc_t rcMalloc(cMalloc** oNew) {
  assert(oNew != nullptr && "oNew");
  *oNew = new (std::nothrow) cMalloc();
  if (*oNew == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  return kRcOk;
}

void vMalloc(cMalloc** oObj) {
  assert(oObj != nullptr && "oObj");
  delete *oObj;
  *oObj = nullptr;
}

namespace {

std::atomic<uint32_t> gNextShard{0};

// The calling thread's shard: threads are spread over the shards in the
// order they first count, so that they do not share a cache line.
inline tMallocShard* pShard(void* oMalloc) {
  // Chosen once per thread and used for every allocator object. Threads beyond kMallocShards wrap
  // round and share a shard, so the counters must be atomic.
  thread_local uint32_t iShard = gNextShard.fetch_add(1, std::memory_order_relaxed) % kMallocShards;
  return &static_cast<cMalloc*>(oMalloc)->aShards[iShard];
}

template <std::atomic<uint32_t> tMallocShard::*pCount>
uint32_t iSum(const cMalloc* o) {
  uint32_t n = 0;
  // Relaxed loads give no common snapshot: while other threads allocate, the sum is approximate.
  for (const tMallocShard& s : o->aShards) n += (s.*pCount).load(std::memory_order_relaxed);
  return n;
}

}  // namespace

uint32_t iMallocCount(const cMalloc* o) { return iSum<&tMallocShard::iMallocCnt>(o); }
uint32_t iReallocCount(const cMalloc* o) { return iSum<&tMallocShard::iReallocCnt>(o); }
uint32_t iFreeCount(const cMalloc* o) { return iSum<&tMallocShard::iFreeCnt>(o); }

void* pvMallocCnt(void* oMalloc, size_t iSize) {
  assert(oMalloc != nullptr && "oMalloc");
  // Counted before the attempt, so failed requests are included. The block comes back zeroed.
  pShard(oMalloc)->iMallocCnt.fetch_add(1, std::memory_order_relaxed);
  return calloc(1, iSize);
}

void* pvReallocCnt(void* oMalloc, void* pvPtr, size_t iSize) {
  assert(oMalloc != nullptr && "oMalloc");
  pShard(oMalloc)->iReallocCnt.fetch_add(1, std::memory_order_relaxed);
  // Bytes gained by growing are not zeroed, and on failure the old block remains valid and owned
  // by the caller.
  return realloc(pvPtr, iSize);
}

void vFreeCnt(void* oMalloc, void* pvPtr) {
  // Null pointers are not counted, so frees match blocks really released.
  if (oMalloc == nullptr || pvPtr == nullptr) return;
  free(pvPtr);
  pShard(oMalloc)->iFreeCnt.fetch_add(1, std::memory_order_relaxed);
}

void vShowStatsMalloc(cMalloc* oMalloc, cSingleton* oObj) {
  assert(oMalloc != nullptr && "oMalloc");
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Malloc", iMallocCount(oMalloc));
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Realloc", iReallocCount(oMalloc));
  iTraceA(oObj, "[%s] %15s: %9u\n", "Stat", "Free", iFreeCount(oMalloc));
}
