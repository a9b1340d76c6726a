/*
** Crash reports (see qmSehHook.h). The handler runs on an alternate stack and
** uses only async-signal-safe calls: it names the exception with the Windows
** code that the signal and its si_code stand for, writes the report file
** (exception, fault address, a stack trace from glibc's backtrace, the
** memory map) and says on the trace and on standard output where the report
** and the trace file are; then the signal's default action ends the process
** and the kernel writes its core file.
*/
#include "qmLibs/qmSehHook.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfSigSafe.h"
#include "platform/pfThread.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"

namespace {

struct tExceptionName {
  uint32_t iCode;
  const char* szName;
  const char* szMeaning;
};

// The platform's exception codes with their names and meanings, in code
// order (searched by bisection, also inside the handler).
tExceptionName gNames[] = {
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

// Signals that are no exception of the platform (abort, a fault of an
// unknown kind) keep the signal's name.
const uint32_t kCodeAbort = 0x40000015;  // the platform's "fatal application exit"

const char* const kTypeLines[] = {
    "(0x00000001) MiniDumpWithDataSegs enabled.",
    "(0x00000002) MiniDumpWithFullMemory enabled.",
    "(0x00000004) MiniDumpWithHandleData enabled.",
    "(0x00000008) MiniDumpFilterMemory enabled.",
    "(0x00000010) MiniDumpScanMemory enabled.",
    "(0x00000020) MiniDumpWithUnloadedModules enabled.",
    "(0x00000040) MiniDumpWithIndirectlyReferencedMemory enabled.",
    "(0x00000080) MiniDumpFilterModulePaths enabled.",
    "(0x00000100) MiniDumpWithProcessThreadData enabled.",
    "(0x00000200) MiniDumpWithPrivateReadWriteMemory enabled.",
    "(0x00000400) MiniDumpWithoutOptionalData enabled.",
    "(0x00000800) MiniDumpWithFullMemoryInfo enabled.",
    "(0x00001000) MiniDumpWithThreadInfo enabled.",
    "(0x00002000) MiniDumpWithCodeSegs enabled.",
    "(0x00004000) MiniDumpWithoutAuxiliaryState enabled.",
    "(0x00008000) MiniDumpWithFullAuxiliaryState enabled.",
    "(0x00010000) MiniDumpWithPrivateWriteCopyMemory enabled.",
    "(0x00020000) MiniDumpIgnoreInaccessibleMemory enabled.",
    "(0x00040000) MiniDumpWithTokenInformation enabled.",
};
const uint32_t kFullMemory = 0x00000002;

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The hook record: one per process, from the first rcHookSeh to exit.
struct tSehHook {
  struct sigaction arPrev[5];  // the previous handlers
  std::atomic<cSingleton*> oTraceCtx;
  char szDumpDir[4096];        // empty: the temporary directory plus "MyApp"
  char szProcessBasedName[kMaxPath];
  std::atomic<uint32_t> iLockOwner;  // thread id in the filter, 0 free
  std::atomic<uint32_t> iDumpType;
  std::atomic<int> iDumpCount;
  void* pAltStack;
  size_t iAltStack;
};
tSehHook* gHook = nullptr;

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

// Serialises reports: a second crash on another thread waits; a crash
// inside the report of the same thread gives up at once.
bool bEnterFilter() {
  uint32_t uSelf = pf::uCurrentThreadId();
  for (;;) {
    uint32_t uFree = 0;
    if (gHook->iLockOwner.compare_exchange_strong(uFree, uSelf)) return true;
    if (uFree == uSelf) return false;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
}

void vLeaveFilter() { gHook->iLockOwner.store(0); }

void vOut(const pf::tSafeBuf* b) { pf::vSafeWrite(STDOUT_FILENO, b->sz, b->n); }

// Copies /proc/self/maps into the report (the module list of the crash).
void vCopyMaps(int fd) {
  int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buf[4096];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pf::vSafeWrite(fd, buf, static_cast<size_t>(n));
  }
  close(in);
}

// The Windows report of a failed call, written signal-safely.
void vSafeWin32Report(int iErrno) {
  uint32_t uCode = pf::uErrnoToWin(iErrno);
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "Error - Win32API の実行に失敗しました。Code=0x");
  pf::vSafeAddHex(&b, uCode);
  pf::vSafeAdd(&b, " (");
  pf::vSafeAddDec(&b, uCode, 5, '0');
  pf::vSafeAdd(&b, "), Msg=");
  const char* szDesc = strerrordesc_np(iErrno);
  pf::vSafeAdd(&b, szDesc != nullptr ? szDesc : "No message.");
  pf::vSafeAdd(&b, "\n");
  vOut(&b);
}

// Writes the report file; the body of the dump writer. Returns 1 with
// exception information, else 0.
long lWriteReport(const tExceptionPointers* p, uint32_t iCode, const char* szName,
                  const char* szMeaning) {
  cSingleton* oObj = gHook->oTraceCtx.load();
  pf::tSafeBuf b;
  // 1. Folder: the output directory, or the temporary one plus "MyApp".
  char szDir[4200];
  pf::tSafeBuf d;
  pf::vSafeReset(&d);
  if (gHook->szDumpDir[0] != '\0') {
    pf::vSafeAdd(&d, gHook->szDumpDir);
  } else {
    pf::vSafeAdd(&d, "/tmp/");
    pf::vSafeAdd(&d, "MyApp");
  }
  memcpy(szDir, d.sz, d.n + 1);
  if (mkdir(szDir, 0700) != 0 && errno != EEXIST) vSafeWin32Report(errno);
  // 2. "%s/_%s_%02d.dmp"
  int iCount = gHook->iDumpCount.fetch_add(1) + 1;
  pf::tSafeBuf f;
  pf::vSafeReset(&f);
  pf::vSafeAdd(&f, szDir);
  pf::vSafeAdd(&f, "/_");
  pf::vSafeAdd(&f, gHook->szProcessBasedName);
  pf::vSafeAdd(&f, "_");
  pf::vSafeAddDec(&f, iCount, 2, '0');
  pf::vSafeAdd(&f, ".dmp");
  // 3. Name it on the trace and on standard output.
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "[Signal] ");
  pf::vSafeAdd(&b, f.sz);
  pf::vSafeAdd(&b, "\n");
  vTraceSignalSafe(oObj, b.sz);
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, f.sz);
  pf::vSafeAdd(&b, "\n");
  vOut(&b);
  // 4. Create it (owner only: it holds memory contents of the process).
  int fd = open(f.sz, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    vSafeWin32Report(errno);
  } else {
    // 5. The report: exception, where, stack trace, memory map.
    pf::tLocalTime t;
    pf::vSafeLocalTime(&t);
    pf::vSafeReset(&b);
    pf::vSafeAdd(&b, "Crash report of ");
    pf::vSafeAdd(&b, gHook->szProcessBasedName);
    pf::vSafeAdd(&b, "\nTime: ");
    pf::vSafeAddDec(&b, t.iYear, 4, '0');
    pf::vSafeAdd(&b, "-");
    pf::vSafeAddDec(&b, t.iMonth, 2, '0');
    pf::vSafeAdd(&b, "-");
    pf::vSafeAddDec(&b, t.iDay, 2, '0');
    pf::vSafeAdd(&b, " ");
    pf::vSafeAddDec(&b, t.iHour, 2, '0');
    pf::vSafeAdd(&b, ":");
    pf::vSafeAddDec(&b, t.iMinute, 2, '0');
    pf::vSafeAdd(&b, ":");
    pf::vSafeAddDec(&b, t.iSecond, 2, '0');
    pf::vSafeAdd(&b, "\nProcess: ");
    pf::vSafeAddDec(&b, getpid());
    pf::vSafeAdd(&b, "  Thread: ");
    pf::vSafeAddDec(&b, pf::uCurrentThreadId());
    pf::vSafeAdd(&b, "\nDump type: 0x");
    pf::vSafeAddHex(&b, gHook->iDumpType.load());
    pf::vSafeAdd(&b, "\n");
    pf::vSafeWrite(fd, b.sz, b.n);
    pf::vSafeReset(&b);
    if (p != nullptr) {
      const siginfo_t* pInfo = static_cast<const siginfo_t*>(p->pSigInfo);
      pf::vSafeAdd(&b, "Exception: 0x");
      pf::vSafeAddHex(&b, iCode, 8);
      pf::vSafeAdd(&b, " ");
      pf::vSafeAdd(&b, szName);
      pf::vSafeAdd(&b, "\nMeaning: ");
      pf::vSafeAdd(&b, szMeaning);
      pf::vSafeAdd(&b, "\nSignal: ");
      const char* szSig = sigabbrev_np(p->iSignal);
      pf::vSafeAdd(&b, "SIG");
      pf::vSafeAdd(&b, szSig != nullptr ? szSig : "?");
      pf::vSafeAdd(&b, " (");
      pf::vSafeAddDec(&b, p->iSignal);
      pf::vSafeAdd(&b, "), si_code ");
      pf::vSafeAddDec(&b, pInfo != nullptr ? pInfo->si_code : 0);
      if (pInfo != nullptr) {
        pf::vSafeAdd(&b, "\nFault address: 0x");
        pf::vSafeAddHex(&b, reinterpret_cast<uintptr_t>(pInfo->si_addr), 16);
      }
      pf::vSafeAdd(&b, "\n");
    } else {
      pf::vSafeAdd(&b, "Report on request (no exception).\n");
    }
    pf::vSafeAdd(&b, "\nStack trace:\n");
    pf::vSafeWrite(fd, b.sz, b.n);
    void* apFrames[128];
    int iFrames = backtrace(apFrames, 128);
    backtrace_symbols_fd(apFrames, iFrames, fd);
    static const char kMaps[] = "\nMemory map (/proc/self/maps):\n";
    pf::vSafeWrite(fd, kMaps, sizeof kMaps - 1);
    vCopyMaps(fd);
    // 6. Saved.
    vTraceSignalSafe(oObj, "[Signal] Mini-dump file is saved.\n");
    static const char kSaved[] = "Mini-dump file is saved.\n";
    pf::vSafeWrite(STDOUT_FILENO, kSaved, sizeof kSaved - 1);
    // 7. Close.
    if (close(fd) != 0) vSafeWin32Report(errno);
  }
  return p != nullptr ? 1 : 0;
}

