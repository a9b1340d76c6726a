/*
** The crash handler, the exception codes and the stack trace (see
** pfCrash.h). The handler runs on the alternate stack and does only
** async-signal-safe work before the default action ends the process.
*/
#include "platform/pfCrash.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pf {
namespace {

// The strings are literals, so the pointers handed out through pszName and pszMeaning stay valid
// and are not to be freed.
struct tExceptionName {
  uint32_t iCode;
  const char* szName;
  const char* szMeaning;
};

// The platform's exception codes with their names and meanings, in code
// order (searched by bisection, also inside the handler).
const tExceptionName gNames[] = {
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT",
     "The thread tried to read or write data that is misaligned on hardware that does not "
     "provide alignment."},
    {0x80000003, "EXCEPTION_BREAKPOINT", "A breakpoint was encountered."},
    {0x80000004, "EXCEPTION_SINGLE_STEP",
     "A trace trap or other single-instruction mechanism signaled that one instruction has been "
     "executed."},
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION",
     "The thread tried to read from or write to a virtual address for which it does not have the "
     "appropriate access."},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR",
     "The thread tried to access a page that was not present, and the system was unable to load "
     "the page."},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION",
     "The thread tried to execute an invalid instruction."},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION",
     "The thread tried to continue execution after a noncontinuable exception occurred."},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION",
     "An exception handler returned an invalid disposition to the exception dispatcher."},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
     "The thread tried to access an array element that is out of bounds and the underlying "
     "hardware supports bounds checking."},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND",
     "One of the operands in a floating-point operation is denormal."},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO",
     "The thread tried to divide a floating-point value by a floating-point divisor of zero."},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT",
     "The result of a floating-point operation cannot be represented exactly as a decimal "
     "fraction."},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION",
     "This exception represents any floating-point exception not included in this list."},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW",
     "The exponent of a floating-point operation is greater than the magnitude allowed by the "
     "corresponding type."},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK",
     "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW",
     "The exponent of a floating-point operation is less than the magnitude allowed by the "
     "corresponding type."},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO",
     "The thread tried to divide an integer value by an integer divisor of zero."},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW",
     "The result of an integer operation caused a carry out of the most significant bit of the "
     "result."},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION",
     "The thread tried to execute an instruction whose operation is not allowed in the current "
     "machine mode."},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW", "The thread used up its stack."},
};
const int kNumNames = sizeof gNames / sizeof gNames[0];

// Abort is no exception of the platform: its "fatal application exit".
const uint32_t kCodeAbort = 0x40000015;
// Must stay in gNames: uExceptionOfCrash uses the result of looking it up without a null test.
const uint32_t kCodeStackOverflow = 0xC00000FD;

// gPrev is parallel to this list: entry i keeps the earlier handling of signal i, for the rollback
// in bHookCrash and for vUnhookCrash.
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kNumFatal = sizeof kFatalSignals / sizeof kFatalSignals[0];

// The hook: from the first bHookCrash to vUnhookCrash.
std::mutex gMutex;
// Atomic because the handler reads it without gMutex; taking a lock inside a signal handler could
// deadlock with the code it interrupted.
std::atomic<fnCrashSink> gSink{nullptr};
bool gHooked = false;
struct sigaction gPrev[kNumFatal];  // the handling before the first hook
// Non-null while our alternate stack is installed. It is tracked apart from gHooked, since the
// stack can be in place although installing the handlers failed.
void* gAltStack = nullptr;
stack_t gPrevStack;

// Bisection relies on gNames being in ascending code order; an entry added out of order could make
// lookups miss. It uses no heap and no locks, so the handler may call it.
const tExceptionName* pFindName(uint32_t iCode) {
  int lo = 0, hi = kNumNames - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (gNames[mid].iCode == iCode) return &gNames[mid];
    if (gNames[mid].iCode < iCode) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Takes the stack pointer from the register set saved when the signal arrived, not from the
// handler's own stack. A result of 0 turns off the stack overflow test in uExceptionOfCrash.
uintptr_t uStackPointerOf(const void* pContext) {
  if (pContext == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pContext)->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(pContext)->uc_mcontext.sp);
#else
  return 0;
#endif
}

