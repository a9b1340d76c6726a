/*
** The privilege probe: one PL/SQL block run as an array execution over the
** listed (owner, object, privilege) entries (see cPrivsGiven.h).
*/
#include "qmLibs/cPrivsGiven.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cBind.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmLibs/qmCreate.h"

namespace {

const char kProbe[] =
    "begin if :b_table_schema = USER then select count(*) into :b_privs_given from user_objects "
    "where object_name = :b_table_name; else select count(*) into :b_privs_given from "
    "all_tab_privs where table_schema = :b_table_schema and table_name = :b_table_name and "
    "privilege = :b_privilege; end if; if :b_privs_given = 0 then select count(*) into "
    ":b_privs_given from all_objects where owner = :b_table_schema and owner != 'SYS' and "
    "object_name = :b_table_name; if :b_privs_given > 0 then if :b_privilege in "
    "('INSERT','SELECT','UPDATE','DELETE') then select count(*) into :b_privs_given from "
    "session_privs where privilege = :b_privilege || ' ANY TABLE'; elsif :b_privilege = 'EXECUTE' "
    "then select count(*) into :b_privs_given from session_privs where privilege = :b_privilege "
    "|| ' ANY PROCEDURE'; end if; end if; end if; end; ";

// A message under the console lock of the connection's process object.
void vPrint(const cOciSvc* oSvc, const char* szFmt, ...) QM_PRINTF(2, 3);
void vPrint(const cOciSvc* oSvc, const char* szFmt, ...) {
  va_list ap;
  va_start(ap, szFmt);
  iVPrintSafeConsole(oSvc != nullptr ? oSvc->oSingleton : nullptr, szFmt, ap);
  va_end(ap);
}

// Copies a name into its field, or refuses it (26) when it does not fit.
rc_t rcCopyName(const cOciSvc* oSvc, char* szDst, size_t iSize, const char* szSrc,
                const char* szWhat) {
  size_t n = strlen(szSrc);
  if (n >= iSize) {
    vPrintTooLong(oSvc != nullptr ? oSvc->oSingleton : nullptr, static_cast<int>(iSize - 1),
                  static_cast<int>(n), szWhat, static_cast<int>(n), szSrc);
    return kRcOverrun;
  }
  memcpy(szDst, szSrc, n + 1);
  return kRcOk;
}

}  // namespace

rc_t rcPrivsGiven(cPrivsGiven** oNew, cOciSvc* oOciSvc) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cPrivsGiven* o = *oNew;
  o->oOciSvc = oOciSvc;
  uint32_t iBulk = oOciSvc->iBulkSize;
  if (iBulk > kPrivsMaxBulk) iBulk = kPrivsMaxBulk;
  if (iBulk == 0) iBulk = 1;
  rc = rcVector(&o->oItems, sizeof(tPrivsGivenItem), iBulk, oOciSvc->iFeedback);
  if (rc != kRcOk) {
    vPrivsGiven(oNew);
    QM_ABEND();
    return rc;
  }
  return kRcOk;
}

rc_t rcAddPrivsGiven(cPrivsGiven* oObj, const char* szTableSchema, const char* szTableName,
                     const char* szPrivilege, uint32_t iRequired) {
  assert(oObj != nullptr && "oObj");
  assert(szTableSchema != nullptr && "szTableSchema");
  assert(szTableName != nullptr && "szTableName");
  assert(szPrivilege != nullptr && "szPrivilege");
  tPrivsGivenItem rItem;
  memset(&rItem, 0, sizeof rItem);
  rc_t rc = rcCopyName(oObj->oOciSvc, rItem.szTableSchema, sizeof rItem.szTableSchema, szTableSchema, "OWNER");
  if (rc == kRcOk) rc = rcCopyName(oObj->oOciSvc, rItem.szTableName, sizeof rItem.szTableName, szTableName, "OBJECT_NAME");
  if (rc == kRcOk) rc = rcCopyName(oObj->oOciSvc, rItem.szPrivilege, sizeof rItem.szPrivilege, szPrivilege, "PRIVILEGE");
  void* pvRow = nullptr;
  if (rc == kRcOk) rc = rcAddNumBulkNeeded(oObj->oItems, 1, &pvRow);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  rItem.iRequired = iRequired;
  memcpy(pvRow, &rItem, sizeof rItem);
  vAddNumRowsVector(oObj->oItems, 1);
  return kRcOk;
}

