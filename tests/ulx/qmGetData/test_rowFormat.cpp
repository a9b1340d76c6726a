// Records of the variable and fixed formats (qmRowFormat) from fetch
// arrays filled by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qmTestKit.h"
#include "qmTestSingleton.h"
#include "qmGetData/unlLayout.h"
#include "ulx/qmGetData/qmRowFormat.h"
#include "qmLibs/cCriticalSection.h"
#include "ulx/qmGetData/qmValueConv.h"
#include "ulx/qmGetData/qmValueFiles.h"

namespace {

using unltest::tLayout;

// Formats rows 0 to n-1 in order and returns the output they build up together. The status check
// does not stop the loop, so a failing row is named by its number and the later rows are still
// tried.
std::string sRows(tLayout& l, uint32_t n) {
  for (uint32_t r = 0; r < n; ++r) EXPECT_EQ(rcFormatRow(&l.u, r), kRcOk) << "row " << r;
  return l.out();
}

TEST(RowFormatVar, EnclosuresTerminatorsNullsAndSeparator) {
  tLayout l;
  l.vEncl("\"", "\"");
  l.vRowSep("\r\n");
  uint32_t a = l.add("A", 1, 20);
  uint32_t n = l.add("N", 2, 22, 9, 2);
  uint32_t d = l.add("D", 12, 7);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(a, 0, "x\"y,z");
  l.setNum(n, 0, -12.5);
  l.setText(d, 0, "2024-02-29 13:45:10");
  l.setNull(a, 1);
  l.setNull(n, 1);
  l.setNull(d, 1);
  l.setText(a, 2, "");
  l.setNum(n, 2, 0.25);
  l.setText(d, 2, "9999-12-31 23:59:59");
  // Inner quotes are doubled, and a fraction below one has no leading zero. NULL text and NULL
  // dates still get their enclosures, just as the empty string in row 2 does, while a NULL number
  // leaves nothing between the terminators.
  EXPECT_EQ(sRows(l, 3),
            "\"x\"\"y,z\",-12.5,\"2024-02-29 13:45:10\"\r\n"
            "\"\",,\"\"\r\n"
            "\"\",.25,\"9999-12-31 23:59:59\"\r\n");
}

TEST(RowFormatVar, Rfc4180RowsAreReadBackByTheRules) {
  // RFC4180: "," terminator, '"' enclosures, quotes doubled, CR LF records,
  // line breaks inside quoted fields.
  tLayout l;
  l.vEncl("\"", "\"");
  l.vRowSep("\r\n");
  l.s.bRfc4180 = 1;
  uint32_t a = l.add("A", 1, 40);
  uint32_t b = l.add("B", 96, 3);
  ASSERT_EQ(l.layout(), kRcOk);
  // The layout step picks the converter for each column. Checking the pointer ties the doubled
  // quotes expected below to the escaping copy.
  EXPECT_EQ(l.col(a)->rcConv, &rcSqltWithEscapeCopy);
  l.setText(a, 0, "he said \"hi\"\r\nbye");
  l.setText(b, 0, "a,b");
  EXPECT_EQ(sRows(l, 1), "\"he said \"\"hi\"\"\r\nbye\",\"a,b\"\r\n");
}

TEST(RowFormatVar, NumbersAreEnclosedOnlyWithEncloseNumber) {
  for (int bEncl = 0; bEncl < 2; ++bEncl) {
    tLayout l;
    l.vEncl("'", "'");
    l.s.bEncloseNumber = bEncl ? 1 : 0;
    uint32_t n = l.add("N", 2, 22, 5, 0);
    uint32_t f = l.add("F", 101, 8);
    ASSERT_EQ(l.layout(), kRcOk);
    l.setNum(n, 0, 42.0);
    l.setNum(f, 0, 0.5);
    // No separator is set here, so records end in a plain line feed.
    EXPECT_EQ(sRows(l, 1), bEncl ? "'42','0.5'\n" : "42,0.5\n");
  }
}

TEST(RowFormatVar, RecordLengthPrefixCountsDataAndSeparator) {
  tLayout l;
  l.vRowSep("\r\n");
  l.s.bRecLength = 1;
  l.s.szEndTerm = "1";
  uint32_t a = l.add("A", 1, 40);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(a, 0, std::string(24, 'x'));  // 24 bytes + terminator = 25
  l.setText(a, 1, "");
  // The ten-digit prefix does not count itself. Row 0 has 24 data bytes, the trailing comma and CR
  // LF: 24 + 1 + 2 = 27. The empty row still counts 0 + 1 + 2 = 3.
  EXPECT_EQ(sRows(l, 2), "0000000027" + std::string(24, 'x') + ",\r\n" + "0000000003,\r\n");
}

TEST(RowFormatVar, NullInlineLongIsWrittenWithLengthZero) {
  // A table holds one LONG or one LONG RAW column.
  for (uint16_t iType : {uint16_t{8}, uint16_t{24}}) {
    tLayout l;
    l.add("L", iType, 0);
    l.add("ID", 2, 22, 5, 0);
    ASSERT_EQ(l.layout(), kRcOk);
    ASSERT_STREQ(l.col(1)->szName, "L") << "moved last";
    // Layout moves the long column behind ID, so the indexes returned by add no longer fit and the
    // positions after the move are set by hand.
    uint32_t i = 0, g = 1;
    l.setNum(i, 0, 1.0);
    l.setLong(g, 0, "abc");
    l.setNum(i, 1, 2.0);
    // Row 1: NULL, with the previous row's length still in the buffer.
    memcpy(l.value(g, 1), l.value(g, 0), 7);
    l.setNull(g, 1);
    // Type 8 carries its length as ten decimal digits, type 24 as four raw bytes with the lowest
    // first. The explicit sizes 7 and 4 are needed because a string built from the bare literal
    // would end at its first zero byte.
    std::string sExpected =
        iType == 8 ? "1,0000000003abc\n2,0000000000\n"
                   : "1," + std::string("\x03\0\0\0abc", 7) + "\n2," + std::string("\0\0\0\0", 4) + "\n";
    EXPECT_EQ(sRows(l, 2), sExpected);
  }
}

TEST(RowFormatVar, LongCutAtMaxLongSizeIsWarnedOncePerUnitAndWritten) {
  qmtest::bResetProcessObject();
  tLayout l;
  l.s.iMaxLongSize = 3;
  // Reported row numbers are the base plus the array row plus one, so rows 0 and 1 appear as 1,234
  // and 1,235.
  l.u.iRowBase = 1233;
  uint32_t g = l.add("L", 8, 0);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setLong(g, 0, "abc");
  l.col(g)->pInd[0] = 5;  // cut: the value had 5 bytes
  l.setLong(g, 1, "xyz");
  l.col(g)->pInd[1] = -2;  // cut: longer than 32767
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  std::string s = sRows(l, 2);
  std::string m = oOut.sStop();
  EXPECT_EQ(s, "0000000003abc\n0000000003xyz\n");
  // The first and last match coincide only if the heading is not repeated, although both cut rows
  // are listed under it.
  EXPECT_EQ(m.find("Warning -"), m.rfind("Warning -")) << m;
  EXPECT_NE(m.find("T.L, 1,234, ==5"), std::string::npos) << m;
  EXPECT_NE(m.find("T.L, 1,235, >=65,536"), std::string::npos) << m;
}

TEST(RowFormatVar, ACutValueFailsTheRowInsteadOfBeingWritten) {
  tLayout l;
  uint32_t a = l.add("A", 1, 4);
  uint32_t d = l.add("D", 12, 7);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(a, 0, "abcd");
  l.setText(d, 0, "2024-02");
  // The indicator gives the full length of 19 while the buffer holds only the 7 characters
  // "2024-02". Unlike a LONG cut at its configured maximum, this must fail the row.
  l.col(d)->pInd[0] = 19;
  l.col(d)->pRetCode[0] = 1406;
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(rcFormatRow(&l.u, 0), kRcOverrun);
  std::string m = oOut.sStop();
  EXPECT_NE(m.find("列 D"), std::string::npos) << m;
  EXPECT_NE(m.find("ORA-01406"), std::string::npos) << m;
}

TEST(RowFormatVar, FetchProblemsAreReported) {
  tLayout l;
  uint32_t a = l.add("A", 1, 4);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setText(a, 0, "ab");
  // A column return code other than the truncation one is reported with zero-based row and column
  // numbers, but the row still succeeds and is written.
  l.col(a)->pRetCode[0] = 1455;
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(rcFormatRow(&l.u, 0), kRcOk);
  EXPECT_NE(oOut.sStop().find("R=0, C=0(A), ORA-01455"), std::string::npos);
  EXPECT_EQ(l.out(), "ab\n");
}

TEST(RowFormatVar, LobFieldsNameTheirValueFiles) {
  tLayout l;
  l.vEncl("<", ">");
  uint32_t c = l.add("C", 112, 4000);
  uint32_t b = l.add("B", 113, 4000);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setNum(c, 0, static_cast<uint64_t>(0));
  l.setNull(b, 0);
  // The name is built from one-based numbers: row 0 + 1 in ten digits and column 0 + 1 in four. A
  // NULL gets the word NONE inside the same enclosures.
  EXPECT_EQ(sRows(l, 1), "<T_R0000000001_C0001.clb>,<NONE>\n");

  tLayout m;
  m.s.bMergeLobsIntoSdf = 1;
  c = m.add("C", 112, 4000);
  ASSERT_EQ(m.layout(), kRcOk);
  m.setNull(c, 0);
  m.setNum(c, 1, static_cast<uint64_t>(0));
  // With LOBs merged into the data file the field holds only a marker, have or NONE, and no file
  // name.
  EXPECT_EQ(sRows(m, 2), "NONE\nhave\n");
}

TEST(RowFormatVar, BfileWithoutAReaderFailsAndWithOneWritesAliasAndName) {
  tLayout l;
  uint32_t f = l.add("F", 114, 530);
  ASSERT_EQ(l.layout(), kRcOk);
  l.setNum(f, 0, static_cast<uint64_t>(0));
  vEnsureOut();
  {
    qmtest::tCaptureStream oOut(gOut);
    EXPECT_EQ(rcFormatRow(&l.u, 0), kRcNotSupported);
  }
  // Starts the output afresh, so that the failed attempt cannot mix with the rows compared below.
  l.clear();
  // The callback fills the caller's two buffers and sets lengths that leave out the closing zero
  // byte.
  l.u.rcBfileName = [](void*, void*, char* szDir, uint32_t* piDir, char* szFile, uint32_t* piFile) -> rc_t {
    strcpy(szDir, "DOCS");
    *piDir = 4;
    strcpy(szFile, "a.pdf");
    *piFile = 5;
    return kRcOk;
  };
  l.setNull(f, 1);
  // A BFILE takes two fields, so a NULL one still writes the terminator between its two empty
  // parts.
  EXPECT_EQ(sRows(l, 2), "DOCS,a.pdf\n,\n");
}

TEST(RowFormatVar, LongValuesAsFilesInBothTransitModes) {
  qmtest::tScratch s("unlrow");
  std::string sDir = s.sPath();
  // Mode 1 writes one field with the file name, or NONE for NULL. Mode 2 writes the directory
  // alias and the name as two fields, both empty for NULL, and uses another extension.
  for (uint32_t iMode = 1; iMode <= 2; ++iMode) {
    tLayout l;
    l.s.iLongTransit = iMode;
    l.u.szLobDir = sDir.c_str();
    l.s.szDirAlias = "DIR1";
    l.vEncl("\"", "\"");
    uint32_t g = l.add("L", 8, 0);
    ASSERT_EQ(l.layout(), kRcOk);
    l.setLong(g, 0, "long text");
    l.setNull(g, 1);
    std::string sOut = sRows(l, 2);
    std::string sName = iMode == 1 ? "T_R0000000001_C0001.clb" : "T_R0000000001_C0001.bfl";
    if (iMode == 1)
      EXPECT_EQ(sOut, "\"" + sName + "\"\n\"NONE\"\n");
    else
      EXPECT_EQ(sOut, "\"DIR1\",\"" + sName + "\"\n\"\",\"\"\n");
    EXPECT_EQ(qmtest::readFile(s.dir / sName), "long text");
    // Only the nine bytes of "long text" count; the NULL row adds nothing.
    EXPECT_EQ(l.u.iValueFileBytes, 9u);
  }
}

// A LONG value's file is recorded with the unit's value files once it has
// its name (the row number after the rows written before the array), so
// that the unit can take it back: removing the record's files removes it,
// and only it (an earlier file of another name stays).
TEST(RowFormatVar, LongValueFilesAreRecordedForTheUnitToRemove) {
  qmtest::tScratch s("unlrow");
  const std::string sDir = s.sPath();
  cCriticalSection* oLock = nullptr;
  ASSERT_EQ(rcCriticalSection(&oLock), kRcOk);
  tValueFiles rFiles{};
  tLayout l;
  vValueFilesStart(&rFiles, oLock, sDir.c_str(), "T", "clb", "blb");
  l.u.pValueFiles = &rFiles;
  l.s.iLongTransit = 1;
  l.u.szLobDir = sDir.c_str();
  uint32_t g = l.add("L", 8, 0);
  ASSERT_EQ(l.layout(), kRcOk);
  l.u.iRowBase = 40;
  l.setLong(g, 0, "first");
  l.setNull(g, 1);
  // Row 1 would get this very name (40 + 1 + 1 = 42) if it were not NULL. Removal must therefore
  // go by the files recorded, not by the range of rows.
  qmtest::writeFile(s.dir / "T_R0000000042_C0001.clb", "an earlier file of a NULL value");
  EXPECT_EQ(sRows(l, 2), "T_R0000000041_C0001.clb\nNONE\n");
  EXPECT_EQ(qmtest::readFile(s.dir / "T_R0000000041_C0001.clb"), "first");
  vRemoveValueFiles(&rFiles);
  EXPECT_FALSE(std::filesystem::exists(s.dir / "T_R0000000041_C0001.clb"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "T_R0000000042_C0001.clb"));
  vFreeValueFiles(&rFiles);
  // The lock was handed to the value-file record at its start, so it is deleted only after that
  // record is freed.
  vDeleteCriticalSection(&oLock);
}

TEST(RowFormatFix, FieldsPaddedToTheirWidthsAndLongsPadded) {
  tLayout l;
  l.u.bFixed = 1;
  l.vRowSep("\r\n");
  l.s.iMaxLongSize = 6;
  uint32_t a = l.add("A", 96, 4);
  uint32_t n = l.add("N", 2, 22, 5, 2);
  uint32_t g = l.add("L", 8, 0);
  uint32_t f = l.add("F", 114, 530);
  ASSERT_EQ(l.layout(), kRcOk);
  // Order after the move: A, N, F, L.
  g = 3;
  f = 2;
  l.u.rcBfileName = [](void*, void*, char* szDir, uint32_t* piDir, char* szFile, uint32_t* piFile) -> rc_t {
    strcpy(szDir, "D");
    *piDir = 1;
    strcpy(szFile, "f");
    *piFile = 1;
    return kRcOk;
  };
  l.setText(a, 0, "ab");
  l.setText(n, 0, "3.5");
  l.setLong(g, 0, "xyz");
  l.setNum(f, 0, static_cast<uint64_t>(0));
  std::string s = sRows(l, 1);
  // Fields follow each other without terminators: 4 for A, 7 for N, 30 for the alias, 260 for the
  // file name, then ten length digits and 6 for L. With CR LF that makes 319 bytes. The length
  // digits give the real 3 bytes, not the padded 6.
  std::string sExpected = "ab  " + std::string("   3.5 ") + "D" + std::string(29, ' ') + "f" +
                          std::string(259, ' ') + "0000000003xyz   " + "\r\n";
  EXPECT_EQ(s, sExpected);
  EXPECT_EQ(s.size(), l.u.iRecLen) << "the longest record is what this one fills";
}

TEST(RowFormatNames, ValueFileNameAndItsLimit) {
  tLayout l;
  char sz[kMaxPath];
  l.u.iRowBase = 41;
  ASSERT_EQ(rcValueFileName(&l.u, 0, 11, "blb", sz), kRcOk);
  // Both numbers are one-based: 41 + 0 + 1 = 42 and 11 + 1 = 12.
  EXPECT_STREQ(sz, "T_R0000000042_C0012.blb");
  std::string sLong(300, 'n');
  l.u.szConcatName = sLong.c_str();
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  // A name too long for the path buffer is refused with a status instead of being shortened, since
  // a cut name could match another value's file.
  EXPECT_EQ(rcValueFileName(&l.u, 0, 0, "blb", sz), kRcOverrun);
}

}  // namespace