void vCrashHandler(int iSignal, siginfo_t* pInfo, void* pContext) {
  tCrashInfo r;
  r.iSignal = iSignal;
  r.iCode = pInfo != nullptr ? pInfo->si_code : 0;
  r.uAddress = pInfo != nullptr ? reinterpret_cast<uintptr_t>(pInfo->si_addr) : 0;
  r.uStackPointer = uStackPointerOf(pContext);
  // Linux gives si_code values of 0 or below to signals sent by a process (kill, raise, abort) and
  // positive ones to faults found by the kernel. For a sent signal si_addr is no fault address, so
  // uAddress means nothing when bSent is set.
  r.bSent = pInfo == nullptr || pInfo->si_code <= 0;
  if (fnCrashSink fn = gSink.load()) fn(&r);
  // The default action ends the process (and writes the core file): a fault
  // repeats on return, a sent signal is sent again.
  signal(iSignal, SIG_DFL);
  // The signal is blocked while its handler runs, so the raised one stays pending and takes the
  // default action once the handler returns.
  if (r.bSent || iSignal == SIGABRT) raise(iSignal);
}

}  // namespace

// Chooses a code from the signal and si_code, then takes name and meaning from gNames. Both output
// pointers are set on every path and must not be null. A signal without a mapping returns 0.
uint32_t uExceptionCodeOfSignal(int iSignal, int iSiCode, const char** pszName,
                                const char** pszMeaning) {
  uint32_t iCode = 0;
  switch (iSignal) {
    case SIGSEGV: iCode = 0xC0000005; break;
    case SIGBUS: iCode = iSiCode == BUS_ADRALN ? 0x80000002 : 0xC0000006; break;
    case SIGILL:
      iCode = (iSiCode == ILL_PRVOPC || iSiCode == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
      break;
    // vCrashHandler is not installed for SIGTRAP; this case serves callers that pass the signal
    // themselves.
    case SIGTRAP: iCode = iSiCode == TRAP_TRACE ? 0x80000004 : 0x80000003; break;
    case SIGFPE:
      switch (iSiCode) {
        case FPE_INTDIV: iCode = 0xC0000094; break;
        case FPE_INTOVF: iCode = 0xC0000095; break;
        case FPE_FLTDIV: iCode = 0xC000008E; break;
        case FPE_FLTOVF: iCode = 0xC0000091; break;
        case FPE_FLTUND: iCode = 0xC0000093; break;
        case FPE_FLTRES: iCode = 0xC000008F; break;
        case FPE_FLTSUB: iCode = 0xC000008C; break;
        // Takes invalid operations and also the si_code of a SIGFPE that was sent.
        default: iCode = 0xC0000090; break;
      }
      break;
    case SIGABRT:
      *pszName = "SIGABRT";
      *pszMeaning = "The program called abort() (fatal application exit).";
      // Returns here because kCodeAbort has no entry in gNames; the lookup below would turn it
      // into UNKNOWN_EXCEPTION.
      return kCodeAbort;
    default: break;
  }
  const tExceptionName* r = iCode != 0 ? pFindName(iCode) : nullptr;
  if (r == nullptr) {
    *pszName = "UNKNOWN_EXCEPTION";
    *pszMeaning = "A signal that stands for no exception of the platform.";
    return iCode;
  }
  *pszName = r->szName;
  *pszMeaning = r->szMeaning;
  return r->iCode;
}

uint32_t uExceptionOfCrash(const tCrashInfo* pInfo, const char** pszName, const char** pszMeaning) {
  uint32_t iCode = uExceptionCodeOfSignal(pInfo->iSignal, pInfo->iCode, pszName, pszMeaning);
  // A fault next to the stack pointer is a stack overflow.
  if (pInfo->iSignal == SIGSEGV && !pInfo->bSent && pInfo->uStackPointer != 0) {
    uintptr_t a = pInfo->uAddress, sp = pInfo->uStackPointer;
    // The values are unsigned, so the smaller is taken from the larger. With sp 0x7000 and a fault
    // at 0x6FF8 the distance is 8, a stack overflow; a distance of exactly 65536 stays an access
    // violation.
    uintptr_t dist = a > sp ? a - sp : sp - a;
    if (dist < 64 * 1024) {
      const tExceptionName* r = pFindName(kCodeStackOverflow);
      *pszName = r->szName;
      *pszMeaning = r->szMeaning;
      iCode = r->iCode;
    }
  }
  return iCode;
}

// Works in three steps: alternate stack, writer, handlers. Later calls stop after the second, so
// they swap the writer only, and iAltStack counts only while no stack is installed.
bool bHookCrash(fnCrashSink fnSink, size_t iAltStack) {
  std::lock_guard<std::mutex> g(gMutex);
  // The handler runs on an alternate stack of this thread, so that a stack
  // overflow is reported too.
  if (gAltStack == nullptr) {
    void* pv = malloc(iAltStack);
    if (pv == nullptr) {
      errno = ENOMEM;
      return false;
    }
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = pv;
    ss.ss_size = iAltStack;
    if (sigaltstack(&ss, &gPrevStack) != 0) {
      // free may change errno, so the cause is kept across it for the caller.
      int iErr = errno;
      free(pv);
      errno = iErr;
      return false;
    }
    gAltStack = pv;
  }
  // Stored before the handlers go in, so that a crash right after the first sigaction already
  // finds its writer.
  gSink.store(fnSink);
  if (gHooked) return true;
  for (int i = 0; i < kNumFatal; i++) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = vCrashHandler;
    // SA_SIGINFO delivers the siginfo and context that the handler reads. SA_ONSTACK moves it to
    // the alternate stack; without it an overflowed stack would leave no room to run.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    if (sigaction(kFatalSignals[i], &sa, &gPrev[i]) != 0) {
      int iErr = errno;
      // Puts back the signals already changed, so the handlers are installed for the whole list or
      // for none. The alternate stack and the writer stay; a later hook reuses the stack and
      // vUnhookCrash releases both.
      for (int j = 0; j < i; j++) sigaction(kFatalSignals[j], &gPrev[j], nullptr);
      errno = iErr;
      return false;
    }
  }
  gHooked = true;
  return true;
}