rc_t rcCheckPrivsGiven(cPrivsGiven* oObj, const char* szStmtTag, int32_t* bAllGiven) {
  assert(oObj != nullptr && "oObj");
  uint32_t n = iNumRowsVector(oObj->oItems);
  rc_t rc = kRcOk;
  // An empty list runs the block zero times.
  if (n > 0) {
    tPrivsGivenItem* r = static_cast<tPrivsGivenItem*>(lpGetRowVector(oObj->oItems, 0));
    const uint32_t iSkip = sizeof(tPrivsGivenItem);
    cBind* oBind = nullptr;
    cOciStmt* oStmt = nullptr;
    rc = rcBind(&oBind, oObj->oOciSvc->oOciErr);
    if (rc == kRcOk)
      rc = rcAddBindFull(oBind, ":b_table_schema", r->szTableSchema, sizeof r->szTableSchema,
                         SQLT_STR, nullptr, nullptr, nullptr, iSkip, 0);
    if (rc == kRcOk)
      rc = rcAddBindFull(oBind, ":b_table_name", r->szTableName, sizeof r->szTableName, SQLT_STR,
                         nullptr, nullptr, nullptr, iSkip, 0);
    if (rc == kRcOk)
      rc = rcAddBindFull(oBind, ":b_privilege", r->szPrivilege, sizeof r->szPrivilege, SQLT_STR,
                         nullptr, nullptr, nullptr, iSkip, 0);
    if (rc == kRcOk)
      rc = rcAddBindFull(oBind, ":b_privs_given", &r->iPrivsGiven, sizeof r->iPrivsGiven,
                         SQLT_INT, nullptr, nullptr, nullptr, iSkip, 0);
    if (rc == kRcOk)
      rc = rcOciStmtList(&oStmt,
                         {.oOciSvc = oObj->oOciSvc,
                          .szStmtTag = szStmtTag,
                          .oBind = oBind,
                          .oRowVector = oObj->oItems},
                         "%s", kProbe);
    vOciStmt(&oStmt);
    vBind(&oBind);
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  // Broken off by Ctrl-C, the probe left its counts unknown: the caller's
  // run ends as an interruption, never as a privilege missing.
  if (n > 0 && iGetContinueFlag(oObj->oOciSvc->oSingleton) == 0) {
    if (bAllGiven != nullptr) *bAllGiven = 0;
    return kRcOk;
  }
  int32_t bAll = 1;
  for (uint32_t i = 0; i < n; ++i) {
    const tPrivsGivenItem* r = static_cast<const tPrivsGivenItem*>(lpGetRowVector(oObj->oItems, i));
    if (r->iPrivsGiven != 0) continue;
    if (r->iRequired != 0) {
      vPrint(oObj->oOciSvc, "%s オブジェクトが見つからないか、必要な権限が割り当てられていません。\n所有者名：%s "
             "オブジェクト名：%s 権限：%s\n",
             "Error -", r->szTableSchema, r->szTableName, r->szPrivilege);
      QM_ABEND();
      return kRcNoPrivilege;
    }
    bAll = 0;
  }
  if (bAllGiven != nullptr) *bAllGiven = bAll;
  return kRcOk;
}

int32_t iGetPrivsGiven(const cPrivsGiven* oObj, uint32_t i) {
  assert(oObj != nullptr && "oObj");
  assert(i < iNumRowsVector(oObj->oItems) && "i");
  return static_cast<const tPrivsGivenItem*>(lpGetRowVector(oObj->oItems, i))->iPrivsGiven;
}

void vPrivsGiven(cPrivsGiven** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vVector(&(*oObj)->oItems);
  vFreeRecord(oObj);
}
