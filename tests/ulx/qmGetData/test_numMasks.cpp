// Number format masks (NUM_FMT_MASKS, cNumberFmtMasks): the width of every
// mask element, the masks file's parser and its refusals in-process, and
// `ulx unload` as a process with a masks file against the stand-in
// database: every element at its widest value in the variable and the
// fixed format, loaded back by the stand-in loader through the control
// file's TO_NUMBER of the same mask, a value the mask cannot hold, a mask for a column that
// does not exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetData/cNumberFmtMasks.h"
#include "ulxTest.h"
#include "unloadWorld.h"

namespace {

using namespace ulxtest;
using namespace unloadworld;

// Every element of the masks file: its mask, a NUMBER type, the widest value
// it prints, that value's text (the stand-in's TO_CHAR, padded to the
// model's width) and the width the unit counts for the mask.
struct tElemCase {
  const char* szColumn;
  const char* szType;
  const char* szMask;
  const char* szValue;
  const char* szText;
  uint32_t iWidth;
};
const tElemCase kElems[] = {
    {"E_NINE", "NUMBER(5)", "99999", "-99999", "-99999", 6},
    {"E_ZERO", "NUMBER(5)", "00000", "-99999", "-99999", 6},
    {"E_POINT", "NUMBER(7,2)", "99999.99", "-99999.99", "-99999.99", 9},
    {"E_COMMA", "NUMBER(7)", "9,999,999", "-9999999", "-9,999,999", 10},
    {"E_D", "NUMBER(7,2)", "99999D99", "-99999.99", "-99999.99", 9},
    {"E_G", "NUMBER(7)", "9G999G999", "-9999999", "-9,999,999", 10},
    {"E_DOLLAR", "NUMBER(5)", "$99999", "-99999", "-$99999", 7},
    {"E_B", "NUMBER(5)", "B99999", "-99999", "-99999", 6},
    {"E_C", "NUMBER(5)", "C99999", "-99999", "       -USD99999", 16},
    {"E_L", "NUMBER(5)", "L99999", "-99999", "         -$99999", 16},
    {"E_U", "NUMBER(5)", "U99999", "-99999", "         -$99999", 16},
    {"E_S", "NUMBER(5)", "S99999", "-99999", "-99999", 6},
    {"E_MI", "NUMBER(5)", "99999MI", "-99999", "99999-", 6},
    {"E_PR", "NUMBER(5)", "99999PR", "-99999", "<99999>", 7},
    {"E_V", "NUMBER(5,2)", "999V99", "-999.99", "-99999", 6},
    {"E_EEEE", "NUMBER", "9.99EEEE", "-1E+100", "-1.00E+100", 10},
    {"E_FM", "NUMBER(5)", "FM99999", "-99999", "-99999", 6},
    {"E_X", "NUMBER(5)", "XXXX", "65535", " FFFF", 5},
    {"E_RN", "NUMBER(4)", "RN", "3888", "MMMDCCCLXXXVIII", 15},
};

TEST(NumMasks, EveryElementCountsItsWidestText) {
  for (const tElemCase& c : kElems) {
    EXPECT_EQ(iNumberMaskTextWidth(c.szMask, strlen(c.szMask), nullptr), c.iWidth) << c.szMask;
    EXPECT_LE(strlen(c.szText), c.iWidth) << c.szMask;
  }
  // Lower case is the same element; the exponent of three digits, the
  // sign under FM and a currency of ten are counted.
  EXPECT_EQ(iNumberMaskTextWidth("fm9.9eeee", 9, nullptr), 9u);
  EXPECT_EQ(iNumberMaskTextWidth("FM999", 5, nullptr), 4u);
  EXPECT_EQ(iNumberMaskTextWidth("9G999D99", 8, nullptr), 9u);
  size_t iBad = 99;
  EXPECT_EQ(iNumberMaskTextWidth("99A9", 4, &iBad), 0u);
  EXPECT_EQ(iBad, 2u);
  EXPECT_EQ(iNumberMaskTextWidth("9E99", 4, &iBad), 0u);
  EXPECT_EQ(iBad, 1u);
}

// Reads a masks file in-process: the result code and the console text.
struct tRead {
  rc_t rc;
  std::string out;
  cNumberFmtMasks* m = nullptr;
  ~tRead() { vNumberFmtMasks(&m); }
};
void vRead(tRead& r, const qmtest::tScratch& s, const std::string& sName) {
  vEnsureOut();
  cSingleton* o = nullptr;
  ASSERT_EQ(rcSingleton(&o), kRcOk);
  qmtest::tCaptureStream oOut(gOut);
  r.rc = rcNumberFmtMasks(&r.m, o, s.sPath().c_str(), sName.c_str());
  r.out = oOut.sStop();
  vSingleton(&o);
}

TEST(NumMasks, FileDefinitionsCommentsAndLookup) {
  qmtest::tScratch s;
  qmtest::writeFile(s / "masks.txt",
                    "# masks of the demo\n"
                    "\n"
                    "   SAL   FORMAT  99,999.99   # every table\n"
                    "EMP.SAL format $99999\n"
                    "EMP.COMM Format 9999MI\r\n"
                    "\t\n");
  tRead r;
  vRead(r, s, "masks.txt");
  ASSERT_EQ(r.rc, kRcOk) << r.out;
  EXPECT_TRUE(contains(r.out, "書式マスク定義ファイルを読込みます。")) << r.out;
  char szMask[kMaskTextMax + 1] = "";
  EXPECT_EQ(iGetNumberFmtMask(r.m, "EMP", "SAL", szMask), 6u);
  EXPECT_STREQ(szMask, "$99999");
  EXPECT_EQ(iGetNumberFmtMask(r.m, "DEPT", "SAL", szMask), 9u);
  EXPECT_STREQ(szMask, "99,999.99");
  EXPECT_EQ(iGetNumberFmtMask(r.m, "EMP", "COMM", szMask), 6u);
  EXPECT_EQ(iGetNumberFmtMask(r.m, "DEPT", "COMM", szMask), 0u);
  EXPECT_EQ(iGetNumberFmtMask(r.m, "EMP", "sal", szMask), 0u);  // names are compared byte for byte
  EXPECT_EQ(iNumberMaskWidth(r.m, "EMP", "COMM"), 5u);
  EXPECT_EQ(iNumberMaskWidth(r.m, "EMP", "NONE"), 0u);
}

TEST(NumMasks, BadFilesAreRefusedNamingTheLine) {
  struct tCase {
    const char* szName;
    std::string sText;  // "" : no file at all
    rc_t rc;
    const char* szMessage;
  };
  const tCase kCases[] = {
      {"unknown element", "# one\nSAL format 999\nCOMM format 99Q9\n", 67, "(3)"},
      {"unknown element named", "COMM format 99Q9\n", 67, "3 文字目 (Q)"},
      {"mask of 51 characters", "SAL format " + std::string(51, '9') + "\n", 26, "FORMAT_MASK"},
      {"column of 31 characters", std::string(31, 'C') + " format 999\n", 26, "COLUMN_NAME"},
      {"no keyword", "SAL 999\n", 66, "Keyword \"format\" is not found"},
      {"line begins with the keyword", "format 999\n", 66, "Keyword"},
      {"keyword without a mask", "SAL format\n", 66, "Keyword"},
      {"keyword after the name without a blank", "EMP.SALformat 99\n", 67, "Syntax error. Column 6"},
      {"two masks for one column", "EMP.SAL format 999\n# x\nEMP.SAL format 9999\n", 67, "(1 行目と 3 行目)"},
      {"missing file", "", 2, ""},
  };
  for (const tCase& c : kCases) {
    SCOPED_TRACE(c.szName);
    qmtest::tScratch s;
    if (!c.sText.empty()) qmtest::writeFile(s / "m.txt", c.sText);
    tRead r;
    vRead(r, s, "m.txt");
    EXPECT_NE(r.rc, kRcOk) << r.out;
    if (c.sText.empty()) continue;  // the file layer's code and message
    EXPECT_EQ(r.rc, c.rc) << r.out;
    EXPECT_TRUE(contains(r.out, c.szMessage)) << r.out;
    EXPECT_TRUE(contains(r.out, "書式マスクの解析に失敗しました。")) << r.out;
    EXPECT_EQ(r.m, nullptr);
  }
  // A value with a character no file name may hold.
  qmtest::tScratch s;
  tRead r;
  vRead(r, s, "m?.txt");
  EXPECT_EQ(r.rc, kRcInvalidChar) << r.out;
  EXPECT_TRUE(contains(r.out, "NUM_FMT_MASKS")) << r.out;
}

// The table of every element: one column each, the widest value in one row
// and NULLs in another.
void addMaskTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "MASKED").column("ID", "NUMBER(3)", false);
  for (const tElemCase& c : kElems) t.column(c.szColumn, c.szType);
  if (!bRows) return;
  ocifx::Row a{1LL}, b{2LL};
  for (const tElemCase& c : kElems) {
    a.push_back(std::string(c.szValue));
    b.push_back(nullptr);
  }
  t.row(a);
  t.row(b);
}

