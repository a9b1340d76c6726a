/*
** The log window of orv on the terminal; see cLogDialog.h.
**
** Screen, top to bottom: the caption; the file-name field with its label and
** the "..." key; the output area in a frame; the strip of console lines; the
** check box; the button keys; the status line. Keys: Tab and Shift-Tab move
** the focus; Alt+F (the label's access key) goes to the field, Alt+B (the
** check box's) toggles the box, both also without Alt outside the field;
** F2 saves and closes, F10 stops, F3 opens the file-name prompt; Enter and
** Space press the focused key (Enter the default key 保存して閉じる from the
** field and the output area); the arrow, page, Home and End keys scroll the
** output area (in the field they move the caret).
*/
#include "nsCompo/cLogDialog.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <term.h>
#undef lines  // term.h's capability macros clash with ordinary names
#undef columns
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>

#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cOstream.h"
#include "nsCompo/cSignalHandler.h"
#include "platform/pfDir.h"
#include "platform/pfError.h"
#include "platform/pfEvent.h"
#include "platform/pfFile.h"
#include "platform/pfSigSafe.h"
#include "platform/pfSignal.h"
#include "platform/pfTty.h"

// Under the leak checker (sanitizer builds): when newterm fails on a
// terminal it cannot use, ncurses keeps the screen record it began to set up
// (new_prescr); that block is the library's, and the program ends soon after.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }

namespace nsCompo {

namespace {

const char* const kCaption = "子プロセスの標準出力";
const char* const kLabel = "保存先ファイル名(&F):";
const char* const kCheckText = "全タスク完了後、ログを保存し自動的にダイアログを閉じる(&B)";
const char* const kSaveKey = "[F2 保存して閉じる]";
const char* const kStopKey = "[F10 処理を中断する]";
const char* const kChooserKey = "[F3 ...]";
const char* const kAllDone = "全てのタスクを完了しました。";
const char* const kNameRequired = "ファイル名は必須入力です。";
const char* const kOpenFailed = "オープンに失敗しました。使用中で無い事と書込み可能属性を確認して下さい。";
const char* const kWriting = "保存先ファイルへデータを書き込み中...";
// The save-file prompt (the texts of the system's save box).
const char* const kChooserTitle = "ログの保存";
const char* const kChooserLabel = "ファイル名(&N):";
const char* const kChooserKeys = "[Enter 保存(S)]  [Esc キャンセル]";
const char* const kExists = " は既に存在します。";
const char* const kOverwrite = "上書きしますか?  [Y はい]  [N いいえ]";

enum eFocus { kFocusField, kFocusChooser, kFocusOutput, kFocusCheck, kFocusSave, kFocusStop, kFocusCount };

// How the window ended: saved, stopped by the user, or its terminal gone.
enum eEnd { kEndSaved = 0, kEndStopped = 1, kEndLost = 2 };

// What the fatal hook needs to give the terminal back when a second
// interruption or a crash ends the program while the window is open. Only
// async-signal-safe work: it may run inside a signal handler.
struct tTerminalRescue {
  int fd = -1;
  pf::tTtyMode saved;
  char szLeave[128] = {0};  // leave the alternate screen, show the cursor
};
tTerminalRescue gRescue;

void rescueTerminal() {
  if (gRescue.fd < 0) return;
  if (gRescue.szLeave[0]) pf::vSafeWrite(gRescue.fd, gRescue.szLeave, strlen(gRescue.szLeave));
  pf::vRestoreTtyMode(gRescue.fd, &gRescue.saved);
}

}  // namespace

struct cLogDialog::tShared {
  std::mutex mtx;
  std::string text;  // every block, as written
  cLineIndex index;
  std::string status;
  bool statusFromSave = false;  // the field's first change clears it
  std::string console;          // the console's text while the window is open
  cConsoleStrip strip;
  bool checked = false;
  bool done = false;      // all tasks are done
  bool postSave = false;  // save as the check box asks
  bool closed = false;    // the window has ended
  pf::tPollEvent wakeEvent;  // set by the other threads, reset by the window
  // Start-up handshake: 0 waiting, 1 shown, -1 failed with initError.
  std::condition_variable cv;
  int initState = 0;
  std::string initError;
  int initCode = 4;

  void wake() { wakeEvent.vSet(); }
};

namespace {

// The console's text goes into the window's strip while it is open.
class cStripBuf : public std::streambuf {
 public:
  explicit cStripBuf(cLogDialog::tShared* p) : m_p(p) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      const char ch = traits_type::to_char_type(c);
      append(&ch, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    append(s, static_cast<size_t>(n));
    return n;
  }
  int sync() override {
    m_p->wake();
    return 0;
  }

