/*
** qmUnitColumn: the column layout of an unload unit. Before the first fetch
** the unit (cUnLoadUnit) makes one column record tUnitColumn per select-list
** column and hands each to the operations here, in this order:
**   1. rcSetVarSqltLen        external type, define length, converter;
**   2. rcOnRepeatRowLenVar / rcPostRepeatRowLenVar (variable format) or
**      rcOnRepeatRowLenFix / rcPostRepeatRowLenFix (fixed format): field
**      widths and the record length;
**   3. (the unit sizes its fetch array from these sizes)
**   4. rcPreRepeatDefine, rcOnRepeatDefine: fetch buffers and defines;
**   5. rcOnRepeatSaveLongColumn, rcPostRepeatMoveLongColumn: the LONG or
**      LONG RAW column becomes the last of the column list.
** The same records then drive the row formatter (qmRowFormat), the value
** converters (qmValueConv) and the control file.
**
** tUnitLayout holds what these operations, the converters and the row
** formatter need of the unit: a pointer to the unit's settings (the unit's
** own copy of the run's options, read there and nowhere else), its names,
** the session's date masks, the columns, the plan worked out from them
** (format, widths, record length, define buffer) and the formatting state.
** The unit embeds one and hands its address to every operation; the layout
** never reaches back into the unit.
**
** Every select-list column keeps its record, also a virtual column (which
** the unit marks bVirtual): it is defined at its own select-list position
** and only skipped when rows are formatted and fields listed, so the
** columns after it never shift onto its value.
**
** Ownership: the layout owns the define list, the define buffer (and the
** formatter's copy of it), the LONG pieces and the header text (freed by
** vUnitLayoutFree); the settings, the column
** vector, the buffer object and every text it points at belong to the unit.
** Thread-safety: a layout belongs to its unit's worker thread; with the
** formatter's copy slots (rcSplitFormatBuffer) the fetching thread writes
** only the define buffer and, between arrays, copies it into a slot the
** formatter does not read (vTakeFetchedArray); the formatting thread alone
** then moves the columns' array pointers (vReadFormatSlot).
** Preconditions (asserted): non-null layout and column record; the
** layout's settings set before the columns are laid out.
*/
#pragma once
#include <cstdint>
#include <cstring>

#include "qmLibs/cCache.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/qmColumnType.h"
#include "ulx/qmGetData/qmUnloadSettings.h"

struct cSingleton;
struct cOciErr;
struct cDefine;
struct cVector;
struct tUnitLayout;
struct tUnitColumn;

// The six buffer operations of the unit's output (cCache or cFileMapping)
// and the object they act on. rcMakeRoom (optional) is asked for room
// before a value longer than its field width is written (a LONG read piece
// by piece): it may write out what the buffer holds or grow it; null means
// the buffer cannot make room.
struct tBufWriter {
  tBufPosFnc iGetPos;
  tBufBaseFnc lpGetBuf;
  tBufSkipFnc vSkip;
  tBufFillFnc lpMemSet;
  tBufCopyFnc lpMemCpy;
  tBufPrintFnc iPrintFmt;
  void* oBuf;
  rc_t (*rcMakeRoom)(void* oCtx, uint64_t iBytes);
  void* oRoomCtx;
  // 1 when the six operations are cCache's (oBuf is then a cCache, which a
  // rcMakeRoom may replace): rcBufPut writes into it in place, under the
  // same room rule. 0 for any other buffer.
  uint32_t bCacheOps;
  // Another buffer's room for writes in place (bCacheOps 0): the current
  // window of a mapped view, which its operations take in (pMappingRoom);
  // null: every byte goes through the operations.
  cCache* oRoom;
};

// The cache that bytes may be written into in place, or null.
inline cCache* pInPlace(tBufWriter* rBuf) {
  return rBuf->bCacheOps != 0 ? static_cast<cCache*>(rBuf->oBuf) : rBuf->oRoom;
}

