// Stand-in client library: piecewise LONG fetch, LOB locators and reads by
// polling and by callback (single and array reads), temporary LOBs, locator
// copies and BFILEs through the directory table.
#include "typesFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {
using namespace ocitest;

// Literals are UTF-8. The two-byte ü and ß and the three-byte 日 and 本 make byte and character
// counts differ, so a read that confuses the two gives a wrong size.
const std::string kClob = "Grüße aus 日本";  // 12 characters, 18 bytes
// A character beyond the Basic Multilingual Plane first: 4 UTF-16 code units.
const std::string kAstral = "😀xy";

// Fixture that shares one database and one scratch directory across the suite and gives each test
// its own connection. The files in the directory are shared too, so a test that removes or
// rewrites doc.txt must put it back. Locators made through newLob or fetchLob are freed in
// TearDown, and tests do not free them.
class Lob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory and doc.txt come first because the fixture is built with the directory's path.
    // The BFILE tests read this file back through DOCDIR.
    files = new qmtest::tScratch("ociserver");
    std::ofstream(files->sFile("doc.txt")) << "bfile content\n";
    ocifx::Fixture fx = typesFixture(files->sPath());
    longValue.clear();
    for (int i = 0; longValue.size() < 40000; i++) longValue += "line " + std::to_string(i) + "\n";
    fx.table("SCOTT", "LONGS").rows({{1LL, longValue}, {2LL, nullptr}, {3LL, "short"}});
    // Four cases that LOB code must tell apart: plain ASCII, an empty LOB, multi-byte text and
    // NULL. The tests select them by id, so a new row should take an id above 3 to stay out of the
    // array read.
    fx.table("SCOTT", "CLOBS")
        .column("ID", "NUMBER(10)", false)
        .column("C", "CLOB")
        .rows({{1LL, "first"}, {2LL, std::string("")}, {3LL, kClob}, {4LL, nullptr}});
    fx.table("SCOTT", "ASTRAL").column("ID", "NUMBER(10)", false).column("C", "CLOB").rows({{1LL, kAstral}});
    // The database is created last, once the fixture has its tables and rows.
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of creation: the database goes before the directory that its
    // fixture points to.
    delete db;
    delete files;
    db = nullptr;
    files = nullptr;
  }
  // A failed connect is a fatal failure in SetUp, so GoogleTest skips the test body instead of
  // running it on a dead connection.
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  // Runs while the connection object c still exists, since members are destroyed later. A
  // descriptor has to be freed with the type it was allocated with, hence the two lists.
  void TearDown() override {
    for (void* l : locs) c.o().OCIDescriptorFree(l, OCI_DTYPE_LOB);
    for (void* l : files_) c.o().OCIDescriptorFree(l, OCI_DTYPE_FILE);
  }
  static Db* db;
  static qmtest::tScratch* files;
  static std::string longValue;
  Conn c;
  std::vector<void*> locs, files_;

  // Allocates a locator that refers to no LOB yet and registers it for TearDown. EXPECT is used
  // because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
  OCILobLocator* newLob() {
    void* l = nullptr;
    EXPECT_EQ(c.o().OCIDescriptorAlloc(c.env, &l, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
    locs.push_back(l);
    return (OCILobLocator*)l;
  }
  // Fetches one LOB column of one row into a new locator.
  OCILobLocator* fetchLob(const std::string& sql, ub2 dty, sb2* ind = nullptr) {
    // Executes, defines position 1 and fetches one row. The define keeps the address of the local
    // variable loc, so the fetch must happen before this function returns, and the statement must
    // not be fetched from again. For a BFILE this first locator goes unused but is still freed
    // through locs.
    OCILobLocator* loc = newLob();
    // A BFILE needs a descriptor of the FILE type, so the LOB locator is replaced and the new one
    // goes on its own list.
    if (dty == SQLT_BFILEE) {
      void* f = nullptr;
      c.o().OCIDescriptorAlloc(c.env, &f, OCI_DTYPE_FILE, 0, nullptr);
      files_.push_back(f);
      loc = (OCILobLocator*)f;
    }
    OCIStmt* st = c.prepare(sql);
    // Zero iterations execute the query without fetching, which leaves room to define the output
    // before the first row arrives.
    EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(c.err);
    OCIDefine* d = nullptr;
    // An indicator is passed even when the caller wants none, because OCI reports fetching a NULL
    // without one as an error.
    sb2 localInd = 0;
    EXPECT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, &loc, sizeof loc, dty, ind ? ind : &localInd, nullptr, nullptr,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
    return loc;
  }
};
Db* Lob::db = nullptr;
qmtest::tScratch* Lob::files = nullptr;
std::string Lob::longValue;

// Fetches a LONG whose buffer is supplied one piece at a time. The outer loop takes one row per
// pass, the inner loop one piece per pass, for a long value, a NULL and a short value.
TEST_F(Lob, PiecewiseLongLargerThanOnePiece) {
  OCIStmt* st = c.prepare("select id, c_long from longs order by id");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int id = 0;
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  c.o().OCIDefineByPos(st, &d1, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // There is no buffer at define time. OCI_DYNAMIC_FETCH makes the fetch return OCI_NEED_DATA when
  // it wants one, and 65535 is the upper limit for the whole value, above the 40000 bytes stored.
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d2, c.err, 2, nullptr, 65535, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DYNAMIC_FETCH),
            OCI_SUCCESS);
  std::vector<std::pair<int, std::string>> got;
  std::vector<int> pieces;
  for (;;) {
    // Ten rows are asked for, yet a fetch with a piecewise column completes one row at a time,
    // which the check of OCI_ATTR_ROWS_FETCHED below confirms.
    sword rc = c.o().OCIStmtFetch2(st, c.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) break;
    std::string value;
    sb2 ind = 0;
    int n = 0;
    // Each pass keeps a fixed order: ask which piece is due, hand over a buffer, then fetch again
    // to have it filled. OCI_SUCCESS from that fetch ends the row.
    while (rc == OCI_NEED_DATA) {
      void* h = nullptr;
      ub4 type = 0, iter = 9, idx = 9;
      ub1 inout = 0, piece = 0;
      ASSERT_EQ(c.o().OCIStmtGetPieceInfo(st, c.err, &h, &type, &inout, &iter, &idx, &piece), OCI_SUCCESS);
      EXPECT_EQ(h, (void*)d2);
      EXPECT_EQ(type, OCI_HTYPE_DEFINE);
      EXPECT_EQ(inout, OCI_PARAM_OUT);
      // The last piece is announced as OCI_NEXT_PIECE as well, because the library cannot know
      // beforehand that the buffer will be large enough. The return code of the fetch marks the
      // end.
      EXPECT_EQ(piece, n == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE);
      char buf[16384];
      ub4 alen = sizeof buf;
      ub2 rcode = 0;
      // Only registers the addresses. The buffer, alen, ind and rcode are written by the following
      // fetch, so they must stay alive until it returns.
      ASSERT_EQ(c.o().OCIStmtSetPieceInfo(h, type, c.err, buf, &alen, piece, &ind, &rcode), OCI_SUCCESS);
      // Continues the current row and does not move to the next one. Afterwards alen holds the
      // bytes delivered instead of the capacity, so the append has to follow this call.
      rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
      value.append(buf, alen);
      n++;
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    ub4 rows = 0;
    c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &rows, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
    EXPECT_EQ(rows, 1u);
    // A NULL also passes through the piece loop, since that is where the indicator gets its
    // address. It is recorded as "<null>" to keep it apart from an empty string.
    got.push_back({id, ind == -1 ? "<null>" : value});
    pieces.push_back(n);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].second, longValue);
  EXPECT_EQ(pieces[0], 3);  // 40000 bytes in pieces of 16384
  EXPECT_EQ(got[1].second, "<null>");
  EXPECT_EQ(got[2].first, 3);
  EXPECT_EQ(got[2].second, "short");
}

