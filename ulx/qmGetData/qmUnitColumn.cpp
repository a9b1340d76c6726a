/*
** qmUnitColumn: the column layout of an unload unit; see qmUnitColumn.h.
** Used by the unit's describe action (cUnLoadUnit), the row formatter and
** the control file.
*/
#include "ulx/qmGetData/qmUnitColumn.h"

#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cDefine.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetData/cNumberFmtMasks.h"
#include "ulx/qmGetData/qmColumnType.h"
#include "ulx/qmGetData/qmUnitLobs.h"
#include "ulx/qmGetData/qmValueConv.h"

namespace {

bool bWidened(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  return oUnit->bUtf8Client && !bOciCsidUtf8(rCur->csid);
}

// The session's text length of a date or timestamp type, raised to the
// longest text its mask can write (a sample value may be shorter: month and
// day names, region names).
uint64_t iSessionDateLen(const tUnitLayout* oUnit, uint16_t iType) {
  const uint8_t e = rColumnType(iType).eMask;
  uint64_t iSample = e == kMaskDate ? oUnit->iDateLen : e == kMaskTimestampTz ? oUnit->iTimestampTzLen : oUnit->iTimestampLen;
  uint64_t iMask = iDateMaskWidth(szSessionMask(oUnit, iType));
  return iMask > iSample ? iMask : iSample;
}

void vPrintUnsupported(tUnitLayout* oUnit, const tUnitColumn* rCur, bool bNamed) {
  const char* szSchema = oUnit->szSchema != nullptr ? oUnit->szSchema : "";
  const char* szTable = oUnit->szTableName != nullptr ? oUnit->szTableName : "";
  const char* szPart = oUnit->szPartitionName != nullptr ? oUnit->szPartitionName : "";
  if (bNamed) {
    iPrintSafeConsole(oUnit->oSingleton,
                      "%s 未対応の名前付きデータ型(SQLT_NTY)です。\n%-30s: %s \n%-30s: %s \n%-30s: %s "
                      "\n%-30s: %s \n%-30s: %d (%*s) \n",
                      "Error -", "出力対象スキーマ名", szSchema, "表名", szTable, "パーティション名", szPart,
                      "列名", rCur->szName, "SQLT型コード(型名)", rCur->iType,
                      static_cast<int>(rCur->iTypeName), rCur->szTypeName);
  } else {
    iPrintSafeConsole(oUnit->oSingleton,
                      "%s 未対応のデータ型です。\n%-30s: %s \n%-30s: %s \n%-30s: %s \n%-30s: %s "
                      "\n%-30s: %d (%s) \n",
                      "Error -", "出力対象スキーマ名", szSchema, "表名", szTable, "パーティション名", szPart,
                      "列名", rCur->szName, "SQLT型コード", rCur->iType,
                      rCur->iTypeName != 0 ? rCur->szTypeName : "コード不明");
  }
}

// The column written last in a record: the LONG column (moved to the end)
// when there is one, else the last column that is not virtual.
uint32_t iLastFieldIndex(const tUnitLayout* oUnit) {
  uint32_t n = iNumUnitColumns(oUnit);
  uint32_t iLast = n;
  for (uint32_t i = 0; i < n; ++i) {
    const tUnitColumn* r = lpUnitColumn(oUnit, i);
    if (r->bVirtual) continue;
    if (bLongColumnType(r->iType)) return i;
    iLast = i;
  }
  return iLast;
}

uint64_t iExtLen(const tUnitLayout* oUnit, uint16_t iType) {
  return bBinaryValueType(iType) ? oUnit->pSet->iExtNameBlob : oUnit->pSet->iExtNameClob;
}

// A mask's text holding the terminator or the record separator splits its
// record when the file is read back, unless numbers are enclosed: refused
// before any row (8), naming the table, the column and the mask.
rc_t rcCheckMaskDelims(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  const tC1021Settings& s = *oUnit->pSet;
  if (oUnit->bFixed || s.bEncloseNumber) return kRcOk;
  // Every byte the mask can print: digits, blank, signs and what each
  // element adds (the group separator, the point, currency, brackets, the
  // exponent, hexadecimal digits, Roman numerals).
  char szCan[96] = "0123456789 +-";
  for (uint32_t i = 0; i < rCur->iNumMask; ++i) {
    char c = static_cast<char>(toupper(static_cast<unsigned char>(rCur->szNumMask[i])));
    const char* szAdd = c == ',' || c == 'G' ? "," : c == '.' || c == 'D' ? "." : c == '$' || c == 'L' || c == 'U' ? "$"
                        : c == 'C' ? "USD" : c == 'P' ? "<>" : c == 'E' ? "E" : c == 'X' ? "ABCDEFabcdef"
                        : c == 'R' ? "MDCLXVImdclxvi" : "";
    strncat(szCan, szAdd, sizeof szCan - strlen(szCan) - 1);
  }
  bool bHit = false;
  for (uint32_t k = 0; k < s.iTerminator && !bHit; ++k)
    bHit = strchr(szCan, s.sTerminator[k]) != nullptr && s.sTerminator[k] != 0;
  for (uint32_t k = 0; k < s.iRowSep && !bHit; ++k) bHit = strchr(szCan, s.sRowSep[k]) != nullptr && s.sRowSep[k] != 0;
  if (!bHit) return kRcOk;
  iPrintSafeConsole(oUnit->oSingleton,
                    "%s 表 %s 列 %s の書式マスク %.*s は列区切り文字列またはレコード区切り文字列を出力します。"
                    "ENCLOSE_NUMBER を指定して下さい。\n",
                    "Error -", oUnit->szTableName != nullptr ? oUnit->szTableName : "", rCur->szName,
                    static_cast<int>(rCur->iNumMask), rCur->szNumMask);
  return kRcOutOfRange;
}

uint64_t iBaseLen(const tUnitLayout* oUnit) {
  if (oUnit->iNameWidth > 0) return oUnit->iNameWidth;
  return oUnit->szConcatName != nullptr ? strlen(oUnit->szConcatName) : 0;
}

}  // namespace

