/*
** cDictModule: the frame of the dictionary modules of the schema extractor;
** see cDictModule.h.
*/
#include "ulx/qmGetMeta/cDictModule.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cList.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/tTmStats.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Where the frame keeps the indicators of columns without their own: two
// bytes per column behind the row.
uint32_t iTailOff(const tDictSpec* s) { return (s->iRowSize + 1u) & ~1u; }

uint32_t iIndOff(const tDictSpec* s, uint32_t c) {
  const tDictCol& col = s->aCols[c];
  return col.iIndOff >= 0 ? static_cast<uint32_t>(col.iIndOff) : iTailOff(s) + 2u * c;
}

// Behind the indicators, each row keeps the row number of the row before it
// in the list (kNoRow for the head) and whether a key run took it out.
constexpr uint32_t kNoRow = 0xFFFFFFFFu;
uint32_t iPrevOff(const tDictSpec* s) { return (iTailOff(s) + 2u * s->nCols + 3u) & ~3u; }
uint32_t iTakenOff(const tDictSpec* s) { return iPrevOff(s) + 4u; }

uint32_t& iPrevOf(cDictModule* o, uint32_t i) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lpGetRowVector(o->oRows, i)) + iPrevOff(o->rSpec));
}
uint8_t& bTakenOf(cDictModule* o, uint32_t i) {
  return *(static_cast<uint8_t*>(lpGetRowVector(o->oRows, i)) + iTakenOff(o->rSpec));
}

// The taken mark of a row that vDictRemoveRows removed (a key run's is 1).
constexpr uint8_t kRowRemoved = 2;

// Takes row i (linked) out of the list in one step.
void vUnlinkRow(cDictModule* o, uint32_t i) {
  cList* l = o->oList;
  tListNode* oNode = &l->oBlock[i];
  uint32_t p = iPrevOf(o, i);
  if (p == kNoRow)
    l->oHead = oNode->oNext;
  else
    l->oBlock[p].oNext = oNode->oNext;
  if (oNode->oNext != nullptr) iPrevOf(o, static_cast<uint32_t>(oNode->oNext - l->oBlock)) = p;
  oNode->oNext = nullptr;
  bTakenOf(o, i) = 1;
}

// The LONG column of the module's statement description (tDictSpec), or -1.
int iLongCol(const tDictSpec* s) {
  for (uint32_t c = 0; c < s->nCols; c++)
    if (s->aCols[c].iDty == kDictLong) return static_cast<int>(c);
  return -1;
}

tDictLong* lpLong(uint8_t* r, const tDictCol& col) { return reinterpret_cast<tDictLong*>(r + col.iOff); }

// Frees the LONG text of rows [iFrom, iTo) and marks them null.
void vClearLongs(cDictModule* o, uint32_t iFrom, uint32_t iTo) {
  int iLong = iLongCol(o->rSpec);
  if (iLong < 0 || o->oRows == nullptr || o->oRows->rTable == nullptr) return;
  for (uint32_t i = iFrom; i < iTo; i++) {
    tDictLong* f = lpLong(static_cast<uint8_t*>(lpGetRowVector(o->oRows, i)), o->rSpec->aCols[iLong]);
    free(f->szText);
    *f = tDictLong{nullptr, -1, 0};
  }
}

