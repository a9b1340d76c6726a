// Stand-in client library: "t PARTITION (p)" as the unload engine's
// partition pieces read it. The partitions of a range (dates, two columns
// with MAXVALUE), list (with NULL and DEFAULT), hash and composite table
// take every row exactly once; a partition that does not exist is
// ORA-02149.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <map>

namespace {
using namespace ocitest;

// The range and list tables hold rows on both sides of their bounds, and two of them a null key,
// since those are the rows a wrong comparison would lose or misplace. The first column is unique
// within each table; the tests use it to identify rows.
ocifx::Fixture partFixture() {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  std::vector<ocifx::Row> dated;
  // Days 1, 10, 19 and 28 exist in every month, so this makes 48 rows; id 328 is 28 March.
  for (int m = 1; m <= 12; m++)
    for (int d = 1; d <= 28; d += 9) dated.push_back({(long long)(m * 100 + d), ocifx::date(2019, m, d, 12)});
  dated.push_back({9999LL, nullptr});  // a null key: the MAXVALUE partition
  fx.table("SCOTT", "BY_DATE")
      .column("ID", "NUMBER(6)")
      .column("D", "DATE")
      .partitionBy("RANGE", {"D"})
      .partition("P_Q1", ocifx::dateBound(2019, 4, 1))
      .partition("P_Q2", ocifx::dateBound(2019, 7, 1))
      .partition("P_REST", "MAXVALUE")
      .rows(dated);
  std::vector<ocifx::Row> pairs;
  // b stays below 10, so a * 10 + b is different for every pair and can be read back: 13 is the
  // pair (1, 3), the first row past the bound of P1.
  for (long long a = 0; a < 4; a++)
    for (long long b = 0; b < 5; b++) pairs.push_back({a * 10 + b, a, b});
  fx.table("SCOTT", "BY_PAIR")
      .column("V", "NUMBER")
      .column("A", "NUMBER")
      .column("B", "NUMBER")
      .partitionBy("RANGE", {"A", "B"})
      .partition("P1", "1, 3")
      .partition("P2", "2, MAXVALUE")
      .partition("P3", "MAXVALUE, MAXVALUE")
      .rows(pairs);
  fx.table("SCOTT", "BY_LIST")
      .column("ID", "NUMBER")
      .column("C", "VARCHAR2(2)")
      .partitionBy("LIST", {"C"})
      .partition("P_AB", "'A', 'B'")
      .partition("P_NULL", "NULL")
      .partition("P_DEF", "DEFAULT")
      .rows({{1LL, "A"}, {2LL, "B"}, {3LL, "C"}, {4LL, nullptr}, {5LL, "Z"}, {6LL, "A"}});
  std::vector<ocifx::Row> many;
  // There are 17 different keys for 100 rows, so equal keys come up in several rows. Which hash
  // partition a key goes to is left open by the tests.
  for (long long i = 1; i <= 100; i++) many.push_back({i, "k" + std::to_string(i % 17)});
  fx.table("SCOTT", "BY_HASH")
      .column("ID", "NUMBER")
      .column("K", "VARCHAR2(10)")
      .partitionBy("HASH", {"K"})
      .partition("SYS_P1", "")
      .partition("SYS_P2", "")
      .partition("SYS_P3", "")
      .partition("SYS_P4", "")
      .rows(many);
  fx.table("SCOTT", "BY_COMPOSITE")
      .column("ID", "NUMBER")
      .column("R", "VARCHAR2(1)")
      .partitionBy("RANGE", {"ID"})
      .subpartitionBy("LIST", {"R"})
      .subpartitionTemplate("S_X", "'X'")
      .subpartitionTemplate("S_REST", "DEFAULT")
      .partition("P_LOW", "50")
      .partition("P_HIGH", "MAXVALUE")
      .rows({{1LL, "X"}, {49LL, "Y"}, {50LL, "X"}, {1000LL, "Z"}});
  return fx;
}

class Partitions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new Db(partFixture()); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  // The first column of the rows of each partition, as the piece reads it.
  std::map<std::string, std::vector<std::string>> pieces(const std::string& table) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& p : c.query("select partition_name from all_tab_partitions where table_owner = 'SCOTT' and "
                                 "table_name = '" + table + "' order by partition_position")) {
      // Taken before the rows are read, so a partition without rows still has an entry, an empty
      // one.
      std::vector<std::string>& ids = out[p[0]];
      for (const auto& r : c.query("select /*+  */ T1.* from \"SCOTT\".\"" + table + "\" PARTITION (\"" + p[0] +
                                   "\") T1"))
        ids.push_back(r[0]);
    }
    return out;
  }
  static Db* db;
  Conn c;
};
Db* Partitions::db = nullptr;

