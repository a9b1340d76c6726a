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
** all DML on its table, and the load would fail. The key a table is
** partitioned by (partition by REFERENCE) is the exception: the server
** accepts it only enabled and validated, so getmeta marks it
** (bConsOfFKeyCreateEnabled) and its clause ends in "enable validate". The parent key is found
** by the foreign key's own r_owner: a key to another schema (getmeta) names
** its parent owner-qualified and never binds to a same-named key of the
** source schema. getfkrb reads the foreign keys whose parent key belongs
** to a selected table (APLDDT01) of the source schema, but for the keys
** tables are partitioned by (from release 11.1): those are never dropped,
** and adding one again would fail. A referencing table's keys to tables
** that are not selected stay in place and are not written (their
** referenced columns are not in the constraint copy either).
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

// Foreign keys written inside their table's create statement (getmeta
// with DEPENDENT): only a key whose parent exists by then may go there;
// the others stay in the module for the section after all tables, which
// adds whatever rcRptConsOfFKey still finds (with and without DEPENDENT).
// The test: may the key szConstraintName of szTableName, which references
// szROwner's szRTableName, be written in the create statement of
// szTableName?
typedef bool (*tFKeyParentTest)(void* oCtx, const char* szTableName, const char* szConstraintName,
                                const char* szROwner, const char* szRTableName);
// rcRptConsOfFKey (mode, lead and count alike) limited to the keys that
// bParentReady accepts; they are taken and marked as written inline, the
// others stay.
rc_t rcRptConsOfFKeyInline(cConsOfFKey* oObj, const char* szTableName, int iMode, tFKeyParentTest bParentReady,
                           void* oCtx, uint32_t* piRows = nullptr);
// True when szTableName has the foreign key szConstraintName and
// bParentReady accepts its parent: the key will be written inline (a
// column of it may then take its parent's type).
bool bConsOfFKeyGoesInline(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName,
                           tFKeyParentTest bParentReady, void* oCtx);
// True when the key was written inside its table's create statement by
// rcRptConsOfFKeyInline.
bool bConsOfFKeyWrittenInline(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName);

// The parent of the foreign key szConstraintName of szTableName (also of
// a key already written): its owner and table, which live as long as the
// module. False when the table has no such key.
bool bConsOfFKeyParent(const cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName,
                       const char** pszROwner, const char** pszRTableName);

// Marks the key szConstraintName of szTableName as one created enabled
// (see the head of this file). False when the table has no such key.
bool bConsOfFKeyCreateEnabled(cConsOfFKey* oObj, const char* szTableName, const char* szConstraintName);

void vConsOfFKey(cConsOfFKey** oObj);
