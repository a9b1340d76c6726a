/*
** The process object: creation and release, console and trace output, the
** continue flag and the caught failure, and the exit-time teardown (see
** cSingleton.h).
*/
#include "qmLibs/cSingleton.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>

#include "platform/pfCodePage.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"
#include "platform/pfSigSafe.h"
#include "platform/pfSystem.h"
#include "platform/pfThread.h"
#include "platform/pfTty.h"
#include "platform/pfUtf8.h"
#include "qmLibs/cConnStr.h"
#include "qmLibs/cSystemInfo.h"
#include "qmLibs/qmWin32.h"
#include "qmLibs/tTmStats.h"


namespace {

cSingleton* gInstance = nullptr;
// Serialises creation and the teardown. Recursive: members made during the
// creation (timing vectors) take their own reference to the instance.
std::recursive_mutex gCreateMutex;

// The program's own threads, stopped and joined first by the teardown.
struct tOwnThread {
  tStopThreadFnc fnStop;
  void* pvCtx;
};
enum { kMaxOwnThreads = 32 };
tOwnThread gOwnThreads[kMaxOwnThreads];
int gNumOwnThreads = 0;
std::mutex gOwnThreadsMutex;

// Frees what a failed creation made, in the teardown's order.
void vFreePartial(cSingleton* o) {
  vSystemInfo(&o->oSystemInfo);
  if (o->rTmStats != nullptr) rcTmFinal(&o->rTmStats);
  vDeleteCriticalSection(&o->oRefLock);
  vDeleteCriticalSection(&o->oTraceLock);
  vDeleteCriticalSection(&o->oSafeConsole);
  vDeleteCriticalSection(&o->oFlagLock);
  vMalloc(&o->oMalloc);
  delete o;
}

// Builds the record, visible as the instance while its members are made
// (members that take a reference find it); on failure frees it, clears the
// instance and returns the code.
rc_t rcCreate() {
  cSingleton* o = new (std::nothrow) cSingleton();
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND_AS("rcSingleton");
    return kRcNoMemory;
  }
  gInstance = o;
  rc_t rc = kRcOk;
  do {
    if ((rc = rcMalloc(&o->oMalloc)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcCriticalSection(&o->oRefLock)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcCriticalSection(&o->oSafeConsole)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcCriticalSection(&o->oTraceLock)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcTmInitial(&o->rTmStats, kNumTmSlots)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcCriticalSection(&o->oFlagLock)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
    if ((rc = rcSystemInfo(&o->oSystemInfo)) != kRcOk) { QM_ABEND_AS("rcSingleton"); break; }
  } while (false);
  if (rc != kRcOk) {
    gInstance = nullptr;
    vFreePartial(o);
    return rc;
  }
  o->iContinueFlag.store(1);
  return kRcOk;
}

void vStopOwnThreads() {
  // Stop in reverse order of registration, outside the registry's lock (a
  // stop function unregisters itself).
  for (;;) {
    tOwnThread t;
    {
      std::lock_guard<std::mutex> g(gOwnThreadsMutex);
      if (gNumOwnThreads == 0) return;
      t = gOwnThreads[gNumOwnThreads - 1];
      gNumOwnThreads--;
    }
    t.fnStop(t.pvCtx);
  }
}

// The prefix "%04d-%02d-%02d %02d:%02d:%02d.%03d [%04x] " of a trace line.
int iFormatPrefix(char* szBuf, size_t iSize) {
  pf::tLocalTime t;
  uint32_t uTid = pf::uCurrentThreadId();
  pf::vGetLocalTime(&t);
  return snprintf(szBuf, iSize, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%04x] ", t.iYear,
                  t.iMonth, t.iDay, t.iHour, t.iMinute, t.iSecond, t.iMilliseconds,
                  uTid & 0xFFFFu);
}

// Writes prefix and text of one line; runs under the trace lock when it
// exists. Without a trace stream the two pieces go to the debugger output.
QM_PRINTF(4, 0) int iWriteTraceLine(cSingleton* oObj, const char* szPrefix, int iPrefix, const char* szFmt,
                                    va_list ap) {
  if (oObj->fpTrace != nullptr) {
    int n1 = fputs(szPrefix, oObj->fpTrace) >= 0 ? iPrefix : 0;
    int n2 = vfprintf(oObj->fpTrace, szFmt, ap);
    fflush(oObj->fpTrace);
    return n1 + (n2 > 0 ? n2 : 0);
  }
  pf::vOutputDebugString(szPrefix);
  char szBuf[2048];
  va_list aq;
  va_copy(aq, ap);
  int n = vsnprintf(szBuf, sizeof szBuf, szFmt, aq);
  va_end(aq);
  if (n < 0) return iPrefix;
  if (static_cast<size_t>(n) < sizeof szBuf) {
    pf::vOutputDebugString(szBuf);
    return iPrefix + n;
  }
  // A text longer than the buffer goes out whole from the heap.
  char* szLong = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (szLong == nullptr) {
    pf::vOutputDebugString(szBuf);  // what fits is better than nothing
    return iPrefix + static_cast<int>(sizeof szBuf - 1);
  }
  vsnprintf(szLong, static_cast<size_t>(n) + 1, szFmt, ap);
  pf::vOutputDebugString(szLong);
  free(szLong);
  return iPrefix + n;
}

}  // namespace

