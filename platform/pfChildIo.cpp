/*
** Pipe I/O with a child process on poll(2) over the pipe, the child's pidfd
** and the stop event's eventfd (see pfChildIo.h).
*/
#include "platform/pfChildIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfProcess.h"

namespace pf {

bool bSetNonBlocking(int fd) {
  // F_SETFL replaces the whole set of status flags, so the current ones are read first and
  // O_NONBLOCK is added to them.
  int iFlags = fcntl(fd, F_GETFL);
  if (iFlags < 0 || fcntl(fd, F_SETFL, iFlags | O_NONBLOCK) != 0) {
    uSetLastErrorFromErrno();
    return false;
  }
  return true;
}

// Writes first and polls only once the pipe reports itself full, so a stop or the child's end is
// noticed only while there is no room. With n = 0 the result is kChildWriteDone, even for a
// negative iFd.
eChildWrite eWriteToChild(cChildProcess* pChild, int iFd, const void* pBuf, size_t n,
                          const tPollEvent* pStop, bool bEndStops, size_t* piWritten) {
  const char* p = static_cast<const char*>(pBuf);
  size_t iDone = 0;
  eChildWrite eResult = kChildWriteDone;
  if (iFd < 0 && n > 0) {
    vSetLastError(kErrInvalidHandle);
    eResult = kChildWriteFailed;
  }
  while (eResult == kChildWriteDone && iDone < n) {
    ssize_t k = write(iFd, p + iDone, n - iDone);
    if (k > 0) {
      iDone += static_cast<size_t>(k);
      continue;
    }
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: wait for room, the child's end or the stop.
      struct pollfd a[3] = {{iFd, POLLOUT, 0},
                            {pChild->iPidFd(), POLLIN, 0},
                            {pStop != nullptr ? pStop->iFd() : -1, POLLIN, 0}};
      // poll skips a negative descriptor and leaves its revents at 0, so without pStop the third
      // entry never fires.
      if (poll(a, 3, -1) < 0) {
        if (errno == EINTR) continue;
        uSetLastErrorFromErrno();
        eResult = kChildWriteFailed;
      } else if ((a[2].revents & POLLIN) != 0) {
        // Tested before the child's end, so the stop wins when both are seen in one poll.
        eResult = kChildWriteStopped;
      } else if ((a[1].revents & POLLIN) != 0 && (bEndStops || (a[0].revents & POLLOUT) == 0)) {
        eResult = kChildWriteEnded;
      }
      // Goes back to the loop condition: a result set above ends the loop, otherwise the write is
      // tried again from iDone.
      continue;
    }
    // A broken pipe (the child closed its input or ended) or another error.
    uSetLastErrorFromErrno(k < 0 ? errno : EPIPE);
    eResult = kChildWriteFailed;
  }
  // Set on every outcome: if 4096 of 10000 bytes went in before a stop, the caller gets 4096.
  if (piWritten != nullptr) *piWritten = iDone;
  return eResult;
}

int iWaitChild(cChildProcess* pChild, int iFd, const tPollEvent* pStop, int iTimeoutMs) {
  using tClock = std::chrono::steady_clock;
  // Fixed once, so that signals interrupting poll cannot stretch the wait: with a limit of 500 ms,
  // an interruption after 200 ms leaves at most 300 for the next round.
  const auto tDeadline = tClock::now() + std::chrono::milliseconds(iTimeoutMs < 0 ? 0 : iTimeoutMs);
  for (;;) {
    int iLeft = -1;
    if (iTimeoutMs >= 0) {
      auto d = std::chrono::duration_cast<std::chrono::milliseconds>(tDeadline - tClock::now()).count();
      iLeft = d < 0 ? 0 : static_cast<int>(d);
    }
    struct pollfd a[3] = {{iFd, POLLIN, 0},
                          {pChild->iPidFd(), POLLIN, 0},
                          {pStop != nullptr ? pStop->iFd() : -1, POLLIN, 0}};
    int r = poll(a, 3, iLeft);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      uSetLastErrorFromErrno();
      return -1;
    }
    int iSeen = 0;
    // A closed pipe may report POLLHUP without POLLIN; it counts as ready so that the caller reads
    // and gets the 0 that marks the end.
    if ((a[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) iSeen |= kChildPipeReady;
    if ((a[1].revents & POLLIN) != 0) iSeen |= kChildEnded;
    if ((a[2].revents & POLLIN) != 0) iSeen |= kChildStopped;
    // Bits can combine: 3 means the child has ended while its pipe still has bytes or its end to
    // read.
    return iSeen;
  }
}

// Relies on O_NONBLOCK: on a blocking descriptor an empty pipe would hold the call instead of
// giving -1.
long iReadAvailable(int fd, void* pBuf, size_t n) {
  for (;;) {
    ssize_t r = read(fd, pBuf, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    uSetLastErrorFromErrno();
    return -2;
  }
}

int iBytesInPipe(int fd) {
  int iWaiting = 0;
  if (ioctl(fd, FIONREAD, &iWaiting) != 0) {
    uSetLastErrorFromErrno();
    return -1;
  }
  return iWaiting;
}

bool bPipeReaderGone(int fd) {
  struct pollfd p = {fd, 0, 0};
  // No events are requested because poll reports POLLERR and POLLHUP regardless; the zero time-out
  // makes this a check without waiting.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

int iSetPipeSize(int fd, uint32_t iSize) {
  fcntl(fd, F_SETPIPE_SZ, static_cast<int>(iSize));  // a refusal keeps the size it has
  // Read back because the size may differ from the request: with 4096-byte pages, asking for 5000
  // gives 8192.
  int iGot = fcntl(fd, F_GETPIPE_SZ);
  if (iGot < 0) uSetLastErrorFromErrno();
  return iGot;
}

}  // namespace pf
