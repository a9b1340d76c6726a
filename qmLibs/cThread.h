/*
** cThread: a persistent worker thread that runs one posted job at a time at
** a priority named in the post. Workers are the items of "cThread" pools:
** the statement call takes a worker, posts its job with a completion that
** returns the worker to the pool, and goes on; the child-process files post
** their monitor and reader jobs the same way.
**
** A post waits until the worker has taken the previous job and finished it
** (job and completion), so no job is ever overwritten or run twice. A job
** runs only while the process's continue flag is set; its completion runs
** in every case. A failing job becomes the process's caught failure.
** Priorities are per-thread nice values (platform/pfThread.h); a raise that
** the system refuses is a trace warning, never a failure.
**
** Ownership: rcThread makes and starts a worker; vThread ends and joins it
** (waiting for a running job) and frees it.
** Thread-safety: any thread may post; the worker runs jobs on its own thread.
*/
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "qmLibs/cEvent.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cWinThread.h"
#include "qmLibs/qmBase.h"

struct cPool;

typedef rc_t (*tJobFnc)(void* pvArg);
typedef void (*tJobDoneFnc)(void* pvArg);

// The thread's lock: hands one job at a time from posters to the worker. It
// is taken on one thread and released on another, so it is a flag pair under
// a mutex rather than a lock owned by a thread.
struct tThreadLock {
  std::mutex oMutex;
  std::condition_variable oIdle;  // signalled when the worker takes or ends a job
  bool bPending;                  // a posted job not yet taken by the worker
  bool bBusy;                     // the worker runs a job and its completion
};

struct cThread {
  cSingleton* oSingleton;
  cWinThread* oWinThread;
  cEvent* oEvent;           // auto reset, set by each post
  tThreadLock* oLock;
  tJobFnc rcJob;            // null: the worker ends
  void* pvJobArg;
  tJobDoneFnc vDone;        // may be null
  void* pvDoneArg;
  int32_t iPriority;        // a Windows thread priority
  bool bEndPosted;          // the ending job is posted (by its owner only)
};

// The priority of a name ("ABOVE_NORMAL", "BELOW_NORMAL", "HIGHEST", "IDLE",
// "LOWEST", "NORMAL", "TIME_CRITICAL"); 0 for an unknown name.
int32_t iThreadPriorityOfName(const char* szName);
// The i-th of those names (in byte order), null past the last.
const char* szThreadPriorityName(size_t i);

// Makes and starts a worker. On failure *oNew keeps the partly made record
// for vThread.
rc_t rcThread(cThread** oNew);
// Item constructor and destructor of "cThread" pools (the arguments are
// ignored).
rc_t rcThreadInPool(void** ppvNew, void* const* apvArgs);
void vThreadInPool(void** ppvObj);
// Makes a "cThread" pool of n workers whose shrinks end their workers side
// by side: every leaving worker is told to end before the first is joined
// (a thread's exit takes the system a while; one after the other, eight of
// them delay the run's end by several milliseconds).
rc_t rcThreadPool(cPool** oNew, int32_t n);
// Tells the worker to end after its running job, without waiting for it;
// vThread then joins it. Called by the worker's owner (not by the worker);
// a second call does nothing.
void vPostThreadEnd(cThread* oObj);
// Hands a job to the worker; blocks while the worker still has a job. A null
// rcJob ends the worker.
void rcPostThreadJob(cThread* oObj, const char* szPriority, tJobFnc rcJob, void* pvJobArg,
                     tJobDoneFnc vDone, void* pvDoneArg);
// The thread procedure of every worker (its argument is the cThread).
rc_t rcThreadProc(void* pvObj);
// Ends the worker (after a running job), joins it, frees everything, clears
// *oObj. Copes with a partly made worker; null does nothing.
void vThread(cThread** oObj);
