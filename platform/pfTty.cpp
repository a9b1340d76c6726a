/*
** The controlling terminal as an input form (see pfTty.h). Each field is
** read byte by byte in raw mode and edited here, so that the terminal never
** stays without echo: keyboard signals are off while a field is read, and
** the saved mode is put back before the field returns.
*/
#include "platform/pfTty.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"

namespace pf {

namespace {

size_t iSeqLen(unsigned char c) {
  if (c >= 0xF0 && c <= 0xF4) return 4;
  if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
  if (c >= 0xC2) return 2;
  return 1;
}

// Terminal columns of the character that begins at p (wide for the
// three- and four-byte characters of the East Asian scripts).
int iColumns(const unsigned char* p) { return p[0] >= 0xE1 ? 2 : 1; }

}  // namespace

bool bOpenTty(tTty* t) {
  t->bSaved = false;
  t->fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t->fd < 0) {
    uSetLastErrorFromErrno();
    return false;
  }
  // Raw mode for the whole form: no window between two fields in which the
  // line discipline would echo keys typed ahead into the password.
  struct termios raw;
  if (!isatty(t->fd) || tcgetattr(t->fd, &t->rSaved) != 0) {
    uSetLastErrorFromErrno(isatty(t->fd) ? errno : ENOTTY);
    close(t->fd);
    t->fd = -1;
    return false;
  }
  raw = t->rSaved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(t->fd, TCSAFLUSH, &raw) != 0) {
    uSetLastErrorFromErrno();
    close(t->fd);
    t->fd = -1;
    return false;
  }
  t->bSaved = true;
  return true;
}

void vCloseTty(tTty* t) {
  if (t->fd < 0) return;
  if (t->bSaved) tcsetattr(t->fd, TCSANOW, &t->rSaved);
  t->bSaved = false;
  close(t->fd);
  t->fd = -1;
}

void vTtyWrite(tTty* t, const char* szText) {
  if (t->fd >= 0) bWriteAll(t->fd, szText, strlen(szText));
}

int iTtyReadField(tTty* t, bool bEcho, char* szBuf, size_t iCap) {
  if (t->fd < 0 || iCap == 0) {
    vSetLastError(kErrInvalidHandle);
    return kTtyError;
  }
  szBuf[0] = '\0';
  size_t n = 0;          // bytes in szBuf
  size_t iDrop = 0;      // continuation bytes of a refused character
  size_t iPending = 0;   // continuation bytes still due for the last character
  int iResult = kTtyError;
  for (;;) {
    unsigned char c;
    ssize_t r = read(t->fd, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      uSetLastErrorFromErrno();
      iResult = kTtyError;
      break;
    }
    if (r == 0) {  // the terminal hung up
      iResult = kTtyCancelled;
      break;
    }
    if (iDrop > 0 && (c & 0xC0) == 0x80) {
      iDrop--;
      continue;
    }
    iDrop = 0;
    if (iPending > 0 && (c & 0xC0) == 0x80) {
      szBuf[n++] = static_cast<char>(c);
      szBuf[n] = '\0';
      if (--iPending == 0 && bEcho) {
        // echo the character once it is whole
        size_t b = n;
        while (b > 0 && (static_cast<unsigned char>(szBuf[b - 1]) & 0xC0) == 0x80) b--;
        if (b > 0) b--;
        bWriteAll(t->fd, szBuf + b, n - b);
      }
      continue;
    }
    if (iPending > 0) {  // a truncated character: remove its lead bytes
      while (n > 0 && (static_cast<unsigned char>(szBuf[n - 1]) & 0xC0) == 0x80) n--;
      if (n > 0) n--;
      szBuf[n] = '\0';
      iPending = 0;
    }
    if (c == '\r' || c == '\n') {
      iResult = kTtyEntered;
      break;
    }
    if (c == 0x1B || c == 0x03 || (c == 0x04 && n == 0)) {
      iResult = kTtyCancelled;
      break;
    }
    if (c == 0x7F || c == 0x08) {
      if (n == 0) continue;
      size_t b = n - 1;
      while (b > 0 && (static_cast<unsigned char>(szBuf[b]) & 0xC0) == 0x80) b--;
      int w = iColumns(reinterpret_cast<const unsigned char*>(szBuf + b));
      n = b;
      szBuf[n] = '\0';
      if (bEcho)
        for (int i = 0; i < w; i++) bWriteAll(t->fd, "\b \b", 3);
      continue;
    }
    if (c == 0x15) {  // Ctrl-U: clear the field
      if (bEcho) {
        int w = 0;
        for (size_t i = 0; i < n;) {
          w += iColumns(reinterpret_cast<const unsigned char*>(szBuf + i));
          size_t l = iSeqLen(static_cast<unsigned char>(szBuf[i]));
          i += l;
        }
        for (int i = 0; i < w; i++) bWriteAll(t->fd, "\b \b", 3);
      }
      n = 0;
      szBuf[0] = '\0';
      continue;
    }
    if (c < 0x20) continue;  // other control keys do nothing
    size_t l = iSeqLen(c);
    if (n + l > iCap - 1) {  // the field is full: refuse the key
      bWriteAll(t->fd, "\a", 1);
      iDrop = l - 1;
      continue;
    }
    szBuf[n++] = static_cast<char>(c);
    szBuf[n] = '\0';
    if (l > 1) {
      iPending = l - 1;
    } else if (bEcho) {
      bWriteAll(t->fd, reinterpret_cast<const char*>(&c), 1);
    }
  }
  if (iPending > 0) {  // never hand back a split character
    while (n > 0 && (static_cast<unsigned char>(szBuf[n - 1]) & 0xC0) == 0x80) n--;
    if (n > 0) n--;
    szBuf[n] = '\0';
  }
  bWriteAll(t->fd, "\r\n", 2);
  if (iResult != kTtyEntered) {
    memset(szBuf, 0, iCap);  // a cancelled field hands back nothing
  }
  return iResult;
}

bool bTtyWaitKey(tTty* t) {
  if (t->fd < 0) return false;
  char c;
  ssize_t n;
  while ((n = read(t->fd, &c, 1)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

bool bIsTerminal(int fd) { return isatty(fd) == 1; }

bool bTerminalSize(int fd, int* piRows, int* piCols) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  *piRows = ws.ws_row;
  *piCols = ws.ws_col;
  return true;
}

bool bSaveTtyMode(int fd, tTtyMode* pMode) {
  pMode->bSaved = tcgetattr(fd, &pMode->rMode) == 0;
  return pMode->bSaved;
}

void vRestoreTtyMode(int fd, const tTtyMode* pMode) {
  if (pMode->bSaved) tcsetattr(fd, TCSANOW, &pMode->rMode);
}

int iWaitTtyInput(int fd, const tPollEvent* pWake, int iMs) {
  struct pollfd a[2] = {{fd, POLLIN, 0}, {pWake != nullptr ? pWake->iFd() : -1, POLLIN, 0}};
  if (poll(a, 2, iMs) <= 0) return 0;
  int iSeen = 0;
  if ((a[0].revents & POLLIN) != 0) iSeen |= kTtyInput;
  if ((a[0].revents & (POLLHUP | POLLERR)) != 0) iSeen |= kTtyHangUp;
  if ((a[1].revents & POLLIN) != 0) iSeen |= kTtyWoken;
  return iSeen;
}

void vUseUtf8Ctype() {
  setlocale(LC_CTYPE, "");
  const char* szSet = nl_langinfo(CODESET);
  if (!szSet || strcmp(szSet, "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace pf
