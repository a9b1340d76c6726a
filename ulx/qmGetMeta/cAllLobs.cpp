/*
** cAllLobs: storage clauses of LOB columns; see cAllLobs.h.
*/
#include "ulx/qmGetMeta/cAllLobs.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tLobRow {
  char szTableName[31];
  char szColumnName[4001];  // an attribute of an object column may be long
  char szSegmentName[31];
  char szIndexName[31];
  uint32_t iChunk;
  int16_t iChunkInd;
  uint32_t iPctVersion;
  int16_t iPctVersionInd;
  char szCache[11];   // YES, NO or CACHEREADS
  char szLogging[8];  // YES, NO or NONE
  char szInRow[4];
  char szTablespaceName[31];
  int16_t iTablespaceNameInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tLobRow, szTableName, SQLT_STR),
    QM_DICT_COL(tLobRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tLobRow, szSegmentName, SQLT_STR),
    QM_DICT_COL(tLobRow, szIndexName, SQLT_STR),
    QM_DICT_COL_IND(tLobRow, iChunk, SQLT_UIN, iChunkInd),
    QM_DICT_COL_IND(tLobRow, iPctVersion, SQLT_UIN, iPctVersionInd),
    QM_DICT_COL(tLobRow, szCache, SQLT_STR),
    QM_DICT_COL(tLobRow, szLogging, SQLT_STR),
    QM_DICT_COL(tLobRow, szInRow, SQLT_STR),
    QM_DICT_COL_IND(tLobRow, szTablespaceName, SQLT_STR, iTablespaceNameInd),
};

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tLobRow*>(rRow)->szTableName);
}
// Table, then column name, bytewise: a total order (a column has one LOB
// row).
int iCmpLobRow(const void* a, const void* b) {
  const tLobRow* l = static_cast<const tLobRow*>(a);
  const tLobRow* r = static_cast<const tLobRow*>(b);
  if (int d = iRowOfTable(l->szTableName, r)) return d;
  return strcmp(l->szColumnName, r->szColumnName);
}

// A row is some 4 KB: a tenth of the usual bulk.
const tDictSpec kSpec = {"rcAllLobs", "LOB属性", sizeof(tLobRow), kCols, 10, iCmpLobRow, 100, nullptr};

}  // namespace

struct cAllLobs {
  cDictModule rBase;
  cUserSegments* oUserSegments;  // borrowed
};

namespace {

// The caching words: "cache", "cache reads" or "nocache". A logging clause
// goes with the last two only (a cached LOB is always logged).
const char* szCacheWords(const tLobRow* r, bool* pbLogging) {
  *pbLogging = strcmp(r->szCache, "YES") != 0;
  if (strcmp(r->szCache, "YES") == 0) return "cache";
  if (strcmp(r->szCache, "CACHEREADS") == 0) return "cache reads";
  return "nocache";
}

rc_t rcWriteLob(void* oCtx, void* rRow, uint32_t) {
  cAllLobs* o = static_cast<cAllLobs*>(oCtx);
  const tLobRow* r = static_cast<const tLobRow*>(rRow);
  cOciSvc* svc = o->rBase.oOciSvc;
  cFile* f = *o->rBase.pFp;
  bool bLogging = false;
  const char* szCache = szCacheWords(r, &bLogging);
  rc_t rc = rcMetaPrintf(f, "lob (%s%s%s) store as (\r\n  %s storage in row ", QM_ENCL(svc, r->szColumnName),
                         strcmp(r->szInRow, "YES") == 0 ? "enable" : "disable");
  if (rc == kRcOk && r->iChunkInd == 0) rc = rcMetaPrintf(f, "chunk %u ", r->iChunk);
  if (rc == kRcOk && r->iPctVersionInd == 0) rc = rcMetaPrintf(f, "pctversion %u ", r->iPctVersion);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "%s ", szCache);
  if (rc == kRcOk && bLogging) rc = rcMetaPuts(f, strcmp(r->szLogging, "YES") == 0 ? "logging " : "nologging ");
  if (rc == kRcOk && !bHasSegment(o->oUserSegments, r->szSegmentName, "LOBSEGMENT") && r->iTablespaceNameInd == 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s\r\n", QM_ENCL(svc, r->szTablespaceName));
  else if (rc == kRcOk)
    rc = rcRptUserSegments(o->oUserSegments, r->szSegmentName);
  // Server-made names, as a comment only.
  if (rc == kRcOk) rc = rcMetaPuts(f, ") /* segment_name = ");
  if (rc == kRcOk) rc = rcMetaPutsInComment(f, r->szSegmentName);
  if (rc == kRcOk) rc = rcMetaPuts(f, " index_name = ");
  if (rc == kRcOk) rc = rcMetaPutsInComment(f, r->szIndexName);
  if (rc == kRcOk) rc = rcMetaPuts(f, " */\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcAllLobs(cAllLobs** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(oUserSegments != nullptr && "oUserSegments");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oUserSegments = oUserSegments;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select table_name , column_name , segment_name , index_name , chunk , pctversion , "
                     "ltrim(cache) as cache , logging , in_row , %s as tablespace_name from all_lobs "
                     "where owner = :b_src_user ",
                     iCmpCompat(oOciSvc, "1000", 4) < 0 ? "NULL" : "tablespace_name");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllLobs(cAllLobs* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteLob);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllLobs(cAllLobs** oObj) { vDictDelete(oObj); }
