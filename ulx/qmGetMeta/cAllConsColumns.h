/*
** cAllConsColumns: the column lists of key constraints (all_cons_columns),
** for the constraint writers of getmeta and getfkrb. Each command makes two
** instances: the constraints' own columns (iKind 1: every key of the schema
** under getmeta; under getfkrb the foreign keys that reference a primary or
** unique key of the schema) and the columns of the keys that foreign keys
** reference (iKind 0: under getmeta the referenced primary and unique keys,
** those of another schema included; under getfkrb the primary and unique
** keys of the selected tables).
**
** Every row carries its constraint's owner, so that a key of another schema
** never mixes its columns with a same-named key of the source schema, and
** the column's id in its table (9999 when the dictionary shows none), for
** the PRINTCOLID prefix.
**
** Used by cConsOfFKey (the foreign-key clauses), cEffectiveKeyCons (the
** column list of a unique key with a server-made name) and the key-
** constraint writer.
**
** Ownership: made by rcAllConsColumns, freed by vAllConsColumns.
** Thread-safety: main thread only (szColumnIdPrefix's buffer).
*/
#pragma once
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cAllConsColumns;

// The command function a constraint module serves: rcGetMeta (getmeta) or
// any other entry (getfkrb).
typedef rc_t (*tExecFunc)(cOciSvc* oOciSvc);

// Runs the query of the instance (see the head of this file). rcExecFunc
// chooses the command's statement. Results: 0, 26 (a value too long for
// its field), 5, the statement call's code.
rc_t rcAllConsColumns(cAllConsColumns** oNew, cOciSvc* oOciSvc, cFile** pFp, tExecFunc rcExecFunc, int iKind);

// The column lines of one constraint into *pFp, one per line:
//   "  ( <prefix><column>\r\n", "  , <prefix><column>\r\n" ...
// (the caller writes the closing parenthesis). szOwner null: the source
// schema. The instance of own columns (iKind 1) takes the rows it writes;
// the referenced instance keeps them (several foreign keys reference one
// key). A constraint without rows writes nothing.
rc_t rcRptAllConsColumns(cAllConsColumns* oObj, const char* szTableName, const char* szConstraintName,
                         const char* szOwner = nullptr);

// The columns of one key of the source schema as "C1, C2" (quoted with
// NMENCLS), read from all rows of the module, also those already written.
// No rows: nothing. Result 0 or 7.
rc_t rcRptConsColumnList(cAllConsColumns* oObj, const char* szTableName, const char* szConstraintName);

void vAllConsColumns(cAllConsColumns** oObj);
