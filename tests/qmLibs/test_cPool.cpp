// Pools: items handed out and taken back from many threads, waiting for a
// free item, resizing with a failing constructor, items made and ended side
// by side (on threads of their own or through a runner), visits, synchronisation,
// stoppers that tell every leaving item to end before any is destroyed,
// and the hang check of a synchronised pool (exit code 53, in a child).
#include "qmLibs/cPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "qmLibs/cPdh.h"
#include "qmLibs/cSingleton.h"

namespace {

// The items: numbered records made by a factory that may fail on its n-th
// call; it counts live items.
struct tFactory {
  std::atomic<int> iMade{0};
  std::atomic<int> iLive{0};
  int iFailAt = 0;  // the call that fails (1-based), 0 for none
};
struct tItem {
  int iId;
  std::atomic<int> iHolders{0};
};

rc_t rcMakeItem(void** ppv, void* const* apvArgs) {
  auto* f = static_cast<tFactory*>(apvArgs[0]);
  int n = ++f->iMade;
  if (n == f->iFailAt) {
    // A partly made item is left for the destructor.
    *ppv = new tItem{-n, {}};
    ++f->iLive;
    return 21;
  }
  *ppv = new tItem{n, {}};
  ++f->iLive;
  return 0;
}
tFactory* gpFactory = nullptr;
void vDropItem(void** ppv) {
  delete static_cast<tItem*>(*ppv);
  if (*ppv != nullptr) --gpFactory->iLive;
  *ppv = nullptr;
}

class CPool : public ::testing::Test {
 protected:
  void SetUp() override { gpFactory = &f; }
  void TearDown() override {
    vPool(&o);
    EXPECT_EQ(f.iLive.load(), 0);
  }
  void vMake(int n) { ASSERT_EQ(rcPool(&o, "tItem", rcMakeItem, vDropItem, n, 1, &f), 0); }
  tFactory f;
  cPool* o = nullptr;
};

TEST_F(CPool, MadeWithItsItemsAndArguments) {
  vMake(3);
  EXPECT_STREQ(o->szItemType, "tItem");
  EXPECT_EQ(o->iTotal, 3);
  EXPECT_EQ(o->iFree, 3);
  EXPECT_EQ(o->apvArgs[0], &f);
  EXPECT_EQ(f.iLive.load(), 3);
  // The last item made (returned) is the next one taken.
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pv), 0);
  EXPECT_EQ(static_cast<tItem*>(pv)->iId, 3);
  EXPECT_EQ(o->iFree, 2);
  ASSERT_EQ(rcPushPoolItem(o, pv), 0);
  EXPECT_EQ(o->iFree, 3);
}

TEST_F(CPool, SerialsGrowWithEachPool) {
  vMake(0);
  cPool* o2 = nullptr;
  ASSERT_EQ(rcPool(&o2, "other", rcMakeItem, vDropItem, 0, 0), 0);
  EXPECT_GT(o2->iSerial, o->iSerial);
  vPool(&o2);
  EXPECT_EQ(o2, nullptr);
}

TEST_F(CPool, ManyThreadsTakeAndReturnWithoutSharing) {
  vMake(3);
  std::atomic<int> iOverlap{0};
  std::vector<std::thread> th;
  for (int t = 0; t < 8; ++t)
    th.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        void* pv = nullptr;
        ASSERT_EQ(rcPopPoolItem(o, &pv), 0);
        auto* it = static_cast<tItem*>(pv);
        if (++it->iHolders != 1) ++iOverlap;
        std::this_thread::yield();
        --it->iHolders;
        ASSERT_EQ(rcPushPoolItem(o, pv), 0);
      }
    });
  for (auto& t : th) t.join();
  EXPECT_EQ(iOverlap.load(), 0);
  EXPECT_EQ(o->iFree, 3);
  EXPECT_EQ(o->iTotal, 3);
  // Every item is still there, once.
  std::set<int> ids;
  for (tPoolNode* n = o->rTop; n != nullptr; n = n->rNext) ids.insert(static_cast<tItem*>(n->pvItem)->iId);
  EXPECT_EQ(ids, (std::set<int>{1, 2, 3}));
}

