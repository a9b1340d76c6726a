/*
** cAllPartKeyColumns: the partitioning key columns of the schema's
** partitioned tables and global partitioned indexes (all_part_key_columns;
** local indexes follow their table and are left out). Its writer puts the
** column list of one "partition by ... (...)" clause. Its twin
** cAllSubPartKeyColumns (cAllSubPartKeyColumns.h) does the same for the
** subpartitioning keys; the rows and the writer are shared.
**
** A table and an index may share a name (they live in separate name
** spaces): the rows are keyed on the name and the object type, so that
** each gets only its own columns.
**
** Used by the partitioned-table and partitioned-index writers
** (cAllPartTables, cAllPartIndexes), created by getmeta before the
** partition modules.
** Ownership: made by rcAllPartKeyColumns, freed by vAllPartKeyColumns.
** Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cDictModule;
struct cAllPartKeyColumns;

rc_t rcAllPartKeyColumns(cAllPartKeyColumns** oNew, cOciSvc* oOciSvc, cFile** pFp);
// "(<q>C1<q>, <q>C2<q>)\r\n": the key columns of the table or index named
// (szObjectType "TABLE" or "INDEX") in column-position order, taken out;
// nothing when it has none left. A failed write: 7.
rc_t rcRptAllPartKeyColumns(cAllPartKeyColumns* oObj, const char* szName, const char* szObjectType);
void vAllPartKeyColumns(cAllPartKeyColumns** oObj);

// Shared with cAllSubPartKeyColumns: the module over all_part_key_columns
// (bSub false) or all_subpart_key_columns (bSub true), and its writer.
rc_t rcNewKeyColumns(cDictModule** oNew, bool bSub, cOciSvc* oOciSvc, cFile** pFp);
rc_t rcWriteKeyColumns(cDictModule* oObj, const char* szName, const char* szObjectType);
