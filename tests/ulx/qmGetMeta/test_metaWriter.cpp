// The writer helpers of the schema extractor without a database: the object
// header, the per-object files of METADIV (mapped names, clashes within a
// run, the include line, names too long), the set of names, the text
// cleaner of views and triggers, the column-id prefix, CR LF conversion,
// exact storage sizes, names inside literals, text kept aside for a later
// place of the script, the lines of stored texts that SQL*Plus acts on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cFile.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "qmTestSingleton.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"
#include "ulx/ulx.h"

namespace {

namespace fs = std::filesystem;
using metatest::tScript;

TEST(ObjectHeader, ThreeLinesWithTagSequenceAndName) {
  ulxtest::tScratch s;
  tScript f(s.dir / "h.sql");
  ASSERT_EQ(rcRptObjHeader(f.fp, "Syns", 7, "S1"), 0);
  ASSERT_EQ(rcRptObjHeader(f.fp, "Tabs", 123456, "A B/C"), 0);
  EXPECT_EQ(f.text(), "/*\r\n * Syns: 000007. S1\r\n */\r\n/*\r\n * Tabs: 123456. A B/C\r\n */\r\n");
}

// A quoted name may hold "*/" or a line end: the header's comment must not
// end early, or the rest of the line would run as SQL on replay.
TEST(ObjectHeader, ANameCannotEndTheComment) {
  struct {
    const char* szName;
    const char* szLine;
  } const kCases[] = {
      {"A*/B", " * Tabs: 000001. A* /B\r\n"},
      {"*/ drop table X", " * Tabs: 000001. * / drop table X\r\n"},
      {"A\r\nB", " * Tabs: 000001. A  B\r\n"},
      {"**/*", " * Tabs: 000001. ** /*\r\n"},
      {"*", " * Tabs: 000001. *\r\n"},
  };
  for (const auto& c : kCases) {
    ulxtest::tScratch s;
    tScript f(s.dir / "h.sql");
    ASSERT_EQ(rcRptObjHeader(f.fp, "Tabs", 1, c.szName), 0);
    std::string text = f.text();
    EXPECT_EQ(text, std::string("/*\r\n") + c.szLine + " */\r\n") << c.szName;
    EXPECT_EQ(text.find("*/"), text.size() - 4) << c.szName;
  }
}

// A name or value inside a '...' literal: a single quote would end the
// literal and the rest would run as SQL on replay.
TEST(Literal, SingleQuotesAreDoubled) {
  struct {
    const char* szText;
    const char* szWritten;
  } const kCases[] = {
      {"PLAIN", "PLAIN"},
      {"O'BRIEN", "O''BRIEN"},
      {"'", "''"},
      {"a''b'", "a''''b''"},
      {"x'); drop table t; --", "x''); drop table t; --"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    ulxtest::tScratch s;
    tScript f(s.dir / "l.sql");
    ASSERT_EQ(rcMetaPutsLiteral(f.fp, c.szText), 0) << c.szText;
    EXPECT_EQ(f.text(), c.szWritten) << c.szText;
  }
}

// Text kept aside lands where it is put, in the order written, each time
// what was written since the last put; the scratch file goes with the
// module, also when it was never read.
TEST(DeferredText, WrittenNowPutLater) {
  ulxtest::tScratch s;
  std::string szOut = s.dir.string();
  gOutputDir = szOut.c_str();
  const std::string sBig(70000, 'x');  // more than the write cache
  std::string sMain;
  {
    tScript main(s.dir / "main.sql");
    cDeferredText* o = nullptr;
    ASSERT_EQ(rcDeferredText(&o, "snps"), 0);
    ASSERT_EQ(rcMetaPuts(*ppDeferredFile(o), "late 1\r\n"), 0);
    ASSERT_EQ(rcMetaPuts(*ppDeferredFile(o), sBig.c_str()), 0);
    EXPECT_EQ(iDeferredBytes(o), 8u + sBig.size());
    ASSERT_EQ(rcMetaPuts(main.fp, "early\r\n"), 0);
    ASSERT_EQ(rcPutDeferredText(o, main.fp), 0);
    EXPECT_EQ(iDeferredBytes(o), 0u);
    ASSERT_EQ(rcMetaPuts(*ppDeferredFile(o), "late 2\r\n"), 0);
    ASSERT_EQ(rcMetaPuts(main.fp, "between\r\n"), 0);
    ASSERT_EQ(rcPutDeferredText(o, main.fp), 0);
    ASSERT_EQ(rcPutDeferredText(o, main.fp), 0);  // nothing new
    ASSERT_EQ(rcMetaPuts(*ppDeferredFile(o), "never put\r\n"), 0);
    vDeferredText(&o);
    EXPECT_EQ(o, nullptr);
    sMain = main.text();
  }
  gOutputDir = ".";
  EXPECT_EQ(sMain, "early\r\nlate 1\r\n" + sBig + "between\r\nlate 2\r\n");
  std::vector<std::string> vLeft;
  for (const auto& e : fs::directory_iterator(s.dir)) vLeft.push_back(e.path().filename().string());
  EXPECT_EQ(vLeft, std::vector<std::string>{"main.sql"});
}

// The records of the writer helpers come from the counted allocator like
// every other record (so the counts at exit cover them) and go back to it
// when freed. What else a record holds is made by the same helper
// ("file only": the scratch file of text kept aside, made on its own), so
// the record's own blocks are the difference.
TEST(CountedRecords, WriterRecordsComeFromTheCountedAllocator) {
  ulxtest::tScratch s;
  std::string szOut = s.dir.string();
  gOutputDir = szOut.c_str();
  struct tCase {
    const char* szName;
    std::function<void*()> fnMake;  // null on failure
    std::function<void(void*)> fnFree;
  };
  const tCase kCases[] = {
      {"file only",
       [&] {
         cFile* f = nullptr;
         uint64_t iBytes = 0;
         EXPECT_EQ(rcOpenScriptFile((s.dir / "plain.tmp").c_str(), &f, &iBytes), 0);
         return static_cast<void*>(f);
       },
       [&](void* p) {
         cFile* f = static_cast<cFile*>(p);
         vFile(&f);
       }},
      {"per-object file names",
       [] {
         cMetaDiv* o = nullptr;
         EXPECT_EQ(rcMetaDiv(&o), 0);
         EXPECT_EQ(rcReserveMetaDivName(o, "meta.sql"), 0);
         return static_cast<void*>(o);
       },
       [](void* p) {
         cMetaDiv* o = static_cast<cMetaDiv*>(p);
         vMetaDiv(&o);
         EXPECT_EQ(o, nullptr);
       }},
      {"text kept aside",
       [] {
         cDeferredText* o = nullptr;
         EXPECT_EQ(rcDeferredText(&o, "late"), 0);
         return static_cast<void*>(o);
       },
       [](void* p) {
         cDeferredText* o = static_cast<cDeferredText*>(p);
         vDeferredText(&o);
         EXPECT_EQ(o, nullptr);
       }},
  };
  std::vector<int64_t> vHeld;
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    const int64_t iBefore = qmtest::iLiveCountedBlocks();
    void* p = c.fnMake();
    ASSERT_NE(p, nullptr);
    vHeld.push_back(qmtest::iLiveCountedBlocks() - iBefore);
    c.fnFree(p);
    EXPECT_EQ(qmtest::iLiveCountedBlocks(), iBefore) << "every counted block is given back";
  }
  gOutputDir = ".";
  EXPECT_GE(vHeld[1], 1) << "the names' record";
  EXPECT_GE(vHeld[2], vHeld[0] + 1) << "the record besides its scratch file";
}

class PerObjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    szOut = s.dir.string();
    gOutputDir = szOut.c_str();
    ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  }
  void TearDown() override {
    vMetaDiv(&oMetaDiv);
    gOutputDir = ".";
  }
  // Opens the file of one object, writes its name into it and closes it.
  rc_t open(tScript& main, const std::string& name) {
    cFile* fp = main.fp;
    rc_t rc = rcAllocFpDefRpt(oMetaDiv, main.fp, &fp, &iBytes, name.c_str());
    if (rc == 0) {
      EXPECT_NE(fp, main.fp);
      EXPECT_EQ(rcMetaPuts(fp, name.c_str()), 0);
      vFile(&fp);
    }
    return rc;
  }
  ulxtest::tScratch s;
  std::string szOut;
  cMetaDiv* oMetaDiv = nullptr;
  uint64_t iBytes = 0;
};

