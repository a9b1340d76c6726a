/*
** cPlaceHolder: the placeholders a statement text uses and the comment
** stripper that scan runs on (see cPlaceHolder.h). Used by the statement
** call before it binds.
**
** Both scans walk the text once with the formatter's scanning primitives
** (rcFmtStmt.h), so quoted literals and comments are recognised by the same
** rules everywhere: a comment mark inside a literal is text, and a colon
** inside a literal is no placeholder. Multi-byte characters are passed over
** whole; no ASCII byte is ever matched inside one.
*/
#include "qmLibs/cPlaceHolder.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cVector.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/rcFmtLayout.h"
#include "qmLibs/rcFmtStmt.h"

namespace {

const uint32_t kNamesBulk = 20;

bool bIsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool bIsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The length of the placeholder (':' and its name) that starts at p, or 0.
// A placeholder is taken before anything else, so both scans agree that
// ":q'x'" is the name ":q" followed by a literal, not a q-quote.
size_t iNameAt(const char* p, const char* pTail) {
  if (*p != ':' || p + 1 >= pTail || !bIsNameChar(static_cast<unsigned char>(p[1]))) return 0;
  const char* q = p + 1;
  while (q < pTail && bIsNameChar(static_cast<unsigned char>(*q))) q++;
  return static_cast<size_t>(q - p);
}

// The quoted literal that starts at p: *piLen its length, 0 when p starts
// none. 24 when it runs past pTail (message printed).
rc_t rcLiteralAt(const char* pHead, const char* p, const char* pTail, size_t* piLen) {
  int iLit = iScanLiteral(pHead, p, pTail, piLen);
  if (iLit == kScanOpen) {
    vFmtPrint("%s 文字列リテラルが閉じていません\n", "Error -");
    return kRcUnterminated;
  }
  if (iLit == kScanNone) *piLen = 0;
  return kRcOk;
}

// Walks szText[0, iLen) and writes every byte that is not part of a comment
// to pDst (when given); a removed comment leaves one blank unless the output
// so far is empty or ends in white space, so the words on either side stay
// apart. *piOut receives the output length and *pbFound whether a comment
// was met. 24 on an unterminated block comment or literal (message printed).
rc_t rcStripPass(const char* szText, size_t iLen, char* pDst, size_t* piOut, bool* pbFound) {
  const char* p = szText;
  const char* pTail = szText + iLen;
  size_t iOut = 0;
  char cLast = '\0';
  bool bFound = false;
  while (p < pTail) {
    size_t n = iNameAt(p, pTail);
    if (n == 0 && rcLiteralAt(szText, p, pTail, &n) != kRcOk) return kRcUnterminated;
    if (n == 0) {
      int iCmt = iScanComment(p, pTail, &n);
      if (iCmt == kScanOpen) {
        vFmtPrint("%s コメント文字列が閉じていません\n", "Error -");
        return kRcUnterminated;
      }
      if (iCmt == kScanOk) {
        bFound = true;
        p += n;
        if (iOut > 0 && !bIsSpace(cLast)) {
          if (pDst != nullptr) pDst[iOut] = ' ';
          iOut++;
          cLast = ' ';
        }
        continue;
      }
      if (iScanMbChar(p, pTail, &n) == kScanNone) n = 1;
    }
    if (pDst != nullptr) memcpy(pDst + iOut, p, n);
    iOut += n;
    p += n;
    cLast = p[-1];
  }
  *piOut = iOut;
  *pbFound = bFound;
  return kRcOk;
}

// Appends szName (iName bytes, at most kPlaceHolderMax) unless it is there.
rc_t rcAddName(cPlaceHolder* oObj, const char* szName, size_t iName) {
  char szKey[kPlaceHolderSize] = {};
  memcpy(szKey, szName, iName);
  if (lpFindVector(oObj->oNames, iCmpString, szKey) != nullptr) return kRcOk;
  void* rRow = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oObj->oNames, 1, &rRow);
  if (rc != kRcOk) return rc;
  memcpy(rRow, szKey, kPlaceHolderSize);
  vAddNumRowsVector(oObj->oNames, 1);
  return kRcOk;
}

