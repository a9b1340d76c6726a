// The table-shape modules of getmeta made in the order the driver makes
// them, for module tests that need them (the table shape itself, and the
// writers that consult them: clusters, ...): segments, key columns,
// defaults, columns, partition modules, index expressions and columns,
// index definitions. The constraint copy is refreshed first, as getmeta
// does.
//
// Not thread-safe (one connection per process, see metaTest.h).
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cFunctionalReplace;
struct cUserSegments;
struct cKeyColumns;
struct cDataDefault;
struct cAllTabColumns;
struct cAllSubPartKeyColumns;
struct cAllPartKeyColumns;
struct cAllTabSubPartitions;
struct cAllSubPartitionTemplates;
struct cAllTabPartitions;
struct cAllPartTables;
struct cAllIndExpressions;
struct cAllIndColumns;
struct cAllIndSubPartitions;
struct cAllIndPartitions;
struct cAllPartIndexes;
struct cUserIndexes;

namespace metatest {

// The constraint copy that the key-column modules read, refreshed as
// getmeta refreshes it.
rc_t rcRefreshConstraintCopy(cOciSvc* svc);

struct tShapeOptions {
  int32_t bDba = 1;             // the DBA_ views are granted
  int32_t bOmitFkDataType = 0;  // DEPENDENT
  uint32_t iLongTransit = 0;
  const char* szCompress = nullptr;
};

// The modules, made in getmeta's order (rc: the first failure; the modules
// made before it are kept) and freed in the reverse order.
struct tShape {
  cFunctionalReplace* oRules = nullptr;
  cUserSegments* oSegs = nullptr;
  cKeyColumns* oKeysP = nullptr;
  cKeyColumns* oKeysF = nullptr;
  cDataDefault* oDefaults = nullptr;
  cAllTabColumns* oCols = nullptr;
  cAllSubPartKeyColumns* oSubKeys = nullptr;
  cAllPartKeyColumns* oPartKeys = nullptr;
  cAllTabSubPartitions* oTabSub = nullptr;
  cAllSubPartitionTemplates* oTemplates = nullptr;
  cAllTabPartitions* oTabParts = nullptr;
  cAllPartTables* oPartTables = nullptr;
  cAllIndExpressions* oExprs = nullptr;
  cAllIndColumns* oIndCols = nullptr;
  cAllIndSubPartitions* oIndSub = nullptr;
  cAllIndPartitions* oIndParts = nullptr;
  cAllPartIndexes* oPartIndexes = nullptr;
  cUserIndexes* oIndexes = nullptr;
  rc_t rc = 0;
  tShape(cOciSvc* svc, cFile** pFp, const tShapeOptions& o = {});
  ~tShape();
  tShape(const tShape&) = delete;
  tShape& operator=(const tShape&) = delete;
};

}  // namespace metatest