void vCacheBufWriter(tBufWriter* rBuf, cCache* oCache) {
  assert(rBuf != nullptr && "rBuf");
  *rBuf = tBufWriter{iGetPosCache,   lpGetBufCache, vSkipCache, lpMemSetCache, lpMemCpyCache,
                     iPrintFmtCache, oCache,        nullptr,    nullptr,       1,
                     nullptr};
}

void vInitUnitLayout(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  oUnit->bUtf8Client = bOciCsidUtf8(oUnit->iEnvCsid) ? 1 : 0;
}

uint32_t iNumUnitColumns(const tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  return oUnit->poColAttr != nullptr ? iNumRowsVector(oUnit->poColAttr) : 0;
}

tUnitColumn* lpUnitColumn(const tUnitLayout* oUnit, uint32_t i) {
  assert(i < iNumUnitColumns(oUnit));
  return static_cast<tUnitColumn*>(lpGetRowVector(oUnit->poColAttr, i));
}

void vUnitColumnFromDesc(tUnitColumn* rCur, const cDesc* oDesc, uint32_t iIndex) {
  assert(rCur != nullptr && "rCur");
  assert(oDesc != nullptr && "oDesc");
  const cDescItem* d = lpGetDescItem(oDesc, iIndex);
  memset(rCur, 0, sizeof *rCur);
  memcpy(rCur->szName, d->szName, sizeof rCur->szName);
  rCur->szName[sizeof rCur->szName - 1] = '\0';
  rCur->iName = d->iName;
  rCur->iCharUsed = d->iCharUsed;
  rCur->iSize = d->iSize;
  rCur->iCharSize = d->iCharSize;
  rCur->iPrecision = d->iPrecision;
  rCur->iScale = d->iScale;
  rCur->iType = d->iType;
  rCur->iIsNull = d->iIsNull;
  memcpy(rCur->szTypeName, d->szTypeName, sizeof rCur->szTypeName);
  rCur->szTypeName[sizeof rCur->szTypeName - 1] = '\0';
  rCur->iTypeName = d->iTypeName;
  rCur->csfrm = d->csfrm;
  rCur->csid = d->csid;
}

uint32_t iDateMaskWidth(const char* szMask) {
  if (szMask == nullptr) return 0;
  // Longest text of each element; names are taken generously so that any
  // language's month and day names fit.
  struct tElem {
    const char* sz;
    uint32_t w;
  };
  static const tElem kElems[] = {
      {"SYYYY", 5}, {"Y,YYY", 5},  {"YYYY", 4}, {"IYYY", 4}, {"RRRR", 4}, {"YEAR", 48}, {"SYEAR", 49},
      {"YYY", 3},   {"IYY", 3},    {"YY", 2},   {"IY", 2},   {"RR", 2},   {"RM", 4},    {"Y", 1},
      {"I", 1},     {"MONTH", 32}, {"MON", 12}, {"MM", 2},   {"MI", 2},   {"DAY", 32},  {"DDD", 3},
      {"DD", 2},    {"DY", 12},    {"D", 1},    {"HH24", 2}, {"HH12", 2}, {"HH", 2},    {"SSSSS", 5},
      {"SS", 2},    {"FF1", 1},    {"FF2", 2},  {"FF3", 3},  {"FF4", 4},  {"FF5", 5},   {"FF6", 6},
      {"FF7", 7},   {"FF8", 8},    {"FF9", 9},  {"FF", 9},   {"A.M.", 4}, {"P.M.", 4},  {"A.D.", 4},
      {"B.C.", 4},  {"AM", 2},     {"PM", 2},   {"AD", 2},   {"BC", 2},   {"TZH", 3},   {"TZM", 2},
      {"TZR", 64},  {"TZD", 8},    {"SCC", 3},  {"CC", 2},   {"IW", 2},   {"WW", 2},    {"W", 1},
      {"J", 7},     {"Q", 1},      {"X", 1},    {"EE", 16},  {"E", 8},    {"FM", 0},    {"FX", 0},
      {"SPTH", 64}, {"THSP", 64},  {"SP", 64},  {"TH", 2},   {"TS", 11},  {"DS", 10},   {"DL", 64},
  };
  uint32_t w = 0;
  const char* p = szMask;
  while (*p != '\0') {
    if (*p == '"') {  // quoted literal text
      const char* q = strchr(p + 1, '"');
      size_t n = q == nullptr ? strlen(p + 1) : static_cast<size_t>(q - p - 1);
      w += static_cast<uint32_t>(n);
      p = q == nullptr ? p + 1 + n : q + 1;
      continue;
    }
    bool bHit = false;
    for (const tElem& e : kElems) {
      size_t n = strlen(e.sz);
      if (strncasecmp(p, e.sz, n) == 0) {
        w += e.w;
        p += n;
        bHit = true;
        break;
      }
    }
    if (!bHit) {  // punctuation and anything else stands for itself
      ++w;
      ++p;
    }
  }
  return w;
}

