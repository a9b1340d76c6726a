/*
** The table list of an unload run and its per-table statements
** (qmTableList.h).
*/
#include "ulx/qmGetData/qmTableList.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "qmLibs/cCriticalSection.h"
#include "qmLibs/cEnclosedName.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cList.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/qmSettings.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cFileAggregator.h"
#include "ulx/qmGetData/cSfc.h"
#include "ulx/qmGetData/cSortOrder.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/ulx.h"

namespace {

// One fetched row of the table-list statement.
struct tTableListRow {
  char szTableName[31];
  char szIotType[31];
  int16_t iIotTypeInd;
  int32_t iDirectPath;
  int16_t iDirectPathInd;
  int32_t iDataFmt;
  double dNumBytes;
  double dLobBytes;
  int16_t iLobBytesInd;
  int32_t iPartitioned;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTableListRow, szTableName, SQLT_STR),
    QM_DICT_COL_IND(tTableListRow, szIotType, SQLT_STR, iIotTypeInd),
    QM_DICT_COL_IND(tTableListRow, iDirectPath, SQLT_INT, iDirectPathInd),
    QM_DICT_COL(tTableListRow, iDataFmt, SQLT_INT),
    QM_DICT_COL(tTableListRow, dNumBytes, SQLT_FLT),
    QM_DICT_COL_IND(tTableListRow, dLobBytes, SQLT_FLT, iLobBytesInd),
    QM_DICT_COL(tTableListRow, iPartitioned, SQLT_INT),
};

double dSize(double dBytes, double dLob, int16_t iLobInd) { return dBytes + (iLobInd == -1 ? 0 : dLob); }

// The rows are ordered as table records (iCmpTableRecord), after the copy.
const tDictSpec kSpec = {"rcTableList", "出力対象の表名", sizeof(tTableListRow), kCols,
                         sizeof kCols / sizeof kCols[0], nullptr, 0, nullptr};

struct cTableList {
  cDictModule rBase;
};

const char kStmt0801[] =
    "select t1.table_name , nvl(t1.iot_type, t2.lob_exists) as iot_type , t2.direct_path_is_usable , t0.data_fmt "
    ", nvl(t1.num_rows * t1.avg_row_len, 0) as num_byts , t3.bytes as lob_bytes , "
    "decode(t1.partitioned,'YES',1,0) as partitioned from %s.APLDDT01 t0 , all_tables t1 , ( select "
    "t1.table_name, sign(count(t1.column_name) - sum(decode(t1.data_type,'LONG', least(1,:b_transit),'LONG "
    "RAW', least(1,:b_transit),1))) as direct_path_is_usable , "
    "decode(sum(decode(t1.data_type,'BLOB',1,'CLOB',1,'NCLOB',1,0)), 0, NULL, 'LOB_EXISTS') as lob_exists "
    "from %s.APLDDT01 t0, all_tab_columns t1 where t1.owner = :b_src_user and t1.table_name = t0.table_name "
    "group by t1.table_name ) t2 , ( select /*+ rule */ t5.table_name , sum(t4.bytes) as bytes from %s t4 , "
    "all_lobs t5 where %s = :b_src_user and t4.segment_name = t5.segment_name and t4.segment_type in "
    "('LOBSEGMENT','LOB PARTITION','LOB SUBPARTITION') and t5.owner = :b_src_user group by t5.table_name ) "
    "t3 where t1.owner = :b_src_user and t1.table_name = t0.table_name and t2.table_name = t1.table_name and "
    "t3.table_name(+) = t1.table_name %s ";

const char kStmtOld[] =
    "select t1.table_name , NULL as iot_type , t2.direct_path_is_usable , t0.data_fmt , nvl(t1.num_rows * "
    "t1.avg_row_len, 0) as num_byts , null as lob_bytes , 0 as partitioned from %s.APLDDT01 t0 , all_tables "
    "t1 , ( select t1.table_name, sign(count(t1.column_name) - sum(decode(t1.data_type,'LONG', "
    "least(1,:b_transit),'LONG RAW', least(1,:b_transit),1))) as direct_path_is_usable from %s.APLDDT01 t0, "
    "all_tab_columns t1 where t1.owner = :b_src_user and t1.table_name = t0.table_name group by "
    "t1.table_name ) t2 where t1.owner = :b_src_user and t1.table_name = t0.table_name and t2.table_name = "
    "t1.table_name ";

// The statement of a whole table: the optimizer hints, the table, the row
// limit and the key's order.
const char kWholeTable[] = "select /*+ %s */ T1.* from %s T1%s%s";

// Whether the session may read SYS.DBA_SEGMENTS.
rc_t rcSegmentPrivilege(cC1021* o, int32_t* pbDba) {
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, o->oOciSvc);
  if (rc == kRcOk) rc = rcAddPrivsGiven(oPrivs, "SYS", "DBA_SEGMENTS", "SELECT", 0);
  if (rc == kRcOk) rc = rcCheckPrivsGiven(oPrivs, "アクセス権限検査", nullptr);
  if (rc == kRcOk) *pbDba = iGetPrivsGiven(oPrivs, 0) != 0;
  vPrivsGiven(&oPrivs);
  return rc;
}

