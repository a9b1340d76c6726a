/*
** Child-process files: the cFileLocProc implementation of cFile (see
** cFileLocProc.h), on the platform's child-process pipe I/O
** (platform/pfChildIo.h). The child's output pipes are read without
** blocking into a buffer per stream; a wait for output watches the pipe and
** the child's end together, so a read ends when the child has ended and its
** pipe is empty. Writes to the child wait for room beside its end, so a
** write to a child that has ended fails with 58 instead of blocking.
*/
#include "qmLibs/cFileLocProc.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/pfChildIo.h"
#include "platform/pfCmdLine.h"
#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"
#include "platform/pfProcess.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cEvent.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cThread.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kErr[] = "Error -";
const char kWarn[] = "Warning -";
const char kInfo[] = "Information -";
const char kTag[] = "LocProc";

// Lines of the reader jobs are at most this long (terminator included).
constexpr uint32_t kReaderLine = 1024;
// Grace time before SIGKILL when a child must be ended at close.
constexpr int kGraceMs = 3000;

// True once the child has ended (it is then reaped, and its exit code kept;
// no exit code of a child is kStillActive).
bool bChildEnded(cFileLocProc* o) { return o->oChild->uExitCode() != kStillActive; }

uint32_t uExitCode(cFileLocProc* o) { return o->oChild->uExitCode(); }

// The run is being stopped (Ctrl-C, a termination request, a failure caught
// elsewhere): the child's input is moot, and the close ends the child.
bool bStopping(cFileLocProc* o) { return o->oSingleton != nullptr && iGetContinueFlag(o->oSingleton) == 0; }

// What ends a wait for the child when the run stops.
const pf::tPollEvent* pStop(cFileLocProc* o) {
  return o->oSingleton != nullptr ? pStopEvent(o->oSingleton) : nullptr;
}

// A write while the run stops: the bytes are dropped (the unit that writes
// sees the stop and keeps nothing), traced once.
rc_t rcDropOnStop(cFileLocProc* o) {
  if (!o->bDropped) {
    o->bDropped = 1;
    iTraceA(o->oSingleton, "[%s] %s: the run is stopping; what is left to write is dropped.\n", kTag,
            o->szDisplay);
  }
  return 0;
}

// Reads what the pipe holds now into the stream's buffer. False on a read
// error (the last error set).
bool bFillStream(tLocProcStream* s) {
  if (s->fd < 0 || s->bEof) return true;
  if (s->iStart > 0 && s->iStart + s->iLen == kLocProcStreamBuf) {
    memmove(s->lpBuf, s->lpBuf + s->iStart, s->iLen);
    s->iStart = 0;
  }
  while (s->iStart + s->iLen < kLocProcStreamBuf) {
    long n = pf::iReadAvailable(s->fd, s->lpBuf + s->iStart + s->iLen,
                                kLocProcStreamBuf - s->iStart - s->iLen);
    if (n > 0) {
      s->iLen += static_cast<uint32_t>(n);
      continue;
    }
    if (n == 0) {
      s->bEof = 1;
      return true;
    }
    return n == -1;  // -1: nothing more for now; -2: failed, the last error set
  }
  return true;
}

// Waits until the stream holds bytes (true) or the child has ended and
// nothing is left (false). *pbFailed tells a read error from the end.
bool bWaitForOutput(cFileLocProc* o, tLocProcStream* s, bool* pbFailed) {
  *pbFailed = false;
  for (;;) {
    if (!bFillStream(s)) {
      *pbFailed = true;
      return false;
    }
    if (s->iLen > 0) return true;
    if (bChildEnded(o)) {
      // What the child wrote before it ended is in the pipe by now.
      if (!bFillStream(s)) {
        *pbFailed = true;
        return false;
      }
      return s->iLen > 0;
    }
    int iFd = (s->fd >= 0 && !s->bEof) ? s->fd : -1;
    if (pf::iWaitChild(o->oChild, iFd, nullptr, -1) < 0) {
      *pbFailed = true;
      return false;
    }
  }
}

