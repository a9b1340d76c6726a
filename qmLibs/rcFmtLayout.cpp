/*
** The layout engine of the SQL formatter: line breaks and indentation of a
** prepared statement text (see rcFmtLayout.h). The same code runs twice, once
** counting and once writing, so the two runs cannot disagree: every output
** decision depends only on the input and on state that both runs keep.
**
** Output discipline (the sink below): a line break never leaves a blank at
** the end of a line, never produces an empty line (a break asked for at the
** start of a line re-indents it), and a blank that separates words is never
** written at the start of a line. Stepping back one indent unit removes
** indentation only, never anything else. Only white space is ever inserted
** or removed.
*/
#include "qmLibs/rcFmtLayout.h"

#include <cassert>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/rcFmtStmt.h"

namespace {

// ---------------------------------------------------------------- helpers

inline bool bIsWs(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that continue an identifier (multi-byte characters included).
inline bool bIsIdent(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || c >= 0x80;
}

inline bool bIsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool bIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline char cUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive prefix comparison of the keyword szKw (upper case) at p.
bool bKwAt(const char* p, const char* pTail, const char* szKw, size_t iKwLen) {
  if (static_cast<size_t>(pTail - p) < iKwLen) return false;
  for (size_t k = 0; k < iKwLen; k++) {
    if (cUpper(p[k]) != szKw[k]) return false;
  }
  return true;
}

#define KW(s) s, sizeof(s) - 1

// ---------------------------------------------------------------- the sink

struct tSink {
  char* pDst;         // null: count only
  size_t iCap;
  size_t iLen;        // bytes produced so far
  size_t iPeak;       // the most there ever were (indentation is written, then
                      // taken back at a step back or at the end)
  bool bOverflow;     // a write would have passed iCap
  const char* szIdt;  // the indent unit
  size_t iIdtLen;
  size_t iTrailIdt;   // indentation bytes at the end of the current line
  bool bLineStart;    // nothing but indentation since the last line feed
  bool bSoftBlank;    // the last byte is a separating blank
};

void vRaw(tSink* o, const char* s, size_t k) {
  if (o->pDst != nullptr && !o->bOverflow) {
    if (k > o->iCap - o->iLen) {
      o->bOverflow = true;
    } else if (k == 1) {
      o->pDst[o->iLen] = *s;
    } else {
      memcpy(o->pDst + o->iLen, s, k);
    }
  }
  o->iLen += k;
  if (o->iLen > o->iPeak) o->iPeak = o->iLen;
}

// Text that is not white space of our own making.
void vPut(tSink* o, const char* s, size_t k) {
  if (k == 0) return;
  vRaw(o, s, k);
  o->bLineStart = false;
  o->iTrailIdt = 0;
  o->bSoftBlank = false;
}

void vIndent(tSink* o, int32_t iLevel) {
  for (int32_t k = 0; k < iLevel; k++) vRaw(o, o->szIdt, o->iIdtLen);
  o->iTrailIdt += static_cast<size_t>(iLevel) * o->iIdtLen;
}

// A line feed and the indentation of iLevel.
void vBreak(tSink* o, int32_t iLevel) {
  if (o->bSoftBlank) {
    o->iLen -= 1;
    o->bSoftBlank = false;
  }
  if (o->bLineStart) {
    o->iLen -= o->iTrailIdt;  // re-indent the empty line instead of adding one
  } else {
    vRaw(o, "\n", 1);
  }
  o->bLineStart = true;
  o->iTrailIdt = 0;
  vIndent(o, iLevel);
}

// A separating blank: not at the start of a line, never two in a row.
void vSoftBlank(tSink* o) {
  if (o->bLineStart || o->bSoftBlank) return;
  vRaw(o, " ", 1);
  o->bSoftBlank = true;
}

// Removes one indent unit from the end of the line, if it is there.
void vStepBack(tSink* o) {
  if (o->bLineStart && o->iIdtLen > 0 && o->iTrailIdt >= o->iIdtLen) {
    o->iLen -= o->iIdtLen;
    o->iTrailIdt -= o->iIdtLen;
  }
}

// ---------------------------------------------------------------- state

struct tLevel {
  int32_t iMetrix;    // measure of the group that holds this level's text
  int32_t iBlkState;  // block state to restore when the block opened here ends
  bool bExc;          // exception flag to restore
  size_t iNameOff;    // unit name of the block opened here (iNameLen 0: none)
  size_t iNameLen;
};

struct tLayout {
  const char* p;  // prepared text
  size_t n;
  size_t i;  // current position
  int32_t iOrgIdt;
  int32_t iIdt;
  int32_t iMetrix;     // measure of the innermost group (1 at the outermost level)
  int32_t iBlkState;   // 0 text, 1 declaration section, 2 unit header before IS/AS
  bool bUnitHdr;       // a unit header's IS or AS is pending
  bool bFirstUnit;     // unit headers record their names
  bool bStmt;          // a statement has started
  int iCursor;         // 0 none, 1 CURSOR seen, 2 its IS opened a level
  bool bExc;           // inside an EXCEPTION section
  bool bBetween;       // a BETWEEN waits for its AND
  bool bFlat;          // inside a group kept on one line (it holds no "(")
  int32_t iMaxCommas;
  int32_t iMaxWidth;
  tSink o;
  tLevel rLevel[kFmtMaxLevels];
};

inline unsigned char cAt(const tLayout* L, size_t j) {
  return j < L->n ? static_cast<unsigned char>(L->p[j]) : 0;
}
inline unsigned char cPrev(const tLayout* L) { return L->i > 0 ? static_cast<unsigned char>(L->p[L->i - 1]) : 0; }
inline bool bWordStart(const tLayout* L) { return L->i > 0 && bIsWs(cPrev(L)); }
inline bool bStmtStart(const tLayout* L) { return L->i == 0 || bIsWs(cPrev(L)) || cPrev(L) == ';'; }
inline bool bAfterLineEnd(const tLayout* L) { return cPrev(L) == ';' || cPrev(L) == '\n'; }
inline bool bWsAt(const tLayout* L, size_t j) { return j < L->n && bIsWs(cAt(L, j)); }
inline bool bKw(const tLayout* L, const char* szKw, size_t iKwLen) {
  return bKwAt(L->p + L->i, L->p + L->n, szKw, iKwLen);
}
// Keyword at the current position followed by white space.
inline bool bKwWs(const tLayout* L, const char* szKw, size_t iKwLen) {
  return bKw(L, szKw, iKwLen) && bWsAt(L, L->i + iKwLen);
}

void vCopy(tLayout* L, size_t k) {
  vPut(&L->o, L->p + L->i, k);
  L->i += k;
}

// Copies a keyword; a blank that ends it is a separating blank, which a line
// break after it takes back.
void vCopyKw(tLayout* L, size_t k) {
  if (k > 0 && L->p[L->i + k - 1] == ' ') {
    vCopy(L, k - 1);
    vSoftBlank(&L->o);
    L->i++;
  } else {
    vCopy(L, k);
  }
}

rc_t rcOverrunAt(tLayout* L, size_t iPos, size_t* piFailPos) {
  const char* pTail = L->p + L->n;
  vFmtPrint("%s %s\nszTail = 0x%" PRIxPTR ", szSrc = 0x%" PRIxPTR " iExceedLen = %d \n", "Error -",
            kszOverrunText, reinterpret_cast<uintptr_t>(pTail), reinterpret_cast<uintptr_t>(L->p + iPos),
            static_cast<int>(L->n - iPos));
  *piFailPos = iPos;
  return kRcOverrun;
}

rc_t rcLevelUp(tLayout* L, size_t* piFailPos) {
  if (L->iIdt + 1 >= kFmtMaxLevels) {
    vFmtPrint("Error - 字下げ量の最大値（= %d）を超えました。\n", kFmtMaxLevels);
    *piFailPos = L->i;
    return kRcNestingTooDeep;
  }
  L->iIdt++;
  return kRcOk;
}

// Keyword-driven closes never take the level below the initial level: a
// stray END, END IF or END LOOP leaves the level where it is.
bool bLevelDown(tLayout* L) {
  if (L->iIdt <= L->iOrgIdt) return false;
  L->iIdt--;
  return true;
}

// Copies a block comment at the current position (known to be complete),
// writing the indentation after every line feed inside it.
void vCopyBlockComment(tLayout* L, size_t iLen) {
  size_t iEnd = L->i + iLen;
  while (L->i < iEnd) {
    const char* q = static_cast<const char*>(memchr(L->p + L->i, '\n', iEnd - L->i));
    if (q == nullptr) {
      vCopy(L, iEnd - L->i);
      break;
    }
    vCopy(L, static_cast<size_t>(q - (L->p + L->i)));
    vRaw(&L->o, "\n", 1);
    L->o.bLineStart = true;
    L->o.iTrailIdt = 0;
    vIndent(&L->o, L->iIdt);
    L->i++;
  }
}

// Literals, comments and multi-byte characters at the current position:
// copied whole. Returns kScanOk when one was copied, kScanNone when none
// starts here, kScanOpen when one runs past the end.
int iCopyOpaque(tLayout* L) {
  const char* p = L->p + L->i;
  const char* pTail = L->p + L->n;
  size_t iLen = 0;
  int iRes = iScanMbChar(p, pTail, &iLen);
  if (iRes == kScanNone) iRes = iScanLiteral(L->p, p, pTail, &iLen);
  if (iRes == kScanOk) {
    vCopy(L, iLen);
    return kScanOk;
  }
  if (iRes == kScanOpen) return kScanOpen;
  iRes = iScanComment(p, pTail, &iLen);
  if (iRes == kScanOpen) return kScanOpen;
  if (iRes == kScanNone) return kScanNone;
  if (p[0] == '-') {
    // the line feed that ends it is left to the line-feed rule
    if (iLen > 0 && p[iLen - 1] == '\n') iLen--;
    vCopy(L, iLen);
  } else {
    vCopyBlockComment(L, iLen);
  }
  return kScanOk;
}

// The name after a unit word: up to white space, "(" or ";". It is made of
// identifier characters, points and quoted parts (taken whole); anything else
// (a quote, a comment, a q-quoted literal such as q'[..]') ends it, so no
// literal or comment is cut: the literal scanner decides where one starts.
size_t iUnitNameLen(const tLayout* L, size_t j) {
  size_t k = j;
  while (k < L->n) {
    unsigned char c = cAt(L, k);
    size_t iLen = 0;
    if (c == '"') {
      if (iScanLiteral(L->p, L->p + k, L->p + L->n, &iLen) != kScanOk) break;
    } else if (iScanLiteral(L->p, L->p + k, L->p + L->n, &iLen) != kScanNone) {
      break;
    } else if (iScanMbChar(L->p + k, L->p + L->n, &iLen) != kScanOk) {
      if (!bIsIdent(c) && c != '.') break;
      iLen = 1;
    }
    k += iLen;
  }
  return k - j;
}

// A label "<<name>>" at the current position: its length, or 0 when no
// ">>" closes it (a name is identifier characters, blanks and quoted parts).
size_t iLabelLen(const tLayout* L) {
  size_t k = L->i + 2;
  while (k < L->n) {
    unsigned char c = cAt(L, k);
    if (c == '>') return cAt(L, k + 1) == '>' ? k + 2 - L->i : 0;
    if (c == '"') {
      size_t iLit = 0;
      if (iScanLiteral(L->p, L->p + k, L->p + L->n, &iLit) != kScanOk) return 0;
      k += iLit;
    } else if (bIsIdent(c) || c == ' ' || c == '.') {
      k++;
    } else {
      return 0;
    }
  }
  return 0;
}

// The word at j (an identifier or a quoted name); 0 when none starts there.
size_t iWordLen(const tLayout* L, size_t j) {
  if (cAt(L, j) == '"') {
    size_t iLit = 0;
    return iScanLiteral(L->p, L->p + j, L->p + L->n, &iLit) == kScanOk ? iLit : 0;
  }
  size_t k = j;
  while (k < L->n && bIsIdent(cAt(L, k))) k++;
  return k - j;
}

// Whether the END at the current position closes a block: directly followed
// by ";"; or by a blank and the unit name kept for the current block; or by
// a blank and a comment; or by a blank and one word (a label) and ";", where
// that word is not CASE (END CASE ends a CASE statement, not a block).
bool bEndCloses(const tLayout* L) {
  size_t j = L->i + 3;
  if (cAt(L, j) == ';') return true;
  if (cAt(L, j) != ' ') return false;
  j++;
  if (cAt(L, j) == '-' && cAt(L, j + 1) == '-') return true;
  if (cAt(L, j) == '/' && cAt(L, j + 1) == '*') return true;
  if (L->iIdt > L->iOrgIdt) {
    const tLevel* e = &L->rLevel[L->iIdt - 1];
    if (e->iNameLen > 0 && L->n - j >= e->iNameLen && !bIsIdent(cAt(L, j + e->iNameLen))) {
      bool bSame = true;
      for (size_t k = 0; k < e->iNameLen && bSame; k++) {
        bSame = cUpper(L->p[j + k]) == cUpper(L->p[e->iNameOff + k]);
      }
      if (bSame) return true;
    }
  }
  size_t iWord = iWordLen(L, j);
  if (iWord == 0 || cAt(L, j + iWord) != ';') return false;
  return !(iWord == 4 && bKwAt(L->p + j, L->p + L->n, KW("CASE")));
}

// The body of a CASE expression, after its CASE: copied unchanged up to its
// END, except that every WHEN and ELSE after white space and the END start a
// new line at the current level, and line feeds get the indentation.
// Literals and comments are copied whole; a nested CASE has its own END.
rc_t rcCaseBody(tLayout* L, size_t* piFailPos) {
  int iDepth = 1;
  while (L->i < L->n) {
    size_t iAt = L->i;
    int iRes = iCopyOpaque(L);
    if (iRes == kScanOpen) return rcOverrunAt(L, iAt, piFailPos);
    if (iRes == kScanOk) continue;
    unsigned char c = cAt(L, L->i);
    unsigned char cBefore = cPrev(L);
    if (c == '\n') {
      vBreak(&L->o, L->iIdt);
      L->i++;
      continue;
    }
    if (!bIsIdent(cBefore)) {
      if (bKwWs(L, KW("CASE"))) {
        iDepth++;
        vCopy(L, 4);
        continue;
      }
      if (bIsWs(cBefore) && (bKw(L, KW("WHEN ")) || bKw(L, KW("ELSE ")))) {
        vBreak(&L->o, L->iIdt);
        vCopy(L, 4);
        continue;
      }
      if (bKw(L, KW("END")) && !bIsIdent(cAt(L, L->i + 3))) {
        vBreak(&L->o, L->iIdt);
        vCopy(L, 3);
        if (--iDepth == 0) break;
        continue;
      }
    }
    if (c == ' ') {
      vSoftBlank(&L->o);
      L->i++;
    } else {
      vCopy(L, 1);
    }
  }
  return kRcOk;
}

// Operators, in the order tried; "^=" and "~=" are the other spellings of
// "!=" and stay whole like it.
const struct {
  const char* sz;
  size_t iLen;
} kOperators[] = {{KW(":=")}, {KW("<=")}, {KW(">=")}, {KW("!=")}, {KW("^=")}, {KW("~=")},
                  {KW("<>")}, {KW("<")},  {KW(">")},  {KW("=>")}, {KW("=")},  {KW("||")},
                  {KW("**")}, {KW("+")},  {KW("-")}};

// A "+" or "-" that is the sign of a number's exponent (1e-5, 2.5E+3): part
// of the number, not an operator.
bool bExponentSign(const tLayout* L) {
  size_t j = L->i;
  if (j < 2 || (cAt(L, j - 1) != 'e' && cAt(L, j - 1) != 'E')) return false;
  if (!bIsDigit(cAt(L, j + 1))) return false;
  size_t k = j - 1;
  bool bDigit = false;
  while (k > 0 && (bIsDigit(cAt(L, k - 1)) || cAt(L, k - 1) == '.')) {
    bDigit = bDigit || bIsDigit(cAt(L, k - 1));
    k--;
  }
  return bDigit && (k == 0 || !bIsIdent(cAt(L, k - 1)));
}

// Clause words: at a word start in a broken context they begin a new line.
const struct {
  const char* sz;
  size_t iLen;
  bool bNeedStmt;  // only once a statement has started
} kClauses[] = {{KW("FROM "), false},
                {KW("WHERE "), false},
                {KW("FOR UPDATE"), true},
                {KW("SET "), true},
                {KW("ORDER BY "), false},
                {KW("GROUP BY "), false},
                {KW("HAVING "), false},
                {KW("UNION ALL "), false},
                {KW("UNION "), false},
                {KW("INTERSECT "), false},
                {KW("MINUS "), false},
                {KW("INTO "), false},
                {KW("START WITH "), false},
                {KW("CONNECT BY "), false},
                {KW("NATURAL LEFT OUTER JOIN "), false},
                {KW("NATURAL RIGHT OUTER JOIN "), false},
                {KW("NATURAL FULL OUTER JOIN "), false},
                {KW("NATURAL LEFT JOIN "), false},
                {KW("NATURAL RIGHT JOIN "), false},
                {KW("NATURAL FULL JOIN "), false},
                {KW("NATURAL INNER JOIN "), false},
                {KW("LEFT OUTER JOIN "), false},
                {KW("RIGHT OUTER JOIN "), false},
                {KW("FULL OUTER JOIN "), false},
                {KW("LEFT JOIN "), false},
                {KW("RIGHT JOIN "), false},
                {KW("FULL JOIN "), false},
                {KW("NATURAL JOIN "), false},
                {KW("CROSS JOIN "), false},
                {KW("INNER JOIN "), false},
                {KW("JOIN "), false},
                {KW("ON "), false},
                {KW("USING "), false},
                {KW("RETURNING "), false},
                {KW("PARTITION BY "), false},
                {KW("SUBPARTITION BY "), false},
                {KW("FREELISTS "), false}};

const struct {
  const char* sz;
  size_t iLen;
} kStmtWords[] = {{KW("CREATE")}, {KW("ALTER")},  {KW("DROP")},   {KW("INSERT")},
                  {KW("SELECT")}, {KW("UPDATE")}, {KW("DELETE")}, {KW("MERGE ")}};

const struct {
  const char* sz;
  size_t iLen;
} kUnitWords[] = {{KW("PROCEDURE ")}, {KW("FUNCTION ")}, {KW("PACKAGE BODY ")}, {KW("PACKAGE ")}};

// Block words (at a statement start). Returns true when one applied.
bool bBlockWord(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  tSink* o = &L->o;
  if (bKwWs(L, KW("DECLARE"))) {
    tLevel* e = &L->rLevel[L->iIdt];
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    e->iBlkState = L->iBlkState;
    e->bExc = L->bExc;
    e->iNameLen = 0;
    L->iBlkState = 1;
    vCopy(L, 7);
    if (cAt(L, L->i) != '\n') {
      L->i++;
      vBreak(o, L->iIdt);
    }
    return true;
  }
  if (bKwWs(L, KW("BEGIN"))) {
    if (L->iBlkState == 1 && bLevelDown(L)) {
      vStepBack(o);  // the declaration section's entry (name, context) stays
    } else if (L->iBlkState != 2) {
      tLevel* e = &L->rLevel[L->iIdt];  // an anonymous block
      e->iBlkState = 0;
      e->iNameLen = 0;
    }
    L->rLevel[L->iIdt].bExc = L->bExc;
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    L->iBlkState = 0;
    L->bExc = false;
    vCopy(L, 5);
    if (cAt(L, L->i) != '\n') {
      L->i++;
      vBreak(o, L->iIdt);
    }
    return true;
  }
  if (bKwWs(L, KW("CURSOR"))) {
    if (L->i >= 4 && bKwAt(L->p + L->i - 4, L->p + L->n, KW("REF "))) return false;
    vCopy(L, 6);
    L->iCursor = 1;
    return true;
  }
  if (bKwWs(L, KW("WHEN MATCHED THEN")) || bKwWs(L, KW("WHEN NOT MATCHED THEN"))) {
    size_t iLen = bKw(L, KW("WHEN MATCHED THEN")) ? 17 : 21;
    if (cPrev(L) == '\n') {
      vStepBack(o);
    } else {
      vBreak(o, L->iIdt);
    }
    vCopy(L, iLen);
    return true;
  }
  if (bKwWs(L, KW("IF"))) {
    vCopy(L, 2);
    *pRc = rcLevelUp(L, piFailPos);
    return true;
  }
  if (bKwWs(L, KW("THEN"))) {
    vCopy(L, 4);
    vBreak(o, L->iIdt);
    return true;
  }
  if (bKwWs(L, KW("EXIT WHEN"))) {
    vCopy(L, 9);
    return true;
  }
  if (bKwWs(L, KW("ELSIF")) || bKwWs(L, KW("WHEN"))) {
    vStepBack(o);
    vCopy(L, bKw(L, KW("ELSIF")) ? 5 : 4);
    return true;
  }
  if (bKwWs(L, KW("ELSE"))) {
    vStepBack(o);
    vCopy(L, 4);
    vBreak(o, L->iIdt);
    return true;
  }
  if (bKwWs(L, KW("LOOP"))) {
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    vCopy(L, 4);
    vBreak(o, L->iIdt);
    return true;
  }
  // END LOOP and END IF are followed by white space or directly by ";".
  if (bKw(L, KW("END LOOP")) || bKw(L, KW("END IF"))) {
    size_t iLen = bKw(L, KW("END IF")) ? 6 : 8;
    unsigned char cNext = cAt(L, L->i + iLen);
    if (bIsWs(cNext) || cNext == ';') {
      bLevelDown(L);
      if (bAfterLineEnd(L)) {
        vStepBack(o);
      } else {
        vBreak(o, L->iIdt);
      }
      vCopy(L, iLen);
      return true;
    }
  }
  if (bKwWs(L, KW("EXCEPTION"))) {
    vStepBack(o);
    vCopy(L, 9);
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    L->bExc = true;
    vBreak(o, L->iIdt);
    return true;
  }
  if (bKw(L, KW("END")) && bEndCloses(L)) {
    if (L->bExc && bLevelDown(L)) vStepBack(o);
    if (bLevelDown(L)) {
      const tLevel* e = &L->rLevel[L->iIdt];
      L->iBlkState = e->iBlkState;
      L->bExc = e->bExc;
    } else {
      L->bExc = false;
    }
    if (L->iIdt == L->iOrgIdt) L->iBlkState = 0;
    if (bAfterLineEnd(L)) {
      vStepBack(o);
    } else {
      vBreak(o, L->iIdt);
    }
    vCopy(L, 3);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- the rules
//
// One position of the layout is taken by the first rule that applies, in the
// order of kRules below. A rule returns true when it applied (it has copied
// or broken something, or failed with *pRc set and *piFailPos at the
// position); false leaves the position to the next rule.

typedef bool (*tRule)(tLayout* L, rc_t* pRc, size_t* piFailPos);

// Inside a word nothing applies: copy it on.
bool bWordTail(tLayout* L, rc_t*, size_t*) {
  const unsigned char c = cAt(L, L->i);
  if (!(bIsIdent(c) && c < 0x80 && L->i > 0 && bIsIdent(cPrev(L)))) return false;
  size_t j = L->i + 1;
  while (j < L->n && bIsIdent(cAt(L, j)) && cAt(L, j) < 0x80) j++;
  vCopy(L, j - L->i);
  return true;
}

// Multi-byte characters, literals and comments: copied whole.
bool bOpaque(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  const unsigned char c = cAt(L, L->i);
  if (!(c >= 0x80 || c == '\'' || c == '"' || c == '-' || c == '/' || c == 'q' || c == 'Q' ||
        c == 'n' || c == 'N'))
    return false;
  size_t iAt = L->i;
  int iRes = iCopyOpaque(L);
  if (iRes == kScanOpen) *pRc = rcOverrunAt(L, iAt, piFailPos);
  return iRes != kScanNone;
}

// "(": a group broken over lines when its measure asks for it (or it holds a
// unit's parameters), else kept on one line.
bool bOpenGroup(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  if (cAt(L, L->i) != '(') return false;
  if (bKw(L, KW("(+)")) || bKw(L, KW("(*)"))) {
    vCopy(L, 3);
    return true;
  }
  int32_t iMetrix = 0;
  rc_t rc = rcGetMetrixTail(L->p + L->i, L->p + L->n, &iMetrix, L->iMaxCommas, L->iMaxWidth);
  if (rc != kRcOk) {
    *piFailPos = L->i;
    *pRc = rc;
    return true;
  }
  if (iMetrix > 0 || L->iBlkState == 2) {
    // the enclosing measure comes back when the group closes
    L->rLevel[L->iIdt].iMetrix = L->iMetrix;
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    L->iMetrix = iMetrix;
    vCopy(L, 1);
    vBreak(&L->o, L->iIdt);
  } else {
    vCopy(L, 1);
    L->iMetrix = 0;
    L->bFlat = true;
  }
  return true;
}

// A label "<<name>>"; without its ">>" a "<<" is two operators.
bool bLabel(tLayout* L, rc_t*, size_t*) {
  if (cAt(L, L->i) != '<' || cAt(L, L->i + 1) != '<') return false;
  size_t iLabel = iLabelLen(L);
  if (iLabel == 0) return false;
  vCopy(L, iLabel);
  return true;
}

// ")": a broken group closes on a line of its own.
bool bCloseGroup(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  if (cAt(L, L->i) != ')') return false;
  // A group kept on one line holds no other "(": this ")" is its own,
  // whatever a unit word inside it did to the block state.
  if (!L->bFlat && (L->iMetrix > 0 || L->iBlkState == 2)) {
    if (L->iIdt - 1 < L->iOrgIdt) {
      vFmtPrint("Error - 対応する開き括弧がありません。iIdt = %d, iOrgIdt = %d\n", L->iIdt - 1,
                L->iOrgIdt);
      *piFailPos = L->i;
      *pRc = kRcUnterminated;
      return true;
    }
    L->iIdt--;
    if (bAfterLineEnd(L)) {
      vStepBack(&L->o);
    } else {
      vBreak(&L->o, L->iIdt);
    }
    L->iMetrix = L->rLevel[L->iIdt].iMetrix;
  } else {
    L->iMetrix = 1;
  }
  L->bFlat = false;
  vCopy(L, 1);
  return true;
}

// ",": a new line in a broken group, a blank after it.
bool bComma(tLayout* L, rc_t*, size_t*) {
  if (cAt(L, L->i) != ',') return false;
  if ((L->iMetrix > 0 || L->iBlkState == 2) && cPrev(L) != '\n') vBreak(&L->o, L->iIdt);
  vCopy(L, 1);
  if (cAt(L, L->i) != ' ') vSoftBlank(&L->o);
  return true;
}

// IS NULL and IS NOT NULL stay whole, after a blank.
bool bIsNull(tLayout* L, rc_t*, size_t*) {
  const unsigned char c = cAt(L, L->i), cBefore = cPrev(L);
  if (!((c == 'I' || c == 'i') && !bIsIdent(cBefore) &&
        (bKw(L, KW("IS NULL")) || bKw(L, KW("IS NOT NULL")))))
    return false;
  if (cBefore != ' ' && cBefore != ')') vSoftBlank(&L->o);
  vCopy(L, bKw(L, KW("IS NULL")) ? 7 : 11);
  return true;
}

// "/" at the start of a line runs the statement: the next one starts anew.
bool bRunSlash(tLayout* L, rc_t*, size_t*) {
  if (!(cAt(L, L->i) == '/' && L->i > 0 && bAfterLineEnd(L))) return false;
  L->bStmt = false;
  vCopy(L, 1);
  if (cAt(L, L->i) != '\n') vBreak(&L->o, L->iIdt);
  return true;
}

// Operators, with a blank on either side (an exponent's sign is none).
bool bOperator(tLayout* L, rc_t*, size_t*) {
  const unsigned char c = cAt(L, L->i), cBefore = cPrev(L);
  if (!(c == ':' || c == '<' || c == '>' || c == '!' || c == '^' || c == '~' || c == '=' ||
        c == '|' || c == '*' || c == '+' || c == '-'))
    return false;
  for (const auto& op : kOperators) {
    if (!bKw(L, op.sz, op.iLen)) continue;
    if ((c == '+' || c == '-') && bExponentSign(L)) return false;
    if (cBefore != ' ' && cBefore != ')') vSoftBlank(&L->o);
    vCopy(L, op.iLen);
    if (cAt(L, L->i) != ' ') vSoftBlank(&L->o);
    return true;
  }
  return false;
}

// Unit headers (PROCEDURE, FUNCTION, PACKAGE [BODY]) once a statement has
// started: the first units record their names for the END that closes them.
bool bUnitHeader(tLayout* L, rc_t*, size_t*) {
  const unsigned char cBefore = cPrev(L);
  if (!bIsAlpha(cAt(L, L->i)) || !L->bStmt || !(L->i == 0 || bIsWs(cBefore) || cBefore == ';'))
    return false;
  for (const auto& w : kUnitWords) {
    if (!bKw(L, w.sz, w.iLen)) continue;
    bool bSpec = w.iLen == 8;  // "PACKAGE ": a specification
    L->bUnitHdr = true;
    vCopyKw(L, w.iLen);
    size_t iName = iUnitNameLen(L, L->i);
    if (L->bFirstUnit) {
      tLevel* e = &L->rLevel[L->iIdt];
      e->iNameOff = L->i;
      e->iNameLen = iName;
      e->iBlkState = L->iBlkState == 2 ? 0 : L->iBlkState;
      e->bExc = L->bExc;
      L->iBlkState = 2;
    } else {
      L->iBlkState = 0;
    }
    if (bSpec) L->bFirstUnit = false;
    vCopy(L, iName);
    return true;
  }
  return false;
}

// IS and AS of a unit header or cursor: the declarations start below them.
bool bIsAs(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  if (!bIsAlpha(cAt(L, L->i)) || !bWordStart(L) || L->iBlkState == 0 ||
      !(bKwWs(L, KW("IS")) || (L->bUnitHdr && bKwWs(L, KW("AS")))))
    return false;
  // A call specification (IS or AS LANGUAGE ..., IS EXTERNAL ...) has no
  // body: like a forward declaration it ends at its ";".
  bool bCallSpec = bKwAt(L->p + L->i + 3, L->p + L->n, KW("LANGUAGE ")) ||
                   bKwAt(L->p + L->i + 3, L->p + L->n, KW("EXTERNAL"));
  if (L->iBlkState == 2 && !bCallSpec) {
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    L->iBlkState = 1;
  }
  L->bUnitHdr = false;
  if (L->iCursor == 1) {
    if ((*pRc = rcLevelUp(L, piFailPos)) != kRcOk) return true;
    L->iCursor = 2;
  }
  vCopy(L, 2);
  if (cAt(L, L->i) == ' ') {
    L->i++;
    vBreak(&L->o, L->iIdt);
  }
  return true;
}

// CASE (after white space or "(", not after ";"): its body up to END.
bool bCaseExpr(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  const unsigned char cBefore = cPrev(L);
  if (!bIsAlpha(cAt(L, L->i)) || L->i == 0 || !(bIsWs(cBefore) || cBefore == '(') ||
      !bKwWs(L, KW("CASE")))
    return false;
  vCopy(L, 4);
  *pRc = rcCaseBody(L, piFailPos);
  return true;
}

// The block words of PL/SQL at a statement start (bBlockWord).
bool bBlockWordAtStart(tLayout* L, rc_t* pRc, size_t* piFailPos) {
  return bIsAlpha(cAt(L, L->i)) && bStmtStart(L) && bBlockWord(L, pRc, piFailPos);
}

// BETWEEN and its AND, a condition's AND and the clause words of a broken
// context, each at a word start.
bool bClauseWord(tLayout* L, rc_t*, size_t*) {
  if (!bIsAlpha(cAt(L, L->i)) || !bWordStart(L)) return false;
  if (bKw(L, KW("BETWEEN "))) {
    vCopyKw(L, 8);
    L->bBetween = true;
    return true;
  }
  if (bKw(L, KW("AND "))) {
    if (L->bBetween) {
      L->bBetween = false;
    } else if (L->iMetrix > 0) {
      vBreak(&L->o, L->iIdt);
    }
    vCopyKw(L, 4);
    return true;
  }
  if (L->iMetrix > 0 && cPrev(L) != '\n') {
    for (const auto& w : kClauses) {
      if (!bKw(L, w.sz, w.iLen) || (w.bNeedStmt && !L->bStmt)) continue;
      vBreak(&L->o, L->iIdt);
      vCopyKw(L, w.iLen);
      return true;
    }
  }
  return false;
}

// The word that starts a statement.
bool bStmtWord(tLayout* L, rc_t*, size_t*) {
  if (!bIsAlpha(cAt(L, L->i)) || L->bStmt || bIsIdent(cPrev(L))) return false;
  for (const auto& w : kStmtWords) {
    if (!bKw(L, w.sz, w.iLen) || (w.sz[w.iLen - 1] != ' ' && !bWsAt(L, L->i + w.iLen))) continue;
    vCopyKw(L, w.iLen);
    L->bStmt = true;
    return true;
  }
  return false;
}

// A line feed of the text: a line break at the current level.
bool bLineFeed(tLayout* L, rc_t*, size_t*) {
  if (cAt(L, L->i) != '\n') return false;
  vBreak(&L->o, L->iIdt);
  L->i++;
  return true;
}

// The client's own commands (COL, EXEC, VAR, SET) at the start of a line
// between statements.
bool bClientCommand(tLayout* L, rc_t*, size_t*) {
  if (!(L->i > 0 && bAfterLineEnd(L) && !L->bStmt &&
        (bKw(L, KW("COL")) || bKw(L, KW("EXEC")) || bKw(L, KW("VAR")) || bKw(L, KW("SET ")))))
    return false;
  vCopy(L, bKw(L, KW("COL")) || bKw(L, KW("VAR")) ? 3 : 4);
  return true;
}

// ";": closes a cursor's IS and a forward declaration, then a line break.
bool bSemicolon(tLayout* L, rc_t*, size_t*) {
  if (cAt(L, L->i) != ';') return false;
  if (L->iCursor == 2 && bLevelDown(L)) {
    if (bAfterLineEnd(L)) {
      vStepBack(&L->o);
    } else {
      vBreak(&L->o, L->iIdt);
    }
  }
  L->iCursor = 0;
  if (L->iBlkState == 2) {  // a forward declaration: no body follows
    L->iBlkState = L->rLevel[L->iIdt].iBlkState;
    L->bUnitHdr = false;
  }
  vCopy(L, 1);
  vBreak(&L->o, L->iIdt);
  return true;
}

// Anything else: white space becomes a separating blank, the rest is copied.
bool bOther(tLayout* L, rc_t*, size_t*) {
  if (bIsWs(cAt(L, L->i))) {
    vSoftBlank(&L->o);
    L->i++;
  } else {
    vCopy(L, 1);
  }
  return true;
}

const tRule kRules[] = {bWordTail,  bOpaque,    bOpenGroup,        bLabel,      bCloseGroup,
                        bComma,     bIsNull,    bRunSlash,         bOperator,   bUnitHeader,
                        bIsAs,      bCaseExpr,  bBlockWordAtStart, bClauseWord, bStmtWord,
                        bLineFeed,  bClientCommand, bSemicolon,    bOther};

// One position of the layout: the first rule that applies.
rc_t rcStep(tLayout* L, size_t* piFailPos) {
  rc_t rc = kRcOk;
  for (tRule fnRule : kRules) {
    if (fnRule(L, &rc, piFailPos)) break;
  }
  return rc;
}

}  // namespace

size_t iFmtCutLen(const char* p, size_t iLen, size_t iMax) {
  if (iLen <= iMax) return iLen;
  size_t k = iMax;
  // step back to the start of a character: never cut inside a sequence
  while (k > 0 && (static_cast<unsigned char>(p[k]) & 0xC0) == 0x80) k--;
  return k;
}

rc_t rcGetMetrixTail(const char* p, const char* pTail, int32_t* pMetrix, int32_t iMaxCommas,
                     int32_t iMaxWidth) {
  assert(p != nullptr && pTail != nullptr && pMetrix != nullptr);
  assert(p < pTail && *p == '(');
  int32_t iDepth = 0;
  int32_t iMetrix = 0;
  int64_t iCommas = 0;
  const char* q = p;
  bool bClosed = false;
  while (q < pTail && !bClosed) {
    size_t iLen = 0;
    int iRes = iScanMbChar(q, pTail, &iLen);
    if (iRes == kScanNone) iRes = iScanLiteral(p, q, pTail, &iLen);
    if (iRes == kScanNone) iRes = iScanComment(q, pTail, &iLen);
    if (iRes == kScanOpen) break;
    if (iRes == kScanOk) {
      q += iLen;
      continue;
    }
    switch (*q) {
      case '(':
        iMetrix = iDepth;
        iDepth++;
        q++;
        break;
      case ')':
        iDepth--;
        q++;
        bClosed = iDepth == 0;
        break;
      case ',':
        iCommas++;
        q++;
        break;
      default:
        if (bKwAt(q, pTail, KW("SELECT "))) {
          iMetrix++;
          q += 7;
        } else if (bKwAt(q, pTail, KW("AND "))) {
          iMetrix++;
          q += 4;
        } else {
          q++;
        }
    }
  }
  if (!bClosed) {
    size_t iHead = iFmtCutLen(p, static_cast<size_t>(pTail - p), 255);
    vFmtPrint("%s %s\n", "Error -", kszOverrunText);
    vFmtPrint("関数に渡されたバッファ領域の先端部：\n%.*s\n", static_cast<int>(iHead), p);
    QM_ABEND_AS("rcGetMetrix");
    return kRcOverrun;
  }
  if (iCommas >= iMaxCommas || q - p > static_cast<ptrdiff_t>(iMaxWidth)) iMetrix++;
  *pMetrix = iMetrix;
  return kRcOk;
}

rc_t rcGetMetrix(const char* szStmtCpy, int32_t* pMetrix, int32_t iMaxCommas, int32_t iMaxWidth) {
  assert(szStmtCpy != nullptr && pMetrix != nullptr);
  assert(szStmtCpy[0] == '(');
  return rcGetMetrixTail(szStmtCpy, szStmtCpy + strlen(szStmtCpy), pMetrix, iMaxCommas, iMaxWidth);
}

rc_t rcLayoutStmt(const char* pSrc, size_t iSrcLen, int32_t iOrgIdt, const char* szIndent,
                  size_t iIdtLen, int32_t iMaxCommas, int32_t iMaxWidth, char* pDst, size_t iCap,
                  size_t* piOutLen, size_t* piPeakLen, int32_t* piFinalIdt,
                  size_t* piFailPos) {
  assert(pSrc != nullptr && szIndent != nullptr && piOutLen != nullptr);
  assert(piPeakLen != nullptr && piFinalIdt != nullptr && piFailPos != nullptr);
  assert(iOrgIdt >= 0 && iOrgIdt < kFmtMaxLevels);
  *piFailPos = SIZE_MAX;

  // The level table is large; keep it off the (worker's) stack.
  tLayout* L = static_cast<tLayout*>(calloc(1, sizeof(tLayout)));
  if (L == nullptr) {
    vFmtPrint("%s %s\n", "Error -", kszNoMemoryText);
    QM_ABEND();
    return kRcNoMemory;
  }
  L->p = pSrc;
  L->n = iSrcLen;
  L->iOrgIdt = iOrgIdt;
  L->iIdt = iOrgIdt;
  L->iMetrix = 1;
  L->bFirstUnit = true;
  L->iMaxCommas = iMaxCommas;
  L->iMaxWidth = iMaxWidth;
  L->o.pDst = pDst;
  L->o.iCap = pDst != nullptr ? iCap : 0;
  L->o.szIdt = szIndent;
  L->o.iIdtLen = iIdtLen;
  L->o.bLineStart = true;
  vIndent(&L->o, iOrgIdt);  // the first line carries the initial indentation

  rc_t rc = kRcOk;
  while (L->i < L->n && rc == kRcOk) rc = rcStep(L, piFailPos);

  if (rc == kRcOk) {
    // The indentation after the last line feed belongs to no line.
    if (L->o.bLineStart) L->o.iLen -= L->o.iTrailIdt;
    if (L->o.bOverflow) {
      vFmtPrint("Error - 整形後バッファ領域のオーバー・ランが発生しました。\n"
                "(*szStmtFmt + iDstLen) = 0x%" PRIxPTR ", szDst = 0x%" PRIxPTR " iExceedLen = %d \n",
                reinterpret_cast<uintptr_t>(pDst + iCap),
                reinterpret_cast<uintptr_t>(pDst + L->o.iLen),
                static_cast<int>(L->o.iLen - iCap));
      rc = kRcOverrun;
    } else if (L->i != L->n) {
      vFmtPrint("Error - 整形前バッファ領域のオーバー・ランが発生しました。\n"
                "szTail = 0x%" PRIxPTR ", szSrc= 0x%" PRIxPTR " iExceedLen = %d \n",
                reinterpret_cast<uintptr_t>(pSrc + L->n), reinterpret_cast<uintptr_t>(pSrc + L->i),
                static_cast<int>(L->i - L->n));
      rc = kRcOverrun;
    }
  }
  *piOutLen = L->o.iLen;
  *piPeakLen = L->o.iPeak;
  *piFinalIdt = L->iIdt;
  free(L);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
