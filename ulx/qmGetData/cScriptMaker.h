/*
** cScriptMaker: the load side's dependency scripts of an unload run. Around
** the loads the load script runs SQL*Plus scripts that first switch off what
** a direct-path load must not maintain and afterwards rebuild and switch it
** back on. In the output directory:
**   "_disable_deps.sql"  every table's foreign keys (first), then per table
**       its checks, keys, NOT NULL constraints, triggers (cConsValidate
**       sections, forward) and the drop statements of its indexes;
**   "<table>_DEPS.sql"   per table: its indexes created again, then its
**       triggers, NOT NULL constraints, keys and checks switched back on;
**   "<table>_REFS.sql"   per table: its foreign keys switched back on, run
**       after a barrier line, when everything before has finished.
** Each script spools to "<name>.log" and starts with "@@_conn". The lines
** that run them go into the load script: the disable script's before the
** loader lines, the others after them. Tables come in every script biggest
** first (estimated bytes), then by name.
**
** The index statements come from the schema extractor's index module
** (cUserIndexes with its column, expression, partition and segment
** modules), read once for the tables of APLDDT01. The create statements
** rebuild exactly what the disable script removed: the indexes it dropped,
** and a key's index only when the key's switch is active (disabling the
** key drops its index; a key left enabled keeps it).
**
** Every script is written under a temporary name and closed when written;
** rcCommitScriptMaker gives them their final names (the load script's
** commit calls it before naming the load script), so an interrupted or
** failed run leaves none of them behind.
**
** Ownership: made by rcScriptMaker (a half-built one stays in *oNew),
** freed by vScriptMaker, which removes the scripts not committed. The load
** script file is borrowed.
** Thread-safety: main thread only; units of the run may still be running,
** the script maker touches none of their data.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cFile;
struct cScriptMaker;

// What the controller hands over.
struct tScriptMakerArgs {
  const char* szOutput;       // the output directory
  uint32_t iMngScrOut;        // MNGSCROUT bits
  cFile* oLoadScript;         // the open load script (borrowed)
  const char* szRerunPoint;   // RERUNPOINT, or null
  const char* szExecPlus;     // EXEC_PLUS
  const char* szBarrier;      // the barrier line's command ("sh _wait_here.bat")
  uint64_t* piBytes;          // the controller's byte total (added to at destroy)
  struct cC1022* oC1022;      // SORTING: the tables' sort keys, or null
};

// Reads the selected tables and the modules (nothing further once the
// continue flag is clear); with SORTING the sort keys' indexes and keys are
// then taken out, so no script drops, disables, creates or enables them
// (the loader keeps the presorted index). Results: 0; 5; the statements'
// codes.
rc_t rcScriptMaker(cScriptMaker** oNew, cOciSvc* oOciSvc, const tScriptMakerArgs* rArgs);

// The disable script and its line in the load script (two walks). Results:
// 0; 7 a failed write; a file's creation code. Table names must be file
// names (the controller checks them).
rc_t rcWriteDisableDeps(cScriptMaker* oObj);
// The enable scripts, their lines and the barrier before the foreign keys
// (two walks). Results as above.
rc_t rcWriteEnableDeps(cScriptMaker* oObj);

// Gives every script written its final name; the first failure is
// returned (the rest stay temporaries, removed by vScriptMaker).
rc_t rcCommitScriptMaker(cScriptMaker* oObj);

// Adds the scripts' bytes to the byte total, frees the modules, removes
// the scripts not committed, frees the record, clears *oObj; null ignored.
void vScriptMaker(cScriptMaker** oObj);