const char* szSessionMask(const tUnitLayout* oUnit, uint16_t iType) {
  assert(oUnit != nullptr && "oUnit");
  switch (rColumnType(iType).eMask) {
    case kMaskDate:
      return oUnit->szDateMask;
    case kMaskTimestamp:
      return oUnit->szTimestampMask;
    case kMaskTimestampTz:
      return oUnit->szTimestampTzMask;
    default:
      return nullptr;
  }
}

uint64_t iNumberTextWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  int64_t p = rCur->iPrecision;
  int64_t s = rCur->iScale;
  switch (eClassifyNumber(rCur->iPrecision, rCur->iScale)) {
    case kNumPlain:
      if (oUnit->pSet->szFpNumFmt[0] != '\0') return strlen(oUnit->pSet->szFpNumFmt) + 1;
      return 46;
    case kNumFixedPoint:
      return static_cast<uint64_t>(s == 0 ? p + 1 : p + 2);
    case kNumFraction:
      return static_cast<uint64_t>(s + 2);
    case kNumRounded:
      return static_cast<uint64_t>(p - s + 1);
    case kNumFloat:
    case kNumWideFraction:
    case kNumWideRounded:
      break;
  }
  // The exponent form: sign, digit, point, digits, "E", sign, two digits.
  return static_cast<uint64_t>(iNumberExpDigits(rCur->iPrecision, rCur->iScale)) + 7;
}

uint64_t iNumberFieldWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  if (rCur->iMaskWidth > 0) return rCur->iMaskWidth;
  uint64_t w = iNumberTextWidth(oUnit, rCur);
  // A generated mask without "fm" pads to its own width, which may pass the
  // text's (a leading digit position before the point).
  if (oUnit->bFixed && rCur->iExtType == kNumExtOciNumber && rCur->iNumMask > 0) {
    uint64_t m = iNumberMaskTextWidth(rCur->szNumMask, rCur->iNumMask, nullptr);
    if (m > w) w = m;
  }
  return w;
}

bool bPackedNumber(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  assert(oUnit != nullptr && rCur != nullptr && "arguments");
  return rColumnType(rCur->iType).eWidth == kWidthNumber && bNumbersAsBcd(*oUnit->pSet);
}

uint64_t iDirFieldWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  assert(oUnit != nullptr && rCur != nullptr && "arguments");
  return bTypeTrait(rCur->iType, kTypeTwoFields) ? uint64_t{kBfileDirMax} : strlen(szDirAliasOrEmpty(*oUnit->pSet));
}

