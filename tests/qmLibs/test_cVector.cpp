// Growing arrays: creation, growth, reuse and copy; comma-separated items;
// sort, search, delete, realignment and keyed merge; the repeat executors
// with their pre, per-row, post and not-found callbacks.
#include "qmLibs/cVector.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qmTestKit.h"

namespace {

// Two 32-bit words, 8 bytes together, with the key first. The vector is told only a record size,
// so the tests cast its row pointers to this type and read or write the fields through them.
struct tRow {
  uint32_t iKey;
  uint32_t iValue;
};

// Orders by the key alone, so rows with equal keys compare equal whatever iValue holds. The keys
// are compared and not subtracted, because a difference of two unsigned words does not fit an int:
// 0xFFFFFFF0 - 5 converted to int is -21, which would sort the larger key first.
int iCmpRow(const void* a, const void* b) {
  uint32_t x = static_cast<const tRow*>(a)->iKey, y = static_cast<const tRow*>(b)->iKey;
  return x < y ? -1 : x > y ? 1 : 0;
}

// An empty range passes, so a check says something only when the row count multiplied into n is
// above zero.
bool bAllZero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::all_of(b, b + n, [](uint8_t c) { return c == 0; });
}

// The vector starts as null and is released by address after each test, also when a failed ASSERT
// has left the body early. A second vector made inside a test is not covered by this and is
// released there.
class VectorTest : public ::testing::Test {
 protected:
  void TearDown() override { vVector(&oVec); }
  cVector* oVec = nullptr;
};

// The optional cursor argument decides whether the first bulk counts as used. With it the 7 rows
// are in use at once and the cursor points at row 0; without it the vector has room for 5 rows but
// holds none, and rows are counted later by a separate call.
TEST_F(VectorTest, CursorMakesFirstBulkUsedAndZero) {
  void* rCur = nullptr;
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 7, 3, &rCur), 0);
  EXPECT_EQ(iNumRowsVector(oVec), 7u);
  EXPECT_EQ(rCur, lpGetTableVector(oVec));
  EXPECT_TRUE(bAllZero(rCur, 7 * sizeof(tRow)));
  EXPECT_EQ(iGetFeedbackVector(oVec), 3u);
  EXPECT_EQ(iGetBytesVector(oVec), 7 * sizeof(tRow));

  cVector* oOther = nullptr;
  ASSERT_EQ(rcVector(&oOther, 4, 5, 0), 0);
  EXPECT_EQ(iNumRowsVector(oOther), 0u);
  EXPECT_EQ(oOther->iMaxRows, 5u);
  // Serials rise with each creation, so the vector made second has the larger one. Only the order
  // is checked, since the absolute value depends on how many vectors were made before.
  EXPECT_GT(oOther->iSerial, oVec->iSerial);
  vVector(&oOther);
  EXPECT_EQ(oOther, nullptr);
  vVector(&oOther);  // a null vector is ignored
}

// A growth sizes the block from the rows in use plus a multiple of the request, not from the old
// capacity. The multiple is 10 at the first growth and 20 at the next, so the three requests have
// to run in this order on the same vector.
TEST_F(VectorTest, GrowthReservesTenThenTwentyTimesTheRequest) {
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 4, 0), 0);
  void* rCur = nullptr;
  // Fill the first block.
  ASSERT_EQ(rcAddBulkVector(oVec, &rCur), 0);
  // The cursor only points at free room. The rows become part of the vector with the
  // vAddNumRowsVector call that follows, and until then the row count stays 0.
  for (uint32_t i = 0; i < 4; i++) static_cast<tRow*>(rCur)[i] = {i, i * 10};
  vAddNumRowsVector(oVec, 4);
  ASSERT_EQ(oVec->iMaxRows, 4u);

  // Traced: 4 rows fill the block, so 3 more grow it to 4 + 30 = 34. With 7 in use, 1 more fits
  // and the capacity stays. With 8 in use, 40 more make 48, which exceeds 34, so it grows to 8 +
  // 800 = 808.
  struct {
    uint32_t n;
    uint32_t iMaxAfter;
  } cases[] = {{3, 4 + 3 * 10}, {1, 34}, {40, 8 + 40 * 20}};
  for (auto& c : cases) {
    ASSERT_EQ(rcAddNumBulkNeeded(oVec, c.n, &rCur), 0);
    EXPECT_EQ(oVec->iMaxRows, c.iMaxAfter) << "n=" << c.n;
    // The cursor is the first row behind those in use, so it has to be compared before the new
    // rows are counted; afterwards the same index expression would name a later row.
    EXPECT_EQ(rCur, lpGetRowVector(oVec, oVec->iNumRows));
    EXPECT_TRUE(bAllZero(rCur, c.n * sizeof(tRow)));
    // The room beyond the rows asked for is filled only when handed out.
    EXPECT_EQ(iZeroedRowsVector(oVec), oVec->iNumRows + c.n) << "n=" << c.n;
    vAddNumRowsVector(oVec, c.n);
  }
  // The first four rows must have survived both growths with their values 0, 10, 20 and 30, even
  // if the block moved.
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(static_cast<tRow*>(lpGetRowVector(oVec, i))->iValue, i * 10);
  }
}

