/*
** cTreeGraph: the depth-first walker of the reference reports; see
** cTreeGraph.h.
**
** The line of a node is rebuilt for every node into a growing vector of
** bytes, so a hierarchy of any depth is written whole. Node rows are addressed by
** index: a fetch may grow the vector and move its rows.
*/
#include "ulx/qmGetTree/cTreeGraph.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qmLibs/cFile.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/ulx.h"

const char kszTreeLabel[] = "再帰的検索の実行";

namespace {

tTreeNode* pNode(cTreeGraph* oObj, uint32_t i) {
  return reinterpret_cast<tTreeNode*>(oObj->oNodes->rTable + (size_t)i * oObj->oNodes->iRecSize);
}

// A failed write of the report: the message with the system's error text.
rc_t rcWriteFailed(cTreeGraph* oObj) {
  int iErr = errno;
  fprintf(vEnsureOut(), "%s ファイルへの書込みに失敗しました。%s:%s%s", "Error -", lpGetFilename(oObj->oFile),
          strerror(iErr ? iErr : EIO), "\n");
  fflush(gOut);
  return kRcWriteFailed;
}

// Writes the line built in oLine.
rc_t rcWriteLine(cTreeGraph* oObj) {
  errno = 0;
  rc_t rc = rcWriteFile(oObj->oFile, lpGetTableVector(oObj->oLine), iNumRowsVector(oObj->oLine));
  if (rc != 0) return rcWriteFailed(oObj);
  return 0;
}

// Appends a text to the line being built. No memory: the message, 5.
rc_t rcAppend(cVector* oLine, const char* sz) {
  return rcAppendRowsVector(oLine, sz, static_cast<uint32_t>(strlen(sz)));
}

uint8_t* pMoreSiblings(cTreeGraph* oObj, uint32_t iDepth) {
  return static_cast<uint8_t*>(lpGetRowVector(oObj->oMoreSiblings, iDepth));
}

// One warning per cycle: the path from the ancestor iFrom (a node row on
// the current path) to node iIdx, which repeats it. The cycle is known by
// its objects from the smallest one on (name, then type), so the same
// cycle met from another root or another node of it is warned about once.
rc_t rcWarnCycle(cTreeGraph* oObj, uint32_t iFrom, uint32_t iIdx) {
  std::vector<std::string> vNodes;
  for (uint32_t j = iFrom; j < oObj->oNodes->iNumRows; j++) {
    const tTreeNode* r = pNode(oObj, j);
    if (j != iIdx && r->bOnPath) vNodes.push_back(std::string(r->szName) + " (" + r->szType + ")");
  }
  const auto itMin = std::min_element(vNodes.begin(), vNodes.end());
  std::rotate(vNodes.begin(), itMin, vNodes.end());
  std::string sKey;
  for (const std::string& s : vNodes) sKey += s + " -> ";
  sKey += vNodes.front();
  const char* p = static_cast<const char*>(lpGetTableVector(oObj->oCycles));
  const char* pEnd = p + iNumRowsVector(oObj->oCycles);
  for (; p < pEnd; p += strlen(p) + 1)
    if (sKey == p) return kRcOk;
  rc_t rc = rcAppendRowsVector(oObj->oCycles, sKey.c_str(), static_cast<uint32_t>(sKey.size() + 1));
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  fprintf(vEnsureOut(), "%s 参照が循環しています: %s。再帰的検索はそこで打切ります。\n", "Warning -", sKey.c_str());
  fflush(gOut);
  return kRcOk;
}

// Writes node iIdx, the iPos-th of the iCount rows of its level at depth
// iDepth, and searches below it.
rc_t rcOnRepeatAction(cTreeGraph* oObj, uint32_t iDepth, uint32_t iIdx, uint32_t iPos, uint32_t iCount,
                      uint32_t iNextStart) {
  if (iPos + 1 >= iCount) *pMoreSiblings(oObj, iDepth) = 0;
  tTreeNode* rNode = pNode(oObj, iIdx);
  bool bCycle = false;
  uint32_t iAncestor = 0;
  for (uint32_t j = 0; j < oObj->oNodes->iNumRows && !bCycle; j++) {
    tTreeNode* r = pNode(oObj, j);
    bCycle = r->bOnPath && strcmp(r->szName, rNode->szName) == 0 && strcmp(r->szType, rNode->szType) == 0;
    if (bCycle) iAncestor = j;
  }
  cVector* oLine = oObj->oLine;
  vSetNumRowsVector(oLine, 0);
  rc_t rc = kRcOk;
  for (uint32_t k = 0; k < iDepth && rc == kRcOk; k++) {
    if (k + 1 == iDepth)
      rc = rcAppend(oLine, strcmp(rNode->szStatus, "INVALID") == 0 ? "?-- " : "+-- ");
    else
      rc = rcAppend(oLine, *pMoreSiblings(oObj, k + 1) ? "|   " : "    ");
  }
  char szDepth[16];
  snprintf(szDepth, sizeof szDepth, "%.2u ", iDepth);
  const char* const aParts[] = {szDepth, rNode->szName, " (", rNode->szType, ") ",
                                bCycle ? "循環参照を検出した為、再帰的検索を打切りました。\n" : "\n"};
  for (const char* sz : aParts)
    if (rc == kRcOk) rc = rcAppend(oLine, sz);
  if (rc == kRcOk) rc = rcWriteLine(oObj);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  if (bCycle) {
    rc = rcWarnCycle(oObj, iAncestor, iIdx);
    if (rc != 0) QM_ABEND();
    return rc;
  }
  rNode->bOnPath = 1;
  snprintf(oObj->szCurName, sizeof oObj->szCurName, "%s", rNode->szName);
  snprintf(oObj->szCurType, sizeof oObj->szCurType, "%s", rNode->szType);
  rc = rcExploreNextObj(oObj, iDepth + 1, iNextStart);
  // the row may have moved while the level below was fetched
  pNode(oObj, iIdx)->bOnPath = 0;
  if (rc != 0) QM_ABEND();
  return rc;
}

}  // namespace

