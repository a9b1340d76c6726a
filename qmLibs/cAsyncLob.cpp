/*
** The reader of single LOB values (see cAsyncLob.h): opening the value's
** output, copying the handed locator, the two reading routines with their
** piece callbacks, and the completion that hands the reader back.
*/
#include "qmLibs/cAsyncLob.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/pfFile.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cStreamLocator.h"
#include "qmLibs/cThread.h"
#include "qmLibs/qmOciCommon.h"

namespace {

// The routine of the process, chosen by the first reader made.
std::once_flag gChooseOnce;
std::atomic<tGetLobFileFnc> gGetLobFile{nullptr};

// The amount of the 32-bit read: everything up to the end of the value.
constexpr ub4 kReadAll32 = 4294967294u;
// The cache of a value's disk file.
constexpr uint32_t kLobFileCache = 65536;

// A status that the check let pass but that did not finish the call (a
// read broken off by the run's own break, ORA-01013, is not fatal to the
// check) still leaves the value unread: that is a failure of the read.
rc_t rcCheckDone(cOciErr* oOciErr, sword iStatus, const char* szFile, int iLine) {
  rc_t rc = rcCheckOciErr(oOciErr, nullptr, iStatus, szFile, iLine);
  if (rc == 0 && iStatus != OCI_SUCCESS && iStatus != OCI_SUCCESS_WITH_INFO) rc = kRcOciFatal;
  return rc;
}
#define QM_CHECK_DONE(oOciErr, iStatus) rcCheckDone((oOciErr), (iStatus), __FILE__, __LINE__)

// Gives the session of the value back to the session pool.
void vReleaseSession(cAsyncLob* o) {
  if (o->oOciSes == nullptr) return;
  cOciSes* oSes = o->oOciSes;
  o->oOciSes = nullptr;
  rc_t rc = rcPushPoolItem(o->oOciSvc->oSesPool, oSes);
  if (rc != 0) {
    QM_ABEND();
    vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
  }
}

// Writes one piece of the value to the output.
sb4 iWritePiece(cAsyncLob* o, const void* bufp, uint64_t len, ub1 piece, const char* szCbk) {
  switch (piece) {
    case OCI_ONE_PIECE:  // the whole value at once
    case OCI_FIRST_PIECE:
    case OCI_NEXT_PIECE:
    case OCI_LAST_PIECE:
      break;
    default:
      QM_ABEND_AS(szCbk);
      return OCI_ERROR;
  }
  if (len > 0 && rcWriteFile(o->oFile, bufp, static_cast<uint32_t>(len)) != 0) {
    o->bWriteFailed = 1;
    QM_ABEND_AS(szCbk);
    return OCI_ERROR;
  }
  return OCI_CONTINUE;
}

// Names the value whose read or output failed (when the caller named it).
void vReportFailedValue(const cAsyncLob* o) {
  if (o->szLabel[0] != '\0')
    iPrintSafeConsole(o->oSingleton, "%s LOB 値を出力できませんでした。%s\n", "Error -", o->szLabel);
}

// The amount read must be the length measured before the read.
rc_t rcCheckReadAll(cAsyncLob* o, uint64_t iLen, uint64_t iRead) {
  if (iLen == iRead) return 0;
  iPrintSafeConsole(o->oSingleton, "%s LOB 値の長さが読出し中に変わりました。%s 長さ %llu 読出し量 %llu\n", "Error -",
                    o->szLabel, static_cast<unsigned long long>(iLen), static_cast<unsigned long long>(iRead));
  return 7;
}

// The steps shared by both routines: the session was taken and the locator
// copied by rcReadAsyncLob; the routine reads and gives the session back.
template <bool b64>
rc_t rcGetLobFile(cAsyncLob* o, const char* szFunc) {
  rc_t rc = 0;
  OCISvcCtx* svchp = o->oOciSes != nullptr ? o->oOciSes->svchp : nullptr;
  OCIError* errhp = o->oOciErr->errhp;
  ub2 iCsId = o->iCsForm == SQLCS_IMPLICIT ? o->oOciSvc->iCharsetId : o->iCsId;
  if (svchp == nullptr) {
    rc = kRcNotSupported;
  } else if constexpr (b64) {
    oraub8 iLen = 0;
    if ((rc = QM_CHECK_DONE(o->oOciErr, gOci.OCILobGetLength2(svchp, errhp, o->lobp, &iLen))) ==
            0 &&
        iLen != 0) {
      oraub8 iLimit = 0;
      if ((rc = QM_CHECK_DONE(o->oOciErr,
                              gOci.OCILobGetStorageLimit(svchp, errhp, o->lobp, &iLimit))) == 0) {
        oraub8 iByteAmt = iLimit;
        oraub8 iCharAmt = 0;
        rc = QM_CHECK_DONE(o->oOciErr,
                           gOci.OCILobRead2(svchp, errhp, o->lobp, &iByteAmt, &iCharAmt, 1,
                                            o->pvBuffer, kAsyncLobBufSize, OCI_FIRST_PIECE, o,
                                            iLobReadCbk2, iCsId, o->iCsForm));
        // A character LOB counts its length in characters.
        if (rc == 0) rc = rcCheckReadAll(o, iLen, iCharAmt != 0 ? iCharAmt : iByteAmt);
      }
    }
  } else {
    ub4 iLen = 0;
    if ((rc = QM_CHECK_DONE(o->oOciErr, gOci.OCILobGetLength(svchp, errhp, o->lobp, &iLen))) ==
            0 &&
        iLen != 0) {
      ub4 iAmt = kReadAll32;
      rc = QM_CHECK_DONE(o->oOciErr,
                         gOci.OCILobRead(svchp, errhp, o->lobp, &iAmt, 1, o->pvBuffer,
                                         kAsyncLobBufSize, o, iLobReadCbk1, iCsId, o->iCsForm));
    }
  }
  vReleaseSession(o);
  if (o->bWriteFailed) {
    // The failed write is the cause: caught before the close of the output
    // reports its own failure to flush.
    rc = 7;
    vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
  }
  o->rcLast = rc;
  if (rc != 0) {
    vReportFailedValue(o);
    QM_ABEND_AS(szFunc);
  }
  return rc;
}

// Drops the output of a value that is not whole (no name taken).
void vDropValue(cAsyncLob* o) {
  vDropLobOutput(&o->oFile, &o->oRep, o->iStdout, o->oStreamLocator, &o->iExitCode, o->pExitCode);
  o->rcDone = nullptr;
}

// Completes the output of a whole value: its disk file takes its name and
// the caller is told; a name the caller could not record is taken back.
rc_t rcCompleteValue(cAsyncLob* o) {
  char szPath[kMaxPath] = "";
  if (o->oRep != nullptr) snprintf(szPath, sizeof szPath, "%s", lpGetFileReplaceName(o->oRep));
  rc_t rc = rcCloseLobOutput(&o->oFile, &o->oRep, o->iStdout, o->oStreamLocator, &o->iExitCode, o->pExitCode);
  if (rc == 0 && szPath[0] != '\0' && o->rcDone != nullptr) {
    rc = o->rcDone(o->pvDoneCtx, o->iDoneId);
    if (rc != 0) pf::bRemoveFile(szPath);
  }
  o->rcDone = nullptr;
  return rc;
}

// The end of a value: the session back (a job skipped after an
// interruption still holds it) and the output completed, or dropped when
// the read failed or the run was stopped meanwhile.
rc_t rcEndValue(cAsyncLob* o) {
  vReleaseSession(o);
  rc_t rc = 0;
  if (o->rcLast == 0 && iGetContinueFlag(o->oSingleton) != 0) {
    rc = rcCompleteValue(o);
  } else {
    vDropValue(o);
  }
  if (rc != 0 && o->rcLast == 0) o->rcLast = rc;
  o->rLob = nullptr;
  return rc;
}

// The job of the reader's worker: the reading routine. The worker catches
// a failed job as the process's failure; a read broken by an interruption
// is none (the run ends as interrupted), so it ends the job without one.
rc_t rcReadOnWorker(void* pvObj) {
  cAsyncLob* o = static_cast<cAsyncLob*>(pvObj);
  rc_t rc = gGetLobFile.load()(o);
  return iGetContinueFlag(o->oSingleton) != 0 ? rc : 0;
}

void vChooseRoutine(const cOciSvc* oOciSvc) {
  gGetLobFile.store(iCmpOciVer(oOciSvc) < 0 ? rcGetLobFile1 : rcGetLobFile2);
}

}  // namespace