// A refused growth must change nothing: same block, same row count, same capacity. The caller can
// then go on using the rows it has.
TEST_F(VectorTest, GrowthBeyondFourGibIsRefusedAndKeepsRows) {
  ASSERT_EQ(rcVector(&oVec, 1u << 20, 1, 0), 0);
  void* rCur = nullptr;
  ASSERT_EQ(rcAddBulkVector(oVec, &rCur), 0);
  // Fills the whole row with a known byte, so that reading its last byte after the refusal shows
  // the old contents are still there.
  memset(rCur, 0x5A, 1u << 20);
  vAddNumRowsVector(oVec, 1);
  uint8_t* rTable = oVec->rTable;
  qmtest::tCaptureStream cap(gOut);
  // 1 + 10 x 1000 rows of 1 MiB: more than 32 bits of bytes.
  EXPECT_EQ(rcAddNumBulkNeeded(oVec, 1000, &rCur), kRcNoMemory);
  EXPECT_EQ(oVec->rTable, rTable);
  EXPECT_EQ(oVec->iNumRows, 1u);
  EXPECT_EQ(oVec->iMaxRows, 1u);
  EXPECT_EQ(rTable[(1u << 20) - 1], 0x5A);
  std::string s = cap.sText();
  EXPECT_NE(s.find("Error - メモリの取得に失敗しました。\n"), std::string::npos) << s;
  // The message is matched up to the dash behind the file name, so whatever follows it there can
  // change without breaking the test.
  EXPECT_NE(s.find("関数 rcAddNumBulkNeeded() が異常終了しました。(qmLibs/cVector.cpp-"),
            std::string::npos)
      << s;
  // Reuse with a bulk that does not fit is refused the same way.
  EXPECT_EQ(rcReuseVector(oVec, 1u << 20, 5000, 0), kRcNoMemory);
  // The reuse asked for 5000 rows of 1 MiB, about 5.2 billion bytes, which is again beyond 32
  // bits. The block must still be the one from before both refusals.
  EXPECT_EQ(oVec->rTable, rTable);
  EXPECT_EQ(oVec->iRecSize, 1u << 20);
}

#if defined(__SANITIZE_ADDRESS__)
// Two ways to detect the sanitizer: some compilers define a macro, others answer __has_feature.
// The feature test sits in its own nested #if because a compiler without __has_feature could not
// parse the call in the same condition.
#define QM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_ASAN 1
#endif
#endif

#ifndef QM_ASAN
// In a child with a small address-space limit: a growth that the system
// refuses returns 5 and leaves the rows where they were. (Not under the
// address sanitizer, which needs a large address space of its own.)
int iGrowUnderAddressLimit() {
  // The result tells the outcomes apart: 2 and 3 mean the set-up failed, 1 means the growth was
  // not refused properly or the rows were lost, and 0 is the only value the test accepts. The
  // vector is left to the end of the process.
  cVector* o = nullptr;
  if (rcVector(&o, 1024, 16, 0) != 0) return 2;
  void* rCur = nullptr;
  if (rcAddBulkVector(o, &rCur) != 0) return 3;
  memset(rCur, 0x33, 16 * 1024);
  vAddNumRowsVector(o, 16);
  struct rlimit rl;
  // The limit is set after the first block exists, so only the growth meets it. The 3,000,016 rows
  // of 1024 bytes come to 3,072,016,384 bytes, which still fits 32 bits; it is therefore the
  // allocation that fails here and not the size check of the previous test.
  rl.rlim_cur = rl.rlim_max = 512u << 20;
  setrlimit(RLIMIT_AS, &rl);
  // 16 + 10 x 300000 rows of 1 KiB: about 3 GiB.
  rc_t rc = rcAddNumBulkNeeded(o, 300000, &rCur);
  // Reads the last byte of the 16 old rows through the vector, so a block that was freed, replaced
  // or cut short would be noticed along with changed counts.
  bool bKept = o->iNumRows == 16 && o->iMaxRows == 16 && o->rTable[16 * 1024 - 1] == 0x33;
  return rc == kRcNoMemory && bKept ? 0 : 1;
}

// The statement runs in a child process, so the lowered address-space limit does not reach the
// other tests. Leaving with _exit skips the exit handlers inherited from the test program.
TEST(VectorDeathTest, FailedReallocKeepsOldRows) {
  EXPECT_EXIT(_exit(iGrowUnderAddressLimit()), ::testing::ExitedWithCode(0), "");
}
#endif

