// The attached-report modules of getmeta for module tests; see
// metaReports.h.
#include "metaReports.h"

#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"

namespace metatest {

tReports::tReports(cOciSvc* svc, cFile** pFp, int32_t bDba, const char* szNumDays) {
  rc = rcAllTabPrivs(&oPrivs, svc, pFp, bDba);
  if (rc == 0) rc = rcUserObjAuditOpts(&oOpts, svc, pFp, bDba);
  if (rc == 0) rc = rcUserAuditObject(&oTrail, svc, pFp, bDba, szNumDays);
}

tReports::~tReports() {
  vUserAuditObject(&oTrail);
  vUserObjAuditOpts(&oOpts);
  vAllTabPrivs(&oPrivs);
}

}  // namespace metatest