 private:
  void append(const char* s, size_t n) {
    std::lock_guard<std::mutex> g(m_p->mtx);
    m_p->console.append(s, n);
    m_p->strip.feed(std::string_view(s, n));
  }
  cLogDialog::tShared* m_p;
};

}  // namespace

// ---- the window thread's parts -------------------------------------------------------
//
// The window thread alone owns them: the state that the keys change and the
// drawing shows (tWindowState), the terminal under curses (tTerminal), the
// painter (tPainter), the file work of a save (the saving functions) and the
// keys (tKeys). cLogDialog::tScreen holds one of each.

namespace {

// What the keys change and the drawing shows.
struct tWindowState {
  int focus = kFocusOutput;
  tEditField field;
  bool follow = true;
  size_t top = 0;
  int hscroll = 0;
  int outRows = 1;
  bool repaint = false;  // the next draw repaints the whole terminal
  bool ended = false;
  int endCode = kEndSaved;

  std::string chooserDir;  // with its final "/"
  struct tPrompt {
    bool active = false;
    tEditField field;
    std::string message;
    bool asking = false;  // the overwrite question
    std::string path;
  } prompt;
};

// Which keys take input: "..." and the save key once all tasks are done,
// the check box before.
bool enabled(int f, bool bDone) {
  if (f == kFocusChooser || f == kFocusSave) return bDone;
  if (f == kFocusCheck) return !bDone;
  return true;
}

// ---- the terminal ----

// Curses on copies of the standard streams: start, end, size and input.
// While it runs, Ctrl-Z is ignored, the fatal hook can give the terminal
// back, and the console is diverted into the window's strip.
class tTerminal {
 public:
  explicit tTerminal(cLogDialog::tShared& sh) : m_sh(sh) {}

  // Starts the window on the terminal and reads the save box's directory
  // into *pDir (with its final "/"). False: the messages are written and
  // *pError holds the text of the exception to throw.
  bool open(std::ostream* pStrip, std::string* pDir, std::string* pError) {
    m_in = pf::pDupStream(0, "r");
    m_out = m_in != nullptr ? pf::pDupStream(1, "w") : nullptr;
    if (!m_in || !m_out) {
      const uint32_t uErr = pf::uGetLastError();
      if (m_in) fclose(m_in);
      m_in = nullptr;
      failed(uErr, pError);
      return false;
    }
    gRescue.fd = pf::iStreamFd(m_out);
    pf::bSaveTtyMode(pf::iStreamFd(m_in), &gRescue.saved);
    // Ctrl-Z would stop the window in the middle of a draw on another
    // thread: ignored while the window is open.
    m_tstpSet = pf::bIgnoreSignal(SIGTSTP);

    errno = 0;
    m_scr = newterm(nullptr, m_out, m_in);
    if (!m_scr) {
      const uint32_t uErr = pf::uSetLastErrorFromErrno(errno ? errno : ENOTTY);
      closeFiles();
      failed(uErr, pError);
      return false;
    }
    setUpCurses();
    {
      cLockGuard g(consoleLock());
      cConsole::instance().divert(pStrip);
    }
    // The save prompt starts in the current directory.
    char szDir[4096];
    if (!pf::bGetCurrentDirectory(szDir, sizeof szDir)) {
      const uint32_t uErr = pf::uGetLastError();
      close();
      failed(uErr, pError);
      *pError = "Error - GetCurrentDirectory failed.";
      return false;
    }
    *pDir = szDir;
    if (pDir->empty() || pDir->back() != '/') *pDir += '/';
    {
      cLockGuard g(consoleLock());
      cConsole::instance() << "Current directory is \"" << *pDir << "\"." << std::endl;
    }
    return true;
  }

  // Ends curses, gives the console back and prints what it showed.
  void close() {
    cSignalHandler::setFatalHook(nullptr);
    if (m_scr) {
      endwin();
      delscreen(m_scr);
      m_scr = nullptr;
    }
    closeFiles();
    cLockGuard g(consoleLock());
    std::string szConsole;
    {
      std::lock_guard<std::mutex> l(m_sh.mtx);
      szConsole.swap(m_sh.console);
      m_sh.closed = true;
    }
    cConsole::instance().divert(nullptr);
    std::cout << szConsole << std::flush;
  }

  // Takes a new size of the terminal; true when the window must be
  // repainted.
  bool followSize() {
    int iRows = 0, iCols = 0;
    if (!m_out || !pf::bTerminalSize(pf::iStreamFd(m_out), &iRows, &iCols) || (iRows == LINES && iCols == COLS))
      return false;
    resizeterm(iRows, iCols);
    return true;
  }

