/*
** cAllTabPartitions: table partitions; see cAllTabPartitions.h.
*/
#include "ulx/qmGetMeta/cAllTabPartitions.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cCompressObject.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

// Writes the partitions of a table either as a full list or as a short form that names their
// tablespaces. One query loads the rows of the whole schema, and a rewrite hook passes each bound
// through the replacement rules. The full list writes row by row and goes down into the
// subpartition module for composite partitions. Both forms take rows out of the same module, so
// the short form has to be asked for first: after the full list it finds nothing left.
struct tPartRow {
  char szTableName[31];
  char szComposite[4];
  char szPartitionName[31];
  uint32_t iSubpartitionCount;
  uint32_t iHighValueLength;
  uint32_t iPartitionPosition;
  char szTablespaceName[31];
  int16_t iTablespaceInd;
  char szGenerated[2];
  char szCompression[9];
  char szCompressFor[19];
  int16_t iCompressForInd;
  tDictLong rHighValue;
};

// Must keep the order of the select list in rcAllTabPartitions; the 11 in kSpec counts these
// entries. The LONG stands last in both.
const tDictCol kCols[] = {
    QM_DICT_COL(tPartRow, szTableName, SQLT_STR),
    QM_DICT_COL(tPartRow, szComposite, SQLT_STR),
    QM_DICT_COL(tPartRow, szPartitionName, SQLT_STR),
    QM_DICT_COL(tPartRow, iSubpartitionCount, SQLT_UIN),
    QM_DICT_COL(tPartRow, iHighValueLength, SQLT_UIN),
    QM_DICT_COL(tPartRow, iPartitionPosition, SQLT_UIN),
    QM_DICT_COL_IND(tPartRow, szTablespaceName, SQLT_STR, iTablespaceInd),
    QM_DICT_COL(tPartRow, szGenerated, SQLT_STR),
    QM_DICT_COL(tPartRow, szCompression, SQLT_STR),
    QM_DICT_COL_IND(tPartRow, szCompressFor, SQLT_STR, iCompressForInd),
    QM_DICT_LONG(tPartRow, rHighValue),
};

// Table, then partition position: a total order.
int iCmpPartRow(const void* a, const void* b) {
  const tPartRow* l = static_cast<const tPartRow*>(a);
  const tPartRow* r = static_cast<const tPartRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  // Positions 3 and 7 give -1, 7 and 3 give 1 from the second comparison, and equal ones give 0.
  // Subtracting unsigned values could give a result of the wrong sign.
  return l->iPartitionPosition < r->iPartitionPosition ? -1 : l->iPartitionPosition > r->iPartitionPosition;
}

// Declared ahead because kSpec needs its address, while its body needs the full definition of
// cAllTabPartitions.
rc_t rcRewriteRow(cDictModule* oObj, void* rRow);

const tDictSpec kSpec = {"rcAllTabPartitions", "表パーティション属性", sizeof(tPartRow), kCols, 11, iCmpPartRow, 0,
                         rcRewriteRow};

}  // namespace

struct cAllTabPartitions {
  // Has to stay the first member: rcRewriteRow casts a pointer to this base back to the whole
  // module.
  cDictModule rBase;
  cFunctionalReplace* oRules;       // borrowed
  cUserSegments* oUserSegments;     // borrowed, not read
  cAllTabSubPartitions* oSubParts;  // borrowed
};

