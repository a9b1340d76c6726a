/*
** cDefine: the output variables of one query, addressed by select-list
** position (entry index + 1). One entry names the first element of a host
** array and the skips between consecutive values, indicators, returned
** lengths and return codes, so one define call per column serves a whole
** fetch array. A list may end with one LONG column fetched piece by piece:
** the statement call collects its pieces and hands each complete value to
** the list's vAssignLongPtr callback.
**
** When rows move (collect mode, a new bulk reserved in the row vector), the
** owner re-points entries with rcChgDefineLoc and defines them again.
**
** LOB columns (CLOB, BLOB, BFILE) get a prefetch of the first bytes of each
** value on clients of release 11.1 and later: 4096 bytes unless
** _ULX_LOB_PREFETCH_SIZE says otherwise (0 switches it off for the run). The
** variable is read when a list is made (rcDefine); a value that is no whole
** number up to 2^32 - 1 gets the range message and 8 there.
**
** Ownership: rcDefine and rcCopyDefine make a list that vDefine frees;
** entries point at the caller's variables (not owned); the cOciErr is not
** owned. Thread-safety: a list belongs to one statement (one thread) at a
** time; the prefetch size is process-wide (atomic). Preconditions: object
** arguments are non-null (asserted).
*/
#pragma once
#include <atomic>
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cVector;
struct cOciErr;
struct cSingleton;

// Receives one complete, non-null LONG value: the row of the row vector
// that the value belongs to (per-row mode: within the vector's first bulk;
// collect mode: the new row, counted right after the fetch), the value as a
// NUL-terminated heap text (plain malloc; the callback owns it and frees it
// with free()), its indicator and its length in bytes. A null value calls
// nobody. oContext is the one given with the callback to rcDefine.
typedef void (*tAssignLongFnc)(void* oContext, void* rRow, char* szText, sb2 iInd, uint32_t iLen);

struct tDefineItem {
  OCIDefine* defnp;   // filled at define time
  void* valuep;       // first element
  uint32_t value_sz;  // bytes of one element
  uint16_t dty;       // external type
  void* indp;         // indicators (sb2), or null
  ub2* rlenp;         // returned lengths, or null
  ub2* rcodep;        // column return codes, or null
  uint32_t pvskip;    // bytes between values
  uint32_t indskip;
  uint32_t rlskip;
  uint32_t rcskip;
  uint8_t csfrm;      // the four below are applied only when not 0
  uint16_t csid;
  uint16_t lfprec;
  uint16_t fsprec;
};

struct cDefine {
  cVector* oItems;                // tDefineItem rows, bulk 10
  cOciErr* oOciErr;               // not owned
  int32_t iPiecewise;             // the select list ends with one piecewise LONG:
                                  // 1 LONG (as text), 2 LONG RAW (as its bytes)
  tAssignLongFnc vAssignLongPtr;  // required with iPiecewise
  void* oAssignLongCtx;           // its context (not owned)
  OCIDefine* defnpPiece;          // define handle of the piecewise column
  cSingleton* oSingleton;         // a reference
};

// The process-wide LOB prefetch size in bytes (initially 4096).
extern std::atomic<uint32_t> giLobPrefetchSize;

// An empty list. iPiecewise without vAssignLongPtr: message, 51. Reads
// _ULX_LOB_PREFETCH_SIZE while the prefetch size is not 0 (see above).
rc_t rcDefine(cDefine** oNew, cOciErr* oOciErr, int32_t iPiecewise,
              tAssignLongFnc vAssignLongPtr, void* oAssignLongCtx);
// Appends the entry of the next select-list position; valuep and a
// non-zero value_sz are required (a missing one: message, 8).
rc_t rcAddDefineFull(cDefine* oObj, void* valuep, uint32_t value_sz, uint16_t dty, void* indp,
                     ub2* rlenp, ub2* rcodep, uint32_t pvskip, uint32_t indskip,
                     uint32_t rlskip, uint32_t rcskip, uint8_t csfrm, uint16_t csid,
                     uint16_t lfprec, uint16_t fsprec);
// A copy of the record and its entries.
rc_t rcCopyDefine(cDefine** oNew, const cDefine* oSrc);
// Points entry i (1-based) at new value and indicator arrays and clears its
// returned-length and return-code addresses. i outside 1 .. entries: the
// messages and 50, entries unchanged.
rc_t rcChgDefineLoc(cDefine* oObj, uint32_t i, void* valuep, void* indp);
// Defines every entry at its position (with the LOB prefetch where it
// applies), then the piecewise column after the last entry. A failed define
// returns the check's result (1).
rc_t rcDefineParamToStmt(cDefine* oObj, OCIStmt* stmtp);
// Frees the entries and the record and clears *oObj; null is ignored.
void vDefine(cDefine** oObj);

uint32_t iNumDefine(const cDefine* oObj);
// Entry i (0-based, below iNumDefine).
tDefineItem* lpGetDefineItem(const cDefine* oObj, uint32_t i);