// rcChgDefineAddr of the statement call: points the defines at the bulk of
// rows just reserved, whose LONG fields start null. The container is the
// module.
rc_t rcChgDefineAddr(void* oContainer, cDefine* oDefine, void* rFirstRow) {
  cDictModule* o = static_cast<cDictModule*>(oContainer);
  assert(o != nullptr);
  const tDictSpec* s = o->rSpec;
  uint8_t* r = static_cast<uint8_t*>(rFirstRow);
  uint32_t iFirst = static_cast<uint32_t>((r - static_cast<uint8_t*>(lpGetTableVector(o->oRows))) / o->iRecSize);
  vClearLongs(o, iFirst, iFirst + o->oRows->iBulkSize);
  uint32_t k = 0;
  for (uint32_t c = 0; c < s->nCols; c++) {
    if (s->aCols[c].iDty == kDictLong) continue;
    rc_t rc = rcChgDefineLoc(oDefine, ++k, r + s->aCols[c].iOff, r + iIndOff(s, c));
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  return kRcOk;
}

// The LONG callback: the whole value of the row being fetched. The context
// is the module.
void vAssignLong(void* oContext, void* rRow, char* szText, sb2 iInd, uint32_t iLen) {
  cDictModule* o = static_cast<cDictModule*>(oContext);
  assert(o != nullptr && rRow != nullptr);
  int iLong = iLongCol(o->rSpec);
  assert(iLong >= 0);
  tDictLong* f = lpLong(static_cast<uint8_t*>(rRow), o->rSpec->aCols[iLong]);
  free(f->szText);
  *f = tDictLong{szText, static_cast<int16_t>(iInd == -1 ? -1 : 0), iLen};
}

// The rows sorted with the module's order and linked in it, none taken.
rc_t rcSortAndLink(cDictModule* o) {
  const tDictSpec* s = o->rSpec;
  uint32_t n = iNumRowsVector(o->oRows);
  if (s->iCmpRow != nullptr) vSortVector(o->oRows, s->iCmpRow);
  // List node i is row i: a key run finds its rows by halving and unlinks
  // them through the row numbers kept behind the rows.
  rc_t rc = rcInsertIntoListFromVector(o->oList, o->oRows);
  for (uint32_t i = 0; rc == kRcOk && i < n; i++) {
    iPrevOf(o, i) = i == 0 ? kNoRow : i - 1;
    bTakenOf(o, i) = 0;
  }
  return rc;
}

// The column of row r whose value the server cut to fit its field (its
// full length in the indicator, or -2 beyond 32767 bytes), a key name's
// first; -1 for none.
int iCutColumn(const tDictSpec* s, const uint8_t* r) {
  int iCut = -1;
  for (uint32_t c = 0; c < s->nCols; c++) {
    if (s->aCols[c].iDty == kDictLong) continue;
    int16_t iInd = 0;
    memcpy(&iInd, r + iIndOff(s, c), sizeof iInd);
    if (iInd == 0 || iInd == -1) continue;
    if (s->aCols[c].bKeyName) return static_cast<int>(c);
    if (iCut < 0) iCut = static_cast<int>(c);
  }
  return iCut;
}

// After a run: no value cut (a row whose key name is cut left out), null
// fields zeroed, computed fields, order.
rc_t rcAfterRun(cDictModule* o) {
  const tDictSpec* s = o->rSpec;
  uint32_t n = iNumRowsVector(o->oRows);
  uint32_t iKept = 0;
  rc_t rc = kRcOk;
  for (uint32_t i = 0; i < n && rc == kRcOk; i++) {
    uint8_t* r = static_cast<uint8_t*>(lpGetRowVector(o->oRows, i));
    const int iCut = iCutColumn(s, r);
    if (iCut >= 0) {
      const tDictCol& col = s->aCols[iCut];
      int16_t iInd = 0;
      memcpy(&iInd, r + iIndOff(s, static_cast<uint32_t>(iCut)), sizeof iInd);
      char szName[96];
      snprintf(szName, sizeof szName, "%s.%s", s->szFunc, col.szName);
      bool bText = col.iDty == SQLT_STR;
      int iShow = bText ? static_cast<int>(strnlen(reinterpret_cast<const char*>(r + col.iOff), col.iSize)) : 0;
      if (col.bKeyName) {
        iTraceA(o->oSingleton, "[%s] %s=%.*s: a name of %d bytes, no object of the run; its row left out\n", "Dict",
                szName, iShow, reinterpret_cast<const char*>(r + col.iOff), iInd > 0 ? iInd : 32768);
        vClearLongs(o, i, i + 1);
        continue;
      }
      // Never write a cut value.
      vPrintTooLong(o->oSingleton, static_cast<int>(bText ? col.iSize - 1 : col.iSize), iInd > 0 ? iInd : 32768,
                    szName, iShow, reinterpret_cast<const char*>(r + col.iOff));
      rc = kRcOverrun;
      break;
    }
    for (uint32_t c = 0; c < s->nCols; c++) {
      const tDictCol& col = s->aCols[c];
      if (col.iDty == kDictLong) continue;
      int16_t iInd = 0;
      memcpy(&iInd, r + iIndOff(s, c), sizeof iInd);
      if (iInd == -1) memset(r + col.iOff, 0, col.iSize);
    }
    if (s->rcAfterFetch != nullptr) rc = s->rcAfterFetch(o, r);
    // The rows kept close up over those left out; a moved row's old place
    // is cleared, so that its LONG text has one owner.
    if (iKept != i) {
      memcpy(lpGetRowVector(o->oRows, iKept), r, o->iRecSize);
      memset(r, 0, o->iRecSize);
    }
    ++iKept;
  }
  if (rc == kRcOk) vSetNumRowsVector(o->oRows, iKept);
  if (rc == kRcOk) rc = rcSortAndLink(o);
  if (rc != kRcOk) QM_ABEND_AS(s->szFunc);
  return rc;
}

rc_t rcBindText(cBind* oBind, const char* szName, void* pValue, uint32_t iSize) {
  return rcAddBindFull(oBind, szName, pValue, iSize, SQLT_STR, nullptr, nullptr, nullptr, 0, 0);
}

}  // namespace