namespace {

rc_t rcRewriteRow(cDictModule* oObj, void* rRow) {
  return rcRewriteBound(reinterpret_cast<cAllTabPartitions*>(oObj)->oRules, &static_cast<tPartRow*>(rRow)->rHighValue);
}

// What stays the same for all partitions of one list; it lives on the stack of
// rcRptAllTabPartitions during the run.
struct tListCtx {
  cAllTabPartitions* o;
  const char* szType;
  const char* szSubType;
  const char* szDefTablespace;
  const cCompressObject* oCompress;
};

rc_t rcWritePartition(void* oCtx, void* rRow, uint32_t i) {
  const tListCtx* c = static_cast<const tListCtx*>(oCtx);
  const tPartRow* r = static_cast<const tPartRow*>(rRow);
  cDictModule* o = &c->o->rBase;
  cFile* f = *o->pFp;
  cCompressObject* oMine = nullptr;
  // The row number i opens the parenthesis at the first partition and puts a comma before later
  // ones; rcRptAllTabPartitions closes it.
  rc_t rc = rcMetaPrintf(f, "%s%spartition ", i == 0 ? "( " : ", ", szColumnIdPrefix(r->iPartitionPosition));
  if (rc == kRcOk) rc = rcPartNameClause(f, o->oOciSvc, r->szPartitionName, r->szGenerated);
  if (rc == kRcOk) rc = rcPartBoundClause(f, c->szType, &r->rHighValue);
  // With the default USERS, a partition in USERS gets no clause and one in DATA gets its own. A
  // null name gets none either, and an empty default lets every name that is not null through.
  if (rc == kRcOk && r->iTablespaceInd == 0 && strcmp(r->szTablespaceName, c->szDefTablespace) != 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(o->oOciSvc, r->szTablespaceName));
  // Built even when its clause is not written, since the comparison and the subpartition list
  // below both need it.
  if (rc == kRcOk) rc = rcCompressObject(&oMine, r->szCompression, r->szCompressFor, r->iCompressForInd);
  if (rc == kRcOk && iCmpCompressObject(oMine, c->oCompress) != 0) rc = rcMetaPuts(f, oMine->szClause);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  // Subpartitions are measured against this partition's own tablespace and compression, not the
  // table's, so they spell out just what differs from their direct parent.
  if (rc == kRcOk && strcmp(r->szComposite, "YES") == 0)
    rc = rcRptAllTabSubPartitions(c->o->oSubParts, r->szTableName, r->szPartitionName, c->szSubType,
                                  r->iTablespaceInd == 0 ? r->szTablespaceName : "", oMine);
  // Reached after a failure too, because the steps above are chained on rc instead of returning;
  // oMine may then still be null. It cannot be freed sooner, as the subpartition writer uses it.
  vCompressObject(&oMine);
  return rc;
}

// The short form.
struct tQtyCtx {
  cDictModule* o;
  const char* szLead;
  tStoreIn rStore;
  // Filled by the counting pass alone; the short form of a quantity is written when the two are
  // equal and not zero.
  uint32_t iRows, iServerNamed;
};
bool bServerNamed(void*, const void* rRow) {
  // Goes by the name, whereas the full list hands szGenerated to rcPartNameClause as well.
  return bNamedBy(static_cast<const tPartRow*>(rRow)->szPartitionName, "SYS_P");
}
rc_t rcCountPartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  c->iRows++;
  if (bServerNamed(nullptr, rRow)) c->iServerNamed++;
  return kRcOk;
}
rc_t rcStoreInPartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  const tPartRow* r = static_cast<const tPartRow*>(rRow);
  // rStore lasts for the whole run, which is how a tablespace shared by several partitions is
  // named once.
  return rcStoreInRow(&c->rStore, *c->o->pFp, c->o->oOciSvc, c->szLead, r->szTablespaceName, r->iTablespaceInd);
}

}  // namespace

