/*
** cAllSnapshots: the materialized views of the schema (all_mviews with
** all_snapshots, the primary key of the container from the constraint copy
** APLDDT03 and the nesting level from all_mview_detail_relations), written
** as top-level objects of kind "Snps", a view after the views it is built
** on: per view a drop and a create statement with the container's
** organisation and physical attributes (or "on prebuilt table"), its index
** clause, refresh options, query rewrite and query, then the container's
** keys, indexes, enabled keys, triggers, grants, audit options, audit
** trail, comments and materialized view log.
**
** A view built on a view or synonym of the schema (directly or through
** other materialized views) can only be created after the views and
** synonyms: rcRptAllSnapshots writes it then into text kept aside (with
** METADIV its own file is written at once, only its header and include
** line wait), and rcRptLateSnapshots, called after the synonyms, puts that
** text into the script. bIsLateSnapshot tells the refresh groups which
** views wait.
**
** The query is written trimmed at its ends only (or reflowed with the
** materialized-view bit of SQLFMT): blanks and blank lines inside it stay.
** A view built deferred is created "build deferred" with its attributes;
** only a prebuilt one is created "on prebuilt table".
**
** Ownership: made by rcAllSnapshots, freed by vAllSnapshots (which adds the
** per-object bytes to the driver's total and removes the text kept aside).
** The modules it consults are borrowed and must outlive rcRptAllSnapshots;
** after that only iAllSnapshots, iLateSnapshots, bIsLateSnapshot,
** rcRptLateSnapshots and vAllSnapshots may be called.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct tStmtStyle;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
struct cUserSegments;
struct cConsOfAKey;
struct cAllIndColumns;
struct cEffectiveKeyCons;
struct cAllTables;
struct cAllTriggers;
struct cAllSnapshotLogs;
struct cAllTabComments;
struct cAllColComments;
struct cUserCluColumns;
struct cUserIndexes;
struct cAllSnapshots;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); rStmtStyle with iSqlFmt (the
// SQLFMT word; rStmtStyle is required when it has the materialized-view
// bit). The modules are required, but oConsOfAKey, which may be null (no
// key clauses of the container). Results: 0, 26 (a value too long for its
// field), 5, the statement call's code.
rc_t rcAllSnapshots(cAllSnapshots** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    tStmtStyle* rStmtStyle, uint32_t iSqlFmt, cAllTabPrivs* oAllTabPrivs,
                    cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject,
                    cUserSegments* oUserSegments, cConsOfAKey* oConsOfAKey, cAllIndColumns* oAllIndColumns,
                    cEffectiveKeyCons* oEffectiveKeyCons, cAllTables* oAllTables, cAllTriggers* oAllTriggers,
                    cAllSnapshotLogs* oAllSnapshotLogs, cAllTabComments* oAllTabComments,
                    cAllColComments* oAllColComments, cUserCluColumns* oUserCluColumns,
                    cUserIndexes* oUserIndexes);

// The number of materialized views (the banner's "Snps" count), and of
// those that wait for the views and synonyms.
uint32_t iAllSnapshots(const cAllSnapshots* oObj);
uint32_t iLateSnapshots(const cAllSnapshots* oObj);

// True when the schema's view szOwner.szName waits for the views and
// synonyms (a refresh group with such a member waits too).
bool bIsLateSnapshot(const cAllSnapshots* oObj, const char* szOwner, const char* szName);

// Writes every view that does not wait into *pFp, then the others into the
// text kept aside (their headers numbered on after the first ones). Stops
// before the next view once the continue flag is clear. 7 on a failed
// write; a clause writer's code.
rc_t rcRptAllSnapshots(cAllSnapshots* oObj);

// Puts the text kept aside by rcRptAllSnapshots into *pFp (nothing when no
// view waits). 7 on a failed write or read.
rc_t rcRptLateSnapshots(cAllSnapshots* oObj);

void vAllSnapshots(cAllSnapshots** oObj);
