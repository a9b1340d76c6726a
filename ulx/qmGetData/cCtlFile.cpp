/*
** The loader control file of an unload unit (cCtlFile.h).
*/
#include "ulx/qmGetData/cCtlFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cExtTblDef.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/qmUnloadSettings.h"
#include "ulx/qmGetData/cDataFile.h"
#include "ulx/qmGetData/qmColumnType.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace {

const char* Q(const tDataFile* d) { return d->szQuote; }

// A number written through a mask of the masks file ("$", currency
// symbols, signs after the digits, brackets, V, Roman numerals, hex) is
// read back through the same mask: the field's SQL string. Nothing for
// any other column.
rc_t rcPutMaskedNumber(cFile* f, const tUnitColumn* c) {
  if (c->iMaskWidth == 0) return kRcOk;
  return rcPrintFmtFile(f, " \"TO_NUMBER(:%s, '%.*s')\"", c->szName, static_cast<int>(c->iNumMask), c->szNumMask);
}

// The names of the filler fields of a column: "<column><suffix>".
void vFillerName(char* szOut, size_t n, const tUnitColumn* c, const char* szSuffix) {
  snprintf(szOut, n, "%s%s", c->szName, szSuffix);
}

// A value in a file of its own (CLOB, NCLOB, BLOB; LONG with LONGTRANSIT 1):
// the filler with the file name, and the column loaded from that file.
// szFiller is the filler's declaration after its name.
rc_t rcLobFileField(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN, const char* szFiller) {
  char szL[48];
  vFillerName(szL, sizeof szL, c, "_LOB");
  return rcPrintFmtFile(f, "%-36s %s\r\n,  %-36s LOBFILE (%s%s) TERMINATED BY EOF NULLIF %s = '%s'", szL, szFiller,
                        szN, szL, c->szLobClause, szL, "NONE");
}

// A CLOB or BLOB field whose values are in a merged LOB file (a LONG's
// are in files of their own whatever MERGE_LOBS_INTO_SDF says).
bool bMergedField(const tDataFile* d, const tUnitColumn* c) {
  return d->pSet->bMergeLobsIntoSdf && bLobFileType(c->iType);
}

// A CLOB or BLOB whose values go into the column's merged LOB file: the
// filler with "have" or "NONE", and the column loaded from the next value
// of that file, after its length (ten UTF-16 digits of characters for
// text, four bytes for binary values).
rc_t rcMergedLobField(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN, const char* szFiller) {
  char szL[48], szV[48];
  vFillerName(szL, sizeof szL, c, "_LOB");
  if (bBinaryValueType(c->iType)) {
    snprintf(szV, sizeof szV, "LONG VARRAW(%u)", static_cast<unsigned>(d->pSet->iMaxLongSize));
  } else {
    snprintf(szV, sizeof szV, "VARCHARC(%d, %u)", 10, static_cast<unsigned>(d->pSet->iMaxLongSize));
  }
  // The file's name is a quoted literal: a quote in it (a table named
  // x'y) is doubled.
  const std::string sName = sQuotesDoubled((std::string(c->szFName) + "." + c->szLobExt).c_str());
  return rcPrintFmtFile(f, "%-36s %s\r\n,  %-36s LOBFILE (CONSTANT '%s'%s) %s NULLIF %s = '%s'", szL, szFiller,
                        szN, sName.c_str(), c->szLobClause, szV, szL, "NONE");
}

// A BFILE (or a LONG with LONGTRANSIT 2): the fillers of the directory
// alias and the file name, and the column made of both.
rc_t rcBfileField(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN, const char* szDirFiller,
                  const char* szFileFiller) {
  (void)d;
  char szR[48], szF[48];
  vFillerName(szR, sizeof szR, c, "_DRN");
  vFillerName(szF, sizeof szF, c, "_FLN");
  return rcPrintFmtFile(f, "%-36s %s\r\n,  %-36s %s\r\n,  %-36s BFILE (%s, %s)", szR, szDirFiller, szF, szFileFiller,
                        szN, szR, szF);
}

