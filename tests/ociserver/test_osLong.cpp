// Stand-in client library: several LONG columns of one statement fetched
// piece by piece, each in turn in select-list order, with the defined
// columns around them at their own positions; NULL and empty LONG values.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <map>

namespace {
using namespace ocitest;

// Fixture with one database for the suite and a new connection per test. The tests only query the
// tables, so they do not depend on the order they run in.
class Long : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    big.clear();
    // Ends at 40005 bytes, the first size at or above 40000, so a 16384-byte buffer needs three
    // pieces: two full ones and one of 7237 bytes.
    for (int i = 0; big.size() < 40000; i++) big += "body line " + std::to_string(i) + "\n";
    // Longer than the short notes but still within one 16384-byte piece.
    mid = std::string(5000, 'n');
    ocifx::Fixture fx = baseFixture();
    // The LONG stands between two ordinary columns, so the fetch has to deliver a column that
    // comes after it.
    fx.table("SCOTT", "ARTICLES")
        .column("ID", "NUMBER(10)", false)
        .column("BODY", "LONG")
        .column("TITLE", "VARCHAR2(20)")
        .primaryKey("PK_ARTICLES", {"ID"})
        .rows({{1LL, big, "first"}, {2LL, nullptr, "second"}, {3LL, "x", "third"}});
    fx.table("SCOTT", "REMARKS")
        .column("ID", "NUMBER(10)", false)
        .column("NOTE", "LONG")
        .primaryKey("PK_REMARKS", {"ID"})
        .rows({{1LL, "short note"}, {2LL, mid}, {3LL, "y"}});
    // an empty LONG, which the server cannot hold: it is NULL there
    fx.sql("UPDATE ARTICLES SET BODY = '' WHERE ID = 3");
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  static std::string big, mid;
  Conn c;
};
Db* Long::db = nullptr;
std::string Long::big, Long::mid;

