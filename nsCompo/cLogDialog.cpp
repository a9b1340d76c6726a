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

// ---- the window thread's screen ----------------------------------------------------

struct cLogDialog::tScreen {
  tShared& sh;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* scr = nullptr;
  bool tstpSet = false;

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

  cStripBuf stripBuf;
  std::ostream stripStream;

  explicit tScreen(tShared& r) : sh(r), stripBuf(&r), stripStream(&stripBuf) {}

  // ---- start and end ----

  bool open(std::string* pError) {
    in = pf::pDupStream(0, "r");
    out = in != nullptr ? pf::pDupStream(1, "w") : nullptr;
    if (!in || !out) {
      const uint32_t uErr = pf::uGetLastError();
      if (in) fclose(in);
      in = nullptr;
      failed(uErr, pError);
      return false;
    }
    gRescue.fd = fileno(out);
    pf::bSaveTtyMode(fileno(in), &gRescue.saved);
    // Ctrl-Z would stop the window in the middle of a draw on another
    // thread: ignored while the window is open.
    tstpSet = pf::bIgnoreSignal(SIGTSTP);

    errno = 0;
    scr = newterm(nullptr, out, in);
    if (!scr) {
      const uint32_t uErr = pf::uSetLastErrorFromErrno(errno ? errno : ENOTTY);
      closeFiles();
      failed(uErr, pError);
      return false;
    }
    set_term(scr);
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

    {
      cLockGuard g(consoleLock());
      cConsole::instance().divert(&stripStream);
    }
    // The save prompt starts in the current directory.
    char szDir[4096];
    if (!pf::bGetCurrentDirectory(szDir, sizeof szDir)) {
      const uint32_t uErr = pf::uGetLastError();
      close(kEndSaved);
      failed(uErr, pError);
      *pError = "Error - GetCurrentDirectory failed.";
      return false;
    }
    chooserDir = szDir;
    if (chooserDir.empty() || chooserDir.back() != '/') chooserDir += '/';
    {
      cLockGuard g(consoleLock());
      cConsole::instance() << "Current directory is \"" << chooserDir << "\"." << std::endl;
    }
    return true;
  }

  void failed(uint32_t uErr, std::string* pError) {
    cLockGuard g(consoleLock());
    formatMessageText(uErr);
    cConsole::instance() << "Error - Could not open the dialog box." << std::endl;
    *pError = "Error - Failed to initialize the dialog box.";
  }

  void closeFiles() {
    if (in) fclose(in);
    if (out) fclose(out);
    in = out = nullptr;
    gRescue.fd = -1;
    if (tstpSet) pf::vRestoreSignal(SIGTSTP);
    tstpSet = false;
  }

  // Ends curses, gives the console back and prints what it showed.
  void close(int iCode) {
    cSignalHandler::setFatalHook(nullptr);
    if (scr) {
      endwin();
      delscreen(scr);
      scr = nullptr;
    }
    closeFiles();
    cLockGuard g(consoleLock());
    std::string szConsole;
    {
      std::lock_guard<std::mutex> l(sh.mtx);
      szConsole.swap(sh.console);
      sh.closed = true;
    }
    cConsole::instance().divert(nullptr);
    std::cout << szConsole << std::flush;
    (void)iCode;
  }

  // ---- drawing ----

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

