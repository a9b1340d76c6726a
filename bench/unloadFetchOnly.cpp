/*
** unload-fetch-only: the fetch of an unload unit without its work. It opens
** the connection as ulx does (same client library, same session settings
** from the environment), runs the unit's query, lays out and defines the
** columns with the unit's own layout code (same external types, element
** sizes and array size) and fetches every array in per-row mode through the
** statement call, but neither converts a value nor writes a byte. bench_unload
** runs it beside `ulx unload` so that ulx's own CPU per row is
** (ulx CPU - this program's CPU) / rows.
**
**   unload-fetch-only CONNECT TABLE ARRAYSIZE QUERY [BYTES OUT]
** With BYTES and OUT it is the job's own limit: after each array it writes
** the next lines of BYTES (a data file ulx wrote for the same rows, one line
** per row), as many lines as the array brought rows, to OUT in one write,
** starts the write-back of each 8 MB written (as ulx's files do) and syncs
** OUT before it closes it; OUT then holds the same bytes as ulx's data
** file, without a value converted.
** Prints the line "rows N" on standard output (among the connection's
** messages); exits 0 when the query ran, 1 on a
** usage error or a failed run (the statement call printed the reason),
** on a failed read, write or sync, or when BYTES holds fewer lines than rows.
*/
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qmLibs/cDefine.h"
#include "qmLibs/cOciErr.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/cDesc.h"
#include "ulx/qmGetData/qmUnitColumn.h"

