/*
** cBind: the bind list of a statement (see cBind.h). Used by the statement
** call, which copies a caller's list and binds it after prepare, and by the
** FILEBIND option through rcBindKeyValuePair.
*/
#include "qmLibs/cBind.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cKeyValuePair.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cPlaceHolder.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/qmWin32.h"
#include "qmLibs/rcFmtLayout.h"

namespace {

const uint32_t kItemsBulk = 10;

// A new empty record with its entry vector; 5 after the message.
rc_t rcNewBind(cBind** oNew, cOciErr* oOciErr) {
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) return rc;
  (*oNew)->oOciErr = oOciErr;
  rc = rcVector(&(*oNew)->oItems, sizeof(tBindItem), kItemsBulk, 0);
  if (rc != kRcOk) vBind(oNew);
  return rc;
}

// Fits the first value of a string entry to the database character set,
// in the caller's variable. The write-back never passes the variable's
// size and always leaves it terminated.
rc_t rcFitEncoding(cBind* oObj, tBindItem* rItem, bool bUtf8) {
  const char* szValue = static_cast<const char*>(rItem->valuep);
  size_t iOrg = strnlen(szValue, rItem->value_sz);
  if (iOrg == 0) return kRcOk;
  if (iOrg >= kBindScratchSize) {
    vPrintTooLong(oObj->oSingleton, int(kBindScratchSize - 1), int(iOrg), rItem->placeholder, int(iOrg),
                  szValue);
    return kRcOverrun;
  }
  memcpy(oObj->szScratch, szValue, iOrg);
  oObj->szScratch[iOrg] = '\0';
  int32_t iLen = int32_t(iOrg);
  rc_t rc = rcAjustEncodeToCsid(bUtf8, oObj->szScratch, kBindScratchSize - 1, &iLen);
  if (rc != kRcOk) return rc;
  if (size_t(iLen) == iOrg && memcmp(oObj->szScratch, szValue, iOrg) == 0) return kRcOk;
  // Cut to the value's former length (and within the variable), never
  // inside a multi-byte character.
  size_t iMax = iOrg < rItem->value_sz ? iOrg : rItem->value_sz - 1;
  size_t iPut = iFmtCutLen(oObj->szScratch, size_t(iLen), iMax);
  char* szDst = static_cast<char*>(rItem->valuep);
  memcpy(szDst, oObj->szScratch, iPut);
  szDst[iPut] = '\0';
  return kRcOk;
}

}  // namespace

rc_t rcBind(cBind** oNew, cOciErr* oOciErr) {
  assert(oNew != nullptr);
  rc_t rc = rcNewBind(oNew, oOciErr);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAddBindFull(cBind* oObj, const char* placeholder, void* valuep, uint32_t value_sz,
                   uint16_t dty, void* indp, ub2* alenp, void* reserved, uint32_t pvskip,
                   uint32_t indskip) {
  assert(oObj != nullptr);
  (void)reserved;
  rc_t rc = kRcOk;
  void* rRow = nullptr;
  if (placeholder == nullptr || valuep == nullptr || value_sz == 0) {
    rc = kRcOutOfRange;
  } else {
    rc = rcAddNumBulkNeeded(oObj->oItems, 1, &rRow);
  }
  if (rc == kRcOk) {
    tBindItem* rItem = static_cast<tBindItem*>(rRow);
    memset(rItem, 0, sizeof *rItem);
    rItem->placeholder = placeholder;
    rItem->valuep = valuep;
    rItem->value_sz = value_sz;
    rItem->dty = dty;
    rItem->indp = indp;
    rItem->alenp = alenp;
    rItem->pvskip = pvskip;
    rItem->indskip = indskip;
    vAddNumRowsVector(oObj->oItems, 1);
    return kRcOk;
  }
  vFmtPrint("%s プレースフォルダ %s へバインドするホスト変数を構造体配列へ追加する処理でエラーが発生しました。\n",
            "Error -", placeholder != nullptr ? placeholder : "(null)");
  QM_ABEND();
  return rc;
}

rc_t rcCopyBind(cBind** oNew, const cBind* oSrc) {
  assert(oNew != nullptr && oSrc != nullptr);
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    (*oNew)->oOciErr = oSrc->oOciErr;
    rc = rcCopyVector(&(*oNew)->oItems, oSrc->oItems);
  }
  if (rc != kRcOk) {
    vBind(oNew);
    QM_ABEND();
  }
  return rc;
}

