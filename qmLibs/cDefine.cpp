/*
** cDefine: the define list of a query (see cDefine.h). Used by the
** statement call, which copies a caller's list and defines it before the
** first fetch (per-row mode) or before each fetch (collect mode), and by the
** callers' rcChgDefineAddr callbacks through rcChgDefineLoc.
*/
#include "qmLibs/cDefine.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciErr.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/rcFmtLayout.h"

// Keeps a growable list of host-variable addresses and turns it into define calls on a statement.
// Entries are appended in select-list order, may be re-pointed later, and take effect only when
// rcDefineParamToStmt walks them. New lists and copies go through one helper, so both get an entry
// vector of their own. The prefetch size below is shared by the lists of the process: making a
// list may update it, defining one reads it.
std::atomic<uint32_t> giLobPrefetchSize{4096};

namespace {

const uint32_t kItemsBulk = 10;

bool bIsLobType(uint16_t dty) { return dty == SQLT_CLOB || dty == SQLT_BLOB || dty == SQLT_BFILEE; }

// The LOB prefetch applies on clients of release 11.1 and later that tell
// their version.
bool bLobPrefetchOffered() {
  // The comparison is by bytes on the first four digits: "1002" sorts below "1101" and gets no
  // prefetch, "1201" sorts above it and does. A client without the version call is ruled out
  // before the text is looked at.
  return gOci.OCIClientVersion != nullptr && strncmp(szLocalOciVer, "1101", 4) >= 0;
}

rc_t rcSetLobPrefetch(OCIDefine* defnp, cOciErr* oOciErr, uint32_t iSize) {
  // The attribute is passed by address, so the size needs a local of the exact client type.
  ub4 iPrefetch = iSize;
  boolean bLength = 0;
  rc_t rc = rcAttrSet(defnp, OCI_HTYPE_DEFINE, &iPrefetch, 0, OCI_ATTR_LOBPREFETCH_SIZE, oOciErr);
  if (rc == kRcOk) {
    // Only the leading bytes are asked for; prefetching the LOB length along with them is switched
    // off explicitly.
    rc = rcAttrSet(defnp, OCI_HTYPE_DEFINE, &bLength, 0, OCI_ATTR_LOBPREFETCH_LENGTH, oOciErr);
  }
  return rc;
}

// A new record with the fields of rShape (its define handle cleared) and
// a copy of its entries, or an empty entry vector when it has none.
rc_t rcNewDefine(cDefine** oNew, const cDefine* rShape) {
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) return rc;
  cDefine* oObj = *oNew;
  // The fields are copied one by one because a whole-record assignment would overwrite oSingleton
  // and leave two lists owning the same entry vector.
  oObj->oOciErr = rShape->oOciErr;
  oObj->iPiecewise = rShape->iPiecewise;
  oObj->vAssignLongPtr = rShape->vAssignLongPtr;
  oObj->oAssignLongCtx = rShape->oAssignLongCtx;
  rc = rShape->oItems != nullptr ? rcCopyVector(&oObj->oItems, rShape->oItems)
                                 : rcVector(&oObj->oItems, sizeof(tDefineItem), kItemsBulk, 0);
  // A record without a usable entry vector is not handed out: it is freed here and *oNew is
  // cleared.
  if (rc != kRcOk) vDefine(oNew);
  return rc;
}

}  // namespace

