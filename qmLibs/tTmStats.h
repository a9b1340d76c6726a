/*
** tTmStats: numbered timing slots on the high-resolution counter. Each slot
** sums the elapsed time of start/stop pairs over all threads and counts the
** starts; each thread pairs its own starts and stops. The process object owns
** one with ten slots and writes its report to the trace at exit; any module
** may make its own.
**
** Ownership: rcTmInitial makes the record (it takes a reference to the
** process object), rcTmFinal frees it.
** Thread-safety: start, stop and the elapsed time may run on any thread; each
** slot has its own lock. rcTmFinal must not run beside them.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/qmBase.h"

struct cSingleton;

// One thread's state in a slot: odd while running, even while stopped.
struct tTmThread {
  uint32_t iTid;
  int64_t iStartTick;
  uint32_t iState;
};

struct cVector;

struct tTmSlot {
  uint32_t iIdx;           // equal to its row number
  int64_t iTotalTicks;     // over all threads
  int32_t iPasses;         // starts, at most 2147483647
  cVector* oThreads;       // tTmThread rows, ordered by thread id
  cCriticalSection* oLock;
};

struct tTmStats {
  cVector* oSlots;         // tTmSlot rows
  uint32_t iUsedSlots;     // slots with passes, counted by the report
};

// Makes iNumSlots slots. No high-resolution counter: message and 35.
rc_t rcTmInitial(tTmStats** oNew, uint32_t iNumSlots);
// Start or stop slot iTermIdx for the calling thread: 0 or 35 (unpaired
// call, pass count at its maximum, null record).
rc_t rcTmStart(tTmStats** oTm, uint32_t iTermIdx);
rc_t rcTmStop(tTmStats** oTm, uint32_t iTermIdx);
// The slot's total in microseconds; 35 while the calling thread's entry runs.
rc_t rcTmGetElaps(tTmStats** oTm, uint32_t iTermIdx, int64_t* iMicroSec);
// Writes the report (tag "Stat") to the trace; nothing when no slot passed.
void vShowDetailsTmStats(tTmStats* oTm);
// Frees the slots, their tables and locks, and the record; clears *oTm.
rc_t rcTmFinal(tTmStats** oTm);
