/*
** The SQL formatter (see rcFmtStmt.h): text scanning primitives, the guard
** the schema extractor uses, comment measuring, chunk joining, and the
** preparation of a statement for the layout engine (rcFmtLayout.cpp):
**
**   copy (join) -> initial indentation -> trailing white space -> white-space
**   normalisation -> blank insertion -> line feeds -> layout (count, write)
**
** Unit headers (PROCEDURE, FUNCTION, PACKAGE) get no line feed of their own
** here: the line feed pass would turn it back into a blank, and the layout
** starts every unit on a line of its own after the ";" or IS before it.
**
** Every pass walks the text with the same scanning rules, so literals,
** comments and multi-byte characters are never looked into, and every pass
** is bounded by the text's end: an unterminated literal or block comment is
** refused with 26 and a dump of where it starts.
*/
#include "qmLibs/rcFmtStmt.h"

#include <cassert>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/rcFmtLayout.h"

namespace {

inline bool bIsWs(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool bIsIdent(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || c >= 0x80;
}
inline bool bIsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char cUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive comparison of the word szWord (any case) at p.
bool bWordAt(const char* p, const char* pTail, const char* szWord, size_t iLen) {
  if (static_cast<size_t>(pTail - p) < iLen) return false;
  for (size_t k = 0; k < iLen; k++) {
    if (cUpper(p[k]) != cUpper(szWord[k])) return false;
  }
  return true;
}

// Whether a multi-byte character, literal or comment may start at p (a cheap
// test that lets the passes copy ordinary text in runs).
inline bool bMayOpen(const char* pHead, const char* p) {
  unsigned char c = static_cast<unsigned char>(*p);
  if (c >= 0x80 || c == '\'' || c == '"' || c == '-' || c == '/') return true;
  if (c == 'q' || c == 'Q' || c == 'n' || c == 'N') {
    return p == pHead || !bIsIdent(static_cast<unsigned char>(p[-1]));
  }
  return false;
}

// Multi-byte characters, literals and comments at p: their length, or 0
// when none starts at p; kScanOpen in *piRes when one runs past pTail.
size_t iOpaqueLen(const char* pHead, const char* p, const char* pTail, int* piRes) {
  if (!bMayOpen(pHead, p)) {
    *piRes = kScanNone;
    return 0;
  }
  size_t iLen = 0;
  int iRes = iScanMbChar(p, pTail, &iLen);
  if (iRes == kScanNone) iRes = iScanLiteral(pHead, p, pTail, &iLen);
  if (iRes == kScanNone) iRes = iScanComment(p, pTail, &iLen);
  *piRes = iRes;
  return iRes == kScanOk ? iLen : 0;
}

void vNoMemory() { vFmtPrint("%s %s\n", "Error -", kszNoMemoryText); }

// The neighbourhood of a failing position: up to 128 bytes on either side,
// cut at character boundaries.
void vDumpAround(const char* pBuf, size_t iLen, size_t iPos) {
  if (pBuf == nullptr || iPos > iLen) return;
  size_t iStart = iPos > 128 ? iPos - 128 : 0;
  while (iStart < iPos && (static_cast<unsigned char>(pBuf[iStart]) & 0xC0) == 0x80) iStart++;
  size_t iBefore = iPos - iStart;
  size_t iAfter = iFmtCutLen(pBuf + iPos, iLen - iPos, 128);
  vFmtPrint("ssSrc の前方 %zu バイトから後方 %zu バイトまでをダンプします。\n", iBefore, iAfter);
  vFmtPrint("前方 %zu バイト：\n%.*s\n", iBefore, static_cast<int>(iBefore), pBuf + iStart);
  vFmtPrint("後方 %zu バイト：\n%.*s\n", iAfter, static_cast<int>(iAfter), pBuf + iPos);
}

// A failure of the preparation: the overrun message; the position goes to
// the dump.
rc_t rcPrepOverrun(size_t iPos, size_t* piFailPos) {
  vFmtPrint("%s %s\n", "Error -", kszOverrunText);
  *piFailPos = iPos;
  return kRcOverrun;
}

// Normalises white space outside literals and comments (a[0, n) into b,
// which holds n bytes): a run becomes one line feed when it holds one, else
// one blank; it disappears before ")", "," and ";" and after "(" and ";"; the
// white space after a "--" comment disappears; inside a block comment a run
// that holds a line feed becomes one line feed.
rc_t rcNormaliseWs(const char* a, size_t n, char* b, size_t* piLen, size_t* piFailPos) {
  size_t i = 0;
  size_t k = 0;
  while (i < n) {
    // ordinary text in one run
    while (i < n && !bIsWs(static_cast<unsigned char>(a[i])) && !bMayOpen(a, a + i)) b[k++] = a[i++];
    if (i >= n) break;
    int iRes = kScanNone;
    size_t iLen = iOpaqueLen(a, a + i, a + n, &iRes);
    if (iRes == kScanOpen) return rcPrepOverrun(i, piFailPos);
    if (iLen > 0 && a[i] == '-' && a[i + 1] == '-') {
      memcpy(b + k, a + i, iLen);
      k += iLen;
      i += iLen;
      while (i < n && bIsWs(static_cast<unsigned char>(a[i]))) i++;
      continue;
    }
    if (iLen > 0 && a[i] == '/' && a[i + 1] == '*') {
      size_t iEnd = i + iLen;
      while (i < iEnd) {
        if (bIsWs(static_cast<unsigned char>(a[i]))) {
          size_t j = i;
          bool bLf = false;
          for (; j < iEnd && bIsWs(static_cast<unsigned char>(a[j])); j++) bLf = bLf || a[j] == '\n';
          if (bLf) {
            b[k++] = '\n';
          } else {
            memcpy(b + k, a + i, j - i);
            k += j - i;
          }
          i = j;
        } else {
          b[k++] = a[i++];
        }
      }
      continue;
    }
    if (iLen > 0) {
      memcpy(b + k, a + i, iLen);
      k += iLen;
      i += iLen;
      continue;
    }
    if (bIsWs(static_cast<unsigned char>(a[i]))) {
      size_t j = i;
      bool bLf = false;
      for (; j < n && bIsWs(static_cast<unsigned char>(a[j])); j++) bLf = bLf || a[j] == '\n';
      char cNext = j < n ? a[j] : '\0';
      char cLast = k > 0 ? b[k - 1] : '\0';
      bool bDrop = cNext == ')' || cNext == ',' || cNext == ';' || cLast == '(' || cLast == ';';
      if (!bDrop) b[k++] = bLf ? '\n' : ' ';
      i = j;
      continue;
    }
    b[k++] = a[i++];
  }
  *piLen = k;
  return kRcOk;
}

// Words before which "(" gets a blank.
const char* const kWordsBeforeParen[] = {"IF", "ELSIF", "WHERE", "AND", "OR", "NOT",
                                          "EXISTS", "IN", "IS", "VALUES", "WHEN"};

inline bool bNoBlankAfter(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == ')' || c == ';';
}

// Inserts blanks (b[0, n) into c, or only counts with c null): before a
// comment that follows a character other than blank, tab, line feed, ")" or
// ";"; after ")" and "," when they are followed by such a character; between
// one of the words above (after white space) and a "(" directly after it.
size_t iInsertBlanks(const char* b, size_t n, char* c) {
  size_t k = 0;
  unsigned char cLast = 0;
  auto vEmit = [&](const char* s, size_t iLen) {
    if (c != nullptr) {
      if (iLen == 1) {
        c[k] = *s;
      } else {
        memcpy(c + k, s, iLen);
      }
    }
    k += iLen;
    cLast = static_cast<unsigned char>(s[iLen - 1]);
  };
  size_t i = 0;
  while (i < n) {
    // ordinary text in one run
    size_t j = i;
    while (j < n && b[j] != '(' && b[j] != ')' && b[j] != ',' && !bMayOpen(b, b + j)) j++;
    if (j > i) {
      vEmit(b + i, j - i);
      i = j;
      if (i >= n) break;
    }
    int iRes = kScanNone;
    size_t iLen = iOpaqueLen(b, b + i, b + n, &iRes);
    if (iRes == kScanOpen) iLen = n - i;  // checked by the normalisation already
    if (iLen > 0) {
      bool bComment = (b[i] == '-' || b[i] == '/') && i + 1 < n && (b[i + 1] == '-' || b[i + 1] == '*');
      if (bComment && k > 0 && !bNoBlankAfter(cLast) && cLast != '\t') vEmit(" ", 1);
      vEmit(b + i, iLen);
      i += iLen;
      continue;
    }
    char ch = b[i];
    if (ch == '(') {
      size_t j = i;
      while (j > 0 && bIsAlpha(static_cast<unsigned char>(b[j - 1]))) j--;
      if (j < i && j > 0 && bIsWs(static_cast<unsigned char>(b[j - 1]))) {
        for (const char* szWord : kWordsBeforeParen) {
          if (strlen(szWord) == i - j && bWordAt(b + j, b + i, szWord, i - j)) {
            vEmit(" ", 1);
            break;
          }
        }
      }
      vEmit(b + i, 1);
      i++;
      continue;
    }
    vEmit(b + i, 1);
    i++;
    if ((ch == ')' || ch == ',') && i < n && !bNoBlankAfter(static_cast<unsigned char>(b[i])) &&
        b[i] != '\t') {
      vEmit(" ", 1);
    }
  }
  return k;
}

// Words before which a blank becomes a line feed (statements of a script).
const char* const kWordsOwnLine[] = {"SHOW", "EXECUTE", "CREATE", "ALTER", "DROP"};

// Line feeds, in place: outside literals and comments every white-space
// character becomes a blank, except a line feed directly before a comment,
// the line feed that ends a "--" comment, a line feed directly after a block
// comment and the last character; a blank directly before one of the words
// above (followed by white space) becomes a line feed.
void vSetLineFeeds(char* c, size_t m) {
  size_t i = 0;
  while (i < m) {
    while (i < m && !bIsWs(static_cast<unsigned char>(c[i])) && !bMayOpen(c, c + i)) i++;
    if (i >= m) break;
    int iRes = kScanNone;
    size_t iLen = iOpaqueLen(c, c + i, c + m, &iRes);
    if (iRes == kScanOpen) return;  // checked by the normalisation already
    if (iLen > 0) {
      bool bBlockComment = c[i] == '/' && c[i + 1] == '*';
      i += iLen;
      if (bBlockComment && i < m && c[i] == '\n') i++;
      continue;
    }
    if (!bIsWs(static_cast<unsigned char>(c[i]))) {
      i++;
      continue;
    }
    bool bBeforeComment =
        i + 2 < m && ((c[i + 1] == '-' && c[i + 2] == '-') || (c[i + 1] == '/' && c[i + 2] == '*'));
    if ((c[i] == '\n' && bBeforeComment) || (c[i] == '\n' && i == m - 1)) {
      i++;
      continue;
    }
    c[i] = ' ';
    for (const char* szWord : kWordsOwnLine) {
      size_t iLen2 = strlen(szWord);
      if (bWordAt(c + i + 1, c + m, szWord, iLen2) && i + 1 + iLen2 < m &&
          bIsWs(static_cast<unsigned char>(c[i + 1 + iLen2]))) {
        c[i] = '\n';
        break;
      }
    }
    i++;
  }
}

// The text must fit the result's 32-bit length with room for indentation.
constexpr size_t kMaxFmtLen = 0x3FFFFFFF;

}  // namespace

void vFmtPrint(const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  // Without a process object (no memory) the text goes out without the lock.
  cSingleton* oObj = nullptr;
  if (rcSingleton(&oObj) != kRcOk) oObj = nullptr;
  iVPrintSafeConsole(oObj, szFmt, ap);
  vSingleton(&oObj);
  va_end(ap);
}

int iScanMbChar(const char* p, const char* pTail, size_t* piLen) {
  assert(p != nullptr && pTail != nullptr && piLen != nullptr);
  if (p >= pTail) return kScanNone;
  unsigned char c = static_cast<unsigned char>(*p);
  if (c < 0x80) return kScanNone;
  // the length its lead byte announces; a stray continuation byte stands alone
  size_t iWant = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  size_t k = 1;
  while (k < iWant && p + k < pTail && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80) k++;
  *piLen = k;
  return kScanOk;
}

int iScanLiteral(const char* pHead, const char* p, const char* pTail, size_t* piLen) {
  assert(pHead != nullptr && p != nullptr && pTail != nullptr && piLen != nullptr);
  if (p >= pTail) return kScanNone;
  char c = *p;
  if (c == '\'' || c == '"') {
    const char* q = p + 1;
    for (;;) {
      q = static_cast<const char*>(memchr(q, c, static_cast<size_t>(pTail - q)));
      if (q == nullptr) {
        *piLen = static_cast<size_t>(pTail - p);
        return kScanOpen;
      }
      if (q + 1 < pTail && q[1] == c) {  // a doubled quote stands for itself
        q += 2;
        continue;
      }
      *piLen = static_cast<size_t>(q + 1 - p);
      return kScanOk;
    }
  }
  // q'<d>...<d>' and nq'<d>...<d>': the delimiter closes, then a quote.
  const char* pQ = p;
  if ((c == 'n' || c == 'N') && p + 1 < pTail && (p[1] == 'q' || p[1] == 'Q')) pQ = p + 1;
  if (*pQ != 'q' && *pQ != 'Q') return kScanNone;
  if (p > pHead && bIsIdent(static_cast<unsigned char>(p[-1]))) return kScanNone;
  if (pTail - pQ < 3 || pQ[1] != '\'') return kScanNone;
  char cOpen = pQ[2];
  if (bIsWs(static_cast<unsigned char>(cOpen)) || static_cast<unsigned char>(cOpen) >= 0x80) {
    return kScanNone;
  }
  char cClose = cOpen == '[' ? ']' : cOpen == '{' ? '}' : cOpen == '(' ? ')' : cOpen == '<' ? '>' : cOpen;
  for (const char* q = pQ + 3; q + 1 < pTail; q++) {
    if (q[0] == cClose && q[1] == '\'') {
      *piLen = static_cast<size_t>(q + 2 - p);
      return kScanOk;
    }
  }
  *piLen = static_cast<size_t>(pTail - p);
  return kScanOpen;
}

int iScanComment(const char* p, const char* pTail, size_t* piLen) {
  assert(p != nullptr && pTail != nullptr && piLen != nullptr);
  if (pTail - p < 2) return kScanNone;
  if (p[0] == '-' && p[1] == '-') {
    // to its line feed; at the end of the text the comment simply ends
    const char* q = static_cast<const char*>(memchr(p + 2, '\n', static_cast<size_t>(pTail - p - 2)));
    *piLen = q != nullptr ? static_cast<size_t>(q + 1 - p) : static_cast<size_t>(pTail - p);
    return kScanOk;
  }
  if (p[0] == '/' && p[1] == '*') {
    const char* q = static_cast<const char*>(memmem(p + 2, static_cast<size_t>(pTail - p - 2), "*/", 2));
    if (q == nullptr) {
      *piLen = static_cast<size_t>(pTail - p);
      return kScanOpen;
    }
    *piLen = static_cast<size_t>(q + 2 - p);
    return kScanOk;
  }
  return kScanNone;
}

rc_t rcSkipCmt(const char* szSrc, const char* szTail, size_t* iSkipLen) {
  assert(szSrc != nullptr && szTail != nullptr && iSkipLen != nullptr);
  size_t iLen = 0;
  int iRes = iScanComment(szSrc, szTail, &iLen);
  if (iRes == kScanNone) {
    vFmtPrint("Error - コメント開始の文字列ではありません。\n");
    QM_ABEND();
    return kRcNotComment;
  }
  if (iRes == kScanOpen) {
    vFmtPrint("%s %s\n", "Error -", kszOverrunText);
    QM_ABEND();
    return kRcOverrun;
  }
  *iSkipLen = iLen;
  return kRcOk;
}

int iFindStmtRange(const char* szStmt, const char* szFrom, const char* szTo) {
  assert(szFrom != nullptr && szTo != nullptr && szFrom[0] != '\0' && szTo[0] != '\0');
  if (szStmt == nullptr || szStmt[0] == '\0') return -1;
  const char* pTail = szStmt + strlen(szStmt);
  const size_t iFromLen = strlen(szFrom);
  const size_t iToLen = strlen(szTo);
  const char* p = szStmt;
  bool bFrom = false;
  int iLf = 0;
  while (p < pTail) {
    int iRes = kScanNone;
    size_t iLen = iOpaqueLen(szStmt, p, pTail, &iRes);
    if (iRes == kScanOpen) return -1;
    if (iLen > 0) {
      p += iLen;
      continue;
    }
    if (!bFrom) {
      if (bWordAt(p, pTail, szFrom, iFromLen)) {
        bFrom = true;
        p += iFromLen;
        if (p >= pTail) return -1;
        continue;
      }
    } else if (bWordAt(p, pTail, szTo, iToLen)) {
      return p + iToLen >= pTail ? -1 : iLf;
    } else if (*p == '\n') {
      iLf++;
    }
    p++;
  }
  return -1;
}

bool bStmtFmtWanted(uint32_t iSqlFmt, uint32_t iKindBit, const char* szText) {
  if ((iSqlFmt & iKindBit) == 0) return false;
  switch (iKindBit) {
    case kSqlFmtSource:
    case kSqlFmtTrigger:
      return iFindStmtRange(szText, "begin", "end;") == 0;
    case kSqlFmtView:
    case kSqlFmtMView:
      return iFindStmtRange(szText, "select", "from") == 0;
    default:
      assert(!"iKindBit is one of kSqlFmt*");
      return false;
  }
}

rc_t rcJoinStmtChunk(char** pszStmt, int32_t iJoinLen) {
  assert(pszStmt != nullptr && *pszStmt != nullptr);
  const char* a = *pszStmt;
  const size_t n = strlen(a);
  char* b = static_cast<char*>(malloc(n + 1));  // joining never lengthens the text
  if (b == nullptr) {
    vNoMemory();
    QM_ABEND();
    return kRcNoMemory;
  }
  size_t i = 0;
  size_t k = 0;
  while (i < n) {
    size_t iChunk = i;
    bool bMbLast = false;
    while (i < n && a[i] != '\n') {
      size_t iLen = 0;
      if (iScanMbChar(a + i, a + n, &iLen) == kScanOk) {
        bMbLast = true;
      } else {
        bMbLast = false;
        int iRes = iScanLiteral(a, a + i, a + n, &iLen);
        if (iRes == kScanNone && iScanComment(a + i, a + n, &iLen) != kScanNone) {
          rc_t rc = rcSkipCmt(a + i, a + n, &iLen);
          if (rc != kRcOk) {
            free(b);
            QM_ABEND();
            return rc;
          }
          iRes = kScanOk;
        }
        if (iRes == kScanOpen) {
          vFmtPrint("%s %s\n", "Error -", kszOverrunText);
          free(b);
          QM_ABEND();
          return kRcOverrun;
        }
        if (iRes == kScanNone) iLen = 1;
      }
      memcpy(b + k, a + i, iLen);
      k += iLen;
      i += iLen;
    }
    if (i >= n) break;
    // a line feed ends the chunk; it is dropped
    bool bUnderscores = static_cast<int64_t>(i - iChunk) < iJoinLen && bMbLast && i + 2 < n &&
                        a[i + 1] == '\n' && a[i + 2] != '\n';
    if (bUnderscores) {
      b[k++] = '_';
      b[k++] = '_';
      i += 2;
    } else {
      i++;
    }
  }
  b[k] = '\0';
  free(*pszStmt);
  *pszStmt = b;
  return kRcOk;
}

rc_t rcFmtStmt(const char* szStmtOrg, char** szStmtFmt, tStmtStyle* rStmtStyle) {
  assert(szStmtOrg != nullptr && szStmtFmt != nullptr && rStmtStyle != nullptr);
  *szStmtFmt = nullptr;
  const size_t iIdtLen = strnlen(rStmtStyle->szIndent, sizeof rStmtStyle->szIndent);
  assert(iIdtLen < sizeof rStmtStyle->szIndent);
  // the width of one unit, used to turn leading blanks into levels
  const size_t iIdtWidth = rStmtStyle->szIndent[0] == '\t' ? 4 : iIdtLen;

  rc_t rc = kRcOk;
  char* szPath = nullptr;  // the STMTORGFNM file
  char* a = nullptr;       // the working copy
  char* b = nullptr;       // normalised
  char* c = nullptr;       // the prepared text
  char* szOut = nullptr;
  const char* pFailBuf = nullptr;  // where the dump looks
  size_t iFailBufLen = 0;
  size_t iFailPos = SIZE_MAX;
  size_t n = strlen(szStmtOrg);
  size_t iStart = 0;
  size_t iBlanks = 0;
  size_t iTabs = 0;
  int32_t iOrgIdt = 0;
  size_t iNorm = 0;
  size_t iPrep = 0;
  size_t iCount = 0;
  size_t iPeak = 0;
  size_t iWritten = 0;
  int32_t iFinalIdt = 0;

  const char* szOrgFn = szEnv("STMTORGFNM");
  if (szOrgFn != nullptr) {
    // kept only when the formatting fails: the text that made it fail
    size_t iFnLen = strlen(szOrgFn);
    szPath = static_cast<char*>(malloc(iFnLen + 3));
    if (szPath == nullptr) {
      vNoMemory();
      rc = kRcNoMemory;
      goto done;
    }
    memcpy(szPath, "./", 2);
    memcpy(szPath + 2, szOrgFn, iFnLen + 1);
    if ((rc = rcWriteStr(szPath, szStmtOrg, n)) != kRcOk) {
      free(szPath);
      szPath = nullptr;  // not ours to delete
      goto done;
    }
  }

  if (n > kMaxFmtLen) {
    vFmtPrint("%s %s\n", "Error -", kszOverrunText);
    rc = kRcOverrun;
    goto done;
  }
  a = static_cast<char*>(malloc(n + 2));
  if (a == nullptr) {
    vNoMemory();
    rc = kRcNoMemory;
    goto done;
  }
  memcpy(a, szStmtOrg, n + 1);
  if (rStmtStyle->iJoinLen != 0) {
    if ((rc = rcJoinStmtChunk(&a, rStmtStyle->iJoinLen)) != kRcOk) goto done;
    n = strlen(a);
    // the joined text is never longer; room for the line feed below
    char* aMore = static_cast<char*>(realloc(a, n + 2));
    if (aMore == nullptr) {
      vNoMemory();
      rc = kRcNoMemory;
      goto done;
    }
    a = aMore;
  }

  // Initial indentation: leading blanks and tabs give the starting level.
  while (iStart < n && (a[iStart] == ' ' || a[iStart] == '\t')) {
    if (a[iStart] == ' ') {
      iBlanks++;
    } else {
      iTabs++;
    }
    iStart++;
  }
  if ((iIdtWidth > 0 ? iBlanks / iIdtWidth : 0) + iTabs >= kFmtMaxLevels) {
    vFmtPrint("Error - 字下げ量の最大値（= %d）を超えました。\n", kFmtMaxLevels);
    rc = kRcNestingTooDeep;
    goto done;
  }
  iOrgIdt = static_cast<int32_t>((iIdtWidth > 0 ? iBlanks / iIdtWidth : 0) + iTabs);
  memmove(a, a + iStart, n - iStart + 1);
  n -= iStart;

  // Trailing white space goes; a line feed ends the text unless ";" does.
  while (n > 0 && bIsWs(static_cast<unsigned char>(a[n - 1]))) n--;
  if (n == 0 || a[n - 1] != ';') a[n++] = '\n';
  a[n] = '\0';

  b = static_cast<char*>(malloc(n + 1));
  if (b == nullptr) {
    vNoMemory();
    rc = kRcNoMemory;
    goto done;
  }
  if ((rc = rcNormaliseWs(a, n, b, &iNorm, &iFailPos)) != kRcOk) {
    pFailBuf = a;
    iFailBufLen = n;
    goto done;
  }

  iPrep = iInsertBlanks(b, iNorm, nullptr);
  c = static_cast<char*>(malloc(iPrep + 1));
  if (c == nullptr) {
    vNoMemory();
    rc = kRcNoMemory;
    goto done;
  }
  iInsertBlanks(b, iNorm, c);
  c[iPrep] = '\0';
  vSetLineFeeds(c, iPrep);

  // Layout, first counting (and checking the balance), then writing.
  pFailBuf = c;
  iFailBufLen = iPrep;
  rc = rcLayoutStmt(c, iPrep, iOrgIdt, rStmtStyle->szIndent, iIdtLen, rStmtStyle->iMaxCommas,
                    rStmtStyle->iMaxWidth, nullptr, 0, &iCount, &iPeak, &iFinalIdt, &iFailPos);
  if (rc != kRcOk) goto done;
  if (iFinalIdt > iOrgIdt) {
    vFmtPrint("Error - 対応する閉じ括弧がありません。iIdt = %d, iOrgIdt = %d\n", iFinalIdt, iOrgIdt);
    rc = kRcUnterminated;
    goto done;
  }
  if (iPeak > static_cast<size_t>(INT32_MAX)) {
    vFmtPrint("%s %s\n", "Error -", kszOverrunText);
    rc = kRcOverrun;
    goto done;
  }
  szOut = static_cast<char*>(calloc(iPeak + 1, 1));
  if (szOut == nullptr) {
    vNoMemory();
    rc = kRcNoMemory;
    goto done;
  }
  rc = rcLayoutStmt(c, iPrep, iOrgIdt, rStmtStyle->szIndent, iIdtLen, rStmtStyle->iMaxCommas,
                    rStmtStyle->iMaxWidth, szOut, iPeak, &iWritten, &iPeak, &iFinalIdt, &iFailPos);
  if (rc != kRcOk) goto done;
  if (iWritten != iCount) {
    vFmtPrint("Error - 整形後バッファ領域のオーバー・ランが発生しました。\n"
              "(*szStmtFmt + iDstLen) = 0x%" PRIxPTR ", szDst = 0x%" PRIxPTR " iExceedLen = %d \n",
              reinterpret_cast<uintptr_t>(szOut + iCount), reinterpret_cast<uintptr_t>(szOut + iWritten),
              static_cast<int>(static_cast<int64_t>(iWritten) - static_cast<int64_t>(iCount)));
    rc = kRcOverrun;
    goto done;
  }
  szOut[iCount] = '\0';
  *szStmtFmt = szOut;
  szOut = nullptr;
  rStmtStyle->iDstLen = static_cast<int32_t>(iCount);
  if (szPath != nullptr) {
    rc = rcUnlink(szPath);
  }

done:
  if (rc != kRcOk) {
    QM_ABEND();
    if (pFailBuf != nullptr && iFailPos != SIZE_MAX) vDumpAround(pFailBuf, iFailBufLen, iFailPos);
  }
  free(szOut);
  free(c);
  free(b);
  free(a);
  free(szPath);
  return rc;
}
