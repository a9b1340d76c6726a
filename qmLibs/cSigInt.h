/*
** cSigInt: routes signals to callbacks of the program, by name. One process
** table holds a row for each of the seven signals the programs hook: SIGINT,
** SIGBREAK (SIGQUIT, Ctrl-\ on Linux; it keeps its name in the trace),
** SIGILL, SIGABRT, SIGFPE, SIGSEGV and SIGTERM. Hooking traces
** "[Signal] <name> is hooked."; a delivery traces "... handler is invoken."
** and calls the row's callback with its context; unhooking puts the previous
** handler back. A signal is hooked for one delivery: after it, the previous
** handling applies until it is hooked anew.
**
** Hooks of one signal nest: a second hook takes the deliveries from the
** first (the program's own start-up hooks, then the service object's Ctrl-C
** hook), and unhooking it hooks the first again, so that a signal after it
** reaches the first's callback. (Undoing the first while the second is in
** force only takes the first out of that chain.)
**
** Where callbacks run (platform/pfSignal.h): SIGINT, SIGBREAK and SIGTERM
** are routed to the platform's signal delivery thread, which traces and
** runs the callback like any other thread. SIGILL,
** SIGFPE, SIGSEGV and SIGABRT concern the thread that caused them: their
** callback runs inside the handler and must be async-signal-safe
** (rcNoOperation in practice); the signal then goes on to the previous
** handler (the crash report).
**
** Ownership: rcSigInt makes a hook record, vSigInt undoes and frees it.
** Thread-safety: hook and unhook on one thread (the main thread) at a time.
** The delivery thread is stopped and joined by the process object's teardown.
*/
#pragma once
#include <csignal>

#include "qmLibs/qmBase.h"

#ifndef SIGBREAK
#define SIGBREAK SIGQUIT
#endif

struct cSingleton;

// A signal callback: takes the context; its result is ignored.
typedef rc_t (*tSigCallback)(void* pContext);

struct tSigRow;
struct cSigInt {
  cSingleton* oSingleton;  // the record's own reference
  tSigRow* rTable;         // the signal's row
  tSigCallback fnCallback; // what the row runs while this hook is the latest
  void* pContext;
  cSingleton* oRowRef;     // the reference the row holds for this hook
  cSigInt* oOuter;         // the hook of the signal this one took over, or null
};

// Hooks iSignal (SIGINT, SIGBREAK, SIGILL, SIGABRT, SIGFPE, SIGSEGV or
// SIGTERM; any other is a programming error). Refused by the system: the
// message, the abnormal end and 44. No memory: 5.
rc_t rcSigInt(cSigInt** oNew, int iSignal, void* pContext, tSigCallback fnCallback);
// Puts the previous handler back (the hook this one took over, or the
// handling from before the first), traces "... is unhooked.", frees the
// record and clears *oObj; null does nothing.
void vSigInt(cSigInt** oObj);

// Compares two 32-bit integers by their difference (the table's search).
int iCmpInt(const void* a, const void* b);
