/*
** qmRowFormat: fetched rows into data-file records; see qmRowFormat.h.
** Used by the unload unit once per fetched row.
*/
#include "ulx/qmGetData/qmRowFormat.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/qmColumnType.h"
#include "ulx/qmGetData/qmValueConv.h"
#include "ulx/qmGetData/qmValueFiles.h"

namespace {

constexpr uint32_t kValueFileCache = 65536;

inline rc_t rcPut(tBufWriter* b, const void* p, uint64_t n) { return rcBufPut(b, p, n); }
rc_t rcFill(tBufWriter* b, uint64_t n) {
  if (n == 0) return kRcOk;
  return b->lpMemSet(b->oBuf, ' ', n) != nullptr ? kRcOk : kRcOverrun;
}
rc_t rcPutStr(tBufWriter* b, const char* sz) { return rcPut(b, sz, strlen(sz)); }

// Opening enclosure, text, closing enclosure, the column's terminator.
rc_t rcPutEnclosed(tBufWriter* b, const tUnitColumn* r, const char* p, uint64_t n) {
  rc_t rc = rcPut(b, r->pEncl, r->iEncl);
  if (rc == kRcOk) rc = rcPut(b, p, n);
  if (rc == kRcOk) rc = rcPut(b, r->pEncl2, r->iEncl2);
  if (rc == kRcOk) rc = rcPut(b, r->pTerm, r->iTerm);
  return rc;
}

// Text left-aligned in a field of iWidth (fixed format).
rc_t rcPutLeft(tBufWriter* b, const char* p, uint64_t n, uint64_t iWidth) {
  rc_t rc = rcPut(b, p, n);
  return rc == kRcOk && iWidth > n ? rcFill(b, iWidth - n) : rc;
}

uint64_t iRowNumber(const tUnitLayout* o) { return o->iRowBase + 1 + o->iRowIndex; }

// The fetch problem of a value, reported before it is written.
__attribute__((noinline)) void vPrintRetCode(tUnitLayout* o, const tUnitColumn* r, uint32_t iCol, ub2 iCode) {
  iPrintSafeConsole(o->oSingleton, "R=%u, C=%u(%s), ORA-%05u iCSem=%u, iSize=%u, iChar=%u, len=%u\n",
                    o->iRowIndex, iCol, r->szName, static_cast<unsigned>(iCode), r->iCharUsed, r->iSize,
                    static_cast<unsigned>(r->iCharSize),
                    r->pRetLen != nullptr ? static_cast<unsigned>(r->pRetLen[o->iRowIndex]) : 0u);
}
inline void vReportRetCode(tUnitLayout* o, const tUnitColumn* r, uint32_t iCol) {
  if (r->pRetCode == nullptr) return;
  ub2 iCode = r->pRetCode[o->iRowIndex];
  if (iCode != 0 && iCode != 1405) vPrintRetCode(o, r, iCol, iCode);
}

// A value the client cut is never written as if it were whole.
__attribute__((noinline)) rc_t rcReportCut(tUnitLayout* o, const tUnitColumn* r) {
  char szRow[32];
  snprintf(szRow, sizeof szRow, "%s", szNumWithComma(static_cast<int64_t>(iRowNumber(o))));
  iPrintSafeConsole(o->oSingleton,
                    "%s 表 %s 列 %s の値 (行 %s) が取出し領域 %u バイトに収まらず切捨てられました。"
                    "ORA-%05u\n",
                    "Error -", o->szTableName != nullptr ? o->szTableName : "", r->szName, szRow,
                    r->iDefineLen, 1406u);
  return kRcOverrun;
}
inline rc_t rcCheckWhole(tUnitLayout* o, const tUnitColumn* r) {
  sb2 iInd = r->pInd != nullptr ? r->pInd[o->iRowIndex] : 0;
  ub2 iCode = r->pRetCode != nullptr ? r->pRetCode[o->iRowIndex] : 0;
  if (iInd == -1 || (iInd == 0 && iCode != 1406)) return kRcOk;
  return rcReportCut(o, r);
}

// The fetch status of a value before it is written: its return code
// reported when it is a problem, and (bWhole) a cut value refused. Nearly
// every value is whole and without a problem (indicator 0 or -1, code 0 or
// 1405): one test for both passes it.
inline rc_t rcCheckFetched(tUnitLayout* o, const tUnitColumn* r, uint32_t iCol, bool bWhole) {
  sb2 iInd = r->pInd != nullptr ? r->pInd[o->iRowIndex] : 0;
  ub2 iCode = r->pRetCode != nullptr ? r->pRetCode[o->iRowIndex] : 0;
  if ((iInd == 0 || iInd == -1) && (iCode == 0 || iCode == 1405)) return kRcOk;
  vReportRetCode(o, r, iCol);
  return bWhole ? rcCheckWhole(o, r) : kRcOk;
}

// The LONG truncation report: the warning once per unit, a line per value.
void vReportLongCut(tUnitLayout* o, const tUnitColumn* r, sb2 iInd) {
  if (!o->bLongWarned) {
    o->bLongWarned = 1;
    iPrintSafeConsole(o->oSingleton,
                      "%s 戻されたLONG型/LONG RAW型値はホスト変数の最大長を超えたため切捨てられました。\n"
                      "環境変数 MAXLONGSIZE へ必要十分な値を設定して下さい。現在値 %s\n"
                      "表示項目: TABLE_NAME.COLUMN_NAME, ROW_COUNT, SIZE \n",
                      "Warning -", szNumWithComma(static_cast<int64_t>(o->pSet->iMaxLongSize)));
  }
  // Both numbers come from one per-thread buffer: copy the first out first.
  char szHead[160];
  snprintf(szHead, sizeof szHead, "%s.%s, %s, ", o->szConcatName != nullptr ? o->szConcatName : "", r->szName,
           szNumWithComma(static_cast<int64_t>(iRowNumber(o))));
  bool bAtLeast = iInd == -2 || iInd == -3;
  int64_t iLen = bAtLeast ? 65536 : static_cast<uint16_t>(iInd);
  iPrintSafeConsole(o->oSingleton, bAtLeast ? "%s>=%s \n" : "%s==%s \n", szHead, szNumWithComma(iLen));
}

// The value of a LONG column in row iRowIndex: bytes, length, null flag.
void vLongValue(const tUnitLayout* o, const tUnitColumn* r, const uint8_t** pp, uint64_t* pn, bool* pbNull) {
  uint32_t i = o->iRowIndex;
  *pbNull = r->pInd != nullptr && r->pInd[i] == -1;
  *pp = nullptr;
  *pn = 0;
  if (*pbNull) return;  // length 0, whatever the buffer still holds
  if (r->aLongPieces != nullptr) {
    *pp = reinterpret_cast<const uint8_t*>(r->aLongPieces[i].szText);
    *pn = r->aLongPieces[i].iLen;
    return;
  }
  const uint8_t* e = r->pValues + static_cast<size_t>(i) * r->iStride;
  uint32_t iLen;
  memcpy(&iLen, e, sizeof iLen);
  uint64_t iMax = r->iDefineLen >= 4 ? r->iDefineLen - 4 : 0;
  *pp = e + 4;
  *pn = iLen < iMax ? iLen : iMax;
}

// Writes a LONG value into its file (named into szName) and records the
// file with the unit's value files.
rc_t rcWriteValueFile(tUnitLayout* o, uint32_t iCol, uint32_t iExt, const uint8_t* p, uint64_t n, char* szName) {
  rc_t rc = rcValueFileName(o, o->iRowIndex, iCol, szValueFileExt(o, iExt), szName);
  if (rc == kRcOk)
    rc = rcPutByteStr(o->szLobDir != nullptr && o->szLobDir[0] != '\0' ? o->szLobDir : ".", szName, p, n,
                      &o->iValueFileBytes, o->oOverlapPool);
  if (rc == kRcOk && o->pValueFiles != nullptr) {
    rc = rcAddValueFile(o->pValueFiles, iValueFileId(o->iRowBase + 1 + o->iRowIndex, iCol, iExt));
  }
  return rc;
}

// A LONG value under RFC4180: a CSV reader knows no length prefix, so a
// LONG value is a text field as a VARCHAR2 one is (enclosed, enclosures
// doubled) and a LONG RAW value its bytes as hexadecimal text, as a RAW one
// is written. A NULL is an empty field.
rc_t rcFmtLongCsv(tUnitLayout* o, tUnitColumn* r, const uint8_t* p, uint64_t n) {
  tBufWriter* b = &o->rBuf;
  uint64_t iNeed = 2 * n + r->iEncl + r->iEncl2 + r->iTerm;
  rc_t rc = iNeed > r->iWidth && b->rcMakeRoom != nullptr ? b->rcMakeRoom(b->oRoomCtx, iNeed) : kRcOk;
  if (rc == kRcOk) rc = rcPut(b, r->pEncl, r->iEncl);
  if (rc == kRcOk) rc = bBinaryValueType(r->iType) ? rcPutHexText(b, p, n) : rcPutDoubled(b, p, n, r->pEncl2, r->iEncl2, nullptr);
  if (rc == kRcOk) rc = rcPut(b, r->pEncl2, r->iEncl2);
  if (rc == kRcOk) rc = rcPut(b, r->pTerm, r->iTerm);
  return rc;
}

rc_t rcFmtLong(tUnitLayout* o, tUnitColumn* r, uint32_t iCol, bool bFixed) {
  tBufWriter* b = &o->rBuf;
  const uint8_t* p;
  uint64_t n;
  bool bNull;
  vLongValue(o, r, &p, &n, &bNull);
  sb2 iInd = r->pInd != nullptr ? r->pInd[o->iRowIndex] : 0;
  if (!bNull && iInd != 0) vReportLongCut(o, r, iInd);
  rc_t rc = kRcOk;
  const tC1021Settings& s = *o->pSet;
  if (s.iLongTransit == kLongInline && s.bRfc4180 && !bFixed) return rcFmtLongCsv(o, r, p, n);
  if (s.iLongTransit == kLongInline) {
    if (!bNull && !bFixed) vWarnRowSepInValue(o, r, p, n);
    // The length before the value: ten digits of a LONG, four bytes of a
    // LONG RAW (the type's width constant).
    const uint64_t iPrefix = rColumnType(r->iType).iConst;
    uint64_t iNeed = n + iPrefix;
    if (iNeed > r->iWidth && b->rcMakeRoom != nullptr) rc = b->rcMakeRoom(b->oRoomCtx, iNeed);
    if (rc == kRcOk && !bBinaryValueType(r->iType)) {
      char szLen[24];
      int k = snprintf(szLen, sizeof szLen, "%010llu", static_cast<unsigned long long>(n));
      rc = rcPut(b, szLen, static_cast<uint64_t>(k));
    } else if (rc == kRcOk) {
      uint32_t iLen32 = static_cast<uint32_t>(n);
      rc = rcPut(b, &iLen32, sizeof iLen32);
    }
    if (rc == kRcOk) rc = rcPut(b, p, n);
    if (rc == kRcOk && bFixed) {
      uint64_t iUsed = n + iPrefix;
      rc = r->iWidth > iUsed ? rcFill(b, r->iWidth - iUsed) : kRcOk;
    }
    if (rc == kRcOk && !bFixed) rc = rcPut(b, r->pTerm, r->iTerm);
    return rc;
  }
  char szName[kMaxPath] = "";
  if (!bNull) rc = rcWriteValueFile(o, iCol, iValueFileExt(o, r), p, n, szName);
  if (rc != kRcOk) return rc;
  if (s.iLongTransit == kLongToLob) {
    const char* sz = bNull ? "NONE" : szName;
    return bFixed ? rcPutLeft(b, sz, strlen(sz), r->iWidth) : rcPutEnclosed(b, r, sz, strlen(sz));
  }
  const char* szAlias = bNull ? "" : szDirAliasOrEmpty(s);
  if (bFixed) {
    const uint64_t iDir = iDirFieldWidth(o, r);
    rc = rcPutLeft(b, szAlias, strlen(szAlias), iDir);
    return rc == kRcOk ? rcPutLeft(b, szName, strlen(szName), r->iWidth > iDir ? r->iWidth - iDir : 0) : rc;
  }
  rc = rcPut(b, r->pEncl, r->iEncl);
  if (rc == kRcOk) rc = rcPutStr(b, szAlias);
  if (rc == kRcOk) rc = rcPut(b, r->pEncl2, r->iEncl2);
  if (rc == kRcOk) rc = rcPut(b, s.sTerminator, s.iTerminator);
  if (rc == kRcOk) rc = rcPutEnclosed(b, r, szName, strlen(szName));
  return rc;
}

rc_t rcFmtLob(tUnitLayout* o, tUnitColumn* r, uint32_t iCol, bool bFixed) {
  tBufWriter* b = &o->rBuf;
  bool bNull = r->pInd != nullptr && r->pInd[o->iRowIndex] == -1;
  if (bBfileType(r->iType)) {
    char szDir[32] = "", szFile[kMaxPath + 1] = "";
    uint32_t iDir = 0, iFile = 0;
    if (!bNull) {
      if (o->rcBfileName == nullptr) {
        iPrintSafeConsole(o->oSingleton, "%s BFILE列 %s のファイル名を読む手段がありません。\n", "Error -",
                          r->szName);
        return kRcNotSupported;
      }
      iDir = sizeof szDir - 2;
      iFile = sizeof szFile - 2;
      void* pLoc = *reinterpret_cast<void**>(r->pValues + static_cast<size_t>(o->iRowIndex) * r->iStride);
      rc_t rc = o->rcBfileName(o->oBfileCtx, pLoc, szDir, &iDir, szFile, &iFile);
      if (rc != kRcOk) return rc;
      szDir[iDir < 30 ? iDir : 30] = '\0';
      szFile[iFile < static_cast<uint32_t>(kMaxPath) ? iFile : static_cast<uint32_t>(kMaxPath)] = '\0';
    }
    if (bFixed) {
      rc_t rc = rcPutLeft(b, szDir, strlen(szDir), 30);
      return rc == kRcOk ? rcPutLeft(b, szFile, strlen(szFile), 260) : rc;
    }
    rc_t rc = rcPut(b, r->pEncl, r->iEncl);
    if (rc == kRcOk) rc = rcPutStr(b, szDir);
    if (rc == kRcOk) rc = rcPut(b, r->pEncl2, r->iEncl2);
    if (rc == kRcOk) rc = rcPut(b, o->pSet->sTerminator, o->pSet->iTerminator);
    if (rc == kRcOk) rc = rcPutEnclosed(b, r, szFile, strlen(szFile));
    return rc;
  }
  if (o->pSet->bMergeLobsIntoSdf) {
    const char* sz = bNull ? "NONE" : "have";
    return bFixed ? rcPutStr(b, sz) : rcPutEnclosed(b, r, sz, 4);
  }
  char szName[kMaxPath] = "NONE";
  if (!bNull) {
    rc_t rc = rcValueFileName(o, o->iRowIndex, iCol, szValueFileExt(o, iValueFileExt(o, r)), szName);
    if (rc != kRcOk) return rc;
  }
  return bFixed ? rcPutLeft(b, szName, strlen(szName), r->iWidth)
                : rcPutEnclosed(b, r, szName, strlen(szName));
}

}  // namespace

