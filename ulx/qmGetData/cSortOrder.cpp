/*
** The sort order of an unload with SORTING (cSortOrder.h): the sort-key
** block, the two collections read back, the key index of each table and
** the lookups of the table list and the script maker.
*/
#include "ulx/qmGetData/cSortOrder.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/cBind.h"
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPool.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetMeta/cDictModule.h"

namespace {

// Every %s is the schema of the work tables and of the package.
const char kSortKeyBlock[] =
    "declare cursor c1 ( p_owner in %s.APLDDT03.owner%%type ) is select t2.table_name , "
    "decode(t2.constraint_type,'P',1,'U',2,0) as cons_type_id , t2.constraint_name from %s.APLDDT01 t1 , "
    "%s.APLDDT03 t2 where t2.owner = p_owner and t2.table_name = t1.table_name and t2.constraint_type in "
    "('P','U') order by 1, 2, 3 ; cursor c2 ( p_owner in all_cons_columns.owner%%type, p_table_name in "
    "all_cons_columns.table_name%%type, p_constraint_name in all_cons_columns.constraint_name%%type ) is select "
    "table_name, column_name from all_cons_columns where owner = p_owner and table_name = p_table_name and "
    "constraint_name = p_constraint_name order by position ; l$last_table_name %s.APLDDT01.table_name%%type := "
    "' '; l$tail_c1022 binary_integer default 0; l$tail_c1023 binary_integer default 0; begin "
    "%s.APLDDP01.l$c1022.delete; %s.APLDDP01.l$c1023.delete; for r1 in c1 (:b_src_user) loop if r1.table_name "
    "!= l$last_table_name then l$tail_c1022 := %s.APLDDP01.l$c1022.count + 1; %s.APLDDP01.l$c1022 "
    "(l$tail_c1022) := r1; for r2 in c2 (:b_src_user, r1.table_name, r1.constraint_name) loop l$tail_c1023 := "
    "%s.APLDDP01.l$c1023.count + 1; %s.APLDDP01.l$c1023 (l$tail_c1023) := r2; end loop; end "
    "if;l$last_table_name := r1.table_name;end loop; :b_row_count_c1022 := l$tail_c1022; :b_row_count_c1023 := "
    "l$tail_c1023; end; ";

const char kPopC1022[] =
    "declare l$head binary_integer;begin l$head := APLDDP01.l$c1022.first;:b_table_name := "
    "APLDDP01.l$c1022(l$head).table_name;:b_cons_type_id := APLDDP01.l$c1022(l$head).cons_type_id;"
    ":b_constraint_name := APLDDP01.l$c1022(l$head).constraint_name;APLDDP01.l$c1022.delete(l$head);end;";

const char kPopC1023[] =
    "declare l$head binary_integer;begin l$head := APLDDP01.l$c1023.first;:b_table_name := "
    "APLDDP01.l$c1023(l$head).table_name;:b_column_name := APLDDP01.l$c1023(l$head).column_name;"
    "APLDDP01.l$c1023.delete(l$head);end;";

// The index of every key constraint of the source schema (the constraint
// copy keeps the key's index and its owner).
struct tKeyIndexRow {
  char szTableName[31];
  char szConstraintName[31];
  char szIndexOwner[31];
  char szIndexName[31];
};

int iCmpKeyIndexRow(const void* rA, const void* rB) {
  const tKeyIndexRow* a = static_cast<const tKeyIndexRow*>(rA);
  const tKeyIndexRow* b = static_cast<const tKeyIndexRow*>(rB);
  int d = iCmpString(a->szTableName, b->szTableName);
  return d != 0 ? d : iCmpString(a->szConstraintName, b->szConstraintName);
}

const tDictCol kKeyIndexCols[] = {
    QM_DICT_COL(tKeyIndexRow, szTableName, SQLT_STR),
    QM_DICT_COL(tKeyIndexRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tKeyIndexRow, szIndexOwner, SQLT_STR),
    QM_DICT_COL(tKeyIndexRow, szIndexName, SQLT_STR),
};

const tDictSpec kKeyIndexSpec = {"rcReadSortOrder", nullptr, sizeof(tKeyIndexRow), kKeyIndexCols,
                                 sizeof kKeyIndexCols / sizeof kKeyIndexCols[0], iCmpKeyIndexRow, 0, nullptr};

struct cKeyIndexes {
  cDictModule rBase;
};

int iCmpSortColumn(const void* rA, const void* rB) {
  const tSortColumn* a = static_cast<const tSortColumn*>(rA);
  const tSortColumn* b = static_cast<const tSortColumn*>(rB);
  int d = iCmpString(a->szTableName, b->szTableName);
  if (d != 0) return d;
  return a->iSeq < b->iSeq ? -1 : (a->iSeq > b->iSeq ? 1 : 0);
}

// The first row of v (sorted by its leading table name) whose table is
// szTableName, as an index; iNumRowsVector(v) when there is none.
uint32_t iFirstOfTable(const cVector* v, const char* szTableName) {
  uint32_t lo = 0, hi = iNumRowsVector(v);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (iCmpString(lpGetRowVector(v, mid), szTableName) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo < iNumRowsVector(v) && iCmpString(lpGetRowVector(v, lo), szTableName) == 0) return lo;
  return iNumRowsVector(v);
}

// A vector of n zero-filled rows that the pop block fills, one row per
// execution, through the binds (arrays over the rows). The block is read
// as a statement format without arguments ("%%" for a '%'): the compiler
// checks it as one.
template <typename T>
QM_PRINTF(5, 0)
rc_t rcPopCollection(cOciSvc* oOciSvc, cOciSes* oOciSes, uint32_t n, cVector** poRows,
                     const char* szBlock, const char* szLabel) {
  void* rFirst = nullptr;
  rc_t rc = rcVector(poRows, sizeof(T), n, 0, &rFirst);
  cBind* oBind = nullptr;
  if (rc == kRcOk) rc = rcBind(&oBind, oOciSvc->oOciErr);
  T* r = static_cast<T*>(rFirst);
  if (rc == kRcOk) {
    rc = rcAddBindFull(oBind, ":b_table_name", r->szTableName, sizeof r->szTableName, SQLT_STR, nullptr, nullptr,
                       nullptr, sizeof(T), 0);
  }
  if constexpr (requires { r->iConsTypeId; }) {
    if (rc == kRcOk) {
      rc = rcAddBindFull(oBind, ":b_cons_type_id", &r->iConsTypeId, sizeof r->iConsTypeId, SQLT_UIN, nullptr,
                         nullptr, nullptr, sizeof(T), 0);
    }
    if (rc == kRcOk) {
      rc = rcAddBindFull(oBind, ":b_constraint_name", r->szConstraintName, sizeof r->szConstraintName, SQLT_STR,
                         nullptr, nullptr, nullptr, sizeof(T), 0);
    }
  } else {
    if (rc == kRcOk) {
      rc = rcAddBindFull(oBind, ":b_column_name", r->szColumnName, sizeof r->szColumnName, SQLT_STR, nullptr,
                         nullptr, nullptr, sizeof(T), 0);
    }
  }
  cOciStmt* oStmt = nullptr;
  if (rc == kRcOk) {
    rc = rcOciStmtVa(&oStmt, {.oOciSvc = oOciSvc, .poOciSes = &oOciSes, .szStmtTag = szLabel, .oBind = oBind,
                              .oRowVector = *poRows},
                     szBlock, nullptr);
  }
  vOciStmt(&oStmt);
  vBind(&oBind);
  return rc;
}

// The key's index of every entry of oC1022 (N8: the clause names the
// index, not the constraint). An index owned by another schema cannot be
// named by the loader: it is left empty.
rc_t rcFillKeyIndexes(cC1021* o, cC1022* oC1022) {
  cKeyIndexes* oKeys = nullptr;
  cFile* oNoFile = nullptr;
  rc_t rc = rcDictNew(&oKeys, &kKeyIndexSpec, o->oOciSvc, &oNoFile);
  if (rc == kRcOk) {
    rc = rcDictQuery(&oKeys->rBase, nullptr, 0, false,
                     "select table_name , constraint_name , index_owner , index_name from %s.APLDDT03 where owner "
                     "= :b_src_user and constraint_type in ('P','U') ",
                     o->oOciSvc->szUser);
  }
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(oC1022->oRows); ++i) {
    tSortCons* c = static_cast<tSortCons*>(lpGetRowVector(oC1022->oRows, i));
    tKeyIndexRow rKey{};
    snprintf(rKey.szTableName, sizeof rKey.szTableName, "%s", c->szTableName);
    snprintf(rKey.szConstraintName, sizeof rKey.szConstraintName, "%s", c->szConstraintName);
    uint32_t lo = 0, hi = iDictRows(&oKeys->rBase);
    while (lo < hi) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (iCmpKeyIndexRow(lpDictRow(&oKeys->rBase, mid), &rKey) < 0) lo = mid + 1;
      else hi = mid;
    }
    if (lo == iDictRows(&oKeys->rBase)) continue;
    const tKeyIndexRow* r = static_cast<const tKeyIndexRow*>(lpDictRow(&oKeys->rBase, lo));
    if (iCmpKeyIndexRow(r, &rKey) != 0) continue;
    if (strcmp(r->szIndexOwner, o->oOciSvc->szSrcUser) != 0) continue;
    snprintf(c->szIndexName, sizeof c->szIndexName, "%s", r->szIndexName);
  }
  vDictDelete(&oKeys);
  return rc;
}

}  // namespace

