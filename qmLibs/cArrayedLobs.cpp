/*
** The column writer of secondary LOB data files (see cArrayedLobs.h): the
** length of each value, the array read with its piece callback, and the
** check that every value brought exactly the length written before it.
*/
#include "qmLibs/cArrayedLobs.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cAsyncLob.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cOverlap.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmOciCommon.h"

namespace {

constexpr uint8_t kByteOrderMark[2] = {0xFE, 0xFF};

// The output's name for messages: a disk file's own name, not its
// temporary's.
const char* szOutputName(cArrayedLobs* o) {
  return o->oRep != nullptr ? lpGetFileReplaceName(o->oRep) : lpGetFilename(o->oFile);
}

bool bCharColumn(const cArrayedLobs* o) {
  return o->iCsForm == SQLCS_IMPLICIT || o->iCsForm == SQLCS_NCHAR;
}

// The length of a row in the units of its prefix, from the bytes that came:
// bytes of a binary value, UTF-16 code units of a character value.
bool bDeliveredMatches(const cArrayedLobs* o, uint32_t iRow, uint64_t iDelivered) {
  int64_t iLen = o->aiLengths[iRow];
  if (bCharColumn(o)) {
    return iDelivered % 2 == 0 && static_cast<int64_t>(iDelivered / 2) == iLen;
  }
  return static_cast<int64_t>(iDelivered) == iLen;
}

// A value that did not bring the length written before it.
rc_t rcLengthChanged(cArrayedLobs* o, uint32_t iRow, uint64_t iDelivered) {
  uint64_t iGot = bCharColumn(o) ? iDelivered / 2 : iDelivered;
  iPrintSafeConsole(o->oSingleton,
                    "\n%s LOB の長さが読み込み中に変わりました。%s %u 行目: 長さ %" PRId64
                    "、読み込んだ長さ %" PRIu64 "\n",
                    "Error -", szOutputName(o), iRow + 1, o->aiLengths[iRow], iGot);
  return kRcWriteFailed;
}

// Rows before iRow that no piece came for: each must be empty, and gets
// its length 0 in its place.
rc_t rcWriteSilentRows(cArrayedLobs* o, uint32_t iUpTo) {
  for (uint32_t r = o->iCurRow; r < iUpTo; r++) {
    if (o->aiPending[r] != -1) {
      // Its first pieces came, its last did not.
      if (!bDeliveredMatches(o, r, o->iDelivered)) return rcLengthChanged(o, r, o->iDelivered);
      o->iDelivered = 0;
      continue;
    }
    if (o->aiLengths[r] != 0) return rcLengthChanged(o, r, 0);
    rc_t rc = rcPreLobReadToFile(o, r);
    if (rc != 0) return rc;
  }
  if (iUpTo > o->iCurRow) o->iCurRow = iUpTo;
  return 0;
}

// The piece callback of the array read: array_iter counts rows from 1.
sb4 iLobReadCbk1(void* ctxp, ub4 array_iter, const void* bufp, oraub8 len, ub1 piece,
                 void** changed_bufpp, oraub8* changed_lenp) {
  cArrayedLobs* o = static_cast<cArrayedLobs*>(ctxp);
  if (changed_bufpp != nullptr) *changed_bufpp = nullptr;
  if (changed_lenp != nullptr) *changed_lenp = 0;
  rc_t rc = 0;
  uint32_t iRow = array_iter - 1;
  if (array_iter == 0 || iRow < o->iCurRow || array_iter > o->iNumIters) {
    rc = kRcIndexRange;
  } else if (piece != OCI_FIRST_PIECE && piece != OCI_NEXT_PIECE && piece != OCI_LAST_PIECE &&
             piece != OCI_ONE_PIECE) {
    rc = kRcBadChoice;
  } else if ((rc = rcWriteSilentRows(o, iRow)) == 0) {
    if (o->aiPending[iRow] == -1) rc = rcPreLobReadToFile(o, iRow);
    if (rc == 0 && len > 0) {
      if (rcWriteFile(o->oFile, bufp, static_cast<uint32_t>(len)) != 0) {
        rc = kRcWriteFailed;
      } else {
        o->iDelivered += len;
      }
    }
    if (rc == 0 && (piece == OCI_LAST_PIECE || piece == OCI_ONE_PIECE)) {
      if (!bDeliveredMatches(o, iRow, o->iDelivered)) {
        rc = rcLengthChanged(o, iRow, o->iDelivered);
      } else {
        o->iDelivered = 0;
        o->iCurRow = iRow + 1;
      }
    }
  }
  if (rc != 0) {
    o->rcCbk = rc;
    QM_ABEND_AS("iLobReadCbk1");
    return OCI_ERROR;
  }
  return OCI_CONTINUE;
}

// The column's output: a stream (or the console), or the disk file under
// its temporary name until it is complete (synced then: one file per
// column).
rc_t rcOpenColumnOutput(cArrayedLobs* o, uint32_t iCacheSize, const char* szDir, const char* szName,
                        const char* szExt) {
  return rcOpenLobOutput(&o->oFile, &o->oRep, o->oSingleton, o->iStdout, o->oStreamLocator, o->oOverlapPool,
                         iCacheSize, kFileReplacePlain, szDir, szName, szExt, &o->iBytes, &o->iExitCode);
}

// Frees what the writer holds but its output; the output is closed by the
// caller first.
void vFreeWriter(cArrayedLobs** oObj) {
  cArrayedLobs* o = *oObj;
  *oObj = nullptr;
  vHandleFree(o->lobEmpty, OCI_DTYPE_LOB);
  if (o->apvBufs != nullptr) {
    for (uint32_t i = 0; i < o->iNumIters; i++) vFreeCnt(o->oMalloc, o->apvBufs[i]);
  }
  vFreeCnt(o->oMalloc, o->aiByteAmts);
  vFreeCnt(o->oMalloc, o->aiCharAmts);
  vFreeCnt(o->oMalloc, o->aiOffsets);
  vFreeCnt(o->oMalloc, o->apvBufs);
  vFreeCnt(o->oMalloc, o->aiBufLens);
  vFreeCnt(o->oMalloc, o->aiPending);
  vFreeCnt(o->oMalloc, o->aiLengths);
  vFreeCnt(o->oMalloc, o->alobSaved);
  vFreeCnt(o->oMalloc, o->szPrefix);
  vFreeCnt(o->oMalloc, o->wszPrefix);
  vPool(&o->oOverlapPool);
  {
    // The error object only: the environment is the service object's.
    OCIEnv* envNotOwned = nullptr;
    vHandleFree(&envNotOwned, &o->oOciErr);
  }
  if (o->piTotalBytes != nullptr) *o->piTotalBytes += o->iBytes;
  vFreeRecord(&o);
}

}  // namespace

