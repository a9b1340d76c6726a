/*
** cEffectiveKeyCons: the enable statements of the enabled keys; see
** cEffectiveKeyCons.h.
*/
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulxFuncs.h"

namespace {

// Loads the enabled keys of the source schema when the object is made, sorted by table, class and
// constraint name, and later turns one table's keys of one class into a single "alter table"
// statement. A report runs over the matching rows: the row callback opens the statement and adds
// one enable clause per row, and the report closes it or writes a comment line if there was no
// row. Reported rows are taken out, so a key is written once. A key that must not be enabled here
// has to be removed before its table is reported.
struct tKeyConsRow {
  char szTableName[31];
  char szClass[2];  // "1" primary or unique key, "2" foreign key
  char szConstraintName[31];
  // This buffer and the ones below are sized for the longest dictionary value plus its terminator:
  // "NOT DEFERRABLE" has 14 characters, so 15 bytes.
  char szDeferrable[15];
  char szDeferred[10];
  char szValidated[14];
  char szGenerated[15];
  char szKeyType[2];  // P, U or R
};

// The entries stand in the order of the select list, and both queries return these eight columns
// in the same order. A new column has to go into the row, this table, both queries and the count
// in kSpec together.
const tDictCol kCols[] = {
    QM_DICT_COL(tKeyConsRow, szTableName, SQLT_STR),   QM_DICT_COL(tKeyConsRow, szClass, SQLT_STR),
    QM_DICT_COL(tKeyConsRow, szConstraintName, SQLT_STR), QM_DICT_COL(tKeyConsRow, szDeferrable, SQLT_STR),
    QM_DICT_COL(tKeyConsRow, szDeferred, SQLT_STR),    QM_DICT_COL(tKeyConsRow, szValidated, SQLT_STR),
    QM_DICT_COL(tKeyConsRow, szGenerated, SQLT_STR),   QM_DICT_COL(tKeyConsRow, szKeyType, SQLT_STR),
};

struct tKeyConsKey {
  const char* szTableName;
  const char* szClass;
  const char* szConstraintName;  // null: every constraint of the class
};

// Sorting and searching share this comparison, so they cannot disagree. With a null constraint
// name only table and class are compared, which is a prefix of the sort order: all rows of one
// table and class lie next to each other and match as one run.
int iCmpKey(const tKeyConsKey& k, const tKeyConsRow* r) {
  if (int d = strcmp(k.szTableName, r->szTableName)) return d;
  if (int d = strcmp(k.szClass, r->szClass)) return d;
  return k.szConstraintName != nullptr ? strcmp(k.szConstraintName, r->szConstraintName) : 0;
}

// Table, class, constraint name: a total order (names are unique in a
// schema).
int iCmpKeyConsRow(const void* a, const void* b) {
  const tKeyConsRow* l = static_cast<const tKeyConsRow*>(a);
  return iCmpKey(tKeyConsKey{l->szTableName, l->szClass, l->szConstraintName}, static_cast<const tKeyConsRow*>(b));
}

int iRowOfKey(const void* rKey, const void* rRow) {
  return iCmpKey(*static_cast<const tKeyConsKey*>(rKey), static_cast<const tKeyConsRow*>(rRow));
}

const tDictSpec kSpec = {"rcEffectiveKeyCons", "効力のあるキー制約", sizeof(tKeyConsRow), kCols, 8,
                         iCmpKeyConsRow, 0, nullptr};

// The decode puts P and U into class 1 and R into class 2, so a table's primary and unique keys
// end up in one statement. The %s stands inside the subquery and takes the index type test that
// the constructor chooses by server compatibility.
const char kMetaSql[] =
    "select t2.table_name , decode(t2.constraint_type, 'P', '1', 'U', '1', '2') as constraint_type , "
    "t2.constraint_name , t2.deferrable , t2.deferred , t2.validated , t2.generated , t2.constraint_type as key_type "
    "from APLDDT03 t2 where t2.owner = :b_src_user and t2.constraint_type in ('P','U','R') and t2.status = 'ENABLED' "
    "and not exists ( select null from all_indexes where owner = t2.owner and index_name = t2.constraint_name and "
    "t2.constraint_type = 'P' %s ) ";
// Only the foreign keys whose parent key belongs to a selected table of the
// schema: those are the ones the script adds (a key to a table that is not
// selected stays as it is).
const char kFkrbSql[] =
    "select t2.table_name , '2' as constraint_type , t2.constraint_name , t2.deferrable , t2.deferred , "
    "t2.validated , t2.generated , t2.constraint_type as key_type from APLDDT03 t2 where t2.owner = :b_src_user "
    "and t2.constraint_type = 'R' and t2.r_owner = t2.owner and t2.status = 'ENABLED' and exists ( select null "
    "from APLDDT01 t0 , all_constraints t1 where t1.owner = t2.r_owner and t1.constraint_name = "
    "t2.r_constraint_name and t1.table_name = t0.table_name ) and not exists ( select null "
    "from all_indexes where owner = t2.owner and index_name = t2.constraint_name %s ) ";

}  // namespace

struct cEffectiveKeyCons {
  cDictModule rBase;
  // Decides two things: which query fills the rows, and whether the comment line for a table
  // without keys names that table.
  bool bMeta;                           // getmeta (else getfkrb)
  cAllConsColumns* oAllConsColumnsKey;  // borrowed
};