rc_t rcDictAlloc(cDictModule** oNew, size_t iSize, const tDictSpec* rSpec, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(rSpec != nullptr && rSpec->aCols != nullptr && rSpec->nCols > 0 && "rSpec");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(iSize >= sizeof(cDictModule));
  *oNew = nullptr;
  void* pv = nullptr;
  cSingleton* oSingleton = nullptr;
  rc_t rc = rcNewCounted(&pv, iSize, &oSingleton);
  if (rc != kRcOk) {
    QM_ABEND_AS(rSpec->szFunc);
    return rc;
  }
  cDictModule* o = static_cast<cDictModule*>(pv);
  *oNew = o;
  o->oSingleton = oSingleton;
  o->oOciSvc = oOciSvc;
  o->rSpec = rSpec;
  o->pFp = pFp;
  snprintf(o->szSrcUser, sizeof o->szSrcUser, "%s", oOciSvc->szSrcUser);
  // Rows start 8-byte aligned, whatever the row holds.
  o->iRecSize = (iTakenOff(rSpec) + 1u + 7u) & ~7u;
  uint32_t iBulk = oOciSvc->iBulkSize != 0 ? oOciSvc->iBulkSize : 1;
  if (rSpec->iBulkCap != 0 && iBulk > rSpec->iBulkCap) iBulk = rSpec->iBulkCap;
  rc = rcVector(&o->oRows, o->iRecSize, iBulk, oOciSvc->iFeedback);
  if (rc == kRcOk) rc = rcList(&o->oList);
  if (rc != kRcOk) QM_ABEND_AS(rSpec->szFunc);
  return rc;
}

void vDictTopLevel(cDictModule* oObj, uint64_t* piBytes, cMetaDiv* oMetaDiv) {
  assert(oObj != nullptr && "oObj");
  oObj->piBytes = piBytes;
  oObj->oMetaDiv = oMetaDiv;
}

bool bDictWarnUserViewOnly(cDictModule* oObj, bool bDba, const char* szDbaView, const char* szWhat,
                           const char* szLineEnd) {
  assert(oObj != nullptr && "oObj");
  assert(szDbaView != nullptr && szWhat != nullptr && szLineEnd != nullptr);
  const cOciSvc* svc = oObj->oOciSvc;
  if (bDba || strcmp(svc->szSrcUser, svc->szUser) == 0) return false;
  iPrintSafeConsole(oObj->oSingleton, "%s %s を参照できないため、スキーマ %s の%sは出力しません。%s", "Warning -",
                    szDbaView, svc->szSrcUser, szWhat, szLineEnd);
  return true;
}