rc_t rcValueFileName(const tUnitLayout* oUnit, uint32_t iRow, uint32_t iCol, const char* szExt, char* szOut) {
  assert(oUnit != nullptr && "oUnit");
  assert(szExt != nullptr && "szExt");
  assert(szOut != nullptr && "szOut");
  if (!bValueFileName(szOut, oUnit->szConcatName != nullptr ? oUnit->szConcatName : "", oUnit->iRowBase + 1 + iRow,
                      iCol, szExt)) {
    rcOverrun(oUnit->oSingleton, kMaxPath - 1);
    QM_ABEND();
    return kRcOverrun;
  }
  return kRcOk;
}

rc_t rcPutByteStr(const char* szOutput, const char* szFileName, const void* sData, uint64_t iBufLen,
                  uint64_t* piBytes, cPool* oOverlapPool) {
  assert(szOutput != nullptr && szOutput[0] != '\0' && "szOutput");
  assert(szFileName != nullptr && szFileName[0] != '\0' && "szFileName");
  assert(piBytes != nullptr && "piBytes");
  assert((sData != nullptr || iBufLen == 0) && "sData");
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s", szOutput, '/', szFileName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof szPath) {
    rc_t rc = rcLongFileName(nullptr, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, szOutput, szFileName);
    QM_ABEND();
    return rc;
  }
  // Under a temporary name until the value is whole, unsynced as a LOB
  // reader's value files (cAsyncLob): a LONG column gives a file per row.
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  rc_t rc = rcFileReplaceIo(&oRep, szPath, kFileReplacePlain | kFileReplaceUnsynced, piBytes, kValueFileCache,
                            oOverlapPool, 0, &oFile, nullptr);
  const uint8_t* p = static_cast<const uint8_t*>(sData);
  uint64_t iLeft = iBufLen;
  while (rc == kRcOk && iLeft > 0) {
    uint32_t iPart = iLeft > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(iLeft);
    if (rcWriteFile(oFile, p, iPart) != kRcOk) {
      fputs("\n", vEnsureOut());
      rc = kRcWriteFailed;
    }
    p += iPart;
    iLeft -= iPart;
  }
  if (rc == kRcOk) rc = rcCommitFileReplace(oRep);
  vFileReplace(&oRep);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPreRepFmtRowVar(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  tBufWriter* b = &oUnit->rBuf;
  // Only the length prefix needs the positions.
  if (!oUnit->pSet->bRecLength) return kRcOk;
  oUnit->iRecStart = b->iGetPos(b->oBuf);
  // Reserve the prefix; it is filled at the row end.
  if (b->lpMemSet(b->oBuf, '0', 10) == nullptr) {
    QM_ABEND();
    return kRcOverrun;
  }
  oUnit->iDataStart = b->iGetPos(b->oBuf);
  return kRcOk;
}

