/*
** cAllPartIndexes: partitioned indexes; see cAllPartIndexes.h.
*/
#include "ulx/qmGetMeta/cAllPartIndexes.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cAllIndPartitions.h"
#include "ulx/qmGetMeta/cAllIndSubPartitions.h"
#include "ulx/qmGetMeta/cAllPartKeyColumns.h"
#include "ulx/qmGetMeta/cAllSubPartKeyColumns.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

struct tPartIndRow {
  char szTableName[31];
  char szIndexName[31];
  char szPartitioningType[10];
  char szSubpartitioningType[10];
  uint32_t iPartitionCount;
  uint32_t iDefSubpartitionCount;
  uint32_t iPartitioningKeyCount;
  uint32_t iSubpartitioningKeyCount;
  char szLocality[7];
  char szAlignment[13];
  char szDefTablespaceName[31];
  int16_t iDefTablespaceNameInd;
  uint32_t iDefInitialExtent, iDefNextExtent, iDefMinExtents, iDefMaxExtents, iDefPctIncrease;
  uint32_t iDefFreelists;
  int16_t iDefFreelistsInd;
  uint32_t iDefFreelistGroups;
  int16_t iDefFreelistGroupsInd;
  char szDefBufferPool[8];
  int16_t iDefBufferPoolInd;
  char szInterval[1001];  // read, not written: a local index follows its table
  int16_t iIntervalInd;
};

const tDictCol kCols[] = {
    QM_DICT_KEY_NAME(tPartIndRow, szTableName),
    QM_DICT_KEY_NAME(tPartIndRow, szIndexName),
    QM_DICT_COL(tPartIndRow, szPartitioningType, SQLT_STR),
    QM_DICT_COL(tPartIndRow, szSubpartitioningType, SQLT_STR),
    QM_DICT_COL(tPartIndRow, iPartitionCount, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iDefSubpartitionCount, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iPartitioningKeyCount, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iSubpartitioningKeyCount, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, szLocality, SQLT_STR),
    QM_DICT_COL(tPartIndRow, szAlignment, SQLT_STR),
    QM_DICT_COL_IND(tPartIndRow, szDefTablespaceName, SQLT_STR, iDefTablespaceNameInd),
    QM_DICT_COL(tPartIndRow, iDefInitialExtent, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iDefNextExtent, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iDefMinExtents, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iDefMaxExtents, SQLT_UIN),
    QM_DICT_COL(tPartIndRow, iDefPctIncrease, SQLT_UIN),
    QM_DICT_COL_IND(tPartIndRow, iDefFreelists, SQLT_UIN, iDefFreelistsInd),
    QM_DICT_COL_IND(tPartIndRow, iDefFreelistGroups, SQLT_UIN, iDefFreelistGroupsInd),
    QM_DICT_COL_IND(tPartIndRow, szDefBufferPool, SQLT_STR, iDefBufferPoolInd),
    QM_DICT_COL_IND(tPartIndRow, szInterval, SQLT_STR, iIntervalInd),
};

// Table, then index: a total order (an index name is unique in the schema).
struct tIndKey {
  const char* szTableName;
  const char* szIndexName;
};
int iCmpKey(const tIndKey& k, const tPartIndRow* r) {
  if (int d = strcmp(k.szTableName, r->szTableName)) return d;
  return strcmp(k.szIndexName, r->szIndexName);
}
int iCmpPartIndRow(const void* a, const void* b) {
  const tPartIndRow* l = static_cast<const tPartIndRow*>(a);
  return iCmpKey(tIndKey{l->szTableName, l->szIndexName}, static_cast<const tPartIndRow*>(b));
}
int iRowOfIndex(const void* rKey, const void* rRow) {
  return iCmpKey(*static_cast<const tIndKey*>(rKey), static_cast<const tPartIndRow*>(rRow));
}

const tDictSpec kSpec = {
    "rcAllPartIndexes", "パーティション索引属性", sizeof(tPartIndRow), kCols, 20, iCmpPartIndRow, 100, nullptr};

}  // namespace

struct cAllPartIndexes {
  cDictModule rBase;
  cAllIndSubPartitions* oSubParts;  // borrowed
  cAllIndPartitions* oParts;        // borrowed
  cAllPartKeyColumns* oKeys;        // borrowed
  cAllSubPartKeyColumns* oSubKeys;  // borrowed
};

