/*
** cConsValidate: the switchable objects of one kind (foreign keys, checks,
** primary and unique keys, NOT NULL constraints, triggers) that concern the
** selected tables, read once from the constraint copy APLDDT03 and the
** dictionary, and the SQL*Plus section that switches them off (forward,
** before a direct-path load) or back on (backward, after it) for one
** table. The script maker (cScriptMaker) makes one object per kind and
** writes the sections into the load side's dependency scripts.
**
** A kind whose MNGSCROUT bit is set writes active statements; otherwise
** every statement line begins with "-- " (a comment). Other bits of
** MNGSCROUT have no effect.
**
** Rows are kept in (key table, constraint or column, validated, generated,
** trigger or own table) order, so a table's rows follow one another: a
** section finds them by halving and walks only them, forward for the
** disable section and backward for the enable section, so a whole run of
** sections stays linear in the rows. A key whose index another schema owns
** is never switched (disabling it would drop that schema's index).
**
** Ownership: made by rcConsValidate (a half-built object stays in *oNew on
** failure), freed by vConsValidate.
** Thread-safety: main thread only.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cConsValidate;

// The kinds, in the order the script maker makes them.
enum : uint32_t {
  kConsFk = 0,        // foreign keys                   MNGSCROUT 0x8000
  kConsCheck = 1,     // checks other than NOT NULL     0x4000
  kConsKey = 2,       // primary and unique keys        0x2000
  kConsNotNull = 3,   // NOT NULL columns               0x1000
  kConsTrigger = 4,   // triggers                       0x0800
  kConsKinds = 5,
};

// Reads the rows of kind iKind (0 to 4) with the MNGSCROUT bits
// iMngScrOut. Results: 0; 5; 26 (a value too long); the statement's code.
rc_t rcConsValidate(cConsValidate** oNew, cOciSvc* oOciSvc, uint32_t iKind, uint32_t iMngScrOut);

// Writes the section of szTableName to oFile: the label line, one line per
// row of the table (or the not-found line); iWayToNext 1 forward
// (disable), -1 backward (enable, the rows in reverse order); any other
// value: the message and 51. A failed write: 7.
rc_t rcSaveScrSwitchConsState(cConsValidate* oObj, const char* szTableName, cFile* oFile, int32_t iWayToNext);

// Removes every row of that table and constraint (a sort key left alone).
// Both names must not be empty.
void vRemoveConstraintRow(cConsValidate* oObj, const char* szTableName, const char* szConstraintName);

// True when the kind's statements are active and the table's constraint
// is among its rows: the disable section drops the key's index, so the
// enable script must create it again.
bool bConsSwitched(const cConsValidate* oObj, const char* szTableName, const char* szConstraintName);

// Frees the object; a null *oObj only clears it.
void vConsValidate(cConsValidate** oObj);