// Both checks are needed: one row missed and another read twice would leave the total right, but
// the second would show up as 2 in seen.
TEST_F(Partitions, EveryRowInExactlyOnePartition) {
  for (const char* table : {"BY_DATE", "BY_PAIR", "BY_LIST", "BY_HASH", "BY_COMPOSITE"}) {
    SCOPED_TRACE(table);
    std::map<std::string, int> seen;
    size_t total = 0;
    for (const auto& p : pieces(table)) {
      total += p.second.size();
      for (const std::string& id : p.second) seen[id]++;
    }
    std::string all = c.scalar(std::string("select count(*) from ") + table);
    EXPECT_EQ(std::to_string(total), all) << "rows read through the partitions";
    for (const auto& s : seen) EXPECT_EQ(s.second, 1) << "row " << s.first << " in two partitions";
  }
}

TEST_F(Partitions, RowsLandWhereTheBoundsSay) {
  // Not const, because operator[] of a map may insert; a missing partition name then gives an
  // empty list and a failed comparison, not a crash.
  auto p = pieces("BY_DATE");
  EXPECT_EQ(p["P_Q1"].size(), 12u);    // January to March, four days each
  EXPECT_EQ(p["P_Q2"].size(), 12u);
  // July to December is 6 x 4 = 24 rows, plus the row with id 9999.
  EXPECT_EQ(p["P_REST"].size(), 25u);  // the rest and the null key
  using V = std::vector<std::string>;
  // (a, b) < (1, 3): a = 0, or a = 1 and b < 3
  auto pair = pieces("BY_PAIR");
  EXPECT_EQ(pair["P1"], (V{"0", "1", "2", "3", "4", "10", "11", "12"}));
  EXPECT_EQ(pair["P2"].size(), 7u);  // (1, 3), (1, 4) and a = 2
  EXPECT_EQ(pair["P3"].size(), 5u);  // a = 3
  auto list = pieces("BY_LIST");
  EXPECT_EQ(list["P_AB"], (V{"1", "2", "6"}));
  EXPECT_EQ(list["P_NULL"], (V{"4"}));
  EXPECT_EQ(list["P_DEF"], (V{"3", "5"}));
  auto comp = pieces("BY_COMPOSITE");
  // Bounds are exclusive: 49 is below 50, and 50 itself belongs to P_HIGH. Reading a partition
  // takes in its subpartitions, here the one for X and the default one.
  EXPECT_EQ(comp["P_LOW"], (V{"1", "49"}));
  EXPECT_EQ(comp["P_HIGH"], (V{"50", "1000"}));
  // unqualified, lower case, in a join
  EXPECT_EQ(c.scalar("select count(*) from by_list partition (p_ab) x, dual where x.c = 'A'"), "2");
}

TEST_F(Partitions, AnUnknownPartitionOrTableFails) {
  EXPECT_EQ(c.exec("select * from by_list partition (no_such)"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 2149) << errText(c.err);
  // DUAL exists but has no partitions, which is a different error from a name missing in a
  // partitioned table.
  EXPECT_EQ(c.exec("select * from dual partition (p1)"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 14501) << errText(c.err);
}

}  // namespace
