/*
** qmRowFormat: the row formatter of an unload unit. Each fetched row
** becomes one record of the data file in the unit's output buffer, written
** only through the buffer writer of the layout (tBufWriter), so the same
** code fills an in-memory cache or a mapped view of the file.
**
** Variable format: [10-digit record length, with RECLENGTH] then per column
** its opening enclosure, value, closing enclosure and terminator (numbers
** enclosed only with ENCLOSE_NUMBER; LONG values inline with their length,
** or as file references), then the row separator. Under RFC4180 every field
** is enclosed in double quotes and quotes inside a value are doubled.
** Fixed format: each column's padded field, then the row separator.
**
** Per value, before it is written: a fetch return code other than 0 and
** 1405 is reported on the console; a value cut by the client fails the
** row with 26 (a LONG cut at MAXLONGSIZE is written and warned about). A
** NULL inline LONG is written with length 0.
**
** Thread-safety: a unit's rows are formatted on its worker thread.
** Preconditions (asserted): non-null layout and column record.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"
#include "ulx/qmGetData/qmUnitColumn.h"

struct cPool;

// Variable format: row start (remembers the record start, reserves the
// length prefix), one column, row end (fills the prefix, appends the row
// separator).
rc_t rcPreRepFmtRowVar(tUnitLayout* oUnit);
rc_t rcOnRepFmtColValueVar(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iCol);
rc_t rcPostRepFmtRowVar(tUnitLayout* oUnit);
// Fixed format: one column, row end (appends the row separator).
rc_t rcOnRepFmtColValueFix(tUnitLayout* oUnit, tUnitColumn* rCur, uint32_t iCol);
rc_t rcPostRepFmtRowFix(tUnitLayout* oUnit);
// One whole record of row iRow of the fetched array: row start, every
// column (virtual ones skipped), row end, in the unit's format.
rc_t rcFormatRow(tUnitLayout* oUnit, uint32_t iRow);
// The file name of a LOB or LONG value of row iRow, column iCol (0-based):
// "%s_R%010zu_C%04zu" + "." + szExt, into szOut (kMaxPath bytes); 26 when
// it does not fit.
rc_t rcValueFileName(const tUnitLayout* oUnit, uint32_t iRow, uint32_t iCol, const char* szExt, char* szOut);
// Writes one LONG value into the file szOutput + "/" + szFileName (64 KiB
// write cache), under a temporary name until it is whole (cFileReplace,
// unsynced), adding the bytes to *piBytes. A failed write prints a line
// feed and returns 7; a failed completion is cFileReplace's 7, 44 or 19.
// An earlier file of the name stays as it was after a failure.
rc_t rcPutByteStr(const char* szOutput, const char* szFileName, const void* sData, uint64_t iBufLen,
                  uint64_t* piBytes, cPool* oOverlapPool);
