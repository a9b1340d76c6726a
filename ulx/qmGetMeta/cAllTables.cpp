/*
** cAllTables: the physical attributes of the schema's tables; see
** cAllTables.h.
*/
#include "ulx/qmGetMeta/cAllTables.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cAllPartTables.h"
#include "ulx/qmGetMeta/cCompressObject.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/cUserIndexes.h"
#include "ulx/qmGetMeta/cUserSegments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the attributes of the schema's tables and writes the clause that follows the column list,
// choosing the form by the kind of table. The rows are held twice: rBase has them all in table
// name order, and oByIot has copies of the overflow tables in the order of the index-organised
// table they belong to. rcRptAllTables works on the first set; rcRptIotOverFlow writes from the
// second and then takes the matching rows out of the first. The small getters look rows up in
// rBase without taking them, so they also work after a table was written.
struct tTableRow {
  // Has to stay the first field: kSpec sorts with iCmpString, which gets plain row pointers and
  // knows nothing of this type.
  char szTableName[31];
  char szPartitioned[4];
  char szClusterName[31];
  // The sb2 fields are OCI null indicators: 0 says the value before it is present, -1 that the
  // column was null and the value must not be used.
  sb2 iClusterNameInd;
  char szIotName[31];
  sb2 iIotNameInd;
  uint32_t iPctFree;
  sb2 iPctFreeInd;
  uint32_t iPctUsed;
  sb2 iPctUsedInd;
  uint32_t iIniTrans;
  sb2 iIniTransInd;
  uint32_t iMaxTrans;
  sb2 iMaxTransInd;
  char szLogging[8];
  sb2 iLoggingInd;
  uint32_t iPctIncrease;
  sb2 iPctIncreaseInd;
  uint32_t iFreelists;
  sb2 iFreelistsInd;
  uint32_t iFreelistGroups;
  sb2 iFreelistGroupsInd;
  char szBufferPool[8];
  sb2 iBufferPoolInd;
  // Text because the dictionary may hold the word DEFAULT here instead of a number. The view pads
  // the value on the left, which the query trims.
  char szDegree[11];
  char szInstance[11];
  // Room for one letter and the terminator; this fits only because the query strips the padding
  // with ltrim.
  char szCache[2];
  // IOT_OVERFLOW has 12 characters, which with the terminator fills the field exactly.
  char szIotType[13];
  sb2 iIotTypeInd;
  char szTablespaceName[31];
  sb2 iTablespaceNameInd;
  char szRowMovement[9];
  sb2 iRowMovementInd;
  char szCompression[9];
  sb2 iCompressionInd;
  char szCompressFor[19];
  sb2 iCompressForInd;
  // Not null when a materialized view of the same name exists, which marks the table as its
  // container.
  char szMviewName[31];
  sb2 iMviewNameInd;
};

#define QM_TC(f, t) QM_DICT_COL(tTableRow, f, t)
#define QM_TCI(f, t, i) QM_DICT_COL_IND(tTableRow, f, t, i)
// The order follows the select list in kSql, and the number of entries is repeated as 22 in both
// kSpec and kIotSpec; keep all of them in step.
const tDictCol kCols[] = {
    QM_TC(szTableName, SQLT_STR),
    QM_TC(szPartitioned, SQLT_STR),
    QM_TCI(szClusterName, SQLT_STR, iClusterNameInd),
    QM_TCI(szIotName, SQLT_STR, iIotNameInd),
    QM_TCI(iPctFree, SQLT_UIN, iPctFreeInd),
    QM_TCI(iPctUsed, SQLT_UIN, iPctUsedInd),
    QM_TCI(iIniTrans, SQLT_UIN, iIniTransInd),
    QM_TCI(iMaxTrans, SQLT_UIN, iMaxTransInd),
    QM_TCI(szLogging, SQLT_STR, iLoggingInd),
    QM_TCI(iPctIncrease, SQLT_UIN, iPctIncreaseInd),
    QM_TCI(iFreelists, SQLT_UIN, iFreelistsInd),
    QM_TCI(iFreelistGroups, SQLT_UIN, iFreelistGroupsInd),
    QM_TCI(szBufferPool, SQLT_STR, iBufferPoolInd),
    QM_TC(szDegree, SQLT_STR),
    QM_TC(szInstance, SQLT_STR),
    QM_TC(szCache, SQLT_STR),
    QM_TCI(szIotType, SQLT_STR, iIotTypeInd),
    QM_TCI(szTablespaceName, SQLT_STR, iTablespaceNameInd),
    QM_TCI(szRowMovement, SQLT_STR, iRowMovementInd),
    QM_TCI(szCompression, SQLT_STR, iCompressionInd),
    QM_TCI(szCompressFor, SQLT_STR, iCompressForInd),
    QM_TCI(szMviewName, SQLT_STR, iMviewNameInd),
};
#undef QM_TC
#undef QM_TCI

