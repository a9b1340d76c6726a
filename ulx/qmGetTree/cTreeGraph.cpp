/*
** cTreeGraph: the depth-first walker of the reference reports; see
** cTreeGraph.h.
**
** The prefix of a line is rebuilt for every node into a growing string, so
** a hierarchy of any depth is written whole. Node rows are addressed by
** index: a fetch may grow the vector and move its rows.
*/
#include "ulx/qmGetTree/cTreeGraph.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

rc_t rcWrite(cTreeGraph* oObj, const std::string& s) {
  errno = 0;
  rc_t rc = rcWriteFile(oObj->oFile, s.data(), (uint32_t)s.size());
  if (rc != 0) return rcWriteFailed(oObj);
  return 0;
}

// Writes node iIdx, the iPos-th of the iCount rows of its level at depth
// iDepth, and searches below it.
rc_t rcOnRepeatAction(cTreeGraph* oObj, uint32_t iDepth, uint32_t iIdx, uint32_t iPos, uint32_t iCount,
                      uint32_t iNextStart) {
  if (iPos + 1 >= iCount) (*oObj->pMoreSiblings)[iDepth] = 0;
  tTreeNode* rNode = pNode(oObj, iIdx);
  std::string& sLine = *oObj->pPrefix;
  sLine.clear();
  for (uint32_t k = 0; k < iDepth; k++) {
    if (k + 1 == iDepth) {
      sLine += strcmp(rNode->szStatus, "INVALID") == 0 ? '?' : '+';
      sLine += "-- ";
    } else {
      sLine += (*oObj->pMoreSiblings)[k + 1] ? "|   " : "    ";
    }
  }
  char szDepth[16];
  snprintf(szDepth, sizeof szDepth, "%.2u", iDepth);
  sLine += szDepth;
  sLine += ' ';
  sLine += rNode->szName;
  sLine += " (";
  sLine += rNode->szType;
  sLine += ") ";
  bool bCycle = false;
  for (uint32_t j = 0; j < oObj->oNodes->iNumRows && !bCycle; j++) {
    tTreeNode* r = pNode(oObj, j);
    bCycle = r->bOnPath && strcmp(r->szName, rNode->szName) == 0 && strcmp(r->szType, rNode->szType) == 0;
  }
  sLine += bCycle ? "循環参照を検出した為、再帰的検索を打切りました。\n" : "\n";
  rc_t rc = rcWrite(oObj, sLine);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  if (bCycle) return 0;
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
  rc = rcNewCountedObject(oObj->oSingleton, &oObj->pMoreSiblings);
  if (rc == 0) rc = rcNewCountedObject(oObj->oSingleton, &oObj->pPrefix);
  if (rc == 0) rc = rcVector(&oObj->oNodes, sizeof(tTreeNode), 100, 100, nullptr);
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
  vFreeCountedObject((*oObj)->oSingleton, &(*oObj)->pMoreSiblings);
  vFreeCountedObject((*oObj)->oSingleton, &(*oObj)->pPrefix);
  vFreeRecord(oObj);
}

rc_t rcExploreNextObj(cTreeGraph* oObj, uint32_t iDepth, uint32_t iStart) {
  if (oObj->pMoreSiblings->size() <= iDepth) oObj->pMoreSiblings->resize(iDepth + 1, 0);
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
  (*oObj->pMoreSiblings)[iDepth] = iCount > 0;
  for (uint32_t i = 0; i < iCount && rc == 0; i++) rc = rcOnRepeatAction(oObj, iDepth, iStart + i, i, iCount, iEnd);
  if (rc != 0) {
    QM_ABEND();
    oObj->oNodes->iNumRows = iStart;
    return rc;
  }
  oObj->iSearches++;
  if (iDepth == 0) {
    gNumTables = (int32_t)iCount;
    fprintf(vEnsureOut(), "%-30s:%13s\n", oObj->szLabel, szNumWithComma((int64_t)oObj->iSearches));
    fflush(gOut);
  } else if (bProgressShown() && oObj->iSearches % 100 == 0) {
    fprintf(gOut, "%-30s:%13s\r", oObj->szLabel, szNumWithComma((int64_t)oObj->iSearches));
    fflush(gOut);
  }
  oObj->oNodes->iNumRows = iStart;
  return 0;
}
