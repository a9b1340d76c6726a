/*
** Stream locators (see cStreamLocator.h): parsing "scheme:[//]body" once,
** then at each open filling the body's brace groups from the place-holder
** table and starting a child process or opening a named pipe with the
** result.
*/
#include "qmLibs/cStreamLocator.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmWin32.h"

namespace {

const char kErr[] = "Error -";

// Sorted by name (byte order), as the lookup needs.
const tStreamScheme kSchemes[] = {
    {"ftp:", kStreamKindNone},
    {"hdfs:", kStreamKindNone},
    {"http:", kStreamKindNone},
    {"https:", kStreamKindNone},
    {"ipc_pipe:", kStreamKindProcess},
    {"named_pipe:", kStreamKindNamedPipe},
    {"telnet:", kStreamKindNone},
};

int iCmpScheme(const void* a, const void* b) {
  return iCmpString(static_cast<const char*>(a), static_cast<const tStreamScheme*>(b)->szName);
}

// A counted copy of a text (an absent text becomes empty).
rc_t rcCopyText(cStreamLocator* o, const char* sz, char** pszNew) {
  size_t n = sz != nullptr ? strlen(sz) : 0;
  *pszNew = static_cast<char*>(pvMallocCnt(o->oMalloc, n + 1));
  if (*pszNew == nullptr) return rcNoMemory(o->oSingleton);
  if (n > 0) memcpy(*pszNew, sz, n);
  return 0;
}

rc_t rcAddPlaceHolder(cStreamLocator* o, const char* szKey, const char* szValue) {
  void* pvRow = nullptr;
  rc_t rc = rcAddNumBulkNeeded(o->oPlaceHolders, 1, &pvRow);
  if (rc != 0) return rc;
  tStreamPlaceHolder* r = static_cast<tStreamPlaceHolder*>(pvRow);
  memset(r, 0, sizeof *r);
  size_t n = strlen(szKey);
  assert(n < sizeof r->szKey);
  memcpy(r->szKey, szKey, n);
  r->szValue = szValue;
  vAddNumRowsVector(o->oPlaceHolders, 1);
  return 0;
}

rc_t rcAddOption(cStreamLocator* o, const char* szKey, tStreamOptFnc rcConv) {
  void* pvRow = nullptr;
  rc_t rc = rcAddNumBulkNeeded(o->oOptions, 1, &pvRow);
  if (rc != 0) return rc;
  tStreamOption* r = static_cast<tStreamOption*>(pvRow);
  memset(r, 0, sizeof *r);
  memcpy(r->szKey, szKey, 2);
  r->rcConv = rcConv;
  vAddNumRowsVector(o->oOptions, 1);
  return 0;
}

tStreamPlaceHolder* rFindPlaceHolder(cStreamLocator* o, const char* szKey) {
  return static_cast<tStreamPlaceHolder*>(lpSearchVector(o->oPlaceHolders, iCmpString, szKey));
}

// The text of group i as a terminated key (the group fits: checked at
// creation).
void vGroupKey(const cStreamLocator* o, uint32_t i, char* szKey) {
  const tStreamGroup& g = o->aGroups[i];
  memcpy(szKey, o->szBody + g.iPos, g.iLen);
  szKey[g.iLen] = '\0';
}

// Scheme, "//" and the body (steps 3 to 5 of creation).
rc_t rcParseScheme(cStreamLocator* o) {
  const char* sz = o->szStreamLocator;
  uint32_t n = o->iStreamLocator;
  const char* pColon = static_cast<const char*>(memchr(sz, ':', n));
  if (pColon == nullptr) {
    iPrintSafeConsole(o->oSingleton, "%s スキーム名を識別できません。%.*s\n", kErr,
                      static_cast<int>(n), sz);
    return kRcIndexRange;
  }
  uint32_t iScheme = static_cast<uint32_t>(pColon - sz) + 1;
  char szScheme[kStreamMaxScheme + 1];
  if (iScheme <= kStreamMaxScheme) {
    memcpy(szScheme, sz, iScheme);
    szScheme[iScheme] = '\0';
    o->rScheme = rFindStreamScheme(szScheme);
  }
  if (o->rScheme == nullptr || o->rScheme->iKind == kStreamKindNone) {
    o->rScheme = nullptr;
    iPrintSafeConsole(o->oSingleton, "%s 指定したスキーム名はサポートされていません。%.*s\n", kErr,
                      static_cast<int>(iScheme), sz);
    return kRcIndexRange;
  }
  uint32_t iPos = iScheme;
  if (n - iPos >= 2 && sz[iPos] == '/' && sz[iPos + 1] == '/') iPos += 2;
  o->iBody = static_cast<uint32_t>(strnlen(sz + iPos, n - iPos));
  o->szBody = static_cast<char*>(pvMallocCnt(o->oMalloc, o->iBody + 1));
  if (o->szBody == nullptr) return rcNoMemory(o->oSingleton);
  memcpy(o->szBody, sz + iPos, o->iBody);
  return 0;
}

// Pairs the braces from left to right and records the groups (step 6).
rc_t rcFindGroups(cStreamLocator* o) {
  bool bOpen = false;
  bool bPaired = true;
  uint32_t iPairs = 0;
  uint32_t iStart = 0;
  for (uint32_t i = 0; i < o->iBody && bPaired; i++) {
    char c = o->szBody[i];
    if (c == '{') {
      if (bOpen) bPaired = false;
      bOpen = true;
      iStart = i;
    } else if (c == '}') {
      if (!bOpen) bPaired = false;
      bOpen = false;
      if (bPaired && iPairs < kStreamMaxGroups) {
        o->aGroups[iPairs].iPos = iStart;
        o->aGroups[iPairs].iLen = i - iStart + 1;
      }
      iPairs++;
    }
  }
  if (!bPaired || bOpen) {
    iPrintSafeConsole(o->oSingleton, "%s 括弧記号:%c%c がペアで使われていません。%s\n", kErr, '{',
                      '}', o->szBody);
    return kRcUnterminated;
  }
  if (iPairs > kStreamMaxGroups) {
    iPrintSafeConsole(o->oSingleton,
                      "%s 使用されている括弧記号:%c%c のペアの数が上限値:%d を超えました。%s\n", kErr,
                      '{', '}', kStreamMaxGroups + 1, o->szBody);
    return kRcNestingTooDeep;
  }
  o->iNumGroups = iPairs;
  return 0;
}

// Evaluates the option groups and adds each as a place holder with a value
// of its own (step 7), so two groups of one letter keep their own values.
rc_t rcEvalOptions(cStreamLocator* o) {
  for (uint32_t i = 0; i < o->iNumGroups; i++) {
    const tStreamGroup& g = o->aGroups[i];
    if (g.iLen > kStreamKeySize - 1) {
      rcOverrun(o->oSingleton, kStreamKeySize - 1);
      return kRcOverrun;
    }
    char szKey[kStreamKeySize];
    vGroupKey(o, i, szKey);
    if (g.iLen < 4) continue;  // "{X=}" is the shortest option group
    char szOpt[3] = {szKey[1], szKey[2], '\0'};
    tStreamOption* rOpt =
        static_cast<tStreamOption*>(lpSearchVector(o->oOptions, iCmpString, szOpt));
    if (rOpt == nullptr) continue;
    if (rFindPlaceHolder(o, szKey) != nullptr) continue;  // the same group again
    char szArg[kStreamOptArgSize];
    uint32_t iArg = g.iLen - 4;
    if (iArg >= sizeof szArg) {
      rcOverrun(o->oSingleton, static_cast<int>(sizeof szArg - 1));
      return kRcOverrun;
    }
    memcpy(szArg, szKey + 3, iArg);
    szArg[iArg] = '\0';
    rc_t rc = rOpt->rcConv(szArg, sizeof o->aszOptValues[i], o->aszOptValues[i]);
    if (rc != 0) return rc;
    memcpy(rOpt->szValue, o->aszOptValues[i], sizeof rOpt->szValue);
    if ((rc = rcAddPlaceHolder(o, szKey, o->aszOptValues[i])) != 0) return rc;
    // Lookups of the next groups need the table in order.
    vSortVector(o->oPlaceHolders, iCmpString);
  }
  return 0;
}

// Every group must name a place holder: an unknown one would otherwise
// reach the command line or the pipe name unnoticed.
rc_t rcCheckGroups(cStreamLocator* o) {
  for (uint32_t i = 0; i < o->iNumGroups; i++) {
    char szKey[kStreamKeySize];
    vGroupKey(o, i, szKey);
    if (rFindPlaceHolder(o, szKey) == nullptr) {
      iPrintSafeConsole(o->oSingleton,
                        "%s 括弧記号:%c%c で囲まれた %s はプレースホルダとして定義されていません。%s\n",
                        kErr, '{', '}', szKey, o->szBody);
      return kRcBadChoice;
    }
  }
  return 0;
}

// Sets the value of one place holder of the table.
rc_t rcParseForPlaceHolder(cStreamLocator* o, const char* szKey, const char* szValue) {
  tStreamPlaceHolder* r = rFindPlaceHolder(o, szKey);
  if (r == nullptr) return kRcUnterminated;
  r->szValue = szValue;
  return 0;
}

rc_t rcMakeNamedPipe(cFile** oNew, uint64_t* piBytes, const char* szFormat, ...)
    QM_PRINTF(3, 4);
rc_t rcMakeNamedPipe(cFile** oNew, uint64_t* piBytes, const char* szFormat, ...) {
  va_list ap;
  va_start(ap, szFormat);
  rc_t rc = rcMakeFileNamedPipeVa(oNew, piBytes, szFormat, ap);
  va_end(ap);
  return rc;
}

// The body of an open, under the lock.
rc_t rcLocalOpenStreamLocator(cFile** oNew, cStreamLocator* o, const char* szName,
                              const char* szExt, uint64_t* piBytes, uint32_t* pExitCode) {
  rc_t rc = rcParseForPlaceHolder(o, "{C}", szName != nullptr ? szName : o->szDefName);
  if (rc == 0) rc = rcParseForPlaceHolder(o, "{X}", szExt != nullptr ? szExt : "na");
  // Values of the groups, left to right.
  size_t iNeed = o->iBody + 1;
  for (uint32_t i = 0; rc == 0 && i < o->iNumGroups; i++) {
    char szKey[kStreamKeySize];
    vGroupKey(o, i, szKey);
    tStreamPlaceHolder* r = rFindPlaceHolder(o, szKey);
    if (r == nullptr) {
      rc = kRcUnterminated;
      break;
    }
    o->aszArgs[i] = r->szValue != nullptr ? r->szValue : "";
    iNeed += strlen(o->aszArgs[i]);
  }
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  if (iNeed > o->iFormatted) {
    void* pv = pvReallocCnt(o->oMalloc, o->szFormatted, iNeed);
    if (pv == nullptr) {
      rc = rcNoMemory(o->oSingleton);
      QM_ABEND();
      return rc;
    }
    o->szFormatted = static_cast<char*>(pv);
    o->iFormatted = static_cast<uint32_t>(iNeed);
  }
  // The body with each group replaced by its value.
  char* p = o->szFormatted;
  uint32_t iFrom = 0;
  for (uint32_t i = 0; i < o->iNumGroups; i++) {
    const tStreamGroup& g = o->aGroups[i];
    memcpy(p, o->szBody + iFrom, g.iPos - iFrom);
    p += g.iPos - iFrom;
    size_t n = strlen(o->aszArgs[i]);
    memcpy(p, o->aszArgs[i], n);
    p += n;
    iFrom = g.iPos + g.iLen;
  }
  memcpy(p, o->szBody + iFrom, o->iBody - iFrom);
  p += o->iBody - iFrom;
  *p = '\0';

  if (o->rScheme->iKind == kStreamKindProcess) {
    *pExitCode = kStillActive;
    rc = rcMakeFileLocProcList(oNew, piBytes, nullptr, 0, pExitCode, o->oStdoutLog,
                               o->oStderrLog, o->oThrPool, o->szMask, 0, "%s", o->szFormatted);
  } else {
    *pExitCode = 0;
    rc = rcMakeNamedPipe(oNew, piBytes, "%s", o->szFormatted);
  }
  if (rc != 0) {
    vFile(oNew);
    QM_ABEND();
  }
  return rc;
}

}  // namespace

