/*
** cAllRefresh: the refresh groups of the schema; see cAllRefresh.h.
*/
#include "ulx/qmGetMeta/cAllRefresh.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the schema's refresh groups into rows ordered by name and turns a row into a PL/SQL block
// that destroys the group, makes it again and restores its broken state. The member module must
// exist first, since rcAllRefresh only borrows it, and iMarkLateRefresh has to run before the
// first writer. The bLate mark it leaves in the rows splits the groups between rcRptAllRefresh and
// rcRptLateRefresh, which share kTop and rcWriteGroup and differ in their filter and starting
// number.
struct tRefreshRow {
  char szRname[31];
  uint32_t iRefgroup;
  char szImplicitDestroy[2];
  char szRollbackSeg[31];
  sb2 iRollbackSegInd;
  char szNextDate[65];  // as the session writes dates (the service's mask)
  char szInterval[401];  // quotes doubled by the query: up to twice the 200 bytes
  sb2 iIntervalInd;
  char szBroken[2];
  uint8_t bLate;  // computed: written after the views and synonyms
};

// Same order as the select list in rcAllRefresh, so a column is added or moved in both places
// together. bLate is not listed because the query does not deliver it.
const tDictCol kCols[] = {
    QM_DICT_COL(tRefreshRow, szRname, SQLT_STR),
    QM_DICT_COL(tRefreshRow, iRefgroup, SQLT_UIN),
    QM_DICT_COL(tRefreshRow, szImplicitDestroy, SQLT_STR),
    QM_DICT_COL_IND(tRefreshRow, szRollbackSeg, SQLT_STR, iRollbackSegInd),
    QM_DICT_COL(tRefreshRow, szNextDate, SQLT_STR),
    QM_DICT_COL_IND(tRefreshRow, szInterval, SQLT_STR, iIntervalInd),
    QM_DICT_COL(tRefreshRow, szBroken, SQLT_STR),
};

// The group name: a total order (names are unique in the schema).
int iCmpRefreshRow(const void* a, const void* b) {
  return strcmp(static_cast<const tRefreshRow*>(a)->szRname, static_cast<const tRefreshRow*>(b)->szRname);
}

// Gives bLate a defined value, as no fetched column fills it. Without a call of iMarkLateRefresh
// the groups therefore count as early, and rcRptAllRefresh writes them.
rc_t rcNotLate(cDictModule*, void* rRow) {
  static_cast<tRefreshRow*>(rRow)->bLate = 0;
  return kRcOk;
}

const tDictSpec kSpec = {"rcAllRefresh", "リフレッシュ・グループ名", sizeof(tRefreshRow), kCols,
                         sizeof kCols / sizeof kCols[0], iCmpRefreshRow, 0, rcNotLate};

}  // namespace

struct cAllRefresh {
  // Must stay the first member: rcWriteGroup receives a pointer to this base and casts it back to
  // cAllRefresh.
  cDictModule rBase;
  const char* szDateMask;                    // borrowed
  cAllRefreshChildren* oAllRefreshChildren;  // borrowed
};

rc_t rcAllRefresh(cAllRefresh** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                  const char* szDateMask, cAllRefreshChildren* oAllRefreshChildren) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(szDateMask != nullptr && "szDateMask");
  assert(oAllRefreshChildren != nullptr && "oAllRefreshChildren");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllRefresh* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->szDateMask = szDateMask;
    o->oAllRefreshChildren = oAllRefreshChildren;
    // The replace doubles the quotes in the interval, so that rcWriteGroup can put it between
    // quotes as it is: to_date('01','DD') arrives as to_date(''01'',''DD''). Sending it through
    // rcLiteral as well would double them twice.
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select rname , refgroup , implicit_destroy , rollback_seg , next_date , "
                     "replace(interval,'''','''''') as interval , broken from all_refresh "
                     "where rowner = :b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllRefresh(const cAllRefresh* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

// Sets the mark anew for the whole list, so a second call replaces the result of the first. A
// single matching member is enough to move its group: of three groups with one match in the
// second, only that one is marked and 1 is returned.
uint32_t iMarkLateRefresh(cAllRefresh* oObj, tRefreshMemberTest bLate, void* oCtx) {
  assert(oObj != nullptr && "oObj");
  assert(bLate != nullptr && "bLate");
  uint32_t n = 0;
  for (uint32_t i = 0; i < iDictRows(&oObj->rBase); i++) {
    tRefreshRow* r = static_cast<tRefreshRow*>(lpDictRow(&oObj->rBase, i));
    r->bLate = bAnyRefreshChild(oObj->oAllRefreshChildren, r->szRname, bLate, oCtx) ? 1 : 0;
    n += r->bLate;
  }
  return n;
}

