/*
** cAplddT02: snapshots of parent/child rows and their merge into APLDDT02;
** see cAplddT02.h.
*/
#include "ulx/cAplddT/cAplddT02.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

#include "qmLibs/cBind.h"
#include "qmLibs/cFile.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmGlobals.h"

namespace {

#define COL(f, ind) {offsetof(tAplddT02Row, f), sizeof(tAplddT02Row::f), ind, #f}
#define IND(f) (int32_t) offsetof(tAplddT02Row, f)
const tSnapCol kCols[] = {
    COL(szObjectName, IND(iObjectName)),
    COL(szObjectType, IND(iObjectType)),
    COL(szRObjectName, IND(iRObjectName)),
    COL(szRObjectType, IND(iRObjectType)),
    COL(szStatus, IND(iStatus)),
};
#undef COL
#undef IND
const uint32_t kOrder[] = {0, 1, 2, 3, 4};

const char kKindA[] =
    "select distinct tb.table_name, 'TABLE', rf.r_table_name, rf.r_object_type, rf.status from all_tables tb, ( "
    "select /*+ ordered */ fk.table_name , ak.table_name as r_table_name , 'TABLE' as r_object_type , "
    "decode(fk.status,'ENABLED','VALID','INVALID') as status from APLDDT03 fk , APLDDT03 ak where fk.owner = "
    ":b_src_user and fk.constraint_type = 'R' and ak.constraint_type in ('P', 'U') and ak.owner = fk.r_owner and "
    "ak.constraint_name = fk.r_constraint_name and fk.table_name != ak.table_name ) rf where tb.owner = "
    ":b_src_user and tb.table_name not like 'MLOG$%%' and tb.table_name not like 'SNAP$%%' and tb.table_name not "
    "like 'RUPD$%%' and tb.table_name not like 'USLOG$%%' and tb.table_name not like 'APLDDT__' and rf.table_name "
    "(+) = tb.table_name %s %s %s ";
const char kKindB[] =
    "select distinct t1.object_name, t1.object_type , t2.referenced_name, t2.referenced_type, t1.status from "
    "all_objects t1, ( select t4.name, t4.type, t4.referenced_name, t4.referenced_type from APLDDT04 t4 where "
    "t4.owner = :b_src_user and t4.type in ('FUNCTION','PACKAGE','PACKAGE BODY','PROCEDURE','TYPE','TYPE "
    "BODY')and t4.referenced_owner = t4.owner and t4.referenced_type in ('FUNCTION','PACKAGE','PACKAGE "
    "BODY','PROCEDURE','TYPE','TYPE BODY') and t4.referenced_link_name is null ) t2 where t1.owner  = :b_src_user "
    "and t1.object_type in ('FUNCTION','PACKAGE','PACKAGE BODY','PROCEDURE','TYPE','TYPE BODY') and "
    "t1.object_name not like 'APLDDP__' and t2.name (+) = t1.object_name and t2.type (+) = t1.object_type ";
// format: the parent columns, then the outer-join columns
const char kKindCD[] =
    "select t1.object_name, t1.object_type, %s, t1.status from all_objects t1, ( select distinct "
    "t3.object_name, t3.object_type, t4.referenced_name, t4.referenced_type from all_objects t3 , APLDDT04 t4 "
    "where t3.owner = :b_src_user and t4.owner = t3.owner and t4.name = t3.object_name and t4.type = "
    "t3.object_type and t4.referenced_owner = t3.owner and t4.referenced_type != 'NON-EXISTENT' and "
    "t4.referenced_link_name is null ) t2 where t1.owner  = :b_src_user and t1.object_type not in ( 'TABLE "
    "PARTITION' , 'TABLE SUBPARTITION' , 'INDEX PARTITION' , 'INDEX SUBPARTITION' ) and t1.object_name not like "
    "'APLDDP__' and %s (+) = t1.object_name and %s (+) = t1.object_type ";
const char kKindZ[] =
    "select object_name, object_type, r_object_name, r_object_type, status from APLDDT02 where owner = "
    ":b_src_user and row_type = :b_row_type ";

struct tMergeCtx {
  char szRowType[2];
  char szSrcUser[31];
};

rc_t rcBindRows(cBind* oBind, cAplddSnap* oSide, void* oMergeCtx, bool bInsert) {
  tMergeCtx* oCtx = static_cast<tMergeCtx*>(oMergeCtx);
  rc_t rc = 0;
  tAplddT02Row* r = reinterpret_cast<tAplddT02Row*>(oSide->oChanges->rTable);
  const uint32_t k = sizeof(tAplddT02Row);
  rc = rcBindText(oBind, ":b_src_user", oCtx->szSrcUser, sizeof oCtx->szSrcUser, 0, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_row_type", oCtx->szRowType, sizeof oCtx->szRowType, 0, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_object_name", r->szObjectName, sizeof r->szObjectName, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_object_type", r->szObjectType, sizeof r->szObjectType, k, nullptr);
  if (rc == 0) rc = rcBindText(oBind, ":b_r_object_name", r->szRObjectName, sizeof r->szRObjectName, k, &r->iRObjectName);
  if (rc == 0) rc = rcBindText(oBind, ":b_r_object_type", r->szRObjectType, sizeof r->szRObjectType, k, &r->iRObjectType);
  if (rc == 0 && bInsert) rc = rcBindText(oBind, ":b_status", r->szStatus, sizeof r->szStatus, k, &r->iStatus);
  return rc;
}

const tSnapStatements kStmts = {
    "APLDDT02",
    "親子関係情報を挿入",
    "insert into APLDDT02 ( owner, row_type, object_name, object_type, r_object_name, "
    "r_object_type, status ) values ( :b_src_user, :b_row_type, :b_object_name, :b_object_type, "
    ":b_r_object_name, :b_r_object_type, :b_status ) ",
    "親子関係情報を削除",
    "delete from APLDDT02 where owner = :b_src_user and row_type = :b_row_type and object_name "
    "= :b_object_name and object_type = :b_object_type and ( (r_object_name = :b_r_object_name "
    "and r_object_type = :b_r_object_type) or (r_object_name is null and r_object_type is null) "
    ") ",
    rcBindRows};

rc_t rcPostLhs(cAplddSnap* oSide, void* oCtx) {
  tMergeCtx c = *static_cast<tMergeCtx*>(oCtx);
  // The row type is the kind's one letter.
  c.szRowType[0] = oSide->szKind[0];
  c.szRowType[1] = '\0';
  return rcApplySnapSide(oSide, &kStmts, &c, false);
}
rc_t rcPostRhs(cAplddSnap* oSide, void* oCtx) {
  tMergeCtx c = *static_cast<tMergeCtx*>(oCtx);
  snprintf(c.szRowType, sizeof c.szRowType, "%s", strcmp(oSide->szKind, "A") == 0 ? "1" : "2");
  return rcApplySnapSide(oSide, &kStmts, &c, true);
}

}  // namespace

const tSnapLayout kAplddT02Layout = {sizeof(tAplddT02Row), kCols, 5, kOrder, 5};

rc_t rcDelCircular(std::string& sOut) {
  char szPath[kMaxPath];
  int n = snprintf(szPath, sizeof szPath, "%s%c%s", szGetExeDir(), '/', "DelCircular.sql");
  if (n < 0 || n >= (int)sizeof szPath) {
    rcLongFileName(nullptr, n < 0 ? 0 : static_cast<size_t>(n), kMaxPath - 1, szGetExeDir(), "DelCircular.sql");
    QM_ABEND();
    return kRcLongFileName;
  }
  cFile* oFile = nullptr;
  rc_t rc = rcMakeFileBase(&oFile, szPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0, nullptr, nullptr,
                           65536, 0, 0, nullptr);
  if (rc != 0) {
    vFile(&oFile);
    QM_ABEND();
    return rc;
  }
  char szLine[4096];
  int32_t iGot = 0;
  while ((iGot = iGetsFile(oFile, sizeof szLine, szLine)) > 0) sOut += szLine;
  vFile(&oFile);
  if (iGot < 0) {  // reported by the read
    QM_ABEND();
    return kRcSysCall;
  }
  // the text continues a where clause on one logical line
  for (char& c : sOut)
    if (c == '\r' || c == '\n') c = ' ';
  return 0;
}

rc_t rcAplddT02(cAplddSnap** oNew, cOciSvc* oOciSvc, const char* szSelType, int32_t bExtra) {
  assert(oNew != nullptr && oOciSvc != nullptr && szSelType != nullptr);
  *oNew = nullptr;
  std::vector<char> sql(16384);
  const char* szRowType = nullptr;
  if (strcmp(szSelType, "A") == 0) {
    std::string sExtra;
    if (bExtra) {
      rc_t rc = rcDelCircular(sExtra);
      if (rc != 0) {
        QM_ABEND();
        return rc;
      }
    }
    const char* szMv = strncmp(oOciSvc->szCompat, "0801", 4) >= 0
                           ? "and tb.table_name not in ( select mview_name from all_mviews where owner = "
                             ":b_src_user and build_mode = 'IMMEDIATE' ) and (tb.iot_type = 'IOT' or tb.iot_type "
                             "is null) "
                           : "";
    const char* szDrop = strncmp(oOciSvc->szCompat, "1000", 4) >= 0 ? "and tb.dropped = 'NO' and tb.temporary = 'N' " : "";
    sql.resize(sizeof kKindA + strlen(szMv) + strlen(szDrop) + sExtra.size() + 16);
    snprintf(sql.data(), sql.size(), kKindA, szMv, szDrop, sExtra.c_str());
  } else if (strcmp(szSelType, "B") == 0) {
    snprintf(sql.data(), sql.size(), "%s", kKindB);
  } else if (strcmp(szSelType, "C") == 0) {
    snprintf(sql.data(), sql.size(), kKindCD, "t2.referenced_name, t2.referenced_type", "t2.object_name",
             "t2.object_type");
  } else if (strcmp(szSelType, "D") == 0) {
    snprintf(sql.data(), sql.size(), kKindCD, "t2.object_name, t2.object_type", "t2.referenced_name",
             "t2.referenced_type");
  } else {
    snprintf(sql.data(), sql.size(), "%s", kKindZ);
    szRowType = szSelType;
  }
  rc_t rc = rcAplddSnap(oNew, oOciSvc, &kAplddT02Layout, szSelType, "親子関係情報", 0, sql.data(), szRowType);
  if (rc != 0) QM_ABEND();
  return rc;
}

rc_t rcPushAndPullAplddT02(cAplddSnap* oLhs, cAplddSnap* oRhs) {
  tMergeCtx c{};
  snprintf(c.szSrcUser, sizeof c.szSrcUser, "%s", oLhs->szSrcUser);
  rc_t rc = rcMergeSnap(oLhs, oRhs, rcPostLhs, rcPostRhs, &c);
  if (rc != 0) QM_ABEND();
  return rc;
}