// The variable-format forms: fillers of CHAR(n) with the enclosure clause.
rc_t rcLobFileVar(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN) {
  char szFiller[kClauseSize * 3];
  snprintf(szFiller, sizeof szFiller, "FILLER CHAR(%u) %s", static_cast<unsigned>(c->iValueWidth),
           d->pSet->szEnclClause);
  return bMergedField(d, c) ? rcMergedLobField(d, f, c, szN, szFiller) : rcLobFileField(d, f, c, szN, szFiller);
}
rc_t rcBfileVar(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN) {
  char szDir[kClauseSize * 3], szFile[kClauseSize * 3];
  const uint64_t iDir = iDirFieldWidth(d->pLayout, c);
  snprintf(szDir, sizeof szDir, "FILLER CHAR(%u) %s", static_cast<unsigned>(iDir), d->pSet->szEnclClause);
  snprintf(szFile, sizeof szFile, "FILLER CHAR(%u) %s", static_cast<unsigned>(c->iValueWidth - iDir),
           d->pSet->szEnclClause);
  return rcBfileField(d, f, c, szN, szDir, szFile);
}

// The fixed-format forms: fillers at POSITION(a:b), both right-aligned in
// the digits of the record length.
void vPosition(const tDataFile* d, char* sz, size_t n, uint64_t a, uint64_t iWidth) {
  int w = 1;
  for (uint64_t r = d->pLayout->iRecLen; r >= 10; r /= 10) ++w;
  snprintf(sz, n, "%*llu:%*llu", w, static_cast<unsigned long long>(a), w,
           static_cast<unsigned long long>(a + iWidth - 1));
}
rc_t rcLobFileFix(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN, const char* szP) {
  char szFiller[96];
  snprintf(szFiller, sizeof szFiller, "FILLER POSITION(%s) CHAR", szP);
  return bMergedField(d, c) ? rcMergedLobField(d, f, c, szN, szFiller) : rcLobFileField(d, f, c, szN, szFiller);
}
// A directory alias and a file name: two positions within the field.
rc_t rcBfileFix(tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN, uint64_t iStart) {
  const uint64_t iDir = iDirFieldWidth(d->pLayout, c);
  char szDir[96], szFile[96];
  char szP1[64], szP2[64];
  vPosition(d, szP1, sizeof szP1, iStart, iDir);
  vPosition(d, szP2, sizeof szP2, iStart + iDir, c->iWidth - iDir);
  snprintf(szDir, sizeof szDir, "FILLER POSITION(%s) CHAR", szP1);
  snprintf(szFile, sizeof szFile, "FILLER POSITION(%s) CHAR", szP2);
  return rcBfileField(d, f, c, szN, szDir, szFile);
}

// The CHAR(n) of a date, timestamp or interval in an external table's
// access parameters: the value's width, or the whole field's.
unsigned iExtCharWidth(const tUnitColumn* c) {
  return static_cast<unsigned>(bTypeTrait(c->iType, kTypeExtWholeField) ? c->iWidth : c->iValueWidth);
}

}  // namespace