rc_t rcDictQuery(cDictModule* oObj, const tDictBind* aBinds, uint32_t nBinds, bool bKeep, const char* szFmt, ...) {
  assert(oObj != nullptr && "oObj");
  assert(szFmt != nullptr && "szFmt");
  assert(oObj->oStmt == nullptr && "one query per module");
  const tDictSpec* s = oObj->rSpec;
  int iLong = iLongCol(s);
  assert((iLong < 0 || iLong == static_cast<int>(s->nCols) - 1) && "a LONG column comes last");
  cBind* oBind = nullptr;
  cDefine* oDefine = nullptr;
  cOciStmt* oStmt = nullptr;
  void* rCur = nullptr;
  // The defines need addresses before the first bulk is reserved.
  rc_t rc = rcAddNumBulkNeeded(oObj->oRows, 1, &rCur);
  if (rc == kRcOk) rc = rcBind(&oBind, oObj->oOciSvc->oOciErr);
  if (rc == kRcOk) rc = rcBindText(oBind, ":b_src_user", oObj->szSrcUser, sizeof oObj->szSrcUser);
  for (uint32_t i = 0; rc == kRcOk && i < nBinds; i++) {
    const tDictBind& b = aBinds[i];
    rc = rcAddBindFull(oBind, b.szName, b.pValue, b.iSize, b.iDty, b.pInd, nullptr, nullptr, 0, 0);
  }
  if (rc == kRcOk) rc = rcDefine(&oDefine, oObj->oOciSvc->oOciErr, iLong >= 0 ? 1 : 0, iLong >= 0 ? vAssignLong : nullptr,
                                 oObj);
  uint8_t* r = static_cast<uint8_t*>(rCur);
  for (uint32_t c = 0; rc == kRcOk && c < s->nCols; c++) {
    const tDictCol& col = s->aCols[c];
    if (col.iDty == kDictLong) continue;
    rc = rcAddDefineFull(oDefine, r + col.iOff, col.iSize, col.iDty, r + iIndOff(s, c), nullptr, nullptr,
                         oObj->iRecSize, oObj->iRecSize, 0, 0, 0, 0, 0, 0);
  }
  if (rc == kRcOk) {
    va_list ap;
    va_start(ap, szFmt);
    tStmtSpec rStmt;
    rStmt.oOciSvc = oObj->oOciSvc;
    rStmt.szStmtTag = s->szLabel;
    rStmt.oBind = oBind;
    rStmt.iSqlType = bKeep ? iPrepareOnly : iSelect;
    rStmt.oRowVector = oObj->oRows;
    rStmt.oDefine = oDefine;
    rStmt.rcChgDefineAddr = rcChgDefineAddr;
    rStmt.oContainer = oObj;
    rc = rcOciStmtVa(&oStmt, rStmt, szFmt, &ap);
    va_end(ap);
  }
  // The statement holds its own copies of both lists.
  vDefine(&oDefine);
  vBind(&oBind);
  if (bKeep)
    oObj->oStmt = oStmt;
  else
    vOciStmt(&oStmt);
  if (rc == kRcOk && !bKeep) rc = rcAfterRun(oObj);
  if (rc != kRcOk) QM_ABEND_AS(s->szFunc);
  return rc;
}

