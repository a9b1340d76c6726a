/*
** cAllRefresh: the refresh groups of the schema (all_refresh), written as
** top-level objects of kind "Refs": per group an anonymous PL/SQL block
** that drops the group when it exists and makes it again through
** dbms_refresh with its members (cAllRefreshChildren), next date, interval,
** implicit destroy and rollback segment; a group whose job is broken is
** made broken again (dbms_job.broken for the group's new job).
**
** A group with a member that is written late in the script (a
** materialized view over a view or synonym, which can only be created
** after the views and synonyms) is written late as well: vMarkLateRefresh
** marks such groups, rcRptAllRefresh writes the others and
** rcRptLateRefresh the marked ones.
**
** Ownership: made by rcAllRefresh, freed by vAllRefresh (which adds the
** per-object bytes to the driver's total). The member module is borrowed
** and must outlive the writers.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetMeta/cAllRefreshChildren.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cAllRefresh;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); szDateMask: the mask of the
// session's dates (the service's); both szDateMask and oAllRefreshChildren
// are required. Results: 0, 26 (a value too long for its field), 5, the
// statement call's code.
rc_t rcAllRefresh(cAllRefresh** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                  const char* szDateMask, cAllRefreshChildren* oAllRefreshChildren);

// The number of groups (the banner's "Refs" count).
uint32_t iAllRefresh(const cAllRefresh* oObj);

// Marks every group that has a member for which bLate holds (the groups
// rcRptLateRefresh writes); returns how many are marked.
uint32_t iMarkLateRefresh(cAllRefresh* oObj, tRefreshMemberTest bLate, void* oCtx);

// Writes the groups not marked late (all of them when none is), each with
// its header and, with METADIV, its own file "<group>_RG.sql"; stops before
// the next group once the continue flag is clear. 7 on a failed write.
rc_t rcRptAllRefresh(cAllRefresh* oObj);

// Writes the groups marked late, their headers numbered on after the
// others.
rc_t rcRptLateRefresh(cAllRefresh* oObj);

void vAllRefresh(cAllRefresh** oObj);