// Copies n bytes to the writer's position: in place in a cache with room,
// else through lpMemCpy (which reports an overrun). 0 or 26.
inline rc_t rcBufPut(tBufWriter* rBuf, const void* p, uint64_t n) {
  if (n == 0) return kRcOk;
  cCache* c = pInPlace(rBuf);
  if (c != nullptr && n <= c->iMax - c->iPos) {
    if (n == 1)  // a delimiter byte: no call
      c->lpBase[c->iPos] = *static_cast<const char*>(p);
    else
      memcpy(c->lpBase + c->iPos, p, static_cast<size_t>(n));
    c->iPos += n;
    return kRcOk;
  }
  return rBuf->lpMemCpy(rBuf->oBuf, p, n) != nullptr ? kRcOk : kRcOverrun;
}
// Room for up to n bytes at the position of the writer, to be formatted in
// place and then taken with vBufTake; null when the writer has no room in
// place or not that much (the caller then formats aside and puts).
inline char* pBufRoom(tBufWriter* rBuf, uint64_t n) {
  cCache* c = pInPlace(rBuf);
  return c != nullptr && n <= c->iMax - c->iPos ? c->lpBase + c->iPos : nullptr;
}
// Takes n bytes written at pBufRoom's address (n at most what it was asked).
inline void vBufTake(tBufWriter* rBuf, uint64_t n) { pInPlace(rBuf)->iPos += n; }
// The writer over a cCache (rcMakeRoom left null).
void vCacheBufWriter(tBufWriter* rBuf, cCache* oCache);

// One value converter (qmValueConv.h): writes the value of row iRow of the
// column into rBuf; iWidth is 0 in the variable format, the field width in
// the fixed format (the converter pads to it).
typedef rc_t (*tValueConv)(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iRow, tBufWriter* rBuf,
                           uint64_t iWidth);

// A LONG value read piece by piece (heap text, malloc'ed by the statement
// call); null text: NULL.
struct tLongPiece {
  char* szText;
  uint32_t iLen;
};

// Sizes of the texts of a column record (terminator included).
enum {
  kColNameSize = 31,
  kNumMaskSize = 56,  // a number mask: at most 55 characters
  kLobCsNameSize = 31,
  kLobClauseSize = 96,  // " CHARACTERSET <30> BYTEORDER BIG BYTEORDERMARK NOCHECK"
};

struct tUnitColumn {
  // From the description (cDesc).
  char szName[kColNameSize];
  uint32_t iName;
  uint32_t iCharUsed;
  uint32_t iSize;  // bytes
  uint16_t iCharSize;
  int16_t iPrecision;
  int8_t iScale;   // -127: a float
  uint16_t iType;  // internal type code
  uint8_t iIsNull;
  char szTypeName[kColNameSize];
  uint32_t iTypeName;
  uint8_t csfrm;  // 1 database, 2 national character set
  uint16_t csid;
  uint32_t bVirtual;  // kept for its define, never written

