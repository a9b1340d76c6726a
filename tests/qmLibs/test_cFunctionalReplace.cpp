// Functional replace: the matching comparison, pattern pairs looked up by
// bisection, fields and references, the unmatched tail kept, and the limits
// of widths, fields, references and the caller's buffer.
#include "qmLibs/cFunctionalReplace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qmLibs/cVector.h"
#include "qmLibs/qmBase.h"
#include "qmTestKit.h"

namespace {

const char kDateSrc[] =
    "TO_DATE(' %4s-%2s-%2s 00:00:00', 'S%4s-%2s-%2s HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";
const char kDateDst[] = "to_date('{0}-{1}-{2}','{3}-{4}-{5}')";

TEST(FunctionalPattern, MatchingComparison) {
  struct {
    const char* szValue;
    const char* szPattern;
    int iSign;
  } cases[] = {
      {"", "ABC", 0},           // an empty value agrees with every pattern
      {"ABC", "ABC", 0},
      {"ABCD", "ABC", 0},       // the value goes on beyond the pattern
      {"AB", "ABC", 0},         // the value is a beginning of the pattern
      {"ABD", "ABC", 1},
      {"ABB", "ABC", -1},
      {"X12Y", "X%2sY", 0},     // a field skips its bytes
      {"X12Z", "X%2sY", 1},
      {"X1", "X%2sY", 0},
      {"\xE3\x81\x82", "A", 1}, // bytes compare as unsigned values
      {"50%", "50%", 0},        // a percent sign without width and s is a literal
      {"5%s", "5%s", 0},
  };
  for (auto& c : cases) {
    int r = iCmpFunctionalPattern(c.szValue, c.szPattern);
    EXPECT_EQ((r > 0) - (r < 0), c.iSign) << c.szValue << " ~ " << c.szPattern;
  }
}

class FunctionalReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rcFunctionalReplace(&oRep), 0);
    // Added out of order: the sort makes bisection work.
    const char* aPairs[][2] = {{"NULL", "null"},       {kDateSrc, kDateDst},
                               {"MAXVALUE", "maxvalue"}, {"DEFAULT", "default"},
                               {"X%3sY", "LIT"},       {"A%2s", "{0}{0}{0}{0}"},
                               {"W%30s", "{0}"},       {"R%1s", "{40}"},
                               {"Q%2s%3s", "<{1}|{0}>"}};
    for (auto& p : aPairs) ASSERT_EQ(rcAddFunctionalReplaceCtx(oRep, p[0], p[1]), 0);
    vSortFunctionalReplace(oRep);
  }
  void TearDown() override { vFunctionalReplace(&oRep); }
  cFunctionalReplace* oRep = nullptr;
};

TEST_F(FunctionalReplaceTest, PairsAreSortedBySourcePattern) {
  std::vector<std::string> rows;
  for (uint32_t i = 0; i < iNumRowsVector(oRep->oPatterns); i++) {
    rows.push_back(static_cast<tFunctionalPattern*>(lpGetRowVector(oRep->oPatterns, i))->szSrc);
  }
  std::vector<std::string> sorted = rows;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(rows, sorted);
  EXPECT_EQ(rows.size(), 9u);
}