rc_t rcOpenLobOutput(cFile** oFile, cFileReplace** poRep, cSingleton* oSingleton, uint32_t iStdout,
                     cStreamLocator* oStreamLocator, cPool* oOverlapPool, uint32_t iCacheSize, uint32_t iKind,
                     const char* szDir, const char* szName, const char* szExt, uint64_t* piBytes,
                     uint32_t* piExitCode) {
  rc_t rc = 0;
  *piExitCode = kStillActive;
  if ((iStdout & kLobToStream) != 0) {
    if (oStreamLocator != nullptr) {
      rc = rcOpenStreamLocator(oFile, oStreamLocator, szName, szExt, piBytes, piExitCode);
    } else {
      rc = rcMakeAttachedConsole(oFile, 0, 0, piBytes, 0, iCacheSize);
    }
  } else {
    char szPath[kMaxPath];
    rc = rcLobOutputPath(oSingleton, szDir, szName, szExt, szPath);
    if (rc == 0) rc = rcFileReplaceIo(poRep, szPath, iKind, piBytes, iCacheSize, oOverlapPool, 0, oFile, nullptr);
  }
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcLobOutputPath(cSingleton* oSingleton, const char* szDir, const char* szName, const char* szExt,
                     char* szPath) {
  const char* szD = szDir != nullptr ? szDir : "";
  const char* szN = szName != nullptr ? szName : "";
  const char* szE = szExt != nullptr ? szExt : "";
  int n = snprintf(szPath, kMaxPath, "%s%c%s.%s", szD, '/', szN, szE);
  if (n < 0 || n >= kMaxPath) {
    std::string sName = std::string(szN) + "." + szE;
    return rcLongFileName(oSingleton, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, szD, sName.c_str());
  }
  return 0;
}

rc_t rcCloseLobOutput(cFile** oFile, cFileReplace** poRep, uint32_t iStdout, cStreamLocator* oStreamLocator,
                      uint32_t* piExitCode, uint32_t* pCallerExitCode) {
  rc_t rc = 0;
  if (*poRep != nullptr) {
    // The cFile is the temporary's: the commit writes its tail and closes it.
    *oFile = nullptr;
    rc = rcCommitFileReplace(*poRep);
    vFileReplace(poRep);
  } else if (*oFile == nullptr) {
    return 0;
  } else if ((iStdout & kLobToStream) != 0 && oStreamLocator != nullptr) {
    rc = rcCloseStreamLocator(oStreamLocator, oFile, piExitCode);
    // Every reader of a unit closes its own output and reports into the
    // unit's one exit code, so the store is atomic.
    if (pCallerExitCode != nullptr) std::atomic_ref<uint32_t>(*pCallerExitCode).store(*piExitCode);
  } else if ((iStdout & kLobToStream) != 0) {
    rc = rcCloseConsole(oFile);
  } else {
    vFile(oFile);
  }
  if (rc != 0) QM_ABEND();
  return rc;
}

void vDropLobOutput(cFile** oFile, cFileReplace** poRep, uint32_t iStdout, cStreamLocator* oStreamLocator,
                    uint32_t* piExitCode, uint32_t* pCallerExitCode) {
  if (*poRep != nullptr) {
    *oFile = nullptr;
    vFileReplace(poRep);
  } else if (rcCloseLobOutput(oFile, poRep, iStdout, oStreamLocator, piExitCode, pCallerExitCode) != 0) {
    QM_ABEND();
  }
}

tGetLobFileFnc rcChosenGetLobFile() { return gGetLobFile.load(); }

rc_t rcAsyncLob(cAsyncLob** oNew, cOciSvc* oOciSvc, cOciStmt* oOciStmt, cPool* oOverlapPool,
                uint64_t* piTotalBytes, cStreamLocator* oStreamLocator, uint32_t iStdout,
                uint32_t* pExitCode) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oOciStmt != nullptr && "oOciStmt");
  *oNew = nullptr;
  cAsyncLob* o = static_cast<cAsyncLob*>(calloc(1, sizeof(cAsyncLob)));
  if (o == nullptr) {
    rc_t rc = rcNoMemory(nullptr);
    QM_ABEND();
    return rc;
  }
  *oNew = o;
  o->oOciSvc = oOciSvc;
  o->oOciStmt = oOciStmt;
  o->oOverlapPool = oOverlapPool;
  o->piTotalBytes = piTotalBytes;
  o->oStreamLocator = oStreamLocator;
  o->iStdout = iStdout;
  o->pExitCode = pExitCode;
  o->iExitCode = kStillActive;
  rc_t rc = 0;
  if ((rc = rcSingleton(&o->oSingleton)) != 0) goto done;
  o->oMalloc = o->oSingleton->oMalloc;
  if ((rc = rcCreateEnv(&o->envhp, &o->oOciErr, OCI_THREADED)) != 0) goto done;
  if ((rc = rcThread(&o->oThread)) != 0) goto done;
  o->pvBuffer = pvMallocCnt(o->oMalloc, kAsyncLobBufSize);
  if (o->pvBuffer == nullptr) {
    rc = rcNoMemory(o->oSingleton);
    goto done;
  }
  if ((rc = rcDescriptorAlloc(reinterpret_cast<void**>(&o->lobp), OCI_DTYPE_LOB, o->oOciErr)) !=
      0) {
    goto done;
  }
  std::call_once(gChooseOnce, vChooseRoutine, oOciSvc);
