/*
** cAllPartTables: partitioned tables; see cAllPartTables.h.
*/
#include "ulx/qmGetMeta/cAllPartTables.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"
#include "ulx/qmGetMeta/cAllTabPartitions.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cCompressObject.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

struct tPartTabRow {
  char szTableName[31];
  char szPartitioningType[10];
  char szSubpartitioningType[10];
  uint32_t iPartitionCount;
  uint32_t iDefSubpartitionCount;
  uint32_t iPartitioningKeyCount;
  uint32_t iSubpartitioningKeyCount;
  char szDefTablespaceName[31];
  int16_t iDefTablespaceNameInd;
  uint32_t iDefPctFree;
  int16_t iDefPctFreeInd;
  uint32_t iDefPctUsed;
  int16_t iDefPctUsedInd;
  uint32_t iDefIniTrans;
  int16_t iDefIniTransInd;
  uint32_t iDefMaxTrans;
  int16_t iDefMaxTransInd;
  char szDefLogging[8];
  int16_t iDefLoggingInd;
  uint32_t iDefInitialExtent, iDefNextExtent, iDefMinExtents, iDefMaxExtents, iDefPctIncrease;
  uint32_t iDefFreelists;
  int16_t iDefFreelistsInd;
  uint32_t iDefFreelistGroups;
  int16_t iDefFreelistGroupsInd;
  char szDefCompression[9];
  char szDefCompressFor[19];
  int16_t iDefCompressForInd;
  char szDefBufferPool[8];
  int16_t iDefBufferPoolInd;
  char szRefPtnConstraintName[31];
  int16_t iRefPtnConstraintNameInd;
  char szInterval[1001];
  int16_t iIntervalInd;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tPartTabRow, szTableName, SQLT_STR),
    QM_DICT_COL(tPartTabRow, szPartitioningType, SQLT_STR),
    QM_DICT_COL(tPartTabRow, szSubpartitioningType, SQLT_STR),
    QM_DICT_COL(tPartTabRow, iPartitionCount, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iDefSubpartitionCount, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iPartitioningKeyCount, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iSubpartitioningKeyCount, SQLT_UIN),
    QM_DICT_COL_IND(tPartTabRow, szDefTablespaceName, SQLT_STR, iDefTablespaceNameInd),
    QM_DICT_COL_IND(tPartTabRow, iDefPctFree, SQLT_UIN, iDefPctFreeInd),
    QM_DICT_COL_IND(tPartTabRow, iDefPctUsed, SQLT_UIN, iDefPctUsedInd),
    QM_DICT_COL_IND(tPartTabRow, iDefIniTrans, SQLT_UIN, iDefIniTransInd),
    QM_DICT_COL_IND(tPartTabRow, iDefMaxTrans, SQLT_UIN, iDefMaxTransInd),
    QM_DICT_COL_IND(tPartTabRow, szDefLogging, SQLT_STR, iDefLoggingInd),
    QM_DICT_COL(tPartTabRow, iDefInitialExtent, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iDefNextExtent, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iDefMinExtents, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iDefMaxExtents, SQLT_UIN),
    QM_DICT_COL(tPartTabRow, iDefPctIncrease, SQLT_UIN),
    QM_DICT_COL_IND(tPartTabRow, iDefFreelists, SQLT_UIN, iDefFreelistsInd),
    QM_DICT_COL_IND(tPartTabRow, iDefFreelistGroups, SQLT_UIN, iDefFreelistGroupsInd),
    QM_DICT_COL(tPartTabRow, szDefCompression, SQLT_STR),
    QM_DICT_COL_IND(tPartTabRow, szDefCompressFor, SQLT_STR, iDefCompressForInd),
    QM_DICT_COL_IND(tPartTabRow, szDefBufferPool, SQLT_STR, iDefBufferPoolInd),
    QM_DICT_COL_IND(tPartTabRow, szRefPtnConstraintName, SQLT_STR, iRefPtnConstraintNameInd),
    QM_DICT_COL_IND(tPartTabRow, szInterval, SQLT_STR, iIntervalInd),
};

const tDictSpec kSpec = {
    "rcAllPartTables", "パーティション表属性", sizeof(tPartTabRow), kCols, 25, iCmpString, 100, nullptr};

}  // namespace

