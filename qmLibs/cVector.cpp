/*
** cVector: growing arrays of fixed-size rows (see cVector.h). Growth is
** geometric (10n, 20n, 40n, ... rows beyond the used ones) so that large
** fetches reallocate rarely; rows are zero-filled as they are handed out, so
** that the unused room of the last growth (up to as many rows again as are
** used) costs neither a fill nor its pages; sizes are checked in 64 bits before any
** allocation, so a size that does not fit is refused instead of wrapping to a
** smaller block. The sort is an introsort over raw rows with word-wise swaps.
*/
#include "qmLibs/cVector.h"

#include <cstdlib>
#include <cstring>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmCreate.h"

namespace {

// Factor of the first growth, multiplied by the rows asked for, not by the rows held: a vector
// with 1 row of 1 that needs 1 more grows to 1 + 10 * 1 = 11 rows, then at 11 used rows to 11 + 20
// = 31.
constexpr uint32_t kInitialGrowth = 10;
// Starting from 10, the last doubling gives 2684354560, which still fits 32 bits. One more would
// wrap, hence the test against this bound before each doubling.
constexpr uint32_t kMaxGrowth = 0x80000000u;  // doubling stops here

// The index is widened before the multiplication, so the byte offset is not computed in 32 bits.
// There is no bounds check.
inline uint8_t* lpRow(const cVector* oObj, uint32_t i) {
  return oObj->rTable + static_cast<size_t>(i) * oObj->iRecSize;
}

// Exchanges two rows of iSize bytes, a word at a time where the size allows.
template <typename tWord>
inline void vSwapWords(uint8_t* a, uint8_t* b, size_t iSize) {
  // iSize must be a multiple of sizeof(tWord), or the last step would touch bytes behind the rows.
  for (size_t i = 0; i < iSize; i += sizeof(tWord)) {
    tWord x, y;
    // The copies go through memcpy because a row is plain bytes and need not be aligned for tWord.
    memcpy(&x, a + i, sizeof x);
    memcpy(&y, b + i, sizeof y);
    memcpy(a + i, &y, sizeof y);
    memcpy(b + i, &x, sizeof x);
  }
}

struct tSwap8 {
  size_t iSize;
  void operator()(uint8_t* a, uint8_t* b) const { vSwapWords<uint64_t>(a, b, iSize); }
};
// Any other size: whole words, then the remaining bytes.
struct tSwapAny {
  size_t iSize;
  void operator()(uint8_t* a, uint8_t* b) const {
    // Rounds down to a multiple of 8: a 30-byte row is swapped as 24 bytes in three words, then 6
    // single bytes.
    size_t iWords = iSize & ~static_cast<size_t>(7);
    vSwapWords<uint64_t>(a, b, iWords);
    vSwapWords<uint8_t>(a + iWords, b + iWords, iSize - iWords);
  }
};
// Fixed sizes of the common row shapes, so the compiler unrolls the swap.
template <size_t N>
struct tSwapN {
  size_t iSize;
  void operator()(uint8_t* a, uint8_t* b) const { vSwapWords<uint64_t>(a, b, N); }
};

void vSwapRows(uint8_t* a, uint8_t* b, size_t iSize) { tSwapAny{iSize}(a, b); }

// Introsort over rows [lo, hi): quicksort with a median-of-three pivot and
// sentinels, heapsort when the depth limit is reached, insertion sort for
// short runs.
template <typename tSwapFn>
class tRowSorter {
 public:
  tRowSorter(size_t iSize, tCmpFnc iCmp, tSwapFn fnSwap)
      : iSize_(iSize), iCmp_(iCmp), fnSwap_(fnSwap) {}

  // Sorts in two passes: vIntro leaves short unsorted runs that are already in the right place
  // relative to each other, and vInsertion then finishes the whole range.
  void vSort(uint8_t* lo, size_t n) {
    int iDepth = 0;
    // Allows two levels per halving of n, about 2 * log2(n): 1000 rows halve nine times before
    // reaching 1, so the limit is 18. Bad pivots then end in the heapsort instead of quadratic
    // time.
    for (size_t k = n; k > 1; k >>= 1) iDepth += 2;
    vIntro(lo, n, iDepth);
    vInsertion(lo, n);
  }

 private:
  static constexpr size_t kSmall = 16;

