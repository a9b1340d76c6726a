/*
** cUnLoadUnit: one piece of unload work, one SELECT (a whole table today)
** whose rows it fetches in arrays, formats into its output buffer and
** writes to its data file, with its control file and its statistics line.
** rcUnLoadUnit makes the unit and posts its statement as one job on the
** connection's worker pool; everything after that runs in the statement
** call's callbacks on the worker, and the unit frees itself (vUnLoadUnit)
** when the job ends.
**
** The column layout and the row formatter (qmUnitColumn, qmRowFormat) work
** on the unit's embedded tUnitLayout, the data and control files
** (cDataFile, cCtlFile, and cSfc or cFileAggregator for a piece of a split
** table) on its embedded tDataFile; neither reaches back into the unit.
**
** Ownership: the unit owns its cache, work buffer, header line, data-file
** state and statement; it borrows a cIoBuffer from the controller's pool
** (given back at destroy) and references the controller, the caller's
** timing record and byte total, which must outlive it.
** Thread-safety: a unit is used by one worker at a time; the unit lock
** (oLock, the table lock) guards its files. A unit whose rows need no
** server call to be formatted (bFormatsOnItsOwn) and that fetches arrays of
** at least kOverlapMinRows rows into files (no stream) formats and writes
** each array on its statement's second thread while the worker fetches the
** next ones (vOverlapBatches): the worker copies each fetched array into
** the next free of a few copy slots (rcSplitFormatBuffer) and the formatter
** takes them in order, so the fetch runs a few arrays ahead; the worker
** takes the files back (close, statistics) only after the last array is
** written.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/cCache.h"
#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/cDataFile.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmUnitLobs.h"
#include "ulx/qmGetData/qmUnloadSettings.h"

struct cOciSvc;
struct cOciStmt;
struct cSingleton;
struct cMalloc;
struct cVector;
struct cDefine;
struct cCache;
struct cIoBuffer;
struct cUnitBase;
struct tUnitColumn;
struct cC1021;
struct cCriticalSection;

enum { kUnitTagSize = 31, kUnitWorkSize = 1000 };

struct cUnLoadUnit {
  // References.
  cOciSvc* oOciSvc;
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  cUnitBase* oUnitBase;                // the creator's timing record
  cC1021* oC1021;
  cIoBuffer* oIoBuffer;                // borrowed from oC1021->oIoBufferPool
  cOciStmt* oOciStmt;
  // Names.
  char szTag[kUnitTagSize];            // display tag: 30 characters
  char szTableName[31];
  uint32_t iTableName;
  char szObjectType[31];
  char szPartitionName[31];
  uint32_t iPartitionName;
  char szConcatName[64];               // the unit base name
  uint32_t iConcatName;
  char szSortIndexName[31];
  // Settings (a copy of the controller's) and the server's values.
  tC1021Settings rSet;
  uint32_t iFixed;                     // 0 variable, 1 fixed
  int32_t iConventional;
  uint32_t iBulkSize, iMinBulkSize;
  uint16_t iCharsetId;                 // the client character set
  const char* szCharsetName;
  int32_t bUtf8;                       // 871, 872 or 873
  // Output: the data and control files' record (cDataFile.h), whose
  // inputs the unit sets once; the unit lock guards it.
  tDataFile rFile;
  uint64_t iIoBufferBytes;
  std::atomic<uint64_t>* piBytes;      // the creator's byte total
  int64_t iProgressUsec;               // elapsed time at the last progress line (-1: none yet)
  // The unit's own rows written so far, as its progress and statistics
  // lines show them (a piece of a shared data file numbers its rows from
  // the table's counter, rLayout.iRowBase, not from its own): the fetching
  // thread reads it while the arrays may be formatted and written on the
  // statement's second thread (vOverlapBatches).
  std::atomic<uint64_t> iRowsWritten;
  cCriticalSection* oLock;             // the unit lock (the table lock)
  int32_t bPosted;                     // the statement runs as a job (the unit ends once)
  // Fetch and format state: the column layout and row formatter's record
  // (qmUnitColumn.h), whose column vector and buffer writer are the unit's.
  tUnitLayout rLayout;
  cVector* poColAttr;                  // tUnitColumn rows (of the cIoBuffer)
  cVector* poRowData;                  // fetch rows (of the cIoBuffer)
  cVector* poBuf;                      // memory behind oCache (of the cIoBuffer)
  cCache* oCache;                      // the output cache
  uint32_t iArraySize;                 // rows per fetch
  tUnitLobs rLobs;                     // LOB readers and locators (qmUnitLobs)
  rc_t rcResult;                       // first failure inside the unit
};

// Makes the unit and posts its statement (the format and its arguments,
// which the compiler checks against each other; the names in them come
// quoted from sQualifiedName / sEnclosedName) as a job; oAggregator or
// rSfc (or neither) make it a piece of a split table; the unit frees
// itself when the job ends (and clears *oNew through the destructor's
// argument). Text arguments, oC1021, oUnitBase and piBytes are required
// (asserted).
rc_t rcUnLoadUnit(cUnLoadUnit** oNew, cC1021* oC1021, cUnitBase* oUnitBase,
                  std::atomic<uint64_t>* piBytes, const char* szSortIndexName,
                  const char* szTableName, const char* szObjectType,
                  const char* szPartitionName, int32_t iConventional, uint32_t iFixed,
                  cCriticalSection* oLock, struct cFileAggregator* oAggregator, struct cSfc* rSfc,
                  const char* szSqlStmt, ...) QM_PRINTF(14, 15);
// Destroys the unit whose address *oDel holds; null is ignored.
void vUnLoadUnit(void* oDel);
