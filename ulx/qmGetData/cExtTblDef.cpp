/*
** The external-table script of a unit or of a split table (cExtTblDef.h).
*/
#include "ulx/qmGetData/cExtTblDef.h"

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
#include "ulx/qmGetData/qmUnloadSettings.h"
#include "ulx/qmGetData/cCtlFile.h"
#include "ulx/qmGetData/cDataFile.h"
#include "ulx/qmGetData/qmUnitColumn.h"

// Named, so that the helpers never meet a neighbour's in a unity batch.
namespace qmExtTbl {

const char* Q(const tDataFile* d) { return d->szQuote; }

// A column the external table cannot hold: written, with a warning.
void vWarnType(const tDataFile* d, const tUnitColumn* c, const char* szTypeWord) {
  iPrintSafeConsole(d->oSingleton, "%s 外部表へ %s 型の列を含めることはできません。%s (%s) (%s-%d)\n", "Warning -",
                    szTypeWord, d->szTableName, c->szName, __FILE__, __LINE__);
}

// One column definition (without the leading "(  " or ",  "): the type's
// word with its arguments (qmColumnType).
rc_t rcColumnDef(const tDataFile* d, cFile* f, const tUnitColumn* c, const char* szN) {
  const tColumnType& t = rColumnType(c->iType);
  if (t.szWarn != nullptr) vWarnType(d, c, t.szWarn);
  switch (t.eColArg) {
    case kArgNone:
      return rcPrintFmtFile(f, "%-36s %s", szN, t.szColWord);
    case kArgWidth:  // the widened bytes of a character column
      return rcPrintFmtFile(f, "%-36s %s(%u)", szN, t.szColWord, static_cast<unsigned>(c->iValueWidth));
    case kArgSize:
      return rcPrintFmtFile(f, "%-36s %s(%u)", szN, t.szColWord, c->iSize);
    case kArgScale:
      return rcPrintFmtFile(f, "%-36s %s(%d)%s", szN, t.szColWord, c->iScale, t.szColTail);
    case kArgPrecision:
      return rcPrintFmtFile(f, "%-36s %s(%d)%s", szN, t.szColWord, c->iPrecision, t.szColTail);
    case kArgPrecScale:
      return rcPrintFmtFile(f, "%-36s %s(%d)%s(%d)", szN, t.szColWord, c->iPrecision, t.szColTail, c->iScale);
    case kArgNumber:
      // The scale may be negative (NUMBER(5,-2)). A FLOAT is described with
      // its binary precision and the scale -127, which no NUMBER can take:
      // it is written as the FLOAT it is.
      if (c->iPrecision > 0 && c->iScale == -127) return rcPrintFmtFile(f, "%-36s float(%d)", szN, c->iPrecision);
      if (c->iPrecision <= 0) return rcPrintFmtFile(f, "%-36s %s", szN, t.szColWord);
      if (c->iScale == 0 || c->iScale == -127) return rcPrintFmtFile(f, "%-36s %s(%d)", szN, t.szColWord, c->iPrecision);
      return rcPrintFmtFile(f, "%-36s %s(%d,%d)", szN, t.szColWord, c->iPrecision, c->iScale);
    default:
      // The unit refuses every other type before its files are written.
      assert(!"column type without a definition");
      return kRcOk;
  }
}

// "RECORDS ..." of the access parameters: the record format the data file
// really has (a row separator other than the target's newline is named).
rc_t rcRecords(const tDataFile* d, cFile* f) {
  const tC1021Settings& s = *d->pSet;
  if (s.bRecLength) {
    return d->iFixed ? rcPrintFmtFile(f, "    RECORDS %s %d\r\n", "FIXED", static_cast<int>(d->pLayout->iRecLen))
                     : rcPrintFmtFile(f, "    RECORDS %s %d\r\n", "VARIABLE", 10);
  }
  const bool bNewline = s.bWinTarget ? (s.iRowSep == 2 && memcmp(s.sRowSep, "\r\n", 2) == 0)
                                     : (s.iRowSep == 1 && s.sRowSep[0] == '\n');
  if (bNewline) return rcPutsFile(f, "    RECORDS DELIMITED BY NEWLINE\r\n");
  // The loader's clause is "STR <string>"; the access parameters take the
  // string alone.
  const char* szStr = s.szRowSepClause;
  if (strncmp(szStr, "STR ", 4) == 0) szStr += 4;
  return rcPrintFmtFile(f, "    RECORDS DELIMITED BY %s\r\n", szStr);
}

// A data file's name "<szBase>.<DATAEXT>" as a '...' literal's text.
std::string sLocationName(const char* szBase, const char* szExt) {
  return sQuotesDoubled((std::string(szBase) + "." + szExt).c_str());
}

// The LOCATION clause: one name on the line, or a list of names.
rc_t rcLocation(tDataFile* d, cFile* f) {
  const char* szExt = d->pSet->szDataExt;
  const cVector* oNames = d->oJoinNames != nullptr ? d->oJoinNames : d->oNames;
  if (oNames == nullptr || iNumRowsVector(oNames) == 0) {
    char szOwn[kMaxPath];
    if (iDataFileName(d, szOwn, sizeof szOwn, 0) < 0) return rcOverrun(d->oSingleton, kMaxPath);
    return rcPrintFmtFile(f, ")\r\n  ) LOCATION ('%s')\r\n);\r\n", sLocationName(szOwn, szExt).c_str());
  }
  rc_t rc = rcPutsFile(f, ")\r\n  ) LOCATION\r\n");
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(oNames); ++i) {
    rc = rcPrintFmtFile(f, "  %s'%s'\r\n", i == 0 ? "(  " : ",  ",
                        sLocationName(static_cast<const char*>(lpGetRowVector(oNames, i)), szExt).c_str());
  }
  if (rc == kRcOk) rc = rcPutsFile(f, "  )\r\n);\r\n");
  return rc;
}

