/*
** qmGetFkrb: the foreign-key rebuild script; see qmGetFkrb.h.
*/
#include "ulx/qmGetFkrb/qmGetFkrb.h"

#include <cassert>
#include <cstdio>

#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "qmLibs/qmWin32.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetFkrb/cOtherSchemaFKeys.h"
#include "ulx/qmGetFkrb/cSelectedTables.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace {

// Writes a script that adds foreign keys again in one pass over the tables and enables them in a
// second. A single tFkrbRun on the stack of rcGetFkrbWith carries the state through the steps:
// read the path, open the temporary script, refresh the work tables, load the dictionary modules,
// write both passes, free the modules, commit. Each step runs only while rc is kRcOk, and from the
// refresh on also only while the continue flag is set.
struct tFkrbRun {
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  tFkrbTableHook fnHook;
  char szPath[kMaxPath];  // FILEFKRB in the output directory
  cFileReplace* oReplace;  // the script, renamed over FILEFKRB when whole
  cFile* pFp;              // the current output (the script's, borrowed); modules receive its address
  uint64_t iFileBytes;
  cSelectedTables* oSelectedTables;
  cAllConsColumns* oAllConsColumnsKey;
  cAllConsColumns* oAllConsColumnsRef;
  cEffectiveKeyCons* oEffectiveKeyCons;
  cConsOfFKey* oConsOfFKey;
  cOtherSchemaFKeys* oOtherSchemaFKeys;
};

// An interruption clears this flag but leaves rc at kRcOk, so callers need both tests. rc is
// tested first, because oSingleton is set only once rcSingleton has succeeded.
bool bGoOn(const tFkrbRun* r) { return iGetContinueFlag(r->oSingleton) != 0; }

rc_t rcReadFkrbPaths(tFkrbRun* r) {
  const char* szFile = szEnv("FILEFKRB");
  if (szFile == nullptr || szFile[0] == '\0') {
    iPrintSafeConsole(r->oSingleton,
                      "%s 環境変数 FILEFKRB から外部キー再構成スクリプトファイル名が取得できませんでした。\r\n",
                      "Error -");
    return kRcEnvUnset;
  }
  rc_t rc = rcCheckScriptName(r->oSingleton, "FILEFKRB", szFile);
  if (rc != kRcOk) return rc;
  int n = snprintf(r->szPath, sizeof r->szPath, "%s%c%s", gOutputDir, '/', szFile);
  // snprintf returns the full length without the terminator, so n equal to kMaxPath already means
  // that the last character was cut off.
  if (n < 0 || n >= kMaxPath) {
    iPrintSafeConsole(r->oSingleton,
                      "%s ファイル名が長すぎます。現在の長さは %d です。半角文字 %d 字以内で指定して下さい。%s%c%s\n",
                      "Error -", n, static_cast<int>(kMaxPath) - 1, gOutputDir, '/', szFile);
    return kRcLongFileName;
  }
  return kRcOk;
}

rc_t rcOpenFkrbScript(tFkrbRun* r) {
  rc_t rc = rcFileReplace(&r->oReplace, r->szPath, kFileReplacePlain, &r->iFileBytes, 65536, &r->pFp);
  if (rc == kRcOk) iPrintSafeConsole(r->oSingleton, "外部キー再構成スクリプトを出力中です。%s\r\n", r->szPath);
  return rc;
}

// The selected tables and the constraint copy of them.
rc_t rcRefreshWorkTables(tFkrbRun* r) {
  cOciSvc* o = r->oOciSvc;
  int32_t iNumTabs = 0;
  rc_t rc = rcGetAplddt01(o, &iNumTabs);
  // An interruption here leaves APLDDT03 as it was and still returns kRcOk. The caller tests the
  // flag again before it makes the modules that read the copy.
  if (rc == kRcOk && bGoOn(r))
    rc = rcRefreshSnap(
        o, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, o, bCur ? "Z" : "B"); }, rcPushAndPullAplddT03);
  return rc;
}

rc_t rcMakeFkrbModules(tFkrbRun* r) {
  cOciSvc* o = r->oOciSvc;
  // The modules get the address of r->pFp, not the file itself, so r has to stay in place until
  // they are freed.
  cFile** pFp = &r->pFp;
  rc_t rc = rcSelectedTables(&r->oSelectedTables, o, pFp);
  // Both column modules come before their users: rcEffectiveKeyCons takes the first one,
  // rcConsOfFKey takes both.
  if (rc == kRcOk) rc = rcAllConsColumns(&r->oAllConsColumnsKey, o, pFp, rcGetFkrb, 1);
  if (rc == kRcOk) rc = rcAllConsColumns(&r->oAllConsColumnsRef, o, pFp, rcGetFkrb, 0);
  if (rc == kRcOk) rc = rcEffectiveKeyCons(&r->oEffectiveKeyCons, o, pFp, rcGetFkrb, r->oAllConsColumnsKey);
  if (rc == kRcOk)
    rc = rcConsOfFKey(&r->oConsOfFKey, o, pFp, rcGetFkrb, 0, r->oAllConsColumnsKey, r->oAllConsColumnsRef);
  // The keys of other schemas are not rebuilt: each is named in a warning.
  if (rc == kRcOk) rc = rcOtherSchemaFKeys(&r->oOtherSchemaFKeys, o, pFp);
  if (rc == kRcOk) vWarnOtherSchemaFKeys(r->oOtherSchemaFKeys);
  return rc;
}