// Joins two tables to get two LONG columns in one row, then checks that the pieces of BODY are
// complete before those of NOTE begin, and that ID and TITLE still arrive in their own buffers.
TEST_F(Long, EveryLongColumnOfTheStatementInTurn) {
  OCIStmt* st = c.prepare(
      "select d.id, d.body, d.title, n.note from articles d, remarks n where d.id = n.id order by d.id");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
      << errText(c.err);
  int id = 0;
  char title[21];
  sb2 titleInd = 0;
  OCIDefine *dId = nullptr, *dBody = nullptr, *dTitle = nullptr, *dNote = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dId, c.err, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // Positions 2 and 4 are defined without a buffer and are served piece by piece, while 1 and 3
  // are filled directly.
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dBody, c.err, 2, nullptr, 65535, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DYNAMIC_FETCH),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dTitle, c.err, 3, title, sizeof title, SQLT_STR, &titleInd, nullptr, nullptr,
                                 OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dNote, c.err, 4, nullptr, 65535, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DYNAMIC_FETCH),
            OCI_SUCCESS);

  // per row: the defined columns, and per LONG column its value (or
  // "<null>") and the kinds of its pieces
  struct RowGot {
    // The maps are keyed by the define handle that OCIStmtGetPieceInfo returns, which is how a
    // piece is matched to its column.
    int id = 0;
    std::string title;
    std::map<void*, std::string> value;
    std::map<void*, std::vector<ub1>> pieces;
    std::vector<void*> order;  // the columns in the order they were asked for
  };
  std::vector<RowGot> rows;
  // The limit keeps a fetch that never reports OCI_NO_DATA from hanging the test; the row count
  // check afterwards would then fail.
  for (int guard = 0; guard < 100; guard++) {
    sword rc = c.o().OCIStmtFetch2(st, c.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) break;
    RowGot g;
    // The fetch writes through the address of an element, so that address must stay valid. A
    // std::map does not move its elements when another column is added.
    std::map<void*, sb2> inds;
    while (rc == OCI_NEED_DATA) {
      void* h = nullptr;
      ub4 type = 0, iter = 0, idx = 0;
      ub1 inout = 0, piece = 0;
      ASSERT_EQ(c.o().OCIStmtGetPieceInfo(st, c.err, &h, &type, &inout, &iter, &idx, &piece), OCI_SUCCESS);
      ASSERT_EQ(type, OCI_HTYPE_DEFINE);
      // Adds a handle just when it differs from the previous one. Three pieces of BODY and one of
      // NOTE give two entries, while a return to BODY would add a third.
      if (g.order.empty() || g.order.back() != h) g.order.push_back(h);
      g.pieces[h].push_back(piece);
      char buf[16384];
      ub4 alen = sizeof buf;
      ub2 rcode = 0;
      ASSERT_EQ(c.o().OCIStmtSetPieceInfo(h, type, c.err, buf, &alen, piece, &inds[h], &rcode), OCI_SUCCESS);
      rc = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
      // The handle h still names the column of the piece just filled, even if the fetch has
      // already stopped for the next column.
      g.value[h].append(buf, alen);
    }
    ASSERT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    ub4 n = 0;
    c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
    EXPECT_EQ(n, 1u);
    for (auto& kv : inds)
      if (kv.second == -1) g.value[kv.first] = "<null>";
    // Copied now because the next fetch overwrites both buffers.
    g.id = id;
    g.title = title;
    rows.push_back(g);
  }
  ASSERT_EQ(rows.size(), 3u);
  using Pieces = std::vector<ub1>;
  // A NULL also takes one round with a first piece, which is how its indicator gets delivered.
  const Pieces one = {OCI_FIRST_PIECE};
  struct {
    int id;
    const char* title;
    std::string body, note;
    Pieces bodyPieces, notePieces;
  } expect[] = {
      {1, "first", big, "short note", {OCI_FIRST_PIECE, OCI_NEXT_PIECE, OCI_NEXT_PIECE}, one},
      {2, "second", "<null>", mid, one, one},
      {3, "third", "<null>", "y", one, one},  // the empty LONG is NULL
  };
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const RowGot& g = rows[i];
    EXPECT_EQ(g.id, expect[i].id);
    EXPECT_EQ(g.title, expect[i].title);
    EXPECT_EQ(g.order, (std::vector<void*>{dBody, dNote}));
    EXPECT_EQ(g.value.at(dBody), expect[i].body);
    EXPECT_EQ(g.value.at(dNote), expect[i].note);
    EXPECT_EQ(g.pieces.at(dBody), expect[i].bodyPieces);
    EXPECT_EQ(g.pieces.at(dNote), expect[i].notePieces);
  }
}

// Checks that the piece calls are refused outside their turn: before a fetch has asked for a
// piece, for the wrong define, and when fetching on without having supplied a buffer.
TEST_F(Long, PieceInfoOnlyWhileAPieceIsDue) {
  OCIStmt* st = c.prepare("select body, title from articles where id = 1");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  OCIDefine *dBody = nullptr, *dTitle = nullptr;
  char title[21];
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dBody, c.err, 1, nullptr, 65535, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DYNAMIC_FETCH),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIDefineByPos(st, &dTitle, c.err, 2, title, sizeof title, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
            OCI_SUCCESS);
  void* h = nullptr;
  ub4 type = 0, iter = 0, idx = 0;
  ub1 inout = 0, piece = 0;
  // before the fetch asks for a piece
  EXPECT_EQ(c.o().OCIStmtGetPieceInfo(st, c.err, &h, &type, &inout, &iter, &idx, &piece), OCI_ERROR);
  // ORA-01002 is the "fetch out of sequence" error, expected for all three misuses here.
  EXPECT_EQ(errCode(c.err), 1002);
  // From here on the statement waits for a piece of BODY, the state that the two remaining checks
  // need.
  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NEED_DATA);
  // a piece buffer for a define that is not the one asked for
  char buf[100];
  ub4 alen = sizeof buf;
  // TITLE has its own buffer and is not the column that was asked for, so its handle is rejected
  // and BODY is still without a buffer.
  EXPECT_EQ(c.o().OCIStmtSetPieceInfo(dTitle, OCI_HTYPE_DEFINE, c.err, buf, &alen, OCI_FIRST_PIECE, nullptr,
                                      nullptr),
            OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1002);
  // a fetch without a piece buffer
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1002);
}

}  // namespace
