/*
** cPool: a named set of interchangeable items (worker threads, database
** sessions, output buffers, overlap blocks, LOB readers) made by an item
** constructor from arguments stored at creation. Users take a free item
** (rcPopPoolItem, waiting while none is free) and give it back
** (rcPushPoolItem); the pool can be resized while in use, its items visited,
** and its owner can wait until every item has come back, optionally watching
** for a hung process (rcSynchronizePool).
**
** Every wait is done in alertable slices of 100 ms on the pool's event,
** which every take, return and resize pulses, so a waiter that misses a
** pulse re-tests its condition within 100 ms and completions of overlapped
** writes run on the waiting thread.
**
** Ownership: rcPool makes the pool and its items; vPool destroys every item
** (waiting until all are back) and the pool. Items that are out belong to
** whoever took them.
** Thread-safety: any thread may take, return, resize or visit; the pool lock
** serialises them and is never held while waiting. Item constructors run
** outside the pool lock (the items a growth makes join the pool when all are
** made), destructors under it (outside it for items made ahead and dropped,
** which never were in the pool); neither may use the pool. Several
** constructors, or several destructors, of one pool may run at once
** (vMakePoolItemsSideBySide).
*/
#pragma once
#include <cstdint>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cEvent.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

struct cPdh;
struct tPoolItems;

// Item constructor: makes *ppvItem from the stored arguments. On failure it
// returns its code and leaves what it made in *ppvItem for the destructor.
typedef rc_t (*tItemCnstFnc)(void** ppvItem, void* const* apvArgs);
// Item destructor: frees *ppvItem (which may be partly made or null) and
// clears it.
typedef void (*tItemDestFnc)(void** ppvItem);
// Item stopper: asks a free item that is about to be destroyed to begin its
// end (e.g. a worker thread to leave its loop) without waiting for it.
typedef void (*tItemStopFnc)(void* pvItem);
// Visitor of rcManipItemPool.
typedef rc_t (*tItemAttrFnc)(void* pvItem, void* pvArg);
// One call of a side-by-side resize: makes or destroys the i-th item.
typedef void (*tOneItemFnc)(void* pvOneCtx, int32_t i);
// Runner of a side-by-side resize (vRunPoolItemsOn): calls vOne(pvOneCtx, i)
// for every i below n, at once as far as it can, and returns when every
// call has returned.
typedef void (*tRunAllFnc)(void* pvCtx, int32_t n, tOneItemFnc vOne, void* pvOneCtx);

struct tPoolNode {
  void* pvItem;
  tPoolNode* rNext;
};

struct cPool {
  cCriticalSection* oLock;  // guards every field below
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  uint32_t iSerial;         // printed as four hex digits in trace lines
  cEvent* oEvent;           // manual reset, only pulsed
  char* szItemType;
  int32_t iTotal;           // items that exist
  int32_t iFree;            // items in the pool now; 0 <= iFree <= iTotal
  tPoolNode* rTop;          // free list: the last item returned is taken next
  tItemCnstFnc rcItemCnst;
  tItemDestFnc vItemDest;
  void** apvArgs;           // constructor arguments (at least one slot)
  int32_t iNumArgs;
  uint32_t bMakeSideBySide; // items of one resize are made and destroyed side by side
  tRunAllFnc vRunAll;       // runs them; null: on threads made for them
  void* pvRunCtx;
  tItemStopFnc vItemStop;   // null: the destructor does the whole end
};

// Makes a pool of iNumItems items. The iNumArgs further arguments are
// pointer-sized words: pass each as a void* (integers cast through
// intptr_t). On failure *oNew keeps what was made, for vPool.
rc_t rcPool(cPool** oNew, const char* szItemType, tItemCnstFnc rcItemCnst,
            tItemDestFnc vItemDest, int32_t iNumItems, int32_t iNumArgs, ...);
// From now on the items of one growth are made, and those of one shrink
// destroyed, side by side, each on a thread of its own (a constructor or
// destructor that waits, as a session's logon or logoff waits for the
// server, then delays the pool's users once, not once per item). The
// constructor and the destructor must then be safe to run on several
// threads at once. Call before the pool is shared.
void vMakePoolItemsSideBySide(cPool* oObj);
// The items of one side-by-side resize run through vRunAll (with pvCtx),
// e.g. on idle workers of a thread pool, instead of on threads made for them
// (making and ending a thread costs about as much as ending a session).
// vRunAll must not use this pool. Call before the pool is shared.
void vRunPoolItemsOn(cPool* oObj, tRunAllFnc vRunAll, void* pvCtx);
// From now on the items of one shrink are first all asked to stop (vStop,
// one after the other, under the pool lock), then destroyed: ends that each
// wait for something of their own (a worker thread's exit) then overlap
// instead of following each other. vStop must not wait for the item. Call
// before the pool is shared.
void vStopPoolItemsFirst(cPool* oObj, tItemStopFnc vStop);
// Takes a free item into *ppvItem, waiting while none is free.
rc_t rcPopPoolItem(cPool* oObj, void** ppvItem);
// Takes a free item into *ppvItem without waiting; null when none is free.
void vTryPopPoolItem(cPool* oObj, void** ppvItem);
// Returns an item, waiting while every item is already in the pool.
rc_t rcPushPoolItem(cPool* oObj, void* pvItem);
// Grows or shrinks the pool to n items; shrinking waits for enough free
// items. A growth makes its items without holding the pool, so its users
// go on meanwhile. A constructor failure leaves the total as it was and
// returns the constructor's code.
rc_t rcChgNumItemsPool(cPool* oObj, int32_t n);
// The same by a difference; 0 does nothing.
rc_t rcDiffNumItemsPool(cPool* oObj, int32_t d);
// A growth in two steps, for items that take long to make but must not be
// used before a later point: rcMakePoolItems makes d (> 0) items as one
// growth would, without adding them (*pNew null and the first failure's
// code when one could not be made: none is kept); rcAddPoolItems adds them
// (as a growth, with its trace line) and vDropPoolItems destroys them
// instead. Either frees the record and clears *pItems; null adds or drops
// nothing.
rc_t rcMakePoolItems(cPool* oObj, int32_t d, tPoolItems** pNew);
rc_t rcAddPoolItems(cPool* oObj, tPoolItems** pItems);
void vDropPoolItems(cPool* oObj, tPoolItems** pItems);
// The number of items that exist (in the pool or out).
int32_t iTotalItemsPool(cPool* oObj);
// Waits until every item is in the pool, then calls rcAttrFnc(item, pvArg)
// for each, from the last returned to the first; the first non-zero result
// stops the visit and is returned.
rc_t rcManipItemPool(cPool* oObj, tItemAttrFnc rcAttrFnc, void* pvArg);
// Waits until every item is in the pool.
rc_t rcWaitForReturningAllItems(cPool* oObj);
// Waits until every item is in the pool. With iIntervalMs not 0 (and the
// continue flag set) it watches for a hung process: when no item comes back
// for an interval while the process's "% User Time" (read through oPdh,
// which must then be non-null) stays below 5, a retry is counted, and past
// iMaxRetry retries the process ends at once with exit code 53; a rise of
// the user time resets the count. Returns the first caught failure of the
// process (0 when none).
rc_t rcSynchronizePool(cPool* oObj, cPdh* oPdh, uint32_t iIntervalMs, int32_t iMaxRetry);
// Shrinks to 0 items (waiting until all are back), frees everything, clears
// *oObj. Copes with a partly made pool.
void vPool(cPool** oObj);
