/*
** cAllTabColumns: columns of the schema's tables and views; see
** cAllTabColumns.h.
*/
#include "ulx/qmGetMeta/cAllTabColumns.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDataDefault.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cKeyColumns.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tTabColumnRow, szTableName),
    QM_DICT_COL(tTabColumnRow, iColumnId, SQLT_UIN),
    QM_DICT_COL(tTabColumnRow, szColumnName, SQLT_STR),
    QM_DICT_COL(tTabColumnRow, szDataType, SQLT_STR),
    QM_DICT_COL(tTabColumnRow, iDataLength, SQLT_UIN),
    QM_DICT_COL_IND(tTabColumnRow, szCharUsed, SQLT_STR, iCharUsedInd),
    QM_DICT_COL_IND(tTabColumnRow, iDataPrecision, SQLT_UIN, iDataPrecisionInd),
    QM_DICT_COL_IND(tTabColumnRow, iDataScale, SQLT_INT, iDataScaleInd),
    QM_DICT_COL(tTabColumnRow, szNullable, SQLT_STR),
    QM_DICT_COL_IND(tTabColumnRow, szPk, SQLT_STR, iPkInd),
    QM_DICT_COL_IND(tTabColumnRow, szFk, SQLT_STR, iFkInd),
    QM_DICT_COL_IND(tTabColumnRow, szVirtualColumn, SQLT_STR, iVirtualColumnInd),
    QM_DICT_COL_IND(tTabColumnRow, szDataTypeOwner, SQLT_STR, iDataTypeOwnerInd),
};

struct tColKey {
  const char* szTableName;
  uint32_t iColumnId;
};
int iRowOfColumn(const void* rKey, const void* rRow) {
  const tColKey* k = static_cast<const tColKey*>(rKey);
  const tTabColumnRow* r = static_cast<const tTabColumnRow*>(rRow);
  if (int d = strcmp(k->szTableName, r->szTableName)) return d;
  return k->iColumnId < r->iColumnId ? -1 : k->iColumnId > r->iColumnId;
}
// Table, then column id: a total order.
int iCmpColumnRow(const void* a, const void* b) {
  const tTabColumnRow* l = static_cast<const tTabColumnRow*>(a);
  tColKey k{l->szTableName, l->iColumnId};
  return iRowOfColumn(&k, b);
}
int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTabColumnRow*>(rRow)->szTableName);
}

rc_t rcMarkKeys(cDictModule* oObj, void* rRow);
const tDictSpec kSpec = {"rcAllTabColumns", "列属性", sizeof(tTabColumnRow), kCols, 13, iCmpColumnRow, 400, rcMarkKeys};

}  // namespace

struct cAllTabColumns {
  cDictModule rBase;
  cEnclosedName* oEncl;
  uint32_t iLongTransit;
  int32_t bOmitFkDataType;
  cKeyColumns* oKeyColumnsP;   // borrowed
  cKeyColumns* oKeyColumnsF;   // borrowed
  cDataDefault* oDataDefault;  // borrowed
  const tTabColumnRow** aByName;  // the rows by table, then column name
  uint32_t nByName;
};

