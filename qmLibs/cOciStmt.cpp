/*
** cOciStmt: the statement call (see cOciStmt.h). Every statement of ulx
** comes through here: creation (format, prepare, bind), one run of execute,
** define and fetch (inline or as a worker job), and the re-run of a
** prepared statement.
**
** Statement texts, bind values and fetched data never reach a printf-style
** format: they are printed through "%s" or "%.*s" only. The text buffer is
** bounded by its capacity everywhere; a text that does not fit is refused.
*/
#include "qmLibs/cOciStmt.h"

#include <time.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/pfEvent.h"
#include "platform/pfSystem.h"
#include "platform/pfThread.h"
#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/cList.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciSes.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPlaceHolder.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cThread.h"
#include "qmLibs/cWinThread.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmOciCommon.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "qmLibs/rcFmtLayout.h"
#include "qmLibs/rcFmtStmt.h"

namespace {

const ub4 kPrefetchMemory = 16384;
const ub4 kPrefetchRows = 5000;
const uint32_t kPieceSize = 16384;
const int kTagWidth = 30;

// Only the outermost fetch of a thread times the process object's slots:
// a callback that runs a statement of its own must not unpair them.
thread_local int tlFetchDepth = 0;

// Progress lines belong to the terminal: they are printed only while the
// output stream is standard output and a terminal (bProgressShown).
bool bOutIsStdout() { return bProgressShown(); }

bool bContinue(const cOciStmt* oObj) { return iGetContinueFlag(oObj->oSingleton) != 0; }

// The default fetch line: label, rows and seconds, ended by cEnd ('\r' while
// it runs, '\n' at completion).
void vFetchLine(const char* szTag, uint32_t iTotalRows, int64_t iUsec, char cEnd) {
  FILE* fp = vEnsureOut();
  fprintf(fp, "%-*s:%13s:%8.2f%c", kTagWidth, szTag, szNumWithComma(iTotalRows), double(iUsec) / 1000000.0,
          cEnd);
  fflush(fp);
}

void vProgress(cOciStmt* oObj, const char* szWhat) {
  if (oObj->iStmtTag == 0 || !bOutIsStdout()) return;
  iPrintSafeConsole(oObj->oSingleton, "%-*s:%13s\r", kTagWidth, oObj->szStmtTag, szWhat);
}

void vCatch(cOciStmt* oObj, rc_t rc) {
  vLockedCall(oObj->oSingleton->oFlagLock, vCatchException, oObj->oSingleton, &rc);
}

// A timing slot of the process object, stopped when it goes out of scope.
// A slot that follows another at once starts at the tick the other stopped
// at (iAt; 0: the clock is read), one clock read for both.
class TmSlot {
 public:
  TmSlot(cSingleton* oObj, uint32_t n, bool bOn, int64_t iAt = 0) : m_oObj(oObj), m_n(n), m_bOn(bOn) {
    if (m_bOn) m_bOn = rcGlobalTmStartAt(m_oObj, m_n, iAt != 0 ? iAt : pf::iQueryPerformanceCounter()) == kRcOk;
  }
  ~TmSlot() { Stop(); }
  // The tick the slot stopped at; 0 when it was not running.
  int64_t Stop() {
    int64_t iNow = 0;
    if (m_bOn) {
      iNow = pf::iQueryPerformanceCounter();
      rcGlobalTmStopAt(m_oObj, m_n, iNow);
    }
    m_bOn = false;
    return iNow;
  }