namespace {

// The define of a NUMBER: packed or zoned bytes, a mask of the masks file
// (through OCINumber), a small number (a double or text), or a generated
// mask (through OCINumber).
rc_t rcSetNumberDefine(tUnitLayout* oUnit, tUnitColumn* rCur, uint64_t* piLen) {
  if (rCur->iPrecision == 0 && rCur->iScale == 0) rCur->iScale = -127;
  int p = rCur->iPrecision;
  int s = rCur->iScale;
  const uint32_t iBcd = oUnit->pSet->iNumber2Bcd;
  if (bNumbersAsBcd(*oUnit->pSet)) {
    uint32_t iDigits = eClassifyNumber(p, s) == kNumPlain ? 38 : static_cast<uint32_t>(p);
    if (iBcd == 7) {
      *piLen = (iDigits + 2) / 2;
      rCur->iPackedPrec = static_cast<uint16_t>(2 * *piLen - 2);
      rCur->iBcdDigits = static_cast<uint16_t>(iDigits);
    } else {
      *piLen = iDigits + 1;
      rCur->iBcdDigits = static_cast<uint16_t>(iDigits + 1);
      rCur->iPackedPrec = static_cast<uint16_t>(iDigits);
    }
    rCur->iPackedScale = static_cast<uint16_t>(s == -127 ? 0 : s);
    rCur->iExtType = static_cast<uint16_t>(iBcd);
    rCur->rcConv = rcPutColumnBytes;
    return kRcOk;
  }
  uint32_t iMask = 0;
  if (oUnit->rMasks != nullptr && oUnit->rMasks->iGetNumberFmtMask != nullptr)
    iMask = oUnit->rMasks->iGetNumberFmtMask(oUnit->rMasks->oCtx,
                                             oUnit->szTableName != nullptr ? oUnit->szTableName : "",
                                             rCur->szName, rCur->szNumMask, sizeof rCur->szNumMask);
  if (iMask > 0) {
    rCur->iNumMask = iMask < kNumMaskSize ? iMask : kNumMaskSize - 1;
    rCur->iMaskWidth = iNumberMaskTextWidth(rCur->szNumMask, rCur->iNumMask, nullptr);
    rc_t rcDelim = rcCheckMaskDelims(oUnit, rCur);
    if (rcDelim != kRcOk) return rcDelim;
    rCur->iExtType = kNumExtOciNumber;
    *piLen = 22;
    rCur->rcConv = rcSqltNumOCINumber;
  } else if (bSmallNumber(p, s)) {
    vSetSmallNumberLayout(oUnit, rCur);
    *piLen = rCur->iDefineLen;
  } else {
    rCur->iExtType = kNumExtOciNumber;
    *piLen = 22;
    vMakeNumberMask(oUnit, rCur);
    rCur->rcConv = rcSqltNumOCINumber;
  }
  return kRcOk;
}

// The field width of the fixed format by the type's width rule; the
// variable format adds the enclosures. kRcBadChoice with the message for a type
// without a rule (the define step refuses those before).
rc_t rcValueWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur, uint64_t* pw) {
  const tColumnType& t = rColumnType(rCur->iType);
  const uint64_t iBase = iBaseLen(oUnit);
  switch (t.eWidth) {
    case kWidthChar:  // the one place the UTF-8 widening is worked out
      *pw = static_cast<uint64_t>(rCur->iSize) * (bWidened(oUnit, rCur) ? 3 : 1);
      return kRcOk;
    case kWidthNumber:
      *pw = bPackedNumber(oUnit, rCur) ? rCur->iDefineLen : iNumberFieldWidth(oUnit, rCur);
      return kRcOk;
    case kWidthLong:
      if (oUnit->pSet->iLongTransit == kLongInline)
        *pw = iMaxLongSize(oUnit) + t.iConst;
      else if (oUnit->pSet->iLongTransit == kLongToLob)
        *pw = iBase + 19 + iExtLen(oUnit, rCur->iType);
      else
        *pw = iDirFieldWidth(oUnit, rCur) + 22 + iBase;
      return kRcOk;
    case kWidthSession:
      *pw = iSessionDateLen(oUnit, rCur->iType);
      return kRcOk;
    case kWidthHex:
      *pw = 2ull * rCur->iSize;
      return kRcOk;
    case kWidthFixed:
      *pw = t.iConst;
      return kRcOk;
    case kWidthLob:
      *pw = oUnit->pSet->bMergeLobsIntoSdf ? 4 : iBase + 19 + iExtLen(oUnit, rCur->iType);
      return kRcOk;
    case kWidthInterval:
      *pw = static_cast<uint64_t>(rCur->iPrecision + rCur->iScale + t.iConst);
      return kRcOk;
    default:
      iPrintSafeConsole(oUnit->oSingleton, "%s 論理的に無効な分岐条件へ進入しました。\n", "Error -");
      return kRcBadChoice;
  }
}

// The variable format's enclosures around a field: text and value-file
// names enclosed, numbers only with ENCLOSE_NUMBER, a LONG written inline
// not at all, a directory alias and a file name (BFILE, LONG by alias) as
// two enclosed fields with a terminator between them.
uint64_t iFieldFrame(const tUnitLayout* oUnit, const tUnitColumn* rCur) {
  const tC1021Settings& s = *oUnit->pSet;
  const uint64_t E = static_cast<uint64_t>(s.iEncloser) + s.iEncloser2;
  const uint64_t iTwo = 2 * E + s.iTerminator;
  switch (iColumnClass(rCur->iType)) {
    case kColNumber:
      return s.bEncloseNumber ? E : 0;
    case kColLong:
      return s.iLongTransit == kLongInline ? 0 : s.iLongTransit == kLongToLob ? E : iTwo;
    default:
      return bTypeTrait(rCur->iType, kTypeTwoFields) ? iTwo : E;
  }
}

// The variable format's bytes of a character value beyond its widened
// bytes iBytes: two bytes per character of a UTF-16 define, and the closing
// enclosures doubled inside the value. A value of iSize database bytes
// holds at most iSize one-byte characters, so an enclosure of one-byte
// characters adds at most iSize bytes; any other enclosure at most the
// value's own length.
uint64_t iCharSlack(const tUnitLayout* oUnit, const tUnitColumn* rCur, uint64_t iBytes) {
  uint64_t iWide = iBytes;
  if (rCur->iDefineCsid == OCI_UTF16ID && iWide < 2ull * rCur->iSize) iWide = 2ull * rCur->iSize;
  uint64_t iDoubled = 0;
  const tC1021Settings& s = *oUnit->pSet;
  if (s.iEncloser2 > 0) {
    bool bAscii = true;
    for (uint32_t k = 0; k < s.iEncloser2; ++k) bAscii = bAscii && s.sEncloser2[k] < 0x80;
    iDoubled = bAscii && rCur->iDefineCsid != OCI_UTF16ID ? rCur->iSize : iWide;
  }
  return iWide - iBytes + iDoubled;
}

}  // namespace