rc_t rcCtlFilePath(const tDataFile* d, char* szPath) {
  assert(d != nullptr && "rFile");
  const char* szOut = d->szOutputDir;
  int n = snprintf(szPath, kMaxPath, "%s%c%s.%s", szOut, '/', d->szConcatName, "ctl");
  if (n < 0 || n >= kMaxPath) {
    rc_t rc = rcLongFileName(d->oSingleton, static_cast<size_t>(n < 0 ? 0 : n), kMaxPath - 1, szOut,
                             d->szConcatName);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

int iDataFileName(const tDataFile* d, char* szOut, size_t iOut, uint32_t n) {
  assert(d != nullptr && "rFile");
  int k = strcmp(d->szDir, d->szOutputDir) == 0
              ? snprintf(szOut, iOut, "%s", d->szConcatName)
              : snprintf(szOut, iOut, "%s%c%s", d->szDir, '/', d->szConcatName);
  if (k >= 0 && static_cast<size_t>(k) < iOut && n > 0) {
    k += snprintf(szOut + k, iOut - static_cast<size_t>(k), "_%.6u", n);
  }
  return k < 0 || static_cast<size_t>(k) >= iOut ? -1 : k;
}

rc_t rcPutInfileClause(tDataFile* d, cFile* oFile, const char* szName) {
  const tC1021Settings& s = *d->pSet;
  char szOwn[kMaxPath];
  if (szName == nullptr) {
    if (iDataFileName(d, szOwn, sizeof szOwn, 0) < 0) return rcOverrun(d->oSingleton, kMaxPath);
    szName = szOwn;
  }
  char szExt[kMaxPath + 2] = "";
  if (strcmp(s.szDataExt, "dat") != 0) snprintf(szExt, sizeof szExt, ".%s", s.szDataExt);
  const bool bDefaultSep = s.bWinTarget ? (s.iRowSep == 2 && memcmp(s.sRowSep, "\r\n", 2) == 0)
                                        : (s.iRowSep == 1 && s.sRowSep[0] == '\n');
  char szFmt[kClauseSize + 8] = "";
  if (d->iFixed) {
    snprintf(szFmt, sizeof szFmt, " \"FIX %llu\"", static_cast<unsigned long long>(d->pLayout->iRecLen));
  } else if (s.bRecLength) {
    snprintf(szFmt, sizeof szFmt, " \"VAR %d\"", 10);
  } else if (!bDefaultSep) {
    snprintf(szFmt, sizeof szFmt, " \"%s\"", s.szRowSepClause);
  }
  return rcPrintFmtFile(oFile, "INFILE \"%s%s\"%s\r\n", szName, szExt, szFmt);
}

rc_t rcOnFieldListAsVar(tDataFile* d, cFile* oFile, const tUnitColumn* c, uint32_t iIndex) {
  const tC1021Settings& s = *d->pSet;
  const tColumnType& t = rColumnType(c->iType);
  const char* q = Q(d);
  const std::string sN = sEnclosedName(q, c->szName);
  const char* szN = sN.c_str();
  const char* D = s.szEnclClause;
  const unsigned w = static_cast<unsigned>(c->iValueWidth);
  const char* szMask = szSessionMask(d->pLayout, c->iType);
  rc_t rc = rcPrintFmtFile(oFile, "%s%s", d->bExtTbl ? "    " : "", iIndex == 0 ? "(  " : ",  ");
  if (rc != kRcOk) return rc;
  switch (t.eField) {
    case kFieldChar:
      rc = rcPrintFmtFile(oFile, "%-36s CHAR(%u) %s", szN, w, D);
      break;
    case kFieldNumber:
      if (bPackedNumber(d->pLayout, c)) {
        rc = rcPrintFmtFile(oFile, "%-36s %s(%d,%d)", szN, s.iNumber2Bcd == 7 ? "DECIMAL" : "ZONED",
                            c->iBcdDigits, c->iPackedScale);
        break;
      }
      rc = rcPrintFmtFile(oFile, "%-36s %s(%u)", szN, d->bExtTbl ? "CHAR" : "DECIMAL EXTERNAL", w);
      if (rc == kRcOk && s.bEncloseNumber) rc = rcPrintFmtFile(oFile, " %s", D);
      // The access parameters of an external table take no SQL expression.
      if (rc == kRcOk && !d->bExtTbl) rc = rcPutMaskedNumber(oFile, c);
      break;
    case kFieldLong:
      if (s.iLongTransit == kLongToLob) {
        rc = rcLobFileVar(d, oFile, c, szN);
      } else if (bLongToBfile(s)) {
        rc = rcBfileVar(d, oFile, c, szN);
      } else if (!bBinaryValueType(c->iType)) {
        rc = rcPrintFmtFile(oFile, "%-36s VARCHARC(%d, %u)", szN, t.iConst, s.iMaxLongSize);
      } else {
        rc = rcPrintFmtFile(oFile, "%-36s LONG VARRAW(%u)", szN, s.iMaxLongSize);
      }
      break;
    case kFieldLob:
      rc = rcLobFileVar(d, oFile, c, szN);
      break;
    case kFieldBfile:
      rc = rcBfileVar(d, oFile, c, szN);
      break;
    case kFieldDate:
      rc = rcPrintFmtFile(oFile, "%-36s %s(%u) \"%s\" %s", szN, t.szLoader, w, szMask, D);
      break;
    case kFieldDateFormat:
      if (d->bExtTbl) {
        rc = rcPrintFmtFile(oFile, "%-36s CHAR(%u) %s DATE_FORMAT %s", szN, iExtCharWidth(c), D, t.szExtFormat);
        if (rc == kRcOk && szMask != nullptr) rc = rcPrintFmtFile(oFile, " MASK \"%s\"", szMask);
      } else {
        rc = rcPrintFmtFile(oFile, "%-36s %s", szN, t.szLoader);
        if (rc == kRcOk && szMask != nullptr) rc = rcPrintFmtFile(oFile, " \"%s\"", szMask);
        if (rc == kRcOk) rc = rcPrintFmtFile(oFile, " %s", D);
      }
      break;
    default:
      // The unit refuses every other type before the file is written.
      assert(!"column type without a field");
      break;
  }
  if (rc == kRcOk) rc = rcPutsFile(oFile, "\r\n");
  return rc;
}

rc_t rcOnFieldListAsFix(tDataFile* d, cFile* oFile, const tUnitColumn* c, uint32_t iIndex, uint64_t* piPos) {
  const tC1021Settings& s = *d->pSet;
  const tColumnType& t = rColumnType(c->iType);
  const char* q = Q(d);
  const std::string sN = sEnclosedName(q, c->szName);
  const char* szN = sN.c_str();
  const uint64_t iStart = *piPos;
  char szP[64];
  vPosition(d, szP, sizeof szP, iStart, c->iWidth);
  *piPos += c->iWidth;
  const char* szMask = szSessionMask(d->pLayout, c->iType);
  rc_t rc = rcPrintFmtFile(oFile, "%s%s", d->bExtTbl ? "    " : "", iIndex == 0 ? "(  " : ",  ");
  if (rc != kRcOk) return rc;
  switch (t.eField) {
    case kFieldChar:
      // A NULL CHAR is written as blanks; kept blanks would load it as a
      // value, so a nullable column reads blanks back as NULL.
      rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) CHAR%s", szN, szP,
                          bTypeTrait(c->iType, kTypeBlankPadded) ? " PRESERVE BLANKS" : "");
      break;
    case kFieldNumber:
      if (bPackedNumber(d->pLayout, c)) {
        rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) %s(%d,%d)", szN, szP,
                            s.iNumber2Bcd == 7 ? "DECIMAL" : "ZONED", c->iBcdDigits, c->iPackedScale);
        break;
      }
      rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) %s", szN, szP, d->bExtTbl ? "CHAR" : "DECIMAL EXTERNAL");
      if (rc == kRcOk && !d->bExtTbl) rc = rcPutMaskedNumber(oFile, c);
      break;
    case kFieldLong:
      if (s.iLongTransit == kLongToLob) {
        rc = rcLobFileFix(d, oFile, c, szN, szP);
      } else if (bLongToBfile(s)) {
        rc = rcBfileFix(d, oFile, c, szN, iStart);
      } else if (!bBinaryValueType(c->iType)) {
        rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) VARCHARC(%d, %u)", szN, szP, t.iConst, s.iMaxLongSize);
      } else {
        rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) LONG VARRAW(%u)", szN, szP, s.iMaxLongSize);
      }
      break;
    case kFieldLob:
      rc = rcLobFileFix(d, oFile, c, szN, szP);
      break;
    case kFieldBfile:
      rc = rcBfileFix(d, oFile, c, szN, iStart);
      break;
    case kFieldDate:
      rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) %s \"%s\"", szN, szP, t.szLoader, szMask);
      break;
    case kFieldDateFormat:
      if (d->bExtTbl) {
        rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) CHAR(%u) DATE_FORMAT %s", szN, szP, iExtCharWidth(c),
                            t.szExtFormat);
        if (rc == kRcOk && szMask != nullptr) rc = rcPrintFmtFile(oFile, " MASK \"%s\"", szMask);
      } else {
        rc = rcPrintFmtFile(oFile, "%-36s POSITION(%s) %s", szN, szP, t.szLoader);
        if (rc == kRcOk && szMask != nullptr) rc = rcPrintFmtFile(oFile, " \"%s\"", szMask);
      }
      break;
    default:
      assert(!"column type without a field");
      break;
  }
  if (rc == kRcOk && bTypeTrait(c->iType, kTypeNullIfBlanks) && c->iIsNull)
    rc = rcPrintFmtFile(oFile, " NULLIF %s=BLANKS", szN);
  if (rc == kRcOk) rc = rcPutsFile(oFile, "\r\n");
  return rc;
}