struct cAllPartTables {
  cDictModule rBase;
  cAllTabSubPartitions* oSubParts;        // borrowed
  cAllTabPartitions* oParts;              // borrowed
  cAllPartKeyColumns* oKeys;              // borrowed
  cAllSubPartKeyColumns* oSubKeys;        // borrowed
  cAllSubPartitionTemplates* oTemplates;  // borrowed, or null
};

namespace {

rc_t rcWriteDefaults(void* oCtx, void* rRow, uint32_t) {
  cDictModule* o = static_cast<cDictModule*>(oCtx);
  const tPartTabRow* r = static_cast<const tPartTabRow*>(rRow);
  cFile* f = *o->pFp;
  rc_t rc = kRcOk;
  if (rc == kRcOk && r->iDefPctFreeInd == 0) rc = rcMetaPrintf(f, "pctfree %u ", r->iDefPctFree);
  if (rc == kRcOk && r->iDefPctUsedInd == 0) rc = rcMetaPrintf(f, "pctused %u ", r->iDefPctUsed);
  if (rc == kRcOk && r->iDefIniTransInd == 0 && r->iDefIniTrans != 0)
    rc = rcMetaPrintf(f, "initrans %u ", r->iDefIniTrans);
  if (rc == kRcOk && r->iDefMaxTransInd == 0 && r->iDefMaxTrans != 0)
    rc = rcMetaPrintf(f, "maxtrans %u ", r->iDefMaxTrans);
  if (rc == kRcOk && r->iDefLoggingInd == 0 && strcmp(r->szDefLogging, "NO") == 0) rc = rcMetaPuts(f, "nologging ");
  return rc;
}

rc_t rcWritePartitioning(void* oCtx, void* rRow, uint32_t) {
  cAllPartTables* p = static_cast<cAllPartTables*>(oCtx);
  cDictModule* o = &p->rBase;
  const tPartTabRow* r = static_cast<const tPartTabRow*>(rRow);
  cFile* f = *o->pFp;
  cOciSvc* s = o->oOciSvc;
  const char* szTable = r->szTableName;
  const char* szDefTs = r->iDefTablespaceNameInd == 0 ? r->szDefTablespaceName : "";
  cCompressObject* oCompress = nullptr;
  rc_t rc = rcPartDefaultStorageClause(f, s, *r);
  if (rc == kRcOk && szDefTs[0] != '\0') rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(s, szDefTs));
  if (rc == kRcOk) rc = rcCompressObject(&oCompress, r->szDefCompression, r->szDefCompressFor, r->iDefCompressForInd);
  if (rc == kRcOk) rc = rcMetaPuts(f, oCompress->szClause);
  if (rc == kRcOk) rc = rcMetaPrintf(f, "\r\npartition by %s ", r->szPartitioningType);
  if (rc == kRcOk) {
    if (strcmp(r->szPartitioningType, "REFERENCE") == 0 && r->iRefPtnConstraintNameInd == 0)
      rc = rcMetaPrintf(f, "(%s%s%s)\r\n", QM_ENCL(s, r->szRefPtnConstraintName));
    else
      rc = rcRptAllPartKeyColumns(p->oKeys, szTable, "TABLE");
  }
  if (rc == kRcOk && r->iIntervalInd == 0) {
    char szPrefix[sizeof r->szInterval + 16];
    snprintf(szPrefix, sizeof szPrefix, "interval (%s)", r->szInterval);
    rc = rcRptTabPartByQuantity(p->oParts, szTable, szPrefix);
  }
  if (rc == kRcOk && strcmp(r->szPartitioningType, "HASH") == 0) {
    char szPrefix[32];
    snprintf(szPrefix, sizeof szPrefix, "partitions %u", r->iPartitionCount);
    rc = rcRptTabPartByQuantity(p->oParts, szTable, szPrefix);
  }
  if (rc == kRcOk && strcmp(r->szSubpartitioningType, "NONE") != 0) {
    rc = rcMetaPrintf(f, "subpartition by %s ", r->szSubpartitioningType);
    if (rc == kRcOk) rc = rcRptAllSubPartKeyColumns(p->oSubKeys, szTable, "TABLE");
    if (rc == kRcOk && p->oTemplates != nullptr)
      rc = rcRptAllSubPartitionTemplates(p->oTemplates, szTable, r->szSubpartitioningType, r->iDefSubpartitionCount);
    if (rc == kRcOk && strcmp(r->szSubpartitioningType, "HASH") == 0 && r->iDefSubpartitionCount != 0)
      rc = rcRptTabSubPartByQuantity(p->oSubParts, szTable, r->iPartitionCount, r->iDefSubpartitionCount);
  }
  if (rc == kRcOk)
    rc = rcRptAllTabPartitions(p->oParts, szTable, r->szPartitioningType, r->szSubpartitioningType, szDefTs, oCompress);
  vCompressObject(&oCompress);
  return rc;
}

}  // namespace

