/*
** Async-signal-safe text building, time and writes (see pfSigSafe.h).
*/
#include "platform/pfSigSafe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <cerrno>

namespace pf {
namespace {
std::atomic<long> gUtcOffset{0};  // seconds east of UTC

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm).
void vCivil(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}
}  // namespace

void vSafeReset(tSafeBuf* b) {
  b->n = 0;
  b->sz[0] = '\0';
}

void vSafeAdd(tSafeBuf* b, const char* szText) {
  if (szText == nullptr) szText = "(null)";
  while (*szText != '\0' && b->n + 1 < sizeof b->sz) b->sz[b->n++] = *szText++;
  b->sz[b->n] = '\0';
}

void vSafeAddDec(tSafeBuf* b, int64_t iValue, int iWidth, char cPad) {
  char sz[24];
  int i = sizeof sz - 1;
  sz[i] = '\0';
  bool bNeg = iValue < 0;
  uint64_t u = bNeg ? 0 - static_cast<uint64_t>(iValue) : static_cast<uint64_t>(iValue);
  do {
    sz[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0 && i > 1);
  if (bNeg) sz[--i] = '-';
  for (int iLen = static_cast<int>(sizeof sz - 1) - i; iLen < iWidth && iLen < 20; iLen++) {
    char c[2] = {cPad, '\0'};
    vSafeAdd(b, c);
  }
  vSafeAdd(b, sz + i);
}

void vSafeAddHex(tSafeBuf* b, uint64_t iValue, int iWidth) {
  char sz[20];
  int i = sizeof sz - 1;
  sz[i] = '\0';
  int iDigits = 0;
  do {
    sz[--i] = "0123456789abcdef"[iValue & 0xF];
    iValue >>= 4;
    iDigits++;
  } while ((iValue != 0 || iDigits < iWidth) && i > 0);
  vSafeAdd(b, sz + i);
}

void vSafeAddTime(tSafeBuf* b, const tLocalTime* t) {
  vSafeAddDec(b, t->iYear, 4, '0');
  vSafeAdd(b, "-");
  vSafeAddDec(b, t->iMonth, 2, '0');
  vSafeAdd(b, "-");
  vSafeAddDec(b, t->iDay, 2, '0');
  vSafeAdd(b, " ");
  vSafeAddDec(b, t->iHour, 2, '0');
  vSafeAdd(b, ":");
  vSafeAddDec(b, t->iMinute, 2, '0');
  vSafeAdd(b, ":");
  vSafeAddDec(b, t->iSecond, 2, '0');
}

void vSafeTimeInit() {
  time_t t = time(nullptr);
  struct tm tmLocal;
  localtime_r(&t, &tmLocal);
  gUtcOffset.store(tmLocal.tm_gmtoff);
}

void vSafeLocalTime(tLocalTime* rTime) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  int64_t s = static_cast<int64_t>(ts.tv_sec) + gUtcOffset.load();
  int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  int64_t rem = s - days * 86400;
  vCivil(days, &rTime->iYear, &rTime->iMonth, &rTime->iDay);
  rTime->iHour = static_cast<int>(rem / 3600);
  rTime->iMinute = static_cast<int>(rem % 3600 / 60);
  rTime->iSecond = static_cast<int>(rem % 60);
  rTime->iMilliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  rTime->iDayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

void vSafeWrite(int fd, const char* p, size_t n) {
  int iSaved = errno;
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    n -= static_cast<size_t>(w);
  }
  errno = iSaved;
}

int iSafeMakeDir(const char* szPath) {
  int iSaved = errno;
  int iErr = mkdir(szPath, 0700) != 0 && errno != EEXIST ? errno : 0;
  errno = iSaved;
  return iErr;
}

int iSafeCreateFile(const char* szPath, int* pFd) {
  int iSaved = errno;
  *pFd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int iErr = *pFd < 0 ? errno : 0;
  errno = iSaved;
  return iErr;
}

int iSafeClose(int fd) {
  int iSaved = errno;
  int iErr = close(fd) != 0 ? errno : 0;
  errno = iSaved;
  return iErr;
}

void vSafeCopyFile(const char* szPath, int fd) {
  int iSaved = errno;
  int in = open(szPath, O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    char buf[4096];
    for (;;) {
      ssize_t n = read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      vSafeWrite(fd, buf, static_cast<size_t>(n));
    }
    close(in);
  }
  errno = iSaved;
}

const char* szSafeErrorText(int iErrno) { return strerrordesc_np(iErrno); }

const char* szSafeSignalAbbrev(int iSignal) { return sigabbrev_np(iSignal); }

void vSafeSleepMs(int iMs) {
  int iSaved = errno;
  struct timespec ts = {iMs / 1000, static_cast<long>(iMs % 1000) * 1000 * 1000};
  nanosleep(&ts, nullptr);
  errno = iSaved;
}

}  // namespace pf
