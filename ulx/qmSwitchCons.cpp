/*
** qmSwitchCons: the functions consdisable and consenable. Both bring the
** constraint copy APLDDT03 up to date with the source schema, then run one
** PL/SQL block (qmSwitchConsSql.h) that switches the triggers and
** constraints on the server and reports its counts through dbms_output,
** which the connection prints at its close when SERVEROUTPUT is set.
** consenable first checks its rights on EXCEPTIONS and locks it, so two
** runs on one database do not mix their exception rows.
**
** Used by the driver (ulxFuncs.h). Runs on the main thread.
*/
#include <cassert>
#include <cstdio>
#include <string>

#include "qmLibs/cBind.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulxSql/qmSwitchConsSql.h"
#include "ulx/ulxFuncs.h"

namespace {

// Refreshes APLDDT03 from all constraints of the source schema (the merge
// is skipped after an interruption).
rc_t rcRefreshAplddT03(cOciSvc* oOciSvc) {
  cAplddSnap* oLhs = nullptr;
  cAplddSnap* oRhs = nullptr;
  rc_t rc = rcAplddT03(&oLhs, oOciSvc, "Z");
  if (rc == 0) rc = rcAplddT03(&oRhs, oOciSvc, "A");
  if (rc == 0 && oOciSvc->oSingleton->iContinueFlag.load() == 1) rc = rcPushAndPullAplddT03(oLhs, oRhs);
  vAplddSnap(&oRhs);
  vAplddSnap(&oLhs);
  if (rc != 0) QM_ABEND();
  return rc;
}

// Runs one switching block with :b_src_user bound.
rc_t rcRunBlock(cOciSvc* oOciSvc, const char* szLabel, const char* szBlock) {
  char szSrcUser[31];
  snprintf(szSrcUser, sizeof szSrcUser, "%s", oOciSvc->szSrcUser);
  cBind* oBind = pNewBind(oOciSvc);
  if (oBind == nullptr) {
    QM_ABEND();
    return kRcNoMemory;
  }
  rc_t rc = rcBindText(oBind, ":b_src_user", szSrcUser, sizeof szSrcUser, 0, nullptr);
  if (rc != 0) {
    vBind(&oBind);
    QM_ABEND();
    return rc;
  }
  rc = rcRunWorkStmt(oOciSvc, szLabel, oBind, iExecute, 0, nullptr, nullptr, "%s", szBlock);
  vBind(&oBind);
  if (rc != 0) QM_ABEND();
  return rc;
}

// SELECT, INSERT and DELETE on EXCEPTIONS of the connected user, or the
// hint how to create it.
rc_t rcCheckExceptions(cOciSvc* oOciSvc) {
  int32_t bAll = 0;
  rc_t rc = rcCheckWorkTablePrivs(oOciSvc, "EXCEPTIONS", 0, &bAll);
  if (rc != 0 || !bAll) {
    fprintf(vEnsureOut(), "%s",
            "SQL*Plus を使って所有者名で接続し下記コマンドを実行してください。\n@?/rdbms/admin/utlexcpt\n"
            "grant select,insert,update,delete on exceptions to public;\n"
            "create or replace public synonym exceptions for exceptions;\n");
    fflush(gOut);
    return rc != 0 ? rc : kRcNoPrivilege;
  }
  return 0;
}

}  // namespace

rc_t rcConsDisable(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr);
  rc_t rc = rcRefreshAplddT03(oOciSvc);
  if (rc == 0) rc = rcRunBlock(oOciSvc, "整合性制約の無効化", ulx::kszConsDisableBlock);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcConsEnable(cOciSvc* oOciSvc) {
  assert(oOciSvc != nullptr);
  rc_t rc = rcRefreshAplddT03(oOciSvc);
  if (rc == 0) rc = rcCheckExceptions(oOciSvc);
  if (rc == 0) rc = rcGetTableLockWithMaxRetry(oOciSvc, oOciSvc->szUser, "EXCEPTIONS", "in share mode nowait", 0);
  if (rc == 0) {
    // the block is a format: "%%type" stands for "%type"
    std::string sBlock;
    for (const char* p = ulx::kszConsEnableBlockFmt; *p; p++) {
      sBlock += *p;
      if (p[0] == '%' && p[1] == '%') p++;
    }
    rc = rcRunBlock(oOciSvc, "整合性制約の有効化", sBlock.c_str());
  }
  if (rc != 0) QM_ABEND();
  return rc;
}