rc_t rcWriteFieldList(tDataFile* d, cFile* f) {
  assert(d != nullptr && f != nullptr && "arguments");
  rc_t rc = kRcOk;
  uint32_t iField = 0;
  uint64_t iPos = 1;
  for (uint32_t i = 0; rc == kRcOk && i < iNumUnitColumns(d->pLayout); ++i) {
    const tUnitColumn* c = lpUnitColumn(d->pLayout, i);
    if (c->bVirtual) continue;
    rc = d->iFixed ? rcOnFieldListAsFix(d, f, c, iField++, &iPos) : rcOnFieldListAsVar(d, f, c, iField++);
  }
  return rc;
}

rc_t rcWriteCtrlText(tDataFile* d, cFile* f) {
  assert(d != nullptr && f != nullptr && "arguments");
  const tC1021Settings& s = *d->pSet;
  const char* q = Q(d);
  rc_t rc = rcPrintFmtFile(f, "%sLOAD ",
                           d->iConventional == 0 && !s.bUsualPath && !s.bRecoverable ? "UNRECOVERABLE " : "");
  if (rc == kRcOk && d->bUtf8 && s.bDiscrete) {
    rc = rcPrintFmtFile(f, "CHARACTERSET %s%s ", d->szCharsetName,
                        s.bNoByteOrderMark ? " BYTEORDERMARK NOCHECK" : " BYTEORDERMARK CHECK");
  }
  if (rc == kRcOk) {
    if (!s.bDiscrete) {
      rc = rcPutsFile(f, "INFILE *\r\n");
    } else if (const cVector* oNames = d->oJoinNames != nullptr ? d->oJoinNames : d->oNames;
               oNames != nullptr && iNumRowsVector(oNames) > 0) {
      for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(oNames); ++i) {
        rc = rcPutInfileClause(d, f, static_cast<const char*>(lpGetRowVector(oNames, i)));
      }
    } else {
      rc = rcPutInfileClause(d, f, nullptr);
    }
  }
  const std::string sTable = s.szAlterDest != nullptr ? sQualifiedName(q, s.szAlterDest, d->szTableName)
                                                      : sEnclosedName(q, d->szTableName);
  if (rc == kRcOk) rc = rcPrintFmtFile(f, "INTO TABLE %s\r\n", sTable.c_str());
  if (rc == kRcOk && d->szSortIndexName[0] != '\0' && !s.bUsualPath && d->iConventional == 0 &&
      d->szPartitionName[0] == '\0') {
    rc = rcPrintFmtFile(f, "SORTED INDEXES (%s)\r\n", sEnclosedName(q, d->szSortIndexName).c_str());
  }
  if (rc == kRcOk) rc = rcPrintFmtFile(f, "%s REENABLE FIELDS", s.szLoadMethod);
  if (d->iFixed) {
    if (rc == kRcOk) rc = rcPutsFile(f, "\r\n");
  } else {
    if (rc == kRcOk) rc = rcPrintFmtFile(f, " %s\r\n", s.szTermClause);
    if (rc == kRcOk && s.szEndTerm == nullptr) rc = rcPutsFile(f, "TRAILING NULLCOLS\r\n");
  }
  if (rc == kRcOk) rc = rcWriteFieldList(d, f);
  if (rc == kRcOk) rc = rcPrintFmtFile(f, ")%s", s.bDiscrete ? "\r\n" : " BEGINDATA\r\n");
  return rc;
}