TEST_F(CPool, TakingFromAnEmptyPoolWaitsForTheHolder) {
  vMake(1);
  void* pvHeld = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pvHeld), 0);
  std::atomic<bool> bGot{false};
  void* pvGot = nullptr;
  std::thread t([&] {
    EXPECT_EQ(rcPopPoolItem(o, &pvGot), 0);
    bGot = true;
  });
  while (o->oEvent->hEvent->iWaitingThreads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(bGot.load());
  ASSERT_EQ(rcPushPoolItem(o, pvHeld), 0);
  t.join();
  EXPECT_TRUE(bGot.load());
  EXPECT_EQ(pvGot, pvHeld);
  ASSERT_EQ(rcPushPoolItem(o, pvGot), 0);
}

TEST_F(CPool, ThirdConstructorFailingKeepsTheTotal) {
  vMake(2);
  f.iFailAt = 5;  // calls 3 and 4 succeed, the third of this growth fails
  EXPECT_EQ(rcDiffNumItemsPool(o, 4), 21);
  EXPECT_EQ(o->iTotal, 2);
  EXPECT_EQ(o->iFree, 2);
  EXPECT_EQ(f.iLive.load(), 2);
  // Later growth works again.
  EXPECT_EQ(rcChgNumItemsPool(o, 4), 0);
  EXPECT_EQ(o->iTotal, 4);
  EXPECT_EQ(f.iLive.load(), 4);
}