// Frees in the reverse order of creation, so that a module goes before those it was given. It also
// runs after a failure, when the members not yet reached are still null from the initialisation of
// r.
void vFreeFkrbModules(tFkrbRun* r) {
  vOtherSchemaFKeys(&r->oOtherSchemaFKeys);
  vConsOfFKey(&r->oConsOfFKey);
  vEffectiveKeyCons(&r->oEffectiveKeyCons);
  vAllConsColumns(&r->oAllConsColumnsRef);
  vAllConsColumns(&r->oAllConsColumnsKey);
  vSelectedTables(&r->oSelectedTables);
}

// Pass 1 adds the foreign keys of each table, disabled; pass 2 enables
// those that were enabled. Ctrl-C stops before the next table.
rc_t rcWriteFkrbPasses(tFkrbRun* r) {
  cOciSvc* o = r->oOciSvc;
  uint32_t n = iSelectedTables(r->oSelectedTables);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < n && bGoOn(r); i++) {
    const char* szTable = szSelectedTable(r->oSelectedTables, i);
    // The statement is begun with its first clause: never an empty one.
    char szLead[96];
    // The fixed text takes 19 bytes and a name at most 30, which leaves 46 of the 96 for the two
    // enclosures together, next to the terminator.
    snprintf(szLead, sizeof szLead, "alter table %s%s%s add\r\n(", o->szNmEncls, szTable, o->szNmEncls);
    uint32_t iClauses = 0;
    rc = rcRptConsOfFKey(r->oConsOfFKey, szTable, 1, szLead, &iClauses);
    // szLead holds the opening parenthesis and goes out only with a first clause. With iClauses at
    // 0 nothing was opened, so nothing is closed.
    if (rc == kRcOk && iClauses != 0) rc = rcMetaPuts(r->pFp, ");\r\n");
    if (rc == kRcOk && r->fnHook != nullptr) r->fnHook(o, szTable, 1);
  }
  // The second pass starts only after the first has covered all tables: for DEPT and EMP the
  // script reads add DEPT, add EMP, enable DEPT, enable EMP. After an interruption in the first
  // pass this loop ends at its first test.
  for (uint32_t i = 0; rc == kRcOk && i < n && bGoOn(r); i++) {
    const char* szTable = szSelectedTable(r->oSelectedTables, i);
    rc = rcRptEffectiveKeyCons(r->oEffectiveKeyCons, szTable, "2");
    if (rc == kRcOk && r->fnHook != nullptr) r->fnHook(o, szTable, 2);
  }
  return rc;
}

}  // namespace

rc_t rcGetFkrbWith(cOciSvc* oOciSvc, tFkrbTableHook fnHook) {
  assert(oOciSvc != nullptr && "oOciSvc");
  tFkrbRun r{};
  r.oOciSvc = oOciSvc;
  r.fnHook = fnHook;
  uint32_t iLongTransit = 0;
  rc_t rc = rcSingleton(&r.oSingleton);
  if (rc == kRcOk) rc = rcReadFkrbPaths(&r);
  if (rc == kRcOk) rc = rcOpenFkrbScript(&r);
  if (rc == kRcOk) rc = rcGetLongExchgPolicy(&iLongTransit, nullptr);
  if (rc == kRcOk && bGoOn(&r)) rc = rcRefreshWorkTables(&r);
  if (rc == kRcOk && bGoOn(&r)) rc = rcMakeFkrbModules(&r);
  if (rc == kRcOk && bGoOn(&r)) rc = rcWriteFkrbPasses(&r);
  vFreeFkrbModules(&r);
  // Only a complete script replaces FILEFKRB; otherwise the temporary goes.
  if (rc == kRcOk && bGoOn(&r)) rc = rcCommitFileReplace(r.oReplace);
  // The file belongs to oReplace, which vFileReplace releases next; the borrowed pointer must not
  // outlive it.
  r.pFp = nullptr;
  vFileReplace(&r.oReplace);
  // rcFileReplace was given the address of iFileBytes, so the count is read after the file has
  // been dealt with. It is added for failed and interrupted runs too.
  oOciSvc->iOutBytes += static_cast<int64_t>(r.iFileBytes);
  if (rc != kRcOk) QM_ABEND_AS("rcGetFkrb");
  vSingleton(&r.oSingleton);
  return rc;
}

rc_t rcGetFkrb(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr && "oOciSvc");
  return rcGetFkrbWith(oOciSvc, nullptr);
}