// The statement of a whole table, sent as it stands (rcOnRepUnLoad): its
// hints (OPTIMIZER_HINTS), the table of the source schema, no rows when
// ROWS is unset and, with SORTING, the order of its key.
rc_t rcOnRepUnLoad(cC1021* o, tTableRecord* t) {
  const char* szOrderBy = "";
  // SORTING: a table that is not partitioned is read in the order of its
  // key; only then may its control file declare the key's index sorted.
  if (o->oC1023 != nullptr && t->iPartitioned == 0) {
    uint32_t iLen = 0;
    rc_t rc = rcGetSortOrderColList(o->oC1023, t->szTableName, &t->szOrderBy, &iLen);
    if (rc != kRcOk) return rc;
    if (iLen > 0) szOrderBy = t->szOrderBy;
  }
  if (o->oC1022 != nullptr && szOrderBy[0] != '\0') {
    const tSortCons* c = lpGetSortCons(o->oC1022, t->szTableName);
    if (c != nullptr) snprintf(t->szSortIndexName, sizeof t->szSortIndexName, "%s", c->szIndexName);
  }
  const std::string sTable = sQualifiedName(o->oOciSvc->szNmEncls, o->oOciSvc->szSrcUser, t->szTableName);
  const char* szRows = o->rSet.bRows ? "" : " where rownum < 1";
  const int n = snprintf(nullptr, 0, kWholeTable, o->rSet.szOptimizerHints, sTable.c_str(), szRows, szOrderBy);
  void* pv = nullptr;
  rc_t rc = rcAllocCnt(o->oSingleton, static_cast<size_t>(n) + 1, 1, &pv);
  if (rc != kRcOk) return rc;
  t->szStmt = static_cast<char*>(pv);
  snprintf(t->szStmt, static_cast<size_t>(n) + 1, kWholeTable, o->rSet.szOptimizerHints, sTable.c_str(), szRows,
           szOrderBy);
  return kRcOk;
}

}  // namespace

rc_t rcRfc4180Conflict(cC1021* o) {
  assert(o != nullptr && "oC1021");
  if (!o->rSet.bRfc4180) return kRcOk;
  uint32_t nBad = 0;
  for (uint32_t i = 0; i < iNumRowsVector(o->oTables); ++i) {
    const tTableRecord* t = static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i));
    if (t->iDataFmt == 1 && iGetContinueFlag(o->oSingleton) != 0) {
      iPrintSafeConsole(o->oSingleton, "%s 可変長以外の形式を要求されました。出力対象 %s \n", "Error -", t->szTableName);
      ++nBad;
    }
  }
  if (nBad == 0) return kRcOk;
  iPrintSafeConsole(o->oSingleton,
                    "%s 環境変数 RFC4180 に基づく CSV 出力の要求時は可変長出力以外の出力を含める事が出来ません。次の環境変数の設定内容を確認して下さい。\n",
                    "Error -");
  if (o->rSet.iMode == 2) {
    const char* szFix = szEnv("QUERYFIX");
    iPrintSafeConsole(o->oSingleton, "QUERYFIX=%s\n", szFix != nullptr ? szFix : "");
  } else {
    iPrintSafeConsole(o->oSingleton, "LISTFIXED=%s\nFILEFIXED=%s\n",
                      o->rSet.szListFixed != nullptr ? o->rSet.szListFixed : "",
                      o->rSet.szFileFixed != nullptr ? o->rSet.szFileFixed : "");
  }
  return kRcBadCombination;
}

void vSetTableOrder(tTableRecord* t, int32_t iParallelism) {
  assert(t != nullptr && "rTable");
  t->dOrderBytes = iParallelism > 1 ? dSize(t->dEstimatedBytes, t->dLobBytes, t->iLobBytesInd) : 0;
}

int iCmpTableRecord(const void* rA, const void* rB) {
  const tTableRecord* a = static_cast<const tTableRecord*>(rA);
  const tTableRecord* b = static_cast<const tTableRecord*>(rB);
  if (a->dOrderBytes != b->dOrderBytes) return a->dOrderBytes > b->dOrderBytes ? -1 : 1;
  return iCmpString(a->szTableName, b->szTableName);
}

