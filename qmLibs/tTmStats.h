/*
** tTmStats: numbered timing slots on the high-resolution counter. Each slot
** sums the elapsed time of start/stop pairs over all threads and counts the
** starts; each thread pairs its own starts and stops. The process object owns
** one with ten slots and writes its report to the trace at exit; any module
** may make its own.
**
** Every thread keeps its own times and counts (an entry of its own, found
** again through a small per-thread cache), so that timing a fetch on eight
** threads at once takes no shared lock: the totals are summed over the
** threads' entries when read.
**
** Ownership: rcTmInitial makes the record (it takes a reference to the
** process object), rcTmFinal frees it with every thread's entry.
** Thread-safety: start, stop and the elapsed time may run on any thread;
** rcTmFinal must not run beside them.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cVector;

// One thread's state in one slot: odd while running, even while stopped.
// Only its thread writes it; the totals are read by any thread.
struct tTmCell {
  int64_t iStartTick;
  uint32_t iState;
  std::atomic<int64_t> iTicks;   // this thread's total
  std::atomic<int32_t> iPasses;  // this thread's starts, at most 2147483647
};

// One thread's entry: a cell per slot.
struct tTmThread {
  uint32_t iTid;
  tTmThread* pNext;              // the record's list, newest first
  tTmCell* aCells;               // iNumSlots of them
};

struct tTmSlot {
  uint32_t iIdx;           // equal to its row number
};

struct tTmStats {
  cVector* oSlots;         // tTmSlot rows (their number is the slot count)
  uint64_t iSerial;        // tells records apart in the threads' caches
  std::atomic<tTmThread*> pThreads;  // every thread's entry
  uint32_t iUsedSlots;     // slots with passes, counted by the report
};

// Makes iNumSlots slots. No high-resolution counter: message and 35.
rc_t rcTmInitial(tTmStats** oNew, uint32_t iNumSlots);
// Start or stop slot iTermIdx for the calling thread: 0 or 35 (unpaired
// call, the thread's pass count at its maximum, null record).
rc_t rcTmStart(tTmStats** oTm, uint32_t iTermIdx);
rc_t rcTmStop(tTmStats** oTm, uint32_t iTermIdx);
// The same at a tick of pf::iQueryPerformanceCounter the caller read, so
// that one reading (a clock read costs tens of nanoseconds in a virtual
// machine) stops one slot and starts the next.
rc_t rcTmStartAt(tTmStats** oTm, uint32_t iTermIdx, int64_t iTick);
rc_t rcTmStopAt(tTmStats** oTm, uint32_t iTermIdx, int64_t iTick);
// The slot's total in microseconds; 35 while the calling thread's entry runs.
rc_t rcTmGetElaps(tTmStats** oTm, uint32_t iTermIdx, int64_t* iMicroSec);
// The slot's starts over all threads, and the number of threads that timed
// anything in the record.
int64_t iTmPasses(const tTmStats* oTm, uint32_t iTermIdx);
uint32_t iTmThreads(const tTmStats* oTm);
// Writes the report (tag "Stat") to the trace; nothing when no slot passed.
void vShowDetailsTmStats(tTmStats* oTm);
// Frees the slots, the threads' entries and the record; clears *oTm.
rc_t rcTmFinal(tTmStats** oTm);