  // Waits up to iMs for a key or the wake-up (pfTty.h's bits).
  int waitInput(const pf::tPollEvent* pWake, int iMs) { return pf::iWaitTtyInput(pf::iStreamFd(m_in), pWake, iMs); }

 private:
  void setUpCurses() {
    set_term(m_scr);
    cbreak();  // Ctrl-C stays the interruption
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(50);
    curs_set(0);
    std::string szLeave;
    for (const char* szCap : {"rmcup", "cnorm"}) {
      const char* s = tigetstr(const_cast<char*>(szCap));
      if (s && s != reinterpret_cast<char*>(-1)) szLeave += s;
    }
    if (szLeave.size() < sizeof gRescue.szLeave) memcpy(gRescue.szLeave, szLeave.c_str(), szLeave.size() + 1);
    cSignalHandler::setFatalHook(rescueTerminal);
  }

  void failed(uint32_t uErr, std::string* pError) {
    cLockGuard g(consoleLock());
    formatMessageText(uErr);
    cConsole::instance() << "Error - Could not open the dialog box." << std::endl;
    *pError = "Error - Failed to initialize the dialog box.";
  }

  void closeFiles() {
    if (m_in) fclose(m_in);
    if (m_out) fclose(m_out);
    m_in = m_out = nullptr;
    gRescue.fd = -1;
    if (m_tstpSet) pf::vRestoreSignal(SIGTSTP);
    m_tstpSet = false;
  }

  cLogDialog::tShared& m_sh;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
  SCREEN* m_scr = nullptr;
  bool m_tstpSet = false;
};

// ---- drawing ----

// Draws the window: caption, file-name field, output area, console strip,
// check box, keys, status line, and the save prompt over them.
class tPainter {
 public:
  tPainter(cLogDialog::tShared& sh, tWindowState& st) : m_sh(sh), m_st(st) {}

  void draw() {
    const int H = LINES, W = COLS;
    erase();
    std::unique_lock<std::mutex> l(m_sh.mtx);
    const bool bDone = m_sh.done;
    int iCaretY = -1, iCaretX = -1;

    // Caption.
    drawFitted(0, 0, W, decodeUtf8(std::string(" ") + kCaption), 0, A_REVERSE | A_BOLD);
    drawFileName(W, bDone, &iCaretY, &iCaretX);
    drawOutput(H, W);

    // Check box, keys, status.
    const std::string szBox = std::string(m_sh.checked ? "[X] " : "[ ] ") + kCheckText;
    drawText(H - 3, 0, W, szBox, keyAttr(kFocusCheck, bDone));
    const int iSaveW = drawText(H - 2, 0, W, kSaveKey, keyAttr(kFocusSave, bDone));
    drawText(H - 2, iSaveW + 2, W - iSaveW - 2, kStopKey, keyAttr(kFocusStop, bDone));
    drawFitted(H - 1, 0, W, decodeUtf8(" " + m_sh.status), 0, A_REVERSE);
    l.unlock();

    if (m_st.prompt.active) drawPrompt(&iCaretY, &iCaretX);
    if (m_st.repaint) {
      clearok(curscr, TRUE);
      m_st.repaint = false;
    }
    if (iCaretY >= 0) {
      curs_set(1);
      move(iCaretY, iCaretX);
    } else {
      curs_set(0);
    }
    refresh();
  }

 private:
  // The file name: label, field, "..." key (the shared lock held).
  void drawFileName(int W, bool bDone, int* pCaretY, int* pCaretX) {
    const int iLabel = drawText(1, 0, W, kLabel, m_st.focus == kFocusField ? A_BOLD : A_NORMAL);
    const int iKeyW = cellWidth(decodeUtf8(kChooserKey));
    const int iFieldX = iLabel + 2;
    const int iFieldW = std::max(1, W - iFieldX - 1 - iKeyW - 1);
    mvaddch(1, iLabel + 1, '[');
    const int iCell = m_st.field.caretCell(iFieldW);
    drawFitted(1, iFieldX, iFieldW, m_st.field.text, m_st.field.scroll,
               m_st.field.selected && m_st.focus == kFocusField ? A_REVERSE : A_UNDERLINE);
    if (m_st.focus == kFocusField) {
      *pCaretY = 1;
      *pCaretX = iFieldX + iCell;
    }
    mvaddch(1, iFieldX + iFieldW, ']');
    drawText(1, iFieldX + iFieldW + 2, W - (iFieldX + iFieldW + 2), kChooserKey, keyAttr(kFocusChooser, bDone));
  }