namespace {

rc_t rcMarkKeys(cDictModule* oObj, void* rRow) {
  cAllTabColumns* p = reinterpret_cast<cAllTabColumns*>(oObj);
  tTabColumnRow* r = static_cast<tTabColumnRow*>(rRow);
  r->iPkInd = r->iFkInd = -1;  // selected as NULL: marked below
  if (p->oKeyColumnsP == nullptr || p->oKeyColumnsF == nullptr) return kRcOk;
  rc_t rc = rcFindKeyColumn(p->oKeyColumnsP, r->szTableName, r->iColumnId, r->szPk, &r->iPkInd);
  if (rc == kRcOk) rc = rcFindKeyColumn(p->oKeyColumnsF, r->szTableName, r->iColumnId, r->szFk, &r->iFkInd);
  return rc;
}

int iCmpByName(const void* a, const void* b) {
  const tTabColumnRow* l = *static_cast<const tTabColumnRow* const*>(a);
  const tTabColumnRow* r = *static_cast<const tTabColumnRow* const*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return strcmp(l->szColumnName, r->szColumnName);
}

// The catalogue by name, built once after the query.
rc_t rcBuildByName(cAllTabColumns* p) {
  uint32_t n = iDictRows(&p->rBase);
  if (n == 0) return kRcOk;
  p->aByName = static_cast<const tTabColumnRow**>(malloc(sizeof *p->aByName * n));
  if (p->aByName == nullptr) {
    return rcNoMemory(p->rBase.oSingleton);
  }
  for (uint32_t i = 0; i < n; i++) p->aByName[i] = static_cast<const tTabColumnRow*>(lpDictRow(&p->rBase, i));
  p->nByName = n;
  qsort(p->aByName, n, sizeof *p->aByName, iCmpByName);
  return kRcOk;
}

bool bIs(const char* a, const char* b) { return strcmp(a, b) == 0; }
bool bPrefix(const char* szText, const char* szPrefix) { return strncasecmp(szText, szPrefix, strlen(szPrefix)) == 0; }

struct tWriteCtx {
  cAllTabColumns* p;
  tInlineFk bInlineFk;
  void* oCtx;
};

rc_t rcWriteColumn(void* oCtx, void* rRow, uint32_t i) {
  const tWriteCtx* c = static_cast<const tWriteCtx*>(oCtx);
  cAllTabColumns* p = c->p;
  const tTabColumnRow* r = static_cast<const tTabColumnRow*>(rRow);
  cFile* f = *p->rBase.pFp;
  // The type may be left to the parent only when the foreign key is
  // created in the same statement.
  const bool bOmit = p->bOmitFkDataType && r->iFkInd == 0 && c->bInlineFk != nullptr &&
                     c->bInlineFk(c->oCtx, r->szTableName, r->szFk);
  char szType[160];
  rc_t rc = rcGetDataTypeClause(p, r, bOmit, szType, sizeof szType);
  const char* szName = rc == kRcOk ? szEncloseName(p->oEncl, r->szColumnName) : nullptr;
  if (rc == kRcOk && szName == nullptr) rc = kRcOverrun;
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%c %s%-32s %-15s ", i == 0 ? '(' : ',', szColumnIdPrefix(r->iColumnId), szName, szType);
  if (rc == kRcOk && r->iVirtualColumnInd == 0 && bIs(r->szVirtualColumn, "YES")) {
    if (p->oDataDefault == nullptr) {
      iPrintSafeConsole(p->rBase.oSingleton, "%s 仮想列の式を読むモジュールがありません。%s.%s\r\n", "Error -",
                        r->szTableName, r->szColumnName);
      rc = kRcBadParameter;
    } else {
      rc = rcRptVirtualColumnClause(p->oDataDefault, r->szTableName, r->iColumnId);
    }
  }
  // An enabled primary key carries the column's not null; any other
  // column keeps its own.
  if (rc == kRcOk && bIs(r->szNullable, "N") && r->iPkInd != 0) rc = rcMetaPuts(f, "not null ");
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

rc_t rcWriteViewColumn(void* oCtx, void* rRow, uint32_t i) {
  cAllTabColumns* p = static_cast<cAllTabColumns*>(oCtx);
  const tTabColumnRow* r = static_cast<const tTabColumnRow*>(rRow);
  const char* szName = szEncloseName(p->oEncl, r->szColumnName);
  if (szName == nullptr) return kRcOverrun;
  return rcMetaPrintf(*p->rBase.pFp, "%c %s%s\r\n", i == 0 ? '(' : ',', szColumnIdPrefix(r->iColumnId), szName);
}

}  // namespace

rc_t rcAllTabColumns(cAllTabColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bOmitFkDataType,
                     uint32_t iLongTransit, cKeyColumns* oKeyColumnsP, cKeyColumns* oKeyColumnsF,
                     cDataDefault* oDataDefault, const char* szScope) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(szScope != nullptr && "szScope");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllTabColumns* p = *oNew;
    p->iLongTransit = iLongTransit;
    p->bOmitFkDataType = bOmitFkDataType;
    p->oKeyColumnsP = oKeyColumnsP;
    p->oKeyColumnsF = oKeyColumnsF;
    p->oDataDefault = oDataDefault;
    rc = rcEnclosedName(&p->oEncl, 31, oOciSvc->szNmEncls);
  }
  if (rc == kRcOk) {
    const bool b0900 = iCmpCompat(oOciSvc, "0900", 4) >= 0;
    const bool b1001 = iCmpCompat(oOciSvc, "1001", 4) >= 0;
    const char* szLength = b0900 ? "decode(t1.data_type , 'NCHAR', t1.char_length , 'NVARCHAR2', t1.char_length , "
                                   "'RAW', t1.data_length , decode(t1.char_used, 'B', t1.data_length, "
                                   "t1.char_length) ) as data_length, t1.char_used"
                                 : "t1.data_length, 'B' as char_used";
    const char* szVirtual = b1001 ? "t1.virtual_column " : "NULL as virtual_column ";
    const char* szView = b1001 ? "all_tab_cols" : "all_tab_columns";
    const char* szHidden = b1001 ? "t1.hidden_column = 'NO'" : "0=0";
    if (strcmp(szScope, "A") == 0)
      rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                       "select t1.table_name , t1.column_id , t1.column_name , t1.data_type , %s , "
                       "t1.data_precision , t1.data_scale , t1.nullable , NULL as pk , NULL as fk , %s, t1.data_type_owner "
                       "from %s t1 where t1.owner = :b_src_user and %s",
                       szLength, szVirtual, szView, szHidden);
    else
      rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                       "select t1.table_name , t1.column_id , t1.column_name , t1.data_type , %s , "
                       "t1.data_precision , t1.data_scale , t1.nullable , NULL as pk , NULL as fk , %s, t1.data_type_owner "
                       "from %s t1 where t1.owner = :b_src_user and %sand t1.table_name in (select t3.table_name from "
                       "APLDDT01 t1 , APLDDT03 t2 , APLDDT03 t3 where t2.owner = :b_src_user and t2.table_name = "
                       "t1.table_name and t2.constraint_type in('P','U') and t3.r_owner = t2.owner and "
                       "t3.r_constraint_name = t2.constraint_name ) ",
                       szLength, szVirtual, szView, szHidden);
  }
  if (rc == kRcOk) rc = rcBuildByName(*oNew);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcGetDataTypeClause(cAllTabColumns* oObj, const tTabColumnRow* rCur, bool bOmitType, char* szOut, size_t iOut) {
  assert(oObj != nullptr && "oObj");
  assert(rCur != nullptr && "rCur");
  assert(szOut != nullptr && iOut >= 128 && "szOut");
  const char* t = rCur->szDataType;
  const bool bPrec = rCur->iDataPrecisionInd == 0;
  const bool bScale = rCur->iDataScaleInd == 0;
  rc_t rc = kRcOk;
  int n = 0;
  bool bKeepCase = false;
  szOut[0] = '\0';
  if (bOmitType) {
    n = 0;
  } else if (bIs(t, "CHAR") || bIs(t, "VARCHAR2")) {
    const bool bChar = rCur->iCharUsedInd == 0 && bIs(rCur->szCharUsed, "C");
    n = snprintf(szOut, iOut, "%s(%u%s)", t, rCur->iDataLength, bChar ? " char" : "");
  } else if (bIs(t, "NCHAR") || bIs(t, "NVARCHAR2") || bIs(t, "RAW")) {
    n = snprintf(szOut, iOut, "%s(%u)", t, rCur->iDataLength);
  } else if (bIs(t, "FLOAT")) {
    n = bPrec && rCur->iDataPrecision != 126 ? snprintf(szOut, iOut, "%s(%u)", t, rCur->iDataPrecision)
                                             : snprintf(szOut, iOut, "%s", t);
  } else if (bIs(t, "NUMBER")) {
    // A null precision is "*" (any), not 0: INTEGER is number(*,0).
    char szPrec[16];
    snprintf(szPrec, sizeof szPrec, bPrec ? "%u" : "*", rCur->iDataPrecision);
    if (!bPrec && !bScale)
      n = snprintf(szOut, iOut, "%s", t);
    else if (bScale && (rCur->iDataScale != 0 || !bPrec))
      n = snprintf(szOut, iOut, "%s(%s,%d)", t, szPrec, rCur->iDataScale);
    else
      n = snprintf(szOut, iOut, "%s(%s)", t, szPrec);
  } else if (bIs(t, "LONG") || bIs(t, "LONG RAW")) {
    static const char* const kLong[] = {"LONG", "CLOB", "BFILE"};
    static const char* const kLongRaw[] = {"LONG RAW", "BLOB", "BFILE"};
    if (oObj->iLongTransit > 2) {
      iPrintSafeConsole(oObj->rBase.oSingleton, "%s 論理的に無効な分岐条件へ進入しました。\r\n", "Error -");
      rc = kRcBadChoice;
    } else {
      n = snprintf(szOut, iOut, "%s", (bIs(t, "LONG") ? kLong : kLongRaw)[oObj->iLongTransit]);
    }
  } else if (bIs(t, "DATE") || bIs(t, "BLOB") || bIs(t, "CLOB") || bIs(t, "NCLOB") || bIs(t, "BFILE") ||
             bIs(t, "ROWID") || bIs(t, "UNDEFINED") || bIs(t, "MLSLABEL") || bPrefix(t, "TIMESTAMP") ||
             bPrefix(t, "INTERVAL") || bPrefix(t, "XMLTYPE") || bPrefix(t, "URITYPE") ||
             bPrefix(t, "BINARY_FLOAT") || bPrefix(t, "BINARY_DOUBLE")) {
    n = snprintf(szOut, iOut, "%s", t);
  } else if (bPrefix(t, "ANYDATA") || bPrefix(t, "ANYTYPE") || bPrefix(t, "ANYDATASET")) {
    n = snprintf(szOut, iOut, "SYS.%s", t);
  } else {
    iPrintSafeConsole(oObj->rBase.oSingleton,
                      "\nWarning - 未対応のデータ型です。\n%-30s: %s \n%-30s: %s \n%-30s: %s \n%-30s: %s \n",
                      "出力対象スキーマ名", oObj->rBase.szSrcUser, "表名", rCur->szTableName, "列名",
                      rCur->szColumnName, "データ型", t);
    if (rCur->iDataTypeOwnerInd == 0 && rCur->szDataTypeOwner[0] != '\0') {
      // an object type: its name as the dictionary holds it, not lowered
      const char* q = oObj->rBase.oOciSvc->szNmEncls;
      n = bIs(rCur->szDataTypeOwner, oObj->rBase.szSrcUser)
              ? snprintf(szOut, iOut, "%s%s%s", q, t, q)
              : snprintf(szOut, iOut, "%s%s%s.%s%s%s", q, rCur->szDataTypeOwner, q, q, t, q);
      bKeepCase = true;
    } else {
      n = snprintf(szOut, iOut, "%s", t);
    }
  }
  if (rc == kRcOk && (n < 0 || static_cast<size_t>(n) >= iOut)) {
    iPrintSafeConsole(oObj->rBase.oSingleton, "%s %s\r\n", "Error -", kszOverrunText);
    rc = kRcOverrun;
  }
  if (rc != kRcOk) {
    szOut[0] = '\0';
    QM_ABEND();
    return rc;
  }
  for (char* c = szOut; !bKeepCase && *c != '\0'; c++) *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  return kRcOk;
}

