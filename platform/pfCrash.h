/*
** Crash reports: the handler of the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
** SIGILL, SIGABRT) that hands the crash to the program's report writer on
** an alternate stack and then lets the signal's default action end the
** process (and the kernel write its core file); the Windows exception code
** that a signal and its si_code stand for (SIGSEGV 0xC0000005, a stack
** overflow 0xC00000FD, FPE_INTDIV 0xC0000094, ...); and the stack trace of
** the crashing thread (glibc's backtrace).
**
** Users: the crash report of ulx (qmLibs/qmSehHook) and orv's crash trace
** (nsCompo/cDbgHelp).
**
** Thread-safety: hook and unhook from the main thread, one report writer at
** a time. The report writer runs inside the handler and may only do
** async-signal-safe work (pfSigSafe.h, the stack trace below). The
** alternate stack belongs to the thread that hooked: a stack overflow on
** another thread ends the process without the report.
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

// What the report writer is told of the crash.
struct tCrashInfo {
  int iSignal;
  int iCode;                // si_code
  uintptr_t uAddress;       // the fault address (si_addr)
  uintptr_t uStackPointer;  // the stack pointer at the fault, 0 when unknown
  bool bSent;               // sent (kill, raise, abort) rather than a fault
};
typedef void (*fnCrashSink)(const tCrashInfo* pInfo);

// Installs the crash handler with fnSink as its report writer, on an
// alternate stack of iAltStack bytes for the calling thread (made once).
// Hooking again replaces the writer and keeps the handling from before the
// first hook. False with errno when the system refuses.
bool bHookCrash(fnCrashSink fnSink, size_t iAltStack);
// Puts back the handling from before the first bHookCrash and gives the
// thread its earlier alternate stack back. Not hooked: nothing happens.
void vUnhookCrash();

// The Windows exception code of a fatal signal and its si_code, with the
// code's name and meaning; abort is the platform's "fatal application exit"
// (0x40000015, named "SIGABRT"); a signal that stands for no exception has
// "UNKNOWN_EXCEPTION".
uint32_t uExceptionCodeOfSignal(int iSignal, int iSiCode, const char** pszName,
                                const char** pszMeaning);
// The same for a crash, where a SIGSEGV next to the stack pointer is a stack
// overflow (0xC00000FD). Async-signal-safe.
uint32_t uExceptionOfCrash(const tCrashInfo* pInfo, const char** pszName, const char** pszMeaning);

// Loads the unwinder (backtrace allocates on its first call): once, outside
// any handler, before a crash may need it. True when traces can be taken.
bool bWarmUpBacktrace();
// The return addresses of the calling thread, innermost first; at most iMax.
int iBacktrace(void** apFrames, int iMax);
// Writes one line per frame to fd as glibc's backtrace_symbols_fd does.
void vBacktraceSymbolsFd(void* const* apFrames, int iFrames, int fd);
// (The module and symbol of a frame: pfLibrary.h's bAddressInfo.)

// Lets the kernel write a full core file: the soft core-size limit goes up
// to the hard one.
void vRaiseCoreLimit();

}  // namespace pf