// Fetches the same long value in one go into a buffer that starts with a four-byte length. The
// 50000 bytes leave room for that length and the 40000 bytes of data.
TEST_F(Lob, LongIntoLongVarchar) {
  OCIStmt* st = c.prepare("select c_long from longs where id = 1");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  std::vector<char> buf(50000);
  sb2 ind = 0;
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, buf.data(), (sb4)buf.size(), SQLT_LVC, &ind, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  sb4 len = 0;
  // Copied out with memcpy because a char buffer gives no guarantee of alignment for an sb4. The
  // text starts right after these four bytes and is taken by length, not by a terminator.
  memcpy(&len, buf.data(), 4);
  EXPECT_EQ(std::string(buf.data() + 4, len), longValue);
}

TEST_F(Lob, LongRawWholeAndInPieces) {
  // Into LONG VARRAW: a four-byte length, then the bytes.
  OCIStmt* st = c.prepare("select c_lraw from longraws where id = 1");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  char buf[16] = {};
  // Starts at a value that is neither 0 nor -1, so the check for 0 below shows that the fetch
  // wrote it.
  sb2 ind = 7;
  ub2 rlen = 0;
  OCIDefine* d = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_LVB, &ind, &rlen, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
  // The explicit size of 7 is needed because the zero bytes in the literal would otherwise end the
  // string early. The length 3 is stored low byte first, followed by the three data bytes.
  EXPECT_EQ(std::string(buf, 7), std::string("\x03\0\0\0\x01\x02\xFF", 7));
  EXPECT_EQ(ind, 0);
  // The returned length includes the prefix: 4 bytes of length plus 3 bytes of data.
  EXPECT_EQ(rlen, 7);

  // Dynamically defined as a string, piece by piece: the bytes as
  // hexadecimal text, here in pieces of four characters.
  st = c.prepare("select id, c_lraw from longraws where id = 1");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  int id = 0;
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  c.o().OCIDefineByPos(st, &d1, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d2, c.err, 2, nullptr, 65535, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DYNAMIC_FETCH),
            OCI_SUCCESS);
  sword rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
  std::string value;
  std::vector<ub1> pieces;
  // Three raw bytes become six hexadecimal characters. The first pass delivers "0102" and the
  // second "FF" with alen 2, after which the fetch returns OCI_SUCCESS and the loop ends.
  while (rc == OCI_NEED_DATA) {
    void* h = nullptr;
    ub4 type = 0, iter = 0, idx = 0;
    ub1 inout = 0, piece = 0;
    ASSERT_EQ(c.o().OCIStmtGetPieceInfo(st, c.err, &h, &type, &inout, &iter, &idx, &piece), OCI_SUCCESS);
    pieces.push_back(piece);
    char part[4];
    ub4 alen = sizeof part;
    ub2 rcode = 0;
    ASSERT_EQ(c.o().OCIStmtSetPieceInfo(h, type, c.err, part, &alen, piece, &ind, &rcode), OCI_SUCCESS);
    rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    value.append(part, alen);
  }
  ASSERT_EQ(rc, OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(value, "0102FF");
  EXPECT_EQ(pieces, (std::vector<ub1>{OCI_FIRST_PIECE, OCI_NEXT_PIECE}));
  // The piecewise fetches used up the single row, so the next call reports the end of the result
  // and not another piece.
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
}

