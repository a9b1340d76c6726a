/*
** cFileAggregator: the one control file of a table whose pieces (partitions
** or ROWID ranges) each write their own data files. Every piece that
** completes hands its data-file names over at its normal close
** (rcFileAggregator); the piece that ends last writes the table's control
** file "<table>.ctl" once, with one INFILE clause per data file in the
** order in which the pieces closed and without a partition clause. So the
** join costs one write per table, whatever the number of pieces, and the
** pieces never write control files of their own.
**
** When a piece fails or is interrupted the control file is not written: a
** control file that names only some pieces would load part of the table as
** if it were all of it. The data files of the pieces that completed stay.
**
** Ownership: one per table record (cC1021.h), made by the road that splits
** the table with own data files and freed with the record after every unit
** has ended. Thread-safety: every call but the creation and the count of
** expected pieces runs under the table lock (the unit lock of the pieces).
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cVector;
struct tDataFile;

struct cFileAggregator {
  cSingleton* oSingleton;
  uint32_t iExpected;      // pieces counted by the splitter before they start
  uint32_t iEnded;         // pieces that have ended, whatever the way
  uint32_t bIncomplete;    // a piece ended without completing its files
  uint32_t iLongestName;   // longest base name of a piece (sizes name fields)
  cVector* oNames;         // INFILE names (kMaxPath + 1 bytes each), close order
};

rc_t rcNewFileAggregator(cFileAggregator** oNew);
void vFileAggregator(cFileAggregator** oObj);
// Main thread, before the pieces start: n more pieces will end.
void vExpectFileAggregator(cFileAggregator* oObj, uint32_t n, uint32_t iLongestName);
// Main thread: n counted pieces never started (their creation failed);
// they count as ended and incomplete. Takes the lock itself.
void vCancelFileAggregator(cFileAggregator* oObj, struct cCriticalSection* oLock, uint32_t n);
// Normal close of a piece (under the lock): its data-file names join the
// list.
rc_t rcFileAggregator(tDataFile* rFile);
// The end of a piece (under the lock), once per piece: the last one writes
// the table's control file when every piece completed. bCompleted: the
// piece's normal close handed its names over.
rc_t rcEndFileAggregator(tDataFile* rFile, bool bCompleted);
// Writes "<output directory>/<table>.ctl" for the piece's table, whole,
// with the INFILE names oNames (null: the piece's own data files); the
// piece's data-file record lends its column layout and settings (all pieces
// of a table share them; the name fields are as wide as the longest piece
// base name, which the layout took at the start).
rc_t rcWriteTableCtrlFile(tDataFile* rFile, const cVector* oNames);