rc_t rcTreeGraph(cTreeGraph** oNew, const char* szLabel, cFile* oFile, tTreeFetch fnFetch, void* oFetchCtx) {
  assert(oNew != nullptr && oFile != nullptr && fnFetch != nullptr);
  *oNew = nullptr;
  cTreeGraph* oObj = nullptr;
  rc_t rc = rcNewRecord(&oObj);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  oObj->szLabel = szLabel;
  oObj->oFile = oFile;
  oObj->fnFetch = fnFetch;
  oObj->oFetchCtx = oFetchCtx;
  rc = rcVector(&oObj->oMoreSiblings, 1, 64, 0, nullptr);
  if (rc == 0) rc = rcVector(&oObj->oLine, 1, 256, 0, nullptr);
  if (rc == 0) rc = rcVector(&oObj->oNodes, sizeof(tTreeNode), 100, 100, nullptr);
  if (rc == 0) rc = rcVector(&oObj->oCycles, 1, 256, 0, nullptr);
  if (rc != 0) {
    QM_ABEND();
    vTreeGraph(&oObj);
    return rc;
  }
  *oNew = oObj;
  return 0;
}

void vTreeGraph(cTreeGraph** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vVector(&(*oObj)->oNodes);
  vVector(&(*oObj)->oMoreSiblings);
  vVector(&(*oObj)->oLine);
  vVector(&(*oObj)->oCycles);
  vFreeRecord(oObj);
}

rc_t rcExploreNextObj(cTreeGraph* oObj, uint32_t iDepth, uint32_t iStart) {
  const uint32_t iHeld = iNumRowsVector(oObj->oMoreSiblings);
  if (iHeld <= iDepth) {
    void* rCur = nullptr;
    rc_t rc = rcAddNumBulkNeeded(oObj->oMoreSiblings, iDepth + 1 - iHeld, &rCur);
    if (rc != 0) {
      QM_ABEND();
      return rc;
    }
    memset(rCur, 0, iDepth + 1 - iHeld);
    vAddNumRowsVector(oObj->oMoreSiblings, iDepth + 1 - iHeld);
  }
  if (iDepth == 0 && bProgressShown()) {
    fprintf(gOut, "%-30s:%13s\r", oObj->szLabel, "Executing");
    fflush(gOut);
  }
  oObj->oNodes->iNumRows = iStart;
  rc_t rc = oObj->fnFetch(oObj->oFetchCtx, iDepth, iDepth ? oObj->szCurName : "", iDepth ? oObj->szCurType : "",
                          oObj->oNodes);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  uint32_t iEnd = oObj->oNodes->iNumRows;
  uint32_t iCount = iEnd - iStart;
  for (uint32_t i = iStart; i < iEnd; i++) {
    pNode(oObj, i)->iSeq = i;
    pNode(oObj, i)->bOnPath = 0;
  }
  *pMoreSiblings(oObj, iDepth) = iCount > 0;
  for (uint32_t i = 0; i < iCount && rc == 0; i++) rc = rcOnRepeatAction(oObj, iDepth, iStart + i, i, iCount, iEnd);
  if (rc != 0) {
    QM_ABEND();
    oObj->oNodes->iNumRows = iStart;
    return rc;
  }
  oObj->iSearches++;
  if (iDepth == 0) {
    vSetNumTables((int32_t)iCount);
    fprintf(vEnsureOut(), "%-30s:%13s\n", oObj->szLabel, szNumWithComma((int64_t)oObj->iSearches));
    fflush(gOut);
  } else if (bProgressShown() && oObj->iSearches % 100 == 0) {
    fprintf(gOut, "%-30s:%13s\r", oObj->szLabel, szNumWithComma((int64_t)oObj->iSearches));
    fflush(gOut);
  }
  oObj->oNodes->iNumRows = iStart;
  return 0;
}
