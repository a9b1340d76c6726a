// The order of the unload's table list: by name with one session; with
// several, the larger tables (data plus LOB bytes) first so that they start
// first, then by name (tables without statistics last).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/qmTableList.h"

namespace {

struct tCase {
  const char* szName;
  double dBytes;
  double dLob;
  int16_t iLobInd;
};

std::vector<std::string> order(int32_t iParallelism, const std::vector<tCase>& v) {
  std::vector<tTableRecord> recs(v.size());
  for (size_t i = 0; i < v.size(); i++) {
    memset(static_cast<void*>(&recs[i]), 0, sizeof recs[i]);
    snprintf(recs[i].szTableName, sizeof recs[i].szTableName, "%s", v[i].szName);
    recs[i].dEstimatedBytes = v[i].dBytes;
    recs[i].dLobBytes = v[i].dLob;
    recs[i].iLobBytesInd = v[i].iLobInd;
    vSetTableOrder(&recs[i], iParallelism);
  }
  std::vector<const tTableRecord*> p;
  for (auto& r : recs) p.push_back(&r);
  std::stable_sort(p.begin(), p.end(), [](const tTableRecord* a, const tTableRecord* b) {
    return iCmpTableRecord(a, b) < 0;
  });
  std::vector<std::string> out;
  for (auto* r : p) out.push_back(r->szTableName);
  return out;
}

const std::vector<tCase> kTables = {
    {"D_NOSTATS", 0, 0, -1}, {"A_SMALL", 100, 0, -1}, {"C_LOBS", 50, 1000, 0},
    {"B_BIG", 5000, 0, -1},  {"E_NOSTATS", 0, 0, -1}, {"F_SAME", 100, 0, 0},
};

TEST(TableListOrder, OneSessionOrdersByName) {
  EXPECT_EQ(order(1, kTables),
            (std::vector<std::string>{"A_SMALL", "B_BIG", "C_LOBS", "D_NOSTATS", "E_NOSTATS", "F_SAME"}));
}

TEST(TableListOrder, SeveralSessionsStartTheLargestFirst) {
  // C_LOBS counts its LOB bytes; equal sizes and tables without statistics
  // go by name.
  EXPECT_EQ(order(4, kTables),
            (std::vector<std::string>{"B_BIG", "C_LOBS", "A_SMALL", "F_SAME", "D_NOSTATS", "E_NOSTATS"}));
}

TEST(TableListOrder, NamesCompareAsUnsignedBytes) {
  EXPECT_EQ(order(1, {{"\xC3\x84", 0, 0, -1}, {"Z", 0, 0, -1}, {"AB", 0, 0, -1}, {"A", 0, 0, -1}}),
            (std::vector<std::string>{"A", "AB", "Z", "\xC3\x84"}));
}

}  // namespace
