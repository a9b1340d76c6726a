/*
** CreateFile and its companions on open(2), flock(2), pread/pwrite and statx
** (see pfFile.h for the choices).
*/
#include "platform/pfFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/pfError.h"

namespace pf {
namespace {

// Sets the last error to a Windows number and returns false; the failed
// call is the caller's (the platform function that wraps the system call).
bool bFail(uint32_t uCode, const char* szCall = __builtin_FUNCTION()) {
  vSetLastError(uCode, szCall);
  return false;
}

bool bFailErrno(const char* szCall = __builtin_FUNCTION()) {
  uSetLastErrorFromErrno(errno, szCall);
  return false;
}

// The armed fault and its counters (see the seam in pfFile.h).
struct tFaultState {
  tFileFault rFault;
  std::atomic<uint64_t> aiSeen[kFaultKinds];
  std::atomic<bool> bFired;
};
#ifdef QM_FILE_FAULTS
std::atomic<tFaultState*> gpFault{nullptr};

const char* const kFaultNames[kFaultKinds] = {"write", "sync", "rename", "open"};

// Counts one call of uKind on fd (-1: no descriptor) and tells whether it
// is the one to fail; errno is set then.
bool bFaultSlow(tFaultState* p, uint32_t uKind, int fd) {
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) return false;
  if (p->rFault.uKind != uKind) return false;
  uint64_t iSeen = p->aiSeen[uKind].fetch_add(1) + 1;
  if (p->rFault.bOnward ? iSeen < p->rFault.iNth : iSeen != p->rFault.iNth) return false;
  p->bFired.store(true);
  char sz[96];
  int n = snprintf(sz, sizeof sz, "file fault: %s %llu failed with errno %d\n", kFaultNames[uKind],
                   static_cast<unsigned long long>(p->rFault.iNth), p->rFault.iErrno);
  if (n > 0 && write(2, sz, static_cast<size_t>(n)) < 0) {
    // Standard error is gone: the failure itself still happens.
  }
  errno = p->rFault.iErrno;
  return true;
}

// One predictable branch while no fault is armed.
inline bool bFault(uint32_t uKind, int fd) {
  tFaultState* p = gpFault.load(std::memory_order_acquire);
  if (p == nullptr) [[likely]]
    return false;
  return bFaultSlow(p, uKind, fd);
}
#else
constexpr bool bFault(uint32_t, int) { return false; }
#endif

// Reads a small decimal number from a sysfs file; 0 when it cannot.
uint32_t uReadSysNumber(const std::string& sPath) {
  int fd = open(sPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char sz[32];
  ssize_t n = read(fd, sz, sizeof sz - 1);
  close(fd);
  if (n <= 0) return 0;
  sz[n] = '\0';
  return static_cast<uint32_t>(strtoul(sz, nullptr, 10));
}

}  // namespace

int iCreateFile(const char* szPath, uint32_t uAccess, uint32_t uShare, uint32_t uDisposition,
                bool bDirect) {
  bool bRead = (uAccess & kGenericRead) != 0;
  bool bWrite = (uAccess & kGenericWrite) != 0;
  int iFlags = O_CLOEXEC | (bWrite ? (bRead ? O_RDWR : O_WRONLY) : O_RDONLY);
  bool bTruncate = false;
  switch (uDisposition) {
    case kCreateNew: iFlags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: iFlags |= O_CREAT; bTruncate = true; break;
    case kOpenExisting: break;
    case kOpenAlways: iFlags |= O_CREAT; break;
    case kTruncateExisting: bTruncate = true; break;
    default: vSetLastError(kErrInvalidParameter); return -1;
  }
  if (bTruncate && !bWrite) {
    vSetLastError(kErrInvalidParameter);
    return -1;
  }
  if (bDirect) iFlags |= O_DIRECT;

  // A read-only file refuses writing, whoever asks.
  struct stat st;
  if (bWrite && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) &&
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 && uDisposition != kCreateNew) {
    vSetLastError(kErrAccessDenied);
    return -1;
  }