// One line (at most iSize - 1 bytes, its line feed included) from the
// stream, under the stream's lock; 0 at the end, -1 when the read failed.
int32_t iGetsStream(tLocProcStream* s, uint32_t iSize, char* szBuf) {
  if (iSize < 2) return 0;
  cFileLocProc* o = s->oOwner;
  int32_t iKept = 0;
  vEnterCriticalSection(s->oLock);
  bool bFailed = false;
  if (s->fd >= 0 && bWaitForOutput(o, s, &bFailed)) {
    uint32_t n = s->iLen < iSize - 1 ? s->iLen : iSize - 1;
    const char* p = s->lpBuf + s->iStart;
    const char* pLf = static_cast<const char*>(memchr(p, '\n', n));
    uint32_t iKeep = pLf != nullptr ? static_cast<uint32_t>(pLf - p) + 1 : n;
    memcpy(szBuf, p, iKeep);
    szBuf[iKeep] = '\0';
    s->iStart += iKeep;
    s->iLen -= iKeep;
    if (s->iLen == 0) s->iStart = 0;
    o->iBytes += iKeep;
    iKept = static_cast<int32_t>(iKeep);
  } else if (bFailed) {
    rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szDisplay);
    QM_ABEND_AS("iGetsFile");
    iKept = -1;
  }
  if (iKept <= 0) szBuf[0] = '\0';
  vLeaveCriticalSection(s->oLock);
  return iKept;
}

// The report of a write to a child that has ended.
rc_t rcChildHasEnded(cFileLocProc* o) {
  iPrintSafeConsole(o->oSingleton, "%s プロセスが終了しています。rc=%d\n", kErr,
                    static_cast<int>(uExitCode(o)));
  return kRcChildFailed;
}

// Writes n bytes to the child's input (under the write lock). The write
// waits for room in the pipe, the child's end or the run's stop, whichever
// comes first; a child that has ended while a grandchild still reads the
// pipe is written to.
rc_t rcWriteToChild(cFileLocProc* o, const char* p, size_t n) {
  size_t iWritten = 0;
  pf::eChildWrite e =
      pf::eWriteToChild(o->oChild, o->oChild->iStdinFd(), p, n, pStop(o), false, &iWritten);
  o->iBytes += iWritten;
  if (e == pf::kChildWriteDone) return 0;
  if (bStopping(o)) return rcDropOnStop(o);
  if (e == pf::kChildWriteEnded) return rcChildHasEnded(o);
  // A broken pipe (the child closed its input or ended) or another error.
  rcChkWin32Api(true);
  iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szDisplay);
  return kRcSysCall;
}

// String and byte writes: chunks of at most the format buffer's size, each
// only while the child runs.
rc_t rcWriteChunks(cFileLocProc* o, const char* p, size_t n) {
  rc_t rc = 0;
  vEnterCriticalSection(o->oWriteLock);
  while (n > 0) {
    size_t k = n < kLocProcFmtBuf ? n : kLocProcFmtBuf;
    if (bStopping(o)) {
      rc = rcDropOnStop(o);
      break;
    }
    if (bChildEnded(o)) {
      rc = rcChildHasEnded(o);
      break;
    }
    if ((rc = rcWriteToChild(o, p, k)) != 0) break;
    p += k;
    n -= k;
  }
  vLeaveCriticalSection(o->oWriteLock);
  return rc;
}

// The display text: the command line with every occurrence of the mask
// replaced by asterisks; with display option 1 only the program.
void vMakeDisplay(cFileLocProc* o, const char* szMask, uint32_t iDisplay) {
  memcpy(o->szDisplay, o->szCommandLine, sizeof o->szDisplay);
  size_t iMask = szMask != nullptr ? strlen(szMask) : 0;
  if (iMask > 0) {
    char* p = o->szDisplay;
    while ((p = strstr(p, szMask)) != nullptr) {
      memset(p, '*', iMask);
      p += iMask;
    }
  }
  if (iDisplay == 1) o->szDisplay[strcspn(o->szDisplay, " ")] = '\0';
}

