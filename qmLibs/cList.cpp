/*
** cList: linked lists over vector rows, their group and side-by-side walks,
** and the Boyer-Moore byte search iFindSubStr (see cList.h). Nodes are made
** in one block per list, so building a list over a large fetch is a single
** allocation and taking a group out is O(1).
*/
#include "qmLibs/cList.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

namespace {

// A block of n nodes pointing at the given rows, linked in order.
tListNode* oMakeChain(cMalloc* oMalloc, uint32_t n, void* (*fnRow)(const void*, uint32_t),
                      const void* oSrc) {
  // All nodes share one zeroed block, so the first node's address is also the address to free.
  // Single nodes must never be freed on their own.
  tListNode* oBlock = static_cast<tListNode*>(pvMallocCnt(oMalloc, sizeof(tListNode) * n));
  if (oBlock == nullptr) return nullptr;
  for (uint32_t i = 0; i < n; i++) {
    oBlock[i].rRow = fnRow(oSrc, i);
    oBlock[i].oNext = i + 1 < n ? &oBlock[i + 1] : nullptr;
  }
  return oBlock;
}

void* lpVectorRow(const void* oSrc, uint32_t i) {
  return lpGetRowVector(static_cast<const cVector*>(oSrc), i);
}

// Rows of a chain, gathered beforehand by rcCopyList.
void* lpArrayRow(const void* oSrc, uint32_t i) { return static_cast<void* const*>(oSrc)[i]; }

// A null test skips nothing, which makes the whole list one group for rcForEachExList.
bool bSkipped(tSkipTest bSkip, void* oCtx, const tListNode* oNode) {
  return bSkip != nullptr && bSkip(oCtx, oNode->rRow) != 0;
}

}  // namespace