rc_t rcC1022(cC1022** oNew, cOciSvc* oOciSvc, cOciSes* oOciSes, uint32_t iNumRows) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oOciSes != nullptr && "oOciSes");
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    cC1022* o = *oNew;
    o->oOciSvc = oOciSvc;
    rc = rcPopCollection<tSortCons>(oOciSvc, oOciSes, iNumRows, &o->oRows, kPopC1022, nullptr);
    // The block fills the collection by table name in the server's
    // collation; the lookups halve in byte order.
    if (rc == kRcOk) vSortVector(o->oRows, iCmpString);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcC1023(cC1023** oNew, cOciSvc* oOciSvc, cOciSes* oOciSes, uint32_t iNumRows) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oOciSes != nullptr && "oOciSes");
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    cC1023* o = *oNew;
    o->oOciSvc = oOciSvc;
    rc = rcPopCollection<tSortColumn>(oOciSvc, oOciSes, iNumRows, &o->oRows, kPopC1023, nullptr);
    if (rc == kRcOk) {
      for (uint32_t i = 0; i < iNumRowsVector(o->oRows); ++i) {
        static_cast<tSortColumn*>(lpGetRowVector(o->oRows, i))->iSeq = i;
      }
      vSortVector(o->oRows, iCmpSortColumn);
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vC1022(cC1022** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vVector(&(*oObj)->oRows);
  vFreeRecord(oObj);
}

void vC1023(cC1023** oObj) {
  assert(oObj != nullptr && "oObj");
  if (*oObj == nullptr) return;
  vVector(&(*oObj)->oRows);
  vFreeRecord(oObj);
}

rc_t rcReadSortOrder(cC1021* o, cC1022** poC1022, cC1023** poC1023) {
  assert(o != nullptr && "oC1021");
  assert(poC1022 != nullptr && poC1023 != nullptr && "out-pointers");
  cOciSvc* s = o->oOciSvc;
  void* pv = nullptr;
  rc_t rc = rcPopPoolItem(s->oSesPool, &pv);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  cOciSes* oSes = static_cast<cOciSes*>(pv);
  char szSrcUser[31];
  snprintf(szSrcUser, sizeof szSrcUser, "%s", s->szSrcUser);
  int32_t n1022 = 0, n1023 = 0;
  cBind* oBind = nullptr;
  rc = rcBind(&oBind, s->oOciErr);
  if (rc == kRcOk) {
    rc = rcAddBindFull(oBind, ":b_src_user", szSrcUser, sizeof szSrcUser, SQLT_STR, nullptr, nullptr, nullptr, 0, 0);
  }
  if (rc == kRcOk) {
    rc = rcAddBindFull(oBind, ":b_row_count_c1022", &n1022, sizeof n1022, SQLT_INT, nullptr, nullptr, nullptr, 0, 0);
  }
  if (rc == kRcOk) {
    rc = rcAddBindFull(oBind, ":b_row_count_c1023", &n1023, sizeof n1023, SQLT_INT, nullptr, nullptr, nullptr, 0, 0);
  }
  cOciStmt* oStmt = nullptr;
  const char* u = s->szUser;
  if (rc == kRcOk) {
    rc = rcOciStmtList(&oStmt, {.oOciSvc = s, .poOciSes = &oSes, .szStmtTag = "全てのPK/AK制約属性", .oBind = oBind},
                       kSortKeyBlock, u, u, u, u, u, u, u, u, u, u);
  }
  vOciStmt(&oStmt);
  vBind(&oBind);
  if (rc == kRcOk && n1022 > 0) rc = rcC1022(poC1022, s, oSes, static_cast<uint32_t>(n1022));
  if (rc == kRcOk && n1023 > 0) rc = rcC1023(poC1023, s, oSes, static_cast<uint32_t>(n1023));
  rc_t rcPush = rcPushPoolItem(s->oSesPool, pv);
  if (rc == kRcOk) rc = rcPush;
  if (rc == kRcOk && *poC1022 != nullptr) rc = rcFillKeyIndexes(o, *poC1022);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

const tSortCons* lpGetSortCons(const cC1022* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  uint32_t i = iFirstOfTable(oObj->oRows, szTableName);
  if (i == iNumRowsVector(oObj->oRows)) return nullptr;
  // Entries of one table directly after each other: the last one counts.
  while (i + 1 < iNumRowsVector(oObj->oRows) && iCmpString(lpGetRowVector(oObj->oRows, i + 1), szTableName) == 0) {
    ++i;
  }
  return static_cast<const tSortCons*>(lpGetRowVector(oObj->oRows, i));
}

rc_t rcGetSortOrderConsName(cC1022* oObj, const char* szTableName, char** szSortIndexName, uint64_t* piLength) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szSortIndexName != nullptr && piLength != nullptr && "out-pointers");
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oObj->oSingleton, 1, 31, &pv);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  char* sz = static_cast<char*>(pv);
  const tSortCons* c = lpGetSortCons(oObj, szTableName);
  if (c != nullptr) snprintf(sz, 31, "%s", c->szConstraintName);
  *szSortIndexName = sz;
  *piLength = strlen(sz);
  return kRcOk;
}

