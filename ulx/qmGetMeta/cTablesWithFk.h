/*
** cTablesWithFk: the tables of the schema that have foreign keys (the
** constraint copy APLDDT03), and the section after all tables ("Chds")
** that adds their foreign keys and enables them:
**   alter table T add
**   ( constraint FK_1                            foreign key
**     ...
**     ) ... disable novalidate
**   , constraint FK_2 ...
**   );
**   alter table T
**     enable validate constraint FK_1
**   ...
** The add statement holds every foreign key of the table that no create
** statement has written inline: without DEPENDENT all of them; with it,
** those to tables not yet written when their table was created (a key of a
** reference cycle, or one whose parent came later), so that no key is
** lost. A table whose keys were all written inline gets no add statement.
** Each table is one object, named "<table>_FK" in its header and, with
** METADIV, its file.
**
** Used by the getmeta driver after the tables and materialized views.
** Ownership: made by rcTablesWithFk, freed by vTablesWithFk (which adds the
** per-object bytes to the driver's total); the key modules are borrowed.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cMetaDiv;
struct cEffectiveKeyCons;
struct cConsOfFKey;
struct cTablesWithFk;

// piBytes: the driver's byte total (may be null); oMetaDiv: the run's
// per-object files (null without METADIV); bDependent: DEPENDENT is set
// (kept: the keys written inline are no longer in oConsOfFKey, so the
// writer needs no other test). Both modules are required.
rc_t rcTablesWithFk(cTablesWithFk** oNew, cOciSvc* oOciSvc, cFile** pFp, uint64_t* piBytes, cMetaDiv* oMetaDiv,
                    int32_t bDependent, cEffectiveKeyCons* oEffectiveKeyCons, cConsOfFKey* oConsOfFKey);

// The number of tables with foreign keys (the banner's "Chds" count).
uint32_t iTablesWithFk(const cTablesWithFk* oObj);

// Every table's add and enable statements, in table-name order; stops
// before the next table once the continue flag is clear.
rc_t rcRptTablesWithFk(cTablesWithFk* oObj);

void vTablesWithFk(cTablesWithFk** oObj);
