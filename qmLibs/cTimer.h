/*
** cTimer: a timer queue with named periodic timers, run by one timer thread
** of our own. The service object uses it to write the performance counters
** to the trace every ten seconds (the timer "vPrintPerfCounter").
**
** Ownership: rcTimer makes the queue and its thread; vTimer deletes every
** timer (waiting for a running callback), stops and joins the thread and
** frees the record. The process object's teardown stops the thread of a
** queue that is still alive at exit before it frees its locks.
** Thread-safety: add and delete from any thread; callbacks run one at a time
** on the timer thread. Deleting a timer from its own callback does not wait.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cVector;
struct tTimerQueue;

// The callback of a timer: its argument and whether the timer fired (always
// true here; false is a wait that ended otherwise).
typedef void (*tTimerCallback)(void* pvArg, bool bFired);

enum { kTimerNameSize = 40 };

// One row of the timer table, ordered by name.
struct tTimerRec {
  char szName[kTimerNameSize];
  void* hTimer;       // the queue's own record
  uint32_t iDueTime;  // ms until the first call
  uint32_t iPeriod;   // ms between calls, 0 for once
  uint32_t iFlags;
};

struct cTimer {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  cCriticalSection* oLock;
  tTimerQueue* hTimerQueue;
  cVector* oTimers;  // tTimerRec rows
};

rc_t rcTimer(cTimer** oNew);
void vTimer(cTimer** oObj);

// The ten-second timer "vPrintPerfCounter": fnCallback(arg, true) after
// 10000 ms and then every 10000 ms. Present already: the message and 16.
rc_t rcAddQueueTimer(cTimer* oTimer, tTimerCallback fnCallback, uint32_t iFlags, void* arg);
// Drops "vPrintPerfCounter", waiting for a running callback. Absent: 18.
rc_t rcDelQueueTimer(cTimer* oTimer);

// The same for a timer of any name and times (the general form of the two
// above). A name of kTimerNameSize bytes or more: 26.
rc_t rcAddQueueTimerEx(cTimer* oTimer, const char* szName, tTimerCallback fnCallback, void* arg,
                       uint32_t iDueTime, uint32_t iPeriod, uint32_t iFlags);
rc_t rcDelQueueTimerEx(cTimer* oTimer, const char* szName);
