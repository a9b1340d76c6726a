/*
** The road of each table of a run (qmTableRoad.h).
*/
#include "ulx/qmGetData/qmTableRoad.h"

#include <cstdio>
#include <cstring>

#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cPartitionedByRowid.h"
#include "ulx/qmGetData/cPartitionedByScheme.h"
#include "ulx/qmGetData/cUnLoadUnit.h"
#include "ulx/qmGetData/cUnitBase.h"

namespace {

enum { kBaseNameRow = 64 };

// An index-organized table's rows are not in a heap segment of its name.
bool bHeapTable(const tTableRecord* t) {
  return t->iIotTypeInd == -1 || strncmp(t->szIotType, "IOT", 3) != 0;
}

rc_t rcAddBaseName(cVector* v, const char* szA, const char* szB) {
  void* pv = nullptr;
  rc_t rc = rcAddNumBulkNeeded(v, 1, &pv);
  if (rc == kRcOk) {
    if (szB != nullptr) snprintf(static_cast<char*>(pv), kBaseNameRow, "%s_%s", szA, szB);
    else snprintf(static_cast<char*>(pv), kBaseNameRow, "%s", szA);
    vAddNumRowsVector(v, 1);
  }
  return rc;
}

// The first name that occurs twice in v (sorted here), or null.
const char* szDuplicate(cVector* v) {
  vSortVector(v, iCmpString);
  for (uint32_t i = 1; i < iNumRowsVector(v); ++i) {
    const char* a = static_cast<const char*>(lpGetRowVector(v, i - 1));
    const char* b = static_cast<const char*>(lpGetRowVector(v, i));
    if (strcmp(a, b) == 0) return b;
  }
  return nullptr;
}

// The data-file base names of t's pieces with own files.
rc_t rcAddPieceNames(cVector* v, cPieceList* l, const char* szTable) {
  uint32_t iFirst = 0, n = 0;
  vFindPieces(l, szTable, &iFirst, &n);
  rc_t rc = kRcOk;
  for (uint32_t i = iFirst; rc == kRcOk && i < iFirst + n; ++i) {
    const tPiece* p = static_cast<const tPiece*>(lpGetRowVector(l->oPieces, i));
    rc = rcAddBaseName(v, p->szTableName, p->szPartitionName);
  }
  return rc;
}

}  // namespace

int iTableRoad(cC1021* o, const tTableRecord* t, bool* pbOwnFiles) {
  assert(o != nullptr && t != nullptr && pbOwnFiles != nullptr && "arguments");
  const uint32_t p = o->rSet.iPartitioning;
  *pbOwnFiles = false;
  if (o->oByRowid != nullptr && t->iPartitioned == 0 && bHeapTable(t) &&
      t->dEstimatedBytes > static_cast<double>(o->rSet.iRowidSplitMinSize) &&
      iNumPartsByRowid(o->oByRowid, t->szTableName) > 0) {
    *pbOwnFiles = (p & 2u) != 0;
    return kRoadRowid;
  }
  if (o->oByScheme != nullptr && t->iPartitioned == 1 && iNumPartsByScheme(o->oByScheme, t->szTableName) > 0) {
    *pbOwnFiles = (p & 1u) != 0;
    return kRoadScheme;
  }
  return kRoadWhole;
}

