/*
** cAllSubPartitionTemplates: subpartition templates; see
** cAllSubPartitionTemplates.h.
*/
#include "ulx/qmGetMeta/cAllSubPartitionTemplates.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetMeta/cAllTabSubPartitions.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/qmGetMeta/qmPartWriter.h"

namespace {

struct tTemplateRow {
  char szTableName[31];
  char szSubpartitionName[31];
  uint32_t iSubpartitionPosition;
  char szTablespaceName[31];
  int16_t iTablespaceInd;
  tDictLong rHighBound;
};

const tDictCol kCols[] = {
    QM_DICT_COL(tTemplateRow, szTableName, SQLT_STR),
    QM_DICT_COL(tTemplateRow, szSubpartitionName, SQLT_STR),
    QM_DICT_COL(tTemplateRow, iSubpartitionPosition, SQLT_UIN),
    QM_DICT_COL_IND(tTemplateRow, szTablespaceName, SQLT_STR, iTablespaceInd),
    QM_DICT_LONG(tTemplateRow, rHighBound),
};

// Table, then position: a total order.
int iCmpTemplateRow(const void* a, const void* b) {
  const tTemplateRow* l = static_cast<const tTemplateRow*>(a);
  const tTemplateRow* r = static_cast<const tTemplateRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  return l->iSubpartitionPosition < r->iSubpartitionPosition ? -1 : l->iSubpartitionPosition > r->iSubpartitionPosition;
}

rc_t rcRewriteRow(cDictModule* oObj, void* rRow);

const tDictSpec kSpec = {"rcAllSubPartitionTemplates",
                         "SubPartテンプレート属性",
                         sizeof(tTemplateRow),
                         kCols,
                         5,
                         iCmpTemplateRow,
                         0,
                         rcRewriteRow};

}  // namespace

struct cAllSubPartitionTemplates {
  cDictModule rBase;
  cFunctionalReplace* oRules;       // borrowed
  cAllTabSubPartitions* oSubParts;  // borrowed
};

namespace {

rc_t rcRewriteRow(cDictModule* oObj, void* rRow) {
  return rcRewriteBound(reinterpret_cast<cAllSubPartitionTemplates*>(oObj)->oRules,
                        &static_cast<tTemplateRow*>(rRow)->rHighBound);
}

struct tWriteCtx {
  cDictModule* o;
  const char* szSubType;
  tTemplateEntry* aEntries;  // filled as the entries are written
  uint32_t nEntries;
};

rc_t rcCountEntry(void*, void*, uint32_t) { return kRcOk; }

rc_t rcWriteEntry(void* oCtx, void* rRow, uint32_t i) {
  tWriteCtx* c = static_cast<tWriteCtx*>(oCtx);
  const tTemplateRow* r = static_cast<const tTemplateRow*>(rRow);
  cFile* f = *c->o->pFp;
  cOciSvc* s = c->o->oOciSvc;
  rc_t rc = kRcOk;
  if (i == 0) rc = rcMetaPuts(f, "subpartition template\r\n");
  // Template names are the user's: never a comment.
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "%s%ssubpartition %s%s%s ", i == 0 ? "( " : ", ", szColumnIdPrefix(r->iSubpartitionPosition),
                      QM_ENCL(s, r->szSubpartitionName));
  if (rc == kRcOk) rc = rcPartBoundClause(f, c->szSubType, &r->rHighBound);
  if (rc == kRcOk && r->iTablespaceInd == 0 && r->szTablespaceName[0] != '\0')
    rc = rcMetaPrintf(f, "tablespace %s%s%s", QM_ENCL(s, r->szTablespaceName));
  if (rc == kRcOk) rc = rcMetaPuts(f, "\r\n");
  if (rc == kRcOk && i < c->nEntries) {
    bool bBound = r->rHighBound.iInd == 0 && r->rHighBound.szText != nullptr;
    c->aEntries[i] =
        tTemplateEntry{r->szSubpartitionName, r->iSubpartitionPosition, bBound ? r->rHighBound.szText : nullptr,
                       r->iTablespaceInd == 0 ? r->szTablespaceName : nullptr};
  }
  return rc;
}

}  // namespace

rc_t rcAllSubPartitionTemplates(cAllSubPartitionTemplates** oNew, cOciSvc* oOciSvc, cFile** pFp,
                                cFunctionalReplace* oFunctionalReplace, cAllTabSubPartitions* oAllTabSubPartitions) {
  assert(oFunctionalReplace != nullptr && "oFunctionalReplace");
  assert(oAllTabSubPartitions != nullptr && "oAllTabSubPartitions");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    (*oNew)->oRules = oFunctionalReplace;
    (*oNew)->oSubParts = oAllTabSubPartitions;
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select spt.table_name , spt.subpartition_name , spt.subpartition_position , "
                     "spt.tablespace_name , spt.high_bound from all_subpartition_templates spt where spt.user_name = "
                     ":b_src_user ");
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcRptAllSubPartitionTemplates(cAllSubPartitionTemplates* oObj, const char* szTableName,
                                   const char* szSubpartitioningType, uint32_t iNumRuns) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  assert(szSubpartitioningType != nullptr && szSubpartitioningType[0] != '\0' && "szSubpartitioningType");
  (void)iNumRuns;
  tWriteCtx c{&oObj->rBase, szSubpartitioningType, nullptr, 0};
  // The entries are counted first: the sweep gets them all at once.
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, false, &c, rcCountEntry, &c.nEntries);
  if (rc == kRcOk && c.nEntries != 0) {
    void* pv = nullptr;
    rc = rcAllocCnt(oObj->rBase.oSingleton, c.nEntries, sizeof(tTemplateEntry), &pv);
    c.aEntries = static_cast<tTemplateEntry*>(pv);
  }
  uint32_t n = 0;
  if (rc == kRcOk && c.nEntries != 0)
    rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, &c, rcWriteEntry, &n);
  if (rc == kRcOk && n != 0) rc = rcMetaPuts(*oObj->rBase.pFp, ")\r\n");
  if (rc == kRcOk && n != 0) rc = rcDropTemplateSubPartitions(oObj->oSubParts, szTableName, c.aEntries, n, nullptr);
  vFreeCnt(oObj->rBase.oSingleton->oMalloc, c.aEntries);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllSubPartitionTemplates(cAllSubPartitionTemplates** oObj) { vDictDelete(oObj); }
