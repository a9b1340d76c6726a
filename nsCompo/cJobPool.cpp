/*
** The job pool of orv; see cJobPool.h.
*/
#include "nsCompo/cJobPool.h"

#include <cassert>

#include "nsCompo/cException.h"
#include "nsCompo/cOstream.h"
#include "nsCompo/cSignalHandler.h"

namespace nsCompo {

// Lends worker threads through handles and runs job lists on the lent worker or on the submitting
// thread. pop takes an idle worker or starts one, submit passes its handle on with the jobs, and
// runJobs releases it once the list is empty. That release goes through giveBack, which sets the
// pool event that pop, waitAll and the destructor wait on. The pool lock guards the idle list, the
// worker list and the count of starting workers; a worker's own lock guards its jobs and handle.
cConcurrence::~cConcurrence() = default;

// ---- cHandle -------------------------------------------------------------------

cJobPool::cHandle& cJobPool::cHandle::operator=(cHandle&& r) noexcept {
  if (this != &r) {
    // Gives back the worker held so far; if it were just overwritten, it would stay off the idle
    // list and the pool's destructor would wait for it forever.
    release();
    m_pool = r.m_pool;
    m_worker = r.m_worker;
    r.m_pool = nullptr;
    r.m_worker = nullptr;
  }
  return *this;
}

void cJobPool::cHandle::release() {
  if (m_pool && m_worker) m_pool->giveBack(m_worker);
  m_pool = nullptr;
  m_worker = nullptr;
}

// ---- cWorker ---------------------------------------------------------------------

cJobPool::cWorker::cWorker() { startOrThrow(this, &cWorker::loop, nullptr); }

cJobPool::cWorker::~cWorker() {
  {
    // Waits for a run in progress, because loop holds this lock until its jobs are done.
    cLockGuard g(m_lock);
    m_ending = true;
    m_jobs.clear();
  }
  m_event.set();  // the thread finds no jobs and ends
  join();
  // A handle still held is dropped, not given back: its pool is going.
  m_handle.detach();
}

unsigned cJobPool::cWorker::loop(void*) {
  m_lock.lock();
  m_lock.unlock();
  m_event.wait();
  m_lock.lock();
  while (!m_jobs.empty() && !m_ending) {
    // Once runJobs releases this handle, pop may lend the worker again; a multiplexed submit then
    // blocks on the worker's lock until the unlock below.
    cHandle h = std::move(m_handle);
    // The worker's lock stays held while its jobs run.
    runJobs(std::move(h), m_jobs);
    m_lock.unlock();
    m_event.wait();
    m_lock.lock();
  }
  m_lock.unlock();
  return 0;
}

// ---- cJobPool --------------------------------------------------------------------

cJobPool::cJobPool(int iDegree) : m_degree(iDegree) { assert(iDegree > 0 && "iDegree"); }

cJobPool::~cJobPool() {
  // Every started worker must be idle before its thread ends.
  m_lock.lock();
  while (m_idle.size() < m_workers.size() || m_starting > 0) {
    m_lock.unlock();
    m_event.wait();
    m_lock.lock();
  }
  m_idle.clear();
  m_lock.unlock();
  m_workers.clear();
}

void cJobPool::giveBack(cWorker* pWorker) {
  cLockGuard g(m_lock);
  m_idle.push_back(pWorker);
  // Set under the lock, so a waiting destructor cannot pass its check and destroy the event during
  // this call.
  m_event.set();
}

int cJobPool::availableLocked() const {
  // With degree 4, two workers started, one of them idle, and one starting, this is 1 + 4 - 2 - 1
  // = 2: the idle worker and one free slot.
  return static_cast<int>(m_idle.size()) + m_degree - static_cast<int>(m_workers.size()) - m_starting;
}

int cJobPool::idleCount() {
  cLockGuard g(m_lock);
  return availableLocked();
}

int cJobPool::startedCount() {
  cLockGuard g(m_lock);
  return static_cast<int>(m_workers.size());
}

cJobPool::cHandle cJobPool::pop() {
  m_lock.lock();
  while (m_idle.empty()) {
    if (static_cast<int>(m_workers.size()) + m_starting < m_degree) {
      ++m_starting;  // the slot is taken while the thread starts
      m_lock.unlock();
      std::unique_ptr<cWorker> up;
      try {
        up = std::make_unique<cWorker>();
      } catch (...) {
        cLockGuard g(m_lock);
        // Frees the slot; a count left above zero would keep the destructor waiting.
        --m_starting;
        m_event.set();
        throw;
      }
      cWorker* p = up.get();
      cLockGuard g(m_lock);
      --m_starting;
      m_workers.push_back(std::move(up));
      return cHandle(this, p);
    }
    m_lock.unlock();
    m_event.wait();
    m_lock.lock();
  }
  cWorker* p = m_idle.back();
  m_idle.pop_back();
  m_lock.unlock();
  return cHandle(this, p);
}

void cJobPool::waitAll(int n) {
  // n must not exceed the degree, the highest value availableLocked can reach.
  if (n <= 0) n = m_degree;
  bool bWaited = false;
  m_lock.lock();
  while (availableLocked() < n) {
    if (!bWaited) {
      cLockGuard gm(poolMessageLock());
      cLockGuard gc(consoleLock());
      cConsole::instance() << "Waiting." << std::endl;
    }
    bWaited = true;
    m_lock.unlock();
    m_event.wait();
    m_lock.lock();
  }
  m_lock.unlock();
  if (bWaited) {
    cLockGuard gm(poolMessageLock());
    cLockGuard gc(consoleLock());
    cConsole::instance() << "Synchronized." << std::endl;
  }
}

bool cJobPool::submit(cHandle&& rHandle, tJobList&& rJobs, bool bMultiplex) {
  // Both checks come before anything is moved, so on a throw the caller still has its handle and
  // jobs.
  throwUnless(!rJobs.empty(), cQueueIsEmpty());
  throwUnless(rHandle.worker() != nullptr, cNullPointer());
  if (bMultiplex) {
    cWorker* pWorker = rHandle.worker();
    cLockGuard g(pWorker->m_lock);
    if (pWorker->m_handle.worker() && !(pWorker->m_handle == rHandle)) pWorker->m_handle.release();
    pWorker->m_handle = std::move(rHandle);
    for (auto& up : rJobs) pWorker->m_jobs.push_back(std::move(up));
    rJobs.clear();
    pWorker->m_event.set();
  } else {
    runJobs(std::move(rHandle), rJobs);
  }
  // For a multiplexed job this is the flag as it stands now, not that job's result.
  return runFlag;
}

void cJobPool::runJobs(cHandle&& rHandle, tJobList& rJobs) {
  cHandle h = std::move(rHandle);
  while (!rJobs.empty()) {
    // Read again for each job: if the second of three returns false, the third is destroyed
    // without running.
    if (runFlag) {
      std::string szMessage;
      bool bFailed = false;
      try {
        if (!rJobs.front()->execute()) clearRunFlag();
      } catch (const cBaseException& e) {
        szMessage = e.message();
        bFailed = true;
      } catch (const std::exception& e) {
        // Not of this program's family (no memory, no thread): the run
        // cannot be trusted to go on either.
        szMessage = e.what();
        bFailed = true;
      }
      if (bFailed) {
        {
          cLockGuard g(consoleLock());
          cConsole::instance() << szMessage << std::endl;
        }
        clearRunFlag();
      }
    }
    rJobs.pop_front();  // destroys the job
  }
  h.release();
}

}  // namespace nsCompo
