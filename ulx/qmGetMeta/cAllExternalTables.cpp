/*
** cAllExternalTables: organisation clauses of external tables; see
** cAllExternalTables.h.
*/
#include "ulx/qmGetMeta/cAllExternalTables.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllExternalLocations.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tExtTableRow {
  char szTableName[31];
  char szTypeOwner[4];
  char szTypeName[31];
  char szDefaultDirectoryOwner[4];
  char szDefaultDirectoryName[31];
  char szRejectLimit[41];
  int16_t iRejectLimitInd;
  char szAccessType[8];
  tDictLong rAccessParameters;  // a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tExtTableRow, szTableName, SQLT_STR),
    QM_DICT_COL(tExtTableRow, szTypeOwner, SQLT_STR),
    QM_DICT_COL(tExtTableRow, szTypeName, SQLT_STR),
    QM_DICT_COL(tExtTableRow, szDefaultDirectoryOwner, SQLT_STR),
    QM_DICT_COL(tExtTableRow, szDefaultDirectoryName, SQLT_STR),
    QM_DICT_COL_IND(tExtTableRow, szRejectLimit, SQLT_STR, iRejectLimitInd),
    QM_DICT_COL(tExtTableRow, szAccessType, SQLT_STR),
    QM_DICT_LONG(tExtTableRow, rAccessParameters),
};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tExtTableRow*>(rRow)->szTableName);
}
// The table name, bytewise: a total order (a table has one row).
int iCmpExtTableRow(const void* a, const void* b) {
  return iRowOfTable(static_cast<const tExtTableRow*>(a)->szTableName, b);
}

// A row holds a LONG: one row per fetch.
const tDictSpec kSpec = {"rcAllExternalTables", "外部表", sizeof(tExtTableRow), kCols, 8, iCmpExtTableRow, 1, nullptr};

}  // namespace

struct cAllExternalTables {
  cDictModule rBase;
  cAllExternalLocations* oAllExternalLocations;  // borrowed
};

namespace {

rc_t rcWriteExternal(void* oCtx, void* rRow, uint32_t) {
  cAllExternalTables* o = static_cast<cAllExternalTables*>(oCtx);
  const tExtTableRow* r = static_cast<const tExtTableRow*>(rRow);
  cFile* f = *o->rBase.pFp;
  rc_t rc = rcMetaPrintf(f, "organization external (\r\n  type %s\r\n  default directory %s%s%s\r\n", r->szTypeName,
                         QM_ENCL(o->rBase.oOciSvc, r->szDefaultDirectoryName));
  const tDictLong& a = r->rAccessParameters;
  if (rc == kRcOk && a.iInd == 0 && a.iLen > 0) {
    vWarnClientLines(o->rBase.oSingleton, a.szText, r->szTableName, "アクセス・パラメータ", true);
    rc = rcMetaPuts(f, "  access parameters (\r\n    ");
    if (rc == kRcOk) rc = rcMetaPutsCrLf(f, a.szText);
    if (rc == kRcOk) rc = rcMetaPuts(f, ") ");
  }
  if (rc == kRcOk) rc = rcRptAllExternalLocations(o->oAllExternalLocations, r->szTableName);
  if (rc == kRcOk) rc = rcMetaPuts(f, ")");
  if (rc == kRcOk && r->iRejectLimitInd == 0) rc = rcMetaPrintf(f, " reject limit %s", r->szRejectLimit);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcAllExternalTables(cAllExternalTables** oNew, cOciSvc* oOciSvc, cFile** pFp,
                         cAllExternalLocations* oAllExternalLocations) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oAllExternalLocations != nullptr && "oAllExternalLocations");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oAllExternalLocations = oAllExternalLocations;
    // No ORDER BY: the server's order follows its NLS_SORT, which need not
    // be byte order; the frame sorts the rows by name after the fetch.
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , type_owner , type_name , default_directory_owner , "
                     "default_directory_name , reject_limit , access_type , access_parameters "
                     "from all_external_tables where owner = :b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

int iIsExternalTable(const cAllExternalTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && "szTableName");
  uint32_t i = iDictFirstRow(&oObj->rBase, szTableName, iRowOfTable);
  if (i < iDictRows(&oObj->rBase) && iRowOfTable(szTableName, lpDictRow(&oObj->rBase, i)) == 0) return 0;
  return -1;
}

rc_t rcRptAllExternalTables(cAllExternalTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteExternal);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllExternalTables(cAllExternalTables** oObj) { vDictDelete(oObj); }