rc_t rcSetVarSqltLen(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iPosition) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  const tColumnType& t = rColumnType(rCur->iType);
  uint64_t iLen = 0;
  rc_t rc = kRcOk;
  rCur->rcConv = nullptr;
  if (t.eDefine != kDefNone) rCur->iExtType = t.iExtType != 0 ? t.iExtType : rCur->iType;
  switch (t.eDefine) {
    case kDefChar:
      rc = rcValueWidth(oUnit, rCur, &iLen);
      rCur->rcConv = !oUnit->bFixed && oUnit->pSet->iEncloser2 > 0 ? rcSqltWithEscapeCopy : rcPutColumnBytes;
      break;
    case kDefText:  // the field's text and its NUL
      rc = rcValueWidth(oUnit, rCur, &iLen);
      ++iLen;
      rCur->rcConv = rcPutColumnBytes;
      break;
    case kDefNumber:
      rc = rcSetNumberDefine(oUnit, rCur, &iLen);
      break;
    case kDefLong:
      if (iMaxLongSize(oUnit) > 0) {
        iLen = iMaxLongSize(oUnit) + 4;
      } else {
        iLen = 8;
        oUnit->iLongMode = bBinaryValueType(rCur->iType) ? 2 : 1;
      }
      break;
    case kDefLob:
      iLen = 8;
      ++oUnit->nLobCols;
      rc = rcSetLobClause(oUnit, rCur);
      break;
    case kDefFloat:
    case kDefDouble:
      iLen = t.eDefine == kDefFloat ? 4 : 8;
      rCur->rcConv = t.eDefine == kDefFloat ? rcPutBinaryFloat : rcPutBinaryDouble;
      rCur->szConvFmt = "%*.*G";
      rCur->iConvDigits = t.iDigits;
      break;
    default:
      vPrintUnsupported(oUnit, rCur, bNamedType(rCur->iType));
      rc = kRcUnsupportedType;
      break;
  }
  if (rc == kRcOk && iLen > UINT32_MAX - 2) rc = rcOverrun(oUnit->oSingleton, UINT32_MAX - 2);  // no define element can be this large
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  rCur->iDefineLen = static_cast<uint32_t>(iLen);
  rCur->iPosition = iPosition;
  rCur->iStride = (rCur->iDefineLen + 1) & ~1u;
  rCur->iDefineCsid = bTypeTrait(rCur->iType, kTypeClientCs)
                          ? (rCur->csfrm == 2 && oUnit->pSet->iCharsetForm == 2 ? OCI_UTF16ID : oUnit->iEnvCsid)
                          : rCur->csid;
  oUnit->iDefineRowBytes += static_cast<uint64_t>(rCur->iStride) + 6;
  return kRcOk;
}

rc_t rcOnRepeatRowLenVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iIndex) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  const tC1021Settings& s = *oUnit->pSet;
  rCur->pEncl = s.sEncloser;
  rCur->iEncl = s.iEncloser;
  rCur->pEncl2 = s.sEncloser2;
  rCur->iEncl2 = s.iEncloser2;
  rCur->pTerm = nullptr;
  rCur->iTerm = 0;
  rCur->iHead = rCur->iTail = 0;
  if (rCur->bVirtual) {  // defined, never written
    rCur->iWidth = rCur->iValueWidth = 0;
    return kRcOk;
  }
  uint64_t w = 0;
  rc_t rc = rcValueWidth(oUnit, rCur, &w);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  rCur->iValueWidth = w;
  w += iFieldFrame(oUnit, rCur);
  if (bCharacterType(rCur->iType)) w += iCharSlack(oUnit, rCur, rCur->iValueWidth);
  rCur->iWidth = w;
  bool bLast = iIndex == iLastFieldIndex(oUnit);
  if (!bPackedNumber(oUnit, rCur) && (!bLast || s.szEndTerm != nullptr) && s.iTerminator > 0) {
    rCur->pTerm = s.sTerminator;
    rCur->iTerm = s.iTerminator;
  }
  // Text values are enclosed, numbers only with ENCLOSE_NUMBER.
  assert(rCur->iEncl2 <= kDelimMax && rCur->iTerm <= kDelimMax && "delimiters of the settings' arrays");
  if (iColumnClass(rCur->iType) == kColText || s.bEncloseNumber) {
    rCur->iHead = rCur->iEncl;
    memcpy(rCur->sTail, rCur->pEncl2, rCur->iEncl2);
    rCur->iTail = rCur->iEncl2;
  }
  if (rCur->iTerm > 0) memcpy(rCur->sTail + rCur->iTail, rCur->pTerm, rCur->iTerm);
  rCur->iTail += rCur->iTerm;
  oUnit->iRecLen += w + rCur->iTerm;
  return kRcOk;
}

rc_t rcPostRepeatRowLenVar(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  const tC1021Settings& s = *oUnit->pSet;
  if (s.bRecLength) oUnit->iRecLen += 10;
  oUnit->iRecLen += s.iRowSep;
  oUnit->iRowSepLead = s.iRowSep > 0 ? s.sRowSep[0] : s.sEncloser2[0];
  return kRcOk;
}

