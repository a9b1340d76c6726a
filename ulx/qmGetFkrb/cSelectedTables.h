/*
** cSelectedTables: the tables of the source schema whose foreign keys
** reference a primary or unique key of a selected table (APLDDT01), read
** from the constraint copy APLDDT03: the tables whose foreign keys getfkrb
** rebuilds. A table that references several selected tables (or itself)
** is listed once. The rows are in name order, whatever order the server
** returns them in.
**
** Ownership: made by rcSelectedTables, freed by vSelectedTables.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cSelectedTables;

// Runs the query (progress tag "外部キーを持つ表"). Results: 0, 26 (a name
// too long for its field), 5, the statement call's code.
rc_t rcSelectedTables(cSelectedTables** oNew, cOciSvc* oOciSvc, cFile** fp);

// The number of tables and the name of table i (0-based, below the count).
uint32_t iSelectedTables(const cSelectedTables* oObj);
const char* szSelectedTable(const cSelectedTables* oObj, uint32_t i);

void vSelectedTables(cSelectedTables** oObj);
