/*
** cAllSnapshots: the materialized views of the schema; see cAllSnapshots.h.
*/
#include "ulx/qmGetMeta/cAllSnapshots.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/rcFmtStmt.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllSnapshotLogs.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTables.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cConsOfAKey.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cEffectiveKeyCons.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserCluColumns.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// One row of the main query in rcAllSnapshots. The text fields are fetched as zero-terminated
// strings, so each size includes the terminator: IMMEDIATE takes nine of the ten bytes of
// szBuildMode, PRIMARY KEY eleven of the twelve of szSnapRefreshMethod.
struct tMviewRow {
  char szMviewName[31];
  char szContainerName[31];
  char szUpdatable[2];
  char szRewriteEnabled[2];
  char szRefreshMode[7];
  char szRefreshMethod[9];  // of all_mviews
  char szBuildMode[10];
  char szSnapRefreshMethod[12];  // of all_snapshots
  char szUseNoIndex[2];
  char szConstraintName[31];
  // 0 when szConstraintName holds a name, either the container's primary key or the index name
  // made in rcMviewAfterFetch. rcWriteIndexClause tests it before it takes the key away from the
  // key writers.
  sb2 iConstraintNameInd;
  // Length of the longest chain of materialized views that ends in this one. With B built on A, A
  // has 1 and B has 2; a view without a row in the detail relations gets 1 from the nvl.
  uint32_t iLv;
  tDictLong rQuery;
  uint8_t bLate;  // computed: waits for the views and synonyms
};

// The entries follow the order of the select lists in rcAllSnapshots. Both variants of that
// statement must return the same twelve columns in this order, which is why the older one selects
// constants for use_no_index and lv.
const tDictCol kCols[] = {
    QM_DICT_COL(tMviewRow, szMviewName, SQLT_STR),
    QM_DICT_COL(tMviewRow, szContainerName, SQLT_STR),
    QM_DICT_COL(tMviewRow, szUpdatable, SQLT_STR),
    QM_DICT_COL(tMviewRow, szRewriteEnabled, SQLT_STR),
    QM_DICT_COL(tMviewRow, szRefreshMode, SQLT_STR),
    QM_DICT_COL(tMviewRow, szRefreshMethod, SQLT_STR),
    QM_DICT_COL(tMviewRow, szBuildMode, SQLT_STR),
    QM_DICT_COL(tMviewRow, szSnapRefreshMethod, SQLT_STR),
    QM_DICT_COL(tMviewRow, szUseNoIndex, SQLT_STR),
    QM_DICT_COL_IND(tMviewRow, szConstraintName, SQLT_STR, iConstraintNameInd),
    QM_DICT_COL(tMviewRow, iLv, SQLT_UIN),
    QM_DICT_LONG(tMviewRow, rQuery),
};

// Level, then name: a view comes after the views it is built on; a total
// order (names are unique in the schema).
int iCmpMviewRow(const void* a, const void* b) {
  const tMviewRow* l = static_cast<const tMviewRow*>(a);
  const tMviewRow* r = static_cast<const tMviewRow*>(b);
  // The level decides first, so a level 1 view named Z still comes before a level 2 view named A.
  if (l->iLv != r->iLv) return l->iLv < r->iLv ? -1 : 1;
  return strcmp(l->szMviewName, r->szMviewName);
}

// A view kept by rowid (or an aggregate or unknown one) has the index the
// server names after its container instead of a primary key.
rc_t rcMviewAfterFetch(cDictModule*, void* rRow) {
  tMviewRow* r = static_cast<tMviewRow*>(rRow);
  // The mark starts clear here and is set only by vMarkLate, which needs the complete set of rows
  // to follow dependencies from view to view.
  r->bLate = 0;
  const char* m = r->szSnapRefreshMethod;
  if (strcmp(m, "ROWID") == 0 || strcmp(m, "AGGREGATE") == 0 || strcmp(m, "UNKNOWN") == 0) {
    // Replaces whatever the outer join found as primary key. The prefix has 8 bytes and at most 18
    // of the container name follow, so the result is 26 bytes at most and fits the field;
    // container SALES_MV gives I_SNAP$_SALES_MV.
    snprintf(r->szConstraintName, sizeof r->szConstraintName, "I_SNAP$_%.18s", r->szContainerName);
    r->iConstraintNameInd = 0;
  }
  return kRcOk;
}

