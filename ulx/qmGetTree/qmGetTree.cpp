/*
** qmGetTree: the reference reports gettblp, gettbln, getplsp and getplsn.
** Each opens its report file (named by FILETBLP, FILETBLN, FILEPLSP or
** FILEPLSN, in the output directory), refreshes the work tables it reads
** (tables: APLDDT01, APLDDT03 and the foreign-key rows of APLDDT02;
** dependencies: APLDDT04 and the dependency rows of APLDDT02), then walks
** APLDDT02 with cTreeGraph through a root and a child statement prepared
** once.
**
** Used by the driver (ulxFuncs.h). Runs on the main thread.
*/
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cBind.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cFileReplace.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmLibs/cPrivsGiven.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmSettings.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/cAplddT/cAplddT02.h"
#include "ulx/cAplddT/cAplddT03.h"
#include "ulx/cAplddT/cAplddT04.h"
#include "ulx/qmGetTree/cTreeGraph.h"
#include "ulx/ulx.h"
#include "ulx/ulxFuncs.h"

namespace {

// Runs the four reports through rcGetTree, which opens the output, refreshes the work tables, sets
// up the statements, starts the walk and commits the file. The walker calls back into rcFetchLevel
// for each level; tTreeStmts holds the statements and the buffers bound to them, so a new parent
// is passed just by writing into a buffer. An interruption is no error here: bGoOn turns false,
// the remaining refreshes and the walk are skipped with result code 0, and the flag must therefore
// be tested again before the commit.
bool bGoOn(cOciSvc* oOciSvc) { return oOciSvc->oSingleton->iContinueFlag.load() == 1; }

// Opens the report named by szVar in the output directory. It is written
// under a temporary name and takes its own name only when complete
// (cFileReplace): a run that fails leaves the earlier report as it was.
rc_t rcFileOpen(const char* szVar, const char* szLabel, cFileReplace** oRep, cFile** oFile, uint64_t* piBytes) {
  const char* szValue = szEnv(szVar);  // an empty name is no name either
  if (szValue == nullptr) {
    fprintf(vEnsureOut(), "%s 環境変数 %s から %s のファイル名が取得できませんでした。\n", "Error -", szVar, szLabel);
    fflush(gOut);
    QM_ABEND();
    return kRcEnvUnset;
  }
  rc_t rc = rcCheckFileNameChars(szVar, szValue);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  char szPath[kMaxPath];
  // snprintf returns the length the whole path needs, so a value of kMaxPath or more means the
  // path was cut and must not be opened.
  int n = snprintf(szPath, sizeof szPath, "%s%c%s", gOutputDir, '/', szValue);
  if (n < 0 || n >= (int)sizeof szPath) {
    rcLongFileName(nullptr, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, gOutputDir, szValue);
    QM_ABEND();
    return kRcLongFileName;
  }
  rc = rcFileReplace(oRep, szPath, kFileReplacePlain, piBytes, 65536, oFile);
  if (rc != 0) {
    QM_ABEND();
    return rc;
  }
  fprintf(vEnsureOut(), "%s を出力中です。%s\n", szLabel, szPath);
  fflush(gOut);
  return 0;
}

rc_t rcRefreshAplddTbl(cOciSvc* o) {
  int32_t iNumTabs = 0;
  rc_t rc = bGoOn(o) ? rcGetAplddt01(o, &iNumTabs) : 0;
  if (rc == 0 && bGoOn(o))
    rc = rcRefreshSnap(
        o, [&](cAplddSnap** p, bool bCur) { return rcAplddT03(p, o, bCur ? "Z" : "B"); }, rcPushAndPullAplddT03);
  // Only whether DEPENDENT is set counts, not its value, and the flag goes only to the snapshot of
  // kind "A"; kind "1" gets 0.
  int32_t bExtra = szEnv("DEPENDENT") != nullptr;
  if (rc == 0 && bGoOn(o))
    rc = rcRefreshSnap(
        o, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, o, bCur ? "1" : "A", bCur ? 0 : bExtra); },
        rcPushAndPullAplddT02);
  if (rc != 0) QM_ABEND();
  return rc;
}

// Both PL/SQL reports use the same root and child queries, so their direction comes only from the
// rows that szKind ("C" or "D") brings into APLDDT02. The refresh must therefore precede the walk:
// rows left by the other report would draw the wrong direction.
rc_t rcRefreshAplddPls(cOciSvc* o, const char* szKind) {
  // may the connected user read SYS.DBA_DEPENDENCIES? (asked, never required)
  int32_t bMayReadDba = 0;
  cPrivsGiven* oPrivs = nullptr;
  rc_t rc = rcPrivsGiven(&oPrivs, o);
  if (rc == 0) rc = rcAddPrivsGiven(oPrivs, "SYS", "DBA_DEPENDENCIES", "SELECT", 0);
  if (rc == 0) rc = rcCheckPrivsGiven(oPrivs, "アクセス権限検査", &bMayReadDba);
  vPrivsGiven(&oPrivs);
  if (rc == 0 && bGoOn(o))
    rc = rcRefreshSnap(
        o, [&](cAplddSnap** p, bool bCur) { return rcAplddT04(p, o, bCur ? "Z" : "A", bMayReadDba); },
        rcPushAndPullAplddT04);
  if (rc == 0 && bGoOn(o))
    rc = rcRefreshSnap(
        o, [&](cAplddSnap** p, bool bCur) { return rcAplddT02(p, o, bCur ? "2" : szKind, 0); },
        rcPushAndPullAplddT02);
  if (rc != 0) QM_ABEND();
  return rc;
}