  bool enabled(int f, bool bDone) const {
    if (f == kFocusChooser || f == kFocusSave) return bDone;
    if (f == kFocusCheck) return !bDone;
    return true;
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

  void draw() {
    const int H = LINES, W = COLS;
    erase();
    std::unique_lock<std::mutex> l(sh.mtx);
    const bool bDone = sh.done;
    int iCaretY = -1, iCaretX = -1;

    // Caption.
    drawFitted(0, 0, W, decodeUtf8(std::string(" ") + kCaption), 0, A_REVERSE | A_BOLD);

    // File name: label, field, "..." key.
    const int iLabel = drawText(1, 0, W, kLabel, focus == kFocusField ? A_BOLD : A_NORMAL);
    const int iKeyW = cellWidth(decodeUtf8(kChooserKey));
    const int iFieldX = iLabel + 2;
    const int iFieldW = std::max(1, W - iFieldX - 1 - iKeyW - 1);
    mvaddch(1, iLabel + 1, '[');
    {
      const int iCell = field.caretCell(iFieldW);
      drawFitted(1, iFieldX, iFieldW, field.text, field.scroll,
                 field.selected && focus == kFocusField ? A_REVERSE : A_UNDERLINE);
      if (focus == kFocusField) {
        iCaretY = 1;
        iCaretX = iFieldX + iCell;
      }
    }
    mvaddch(1, iFieldX + iFieldW, ']');
    drawText(1, iFieldX + iFieldW + 2, W - (iFieldX + iFieldW + 2), kChooserKey, keyAttr(kFocusChooser, bDone));

    // Output area.
    const int S = stripRows(H);
    outRows = std::max(1, H - 7 - S);
    const size_t n = sh.index.count();
    const size_t iMaxTop = n > static_cast<size_t>(outRows) ? n - static_cast<size_t>(outRows) : 0;
    if (follow || top > iMaxTop) top = iMaxTop;
    frame(2, 0, outRows + 2, W, focus == kFocusOutput ? A_BOLD : A_NORMAL);
    for (int r = 0; r < outRows; ++r) {
      const size_t i = top + static_cast<size_t>(r);
      if (i >= n) break;
      drawFitted(3 + r, 1, W - 2, decodeUtf8(sh.index.line(sh.text, i)), hscroll, A_NORMAL);
    }

    // Console strip.
    const std::vector<std::string> vStrip = sh.strip.last(static_cast<size_t>(S));
    for (size_t i = 0; i < vStrip.size(); ++i)
      drawFitted(4 + outRows + static_cast<int>(i), 0, W, decodeUtf8(vStrip[i]), 0, A_DIM);

    // Check box, keys, status.
    const std::string szBox = std::string(sh.checked ? "[X] " : "[ ] ") + kCheckText;
    drawText(H - 3, 0, W, szBox, keyAttr(kFocusCheck, bDone));
    const int iSaveW = drawText(H - 2, 0, W, kSaveKey, keyAttr(kFocusSave, bDone));
    drawText(H - 2, iSaveW + 2, W - iSaveW - 2, kStopKey, keyAttr(kFocusStop, bDone));
    drawFitted(H - 1, 0, W, decodeUtf8(" " + sh.status), 0, A_REVERSE);
    l.unlock();

    if (prompt.active) drawPrompt(&iCaretY, &iCaretX);
    if (repaint) {
      clearok(curscr, TRUE);
      repaint = false;
    }
    if (iCaretY >= 0) {
      curs_set(1);
      move(iCaretY, iCaretX);
    } else {
      curs_set(0);
    }
    refresh();
  }

  attr_t keyAttr(int f, bool bDone) const {
    if (!enabled(f, bDone)) return A_DIM;
    return focus == f && !prompt.active ? A_REVERSE : A_NORMAL;
  }

  void drawPrompt(int* pY, int* pX) {
    const int H = LINES, W = COLS;
    const int w = std::min(W, 72), h = 7;
    const int x0 = (W - w) / 2, y0 = std::max(0, (H - h) / 2);
    for (int y = y0; y < y0 + h && y < H; ++y) mvhline(y, x0, ' ', w);
    frame(y0, x0, h, w, A_BOLD);
    drawText(y0, x0 + 2, w - 4, std::string(" ") + kChooserTitle + " ", A_BOLD);
    const int iInner = w - 4;
    drawFitted(y0 + 1, x0 + 2, iInner, decodeUtf8("Current directory is \"" + chooserDir + "\"."), 0, A_NORMAL);
    const int iLabel = drawText(y0 + 2, x0 + 2, iInner, kChooserLabel, A_NORMAL);
    const int iFieldX = x0 + 2 + iLabel + 1;
    const int iFieldW = std::max(1, x0 + w - 2 - iFieldX);
    const int iCell = prompt.field.caretCell(iFieldW);
    drawFitted(y0 + 2, iFieldX, iFieldW, prompt.field.text, prompt.field.scroll, A_UNDERLINE);
    if (prompt.asking) {
      drawFitted(y0 + 3, x0 + 2, iInner, decodeUtf8(prompt.path + kExists), 0, A_BOLD);
      drawText(y0 + 4, x0 + 2, iInner, kOverwrite, A_NORMAL);
    } else {
      drawFitted(y0 + 3, x0 + 2, iInner, decodeUtf8(prompt.message), 0, A_BOLD);
      drawText(y0 + 5, x0 + 2, iInner, kChooserKeys, A_NORMAL);
      *pY = y0 + 2;
      *pX = iFieldX + iCell;
      return;
    }
    *pY = -1;
  }

  // ---- the keys ----

  void checkSize() {
    int iRows = 0, iCols = 0;
    if (out && pf::bTerminalSize(fileno(out), &iRows, &iCols) && (iRows != LINES || iCols != COLS)) {
      resizeterm(iRows, iCols);
      repaint = true;
    }
  }

  void readKeys() {
    wint_t k;
    int r;
    while ((r = get_wch(&k)) != ERR && !ended) {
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
          repaint = true;
          continue;
        }
        functionKey(static_cast<int>(k));
      } else {
        charKey(static_cast<wchar_t>(k));
      }
    }
  }

  bool isDone() {
    std::lock_guard<std::mutex> l(sh.mtx);
    return sh.done;
  }

  void setStatus(const std::string& s, bool bFromSave) {
    std::lock_guard<std::mutex> l(sh.mtx);
    sh.status = s;
    sh.statusFromSave = bFromSave;
  }

  void fieldChanged() {
    std::lock_guard<std::mutex> l(sh.mtx);
    if (sh.statusFromSave) {
      sh.status.clear();
      sh.statusFromSave = false;
    }
  }

  void moveFocus(int iStep) {
    const bool bDone = isDone();
    int f = focus;
    for (int i = 0; i < kFocusCount; ++i) {
      f = (f + iStep + kFocusCount) % kFocusCount;
      if (enabled(f, bDone)) break;
    }
    focus = f;
  }

  void toggleCheck() {
    std::lock_guard<std::mutex> l(sh.mtx);
    if (sh.done) return;
    sh.checked = !sh.checked;
    focus = kFocusCheck;
  }

  void altKey(wchar_t c) {
    if (prompt.active) return;
    if (c == L'f' || c == L'F') {
      focus = kFocusField;
    } else if (c == L'b' || c == L'B') {
      toggleCheck();
    }
  }

  void escape() {
    if (!prompt.active) return;
    if (prompt.asking) {
      prompt.asking = false;
      return;
    }
    prompt.active = false;
    repaint = true;
  }

  void press(int f) {
    const bool bDone = isDone();
    if (!enabled(f, bDone)) return;
    switch (f) {
      case kFocusChooser: openPrompt(); break;
      case kFocusCheck: toggleCheck(); break;
      case kFocusSave: save(); break;
      case kFocusStop: stop(); break;
      default: break;
    }
  }

  void stop() {
    ended = true;
    endCode = kEndStopped;
  }

  void scrollBy(long iLines) {
    std::lock_guard<std::mutex> l(sh.mtx);
    const size_t n = sh.index.count();
    const size_t iMaxTop = n > static_cast<size_t>(outRows) ? n - static_cast<size_t>(outRows) : 0;
    long t = static_cast<long>(follow ? iMaxTop : top) + iLines;
    if (t < 0) t = 0;
    if (static_cast<size_t>(t) >= iMaxTop) {
      top = iMaxTop;
      follow = true;
    } else {
      top = static_cast<size_t>(t);
      follow = false;
    }
  }

  void functionKey(int k) {
    if (prompt.active) {
      promptFunctionKey(k);
      return;
    }
    if (k == KEY_F(2)) return press(kFocusSave);
    if (k == KEY_F(10)) return press(kFocusStop);
    if (k == KEY_F(3)) return press(kFocusChooser);
    if (k == KEY_BTAB) return moveFocus(-1);
    if (k == KEY_ENTER) return enter();
    const long iPage = std::max(1, outRows - 1);
    if (focus == kFocusField) {
      bool bChanged = false;
      switch (k) {
        case KEY_LEFT: field.left(); return;
        case KEY_RIGHT: field.right(); return;
        case KEY_HOME: field.home(); return;
        case KEY_END: field.end(); return;
        case KEY_BACKSPACE: field.backspace(); bChanged = true; break;
        case KEY_DC: field.deleteAt(); bChanged = true; break;
        default: break;
      }
      if (bChanged) return fieldChanged();
    }
    switch (k) {
      case KEY_UP: scrollBy(-1); break;
      case KEY_DOWN: scrollBy(1); break;
      case KEY_PPAGE: scrollBy(-iPage); break;
      case KEY_NPAGE: scrollBy(iPage); break;
      case KEY_HOME: scrollBy(-(1L << 40)); break;
      case KEY_END: scrollBy(1L << 40); break;
      case KEY_LEFT: hscroll = std::max(0, hscroll - 8); break;
      case KEY_RIGHT: hscroll += 8; break;
      default: break;
    }
  }

  void enter() {
    if (focus == kFocusChooser || focus == kFocusSave || focus == kFocusStop) return press(focus);
    press(kFocusSave);  // the default key
  }

  void charKey(wchar_t c) {
    if (prompt.active) return promptCharKey(c);
    if (c == L'\t') return moveFocus(1);
    if (c == L'\r' || c == L'\n') return enter();
    if (focus == kFocusField) {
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
    if (c == L' ') return press(focus);
    if (c == L'f' || c == L'F') focus = kFocusField;
    if (c == L'b' || c == L'B') toggleCheck();
  }

  // ---- saving and the prompt ----

  void save() {
    const std::string szName = encodeUtf8(field.text);
    if (szName.empty()) {
      setStatus(kNameRequired, true);
      field.selectAll();
      focus = kFocusField;
      return;
    }
    const int fd = pf::iOpenFile(szName.c_str(), pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate, 0600);
    if (fd < 0) {
      setStatus(kOpenFailed, true);
      field.selectAll();
      focus = kFocusField;
      return;
    }
    setStatus(kWriting, true);
    draw();
    std::string szText;
    {
      std::lock_guard<std::mutex> l(sh.mtx);
      szText = sh.text;
    }
    char szError[512] = "";
    if (!pf::bWriteAll(fd, szText.data(), szText.size()))
      pf::szErrorMessage(pf::uGetLastError(), szError, sizeof szError);
    if (!pf::bCloseFile(fd) && szError[0] == '\0')
      pf::szErrorMessage(pf::uGetLastError(), szError, sizeof szError);
    if (szError[0] != '\0') {
      // The text is still here: the window stays open to try again.
      setStatus("Error - Failed to write to \"" + szName + "\". " + szError, true);
      field.selectAll();
      focus = kFocusField;
      return;
    }
    ended = true;
    endCode = kEndSaved;
  }

  void openPrompt() {
    prompt = tPrompt();
    prompt.active = true;
    repaint = true;
    prompt.field.set(field.text);
  }

  void promptFunctionKey(int k) {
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

  // The name as the save box would give it (a refusal shows the system's
  // text first, then the name, which may not fit the line): relative to the prompt's
  // directory, ".log" added when the name has no extension; its directory
  // must exist; an existing file is overwritten only when the user says so.
  void promptAccept(bool bConfirmed) {
    std::string szName = encodeUtf8(prompt.field.text);
    if (szName.empty()) return;
    if (szName[0] != '/') szName = chooserDir + szName;
    const size_t iSlash = szName.rfind('/');
    const std::string szBase = szName.substr(iSlash + 1);
    if (szBase.empty()) {
      prompt.message = std::string(strerror(EISDIR)) + ": " + szName;
      return;
    }
    if (szBase.find('.') == std::string::npos) szName += ".log";
    // A name longer than the field would be cut there and name another file.
    if (decodeUtf8(szName).size() > field.limit) {
      prompt.message = std::string(strerror(ENAMETOOLONG)) + ": " + szName;
      return;
    }
    const std::string szDir = iSlash == 0 ? std::string("/") : szName.substr(0, iSlash);
    pf::tPathInfo rInfo;
    const int iDirErr = !pf::bPathInfo(szDir.c_str(), true, &rInfo) ? errno : rInfo.bDirectory ? 0 : ENOTDIR;
    if (iDirErr != 0) {
      prompt.message = std::string(strerror(iDirErr)) + ": " + szDir;
      return;
    }
    if (pf::bPathInfo(szName.c_str(), true, &rInfo)) {
      if (rInfo.bDirectory) {
        prompt.message = std::string(strerror(EISDIR)) + ": " + szName;
        return;
      }
      if (!bConfirmed) {
        prompt.path = szName;
        prompt.asking = true;
        return;
      }
    }
    field.set(decodeUtf8(szName));
    prompt.active = false;
    repaint = true;
    fieldChanged();
  }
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
      m_shared->status = kAllDone;
      m_shared->statusFromSave = false;
      m_shared->postSave = m_shared->checked;
    }
  }
  m_shared->wake();
  join();
}

