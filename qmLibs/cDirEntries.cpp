/*
** Directory entries that match a pattern and an extension (see
** cDirEntries.h).
*/
#include "qmLibs/cDirEntries.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/pfDir.h"
#include "platform/pfError.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmWin32.h"

namespace {

// Copies a name into a kMaxPath field; a longer one is refused with 15.
rc_t rcCopyName(char* szDst, const char* szSrc) {
  size_t n = strlen(szSrc);
  // n excludes the NUL, so the longest name accepted is kMaxPath - 1 bytes and the copy of n + 1
  // bytes just fits.
  if (n >= kMaxPath) {
    return rcLongFileName(nullptr, n, kMaxPath, szSrc);
  }
  memcpy(szDst, szSrc, n + 1);
  return kRcOk;
}

}  // namespace

// Checks that the directory exists, joins the search path, splits it again at its last slash and
// lists the matches into hFind. Finding nothing is a success with a null hFind. Failures after the
// record is made leave through one exit that frees it.
rc_t rcDirEntries(cDirEntries** oNew, const char* szDirName, const char* szQueryFileName,
                  const char* szExtNameSql) {
  assert(oNew != nullptr && szDirName != nullptr && szQueryFileName != nullptr &&
         szExtNameSql != nullptr && "arguments");
  assert(szDirName[0] != '\0' && "szDirName");
  *oNew = nullptr;
  // Locals are declared ahead of the first goto because C++ forbids a jump past an initialisation
  // into its scope.
  rc_t rc = kRcOk;
  char szCurDir[4096];
  char szSearch[kMaxPath];
  int iLen;
  const char* pSlash;
  std::string sDir, sPattern;
  // The parentheses zero the record, so hFind is null and vDirEntries can free it from the
  // earliest failure on.
  cDirEntries* o = new (std::nothrow) cDirEntries();
  if (o == nullptr) {
    rcNoMemory(nullptr);
    QM_ABEND();
    return kRcNoMemory;
  }
  if ((rc = rcCopyName(o->szDirName, szDirName)) != kRcOk ||
      (rc = rcCopyName(o->szQueryFileName, szQueryFileName)) != kRcOk ||
      (rc = rcCopyName(o->szExtNameSql, szExtNameSql)) != kRcOk) {
    goto fail;
  }
  o->iExtNameSql = strlen(o->szExtNameSql);

  // The current directory, for the messages.
  if (!pf::bGetCurrentDirectory(szCurDir, sizeof szCurDir)) {
    fprintf(vEnsureOut(), "Error - カレントディレクトリの取得でエラーが発生しました。\n");
    rc = rcChkWin32Api(true);
    goto fail;
  }
  // The directory itself must exist.
  if (!pf::bPathExists(o->szDirName)) {
    // A missing directory is reported here as an error, which keeps it apart from an existing one
    // without matches.
    fprintf(vEnsureOut(), "Error - FindFirstFile() でエラーが発生しました。\nカレント・ディレクトリ：%s\nサーチ対象パス：%s\n",
            szCurDir, o->szDirName);
    rc = rcChkWin32Api(true);
    goto fail;
  }
  iLen = o->iExtNameSql != 0
             ? snprintf(szSearch, sizeof szSearch, "%s%c%s.%s", o->szDirName, '/',
                        o->szQueryFileName, o->szExtNameSql)
             : snprintf(szSearch, sizeof szSearch, "%s%c%s", o->szDirName, '/', o->szQueryFileName);
  // Each part fitted its own field, but the joined path may still be too long. snprintf returns
  // the length it needed, so a result equal to the buffer size already means a cut text.
  if (iLen < 0 || static_cast<size_t>(iLen) >= sizeof szSearch) {
    rc = rcLongFileName(nullptr, static_cast<size_t>(iLen < 0 ? 0 : iLen), kMaxPath, o->szQueryFileName);
    goto fail;
  }
  // Wildcards apply to the last part of the search path only.
  pSlash = strrchr(szSearch, '/');
  // For directory "q", pattern "a*" and extension "sql" the search path is "q/a*.sql", split into
  // "q" and "a*.sql". A pattern "sub/a*" moves the split, giving "q/sub" and "a*.sql".
  sDir.assign(szSearch, static_cast<size_t>(pSlash - szSearch));
  sPattern.assign(pSlash + 1);
  o->hFind = new (std::nothrow) std::vector<std::string>();
  if (o->hFind == nullptr) {
    rcNoMemory(nullptr);
    rc = kRcNoMemory;
    goto fail;
  }
  if (!pf::bListDirectory(sDir.empty() ? "/" : sDir.c_str(), sPattern.c_str(), o->hFind)) {
    fprintf(vEnsureOut(), "Error - FindFirstFile() でエラーが発生しました。%s \n", szSearch);
    rc = rcChkWin32Api(true);
    goto fail;
  }
  if (o->hFind->empty()) {
    // An empty list is dropped so that null is the one sign for no matches, which
    // rcForEachDirEntries tests.
    delete o->hFind;
    o->hFind = nullptr;
  }
  *oNew = o;
  return kRcOk;

fail:
  fflush(vEnsureOut());
  QM_ABEND();
  vDirEntries(&o);
  // The fallback keeps a failed call from returning success when the system check itself reported
  // no error.
  return rc != kRcOk ? rc : kRcSysCall;
}

rc_t rcForEachDirEntries(cDirEntries* oObj, tDirEntryFnc fnAction, void* pvCtx) {
  assert(oObj != nullptr && fnAction != nullptr && "oObj, fnAction");
  if (oObj->hFind == nullptr) return kRcOk;
  // The index lives in the record, so the action can read its position through oObj. Each walk
  // starts again at 0, and a stopped one leaves iCurrent at the match that stopped it.
  for (oObj->iCurrent = 0; oObj->iCurrent < oObj->hFind->size(); ++oObj->iCurrent) {
    // The name points into hFind, so the action must not free the record or change the list while
    // it runs.
    rc_t rc = fnAction(pvCtx, oObj, (*oObj->hFind)[oObj->iCurrent].c_str());
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  return kRcOk;
}

void vDirEntries(cDirEntries** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  delete (*oObj)->hFind;
  delete *oObj;
  *oObj = nullptr;
}
