/*
** cUserCluColumns: per clustered table of the schema, the table columns
** that map to its cluster's key columns, in the order of the cluster's
** key (dba_clu_columns with the DBA_ views, else user_clu_columns, which
** holds only the connected user's clusters). The table writer calls it
** inside the create table statement of a clustered table for its
** "cluster C (a, b)" clause.
**
** Ownership: made by rcUserCluColumns, freed by vUserCluColumns.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserCluColumns;

// bDbaCluColumns: SELECT on DBA_CLU_COLUMNS was granted. Without it, for
// a schema other than the logged-on user's, a warning says that no cluster
// clause can be written (the module then holds no rows).
rc_t rcUserCluColumns(cUserCluColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, int32_t bDbaCluColumns);

// "cluster <C> (<col>, <col>)\r\n" for the table in cluster szClusterName
// (both names non-empty), its rows taken out. Nothing when the pair has no
// rows.
rc_t rcRptUserCluColumns(cUserCluColumns* oObj, const char* szTableName, const char* szClusterName);

void vUserCluColumns(cUserCluColumns** oObj);
