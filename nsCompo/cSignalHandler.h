/*
** Interruption of orv: the process-wide run and cancel flags and the handler
** of Ctrl-C and termination signals. The entry function installs the
** handler; the job pool, the external processes and their readers test the
** run flag, and wait on runFlagFd() beside their pipes and pidfds so that a
** clear wakes them at once.
**
** Signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT (the Ctrl-Break stand-in)
** are blocked in every thread and received by one thread of the handler
** (signalfd), never in an asynchronous handler; a signal that was ignored
** when the program started stays ignored (nohup). The first one clears the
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
#include <signal.h>

#include <atomic>
#include <thread>

namespace nsCompo {

// True until an interruption or a failed job; never set back.
extern std::atomic<bool> runFlag;
// Set by the interruption handler.
extern std::atomic<bool> cancelFlag;

// Grace time given to a child's process group between SIGTERM and SIGKILL.
constexpr int kTerminateGraceMs = 3000;

// Clears the run flag and makes runFlagFd() readable for good.
void clearRunFlag();
// An eventfd that polls readable once the run flag is clear.
int runFlagFd();

class cSignalHandler {
 public:
  cSignalHandler();
  // Stops the handler thread and puts the signal mask back.
  ~cSignalHandler();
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
  // signal thread, or on the thread of a second raiseInterruption.
  static void setFatalHook(void (*fn)());
  // Runs the hook, if any (async-signal-safe as long as the hook is: the
  // crash handler calls it before it writes its report).
  static void runFatalHook();

 private:
  void loop();
  // One interruption: the first calls interrupt(), a later one ends the
  // program as iSig would.
  static void onSignal(int iSig);
  sigset_t m_oldMask;
  sigset_t m_handled;
  int m_signalFd = -1;
  int m_stopFd = -1;
  std::thread m_thread;
};

}  // namespace nsCompo
