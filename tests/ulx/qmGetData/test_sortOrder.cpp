// The sort-order lookups of SORTING, in-process over modules whose rows are
// set here as the readers leave them (sorted by table name): the ORDER BY
// text of a table (once; quoted with NMENCLS), its key constraint (every
// time), and the removal of each key and its index from the load-side
// scripts' lists through the script maker's own operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qmLibs/cMalloc.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmLibs/qmCreate.h"
#include "ulx/qmGetData/cSortOrder.h"

namespace {

struct tModules {
  cOciSvc* oSvc = nullptr;
  cC1022* o1022 = nullptr;
  cC1023* o1023 = nullptr;
  tModules(const char* szQuote, const std::vector<tSortCons>& vCons,
           const std::vector<std::pair<const char*, const char*>>& vCols) {
    oSvc = static_cast<cOciSvc*>(calloc(1, sizeof(cOciSvc)));
    oSvc->szNmEncls = const_cast<char*>(szQuote);
    EXPECT_EQ(rcNewRecord(&o1022), kRcOk);
    EXPECT_EQ(rcNewRecord(&o1023), kRcOk);
    o1022->oOciSvc = o1023->oOciSvc = oSvc;
    EXPECT_EQ(rcVector(&o1022->oRows, sizeof(tSortCons), 4, 0), kRcOk);
    EXPECT_EQ(rcAppendRowsVector(o1022->oRows, vCons.data(), static_cast<uint32_t>(vCons.size())), kRcOk);
    EXPECT_EQ(rcVector(&o1023->oRows, sizeof(tSortColumn), 4, 0), kRcOk);
    uint32_t iSeq = 0;
    for (auto& c : vCols) {
      tSortColumn r{};
      snprintf(r.szTableName, sizeof r.szTableName, "%s", c.first);
      snprintf(r.szColumnName, sizeof r.szColumnName, "%s", c.second);
      r.iSeq = iSeq++;
      EXPECT_EQ(rcAppendRowsVector(o1023->oRows, &r, 1), kRcOk);
    }
  }
  ~tModules() {
    vC1022(&o1022);
    vC1023(&o1023);
    free(oSvc);
  }
  std::string orderBy(const char* szTable) {
    char* sz = nullptr;
    uint32_t n = 99;
    EXPECT_EQ(rcGetSortOrderColList(o1023, szTable, &sz, &n), kRcOk);
    std::string s = sz != nullptr ? sz : "<null>";
    EXPECT_EQ(n, s.size());
    if (sz != nullptr) vFreeCnt(o1023->oSingleton->oMalloc, sz);
    return s;
  }
  std::string consName(const char* szTable) {
    char* sz = nullptr;
    uint64_t n = 99;
    EXPECT_EQ(rcGetSortOrderConsName(o1022, szTable, &sz, &n), kRcOk);
    std::string s = sz != nullptr ? sz : "<null>";
    EXPECT_EQ(n, s.size());
    if (sz != nullptr) vFreeCnt(o1022->oSingleton->oMalloc, sz);
    return s;
  }
};

const std::vector<tSortCons> kCons = {
    {"A", 1, "PK_A", "PK_A"},
    {"B", 2, "UK_B", "B_IX"},     // the key's index bears another name
    {"C", 1, "PK_C", ""},         // its index is another schema's
};
const std::vector<std::pair<const char*, const char*>> kCols = {{"A", "ID"}, {"B", "X"}, {"B", "Y"}, {"C", "Z"}};

TEST(SortOrder, OrderByTextOnceThenEmpty) {
  struct {
    const char* szQuote;
    const char* szTable;
    const char* szFirst;
  } cases[] = {
      {"", "B", " order by X,Y"},
      {"\"", "B", " order by \"X\",\"Y\""},
      {"", "A", " order by ID"},
      {"", "NOKEY", ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.szTable) + " quote=" + c.szQuote);
    tModules m(c.szQuote, kCons, kCols);
    EXPECT_EQ(m.orderBy(c.szTable), c.szFirst);
    EXPECT_EQ(m.orderBy(c.szTable), "") << "the columns are taken by the first request";
    // The neighbours keep theirs.
    EXPECT_EQ(m.orderBy("C"), std::string(" order by ") + c.szQuote + "Z" + c.szQuote);
  }
}

TEST(SortOrder, KeyConstraintEveryTime) {
  tModules m("", kCons, kCols);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(m.consName("B"), "UK_B");
    EXPECT_EQ(m.consName("A"), "PK_A");
    EXPECT_EQ(m.consName("AA"), "");
    EXPECT_EQ(m.consName("@"), "");  // before the first entry
  }
  const tSortCons* c = lpGetSortCons(m.o1022, "B");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->szIndexName, "B_IX");
  EXPECT_EQ(lpGetSortCons(m.o1022, "D"), nullptr);
}

// What the script maker's operations are asked to remove.
struct tRemoved {
  std::vector<std::string> v;
};
void vRecord(void* oCtx, const char* szTable, const char* szName) {
  static_cast<tRemoved*>(oCtx)->v.push_back(std::string(szTable) + "." + szName);
}

TEST(SortOrder, EachKeyAndItsIndexLeaveTheScripts) {
  tModules m("", kCons, kCols);
  tRemoved ix, cons;
  ASSERT_EQ(rcRemoveSortOrderIndexes(m.o1022, &ix, vRecord, &cons, vRecord), kRcOk);
  EXPECT_EQ(ix.v, (std::vector<std::string>{"A.PK_A", "B.B_IX", "C.PK_C"}));
  EXPECT_EQ(cons.v, (std::vector<std::string>{"A.PK_A", "B.UK_B", "C.PK_C"}));
  // Either list may be absent, and so may the module (no SORTING).
  tRemoved only;
  EXPECT_EQ(rcRemoveSortOrderIndexes(m.o1022, nullptr, nullptr, &only, vRecord), kRcOk);
  EXPECT_EQ(only.v.size(), 3u);
  EXPECT_EQ(rcRemoveSortOrderIndexes(nullptr, &only, vRecord, &only, vRecord), kRcOk);
  EXPECT_EQ(only.v.size(), 3u);
}

}  // namespace
