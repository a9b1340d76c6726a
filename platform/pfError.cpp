/*
** Last-error bookkeeping of the platform layer: errno mapped to Windows error
** numbers, and the message texts for them. Used by every platform call and by
** the failure reporters of qmLibs and nsCompo.
*/
#include "platform/pfError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pf {
namespace {

struct tLastError {
  uint32_t uCode;  // Windows number
  int iErrno;      // errno behind it, or 0
  char szText[512];  // the system's own text when it has no errno, or ""
};
thread_local tLastError gLast = {0, 0, {0}};

struct tMap {
  int iErrno;
  uint32_t uCode;
};
// First match wins in both directions, so the preferred twin of a Windows
// number comes first.
const tMap kMap[] = {
    {ENOENT, kErrFileNotFound},     {ENOTDIR, kErrPathNotFound},
    {EMFILE, kErrTooManyOpenFiles}, {ENFILE, kErrTooManyOpenFiles},
    {EACCES, kErrAccessDenied},     {EPERM, kErrAccessDenied},
    {EROFS, kErrAccessDenied},      {EBADF, kErrInvalidHandle},
    {ENOMEM, kErrNotEnoughMemory},  {EIO, kErrGenFailure},
    {EAGAIN, kErrLockViolation},    {EWOULDBLOCK, kErrLockViolation},
    {ENOSPC, kErrDiskFull},         {EDQUOT, kErrDiskFull},
    {EFBIG, kErrDiskFull},          {EEXIST, kErrFileExists},
    {EINVAL, kErrInvalidParameter}, {EPIPE, kErrBrokenPipe},
    {ENAMETOOLONG, kErrFilenameExcedRange},
    {ENOTEMPTY, kErrDirNotEmpty},   {EBUSY, kErrBusy},
    {EISDIR, kErrDirectory},        {ETIMEDOUT, kErrTimeout},
    {ECANCELED, kErrOperationAborted}, {EINPROGRESS, kErrIoPending},
    {ENOSYS, kErrInvalidFunction},  {ENOTSUP, kErrNotSupported},
    {ENXIO, kErrPipeNotConnected},  {ENODATA, kErrHandleEof},
    {ETXTBSY, kErrSharingViolation}, {EILSEQ, kErrInvalidData},
    {E2BIG, kErrInsufficientBuffer}, {ERANGE, kErrInsufficientBuffer},
    {EFAULT, kErrNoaccess},         {ECHILD, kErrInvalidHandle},
    {ESRCH, kErrInvalidHandle},
};

struct tText {
  uint32_t uCode;
  const char* szText;
};
// Numbers that have no errno twin, with the text the platform gives them.
const tText kTexts[] = {
    {kErrSuccess, "The operation completed successfully."},
    {kErrSharingViolation, "The process cannot access the file because it is being used by another process."},
    {kErrHandleEof, "Reached the end of the file."},
    {kErrNoData, "The pipe is being closed."},
    {kErrMoreData, "More data is available."},
    {kErrWaitTimeout, "The wait operation timed out."},
    {kErrPipeConnected, "There is a process on other end of the pipe."},
    {kErrIoIncomplete, "Overlapped I/O event is not in a signaled state."},
    {kErrModNotFound, "The specified module could not be found."},
    {kErrProcNotFound, "The specified procedure could not be found."},
    {kErrBadExeFormat, "The file is not a valid shared library."},
    {kErrInvalidName, "The filename, directory name, or volume label syntax is incorrect."},
    {kErrAlreadyExists, "Cannot create a file when that file already exists."},
    {kErrEnvvarNotFound, "The system could not find the environment option that was entered."},
    {kErrNoUnicodeTranslation, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {kErrResourceTypeNotFound, "The specified resource type cannot be found in the image file."},
};

int iWinToErrno(uint32_t uCode) {
  for (const tMap& m : kMap)
    if (m.uCode == uCode) return m.iErrno;
  return 0;
}

}  // namespace

uint32_t uErrnoToWin(int iErrno) {
  if (iErrno == 0) return kErrSuccess;
  for (const tMap& m : kMap)
    if (m.iErrno == iErrno) return m.uCode;
  return kErrGenFailure;
}

uint32_t uGetLastError() { return gLast.uCode; }

// The failed call's name: the setters' default argument gives a string
// literal of the compiler's, which lives as long as the program.
thread_local const char* gszCall = "";

void vSetLastError(uint32_t uCode, const char* szCall) {
  gszCall = szCall != nullptr ? szCall : "";
  gLast.uCode = uCode;
  gLast.iErrno = iWinToErrno(uCode);
  gLast.szText[0] = '\0';
}

void vSetLastErrorWithText(uint32_t uCode, const char* szText, const char* szCall) {
  gszCall = szCall != nullptr ? szCall : "";
  gLast.uCode = uCode;
  gLast.iErrno = 0;
  snprintf(gLast.szText, sizeof gLast.szText, "%s", szText != nullptr ? szText : "");
}

uint32_t uSetLastErrorFromErrno(int iErrno, const char* szCall) {
  gszCall = szCall != nullptr ? szCall : "";
  gLast.uCode = uErrnoToWin(iErrno);
  gLast.iErrno = iErrno;
  gLast.szText[0] = '\0';
  return gLast.uCode;
}

uint32_t uSetLastErrorFromErrno(const char* szCall) { return uSetLastErrorFromErrno(errno, szCall); }

const char* szLastErrorCall() { return gszCall; }

const char* szErrorMessage(uint32_t uCode, char* szBuf, size_t iSize) {
  if (szBuf == nullptr || iSize == 0) return szBuf;
  szBuf[0] = '\0';
  if (uCode == gLast.uCode && gLast.szText[0] != '\0') {
    snprintf(szBuf, iSize, "%s", gLast.szText);
    return szBuf;
  }
  // The thread's own errno gives the most precise text for its last error.
  int iErr = (uCode == gLast.uCode && gLast.iErrno != 0) ? gLast.iErrno : 0;
  if (iErr == 0) {
    for (const tText& t : kTexts) {
      if (t.uCode == uCode) {
        snprintf(szBuf, iSize, "%s", t.szText);
        return szBuf;
      }
    }
    iErr = iWinToErrno(uCode);
  }
  if (iErr != 0) {
    char szTmp[256];
    const char* szMsg = strerror_r(iErr, szTmp, sizeof szTmp);  // GNU form
    snprintf(szBuf, iSize, "%s", szMsg);
  }
  return szBuf;
}

}  // namespace pf
