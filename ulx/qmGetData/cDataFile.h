/*
** cDataFile: the data files of one unload unit (its own file; the file
** shared by the pieces of a split table is cSfc's). A data file is
** written under a temporary name (cFileReplace) and takes its own name only
** when it is complete: at a switch (FILESIZE) for the file left behind, at
** the normal close for the last one. A unit that fails or is interrupted
** removes its temporary files, so no file under a final name ever holds a
** torn or partial record (an earlier file of that name stays as it was);
** the value files of its LOB and LONG values go with them (qmValueFiles).
**
** File names: "<dir>/<base>.<DATAEXT>" while there is one file; after a
** switch the files are "<dir>/<base>_000001.<DATAEXT>", "_000002", ...,
** numbered in the order written, and the control file lists them all.
**
** The files' state is one record, tDataFile, that the unit embeds and fills
** once with what the files are made from (its names, settings, layout and
** the run's services). cDataFile, cCtlFile, cExtTblDef and the split
** table's cSfc and cFileAggregator work on that record alone: they never
** reach back into the unit or through the controller.
**
** Ownership: the record owns its open files, the names list and the stream;
** its inputs (texts, settings, layout, services) are the owner's or the
** run's and must outlive it. Thread-safety: a unit's files are touched by
** the unit's worker only, under the unit lock (oLock, the table lock).
** Preconditions: non-null record (asserted), its inputs set.
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cCriticalSection;
struct cDuration;
struct cFile;
struct cFileMapping;
struct cFileReplace;
struct cPool;
struct cStreamLocator;
struct cVector;
struct cC1021;
struct cFileAggregator;
struct cSfc;
struct tC1021Settings;
struct tUnitLayout;

enum { kMaxDataFiles = 1000000 };

struct tDataFile {
  // What the files are made from: set once by the owner before the first
  // open (vDataFileStart), never changed here.
  cSingleton* oSingleton;
  const tC1021Settings* pSet;          // the unit's settings
  tUnitLayout* pLayout;                // columns, record length, header, the session's date masks;
                                       // a mapped file points its writer at the view
  cC1021* oDirs;                       // the directory rotation, used through cDataFileDir only
  cDuration* oDuration;                // the run's durations list, or null
  cPool* oOverlapPool;                 // IO_OVERLAP_SCALE's blocks, or null
  cFile* oStdoutLog;                   // a stream's children's logs and workers, or null
  cFile* oStderrLog;
  cPool* oStreamThreads;
  const char* szOutputDir;             // where control files go
  const char* szQuote;                 // identifier quote: "\"" or ""
  const char* szTableName;
  const char* szPartitionName;
  const char* szConcatName;            // the base name of the files
  uint32_t iConcatName;
  const char* szSortIndexName;         // "" for none
  int32_t iConventional;               // 1: conventional-path load
  uint32_t iFixed;                     // 0 variable, 1 fixed
  int32_t bUtf8;                       // a UTF-8 client character set
  const char* szCharsetName;
  cCriticalSection* oLock;             // the unit lock (the table lock)
  std::atomic<uint64_t>* piBytes;      // the creator's byte total (a shared file's bytes go there)
  // A piece of a split table: the table's control-file aggregator (own
  // data files) or its shared data file; both null for a whole table.
  cFileAggregator* oAggregator;
  cSfc* rSfc;
  // The unit's own merged LOB files (MERGE_LOBS_INTO_SDF, qmUnitLobs),
  // completed before the data file and dropped with it; null for none (a
  // shared data file's are cSfc's).
  struct tMergedLobs* pMerged;
  // The unit's own value files (qmValueFiles), removed when its files are
  // dropped; null for a shared data file (cSfc's).
  struct tValueFiles* pValues;
  // The files' own state.
  cFile* oFile;                        // the data file (of oDataRep, the stream or the control file)
  cFile* oCtlFile;                     // the control file while it is written (of oCtlRep)
  cFileReplace* oDataRep;              // the data file under its temporary name
  cFileReplace* oCtlRep;               // the control file under its temporary name
  cFileMapping* oMapping;              // FILE_MAPPING: the data file's view (of oFile), else null
  cStreamLocator* oStream;             // STREAM_LOCATOR made for this unit, or null
  uint32_t iStreamExit;                // the stream child's exit code (kStillActive while it runs)
  int32_t bStreamed;                   // STDOUT bit 0: oFile is the stream (or standard output)
  uint64_t iFileBytes;                 // bytes of the current data file (closed files added)
  uint64_t iBytesAtOpen;
  uint64_t iOwnBytes;                  // a piece of a shared data file: the bytes of its own records
  uint64_t iSizeCounter;               // switch decision
  char szDir[kMaxPath];                // the current data-file directory
  uint32_t iAuxIndex;                  // its place in the directory rotation
  char szFinalPath[kMaxPath];          // the name the data file takes when complete
  cVector* oNames;                     // numbered data-file names (261-byte rows)
  uint32_t iDoneFiles;                 // data files complete under their own names
  const cVector* oJoinNames;           // INFILE names of the table's control file while it is written
  int32_t bExtTbl;                     // the field list is written for the external-table script
  int32_t bOpen, bClosed;
  int32_t bCompleted;                  // the normal close completed the files
};

// Takes the first data-file directory of the rotation. Called once, after
// the inputs are set, on the thread that makes the units (so they take the
// directories in the order they are made).
void vDataFileStart(tDataFile* rFile);
// "<data-file directory>/<unit base name>[_n].<DATAEXT>" (n 0: no number)
// into szFinal (kMaxPath bytes); 15 when too long.
rc_t rcDataFilePath(const tDataFile* rFile, uint32_t n, char* szFinal);
// Creates a data file that will be named like file n under a temporary
// name (*poRep, *poFile; bytes counted into *piBytes), with the byte-order
// mark and (bHeader) the header line. Also for the shared data file.
// poMapping (optional) asks for the FILE_MAPPING mode: the view is handed
// back there (owned by the file).
rc_t rcCreateDataFileAt(tDataFile* rFile, uint32_t n, bool bHeader, cFileReplace** poRep, cFile** poFile,
                        uint64_t* piBytes, char* szFinal, cFileMapping** poMapping = nullptr);
// Adds name n of an INFILE list (made in *poNames when null): data file n
// as iDataFileName names it.
rc_t rcAddDataFileName(const tDataFile* rFile, cVector** poNames, uint32_t n);
// The head of a data file or stream: the byte-order mark (a UTF-8 client,
// unless NOBYTEORDERMARK) and, with bHeader, the header line.
rc_t rcPutDataHead(tDataFile* rFile, cFile* oFile, bool bHeader);
// The unit's stream locator (STREAM_LOCATOR with STDOUT set) in
// rFile->oStream, made once before the unit's LOB readers and files need it
// (freed by vDataFileFree); nothing without the text.
rc_t rcMakeUnitStream(tDataFile* rFile);
// Opens one output "<szName>.<szExt>" of the unit's stream locator (one
// per data file, control file or LOB file), or standard output when the
// unit has none; *piBytes receives its bytes at the close, *piExit a
// child's exit code. A stop (Ctrl-C) while it waits for its reader leaves
// *poFile null and is no failure.
rc_t rcOpenStreamOut(tDataFile* rFile, const char* szName, const char* szExt, cFile** poFile, uint64_t* piBytes,
                     uint32_t* piExit);
// Ends such an output (null: nothing): its reader sees the end, a child is
// waited for; a child that ended with a code other than 0 is 58.
rc_t rcCloseStreamOut(tDataFile* rFile, cFile** poFile, const uint32_t* piExit);
// Removes the first n data files of an INFILE list (names as
// iDataFileName makes them, with the extension szDataExt: bare names stand
// in the output directory szOutputDir).
void vRemoveListedDataFiles(const char* szOutputDir, const char* szDataExt, const cVector* oNames, uint32_t n);
// Opens the files: the control file (cCtlFile) and the first data file,
// with the byte-order mark and the header line as the settings ask. With
// STDOUT bit 0 the data go to the unit's stream; with bit 1 the control
// file goes to the stream whole: before the data when they are streamed
// too or follow it (no DISCRETE), else at the normal close, once the data
// files are complete and its INFILE list final.
rc_t rcLocalOpenFile(tDataFile* rFile);
// Writes n bytes of records to the data file (the shared one under the
// table lock); a failure is a failed write (7).
rc_t rcWriteDataFile(tDataFile* rFile, const void* p, uint32_t n);
// Whether the current directory has run short of space (MINIMUM_FREE_SIZE)
// or another unit moved the rotation on: *pbSwitch 1 when the next file
// goes elsewhere (cDataFileDir; takes the controller lock).
rc_t rcTestDataFileDir(tDataFile* rFile, int32_t* pbSwitch);
// After each written array: with DISCRETE and FILESIZE, switches to the
// next numbered file when the next array would pass the limit.
rc_t rcCheckAndSwitchDataFile(tDataFile* rFile);
// Whether that check can do anything: a shared data file, or DISCRETE with
// FILESIZE (and not standard output). Without it the check needs no lock.
bool bMaySwitchDataFile(const tDataFile* rFile);
// The switch itself (also for a directory switch of cDataFileDir).
rc_t rcLocalSwitchDataFile(tDataFile* rFile);
// Before the normal close, without the table lock: writes out and syncs
// the unit's own data file (not a shared or streamed one), so that the
// close, which the table's other pieces wait for after each array, only
// renames it; a failure here is the close's (rcLocalCloseFile). Nothing
// is written to the data file after it. Nothing after an interruption.
void vFinishOwnDataFile(tDataFile* rFile);
// Normal close after the fetch: completes the data file and the control
// file under their own names; after an interruption both are dropped.
// A failed completion is a failed write (7).
rc_t rcLocalCloseFile(tDataFile* rFile);
// Close after a failure: drops the temporary files. Safe after a normal
// close (does nothing then).
rc_t rcFinalClose(tDataFile* rFile);
// Bytes of the unit's records (the statistics line): those written since
// the open, or a piece's own in a shared data file (not the other pieces').
uint64_t iDataFileBytes(const tDataFile* rFile);
// Frees what the record holds (after the close and after the LOB readers,
// whose outputs came from the stream locator); the inputs stay.
void vDataFileFree(tDataFile* rFile);
