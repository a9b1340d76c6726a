/*
** cConsOfFKey: the foreign-key clauses; see cConsOfFKey.h.
*/
#include "ulx/qmGetMeta/cConsOfFKey.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

struct tFKeyRow {
  char szTableName[31];
  char szConstraintName[31];
  char szROwner[31];
  char szRTableName[31];
  char szRConstraintName[31];
  char szDeleteRule[10];
  char szDeferrable[15];
  char szDeferred[10];
  char szValidated[14];
  char szGenerated[15];
  bool bInline;   // written inside its table's create statement
  bool bEnabled;  // created enabled: the key its table is partitioned by
};

const tDictCol kCols[] = {
    QM_DICT_COL(tFKeyRow, szTableName, SQLT_STR),     QM_DICT_COL(tFKeyRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tFKeyRow, szROwner, SQLT_STR),        QM_DICT_COL(tFKeyRow, szRTableName, SQLT_STR),
    QM_DICT_COL(tFKeyRow, szRConstraintName, SQLT_STR), QM_DICT_COL(tFKeyRow, szDeleteRule, SQLT_STR),
    QM_DICT_COL(tFKeyRow, szDeferrable, SQLT_STR),    QM_DICT_COL(tFKeyRow, szDeferred, SQLT_STR),
    QM_DICT_COL(tFKeyRow, szValidated, SQLT_STR),     QM_DICT_COL(tFKeyRow, szGenerated, SQLT_STR),
};

// Table, then constraint name: a total order (names are unique in a schema).
int iCmpTableConstraint(const void* a, const void* b) {
  const tFKeyRow* l = static_cast<const tFKeyRow*>(a);
  const tFKeyRow* r = static_cast<const tFKeyRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szConstraintName, r->szConstraintName);
}

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tFKeyRow*>(rRow)->szTableName);
}

// One key: table and constraint name.
struct tFKeyKey {
  const char* szTableName;
  const char* szConstraintName;
};
int iRowOfKey(const void* rKey, const void* rRow) {
  const tFKeyKey* k = static_cast<const tFKeyKey*>(rKey);
  const tFKeyRow* r = static_cast<const tFKeyRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szConstraintName, r->szConstraintName);
}

// No key is written yet; every key is created disabled until marked.
rc_t rcClearInline(cDictModule*, void* rRow) {
  static_cast<tFKeyRow*>(rRow)->bInline = false;
  static_cast<tFKeyRow*>(rRow)->bEnabled = false;
  return kRcOk;
}

const tDictSpec kSpec = {"rcConsOfFKey", "外部キー制約", sizeof(tFKeyRow), kCols, 10, iCmpTableConstraint, 0,
                         rcClearInline};

const char kMetaSql[] =
    "select t1.table_name , t1.constraint_name , t1.r_owner , t2.table_name as r_table_name , t1.r_constraint_name , "
    "t1.delete_rule , t1.deferrable , t1.deferred , t1.validated , t1.generated from APLDDT03 t1 , all_constraints t2 "
    "where t1.owner = :b_src_user and t1.constraint_type = 'R' and t2.owner = t1.r_owner "
    "and t2.constraint_name = t1.r_constraint_name and t2.constraint_type in ('P', 'U') ";
const char kFkrbSql[] =
    "select t2.table_name , t2.constraint_name , t2.r_owner , t1.table_name as r_table_name , t2.r_constraint_name , "
    "t2.delete_rule , t2.deferrable , t2.deferred , t2.validated , t2.generated from APLDDT01 t0 , all_constraints t1 , "
    "APLDDT03 t2 where t1.owner = :b_src_user and t1.table_name = t0.table_name and t1.constraint_type in ('P','U') "
    "and t2.r_owner = t1.owner and t2.r_constraint_name = t1.constraint_name ";