// Collects the placeholders of szText[0, iLen) (comments already removed).
rc_t rcScanNames(cPlaceHolder* oObj, const char* szText, size_t iLen) {
  const char* p = szText;
  const char* pTail = szText + iLen;
  while (p < pTail) {
    size_t n = 0;
    if (rcLiteralAt(szText, p, pTail, &n) != kRcOk) return kRcUnterminated;
    if (n != 0) {
      p += n;
      continue;
    }
    size_t iName = iNameAt(p, pTail);
    if (iName == 0) {
      if (iScanMbChar(p, pTail, &n) == kScanNone) n = 1;
      p += n;
      continue;
    }
    const char* q = p + iName;
    if (iName > kPlaceHolderMax) {
      vPrintTooLong(oObj->oSingleton, int(kPlaceHolderMax), int(iName), "プレースフォルダ文字列", int(iName), p);
      return kRcOverrun;
    }
    rc_t rc = rcAddName(oObj, p, iName);
    if (rc != kRcOk) return rc;
    p = q;
  }
  return kRcOk;
}

}  // namespace

rc_t rcCommentSTrip(const char* szText, char** szCopy) {
  assert(szText != nullptr && szCopy != nullptr && *szCopy == nullptr);
  size_t iLen = strlen(szText);
  size_t iOut = 0;
  bool bFound = false;
  rc_t rc = rcStripPass(szText, iLen, nullptr, &iOut, &bFound);
  if (rc == kRcOk && bFound) {
    char* pCopy = static_cast<char*>(malloc(iOut + 1));
    if (pCopy == nullptr) {
      rc = rcNoMemory(nullptr);
    } else {
      rc = rcStripPass(szText, iLen, pCopy, &iOut, &bFound);
      pCopy[iOut] = '\0';
      *szCopy = pCopy;
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPlaceHolder(cPlaceHolder** oNew, const char* szSqlStmt) {
  assert(oNew != nullptr && *oNew == nullptr && szSqlStmt != nullptr);
  char* szCopy = nullptr;
  cPlaceHolder* oObj = nullptr;
  rc_t rc = rcNewRecord(&oObj);
  if (rc == kRcOk) rc = rcVector(&oObj->oNames, kPlaceHolderSize, kNamesBulk, 0);
  if (rc == kRcOk) rc = rcCommentSTrip(szSqlStmt, &szCopy);
  if (rc == kRcOk) {
    const char* szScan = szCopy != nullptr ? szCopy : szSqlStmt;
    rc = rcScanNames(oObj, szScan, strlen(szScan));
  }
  if (rc == kRcOk) {
    oObj->iNumNames = iNumRowsVector(oObj->oNames);
    vSortVector(oObj->oNames, iCmpString);
    *oNew = oObj;
  } else {
    QM_ABEND();
    vPlaceHolder(&oObj);
  }
  free(szCopy);
  return rc;
}

void vPlaceHolder(cPlaceHolder** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vVector(&(*oObj)->oNames);
  vFreeRecord(oObj);
}

uint32_t iNumPlaceHolder(const cPlaceHolder* oObj) {
  assert(oObj != nullptr);
  return oObj->iNumNames;
}

const char* szGetPlaceHolder(const cPlaceHolder* oObj, uint32_t i) {
  assert(oObj != nullptr && i < oObj->iNumNames);
  return static_cast<const char*>(lpGetRowVector(oObj->oNames, i));
}

bool bHasPlaceHolder(const cPlaceHolder* oObj, const char* szName) {
  assert(oObj != nullptr && szName != nullptr);
  if (oObj->iNumNames == 0) return false;
  return lpSearchVector(oObj->oNames, iCmpString, szName) != nullptr;
}
