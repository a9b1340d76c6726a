/*
** The statement executor (see cExecStmt.h): reading the statement from its
** variable or file, shaping it by its first keyword, and the run on every
** pooled session.
*/
#include "qmLibs/cExecStmt.h"

#include <cstdlib>
#include <cstring>

#include "platform/pfUtf8.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"

namespace {

// The value begins with the letters of szKeyword, in any case.
bool bBeginsWith(const char* szText, const char* szKeyword) {
  return pf::iCompareNoCase(szText, szKeyword, strlen(szKeyword)) == 0;
}

// The last semicolon of the text, stepping over whole characters, or null.
const char* szLastSemicolon(const char* szText) {
  const char* pLast = nullptr;
  for (const char* p = szText; *p != '\0'; p += pf::iUtf8CharLen(p)) {
    if (*p == ';') pLast = p;
  }
  return pLast;
}

// Reads the file the value names into the record's text.
rc_t rcReadStmtFile(cExecStmt* o, const char* szVarName, const char* szDir) {
  char szPath[kMaxPath + 1];
  int n = szDir[0] != '\0' ? snprintf(szPath, sizeof szPath, "%s%c%s", szDir, '/', o->szStart)
                           : snprintf(szPath, sizeof szPath, "%s", o->szStart);
  rc_t rc = 0;
  if (n < 0 || static_cast<size_t>(n) >= sizeof szPath) {
    rc = rcLongFileName(o->oSingleton, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath, o->szStart);
  } else {
    uint32_t iData = 0;
    rc = rcReadRawFromFile(szPath, &o->szStmt, &iData);
    o->iStmt = static_cast<int32_t>(iData);
  }
  if (rc != 0) {
    iPrintSafeConsole(o->oSingleton, "%s 環境変数 %s に指定したファイル %s を確認してください\n",
                      "Error -", szVarName, o->szStart);
  }
  return rc;
}

}  // namespace

rc_t rcExecStmt(cExecStmt** oNew, const char* szVarName, const char* szDir, cOciSvc* oOciSvc,
                cPool* oSesPool) {
  assert(oNew != nullptr && "oNew");
  assert(szVarName != nullptr && "szVarName");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oSesPool != nullptr && "oSesPool");
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cExecStmt* o = *oNew;
  o->oOciSvc = oOciSvc;
  o->oSesPool = oSesPool;
  const char* szValue = szEnv(szVarName);
  if (szValue == nullptr) return 0;
  o->szStart = szValue + strspn(szValue, " \t\r\n");
  const char* pSemi = szLastSemicolon(o->szStart);
  if (pSemi == nullptr) {
    if ((rc = rcReadStmtFile(o, szVarName, szDir != nullptr ? szDir : "")) != 0) QM_ABEND();
    return rc;
  }
  const char* szPrefix = "";
  const char* szSuffix = "";
  const char* pFrom = o->szStart;
  int32_t iBody;
  if (bBeginsWith(pFrom, "BEGIN") || bBeginsWith(pFrom, "DECLARE")) {
    iBody = static_cast<int32_t>(pSemi - pFrom + 1);
  } else if (bBeginsWith(pFrom, "EXECUTE")) {
    szPrefix = "BEGIN";
    szSuffix = "END;";
    pFrom += strlen("EXECUTE");
    iBody = static_cast<int32_t>(pSemi - pFrom + 1);
  } else {
    iBody = static_cast<int32_t>(pSemi - pFrom);
  }
  int32_t iAlloc = static_cast<int32_t>(strlen(szPrefix)) + iBody + static_cast<int32_t>(strlen(szSuffix));
  rc = rcAllocCnt(o->oSingleton, static_cast<size_t>(iAlloc) + 1, 1, reinterpret_cast<void**>(&o->szStmt));
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  int iActual = snprintf(o->szStmt, static_cast<size_t>(iAlloc) + 1, "%s%.*s%s", szPrefix,
                         static_cast<int>(iBody), pFrom, szSuffix);
  assert(iActual == iAlloc && "iActual == iAlloc");
  (void)iActual;
  o->iStmt = iAlloc;
  return 0;
}

rc_t rcExecStmtOnSesPool(cExecStmt* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->szStmt == nullptr) return 0;
  tImmediateExecuteArgs rArgs = {oObj->oOciSvc, nullptr, nullptr, oObj->szStmt};
  rc_t rc = rcManipItemPool(oObj->oSesPool, rcImmediateExecute, &rArgs);
  if (rc != 0) QM_ABEND();
  return rc;
}

void vExecStmt(cExecStmt** oObj) {
  assert(oObj != nullptr);
  cExecStmt* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  vFreeCnt(o->oSingleton->oMalloc, o->szStmt);
  vFreeRecord(&o);
}
