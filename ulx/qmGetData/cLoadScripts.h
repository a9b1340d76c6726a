/*
** cLoadScripts: the load side of an unload run, the files with which the
** target system loads what the run wrote. After the last table the run
** walks its table list once more (rcWriteLoadScripts) and writes, in the
** output directory:
**   "_make.csh" ("_make.bat" with WINTARGET)  the load script, one loader
**       line per table, which orv runs line by line on the target;
**   "_par0.txt", "_par1.txt"  the loader's parameter files (direct and
**       conventional path);
**   unload mode: "_wait_here.bat" (the barrier that makes orv wait for the
**       lines before it), "_conn.sql" (the SQL client's connection),
**       with LOADMETHOD INSERT "_trunc.sql" (empties the target tables),
**       and the dependency scripts of cScriptMaker ("_disable_deps.sql",
**       "<table>_DEPS.sql", "<table>_REFS.sql") with their lines.
** Lines end with CR LF. Without WINTARGET the barrier line is
** "sh _wait_here.bat" and that file is one shell comment.
**
** Every file is written under a temporary name (cFileReplace) and takes its
** final name only at rcCommitLoadScripts, which the run calls once every
** unit has ended well: an interrupted or failed run leaves no load script
** that looks complete. Files that hold the connect string are 0600.
**
** rcCheckLoadSide runs when the controller is made, before any unit: a
** DST_INFO credential file, and table names that would make a loader's
** file replace one of these files or a dependency script's (T and T_DEPS),
** or that cannot be file names ("/", "\\", "..") or words of a command
** line (a blank); the option table checks
** the commands.
**
** Ownership: the controller owns the record (cC1021::oLoadScripts) and frees
** it with vLoadScripts, which removes files not committed.
** Thread-safety: main thread only (the list walks of the run).
** Preconditions: a controller whose options and table list are built.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cC1021;
struct cFile;
struct cFileReplace;
struct cSingleton;
struct tTableRecord;

// The files of the load side, in the order they are committed (the load
// script last, so that its final name means the others are there).
enum : uint32_t {
  kLsPar0 = 0,
  kLsPar1,
  kLsWaitHere,
  kLsConn,
  kLsTrunc,
  kLsMake,
  kLsFiles,
};

struct cLoadScripts {
  cSingleton* oSingleton;
  cC1021* oC1021;                  // not owned
  cFileReplace* aoRep[kLsFiles];   // null: not written
  cFile* aoFile[kLsFiles];         // borrowed from aoRep while open
  uint64_t aiBytes[kLsFiles];      // bytes of each file once closed
  struct cScriptMaker* oScriptMaker;  // unload mode: the dependency scripts, or null
  uint64_t iDepsBytes;             // their bytes once closed
  const char* szFindStr;           // the error collection's search command
  bool bDefaultGrep;               // it is the Linux default, grep: patterns are regular expressions
  int32_t bRerunPending;           // RERUNPOINT of the walk under way
  uint32_t iLoaderLines;           // loader lines written
};

// The skip test of every walk of the run's table list: a table is skipped
// after an interruption (continue flag 0) and, while *pbRerunPending, when
// its name is not the RERUNPOINT name; that name clears *pbRerunPending.
int bSkipRunTable(cC1021* oC1021, int32_t* pbRerunPending, const tTableRecord* rTable);

// Checks the load side's names and credentials; a refusal prints its
// message and returns 8 (a table named like a load-side file or, in
// unload mode, like another table's dependency script), 60 (unload mode:
// a table name holding "/", "\\" or "..") or the credential reader's code (18 a missing DST_INFO file, 58 a file the tool
// cannot read, ...). Nothing to do with SKIPSCR.
rc_t rcCheckLoadSide(cC1021* oC1021);

// Writes every load-side file under its temporary name (the walk of the
// run's post action). The record is kept in oC1021->oLoadScripts for the
// commit. The trace gets "[LoadSide] <n> loader lines, <seconds> s" (the
// benchmark reads it). Results: a file's creation code, 7 a failed write, 5.
rc_t rcWriteLoadScripts(cC1021* oC1021);

// Gives every written file its final name (load script last). A failure
// returns cFileReplace's code; the rest stay temporaries, removed by
// vLoadScripts.
rc_t rcCommitLoadScripts(cC1021* oC1021);

// Closes and removes the files not committed, adds the bytes written into
// the controller's total, frees the record and clears *oObj; null ignored.
void vLoadScripts(cLoadScripts** oObj);
