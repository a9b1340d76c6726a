/*
** cUserJobs: the job-queue entries of the schema that no refresh group
** runs (dba_jobs or user_jobs), written as the last section of getmeta's
** script ("Jobs"): per job one anonymous block that submits it again,
**   declare
**     job_no binary_integer;
**   begin
**     dbms_job.submit
**     (  job       => job_no
**     ,  what      => '<what, quotes doubled>'
**     ,  next_date => to_date('<next date>','<date mask>')
**     ,  interval  => '<interval, quotes doubled>' | null
**     );
**     dbms_job.broken(job_no, true);      -- only for a broken job
**   end;
**   /
** A broken job is marked broken again at once, so that the target does not
** start running a job that the source had stopped. The what text is
** written whole, whatever its length; a line of it that SQL*Plus would run
** as a command gets a warning.
**
** Used by the getmeta driver. Ownership: made by rcUserJobs, freed by
** vUserJobs (which adds the per-object bytes to the driver's total); the
** date mask is borrowed (the connection's). Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cUserJobs;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); szDateMask: the mask in which
// the session prints dates (required); bDba non-zero reads dba_jobs and
// dba_refresh, else user_jobs and user_refresh.
rc_t rcUserJobs(cUserJobs** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                const char* szDateMask, int32_t bDba);

// The number of jobs (the banner's "Jobs" count).
uint32_t iUserJobs(const cUserJobs* oObj);

// Every job, in job-number order; stops before the next one once the
// continue flag is clear.
rc_t rcRptUserJobs(cUserJobs* oObj);

void vUserJobs(cUserJobs** oObj);
