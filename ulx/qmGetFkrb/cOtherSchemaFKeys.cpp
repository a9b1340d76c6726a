/*
** cOtherSchemaFKeys: the foreign keys of other schemas that getfkrb leaves
** out; see cOtherSchemaFKeys.h.
*/
#include "ulx/qmGetFkrb/cOtherSchemaFKeys.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

// Finds the foreign keys of other schemas that point at a primary or unique key of a selected
// table, and prints a warning for each. rcOtherSchemaFKeys loads them as tOtherFKeyRow rows held
// through rBase, iCmpOtherFKey gives their order, and vWarnOtherSchemaFKeys walks them by index.
// APLDDT01 has to be filled before the query runs.
struct tOtherFKeyRow {
  char szOwner[31];
  char szTableName[31];
  char szConstraintName[31];
  char szRTableName[31];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tOtherFKeyRow, szOwner, SQLT_STR),
    QM_DICT_COL(tOtherFKeyRow, szTableName, SQLT_STR),
    QM_DICT_COL(tOtherFKeyRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tOtherFKeyRow, szRTableName, SQLT_STR),
};

// Owner, then constraint name: a total order (names are unique in a
// schema); the table follows its key.
int iCmpOtherFKey(const void* a, const void* b) {
  const tOtherFKeyRow* l = static_cast<const tOtherFKeyRow*>(a);
  const tOtherFKeyRow* r = static_cast<const tOtherFKeyRow*>(b);
  if (int d = strcmp(l->szOwner, r->szOwner)) return d;
  // The table decides before the constraint name, so the warnings for one table stand together:
  // HR.STAFF.FK_Z comes before HR.TEAM.FK_A.
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szConstraintName, r->szConstraintName);
}

const tDictSpec kSpec = {"rcOtherSchemaFKeys", "他スキーマの外部キー", sizeof(tOtherFKeyRow), kCols, 4, iCmpOtherFKey,
                         0, nullptr};

}  // namespace

struct cOtherSchemaFKeys {
  cDictModule rBase;
};

rc_t rcOtherSchemaFKeys(cOtherSchemaFKeys** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  // t2 is the referenced key and t3 the foreign key that names it through r_owner and
  // r_constraint_name. With SCOTT as source schema, a key of HR on SCOTT.DEPT is kept, while one
  // of SCOTT itself fails the last condition.
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t3.owner , t3.table_name , t3.constraint_name , t2.table_name as r_table_name "
                     "from APLDDT01 t1 , all_constraints t2 , all_constraints t3 "
                     "where t2.owner = :b_src_user and t2.table_name = t1.table_name "
                     "and t2.constraint_type in ('P','U') and t3.constraint_type = 'R' "
                     "and t3.r_owner = t2.owner and t3.r_constraint_name = t2.constraint_name "
                     "and t3.owner <> t2.owner ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vWarnOtherSchemaFKeys(cOtherSchemaFKeys* oObj) {
  assert(oObj != nullptr && "oObj");
  cDictModule* o = &oObj->rBase;
  for (uint32_t i = 0; i < iDictRows(o); i++) {
    const tOtherFKeyRow* r = static_cast<const tOtherFKeyRow*>(lpDictRow(o, i));
    // The row has no column for the referenced owner: the query fixes t2.owner to the source user,
    // so szSrcUser serves for every row.
    iPrintSafeConsole(o->oSingleton, "%s 他のスキーマの外部キー %s.%s.%s は %s.%s を参照していますが、出力されません。\n",
                      "Warning -", r->szOwner, r->szTableName, r->szConstraintName, o->szSrcUser, r->szRTableName);
  }
}

void vOtherSchemaFKeys(cOtherSchemaFKeys** oObj) { vDictDelete(oObj); }
