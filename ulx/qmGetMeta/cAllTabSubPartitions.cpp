/*
** cAllTabSubPartitions: table subpartitions; see cAllTabSubPartitions.h.
*/
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cCompressObject.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

// Loads the table subpartitions of one schema into sorted rows and hands them out to three
// competing consumers. The list writer prints the rows of one partition, the short form folds
// server-named ones into a "store in" clause, and the template sweep removes rows without
// printing. Each consumer takes the rows it handles, so the order of calls decides the output:
// sweep and short form have to run before the per-partition lists. The latter two first choose
// whole partitions and then take their rows in a second pass.
struct tSubRow {
  char szTableName[31];
  char szPartitionName[31];
  char szSubpartitionName[31];
  uint32_t iSubpartitionPosition;
  char szTablespaceName[31];
  int16_t iTablespaceInd;
  char szGenerated[2];
  char szCompression[9];
  char szCompressFor[19];
  int16_t iCompressForInd;
  tDictLong rHighValue;
};

// The entries stand in the order of the select list in rcAllTabSubPartitions, and their number is
// repeated as 9 in kSpec; a new column has to be added in all three places.
const tDictCol kCols[] = {
    QM_DICT_COL(tSubRow, szTableName, SQLT_STR),
    QM_DICT_COL(tSubRow, szPartitionName, SQLT_STR),
    QM_DICT_COL(tSubRow, szSubpartitionName, SQLT_STR),
    QM_DICT_COL(tSubRow, iSubpartitionPosition, SQLT_UIN),
    QM_DICT_COL_IND(tSubRow, szTablespaceName, SQLT_STR, iTablespaceInd),
    QM_DICT_COL(tSubRow, szGenerated, SQLT_STR),
    QM_DICT_COL(tSubRow, szCompression, SQLT_STR),
    QM_DICT_COL_IND(tSubRow, szCompressFor, SQLT_STR, iCompressForInd),
    QM_DICT_LONG(tSubRow, rHighValue),
};

// Table, partition, position: a total order.
int iCmpSubRow(const void* a, const void* b) {
  const tSubRow* l = static_cast<const tSubRow*>(a);
  const tSubRow* r = static_cast<const tSubRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  if (int d = strcmp(l->szPartitionName, r->szPartitionName)) return d;
  // Compared rather than subtracted, because 1 - 2 wraps around in uint32_t. Positions 1 and 2
  // give -1, 2 and 1 give 1, equal ones 0.
  return l->iSubpartitionPosition < r->iSubpartitionPosition ? -1 : l->iSubpartitionPosition > r->iSubpartitionPosition;
}

// Declared ahead because kSpec needs its address, while its body needs the complete
// cAllTabSubPartitions, which is defined further down.
rc_t rcRewriteRow(cDictModule* oObj, void* rRow);

const tDictSpec kSpec = {
    "rcAllTabSubPartitions", "表サブパーティション属性", sizeof(tSubRow), kCols, 9, iCmpSubRow, 0, rcRewriteRow};

// Holds the partition name at byte 31, right behind szTableName[31]. Inserting or widening a field
// before it stops the build here.
static_assert(offsetof(tSubRow, szPartitionName) == kPartNameOff, "the partition's name follows the table");

}  // namespace

struct cAllTabSubPartitions {
  // Has to stay the first member: rcRewriteRow casts the cDictModule pointer it receives back to
  // cAllTabSubPartitions.
  cDictModule rBase;
  cFunctionalReplace* oRules;    // borrowed
  cUserSegments* oUserSegments;  // borrowed, not read
};

