// The option table of the unload controller: every refusal with its message
// and result code, the warnings that let the run go on, and the values the
// options produce. The reader runs in-process without a connection; each
// case sets only the variables it is about on top of a valid base set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qmLibs/cSingleton.h"
#include "qmTestKit.h"
#include "qmTestSingleton.h"
#include "ulx/qmGetData/cC1021.h"
#include "ulx/qmGetData/cC1021Options.h"
#include "ulx/ulx.h"

namespace {

// Every variable the reader looks at (the rows of its table that name a
// variable); each case starts from all of them cleared, then the base set,
// then its own.
std::vector<const char*> vAllVars() {
  std::vector<const char*> v;
  for (const tC1021Option& o : kC1021Options) {
    if (o.iKind != tC1021OptKind::kRule) v.push_back(o.szName);
  }
  return v;
}

typedef std::vector<std::pair<std::string, const char*>> tVars;

const tVars kBase = {{"LOADMETHOD", "append"}, {"TERMINATOR", ","}, {"SKIPSCR", "1"},
                     {"EXEC_PLUS", "sqlplus"}, {"EXEC_LOAD", "sqlldr"}, {"MAXLONGSIZE", "1000"},
                     {"EXTNAMEBLOB", "blb"},   {"EXTNAMECLOB", "clb"}};

class C1021Options : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qmtest::bResetProcessObject());
    ASSERT_EQ(rcSingleton(&oProc_), kRcOk);
    for (const char* sz : vAllVars()) env_.emplace_back(new qmtest::tEnvVar(sz, nullptr));
    gOutputDir = scratch_.dir.c_str();
  }
  void TearDown() override {
    gOutputDir = ".";
    env_.clear();
    vSingleton(&oProc_);
  }
  // Runs the reader with the base set, minus the names of vUnset, plus vSet.
  rc_t rcRun(const tVars& vSet, const std::vector<std::string>& vUnset = {}) {
    std::vector<std::unique_ptr<qmtest::tEnvVar>> local;
    for (const auto& p : kBase) {
      bool bDrop = false;
      for (const auto& s : vUnset) bDrop = bDrop || s == p.first;
      if (!bDrop) local.emplace_back(new qmtest::tEnvVar(p.first, p.second));
    }
    for (const auto& p : vSet) local.emplace_back(new qmtest::tEnvVar(p.first, p.second));
    qmtest::tCaptureStream cap(gOut);
    rc_t rc = rcReadC1021Options(oProc_, 1, &rSet_);
    sOut_ = cap.sStop();
    return rc;
  }
  cSingleton* oProc_ = nullptr;
  qmtest::tScratch scratch_{"c1021opt"};
  std::vector<std::unique_ptr<qmtest::tEnvVar>> env_;
  tC1021Settings rSet_{};
  std::string sOut_;
};

const std::string kExt257(257, 'b');
const std::string kDst193 = "u/p@" + std::string(189, 'a');

struct tRefusal {
  const char* szName;
  tVars vSet;
  std::vector<std::string> vUnset;
  rc_t iCode;
  const char* szMessage;  // a part of the message that must be printed
};