// The walker's statements: the root and the child query, prepared once.
struct tTreeStmts {
  cOciSvc* oOciSvc;
  cOciStmt* oRoot;
  cOciStmt* oChild;
  // One bind list and one define list serve both statements, so the root and child queries must
  // select the same three columns in the same order.
  cBind* oBind;
  cDefine* oDefine;
  // The statements are bound to these three buffers by address, so the structure must stay in
  // place while they exist.
  char szSrcUser[31];
  char szName[31];
  char szType[31];
};

// The defines were made for the vector's first row, but a level lands behind its ancestors' rows
// and the vector may have moved. This points the three columns at the first row to be filled;
// positions 1 to 3 follow the select list.
rc_t rcChgNodeAddr(void* /*oContainer*/, cDefine* oDefine, void* rFirstRow) {
  tTreeNode* r = static_cast<tTreeNode*>(rFirstRow);
  rc_t rc = rcChgDefineLoc(oDefine, 1, r->szName, &r->iInd[0]);
  if (rc == 0) rc = rcChgDefineLoc(oDefine, 2, r->szType, &r->iInd[1]);
  if (rc == 0) rc = rcChgDefineLoc(oDefine, 3, r->szStatus, &r->iInd[2]);
  return rc;
}

rc_t rcPrepare(tTreeStmts& s, cVector* oNodes, cOciStmt** oStmt, const char* szSql) {
  return rcOciStmtList(oStmt,
                       {.oOciSvc = s.oOciSvc,
                        .oBind = s.oBind,
                        .iSqlType = iPrepareOnly,
                        .oRowVector = oNodes,
                        .oDefine = s.oDefine,
                        .rcChgDefineAddr = rcChgNodeAddr},
                       "%s", szSql);
}

rc_t rcFetchLevel(void* oCtx, uint32_t iDepth, const char* szName, const char* szType, cVector* oNodes) {
  tTreeStmts* s = static_cast<tTreeStmts*>(oCtx);
  (void)oNodes;
  // The prepared child statement reads the parent from these buffers at its next execution,
  // without being bound again.
  snprintf(s->szName, sizeof s->szName, "%s", szName);
  snprintf(s->szType, sizeof s->szType, "%s", szType);
  // Rows before this one belong to the levels above: with 5 rows held and 3 fetched, only indexes
  // 5 to 7 are looked at.
  uint32_t iFrom = oNodes->iNumRows;
  rc_t rc = rcExecAndFetchParsed(iDepth == 0 ? s->oRoot : s->oChild);
  // a null column shows as an empty text
  for (uint32_t i = iFrom; rc == 0 && i < oNodes->iNumRows; i++) {
    tTreeNode* r = reinterpret_cast<tTreeNode*>(oNodes->rTable + (size_t)i * oNodes->iRecSize);
    // Oracle sets the indicator to -1 for a null. A null status becomes an empty text, which the
    // walker draws with the ordinary branch mark, not the "?" one.
    if (r->iInd[0] == -1) r->szName[0] = 0;
    if (r->iInd[1] == -1) r->szType[0] = 0;
    if (r->iInd[2] == -1) r->szStatus[0] = 0;
  }
  return rc;
}

