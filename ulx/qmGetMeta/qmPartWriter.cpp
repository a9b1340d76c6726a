/*
** qmPartWriter: the clauses shared by the partition writers; see
** qmPartWriter.h.
*/
#include "ulx/qmGetMeta/qmPartWriter.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cFunctionalReplace.h"
#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

// Turns partition rows read from the dictionary into pieces of DDL text, and finds the partitions
// whose subpartition rows can be handled together. The clause writers append to the caller's file
// and return a result code. A tablespace list keeps its state in tStoreIn from the first row until
// rcStoreInEnd or vFreeStoreIn. Whole partitions take two passes over one key: rcWholePartitions
// collects names without removing rows, then rcTakeWholePartitions hands over and removes the rows
// of those names.
int iRowOfObject(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const char*>(rRow));
}

// The table or index name decides first and the partition name only breaks a tie, so rows are
// ordered by that pair.
int iRowOfObjectPartition(const void* rKey, const void* rRow) {
  const tObjectPartKey* k = static_cast<const tObjectPartKey*>(rKey);
  const char* r = static_cast<const char*>(rRow);
  if (int d = strcmp(k->szName, r)) return d;
  return strcmp(k->szPartitionName, r + kPartNameOff);
}

rc_t rcRewriteBound(cFunctionalReplace* oRules, tDictLong* rBound) {
  assert(oRules != nullptr && "oRules");
  assert(rBound != nullptr && "rBound");
  if (rBound->iInd != 0 || rBound->szText == nullptr) return kRcOk;
  char* szNew = nullptr;
  uint32_t iNewLen = 0;
  rc_t rc = rcConvertItems(oRules, rBound->szText, rBound->iLen, &szNew, &iNewLen);
  if (rc != kRcOk) {
    QM_ABEND();
    return rc;
  }
  // The old text is freed only once the new one exists, so a failed conversion leaves the bound as
  // it was. It must come from malloc, and the new buffer now belongs to rBound.
  free(rBound->szText);
  rBound->szText = szNew;
  rBound->iLen = iNewLen;
  return kRcOk;
}

rc_t rcPartNameClause(cFile* oFile, cOciSvc* oOciSvc, const char* szName, const char* szGenerated) {
  if (strcmp(szGenerated, "N") != 0) return rcMetaPrintf(oFile, "/* %s */ ", szName);
  return rcMetaPrintf(oFile, "%s%s%s ", QM_ENCL(oOciSvc, szName));
}

rc_t rcPartBoundClause(cFile* oFile, const char* szType, const tDictLong* rBound) {
  if (rBound->iInd != 0 || rBound->szText == nullptr) return kRcOk;
  bool bRange = strcmp(szType, "RANGE") == 0;
  uint32_t iShort = bRange ? 35 : 45;
  const char* szWords = bRange ? "values less than" : "values";
  int n = static_cast<int>(rBound->iLen);
  // A RANGE bound of 35 bytes stays on the line and one of 36 gets its own; for other types the
  // step is from 45 to 46. The precision n limits the output to iLen bytes.
  if (rBound->iLen <= iShort) return rcMetaPrintf(oFile, "%s (%.*s) ", szWords, n, rBound->szText);
  return rcMetaPrintf(oFile, "%s (\r\n    %.*s\r\n  ) ", szWords, n, rBound->szText);
}

