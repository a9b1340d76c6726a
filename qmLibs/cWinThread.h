/*
** cWinThread: the raw thread under a worker (cThread): starts a function on
** a new thread and joins it. The only user starts rcThreadProc with its
** cThread as the argument.
**
** Ownership: rcWinThread makes the record, rcHookThrFunc starts the thread,
** vWinThread joins it and frees the record.
** Thread-safety: one owner; the thread reads only its function and argument.
*/
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/pfEvent.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

typedef rc_t (*tThreadFnc)(void* pvArg);

struct cWinThread {
  cSingleton* oSingleton;
  std::thread* hThread;             // null until started
  std::atomic<uint32_t> iThreadId;  // kernel id, set by the thread itself
  tThreadFnc fnThread;
  void* pvArg;
  rc_t rcExit;                      // the function's result, once ended
  pf::tEvent* hEnded;               // manual reset: set when the function returned
};

rc_t rcWinThread(cWinThread** oNew);
// Starts fnThread(pvArg) on a new thread. Failure: "新しいスレッドの作成に
// 失敗しました。" with the system's report and 44.
rc_t rcHookThrFunc(cWinThread* oObj, tThreadFnc fnThread, void* pvArg);
// Waits (alertable, without limit) for the thread to end and joins it; the
// function's result is then in rcExit. A thread never started: 0.
rc_t rcSynchronize(cWinThread* oObj);
// rcSynchronize, then frees the record and clears *oObj (null does nothing).
void vWinThread(cWinThread** oObj);