rc_t rcGetTree(cOciSvc* o, const char* szVar, const char* szLabel, bool bTables, const char* szKind,
               const char* szRoot, const char* szChild) {
  assert(o != nullptr);
  cFileReplace* oRep = nullptr;
  cFile* oFile = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = rcFileOpen(szVar, szLabel, &oRep, &oFile, &iBytes);
  if (rc != 0) {
    vFileReplace(&oRep);
    QM_ABEND();
    return rc;
  }
  rc = bTables ? rcRefreshAplddTbl(o) : rcRefreshAplddPls(o, szKind);
  cTreeGraph* oTree = nullptr;
  // Zeroed, so that the cleanup below meets null pointers for whatever was not reached.
  tTreeStmts s{};
  s.oOciSvc = o;
  snprintf(s.szSrcUser, sizeof s.szSrcUser, "%s", o->szSrcUser);
  if (rc == 0) rc = rcTreeGraph(&oTree, kszTreeLabel, oFile, rcFetchLevel, &s);
  if (rc == 0) {
    s.oBind = pNewBind(o);
    if (s.oBind == nullptr) rc = kRcNoMemory;
  }
  if (rc == 0) rc = rcBindText(s.oBind, ":b_src_user", s.szSrcUser, sizeof s.szSrcUser, 0, nullptr);
  if (rc == 0) rc = rcBindText(s.oBind, ":b_object_name", s.szName, sizeof s.szName, 0, nullptr);
  if (rc == 0) rc = rcBindText(s.oBind, ":b_object_type", s.szType, sizeof s.szType, 0, nullptr);
  if (rc == 0) rc = rcDefine(&s.oDefine, o->oOciErr, 0, nullptr, nullptr);
  // The defines need the address of a row, and a new vector may hold no block yet. The row is only
  // reserved, not counted, so the walk still starts with none.
  if (rc == 0 && oTree->oNodes->rTable == nullptr) {
    void* rCur = nullptr;
    rc = rcAddNumBulkNeeded(oTree->oNodes, 1, &rCur);
  }
  if (rc == 0) {
    tTreeNode* r = reinterpret_cast<tTreeNode*>(oTree->oNodes->rTable);
    // The distance from one row to the next, for values and indicators alike, so that a bulk fetch
    // fills consecutive nodes.
    const uint32_t k = sizeof(tTreeNode);
    rc = rcAddDefineFull(s.oDefine, r->szName, sizeof r->szName, SQLT_STR, &r->iInd[0], nullptr, nullptr, k, k, 0, 0,
                         0, 0, 0, 0);
    if (rc == 0)
      rc = rcAddDefineFull(s.oDefine, r->szType, sizeof r->szType, SQLT_STR, &r->iInd[1], nullptr, nullptr, k, k, 0,
                           0, 0, 0, 0, 0);
    if (rc == 0)
      rc = rcAddDefineFull(s.oDefine, r->szStatus, sizeof r->szStatus, SQLT_STR, &r->iInd[2], nullptr, nullptr, k, k,
                           0, 0, 0, 0, 0, 0);
  }
  if (rc == 0) rc = rcPrepare(s, oTree->oNodes, &s.oRoot, szRoot);
  if (rc == 0) rc = rcPrepare(s, oTree->oNodes, &s.oChild, szChild);
  if (rc == 0 && bGoOn(o)) rc = rcExploreNextObj(oTree, 0, 0);
  // The statements go first, then the define and bind lists they use, and last the walker with the
  // vector they fetched into.
  vOciStmt(&s.oChild);
  vOciStmt(&s.oRoot);
  vDefine(&s.oDefine);
  vBind(&s.oBind);
  vTreeGraph(&oTree);
  // An interrupted walk is no complete report: the earlier one stays (the
  // driver reports the interruption).
  if (rc == 0 && bGoOn(o)) rc = rcCommitFileReplace(oRep);
  vFileReplace(&oRep);
  // Added after a failed or interrupted run too; only a failed opening returns earlier.
  o->iOutBytes += (int64_t)iBytes;
  if (rc != 0) QM_ABEND();
  return rc;
}

// The condition on :b_src_user filters no column; it gives this query a bind name that the other
// queries use as well.
const char kTblRoot[] = "select table_name, 'TABLE', 'VALID' from APLDDT01 where :b_src_user = :b_src_user order by 1,2 ";
const char kPlsRoot[] =
    "select object_name, object_type, status from APLDDT02 where owner = :b_src_user and row_type = '2' and "
    "r_object_name is null and r_object_type is null order by 1,2 ";
const char kPlsChild[] =
    "select object_name, object_type, status from APLDDT02 where owner = :b_src_user and row_type = '2' and "
    "r_object_name = :b_object_name and r_object_type = :b_object_type order by 1,2 ";

}  // namespace

// Goes from the r_ columns to the object columns: a row with object EMP and r_object DEPT puts EMP
// below DEPT.
rc_t rcGetTblP(cOciSvc* oOciSvc) {
  return rcGetTree(oOciSvc, "FILETBLP", "表間参照階層図（正展開）", true, nullptr, kTblRoot,
                   "select object_name, object_type, status from APLDDT02 where owner = :b_src_user and row_type = "
                   "'1' and r_object_name = :b_object_name and r_object_type = :b_object_type order by 1,2 ");
}

// The columns change places, so the same row puts DEPT below EMP. The null tests keep out rows
// that would give a child without a name or type.
rc_t rcGetTblN(cOciSvc* oOciSvc) {
  return rcGetTree(oOciSvc, "FILETBLN", "表間参照階層図（逆展開）", true, nullptr, kTblRoot,
                   "select r_object_name, r_object_type, status from APLDDT02 where owner = :b_src_user and row_type "
                   "= '1' and object_name = :b_object_name and object_type = :b_object_type and r_object_name is not "
                   "null and r_object_type is not null order by 1,2 ");
}

rc_t rcGetPlsP(cOciSvc* oOciSvc) {
  return rcGetTree(oOciSvc, "FILEPLSP", "名前付きPL/SQL間参照階層図（正展開）", false, "C", kPlsRoot, kPlsChild);
}

rc_t rcGetPlsN(cOciSvc* oOciSvc) {
  return rcGetTree(oOciSvc, "FILEPLSN", "名前付きPL/SQL間参照階層図（逆展開）", false, "D", kPlsRoot, kPlsChild);
}

