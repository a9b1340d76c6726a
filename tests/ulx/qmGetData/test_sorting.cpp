// `ulx unload` with SORTING against the stand-in, whose queries without an
// ORDER BY deliver their rows shuffled: each table with a primary or unique
// key is written in the order of that key (read back from the data file),
// and its control file declares the key's index sorted, by the index's own
// name, only when the statement was ordered. A partitioned table and a
// table without a key are written whole, unordered and without the clause;
// every table loads back all its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ulxTest.h"
#include "unloadWorld.h"

namespace {

using namespace ulxtest;
using namespace unloadworld;

const int kRows = 300;

// A shuffled permutation of 1..n (fixed, so every run sees the same rows).
std::vector<long long> shuffled(int n) {
  std::vector<long long> v;
  for (long long i = 1; i <= n; i++) v.push_back((i * 7919) % n + 1);
  return v;
}

void addSortTables(ocifx::Fixture& fx, bool bRows) {
  // A two-column primary key whose index bears another name than the key.
  auto& pkt = fx.table("SCOTT", "PKT")
                  .column("K1", "NUMBER(10)", false)
                  .column("K2", "NUMBER(10)", false)
                  .column("TXT", "VARCHAR2(20)")
                  .primaryKey("PKT_PK", {"K2", "K1"})
                  .constraintAttrs("PKT_PK", {{"INDEX_NAME", std::string("PKT_IX")}})
                  .index("PKT_IX", {"K2", "K1"}, true);
  // Only unique keys: the first by name (UK_A on X) gives the order.
  auto& ukt = fx.table("SCOTT", "UKT")
                  .column("X", "NUMBER(10)")
                  .column("Z", "NUMBER(10)")
                  .unique("UK_B", {"Z"})
                  .unique("UK_A", {"X"});
  auto& nokey = fx.table("SCOTT", "NOKEY").column("ID", "NUMBER(10)").column("TXT", "VARCHAR2(20)");
  auto& parts = fx.table("SCOTT", "PARTS")
                    .column("ID", "NUMBER(10)", false)
                    .column("TXT", "VARCHAR2(20)")
                    .primaryKey("PK_PARTS", {"ID"})
                    .partitionBy("RANGE", {"ID"})
                    .partition("P1", "100")
                    .partition("PMAX", "MAXVALUE");
  if (!bRows) return;
  std::vector<ocifx::Row> r1, r2, r3, r4;
  const std::vector<long long> p = shuffled(kRows);
  for (int i = 0; i < kRows; i++) {
    long long v = p[static_cast<size_t>(i)];
    r1.push_back({v, v % 7, "t" + std::to_string(v)});
    r2.push_back({v, kRows - v});
    r3.push_back({v, "n" + std::to_string(v)});
    r4.push_back({v, "p" + std::to_string(v)});
  }
  pkt.rows(r1);
  ukt.rows(r2);
  nokey.rows(r3);
  parts.rows(r4);
}

// The first two comma-separated numbers of every line of a data file.
std::vector<std::pair<long long, long long>> keysOf(const std::string& sData) {
  std::vector<std::pair<long long, long long>> v;
  size_t at = sData.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // the byte-order mark
  while (at < sData.size()) {
    size_t nl = sData.find('\n', at);
    std::string line = sData.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? sData.size() : nl + 1;
    if (line.empty()) continue;
    size_t c1 = line.find(',');
    char* pEnd = nullptr;
    long long a = std::strtoll(line.c_str(), &pEnd, 10);
    long long b = c1 == std::string::npos ? 0 : std::strtoll(line.c_str() + c1 + 1, nullptr, 10);
    if (pEnd == line.c_str()) {
      ADD_FAILURE() << "not a row of numbers: " << line;
      break;
    }
    v.push_back({a, b});
  }
  return v;
}

// The lines of a call log that hold szWhat.
std::string linesWith(const std::string& sLog, const std::string& szWhat) {
  std::string out;
  size_t at = 0;
  while (at < sLog.size()) {
    size_t nl = sLog.find('\n', at);
    std::string line = sLog.substr(at, nl == std::string::npos ? std::string::npos : nl - at + 1);
    at = nl == std::string::npos ? sLog.size() : nl + 1;
    if (contains(line, szWhat)) out += line;
  }
  return out;
}

struct SortingRun : ::testing::Test {
  tUnloadWorld w;
  fs::path log = w.s.dir / "calls.log";
  void SetUp() override {
    w.build([](ocifx::Fixture& fx, bool bRows) { addSortTables(fx, bRows); });
  }
  tRun run(std::vector<std::string> extra) {
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(log);
    std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=PKT,UKT,NOKEY,PARTS", "SORTING=1", "PARALLELISM=2",
                                                     "OCISERVER_SHUFFLE=17", "OCISERVER_LOG=" + log.string()});
    return w.unload(withEnv(env, extra));
  }
};

