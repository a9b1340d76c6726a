/*
** cAllColComments: column comments; see cAllColComments.h.
*/
#include "ulx/qmGetMeta/cAllColComments.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Writes the column comments of one table at a time as comment on column statements.
// rcAllColComments loads the rows for the whole schema once, sorted by table and column id.
// rcRptAllColComments then picks the run of rows for a given table and passes each to
// rcWriteColComment.
struct tColCommentRow {
  char szTableName[31];
  char szColumnName[31];
  uint32_t iColumnId;
  tDictLong rComment;  // quotes doubled; a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tColCommentRow, szTableName, SQLT_STR),
    QM_DICT_COL(tColCommentRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tColCommentRow, iColumnId, SQLT_UIN),
    QM_DICT_LONG(tColCommentRow, rComment),
};

// Compares by table name alone, the first criterion of iCmpColCommentRow. The rows of a table are
// therefore neighbours: in DEPT, EMP, EMP the key EMP matches the last two. A sort that did not
// start with the table would break this lookup.
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tColCommentRow*>(rRow)->szTableName);
}
// Table, then column id: a total order (a column id is unique in its table).
int iCmpColCommentRow(const void* a, const void* b) {
  const tColCommentRow* l = static_cast<const tColCommentRow*>(a);
  const tColCommentRow* r = static_cast<const tColCommentRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  // Compared, not subtracted: the ids are unsigned, and 1 - 2 would wrap to a huge value.
  return l->iColumnId < r->iColumnId ? -1 : l->iColumnId > r->iColumnId;
}

const tDictSpec kSpec = {"rcAllColComments", "列コメント", sizeof(tColCommentRow), kCols, 4, iCmpColCommentRow, 1,
                         nullptr};

rc_t rcWriteColComment(void* oCtx, void* rRow, uint32_t) {
  // The context is the cDictModule itself, as rcRptAllColComments passes &oObj->rBase; the two
  // must agree, since a void pointer hides a mismatch.
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tColCommentRow* r = static_cast<const tColCommentRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = rcMetaPrintf(f, "%scomment on column %s%s%s.%s%s%s is '", szColumnIdPrefix(r->iColumnId),
                         QM_ENCL(o->oOciSvc, r->szTableName), QM_ENCL(o->oOciSvc, r->szColumnName));
  if (rc == kRcOk) {
    // "<table>.<column>": both names fit their fields, so the buffer holds them whole.
    char szObject[sizeof r->szTableName + sizeof r->szColumnName];
    // Two names of 30 bytes, the dot and the terminator make 62, exactly the 31 + 31 of the
    // buffer.
    snprintf(szObject, sizeof szObject, "%s.%s", r->szTableName, r->szColumnName);
    // A null comment is passed on as a null pointer; the quotes around it are written all the
    // same.
    rc = rcPutCommentText(o->oSingleton, f, r->rComment.iInd == 0 ? r->rComment.szText : nullptr, szObject);
  }
  if (rc == kRcOk) rc = rcMetaPuts(f, "';\r\n");
  return rc;
}

}  // namespace

struct cAllColComments {
  cDictModule rBase;
};

rc_t rcAllColComments(cAllColComments** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iCmntLvl) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  // The replace doubles each quote, so it's arrives as it''s and cannot end the literal early. The
  // join supplies column_id, which all_col_comments lacks. The level filter is appended to the
  // where clause, so its text must be empty or go on with a condition.
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select t1.table_name , t1.column_name , t2.column_id , "
                     "replace(t1.comments,'''','''''') as comments from all_tab_columns t2 , all_col_comments t1 "
                     "where t1.owner = :b_src_user and t2.owner = t1.owner and t2.table_name = t1.table_name and "
                     "t2.column_name = t1.column_name %s ",
                     szCommentLevelFilter(iCmntLvl));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllColComments(cAllColComments* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &oObj->rBase, rcWriteColComment);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllColComments(cAllColComments** oObj) { vDictDelete(oObj); }
