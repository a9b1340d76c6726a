/*
** cVector: the one array type of ulx, a heap block of fixed-size rows that
** grows in bulks. Statement fetches write rows straight into its free rows,
** the dictionary modules keep their query results in it, and most readers of
** those results are callbacks of its repeat executors. Lists (cList) are laid
** over its rows; timing records are merged into one keyed by thread.
**
** Ownership: the vector owns its row block (obtained, grown and freed through
** the process object's counted allocator); rows are plain bytes and own
** nothing. A row address is valid until the next growth, reuse or
** destruction, since a growth may move the block.
**
** Thread-safety: none. A vector shared between threads is guarded by its
** users' own lock around every call.
**
** Limits: sizes and byte counts are 32-bit; a vector holds less than 4 GiB.
** A growth whose size does not fit fails with kRcNoMemory (5) and keeps the
** rows it had.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cMalloc;

// Comparator of sorts and searches (qsort form). Searches hand the key to it
// as the first argument.
typedef int (*tCmpFnc)(const void* rLhs, const void* rRhs);
// Per-row action of the repeat executors: (context, row, index or ordinal).
typedef rc_t (*tRepeatAction)(void* oCtx, void* rRow, uint32_t iIndex);
// Skip test of the extended walks: non-zero passes the row over. It may be
// asked more than once about one row, so it must have no side effects.
typedef int (*tSkipTest)(void* oCtx, const void* rRow);
// Pre, post and not-found actions of the extended walks.
typedef rc_t (*tStepAction)(void* oCtx);
// Copy function of rcAddItemFromCsvVector: fills a free row from one item
// (start, length in bytes; the item is not terminated).
typedef rc_t (*tCsvCopy)(void* rRow, const char* szItem, uint32_t iItem);

struct cVector {
  uint32_t iRecSize;     // bytes per row; never 0
  uint32_t iNumRows;     // rows in use (0 .. iNumRows-1)
  uint32_t iMaxRows;     // rows allocated
  uint32_t iBulkSize;    // rows reserved by one rcAddBulkVector; never 0
  uint32_t iFeedback;    // rows between progress lines (kept for the caller)
  uint32_t iGrowth;      // growth factor: 10 after creation or reuse, doubled per growth
  cSingleton* oSingleton;
  cMalloc* oMalloc;
  uint8_t* rTable;       // iMaxRows x iRecSize bytes
  uint32_t iSerial;      // drawn from the process object at creation
  uint32_t iZeroRows;    // rows 0 .. iZeroRows-1 were zero-filled when first
                         // handed out; rows beyond hold undefined bytes
};

// Creation and shape. With rCur the first bulk counts as used at once
// (iNumRows = iBulkSize, all zero) and *rCur receives row 0. The out-pointer
// of a failed rcVector or rcCopyVector may hold a partly built record, which
// the caller destroys with vVector.
rc_t rcVector(cVector** oNew, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback,
              void** rCur = nullptr);
// Re-initialises for a new row size and bulk; rows are lost. The block is
// kept (zero-filled) when it holds at least iBulkSize x iRecSize bytes. On
// failure (5) the vector is left as it was.
rc_t rcReuseVector(cVector* oObj, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback,
                   void** rCur = nullptr);
// A new vector with every field of the source, its own serial and its own
// copy of the rows handed out (iZeroedRowsVector).
rc_t rcCopyVector(cVector** oNew, const cVector* oSrc);
// Frees the block and the record and clears *oObj; a null *oObj is ignored.
void vVector(cVector** oObj);

// Room and rows. rcAddNumBulkNeeded makes room for n more rows and points
// *rCur at the first free row (row iNumRows) without changing iNumRows.
// Rows are zero-filled when first handed out (by it, by the counts below or
// at creation), not when the block grows: a growth is geometric, and its
// room beyond the rows asked for may never be used, nor touched.
rc_t rcAddNumBulkNeeded(cVector* oObj, uint32_t n, void** rCur);
rc_t rcAddBulkVector(cVector* oObj, void** rCur);
// Appends n rows copied from rRows (a byte vector: n bytes). No memory: the
// message, 5, and the rows as they were.
rc_t rcAppendRowsVector(cVector* oObj, const void* rRows, uint32_t n);
void vAddNumRowsVector(cVector* oObj, uint32_t n);
void vSetNumRowsVector(cVector* oObj, uint32_t n);
uint32_t iNumRowsVector(const cVector* oObj);
uint32_t iGetFeedbackVector(const cVector* oObj);
uint32_t iGetBytesVector(const cVector* oObj);
void* lpGetTableVector(const cVector* oObj);
// Address of row i, without a bounds check; i must be below iMaxRows. Rows
// at or beyond iZeroedRowsVector hold undefined bytes.
void* lpGetRowVector(const cVector* oObj, uint32_t i);
// Rows ever handed out (zero-filled then, possibly written since): at least
// iNumRows, at most iMaxRows.
uint32_t iZeroedRowsVector(const cVector* oObj);

// One row per item of a comma-separated text (empty items give no row; no
// trimming). An item of iRecSize bytes or more is refused with 26, so a text
// row always keeps room for its terminator; rows added before it stay.
// *piCount (optional) receives iNumRows at the end, on failure too.
rc_t rcAddItemFromCsvVector(cVector* oObj, const char* szOrgCsv, tCsvCopy fnCopy,
                            uint32_t* piCount = nullptr);
// For a vector of one-byte rows: a new terminated heap text (plain malloc,
// freed by the caller) of its iNumRows bytes. *szCStr must be null on entry.
rc_t rcAllocCStr(cVector* oObj, char** szCStr, uint32_t* iCStr);

// Search and order.
// Binary search over the used rows (sorted by the same comparator).
void* lpSearchVector(const cVector* oObj, tCmpFnc iCmpFnc, const void* rKey);
// Linear search from row 0; the first match.
void* lpFindVector(const cVector* oObj, tCmpFnc iCmpFnc, const void* rKey);
// Sorts the used rows in place (not stable).
void vSortVector(cVector* oObj, tCmpFnc iCmpFnc);
// Zero-fills the used rows.
void vZeroVector(cVector* oObj);
// Removes every row equal to rKey, keeping the order of the others; the
// vacated rows at the end are zeroed.
void vDeleteFromVector(cVector* oObj, tCmpFnc iCmpFnc, const void* rKey);
// Moves the rows whose leading terminated text equals one of the names to
// the front, in the order of the names; names without a row are passed over.
rc_t rcPriorityRealignVector(cVector* oObj, const char* const* aszNames, uint32_t iNumNames);
// Finds or inserts the row keyed by the first 32-bit unsigned word of rKey
// (an insert copies iRecSize bytes of rKey and keeps the rows ordered by that
// word), then calls rcAfterMergeAction(oCtx, row, row index) and returns its
// result.
rc_t rcMergeIntoVector(cVector* oObj, void* oCtx, const void* rKey,
                       tRepeatAction rcAfterMergeAction);

// Repeat executors: the first non-zero callback result stops the walk and is
// returned unchanged after the executor's abnormal-end line.
// Calls rcOnRepeatAction(oCtx, row, row index) for rows 0 .. iNumRows-1.
rc_t rcSimpleForEachVector(cVector* oObj, void* oCtx, tRepeatAction rcOnRepeatAction);
// Walks forward (iWayToNext 1, from row 0) or backward (-1, from the last
// row); any other direction is refused with 51. Rows the skip test passes
// over are not handed on; the pre action runs once before the first row
// handed to rcOnRepeatAction(oCtx, row, ordinal 0, 1, ...); then the post
// action runs if any row was handed over, else the not-found action. Every
// callback but rcOnRepeatAction may be null. Rows must not be added or
// removed during the walk.
rc_t rcForEachExVector(cVector* oObj, void* oCtx, int iWayToNext, tSkipTest bSkip,
                       tRepeatAction rcOnRepeatAction, tStepAction rcPreAction,
                       tStepAction rcPostAction, tStepAction rcNotFoundAction);