void cLogDialog::write(const std::string& szText) {
  {
    std::lock_guard<std::mutex> l(m_shared->mtx);
    if (m_shared->closed) return;
    m_shared->text += szText;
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

unsigned cLogDialog::windowThread(void*) {
  tShared& sh = *m_shared;
  tScreen sc(sh);
  std::string szError;
  const bool bOpen = sc.open(&szError);
  {
    std::lock_guard<std::mutex> l(sh.mtx);
    sh.initState = bOpen ? 1 : -1;
    sh.initError = szError;
    if (!bOpen) sh.closed = true;
  }
  sh.cv.notify_all();
  if (!bOpen) return 4;
  sc.field.set(decodeUtf8(m_defaultName));

  while (!sc.ended) {
    sc.checkSize();
    bool bPostSave = false;
    {
      std::lock_guard<std::mutex> l(sh.mtx);
      std::swap(bPostSave, sh.postSave);
    }
    if (bPostSave) {
      sc.prompt.active = false;
      sc.save();
      if (sc.ended) break;
    }
    sc.draw();
    const int iSeen = pf::iWaitTtyInput(fileno(sc.in), &sh.wakeEvent, 250);
    if (iSeen & pf::kTtyWoken) sh.wakeEvent.vReset();
    if (iSeen & pf::kTtyHangUp) {
      // The terminal is gone (its hang-up has usually interrupted the run
      // already): nobody can close the window any more.
      sc.ended = true;
      sc.endCode = kEndLost;
      break;
    }
    sc.readKeys();
  }
  const int iCode = sc.endCode;
  sc.close(iCode);
  // The stop key: the same handling as Ctrl-C. A lost terminal stops the run
  // as well, unless it is stopped already.
  if (iCode == kEndStopped || (iCode == kEndLost && !cancelFlag)) cSignalHandler::raiseInterruption();
  return static_cast<unsigned>(iCode);
}

}  // namespace nsCompo