// A reuse keeps the block when the new bulk fits its bytes, and the capacity is then worked out
// again from the new record size. 3 x 20 = 60 bytes fit in 80, and 80 / 3 gives 26 whole rows with
// 2 bytes left over.
TEST_F(VectorTest, ReuseKeepsABlockLargeEnoughAndZeroesIt) {
  void* rCur = nullptr;
  ASSERT_EQ(rcVector(&oVec, 8, 10, 0, &rCur), 0);  // 80 bytes
  memset(rCur, 0xFF, 80);
  uint8_t* rTable = oVec->rTable;
  // Stands for a vector that has already grown, so that the check for 10 below shows the reuse
  // resetting the factor.
  oVec->iGrowth = 40;
  ASSERT_EQ(rcReuseVector(oVec, 3, 20, 9, &rCur), 0);  // 60 bytes fit
  EXPECT_EQ(oVec->rTable, rTable);
  EXPECT_EQ(oVec->iMaxRows, 26u);  // 80 / 3
  EXPECT_EQ(oVec->iNumRows, 20u);
  EXPECT_EQ(rCur, rTable);
  EXPECT_EQ(oVec->iGrowth, 10u);
  EXPECT_EQ(iGetFeedbackVector(oVec), 9u);
  // 78 bytes are the 26 whole rows of 3 bytes, so the zero check covers the spare capacity as well
  // as the 20 rows in use.
  EXPECT_TRUE(bAllZero(rTable, 78));

  // Too large for the old block, so the capacity is exactly the 10 rows asked for. The saved
  // rTable may no longer be the block, which is why the checks from here on go through the vector.
  ASSERT_EQ(rcReuseVector(oVec, 16, 10, 0), 0);  // 160 bytes do not
  EXPECT_EQ(oVec->iMaxRows, 10u);
  EXPECT_EQ(oVec->iNumRows, 0u);
  EXPECT_TRUE(bAllZero(oVec->rTable, 160));
}

TEST_F(VectorTest, CopyHasItsOwnRowsAndSerial) {
  void* rCur = nullptr;
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 5, 2, &rCur), 0);
  static_cast<tRow*>(rCur)[4] = {4, 44};
  // The 5 rows fill the block, so one more row forces a growth. That moves the growth factor on to
  // 20, a value the copy must take over and not reset.
  ASSERT_EQ(rcAddNumBulkNeeded(oVec, 1, &rCur), 0);
  // The copy has to carry this row too, because it lies inside the zeroed range of 6 rows. If only
  // the 5 counted rows were copied while the mark stayed at 6, the sixth row would be handed out
  // later with unknown bytes.
  static_cast<tRow*>(rCur)[0] = {5, 55};  // written but not counted
  cVector* oCopy = nullptr;
  ASSERT_EQ(rcCopyVector(&oCopy, oVec), 0);
  EXPECT_NE(oCopy->iSerial, oVec->iSerial);
  EXPECT_NE(oCopy->rTable, oVec->rTable);
  EXPECT_EQ(oCopy->iNumRows, oVec->iNumRows);
  EXPECT_EQ(oCopy->iMaxRows, oVec->iMaxRows);
  EXPECT_EQ(oCopy->iGrowth, 20u);
  EXPECT_EQ(oCopy->iBulkSize, 5u);
  EXPECT_EQ(iGetFeedbackVector(oCopy), 2u);
  EXPECT_EQ(iZeroedRowsVector(oCopy), 6u);
  EXPECT_EQ(memcmp(oCopy->rTable, oVec->rTable, 6 * sizeof(tRow)), 0);
  // A write to the copy must not show in the source, whose row keeps 44.
  static_cast<tRow*>(lpGetRowVector(oCopy, 4))->iValue = 7;
  EXPECT_EQ(static_cast<tRow*>(lpGetRowVector(oVec, 4))->iValue, 44u);
  vVector(&oCopy);
}

// Every way of handing rows out gives zero-filled rows, whatever bytes the
// block held there before: a growth's room, the counts set by hand, and a
// reuse of the block after rows were written.
TEST_F(VectorTest, RowsAreZeroWhenHandedOut) {
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 2, 0), 0);
  void* rCur = nullptr;
  ASSERT_EQ(rcAddNumBulkNeeded(oVec, 3, &rCur), 0);  // grows to 0 + 10 x 3 rows
  ASSERT_EQ(oVec->iMaxRows, 30u);
  EXPECT_EQ(iZeroedRowsVector(oVec), 3u);
  // Bytes left in the room by the allocator (a realloc keeps what it had).
  memset(lpGetRowVector(oVec, 3), 0xAB, 27 * sizeof(tRow));
  // The cases build on each other: the vector goes from 0 to 5, to 9, to 14 rows. Rows 0 to 2 were
  // cleared by the first request, so each step has to clear only what lies past the mark, here the
  // 0xAB bytes from row 3 on.
  struct {
    const char* szWay;
    uint32_t iRows;  // rows in use afterwards
  } cases[] = {{"rcAddNumBulkNeeded", 5}, {"vAddNumRowsVector", 9}, {"vSetNumRowsVector", 14}};
  for (auto& c : cases) {
    uint32_t iFrom = iNumRowsVector(oVec);
    if (strcmp(c.szWay, "rcAddNumBulkNeeded") == 0) {
      ASSERT_EQ(rcAddNumBulkNeeded(oVec, c.iRows - iFrom, &rCur), 0);
      vAddNumRowsVector(oVec, c.iRows - iFrom);
    } else if (strcmp(c.szWay, "vAddNumRowsVector") == 0) {
      // Counting rows without asking for room first is allowed while they fit the capacity; the
      // call then has to do the clearing itself.
      vAddNumRowsVector(oVec, c.iRows - iFrom);
    } else {
      // Takes the new total and not the number of rows to add, so it gets 14 and not 5.
      vSetNumRowsVector(oVec, c.iRows);
    }
    EXPECT_TRUE(bAllZero(lpGetRowVector(oVec, iFrom), (c.iRows - iFrom) * sizeof(tRow))) << c.szWay;
    EXPECT_EQ(iZeroedRowsVector(oVec), c.iRows) << c.szWay;
  }
  // A reuse clears the rows written, also beyond the rows in use.
  memset(lpGetRowVector(oVec, 0), 0x5A, 14 * sizeof(tRow));
  // Only 2 rows stay in use, but rows 2 to 13 still hold 0x5A. A reuse that cleared just the rows
  // in use would leave those bytes to come back later.
  vSetNumRowsVector(oVec, 2);
  ASSERT_EQ(rcReuseVector(oVec, sizeof(tRow), 4, 0, &rCur), 0);
  EXPECT_EQ(iNumRowsVector(oVec), 4u);
  // 4 + 20 = 24 rows fit the 30 the block holds, so nothing is reallocated. Rows 4 to 13 held 0x5A
  // and rows 14 to 23 held 0xAB, so the check below covers both kinds of stale bytes.
  ASSERT_EQ(rcAddNumBulkNeeded(oVec, 20, &rCur), 0);
  vAddNumRowsVector(oVec, 20);
  EXPECT_TRUE(bAllZero(oVec->rTable, 24 * sizeof(tRow)));
}

