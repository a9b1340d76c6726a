/*
** qmMetaWriter: the text helpers shared by the writers of the schema
** extractor; see qmMetaWriter.h.
*/
#include "ulx/qmGetMeta/qmMetaWriter.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/pfFile.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/ulx.h"

struct cMetaDiv {
  cSingleton* oSingleton;  // a reference
  char** aNames;           // file names given out, lower case: an open-addressed table of counted texts
  uint32_t iSlots;         // slots of aNames: 0 or a power of two, at most half of them taken
  uint32_t iNames;         // names held
};

namespace {

// The line feed that ends a progress line before the abnormal-end lines of
// a failed write.
rc_t rcWriteFailed() {
  iPrintSafeConsole(nullptr, "\n");
  return kRcWriteFailed;
}

// A script holds no password: it gets the mode of the user's umask (0666
// less it), as the other scripts without secrets do, not the 0600 that
// the file family gives every file it creates. 44 when it cannot be set.
rc_t rcGiveScriptMode(const char* szPath) {
  if (pf::bSetFileMode(szPath, pf::uModeLessUmask(0666u))) return kRcOk;
  rc_t rc = rcChkWin32Api(true);
  iPrintSafeConsole(nullptr, "%s ファイルの名前：%s\n", "Error -", szPath);
  return rc;
}

void vLowerAscii(char* sz) {
  for (; *sz != '\0'; sz++)
    if (*sz >= 'A' && *sz <= 'Z') *sz = static_cast<char>(*sz - 'A' + 'a');
}

// FNV-1a of a name.
uint32_t iHashName(const char* sz) {
  uint32_t h = 2166136261u;
  for (; *sz != '\0'; sz++) h = (h ^ static_cast<uint8_t>(*sz)) * 16777619u;
  return h;
}

// The slot of szLower in a table of iSlots slots (a power of two with a
// free slot): where the name is, or the free slot where it would go.
uint32_t iSlotOf(char* const* aNames, uint32_t iSlots, const char* szLower) {
  uint32_t i = iHashName(szLower) & (iSlots - 1);
  while (aNames[i] != nullptr && strcmp(aNames[i], szLower) != 0) i = (i + 1) & (iSlots - 1);
  return i;
}

bool bNameTaken(const cMetaDiv* o, const char* szLower) {
  return o->iSlots != 0 && o->aNames[iSlotOf(o->aNames, o->iSlots, szLower)] != nullptr;
}

// Puts a copy of szLower (a name not taken yet) in the table, which first
// doubles when it would be more than half full. No memory: the message, 5,
// and the table as it was.
rc_t rcTakeName(cMetaDiv* o, const char* szLower) {
  cSingleton* os = o->oSingleton;
  rc_t rc = kRcOk;
  if ((static_cast<uint64_t>(o->iNames) + 1) * 2 > o->iSlots) {
    void* pv = nullptr;
    const uint64_t iNew = o->iSlots == 0 ? 64 : static_cast<uint64_t>(o->iSlots) * 2;
    rc = iNew <= UINT32_MAX ? rcAllocCnt(os, iNew, sizeof(char*), &pv) : rcNoMemory(os);
    if (rc == kRcOk) {
      char** aNew = static_cast<char**>(pv);
      for (uint32_t i = 0; i < o->iSlots; i++)
        if (o->aNames[i] != nullptr) aNew[iSlotOf(aNew, static_cast<uint32_t>(iNew), o->aNames[i])] = o->aNames[i];
      vFreeCnt(os->oMalloc, o->aNames);
      o->aNames = aNew;
      o->iSlots = static_cast<uint32_t>(iNew);
    }
  }
  void* pvName = nullptr;
  const size_t n = strlen(szLower) + 1;
  if (rc == kRcOk) rc = rcAllocCnt(os, n, 1, &pvName);
  if (rc == kRcOk) {
    memcpy(pvName, szLower, n);
    o->aNames[iSlotOf(o->aNames, o->iSlots, szLower)] = static_cast<char*>(pvName);
    o->iNames++;
  }
  return rc;
}

}  // namespace

rc_t rcMetaPrintf(cFile* oFile, const char* szFmt, ...) {
  assert(oFile != nullptr && "oFile");
  assert(szFmt != nullptr && "szFmt");
  va_list ap;
  va_start(ap, szFmt);
  rc_t rc = rcVPrintFmtFile(oFile, szFmt, ap);
  va_end(ap);
  if (rc != kRcOk) {
    rc = rcWriteFailed();
    QM_ABEND();
  }
  return rc;
}