TEST_F(SortingRun, KeyedTablesComeInKeyOrderAndTheirIndexIsDeclaredSorted) {
  tRun r = run({});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  // PKT by (K2, K1): the key's column order, not the table's.
  auto pkt = keysOf(readFile(w.out / "PKT.dat"));
  ASSERT_EQ(pkt.size(), static_cast<size_t>(kRows));
  std::vector<std::pair<long long, long long>> want;
  for (auto& k : pkt) want.push_back({k.second, k.first});
  std::vector<std::pair<long long, long long>> got = want;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << "PKT.dat is not in (K2, K1) order";
  // The clause names the index of the key, not the key.
  const std::string sPkt = readFile(w.out / "PKT.ctl");
  EXPECT_TRUE(contains(sPkt, "SORTED INDEXES (PKT_IX)\r\n")) << sPkt;

  auto ukt = keysOf(readFile(w.out / "UKT.dat"));
  ASSERT_EQ(ukt.size(), static_cast<size_t>(kRows));
  EXPECT_TRUE(std::is_sorted(ukt.begin(), ukt.end())) << "UKT.dat is not in X order";
  EXPECT_TRUE(contains(readFile(w.out / "UKT.ctl"), "SORTED INDEXES (UK_A)\r\n")) << readFile(w.out / "UKT.ctl");

  // No key, and a partitioned table: whole, unordered, no clause.
  for (const char* t : {"NOKEY", "PARTS"}) {
    SCOPED_TRACE(t);
    auto rows = keysOf(readFile(w.out / (std::string(t) + ".dat")));
    EXPECT_EQ(rows.size(), static_cast<size_t>(kRows));
    EXPECT_FALSE(std::is_sorted(rows.begin(), rows.end())) << "the stand-in shuffles an unordered query";
    EXPECT_FALSE(contains(readFile(w.out / (std::string(t) + ".ctl")), "SORTED")) << readFile(w.out / (std::string(t) + ".ctl"));
  }
  EXPECT_FALSE(fs::exists(w.out / "PARTS_P1.dat")) << "a keyed run reads a partitioned table whole";

  const std::string sLog = readFile(log);
  EXPECT_TRUE(contains(sLog, "nls_sort")) << "the sessions sort in binary order";
  EXPECT_TRUE(contains(sLog, "from scott.pkt t1 order by k2, k1\n")) << linesWith(sLog, "t1");

  // Every table loads back whole.
  for (const char* t : {"PKT", "UKT", "NOKEY", "PARTS"}) {
    SCOPED_TRACE(t);
    tRun l = w.shell(std::string("sqlldr userid=scott/tiger@dst control=") + t + ".ctl", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err;
  }
  w.expectSameRows("select K1, K2, TXT from PKT order by K1, K2");
  w.expectSameRows("select X, Z from UKT order by X");
  w.expectSameRows("select ID, TXT from NOKEY order by ID");
  w.expectSameRows("select ID, TXT from PARTS order by ID");
}

// Quoted names order by quoted columns; the conventional path and
// USUALPATH leave the clause out (the order stays).
TEST_F(SortingRun, QuotesAndTheLoadPathDecideTheClause) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    bool bClause;
    const char* szOrder;  // the end of the statement in the call log (which normalises it)
  } cases[] = {
      {"quoted names", {"NMENCLS=1"}, true, "from \"SCOTT\".\"PKT\" t1 order by \"K2\", \"K1\"\n"},
      {"usual path", {"USUALPATH=1"}, false, "from scott.pkt t1 order by k2, k1\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    tRun r = run(c.vEnv);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string sCtl = readFile(w.out / "PKT.ctl");
    EXPECT_EQ(contains(sCtl, "SORTED INDEXES"), c.bClause) << sCtl;
    EXPECT_TRUE(contains(readFile(log), c.szOrder)) << linesWith(readFile(log), "t1");
    auto pkt = keysOf(readFile(w.out / "PKT.dat"));
    EXPECT_EQ(pkt.size(), static_cast<size_t>(kRows));
  }
}

}  // namespace