rc_t rcOnRepeatRowLenFix(tUnitLayout* oUnit, tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  rCur->pEncl = rCur->pEncl2 = rCur->pTerm = nullptr;
  rCur->iEncl = rCur->iEncl2 = rCur->iTerm = rCur->iHead = rCur->iTail = 0;
  uint64_t w = 0;
  if (!rCur->bVirtual) {
    rc_t rc = rcValueWidth(oUnit, rCur, &w);
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  rCur->iWidth = rCur->iValueWidth = w;
  oUnit->iRecLen += w;
  return kRcOk;
}

rc_t rcPostRepeatRowLenFix(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  oUnit->iRecLen += oUnit->pSet->iRowSep;
  return kRcOk;
}

rc_t rcPreRepeatDefine(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  assert(oUnit->oOciErr != nullptr && "oUnit->oOciErr");
  vDefine(&oUnit->oDefine);
  rc_t rc = rcDefine(&oUnit->oDefine, oUnit->oOciErr, static_cast<int32_t>(oUnit->iLongMode),
                     oUnit->iLongMode != 0 ? vAssignLongPiece : nullptr, oUnit);
  if (rc == kRcOk) {
    // Every value array starts on an 8-byte boundary: room for the padding.
    uint64_t iSize = oUnit->iDefineRowBytes * (oUnit->iArraySize > 0 ? oUnit->iArraySize : 1) +
                     8ull * (iNumUnitColumns(oUnit) + 1);
    if (oUnit->pDefineBuf != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->pDefineBuf);
    if (oUnit->pFormatBuf != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->pFormatBuf);
    oUnit->pDefineBuf = nullptr;
    oUnit->pFormatBuf = nullptr;
    oUnit->iFormatSlots = 0;
    oUnit->iFormatSlotSize = 0;
    void* pv = nullptr;
    rc = rcAllocCnt(oUnit->oSingleton, 1, iSize, &pv);
    oUnit->pDefineBuf = static_cast<uint8_t*>(pv);
    oUnit->iDefineBufSize = rc == kRcOk ? iSize : 0;
  }
  oUnit->iDefineOff = 0;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcOnRepeatDefine(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iIndex) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  assert(oUnit->oDefine != nullptr && "rcPreRepeatDefine first");
  (void)iIndex;
  uint64_t n = oUnit->iArraySize > 0 ? oUnit->iArraySize : 1;
  uint64_t off = (oUnit->iDefineOff + 7) & ~7ull;
  uint64_t iNeed = off + n * rCur->iStride + 6 * n;
  if (iNeed > oUnit->iDefineBufSize) {
    rcOverrun(oUnit->oSingleton, oUnit->iDefineBufSize);
    QM_ABEND();
    return kRcOverrun;
  }
  rCur->pValues = oUnit->pDefineBuf + off;
  off += n * rCur->iStride;
  rCur->pInd = reinterpret_cast<sb2*>(oUnit->pDefineBuf + off);
  off += 2 * n;
  rCur->pRetLen = reinterpret_cast<ub2*>(oUnit->pDefineBuf + off);
  off += 2 * n;
  rCur->pRetCode = reinterpret_cast<ub2*>(oUnit->pDefineBuf + off);
  off += 2 * n;
  oUnit->iDefineOff = off;
  bool bPiece = oUnit->iLongMode != 0 && bLongColumnType(rCur->iType);
  if (bPiece) {
    // The piecewise column is fetched after every defined position: it must
    // be the last of the select list, or each later column would take the
    // value of the one before it.
    if (rCur->iPosition + 1 != oUnit->nDescribed && oUnit->nDescribed != 0) {
      iPrintSafeConsole(oUnit->oSingleton,
                        "%s MAXLONGSIZE が 0 の時は、LONG型/LONG RAW型の列 %s を選択リストの最後に"
                        "置いて下さい。表 %s\n",
                        "Error -", rCur->szName, oUnit->szTableName != nullptr ? oUnit->szTableName : "");
      QM_ABEND();
      return kRcOutOfRange;
    }
    void* pv = nullptr;
    rc_t rc = rcAllocCnt(oUnit->oSingleton, n, sizeof(tLongPiece), &pv);
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
    rCur->aLongPieces = static_cast<tLongPiece*>(pv);
    for (uint64_t i = 0; i < n; ++i) rCur->pInd[i] = -1;
    return kRcOk;
  }
  // Defined at its own select-list position: the list must have reached it.
  if (iNumDefine(oUnit->oDefine) != rCur->iPosition) {
    iPrintSafeConsole(oUnit->oSingleton, "%s 論理的に無効な分岐条件へ進入しました。\n", "Error -");
    QM_ABEND();
    return kRcBadChoice;
  }
  rc_t rc = rcAddDefineFull(oUnit->oDefine, rCur->pValues, rCur->iDefineLen, rCur->iExtType, rCur->pInd,
                            rCur->pRetLen, rCur->pRetCode, rCur->iStride, 2, 2, 2, rCur->csfrm,
                            rCur->iDefineCsid, rCur->iPackedPrec, rCur->iPackedScale);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAssignLongPiece(void* oContext, void* rRow, char* szText, sb2 iInd, uint32_t iLen) {
  tUnitLayout* oUnit = static_cast<tUnitLayout*>(oContext);
  if (oUnit == nullptr) {
    free(szText);
    return;
  }
  tUnitColumn* rLong = nullptr;
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit) && rLong == nullptr; ++i) {
    tUnitColumn* r = lpUnitColumn(oUnit, i);
    if (r->aLongPieces != nullptr) rLong = r;
  }
  uint64_t n = oUnit->iArraySize > 0 ? oUnit->iArraySize : 1;
  uint64_t iRow = 0;
  if (rRow != nullptr && oUnit->pRowVecBase != nullptr && oUnit->iRowVecSize > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(rRow);
    if (p >= oUnit->pRowVecBase) iRow = static_cast<uint64_t>(p - oUnit->pRowVecBase) / oUnit->iRowVecSize;
  }
  if (rLong == nullptr || iRow >= n) {
    free(szText);
    return;
  }
  free(rLong->aLongPieces[iRow].szText);
  rLong->aLongPieces[iRow] = tLongPiece{szText, iLen};
  rLong->pInd[iRow] = iInd;
  rLong->pRetLen[iRow] = static_cast<ub2>(iLen > 65535 ? 65535 : iLen);
}

