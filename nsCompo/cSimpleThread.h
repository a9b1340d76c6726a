/*
** cSimpleThread<T>: a thread that runs one member function of T. The job
** pool's workers and the external process's reader derive from or hold one.
**
** Ownership: the object owns its thread; destruction waits for it without
** limit. A class deriving from it must join() in its own destructor when the
** thread uses its members. Thread-safety: start and join from the owner.
*/
#pragma once
#include <system_error>
#include <thread>

#include "nsCompo/cException.h"
#include "nsCompo/cOstream.h"

namespace nsCompo {

template <class T>
class cSimpleThread {
 public:
  typedef unsigned (T::*tThreadFunc)(void* pArg);

  cSimpleThread() = default;
  cSimpleThread(const cSimpleThread&) = delete;
  cSimpleThread& operator=(const cSimpleThread&) = delete;
  virtual ~cSimpleThread() { join(); }

  // Runs (pObj->*fn)(pArg) on a new thread. No function throws
  // cApplicationError "Error - No thread function starting addres."; a
  // failed start writes the system's text and "Error - Failed
  // initialization of a Thread." to the console and returns false.
  bool start(T* pObj, tThreadFunc fn, void* pArg) {
    if (launch(pObj, fn, pArg)) return true;
    cLockGuard g(consoleLock());
    cConsole::instance() << "Error - Failed initialization of a Thread." << std::endl;
    return false;
  }

  // The same, for a thread the caller cannot do without: a failed start
  // writes the system's text to the console and throws cApplicationError
  // "Error - Failed initialization of a Thread.".
  void startOrThrow(T* pObj, tThreadFunc fn, void* pArg) {
    if (!launch(pObj, fn, pArg)) throw cApplicationError("Error - Failed initialization of a Thread.");
  }

  void join() {
    if (m_thread.joinable()) m_thread.join();
  }
  bool started() const { return m_thread.joinable(); }
  unsigned exitCode() const { return m_exitCode; }

 private:
  // Starts the thread; a failure writes the system's text to the console.
  bool launch(T* pObj, tThreadFunc fn, void* pArg) {
    throwUnless(fn != nullptr, cApplicationError("Error - No thread function starting addres."));
    try {
      m_thread = std::thread([this, pObj, fn, pArg] { m_exitCode = (pObj->*fn)(pArg); });
    } catch (const std::system_error& e) {
      cLockGuard g(consoleLock());
      cConsole::instance() << e.what() << std::endl;
      return false;
    }
    return true;
  }

  std::thread m_thread;
  unsigned m_exitCode = 0;
};

}  // namespace nsCompo
