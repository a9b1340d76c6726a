// The table-shape modules in getmeta's order; see metaShape.h.
#include "metaShape.h"

#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/qmGetMeta/cAllIndColumns.h"
#include "ulx/qmGetMeta/cAllIndExpressions.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmGetMeta.h"

namespace metatest {

rc_t rcRefreshConstraintCopy(cOciSvc* svc) {
  cAplddSnap* oCur = nullptr;
  cAplddSnap* oNew = nullptr;
  rc_t rc = rcAplddT03(&oCur, svc, "Z");
  if (rc == 0) rc = rcAplddT03(&oNew, svc, "A");
  if (rc == 0) rc = rcPushAndPullAplddT03(oCur, oNew);
  vAplddSnap(&oNew);
  vAplddSnap(&oCur);
  return rc;
}

tShape::tShape(cOciSvc* svc, cFile** pFp, const tShapeOptions& o) {
  rc = rcMetaBoundRules(&oRules);
  if (rc == 0) rc = rcUserSegments(&oSegs, svc, pFp, o.bDba, o.szCompress);
  if (rc == 0) rc = rcRefreshConstraintCopy(svc);
  if (rc == 0) rc = rcKeyColumns(&oKeysP, svc, 'P');
  if (rc == 0) rc = rcKeyColumns(&oKeysF, svc, 'F');
  if (rc == 0) rc = rcDataDefault(&oDefaults, svc, pFp);
  if (rc == 0)
    rc = rcAllTabColumns(&oCols, svc, pFp, o.bOmitFkDataType, o.iLongTransit, oKeysP, oKeysF, oDefaults, "A");
  if (rc == 0) rc = rcAllSubPartKeyColumns(&oSubKeys, svc, pFp);
  if (rc == 0) rc = rcAllPartKeyColumns(&oPartKeys, svc, pFp);
  if (rc == 0) rc = rcAllTabSubPartitions(&oTabSub, svc, pFp, oRules, oSegs);
  if (rc == 0 && iCmpCompat(svc, "0902", 4) >= 0)
    rc = rcAllSubPartitionTemplates(&oTemplates, svc, pFp, oRules, oTabSub);
  if (rc == 0) rc = rcAllTabPartitions(&oTabParts, svc, pFp, oRules, oSegs, oTabSub);
  if (rc == 0)
    rc = rcAllPartTables(&oPartTables, svc, pFp, oTabSub, oTabParts, oPartKeys, oSubKeys, oTemplates);
  if (rc == 0) rc = rcAllIndExpressions(&oExprs, svc, pFp);
  if (rc == 0) rc = rcAllIndColumns(&oIndCols, svc, pFp, oCols, oExprs);
  if (rc == 0) rc = rcAllIndSubPartitions(&oIndSub, svc, pFp, oRules, oSegs);
  if (rc == 0) rc = rcAllIndPartitions(&oIndParts, svc, pFp, oRules, oSegs, oIndSub);
  if (rc == 0) rc = rcAllPartIndexes(&oPartIndexes, svc, pFp, oIndSub, oIndParts, oPartKeys, oSubKeys);
  if (rc == 0)
    rc = rcUserIndexes(&oIndexes, svc, pFp, o.bDba, 0, oExprs, oIndCols, oSegs, nullptr, nullptr, oCols,
                       oPartIndexes);
}

tShape::~tShape() {
  vUserIndexes(&oIndexes);
  vAllPartIndexes(&oPartIndexes);
  vAllIndPartitions(&oIndParts);
  vAllIndSubPartitions(&oIndSub);
  vAllIndColumns(&oIndCols);
  vAllIndExpressions(&oExprs);
  vAllPartTables(&oPartTables);
  vAllTabPartitions(&oTabParts);
  vAllSubPartitionTemplates(&oTemplates);
  vAllTabSubPartitions(&oTabSub);
  vAllPartKeyColumns(&oPartKeys);
  vAllSubPartKeyColumns(&oSubKeys);
  vAllTabColumns(&oCols);
  vDataDefault(&oDefaults);
  vKeyColumns(&oKeysF);
  vKeyColumns(&oKeysP);
  vUserSegments(&oSegs);
  vFunctionalReplace(&oRules);
}

}  // namespace metatest