rc_t rcPreCreCtrl(tDataFile* d) {
  assert(d != nullptr && "rFile");
  char szPath[kMaxPath];
  rc_t rc = rcCtlFilePath(d, szPath);
  // Without DISCRETE the rows follow in this file: its bytes are the unit's.
  if (rc == kRcOk) {
    uint64_t* piBytes = d->rSfc != nullptr ? &d->rSfc->iFileBytes : &d->iFileBytes;
    rc = rcFileReplace(&d->oCtlRep, szPath, kFileReplacePlain, d->pSet->bDiscrete ? nullptr : piBytes, 65536,
                       &d->oCtlFile);
  }
  if (rc == kRcOk) rc = rcWriteCtrlText(d, d->oCtlFile);
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}

rc_t rcStreamCtrlText(tDataFile* d, const char* szBase) {
  assert(d != nullptr && szBase != nullptr && "arguments");
  cFile* f = nullptr;
  uint64_t iBytes = 0;
  uint32_t iExit = 0;
  rc_t rc = rcOpenStreamOut(d, szBase, "ctl", &f, &iBytes, &iExit);
  if (rc == kRcOk && f != nullptr) rc = rcWriteCtrlText(d, f);
  const rc_t rcEnd = rcCloseStreamOut(d, &f, &iExit);
  if (rc == kRcOk) rc = rcEnd;
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND();
  }
  return rc;
}