  // The output area in its frame, then the console strip below it (the
  // shared lock held). The area follows the end unless the user scrolled.
  void drawOutput(int H, int W) {
    const int S = stripRows(H);
    m_st.outRows = std::max(1, H - 7 - S);
    const size_t n = m_sh.index.count();
    const size_t iMaxTop = n > static_cast<size_t>(m_st.outRows) ? n - static_cast<size_t>(m_st.outRows) : 0;
    if (m_st.follow || m_st.top > iMaxTop) m_st.top = iMaxTop;
    frame(2, 0, m_st.outRows + 2, W, m_st.focus == kFocusOutput ? A_BOLD : A_NORMAL);
    for (int r = 0; r < m_st.outRows; ++r) {
      const size_t i = m_st.top + static_cast<size_t>(r);
      if (i >= n) break;
      drawFitted(3 + r, 1, W - 2, decodeUtf8(m_sh.index.line(m_sh.text, i)), m_st.hscroll, A_NORMAL);
    }
    const std::vector<std::string> vStrip = m_sh.strip.last(static_cast<size_t>(S));
    for (size_t i = 0; i < vStrip.size(); ++i)
      drawFitted(4 + m_st.outRows + static_cast<int>(i), 0, W, decodeUtf8(vStrip[i]), 0, A_DIM);
  }

  // Text with an access key ("&F"): the letter after "&" is underlined.
  int drawText(int y, int x, int iMax, const std::string& szText, attr_t attr) {
    const std::wstring w = decodeUtf8(szText);
    int iCol = 0;
    bool bNext = false;
    for (wchar_t c : w) {
      if (c == L'&' && !bNext) {
        bNext = true;
        continue;
      }
      const int cw = cellWidth(c);
      if (iCol + cw > iMax) break;
      attr_t a = attr | (bNext ? A_UNDERLINE : 0);
      bNext = false;
      attron(a);
      wchar_t sz[2] = {c < 0x20 ? L'?' : c, 0};
      mvaddnwstr(y, x + iCol, sz, 1);
      attroff(a);
      iCol += cw;
    }
    return iCol;
  }

  void drawFitted(int y, int x, int iWidth, const std::wstring& w, int iSkip, attr_t attr) {
    if (iWidth <= 0) return;
    const std::wstring s = fitCells(w, iSkip, iWidth);
    attron(attr);
    mvaddnwstr(y, x, s.c_str(), static_cast<int>(s.size()));
    attroff(attr);
  }

  void frame(int y0, int x0, int h, int w, attr_t attr) {
    if (h < 2 || w < 2) return;
    attron(attr);
    mvaddch(y0, x0, ACS_ULCORNER);
    mvhline(y0, x0 + 1, ACS_HLINE, w - 2);
    mvaddch(y0, x0 + w - 1, ACS_URCORNER);
    for (int y = y0 + 1; y < y0 + h - 1; ++y) {
      mvaddch(y, x0, ACS_VLINE);
      mvaddch(y, x0 + w - 1, ACS_VLINE);
    }
    mvaddch(y0 + h - 1, x0, ACS_LLCORNER);
    mvhline(y0 + h - 1, x0 + 1, ACS_HLINE, w - 2);
    mvaddch(y0 + h - 1, x0 + w - 1, ACS_LRCORNER);
    attroff(attr);
  }

  int stripRows(int H) const { return H >= 18 ? 4 : H >= 14 ? 2 : H >= 11 ? 1 : 0; }

  attr_t keyAttr(int f, bool bDone) const {
    if (!enabled(f, bDone)) return A_DIM;
    return m_st.focus == f && !m_st.prompt.active ? A_REVERSE : A_NORMAL;
  }

  void drawPrompt(int* pY, int* pX) {
    const tWindowState::tPrompt& prompt = m_st.prompt;
    const int H = LINES, W = COLS;
    const int w = std::min(W, 72), h = 7;
    const int x0 = (W - w) / 2, y0 = std::max(0, (H - h) / 2);
    for (int y = y0; y < y0 + h && y < H; ++y) mvhline(y, x0, ' ', w);
    frame(y0, x0, h, w, A_BOLD);
    drawText(y0, x0 + 2, w - 4, std::string(" ") + kChooserTitle + " ", A_BOLD);
    const int iInner = w - 4;
    drawFitted(y0 + 1, x0 + 2, iInner, decodeUtf8("Current directory is \"" + m_st.chooserDir + "\"."), 0, A_NORMAL);
    const int iLabel = drawText(y0 + 2, x0 + 2, iInner, kChooserLabel, A_NORMAL);
    const int iFieldX = x0 + 2 + iLabel + 1;
    const int iFieldW = std::max(1, x0 + w - 2 - iFieldX);
    const int iCell = m_st.prompt.field.caretCell(iFieldW);
    drawFitted(y0 + 2, iFieldX, iFieldW, prompt.field.text, prompt.field.scroll, A_UNDERLINE);
    if (prompt.asking) {
      drawFitted(y0 + 3, x0 + 2, iInner, decodeUtf8(prompt.path + kExists), 0, A_BOLD);
      drawText(y0 + 4, x0 + 2, iInner, kOverwrite, A_NORMAL);
      *pY = -1;
      return;
    }
    drawFitted(y0 + 3, x0 + 2, iInner, decodeUtf8(prompt.message), 0, A_BOLD);
    drawText(y0 + 5, x0 + 2, iInner, kChooserKeys, A_NORMAL);
    *pY = y0 + 2;
    *pX = iFieldX + iCell;
  }

