/*
** cAplddT01: the table selection; see cAplddT01.h.
**
** A pattern holds at most 30 bytes (the element of the package's
** collections); a longer one, from a list or a file, is refused with its
** text and 26 before anything is stored.
*/
#include "ulx/cAplddT/cAplddT01.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qmLibs/cBind.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmSettings.h"
#include "ulx/cAplddT/cAplddSnap.h"
#include "ulxSql/cAplddSql.h"
#include "ulx/ulx.h"

namespace {

enum { kPatternRow = 48, kPatternMax = 30 };

rc_t rcTooLong(const char* szItem, uint32_t iLen) {
  vPrintTooLong(nullptr, kPatternMax, (int)iLen, "szTableName", (int)iLen, szItem);
  return kRcOverrun;
}

// Copies one comma item into a pattern row.
rc_t rcCpyFnc(void* rRow, const char* szItem, uint32_t iItem) {
  if (iItem > kPatternMax) return rcTooLong(szItem, iItem);
  memcpy(rRow, szItem, iItem);
  static_cast<char*>(rRow)[iItem] = 0;
  return 0;
}

const char* szOr(const char* s) { return s ? s : ""; }

// The next character of UTF-8 text (a lead byte and its continuations).
const char* pNextChar(const char* s) {
  ++s;
  while ((static_cast<unsigned char>(*s) & 0xC0) == 0x80) ++s;
  return s;
}

// SQL LIKE with the escape character backslash, as the selection applies
// the patterns: '%' any run of characters, '_' one character.
bool bLike(const char* s, const char* p) {
  while (*p != '\0') {
    if (*p == '%') {
      while (*p == '%') ++p;
      if (*p == '\0') return true;
      for (; *s != '\0'; s = pNextChar(s))
        if (bLike(s, p)) return true;
      return false;
    }
    if (*s == '\0') return false;
    if (*p == '_') {
      s = pNextChar(s);
      p = pNextChar(p);
      continue;
    }
    if (*p == '\\' && p[1] != '\0') ++p;
    if (*s != *p) return false;
    ++s;
    ++p;
  }
  return *s == '\0';
}

}  // namespace

uint32_t iListFileName(const char* szLine, char* szOut, uint32_t iOut) {
  assert(iOut > 0);
  szOut[0] = 0;
  if (szLine[0] == '#') return 0;
  bool bQuoted = false;
  uint32_t n = 0;
  for (const char* p = szLine; *p && *p != '\r' && *p != '\n'; p++) {
    if (*p == '\'') bQuoted = !bQuoted;
    else if (!bQuoted && (*p == '\t' || *p == ' ' || *p == '#')) break;
    if (n + 1 < iOut) szOut[n] = *p;
    n++;
  }
  szOut[n + 1 < iOut ? n : iOut - 1] = 0;
  return n;
}

