/*
** cKeyColumns: key columns of the schema; see cKeyColumns.h.
*/
#include "ulx/qmGetMeta/cKeyColumns.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

// Loads one row per key column of the schema, sorted by table, column id and constraint name, and
// answers for a single column which key it belongs to. The lookup takes out the rows of that
// column and copies the name from the first of them into the caller's buffer. A second question
// about the same column therefore finds nothing.
struct tKeyColRow {
  char szTableName[31];
  uint32_t iColumnId;
  char szConstraintName[31];
  char szColumnName[31];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tKeyColRow, szTableName, SQLT_STR),
    QM_DICT_COL(tKeyColRow, iColumnId, SQLT_UIN),
    QM_DICT_COL(tKeyColRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tKeyColRow, szColumnName, SQLT_STR),
};

struct tColKey {
  const char* szTableName;
  uint32_t iColumnId;
};
// The constraint name is left out, so a column that belongs to several keys matches a run of
// neighbouring rows.
int iCmpKey(const tColKey& k, const tKeyColRow* r) {
  if (int d = strcmp(k.szTableName, r->szTableName)) return d;
  // Comparing avoids the wrap of an unsigned subtraction: ids 2 and 5 give -1, 5 and 2 give 1,
  // equal ids 0.
  return k.iColumnId < r->iColumnId ? -1 : k.iColumnId > r->iColumnId;
}
// Table, column id, then constraint name: a total order.
int iCmpKeyColRow(const void* a, const void* b) {
  const tKeyColRow* l = static_cast<const tKeyColRow*>(a);
  const tKeyColRow* r = static_cast<const tKeyColRow*>(b);
  if (int d = iCmpKey(tColKey{l->szTableName, l->iColumnId}, r)) return d;
  return strcmp(l->szConstraintName, r->szConstraintName);
}
int iRowOfColumn(const void* rKey, const void* rRow) {
  return iCmpKey(*static_cast<const tColKey*>(rKey), static_cast<const tKeyColRow*>(rRow));
}

// The two specs differ only in their title; the kind of key is chosen in the query.
const tDictSpec kSpecP = {"rcKeyColumns", "一意キー制約の構成列名", sizeof(tKeyColRow), kCols, 4, iCmpKeyColRow, 1300,
                          nullptr};
const tDictSpec kSpecF = {"rcKeyColumns", "参照整合性制約の構成列名", sizeof(tKeyColRow), kCols, 4, iCmpKeyColRow,
                          1300, nullptr};

struct tMarkCtx {
  char* szTarget;
  int16_t* pInd;
};
rc_t rcMarkRow(void* oCtx, void* rRow, uint32_t i) {
  tMarkCtx* c = static_cast<tMarkCtx*>(oCtx);
  // Later rows of the run are taken without effect. For a column in FK_A and FK_B, FK_A sorts
  // first and is the name returned.
  if (i == 0) {
    // The target is a bare pointer, so its size is written out: 31 bytes, as in the row.
    snprintf(c->szTarget, 31, "%s", static_cast<const tKeyColRow*>(rRow)->szConstraintName);
    *c->pInd = 0;
  }
  return kRcOk;
}

}  // namespace

struct cKeyColumns {
  cDictModule rBase;
};

rc_t rcKeyColumns(cKeyColumns** oNew, cOciSvc* oOciSvc, char cKind) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  const bool bPrimary = cKind == 'P';
  // The module keeps the address of this pointer, so it is static; a local variable would be gone
  // after the return.
  static cFile* oNoFile = nullptr;  // the module writes nothing
  rc_t rc = rcDictNew(oNew, bPrimary ? &kSpecP : &kSpecF, oOciSvc, &oNoFile);
  // The status test is added for primary keys alone, so disabled foreign keys are read too. The
  // join with all_tab_columns supplies the column id that the lookup needs.
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t1.table_name , tc.column_id , t2.constraint_name , t2.column_name from %s.APLDDT03 t1 "
                     ", all_tab_columns tc , all_cons_columns t2 where t1.owner = :b_src_user and "
                     "t1.constraint_type = '%s' %sand t2.owner = t1.owner and t2.constraint_name = "
                     "t1.constraint_name and t2.table_name = t1.table_name and tc.owner = t2.owner and "
                     "tc.table_name = t2.table_name and tc.column_name = t2.column_name ",
                     oOciSvc->szUser, bPrimary ? "P" : "R", bPrimary ? "and t1.status = 'ENABLED' " : "");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcFindKeyColumn(cKeyColumns* oObj, const char* szTableName, uint32_t iColumnId, char* szConstraintName,
                     int16_t* nConstraintNameInd) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(iColumnId != 0 && "iColumnId");
  assert(szConstraintName != nullptr && nConstraintNameInd != nullptr && "szConstraintName");
  tColKey rKey{szTableName, iColumnId};
  tMarkCtx rCtx{szConstraintName, nConstraintNameInd};
  // Without a matching row the callback does not run, so the caller has to preset the indicator to
  // tell the two outcomes apart.
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfColumn, true, &rCtx, rcMarkRow);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vKeyColumns(cKeyColumns** oObj) { vDictDelete(oObj); }