TEST_F(Lob, LengthsAndInitialisation) {
  OCILobLocator* fresh = newLob();
  // Set to the opposite of the expected answer, so a call that leaves it untouched fails the test.
  boolean init = 1;
  ASSERT_EQ(c.o().OCILobLocatorIsInit(c.env, c.err, fresh, &init), OCI_SUCCESS);
  EXPECT_EQ(init, 0);
  oraub8 len8 = 0;
  EXPECT_EQ(c.o().OCILobGetLength2(c.svc, c.err, fresh, &len8), OCI_ERROR);
  // ORA-22275 is the error for an invalid LOB locator. A locator that was allocated but never
  // filled has no LOB to measure.
  EXPECT_EQ(errCode(c.err), 22275);

  OCILobLocator* clob = fetchLob("select c from clobs where id = 3", SQLT_CLOB);
  ASSERT_EQ(c.o().OCILobLocatorIsInit(c.env, c.err, clob, &init), OCI_SUCCESS);
  EXPECT_EQ(init, 1);
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, clob, &len8), OCI_SUCCESS);
  EXPECT_EQ(len8, 12u);  // characters of a CLOB
  ub4 len4 = 0;
  ASSERT_EQ(c.o().OCILobGetLength(c.svc, c.err, clob, &len4), OCI_SUCCESS);
  EXPECT_EQ(len4, 12u);
  oraub8 limit = 0;
  ASSERT_EQ(c.o().OCILobGetStorageLimit(c.svc, c.err, clob, &limit), OCI_SUCCESS);
  // The limit exceeds the largest 32-bit value, so it needs the oraub8 output.
  EXPECT_GT(limit, 4294967295ULL);

  OCILobLocator* blob = fetchLob("select c_blob from types where id = 1", SQLT_BLOB);
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, blob, &len8), OCI_SUCCESS);
  // A BLOB is measured in bytes, here the five bytes 00 to 04.
  EXPECT_EQ(len8, 5u);

  sb2 ind = 0;
  // A NULL column sets the indicator to -1 and leaves the locator uninitialised. An empty LOB
  // differs: its locator is initialised and has length 0.
  OCILobLocator* nul = fetchLob("select c from clobs where id = 4", SQLT_CLOB, &ind);
  EXPECT_EQ(ind, -1);
  ASSERT_EQ(c.o().OCILobLocatorIsInit(c.env, c.err, nul, &init), OCI_SUCCESS);
  EXPECT_EQ(init, 0);
}

