// cTreeGraph, the walker of the reference reports, fed from tables in
// memory: branch marks and depth numbers, "?" for invalid nodes, the cycle
// message, hierarchies deeper than 100 levels written whole, the count of
// roots, the progress lines, and failures of the fetch and of the write.
#include "ulx/qmGetTree/cTreeGraph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qmLibs/cFile.h"
#include "qmLibs/cVector.h"
#include "qmTestKit.h"
#include "qmTestSingleton.h"
#include "ulx/ulx.h"

namespace {

struct Obj {
  std::string name, type, status;
};

// The hierarchy: roots, and the children of each object (name/type).
struct Source {
  std::vector<Obj> roots;
  std::map<std::string, std::vector<Obj>> children;
  int failAt = -1;  // fail the n-th fetch (0-based) with code 18
  int fetches = 0;
};

rc_t rcFetch(void* oCtx, uint32_t iDepth, const char* szName, const char* szType, cVector* oNodes) {
  Source* s = static_cast<Source*>(oCtx);
  if (s->fetches++ == s->failAt) return 18;
  const std::vector<Obj>* rows = &s->roots;
  std::vector<Obj> none;
  if (iDepth > 0) {
    auto it = s->children.find(std::string(szName) + "/" + szType);
    rows = it == s->children.end() ? &none : &it->second;
  }
  if (rows->empty()) return 0;
  void* rCur = nullptr;
  rc_t rc = rcAddNumBulkNeeded(oNodes, (uint32_t)rows->size(), &rCur);
  if (rc != 0) return rc;
  tTreeNode* n = static_cast<tTreeNode*>(rCur);
  for (const Obj& o : *rows) {
    memset(n, 0, sizeof *n);
    snprintf(n->szName, sizeof n->szName, "%s", o.name.c_str());
    snprintf(n->szType, sizeof n->szType, "%s", o.type.c_str());
    snprintf(n->szStatus, sizeof n->szStatus, "%s", o.status.c_str());
    n++;
  }
  oNodes->iNumRows += (uint32_t)rows->size();
  return 0;
}

// The walker's label on the console: padded to 30 bytes (eight characters
// of three bytes each, six spaces), then the colon.
const std::string kLabel = "再帰的検索の実行      :";

Obj T(const std::string& name, const std::string& status = "VALID") { return {name, "TABLE", status}; }

class TreeGraph : public ::testing::Test {
 protected:
  // Walks src into the report; returns the walk's result.
  rc_t walk(Source& src, const std::string& file = "") {
    cFile* f = nullptr;
    rc_t rc = rcMakeFileBase(&f, (file.empty() ? path : file).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ, file.empty() ? CREATE_ALWAYS : OPEN_EXISTING, 0, 0, nullptr,
                             nullptr, file.empty() ? 65536 : 512, 0, 0, nullptr);
    EXPECT_EQ(rc, 0);
    if (rc != 0) {
      vFile(&f);
      return rc;
    }
    cTreeGraph* g = nullptr;
    rc = rcTreeGraph(&g, kszTreeLabel, f, rcFetch, &src);
    EXPECT_EQ(rc, 0);
    if (rc == 0) rc = rcExploreNextObj(g, 0, 0);
    if (g) {
      EXPECT_EQ(g->oNodes->iNumRows, 0u) << "the vector is cut back to the roots' start";
    }
    vTreeGraph(&g);
    EXPECT_EQ(g, nullptr);
    vFile(&f);
    return rc;
  }
  std::string report() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string console() { return out.sText(); }
  qmtest::tScratch scratch{"treegraph"};
  std::string dir = scratch.sPath(), path = dir + "/report.txt";
  qmtest::tCaptureStream out{gOut};
};

// The walker's record comes from the counted allocator like every other
// record: while it lives it holds more counted blocks than its node vector
// alone, and freeing it gives every one back.
TEST_F(TreeGraph, TheWalkerIsACountedRecord) {
  Source src;
  src.roots = {T("A")};
  cFile* f = nullptr;
  ASSERT_EQ(rcMakeFileBase(&f, path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0, 0,
                           nullptr, nullptr, 65536, 0, 0, nullptr),
            0);
  const int64_t iStart = qmtest::iLiveCountedBlocks();
  cVector* v = nullptr;
  ASSERT_EQ(rcVector(&v, sizeof(tTreeNode), 100, 100, nullptr), 0);
  const int64_t iVector = qmtest::iLiveCountedBlocks() - iStart;
  vVector(&v);
  cTreeGraph* g = nullptr;
  ASSERT_EQ(rcTreeGraph(&g, kszTreeLabel, f, rcFetch, &src), 0);
  EXPECT_GE(qmtest::iLiveCountedBlocks() - iStart, iVector + 1);
  EXPECT_EQ(rcExploreNextObj(g, 0, 0), 0);
  vTreeGraph(&g);
  EXPECT_EQ(qmtest::iLiveCountedBlocks(), iStart);
  vFile(&f);
  EXPECT_EQ(report(), "00 A (TABLE) \n");
}

const char kCycle[] = "循環参照を検出した為、再帰的検索を打切りました。\n";

TEST_F(TreeGraph, BranchMarksFollowTheLaterSiblings) {
  Source s;
  s.roots = {T("A"), T("D")};
  s.children["A/TABLE"] = {T("B"), T("E")};
  s.children["B/TABLE"] = {T("C")};
  s.children["E/TABLE"] = {T("F", "INVALID")};
  ASSERT_EQ(walk(s), 0);
  EXPECT_EQ(report(),
            "00 A (TABLE) \n"
            "+-- 01 B (TABLE) \n"
            "|   +-- 02 C (TABLE) \n"
            "+-- 01 E (TABLE) \n"
            "    ?-- 02 F (TABLE) \n"
            "00 D (TABLE) \n");
  EXPECT_EQ(iNumTables(), 2);
  // seven searches: the roots, A, B, C, E, F and D
  EXPECT_EQ(console(), kLabel + "            7\n");
}

TEST_F(TreeGraph, ACycleIsCutWhereANodeRepeatsAnAncestor) {
  Source s;
  s.roots = {T("WT_A"), T("WT_B")};
  s.children["WT_A/TABLE"] = {T("WT_B")};
  s.children["WT_B/TABLE"] = {T("WT_A")};
  ASSERT_EQ(walk(s), 0);
  EXPECT_EQ(report(), std::string("00 WT_A (TABLE) \n"
                                  "+-- 01 WT_B (TABLE) \n"
                                  "    +-- 02 WT_A (TABLE) ") +
                          kCycle +
                          "00 WT_B (TABLE) \n"
                          "+-- 01 WT_A (TABLE) \n"
                          "    +-- 02 WT_B (TABLE) " +
                          kCycle);
  // the walk meets the cycle twice, from each of its tables: one warning
  EXPECT_EQ(console(), "Warning - 参照が循環しています: WT_A (TABLE) -> WT_B (TABLE) -> WT_A (TABLE)。"
                       "再帰的検索はそこで打切ります。\n" +
                           kLabel + "            5\n");
}

// Each cycle gets one warning naming its objects from the smallest one on,
// wherever the walk enters it; a cycle of other objects is another one.
TEST_F(TreeGraph, EachCycleIsWarnedAboutOnceWithItsObjects) {
  Source s;
  s.roots = {T("R"), T("C2"), T("X")};
  s.children["R/TABLE"] = {T("C3")};
  s.children["C1/TABLE"] = {T("C2")};
  s.children["C2/TABLE"] = {T("C3")};
  s.children["C3/TABLE"] = {T("C1")};
  s.children["X/TABLE"] = {{"X", "PACKAGE", "VALID"}};
  s.children["X/PACKAGE"] = {T("X")};
  ASSERT_EQ(walk(s), 0);
  const std::string sOut = console();
  struct {
    const char* szWarning;
    int iTimes;
  } const kCases[] = {
      {"Warning - 参照が循環しています: C1 (TABLE) -> C2 (TABLE) -> C3 (TABLE) -> C1 (TABLE)。", 1},
      {"Warning - 参照が循環しています: X (PACKAGE) -> X (TABLE) -> X (PACKAGE)。", 1},
      {"参照が循環しています", 2},
  };
  for (const auto& k : kCases) {
    int n = 0;
    for (size_t at = sOut.find(k.szWarning); at != std::string::npos; at = sOut.find(k.szWarning, at + 1)) n++;
    EXPECT_EQ(n, k.iTimes) << k.szWarning << "\n" << sOut;
  }
  // the report still cuts the walk at each repeat
  const std::string sReport = report();
  int nCuts = 0;
  for (size_t at = sReport.find(kCycle); at != std::string::npos; at = sReport.find(kCycle, at + 1)) nCuts++;
  EXPECT_EQ(nCuts, 3) << sReport;
}

TEST_F(TreeGraph, SameNameOfAnotherTypeIsNoCycle) {
  Source s;
  s.roots = {{"X", "PACKAGE", "VALID"}};
  s.children["X/PACKAGE"] = {{"X", "PACKAGE BODY", "INVALID"}};
  ASSERT_EQ(walk(s), 0);
  EXPECT_EQ(report(), "00 X (PACKAGE) \n?-- 01 X (PACKAGE BODY) \n");
}

TEST_F(TreeGraph, NoLinksGiveOneLinePerRoot) {
  Source s;
  s.roots = {T("DEPT"), T("EMP")};
  ASSERT_EQ(walk(s), 0);
  EXPECT_EQ(report(), "00 DEPT (TABLE) \n00 EMP (TABLE) \n");
  Source none;
  ASSERT_EQ(walk(none), 0);
  EXPECT_EQ(report(), "");
  EXPECT_EQ(iNumTables(), 0);
}

TEST_F(TreeGraph, HierarchiesDeeperThanAHundredLevelsAreWrittenWhole) {
  Source s;
  const int kDepth = 150;
  s.roots = {T("N0")};
  for (int i = 0; i < kDepth; i++) s.children["N" + std::to_string(i) + "/TABLE"] = {T("N" + std::to_string(i + 1))};
  ASSERT_EQ(walk(s), 0);
  std::istringstream in(report());
  std::string line;
  int d = 0;
  while (std::getline(in, line)) {
    char num[8];
    snprintf(num, sizeof num, "%.2d", d);
    std::string want = d == 0 ? "" : std::string(4 * (d - 1), ' ') + "+-- ";
    want += std::string(num) + " N" + std::to_string(d) + " (TABLE) ";
    ASSERT_EQ(line, want) << "depth " << d;
    d++;
  }
  EXPECT_EQ(d, kDepth + 1);
}

TEST_F(TreeGraph, LongTypeNamesAreKept) {
  Source s;
  s.roots = {{"MV", "MATERIALIZED VIEW", "VALID"}};
  s.children["MV/MATERIALIZED VIEW"] = {{"Q", "JAVA CLASS RESOURCE TYPE", "VALID"}};
  ASSERT_EQ(walk(s), 0);
  EXPECT_EQ(report(), "00 MV (MATERIALIZED VIEW) \n+-- 01 Q (JAVA CLASS RESOURCE TYPE) \n");
}

TEST_F(TreeGraph, AFailedFetchStopsTheWalkWithItsCode) {
  Source s;
  s.roots = {T("A"), T("B")};
  s.children["A/TABLE"] = {T("C")};
  s.failAt = 2;  // roots, A, then C's children
  EXPECT_EQ(walk(s), 18);
  EXPECT_EQ(report(), "00 A (TABLE) \n+-- 01 C (TABLE) \n");
  EXPECT_NE(console().find("関数 rcExploreNextObj() が異常終了しました。"), std::string::npos) << console();
}

TEST_F(TreeGraph, AFailedWriteEndsWithSeven) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("no /dev/full");
  Source s;
  // enough lines to fill the 512-byte cache, so a block reaches the device
  for (int i = 0; i < 40; i++) s.roots.push_back(T("TABLE_WITH_A_RATHER_LONG_NAME_" + std::to_string(i)));
  EXPECT_EQ(walk(s, "/dev/full"), 7);
  EXPECT_NE(console().find("Error - ファイルへの書込みに失敗しました。/dev/full:"), std::string::npos) << console();
}