const tRefusal kRefusals[] = {
    {"LoadMethodUnset", {}, {"LOADMETHOD"}, 4, "Error - 環境変数 LOADMETHOD からデータロード方法の指定が取得できませんでした。"},
    {"LoadMethodTooLong", {{"LOADMETHOD", "TRUNCATEXXX"}}, {}, 26, "最大長(10 バイト)を超えて 11 バイトが入力されました。LOADMETHOD=TRUNCATEXXX"},
    {"LoadMethodWithBlank", {{"LOADMETHOD", "INSERT "}}, {}, 4, "Error - 環境変数 LOADMETHOD へ指定されたデータロード方法が無効です。INSERT \nINSERT, REPLACE, TRUNCATE, APPEND の何れかを指定して下さい。"},
    {"LoadMethodUnknown", {{"LOADMETHOD", "MERGE"}}, {}, 4, "データロード方法が無効です。MERGE"},
    {"Encloser2Alone", {{"ENCLOSER2", "'"}, {"TERMINATOR", "0xZZ"}}, {}, 4, "Error - 環境変数 ENCLOSER が未指定のときは ENCLOSER2 を指定することが出来ません。"},
    {"EncloserNineBytes", {{"ENCLOSER", "123456789"}}, {}, 26, "バッファ領域のオーバー・ランが発生しました。上限バイト数：60"},
    {"Encloser2NineBytes", {{"ENCLOSER", "'"}, {"ENCLOSER2", "123456789"}}, {}, 26, "上限バイト数：60"},
    {"SuppressCtrlfWithoutDiscrete", {{"SUPPRESS_CTRLF", "1"}}, {}, 8, "Error - 環境変数 DISCRETE を設定しない（制御ファイルにデータを含める）時、SUPPRESS_CTRLF を指定することが出来ません。"},
    {"EmbedOneColon", {{"EMBED_COLUMN_NAME", ",:\""}}, {}, 4, "Error - 環境変数 EMBED_COLUMN_NAME は２つの半角コロンで区切られた３つの文字列セグメントを指定して下さい。"},
    {"EmbedEmptyTerminator", {{"EMBED_COLUMN_NAME", ":\":\""}}, {}, 4, "Error - 環境変数 EMBED_COLUMN_NAME の第１セグメントが空文字列です。"},
    {"EmbedThirdWithoutSecond", {{"EMBED_COLUMN_NAME", ",::\""}}, {}, 4, "第２セグメントが空文字列のときは第３セグメントも空文字列でなければなりません。"},
    {"EmbedSegmentTooLong", {{"EMBED_COLUMN_NAME", "12345678901234567890::"}}, {}, 26, "最大長(19 バイト)を超えて 20 バイトが入力されました。EMBED_COLUMN_NAME="},
    {"Rfc4180LongEncloser", {{"RFC4180", "1"}, {"ENCLOSER", "''"}}, {}, 4, "Error - 環境変数 RFC4180 をセットする時は、開始囲み文字列の長さは１にして下さい。（現在：長さ=2、開始文字列=''）"},
    {"Rfc4180LongEncloser2", {{"RFC4180", "1"}, {"ENCLOSER", "'"}, {"ENCLOSER2", "\"\""}}, {}, 4, "終了囲み文字列の長さは１にして下さい。（現在：長さ=2、終了文字列=\"\"）"},
    {"TerminatorUnset", {}, {"TERMINATOR"}, 4, "Error - 環境変数 TERMINATOR から区切り文字列が取得できませんでした。"},
    {"TerminatorNineBytes", {{"TERMINATOR", "123456789"}}, {}, 26, "上限バイト数：30"},
    // Delimiters that cannot be read back: one byte string in two roles, or
    // a delimiter of no byte at all (the control file would say X'').
    {"EncloserIsTerminator", {{"ENCLOSER", ","}}, {}, 8, "Error - 開始囲み文字列(ENCLOSER) と列区切り文字列(TERMINATOR) へ同じ文字列が指定されました（TERMINATED BY ','）。データを読み戻せないため指定できません。"},
    {"Encloser2IsTerminator", {{"ENCLOSER", "'"}, {"ENCLOSER2", ","}}, {}, 8, "終了囲み文字列(ENCLOSER2) と列区切り文字列(TERMINATOR) へ同じ文字列"},
    {"RowSeparatorIsTerminator", {{"TERMINATOR", "0x0a"}}, {}, 8, "レコード区切り文字列(ROWSEPARATOR) と列区切り文字列(TERMINATOR) へ同じ文字列が指定されました（TERMINATED BY X'0A'）"},
    {"RowSeparatorIsEncloser", {{"ENCLOSER", "|"}, {"ROWSEPARATOR", "|"}}, {}, 8, "開始囲み文字列(ENCLOSER) とレコード区切り文字列(ROWSEPARATOR) へ同じ文字列が指定されました（STR '|'）"},
    {"Rfc4180EncloserComma", {{"RFC4180", "1"}, {"ENCLOSER", ","}}, {}, 8, "開始囲み文字列(ENCLOSER) と列区切り文字列(RFC4180) へ同じ文字列"},
    {"EmbedEncloserIsTerminator", {{"EMBED_COLUMN_NAME", ";:;:"}}, {}, 8, "開始囲み文字列(EMBED_COLUMN_NAME) と列区切り文字列(EMBED_COLUMN_NAME) へ同じ文字列"},
    {"TerminatorNul", {{"TERMINATOR", "0x00"}}, {}, 8, "Error - 環境変数 TERMINATOR の値 0x00 は０バイトの区切り文字列です。0x00 で始まる区切り文字列は読み戻せないため指定できません。"},
    {"EncloserNul", {{"ENCLOSER", "0x00"}}, {}, 8, "Error - 環境変数 ENCLOSER の値 0x00 は０バイトの区切り文字列です。"},
    {"Encloser2Nul", {{"ENCLOSER", "'"}, {"ENCLOSER2", "0x000x27"}}, {}, 8, "Error - 環境変数 ENCLOSER2 の値 0x000x27 は０バイトの区切り文字列です。"},
    {"RowSeparatorNul", {{"ROWSEPARATOR", "0x00"}}, {}, 8, "Error - 環境変数 ROWSEPARATOR の値 0x00 は０バイトの区切り文字列です。"},
    {"EmbedEncloserNul", {{"EMBED_COLUMN_NAME", ",:0x00:"}}, {}, 8, "Error - 環境変数 EMBED_COLUMN_NAME の値 0x00 は０バイトの区切り文字列です。"},
    // Values that mean nothing: no number (or no hexadecimal number) where
    // one is read, a row count below 0.
    {"NumRowsNotANumber", {{"NUM_ROWS", "ten"}}, {}, 8, "Error - 環境変数 NUM_ROWS へ指定可能な範囲は 0以上 2147483647以下です。現在値 ten"},
    {"NumRowsNegative", {{"NUM_ROWS", "-5"}}, {}, 8, "Error - 環境変数 NUM_ROWS へ指定可能な範囲は 0以上 2147483647以下です。現在値 -5"},
    {"StdoutNotANumber", {{"STDOUT", "yes"}}, {}, 8, "Error - 環境変数 STDOUT へ指定可能な範囲は 0以上 2147483647以下です。現在値 yes"},
    {"StdoutTrailingWord", {{"STDOUT", "1 data"}}, {}, 8, "現在値 1 data"},
    {"IoOverlapScaleNotANumber", {{"IO_OVERLAP_SCALE", "many"}}, {}, 8, "Error - 環境変数 IO_OVERLAP_SCALE へ指定可能な範囲は 1以上 64以下です。現在値 many"},
    {"NumAsyncLobsNotANumber", {{"NUM_ASYNCLOBS", "4x"}}, {}, 8, "Error - 環境変数 NUM_ASYNCLOBS へ指定可能な範囲は 1以上 1024以下です。現在値 4x"},
    {"MngScrOutNotHex", {{"MNGSCROUT", "0xg"}}, {}, 8, "Error - 環境変数 MNGSCROUT へ指定可能な範囲は 0以上 4294967295以下です。現在値 0xg"},
    {"MinidumpTypeNotHex", {{"MINIDUMP_TYPE", "full"}}, {}, 8, "Error - 環境変数 MINIDUMP_TYPE へ指定可能な範囲は 0以上 4294967295以下です。現在値 full"},
    {"TafDelayTimeNotANumber", {{"TAF_DELAY_TIME", "soon"}}, {}, 8, "Error - 環境変数 TAF_DELAY_TIME へ指定可能な範囲は 0以上 600以下です。現在値 soon"},
    {"StdoutNegative", {{"STDOUT", "80000000"}}, {}, 8, "Error - 環境変数 STDOUT の値 80000000 は０か正数を指定して下さい。"},
    {"MinimumFreeSizeBad", {{"MINIMUM_FREE_SIZE", "lots"}}, {}, 8, ""},
    {"FpNumFmtTooLong", {{"FPNUMFMT", "99999999999999999999999999999999999999999999999999999E"}}, {}, 26, "最大長(53 バイト)を超えて 54 バイトが入力されました。FPNUMFMT="},
    {"AlterDestQuote", {{"ALTER_DEST", "A\"B"}}, {}, 4, "Error - 環境変数 ALTER_DEST へスキーマ・オブジェクト名としては無効な文字が指定されました。"},
    {"AlterDestMinus", {{"ALTER_DEST", "A-B"}}, {}, 4, "ALTER_DEST へ指定された文字列：A-B"},
    {"DataExtSlash", {{"DATAEXT", "../x"}}, {}, 60, "Error - 環境変数 DATAEXT へ無効な文字が指定されました。"},
    {"DataExtStar", {{"DATAEXT", "d*t"}}, {}, 60, "DATAEXT へ指定された文字列：d*t"},
    {"DstInfoUnsetWithScripts", {}, {"SKIPSCR"}, 4, "Error - 環境変数 DST_INFO へロード予定先接続情報を設定して下さい。"},
    {"DstInfoTooLong", {{"DST_INFO", kDst193.c_str()}}, {}, 26, "最大長(192 バイト)を超えて 193 バイトが入力されました。DST_INFO="},
    {"ExecPlusUnset", {}, {"EXEC_PLUS"}, 4, "Error - 環境変数 EXEC_PLUS からロード予定先システムでSQL*Plusを起動するコマンドが取得できませんでした。"},
    {"ExecLoadUnset", {}, {"EXEC_LOAD"}, 4, "Error - 環境変数 EXEC_LOAD からロード予定先システムでSQL*Loaderを起動するコマンドが取得できませんでした。"},
    {"ExecPlusBlankWithScripts", {{"DST_INFO", "u/p@d"}, {"EXEC_PLUS", " \t"}}, {"SKIPSCR"}, 4, "Error - 環境変数 EXEC_PLUS へ指定されたコマンドが無効です。[ \t]"},
    {"ExecLoadLineEndWithScripts", {{"DST_INFO", "u/p@d"}, {"EXEC_LOAD", "sqlldr\rx"}}, {"SKIPSCR"}, 4, "Error - 環境変数 EXEC_LOAD へ指定されたコマンドが無効です。"},
    {"FindStrCmdBlankWithScripts", {{"DST_INFO", "u/p@d"}, {"FINDSTRCMD", "  "}}, {"SKIPSCR"}, 4, "Error - 環境変数 FINDSTRCMD へ指定されたコマンドが無効です。[  ]"},
    {"RecLengthWithoutDiscrete", {{"RECLENGTH", "1"}, {"ENDTERM", "1"}}, {}, 8, "Error - レコード長を含める時(RECLENGTH)はデータファイルを分離(DISCRETE)して下さい。"},
    {"RecLengthWithoutEndTerm", {{"RECLENGTH", "1"}, {"DISCRETE", "1"}}, {}, 8, "Error - レコード長を含める時(RECLENGTH)はレコード末端の区切文字列(ENDTERM)が必要です。"},
    {"MaxLongSizeUnset", {}, {"MAXLONGSIZE"}, 4, "Error - 環境変数 MAXLONGSIZE からLONG型の取出し可能な最大長が取得できませんでした。"},
    {"MaxLongSizeNegative", {{"MAXLONGSIZE", "-1"}}, {}, 8, "Error - 環境変数 MAXLONGSIZE へ指定可能な範囲は 0以上 2147483643以下です。現在値 -1"},
    {"MaxLongSizeAtInt32Max", {{"MAXLONGSIZE", "2147483647"}}, {}, 8, "現在値 2147483647"},
    {"MaxLongSizeWrapsDefine", {{"MAXLONGSIZE", "2147483646"}}, {}, 8, "現在値 2147483646"},
    {"ExtNameBlobUnset", {}, {"EXTNAMEBLOB"}, 4, "Error - 環境変数 EXTNAMEBLOB からBLOB値をファイル出力するときの拡張子名が取得できませんでした。"},
    {"ExtNameBlobSlash", {{"EXTNAMEBLOB", "a/b"}}, {}, 60, "環境変数 EXTNAMEBLOB へ無効な文字が指定されました。"},
    {"ExtNameBlobTooLong", {{"EXTNAMEBLOB", kExt257.c_str()}}, {}, 26, "最大長(256 バイト)を超えて 257 バイトが入力されました。EXTNAMEBLOB="},
    {"ExtNameClobUnset", {}, {"EXTNAMECLOB"}, 4, "Error - 環境変数 EXTNAMECLOB からCLOB/NCLOB値をファイル出力するときの拡張子名が取得できませんでした。"},
    {"ExtNameClobColon", {{"EXTNAMECLOB", "c:d"}}, {}, 60, "環境変数 EXTNAMECLOB へ無効な文字が指定されました。"},
    {"FileSizeBad", {{"FILESIZE", "big"}}, {}, 8, ""},
    {"BindSizeSmall", {{"BIND_SIZE", "16383"}}, {}, 8, "Error - 環境変数 BIND_SIZE の値は 16 kB以上の値を指定して下さい。"},
    {"PartitioningFour", {{"PARTITIONING", "4"}, {"DISCRETE", "1"}}, {}, 8, "Error - 環境変数 PARTITIONING の値は、true か 0 以上 3 以下の値を指定して下さい。"},
    {"PartitioningMinusOne", {{"PARTITIONING", "-1"}, {"DISCRETE", "1"}}, {}, 8, "true か 0 以上 3 以下"},
    {"PartitioningWithoutDiscrete", {{"PARTITIONING", "1"}}, {}, 8, "Error - 環境変数 DISCRETE に値を指定（データファイルを分離）しない場合、環境変数 PARTITIONING は 0 を指定して下さい。"},
    {"LongTransitThree", {{"LONGTRANSIT", "3"}}, {}, 8, ""},
    {"LongTransitTwoWithoutAlias", {{"LONGTRANSIT", "2"}}, {}, 4, ""},
    {"FileMappingThree", {{"FILE_MAPPING", "3"}, {"DISCRETE", "1"}}, {}, 8, "Error - 環境変数 FILE_MAPPING の値は 0 から 2 までのいずれかを指定して下さい。現在の値：3"},
    {"ParallelismWraps", {{"PARALLELISM", "2147483647"}}, {}, 8, "Error - 環境変数 PARALLELISM の値は 1 以上 1024 以下の値を指定して下さい。指定された値:2147483647"},
    {"DurationBadName", {{"FILEDURATION", "du?r.log"}}, {}, 60, "Error - 環境変数 FILEDURATION へ無効な文字が指定されました。"},
    // The durations file is written at the end: a name it cannot take is
    // refused before any data is written.
    {"DurationDirectoryMissing", {{"FILEDURATION", "no-such-dir-c1021/d.log"}}, {}, 6, "Error - ファイルのオープンに失敗しました。no-such-dir-c1021/d.log:No such file or directory"},
    {"DurationIsADirectory", {{"FILEDURATION", "/"}}, {}, 6, "Error - ファイルのオープンに失敗しました。/:Is a directory"},
    {"DurationCreateExists", {{"FILEDURATION", "exists.log CREATE"}}, {}, 6, "Error - 同名のファイルが既に存在します。"},
    {"Number2BcdEight", {{"NUMBER2BCD", "8"}}, {}, 8, "Error - 環境変数 NUMBER2BCD の値は 7 か 91 のいずれかを指定して下さい。現在の値：8"},
    {"RowSeparatorElevenBytes", {{"ROWSEPARATOR", "12345678901"}}, {}, 8, ""},
    {"CharsetFormThree", {{"CHARSETFORM", "3"}}, {}, 8, "Error - 環境変数 CHARSETFORM の値は 1 か 2 のいずれかを指定して下さい。現在の値：3"},
};

