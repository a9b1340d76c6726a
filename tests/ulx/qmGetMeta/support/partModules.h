// The partition modules of tables and indexes, their keys and templates,
// made and freed in the order getmeta makes and frees them (the
// subpartition modules first, as the partition modules and templates take
// their rows): the partition tests and the table-attribute tests write
// through them.
#pragma once
#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartIndexes.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/qmGetMeta.h"

namespace metatest {

// rc: the first failure of the creations (the later modules stay null).
struct tPartModules {
  cFunctionalReplace* oRules = nullptr;
  cAllSubPartKeyColumns* oSubKeys = nullptr;
  cAllPartKeyColumns* oKeys = nullptr;
  cAllTabSubPartitions* oTabSub = nullptr;
  cAllSubPartitionTemplates* oTemplates = nullptr;
  cAllTabPartitions* oTabParts = nullptr;
  cAllPartTables* oPartTables = nullptr;
  cAllIndSubPartitions* oIndSub = nullptr;
  cAllIndPartitions* oIndParts = nullptr;
  cAllPartIndexes* oPartIndexes = nullptr;
  rc_t rc = 0;
  tPartModules(cOciSvc* svc, cFile** pFp) {
    rc = rcMetaBoundRules(&oRules);
    if (rc == 0) rc = rcAllSubPartKeyColumns(&oSubKeys, svc, pFp);
    if (rc == 0) rc = rcAllPartKeyColumns(&oKeys, svc, pFp);
    if (rc == 0) rc = rcAllTabSubPartitions(&oTabSub, svc, pFp, oRules, nullptr);
    if (rc == 0 && iCmpCompat(svc, "0902", 4) >= 0)
      rc = rcAllSubPartitionTemplates(&oTemplates, svc, pFp, oRules, oTabSub);
    if (rc == 0) rc = rcAllTabPartitions(&oTabParts, svc, pFp, oRules, nullptr, oTabSub);
    if (rc == 0) rc = rcAllPartTables(&oPartTables, svc, pFp, oTabSub, oTabParts, oKeys, oSubKeys, oTemplates);
    if (rc == 0) rc = rcAllIndSubPartitions(&oIndSub, svc, pFp, oRules, nullptr);
    if (rc == 0) rc = rcAllIndPartitions(&oIndParts, svc, pFp, oRules, nullptr, oIndSub);
    if (rc == 0) rc = rcAllPartIndexes(&oPartIndexes, svc, pFp, oIndSub, oIndParts, oKeys, oSubKeys);
  }
  ~tPartModules() {
    vAllPartTables(&oPartTables);
    vAllTabPartitions(&oTabParts);
    vAllSubPartitionTemplates(&oTemplates);
    vAllTabSubPartitions(&oTabSub);
    vAllPartKeyColumns(&oKeys);
    vAllSubPartKeyColumns(&oSubKeys);
    vAllPartIndexes(&oPartIndexes);
    vAllIndPartitions(&oIndParts);
    vAllIndSubPartitions(&oIndSub);
    vFunctionalReplace(&oRules);
  }
};

}  // namespace metatest