TEST_F(FunctionalReplaceTest, Conversions) {
  struct {
    std::string sValue;
    size_t iCap;
    rc_t rc;
    std::string sResult;
    std::string sMessage;
  } cases[] = {
      {"TO_DATE(' 2019-03-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')", 200, 0,
       "to_date('2019-03-01','YYYY-MM-DD')", ""},
      {"MAXVALUE", 100, 0, "maxvalue", ""},
      {"MAXVALUE, MAXVALUE", 100, 0, "maxvalue, MAXVALUE", ""},  // the tail is kept
      {"DEFAULT", 100, 0, "default", ""},
      {"NULL", 100, 0, "null", ""},
      {"100", 100, 0, "100", ""},                                // no pattern: unchanged
      {"'ABC'", 100, 0, "'ABC'", ""},
      {"", 100, 0, "", ""},                                      // empty: unchanged
      {"XabcY", 100, 0, "LIT", ""},                              // no references: the literal
      {"XabcY tail", 100, 0, "LIT tail", ""},
      {"Qabcde", 100, 0, "<cde|ab>", ""},
      {"Qa", 100, 0, "<|a>", ""},                                // the value ran out
      {"Azz", 20, 0, "zzzzzzzz", ""},
      {"Azz", 9, 0, "zzzzzzzz", ""},                             // exactly fits with its terminator
      {"Azz", 8, 26, "Azz", "Error - バッファ領域のオーバー・ランが発生しました。上限バイト数：7\n"},
      {"Wxxx", 100, 50, "Wxxx", "有効範囲[0-29]外の配列添え字が指定されました。指定された値：30\n"},
      {"Rx", 100, 50, "Rx", "有効範囲[0-39]外の配列添え字が指定されました。指定された値：40\n"},
  };
  for (auto& c : cases) {
    std::vector<char> buf(c.iCap, '\x7f');
    memcpy(buf.data(), c.sValue.c_str(), c.sValue.size() + 1);
    uint32_t iLen = static_cast<uint32_t>(c.sValue.size());
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcConvertStringFormat(oRep, buf.data(), buf.size(), &iLen), c.rc) << c.sValue;
    EXPECT_EQ(std::string(buf.data()), c.sResult) << c.sValue;
    EXPECT_EQ(iLen, c.rc == 0 ? c.sResult.size() : c.sValue.size()) << c.sValue;
    std::string s = cap.sText();
    if (c.rc != 0) {
      EXPECT_NE(s.find(c.sMessage), std::string::npos) << s;
      EXPECT_NE(s.find("関数 rcConvertStringFormat() が異常終了しました。(qmLibs/cFunctionalReplace.cpp-"),
                std::string::npos)
          << s;
    } else {
      EXPECT_EQ(s, "") << c.sValue;
      // Bytes of the old length beyond the new one are cleared.
      for (size_t i = c.sResult.size(); i <= c.sValue.size(); i++) EXPECT_EQ(buf[i], '\0') << c.sValue;
    }
  }
}

TEST_F(FunctionalReplaceTest, LengthArgument) {
  // With a length the value is taken over that many bytes only.
  char sz[32] = "MAXVALUEjunk";
  uint32_t iLen = 8;
  ASSERT_EQ(rcConvertStringFormat(oRep, sz, sizeof sz, &iLen), 0);
  EXPECT_STREQ(sz, "maxvalue");
  EXPECT_EQ(iLen, 8u);
  // Without one, up to the terminator.
  char sz2[32] = "NULL";
  ASSERT_EQ(rcConvertStringFormat(oRep, sz2, sizeof sz2), 0);
  EXPECT_STREQ(sz2, "null");
  EXPECT_STREQ(oRep->aszFields[0], "");
}

TEST(FunctionalPattern, WholeMatch) {
  struct {
    const char* szValue;
    const char* szPattern;
    bool bWhole;
  } cases[] = {
      {"MAXVALUE", "MAXVALUE", true},
      {"MAXVALUE, MAXVALUE", "MAXVALUE", false},  // more than the pattern
      {"MAXVAL", "MAXVALUE", false},              // less than the pattern
      {"", "MAXVALUE", false},
      {"X12Y", "X%2sY", true},
      {"X1Y", "X%2sY", false},                    // a field not wholly present
      {"X123Y", "X%2sY", false},
      {"NULLS", "NULL", false},
  };
  for (auto& c : cases)
    EXPECT_EQ(bMatchesFunctionalPattern(c.szValue, strlen(c.szValue), c.szPattern), c.bWhole)
        << c.szValue << " ~ " << c.szPattern;
}