TEST_F(Lob, ReadByPollingNeverSplitsACharacter) {
  OCILobLocator* clob = fetchLob("select c from clobs where id = 3", SQLT_CLOB);
  std::string all;
  char buf[5];
  // Both amounts at 0 ask for everything up to the end. After each call they hold what that call
  // delivered.
  oraub8 bytes = 0, chars = 0;
  sword rc = c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, buf, sizeof buf, OCI_FIRST_PIECE, nullptr,
                               nullptr, 0, SQLCS_IMPLICIT);
  int calls = 1;
  for (;;) {
    // Appends before looking at the return code, because the last piece arrives together with
    // OCI_SUCCESS and would be lost if the loop stopped first.
    all.append(buf, bytes);
    if (rc != OCI_NEED_DATA) break;
    rc = c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, buf, sizeof buf, OCI_NEXT_PIECE, nullptr, nullptr,
                           0, SQLCS_IMPLICIT);
    calls++;
  }
  EXPECT_EQ(rc, OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(all, kClob);
  // Four is the floor: 18 bytes do not fit into three buffers of 5. Cutting between characters can
  // take more, for example "Grü", "ße a", "us ", "日" and "本" for five calls.
  EXPECT_GE(calls, 4);
  // one piece into a buffer that holds it all
  char big[64];
  bytes = 0;
  chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, big, sizeof big, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(big, bytes), kClob);
  EXPECT_EQ(chars, 12u);
  // an amount of characters from an offset
  chars = 3;
  bytes = 0;
  // With bytes at 0 the amount is taken from chars. Offsets count from 1, so three characters from
  // offset 3 are ü, ß and e, which come back as 5 bytes.
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 3, big, sizeof big, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(big, bytes), "üße");
}

// The server counts CLOB characters in UTF-16 code units: a character
// beyond the Basic Multilingual Plane is two, in the length, in the amounts
// a read reports (whatever character set it delivers) and in offsets.
TEST_F(Lob, AClobCountsCharactersInUtf16CodeUnits) {
  OCILobLocator* clob = fetchLob("select c from astral where id = 1", SQLT_CLOB);
  oraub8 len8 = 0;
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, clob, &len8), OCI_SUCCESS);
  EXPECT_EQ(len8, 4u);
  char big[64];
  // Reads the value once in the client's default character set and once as UTF-16. The byte count
  // changes from 6 to 8 while the character count stays 4.
  for (ub2 csid : {ub2(0), ub2(2000)}) {
    SCOPED_TRACE(csid);
    oraub8 bytes = 0, chars = 0;
    ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, big, sizeof big, OCI_ONE_PIECE, nullptr,
                                nullptr, csid, SQLCS_IMPLICIT),
              OCI_SUCCESS)
        << errText(c.err);
    EXPECT_EQ(bytes, csid == 0 ? kAstral.size() : 8u);
    EXPECT_EQ(chars, 4u);
  }
  // The third character is "x"; a count that would split the first one
  // passes none of it.
  oraub8 bytes = 0, chars = 1;
  // The first character fills positions 1 and 2, so position 3 is "x" and position 4 is "y".
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 3, big, sizeof big, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(big, bytes), "x");
  bytes = 0;
  chars = 1;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, big, sizeof big, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS);
  // One code unit is half of the first character. The read succeeds with nothing delivered instead
  // of passing on half a character.
  EXPECT_EQ(bytes, 0u);
}