  // Filled by the layout.
  uint32_t iPosition;   // select-list index (0-based)
  uint32_t iDefineLen;  // bytes of one fetch-buffer element
  uint32_t iStride;     // iDefineLen rounded up to even
  uint16_t iExtType;    // external type of the define
  uint16_t iDefineCsid;
  uint16_t iPackedPrec;
  uint16_t iPackedScale;
  uint16_t iBcdDigits;
  char szLobCsName[kLobCsNameSize];  // LOB columns: filled by the LOB module
  char szLobClause[kLobClauseSize];
  char szNumMask[kNumMaskSize];
  uint32_t iNumMask;
  uint32_t iMaskWidth;  // a mask of the masks file: the largest text it prints (else 0)
  tValueConv rcConv;      // null: the formatter writes the value itself
  const char* szConvFmt;  // binary float/double: "%*.*G"
  uint32_t iConvDigits;   // digits of the exponent and %G forms
  uint64_t iWidth;        // largest bytes of the field, enclosures included
  uint64_t iValueWidth;   // the same without the variable format's enclosures
                          // and doubled enclosures: the fixed format's width
  const uint8_t* pTerm;   // terminator of this field, or null
  uint32_t iTerm;
  const uint8_t* pEncl;  // opening enclosure
  uint32_t iEncl;
  const uint8_t* pEncl2;  // closing enclosure
  uint32_t iEncl2;
  // The variable format's bytes around a text or number value, decided
  // once by the layout: the opening enclosure's length when the field is
  // enclosed (else 0), then the closing enclosure (when enclosed) and the
  // terminator as one piece. 0 in the fixed format.
  uint32_t iHead;
  uint8_t sTail[2 * kDelimMax];
  uint32_t iTail;
  uint8_t* pValues;  // the four fetch arrays (array size elements)
  sb2* pInd;
  ub2* pRetLen;
  ub2* pRetCode;
  // With the formatter's copies (rcSplitFormatBuffer): the four arrays'
  // offsets in the define buffer, the same in every copy slot. The fetching
  // thread copies by them; the four pointers above then belong to the
  // formatter, which points them at the slot it reads.
  uint64_t aCopyOff[4];
  tLongPiece* aLongPieces;  // a LONG read piece by piece: one per row (owned)
  uint32_t bWarnedDelim;    // the delimiter warning was given for the column
  uint32_t bWarnedTrailing; // the fixed format's trailing-blanks warning was given
  // Merged LOB data files (MERGE_LOBS_INTO_SDF): filled by the LOB module.
  char szFName[kMaxPath];   // file name
  char szLobExt[kMaxPath];  // its extension
  void* oLobFile;           // the column's merged LOB file (not owned)
};

// Number masks of a run (NUM_FMT_MASKS, cNumberFmtMasks): the mask of a
// table's column copied into szMask (iMaskSize bytes) and its length; 0
// when there is none.
struct tNumberMasks {
  void* oCtx;
  uint32_t (*iGetNumberFmtMask)(void* oCtx, const char* szTable, const char* szColumn, char* szMask,
                                uint32_t iMaskSize);
};

struct tUnitLayout {
  cSingleton* oSingleton;      // not owned; console and allocator
  cOciErr* oOciErr;            // the statement's error handle (OCINumber)
  const tNumberMasks* rMasks;  // or null
  // Names, for messages and file names (not owned).
  const char* szSchema;
  const char* szTableName;
  const char* szPartitionName;
  const char* szConcatName;  // the unit base name
  // The width the base name takes in value-file name fields: the longest
  // base name among the pieces of a table whose pieces write files of
  // their own, so that every piece's records have the layout of the one
  // joined control file; 0: the length of szConcatName.
  uint32_t iNameWidth;
  const char* szLobDir;      // directory of LOB and LONG value files
  // The unit's settings (its own copy; not owned): every option the
  // operations, the converters and the formatter read.
  const tC1021Settings* pSet;
  uint32_t bFixed;  // the table's format: fixed (else variable)
  // A short text value of the variable format with a one-byte closing
  // enclosure is scanned for that byte and this one, the row separator's
  // first (the enclosure's when there is no separator); set with the
  // record length, kept at hand as every such value is scanned for it.
  uint8_t iRowSepLead;
  // Session: date and timestamp masks (text) and the lengths of the server's
  // sample under them; the client character set.
  const char* szDateMask;
  const char* szTimestampMask;
  const char* szTimestampTzMask;
  uint16_t iDateLen;
  uint16_t iTimestampLen;
  uint16_t iTimestampTzLen;
  uint16_t iEnvCsid;
  uint32_t bUtf8Client;  // iEnvCsid is 871, 872 or 873