rc_t rcDictRerun(cDictModule* oObj) {
  assert(oObj != nullptr && "oObj");
  assert(oObj->oStmt != nullptr && "a kept statement");
  if (iGetContinueFlag(oObj->oSingleton) == 0) return kRcOk;
  vClearLongs(oObj, 0, iNumRowsVector(oObj->oRows));
  vSetNumRowsVector(oObj->oRows, 0);
  rc_t rc = rcExecAndFetchParsed(oObj->oStmt);
  if (rc == kRcOk) rc = rcAfterRun(oObj);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcDictSetRows(cDictModule* oObj, const void* aRows, uint32_t nRows) {
  assert(oObj != nullptr && "oObj");
  assert(aRows != nullptr || nRows == 0);
  assert(oObj->oStmt == nullptr && iNumRowsVector(oObj->oRows) == 0 && "a module without rows");
  const uint8_t* p = static_cast<const uint8_t*>(aRows);
  rc_t rc = kRcOk;
  // New room is zeroed: every column counts as present.
  for (uint32_t i = 0; rc == kRcOk && i < nRows; i++) {
    void* rCur = nullptr;
    rc = rcAddNumBulkNeeded(oObj->oRows, 1, &rCur);
    if (rc == kRcOk) {
      memcpy(rCur, p + static_cast<size_t>(i) * oObj->rSpec->iRowSize, oObj->rSpec->iRowSize);
      vAddNumRowsVector(oObj->oRows, 1);
    }
  }
  if (rc == kRcOk) rc = rcAfterRun(oObj);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcDictResort(cDictModule* oObj) {
  assert(oObj != nullptr && "oObj");
  for (uint32_t i = 0; i < iNumRowsVector(oObj->oRows); i++)
    assert(bTakenOf(oObj, i) == 0 && "no key run took a row yet");
  rc_t rc = rcSortAndLink(oObj);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iDictRows(const cDictModule* oObj) {
  assert(oObj != nullptr && "oObj");
  return iNumRowsVector(oObj->oRows);
}

void* lpDictRow(const cDictModule* oObj, uint32_t i) {
  assert(oObj != nullptr && "oObj");
  assert(i < iNumRowsVector(oObj->oRows));
  return lpGetRowVector(oObj->oRows, i);
}

uint32_t iDictFirstRow(const cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest) {
  assert(oObj != nullptr && "oObj");
  assert(iKeyTest != nullptr && "iKeyTest");
  uint32_t lo = 0, hi = iNumRowsVector(oObj->oRows);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (iKeyTest(rKey, lpGetRowVector(oObj->oRows, mid)) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

rc_t rcDictKeyRun(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, bool bTake, void* oCtx,
                  tRepeatAction rcOnRow, uint32_t* piRows, tDictRowSelect bSelect) {
  assert(oObj != nullptr && "oObj");
  assert(rKey != nullptr && "rKey");
  assert(iKeyTest != nullptr && "iKeyTest");
  assert(rcOnRow != nullptr && "rcOnRow");
  // The rows are in the module's order and the key is a prefix of it: the
  // key's run follows its first row.
  uint32_t n = iNumRowsVector(oObj->oRows);
  uint32_t lo = iDictFirstRow(oObj, rKey, iKeyTest);
  rc_t rc = kRcOk;
  uint32_t k = 0;
  for (uint32_t i = lo; rc == kRcOk && i < n; i++) {
    void* rRow = lpGetRowVector(oObj->oRows, i);
    if (iKeyTest(rKey, rRow) != 0) break;
    if (bTakenOf(oObj, i) != 0) continue;
    if (bSelect != nullptr && !bSelect(oCtx, rRow)) continue;
    rc = rcOnRow(oCtx, rRow, k++);
    if (rc == kRcOk && bTake) vUnlinkRow(oObj, i);
  }
  if (piRows != nullptr) *piRows = k;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDictRemoveRows(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest) {
  assert(oObj != nullptr && "oObj");
  assert(rKey != nullptr && "rKey");
  assert(iKeyTest != nullptr && "iKeyTest");
  uint32_t n = iNumRowsVector(oObj->oRows);
  for (uint32_t i = iDictFirstRow(oObj, rKey, iKeyTest); i < n; i++) {
    if (iKeyTest(rKey, lpGetRowVector(oObj->oRows, i)) != 0) break;
    if (bTakenOf(oObj, i) == 0) vUnlinkRow(oObj, i);
    bTakenOf(oObj, i) = kRowRemoved;
  }
}

bool bDictRowRemoved(const cDictModule* oObj, uint32_t i) {
  assert(oObj != nullptr && "oObj");
  assert(i < iNumRowsVector(oObj->oRows));
  return bTakenOf(const_cast<cDictModule*>(oObj), i) == kRowRemoved;
}

namespace {

// The progress line of a top-level writer: "%-30s:%13s" with the text,
// then ":%8.2f" with the seconds when asked, and the line end.
void vTopProgress(cDictModule* o, const char* szLabel, const char* szValue, const int64_t* piUsec,
                  const char* szEnd) {
  if (piUsec == nullptr)
    iPrintSafeConsole(o->oSingleton, "%-30s:%13s%s", szLabel, szValue, szEnd);
  else
    iPrintSafeConsole(o->oSingleton, "%-30s:%13s:%8.2f%s", szLabel, szValue, static_cast<double>(*piUsec) / 1e6,
                      szEnd);
}

int64_t iLapUsec(tTmStats** pTm) {
  int64_t iUsec = 0;
  rcTmStop(pTm, 0);
  rcTmGetElaps(pTm, 0, &iUsec);
  rcTmStart(pTm, 0);
  return iUsec;
}

}  // namespace

rc_t rcDictTopWrite(cDictModule* oObj, const tDictTopSpec* rTop) {
  return rcDictTopWriteSome(oObj, rTop, nullptr, 0);
}

rc_t rcDictTopWriteSome(cDictModule* oObj, const tDictTopSpec* rTop, tDictTopSelect bSelect, uint32_t iSeqBase) {
  assert(oObj != nullptr && "oObj");
  assert(rTop != nullptr && rTop->szTag != nullptr && rTop->szProgress != nullptr && "rTop");
  assert(rTop->rcWriteObject != nullptr && "rTop->rcWriteObject");
  bool bAny = false;
  for (tListNode* p = oObj->oList->oHead; p != nullptr && !bAny; p = p->oNext)
    bAny = bSelect == nullptr || bSelect(oObj, p->rRow);
  if (!bAny) return kRcOk;
  cSingleton* os = oObj->oSingleton;
  cFile* oFpDef = *oObj->pFp;
  assert(oFpDef != nullptr && "*pFp");
  tTmStats* rTm = nullptr;
  rc_t rc = rcTmInitial(&rTm, 1);
  if (rc == kRcOk) rc = rcTmStart(&rTm, 0);
  if (rc != kRcOk) {
    rcTmFinal(&rTm);
    QM_ABEND();
    return rc;
  }
  const uint32_t iFeedback = iGetFeedbackVector(oObj->oRows);
  const uint32_t iBulk = oObj->oRows->iBulkSize;
  const bool bConsole = bOutIsConsole();
  if (iGetContinueFlag(os) != 0 && iFeedback != 0 && bConsole)
    vTopProgress(oObj, rTop->szProgress, "Executing", nullptr, "\r");
  uint32_t i = 0;
  for (tListNode* p = oObj->oList->oHead; p != nullptr && rc == kRcOk; p = p->oNext) {
    // An interruption ends the pass before the next object: nothing more is
    // written, and the driver leaves the script without its epilogue.
    if (iGetContinueFlag(os) == 0) break;
    void* rRow = p->rRow;
    if (bSelect != nullptr && !bSelect(oObj, rRow)) continue;
    char szName[512];
    if (rTop->vFileName != nullptr)
      rTop->vFileName(rRow, szName, sizeof szName);
    else
      snprintf(szName, sizeof szName, "%s", static_cast<const char*>(rRow) + rTop->iNameOff);
    if (iFeedback != 0 && i % iBulk == 0 && bConsole) {
      int64_t iUsec = iLapUsec(&rTm);
      vTopProgress(oObj, rTop->szProgress, szNumWithComma(i), &iUsec, "\r");
    }
    rc = rcRptObjHeader(oFpDef, rTop->szTag, iSeqBase + i + 1, szName);
    if (rc == kRcOk && oObj->oMetaDiv != nullptr)
      rc = rcAllocFpDefRpt(oObj->oMetaDiv, oFpDef, oObj->pFp, &oObj->iBytes, szName);
    if (rc == kRcOk) rc = rTop->rcWriteObject(oObj, rRow, i);
    if (rc == kRcOk && rTop->rcAttached != nullptr && iGetContinueFlag(os) != 0)
      rc = rTop->rcAttached(oObj, rRow, szName);
    if (*oObj->pFp != oFpDef) {
      // The object's file: its last bytes go to disk as it closes, and a
      // failure there is a failed write of this object.
      uint32_t iCaught = iGetException(os);
      vFile(oObj->pFp);
      *oObj->pFp = oFpDef;
      if (rc == kRcOk && iCaught == 0 && iGetException(os) != 0) {
        iPrintSafeConsole(os, "\n");
        rc = kRcWriteFailed;
      }
    }
    if (rc == kRcOk) i++;
  }
  int64_t iUsec = 0;
  rcTmStop(&rTm, 0);
  rcTmGetElaps(&rTm, 0, &iUsec);
  rcTmFinal(&rTm);
  if (rc == kRcOk && iFeedback != 0) vTopProgress(oObj, rTop->szProgress, szNumWithComma(i), &iUsec, "\n");
  *oObj->pFp = oFpDef;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDictFree(cDictModule** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cDictModule* o = *oObj;
  *oObj = nullptr;
  if (o->piBytes != nullptr) *o->piBytes += o->iBytes;
  // Rows reserved but not counted may hold a LONG text of a fetch that failed.
  if (o->oRows != nullptr) vClearLongs(o, 0, iZeroedRowsVector(o->oRows));
  vOciStmt(&o->oStmt);
  vList(&o->oList);
  vVector(&o->oRows);
  cSingleton* oSingleton = o->oSingleton;
  vFreeCounted(o, &oSingleton);
}
