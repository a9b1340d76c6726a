// Command-line words with the Microsoft C runtime's quoting rules.
#include "platform/pfCmdLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tWords = std::vector<std::string>;

tWords split(const std::string& s) {
  tWords v;
  pf::vSplitCommandLine(s, &v);
  return v;
}

TEST(PfCmdLine, FollowsTheRuntimeTable) {
  // The runtime's own examples, with a program name in front.
  struct {
    const char* szLine;
    tWords vArgs;
  } cases[] = {
      {R"(p "a b c" d e)", {"a b c", "d", "e"}},
      {R"(p "ab\"c" "\\" d)", {"ab\"c", "\\", "d"}},
      {R"(p a\\\b d"e f"g h)", {"a\\\\\\b", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"a\\\"b", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"a\\\\b c", "d", "e"}},
      {R"(p a"b"" c d)", {"ab\" c d"}},
  };
  for (auto& c : cases) {
    tWords v = split(c.szLine);
    ASSERT_FALSE(v.empty()) << c.szLine;
    EXPECT_EQ(v[0], "p");
    EXPECT_EQ(tWords(v.begin() + 1, v.end()), c.vArgs) << c.szLine;
  }
}

TEST(PfCmdLine, ProgramNameOnlyGroupsQuotes) {
  EXPECT_EQ(split(R"("C:\dir x\prog" a)"), (tWords{R"(C:\dir x\prog)", "a"}));
  // The quote opens a quoted part (never closed here), the backslash stays.
  EXPECT_EQ(split(R"(a\"b c)"), (tWords{R"(a\b c)"}));
  EXPECT_EQ(split(R"(/bin/"my prog"x y)"), (tWords{"/bin/my progx", "y"}));
}

TEST(PfCmdLine, BlanksTabsAndEmptyWords) {
  EXPECT_TRUE(split("").empty());
  EXPECT_TRUE(split(" \t ").empty());
  EXPECT_EQ(split("  prog\t a  \t b "), (tWords{"prog", "a", "b"}));
  EXPECT_EQ(split(R"(prog "" x)"), (tWords{"prog", "", "x"}));
  EXPECT_EQ(split(R"(prog "unclosed arg)"), (tWords{"prog", "unclosed arg"}));
  EXPECT_EQ(split(R"(prog a\ b\\ c\)"), (tWords{"prog", "a\\", "b\\\\", "c\\"}));
  // A line feed is no separator for the runtime.
  EXPECT_EQ(split("prog a\nb"), (tWords{"prog", "a\nb"}));
}

TEST(PfCmdLine, KeepsUtf8Bytes) {
  EXPECT_EQ(split("prog 日本語 \"ログ ファイル\""), (tWords{"prog", "日本語", "ログ ファイル"}));
}

// Which words a double quote grouped (the wildcard expansion leaves them).
TEST(PfCmdLine, TellsWhichWordsWereQuoted) {
  struct {
    const char* szLine;
    std::vector<bool> vQuoted;
  } cases[] = {
      {R"(p a "b" c"d"e)", {false, false, true, true}},
      {R"("p" \\"x" \\\"y)", {true, true, false}},
      {R"(p "" "a""b")", {false, true, true}},
      {"", {}},
  };
  for (auto& c : cases) {
    tWords v;
    std::vector<bool> q;
    pf::vSplitCommandLine(c.szLine, &v, &q);
    EXPECT_EQ(q, c.vQuoted) << c.szLine;
    EXPECT_EQ(q.size(), v.size()) << c.szLine;
  }
}

}  // namespace
