/*
** cAllTabPrivs: the object grants of the schema; see cAllTabPrivs.h.
*/
#include "ulx/qmGetMeta/cAllTabPrivs.h"

#include <cassert>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

// Loads the grants on the schema's objects and writes them as "grant" statements, one object name
// and one kind of object per call. Rows are sorted by name and then kind, so a lookup by name
// finds them together and a filter narrows the run to the first kind still there. Rows written are
// taken out, so a second call with the same name moves on to its next kind.
struct tPrivRow {
  // Comes from the decode in QM_PRIV_TYPE_IDX; kinds not listed there share 10 and sort last under
  // a name.
  int32_t iTypeIdx;
  char szTableName[31];
  char szPrivilege[41];
  char szGrantee[31];
  char szGrantable[4];
};

// Follows the select list that QM_PRIV_TYPE_IDX gives to both queries.
const tDictCol kCols[] = {
    QM_DICT_COL(tPrivRow, iTypeIdx, SQLT_INT),      QM_DICT_COL(tPrivRow, szTableName, SQLT_STR),
    QM_DICT_COL(tPrivRow, szPrivilege, SQLT_STR),   QM_DICT_COL(tPrivRow, szGrantee, SQLT_STR),
    QM_DICT_COL(tPrivRow, szGrantable, SQLT_STR),
};

// Object name, kind, privilege, grantee: a total order. The name leads so
// that one object's grants are found by halving; the writer takes one kind
// per call.
int iCmpTabPrivs(const void* a, const void* b) {
  const tPrivRow* l = static_cast<const tPrivRow*>(a);
  const tPrivRow* r = static_cast<const tPrivRow*>(b);
  if (int d = strcmp(l->szTableName, r->szTableName)) return d;
  if (l->iTypeIdx != r->iTypeIdx) return l->iTypeIdx < r->iTypeIdx ? -1 : 1;
  if (int d = strcmp(l->szPrivilege, r->szPrivilege)) return d;
  return strcmp(l->szGrantee, r->szGrantee);
}

// Looks at the name alone, the leading sort key; the kind is left to bOfRunType.
int iRowOfObject(const void* rKey, const void* rRow) {
  return strcmp(static_cast<const char*>(rKey), static_cast<const tPrivRow*>(rRow)->szTableName);
}

const tDictSpec kSpec = {"rcAllTabPrivs", "オブジェクト権限", sizeof(tPrivRow), kCols, 5, iCmpTabPrivs, 0, nullptr};

#define QM_PRIV_TYPE_IDX                                                                                    \
  "select decode ( ao.object_type , 'SEQUENCE', 2 , 'TABLE', 4 , 'MATERIALIZED VIEW', 5 , 'VIEW', 6 , " \
  "'TYPE', 7 , 'PACKAGE', 8 , 'SYNONYM', 9 , 10 ) as type_idx , atp.table_name , atp.privilege , "      \
  "atp.grantee , atp.grantable "
// The join goes by name, so a package would otherwise match its body as well and its grants would
// appear a second time under kind 10.
#define QM_PRIV_KINDS                                                                             \
  "and ao.object_name = atp.table_name and ao.object_type not in ( 'PACKAGE BODY' , 'TYPE BODY' , " \
  "'TABLE PARTITION' , 'TABLE SUBPARTITION' , 'TRIGGER' ) "

// The two queries differ in the view and in its schema column: owner here, table_schema in
// all_tab_privs.
const char kDbaSql[] = QM_PRIV_TYPE_IDX
    "from dba_tab_privs atp , all_objects ao where atp.owner = :b_src_user and ao.owner = atp.owner " QM_PRIV_KINDS;
const char kAllSql[] = QM_PRIV_TYPE_IDX
    "from all_tab_privs atp , all_objects ao where atp.table_schema = :b_src_user "
    "and ao.owner = atp.table_schema " QM_PRIV_KINDS;

}  // namespace

struct cAllTabPrivs {
  cDictModule rBase;
  int32_t iRunType;  // the kind the running writer takes, -1 before its first row
};

rc_t rcAllTabPrivs(cAllTabPrivs** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t iDbaPrivs) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  // The session must be able to read dba_tab_privs when iDbaPrivs is not zero. The query goes in
  // as an argument of "%s", so its text is not read as a format.
  if (rc == kRcOk) rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false, "%s", iDbaPrivs != 0 ? kDbaSql : kAllSql);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

namespace {

// The rows of the first kind left under the name.
bool bOfRunType(void* oCtx, const void* rRow) {
  cAllTabPrivs* o = static_cast<cAllTabPrivs*>(oCtx);
  const tPrivRow* r = static_cast<const tPrivRow*>(rRow);
  // The first row offered fixes the kind. If a table (4) and a materialized view (5) share a name,
  // the first call takes the rows of 4 and the next those of 5.
  if (o->iRunType < 0) o->iRunType = r->iTypeIdx;
  return r->iTypeIdx == o->iRunType;
}

rc_t rcWriteGrant(void* oCtx, void* rRow, uint32_t) {
  cAllTabPrivs* o = static_cast<cAllTabPrivs*>(oCtx);
  cOciSvc* svc = o->rBase.oOciSvc;
  const tPrivRow* r = static_cast<const tPrivRow*>(rRow);
  // The privilege is written bare, while object and grantee each fill three places through
  // QM_ENCL.
  rc_t rc = rcMetaPrintf(*o->rBase.pFp, "grant %s on %s%s%s to %s%s%s%s;\r\n", r->szPrivilege,
                         QM_ENCL(svc, r->szTableName), QM_ENCL(svc, r->szGrantee),
                         strcmp(r->szGrantable, "YES") == 0 ? " with grant option" : "");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

}  // namespace

rc_t rcRptAllTabPrivs(cAllTabPrivs* oObj, const char* szTableName) {
  assert(oObj != nullptr && "oObj");
  assert(szTableName != nullptr && szTableName[0] != '\0' && "szTableName");
  // Must be reset before each run: a 4 left from a table would make the filter refuse the rows of
  // a sequence, which have 2.
  oObj->iRunType = -1;
  rc_t rc = rcDictKeyRun(&oObj->rBase, szTableName, iRowOfObject, true, oObj, rcWriteGrant, nullptr, bOfRunType);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vAllTabPrivs(cAllTabPrivs** oObj) { vDictDelete(oObj); }