  // Layout state.
  cVector* poColAttr;        // tUnitColumn records (the unit's)
  uint64_t iDefineRowBytes;  // define bytes per row
  uint64_t iRecLen;          // largest record in bytes
  uint32_t nLobCols;
  uint32_t iLongMode;  // piece mode: 0 none, 1 LONG, 2 LONG RAW
  uint32_t nDescribed;
  uint32_t iArraySize;  // rows per fetch (set by the unit)
  cDefine* oDefine;
  uint8_t* pDefineBuf;  // owned; iDefineBufSize bytes
  uint64_t iDefineBufSize;
  uint64_t iDefineOff;
  // The copies of the define buffer that the formatter reads while the
  // next arrays are fetched into pDefineBuf (rcSplitFormatBuffer): iFormatSlots
  // slots, iFormatSlotSize bytes apart (iDefineBufSize rounded up to 64), one
  // allocation; owned, null when the formatter reads the define buffer itself.
  uint8_t* pFormatBuf;
  uint32_t iFormatSlots;
  uint64_t iFormatSlotSize;
  // The unit's fetch-row vector as the statement call sees it (the rows
  // handed to the LONG piece callback): first row and row size; 0 when the
  // rows are not told apart (every piece then belongs to row 0).
  const uint8_t* pRowVecBase;
  uint64_t iRowVecSize;

  // Formatting state (qmRowFormat).
  tBufWriter rBuf;
  uint32_t iRowIndex;  // row within the fetched array
  uint64_t iRowBase;   // rows written before this array
  uint64_t iRecStart;
  uint64_t iDataStart;
  uint32_t bLongWarned;
  char* szHeader;  // owned header line (EMBED_COLUMN_NAME)
  uint64_t iHeader;
  uint32_t iLongSaved;  // index + 1 of the LONG column to move last, 0 none
  // LONG value files (LONGTRANSIT 1 and 2): their overlapped-write pool (or
  // null) and the bytes written to them.
  struct cPool* oOverlapPool;
  uint64_t iValueFileBytes;
  // Where the unit records its value files complete under their names (its
  // own record, or its shared data file's; qmValueFiles); set by the unit.
  struct tValueFiles* pValueFiles;
  // BFILE columns: reads the directory alias (at most 30 bytes) and file
  // name (at most 260) of a locator; set by the unit (null: a BFILE column
  // fails the row with 56).
  rc_t (*rcBfileName)(void* oCtx, void* pLocator, char* szDir, uint32_t* piDir, char* szFile,
                      uint32_t* piFile);
  void* oBfileCtx;
};

// The largest MAXLONGSIZE: the define length (value + 4-byte length) and the
// field (value + 10-digit length) then stay within 32 bits.
enum : uint64_t { kMaxLongSizeCap = 2147483643u };
// The unit's MAXLONGSIZE, at most kMaxLongSizeCap.
inline uint64_t iMaxLongSize(const tUnitLayout* oUnit) {
  return oUnit->pSet->iMaxLongSize < kMaxLongSizeCap ? oUnit->pSet->iMaxLongSize : uint64_t{kMaxLongSizeCap};
}

// Fills what the layout works out from the client character set
// (bUtf8Client). Call after iEnvCsid is set.
void vInitUnitLayout(tUnitLayout* oUnit);
// Frees what the layout owns (define list, define buffer,
// header, LONG pieces of the columns) and zeroes those fields.
void vUnitLayoutFree(tUnitLayout* oUnit);

// Column record i (0-based) of the layout's column vector; the count.
uint32_t iNumUnitColumns(const tUnitLayout* oUnit);
tUnitColumn* lpUnitColumn(const tUnitLayout* oUnit, uint32_t i);

// Fills a column record from column iIndex of a description (cDesc).
struct cDesc;
void vUnitColumnFromDesc(tUnitColumn* rCur, const cDesc* oDesc, uint32_t iIndex);