const tDictSpec kSpec = {"rcAllSnapshots", "MVIEW属性", sizeof(tMviewRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpMviewRow, 1, rcMviewAfterFetch};

// What the schema's materialized views are built on, among the schema's
// own objects: the dependencies that decide which views wait for the views
// and synonyms.
struct tDepRow {
  char szName[31];
  char szRefName[31];
  char szRefType[19];
};

// Same order as the select list of the dependency query in rcAllSnapshots.
const tDictCol kDepCols[] = {
    QM_DICT_COL(tDepRow, szName, SQLT_STR),
    QM_DICT_COL(tDepRow, szRefName, SQLT_STR),
    QM_DICT_COL(tDepRow, szRefType, SQLT_STR),
};

// Compares all three columns, so only identical rows are equal. The outcome of vMarkLate does not
// hang on this order, only the number of passes it takes.
int iCmpDepRow(const void* a, const void* b) {
  const tDepRow* l = static_cast<const tDepRow*>(a);
  const tDepRow* r = static_cast<const tDepRow*>(b);
  if (int d = strcmp(l->szName, r->szName)) return d;
  if (int d = strcmp(l->szRefName, r->szRefName)) return d;
  return strcmp(l->szRefType, r->szRefType);
}

const tDictSpec kDepSpec = {"rcAllSnapshots", "MVIEW依存関係", sizeof(tDepRow), kDepCols,
                            sizeof kDepCols / sizeof kDepCols[0], iCmpDepRow, 0, nullptr};

// Adds nothing to the base; it gives the dependency rows a module of their own, apart from the
// view rows.
struct cMviewDeps {
  cDictModule rBase;
};

}  // namespace

struct cAllSnapshots {
  // Must stay the first member: rcWriteMview gets a cDictModule pointer and casts it back to
  // cAllSnapshots.
  cDictModule rBase;
  // May be null as long as iSqlFmt lacks the materialized-view bit; rcQueryText then leaves the
  // layout of the query alone.
  tStmtStyle* rStmtStyle;  // borrowed
  uint32_t iSqlFmt;
  // Borrowed.
  cAllTabPrivs* oAllTabPrivs;
  cUserObjAuditOpts* oUserObjAuditOpts;
  cUserAuditObject* oUserAuditObject;
  cUserSegments* oUserSegments;
  cConsOfAKey* oConsOfAKey;  // may be null
  cAllIndColumns* oAllIndColumns;
  cEffectiveKeyCons* oEffectiveKeyCons;
  cAllTables* oAllTables;
  cAllTriggers* oAllTriggers;
  cAllSnapshotLogs* oAllSnapshotLogs;
  cAllTabComments* oAllTabComments;
  cAllColComments* oAllColComments;
  cUserCluColumns* oUserCluColumns;
  cUserIndexes* oUserIndexes;
  // Owned.
  cMviewDeps* oDeps;            // freed once the views that wait are known
  uint32_t iLate;               // views that wait for the views and synonyms
  cDeferredText* oLateText;     // their text, until rcRptLateSnapshots
};

