/*
** Async-signal-safe building blocks for code that runs inside a signal
** handler (the crash report and the fault-signal hooks): a fixed buffer with
** text, decimal and hexadecimal appends, local time without localtime(), and
** a write loop. Nothing here allocates, locks or touches stdio.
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

// Captures the local UTC offset for vSafeLocalTime.
void vSafeTimeInit();
// The local time (with the offset taken by vSafeTimeInit).
void vSafeLocalTime(tLocalTime* rTime);

// Writes all n bytes unless the descriptor fails.
void vSafeWrite(int fd, const char* p, size_t n);

}  // namespace pf