namespace {
// One value of the variable format (rcOnRepFmtColValueVar), inlined into the
// row loop.
inline __attribute__((always_inline)) rc_t rcFmtColVar(tUnitLayout* oUnit, tUnitColumn* rCur,
                                                       uint32_t iCol) {
  uint8_t iClass = iColumnClass(rCur->iType);
  if (rCur->bVirtual || iClass == kColNone) return kRcOk;
  tBufWriter* b = &oUnit->rBuf;
  bool bValue = iClass == kColText || iClass == kColNumber;
  rc_t rc = rcCheckFetched(oUnit, rCur, iCol, bValue);
  if (rc == kRcOk && bValue) {
    // The layout decided the enclosure: the opening one (or none), the
    // value, then the closing one and the terminator in one piece.
    rc = rcPut(b, rCur->pEncl, rCur->iHead);
    if (rc == kRcOk && rCur->rcConv != nullptr) rc = rCur->rcConv(oUnit, rCur, oUnit->iRowIndex, b, 0);
    if (rc == kRcOk) rc = rcPut(b, rCur->sTail, rCur->iTail);
  } else if (rc == kRcOk && iClass == kColLong) {
    rc = rcFmtLong(oUnit, rCur, iCol, false);
  } else if (rc == kRcOk) {  // kColLob
    rc = rcFmtLob(oUnit, rCur, iCol, false);
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepFmtColValueVar");
  return rc;
}
}  // namespace

rc_t rcOnRepFmtColValueVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iCol) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  return rcFmtColVar(oUnit, rCur, iCol);
}

