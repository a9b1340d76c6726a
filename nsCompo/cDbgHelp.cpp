/*
** Crash trace of orv; see cDbgHelp.h.
*/
#include "nsCompo/cDbgHelp.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "nsCompo/cSignalHandler.h"
#include "platform/pfProcess.h"

namespace nsCompo {
namespace {

const int kSignals[5] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
const size_t kAltStackSize = 64 * 1024;

// Async-signal-safe output: fixed buffers, write(2).
struct tOut {
  char sz[1024];
  size_t n = 0;
  void put(const char* s) {
    while (*s && n < sizeof sz - 1) sz[n++] = *s++;
  }
  void hex(uintptr_t v, int iDigits) {
    char a[20];
    int i = 0;
    do {
      a[i++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while ((v || i < iDigits) && i < 16);
    while (i > 0 && n < sizeof sz - 1) sz[n++] = a[--i];
  }
  void dec(unsigned v, int iDigits) {
    char a[12];
    int i = 0;
    do {
      a[i++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while ((v || i < iDigits) && i < 10);
    while (i > 0 && n < sizeof sz - 1) sz[n++] = a[--i];
  }
  void flush() {
    size_t iDone = 0;
    while (iDone < n) {
      ssize_t w = write(1, sz + iDone, n - iDone);
      if (w <= 0) break;
      iDone += static_cast<size_t>(w);
    }
    n = 0;
  }
};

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
  switch (iSig) {
    case SIGSEGV: return 0xC0000005u;  // access violation
    case SIGBUS: return 0xC0000006u;   // in-page error
    case SIGILL: return 0xC000001Du;   // illegal instruction
    case SIGABRT: return 0x40000015u;  // fatal application exit
    case SIGFPE:
      switch (iCode) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        default: return 0xC0000090u;  // invalid floating-point operation
      }
    default: return 0xC0000005u;
  }
}

cDbgHelp::cDbgHelp() {
  // The first backtrace loads the unwinder (it allocates): do it now, not
  // inside a signal handler.
  void* a[2];
  m_loaded = backtrace(a, 2) > 0;
}

cDbgHelp::~cDbgHelp() = default;

void cDbgHelp::stackTrace(int iSkip) {
  void* aFrames[64];
  int n = backtrace(aFrames, 64);
  tOut o;
  for (int i = iSkip; i < n; ++i) {
    uintptr_t uAddr = reinterpret_cast<uintptr_t>(aFrames[i]);
    o.dec(static_cast<unsigned>(i - iSkip), 4);
    o.put(": 0x");
    o.hex(uAddr, 16);
    o.put(" ");
    Dl_info info;
    memset(&info, 0, sizeof info);
    bool bInfo = dladdr(aFrames[i], &info) != 0;
    if (bInfo && info.dli_sname) {
      o.put(info.dli_sname);
      o.put("()+0x");
      o.hex(uAddr - reinterpret_cast<uintptr_t>(info.dli_saddr), 1);
    }
    o.put(": ");
    o.put(bInfo && info.dli_fname ? info.dli_fname : "<Unknown Module>");
    o.put(" \n");
    o.flush();
  }
}

cUnHandledException::cUnHandledException() {
  memset(&m_oldStack, 0, sizeof m_oldStack);
  if (!loaded()) return;
  m_stack = malloc(kAltStackSize);
  if (m_stack) {
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = m_stack;
    ss.ss_size = kAltStackSize;
    sigaltstack(&ss, &m_oldStack);
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &sa, &m_old[i]);
}

cUnHandledException::~cUnHandledException() {
  if (!loaded()) return;
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &m_old[i], nullptr);
  if (m_stack) {
    sigaltstack(&m_oldStack, nullptr);
    free(m_stack);
  }
}

void cUnHandledException::handler(int iSig, siginfo_t* pInfo, void*) {
  // The log window gives the terminal back first, so the report is read on
  // the terminal's own screen.
  cSignalHandler::runFatalHook();
  tOut o;
  o.put("\nUnhandled exception 0x");
  o.hex(exceptionCodeOfSignal(iSig, pInfo ? pInfo->si_code : 0), 8);
  o.put(" (");
  o.put(signalName(iSig));
  o.put(")\n");
  o.flush();
  stackTrace(0);
  // The children must not outlive the program.
  pf::vKillAllGroupsNow();
  // SA_RESETHAND restored the default action: the signal, blocked while
  // this handler runs, ends the process when it returns.
  raise(iSig);
}

}  // namespace nsCompo