// Copy function of the comma-list tests: the item as a terminated text.
rc_t rcCopyText(void* rRow, const char* szItem, uint32_t iItem) {
  // The item is copied by its length and the terminator is added behind it, so the row needs iItem
  // + 1 bytes. With 8-byte rows that holds for items up to 7 bytes, and the list function refuses
  // longer ones.
  memcpy(rRow, szItem, iItem);
  static_cast<char*>(rRow)[iItem] = '\0';
  return 0;
}

// Stands for a copy function that fails halfway through a list; its code 21 has to come out of the
// list call unchanged.
rc_t rcRefuseX(void* rRow, const char* szItem, uint32_t iItem) {
  if (szItem[0] == 'X') return 21;
  return rcCopyText(rRow, szItem, iItem);
}

TEST_F(VectorTest, CommaSeparatedItems) {
  // The rows field is what the vector must hold after the call, also after a failure: items before
  // the refused one stay and later ones are not read in. So "ab,Xy,cd" gives 21 with one row.
  // Empty items give no row, and blanks are kept.
  struct {
    const char* szCsv;
    rc_t rc;
    std::vector<std::string> rows;
  } cases[] = {
      {"a,b,c", 0, {"a", "b", "c"}},
      {"alpha,,beta", 0, {"alpha", "beta"}},
      {",", 0, {}},
      {"", 0, {}},
      {",lead,trail,", 0, {"lead", "trail"}},
      {" sp , x", 0, {" sp ", " x"}},
      {"1234567", 0, {"1234567"}},              // row size - 1: fits with terminator
      {"ok,12345678,never", 26, {"ok"}},        // exactly the row size: refused
      {"ok,123456789", 26, {"ok"}},             // one byte longer
      {"ab,Xy,cd", 21, {"ab"}},                 // copy function refuses
      {"日本,語", 0, {"日本", "語"}},
  };
  for (auto& c : cases) {
    vVector(&oVec);
    // Rows of 8 bytes set the item limit to 7, and a bulk of 2 makes the three-item list outgrow
    // the first block.
    ASSERT_EQ(rcVector(&oVec, 8, 2, 0), 0);
    // A start value no case expects, so a count of 0 proves that the call wrote it.
    uint32_t iCount = 99;
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcAddItemFromCsvVector(oVec, c.szCsv, rcRefuseX, &iCount), c.rc) << c.szCsv;
    EXPECT_EQ(iCount, c.rows.size()) << c.szCsv;
    ASSERT_EQ(iNumRowsVector(oVec), c.rows.size()) << c.szCsv;
    for (uint32_t i = 0; i < c.rows.size(); i++) {
      EXPECT_EQ(std::string(static_cast<char*>(lpGetRowVector(oVec, i))), c.rows[i]) << c.szCsv;
    }
    std::string s = cap.sText();
    if (c.rc == 26) {
      EXPECT_NE(s.find("Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：7\n"),
                std::string::npos)
          << s;
    }
    if (c.rc != 0) {
      EXPECT_NE(s.find("関数 rcAddItemFromCsvVector() が異常終了しました。"), std::string::npos) << s;
    } else {
      EXPECT_EQ(s, "");
    }
  }
}

// The byte rows hold no terminator. The text returned is a separate, terminated block that the
// caller releases with free, and the length of 5 leaves the terminator out.
TEST_F(VectorTest, AllocCStrOfByteVector) {
  ASSERT_EQ(rcVector(&oVec, 1, 4, 0), 0);
  void* rCur = nullptr;
  ASSERT_EQ(rcAddNumBulkNeeded(oVec, 5, &rCur), 0);
  memcpy(rCur, "hello", 5);
  vAddNumRowsVector(oVec, 5);
  char* sz = nullptr;
  uint32_t iLen = 0;
  ASSERT_EQ(rcAllocCStr(oVec, &sz, &iLen), 0);
  EXPECT_STREQ(sz, "hello");
  EXPECT_EQ(iLen, 5u);
  free(sz);
}

