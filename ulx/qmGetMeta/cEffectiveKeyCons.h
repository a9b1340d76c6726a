/*
** cEffectiveKeyCons: the primary, unique and foreign keys that are enabled
** in the source schema (the constraint copy APLDDT03), and the statement
** that enables them again after their table was created (getmeta) or their
** foreign keys were added (getfkrb) with the keys disabled:
**   alter table <table>
**     enable validate constraint <name> 
**     enable novalidate primary key 
**     enable validate unique (<c1>, <c2>) 
**   ;
** or one comment line when the table has no such key. A primary key with a
** server-made name is enabled as "primary key", a unique key with one by
** its columns (the target names it anew, so its old name would not be
** found), every other key by its name.
**
** getfkrb reads only the foreign keys whose parent key belongs to a
** selected table (APLDDT01) of the source schema: exactly those that
** cConsOfFKey adds.
**
** Ownership: made by rcEffectiveKeyCons, freed by vEffectiveKeyCons; the
** column module is borrowed. Thread-safety: main thread only.
*/
#pragma once
#include "qmLibs/qmBase.h"
#include "ulx/qmGetMeta/cAllConsColumns.h"

struct cOciSvc;
struct cFile;
struct cEffectiveKeyCons;

// oAllConsColumnsKey: the module of the constraints' own columns (iKind 1),
// read for the columns of unique keys with server-made names.
rc_t rcEffectiveKeyCons(cEffectiveKeyCons** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc,
                        cAllConsColumns* oAllConsColumnsKey);

// The enable statement of the table's keys of one class ("1" primary and
// unique keys, "2" foreign keys), their rows taken; without rows the
// comment line "-- No Effective PK or AK constraints.", "-- No Effective
// FK constraints." (getfkrb adds " in <table>" before the point).
rc_t rcRptEffectiveKeyCons(cEffectiveKeyCons* oObj, const char* szTableName, const char* szConstraintType);

// Takes the rows of one constraint out without writing them (a key that
// the object's own statement creates enabled).
void vRemoveEffectiveKeyCons(cEffectiveKeyCons* oObj, const char* szConstraintName);

void vEffectiveKeyCons(cEffectiveKeyCons** oObj);
