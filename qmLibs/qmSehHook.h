/*
** Crash reports: the handler of the fatal signals (SIGSEGV, SIGBUS, SIGFPE,
** SIGILL, SIGABRT) that names the exception with its Windows code, writes a
** text report with a stack trace to "<folder>/_<name>_NN.dmp", says on the
** trace and on the console (pConsole()) where it is and where the trace
** file is, and then lets the kernel end the process (and write a core
** file). The main functions install it once the trace is open.
**
** Thread-safety: the handler runs on an alternate stack and does only
** async-signal-safe work; a second crash on another thread waits for the
** first report. rcHookSeh runs on the main thread, whose alternate stack it
** sets up (a stack overflow on another thread ends the process without the
** report; any other fault there is reported).
*/
#pragma once
#include <cstdint>

#include "platform/pfCrash.h"
#include "qmLibs/qmBase.h"

struct cSingleton;

// rcHookSeh installs the crash handler (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT on an alternate stack) that names the exception
// with its Windows code, writes a text report with a stack trace to
// "<folder>/_<name>_NN.dmp" and tells where the trace file is. szDumpDir is
// the output directory (null: the temporary directory plus "MyApp").
// iMiniDumpType 0x2 (full memory) also lets the kernel write a full core.
rc_t rcHookSeh(cSingleton* oTraceCtx, const char* szProcessBasedName, uint32_t iMiniDumpType,
               const char* szDumpDir);
// The exception record handed to the filter: the signal and its details.
using tExceptionPointers = pf::tCrashInfo;
// Writes a crash report; with null pExceptionPointers a report on request
// (no exception). Returns 1 with exception information, else 0.
long lSehFilter(const tExceptionPointers* pExceptionPointers);
// The Windows exception code and name for a signal and its si_code.
uint32_t iExceptionCodeOfSignal(int iSignal, int iSiCode, const char** pszName,
                                const char** pszMeaning);