// Collects what the read callbacks below receive. A test passes its address as the context
// pointer, and rows is filled by the array callback alone.
struct Pieces {
  std::string data;
  std::vector<ub1> kinds;
  std::vector<ub4> rows;
};

// Callback for OCILobRead2. It copies the bytes at once because the library reuses the buffer for
// the next piece, and the null replacement buffer tells it to keep doing so.
sb4 cb2(void* ctx, const void* buf, oraub8 len, ub1 piece, void** chg, oraub8* chglen) {
  auto* p = static_cast<Pieces*>(ctx);
  p->data.append((const char*)buf, len);
  p->kinds.push_back(piece);
  *chg = nullptr;
  *chglen = 0;
  return OCI_CONTINUE;
}

// Callback for the older OCILobRead: the length is 32-bit and there are no outputs for a
// replacement buffer.
sb4 cb1(void* ctx, const void* buf, ub4 len, ub1 piece) {
  auto* p = static_cast<Pieces*>(ctx);
  p->data.append((const char*)buf, len);
  p->kinds.push_back(piece);
  return OCI_CONTINUE;
}

// Callback for OCILobArrayRead. Writing each piece as "row:text|" lets one string comparison check
// the row numbers, the cuts between pieces and their order.
sb4 cbArray(void* ctx, ub4 row, const void* buf, oraub8 len, ub1 piece, void** chg, oraub8* chglen) {
  auto* p = static_cast<Pieces*>(ctx);
  p->data += std::to_string(row) + ":" + std::string((const char*)buf, len) + "|";
  p->kinds.push_back(piece);
  p->rows.push_back(row);
  *chg = nullptr;
  *chglen = 0;
  return OCI_CONTINUE;
}

TEST_F(Lob, ReadByCallbackInPieces) {
  OCILobLocator* clob = fetchLob("select c from clobs where id = 3", SQLT_CLOB);
  Pieces p;
  char buf[8];
  // An amount far beyond the end is not an error: the read stops at the end of the value and
  // stores the real size here.
  oraub8 bytes = 4294967294ULL, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, buf, sizeof buf, OCI_FIRST_PIECE, &p, cb2, 0,
                              SQLCS_IMPLICIT),
            OCI_SUCCESS)
      << errText(c.err);
  EXPECT_EQ(p.data, kClob);
  // 18 bytes need at least three buffers of 8, for example "Grüße " with 8 bytes, "aus 日" with 7
  // and "本" with 3. That gives a first, a next and a last piece.
  ASSERT_GE(p.kinds.size(), 3u);
  EXPECT_EQ(p.kinds.front(), OCI_FIRST_PIECE);
  EXPECT_EQ(p.kinds[1], OCI_NEXT_PIECE);
  EXPECT_EQ(p.kinds.back(), OCI_LAST_PIECE);
  // After a callback read this is the total over the pieces, whereas polling reports the size of
  // the current piece.
  EXPECT_EQ(bytes, 18u);
  // a value that fits one buffer is one last piece
  Pieces one;
  char big[100];
  bytes = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, big, sizeof big, OCI_FIRST_PIECE, &one, cb2, 0,
                              SQLCS_IMPLICIT),
            OCI_SUCCESS);
  EXPECT_EQ(one.kinds, std::vector<ub1>{OCI_LAST_PIECE});
  // the 32-bit read with its own callback
  Pieces old;
  ub4 amt = 0;
  // This call has no piece argument; passing a callback is what selects reading in pieces. The
  // amount 0 again means up to the end.
  ASSERT_EQ(c.o().OCILobRead(c.svc, c.err, clob, &amt, 1, buf, sizeof buf, &old, cb1, 0, SQLCS_IMPLICIT), OCI_SUCCESS);
  EXPECT_EQ(old.data, kClob);
  EXPECT_EQ(old.kinds.back(), OCI_LAST_PIECE);
  // a callback that stops the read fails it
  auto stop = [](void*, const void*, oraub8, ub1, void**, oraub8*) -> sb4 { return OCI_ERROR; };
  bytes = 0;
  EXPECT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, buf, sizeof buf, OCI_FIRST_PIECE, nullptr, stop,
                              0, SQLCS_IMPLICIT),
            OCI_ERROR);
}