rc_t rcOnRepeatSaveLongColumn(tUnitLayout* oUnit, tUnitColumn* rCur) {
  assert(oUnit != nullptr && "oUnit");
  assert(rCur != nullptr && "rCur");
  if (!bLongColumnType(rCur->iType) || rCur->bVirtual || oUnit->iLongSaved != 0) return kRcOk;
  uint32_t n = iNumUnitColumns(oUnit);
  for (uint32_t i = 0; i < n; ++i)
    if (lpUnitColumn(oUnit, i) == rCur) oUnit->iLongSaved = i + 1;
  return kRcOk;
}

rc_t rcPostRepeatMoveLongColumn(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  uint32_t n = iNumUnitColumns(oUnit);
  uint32_t i = oUnit->iLongSaved;
  oUnit->iLongSaved = 0;
  if (i == 0 || i > n) return kRcOk;
  // The records behind it move up by one; the saved one becomes the last.
  tUnitColumn rSaved = *lpUnitColumn(oUnit, i - 1);
  for (uint32_t j = i - 1; j + 1 < n; ++j) *lpUnitColumn(oUnit, j) = *lpUnitColumn(oUnit, j + 1);
  *lpUnitColumn(oUnit, n - 1) = rSaved;
  return kRcOk;
}

rc_t rcLayoutColumns(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  assert(oUnit->pSet != nullptr && "the unit's settings");
  uint32_t n = iNumUnitColumns(oUnit);
  oUnit->nDescribed = n;
  oUnit->iDefineRowBytes = 0;
  oUnit->iRecLen = 0;
  oUnit->nLobCols = 0;
  oUnit->iLongMode = 0;
  rc_t rc = kRcOk;
  for (uint32_t i = 0; i < n && rc == kRcOk; ++i) rc = rcSetVarSqltLen(oUnit, lpUnitColumn(oUnit, i), i);
  for (uint32_t i = 0; i < n && rc == kRcOk; ++i)
    rc = oUnit->bFixed ? rcOnRepeatRowLenFix(oUnit, lpUnitColumn(oUnit, i))
                       : rcOnRepeatRowLenVar(oUnit, lpUnitColumn(oUnit, i), i);
  if (rc == kRcOk) rc = oUnit->bFixed ? rcPostRepeatRowLenFix(oUnit) : rcPostRepeatRowLenVar(oUnit);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcDefineColumns(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  rc_t rc = rcPreRepeatDefine(oUnit);
  uint32_t n = iNumUnitColumns(oUnit);
  for (uint32_t i = 0; i < n && rc == kRcOk; ++i) rc = rcOnRepeatDefine(oUnit, lpUnitColumn(oUnit, i), i);
  for (uint32_t i = 0; i < n && rc == kRcOk; ++i)
    rc = rcOnRepeatSaveLongColumn(oUnit, lpUnitColumn(oUnit, i));
  if (rc == kRcOk) rc = rcPostRepeatMoveLongColumn(oUnit);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcBuildColumnHeader(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  const tC1021Settings& s = *oUnit->pSet;
  uint32_t n = iNumUnitColumns(oUnit);
  uint64_t iSize = static_cast<uint64_t>(s.iTerminator + s.iEncloser + s.iEncloser2) * n + 4 + s.iRowSep;
  for (uint32_t i = 0; i < n; ++i) iSize += lpUnitColumn(oUnit, i)->iName;
  if (oUnit->szHeader != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->szHeader);
  oUnit->szHeader = nullptr;
  oUnit->iHeader = 0;
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oUnit->oSingleton, 1, iSize + 1, &pv);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  char* p = static_cast<char*>(pv);
  uint64_t o = 0;
  bool bFirst = true;
  for (uint32_t i = 0; i < n; ++i) {
    const tUnitColumn* r = lpUnitColumn(oUnit, i);
    if (r->bVirtual) continue;
    if (!bFirst) {
      memcpy(p + o, s.sTerminator, s.iTerminator);
      o += s.iTerminator;
    }
    bFirst = false;
    memcpy(p + o, s.sEncloser, s.iEncloser);
    o += s.iEncloser;
    memcpy(p + o, r->szName, r->iName);
    o += r->iName;
    memcpy(p + o, s.sEncloser2, s.iEncloser2);
    o += s.iEncloser2;
  }
  memcpy(p + o, s.sRowSep, s.iRowSep);
  o += s.iRowSep;
  p[o] = '\0';
  oUnit->szHeader = p;
  oUnit->iHeader = o;
  return kRcOk;
}

bool bFormatsOnItsOwn(const tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  if (oUnit->nLobCols != 0 || oUnit->iLongMode != 0) return false;
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit); ++i) {
    const tUnitColumn* r = lpUnitColumn(oUnit, i);
    if (bLongColumnType(r->iType) || bLobColumnType(r->iType) || r->rcConv == rcSqltNumOCINumber) return false;
  }
  return true;
}

