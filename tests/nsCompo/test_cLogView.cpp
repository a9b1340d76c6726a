// What the log window shows, checked without a terminal: the marquee of the
// status line, terminal cells of UTF-8 text, the line index of the output,
// the console strip and the edit field.
#include "nsCompo/cLogView.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

using namespace nsCompo;

const std::string kMarquee = "\xE2\x98\x85*******************";  // U+2605 and 19 "*"

class LogView : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(setlocale(LC_CTYPE, "C.UTF-8")) << "no C.UTF-8 locale"; }
};

// The star at position b: b stars... as the rotation puts it.
std::string starAt(int b) {
  std::string s;
  for (int i = 0; i < 20; ++i) s += i == b ? "★" : "*";
  return "進行中: " + s;
}

TEST_F(LogView, TheStarWalksOnePositionPerCallAndBack) {
  const struct {
    int counter, position;
  } cases[] = {{0, 0}, {1, 1}, {7, 7}, {19, 19}, {20, 19}, {21, 18}, {39, 0}, {40, 0}, {41, 1}, {59, 19}, {60, 19}};
  for (const auto& c : cases) EXPECT_EQ(progressText(c.counter, kMarquee), starAt(c.position)) << c.counter;
}

TEST_F(LogView, TheRotationTakesTheLastCharactersFirst) {
  EXPECT_EQ(progressText(3, "abcdefghijklmnopqrst"), "進行中: rstabcdefghijklmnopq");
  EXPECT_EQ(progressText(0, ""), "進行中: ");
}

TEST_F(LogView, CellsCountTwoForWideCharacters) {
  EXPECT_EQ(cellWidth(decodeUtf8("abc")), 3);
  EXPECT_EQ(cellWidth(decodeUtf8("子プロセス")), 10);
  EXPECT_EQ(cellWidth(decodeUtf8("ｱｲ")), 2);  // half-width katakana
}

TEST_F(LogView, FittingNeverSplitsATwoCellCharacter) {
  const std::wstring w = decodeUtf8("a日本b");  // cells: a=0, 日=1-2, 本=3-4, b=5
  const struct {
    int skip, width;
    const char* expected;
  } cases[] = {
      {0, 6, "a日本b"}, {0, 2, "a "},  // 日 cut at the right edge
      {2, 3, " 本"},                   // 日 cut at the left edge
      {0, 9, "a日本b   "},            // padded
      {6, 3, "   "},                   // past the end
      {1, 4, "日本"},
  };
  for (const auto& c : cases) {
    const std::wstring r = fitCells(w, c.skip, c.width);
    EXPECT_EQ(encodeUtf8(r), c.expected) << c.skip << "," << c.width;
    EXPECT_EQ(cellWidth(r), c.width);
  }
}

TEST_F(LogView, FittingShowsTabsAsBlanksAndControlsAsQuestionMarks) {
  EXPECT_EQ(encodeUtf8(fitCells(decodeUtf8("a\tb"), 0, 10)), "a       b ");
  EXPECT_EQ(encodeUtf8(fitCells(decodeUtf8("a\x01" "b"), 0, 3)), "a?b");
}

TEST_F(LogView, BadUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(decodeUtf8("a\xFF" "b"), L"a\uFFFD" L"b");
  EXPECT_EQ(decodeUtf8("\xE6\x97"), L"\uFFFD\uFFFD");  // cut sequence
  EXPECT_EQ(decodeUtf8("\xC0\xAF"), L"\uFFFD\uFFFD");  // overlong "/"
  EXPECT_EQ(decodeUtf8("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // a surrogate
  const std::string s = "保存先ファイル名 ★ \xF0\x9F\x98\x80";
  EXPECT_EQ(encodeUtf8(decodeUtf8(s)), s);
}

TEST_F(LogView, LinesEndAtLineFeedsWithoutTheirCarriageReturns) {
  std::string text;
  cLineIndex idx;
  EXPECT_EQ(idx.count(), 0u);
  text += "[   1/   2] a\r\nout";
  idx.appended(text);
  ASSERT_EQ(idx.count(), 2u);
  EXPECT_EQ(idx.line(text, 0), "[   1/   2] a");
  EXPECT_EQ(idx.line(text, 1), "out");
  text += "put\n\n[   1/   2] a\r\n";
  idx.appended(text);
  ASSERT_EQ(idx.count(), 4u);  // the final line feed starts no line
  EXPECT_EQ(idx.line(text, 1), "output");
  EXPECT_EQ(idx.line(text, 2), "");
  EXPECT_EQ(idx.line(text, 3), "[   1/   2] a");
  EXPECT_EQ(idx.line(text, 4), "");  // past the end
}

TEST_F(LogView, TheStripOverwritesALineAfterACarriageReturn) {
  cConsoleStrip s(3);
  EXPECT_TRUE(s.last(4).empty());
  s.feed("Reading.\n    1/   2 runing.   2.000s elapsed.\r");
  EXPECT_EQ(s.last(4), (std::vector<std::string>{"Reading.", "    1/   2 runing.   2.000s elapsed."}));
  s.feed("    1/   2 runing.   5.000s elapsed.\r");
  s.feed("    1/   2 completed.\n");
  EXPECT_EQ(s.last(4), (std::vector<std::string>{"Reading.", "    1/   2 completed."}));
  s.feed("a\nb\r\nc\n");  // "\r\n" ends the line as "\n" does
  EXPECT_EQ(s.last(4), (std::vector<std::string>{"a", "b", "c"}));  // only 3 kept
  EXPECT_EQ(s.last(1), (std::vector<std::string>{"c"}));
}

TEST_F(LogView, TheFieldKeepsItsLimitAndReplacesASelection) {
  tEditField f;
  f.limit = 4;
  f.set(L"abcdef");
  EXPECT_EQ(f.text, L"abcd");
  EXPECT_FALSE(f.insert(L'x'));
  f.selectAll();
  EXPECT_TRUE(f.insert(L'名'));
  EXPECT_EQ(f.text, L"名");
  f.home();
  f.insert(L'a');
  f.end();
  f.backspace();
  EXPECT_EQ(f.text, L"a");
  f.home();
  f.deleteAt();
  EXPECT_EQ(f.text, L"");
  f.backspace();  // nothing before the caret
  EXPECT_EQ(f.text, L"");
}

TEST_F(LogView, TheFieldScrollsToKeepTheCaretVisible) {
  tEditField f;
  f.set(L"0123456789");
  EXPECT_EQ(f.caretCell(4), 3);  // caret after "9": cells 7-9 and the caret
  EXPECT_EQ(f.scroll, 7);
  f.home();
  EXPECT_EQ(f.caretCell(4), 0);
  EXPECT_EQ(f.scroll, 0);
  f.set(L"日本語");
  EXPECT_EQ(f.caretCell(10), 6);
}

}  // namespace