namespace {

// "'<schema>'" and the like: a text inside a literal.
rc_t rcLiteral(cFile* f, const char* szBefore, const char* szText, const char* szAfter) {
  rc_t rc = rcMetaPuts(f, szBefore);
  if (rc == kRcOk) rc = rcMetaPutsLiteral(f, szText);
  if (rc == kRcOk) rc = rcMetaPuts(f, szAfter);
  return rc;
}

// The loop over the group's row on the target: szBody runs for it.
rc_t rcForTheGroup(cFile* f, const char* szSchema, const char* szGroup, const char* szColumn, const char* szBody) {
  // A cursor loop instead of a plain call: when the target has no such group the query gives no
  // row and the body does not run, so the block does not fail on a first installation.
  rc_t rc = rcMetaPrintf(f, "  for rec in (\r\n    select %s from all_refresh\r\n", szColumn);
  if (rc == kRcOk) rc = rcLiteral(f, "    where rowner = '", szSchema, "'\r\n");
  if (rc == kRcOk) rc = rcLiteral(f, "    and rname = '", szGroup, "'\r\n");
  if (rc == kRcOk) rc = rcMetaPrintf(f, "  ) loop\r\n\t%s\r\n  end loop;\r\n", szBody);
  return rc;
}

// The order inside the block matters: destroy before make, because the name must be free, and the
// member list before make, because make takes it as its tab argument. After a failed write the
// later steps are skipped and the first error code is returned.
rc_t rcWriteGroup(cDictModule* oBase, void* rRow, uint32_t) {
  const cAllRefresh* o = reinterpret_cast<const cAllRefresh*>(oBase);
  const tRefreshRow* r = static_cast<const tRefreshRow*>(rRow);
  cFile* f = *oBase->pFp;
  const char* q = oBase->oOciSvc->szNmEncls;
  const char* szSchema = oBase->szSrcUser;
  // The group's name is always quoted here, whatever NMENCLS says.
  rc_t rc = rcMetaPrintf(f, "declare\r\n  mviews dbms_utility.uncl_array;\r\n  refg_name varchar2(%d) default '\"", 67);
  // For schema SCOTT and group RG1 the declared default becomes '"SCOTT"."RG1"'. Two names of 30
  // bytes with their quotes and the dot take 65 bytes, which the declared length holds.
  if (rc == kRcOk) rc = rcLiteral(f, "", szSchema, "\".\"");
  if (rc == kRcOk) rc = rcLiteral(f, "", r->szRname, "\"';\r\nbegin\r\n");
  if (rc == kRcOk) rc = rcForTheGroup(f, szSchema, r->szRname, "rname", "dbms_refresh.destroy (refg_name);");
  if (rc == kRcOk) rc = rcRptAllRefreshChildren(o->oAllRefreshChildren, r->szRname);
  if (rc == kRcOk)
    rc = rcMetaPrintf(f,
                      "  dbms_refresh.make\r\n  (  name                 => refg_name\r\n"
                      "  ,  tab                  => mviews\r\n"
                      "  ,  next_date            => to_date('%s','%s')\r\n  ,  interval             => ",
                      r->szNextDate, o->szDateMask);
  // The interval's quotes were doubled by the query.
  if (rc == kRcOk) rc = r->iIntervalInd == 0 ? rcMetaPrintf(f, "'%s'", r->szInterval) : rcMetaPuts(f, "null");
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "\r\n  ,  implicit_destroy     => %s\r\n  ,  rollback_seg         => ",
                      strcmp(r->szImplicitDestroy, "Y") == 0 ? "true" : "false");
  // The quoting of this name follows szNmEncls: RBS1 is written as '"RBS1"' when it is set and as
  // 'RBS1' when it is empty. A null segment becomes the bare word null, not a literal.
  if (rc == kRcOk)
    rc = r->iRollbackSegInd == 0 ? rcLiteral(f, q[0] != '\0' ? "'\"" : "'", r->szRollbackSeg, q[0] != '\0' ? "\"'" : "'")
                                 : rcMetaPuts(f, "null");
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n  );\r\n");
  // A broken group stays broken: its job on the target is the one make
  // just created.
  if (rc == kRcOk && strcmp(r->szBroken, "Y") == 0)
    rc = rcForTheGroup(f, szSchema, r->szRname, "job", "dbms_job.broken (rec.job, true);");
  if (rc == kRcOk) rc = rcMetaPuts(f, "end;\r\n/\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// Group SALES gives SALES_RG. A name too long for iOut is cut by snprintf, not overrun.
void vGroupFileName(const void* rRow, char* szOut, size_t iOut) {
  snprintf(szOut, iOut, "%s_RG", static_cast<const tRefreshRow*>(rRow)->szRname);
}

// Used by both passes, so early and late groups get the same layout. The null entry is the place
// for attached reports, which refresh groups do not have.
const tDictTopSpec kTop = {"Refs", "ＲＧの定義出力", offsetof(tRefreshRow, szRname), rcWriteGroup, nullptr,
                           vGroupFileName};

bool bEarly(cDictModule*, const void* rRow) { return static_cast<const tRefreshRow*>(rRow)->bLate == 0; }
bool bLate(cDictModule*, const void* rRow) { return static_cast<const tRefreshRow*>(rRow)->bLate != 0; }

}  // namespace

rc_t rcRptAllRefresh(cAllRefresh* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWriteSome(&oObj->rBase, &kTop, bEarly, 0);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptLateRefresh(cAllRefresh* oObj) {
  assert(oObj != nullptr && "oObj");
  // Counts the groups left to the other pass, so that the numbering goes on from there: with five
  // groups of which two are marked, nEarly is 3. The count comes from the marks and not from what
  // was written, so the marks must not change between the two passes.
  uint32_t nEarly = 0;
  for (uint32_t i = 0; i < iDictRows(&oObj->rBase); i++) nEarly += bEarly(&oObj->rBase, lpDictRow(&oObj->rBase, i));
  rc_t rc = rcDictTopWriteSome(&oObj->rBase, &kTop, bLate, nEarly);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllRefresh(cAllRefresh** oObj) { vDictDelete(oObj); }