  uint8_t* At(uint8_t* lo, size_t i) const { return lo + i * iSize_; }
  bool bLess(const uint8_t* a, const uint8_t* b) const { return iCmp_(a, b) < 0; }

  // Partitions until a range has at most kSmall rows. The comparator must order rows consistently,
  // since the scans rely on its answers alone to stop inside the range.
  void vIntro(uint8_t* lo, size_t n, int iDepth) {
    while (n > kSmall) {
      if (iDepth-- == 0) {
        vHeap(lo, n);
        return;
      }
      uint8_t* a = At(lo, 1);
      uint8_t* b = At(lo, n / 2);
      uint8_t* c = At(lo, n - 1);
      // Order a <= b <= c, then move the median to lo: a and c bound the
      // scans below, so neither needs an index test.
      if (bLess(b, a)) fnSwap_(a, b);
      if (bLess(c, b)) {
        fnSwap_(b, c);
        if (bLess(b, a)) fnSwap_(a, b);
      }
      fnSwap_(lo, b);
      // Both scans also stop at rows equal to the pivot, which keeps the halves even when keys
      // repeat: with 17 equal rows they swap pairs until i = 9 and j = 8, leaving 8 rows on each
      // side.
      size_t i = 1, j = n - 1;
      for (;;) {
        while (bLess(At(lo, i), lo)) i++;
        while (bLess(lo, At(lo, j))) j--;
        if (i >= j) break;
        fnSwap_(At(lo, i), At(lo, j));
        i++;
        j--;
      }
      // Row j is not greater than the pivot here, so this swap puts the pivot in its final place
      // and neither side needs to include it again.
      fnSwap_(lo, At(lo, j));
      // Recurse into the smaller side, loop on the larger one.
      size_t nLeft = j, nRight = n - j - 1;
      // Recursing only into the smaller side keeps the stack depth logarithmic, as that side holds
      // less than half of the rows.
      if (nLeft < nRight) {
        vIntro(lo, nLeft, iDepth);
        lo = At(lo, j + 1);
        n = nRight;
      } else {
        vIntro(At(lo, j + 1), nRight, iDepth);
        n = nLeft;
      }
    }
  }

  // Runs are at most kSmall rows long after vIntro, except at the very
  // start, so this pass is linear in practice.
  void vInsertion(uint8_t* lo, size_t n) {
    for (size_t i = 1; i < n; i++) {
      for (size_t j = i; j > 0 && bLess(At(lo, j), At(lo, j - 1)); j--) {
        fnSwap_(At(lo, j), At(lo, j - 1));
      }
    }
  }

  // Moves the row at iRoot down until neither child is greater, assuming both subtrees are heaps
  // already. The children of row i are rows 2i + 1 and 2i + 2, counted from lo.
  void vSiftDown(uint8_t* lo, size_t iRoot, size_t n) {
    for (;;) {
      size_t iChild = 2 * iRoot + 1;
      if (iChild >= n) return;
      if (iChild + 1 < n && bLess(At(lo, iChild), At(lo, iChild + 1))) iChild++;
      if (!bLess(At(lo, iRoot), At(lo, iChild))) return;
      fnSwap_(At(lo, iRoot), At(lo, iChild));
      iRoot = iChild;
    }
  }

  void vHeap(uint8_t* lo, size_t n) {
    // Builds the heap from the last parent upwards; rows from n / 2 on have no children.
    for (size_t i = n / 2; i-- > 0;) vSiftDown(lo, i, n);
    // iEnd runs from n - 1 down to 1: the greatest remaining row goes to the end, and the heap
    // shrinks by one before it is repaired.
    for (size_t iEnd = n; iEnd-- > 1;) {
      fnSwap_(lo, At(lo, iEnd));
      vSiftDown(lo, 0, iEnd);
    }
  }

