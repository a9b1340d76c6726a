/*
** cC1021: the unload controller, one per run of `unload`. rcC1021 reads
** every option of the run from the environment in one fixed order
** (rcReadC1021Options), checks and converts each, then builds the table
** list (qmTableList), the pools and the statements. Every unit of the run
** takes a copy of the settings (tC1021Settings, qmUnloadSettings.h) when
** it is made.
**
** Ownership: rcC1021 makes the controller (a half-built one stays in *oNew
** on failure and the caller frees it with vC1021); vC1021 destroys it,
** tolerating null. The settings copy of a unit is plain data.
** Thread-safety: the options are written on the main thread before any unit
** runs and only read afterwards. oLock (the controller lock) guards the
** directory rotation and switch (cDataFileDir) and the byte total.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmUnloadSettings.h"

struct cOciSvc;
struct cSingleton;
struct cCriticalSection;
struct cVector;
struct cList;
struct cPool;
struct cDuration;
struct cExecStmt;
struct cBind;
struct cColumnOptionality;
struct cLoadScripts;

// Process-wide values of the unload engine, set once by rcReadC1021Options
// from the settings of a run it accepted (iParallelism, bWriteCtlFile).
extern std::atomic<int32_t> gParallelism;   // PARALLELISM, default 1
extern std::atomic<int32_t> gWriteCtlFile;  // 1: control files are written

// One table of the run (filled by qmTableList, read by the run).
struct tTableRecord {
  char szTableName[31];
  char szIotType[31];
  int16_t iIotTypeInd;
  int32_t iConventional;
  int16_t iConventionalInd;
  int32_t iDataFmt;                    // 0 variable, 1 fixed
  double dEstimatedBytes;
  double dLobBytes;
  int16_t iLobBytesInd;
  int32_t iPartitioned;
  double dOrderBytes;                  // the size the list is ordered by (vSetTableOrder)
  char* szStmt;                        // the statement of the table or query, as sent (owned)
  char* szOrderBy;                     // owned, or null
  char szSortIndexName[31];            // the index the rows are ordered by, or ""
  struct cUnitBase* oUnitBase;         // timing record of the whole-table unit
  struct cUnLoadUnit* oUnit;           // the whole-table unit while it runs
  std::atomic<uint64_t> iBytes;        // bytes written for this table
  cCriticalSection* oLock;             // the table lock
  struct cFileAggregator* oAggregator; // pieces with own data files: the joined control file
  struct cSfc* rSfc;                   // pieces sharing one data file
  char* szQueryPath;                   // query mode: directory of the query file (owned), or null
};

struct cC1021 {
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  cCriticalSection* oLock;             // the controller lock
  cColumnOptionality* oColumnOptionality;  // not owned; may be null
  tC1021Settings rSet;
  char szOutputDir[kMaxPath];
  char szInputDir[kMaxPath];
  char szDataFileDir[kMaxPath];        // the current data-file directory
  cVector* oAuxDest;                   // AUXILIARY_DEST directories, or null
  cVector* oAltDirs;                   // DFILE_ALT_DIRS directories, or null
  uint32_t iAuxPos;                    // rotation position (under oLock)
  uint32_t iAltPos;                    // spare directory in use (under oLock)
  int32_t bFirstShortage;
  cVector* oTables;                    // tTableRecord rows
  cList* oTableList;                   // the rows in run order
  cPool* oIoBufferPool;                // "cIoBuffer"
  cPool* oOverlapPool;                 // "cC1021:OverlapPool" (IO_OVERLAP_SCALE, unmapped), or null
  // An "ipc_pipe" stream: the children's standard output and error logs and
  // the workers that collect them (3 x PARALLELISM); null otherwise.
  struct cFile* oStdoutLog;
  struct cFile* oStderrLog;
  cPool* oStreamThreads;
  uint64_t iLogBytes;                  // bytes of both logs (added at close)
  cDuration* oDuration;
  cExecStmt* oPreRepExec;
  cExecStmt* oPostRepExec;
  cBind* oBind;                        // binds of every unit statement (FILEBIND)
  struct cKeyValuePair* oFileBind;     // FILEBIND definitions (oBind points into them)
  struct cPartitionedByScheme* oByScheme;  // the partition splitter, or null
  struct cPartitionedByRowid* oByRowid;    // the ROWID-range splitter, or null
  int32_t bFbqEnabled;
  std::atomic<uint64_t> iBytes;        // the run's byte total
  int64_t iMemUsage, iMemPrinted;      // MemUsage trace (under oLock)
  cLoadScripts* oLoadScripts;          // the load side until its commit, or null
  struct cNumberFmtMasks* oNumMasks;   // NUM_FMT_MASKS read, or null
  tNumberMasks rNumMasks;              // the units' hooks over oNumMasks
  struct cC1022* oC1022;               // SORTING: each table's key, or null
  struct cC1023* oC1023;               // SORTING: the keys' columns, or null
};

// Reads and checks every option of the run into *rSet, in the order of the
// option table (cC1021Options.h); prints each message
// (Error/Warning/Information) to gOut. iMode 1 unload.
// A refusal returns its code (4, 8, 26, 60, 6, 2, ...) after the
// abnormal-end line. oObj: the process object. The callers (rcUnLoad,
// rcQuery) read the options before anything else and hand them to rcC1021.
// Pointers in *rSet point into the environment.
rc_t rcReadC1021Options(cSingleton* oObj, int32_t iMode, tC1021Settings* rSet);

// Whether the run writes any of its output (data, control files, LOB
// values) to standard output: STDOUT bits set and no STREAM_LOCATOR to take
// them. Its console lines then go to standard error, so that standard
// output carries that output alone.
bool bOutputToStdout(uint32_t iStdout, const char* szStreamLocator);
// The same decision from the environment, made at start-up before the
// banner, long before the options are read (a STDOUT value the options
// will refuse counts as 0).
bool bOutputToStdoutFromEnv();

// The longest file name a unit can make in szDir (a table and a partition
// name of 30 characters, the file number, the longest extension) must stay
// below 260 bytes: else the message and 15.
rc_t rcCheckLongestPath(cSingleton* oObj, const char* szDir, const tC1021Settings* rSet);

// Makes the controller from the options of the run (read by the caller with
// rcReadC1021Options before it starts anything, copied here): sessions'
// settings, table list, pools.
rc_t rcC1021(cC1021** oNew, cOciSvc* oOciSvc, const tC1021Settings* rSet, cColumnOptionality* oColOpt);
// Destroys the controller (every table record, pools, statements) and adds
// its byte total to the connection; null is ignored; clears *oObj.
void vC1021(cC1021** oObj);
// A unit's copy of the settings.
void vGetC1021Settings(const cC1021* oObj, tC1021Settings* rOut);