const tStreamScheme* rFindStreamScheme(const char* szScheme) {
  assert(szScheme != nullptr);
  return static_cast<const tStreamScheme*>(bsearch(szScheme, kSchemes,
                                                   sizeof kSchemes / sizeof kSchemes[0],
                                                   sizeof kSchemes[0], iCmpScheme));
}

rc_t rcStreamLocator(cStreamLocator** oNew, const char* szStreamLocator, uint32_t iStreamLocator,
                     cFile* oStdoutLog, cFile* oStderrLog, cPool* oThrPool, const char* szO,
                     const char* szA, const char* szT, const char* szP, uint32_t bP,
                     const char* szC, const char* szI) {
  assert(oNew != nullptr);
  assert(szStreamLocator != nullptr && "szStreamLocator");
  assert(iStreamLocator != 0 && "iStreamLocator");
  rc_t rc = rcNewRecord(oNew);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  cStreamLocator* o = *oNew;
  o->szStreamLocator = szStreamLocator;
  o->iStreamLocator = iStreamLocator;
  o->oStdoutLog = oStdoutLog;
  o->oStderrLog = oStderrLog;
  o->oThrPool = oThrPool;
  if ((rc = rcCriticalSection(&o->oLock)) != 0) goto done;
  if ((rc = rcCopyText(o, szO, &o->aszCreator[0])) != 0 ||
      (rc = rcCopyText(o, szA, &o->aszCreator[1])) != 0 ||
      (rc = rcCopyText(o, szT, &o->aszCreator[2])) != 0 ||
      (rc = rcCopyText(o, bP != 0 ? szP : "np", &o->aszCreator[3])) != 0 ||
      (rc = rcCopyText(o, szI, &o->szMask)) != 0 || (rc = rcCopyText(o, szC, &o->szDefName)) != 0) {
    goto done;
  }

  if ((rc = rcVector(&o->oPlaceHolders, sizeof(tStreamPlaceHolder), 16, 0)) != 0 ||
      (rc = rcVector(&o->oOptions, sizeof(tStreamOption), 3, 0)) != 0) {
    goto done;
  }
  if ((rc = rcAddPlaceHolder(o, "{O}", o->aszCreator[0])) != 0 ||
      (rc = rcAddPlaceHolder(o, "{T}", o->aszCreator[2])) != 0 ||
      (rc = rcAddPlaceHolder(o, "{P}", o->aszCreator[3])) != 0 ||
      (rc = rcAddPlaceHolder(o, "{C}", o->szDefName)) != 0 ||
      (rc = rcAddPlaceHolder(o, "{A}", o->aszCreator[1])) != 0 ||
      (rc = rcAddPlaceHolder(o, "{I}", o->szMask)) != 0 ||
      (rc = rcAddPlaceHolder(o, "{X}", "na")) != 0) {
    goto done;
  }
  vSortVector(o->oPlaceHolders, iCmpString);
  if ((rc = rcAddOption(o, "D=", rcGetDataFormat)) != 0 ||
      (rc = rcAddOption(o, "E=", rcGetEnvirValue)) != 0 ||
      (rc = rcAddOption(o, "W=", rcGetTimeFormat)) != 0) {
    goto done;
  }
  vSortVector(o->oOptions, iCmpString);

  if ((rc = rcParseScheme(o)) != 0 || (rc = rcFindGroups(o)) != 0 ||
      (rc = rcEvalOptions(o)) != 0) {
    goto done;
  }
  vSortVector(o->oPlaceHolders, iCmpString);
  if ((rc = rcCheckGroups(o)) != 0) goto done;
  o->aszArgs = static_cast<const char**>(
      pvMallocCnt(o->oMalloc, kStreamNumArgs * sizeof(const char*)));
  if (o->aszArgs == nullptr) rc = rcNoMemory(o->oSingleton);

done:
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcOpenStreamLocator(cFile** oNew, cStreamLocator* oObj, const char* szName,
                         const char* szExt, uint64_t* piBytes, uint32_t* pExitCode) {
  assert(oNew != nullptr && "oNew");
  assert(oObj != nullptr && "oObj");
  assert(piBytes != nullptr && "piBytes");
  assert(pExitCode != nullptr && "pExitCode");
  *oNew = nullptr;
  vEnterCriticalSection(oObj->oLock);
  rc_t rc = rcLocalOpenStreamLocator(oNew, oObj, szName, szExt, piBytes, pExitCode);
  // The name and extension are the caller's: no pointer to them stays.
  rcParseForPlaceHolder(oObj, "{C}", oObj->szDefName);
  rcParseForPlaceHolder(oObj, "{X}", "na");
  vLeaveCriticalSection(oObj->oLock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcCloseStreamLocator(cStreamLocator* oObj, cFile** oFile, const uint32_t* pExitCode) {
  assert(oObj != nullptr && "oObj");
  assert(oFile != nullptr && "oFile");
  assert(pExitCode != nullptr && "pExitCode");
  if (*oFile == nullptr) return 0;
  char szDisplay[kMaxPath + 1];
  snprintf(szDisplay, sizeof szDisplay, "%s", lpGetFilename(*oFile));
  vFile(oFile);
  if (*pExitCode == 0) return 0;
  // A run that stops ends its children: their end is no failure to report.
  if (iGetContinueFlag(oObj->oSingleton) == 0) return kRcChildFailed;
  if (oObj->oThrPool == nullptr) {
    iPrintSafeConsole(oObj->oSingleton, "\n%s プロセス %s が異常終了しました。rc=%d (%s-%d)\n",
                      kErr, szDisplay, static_cast<int>(*pExitCode), __FILE__, __LINE__);
  }
  QM_ABEND();
  return kRcChildFailed;
}

void vStreamLocator(cStreamLocator** oObj) {
  assert(oObj != nullptr);
  cStreamLocator* o = *oObj;
  *oObj = nullptr;
  if (o == nullptr) return;
  vFreeCnt(o->oMalloc, o->szFormatted);
  vFreeCnt(o->oMalloc, o->aszArgs);
  vFreeCnt(o->oMalloc, o->szBody);
  for (char*& sz : o->aszCreator) vFreeCnt(o->oMalloc, sz);
  vFreeCnt(o->oMalloc, o->szMask);
  vFreeCnt(o->oMalloc, o->szDefName);
  vVector(&o->oPlaceHolders);
  vVector(&o->oOptions);
  vDeleteCriticalSection(&o->oLock);
  vFreeRecord(&o);
}