rc_t rcList(cList** oNew) {
  assert(oNew);
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcInsertIntoListFromVector(cList* oObj, const cVector* oVector) {
  assert(oObj);
  assert(oVector);
  uint32_t n = iNumRowsVector(oVector);
  tListNode* oBlock = nullptr;
  oObj->bBlock = 1;
  if (n > 0) {
    // The new chain is built before the old block is released, so running out of memory here
    // leaves the old nodes intact.
    oBlock = oMakeChain(oObj->oMalloc, n, lpVectorRow, oVector);
    if (oBlock == nullptr) {
      // The list keeps its earlier content.
      rcNoMemory(oObj->oSingleton);
      QM_ABEND();
      return kRcNoMemory;
    }
  }
  // Nodes of an earlier content would point at rows that are gone: an empty
  // vector gives an empty list.
  vFreeCnt(oObj->oMalloc, oObj->oBlock);
  oObj->oBlock = oBlock;
  oObj->oHead = oBlock;
  oObj->iBlock = n;
  return kRcOk;
}

rc_t rcCopyList(cList** oNew, const cList* oSrc) {
  assert(oNew);
  assert(oSrc);
  rc_t rc = kRcOk;
  uint32_t n = 0;
  void** arRows = nullptr;
  if ((rc = rcList(oNew)) != kRcOk) goto fail;
  (*oNew)->bBlock = oSrc->bBlock;
  // Counts the linked nodes instead of taking iBlock, because nodes taken out by a walk still
  // belong to the source's block.
  for (const tListNode* p = oSrc->oHead; p != nullptr; p = p->oNext) n++;
  if (n == 0) return kRcOk;
  // Linked nodes may be scattered over the source block, so their row pointers are first gathered
  // into an array that oMakeChain can index. The array is only needed until the chain is built.
  arRows = static_cast<void**>(pvMallocCnt((*oNew)->oMalloc, sizeof(void*) * n));
  if (arRows != nullptr) {
    uint32_t i = 0;
    for (const tListNode* p = oSrc->oHead; p != nullptr; p = p->oNext) arRows[i++] = p->rRow;
    (*oNew)->oBlock = oMakeChain((*oNew)->oMalloc, n, lpArrayRow, arRows);
    vFreeCnt((*oNew)->oMalloc, arRows);
  }
  // One test covers both allocations: oBlock also stays null when the row array could not be made.
  if ((*oNew)->oBlock == nullptr) {
    rcNoMemory(oSrc->oSingleton);
    rc = kRcNoMemory;
    goto fail;
  }
  (*oNew)->oHead = (*oNew)->oBlock;
  (*oNew)->iBlock = n;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

void vList(cList** oObj) {
  assert(oObj);
  cList* o = *oObj;
  if (o == nullptr) return;
  // Frees nodes already unlinked as well, since they lie in the same block. The rows are left
  // alone.
  vFreeCnt(o->oMalloc, o->oBlock);
  vFreeRecord(oObj);
}

rc_t rcForEachExList(cList* oObj, void* oCtx, uint32_t bUnlink, uint32_t iIters, tSkipTest bSkip,
                     tRepeatAction rcOnRepeatAction, tStepAction rcPreAction,
                     tStepAction rcPostAction, tStepAction rcNotFoundAction) {
  assert(oObj);
  assert(rcOnRepeatAction);
  rc_t rc = kRcOk;
  bool bFound = false;
  tListNode* oPrev = nullptr;
  tListNode* oCur = oObj->oHead;
  uint32_t iPass = 0;
  // The limit is tested after a pass, so iIters 0 still makes one pass. With rows s a a s b, where
  // s is skipped, two passes hand over a (index 0), a (index 1), then b (index 0).
  do {
    while (oCur != nullptr && bSkipped(bSkip, oCtx, oCur)) {
      oPrev = oCur;
      oCur = oCur->oNext;
    }
    // No node remains: further passes would find nothing.
    if (oCur == nullptr) break;
    // Runs once, and only when a group exists; a failure here stops the walk before any row is
    // handed over.
    if (!bFound && rcPreAction != nullptr && (rc = rcPreAction(oCtx)) != kRcOk) goto fail;
    bFound = true;
    tListNode* oLast = nullptr;
    // The group runs from this node to the next skipped one or the end.
    for (uint32_t iIndex = 0;; iIndex++) {
      if ((rc = rcOnRepeatAction(oCtx, oCur->rRow, iIndex)) != kRcOk) goto fail;
      oLast = oCur;
      oCur = oCur->oNext;
      // The test runs after the action, so a change the action made to oCtx already counts for the
      // next row. The node that ends a group is tested again at the start of the next pass.
      if (oCur == nullptr || bSkipped(bSkip, oCtx, oCur)) break;
    }
    // The group is cut out only after all its rows succeeded. A failing action leaves its own
    // group linked, while groups of earlier passes are already out.
    if (bUnlink != 0) {
      if (oPrev != nullptr) {
        oPrev->oNext = oCur;
      } else {
        oObj->oHead = oCur;
      }
    } else {
      oPrev = oLast;
    }
  } while (++iPass < iIters);
  if (bFound) {
    if (rcPostAction != nullptr && (rc = rcPostAction(oCtx)) != kRcOk) goto fail;
  } else {
    if (rcNotFoundAction != nullptr && (rc = rcNotFoundAction(oCtx)) != kRcOk) goto fail;
  }
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

void vDelKeyFromList(cList* oObj, void* oCtx, uint32_t iIters, tKeyTest iCompKey,
                     uint32_t* piCount) {
  assert(oObj);
  assert(iCompKey);
  uint32_t iCount = 0, iPass = 0;
  tListNode* oPrev = nullptr;
  tListNode* oCur = oObj->oHead;
  do {
    // The test has the opposite sense of a skip test: non-zero passes over the node, 0 marks it
    // for removal.
    while (oCur != nullptr && iCompKey(oCtx, oCur->rRow) != 0) {
      oPrev = oCur;
      oCur = oCur->oNext;
    }
    if (oCur == nullptr) break;
    while (oCur != nullptr && iCompKey(oCtx, oCur->rRow) == 0) {
      iCount++;
      oCur = oCur->oNext;
    }
    // oPrev is the last node kept. It stays put after a cut, so the next pass continues from it;
    // null means the run began at the head.
    if (oPrev != nullptr) {
      oPrev->oNext = oCur;
    } else {
      oObj->oHead = oCur;
    }
  } while (++iPass < iIters);
  if (piCount != nullptr) *piCount = iCount;
}

rc_t rcMargeCtxList(cList* oLhsList, cList* oRhsList, void* oLhsCtx, void* oRhsCtx,
                    tPairCmp iCompKey, tRepeatAction rcOnIncLhsRepeatAction,
                    tRepeatAction rcOnIncRhsRepeatAction, tStepAction rcLhsPostAction,
                    tStepAction rcRhsPostAction) {
  assert(oLhsList);
  assert(oRhsList);
  assert(iCompKey);
  assert(rcOnIncLhsRepeatAction);
  assert(rcOnIncRhsRepeatAction);
  rc_t rc = kRcOk;
  const tListNode* l = oLhsList->oHead;
  const tListNode* r = oRhsList->oHead;
  uint32_t nl = 0, nr = 0;
  while (l != nullptr || r != nullptr) {
    // Once one list is exhausted, the fixed -1 or 1 drains the other without calling the
    // comparator on a missing row.
    int c = (l != nullptr && r != nullptr) ? iCompKey(l->rRow, r->rRow) : (l != nullptr ? -1 : 1);
    if (c < 0) {
      if ((rc = rcOnIncLhsRepeatAction(oLhsCtx, l->rRow, nl)) != kRcOk) goto fail;
      l = l->oNext;
      nl++;
    } else if (c > 0) {
      if ((rc = rcOnIncRhsRepeatAction(oRhsCtx, r->rRow, nr)) != kRcOk) goto fail;
      r = r->oNext;
      nr++;
    } else {
      // Equal rows are paired one to one and still advance both positions. Left 5, 5 against right
      // 5 pairs the first two, then reports the second left 5 as left-only at position 1.
      l = l->oNext;
      r = r->oNext;
      nl++;
      nr++;
    }
  }
  if (nl > 0 && rcLhsPostAction != nullptr && (rc = rcLhsPostAction(oLhsCtx)) != kRcOk) goto fail;
  if (nr > 0 && rcRhsPostAction != nullptr && (rc = rcRhsPostAction(oRhsCtx)) != kRcOk) goto fail;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

int iFindSubStr(const char* szPtn, int iPtn, const char* szText, int iText) {
  constexpr int kMaxPtn = 256;
  assert(szPtn);
  assert(szText);
  assert(iPtn >= 0 && iPtn <= kMaxPtn);
  const unsigned char* x = reinterpret_cast<const unsigned char*>(szPtn);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(szText);
  const int m = iPtn, n = iText;
  if (m == 0) return 0;
  if (m > kMaxPtn || n < m) return -1;

  int aiBad[256];
  for (int& v : aiBad) v = m;
  // Distance from a byte's last occurrence to the pattern's end, leaving out the final byte so
  // that no entry is 0. For "abcab": a 1, c 2, b 3, any other byte 5.
  for (int i = 0; i < m - 1; i++) aiBad[x[i]] = m - 1 - i;

  // aiSuff[i]: longest common suffix of x[0..i] and x.
  int aiSuff[kMaxPtn];
  aiSuff[m - 1] = m;
  for (int i = m - 2; i >= 0; i--) {
    int q = i;
    while (q >= 0 && x[q] == x[m - 1 - i + q]) q--;
    aiSuff[i] = i - q;
  }

  int aiGood[kMaxPtn];
  for (int i = 0; i < m; i++) aiGood[i] = m;
  // Where a prefix of the pattern is also its suffix, a shift may line the two up. "abab" has the
  // border "ab", so entries 0 and 1 become 2 and the others stay 4.
  for (int i = m - 1, j = 0; i >= 0; i--) {
    if (aiSuff[i] == i + 1) {
      for (; j < m - 1 - i; j++) {
        if (aiGood[j] == m) aiGood[j] = m - 1 - i;
      }
    }
  }
  // Shifts for a matched suffix that recurs inside the pattern. Rising i writes smaller shifts
  // later, so the smallest wins and no occurrence is jumped over. "abab" ends with 2, 2, 4, 1.
  for (int i = 0; i <= m - 2; i++) aiGood[m - 1 - aiSuff[i]] = m - 1 - i;

  for (int j = 0; j <= n - m;) {
    int i = m - 1;
    while (i >= 0 && x[i] == y[i + j]) i--;
    // The offset just past the occurrence, for every pattern: the classic
    // j + good-suffix[0] falls short for patterns with a border ("--").
    if (i < 0) return j + m;
    int iBad = aiBad[y[i + j]] - m + 1 + i;
    j += aiGood[i] > iBad ? aiGood[i] : iBad;
  }
  return -1;
}