// Appended rows follow the rows already held, across growth of the block;
// nothing appended leaves the vector as it was.
TEST_F(VectorTest, AppendedRowsFollowTheHeldOnes) {
  ASSERT_EQ(rcVector(&oVec, 1, 4, 0), 0);
  ASSERT_EQ(rcAppendRowsVector(oVec, "ab", 2), 0);
  ASSERT_EQ(rcAppendRowsVector(oVec, "", 0), 0);
  EXPECT_EQ(iNumRowsVector(oVec), 2u);
  // 1000 rows are far beyond the first bulk of 4, so the two bytes already held have to be carried
  // over a growth.
  std::string sLong(1000, 'x');
  ASSERT_EQ(rcAppendRowsVector(oVec, sLong.data(), 1000), 0);
  ASSERT_EQ(rcAppendRowsVector(oVec, "cd", 2), 0);
  ASSERT_EQ(iNumRowsVector(oVec), 1004u);
  EXPECT_EQ(std::string(static_cast<const char*>(lpGetTableVector(oVec)), 1004), "ab" + sLong + "cd");

  cVector* oRows = nullptr;
  ASSERT_EQ(rcVector(&oRows, sizeof(tRow), 1, 0), 0);
  const tRow aRows[] = {{1, 10}, {2, 20}, {3, 30}};
  // The count is in rows and not in bytes: 1 and then 2 rows of 8 bytes. The second call exceeds
  // the capacity of 1.
  ASSERT_EQ(rcAppendRowsVector(oRows, aRows, 1), 0);
  ASSERT_EQ(rcAppendRowsVector(oRows, aRows + 1, 2), 0);
  ASSERT_EQ(iNumRowsVector(oRows), 3u);
  for (uint32_t i = 0; i < 3; i++) {
    const tRow* r = static_cast<const tRow*>(lpGetRowVector(oRows, i));
    EXPECT_EQ(r->iKey, aRows[i].iKey) << i;
    EXPECT_EQ(r->iValue, aRows[i].iValue) << i;
  }
  vVector(&oRows);
}

// Sort and search over rows of several sizes; the key is the first word.
struct tSortCase {
  const char* szName;
  uint32_t iRecSize;
  uint32_t n;
  int iShape;  // 0 random, 1 ascending, 2 descending, 3 all equal, 4 few keys
};

// The key is read with memcpy because rows of 5 or 6 bytes do not lie on 4-byte boundaries.
int iCmpFirstWord(const void* a, const void* b) {
  uint32_t x, y;
  memcpy(&x, a, 4);
  memcpy(&y, b, 4);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Subtraction is fine here: two bytes differ by at most 255 either way, which an int holds.
int iCmpFirstByte(const void* a, const void* b) {
  return *static_cast<const uint8_t*>(a) - *static_cast<const uint8_t*>(b);
}

TEST_F(VectorTest, SortAndSearchMatchTheStandardLibrary) {
  const tSortCase cases[] = {
      {"4 random", 4, 5000, 0},       {"8 ascending", 8, 3000, 1},
      {"12 descending", 12, 3000, 2}, {"16 equal", 16, 2000, 3},
      {"24 few keys", 24, 4000, 4},   {"32 random", 32, 1000, 0},
      {"40 random", 40, 1000, 0},     {"6 random", 6, 1000, 0},
      {"5 random", 5, 17, 0},         {"4 single", 4, 1, 0},
      {"8 empty", 8, 0, 0},
  };
  // The fixed seed gives the same rows on each run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (const auto& c : cases) {
    vVector(&oVec);
    ASSERT_EQ(rcVector(&oVec, c.iRecSize, c.n == 0 ? 1 : c.n, 0), 0);
    void* rCur = nullptr;
    ASSERT_EQ(rcAddNumBulkNeeded(oVec, c.n, &rCur), 0);
    std::vector<std::pair<uint32_t, uint32_t>> ref;  // key, tag
    for (uint32_t i = 0; i < c.n; i++) {
      uint32_t k = c.iShape == 0 ? rng() % 100000
                   : c.iShape == 1 ? i * 2
                   : c.iShape == 2 ? (c.n - i) * 2
                   : c.iShape == 3 ? 7
                                   : rng() % 5 * 2;
      uint8_t* r = static_cast<uint8_t*>(rCur) + static_cast<size_t>(i) * c.iRecSize;
      memcpy(r, &k, 4);
      // Each byte behind the key carries the row's tag, so a row that was moved only in part shows
      // up as unequal bytes. For 4-byte rows the length is 0 and nothing is written.
      memset(r + 4, static_cast<int>(i & 0x7F), c.iRecSize - 4);  // payload moves with its key
      ref.push_back({k, i & 0x7F});
    }
    vAddNumRowsVector(oVec, c.n);
    vSortVector(oVec, iCmpFirstWord);
    // The reference is ordered by key and tag, but the vector only by key. Rows are therefore
    // compared by key alone, and the tags go into a multiset, which does not care how rows with
    // equal keys are arranged.
    std::sort(ref.begin(), ref.end());
    std::multiset<std::pair<uint32_t, uint32_t>> seen;
    for (uint32_t i = 0; i < c.n; i++) {
      uint8_t* r = static_cast<uint8_t*>(lpGetRowVector(oVec, i));
      uint32_t k;
      memcpy(&k, r, 4);
      ASSERT_EQ(k, ref[i].first) << c.szName << " row " << i;
      for (uint32_t b = 4; b < c.iRecSize; b++) ASSERT_EQ(r[b], r[4]) << c.szName;
      if (c.iRecSize > 4) seen.insert({k, r[4]});
    }
    if (c.iRecSize > 4) {
      std::multiset<std::pair<uint32_t, uint32_t>> want(ref.begin(), ref.end());
      EXPECT_EQ(seen, want) << c.szName;
    }
    // Probes about 50 keys per case: 5000 rows give a step of 101, a single row a step of 1. The
    // empty case runs no probe and is covered by the search for kBig.
    for (uint32_t i = 0; i < c.n; i += 1 + c.n / 50) {
      uint32_t k = ref[i].first;
      void* r = lpSearchVector(oVec, iCmpFirstWord, &k);
      ASSERT_NE(r, nullptr) << c.szName << " key " << k;
      EXPECT_EQ(iCmpFirstWord(r, &k), 0);
      uint32_t kMissing = k + 1;  // keys of the non-random shapes are even
      // Random keys may contain k + 1 by chance, so they are left out. With all rows equal the
      // only key is 7, and 8 is missing too.
      if (c.iShape != 0) {
        EXPECT_EQ(lpSearchVector(oVec, iCmpFirstWord, &kMissing), nullptr);
      }
    }
    uint32_t kBig = 0xFFFFFFFFu;
    EXPECT_EQ(lpSearchVector(oVec, iCmpFirstWord, &kBig), nullptr) << c.szName;
  }
}

