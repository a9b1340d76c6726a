/*
** cAllExternalLocations: location files of external tables; see
** cAllExternalLocations.h.
*/
#include "ulx/qmGetMeta/cAllExternalLocations.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tLocationRow {
  char szTableName[31];
  char szLocation[260];
  char szDirectoryOwner[4];
  char szDirectoryName[31];
  int16_t iDirectoryNameInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tLocationRow, szTableName, SQLT_STR),
    QM_DICT_COL(tLocationRow, szLocation, SQLT_STR),
    QM_DICT_COL(tLocationRow, szDirectoryOwner, SQLT_STR),
    QM_DICT_COL_IND(tLocationRow, szDirectoryName, SQLT_STR, iDirectoryNameInd),
};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tLocationRow*>(rRow)->szTableName);
}
// Table, location, then directory: a total order (one file name may lie in
// two directories).
int iCmpLocationRow(const void* a, const void* b) {
  const tLocationRow* l = static_cast<const tLocationRow*>(a);
  const tLocationRow* r = static_cast<const tLocationRow*>(b);
  if (int d = iRowOfTable(l->szTableName, r)) return d;
  if (int d = strcmp(l->szLocation, r->szLocation)) return d;
  return strcmp(l->szDirectoryName, r->szDirectoryName);
}

const tDictSpec kSpec = {
    "rcAllExternalLocations", "外部データの位置", sizeof(tLocationRow), kCols, 4, iCmpLocationRow, 0, nullptr};

rc_t rcWriteLocation(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tLocationRow* r = static_cast<const tLocationRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPuts(f, i == 0 ? "location\r\n  (  " : "  ,  ");
  if (rc == kRcOk && r->iDirectoryNameInd == 0)
    rc = rcMetaPrintf(f, "%s%s%s:", QM_ENCL(o->oOciSvc, r->szDirectoryName));
  if (rc == kRcOk) rc = rcMetaPuts(f, "'");
  if (rc == kRcOk) rc = rcMetaPutsLiteral(f, r->szLocation);
  if (rc == kRcOk) rc = rcMetaPuts(f, "'\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

struct cAllExternalLocations {
  cDictModule rBase;
};

rc_t rcAllExternalLocations(cAllExternalLocations** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , location , directory_owner , directory_name from all_external_locations "
                     "where owner = :b_src_user ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllExternalLocations(cAllExternalLocations* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  uint32_t nRows = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &oObj->rBase, rcWriteLocation, &nRows);
  if (rc == kRcOk && nRows > 0) rc = rcMetaPuts(*oObj->rBase.pFp, "  )\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllExternalLocations(cAllExternalLocations** oObj) { vDictDelete(oObj); }
