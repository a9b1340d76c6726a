/*
** The controlling terminal as a small input form: the Linux stand-in for a
** modal dialog with edit fields. The login prompt of the connect-string
** parser asks its fields here, one line each, the password with echo off.
**
** The terminal is in raw mode (no line discipline, no signals from the
** keyboard) from bOpenTty to vCloseTty, which puts its own mode back
** whatever key was pressed. In a field: Enter ends the field, Escape,
** Ctrl-C and Ctrl-D on an empty field cancel it (the dialog's cancel),
** Backspace removes the last whole character, Ctrl-U clears the field.
** Like an edit control with a length limit, a key that would make the field
** longer than its buffer is refused with the terminal's bell and dropped.
**
** Users: qmLibs/cConnStr (the login prompt), ulx's pause at the end; the
** terminal facts below serve orv's log window (nsCompo/cLogDialog).
** Thread-safety: one tTty belongs to one thread; two threads must not prompt
** at once (they would share the terminal).
*/
#pragma once
#include <termios.h>

#include <cstddef>

namespace pf {

class tPollEvent;

struct tTty {
  int fd = -1;              // /dev/tty, read-write, close-on-exec
  bool bSaved = false;      // rSaved holds the mode to restore
  struct termios rSaved {};
};

// The outcome of one field.
enum eTtyField : int {
  kTtyEntered = 0,    // Enter: the text is in the buffer
  kTtyCancelled = 1,  // Escape, Ctrl-C, Ctrl-D on an empty field, end of input
  kTtyError = -1,     // the terminal failed (the thread's last error is set)
};

// Opens the process's controlling terminal and sets raw mode. False (and
// the last error set) when the process has none (a daemon, a job without a
// terminal).
bool bOpenTty(tTty* t);
// Restores the saved mode and closes.
void vCloseTty(tTty* t);
// Writes szText to the terminal as it stands.
void vTtyWrite(tTty* t, const char* szText);
// Reads one field into szBuf (iCap bytes, terminator included; at most
// iCap - 1 bytes of text, never a split UTF-8 character). bEcho false shows
// nothing of what is typed. Ends the line on the terminal in every case.
int iTtyReadField(tTty* t, bool bEcho, char* szBuf, size_t iCap);
// Waits for one key (one byte) on the terminal; false when the terminal
// failed or has no more input.
bool bTtyWaitKey(tTty* t);

// ---- the terminal of a full-screen window (orv's log window) ----

// Whether fd is a terminal.
bool bIsTerminal(int fd);
// The size of the terminal on fd; false when it does not tell.
bool bTerminalSize(int fd, int* piRows, int* piCols);
// A terminal's mode, saved so that it can be put back from a signal handler
// (a crash or a second interruption while the window is open).
struct tTtyMode {
  bool bSaved = false;
  struct termios rMode {};
};
bool bSaveTtyMode(int fd, tTtyMode* pMode);
// Async-signal-safe; nothing saved: nothing happens.
void vRestoreTtyMode(int fd, const tTtyMode* pMode);
// Waits up to iMs milliseconds (-1: without limit) for input on fd or the
// wake-up event pWake (optional). Returns the bits of what happened, 0 when
// the time ran out.
enum : int {
  kTtyInput = 1,   // fd can be read
  kTtyHangUp = 2,  // the terminal has hung up or failed
  kTtyWoken = 4,   // pWake is set
};
int iWaitTtyInput(int fd, const tPollEvent* pWake, int iMs);
// Makes LC_CTYPE a UTF-8 locale: the user's when it is one, else C.UTF-8,
// so that the window's texts are shown as characters of their widths.
void vUseUtf8Ctype();

}  // namespace pf
