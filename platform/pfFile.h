/*
** Disk files and FIFOs with the behaviour of the Windows file calls the
** programs were written for: CreateFile's access, disposition and share mode,
** positioned writes and reads that report errors as Windows numbers, the
** end-of-file mark, the file type and the volume's sector size. Used by the
** disk, console and named-pipe files of qmLibs (cFileBase, cFileNamedPipe).
** Plain opens, path facts, whole-file locks and small whole-file reads serve
** the other files of both programs (trace, log, lock and report files).
**
** Linux choices:
**   - Files are created with mode 0600: the file family cannot tell which of
**     its files hold passwords (connect scripts do), so none is readable by
**     other users.
**   - A file whose mode has no write bit is refused for writing (error 5),
**     also for root, as Windows refuses a read-only file.
**   - The share mode is an flock lock taken without waiting: write access
**     takes it exclusive, read access that does not share writing takes it
**     shared, read access that shares writing takes none. A conflict is error
**     32 and the file is left as it was (truncation happens after the lock).
**   - No buffering is O_DIRECT; uDirectIoAlign tells whether and how the
**     file system takes it.
** Every descriptor is opened with O_CLOEXEC.
**
** Thread-safety: all functions are reentrant; they set the calling thread's
** last error (pfError.h) when they fail.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pf {

// Access, share and disposition values of CreateFile.
enum : uint32_t {
  kGenericRead = 0x80000000u,
  kGenericWrite = 0x40000000u,
  kShareRead = 0x1u,
  kShareWrite = 0x2u,
  kCreateNew = 1,
  kCreateAlways = 2,
  kOpenExisting = 3,
  kOpenAlways = 4,
  kTruncateExisting = 5,
};

// Windows file types.
enum : uint32_t {
  kFileTypeUnknown = 0,
  kFileTypeDisk = 1,
  kFileTypeChar = 2,
  kFileTypePipe = 3,
};

// Opens or creates szPath as CreateFile does; bDirect adds O_DIRECT. Returns
// the descriptor, or -1 with the last error (2 missing, 80 exists for
// kCreateNew, 5 read-only or denied, 32 sharing conflict, 87 O_DIRECT
// refused, ...).
int iCreateFile(const char* szPath, uint32_t uAccess, uint32_t uShare, uint32_t uDisposition,
                bool bDirect);
// Closes a descriptor; false with the last error.
bool bCloseFile(int fd);

// Writes all iLen bytes at iOffset (retrying short writes). A device that
// takes no more bytes is error 112.
bool bWriteAt(int fd, const void* pBuf, size_t iLen, uint64_t iOffset);
// Writes all iLen bytes at the descriptor's position (pipes, terminals).
bool bWriteAll(int fd, const void* pBuf, size_t iLen);
// Reads up to iLen bytes at iOffset, stopping early only at the end of the
// file; *piRead receives the count.
bool bReadAt(int fd, void* pBuf, size_t iLen, uint64_t iOffset, size_t* piRead);
// One read at the descriptor's position; *piRead receives the count.
bool bReadSome(int fd, void* pBuf, size_t iLen, size_t* piRead);
// Moves the descriptor's position; *piNew (optional) receives it.
bool bSeek(int fd, int64_t iOffset, int iWhence, uint64_t* piNew);
// Sets the end of the file at iSize (shrinking or growing it).
bool bSetEndOfFile(int fd, uint64_t iSize);
// The size of the file.
bool bFileSize(int fd, uint64_t* piSize);

// The Windows type of an open descriptor (kFileTypeDisk for regular files).
uint32_t uFileType(int fd);
// The logical sector size of the device that holds szPath (a file or, when
// it does not exist yet, its directory); 512 when the device does not say.
uint32_t uSectorSize(const char* szPath);
// The offset alignment that O_DIRECT needs on this open file; 0 when the
// file system does not take direct I/O.
uint32_t uDirectIoAlign(int fd);
// Turns O_DIRECT on or off on an open descriptor.
bool bSetDirect(int fd, bool bOn);

// Makes a FIFO at szPath with mode 0600, or reuses an existing FIFO.
// *pbCreated tells whether this call made it. Another kind of file there is
// error 80.
bool bMakeFifo(const char* szPath, bool* pbCreated);
// Opens a FIFO for writing, waiting until the other side has opened it for
// reading. Returns the descriptor or -1 with the last error. With pfnGoOn
// the wait looks for a reader every 20 ms and asks pfnGoOn(pvCtx) in
// between: false ends it with error 995 (the operation was aborted), so
// that a pipe nobody opens does not hold an interrupted run for ever.
int iOpenFifoWriter(const char* szPath, bool (*pfnGoOn)(void*) = nullptr, void* pvCtx = nullptr);

// ---- plain files, paths and locks ----
// Files opened without the share-mode locks above: streams, logs, lock
// files, redirections.

// How iOpenFile opens (bits, like open(2)'s flags).
enum : uint32_t {
  kOpenRead = 0x1,        // read access
  kOpenWrite = 0x2,       // write access (with kOpenRead: both)
  kOpenCreate = 0x4,      // create when missing
  kOpenTruncate = 0x8,    // empty an existing file
  kOpenAppend = 0x10,     // every write at the end
  kOpenExclusive = 0x20,  // with kOpenCreate: refused when it exists
  kOpenSetMode = 0x40,    // an existing regular file gets iMode too (an
                          // older file may have a wider mode); a device or
                          // a FIFO keeps its own
  kOpenNoFollow = 0x80,   // a symbolic link at szPath is refused (ELOOP)
};
// Opens szPath as uHow says; a file it creates gets the permission bits
// iMode (less the umask). Close-on-exec. The descriptor, or -1 with errno
// and the last error set.
int iOpenFile(const char* szPath, uint32_t uHow, uint32_t iMode);
// The same as a stdio stream (szStdioMode as fdopen takes it). Null with
// errno and the last error set.
FILE* pOpenFileStream(const char* szPath, uint32_t uHow, uint32_t iMode, const char* szStdioMode);
// A stdio stream on a copy of fd (close-on-exec, above the standard
// descriptors), for a library that takes streams (curses on the terminal).
// Null with errno and the last error set.
FILE* pDupStream(int fd, const char* szStdioMode);
// The descriptor under a stdio stream; reads no lock, so a signal handler
// may ask too.
int iStreamFd(FILE* fp);
// Removes a file (not a directory). False with errno and the last error.
bool bRemoveFile(const char* szPath);

// What a path names.
struct tPathInfo {
  bool bDirectory;
  bool bRegular;     // a regular file
  bool bLink;        // a symbolic link (only when links are not followed)
  bool bCharOrFifo;  // a character device (/dev/null, a terminal) or a FIFO:
                     // output named by it is written into it, never in its
                     // place
  uint32_t uMode;    // the type and permission bits as stat(2) gives them
};
// bFollowLinks false describes a symbolic link itself. False with errno and
// the last error (2 when nothing is there).
bool bPathInfo(const char* szPath, bool bFollowLinks, tPathInfo* pInfo);
// Sets the permission bits of the regular file szPath (through a link).
// Anything else keeps its mode and the call succeeds: a device or a FIFO
// is shared by the whole machine, and its mode is never ours to change.
// False with errno and the last error.
bool bSetFileMode(const char* szPath, uint32_t iMode);
// The same on an open descriptor.
bool bSetFdMode(int fd, uint32_t iMode);
// iMode less the process's umask: the mode open(2) gives a file it creates
// with iMode (0666 gives the mode of a file without secrets).
uint32_t uModeLessUmask(uint32_t iMode);
// Writes the file's data and size to the device (fsync). False with errno
// and the last error.
bool bSyncFile(int fd);
// Starts writing iLen bytes of fd's file from iOffset to the device without
// waiting for them (a hint: a later bSyncFile then waits for less). Does
// nothing where the system cannot; never fails.
void vStartWriteBack(int fd, uint64_t iOffset, uint64_t iLen);
// Lets the system drop the cached pages of iLen bytes of fd's file from
// iOffset that have reached the device (pages still changed, being written
// or mapped stay), so that their memory serves again at once. A hint; never
// fails.
void vDropWrittenPages(int fd, uint64_t iOffset, uint64_t iLen);
// The absolute path of szPath with every link resolved, into szOut
// (iSize bytes). False with errno when it cannot be resolved or does not fit.
bool bRealPath(const char* szPath, char* szOut, size_t iSize);

// An exclusive lock on a whole open file (flock), advisory: bWait false
// is refused at once when another descriptor holds it. False with errno
// (EWOULDBLOCK: held elsewhere).
bool bLockFile(int fd, bool bWait);
void vUnlockFile(int fd);

// Reads a small file whole (/proc and /sys files): at most iSize - 1 bytes,
// terminated. False when it cannot be opened (szBuf is left alone; the
// last error too, as callers take a missing file for "unknown").
bool bReadSmallFile(const char* szPath, char* szBuf, size_t iSize);
// Reads a file whole into *pText (appended). False as bReadSmallFile.
bool bReadWholeFile(const char* szPath, std::string* pText);

// ---- files that must not be redirected by a planted link ----

// Creates a new file "<szDir>/<szPrefix><unique part><szSuffix>" with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode iMode (less the umask): never an
// existing file, never through a symbolic link, so concurrent runs in one
// directory never share one. szDir empty: the current directory (the name
// has no directory then). Returns the descriptor and the name in *pszPath,
// or -1 with errno and the last error.
int iCreateUniqueFile(const std::string& szDir, const std::string& szPrefix, const std::string& szSuffix,
                      uint32_t iMode, std::string* pszPath);
// Renames a file (rename(2): a link at szTo is replaced, never followed).
// False with errno and the last error (17 across file systems).
bool bRenameFile(const char* szFrom, const char* szTo);
// True when both paths exist and name the same file (device and inode,
// links followed).
bool bSameFile(const char* szA, const char* szB);
// True when the open descriptor and the path name the same file.
bool bSameFileFd(int fd, const char* szPath);

// Ignores SIGPIPE for the whole process (once), so that a write to a pipe
// whose reader has gone fails with EPIPE (error 109) instead of ending the
// process. Children get the default disposition back at exec.
void vIgnoreBrokenPipeSignal();

// Ignores SIGXFSZ for the whole process (once), so that a write past the
// file-size limit (ulimit -f) fails with EFBIG like a full disk, and the
// writer reports it and removes its partial file, instead of the process
// ending at once. Children get the default disposition back at exec.
void vIgnoreFileSizeSignal();

// ---- test seam: injected file faults ----
// A test makes the Nth call of one kind of file operation of this process
// fail with a chosen errno, to reach a failure at an exact point (as a full
// disk would there). Counted per kind from the moment of arming: writes
// (bWriteAt, bWriteAll, bReserveFileSpace) and syncs (bSyncFile, and
// bFlushView of a mapped view) of regular files only (console
// and pipe writes do not count), renames (bRenameFile), opens (iCreateFile,
// iOpenFile, iCreateUniqueFile). The fault fires once (or, onward, at every
// call from the N-th on); the call fails as the
// system call would (errno and the last error set) and a line on standard
// error names it ("file fault: write 3 failed with errno 28").
//
// The seam exists only in builds with QM_FILE_FAULTS (every build type but
// Release): there each of those calls loads one global pointer and branches
// on it; a Release build has neither, and arming it does nothing.
//
// Thread-safety: arming is for start-up (before other threads use files);
// the counting itself is atomic.
enum : uint32_t { kFaultWrite, kFaultSync, kFaultRename, kFaultOpen, kFaultKinds };
struct tFileFault {
  uint32_t uKind;  // kFaultWrite ...
  uint64_t iNth;   // 1: the first call of that kind after arming
  int iErrno;      // the errno the call fails with
  bool bOnward = false;  // every call from the N-th on fails (a disk that stays full)
};
// Arms the fault (a null pFault disarms it). False when the build has no
// seam or the fault is malformed.
bool bSetFileFault(const tFileFault* pFault);
// Whether the armed fault has fired.
bool bFileFaultFired();
// Counts one call of uKind on fd for the seam and tells whether it is the
// one to fail (errno is set then): for the platform's file calls outside
// this file (the space reserved for a mapped view counts as a write).
// Always false without the seam.
bool bFileFaultAt(uint32_t uKind, int fd);
// Reads QM_FILE_FAULT="KIND:N:ERRNO" (KIND write, sync, rename or open;
// "KIND:N+:ERRNO" fails every call from the N-th on) from the environment
// and arms it; a malformed value is named on standard
// error and ignored. Nothing without the variable or the seam. Called once
// at a program's start.
void vArmFileFaultFromEnv();

}  // namespace pf
