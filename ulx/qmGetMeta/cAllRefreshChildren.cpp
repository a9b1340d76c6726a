/*
** cAllRefreshChildren: the members of the refresh groups; see
** cAllRefreshChildren.h.
*/
#include "ulx/qmGetMeta/cAllRefreshChildren.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Holds the members of the schema's refresh groups, ordered by group, owner and name, so that the
// members of one group lie next to each other. Both uses rest on that order:
// rcRptAllRefreshChildren runs over a group's rows to write the assignments to mviews, and
// bAnyRefreshChild walks the same stretch to test them. The written lines are only a fragment and
// need the block of the refresh-group writer, which declares mviews, around them.
struct tChildRow {
  char szOwner[31];
  char szName[31];
  char szRname[31];
};

const tDictCol kCols[] = {
    QM_DICT_COL(tChildRow, szOwner, SQLT_STR),
    QM_DICT_COL(tChildRow, szName, SQLT_STR),
    QM_DICT_COL(tChildRow, szRname, SQLT_STR),
};

// Compares the group name alone, which is the leading part of the order in iCmpChildRow. If that
// order changed, the lookup by group would no longer meet adjacent rows.
int iRowOfGroup(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tChildRow*>(rRow)->szRname);
}
// Group, owner, name: a total order.
int iCmpChildRow(const void* a, const void* b) {
  const tChildRow* l = static_cast<const tChildRow*>(a);
  const tChildRow* r = static_cast<const tChildRow*>(b);
  if (int d = strcmp(l->szRname, r->szRname)) return d;
  if (int d = strcmp(l->szOwner, r->szOwner)) return d;
  return strcmp(l->szName, r->szName);
}

const tDictSpec kSpec = {"rcAllRefreshChildren", "リフレッシュの子供", sizeof(tChildRow), kCols,
                         sizeof kCols / sizeof kCols[0], iCmpChildRow, 0, nullptr};

// The index i starts at 0 and the PL/SQL table at 1, hence i + 1. With a double quote as enclosure
// the first member reads mviews(1) := '"SCOTT"."MV_A"', with an empty one 'SCOTT.MV_A'.
rc_t rcWriteMember(void* oCtx, void* rRow, uint32_t i) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tChildRow* r = static_cast<const tChildRow*>(rRow);
  cFile* f = *o->pFp;
  const char* q = o->oOciSvc->szNmEncls;
  rc_t rc = rcMetaPrintf(f, "  mviews(%u) := '%s", i + 1, q);
  if (rc == kRcOk) rc = rcMetaPutsLiteral(f, r->szOwner);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s.%s", q, q);
  if (rc == kRcOk) rc = rcMetaPutsLiteral(f, r->szName);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s';\r\n", q);
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

struct cAllRefreshChildren {
  cDictModule rBase;
};

rc_t rcAllRefreshChildren(cAllRefreshChildren** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select owner , name , rname from all_refresh_children where rowner = :b_src_user ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllRefreshChildren(cAllRefreshChildren* oObj, const char* szGroup) {
  assert(oObj != nullptr && "oObj");
  assert(szGroup != nullptr && szGroup[0] != '\0' && "szGroup");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szGroup, iRowOfGroup, true, &oObj->rBase, rcWriteMember);
  // dbms_refresh recognizes the end of the list by a null entry; after two members this line fills
  // mviews(3).
  if (rc == kRcOk) rc = rcMetaPuts(*oObj->rBase.pFp, "  mviews(mviews.last + 1) := null;\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

bool bAnyRefreshChild(const cAllRefreshChildren* oObj, const char* szGroup, tRefreshMemberTest bTest, void* oCtx) {
  assert(oObj != nullptr && "oObj");
  assert(szGroup != nullptr && "szGroup");
  assert(bTest != nullptr && "bTest");
  uint32_t n = iDictRows(&oObj->rBase);
  for (uint32_t i = iDictFirstRow(&oObj->rBase, szGroup, iRowOfGroup); i < n; i++) {
    const tChildRow* r = static_cast<const tChildRow*>(lpDictRow(&oObj->rBase, i));
    // Ends the walk at the first row of another group. The same check covers a lookup that lands
    // on a foreign row, so an unknown group gives false.
    if (iRowOfGroup(szGroup, r) != 0) break;
    if (bTest(oCtx, r->szOwner, r->szName)) return true;
  }
  return false;
}

void vAllRefreshChildren(cAllRefreshChildren** oObj) { vDictDelete(oObj); }
