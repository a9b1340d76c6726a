/*
** Signal hooks by name (see cSigInt.h). The handler does only
** async-signal-safe work: for the console signals it writes the signal's
** number to a pipe that our signal thread reads; for the fault signals it
** writes the trace line with write(2), calls the (signal-safe) callback and
** passes the signal on to the previous handler.
*/
#include "qmLibs/cSigInt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/pfSigSafe.h"
#include "qmLibs/cSingleton.h"

struct tSigRow {
  int iSignal;
  char szName[12];
  struct sigaction rPrev;       // the handling before the hook
  std::atomic<tSigCallback> fnCallback;
  std::atomic<void*> pContext;
  std::atomic<cSingleton*> oSingleton;
  bool bConsole;                // handed to the signal thread
};

namespace {

// Sorted by signal number (searched by bisection).
tSigRow gTable[] = {
    {SIGINT, "SIGINT", {}, {nullptr}, {nullptr}, {nullptr}, true},
    {SIGQUIT, "SIGBREAK", {}, {nullptr}, {nullptr}, {nullptr}, true},
    {SIGILL, "SIGILL", {}, {nullptr}, {nullptr}, {nullptr}, false},
    {SIGABRT, "SIGABRT", {}, {nullptr}, {nullptr}, {nullptr}, false},
    {SIGFPE, "SIGFPE", {}, {nullptr}, {nullptr}, {nullptr}, false},
    {SIGSEGV, "SIGSEGV", {}, {nullptr}, {nullptr}, {nullptr}, false},
    {SIGTERM, "SIGTERM", {}, {nullptr}, {nullptr}, {nullptr}, true},
};
const int kNumRows = sizeof gTable / sizeof gTable[0];

std::mutex gHookMutex;     // hook, unhook, thread start and stop
// Held by the signal thread while it runs a callback, and taken by the
// unhook after it cleared the row: once vSigInt returns, no callback of the
// hook runs any more, so its owner may free the context. Recursive, so a
// callback may unhook on the signal thread itself.
std::recursive_mutex gCallbackMutex;
int gPipe[2] = {-1, -1};   // handler -> signal thread
std::thread* gThread = nullptr;

// Bisection on the signal number; signal-safe.
tSigRow* pFindRow(int iSignal) {
  int lo = 0, hi = kNumRows - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int d = iCmpInt(&iSignal, &gTable[mid].iSignal);
    if (d == 0) return &gTable[mid];
    if (d < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return nullptr;
}

void vCommonSigHandler(int iSignal, siginfo_t* pInfo, void* pUctx) {
  int iSaved = errno;
  tSigRow* r = pFindRow(iSignal);
  if (r == nullptr) {
    errno = iSaved;
    return;
  }
  // One delivery per hook: the earlier handling applies from now on.
  sigaction(iSignal, &r->rPrev, nullptr);
  if (r->bConsole) {
    unsigned char c = static_cast<unsigned char>(iSignal);
    if (gPipe[1] >= 0) pf::vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
    errno = iSaved;
    return;
  }
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "[Signal] ");
  pf::vSafeAdd(&b, r->szName);
  tSigCallback fn = r->fnCallback.load();
  pf::vSafeAdd(&b, fn == nullptr ? " handler is invalid.\n" : " handler is invoken.\n");
  vTraceSignalSafe(r->oSingleton.load(), b.sz);
  if (fn != nullptr) fn(r->pContext.load());
  // A fault repeats on return and reaches the previous handler; a signal
  // that was sent (kill, raise, abort) is sent again for it.
  if (pInfo == nullptr || pInfo->si_code <= 0) raise(iSignal);
  (void)pUctx;
  errno = iSaved;
}

// Our signal thread: runs the callbacks of the console signals.
void vSignalThread() {
  for (;;) {
    unsigned char c;
    ssize_t n = read(gPipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == 0) return;
    tSigRow* r = pFindRow(c);
    if (r == nullptr) continue;
    std::lock_guard<std::recursive_mutex> g(gCallbackMutex);
    tSigCallback fn = r->fnCallback.load();
    void* pCtx = r->pContext.load();
    cSingleton* oObj = r->oSingleton.load();
    if (oObj != nullptr)
      iTraceA(oObj, fn == nullptr ? "[%s] %s handler is invalid.\n" : "[%s] %s handler is invoken.\n",
              "Signal", r->szName);
    if (fn != nullptr) fn(pCtx);
  }
}

void vStopSignalThread(void*) {
  std::thread* t;
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    t = gThread;
    gThread = nullptr;
  }
  if (t == nullptr) return;
  unsigned char c = 0;
  pf::vSafeWrite(gPipe[1], reinterpret_cast<const char*>(&c), 1);
  t->join();
  delete t;
}