// getfkrb leaves out the key a table is partitioned by: it can be neither
// dropped nor disabled (nor its parent dropped), so it is always in place,
// and adding it again would fail the table's whole add statement.
const char kFkrbNoPartitioningKey[] =
    "and not exists ( select null from all_part_tables p where p.owner = t2.owner and p.table_name = "
    "t2.table_name and p.ref_ptn_constraint_name = t2.constraint_name ) ";

}  // namespace

struct cConsOfFKey {
  cDictModule rBase;
  int iOption;                          // the creator's option, kept
  int iMode;                            // of the running writer
  const char* szLead;                   // of the running writer, or null
  cAllConsColumns* oAllConsColumnsKey;  // borrowed
  cAllConsColumns* oAllConsColumnsRef;  // borrowed
};

rc_t rcConsOfFKey(cConsOfFKey** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc, int iOption,
                  cAllConsColumns* oAllConsColumnsKey, cAllConsColumns* oAllConsColumnsRef) {
  assert(oNew != nullptr && "oNew");
  assert(rcExecFunc != nullptr && "rcExecFunc");
  assert(oAllConsColumnsKey != nullptr && "oAllConsColumnsKey");
  assert(oAllConsColumnsRef != nullptr && "oAllConsColumnsRef");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cConsOfFKey* o = *oNew;
    o->iOption = iOption;
    o->oAllConsColumnsKey = oAllConsColumnsKey;
    o->oAllConsColumnsRef = oAllConsColumnsRef;
    const bool bMeta = rcExecFunc == rcGetMeta;
    rc = rcDictQuery(&o->rBase, nullptr, 0, false, "%s%s", bMeta ? kMetaSql : kFkrbSql,
                     !bMeta && iCmpCompat(oOciSvc, "1101", 4) >= 0 ? kFkrbNoPartitioningKey : "");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// "" for NO ACTION, else "on delete <rule in lower case> ".
void vOnDeleteClause(const char* szRule, char* szOut, size_t iOut) {
  if (strcmp(szRule, "NO ACTION") == 0) {
    szOut[0] = '\0';
    return;
  }
  int n = snprintf(szOut, iOut, "on delete %s ", szRule);
  for (int k = 10; k < n && static_cast<size_t>(k) < iOut; k++)
    szOut[k] = static_cast<char>(tolower(static_cast<unsigned char>(szOut[k])));
}

rc_t rcWriteFKey(void* oCtx, void* rRow, uint32_t i) {
  cConsOfFKey* o = static_cast<cConsOfFKey*>(oCtx);
  cOciSvc* svc = o->rBase.oOciSvc;
  const tFKeyRow* r = static_cast<const tFKeyRow*>(rRow);
  char szName[80];
  snprintf(szName, sizeof szName, "%s%s%s", QM_ENCL(svc, r->szConstraintName));
  rc_t rc = kRcOk;
  if (i == 0 && o->szLead != nullptr) rc = rcMetaPuts(*o->rBase.pFp, o->szLead);
  if (rc == kRcOk)
    rc = rcMetaPrintf(*o->rBase.pFp, "%s constraint %-32s foreign key \r\n", i == 0 && o->iMode == 1 ? "" : ",",
                         szName);
  if (rc == kRcOk) rc = rcRptAllConsColumns(o->oAllConsColumnsKey, r->szTableName, r->szConstraintName);
  if (rc == kRcOk) {
    bool bOther = strcmp(r->szROwner, o->rBase.szSrcUser) != 0;
    rc = rcMetaPrintf(*o->rBase.pFp, "  ) references %s%s%s%s%s%s%s\r\n", bOther ? svc->szNmEncls : "",
                      bOther ? r->szROwner : "", bOther ? svc->szNmEncls : "", bOther ? "." : "",
                      QM_ENCL(svc, r->szRTableName));
  }
  if (rc == kRcOk)
    rc = rcRptAllConsColumns(o->oAllConsColumnsRef, r->szRTableName, r->szRConstraintName, r->szROwner);
  if (rc == kRcOk) {
    char szDelete[32];
    vOnDeleteClause(r->szDeleteRule, szDelete, sizeof szDelete);
    rc = rcMetaPrintf(*o->rBase.pFp, "  ) %s%s %s %s\r\n", szDelete,
                      strcmp(r->szDeferrable, "NOT DEFERRABLE") == 0 ? "not deferrable" : "deferrable",
                      strcmp(r->szDeferred, "IMMEDIATE") == 0 ? "initially immediate" : "initially deferred",
                      r->bEnabled ? "enable validate" : "disable novalidate");
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptConsOfFKey(cConsOfFKey* oObj, const char* szTableName, int iMode, const char* szLead, uint32_t* piRows) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  oObj->iMode = iMode;
  oObj->szLead = szLead;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteFKey, piRows);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// The row of one key (also a written one), or null.
tFKeyRow* lpFindKey(const cConsOfFKey* o, const char* szTableName, const char* szConstraintName) {
  tFKeyKey k{szTableName, szConstraintName};
  uint32_t i = iDictFirstRow(&o->rBase, &k, iRowOfKey);
  if (i == iDictRows(&o->rBase)) return nullptr;
  tFKeyRow* r = static_cast<tFKeyRow*>(lpDictRow(&o->rBase, i));
  return iRowOfKey(&k, r) == 0 ? r : nullptr;
}

struct tInlineCtx {
  cConsOfFKey* o;
  tFKeyParentTest bParentReady;
  void* oCtx;
};

bool bAcceptInline(void* oCtx, const void* rRow) {
  const tInlineCtx* c = static_cast<const tInlineCtx*>(oCtx);
  const tFKeyRow* r = static_cast<const tFKeyRow*>(rRow);
  return c->bParentReady(c->oCtx, r->szTableName, r->szConstraintName, r->szROwner, r->szRTableName);
}

rc_t rcWriteInline(void* oCtx, void* rRow, uint32_t i) {
  const tInlineCtx* c = static_cast<const tInlineCtx*>(oCtx);
  rc_t rc = rcWriteFKey(c->o, rRow, i);
  if (rc == kRcOk) static_cast<tFKeyRow*>(rRow)->bInline = true;
  return rc;
}

}  // namespace

rc_t rcRptConsOfFKeyInline(cConsOfFKey* oObj, const char* szTableName, int iMode, tFKeyParentTest bParentReady,
                           void* oCtx, uint32_t* piRows) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(bParentReady != nullptr && "bParentReady");
  oObj->iMode = iMode;
  oObj->szLead = nullptr;
  tInlineCtx c{oObj, bParentReady, oCtx};
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &c, rcWriteInline, piRows, bAcceptInline);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bConsOfFKeyGoesInline(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName,
                           tFKeyParentTest bParentReady, void* oCtx) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr && bParentReady != nullptr);
  const tFKeyRow* r = lpFindKey(oObj, szTableName, szConstraintName);
  return r != nullptr && bParentReady(oCtx, r->szTableName, r->szConstraintName, r->szROwner, r->szRTableName);
}

bool bConsOfFKeyWrittenInline(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr);
  const tFKeyRow* r = lpFindKey(oObj, szTableName, szConstraintName);
  return r != nullptr && r->bInline;
}

bool bConsOfFKeyParent(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName,
                       const char** pszROwner, const char** pszRTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr);
  assert(pszROwner != nullptr && pszRTableName != nullptr);
  const tFKeyRow* r = lpFindKey(oObj, szTableName, szConstraintName);
  if (r == nullptr) return false;
  *pszROwner = r->szROwner;
  *pszRTableName = r->szRTableName;
  return true;
}

bool bConsOfFKeyCreateEnabled(cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szConstraintName != nullptr);
  tFKeyRow* r = lpFindKey(oObj, szTableName, szConstraintName);
  if (r == nullptr) return false;
  r->bEnabled = true;
  return true;
}

void vConsOfFKey(cConsOfFKey** oObj) { vDictDelete(oObj); }