TEST_F(Lob, ClobInTheNationalCharacterSet) {
  OCILobLocator* clob = fetchLob("select c from clobs where id = 3", SQLT_CLOB);
  Pieces p;
  char buf[64];
  oraub8 bytes = 0, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, clob, &bytes, &chars, 1, buf, sizeof buf, OCI_FIRST_PIECE, &p, cb2, 2000,
                              SQLCS_IMPLICIT),
            OCI_SUCCESS);
  // UTF-16 big-endian: 12 characters, 24 bytes
  ASSERT_EQ(p.data.size(), 24u);
  // The size is given explicitly because the high byte of each ASCII letter is zero and would end
  // a C string.
  EXPECT_EQ(p.data.substr(0, 4), std::string("\0G\0r", 4));
  // The eleventh character starts at byte 20, since ten two-byte characters precede it. 日 is
  // U+65E5 and 本 is U+672C, high byte first.
  EXPECT_EQ(p.data.substr(20, 4), std::string("\x65\xE5\x67\x2C", 4));
  EXPECT_EQ(chars, 12u);
}

TEST_F(Lob, ArrayReadCallsBackPerRowAndSkipsEmptyValues) {
  OCIStmt* st = c.prepare("select c from clobs where id <= 3 order by id");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  // The define takes the array of locator pointers with the size of one pointer as its step, so a
  // single fetch of three rows fills the three locators. They must be allocated beforehand.
  OCILobLocator* arr[3] = {newLob(), newLob(), newLob()};
  sb2 ind[3];
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, arr, sizeof(OCILobLocator*), SQLT_CLOB, ind, nullptr, nullptr, OCI_DEFAULT);
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 3, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  ub4 n = 3;
  // Amounts, offsets, buffers and buffer sizes are parallel arrays with one entry per locator. The
  // offsets start at 1.
  oraub8 bytes[3] = {4294967294ULL, 4294967294ULL, 4294967294ULL}, chars[3] = {0, 0, 0}, offs[3] = {1, 1, 1};
  char b0[4], b1[4], b2[4];
  void* bufs[3] = {b0, b1, b2};
  oraub8 bufl[3] = {4, 4, 4};
  Pieces p;
  ASSERT_EQ(c.o().OCILobArrayRead(c.svc, c.err, &n, arr, bytes, chars, offs, bufs, bufl, OCI_FIRST_PIECE, &p,
                                  cbArray, 0, SQLCS_IMPLICIT),
            OCI_SUCCESS)
      << errText(c.err);
  // Row numbers start at 1, and the empty row 2 gets no callback at all. In row 3 the four-byte
  // buffer holds "Grü", "ße " and "aus " exactly, while 日 and 本 take 3 bytes each and cannot share
  // one.
  EXPECT_EQ(p.data, "1:firs|1:t|3:Grü|3:ße |3:aus |3:日|3:本|");
  EXPECT_EQ(bytes[0], 5u);
  EXPECT_EQ(bytes[1], 0u);
  EXPECT_EQ(bytes[2], 18u);
  EXPECT_EQ(p.kinds.front(), OCI_FIRST_PIECE);
  EXPECT_EQ(p.kinds[1], OCI_LAST_PIECE);
}

TEST_F(Lob, BlobBytes) {
  OCILobLocator* blob = fetchLob("select c_blob from types where id = 1", SQLT_BLOB);
  char buf[16];
  oraub8 bytes = 0, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, blob, &bytes, &chars, 2, buf, sizeof buf, OCI_ONE_PIECE, nullptr,
                              nullptr, 0, 0),
            OCI_SUCCESS);
  // Offset 2 skips the leading zero byte, and the amount 0 takes the remaining four.
  EXPECT_EQ(std::string(buf, bytes), std::string("\x01\x02\x03\x04", 4));
}

