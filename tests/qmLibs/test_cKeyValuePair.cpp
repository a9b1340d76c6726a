// Key-value definitions: from a definition file and inline, every parse
// error (21), the refused file names (60) and over-long items and lines (26),
// and the walk that hands the pairs to a client.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pfSystem.h"
#include "qmLibs/cKeyValuePair.h"
#include "qmLibs/qmInlineKeyValue.h"
#include "qmTestKit.h"

namespace cKeyValuePairTest {

// Console output (gOut) of one test, kept in memory.
// Trace lines while no trace file is open reach the debugger output.
std::string gTrace;
void vSink(const char* szText) { gTrace += szText; }

// gtest builds a new fixture object for each test, so o_ starts out null and the scratch directory
// belongs to one test. gTrace and the debug sink live outside the object, which is why SetUp and
// TearDown have to reset them by hand.
class KeyValuePair : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    pf::vSetDebugSink(vSink);
  }
  void TearDown() override {
    pf::vSetDebugSink(nullptr);
    vKeyValuePair(&o_);
  }
  // The bytes go out as given, so line ends and a byte order mark reach the parser unchanged, and
  // O_TRUNC drops the rest of a longer earlier text of the same name. A failed ASSERT leaves just
  // this function: the calling test is marked as failed but goes on.
  void Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
  }
  // Reads one definition line from a file; returns the result code.
  rc_t ReadLine(const std::string& line) {
    // With CR LF here, the error cases also show that the carriage return is dropped: where a
    // message ends with the echoed line, the line feed follows it directly.
    Write("defs.txt", line + "\r\n");
    vKeyValuePair(&o_);
    return rcKeyValuePair(&o_, dir_.c_str(), "defs.txt");
  }
  // Members are initialised in the order of their declaration, and dir_ takes its path from
  // scratch_; moving this below dir_ would read an object not yet constructed.
  qmtest::tScratch scratch_{"qmkv"};
  std::string dir_ = scratch_.sPath();
  cKeyValuePair* o_ = nullptr;
};

TEST(InlineKeyValueText, ColonThenEquals) {
  EXPECT_TRUE(bIsInlineKeyValueText(":a='x'"));
  EXPECT_TRUE(bIsInlineKeyValueText("x:y=1"));
  EXPECT_TRUE(bIsInlineKeyValueText(":a = 1, :b = 2"));
  EXPECT_FALSE(bIsInlineKeyValueText("binds.txt"));
  EXPECT_FALSE(bIsInlineKeyValueText("a=1:"));  // the equals sign comes first
  EXPECT_FALSE(bIsInlineKeyValueText(":"));
  EXPECT_FALSE(bIsInlineKeyValueText(""));
}

// One of the last two fields is compared, chosen by iType; the other holds a filler, a null szText
// for numbers and 0 for texts.
struct tGood {
  const char* szLine;
  uint32_t iType;
  const char* szKey;
  const char* szText;  // text values
  int32_t iNumber;     // number values
};

// A hash inside quotes belongs to the value while one after the value starts a comment, the four
// bracket pairs work as quotes, a blank can stand in for the equals sign (k 5), and +3.9 is cut to
// 3. The leading colon stays in the key. The two 32-bit limits themselves are accepted; their
// neighbours are refused in EveryParseErrorIs21.
TEST_F(KeyValuePair, StoresTextsAndNumbers) {
  const tGood cases[] = {
      {":a = 'x''y'", kKvText, ":a", "x", 0},  // a text ends at its first closing quote
      {":n = 42   # the answer", kKvNumber, ":n", nullptr, 42},
      {":h = \"a#b\" # comment", kKvText, ":h", "a#b", 0},
      {":q = 'it''", kKvText, ":q", "it", 0},
      {"  :b=[x y]", kKvText, ":b", "x y", 0},
      {":c={v}", kKvText, ":c", "v", 0},
      {":d=(w)", kKvText, ":d", "w", 0},
      {":e=<z>", kKvText, ":e", "z", 0},
      {":f=''", kKvText, ":f", "", 0},
      {":g=-17", kKvNumber, ":g", nullptr, -17},
      {":i=+3.9", kKvNumber, ":i", nullptr, 3},
      {":max=2147483647", kKvNumber, ":max", nullptr, INT32_MAX},
      {":min=-2147483648", kKvNumber, ":min", nullptr, INT32_MIN},
      {":u='日本語'", kKvText, ":u", "日本語", 0},
      {"k 5", kKvNumber, "k", nullptr, 5},
  };
  for (const tGood& c : cases) {
    SCOPED_TRACE(c.szLine);
    qmtest::tCaptureStream cap(gOut);
    ASSERT_EQ(ReadLine(c.szLine), kRcOk) << cap.sText();
    ASSERT_EQ(iNumKeyValuePair(o_), 1u);
    const tKeyValueRow* r = lpGetKeyValueRow(o_, 0);
    EXPECT_EQ(r->iType, c.iType);
    EXPECT_STREQ(r->szKey, c.szKey);
    if (c.iType == kKvText)
      EXPECT_STREQ(r->szValue, c.szText);
    else
      EXPECT_EQ(iKeyValueNumber(r), c.iNumber);
  }
}

