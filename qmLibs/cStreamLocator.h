/*
** cStreamLocator: sends unload output somewhere other than a disk file. A
** locator is a text "scheme:[//]body": "ipc_pipe:" feeds the standard input
** of a child process whose command line is the body, "named_pipe:" writes
** into a named pipe (a FIFO here) whose name is the body. The body may hold
** up to nine groups in braces, filled in at each open:
**   {O} {A} {T} {P}  the creator's four values ({P} is "np" without its flag)
**   {I}              the text to mask (never shown in displays or traces)
**   {C} {X}          the output's name and extension ("na" without one)
**   {D=picture} {W=picture} {E=name}
**                    today's date, the current time, an environment
**                    variable, evaluated once at creation (at most 39 bytes)
** The unload engine opens one output per data file, the LOB readers one per
** LOB file.
**
** Creation refuses, with its message: a text without a scheme or with a
** scheme that is not supported (50), braces that do not pair (24), ten
** groups or more (23), a group longer than 47 bytes (26), a group that is
** neither a place holder nor an option (41), a failing option.
**
** The body is never used as a printf format: the values are put in its
** place at each open, and the finished command line or pipe name is handed
** to the file family as the argument of "%s".
**
** Ownership: rcStreamLocator makes the locator (a partly made one stays in
** *oNew for vStreamLocator); it keeps its own copies of the body and of the
** creator's texts. The logs and the worker pool are not owned and must live
** as long as the locator. An output opened by rcOpenStreamLocator belongs to
** its caller, who ends it with rcCloseStreamLocator (or vFile).
** Thread-safety: opens may come from several workers at once; the lock
** makes them one at a time. Creation and freeing belong to one thread.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;
struct cCriticalSection;
struct cVector;
struct cFile;
struct cPool;

enum {
  kStreamKeySize = 48,        // a place-holder key, braces included, and NUL
  kStreamOptValueSize = 40,   // an option's value and NUL
  kStreamOptArgSize = 88,     // an option's argument and NUL
  kStreamMaxGroups = 9,       // brace groups in one body
  kStreamMaxScheme = 83,      // a scheme with its colon
  kStreamNumArgs = 10,        // slots of the argument array
};

// Kinds of scheme: 0 recognised but not supported.
enum : int32_t { kStreamKindNone = 0, kStreamKindProcess = 1, kStreamKindNamedPipe = 2 };

struct tStreamScheme {
  const char* szName;  // with its colon
  int32_t iKind;
};

// A place holder: its key with the braces and a pointer to its value.
struct tStreamPlaceHolder {
  char szKey[kStreamKeySize];
  const char* szValue;
};

// The conversion routine of an option: argument, size of the value buffer,
// the value buffer. Reports its own failure.
typedef rc_t (*tStreamOptFnc)(const char* szArg, size_t iSize, char* szOut);

// An option: a two-character key ("D=", "E=", "W="), its routine, and the
// value of the last group of that letter (kept for the table's shape; each
// group's own value is in aszOptValues).
struct tStreamOption {
  char szKey[8];
  tStreamOptFnc rcConv;
  char szValue[kStreamOptValueSize];
};

// One brace group of the body: where it starts and its length with braces.
struct tStreamGroup {
  uint32_t iPos;
  uint32_t iLen;
};

struct cStreamLocator {
  cSingleton* oSingleton;
  cCriticalSection* oLock;
  cMalloc* oMalloc;
  cVector* oPlaceHolders;          // tStreamPlaceHolder, sorted by key
  cVector* oOptions;               // tStreamOption, sorted by key
  const char* szStreamLocator;     // the caller's text (not copied)
  uint32_t iStreamLocator;
  cFile* oStdoutLog;               // child processes: logs and workers
  cFile* oStderrLog;
  cPool* oThrPool;
  const tStreamScheme* rScheme;
  char* szBody;                    // text after the scheme and "//"
  uint32_t iBody;
  char* szMask;                    // {I}
  char* szDefName;                 // default of {C}
  char* szFormatted;               // the body filled in (per open)
  uint32_t iFormatted;             // bytes allocated for it
  const char** aszArgs;            // kStreamNumArgs values, per open
  char* aszCreator[4];             // copies of {O}, {A}, {T}, {P}
  tStreamGroup aGroups[kStreamMaxGroups];
  uint32_t iNumGroups;
  char aszOptValues[kStreamMaxGroups][kStreamOptValueSize];  // per option group
  const char* szName;              // {C} and {X} of the open in progress
  const char* szExt;
};

// Parses and checks szStreamLocator (its first iStreamLocator bytes; both
// asserted non-empty). The logs, the pool and the texts may be null (an
// absent text is empty; szP counts only when bP is non-zero).
rc_t rcStreamLocator(cStreamLocator** oNew, const char* szStreamLocator, uint32_t iStreamLocator,
                     cFile* oStdoutLog, cFile* oStderrLog, cPool* oThrPool, const char* szO,
                     const char* szA, const char* szT, const char* szP, uint32_t bP,
                     const char* szC, const char* szI);
// Opens one output into *oNew (null on failure) with the name and extension
// (either may be null). *piBytes receives the bytes written when the output
// is closed; *pExitCode the child's exit code at close (kStillActive until
// then; 0 for a named pipe).
rc_t rcOpenStreamLocator(cFile** oNew, cStreamLocator* oObj, const char* szName,
                         const char* szExt, uint64_t* piBytes, uint32_t* pExitCode);
// Closes an output of rcOpenStreamLocator and clears *oFile (null is
// ignored). A child that ended with a code other than 0 is a failure: 58,
// with its message (printed by the child's monitor when the locator has a
// worker pool, here otherwise); while the run stops (the close ended the
// child) 58 without a message.
rc_t rcCloseStreamLocator(cStreamLocator* oObj, cFile** oFile, const uint32_t* pExitCode);
// Frees the locator and clears *oObj; null is ignored. Outputs opened
// earlier stay with their callers.
void vStreamLocator(cStreamLocator** oObj);

// The scheme of a name (with its colon), or null.
const tStreamScheme* rFindStreamScheme(const char* szScheme);
