/*
** cPieceList: the pieces of split tables, shared by the partition splitter
** (cPartitionedByScheme: one piece per partition, or per statement of a
** query file) and the ROWID-range splitter (cPartitionedByRowid: one piece
** per range). A piece is one unit (cUnLoadUnit) with its own statement and
** timing record; rcStartPieces starts the pieces of one table and hands
** them the table's control-file aggregator (own data files) or its shared
** data file.
**
** The pieces are kept sorted by table name (then the splitter's order), so
** that the pieces of a table are found by a binary search: starting every
** table of a run costs n log n in the pieces, not a walk per table.
**
** Ownership: the list owns its pieces' statements, timing records and units
** (a unit frees itself when its job ends and clears its slot). Destroyed by
** its splitter after every unit has ended; the destroy prints each piece's
** timing line. Thread-safety: main thread only; the units run on workers
** and never touch the list.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cC1021;
struct cSingleton;
struct cVector;
struct cUnitBase;
struct cUnLoadUnit;
struct tTableRecord;

// How a piece selects its rows.
enum : int32_t {
  kPiecePartition = 0,  // "T PARTITION (P)"
  kPieceRange = 1,      // a range of ROWIDs, open at the table's ends
  kPieceText = 2,       // a statement of a query file, run as written
};

struct tPiece {
  char szTableName[32];
  int32_t iNumber;              // range number or statement number, from 1
  char szObjectType[19];        // "PARTITION"
  int16_t iObjectTypeInd;
  char szPartitionName[31];     // the partition, or the number as "%02d"
  int16_t iPartitionNameInd;
  double dEstimatedBytes;
  int32_t iKind;                // kPiece...
  char szFirst[19];             // range pieces: the range's first ROWID
  char szNext[19];              // and the next range's ("" for the last)
  int32_t bFirst;               // range pieces: the table's first range
  char* szText;                 // text pieces: the statement (owned)
  char szWhere[96];             // range pieces: the where clause
  int32_t bStarted;
  cUnitBase* oUnitBase;
  cUnLoadUnit* oUnit;
};

struct cPieceList {
  cC1021* oC1021;
  cSingleton* oSingleton;
  cVector* oPieces;             // tPiece rows
  const char* szLabel;          // the timing lines' label
  int32_t bSorted;
};

// A splitter's record of iSize bytes, zeroed, whose first member is its
// cPieceList (made here, with its timing lines' label). *ppvNew receives
// the record, also a half-built one (free it with vFreeSplitterRecord).
rc_t rcNewSplitterRecord(void** ppvNew, size_t iSize, cC1021* oC1021, const char* szLabel);
// Frees the pieces (the units have ended) and the record; clears *ppvObj.
void vFreeSplitterRecord(void** ppvObj);
// The number of pieces of szTable not yet started.
uint32_t iNumPieces(cPieceList* oObj, const char* szTable);
// Adds a zeroed piece; *ppNew is valid until the next add.
rc_t rcAddPiece(cPieceList* oObj, tPiece** ppNew);
// The pieces of szTable not yet started: first index and count.
void vFindPieces(cPieceList* oObj, const char* szTable, uint32_t* piFirst, uint32_t* piCount);
// The longest base name "<table>_<piece>" among the table's pieces.
uint32_t iLongestPieceName(cPieceList* oObj, const char* szTable);
// Starts the not yet started pieces of table t (none: *piStarted 0). With
// bOwnFiles each writes its own data files and t's aggregator joins their
// control files; else all write t's shared data file.
rc_t rcStartPieces(cPieceList* oObj, tTableRecord* t, bool bOwnFiles, uint32_t* piStarted);
// Frees every piece (the units have ended), printing its timing line.
void vFreePieceList(cPieceList* oObj);
