/*
** cOutputOrderTbl: the tables in dependency order and the per-table
** block; see cOutputOrderTbl.h.
*/
#include "ulx/qmGetMeta/cOutputOrderTbl.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllExternalTables.h"
#include "ulx/qmGetMeta/cAllLobs.h"
#include "ulx/qmGetMeta/cAllLogGroups.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTables.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cConsOfAKey.h"
#include "ulx/qmGetMeta/cConsOfCheck.h"
#include "ulx/qmGetMeta/cConsOfFKey.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cParentWithChild.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tOrderRow {
  uint32_t iLv;
  char szObjectName[31];
  char szObjectType[19];
  char szDuration[16];  // a global temporary table's: SYS$TRANSACTION or SYS$SESSION
  sb2 iDurationInd;
  uint32_t iPos;   // computed: the row's place in the output order
  uint32_t iRank;  // computed: 0, or the place a reference-partitioned table moved to
};

const tDictCol kCols[] = {
    QM_DICT_COL(tOrderRow, iLv, SQLT_UIN),
    QM_DICT_COL(tOrderRow, szObjectName, SQLT_STR),
    QM_DICT_COL(tOrderRow, szObjectType, SQLT_STR),
    QM_DICT_COL_IND(tOrderRow, szDuration, SQLT_STR, iDurationInd),
};

// Level (unsigned), then name, then type: a total order (the query groups
// by name and type). The rank comes first: it is 0 for every row but when
// a reference-partitioned table had to move behind its parent, and then
// every row's place.
int iCmpLevelNameType(const void* a, const void* b) {
  const tOrderRow* l = static_cast<const tOrderRow*>(a);
  const tOrderRow* r = static_cast<const tOrderRow*>(b);
  if (l->iRank != r->iRank) return l->iRank < r->iRank ? -1 : 1;
  if (l->iLv != r->iLv) return l->iLv < r->iLv ? -1 : 1;
  if (int d = strcmp(l->szObjectName, r->szObjectName)) return d;
  return strcmp(l->szObjectType, r->szObjectType);
}

rc_t rcClearRank(cDictModule*, void* rRow) {
  static_cast<tOrderRow*>(rRow)->iRank = 0;
  return kRcOk;
}

const tDictSpec kSpec = {"rcOutputOrderTbl", "表の出力順序", sizeof(tOrderRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpLevelNameType, 0, rcClearRank};

// The reference rows of the tables and, beside them, the global temporary
// tables (the reference rows leave them out from release 10.0 on; a
// table held by both is one group). Below release 8.1 there are none.
const char kRowsWithTemporary[] =
    "( select owner , row_type , object_name , object_type , r_object_name , r_object_type , null as duration from "
    "APLDDT02 union all select owner , '1' as row_type , table_name as object_name , 'TABLE' as object_type , null "
    "as r_object_name , null as r_object_type , duration from all_tables where owner = :b_src_user and temporary = "
    "'Y' ) t ";
const char kRowsOnly[] =
    "( select owner , row_type , object_name , object_type , r_object_name , r_object_type , null as duration from "
    "APLDDT02 ) t ";

// A table placed after every table it references: its level is the length
// of the longest chain of references that leads to it.
const char kDependentSql[] =
    "select max(level) lv, object_name, lower(object_type) as object_type , max(duration) as duration from %s"
    "start with ( owner = :b_src_user and row_type = '1' ) connect by %s ( prior owner = owner and prior row_type = "
    "row_type and prior object_name = r_object_name and prior object_type = r_object_type ) group by object_name , "
    "object_type ";
const char kByNameSql[] =
    "select 0 lv, object_name, lower(object_type) as object_type , max(duration) as duration from %s"
    "where owner = :b_src_user and row_type = '1' group by object_name , object_type /* %s */ ";

}  // namespace

struct cOutputOrderTbl {
  cDictModule rBase;
  int32_t bDependent;
  tOutputOrderTblMods m;
  uint32_t* pByName;  // row numbers in name order (counted allocator)
  uint32_t iByName;   // their count
  uint32_t iCurPos;   // the row being written
};