  size_t iSize_;
  tCmpFnc iCmp_;
  tSwapFn fnSwap_;
};

template <typename tSwapFn>
void vSortRows(uint8_t* lo, size_t n, size_t iSize, tCmpFnc iCmp, tSwapFn fnSwap) {
  tRowSorter<tSwapFn>(iSize, iCmp, fnSwap).vSort(lo, n);
}

// Does the row begin with the terminated text szName?
bool bLeadingTextIs(const uint8_t* rRow, uint32_t iRecSize, const char* szName) {
  size_t iName = strlen(szName);
  // The length test comes first, so that both the compare and the terminator read stay inside the
  // row. The terminator must match too: a row "ABC" is not the name "AB".
  return iName < iRecSize && memcmp(rRow, szName, iName) == 0 && rRow[iName] == 0;
}

// Zero-fills the rows from iZeroRows up to iUpTo (at most iMaxRows).
void vZeroUpTo(cVector* oObj, uint64_t iUpTo) {
  // iZeroRows never shrinks here, so rows handed out earlier keep their bytes, even when iNumRows
  // has fallen below them since.
  if (iUpTo <= oObj->iZeroRows) return;
  assert(iUpTo <= oObj->iMaxRows);
  memset(lpRow(oObj, oObj->iZeroRows), 0, static_cast<size_t>(iUpTo - oObj->iZeroRows) * oObj->iRecSize);
  oObj->iZeroRows = static_cast<uint32_t>(iUpTo);
}

inline uint32_t iFirstWord(const void* r) {
  uint32_t u;
  // The word is read in the machine's own byte order, and by memcpy because a row may be
  // unaligned.
  memcpy(&u, r, sizeof u);
  return u;
}

}  // namespace

