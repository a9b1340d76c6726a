/*
** cAllViews: the views of the schema that are not materialized views
** (all_views, the query a LONG read whole), written as top-level objects
** of kind "View":
**   create or replace force view V
**   ( C1
**   , C2
**   ) as
**   <query>
**   ;
**   show errors view V;
** then the view's comments, column comments and triggers, its grants,
** audit options and audit trail. The query is written as the dictionary
** keeps it, trimmed only at its ends (blank lines and runs of blanks inside
** it, in literals and comments too, are part of the view); with the view
** bit of SQLFMT a query whose "select" and "from" stand on one line is
** reflowed by the formatter instead. A line of the query that SQL*Plus
** would run as a command gets a warning.
**
** Used by the getmeta driver. Ownership: made by rcAllViews, freed by
** vAllViews (which adds the per-object bytes to the driver's total); the
** style record and the modules are borrowed and must outlive the writer.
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
struct cAllTriggers;
struct cAllTabComments;
struct cAllColComments;
struct cAllTabColumns;
struct cAllViews;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); iSqlFmt the SQLFMT word
// (rStmtStyle required when it has the view bit). Every module is required.
rc_t rcAllViews(cAllViews** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                tStmtStyle* rStmtStyle, uint32_t iSqlFmt, cAllTabPrivs* oAllTabPrivs,
                cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject, cAllTriggers* oAllTriggers,
                cAllTabComments* oAllTabComments, cAllColComments* oAllColComments, cAllTabColumns* oAllTabColumns);

// The number of views (the banner's "View" count).
uint32_t iAllViews(const cAllViews* oObj);

// Every view with what is attached to it; stops before the next view once
// the continue flag is clear.
rc_t rcRptAllViews(cAllViews* oObj);

void vAllViews(cAllViews** oObj);
