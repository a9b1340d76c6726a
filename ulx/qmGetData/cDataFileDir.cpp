/*
** Output directories and free space of the unload units (cDataFileDir.h).
*/
#include "ulx/qmGetData/cDataFileDir.h"

#include <cstdio>
#include <cstring>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "ulx/qmGetData/cC1021.h"

namespace {

enum { kDirRow = kMaxPath + 1 };

// rcCpyFnc: one list element into a 261-byte row.
rc_t rcCpyFnc(void* rRow, const char* szItem, uint32_t iItem) {
  if (iItem > kMaxPath) {
    vPrintTooLong(nullptr, kMaxPath, static_cast<int>(iItem), "szItemPath", static_cast<int>(iItem),
                  szItem);
    QM_ABEND();
    return kRcOverrun;
  }
  memcpy(rRow, szItem, iItem);
  static_cast<char*>(rRow)[iItem] = '\0';
  return kRcOk;
}

rc_t rcReadList(const char* szName, cVector** poList) {
  const char* szValue = szEnv(szName);
  if (szValue == nullptr) return kRcOk;
  rc_t rc = rcVector(poList, kDirRow, 10, 0);
  if (rc == kRcOk) rc = rcAddItemFromCsvVector(*poList, szValue, rcCpyFnc);
  return rc;
}

uint32_t iNumDirs(const cVector* v) { return v != nullptr ? iNumRowsVector(v) : 0; }
char* szDirAt(const cVector* v, uint32_t i) { return static_cast<char*>(lpGetRowVector(v, i)); }

rc_t rcOnRepeatPrintPathArray(cC1021* o, const char* szLabel, const char* szDir, uint32_t i) {
  rc_t rc = rcCheckDirectory(o->oSingleton, szLabel, szDir);
  uint64_t iFree = 0, iTotal = 0;
  if (rc == kRcOk) rc = rcGetDiskFreeSpaceEx(szDir, &iFree, &iTotal);
  if (rc == kRcOk) {
    iPrintSafeConsole(o->oSingleton, "%3u: [%s] %s\n", i, szHumanSize(static_cast<int64_t>(iFree)), szDir);
    if (o->rSet.iMinimumFreeSize > 0 && iFree < o->rSet.iMinimumFreeSize) {
      iPrintSafeConsole(o->oSingleton, "%s 空き領域サイズが十分ではありません。%s\n", "Error -", szDir);
      rc = kRcNoSpace;
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// Under the controller lock: the test and, when needed, the switch.
rc_t rcLocalTestOrSwitchDataFileDir(cC1021* o, char* szDir, char* szTested, int32_t* pbSwitched) {
  if (strncmp(szDir, szTested, kMaxPath) != 0) {
    *pbSwitched = 1;
    return kRcOk;
  }
  uint64_t iFree = 0, iTotal = 0;
  rc_t rc = rcGetDiskFreeSpaceEx(szTested, &iFree, &iTotal);
  if (rc != kRcOk || iFree >= o->rSet.iMinimumFreeSize) return rc;
  iPrintSafeConsole(o->oSingleton, "\n");
  if (o->bFirstShortage) {
    if (iNumDirs(o->oAltDirs) == 0) {
      iPrintSafeConsole(o->oSingleton, "%s 空き領域サイズが十分ではありません。%s\n", "Error -", szTested);
      QM_ABEND();
      return kRcNoSpace;
    }
    o->bFirstShortage = 0;
  }
  for (; o->iAltPos < iNumDirs(o->oAltDirs); ++o->iAltPos) {
    const char* szSpare = szDirAt(o->oAltDirs, o->iAltPos);
    uint64_t iSpare = 0;
    rc = rcGetDiskFreeSpaceEx(szSpare, &iSpare, &iTotal);
    if (rc != kRcOk) return rc;
    if (iSpare >= o->rSet.iMinimumFreeSize) {
      iPrintSafeConsole(o->oSingleton, "%s 出力先を切替えます。\n  from: [%s] %s\n", "Information -",
                        szHumanSize(static_cast<int64_t>(iFree)), szDir);
      iPrintSafeConsole(o->oSingleton, "    to: [%s] %s\n", szHumanSize(static_cast<int64_t>(iSpare)),
                        szSpare);
      snprintf(szTested, kMaxPath, "%s", szSpare);
      *pbSwitched = 1;
      return kRcOk;
    }
  }
  iPrintSafeConsole(o->oSingleton, "%s 領域あふれ時の代替出力先をすべて使い果たしました。\n", "Error -");
  QM_ABEND();
  return kRcNoSpace;
}

}  // namespace

rc_t rcReadDataFileDirs(cC1021* o) {
  assert(o != nullptr && "oC1021");
  o->bFirstShortage = 1;
  if (!o->rSet.bDiscrete || o->rSet.bEmbedColumnName) return kRcOk;
  rc_t rc = rcReadList("AUXILIARY_DEST", &o->oAuxDest);
  if (rc == kRcOk) rc = rcReadList("DFILE_ALT_DIRS", &o->oAltDirs);
  for (const cVector* v : {o->oAuxDest, o->oAltDirs}) {
    for (uint32_t i = 0; rc == kRcOk && i < iNumDirs(v); ++i) rc = rcCheckLongestPath(o->oSingleton, szDirAt(v, i), &o->rSet);
  }
  return rc;
}

void vFreeDataFileDirs(cC1021* o) {
  assert(o != nullptr && "oC1021");
  vVector(&o->oAuxDest);
  vVector(&o->oAltDirs);
}

rc_t rcPrintDataFileDirs(cC1021* o) {
  assert(o != nullptr && "oC1021");
  rc_t rc = kRcOk;
  const struct {
    const cVector* v;
    const char* szLabel;
  } kLists[] = {{o->oAuxDest, "環境変数 AUXILIARY_DEST "}, {o->oAltDirs, "環境変数 DFILE_ALT_DIRS "}};
  for (const auto& l : kLists) {
    for (uint32_t i = 0; rc == kRcOk && i < iNumDirs(l.v); ++i) {
      if (i == 0) iPrintSafeConsole(o->oSingleton, "%s %sが指定されました。\n", "Information -", l.szLabel);
      rc = rcOnRepeatPrintPathArray(o, l.szLabel, szDirAt(l.v, i), i);
    }
  }
  return rc;
}

void vNextDataFileDir(cC1021* o, char* szDir, uint32_t* piIndex) {
  assert(o != nullptr && szDir != nullptr && piIndex != nullptr && "arguments");
  const char* szFrom = o->szDataFileDir;
  if (iNumDirs(o->oAuxDest) > 0) {
    *piIndex = o->iAuxPos;
    szFrom = szDirAt(o->oAuxDest, o->iAuxPos);
    o->iAuxPos = (o->iAuxPos + 1) % iNumDirs(o->oAuxDest);
  }
  if (strncmp(szDir, szFrom, kMaxPath) != 0) snprintf(szDir, kMaxPath, "%s", szFrom);
}

void vSafeNextDataFileDir(cC1021* o, char* szDir, uint32_t* piIndex) {
  vEnterCriticalSection(o->oLock);
  vNextDataFileDir(o, szDir, piIndex);
  vLeaveCriticalSection(o->oLock);
}

rc_t rcTestOrSwitchDataFileDir(cC1021* o, char* szDir, uint32_t iIndex, int32_t* pbSwitched) {
  assert(o != nullptr && szDir != nullptr && pbSwitched != nullptr && "arguments");
  *pbSwitched = 0;
  if (o->rSet.iMinimumFreeSize == 0) return kRcOk;
  vEnterCriticalSection(o->oLock);
  char* szTested = iNumDirs(o->oAuxDest) > 0 ? szDirAt(o->oAuxDest, iIndex) : o->szDataFileDir;
  rc_t rc = rcLocalTestOrSwitchDataFileDir(o, szDir, szTested, pbSwitched);
  if (rc == kRcOk && *pbSwitched) snprintf(szDir, kMaxPath, "%s", szTested);
  vLeaveCriticalSection(o->oLock);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}
