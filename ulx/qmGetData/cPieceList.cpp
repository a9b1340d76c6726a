/*
** The pieces of split tables and their start (cPieceList.h).
*/
#include "ulx/qmGetData/cPieceList.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/cUnLoadUnit.h"
#include "ulx/qmGetData/cUnitBase.h"

namespace {

// The statements of a partition and of a ROWID range: the optimizer hints,
// the table, the partition clause or the range's where clause.
const char kPartitionFmt[] = "select /*+ %s */ T1.* from %s %s (%s) T1";
const char kRangeFmt[] = "select /*+ %s */ T1.* from %s T1%s";

// Table name (bytewise), then the larger estimate first, then the number.
int iCmpPiece(const void* rA, const void* rB) {
  const tPiece* a = static_cast<const tPiece*>(rA);
  const tPiece* b = static_cast<const tPiece*>(rB);
  int c = iCmpString(a->szTableName, b->szTableName);
  if (c != 0) return c;
  if (a->dEstimatedBytes != b->dEstimatedBytes) return a->dEstimatedBytes > b->dEstimatedBytes ? -1 : 1;
  return a->iNumber < b->iNumber ? -1 : (a->iNumber > b->iNumber ? 1 : 0);
}

tPiece* lpPiece(const cPieceList* o, uint32_t i) { return static_cast<tPiece*>(lpGetRowVector(o->oPieces, i)); }

// The where clause of a range: from its first ROWID up to the next range's
// first, the first range open below and the last open above. So the ranges
// of a table take every row exactly once: also rows in blocks after the
// last full range, and rows of a block where the computed ends of two
// ranges meet (extents of unequal sizes); one range alone reads the table.
void vRangeWhere(tPiece* p) {
  const bool bLast = p->szNext[0] == '\0';
  if (p->bFirst && bLast) {
    p->szWhere[0] = '\0';
  } else if (p->bFirst) {
    snprintf(p->szWhere, sizeof p->szWhere, " where rowid < '%s'", p->szNext);
  } else if (bLast) {
    snprintf(p->szWhere, sizeof p->szWhere, " where rowid >= '%s'", p->szFirst);
  } else {
    snprintf(p->szWhere, sizeof p->szWhere, " where rowid >= '%s' and rowid < '%s'", p->szFirst, p->szNext);
  }
}

// Creates the unit of one piece; its statement by the piece's kind.
rc_t rcStartPiece(cPieceList* o, tPiece* p, tTableRecord* t, cFileAggregator* oAgg, cSfc* rSfc) {
  cC1021* c = o->oC1021;
  const char* h = c->rSet.szOptimizerHints;
  const char* q = c->oOciSvc->szNmEncls;
  rc_t rc = rcUnitBase(&p->oUnitBase);
  if (rc != kRcOk) return rc;
  const uint32_t iFixed = static_cast<uint32_t>(t->iDataFmt);
  const std::string sTable = sQualifiedName(q, c->oOciSvc->szSrcUser, p->szTableName);
  switch (p->iKind) {
    case kPiecePartition:
      rc = rcUnLoadUnit(&p->oUnit, c, p->oUnitBase, &t->iBytes, "", p->szTableName, p->szObjectType,
                        p->szPartitionName, t->iConventional, iFixed, t->oLock, oAgg, rSfc, kPartitionFmt, h,
                        sTable.c_str(), p->szObjectType, sEnclosedName(q, p->szPartitionName).c_str());
      break;
    case kPieceRange:
      vRangeWhere(p);
      rc = rcUnLoadUnit(&p->oUnit, c, p->oUnitBase, &t->iBytes, "", p->szTableName, p->szObjectType,
                        p->szPartitionName, t->iConventional, iFixed, t->oLock, oAgg, rSfc, kRangeFmt, h,
                        sTable.c_str(), p->szWhere);
      break;
    default:
      // The text is an argument, never the format: a '%' in a query
      // stays a '%'.
      rc = rcUnLoadUnit(&p->oUnit, c, p->oUnitBase, &t->iBytes, "", p->szTableName, p->szObjectType,
                        p->szPartitionName, t->iConventional, iFixed, t->oLock, oAgg, rSfc, "%s", p->szText);
      break;
  }
  return rc;
}

}  // namespace

rc_t rcNewSplitterRecord(void** ppvNew, size_t iSize, cC1021* oC1021, const char* szLabel) {
  assert(ppvNew != nullptr && oC1021 != nullptr && iSize >= sizeof(cPieceList) && "arguments");
  rc_t rc = rcAllocCnt(oC1021->oSingleton, 1, iSize, ppvNew);
  if (rc != kRcOk) return rc;
  memset(*ppvNew, 0, iSize);
  cPieceList* o = static_cast<cPieceList*>(*ppvNew);
  o->oC1021 = oC1021;
  o->oSingleton = oC1021->oSingleton;
  o->szLabel = szLabel;
  return rcVector(&o->oPieces, sizeof(tPiece), 1000, oC1021->oOciSvc->iFeedback);
}