TEST_F(Lob, ReadsAtAnOffsetGiveTheRangeAskedFor) {
  // BLOB and BFILE reads count bytes from 1; an amount of 0 reads to the end
  OCILobLocator* blob = fetchLob("select c_blob from types where id = 1", SQLT_BLOB);
  OCILobLocator* file = fetchLob("select c_bfile from types where id = 1", SQLT_BFILEE);
  struct {
    OCILobLocator* loc;
    oraub8 offset, amount;
    std::string want;
  } cases[] = {
      {blob, 3, 2, std::string("\x02\x03", 2)}, {blob, 5, 0, std::string("\x04", 1)}, {blob, 6, 0, ""},
      {blob, 1, 9, std::string("\x00\x01\x02\x03\x04", 5)}, {file, 7, 7, "content"}, {file, 15, 3, ""},
      {file, 1, 5, "bfile"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.want + " at " + std::to_string(k.offset));
    char buf[16];
    oraub8 bytes = k.amount, chars = 0;
    ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, k.loc, &bytes, &chars, k.offset, buf, sizeof buf, OCI_ONE_PIECE,
                                nullptr, nullptr, 0, 0),
              OCI_SUCCESS)
        << errText(c.err);
    EXPECT_EQ(std::string(buf, bytes), k.want);
  }
  // polling from an offset: pieces of the buffer's size
  char two[2];
  oraub8 bytes = 0, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, blob, &bytes, &chars, 2, two, sizeof two, OCI_FIRST_PIECE, nullptr,
                              nullptr, 0, 0),
            OCI_NEED_DATA);
  EXPECT_EQ(std::string(two, bytes), std::string("\x01\x02", 2));
  // The offset stays at 2 although the read goes on from byte 4: OCI_NEXT_PIECE continues the read
  // in progress. Its two bytes are the last ones, so this call already returns OCI_SUCCESS.
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, blob, &bytes, &chars, 2, two, sizeof two, OCI_NEXT_PIECE, nullptr,
                              nullptr, 0, 0),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(two, bytes), std::string("\x03\x04", 2));
}

TEST_F(Lob, TemporaryAndEmptyLobs) {
  OCILobLocator* tmp = newLob();
  ASSERT_EQ(c.o().OCILobCreateTemporary(c.svc, c.err, tmp, 0, SQLCS_IMPLICIT, OCI_TEMP_CLOB, 1, OCI_DURATION_SESSION),
            OCI_SUCCESS);
  boolean isTemp = 0, init = 0;
  ASSERT_EQ(c.o().OCILobIsTemporary(c.env, c.err, tmp, &isTemp), OCI_SUCCESS);
  EXPECT_EQ(isTemp, 1);
  // Starts at a wrong length so that the 0 expected below must come from the call.
  oraub8 len = 9;
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, tmp, &len), OCI_SUCCESS);
  EXPECT_EQ(len, 0u);
  ASSERT_EQ(c.o().OCILobFreeTemporary(c.svc, c.err, tmp), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCILobIsTemporary(c.env, c.err, tmp, &isTemp), OCI_SUCCESS);
  EXPECT_EQ(isTemp, 0);
  // The first free ended the locator's life as a temporary LOB, so a second one is an error.
  EXPECT_EQ(c.o().OCILobFreeTemporary(c.svc, c.err, tmp), OCI_ERROR);

  OCILobLocator* empty = newLob();
  ub4 zero = 0;
  // Setting this attribute turns a fresh locator into an empty LOB on the client side. It then
  // counts as initialised and has a length, unlike the untouched locator in
  // LengthsAndInitialisation.
  ASSERT_EQ(c.o().OCIAttrSet(empty, OCI_DTYPE_LOB, &zero, 0, OCI_ATTR_LOBEMPTY, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCILobLocatorIsInit(c.env, c.err, empty, &init), OCI_SUCCESS);
  EXPECT_EQ(init, 1);
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, empty, &len), OCI_SUCCESS);
  EXPECT_EQ(len, 0u);
}

