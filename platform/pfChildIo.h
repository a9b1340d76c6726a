/*
** Pipe I/O with a child process (pfProcess.h): writes to its input that
** wait for room beside the child's end, waits for its output that end when
** the child has ended, and reads of what a pipe holds now. A stop event
** (tPollEvent, pfEvent.h) may end every wait early, so that a run that is
** being stopped is not held by a child that neither reads nor writes.
**
** Users: the foundation's child-process files (qmLibs/cFileLocProc) and
** orv's external processes (nsCompo/cExtProc).
**
** Descriptors: the pipe ends are the child's (cChildProcess's getters), set
** non-blocking with bSetNonBlocking or at the start (bNonBlockingReads).
** Thread-safety: as the pipe ends: one writer and one reader per pipe at a
** time; the child may be waited for from several threads at once. Failures
** set the calling thread's last error (pfError.h).
*/
#pragma once
#include <cstddef>
#include <cstdint>

namespace pf {

class cChildProcess;
class tPollEvent;

// Sets O_NONBLOCK on a descriptor. False with the last error.
bool bSetNonBlocking(int fd);

// How a write to the child's input ended.
enum eChildWrite : int {
  kChildWriteDone = 0,     // every byte is in the pipe
  kChildWriteEnded = 1,    // the child has ended (see bEndStops)
  kChildWriteStopped = 2,  // the stop event was set
  kChildWriteFailed = 3,   // the write failed: the last error (109 broken pipe, ...)
};
// Writes n bytes to the child's input iFd (non-blocking), waiting for room
// whenever the pipe is full. The child's end stops the write at once with
// bEndStops (what is left is moot), else only while the pipe takes nothing
// more (a grandchild may still read it). pStop (optional) ends the wait.
// *piWritten (optional) receives the bytes the pipe took.
eChildWrite eWriteToChild(cChildProcess* pChild, int iFd, const void* pBuf, size_t n,
                          const tPollEvent* pStop, bool bEndStops, size_t* piWritten);

// What a wait saw (bits), 0 when the time ran out, -1 on failure (last
// error set).
enum : int {
  kChildPipeReady = 1,  // the pipe can be read: bytes or its end
  kChildEnded = 2,      // the child has ended (it is not reaped)
  kChildStopped = 4,    // the stop event is set
};
// Waits up to iTimeoutMs (-1: without limit) until iFd (-1: none) can be
// read, the child has ended or pStop (optional) is set.
int iWaitChild(cChildProcess* pChild, int iFd, const tPollEvent* pStop, int iTimeoutMs);

// Reads what the pipe holds now into pBuf: the count (> 0), 0 at the pipe's
// end, -1 when nothing is there yet, -2 on failure (last error set).
long iReadAvailable(int fd, void* pBuf, size_t n);
// The bytes waiting in a pipe; -1 with the last error.
int iBytesInPipe(int fd);
// True when the reader of a pipe has gone (or the pipe failed).
bool bPipeReaderGone(int fd);
// Sets the size of a pipe's buffer and returns the size it got (the system
// may round it up or refuse to grow it); -1 with the last error.
int iSetPipeSize(int fd, uint32_t iSize);

}  // namespace pf
