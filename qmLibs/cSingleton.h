/*
** cSingleton: the process object of ulx. Made on first use and shared by all
** threads; it owns the counted allocator, the console lock, the trace file and
** its lock, the ten timing slots, the continue flag that tells all work to
** stop, the code of the first failure a worker caught, and the system
** information. It also carries the two output channels: console lines to gOut
** under the console lock, and trace lines
**   "%04d-%02d-%02d %02d:%02d:%02d.%03d [%04x] [%s] %s"
** (local time, low 16 bits of the thread id, tag, text) to the trace file, or
** to the debugger output while no trace file is open.
**
** Ownership: rcSingleton adds a reference, vSingleton drops one; the object
** lives until the exit-time teardown (vSingletonAtExit, registered by the
** first rcSingleton), which first stops and joins the program's own timer and
** signal threads, then frees the locks, writes the statistics and closes the
** trace.
** Thread-safety: every operation may be called from any thread. A console
** print and a trace line never nest in each other. Preconditions: every
** operation takes a non-null object (asserted).
*/
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/pfEvent.h"
#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/qmBase.h"

struct tTmStats;
struct cSystemInfo;

enum { kNumTmSlots = 10 };

struct cSingleton {
  int32_t iNumRefs;                  // holders; guarded by oRefLock
  std::atomic<uint32_t> iSerial;     // serial numbers of vectors and pools
  cMalloc* oMalloc;                  // the counted allocator
  cCriticalSection* oRefLock;        // guards iNumRefs
  cCriticalSection* oSafeConsole;    // the console lock
  cCriticalSection* oTraceLock;      // guards the trace stream
  tTmStats* rTmStats;                // ten timing slots
  cCriticalSection* oFlagLock;       // orders the writers of the words below (read without it)
  std::atomic<uint32_t> iContinueFlag;     // 1 go on, 0 stop all work
  std::atomic<uint32_t> iCaughtException;  // first caught failure, 0 none
  std::atomic<uint32_t> bStopRequested;    // a stop was asked for before any failure was caught
  pf::tPollEvent oStopEvent;               // set while the continue flag is 0
  cSystemInfo* oSystemInfo;          // read once at creation
  FILE* fpTrace;                     // the trace file, or null
  wchar_t wszTracePath[kMaxPath];
  char szTracePath[kMaxPath];
  int64_t iTracePath;                // bytes of szTracePath
};

// Stores the process object in *oNew (creating it on the first call) and adds
// a reference. Creation failures are reported (abnormal end) and returned.
rc_t rcSingleton(cSingleton** oNew);
// Releases one reference and clears *oObj; a null *oObj only clears it. The
// object stays alive (and usable through other holders) until process exit.
void vSingleton(cSingleton** oObj);
// The exit-time teardown (registered with atexit by the first rcSingleton).
void vSingletonAtExit();

// The next serial number (vectors and pools draw one at creation).
uint32_t iNewSerial(cSingleton* oObj);

// Registers a stop function for one of the program's own threads (timer,
// signal dispatcher); the teardown runs it, and it must stop and join the
// thread, before any lock is freed. vUnregisterOwnThread removes it.
typedef void (*tStopThreadFnc)(void* pvCtx);
void vRegisterOwnThread(tStopThreadFnc fnStop, void* pvCtx);
void vUnregisterOwnThread(tStopThreadFnc fnStop, void* pvCtx);

// Console: formats to gOut under the console lock and flushes before
// leaving it; with a null oObj (no process object yet, or none to be had)
// straight to gOut. Returns the characters written (negative on a write
// error). When gOut is not a terminal, a text that ends in a carriage
// return (a progress line the next one overwrites) is written only up to
// its last line feed: logs and pipes get each progress line once, complete.
int iPrintSafeConsole(cSingleton* oObj, const char* szFmt, ...)
    QM_PRINTF(2, 3);
int iVPrintSafeConsole(cSingleton* oObj, const char* szFmt, va_list ap)
    QM_PRINTF(2, 0);
