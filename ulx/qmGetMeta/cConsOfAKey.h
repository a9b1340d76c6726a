/*
** cConsOfAKey: the primary and unique keys of the schema's tables (the
** constraint copy APLDDT03), written inside a table's create statement
** (mode 0, after its columns) or as an alter table statement of their own
** (mode 1, the materialized-view writer):
**   , constraint PK_DEPT                          primary key 
**     ( DEPTNO
**     ) not deferrable initially immediate disable novalidate
** Keys are created disabled and not validated (disabled and validated, a
** key would forbid every change of the table's rows, and the load would
** fail); the per-table block enables them after the table's indexes
** (cEffectiveKeyCons). The primary key of an index-organized table holds
** its rows and is created enabled. A server-made name goes inside a
** comment, so that the target names the key anew. Within a table the
** primary key comes first, then the unique keys by name.
**
** Used by the per-table block of getmeta (cOutputOrderTbl) and the
** materialized-view writer.
**
** Ownership: made by rcConsOfAKey, freed by vConsOfAKey; the column module
** is borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllConsColumns;
struct cConsOfAKey;

// oAllConsColumnsKey: the constraints' own columns (cAllConsColumns of
// kind 1), required. Results: 0, 26 (a value too long for its field), 5,
// the statement call's code.
rc_t rcConsOfAKey(cConsOfAKey** oNew, cOciSvc* oOciSvc, cFile** pFp, cAllConsColumns* oAllConsColumnsKey);

// The keys of one table (szTableName non-empty), their rows taken: a
// second call writes nothing, nor does a table without keys.
// iStatusFlag 0 (an index-organized table): its primary key is created
// enabled; any other value: every key "disable novalidate".
// iMode 0: every key after ", " (inside create table); another value:
// "alter table <T> add\r\n", the first key after two blanks, the next ones
// after ", ", then ";\r\n" (only when the table has a key).
// 7 on a failed write; the column writer's code.
rc_t rcRptConsOfAKey(cConsOfAKey* oObj, const char* szTableName, int iStatusFlag, int iMode);

// Takes the rows of the key szConstraintName out without writing them (a
// key that the object's using-index clause covers already). Nothing when
// there is no such key.
void vRemoveConsOfAKey(cConsOfAKey* oObj, const char* szConstraintName);

void vConsOfAKey(cConsOfAKey** oObj);