// These are the longest key and value accepted; one byte more of either, 31 or 129, is among the
// errors of EveryParseErrorIs21.
TEST_F(KeyValuePair, KeyOfThirtyAndValueOf128Fit) {
  std::string key30(30, 'k'), val128(128, 'v');
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(ReadLine(key30 + "='" + val128 + "'"), kRcOk) << cap.sText();
  const tKeyValueRow* r = lpGetKeyValueRow(o_, 0);
  EXPECT_EQ(std::string(r->szKey), key30);
  EXPECT_EQ(std::string(r->szValue), val128);
}

struct tBad {
  std::string sLine;
  const char* szMessage;
};

// 2147483648 and -2147483649 lie one step outside the 32-bit range. The :huge value exceeds 64
// bits too, so it shows that a number too big for a wider type is also reported instead of
// wrapping round into the range.
TEST_F(KeyValuePair, EveryParseErrorIs21) {
  const tBad cases[] = {
      {"'x'", "Error - キーと値の間には'='が必要です。'x'\n"},
      {"= 'x'", "Error - '='の前にキーがありません。= 'x'\n"},
      {":k", "Error - '='の後ろに値がありません。:k\n"},
      {":k = ", "Error - '='の後ろに値がありません。:k =\n"},
      {":k = 'abc", "Error - 単一引用符が閉じていません。:k = 'abc\n"},
      {":k = abc", "Error - 型を識別できない値です。:k = abc\n"},
      {std::string(31, 'k') + "=1",
       "Error - キー名の長さが最大長の 30 文字を超えました。 kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk=1\n"},
      {":v='" + std::string(129, 'v') + "'", "Error - 値の長さが最大長の 128 文字を超えました。 :v='"},
      {":big=2147483648", "Error - 数値が 32 ビット整数の範囲[-2147483648 - 2147483647]を超えました。 :big=2147483648\n"},
      {":low=-2147483649", "を超えました。 :low=-2147483649\n"},
      {":huge=99999999999999999999", "を超えました。 :huge=99999999999999999999\n"},
  };
  for (const tBad& c : cases) {
    SCOPED_TRACE(c.sLine);
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(ReadLine(c.sLine), kRcBadKeyValue);
    EXPECT_EQ(o_, nullptr);
    std::string out = cap.sText();
    EXPECT_NE(out.find(c.szMessage), std::string::npos) << out;
    EXPECT_NE(out.find("Error - キー・バリュー対の解析に失敗しました。" + dir_ + "/defs.txt (1)\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("関数 rcKeyValuePair() が異常終了しました。"), std::string::npos) << out;
  }
}

TEST_F(KeyValuePair, FileWithMarkCommentsAndBlankLines) {
  // Six lines give three rows: the comment, the empty line and the line of blanks and a tab are
  // passed over. If the three bytes of the mark were not removed they would become part of the
  // first key, and the comparison with :first would fail.
  Write("binds.txt",
        "\xEF\xBB\xBF:first = 'one'\r\n"
        "# a comment line\r\n"
        "\r\n"
        "   \t\r\n"
        ":second = 2\n"
        ":third = \"three\"");  // the last line has no line end
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(rcKeyValuePair(&o_, dir_.c_str(), "binds.txt"), kRcOk) << cap.sText();
  ASSERT_EQ(iNumKeyValuePair(o_), 3u);
  EXPECT_STREQ(lpGetKeyValueRow(o_, 0)->szKey, ":first");
  EXPECT_STREQ(lpGetKeyValueRow(o_, 0)->szValue, "one");
  EXPECT_EQ(iKeyValueNumber(lpGetKeyValueRow(o_, 1)), 2);
  EXPECT_STREQ(lpGetKeyValueRow(o_, 2)->szValue, "three");
  std::string out = cap.sText();
  std::string path = dir_ + "/binds.txt";
  EXPECT_NE(out.find("キー・バリュー対定義ファイルを読込みます。" + path + "\n"), std::string::npos);
  // The echo: key in 30 columns, a number right-aligned in 13, a text as is.
  EXPECT_NE(out.find(":first                        :one\n"), std::string::npos) << out;
  EXPECT_NE(out.find(":second                       :            2\n"), std::string::npos) << out;
  EXPECT_NE(gTrace.find("[KVPair] Definition is " + path + "\n"), std::string::npos) << gTrace;
  EXPECT_NE(gTrace.find("[KVPair] :third                        :three\n"), std::string::npos)
      << gTrace;
}

TEST_F(KeyValuePair, FailingLineIsNamedByNumber) {
  Write("binds.txt", ":a=1\n:b=2\n:c=x\n:d=4\n");
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), "binds.txt"), kRcBadKeyValue);
  EXPECT_NE(cap.sText().find("キー・バリュー対の解析に失敗しました。" + dir_ + "/binds.txt (3)\n"),
            std::string::npos);
}