  cLogDialog::tShared& m_sh;
  tWindowState& m_st;
};

// ---- saving: the window's file work ----

// Opens the file a save writes: created or emptied, owner only (it holds
// the children's output). -1 when it cannot be opened.
int openSaveFile(const std::string& szName) {
  return pf::iOpenFile(szName.c_str(),
                       pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate | pf::kOpenNoFollow | pf::kOpenSetMode,
                       0600);
}

// Writes the text and closes the file: "" when all of it went, else the
// status line with the file's name and the system's text.
std::string writeSaveFile(int fd, const std::string& szName, const std::string& szText) {
  char szError[512] = "";
  if (!pf::bWriteAll(fd, szText.data(), szText.size()))
    pf::szErrorMessage(pf::uGetLastError(), szError, sizeof szError);
  if (!pf::bCloseFile(fd) && szError[0] == '\0') pf::szErrorMessage(pf::uGetLastError(), szError, sizeof szError);
  if (szError[0] == '\0') return std::string();
  return "Error - Failed to write to \"" + szName + "\". " + szError;
}

// The name as the save box would give it for what was typed (a refusal
// shows the system's text first, then the name, which may not fit the
// line): relative to szDir, ".log" added when the name has no extension, at
// most iLimit characters; its directory must exist and the name must not be
// a directory. Returns the refusal, or "" with the name in *pszName and
// whether a file is there (to be overwritten only when the user says so).
std::string checkSaveName(std::string szName, const std::string& szDir, size_t iLimit, std::string* pszName,
                          bool* pbExists) {
  if (szName[0] != '/') szName = szDir + szName;
  const size_t iSlash = szName.rfind('/');
  const std::string szBase = szName.substr(iSlash + 1);
  if (szBase.empty()) return std::string(strerror(EISDIR)) + ": " + szName;
  if (szBase.find('.') == std::string::npos) szName += ".log";
  // A name longer than the field would be cut there and name another file.
  if (decodeUtf8(szName).size() > iLimit) return std::string(strerror(ENAMETOOLONG)) + ": " + szName;
  const std::string szParent = iSlash == 0 ? std::string("/") : szName.substr(0, iSlash);
  pf::tPathInfo rInfo;
  const int iDirErr = !pf::bPathInfo(szParent.c_str(), true, &rInfo) ? errno : rInfo.bDirectory ? 0 : ENOTDIR;
  if (iDirErr != 0) return std::string(strerror(iDirErr)) + ": " + szParent;
  *pbExists = pf::bPathInfo(szName.c_str(), true, &rInfo);
  if (*pbExists && rInfo.bDirectory) return std::string(strerror(EISDIR)) + ": " + szName;
  *pszName = szName;
  return std::string();
}

// ---- the keys ----

// Turns keys into changes of the window: Tab and Shift-Tab move the focus,
// Alt+F and Alt+B are the access keys, F2 saves and closes, F10 stops, F3
// opens the file-name prompt, Enter and Space press, the arrow, page, Home
// and End keys scroll (or move the caret in a field).
class tKeys {
 public:
  tKeys(cLogDialog::tShared& sh, tWindowState& st, tPainter& painter) : m_sh(sh), m_st(st), m_painter(painter) {}

  // Every key waiting.
  void readAll() {
    wint_t k;
    int r;
    while ((r = get_wch(&k)) != ERR && !m_st.ended) {
      if (r == OK && k == 27) {
        wint_t k2;
        const int r2 = get_wch(&k2);
        if (r2 == OK) {
          altKey(static_cast<wchar_t>(k2));
          continue;
        }
        if (r2 == KEY_CODE_YES) {  // an escape sequence it did not know: drop
          continue;
        }
        escape();
        continue;
      }
      if (r == KEY_CODE_YES) {
        if (k == KEY_RESIZE) {
          m_st.repaint = true;
          continue;
        }
        functionKey(static_cast<int>(k));
      } else {
        charKey(static_cast<wchar_t>(k));
      }
    }
  }

