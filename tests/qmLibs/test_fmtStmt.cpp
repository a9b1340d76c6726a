// The SQL formatter's interface: refusals with their codes and messages
// (23, 24, 26), statement text printed as data, the STMTORGFNM copy, the
// SQLFMT guard (iFindStmtRange), comment measuring (rcSkipCmt), chunk
// joining (rcJoinStmtChunk), and a large generated package body.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"

namespace fmtStmtTest {

tStmtStyle rStmtStyle() {
  tStmtStyle r{};
  strcpy(r.szIndent, "  ");
  r.iMaxCommas = 14;
  r.iMaxWidth = 50;
  return r;
}

struct tRun {
  rc_t rc;
  std::string sText;  // the formatted text
  std::string sOut;   // what was printed
};

tRun rRun(const std::string& sIn, tStmtStyle rStyle = rStmtStyle()) {
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  char* sz = nullptr;
  rc_t rc = rcFmtStmt(sIn.c_str(), &sz, &rStyle);
  tRun r{rc, sz != nullptr ? sz : "", oCap.sStop()};
  if (rc != kRcOk) {
    EXPECT_EQ(sz, nullptr) << sIn;
  }
  free(sz);
  return r;
}

bool bHas(const std::string& s, const std::string& sPart) { return s.find(sPart) != std::string::npos; }

const char kAbendFmt[] = "関数 rcFmtStmt() が異常終了しました。(qmLibs/rcFmtStmt.cpp-";

TEST(FmtStmt, RefusalsWithTheirCodesAndMessages) {
  struct {
    const char* szIn;
    rc_t rc;
    const char* szMessage;
    const char* szDumpAfter;  // the dump from the failing position, or null
  } cases[] = {
      {"select a) from t", kRcUnterminated,
       "Error - 対応する開き括弧がありません。iIdt = -1, iOrgIdt = 0\n", "後方 9 バイト：\n) from t\n\n"},
      {"  select a) from t", kRcUnterminated,
       "Error - 対応する開き括弧がありません。iIdt = 0, iOrgIdt = 1\n", ") from t\n"},
      {"begin null;", kRcUnterminated, "Error - 対応する閉じ括弧がありません。iIdt = 1, iOrgIdt = 0\n",
       nullptr},
      {"select (a from t", kRcOverrun, "関数に渡されたバッファ領域の先端部：\n(a from t\n\n",
       "後方 10 バイト：\n(a from t\n\n"},
      {"select 'abc from t", kRcOverrun, "Error - バッファ領域のオーバー・ランが発生しました。\n",
       "後方 12 バイト：\n'abc from t\n\n"},
      {"select \"abc from t", kRcOverrun, "Error - バッファ領域のオーバー・ランが発生しました。\n",
       "\"abc from t\n"},
      {"select q'[abc] from t", kRcOverrun, "Error - バッファ領域のオーバー・ランが発生しました。\n",
       "q'[abc] from t\n"},
      {"select a /* x from t", kRcOverrun, "Error - バッファ領域のオーバー・ランが発生しました。\n",
       "後方 12 バイト：\n/* x from t\n\n"},
  };
  for (const auto& c : cases) {
    tRun r = rRun(c.szIn);
    EXPECT_EQ(r.rc, c.rc) << c.szIn;
    EXPECT_TRUE(bHas(r.sOut, c.szMessage)) << c.szIn << "\n" << r.sOut;
    EXPECT_TRUE(bHas(r.sOut, kAbendFmt)) << c.szIn;
    if (c.szDumpAfter != nullptr) {
      EXPECT_TRUE(bHas(r.sOut, "ssSrc の前方 ")) << c.szIn;
      EXPECT_TRUE(bHas(r.sOut, c.szDumpAfter)) << c.szIn << "\n" << r.sOut;
    }
  }
}

TEST(FmtStmt, DumpShowsBothSidesOfTheFailure) {
  tRun r = rRun("select a, b from t where x = 'never closed");
  EXPECT_EQ(r.rc, kRcOverrun);
  EXPECT_TRUE(bHas(r.sOut, "ssSrc の前方 29 バイトから後方 14 バイトまでをダンプします。\n"
                           "前方 29 バイト：\nselect a, b from t where x = \n"
                           "後方 14 バイト：\n'never closed\n\n"))
      << r.sOut;
}

TEST(FmtStmt, DumpKeepsMultiByteCharactersWhole) {
  // 137 bytes precede the failing quote; the 128 before it would begin
  // inside a character, so the dump begins at the next one: 127 bytes
  std::string sIn = "select ";
  for (int k = 0; k < 43; k++) sIn += "語";
  sIn += " 'open";
  tRun r = rRun(sIn);
  EXPECT_EQ(r.rc, kRcOverrun);
  EXPECT_TRUE(bHas(r.sOut, "前方 127 バイト：\n")) << r.sOut;
}

TEST(FmtStmt, StatementTextIsPrintedAsData) {
  // conversion specifications in a failing statement are printed, not run
  tRun r = rRun("select x from t where (a = '%s%n%99999999d%x'");
  EXPECT_EQ(r.rc, kRcOverrun);
  EXPECT_TRUE(bHas(r.sOut, "関数に渡されたバッファ領域の先端部：\n(a = '%s%n%99999999d%x'\n")) << r.sOut;
  EXPECT_TRUE(bHas(r.sOut, "後方 24 バイト：\n(a = '%s%n%99999999d%x'\n")) << r.sOut;

  r = rRun("select '%s%n' from t) where 1 = 1");
  EXPECT_EQ(r.rc, kRcUnterminated);
  EXPECT_TRUE(bHas(r.sOut, "前方 20 バイト：\nselect '%s%n' from t\n")) << r.sOut;
}

TEST(FmtStmt, NoStatementIsEverCutOrChangedBeyondWhiteSpace) {
  // Only white space changes: the text without white space stays the same,
  // and so does every literal, byte for byte.
  const char* szIn[] = {
      "select 'a  b\n c' x, \"q  \"\"r\" from t where c = 'x--y/*z*/'",
      "begin p('a;b'); x := 'end;'; end;",
      "select q'{it's (not) a group}' from t where a in (1,2)",
      "select 'when else end' from t where x = case when y = 'end ' then 1 else 2 end",
      "create procedure p is begin x := 'is null'; end;",
      "select '日本 語' 名 from t -- 終わり;",
      // q-quoted literals after a unit word, and right after a digit.
      "select function q'[it's  ok]' from dual",
      "select function q''  '' from dual",
      "select function q''  ''",
      "0select function q''  ''",
      "select procedure nq'<a  'b'  c>' from dual",
  };
  for (const char* sz : szIn) {
    tRun r = rRun(sz);
    ASSERT_EQ(r.rc, kRcOk) << sz << "\n" << r.sOut;
    auto sNonWs = [](const std::string& s) {
      std::string t;
      for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
      }
      return t;
    };
    EXPECT_EQ(sNonWs(r.sText), sNonWs(sz)) << sz;
    for (const char* szLit : {"'a  b\n c'", "\"q  \"\"r\"", "'x--y/*z*/'", "'a;b'", "'end;'",
                              "q'{it's (not) a group}'", "'when else end'", "'end '", "'is null'",
                              "'日本 語'", "q'[it's  ok]'", "q''  ''", "nq'<a  'b'  c>'"}) {
      if (bHas(sz, szLit)) {
        EXPECT_TRUE(bHas(r.sText, szLit)) << sz << " lost " << szLit;
      }
    }
  }
}

