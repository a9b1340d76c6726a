/*
** cList: a singly linked list laid over the rows of a cVector; each node
** points at a row and copies nothing. The statement call links fetched rows
** into a list, and the dictionary modules walk such lists in key order:
** group by group (rcForEachExList, optionally taking each visited group out),
** by key (vDelKeyFromList), and side by side with a second list
** (rcMargeCtxList). The module also carries iFindSubStr, the byte-string
** search of the statement scanners.
**
** Ownership: the list owns its nodes (one block, through the process
** object's counted allocator); the rows belong to the vector, which must
** outlive the list and must not grow while the list is in use. Taking nodes
** out of the list never frees them; they are freed with the list.
**
** Thread-safety: none; a list belongs to one thread at a time.
*/
#pragma once
#include <cstdint>

#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"

struct tListNode {
  void* rRow;
  tListNode* oNext;
};

struct cList {
  tListNode* oBlock;  // node block from which all nodes are freed
  tListNode* oHead;   // first node still linked, or null
  uint32_t bBlock;    // 1 when the nodes were made from a vector (or a copy of one)
  uint32_t iBlock;    // nodes in oBlock
  cSingleton* oSingleton;
  cMalloc* oMalloc;
};

// Key test of vDelKeyFromList: 0 for a row of the wanted key.
typedef int (*tKeyTest)(void* oCtx, const void* rRow);
// Comparator of rcMargeCtxList: (left row, right row) -> negative, 0, positive.
typedef int (*tPairCmp)(const void* rLhs, const void* rRhs);

// Pass limit meaning "no limit" for rcForEachExList and vDelKeyFromList.
constexpr uint32_t kNoIterLimit = 0xFFFFFFFFu;

// An empty list.
rc_t rcList(cList** oNew);
// Replaces the list's content by one node per used row of the vector, in row
// order. A vector without rows leaves the list empty.
rc_t rcInsertIntoListFromVector(cList* oObj, const cVector* oVector);
// A new list (in one node block) with one node for each node still linked
// in the source, pointing at the same rows in the same order.
rc_t rcCopyList(cList** oNew, const cList* oSrc);
// Frees the nodes and the record and clears *oObj; a null *oObj is ignored.
void vList(cList** oObj);

// Group walk from the head, for up to iIters passes (kNoIterLimit: until no
// node remains). Each pass passes over the nodes the skip test skips, then
// hands the following unskipped nodes (a group) to rcOnRepeatAction(oCtx,
// row, index within the group); with bUnlink 1 the group is taken out of the
// list. The pre action runs before the first group; at the end the post
// action runs if a group was found, else the not-found action. Callbacks
// other than rcOnRepeatAction may be null. The first non-zero callback result
// is returned after the abnormal-end line.
rc_t rcForEachExList(cList* oObj, void* oCtx, uint32_t bUnlink, uint32_t iIters, tSkipTest bSkip,
                     tRepeatAction rcOnRepeatAction, tStepAction rcPreAction,
                     tStepAction rcPostAction, tStepAction rcNotFoundAction);
// Takes out, in up to iIters passes, each run of consecutive nodes whose row
// the key test answers 0 for; *piCount (optional) receives how many nodes
// were taken out. Cannot fail.
void vDelKeyFromList(cList* oObj, void* oCtx, uint32_t iIters, tKeyTest iCompKey,
                     uint32_t* piCount = nullptr);
// Walks two lists sorted by iCompKey side by side: a row only the left list
// holds goes to rcOnIncLhsRepeatAction(oLhsCtx, row, left position), a row
// only the right one holds to rcOnIncRhsRepeatAction(oRhsCtx, row, right
// position); equal rows go to neither. At the end the left post action runs
// if the left list had a row, then the right one likewise. Neither list is
// changed; post actions may be null. The first non-zero result is returned
// after the abnormal-end line.
rc_t rcMargeCtxList(cList* oLhsList, cList* oRhsList, void* oLhsCtx, void* oRhsCtx,
                    tPairCmp iCompKey, tRepeatAction rcOnIncLhsRepeatAction,
                    tRepeatAction rcOnIncRhsRepeatAction, tStepAction rcLhsPostAction,
                    tStepAction rcRhsPostAction);

// Boyer-Moore search of a pattern (at most 256 bytes) in a text, bytes taken
// as unsigned. Returns the offset just past the first occurrence ("*/" at
// offset 5 gives 7), or -1 when the pattern does not occur. An empty pattern
// gives 0.
int iFindSubStr(const char* szPtn, int iPtn, const char* szText, int iText);
