/*
** cFileLocProc: the cFile implementation for a child process started with a
** command line. Writes go to the child's standard input, line and byte reads
** come from its standard output, and the child's exit code reaches the
** caller's word when the file is closed. Two ways of use: the credential
** reader starts its tool without a worker pool and reads the output itself;
** the stream locator feeds unload output into a program's standard input and
** gives a "cThread" pool, so that a monitor job watches the child and reader
** jobs collect its standard output and standard error into log files.
**
** Linux: the command line is split into words with the rules of the
** Microsoft C runtime and started with execvp, never through a shell, in a
** process group of its own (platform/pfProcess.h). Our copies of the child's
** pipe ends are closed once it has started, so a child that ends or closes
** its input makes writes fail with a broken pipe (109), which is reported;
** SIGPIPE is ignored. A stream that nobody reads never fills up and blocks
** the child: standard error without a log, and standard output without a
** log when a pool is given (the owner then only writes), go to /dev/null.
** The end of the output is the child's end (its pidfd), not the pipe's, as a
** grandchild may keep the pipe open. A child killed by a signal ends with
** 128 + the signal. Window title and show state have no meaning here.
**
** A stop of the run (the continue flag cleared: Ctrl-C, a termination
** request, a failure caught elsewhere) ends the waits on the child at once:
** a write waiting for room drops what is left (and so does every later
** write: the writer sees the stop and keeps nothing of its output), the
** monitor stops waiting, and the close ends the child with its process
** group (SIGTERM, SIGKILL after a grace time) instead of waiting for it.
**
** Ownership: made by rcMakeFileLocProcVa / rcMakeFileLocProcList (cFile.h),
** released by vFile, which waits for the child and its readers.
** Thread-safety: writes take the write lock, standard-output reads the
** standard-output lock; the reader jobs take their stream's lock per line.
** The owner must not read a stream for which a reader job runs. The byte
** count is atomic (its adders hold different locks).
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/cFile.h"
#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cCriticalSection;
struct cEvent;
struct cThread;
namespace pf {
class cChildProcess;
}

// The longest command line (bytes, after formatting).
constexpr uint32_t kMaxCommandLine = 260;
// The limit of formatted writes (terminator included) and the chunk in which
// writes reach the child, each only while it runs.
constexpr uint32_t kLocProcFmtBuf = 262144;

struct cFileLocProc;

// One of the child's output pipes: what has been read and not yet taken,
// and the reader job that collects it into a log.
constexpr uint32_t kLocProcStreamBuf = 65536;
struct tLocProcStream {
  cFileLocProc* oOwner;
  int fd;                    // the parent's read end, or -1 (no pipe)
  char lpBuf[kLocProcStreamBuf];
  uint32_t iStart;           // first byte not yet taken
  uint32_t iLen;             // bytes held from iStart
  uint32_t bEof;             // every writer of the pipe has closed it
  cCriticalSection* oLock;   // the stream's read lock (the record's)
  cFile* oLog;               // where the reader job writes, or none
  cThread* oThr;             // the reader's worker while it runs
  cEvent* oDone;             // manual reset: set when the reader has finished
};

struct cFileLocProc {
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  char szCommandLine[kMaxCommandLine + 1];
  char szDisplay[kMaxCommandLine + 1];  // the command line, masked (and cut)
  cCriticalSection* oWriteLock;
  cCriticalSection* oStdoutLock;
  cCriticalSection* oStderrLock;
  int64_t iAttr;                        // the word of slots 1 and 2
  const char* szTitle;                  // kept from the caller
  uint32_t iShow;
  pf::cChildProcess* oChild;
  uint32_t bStarted;
  // Bytes written to the child (and read): the writer and both readers add
  // to it under different locks, so the count is atomic.
  std::atomic<uint64_t> iBytes;
  uint64_t* piBytes;
  uint32_t* piExitCode;
  cFile* oStdoutLog;
  cFile* oStderrLog;
  cPool* oThrPool;
  cThread* oMonThr;
  cEvent* oMonDone;                     // manual reset: set by rcMonComplete
  uint32_t bMonRan;                     // the monitor job ran (not skipped)
  uint32_t bDropped;                    // a write was dropped at the run's stop (traced once)
  tLocProcStream rOut;
  tLocProcStream rErr;
};

// The constructor behind the makers.
rc_t rcFileLocProc(cFile* oFile, uint64_t* piBytes, const char* szTitle, uint32_t iShow,
                   uint32_t* piExitCode, cFile* oStdoutLog, cFile* oStderrLog, cPool* oThrPool,
                   const char* szMask, uint32_t iDisplay, const char* szCommandLine, va_list ap)
    QM_PRINTF(11, 0);

// The slots.
rc_t rcGetAttrFileLocProc(void* oImpl, int32_t iAttr, int64_t* piValue);
rc_t rcSetAttrFileLocProc(void* oImpl, int32_t iAttr, int64_t iValue);
const char* lpGetFilenameLocProc(void* oImpl);
uint64_t iGetFileBytesLocProc(void* oImpl);
rc_t rcWriteFileLocProc(void* oImpl, const void* sStr, uint32_t iLen);
int32_t iGetsFileLocProc(void* oImpl, uint32_t iSize, char* szBuf);
rc_t rcReadFileLocProc(void* oImpl, void* pBuf, uint32_t iLen, uint32_t* piRead);
// Waits up to iMs for the child to end; *piResult: 0 ended, 258 time-out.
rc_t rcWaitForFileLocProc(void* oImpl, uint32_t iMs, uint32_t* piResult);
void vFileLocProc(void** poImpl);

// The jobs posted to the worker pool: the monitor and the reader of one
// stream, with their completions.
rc_t vLocalGetExitCodeProcess(void* pvObj);
void rcMonComplete(void* pvObj);
rc_t rcThrCommon(void* pvStream);
void rcAsyncComleteCommon(void* pvStream);
