// Stand-in client library: the unload engine's split of a table into
// ROWID ranges. The fixture builder lays the rows out in blocks with
// extents (DBA_EXTENTS), the ranges statement is answered with its own
// arithmetic, and "rowid between" selects the rows of a range: ranges never
// share a row and cover the table's blocks as the arithmetic says, also
// with fewer blocks than ranges; "rownum < 1" selects nothing.
#include "ociClient.h"
#include "ulxSql/cAplddSql.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace {
using namespace ocitest;

// The ranges statement as the splitter sends it, for the work tables of
// SCOTT (its two %s).
const char kRangesFmt[] =
    "select c.segment_name , c.rn + 1 as rn , sys.dbms_rowid.rowid_create(1, d.oid, c.fid1, c.bid1, 0)   "
    " predb , sys.dbms_rowid.rowid_create(1, d.oid, c.fid2, c.bid2, 9999) prede from ( select distinct a."
    "segment_name, b.rn , first_value(a.fid) over ( partition by a.segment_name, b.rn order by a.fid, a.b"
    "id rows between unbounded preceding and unbounded following) fid1 , last_value(a.fid) over ( partiti"
    "on by a.segment_name, b.rn order by a.fid, a.bid rows between unbounded preceding and unbounded foll"
    "owing) fid2 , first_value( decode( sign(range2 - range1) , 1 , a.bid + ((b.rn - a.range1) * a.chunks"
    "1) , a.bid ) ) over ( partition by a.segment_name, b.rn order by a.fid, a.bid rows between unbounded"
    " preceding and unbounded following) bid1 , last_value( decode( sign(range2 - range1) , 1 , a.bid + ("
    "(b.rn - a.range1 + 1) * a.chunks1) - 1 , (a.bid + a.blocks - 1) ) ) over ( partition by a.segment_na"
    "me, b.rn order by a.fid, a.bid rows between unbounded preceding and unbounded following) bid2 from ("
    " select segment_name , fid , bid , blocks , chunks1 , trunc((sum2 - blocks + 1 - 0.1) / chunks1) ran"
    "ge1 , trunc((sum2 - 0.1) / chunks1) range2 from ( select /*+ rule */ segment_name , relative_fno fid"
    " , block_id bid , blocks , sum(blocks) over () sum1 , trunc((sum(blocks) over ( partition by segment"
    "_name)) / :b_rowid_ranges) chunks1 , sum(blocks) over ( partition by segment_name order by relative_"
    "fno, block_id) sum2 from dba_extents where segment_name in (select table_name from %s.APLDDT01) and "
    "owner = :b_src_user and partition_name is null ) where sum1 > :b_rowid_ranges and chunks1 > 0 ) a , "
    "( select rownum - 1 rn from dual connect by level <= :b_rowid_ranges ) b where b.rn between a.range1"
    " and a.range2 ) c , ( select object_name,max(data_object_id) oid from dba_objects where object_name "
    "in (select table_name from %s.APLDDT01) and owner = :b_src_user and data_object_id is not null group"
    " by object_name ) d where c.segment_name = d.object_name ";

std::string rangesSql() {
  std::vector<char> buf(4096);
  snprintf(buf.data(), buf.size(), kRangesFmt, "SCOTT", "SCOTT");
  return buf.data();
}