std::string sMasksFile(const qmtest::tScratch& s) {
  std::string sText = "# every element of a number mask\n";
  for (const tElemCase& c : kElems) sText += std::string("MASKED.") + c.szColumn + " format " + c.szMask + "\n";
  qmtest::writeFile(s / "masks.txt", sText);
  return "NUM_FMT_MASKS=" + s.sFile("masks.txt");
}

TEST(NumMasks, EveryElementAtItsWidestInTheVariableFormat) {
  tUnloadWorld w;
  w.build(addMaskTable);
  qmtest::tScratch m;
  std::string sMasks = sMasksFile(m);
  // Variable format: each field is the mask's text, the control file
  // declares the mask's width.
  // The group separator is the terminator: the numbers are enclosed.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MASKED", "ENCLOSE_NUMBER=1", sMasks}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string sData = readFile(w.out / "MASKED.dat");
  std::string sLine = "\"1\"";
  for (const tElemCase& c : kElems) sLine += std::string(",\"") + c.szText + "\"";
  EXPECT_TRUE(contains(sData, sLine + "\r\n") || contains(sData, sLine + "\n")) << sData << "\n" << sLine;
  std::string ctl = readFile(w.out / "MASKED.ctl");
  for (const tElemCase& c : kElems) {
    std::string sField = std::string(c.szColumn) + std::string(37 - strlen(c.szColumn), ' ') + "DECIMAL EXTERNAL(" +
                         std::to_string(c.iWidth) + ")";
    EXPECT_TRUE(contains(ctl, sField)) << ctl << sField;
  }
  // Loaded back through the same masks: every value as it was.
  const std::string sQuery = "select * from MASKED order by ID";
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=MASKED.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "MASKED.log") << ctl;
  EXPECT_EQ(w.rows("src", sQuery), w.rows("dst", sQuery));
}