// The filter body; p null writes a report on request.
long lFilter(const tExceptionPointers* p) {
  if (gHook == nullptr) return 0;
  if (!bEnterFilter()) return 0;
  cSingleton* oObj = gHook->oTraceCtx.load();
  const char* szName = "";
  const char* szMeaning = "";
  uint32_t iCode = 0;
  if (p != nullptr) {
    const siginfo_t* pInfo = static_cast<const siginfo_t*>(p->pSigInfo);
    iCode = iExceptionCodeOfSignal(p->iSignal, pInfo != nullptr ? pInfo->si_code : 0, &szName,
                                   &szMeaning);
    // A fault next to the stack pointer is a stack overflow.
    if (p->iSignal == SIGSEGV && pInfo != nullptr && p->pContext != nullptr) {
#if defined(__x86_64__)
      uintptr_t sp = static_cast<const ucontext_t*>(p->pContext)->uc_mcontext.gregs[REG_RSP];
#elif defined(__aarch64__)
      uintptr_t sp = static_cast<const ucontext_t*>(p->pContext)->uc_mcontext.sp;
#else
      uintptr_t sp = 0;
#endif
      uintptr_t a = reinterpret_cast<uintptr_t>(pInfo->si_addr);
      uintptr_t dist = a > sp ? a - sp : sp - a;
      if (sp != 0 && dist < 64 * 1024) {
        const tExceptionName* r = pFindName(0xC00000FD);
        iCode = r->iCode;
        szName = r->szName;
        szMeaning = r->szMeaning;
      }
    }
    pf::tSafeBuf b;
    pf::vSafeReset(&b);
    pf::vSafeAdd(&b, "[Signal] SEH caught an exception. (0x");
    pf::vSafeAddHex(&b, iCode, 8);
    pf::vSafeAdd(&b, ": ");
    pf::vSafeAdd(&b, szName);
    pf::vSafeAdd(&b, ")\n");
    vTraceSignalSafe(oObj, b.sz);
    pf::vSafeReset(&b);
    pf::vSafeAdd(&b, "[Signal] Meaning: ");
    pf::vSafeAdd(&b, szMeaning);
    pf::vSafeAdd(&b, "\n");
    vTraceSignalSafe(oObj, b.sz);
    pf::vSafeReset(&b);
    pf::vSafeAdd(&b, "\nError - SEH caught an exception. (0x");
    pf::vSafeAddHex(&b, iCode, 8);
    pf::vSafeAdd(&b, ": ");
    pf::vSafeAdd(&b, szName);
    pf::vSafeAdd(&b, ")\n");
    vOut(&b);
  }
  // The report is written on the alternate stack of the handler, so the
  // faulting thread's own stack is not needed.
  long lResult = lWriteReport(p, iCode, szName, szMeaning);
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "See also the tracing file: ");
  pf::vSafeAdd(&b, oObj != nullptr ? oObj->szTracePath : "");
  pf::vSafeAdd(&b, "\n");
  vOut(&b);
  vLeaveFilter();
  return lResult;
}