namespace {

// Hands out a writable row although the object is const; vMarkLate sets bLate through it. The
// index must be below iDictRows.
tMviewRow* lpMview(const cAllSnapshots* o, uint32_t i) { return static_cast<tMviewRow*>(lpDictRow(&o->rBase, i)); }

// Returns the row index, or -1 for a name that is not among the views read. The comparison is
// exact, including case.
int iFindMview(const cAllSnapshots* o, const char* szName) {
  for (uint32_t i = 0; i < iDictRows(&o->rBase); i++)
    if (strcmp(lpMview(o, i)->szMviewName, szName) == 0) return static_cast<int>(i);
  return -1;
}

// A view waits when it is built on a view or synonym of the schema, or on
// a materialized view that waits: marked until nothing changes.
void vMarkLate(cAllSnapshots* o) {
  cDictModule* d = &o->oDeps->rBase;
  const uint32_t nDeps = iDictRows(d);
  bool bChanged = true;
  // Repeats because a row can be looked at before the view it refers to is marked. With A built on
  // B and B on a view V, and A's row first, pass one marks only B, pass two marks A, and pass
  // three changes nothing and ends the loop. Marks are never cleared, so the loop must end.
  while (bChanged) {
    bChanged = false;
    for (uint32_t k = 0; k < nDeps; k++) {
      const tDepRow* r = static_cast<const tDepRow*>(lpDictRow(d, k));
      int i = iFindMview(o, r->szName);
      // Skipping a view that is already marked keeps iLate right: a view with several dependency
      // rows is counted once.
      if (i < 0 || lpMview(o, static_cast<uint32_t>(i))->bLate != 0) continue;
      bool bLate = strcmp(r->szRefType, "VIEW") == 0 || strcmp(r->szRefType, "SYNONYM") == 0;
      // The lookup goes by name alone, whatever the referenced type, so a row that lists a
      // materialized view as a table counts too. A row that refers to the view itself finds it
      // still unmarked and changes nothing.
      int j = bLate ? -1 : iFindMview(o, r->szRefName);
      if (j >= 0 && lpMview(o, static_cast<uint32_t>(j))->bLate != 0) bLate = true;
      if (bLate) {
        lpMview(o, static_cast<uint32_t>(i))->bLate = 1;
        o->iLate++;
        bChanged = true;
      }
    }
  }
}

}  // namespace