// 1: external type, define length, stride, converter; adds to the define
// bytes per row. Refused types: 9 with the message.
rc_t rcSetVarSqltLen(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iPosition);
// 2: field width and terminator of the variable format; record length.
rc_t rcOnRepeatRowLenVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iIndex);
rc_t rcPostRepeatRowLenVar(tUnitLayout* oUnit);
// 2: the same for the fixed format.
rc_t rcOnRepeatRowLenFix(tUnitLayout* oUnit, tUnitColumn* rCur);
rc_t rcPostRepeatRowLenFix(tUnitLayout* oUnit);
// The largest text of a NUMBER(p, s), sign included.
uint64_t iNumberTextWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur);
// The field of a NUMBER column after step 1, enclosures not counted: the
// largest text of its mask from the masks file when it has one, else
// iNumberTextWidth (in the fixed format at least what its generated mask
// pads to).
uint64_t iNumberFieldWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur);
// A NUMBER fetched as packed or zoned bytes (NUMBER2BCD): its field is
// those bytes, never enclosed nor terminated.
bool bPackedNumber(const tUnitLayout* oUnit, const tUnitColumn* rCur);
// The directory alias's part of a BFILE field or of a LONG written as a
// BFILE (LONGTRANSIT 2); the file name takes the rest of iValueWidth.
uint64_t iDirFieldWidth(const tUnitLayout* oUnit, const tUnitColumn* rCur);
// The session's mask of a date or timestamp type (qmColumnType's eMask);
// null for any other type.
const char* szSessionMask(const tUnitLayout* oUnit, uint16_t iType);
// The largest text that the date/time mask szMask writes (each element at
// its longest: month and day names, TZR, fractions); 0 for a null mask.
uint32_t iDateMaskWidth(const char* szMask);
// 4: the define list (the statement's error handle, the LONG piece mode) and
// the define buffer for iArraySize rows; offset 0.
rc_t rcPreRepeatDefine(tUnitLayout* oUnit);
// 4: the fetch arrays of one column in the define buffer and its define at
// its own select-list position.
rc_t rcOnRepeatDefine(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iIndex);
// The piece callback of a LONG read piece by piece (cDefine): keeps the
// value (taking ownership) in the LONG column of the layout oContext (the
// context rcPreRepeatDefine gives the define list).
void vAssignLongPiece(void* oContext, void* rRow, char* szText, sb2 iInd, uint32_t iLen);
// 5: the LONG move.
rc_t rcOnRepeatSaveLongColumn(tUnitLayout* oUnit, tUnitColumn* rCur);
rc_t rcPostRepeatMoveLongColumn(tUnitLayout* oUnit);
// Steps 1 and 2 over every column of the vector, in order (virtual
// columns get their define length but no field).
rc_t rcLayoutColumns(tUnitLayout* oUnit);
// Steps 4 and 5 for oUnit->iArraySize rows, after the unit sized its array.
rc_t rcDefineColumns(tUnitLayout* oUnit);
// True when every value of a row lies whole in the define buffer and is
// formatted without the client library: no LOB, BFILE or LONG column and no
// NUMBER converted through OCINumber. Such rows may be formatted on another
// thread than the one fetching (after rcDefineColumns).
bool bFormatsOnItsOwn(const tUnitLayout* oUnit);
// Gives the formatter iSlots (at least 1) copy slots of its own (pFormatBuf),
// each with the define buffer's shape, notes the columns' offsets and points
// their four arrays into slot 0; the defines keep the define buffer. After
// rcDefineColumns, once, between two arrays. 0 or 5.
rc_t rcSplitFormatBuffer(tUnitLayout* oUnit, uint32_t iSlots);
// Copies the first iRows rows just fetched (values, indicators, lengths,
// codes of every column) into copy slot iSlot (after rcSplitFormatBuffer, on
// the fetching thread, while the formatter reads no row of that slot). Reads
// only the columns' offsets and strides.
void vTakeFetchedArray(tUnitLayout* oUnit, uint32_t iRows, uint32_t iSlot);
// Points the columns' four arrays at copy slot iSlot, on the formatting
// thread before it formats that slot's rows.
void vReadFormatSlot(tUnitLayout* oUnit, uint32_t iSlot);
// The header line of column names (variable format): "%s%s%s%s" per
// column (terminator but first, enclosure, name, closing enclosure) into
// oUnit->szHeader, then the row separator.
rc_t rcBuildColumnHeader(tUnitLayout* oUnit);