rc_t rcMakeSplitters(cC1021* o) {
  assert(o != nullptr && "oC1021");
  rc_t rc = kRcOk;
  const tC1021Settings& s = o->rSet;
  if (s.iMode == 2) {
    rc = rcPartitionedByScheme(&o->oByScheme, o, true);
  } else {
    if (s.iRowidSplitMinSize > 0) {
      rc = rcPartitionedByRowid(&o->oByRowid, o, (s.iPartitioning & 2u) != 0, s.iRowidSplitNumParts);
    }
    // With sort keys the tables are read whole (a partitioned one without
    // order); without any key SORTING changes nothing.
    if (rc == kRcOk && o->oC1022 == nullptr && s.bRows) rc = rcPartitionedByScheme(&o->oByScheme, o, false);
  }
  if (rc == kRcOk && gParallelism < 2 && s.iMode == 1) {
    bool bRanges = o->oByRowid != nullptr && iNumRowsVector(o->oByRowid->rPieces.oPieces) > 0;
    bool bParts = o->oByScheme != nullptr && iNumRowsVector(o->oByScheme->rPieces.oPieces) > 0;
    if (((s.iPartitioning & 2u) == 0 && bRanges) || ((s.iPartitioning & 1u) == 0 && bParts)) {
      iPrintSafeConsole(o->oSingleton,
                        "%s 単一ファイルへの出力するときは並列度 2 以上を選択してください（現在の値: %d）。または環境変数 PARTITIONING を変更してファイルを分割してください（現在の値: %d）。\n",
                        "Error -", static_cast<int>(gParallelism), static_cast<int>(s.iPartitioning));
      rc = kRcOutOfRange;
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcCheckRoads(cC1021* o) {
  assert(o != nullptr && "oC1021");
  cVector* oData = nullptr;
  cVector* oCtl = nullptr;
  rc_t rc = rcVector(&oData, kBaseNameRow, 1000, 0);
  if (rc == kRcOk) rc = rcVector(&oCtl, kBaseNameRow, 1000, 0);
  for (uint32_t i = 0; rc == kRcOk && o->oTables != nullptr && i < iNumRowsVector(o->oTables); ++i) {
    const tTableRecord* t = static_cast<const tTableRecord*>(lpGetRowVector(o->oTables, i));
    bool bOwn = false;
    int iRoad = iTableRoad(o, t, &bOwn);
    if (iRoad != kRoadWhole && !bOwn && o->rSet.iFileMapping != 0) {
      // The pieces would format their rows into one mapped view outside the
      // table lock, their records interleaving byte by byte.
      iPrintSafeConsole(o->oSingleton,
                        "%s 環境変数 FILE_MAPPING は、表の分割単位が一つのデータファイルを共有する場合（環境変数 "
                        "PARTITIONING のビットが 0）には指定できません。表 %s\n",
                        "Error -", t->szTableName);
      rc = kRcOutOfRange;
      break;
    }
    rc = rcAddBaseName(oCtl, t->szTableName, nullptr);
    if (rc != kRcOk) break;
    if (iRoad == kRoadWhole || !bOwn) {
      rc = rcAddBaseName(oData, t->szTableName, nullptr);
    } else {
      rc = rcAddPieceNames(oData, iRoad == kRoadRowid ? &o->oByRowid->rPieces : &o->oByScheme->rPieces,
                           t->szTableName);
    }
  }
  const char* szDup = nullptr;
  if (rc == kRcOk && (szDup = szDuplicate(oData)) == nullptr) szDup = szDuplicate(oCtl);
  if (rc == kRcOk && szDup != nullptr) {
    iPrintSafeConsole(o->oSingleton,
                      "%s 出力ファイルのベース名 %s が複数の出力対象で重複します。ファイルが互いに置き換わるため処理を中止します。\n",
                      "Error -", szDup);
    rc = kRcOutOfRange;
  }
  vVector(&oCtl);
  vVector(&oData);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcStartTable(cC1021* o, tTableRecord* t) {
  assert(o != nullptr && t != nullptr && "arguments");
  bool bOwn = false;
  uint32_t iStarted = 0;
  rc_t rc = kRcOk;
  switch (iTableRoad(o, t, &bOwn)) {
    case kRoadRowid:
      rc = rcUnloadPartByRowid(o->oByRowid, t, bOwn, &iStarted);
      break;
    case kRoadScheme:
      rc = rcUnloadPartByScheme(o->oByScheme, t, bOwn, &iStarted);
      break;
    default:
      rc = rcUnitBase(&t->oUnitBase);
      // The statement (a table's or a query's) is an argument, never the
      // format: a '%' in a query or a quoted name stays a '%'. A query's
      // record holds no sort index and no conventional path.
      if (rc == kRcOk) {
        rc = rcUnLoadUnit(&t->oUnit, o, t->oUnitBase, &t->iBytes, t->szSortIndexName, t->szTableName, "", "",
                          t->iConventional, static_cast<uint32_t>(t->iDataFmt), t->oLock, nullptr, nullptr, "%s",
                          t->szStmt);
      }
      break;
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vFreeSplitters(cC1021* o) {
  assert(o != nullptr && "oC1021");
  vPartitionedByRowid(&o->oByRowid);
  vPartitionedByScheme(&o->oByScheme);
}
