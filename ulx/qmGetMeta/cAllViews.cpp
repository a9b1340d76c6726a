/*
** cAllViews: the views of the schema; see cAllViews.h.
*/
#include "ulx/qmGetMeta/cAllViews.h"

#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/rcFmtStmt.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllTabColumns.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cAllTabPrivs.h"
#include "ulx/qmGetMeta/cAllTriggers.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserObjAuditOpts.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tViewRow {
  char szViewName[31];
  tDictLong rText;  // a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tViewRow, szViewName, SQLT_STR),
    QM_DICT_LONG(tViewRow, rText),
};

// The view name, byte by byte: a total order.
const tDictSpec kSpec = {"rcAllViews", "ビュー属性", sizeof(tViewRow), kCols, 2, iCmpString, 1, nullptr};

}  // namespace

struct cAllViews {
  cDictModule rBase;
  tStmtStyle* rStmtStyle;  // borrowed
  uint32_t iSqlFmt;
  cAllTabPrivs* oAllTabPrivs;            // borrowed, as the modules below
  cUserObjAuditOpts* oUserObjAuditOpts;
  cUserAuditObject* oUserAuditObject;
  cAllTriggers* oAllTriggers;
  cAllTabComments* oAllTabComments;
  cAllColComments* oAllColComments;
  cAllTabColumns* oAllTabColumns;
};

rc_t rcAllViews(cAllViews** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                tStmtStyle* rStmtStyle, uint32_t iSqlFmt, cAllTabPrivs* oAllTabPrivs,
                cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject, cAllTriggers* oAllTriggers,
                cAllTabComments* oAllTabComments, cAllColComments* oAllColComments, cAllTabColumns* oAllTabColumns) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert((rStmtStyle != nullptr || (iSqlFmt & kSqlFmtView) == 0) && "rStmtStyle");
  assert(oAllTabPrivs != nullptr && oUserObjAuditOpts != nullptr && oUserAuditObject != nullptr &&
         oAllTriggers != nullptr && oAllTabComments != nullptr && oAllColComments != nullptr &&
         oAllTabColumns != nullptr && "the modules");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllViews* o = *oNew;
    vDictTopLevel(&o->rBase, piBytes, oMetaDiv);
    o->rStmtStyle = rStmtStyle;
    o->iSqlFmt = iSqlFmt;
    o->oAllTabPrivs = oAllTabPrivs;
    o->oUserObjAuditOpts = oUserObjAuditOpts;
    o->oUserAuditObject = oUserAuditObject;
    o->oAllTriggers = oAllTriggers;
    o->oAllTabComments = oAllTabComments;
    o->oAllColComments = oAllColComments;
    o->oAllTabColumns = oAllTabColumns;
    rc = rcDictQuery(&o->rBase, nullptr, 0, false,
                     "select view_name, text from all_views v where owner = :b_src_user and not exists "
                     "( select null from all_snapshots where owner = v.owner and name = v.view_name ) ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iAllViews(const cAllViews* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

// The query as it will be written (a new heap text ending in one line
// feed): reflowed when SQLFMT asks for it and "select" .. "from" stand on
// one line, else trimmed at both ends only.
rc_t rcQueryText(const cAllViews* o, const char* szText, char** pszOut) {
  *pszOut = nullptr;
  if (bStmtFmtWanted(o->iSqlFmt, kSqlFmtView, szText)) {
    char* szFmt = nullptr;
    rc_t rc = rcFmtStmt(szText, &szFmt, o->rStmtStyle);
    if (rc == kRcOk) rc = rcRmvSeqLf(szFmt, pszOut);
    free(szFmt);
    return rc;
  }
  return rcRmvSeqLf(szText, pszOut);
}

rc_t rcWriteView(cDictModule* oObj, void* rRow, uint32_t) {
  cAllViews* o = reinterpret_cast<cAllViews*>(oObj);
  const tViewRow* r = static_cast<const tViewRow*>(rRow);
  cFile* f = *oObj->pFp;
  char* szQuery = nullptr;
  // A view without text (the dictionary gives none) fails in the trimmer
  // with its message: a create statement without a query would not run.
  rc_t rc = rcQueryText(o, r->rText.iInd == 0 && r->rText.szText != nullptr ? r->rText.szText : "", &szQuery);
  if (rc == kRcOk) {
    vWarnClientLines(oObj->oSingleton, szQuery, r->szViewName, "問合せ", true);
    rc = rcMetaPrintf(f, "create or replace force view %s%s%s\r\n", QM_ENCL(oObj->oOciSvc, r->szViewName));
  }
  if (rc == kRcOk) rc = rcRptViewColumns(o->oAllTabColumns, r->szViewName);
  if (rc == kRcOk) rc = rcMetaPuts(f, "as\r\n");
  if (rc == kRcOk) rc = rcMetaPutsCrLf(f, szQuery);
  if (rc == kRcOk) rc = rcMetaPrintf(f, ";\r\nshow errors %s %s%s%s;\r\n", "view", QM_ENCL(oObj->oOciSvc, r->szViewName));
  free(szQuery);
  if (rc == kRcOk) rc = rcRptAllTabComments(o->oAllTabComments, r->szViewName);
  if (rc == kRcOk) rc = rcRptAllColComments(o->oAllColComments, r->szViewName);
  if (rc == kRcOk) rc = rcRptAllTriggers(o->oAllTriggers, r->szViewName);
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

// Grants, audit options and the audit trail (the frame runs them while the
// continue flag is set).
rc_t rcAttachedView(cDictModule* oObj, void*, const char* szName) {
  cAllViews* o = reinterpret_cast<cAllViews*>(oObj);
  rc_t rc = rcRptAllTabPrivs(o->oAllTabPrivs, szName);
  if (rc == kRcOk) rc = rcRptUserObjAuditOpts(o->oUserObjAuditOpts, szName);
  if (rc == kRcOk) rc = rcRptUserAuditObject(o->oUserAuditObject, szName);
  return rc;
}

const tDictTopSpec kTop = {"View", "ビューの定義出力", offsetof(tViewRow, szViewName), rcWriteView, rcAttachedView,
                           nullptr};

}  // namespace

rc_t rcRptAllViews(cAllViews* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllViews(cAllViews** oObj) { vDictDelete(oObj); }