void vLocalModCtrlFile(rc_t* prc, tDataFile* d) {
  assert(prc != nullptr && d != nullptr && "arguments");
  rc_t rc = kRcOk;
  // The external-table script first, with every data file of the unit.
  if (d->pSet->bGetExtTbl && d->pSet->bDiscrete && d->pSet->bWriteCtlFile) rc = rcWriteExtTblFile(d, d->szConcatName);
  if (bCtlToStream(*d->pSet)) {
    // A control file for the stream: sent now, with the data files
    // complete, unless it went before streamed rows (rcLocalOpenFile).
    if (rc == kRcOk && d->pSet->bDiscrete && !bDataToStream(*d->pSet)) rc = rcStreamCtrlText(d, d->szConcatName);
  } else if (rc == kRcOk && d->pSet->bDiscrete && d->oNames != nullptr && iNumRowsVector(d->oNames) > 0) {
    // Several data files: the text is written anew with all of them.
    char szPath[kMaxPath];
    d->oCtlFile = nullptr;
    vFileReplace(&d->oCtlRep);
    rc = rcCtlFilePath(d, szPath);
    if (rc == kRcOk) rc = rcFileReplace(&d->oCtlRep, szPath, kFileReplacePlain, nullptr, 65536, &d->oCtlFile);
    if (rc == kRcOk) rc = rcWriteCtrlText(d, d->oCtlFile);
  }
  if (rc == kRcOk && d->oCtlRep != nullptr) {
    d->oCtlFile = nullptr;
    rc = rcCommitFileReplace(d->oCtlRep);
  }
  d->oCtlFile = nullptr;
  vFileReplace(&d->oCtlRep);
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND();
    if (*prc == kRcOk) *prc = rc;
  }
}

void vDropCtrlFile(tDataFile* d) {
  assert(d != nullptr && "rFile");
  d->oCtlFile = nullptr;
  vFileReplace(&d->oCtlRep);
}
