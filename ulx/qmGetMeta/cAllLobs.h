/*
** cAllLobs: the storage of the schema's LOB columns (all_lobs), read once
** before the table pass. The table writer calls it per table, inside the
** create table statement after the organisation clause, and it writes one
** "lob (<column>) store as (...)" clause per LOB column of the table, with
** the LOB segment's tablespace and storage taken from cUserSegments.
**
** Items whose value is null are left out (no "pctversion", no "chunk").
** When the segment module holds no row for the LOB segment (a user without
** the DBA_ views, another schema) the tablespace that all_lobs shows is
** written instead, so that the LOB still lands where it was.
**
** Ownership: made by rcAllLobs, freed by vAllLobs. oUserSegments is
** borrowed and must outlive the module's writer calls.
** Thread-safety: main thread only.
*/
#pragma once

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cUserSegments;
struct cAllLobs;

// Reads the LOB columns of the schema (the tablespace from release 10.0 on).
// Results: 0; 26 for a value longer than its field; the statement call's
// code; 5. oUserSegments is required.
rc_t rcAllLobs(cAllLobs** oNew, cOciSvc* oOciSvc, cFile** pFp, cUserSegments* oUserSegments);

// Writes the clauses of the LOB columns of one table (szTableName
// non-empty) in column-name order into *pFp and takes them out: a second
// call writes nothing, nor does a table without LOB columns. 7 on a failed
// write; a failing segment writer's code.
rc_t rcRptAllLobs(cAllLobs* oObj, const char* szTableName);

void vAllLobs(cAllLobs** oObj);
