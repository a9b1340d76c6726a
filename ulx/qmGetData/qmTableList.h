/*
** qmTableList: the tables of an unload run. The controller reads the list
** from the work table APLDDT01 joined with the dictionary (what the run
** needs to plan each table: direct-path loadable, data format, estimated
** size, LOB volume, partitioned), orders it (iCmpTableRecord), builds each
** table's select statement and initialises each record (its table lock).
**
** Ownership: the records live in the controller's vector (oTables) and
** list; vFreeTableRecords frees what each record owns.
** Thread-safety: built on the main thread before any unit runs.
** Preconditions: non-null controller with its options read (asserted).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cC1021;
struct tTableRecord;

// Reads, orders and prepares the table list; the RFC 4180 conflict check.
// Results: the statement call's code, 5, 2 (a fixed-format table under
// RFC4180).
rc_t rcTableList(cC1021* oC1021);
// Under RFC4180, every record of the fixed format (LISTFIXED, FILEFIXED;
// QUERYFIX in a query run) is reported and the run refused: 2. Without
// RFC4180, or with no such record, 0.
rc_t rcRfc4180Conflict(cC1021* oC1021);
// rcInitialize of every record (tables and queries): its table lock and
// its "Order" trace line.
rc_t rcInitializeRecords(cC1021* oC1021);
// Frees every record's statement, texts and lock (units and timing records
// are the run's).
void vFreeTableRecords(cC1021* oC1021);
// The size a record is ordered by: with iParallelism above 1 its data plus
// LOB bytes (the larger tables start first), with one session 0.
void vSetTableOrder(tTableRecord* rTable, int32_t iParallelism);
// The order of the list: the larger order size first (vSetTableOrder); then
// by name, bytewise.
int iCmpTableRecord(const void* rA, const void* rB);