TEST_F(PerObjectFiles, BlanksAndSlashesBecomeUnderscores) {
  tScript main(s.dir / "main.sql");
  ASSERT_EQ(open(main, "A B/C"), 0);
  EXPECT_EQ(main.text(), "@@A_B_C.sql;\r\n");
  EXPECT_EQ(qmtest::readFile(s.dir / "A_B_C.sql"), "A B/C");
  EXPECT_EQ(iBytes, 5u);
}

// Names that map onto one file, or onto a file named earlier in the run
// (a table T_FK and T's foreign-key file, a package P_BODY and P's body,
// a name differing only in case), each get a file of their own.
TEST_F(PerObjectFiles, ClashingNamesGetNumberedFiles) {
  ASSERT_EQ(rcReserveMetaDivName(oMetaDiv, "meta.sql"), 0);
  tScript main(s.dir / "meta.sql");
  struct {
    const char* szName;
    const char* szFile;
  } const kCases[] = {
      {"A B", "A_B.sql"},     {"A_B", "A_B_2.sql"},    {"A/B", "A_B_3.sql"},
      {"T_FK", "T_FK.sql"},   {"T_FK", "T_FK_2.sql"},  {"P_BODY", "P_BODY.sql"},
      {"P_BODY", "P_BODY_2.sql"}, {"a_b", "a_b_4.sql"}, {"A_B_2", "A_B_2_2.sql"},
      {"META", "META_2.sql"},  // the main script's own name is taken
  };
  std::string want;
  for (const auto& c : kCases) {
    ASSERT_EQ(open(main, c.szName), 0) << c.szName;
    want += std::string("@@") + c.szFile + ";\r\n";
  }
  EXPECT_EQ(main.text(), want);
  for (const auto& c : kCases) {
    EXPECT_TRUE(fs::exists(s.dir / c.szFile)) << c.szFile;
  }
  EXPECT_EQ(qmtest::readFile(s.dir / "A_B_3.sql"), "A/B");
  EXPECT_EQ(qmtest::readFile(s.dir / "META_2.sql"), "META");
  EXPECT_EQ(qmtest::readFile(s.dir / "meta.sql"), want);
}