rc_t rcSplitFormatBuffer(tUnitLayout* oUnit, uint32_t iSlots) {
  assert(oUnit != nullptr && oUnit->pDefineBuf != nullptr && oUnit->pFormatBuf == nullptr && iSlots > 0 &&
         "defined once");
  // Each slot starts on a 64-byte boundary from the allocation's start, so
  // every array has the alignment it has in the define buffer (both come
  // from the same allocator) and no two slots share a cache line.
  const uint64_t iSlotSize = (oUnit->iDefineBufSize + 63) & ~uint64_t{63};
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oUnit->oSingleton, iSlots, iSlotSize, &pv);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  oUnit->pFormatBuf = static_cast<uint8_t*>(pv);
  oUnit->iFormatSlots = iSlots;
  oUnit->iFormatSlotSize = iSlotSize;
  // The same offsets in every slot: the values, indicators, lengths and codes.
  auto iOff = [oUnit](const void* p) { return uint64_t(static_cast<const uint8_t*>(p) - oUnit->pDefineBuf); };
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit); ++i) {
    tUnitColumn* r = lpUnitColumn(oUnit, i);
    r->aCopyOff[0] = iOff(r->pValues);
    r->aCopyOff[1] = iOff(r->pInd);
    r->aCopyOff[2] = iOff(r->pRetLen);
    r->aCopyOff[3] = iOff(r->pRetCode);
  }
  vReadFormatSlot(oUnit, 0);
  return kRcOk;
}

void vTakeFetchedArray(tUnitLayout* oUnit, uint32_t iRows, uint32_t iSlot) {
  assert(oUnit != nullptr && oUnit->pFormatBuf != nullptr && iRows <= oUnit->iArraySize &&
         iSlot < oUnit->iFormatSlots && "rcSplitFormatBuffer first");
  uint8_t* pSlot = oUnit->pFormatBuf + iSlot * oUnit->iFormatSlotSize;
  const uint8_t* pFrom = oUnit->pDefineBuf;
  const size_t n = iRows;
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit); ++i) {
    const tUnitColumn* r = lpUnitColumn(oUnit, i);
    const uint64_t* a = r->aCopyOff;
    memcpy(pSlot + a[0], pFrom + a[0], n * r->iStride);
    memcpy(pSlot + a[1], pFrom + a[1], 2 * n);
    memcpy(pSlot + a[2], pFrom + a[2], 2 * n);
    memcpy(pSlot + a[3], pFrom + a[3], 2 * n);
  }
}

void vReadFormatSlot(tUnitLayout* oUnit, uint32_t iSlot) {
  assert(oUnit != nullptr && oUnit->pFormatBuf != nullptr && iSlot < oUnit->iFormatSlots && "rcSplitFormatBuffer first");
  uint8_t* pSlot = oUnit->pFormatBuf + iSlot * oUnit->iFormatSlotSize;
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit); ++i) {
    tUnitColumn* r = lpUnitColumn(oUnit, i);
    r->pValues = pSlot + r->aCopyOff[0];
    r->pInd = reinterpret_cast<sb2*>(pSlot + r->aCopyOff[1]);
    r->pRetLen = reinterpret_cast<ub2*>(pSlot + r->aCopyOff[2]);
    r->pRetCode = reinterpret_cast<ub2*>(pSlot + r->aCopyOff[3]);
  }
}

void vUnitLayoutFree(tUnitLayout* oUnit) {
  assert(oUnit != nullptr && "oUnit");
  for (uint32_t i = 0; i < iNumUnitColumns(oUnit); ++i) {
    tUnitColumn* r = lpUnitColumn(oUnit, i);
    if (r->aLongPieces == nullptr) continue;
    uint64_t n = oUnit->iArraySize > 0 ? oUnit->iArraySize : 1;
    for (uint64_t k = 0; k < n; ++k) free(r->aLongPieces[k].szText);
    vFreeCnt(oUnit->oSingleton->oMalloc, r->aLongPieces);
    r->aLongPieces = nullptr;
  }
  vDefine(&oUnit->oDefine);
  if (oUnit->pDefineBuf != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->pDefineBuf);
  if (oUnit->pFormatBuf != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->pFormatBuf);
  if (oUnit->szHeader != nullptr) vFreeCnt(oUnit->oSingleton->oMalloc, oUnit->szHeader);
  oUnit->pDefineBuf = nullptr;
  oUnit->pFormatBuf = nullptr;
  oUnit->iFormatSlots = 0;
  oUnit->iFormatSlotSize = 0;
  oUnit->iDefineBufSize = 0;
  oUnit->szHeader = nullptr;
  oUnit->iHeader = 0;
}
