/*
** cConsOfAKey: the primary and unique keys of a table; see cConsOfAKey.h.
*/
#include "ulx/qmGetMeta/cConsOfAKey.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmConsWriter.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the primary and unique keys of the whole schema with one query at creation, then hands
// them out table by table. The report stores its two flags in the object, and the row writer reads
// them back for each key of the run. In alter table mode the first row opens the statement and the
// report closes it. Since reporting takes a table's rows out, a key that must not be written has
// to be removed before its table is reported.
struct tAKeyRow {
  char szTableName[31];
  uint32_t iKind;  // 1 primary key, 2 unique key
  char szConstraintName[31];
  char szKeyType[13];  // "primary key" or "unique"
  char szDeferrable[15];
  char szDeferred[10];
  char szValidated[14];
  char szGenerated[15];
};

// The entries stand in the order of the select list in rcConsOfAKey; change both together.
const tDictCol kCols[] = {
    QM_DICT_COL(tAKeyRow, szTableName, SQLT_STR),  QM_DICT_COL(tAKeyRow, iKind, SQLT_UIN),
    QM_DICT_COL(tAKeyRow, szConstraintName, SQLT_STR), QM_DICT_COL(tAKeyRow, szKeyType, SQLT_STR),
    QM_DICT_COL(tAKeyRow, szDeferrable, SQLT_STR), QM_DICT_COL(tAKeyRow, szDeferred, SQLT_STR),
    QM_DICT_COL(tAKeyRow, szValidated, SQLT_STR),  QM_DICT_COL(tAKeyRow, szGenerated, SQLT_STR),
};

// Table, kind, then constraint name: a total order, with a table's
// primary key before its unique keys.
int iCmpAKeyRow(const void* a, const void* b) {
  const tAKeyRow* l = static_cast<const tAKeyRow*>(a);
  const tAKeyRow* r = static_cast<const tAKeyRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  // The kind outranks the name: PK_B of kind 1 comes before AK_A of kind 2 in the same table.
  if (l->iKind != r->iKind) return l->iKind < r->iKind ? -1 : 1;
  return strcmp(l->szConstraintName, r->szConstraintName);
}

// Uses the same strcmp on the table name as the first step of iCmpAKeyRow, so a table's rows form
// one unbroken run for the lookup.
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tAKeyRow*>(rRow)->szTableName);
}

const tDictSpec kSpec = {"rcConsOfAKey", "候補キー制約", sizeof(tAKeyRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpAKeyRow, 0, nullptr};

}  // namespace

struct cConsOfAKey {
  cDictModule rBase;
  cAllConsColumns* oAllConsColumnsKey;  // borrowed
  int iStatusFlag;                      // of the running writer
  int iMode;                            // of the running writer
};

rc_t rcConsOfAKey(cConsOfAKey** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllConsColumns* oAllConsColumnsKey) {
  assert(oNew != nullptr && "oNew");
  assert(oAllConsColumnsKey != nullptr && "oAllConsColumnsKey");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oAllConsColumnsKey = oAllConsColumnsKey;
    // The first decode yields the number that iCmpAKeyRow sorts by, the second the words that
    // rcWriteKey prints as they are.
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , decode(constraint_type,'P',1,2) as constraint_type , constraint_name , "
                     "decode(constraint_type,'P','primary key','unique') as unique_key_type , deferrable , deferred "
                     ", validated , generated from APLDDT03 where owner = :b_src_user and constraint_type in "
                     "('P','U') ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// j is the row's position within the table's run, so only j 0 can open a statement.
rc_t rcWriteKey(void* oCtx, void* rRow, uint32_t j) {
  cConsOfAKey* o = static_cast<cConsOfAKey*>(oCtx);
  cOciSvc* svc = o->rBase.oOciSvc;
  cFile* f = *o->rBase.pFp;
  const tAKeyRow* r = static_cast<const tAKeyRow*>(rRow);
  rc_t rc = kRcOk;
  if (j == 0 && o->iMode != 0) rc = rcMetaPrintf(f, "alter table %s%s%s add\r\n", QM_ENCL(svc, r->szTableName));
  // Three keys get "  ", ", ", ", " in alter table mode, but ", " three times inside create table,
  // where the columns already stand before them.
  if (rc == kRcOk) rc = rcMetaPuts(f, j == 0 && o->iMode != 0 ? "  " : ", ");
  if (rc == kRcOk) rc = rcWriteConsName(f, svc, r->szConstraintName, r->szGenerated);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s \r\n", r->szKeyType);
  // The column module has to supply the opening parenthesis; only the closing one is written
  // below.
  if (rc == kRcOk) rc = rcRptAllConsColumns(o->oAllConsColumnsKey, r->szTableName, r->szConstraintName);
  if (rc == kRcOk) {
    // Only the primary key of an index-organized table is made enabled.
    const bool bEnabled = r->iKind == 1 && o->iStatusFlag == 0;
    char szWords[kConsStateWords];
    vConsStateWords(r->szDeferrable, r->szDeferred, bEnabled, !bEnabled, r->szValidated, szWords);
    rc = rcMetaPrintf(f, "  ) %s\r\n", szWords);
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// Lets a run take rows out with no output.
rc_t rcTakeOnly(void*, void*, uint32_t) { return kRcOk; }

// Here the context is the constraint name itself, not the module object that rcWriteKey receives.
bool bIsConstraint(void* oCtx, const void* rRow) {
  return strcmp(static_cast<const char*>(oCtx), static_cast<const tAKeyRow*>(rRow)->szConstraintName) == 0;
}

}  // namespace

rc_t rcRptConsOfAKey(cConsOfAKey* oObj, const char* szTableName, int iStatusFlag, int iMode) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  // Both flags must be set before the run, because rcWriteKey reads them from the object.
  oObj->iStatusFlag = iStatusFlag;
  oObj->iMode = iMode;
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteKey, &n);
  // n stays 0 for a table without keys; nothing was opened then, and a lone ";" would end up in
  // the script.
  if (rc == kRcOk && n > 0 && iMode != 0) rc = rcMetaPuts(*oObj->rBase.pFp, ";\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vRemoveConsOfAKey(cConsOfAKey* oObj, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szConstraintName != nullptr && szConstraintName[0] != '\0' && "szConstraintName");
  // The rows are in table order: find the key's table, then take the key
  // from that table's run.
  for (uint32_t i = 0, n = iDictRows(&oObj->rBase); i < n; i++) {
    const tAKeyRow* r = static_cast<const tAKeyRow*>(lpDictRow(&oObj->rBase, i));
    if (strcmp(r->szConstraintName, szConstraintName) != 0) continue;
    // The run takes a row out while it still works with the table name, so the name is copied
    // rather than pointed to inside that row.
    char szTable[sizeof r->szTableName];
    memcpy(szTable, r->szTableName, sizeof szTable);
    (void)rcDictKeyRun(&oObj->rBase, szTable, iRowOfTable, true, const_cast<char*>(szConstraintName), rcTakeOnly,
                       nullptr, bIsConstraint);
    // Leaving here also keeps i and n from being used on a row list that has just changed.
    return;
  }
}

void vConsOfAKey(cConsOfAKey** oObj) { vDictDelete(oObj); }