 private:
  cSingleton* m_oObj;
  uint32_t m_n;
  bool m_bOn;
};

// The ORA number on top of the error handle, without printing anything.
int32_t iPeekOraCode(cOciErr* oOciErr) {
  char szText[kOciErrTextSize];
  int32_t iCode = 0;
  rcGetOciErrorText(oOciErr, szText, &iCode);
  return iCode;
}

// Sleeps iSeconds in slices, ending early when the continue flag clears.
void vSleepWhileContinue(cOciStmt* oObj, int iSeconds) {
  for (int i = 0; i < iSeconds * 10 && bContinue(oObj); i++) pf::uSleep(100, false);
}

/*------------------------------------------------------------------------
** Creation
*/

// The settings of the statement call, read once per statement at its
// creation: SHOWSTMT (dump the text on failure), _SCCAPE2FORMAT (prepare
// the text as given, unformatted) and THREAD_PRIORITY (the priority of an
// asynchronous run; a name longer than the field is cut, and the worker
// takes an unknown name as NORMAL).
void vReadStmtSettings(cOciStmt* oObj) {
  oObj->bShowStmt = szEnv("SHOWSTMT") != nullptr;
  oObj->bKeepLayout = szEnv("_SCCAPE2FORMAT") != nullptr;
  const char* szPriority = szEnv("THREAD_PRIORITY");
  if (szPriority == nullptr) szPriority = "NORMAL";
  size_t iPriority = strnlen(szPriority, kStmtPrioritySize - 1);
  memcpy(oObj->szPriority, szPriority, iPriority);
  oObj->szPriority[iPriority] = '\0';
}

// Fills the text buffer from the format and its arguments (none: the text
// as it stands, "%%" read as "%"). 26 when the result does not fit.
QM_PRINTF(2, 0) rc_t rcFormatText(cOciStmt* oObj, const char* szSqlStmt, va_list* pArgs) {
  int iLen = 0;
  if (pArgs == nullptr) {
    char* pDst = oObj->szSqlStmt;
    for (const char* p = szSqlStmt; *p != '\0'; p++) {
      *pDst++ = *p;
      if (p[0] == '%' && p[1] == '%') p++;
    }
    *pDst = '\0';
    iLen = int(pDst - oObj->szSqlStmt);
  } else {
    va_list ap;
    va_copy(ap, *pArgs);
    iLen = vsnprintf(oObj->szSqlStmt, oObj->iCapacity, szSqlStmt, ap);
    va_end(ap);
  }
  if (iLen < 0 || uint32_t(iLen) >= oObj->iCapacity) {
    oObj->szSqlStmt[0] = '\0';
    oObj->iSqlStmt = 0;
    rcOverrun(oObj->oSingleton, oObj->iCapacity);
    return kRcOverrun;
  }
  oObj->iSqlStmt = uint32_t(iLen);
  return kRcOk;
}

// Formats the text for display and the server (when it is one line and
// _SCCAPE2FORMAT is unset), or drops the CR of CR LF line ends; fits it to
// the environment's character set; prepares it and reads the statement type.
rc_t rcSqlStmtPrepare(cOciStmt* oObj) {
  rc_t rc = kRcOk;
  char* szText = oObj->szSqlStmt;
  bool bHasLineEnd = memchr(szText, '\r', oObj->iSqlStmt) != nullptr ||
                     memchr(szText, '\n', oObj->iSqlStmt) != nullptr;
  if (!oObj->bKeepLayout && !bHasLineEnd) {
    tStmtStyle rStyle = {};
    strcpy(rStyle.szIndent, "  ");
    rStyle.iMaxCommas = 14;
    rStyle.iMaxWidth = 50;
    rStyle.iJoinLen = 0;
    char* szFmt = nullptr;
    rc = rcFmtStmt(szText, &szFmt, &rStyle);
    if (rc == kRcOk) {
      if (rStyle.iDstLen < 0 || uint32_t(rStyle.iDstLen) >= oObj->iCapacity) {
        vPrintTooLong(oObj->oSingleton, int(oObj->iCapacity), rStyle.iDstLen, "整形後文字列", rStyle.iDstLen,
                      szFmt);
        rc = kRcOverrun;
      } else {
        memcpy(szText, szFmt, size_t(rStyle.iDstLen));
        szText[rStyle.iDstLen] = '\0';
        oObj->iSqlStmt = uint32_t(rStyle.iDstLen);
      }
    }
    free(szFmt);
  } else if (strstr(szText, "\r\n") != nullptr) {
    uint32_t j = 0;
    for (uint32_t i = 0; i < oObj->iSqlStmt; i++) {
      if (szText[i] != '\r') szText[j++] = szText[i];
    }
    if (j + 1 < oObj->iCapacity) szText[j++] = '\n';
    szText[j] = '\0';
    oObj->iSqlStmt = j;
  }
  if (rc == kRcOk) {
    bool bUtf8 = bOciCsidUtf8(oObj->iCharsetId);
    int32_t iLen = int32_t(oObj->iSqlStmt);
    rc = rcAjustEncodeToCsid(bUtf8, szText, oObj->iCapacity - 1, &iLen);
    if (rc == kRcOk) {
      szText[iLen] = '\0';
      oObj->iSqlStmt = uint32_t(iLen);
    }
  }
  if (rc == kRcOk) rc = rcStmtPrepare(oObj->stmtp, oObj->oOciErr, szText, oObj->iSqlStmt);
  if (rc == kRcOk) {
    ub2 iType = 0;
    rc = rcAttrGet(oObj->stmtp, OCI_HTYPE_STMT, &iType, nullptr, OCI_ATTR_STMT_TYPE, oObj->oOciErr);
    oObj->iStmtType = iType;
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

/*------------------------------------------------------------------------
** Execute
*/

// The array execution of DML and blocks over the rows of the row vector,
// one bulk per call: (iters, rowoff) = (min(k*b, n), (k-1)*b).
rc_t rcExecuteArray(cOciStmt* oObj) {
  if (!bContinue(oObj)) return kRcOk;
  cVector* oVec = oObj->oRowVector;
  uint32_t n = iNumRowsVector(oVec);
  uint32_t b = oVec->iBulkSize;
  uint32_t f = iGetFeedbackVector(oVec);
  uint64_t iProcessed = 0;
  for (uint32_t iStart = 0; iStart < n; iStart += b) {
    if (f != 0 && (iProcessed / b) % f == 0) vProgress(oObj, szNumWithComma(int64_t(iStart)));
    ub4 iIters = n - iStart > b ? iStart + b : n;
    oObj->oOciSes->bInCall = 1;
    sword iStatus = gOci.OCIStmtExecute(oObj->svchp, oObj->stmtp, oObj->oOciErr->errhp, iIters,
                                        iStart, nullptr, nullptr, OCI_DEFAULT);
    oObj->oOciSes->bInCall = 0;
    if (iStatus != OCI_SUCCESS) {
      int32_t iCode = 0;
      rc_t rc = QM_CHECK_OCI(oObj->oOciErr, &iCode, iStatus);
      if (rc != kRcOk) return rc;
      if (bOwnBreak(oObj->oOciErr, iCode)) break;
    }
    ub4 iRows = 0;
    rc_t rc = rcAttrGet(oObj->stmtp, OCI_HTYPE_STMT, &iRows, nullptr, OCI_ATTR_ROW_COUNT, oObj->oOciErr);
    if (rc != kRcOk) return rc;
    iProcessed += iRows;
    if (!bContinue(oObj)) break;
  }
  return kRcOk;
}

// One execution, retried while the resource is busy (ORA-00054) after 1, 2,
// 4, ... seconds, at most iMaxRetry times. The answer to the run's own break
// sets *pbCancelled.
rc_t rcExecuteSingle(cOciStmt* oObj, bool* pbCancelled) {
  ub4 iIters = oObj->iStmtType == OCI_STMT_SELECT ? 0 : 1;
  uint32_t iRetry = 0;
  int iWait = 1;
  for (;;) {
    oObj->oOciSes->bInCall = 1;
    sword iStatus = gOci.OCIStmtExecute(oObj->svchp, oObj->stmtp, oObj->oOciErr->errhp, iIters, 0,
                                        nullptr, nullptr, OCI_DEFAULT);
    oObj->oOciSes->bInCall = 0;
    if (iStatus == OCI_SUCCESS) return kRcOk;
    int32_t iCode = iStatus == OCI_ERROR ? iPeekOraCode(oObj->oOciErr) : 0;
    if (bOwnBreak(oObj->oOciErr, iCode)) {  // the run's own break: quietly
      *pbCancelled = true;
      return kRcOk;
    }
    if (iCode != 54) return QM_CHECK_OCI(oObj->oOciErr, nullptr, iStatus);
    char szNow[64] = "";
    time_t t = time(nullptr);
    ctime_r(&t, szNow);
    iPrintSafeConsole(oObj->oSingleton, "現在リトライ数 %d 最大リトライ数 %d 現在日付時刻 %s",
                      int(iRetry), int(oObj->iMaxRetry), szNow);
    if (iRetry >= oObj->iMaxRetry) {
      iPrintSafeConsole(oObj->oSingleton, "%s リトライ回数オーバーです。%.*s\n", "Error -",
                        int(oObj->iSqlStmt), oObj->szSqlStmt);
      return kRcOciFatal;
    }
    iPrintSafeConsole(oObj->oSingleton, "%s %d 秒後にリトライします。%.*s\n", "Warning -", iWait,
                      int(oObj->iSqlStmt), oObj->szSqlStmt);
    vSleepWhileContinue(oObj, iWait);
    iWait *= 2;
    iRetry++;
    if (!bContinue(oObj)) {
      *pbCancelled = true;
      return kRcOk;
    }
  }
}

rc_t rcSqlStmtExecute(cOciStmt* oObj, bool* pbCancelled) {
  vProgress(oObj, "Executing");
  uint16_t t = oObj->iStmtType;
  bool bArrayType = t == OCI_STMT_UPDATE || t == OCI_STMT_DELETE || t == OCI_STMT_INSERT ||
                    t == OCI_STMT_BEGIN || t == OCI_STMT_DECLARE;
  rc_t rc = bArrayType && oObj->oRowVector != nullptr ? rcExecuteArray(oObj)
                                                                 : rcExecuteSingle(oObj, pbCancelled);
  if (rc != kRcOk) {
    QM_ABEND();
    vClearContinueFlag(oObj->oSingleton);
  }
  return rc;
}

/*------------------------------------------------------------------------
** Fetch
*/

// Collects the pieces of the LONG column of the current row (entered with
// OCI_NEED_DATA) and hands the complete value to the LONG callback.
rc_t rcPieceUnitFetch(cOciStmt* oObj, cVector* oPieces, sword* piStatus, int64_t* piPieceBytes) {
  sword iStatus = *piStatus;
  sb2 iInd = 0;
  ub2 iRcode = 0;
  ub4 iIter = 0;
  rc_t rc = kRcOk;
  while (iStatus == OCI_NEED_DATA) {
    void* rSpace = nullptr;
    rc = rcAddNumBulkNeeded(oPieces, kPieceSize, &rSpace);
    if (rc != kRcOk) break;
    void* hndlp = nullptr;
    ub4 iType = 0;
    ub1 iInOut = 0;
    ub4 iIdx = 0;
    ub1 iPiece = 0;
    rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                      gOci.OCIStmtGetPieceInfo(oObj->stmtp, oObj->oOciErr->errhp, &hndlp, &iType,
                                               &iInOut, &iIter, &iIdx, &iPiece));
    if (rc != kRcOk) {
      iPrintSafeConsole(oObj->oSingleton, "%s ピース単位操作用のピース情報を取得するのに失敗しました。\n", "Error -");
      break;
    }
    ub4 iLen = kPieceSize;
    rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                      gOci.OCIStmtSetPieceInfo(hndlp, iType, oObj->oOciErr->errhp, rSpace, &iLen,
                                               iPiece, &iInd, &iRcode));
    if (rc != kRcOk) {
      iPrintSafeConsole(oObj->oSingleton, "%s ピース単位操作用のピース情報を設定するのに失敗しました。\n", "Error -");
      break;
    }
    oObj->oOciSes->bInCall = 1;
    iStatus = gOci.OCIStmtFetch2(oObj->stmtp, oObj->oOciErr->errhp, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    oObj->oOciSes->bInCall = 0;
    if (iLen > kPieceSize) iLen = kPieceSize;
    vAddNumRowsVector(oPieces, iLen);
  }
  if (rc == kRcOk && iInd != -1) {
    char* szText = nullptr;
    uint32_t iText = 0;
    rc = rcAllocCStr(oPieces, &szText, &iText);
    if (rc == kRcOk) {
      // The row being fetched: element iIter of this fetch's array, which
      // starts at the vector's first row in per-row mode and at its first
      // free row in collect mode (counted only after the fetch).
      void* rRow = nullptr;
      if (oObj->oRowVector != nullptr) {
        uint32_t iBase = oObj->rcOnRepeatAction != nullptr ? 0 : iNumRowsVector(oObj->oRowVector);
        rRow = lpGetRowVector(oObj->oRowVector, iBase + iIter);
      }
      oObj->vAssignLongPtr(oObj->oAssignLongCtx, rRow, szText, iInd, iText);
      *piPieceBytes += iText;
    }
  }
  vSetNumRowsVector(oPieces, 0);
  *piStatus = iStatus;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// Hands out one fetched batch of iRows rows. Its timing starts at
// iStartTick (0: now); *piEndTick (when given) gets the tick it ended at.
rc_t rcHandOutBatch(cOciStmt* oObj, uint32_t iRows, bool bTime, int64_t iStartTick = 0,
                    int64_t* piEndTick = nullptr) {
  cVector* oVec = oObj->oRowVector;
  bool bPerRow = oObj->rcOnRepeatAction != nullptr;
  TmSlot rHandOut(oObj->oSingleton, 4, bTime, iStartTick);
  if (oVec != nullptr) {
    if (bPerRow) {
      vSetNumRowsVector(oVec, iRows);
    } else {
      vAddNumRowsVector(oVec, iRows);
    }
  }
  rc_t rc = kRcOk;
  if (oObj->rcPreBatchAction != nullptr) rc = oObj->rcPreBatchAction(oObj->oContainer);
  if (rc == kRcOk && bPerRow) {
    if (oObj->rcRowCompare != nullptr && oVec != nullptr) vSortVector(oVec, oObj->rcRowCompare);
    for (uint32_t i = 0; i < iRows && rc == kRcOk; i++) {
      void* rRow = oVec != nullptr ? lpGetRowVector(oVec, i) : nullptr;
      rc = oObj->rcOnRepeatAction(oObj->oContainer, rRow, i);
    }
  }
  TmSlot rPost(oObj->oSingleton, 5, bTime, rHandOut.Stop());
  if (rc == kRcOk && oObj->rcPostBatchAction != nullptr) rc = oObj->rcPostBatchAction(oObj->oContainer);
  const int64_t iEnd = rPost.Stop();
  if (piEndTick != nullptr) *piEndTick = iEnd;
  return rc;
}

// Runs the completions queued to the calling thread (those of the
// overlapped writes it issued: they run on the issuing thread only).
void vRunOwnCompletions() {
  while (pf::uSleep(0, true) == pf::kWaitIoCompletion) {
  }
}

// The overlapped hand-out of one run (vOverlapBatches): a ring of
// kOverlapSlots copy slots. The fetching thread copies each array into the
// next free slot (rcTakeBatch) and queues it; the relay's thread runs the
// callbacks of the queued arrays in order, each after rcReadBatch pointed
// them at its slot. The lock guards the fields below it; the thread is made
// at the first hand-over.
//
// A wake-up of the other thread is a system call (and on a virtual machine
// an interrupt between cores), which the fetching thread pays on its own
// path: each side is woken only while it sleeps, the formatter only once
// kOverlapWakeAt arrays wait (or at the end), so that it drains several
// arrays per wake-up while the fetch runs ahead into the free slots.
// The waits are timed in the process's slots 7 (the fetching thread waits
// for a free slot) and 8 (the relay's thread waits for an array).
enum : uint32_t { kOverlapWakeAt = kOverlapSlots - 1 };
struct tBatchRelay {
  cOciStmt* oObj = nullptr;
  bool bTime = false;
  cWinThread* oThread = nullptr;
  std::mutex m;
  std::condition_variable cvWork;  // the relay's thread waits for an array
  std::condition_variable cvRoom;  // the fetching thread waits for a slot
  uint32_t aiRows[kOverlapSlots] = {};  // rows of each queued array
  uint32_t iHead = 0;   // slot of the oldest queued array
  uint32_t iQueued = 0; // arrays queued, the one whose callbacks run included
  bool bWorkWait = false;  // the relay's thread sleeps on cvWork
  bool bRoomWait = false;  // the fetching thread sleeps on cvRoom
  bool bQuit = false;
  rc_t rc = kRcOk;      // the first failure of the callbacks
};

rc_t rcRelayThread(void* pv) {
  tBatchRelay* r = static_cast<tBatchRelay*>(pv);
  cOciStmt* oObj = r->oObj;
  std::unique_lock<std::mutex> lk(r->m);
  for (;;) {
    if (r->iQueued == 0 && !r->bQuit) {
      TmSlot rWait(oObj->oSingleton, 8, r->bTime);
      r->bWorkWait = true;
      r->cvWork.wait(lk, [r] { return r->iQueued != 0 || r->bQuit; });
      r->bWorkWait = false;
    }
    if (r->iQueued == 0) break;
    const uint32_t iSlot = r->iHead;
    const uint32_t iRows = r->aiRows[iSlot];
    // After a failure the arrays queued behind it are dropped unseen.
    const bool bRun = r->rc == kRcOk;
    lk.unlock();
    rc_t rc = kRcOk;
    if (bRun) {
      oObj->rcReadBatch(oObj->oContainer, iSlot);
      rc = rcHandOutBatch(oObj, iRows, r->bTime);
      // The array's writes are complete before the fetching thread takes
      // the files back (their close drains on that thread).
      vRunOwnCompletions();
    }
    lk.lock();
    if (r->rc == kRcOk) r->rc = rc;
    r->iHead = (iSlot + 1) % kOverlapSlots;
    r->iQueued--;
    if (r->bRoomWait) r->cvRoom.notify_one();
  }
  return kRcOk;
}

// Hands the array just fetched to the relay's thread (made at the first
// array): once a slot is free, rcTakeBatch copies the rows into it and the
// array joins the queue. The callbacks' first failure so far, else 0.
rc_t rcRelayBatch(tBatchRelay* r, uint32_t iRows) {
  cOciStmt* oObj = r->oObj;
  uint32_t iSlot = 0;
  rc_t rc = kRcOk;
  {
    std::unique_lock<std::mutex> lk(r->m);
    if (r->iQueued == kOverlapSlots) {
      TmSlot rWait(oObj->oSingleton, 7, r->bTime);
      r->bRoomWait = true;
      r->cvRoom.wait(lk, [r] { return r->iQueued < kOverlapSlots; });
      r->bRoomWait = false;
    }
    rc = r->rc;
    iSlot = (r->iHead + r->iQueued) % kOverlapSlots;
  }
  // The slot is free: the relay's thread reads no slot beyond the queue.
  if (rc == kRcOk) rc = oObj->rcTakeBatch(oObj->oContainer, iRows, iSlot);
  if (rc == kRcOk && r->oThread == nullptr) {
    // This thread writes no more: its own writes complete now.
    vRunOwnCompletions();
    rc = rcWinThread(&r->oThread);
    if (rc == kRcOk) rc = rcHookThrFunc(r->oThread, rcRelayThread, r);
    if (rc != kRcOk) {
      vWinThread(&r->oThread);
      return rc;
    }
    iTraceA(oObj->oSingleton, "[%s] [%04x] arrays of %u rows handed out beside the fetch.\n", "Overlap",
            pf::uCurrentThreadId() & 0xFFFFu, iRows);
  }
  if (rc != kRcOk) return rc;
  bool bWake = false;
  {
    std::lock_guard<std::mutex> lk(r->m);
    r->aiRows[iSlot] = iRows;
    r->iQueued++;
    bWake = r->bWorkWait && r->iQueued >= kOverlapWakeAt;
  }
  // Woken after the lock is left, so that it does not wait for it at once.
  if (bWake) r->cvWork.notify_one();
  return kRcOk;
}

// Ends the relay: the queued arrays run, the thread stops and is joined.
// The callbacks' first failure, else rc.
rc_t rcRelayEnd(tBatchRelay* r, rc_t rc) {
  if (r->oThread == nullptr) return rc;
  {
    std::lock_guard<std::mutex> lk(r->m);
    r->bQuit = true;
  }
  r->cvWork.notify_one();
  // The join waits for the queue to drain: the thread leaves only when it is empty.
  vWinThread(&r->oThread);
  return r->rc != kRcOk ? r->rc : rc;
}

// The fetch loop: array fetches of the vector's bulk size until the data
// ends, the continue flag clears or the progress callback says stop.
rc_t rcSelectIntoVector(cOciStmt* oObj, uint32_t* piTotalRows, int32_t* piLastStatus) {
  bool bTime = tlFetchDepth++ == 0;
  TmSlot rWhole(oObj->oSingleton, 0, bTime);
  TmSlot rSetUp(oObj->oSingleton, 1, bTime);
  cVector* oVec = oObj->oRowVector;
  bool bPerRow = oObj->rcOnRepeatAction != nullptr;
  uint32_t iBulk = oVec != nullptr ? oVec->iBulkSize : 1;
  uint32_t iFeedback = oVec != nullptr ? iGetFeedbackVector(oVec) : 0;
  cVector* oPieces = nullptr;
  int64_t iPieceBytes = 0;
  uint32_t iTotalRows = 0;
  int64_t iProgressAt = -1;  // elapsed time at the last progress call
  sword iLast = OCI_SUCCESS;
  // The tick the last array's hand-out ended at: the next fetch call's slot
  // starts there when nothing else ran in between (0: read the clock).
  int64_t iChainTick = 0;
  ub4 iMem = kPrefetchMemory;
  ub4 iPreRows = kPrefetchRows;
  rc_t rc = rcAttrSet(oObj->stmtp, OCI_HTYPE_STMT, &iMem, 0, OCI_ATTR_PREFETCH_MEMORY, oObj->oOciErr);
  if (rc == kRcOk) {
    rc = rcAttrSet(oObj->stmtp, OCI_HTYPE_STMT, &iPreRows, 0, OCI_ATTR_PREFETCH_ROWS, oObj->oOciErr);
  }
  oObj->vAssignLongPtr = oObj->oDefine != nullptr ? oObj->oDefine->vAssignLongPtr : nullptr;
  oObj->oAssignLongCtx = oObj->oDefine != nullptr ? oObj->oDefine->oAssignLongCtx : nullptr;
  if (rc == kRcOk && oObj->vAssignLongPtr != nullptr) rc = rcVector(&oPieces, 1, kPieceSize, 1);
  if (rc == kRcOk && oObj->rcPreFetchAction != nullptr) rc = oObj->rcPreFetchAction(oObj->oContainer);
  if (rc == kRcOk && bPerRow && oObj->oDefine != nullptr) {
    rc = rcDefineParamToStmt(oObj->oDefine, oObj->stmtp);
  }
  // The overlapped hand-out (vOverlapBatches): from the second full array
  // on, so that a short run never makes its thread.
  tBatchRelay rRelay;
  rRelay.oObj = oObj;
  rRelay.bTime = bTime;
  const bool bOverlap = bPerRow && oObj->rcTakeBatch != nullptr && iBulk >= kOverlapMinRows && oPieces == nullptr &&
                        oObj->rcRowCompare == nullptr;
  uint32_t iFullArrays = 0;
  rSetUp.Stop();
  while (rc == kRcOk && bContinue(oObj) && iLast != OCI_NO_DATA) {
    if (oObj->iStmtTag != 0 && iFeedback != 0 && (iTotalRows / iBulk) % iFeedback == 0) {
      iChainTick = 0;
      oObj->iElapsedUsec += iElapsedUsec(&oObj->iStartTick, oObj->iFreq);
      if (iProgressAt < 0 || oObj->iElapsedUsec - iProgressAt >= oObj->iProgressGapUsec) {
        iProgressAt = oObj->iElapsedUsec;
        uint32_t iGoOn = 0;
        rc = rcRunCritSecConsole(oObj->oSingleton, oObj->rcMsgFetchProgress, oObj->oContainer,
                                 oObj->szStmtTag, &iTotalRows, &oObj->iElapsedUsec, &iGoOn);
        if (rc != kRcOk || iGoOn == 0) break;
      }
    }
    if (!bPerRow && oVec != nullptr) {
      iChainTick = 0;
      TmSlot rReserve(oObj->oSingleton, 2, bTime);
      void* rFirst = nullptr;
      rc = rcAddBulkVector(oVec, &rFirst);
      if (rc == kRcOk && oObj->rcChgDefineAddr != nullptr && oObj->oDefine != nullptr) {
        rc = oObj->rcChgDefineAddr(oObj->oContainer, oObj->oDefine, rFirst);
      }
      if (rc == kRcOk && oObj->oDefine != nullptr) rc = rcDefineParamToStmt(oObj->oDefine, oObj->stmtp);
      if (rc != kRcOk) break;
    }
    TmSlot rCall(oObj->oSingleton, 3, bTime, iChainTick);
    iChainTick = 0;
    oObj->oOciSes->bInCall = 1;
    sword iStatus = gOci.OCIStmtFetch2(oObj->stmtp, oObj->oOciErr->errhp, iBulk, OCI_FETCH_NEXT, 0,
                                       OCI_DEFAULT);
    oObj->oOciSes->bInCall = 0;
    // OCI_SUCCESS from the array call itself means the whole array came:
    // only a short (last) array, a piecewise row or a reported error needs
    // the count read back (a handle look-up that takes the client's lock).
    const bool bWholeArray = iStatus == OCI_SUCCESS;
    if (iStatus == OCI_NEED_DATA && oPieces != nullptr) {
      rc = rcPieceUnitFetch(oObj, oPieces, &iStatus, &iPieceBytes);
      if (rc != kRcOk) break;
    }
    const int64_t iCalled = rCall.Stop();
    if (iStatus != OCI_SUCCESS && iStatus != OCI_NO_DATA) {
      int32_t iCode = 0;
      rc = QM_CHECK_OCI(oObj->oOciErr, &iCode, iStatus);
      if (rc == kRcOk && bOwnBreak(oObj->oOciErr, iCode)) break;  // the run's own break
      // Null or truncated values (1406, 24345) and a null in an aggregate
      // (24347) are reported and the fetch goes on to the real end.
      if (iCode == 1406 || iCode == 24345 || iCode == 24347) rc = kRcOk;
      if (rc != kRcOk) break;
      iStatus = OCI_SUCCESS;
    }
    ub4 iRows = iBulk;
    if (!bWholeArray) {
      rc = rcAttrGet(oObj->stmtp, OCI_HTYPE_STMT, &iRows, nullptr, OCI_ATTR_ROWS_FETCHED, oObj->oOciErr);
      if (rc != kRcOk) break;
    }
    if (iRows > 0) {
      iTotalRows += iRows;
      if (iRows == iBulk) ++iFullArrays;
      if (bOverlap && (rRelay.oThread != nullptr || iFullArrays >= 2)) {
        // The hand-out's time counts on the relay's thread.
        rc = rcRelayBatch(&rRelay, iRows);
      } else {
        rc = rcHandOutBatch(oObj, iRows, bTime, iCalled, &iChainTick);
      }
    }
    iLast = iStatus;
  }
  rc = rcRelayEnd(&rRelay, rc);
  *piTotalRows = iTotalRows;
  *piLastStatus = iLast;
  if (oPieces != nullptr) {
    if (iPieceBytes != 0) {
      iTraceA(oObj->oSingleton, "[%s] [%04x] %7s at \"%s\".\n", "Extra", oPieces->iSerial & 0xFFFFu,
              szHumanSize(iPieceBytes), "");
    }
    vVector(&oPieces);
  }
  rWhole.Stop();
  tlFetchDepth--;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPostFetchedProccess(cOciStmt* oObj) {
  TmSlot rSlot(oObj->oSingleton, 6, tlFetchDepth == 0);
  rc_t rc = kRcOk;
  if (oObj->rcOnRepeatAction == nullptr) {
    if (bContinue(oObj) && oObj->iTotalRows != 0 && oObj->rcRowCompare != nullptr &&
        oObj->oRowVector != nullptr) {
      vProgress(oObj, "Sorting");
      vSortVector(oObj->oRowVector, oObj->rcRowCompare);
    }
  } else if (oObj->iTotalRows != 0) {
    if (oObj->rcFoundAction != nullptr) rc = oObj->rcFoundAction(oObj->oContainer);
  } else if (oObj->rcNoRowsAction != nullptr) {
    rc = oObj->rcNoRowsAction(oObj->oContainer);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The statement with line numbers and the row and column of the parse
// error, for SHOWSTMT.
void vPrintStmtErrorPos(cOciStmt* oObj) {
  ub2 iOffset = 0;
  rcAttrGet(oObj->stmtp, OCI_HTYPE_STMT, &iOffset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET, oObj->oOciErr);
  const char* szText = oObj->szSqlStmt;
  uint32_t iLen = oObj->iSqlStmt != 0 ? oObj->iSqlStmt : uint32_t(strnlen(szText, oObj->iCapacity));
  uint32_t iLines = 1;
  for (uint32_t i = 0; i < iLen; i++) iLines += szText[i] == '\n';
  size_t iSize = size_t(iLines) * 9 + 83 + iLen;
  void* pvBuf = nullptr;
  if (rcAllocCnt(oObj->oSingleton, iSize, 1, &pvBuf) != kRcOk) return;
  char* szBuf = static_cast<char*>(pvBuf);
  size_t n = size_t(snprintf(szBuf, iSize, "%82s",
                             "\nLine No. Statement\n"
                             "-------- 0----+----1----+----2----+----3----+----4----+----5\n"));
  uint32_t iLine = 1;
  bool bLineStart = true;
  int iRow = 0;
  int iCol = 0;
  for (uint32_t i = 0; i < iLen;) {
    if (bLineStart) n += size_t(snprintf(szBuf + n, iSize - n, "%*d| ", 7, int(iLine++)));
    size_t k = 0;
    if (iScanMbChar(szText + i, szText + iLen, &k) == kScanNone) k = 1;
    if (i < iOffset) {
      if (bLineStart) {
        iRow++;
        iCol = 0;
      }
      iCol++;
    }
    memcpy(szBuf + n, szText + i, k);
    n += k;
    bLineStart = szText[i] == '\n';
    i += uint32_t(k);
  }
  szBuf[n] = '\0';
  iPrintSafeConsole(oObj->oSingleton,
                    "\nError offset: R=%d, C=%d, (OCI_ATTR_PARSE_ERROR_OFFSET=%u, Statement length=%u)%*s\n",
                    iRow, iCol, unsigned(iOffset), unsigned(iLen), int(iSize), szBuf);
  vFreeCnt(oObj->oMalloc, szBuf);
}

// One run: session, execute, describe, fetch, post-processing.
rc_t rcExecDefineAndFetch(cOciStmt* oObj) {
  rc_t rc = kRcOk;
  bool bPooled = false;
  oObj->iTotalRows = 0;
  oObj->iLastStatus = 0;
  oObj->iElapsedUsec = 0;
  oObj->iFreq = pf::iQueryPerformanceFrequency();
  if (oObj->iFreq < 1000) {
    iPrintSafeConsole(oObj->oSingleton, "%s 高分解能パフォーマンスカウンタは実装されていません。\n", "Error -");
    rc = kRcTimingSlot;
  }
  oObj->iStartTick = pf::iQueryPerformanceCounter();
  if (rc == kRcOk) {
    if (oObj->poOciSes != nullptr) {
      oObj->oOciSes = *oObj->poOciSes;
    } else {
      void* pv = nullptr;
      rc = rcPopPoolItem(oObj->oSesPool, &pv);
      oObj->oOciSes = static_cast<cOciSes*>(pv);
      bPooled = rc == kRcOk;
    }
  }
  bool bCancelled = false;
  if (rc == kRcOk) {
    oObj->svchp = oObj->oOciSes->svchp;
    rc = rcSqlStmtExecute(oObj, &bCancelled);
  }
  if (rc == kRcOk && bCancelled) {  // the run's own break ends the run quietly
    if (bPooled) rcPushPoolItem(oObj->oSesPool, oObj->oOciSes);
    return kRcOk;
  }
  // The describe action may ask for the overlapped hand-out of this run.
  oObj->rcTakeBatch = nullptr;
  oObj->rcReadBatch = nullptr;
  if (rc == kRcOk && oObj->rcParamDescAction != nullptr) {
    vDesc(&oObj->oDesc);
    rc = rcDesc(&oObj->oDesc, oObj->oOciErr, oObj->stmtp);
    if (rc == kRcOk) {
      rc = oObj->rcParamDescAction(oObj->oContainer, oObj->oDesc, &oObj->oDefine, &oObj->oRowVector);
    }
    // the statement owns the list the callback built and defines it with
    // its own error handle
    if (oObj->oDefine != nullptr) oObj->oDefine->oOciErr = oObj->oOciErr;
  }
  if (rc == kRcOk && bContinue(oObj) && oObj->iStmtType == OCI_STMT_SELECT) {
    rc = rcSelectIntoVector(oObj, &oObj->iTotalRows, &oObj->iLastStatus);
  }
  // The session goes back before the post-processing, on every path.
  if (bPooled) rcPushPoolItem(oObj->oSesPool, oObj->oOciSes);
  if (rc == kRcOk) rc = rcPostFetchedProccess(oObj);
  if (rc == kRcOk && oObj->oRowList != nullptr && oObj->oRowVector != nullptr) {
    rc = rcInsertIntoListFromVector(oObj->oRowList, oObj->oRowVector);
  }
  if (rc == kRcOk && oObj->rcManipFnc != nullptr && oObj->oContainer != nullptr) {
    rc = oObj->rcManipFnc(oObj->oContainer);
  }
  if (rc == kRcOk) {
    bool bFeedback = oObj->oRowVector != nullptr && iGetFeedbackVector(oObj->oRowVector) != 0;
    if (!bFeedback && bContinue(oObj)) return kRcOk;
    oObj->iElapsedUsec += iElapsedUsec(&oObj->iStartTick, oObj->iFreq);
    if (oObj->iStmtTag != 0 && (oObj->iTotalRows != 0 || oObj->bCompletionWithoutRows)) {
      rc = rcRunCritSecConsole(oObj->oSingleton, oObj->rcMsgFetchCompletion, oObj->oContainer,
                               oObj->szStmtTag, &oObj->iTotalRows, &oObj->iElapsedUsec,
                               &oObj->iLastStatus);
    }
    if (rc == kRcOk) return kRcOk;
  }
  QM_ABEND();
  if (oObj->bShowStmt) vPrintStmtErrorPos(oObj);
  return rc;
}

// The worker job of an asynchronous run and its completion.
rc_t rcStmtJob(void* pvObj) {
  cOciStmt* oObj = static_cast<cOciStmt*>(pvObj);
  rc_t rc = rcExecDefineAndFetch(oObj);
  oObj->iJobResult = rc;
  return rc;
}

void vOnStmtJobEnd(void* pvObj) {
  cOciStmt* oObj = static_cast<cOciStmt*>(pvObj);
  // The destructor typically frees the statement itself: take what is
  // needed afterwards first.
  cPool* oPool = oObj->oThrPoolMain;
  cThread* oThread = oObj->oThread;
  oObj->oThread = nullptr;
  if (oObj->oDel != nullptr) oObj->vDestructor(oObj->oDel);
  rcPushPoolItem(oPool, oThread);
}

// The preconditions of a spec (programmer errors, asserted).
void vAssertSpec(const tStmtSpec& r) {
  uint32_t iType = iGetSqlType(r.iSqlType);
  (void)iType;
  assert(((iType == iPrepareOnly && r.oDefine) || (iType == iSelect && (r.oDefine || r.rcParamDescAction)) ||
          (iType == iExecute && !r.oDefine)) &&
         "(iGetSqlType(iSqlType) == iPrepareOnly && oDefine) || (iGetSqlType(iSqlType) == iSelect "
         "&& (oDefine || rcParamDescAction)) || (iGetSqlType(iSqlType) == iExecute && !oDefine)");
  assert((!r.oDel || r.vDestructor) && "!oDel || vDestructor");
  assert((!r.rcManipFnc || r.oContainer) && "!rcManipFnc || oContainer");
  assert((!r.rcOnRepeatAction || r.oContainer) && "!rcOnRepeatAction || oContainer");
  assert((!r.rcParamDescAction || r.oContainer) && "!rcParamDescAction || oContainer");
  assert((!r.rcMsgFetchCompletion || r.oContainer) && "!rcMsgFetchCompletion || oContainer");
  assert((!r.oDefine || r.rcOnRepeatAction || r.rcChgDefineAddr) &&
         "!oDefine || rcOnRepeatAction || rcChgDefineAddr");
  assert((!r.poOciSes || (r.poOciSes && *r.poOciSes)) && "!poOciSes || (poOciSes && *poOciSes)");
}

}  // namespace

/*------------------------------------------------------------------------
** Interface
*/

rc_t rcDefMsgFetchProgress(void* oContainer, va_list ap) {
  (void)oContainer;
  const char* szTag = va_arg(ap, const char*);
  const uint32_t* piTotalRows = va_arg(ap, const uint32_t*);
  const int64_t* piUsec = va_arg(ap, const int64_t*);
  uint32_t* piContinue = va_arg(ap, uint32_t*);
  if (bOutIsStdout()) vFetchLine(szTag, *piTotalRows, *piUsec, '\r');
  *piContinue = 1;
  return kRcOk;
}

rc_t rcDefMsgFetchCompletion(void* oContainer, va_list ap) {
  (void)oContainer;
  const char* szTag = va_arg(ap, const char*);
  const uint32_t* piTotalRows = va_arg(ap, const uint32_t*);
  const int64_t* piUsec = va_arg(ap, const int64_t*);
  vFetchLine(szTag, *piTotalRows, *piUsec, '\n');
  return kRcOk;
}

rc_t rcOciStmtVa(cOciStmt** oNew, const tStmtSpec& rSpec, const char* szSqlStmt, va_list* pArgs) {
  assert(oNew != nullptr && "oNew");
  assert(rSpec.oOciSvc != nullptr && "oOciSvc");
  assert(szSqlStmt != nullptr && "szSqlStmt");
  assert(*oNew == nullptr && "*oNew == nullptr");
  vAssertSpec(rSpec);
  cOciSvc* oOciSvc = rSpec.oOciSvc;
  cPlaceHolder* oPlaceHolder = nullptr;
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cOciStmt* oObj = *oNew;
  vReadStmtSettings(oObj);
  rc = rcCreateEnv(&oObj->envhp, &oObj->oOciErr, OCI_OBJECT);
  if (rc == kRcOk) {
    oObj->poOciSes = rSpec.poOciSes;
    oObj->oSesPool = rSpec.poOciSes == nullptr ? oOciSvc->oSesPool : nullptr;
    oObj->oOciSvc = oOciSvc;
    oObj->iSqlType = rSpec.iSqlType;
    oObj->oThrPoolMain = oOciSvc->oThrPoolMain;
    oObj->rcManipFnc = rSpec.rcManipFnc;
    oObj->vDestructor = rSpec.vDestructor;
    oObj->oContainer = rSpec.oContainer;
    oObj->oDel = rSpec.oDel;
    size_t iFmt = strlen(szSqlStmt);
    if (iFmt > UINT32_MAX - kStmtExtraCapacity) {
      rcOverrun(oObj->oSingleton, UINT32_MAX);
      rc = kRcOverrun;
    } else {
      oObj->iCapacity = uint32_t(iFmt) + kStmtExtraCapacity;
      void* pv = nullptr;
      rc = rcAllocCnt(oObj->oSingleton, oObj->iCapacity, 1, &pv);
      oObj->szSqlStmt = static_cast<char*>(pv);
    }
  }
  if (rc == kRcOk) {
    bool bPlain = pArgs == nullptr && strstr(szSqlStmt, "%%") == nullptr;
    if (bPlain) {
      memcpy(oObj->szSqlStmt, szSqlStmt, strlen(szSqlStmt) + 1);
      oObj->iSqlStmt = uint32_t(strlen(szSqlStmt));
    } else {
      rc = rcFormatText(oObj, szSqlStmt, pArgs);
    }
  }
  if (rc == kRcOk) {
    if (rSpec.szStmtTag != nullptr) {
      size_t iTag = iFmtCutLen(rSpec.szStmtTag, strlen(rSpec.szStmtTag), kStmtTagSize - 1);
      memcpy(oObj->szStmtTag, rSpec.szStmtTag, iTag);
      oObj->szStmtTag[iTag] = '\0';
      oObj->iStmtTag = uint32_t(iTag);
    }
    oObj->iMaxRetry = rSpec.iMaxRetry;
    if (rSpec.oBind != nullptr) rc = rcCopyBind(&oObj->oBind, rSpec.oBind);
  }
  if (rc == kRcOk && rSpec.oDefine != nullptr) rc = rcCopyDefine(&oObj->oDefine, rSpec.oDefine);
  if (rc == kRcOk) {
    // The copies work with the statement's own error handle: the caller's
    // may be in use on another thread meanwhile.
    if (oObj->oBind != nullptr) oObj->oBind->oOciErr = oObj->oOciErr;
    if (oObj->oDefine != nullptr) oObj->oDefine->oOciErr = oObj->oOciErr;
    oObj->oRowVector = rSpec.oRowVector;
    oObj->oRowList = rSpec.oRowList;
    oObj->rcRowCompare = rSpec.rcRowCompare;
    oObj->rcChgDefineAddr = rSpec.rcChgDefineAddr;
    rc = rcHandleAlloc(reinterpret_cast<void**>(&oObj->stmtp), OCI_HTYPE_STMT, oObj->oOciErr);
  }
  if (rc == kRcOk) {
    ub2 iCsId = 0;
    rc = rcAttrGet(oObj->envhp, OCI_HTYPE_ENV, &iCsId, nullptr, OCI_ATTR_CHARSET_ID, oObj->oOciErr);
    oObj->iCharsetId = iCsId;
  }
  if (rc == kRcOk) rc = rcSqlStmtPrepare(oObj);
  if (rc == kRcOk) rc = rcPlaceHolder(&oPlaceHolder, oObj->szSqlStmt);
  if (rc == kRcOk && oObj->oBind != nullptr) {
    rc = rcBindParamToStmt(oObj->oBind, oObj->stmtp, oObj->iCharsetId, oPlaceHolder);
  }
  vPlaceHolder(&oPlaceHolder);
  if (rc == kRcOk) {
    oObj->rcOnRepeatAction = rSpec.rcOnRepeatAction;
    oObj->rcPreFetchAction = rSpec.rcPreFetchAction;
    oObj->rcFoundAction = rSpec.rcFoundAction;
    oObj->rcNoRowsAction = rSpec.rcNoRowsAction;
    oObj->rcPreBatchAction = rSpec.rcPreBatchAction;
    oObj->rcPostBatchAction = rSpec.rcPostBatchAction;
    oObj->rcParamDescAction = rSpec.rcParamDescAction;
    oObj->rcMsgFetchProgress =
        rSpec.rcMsgFetchProgress != nullptr ? rSpec.rcMsgFetchProgress : rcDefMsgFetchProgress;
    oObj->rcMsgFetchCompletion =
        rSpec.rcMsgFetchCompletion != nullptr ? rSpec.rcMsgFetchCompletion : rcDefMsgFetchCompletion;
    oObj->bCompletionWithoutRows = rSpec.bCompletionWithoutRows;
    oObj->iProgressGapUsec = rSpec.iProgressGapUsec;
    if (iGetSqlType(rSpec.iSqlType) == iPrepareOnly) return kRcOk;
    if (rSpec.oDel != nullptr) {
      void* pv = nullptr;
      rc = rcPopPoolItem(oObj->oThrPoolMain, &pv);
      if (rc == kRcOk) {
        oObj->oThread = static_cast<cThread*>(pv);
        rcPostThreadJob(oObj->oThread, oObj->szPriority, rcStmtJob, oObj, vOnStmtJobEnd, oObj);
        return kRcOk;
      }
    } else {
      rc = rcExecDefineAndFetch(oObj);
    }
  }
  if (rc != kRcOk) {
    QM_ABEND();
    vCatch(oObj, rc);
  }
  return rc;
}

rc_t rcOciStmtList(cOciStmt** oNew, const tStmtSpec& rSpec, const char* szSqlStmt, ...) {
  va_list ap;
  va_start(ap, szSqlStmt);
  rc_t rc = rcOciStmtVa(oNew, rSpec, szSqlStmt, &ap);
  va_end(ap);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOciStmtList(cOciStmt** oNew, cOciSvc* oOciSvc, cOciSes** poOciSes, const char* szStmtTag,
                   cBind* oBind, uint32_t iSqlType, uint32_t iMaxRetry, cVector* oRowVector,
                   cList* oRowList, tCmpFnc rcRowCompare, cDefine* oDefine,
                   tChgDefineAddrFnc rcChgDefineAddr, tStepAction rcManipFnc, void* oContainer,
                   tDestructorFnc vDestructor, void* oDel, tRepeatAction rcOnRepeatAction,
                   tStepAction rcPreFetchAction, tStepAction rcFoundAction,
                   tStepAction rcNoRowsAction, tStepAction rcPreBatchAction,
                   tStepAction rcPostBatchAction, tParamDescFnc rcParamDescAction,
                   tFetchMsgFnc rcMsgFetchProgress, tFetchMsgFnc rcMsgFetchCompletion,
                   const char* szSqlStmt, ...) {
  const tStmtSpec rSpec = {oOciSvc,           poOciSes,          szStmtTag,          oBind,
                           iSqlType,          iMaxRetry,         oRowVector,         oRowList,
                           rcRowCompare,      oDefine,           rcChgDefineAddr,    rcManipFnc,
                           oContainer,        vDestructor,       oDel,               rcOnRepeatAction,
                           rcPreFetchAction,  rcFoundAction,     rcNoRowsAction,     rcPreBatchAction,
                           rcPostBatchAction, rcParamDescAction, rcMsgFetchProgress, rcMsgFetchCompletion};
  va_list ap;
  va_start(ap, szSqlStmt);
  rc_t rc = rcOciStmtVa(oNew, rSpec, szSqlStmt, &ap);
  va_end(ap);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vOverlapBatches(cOciStmt* oObj, tTakeBatchFnc rcTakeBatch, tReadBatchFnc rcReadBatch) {
  assert(oObj != nullptr && rcTakeBatch != nullptr && rcReadBatch != nullptr && oObj->rcOnRepeatAction != nullptr &&
         "per-row mode");
  oObj->rcTakeBatch = rcTakeBatch;
  oObj->rcReadBatch = rcReadBatch;
}

rc_t rcExecAndFetchParsed(cOciStmt* oObj) {
  assert(oObj != nullptr);
  if (!bContinue(oObj)) return kRcOk;
  rc_t rc = rcExecDefineAndFetch(oObj);
  if (rc != kRcOk) {
    QM_ABEND();
    vCatch(oObj, rc);
  }
  return rc;
}

void vOciStmt(cOciStmt** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cOciStmt* o = *oObj;
  if (o->stmtp != nullptr) vHandleFree(o->stmtp, OCI_HTYPE_STMT);
  vDesc(&o->oDesc);
  vDefine(&o->oDefine);
  vBind(&o->oBind);
  if (o->szSqlStmt != nullptr) vFreeCnt(o->oMalloc, o->szSqlStmt);
  vHandleFree(&o->envhp, &o->oOciErr);
  vFreeRecord(oObj);
}

rc_t rcStmtTypeOf(const char* szText, uint32_t iText, uint16_t* piType) {
  assert(szText != nullptr && piType != nullptr && "szText, piType");
  OCIEnv* envhp = nullptr;
  cOciErr* oOciErr = nullptr;
  OCIStmt* stmtp = nullptr;
  ub2 iType = OCI_STMT_UNKNOWN;
  rc_t rc = rcCreateEnv(&envhp, &oOciErr, OCI_OBJECT);
  if (rc == kRcOk) rc = rcHandleAlloc(reinterpret_cast<void**>(&stmtp), OCI_HTYPE_STMT, oOciErr);
  if (rc == kRcOk) rc = rcStmtPrepare(stmtp, oOciErr, szText, iText);
  if (rc == kRcOk) rc = rcAttrGet(stmtp, OCI_HTYPE_STMT, &iType, nullptr, OCI_ATTR_STMT_TYPE, oOciErr);
  *piType = iType;
  vHandleFree(stmtp, OCI_HTYPE_STMT);
  vHandleFree(&envhp, &oOciErr);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcLobFileGetName(cOciStmt* oObj, OCILobLocator* locp, char* szDir, ub2* iDir, char* szFile,
                      ub2* iFile) {
  assert(oObj != nullptr && locp != nullptr && szDir && iDir && szFile && iFile);
  boolean bExists = 0;
  rc_t rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                         gOci.OCILobFileExists(oObj->svchp, oObj->oOciErr->errhp, locp, &bExists));
  if (rc != kRcOk) {
    iPrintSafeConsole(oObj->oSingleton, "%s",
                      "\n環境変数 SRC_USER へ設定されたユーザへディレクトリ・オブジェクトへの READ \n"
                      "権限が付与されていることを確認してください。権限が与えられていない場合は\n"
                      "grant read on directory ディレクトリ・オブジェクト名 to ユーザ名\n"
                      "を実行して権限を付与して下さい。\n");
  } else if (bExists) {
    rc = rcLobFileNameOf(oObj, locp, szDir, iDir, szFile, iFile);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcLobFileNameOf(cOciStmt* oObj, OCILobLocator* locp, char* szDir, ub2* iDir, char* szFile,
                     ub2* iFile) {
  assert(oObj != nullptr && locp != nullptr && szDir && iDir && szFile && iFile);
  rc_t rc = QM_CHECK_OCI(oObj->oOciErr, nullptr,
                         gOci.OCILobFileGetName(oObj->envhp, oObj->oOciErr->errhp, locp,
                                                reinterpret_cast<OraText*>(szDir), iDir,
                                                reinterpret_cast<OraText*>(szFile), iFile));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
