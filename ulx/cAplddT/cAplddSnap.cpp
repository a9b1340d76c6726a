/*
** cAplddSnap: snapshots of the work tables and their side-by-side merge;
** see cAplddSnap.h.
*/
#include "ulx/cAplddT/cAplddSnap.h"

#include <algorithm>
#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"

namespace {

// Points the defines at the rows just reserved; the container is the
// select's layout.
rc_t rcChgDefineAddr(void* oContainer, cDefine* oDefine, void* rFirstRow) {
  // Runs while a select fetches: the vector may hand out rows at another address for each bulk,
  // and every define has to follow. Only the start addresses change; the distance between rows was
  // fixed when the defines were made.
  const tSnapLayout* rLayout = static_cast<const tSnapLayout*>(oContainer);
  assert(rLayout != nullptr);
  uint8_t* r = static_cast<uint8_t*>(rFirstRow);
  for (uint32_t i = 0; i < rLayout->nCols; i++) {
    const tSnapCol& c = rLayout->aCols[i];
    // OCI counts select columns from 1, hence i + 1. A negative iIndOff marks a column without an
    // indicator.
    rc_t rc = rcChgDefineLoc(oDefine, i + 1, r + c.iOff, c.iIndOff >= 0 ? r + c.iIndOff : nullptr);
    if (rc != 0) return rc;
  }
  return 0;
}

// The offset is computed in size_t: 100,000 rows of 50,000 bytes make 5,000,000,000, which 32 bits
// cannot hold.
uint8_t* pRow(cVector* v, uint32_t i) { return v->rTable + (size_t)i * v->iRecSize; }

}  // namespace

// Returns null when the bind cannot be made, after reporting it; callers answer with kRcNoMemory.
// The bind belongs to the caller until vBind or rcLockAndRun takes it.
cBind* pNewBind(cOciSvc* oOciSvc) {
  cBind* oBind = nullptr;
  if (rcBind(&oBind, oOciSvc->oOciErr) != 0) {
    rcNoMemory(nullptr);
    return nullptr;
  }
  return oBind;
}

// iSkip is the distance in bytes from one row's value to the next, 0 for a single value.
// Indicators lie in the same records as the values, so they use the same step.
rc_t rcBindText(cBind* oBind, const char* szName, void* pFirst, uint32_t iSize, uint32_t iSkip, void* pInd) {
  return rcAddBindFull(oBind, szName, pFirst, iSize, SQLT_STR, pInd, nullptr, nullptr, iSkip,
                       pInd ? iSkip : 0);
}

// Serves both directions. With a layout it is a select whose rows are fetched into oRows; with a
// null layout no defines are made and oRows is the set of rows the binds point into. oBind stays
// the caller's to free.
rc_t rcRunWorkStmt(cOciSvc* oOciSvc, const char* szLabel, cBind* oBind, uint32_t iSqlType, uint32_t iMaxRetry,
                   cVector* oRows, const tSnapLayout* rLayout, const char* szFmt, ...) {
  assert(oOciSvc != nullptr && szFmt != nullptr);
  cDefine* oDefine = nullptr;
  rc_t rc = 0;
  if (rLayout != nullptr && oRows->rTable == nullptr) {
    // the defines need an address before the first bulk is reserved
    void* rCur = nullptr;
    rc = rcAddNumBulkNeeded(oRows, 1, &rCur);
    if (rc != 0) {
      QM_ABEND();
      return rc;
    }
  }
  if (rLayout != nullptr) {
    rc = rcDefine(&oDefine, oOciSvc->oOciErr, 0, nullptr, nullptr);
    for (uint32_t i = 0; rc == 0 && i < rLayout->nCols; i++) {
      const tSnapCol& c = rLayout->aCols[i];
      uint8_t* r = oRows->rTable;
      // Values and indicators both step by the record size: with records of 100 bytes, a column at
      // offset 8 is written at 8, 108, 208 and so on.
      rc = rcAddDefineFull(oDefine, r + c.iOff, c.iSize, SQLT_STR, c.iIndOff >= 0 ? r + c.iIndOff : nullptr,
                           nullptr, nullptr, rLayout->iRecSize, rLayout->iRecSize, 0, 0, 0, 0, 0, 0);
    }
    if (rc != 0) {
      vDefine(&oDefine);
      QM_ABEND();
      return rc;
    }
  }
  va_list ap;
  va_start(ap, szFmt);
  cOciStmt* oStmt = nullptr;
  rc = rcOciStmtVa(&oStmt,
                   {.oOciSvc = oOciSvc,
                    .szStmtTag = szLabel,
                    .oBind = oBind,
                    .iSqlType = iSqlType,
                    .iMaxRetry = iMaxRetry,
                    .oRowVector = oRows,
                    .oDefine = oDefine,
                    .rcChgDefineAddr = oDefine ? rcChgDefineAddr : nullptr,
                    .oContainer = const_cast<tSnapLayout*>(rLayout)},
                   szFmt, &ap);
  va_end(ap);
  // The statement is released before the defines it was given, on success and on failure alike.
  vOciStmt(&oStmt);
  vDefine(&oDefine);
  if (rc != 0) QM_ABEND();
  return rc;
}

