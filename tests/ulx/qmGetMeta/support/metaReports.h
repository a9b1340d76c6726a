// The three modules getmeta attaches to every top-level object (grants,
// audit options, audit trail), made as the driver makes them in its first
// section, for the tests of top-level writers that take them.
//
// Not thread-safe (one connection per process, see metaTest.h).
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;

namespace metatest {

// rc: the first failure (the modules made before it are kept); all are
// freed with the record.
struct tReports {
  cAllTabPrivs* oPrivs = nullptr;
  cUserObjAuditOpts* oOpts = nullptr;
  cUserAuditObject* oTrail = nullptr;
  rc_t rc = 0;
  // bDba: the DBA_ views are granted; szNumDays: NUMDAYS_AUDIT or null.
  tReports(cOciSvc* svc, cFile** pFp, int32_t bDba = 1, const char* szNumDays = "7");
  ~tReports();
  tReports(const tReports&) = delete;
  tReports& operator=(const tReports&) = delete;
};

}  // namespace metatest
