/*
** cUserObjAuditOpts: the object audit options; see cUserObjAuditOpts.h.
*/
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tAuditOptRow {
  char szObjectName[31];
  char szObjectType[24];
  char aOpts[17][4];  // alt aud com del gra ind ins loc ren sel upd ref exe cre rea wri fbk
};

#define QM_OPT_COL(k, name) {offsetof(tAuditOptRow, aOpts) + 4u * (k), 4u, SQLT_STR, -1, name, false}
const tDictCol kCols[] = {
    QM_DICT_COL(tAuditOptRow, szObjectName, SQLT_STR), QM_DICT_COL(tAuditOptRow, szObjectType, SQLT_STR),
    QM_OPT_COL(0, "alt"),  QM_OPT_COL(1, "aud"),  QM_OPT_COL(2, "com"),  QM_OPT_COL(3, "del"),
    QM_OPT_COL(4, "gra"),  QM_OPT_COL(5, "ind"),  QM_OPT_COL(6, "ins"),  QM_OPT_COL(7, "loc"),
    QM_OPT_COL(8, "ren"),  QM_OPT_COL(9, "sel"),  QM_OPT_COL(10, "upd"), QM_OPT_COL(11, "ref"),
    QM_OPT_COL(12, "exe"), QM_OPT_COL(13, "cre"), QM_OPT_COL(14, "rea"), QM_OPT_COL(15, "wri"),
    QM_OPT_COL(16, "fbk"),
};
#undef QM_OPT_COL

// The word of each option in the audit statement; a null word marks an
// option without an object audit statement (written as a comment).
const struct {
  const char* szWord;
  bool bComment;
} kWords[17] = {
    {"alter", false},   {"audit", false},  {"comment", false}, {"delete", false}, {"grant", false},
    {"index", false},   {"insert", false}, {"lock", false},    {"rename", false}, {"select", false},
    {"update", false},  {"references", false}, {"execute", false}, {"create", true}, {"read", false},
    {"write", false},   {"flashback", false},
};

// Object name, then type: a total order (one row per object).
int iCmpAuditOptRow(const void* a, const void* b) {
  const tAuditOptRow* l = static_cast<const tAuditOptRow*>(a);
  const tAuditOptRow* r = static_cast<const tAuditOptRow*>(b);
  if (int d = strcmp(l->szObjectName, r->szObjectName)) return d;
  return strcmp(l->szObjectType, r->szObjectType);
}

int iRowOfObject(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tAuditOptRow*>(rRow)->szObjectName);
}

const tDictSpec kSpec = {"rcUserObjAuditOpts", "オブジェクト監査オプション", sizeof(tAuditOptRow), kCols, 19,
                         iCmpAuditOptRow, 0, nullptr};

const char kSql[] =
    "select object_name, object_type , alt, aud, com, del , gra, ind, ins, loc , ren, sel, upd, ref , exe, cre, rea, "
    "wri , %s from %s where %s = :b_src_user and (alt != '-/-' or aud != '-/-' or com != '-/-' or del != '-/-' or "
    "gra != '-/-' or ind != '-/-' or ins != '-/-' or loc != '-/-' or ren != '-/-' or sel != '-/-' or upd != '-/-' or "
    "ref != '-/-' or exe != '-/-' or cre != '-/-' or rea != '-/-' or wri != '-/-' %s)";

// The statements of one value, each line behind szLead ("" or "-- ").
rc_t rcPrtAuditLines(cFile* f, const char* szLead, const char* szName, const char* szWord, const char* szValue,
                     const char* q) {
  rc_t rc = kRcOk;
  size_t n = strlen(szValue);
  if (n > 0 && szValue[0] != '-')
    rc = rcMetaPrintf(f, "%saudit %s on %s%s%s %s whenever successful;\r\n", szLead, szWord, q, szName, q,
                      szValue[0] == 'S' ? "by session" : "by access");
  if (rc == kRcOk && n > 2 && szValue[2] != '-')
    rc = rcMetaPrintf(f, "%saudit %s on %s%s%s %s whenever not successful;\r\n", szLead, szWord, q, szName, q,
                      szValue[2] == 'S' ? "by session" : "by access");
  return rc;
}

}  // namespace

struct cUserObjAuditOpts {
  cDictModule rBase;
  const char* szName;  // the object of the running writer
};

rc_t rcUserObjAuditOpts(cUserObjAuditOpts** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && *pFp != nullptr && "pFp");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk && bDictWarnUserViewOnly(&(*oNew)->rBase, iDbaPrivs != 0, "DBA_OBJ_AUDIT_OPTS",
                                            "オブジェクト監査オプション", "\n")) {
    // USER_OBJ_AUDIT_OPTS shows only the connected user's objects: none read.
  } else if (rc == kRcOk) {
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false, kSql,
                     iCmpCompat(oOciSvc, "1001", 4) >= 0 ? "fbk" : "'-/-' as fbk",
                     iDbaPrivs != 0 ? "dba_obj_audit_opts" : "user_obj_audit_opts", iDbaPrivs != 0 ? "owner" : "user",
                     iCmpCompat(oOciSvc, "1001", 4) >= 0 ? "or fbk != '-/-' " : "");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcPrtObjAuditStmt(cFile* oFile, const char* szObjectName, const char* szActName, const char* szActAls,
                       const char* szQuote) {
  assert(oFile != nullptr && "oFile");
  assert(szObjectName != nullptr && "szObjectName");
  assert(szActName != nullptr && szActName[0] != '\0' && "szActName");
  assert(szActAls != nullptr && szActAls[0] != '\0' && "szActAls");
  assert(szQuote != nullptr && "szQuote");
  rc_t rc = rcPrtAuditLines(oFile, "", szObjectName, szActName, szActAls, szQuote);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

rc_t rcWriteOptions(void* oCtx, void* rRow, uint32_t i) {
  cUserObjAuditOpts* o = static_cast<cUserObjAuditOpts*>(oCtx);
  cFile* f = *o->rBase.pFp;
  const char* q = o->rBase.oOciSvc->szNmEncls;
  const tAuditOptRow* r = static_cast<const tAuditOptRow*>(rRow);
  rc_t rc = kRcOk;
  if (i == 0) rc = rcMetaPrintf(f, "noaudit all on %s%s%s;\r\n", q, o->szName, q);
  for (uint32_t k = 0; rc == kRcOk && k < 17; k++)
    rc = rcPrtAuditLines(f, kWords[k].bComment ? "-- " : "", o->szName, kWords[k].szWord, r->aOpts[k], q);
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptUserObjAuditOpts(cUserObjAuditOpts* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  oObj->szName = szTableName;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, oObj, rcWriteOptions);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserObjAuditOpts(cUserObjAuditOpts** oObj) { vDictDelete(oObj); }