rc_t rcWriteText(tDataFile* d, cFile* f, const char* szBaseName) {
  const tC1021Settings& s = *d->pSet;
  const char* q = Q(d);
  const std::string sBase = sEnclosedName(q, szBaseName);
  rc_t rc = rcPrintFmtFile(f, "-- drop table %s;\r\ncreate table %s\r\n", sBase.c_str(), sBase.c_str());
  uint32_t iCol = 0;
  for (uint32_t i = 0; rc == kRcOk && i < iNumUnitColumns(d->pLayout); ++i) {
    const tUnitColumn* c = lpUnitColumn(d->pLayout, i);
    if (c->bVirtual) continue;
    const std::string sN = sEnclosedName(q, c->szName);
    rc = rcPutsFile(f, iCol++ == 0 ? "(  " : ",  ");
    if (rc == kRcOk) rc = rcColumnDef(d, f, c, sN.c_str());
    if (rc == kRcOk) rc = rcPutsFile(f, "\r\n");
  }
  if (rc == kRcOk) {
    rc = rcPrintFmtFile(f,
                        ") ORGANIZATION EXTERNAL (\r\n  TYPE ORACLE_LOADER \r\n  DEFAULT DIRECTORY %s\r\n  ACCESS "
                        "PARAMETERS (\r\n",
                        sEnclosedName(q, s.szDirAlias).c_str());
  }
  if (rc == kRcOk) rc = rcRecords(d, f);
  if (rc == kRcOk && d->bUtf8) {
    rc = rcPrintFmtFile(f, "    CHARACTERSET %s%s \r\n", d->szCharsetName,
                        s.bDiscrete ? (s.bNoByteOrderMark ? " BYTEORDERMARK NOCHECK" : " BYTEORDERMARK CHECK") : "");
  }
  if (rc == kRcOk) {
    rc = rcPrintFmtFile(f, "    BADFILE %s\r\n    LOGFILE %s\r\n    FIELDS", sBase.c_str(), sBase.c_str());
  }
  if (rc == kRcOk) {
    if (d->iFixed) {
      rc = rcPutsFile(f, "\r\n");
    } else {
      rc = rcPrintFmtFile(f, " %s\r\n", s.szTermClause);
      if (rc == kRcOk && s.szEndTerm == nullptr) rc = rcPutsFile(f, "    MISSING FIELD VALUES ARE NULL\r\n");
    }
  }
  if (rc == kRcOk) {
    d->bExtTbl = 1;
    rc = rcWriteFieldList(d, f);
    d->bExtTbl = 0;
  }
  if (rc == kRcOk) rc = rcPutsFile(f, "    ");
  if (rc == kRcOk) rc = rcLocation(d, f);
  return rc;
}

}  // namespace qmExtTbl

rc_t rcWriteExtTblFile(tDataFile* d, const char* szBaseName) {
  assert(d != nullptr && szBaseName != nullptr && "arguments");
  const char* szOut = d->szOutputDir;
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s.%s", szOut, '/', szBaseName, "sql");
  if (n < 0 || n >= kMaxPath) {
    rc_t rc = rcLongFileName(d->oSingleton, static_cast<size_t>(n < 0 ? 0 : n), kMaxPath - 1, szOut, szBaseName);
    QM_ABEND_AS("rcPreCreExtTblDef");
    return rc;
  }
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  rc_t rc = rcFileReplace(&oRep, szPath, kFileReplacePlain, nullptr, 65536, &oFile);
  if (rc == kRcOk) rc = qmExtTbl::rcWriteText(d, oFile, szBaseName);
  if (rc == kRcOk) rc = rcCommitFileReplace(oRep) == kRcOk ? kRcOk : kRcWriteFailed;
  vFileReplace(&oRep);
  if (rc != kRcOk) {
    iPrintSafeConsole(d->oSingleton, "\n");
    QM_ABEND_AS("rcPreCreExtTblDef");
  }
  return rc;
}
