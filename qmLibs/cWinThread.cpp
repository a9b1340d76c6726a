/*
** Raw threads over std::thread with an alertable join (see cWinThread.h).
*/
#include "qmLibs/cWinThread.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "platform/pfError.h"
#include "platform/pfThread.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"

namespace {

// Runs on the new thread. hEnded is set last, so a waiter released by it finds rcExit already
// stored.
void vThreadMain(cWinThread* o) {
  o->iThreadId.store(pf::uCurrentThreadId());
  o->rcExit = o->fnThread(o->pvArg);
  o->hEnded->vSet();
}

}  // namespace

rc_t rcWinThread(cWinThread** oNew) {
  assert(oNew != nullptr && "oNew");
  cWinThread* o = new (std::nothrow) cWinThread();
  if (o != nullptr) o->hEnded = new (std::nothrow) pf::tEvent(true);
  if (o == nullptr || o->hEnded == nullptr) {
    // Either the record or only its event failed to allocate, so no event needs freeing here.
    delete o;
    *oNew = nullptr;
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  *oNew = o;
  // *oNew is already set, so a failure returned from here leaves the caller a record to free.
  rc_t rc = rcSingleton(&o->oSingleton);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcHookThrFunc(cWinThread* oObj, tThreadFnc fnThread, void* pvArg) {
  assert(oObj != nullptr && fnThread != nullptr && oObj->hThread == nullptr && "oObj, fnThread");
  // Both fields must be stored before the thread is constructed, because vThreadMain reads them
  // without a lock.
  oObj->fnThread = fnThread;
  oObj->pvArg = pvArg;
  try {
    oObj->hThread = new std::thread(vThreadMain, oObj);
  } catch (const std::system_error& e) {
    // An error value of 0 becomes EAGAIN, so a failed start does not record "no error".
    pf::uSetLastErrorFromErrno(e.code().value() != 0 ? e.code().value() : EAGAIN);
  } catch (const std::bad_alloc&) {
    pf::uSetLastErrorFromErrno(ENOMEM);
  }
  if (oObj->hThread == nullptr) {
    iPrintSafeConsole(oObj->oSingleton, "%s 新しいスレッドの作成に失敗しました。\n", "Error -");
    rc_t rc = rcChkWin32Api(true);
    QM_ABEND();
    // Without a thread the result is never kRcOk, even if the check finds no error.
    return rc != kRcOk ? rc : kRcSysCall;
  }
  return kRcOk;
}

rc_t rcSynchronize(cWinThread* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->hThread == nullptr) return kRcOk;
  // Completions queued to this thread run while it waits.
  while (oObj->hEnded->uWait(pf::kInfinite, true) == pf::kWaitIoCompletion) {
  }
  // Destroying a std::thread that is still joinable ends the program, so the join precedes the
  // delete.
  oObj->hThread->join();
  delete oObj->hThread;
  // Null lets a later call, such as the one in vWinThread, return at once.
  oObj->hThread = nullptr;
  return kRcOk;
}

void vWinThread(cWinThread** oObj) {
  assert(oObj != nullptr && "oObj");
  cWinThread* o = *oObj;
  if (o == nullptr) return;
  // The thread uses the record and hEnded until it ends, so it is joined before either is freed.
  rcSynchronize(o);
  vSingleton(&o->oSingleton);
  delete o->hEnded;
  delete o;
  *oObj = nullptr;
}