rc_t rcGetSortOrderColList(cC1023* oObj, const char* szTableName, char** szOrderByClause, uint32_t* piLength) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szOrderByClause != nullptr && *szOrderByClause == nullptr && "szOrderByClause");
  assert(piLength != nullptr && "piLength");
  const char* q = oObj->oOciSvc->szNmEncls;
  const uint32_t i = iFirstOfTable(oObj->oRows, szTableName);
  uint32_t n = 0;
  std::string sClause;
  for (; i + n < iNumRowsVector(oObj->oRows); ++n) {
    const tSortColumn* c = static_cast<const tSortColumn*>(lpGetRowVector(oObj->oRows, i + n));
    if (iCmpString(c->szTableName, szTableName) != 0) break;
    if (c->bTaken) continue;
    sClause += sClause.empty() ? " order by " : ",";
    sClause += sEnclosedName(q, c->szColumnName);
  }
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(oObj->oSingleton, 1, sClause.size() + 1, &pv);
  if (rc != kRcOk) {
    QM_ABEND_AS("rcPostRepeatAction");
    return rc;
  }
  char* sz = static_cast<char*>(pv);
  memcpy(sz, sClause.c_str(), sClause.size() + 1);
  for (uint32_t k = 0; k < n; ++k) static_cast<tSortColumn*>(lpGetRowVector(oObj->oRows, i + k))->bTaken = 1;
  *szOrderByClause = sz;
  *piLength = static_cast<uint32_t>(sClause.size());
  return kRcOk;
}

rc_t rcRemoveSortOrderIndexes(cC1022* oObj, void* oIndexes, tRemoveKeyObject vRemoveIndex, void* oSwitchList,
                              tRemoveKeyObject vRemoveConsRow) {
  if (oObj == nullptr) return kRcOk;
  for (uint32_t i = 0; i < iNumRowsVector(oObj->oRows); ++i) {
    const tSortCons* c = static_cast<const tSortCons*>(lpGetRowVector(oObj->oRows, i));
    const char* szIndex = c->szIndexName[0] != '\0' ? c->szIndexName : c->szConstraintName;
    if (vRemoveIndex != nullptr) vRemoveIndex(oIndexes, c->szTableName, szIndex);
    if (vRemoveConsRow != nullptr) vRemoveConsRow(oSwitchList, c->szTableName, c->szConstraintName);
  }
  return kRcOk;
}
