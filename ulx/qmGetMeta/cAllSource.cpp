/*
** cAllSource: the source of one named PL/SQL unit; see cAllSource.h.
*/
#include "ulx/qmGetMeta/cAllSource.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/rcFmtStmt.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tSourceRow {
  int32_t iLine;
  char szText[4001];  // one line of the source, its line feed included
};

const tDictCol kCols[] = {
    QM_DICT_COL(tSourceRow, iLine, SQLT_INT),
    QM_DICT_COL(tSourceRow, szText, SQLT_STR),
};

// Ascending line number (unique within a unit).
int iCmpSourceRow(const void* a, const void* b) {
  int32_t x = static_cast<const tSourceRow*>(a)->iLine, y = static_cast<const tSourceRow*>(b)->iLine;
  return x < y ? -1 : x > y ? 1 : 0;
}

const tDictSpec kSpec = {"rcAllSource", nullptr, sizeof(tSourceRow), kCols, sizeof kCols / sizeof kCols[0],
                         iCmpSourceRow, 0, nullptr};

}  // namespace

struct cAllSource {
  cDictModule rBase;
  tStmtStyle* rStmtStyle;  // borrowed
  uint32_t iSqlFmt;
  char szObjectName[129];  // bound as ":b_object_name"
  char szObjectType[31];   // bound as ":b_object_type"
};

rc_t rcAllSource(cAllSource** oNew, cOciSvc* oOciSvc, cFile** pFp, tStmtStyle* rStmtStyle, uint32_t iSqlFmt) {
  assert(rStmtStyle != nullptr && "rStmtStyle");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllSource* o = *oNew;
    o->rStmtStyle = rStmtStyle;
    o->iSqlFmt = iSqlFmt;
    const tDictBind aBinds[] = {
        {":b_object_name", o->szObjectName, sizeof o->szObjectName, SQLT_STR, nullptr},
        {":b_object_type", o->szObjectType, sizeof o->szObjectType, SQLT_STR, nullptr},
    };
    rc = rcDictQuery(&o->rBase, aBinds, 2, true,
                     "select line, text from all_source where owner = :b_src_user and name = :b_object_name "
                     "and type = upper(:b_object_type) ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// The unit's text as it is written: "create or replace " and the source,
// ending with one line feed and without a closing "/" line of its own.
std::string sUnitText(const cDictModule* o) {
  std::string s = "create or replace ";
  for (uint32_t i = 0, n = iDictRows(o); i < n; i++)
    s += static_cast<const tSourceRow*>(lpDictRow(o, i))->szText;
  if (s.back() != '\n') s += '\n';
  if (s.size() >= 3 && s.compare(s.size() - 3, 3, "\n/\n") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

rc_t rcRptAllSource(cAllSource* oObj, const char* szObjectName, const char* szObjectType) {
  assert(oObj != nullptr && "oObj");
  assert(szObjectName != nullptr && szObjectName[0] != '\0' && "szObjectName");
  assert(szObjectType != nullptr && szObjectType[0] != '\0' && "szObjectType");
  cDictModule* o = &oObj->rBase;
  if (iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
  // A name the binds cannot hold whole is never cut.
  rc_t rc = kRcOk;
  struct {
    const char* szValue;
    char* szField;
    size_t iSize;
    const char* szWhat;
  } const kBinds[] = {
      {szObjectName, oObj->szObjectName, sizeof oObj->szObjectName, "rcRptAllSource.szObjectName"},
      {szObjectType, oObj->szObjectType, sizeof oObj->szObjectType, "rcRptAllSource.szObjectType"},
  };
  for (const auto& b : kBinds) {
    size_t n = strlen(b.szValue);
    if (rc == kRcOk && n >= b.iSize) {
      vPrintTooLong(o->oSingleton, static_cast<int>(b.iSize - 1), static_cast<int>(n), b.szWhat,
                    static_cast<int>(b.iSize - 1), b.szValue);
      rc = kRcOverrun;
    }
    if (rc == kRcOk) snprintf(b.szField, b.iSize, "%s", b.szValue);
  }
  if (rc == kRcOk) rc = rcDictRerun(o);
  cFile* f = *o->pFp;
  if (rc == kRcOk && iGetContinueFlag(o->oSingleton) == 0) return kRcOk;
  if (rc == kRcOk && iDictRows(o) == 0) rc = rcMetaPuts(f, "-- No PL/SQL source codes.\r\n");
  if (rc == kRcOk && iDictRows(o) > 0) {
    std::string sText = sUnitText(o);
    // Inside a unit a ";" ends nothing: only "#", "." and "/" lines count.
    const std::string sObject = std::string(szObjectType) + " " + szObjectName;
    vWarnClientLines(o->oSingleton, sText.c_str(), sObject.c_str(), "ソース", false);
    char* szFmt = nullptr;
    if (bStmtFmtWanted(oObj->iSqlFmt, kSqlFmtSource, sText.c_str())) {
      rc = rcFmtStmt(sText.c_str(), &szFmt, oObj->rStmtStyle);
      if (rc != kRcOk)
        iPrintSafeConsole(o->oSingleton, "%s 文の整形に失敗したオブジェクト: %s (%s)\r\n", "Error -", szObjectName,
                          szObjectType);
    }
    if (rc == kRcOk && szFmt != nullptr) {
      // the "/" line must stand on a line of its own
      sText = szFmt;
      if (sText.empty() || sText.back() != '\n') sText += '\n';
    }
    free(szFmt);
    if (rc == kRcOk) rc = rcMetaPutsCrLf(f, sText.c_str());
    // the name as the create statement gives it (quoted under NMENCLS), so
    // that the errors of that very unit are shown
    if (rc == kRcOk)
      rc = rcMetaPrintf(f, "/\r\nshow errors %s %s%s%s;\r\n", szObjectType, QM_ENCL(o->oOciSvc, szObjectName));
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSource(cAllSource** oObj) { vDictDelete(oObj); }