rc_t rcRptAllTabColumns(cAllTabColumns* oObj, const char* szTableName, tInlineFk bInlineFk, void* oCtx) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  tWriteCtx rCtx{oObj, bInlineFk, oCtx};
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, &rCtx, rcWriteColumn);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptViewColumns(cAllTabColumns* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteViewColumn, &n);
  if (rc == kRcOk && n > 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

const char* lpColumnNameById(const cAllTabColumns* oObj, const char* szTableName, uint32_t iColumnId) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && "szTableName");
  tColKey k{szTableName, iColumnId};
  uint32_t lo = 0, hi = iDictRows(&oObj->rBase);
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    const tTabColumnRow* r = static_cast<const tTabColumnRow*>(lpDictRow(&oObj->rBase, mid));
    int d = iRowOfColumn(&k, r);
    if (d == 0) return r->szColumnName;
    if (d > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

uint32_t iColumnIdByName(const cAllTabColumns* oObj, const char* szTableName, const char* szColumnName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szColumnName != nullptr && "szTableName");
  uint32_t lo = 0, hi = oObj->nByName;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    const tTabColumnRow* r = oObj->aByName[mid];
    int d = strcmp(szTableName, r->szTableName);
    if (d == 0) d = strncmp(szColumnName, r->szColumnName, 31);
    if (d == 0) return r->iColumnId;
    if (d > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return 9999;
}

void vAllTabColumns(cAllTabColumns** oObj) {
  if (*oObj != nullptr) {
    free((*oObj)->aByName);
    vEnclosedName(&(*oObj)->oEncl);
  }
  vDictDelete(oObj);
}