TEST_F(VectorTest, SortOfOneByteRows) {
  ASSERT_EQ(rcVector(&oVec, 1, 16, 0), 0);
  const char* sz = "the quick brown fox jumps over the lazy dog";
  void* rCur = nullptr;
  ASSERT_EQ(rcAddNumBulkNeeded(oVec, static_cast<uint32_t>(strlen(sz)), &rCur), 0);
  memcpy(rCur, sz, strlen(sz));
  vAddNumRowsVector(oVec, static_cast<uint32_t>(strlen(sz)));
  vSortVector(oVec, iCmpFirstByte);
  // Built with an explicit length, since the rows are bare bytes without a terminator.
  std::string s(static_cast<char*>(lpGetTableVector(oVec)), strlen(sz));
  std::string ref(sz);
  std::sort(ref.begin(), ref.end());
  EXPECT_EQ(s, ref);
}

// The rows are unsorted on purpose: find returns the first match in row order. Key 3 stands at
// rows 0, 2 and 4 and must give row 0.
TEST_F(VectorTest, FindZeroAndDelete) {
  void* rCur = nullptr;
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 6, 0, &rCur), 0);
  tRow* r = static_cast<tRow*>(rCur);
  const tRow init[] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {3, 4}, {5, 5}};
  std::copy(std::begin(init), std::end(init), r);
  tRow key = {3, 0};
  EXPECT_EQ(lpFindVector(oVec, iCmpRow, &key), &r[0]);
  key.iKey = 2;
  EXPECT_EQ(lpFindVector(oVec, iCmpRow, &key), &r[3]);
  key.iKey = 9;
  EXPECT_EQ(lpFindVector(oVec, iCmpRow, &key), nullptr);

  key.iKey = 3;
  // Removes the three rows with key 3. The others close up in their old order, with values 1, 3
  // and 5, and the rows freed at the end are cleared.
  vDeleteFromVector(oVec, iCmpRow, &key);
  ASSERT_EQ(iNumRowsVector(oVec), 3u);
  EXPECT_EQ(r[0].iValue, 1u);
  EXPECT_EQ(r[1].iValue, 3u);
  EXPECT_EQ(r[2].iValue, 5u);
  EXPECT_TRUE(bAllZero(&r[3], 3 * sizeof(tRow)));

  vZeroVector(oVec);
  EXPECT_TRUE(bAllZero(r, 3 * sizeof(tRow)));
  // Three zeroed rows are in use again, so key 0 matches each of them and the delete has to empty
  // the vector.
  vSetNumRowsVector(oVec, 3);
  key.iKey = 0;
  vDeleteFromVector(oVec, iCmpRow, &key);  // every row matches
  EXPECT_EQ(iNumRowsVector(oVec), 0u);
}

