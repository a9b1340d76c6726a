// The placeholder scan and the comment stripper: names found and sorted,
// comments and quoted literals passed over (a colon or a comment mark inside
// quotes counts for nothing), the length limit, and unterminated comments
// and literals refused with their message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ocibindTest.h"
#include "qmLibs/cPlaceHolder.h"

namespace {


// Reads the names back by index, in the order the object keeps them, so comparing the result with
// a vector checks the count, the order and the lack of duplicates at once.
std::vector<std::string> Names(const cPlaceHolder* o) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < iNumPlaceHolder(o); i++) v.push_back(szGetPlaceHolder(o, i));
  return v;
}

// The wanted names must be listed in byte order, because the whole vector is compared and not just
// its members.
struct ScanCase {
  const char* szName;
  std::string sSql;
  std::vector<std::string> asWant;
};

TEST(PlaceHolder, FindsTheNamesTheTextUses) {
  // The colon counts towards the length: 1 + 29 = 30 bytes, which is still accepted. The next test
  // goes one byte further.
  const std::string s30 = ":" + std::string(29, 'p');
  // The order is that of the byte values: 'B' (0x42) comes before 'a' (0x61), and '1' (0x31)
  // before '_' (0x5F) before 'c' (0x63). In the multi-byte case the colon before a non-ASCII
  // character starts no name, so only :b1 remains.
  const std::vector<ScanCase> aCases = {
      {"repeated name once, sorted", "select :b, :a from t where x = :a", {":a", ":b"}},
      {"byte-wise order", "select :b, :a, :B from dual", {":B", ":a", ":b"}},
      {"digits and underscores", "insert into t values (:1, :col_2, :_x)", {":1", ":_x", ":col_2"}},
      {"assignment is no placeholder", "begin :x := 1; y:=2; end;", {":x"}},
      {"time mask in a literal", "select to_char(d, 'HH24:MI:SS') from t where a = :a", {":a"}},
      {"doubled quote inside a literal", "select 'it''s :no' from t where b = :yes", {":yes"}},
      {"quoted name", "select \"A:B\" from t where c = :c", {":c"}},
      {"alternative quoting", "select q'[it's :x]', nq'{:z}' from t where y = :y", {":y"}},
      {"block comment", "select 1 /* :hidden */ from t where a = :real", {":real"}},
      {"line comment", "select 1 -- :hidden\nfrom t where a = :real", {":real"}},
      {"line comment at the end", "select :a from t -- done :x", {":a"}},
      {"comment marks inside quotes", "select '--', :a, '/*', :b, '*/' from t", {":a", ":b"}},
      {"multi-byte text around", "select '日本:x' 名前 from t where 列=:値1 or b=:b1", {":b1"}},
      {"a colon before a blank", "select a : b from t", {}},
      {"a name right before a quote", "select :q'x', :nq'{' from t -- :c", {":nq", ":q"}},
      {"no text", "", {}},
      {"thirty bytes with the colon", "select " + s30 + " from dual", {s30}},
  };
  for (const ScanCase& c : aCases) {
    cPlaceHolder* o = nullptr;
    ASSERT_EQ(rcPlaceHolder(&o, c.sSql.c_str()), kRcOk) << c.szName;
    EXPECT_EQ(Names(o), c.asWant) << c.szName;
    // No case uses :zz, so the lookup has to miss in each list, the empty ones included.
    EXPECT_EQ(bHasPlaceHolder(o, ":zz"), false) << c.szName;
    for (const std::string& s : c.asWant) EXPECT_TRUE(bHasPlaceHolder(o, s.c_str())) << c.szName;
    // Takes the address of the pointer, since it also sets the caller's pointer to null.
    vPlaceHolder(&o);
    EXPECT_EQ(o, nullptr);
  }
}