TEST_F(KeyValuePair, LineLongerThanTheBufferIsRefused) {
  // 1024 bytes without the line end would be split into two definitions.
  std::string line = ":a=1 #" + std::string(1100, 'c');
  Write("binds.txt", line + "\n:b=2\n");
  qmtest::tCaptureStream cap(gOut);
  EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), "binds.txt"), kRcOverrun);
  EXPECT_NE(cap.sText().find("バッファ領域のオーバー・ランが発生しました。"), std::string::npos);
  // 1022 bytes and the line feed still fit.
  Write("binds.txt", ":a=1 #" + std::string(1016, 'c') + "\n:b=2\n");
  // 6 + 1016 = 1022 bytes plus the line feed make 1023, which leaves one byte of 1024 for the
  // terminator.
  EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), "binds.txt"), kRcOk);
  EXPECT_EQ(iNumKeyValuePair(o_), 2u);
}

TEST_F(KeyValuePair, BadFileNamesAre60) {
  // Slash and backslash are in the refused set, so a file in a subdirectory cannot be named. The
  // refusal has its own code and quotes both the set and the name.
  for (const char* name : {"a*b", "dir/binds", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\\b"}) {
    SCOPED_TRACE(name);
    qmtest::tCaptureStream cap(gOut);
    EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), name), kRcInvalidChar);
    EXPECT_NE(cap.sText().find(std::string("Error - 環境変数 FILEBIND へ無効な文字が指定されました。\n"
                                          "無効文字の集合：[\\/:*?\"<>|]、FILEBIND へ指定された文字列：") +
                              name + "\n"),
              std::string::npos)
        << cap.sText();
  }
}

TEST_F(KeyValuePair, MissingFileAndOverlongPathFail) {
  qmtest::tCaptureStream cap(gOut);
  rc_t rc = rcKeyValuePair(&o_, dir_.c_str(), "absent.txt");
  EXPECT_NE(rc, kRcOk);
  EXPECT_EQ(o_, nullptr);
  EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), std::string(300, 'n').c_str()), kRcLongFileName);
}