rc_t rcArrayedLobs(cArrayedLobs** oNew, cOciSvc* oOciSvc, uint64_t* piTotalBytes,
                   uint32_t iCacheSize, cStreamLocator* oStreamLocator, uint32_t iStdout,
                   uint32_t* pExitCode, const char* szDir, const char* szName, const char* szExt,
                   uint8_t iCsForm, uint16_t iCsId, uint32_t iNumIters, uint32_t bNoBom) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(iNumIters != 0 && "iNumIters");
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cArrayedLobs* o = *oNew;
  cSingleton* oSingleton = o->oSingleton;
  o->oOciSvc = oOciSvc;
  o->piTotalBytes = piTotalBytes;
  o->oStreamLocator = oStreamLocator;
  o->iStdout = iStdout;
  o->pExitCode = pExitCode;
  o->iCsForm = iCsForm;
  o->iCsId = iCsId;
  o->iNumIters = iNumIters;
  o->iExitCode = kStillActive;
  o->iMaxLength = UINT64_MAX;
  o->szPrefix = static_cast<char*>(pvMallocCnt(o->oMalloc, kArrayedLobDigits + 1));
  o->wszPrefix = static_cast<uint8_t*>(pvMallocCnt(o->oMalloc, 2 * kArrayedLobDigits + 1));
  if (o->szPrefix == nullptr || o->wszPrefix == nullptr) {
    rc = rcNoMemory(oSingleton);
    goto done;
  }
  // An error object of its own: the service object's serves other threads.
  if ((rc = rcOciErr(&o->oOciErr, oOciSvc->envhp)) != 0) goto done;
  if ((rc = rcDescriptorAlloc(reinterpret_cast<void**>(&o->lobEmpty), OCI_DTYPE_LOB,
                              o->oOciErr)) != 0) {
    goto done;
  }
  {
    ub4 iEmpty = 0;
    if ((rc = rcAttrSet(o->lobEmpty, OCI_DTYPE_LOB, &iEmpty, 0, OCI_ATTR_LOBEMPTY, o->oOciErr)) !=
        0) {
      goto done;
    }
  }
  if ((rc = rcPool(&o->oOverlapPool, "cArrayedLobs:OverlapPool", rcOverlapPool, vOverlapPool, 2, 2,
                   reinterpret_cast<void*>(static_cast<intptr_t>(iCacheSize)),
                   reinterpret_cast<void*>(static_cast<intptr_t>(0)))) != 0) {
    goto done;
  }
  if ((rc = rcOpenColumnOutput(o, iCacheSize, szDir, szName, szExt)) != 0) goto done;
  if (bCharColumn(o)) {
    o->iCsId = kOciCsidAl16Utf16;
    if (!bNoBom && rcWriteFile(o->oFile, kByteOrderMark, sizeof kByteOrderMark) != 0) {
      rc = kRcWriteFailed;
      goto done;
    }
  }
  {
    size_t n = iNumIters;
    o->aiByteAmts = static_cast<oraub8*>(pvMallocCnt(o->oMalloc, n * sizeof(oraub8)));
    o->aiCharAmts = static_cast<oraub8*>(pvMallocCnt(o->oMalloc, n * sizeof(oraub8)));
    o->aiOffsets = static_cast<oraub8*>(pvMallocCnt(o->oMalloc, n * sizeof(oraub8)));
    o->apvBufs = static_cast<void**>(pvMallocCnt(o->oMalloc, n * sizeof(void*)));
    o->aiBufLens = static_cast<oraub8*>(pvMallocCnt(o->oMalloc, n * sizeof(oraub8)));
    o->aiPending = static_cast<int64_t*>(pvMallocCnt(o->oMalloc, n * sizeof(int64_t)));
    o->aiLengths = static_cast<int64_t*>(pvMallocCnt(o->oMalloc, n * sizeof(int64_t)));
    o->alobSaved = static_cast<OCILobLocator**>(pvMallocCnt(o->oMalloc, n * sizeof(void*)));
    if (o->aiByteAmts == nullptr || o->aiCharAmts == nullptr || o->aiOffsets == nullptr ||
        o->apvBufs == nullptr || o->aiBufLens == nullptr || o->aiPending == nullptr ||
        o->aiLengths == nullptr || o->alobSaved == nullptr) {
      rc = rcNoMemory(oSingleton);
      goto done;
    }
    for (size_t i = 0; i < n; i++) {
      o->aiByteAmts[i] = kArrayedLobReadAll;
      o->aiCharAmts[i] = 0;
      o->aiOffsets[i] = 1;
      o->aiBufLens[i] = kArrayedLobBufSize;
      o->aiPending[i] = -1;
      o->aiLengths[i] = -1;
      o->apvBufs[i] = pvMallocCnt(o->oMalloc, kArrayedLobBufSize);
      if (o->apvBufs[i] == nullptr) {
        rc = rcNoMemory(oSingleton);
        goto done;
      }
    }
  }