  int fd = -1;
  if (!bFault(kFaultOpen, -1)) {
    do {
      fd = open(szPath, iFlags, 0600);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    uSetLastErrorFromErrno(errno);
    return -1;
  }

  int iLock = bWrite ? LOCK_EX : ((uShare & kShareWrite) != 0 ? 0 : LOCK_SH);
  if (iLock != 0 && S_ISREG((fstat(fd, &st) == 0 ? st.st_mode : 0))) {
    int iRc;
    do {
      iRc = flock(fd, iLock | LOCK_NB);
    } while (iRc != 0 && errno == EINTR);
    if (iRc != 0) {
      int iErr = errno;
      close(fd);
      if (iErr == EWOULDBLOCK) {
        vSetLastError(kErrSharingViolation);
      } else {
        uSetLastErrorFromErrno(iErr);
      }
      return -1;
    }
  }
  // Only a file that holds data is cut: cutting an empty file would still
  // make some file systems (ext4) write it out at close, as for a replaced
  // file.
  if (bTruncate && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
      ftruncate(fd, 0) != 0) {
    int iErr = errno;
    close(fd);
    uSetLastErrorFromErrno(iErr);
    return -1;
  }
  return fd;
}

bool bCloseFile(int fd) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (close(fd) != 0 && errno != EINTR) return bFailErrno();
  return true;
}

bool bWriteAt(int fd, const void* pBuf, size_t iLen, uint64_t iOffset) {
  if (bFault(kFaultWrite, fd)) return bFailErrno();
  const char* p = static_cast<const char*>(pBuf);
  while (iLen > 0) {
    ssize_t n = pwrite(fd, p, iLen, static_cast<off_t>(iOffset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return bFailErrno();
    }
    if (n == 0) return bFail(kErrDiskFull);
    p += n;
    iLen -= static_cast<size_t>(n);
    iOffset += static_cast<uint64_t>(n);
  }
  return true;
}

bool bWriteAll(int fd, const void* pBuf, size_t iLen) {
  if (bFault(kFaultWrite, fd)) return bFailErrno();
  const char* p = static_cast<const char*>(pBuf);
  while (iLen > 0) {
    ssize_t n = write(fd, p, iLen);
    if (n < 0) {
      if (errno == EINTR) continue;
      return bFailErrno();
    }
    if (n == 0) return bFail(kErrDiskFull);
    p += n;
    iLen -= static_cast<size_t>(n);
  }
  return true;
}

bool bReadAt(int fd, void* pBuf, size_t iLen, uint64_t iOffset, size_t* piRead) {
  char* p = static_cast<char*>(pBuf);
  size_t iDone = 0;
  while (iDone < iLen) {
    ssize_t n = pread(fd, p + iDone, iLen - iDone, static_cast<off_t>(iOffset + iDone));
    if (n < 0) {
      if (errno == EINTR) continue;
      *piRead = iDone;
      return bFailErrno();
    }
    if (n == 0) break;
    iDone += static_cast<size_t>(n);
  }
  *piRead = iDone;
  return true;
}

bool bReadSome(int fd, void* pBuf, size_t iLen, size_t* piRead) {
  ssize_t n;
  do {
    n = read(fd, pBuf, iLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *piRead = 0;
    return bFailErrno();
  }
  *piRead = static_cast<size_t>(n);
  return true;
}

bool bSeek(int fd, int64_t iOffset, int iWhence, uint64_t* piNew) {
  off_t iPos = lseek(fd, static_cast<off_t>(iOffset), iWhence);
  if (iPos < 0) return bFailErrno();
  if (piNew != nullptr) *piNew = static_cast<uint64_t>(iPos);
  return true;
}

bool bSetEndOfFile(int fd, uint64_t iSize) {
  struct stat st;
  if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) == iSize) return true;
  int iRc;
  do {
    iRc = ftruncate(fd, static_cast<off_t>(iSize));
  } while (iRc != 0 && errno == EINTR);
  return iRc == 0 ? true : bFailErrno();
}

bool bFileSize(int fd, uint64_t* piSize) {
  struct stat st;
  if (fstat(fd, &st) != 0) return bFailErrno();
  *piSize = static_cast<uint64_t>(st.st_size);
  return true;
}

uint32_t uFileType(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return kFileTypeUnknown;
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return kFileTypeDisk;
  if (S_ISCHR(st.st_mode)) return kFileTypeChar;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return kFileTypePipe;
  return kFileTypeUnknown;
}

uint32_t uSectorSize(const char* szPath) {
  struct stat st;
  if (stat(szPath, &st) != 0) {
    // Not there yet: its directory is on the same volume.
    std::string sDir(szPath);
    size_t iSlash = sDir.find_last_of('/');
    sDir = iSlash == std::string::npos ? "." : (iSlash == 0 ? "/" : sDir.substr(0, iSlash));
    if (stat(sDir.c_str(), &st) != 0) return 512;
  }
  char sz[96];
  snprintf(sz, sizeof sz, "/sys/dev/block/%u:%u/", major(st.st_dev), minor(st.st_dev));
  std::string sBase(sz);
  uint32_t u = uReadSysNumber(sBase + "queue/logical_block_size");
  if (u == 0) u = uReadSysNumber(sBase + "../queue/logical_block_size");  // a partition
  return u != 0 ? u : 512;
}

