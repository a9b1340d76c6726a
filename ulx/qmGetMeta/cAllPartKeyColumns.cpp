/*
** cAllPartKeyColumns: partitioning key columns, and the rows and writer
** that cAllSubPartKeyColumns shares; see cAllPartKeyColumns.h.
*/
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tKeyColRow {
  char szName[31];        // table or index
  char szObjectType[19];  // TABLE or INDEX
  char szColumnName[4001];
  uint32_t iColumnPosition;
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tKeyColRow, szName),
    QM_DICT_COL(tKeyColRow, szObjectType, SQLT_STR),
    QM_DICT_COL(tKeyColRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tKeyColRow, iColumnPosition, SQLT_UIN),
};

// The key: name and object type (a table and an index may share a name).
struct tKeyColKey {
  const char* szName;
  const char* szObjectType;
};

int iCmpKey(const tKeyColKey& k, const tKeyColRow* r) {
  if (int d = strcmp(k.szName, r->szName)) return d;
  return strcmp(k.szObjectType, r->szObjectType);
}

// Name, object type, then column position: a total order.
int iCmpKeyColRow(const void* a, const void* b) {
  const tKeyColRow* l = static_cast<const tKeyColRow*>(a);
  const tKeyColRow* r = static_cast<const tKeyColRow*>(b);
  if (int d = iCmpKey(tKeyColKey{l->szName, l->szObjectType}, r)) return d;
  return l->iColumnPosition < r->iColumnPosition ? -1 : l->iColumnPosition > r->iColumnPosition ? 1 : 0;
}

int iRowOfObject(const void* rKey, const void* rRow) {
  return iCmpKey(*static_cast<const tKeyColKey*>(rKey), static_cast<const tKeyColRow*>(rRow));
}

const tDictSpec kPartSpec = {
    "rcAllPartKeyColumns", "パーティション化キー列名", sizeof(tKeyColRow), kCols, 4, iCmpKeyColRow, 100, nullptr};
const tDictSpec kSubPartSpec = {"rcAllSubPartKeyColumns",
                                "サブパーティション化キー列名",
                                sizeof(tKeyColRow),
                                kCols,
                                4,
                                iCmpKeyColRow,
                                100,
                                nullptr};

rc_t rcWriteKeyColumn(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tKeyColRow* r = static_cast<const tKeyColRow*>(rRow);
  return rcMetaPrintf(*o->pFp, "%s%s%s%s", i == 0 ? "(" : ", ", QM_ENCL(o->oOciSvc, r->szColumnName));
}

}  // namespace

struct cAllPartKeyColumns {
  cDictModule rBase;
};

rc_t rcNewKeyColumns(cDictModule** oNew, bool bSub, cOciSvc* oOciSvc, cFile** pFp) {
  // Both modules are the frame's head alone.
  rc_t rc = rcDictAlloc(oNew, sizeof(cDictModule), bSub ? &kSubPartSpec : &kPartSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(*oNew, nullptr, 0, false,
                     "select t1.name , t1.object_type , t1.column_name , t1.column_position from %s t1 "
                     "where t1.owner = :b_src_user and not exists (select null  from all_part_indexes ip "
                     "where ip.owner = t1.owner and ip.index_name = t1.name and ip.locality = 'LOCAL' ) ",
                     bSub ? "all_subpart_key_columns" : "all_part_key_columns");
  if (rc != kRcOk) QM_ABEND_AS(bSub ? kSubPartSpec.szFunc : kPartSpec.szFunc);
  return rc;
}

rc_t rcWriteKeyColumns(cDictModule* oObj, const char* szName, const char* szObjectType) {
  assert(oObj != nullptr && "oObj");
  assert(szName != nullptr && szName[0] != '\0' && "szName");
  assert(szObjectType != nullptr && "szObjectType");
  tKeyColKey rKey{szName, szObjectType};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(oObj, &rKey, iRowOfObject, true, oObj, rcWriteKeyColumn, &n);
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->pFp, ")\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAllPartKeyColumns(cAllPartKeyColumns** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  cDictModule* o = nullptr;
  rc_t rc = rcNewKeyColumns(&o, false, oOciSvc, pFp);
  *oNew = reinterpret_cast<cAllPartKeyColumns*>(o);
  return rc;
}

rc_t rcRptAllPartKeyColumns(cAllPartKeyColumns* oObj, const char* szName, const char* szObjectType) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcWriteKeyColumns(&oObj->rBase, szName, szObjectType);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllPartKeyColumns(cAllPartKeyColumns** oObj) { vDictDelete(oObj); }