rc_t rcDefine(cDefine** oNew, cOciErr* oOciErr, int32_t iPiecewise,
              tAssignLongFnc vAssignLongPtr, void* oAssignLongCtx) {
  assert(oNew != nullptr);
  // Checked before anything is allocated, since the pieces of a LONG would have no receiver
  // without the callback.
  if (iPiecewise != 0 && vAssignLongPtr == nullptr) {
    vFmtPrint("%s 無効な関数パラメータかその組合せが渡されました。\n", "Error -");
    QM_ABEND();
    return kRcBadParameter;
  }
  // _ULX_LOB_PREFETCH_SIZE is read when a list is made, not at every
  // fetch; once 0, the prefetch stays off for the run.
  rc_t rc = kRcOk;
  // A stored 0 skips the read, which is what makes switching off final. When the variable is
  // rejected, the stored size stays as it was and no list is made. Relaxed order is enough because
  // the number stands alone and publishes no other data.
  if (giLobPrefetchSize.load(std::memory_order_relaxed) != 0) {
    uint32_t iSize = 0;
    rc = rcEnvUint(nullptr, "_ULX_LOB_PREFETCH_SIZE", 0, UINT32_MAX,
                   giLobPrefetchSize.load(std::memory_order_relaxed), &iSize);
    if (rc == kRcOk) giLobPrefetchSize.store(iSize, std::memory_order_relaxed);
  }
  // The initialisers follow the field order of cDefine, so a field inserted there must be inserted
  // here too. The null oItems makes rcNewDefine create an empty vector instead of copying one.
  cDefine rShape = {nullptr, oOciErr, iPiecewise, vAssignLongPtr, oAssignLongCtx, nullptr, nullptr};
  if (rc == kRcOk) rc = rcNewDefine(oNew, &rShape);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAddDefineFull(cDefine* oObj, void* valuep, uint32_t value_sz, uint16_t dty, void* indp,
                     ub2* rlenp, ub2* rcodep, uint32_t pvskip, uint32_t indskip,
                     uint32_t rlskip, uint32_t rcskip, uint8_t csfrm, uint16_t csid,
                     uint16_t lfprec, uint16_t fsprec) {
  assert(oObj != nullptr);
  // Taken before the row is added, so the message names the position the entry would have had:
  // with two entries present it is 3.
  uint32_t iPos = iNumRowsVector(oObj->oItems) + 1;
  void* rRow = nullptr;
  // A null address or a zero size gives 8 without touching the vector.
  rc_t rc = valuep == nullptr || value_sz == 0 ? kRcOutOfRange
                                               : rcAddNumBulkNeeded(oObj->oItems, 1, &rRow);
  if (rc != kRcOk) {
    vFmtPrint("%s 選択リスト内の %u 番目の項目を定義するホスト変数を構造体配列へ追加する処理でエラーが発生しました。\n",
              "Error -", iPos);
    QM_ABEND();
    return rc;
  }
  tDefineItem* rItem = static_cast<tDefineItem*>(rRow);
  // Clears defnp as well, so the first define starts from a null handle.
  memset(rItem, 0, sizeof *rItem);
  rItem->valuep = valuep;
  rItem->value_sz = value_sz;
  rItem->dty = dty;
  rItem->indp = indp;
  rItem->rlenp = rlenp;
  rItem->rcodep = rcodep;
  rItem->pvskip = pvskip;
  rItem->indskip = indskip;
  rItem->rlskip = rlskip;
  rItem->rcskip = rcskip;
  rItem->csfrm = csfrm;
  rItem->csid = csid;
  rItem->lfprec = lfprec;
  rItem->fsprec = fsprec;
  // The row counts only once it is filled; until then iNumDefine and the define loop do not see
  // it.
  vAddNumRowsVector(oObj->oItems, 1);
  return kRcOk;
}

rc_t rcCopyDefine(cDefine** oNew, const cDefine* oSrc) {
  assert(oNew != nullptr && oSrc != nullptr);
  rc_t rc = rcNewDefine(oNew, oSrc);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcChgDefineLoc(cDefine* oObj, uint32_t i, void* valuep, void* indp) {
  assert(oObj != nullptr);
  uint32_t n = iNumRowsVector(oObj->oItems);
  // On an empty list n is 0, so any i is refused, 1 included.
  if (i < 1 || i > n) {
    vFmtPrint("有効範囲[%u-%u]外の配列添え字が指定されました。指定された値：%u\n", 0u, n, i);
    vFmtPrint("%s 選択リスト内の %u 番目の項目を定義するホスト変数のアドレスを変更する処理でエラーが発生しました。\n",
              "Error -", i);
    QM_ABEND();
    return kRcIndexRange;
  }
  tDefineItem* rItem = lpGetDefineItem(oObj, i - 1);
  // Size, type, skips and the define handle stay, so the new arrays must have the same layout as
  // the old ones. The statement keeps using the old addresses until the list is defined again.
  rItem->valuep = valuep;
  rItem->indp = indp;
  rItem->rlenp = nullptr;
  rItem->rcodep = nullptr;
  return kRcOk;
}

rc_t rcDefineParamToStmt(cDefine* oObj, OCIStmt* stmtp) {
  assert(oObj != nullptr && stmtp != nullptr);
  // Read once, so the LOB columns of this pass share one size even if another thread makes a list
  // meanwhile.
  uint32_t iPrefetch = giLobPrefetchSize.load(std::memory_order_relaxed);
  bool bPrefetch = iPrefetch != 0 && bLobPrefetchOffered();
  uint32_t n = iNumRowsVector(oObj->oItems);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; i < n && rc == kRcOk; i++) {
    tDefineItem* rItem = lpGetDefineItem(oObj, i);
    if (rItem->valuep == nullptr) {
      vFmtPrint("%s 無効な関数パラメータかその組合せが渡されました。\n", "Error -");
      rc = kRcOutOfRange;
      break;
    }
    // The index goes in 0-based, and the handle comes back in the entry's own defnp, where a later
    // define of the same list finds it.
    rc = rcDefineArrayOfStruct(stmtp, oObj->oOciErr, i, &rItem->defnp, rItem->valuep,
                               sb4(rItem->value_sz), rItem->dty, rItem->indp, rItem->rlenp,
                               rItem->rcodep, rItem->pvskip, rItem->indskip, rItem->rlskip,
                               rItem->rcskip, rItem->csfrm, rItem->csid, rItem->lfprec,
                               rItem->fsprec);
    // Must follow the define, because the prefetch attributes are set on the handle that call has
    // just filled.
    if (rc == kRcOk && bPrefetch && bIsLobType(rItem->dty)) {
      rc = rcSetLobPrefetch(rItem->defnp, oObj->oOciErr, iPrefetch);
    }
  }
  // n is the 0-based index after the last entry: with three entries, 0 to 2, the piecewise column
  // takes index 3, the fourth of the select list.
  if (rc == kRcOk && oObj->iPiecewise != 0) {
    // A LONG RAW (mode 2) comes as its bytes, a LONG as text.
    rc = rcDefineDynamicFetch(stmtp, oObj->oOciErr, n, &oObj->defnpPiece, oObj->iPiecewise == 2 ? SQLT_LBI : SQLT_STR);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDefine(cDefine** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  // The entries go first, since the record holds the only pointer to them. The host variables they
  // point at are left alone.
  vVector(&(*oObj)->oItems);
  vFreeRecord(oObj);
}

uint32_t iNumDefine(const cDefine* oObj) {
  assert(oObj != nullptr);
  return iNumRowsVector(oObj->oItems);
}

tDefineItem* lpGetDefineItem(const cDefine* oObj, uint32_t i) {
  assert(oObj != nullptr && i < iNumRowsVector(oObj->oItems));
  return static_cast<tDefineItem*>(lpGetRowVector(oObj->oItems, i));
}
