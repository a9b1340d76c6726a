/*
** cAplddSnap: the snapshot-and-merge engine shared by the work-table
** copies APLDDT02, APLDDT03 and APLDDT04. A snapshot holds the rows of one
** query in fixed-size records (zero-terminated texts, 16-bit null
** indicators where a column is nullable), sorted by the table's comparison
** order. A merge walks a current snapshot (the stored rows) and a fresh one
** (the dictionary) side by side: rows only stored are deleted, rows only
** fresh are inserted, each as one array execution under "lock table ... in
** share mode nowait" (no retries); equal rows are left alone, and nothing
** runs when nothing differs. The delete always runs before the insert.
**
** Also the one helper every module of the work tables runs its statements
** through (rcRunWorkStmt).
**
** Ownership: rcAplddSnap makes the record with its row and change vectors;
** vAplddSnap frees them. The layout is static data of the caller; the
** connection is not owned.
** Thread-safety: none; a snapshot is used on one thread.
** Preconditions: non-null arguments (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cVector;
struct cBind;

// One column of a record: text offset and size (terminator included), the
// offset of its indicator (-1: none), its field name for messages. The
// indicator tells a null (-1) and a value cut to fit the field (its full
// length, or -2): a snapshot with a cut value fails with 26, so every
// column that the server may fill beyond the field has one, nullable or
// not (a column that can never be null always has 0 there).
struct tSnapCol {
  uint32_t iOff;
  uint32_t iSize;
  int32_t iIndOff;
  const char* szName;
};

struct tSnapLayout {
  uint32_t iRecSize;
  const tSnapCol* aCols;       // in select-list order
  uint32_t nCols;
  const uint32_t* aCmpOrder;   // comparison order: indexes into aCols
  uint32_t nCmp;
};

struct cAplddSnap {
  const tSnapLayout* rLayout;
  cVector* oRows;     // the query's rows, sorted by the comparison order
  cVector* oChanges;  // rows found only on this side by a merge
  cOciSvc* oOciSvc;   // not owned
  char szSrcUser[31];
  char szKind[8];
  cSingleton* oSingleton;  // a reference
};

// One statement through the statement call, on the calling thread, with
// the given binds (may be null). A select collects into oRows with the
// layout's columns defined; an execute with oRows runs as an array
// execution over its rows. The format's arguments follow szFmt.
rc_t rcRunWorkStmt(cOciSvc* oOciSvc, const char* szLabel, cBind* oBind, uint32_t iSqlType, uint32_t iMaxRetry,
                   cVector* oRows, const tSnapLayout* rLayout, const char* szFmt, ...)
    __attribute__((format(printf, 8, 9)));

// A binding list for the connection's error handle; null on failure (the
// message is printed).
cBind* pNewBind(cOciSvc* oOciSvc);
// Binds one text column of the records of oRows (or a single text when
// iSkip is 0), with its indicator when iIndOff >= 0.
rc_t rcBindText(cBind* oBind, const char* szName, void* pFirst, uint32_t iSize, uint32_t iSkip, void* pInd);

// Runs the query szSql (bound :b_src_user plus the extra binds of oBind, if
// any) into a new snapshot. iBulkCap > 0 caps the bulk size.
rc_t rcAplddSnap(cAplddSnap** oNew, cOciSvc* oOciSvc, const tSnapLayout* rLayout, const char* szKind,
                 const char* szLabel, uint32_t iBulkCap, const char* szSql, const char* szRowTypeBind);
void vAplddSnap(cAplddSnap** oObj);

// Record comparison in the layout's order: texts byte by byte, each
// nullable column's indicator right after its text.
int iCmpSnapRow(const tSnapLayout* rLayout, const void* a, const void* b);

// A side action's statement: locks szTable of the connected user "in share
// mode nowait" (no retries), then runs szSql as one array execution over the
// side's change rows with oBind, which it frees.
rc_t rcLockAndRun(cAplddSnap* oSide, const char* szTable, const char* szLabel, cBind* oBind, const char* szSql);

// The privilege probe: the connected user holds SELECT, INSERT and DELETE
// on its table szTable; bRequired: a missing one stops with the probe's
// message and 42, else *pbAll tells whether all are held.
rc_t rcCheckWorkTablePrivs(cOciSvc* oOciSvc, const char* szTable, int32_t bRequired = 1, int32_t* pbAll = nullptr);

// A file name taken from the environment variable szVar must not hold any
// of \ / : * ? " < > | (the message and 60 otherwise); null passes.
rc_t rcCheckFileNameChars(const char* szVar, const char* szValue);

// The side actions of a merge: each binds the change vector's rows and
// runs its statement. Called only when that side has rows.
typedef rc_t (*tSnapAction)(cAplddSnap* oSide, void* oCtx);
// The side-by-side walk; the left (current) side's action runs first.
rc_t rcMergeSnap(cAplddSnap* oLhs, cAplddSnap* oRhs, tSnapAction fnLhs, tSnapAction fnRhs, void* oCtx);

// One refresh of a work table: the current snapshot (fnMake(&p, true)),
// the fresh one (fnMake(&p, false)), then fnMerge(current, fresh), which
// is skipped once the continue flag is clear; both snapshots are freed.
template <typename Make, typename Merge>
rc_t rcRefreshSnap(cOciSvc* oOciSvc, Make fnMake, Merge fnMerge) {
  cAplddSnap* oLhs = nullptr;
  cAplddSnap* oRhs = nullptr;
  rc_t rc = fnMake(&oLhs, true);
  if (rc == 0) rc = fnMake(&oRhs, false);
  if (rc == 0 && iGetContinueFlag(oOciSvc->oSingleton) != 0) rc = fnMerge(oLhs, oRhs);
  vAplddSnap(&oRhs);
  vAplddSnap(&oLhs);
  return rc;
}