// The messages every module shares, each written in one place, through
// iPrintSafeConsole (oObj may be null). Each returns its result code.
// "Error - メモリの取得に失敗しました。": 5.
rc_t rcNoMemory(cSingleton* oObj);
// "Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：<iLimit>":
// 26; without iLimit the text ends after "発生しました。".
rc_t rcOverrun(cSingleton* oObj, uint64_t iLimit);
rc_t rcOverrun(cSingleton* oObj);
// "Error - ファイル名が長すぎます。現在の長さは <iLen> です。半角文字 <iMax> 字
// 以内で指定して下さい。<path>": 15. The path is szPath, or szDir, '/'
// and szName.
rc_t rcLongFileName(cSingleton* oObj, size_t iLen, int iMax, const char* szPath);
rc_t rcLongFileName(cSingleton* oObj, size_t iLen, int iMax, const char* szDir, const char* szName);
// "ディレクトリ名の長さが最大長を超えました。<kMaxPath>" (bDir) or
// "ファイル名の長さが最大長を超えました。<kMaxPath>": the program's own
// folder or name does not fit a path; 25.
rc_t rcOwnPathTooLong(cSingleton* oObj, bool bDir);
// The message of every length limit: szName, the first iShow bytes of
// szText, the limit iLimit and the length iFound.
void vPrintTooLong(cSingleton* oObj, int iLimit, int iFound, const char* szName, int iShow,
                   const char* szText);
// The bare texts of the first two, for messages that carry more lines
// (printed as "%s %s" after "Error -").
extern const char kszNoMemoryText[];
extern const char kszOverrunText[];
// Calls rcFnc(arg, the further arguments as a va_list) under the console
// lock; a non-zero result is reported as an abnormal end and returned.
typedef rc_t (*tConsoleFnc)(void* arg, va_list ap);
rc_t rcRunCritSecConsole(cSingleton* oObj, tConsoleFnc rcFnc, void* arg, ...);

// Trace: one line, prefix then the caller's text ("[%s] %s\n" with a tag
// first). Returns the characters written (prefix included).
int iTraceA(cSingleton* oObj, const char* szFmt, ...)
    QM_PRINTF(2, 3);
int iVTraceA(cSingleton* oObj, const char* szFmt, va_list ap)
    QM_PRINTF(2, 0);
// The wide twin: the same prefix, a wide format and arguments; written to
// the trace as UTF-8.
int iTraceW(cSingleton* oObj, const wchar_t* wszFmt, ...);
// The trace line of a signal handler: the same prefix and the text (which
// the caller built as "[tag] ...\n"), written with write(2) to the trace
// file without taking the trace lock; async-signal-safe. Nothing is written
// while no trace file is open (the debugger output is not signal-safe).
void vTraceSignalSafe(cSingleton* oObj, const char* szText);
// Opens the trace file (mode "w" or "a", file mode 0600, close-on-exec) and
// writes the start lines, the environment, the account lines and the
// platform summary. A path of kMaxPath bytes or more: 15; open failure: 6.
rc_t rcBgnTraceA(cSingleton* oObj, const char* szPath, const char* szMode);
// Traces the environment: "ENV" lines, and one "PATH" line per entry of
// PATH (any case).
rc_t rcPrintEnv(cSingleton* oObj);

// Continue flag and caught failure. The getters read without a lock (the
// flag is read at every fetch); the writers run under the flag lock.
uint32_t iGetContinueFlag(cSingleton* oObj);
void vClearContinueFlag(cSingleton* oObj);
// A stop the user asked for (Ctrl-C, a termination request): clears the
// continue flag, and records the request when no failure was caught before
// it, so that the run ends as interrupted whatever the stop then breaks.
void vRequestStop(cSingleton* oObj);
// True when vRequestStop came before any caught failure.
bool bStopRequested(cSingleton* oObj);
// The event that is set while the continue flag is 0: a wait on something
// outside the program (a child process) ends on it when the run stops.
const pf::tPollEvent* pStopEvent(cSingleton* oObj);
// Run under the flag lock: vLockedCall(oObj->oFlagLock, vCatchException,
// oObj, &rc). Records the first non-zero code and clears the continue flag.
void vCatchException(cSingleton* oObj, rc_t* pRc);
uint32_t iGetException(cSingleton* oObj);
// The callback the setter runs under the flag lock.
void vLocalSetContinueFlag(cSingleton* oObj, uint32_t* iValue);

// Timing slot n of the process object: 0, or 35 after the abnormal end.
rc_t rcGlobalTmStart(cSingleton* oObj, uint32_t n);
rc_t rcGlobalTmStop(cSingleton* oObj, uint32_t n);
// The same at a tick the caller read (rcTmStartAt, rcTmStopAt).
rc_t rcGlobalTmStartAt(cSingleton* oObj, uint32_t n, int64_t iTick);
rc_t rcGlobalTmStopAt(cSingleton* oObj, uint32_t n, int64_t iTick);

// Callbacks shared by all modules.
// Byte-wise unsigned comparison of two NUL-terminated texts: -1, 0 or 1.
int iCmpString(const void* a, const void* b);
// The do-nothing callback: 0 (with or without a context argument, for the
// callback slots that pass one).
rc_t rcNoOperation();
rc_t rcNoOperation(void* pvCtx);