TEST(FmtStmt, EmptyAndBlankTexts) {
  tRun r = rRun("");
  EXPECT_EQ(r.rc, kRcOk);
  EXPECT_EQ(r.sText, "");
  r = rRun(" \t\r\n  \n");
  EXPECT_EQ(r.rc, kRcOk);
  EXPECT_EQ(r.sText, "");
}

TEST(FmtStmt, JoinsChunksFirstWhenAsked) {
  tStmtStyle rStyle = rStmtStyle();
  rStyle.iJoinLen = 80;
  tRun r = rRun("select a \nfrom t", rStyle);
  EXPECT_EQ(r.rc, kRcOk);
  EXPECT_EQ(r.sText, "select a\nfrom t\n");
}

class FmtStmtOrgFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_szCwd, sizeof m_szCwd), nullptr);
    ASSERT_EQ(chdir(m_oDir.sPath().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(m_szCwd), 0); }
  qmtest::tScratch m_oDir;
  char m_szCwd[4096];
};

TEST_F(FmtStmtOrgFile, KeptOnlyAfterAFailedFormatting) {
  qmtest::tEnvVar oName("STMTORGFNM", "stmt_org.sql");
  tRun r = rRun("select a from t");
  EXPECT_EQ(r.rc, kRcOk);
  EXPECT_FALSE(qmtest::FileExists(m_oDir.sFile("stmt_org.sql")));

  r = rRun("select (a from t");
  EXPECT_EQ(r.rc, kRcOverrun);
  EXPECT_EQ(qmtest::readFile(m_oDir.sFile("stmt_org.sql")), "select (a from t");
}