// A run of many objects: the names stay taken however many there are
// (reserved twice, a name counts once), a clash found among hundreds gets
// the next free number, and every block of the book goes back with it.
TEST_F(PerObjectFiles, HundredsOfNamesKeepTheirNumbering) {
  tScript main(s.dir / "main.sql");
  const int64_t iBefore = qmtest::iLiveCountedBlocks();
  cMetaDiv* oBook = nullptr;
  ASSERT_EQ(rcMetaDiv(&oBook), 0);
  for (int i = 0; i < 300; i++) ASSERT_EQ(rcReserveMetaDivName(oBook, ("N" + std::to_string(i) + ".sql").c_str()), 0);
  ASSERT_EQ(rcReserveMetaDivName(oBook, "n7.SQL"), 0);
  std::swap(oBook, oMetaDiv);
  struct {
    const char* szName;
    const char* szFile;
  } const kCases[] = {
      {"n7", "n7_2.sql"}, {"N299", "N299_2.sql"}, {"N300", "N300.sql"}, {"N7", "N7_3.sql"}, {"N300", "N300_2.sql"},
  };
  std::string want;
  for (const auto& c : kCases) {
    ASSERT_EQ(open(main, c.szName), 0) << c.szName;
    want += std::string("@@") + c.szFile + ";\r\n";
  }
  std::swap(oBook, oMetaDiv);
  EXPECT_EQ(main.text(), want);
  EXPECT_EQ(qmtest::readFile(s.dir / "N7_3.sql"), "N7");
  vMetaDiv(&oBook);
  EXPECT_EQ(qmtest::iLiveCountedBlocks(), iBefore) << "every counted block is given back";
}

