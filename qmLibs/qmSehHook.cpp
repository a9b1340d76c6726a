/*
** Crash reports (see qmSehHook.h), written by the report writer of the
** platform's crash handler (platform/pfCrash.h). It runs on an alternate
** stack and uses only async-signal-safe calls: it names the exception with
** the Windows code that the signal and its si_code stand for, writes the
** report file (exception, fault address, a stack trace, the memory map) and
** says on the trace and on standard output where the report and the trace
** file are; then the signal's default action ends the process and the
** kernel writes its core file.
*/
#include "qmLibs/qmSehHook.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pfCrash.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfSigSafe.h"
#include "platform/pfThread.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"

namespace {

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
// The alternate stack of the main thread that the handler runs on.
const size_t kAltStackSize = 256 * 1024;

// The hook record: one per process, from the first rcHookSeh to exit.
struct tSehHook {
  std::atomic<cSingleton*> oTraceCtx;
  char szDumpDir[4096];        // empty: the temporary directory plus "MyApp"
  char szProcessBasedName[kMaxPath];
  std::atomic<uint32_t> iLockOwner;  // thread id in the filter, 0 free
  std::atomic<uint32_t> iDumpType;
  std::atomic<int> iDumpCount;
  std::atomic<int> iConsoleFd;  // the console's descriptor, written to directly inside the handler
};
tSehHook* gHook = nullptr;

// Serialises reports: a second crash on another thread waits; a crash
// inside the report of the same thread gives up at once.
bool bEnterFilter() {
  uint32_t uSelf = pf::uCurrentThreadId();
  for (;;) {
    uint32_t uFree = 0;
    if (gHook->iLockOwner.compare_exchange_strong(uFree, uSelf)) return true;
    if (uFree == uSelf) return false;
    pf::vSafeSleepMs(10);
  }
}

void vLeaveFilter() { gHook->iLockOwner.store(0); }

void vOut(const pf::tSafeBuf* b) { pf::vSafeWrite(gHook->iConsoleFd.load(), b->sz, b->n); }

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
  const char* szDesc = pf::szSafeErrorText(iErrno);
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
  if (int iErr = pf::iSafeMakeDir(szDir)) vSafeWin32Report(iErr);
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
  int fd = -1;
  if (int iErr = pf::iSafeCreateFile(f.sz, &fd)) {
    vSafeWin32Report(iErr);
  } else {
    // 5. The report: exception, where, stack trace, memory map.
    pf::tLocalTime t;
    pf::vSafeLocalTime(&t);
    pf::vSafeReset(&b);
    pf::vSafeAdd(&b, "Crash report of ");
    pf::vSafeAdd(&b, gHook->szProcessBasedName);
    pf::vSafeAdd(&b, "\nTime: ");
    pf::vSafeAddTime(&b, &t);
    pf::vSafeAdd(&b, "\nProcess: ");
    pf::vSafeAddDec(&b, pf::uGetCurrentProcessId());
    pf::vSafeAdd(&b, "  Thread: ");
    pf::vSafeAddDec(&b, pf::uCurrentThreadId());
    pf::vSafeAdd(&b, "\nDump type: 0x");
    pf::vSafeAddHex(&b, gHook->iDumpType.load());
    pf::vSafeAdd(&b, "\n");
    pf::vSafeWrite(fd, b.sz, b.n);
    pf::vSafeReset(&b);
    if (p != nullptr) {
      pf::vSafeAdd(&b, "Exception: 0x");
      pf::vSafeAddHex(&b, iCode, 8);
      pf::vSafeAdd(&b, " ");
      pf::vSafeAdd(&b, szName);
      pf::vSafeAdd(&b, "\nMeaning: ");
      pf::vSafeAdd(&b, szMeaning);
      pf::vSafeAdd(&b, "\nSignal: ");
      const char* szSig = pf::szSafeSignalAbbrev(p->iSignal);
      pf::vSafeAdd(&b, "SIG");
      pf::vSafeAdd(&b, szSig != nullptr ? szSig : "?");
      pf::vSafeAdd(&b, " (");
      pf::vSafeAddDec(&b, p->iSignal);
      pf::vSafeAdd(&b, "), si_code ");
      pf::vSafeAddDec(&b, p->iCode);
      pf::vSafeAdd(&b, "\nFault address: 0x");
      pf::vSafeAddHex(&b, p->uAddress, 16);
      pf::vSafeAdd(&b, "\n");
    } else {
      pf::vSafeAdd(&b, "Report on request (no exception).\n");
    }
    pf::vSafeAdd(&b, "\nStack trace:\n");
    pf::vSafeWrite(fd, b.sz, b.n);
    void* apFrames[128];
    int iFrames = pf::iBacktrace(apFrames, 128);
    pf::vBacktraceSymbolsFd(apFrames, iFrames, fd);
    static const char kMaps[] = "\nMemory map (/proc/self/maps):\n";
    pf::vSafeWrite(fd, kMaps, sizeof kMaps - 1);
    // The module list of the crash.
    pf::vSafeCopyFile("/proc/self/maps", fd);
    // 6. Saved.
    vTraceSignalSafe(oObj, "[Signal] Mini-dump file is saved.\n");
    static const char kSaved[] = "Mini-dump file is saved.\n";
    pf::vSafeWrite(gHook->iConsoleFd.load(), kSaved, sizeof kSaved - 1);
    // 7. Close.
    if (int iErr = pf::iSafeClose(fd)) vSafeWin32Report(iErr);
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
    // A fault next to the stack pointer counts as a stack overflow.
    iCode = pf::uExceptionOfCrash(p, &szName, &szMeaning);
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

// The report writer of the crash handler, on the alternate stack; the
// handler ends the process after it.
void vCrashSink(const pf::tCrashInfo* pInfo) { lFilter(pInfo); }

void vFreeHookAtExit() {
  if (gHook == nullptr) return;
  pf::vUnhookCrash();
  delete gHook;
  gHook = nullptr;
}

}  // namespace

uint32_t iExceptionCodeOfSignal(int iSignal, int iSiCode, const char** pszName,
                                const char** pszMeaning) {
  return pf::uExceptionCodeOfSignal(iSignal, iSiCode, pszName, pszMeaning);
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
    // The stack trace loads the unwinder on its first call: never inside
    // the handler.
    pf::bWarmUpBacktrace();
    atexit(vFreeHookAtExit);
  }
  gHook->oTraceCtx.store(oTraceCtx);
  memcpy(gHook->szProcessBasedName, szProcessBasedName, iName + 1);
  if (szDumpDir != nullptr) memcpy(gHook->szDumpDir, szDumpDir, iDir + 1);
  else gHook->szDumpDir[0] = '\0';
  gHook->iDumpType.store(iMiniDumpType);
  gHook->iConsoleFd.store(pf::iStreamFd(pConsole()));
  // The handler runs on an alternate stack of this thread, so that a stack
  // overflow is reported too.
  if (!pf::bHookCrash(vCrashSink, kAltStackSize)) {
    pf::uSetLastErrorFromErrno();
    rc_t rc = rcChkWin32Api(true);
    QM_ABEND();
    return rc != kRcOk ? rc : kRcSysCall;
  }
  // A full-memory dump type lets the kernel write a full core file.
  if ((iMiniDumpType & kFullMemory) != 0) pf::vRaiseCoreLimit();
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
