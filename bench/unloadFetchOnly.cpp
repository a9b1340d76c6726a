/*
** unload-fetch-only: the fetch of an unload unit without its work. It opens
** the connection as ulx does (same client library, same session settings
** from the environment), runs the unit's query, lays out and defines the
** columns with the unit's own layout code (same external types, element
** sizes and array size) and fetches every array in per-row mode through the
** statement call, but neither converts a value nor writes a byte. bench_unload
** runs it beside `ulx unload` so that ulx's own CPU per row is
** (ulx CPU - this program's CPU) / rows.
**
**   unload-fetch-only CONNECT TABLE ARRAYSIZE QUERY
** Prints the line "rows N" on standard output (among the connection's
** messages); exits 0 when the query ran, 1 on a
** usage error or a failed run (the statement call printed the reason).
*/
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cDefine.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/cDesc.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace {

struct tFetchOnly {
  tC1021Settings s{};  // the options the layout reads
  tUnitLayout u{};
  cVector* oRows = nullptr;
  uint32_t iArray = 1;
  uint64_t iRows = 0;
  uint64_t iTouched = 0;
};

// The unit's describe action without its files: column records, layout,
// the given array size, defines.
rc_t rcDescribe(void* oCtx, cDesc* oDesc, cDefine** poDefine, cVector** poRowVector) {
  tFetchOnly* o = static_cast<tFetchOnly*>(oCtx);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < iNumDesc(oDesc); ++i) {
    void* pv = nullptr;
    rc = rcAddNumBulkNeeded(o->u.poColAttr, 1, &pv);
    if (rc != kRcOk) break;
    vUnitColumnFromDesc(static_cast<tUnitColumn*>(pv), oDesc, i);
    vAddNumRowsVector(o->u.poColAttr, 1);
  }
  if (rc == kRcOk) rc = rcLayoutColumns(&o->u);
  o->u.iArraySize = o->iArray;
  if (rc == kRcOk) rc = rcVector(&o->oRows, 1, o->iArray, 0);
  if (rc == kRcOk) rc = rcDefineColumns(&o->u);
  if (rc == kRcOk) rc = rcCopyDefine(poDefine, o->u.oDefine);
  *poRowVector = o->oRows;
  return rc;
}

// Per row: the first column's indicator is read (the row is counted as
// seen), and nothing is converted.
rc_t rcRow(void* oCtx, void*, uint32_t iRow) {
  tFetchOnly* o = static_cast<tFetchOnly*>(oCtx);
  o->iRows++;
  if (iNumUnitColumns(&o->u) > 0) {
    const tUnitColumn* c = lpUnitColumn(&o->u, 0);
    if (c->pInd != nullptr) o->iTouched += c->pInd[iRow] == 0 ? 1u : 0u;
  }
  return kRcOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || atol(argv[3]) <= 0) {
    fprintf(stderr, "usage: unload-fetch-only CONNECT TABLE ARRAYSIZE QUERY\n");
    return 1;
  }
  cSingleton* oSingleton = nullptr;
  cOciSvc* oSvc = nullptr;
  tFetchOnly o;
  o.iArray = static_cast<uint32_t>(atol(argv[3]));
  rc_t rc = rcSingleton(&oSingleton);
  if (rc == kRcOk) {
    oSingleton->iContinueFlag = 1;
    rc = rcOciSvc(&oSvc, argv[1]);
  }
  if (rc == kRcOk) rc = rcVector(&o.u.poColAttr, sizeof(tUnitColumn), 16, 0);
  if (rc == kRcOk) {
    tUnitLayout& l = o.u;
    l.oSingleton = oSingleton;
    l.oOciErr = oSvc->oOciErr;
    l.szSchema = oSvc->szSrcUser;
    l.szTableName = argv[2];
    l.szConcatName = argv[2];
    l.szLobDir = ".";
    tC1021Settings& s = o.s;
    l.pSet = &s;
    snprintf(s.szExtNameBlob, sizeof s.szExtNameBlob, "%s", "dat");
    snprintf(s.szExtNameClob, sizeof s.szExtNameClob, "%s", "dat");
    s.iExtNameBlob = s.iExtNameClob = 3;
    s.iCharsetForm = 1;
    s.iMaxLongSize = 1000;
    s.sTerminator[0] = ',';
    s.iTerminator = 1;
    s.sEncloser[0] = '"';
    s.iEncloser = 1;
    s.sRowSep[0] = '\n';
    s.iRowSep = 1;
    l.szDateMask = oSvc->szDateMask;
    l.szTimestampMask = oSvc->szTimestampMask;
    l.szTimestampTzMask = oSvc->szTimestampTzMask;
    l.iDateLen = oSvc->iDateLen;
    l.iTimestampLen = oSvc->iTimestampLen;
    l.iTimestampTzLen = oSvc->iTimestampTzLen;
    l.iEnvCsid = oSvc->iCharsetId;
    vInitUnitLayout(&l);
    cOciStmt* oStmt = nullptr;
    tStmtSpec r;
    r.oOciSvc = oSvc;
    r.iSqlType = iSelect;
    r.oContainer = &o;
    r.rcOnRepeatAction = rcRow;
    r.rcParamDescAction = rcDescribe;
    rc = rcOciStmtList(&oStmt, r, "%s", argv[4]);
    vOciStmt(&oStmt);
    vUnitLayoutFree(&l);
  }
  printf("rows %" PRIu64 "\n", o.iRows);
  printf("non-null first values %" PRIu64 "\n", o.iTouched);
  vVector(&o.u.poColAttr);
  vVector(&o.oRows);
  vOciSvc(&oSvc);
  vSingleton(&oSingleton);
  return rc == kRcOk ? 0 : 1;
}