uint32_t uDirectIoAlign(int fd) {
  struct statx stx;
  if (statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &stx) != 0) return 0;
  if ((stx.stx_mask & STATX_DIOALIGN) == 0) return 0;
  return stx.stx_dio_offset_align;
}

bool bSetDirect(int fd, bool bOn) {
  int iFlags = fcntl(fd, F_GETFL);
  if (iFlags < 0) return bFailErrno();
  iFlags = bOn ? (iFlags | O_DIRECT) : (iFlags & ~O_DIRECT);
  if (fcntl(fd, F_SETFL, iFlags) != 0) return bFailErrno();
  return true;
}

bool bMakeFifo(const char* szPath, bool* pbCreated) {
  *pbCreated = false;
  if (mkfifo(szPath, 0600) == 0) {
    *pbCreated = true;
    return true;
  }
  if (errno != EEXIST) return bFailErrno();
  struct stat st;
  if (lstat(szPath, &st) != 0) return bFailErrno();
  if (!S_ISFIFO(st.st_mode)) return bFail(kErrFileExists);
  return true;
}

int iOpenFifoWriter(const char* szPath, bool (*pfnGoOn)(void*), void* pvCtx) {
  int fd;
  if (pfnGoOn == nullptr) {
    do {
      fd = open(szPath, O_WRONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) uSetLastErrorFromErrno(errno);
    return fd;
  }
  // Without a reader a non-blocking open fails with ENXIO: look again.
  for (;;) {
    fd = open(szPath, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno != ENXIO && errno != EINTR) {
      uSetLastErrorFromErrno(errno);
      return -1;
    }
    if (!pfnGoOn(pvCtx)) {
      vSetLastError(kErrOperationAborted);
      return -1;
    }
    struct timespec ts = {0, 20 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  // Writes wait for room as a blocking open's would.
  int iFlags = fcntl(fd, F_GETFL);
  if (iFlags < 0 || fcntl(fd, F_SETFL, iFlags & ~O_NONBLOCK) != 0) {
    uSetLastErrorFromErrno(errno);
    close(fd);
    return -1;
  }
  return fd;
}

namespace {
void vIgnoreSignalForGood(int iSignal) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(iSignal, &sa, nullptr);
}
}  // namespace

void vIgnoreBrokenPipeSignal() {
  static std::once_flag gOnce;
  std::call_once(gOnce, vIgnoreSignalForGood, SIGPIPE);
}

void vIgnoreFileSizeSignal() {
  static std::once_flag gOnce;
  std::call_once(gOnce, vIgnoreSignalForGood, SIGXFSZ);
}

// ---- plain files, paths and locks ----

int iOpenFile(const char* szPath, uint32_t uHow, uint32_t iMode) {
  int iFlags = O_CLOEXEC;
  bool bRead = (uHow & kOpenRead) != 0, bWrite = (uHow & kOpenWrite) != 0;
  iFlags |= bRead && bWrite ? O_RDWR : bWrite ? O_WRONLY : O_RDONLY;
  if ((uHow & kOpenCreate) != 0) iFlags |= O_CREAT;
  if ((uHow & kOpenTruncate) != 0) iFlags |= O_TRUNC;
  if ((uHow & kOpenAppend) != 0) iFlags |= O_APPEND;
  if ((uHow & kOpenExclusive) != 0) iFlags |= O_EXCL;
  if ((uHow & kOpenNoFollow) != 0) iFlags |= O_NOFOLLOW;
  int fd = -1;
  if (!bFault(kFaultOpen, -1)) {
    do {
      fd = open(szPath, iFlags, static_cast<mode_t>(iMode));
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) {
    uSetLastErrorFromErrno();
    return -1;
  }
  if ((uHow & kOpenSetMode) != 0) bSetFdMode(fd, iMode);  // best effort
  return fd;
}

namespace {
// A stdio stream on fd, which it then owns; fd is closed when none can be
// made.
FILE* pStreamOf(int fd, const char* szStdioMode) {
  FILE* fp = fdopen(fd, szStdioMode);
  if (fp == nullptr) {
    int iErr = errno;
    close(fd);
    errno = iErr;
    uSetLastErrorFromErrno(iErr);
  }
  return fp;
}
}  // namespace

FILE* pOpenFileStream(const char* szPath, uint32_t uHow, uint32_t iMode, const char* szStdioMode) {
  int fd = iOpenFile(szPath, uHow, iMode);
  return fd >= 0 ? pStreamOf(fd, szStdioMode) : nullptr;
}

FILE* pDupStream(int fd, const char* szStdioMode) {
  int iCopy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (iCopy < 0) {
    uSetLastErrorFromErrno();
    return nullptr;
  }
  return pStreamOf(iCopy, szStdioMode);
}

int iStreamFd(FILE* fp) { return fileno_unlocked(fp); }

bool bRemoveFile(const char* szPath) { return unlink(szPath) == 0 || bFailErrno(); }

int iCreateUniqueFile(const std::string& szDir, const std::string& szPrefix, const std::string& szSuffix,
                      uint32_t iMode, std::string* pszPath) {
  static std::atomic<uint32_t> iCounter{0};
  const std::string szBase = szDir.empty() ? std::string() : (szDir.back() == '/' ? szDir : szDir + '/');
  for (int iTry = 0; iTry < 100; ++iTry) {
    uint32_t uRandom = 0;
    if (getrandom(&uRandom, sizeof uRandom, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof uRandom))
      uRandom = static_cast<uint32_t>(time(nullptr)) * 2654435761u + iCounter.load();
    char szUnique[48];
    snprintf(szUnique, sizeof szUnique, "%d_%08x%02x", static_cast<int>(getpid()), uRandom,
             static_cast<unsigned>(iCounter++ & 0xFFu));
    const std::string szPath = szBase + szPrefix + szUnique + szSuffix;
    if (bFault(kFaultOpen, -1)) break;
    int fd;
    do {
      fd = open(szPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(iMode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      *pszPath = szPath;
      return fd;
    }
    if (errno != EEXIST) break;
  }
  uSetLastErrorFromErrno();
  return -1;
}

bool bRenameFile(const char* szFrom, const char* szTo) {
  if (bFault(kFaultRename, -1)) return bFailErrno();
  return rename(szFrom, szTo) == 0 || bFailErrno();
}

bool bSameFile(const char* szA, const char* szB) {
  struct stat a, b;
  return stat(szA, &a) == 0 && stat(szB, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool bSameFileFd(int fd, const char* szPath) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(szPath, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool bPathInfo(const char* szPath, bool bFollowLinks, tPathInfo* pInfo) {
  struct stat st;
  if ((bFollowLinks ? stat(szPath, &st) : lstat(szPath, &st)) != 0) return bFailErrno();
  pInfo->bDirectory = S_ISDIR(st.st_mode);
  pInfo->bRegular = S_ISREG(st.st_mode);
  pInfo->bLink = S_ISLNK(st.st_mode);
  pInfo->bCharOrFifo = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode);
  pInfo->uMode = static_cast<uint32_t>(st.st_mode);
  return true;
}

bool bSetFileMode(const char* szPath, uint32_t iMode) {
  // Opened first, so that the file whose type was checked is the one
  // changed. O_PATH opens a FIFO or a device without touching it.
  int fd = open(szPath, O_PATH | O_CLOEXEC);
  if (fd < 0) return bFailErrno();
  struct stat st;
  bool bOk = fstat(fd, &st) == 0;
  if (bOk && S_ISREG(st.st_mode)) {
    // fchmod takes no O_PATH descriptor; its /proc name does the same.
    char szFd[40];
    snprintf(szFd, sizeof szFd, "/proc/self/fd/%d", fd);
    bOk = chmod(szFd, static_cast<mode_t>(iMode)) == 0;
  }
  int iErr = errno;
  close(fd);
  errno = iErr;
  return bOk || bFailErrno();
}

bool bSetFdMode(int fd, uint32_t iMode) {
  struct stat st;
  if (fstat(fd, &st) != 0) return bFailErrno();
  if (!S_ISREG(st.st_mode)) return true;
  return fchmod(fd, static_cast<mode_t>(iMode)) == 0 || bFailErrno();
}

uint32_t uModeLessUmask(uint32_t iMode) {
  // The kernel shows the umask in /proc/self/status; reading it there leaves
  // the process's mask alone (umask(2) can only be read by setting it).
  char sz[4096];
  uint32_t uMask = 022;
  int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ssize_t n = read(fd, sz, sizeof sz - 1);
    close(fd);
    sz[n > 0 ? n : 0] = '\0';
    const char* p = strstr(sz, "\nUmask:");
    if (p != nullptr) uMask = static_cast<uint32_t>(strtoul(p + 7, nullptr, 8));
  }
  return iMode & ~uMask & 07777u;
}

bool bSyncFile(int fd) {
  if (bFault(kFaultSync, fd)) return bFailErrno();
  int iRc;
  do {
    iRc = fsync(fd);
  } while (iRc != 0 && errno == EINTR);
  // A device that cannot sync (a pipe, some special files) has nothing to
  // lose; only a failed write-back is a failure.
  return iRc == 0 || errno == EINVAL || errno == EROFS || bFailErrno();
}

void vStartWriteBack(int fd, uint64_t iOffset, uint64_t iLen) {
  // The data reaches the device while the writer goes on; errors of the
  // write-back itself are reported by the sync that follows.
  sync_file_range(fd, static_cast<off_t>(iOffset), static_cast<off_t>(iLen), SYNC_FILE_RANGE_WRITE);
}

void vDropWrittenPages(int fd, uint64_t iOffset, uint64_t iLen) {
  posix_fadvise(fd, static_cast<off_t>(iOffset), static_cast<off_t>(iLen), POSIX_FADV_DONTNEED);
}

bool bRealPath(const char* szPath, char* szOut, size_t iSize) {
  char* szReal = realpath(szPath, nullptr);
  if (szReal == nullptr) return bFailErrno();
  size_t n = strlen(szReal);
  bool bFits = n < iSize;
  if (bFits) memcpy(szOut, szReal, n + 1);
  free(szReal);
  if (!bFits) {
    errno = ENAMETOOLONG;
    return bFail(kErrInsufficientBuffer);
  }
  return true;
}

bool bLockFile(int fd, bool bWait) {
  int r;
  while ((r = flock(fd, LOCK_EX | (bWait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
  }
  return r == 0 || bFailErrno();
}

void vUnlockFile(int fd) { flock(fd, LOCK_UN); }

bool bReadSmallFile(const char* szPath, char* szBuf, size_t iSize) {
  int fd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t iUsed = 0;
  while (iUsed + 1 < iSize) {
    ssize_t n = read(fd, szBuf + iUsed, iSize - 1 - iUsed);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    iUsed += static_cast<size_t>(n);
  }
  close(fd);
  szBuf[iUsed] = '\0';
  return true;
}

bool bReadWholeFile(const char* szPath, std::string* pText) {
  int fd = open(szPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char szBuf[4096];
  for (;;) {
    ssize_t n = read(fd, szBuf, sizeof szBuf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pText->append(szBuf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

// ---- test seam ----

bool bSetFileFault(const tFileFault* pFault) {
#ifdef QM_FILE_FAULTS
  if (pFault != nullptr && (pFault->uKind >= kFaultKinds || pFault->iNth == 0 || pFault->iErrno <= 0)) return false;
  // One state serves every arming: arming happens while no other thread
  // uses files.
  static tFaultState gState;
  gpFault.store(nullptr, std::memory_order_release);
  if (pFault == nullptr) return true;
  gState.rFault = *pFault;
  for (auto& i : gState.aiSeen) i.store(0);
  gState.bFired.store(false);
  gpFault.store(&gState, std::memory_order_release);
  return true;
#else
  return false;
#endif
}

bool bFileFaultAt(uint32_t uKind, int fd) { return bFault(uKind, fd); }

bool bFileFaultFired() {
#ifdef QM_FILE_FAULTS
  tFaultState* p = gpFault.load(std::memory_order_acquire);
  return p != nullptr && p->bFired.load();
#else
  return false;
#endif
}

void vArmFileFaultFromEnv() {
#ifdef QM_FILE_FAULTS
  const char* szValue = getenv("QM_FILE_FAULT");
  if (szValue == nullptr || *szValue == '\0') return;
  tFileFault r{kFaultKinds, 0, 0};
  char szKind[16] = "";
  unsigned long long iNth = 0;
  int iErrno = 0, iEnd = 0, iNthEnd = 0;
  bool bParsed = sscanf(szValue, "%15[a-z]:%llu%n", szKind, &iNth, &iNthEnd) == 2;
  if (bParsed && szValue[iNthEnd] == '+') {
    r.bOnward = true;
    ++iNthEnd;
  }
  if (bParsed && szValue[iNthEnd] == ':' && sscanf(szValue + iNthEnd + 1, "%d%n", &iErrno, &iEnd) == 1 &&
      szValue[iNthEnd + 1 + iEnd] == '\0') {
    for (uint32_t u = 0; u < kFaultKinds; ++u) {
      if (strcmp(szKind, kFaultNames[u]) == 0) r.uKind = u;
    }
    r.iNth = iNth;
    r.iErrno = iErrno;
  }
  if (!bSetFileFault(&r)) fprintf(stderr, "QM_FILE_FAULT=%s ignored: KIND:N:ERRNO expected\n", szValue);
#endif
}

}  // namespace pf