rc_t rcVector(cVector** oNew, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback,
              void** rCur) {
  assert(oNew);
  rc_t rc = rcNewRecord(oNew);
  if (rc == kRcOk) {
    cVector* oObj = *oNew;
    oObj->iSerial = iNewSerial(oObj->oSingleton);
    // The new record must arrive with a null rTable: that sends rcReuseVector into its allocating
    // branch.
    rc = rcReuseVector(oObj, iRecSize, iBulkSize, iFeedback, rCur);
  }
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

rc_t rcReuseVector(cVector* oObj, uint32_t iRecSize, uint32_t iBulkSize, uint32_t iFeedback,
                   void** rCur) {
  assert(oObj);
  assert(iRecSize > 0);
  assert(iBulkSize > 0);
  // Both products are taken in 64 bits. A request of 70000 rows of 70000 bytes is 4900000000
  // bytes; in 32 bits it would wrap to 605032704 and pass as a smaller block.
  uint64_t iWant = static_cast<uint64_t>(iBulkSize) * iRecSize;
  uint64_t iHave = static_cast<uint64_t>(oObj->iMaxRows) * oObj->iRecSize;
  if (oObj->rTable != nullptr && iHave >= iWant) {
    // Only the rows handed out may hold bytes; the rest is filled as it is
    // handed out again.
    size_t iZeroed = static_cast<size_t>(oObj->iZeroRows) * oObj->iRecSize;
    memset(oObj->rTable, 0, iZeroed);
    // The same bytes are recounted in rows of the new size. A block of 100 rows of 8 bytes, 50 of
    // them handed out, becomes 33 rows of 24 bytes with 400 / 24 = 16 zeroed rows; the partly
    // cleared row 16 is filled again on hand-out.
    oObj->iMaxRows = static_cast<uint32_t>(iHave / iRecSize);
    oObj->iZeroRows = static_cast<uint32_t>(iZeroed / iRecSize);
  } else {
    uint8_t* rNew = nullptr;
    if (iWant <= UINT32_MAX) rNew = static_cast<uint8_t*>(pvMallocCnt(oObj->oMalloc, iWant));
    if (rNew == nullptr) {
      // The vector keeps its old block and shape.
      rcNoMemory(oObj->oSingleton);
      QM_ABEND();
      return kRcNoMemory;
    }
    // The old block goes only once the new one is in hand, which is what leaves the vector intact
    // on failure. Both blocks exist for a moment.
    vFreeCnt(oObj->oMalloc, oObj->rTable);
    oObj->rTable = rNew;
    oObj->iMaxRows = iBulkSize;
    oObj->iZeroRows = iBulkSize;  // the counted allocator's blocks come zeroed
  }
  oObj->iRecSize = iRecSize;
  oObj->iBulkSize = iBulkSize;
  oObj->iFeedback = iFeedback;
  oObj->iGrowth = kInitialGrowth;
  if (rCur != nullptr) {
    // Either branch above leaves room for at least iBulkSize rows, so the fill stays inside the
    // block.
    vZeroUpTo(oObj, iBulkSize);
    oObj->iNumRows = iBulkSize;
    *rCur = oObj->rTable;
  } else {
    oObj->iNumRows = 0;
  }
  return kRcOk;
}

rc_t rcCopyVector(cVector** oNew, const cVector* oSrc) {
  assert(oNew);
  assert(oSrc);
  // The copy gets the full capacity of the source, but only the rows handed out are copied: the
  // ones behind them hold undefined bytes that must not be read.
  size_t iBytes = static_cast<size_t>(oSrc->iMaxRows) * oSrc->iRecSize;
  size_t iCopy = static_cast<size_t>(oSrc->iZeroRows) * oSrc->iRecSize;
  cVector* oObj = nullptr;
  rc_t rc = rcNewRecord(oNew);
  if (rc != kRcOk) goto fail;
  oObj = *oNew;
  oObj->iSerial = iNewSerial(oObj->oSingleton);
  oObj->rTable = static_cast<uint8_t*>(pvMallocCnt(oObj->oMalloc, iBytes));
  if (oObj->rTable == nullptr) {
    rcNoMemory(oObj->oSingleton);
    rc = kRcNoMemory;
    goto fail;
  }
  if (iCopy > 0) memcpy(oObj->rTable, oSrc->rTable, iCopy);
  oObj->iRecSize = oSrc->iRecSize;
  oObj->iNumRows = oSrc->iNumRows;
  oObj->iMaxRows = oSrc->iMaxRows;
  oObj->iBulkSize = oSrc->iBulkSize;
  oObj->iFeedback = oSrc->iFeedback;
  oObj->iGrowth = oSrc->iGrowth;
  oObj->iZeroRows = oSrc->iZeroRows;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

void vVector(cVector** oObj) {
  assert(oObj);
  cVector* o = *oObj;
  if (o == nullptr) return;
  // The block must go before the record, which holds the only pointer to it and the allocator that
  // frees it.
  vFreeCnt(o->oMalloc, o->rTable);
  vFreeRecord(oObj);
}

// The caller fills the rows and then counts them, by vAddNumRowsVector or its own increment. Until
// then a second call hands out the same rows.
rc_t rcAddNumBulkNeeded(cVector* oObj, uint32_t n, void** rCur) {
  assert(oObj);
  assert(rCur);
  if (static_cast<uint64_t>(oObj->iNumRows) + n > oObj->iMaxRows) {
    uint64_t iRows = oObj->iNumRows + static_cast<uint64_t>(oObj->iGrowth) * n;
    uint64_t iBytes = iRows * oObj->iRecSize;
    uint8_t* rNew = nullptr;
    // Testing iRows as well keeps the byte product sound: with both factors below 2^32 it cannot
    // wrap in 64 bits.
    if (iRows <= UINT32_MAX && iBytes <= UINT32_MAX) {
      rNew = static_cast<uint8_t*>(pvReallocCnt(oObj->oMalloc, oObj->rTable, iBytes));
    }
    if (rNew == nullptr) {
      // realloc left the old block in place: the rows are kept.
      rcNoMemory(oObj->oSingleton);
      QM_ABEND();
      return kRcNoMemory;
    }
    oObj->rTable = rNew;
    oObj->iMaxRows = static_cast<uint32_t>(iRows);
    if (oObj->iGrowth < kMaxGrowth) oObj->iGrowth *= 2;
  }
  // Runs even without a growth, since spare rows of an earlier growth have not been filled yet.
  vZeroUpTo(oObj, static_cast<uint64_t>(oObj->iNumRows) + n);
  *rCur = lpRow(oObj, oObj->iNumRows);
  return kRcOk;
}

rc_t rcAddBulkVector(cVector* oObj, void** rCur) {
  assert(oObj);
  rc_t rc = rcAddNumBulkNeeded(oObj, oObj->iBulkSize, rCur);
  if (rc != kRcOk) QM_ABEND();
  return rc;
}

// rRows must not point into this vector's own block, as the growth may move that block before the
// rows are copied.
rc_t rcAppendRowsVector(cVector* oObj, const void* rRows, uint32_t n) {
  assert(oObj);
  assert(rRows != nullptr || n == 0);
  if (n == 0) return kRcOk;
  void* rCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oObj, n, &rCur);
  if (rc == kRcOk) {
    memcpy(rCur, rRows, static_cast<size_t>(n) * oObj->iRecSize);
    oObj->iNumRows += n;
  }
  return rc;
}

// Makes no room itself: the rows must have been reserved before, normally by rcAddNumBulkNeeded.
void vAddNumRowsVector(cVector* oObj, uint32_t n) {
  assert(oObj);
  assert(static_cast<uint64_t>(oObj->iNumRows) + n <= oObj->iMaxRows);
  vZeroUpTo(oObj, static_cast<uint64_t>(oObj->iNumRows) + n);
  oObj->iNumRows += n;
}

// Lowering the count clears nothing, and raising it again brings the old bytes back into use;
// vZeroVector clears used rows when that matters.
void vSetNumRowsVector(cVector* oObj, uint32_t n) {
  assert(oObj);
  assert(n <= oObj->iMaxRows);
  vZeroUpTo(oObj, n);
  oObj->iNumRows = n;
}

uint32_t iNumRowsVector(const cVector* oObj) {
  assert(oObj);
  return oObj->iNumRows;
}

uint32_t iGetFeedbackVector(const cVector* oObj) {
  assert(oObj);
  return oObj->iFeedback;
}

// Counts the allocated room, not just the used rows.
uint32_t iGetBytesVector(const cVector* oObj) {
  assert(oObj);
  return oObj->iMaxRows * oObj->iRecSize;  // below 4 GiB by construction
}

void* lpGetTableVector(const cVector* oObj) {
  assert(oObj);
  return oObj->rTable;
}

void* lpGetRowVector(const cVector* oObj, uint32_t i) {
  assert(oObj);
  return lpRow(oObj, i);
}

uint32_t iZeroedRowsVector(const cVector* oObj) {
  assert(oObj);
  return oObj->iZeroRows;
}

// Splits at each comma, so "A,,BC" adds two rows and a trailing comma adds none.
rc_t rcAddItemFromCsvVector(cVector* oObj, const char* szOrgCsv, tCsvCopy fnCopy,
                            uint32_t* piCount) {
  assert(oObj);
  assert(szOrgCsv);
  assert(fnCopy);
  rc_t rc = kRcOk;
  const char* p = szOrgCsv;
  while (*p != '\0') {
    const char* e = strchr(p, ',');
    if (e == nullptr) e = p + strlen(p);
    size_t iItem = static_cast<size_t>(e - p);
    if (iItem > 0) {
      // The row must keep a byte for the terminator of a text item.
      if (iItem >= oObj->iRecSize) {
        rcOverrun(oObj->oSingleton, static_cast<int>(oObj->iRecSize - 1));
        rc = kRcOverrun;
        goto fail;
      }
      void* rCur = nullptr;
      // Room for a whole bulk is requested, but only one row is used per item. The address is
      // fetched anew each time because a growth may have moved the block.
      if ((rc = rcAddNumBulkNeeded(oObj, oObj->iBulkSize, &rCur)) != kRcOk) goto fail;
      if ((rc = fnCopy(rCur, p, static_cast<uint32_t>(iItem))) != kRcOk) goto fail;
      // Counted only after fnCopy succeeded, so an item it refuses does not become a row.
      oObj->iNumRows++;
    }
    p = (*e == ',') ? e + 1 : e;
  }
  // This is the total of the vector, including rows that were there before the call.
  if (piCount != nullptr) *piCount = oObj->iNumRows;
  return kRcOk;
fail:
  if (piCount != nullptr) *piCount = oObj->iNumRows;
  QM_ABEND();
  return rc;
}

rc_t rcAllocCStr(cVector* oObj, char** szCStr, uint32_t* iCStr) {
  assert(oObj);
  assert(szCStr);
  assert(iCStr);
  assert(*szCStr == nullptr);
  assert(oObj->iRecSize == 1);
  // Widened before the addition, so the byte for the terminator cannot wrap the size. An empty
  // vector gives an empty text.
  char* sz = static_cast<char*>(malloc(static_cast<size_t>(oObj->iNumRows) + 1));
  if (sz == nullptr) {
    rcNoMemory(oObj->oSingleton);
    QM_ABEND();
    return kRcNoMemory;
  }
  if (oObj->iNumRows > 0) memcpy(sz, oObj->rTable, oObj->iNumRows);
  sz[oObj->iNumRows] = '\0';
  *szCStr = sz;
  *iCStr = oObj->iNumRows;
  return kRcOk;
}

// Among equal rows it returns whichever the halving meets first: for keys 5, 7, 7, 7, 9 a search
// for 7 gives row 2, not row 1. Rows not sorted by this comparator may be missed.
void* lpSearchVector(const cVector* oObj, tCmpFnc iCmpFnc, const void* rKey) {
  assert(oObj);
  assert(iCmpFnc);
  assert(rKey);
  size_t lo = 0, hi = oObj->iNumRows;
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    uint8_t* rRow = lpRow(oObj, static_cast<uint32_t>(mid));
    int c = iCmpFnc(rKey, rRow);
    if (c == 0) return rRow;
    if (c < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return nullptr;
}

void* lpFindVector(const cVector* oObj, tCmpFnc iCmpFnc, const void* rKey) {
  assert(oObj);
  assert(iCmpFnc);
  assert(rKey);
  for (uint32_t i = 0; i < oObj->iNumRows; i++) {
    uint8_t* rRow = lpRow(oObj, i);
    if (iCmpFnc(rKey, rRow) == 0) return rRow;
  }
  return nullptr;
}

void vSortVector(cVector* oObj, tCmpFnc iCmpFnc) {
  assert(oObj);
  assert(iCmpFnc);
  size_t n = oObj->iNumRows, iSize = oObj->iRecSize;
  if (n < 2) return;
  uint8_t* lo = oObj->rTable;
  // Picks the swap once per sort, so the inner loops do not test the row size: 40-byte rows take
  // the word swap, 12-byte rows a word and four bytes.
  switch (iSize) {
    case 8: vSortRows(lo, n, iSize, iCmpFnc, tSwapN<8>{iSize}); break;
    case 16: vSortRows(lo, n, iSize, iCmpFnc, tSwapN<16>{iSize}); break;
    case 24: vSortRows(lo, n, iSize, iCmpFnc, tSwapN<24>{iSize}); break;
    case 32: vSortRows(lo, n, iSize, iCmpFnc, tSwapN<32>{iSize}); break;
    default:
      if (iSize % 8 == 0) {
        vSortRows(lo, n, iSize, iCmpFnc, tSwap8{iSize});
      } else {
        vSortRows(lo, n, iSize, iCmpFnc, tSwapAny{iSize});
      }
  }
}

void vZeroVector(cVector* oObj) {
  assert(oObj);
  if (oObj->iNumRows > 0) memset(oObj->rTable, 0, static_cast<size_t>(oObj->iNumRows) * oObj->iRecSize);
}

// Compacts in one pass, moving each kept row down to iKeep. rKey must not point into the vector,
// as the row it names could be overwritten while later rows are still compared with it.
void vDeleteFromVector(cVector* oObj, tCmpFnc iCmpFnc, const void* rKey) {
  assert(oObj);
  assert(iCmpFnc);
  assert(rKey);
  uint32_t iKeep = 0;
  for (uint32_t i = 0; i < oObj->iNumRows; i++) {
    uint8_t* rRow = lpRow(oObj, i);
    if (iCmpFnc(rKey, rRow) == 0) continue;
    if (iKeep != i) memcpy(lpRow(oObj, iKeep), rRow, oObj->iRecSize);
    iKeep++;
  }
  if (iKeep < oObj->iNumRows) {
    memset(lpRow(oObj, iKeep), 0, static_cast<size_t>(oObj->iNumRows - iKeep) * oObj->iRecSize);
    oObj->iNumRows = iKeep;
  }
}

// Rows 0 to iPlace - 1 are settled, and each name moves at most one row, the first match behind
// them. It swaps, so the other rows may change order: A, B, C, D with the name D becomes D, B, C,
// A.
rc_t rcPriorityRealignVector(cVector* oObj, const char* const* aszNames, uint32_t iNumNames) {
  assert(oObj);
  assert(aszNames || iNumNames == 0);
  uint32_t iPlace = 0;
  for (uint32_t k = 0; k < iNumNames && iPlace < oObj->iNumRows; k++) {
    assert(aszNames[k]);
    for (uint32_t i = iPlace; i < oObj->iNumRows; i++) {
      if (!bLeadingTextIs(lpRow(oObj, i), oObj->iRecSize, aszNames[k])) continue;
      if (i != iPlace) vSwapRows(lpRow(oObj, i), lpRow(oObj, iPlace), oObj->iRecSize);
      iPlace++;
      break;
    }
  }
  return kRcOk;
}

rc_t rcMergeIntoVector(cVector* oObj, void* oCtx, const void* rKey,
                       tRepeatAction rcAfterMergeAction) {
  assert(oObj);
  assert(rKey);
  assert(rcAfterMergeAction);
  assert(oObj->iRecSize >= sizeof(uint32_t));
  rc_t rc = kRcOk;
  uint32_t uKey = iFirstWord(rKey);
  // Lower bound of the key among the rows, ordered by their first word.
  uint32_t lo = 0, hi = oObj->iNumRows;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (iFirstWord(lpRow(oObj, mid)) < uKey) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Nothing is inserted when the key exists: the old row stays as it is and the rest of rKey is
  // ignored.
  if (lo == oObj->iNumRows || iFirstWord(lpRow(oObj, lo)) != uKey) {
    void* rCur = nullptr;
    if ((rc = rcAddNumBulkNeeded(oObj, oObj->iBulkSize, &rCur)) != kRcOk) goto fail;
    // The address must be taken after the growth, which may have moved the block. For keys 10, 20,
    // 40 and a new 30, lo is 2 and the row of 40 moves to row 3.
    uint8_t* rAt = lpRow(oObj, lo);
    memmove(rAt + oObj->iRecSize, rAt, static_cast<size_t>(oObj->iNumRows - lo) * oObj->iRecSize);
    memcpy(rAt, rKey, oObj->iRecSize);
    oObj->iNumRows++;
  }
  // A failing action does not undo the insert.
  if ((rc = rcAfterMergeAction(oCtx, lpRow(oObj, lo), lo)) != kRcOk) goto fail;
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}

rc_t rcSimpleForEachVector(cVector* oObj, void* oCtx, tRepeatAction rcOnRepeatAction) {
  assert(oObj);
  assert(rcOnRepeatAction);
  // The count and the row address are read anew on each turn, so rows the action appends are
  // visited too.
  for (uint32_t i = 0; i < oObj->iNumRows; i++) {
    rc_t rc = rcOnRepeatAction(oCtx, lpRow(oObj, i), i);
    if (rc != kRcOk) {
      QM_ABEND();
      return rc;
    }
  }
  return kRcOk;
}

rc_t rcForEachExVector(cVector* oObj, void* oCtx, int iWayToNext, tSkipTest bSkip,
                       tRepeatAction rcOnRepeatAction, tStepAction rcPreAction,
                       tStepAction rcPostAction, tStepAction rcNotFoundAction) {
  assert(oObj);
  assert(rcOnRepeatAction);
  rc_t rc = kRcOk;
  uint32_t iOrdinal = 0;
  uint32_t n = oObj->iNumRows;
  if (iWayToNext != 1 && iWayToNext != -1) {
    iPrintSafeConsole(oObj->oSingleton, "%s 引数 iWayToNext に指定できる数は %d, %d 何れかです。\n",
                      "Error -", 1, -1);
    rc = kRcBadParameter;
    goto fail;
  }
  for (uint32_t k = 0; k < n; k++) {
    uint8_t* rRow = lpRow(oObj, iWayToNext == 1 ? k : n - 1 - k);
    if (bSkip != nullptr && bSkip(oCtx, rRow) != 0) continue;
    // The ordinal stays 0 until a row has been handed over, so rows skipped at the start do not
    // trigger the pre action.
    if (iOrdinal == 0 && rcPreAction != nullptr && (rc = rcPreAction(oCtx)) != kRcOk) goto fail;
    // A failure here leaves at once, without the post action.
    if ((rc = rcOnRepeatAction(oCtx, rRow, iOrdinal)) != kRcOk) goto fail;
    iOrdinal++;
  }
  if (iOrdinal > 0) {
    if (rcPostAction != nullptr && (rc = rcPostAction(oCtx)) != kRcOk) goto fail;
  } else {
    if (rcNotFoundAction != nullptr && (rc = rcNotFoundAction(oCtx)) != kRcOk) goto fail;
  }
  return kRcOk;
fail:
  QM_ABEND();
  return rc;
}