TEST(PlaceHolder, ANameOfThirtyOneBytesIsRefused) {
  // 1 + 30 = 31 bytes, one more than the limit.
  std::string sName = ":" + std::string(30, 'q');
  std::string sSql = "select " + sName + " from dual";
  qmtest::tCaptureStream out(gOut);
  cPlaceHolder* o = nullptr;
  EXPECT_EQ(rcPlaceHolder(&o, sSql.c_str()), kRcOverrun);
  EXPECT_EQ(o, nullptr);
  // NoLines puts "N" in place of the source line number, so the expected text does not depend on
  // where in cPlaceHolder.cpp the error is raised.
  EXPECT_EQ(ocibind::NoLines(out.sText()),
            "Error - 最大長(30 バイト)を超えて 31 バイトが入力されました。プレースフォルダ文字列=" +
                sName +
                "\n関数 rcPlaceHolder() が異常終了しました。(qmLibs/cPlaceHolder.cpp-N)\n");
}

// The message is only the beginning of the expected output; the lines naming the failed functions
// follow it.
struct BadCase {
  const char* szSql;
  const char* szMessage;
};

TEST(PlaceHolder, UnterminatedCommentOrLiteralIsRefused) {
  // In the q'[ case the quote after :a closes nothing, because that literal ends only at ]'. The
  // last case has its text end right after the opening mark.
  const BadCase aCases[] = {
      {"select :a from t /* open", "Error - コメント文字列が閉じていません\n"},
      {"select :a from t where b = 'open", "Error - 文字列リテラルが閉じていません\n"},
      {"select \":a from t", "Error - 文字列リテラルが閉じていません\n"},
      {"select q'[:a' from t", "Error - 文字列リテラルが閉じていません\n"},
      {"/*", "Error - コメント文字列が閉じていません\n"},
  };
  for (const BadCase& c : aCases) {
    qmtest::tCaptureStream out(gOut);
    cPlaceHolder* o = nullptr;
    EXPECT_EQ(rcPlaceHolder(&o, c.szSql), kRcUnterminated) << c.szSql;
    EXPECT_EQ(o, nullptr);
    std::string sOut = ocibind::NoLines(out.sText());
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(sOut.rfind(c.szMessage, 0), 0u) << sOut;
    // The error rises through two levels: the stripper fails first, then the scan reports its own
    // failure, and each adds a line.
    EXPECT_NE(sOut.find("関数 rcCommentSTrip() が異常終了しました。"), std::string::npos) << sOut;
    EXPECT_NE(sOut.find("関数 rcPlaceHolder() が異常終了しました。"), std::string::npos) << sOut;
  }
}

struct StripCase {
  const char* szText;
  const char* szWant;  // null: no copy
};

TEST(CommentStrip, RemovesCommentsAndKeepsWordsApart) {
  const StripCase aCases[] = {
      {"select 1 from dual", nullptr},
      {"select '--x' from dual", nullptr},
      {"-- heading\nselect 1 from dual", "select 1 from dual"},
      {"/* a */select 1", "select 1"},
      {"select a--x\nfrom t", "select a from t"},
      {"select a /* x */ from t", "select a  from t"},
      {"a/*x*/b", "a b"},
      {"select 1 -- end", "select 1 "},
      {"select '/*' || x /* y */ from t", "select '/*' || x  from t"},
  };
  for (const StripCase& c : aCases) {
    char* szCopy = nullptr;
    ASSERT_EQ(rcCommentSTrip(c.szText, &szCopy), kRcOk) << c.szText;
    // A null copy together with kRcOk means that the text held no comment to remove.
    if (c.szWant == nullptr) {
      EXPECT_EQ(szCopy, nullptr) << c.szText;
    } else {
      ASSERT_NE(szCopy, nullptr) << c.szText;
      EXPECT_STREQ(szCopy, c.szWant);
    }
    // The copy belongs to the caller. free accepts null, so the cases without a copy need no
    // branch.
    free(szCopy);
  }
}

TEST(CommentStrip, AnOpenBlockCommentFailsWithItsMessage) {
  qmtest::tCaptureStream out(gOut);
  char* szCopy = nullptr;
  EXPECT_EQ(rcCommentSTrip("select 1 from dual /* never closed", &szCopy), kRcUnterminated);
  // A failure hands out no partial copy, so there is nothing to free here.
  EXPECT_EQ(szCopy, nullptr);
  EXPECT_EQ(ocibind::NoLines(out.sText()),
            "Error - コメント文字列が閉じていません\n"
            "関数 rcCommentSTrip() が異常終了しました。(qmLibs/cPlaceHolder.cpp-N)\n");
}

}  // namespace
