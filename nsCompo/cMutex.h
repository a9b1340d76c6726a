/*
** Locks of orv: the abstract cMutex, the in-process cCriticalSection and the
** named cross-process cWinMutex. The output streams, the job pool and its
** workers lock through them.
**
** cCriticalSection is recursive (a thread may take it again while holding
** it), like the Windows critical section it stands for.
**
** cWinMutex is a named lock shared by processes: a lock file (mode 0600) in
** the temporary directory, held with flock, plus a recursive in-process lock
** so that threads of one process exclude each other too. "Already exists"
** means that another process holds it at creation. This program's job pool
** never names its lock.
**
** Thread-safety: lock/unlock from any thread; each lock is owned by its
** creator, who destroys it when no thread holds it.
*/
#pragma once
#include <mutex>
#include <string>

namespace nsCompo {

class cMutex {
 public:
  virtual ~cMutex();
  virtual void lock() = 0;
  virtual void unlock() = 0;
};

class cCriticalSection : public cMutex {
 public:
  cCriticalSection() = default;
  cCriticalSection(const cCriticalSection&) = delete;
  cCriticalSection& operator=(const cCriticalSection&) = delete;
  void lock() override { m_mtx.lock(); }
  void unlock() override { m_mtx.unlock(); }

 private:
  std::recursive_mutex m_mtx;
};

class cWinMutexImpl;

class cWinMutex : public cMutex {
 public:
  // Creates or opens the named lock. When another process holds it: without
  // bOwn throws cNamedMtxExists; with bOwn writes "Waiting for end of same
  // process." and waits for it, and the creator then holds it.
  cWinMutex(const std::string& szName, bool bOwn);
  ~cWinMutex() override;
  void lock() override;
  void unlock() override;

 private:
  cWinMutexImpl* m_impl;
};

// Scoped holder of a cMutex.
class cLockGuard {
 public:
  explicit cLockGuard(cMutex& rMutex) : m_mutex(rMutex) { m_mutex.lock(); }
  ~cLockGuard() { m_mutex.unlock(); }
  cLockGuard(const cLockGuard&) = delete;
  cLockGuard& operator=(const cLockGuard&) = delete;

 private:
  cMutex& m_mutex;
};

}  // namespace nsCompo