rc_t rcOnRepCharValue(void* oBind, const char* szKey, const char* szValue, uint32_t iValueSize) {
  if (szKey[0] != ':') {
    vFmtPrint("%s バインド変数名の１文字目に使用可能な文字は':'です。指定された変数名: %s\n",
              "Error -", szKey);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  rc_t rc = rcAddBindFull(static_cast<cBind*>(oBind), szKey, const_cast<char*>(szValue),
                          iValueSize, SQLT_STR, nullptr, nullptr, nullptr, 0, 0);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepLongValue(void* oBind, const char* szKey, const int32_t* piValue,
                      uint32_t iValueSize) {
  if (szKey[0] != ':') {
    vFmtPrint("%s バインド変数名の１文字目に使用可能な文字は':'です。指定された変数名: %s\n",
              "Error -", szKey);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  rc_t rc = rcAddBindFull(static_cast<cBind*>(oBind), szKey, const_cast<int32_t*>(piValue),
                          iValueSize, SQLT_INT, nullptr, nullptr, nullptr, 0, 0);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcBindKeyValuePair(cBind** oNew, cOciErr* oOciErr, cKeyValuePair* oKeyValuePair) {
  assert(oNew != nullptr);
  cBind* oObj = nullptr;
  rc_t rc = rcNewBind(&oObj, oOciErr);
  // The entries must point at the definitions themselves: a number is kept
  // in the first four bytes of its row's value field (rcForEachKeyValuePair
  // hands over a copy on its stack, which would be gone when the statement
  // runs). The bind reads those bytes as they lie, never through an aligned
  // load here.
  uint32_t n = oKeyValuePair != nullptr ? iNumKeyValuePair(oKeyValuePair) : 0;
  for (uint32_t i = 0; rc == kRcOk && i < n; i++) {
    const tKeyValueRow* rRow = lpGetKeyValueRow(oKeyValuePair, i);
    if (rRow->iType == kKvText) {
      rc = rcOnRepCharValue(oObj, rRow->szKey, rRow->szValue, kKvValueSize);
    } else {
      rc = rcOnRepLongValue(oObj, rRow->szKey, reinterpret_cast<const int32_t*>(rRow->szValue),
                            sizeof(int32_t));
    }
  }
  if (rc != kRcOk) {
    vBind(&oObj);
    QM_ABEND();
    return rc;
  }
  *oNew = oObj;
  return kRcOk;
}

rc_t rcBindParamToStmt(cBind* oObj, OCIStmt* stmtp, uint16_t iCsId, cPlaceHolder* oPlaceHolder) {
  assert(oObj != nullptr && stmtp != nullptr);
  bool bUtf8 = bOciCsidUtf8(iCsId);
  uint32_t iNumRows = iNumRowsVector(oObj->oItems);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; i < iNumRows && rc == kRcOk; i++) {
    tBindItem* rItem = lpGetBindItem(oObj, i);
    if (rItem->dty == SQLT_STR) rc = rcFitEncoding(oObj, rItem, bUtf8);
  }
  if (rc == kRcOk && oPlaceHolder != nullptr && iNumPlaceHolder(oPlaceHolder) > 0) {
    for (uint32_t i = 0; i < iNumRows; i++) {
      tBindItem* rItem = lpGetBindItem(oObj, i);
      if (!bHasPlaceHolder(oPlaceHolder, rItem->placeholder)) continue;
      rc = rcBindArrayOfStruct(stmtp, oObj->oOciErr, rItem->placeholder, rItem->valuep,
                               sb4(rItem->value_sz), rItem->dty, rItem->indp, rItem->alenp,
                               rItem->rcodep, rItem->pvskip, rItem->indskip, rItem->alskip,
                               rItem->rcskip);
      if (rc != kRcOk) {
        vFmtPrint("%s 変数 %s のバインドに失敗しました。i=%u iNumRows=%u\n", "Error -",
                  rItem->placeholder, i, iNumRows);
        break;
      }
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vBind(cBind** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vVector(&(*oObj)->oItems);
  vFreeRecord(oObj);
}

uint32_t iNumBind(const cBind* oObj) {
  assert(oObj != nullptr);
  return iNumRowsVector(oObj->oItems);
}

tBindItem* lpGetBindItem(const cBind* oObj, uint32_t i) {
  assert(oObj != nullptr && i < iNumRowsVector(oObj->oItems));
  return static_cast<tBindItem*>(lpGetRowVector(oObj->oItems, i));
}
