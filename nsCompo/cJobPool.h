/*
** The job pool of orv: up to a fixed number of workers (the degree), each a
** thread with its own job list, made as the run needs them: a worker is
** started only when a job finds none idle, so a large degree costs nothing
** until that many jobs run at once, and a thread that cannot start fails
** the run (cApplicationError "Error - Failed initialization of a Thread.")
** instead of leaving a worker that never runs. The run loop takes an idle worker for every command line (pop)
** and either lets the worker's thread run the job (a multiplexed program) or
** runs it at once on its own thread while holding the worker; holding a
** worker per job is what bounds the children alive at once by the degree.
** A job that fails, or throws, clears the process-wide run flag; jobs still
** queued after that are destroyed without being run.
**
** Ownership: the pool owns its workers; a worker owns its queued jobs; a
** cHandle lends one worker and returns it to the idle list when released.
** Thread-safety: pop, waitAll and submit belong to one producer thread;
** workers return themselves from their own threads. Lock order: a worker's
** lock, then the pool lock.
*/
#pragma once
#include <deque>
#include <memory>
#include <vector>

#include "nsCompo/cEvent.h"
#include "nsCompo/cMutex.h"
#include "nsCompo/cSimpleThread.h"

namespace nsCompo {

// A job: execute() returns true to go on, false when it failed.
class cConcurrence {
 public:
  virtual ~cConcurrence();
  virtual bool execute() = 0;
};

typedef std::deque<std::unique_ptr<cConcurrence>> tJobList;

class cJobPool {
 public:
  class cWorker;

  // One worker lent by the pool; releasing (or destroying) the handle puts
  // the worker back on the idle list and sets the pool event. Moves only.
  class cHandle {
   public:
    cHandle() = default;
    cHandle(cJobPool* pPool, cWorker* pWorker) : m_pool(pPool), m_worker(pWorker) {}
    cHandle(cHandle&& r) noexcept : m_pool(r.m_pool), m_worker(r.m_worker) {
      r.m_pool = nullptr;
      r.m_worker = nullptr;
    }
    cHandle& operator=(cHandle&& r) noexcept;
    ~cHandle() { release(); }
    void release();
    // Forgets the worker without giving it back (the pool is ending).
    cWorker* detach() {
      cWorker* p = m_worker;
      m_pool = nullptr;
      m_worker = nullptr;
      return p;
    }
    cWorker* worker() const { return m_worker; }
    bool operator==(const cHandle& r) const { return m_worker == r.m_worker && m_pool == r.m_pool; }

   private:
    cJobPool* m_pool = nullptr;
    cWorker* m_worker = nullptr;
  };

  // A pool of at most iDegree workers (iDegree > 0); none is started yet.
  explicit cJobPool(int iDegree);
  // Waits until every worker is idle, then ends their threads.
  ~cJobPool();
  cJobPool(const cJobPool&) = delete;
  cJobPool& operator=(const cJobPool&) = delete;

  // An idle worker (the one returned last); when none is idle and fewer
  // than the degree were started, a new one; otherwise waits while none is
  // idle. A worker whose thread cannot start throws cApplicationError.
  cHandle pop();
  // Waits until n workers are idle (0: all), counting those not started
  // yet as idle; writes "Waiting." before the first wait and
  // "Synchronized." after waiting, nothing when none was needed.
  void waitAll(int n = 0);
  // Hands the jobs to the worker: with bMultiplex its thread runs them;
  // otherwise they run at once on the calling thread. Returns the run flag.
  // An empty list throws cQueueIsEmpty, a handle without worker cNullPointer.
  bool submit(cHandle&& rHandle, tJobList&& rJobs, bool bMultiplex);
  // Runs the jobs in order while the run flag is set (a false result or an
  // exception clears it; the message of an exception goes to the console),
  // destroys each, then releases the handle.
  static void runJobs(cHandle&& rHandle, tJobList& rJobs);

  int degree() const { return m_degree; }
  // Idle workers, those not started yet included.
  int idleCount();
  // Workers started so far.
  int startedCount();

 private:
  friend class cHandle;
  void giveBack(cWorker* pWorker);
  // Idle plus not yet started; m_lock held.
  int availableLocked() const;

  cCriticalSection m_lock;
  cWinEvent m_event;
  int m_degree;
  std::deque<cWorker*> m_idle;
  std::vector<std::unique_ptr<cWorker>> m_workers;
  int m_starting = 0;  // workers being made by a pop
};

class cJobPool::cWorker : public cSimpleThread<cJobPool::cWorker> {
 public:
  // Starts the thread; throws cApplicationError when it cannot start.
  cWorker();
  ~cWorker() override;

 private:
  friend class cJobPool;
  unsigned loop(void*);

  cCriticalSection m_lock;
  cWinEvent m_event;
  cHandle m_handle;
  tJobList m_jobs;
  bool m_ending = false;
};

}  // namespace nsCompo
