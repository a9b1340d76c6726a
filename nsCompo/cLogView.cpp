/*
** What the log window shows, without the terminal; see cLogView.h.
*/
#include "nsCompo/cLogView.h"

#include <algorithm>

#include "platform/pfUtf8.h"

namespace nsCompo {

// Never fails: a byte that starts no well-formed sequence becomes one U+FFFD and decoding resumes
// at the very next byte. A text cut off after E3 81 therefore ends in two U+FFFD, one for each
// byte. Each character becomes one wchar_t, which has to be wide enough for values above U+FFFF.
std::wstring decodeUtf8(std::string_view s) {
  std::wstring w;
  w.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = 0;
    char32_t v = 0;
    if (c < 0x80) {
      w += static_cast<wchar_t>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      v = c & 0x07;
    } else {
      w += L'\uFFFD';
      ++i;
      continue;
    }
    bool bOk = true;
    for (int k = 1; bOk && k <= n; ++k) {
      if (i + static_cast<size_t>(k) >= s.size()) {
        bOk = false;
        break;
      }
      const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) bOk = false;
      v = (v << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    if (bOk && ((n == 2 && v < 0x800) || (n == 3 && v < 0x10000) || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)))
      bOk = false;
    if (!bOk) {
      w += L'\uFFFD';
      ++i;
      continue;
    }
    w += static_cast<wchar_t>(v);
    i += static_cast<size_t>(n) + 1;
  }
  return w;
}

