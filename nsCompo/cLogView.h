/*
** What the log window shows, without the terminal: UTF-8 text as terminal
** cells (two-cell characters never split at an edge), the status text of the
** progress marquee, the line index of the collected output, the strip of
** console lines (a carriage return lets the next text overwrite its line, as
** on a terminal), and a one-line edit field. cLogDialog draws them with
** ncursesw; the unit tests check them as they are.
**
** Cell widths come from wcwidth(), so the process's LC_CTYPE must be a UTF-8
** locale (cLogDialog sets one).
** Thread-safety: none; every object belongs to its owner, which serialises
** use.
*/
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace nsCompo {

// UTF-8 to characters: a byte that starts no valid sequence becomes U+FFFD.
std::wstring decodeUtf8(std::string_view s);
std::string encodeUtf8(std::wstring_view s);

// Cells of one character on the terminal: 2 for wide characters, 0 for
// combining marks; control and unprintable characters count 1 (they are
// shown as "?").
int cellWidth(wchar_t c);
int cellWidth(std::wstring_view s);

// The cells [iSkip, iSkip + iWidth) of the text, exactly iWidth cells: tabs
// become blanks to the next multiple of 8, control characters "?", a
// two-cell character cut by either edge a blank, and the rest is padded
// with blanks.
std::wstring fitCells(std::wstring_view s, int iSkip, int iWidth);

// The status text for one progress call: "進行中: " and the marquee rotated
// right by b characters, b = counter mod 20, or 19 minus that when counter
// div 20 is odd, so the star walks one position per call and back again.
std::string progressText(int iCounter, const std::string& szMarquee);

// Lines of the collected output: line i runs to its line feed, without it
// and without the carriage return before it. A final line feed starts no
// further line.
class cLineIndex {
 public:
  // Takes note of text appended to the owner's string (which must be
  // passed whole each time).
  void appended(const std::string& rText);
  size_t count() const;
  std::string_view line(const std::string& rText, size_t i) const;

 private:
  std::vector<size_t> m_starts{0};
  size_t m_scanned = 0;
};

// The console lines seen while the window is open.
class cConsoleStrip {
 public:
  explicit cConsoleStrip(size_t iKeep = 200) : m_keep(iKeep) {}
  void feed(std::string_view s);
  // The last n lines, oldest first; the line being written counts when it
  // has text.
  std::vector<std::string> last(size_t n) const;

 private:
  size_t m_keep;
  std::deque<std::string> m_lines{std::string()};
  bool m_return = false;  // a carriage return: the next text starts over
};

// A one-line edit field: the text, the caret (in characters), the first
// cell shown, and "all selected" (the next character replaces the text, as
// after a select-all).
struct tEditField {
  std::wstring text;
  size_t caret = 0;
  int scroll = 0;
  bool selected = false;
  size_t limit = 260;

  void set(const std::wstring& s);
  // False when the key was refused (the field is full).
  bool insert(wchar_t c);
  void backspace();
  void deleteAt();  // the character at the caret
  void left();
  void right();
  void home();
  void end();
  void selectAll();
  // Keeps the caret visible in iWidth cells; the caret's cell on screen.
  int caretCell(int iWidth);
};

}  // namespace nsCompo