// Items made side by side: every constructor of one growth runs at once
// (each waits, up to a generous limit, until all have started), and one
// failing among them adds none.
struct tRendezvous {
  std::atomic<int> iIn{0};
  std::atomic<int> iMost{0};
  int iExpect = 0;
  std::atomic<int> iLive{0};
  std::atomic<int> iCalls{0};
  int iFailAt = 0;
  // The next resize: n calls meet.
  void vExpect(int n) {
    iIn = 0;
    iMost = 0;
    iExpect = n;
  }
};
// Arrives at the rendezvous and waits (up to a generous limit) until
// iExpect calls have arrived; returns the arrival's number.
int iMeet(tRendezvous* r) {
  int n = ++r->iIn;
  int m = r->iMost.load();
  while (n > m && !r->iMost.compare_exchange_weak(m, n)) {
  }
  auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (r->iIn.load() < r->iExpect && std::chrono::steady_clock::now() < tEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return n;
}
rc_t rcMakeTogether(void** ppv, void* const* apvArgs) {
  auto* r = static_cast<tRendezvous*>(apvArgs[0]);
  int n = iMeet(r);
  *ppv = new int(n);
  ++r->iLive;
  return ++r->iCalls == r->iFailAt ? 21 : 0;
}
tRendezvous* gpRendezvous = nullptr;
void vDropTogether(void** ppv) {
  if (*ppv != nullptr) --gpRendezvous->iLive;
  delete static_cast<int*>(*ppv);
  *ppv = nullptr;
}

// A side-by-side pool whose resizes meet at r, made with one item and grown
// to n at once (null when that failed); its items are checked by
// vExpectItems.
cPool* pTogether(tRendezvous* r, tItemDestFnc vDrop, int n) {
  gpRendezvous = r;
  cPool* o = nullptr;
  EXPECT_EQ(rcPool(&o, "together", rcMakeTogether, vDrop, 1, 1, r), 0);
  if (o == nullptr) return nullptr;
  vMakePoolItemsSideBySide(o);
  r->vExpect(n - 1);
  EXPECT_EQ(rcChgNumItemsPool(o, n), 0);
  if (o->iTotal != n) vPool(&o);
  return o;
}
void vExpectItems(const cPool* o, const tRendezvous& r, int n) {
  EXPECT_EQ(o->iTotal, n);
  EXPECT_EQ(o->iFree, n);
  EXPECT_EQ(r.iLive.load(), n);
}

TEST(CPoolSideBySide, OneGrowthMakesItsItemsAtOnceAndAFailureAddsNone) {
  tRendezvous r;
  cPool* o = pTogether(&r, vDropTogether, 7);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(r.iMost.load(), 6);  // all six constructors were in at once
  vExpectItems(o, r, 7);
  // The third call of the next growth fails: the four others are undone.
  r.vExpect(5);
  r.iCalls = 0;
  r.iFailAt = 3;
  EXPECT_EQ(rcDiffNumItemsPool(o, 5), 21);
  vExpectItems(o, r, 7);
  vPool(&o);
  EXPECT_EQ(r.iLive.load(), 0);
}

// A destructor that meets the others of its shrink.
void vDropAtOnce(void** ppv) {
  if (*ppv != nullptr) {
    iMeet(gpRendezvous);
    --gpRendezvous->iLive;
  }
  delete static_cast<int*>(*ppv);
  *ppv = nullptr;
}

TEST(CPoolSideBySide, OneShrinkEndsItsItemsAtOnce) {
  tRendezvous r;
  cPool* o = pTogether(&r, vDropAtOnce, 6);
  ASSERT_NE(o, nullptr);
  r.vExpect(4);
  ASSERT_EQ(rcChgNumItemsPool(o, 2), 0);
  EXPECT_EQ(r.iMost.load(), 4);  // all four destructors were in at once
  vExpectItems(o, r, 2);
  r.vExpect(2);
  vPool(&o);
  EXPECT_EQ(r.iMost.load(), 2);
  EXPECT_EQ(r.iLive.load(), 0);
}

// A stopper: each shrink first tells every leaving item to stop, then
// destroys them; the log shows the stops all come before the first drop.
std::vector<int>* gpEnds = nullptr;  // +id: stopped, -id: dropped
void vStopItem(void* pv) { gpEnds->push_back(static_cast<tItem*>(pv)->iId); }
void vDropLogged(void** ppv) {
  if (*ppv != nullptr) gpEnds->push_back(-static_cast<tItem*>(*ppv)->iId);
  vDropItem(ppv);
}

TEST_F(CPool, AShrinkStopsEveryLeavingItemBeforeDestroyingAny) {
  std::vector<int> aEnds;
  gpEnds = &aEnds;
  ASSERT_EQ(rcPool(&o, "tItem", rcMakeItem, vDropLogged, 2, 1, &f), 0);
  vStopPoolItemsFirst(o, vStopItem);
  ASSERT_EQ(rcChgNumItemsPool(o, 5), 0);
  EXPECT_TRUE(aEnds.empty());  // a growth stops nothing
  // The last made leave first: 5, 4, 3.
  ASSERT_EQ(rcChgNumItemsPool(o, 2), 0);
  EXPECT_EQ(aEnds, (std::vector<int>{5, 4, 3, -5, -4, -3}));
  EXPECT_EQ(o->iTotal, 2);
  aEnds.clear();
  vPool(&o);  // the end of the pool is a shrink to 0
  EXPECT_EQ(aEnds, (std::vector<int>{2, 1, -2, -1}));
  EXPECT_EQ(f.iLive.load(), 0);
  gpEnds = nullptr;
}

// A growth that fails destroys what it made without stopping it (its
// destructor does the whole end): the pool keeps its total.
TEST_F(CPool, AFailedGrowthDestroysItsItemsWithoutTheStopper) {
  std::vector<int> aEnds;
  gpEnds = &aEnds;
  f.iFailAt = 4;
  ASSERT_EQ(rcPool(&o, "tItem", rcMakeItem, vDropLogged, 1, 1, &f), 0);
  vStopPoolItemsFirst(o, vStopItem);
  EXPECT_EQ(rcChgNumItemsPool(o, 4), 21);
  EXPECT_EQ(o->iTotal, 1);
  EXPECT_EQ(aEnds, (std::vector<int>{-3, -2, 4}));  // 4: the partly made one
  aEnds.clear();
  vPool(&o);
  EXPECT_EQ(aEnds, (std::vector<int>{1, -1}));
  gpEnds = nullptr;
}

// A runner given to the pool: it records each resize it is handed and runs
// the calls itself, here one after the other on the resizing thread.
struct tRunner {
  std::vector<int32_t> aSizes;
  std::set<std::thread::id> aThreads;
};
void vRunHere(void* pvCtx, int32_t n, tOneItemFnc vOne, void* pvOneCtx) {
  auto* r = static_cast<tRunner*>(pvCtx);
  r->aSizes.push_back(n);
  for (int32_t i = 0; i < n; ++i) {
    r->aThreads.insert(std::this_thread::get_id());
    vOne(pvOneCtx, i);
  }
}

TEST_F(CPool, ARunnerRunsTheCallsOfEverySideBySideResize) {
  vMake(1);
  tRunner r;
  vMakePoolItemsSideBySide(o);
  vRunPoolItemsOn(o, vRunHere, &r);
  ASSERT_EQ(rcChgNumItemsPool(o, 5), 0);
  EXPECT_EQ(f.iLive.load(), 5);
  ASSERT_EQ(rcChgNumItemsPool(o, 6), 0);  // one item: no runner needed
  ASSERT_EQ(rcChgNumItemsPool(o, 2), 0);
  EXPECT_EQ(f.iLive.load(), 2);
  EXPECT_EQ(o->iTotal, 2);
  EXPECT_EQ(o->iFree, 2);
  EXPECT_EQ(r.aSizes, (std::vector<int32_t>{4, 4}));
  EXPECT_EQ(r.aThreads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  // A failing constructor among the runner's calls adds none.
  f.iFailAt = f.iMade.load() + 2;
  EXPECT_EQ(rcDiffNumItemsPool(o, 3), 21);
  EXPECT_EQ(o->iTotal, 2);
  EXPECT_EQ(f.iLive.load(), 2);
  // The runner's record goes with this scope: the pool goes first, its last
  // two items through the runner.
  vPool(&o);
  EXPECT_EQ(r.aSizes.back(), 2);
  EXPECT_EQ(f.iLive.load(), 0);
}

// A growth in two steps: the items made first are not in the pool (nor
// counted) until added; dropped, they are destroyed; a failed making keeps
// none of them.
TEST_F(CPool, ItemsMadeAheadJoinOnlyWhenAddedAndADropEndsThem) {
  vMake(1);
  tPoolItems* r = nullptr;
  ASSERT_EQ(rcMakePoolItems(o, 2, &r), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(f.iLive.load(), 3);
  EXPECT_EQ(iTotalItemsPool(o), 1);
  EXPECT_EQ(o->iFree, 1);
  ASSERT_EQ(rcAddPoolItems(o, &r), 0);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(iTotalItemsPool(o), 3);
  EXPECT_EQ(o->iFree, 3);
  ASSERT_EQ(rcMakePoolItems(o, 2, &r), 0);
  vDropPoolItems(o, &r);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(f.iLive.load(), 3);
  EXPECT_EQ(iTotalItemsPool(o), 3);
  f.iFailAt = f.iMade.load() + 2;  // the second of the next two
  EXPECT_EQ(rcMakePoolItems(o, 2, &r), 21);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(f.iLive.load(), 3);
  EXPECT_EQ(iTotalItemsPool(o), 3);
}

// Items whose constructor waits until the test opens the gate.
struct tGated {
  std::atomic<bool> bOpen{true};
  std::atomic<int> iWaiting{0};
  std::atomic<int> iLive{0};
};
tGated* gpGated = nullptr;
rc_t rcMakeGated(void** ppv, void* const* apvArgs) {
  auto* g = static_cast<tGated*>(apvArgs[0]);
  ++g->iWaiting;
  while (!g->bOpen.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  --g->iWaiting;
  *ppv = new int(0);
  ++g->iLive;
  return 0;
}
void vDropGated(void** ppv) {
  if (*ppv != nullptr) --gpGated->iLive;
  delete static_cast<int*>(*ppv);
  *ppv = nullptr;
}

// A growth makes its items without holding the pool: while its constructor
// waits (a logon waiting for the server), the item the pool has is taken
// and given back by another thread; the new items join when made.
TEST(CPoolGrowth, ItsUsersTakeAndReturnItemsWhileItMakesItsOwn) {
  tGated g;
  gpGated = &g;
  cPool* o = nullptr;
  ASSERT_EQ(rcPool(&o, "int", rcMakeGated, vDropGated, 1, 1, &g), 0);
  g.bOpen = false;
  rc_t rcGrow = -1;
  std::thread tGrow([&] { rcGrow = rcChgNumItemsPool(o, 3); });
  while (g.iWaiting.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> bDone{false};
  std::thread tUser([&] {
    void* pv = nullptr;
    if (rcPopPoolItem(o, &pv) == 0 && rcPushPoolItem(o, pv) == 0) bDone = true;
  });
  for (int i = 0; i < 10000 && !bDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(bDone.load()) << "the user waited for the growth";
  EXPECT_EQ(g.iWaiting.load(), 1);  // the growth was still making its item
  g.bOpen = true;
  tUser.join();
  tGrow.join();
  EXPECT_EQ(rcGrow, 0);
  EXPECT_EQ(o->iTotal, 3);
  EXPECT_EQ(o->iFree, 3);
  vPool(&o);
  EXPECT_EQ(g.iLive.load(), 0);
}

TEST_F(CPool, TryPopTakesAFreeItemOrNoneWithoutWaiting) {
  vMake(1);
  void* pv = nullptr;
  vTryPopPoolItem(o, &pv);
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(o->iFree, 0);
  void* pvNone = &pv;
  vTryPopPoolItem(o, &pvNone);
  EXPECT_EQ(pvNone, nullptr);
  ASSERT_EQ(rcPushPoolItem(o, pv), 0);
  EXPECT_EQ(o->iFree, 1);
}

TEST_F(CPool, CreationWithAFailingConstructorLeavesNothing) {
  f.iFailAt = 2;
  EXPECT_EQ(rcPool(&o, "tItem", rcMakeItem, vDropItem, 3, 1, &f), 21);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(f.iLive.load(), 0);
}

TEST_F(CPool, ShrinkingWaitsForEnoughFreeItems) {
  vMake(3);
  void *pv1 = nullptr, *pv2 = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pv1), 0);
  ASSERT_EQ(rcPopPoolItem(o, &pv2), 0);
  std::atomic<bool> bDone{false};
  std::thread t([&] {
    EXPECT_EQ(rcDiffNumItemsPool(o, -2), 0);
    bDone = true;
  });
  while (o->oEvent->hEvent->iWaitingThreads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(bDone.load());
  ASSERT_EQ(rcPushPoolItem(o, pv1), 0);
  t.join();
  EXPECT_TRUE(bDone.load());
  EXPECT_EQ(o->iTotal, 1);
  EXPECT_EQ(o->iFree, 0);
  ASSERT_EQ(rcPushPoolItem(o, pv2), 0);
  EXPECT_EQ(f.iLive.load(), 1);
}

TEST_F(CPool, DiffOfZeroDoesNothing) {
  vMake(1);
  // Held by another thread: a locking call would block here.
  std::atomic<bool> bHeld{false}, bRelease{false};
  std::thread t([&] {
    vEnterCriticalSection(o->oLock);
    bHeld = true;
    while (!bRelease.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    vLeaveCriticalSection(o->oLock);
  });
  while (!bHeld.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(rcDiffNumItemsPool(o, 0), 0);
  bRelease = true;
  t.join();
  EXPECT_EQ(o->iTotal, 1);
}

struct tVisit {
  std::vector<int> ids;
  int iStopAt = 0;
};
rc_t rcVisit(void* pvItem, void* pvArg) {
  auto* v = static_cast<tVisit*>(pvArg);
  int id = static_cast<tItem*>(pvItem)->iId;
  v->ids.push_back(id);
  return id == v->iStopAt ? 41 : 0;
}

TEST_F(CPool, VisitGoesFromLastReturnedAndStopsAtAFailure) {
  vMake(3);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pv), 0);  // item 3
  std::atomic<bool> bDone{false};
  tVisit v;
  std::thread t([&] {
    EXPECT_EQ(rcManipItemPool(o, rcVisit, &v), 0);
    bDone = true;
  });
  while (o->oEvent->hEvent->iWaitingThreads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(bDone.load());
  ASSERT_EQ(rcPushPoolItem(o, pv), 0);
  t.join();
  EXPECT_EQ(v.ids, (std::vector<int>{3, 2, 1}));
  tVisit v2;
  v2.iStopAt = 2;
  EXPECT_EQ(rcManipItemPool(o, rcVisit, &v2), 41);
  EXPECT_EQ(v2.ids, (std::vector<int>{3, 2}));
}

TEST_F(CPool, WaitForAllItemsAndSynchronize) {
  vMake(2);
  // All free: both return at once.
  EXPECT_EQ(rcWaitForReturningAllItems(o), 0);
  EXPECT_EQ(rcSynchronizePool(o, nullptr, 0, 0), 0);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pv), 0);
  std::thread t([&] {
    while (o->oEvent->hEvent->iWaitingThreads() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rcPushPoolItem(o, pv);
  });
  EXPECT_EQ(rcSynchronizePool(o, nullptr, 0, 0), 0);
  t.join();
  EXPECT_EQ(o->iFree, 2);
}

TEST_F(CPool, SynchronizeReturnsTheCaughtFailure) {
  vMake(1);
  cSingleton* s = o->oSingleton;
  rc_t rc = 17;
  vLockedCall(s->oFlagLock, vCatchException, s, &rc);
  EXPECT_EQ(rcSynchronizePool(o, nullptr, 1000, 3), 17);
  // Back to a running process for the other tests.
  uint32_t iOne = 1;
  vLockedCall(s->oFlagLock, vLocalSetContinueFlag, s, &iOne);
  s->iCaughtException.store(0);
}

TEST_F(CPool, SynchronizeWithTheCheckReturnsWhenItemsComeBack) {
  vMake(1);
  cPdh* oPdh = nullptr;
  ASSERT_EQ(rcPdh(&oPdh), 0);
  void* pv = nullptr;
  ASSERT_EQ(rcPopPoolItem(o, &pv), 0);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    rcPushPoolItem(o, pv);
  });
  // A generous limit: the check runs but never ends the process.
  EXPECT_EQ(rcSynchronizePool(o, oPdh, 20, 1000000), 0);
  t.join();
  EXPECT_EQ(o->oEvent->hWait, nullptr);
  vPdh(&oPdh);
}

// Children of the death tests: one pool item taken and never returned.
void vHungChild() {
  tFactory f;
  gpFactory = &f;
  cPool* o = nullptr;
  cPdh* oPdh = nullptr;
  if (rcPool(&o, "tItem", rcMakeItem, vDropItem, 1, 1, &f) != 0 || rcPdh(&oPdh) != 0) exit(1);
  void* pv = nullptr;
  rcPopPoolItem(o, &pv);
  // The process idles: after 3 retries the fourth expiry ends it.
  rcSynchronizePool(o, oPdh, 30, 3);
  exit(2);
}

void vBusyChild() {
  tFactory f;
  gpFactory = &f;
  cPool* o = nullptr;
  cPdh* oPdh = nullptr;
  if (rcPool(&o, "tItem", rcMakeItem, vDropItem, 1, 1, &f) != 0 || rcPdh(&oPdh) != 0) exit(1);
  void* pv = nullptr;
  rcPopPoolItem(o, &pv);
  // Spins (user time well above 5 %) and returns the item after ten
  // intervals; a limit of 2 would have ended an idle process.
  std::thread t([&] {
    auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    volatile uint64_t i = 0;
    while (std::chrono::steady_clock::now() < tEnd) i = i + 1;
    rcPushPoolItem(o, pv);
  });
  rc_t rc = rcSynchronizePool(o, oPdh, 100, 2);
  t.join();
  exit(rc == 0 ? 0 : 3);
}

TEST(CPoolDeath, HungSynchronisationEndsWithCode53) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vHungChild(), ::testing::ExitedWithCode(53), "");
}

TEST(CPoolDeath, ABusyProcessIsNotTakenForHung) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vBusyChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
