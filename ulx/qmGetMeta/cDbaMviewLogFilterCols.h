/*
** cDbaMviewLogFilterCols: the filter columns of the schema's materialized
** view logs (dba_mview_log_filter_cols), without the columns of the master
** table's primary key (which every primary-key log holds anyway). The
** getmeta driver makes it only when its probe found SELECT on
** DBA_MVIEW_LOG_FILTER_COLS, before the table pass; the materialized view
** log writer calls it per master table for the column list of the "with
** ... (<columns>)" clause:
**   "( A\r\n, B\r\n) "
** (with PRINTCOLID each name after the comment that holds its column id).
** The constraint copy APLDDT03 must be fresh when the module is made.
**
** Ownership: made by rcDbaMviewLogFilterCols, freed by
** vDbaMviewLogFilterCols. oAllTabColumns is borrowed and must outlive the
** writer calls.
** Thread-safety: main thread only.
*/
#pragma once

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllTabColumns;
struct cDbaMviewLogFilterCols;

// oAllTabColumns is required (the column ids of PRINTCOLID). Results: 0;
// 26 for a value longer than its field; the statement call's code; 5.
rc_t rcDbaMviewLogFilterCols(cDbaMviewLogFilterCols** oNew, cOciSvc* oOciSvc, cFile** pFp,
                             cAllTabColumns* oAllTabColumns);

// Writes the filter column list of one master table (szMasterName
// non-empty) in column-name order and takes it out: a second call, or a
// master without filter columns, writes nothing. 7 on a failed write.
rc_t rcRptDbaMviewLogFilterCols(cDbaMviewLogFilterCols* oObj, const char* szMasterName);

void vDbaMviewLogFilterCols(cDbaMviewLogFilterCols** oObj);
