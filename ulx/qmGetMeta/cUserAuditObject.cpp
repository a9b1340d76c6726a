/*
** cUserAuditObject: the audit trail of the schema's objects; see
** cUserAuditObject.h.
*/
#include "ulx/qmGetMeta/cUserAuditObject.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// The statement cuts os_username and userhost to 29 and 41 bytes; their
// fields keep one byte more for the terminator.
struct tTrailRow {
  int32_t iTypeIdx;
  char szOName[31];
  sb2 iONameInd;
  char szTimestamp[20];
  uint32_t iSessionId;
  uint32_t iEntryId;
  char szActionName[29];
  char szObjName[31];
  sb2 iObjNameInd;
  int32_t iReturnCode;
  char szUserName[31];
  char szPrivUsed[49];
  sb2 iPrivUsedInd;
  char szOsUserName[30];
  sb2 iOsUserNameInd;
  char szUserHost[42];
  sb2 iUserHostInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTrailRow, iTypeIdx, SQLT_INT),
    QM_DICT_COL_IND(tTrailRow, szOName, SQLT_STR, iONameInd),
    QM_DICT_COL(tTrailRow, szTimestamp, SQLT_STR),
    QM_DICT_COL(tTrailRow, iSessionId, SQLT_UIN),
    QM_DICT_COL(tTrailRow, iEntryId, SQLT_UIN),
    QM_DICT_COL(tTrailRow, szActionName, SQLT_STR),
    QM_DICT_COL_IND(tTrailRow, szObjName, SQLT_STR, iObjNameInd),
    QM_DICT_COL(tTrailRow, iReturnCode, SQLT_INT),
    QM_DICT_COL(tTrailRow, szUserName, SQLT_STR),
    QM_DICT_COL_IND(tTrailRow, szPrivUsed, SQLT_STR, iPrivUsedInd),
    QM_DICT_COL_IND(tTrailRow, szOsUserName, SQLT_STR, iOsUserNameInd),
    QM_DICT_COL_IND(tTrailRow, szUserHost, SQLT_STR, iUserHostInd),
};

// Object name, kind, time, session and entry: a total order (a session
// numbers its entries). The name leads so that one object's rows are found
// by halving; the writer takes one kind per call.
int iCmpAuditObject(const void* a, const void* b) {
  const tTrailRow* l = static_cast<const tTrailRow*>(a);
  const tTrailRow* r = static_cast<const tTrailRow*>(b);
  if (int d = strcmp(l->szOName, r->szOName)) return d;
  if (l->iTypeIdx != r->iTypeIdx) return l->iTypeIdx < r->iTypeIdx ? -1 : 1;
  if (int d = strcmp(l->szTimestamp, r->szTimestamp)) return d;
  if (l->iSessionId != r->iSessionId) return l->iSessionId < r->iSessionId ? -1 : 1;
  return l->iEntryId < r->iEntryId ? -1 : l->iEntryId > r->iEntryId ? 1 : 0;
}

int iRowOfObject(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTrailRow*>(rRow)->szOName);
}

const tDictSpec kSpec = {"rcUserAuditObject", "オブジェクト監査証跡", sizeof(tTrailRow), kCols, 12, iCmpAuditObject,
                         0, nullptr};

const char kSql[] =
    "select decode(substr(t1.action_name, instr(t1.action_name,' ')+1) , 'DATABASE LINK', 1 , 'SEQUENCE', 2 , "
    "'CLUSTER', 3 , 'TABLE', 4 , 'INDEX', 4 , 'TRIGGER', 4 , 'MATERIALIZED VIEW', 6 , 'VIEW', 7 , 'TYPE', 8 , "
    "'PACKAGE', 8 , 'FUNCTION', 9 , 'PROCEDURE', 9 , 'TYPE BODY', 10 , 'PACKAGE BODY', 10 , 'SYNONYM', 15 , 20 ) "
    "as type_idx , nvl(t1.new_name, t1.obj_name) as oname , to_char(t1.timestamp, 'yyyy-mm-dd hh24:mi:ss') as "
    "timestamp , t1.sessionid , t1.entryid , t1.action_name , t1.obj_name , t1.returncode , t1.username , "
    "t1.priv_used , substrb(t1.os_username,1,%d) as os_username , substrb(nvl(t1.userhost,t1.terminal),1,%d) as "
    "userhost from %s_audit_object t1 where t1.owner = :b_src_user and t1.timestamp > trunc(sysdate) - :b_numdays ";

