/*
** cUserJobs: the jobs of the schema; see cUserJobs.h.
*/
#include "ulx/qmGetMeta/cUserJobs.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "ulx/qmGetMeta/cDictModule.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace {

struct tJobRow {
  char szJob[31];         // "JOB_" and the number in ten digits: sorts as the number
  char szNextDate[51];    // as the session prints dates (DATE_MASK: up to 50 bytes)
  char szBroken[2];       // Y or N
  char szInterval[401];   // 200 bytes with every single quote doubled
  tDictLong rWhat;        // single quotes doubled; last in the select list
};

const tDictCol kCols[] = {
    QM_DICT_COL(tJobRow, szJob, SQLT_STR),      QM_DICT_COL(tJobRow, szNextDate, SQLT_STR),
    QM_DICT_COL(tJobRow, szBroken, SQLT_STR),   QM_DICT_COL(tJobRow, szInterval, SQLT_STR),
    QM_DICT_LONG(tJobRow, rWhat),
};

// The job text, byte by byte: a total order (the job number is unique).
const tDictSpec kSpec = {"rcUserJobs", "ジョブ", sizeof(tJobRow), kCols, 5, iCmpString, 1, nullptr};

}  // namespace

struct cUserJobs {
  cDictModule rBase;
  const char* szDateMask;  // borrowed
};

rc_t rcUserJobs(cUserJobs** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                const char* szDateMask, int32_t bDba) {
  assert(oNew != nullptr && "oNew");
  assert(oOciSvc != nullptr && "oOciSvc");
  assert(pFp != nullptr && "pFp");
  assert(szDateMask != nullptr && "szDateMask");
  rc_t rc = rcDictNew(oNew, &kSpec, oOciSvc, pFp);
  if (rc == kRcOk) {
    vDictTopLevel(&(*oNew)->rBase, piBytes, oMetaDiv);
    (*oNew)->szDateMask = szDateMask;
    const char* szView = bDba != 0 ? "dba" : "user";
    rc = rcDictQuery(&(*oNew)->rBase, nullptr, 0, false,
                     "select 'JOB_' || to_char(job, 'fm0000000000') as job , next_date , broken , "
                     "replace(interval,'''','''''') as interval , replace(what,'''','''''') as what "
                     "from %s_jobs where schema_user = :b_src_user and not exists "
                     "( select null from %s_refresh where job = %s_jobs.job and rowner = schema_user ) ",
                     szView, szView, szView);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

uint32_t iUserJobs(const cUserJobs* oObj) {
  assert(oObj != nullptr && "oObj");
  return iDictRows(&oObj->rBase);
}

namespace {

rc_t rcWriteJob(cDictModule* oObj, void* rRow, uint32_t) {
  const cUserJobs* o = reinterpret_cast<const cUserJobs*>(oObj);
  const tJobRow* r = static_cast<const tJobRow*>(rRow);
  cFile* f = *oObj->pFp;
  const char* szWhat = r->rWhat.iInd == 0 && r->rWhat.szText != nullptr ? r->rWhat.szText : "";
  vWarnClientLines(oObj->oSingleton, szWhat, r->szJob, "処理内容", false);
  rc_t rc = rcMetaPuts(f,
                       "declare\r\n  job_no binary_integer;\r\nbegin\r\n  dbms_job.submit\r\n"
                       "  (  job       => job_no\r\n  ,  what      => '");
  // The text exactly as fetched (its quotes doubled by the query), all of
  // its bytes.
  const int iWhat = r->rWhat.iInd == 0 ? static_cast<int>(r->rWhat.iLen) : 0;
  if (rc == kRcOk && iWhat > 0) rc = rcMetaPrintf(f, "%.*s", iWhat, szWhat);
  const bool bOnce = strcmp(r->szInterval, "null") == 0;
  if (rc == kRcOk)
    rc = rcMetaPrintf(f, "'\r\n  ,  next_date => to_date('%s','%s')\r\n  ,  interval  => %s%s%s\r\n  );\r\n",
                      r->szNextDate, o->szDateMask, bOnce ? "" : "'", r->szInterval, bOnce ? "" : "'");
  if (rc == kRcOk && strcmp(r->szBroken, "Y") == 0) rc = rcMetaPuts(f, "  dbms_job.broken(job_no, true);\r\n");
  if (rc == kRcOk) rc = rcMetaPuts(f, "end;\r\n/\r\n");
  if (rc != kRcOk) QM_ABEND_AS("rcOnRepeatAction");
  return rc;
}

const tDictTopSpec kTop = {"Jobs", "ジョブの定義出力", offsetof(tJobRow, szJob), rcWriteJob, nullptr, nullptr};

}  // namespace

rc_t rcRptUserJobs(cUserJobs* oObj) {
  assert(oObj != nullptr && "oObj");
  rc_t rc = rcDictTopWrite(&oObj->rBase, &kTop);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

void vUserJobs(cUserJobs** oObj) { vDictDelete(oObj); }
