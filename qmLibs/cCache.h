/*
** cCache: an in-memory output buffer with the six buffer operations through
** which the unload engine formats its rows (position, base, skip, fill, copy,
** formatted write); also the write cache of disk files. cFileMapping offers
** the same six operations over a mapped view of the data file; the unload
** engine keeps whichever set it chose in its output record, so both sets
** take the buffer object as an untyped first argument.
**
** Room: every operation checks that it fits between 0 and the capacity. One
** that does not writes nothing, leaves the position as it was, prints the
** overrun message and records 26 in rcFault (kept until rcResetCache); fill
** and copy then return null and the formatted write -1.
**
** Ownership: rcCache makes a cache with its own block; rcResetCache may point
** it at a caller's block (not owned); vCache frees an owned block and the
** record. Thread-safety: none; each unit owns its cache.
*/
#pragma once
#include <cstdarg>
#include <cstdint>

#include "qmLibs/qmBase.h"

// The six buffer operations, as the unload engine keeps them.
typedef uint64_t (*tBufPosFnc)(void* oBuf);
typedef void* (*tBufBaseFnc)(void* oBuf);
typedef void (*tBufSkipFnc)(void* oBuf, int64_t n);
typedef void* (*tBufFillFnc)(void* oBuf, int c, uint64_t n);
typedef void* (*tBufCopyFnc)(void* oBuf, const void* pvSrc, uint64_t n);
typedef int (*tBufPrintFnc)(void* oBuf, const char* szFmt, ...) QM_PRINTF(2, 3);

// The longest text of one formatted write (bytes, terminator excluded).
enum { kMaxFormattedWrite = 65535 };

struct cCache {
  char* lpBase;
  uint64_t iPos;   // fill position
  uint64_t iMax;   // capacity, at least 1
  uint32_t bOwner; // 1 when the cache allocated lpBase
  rc_t rcFault;    // 26 once an operation did not fit
};

// A zero-filled owned block of iSize bytes (1 for 0); position 0. No memory:
// 5 and *oNew null.
rc_t rcCache(cCache** oNew, uint64_t iSize);
// Frees an owned block; capacity iSize (1 for 0); uses pvBlock without owning
// it, or allocates a zero-filled owned block when pvBlock is null; position 0
// and no fault.
rc_t rcResetCache(cCache* oObj, uint64_t iSize, void* pvBlock);
// Frees an owned block and the record, clears *oObj (null does nothing).
void vCache(cCache** oObj);

// 1: the fill position.
uint64_t iGetPosCache(void* oObj);
// 2: the base address.
void* lpGetBufCache(void* oObj);
// 3: moves the position by n (negative: back); never before 0 nor past the
// capacity.
void vSkipCache(void* oObj, int64_t n);
// 4 and 5: write n bytes at the position and advance; the address just after
// them, or null when they do not fit.
void* lpMemSetCache(void* oObj, int c, uint64_t n);
void* lpMemCpyCache(void* oObj, const void* pvSrc, uint64_t n);
// 6: formats at the position (at most kMaxFormattedWrite bytes) and
// advances; the text's length, or -1 when it is longer or does not fit.
int iPrintFmtCache(void* oObj, const char* szFmt, ...) QM_PRINTF(2, 3);
