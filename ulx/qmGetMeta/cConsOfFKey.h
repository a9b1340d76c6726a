/*
** cConsOfFKey: the foreign keys of the schema (the constraint copy
** APLDDT03) and, for one table, their clauses, always in the disabled
** state (the enable statements of cEffectiveKeyCons turn them on after the
** data is loaded):
**   [,] constraint <name>                         foreign key 
**     ( <column>
**     , <column>
**     ) references [<owner>.]<parent table>
**     ( <column>
**     ) [on delete cascade ]not deferrable initially immediate disable novalidate
** "disable novalidate": a key created disabled but validated would forbid
** all DML on its table, and the load would fail. The parent key is found
** by the foreign key's own r_owner: a key to another schema (getmeta) names
** its parent owner-qualified and never binds to a same-named key of the
** source schema. getfkrb reads the foreign keys whose parent key is in the
** source schema.
**
** Used by getmeta (inline with DEPENDENT, or the foreign keys after all
** tables) and getfkrb (one alter table statement per table).
**
** Ownership: made by rcConsOfFKey, freed by vConsOfFKey; the column modules
** are borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"

struct cOciSvc;
struct cFile;
struct cConsOfFKey;

// iOption: the creator's option (DEPENDENT under getmeta), kept. The column
// modules: the foreign keys' own columns (iKind 1) and the referenced keys'
// columns (iKind 0).
rc_t rcConsOfFKey(cConsOfFKey** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc, int iOption,
                  cAllConsColumns* oAllConsColumnsKey, cAllConsColumns* oAllConsColumnsRef);

// The clauses of every foreign key of the table, in constraint-name order,
// their rows taken (a second call writes nothing). iMode 1: no comma before
// the first clause; 0: a comma before every clause (after a column list).
// szLead (optional) is written before the first clause only, so that a
// statement around the clauses is begun only when there is one; *piRows
// (optional) receives the number of clauses.
rc_t rcRptConsOfFKey(cConsOfFKey* oObj, const char* szTableName, int iMode, const char* szLead = nullptr,
                     uint32_t* piRows = nullptr);

void vConsOfFKey(cConsOfFKey** oObj);