// An object's file holds no password: it gets the mode of the user's
// umask, like the main script.
TEST_F(PerObjectFiles, FilesFollowTheUmask) {
  tScript main(s.dir / "main.sql");
  struct {
    const char* szName;
    mode_t iUmask;
    unsigned iMode;
  } const kCases[] = {
      {"U022", 022, 0644},
      {"U027", 027, 0640},
      {"U077", 077, 0600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    mode_t iOld = umask(c.iUmask);
    rc_t rc = open(main, c.szName);
    umask(iOld);
    ASSERT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(stat((s.dir / (std::string(c.szName) + ".sql")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777u, c.iMode);
  }
}

TEST_F(PerObjectFiles, APathOf260BytesIsRefusedWith15) {
  tScript main(s.dir / "main.sql");
  std::string name(260 - szOut.size() - 1 - 4, 'N');  // dir + '/' + name + ".sql" = 260
  cFile* fp = main.fp;
  EXPECT_EQ(rcAllocFpDefRpt(oMetaDiv, main.fp, &fp, &iBytes, name.c_str()), 15);
  EXPECT_EQ(fp, main.fp);
  name.pop_back();  // 259 bytes fit
  EXPECT_EQ(open(main, name), 0);
  EXPECT_EQ(main.text(), "@@" + name + ".sql;\r\n");
}

TEST(NameSet, EachNameOnceNewestFirst) {
  tObjectName* oHead = nullptr;
  for (const char* n : {"USERS", "TS2", "USERS", "A_VERY_LONG_TABLESPACE_NAME_OF_MORE_THAN_THIRTY_BYTES", "TS2"})
    ASSERT_EQ(rcIsObjectName(&oHead, n), 0);
  std::vector<std::string> got;
  for (tObjectName* p = oHead; p != nullptr; p = p->oNext) got.push_back(p->szName);
  EXPECT_EQ(got, (std::vector<std::string>{"A_VERY_LONG_TABLESPACE_NAME_OF_MORE_THAN_THIRTY_BYTES", "TS2", "USERS"}));
  EXPECT_TRUE(bHasObjectName(oHead, "TS2"));
  EXPECT_FALSE(bHasObjectName(oHead, "ts2"));
  vFreeObjectNames(&oHead);
  EXPECT_EQ(oHead, nullptr);
}

// The ends are trimmed and one line feed closes the text; the inside stays
// as it was, blank lines of literals and comments included.
TEST(TextCleaner, TrimsTheEndsOnly) {
  struct {
    const char* szIn;
    const char* szOut;
  } const kCases[] = {
      {"select 1 from dual", "select 1 from dual\n"},
      {"\r\n\t  select 1\r\n  from dual \n\n\n", "select 1\r\n  from dual\n"},
      {"select 'A\n\n\nB' from dual", "select 'A\n\n\nB' from dual\n"},
      {"begin\n  null;\n\n  -- done\nend;\n", "begin\n  null;\n\n  -- done\nend;\n"},
      {" \xE3\x81\x82 ", "\xE3\x81\x82\n"},
  };
  for (const auto& c : kCases) {
    char* szOut = nullptr;
    ASSERT_EQ(rcRmvSeqLf(c.szIn, &szOut), 0) << c.szIn;
    EXPECT_STREQ(szOut, c.szOut);
    free(szOut);
  }
  for (const char* szBlank : {"", " \r\n\t "}) {
    char* szOut = nullptr;
    EXPECT_EQ(rcRmvSeqLf(szBlank, &szOut), 26) << '"' << szBlank << '"';
    EXPECT_EQ(szOut, nullptr);
  }
}

TEST(ColumnIdPrefix, OnlyWithPrintColId) {
  unsetenv("PRINTCOLID");
  EXPECT_STREQ(szColumnIdPrefix(7), "");
  setenv("PRINTCOLID", "", 1);  // empty counts as unset
  EXPECT_STREQ(szColumnIdPrefix(7), "");
  setenv("PRINTCOLID", "Y", 1);
  EXPECT_STREQ(szColumnIdPrefix(7), "/* 0007 */ ");
  EXPECT_STREQ(szColumnIdPrefix(12345), "/* 12345 */ ");
  unsetenv("PRINTCOLID");
}

// Storage sizes are exact, in 64 bits: the largest unit that divides them.
TEST(ExactSize, LargestUnitThatDividesTheSize) {
  struct {
    uint64_t iBytes;
    const char* szSize;
  } const kCases[] = {
      {0, "0"},
      {1000, "1000"},                               // no unit divides it
      {1024, "1K"},
      {65536, "64K"},
      {10240000, "10000K"},                         // 10,000 KB: no M divides it
      {1048576, "1M"},
      {1073741824ull * 5, "5G"},                    // beyond 32 bits
      {1099511627776ull * 3, "3T"},
      {1125899906842624ull, "1P"},
      {1152921504606846976ull, "1E"},
      {1152921504606846976ull * 8, "8E"},
      {18446744073709551615ull, "18446744073709551615"},
  };
  for (const auto& c : kCases) EXPECT_STREQ(szExactSize(c.iBytes), c.szSize) << c.iBytes;
}

TEST(LongTexts, LineFeedsBecomeCrLf) {
  ulxtest::tScratch s;
  tScript f(s.dir / "t.sql");
  ASSERT_EQ(rcMetaPutsCrLf(f.fp, "a\nb\r\nc\rd"), 0);
  ASSERT_EQ(rcMetaPutsCrLf(f.fp, ""), 0);
  ASSERT_EQ(rcMetaPrintf(f.fp, "%s%s%s", "\"", "X", "\""), 0);
  EXPECT_EQ(f.text(), "a\r\nb\r\nc\r\nd\"X\"");
}

// Each kind of line SQL*Plus acts on, in the text of a SQL statement and
// inside PL/SQL (where a ";" at a line's end ends nothing).
TEST(ClientLines, EachKindInSqlAndPlsqlTexts) {
  struct {
    const char* szLine;
    tClientLine iSql;
    tClientLine iPlsql;
  } const kCases[] = {
      {"#host rm -rf x", kClientLineHash, kClientLineHash},
      {"#", kClientLineHash, kClientLineHash},
      {" #not first", kClientLineNone, kClientLineNone},
      {".", kClientLineDot, kClientLineDot},
      {"  .\t\r", kClientLineDot, kClientLineDot},
      {".b", kClientLineNone, kClientLineNone},
      {"/", kClientLineSlash, kClientLineSlash},
      {" / \r", kClientLineSlash, kClientLineSlash},
      {"/* comment */", kClientLineNone, kClientLineNone},
      {"a / b", kClientLineNone, kClientLineNone},
      {"-- the key;", kClientLineSemicolon, kClientLineNone},
      {"x = 1; ", kClientLineSemicolon, kClientLineNone},
      {"x = 1;\r", kClientLineSemicolon, kClientLineNone},
      {"a; b", kClientLineNone, kClientLineNone},
      {"", kClientLineNone, kClientLineNone},
      {"   ", kClientLineNone, kClientLineNone},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(iClientLineKind(c.szLine, true), c.iSql) << "[" << c.szLine << "]";
    EXPECT_EQ(iClientLineKind(c.szLine, false), c.iPlsql) << "[" << c.szLine << "]";
  }
}

// One warning per line the client acts on, naming the object, the text and
// the line by its number in the stored text.
TEST(ClientLines, EveryLineIsWarnedWithItsNumber) {
  qmtest::tCaptureStream cap(gOut);
  vWarnClientLines(nullptr, "select a\r\n/\n-- b;\n#c\n.\nfrom t", "V1", "問合せ", true);
  vWarnClientLines(nullptr, "begin\n  null; -- ok;\n/\nend;", "TR1", "本体", false);
  vWarnClientLines(nullptr, nullptr, "X", "問合せ", true);
  const std::string s = cap.sText();
  for (const char* sz : {"Warning - V1 の問合せの 2 行目 \"/\" で SQL*Plus はここで文を終えて実行します。",
                         "Warning - V1 の問合せの 3 行目 \"-- b;\" で SQL*Plus はここで文を終えて実行します。",
                         "Warning - V1 の問合せの 4 行目 \"#c\" で SQL*Plus はコマンドとして実行します。",
                         "Warning - V1 の問合せの 5 行目 \".\" で SQL*Plus はここで文の入力を終えます。",
                         "Warning - TR1 の本体の 3 行目 \"/\" で SQL*Plus はここで文を終えて実行します。"})
    EXPECT_TRUE(qmtest::contains(s, sz)) << sz << "\n" << s;
  EXPECT_FALSE(qmtest::contains(s, "TR1 の本体の 2 行目")) << s;
  EXPECT_FALSE(qmtest::contains(s, "V1 の問合せの 1 行目")) << s;
  EXPECT_FALSE(qmtest::contains(s, "V1 の問合せの 6 行目")) << s;
}

}  // namespace
