/*
** cParentWithChild: the referenced tables; see cParentWithChild.h.
*/
#include "ulx/qmGetMeta/cParentWithChild.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tParentRow {
  char szTableName[31];
};

const tDictCol kCols[] = {QM_DICT_COL(tParentRow, szTableName, SQLT_STR)};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tParentRow*>(rRow)->szTableName);
}

// The name: a total order (the query's rows are distinct).
const tDictSpec kSpec = {"rcParentWithChild", "子表が存在する親表", sizeof(tParentRow), kCols, 1, iCmpString, 0,
                         nullptr};

}  // namespace

struct cParentWithChild {
  cDictModule rBase;
};

rc_t rcParentWithChild(cParentWithChild** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select distinct r_object_name from APLDDT02 where owner = :b_src_user and row_type = '1' and "
                     "r_object_type = 'TABLE' and r_object_name is not null ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

rc_t rcWriteCascade(void* oCtx, void*, uint32_t j) {
  cParentWithChild* o = static_cast<cParentWithChild*>(oCtx);
  rc_t rc = j == 0 ? rcMetaPuts(*o->rBase.pFp, " cascade constraints") : kRcOk;
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptParentWithChild(cParentWithChild* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteCascade);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vParentWithChild(cParentWithChild** oObj) { vDictDelete(oObj); }