rc_t rcStoreFromVectorToPlsArray(cOciSvc* oOciSvc, cVector* oVector, const char* szPlsVariable) {
  if (oVector->iNumRows == 0) return 0;
  cBind* oBind = pNewBind(oOciSvc);
  if (oBind == nullptr) {
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcBindText(oBind, ":b_table_name", oVector->rTable, kPatternMax + 1, oVector->iRecSize, nullptr);
  if (rc == 0)
    rc = rcRunWorkStmt(oOciSvc, nullptr, oBind, iExecute, 0, oVector, nullptr, ulx::kszStorePlsArrayFmt, szPlsVariable,
                       szPlsVariable);
  vBind(&oBind);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcGetTableListFromCsv(cOciSvc* oOciSvc, const char* szCsv, const char* szPlsVariable) {
  cVector* oVector = nullptr;
  rc_t rc = rcVector(&oVector, kPatternRow, 100, 100);
  if (rc == 0) rc = rcAddItemFromCsvVector(oVector, szCsv, rcCpyFnc, nullptr);
  if (rc == 0) rc = rcStoreFromVectorToPlsArray(oOciSvc, oVector, szPlsVariable);
  vVector(&oVector);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcGetTableListFromFile(cOciSvc* oOciSvc, const char* szFileTable, const char* szPlsVariable) {
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s", gInputDir, '/', szFileTable);
  if (n < 0 || n >= (int)sizeof szPath) {
    rcLongFileName(nullptr, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, gInputDir, szFileTable);
    QM_ABEND();
    return kRcLongFileName;
  }
  cFile* oFile = nullptr;
  rc_t rc = rcMakeFileBase(&oFile, szPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0, nullptr, nullptr,
                           65536, 0, 0, nullptr);
  cVector* oVector = nullptr;
  if (rc == 0) rc = rcVector(&oVector, kPatternRow, 100, 100);
  std::string sLine;
  char szBuf[4097];
  char szName[kPatternRow];
  while (rc == 0) {
    // one whole line, however long, so a long one is refused, never split
    sLine.clear();
    int32_t iGot = 0;
    while ((iGot = iGetsFile(oFile, sizeof szBuf, szBuf)) > 0) {
      sLine.append(szBuf, iGot);
      if (sLine.back() == '\n') break;
    }
    if (iGot < 0) {  // reported by the read: the list is not whole
      rc = kRcSysCall;
      break;
    }
    if (sLine.empty()) break;
    uint32_t iName = iListFileName(sLine.c_str(), szName, sizeof szName);
    if (iName == 0) continue;
    if (iName > kPatternMax) {
      rc = rcTooLong(sLine.c_str(), iName);
      break;
    }
    void* rCur = nullptr;
    rc = rcAddNumBulkNeeded(oVector, 1, &rCur);
    if (rc == 0) {
      memcpy(rCur, szName, iName + 1);
      oVector->iNumRows++;
    }
  }
  if (rc == 0) rc = rcStoreFromVectorToPlsArray(oOciSvc, oVector, szPlsVariable);
  vVector(&oVector);
  vFile(&oFile);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcGetAplddt01(cOciSvc* oOciSvc, int32_t* piNumTabs) {
  assert(oOciSvc != nullptr && piNumTabs != nullptr);
  *piNumTabs = 0;
  const char* szListTable = szEnv("LISTTABLE");
  const char* szListFixed = szEnv("LISTFIXED");
  const char* szListExcpt = szEnv("LISTEXCPT");
  const char* szFileTable = szEnv("FILETABLE");
  const char* szFileFixed = szEnv("FILEFIXED");
  const char* szFileExcpt = szEnv("FILEEXCPT");
  rc_t rc = rcCheckFileNameChars("FILETABLE", szFileTable);
  if (rc == 0) rc = rcCheckFileNameChars("FILEFIXED", szFileFixed);
  if (rc == 0) rc = rcCheckFileNameChars("FILEEXCPT", szFileExcpt);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  rc = rcCheckWorkTablePrivs(oOciSvc, "APLDDT01");
  if (rc == kRcNoPrivilege) {
    fprintf(vEnsureOut(), "作業表がない場合は INSTALL 機能で作成してから実行してください。\n");
    fflush(gOut);
  }
  if (rc == 0) rc = rcGetTableListFromCsv(oOciSvc, szListTable ? szListTable : "%", "arr_table_name");
  if (rc == 0 && szListFixed) rc = rcGetTableListFromCsv(oOciSvc, szListFixed, "arr_fixed_name");
  if (rc == 0 && szListExcpt) rc = rcGetTableListFromCsv(oOciSvc, szListExcpt, "arr_excpt_name");
  if (rc == 0)
    rc = rcGetTableLockWithMaxRetry(oOciSvc, oOciSvc->szUser, "APLDDT01", "in share row exclusive mode nowait", 13);
  if (rc == 0 && szFileTable) rc = rcGetTableListFromFile(oOciSvc, szFileTable, "arr_table_name");
  if (rc == 0 && szFileFixed) rc = rcGetTableListFromFile(oOciSvc, szFileFixed, "arr_fixed_name");
  if (rc == 0 && szFileExcpt) rc = rcGetTableListFromFile(oOciSvc, szFileExcpt, "arr_excpt_name");
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  char szSrcUser[31];
  snprintf(szSrcUser, sizeof szSrcUser, "%s", oOciSvc->szSrcUser);
  int32_t iNumTabs = 0;
  cBind* oBind = pNewBind(oOciSvc);
  if (oBind == nullptr) {
    QM_ABEND();
    return kRcNoMemory;
  }
  rc = rcBindText(oBind, ":b_src_user", szSrcUser, sizeof szSrcUser, 0, nullptr);
  if (rc == 0)
    rc = rcAddBindFull(oBind, ":b_num_tabs", &iNumTabs, sizeof iNumTabs, SQLT_INT, nullptr, nullptr, nullptr, 0, 0);
  const char* c = oOciSvc->szCompat;
  if (rc == 0)
    rc = rcRunWorkStmt(oOciSvc, nullptr, oBind, iExecute, 0, nullptr, nullptr, ulx::kszSelectTablesFmt,
                       strncmp(c, "0800", 4) >= 0 ? ulx::kszSelectTables0800 : "",
                       strncmp(c, "0900", 4) >= 0 ? ulx::kszSelectTables0900 : "",
                       strncmp(c, "1000", 4) >= 0 ? ulx::kszSelectTables1000 : "");
  vBind(&oBind);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  *piNumTabs = iNumTabs;
  // A stop while the tables were selected broke the selection off: no table
  // is no fault of the lists then (the callers look at the continue flag).
  if (iNumTabs == 0 && iGetContinueFlag(oOciSvc->oSingleton) == 0) return 0;
  if (iNumTabs == 0) {
    fprintf(vEnsureOut(), "\n%s 出力対象の表がありません。\n%-30s: %s \n%-30s: %s \n%-30s: %s \n%-30s: %s \n%-30s: %s \n",
            "Error -", "環境変数 SRC_USER", szSrcUser, "環境変数 LISTTABLE", szListTable ? szListTable : "%",
            "環境変数 LISTEXCPT", szOr(szListExcpt), "環境変数 FILETABLE", szOr(szFileTable), "環境変数 FILEEXCPT",
            szOr(szFileExcpt));
    fflush(gOut);
    QM_ABEND();
    return kRcOutOfRange;
  }
  return 0;
}

namespace {

const tSnapCol kSelCols[] = {
    {offsetof(tSelTableRow, szTableName), 31, static_cast<int32_t>(offsetof(tSelTableRow, iTableNameInd)), "table_name"}};
const uint32_t kSelOrder[] = {0};
const tSnapLayout kSelLayout = {sizeof(tSelTableRow), kSelCols, 1, kSelOrder, 1};

tSelTableRow* pSelRow(cVector* v, uint32_t i) {
  return reinterpret_cast<tSelTableRow*>(v->rTable + (size_t)i * v->iRecSize);
}

// The end of one count's job: its result is kept, its statement freed.
void vCountDone(void* oDel) {
  tSelTableRow* r = static_cast<tSelTableRow*>(oDel);
  if (r->oStmt) r->iResult = r->oStmt->iJobResult;
  vOciStmt(&r->oStmt);
}

// A LISTTABLE entry that names none of the selected tables (a misspelt
// name, a table left out by LISTEXCPT) is named in a warning: the run would
// otherwise leave its table out without a word.
void vWarnUnmatchedPatterns(cAplddT01* o) {
  const char* szList = szEnv("LISTTABLE");
  cVector* oPatterns = nullptr;
  if (szList == nullptr || rcVector(&oPatterns, kPatternRow, 100, 100) != 0) return;
  if (rcAddItemFromCsvVector(oPatterns, szList, rcCpyFnc, nullptr) == 0) {
    for (uint32_t i = 0; i < oPatterns->iNumRows; i++) {
      const char* szPattern = reinterpret_cast<const char*>(oPatterns->rTable) + static_cast<size_t>(i) * oPatterns->iRecSize;
      bool bAny = false;
      for (uint32_t j = 0; !bAny && j < o->oRows->iNumRows; j++) bAny = bLike(pSelRow(o->oRows, j)->szTableName, szPattern);
      if (!bAny)
        iPrintSafeConsole(o->oSingleton, "%s 環境変数 LISTTABLE の %s に一致する出力対象の表がありません。\n", "Warning -",
                          szPattern);
    }
  }
  vVector(&oPatterns);
}

// A selected table whose name is longer than a table name's field (30
// bytes) cannot be named by the statements, files and scripts of the run:
// each is named and the run refused (26) before any work starts.
rc_t rcRefuseLongNames(cAplddT01* o) {
  rc_t rc = 0;
  for (uint32_t i = 0; i < o->oRows->iNumRows; i++) {
    const tSelTableRow* r = pSelRow(o->oRows, i);
    if (r->iTableNameInd == 0 || r->iTableNameInd == -1) continue;
    vPrintTooLong(o->oSingleton, static_cast<int>(sizeof r->szTableName) - 1,
                  r->iTableNameInd > 0 ? r->iTableNameInd : 32768, "出力対象の表名",
                  static_cast<int>(strnlen(r->szTableName, sizeof r->szTableName)), r->szTableName);
    rc = kRcOverrun;
  }
  return rc;
}

// Counts every table on the workers, waits for them, and deletes the tables
// below the threshold from APLDDT01.
rc_t rcCountRows(cAplddT01* o) {
  cOciSvc* svc = o->oOciSvc;
  uint32_t iPar = o->iParallelism;
  rc_t rc = 0;
  if (iPar > 1) rc = rcChgNumParallelism(svc, iPar);
  if (rc == 0) rc = rcEnableFbq(svc, &o->bFbqOpened);
  int32_t iThreshold = (int32_t)o->iNumRows;
  for (uint32_t i = 0; rc == 0 && i < o->oRows->iNumRows; i++) {
    tSelTableRow* r = pSelRow(o->oRows, i);
    cBind* oBind = pNewBind(svc);
    if (oBind == nullptr) {
      rc = kRcNoMemory;
      break;
    }
    rc = rcAddBindFull(oBind, ":b_num_rows", &iThreshold, sizeof iThreshold, SQLT_INT, nullptr, nullptr, nullptr, 0, 0);
    if (rc == 0)
      rc = rcAddBindFull(oBind, ":b_deleted", &r->bDeleted, sizeof r->bDeleted, SQLT_INT, nullptr, nullptr, nullptr, 0,
                         0);
    if (rc == 0)
      rc = rcOciStmtList(&r->oStmt,
                         {.oOciSvc = svc, .szStmtTag = r->szTableName, .oBind = oBind, .vDestructor = vCountDone, .oDel = r},
                         ulx::kszCountRowsFmt, o->szSrcUser, r->szTableName);
    vBind(&oBind);
  }
  // every posted count is waited for, also after a failure
  rc_t rcSync = rcSynchronizeSvc(svc);
  if (rc == 0) rc = rcSync;
  for (uint32_t i = 0; rc == 0 && i < o->oRows->iNumRows; i++) rc = pSelRow(o->oRows, i)->iResult;
  if (o->bFbqOpened) {
    rc_t rcFbq = rcDisableFbq(svc);
    if (rc == 0) rc = rcFbq;
    o->bFbqOpened = 0;
  }
  if (iPar > 1) {
    rc_t rcPar = rcChgNumParallelism(svc, 1);
    if (rc == 0) rc = rcPar;
  }
  if (rc == 0 && o->oRows->iNumRows > 0) {
    cBind* oBind = pNewBind(svc);
    if (oBind == nullptr) return kRcNoMemory;
    tSelTableRow* r0 = pSelRow(o->oRows, 0);
    const uint32_t k = sizeof(tSelTableRow);
    rc = rcBindText(oBind, ":b_table_name", r0->szTableName, sizeof r0->szTableName, k, nullptr);
    if (rc == 0) rc = rcAddBindFull(oBind, ":b_deleted", &r0->bDeleted, sizeof r0->bDeleted, SQLT_INT, nullptr, nullptr,
                                    nullptr, k, 0);
    char szLabel[64];
    snprintf(szLabel, sizeof szLabel, "NUM_ROWS < %d の表の数", iThreshold);
    if (rc == 0)
      rc = rcRunWorkStmt(svc, szLabel, oBind, iExecute, 0, o->oRows, nullptr, "%s",
                         "delete from APLDDT01 where table_name = :b_table_name and 1 = :b_deleted");
    vBind(&oBind);
  }
  if (rc != 0) QM_ABEND();
  return rc;
}

}  // namespace

rc_t rcAplddT01(cAplddT01** oNew, cOciSvc* oOciSvc, uint32_t iNumRows, uint32_t iParallelism) {
  assert(oNew != nullptr && oOciSvc != nullptr);
  rc_t rcNew = rcNewRecord(oNew);
  cAplddT01* o = *oNew;
  if (rcNew != kRcOk) {
    QM_ABEND();
    return rcNew;
  }
  o->oOciSvc = oOciSvc;
  o->iNumRows = iNumRows;
  snprintf(o->szSrcUser, sizeof o->szSrcUser, "%s", oOciSvc->szSrcUser);
  o->iParallelism = iParallelism;
  int32_t iNumTabs = 0;
  rc_t rc = rcGetAplddt01(oOciSvc, &iNumTabs);
  if (rc == 0 && iGetContinueFlag(oOciSvc->oSingleton) == 0) return 0;  // stopped: nothing selected
  uint32_t iBulk = oOciSvc->iBulkSize ? oOciSvc->iBulkSize : 100;
  if (rc == 0) rc = rcVector(&o->oRows, sizeof(tSelTableRow), iBulk, oOciSvc->iFeedback);
  if (rc == 0)
    rc = rcRunWorkStmt(oOciSvc, "表に含まれている行数の測定", nullptr, iSelect, 0, o->oRows, &kSelLayout, "%s",
                       "select table_name from APLDDT01");
  if (rc == 0) rc = rcRefuseLongNames(o);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  // byte order of the names; the fields the fetch did not write are cleared
  std::vector<tSelTableRow> rows(o->oRows->iNumRows);
  for (uint32_t i = 0; i < o->oRows->iNumRows; i++) {
    rows[i] = tSelTableRow{};
    memcpy(rows[i].szTableName, pSelRow(o->oRows, i)->szTableName, sizeof rows[i].szTableName);
  }
  std::sort(rows.begin(), rows.end(), [](const tSelTableRow& a, const tSelTableRow& b) {
    return strcmp(a.szTableName, b.szTableName) < 0;
  });
  for (uint32_t i = 0; i < o->oRows->iNumRows; i++) *pSelRow(o->oRows, i) = rows[i];
  vWarnUnmatchedPatterns(o);
  if (iNumRows == 0) return 0;
  rc = rcCountRows(o);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  // the object lists exactly the tables that stay in APLDDT01
  uint32_t n = 0;
  for (uint32_t i = 0; i < o->oRows->iNumRows; i++)
    if (!pSelRow(o->oRows, i)->bDeleted) *pSelRow(o->oRows, n++) = *pSelRow(o->oRows, i);
  o->oRows->iNumRows = n;
  return 0;
}

void vAplddT01(cAplddT01** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  vVector(&(*oObj)->oRows);
  vFreeRecord(oObj);
}
