/*
** cTablesWithFk: the foreign keys after all tables; see cTablesWithFk.h.
*/
#include "ulx/qmGetMeta/cTablesWithFk.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <string>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tTableRow {
  char szTableName[31];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTableRow, szTableName, SQLT_STR),
};

// The table name, byte by byte: a total order (the query is distinct).
const tDictSpec kSpec = {"rcTablesWithFk", "参照整合性制約名", sizeof(tTableRow), kCols, 1, iCmpString, 0, nullptr};

}  // namespace

struct cTablesWithFk {
  cDictModule rBase;
  int32_t bDependent;
  cEffectiveKeyCons* oEffectiveKeyCons;  // borrowed
  cConsOfFKey* oConsOfFKey;              // borrowed
};

rc_t rcTablesWithFk(cTablesWithFk** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    int32_t bDependent, cEffectiveKeyCons* oEffectiveKeyCons, cConsOfFKey* oConsOfFKey) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(oEffectiveKeyCons != nullptr && "oEffectiveKeyCons");
  assert(oConsOfFKey != nullptr && "oConsOfFKey");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cTablesWithFk* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->bDependent = bDependent;
    o->oEffectiveKeyCons = oEffectiveKeyCons;
    o->oConsOfFKey = oConsOfFKey;
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select distinct table_name from APLDDT03 where owner = :b_src_user and constraint_type = 'R' ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iTablesWithFk(const cTablesWithFk* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

// The add statement of the keys still to be written (the statement is
// begun only when there is one: an empty "add ()" would not run), then the
// enabling of every foreign key of the table that is in force.
rc_t rcWriteTableKeys(cDictModule* oObj, void* rRow, uint32_t) {
  cTablesWithFk* o = reinterpret_cast<cTablesWithFk*>(oObj);
  const tTableRow* r = static_cast<const tTableRow*>(rRow);
  char szLead[96];
  snprintf(szLead, sizeof szLead, "alter table %s%s%s add\r\n(", QM_ENCL(oObj->oOciSvc, r->szTableName));
  uint32_t nKeys = 0;
  rc_t rc = rcRptConsOfFKey(o->oConsOfFKey, r->szTableName, 1, szLead, &nKeys);
  if (rc == kRcOk && nKeys > 0) rc = rcMetaPuts(*oObj->pFp, ");\r\n");
  if (rc == kRcOk) rc = rcRptEffectiveKeyCons(o->oEffectiveKeyCons, r->szTableName, "2");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

void vFkFileName(const void* rRow, char* szOut, size_t iOut) {
  snprintf(szOut, iOut, "%s_FK", static_cast<const tTableRow*>(rRow)->szTableName);
}

const tDictTopSpec kTop = {"Chds", "参照整合性制約の定義出力", offsetof(tTableRow, szTableName), rcWriteTableKeys,
                           nullptr, vFkFileName};

}  // namespace

rc_t rcRptTablesWithFk(cTablesWithFk* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vTablesWithFk(cTablesWithFk** oObj) { vDictDelete(oObj); }