class C1021Refusal : public C1021Options, public ::testing::WithParamInterface<tRefusal> {};

TEST_P(C1021Refusal, MessageAndCode) {
  const tRefusal& c = GetParam();
  if (std::string(c.szName) == "DurationCreateExists") {
    FILE* fp = fopen((scratch_.sFile("exists.log")).c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
  }
  EXPECT_EQ(rcRun(c.vSet, c.vUnset), c.iCode) << sOut_;
  EXPECT_NE(sOut_.find(c.szMessage), std::string::npos) << sOut_;
  if (c.szMessage[0] == '\0') {  // the message comes from a shared reader
    EXPECT_FALSE(sOut_.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, C1021Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.szName); });

// Values the run corrects, as their kind says, and settings that do only
// part of what they say: the run goes on, and a warning line says what it
// takes instead.
struct tWarning {
  const char* szName;
  tVars vSet;
  const char* szWarning;
};

const tWarning kWarnings[] = {
    {"IoOverlapScaleNegative", {{"IO_OVERLAP_SCALE", "-1"}}, "Warning - 環境変数 IO_OVERLAP_SCALE の値は 1 以上 64 以下の値を指定して下さい。指定された値:-1 補正後の値:0\n"},
    {"IoOverlapScaleAboveCap", {{"IO_OVERLAP_SCALE", "65"}}, "指定された値:65 補正後の値:64\n"},
    {"NumAsyncLobsAboveCap", {{"NUM_ASYNCLOBS", "2000"}}, "Warning - 環境変数 NUM_ASYNCLOBS の値は 1 以上 1024 以下の値を指定して下さい。指定された値:2000 補正後の値:1024\n"},
    {"RowidSplitNumPartsZero", {{"ROWID_SPLIT_NUM_PARTS", "0"}}, "Warning - 環境変数 ROWID_SPLIT_NUM_PARTS の値は 1 以上 1024 以下の値を指定して下さい。指定された値:0 補正後の値:4\n"},
    {"TafDelayTimeAboveRange", {{"TAF_DELAY_TIME", "601"}}, "Warning - 環境変数 TAF_DELAY_TIME の値は 0 以上 600 以下の値を指定して下さい。指定された値:601 補正後の値:60\n"},
    {"TafDelayTimeNegative", {{"TAF_DELAY_TIME", "-1"}}, "指定された値:-1 補正後の値:60\n"},
    {"MinidumpTypeBit31", {{"MINIDUMP_TYPE", "80000000"}}, "Warning - 環境変数 MINIDUMP_TYPE の値 80000000 は 7fffffff 以下の16進数を指定して下さい。0 とみなします。\n"},
    {"PriorityClassLowerCase", {{"PRIORITY_CLASS", "high"}}, "Warning - 環境変数 PRIORITY_CLASS の値 high は ABOVE_NORMAL, BELOW_NORMAL, HIGH, IDLE, NORMAL, REALTIME のいずれでもありません。NORMAL とみなします。\n"},
    // Settings that do what they say only in part: the run says which part.
    {"RowsUnset", {}, "Warning - 環境変数 ROWS に値が設定されていないため、表の行は出力されません。行を出力するには ROWS を設定して下さい。\n"},
    {"HeaderWithoutLoadScript", {{"EMBED_COLUMN_NAME", ",::"}}, "Warning - データファイルの先頭行は列名の見出し行です（EMBED_COLUMN_NAME）。ロード・スクリプトを作成しない（SKIPSCR）ため、SQL*Loader は skip=1 を指定して実行して下さい。\n"},
    {"HeaderIgnoresAuxiliaryDest", {{"EMBED_COLUMN_NAME", ",::"}, {"AUXILIARY_DEST", "/a,/b"}}, "Warning - 環境変数 EMBED_COLUMN_NAME を指定した場合は、環境変数 AUXILIARY_DEST へ指定した値は無視されます。\n"},
    {"HeaderIgnoresAltDirs", {{"EMBED_COLUMN_NAME", ",::"}, {"DFILE_ALT_DIRS", "/a"}}, "Warning - 環境変数 EMBED_COLUMN_NAME を指定した場合は、環境変数 DFILE_ALT_DIRS へ指定した値は無視されます。\n"},
    {"DataInControlFileIgnoresAltDirs", {{"DFILE_ALT_DIRS", "/a"}}, "Warning - 環境変数 DISCRETE を指定しない場合は、環境変数 DFILE_ALT_DIRS へ指定した値は無視されます。\n"},
    {"ThreadPriorityUnknown", {{"THREAD_PRIORITY", "FAST"}}, "Warning - 環境変数 THREAD_PRIORITY の値 FAST は ABOVE_NORMAL, BELOW_NORMAL, HIGHEST, IDLE, LOWEST, NORMAL, TIME_CRITICAL のいずれでもありません。NORMAL とみなします。\n"},
};

class C1021Warning : public C1021Options, public ::testing::WithParamInterface<tWarning> {};

TEST_P(C1021Warning, WarnsAndGoesOn) {
  const tWarning& c = GetParam();
  EXPECT_EQ(rcRun(c.vSet), kRcOk) << sOut_;
  EXPECT_NE(sOut_.find(c.szWarning), std::string::npos) << sOut_;
}

INSTANTIATE_TEST_SUITE_P(Table, C1021Warning, ::testing::ValuesIn(kWarnings),
                         [](const auto& info) { return std::string(info.param.szName); });

// The warnings of settings that do their part come only where they apply.
TEST_F(C1021Options, PartialSettingsWarnOnlyWhereTheyApply) {
  ASSERT_EQ(rcRun({{"ROWS", "1"}, {"DISCRETE", "1"}, {"DFILE_ALT_DIRS", "/a"}, {"AUXILIARY_DEST", "/b"}}), kRcOk) << sOut_;
  EXPECT_EQ(sOut_.find("Warning -"), std::string::npos) << sOut_;
  // The load script skips the header itself; RFC4180 and a header in every
  // numbered file write no control file for a loader to be run with.
  const std::vector<std::string> kScripts = {"SKIPSCR"};
  const struct {
    tVars vSet;
    std::vector<std::string> vUnset;
  } kCases[] = {
      {{{"ROWS", "1"}, {"EMBED_COLUMN_NAME", ",::"}, {"DST_INFO", "u/p@d"}}, kScripts},
      {{{"ROWS", "1"}, {"EMBED_COLUMN_NAME", ",::"}, {"RFC4180", "1"}}, {}},
      {{{"ROWS", "1"}, {"EMBED_COLUMN_NAME", ",:: FOREACH"}, {"FILESIZE", "1M"}}, {}},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(rcRun(c.vSet, c.vUnset), kRcOk) << sOut_;
    EXPECT_EQ(sOut_.find("skip=1"), std::string::npos) << sOut_;
    EXPECT_EQ(rSet_.bEmbedColumnName, 1);
  }
}

// The values the warnings name are the values the run takes; values within
// their range pass without a word.
TEST_F(C1021Options, CorrectedValuesAreTheOnesTaken) {
  ASSERT_EQ(rcRun({{"IO_OVERLAP_SCALE", "-1"}, {"NUM_ASYNCLOBS", "2000"}, {"TAF_DELAY_TIME", "601"},
                   {"MINIDUMP_TYPE", "80000000"}, {"PRIORITY_CLASS", "high"}, {"ROWID_SPLIT_NUM_PARTS", "0"}}),
            kRcOk)
      << sOut_;
  EXPECT_EQ(rSet_.iIoOverlapScale, 0u);
  EXPECT_EQ(rSet_.iNumAsyncLobs, 1024);
  EXPECT_EQ(rSet_.iTafDelayTime, 60u);
  EXPECT_EQ(rSet_.iMinidumpType, 0u);
  EXPECT_STREQ(rSet_.szPriorityClass, "NORMAL");
  EXPECT_EQ(rSet_.iRowidSplitNumParts, 4);
  ASSERT_EQ(rcRun({{"IO_OVERLAP_SCALE", "0"}, {"NUM_ASYNCLOBS", "8"}, {"TAF_DELAY_TIME", "0"},
                   {"MINIDUMP_TYPE", "0x21"}, {"PRIORITY_CLASS", "HIGH"}, {"THREAD_PRIORITY", "LOWEST"},
                   {"NUM_ROWS", "100"}, {"STDOUT", "0"}, {"MNGSCROUT", "ff"}}),
            kRcOk)
      << sOut_;
  EXPECT_EQ(sOut_.find("環境変数 IO_OVERLAP_SCALE"), std::string::npos) << sOut_;
  EXPECT_EQ(sOut_.find("補正後の値"), std::string::npos) << sOut_;
  EXPECT_EQ(sOut_.find("とみなします"), std::string::npos) << sOut_;
  EXPECT_EQ(rSet_.iIoOverlapScale, 0u);
  EXPECT_EQ(rSet_.iNumAsyncLobs, 8);
  EXPECT_EQ(rSet_.iTafDelayTime, 0u);
  EXPECT_EQ(rSet_.iMinidumpType, 0x21u);
  EXPECT_STREQ(rSet_.szPriorityClass, "HIGH");
  EXPECT_STREQ(rSet_.szThreadPriority, "LOWEST");
  EXPECT_EQ(rSet_.iNumRows, 100u);
  EXPECT_EQ(rSet_.iMngScrOut, 0xffu);
}

TEST_F(C1021Options, BaseSetPassesWithDefaults) {
  ASSERT_EQ(rcRun({}), kRcOk) << sOut_;
  EXPECT_STREQ(rSet_.szLoadMethod, "APPEND");
  EXPECT_EQ(rSet_.iTerminator, 1u);
  EXPECT_EQ(rSet_.sTerminator[0], ',');
  EXPECT_STREQ(rSet_.szTermClause, "TERMINATED BY ','");
  EXPECT_EQ(rSet_.iEncloser, 0u);
  EXPECT_STREQ(rSet_.szDataExt, "dat");
  EXPECT_EQ(rSet_.iBindSize, 16384u);
  EXPECT_EQ(rSet_.iParallelism, 1);
  EXPECT_EQ(rSet_.iRowSep, 1u);
  EXPECT_EQ(rSet_.sRowSep[0], '\n');
  EXPECT_EQ(rSet_.iCharsetForm, 1u);
  EXPECT_EQ(rSet_.iOverlapBufferLength, 65536u);
  EXPECT_EQ(rSet_.iRowidSplitNumParts, 4);
  EXPECT_EQ(rSet_.szDuration, std::string(gOutputDir) + "/_duration.log");
}

TEST_F(C1021Options, LoadMethodLowerCaseIsUpperCased) {
  ASSERT_EQ(rcRun({{"LOADMETHOD", "truncate"}}), kRcOk) << sOut_;
  EXPECT_STREQ(rSet_.szLoadMethod, "TRUNCATE");
}

TEST_F(C1021Options, Rfc4180WithoutTerminatorTakesCommaAndDoubleQuote) {
  ASSERT_EQ(rcRun({{"RFC4180", "1"}, {"RECLENGTH", "1"}, {"ENDTERM", "x"}}, {"TERMINATOR"}), kRcOk)
      << sOut_;
  EXPECT_EQ(rSet_.iTerminator, 1u);
  EXPECT_EQ(rSet_.sTerminator[0], ',');
  EXPECT_EQ(rSet_.iEncloser, 1u);
  EXPECT_EQ(rSet_.sEncloser[0], '"');
  EXPECT_EQ(rSet_.iEncloser2, 1u);
  EXPECT_EQ(rSet_.sEncloser2[0], '"');
  EXPECT_EQ(rSet_.bRecLength, 0);
  EXPECT_EQ(rSet_.szEndTerm, nullptr);
  EXPECT_EQ(rSet_.bDiscrete, 1);
  EXPECT_EQ(rSet_.bSkipScr, 1);
}

TEST_F(C1021Options, EmbedColumnNameSegments) {
  ASSERT_EQ(rcRun({{"EMBED_COLUMN_NAME", ",::"}, {"RECLENGTH", "1"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iTerminator, 1u);
  EXPECT_EQ(rSet_.sTerminator[0], ',');
  EXPECT_EQ(rSet_.iEncloser, 0u);
  EXPECT_EQ(rSet_.bEmbedColumnName, 1);
  EXPECT_EQ(rSet_.bEmbedForEach, 0);
  EXPECT_EQ(rSet_.bRecLength, 0);
  EXPECT_EQ(rSet_.bDiscrete, 1);

  ASSERT_EQ(rcRun({{"EMBED_COLUMN_NAME", ",:'':  FOREACH"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iEncloser, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rSet_.sEncloser), 2), "''");
  EXPECT_EQ(rSet_.iEncloser2, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rSet_.sEncloser2), 2), "''");
  EXPECT_EQ(rSet_.bEmbedForEach, 1);
}

TEST_F(C1021Options, PartitioningTrueInAnyCaseIsThree) {
  ASSERT_EQ(rcRun({{"PARTITIONING", "tRuE"}, {"DISCRETE", "1"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iPartitioning, 3u);
}

TEST_F(C1021Options, ParallelismZeroRunsWithOneAfterWarning) {
  ASSERT_EQ(rcRun({{"PARALLELISM", "0"}}), kRcOk);
  EXPECT_EQ(rSet_.iParallelism, 1);
  EXPECT_EQ(gParallelism.load(), 1);
  EXPECT_NE(sOut_.find("Warning - 環境変数 PARALLELISM の値は 1 以上 1024 以下の値を指定して下さい。指定された値:0 補正後の値:1"),
            std::string::npos)
      << sOut_;
}

TEST_F(C1021Options, MaxLongSizeBoundsPass) {
  ASSERT_EQ(rcRun({{"MAXLONGSIZE", "0"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iMaxLongSize, 0u);
  ASSERT_EQ(rcRun({{"MAXLONGSIZE", "2147483643"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iMaxLongSize, 2147483643u);
}

TEST_F(C1021Options, Number2BcdZeroPasses) {
  ASSERT_EQ(rcRun({{"NUMBER2BCD", "0"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iNumber2Bcd, 0u);
}

TEST_F(C1021Options, FileSizeIgnoredWithStreamLocator) {
  ASSERT_EQ(rcRun({{"FILESIZE", "1M"}, {"STDOUT", "1"}, {"STREAM_LOCATOR", "ipc_pipe:cat"}}),
            kRcOk)
      << sOut_;
  EXPECT_EQ(rSet_.iFileSize, 0u);
  ASSERT_EQ(rcRun({{"FILESIZE", "1M"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iFileSize, 1048576u);
}

// Whether the run's output goes to standard output is decided from the
// environment at start-up, before the options are read: the decision is
// the one the read settings give, and a value the reader refuses counts
// as no output there.
TEST_F(C1021Options, OutputToStandardOutputIsDecidedAsTheSettingsSay) {
  struct {
    const char* szStdout;   // null: unset
    const char* szLocator;  // null: unset
    bool bWant;
  } const cases[] = {
      {nullptr, nullptr, false},        {"0", nullptr, false},
      {"1", nullptr, true},             {"2", nullptr, true},
      {"0x4", nullptr, true},           {"7", "", true},  // an empty setting is unset
      {"1", "ipc_pipe:cat", false},     {"0", "ipc_pipe:cat", false},
      {"zz", nullptr, false},           {"80000000", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.szStdout ? c.szStdout : "(unset)") + " / " + (c.szLocator ? c.szLocator : "(unset)"));
    qmtest::tEnvVar vStdout("STDOUT", c.szStdout), vLoc("STREAM_LOCATOR", c.szLocator);
    EXPECT_EQ(bOutputToStdoutFromEnv(), c.bWant);
    tVars vSet;
    if (c.szStdout != nullptr) vSet.push_back({"STDOUT", c.szStdout});
    if (c.szLocator != nullptr) vSet.push_back({"STREAM_LOCATOR", c.szLocator});
    if (rcRun(vSet) == kRcOk) {
      EXPECT_EQ(bOutputToStdout(rSet_.iStdout, rSet_.szStreamLocator), c.bWant);
    } else {
      EXPECT_FALSE(c.bWant) << sOut_;
    }
  }
}

TEST_F(C1021Options, RowSeparatorHexAndWinTargetDefault) {
  ASSERT_EQ(rcRun({{"WINTARGET", "1"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.iRowSep, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rSet_.sRowSep), 2), "\r\n");
  EXPECT_STREQ(rSet_.szRowSepClause, "STR X'0D0A'");
}

TEST_F(C1021Options, OverlapBufferLengthOutOfRangeWarnsAndDefaults) {
  ASSERT_EQ(rcRun({{"OVERLAP_BUFFER_LENGTH", "100"}}), kRcOk);
  EXPECT_EQ(rSet_.iOverlapBufferLength, 65536u);
  EXPECT_NE(sOut_.find("Warning - 環境変数 OVERLAP_BUFFER_LENGTH の値はセクタ・サイズ以上 268435456 Bytes以下の値を指定して下さい。"),
            std::string::npos)
      << sOut_;
}

TEST_F(C1021Options, RowidSplitIgnoredWithoutRows) {
  ASSERT_EQ(rcRun({{"ROWID_SPLIT_MIN_SIZE", "1M"}}), kRcOk);
  EXPECT_EQ(rSet_.iRowidSplitMinSize, 0u);
  EXPECT_NE(sOut_.find("Warning - 環境変数 ROWS に値が設定されていない場合は、環境変数 ROWID_SPLIT_MIN_SIZE"),
            std::string::npos)
      << sOut_;
  ASSERT_EQ(rcRun({{"ROWID_SPLIT_MIN_SIZE", "1M"}, {"ROWS", "1"}, {"SORTING", "1"}}), kRcOk);
  EXPECT_EQ(rSet_.iRowidSplitMinSize, 0u);
  EXPECT_NE(sOut_.find("Warning - 環境変数 SORTING に値を指定している場合は"), std::string::npos) << sOut_;
}

TEST_F(C1021Options, CharsetFormTwoWritesDataFilesOnly) {
  ASSERT_EQ(rcRun({{"CHARSETFORM", "2"}, {"GETEXTTBL", "1"}}), kRcOk);
  EXPECT_EQ(rSet_.iCharsetForm, 2u);
  EXPECT_EQ(rSet_.bGetExtTbl, 0);
  EXPECT_NE(sOut_.find("Warning - 環境変数 CHARSETFORM へ値 2 が指定されました。"), std::string::npos);
}

// The longest name a unit could make in the output directory is checked
// when the options are read, not when a file is opened half-way.
TEST_F(C1021Options, APathThatCannotHoldTheLongestNameIsRefused) {
  std::string szDeep = scratch_.sPath() + "/" + std::string(150, 'd');
  std::filesystem::create_directory(szDeep);  // the output directory exists, as the start-up checks
  gOutputDir = szDeep.c_str();
  EXPECT_EQ(rcRun({{"DATAEXT", "dat"}}), kRcOk) << sOut_;
  EXPECT_EQ(rcRun({{"DATAEXT", std::string(60, 'e').c_str()}}), kRcLongFileName) << sOut_;
  EXPECT_NE(sOut_.find("ファイル名が長すぎます。"), std::string::npos) << sOut_;
  EXPECT_EQ(rcRun({{"EXTNAMECLOB", std::string(60, 'c').c_str()}}), kRcLongFileName) << sOut_;
  gOutputDir = scratch_.dir.c_str();
}

TEST_F(C1021Options, DurationNameGoesIntoOutputDirectoryWithMode) {
  ASSERT_EQ(rcRun({{"FILEDURATION", "times.log append"}}), kRcOk) << sOut_;
  EXPECT_EQ(rSet_.szDuration, std::string(gOutputDir) + "/times.log");
  EXPECT_STREQ(rSet_.szDurationMode, "a");
}

// The table itself: one row per variable, every row able to be read, a
// copied text within its field, and the variables of the base set among the
// rows.
TEST(C1021OptionTable, RowsAreWellFormed) {
  std::vector<std::string> vNames;
  for (const tC1021Option& o : kC1021Options) {
    ASSERT_NE(o.szName, nullptr);
    bool bOwnReader = o.iKind == tC1021OptKind::kRule || o.iKind == tC1021OptKind::kCustom;
    EXPECT_EQ(o.rcRead != nullptr, bOwnReader) << o.szName;
    if (o.iKind == tC1021OptKind::kRule) {
      EXPECT_EQ(o.szName[0], '(') << o.szName;
      continue;
    }
    EXPECT_GT(o.iSize, 0u) << o.szName;
    EXPECT_LE(o.iField + o.iSize, sizeof(tC1021Settings)) << o.szName;
    if (o.iKind == tC1021OptKind::kCopy) {
      EXPECT_LT(static_cast<size_t>(o.iMax), o.iSize) << o.szName;
    }
    for (const std::string& s : vNames) EXPECT_NE(s, o.szName);
    vNames.push_back(o.szName);
  }
  for (const auto& p : kBase) {
    EXPECT_NE(std::find(vNames.begin(), vNames.end(), p.first), vNames.end()) << p.first;
  }
}

}  // namespace