rc_t rcEffectiveKeyCons(cEffectiveKeyCons** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc,
                        cAllConsColumns* oAllConsColumnsKey) {
  assert(oNew != nullptr && "oNew");
  assert(rcExecFunc != nullptr && "rcExecFunc");
  assert(oAllConsColumnsKey != nullptr && "oAllConsColumnsKey");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cEffectiveKeyCons* o = *oNew;
    // The mode comes from comparing function pointers: any function other than rcGetMeta selects
    // the foreign key query.
    o->bMeta = rcExecFunc == rcGetMeta;
    // Only the pointer is kept and it is used later, while rows are written, so the column module
    // has to outlive this object.
    o->oAllConsColumnsKey = oAllConsColumnsKey;
    // An index-organised table's primary key is made by its own statement.
    const char* szIot = iCmpCompat(oOciSvc, "0800", 4) >= 0 ? "and index_type = 'IOT - TOP' " : "";
    // szIot fills the one %s that each query text contains. A placeholder added to one text needs
    // its argument here and a counterpart in the other.
    rc = rcDictQuery(&o->rBase, nullptr, 0, false, o->bMeta ? kMetaSql : kFkrbSql, szIot);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// Called once per matching row, with i counting from 0 within the run. It never writes the closing
// semicolon, because it cannot tell which row is the last.
rc_t rcWriteEnable(void* oCtx, void* rRow, uint32_t i) {
  cEffectiveKeyCons* o = static_cast<cEffectiveKeyCons*>(oCtx);
  cOciSvc* svc = o->rBase.oOciSvc;
  cFile* f = *o->rBase.pFp;
  const tKeyConsRow* r = static_cast<const tKeyConsRow*>(rRow);
  rc_t rc = kRcOk;
  // Only the first row opens the statement. Two keys of EMP give one "alter table" line followed
  // by two "enable" lines.
  if (i == 0) rc = rcMetaPrintf(f, "alter table %s%s%s\r\n", QM_ENCL(svc, r->szTableName));
  // Any value other than VALIDATED gives "novalidate", so the target does not check existing rows
  // against a key that the source had not validated either.
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "  enable %s ", strcmp(r->szValidated, "VALIDATED") == 0 ? "validate" : "novalidate");
  if (rc == kRcOk) {
    bool bGenerated = strcmp(r->szGenerated, "GENERATED NAME") == 0;
    if (bGenerated && strcmp(r->szKeyType, "P") == 0) {
      rc = rcMetaPuts(f, "primary key \r\n");
    } else if (bGenerated && strcmp(r->szKeyType, "U") == 0) {
      // The target named the key anew: enable it by its columns.
      rc = rcMetaPuts(f, "unique (");
      // The source's constraint name serves only to look up the columns; it does not appear in the
      // statement.
      if (rc == kRcOk) rc = rcRptConsColumnList(o->oAllConsColumnsKey, r->szTableName, r->szConstraintName);
      if (rc == kRcOk) rc = rcMetaPuts(f, ") \r\n");
    } else {
      // Foreign keys come here even when their name was generated, since the two branches above
      // ask for type P or U.
      rc = rcMetaPrintf(f, "constraint %s%s%s \r\n", QM_ENCL(svc, r->szConstraintName));
    }
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

// Because the run takes its rows out, a second call for the same table and class finds none and
// writes the comment line instead of the statement.
rc_t rcRptEffectiveKeyCons(cEffectiveKeyCons* oObj, const char* szTableName, const char* szConstraintType) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szConstraintType != nullptr && szConstraintType[0] != '\0' && "szConstraintType");
  cFile* f = *oObj->rBase.pFp;
  tKeyConsKey rKey{szTableName, szConstraintType, nullptr};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfKey, true, oObj, rcWriteEnable, &n);
  // n is the number of rows run. The semicolon depends on it, because without a row no statement
  // was opened.
  if (rc == kRcOk && n != 0) {
    rc = rcMetaPuts(f, ";\r\n");
  } else if (rc == kRcOk) {
    // Both strings are empty for getmeta, so the last two %s vanish. For getfkrb and table EMP the
    // line reads "-- No Effective FK constraints in EMP."
    const char* szIn = oObj->bMeta ? "" : " in ";
    const char* szName = oObj->bMeta ? "" : szTableName;
    if (strcmp(szConstraintType, "1") == 0)
      rc = rcMetaPrintf(f, "-- No Effective PK or AK constraints%s%s.\r\n", szIn, szName);
    else if (strcmp(szConstraintType, "2") == 0)
      rc = rcMetaPrintf(f, "-- No Effective FK constraints%s%s.\r\n", szIn, szName);
    else
      rc = rcMetaPrintf(f, "-- Unexpected constraint type %s%s%s.\r\n", szConstraintType, szIn, szName);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// Only the constraint name is known while the rows are sorted by table first, so the search is a
// plain scan. A name without a row changes nothing.
void vRemoveEffectiveKeyCons(cEffectiveKeyCons* oObj, const char* szConstraintName) {
  assert(oObj != nullptr && "oObj");
  assert(szConstraintName != nullptr && szConstraintName[0] != '\0' && "szConstraintName");
  cDictModule* o = &oObj->rBase;
  for (uint32_t i = 0; i < iDictRows(o); i++) {
    const tKeyConsRow* r = static_cast<const tKeyConsRow*>(lpDictRow(o, i));
    if (strcmp(r->szConstraintName, szConstraintName) != 0) continue;
    // The full key, name included, limits the run to this one constraint; a null name would take
    // out the table's whole class.
    tKeyConsKey rKey{r->szTableName, r->szClass, r->szConstraintName};
    // Taking rows writes nothing, so it cannot fail.
    (void)rcDictKeyRun(o, &rKey, iRowOfKey, true, nullptr, [](void*, void*, uint32_t) -> rc_t { return kRcOk; });
    return;
  }
}

void vEffectiveKeyCons(cEffectiveKeyCons** oObj) { vDictDelete(oObj); }