void vFreeSplitterRecord(void** ppvObj) {
  assert(ppvObj != nullptr && "ppvObj");
  cPieceList* o = static_cast<cPieceList*>(*ppvObj);
  if (o == nullptr) return;
  cSingleton* oS = o->oSingleton;
  vFreePieceList(o);
  vFreeCnt(oS->oMalloc, o);
  *ppvObj = nullptr;
}

uint32_t iNumPieces(cPieceList* o, const char* szTable) {
  uint32_t iFirst = 0, n = 0;
  vFindPieces(o, szTable, &iFirst, &n);
  return n;
}

rc_t rcAddPiece(cPieceList* o, tPiece** ppNew) {
  void* pv = nullptr;
  rc_t rc = rcAddNumBulkNeeded(o->oPieces, 1, &pv);
  if (rc == kRcOk) {
    memset(pv, 0, sizeof(tPiece));
    vAddNumRowsVector(o->oPieces, 1);
    o->bSorted = 0;
  }
  *ppNew = static_cast<tPiece*>(pv);
  return rc;
}

void vFindPieces(cPieceList* o, const char* szTable, uint32_t* piFirst, uint32_t* piCount) {
  assert(o != nullptr && szTable != nullptr && szTable[0] != '\0' && "a table name");
  if (!o->bSorted) {
    vSortVector(o->oPieces, iCmpPiece);
    o->bSorted = 1;
  }
  uint32_t lo = 0, hi = iNumRowsVector(o->oPieces);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (iCmpString(lpPiece(o, mid)->szTableName, szTable) < 0) lo = mid + 1;
    else hi = mid;
  }
  uint32_t n = 0, iFirst = lo;
  for (uint32_t i = lo; i < iNumRowsVector(o->oPieces) && strcmp(lpPiece(o, i)->szTableName, szTable) == 0; ++i) {
    if (lpPiece(o, i)->bStarted) {
      if (n == 0) iFirst = i + 1;
      continue;
    }
    ++n;
  }
  *piFirst = iFirst;
  *piCount = n;
}

uint32_t iLongestPieceName(cPieceList* o, const char* szTable) {
  uint32_t iFirst = 0, n = 0, iMax = 0;
  vFindPieces(o, szTable, &iFirst, &n);
  for (uint32_t i = iFirst; i < iFirst + n; ++i) {
    const tPiece* p = lpPiece(o, i);
    uint32_t k = static_cast<uint32_t>(strlen(p->szTableName) + 1 + strlen(p->szPartitionName));
    if (k > iMax) iMax = k;
  }
  return iMax;
}

rc_t rcStartPieces(cPieceList* o, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted) {
  assert(o != nullptr && t != nullptr && piStarted != nullptr && "arguments");
  *piStarted = 0;
  uint32_t iFirst = 0, n = 0;
  vFindPieces(o, t->szTableName, &iFirst, &n);
  if (n == 0) return kRcOk;
  rc_t rc = kRcOk;
  if (bOwnFiles) {
    if (t->oAggregator == nullptr) rc = rcNewFileAggregator(&t->oAggregator);
    if (rc == kRcOk) vExpectFileAggregator(t->oAggregator, n, iLongestPieceName(o, t->szTableName));
  } else {
    if (t->rSfc == nullptr) rc = rcNewSfc(&t->rSfc, t->oLock);
    if (rc == kRcOk) vExpectSfc(t->rSfc, n);
  }
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  uint32_t i = 0;
  for (; rc == kRcOk && i < n; ++i) {
    tPiece* p = lpPiece(o, iFirst + i);
    p->bStarted = 1;
    rc = rcStartPiece(o, p, t, bOwnFiles ? t->oAggregator : nullptr, bOwnFiles ? nullptr : t->rSfc);
    if (rc == kRcOk) ++*piStarted;
  }
  if (rc != kRcOk) {
    // The failed piece and those after it never ran: they end here, so
    // that the table's files are not completed without them.
    for (uint32_t k = i; k < n; ++k) lpPiece(o, iFirst + k)->bStarted = 1;
    if (bOwnFiles) vCancelFileAggregator(t->oAggregator, t->oLock, n - *piStarted);
    else vCancelSfc(t->rSfc, n - *piStarted);
    QM_ABEND();
  }
  return rc;
}

void vFreePieceList(cPieceList* o) {
  assert(o != nullptr && "oObj");
  if (o->oPieces == nullptr) return;
  for (uint32_t i = 0; i < iNumRowsVector(o->oPieces); ++i) {
    tPiece* p = lpPiece(o, i);
    assert(p->oUnit == nullptr && "a piece still runs");
    if (p->oUnitBase != nullptr) {
      // The title: at most 59 characters.
      char szTitle[64];
      snprintf(szTitle, sizeof szTitle, "%s %s", p->szTableName, p->szPartitionName);
      szTitle[59] = '\0';
      vPrintUnitBase(p->oUnitBase, o->szLabel, o->oSingleton, szTitle);
      vUnitBaseFree(&p->oUnitBase);
    }
    if (p->szText != nullptr) vFreeCnt(o->oSingleton->oMalloc, p->szText);
    p->szText = nullptr;
  }
  vVector(&o->oPieces);
}
