/*
** cEvent: one event (manual or auto reset) with set, pulse, an alertable
** timed wait, and a registered time-out callback. Used by the pools (their
** wake-ups and the anti-hang check), the worker threads (one job post, one
** wake-up) and the overlap blocks.
**
** A wait is alertable: completions queued to the waiting thread (overlapped
** writes of disk files) run first, and such a wake-up, a signal and a
** time-out all count as success.
**
** Ownership: rcEvent makes the record, vEvent frees it (ending a registered
** callback first). Thread-safety: set, pulse and wait from any thread; the
** registration is made and removed by one owner.
*/
#pragma once
#include <cstdint>

#include "platform/pfEvent.h"
#include "qmLibs/qmBase.h"

// A wait without a time limit.
constexpr uint32_t kEventInfinite = pf::kInfinite;

struct cSingleton;

struct cEvent {
  cSingleton* oSingleton;
  pf::tEvent* hEvent;
  const char* szName;            // always "Anonymouse Event Name"
  uint32_t bManualReset;
  pf::tWaitRegistration* hWait;  // null until rcRegisterTimeHandler
};

// The registered callback: pvCtx as registered; bTimedOut true when the
// time-out passed, false when the event released the waiting thread.
typedef void (*tWaitOrTimerFnc)(void* pvCtx, bool bTimedOut);

// Creates an unnamed, unsignalled event. No memory: 5.
rc_t rcEvent(cEvent** oNew, uint32_t bManualReset);
rc_t rcSetEvent(cEvent* oObj);
rc_t rcPulseEvent(cEvent* oObj);
// Waits iMs milliseconds at most (kEventInfinite: no limit), alertable.
rc_t rcWaitForEvent(cEvent* oObj, uint32_t iMs);
// Registers fn to run on a thread of its own after each release by the event
// and each time-out of iMs milliseconds, again and again until removed. At
// most one registration per event. Failure: the "Error -" line naming the
// event and 59.
rc_t rcRegisterTimeHandler(cEvent* oObj, tWaitOrTimerFnc fn, void* pvCtx, uint32_t iMs);
// Removes the registration, waiting for a running callback to finish. Not
// from the callback itself; without a registration nothing happens.
void vUnregisterTimeHandler(cEvent* oObj);
// Removes a registration, closes the event, frees the record, clears *oObj.
void vEvent(cEvent** oObj);