namespace {

rc_t rcRewriteRow(cDictModule* oObj, void* rRow) {
  return rcRewriteBound(reinterpret_cast<cAllTabSubPartitions*>(oObj)->oRules,
                        &static_cast<tSubRow*>(rRow)->rHighValue);
}

// The subpartition list of one partition.
struct tListCtx {
  cDictModule* o;
  const char* szSubType;
  const char* szDefTablespace;
  const cCompressObject* oCompress;
};

// Writes one line of the list. Row 0 of the run opens the parenthesis and later rows start with a
// comma; the closing one is left to rcRptAllTabSubPartitions. After a failure the remaining steps
// are skipped and the first error code is returned.
rc_t rcWriteSubpartition(void* oCtx, void* rRow, uint32_t i) {
  const tListCtx* c = static_cast<const tListCtx*>(oCtx);
  const tSubRow* r = static_cast<const tSubRow*>(rRow);
  cFile* f = *c->o->pFp;
  cOciSvc* s = c->o->oOciSvc;
  // Null until the row's compression is built, because the single exit below releases it on the
  // failure paths too.
  cCompressObject* oMine = nullptr;
  rc_t rc = rcMetaPrintf(f, "  %s%ssubpartition ", i == 0 ? "( " : ", ", szColumnIdPrefix(r->iSubpartitionPosition));
  if (rc == kRcOk) rc = rcPartNameClause(f, s, r->szSubpartitionName, r->szGenerated);
  if (rc == kRcOk) rc = rcPartBoundClause(f, c->szSubType, &r->rHighValue);
  // Indicator 0 means the column is not null. With the partition in USERS, a subpartition in USERS
  // gets no clause and one in DATA2 gets its own.
  if (rc == kRcOk && r->iTablespaceInd == 0 && strcmp(r->szTablespaceName, c->szDefTablespace) != 0)
    rc = rcMetaPrintf(f, "tablespace %s%s%s ", QM_ENCL(s, r->szTablespaceName));
  if (rc == kRcOk) rc = rcCompressObject(&oMine, r->szCompression, r->szCompressFor, r->iCompressForInd);
  if (rc == kRcOk && iCmpCompressObject(oMine, c->oCompress) != 0) rc = rcMetaPuts(f, oMine->szClause);
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  vCompressObject(&oMine);
  return rc;
}

// The short form: one row taken.
struct tQtyCtx {
  cDictModule* o;
  tStoreIn rStore;
  // The longest lead, with the count 4294967295, takes 35 characters and the terminator, so 64
  // bytes are enough.
  char szLead[64];
};
rc_t rcStoreInSubpartition(void* oCtx, void* rRow, uint32_t) {
  tQtyCtx* c = static_cast<tQtyCtx*>(oCtx);
  const tSubRow* r = static_cast<const tSubRow*>(rRow);
  return rcStoreInRow(&c->rStore, *c->o->pFp, c->o->oOciSvc, c->szLead, r->szTablespaceName, r->iTablespaceInd);
}
bool bServerNamed(void*, const void* rRow, uint32_t) {
  return bNamedBy(static_cast<const tSubRow*>(rRow)->szSubpartitionName, "SYS_SUBP");
}

// The template sweep: the j-th subpartition of a partition against entry j.
struct tSweepCtx {
  const tTemplateEntry* aEntries;
  uint32_t nEntries;
};
bool bSameText(const char* a, const tDictLong& b) {
  // A non-zero indicator or a missing text counts as null. Null equals null but never a text, so
  // this line settles the cases in which either side is null.
  if (a == nullptr || b.iInd != 0 || b.szText == nullptr) return a == nullptr && (b.iInd != 0 || b.szText == nullptr);
  return strcmp(a, b.szText) == 0;
}
// Compares row j of a partition with entry j, so the entries must come in ascending position like
// the rows. For partition P1 and entry S1 at position 1, the row must be named P1_S1 and stand at
// position 1.
bool bMadeByTemplate(void* oCtx, const void* rRow, uint32_t j) {
  const tSweepCtx* c = static_cast<const tSweepCtx*>(oCtx);
  const tSubRow* r = static_cast<const tSubRow*>(rRow);
  if (j >= c->nEntries) return false;
  const tTemplateEntry& e = c->aEntries[j];
  size_t n = strlen(r->szPartitionName);
  if (r->iSubpartitionPosition != e.iPosition) return false;
  // The order of the tests keeps the reads inside the name: a match over n characters makes index
  // n at most the terminator, and n + 1 is read only after '_' was found there.
  if (strncmp(r->szSubpartitionName, r->szPartitionName, n) != 0 || r->szSubpartitionName[n] != '_' ||
      strcmp(r->szSubpartitionName + n + 1, e.szName) != 0)
    return false;
  if (!bSameText(e.szBound, r->rHighValue)) return false;
  // An entry without a tablespace accepts whatever the row has; one that names a tablespace also
  // rejects a row whose tablespace is null.
  return e.szTablespace == nullptr || (r->iTablespaceInd == 0 && strcmp(e.szTablespace, r->szTablespaceName) == 0);
}
// Writes nothing, since taking the rows out is the whole purpose of the sweep.
rc_t rcSweepRow(void*, void*, uint32_t) { return kRcOk; }

}  // namespace