// A row that matches a name changes places with the row at the next front position; the rows
// between are not shifted. For names Z, C and rows A, B, C, Z matches nothing and takes no
// position, then C swaps with A, giving C, B, A where shifting would give C, A, B.
TEST_F(VectorTest, PriorityRealignment) {
  struct {
    std::vector<const char*> names;
    std::vector<std::string> rows;
    std::vector<std::string> expect;
  } cases[] = {
      {{"B", "A"}, {"A", "B", "C"}, {"B", "A", "C"}},
      {{"A", "C"}, {"A", "B", "C"}, {"A", "C", "B"}},
      {{"Z", "C"}, {"A", "B", "C"}, {"C", "B", "A"}},
      {{}, {"A", "B"}, {"A", "B"}},
      {{"A", "A"}, {"B", "A", "A"}, {"A", "A", "B"}},
      {{"AB"}, {"ABC", "AB"}, {"AB", "ABC"}},  // the whole leading text must match
      {{"LONGER_THAN_ROW"}, {"LONG"}, {"LONG"}},
  };
  for (auto& c : cases) {
    vVector(&oVec);
    void* rCur = nullptr;
    ASSERT_EQ(rcVector(&oVec, 8, static_cast<uint32_t>(c.rows.size()), 0, &rCur), 0);
    for (size_t i = 0; i < c.rows.size(); i++) {
      strcpy(static_cast<char*>(lpGetRowVector(oVec, static_cast<uint32_t>(i))), c.rows[i].c_str());
    }
    ASSERT_EQ(rcPriorityRealignVector(oVec, c.names.data(), static_cast<uint32_t>(c.names.size())), 0);
    for (size_t i = 0; i < c.expect.size(); i++) {
      EXPECT_EQ(std::string(static_cast<char*>(lpGetRowVector(oVec, static_cast<uint32_t>(i)))),
                c.expect[i])
          << "case starting " << c.rows[0] << " row " << i;
    }
  }
}

struct tMergeCtx {
  std::vector<std::pair<uint32_t, uint32_t>> calls;  // key, index
  rc_t rcResult = 0;
};

// Counts in the row itself, so iValue ends up as the number of merges for that key. A new row must
// start at 0 for this to work, and the action also runs on the row just inserted.
rc_t rcCountMerge(void* oCtx, void* rRow, uint32_t iIndex) {
  auto* ctx = static_cast<tMergeCtx*>(oCtx);
  auto* r = static_cast<tRow*>(rRow);
  r->iValue++;
  ctx->calls.push_back({r->iKey, iIndex});
  return ctx->rcResult;
}

TEST_F(VectorTest, KeyedMergeInsertsInOrderAndCallsTheAction) {
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 2, 0), 0);
  tMergeCtx ctx;
  // Traced: 30 goes to index 0, 10 before it to 0, 20 between them to 1. The second 10 is found at
  // 0, the large key goes last at 3, 5 goes to the front at 0, and the second 30 is then found at
  // 3.
  const uint32_t keys[] = {30, 10, 20, 10, 0xFFFFFFF0u, 5, 30};
  for (uint32_t k : keys) {
    tRow key = {k, 0};
    ASSERT_EQ(rcMergeIntoVector(oVec, &ctx, &key, rcCountMerge), 0);
  }
  ASSERT_EQ(iNumRowsVector(oVec), 5u);
  const tRow expect[] = {{5, 1}, {10, 2}, {20, 1}, {30, 2}, {0xFFFFFFF0u, 1}};
  for (uint32_t i = 0; i < 5; i++) {
    auto* r = static_cast<tRow*>(lpGetRowVector(oVec, i));
    EXPECT_EQ(r->iKey, expect[i].iKey);
    EXPECT_EQ(r->iValue, expect[i].iValue);
  }
  const std::vector<std::pair<uint32_t, uint32_t>> calls = {
      {30, 0}, {10, 0}, {20, 1}, {10, 0}, {0xFFFFFFF0u, 3}, {5, 0}, {30, 3}};
  EXPECT_EQ(ctx.calls, calls);

  qmtest::tCaptureStream cap(gOut);
  ctx.rcResult = 35;
  tRow key = {20, 0};
  EXPECT_EQ(rcMergeIntoVector(oVec, &ctx, &key, rcCountMerge), 35);
  EXPECT_NE(cap.sText().find("関数 rcMergeIntoVector() が異常終了しました。"), std::string::npos);
}

// Records the calls of the repeat executors as text: "<" pre, "k@o" a row
// with its key and ordinal, ">" post, "!" not found.
struct tWalkCtx {
  std::string sLog;
  uint32_t iSkipKey = 0xFFFFFFFFu;  // rows with an odd key when 1
  char cFailAt = 0;                 // callback that fails: '<', 'r', '>', '!'
  uint32_t iFailKey = 0;
};

// Nonzero means skip. With iSkipKey 1 the key's lowest bit decides, with 2 each row is skipped,
// and with other values none.
int bSkipOdd(void* oCtx, const void* rRow) {
  auto* ctx = static_cast<tWalkCtx*>(oCtx);
  return ctx->iSkipKey == 1 ? static_cast<const tRow*>(rRow)->iKey % 2 : ctx->iSkipKey == 2;
}

// Logs before it decides to fail, so the failing row is the last entry in the log.
rc_t rcWalkRow(void* oCtx, void* rRow, uint32_t iOrdinal) {
  auto* ctx = static_cast<tWalkCtx*>(oCtx);
  uint32_t k = static_cast<tRow*>(rRow)->iKey;
  ctx->sLog += std::to_string(k) + "@" + std::to_string(iOrdinal) + " ";
  return ctx->cFailAt == 'r' && ctx->iFailKey == k ? 7 : 0;
}
rc_t rcWalkPre(void* oCtx) {
  auto* ctx = static_cast<tWalkCtx*>(oCtx);
  ctx->sLog += "< ";
  return ctx->cFailAt == '<' ? 6 : 0;
}
rc_t rcWalkPost(void* oCtx) {
  auto* ctx = static_cast<tWalkCtx*>(oCtx);
  ctx->sLog += ">";
  return ctx->cFailAt == '>' ? 18 : 0;
}
rc_t rcWalkNotFound(void* oCtx) {
  auto* ctx = static_cast<tWalkCtx*>(oCtx);
  ctx->sLog += "!";
  return ctx->cFailAt == '!' ? 19 : 0;
}