  // The save key (and the check box's save when all tasks are done): writes
  // the whole text to the field's file and ends the window; a refusal keeps
  // the window and its text, with the reason on the status line.
  void save() {
    const std::string szName = encodeUtf8(m_st.field.text);
    if (szName.empty()) return refuseSave(kNameRequired);
    const int fd = openSaveFile(szName);
    if (fd < 0) return refuseSave(kOpenFailed);
    setStatus(kWriting, true);
    m_painter.draw();
    std::string szText;
    {
      std::lock_guard<std::mutex> l(m_sh.mtx);
      szText = m_sh.text;
    }
    const std::string szError = writeSaveFile(fd, szName, szText);
    if (!szError.empty()) return refuseSave(szError);  // the text is still here: try again
    m_st.ended = true;
    m_st.endCode = kEndSaved;
  }

 private:
  void refuseSave(const std::string& szStatus) {
    setStatus(szStatus, true);
    m_st.field.selectAll();
    m_st.focus = kFocusField;
  }

  bool isDone() {
    std::lock_guard<std::mutex> l(m_sh.mtx);
    return m_sh.done;
  }

  void setStatus(const std::string& s, bool bFromSave) {
    std::lock_guard<std::mutex> l(m_sh.mtx);
    m_sh.status = s;
    m_sh.statusFromSave = bFromSave;
  }

  void fieldChanged() {
    std::lock_guard<std::mutex> l(m_sh.mtx);
    if (m_sh.statusFromSave) {
      m_sh.status.clear();
      m_sh.statusFromSave = false;
    }
  }

  void moveFocus(int iStep) {
    const bool bDone = isDone();
    int f = m_st.focus;
    for (int i = 0; i < kFocusCount; ++i) {
      f = (f + iStep + kFocusCount) % kFocusCount;
      if (enabled(f, bDone)) break;
    }
    m_st.focus = f;
  }

  void toggleCheck() {
    std::lock_guard<std::mutex> l(m_sh.mtx);
    if (m_sh.done) return;
    m_sh.checked = !m_sh.checked;
    m_st.focus = kFocusCheck;
  }

  void altKey(wchar_t c) {
    if (m_st.prompt.active) return;
    if (c == L'f' || c == L'F') {
      m_st.focus = kFocusField;
    } else if (c == L'b' || c == L'B') {
      toggleCheck();
    }
  }

  void escape() {
    if (!m_st.prompt.active) return;
    if (m_st.prompt.asking) {
      m_st.prompt.asking = false;
      return;
    }
    m_st.prompt.active = false;
    m_st.repaint = true;
  }

  void press(int f) {
    if (!enabled(f, isDone())) return;
    switch (f) {
      case kFocusChooser: openPrompt(); break;
      case kFocusCheck: toggleCheck(); break;
      case kFocusSave: save(); break;
      case kFocusStop: stop(); break;
      default: break;
    }
  }

  void stop() {
    m_st.ended = true;
    m_st.endCode = kEndStopped;
  }

  void scrollBy(long iLines) {
    std::lock_guard<std::mutex> l(m_sh.mtx);
    const size_t n = m_sh.index.count();
    const size_t iMaxTop = n > static_cast<size_t>(m_st.outRows) ? n - static_cast<size_t>(m_st.outRows) : 0;
    long t = static_cast<long>(m_st.follow ? iMaxTop : m_st.top) + iLines;
    if (t < 0) t = 0;
    if (static_cast<size_t>(t) >= iMaxTop) {
      m_st.top = iMaxTop;
      m_st.follow = true;
    } else {
      m_st.top = static_cast<size_t>(t);
      m_st.follow = false;
    }
  }

  void functionKey(int k) {
    if (m_st.prompt.active) return promptFunctionKey(k);
    if (k == KEY_F(2)) return press(kFocusSave);
    if (k == KEY_F(10)) return press(kFocusStop);
    if (k == KEY_F(3)) return press(kFocusChooser);
    if (k == KEY_BTAB) return moveFocus(-1);
    if (k == KEY_ENTER) return enter();
    if (m_st.focus == kFocusField && fieldKey(k)) return;
    const long iPage = std::max(1, m_st.outRows - 1);
    switch (k) {
      case KEY_UP: scrollBy(-1); break;
      case KEY_DOWN: scrollBy(1); break;
      case KEY_PPAGE: scrollBy(-iPage); break;
      case KEY_NPAGE: scrollBy(iPage); break;
      case KEY_HOME: scrollBy(-(1L << 40)); break;
      case KEY_END: scrollBy(1L << 40); break;
      case KEY_LEFT: m_st.hscroll = std::max(0, m_st.hscroll - 8); break;
      case KEY_RIGHT: m_st.hscroll += 8; break;
      default: break;
    }
  }

