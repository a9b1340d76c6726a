/*
** Async-signal-safe building blocks for code that runs inside a signal
** handler (the crash reports and the fault-signal hooks): a fixed buffer with
** text, decimal and hexadecimal appends, local time without localtime(), a
** write loop and the file operations of a report. Nothing here allocates,
** locks or touches stdio.
**
** Thread-safety: reentrant. vSafeTimeInit runs once outside any handler
** (it takes the UTC offset that vSafeLocalTime applies).
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/pfSystem.h"

namespace pf {

struct tSafeBuf {
  char sz[1024];
  size_t n;  // bytes used; sz[n] is always NUL
};

void vSafeReset(tSafeBuf* b);
// Appends as much as fits (the buffer ends in a NUL in every case).
void vSafeAdd(tSafeBuf* b, const char* szText);
// Decimal, right-aligned in iWidth with cPad ('0' or ' ').
void vSafeAddDec(tSafeBuf* b, int64_t iValue, int iWidth = 0, char cPad = ' ');
// Lower-case hexadecimal, zero-padded to iWidth digits.
void vSafeAddHex(tSafeBuf* b, uint64_t iValue, int iWidth = 0);

// Appends "YYYY-MM-DD HH:MM:SS".
void vSafeAddTime(tSafeBuf* b, const tLocalTime* t);

// Captures the local UTC offset for vSafeLocalTime.
void vSafeTimeInit();
// The local time (with the offset taken by vSafeTimeInit).
void vSafeLocalTime(tLocalTime* rTime);

// Writes all n bytes unless the descriptor fails.
void vSafeWrite(int fd, const char* p, size_t n);

// Files of a report written inside a handler. Each returns the errno of a
// failure (0: done) and leaves the thread's errno as it was.
// Makes a directory with mode 0700; one that exists already counts as made.
int iSafeMakeDir(const char* szPath);
// Creates or truncates szPath for writing, mode 0600 (a report holds memory
// contents of the process); *pFd receives the descriptor or -1.
int iSafeCreateFile(const char* szPath, int* pFd);
int iSafeClose(int fd);
// Appends the whole of the file szPath (/proc/self/maps) to fd; a file that
// cannot be read adds nothing.
void vSafeCopyFile(const char* szPath, int fd);
// The system's text of an errno value, or null when it has none.
const char* szSafeErrorText(int iErrno);
// The name of a signal without "SIG" ("SEGV"), or null.
const char* szSafeSignalAbbrev(int iSignal);
// Sleeps iMs milliseconds.
void vSafeSleepMs(int iMs);

}  // namespace pf
