/*
** qmUnloadSettings: the option values of one run of `unload` or `query`
** (tC1021Settings). The option reader
** (cC1021Options) fills the record, the controller (cC1021) keeps it, and
** each unit takes its copy through the settings getter; the unit's layout,
** data files, control file, shared data file and control-file joiner read
** that copy. This header sits below all of them: it includes nothing of
** the engine.
**
** Ownership: plain data; its texts point into the environment or are held
** in place. Thread-safety: written once on the main thread before any unit
** runs, then only read (a unit reads its own copy).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

// Sizes of the kept texts (terminator included).
enum {
  kDelimMax = 16,           // terminator, enclosures, row separator (bytes)
  kDelimOptMax = 8,         // bytes of a terminator or enclosure
  kDelimSize = kDelimMax,   // their buffers
  kRowSepMax = 10,          // bytes of ROWSEPARATOR
  kTermClauseMax = 30,      // "TERMINATED BY ..." at most 30 characters
  kEnclClauseMax = 60,      // "ENCLOSED BY ... AND ..." at most 60 characters
  kClauseSize = 64,
  kLoadMethodMax = 10,
  kExtNameMax = 256,
  kDataExtSize = kMaxPath,
  kDstInfoMax = 192,
  kFpNumFmtMax = 53,        // FPNUMFMT: at most 53 characters ("fm" goes in front)
  kParallelismMax = 1024,   // 3 x n workers and n sessions stay countable
};

// STDOUT's bits: what goes to the stream instead of a file.
enum : uint32_t {
  kStdoutData = 1u,  // the data files' rows
  kStdoutCtl = 2u,   // the control files
  kStdoutLobs = 4u,  // the LOB value files (kLobToStream of the LOB readers)
  kStdoutAll = kStdoutData | kStdoutCtl | kStdoutLobs,
};

// LONGTRANSIT: where a LONG or LONG RAW value goes.
enum tLongTransit : uint32_t {
  kLongInline = 0,  // in the row, as LONG
  kLongToLob = 1,   // a file of its own per value, loaded as a LOB
  kLongToBfile = 2, // a file of its own per value, named as a BFILE by DIRALIAS
};

// The option values of one run, as read by rcReadC1021Options and copied
// by every unit. Delimiter byte strings end at their first zero byte and
// carry their count.
struct tC1021Settings {
  int32_t iMode;                       // 1 unload, 2 query
  int32_t bSorting, bWinTarget, bRows, bUsualPath, bConsistent;
  char szLoadMethod[kLoadMethodMax + 1];
  const char* szOptimizerHints;        // the environment's text, "" when unset
  // Delimiters (built by the delimiter reader of cLdrDelim).
  uint8_t sTerminator[kDelimSize];
  uint32_t iTerminator;
  char szTermClause[kClauseSize];
  uint8_t sEncloser[kDelimSize];
  uint32_t iEncloser;
  uint8_t sEncloser2[kDelimSize];
  uint32_t iEncloser2;
  char szEnclClause[kClauseSize * 2];
  uint8_t sRowSep[kDelimSize];
  uint32_t iRowSep;
  char szRowSepClause[kClauseSize];
  int32_t bEncloseNumber, bRecLength, bDiscrete, bSuppressCtrlf, bSkipScr;
  int32_t bWriteCtlFile;               // 0: no control files (gWriteCtlFile)
  const char* szEndTerm;               // ENDTERM or null
  int32_t bEmbedColumnName, bEmbedForEach;
  int32_t bRfc4180;
  uint32_t iStdout;                    // STDOUT bits (kStdout*); read through the checks below
  const char* szStreamLocator;         // STREAM_LOCATOR or null
  uint64_t iMinimumFreeSize;
  int32_t bRecoverable, bGetExtTbl;
  char szFpNumFmt[kFpNumFmtMax + 1];   // "" when unset
  const char* szAlterDest;             // ALTER_DEST or null
  char szDataExt[kDataExtSize];        // "dat" when unset
  const char* szFileBind;
  char szDstInfo[kDstInfoMax + 1];
  int32_t bCredFile;
  const char* szExecPlus;
  const char* szExecLoad;
  const char* szFindStrCmd;            // FINDSTRCMD or null (the error collection's command)
  uint32_t iMaxLongSize;
  char szExtNameBlob[kExtNameMax + 1];
  uint32_t iExtNameBlob;
  char szExtNameClob[kExtNameMax + 1];
  uint32_t iExtNameClob;
  uint64_t iFileSize;                  // 0: one data file per unit
  uint64_t iBindSize;                  // default 16384
  const char* szRerunPoint;            // RERUNPOINT or null
  uint32_t iMngScrOut;
  uint32_t iPartitioning;              // 0..3
  uint32_t iLongTransit;               // LONGTRANSIT policy (tLongTransit)
  const char* szDirAlias;
  const char* szDbFileMultiblockReadCount;
  uint32_t iFileMapping;               // 0..2
  int32_t iNumAsyncLobs;
  int32_t bMergeLobsIntoSdf;
  int32_t iParallelism;
  uint32_t iIoOverlapScale;
  uint32_t iOverlapBufferLength;
  char szDuration[kMaxPath];           // the durations file path
  char szDurationMode[3];              // its C-library open mode
  const char* szPreRepExecPls;
  const char* szPostRepExecPls;
  uint64_t iRowidSplitMinSize;
  int32_t iRowidSplitNumParts;
  uint32_t iNumber2Bcd;                // 0, 7 or 91
  uint32_t iCharsetForm;               // 1 or 2
  int32_t bReverseByteOrder, bNoByteOrderMark;
  const char* szNumFmtMasks;           // NUM_FMT_MASKS or null
  const char* szListFixed;             // for the RFC4180 conflict message
  const char* szFileFixed;
  // Read before the run starts (the selection and its parallel row count).
  uint32_t iNumRows;                   // NUM_ROWS: tables with fewer rows are left out
  // Settings of the process and its connection, read where they take
  // effect; checked here too, so that a run says when one means nothing.
  uint32_t iMinidumpType;              // MINIDUMP_TYPE
  const char* szPriorityClass;         // PRIORITY_CLASS, a name of its table
  const char* szThreadPriority;        // THREAD_PRIORITY, a name of the workers' table
  uint32_t iTafDelayTime;              // TAF_DELAY_TIME, seconds
};

// The decisions made on the settings, each in one place (the option table
// takes some of them as its rows' conditions).
// Anything goes to the stream.
inline bool bStreamed(const tC1021Settings& r) { return r.iStdout != 0; }
// The data files' rows go to the stream.
inline bool bDataToStream(const tC1021Settings& r) { return (r.iStdout & kStdoutData) != 0; }
// The control files go to the stream.
inline bool bCtlToStream(const tC1021Settings& r) { return (r.iStdout & kStdoutCtl) != 0; }
// The LOB value files go to the stream.
inline bool bLobsToStream(const tC1021Settings& r) { return (r.iStdout & kStdoutLobs) != 0; }
// STDOUT has a bit beyond the three this version writes.
inline bool bStdoutUnknownBits(const tC1021Settings& r) { return (r.iStdout & ~kStdoutAll) != 0; }
// LONG values go to BFILE-named files (DIRALIAS is needed).
inline bool bLongToBfile(const tC1021Settings& r) { return r.iLongTransit == kLongToBfile; }
// DIRALIAS, or "" when it is unset.
inline const char* szDirAliasOrEmpty(const tC1021Settings& r) { return r.szDirAlias != nullptr ? r.szDirAlias : ""; }
// NUMBER values are fetched as packed (7) or zoned (91) bytes (NUMBER2BCD).
inline bool bNumbersAsBcd(const tC1021Settings& r) { return r.iNumber2Bcd == 7 || r.iNumber2Bcd == 91; }
// Data files of their own that may be mapped (FILE_MAPPING).
inline bool bMappable(const tC1021Settings& r) { return !bDataToStream(r) && r.bDiscrete; }
// A data file of the unit's own may switch to the next one (FILESIZE).
inline bool bDataFileMaySwitch(const tC1021Settings& r) {
  return r.bDiscrete && r.iFileSize != 0 && !bDataToStream(r);
}
