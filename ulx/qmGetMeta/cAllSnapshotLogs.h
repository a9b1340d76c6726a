/*
** cAllSnapshotLogs: the materialized view logs of the schema
** (all_snapshot_logs with the attributes of each log table from
** all_tables). The table writer (per table) and the materialized-view
** writer (per view) call rcRptAllSnapshotLogs for the log on that master:
**   create materialized view log on ORDERS
**     pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
**     storage (initial 64K minextents 1 maxextents unlimited 
**     buffer_pool DEFAULT) tablespace USERS 
**   with primary key ( CUST_ID
**   , STATUS
**   ) including new values
**   ;
** then the grants, audit options, audit trail and comments of the log
** table. Every attribute comes from a value the dictionary holds: a null
** one is left out (no "pctused 0", no "buffer_pool )"), and so is a
** storage clause without any item. initrans is at least 2.
**
** Ownership: made by rcAllSnapshotLogs, freed by vAllSnapshotLogs; the
** modules it consults are borrowed and must outlive its writer.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserSegments;
struct cDbaMviewLogFilterCols;
struct cAllTabPrivs;
struct cUserObjAuditOpts;
struct cUserAuditObject;
struct cAllTabComments;
struct cAllColComments;
struct cAllSnapshotLogs;

// oDbaMviewLogFilterCols may be null (no SELECT on
// DBA_MVIEW_LOG_FILTER_COLS: no filter column lists); the other modules
// are required. Results: 0, 26 (a value too long for its field), 5, the
// statement call's code.
rc_t rcAllSnapshotLogs(cAllSnapshotLogs** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments,
                       cDbaMviewLogFilterCols* oDbaMviewLogFilterCols, cAllTabPrivs* oAllTabPrivs,
                       cUserObjAuditOpts* oUserObjAuditOpts, cUserAuditObject* oUserAuditObject,
                       cAllTabComments* oAllTabComments, cAllColComments* oAllColComments);

// Writes the logs whose master is szTableName (non-empty), in log-table
// order, each followed by its log table's attached reports, and takes
// them out: a second call for the same master writes nothing, nor does a
// table without a log. The audit trail is left out once the continue flag
// is clear. 7 on a failed write; an attached writer's code.
rc_t rcRptAllSnapshotLogs(cAllSnapshotLogs* oObj, const char* szTableName);

// The number of logs read.
uint32_t iAllSnapshotLogs(const cAllSnapshotLogs* oObj);

void vAllSnapshotLogs(cAllSnapshotLogs** oObj);