  // The caret and editing keys of the file-name field; false for a key the
  // field does not take (it scrolls the output area).
  bool fieldKey(int k) {
    tEditField& field = m_st.field;
    switch (k) {
      case KEY_LEFT: field.left(); return true;
      case KEY_RIGHT: field.right(); return true;
      case KEY_HOME: field.home(); return true;
      case KEY_END: field.end(); return true;
      case KEY_BACKSPACE: field.backspace(); break;
      case KEY_DC: field.deleteAt(); break;
      default: return false;
    }
    fieldChanged();
    return true;
  }

  void enter() {
    const int f = m_st.focus;
    if (f == kFocusChooser || f == kFocusSave || f == kFocusStop) return press(f);
    press(kFocusSave);  // the default key
  }

  void charKey(wchar_t c) {
    if (m_st.prompt.active) return promptCharKey(c);
    if (c == L'\t') return moveFocus(1);
    if (c == L'\r' || c == L'\n') return enter();
    if (m_st.focus == kFocusField) {
      tEditField& field = m_st.field;
      if (c == 127 || c == 8) {
        field.backspace();
        return fieldChanged();
      }
      if (c == 21) {  // Ctrl-U clears the field
        field.set(std::wstring());
        return fieldChanged();
      }
      if (c >= 0x20 && c != 0x7F) {
        if (!field.insert(c)) beep();
        return fieldChanged();
      }
      return;
    }
    if (c == L' ') return press(m_st.focus);
    if (c == L'f' || c == L'F') m_st.focus = kFocusField;
    if (c == L'b' || c == L'B') toggleCheck();
  }

  // ---- the file-name prompt ----

  void openPrompt() {
    m_st.prompt = tWindowState::tPrompt();
    m_st.prompt.active = true;
    m_st.repaint = true;
    m_st.prompt.field.set(m_st.field.text);
  }

  void promptFunctionKey(int k) {
    tWindowState::tPrompt& prompt = m_st.prompt;
    if (prompt.asking) return;
    switch (k) {
      case KEY_LEFT: prompt.field.left(); break;
      case KEY_RIGHT: prompt.field.right(); break;
      case KEY_HOME: prompt.field.home(); break;
      case KEY_END: prompt.field.end(); break;
      case KEY_BACKSPACE: prompt.field.backspace(); break;
      case KEY_DC: prompt.field.deleteAt(); break;
      case KEY_ENTER: promptAccept(false); break;
      default: break;
    }
  }

  void promptCharKey(wchar_t c) {
    tWindowState::tPrompt& prompt = m_st.prompt;
    if (prompt.asking) {
      if (c == L'y' || c == L'Y') promptAccept(true);
      if (c == L'n' || c == L'N') prompt.asking = false;
      return;
    }
    if (c == L'\r' || c == L'\n') return promptAccept(false);
    if (c == 127 || c == 8) return prompt.field.backspace();
    if (c == 21) return prompt.field.set(std::wstring());
    if (c >= 0x20 && c != 0x7F && !prompt.field.insert(c)) beep();
  }

  // The typed name goes into the file-name field once the save box's rule
  // takes it (and the user agreed to overwrite a file that is there).
  void promptAccept(bool bConfirmed) {
    tWindowState::tPrompt& prompt = m_st.prompt;
    const std::string szTyped = encodeUtf8(prompt.field.text);
    if (szTyped.empty()) return;
    std::string szName;
    bool bExists = false;
    const std::string szRefusal = checkSaveName(szTyped, m_st.chooserDir, m_st.field.limit, &szName, &bExists);
    if (!szRefusal.empty()) {
      prompt.message = szRefusal;
      return;
    }
    if (bExists && !bConfirmed) {
      prompt.path = szName;
      prompt.asking = true;
      return;
    }
    m_st.field.set(decodeUtf8(szName));
    prompt.active = false;
    m_st.repaint = true;
    fieldChanged();
  }

  cLogDialog::tShared& m_sh;
  tWindowState& m_st;
  tPainter& m_painter;
};

}  // namespace

struct cLogDialog::tScreen {
  tWindowState st;
  cStripBuf stripBuf;
  std::ostream stripStream;
  tTerminal term;
  tPainter painter;
  tKeys keys;