class RowidRanges : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx;
    fx.user("SCOTT", "tiger");
    std::vector<ocifx::Row> big, small;
    for (long long i = 1; i <= 5000; i++) big.push_back({i});
    for (long long i = 1; i <= 10; i++) small.push_back({i});
    fx.table("SCOTT", "BIG").column("ID", "NUMBER(8)").rows(big);
    fx.table("SCOTT", "SMALL").column("ID", "NUMBER(8)").rows(small);
    fx.table("SCOTT", "UNLISTED").column("ID", "NUMBER(8)").rows(small);
    db = new Db(fx);
    Conn c;
    EXPECT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.exec(ulx::kszCreAplddt01), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.exec("insert into APLDDT01 (table_name) values ('BIG')"), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.exec("insert into APLDDT01 (table_name) values ('SMALL')"), OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(c.exec("commit"), OCI_SUCCESS);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }

  struct Piece {
    std::string table;
    int rn;
    std::string first, last;
  };
  // The ranges the statement gives for n ranges.
  std::vector<Piece> ranges(int n) {
    OCIStmt* st = c.prepare(rangesSql());
    char user[31] = "SCOTT";
    OCIBind* b = nullptr;
    c.o().OCIBindByName(st, &b, c.err, (const OraText*)":b_src_user", -1, user, sizeof user, SQLT_STR, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    c.o().OCIBindByName(st, &b, c.err, (const OraText*)":b_rowid_ranges", -1, &n, sizeof n, SQLT_INT, nullptr,
                        nullptr, nullptr, 0, nullptr, OCI_DEFAULT);
    char name[31], first[19], last[19];
    int rn = 0;
    OCIDefine* d = nullptr;
    c.o().OCIDefineByPos(st, &d, c.err, 1, name, sizeof name, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    c.o().OCIDefineByPos(st, &d, c.err, 2, &rn, sizeof rn, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
    c.o().OCIDefineByPos(st, &d, c.err, 3, first, sizeof first, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    c.o().OCIDefineByPos(st, &d, c.err, 4, last, sizeof last, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
    std::vector<Piece> out;
    sword rc = c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
    EXPECT_EQ(rc, OCI_SUCCESS) << errText(c.err);
    while (rc == OCI_SUCCESS && c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT) == OCI_SUCCESS)
      out.push_back({name, rn, first, last});
    return out;
  }
  // The ids of one range of BIG, through the statement the unit runs.
  std::vector<std::string> idsOf(const Piece& p) {
    std::vector<std::string> ids;
    for (const auto& r : c.query("select /*+  */ T1.* from SCOTT.BIG T1 where rowid between '" + p.first +
                                 "' and '" + p.last + "'"))
      ids.push_back(r[0]);
    return ids;
  }
  static Db* db;
  Conn c;
};
Db* RowidRanges::db = nullptr;

TEST_F(RowidRanges, ExtentsFollowTheRowsOfEachTable) {
  // 5000 rows of 256 to a block: 20 blocks, three extents of eight
  EXPECT_EQ(c.query("select extent_id, file_id, block_id, blocks from dba_extents where owner = 'SCOTT' and "
                    "segment_name = 'BIG' order by extent_id"),
            (std::vector<std::vector<std::string>>{{"0", "4", "128", "8"}, {"1", "4", "136", "8"},
                                                   {"2", "4", "144", "8"}}));
  EXPECT_EQ(c.scalar("select blocks || ' ' || extents from dba_segments where owner = 'SCOTT' and "
                     "segment_name = 'BIG'"),
            "24 3");
  EXPECT_EQ(c.scalar("select count(*) from dba_extents where owner = 'SCOTT' and segment_name = 'SMALL'"), "1");
}

// Four ranges: every row of BIG in exactly one range, numbered from 1 in
// ROWID order; SMALL (8 blocks) gets four ranges of two blocks.
TEST_F(RowidRanges, FourRangesCoverTheTableWithoutARowTwice) {
  std::vector<Piece> pieces = ranges(4);
  std::map<std::string, std::vector<Piece>> byTable;
  for (const Piece& p : pieces) byTable[p.table].push_back(p);
  ASSERT_EQ(byTable.size(), 2u);
  ASSERT_EQ(byTable["BIG"].size(), 4u);
  EXPECT_EQ(byTable["SMALL"].size(), 4u);
  std::set<std::string> seen;
  size_t total = 0;
  std::sort(byTable["BIG"].begin(), byTable["BIG"].end(), [](const Piece& a, const Piece& b) { return a.rn < b.rn; });
  for (size_t i = 0; i < byTable["BIG"].size(); i++) {
    const Piece& p = byTable["BIG"][i];
    EXPECT_EQ(p.rn, (int)i + 1);
    EXPECT_EQ(p.first.size(), 18u);
    // a range is counted from the start of the extent it begins in, so
    // the last one may lie past the rows (blocks 150 to 155 here)
    std::vector<std::string> ids = idsOf(p);
    total += ids.size();
    seen.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(total, 5000u) << "a row in two ranges, or one in none";
  EXPECT_EQ(byTable["BIG"][2].first.substr(9, 6), "AAAACO") << "range 3 starts at block 142 (6 blocks into its extent)";
  EXPECT_EQ(seen.size(), 5000u);
  // the ROWIDs carry the object's data object number
  std::string oid = c.scalar("select max(data_object_id) from dba_objects where owner = 'SCOTT' and object_name = "
                             "'BIG'");
  EXPECT_EQ(c.scalar("select count(*) from dual where '" + byTable["BIG"][0].first +
                     "' = sys.dbms_rowid.rowid_create(1, " + oid + ", 4, 128, 0)"),
            "1");
}

// Sixteen ranges: SMALL has fewer blocks than ranges and gets none; BIG's
// ranges are one block each over its first sixteen blocks, as the
// arithmetic gives (its last blocks lie beyond the last range).
TEST_F(RowidRanges, MoreRangesThanBlocksGivesNoRangeForThatTable) {
  std::vector<Piece> pieces = ranges(16);
  std::set<std::string> seen;
  size_t total = 0, big = 0;
  for (const Piece& p : pieces) {
    EXPECT_EQ(p.table, "BIG");
    if (p.table != "BIG") continue;
    big++;
    std::vector<std::string> ids = idsOf(p);
    total += ids.size();
    seen.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(big, 16u);
  EXPECT_EQ(total, seen.size()) << "a row in two ranges";
  // rows 1 to 4095 lie in blocks 128 to 143
  EXPECT_EQ(total, 4095u);
  // all the blocks together not more than the ranges: nothing at all
  EXPECT_TRUE(ranges(40).empty());
}

// A ROWID fetched from the table names the dictionary's data object
// number and the block the extents hold the row in, so it lies in its range.
TEST_F(RowidRanges, FetchedRowidsAgreeWithTheLayout) {
  std::string oid = c.scalar("select max(data_object_id) from dba_objects where owner = 'SCOTT' and object_name = "
                             "'BIG'");
  // row 300 is row 44 of the second block
  std::string rowid = c.scalar("select rowid from big where id = 300");
  EXPECT_EQ(rowid, c.scalar("select sys.dbms_rowid.rowid_create(1, " + oid + ", 4, 129, 44) from dual"));
  EXPECT_EQ(c.scalar("select id from big where rowid between '" + rowid + "' and '" + rowid + "'"), "300");
  EXPECT_EQ(c.scalar("select id from big where rowid = '" + rowid + "'"), "300");
  EXPECT_EQ(c.scalar("select count(*) from big where rowid < '" + rowid + "'"), "299");
}

TEST_F(RowidRanges, RownumBelowOneSelectsNothing) {
  EXPECT_TRUE(c.query("select /*+  */ T1.* from SCOTT.BIG T1 where rownum < 1").empty());
  EXPECT_EQ(c.exec("select * from big where rowid between 'nonsense' and 'AAAAAAAAEAAAACAAAA'"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1410) << errText(c.err);
}

}  // namespace
