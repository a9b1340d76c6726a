/*
** cAllLogGroups: supplemental log groups of tables; see cAllLogGroups.h.
*/
#include "ulx/qmGetMeta/cAllLogGroups.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cAllLogGroupColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tLogGroupRow {
  char szLogGroupName[31];
  char szTableName[31];
  char szLogGroupType[20];
  int16_t iLogGroupTypeInd;
  char szAlways[12];  // ALWAYS or CONDITIONAL
  int16_t iAlwaysInd;
  char szGenerated[15];  // GENERATED NAME or USER NAME
  int16_t iGeneratedInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tLogGroupRow, szLogGroupName, SQLT_STR),
    QM_DICT_COL(tLogGroupRow, szTableName, SQLT_STR),
    QM_DICT_COL_IND(tLogGroupRow, szLogGroupType, SQLT_STR, iLogGroupTypeInd),
    QM_DICT_COL_IND(tLogGroupRow, szAlways, SQLT_STR, iAlwaysInd),
    QM_DICT_COL_IND(tLogGroupRow, szGenerated, SQLT_STR, iGeneratedInd),
};

// The key of a writer call: the table and the kind of name.
struct tGroupKey {
  const char* szTableName;
  const char* szGenerated;
};
int iRowOfKind(const void* rKey, const void* rRow) {
  const tGroupKey* k = static_cast<const tGroupKey*>(rKey);
  const tLogGroupRow* r = static_cast<const tLogGroupRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return strcmp(k->szGenerated, r->szGenerated);
}
// Table, kind of name, then group name: a total order (a group name is
// unique in the schema).
int iCmpLogGroupRow(const void* a, const void* b) {
  const tLogGroupRow* l = static_cast<const tLogGroupRow*>(a);
  const tLogGroupRow* r = static_cast<const tLogGroupRow*>(b);
  tGroupKey k{l->szTableName, l->szGenerated};
  if (int d = iRowOfKind(&k, r)) return d;
  return strcmp(l->szLogGroupName, r->szLogGroupName);
}

const tDictSpec kSpec = {"rcAllLogGroups", "表のロググループ", sizeof(tLogGroupRow), kCols, 5, iCmpLogGroupRow, 0,
                         nullptr};

// The clause words of the server-named groups, sorted by type.
struct tTypeWord {
  const char* szType;
  const char* szWord;
};
const tTypeWord kTypeWords[] = {
    {"ALL COLUMN LOGGING", "all"},
    {"FOREIGN KEY LOGGING", "foreign key"},
    {"PRIMARY KEY LOGGING", "primary key"},
    {"UNIQUE KEY LOGGING", "unique index"},
};

// The word of a group type by halving, or null.
const char* szTypeWord(const char* szType) {
  uint32_t lo = 0, hi = sizeof kTypeWords / sizeof *kTypeWords;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    int d = strcmp(szType, kTypeWords[mid].szType);
    if (d == 0) return kTypeWords[mid].szWord;
    if (d > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace

struct cAllLogGroups {
  cDictModule rBase;
  cAllLogGroupColumns* oAllLogGroupColumns;  // borrowed
};

namespace {

struct tDataCtx {
  cAllLogGroups* o;
  uint32_t nWritten;
};

// One server-named group: its word in the "supplemental log data" clause.
rc_t rcWriteDataWord(void* oCtx, void* rRow, uint32_t) {
  tDataCtx* c = static_cast<tDataCtx*>(oCtx);
  const tLogGroupRow* r = static_cast<const tLogGroupRow*>(rRow);
  const char* szWord = szTypeWord(r->szLogGroupType);
  if (szWord == nullptr) {
    iPrintSafeConsole(c->o->rBase.oSingleton,
                      "%s 表 %s のロググループ %s の種類 %s は出力できないため、省略します。\r\n", "Warning -",
                      r->szTableName, r->szLogGroupName, r->szLogGroupType);
    return kRcOk;
  }
  rc_t rc = rcMetaPrintf(*c->o->rBase.pFp, "%s%s", c->nWritten == 0 ? ", supplemental log data (" : ", ", szWord);
  if (rc == kRcOk) c->nWritten++;
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// One user-named group with its columns.
rc_t rcWriteUserGroup(void* oCtx, void* rRow, uint32_t) {
  cAllLogGroups* o = static_cast<cAllLogGroups*>(oCtx);
  const tLogGroupRow* r = static_cast<const tLogGroupRow*>(rRow);
  cFile* f = *o->rBase.pFp;
  rc_t rc = rcMetaPrintf(f, ", supplemental log group %s%s%s ", QM_ENCL(o->rBase.oOciSvc, r->szLogGroupName));
  if (rc == kRcOk) rc = rcRptAllLogGroupColumns(o->oAllLogGroupColumns, r->szTableName, r->szLogGroupName);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s\r\n", strcmp(r->szAlways, "ALWAYS") == 0 ? " always" : "");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcAllLogGroups(cAllLogGroups** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllLogGroupColumns* oAllLogGroupColumns) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oAllLogGroupColumns != nullptr && "oAllLogGroupColumns");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oAllLogGroupColumns = oAllLogGroupColumns;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select log_group_name , table_name , %s , always , %s from all_log_groups "
                     "where owner = :b_src_user ",
                     iCmpCompat(oOciSvc, "1001", 4) >= 0 ? "log_group_type" : "'USER LOG GROUP' as log_group_type",
                     iCmpCompat(oOciSvc, "1001", 4) >= 0 ? "generated" : "'USER NAME' as generated");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllLogGroups(cAllLogGroups* oObj, const char* szTableName, int32_t iMode) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert((iMode == 0 || iMode == 1) && "iMode");
  rc_t rc = kRcOk;
  if (iMode == 0) {
    tGroupKey rKey{szTableName, "GENERATED NAME"};
    tDataCtx rCtx{oObj, 0};
    rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfKind, true, &rCtx, rcWriteDataWord);
    if (rc == kRcOk && rCtx.nWritten > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") columns\r\n");
  } else {
    tGroupKey rKey{szTableName, "USER NAME"};
    rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfKind, true, oObj, rcWriteUserGroup);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllLogGroups(cAllLogGroups** oObj) { vDictDelete(oObj); }