rc_t rcAllTabPartitions(cAllTabPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp, cFunctionalReplace* oFunctionalReplace,
                        cUserSegments* oUserSegments, cAllTabSubPartitions* oAllTabSubPartitions) {
  assert(oFunctionalReplace != nullptr && "oFunctionalReplace");
  assert(oAllTabSubPartitions != nullptr && "oAllTabSubPartitions");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oRules = oFunctionalReplace;
    (*oNew)->oUserSegments = oUserSegments;
    (*oNew)->oSubParts = oAllTabSubPartitions;
    // The rules are stored before this call because the rewrite hook reads them for the fetched
    // rows. On a lower compatibility level a literal takes the place of compression or
    // compress_for, so the select list keeps its 11 columns. The join to all_objects is there for
    // the generated flag.
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select tp.table_name , tp.composite , tp.partition_name , tp.subpartition_count , "
                     "tp.high_value_length , tp.partition_position , tp.tablespace_name , ao.generated , %s , %s , "
                     "tp.high_value from all_tab_partitions tp , all_objects ao where tp.table_owner = :b_src_user "
                     "and ao.owner = tp.table_owner and ao.object_name = tp.table_name and ao.subobject_name = "
                     "tp.partition_name and ao.object_type = 'TABLE PARTITION' ",
                     iCmpCompat(oOciSvc, "0902", 4) >= 0 ? "tp.compression" : "'DISABLED' as compression",
                     iCmpCompat(oOciSvc, "1101", 4) >= 0 ? "tp.compress_for" : "null as compress_for");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllTabPartitions(cAllTabPartitions* oObj, const char* szTableName, const char* szPartitioningType,
                           const char* szSubpartitioningType, const char* szDefTablespaceName,
                           const cCompressObject* oCompressObject) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szPartitioningType != nullptr && szPartitioningType[0] != '\0' && "szPartitioningType");
  assert(szSubpartitioningType != nullptr && szSubpartitioningType[0] != '\0' && "szSubpartitioningType");
  assert(szDefTablespaceName != nullptr && "szDefTablespaceName");
  assert(oCompressObject != nullptr && "oCompressObject");
  tListCtx c{oObj, szPartitioningType, szSubpartitioningType, szDefTablespaceName, oCompressObject};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, &c, rcWritePartition, &n);
  // Without the test on n, a table with no partitions left would get a closing parenthesis that
  // nothing opened.
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptTabPartByQuantity(cAllTabPartitions* oObj, const char* szTableName, const char* szQuantityPrefix) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szQuantityPrefix != nullptr && szQuantityPrefix[0] != '\0' && "szQuantityPrefix");
  // The first eight characters decide the path, so the caller must write "interval" in lower case;
  // any other prefix is treated as a quantity.
  bool bInterval = strncmp(szQuantityPrefix, "interval", 8) == 0;
  // sizeof counts the terminating zero: "partitions 4" has 12 characters and the literal adds 11
  // plus 1, which makes 24 bytes.
  size_t iLead = strlen(szQuantityPrefix) + sizeof " store in (";
  void* pv = nullptr;
  if (rc_t rc = rcAllocCnt(oObj->rBase.oSingleton, iLead, 1, &pv); rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  char* szLead = static_cast<char*>(pv);
  snprintf(szLead, iLead, "%s store in (", szQuantityPrefix);
  tQtyCtx c{&oObj->rBase, szLead, tStoreIn{}, 0, 0};
  rc_t rc = kRcOk;
  if (bInterval) {
    // The partitions the interval made: the target makes them again.
    rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, &c, rcStoreInPartition, nullptr,
                      [](void*, const void* rRow) { return bServerNamed(nullptr, rRow); });
  } else {
    // A count names no partition: all of them or none.
    rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, false, &c, rcCountPartition);
    // The counting pass left the rows in place. With four partitions of which three are named by
    // the server, 3 is not 4, so nothing is taken and the full list can still write all four. A
    // table without rows would pass as 0 equal to 0, hence the first test.
    if (rc == kRcOk && c.iRows != 0 && c.iServerNamed == c.iRows)
      rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, &c, rcStoreInPartition);
  }
  // The interval clause is needed even when no partition was made by it, so the prefix is then
  // written without "store in".
  if (rc == kRcOk && bInterval && c.rStore.iRows == 0)
    rc = rcMetaPrintf(*oObj->rBase.pFp, "%s\r\n", szQuantityPrefix);
  else if (rc == kRcOk)
    rc = rcStoreInEnd(&c.rStore, *oObj->rBase.pFp, szQuantityPrefix);
  // Both are released on success and on failure alike, before rc is looked at.
  vFreeStoreIn(&c.rStore);
  vFreeCnt(oObj->rBase.oSingleton->oMalloc, szLead);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllTabPartitions(cAllTabPartitions** oObj) { vDictDelete(oObj); }
