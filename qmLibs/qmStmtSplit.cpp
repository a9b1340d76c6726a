/*
** The statement splitter of query files (see qmStmtSplit.h). One walk over
** the text: placeholders, literals, quoted identifiers and comments are
** stepped over whole; a ';' or a line of a lone '/' closes a statement.
*/
#include "qmLibs/qmStmtSplit.h"

#include <cassert>

#include "qmLibs/rcFmtStmt.h"

namespace {

inline bool bIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool bIsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The end of the line that starts at i when it holds only a '/' (blanks,
// tabs and a carriage return around it): the byte after its line feed, or
// the end of the text. 0 when the line is anything else.
size_t iSlashLineEnd(const char* p, size_t i, size_t n) {
  while (i < n && (p[i] == ' ' || p[i] == '\t')) i++;
  if (i >= n || p[i] != '/') return 0;
  i++;
  while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r')) i++;
  if (i == n) return n;
  return p[i] == '\n' ? i + 1 : 0;
}

// The length of what starts at i and is stepped over whole: a placeholder
// (':' and its name), a literal, a quoted identifier or a comment (up to the
// end of the text when it is left open); 0 for anything else.
size_t iWholeLen(const char* p, size_t i, size_t n) {
  if (p[i] == ':' && i + 1 < n && bIsNameChar(static_cast<unsigned char>(p[i + 1]))) {
    size_t k = i + 1;
    while (k < n && bIsNameChar(static_cast<unsigned char>(p[k]))) k++;
    return k - i;
  }
  size_t iLen = 0;
  if (iScanLiteral(p, p + i, p + n, &iLen) != kScanNone) return iLen;
  if (iScanComment(p + i, p + n, &iLen) != kScanNone) return iLen;
  return 0;
}

// Adds the span [a, b) when it holds a statement: the blanks around it cut,
// nothing left when it holds only blanks and comments.
void vAddSpan(const char* p, size_t a, size_t b, tStmtSpan* aSpans, size_t iMax, size_t* piCount) {
  while (a < b && bIsBlank(p[a])) a++;
  while (b > a && bIsBlank(p[b - 1])) b--;
  size_t k = a;
  for (;;) {
    while (k < b && bIsBlank(p[k])) k++;
    size_t iLen = 0;
    if (k >= b || iScanComment(p + k, p + b, &iLen) == kScanNone) break;
    k += iLen;
  }
  if (k >= b) return;
  if (*piCount < iMax) aSpans[*piCount] = tStmtSpan{a, b - a};
  ++*piCount;
}

}  // namespace

size_t iSplitStmts(const char* pText, size_t iText, tStmtSpan* aSpans, size_t iMax) {
  assert((pText != nullptr || iText == 0) && (aSpans != nullptr || iMax == 0) && "arguments");
  size_t iCount = 0;
  size_t iStart = 0;
  size_t i = 0;
  while (i < iText) {
    if (i == 0 || pText[i - 1] == '\n') {
      size_t iEnd = iSlashLineEnd(pText, i, iText);
      if (iEnd != 0) {
        vAddSpan(pText, iStart, i, aSpans, iMax, &iCount);
        iStart = i = iEnd;
        continue;
      }
    }
    if (pText[i] == ';') {
      vAddSpan(pText, iStart, i, aSpans, iMax, &iCount);
      iStart = ++i;
      continue;
    }
    size_t iLen = iWholeLen(pText, i, iText);
    i += iLen != 0 ? iLen : 1;
  }
  vAddSpan(pText, iStart, iText, aSpans, iMax, &iCount);
  return iCount;
}
