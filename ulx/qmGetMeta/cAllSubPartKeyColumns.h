/*
** cAllSubPartKeyColumns: the subpartitioning key columns of the schema's
** composite-partitioned tables and global indexes
** (all_subpart_key_columns), for the "subpartition by ... (...)" clause.
** The twin of cAllPartKeyColumns (see there), with the same rows, keys and
** writer. Created by getmeta first of the partition modules.
** Ownership: made by rcAllSubPartKeyColumns, freed by vAllSubPartKeyColumns.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllSubPartKeyColumns;

rc_t rcAllSubPartKeyColumns(cAllSubPartKeyColumns** oNew, cOciSvc* oOciSvc, cFile** pFp);
// The subpartitioning key columns of the table or index named, as
// rcRptAllPartKeyColumns writes them.
rc_t rcRptAllSubPartKeyColumns(cAllSubPartKeyColumns* oObj, const char* szName, const char* szObjectType);
void vAllSubPartKeyColumns(cAllSubPartKeyColumns** oObj);