TEST_F(FmtStmtOrgFile, AnOverLongNameIsRefusedBeforeFormatting) {
  qmtest::tEnvVar oName("STMTORGFNM", std::string(300, 'n'));
  tRun r = rRun("select a from t");
  EXPECT_EQ(r.rc, kRcLongFileName);
  EXPECT_TRUE(bHas(r.sOut, kAbendFmt)) << r.sOut;
}

TEST(FmtStmt, FindStmtRange) {
  struct {
    const char* szStmt;
    const char* szFrom;
    const char* szTo;
    int iResult;
  } cases[] = {
      {"begin null; end; ", "begin", "end;", 0},
      {"begin\nnull;\nend;\n", "begin", "end;", 2},
      {"BEGIN null; END;\n", "begin", "end;", 0},          // without regard to case
      {"begin null; end;", "begin", "end;", -1},           // "end;" ends the text
      {"-- begin\n/* end; */ begin x; end; ", "begin", "end;", 0},
      {"select 'begin\nend;' from t ", "begin", "end;", -1},  // inside a literal
      {"x := 1; end; begin y; ", "begin", "end;", -1},        // "end;" before "begin"
      {"begin", "begin", "end;", -1},                          // text ends after it
      {"", "begin", "end;", -1},
      {"begin /* open", "begin", "end;", -1},
      {"select a\nfrom t", "select", "from", 1},
      {"select a from t", "select", "from", 0},
      {"select '\n' a from t", "select", "from", 0},  // the line feed is in a literal
  };
  for (const auto& c : cases) {
    EXPECT_EQ(iFindStmtRange(c.szStmt, c.szFrom, c.szTo), c.iResult) << c.szStmt;
  }
  EXPECT_EQ(iFindStmtRange(nullptr, "begin", "end;"), -1);
}

TEST(FmtStmt, SqlFmtGuard) {
  EXPECT_TRUE(bStmtFmtWanted(0x1000, kSqlFmtSource, "procedure p is begin null; end; "));
  EXPECT_FALSE(bStmtFmtWanted(0x2000, kSqlFmtSource, "procedure p is begin null; end; "));
  EXPECT_FALSE(bStmtFmtWanted(0x1000, kSqlFmtSource, "procedure p is\nbegin\nnull;\nend;\n"));
  EXPECT_TRUE(bStmtFmtWanted(0x2000, kSqlFmtTrigger, "begin :new.a := 1; end; "));
  EXPECT_TRUE(bStmtFmtWanted(0xF000, kSqlFmtView, "select a from t"));
  EXPECT_FALSE(bStmtFmtWanted(0xF000, kSqlFmtView, "select a\nfrom t"));
  EXPECT_TRUE(bStmtFmtWanted(0x8000, kSqlFmtMView, "SELECT a FROM t"));
  EXPECT_FALSE(bStmtFmtWanted(0x4000, kSqlFmtMView, "select a from t"));
}

