/*
** cCriticalSection: the lock of ulx's modules, a heap-held recursive mutex
** (the owning thread may enter it again), and the locked-call helpers that
** run a callback while holding one. Used by every module that shares state
** between threads: the process object, the counted allocator, timers, pools.
**
** Ownership: rcCriticalSection makes the lock; its owner deletes it with
** vDeleteCriticalSection (which also clears the owner's field). A null
** pointer means "no lock"; entering a null lock is a programming error.
** Thread-safety: enter/leave from any thread; a lock must not be deleted
** while another thread holds or waits for it.
*/
#pragma once
#include <mutex>
#include <type_traits>

#include "qmLibs/qmBase.h"

struct cCriticalSection {
  std::recursive_mutex oMutex;
};

// Allocates and initialises a lock into *oNew. No memory: the no-memory
// message, the abnormal-end line and 5 (*oNew is then null).
rc_t rcCriticalSection(cCriticalSection** oNew);
// Deletes the lock and clears *oObj; a null *oObj does nothing.
void vDeleteCriticalSection(cCriticalSection** oObj);

inline void vEnterCriticalSection(cCriticalSection* oCs) {
  assert(oCs != nullptr && "oCs");
  oCs->oMutex.lock();
}
inline void vLeaveCriticalSection(cCriticalSection* oCs) {
  assert(oCs != nullptr && "oCs");
  oCs->oMutex.unlock();
}

// Runs vFnc(rDst, arg) while holding oCs. rDst is the record the callback
// changes or fills, arg a second pointer passed through.
typedef void (*tLockedFnc)(void* rDst, void* arg);
void vLockedCall(cCriticalSection* oCs, tLockedFnc vFnc, void* rDst, void* arg);

// Typed form: vLockedCall(oLock, vCatchException, oObj, &rc) with
// void vCatchException(cSingleton*, rc_t*).
template <class D, class A>
inline void vLockedCall(cCriticalSection* oCs, void (*vFnc)(D*, A),
                        std::type_identity_t<D*> rDst, std::type_identity_t<A> arg) {
  assert(oCs != nullptr && "oCs");
  assert(vFnc != nullptr && "vFnc");
  assert(rDst != nullptr && "rDst");
  std::lock_guard<std::recursive_mutex> oHold(oCs->oMutex);
  vFnc(rDst, arg);
}

// Runs rcFnc(arg) while holding oCs and returns its result unchanged (no
// report of its own).
typedef rc_t (*tLockedRcFnc)(void* arg);
rc_t rcLockedCall(cCriticalSection* oCs, tLockedRcFnc rcFnc, void* arg);

template <class A>
inline rc_t rcLockedCall(cCriticalSection* oCs, rc_t (*rcFnc)(A),
                         std::type_identity_t<A> arg) {
  assert(oCs != nullptr && "oCs");
  assert(rcFnc != nullptr && "rcFnc");
  std::lock_guard<std::recursive_mutex> oHold(oCs->oMutex);
  return rcFnc(arg);
}