// Standard output that is no terminal (a log, a pipe) gets the final line
// of the walk's progress only.
TEST_F(TreeGraph, ProgressOnAPipeIsTheFinalLineOnly) {
  Source s;
  for (int i = 0; i < 250; i++) s.roots.push_back(T("T" + std::to_string(1000 + i)));
  s.children["T1000/TABLE"] = {};
  qmtest::tCaptureStdout oShown(gOut);
  rc_t rc = walk(s);
  std::string shown = oShown.sStop();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(shown, kLabel + "          251\n");
  EXPECT_EQ(iNumTables(), 250);
}

// On a terminal the progress line rewrites itself every hundred searches.
TEST_F(TreeGraph, ProgressEveryHundredSearchesOnATerminal) {
  Source s;
  for (int i = 0; i < 250; i++) s.roots.push_back(T("T" + std::to_string(1000 + i)));
  s.children["T1000/TABLE"] = {};
  qmtest::tRawPty rPty;
  ASSERT_TRUE(rPty.bOpen());
  fflush(stdout);
  int iSaved = dup(1);
  dup2(rPty.iSlave(), 1);
  FILE* fpSaved = gOut;
  gOut = stdout;
  rc_t rc = walk(s);
  fflush(stdout);
  gOut = fpSaved;
  dup2(iSaved, 1);
  close(iSaved);
  rPty.vCloseSlave();
  const std::string want = kLabel + "    Executing\r" + kLabel + "          100\r" + kLabel + "          200\r" +
                           kLabel + "          251\n";
  std::string shown = rPty.sRead(want.size());
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(shown, want);
}

}  // namespace