namespace {

rc_t rcWritePartitioning(void* oCtx, void* rRow, uint32_t) {
  cAllPartIndexes* p = static_cast<cAllPartIndexes*>(oCtx);
  cDictModule* o = &p->rBase;
  const tPartIndRow* r = static_cast<const tPartIndRow*>(rRow);
  cFile* f = *o->pFp;
  cOciSvc* s = o->oOciSvc;
  const char* szIndex = r->szIndexName;
  const char* szDefTs = r->iDefTablespaceNameInd == 0 ? r->szDefTablespaceName : "";
  const bool bSub = strcmp(r->szSubpartitioningType, "NONE") != 0;
  rc_t rc = rcPartDefaultStorageClause(f, s, *r);
  if (rc == kRcOk && szDefTs[0] != '\0') rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(s, szDefTs));
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc == kRcOk && strcmp(r->szLocality, "LOCAL") == 0) {
    rc = rcMetaPuts(f, "local\r\n");
    if (rc == kRcOk && bSub)
      rc = rcRptIndSubPartByQuantity(p->oSubParts, szIndex, r->iPartitionCount);
    else if (rc == kRcOk && strcmp(r->szPartitioningType, "HASH") == 0)
      rc = rcRptIndPartByQuantity(p->oParts, szIndex);
  } else if (rc == kRcOk) {
    rc = rcMetaPrintf(f, "global partition by %s ", r->szPartitioningType);
    if (rc == kRcOk) rc = rcRptAllPartKeyColumns(p->oKeys, szIndex, "INDEX");
    if (rc == kRcOk && bSub) rc = rcMetaPrintf(f, "subpartition by %s ", r->szSubpartitioningType);
    if (rc == kRcOk && bSub) rc = rcRptAllSubPartKeyColumns(p->oSubKeys, szIndex, "INDEX");
  }
  if (rc == kRcOk)
    rc = rcRptAllIndPartitions(p->oParts, szIndex, r->szPartitioningType, r->szSubpartitioningType, szDefTs,
                               r->szLocality);
  return rc;
}

}  // namespace

rc_t rcAllPartIndexes(cAllPartIndexes** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllIndSubPartitions* oAllIndSubPartitions,
                      cAllIndPartitions* oAllIndPartitions, cAllPartKeyColumns* oAllPartKeyColumns,
                      cAllSubPartKeyColumns* oAllSubPartKeyColumns) {
  assert(oAllIndSubPartitions != nullptr && "oAllIndSubPartitions");
  assert(oAllIndPartitions != nullptr && "oAllIndPartitions");
  assert(oAllPartKeyColumns != nullptr && "oAllPartKeyColumns");
  assert(oAllSubPartKeyColumns != nullptr && "oAllSubPartKeyColumns");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllPartIndexes* o = *oNew;
    o->oSubParts = oAllIndSubPartitions;
    o->oParts = oAllIndPartitions;
    o->oKeys = oAllPartKeyColumns;
    o->oSubKeys = oAllSubPartKeyColumns;
    rc = rcDictQuery(
        &o->rBase, nullptr, 0, false,
        "select table_name , index_name , partitioning_type , subpartitioning_type , partition_count , "
        "def_subpartition_count , partitioning_key_count , subpartitioning_key_count , locality , alignment , "
        "def_tablespace_name , decode(def_initial_extent, 'DEFAULT', 0, to_number(def_initial_extent)) as "
        "def_initial_extent , decode(def_next_extent, 'DEFAULT', 0, to_number(def_next_extent)) as def_next_extent "
        ", decode(def_min_extents, 'DEFAULT', 0, to_number(def_min_extents)) as def_min_extents , "
        "decode(def_max_extents, 'DEFAULT', 0, to_number(def_max_extents)) as def_max_extents , "
        "decode(def_pct_increase, 'DEFAULT', 0, to_number(def_pct_increase)) as def_pct_increase , def_freelists , "
        "def_freelist_groups , def_buffer_pool , %s from all_part_indexes where owner = :b_src_user ",
        iCmpCompat(oOciSvc, "1101", 4) >= 0 ? "interval" : "null as interval");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllPartIndexes(cAllPartIndexes* oObj, const char* szTableName, const char* szIndexName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIndexName != nullptr && szIndexName[0] != '\0' && "szIndexName");
  tIndKey rKey{szTableName, szIndexName};
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfIndex, true, oObj, rcWritePartitioning);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllPartIndexes(cAllPartIndexes** oObj) { vDictDelete(oObj); }
