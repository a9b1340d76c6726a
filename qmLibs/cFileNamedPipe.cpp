/*
** Named-pipe files: the cFileNamedPipe implementation of cFile over a FIFO
** (see cFileNamedPipe.h).
*/
#include "qmLibs/cFileNamedPipe.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/pfChildIo.h"
#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kErr[] = "Error -";
const char kWarn[] = "Warning -";
const char kTag[] = "NamedPipe";

// Sleep between looks at a pipe that the reader is still emptying.
constexpr uint32_t kFlushPollMs = 10;

// Writes n bytes (under the lock); a failure is reported with the name.
rc_t rcWriteLocked(cFileNamedPipe* o, const char* p, size_t n) {
  if (o->hPipe < 0) {
    pf::vSetLastError(pf::kErrInvalidHandle);
  } else if (pf::bWriteAll(o->hPipe, p, n)) {
    o->iBytes += n;
    return 0;
  }
  rcChkWin32Api(true);
  iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szPipeName);
  return kRcSysCall;
}

rc_t rcWriteChunks(cFileNamedPipe* o, const char* p, size_t n) {
  rc_t rc = 0;
  vEnterCriticalSection(o->oLock);
  while (n > 0 && rc == 0) {
    size_t k = n < kNamedPipeFmtBuf ? n : kNamedPipeFmtBuf;
    rc = rcWriteLocked(o, p, k);
    p += k;
    n -= k;
  }
  vLeaveCriticalSection(o->oLock);
  return rc;
}

// Reads need the other direction, which a FIFO does not have.
rc_t rcNoReads(cFileNamedPipe* o) {
  iPrintSafeConsole(o->oSingleton, "%s オブジェクトに対して不当な操作が要求されました。\n", kErr);
  return kRcNotSupported;
}

// Waits until the reader has taken everything written, or has gone.
void vFlushPipe(cFileNamedPipe* o) {
  for (;;) {
    if (pf::iBytesInPipe(o->hPipe) <= 0 || pf::bPipeReaderGone(o->hPipe)) return;
    pf::uSleep(kFlushPollMs, true);
  }
}

void vFillSlots(cFile* oFile) {
  oFile->rcGetAttrFile = rcGetAttrFileNamedPipe;
  oFile->rcSetAttrFile = rcSetAttrFileNamedPipe;
  oFile->lpGetFilename = lpGetFilenameNamedPipe;
  oFile->iGetFileBytes = iGetFileBytesNamedPipe;
  oFile->rcSetPointerFile = nullptr;  // a pipe cannot be moved in
  oFile->rcWriteFile = rcWriteFileNamedPipe;
  oFile->rcCancelIoFile = rcNoOperation;  // nothing is ever pending
  oFile->iGetsFile = iGetsFileNamedPipe;
  oFile->rcReadFile = rcReadFileNamedPipe;
  oFile->rcWaitForFile = rcWaitForFileNamedPipe;
  oFile->vDestructor = vFileNamedPipe;
}

}  // namespace

rc_t rcMakeFileNamedPipeVa(cFile** oNew, uint64_t* piBytes, const char* szPipeName, va_list ap) {
  assert(oNew != nullptr && szPipeName != nullptr && szPipeName[0] != '\0');
  rc_t rc = rcGetInstance(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  vFillSlots(*oNew);
  rc = rcFileNamedPipe(*oNew, piBytes, szPipeName, ap);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcFileNamedPipe(cFile* oFile, uint64_t* piBytes, const char* szPipeName, va_list ap) {
  cFileNamedPipe* o = nullptr;
  rc_t rc = rcNewRecord(&o);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  oFile->oImpl = o;
  o->hPipe = -1;
  oFile->iFmtLimit = kNamedPipeFmtBuf;
  o->piBytes = piBytes;
  if ((rc = rcCriticalSection(&o->oLock)) != 0) {
    QM_ABEND();
    return rc;
  }
  int n = vsnprintf(o->szPipeName, sizeof o->szPipeName, szPipeName, ap);
  if (n < 0 || static_cast<uint32_t>(n) > kMaxPipeName) {
    o->szPipeName[0] = '\0';
    rcOverrun(o->oSingleton, static_cast<int>(kMaxPipeName));
    QM_ABEND();
    return kRcOverrun;
  }

  pf::vIgnoreBrokenPipeSignal();
  // The wait for a reader ends when the run is stopped (Ctrl-C, a failure)
  // while it waits; a pipe made after the stop waits as a plain open does.
  // Whether the run goes on is taken before the pipe is made: once the
  // pipe exists, a stop ends the wait.
  struct tWait {
    cSingleton* oS;
    bool bGoing;
  } rWait{o->oSingleton, iGetContinueFlag(o->oSingleton) != 0};
  iTraceA(o->oSingleton, "[%s] %s, Waiting for connection...\n", kTag, o->szPipeName);
  bool bCreated = false;
  if (!pf::bMakeFifo(o->szPipeName, &bCreated)) {
    iTraceA(o->oSingleton, "[%s] Failed to create the %s.\n", kTag, o->szPipeName);
    rc = rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szPipeName);
    QM_ABEND();
    return rc;
  }
  o->bCreated = bCreated ? 1 : 0;
  o->hPipe = pf::iOpenFifoWriter(
      o->szPipeName,
      [](void* pv) {
        const tWait* r = static_cast<const tWait*>(pv);
        return !r->bGoing || iGetContinueFlag(r->oS) != 0;
      },
      &rWait);
  if (o->hPipe < 0 && pf::uGetLastError() == pf::kErrOperationAborted) {
    // The run was stopped while no reader had come: no failure of its own.
    iTraceA(o->oSingleton, "[%s] Stopped waiting for a reader of the %s.\n", kTag, o->szPipeName);
    return kRcSysCall;
  }
  if (o->hPipe < 0) {
    iTraceA(o->oSingleton, "[%s] Failed to accept a connection for the %s.\n", kTag, o->szPipeName);
    rc = rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szPipeName);
    QM_ABEND();
    return rc;
  }
  // The pipe information: byte mode, one instance, the buffer of the pipe.
  int iSize = pf::iSetPipeSize(o->hPipe, kNamedPipeBufSize);
  if (iSize < 0) {
    iTraceA(o->oSingleton, "[%s] Failed to retrieve the information for the %s.\n", kTag,
            o->szPipeName);
    rc = rcChkWin32Api(true);
    QM_ABEND();
    return rc;
  }
  o->iFlags = 0;
  o->iOutBufferSize = static_cast<uint32_t>(iSize);
  o->iInBufferSize = static_cast<uint32_t>(iSize);
  o->iMaxInstances = 1;
  iTraceA(o->oSingleton, "[%s] %s, Accepted.\n", kTag, o->szPipeName);
  return 0;
}

