/*
** cKeyValuePair: key=value definitions from a file or an inline text (see
** cKeyValuePair.h). Used by the bind layer through the FILEBIND option.
**
** Texts stay as they are: the programs' code page is UTF-8, so the
** conversion of UTF-8 values to the ANSI code page is the identity here.
*/
#include "qmLibs/cKeyValuePair.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cFile.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmInlineKeyValue.h"

namespace {

const char kTag[] = "KVPair";
const char kBlanks[] = " \t\n\r";
// Opening quotes and, at the same index, their closing partners.
const char kOpenQuotes[] = "\"'[{(<";
const char kCloseQuotes[] = "\"']})>";
const char kNumberChars[] = "+-.0123456789";
// Characters a definition file name must not hold.
// Lines of a definition file are read in pieces of at most this many bytes.
const uint32_t kFileCache = 65536;

bool bIsBlank(char c) { return c != '\0' && strchr(kBlanks, c) != nullptr; }
bool bIsNumberChar(char c) { return c != '\0' && strchr(kNumberChars, c) != nullptr; }

// Prints one parse error: "Error - <what> <line>".
void vParseError(const char* szWhat, const char* szLine, uint32_t iLine) {
  cSingleton* o = nullptr;
  if (rcSingleton(&o) == kRcOk) {
    iPrintSafeConsole(o, "%s %s%.*s\n", "Error -", szWhat, int(iLine), szLine);
    vSingleton(&o);
  }
}

// Converts the run of number characters in szValue to a signed 32-bit
// integer (decimal, optional sign, stopping at the first character that is
// not part of it). A value that does not fit is refused rather than wrapped.
bool bToInt32(const char* szValue, int32_t* piNumber) {
  errno = 0;
  char* pEnd = nullptr;
  long long v = strtoll(szValue, &pEnd, 10);
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *piNumber = int32_t(v);
  return true;
}

}  // namespace