TEST(NumMasks, EveryElementAtItsWidestInTheFixedFormat) {
  tUnloadWorld w;
  w.build(addMaskTable);
  qmtest::tScratch m;
  std::string sMasks = sMasksFile(m);
  const std::string sQuery = "select * from MASKED order by ID";
  // Every field at the mask's width, every record as long.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MASKED", "LISTFIXED=MASKED", sMasks}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string sData = readFile(w.out / "MASKED.dat");
  if (sData.compare(0, 3, "\xEF\xBB\xBF") == 0) sData.erase(0, 3);  // the UTF-8 byte order mark
  size_t iRec = 4;  // ID: NUMBER(3)
  for (const tElemCase& c : kElems) iRec += c.iWidth;
  size_t iEol = sData.find('\n');
  ASSERT_NE(iEol, std::string::npos) << sData;
  std::string sFirst = sData.substr(0, iEol);
  if (!sFirst.empty() && sFirst.back() == '\r') sFirst.pop_back();
  ASSERT_EQ(sFirst.size(), iRec) << sData;
  size_t iPos = 4;
  for (const tElemCase& c : kElems) {
    std::string sField = sFirst.substr(iPos, c.iWidth);
    std::string sText = c.szText;
    EXPECT_EQ(sField.substr(0, sText.size()), sText) << c.szColumn;
    EXPECT_EQ(sField.find_first_not_of(' ', sText.size()), std::string::npos) << c.szColumn << "[" << sField << "]";
    iPos += c.iWidth;
  }
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=MASKED.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "MASKED.log") << readFile(w.out / "MASKED.ctl");
  EXPECT_EQ(w.rows("src", sQuery), w.rows("dst", sQuery));
}

