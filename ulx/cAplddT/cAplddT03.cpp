/*
** cAplddT03: snapshots of constraint rows and their merge into APLDDT03;
** see cAplddT03.h.
*/
#include "ulx/cAplddT/cAplddT03.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string>

#include "qmLibs/cBind.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cVector.h"

namespace {

// COL builds one column entry from a field of tAplddT03Row: its offset, its size including the
// terminating null, the offset of its indicator and its name as text. The entries of kCols stand
// in the order of the select list in kSelect, so a column added or moved in one must be added or
// moved in the other.
#define COL(f, ind) {offsetof(tAplddT03Row, f), sizeof(tAplddT03Row::f), ind, #f}
#define IND(f) (int32_t) offsetof(tAplddT03Row, f)
const tSnapCol kCols[] = {
    COL(szOwner, IND(iOwner)),
    COL(szConstraintName, IND(iConstraintName)),
    COL(szConstraintType, IND(iConstraintType)),
    COL(szTableName, IND(iTableName)),
    COL(szSearchCondition, IND(iSearchCondition)),
    COL(szROwner, IND(iROwner)),
    COL(szRConstraintName, IND(iRConstraintName)),
    COL(szDeleteRule, IND(iDeleteRule)),
    COL(szStatus, IND(iStatus)),
    COL(szDeferrable, IND(iDeferrable)),
    COL(szDeferred, IND(iDeferred)),
    COL(szValidated, IND(iValidated)),
    COL(szGenerated, IND(iGenerated)),
    COL(szIndexOwner, IND(iIndexOwner)),
    COL(szIndexName, IND(iIndexName)),
};
#undef COL
#undef IND
// Indexes into kCols, not select text. Owner and constraint name lead; they are also the two
// columns by which the delete finds a row.
const uint32_t kOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// The %s takes the two index columns, which depend on the server's level. The trailing blank keeps
// them apart from the from clause that rcAplddT03 appends.
const char kSelect[] =
    "select t2.owner, t2.constraint_name, t2.constraint_type , t2.table_name, t2.search_condition, t2.r_owner , "
    "t2.r_constraint_name, t2.delete_rule, t2.status , t2.deferrable, t2.deferred, t2.validated, t2.generated %s ";
// Names starting with BIN$ belong to dropped tables in Oracle's recycle bin; their constraints
// stay out of the copy.
const char kFromA[] = "from all_constraints t2  where t2.owner = :b_src_user and t2.table_name not like 'BIN$%' ";
// Two groups of rows: every constraint of a selected table, and foreign keys (type R) whose target
// is a primary or unique key of a selected table. If only DEPT is selected, a foreign key of EMP
// to DEPT comes too, although EMP is not in APLDDT01. The t2 inside the subquery hides the outer
// t2.
const char kFromB[] =
    "from all_constraints t2 where t2.owner = :b_src_user and ( ( t2.table_name in ( select table_name from "
    "APLDDT01 ) ) or ( (t2.r_owner, t2.r_constraint_name) in ( select t2.owner, t2.constraint_name from APLDDT01 "
    "t1, all_constraints t2 where t2.owner = :b_src_user and t2.table_name = t1.table_name and t2.constraint_type "
    "in ('P', 'U') ) and t2.constraint_type = 'R' )) ";
// The alias t2 is needed here as well, because the same select list is put in front of all three
// from clauses.
const char kFromZ[] = "from APLDDT03 t2 where t2.owner = :b_src_user and t2.table_name not like 'BIN$%' ";

// Binds the address of each field in the first changed row, with the row size as the stride, so
// row n is found n * k bytes further on. The rows must therefore lie in one contiguous array.
rc_t rcBindRows(cBind* oBind, cAplddSnap* oSide, void*, bool bAll) {
  tAplddT03Row* r = reinterpret_cast<tAplddT03Row*>(oSide->oChanges->rTable);
  const uint32_t k = sizeof(tAplddT03Row);
  rc_t rc = rcBindText(oBind, ":b_owner", r->szOwner, sizeof r->szOwner, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_constraint_name", r->szConstraintName, sizeof r->szConstraintName, k, nullptr);
  // The delete has placeholders for the two key columns only; Oracle rejects a bind for a name the
  // statement does not contain.
  if (!bAll || rc != 0) return rc;
  rc = rcBindText(oBind, ":b_constraint_type", r->szConstraintType, sizeof r->szConstraintType, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_table_name", r->szTableName, sizeof r->szTableName, k, nullptr);
  // Columns that may be null pass the row's indicator along, so a null stays a null. A primary
  // key, for example, has no r_owner.
  if (rc == 0)
    rc = rcBindText(oBind, ":b_search_condition", r->szSearchCondition, sizeof r->szSearchCondition, k,
                    &r->iSearchCondition);
  if (rc == 0) rc = rcBindText(oBind, ":b_r_owner", r->szROwner, sizeof r->szROwner, k, &r->iROwner);
  if (rc == 0)
    rc = rcBindText(oBind, ":b_r_constraint_name", r->szRConstraintName, sizeof r->szRConstraintName, k,
                    &r->iRConstraintName);
  if (rc == 0) rc = rcBindText(oBind, ":b_delete_rule", r->szDeleteRule, sizeof r->szDeleteRule, k, &r->iDeleteRule);
  if (rc == 0) rc = rcBindText(oBind, ":b_status", r->szStatus, sizeof r->szStatus, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_deferrable", r->szDeferrable, sizeof r->szDeferrable, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_deferred", r->szDeferred, sizeof r->szDeferred, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_validated", r->szValidated, sizeof r->szValidated, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_generated", r->szGenerated, sizeof r->szGenerated, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_index_owner", r->szIndexOwner, sizeof r->szIndexOwner, k, &r->iIndexOwner);
  if (rc == 0) rc = rcBindText(oBind, ":b_index_name", r->szIndexName, sizeof r->szIndexName, k, &r->iIndexName);
  return rc;
}

// Filled by position: the placeholders in both statements must match the names bound in
// rcBindRows.
const tSnapStatements kStmts = {
    "APLDDT03",
    "整合性制約情報を挿入",
    "insert into APLDDT03 ( owner, constraint_name, constraint_type , table_name, search_condition, r_owner , "
    "r_constraint_name, delete_rule, status , deferrable, deferred, validated, generated , index_owner, index_name ) "
    "values ( :b_owner, :b_constraint_name, :b_constraint_type , :b_table_name, :b_search_condition, :b_r_owner , "
    ":b_r_constraint_name, :b_delete_rule, :b_status , :b_deferrable, :b_deferred, :b_validated, :b_generated , "
    ":b_index_owner, :b_index_name ) ",
    "整合性制約情報を削除",
    "delete from APLDDT03 where owner = :b_owner and constraint_name = :b_constraint_name ",
    rcBindRows};

rc_t rcPostLhsRepeatAction(cAplddSnap* oSide, void*) { return rcApplySnapSide(oSide, &kStmts, nullptr, false); }
rc_t rcPostRhsRepeatAction(cAplddSnap* oSide, void*) { return rcApplySnapSide(oSide, &kStmts, nullptr, true); }

}  // namespace

// Both counts must follow the number of entries in kCols and kOrder.
const tSnapLayout kAplddT03Layout = {sizeof(tAplddT03Row), kCols, 15, kOrder, 15};

rc_t rcAplddT03(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType) {
  assert(oNew != nullptr && oOciSvc != nullptr && szSelType != nullptr);
  // A text comparison of the first four characters: "0817" sorts below "0900" and takes the first
  // form, "1020" takes the second. In the first form the constraint's own owner and name stand in
  // for the index.
  const char* szIndex = strncmp(oOciSvc->szCompat, "0900", 4) < 0
                            ? ", t2.owner as index_owner, t2.constraint_name as index_name "
                            : ", nvl(t2.index_owner, t2.owner), t2.index_name ";
  const char* szFrom = strcmp(szSelType, "A") == 0 ? kFromA : strcmp(szSelType, "B") == 0 ? kFromB : kFromZ;
  char szHead[512];
  snprintf(szHead, sizeof szHead, kSelect, szIndex);
  std::string sSql = std::string(szHead) + szFrom;
  rc_t rc = rcAplddSnap(oNew, oOciSvc, &kAplddT03Layout, szSelType, "整合性制約情報", 50, sSql.c_str(), nullptr);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPushAndPullAplddT03(cAplddSnap* oLhs, cAplddSnap* oRhs) {
  rc_t rc = rcMergeSnap(oLhs, oRhs, rcPostLhsRepeatAction, rcPostRhsRepeatAction, nullptr);
  if (rc != 0) QM_ABEND();
  return rc;
}