rc_t rcAllPartTables(cAllPartTables** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllTabSubPartitions* oAllTabSubPartitions,
                     cAllTabPartitions* oAllTabPartitions, cAllPartKeyColumns* oAllPartKeyColumns,
                     cAllSubPartKeyColumns* oAllSubPartKeyColumns,
                     cAllSubPartitionTemplates* oAllSubPartitionTemplates) {
  assert(oAllTabSubPartitions != nullptr && "oAllTabSubPartitions");
  assert(oAllTabPartitions != nullptr && "oAllTabPartitions");
  assert(oAllPartKeyColumns != nullptr && "oAllPartKeyColumns");
  assert(oAllSubPartKeyColumns != nullptr && "oAllSubPartKeyColumns");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllPartTables* o = *oNew;
    o->oSubParts = oAllTabSubPartitions;
    o->oParts = oAllTabPartitions;
    o->oKeys = oAllPartKeyColumns;
    o->oSubKeys = oAllSubPartKeyColumns;
    o->oTemplates = oAllSubPartitionTemplates;
    bool b1101 = iCmpCompat(oOciSvc, "1101", 4) >= 0;
    rc = rcDictQuery(
        &o->rBase, nullptr, 0, false,
        "select t1.table_name , t1.partitioning_type , t1.subpartitioning_type , t1.partition_count , "
        "t1.def_subpartition_count , t1.partitioning_key_count , t1.subpartitioning_key_count , "
        "t1.def_tablespace_name , t1.def_pct_free , t1.def_pct_used , t1.def_ini_trans , t1.def_max_trans , "
        "t1.def_logging , decode(t1.def_initial_extent, 'DEFAULT', 0, to_number(t1.def_initial_extent)) as "
        "def_initial_extent , decode(t1.def_next_extent, 'DEFAULT', 0, to_number(t1.def_next_extent)) as "
        "def_next_extent , decode(t1.def_min_extents, 'DEFAULT', 0, to_number(t1.def_min_extents)) as "
        "def_min_extents , decode(t1.def_max_extents, 'DEFAULT', 0, to_number(t1.def_max_extents)) as "
        "def_max_extents , decode(t1.def_pct_increase, 'DEFAULT', 0, to_number(t1.def_pct_increase)) as "
        "def_pct_increase , t1.def_freelists , t1.def_freelist_groups , %s , %s , t1.def_buffer_pool , %s from "
        "all_part_tables t1 where t1.owner = :b_src_user order by t1.table_name ",
        iCmpCompat(oOciSvc, "0902", 4) >= 0 ? "t1.def_compression" : "'NONE' as def_compression",
        b1101 ? "t1.def_compress_for" : "null as def_compress_for",
        b1101 ? "ref_ptn_constraint_name, interval" : "null as ref_ptn_constraint_name, null as interval");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptPartTabStorage(cAllPartTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, false, &oObj->rBase, rcWriteDefaults);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllPartTables(cAllPartTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, oObj, rcWritePartitioning);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

const char* szRefPtnConstraintName(const cAllPartTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && "szTableName");
  uint32_t i = iDictFirstRow(&oObj->rBase, szTableName, iRowOfObject);
  if (i == iDictRows(&oObj->rBase)) return nullptr;
  const tPartTabRow* r = static_cast<const tPartTabRow*>(lpDictRow(&oObj->rBase, i));
  if (strcmp(r->szTableName, szTableName) != 0 || strcmp(r->szPartitioningType, "REFERENCE") != 0 ||
      r->iRefPtnConstraintNameInd != 0 || r->szRefPtnConstraintName[0] == '\0')
    return nullptr;
  return r->szRefPtnConstraintName;
}

void vAllPartTables(cAllPartTables** oObj) { vDictDelete(oObj); }
