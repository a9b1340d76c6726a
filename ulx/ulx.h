/*
** ulx: the main function of the program ulx and the small services of the
** same module that other modules call.
**
** iUlxMain prepares the process from its environment, checks the command
** line "ulx [userid] [func]", picks the function by its word (ulxFuncs.h),
** connects, runs the function with the connection and turns its result code
** into the exit code: 0 success; 130 the run was interrupted (Ctrl-C or a
** termination request); 2 too few arguments; 3 unknown function word; any
** other code is the result of the failing step.
**
** Process-wide words set here: gInputDir and gOutputDir (from INPUT and
** OUTPUT, default "."), and the number of tables a function worked on
** (reported by the function through vSetNumTables, printed at the end).
**
** Thread-safety: iUlxMain runs on the main thread; gInputDir and gOutputDir
** are written before any other thread of the program exists and only read
** afterwards. rcOnSigBreak runs on the signal thread.
*/
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cOciSvc;

// The input and output directories (environment values, or ".").
extern const char* gInputDir;
extern const char* gOutputDir;
// The number of tables (or components, or report roots) the function of
// the run worked on: the function reports it (the last report counts), the
// main function prints it when not 0. Any thread.
void vSetNumTables(int32_t n);
int32_t iNumTables();

// Exit codes of the main function besides the result codes of qmBase.h:
// too few arguments (the usage text), an unknown function word, and an
// interrupted run (as a shell reports Ctrl-C).
enum { kExitUsage = 2, kExitUnknownFunction = 3, kExitInterrupted = 130 };

// The whole program: the exit code.
int iUlxMain(int argc, char** argv);

// The i-th name of the priority classes that PRIORITY_CLASS takes (in byte
// order), null past the last.
const char* szPriorityClassName(size_t i);

// The LONG-column migration policy: LONGTRANSIT unset gives 0; 0, 1 or 2 is
// taken (no migration, LONG to LOB, LONG to BFILE); anything else (also a
// value that is not a number) prints the range message, result 8. With
// pszDirAlias, DIRALIAS must be set and not empty (its value is handed back),
// else the message and 4.
rc_t rcGetLongExchgPolicy(uint32_t* iPolicy, const char** pszDirAlias);

// The function EXEC_PLSQL: runs the anonymous block in the environment
// variable EXEC_PLSQL (unset: nothing, 0) once on a pooled session.
// (Declared in ulxFuncs.h with the other entries.)

// Enlarges the console's screen buffer. A terminal has no such buffer: 0.
rc_t rcChangeConsoleBuffer();

// The SIGBREAK callback (Ctrl-\): a crash report of the running process on
// request. The context is the process object. Returns 0.
rc_t rcOnSigBreak(void* oObj);
