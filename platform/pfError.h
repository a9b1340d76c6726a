/*
** Error numbers of the platform layer. The programs report failed system
** calls with the Windows error numbers their users and scripts know (2 file
** not found, 80 file exists, 109 broken pipe, 112 disk full, ...), so every
** platform call that fails records a "last error" for the calling thread: the
** Windows number mapped from errno, and the errno itself for the message text.
**
** Thread-safety: the last error is per thread; the functions are reentrant.
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

// Windows error numbers the programs test or report by value.
enum : uint32_t {
  kErrSuccess = 0,
  kErrInvalidFunction = 1,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpenFiles = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrNotEnoughMemory = 8,
  kErrInvalidData = 13,
  kErrOutOfMemory = 14,
  kErrNotReady = 21,
  kErrWriteFault = 29,
  kErrReadFault = 30,
  kErrGenFailure = 31,
  kErrSharingViolation = 32,
  kErrLockViolation = 33,
  kErrHandleEof = 38,
  kErrHandleDiskFull = 39,
  kErrNotSupported = 50,
  kErrFileExists = 80,
  kErrInvalidParameter = 87,
  kErrBrokenPipe = 109,
  kErrOpenFailed = 110,
  kErrBufferOverflow = 111,
  kErrDiskFull = 112,
  kErrInsufficientBuffer = 122,
  kErrInvalidName = 123,
  kErrDirNotEmpty = 145,
  kErrBusy = 170,
  kErrEnvvarNotFound = 203,
  kErrAlreadyExists = 183,
  kErrModNotFound = 126,
  kErrProcNotFound = 127,
  kErrBadExeFormat = 193,
  kErrFilenameExcedRange = 206,
  kErrBadPipe = 230,
  kErrPipeBusy = 231,
  kErrNoData = 232,
  kErrPipeNotConnected = 233,
  kErrMoreData = 234,
  kErrWaitTimeout = 258,
  kErrDirectory = 267,
  kErrOperationAborted = 995,
  kErrIoIncomplete = 996,
  kErrIoPending = 997,
  kErrNoaccess = 998,
  kErrPipeConnected = 535,
  kErrNoUnicodeTranslation = 1113,
  kErrTimeout = 1460,
  kErrResourceTypeNotFound = 1813,
};

// Maps an errno value to the nearest Windows error number.
uint32_t uErrnoToWin(int iErrno);

// The calling thread's last error.
uint32_t uGetLastError();
// Each setter also records the name of the function that failed (by
// default its caller, the platform call that wraps the system call), so
// that a failure report can say which call failed (szLastErrorCall).
//
// Sets the calling thread's last error to a Windows number (errno for the
// message is derived from it when it has an errno twin, else kept at 0).
void vSetLastError(uint32_t uCode, const char* szCall = __builtin_FUNCTION());
// Records errno (or the given value) as the calling thread's last error and
// returns the Windows number it maps to.
uint32_t uSetLastErrorFromErrno(int iErrno, const char* szCall = __builtin_FUNCTION());
uint32_t uSetLastErrorFromErrno(const char* szCall = __builtin_FUNCTION());
// Sets the calling thread's last error to a Windows number together with the
// system's own text for it (for failures that have no errno, such as those
// of the dynamic loader); szErrorMessage gives that text while the number
// stays the thread's last error. The text is kept up to 511 bytes.
void vSetLastErrorWithText(uint32_t uCode, const char* szText, const char* szCall = __builtin_FUNCTION());
// The name of the function that recorded the calling thread's last error
// ("" when none was recorded); valid until the thread's next error.
const char* szLastErrorCall();

// The system's message text for a Windows number recorded by this layer:
// strerror of the errno that produced it, or a fixed English text for the
// numbers without an errno twin. Writes at most iSize bytes with a NUL;
// returns szBuf. An unknown number gives "" (the caller prints its own
// "No message." text).
const char* szErrorMessage(uint32_t uCode, char* szBuf, size_t iSize);

}  // namespace pf