// A mask that prints the terminator (the group separator ",") splits the
// record unless numbers are enclosed: refused before any row, naming the
// table, the column and the mask.
TEST(NumMasks, AMaskPrintingTheTerminatorNeedsEnclosedNumbers) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "GROUPED").column("ID", "NUMBER(3)", false).column("N", "NUMBER(7)");
    if (bRows) t.rows({{1LL, 1234567LL}});
  });
  qmtest::tScratch m;
  qmtest::writeFile(m / "masks.txt", "GROUPED.N format 9G999G999\n");
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=GROUPED", "NUM_FMT_MASKS=" + m.sFile("masks.txt")}));
  EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "表 GROUPED 列 N の書式マスク 9G999G999 は列区切り文字列")) << r.out;
  EXPECT_FALSE(fs::exists(w.out / "GROUPED.dat"));
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  r = w.unload(unloadEnv(w.out, {"LISTTABLE=GROUPED", "ENCLOSE_NUMBER=1", "NUM_FMT_MASKS=" + m.sFile("masks.txt")}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(readFile(w.out / "GROUPED.dat"), "\" 1,234,567\"")) << readFile(w.out / "GROUPED.dat");
}

// A value the mask cannot hold prints "#": the unit fails naming the
// table, the column and the row, and no "#" is written as data; the same
// for a value of a fixed field.
TEST(NumMasks, AValueTheMaskCannotHoldFailsTheUnit) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "NARROW").column("ID", "NUMBER(3)", false).column("N", "NUMBER(6)");
    if (bRows) t.rows({{1LL, 12LL}, {2LL, 123456LL}});
  });
  qmtest::tScratch m;
  qmtest::writeFile(m / "masks.txt", "NARROW.N format 999\n");
  for (const char* szFixed : {"LISTFIXED=", "LISTFIXED=NARROW"}) {
    SCOPED_TRACE(szFixed);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=NARROW", szFixed, "NUM_FMT_MASKS=" + m.sFile("masks.txt")}));
    EXPECT_NE(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "表 NARROW 列 N の値 (行 2) は書式 999 に収まりません。")) << r.out;
    EXPECT_FALSE(contains(readFile(w.out / "NARROW.dat"), "#"));
  }
}

// A mask for a column that no unloaded table has is not applied: said once,
// and the run's numbers are written as without it.
TEST(NumMasks, AMaskForAColumnThatDoesNotExistIsWarned) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "PLAIN").column("ID", "NUMBER(3)", false).column("N", "NUMBER(6,2)");
    if (bRows) t.rows({{1LL, 12.5}});
  });
  qmtest::tScratch m;
  qmtest::writeFile(m / "masks.txt", "PLAIN.NOSUCH format 999\nN format 9999.99\n");
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PLAIN", "NUM_FMT_MASKS=" + m.sFile("masks.txt")}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(qmtest::occurrences(r.out, "Warning - 書式マスク PLAIN.NOSUCH"), 1u) << r.out;
  EXPECT_FALSE(contains(r.out, "書式マスク *.N")) << r.out;
  EXPECT_TRUE(contains(readFile(w.out / "PLAIN.dat"), "1,   12.50")) << readFile(w.out / "PLAIN.dat");
}

}  // namespace