  explicit tScreen(tShared& sh)
      : stripBuf(&sh), stripStream(&stripBuf), term(sh), painter(sh, st), keys(sh, st, painter) {}
};

// ---- cLogDialog --------------------------------------------------------------------------

bool cLogDialog::available() { return pf::bIsTerminal(0) && pf::bIsTerminal(1); }

cLogDialog::cLogDialog(const std::string& szDefaultName)
    : m_defaultName(szDefaultName), m_shared(std::make_shared<tShared>()) {
  pf::vUseUtf8Ctype();
  throwUnless(m_shared->wakeEvent.bValid(), cWin32ApiErr("Error - Failed to initialize the dialog box."));
  if (!start(this, &cLogDialog::windowThread, nullptr))
    throw cWin32ApiErr("Error - Failed to initialize the dialog box.");
  std::unique_lock<std::mutex> l(m_shared->mtx);
  m_shared->cv.wait(l, [&] { return m_shared->initState != 0; });
  if (m_shared->initState < 0) {
    const std::string szError = m_shared->initError;
    l.unlock();
    join();
    throw cWin32ApiErr(szError);
  }
}

cLogDialog::~cLogDialog() {
  {
    std::lock_guard<std::mutex> l(m_shared->mtx);
    if (!m_shared->closed) {
      m_shared->done = true;
      m_shared->status = cancelFlag ? "Canceled by the demand." : !runFlag ? "Failed with an error." : kAllDone;
      m_shared->statusFromSave = false;
      m_shared->postSave = m_shared->checked;
    }
  }
  m_shared->wake();
  join();
}

void cLogDialog::write(const std::string& szText) { writeParts({std::string_view(szText)}); }

void cLogDialog::writeParts(const tBlockParts& rParts) {
  {
    std::lock_guard<std::mutex> l(m_shared->mtx);
    if (m_shared->closed) return;
    for (std::string_view v : rParts) m_shared->text += v;
    m_shared->index.appended(m_shared->text);
  }
  m_shared->wake();
}

void cLogDialog::showProgress(int iCounter, const std::string& szText) {
  {
    std::lock_guard<std::mutex> l(m_shared->mtx);
    if (m_shared->closed) return;
    m_shared->status = progressText(iCounter, szText);
    m_shared->statusFromSave = false;
  }
  m_shared->wake();
}

namespace {

// Takes the check box's save that the end of the tasks asked for.
bool takePostSave(cLogDialog::tShared& sh) {
  std::lock_guard<std::mutex> l(sh.mtx);
  bool bPostSave = false;
  std::swap(bPostSave, sh.postSave);
  return bPostSave;
}

}  // namespace

unsigned cLogDialog::windowThread(void*) {
  tShared& sh = *m_shared;
  tScreen sc(sh);
  std::string szError;
  const bool bOpen = sc.term.open(&sc.stripStream, &sc.st.chooserDir, &szError);
  {
    std::lock_guard<std::mutex> l(sh.mtx);
    sh.initState = bOpen ? 1 : -1;
    sh.initError = szError;
    if (!bOpen) sh.closed = true;
  }
  sh.cv.notify_all();
  if (!bOpen) return 4;
  sc.st.field.set(decodeUtf8(m_defaultName));

  // Until a key or the end of the tasks ends it: follow the terminal's size,
  // save when the check box asks, draw, wait for a key or a wake-up, read
  // the keys.
  while (!sc.st.ended) {
    if (sc.term.followSize()) sc.st.repaint = true;
    if (takePostSave(sh)) {
      sc.st.prompt.active = false;
      sc.keys.save();
      if (sc.st.ended) break;
    }
    sc.painter.draw();
    const int iSeen = sc.term.waitInput(&sh.wakeEvent, 250);
    if (iSeen & pf::kTtyWoken) sh.wakeEvent.vReset();
    if (iSeen & pf::kTtyHangUp) {
      // The terminal is gone (its hang-up has usually interrupted the run
      // already): nobody can close the window any more.
      sc.st.ended = true;
      sc.st.endCode = kEndLost;
      break;
    }
    sc.keys.readAll();
  }
  const int iCode = sc.st.endCode;
  sc.term.close();
  // The stop key: the same handling as Ctrl-C while tasks run; once they
  // are done it only closes the window, and says the run was canceled only
  // when it failed. A lost terminal stops the run as well, unless it is
  // stopped already.
  bool bDone;
  {
    std::lock_guard<std::mutex> l(sh.mtx);
    bDone = sh.done;
  }
  if (iCode == kEndStopped && (!bDone || !runFlag)) cSignalHandler::raiseInterruption();
  if (iCode == kEndLost && !cancelFlag) cSignalHandler::raiseInterruption();
  return static_cast<unsigned>(iCode);
}

}  // namespace nsCompo
