/*
** Interruption of orv: the process-wide run and cancel flags and the handler
** of Ctrl-C and termination signals. The entry function installs the
** handler; the job pool, the external processes and their readers test the
** run flag, and wait on runFlagEvent() beside their pipes and children so
** that a clear wakes them at once.
**
** Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT (the Ctrl-Break stand-in)
** are routed to the platform's signal delivery thread (platform/pfSignal.h)
** and blocked in every other thread, so that they interrupt no system call
** of the jobs; their handling runs on that thread, never in an asynchronous
** handler. A signal that was ignored when the program started stays
** ignored (nohup). The first one clears the
** run flag, sets the cancel flag and writes "Canceled." to the console: the
** jobs end their children and the run ends. Any later one kills every
** running child's process group at once and then ends the program with the
** signal's default action.
**
** Thread-safety: the flags are atomics; clearRunFlag from any thread.
** cSignalHandler must be made before any other thread of the program, so
** that every thread inherits the blocked signals; one instance at a time.
*/
#pragma once
#include <atomic>

#include "platform/pfEvent.h"

namespace nsCompo {

// True until an interruption or a failed job; never set back.
extern std::atomic<bool> runFlag;
// Set by the interruption handler.
extern std::atomic<bool> cancelFlag;

// Grace time given to a child's process group between SIGTERM and SIGKILL.
constexpr int kTerminateGraceMs = 3000;

// Clears the run flag and sets runFlagEvent() for good.
void clearRunFlag();
// Set once the run flag is clear: waits beside pipes and children end with it.
const pf::tPollEvent& runFlagEvent();

class cSignalHandler {
 public:
  cSignalHandler();
  // Puts the handling and the signal mask back and stops the delivery thread.
  ~cSignalHandler();

  // Ends the delivery (from the thread that made the handler, once the run
  // is over and before its final line): a signal that arrived too late to
  // be delivered is handled now, as it would have been, so no interruption
  // goes unseen; later signals wait until the destructor puts the earlier
  // handling back.
  void close();
  cSignalHandler(const cSignalHandler&) = delete;
  cSignalHandler& operator=(const cSignalHandler&) = delete;

  // What the first signal does: under the console lock clears the run
  // flag, sets the cancel flag and writes a line end, "Canceled." and a
  // line end.
  static void interrupt();
  // Raises the interruption from inside the program (as the log window's
  // stop key does): handled as a SIGINT would be, before it returns, so the
  // cancel flag is set when the caller goes on. Counts as a received
  // signal: the next one, of either kind, ends the program.
  static void raiseInterruption();
  // A function run before a second signal ends the program (the log window
  // gives the terminal its mode back); nullptr removes it. It runs on the
  // delivery thread, or on the thread of a second raiseInterruption.
  static void setFatalHook(void (*fn)());
  // Runs the hook, if any (async-signal-safe as long as the hook is: the
  // crash handler calls it before it writes its report).
  static void runFatalHook();

 private:
  // One interruption: the first calls interrupt(), a later one ends the
  // program as iSig would.
  static void onSignal(int iSig);
  // The signals this handler routed (those not ignored at its start).
  int m_handled[4] = {0, 0, 0, 0};
  int m_count = 0;
};

}  // namespace nsCompo