rc_t rcSingleton(cSingleton** oNew) {
  assert(oNew != nullptr && "oNew");
  {
    std::lock_guard<std::recursive_mutex> g(gCreateMutex);
    if (gInstance == nullptr) {
      static bool bAtExit = false;
      if (!bAtExit) {
        atexit(vSingletonAtExit);
        bAtExit = true;
      }
      rc_t rc = rcCreate();
      if (rc != kRcOk) {
        *oNew = nullptr;
        return rc;
      }
    }
    *oNew = gInstance;
  }
  vEnterCriticalSection((*oNew)->oRefLock);
  (*oNew)->iNumRefs++;
  vLeaveCriticalSection((*oNew)->oRefLock);
  return kRcOk;
}

void vSingleton(cSingleton** oObj) {
  assert(oObj != nullptr && "oObj");
  cSingleton* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  vEnterCriticalSection(o->oRefLock);
  o->iNumRefs--;
  assert(o->iNumRefs >= 0 && "oObj->iNumRefs >= 0");
  vLeaveCriticalSection(o->oRefLock);
}

void vSingletonAtExit() {
  // Our own threads trace and take the locks below: stop them first.
  vStopOwnThreads();
  std::lock_guard<std::recursive_mutex> g(gCreateMutex);
  cSingleton* o = gInstance;
  if (o == nullptr) return;
  vSystemInfo(&o->oSystemInfo);
  if (o->rTmStats != nullptr) {
    vShowDetailsTmStats(o->rTmStats);
    rcTmFinal(&o->rTmStats);
  }
  vDeleteCriticalSection(&o->oRefLock);
  vDeleteCriticalSection(&o->oTraceLock);
  vDeleteCriticalSection(&o->oSafeConsole);
  vDeleteCriticalSection(&o->oFlagLock);
  if (o->oMalloc != nullptr) {
    vShowStatsMalloc(o->oMalloc, o);
    vMalloc(&o->oMalloc);
  }
  if (o->iNumRefs != 0) {
    iTraceA(o, "[%s] vSingleton and rcSingleton are not in equilibrium. iNumRefs = %d \n",
            "Tracing", o->iNumRefs);
  }
  if (o->fpTrace != nullptr) {
    iTraceA(o, "[%s] End. \n", "Tracing");
    fclose(o->fpTrace);
    o->fpTrace = nullptr;
  }
  delete o;
  gInstance = nullptr;
}

uint32_t iNewSerial(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->iSerial.fetch_add(1) + 1;
}

