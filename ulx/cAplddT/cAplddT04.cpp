/*
** cAplddT04: snapshots of dependency rows and their merge into APLDDT04;
** see cAplddT04.h.
*/
#include "ulx/cAplddT/cAplddT04.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "qmLibs/cBind.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"

namespace {

// The indicator offset is passed as a signed 32-bit value, hence the cast in IND. Both macros
// serve only the table below and are undefined after it.
#define COL(f, ind) {offsetof(tAplddT04Row, f), sizeof(tAplddT04Row::f), ind, #f}
#define IND(f) (int32_t) offsetof(tAplddT04Row, f)
const tSnapCol kCols[] = {
    COL(szOwner, IND(iOwner)),
    COL(szName, IND(iName)),
    COL(szType, IND(iType)),
    COL(szReferencedOwner, IND(iReferencedOwner)),
    COL(szReferencedName, IND(iReferencedName)),
    COL(szReferencedType, IND(iReferencedType)),
    COL(szReferencedLinkName, IND(iReferencedLinkName)),
    COL(szDependencyType, IND(iDependencyType)),
};
#undef COL
#undef IND
// referenced_owner, referenced_name, owner, name, type, referenced_type,
// referenced_link_name, dependency_type
const uint32_t kOrder[] = {3, 4, 0, 1, 2, 5, 6, 7};

// Binds the changed rows as an array with the row size as stride. The first six columns identify a
// dependency and are bound for insert and delete alike; a failed bind skips the rest and its code
// is returned.
rc_t rcBindRows(cBind* oBind, cAplddSnap* oSide, void*, bool bInsert) {
  rc_t rc = 0;
  tAplddT04Row* r = reinterpret_cast<tAplddT04Row*>(oSide->oChanges->rTable);
  const uint32_t k = sizeof(tAplddT04Row);
  rc = rcBindText(oBind, ":b_owner", r->szOwner, sizeof r->szOwner, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_name", r->szName, sizeof r->szName, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_type", r->szType, sizeof r->szType, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_referenced_owner", r->szReferencedOwner, sizeof r->szReferencedOwner, k, nullptr);
  if (rc == 0)
    rc = rcBindText(oBind, ":b_referenced_name", r->szReferencedName, sizeof r->szReferencedName, k, &r->iReferencedName);
  if (rc == 0)
    rc = rcBindText(oBind, ":b_referenced_type", r->szReferencedType, sizeof r->szReferencedType, k, &r->iReferencedType);
  // The link name and the dependency type appear only in the insert, so binding them for the
  // delete would name placeholders it does not have.
  if (rc == 0 && bInsert)
    rc = rcBindText(oBind, ":b_referenced_link_name", r->szReferencedLinkName, sizeof r->szReferencedLinkName, k,
                    &r->iReferencedLinkName);
  if (rc == 0 && bInsert)
    rc = rcBindText(oBind, ":b_dependency_type", r->szDependencyType, sizeof r->szDependencyType, k,
                    &r->iDependencyType);
  return rc;
}

// The delete needs all six columns, since one object has a row for each object it depends on. A
// procedure that uses two tables has two rows that differ only in the referenced name; owner, name
// and type alone would remove both.
const tSnapStatements kStmts = {
    "APLDDT04",
    "依存関係情報を挿入",
    "insert into APLDDT04 ( owner, name, type, referenced_owner, referenced_name , "
    "referenced_type, referenced_link_name, dependency_type ) values ( :b_owner, :b_name, "
    ":b_type, :b_referenced_owner, :b_referenced_name , :b_referenced_type, "
    ":b_referenced_link_name, :b_dependency_type ) ",
    "依存関係情報を削除",
    "delete from APLDDT04 where owner = :b_owner and name = :b_name and type = :b_type and "
    "referenced_owner = :b_referenced_owner and referenced_name = :b_referenced_name and "
    "referenced_type = :b_referenced_type ",
    rcBindRows};

// The left side holds the stored rows and passes false, the right side the fresh rows and passes
// true; the flag separates removing from adding.
rc_t rcPostLhs(cAplddSnap* oSide, void*) { return rcApplySnapSide(oSide, &kStmts, nullptr, false); }
rc_t rcPostRhs(cAplddSnap* oSide, void*) { return rcApplySnapSide(oSide, &kStmts, nullptr, true); }

}  // namespace

// The two counts belong to kCols and kOrder and must change with them.
const tSnapLayout kAplddT04Layout = {sizeof(tAplddT04Row), kCols, 8, kOrder, 8};

// Picks the query by kind and hands it to rcAplddSnap. bMayReadDba matters for kind "A" only. The
// output is cleared first, so that a return before the snapshot is made leaves the caller a null
// pointer and not an old one.
rc_t rcAplddT04(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType, int32_t bMayReadDba) {
  assert(oNew != nullptr && oOciSvc != nullptr && szSelType != nullptr);
  *oNew = nullptr;
  // Each of the three queries lists its columns in the order of kCols; a change to one has to be
  // made in all of them.
  const char* szSql;
  if (strcmp(szSelType, "A") == 0) {
    szSql = bMayReadDba
                ? "select t2.owner , t2.name , t2.type , t2.referenced_owner , t2.referenced_name , "
                  "t2.referenced_type , t2.referenced_link_name , t2.dependency_type from dba_dependencies t2 where "
                  "t2.owner = :b_src_user "
                : "select t2.owner , t2.name , t2.type , t2.referenced_owner , t2.referenced_name , "
                  "t2.referenced_type , t2.referenced_link_name , t2.dependency_type from all_dependencies t2 where "
                  "t2.owner = :b_src_user ";
    // Another schema read through ALL_DEPENDENCIES: the objects the user
    // may not see are neither written nor ordered; what depends on them can
    // come out of order.
    if (!bMayReadDba && strcmp(oOciSvc->szSrcUser, oOciSvc->szUser) != 0)
      iPrintSafeConsole(nullptr,
                        "%s DBA_DEPENDENCIES を参照できないため、スキーマ %s の依存関係は ALL_DEPENDENCIES から読みます。"
                        "参照できないオブジェクトへの依存は出力順に反映されません。\r\n",
                        "Warning -", oOciSvc->szSrcUser);
  } else {
    // The probe runs before the stored rows are read, and its failure ends the call without a
    // snapshot. This rc is local to the branch; the one below is a separate variable.
    rc_t rc = rcCheckWorkTablePrivs(oOciSvc, "APLDDT04");
    if (rc != 0) {
      QM_ABEND();
      return rc;
    }
    szSql = "select t2.owner , t2.name , t2.type , t2.referenced_owner , t2.referenced_name , t2.referenced_type , "
            "t2.referenced_link_name , t2.dependency_type from APLDDT04 t2 where t2.owner = :b_src_user ";
  }
  rc_t rc = rcAplddSnap(oNew, oOciSvc, &kAplddT04Layout, szSelType, "依存関係情報", 0, szSql, nullptr);
  if (rc != 0) QM_ABEND();
  return rc;
}

// The order of the arguments counts: the stored snapshot goes left and the fresh one right,
// because each side has its own callback. Exchanging them would treat the stored rows as the new
// ones.
rc_t rcPushAndPullAplddT04(cAplddSnap* oLhs, cAplddSnap* oRhs) {
  rc_t rc = rcMergeSnap(oLhs, oRhs, rcPostLhs, rcPostRhs, nullptr);
  if (rc != 0) QM_ABEND();
  return rc;
}

