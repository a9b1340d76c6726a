/*
** cAllTabComments: comments of tables, views and materialized views; see
** cAllTabComments.h.
*/
#include "ulx/qmGetMeta/cAllTabComments.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the schema's object comments with one query and turns them into "comment on table"
// statements, one object per call. The query applies the level filter and doubles the single
// quotes, so a row already holds text fit for a quoted literal. A report call looks the row up by
// name, takes it out and hands it to the row writer, which sends the text through rcPutCommentText
// between its own opening and closing quotes.
struct tTabCommentRow {
  char szTableName[31];
  tDictLong rComment;  // quotes doubled; a LONG: last in the select list
};

// The order is that of the select list in rcAllTabComments, and the 2 in kSpec is the number of
// these entries.
const tDictCol kCols[] = {
    QM_DICT_COL(tTabCommentRow, szTableName, SQLT_STR),
    QM_DICT_LONG(tTabCommentRow, rComment),
};

// The sort comparison is built on this one, so lookup and sort order cannot drift apart.
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTabCommentRow*>(rRow)->szTableName);
}
// The table name: a total order (an object has one comment row).
int iCmpTabCommentRow(const void* a, const void* b) {
  return iRowOfTable(static_cast<const tTabCommentRow*>(a)->szTableName, b);
}

const tDictSpec kSpec = {"rcAllTabComments", "表コメント", sizeof(tTabCommentRow), kCols, 2, iCmpTabCommentRow, 1,
                         nullptr};

rc_t rcWriteTabComment(void* oCtx, void* rRow, uint32_t) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tTabCommentRow* r = static_cast<const tTabCommentRow*>(rRow);
  cFile* f = *o->pFp;
  // QM_ENCL supplies the three arguments for "%s%s%s". A null comment still gets its statement,
  // ending in is '';
  rc_t rc = rcMetaPrintf(f, "comment on table %s%s%s is '", QM_ENCL(o->oOciSvc, r->szTableName));
  if (rc == kRcOk)
    rc = rcPutCommentText(o->oSingleton, f, r->rComment.iInd == 0 ? r->rComment.szText : nullptr, r->szTableName);
  if (rc == kRcOk) rc = rcMetaPuts(f, "';\r\n");
  return rc;
}

}  // namespace

struct cAllTabComments {
  cDictModule rBase;
};

const char* szCommentLevelFilter(int32_t iCmntLvl) {
  if (iCmntLvl == 0) return "and 0 = 1";
  if (iCmntLvl == 1) return "and comments is not null";
  return "";
}

rc_t rcPutCommentText(cSingleton* oSingleton, cFile* oFile, const char* szText, const char* szObject) {
  assert(oFile != nullptr && "oFile");
  assert(szObject != nullptr && "szObject");
  // Returns before the check for client lines; the caller has written the opening quote and still
  // adds the closing one.
  if (szText == nullptr || szText[0] == '\0') return kRcOk;
  vWarnClientLines(oSingleton, szText, szObject, "コメント", true);
  rc_t rc = rcMetaPutsCrLf(oFile, szText);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcAllTabComments(cAllTabComments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iCmntLvl) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name, replace(comments,'''','''''') as comments from all_tab_comments "
                     "where owner = :b_src_user %s ",
                     szCommentLevelFilter(iCmntLvl));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllTabComments(cAllTabComments* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  // The context has to be the base module, because rcWriteTabComment casts it to cDictModule.
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &oObj->rBase, rcWriteTabComment);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllTabComments(cAllTabComments** oObj) { vDictDelete(oObj); }
