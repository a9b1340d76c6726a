/*
** cSelectedTables: the tables whose foreign keys getfkrb rebuilds; see
** cSelectedTables.h.
*/
#include "ulx/qmGetFkrb/cSelectedTables.h"

#include <cassert>

#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

// Loads the names of the tables whose foreign keys are to be written again and hands them out by
// index. rcSelectedTables must have succeeded before iSelectedTables and szSelectedTable are used.
// The query joins the work tables APLDDT01 and APLDDT03, so both have to be refreshed first.
struct tSelTabRow {
  // The first member, so the row address that iCmpString receives is also the address of the name.
  char szTableName[31];
};

const tDictCol kCols[] = {QM_DICT_COL(tSelTabRow, szTableName, SQLT_STR)};

// Names are distinct: a total order.
const tDictSpec kSpec = {"rcSelectedTables", "外部キーを持つ表", sizeof(tSelTabRow), kCols, 1, iCmpString, 0, nullptr};

}  // namespace

struct cSelectedTables {
  cDictModule rBase;
};

rc_t rcSelectedTables(cSelectedTables** oNew, cOciSvc* oOciSvc, cFile** fp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(fp != nullptr && "fp");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, fp);
  // If the query fails, the object made by rcDictNew is not freed here; vSelectedTables remains
  // the caller's task.
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select distinct t3.table_name from APLDDT01 t1 , APLDDT03 t2 , APLDDT03 t3 "
                     "where t2.owner = :b_src_user and t2.table_name = t1.table_name "
                     "and t2.constraint_type in('P','U') and t3.r_owner = t2.owner "
                     "and t3.r_constraint_name = t2.constraint_name ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iSelectedTables(const cSelectedTables* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

const char* szSelectedTable(const cSelectedTables* oObj, uint32_t i) {
  assert(oObj != nullptr && "oObj");
  // The result points into the row and must not be used after vSelectedTables.
  return static_cast<const tSelTabRow*>(lpDictRow(&oObj->rBase, i))->szTableName;
}

void vSelectedTables(cSelectedTables** oObj) { vDictDelete(oObj); }