rc_t rcAllSnapshots(cAllSnapshots** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    tStmtStyle* rStmtStyle, uint32_t iSqlFmt, cAllTabPrivs* oAllTabPrivs,
                    cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject,
                    cUserSegments* oUserSegments, cConsOfAKey* oConsOfAKey, cAllIndColumns* oAllIndColumns,
                    cEffectiveKeyCons* oEffectiveKeyCons, cAllTables* oAllTables, cAllTriggers* oAllTriggers,
                    cAllSnapshotLogs* oAllSnapshotLogs, cAllTabComments* oAllTabComments,
                    cAllColComments* oAllColComments, cUserCluColumns* oUserCluColumns,
                    cUserIndexes* oUserIndexes) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert((rStmtStyle != nullptr || (iSqlFmt & kSqlFmtMView) == 0) && "rStmtStyle");
  assert(oAllTabPrivs != nullptr && "oAllTabPrivs");
  assert(oUserObjAuditOpts != nullptr && "oUserObjAuditOpts");
  assert(oUserAuditObject != nullptr && "oUserAuditObject");
  assert(oUserSegments != nullptr && "oUserSegments");
  assert(oAllIndColumns != nullptr && "oAllIndColumns");
  assert(oEffectiveKeyCons != nullptr && "oEffectiveKeyCons");
  assert(oAllTables != nullptr && "oAllTables");
  assert(oAllTriggers != nullptr && "oAllTriggers");
  assert(oAllSnapshotLogs != nullptr && "oAllSnapshotLogs");
  assert(oAllTabComments != nullptr && "oAllTabComments");
  assert(oAllColComments != nullptr && "oAllColComments");
  assert(oUserCluColumns != nullptr && "oUserCluColumns");
  assert(oUserIndexes != nullptr && "oUserIndexes");
  // A failure after this point does not free the object here; it stays in *oNew, to be released
  // with vAllSnapshots.
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllSnapshots* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->rStmtStyle = rStmtStyle;
    o->iSqlFmt = iSqlFmt;
    o->oAllTabPrivs = oAllTabPrivs;
    o->oUserObjAuditOpts = oUserObjAuditOpts;
    o->oUserAuditObject = oUserAuditObject;
    o->oUserSegments = oUserSegments;
    o->oConsOfAKey = oConsOfAKey;
    o->oAllIndColumns = oAllIndColumns;
    o->oEffectiveKeyCons = oEffectiveKeyCons;
    o->oAllTables = oAllTables;
    o->oAllTriggers = oAllTriggers;
    o->oAllSnapshotLogs = oAllSnapshotLogs;
    o->oAllTabComments = oAllTabComments;
    o->oAllColComments = oAllColComments;
    o->oUserCluColumns = oUserCluColumns;
    o->oUserIndexes = oUserIndexes;
    // Nested views (their level) and use_no_index came with release 9.0.
    if (iCmpCompat(oOciSvc, "0900", 4) >= 0)
      rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                       "select am.mview_name , am.container_name , am.updatable , am.rewrite_enabled , "
                       "am.refresh_mode , am.refresh_method , am.build_mode , sn.refresh_method , am.use_no_index , "
                       "t3.constraint_name , nvl(t4.lv, 1) as lv , am.query from all_mviews am , all_snapshots sn , "
                       "APLDDT03 t3 , (select max(level) lv, mview_name from all_mview_detail_relations "
                       "where owner = :b_src_user connect by ( prior owner = detailobj_owner and prior mview_name = "
                       "detailobj_name ) group by mview_name ) t4 where am.owner = :b_src_user and sn.owner = am.owner "
                       "and sn.name = am.mview_name and t3.owner (+) = am.owner and t3.table_name (+) = "
                       "am.container_name and t3.constraint_type (+) = 'P' and t4.mview_name (+) = am.mview_name ");
    else
      rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                       "select am.mview_name , am.container_name , am.updatable , am.rewrite_enabled , "
                       "am.refresh_mode , am.refresh_method , am.build_mode , sn.refresh_method , 'N' as use_no_index "
                       ", t3.constraint_name , 1 as lv , am.query from all_mviews am , all_snapshots sn , APLDDT03 t3 "
                       "where am.owner = :b_src_user and sn.owner = am.owner and sn.name = am.mview_name and "
                       "t3.owner (+) = am.owner and t3.table_name (+) = am.container_name and "
                       "t3.constraint_type (+) = 'P' ");
    // Runs after the main query because vMarkLate looks the dependency names up among the view
    // rows. Without any view the second statement is saved and iLate is left alone.
    if (rc == kRcOk && iDictRows(&o->rBase) != 0) {
      rc = rcDictNew(&o->oDeps, &kDepSpec, oOciSvc, pFp);
      if (rc == kRcOk)
        rc = rcDictQuery(&o->oDeps->rBase, nullptr, 0, false,
                         "select name , referenced_name , referenced_type from all_dependencies "
                         "where owner = :b_src_user and type = 'MATERIALIZED VIEW' "
                         "and referenced_owner = :b_src_user ");
      if (rc == kRcOk) vMarkLate(o);
      // Done after success and failure alike. What remains of the dependencies is the bLate mark
      // in the rows and the count in iLate.
      vDictDelete(&o->oDeps);
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllSnapshots(const cAllSnapshots* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

uint32_t iLateSnapshots(const cAllSnapshots* oObj) {
  assert(oObj != nullptr && "oObj");
  // Settled once rcAllSnapshots returns, so it can be asked before anything is written.
  return oObj->iLate;
}

bool bIsLateSnapshot(const cAllSnapshots* oObj, const char* szOwner, const char* szName) {
  assert(oObj != nullptr && "oObj");
  assert(szOwner != nullptr && szName != nullptr);
  // Only views of the source schema are known here, so a view of the same name under another owner
  // gives false, as does a name that is not found.
  if (strcmp(szOwner, oObj->rBase.szSrcUser) != 0) return false;
  int i = iFindMview(oObj, szName);
  return i >= 0 && lpMview(oObj, static_cast<uint32_t>(i))->bLate != 0;
}

namespace {

// The query as written: reflowed with the materialized-view bit of SQLFMT
// when it has "select" .. "from" on one line, else trimmed at both ends
// only (a new heap text ending with one line feed).
rc_t rcQueryText(const cAllSnapshots* o, const char* szQuery, char** pszOut) {
  *pszOut = nullptr;
  // Both paths end in rcRmvSeqLf, so the text has the same kind of ending whether it was reflowed
  // or not. The caller releases *pszOut with free.
  if (o->rStmtStyle != nullptr && bStmtFmtWanted(o->iSqlFmt, kSqlFmtMView, szQuery)) {
    char* szFmt = nullptr;
    rc_t rc = rcFmtStmt(szQuery, &szFmt, o->rStmtStyle);
    if (rc == kRcOk) rc = rcRmvSeqLf(szFmt, pszOut);
    // Reached after a failed rcFmtStmt too; szFmt is then either still null, which free accepts,
    // or a text to release.
    free(szFmt);
    return rc;
  }
  return rcRmvSeqLf(szQuery, pszOut);
}

// The container's organisation and physical attributes (built now or
// deferred), or "on prebuilt table".
rc_t rcWriteContainer(cAllSnapshots* o, const tMviewRow* r, cFile* f) {
  const bool bImmediate = strcmp(r->szBuildMode, "IMMEDIATE") == 0;
  const bool bDeferred = strcmp(r->szBuildMode, "DEFERRED") == 0;
  // Any build mode other than the two tested counts as prebuilt. The container's attributes are
  // left out then, since its table must exist before the statement runs.
  if (!bImmediate && !bDeferred) return rcMetaPuts(f, "on prebuilt table \r\n");
  char szCluster[31] = "";
  // Both indicators start at -1, meaning no cluster and not index-organized; only a 0 from the
  // lookups below selects the matching clause.
  sb2 iClusterInd = -1;
  sb2 iIotInd = -1;
  rc_t rc = rcGetClusterName(o->oAllTables, r->szContainerName, szCluster, &iClusterInd);
  if (rc == kRcOk) rc = rcGetIotTypeInd(o->oAllTables, r->szContainerName, &iIotInd);
  // A view built deferred has no rows yet, but its container's attributes
  // are those of any other.
  if (rc == kRcOk) rc = rcMetaPuts(f, bDeferred ? "  build deferred " : "  ");
  // At most one organisation clause is written, the cluster taking precedence over the index. The
  // physical attributes follow in either case, and for a plain heap container they are all there
  // is. The lookups use the container's name, not the view's.
  if (rc == kRcOk && iClusterInd == 0)
    rc = rcRptUserCluColumns(o->oUserCluColumns, r->szContainerName, szCluster);
  else if (rc == kRcOk && iIotInd == 0)
    rc = rcRptUserIndexes(o->oUserIndexes, r->szContainerName, 0);
  if (rc == kRcOk) rc = rcRptAllTables(o->oAllTables, r->szContainerName);
  return rc;
}

// The index clause: none, or the index of the key (which the key writers
// then leave alone).
rc_t rcWriteIndexClause(cAllSnapshots* o, const tMviewRow* r, cFile* f) {
  // Returns before the removal below, so a primary key of the container stays with the key writers
  // called from rcWriteAttached.
  if (strcmp(r->szUseNoIndex, "Y") == 0) return rcMetaPuts(f, "using no index\r\n");
  rc_t rc = kRcOk;
  // The name is empty when the container has no primary key and the refresh method gave no index
  // name; no index clause is written then.
  if (r->szConstraintName[0] != '\0') rc = rcRptUsingIndex(o->oUserIndexes, r->szContainerName, r->szConstraintName);
  // The create statement makes this key itself, and a table can have only one primary key, so a
  // later statement adding it would fail. The removal therefore has to come before rcWriteAttached
  // runs the key writers.
  if (rc == kRcOk && r->iConstraintNameInd == 0) {
    if (o->oConsOfAKey != nullptr) vRemoveConsOfAKey(o->oConsOfAKey, r->szConstraintName);
    vRemoveEffectiveKeyCons(o->oEffectiveKeyCons, r->szConstraintName);
  }
  return rc;
}

rc_t rcWriteRefresh(const tMviewRow* r, cFile* f) {
  rc_t rc = kRcOk;
  // The word order differs in SQL: "NEVER refresh" against "refresh FAST on DEMAND". A view that
  // is never refreshed has neither a mode nor a "with" part.
  if (strcmp(r->szRefreshMethod, "NEVER") == 0) {
    rc = rcMetaPrintf(f, "%s refresh ", r->szRefreshMethod);
  } else {
    rc = rcMetaPrintf(f, "refresh %s on %s ", r->szRefreshMethod, r->szRefreshMode);
    // The two method columns say different things: that of all_mviews how the view is refreshed,
    // that of all_snapshots how its rows are identified. With FAST, DEMAND and PRIMARY KEY the
    // line reads "refresh FAST on DEMAND with PRIMARY KEY"; values such as AGGREGATE get no "with"
    // part.
    if (rc == kRcOk && (strcmp(r->szSnapRefreshMethod, "ROWID") == 0 ||
                        strcmp(r->szSnapRefreshMethod, "PRIMARY KEY") == 0))
      rc = rcMetaPrintf(f, "with %s ", r->szSnapRefreshMethod);
  }
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "\r\n%s%s query rewrite ", strcmp(r->szUpdatable, "Y") == 0 ? "for update " : "",
                      strcmp(r->szRewriteEnabled, "Y") == 0 ? "enable" : "disable");
  return rc;
}

// What follows the view: the container's other keys, indexes and enabled
// keys, the
// view's triggers, grants, audit options, audit trail (while work goes on),
// comments and log.
rc_t rcWriteAttached(cAllSnapshots* o, const tMviewRow* r) {
  // Indexes are looked up by the container's name, everything else by the view's. The first code
  // other than kRcOk stops the chain, as each step runs only while rc is still good.
  const char* szName = r->szMviewName;
  rc_t rc = o->oConsOfAKey != nullptr ? rcRptConsOfAKey(o->oConsOfAKey, szName, -1, 1) : kRcOk;
  if (rc == kRcOk) rc = rcRptUserIndexes(o->oUserIndexes, r->szContainerName, -1);
  if (rc == kRcOk) rc = rcRptEffectiveKeyCons(o->oEffectiveKeyCons, szName, "1");
  if (rc == kRcOk) rc = rcRptAllTriggers(o->oAllTriggers, szName);
  if (rc == kRcOk) rc = rcRptAllTabPrivs(o->oAllTabPrivs, szName);
  if (rc == kRcOk) rc = rcRptUserObjAuditOpts(o->oUserObjAuditOpts, szName);
  // Only the audit trail depends on the continue flag; the other parts are still written, so a
  // view that has been started gets its remaining statements even when work is to stop.
  if (rc == kRcOk && iGetContinueFlag(o->rBase.oSingleton) != 0) rc = rcRptUserAuditObject(o->oUserAuditObject, szName);
  if (rc == kRcOk) rc = rcRptAllTabComments(o->oAllTabComments, szName);
  if (rc == kRcOk) rc = rcRptAllColComments(o->oAllColComments, szName);
  // A materialized view can itself be the master of others, so a log on it is written here, once
  // the view exists.
  if (rc == kRcOk) rc = rcRptAllSnapshotLogs(o->oAllSnapshotLogs, szName);
  return rc;
}

rc_t rcWriteMview(cDictModule* oBase, void* rRow, uint32_t) {
  cAllSnapshots* o = reinterpret_cast<cAllSnapshots*>(oBase);
  const tMviewRow* r = static_cast<const tMviewRow*>(rRow);
  cOciSvc* svc = oBase->oOciSvc;
  // Read anew for each view, because rcRptAllSnapshots points *pFp at another file for its second
  // pass.
  cFile* f = *oBase->pFp;
  char* szQuery = nullptr;
  // Each QM_ENCL supplies three string arguments, so the two of them fill the six %s of the
  // format.
  rc_t rc = rcMetaPrintf(f, "drop materialized view %s%s%s;\r\ncreate materialized view %s%s%s\r\n",
                         QM_ENCL(svc, r->szMviewName), QM_ENCL(svc, r->szMviewName));
  if (rc == kRcOk) rc = rcWriteContainer(o, r, f);
  if (rc == kRcOk) rc = rcWriteIndexClause(o, r, f);
  if (rc == kRcOk) rc = rcWriteRefresh(r, f);
  // A null query, by its indicator or its pointer, is passed on as an empty string, so rcQueryText
  // never gets a null pointer.
  if (rc == kRcOk) rc = rcQueryText(o, r->rQuery.iInd == 0 && r->rQuery.szText != nullptr ? r->rQuery.szText : "",
                                    &szQuery);
  // Looks at the text after rcQueryText, since reflowing can change the lines that end up in the
  // script.
  if (rc == kRcOk) vWarnClientLines(oBase->oSingleton, szQuery, r->szMviewName, "問合せ", true);
  if (rc == kRcOk) rc = rcMetaPuts(f, "as\r\n");
  if (rc == kRcOk) rc = rcMetaPutsCrLf(f, szQuery);
  if (rc == kRcOk) rc = rcMetaPuts(f, ";\r\n");
  free(szQuery);
  // The attached reports are statements of their own, so they can start only after the semicolon
  // has closed the create statement.
  if (rc == kRcOk) rc = rcWriteAttached(o, r);
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// Shared by both passes of rcRptAllSnapshots, which differ only in the row filter, the first
// number and the file. The offset tells the general writer where the object's name lies in a row.
const tDictTopSpec kTop = {"Snps", "MVIEWの定義出力", offsetof(tMviewRow, szMviewName), rcWriteMview, nullptr,
                           nullptr};

// This filter and bLate are exact opposites, so a view belongs to one pass and never to both.
bool bEarly(cDictModule*, const void* rRow) { return static_cast<const tMviewRow*>(rRow)->bLate == 0; }
bool bLate(cDictModule*, const void* rRow) { return static_cast<const tMviewRow*>(rRow)->bLate != 0; }

}  // namespace

rc_t rcRptAllSnapshots(cAllSnapshots* oObj) {
  assert(oObj != nullptr && "oObj");
  cDictModule* b = &oObj->rBase;
  rc_t rc = rcDictTopWriteSome(b, &kTop, bEarly, 0);
  // If the continue flag is clear by now, the second pass is skipped and oLateText is not created
  // here, which makes rcRptLateSnapshots a successful call that writes nothing.
  if (rc == kRcOk && oObj->iLate != 0 && iGetContinueFlag(b->oSingleton) != 0) {
    // The views that wait are written now, while the modules they need
    // live, into text kept aside: the current file is the scratch file
    // for that pass.
    cFile* oMain = *b->pFp;
    if (oObj->oLateText == nullptr) rc = rcDeferredText(&oObj->oLateText, "snps");
    if (rc == kRcOk) {
      *b->pFp = *ppDeferredFile(oObj->oLateText);
      // The last argument is the number of views that do not wait, where the numbering goes on:
      // with five views of which two wait, the first pass starts from 0 and this one from 3. The
      // main file is put back whatever the result, so later output does not land in the text kept
      // aside.
      rc = rcDictTopWriteSome(b, &kTop, bLate, iDictRows(b) - oObj->iLate);
      *b->pFp = oMain;
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptLateSnapshots(cAllSnapshots* oObj) {
  assert(oObj != nullptr && "oObj");
  if (oObj->oLateText == nullptr) return kRcOk;
  rc_t rc = rcPutDeferredText(oObj->oLateText, *oObj->rBase.pFp);
  // Released only after the text has been put into the script, which also makes a second call
  // write nothing. After a failure it stays until vAllSnapshots.
  if (rc == kRcOk) vDeferredText(&oObj->oLateText);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSnapshots(cAllSnapshots** oObj) {
  // Accepts a null argument and an object that was never made, so cleanup code can call it without
  // checking.
  if (oObj == nullptr || *oObj == nullptr) return;
  // The owned parts go first, because their pointers lie inside the object that the last call
  // deletes.
  vDictDelete(&(*oObj)->oDeps);
  vDeferredText(&(*oObj)->oLateText);
  vDictDelete(oObj);
}