TEST_F(KeyValuePair, InlineDefinitionsOnePerItem) {
  qmtest::tCaptureStream cap(gOut);
  const char* szText = ":a='x', :b = 12 ,,:c=<y,z>";
  // The comma inside <y,z> splits the item: the third item is unclosed.
  EXPECT_EQ(rcKeyValuePair(&o_, dir_.c_str(), szText), kRcBadKeyValue);
  // The commas cut the text into :a='x', :b = 12, an empty item, :c=<y and z>. The empty one is
  // not counted, so the unclosed :c=<y is number 3 and not 4.
  EXPECT_NE(cap.sText().find(std::string("キー・バリュー対の解析に失敗しました。") + szText + " (3)\n"),
            std::string::npos)
      << cap.sText();

  ASSERT_EQ(rcKeyValuePair(&o_, nullptr, ":a='x', :b = 12 ,,:c=<yz>"), kRcOk) << cap.sText();
  ASSERT_EQ(iNumKeyValuePair(o_), 3u);
  EXPECT_STREQ(lpGetKeyValueRow(o_, 0)->szValue, "x");
  EXPECT_EQ(iKeyValueNumber(lpGetKeyValueRow(o_, 1)), 12);
  EXPECT_STREQ(lpGetKeyValueRow(o_, 2)->szKey, ":c");
  EXPECT_STREQ(lpGetKeyValueRow(o_, 2)->szValue, "yz");
  EXPECT_NE(cap.sText().find("キー・バリュー対を直接読込みます。:a='x', :b = 12 ,,:c=<yz>\n"),
            std::string::npos);
}

TEST_F(KeyValuePair, InlineItemOf219BytesIsRefused) {
  std::string fits = ":a=1 #" + std::string(212, 'c');  // 218 bytes
  std::string over = fits + "c";                        // 219 bytes
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(rcKeyValuePair(&o_, nullptr, fits.c_str()), kRcOk) << cap.sText();
  vKeyValuePair(&o_);
  // The :b=2 in front is a valid item of its own, so the message must quote the oversized item
  // alone: 6 + 213 = 219 bytes, one above the limit.
  EXPECT_EQ(rcKeyValuePair(&o_, nullptr, (":b=2," + over).c_str()), kRcOverrun);
  EXPECT_NE(cap.sText().find("Error - 最大長(218 バイト)を超えて 219 バイトが入力されました。szStr=" + over +
                            "\n"),
            std::string::npos)
      << cap.sText();
  // An item longer than a whole line is refused too.
  std::string huge = ":c=1 #" + std::string(2000, 'c');
  EXPECT_EQ(rcKeyValuePair(&o_, nullptr, huge.c_str()), kRcOverrun);
}

// The vector records the actions in order. iFailAt counts from 1 and is compared after the call is
// recorded, so -1 never matches and the failing call is itself in the list.
struct tClient {
  std::vector<std::string> calls;
  int iFailAt = -1;
};
rc_t rcOnText(void* o, const char* szKey, const char* szValue, uint32_t iSize) {
  tClient* c = static_cast<tClient*>(o);
  c->calls.push_back(std::string("T ") + szKey + "=" + szValue + "/" + std::to_string(iSize));
  return int(c->calls.size()) == c->iFailAt ? kRcBadKeyValue : kRcOk;
}
rc_t rcOnLong(void* o, const char* szKey, const int32_t* piValue, uint32_t iSize) {
  tClient* c = static_cast<tClient*>(o);
  c->calls.push_back(std::string("N ") + szKey + "=" + std::to_string(*piValue) + "/" +
                     std::to_string(iSize));
  return int(c->calls.size()) == c->iFailAt ? kRcBadKeyValue : kRcOk;
}

TEST_F(KeyValuePair, WalkHandsEachPairToItsAction) {
  qmtest::tCaptureStream cap(gOut);
  ASSERT_EQ(rcKeyValuePair(&o_, nullptr, ":a='x',:b=-5,:c='y'"), kRcOk);
  tClient all;
  EXPECT_EQ(rcForEachKeyValuePair(o_, &all, rcOnText, rcOnLong), kRcOk);
  // 129 is handed over for x and y alike, so it is the room for a value, 128 bytes and a
  // terminator, and not the length of the text; 4 is the size of an int32_t.
  EXPECT_EQ(all.calls, (std::vector<std::string>{"T :a=x/129", "N :b=-5/4", "T :c=y/129"}));
  tClient stop;
  stop.iFailAt = 2;
  EXPECT_EQ(rcForEachKeyValuePair(o_, &stop, rcOnText, rcOnLong), kRcBadKeyValue);
  // The second action fails and its code becomes the walk's result; with two calls recorded, the
  // third pair was not handed over.
  EXPECT_EQ(stop.calls.size(), 2u);
}

}  // namespace cKeyValuePairTest