done:
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPreLobReadToFile(cArrayedLobs* oObj, uint32_t iRow) {
  assert(oObj != nullptr && iRow < oObj->iNumIters && "oObj, iRow");
  cArrayedLobs* o = oObj;
  uint64_t iLen = o->aiLengths[iRow] < 0 ? 0 : static_cast<uint64_t>(o->aiLengths[iRow]);
  rc_t rc = 0;
  if (!bCharColumn(o)) {
    // Four bytes cannot carry a longer value.
    if (iLen > UINT32_MAX) {
      iPrintSafeConsole(o->oSingleton, "\n%s LOB が長すぎます。%s %u 行目: 長さ %" PRIu64 "\n",
                        "Error -", szOutputName(o), iRow + 1, iLen);
      QM_ABEND();
      return kRcOutOfRange;
    }
    uint8_t a[4] = {static_cast<uint8_t>(iLen), static_cast<uint8_t>(iLen >> 8),
                    static_cast<uint8_t>(iLen >> 16), static_cast<uint8_t>(iLen >> 24)};
    rc = rcWriteFile(o->oFile, a, sizeof a);
  } else {
    int n = snprintf(o->szPrefix, kArrayedLobDigits + 1, "%0*" PRIu64, kArrayedLobDigits, iLen);
    if (n != kArrayedLobDigits) {
      iPrintSafeConsole(o->oSingleton, "\n%s LOB が長すぎます。%s %u 行目: 長さ %" PRIu64 "\n",
                        "Error -", szOutputName(o), iRow + 1, iLen);
      QM_ABEND();
      return kRcOutOfRange;
    }
    // Decimal digits in UTF-16, high byte first.
    for (int i = 0; i < kArrayedLobDigits; i++) {
      o->wszPrefix[2 * i] = 0;
      o->wszPrefix[2 * i + 1] = static_cast<uint8_t>(o->szPrefix[i]);
    }
    rc = rcWriteFile(o->oFile, o->wszPrefix, 2 * kArrayedLobDigits);
  }
  if (rc != 0) {
    iPrintSafeConsole(o->oSingleton, "\n");
    QM_ABEND();
    return kRcWriteFailed;
  }
  o->aiPending[iRow] = 0;
  return 0;
}