rc_t rcAllTabSubPartitions(cAllTabSubPartitions** oNew, cOciSvc* oOciSvc, cFile** pFp,
                           cFunctionalReplace* oFunctionalReplace, cUserSegments* oUserSegments) {
  assert(oFunctionalReplace != nullptr && "oFunctionalReplace");
  // The object comes first and the query later, because the row hook reads oRules, which must be
  // stored before rows are rewritten.
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oRules = oFunctionalReplace;
    (*oNew)->oUserSegments = oUserSegments;
    // Columns that the compatibility level lacks are replaced by literals, so the select list
    // keeps its nine columns for kCols at each level.
    bool b0902 = iCmpCompat(oOciSvc, "0902", 4) >= 0;
    // Before 9.2 the view has no bound; hash subpartitions have none anyway.
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select tp.table_name , tp.partition_name , tp.subpartition_name , tp.subpartition_position , "
                     "tp.tablespace_name , ao.generated , %s , %s , %s from all_tab_subpartitions tp , all_objects ao "
                     "where tp.table_owner = :b_src_user and ao.owner = tp.table_owner and ao.object_name = "
                     "tp.table_name and ao.subobject_name = tp.subpartition_name and ao.object_type = 'TABLE "
                     "SUBPARTITION' ",
                     b0902 ? "tp.compression" : "'DISABLED' as compression",
                     iCmpCompat(oOciSvc, "1101", 4) >= 0 ? "tp.compress_for" : "null as compress_for",
                     b0902 ? "tp.high_value" : "null as high_value");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllTabSubPartitions(cAllTabSubPartitions* oObj, const char* szTableName, const char* szPartitionName,
                              const char* szSubpartitioningType, const char* szDefTablespaceName,
                              const cCompressObject* oCompressObject) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szPartitionName != nullptr && szPartitionName[0] != '\0' && "szPartitionName");
  assert(szSubpartitioningType != nullptr && szSubpartitioningType[0] != '\0' && "szSubpartitioningType");
  assert(szDefTablespaceName != nullptr && "szDefTablespaceName");
  assert(oCompressObject != nullptr && "oCompressObject");
  // Table and partition are the leading sort fields of iCmpSubRow, so the rows for this key lie
  // next to each other, in position order.
  tObjectPartKey rKey{szTableName, szPartitionName};
  tListCtx c{&oObj->rBase, szSubpartitioningType, szDefTablespaceName, oCompressObject};
  uint32_t n = 0;
  rc_t rc = rcDictKeyRun(&oObj->rBase, &rKey, iRowOfObjectPartition, true, &c, rcWriteSubpartition, &n);
  // With no rows left n stays 0 and no "( " was written, so the closing parenthesis must be left
  // out as well.
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, "  )\r\n");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptTabSubPartByQuantity(cAllTabSubPartitions* oObj, const char* szTableName, uint32_t iNumRuns,
                               uint32_t iSubPartitionCount) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  (void)iNumRuns;
  if (iSubPartitionCount == 0) return kRcOk;  // no count to write
  tObjectName* oParts = nullptr;
  tQtyCtx c{&oObj->rBase, tStoreIn{}, {}};
  snprintf(c.szLead, sizeof c.szLead, "subpartitions %u store in (", iSubPartitionCount);
  char szAlone[32];
  snprintf(szAlone, sizeof szAlone, "subpartitions %u", iSubPartitionCount);
  // Partitions are chosen before a row is taken, as one row cannot tell whether its partition
  // qualifies. With a count of 4, four SYS_SUBP names qualify, while three, or four with one
  // user-given name, do not.
  rc_t rc =
      rcWholePartitions(&oObj->rBase, szTableName, iRowOfObject, bServerNamed, nullptr, iSubPartitionCount, &oParts);
  if (rc == kRcOk)
    rc = rcTakeWholePartitions(&oObj->rBase, szTableName, iRowOfObject, oParts, &c, rcStoreInSubpartition, nullptr);
  // The clause is finished only after a successful pass; after a failure the collected tablespaces
  // are just released.
  if (rc == kRcOk)
    rc = rcStoreInEnd(&c.rStore, *oObj->rBase.pFp, szAlone);
  else
    vFreeStoreIn(&c.rStore);
  vFreeObjectNames(&oParts);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcDropTemplateSubPartitions(cAllTabSubPartitions* oObj, const char* szTableName, const tTemplateEntry* aEntries,
                                 uint32_t nEntries, uint32_t* piCount) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert((aEntries != nullptr || nEntries == 0) && "aEntries");
  // Cleared before the early return, so the caller reads 0 when there is no template.
  if (piCount != nullptr) *piCount = 0;
  if (nEntries == 0) return kRcOk;
  tSweepCtx c{aEntries, nEntries};
  tObjectName* oParts = nullptr;
  // bMadeByTemplate rejects surplus and differing rows; passing nEntries as the required count
  // also rules out partitions with too few.
  rc_t rc = rcWholePartitions(&oObj->rBase, szTableName, iRowOfObject, bMadeByTemplate, &c, nEntries, &oParts);
  if (rc == kRcOk)
    rc = rcTakeWholePartitions(&oObj->rBase, szTableName, iRowOfObject, oParts, nullptr, rcSweepRow, piCount);
  vFreeObjectNames(&oParts);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllTabSubPartitions(cAllTabSubPartitions** oObj) { vDictDelete(oObj); }
