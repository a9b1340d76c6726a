/*
** Crash trace of orv; see cDbgHelp.h.
*/
#include "nsCompo/cDbgHelp.h"

#include <csignal>

#include "nsCompo/cSignalHandler.h"
#include "platform/pfLibrary.h"
#include "platform/pfProcess.h"
#include "platform/pfSigSafe.h"

namespace nsCompo {
namespace {

const size_t kAltStackSize = 64 * 1024;
const int kConsole = 1;  // standard output, written to directly in the handler

// Writes the buffer to the console and empties it.
void flush(pf::tSafeBuf* b) {
  pf::vSafeWrite(kConsole, b->sz, b->n);
  pf::vSafeReset(b);
}

const char* signalName(int iSig) {
  switch (iSig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
  }
}

}  // namespace

uint32_t exceptionCodeOfSignal(int iSig, int iCode) {
  const char* szName;
  const char* szMeaning;
  return pf::uExceptionCodeOfSignal(iSig, iCode, &szName, &szMeaning);
}

cDbgHelp::cDbgHelp() {
  // The first backtrace loads the unwinder (it allocates): do it now, not
  // inside a signal handler.
  m_loaded = pf::bWarmUpBacktrace();
}

cDbgHelp::~cDbgHelp() = default;

void cDbgHelp::stackTrace(int iSkip) {
  void* aFrames[64];
  int n = pf::iBacktrace(aFrames, 64);
  pf::tSafeBuf o;
  pf::vSafeReset(&o);
  for (int i = iSkip; i < n; ++i) {
    uintptr_t uAddr = reinterpret_cast<uintptr_t>(aFrames[i]);
    pf::vSafeAddDec(&o, i - iSkip, 4, '0');
    pf::vSafeAdd(&o, ": 0x");
    pf::vSafeAddHex(&o, uAddr, 16);
    pf::vSafeAdd(&o, " ");
    pf::tAddressInfo info = {nullptr, nullptr, 0};
    bool bInfo = pf::bAddressInfo(aFrames[i], &info);
    if (bInfo && info.szSymbol) {
      pf::vSafeAdd(&o, info.szSymbol);
      pf::vSafeAdd(&o, "()+0x");
      pf::vSafeAddHex(&o, uAddr - info.uSymbolAddress, 1);
    }
    pf::vSafeAdd(&o, ": ");
    pf::vSafeAdd(&o, bInfo && info.szModule ? info.szModule : "<Unknown Module>");
    pf::vSafeAdd(&o, " \n");
    flush(&o);
  }
}

cUnHandledException::cUnHandledException() {
  if (!loaded()) return;
  pf::bHookCrash(report, kAltStackSize);
}

cUnHandledException::~cUnHandledException() {
  if (!loaded()) return;
  pf::vUnhookCrash();
}

void cUnHandledException::report(const pf::tCrashInfo* pInfo) {
  // The log window gives the terminal back first, so the report is read on
  // the terminal's own screen.
  cSignalHandler::runFatalHook();
  pf::tSafeBuf o;
  pf::vSafeReset(&o);
  pf::vSafeAdd(&o, "\nUnhandled exception 0x");
  pf::vSafeAddHex(&o, exceptionCodeOfSignal(pInfo->iSignal, pInfo->iCode), 8);
  pf::vSafeAdd(&o, " (");
  pf::vSafeAdd(&o, signalName(pInfo->iSignal));
  pf::vSafeAdd(&o, ")\n");
  flush(&o);
  stackTrace(0);
  // The children must not outlive the program. The crash handler then lets
  // the signal end the process.
  pf::vKillAllGroupsNow();
}

}  // namespace nsCompo