done:
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcAsyncLobInPool(void** ppvNew, void* const* apvArgs) {
  cAsyncLob* o = nullptr;
  rc_t rc = rcAsyncLob(&o, static_cast<cOciSvc*>(apvArgs[0]), static_cast<cOciStmt*>(apvArgs[1]),
                       static_cast<cPool*>(apvArgs[2]), static_cast<uint64_t*>(apvArgs[3]),
                       static_cast<cStreamLocator*>(apvArgs[4]),
                       static_cast<uint32_t>(reinterpret_cast<intptr_t>(apvArgs[5])),
                       static_cast<uint32_t*>(apvArgs[6]));
  *ppvNew = o;
  if (rc != 0) QM_ABEND();
  return rc;
}

void vAsyncLob(cAsyncLob** oObj) {
  assert(oObj != nullptr);
  cAsyncLob* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  // The worker first: a value still in progress finishes before its
  // descriptor and buffer go.
  vThread(&o->oThread);
  vDropValue(o);
  if (o->oOciSvc != nullptr) vReleaseSession(o);
  vHandleFree(o->lobp, OCI_DTYPE_LOB);
  o->lobp = nullptr;
  vHandleFree(&o->envhp, &o->oOciErr);
  if (o->pvBuffer != nullptr) vFreeCnt(o->oMalloc, o->pvBuffer);
  if (o->piTotalBytes != nullptr) *o->piTotalBytes += o->iBytes;
  vSingleton(&o->oSingleton);
  free(o);
}

