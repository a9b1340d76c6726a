/*
** The conventions every module of ulx follows: result codes, the output
** stream gOut, the process-wide error-line word gErrLine and the abnormal-end
** report. Included by every module of qmLibs and ulx.
**
** Result codes: every operation that can fail returns a signed 32-bit code, 0
** on success. A caller that receives a non-zero code reports its own abnormal
** end (QM_ABEND) and returns the same code unchanged, so the first failure's
** code travels up to the main function and becomes the exit code.
**
** Thread-safety: the console and gOut are set once at start-up (gOut
** redirected by FILELOG before any worker runs); gErrLine is atomic;
** vAbnormalEnd may run on any thread.
*/
#pragma once
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdio>

typedef int32_t rc_t;

// Result codes, named by cause.
enum : rc_t {
  kRcOk = 0,
  kRcOciFatal = 1,             // a fatal status of the client library
  kRcBadCombination = 2,       // an option combination the output cannot take
  kRcTooOld = 3,               // client library or system too old or not described
  kRcEnvUnset = 4,             // required environment variable unset; bad window size
  kRcNoMemory = 5,
  kRcOpenFailed = 6,
  kRcWriteFailed = 7,
  kRcOutOfRange = 8,           // value out of range, not a directory, no table selected
  kRcUnsupportedType = 9,      // a column type the unload cannot write
  kRcDeleteFailed = 10,
  kRcNotOffered = 14,          // function or option the server release does not offer
  kRcLongFileName = 15,        // a file name longer than 260 bytes
  kRcExists = 16,              // file or timer exists already
  kRcReadOnly = 17,
  kRcNotFound = 18,            // file, path or timer not found
  kRcRenameFailed = 19,
  kRcTooManyFiles = 20,        // more numbered data files than a unit may make
  kRcBadKeyValue = 21,         // bad key=value definition or bind key
  kRcNestingTooDeep = 23,
  kRcUnterminated = 24,        // unterminated comment or unbalanced parentheses
  kRcOwnPathTooLong = 25,
  kRcOverrun = 26,             // a buffer overrun
  kRcTimingSlot = 35,
  kRcNotComment = 36,
  kRcBadChoice = 41,           // a value outside the cases of a fixed choice
  kRcNoPrivilege = 42,
  kRcBadPrivWord = 43,
  kRcSysCall = 44,             // a failed system call (a "Win32API" failure)
  kRcFlashbackAsSys = 48,
  kRcDialogCancelled = 49,
  kRcIndexRange = 50,
  kRcBadParameter = 51,        // an invalid function parameter or combination
  kRcSegmentType = 52,
  kRcHang = 53,                // exit code of the synchronised pool's hang check
  kRcNotSupported = 56,        // an operation the object does not offer
  kRcChildFailed = 58,         // the credential tool or a child process failed
  kRcWaitRegister = 59,
  kRcInvalidChar = 60,         // invalid character in a name from the environment
  kRcNoSpace = 61,             // not enough disk space
};

// Maximum path length the programs accept (bytes, terminator excluded is 259).
enum { kMaxPath = 260 };

// The output stream for messages to the user: the console (pConsole())
// unless FILELOG redirected it. Null until first use; vEnsureOut() sets it.
extern FILE* gOut;
// Source line of the most recent abnormal end.
extern std::atomic<int32_t> gErrLine;

// The console lines go to standard error from now on: the run writes its
// own output to standard output, which then carries that output alone.
// Called once at start-up, before the first message and any thread.
void vConsoleToStderr();
// The console: standard output, or standard error after vConsoleToStderr.
FILE* pConsole();
// Sets gOut to the console when it is still unset; returns gOut.
FILE* vEnsureOut();
// Whether gOut is the console (no FILELOG log file took the messages).
bool bOutIsConsole();
// Whether progress lines (rewritten in place with a carriage return) are
// shown: only when gOut is the console and that is a terminal. A log file
// or a pipe gets each progress line once, in its final form.
bool bProgressShown();

// Stores iLine in gErrLine and prints "関数 <szFunc>() が異常終了しました。
// (<szFile>-<iLine>)" to gOut. szFunc is the bare function name.
void vAbnormalEnd(const char* szFunc, const char* szFile, int iLine);

// The abnormal-end report of the enclosing function.
#define QM_ABEND() vAbnormalEnd(__func__, __FILE__, __LINE__)
// The same for a named function (callbacks reporting for their owner).
#define QM_ABEND_AS(name) vAbnormalEnd(name, __FILE__, __LINE__)

// Marks a function whose parameter iFmt (counted from 1) is a printf
// format and whose arguments start at iArgs (0 for a va_list): the
// compiler checks each call's arguments against a literal format, and
// with -Wformat-nonliteral refuses a format it cannot see. Every function
// of the programs that takes a printf format carries it.
#define QM_PRINTF(iFmt, iArgs) __attribute__((format(printf, iFmt, iArgs)))
