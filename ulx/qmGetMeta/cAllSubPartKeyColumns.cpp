/*
** cAllSubPartKeyColumns: subpartitioning key columns, on the rows and the
** writer of cAllPartKeyColumns; see cAllSubPartKeyColumns.h.
*/
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"

#include <cassert>

#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"

struct cAllSubPartKeyColumns {
  cDictModule rBase;
};

rc_t rcAllSubPartKeyColumns(cAllSubPartKeyColumns** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  cDictModule* o = nullptr;
  rc_t rc = rcNewKeyColumns(&o, true, oOciSvc, pFp);
  *oNew = reinterpret_cast<cAllSubPartKeyColumns*>(o);
  return rc;
}

rc_t rcRptAllSubPartKeyColumns(cAllSubPartKeyColumns* oObj, const char* szName, const char* szObjectType) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcWriteKeyColumns(&oObj->rBase, szName, szObjectType);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSubPartKeyColumns(cAllSubPartKeyColumns** oObj) { vDictDelete(oObj); }
