/*
** Crash trace of orv. cDbgHelp writes stack traces (glibc backtrace, symbol
** names from the dynamic symbol table); cUnHandledException installs the
** crash filter on the platform's crash handler (platform/pfCrash.h): on
** SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT it writes the exception code
** (the Windows code of the fault) and the stack trace of the faulting thread
** to the console, kills every running child's process group at once, and
** lets the signal end the process (and write its core file).
**
** Frame lines: "%04d: 0x%016x " then "name()+0x<displacement>" when the
** symbol is known, ": ", the module's path or "<Unknown Module>", " ".
**
** Thread-safety: the crash filter runs in a signal handler and uses only
** async-signal-safe calls (the backtrace machinery is loaded beforehand);
** the main thread's handler runs on an alternate stack, so a stack overflow
** of the main thread is reported too. Install and remove from the main
** thread, one instance at a time.
*/
#pragma once
#include <cstdint>

#include "platform/pfCrash.h"

namespace nsCompo {

class cDbgHelp {
 public:
  cDbgHelp();
  virtual ~cDbgHelp();
  // True when stack traces can be written.
  bool loaded() const { return m_loaded; }
  // Writes the calling thread's stack to the console (file descriptor 1),
  // leaving out the iSkip innermost frames. Async-signal-safe.
  static void stackTrace(int iSkip);

 private:
  bool m_loaded = false;
};

// The Windows exception code that stands for a fatal signal and its si_code.
uint32_t exceptionCodeOfSignal(int iSig, int iCode);

class cUnHandledException : public cDbgHelp {
 public:
  cUnHandledException();
  // Puts the previous handlers and alternate stack back.
  ~cUnHandledException() override;

 private:
  // The report, inside the handler on its alternate stack.
  static void report(const pf::tCrashInfo* pInfo);
};

}  // namespace nsCompo