rc_t rcGetAttrFileNamedPipe(void* oImpl, int32_t iAttr, int64_t* piValue) {
  cFileNamedPipe* o = static_cast<cFileNamedPipe*>(oImpl);
  if (iAttr == kAttrPipeHandle) {
    *piValue = o->hPipe;
    return 0;
  }
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILENAMEDPIPE %d\n", kWarn, iAttr);
  if (piValue != nullptr) *piValue = o->iAttr;
  return 0;
}

rc_t rcSetAttrFileNamedPipe(void* oImpl, int32_t iAttr, int64_t iValue) {
  cFileNamedPipe* o = static_cast<cFileNamedPipe*>(oImpl);
  if (iAttr == kAttrPipeHandle) {
    o->hPipe = static_cast<int>(iValue);
    return 0;
  }
  iPrintSafeConsole(o->oSingleton, "%s 未定義の属性: CFILENAMEDPIPE %d\n", kWarn, iAttr);
  o->iAttr = iValue;
  return 0;
}

const char* lpGetFilenameNamedPipe(void* oImpl) {
  return static_cast<cFileNamedPipe*>(oImpl)->szPipeName;
}

uint64_t iGetFileBytesNamedPipe(void* oImpl) { return static_cast<cFileNamedPipe*>(oImpl)->iBytes; }

rc_t rcWriteFileNamedPipe(void* oImpl, const void* sStr, uint32_t iLen) {
  rc_t rc = rcWriteChunks(static_cast<cFileNamedPipe*>(oImpl), static_cast<const char*>(sStr), iLen);
  if (rc != 0) QM_ABEND();
  return rc;
}

int32_t iGetsFileNamedPipe(void* oImpl, uint32_t iSize, char* szBuf) {
  cFileNamedPipe* o = static_cast<cFileNamedPipe*>(oImpl);
  if (iSize >= 1) szBuf[0] = '\0';
  vEnterCriticalSection(o->oLock);
  rcNoReads(o);
  vLeaveCriticalSection(o->oLock);
  QM_ABEND();
  return -1;
}

rc_t rcReadFileNamedPipe(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead) {
  cFileNamedPipe* o = static_cast<cFileNamedPipe*>(oImpl);
  if (piRead != nullptr) *piRead = 0;
  vEnterCriticalSection(o->oLock);
  rc_t rc = rcNoReads(o);
  vLeaveCriticalSection(o->oLock);
  QM_ABEND();
  return rc;
}

rc_t rcWaitForFileNamedPipe(void* oImpl, uint32_t iMs, uint32_t* piResult) {
  uint32_t iRes = pf::uSleep(iMs, true);
  if (piResult != nullptr) *piResult = iRes;
  return 0;
}

void vFileNamedPipe(void** poImpl) {
  cFileNamedPipe* o = static_cast<cFileNamedPipe*>(*poImpl);
  *poImpl = nullptr;
  if (o == nullptr) return;
  if (o->hPipe >= 0) {
    // After an interruption the reader gets everything written before the
    // pipe is closed.
    if (o->oSingleton != nullptr && iGetContinueFlag(o->oSingleton) == 0) vFlushPipe(o);
    if (!pf::bCloseFile(o->hPipe)) {
      rcChkWin32Api(true);
      QM_ABEND_AS("vCloseHandle");
    }
    o->hPipe = -1;
  }
  if (o->bCreated && !pf::bRemoveFile(o->szPipeName)) {
    rcChkWin32Api(true);
    iPrintSafeConsole(o->oSingleton, "%s ファイルの名前：%s\n", kErr, o->szPipeName);
  }
  vDeleteCriticalSection(&o->oLock);
  if (o->piBytes != nullptr) *o->piBytes += o->iBytes;
  vFreeRecord(&o);
}