// A text of a trail line inside a comment: "*/" as "* /", CR and LF as
// blanks. szOut holds at least twice the text's length plus one.
const char* szInComment(const char* szText, char* szOut) {
  char* p = szOut;
  for (const char* s = szText; *s != '\0'; s++) {
    if (*s == '\r' || *s == '\n') {
      *p++ = ' ';
    } else if (*s == '*' && s[1] == '/') {
      *p++ = '*';
      *p++ = ' ';
    } else {
      *p++ = *s;
    }
  }
  *p = '\0';
  return szOut;
}

}  // namespace

struct cUserAuditObject {
  cDictModule rBase;
  int32_t iNumDays;  // bound as :b_numdays
  int32_t iRunType;  // the kind the running writer takes, -1 before its first row
};

rc_t rcUserAuditObject(cUserAuditObject** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs,
                       const char* szNumDays) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk && szNumDays != nullptr &&
      bDictWarnUserViewOnly(&(*oNew)->rBase, iDbaPrivs != 0, "DBA_AUDIT_OBJECT", "オブジェクト監査証跡", "\n")) {
    // USER_AUDIT_OBJECT shows only the connected user's trail: none read.
  } else if (rc == kRcOk && szNumDays != nullptr) {
    cUserAuditObject* o = *oNew;
    o->iNumDays = static_cast<int32_t>(strtol(szNumDays, nullptr, 10));
    const tDictBind aBinds[] = {{":b_numdays", &o->iNumDays, sizeof o->iNumDays, SQLT_INT, nullptr}};
    rc = rcDictQuery(&o->rBase, aBinds, 1, false, kSql, 29, 41, iDbaPrivs != 0 ? "dba" : "user");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

bool bOfRunType(void* oCtx, const void* rRow) {
  cUserAuditObject* o = static_cast<cUserAuditObject*>(oCtx);
  const tTrailRow* r = static_cast<const tTrailRow*>(rRow);
  if (o->iRunType < 0) o->iRunType = r->iTypeIdx;
  return r->iTypeIdx == o->iRunType;
}

rc_t rcWriteTrail(void* oCtx, void* rRow, uint32_t i) {
  cUserAuditObject* o = static_cast<cUserAuditObject*>(oCtx);
  cFile* f = *o->rBase.pFp;
  const tTrailRow* r = static_cast<const tTrailRow*>(rRow);
  rc_t rc = kRcOk;
  if (i == 0) rc = rcMetaPuts(f, "/*\r\nThe audit trails of the target actions.\r\n");
  char a[2 * sizeof r->szTimestamp], b[2 * sizeof r->szActionName], c[2 * sizeof r->szObjName],
      d[2 * sizeof r->szOsUserName], e[2 * sizeof r->szUserHost], g[2 * sizeof r->szUserName],
      h[2 * sizeof r->szPrivUsed];
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%s, %u, %u, %s, %s, %s, %s, %s, %d, %s\r\n", szInComment(r->szTimestamp, a), r->iSessionId,
                      r->iEntryId, szInComment(r->szActionName, b), szInComment(r->szObjName, c),
                      szInComment(r->szOsUserName, d), szInComment(r->szUserHost, e), szInComment(r->szUserName, g),
                      r->iReturnCode, szInComment(r->szPrivUsed, h));
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptUserAuditObject(cUserAuditObject* oObj, const char* szObjectName) {
  assert(oObj != nullptr && "oObj");
  assert(szObjectName != nullptr && szObjectName[0] != '\0' && "szObjectName");
  oObj->iRunType = -1;
  uint32_t n = 0;
  rc_t rc =
      rcDictKeyRun(&oObj->rBase, szObjectName, iRowOfObject, true, oObj, rcWriteTrail, &n, bOfRunType);
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, "*/\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserAuditObject(cUserAuditObject** oObj) { vDictDelete(oObj); }
