/*
** cAllTables: the physical attributes of every table of the schema
** (all_tables), and for one table the clause that follows the column list
** of its "create table":
**   pctfree 10 pctused 40 initrans 1 maxtrans 255 nologging nocache
**   parallel (degree 1 instances 1) enable row movement 
**     storage (pctincrease 0 freelists 1 buffer_pool DEFAULT) tablespace USERS compress for oltp 
** A partitioned table hands over to cAllPartTables; an index-organised
** table gets nothing here, its overflow segment gets its clause through
** rcRptIotOverFlow inside the organisation clause. Every item comes from a
** value the dictionary holds: a null attribute writes nothing (never
** "initrans 0" or "buffer_pool )"), and an empty storage clause is left
** out. The container table of a materialized view gets at least initrans 2.
**
** The segment's extent sizes inside the storage clause come from the
** segment-storage module (cUserSegments), which takes the segment's row.
**
** Ownership: made by rcAllTables, freed by vAllTables; the modules it holds
** are borrowed. Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserSegments;
struct cAllPartTables;
struct cAllTables;

// oUserSegments may be null (no extent sizes); oAllPartTables is required.
// Results: 0, 26 (a value too long for its field), 5, the statement
// call's code.
rc_t rcAllTables(cAllTables** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments,
                 cAllPartTables* oAllPartTables);

// The attribute clause of the table, its row taken (a second call writes
// nothing); a table without a row writes nothing.
rc_t rcRptAllTables(cAllTables* oObj, const char* szTableName);

// The overflow clause of the index-organised table szTableName (the rows
// whose iot_name is it and whose iot_type is IOT_OVERFLOW), taken, with
// szIncluding written before "overflow"; no line end follows.
rc_t rcRptIotOverFlow(cAllTables* oObj, const char* szTableName, const char* szIncluding = "");

// rcRptIotOverFlow for the table of an index-organized table's "IOT - TOP"
// index: the overflow writer that cUserIndexes calls (tRptIotOverflow).
struct tUserIndexRow;
rc_t rcRptIotOverflowOfIndex(cAllTables* oObj, const tUserIndexRow* rIndex, const char* szIncluding);

// The cluster of the table (also of a table already written): its name and
// null indicator; both stay as the caller set them when no row matches.
rc_t rcGetClusterName(cAllTables* oAllTables, const char* szTableName, char* szClusterName, sb2* nClusterNameInd);

// Stores 0 in *nIotTypeInd when the table is index-organised (or an
// overflow or mapping table of one); otherwise leaves it as it was.
rc_t rcGetIotTypeInd(cAllTables* oAllTables, const char* szTableName, sb2* nIotTypeInd);

// The foreign key by which the table is partitioned (partition by
// REFERENCE), or null (see szRefPtnConstraintName of cAllPartTables).
const char* szRefPtnConstraintOfTable(const cAllTables* oAllTables, const char* szTableName);

void vAllTables(cAllTables** oObj);