void vSetArrayedLobsMaxLength(cArrayedLobs* oObj, uint64_t iMaxLength) {
  assert(oObj != nullptr && "oObj");
  oObj->iMaxLength = iMaxLength;
}

rc_t rcWriteLobValueToSdf(cArrayedLobs* oObj, uint32_t iNumRows, OCILobLocator** rLob,
                          const sb2* nInd, OCISvcCtx* svchp) {
  assert(oObj != nullptr && "oObj");
  assert(rLob != nullptr && "rLob");
  assert(nInd != nullptr && "nInd");
  assert(svchp != nullptr && "svchp");
  assert(iNumRows <= oObj->iNumIters && "iNumRows");
  cArrayedLobs* o = oObj;
  OCIError* errhp = o->oOciErr->errhp;
  rc_t rc = 0;
  bool bTemp = false;
  uint32_t iSaved = 0;  // rows before this one may hold the empty LOB
  o->iCurRow = 0;
  o->iDelivered = 0;
  o->rcCbk = 0;
  if ((rc = rcLobCreateTemporary(svchp, o->oOciErr, o->lobEmpty, 0, o->iCsForm,
                                 bCharColumn(o) ? OCI_TEMP_CLOB : OCI_TEMP_BLOB)) != 0) {
    goto done;
  }
  bTemp = true;
  for (uint32_t i = 0; i < iNumRows; i++, iSaved = i) {
    o->alobSaved[i] = nullptr;
    if (static_cast<ub2>(nInd[i]) > 65534) {
      o->alobSaved[i] = rLob[i];
      rLob[i] = o->lobEmpty;
      o->aiLengths[i] = 0;
    }
    boolean bInit = 0;
    if ((rc = QM_CHECK_OCI(o->oOciErr, nullptr,
                           gOci.OCILobLocatorIsInit(o->oOciSvc->envhp, errhp, rLob[i], &bInit))) !=
        0) {
      iSaved = i + 1;
      goto done;
    }
    if (!bInit) {
      iPrintSafeConsole(o->oSingleton, "%s オブジェクトが初期化されていませんでした。\n",
                        "Error -");
      rc = kRcNotInitialised;
      iSaved = i + 1;
      goto done;
    }
    if (o->alobSaved[i] == nullptr) {
      oraub8 iLen = 0;
      sword st = gOci.OCILobGetLength2(svchp, errhp, rLob[i], &iLen);
      if ((rc = QM_CHECK_OCI(o->oOciErr, nullptr, st)) != 0 || st != OCI_SUCCESS) {
        if (rc == 0) rc = kRcOciFatal;
        iSaved = i + 1;
        goto done;
      }
      o->aiLengths[i] = static_cast<int64_t>(iLen);
    }
  }
  for (uint32_t i = 0; i < iNumRows; i++) {
    if (static_cast<uint64_t>(o->aiLengths[i]) <= o->iMaxLength) continue;
    iPrintSafeConsole(o->oSingleton, "\n%s LOB が長すぎます。%s %u 行目: 長さ %" PRId64 "、最大 %" PRIu64 "\n",
                      "Error -", szOutputName(o), i + 1, o->aiLengths[i], o->iMaxLength);
    o->iTooLongRow = i;
    rc = kRcOutOfRange;
    goto done;
  }
  if (iNumRows > 0) {
    ub4 iIter = iNumRows;
    sword st = gOci.OCILobArrayRead(svchp, errhp, &iIter, rLob, o->aiByteAmts, o->aiCharAmts,
                                    o->aiOffsets, o->apvBufs, o->aiBufLens, OCI_FIRST_PIECE, o,
                                    iLobReadCbk1, o->iCsId, o->iCsForm);
    rc = QM_CHECK_OCI(o->oOciErr, nullptr, st);
    // A read broken off by the run's own break (ORA-01013) passes the check
    // but is not complete.
    if (rc == 0 && st != OCI_SUCCESS && st != OCI_SUCCESS_WITH_INFO) rc = kRcOciFatal;
    if (o->rcCbk != 0) rc = o->rcCbk;
    // Rows after the last one that brought pieces.
    if (rc == 0) rc = rcWriteSilentRows(o, iNumRows);
  }
done:
  // The caller's array as it was, and the arrays ready for the next call.
  for (uint32_t i = 0; i < iSaved; i++) {
    if (o->alobSaved[i] != nullptr) rLob[i] = o->alobSaved[i];
    o->alobSaved[i] = nullptr;
  }
  for (uint32_t i = 0; i < o->iNumIters; i++) {
    o->aiByteAmts[i] = kArrayedLobReadAll;
    o->aiCharAmts[i] = 0;
    o->aiPending[i] = -1;
    o->aiLengths[i] = -1;
  }
  if (bTemp) {
    rc_t rcFree =
        QM_CHECK_OCI(o->oOciErr, nullptr, gOci.OCILobFreeTemporary(svchp, errhp, o->lobEmpty));
    if (rc == 0) rc = rcFree;
  }
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCloseArrayedLobs(cArrayedLobs** oObj) {
  assert(oObj != nullptr);
  cArrayedLobs* o = *oObj;
  if (o == nullptr) return 0;
  rc_t rc = rcCloseLobOutput(&o->oFile, &o->oRep, o->iStdout, o->oStreamLocator, &o->iExitCode, o->pExitCode);
  vFreeWriter(oObj);
  if (rc != 0) QM_ABEND();
  return rc;
}

void vDropArrayedLobs(cArrayedLobs** oObj) {
  assert(oObj != nullptr);
  cArrayedLobs* o = *oObj;
  if (o == nullptr) return;
  vDropLobOutput(&o->oFile, &o->oRep, o->iStdout, o->oStreamLocator, &o->iExitCode, o->pExitCode);
  vFreeWriter(oObj);
}

void vArrayedLobs(cArrayedLobs** oObj) {
  assert(oObj != nullptr);
  if (*oObj == nullptr) return;
  cSingleton* oSingleton = (*oObj)->oSingleton;
  rc_t rc = rcCloseArrayedLobs(oObj);
  // Nobody sees the result here: a failed close is the caught failure.
  if (rc != 0 && oSingleton != nullptr) {
    vLockedCall(oSingleton->oFlagLock, vCatchException, oSingleton, &rc);
  }
}
