/*
** cExecStmt: one SQL statement or PL/SQL block taken from an environment
** variable and run once on every session of a session pool. The value of
** the variable is the text itself, or, when it holds no semicolon, the name
** of a file (in the input directory) whose content is the text. The unload
** engine runs PRE_REP_EXEC_PLS before its first table and
** POST_REP_EXEC_PLS after its last.
**
** A text given in the variable is cut at its last semicolon: a PL/SQL block
** (beginning with BEGIN or DECLARE, in any case) keeps the semicolon, an
** EXECUTE call becomes "BEGIN <call>;END;", any other statement loses it.
** The scan steps over whole UTF-8 characters. A file's content runs as it
** stands.
**
** Ownership: rcExecStmt makes the record (a partly made one stays in *oNew
** for vExecStmt); vExecStmt frees it. The service object and the pool are
** not owned.
** Thread-safety: made and run on the main thread; the pool visit holds the
** pool's lock and the text is only read.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cOciSvc;
struct cPool;

struct cExecStmt {
  cSingleton* oSingleton;
  cOciSvc* oOciSvc;     // not owned
  cPool* oSesPool;      // the sessions to run on; not owned
  const char* szStart;  // the variable's value after leading blanks
  char* szStmt;         // the text to run (counted allocator), or null
  int32_t iStmt;        // its length in bytes
};

// Builds the record from the variable szVarName; a file name is looked for
// in szDir (empty: the current directory). An unset variable gives a record
// without text. 5 no memory; the file reader's result when the file cannot
// be read (with a message naming the variable and the value).
rc_t rcExecStmt(cExecStmt** oNew, const char* szVarName, const char* szDir, cOciSvc* oOciSvc,
                cPool* oSesPool);
// Runs the text once on every session of the pool, execute-only, stopping
// at the first failure; 0 without a text.
rc_t rcExecStmtOnSesPool(cExecStmt* oObj);
// Frees the record and clears *oObj (null is ignored).
void vExecStmt(cExecStmt** oObj);