void vAsyncLobInPool(void** ppvObj) {
  cAsyncLob* o = static_cast<cAsyncLob*>(*ppvObj);
  vAsyncLob(&o);
  *ppvObj = nullptr;
}

void vSetAsyncLobLabel(cAsyncLob* oObj, const char* szLabel) {
  assert(oObj != nullptr && "oObj");
  snprintf(oObj->szLabel, sizeof oObj->szLabel, "%s", szLabel != nullptr ? szLabel : "");
}

void vSetAsyncLobDone(cAsyncLob* oObj, tLobFileDone rcDone, void* pvCtx, uint64_t iId) {
  assert(oObj != nullptr && "oObj");
  oObj->rcDone = rcDone;
  oObj->pvDoneCtx = pvCtx;
  oObj->iDoneId = iId;
}

rc_t rcReadAsyncLob(cAsyncLob* oObj, OCILobLocator* rLob, const char* szDir, const char* szName,
                    const char* szExt, uint8_t iCsForm, uint16_t iCsId, cPool* oPool) {
  assert(oObj != nullptr && "oObj");
  assert(oPool != nullptr && "oPool");
  assert(rLob != nullptr && "rLob");
  cAsyncLob* o = oObj;
  o->oPool = oPool;
  o->iCsForm = iCsForm;
  o->iCsId = iCsId;
  o->rcLast = 0;
  o->bWriteFailed = 0;
  rc_t rc = 0;
  boolean bTemp = 0;
  boolean bInit = 0;
  if ((rc = QM_CHECK_DONE(o->oOciErr,
                          gOci.OCILobIsTemporary(o->envhp, o->oOciErr->errhp, rLob, &bTemp))) != 0) {
    goto fail;
  }
  if ((rc = QM_CHECK_DONE(o->oOciErr, gOci.OCILobLocatorIsInit(o->envhp, o->oOciErr->errhp, rLob,
                                                              &bInit))) != 0) {
    iPrintSafeConsole(o->oSingleton, "\n LOB ロケータの初期化状態取得に失敗しました \n");
    goto fail;
  }
  if (!bInit) {
    iPrintSafeConsole(o->oSingleton, "%s オブジェクトが初期化されていませんでした。\n", "Error -");
    rc = kRcNotInitialised;
    goto fail;
  }
  o->rLob = rLob;
  // The copy is made here, on the fetching thread: once this returns, the
  // fetch loop may overwrite rLob with the next batch.
  {
    void* pvSes = nullptr;
    if ((rc = rcPopPoolItem(o->oOciSvc->oSesPool, &pvSes)) != 0) goto fail;
    o->oOciSes = static_cast<cOciSes*>(pvSes);
  }
  if ((rc = rcLobLocatorAssign(o->oOciSes->svchp, o->oOciErr, rLob, &o->lobp)) != 0) goto fail;
  if ((rc = rcOpenLobOutput(&o->oFile, &o->oRep, o->oSingleton, o->iStdout, o->oStreamLocator,
                            o->oOverlapPool, kLobFileCache, kFileReplacePlain | kFileReplaceUnsynced, szDir,
                            szName, szExt, &o->iBytes, &o->iExitCode)) != 0) {
    goto fail;
  }
  if (o->oOverlapPool != nullptr) {
    rcPostThreadJob(o->oThread, "LOWEST", rcReadOnWorker, o, vCompleteAsyncLob, o);
    return 0;
  }
  rc = gGetLobFile.load()(o);
  {
    rc_t rcEnd = rcEndValue(o);
    if (rc == 0) rc = rcEnd;
  }
  // Back in the pool the reader may be taken at once: nothing of it is
  // touched after the push.
  if (rcPushPoolItem(oPool, o) != 0) QM_ABEND();
  if (rc != 0) QM_ABEND();
  return rc;

fail:
  vReportFailedValue(o);
  QM_ABEND();
  vReleaseSession(o);
  vDropValue(o);
  o->rLob = nullptr;
  rc_t rcPush = rcPushPoolItem(oPool, o);
  if (rcPush != 0) QM_ABEND();
  return rc;
}