rc_t rcPostRepFmtRowVar(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  tBufWriter* b = &oUnit->rBuf;
  const tC1021Settings& s = *oUnit->pSet;
  rc_t rc = kRcOk;
  if (s.bRecLength) {
    uint64_t iLen = b->iGetPos(b->oBuf) - oUnit->iDataStart;
    char szLen[24];
    int n = snprintf(szLen, sizeof szLen, "%010llu", static_cast<unsigned long long>(iLen + s.iRowSep));
    if (n != 10) {  // a record of ten digits or more cannot be framed
      rcOverrun(oUnit->oSingleton, 9999999999ull);
      rc = kRcOverrun;
    } else {
      b->vSkip(b->oBuf, -static_cast<int64_t>(10 + iLen));
      rc = rcPut(b, szLen, 10);
      b->vSkip(b->oBuf, static_cast<int64_t>(iLen));
    }
  }
  if (rc == kRcOk) rc = rcPut(b, s.sRowSep, s.iRowSep);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepFmtColValueFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iCol) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  uint8_t iClass = iColumnClass(rCur->iType);
  if (rCur->bVirtual || iClass == kColNone) return kRcOk;
  bool bValue = iClass == kColText || iClass == kColNumber;
  rc_t rc = rcCheckFetched(oUnit, rCur, iCol, bValue);
  if (rc == kRcOk && bValue) {
    if (rCur->rcConv != nullptr)
      rc = rCur->rcConv(oUnit, rCur, oUnit->iRowIndex, &oUnit->rBuf, rCur->iWidth);
  } else if (rc == kRcOk && iClass == kColLong) {
    rc = rcFmtLong(oUnit, rCur, iCol, true);
  } else if (rc == kRcOk) {  // kColLob
    rc = rcFmtLob(oUnit, rCur, iCol, true);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPostRepFmtRowFix(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  rc_t rc = rcPut(&oUnit->rBuf, oUnit->pSet->sRowSep, oUnit->pSet->iRowSep);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {
// The fetch arrays are column-major: a row reads one element of every
// column's four arrays, more interleaved streams than the hardware follows.
// While column c of row iRow is formatted, its value of the next row is
// asked for, and every 32 rows its indicator, length and code lines 32 rows
// on (a line holds 32 of them). Inlined always: the compiler deems a call
// of prefetches alone free of effects and drops it.
inline __attribute__((always_inline)) void vPrefetchNextRow(const tUnitLayout* oUnit, const tUnitColumn* c,
                                                             uint32_t iRow) {
  const uint32_t iNext = iRow + 1, iAhead = iRow + 32;
  if (iNext >= oUnit->iArraySize) return;
  if (c->pValues != nullptr) __builtin_prefetch(c->pValues + static_cast<size_t>(iNext) * c->iStride);
  if ((iRow & 31u) != 0 || iAhead >= oUnit->iArraySize) return;
  if (c->pInd != nullptr) __builtin_prefetch(c->pInd + iAhead);
  if (c->pRetLen != nullptr) __builtin_prefetch(c->pRetLen + iAhead);
  if (c->pRetCode != nullptr) __builtin_prefetch(c->pRetCode + iAhead);
}
}  // namespace

rc_t rcFormatRow(tUnitLayout* oUnit, uint32_t iRow) {
  assert(oUnit != nullptr && "oUnit");
  oUnit->iRowIndex = iRow;
  uint32_t n = iNumUnitColumns(oUnit);
  // The column records lie one after another in their vector's table.
  tUnitColumn* aCol = n > 0 ? lpUnitColumn(oUnit, 0) : nullptr;
  assert((n == 0 || lpUnitColumn(oUnit, n - 1) == aCol + (n - 1)) && "column records of one table");
  rc_t rc = oUnit->bFixed ? kRcOk : rcPreRepFmtRowVar(oUnit);
  bool bPieces = false;
  if (oUnit->bFixed) {
    for (uint32_t i = 0; i < n && rc == kRcOk; ++i) {
      bPieces = bPieces || aCol[i].aLongPieces != nullptr;
      vPrefetchNextRow(oUnit, aCol + i, iRow);
      rc = rcOnRepFmtColValueFix(oUnit, aCol + i, i);
    }
  } else {
    for (uint32_t i = 0; i < n && rc == kRcOk; ++i) {
      bPieces = bPieces || aCol[i].aLongPieces != nullptr;
      vPrefetchNextRow(oUnit, aCol + i, iRow);
      rc = rcFmtColVar(oUnit, aCol + i, i);
    }
  }
  if (rc == kRcOk) rc = oUnit->bFixed ? rcPostRepFmtRowFix(oUnit) : rcPostRepFmtRowVar(oUnit);
  // A LONG read piece by piece is done with once its row is written (all
  // columns are looked at when the row stopped early).
  if (rc != kRcOk) bPieces = true;
  for (uint32_t i = 0; bPieces && i < n; ++i) {
    tUnitColumn* r = aCol + i;
    if (r->aLongPieces == nullptr || iRow >= (oUnit->iArraySize > 0 ? oUnit->iArraySize : 1)) continue;
    free(r->aLongPieces[iRow].szText);
    r->aLongPieces[iRow] = tLongPiece{nullptr, 0};
    r->pInd[iRow] = -1;
  }
  return rc;
}