void vRegisterOwnThread(tStopThreadFnc fnStop, void* pvCtx) {
  assert(fnStop != nullptr && "fnStop");
  std::lock_guard<std::mutex> g(gOwnThreadsMutex);
  assert(gNumOwnThreads < kMaxOwnThreads && "gNumOwnThreads < kMaxOwnThreads");
  if (gNumOwnThreads < kMaxOwnThreads) gOwnThreads[gNumOwnThreads++] = {fnStop, pvCtx};
}

void vUnregisterOwnThread(tStopThreadFnc fnStop, void* pvCtx) {
  std::lock_guard<std::mutex> g(gOwnThreadsMutex);
  for (int i = 0; i < gNumOwnThreads; i++) {
    if (gOwnThreads[i].fnStop == fnStop && gOwnThreads[i].pvCtx == pvCtx) {
      for (int j = i + 1; j < gNumOwnThreads; j++) gOwnThreads[j - 1] = gOwnThreads[j];
      gNumOwnThreads--;
      return;
    }
  }
}

namespace {
size_t iConsoleTextLen(FILE* fp, const char* szText, size_t iLen) {
  // A text that ends in a carriage return is a progress line that the next
  // one overwrites on a terminal. In a log or a pipe only complete lines
  // are kept: the part after the last line feed is left out, so each
  // progress line appears once, as its final (line-feed) form.
  if (iLen == 0 || szText[iLen - 1] != '\r' || pf::bIsTerminal(pf::iStreamFd(fp))) return iLen;
  while (iLen > 0 && szText[iLen - 1] != '\n') iLen--;
  return iLen;
}
}  // namespace

int iVPrintSafeConsole(cSingleton* oObj, const char* szFmt, va_list ap) {
  assert((oObj == nullptr || oObj->oSafeConsole != nullptr) && "oObj->oSafeConsole");
  char szSmall[1024];
  va_list aq;
  va_copy(aq, ap);
  int n = vsnprintf(szSmall, sizeof szSmall, szFmt, aq);
  va_end(aq);
  char* szText = szSmall;
  if (n >= static_cast<int>(sizeof szSmall)) {
    szText = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (szText != nullptr) vsnprintf(szText, static_cast<size_t>(n) + 1, szFmt, ap);
  }
  if (oObj != nullptr) vEnterCriticalSection(oObj->oSafeConsole);
  FILE* fp = vEnsureOut();
  if (n > 0 && szText != nullptr) fwrite(szText, 1, iConsoleTextLen(fp, szText, static_cast<size_t>(n)), fp);
  fflush(fp);
  if (oObj != nullptr) vLeaveCriticalSection(oObj->oSafeConsole);
  if (szText != szSmall) free(szText);
  return n;
}

int iPrintSafeConsole(cSingleton* oObj, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  int n = iVPrintSafeConsole(oObj, szFmt, ap);
  va_end(ap);
  return n;
}

const char kszNoMemoryText[] = "メモリの取得に失敗しました。";
const char kszOverrunText[] = "バッファ領域のオーバー・ランが発生しました。";

rc_t rcNoMemory(cSingleton* oObj) {
  iPrintSafeConsole(oObj, "%s %s\n", "Error -", kszNoMemoryText);
  return kRcNoMemory;
}

rc_t rcOverrun(cSingleton* oObj, uint64_t iLimit) {
  iPrintSafeConsole(oObj, "%s %s上限バイト数：%" PRIu64 "\n", "Error -", kszOverrunText, iLimit);
  return kRcOverrun;
}

rc_t rcOverrun(cSingleton* oObj) {
  iPrintSafeConsole(oObj, "%s %s\n", "Error -", kszOverrunText);
  return kRcOverrun;
}

rc_t rcLongFileName(cSingleton* oObj, size_t iLen, int iMax, const char* szPath) {
  iPrintSafeConsole(oObj, "%s ファイル名が長すぎます。現在の長さは %zu です。半角文字 %d 字以内で指定して下さい。%s\n",
                    "Error -", iLen, iMax, szPath);
  return kRcLongFileName;
}