rc_t rcGetLobFile2(void* pvObj) { return rcGetLobFile<true>(static_cast<cAsyncLob*>(pvObj), "rcGetLobFile2"); }

rc_t rcGetLobFile1(void* pvObj) { return rcGetLobFile<false>(static_cast<cAsyncLob*>(pvObj), "rcGetLobFile1"); }

sb4 iLobReadCbk2(void* ctxp, const void* bufp, oraub8 len, ub1 piece, void** changed_bufpp,
                 oraub8* changed_lenp) {
  if (changed_bufpp != nullptr) *changed_bufpp = nullptr;
  if (changed_lenp != nullptr) *changed_lenp = 0;
  return iWritePiece(static_cast<cAsyncLob*>(ctxp), bufp, len, piece, "iLobReadCbk2");
}

sb4 iLobReadCbk1(void* ctxp, const void* bufp, ub4 len, ub1 piece) {
  return iWritePiece(static_cast<cAsyncLob*>(ctxp), bufp, len, piece, "iLobReadCbk1");
}

void vCompleteAsyncLob(void* pvObj) {
  cAsyncLob* o = static_cast<cAsyncLob*>(pvObj);
  rc_t rc = rcEndValue(o);
  if (rc == 0) rc = o->rcLast;
  // On the worker nobody sees the result: it becomes the caught failure
  // (a read broken by an interruption is none).
  if (rc != 0 && iGetContinueFlag(o->oSingleton) != 0) vLockedCall(o->oSingleton->oFlagLock, vCatchException, o->oSingleton, &rc);
  cPool* oPool = o->oPool;
  if (oPool != nullptr && rcPushPoolItem(oPool, o) != 0) QM_ABEND();
}