TEST_F(Lob, LocatorAssignCopies) {
  OCILobLocator* src = fetchLob("select c from clobs where id = 1", SQLT_CLOB);
  OCILobLocator* dst = newLob();
  ASSERT_EQ(c.o().OCILobLocatorAssign(c.svc, c.err, src, &dst), OCI_SUCCESS);
  OCILobLocator* fresh = nullptr;
  // With a null destination the call allocates the locator itself. The test then owns it and adds
  // it to locs so that TearDown frees it.
  ASSERT_EQ(c.o().OCILobLocatorAssign(c.svc, c.err, src, &fresh), OCI_SUCCESS);
  ASSERT_NE(fresh, nullptr);
  locs.push_back(fresh);
  for (OCILobLocator* l : {dst, fresh}) {
    char buf[16];
    oraub8 bytes = 0, chars = 0;
    ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, l, &bytes, &chars, 1, buf, sizeof buf, OCI_ONE_PIECE, nullptr, nullptr,
                                0, SQLCS_IMPLICIT),
              OCI_SUCCESS);
    EXPECT_EQ(std::string(buf, bytes), "first");
  }
}

TEST_F(Lob, BfilesThroughTheDirectoryTable) {
  OCILobLocator* f = fetchLob("select c_bfile from types where id = 1", SQLT_BFILEE);
  boolean exists = 0;
  ASSERT_EQ(c.o().OCILobFileExists(c.svc, c.err, f, &exists), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(exists, 1);
  OraText dir[31], name[261];
  // On input these are the capacities, one less than the arrays; on output the lengths of the
  // names. The strings below are built from those lengths and do not rely on a terminator.
  ub2 dlen = 30, flen = 260;
  ASSERT_EQ(c.o().OCILobFileGetName(c.env, c.err, f, dir, &dlen, name, &flen), OCI_SUCCESS);
  EXPECT_EQ(std::string((char*)dir, dlen), "DOCDIR");
  EXPECT_EQ(std::string((char*)name, flen), "doc.txt");
  char buf[64];
  oraub8 bytes = 0, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, f, &bytes, &chars, 1, buf, sizeof buf, OCI_ONE_PIECE, nullptr, nullptr, 0,
                              0),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(buf, bytes), "bfile content\n");
  // a file that is gone, and a directory the database does not know
  remove(files->sFile("doc.txt").c_str());
  // Selecting the BFILE still works without the file, because the locator carries just the
  // directory and file name. The missing file shows up as exists = 0 with a successful call.
  OCILobLocator* g = fetchLob("select c_bfile from types where id = 1", SQLT_BFILEE);
  ASSERT_EQ(c.o().OCILobFileExists(c.svc, c.err, g, &exists), OCI_SUCCESS);
  EXPECT_EQ(exists, 0);
  // Restores the shared file, which other tests in the suite read.
  std::ofstream(files->sFile("doc.txt")) << "bfile content\n";
  // An unknown directory does not fail the fetch either. The error comes when the file is
  // accessed, and it is an error, not exists = 0.
  OCILobLocator* h = fetchLob("select bfilename('NODIR', 'x.txt') from dual", SQLT_BFILEE);
  EXPECT_EQ(c.o().OCILobFileExists(c.svc, c.err, h, &exists), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 22285);
}

TEST_F(Lob, ABfileShowsItsFileAsItIsAtEachCall) {
  // The temporary stream is closed at the end of the statement, so the content is on disk before
  // the next call looks at it.
  std::ofstream(files->sFile("grow.txt")) << "abc";
  OCILobLocator* f = fetchLob("select bfilename('DOCDIR', 'grow.txt') from dual", SQLT_BFILEE);
  oraub8 len = 0;
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, f, &len), OCI_SUCCESS) << errText(c.err);
  EXPECT_EQ(len, 3u);
  // rewritten between the length and the read: the read sees the new file
  std::ofstream(files->sFile("grow.txt")) << "abcdefgh";
  char buf[64];
  oraub8 bytes = 0, chars = 0;
  ASSERT_EQ(c.o().OCILobRead2(c.svc, c.err, f, &bytes, &chars, 1, buf, sizeof buf, OCI_ONE_PIECE, nullptr, nullptr, 0,
                              0),
            OCI_SUCCESS);
  EXPECT_EQ(std::string(buf, bytes), "abcdefgh");
  // Opening the stream truncates the file. The same locator now reports 1 byte, so neither the
  // earlier length nor the content read was kept.
  std::ofstream(files->sFile("grow.txt")) << "a";
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, f, &len), OCI_SUCCESS);
  EXPECT_EQ(len, 1u);
  remove(files->sFile("grow.txt").c_str());
}

}  // namespace