rc_t rcStoreInRow(tStoreIn* rStore, cFile* oFile, cOciSvc* oOciSvc, const char* szLead, const char* szTablespace,
                  int16_t iTablespaceInd) {
  // Counted before the early return, because rcStoreInEnd must know that rows were taken even when
  // none had a tablespace.
  rStore->iRows++;
  // A row without a tablespace names none: no empty name in the list.
  if (iTablespaceInd != 0 || szTablespace[0] == '\0' || bHasObjectName(rStore->oNames, szTablespace)) return kRcOk;
  // Read before the name is added: afterwards the list is no longer empty and szLead would never
  // be written.
  bool bFirst = rStore->oNames == nullptr;
  rc_t rc = rcIsObjectName(&rStore->oNames, szTablespace);
  if (rc == kRcOk) rc = rcMetaPrintf(oFile, "%s%s%s%s", bFirst ? szLead : ", ", QM_ENCL(oOciSvc, szTablespace));
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcStoreInEnd(tStoreIn* rStore, cFile* oFile, const char* szAlone) {
  rc_t rc = kRcOk;
  if (rStore->oNames != nullptr)
    rc = rcMetaPuts(oFile, ")\r\n");
  else if (rStore->iRows != 0 && szAlone[0] != '\0')
    rc = rcMetaPrintf(oFile, "%s\r\n", szAlone);
  vFreeObjectNames(&rStore->oNames);
  rStore->iRows = 0;
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vFreeStoreIn(tStoreIn* rStore) {
  vFreeObjectNames(&rStore->oNames);
  rStore->iRows = 0;
}

rc_t rcPartStorageClause(cFile* oFile, cOciSvc* oOciSvc, const tPartStorage* r) {
  bool bAny = false;
  rc_t rc = kRcOk;
  // Each item opens the clause when it is the first.
  auto lead = [&]() -> const char* {
    const char* sz = bAny ? "" : "  storage (";
    bAny = true;
    return sz;
  };
  // Held in 64 bits so that the product cannot wrap: 8 blocks of 8192 bytes give 65536, but 524288
  // blocks already give 4294967296, one more than 32 bits hold.
  const uint64_t iBlock = oOciSvc->iDbBlockSize;
  if (rc == kRcOk && r->iInitialExtent != 0)
    rc = rcMetaPrintf(oFile, "%sinitial %s ", lead(), szExactSize(r->iInitialExtent * iBlock));
  if (rc == kRcOk && r->iNextExtent != 0)
    rc = rcMetaPrintf(oFile, "%snext %s ", lead(), szExactSize(r->iNextExtent * iBlock));
  if (rc == kRcOk && r->iMinExtents != 0) rc = rcMetaPrintf(oFile, "%sminextents %u ", lead(), r->iMinExtents);
  if (rc == kRcOk && r->iMaxExtents != 0) {
    if (r->iMaxExtents >= 2147483645u)
      rc = rcMetaPrintf(oFile, "%smaxextents unlimited \r\n  ", lead());
    else
      rc = rcMetaPrintf(oFile, "%smaxextents %u \r\n  ", lead(), r->iMaxExtents);
  }
  if (rc == kRcOk && r->iPctIncrease != 0) rc = rcMetaPrintf(oFile, "%spctincrease %u ", lead(), r->iPctIncrease);
  if (rc == kRcOk && r->iFreelistsInd == 0 && r->iFreelists != 0)
    rc = rcMetaPrintf(oFile, "%sfreelists %u ", lead(), r->iFreelists);
  if (rc == kRcOk && r->iFreelistGroupsInd == 0 && r->iFreelistGroups != 0)
    rc = rcMetaPrintf(oFile, "%sfreelist groups %u ", lead(), r->iFreelistGroups);
  if (rc == kRcOk && r->iBufferPoolInd == 0 && r->szBufferPool[0] != '\0')
    rc = rcMetaPrintf(oFile, "%sbuffer_pool %s", lead(), r->szBufferPool);
  if (rc == kRcOk && bAny) rc = rcMetaPuts(oFile, ") ");
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

struct tWholeScan {
  tPartEntryTest bEntry;
  void* oCtx;
  uint32_t iCount;
  tObjectName** poNames;
  const char* szCur;  // the partition being looked at, or null
  uint32_t j;
  bool bAll;
};

// The partition just looked at qualifies when all its rows passed.
rc_t rcEndOfPartition(tWholeScan* w) {
  // With iCount 4, a partition of three passing rows is left out. Before the first row szCur is
  // null and nothing is recorded.
  rc_t rc = kRcOk;
  if (w->szCur != nullptr && w->bAll && (w->iCount == 0 || w->j == w->iCount))
    rc = rcIsObjectName(w->poNames, w->szCur);
  w->szCur = nullptr;
  return rc;
}

rc_t rcScanRow(void* oCtx, void* rRow, uint32_t) {
  tWholeScan* w = static_cast<tWholeScan*>(oCtx);
  const char* szPart = static_cast<const char*>(rRow) + kPartNameOff;
  rc_t rc = kRcOk;
  // A change of name ends a partition, so its rows must be adjacent; split into two runs, it would
  // be judged twice, each time on a part.
  if (w->szCur == nullptr || strcmp(w->szCur, szPart) != 0) {
    rc = rcEndOfPartition(w);
    // Points into the row itself, so the row must stay in place until its partition is ended.
    w->szCur = szPart;
    w->j = 0;
    w->bAll = true;
  }
  // After one failure bEntry is not asked again for this partition, while j goes on counting.
  if (w->bAll && !w->bEntry(w->oCtx, rRow, w->j)) w->bAll = false;
  w->j++;
  return rc;
}

struct tWholeTake {
  const tObjectName* oNames;
  void* oCtx;
  tRepeatAction rcOnRow;
};

bool bInNames(void* oCtx, const void* rRow) {
  const tWholeTake* t = static_cast<const tWholeTake*>(oCtx);
  return bHasObjectName(t->oNames, static_cast<const char*>(rRow) + kPartNameOff);
}

rc_t rcTakeRow(void* oCtx, void* rRow, uint32_t i) {
  const tWholeTake* t = static_cast<const tWholeTake*>(oCtx);
  return t->rcOnRow(t->oCtx, rRow, i);
}

}  // namespace

rc_t rcWholePartitions(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, tPartEntryTest bEntry, void* oCtx,
                       uint32_t iCount, tObjectName** poNames) {
  tWholeScan w{bEntry, oCtx, iCount, poNames, nullptr, 0, false};
  rc_t rc = rcDictKeyRun(oObj, rKey, iKeyTest, false, &w, rcScanRow);
  // No later row ends the last partition, so it is judged here.
  if (rc == kRcOk) rc = rcEndOfPartition(&w);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcTakeWholePartitions(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, const tObjectName* oNames,
                           void* oCtx, tRepeatAction rcOnRow, uint32_t* piRows) {
  if (piRows != nullptr) *piRows = 0;
  if (oNames == nullptr) return kRcOk;
  tWholeTake t{oNames, oCtx, rcOnRow};
  rc_t rc = rcDictKeyRun(oObj, rKey, iKeyTest, true, &t, rcTakeRow, piRows, bInNames);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// The prefix SYS_P matches SYS_P21 but not SYS_SUBP21, which differs at the fifth character; an
// empty prefix matches every name.
bool bNamedBy(const char* szName, const char* szPrefix) { return strncmp(szName, szPrefix, strlen(szPrefix)) == 0; }