int iRowOfTable(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTableRow*>(rRow)->szTableName);
}

// The overflow tables of an index-organised table, by iot_name.
int iRowOfIot(const void* rKey, const void* rRow) {
  // Fits oByIot alone, since a search by key needs rows sorted by that key and rBase is sorted by
  // table name.
  return strcmp(static_cast<const char*>(rKey), static_cast<const tTableRow*>(rRow)->szIotName);
}

// Table names are unique: a total order.
const tDictSpec kSpec = {"rcAllTables", "表属性", sizeof(tTableRow), kCols, 22, iCmpString, 400, nullptr};

}  // namespace

struct cAllTables {
  cDictModule rBase;
  cUserSegments* oUserSegments;    // borrowed; null: no extents written
  cAllPartTables* oAllPartTables;  // borrowed
  // A separate module with its own rows, so taking a row here does not take the one in rBase.
  cDictModule* oByIot;             // the same rows in iot_name order (overflow lookups)
};

namespace {

int iCmpIotName(const void* a, const void* b) {
  const tTableRow* l = static_cast<const tTableRow*>(a);
  const tTableRow* r = static_cast<const tTableRow*>(b);
  if (int d = strcmp(l->szIotName, r->szIotName)) return d;
  // Breaks ties between rows with the same iot_name, so that their order is fixed.
  return strcmp(l->szTableName, r->szTableName);
}

const tDictSpec kIotSpec = {"rcAllTables", nullptr, sizeof(tTableRow), kCols, 22, iCmpIotName, 400, nullptr};

// The placeholders take, in order, row movement, compression, compress_for and an extra condition.
// The outer join keeps tables without a materialized view; their mview_name comes back null.
const char kSql[] =
    "select t1.table_name , t1.partitioned , t1.cluster_name , t1.iot_name , t1.pct_free , t1.pct_used , "
    "t1.ini_trans , t1.max_trans , t1.logging , t1.pct_increase , t1.freelists , t1.freelist_groups , "
    "t1.buffer_pool , ltrim(t1.degree) as degree , ltrim(t1.instances) as instance , ltrim(t1.cache)  as cache , "
    "t1.iot_type , t1.tablespace_name , %s as row_movement , %s , %s , t2.mview_name from all_tables t1 , "
    "all_mviews t2 where t1.owner = :b_src_user and t2.owner (+) = t1.owner and t2.mview_name (+) = t1.table_name "
    "%s";

rc_t rcQueryTables(cDictModule* o, cOciSvc* svc, const char* szWhere) {
  // Below level 1000 row movement reads as null and compression as NONE. From there on DISABLED is
  // turned into NONE too, so the rest of the code meets a single word for uncompressed tables.
  bool b1000 = iCmpCompat(svc, "1000", 4) >= 0;
  return rcDictQuery(o, nullptr, 0, false, kSql, b1000 ? "row_movement" : "NULL",
                     b1000 ? "decode(t1.compression,'DISABLED','NONE',t1.compression) as compression"
                           : "'NONE' as compression",
                     iCmpCompat(svc, "1101", 4) >= 0 ? "t1.compress_for" : "null as compress_for", szWhere);
}

}  // namespace

