/*
** cOverlap: one overlap block, an overlapped-I/O record with an optional
** event and an optional sector-aligned buffer. Pools of them ("cC1021:
** OverlapPool", "cArrayedLobs:OverlapPool", and the pool a disk file is
** given) supply the buffers of overlapped writes.
**
** Ownership: rcOverlap makes a block, vOverlap frees it (also a partly made
** one). While a block carries a write, the issuing file owns it and keeps
** the block itself in rOverlapped.hEvent, so that the completion finds it.
** Thread-safety: a block belongs to whoever took it from its pool.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

// The overlapped-I/O record (the layout of the platform's OVERLAPPED).
struct tOverlapped {
  uint64_t iInternal;      // status of the I/O
  uint64_t iInternalHigh;  // bytes transferred
  uint32_t iOffset;        // file offset, low and high halves
  uint32_t iOffsetHigh;
  void* hEvent;            // the block's cEvent, or the block during a write
};

struct cOverlap {
  tOverlapped rOverlapped;  // first: a completion's record is its block
  cSingleton* oSingleton;
  void* pvBuffer;           // aligned; null for size 0
  void* pvRaw;              // the allocation behind pvBuffer
  uint32_t iBufferSize;
  uint32_t bEvent;          // 1 when rOverlapped.hEvent is an event of ours
  void* oFile;              // the issuing file while a write is in flight
};

// Makes a block with a zero-filled buffer of iBufferSize bytes aligned to
// the allocation granularity (none for 0) and, with bEvent, a manual-reset
// unsignalled event. On failure *oNew keeps the partly made block.
rc_t rcOverlap(cOverlap** oNew, uint32_t iBufferSize, uint32_t bEvent);
// Item constructor of overlap pools: buffer size from the first argument,
// event flag from the second (both integers passed as pointer-sized words).
rc_t rcOverlapPool(void** ppvNew, void* const* apvArgs);
// Frees a block: its own event, the buffer, the record; clears *oObj.
void vOverlap(cOverlap** oObj);
// Item destructor of overlap pools.
void vOverlapPool(void** ppvObj);
// A pool visit (rcManipItemPool) that adds the block's buffer size to the
// uint64_t at piTotal; always 0.
rc_t rcSumUpBytesOverlap(void* pvBlock, void* piTotal);