namespace {

struct tFetchOnly {
  tC1021Settings s{};  // the options the layout reads
  tUnitLayout u{};
  cVector* oRows = nullptr;
  uint32_t iArray = 1;
  uint64_t iRows = 0;
  uint64_t iTouched = 0;
  // The write mode: the source lines (mapped), how far they are written,
  // the output file (-1: fetch only) and the first failure.
  const char* pSrc = nullptr;
  size_t iSrc = 0, iSrcAt = 0;
  size_t iWriteBackMark = 0;  // bytes before it are on their way to the disk
  int fdOut = -1;
  bool bWriteFailed = false;
};

// After an array of iRows rows: the next iRows lines of the source go to
// the output in one write.
rc_t rcWriteArray(void* oCtx) {
  tFetchOnly* o = static_cast<tFetchOnly*>(oCtx);
  if (o->fdOut < 0) return kRcOk;
  uint32_t iRows = iNumRowsVector(o->oRows);
  size_t at = o->iSrcAt;
  for (uint32_t i = 0; i < iRows; ++i) {
    const void* nl = at < o->iSrc ? memchr(o->pSrc + at, '\n', o->iSrc - at) : nullptr;
    if (nl == nullptr) {
      fprintf(stderr, "unload-fetch-only: the source file ends before row %" PRIu64 "\n", o->iRows);
      o->bWriteFailed = true;
      return kRcOverrun;
    }
    at = static_cast<size_t>(static_cast<const char*>(nl) - o->pSrc) + 1;
  }
  const char* p = o->pSrc + o->iSrcAt;
  size_t n = at - o->iSrcAt;
  while (n > 0) {
    ssize_t w = write(o->fdOut, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      perror("unload-fetch-only: write");
      o->bWriteFailed = true;
      return kRcWriteFailed;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  o->iSrcAt = at;
  // The write-back in steps of 8 MB, so that the sync at the end finds
  // little left to write.
  const size_t kStep = 0x800000u;
  if (o->iSrcAt >= o->iWriteBackMark + kStep) {
    sync_file_range(o->fdOut, static_cast<off_t>(o->iWriteBackMark), static_cast<off_t>(o->iSrcAt - o->iWriteBackMark),
                    SYNC_FILE_RANGE_WRITE);
    o->iWriteBackMark = o->iSrcAt;
  }
  return kRcOk;
}

// The unit's describe action without its files: column records, layout,
// the given array size, defines.
rc_t rcDescribe(void* oCtx, cDesc* oDesc, cDefine** poDefine, cVector** poRowVector) {
  tFetchOnly* o = static_cast<tFetchOnly*>(oCtx);
  rc_t rc = kRcOk;
  for (uint32_t i = 0; rc == kRcOk && i < iNumDesc(oDesc); ++i) {
    void* pv = nullptr;
    rc = rcAddNumBulkNeeded(o->u.poColAttr, 1, &pv);
    if (rc != kRcOk) break;
    vUnitColumnFromDesc(static_cast<tUnitColumn*>(pv), oDesc, i);
    vAddNumRowsVector(o->u.poColAttr, 1);
  }
  if (rc == kRcOk) rc = rcLayoutColumns(&o->u);
  o->u.iArraySize = o->iArray;
  if (rc == kRcOk) rc = rcVector(&o->oRows, 1, o->iArray, 0);
  if (rc == kRcOk) rc = rcDefineColumns(&o->u);
  if (rc == kRcOk) rc = rcCopyDefine(poDefine, o->u.oDefine);
  *poRowVector = o->oRows;
  return rc;
}

// Per row: the first column's indicator is read (the row is counted as
// seen), and nothing is converted.
rc_t rcRow(void* oCtx, void*, uint32_t iRow) {
  tFetchOnly* o = static_cast<tFetchOnly*>(oCtx);
  o->iRows++;
  if (iNumUnitColumns(&o->u) > 0) {
    const tUnitColumn* c = lpUnitColumn(&o->u, 0);
    if (c->pInd != nullptr) o->iTouched += c->pInd[iRow] == 0 ? 1u : 0u;
  }
  return kRcOk;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 5 && argc != 7) || atol(argv[3]) <= 0) {
    fprintf(stderr, "usage: unload-fetch-only CONNECT TABLE ARRAYSIZE QUERY [BYTES OUT]\n");
    return 1;
  }
  cSingleton* oSingleton = nullptr;
  cOciSvc* oSvc = nullptr;
  tFetchOnly o;
  o.iArray = static_cast<uint32_t>(atol(argv[3]));
  void* pvMap = MAP_FAILED;
  if (argc == 7) {
    // The source is read through a mapping made whole before the fetch
    // (its pages are in the cache: ulx just wrote them), so that reading it
    // costs no page fault during the run.
    int fdSrc = open(argv[5], O_RDONLY);
    struct stat st {};
    if (fdSrc < 0 || fstat(fdSrc, &st) != 0) {
      perror(argv[5]);
      return 1;
    }
    o.iSrc = static_cast<size_t>(st.st_size);
    if (o.iSrc > 0) pvMap = mmap(nullptr, o.iSrc, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fdSrc, 0);
    close(fdSrc);
    if (o.iSrc > 0 && pvMap == MAP_FAILED) {
      perror(argv[5]);
      return 1;
    }
    o.pSrc = static_cast<const char*>(pvMap);
    o.fdOut = open(argv[6], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o.fdOut < 0) {
      perror(argv[6]);
      return 1;
    }
  }
  rc_t rc = rcSingleton(&oSingleton);
  if (rc == kRcOk) {
    oSingleton->iContinueFlag = 1;
    rc = rcOciSvc(&oSvc, argv[1]);
  }
  if (rc == kRcOk) rc = rcVector(&o.u.poColAttr, sizeof(tUnitColumn), 16, 0);
  if (rc == kRcOk) {
    tUnitLayout& l = o.u;
    l.oSingleton = oSingleton;
    l.oOciErr = oSvc->oOciErr;
    l.szSchema = oSvc->szSrcUser;
    l.szTableName = argv[2];
    l.szConcatName = argv[2];
    l.szLobDir = ".";
    tC1021Settings& s = o.s;
    l.pSet = &s;
    snprintf(s.szExtNameBlob, sizeof s.szExtNameBlob, "%s", "dat");
    snprintf(s.szExtNameClob, sizeof s.szExtNameClob, "%s", "dat");
    s.iExtNameBlob = s.iExtNameClob = 3;
    s.iCharsetForm = 1;
    s.iMaxLongSize = 1000;
    s.sTerminator[0] = ',';
    s.iTerminator = 1;
    s.sEncloser[0] = '"';
    s.iEncloser = 1;
    s.sRowSep[0] = '\n';
    s.iRowSep = 1;
    l.szDateMask = oSvc->szDateMask;
    l.szTimestampMask = oSvc->szTimestampMask;
    l.szTimestampTzMask = oSvc->szTimestampTzMask;
    l.iDateLen = oSvc->iDateLen;
    l.iTimestampLen = oSvc->iTimestampLen;
    l.iTimestampTzLen = oSvc->iTimestampTzLen;
    l.iEnvCsid = oSvc->iCharsetId;
    vInitUnitLayout(&l);
    cOciStmt* oStmt = nullptr;
    tStmtSpec r;
    r.oOciSvc = oSvc;
    r.iSqlType = iSelect;
    r.oContainer = &o;
    r.rcOnRepeatAction = rcRow;
    r.rcPostBatchAction = rcWriteArray;
    r.rcParamDescAction = rcDescribe;
    rc = rcOciStmtList(&oStmt, r, "%s", argv[4]);
    vOciStmt(&oStmt);
    vUnitLayoutFree(&l);
  }
  if (o.fdOut >= 0) {
    // The job ends with its data on the disk, as ulx's close does.
    if (fsync(o.fdOut) != 0 && errno != EINVAL) {
      perror("unload-fetch-only: fsync");
      o.bWriteFailed = true;
    }
    if (close(o.fdOut) != 0) {
      perror("unload-fetch-only: close");
      o.bWriteFailed = true;
    }
  }
  if (pvMap != MAP_FAILED) munmap(pvMap, o.iSrc);
  printf("rows %" PRIu64 "\n", o.iRows);
  printf("non-null first values %" PRIu64 "\n", o.iTouched);
  vVector(&o.u.poColAttr);
  vVector(&o.oRows);
  vOciSvc(&oSvc);
  vSingleton(&oSingleton);
  return rc == kRcOk && !o.bWriteFailed ? 0 : 1;
}
