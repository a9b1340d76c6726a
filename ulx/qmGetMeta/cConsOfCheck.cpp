/*
** cConsOfCheck: the check constraints of a table; see cConsOfCheck.h.
*/
#include "ulx/qmGetMeta/cConsOfCheck.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmConsWriter.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Fetches the schema's check constraints at creation, tidies each condition and marks the rows
// that are not to be written, then writes the others table by table inside a create table
// statement. The tidying hook is registered in kSpec and runs on a row after its fetch; the flag
// it sets is what the report's filter reads later. The text helpers work on plain strings and need
// no module object.
struct tCheckRow {
  char szTableName[31];
  char szConstraintName[31];
  char szStatus[9];
  char szDeferrable[15];
  char szDeferred[10];
  char szValidated[14];
  char szGenerated[15];
  tDictLong rCondition;
  // Computed after the fetch: the row is a NOT NULL constraint (or has no
  // condition) and is never written.
  bool bSkip;
};

// bSkip has no entry because it is computed, not fetched. The LONG comes last, as in the select
// list.
const tDictCol kCols[] = {
    QM_DICT_COL(tCheckRow, szTableName, SQLT_STR),  QM_DICT_COL(tCheckRow, szConstraintName, SQLT_STR),
    QM_DICT_COL(tCheckRow, szStatus, SQLT_STR),     QM_DICT_COL(tCheckRow, szDeferrable, SQLT_STR),
    QM_DICT_COL(tCheckRow, szDeferred, SQLT_STR),   QM_DICT_COL(tCheckRow, szValidated, SQLT_STR),
    QM_DICT_COL(tCheckRow, szGenerated, SQLT_STR),  QM_DICT_LONG(tCheckRow, rCondition),
};

// Table, then constraint name: a total order (names are unique in a schema).
int iCmpCheckRow(const void* a, const void* b) {
  const tCheckRow* l = static_cast<const tCheckRow*>(a);
  const tCheckRow* r = static_cast<const tCheckRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szConstraintName, r->szConstraintName);
}

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tCheckRow*>(rRow)->szTableName);
}

rc_t rcCleanCondition(cDictModule*, void* rRow) {
  tCheckRow* r = static_cast<tCheckRow*>(rRow);
  if (r->rCondition.iInd != 0 || r->rCondition.szText == nullptr) {
    r->bSkip = true;
    return kRcOk;
  }
  // The text shrinks in place, so the stored length must be renewed with it. The NOT NULL test
  // comes afterwards because it expects single blanks.
  r->rCondition.iLen = static_cast<uint32_t>(iRemoveBlanks(r->rCondition.szText));
  r->bSkip = r->rCondition.iLen == 0 || bIsNotNullCondition(r->rCondition.szText);
  return kRcOk;
}

const tDictSpec kSpec = {"rcConsOfCheck", "検査制約", sizeof(tCheckRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpCheckRow, 1, rcCleanCondition};

bool bWritable(void*, const void* rRow) { return !static_cast<const tCheckRow*>(rRow)->bSkip; }

}  // namespace

struct cConsOfCheck {
  cDictModule rBase;
};

// Compacts the text in place and returns its new length: i reads, w writes, and w never passes i,
// so no unread byte is overwritten. Outside quotes, runs of blanks become one blank and runs of
// line feeds one line feed; "A  >  0" becomes "A > 0" and returns 5. Tabs are kept, except on
// lines holding nothing but blanks and tabs.
size_t iRemoveBlanks(char* szText) {
  assert(szText != nullptr && "szText");
  const char* s = szText;
  size_t w = 0;
  char cQuote = '\0';
  bool bLineStart = false;  // just after a line feed outside quotes
  for (size_t i = 0; s[i] != '\0';) {
    char c = s[i];
    // Quoted text is copied byte for byte, since blanks in a literal or a quoted name matter. A
    // doubled quote closes and reopens at once, so it needs no case of its own.
    if (cQuote != '\0') {
      szText[w++] = c;
      if (c == cQuote) cQuote = '\0';
      i++;
      continue;
    }
    if (bLineStart) {
      bLineStart = false;
      size_t k = i;
      while (s[k] == ' ' || s[k] == '\t') k++;
      // In "A\n  \nB" the reader jumps to the second line feed, which is then dropped as a repeat,
      // leaving "A\nB". An indented line fails this test and keeps one blank of its indentation.
      if (k > i && (s[k] == '\n' || s[k] == '\0')) {
        i = k;  // a line of blanks only: emptied
        continue;
      }
    }
    if (c == '\'' || c == '"') {
      cQuote = c;
    } else if (c == ' ' && w > 0 && szText[w - 1] == ' ') {
      i++;
      continue;
    } else if (c == '\n') {
      bLineStart = true;
      if (w > 0 && szText[w - 1] == '\n') {
        i++;
        continue;
      }
    }
    szText[w++] = c;
    i++;
  }
  // One step back is enough, as repeated line feeds were already merged. Within an unclosed quote
  // the line feed belongs to the literal and stays.
  if (w > 0 && szText[w - 1] == '\n' && cQuote == '\0') w--;
  szText[w] = '\0';
  return w;
}

// Matches the whole text, not a prefix: "DEPTNO" IS NOT NULL with its quotes passes, but the same
// text followed by AND and a second condition does not, nor does an unquoted or empty name.
bool bIsNotNullCondition(const char* szText) {
  assert(szText != nullptr && "szText");
  if (szText[0] != '"') return false;
  const char* pEnd = strchr(szText + 1, '"');
  return pEnd != nullptr && pEnd > szText + 1 && strcmp(pEnd + 1, " IS NOT NULL") == 0;
}

rc_t rcConsOfCheck(cConsOfCheck** oNew, cOciSvc* oOciSvc, cFile** pFp) {
  assert(oNew != nullptr && "oNew");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk)
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , constraint_name , status , deferrable , deferred , validated , generated , "
                     "search_condition from APLDDT03 where owner = :b_src_user and constraint_type = 'C' ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

rc_t rcWriteCheck(void* oCtx, void* rRow, uint32_t) {
  cConsOfCheck* o = static_cast<cConsOfCheck*>(oCtx);
  cOciSvc* svc = o->rBase.oOciSvc;
  cFile* f = *o->rBase.pFp;
  const tCheckRow* r = static_cast<const tCheckRow*>(rRow);
  rc_t rc = rcMetaPuts(f, ", ");
  if (rc == kRcOk) rc = rcWriteConsName(f, svc, r->szConstraintName, r->szGenerated);
  if (rc == kRcOk) rc = rcMetaPuts(f, "check \r\n  ( ");
  if (rc == kRcOk) vWarnClientLines(o->rBase.oSingleton, r->rCondition.szText, r->szConstraintName, "検査条件", true);
  if (rc == kRcOk) rc = rcMetaPutsCrLf(f, r->rCondition.szText);
  if (rc == kRcOk) {
    char szWords[kConsStateWords];
    // Unlike the keys, a check keeps the enabled or disabled state it has in the source.
    vConsStateWords(r->szDeferrable, r->szDeferred, strcmp(r->szStatus, "ENABLED") == 0, true, r->szValidated,
                    szWords);
    // The condition lost its final line feed in iRemoveBlanks, so this line break is what puts the
    // parenthesis on its own line.
    rc = rcMetaPrintf(f, "\r\n  ) %s\r\n", szWords);
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptConsOfCheck(cConsOfCheck* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  // The filter holds back the marked rows, so a table with only NOT NULL checks writes nothing.
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteCheck, nullptr, bWritable);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vConsOfCheck(cConsOfCheck** oObj) { vDictDelete(oObj); }