rc_t rcCpyFnc(void* rRow, const char* szItem, uint32_t iItem) {
  assert(rRow != nullptr && "rRow");
  assert(szItem != nullptr && "szItem");
  if (iItem > uint32_t(kKvItemMax)) {
    cSingleton* o = nullptr;
    if (rcSingleton(&o) == kRcOk) {
      vPrintTooLong(o, int(kKvItemMax), int(iItem), "szStr", int(iItem), szItem);
      vSingleton(&o);
    }
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(rRow, szItem, iItem);
  static_cast<char*>(rRow)[iItem] = '\0';
  return kRcOk;
}

rc_t rcKeyValueParser(const char* szLine, uint32_t iLine, char cOpen, char cClose,
                      uint32_t* piType, char* szKey, uint32_t* piKey, char* szValue,
                      uint32_t* piValue) {
  assert(szLine != nullptr && "szLine");
  assert(piType != nullptr && szKey != nullptr && piKey != nullptr && "key");
  assert(szValue != nullptr && piValue != nullptr && "value");
  const char* p = szLine;
  const char* pEnd = szLine + iLine;
  while (p < pEnd && bIsBlank(*p)) ++p;
  if (p == pEnd || *p == cOpen) {
    vParseError("キーと値の間には'='が必要です。", szLine, iLine);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  if (*p == '=') {
    vParseError("'='の前にキーがありません。", szLine, iLine);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  const char* pKey = p;
  while (p < pEnd && !bIsBlank(*p) && *p != '=') ++p;
  *piKey = uint32_t(p - pKey);
  if (*piKey < uint32_t(kKvKeySize)) {
    memcpy(szKey, pKey, *piKey);
    szKey[*piKey] = '\0';
  }
  while (p < pEnd && (bIsBlank(*p) || *p == '=')) ++p;
  if (p == pEnd) {
    vParseError("'='の後ろに値がありません。", szLine, iLine);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  const char* pValue = nullptr;
  if (*p == cOpen) {
    pValue = ++p;
    while (p < pEnd && *p != cClose) ++p;
    if (p == pEnd) {
      vParseError("単一引用符が閉じていません。", szLine, iLine);
      QM_ABEND();
      return kRcBadKeyValue;
    }
    *piType = kKvText;
  } else {
    if (!bIsNumberChar(*p)) {
      vParseError("型を識別できない値です。", szLine, iLine);
      QM_ABEND();
      return kRcBadKeyValue;
    }
    pValue = p;
    while (p < pEnd && bIsNumberChar(*p)) ++p;
    *piType = kKvNumber;
  }
  *piValue = uint32_t(p - pValue);
  if (*piValue < uint32_t(kKvValueSize)) {
    memcpy(szValue, pValue, *piValue);
    szValue[*piValue] = '\0';
  }
  return kRcOk;
}

rc_t rcParseRowSource(cSingleton* oSingleton, cVector* oVector, char* szWork, char* szKey,
                      char* szValue, const char* szLine) {
  assert(oSingleton != nullptr && "oSingleton");
  assert(oVector != nullptr && "oVector");
  assert(szWork != nullptr && szKey != nullptr && szValue != nullptr && "buffers");
  assert(szLine != nullptr && "szLine");
  const char* p = szLine;
  while (bIsBlank(*p)) ++p;
  if (*p == '\0' || *p == '#') return kRcOk;

  size_t iLen = strlen(p);
  if (iLen >= size_t(kKvLineSize)) {
    rcOverrun(oSingleton, int(kKvLineSize) - 1);
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(szWork, p, iLen + 1);

  // The quote pair: the first opening quote after the first "=", else the
  // apostrophe.
  char cOpen = '\'', cClose = '\'';
  if (char* pEq = strchr(szWork, '='); pEq != nullptr) {
    for (char* q = pEq + 1; *q != '\0'; ++q) {
      if (const char* pQ = strchr(kOpenQuotes, *q); pQ != nullptr) {
        cOpen = *pQ;
        cClose = kCloseQuotes[pQ - kOpenQuotes];
        break;
      }
    }
  }
  // The line ends at the first "#" outside quotes; every quote character of
  // the pair flips inside and outside.
  bool bInside = false;
  for (char* q = szWork; *q != '\0'; ++q) {
    if (*q == cOpen || *q == cClose) {
      bInside = !bInside;
    } else if (*q == '#' && !bInside) {
      *q = '\0';
      break;
    }
  }
  iLen = strlen(szWork);
  while (iLen > 0 && bIsBlank(szWork[iLen - 1])) szWork[--iLen] = '\0';

  uint32_t iType = 0, iKey = 0, iValue = 0;
  rc_t rc = rcKeyValueParser(szWork, uint32_t(iLen), cOpen, cClose, &iType, szKey, &iKey,
                             szValue, &iValue);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  if (iKey > uint32_t(kKvKeySize - 1)) {
    iPrintSafeConsole(oSingleton, "%s キー名の長さが最大長の %d 文字を超えました。 %s\n", "Error -",
                      int(kKvKeySize - 1), szWork);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  if (iValue > uint32_t(kKvValueSize - 1)) {
    iPrintSafeConsole(oSingleton, "%s 値の長さが最大長の %d 文字を超えました。 %s\n", "Error -",
                      int(kKvValueSize - 1), szWork);
    QM_ABEND();
    return kRcBadKeyValue;
  }
  int32_t iNumber = 0;
  if (iType == kKvNumber && !bToInt32(szValue, &iNumber)) {
    iPrintSafeConsole(oSingleton, "%s 数値が 32 ビット整数の範囲[%" PRId32 " - %" PRId32 "]を超えました。 %s\n",
                      "Error -", INT32_MIN, INT32_MAX, szWork);
    QM_ABEND();
    return kRcBadKeyValue;
  }

  void* rCur = nullptr;
  rc = rcAddBulkVector(oVector, &rCur);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  tKeyValueRow* rRow = static_cast<tKeyValueRow*>(rCur);
  memset(rRow, 0, sizeof(*rRow));
  rRow->iType = iType;
  memcpy(rRow->szKey, szKey, iKey + 1);
  if (iType == kKvNumber) {
    memcpy(rRow->szValue, &iNumber, sizeof(iNumber));
  } else {
    memcpy(rRow->szValue, szValue, iValue + 1);
  }
  vAddNumRowsVector(oVector, 1);

  if (iType == kKvNumber) {
    const char* szNum = szNumWithComma(iNumber);
    iPrintSafeConsole(oSingleton, "%*s:%*s\n", -(kKvKeySize - 1), rRow->szKey, 13, szNum);
    iTraceA(oSingleton, "[%s] %*s:%*s\n", kTag, -(kKvKeySize - 1), rRow->szKey, 13, szNum);
  } else {
    iPrintSafeConsole(oSingleton, "%*s:%*s\n", -(kKvKeySize - 1), rRow->szKey, int(iValue),
                      rRow->szValue);
    iTraceA(oSingleton, "[%s] %*s:%*s\n", kTag, -(kKvKeySize - 1), rRow->szKey, int(iValue),
            rRow->szValue);
  }
  return kRcOk;
}

namespace {

// The buffers of one reading, freed together.
struct tBuffers {
  char* szLine = nullptr;
  char* szKey = nullptr;
  char* szValue = nullptr;
  char* szWork = nullptr;
};

rc_t rcReadInline(cKeyValuePair* oObj, tBuffers* b, const char* szText) {
  iPrintSafeConsole(oObj->oSingleton, "キー・バリュー対を直接読込みます。%s\n", szText);
  cVector* oItems = nullptr;
  // Rows as wide as a line, so that every over-long item reaches rcCpyFnc and
  // its message; rcCpyFnc keeps items to 218 bytes.
  rc_t rc = rcVector(&oItems, kKvLineSize, 10, 0);
  if (rc == kRcOk) rc = rcAddItemFromCsvVector(oItems, szText, rcCpyFnc);
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(oItems); ++i) {
    const char* szItem = static_cast<const char*>(lpGetRowVector(oItems, i));
    rc = rcParseRowSource(oObj->oSingleton, oObj->oRows, b->szWork, b->szKey, b->szValue, szItem);
    if (rc != kRcOk)
      iPrintSafeConsole(oObj->oSingleton, "%s キー・バリュー対の解析に失敗しました。%s (%d)\n",
                        "Error -", szText, int(i + 1));
  }
  vVector(&oItems);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcReadFile(cKeyValuePair* oObj, tBuffers* b, const char* szDir, const char* szName) {
  if (strpbrk(szName, kszNameBadChars) != nullptr) {
    vPrintInvalidChars(oObj->oSingleton, "FILEBIND", kszNameBadChars, szName);
    QM_ABEND();
    return kRcInvalidChar;
  }
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof(szPath), "%s%c%s", szDir, '/', szName);
  if (n < 0 || size_t(n) >= sizeof(szPath)) {
    rc_t rc = rcLongFileName(oObj->oSingleton, strlen(szDir) + 1 + strlen(szName), kMaxPath, szName);
    QM_ABEND();
    return rc;
  }
  cFile* oFile = nullptr;
  rc_t rc = rcMakeFileBase(&oFile, szPath, GENERIC_READ, 0, OPEN_EXISTING, 0, 0, nullptr,
                           nullptr, kFileCache, 0, 0, nullptr);
  if (rc == kRcOk) {
    iPrintSafeConsole(oObj->oSingleton, "キー・バリュー対定義ファイルを読込みます。%s\n", szPath);
    iTraceA(oObj->oSingleton, "[%s] Definition is %s\n", kTag, szPath);
  }
  for (int iLineNo = 1; rc == kRcOk; ++iLineNo) {
    int32_t iGot = iGetsFile(oFile, kKvLineSize, b->szLine);
    if (iGot < 0) rc = kRcSysCall;  // reported by the read
    if (iGot <= 0) break;
    // A line that fills the buffer without its line feed would be split in
    // two definitions: refuse it.
    if (iGot >= kKvLineSize - 1 && b->szLine[iGot - 1] != '\n') {
      rcOverrun(oObj->oSingleton, int(kKvLineSize) - 1);
      rc = kRcOverrun;
    } else {
      const char* szLine = b->szLine;
      if (iLineNo == 1 && memcmp(szLine, "\xEF\xBB\xBF", 3) == 0) szLine += 3;
      rc = rcParseRowSource(oObj->oSingleton, oObj->oRows, b->szWork, b->szKey, b->szValue,
                            szLine);
    }
    if (rc != kRcOk)
      iPrintSafeConsole(oObj->oSingleton, "%s キー・バリュー対の解析に失敗しました。%s (%d)\n",
                        "Error -", szPath, iLineNo);
  }
  vFile(&oFile);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

}  // namespace

rc_t rcKeyValuePair(cKeyValuePair** oNew, const char* szDir, const char* szFile) {
  assert(oNew != nullptr && "oNew");
  assert(szFile != nullptr && "szFile");
  *oNew = nullptr;
  tBuffers b;
  rc_t rc = kRcOk;
  cKeyValuePair* oObj = static_cast<cKeyValuePair*>(calloc(1, sizeof(cKeyValuePair)));
  if (oObj == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  rc = rcSingleton(&oObj->oSingleton);
  if (rc == kRcOk) {
    oObj->oMalloc = oObj->oSingleton->oMalloc;
    b.szLine = static_cast<char*>(pvMallocCnt(oObj->oMalloc, kKvLineSize));
    b.szKey = static_cast<char*>(pvMallocCnt(oObj->oMalloc, kKvKeySize));
    b.szValue = static_cast<char*>(pvMallocCnt(oObj->oMalloc, kKvValueSize));
    b.szWork = static_cast<char*>(pvMallocCnt(oObj->oMalloc, kKvLineSize));
    if (b.szLine == nullptr || b.szKey == nullptr || b.szValue == nullptr || b.szWork == nullptr) {
      rcNoMemory(oObj->oSingleton);
      rc = kRcNoMemory;
    }
  }
  if (rc == kRcOk) rc = rcVector(&oObj->oRows, sizeof(tKeyValueRow), 10, 0);
  if (rc == kRcOk) {
    if (bIsInlineKeyValueText(szFile)) {
      rc = rcReadInline(oObj, &b, szFile);
    } else {
      assert(szDir != nullptr && "szDir");
      rc = rcReadFile(oObj, &b, szDir, szFile);
    }
  }
  if (oObj->oMalloc != nullptr) {
    vFreeCnt(oObj->oMalloc, b.szLine);
    vFreeCnt(oObj->oMalloc, b.szKey);
    vFreeCnt(oObj->oMalloc, b.szValue);
    vFreeCnt(oObj->oMalloc, b.szWork);
  }
  if (rc != kRcOk) {
    vKeyValuePair(&oObj);
    QM_ABEND();
    return rc;
  }
  *oNew = oObj;
  return kRcOk;
}

void vKeyValuePair(cKeyValuePair** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vVector(&(*oObj)->oRows);
  vSingleton(&(*oObj)->oSingleton);
  free(*oObj);
  *oObj = nullptr;
}

rc_t rcForEachKeyValuePair(cKeyValuePair* oObj, void* oClient, tOnRepCharValue rcOnRepCharValue,
                           tOnRepLongValue rcOnRepLongValue) {
  assert(oObj != nullptr && "oObj");
  assert(rcOnRepCharValue != nullptr && rcOnRepLongValue != nullptr && "actions");
  for (uint32_t i = 0; i < iNumKeyValuePair(oObj); ++i) {
    const tKeyValueRow* rRow = lpGetKeyValueRow(oObj, i);
    rc_t rc = kRcOk;
    if (rRow->iType == kKvText) {
      rc = rcOnRepCharValue(oClient, rRow->szKey, rRow->szValue, kKvValueSize);
    } else {
      int32_t iNumber = iKeyValueNumber(rRow);
      rc = rcOnRepLongValue(oClient, rRow->szKey, &iNumber, sizeof(iNumber));
    }
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  return kRcOk;
}

uint32_t iNumKeyValuePair(const cKeyValuePair* oObj) {
  assert(oObj != nullptr && "oObj");
  return iNumRowsVector(oObj->oRows);
}

const tKeyValueRow* lpGetKeyValueRow(const cKeyValuePair* oObj, uint32_t i) {
  assert(oObj != nullptr && "oObj");
  assert(i < iNumRowsVector(oObj->oRows));
  return static_cast<const tKeyValueRow*>(lpGetRowVector(oObj->oRows, i));
}

int32_t iKeyValueNumber(const tKeyValueRow* rRow) {
  assert(rRow != nullptr && "rRow");
  int32_t iNumber = 0;
  memcpy(&iNumber, rRow->szValue, sizeof(iNumber));
  return iNumber;
}
