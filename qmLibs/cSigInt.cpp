/*
** Signal hooks by name (see cSigInt.h) on the platform's signal delivery
** (platform/pfSignal.h): the console signals are routed to its delivery
** thread, which traces and runs the callback; the fault signals are hooked
** there with a sink that runs inside the handler, writes the trace line
** signal-safely and calls the (signal-safe) callback.
*/
#include "qmLibs/cSigInt.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/pfSigSafe.h"
#include "platform/pfSignal.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

struct tSigRow {
  int iSignal;
  char szName[12];
  std::atomic<tSigCallback> fnCallback;
  std::atomic<void*> pContext;
  std::atomic<cSingleton*> oSingleton;
  bool bConsole;                // routed to the delivery thread
  cSigInt* oLatest;             // the hook in force (under gHookMutex), or null
};

namespace {

// Sorted by signal number (searched by bisection).
tSigRow gTable[] = {
    {SIGINT, "SIGINT", {nullptr}, {nullptr}, {nullptr}, true, nullptr},
    {SIGQUIT, "SIGBREAK", {nullptr}, {nullptr}, {nullptr}, true, nullptr},
    {SIGILL, "SIGILL", {nullptr}, {nullptr}, {nullptr}, false, nullptr},
    {SIGABRT, "SIGABRT", {nullptr}, {nullptr}, {nullptr}, false, nullptr},
    {SIGFPE, "SIGFPE", {nullptr}, {nullptr}, {nullptr}, false, nullptr},
    {SIGSEGV, "SIGSEGV", {nullptr}, {nullptr}, {nullptr}, false, nullptr},
    {SIGTERM, "SIGTERM", {nullptr}, {nullptr}, {nullptr}, true, nullptr},
};
const int kNumRows = sizeof gTable / sizeof gTable[0];

std::mutex gHookMutex;     // hook and unhook
// Held by the delivery thread while it runs a callback, and taken by the
// unhook after it cleared the row: once vSigInt returns, no callback of the
// hook runs any more, so its owner may free the context. Recursive, so a
// callback may unhook on the delivery thread itself.
std::recursive_mutex gCallbackMutex;
// The process object's teardown stops the delivery thread; registered with
// each process object that hooks a console signal.
bool gStopRegistered = false;  // under gHookMutex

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

// A fault signal, inside its handler: the earlier handling is back already.
void vFaultSink(int iSignal) {
  tSigRow* r = pFindRow(iSignal);
  if (r == nullptr) return;
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAdd(&b, "[Signal] ");
  pf::vSafeAdd(&b, r->szName);
  tSigCallback fn = r->fnCallback.load();
  pf::vSafeAdd(&b, fn == nullptr ? " handler is invalid.\n" : " handler is invoken.\n");
  vTraceSignalSafe(r->oSingleton.load(), b.sz);
  if (fn != nullptr) fn(r->pContext.load());
}

// A console signal, on the delivery thread.
void vConsoleSink(int iSignal) {
  tSigRow* r = pFindRow(iSignal);
  if (r == nullptr) return;
  std::lock_guard<std::recursive_mutex> g(gCallbackMutex);
  tSigCallback fn = r->fnCallback.load();
  void* pCtx = r->pContext.load();
  cSingleton* oObj = r->oSingleton.load();
  if (oObj != nullptr)
    iTraceA(oObj, fn == nullptr ? "[%s] %s handler is invalid.\n" : "[%s] %s handler is invoken.\n",
            "Signal", r->szName);
  if (fn != nullptr) fn(pCtx);
}

// Installs the row's handling with the system (gHookMutex held).
bool bInstallRow(tSigRow* r) {
  return r->bConsole ? pf::bRouteSignal(r->iSignal, vConsoleSink, pf::kRouteOnce)
                     : pf::bHookFaultSignal(r->iSignal, vFaultSink);
}

// Makes hook o the one the row runs (gHookMutex held).
void vMakeLatest(tSigRow* r, cSigInt* o) {
  r->fnCallback.store(o->fnCallback);
  r->pContext.store(o->pContext);
  r->oSingleton.store(o->oRowRef);
  r->oLatest = o;
}

void vStopDelivery(void*) {
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    gStopRegistered = false;
  }
  pf::vStopSignalDelivery();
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
  cSigInt* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cSingleton* oObj = nullptr;
  rc = rcSingleton(&oObj);  // the row's reference, dropped by vSigInt
  if (rc != kRcOk) {
    vFreeRecord(&o);
    QM_ABEND();
    return rc;
  }
  o->rTable = r;
  o->fnCallback = fnCallback;
  o->pContext = pContext;
  o->oRowRef = oObj;
  pf::vSafeTimeInit();  // the local time of the handler's own trace lines
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    o->oOuter = r->oLatest;
    vMakeLatest(r, o);
    // A hook serves one delivery: the earlier handling applies after it.
    bool bOk = bInstallRow(r);
    if (bOk && r->bConsole && !gStopRegistered) {
      vRegisterOwnThread(vStopDelivery, nullptr);
      gStopRegistered = true;
    }
    if (!bOk) {
      int e = errno;
      fprintf(vEnsureOut(), "%s %s%s\n", "Error -", strerror(e), "\n");
      fflush(gOut);
      if (o->oOuter != nullptr) {
        vMakeLatest(r, o->oOuter);
      } else {
        r->oSingleton.store(nullptr);
        r->fnCallback.store(nullptr);
        r->pContext.store(nullptr);
        r->oLatest = nullptr;
      }
      vSingleton(&oObj);
      vFreeRecord(&o);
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
  cSingleton* oSingleton = o->oRowRef;
  {
    std::lock_guard<std::mutex> g(gHookMutex);
    if (r->oLatest != o) {
      // A hook that a later one took over: it leaves the chain, the row
      // keeps running the later one.
      cSigInt* p = r->oLatest;
      while (p != nullptr && p->oOuter != o) p = p->oOuter;
      if (p != nullptr) p->oOuter = o->oOuter;
    } else if (o->oOuter != nullptr) {
      // The hook this one took over is in force again, for its next
      // delivery (as after a hook of its own).
      vMakeLatest(r, o->oOuter);
      bInstallRow(r);
    } else {
      pf::vRestoreSignal(r->iSignal);
      r->oSingleton.store(nullptr);
      r->fnCallback.store(nullptr);
      r->pContext.store(nullptr);
      r->oLatest = nullptr;
    }
  }
  // Waits for a callback that the delivery thread may be running with the
  // old context.
  { std::lock_guard<std::recursive_mutex> g(gCallbackMutex); }
  if (oSingleton != nullptr) {
    iTraceA(oSingleton, "[%s] %s is unhooked.\n", "Signal", r->szName);
    vSingleton(&oSingleton);
  }
  vFreeRecord(oObj);
}