// Bounds of several columns keep every item: an item is rewritten only when
// a pattern describes it whole, each top-level item on its own.
TEST_F(FunctionalReplaceTest, ItemByItem) {
  const std::string sDate = "TO_DATE(' 2019-03-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";
  const std::string sTimed = "TO_DATE(' 2019-03-01 12:30:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";
  struct {
    std::string sValue, sResult;
  } cases[] = {
      {"MAXVALUE, MAXVALUE", "maxvalue, maxvalue"},
      {sDate + ", 100", "to_date('2019-03-01','YYYY-MM-DD'), 100"},
      {"100, " + sDate, "100, to_date('2019-03-01','YYYY-MM-DD')"},
      {"NULL, 'A'", "null, 'A'"},
      {"'A', NULL", "'A', null"},
      {"DEFAULT", "default"},
      {sDate, "to_date('2019-03-01','YYYY-MM-DD')"},
      {sTimed, sTimed},                          // no pattern describes it: kept
      {"NULLS", "NULLS"},                        // a prefix match is no match
      {"MAX", "MAX"},                            // nor is a beginning of a pattern
      {"'MAXVALUE', 'NULL'", "'MAXVALUE', 'NULL'"},  // literals stay literals
      {"'a,b', NULL", "'a,b', null"},            // a comma in quotes does not cut
      {"'it''s', NULL", "'it''s', null"},
      {"f(1, 2), MAXVALUE", "f(1, 2), maxvalue"},  // nor one in parentheses
      {"  MAXVALUE ,MAXVALUE  ", "  maxvalue ,maxvalue  "},  // blanks kept in place
      {"XabcY", "LIT"},
      {"XabcY tail", "XabcY tail"},
      {"Qab", "Qab"},                            // a field not wholly present
      {"Qabcde", "<cde|ab>"},
      {"Azz, Ayy", "zzzzzzzz, yyyyyyyy"},        // items may grow
      {"", ""},
      {",", ","},
      {"MAXVALUE,", "maxvalue,"},
  };
  for (auto& c : cases) {
    char* sz = nullptr;
    uint32_t iLen = 12345;
    qmtest::tCaptureStream cap(gOut);
    ASSERT_EQ(rcConvertItems(oRep, c.sValue.c_str(), static_cast<uint32_t>(c.sValue.size()), &sz, &iLen), 0)
        << c.sValue;
    ASSERT_NE(sz, nullptr);
    EXPECT_EQ(std::string(sz), c.sResult) << c.sValue;
    EXPECT_EQ(iLen, c.sResult.size()) << c.sValue;
    EXPECT_EQ(cap.sText(), "");
    free(sz);
  }
  // A failing pair leaves no text behind.
  char* sz = nullptr;
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcConvertItems(oRep, "1, Wabcdefghijklmnopqrstuvwxyz0123", 34, &sz, nullptr), 50);
  EXPECT_EQ(sz, nullptr);
  EXPECT_NE(cap.sText().find("有効範囲[0-29]外の配列添え字が指定されました。指定された値：30\n"), std::string::npos);
  EXPECT_NE(cap.sText().find("関数 rcConvertItems() が異常終了しました。"), std::string::npos);
}

TEST(FunctionalReplace, FieldLimits) {
  cFunctionalReplace* oRep = nullptr;
  ASSERT_EQ(rcFunctionalReplace(&oRep), 0);
  std::string sSrc40 = "F", sSrc41 = "G", sValue40 = "F", sValue41 = "G";
  for (int i = 0; i < 40; i++) {
    sSrc40 += "%1s";
    sValue40 += static_cast<char>('a' + i % 26);
  }
  sSrc41 = "G" + sSrc40.substr(1) + "%1s";
  sValue41 = "G" + sValue40.substr(1) + "z";
  ASSERT_EQ(rcAddFunctionalReplaceCtx(oRep, sSrc40.c_str(), "{39}{0}"), 0);
  ASSERT_EQ(rcAddFunctionalReplaceCtx(oRep, sSrc41.c_str(), "{0}"), 0);
  vSortFunctionalReplace(oRep);
  char sz[64];
  snprintf(sz, sizeof sz, "%s", sValue40.c_str());
  ASSERT_EQ(rcConvertStringFormat(oRep, sz, sizeof sz), 0);
  EXPECT_STREQ(sz, "na");  // field 39 is the 40th character: 'a' + 39 % 26
  snprintf(sz, sizeof sz, "%s", sValue41.c_str());
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcConvertStringFormat(oRep, sz, sizeof sz), 50);
    EXPECT_NE(cap.sText().find("有効範囲[0-39]外の配列添え字が指定されました。指定された値：40\n"), std::string::npos);
    EXPECT_EQ(std::string(sz), sValue41);
  }
  // Patterns longer than their fields are refused.
  {
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcAddFunctionalReplaceCtx(oRep, std::string(300, 's').c_str(), "d"), 26);
    EXPECT_NE(cap.sText().find("上限バイト数：299\n"), std::string::npos);
    EXPECT_EQ(rcAddFunctionalReplaceCtx(oRep, "s", std::string(100, 'd').c_str()), 26);
    EXPECT_NE(cap.sText().find("上限バイト数：99\n"), std::string::npos);
  }
  EXPECT_EQ(rcAddFunctionalReplaceCtx(oRep, std::string(299, 's').c_str(), std::string(99, 'd').c_str()), 0);
  EXPECT_EQ(iNumRowsVector(oRep->oPatterns), 3u);
  vFunctionalReplace(&oRep);
  EXPECT_EQ(oRep, nullptr);
}

}  // namespace