// Takes each wchar_t as a whole code point and writes one to four bytes, so U+3042 gives E3 81 82.
std::string encodeUtf8(std::wstring_view s) {
  std::string r;
  r.reserve(s.size());
  for (wchar_t wc : s) {
    const char32_t c = static_cast<char32_t>(wc);
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      r += static_cast<char>(0xE0 | (c >> 12));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      r += static_cast<char>(0xF0 | (c >> 18));
      r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// Must agree with what fitCells draws: characters without a width of their own appear there as one
// "?", so they count as one cell here.
int cellWidth(wchar_t c) {
  if (c < 0x20 || c == 0x7F) return 1;  // shown as "?"
  const int w = pf::iCharCells(c);
  return w < 0 ? 1 : w;
}

int cellWidth(std::wstring_view s) {
  int n = 0;
  for (wchar_t c : s) n += cellWidth(c);
  return n;
}

// Cuts the cells iSkip to iSkip + iWidth - 1 out of the line and returns exactly iWidth cells.
// With iSkip 1 and iWidth 3, "あい" gives a blank for the visible half of "あ", then "い".
std::wstring fitCells(std::wstring_view s, int iSkip, int iWidth) {
  std::wstring r;
  if (iWidth <= 0) return r;
  const int iEnd = iSkip + iWidth;
  int iCol = 0;
  for (wchar_t c : s) {
    if (iCol >= iEnd) break;
    if (c == L'\t') {
      // Tab stops count from the start of the line, not from the left edge of the view, so
      // scrolling sideways doesn't change the gaps. A tab in column 3 leads to column 8.
      const int iNext = (iCol / 8 + 1) * 8;
      for (; iCol < iNext && iCol < iEnd; ++iCol)
        if (iCol >= iSkip) r += L' ';
      iCol = iNext;
      continue;
    }
    const int w = cellWidth(c);
    const wchar_t shown = (c < 0x20 || c == 0x7F || pf::iCharCells(c) < 0) ? L'?' : c;
    if (w == 0) {
      // At iCol == iSkip the preceding character ended left of the view, so its mark is dropped
      // too.
      if (iCol > iSkip && iCol <= iEnd) r += shown;  // joins the character before it
      continue;
    }
    if (iCol >= iSkip && iCol + w <= iEnd) {
      r += shown;
    } else {
      // Cut by an edge: blanks for the cells inside.
      for (int k = iCol; k < iCol + w; ++k)
        if (k >= iSkip && k < iEnd) r += L' ';
    }
    iCol += w;
  }
  int iShown = cellWidth(r);
  for (; iShown < iWidth; ++iShown) r += L' ';
  return r;
}

std::string progressText(int iCounter, const std::string& szMarquee) {
  const std::wstring w = decodeUtf8(szMarquee);
  std::string r = "進行中: ";
  if (w.empty()) return r;
  const int n = static_cast<int>(w.size());
  const int iCounterPos = iCounter < 0 ? 0 : iCounter;
  // The offset runs 0 to 19 and back to 0, repeating after 40 counts. Counter 23 gives 3, turned
  // round to 16; with a marquee of 5 characters that is 1, and the last character moves to the
  // front.
  int b = iCounterPos % 20;
  if ((iCounterPos / 20) % 2 == 1) b = 19 - b;
  b %= n;
  const std::wstring rotated = w.substr(static_cast<size_t>(n - b)) + w.substr(0, static_cast<size_t>(n - b));
  return r + encodeUtf8(rotated);
}

// ---- cLineIndex -----------------------------------------------------------------

void cLineIndex::appended(const std::string& rText) {
  // Scans only what was added since the last call, so rText may only grow between calls; offsets
  // already stored are not checked again.
  for (size_t i = m_scanned; i < rText.size(); ++i)
    if (rText[i] == '\n') m_starts.push_back(i + 1);
  m_scanned = rText.size();
}

size_t cLineIndex::count() const {
  // The last start is a line only when text follows it.
  return m_starts.back() < m_scanned ? m_starts.size() : m_starts.size() - 1;
}

// The view points into rText and is valid only until that string changes. rText must be the text
// last given to appended.
std::string_view cLineIndex::line(const std::string& rText, size_t i) const {
  if (i >= count()) return {};
  const size_t iStart = m_starts[i];
  // The next start less one leaves out the newline; a last line still without one ends where
  // scanning stopped.
  size_t iEnd = i + 1 < m_starts.size() ? m_starts[i + 1] - 1 : m_scanned;
  if (iEnd > iStart && rText[iEnd - 1] == '\r') --iEnd;
  return std::string_view(rText).substr(iStart, iEnd - iStart);
}

// ---- cConsoleStrip ----------------------------------------------------------------

void cConsoleStrip::feed(std::string_view s) {
  for (char c : s) {
    if (c == '\n') {
      m_return = false;
      m_lines.emplace_back();
      if (m_lines.size() > m_keep + 1) m_lines.pop_front();  // kept lines and the open one
    } else if (c == '\r') {
      // Only noted here, because the line is cleared when another character follows. So "\r\n"
      // keeps its line while "10%\r20%" leaves "20%", even when the pieces come in separate calls.
      m_return = true;
    } else {
      if (m_return) m_lines.back().clear();
      m_return = false;
      m_lines.back() += c;
    }
  }
}

// Oldest first, and fewer than n when not so many are there.
std::vector<std::string> cConsoleStrip::last(size_t n) const {
  size_t iAvailable = m_lines.size();
  if (m_lines.back().empty()) --iAvailable;  // no text yet on the open line
  const size_t iTake = std::min(n, iAvailable);
  return std::vector<std::string>(m_lines.begin() + static_cast<long>(iAvailable - iTake),
                                  m_lines.begin() + static_cast<long>(iAvailable));
}

// ---- tEditField -------------------------------------------------------------------

void tEditField::set(const std::wstring& s) {
  text = s.substr(0, limit);
  caret = text.size();
  scroll = 0;
  selected = false;
}

bool tEditField::insert(wchar_t c) {
  // A selection always covers the whole text, so the typed character replaces all of it.
  if (selected) {
    text.clear();
    caret = 0;
    selected = false;
  }
  if (text.size() >= limit) return false;
  text.insert(caret++, 1, c);
  return true;
}

void tEditField::backspace() {
  if (selected) {
    set(std::wstring());
    return;
  }
  if (caret > 0) text.erase(--caret, 1);
}

void tEditField::deleteAt() {
  if (selected) {
    set(std::wstring());
    return;
  }
  if (caret < text.size()) text.erase(caret, 1);
}

void tEditField::left() {
  selected = false;
  if (caret > 0) --caret;
}
void tEditField::right() {
  selected = false;
  if (caret < text.size()) ++caret;
}
void tEditField::home() {
  selected = false;
  caret = 0;
}
void tEditField::end() {
  selected = false;
  caret = text.size();
}
void tEditField::selectAll() {
  selected = true;
  caret = text.size();
}

// Moves scroll just far enough to keep the caret visible, so call it before drawing with scroll.
// Both count cells, not characters: caret cell 12 in width 10 turns scroll 0 into 3 and returns 9.
int tEditField::caretCell(int iWidth) {
  const int iCaret = cellWidth(std::wstring_view(text).substr(0, caret));
  if (iWidth <= 1) {
    scroll = iCaret;
    return 0;
  }
  if (iCaret < scroll) scroll = iCaret;
  if (iCaret > scroll + iWidth - 1) scroll = iCaret - iWidth + 1;
  return iCaret - scroll;
}

}  // namespace nsCompo
