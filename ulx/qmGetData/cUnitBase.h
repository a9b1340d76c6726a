/*
** cUnitBase: what serves every unload unit besides its own record: the
** pooled I/O buffer cIoBuffer (column records, fetched rows, formatted
** output; lent to one unit at a time by the pool "cIoBuffer" and reused by
** the next), the timing record cUnitBase that the unit's creator keeps and
** prints to the trace, and the unit's two console lines, the progress line
** while it fetches and the statistics line when it ends.
**
** Ownership: rcIoBuffer / vIoBuffer (also the pool's item constructor and
** destructor); rcUnitBase makes a record the caller frees with
** vUnitBaseFree after vPrintUnitBase.
** Thread-safety: a buffer belongs to one unit at a time; the console lines
** are printed in one call under the console lock; the timing record is
** written by the unit's worker and read by its creator after the unit ended.
*/
#pragma once
#include <cstdarg>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cVector;
struct cSingleton;
struct cUnLoadUnit;

struct cIoBuffer {
  cSingleton* oSingleton;
  uint32_t iRecSize;
  uint32_t iBulkSize;
  uint32_t iFeedback;
  cVector* poColAttr;  // column records
  cVector* poRowData;  // fetched rows
  cVector* poBuf;      // the memory behind the output cache
};

struct cUnitBase {
  cSingleton* oSingleton;
  uint32_t iThreadId;
  uint32_t iArraySize;
  uint64_t iRows;
  uint64_t iElapsedUsec;
  uint64_t iBytes;
};

// Makes a buffer of three vectors of that record size, bulk and feedback
// interval (both sizes non-zero, asserted). 5 no memory.
rc_t rcIoBuffer(cIoBuffer** oNew, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback);
// The pool's item constructor: apvArgs[0..2] point at the three uint32_t
// values (record size, bulk, feedback).
rc_t rcIoBufferPool(void** ppvNew, void* const* apvArgs);
// Frees the vectors and the record; clears the pointer (void** for the pool).
void vIoBuffer(void** ppvObj);
// The three vectors of the buffer.
void vGetIoBufferVectors(cIoBuffer* oObj, cVector** poColAttr, cVector** poRowData,
                         cVector** poBuf);
// Adds the capacity in bytes of the three vectors to *piBytes.
void vAddIoBufferSize(const cIoBuffer* oObj, uint64_t* piBytes);

// A zero-filled timing record; 5 no memory.
rc_t rcUnitBase(cUnitBase** oNew);
void vUnitBaseFree(cUnitBase** oObj);
// The trace line "[label][thread] array:rows:seconds:bytes: at "title"."
void vPrintUnitBase(const cUnitBase* oObj, const char* szLabel, cSingleton* oProc,
                    const char* szTitle);

// The least time between two progress lines of a unit on a terminal: the
// line rewrites itself, and more than ten a second no one can read. It is
// also the unit's gap between two progress calls (tStmtSpec), so that the
// callback, under the console lock, runs at most ten times a second.
constexpr int64_t kProgressGapTerminalUsec = 100000;

// The statement call's progress and completion callbacks of a unit
// (oContainer is the unit). See cOciStmt.h for the argument lists.
rc_t vPrintUnitProgress(void* oContainer, va_list ap);
rc_t vPrintUnitStats(void* oContainer, va_list ap);
// The statistics line's text: tag, rows r, elapsed t (microseconds), bytes
// b and whether the unit ended normally; into szOut (iOut bytes); returns
// its length.
int iFormatUnitStats(char* szOut, size_t iOut, const char* szTag, uint64_t r, uint64_t t,
                     uint64_t b, bool bComplete);
