/*
** cAllTriggers: triggers of the schema's tables and views; see
** cAllTriggers.h.
*/
#include "ulx/qmGetMeta/cAllTriggers.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/rcFmtStmt.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tTriggerRow {
  char szTableName[31];
  char szTriggerName[31];
  char szStatus[9];          // ENABLED or DISABLED
  char szWhenClause[4001];   // "" when the trigger has none
  char szDescription[4001];  // as the server keeps it: [owner.]name, timing, event, table ...
  tDictLong rBody;           // a LONG: last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTriggerRow, szTableName, SQLT_STR),
    QM_DICT_COL(tTriggerRow, szTriggerName, SQLT_STR),
    QM_DICT_COL(tTriggerRow, szStatus, SQLT_STR),
    QM_DICT_COL(tTriggerRow, szWhenClause, SQLT_STR),
    QM_DICT_COL(tTriggerRow, szDescription, SQLT_STR),
    QM_DICT_LONG(tTriggerRow, rBody),
};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTriggerRow*>(rRow)->szTableName);
}
// Table, then trigger name: a total order (a trigger name is unique in the
// schema).
int iCmpTriggerRow(const void* a, const void* b) {
  const tTriggerRow* l = static_cast<const tTriggerRow*>(a);
  const tTriggerRow* r = static_cast<const tTriggerRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szTriggerName, r->szTriggerName);
}

const tDictSpec kSpec = {"rcAllTriggers", "トリガー属性", sizeof(tTriggerRow), kCols, 6, iCmpTriggerRow, 1, nullptr};

// Length of the identifier at p: a quoted one through its closing quote, or
// a run of name characters (bytes of multi-byte characters included); 0
// when p starts neither.
size_t iIdentifierLen(const char* p) {
  if (*p == '"') {
    const char* q = strchr(p + 1, '"');
    return q == nullptr ? 0 : static_cast<size_t>(q - p + 1);
  }
  size_t n = 0;
  auto bNameByte = [](unsigned char c) {
    return c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '#';
  };
  while (bNameByte(static_cast<unsigned char>(p[n]))) n++;
  return n;
}

// The description from the trigger's name on: the server keeps it as the
// create statement gave it, possibly with the owner ("scott.trg",
// "SCOTT"."TRG"), which must not follow the trigger into another schema.
// Only an owner qualifier is skipped (never a search for the name, which
// may also occur inside the owner's name), and a quoted name keeps both of
// its quotes.
const char* szFromTriggerName(const char* szDescription) {
  const char* p = szDescription;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
  size_t n = iIdentifierLen(p);
  if (n > 0 && p[n] == '.' && iIdentifierLen(p + n + 1) > 0) return p + n + 1;
  return p;
}

// The body as it will be written (a new heap text): reflowed when SQLFMT asks
// for it and the body has "begin" .. "end;", else trimmed at both ends only.
rc_t rcBodyText(const char* szBody, tStmtStyle* rStmtStyle, uint32_t iSqlFmt, char** pszOut) {
  *pszOut = nullptr;
  if (rStmtStyle != nullptr && bStmtFmtWanted(iSqlFmt, kSqlFmtTrigger, szBody)) {
    char* szFmt = nullptr;
    rc_t rc = rcFmtStmt(szBody, &szFmt, rStmtStyle);
    // the formatter's text ends with one line feed like a cleaned one
    if (rc == kRcOk) rc = rcRmvSeqLf(szFmt, pszOut);
    free(szFmt);
    return rc;
  }
  return rcRmvSeqLf(szBody, pszOut);
}

struct tTriggerCtx {
  cDictModule* o;
  tStmtStyle* rStmtStyle;
  uint32_t iSqlFmt;
};

rc_t rcWriteTrigger(void* oCtx, void* rRow, uint32_t) {
  const tTriggerCtx* c = static_cast<const tTriggerCtx*>(oCtx);
  const tTriggerRow* r = static_cast<const tTriggerRow*>(rRow);
  cOciSvc* svc = c->o->oOciSvc;
  cFile* f = *c->o->pFp;
  char* szDescription = nullptr;
  char* szBody = nullptr;
  rc_t rc = rcRmvSeqLf(szFromTriggerName(r->szDescription), &szDescription);
  const bool bBody = r->rBody.iInd == 0 && r->rBody.szText != nullptr &&
                     r->rBody.szText[strspn(r->rBody.szText, " \t\r\n")] != '\0';
  if (rc == kRcOk && bBody) rc = rcBodyText(r->rBody.szText, c->rStmtStyle, c->iSqlFmt, &szBody);
  // The trigger is a PL/SQL statement for the client: a ";" ends nothing.
  if (rc == kRcOk) vWarnClientLines(c->o->oSingleton, r->szWhenClause, r->szTriggerName, "WHEN 条件", false);
  if (rc == kRcOk) vWarnClientLines(c->o->oSingleton, szBody, r->szTriggerName, "本体", false);
  if (rc == kRcOk) rc = rcMetaPuts(f, "create or replace trigger ");
  if (rc == kRcOk) rc = rcMetaPutsCrLf(f, szDescription);
  // The condition stands between the description and the body; without it
  // the trigger would fire on every row.
  if (rc == kRcOk && r->szWhenClause[0] != '\0') {
    rc = rcMetaPuts(f, "when (");
    if (rc == kRcOk) rc = rcMetaPutsCrLf(f, r->szWhenClause);
    if (rc == kRcOk) rc = rcMetaPuts(f, ")\r\n");
  }
  if (rc == kRcOk && szBody != nullptr) rc = rcMetaPutsCrLf(f, szBody);
  if (rc == kRcOk) rc = rcMetaPuts(f, "/\r\n");
  if (rc == kRcOk) rc = rcMetaPrintf(f, "show errors %s %s%s%s;\r\n", "trigger", QM_ENCL(svc, r->szTriggerName));
  // A disabled trigger is created enabled; it is disabled again at once.
  if (rc == kRcOk && strcmp(r->szStatus, "DISABLED") == 0)
    rc = rcMetaPrintf(f, "alter trigger %s%s%s disable;\r\n", QM_ENCL(svc, r->szTriggerName));
  free(szBody);
  free(szDescription);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

}  // namespace

struct cAllTriggers {
  cDictModule rBase;
  tStmtStyle* rStmtStyle;  // borrowed
  uint32_t iSqlFmt;
};

rc_t rcAllTriggers(cAllTriggers** oNew, cOciSvc* oOciSvc, cFile** pFp, tStmtStyle* rStmtStyle,
                   uint32_t iSqlFmt) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert((rStmtStyle != nullptr || (iSqlFmt & kSqlFmtTrigger) == 0) && "rStmtStyle");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->rStmtStyle = rStmtStyle;
    (*oNew)->iSqlFmt = iSqlFmt;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , trigger_name , status , when_clause , description , trigger_body "
                     "from all_triggers where owner = :b_src_user and table_owner = owner and "
                     "base_object_type in ('TABLE','VIEW') ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllTriggers(cAllTriggers* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  tTriggerCtx rCtx{&oObj->rBase, oObj->rStmtStyle, oObj->iSqlFmt};
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &rCtx, rcWriteTrigger);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllTriggers(cAllTriggers** oObj) { vDictDelete(oObj); }
