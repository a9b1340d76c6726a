// Linked lists over vector rows: building and copying, group walks in key
// order with and without unlinking, key removal, the side-by-side walk of
// two sorted lists, and the Boyer-Moore byte search.
#include "qmLibs/cList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qmTestKit.h"

namespace cListTest {

// iSeq tells rows with equal keys apart, so the expected texts can say which of several A rows was
// met. szKey holds up to seven characters.
struct tRow {
  char szKey[8];
  uint32_t iSeq;
};

// A vector of rows with the given keys (sequence numbers 0, 1, ...) and a
// list over it.
class ListTest : public ::testing::Test {
 protected:
  void vMake(const std::vector<std::string>& keys) {
    // The table tests call vMake once per case, so what the last one built is released first, the
    // list before the vector because its nodes point at the vector's rows. The first call passes
    // null pointers, which both releases accept.
    vList(&oList);
    vVector(&oVec);
    ASSERT_EQ(rcVector(&oVec, sizeof(tRow), 4, 0), 0);
    for (size_t i = 0; i < keys.size(); i++) {
      void* rCur = nullptr;
      ASSERT_EQ(rcAddNumBulkNeeded(oVec, 1, &rCur), 0);
      tRow* r = static_cast<tRow*>(rCur);
      snprintf(r->szKey, sizeof r->szKey, "%s", keys[i].c_str());
      r->iSeq = static_cast<uint32_t>(i);
      vAddNumRowsVector(oVec, 1);
    }
    ASSERT_EQ(rcList(&oList), 0);
    // Nodes store the addresses of rows, so the list is built after the last row has been added,
    // and the vector must outlive it.
    ASSERT_EQ(rcInsertIntoListFromVector(oList, oVec), 0);
  }
  // The list's rows as "key.seq key.seq ...".
  static std::string sContent(const cList* o) {
    std::string s;
    // Following oNext from oHead shows the list as it is linked: an unlinked node disappears here
    // while its row stays in the vector. A blank follows each entry, the last one too.
    for (const tListNode* p = o->oHead; p != nullptr; p = p->oNext) {
      const tRow* r = static_cast<const tRow*>(p->rRow);
      s += std::string(r->szKey) + "." + std::to_string(r->iSeq) + " ";
    }
    return s;
  }
  void TearDown() override {
    vList(&oList);
    vVector(&oVec);
  }
  cVector* oVec = nullptr;
  cList* oList = nullptr;
};

// Context of the walks: the wanted key, the calls made, a failing callback.
struct tCtx {
  std::string sWant;
  std::string sLog;
  // Holds the log mark of the callback that is to fail: 'r' for the row action, '<' before, '>'
  // after, '!' for not found, and 0 for none. Their codes 7, 6, 18 and 19 differ, so the walk's
  // result shows whose code was passed on.
  char cFailAt = 0;
  uint32_t iCalls = 0;
};

int bSkipOther(void* oCtx, const void* rRow) {
  return static_cast<tCtx*>(oCtx)->sWant != static_cast<const tRow*>(rRow)->szKey;
}
rc_t rcRow(void* oCtx, void* rRow, uint32_t iIndex) {
  auto* c = static_cast<tCtx*>(oCtx);
  const tRow* r = static_cast<const tRow*>(rRow);
  c->sLog += std::string(r->szKey) + "." + std::to_string(r->iSeq) + "@" + std::to_string(iIndex) + " ";
  c->iCalls++;
  return c->cFailAt == 'r' ? 7 : 0;
}
rc_t rcPre(void* oCtx) {
  auto* c = static_cast<tCtx*>(oCtx);
  c->sLog += "< ";
  return c->cFailAt == '<' ? 6 : 0;
}
rc_t rcPost(void* oCtx) {
  auto* c = static_cast<tCtx*>(oCtx);
  c->sLog += ">";
  return c->cFailAt == '>' ? 18 : 0;
}
rc_t rcNotFound(void* oCtx) {
  auto* c = static_cast<tCtx*>(oCtx);
  c->sLog += "!";
  return c->cFailAt == '!' ? 19 : 0;
}

TEST_F(ListTest, BuildsNodesInRowOrder) {
  vMake({"A", "B", "C"});
  EXPECT_EQ(sContent(oList), "A.0 B.1 C.2 ");
  EXPECT_EQ(oList->bBlock, 1u);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(oList->oBlock[i].rRow, lpGetRowVector(oVec, i));
  // Rebuilding replaces the content; an empty vector gives an empty list.
  cVector* oEmpty = nullptr;
  ASSERT_EQ(rcVector(&oEmpty, sizeof(tRow), 4, 0), 0);
  ASSERT_EQ(rcInsertIntoListFromVector(oList, oEmpty), 0);
  EXPECT_EQ(sContent(oList), "");
  ASSERT_EQ(rcInsertIntoListFromVector(oList, oVec), 0);
  EXPECT_EQ(sContent(oList), "A.0 B.1 C.2 ");
  vVector(&oEmpty);

  cList* oFresh = nullptr;
  ASSERT_EQ(rcList(&oFresh), 0);
  EXPECT_EQ(oFresh->oHead, nullptr);
  EXPECT_EQ(oFresh->bBlock, 0u);
  vList(&oFresh);
  EXPECT_EQ(oFresh, nullptr);
  vList(&oFresh);  // null is ignored
}

TEST_F(ListTest, CopyPointsAtTheSameRows) {
  vMake({"A", "B", "C"});
  cList* oCopy = nullptr;
  ASSERT_EQ(rcCopyList(&oCopy, oList), 0);
  EXPECT_EQ(sContent(oCopy), "A.0 B.1 C.2 ");
  // The copy has a node block of its own but shares the rows; unlinking therefore changes one list
  // alone, and both need the vector to stay alive.
  EXPECT_NE(oCopy->oBlock, oList->oBlock);
  EXPECT_EQ(oCopy->oHead->rRow, oList->oHead->rRow);
  EXPECT_EQ(oCopy->bBlock, 1u);
  // Walking the copy with unlinking leaves the source alone.
  tCtx ctx;
  ctx.sWant = "B";
  ASSERT_EQ(rcForEachExList(oCopy, &ctx, 1, kNoIterLimit, bSkipOther, rcRow, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(sContent(oCopy), "A.0 C.2 ");
  EXPECT_EQ(sContent(oList), "A.0 B.1 C.2 ");
  vList(&oCopy);

  cList* oEmpty = nullptr;
  cList* oEmptyCopy = nullptr;
  ASSERT_EQ(rcList(&oEmpty), 0);
  ASSERT_EQ(rcCopyList(&oEmptyCopy, oEmpty), 0);
  EXPECT_EQ(oEmptyCopy->oHead, nullptr);
  vList(&oEmptyCopy);
  vList(&oEmpty);
}

// A group is a run of neighbouring rows the skip test lets through, and a pass takes one group.
// For A A B A one pass stops at B, while no limit goes on to the last A, whose index starts at 0
// again. The actions marked < and > run once around the whole walk, not per group; if no row
// qualifies, the not-found action runs instead of both. A row whose action fails stays linked even
// with bUnlink set.
TEST_F(ListTest, GroupWalk) {
  struct {
    const char* szName;
    std::vector<std::string> keys;
    std::string sWant;  // "" hands every row over (no skip test)
    uint32_t bUnlink;
    uint32_t iIters;
    char cFailAt;
    rc_t rc;
    const char* szLog;
    const char* szAfter;  // list content afterwards
  } cases[] = {
      {"one pass visits the first group", {"A", "A", "B", "A"}, "A", 0, 1, 0, 0,
       "< A.0@0 A.1@1 >", "A.0 A.1 B.2 A.3 "},
      {"one pass with unlink consumes it", {"A", "A", "B", "A"}, "A", 1, 1, 0, 0,
       "< A.0@0 A.1@1 >", "B.2 A.3 "},
      {"no limit: every group, index per group", {"A", "A", "B", "A"}, "A", 0, kNoIterLimit, 0, 0,
       "< A.0@0 A.1@1 A.3@0 >", "A.0 A.1 B.2 A.3 "},
      {"no limit with unlink", {"A", "B", "A", "A", "C"}, "A", 1, kNoIterLimit, 0, 0,
       "< A.0@0 A.2@0 A.3@1 >", "B.1 C.4 "},
      {"group in the middle", {"A", "B", "B", "C"}, "B", 1, 1, 0, 0, "< B.1@0 B.2@1 >",
       "A.0 C.3 "},
      {"group at the end", {"A", "C", "C"}, "C", 1, 1, 0, 0, "< C.1@0 C.2@1 >", "A.0 "},
      {"two passes", {"A", "B", "A", "B", "A"}, "A", 0, 2, 0, 0, "< A.0@0 A.2@0 >",
       "A.0 B.1 A.2 B.3 A.4 "},
      {"every node skipped", {"A", "B"}, "Z", 1, kNoIterLimit, 0, 0, "!", "A.0 B.1 "},
      {"empty list", {}, "A", 0, 1, 0, 0, "!", ""},
      {"no skip test: one group of all", {"A", "B"}, "", 1, 1, 0, 0, "< A.0@0 B.1@1 >", ""},
      {"row action fails", {"A", "A"}, "A", 1, 1, 'r', 7, "< A.0@0 ", "A.0 A.1 "},
      {"pre action fails", {"A"}, "A", 0, 1, '<', 6, "< ", "A.0 "},
      {"post action fails", {"A"}, "A", 0, 1, '>', 18, "< A.0@0 >", "A.0 "},
      {"not-found action fails", {"A"}, "B", 0, 1, '!', 19, "!", "A.0 "},
  };
  for (auto& c : cases) {
    vMake(c.keys);
    tCtx ctx;
    ctx.sWant = c.sWant;
    ctx.cFailAt = c.cFailAt;
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcForEachExList(oList, &ctx, c.bUnlink, c.iIters, c.sWant.empty() ? nullptr : bSkipOther,
                              rcRow, rcPre, rcPost, rcNotFound),
              c.rc)
        << c.szName;
    EXPECT_EQ(ctx.sLog, c.szLog) << c.szName;
    EXPECT_EQ(sContent(oList), c.szAfter) << c.szName;
    std::string s = cap.sText();
    if (c.rc != 0) {
      EXPECT_NE(s.find("関数 rcForEachExList() が異常終了しました。(qmLibs/cList.cpp-"),
                std::string::npos)
          << s;
    } else {
      EXPECT_EQ(s, "") << c.szName;
    }
  }
}

// A walk without a pass limit stops when no node remains: the skip test is
// asked about each node once per pass, never 2^32 times.
int bCountingSkip(void* oCtx, const void* rRow) {
  static_cast<tCtx*>(oCtx)->iCalls++;
  return 0;
}
rc_t rcNothing(void*, void*, uint32_t) { return 0; }

TEST_F(ListTest, UnlimitedWalkEndsWithTheList) {
  vMake({"A", "B"});
  tCtx ctx;
  ASSERT_EQ(rcForEachExList(oList, &ctx, 1, kNoIterLimit, bCountingSkip, rcNothing, nullptr,
                            nullptr, nullptr),
            0);
  EXPECT_EQ(ctx.iCalls, 2u);
  EXPECT_EQ(oList->oHead, nullptr);
  uint32_t iCount = 99;
  vDelKeyFromList(oList, &ctx, kNoIterLimit, [](void*, const void*) { return 0; }, &iCount);
  EXPECT_EQ(iCount, 0u);
}

int iKeyIsWant(void* oCtx, const void* rRow) {
  // Works like a comparison function, whatever its name suggests: 0 means the row has the wanted
  // key and is removed, 1 means it stays.
  return static_cast<tCtx*>(oCtx)->sWant != static_cast<const tRow*>(rRow)->szKey;
}

// The limit counts groups, not rows: in A B B C B, one pass removes the two neighbouring Bs and
// leaves B.4, with a count of 2, while no limit removes three. The cases that start with B also
// cover the removal of the head node.
TEST_F(ListTest, KeyRemoval) {
  struct {
    std::vector<std::string> keys;
    const char* szWant;
    uint32_t iIters;
    uint32_t iCount;
    const char* szAfter;
  } cases[] = {
      {{"A", "B", "B", "C", "B"}, "B", kNoIterLimit, 3, "A.0 C.3 "},
      {{"A", "B", "B", "C", "B"}, "B", 1, 2, "A.0 C.3 B.4 "},
      {{"B", "B", "A"}, "B", 1, 2, "A.2 "},
      {{"A", "C"}, "B", kNoIterLimit, 0, "A.0 C.1 "},
      {{"B", "B"}, "B", kNoIterLimit, 2, ""},
      {{}, "B", kNoIterLimit, 0, ""},
  };
  for (auto& c : cases) {
    vMake(c.keys);
    tCtx ctx;
    ctx.sWant = c.szWant;
    uint32_t iCount = 99;
    vDelKeyFromList(oList, &ctx, c.iIters, iKeyIsWant, &iCount);
    EXPECT_EQ(iCount, c.iCount) << c.szAfter;
    EXPECT_EQ(sContent(oList), c.szAfter);
  }
  vMake({"A", "B"});
  tCtx ctx;
  ctx.sWant = "A";
  vDelKeyFromList(oList, &ctx, kNoIterLimit, iKeyIsWant);  // count is optional
  EXPECT_EQ(sContent(oList), "B.1 ");
}

// Side-by-side walk: both lists hold rows whose key is a number text.
int iCmpKeys(const void* a, const void* b) {
  // The keys compare as text, which agrees with the number order only while they have one digit:
  // 10 would come before 2. The walk needs both lists sorted by this comparison.
  return strcmp(static_cast<const tRow*>(a)->szKey, static_cast<const tRow*>(b)->szKey);
}
rc_t rcSide(void* oCtx, void* rRow, uint32_t iPos) {
  auto* c = static_cast<tCtx*>(oCtx);
  c->sLog += std::string(static_cast<const tRow*>(rRow)->szKey) + "@" + std::to_string(iPos) + " ";
  return c->cFailAt == 'r' && c->sWant == static_cast<const tRow*>(rRow)->szKey ? 7 : 0;
}

// Rows without an equal partner go to the action of their side, with their position in their own
// list. For 1 2 4 against 2 3 the left gets 1@0, then the pair of 2s is passed over, the right
// gets 3@1 and the left 4@2. A post action runs for a side that has rows, even if none was handed
// over, and not for an empty list; the left one comes first, so its failure keeps the right one
// from running.
TEST_F(ListTest, SideBySideWalk) {
  struct {
    std::vector<std::string> lhs, rhs;
    char cFailLhs;  // 'r' fails the left action at key "4", '>' the left post action
    rc_t rc;
    const char* szLhsLog;
    const char* szRhsLog;
  } cases[] = {
      {{"1", "2", "4"}, {"2", "3"}, 0, 0, "1@0 4@2 >", "3@1 >"},
      {{}, {"2", "3"}, 0, 0, "", "2@0 3@1 >"},
      {{"1"}, {}, 0, 0, "1@0 >", ""},
      {{"1", "2"}, {"1", "2"}, 0, 0, ">", ">"},  // equal rows: only the post actions
      {{}, {}, 0, 0, "", ""},
      {{"1", "4", "5"}, {"3"}, 'r', 7, "1@0 4@1 ", "3@0 "},
      {{"1"}, {"2"}, '>', 18, "1@0 >", "2@0 "},
  };
  for (auto& c : cases) {
    cVector* oLv = nullptr;
    cList* oL = nullptr;
    vMake(c.lhs);
    // vMake works on the fixture's members and releases what they hold. Swapping the left side out
    // into locals leaves null there, so the second vMake builds the right side without destroying
    // the left.
    std::swap(oLv, oVec);
    std::swap(oL, oList);
    vMake(c.rhs);
    tCtx lctx, rctx;
    lctx.cFailAt = c.cFailLhs;
    lctx.sWant = "4";
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcMargeCtxList(oL, oList, &lctx, &rctx, iCmpKeys, rcSide, rcSide, rcPost, rcPost), c.rc);
    EXPECT_EQ(lctx.sLog, c.szLhsLog);
    EXPECT_EQ(rctx.sLog, c.szRhsLog);
    if (c.rc != 0) {
      EXPECT_NE(cap.sText().find("関数 rcMargeCtxList() が異常終了しました。"), std::string::npos);
    }
    vList(&oL);
    vVector(&oLv);
  }
}

// The result is the start of the first match plus the pattern length: in "a --- b" the pattern --
// starts at 2 and gives 4, not 5 for the later overlapping one. -1 means no match, and an empty
// pattern gives 0.
TEST(FindSubStr, BoyerMoore) {
  struct {
    std::string sPtn, sText;
    int iResult;
  } cases[] = {
      {"*/", "abcde*/xyz", 7},        // starts at 5: the offset just past it
      {"*/", "abcdefgh", -1},
      {"select", "sel", -1},          // pattern longer than the text
      {"select", "  select * from t", 8},
      {"SELECT", "select", -1},       // bytes, not letters
      {"--", "a - b -- c", 8},
      {"/*", "/*", 2},
      {"x", "", -1},
      {"\x80\xff", "ab\x80\xfe\x80\xff", 6},  // high bytes are bytes like any other
      {"\xe3\x81\x82", "x\xe3\x81\x82y", 4},
      {"abab", "xxababab", 6},        // patterns with a border too
      {"--", "a --- b", 4},
      {"", "abc", 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(iFindSubStr(c.sPtn.data(), static_cast<int>(c.sPtn.size()), c.sText.data(),
                          static_cast<int>(c.sText.size())),
              c.iResult)
        << c.sPtn << " in " << c.sText;
  }
  // Agrees with a plain search on many texts.
  const char* aszPtn[] = {"from", "where", "ab", "q", "aa", "abcab", "zz"};
  std::string sText;
  for (int i = 0; i < 300; i++) sText += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  // Neighbouring letters of the generated part are 7 or 8 places apart in the alphabet, so from
  // and where cannot occur there; the tail supplies them once.
  sText += "fromwhereaabcabzz";
  for (const char* szPtn : aszPtn) {
    // Cutting 17 more bytes off the front each time moves the match to other offsets, and the last
    // text, which starts at 306 of 317, no longer contains from or where, so -1 is checked too.
    for (size_t iStart = 0; iStart < sText.size(); iStart += 17) {
      std::string s = sText.substr(iStart);
      size_t iAt = s.find(szPtn);
      int iWant = iAt == std::string::npos ? -1 : static_cast<int>(iAt + strlen(szPtn));
      EXPECT_EQ(iFindSubStr(szPtn, static_cast<int>(strlen(szPtn)), s.data(), static_cast<int>(s.size())),
                iWant)
          << szPtn << " from " << iStart;
    }
  }
}

}  // namespace cListTest
