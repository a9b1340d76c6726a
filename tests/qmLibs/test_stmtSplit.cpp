// The statement splitter of query files (iSplitStmts): where statements end
// (';' and '/' lines) and where they do not (inside literals, q-quoted
// literals, quoted names, comments and placeholders), the blanks and empty
// statements it drops, CR LF line ends, texts left open, NUL bytes, and the
// count it returns when the caller's array is short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qmLibs/qmStmtSplit.h"

namespace stmtSplitTest {

std::vector<std::string> vSplit(const std::string& s) {
  std::vector<tStmtSpan> v(iSplitStmts(s.data(), s.size(), nullptr, 0));
  size_t n = iSplitStmts(s.data(), s.size(), v.data(), v.size());
  EXPECT_EQ(n, v.size()) << s;
  std::vector<std::string> out;
  for (const tStmtSpan& r : v) {
    EXPECT_LE(r.iOffset + r.iLength, s.size()) << s;
    out.emplace_back(s, r.iOffset, r.iLength);
  }
  return out;
}

using tList = std::vector<std::string>;

TEST(StmtSplit, StatementsEndOnlyOutsideLiteralsNamesAndComments) {
  struct {
    const char* szName;
    std::string sIn;
    tList vOut;
  } cases[] = {
      {"two statements", "select 1 from t;\nselect 2 from t;\n", {"select 1 from t", "select 2 from t"}},
      {"literal", "select 'a;b' as X from EMP;", {"select 'a;b' as X from EMP"}},
      {"doubled quote", "select 'it''s;' from t; select 2 from t",
       {"select 'it''s;' from t", "select 2 from t"}},
      {"national literal", "select N'a;b' from t;", {"select N'a;b' from t"}},
      {"quoted name", "select 1 \"A;B\" from t;x", {"select 1 \"A;B\" from t", "x"}},
      {"line comment", "select 1 -- x;\nfrom t;", {"select 1 -- x;\nfrom t"}},
      {"block comment", "select /* ; */ 1 from t;", {"select /* ; */ 1 from t"}},
      {"block comment over lines", "select 1 /*\n;\n/\n*/ from t;", {"select 1 /*\n;\n/\n*/ from t"}},
      {"q brackets", "select q'[a;b]' from t;", {"select q'[a;b]' from t"}},
      {"q braces", "select q'{a;'b}' from t;", {"select q'{a;'b}' from t"}},
      {"q angle brackets", "select q'<a;>b>' from t;", {"select q'<a;>b>' from t"}},
      {"q parentheses", "select q'(a;)' from t;", {"select q'(a;)' from t"}},
      {"q same character", "select Q'!a;'b!' from t;", {"select Q'!a;'b!' from t"}},
      {"nq literal", "select nq'#a;#' from t;", {"select nq'#a;#' from t"}},
      {"q ending a name starts no q-literal", "select xq'[a' ; select ']' from t",
       {"select xq'[a'", "select ']' from t"}},
      {"placeholder before a quote", "select :q'x';\nselect 2 from t", {"select :q'x'", "select 2 from t"}},
      {"slash line", "select 1 from t\n/\nselect 2 from t\n/\n", {"select 1 from t", "select 2 from t"}},
      {"slash line with blanks", "select 1 from t\n  / \t\nselect 2", {"select 1 from t", "select 2"}},
      {"slash line at the end", "select 1 from t\n/", {"select 1 from t"}},
      {"slash at a line start is division", "select 10\n/ 2 from t;", {"select 10\n/ 2 from t"}},
      {"slash in a line", "select 10 / 2 from t\n/\n", {"select 10 / 2 from t"}},
      {"slash line in a literal", "select 'a\n/\nb' from t;", {"select 'a\n/\nb' from t"}},
      {"slash line after a line comment", "select 1 from t -- c\n/\n", {"select 1 from t -- c"}},
      {"terminator and slash line", "begin null; end;\n/\nselect 1 from t;\n/\n",
       {"begin null", "end", "select 1 from t"}},
      {"CR LF line ends", "select 1 from t;\r\nselect 2\r\nfrom t\r\n/\r\nselect 3 from t\r\n",
       {"select 1 from t", "select 2\r\nfrom t", "select 3 from t"}},
      {"last statement without terminator", "select 1 from t;\n  select 2 from t  \n",
       {"select 1 from t", "select 2 from t"}},
      {"empty statements", ";; \n;\n/\nselect 1 from t;;\n ;", {"select 1 from t"}},
      {"only comments", "-- a;\n/* b; */\n;\n-- c", {}},
      {"leading comment stays", "-- why\nselect 1 from t;\n-- end\n", {"-- why\nselect 1 from t"}},
      {"empty text", "", {}},
      {"open literal runs to the end", "select 1 from t; select 'a;\n/\nb", {"select 1 from t", "select 'a;\n/\nb"}},
      {"open block comment runs to the end", "select 1 /* ;", {"select 1 /* ;"}},
      {"open quoted name runs to the end", "select \"a;", {"select \"a;"}},
      {"multi-byte characters", "select '表;' as \"列;\" from 表;select 2",
       {"select '表;' as \"列;\" from 表", "select 2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(vSplit(c.sIn), c.vOut);
  }
}

TEST(StmtSplit, NulBytesAreTextAndTheCountTellsAShortArray) {
  using namespace std::string_literals;
  EXPECT_EQ(vSplit("select '\0;' from t;select 2\0 from t;"s),
            (tList{"select '\0;' from t"s, "select 2\0 from t"s}));
  // A short array receives the first spans; the count is the whole text's.
  const std::string t = "a;b;c;d";
  tStmtSpan a[2] = {{99, 99}, {99, 99}};
  EXPECT_EQ(iSplitStmts(t.data(), t.size(), a, 1), 4u);
  EXPECT_EQ(a[0].iOffset, 0u);
  EXPECT_EQ(a[0].iLength, 1u);
  EXPECT_EQ(a[1].iOffset, 99u) << "nothing written past iMax";
  EXPECT_EQ(iSplitStmts(nullptr, 0, nullptr, 0), 0u);
}

}  // namespace stmtSplitTest