// The first callback waits for a row that is not skipped: when there is none, only "!" is logged
// and no "<". The ordinal counts the rows handed out in walking order, so 5 rows walked backward
// without odd keys give 4@0 and 2@1. After a failure no further callback runs.
TEST_F(VectorTest, ExtendedWalk) {
  struct {
    const char* szName;
    uint32_t n;  // rows with keys 1 .. n
    int iWay;
    uint32_t iSkip;  // 1 skip odd keys, 2 skip all
    char cFailAt;
    uint32_t iFailKey;
    rc_t rc;
    const char* szLog;
  } cases[] = {
      {"forward", 4, 1, 0, 0, 0, 0, "< 1@0 2@1 3@2 4@3 >"},
      {"backward", 4, -1, 0, 0, 0, 0, "< 4@0 3@1 2@2 1@3 >"},
      {"skip odd: ordinal counts handed rows", 5, 1, 1, 0, 0, 0, "< 2@0 4@1 >"},
      {"skip odd backward", 5, -1, 1, 0, 0, 0, "< 4@0 2@1 >"},
      {"empty backward", 0, -1, 0, 0, 0, 0, "!"},
      {"every row skipped", 3, 1, 2, 0, 0, 0, "!"},
      {"row action fails", 4, 1, 0, 'r', 2, 7, "< 1@0 2@1 "},
      {"pre action fails", 4, 1, 0, '<', 0, 6, "< "},
      {"post action fails", 2, 1, 0, '>', 0, 18, "< 1@0 2@1 >"},
      {"not-found action fails", 0, 1, 0, '!', 0, 19, "!"},
      {"bad direction", 2, 0, 0, 0, 0, 51, ""},
      {"bad direction 2", 2, 2, 0, 0, 0, 51, ""},
  };
  for (auto& c : cases) {
    vVector(&oVec);
    void* rCur = nullptr;
    ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 8, 0), 0);
    ASSERT_EQ(rcAddBulkVector(oVec, &rCur), 0);
    for (uint32_t i = 0; i < c.n; i++) static_cast<tRow*>(rCur)[i] = {i + 1, 0};
    vAddNumRowsVector(oVec, c.n);
    tWalkCtx ctx;
    ctx.iSkipKey = c.iSkip;
    ctx.cFailAt = c.cFailAt;
    ctx.iFailKey = c.iFailKey;
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcForEachExVector(oVec, &ctx, c.iWay, c.iSkip ? bSkipOdd : nullptr, rcWalkRow,
                                rcWalkPre, rcWalkPost, rcWalkNotFound),
              c.rc)
        << c.szName;
    EXPECT_EQ(ctx.sLog, c.szLog) << c.szName;
    std::string s = cap.sText();
    if (c.rc == 51) {
      EXPECT_NE(s.find("Error - 引数 iWayToNext に指定できる数は 1, -1 何れかです。\n"),
                std::string::npos)
          << s;
    }
    if (c.rc != 0) {
      EXPECT_NE(s.find("関数 rcForEachExVector() が異常終了しました。"), std::string::npos) << s;
    } else {
      EXPECT_EQ(s, "");
    }
  }
  // Only the row action is required.
  tWalkCtx ctx;
  // Walks the two rows left by the last table case, whose n is 2; a new case at the end with
  // another n would change the log expected here.
  ASSERT_EQ(rcForEachExVector(oVec, &ctx, 1, nullptr, rcWalkRow, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ctx.sLog, "1@0 2@1 ");
}

TEST_F(VectorTest, SimpleWalkPassesTheFirstFailureUp) {
  void* rCur = nullptr;
  ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 4, 0, &rCur), 0);
  for (uint32_t i = 0; i < 4; i++) static_cast<tRow*>(rCur)[i] = {10 + i, 0};
  tWalkCtx ctx;
  ASSERT_EQ(rcSimpleForEachVector(oVec, &ctx, rcWalkRow), 0);
  EXPECT_EQ(ctx.sLog, "10@0 11@1 12@2 13@3 ");
  // Starts a fresh log; otherwise the four entries of the first walk would stand in front of the
  // new ones.
  ctx = tWalkCtx();
  ctx.cFailAt = 'r';
  // Key 11 is the second of the four rows, so rows 12 and 13 must not be visited.
  ctx.iFailKey = 11;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcSimpleForEachVector(oVec, &ctx, rcWalkRow), 7);
  EXPECT_EQ(ctx.sLog, "10@0 11@1 ");
  EXPECT_NE(cap.sText().find("関数 rcSimpleForEachVector() が異常終了しました。"),
            std::string::npos);
}

}  // namespace