rc_t rcMetaPuts(cFile* oFile, const char* szText) {
  assert(oFile != nullptr && "oFile");
  assert(szText != nullptr && "szText");
  rc_t rc = rcPutsFile(oFile, szText);
  if (rc != kRcOk) {
    rc = rcWriteFailed();
    QM_ABEND();
  }
  return rc;
}

rc_t rcMetaPutsCrLf(cFile* oFile, const char* szText) {
  assert(oFile != nullptr && "oFile");
  assert(szText != nullptr && "szText");
  char* szCrLf = nullptr;
  uint32_t iCrLf = 0;
  rc_t rc = rcLfOnly_To_CrLf(szText, &szCrLf, &iCrLf);
  if (rc == kRcOk && iCrLf > 0) {
    rc = rcWriteFile(oFile, szCrLf, iCrLf);
    if (rc != kRcOk) rc = rcWriteFailed();
  }
  free(szCrLf);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcMetaPutsInComment(cFile* oFile, const char* szText) {
  assert(oFile != nullptr && "oFile");
  assert(szText != nullptr && "szText");
  rc_t rc = kRcOk;
  const char* p = szText;
  while (rc == kRcOk && *p != '\0') {
    size_t n = strcspn(p, "*\r\n");
    if (n > 0) {
      rc = rcWriteFile(oFile, p, static_cast<uint32_t>(n));
      if (rc != kRcOk) rc = rcWriteFailed();
      p += n;
    }
    if (rc != kRcOk || *p == '\0') break;
    const char* szOut = *p == '*' ? (p[1] == '/' ? "* /" : "*") : " ";
    rc = rcMetaPuts(oFile, szOut);
    p += *p == '*' && p[1] == '/' ? 2 : 1;
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptObjHeader(cFile* oFile, const char* szObjTyp, uint32_t iSeq, const char* szFileName) {
  assert(szObjTyp != nullptr && szObjTyp[0] != '\0' && "szObjTyp");
  assert(szFileName != nullptr && szFileName[0] != '\0' && "szFileName");
  rc_t rc = rcMetaPrintf(oFile, "/*\r\n * %4s: %.6u. ", szObjTyp, iSeq);
  if (rc == kRcOk) rc = rcMetaPutsInComment(oFile, szFileName);
  if (rc == kRcOk) rc = rcMetaPuts(oFile, "\r\n */\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcMetaDiv(cMetaDiv** oNew) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vMetaDiv(cMetaDiv** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cMetaDiv* o = *oObj;
  for (uint32_t i = 0; i < o->iSlots; i++) vFreeCnt(o->oSingleton->oMalloc, o->aNames[i]);
  vFreeCnt(o->oSingleton->oMalloc, o->aNames);
  o->aNames = nullptr;
  vFreeRecord(oObj);
}

rc_t rcReserveMetaDivName(cMetaDiv* oObj, const char* szFileName) {
  assert(oObj != nullptr && "oObj");
  assert(szFileName != nullptr && "szFileName");
  const size_t n = strlen(szFileName) + 1;
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oObj->oSingleton, n, 1, &pv);
  char* szLower = static_cast<char*>(pv);
  if (rc == kRcOk) {
    memcpy(szLower, szFileName, n);
    vLowerAscii(szLower);
    if (!bNameTaken(oObj, szLower)) rc = rcTakeName(oObj, szLower);
  }
  vFreeCnt(oObj->oSingleton->oMalloc, szLower);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAllocFpDefRpt(cMetaDiv* oMetaDiv, cFile* oFile, cFile** poFile, uint64_t* piBytes,
                     const char* szName) {
  assert(oMetaDiv != nullptr && "oMetaDiv");
  assert(oFile != nullptr && "oFile");
  assert(poFile != nullptr && "poFile");
  assert(szName != nullptr && szName[0] != '\0' && "szName");
  cSingleton* os = oMetaDiv->oSingleton;
  // "<stem>_<n>.sql": the stem, '_', up to 10 digits, ".sql" and the terminator.
  const size_t iStem = strlen(szName);
  const size_t iCap = iStem + 16;
  void* pvFile = nullptr;
  void* pvLower = nullptr;
  rc_t rc = rcAllocCnt(os, iCap, 1, &pvFile);
  if (rc == kRcOk) rc = rcAllocCnt(os, iCap, 1, &pvLower);
  char* szFile = static_cast<char*>(pvFile);
  char* szLower = static_cast<char*>(pvLower);
  if (rc == kRcOk) {
    memcpy(szFile, szName, iStem + 1);
    for (char* p = szFile; *p != '\0'; p++)
      if (*p == ' ' || *p == '/') *p = '_';
    memcpy(szLower, szFile, iStem + 1);
    vLowerAscii(szLower);
    // A name taken earlier in this run (another object, or a body or
    // foreign-key file whose decorated name equals an object's) gets the
    // first free numeric suffix, so no file replaces another.
    snprintf(szFile + iStem, iCap - iStem, ".sql");
    snprintf(szLower + iStem, iCap - iStem, ".sql");
    for (uint32_t n = 2; bNameTaken(oMetaDiv, szLower); n++) {
      snprintf(szFile + iStem, iCap - iStem, "_%u.sql", n);
      snprintf(szLower + iStem, iCap - iStem, "_%u.sql", n);
    }
    rc = rcTakeName(oMetaDiv, szLower);
  }
  char szPath[kMaxPath] = "";
  if (rc == kRcOk) {
    const size_t iDir = strlen(gOutputDir);
    const size_t iFile = strlen(szFile);
    const size_t iPath = iDir + 1 + iFile;
    if (iPath >= kMaxPath) {
      rc = rcLongFileName(nullptr, iPath, static_cast<int>(kMaxPath) - 1, gOutputDir, szFile);
    } else {
      memcpy(szPath, gOutputDir, iDir);
      szPath[iDir] = '/';
      memcpy(szPath + iDir + 1, szFile, iFile + 1);
    }
  }
  cFile* oNewFile = nullptr;
  if (rc == kRcOk)
    rc = rcMakeFileBase(&oNewFile, szPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0,
                        piBytes, nullptr, 65536, 0, 0, nullptr);
  if (rc == kRcOk) rc = rcGiveScriptMode(szPath);
  if (rc == kRcOk) rc = rcMetaPrintf(oFile, "@@%s;\r\n", szFile);
  if (rc == kRcOk)
    *poFile = oNewFile;
  else
    vFile(&oNewFile);
  vFreeCnt(os->oMalloc, szLower);
  vFreeCnt(os->oMalloc, szFile);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcIsObjectName(tObjectName** poHead, const char* szName) {
  assert(poHead != nullptr && "poHead");
  assert(szName != nullptr && "szName");
  if (bHasObjectName(*poHead, szName)) return kRcOk;
  size_t n = strlen(szName);
  tObjectName* oNode = static_cast<tObjectName*>(malloc(sizeof(tObjectName) + n));
  if (oNode == nullptr) {
    rc_t rc = rcNoMemory(nullptr);
    QM_ABEND();
    return rc;
  }
  memcpy(oNode->szName, szName, n + 1);
  oNode->oNext = *poHead;
  *poHead = oNode;
  return kRcOk;
}

bool bHasObjectName(const tObjectName* oHead, const char* szName) {
  for (const tObjectName* p = oHead; p != nullptr; p = p->oNext)
    if (strcmp(p->szName, szName) == 0) return true;
  return false;
}

void vFreeObjectNames(tObjectName** poHead) {
  if (poHead == nullptr) return;
  while (*poHead != nullptr) {
    tObjectName* oNext = (*poHead)->oNext;
    free(*poHead);
    *poHead = oNext;
  }
}

rc_t rcRmvSeqLf(const char* szStmtOrg, char** pszResult) {
  assert(szStmtOrg != nullptr && "szStmtOrg");
  assert(pszResult != nullptr && "pszResult");
  *pszResult = nullptr;
  auto bBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* pBegin = szStmtOrg;
  while (*pBegin != '\0' && bBlank(*pBegin)) pBegin++;
  const char* pEnd = pBegin + strlen(pBegin);
  // White space is ASCII, never a byte of a multi-byte character.
  while (pEnd > pBegin && bBlank(pEnd[-1])) pEnd--;
  if (pEnd == pBegin) {
    iPrintSafeConsole(nullptr, "%s %s\r\n", "Error -", kszOverrunText);
    QM_ABEND();
    return kRcOverrun;
  }
  size_t n = static_cast<size_t>(pEnd - pBegin);
  char* szOut = static_cast<char*>(malloc(n + 2));
  if (szOut == nullptr) {
    rc_t rc = rcNoMemory(nullptr);
    QM_ABEND();
    return rc;
  }
  memcpy(szOut, pBegin, n);
  szOut[n] = '\n';
  szOut[n + 1] = '\0';
  *pszResult = szOut;
  return kRcOk;
}

const char* szColumnIdPrefix(uint32_t iColumnId) {
  thread_local char szBuf[80];
  if (szEnv("PRINTCOLID") != nullptr)
    snprintf(szBuf, sizeof szBuf, "/* %.4u */ ", iColumnId);
  else
    szBuf[0] = '\0';
  return szBuf;
}

const char* szExactSize(uint64_t iBytes) {
  thread_local char szBuf[32];
  static const char kUnits[] = "KMGTPE";
  int u = -1;
  // The largest unit of 1024 that divides the size: the value is exact.
  while (iBytes != 0 && u < 5 && iBytes % 1024 == 0) {
    iBytes /= 1024;
    u++;
  }
  if (u < 0)
    snprintf(szBuf, sizeof szBuf, "%llu", static_cast<unsigned long long>(iBytes));
  else
    snprintf(szBuf, sizeof szBuf, "%llu%c", static_cast<unsigned long long>(iBytes), kUnits[u]);
  return szBuf;
}

/*------------------------------------------------------------------------
** Scripts renamed when whole
*/

rc_t rcCheckScriptName(cSingleton* oSingleton, const char* szVar, const char* szName) {
  assert(szVar != nullptr && szName != nullptr);
  if (lpStrPbrkSjis(szName, kszNameBadChars) == nullptr) return kRcOk;
  vPrintInvalidChars(oSingleton, szVar, kszNameBadChars, szName);
  return kRcInvalidChar;
}

rc_t rcScriptPaths(cSingleton* oSingleton, const char* szVar, const char* szName, char* szPath, char* szTmpPath) {
  assert(szVar != nullptr && szName != nullptr && szPath != nullptr && szTmpPath != nullptr);
  rc_t rc = rcCheckScriptName(oSingleton, szVar, szName);
  if (rc != kRcOk) return rc;
  char szBase[kMaxPath];
  rc = rcGetProcessBasedName(szBase);
  if (rc != kRcOk) return rc;
  int n = snprintf(szPath, kMaxPath, "%s%c%s", gOutputDir, '/', szName);
  int m = snprintf(szTmpPath, kMaxPath, "%s%c_%s.tmp", gOutputDir, '/', szBase);
  if (n < 0 || n >= kMaxPath || m < 0 || m >= kMaxPath) {
    return rcLongFileName(oSingleton, static_cast<size_t>(n >= kMaxPath ? n : m), static_cast<int>(kMaxPath) - 1,
                          gOutputDir, n >= kMaxPath ? szName : szBase);
  }
  return kRcOk;
}

rc_t rcOpenScriptFile(const char* szTmpPath, cFile** poFile, uint64_t* piBytes) {
  assert(szTmpPath != nullptr && poFile != nullptr);
  rc_t rc = rcMakeFileBase(poFile, szTmpPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0,
                           piBytes, nullptr, 65536, 0, 0, nullptr);
  if (rc == kRcOk) rc = rcGiveScriptMode(szTmpPath);
  if (rc != kRcOk) vFile(poFile);
  return rc;
}

rc_t rcCloseScriptFile(cSingleton* oSingleton, cFile** poFile) {
  assert(poFile != nullptr);
  uint32_t iCaught = iGetException(oSingleton);
  vFile(poFile);
  if (iCaught == 0 && iGetException(oSingleton) != 0) {
    iPrintSafeConsole(oSingleton, "\n");
    return kRcWriteFailed;
  }
  return kRcOk;
}

bool bNameNeedsQuotes(const char* szName) {
  assert(szName != nullptr && "szName");
  // The reserved words of SQL (those that are never an identifier bare).
  static const char* const kReserved[] = {
      "ACCESS",    "ADD",       "ALL",       "ALTER",     "AND",        "ANY",      "AS",       "ASC",
      "AUDIT",     "BETWEEN",   "BY",        "CHAR",      "CHECK",      "CLUSTER",  "COLUMN",   "COLUMN_VALUE",
      "COMMENT",   "COMPRESS",  "CONNECT",   "CREATE",    "CURRENT",    "DATE",     "DECIMAL",  "DEFAULT",
      "DELETE",    "DESC",      "DISTINCT",  "DROP",      "ELSE",       "EXCLUSIVE", "EXISTS",  "FILE",
      "FLOAT",     "FOR",       "FROM",      "GRANT",     "GROUP",      "HAVING",   "IDENTIFIED", "IMMEDIATE",
      "IN",        "INCREMENT", "INDEX",     "INITIAL",   "INSERT",     "INTEGER",  "INTERSECT", "INTO",
      "IS",        "LEVEL",     "LIKE",      "LOCK",      "LONG",       "MAXEXTENTS", "MINUS",  "MLSLABEL",
      "MODE",      "MODIFY",    "NESTED_TABLE_ID", "NOAUDIT", "NOCOMPRESS", "NOT",  "NOWAIT",   "NULL",
      "NUMBER",    "OF",        "OFFLINE",   "ON",        "ONLINE",     "OPTION",   "OR",       "ORDER",
      "PCTFREE",   "PRIOR",     "PUBLIC",    "RAW",       "RENAME",     "RESOURCE", "REVOKE",   "ROW",
      "ROWID",     "ROWNUM",    "ROWS",      "SELECT",    "SESSION",    "SET",      "SHARE",    "SIZE",
      "SMALLINT",  "START",     "SUCCESSFUL", "SYNONYM",  "SYSDATE",    "TABLE",    "THEN",     "TO",
      "TRIGGER",   "UID",       "UNION",     "UNIQUE",    "UPDATE",     "USER",     "VALIDATE", "VALUES",
      "VARCHAR",   "VARCHAR2",  "VIEW",      "WHENEVER",  "WHERE",      "WITH"};
  if (szName[0] < 'A' || szName[0] > 'Z') return true;
  for (const char* p = szName; *p != '\0'; p++) {
    const char ch = *p;
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '$' || ch == '#')) return true;
  }
  for (const char* szWord : kReserved)
    if (strcmp(szWord, szName) == 0) return true;
  return false;
}

tClientLine iClientLineKind(std::string_view sLine, bool bSqlText) {
  if (!sLine.empty() && sLine.back() == '\r') sLine.remove_suffix(1);
  if (!sLine.empty() && sLine.front() == '#') return kClientLineHash;
  size_t b = sLine.find_first_not_of(" \t");
  size_t e = sLine.find_last_not_of(" \t");
  if (b == std::string_view::npos) return kClientLineNone;
  if (b == e && sLine[b] == '.') return kClientLineDot;
  if (b == e && sLine[b] == '/') return kClientLineSlash;
  if (bSqlText && sLine[e] == ';') return kClientLineSemicolon;
  return kClientLineNone;
}

rc_t rcRptObjectReports(cSingleton* oSingleton, cAllTabPrivs* oAllTabPrivs, cUserObjAuditOpts* oUserObjAuditOpts,
                        cUserAuditObject* oUserAuditObject, const char* szObjectName) {
  assert(oAllTabPrivs != nullptr && oUserObjAuditOpts != nullptr && oUserAuditObject != nullptr);
  assert(szObjectName != nullptr && "szObjectName");
  rc_t rc = rcRptAllTabPrivs(oAllTabPrivs, szObjectName);
  if (rc == kRcOk) rc = rcRptUserObjAuditOpts(oUserObjAuditOpts, szObjectName);
  if (rc == kRcOk && iGetContinueFlag(oSingleton) != 0) rc = rcRptUserAuditObject(oUserAuditObject, szObjectName);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcMetaPutsLiteral(cFile* oFile, const char* szText) {
  assert(oFile != nullptr && "oFile");
  assert(szText != nullptr && "szText");
  rc_t rc = rcMetaPuts(oFile, sQuotesDoubled(szText).c_str());
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vWarnClientLines(cSingleton* oSingleton, const char* szText, const char* szObject, const char* szWhat,
                      bool bSqlText) {
  assert(szObject != nullptr && szWhat != nullptr);
  if (szText == nullptr) return;
  // What the client does with each kind of line.
  static const char* const kActs[] = {
      nullptr,
      "コマンドとして実行します",            // "#..."
      "ここで文の入力を終えます",            // "."
      "ここで文を終えて実行します",          // "/"
      "ここで文を終えて実行します",          // "...;"
  };
  uint32_t iLine = 1;
  for (const char* p = szText; *p != '\0'; iLine++) {
    size_t n = strcspn(p, "\n");
    const tClientLine k = iClientLineKind(std::string_view(p, n), bSqlText);
    if (k != kClientLineNone) {
      const int iLen = static_cast<int>(n > 0 && p[n - 1] == '\r' ? n - 1 : n);
      iPrintSafeConsole(oSingleton, "%s %s の%sの %u 行目 \"%.*s\" で SQL*Plus は%s。\r\n", "Warning -", szObject,
                        szWhat, iLine, iLen, p, kActs[k]);
    }
    p += n;
    if (*p == '\n') p++;
  }
}

struct cDeferredText {
  cFile* oFile;  // the scratch file while it is written, or null
  uint64_t iBytes;
  bool bCreated;  // the scratch file exists
  cSingleton* oSingleton;
  char szPath[kMaxPath];
};

rc_t rcDeferredText(cDeferredText** oNew, const char* szTag) {
  assert(oNew != nullptr && "oNew");
  assert(szTag != nullptr && szTag[0] != '\0' && "szTag");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cDeferredText* o = *oNew;
  char szBase[kMaxPath];
  rc = rcGetProcessBasedName(szBase);
  if (rc == kRcOk) {
    int n = snprintf(o->szPath, sizeof o->szPath, "%s%c_%s_%s.tmp", gOutputDir, '/', szBase, szTag);
    if (n < 0 || n >= static_cast<int>(sizeof o->szPath)) {
      o->szPath[0] = '\0';
      rc = rcLongFileName(nullptr, static_cast<size_t>(n), static_cast<int>(kMaxPath) - 1, gOutputDir, szBase);
    }
  }
  if (rc == kRcOk) rc = rcOpenScriptFile(o->szPath, &o->oFile, &o->iBytes);
  o->bCreated = rc == kRcOk;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

cFile** ppDeferredFile(cDeferredText* oObj) {
  assert(oObj != nullptr && "oObj");
  return &oObj->oFile;
}

uint64_t iDeferredBytes(cDeferredText* oObj) {
  assert(oObj != nullptr && "oObj");
  return oObj->oFile != nullptr ? iGetFileBytes(oObj->oFile) : 0;
}

rc_t rcPutDeferredText(cDeferredText* oObj, cFile* oTo) {
  assert(oObj != nullptr && "oObj");
  assert(oTo != nullptr && "oTo");
  assert(oObj->oFile != nullptr && "the scratch file is open");
  // Closing the scratch file puts its last bytes on disk; it is then read
  // back whole and made anew, empty.
  rc_t rc = rcCloseScriptFile(oObj->oSingleton, &oObj->oFile);
  cFile* oIn = nullptr;
  if (rc == kRcOk)
    rc = rcMakeFileBase(&oIn, oObj->szPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0, nullptr, nullptr,
                        65536, 0, 0, nullptr);
  constexpr uint32_t kBuf = 65536;
  void* pvBuf = nullptr;
  if (rc == kRcOk) rc = rcAllocCnt(oObj->oSingleton, kBuf, 1, &pvBuf);
  while (rc == kRcOk) {
    uint32_t n = 0;
    rc = oIn->rcReadFile(oIn->oImpl, pvBuf, kBuf, &n);
    if (rc != kRcOk) rc = rcWriteFailed();
    if (rc != kRcOk || n == 0) break;
    rc = rcWriteFile(oTo, pvBuf, n);
    if (rc != kRcOk) rc = rcWriteFailed();
  }
  vFreeCnt(oObj->oSingleton->oMalloc, pvBuf);
  vFile(&oIn);
  if (rc == kRcOk) rc = rcOpenScriptFile(oObj->szPath, &oObj->oFile, &oObj->iBytes);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDeferredText(cDeferredText** oObj) {
  if (oObj == nullptr || *oObj == nullptr) return;
  cDeferredText* o = *oObj;
  *oObj = nullptr;
  vFile(&o->oFile);
  if (o->bCreated) rcUnlink(o->szPath);
  vFreeRecord(&o);
}