void vFillSlots(cFile* oFile) {
  oFile->rcGetAttrFile = rcGetAttrFileLocProc;
  oFile->rcSetAttrFile = rcSetAttrFileLocProc;
  oFile->lpGetFilename = lpGetFilenameLocProc;
  oFile->iGetFileBytes = iGetFileBytesLocProc;
  oFile->rcSetPointerFile = nullptr;  // a child cannot be moved in
  oFile->rcWriteFile = rcWriteFileLocProc;
  oFile->rcCancelIoFile = rcNoOperation;  // nothing is ever pending
  oFile->iGetsFile = iGetsFileLocProc;
  oFile->rcReadFile = rcReadFileLocProc;
  oFile->rcWaitForFile = rcWaitForFileLocProc;
  oFile->vDestructor = vFileLocProc;
}

// Takes a worker and posts a reader job for one stream.
rc_t rcStartReader(cFileLocProc* o, tLocProcStream* s) {
  rc_t rc = rcEvent(&s->oDone, 1);
  if (rc == 0) {
    void* pvThr = nullptr;
    rc = rcPopPoolItem(o->oThrPool, &pvThr);
    if (rc == 0) {
      s->oThr = static_cast<cThread*>(pvThr);
      rcPostThreadJob(s->oThr, "NORMAL", rcThrCommon, s, rcAsyncComleteCommon, s);
    }
  }
  if (rc != 0) {
    vEvent(&s->oDone);
    QM_ABEND();
  }
  return rc;
}

rc_t rcFormatLine(char* szBuf, size_t iSize, const char* szFmt, ...)
    QM_PRINTF(3, 4);
rc_t rcFormatLine(char* szBuf, size_t iSize, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  int n = vsnprintf(szBuf, iSize, szFmt, ap);
  va_end(ap);
  return (n < 0 || static_cast<size_t>(n) >= iSize) ? kRcOverrun : 0;
}

// Appends n bytes to a byte vector.
rc_t rcAppend(cVector* v, const void* p, uint32_t n) {
  if (n == 0) return 0;
  void* pvCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(v, n, &pvCur);
  if (rc != 0) return rc;
  memcpy(pvCur, p, n);
  vAddNumRowsVector(v, n);
  return 0;
}

// The reader's begin line "[B:date time:display]" or end line "[E:...]".
rc_t rcAppendMark(cFileLocProc* o, cVector* v, bool bEnd) {
  char szDate[32], szTime[32];
  rc_t rc = rcGetDataFormat("yyyy-MM-dd", sizeof szDate, szDate);
  if (rc == 0) rc = rcGetTimeFormat("HH:mm:ss", sizeof szTime, szTime);
  if (rc != 0) return rc;
  char szLine[kMaxCommandLine + 128];
  if (bEnd) {
    rc = rcFormatLine(szLine, sizeof szLine, "%s [E:%s %s:%s]\r\n\r\n", kInfo, szDate, szTime,
                      o->szDisplay);
  } else {
    rc = rcFormatLine(szLine, sizeof szLine, "%s [B:%s %s:%s]\r\n", kInfo, szDate, szTime,
                      o->szDisplay);
  }
  if (rc != 0) return rc;
  return rcAppend(v, szLine, static_cast<uint32_t>(strlen(szLine)));
}

}  // namespace

