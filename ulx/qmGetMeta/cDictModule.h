/*
** cDictModule: the frame of every dictionary module of the schema extractor
** (ulx/qmGetMeta, ulx/qmGetFkrb). A module reads one dictionary query into
** rows at creation and writes DDL from them later (README.md beside this
** file shows a whole module and its test). The frame does all the
** work that is the same in every module; a module states only
**   - its row (a struct) and the table of its columns (tDictCol: field,
**     external type, optional null indicator), in select-list order,
**   - its statement text with its %s arguments and its extra binds,
**   - the total order of its rows (a comparator),
**   - its writers: the text of one object (top-level modules, written
**     through rcDictTopWrite) or of one row of a key run (subordinate
**     writers, through rcDictKeyRun).
**
** Creation (rcDictNew, then rcDictQuery): the record with the process object,
** the source user, the row vector and the list; ":b_src_user" and the
** module's binds; one define per column, re-pointed at every new bulk of
** rows (rcChgDefineAddr); one run of the statement call on the calling
** thread. Every column has a null indicator: the module's own field when
** the column table names one, else one that the frame keeps behind the row.
** After the fetch a truncated value of any column fails the creation with
** 26 (a value is never cut; a row whose key name is cut is left out, see
** tDictCol), the fields of null columns are zeroed (so
** comparators see "" and 0), the module's after-fetch pass fills computed
** fields, the rows are sorted and linked into the list in that order.
**
** LONG columns (kDictLong, at most one, last in the select list) are read
** whole, piece by piece, into a tDictLong of the row: a heap text, its
** indicator (0 present, -1 null) and its length. The frame frees them.
**
** Ownership: a module record is made by rcDictNew and freed by
** vDictDelete (also a half-built one after a failed creation), which adds
** the per-object bytes to *piBytes, frees the LONG texts, the statement,
** the list, the vector and the record, releases the process object and
** clears the caller's pointer. Modules used by a module's writers are
** borrowed, never freed by it.
** Thread-safety: a module belongs to the main thread; creation runs its
** statement on the calling thread.
** Preconditions (asserted): non-null arguments where a pointer is named.
** Not checked: the key of a key run is a prefix of the module's order, and
** rows leave the list only through rcDictKeyRun.
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/cVector.h"
#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cOciSvc;
struct cSingleton;
struct cList;
struct cFile;
struct cOciStmt;
struct cMetaDiv;

// The column kind of a LONG column read whole (not an external type of the
// client: such a column is fetched piecewise as text).
enum : uint16_t { kDictLong = 0xFFFF };

// A LONG column's value in a row.
struct tDictLong {
  char* szText;   // heap text (the frame frees it), or null
  int16_t iInd;   // 0 present, -1 null
  uint32_t iLen;  // bytes of szText
};

// One selected column: where its value lands in the row, the field's size
// (text: terminator included), the external type (SQLT_STR, SQLT_INT,
// SQLT_UIN, ... or kDictLong) and the offset of its 16-bit null indicator
// in the row, or -1 (the frame keeps one). szName names it in messages.
// bKeyName marks a name by which the module's rows are only ever found in
// key runs, never walked: a value too long for its field names an object
// that no key can name (keys come from name fields no longer than it, and
// the cut value could only match a wrong one), so such a row is left out
// (traced) instead of failing the creation. A whole-schema module then
// never fails for an object that the run does not write.
struct tDictCol {
  uint32_t iOff;
  uint32_t iSize;
  uint16_t iDty;
  int32_t iIndOff;
  const char* szName;
  bool bKeyName;
};

// Column table entries for a row struct Row:
//   QM_DICT_COL(Row, szTableName, SQLT_STR)
//   QM_DICT_COL_IND(Row, iPctFree, SQLT_UIN, iPctFreeInd)
//   QM_DICT_LONG(Row, rHighValue)
//   QM_DICT_KEY_NAME(Row, szSegmentName)   (a text, see bKeyName)
#define QM_DICT_COL(Row, field, dty) {offsetof(Row, field), sizeof(Row::field), dty, -1, #field, false}
#define QM_DICT_COL_IND(Row, field, dty, ind) \
  {offsetof(Row, field), sizeof(Row::field), dty, static_cast<int32_t>(offsetof(Row, ind)), #field, false}
#define QM_DICT_LONG(Row, field) {offsetof(Row, field), sizeof(tDictLong), kDictLong, -1, #field, false}
#define QM_DICT_KEY_NAME(Row, field) {offsetof(Row, field), sizeof(Row::field), SQLT_STR, -1, #field, true}

struct cDictModule;

// The after-fetch pass: fills computed fields of one row (null fields are
// already zeroed). A non-zero result fails the creation.
typedef rc_t (*tDictRowFnc)(cDictModule* oObj, void* rRow);

// What a module states once, as static data.
struct tDictSpec {
  const char* szFunc;       // its creation function, named in the abnormal-end lines
  const char* szLabel;      // statement tag and progress label of the query, or null
  uint32_t iRowSize;        // sizeof the row struct
  const tDictCol* aCols;    // in select-list order
  uint32_t nCols;
  tCmpFnc iCmpRow;          // a total order of the rows (null: fetch order)
  uint32_t iBulkCap;        // at most this many rows per fetch (0: BULK_SIZE)
  tDictRowFnc rcAfterFetch; // optional computed fields
};

// An extra bind of a module (the value lives in the module's record, so
// that a kept statement can run again with new values).
struct tDictBind {
  const char* szName;  // ":b_object_name"
  void* pValue;
  uint32_t iSize;      // bytes (text: the buffer's size)
  uint16_t iDty;       // SQLT_STR, SQLT_INT, ...
  sb2* pInd;           // or null
};

// The common head of every module record. A module's record is a struct
// whose first member is this one:
//   struct cAllSynonyms { cDictModule rBase; cUserAuditObject* oUserAuditObject; };
struct cDictModule {
  cOciSvc* oOciSvc;         // not owned
  cSingleton* oSingleton;   // a reference
  char szSrcUser[31];       // the target schema, bound as ":b_src_user"
  const tDictSpec* rSpec;
  cVector* oRows;           // the rows; never grows after the creation
  cList* oList;             // the rows in the module's order
  cFile** pFp;              // the current output file (the driver's pointer)
  cOciStmt* oStmt;          // kept only by modules that run their query again
  uint32_t iRecSize;        // bytes per vector row: the row, the frame's indicators
  // Top-level modules (rcDictTopLevel):
  uint64_t* piBytes;        // the driver's byte total, or null
  uint64_t iBytes;          // bytes of this module's per-object files
  cMetaDiv* oMetaDiv;       // the run's per-object files; null without METADIV
};

// Allocates a zeroed record of iSize bytes (the module's struct) from the
// counted allocator and fills the head: the process object, the source user
// of the connection, pFp, the row vector (bulk BULK_SIZE, or the description's cap
// when lower; feedback FEEDBACK) and the empty list. *oNew receives the
// record, also a half-built one on failure (free it with vDictFree). No
// memory: the message and 5.
rc_t rcDictAlloc(cDictModule** oNew, size_t iSize, const tDictSpec* rSpec, cOciSvc* oOciSvc,
                 cFile** pFp);
template <typename T>
rc_t rcDictNew(T** oNew, const tDictSpec* rSpec, cOciSvc* oOciSvc, cFile** pFp) {
  static_assert(offsetof(T, rBase) == 0, "the module's record begins with its cDictModule");
  cDictModule* o = nullptr;
  rc_t rc = rcDictAlloc(&o, sizeof(T), rSpec, oOciSvc, pFp);
  *oNew = reinterpret_cast<T*>(o);
  return rc;
}
// A top-level module keeps the driver's byte total (may be null) and the
// run's per-object files (null without METADIV).
void vDictTopLevel(cDictModule* oObj, uint64_t* piBytes, cMetaDiv* oMetaDiv);

// The USER_ form of a dictionary view shows only the logged-on user's rows.
// When a module has only that form (bDba false) and the source user is
// another schema, prints "Warning - <szDbaView> を参照できないため、スキーマ
// <source user> の<szWhat>は出力しません。" ending with szLineEnd and returns
// true, so that the rows are not silently missing; else prints nothing and
// returns false.
bool bDictWarnUserViewOnly(cDictModule* oObj, bool bDba, const char* szDbaView, const char* szWhat,
                           const char* szLineEnd);

// Runs the module's query once: binds ":b_src_user" and aBinds (nBinds
// entries), defines the columns, fetches all rows, checks, sorts and links
// them (see the head of this file). The format's arguments follow szFmt
// (the text is a format: "%%" for a percent sign). bKeep keeps the prepared
// statement in oStmt so that rcDictRerun can run it again with new bind
// values (bKeep: the statement is only prepared now, nothing is fetched).
// Results: 0; 26 a truncated value (message naming the column); the
// statement call's code; 5.
rc_t rcDictQuery(cDictModule* oObj, const tDictBind* aBinds, uint32_t nBinds, bool bKeep,
                 const char* szFmt, ...) __attribute__((format(printf, 5, 6)));
// Runs the kept statement again with the current bind values: the rows of
// the previous run are dropped first (LONG texts freed), the new ones
// checked, sorted and linked as at creation. Does nothing once the continue
// flag is clear.
rc_t rcDictRerun(cDictModule* oObj);

// Rows computed by the module instead of fetched (a module whose objects
// are derived from another module's rows): copies nRows rows of the
// module's row size from aRows (consecutive structs), then fills computed
// fields, sorts and links them as after a fetch. Only on a module whose
// query never ran and that holds no rows (asserted). Results: 0; 5; the
// after-fetch pass's code.
rc_t rcDictSetRows(cDictModule* oObj, const void* aRows, uint32_t nRows);

// Sorts the rows again with the module's order and links them anew, for
// a module whose computed fields that order reads were changed after the
// fetch (a place in the output order known only once every row is read).
// Only before any key run took a row (asserted). Results: 0; 5.
rc_t rcDictResort(cDictModule* oObj);

// The number of rows (the banner's count of a top-level module) and row i
// (0-based, below the count) in the module's order.
uint32_t iDictRows(const cDictModule* oObj);
void* lpDictRow(const cDictModule* oObj, uint32_t i);

// Subordinate writers. The key test compares a key with a row the way the
// module's order does: negative when the key sorts before the row, 0 when
// the row has the key, positive after it (strcmp on the leading fields).
typedef int (*tDictKeyTest)(const void* rKey, const void* rRow);
// The first row, among all rows in the module's order (also those a key
// run took out of the list), that does not sort before the key: where the
// key's rows begin when the key is a prefix of the order. The row count
// when every row sorts before it. Found by halving. For lookups that must
// still find written rows (a key's column list, a table's cluster).
uint32_t iDictFirstRow(const cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest);
// The action on one row of a run: (context, row, index in the run).
// Hands every row with the key that is still in the list, in the module's
// order, to rcOnRow; with bTake each row written is then taken out of the
// list, so each row is written once per run of the program (modules whose
// rows several objects share pass false). *piRows (optional) receives the
// number of rows handed over. The first row is found by halving, so the
// cost does not grow with the rows of other keys. The first failure of
// rcOnRow is returned. Rows leave the list only this way: a module never
// unlinks or moves rows itself.
// bSelect (optional) chooses among the rows with the key: only the rows it
// accepts are handed over (and taken); the others stay in the list.
typedef bool (*tDictRowSelect)(void* oCtx, const void* rRow);
rc_t rcDictKeyRun(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest, bool bTake,
                  void* oCtx, tRepeatAction rcOnRow, uint32_t* piRows = nullptr,
                  tDictRowSelect bSelect = nullptr);

// Removes every row with the key for good (the unload engine's script
// maker leaves a sort key's index alone): the rows leave the list, no key
// run hands them over again and bDictRowRemoved tells a walk over all rows
// (lpDictRow) to pass them over. Found by halving, like a key run.
void vDictRemoveRows(cDictModule* oObj, const void* rKey, tDictKeyTest iKeyTest);
// Row i (below iDictRows) was removed by vDictRemoveRows.
bool bDictRowRemoved(const cDictModule* oObj, uint32_t i);

// Top-level writers: one object per row, rows in list order.
struct tDictTopSpec {
  const char* szTag;       // four letters for the header ("Syns")
  const char* szProgress;  // progress label of the writer
  uint32_t iNameOff;       // offset of the object's name (a text) in the row
  // The object's statements, written to *oObj->pFp (the main script or the
  // object's own file). Required.
  rc_t (*rcWriteObject)(cDictModule* oObj, void* rRow, uint32_t i);
  // The reports attached to the object (grants, audit options, audit
  // trail), run while the continue flag is set; may be null.
  rc_t (*rcAttached)(cDictModule* oObj, void* rRow, const char* szName);
  // The name of the header and of the per-object file when it is not the
  // name itself (a body's "<name>_BODY"); may be null.
  void (*vFileName)(const void* rRow, char* szOut, size_t iOut);
};
// For every row: the header "/* <tag>: <seq>. <name> */" in the main script;
// with METADIV the object's own file (its include line in the main script);
// the object; its attached reports; the object's file closed. Progress lines
// on the console (FEEDBACK not 0). Once the continue flag is clear no
// further object is written, and the current output is the main script
// again on every path. An empty list writes and prints nothing. Returns the
// first failure.
rc_t rcDictTopWrite(cDictModule* oObj, const tDictTopSpec* rTop);
// The same for the rows that bSelect accepts (a module that writes its
// objects in two places of the script runs two passes); the others are
// passed over and stay for the other pass. iSeqBase is added to the
// sequence numbers of the headers (a second pass goes on counting after
// the first). Without a selected row nothing is written or printed.
typedef bool (*tDictTopSelect)(cDictModule* oObj, const void* rRow);
rc_t rcDictTopWriteSome(cDictModule* oObj, const tDictTopSpec* rTop, tDictTopSelect bSelect, uint32_t iSeqBase);

// Frees a module (see the head of this file); a null *oObj only clears it.
void vDictFree(cDictModule** oObj);
template <typename T>
void vDictDelete(T** oObj) {
  cDictModule* o = reinterpret_cast<cDictModule*>(*oObj);
  vDictFree(&o);
  *oObj = nullptr;
}