rc_t rcTableList(cC1021* o) {
  assert(o != nullptr && "oC1021");
  int32_t bDba = 0;
  rc_t rc = rcSegmentPrivilege(o, &bDba);
  cTableList* oList = nullptr;
  cFile* oNoFile = nullptr;  // the list writes nothing
  if (rc == kRcOk) rc = rcDictNew(&oList, &kSpec, o->oOciSvc, &oNoFile);
  int32_t iTransit = static_cast<int32_t>(o->rSet.iLongTransit);
  const tDictBind aBinds[] = {{":b_transit", &iTransit, sizeof iTransit, SQLT_INT, nullptr}};
  const char* szUser = o->oOciSvc->szUser;
  if (rc == kRcOk) {
    if (iCmpCompat(o->oOciSvc, "0801", 4) >= 0) {
      rc = rcDictQuery(&oList->rBase, aBinds, 1, false, kStmt0801, szUser, szUser,
                       bDba ? "dba_segments" : "user_segments", bDba ? "t4.owner" : "USER",
                       iCmpCompat(o->oOciSvc, "1000", 4) >= 0 ? "and t1.dropped = 'NO' " : "");
    } else {
      rc = rcDictQuery(&oList->rBase, aBinds, 1, false, kStmtOld, szUser, szUser);
    }
  }
  uint32_t n = rc == kRcOk ? iDictRows(&oList->rBase) : 0;
  if (rc == kRcOk) rc = rcVector(&o->oTables, sizeof(tTableRecord), n > 0 ? n : 1, 0);
  for (uint32_t i = 0; rc == kRcOk && i < n; ++i) {
    const tTableListRow* r = static_cast<const tTableListRow*>(lpDictRow(&oList->rBase, i));
    void* pv = nullptr;
    rc = rcAddNumBulkNeeded(o->oTables, 1, &pv);
    if (rc != kRcOk) break;
    vAddNumRowsVector(o->oTables, 1);
    tTableRecord* t = static_cast<tTableRecord*>(pv);
    memcpy(t->szTableName, r->szTableName, sizeof t->szTableName);
    memcpy(t->szIotType, r->szIotType, sizeof t->szIotType);
    t->iIotTypeInd = r->iIotTypeInd;
    // The column counts the LONG columns that stay LONG (sign): 1 means the
    // conventional path loads the table, whatever the column's name says.
    t->iConventional = r->iDirectPathInd == -1 ? 0 : (r->iDirectPath != 0 ? 1 : 0);
    t->iConventionalInd = r->iDirectPathInd;
    t->iDataFmt = r->iDataFmt;
    t->dEstimatedBytes = r->dNumBytes;
    t->dLobBytes = r->dLobBytes;
    t->iLobBytesInd = r->iLobBytesInd;
    t->iPartitioned = r->iPartitioned;
    vSetTableOrder(t, o->rSet.iParallelism);
  }
  vDictDelete(&oList);
  if (rc == kRcOk) vSortVector(o->oTables, iCmpTableRecord);
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(o->oTables); ++i) {
    rc = rcOnRepUnLoad(o, static_cast<tTableRecord*>(lpGetRowVector(o->oTables, i)));
  }
  if (rc == kRcOk) rc = rcList(&o->oTableList);
  if (rc == kRcOk) rc = rcInsertIntoListFromVector(o->oTableList, o->oTables);
  if (rc == kRcOk) rc = rcRfc4180Conflict(o);
  if (rc == kRcOk) rc = rcInitializeRecords(o);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcInitializeRecords(cC1021* o) {
  assert(o != nullptr && "oC1021");
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < iNumRowsVector(o->oTables); ++i) {
    tTableRecord* t = static_cast<tTableRecord*>(lpGetRowVector(o->oTables, i));
    rc = rcCriticalSection(&t->oLock);
    if (rc != kRcOk) break;
    char szEst[16], szLob[16];
    snprintf(szEst, sizeof szEst, "%s", szHumanSize(static_cast<int64_t>(t->dEstimatedBytes)));
    snprintf(szLob, sizeof szLob, "%s",
             t->iLobBytesInd == -1 ? "*****" : szHumanSize(static_cast<int64_t>(t->dLobBytes)));
    iTraceA(o->oSingleton, "[%s] %5d: %5s (%5s) %s\n", "Order", static_cast<int>(i + 1), szEst, szLob,
            t->szTableName);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vFreeTableRecords(cC1021* o) {
  assert(o != nullptr && "oC1021");
  if (o->oTables == nullptr) return;
  for (uint32_t i = 0; i < iNumRowsVector(o->oTables); ++i) {
    tTableRecord* t = static_cast<tTableRecord*>(lpGetRowVector(o->oTables, i));
    if (t->szStmt != nullptr) vFreeCnt(o->oSingleton->oMalloc, t->szStmt);
    t->szStmt = nullptr;
    if (t->szQueryPath != nullptr) vFreeCnt(o->oSingleton->oMalloc, t->szQueryPath);
    t->szQueryPath = nullptr;
    if (t->szOrderBy != nullptr) vFreeCnt(o->oSingleton->oMalloc, t->szOrderBy);
    t->szOrderBy = nullptr;
    vFileAggregator(&t->oAggregator);
    vSfc(&t->rSfc);
    vDeleteCriticalSection(&t->oLock);
  }
  vList(&o->oTableList);
  vVector(&o->oTables);
}