rc_t rcMakeFileLocProcVa(cFile** oNew, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                         uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog,
                         cPool* oThrPool, const char* szMask, uint32_t iDisplay,
                         const char* szCommandLine, va_list ap) {
  assert(oNew != nullptr && piExitCode != nullptr);
  assert(szCommandLine != nullptr && szCommandLine[0] != '\0');
  rc_t rc = rcGetInstance(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  vFillSlots(*oNew);
  rc = rcFileLocProc(*oNew, piBytes, szTitle, iShow, piExitCode, oStdoutLog, oStderrLog, oThrPool,
                     szMask, iDisplay, szCommandLine, ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcMakeFileLocProcList(cFile** oNew, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                           uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog,
                           cPool* oThrPool, const char* szMask, uint32_t iDisplay,
                           const char* szCommandLine, ...) {
  va_list ap;
  va_start(ap, szCommandLine);
  rc_t rc = rcMakeFileLocProcVa(oNew, piBytes, szTitle, iShow, piExitCode, oStdoutLog, oStderrLog,
                                oThrPool, szMask, iDisplay, szCommandLine, ap);
  va_end(ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcFileLocProc(cFile* oFile, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                   uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog, cPool* oThrPool,
                   const char* szMask, uint32_t iDisplay, const char* szCommandLine, va_list ap) {
  cFileLocProc* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  oFile->oImpl = o;
  o->rOut.fd = -1;
  o->rErr.fd = -1;
  o->rOut.oOwner = o;
  o->rErr.oOwner = o;
  oFile->iFmtLimit = kLocProcFmtBuf;
  o->piBytes = piBytes;
  o->piExitCode = piExitCode;
  o->szTitle = szTitle;
  o->iShow = iShow;
  if ((rc = rcCriticalSection(&o->oWriteLock)) != 0 ||
      (rc = rcCriticalSection(&o->oStdoutLock)) != 0 ||
      (rc = rcCriticalSection(&o->oStderrLock)) != 0) {
    QM_ABEND();
    return rc;
  }
  o->rOut.oLock = o->oStdoutLock;
  o->rErr.oLock = o->oStderrLock;

  int n = vsnprintf(o->szCommandLine, sizeof o->szCommandLine, szCommandLine, ap);
  if (n < 0 || static_cast<uint32_t>(n) > kMaxCommandLine) {
    o->szCommandLine[0] = '\0';
    rcOverrun(o->oSingleton, static_cast<int>(kMaxCommandLine));
    QM_ABEND();
    return kRcOverrun;
  }
  vMakeDisplay(o, szMask, iDisplay);

  // Only the pipes somebody reads: the owner reads standard output when no
  // pool is given, reader jobs read the streams that have a log.
  bool bOutReader = oThrPool != nullptr && oStdoutLog != nullptr;
  bool bErrReader = oThrPool != nullptr && oStderrLog != nullptr;
  pf::tSpawnSpec rSpec;
  pf::vSplitCommandLine(o->szCommandLine, &rSpec.vArgs);
  rSpec.eStdin = pf::kStdioPipe;
  rSpec.eStdout = (oThrPool == nullptr || bOutReader) ? pf::kStdioPipe : pf::kStdioNull;
  rSpec.eStderr = bErrReader ? pf::kStdioPipe : pf::kStdioNull;
  rSpec.bNonBlockingReads = true;
  o->oChild = new (std::nothrow) pf::cChildProcess();
  if (o->oChild == nullptr) {
    rc = rcNoMemory(o->oSingleton);
    QM_ABEND();
    return rc;
  }
  pf::vIgnoreBrokenPipeSignal();
  iTraceA(o->oSingleton, "[%s] %s. Invoking...\n", kTag, o->szDisplay);
  if (o->oChild->uStart(rSpec) != 0) {
    rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s 子プロセスの生成に失敗しました。コマンドライン：%s\n", kErr,
                      o->szDisplay);
    iTraceA(o->oSingleton, "[%s] %s Failed to invoke. \n", kTag, o->szDisplay);
    QM_ABEND();
    return kRcSysCall;
  }
  o->bStarted = 1;
  iTraceA(o->oSingleton, "[%s] %s [%04x:%04x] \n", kTag, o->szDisplay,
          static_cast<unsigned>(o->oChild->iPid()), static_cast<unsigned>(o->oChild->iPid()));
  // Writes poll for room, so they can notice the child's end.
  int fdIn = o->oChild->iStdinFd();
  if (fdIn >= 0) pf::bSetNonBlocking(fdIn);
  o->rOut.fd = o->oChild->iStdoutFd();
  o->rErr.fd = o->oChild->iStderrFd();

  if (oThrPool == nullptr) return 0;
  o->oThrPool = oThrPool;
  o->oStdoutLog = oStdoutLog;
  o->oStderrLog = oStderrLog;
  o->rOut.oLog = oStdoutLog;
  o->rErr.oLog = oStderrLog;
  void* pvThr = nullptr;
  if ((rc = rcEvent(&o->oMonDone, 1)) != 0 || (rc = rcPopPoolItem(oThrPool, &pvThr)) != 0) {
    QM_ABEND();
    return rc;
  }
  o->oMonThr = static_cast<cThread*>(pvThr);
  rcPostThreadJob(o->oMonThr, "HIGHEST", vLocalGetExitCodeProcess, o, rcMonComplete, o);
  if (bOutReader && (rc = rcStartReader(o, &o->rOut)) != 0) {
    QM_ABEND();
    return rc;
  }
  if (bErrReader && (rc = rcStartReader(o, &o->rErr)) != 0) {
    QM_ABEND();
    return rc;
  }
  return 0;
}

rc_t vLocalGetExitCodeProcess(void* pvObj) {
  cFileLocProc* o = static_cast<cFileLocProc*>(pvObj);
  o->bMonRan = 1;
  // The run's stop ends the wait: the close then ends the child, which may
  // never end by itself (a reader that neither reads nor exits).
  int iSeen = pf::iWaitChild(o->oChild, -1, pStop(o), -1);
  if (iSeen > 0 && (iSeen & pf::kChildEnded) == 0) return 0;
  o->oChild->iWait(-1);
  uint32_t iCode = uExitCode(o);
  *o->piExitCode = iCode;
  if (iCode != 0) {
    iPrintSafeConsole(o->oSingleton, "\n%s プロセス %s が異常終了しました。rc=%d (%s-%d)\n", kErr,
                      o->szDisplay, static_cast<int>(iCode), __FILE__, __LINE__);
    QM_ABEND();
  }
  return 0;
}

void rcMonComplete(void* pvObj) {
  cFileLocProc* o = static_cast<cFileLocProc*>(pvObj);
  rcSetEvent(o->oMonDone);
}

rc_t rcThrCommon(void* pvStream) {
  tLocProcStream* s = static_cast<tLocProcStream*>(pvStream);
  cFileLocProc* o = s->oOwner;
  cVector* v = nullptr;
  rc_t rc = rcVector(&v, 1, 8192, 0);
  if (rc == 0) rc = rcAppendMark(o, v, false);
  char szLine[kReaderLine];
  int32_t n;
  // Every line until the child has ended and the pipe is empty; the pipe is
  // drained even when collecting fails, so the child never blocks.
  while ((n = iGetsStream(s, sizeof szLine, szLine)) > 0) {
    if (rc == 0) rc = rcAppend(v, szLine, static_cast<uint32_t>(n));
  }
  if (rc == 0) rc = rcAppendMark(o, v, true);
  if (rc == 0 && s->oLog != nullptr) {
    rc = rcWriteFile(s->oLog, lpGetTableVector(v), iNumRowsVector(v));
  }
  // What was read still reaches the log; a failed read (reported) is the
  // reader's failure.
  if (rc == 0 && n < 0) rc = kRcSysCall;
  vVector(&v);
  if (rc != 0) QM_ABEND();
  return rc;
}

void rcAsyncComleteCommon(void* pvStream) {
  tLocProcStream* s = static_cast<tLocProcStream*>(pvStream);
  cThread* oThr = s->oThr;
  s->oThr = nullptr;
  rcPushPoolItem(s->oOwner->oThrPool, oThr);
  rcSetEvent(s->oDone);
}

rc_t rcGetAttrFileLocProc(void* oImpl, int32_t iAttr, int64_t* piValue) {
  cFileLocProc* o = static_cast<cFileLocProc*>(oImpl);
  switch (iAttr) {
    case kAttrStdoutRead: *piValue = o->rOut.fd; return 0;
    case kAttrStderrRead: *piValue = o->rErr.fd; return 0;
    default: break;
  }
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILELOCPROC %d\n", kWarn, iAttr);
  if (piValue != nullptr) *piValue = o->iAttr;
  return 0;
}

rc_t rcSetAttrFileLocProc(void* oImpl, int32_t iAttr, int64_t iValue) {
  cFileLocProc* o = static_cast<cFileLocProc*>(oImpl);
  switch (iAttr) {
    case kAttrStdoutRead: o->rOut.fd = static_cast<int>(iValue); return 0;
    case kAttrStderrRead: o->rErr.fd = static_cast<int>(iValue); return 0;
    default: break;
  }
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILELOCPROC %d\n", kWarn, iAttr);
  o->iAttr = iValue;
  return 0;
}

const char* lpGetFilenameLocProc(void* oImpl) { return static_cast<cFileLocProc*>(oImpl)->szDisplay; }

uint64_t iGetFileBytesLocProc(void* oImpl) { return static_cast<cFileLocProc*>(oImpl)->iBytes; }

rc_t rcWriteFileLocProc(void* oImpl, const void* sStr, uint32_t iLen) {
  rc_t rc = rcWriteChunks(static_cast<cFileLocProc*>(oImpl), static_cast<const char*>(sStr), iLen);
  if (rc != 0) QM_ABEND();
  return rc;
}

int32_t iGetsFileLocProc(void* oImpl, uint32_t iSize, char* szBuf) {
  return iGetsStream(&static_cast<cFileLocProc*>(oImpl)->rOut, iSize, szBuf);
}

rc_t rcReadFileLocProc(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead) {
  cFileLocProc* o = static_cast<cFileLocProc*>(oImpl);
  tLocProcStream* s = &o->rOut;
  rc_t rc = 0;
  uint32_t n = 0;
  vEnterCriticalSection(s->oLock);
  bool bFailed = false;
  if (s->fd >= 0 && iLen > 0 && bWaitForOutput(o, s, &bFailed)) {
    n = s->iLen < iLen ? s->iLen : iLen;
    memcpy(pBuf, s->lpBuf + s->iStart, n);
    s->iStart += n;
    s->iLen -= n;
    if (s->iLen == 0) s->iStart = 0;
    o->iBytes += n;
  } else if (bFailed) {
    rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szDisplay);
    rc = kRcSysCall;
  }
  vLeaveCriticalSection(s->oLock);
  if (piRead != nullptr) *piRead = n;
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcWaitForFileLocProc(void* oImpl, uint32_t iMs, uint32_t* piResult) {
  cFileLocProc* o = static_cast<cFileLocProc*>(oImpl);
  int iTimeout = iMs == pf::kInfinite ? -1 : (iMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(iMs));
  int n = pf::iWaitChild(o->oChild, -1, nullptr, iTimeout);
  if (n < 0) {
    rc_t rc = rcChkWin32Api(true);
    QM_ABEND();
    return rc;
  }
  if (piResult != nullptr) *piResult = n > 0 ? pf::kWaitObject0 : pf::kWaitTimeout;
  return 0;
}

void vFileLocProc(void** poImpl) {
  cFileLocProc* o = static_cast<cFileLocProc*>(*poImpl);
  *poImpl = nullptr;
  if (o == nullptr) return;
  if (o->oChild != nullptr) o->oChild->vCloseStdin();  // the child sees the end of its input
  if (o->bStarted) {
    if (o->oMonThr != nullptr) {
      rcWaitForEvent(o->oMonDone, pf::kInfinite);
      rcPushPoolItem(o->oThrPool, o->oMonThr);
      o->oMonThr = nullptr;
    } else if (o->oThrPool == nullptr) {
      // Nobody reads from here on: what the child still writes is
      // discarded while it runs to its end.
      vEnterCriticalSection(o->oStdoutLock);
      bool bFailed = false;
      while (bWaitForOutput(o, &o->rOut, &bFailed)) {
        o->rOut.iStart = 0;
        o->rOut.iLen = 0;
      }
      vLeaveCriticalSection(o->oStdoutLock);
      pf::iWaitChild(o->oChild, -1, nullptr, -1);
    }
  }
  if (o->bStarted && !bChildEnded(o)) {
    // The run is stopping (its monitor stopped waiting, or never ran): the
    // child and every process of its group are ended, so that the readers
    // below see the end of its output.
    iTraceA(o->oSingleton, "[%s] %s: the run is stopping; the process group is ended.\n", kTag, o->szDisplay);
    o->oChild->vTerminateGroup(128 + SIGTERM, kGraceMs);
  }
  for (tLocProcStream* s : {&o->rErr, &o->rOut}) {
    if (s->oDone != nullptr) {
      rcWaitForEvent(s->oDone, pf::kInfinite);
      vEvent(&s->oDone);
    }
  }
  if (o->bStarted) {
    o->oChild->iWait(-1);
    *o->piExitCode = uExitCode(o);
  }
  delete o->oChild;  // closes the remaining pipe ends
  vEvent(&o->oMonDone);
  vDeleteCriticalSection(&o->oWriteLock);
  vDeleteCriticalSection(&o->oStdoutLock);
  vDeleteCriticalSection(&o->oStderrLock);
  if (o->piBytes != nullptr) *o->piBytes += o->iBytes;
  vFreeRecord(&o);
}
