/*
** cDataDefault: column defaults and virtual-column expressions; see
** cDataDefault.h.
*/
#include "ulx/qmGetMeta/cDataDefault.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tDefaultRow {
  char szTableName[31];
  char szColumnName[31];
  uint32_t iColumnId;
  tDictLong rDefault;  // a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tDefaultRow, szTableName),
    QM_DICT_COL(tDefaultRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tDefaultRow, iColumnId, SQLT_UIN),
    QM_DICT_LONG(tDefaultRow, rDefault),
};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tDefaultRow*>(rRow)->szTableName);
}
struct tColKey {
  const char* szTableName;
  uint32_t iColumnId;
};
int iRowOfColumn(const void* rKey, const void* rRow) {
  const tColKey* k = static_cast<const tColKey*>(rKey);
  const tDefaultRow* r = static_cast<const tDefaultRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return k->iColumnId < r->iColumnId ? -1 : k->iColumnId > r->iColumnId;
}
// Table, then column id: a total order (a column has one default).
int iCmpDefaultRow(const void* a, const void* b) {
  const tDefaultRow* l = static_cast<const tDefaultRow*>(a);
  tColKey k{l->szTableName, l->iColumnId};
  return iRowOfColumn(&k, b);
}

// Trailing blanks, tabs and line ends are cut once, after the fetch.
rc_t rcTrimRow(cDictModule*, void* rRow) {
  tDictLong* d = &static_cast<tDefaultRow*>(rRow)->rDefault;
  if (d->szText == nullptr) return kRcOk;
  while (d->iLen > 0 && strchr(" \t\r\n", d->szText[d->iLen - 1]) != nullptr) d->szText[--d->iLen] = '\0';
  return kRcOk;
}

const tDictSpec kSpec = {"rcDataDefault", "列の省略時初期値", sizeof(tDefaultRow), kCols, 4, iCmpDefaultRow, 0, nullptr};

}  // namespace

struct cDataDefault {
  cDictModule rBase;
  cEnclosedName* oEncl;
};

namespace {

rc_t rcWriteDefault(void* oCtx, void* rRow, uint32_t i) {
  cDataDefault* p = static_cast<cDataDefault*>(oCtx);
  cDictModule* o = &p->rBase;
  tDefaultRow* r = static_cast<tDefaultRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = kRcOk;
  if (i == 0) rc = rcMetaPrintf(f, "alter table %s%s%s modify\r\n", QM_ENCL(o->oOciSvc, r->szTableName));
  const char* szName = szEncloseName(p->oEncl, r->szColumnName);
  if (rc == kRcOk && szName == nullptr) rc = kRcOverrun;
  rcTrimRow(o, r);
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%c %s%-32s default ", i == 0 ? '(' : ',', szColumnIdPrefix(r->iColumnId), szName);
  if (rc == kRcOk && r->rDefault.szText != nullptr) rc = rcMetaPutsCrLf(f, r->rDefault.szText);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  return rc;
}

rc_t rcWriteVirtual(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tDefaultRow* r = static_cast<const tDefaultRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = i == 0 ? rcMetaPuts(f, "generated always as (") : kRcOk;
  if (rc == kRcOk && r->rDefault.szText != nullptr) rc = rcMetaPutsCrLf(f, r->rDefault.szText);
  if (rc == kRcOk) rc = rcMetaPuts(f, ") virtual ");
  return rc;
}

}  // namespace

rc_t rcDataDefault(cDataDefault** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) rc = rcEnclosedName(&(*oNew)->oEncl, 31, oOciSvc->szNmEncls);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select tc.table_name , tc.column_name , tc.column_id , tc.data_default from all_tab_columns tc "
                     "where owner = :b_src_user and data_default is not null ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptDataDefault(cDataDefault* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteDefault, &n);
  if (rc == kRcOk && n > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ");\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptVirtualColumnClause(cDataDefault* oObj, const char* szTableName, uint32_t iColumnId) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(iColumnId != 0 && "iColumnId");
  tColKey rKey{szTableName, iColumnId};
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfColumn, true, &oObj->rBase, rcWriteVirtual);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vDataDefault(cDataDefault** oObj) {
  if (*oObj != nullptr) vEnclosedName(&(*oObj)->oEncl);
  vDictDelete(oObj);
}