rc_t rcAllTables(cAllTables** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments,
                 cAllPartTables* oAllPartTables) {
  assert(oNew != nullptr && "oNew");
  assert(oAllPartTables != nullptr && "oAllPartTables");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    cAllTables* o = *oNew;
    o->oUserSegments = oUserSegments;
    o->oAllPartTables = oAllPartTables;
    rc = rcQueryTables(&o->rBase, oOciSvc, "");
    // The overflow tables again, in the order of their index-organised table.
    if (rc == kRcOk) rc = rcDictAlloc(&o->oByIot, sizeof(cDictModule), &kIotSpec, oOciSvc, pFp);
    // The extra condition limits the second load to overflow tables; the first load holds them as
    // well, among all the others.
    if (rc == kRcOk) rc = rcQueryTables(o->oByIot, oOciSvc, "and t1.iot_type = 'IOT_OVERFLOW' ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// Block attributes, as the table clause writes them (bMinTrans: at least
// initrans 2, for the container of a materialized view).
rc_t rcWriteBlockAttrs(cFile* f, const tTableRow* r, bool bMinTrans) {
  // Starts as success because each attribute may be null and be skipped, leaving nothing written
  // at all.
  rc_t rc = kRcOk;
  if (r->iPctFreeInd == 0) rc = rcMetaPrintf(f, "pctfree %u ", r->iPctFree);
  if (rc == kRcOk && r->iPctUsedInd == 0) rc = rcMetaPrintf(f, "pctused %u ", r->iPctUsed);
  // With bMinTrans a stored 1 is written as 2, while 4 stays 4. A null value writes nothing even
  // then.
  if (rc == kRcOk && r->iIniTransInd == 0)
    rc = rcMetaPrintf(f, "initrans %u ", bMinTrans && r->iIniTrans < 2 ? 2u : r->iIniTrans);
  if (rc == kRcOk && r->iMaxTransInd == 0) rc = rcMetaPrintf(f, "maxtrans %u ", r->iMaxTrans);
  // Only NO leads to a word; a table that logs gets no clause.
  if (rc == kRcOk && r->iLoggingInd == 0 && strcmp(r->szLogging, "NO") == 0) rc = rcMetaPuts(f, "nologging ");
  return rc;
}

// The second line of the clause: the storage clause (bStorage: the
// segment's extents and the row's items), "tablespace X " and the
// compression clause, between szLead and szEnd; nothing at all when all
// three are empty (an empty storage clause is left out).
rc_t rcWriteStorageLine(cAllTables* o, const tTableRow* r, bool bStorage, const char* szLead, const char* szEnd) {
  cFile* f = *o->rBase.pFp;
  cOciSvc* svc = o->rBase.oOciSvc;
  cCompressObject* oCompress = nullptr;
  rc_t rc = kRcOk;
  // When compression is null the object stays null, which bCompress below treats the same as an
  // empty clause.
  if (r->iCompressionInd == 0) rc = rcCompressObject(&oCompress, r->szCompression, r->szCompressFor, r->iCompressForInd);
  // An empty pool name is handled like a null one, as "buffer_pool" without a name would not be
  // valid SQL.
  const bool bPool = r->iBufferPoolInd == 0 && r->szBufferPool[0] != '\0';
  const tStorageItems rItems = rStorageItemsOf(*r, bPool ? r->szBufferPool : nullptr);
  const bool bClause = bStorage && bHasStorageClause(o->oUserSegments, r->szTableName, "TABLE", &rItems);
  const bool bCompress = oCompress != nullptr && oCompress->iClauseLen != 0;
  // What there is to write is settled before the first output, so szLead and szEnd never appear
  // around nothing.
  if (rc == kRcOk && (bClause || r->iTablespaceNameInd == 0 || bCompress)) {
    rc = rcMetaPuts(f, szLead);
    if (rc == kRcOk && bClause)
      rc = rcPrintStorageClause(o->oUserSegments, f, r->szTableName, "TABLE", &rItems, true);
    if (rc == kRcOk && r->iTablespaceNameInd == 0)
      rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(svc, r->szTablespaceName));
    if (rc == kRcOk && bCompress) rc = rcMetaPuts(f, oCompress->szClause);
    if (rc == kRcOk) rc = rcMetaPuts(f, szEnd);
  }
  vCompressObject(&oCompress);
  return rc;
}

rc_t rcWriteTable(void* oCtx, void* rRow, uint32_t) {
  cAllTables* o = static_cast<cAllTables*>(oCtx);
  cFile* f = *o->rBase.pFp;
  const tTableRow* r = static_cast<const tTableRow*>(rRow);
  rc_t rc = kRcOk;
  // This test comes before the one for index-organised tables, so a partitioned table of either
  // kind goes to cAllPartTables, storage first and partitioning after it.
  if (strcmp(r->szPartitioned, "NO") != 0) {
    rc = rcRptPartTabStorage(o->oAllPartTables, r->szTableName);
    if (rc == kRcOk) rc = rcRptAllPartTables(o->oAllPartTables, r->szTableName);
  } else if (r->iIotTypeInd != 0) {
    // Reached only when iot_type is null, that is for ordinary tables. An unpartitioned
    // index-organised table matches neither branch and writes nothing, yet still returns success.
    // A table that has a mview_name gets the raised initrans.
    rc = rcWriteBlockAttrs(f, r, r->iMviewNameInd == 0);
    if (rc == kRcOk) rc = rcMetaPrintf(f, "%s ", strcmp(r->szCache, "Y") == 0 ? "cache" : "nocache");
    // The clause names both values, so it is left out unless both are present. Degree 4 and
    // instances 1 give "parallel (degree 4 instances 1) ".
    if (rc == kRcOk && r->szDegree[0] != '\0' && r->szInstance[0] != '\0')
      rc = rcMetaPrintf(f, "parallel (degree %s instances %s) ", r->szDegree, r->szInstance);
    if (rc == kRcOk && r->iRowMovementInd == 0 && strcmp(r->szRowMovement, "ENABLED") == 0)
      rc = rcMetaPuts(f, "enable row movement ");
    if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
    if (rc == kRcOk) rc = rcWriteStorageLine(o, r, true, "  ", "\r\n");
  }
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

struct tOverflowCtx {
  cAllTables* o;
  const char* szIncluding;  // written before "overflow"
};

rc_t rcWriteOverflow(void* oCtx, void* rRow, uint32_t) {
  const tOverflowCtx* c = static_cast<const tOverflowCtx*>(oCtx);
  cAllTables* o = c->o;
  cFile* f = *o->rBase.pFp;
  const tTableRow* r = static_cast<const tTableRow*>(rRow);
  // A partitioned overflow gets neither block attributes nor a storage clause at this level, just
  // its tablespace and compression on the same line.
  bool bPlain = strcmp(r->szPartitioned, "NO") == 0;
  rc_t rc = rcMetaPrintf(f, "  %soverflow /* segment_name = %s */", c->szIncluding, r->szTableName);
  if (rc == kRcOk && bPlain) rc = rcMetaPuts(f, "\r\n  ");
  if (rc == kRcOk && bPlain) rc = rcWriteBlockAttrs(f, r, false);
  // The lead starts a new line after the block attributes of a plain overflow, or is a single
  // blank for a partitioned one. The end is empty because the caller's clause continues behind it.
  if (rc == kRcOk) rc = rcWriteStorageLine(o, r, bPlain, bPlain ? "\r\n  " : " ", "");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction2");
  return rc;
}

bool bIsOverflow(void*, const void* rRow) {
  const tTableRow* r = static_cast<const tTableRow*>(rRow);
  // The indicator is tested first, since the text means nothing when the column was null.
  return r->iIotTypeInd == 0 && strcmp(r->szIotType, "IOT_OVERFLOW") == 0;
}

// The table's row, also once written; null when there is none.
const tTableRow* lpFindTable(cAllTables* o, const char* szTableName) {
  // The search may stop at a neighbouring row when the name does not exist, or at the row count
  // when there is nothing behind it; hence the bounds check here and the comparison of names
  // below. The pointer returned refers to a row owned by the module.
  uint32_t i = iDictFirstRow(&o->rBase, szTableName, iRowOfTable);
  if (i == iDictRows(&o->rBase)) return nullptr;
  const tTableRow* r = static_cast<const tTableRow*>(lpDictRow(&o->rBase, i));
  return strcmp(r->szTableName, szTableName) == 0 ? r : nullptr;
}

}  // namespace

rc_t rcRptAllTables(cAllTables* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfTable, true, oObj, rcWriteTable);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptIotOverFlow(cAllTables* oObj, const char* szTableName, const char* szIncluding) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szIncluding != nullptr && "szIncluding");
  tOverflowCtx c{oObj, szIncluding};
  rc_t rc = rcDictKeyRun(oObj->oByIot, szTableName, iRowOfIot, true, &c, rcWriteOverflow, nullptr, bIsOverflow);
  // The overflow table's own row is written here, never as a table.
  if (rc == kRcOk) {
    // Goes through the copies by index, including those just written, and takes each one's
    // counterpart in rBase with a callback that writes nothing. Without this, a later
    // rcRptAllTables on a partitioned overflow table would enter the partitioned branch of
    // rcWriteTable, which does not look at iot_type.
    for (uint32_t i = 0; i < iDictRows(oObj->oByIot); i++) {
      const tTableRow* r = static_cast<const tTableRow*>(lpDictRow(oObj->oByIot, i));
      if (strcmp(r->szIotName, szTableName) == 0)
        (void)rcDictKeyRun(&oObj->rBase, r->szTableName, iRowOfTable, true, nullptr,
                           [](void*, void*, uint32_t) -> rc_t { return kRcOk; });
    }
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptIotOverflowOfIndex(cAllTables* oObj, const tUserIndexRow* rIndex, const char* szIncluding) {
  assert(rIndex != nullptr && "rIndex");
  // The index row carries the name of the index-organised table itself, which is the value its
  // overflow rows hold in iot_name.
  return rcRptIotOverFlow(oObj, rIndex->szTableName, szIncluding);
}

rc_t rcGetClusterName(cAllTables* oAllTables, const char* szTableName, char* szClusterName, sb2* nClusterNameInd) {
  assert(oAllTables != nullptr && "oAllTables");
  assert(szTableName != nullptr && szClusterName != nullptr && nClusterNameInd != nullptr);
  if (const tTableRow* r = lpFindTable(oAllTables, szTableName); r != nullptr) {
    // Copies the whole 31-byte field, so the caller's buffer must have at least 31 bytes however
    // short the name is. The result is success even without a row, so the caller has to preset the
    // indicator to recognise that case.
    memcpy(szClusterName, r->szClusterName, sizeof r->szClusterName);
    *nClusterNameInd = r->iClusterNameInd;
  }
  return kRcOk;
}

rc_t rcGetIotTypeInd(cAllTables* oAllTables, const char* szTableName, sb2* nIotTypeInd) {
  assert(oAllTables != nullptr && "oAllTables");
  assert(szTableName != nullptr && nIotTypeInd != nullptr);
  // Nothing but 0 is ever stored, so the caller must start with a non-zero value to tell an
  // ordinary or unknown table from an index-organised one.
  if (const tTableRow* r = lpFindTable(oAllTables, szTableName); r != nullptr && r->iIotTypeInd == 0) *nIotTypeInd = 0;
  return kRcOk;
}

const char* szRefPtnConstraintOfTable(const cAllTables* oAllTables, const char* szTableName) {
  assert(oAllTables != nullptr && "oAllTables");
  return szRefPtnConstraintName(oAllTables->oAllPartTables, szTableName);
}

void vAllTables(cAllTables** oObj) {
  // oByIot was allocated on its own and its pointer lives inside the object, so it has to be
  // released before vDictDelete gives up the object.
  if (*oObj != nullptr) vDictFree(&(*oObj)->oByIot);
  vDictDelete(oObj);
}