rc_t rcLongFileName(cSingleton* oObj, size_t iLen, int iMax, const char* szDir, const char* szName) {
  iPrintSafeConsole(oObj,
                    "%s ファイル名が長すぎます。現在の長さは %zu です。半角文字 %d 字以内で指定して下さい。%s%c%s\n",
                    "Error -", iLen, iMax, szDir, '/', szName);
  return kRcLongFileName;
}

rc_t rcOwnPathTooLong(cSingleton* oObj, bool bDir) {
  if (bDir)
    iPrintSafeConsole(oObj, "ディレクトリ名の長さが最大長を超えました。%d\n", static_cast<int>(kMaxPath));
  else
    iPrintSafeConsole(oObj, "ファイル名の長さが最大長を超えました。%d\n", static_cast<int>(kMaxPath));
  return kRcOwnPathTooLong;
}

void vPrintTooLong(cSingleton* oObj, int iLimit, int iFound, const char* szName, int iShow,
                   const char* szText) {
  iPrintSafeConsole(oObj, "%s 最大長(%d バイト)を超えて %d バイトが入力されました。%s=%.*s\n", "Error -",
                    iLimit, iFound, szName, iShow, szText);
}

rc_t rcRunCritSecConsole(cSingleton* oObj, tConsoleFnc rcFnc, void* arg, ...) {
  assert(oObj != nullptr && "oObj");
  assert(oObj->oSafeConsole != nullptr && "oObj->oSafeConsole");
  assert(rcFnc != nullptr && "rcFnc");
  va_list ap;
  va_start(ap, arg);
  vEnterCriticalSection(oObj->oSafeConsole);
  rc_t rc = rcFnc(arg, ap);
  vLeaveCriticalSection(oObj->oSafeConsole);
  va_end(ap);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

int iVTraceA(cSingleton* oObj, const char* szFmt, va_list ap) {
  assert(oObj != nullptr && "oObj");
  char szPrefix[80];
  int iPrefix = iFormatPrefix(szPrefix, sizeof szPrefix);
  cCriticalSection* oLock = oObj->oTraceLock;
  if (oLock != nullptr) vEnterCriticalSection(oLock);
  int n = iWriteTraceLine(oObj, szPrefix, iPrefix, szFmt, ap);
  if (oLock != nullptr) vLeaveCriticalSection(oLock);
  return n;
}

int iTraceA(cSingleton* oObj, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  int n = iVTraceA(oObj, szFmt, ap);
  va_end(ap);
  return n;
}

void vTraceSignalSafe(cSingleton* oObj, const char* szText) {
  if (oObj == nullptr) return;
  FILE* fp = oObj->fpTrace;
  if (fp == nullptr) return;
  pf::tLocalTime t;
  pf::vSafeLocalTime(&t);
  pf::tSafeBuf b;
  pf::vSafeReset(&b);
  pf::vSafeAddTime(&b, &t);
  pf::vSafeAdd(&b, ".");
  pf::vSafeAddDec(&b, t.iMilliseconds, 3, '0');
  pf::vSafeAdd(&b, " [");
  pf::vSafeAddHex(&b, pf::uCurrentThreadId() & 0xFFFFu, 4);
  pf::vSafeAdd(&b, "] ");
  pf::vSafeAdd(&b, szText);
  pf::vSafeWrite(pf::iStreamFd(fp), b.sz, b.n);
}

int iTraceW(cSingleton* oObj, const wchar_t* wszFmt, ...) {
  assert(oObj != nullptr && "oObj");
  assert(wszFmt != nullptr && "wszFmt");
  // Format wide, then trace the UTF-8 form through the narrow writer.
  size_t iCap = 2048;
  wchar_t* wszBuf = nullptr;
  int n;
  for (;;) {
    wchar_t* wszMore = static_cast<wchar_t*>(realloc(wszBuf, iCap * sizeof(wchar_t)));
    if (wszMore == nullptr) {
      free(wszBuf);
      return 0;
    }
    wszBuf = wszMore;
    va_list ap;
    va_start(ap, wszFmt);
    n = vswprintf(wszBuf, iCap, wszFmt, ap);
    va_end(ap);
    // vswprintf gives -1 both for a short buffer and a bad conversion.
    if (n >= 0 || iCap >= (1u << 24)) break;
    iCap *= 4;
  }
  int iOut = 0;
  if (n >= 0) {
    char* szText = pf::szWideToUtf8(wszBuf);
    if (szText != nullptr) {
      iOut = iTraceA(oObj, "%s", szText);
      free(szText);
    }
  }
  free(wszBuf);
  return iOut;
}

rc_t rcPrintEnv(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  const char* const* ppEnv = pf::ppEnvironment();
  if (ppEnv == nullptr) {
    pf::vSetLastError(pf::kErrInvalidParameter);
    rcChkWin32Api(true);
    QM_ABEND();
    return kRcSysCall;
  }
  for (const char* const* pp = ppEnv; *pp != nullptr; pp++) {
    const char* sz = *pp;
    if (pf::iCompareNoCase(sz, "PATH=", 5) != 0) {
      // A value that holds a connect string is listed with its password
      // masked, as the command line is.
      std::string sEntry = sz;
      size_t iEq = sEntry.find('=');
      if (iEq != std::string::npos) vMaskConnStrsInText(sEntry.data() + iEq + 1);
      iTraceA(oObj, "[%s] %s\n", "ENV", sEntry.c_str());
      continue;
    }
    // One line per entry, empty entries included.
    const char* p = sz + 5;
    for (;;) {
      const char* q = strchr(p, ':');
      size_t n = q != nullptr ? static_cast<size_t>(q - p) : strlen(p);
      iTraceA(oObj, "[%s] %.*s\n", "PATH", static_cast<int>(n), p);
      if (q == nullptr) break;
      p = q + 1;
    }
  }
  return kRcOk;
}

rc_t rcBgnTraceA(cSingleton* oObj, const char* szPath, const char* szMode) {
  assert(oObj != nullptr && "oObj");
  assert(szPath != nullptr && "szPath");
  assert(szMode != nullptr && "szMode");
  size_t iLen = strlen(szPath);
  if (iLen >= kMaxPath) {
    rc_t rc = rcLongFileName(oObj, iLen, kMaxPath - 1, szPath);
    QM_ABEND();
    return rc;
  }
  rc_t rc = kRcOk;
  vEnterCriticalSection(oObj->oTraceLock);
  do {
    oObj->iTracePath = static_cast<int64_t>(iLen);
    memcpy(oObj->szTracePath, szPath, iLen + 1);
    if (!pf::bUtf8ToWide(szPath, iLen, oObj->wszTracePath, kMaxPath)) {
      oObj->wszTracePath[0] = L'\0';  // a path that is not UTF-8 keeps its bytes only
    }
    // The trace may hold secrets of the environment: owner-only, and never
    // inherited by the children we start.
    // An older trace of ours may have a wider mode: it gets 0600 too.
    uint32_t uHow = pf::kOpenWrite | pf::kOpenCreate | pf::kOpenSetMode |
                    (szMode[0] == 'a' ? pf::kOpenAppend : pf::kOpenTruncate);
    FILE* fp = pf::pOpenFileStream(szPath, uHow, 0600, szMode[0] == 'a' ? "a" : "w");
    if (fp == nullptr) {
      FILE* fpOut = vEnsureOut();
      fprintf(fpOut, "%s ファイルのオープンに失敗しました。%s:%s%s", "Error -", szPath, strerror(errno), "\n");
      fflush(fpOut);
      QM_ABEND();
      rc = kRcOpenFailed;
      break;
    }
    oObj->fpTrace = fp;
    iTraceA(oObj, "[%s] Start. PID:%d %s\n", "Tracing", static_cast<int>(pf::uGetCurrentProcessId()), szPath);
    if ((rc = rcPrintEnv(oObj)) != kRcOk) {
      QM_ABEND();
      break;
    }
    if (oObj->oSystemInfo != nullptr) {
      vSystemInfoToTrace(oObj->oSystemInfo, "Command", iTraceCtxA, oObj, 3);
      vSystemInfoToTrace(oObj->oSystemInfo, "Account", iTraceCtxA, oObj, 0);
      vSystemInfoToTrace(oObj->oSystemInfo, "directory", iTraceCtxA, oObj, 2);
      vSystemInfoToTrace(oObj->oSystemInfo, "Platform", iTraceCtxA, oObj, 1);
    }
  } while (false);
  vLeaveCriticalSection(oObj->oTraceLock);
  return rc;
}

namespace {
// The one writer of the continue flag, with its event (flag lock held).
void vSetContinue(cSingleton* oObj, uint32_t iValue) {
  oObj->iContinueFlag.store(iValue);
  if (iValue == 0) {
    oObj->oStopEvent.vSet();
  } else {
    oObj->oStopEvent.vReset();
  }
}

void vLocalRequestStop(cSingleton* oObj, void*) {
  if (oObj->iCaughtException.load() == 0) oObj->bStopRequested.store(1);
  vSetContinue(oObj, 0);
}
}  // namespace

void vLocalSetContinueFlag(cSingleton* oObj, uint32_t* iValue) { vSetContinue(oObj, *iValue); }

uint32_t iGetContinueFlag(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  // Every unit reads the flag at every fetch: a plain atomic read, so that
  // eight units fetching at once never meet on the flag lock (only the
  // writers take it, among themselves).
  return oObj->iContinueFlag.load();
}

void vClearContinueFlag(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  uint32_t iZero = 0;
  vLockedCall(oObj->oFlagLock, vLocalSetContinueFlag, oObj, &iZero);
}

void vRequestStop(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  vLockedCall(oObj->oFlagLock, vLocalRequestStop, oObj, static_cast<void*>(nullptr));
}

bool bStopRequested(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->bStopRequested.load() != 0;
}

const pf::tPollEvent* pStopEvent(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  return &oObj->oStopEvent;
}

void vCatchException(cSingleton* oObj, rc_t* pRc) {
  assert(oObj != nullptr && "oObj");
  assert(pRc != nullptr && "pRc");
  if (oObj->iCaughtException.load() != 0 || *pRc == kRcOk) return;
  // The cause first: a unit that sees the stop without the lock finds it.
  oObj->iCaughtException.store(static_cast<uint32_t>(*pRc));
  vSetContinue(oObj, 0);
  iTraceA(oObj, "[%s] %s\n", "Tracing", "CAUGHT AN (OR MORE) EXCEPTION(S).");
}

uint32_t iGetException(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->iCaughtException.load();
}

// The process object's slots, for the four calls below (each names itself
// in its abnormal-end line).
namespace {
tTmStats** ppGlobalTm(cSingleton* oObj) {
  assert(oObj != nullptr && "oObj");
  assert(oObj->rTmStats != nullptr && "oObj->rTmStats");
  return &oObj->rTmStats;
}
}  // namespace

rc_t rcGlobalTmStart(cSingleton* oObj, uint32_t n) {
  rc_t rc = rcTmStart(ppGlobalTm(oObj), n);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGlobalTmStop(cSingleton* oObj, uint32_t n) {
  rc_t rc = rcTmStop(ppGlobalTm(oObj), n);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGlobalTmStartAt(cSingleton* oObj, uint32_t n, int64_t iTick) {
  rc_t rc = rcTmStartAt(ppGlobalTm(oObj), n, iTick);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGlobalTmStopAt(cSingleton* oObj, uint32_t n, int64_t iTick) {
  rc_t rc = rcTmStopAt(ppGlobalTm(oObj), n, iTick);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

int iCmpString(const void* a, const void* b) {
  int i = strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
  return i < 0 ? -1 : (i > 0 ? 1 : 0);
}

rc_t rcNoOperation() { return kRcOk; }
rc_t rcNoOperation(void*) { return kRcOk; }