// The one order that both the sort and rcMergeSnap rely on. Only the columns in aCmpOrder count,
// in that sequence, so rows that differ elsewhere are equal. Where the texts are equal the
// indicators decide: null (-1) comes before an empty value (0).
int iCmpSnapRow(const tSnapLayout* rLayout, const void* a, const void* b) {
  const uint8_t* ra = static_cast<const uint8_t*>(a);
  const uint8_t* rb = static_cast<const uint8_t*>(b);
  for (uint32_t k = 0; k < rLayout->nCmp; k++) {
    const tSnapCol& c = rLayout->aCols[rLayout->aCmpOrder[k]];
    int d = strcmp(reinterpret_cast<const char*>(ra + c.iOff), reinterpret_cast<const char*>(rb + c.iOff));
    if (d != 0) return d < 0 ? -1 : 1;
    if (c.iIndOff >= 0) {
      int16_t ia, ib;
      // Copied out because an indicator may lie at an odd offset in the record.
      memcpy(&ia, ra + c.iIndOff, sizeof ia);
      memcpy(&ib, rb + c.iIndOff, sizeof ib);
      if (ia != ib) return ia - ib < 0 ? -1 : 1;
    }
  }
  return 0;
}

// *oNew is set before the rows are read, so after a later failure the caller still holds the
// object and has to free it with vAplddSnap.
rc_t rcAplddSnap(cAplddSnap** oNew, cOciSvc* oOciSvc, const tSnapLayout* rLayout, const char* szKind,
                 const char* szLabel, uint32_t iBulkCap, const char* szSql, const char* szRowTypeBind) {
  assert(oNew != nullptr && oOciSvc != nullptr && rLayout != nullptr && szKind != nullptr && szSql != nullptr);
  *oNew = nullptr;
  cAplddSnap* oObj = nullptr;
  rc_t rcNew = rcNewRecord(&oObj);
  if (rcNew != kRcOk) {
    QM_ABEND();
    return rcNew;
  }
  *oNew = oObj;
  oObj->rLayout = rLayout;
  oObj->oOciSvc = oOciSvc;
  // Copied into the object because the binds take the address of these fields, not their text.
  snprintf(oObj->szSrcUser, sizeof oObj->szSrcUser, "%s", oOciSvc->szSrcUser);
  snprintf(oObj->szKind, sizeof oObj->szKind, "%s", szKind);
  uint32_t iBulk = oOciSvc->iBulkSize ? oOciSvc->iBulkSize : 100;
  uint32_t iFeedback = oOciSvc->iFeedback;
  // A cap of 0 means none. With a bulk size of 1000 and a cap of 200, bulks of 200 rows are read
  // and the feedback interval becomes 20.
  if (iBulkCap && iBulk > iBulkCap) {
    iBulk = iBulkCap;
    iFeedback = 20;
  }
  rc_t rc = rcVector(&oObj->oRows, rLayout->iRecSize, iBulk, iFeedback);
  // Same record size as oRows, so a changed row can be copied over whole.
  if (rc == 0) rc = rcVector(&oObj->oChanges, rLayout->iRecSize, iBulk, iFeedback);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cBind* oBind = pNewBind(oOciSvc);
  if (oBind == nullptr) {
    QM_ABEND();
    return kRcNoMemory;
  }
  rc = rcBindText(oBind, ":b_src_user", oObj->szSrcUser, sizeof oObj->szSrcUser, 0, nullptr);
  // Only whether szRowTypeBind is null matters here; the bind is named :b_row_type whatever it
  // says.
  if (rc == 0 && szRowTypeBind != nullptr)
    rc = rcBindText(oBind, ":b_row_type", oObj->szKind, sizeof oObj->szKind, 0, nullptr);
  if (rc != 0) {
    vBind(&oBind);
    QM_ABEND();
    return rc;
  }
  char szTag[64];
  snprintf(szTag, sizeof szTag, "%s-%s", szLabel, szKind);
  // Passed through "%s", so that a percent sign in the SQL, as in a LIKE pattern, is not taken for
  // a format.
  rc = rcRunWorkStmt(oOciSvc, szTag, oBind, iSelect, 0, oObj->oRows, rLayout, "%s", szSql);
  vBind(&oBind);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  // A value cut to fit its field would enter the copy under a wrong name:
  // refused. A null column's text is empty, so equal rows compare equal.
  for (uint32_t i = 0; i < oObj->oRows->iNumRows; i++) {
    uint8_t* r = pRow(oObj->oRows, i);
    for (uint32_t c = 0; c < rLayout->nCols; c++) {
      const tSnapCol& col = rLayout->aCols[c];
      int16_t ind = 0;
      if (col.iIndOff >= 0) memcpy(&ind, r + col.iIndOff, sizeof ind);
      // OCI sets 0 for a whole value, -1 for null, the full length for a cut one, and -2 when that
      // length does not fit the indicator, shown here as 32768. A field of 31 bytes with indicator
      // 45 is reported as 45 against a maximum of 30.
      if (ind != 0 && ind != -1) {
        char szName[96];
        snprintf(szName, sizeof szName, "%s.%s", szTag, col.szName);
        const char* szCut = reinterpret_cast<const char*>(r + col.iOff);
        vPrintTooLong(oOciSvc->oSingleton, static_cast<int>(col.iSize) - 1, ind > 0 ? ind : 32768, szName,
                      static_cast<int>(strnlen(szCut, col.iSize)), szCut);
        QM_ABEND();
        return kRcOverrun;
      }
      // OCI leaves the buffer of a null column as it was, so old bytes would otherwise enter the
      // comparison.
      if (ind == -1) memset(r + col.iOff, 0, col.iSize);
      r[col.iOff + col.iSize - 1] = 0;
    }
  }
  // Sort the rows through an index, then put them in order in place, one
  // cycle of the permutation at a time: a second copy of a snapshot of
  // tens of thousands of rows of kilobytes would double its memory.
  uint32_t n = oObj->oRows->iNumRows;
  std::vector<uint32_t> idx(n);
  for (uint32_t i = 0; i < n; i++) idx[i] = i;
  std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
    return iCmpSnapRow(rLayout, pRow(oObj->oRows, a), pRow(oObj->oRows, b)) < 0;
  });
  std::vector<uint8_t> hold(rLayout->iRecSize);
  for (uint32_t i = 0; i < n; i++) {
    // In place already, either from the start or because an earlier cycle passed through it.
    if (idx[i] == i) continue;
    // Row i's place takes row idx[i], whose place takes row idx[idx[i]], ...
    memcpy(hold.data(), pRow(oObj->oRows, i), rLayout->iRecSize);
    uint32_t j = i;
    // Rows C, A, B give idx 1, 2, 0. C is held, A moves to place 0, B to place 1; idx[2] is 0, the
    // start of the cycle, so the held C goes to place 2. Setting idx[j] to j marks each place as
    // done.
    while (idx[j] != i) {
      uint32_t k = idx[j];
      memcpy(pRow(oObj->oRows, j), pRow(oObj->oRows, k), rLayout->iRecSize);
      idx[j] = j;
      j = k;
    }
    memcpy(pRow(oObj->oRows, j), hold.data(), rLayout->iRecSize);
    idx[j] = j;
  }
  return 0;
}