// Starts the pipe and the thread once; gHookMutex held.
bool bStartSignalThread() {
  if (gPipe[0] < 0) {
    if (pipe2(gPipe, O_CLOEXEC) != 0) return false;
    fcntl(gPipe[1], F_SETFL, O_NONBLOCK);  // a handler never blocks
  }
  if (gThread != nullptr) return true;
  try {
    gThread = new std::thread(vSignalThread);
  } catch (...) {
    errno = EAGAIN;
    return false;
  }
  vRegisterOwnThread(vStopSignalThread, nullptr);
  return true;
}

}  // namespace

int iCmpInt(const void* a, const void* b) {
  int64_t d = static_cast<int64_t>(*static_cast<const int32_t*>(a)) -
              *static_cast<const int32_t*>(b);
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

rc_t rcSigInt(cSigInt** oNew, int iSignal, void* pContext, tSigCallback fnCallback) {
  assert(oNew != nullptr && "oNew");
  *oNew = nullptr;
  tSigRow* r = pFindRow(iSignal);
  assert(r != nullptr && "oObj->rTable");
  if (r == nullptr) return kRcOutOfRange;
  cSigInt* o = static_cast<cSigInt*>(calloc(1, sizeof(cSigInt)));
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  cSingleton* oObj = nullptr;
  rc_t rc = rcSingleton(&oObj);
  if (rc != kRcOk) {
    free(o);
    QM_ABEND();
    return rc;
  }
  o->rTable = r;
  pf::vSafeTimeInit();  // the local time of the handler's own trace lines
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    bool bOk = !r->bConsole || bStartSignalThread();
    if (bOk) {
      r->fnCallback.store(fnCallback);
      r->pContext.store(pContext);
      r->oSingleton.store(oObj);
      struct sigaction sa;
      memset(&sa, 0, sizeof sa);
      sa.sa_sigaction = vCommonSigHandler;
      sa.sa_flags = SA_SIGINFO | (r->bConsole ? SA_RESTART : SA_ONSTACK);
      sigemptyset(&sa.sa_mask);
      bOk = sigaction(iSignal, &sa, &r->rPrev) == 0;
    }
    if (!bOk) {
      int e = errno;
      fprintf(vEnsureOut(), "%s %s%s\n", "Error -", strerror(e), "\n");
      fflush(gOut);
      r->oSingleton.store(nullptr);
      r->fnCallback.store(nullptr);
      vSingleton(&oObj);
      free(o);
      QM_ABEND();
      return kRcSysCall;
    }
  }
  iTraceA(oObj, "[%s] %s is hooked.\n", "Signal", r->szName);
  *oNew = o;
  return kRcOk;
}

void vSigInt(cSigInt** oObj) {
  assert(oObj != nullptr && "oObj");
  cSigInt* o = *oObj;
  if (o == nullptr) return;
  tSigRow* r = o->rTable;
  cSingleton* oSingleton;
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    sigaction(r->iSignal, &r->rPrev, nullptr);
    oSingleton = r->oSingleton.exchange(nullptr);
    r->fnCallback.store(nullptr);
    r->pContext.store(nullptr);
  }
  // Waits for a callback that the signal thread may be running with the old
  // context.
  { std::lock_guard<std::recursive_mutex> g(gCallbackMutex); }
  if (oSingleton != nullptr) {
    iTraceA(oSingleton, "[%s] %s is unhooked.\n", "Signal", r->szName);
    vSingleton(&oSingleton);
  }
  free(o);
  *oObj = nullptr;
}