// Call it on the thread that hooked: sigaltstack acts on the calling thread alone, and from
// another one the freed memory would still be the first thread's signal stack.
void vUnhookCrash() {
  std::lock_guard<std::mutex> g(gMutex);
  if (gHooked) {
    // The handlers go first, then the writer, then the stack they run on.
    for (int i = 0; i < kNumFatal; i++) sigaction(kFatalSignals[i], &gPrev[i], nullptr);
    gHooked = false;
  }
  gSink.store(nullptr);
  if (gAltStack != nullptr) {
    // The earlier stack comes back (disabled when there was none).
    sigaltstack(&gPrevStack, nullptr);
    // Freed only after the earlier stack is back, so the kernel is not left pointing at released
    // memory.
    free(gAltStack);
    gAltStack = nullptr;
  }
}

bool bWarmUpBacktrace() {
  void* a[2];
  return backtrace(a, 2) > 0;
}

int iBacktrace(void** apFrames, int iMax) { return backtrace(apFrames, iMax); }

// backtrace_symbols_fd writes straight to fd without malloc, unlike backtrace_symbols, so it can
// be used when the heap may be damaged.
void vBacktraceSymbolsFd(void* const* apFrames, int iFrames, int fd) {
  backtrace_symbols_fd(apFrames, iFrames, fd);
}

void vRaiseCoreLimit() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_CORE, &rl) == 0 && rl.rlim_cur != rl.rlim_max) {
    // Raising the soft limit as far as the hard one needs no privilege. A failure is ignored, and
    // the limit then stays as it was.
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_CORE, &rl);
  }
}

}  // namespace pf
