/*
** Signal delivery: the one place of the programs that installs signal
** handlers for the console signals and the fault hooks (the crash report is
** pfCrash.h). Three ways of handling, each of which keeps the handling from
** before so that vRestoreSignal can put it back:
**   - Routed signals (SIGINT, SIGQUIT, SIGTERM, SIGHUP): the handler only
**     writes the signal's number to a pipe; the delivery thread of ours reads
**     it and calls the routing's sink like any other thread, so a sink may
**     lock, allocate and trace. Sinks run one at a time, in arrival order.
**   - Fault hooks (SIGILL, SIGFPE, SIGSEGV, SIGBUS, SIGABRT): the sink runs
**     inside the handler on the thread that caused the signal (on its
**     alternate stack when it has one) and must be async-signal-safe. A hook
**     serves one delivery: the earlier handling is put back first, and after
**     the sink a fault repeats on return and reaches it, while a signal that
**     was sent (kill, raise, abort) is sent again.
**   - Ignored for a while (Ctrl-Z while the log window draws).
**   - Kept until routed (the first moments of a program, before it can take
**     the signal): a delivery is kept, and the routing that follows hands
**     it to its sink, so a signal that comes early is neither lost nor
**     taken by its default action.
**
** Users: the signal hooks of qmLibs (cSigInt) and orv's interruption
** handler (nsCompo/cSignalHandler).
**
** Thread-safety: route, hook, ignore and restore from any thread (a mutex
** orders them). The delivery thread lives from the first routing until
** vStopSignalDelivery; the pipe lives as long as the process, so a handler
** can always write (a signal that arrives while no thread reads waits in the
** pipe for the next one).
*/
#pragma once
#include <csignal>

namespace pf {

// Receives one routed signal (delivery thread) or one fault (handler).
typedef void (*fnSignalSink)(int iSignal);

// How a routed signal is handled.
enum eRoute : int {
  // The first delivery puts the earlier handling back (from then on a
  // second Ctrl-C ends the program as it would have without the routing);
  // the sink runs for that delivery.
  kRouteOnce = 0,
  // Every delivery reaches the sink.
  kRouteEvery = 1,
  // As kRouteEvery, and the signal is blocked in the calling thread and so
  // in every thread it starts from now on: each delivery lands on the
  // delivery thread and never interrupts a system call of another thread.
  // Route this way before the program starts its threads.
  kRouteBlocked = 2,
};

// Routes iSignal (SIGINT, SIGQUIT, SIGTERM or SIGHUP) to fnSink on the
// delivery thread, which is started by the first routing. Routing a signal
// again replaces its sink and keeps the handling from before the first.
// False with errno when the system refuses (no thread, pipe or handler).
bool bRouteSignal(int iSignal, fnSignalSink fnSink, eRoute eHow);

// Keeps the deliveries of iSignal (as bRouteSignal takes) until it is
// routed: the handler of the routing is installed now, a delivery reaches
// no sink but is kept, and the next bRouteSignal of the signal hands it to
// its sink at once (with kRouteOnce the earlier handling is then back, as
// after any delivery). Every delivery meanwhile is kept as one. Starts the
// delivery thread. False with errno when the system refuses.
bool bKeepSignal(int iSignal);

// Returns once the delivery thread has handed on every delivery that came
// before the call: a kept signal that a routing handed on has then reached
// its sink. Returns at once without a delivery thread. Not from a sink, nor
// beside vStopSignalDelivery.
void vAwaitSignalDeliveries();

// Hooks a fault signal (SIGILL, SIGFPE, SIGSEGV, SIGBUS or SIGABRT) for one
// delivery: fnSink runs inside the handler (async-signal-safe work only).
// False with errno when the system refuses.
bool bHookFaultSignal(int iSignal, fnSignalSink fnSink);

// Ignores iSignal until vRestoreSignal. False with errno.
bool bIgnoreSignal(int iSignal);

// Puts back the handling from before the first bRouteSignal,
// bHookFaultSignal or bIgnoreSignal of iSignal and forgets the sink; a
// signal blocked by kRouteBlocked is unblocked again in the calling thread.
// A sink call that the delivery thread has begun may still be running.
// Nothing to restore: nothing happens.
void vRestoreSignal(int iSignal);

// True when the program was started with iSignal ignored (nohup): such a
// signal is left alone.
bool bSignalIgnored(int iSignal);

// Stops and joins the delivery thread (at the end of the program or of its
// owner). A routing made later starts it again. Not from a sink.
void vStopSignalDelivery();

// After vStopSignalDelivery: takes one routed signal that arrived too late
// to be delivered (still in the pipe, or pending while every thread blocks
// it) and returns its number; 0 when there is none. From the thread that
// routed the signals (it keeps them blocked).
int iTakeUndeliveredSignal();

// Ends the process as iSignal would by default: its default action is set,
// it is unblocked in the calling thread and raised; should the process
// still live (the signal is ignored by default), it exits with 128 + iSignal.
[[noreturn]] void vDieBySignal(int iSignal);

}  // namespace pf