TEST(FmtStmt, SkipComment) {
  struct {
    const char* sz;
    rc_t rc;
    size_t iLen;
  } cases[] = {
      {"-- x\nrest", kRcOk, 5},
      {"/* a */b", kRcOk, 7},
      {"/* 日本\n語 */x", kRcOk, 16},
      {"-- to the end", kRcOk, 13},  // the end of the text ends a line comment
      {"/* open", kRcOverrun, 0},
      {"/ * no", kRcNotComment, 0},
      {"x", kRcNotComment, 0},
  };
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  for (const auto& c : cases) {
    size_t iLen = 0;
    EXPECT_EQ(rcSkipCmt(c.sz, c.sz + strlen(c.sz), &iLen), c.rc) << c.sz;
    EXPECT_EQ(iLen, c.iLen) << c.sz;
  }
  std::string sOut = oCap.sStop();
  EXPECT_TRUE(bHas(sOut, "Error - コメント開始の文字列ではありません。\n関数 rcSkipCmt() が異常終了しました。"));
  EXPECT_TRUE(bHas(sOut, "Error - バッファ領域のオーバー・ランが発生しました。\n関数 rcSkipCmt() が異常終了しました。"));
}

TEST(FmtStmt, JoinStmtChunk) {
  struct {
    const char* szIn;
    int32_t iJoinLen;
    rc_t rc;
    const char* szOut;
  } cases[] = {
      {"ab\ncd\n\nef", 0, kRcOk, "abcdef"},
      {"a -- c\nb\nc", 0, kRcOk, "a -- c\nbc"},           // a line comment keeps its line feed
      {"/* x\ny */\nz", 0, kRcOk, "/* x\ny */z"},         // so does a block comment
      {"'a\nb'\nc", 0, kRcOk, "'a\nb'c"},                 // and a literal
      {"xあ\n\nb", 10, kRcOk, "xあ__b"},                  // short chunk ending in a wide character
      {"xあ\n\nb", 4, kRcOk, "xあb"},                     // not shorter than iJoinLen
      {"xa\n\nb", 10, kRcOk, "xab"},                      // not a wide character
      {"xあ\n\n\nb", 10, kRcOk, "xあb"},                  // three line feeds
      {"xあ\n\n", 10, kRcOk, "xあ"},                      // nothing after them
      {"'open\nx", 0, kRcOverrun, nullptr},
      {"/* open\nx", 0, kRcOverrun, nullptr},
  };
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  for (const auto& c : cases) {
    char* sz = strdup(c.szIn);
    EXPECT_EQ(rcJoinStmtChunk(&sz, c.iJoinLen), c.rc) << c.szIn;
    if (c.szOut != nullptr) {
      EXPECT_STREQ(sz, c.szOut) << c.szIn;
    }
    if (c.szOut == nullptr) {
      EXPECT_STREQ(sz, c.szIn) << "left as it was";
    }
    free(sz);
  }
}

// A generated package body: every unit formats, and nothing but white space
// changes.
TEST(FmtStmt, LargePackageBody) {
  std::string s = "create or replace package body big is\n";
  for (int k = 0; k < 400; k++) {
    std::string n = std::to_string(k);
    s += "  procedure p" + n + "(a in number, b in varchar2) is v number := 0; begin\n"
         "    select count(*) into v from t" + n + " where c = a and d = b or e in (1,2,3);\n"
         "    if v > 0 then v := v + 1; else v := 0; end if;\n"
         "    for r in (select x, y from u where z = 'it''s -- " + n + "') loop null; end loop;\n"
         "  exception when others then raise; end p" + n + ";\n";
  }
  s += "end big;";
  for (char& c : s) {
    if (c == '\n') c = ' ';  // the statement call formats one-line texts
  }
  tRun r = rRun(s);
  ASSERT_EQ(r.rc, kRcOk) << r.sOut.substr(0, 2000);
  auto sNonWs = [](const std::string& t) {
    std::string u;
    for (char c : t) {
      if (c != ' ' && c != '\n') u += c;
    }
    return u;
  };
  EXPECT_EQ(sNonWs(r.sText), sNonWs(s));
  EXPECT_EQ(r.sText.substr(r.sText.size() - 10), "\nend big;\n");
  EXPECT_EQ(qmtest::CountLines(r.sText, "  procedure p"), 400);
  EXPECT_EQ(qmtest::CountLines(r.sText, "  end p"), 400);
}

}  // namespace fmtStmtTest