namespace {

const tOrderRow* lpRow(const cOutputOrderTbl* o, uint32_t i) {
  return static_cast<const tOrderRow*>(lpDictRow(&o->rBase, i));
}

// The place of a table in the output order, or -1 when it is not written
// in this section.
int64_t iPosOfTable(const cOutputOrderTbl* o, const char* szName) {
  const uint32_t* pBegin = o->pByName;
  const uint32_t* pEnd = pBegin + o->iByName;
  const uint32_t* it = std::lower_bound(pBegin, pEnd, szName, [o](uint32_t i, const char* s) {
    return strcmp(lpRow(o, i)->szObjectName, s) < 0;
  });
  for (; it != pEnd && strcmp(lpRow(o, *it)->szObjectName, szName) == 0; ++it)
    if (strcmp(lpRow(o, *it)->szObjectType, "table") == 0) return *it;
  return -1;
}

// With DEPENDENT a foreign key goes inline when its parent exists by then:
// the table itself, or a table of the schema written before it.
bool bParentReady(void* oCtx, const char* szTableName, const char*, const char* szROwner, const char* szRTableName) {
  const cOutputOrderTbl* o = static_cast<const cOutputOrderTbl*>(oCtx);
  if (!o->bDependent || strcmp(szROwner, o->rBase.szSrcUser) != 0) return false;
  if (strcmp(szRTableName, szTableName) == 0) return true;
  int64_t iPos = iPosOfTable(o, szRTableName);
  return iPos >= 0 && iPos < static_cast<int64_t>(o->iCurPos);
}

// The key by which a table is partitioned (partition by REFERENCE) must be
// defined in the table's create statement: it goes inline with and
// without DEPENDENT (its parent is written before, see rcPlaceRefPartitioned).
bool bGoesInline(void* oCtx, const char* szTableName, const char* szConstraintName, const char* szROwner,
                 const char* szRTableName) {
  const cOutputOrderTbl* o = static_cast<const cOutputOrderTbl*>(oCtx);
  const char* szPtn = szRefPtnConstraintOfTable(o->m.oAllTables, szTableName);
  if (szPtn != nullptr && strcmp(szPtn, szConstraintName) == 0) return true;
  return bParentReady(oCtx, szTableName, szConstraintName, szROwner, szRTableName);
}

bool bInlineFk(void* oCtx, const char* szTableName, const char* szConstraintName) {
  const cOutputOrderTbl* o = static_cast<const cOutputOrderTbl*>(oCtx);
  return o->bDependent && bConsOfFKeyGoesInline(o->m.oConsOfFKey, szTableName, szConstraintName, bGoesInline, oCtx);
}

// "on commit delete rows" or "on commit preserve rows" for a global
// temporary table, else null.
const char* szOnCommit(const tOrderRow* r) {
  if (r->iDurationInd != 0) return nullptr;
  if (strcmp(r->szDuration, "SYS$SESSION") == 0) return "on commit preserve rows";
  return "on commit delete rows";
}

// The statements of one table, up to its triggers.
rc_t rcWriteTable(cDictModule* oBase, void* rRow, uint32_t) {
  cOutputOrderTbl* o = reinterpret_cast<cOutputOrderTbl*>(oBase);
  const tOutputOrderTblMods& m = o->m;
  const tOrderRow* r = static_cast<const tOrderRow*>(rRow);
  cOciSvc* svc = oBase->oOciSvc;
  const char* t = r->szObjectName;
  o->iCurPos = r->iPos;
  char szCluster[31] = "";
  sb2 iClusterInd = -1;
  sb2 iIotInd = -1;
  rc_t rc = rcGetClusterName(m.oAllTables, t, szCluster, &iClusterInd);
  if (rc == kRcOk) rc = rcGetIotTypeInd(m.oAllTables, t, &iIotInd);
  const bool bExternal = m.oAllExternalTables != nullptr && iIsExternalTable(m.oAllExternalTables, t) == 0;
  const char* szTemporary = szOnCommit(r);
  if (rc == kRcOk && iClusterInd != 0) {
    rc = rcMetaPrintf(*oBase->pFp, "drop table %s%s%s", QM_ENCL(svc, t));
    if (rc == kRcOk) rc = rcRptParentWithChild(m.oParentWithChild, t);
    if (rc == kRcOk) rc = rcMetaPuts(*oBase->pFp, ";\r\n");
  }
  if (rc == kRcOk)
    rc = rcMetaPrintf(*oBase->pFp, "create %stable %s%s%s\r\n", szTemporary != nullptr ? "global temporary " : "",
                      QM_ENCL(svc, t));
  if (rc == kRcOk) rc = rcRptAllTabColumns(m.oAllTabColumns, t, bInlineFk, o);
  if (rc == kRcOk) rc = rcRptConsOfAKey(m.oConsOfAKey, t, iIotInd, 0);
  if (rc == kRcOk) rc = rcRptConsOfFKeyInline(m.oConsOfFKey, t, 0, bGoesInline, o);
  if (rc == kRcOk) rc = rcRptConsOfCheck(m.oConsOfCheck, t);
  if (rc == kRcOk && m.oAllLogGroups != nullptr) rc = rcRptAllLogGroups(m.oAllLogGroups, t, 0);
  if (rc == kRcOk && m.oAllLogGroups != nullptr) rc = rcRptAllLogGroups(m.oAllLogGroups, t, 1);
  if (rc == kRcOk) rc = rcMetaPuts(*oBase->pFp, ") ");
  if (rc == kRcOk && szTemporary != nullptr) rc = rcMetaPrintf(*oBase->pFp, "%s\r\n", szTemporary);
  if (rc == kRcOk) {
    if (iClusterInd == 0)
      rc = rcRptUserCluColumns(m.oUserCluColumns, t, szCluster);
    else if (iIotInd == 0)
      rc = rcRptUserIndexes(m.oUserIndexes, t, 0);
    else if (bExternal)
      rc = rcRptAllExternalTables(m.oAllExternalTables, t);
  }
  if (rc == kRcOk) rc = rcRptAllLobs(m.oAllLobs, t);
  // Neither an external nor a temporary table takes physical attributes,
  // nor a table of a cluster (it lives in the cluster's segment: its
  // create statement would fail with them).
  if (rc == kRcOk && !bExternal && szTemporary == nullptr && iClusterInd != 0) rc = rcRptAllTables(m.oAllTables, t);
  if (rc == kRcOk) rc = rcMetaPuts(*oBase->pFp, ";\r\n");
  if (rc == kRcOk) rc = rcRptDataDefault(m.oDataDefault, t);
  if (rc == kRcOk) rc = rcRptUserIndexes(m.oUserIndexes, t, -1);
  if (rc == kRcOk) rc = rcRptEffectiveKeyCons(m.oEffectiveKeyCons, t, "1");
  if (rc == kRcOk) rc = rcRptAllTriggers(m.oAllTriggers, t);
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// What follows a table while the continue flag is set: grants, audit
// options, audit trail, comments, the materialized view log.
rc_t rcAttachedTable(cDictModule* oBase, void* rRow, const char*) {
  const cOutputOrderTbl* o = reinterpret_cast<const cOutputOrderTbl*>(oBase);
  const tOutputOrderTblMods& m = o->m;
  const char* t = static_cast<const tOrderRow*>(rRow)->szObjectName;
  rc_t rc = rcRptObjectReports(oBase->oSingleton, m.oAllTabPrivs, m.oUserObjAuditOpts, m.oUserAuditObject, t);
  if (rc == kRcOk) rc = rcRptAllTabComments(m.oAllTabComments, t);
  if (rc == kRcOk) rc = rcRptAllColComments(m.oAllColComments, t);
  if (rc == kRcOk) rc = rcRptAllSnapshotLogs(m.oAllSnapshotLogs, t);
  return rc;
}

const tDictTopSpec kTop = {"Tabs", "表の定義出力", offsetof(tOrderRow, szObjectName), rcWriteTable, rcAttachedTable,
                           nullptr};

rc_t rcIndexRows(cOutputOrderTbl* o) {
  const uint32_t n = iDictRows(&o->rBase);
  // Made again once the reference-partitioned tables moved: the old index goes.
  if (o->pByName != nullptr) vFreeCnt(o->rBase.oSingleton->oMalloc, o->pByName);
  o->pByName = nullptr;
  o->iByName = 0;
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(o->rBase.oSingleton, n, sizeof(uint32_t), &pv);
  if (rc != kRcOk) return rc;
  o->pByName = static_cast<uint32_t*>(pv);
  o->iByName = n;
  for (uint32_t i = 0; i < n; i++) {
    static_cast<tOrderRow*>(lpDictRow(&o->rBase, i))->iPos = i;
    o->pByName[i] = i;
  }
  std::sort(o->pByName, o->pByName + n, [o](uint32_t a, uint32_t b) {
    return strcmp(lpRow(o, a)->szObjectName, lpRow(o, b)->szObjectName) < 0;
  });
  return kRcOk;
}

// The parent row of a reference-partitioned table of the schema, or -1.
// Its partitioning key is marked to be created enabled (the server takes
// it no other way).
int64_t iRefPtnParent(const cOutputOrderTbl* o, uint32_t i) {
  const tOrderRow* r = lpRow(o, i);
  if (strcmp(r->szObjectType, "table") != 0) return -1;
  const char* szPtn = szRefPtnConstraintOfTable(o->m.oAllTables, r->szObjectName);
  if (szPtn != nullptr) bConsOfFKeyCreateEnabled(o->m.oConsOfFKey, r->szObjectName, szPtn);
  const char* szROwner = nullptr;
  const char* szRTable = nullptr;
  if (szPtn == nullptr || !bConsOfFKeyParent(o->m.oConsOfFKey, r->szObjectName, szPtn, &szROwner, &szRTable))
    return -1;
  if (strcmp(szROwner, o->rBase.szSrcUser) != 0 || strcmp(szRTable, r->szObjectName) == 0) return -1;
  return iPosOfTable(o, szRTable);
}

// The placing of one row (a block of the counted allocator, one per row and
// one more for the walk's stack). The rows that wait on a parent are
// linked from it, the latest first, so that the walk, which pushes them
// in link order, takes them out in the order they came.
constexpr uint32_t kNoRow = UINT32_MAX;

struct tPlace {
  int64_t iParent;   // iRefPtnParent of the row
  uint32_t iFirst;   // the latest row waiting on this one, or kNoRow
  uint32_t iNext;    // the row that waited on the same parent before it, or kNoRow
  uint32_t iOrder;   // column of the output order: the k-th row placed
  uint32_t iStack;   // column of the walk's stack (n + 1 slots)
  uint32_t bDone;    // the row has its place
};

// Places iFirst, then every row waiting on it, depth first: a row that
// waits comes right behind its parent, and behind the rows already waiting
// there. A row is pushed at most once as a waiting row, so the stack never
// holds more than n + 1 entries.
void vPlaceWithWaiting(tPlace* a, uint32_t iFirst, uint32_t* piPlaced) {
  uint32_t iTop = 0;
  a[iTop++].iStack = iFirst;
  while (iTop != 0) {
    const uint32_t x = a[--iTop].iStack;
    if (a[x].bDone) continue;
    a[x].bDone = 1;
    a[(*piPlaced)++].iOrder = x;
    for (uint32_t w = a[x].iFirst; w != kNoRow; w = a[w].iNext) a[iTop++].iStack = w;
  }
}

// A reference-partitioned table is created after its parent (its create
// statement names the parent's key). A table that comes before its parent
// moves right behind it (behind the parent's other tables that moved, in
// their order); every other table keeps its place. Rows that wait on each
// other (not possible in a real schema) stay in their order at the end.
rc_t rcPlaceRefPartitioned(cOutputOrderTbl* o) {
  const uint32_t n = iDictRows(&o->rBase);
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(o->rBase.oSingleton, static_cast<size_t>(n) + 1, sizeof(tPlace), &pv);
  tPlace* a = static_cast<tPlace*>(pv);
  bool bAny = false;
  if (rc == kRcOk) {
    for (uint32_t i = 0; i < n; i++) {
      a[i].iParent = iRefPtnParent(o, i);
      a[i].iFirst = kNoRow;
      a[i].iNext = kNoRow;
      bAny = bAny || a[i].iParent > static_cast<int64_t>(i);
    }
  }
  if (rc == kRcOk && bAny) {
    uint32_t iPlaced = 0;
    for (uint32_t i = 0; i < n; i++) {
      const int64_t p = a[i].iParent;
      if (p >= 0 && !a[static_cast<size_t>(p)].bDone) {
        a[i].iNext = a[static_cast<size_t>(p)].iFirst;
        a[static_cast<size_t>(p)].iFirst = i;
      } else {
        vPlaceWithWaiting(a, i, &iPlaced);
      }
    }
    for (uint32_t i = 0; i < n; i++)
      if (!a[i].bDone) vPlaceWithWaiting(a, i, &iPlaced);
    assert(iPlaced == n && "every row placed once");
    for (uint32_t k = 0; k < n; k++) static_cast<tOrderRow*>(lpDictRow(&o->rBase, a[k].iOrder))->iRank = k;
  }
  vFreeCnt(o->rBase.oSingleton->oMalloc, a);
  if (rc == kRcOk && bAny) rc = rcDictResort(&o->rBase);
  if (rc == kRcOk && bAny) rc = rcIndexRows(o);
  return rc;
}

// The references between tables (row type 1: a table and a table it
// references; self-references are not held).
struct tRefRow {
  char szObjectName[129];
  char szRObjectName[129];
};

const tDictCol kRefCols[] = {
    QM_DICT_COL(tRefRow, szObjectName, SQLT_STR),
    QM_DICT_COL(tRefRow, szRObjectName, SQLT_STR),
};

int iCmpRefRow(const void* a, const void* b) {
  const tRefRow* x = static_cast<const tRefRow*>(a);
  const tRefRow* y = static_cast<const tRefRow*>(b);
  const int c = strcmp(x->szObjectName, y->szObjectName);
  return c != 0 ? c : strcmp(x->szRObjectName, y->szRObjectName);
}

const tDictSpec kRefSpec = {"rcOutputOrderTbl", nullptr, sizeof(tRefRow), kRefCols,
                            sizeof kRefCols / sizeof kRefCols[0], iCmpRefRow, 0, nullptr};

// The tables that reference each other in a cycle, each group once: the
// strongly connected components of more than one table of the graph of
// references (Tarjan's walk, iterative, so that a long chain cannot
// exhaust the stack). aNames: the tables, sorted; aFirst/aTo: the
// references of table t are aTo[aFirst[t] .. aFirst[t + 1]). Each group's
// tables come sorted; the groups by their first table.
std::vector<std::vector<uint32_t>> vCycleGroups(size_t n, const std::vector<uint32_t>& aFirst,
                                                const std::vector<uint32_t>& aTo) {
  constexpr uint32_t kUnseen = UINT32_MAX;
  std::vector<uint32_t> aIndex(n, kUnseen), aLow(n, 0), aNext(n, 0);
  std::vector<uint8_t> bOnStack(n, 0);
  std::vector<uint32_t> vStack, vWalk;
  std::vector<std::vector<uint32_t>> vGroups;
  uint32_t iCounter = 0;
  for (uint32_t s = 0; s < n; s++) {
    if (aIndex[s] != kUnseen) continue;
    vWalk.push_back(s);
    aIndex[s] = aLow[s] = iCounter++;
    aNext[s] = aFirst[s];
    vStack.push_back(s);
    bOnStack[s] = 1;
    while (!vWalk.empty()) {
      const uint32_t u = vWalk.back();
      if (aNext[u] < aFirst[u + 1]) {
        const uint32_t v = aTo[aNext[u]++];
        if (aIndex[v] == kUnseen) {
          aIndex[v] = aLow[v] = iCounter++;
          aNext[v] = aFirst[v];
          vStack.push_back(v);
          bOnStack[v] = 1;
          vWalk.push_back(v);
        } else if (bOnStack[v] && aIndex[v] < aLow[u]) {
          aLow[u] = aIndex[v];
        }
        continue;
      }
      vWalk.pop_back();
      if (!vWalk.empty() && aLow[u] < aLow[vWalk.back()]) aLow[vWalk.back()] = aLow[u];
      if (aLow[u] != aIndex[u]) continue;
      std::vector<uint32_t> vGroup;
      uint32_t w = kUnseen;
      do {
        w = vStack.back();
        vStack.pop_back();
        bOnStack[w] = 0;
        vGroup.push_back(w);
      } while (w != u);
      if (vGroup.size() > 1) {
        std::sort(vGroup.begin(), vGroup.end());
        vGroups.push_back(std::move(vGroup));
      }
    }
  }
  std::sort(vGroups.begin(), vGroups.end());
  return vGroups;
}

// With DEPENDENT from release 10.0 the server's NOCYCLE walk leaves out the
// reference that closes a cycle and orders the tables as if it were not
// there: one warning per group of tables that reference each other names
// them (their keys to tables not written yet wait for the section after
// all tables, see bParentReady).
rc_t rcWarnTableCycles(cOutputOrderTbl* o) {
  cDictModule* oRefs = nullptr;
  rc_t rc = rcDictAlloc(&oRefs, sizeof(cDictModule), &kRefSpec, o->rBase.oOciSvc, o->rBase.pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(oRefs, nullptr, 0, false,
                     "select object_name , r_object_name from APLDDT02 where owner = :b_src_user and row_type = '1' "
                     "and r_object_name is not null and object_name != r_object_name ");
  if (rc == kRcOk) {
    const uint32_t nRows = iDictRows(oRefs);
    auto lpRef = [oRefs](uint32_t i) { return static_cast<const tRefRow*>(lpDictRow(oRefs, i)); };
    std::vector<std::string> aNames;
    for (uint32_t i = 0; i < nRows; i++) {
      aNames.emplace_back(lpRef(i)->szObjectName);
      aNames.emplace_back(lpRef(i)->szRObjectName);
    }
    std::sort(aNames.begin(), aNames.end());
    aNames.erase(std::unique(aNames.begin(), aNames.end()), aNames.end());
    auto iTable = [&aNames](const char* sz) {
      return static_cast<uint32_t>(std::lower_bound(aNames.begin(), aNames.end(), sz) - aNames.begin());
    };
    // The rows come sorted by table: the references of each table in a run.
    std::vector<uint32_t> aFirst(aNames.size() + 1, 0), aTo;
    for (uint32_t i = 0; i < nRows; i++) {
      aFirst[iTable(lpRef(i)->szObjectName) + 1]++;
      aTo.push_back(iTable(lpRef(i)->szRObjectName));
    }
    for (size_t t = 0; t < aNames.size(); t++) aFirst[t + 1] += aFirst[t];
    for (const std::vector<uint32_t>& vGroup : vCycleGroups(aNames.size(), aFirst, aTo)) {
      std::string sTables;
      for (uint32_t t : vGroup) sTables += (sTables.empty() ? "" : ", ") + aNames[t];
      iPrintSafeConsole(o->rBase.oSingleton,
                        "%s 表の外部キーが循環しています (%s)。表は循環を閉じる参照を除いた順に出力し、"
                        "まだ作成されていない表への外部キーは全ての表の後で追加します。\r\n",
                        "Warning -", sTables.c_str());
    }
  }
  vDictFree(&oRefs);
  return rc;
}

}  // namespace

rc_t rcOutputOrderTbl(cOutputOrderTbl** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                      int32_t bDependent, const tOutputOrderTblMods* rMods) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(rMods != nullptr && "rMods");
  assert(rMods->oAllTabPrivs != nullptr && rMods->oUserObjAuditOpts != nullptr && rMods->oUserAuditObject != nullptr);
  assert(rMods->oUserSegments != nullptr && rMods->oAllTabColumns != nullptr && rMods->oAllTables != nullptr);
  assert(rMods->oAllTabComments != nullptr && rMods->oAllColComments != nullptr && rMods->oUserCluColumns != nullptr);
  assert(rMods->oEffectiveKeyCons != nullptr && rMods->oParentWithChild != nullptr);
  assert(rMods->oAllConsColumnsKey != nullptr && rMods->oAllConsColumnsRef != nullptr);
  assert(rMods->oConsOfCheck != nullptr && rMods->oConsOfFKey != nullptr && rMods->oConsOfAKey != nullptr);
  assert(rMods->oDataDefault != nullptr && rMods->oAllTriggers != nullptr && rMods->oUserIndexes != nullptr);
  assert(rMods->oAllLobs != nullptr && rMods->oAllSnapshotLogs != nullptr);
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cOutputOrderTbl* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->bDependent = bDependent;
    o->m = *rMods;
    const char* szRows = iCmpCompat(oOciSvc, "0801", 4) >= 0 ? kRowsWithTemporary : kRowsOnly;
    const char* szNoCycle = iCmpCompat(oOciSvc, "1000", 4) >= 0 ? "nocycle " : "";
    rc = rcDictQuery(&o->rBase, nullptr, 0, false, bDependent ? kDependentSql : kByNameSql, szRows, szNoCycle);
    if (rc == kRcOk) rc = rcIndexRows(o);
    if (rc == kRcOk) rc = rcPlaceRefPartitioned(o);
    if (rc == kRcOk && bDependent && szNoCycle[0] != '\0') rc = rcWarnTableCycles(o);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iOutputOrderTbl(const cOutputOrderTbl* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

rc_t rcRptOutputOrderTbl(cOutputOrderTbl* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vOutputOrderTbl(cOutputOrderTbl** oObj) {
  if (oObj != nullptr && *oObj != nullptr) {
    if ((*oObj)->pByName != nullptr) vFreeCnt((*oObj)->rBase.oSingleton->oMalloc, (*oObj)->pByName);
    (*oObj)->pByName = nullptr;
  }
  vDictDelete(oObj);
}