void vCrashHandler(int iSignal, siginfo_t* pInfo, void* pUctx) {
  tExceptionPointers r = {iSignal, pInfo, pUctx};
  lFilter(&r);
  // The default action ends the process (and writes the core file): a
  // fault repeats on return, a sent signal is sent again.
  signal(iSignal, SIG_DFL);
  if (pInfo == nullptr || pInfo->si_code <= 0 || iSignal == SIGABRT) raise(iSignal);
}

void vFreeHookAtExit() {
  if (gHook == nullptr) return;
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; i++)
    sigaction(kFatalSignals[i], &gHook->arPrev[i], nullptr);
  if (gHook->pAltStack != nullptr) {
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    free(gHook->pAltStack);
  }
  delete gHook;
  gHook = nullptr;
}

}  // namespace

uint32_t iExceptionCodeOfSignal(int iSignal, int iSiCode, const char** pszName,
                                const char** pszMeaning) {
  uint32_t iCode = 0;
  switch (iSignal) {
    case SIGSEGV: iCode = 0xC0000005; break;
    case SIGBUS: iCode = iSiCode == BUS_ADRALN ? 0x80000002 : 0xC0000006; break;
    case SIGILL:
      iCode = (iSiCode == ILL_PRVOPC || iSiCode == ILL_PRVREG) ? 0xC0000096 : 0xC000001D;
      break;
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
        default: iCode = 0xC0000090; break;
      }
      break;
    case SIGABRT:
      *pszName = "SIGABRT";
      *pszMeaning = "The program called abort() (fatal application exit).";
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

long lSehFilter(const tExceptionPointers* pExceptionPointers) {
  return lFilter(pExceptionPointers);
}

rc_t rcHookSeh(cSingleton* oTraceCtx, const char* szProcessBasedName, uint32_t iMiniDumpType,
               const char* szDumpDir) {
  assert(oTraceCtx != nullptr && "oTraceCtx");
  assert(szProcessBasedName != nullptr && "szProcessBasedName");
  size_t iName = strlen(szProcessBasedName);
  size_t iDir = szDumpDir != nullptr ? strlen(szDumpDir) : 0;
  if (iName >= kMaxPath || iDir >= sizeof gHook->szDumpDir - kMaxPath - 16) {
    rcLongFileName(nullptr, iName >= kMaxPath ? iName : iDir, kMaxPath - 1,
                   iName >= kMaxPath ? szProcessBasedName : szDumpDir);
    QM_ABEND();
    return kRcLongFileName;
  }
  if (gHook == nullptr) {
    gHook = new (std::nothrow) tSehHook();
    if (gHook == nullptr) {
      rcNoMemory(nullptr);
      QM_ABEND();
      return kRcNoMemory;
    }
    pf::vSafeTimeInit();
    // backtrace() loads libgcc on its first call: never inside the handler.
    void* apWarm[2];
    backtrace(apWarm, 2);
    atexit(vFreeHookAtExit);
  }
  gHook->oTraceCtx.store(oTraceCtx);
  memcpy(gHook->szProcessBasedName, szProcessBasedName, iName + 1);
  if (szDumpDir != nullptr) memcpy(gHook->szDumpDir, szDumpDir, iDir + 1);
  else gHook->szDumpDir[0] = '\0';
  gHook->iDumpType.store(iMiniDumpType);
  // The handler runs on an alternate stack of this thread, so that a stack
  // overflow is reported too.
  if (gHook->pAltStack == nullptr) {
    size_t iSize = 256 * 1024;
    void* pv = malloc(iSize);
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = pv;
    ss.ss_size = iSize;
    if (pv == nullptr || sigaltstack(&ss, nullptr) != 0) {
      free(pv);
      pf::uSetLastErrorFromErrno(pv == nullptr ? ENOMEM : errno);
      rc_t rc = rcChkWin32Api(true);
      QM_ABEND();
      return rc != kRcOk ? rc : kRcSysCall;
    }
    gHook->pAltStack = pv;
    gHook->iAltStack = iSize;
  }
  for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; i++) {
    struct sigaction sa, prev;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = vCrashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    if (sigaction(kFatalSignals[i], &sa, &prev) != 0) {
      pf::uSetLastErrorFromErrno();
      rcChkWin32Api(true);
      QM_ABEND();
      return kRcSysCall;
    }
    if (prev.sa_sigaction != vCrashHandler) gHook->arPrev[i] = prev;  // keep the first one
  }
  // A full-memory dump type lets the kernel write a full core file.
  if ((iMiniDumpType & kFullMemory) != 0) {
    struct rlimit rl;
    if (getrlimit(RLIMIT_CORE, &rl) == 0 && rl.rlim_cur != rl.rlim_max) {
      rl.rlim_cur = rl.rlim_max;
      setrlimit(RLIMIT_CORE, &rl);
    }
  }
  iTraceA(oTraceCtx, "[%s] SEH is hooked.\n", "Signal");
  iTraceA(oTraceCtx, "[%s] %s\n", "Signal",
          "The type bits are those of the MINIDUMP_TYPE enumeration of the platform's "
          "documentation (minidumpapiset.h).");
  iTraceA(oTraceCtx, "[%s] Type 0x%lx is specified.\n", "Signal",
          static_cast<unsigned long>(iMiniDumpType));
  if (iMiniDumpType == 0)
    iTraceA(oTraceCtx, "[%s] %s\n", "Signal", "(0x00000000) MiniDumpNormal enabled.");
  for (int i = 0; i < 19; i++) {
    if ((iMiniDumpType & (1u << i)) != 0) iTraceA(oTraceCtx, "[%s] %s\n", "Signal", kTypeLines[i]);
  }
  return kRcOk;
}