void vAplddSnap(cAplddSnap** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vVector(&(*oObj)->oChanges);
  vVector(&(*oObj)->oRows);
  vFreeRecord(oObj);
}

namespace {
// Copies the whole record, indicators included, so the binds can address a change by the same
// offsets as the row it came from.
rc_t rcAppendChange(cAplddSnap* oSide, const uint8_t* r) {
  void* rCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oSide->oChanges, 1, &rCur);
  if (rc != 0) return rc;
  memcpy(rCur, r, oSide->rLayout->iRecSize);
  oSide->oChanges->iNumRows++;
  return 0;
}
}  // namespace

// Takes over oBind and frees it on every path, so callers must not free it. The lock comes first,
// without waiting or retrying; if it is refused the statement does not run.
rc_t rcLockAndRun(cAplddSnap* oSide, const char* szTable, const char* szLabel, cBind* oBind, const char* szSql) {
  rc_t rc = rcGetTableLockWithMaxRetry(oSide->oOciSvc, oSide->oOciSvc->szUser, szTable, "in share mode nowait", 0);
  if (rc == 0) rc = rcRunWorkStmt(oSide->oOciSvc, szLabel, oBind, iExecute, 0, oSide->oChanges, nullptr, "%s", szSql);
  vBind(&oBind);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcApplySnapSide(cAplddSnap* oSide, const tSnapStatements* rStmts, void* oCtx, bool bInsert) {
  assert(oSide != nullptr && rStmts != nullptr && "oSide");
  cBind* oBind = pNewBind(oSide->oOciSvc);
  if (oBind == nullptr) return kRcNoMemory;
  rc_t rc = rStmts->rcBind(oBind, oSide, oCtx, bInsert);
  // rcLockAndRun has not taken the bind yet, so it is freed here.
  if (rc != 0) {
    vBind(&oBind);
    QM_ABEND();
    return rc;
  }
  if (bInsert)
    rc = rcLockAndRun(oSide, rStmts->szTable, rStmts->szInsertLabel, oBind, rStmts->szInsert);
  else
    rc = rcLockAndRun(oSide, rStmts->szTable, rStmts->szDeleteLabel, oBind, rStmts->szDelete);
  if (rc != 0) QM_ABEND();
  return rc;
}

// The table is looked up under the connected user. UPDATE is not among the rights asked for. After
// the first error the remaining steps are skipped, but the privilege object is still freed.
rc_t rcCheckWorkTablePrivs(cOciSvc* oOciSvc, const char* szTable, int32_t bRequired, int32_t* pbAll) {
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, oOciSvc);
  for (const char* p : {"SELECT", "INSERT", "DELETE"})
    if (rc == 0) rc = rcAddPrivsGiven(oPrivs, oOciSvc->szUser, szTable, p, bRequired ? 1 : 0);
  if (rc == 0) rc = rcCheckPrivsGiven(oPrivs, "アクセス権限検査", pbAll);
  vPrivsGiven(&oPrivs);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCheckFileNameChars(const char* szVar, const char* szValue) {
  // Null and the empty string both pass; whether a value is needed at all is the caller's
  // question.
  if (szValue == nullptr || !strpbrk(szValue, kszNameBadChars)) return 0;
  vPrintInvalidChars(nullptr, szVar, kszNameBadChars, szValue);
  return kRcInvalidChar;
}

// Both sides must be sorted by iCmpSnapRow and share one layout. Left A, B, D against right B, C
// puts A and D into the left changes and C into the right; B is on both sides and goes nowhere.
rc_t rcMergeSnap(cAplddSnap* oLhs, cAplddSnap* oRhs, tSnapAction fnLhs, tSnapAction fnRhs, void* oCtx) {
  assert(oLhs != nullptr && oRhs != nullptr && oLhs->rLayout == oRhs->rLayout);
  const tSnapLayout* rLayout = oLhs->rLayout;
  // Only the counts are reset, which lets the same snapshots be merged again.
  oLhs->oChanges->iNumRows = 0;
  oRhs->oChanges->iNumRows = 0;
  uint32_t i = 0, j = 0, nl = oLhs->oRows->iNumRows, nr = oRhs->oRows->iNumRows;
  rc_t rc = 0;
  while (rc == 0 && (i < nl || j < nr)) {
    // A side that has run out counts as greater, so the rest of the other side is all changes.
    int d = i >= nl ? 1 : j >= nr ? -1 : iCmpSnapRow(rLayout, pRow(oLhs->oRows, i), pRow(oRhs->oRows, j));
    if (d < 0) rc = rcAppendChange(oLhs, pRow(oLhs->oRows, i++));
    else if (d > 0) rc = rcAppendChange(oRhs, pRow(oRhs->oRows, j++));
    else {
      // Equal rows cancel one for one: with X twice on the left and once on the right, the second
      // X becomes a left change.
      i++;
      j++;
    }
  }
  // The left action runs first, and its failure keeps the right one from running. A side without
  // changes is not called, so it takes no lock.
  if (rc == 0 && oLhs->oChanges->iNumRows > 0) rc = fnLhs(oLhs, oCtx);
  if (rc == 0 && oRhs->oChanges->iNumRows > 0) rc = fnRhs(oRhs, oCtx);
  if (rc != 0) QM_ABEND();
  return rc;
}

