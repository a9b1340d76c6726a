// The value side against the stand-in: the describe of a table of every
// column type laid out, defined, fetched and formatted in-process the way a
// unit does it, and the virtual columns of cColumnOptionality.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cCache.h"
#include "qmLibs/cDefine.h"
#include "qmLibs/cDesc.h"
#include "qmLibs/cOciStmt.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/cVector.h"
#include "qmTestKit.h"
#include "ulx/cAplddT/cAplddT01.h"
#include "ulx/qmGetData/cColumnOptionality.h"
#include "ulx/qmGetData/qmRowFormat.h"
#include "ulx/qmGetData/qmUnitColumn.h"
#include "ulx/qmGetData/qmValueConv.h"

namespace {

using metatest::tSession;
using metatest::tStandin;
using ocifx::Bytes;

std::string S(const char* p, size_t n) { return std::string(p, n); }

// In UNL, row 1 holds values that need doubling or blank padding, row 2 is null except for ID and
// C_PLAIN, and row 3 holds values at the limits of their columns.
ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "UNL")
      .column("ID", "NUMBER(10)", false)
      .column("C_VC", "VARCHAR2(10)")
      .column("C_CH", "CHAR(4)")
      .column("C_NUM", "NUMBER(5,2)")
      .column("C_INT", "NUMBER(9)")
      .column("C_PLAIN", "NUMBER")
      .column("C_BIG", "NUMBER(28)")
      .column("C_FLT", "FLOAT(49)")
      .column("C_DATE", "DATE")
      .column("C_RAW", "RAW(4)")
      .column("C_BF", "BINARY_FLOAT")
      .column("C_BD", "BINARY_DOUBLE")
      .column("C_TS", "TIMESTAMP(3)")
      .column("C_TSTZ", "TIMESTAMP(3) WITH TIME ZONE")
      .column("C_IYM", "INTERVAL YEAR(3) TO MONTH")
      .column("C_IDS", "INTERVAL DAY(2) TO SECOND(3)")
      .column("C_NVC", "NVARCHAR2(4)")
      .primaryKey("PK_UNL", {"ID"})
      .row({1LL, "a\"b,c", "ab", -123.45, 42LL, 0.5, 9e27, 1.5, ocifx::date(2024, 2, 29, 13, 45, 10),
            Bytes{S("\xDE\xAD\xBE\xEF", 4)}, 1.5, 2.25, std::string("2024-02-29 13:45:10.123456"),
            std::string("2024-02-29 13:45:10.123 +09:00"), std::string("+1-2"), std::string("+1 2:3:4.5"),
            "日本a"})
      .row({2LL, nullptr, nullptr, nullptr, nullptr, -0.5, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})
      .row({3LL, "0123456789", "wxyz", 999.99, 999999999LL, 12345678901234.5, nullptr, 0.1,
            ocifx::date(9999, 12, 31, 23, 59, 59), Bytes{S("\xFF\xFF\xFF\xFF", 4)}, -3.25, -1e300,
            std::string("9999-12-31 23:59:59.999"), std::string("9999-12-31 23:59:59.999 -12:30"),
            std::string("-999-11"), std::string("-99 23:59:59.999"), "😀xy"});
  // The virtual column sits between two real ones, so leaving out its define would shift V's value
  // into B's field.
  fx.table("SCOTT", "VT")
      .column("A", "NUMBER(5)")
      .virtualColumn("V", "NUMBER(6)", "A * 2")
      .column("B", "VARCHAR2(5)")
      .row({1LL, nullptr, "x"})
      .row({2LL, nullptr, "y"});
  // The three LONG values are 10 bytes, null and 300 bytes; the last is longer than the limit of
  // 100 that tUnitRun sets.
  fx.table("SCOTT", "LT")
      .column("ID", "NUMBER(3)")
      .column("L", "LONG")
      .row({1LL, "first long"})
      .row({2LL, nullptr})
      .row({3LL, std::string(300, 'z')});
  // A value wider than its column's mask (the stand-in stores what it is given).
  fx.table("SCOTT", "OVF").column("N", "NUMBER(20,2)").row({1.5}).row({1e21});
  // NUMBER(5,2) values of every shape for the integer path.
  fx.table("SCOTT", "NUMS").column("N", "NUMBER(5,2)").column("M", "NUMBER(15,0)");
  std::vector<ocifx::Row> rows;
  const double kN[] = {0, 0.5, -0.5, 0.01, -0.01, 1, 10, 100, 999.99, -999.99, 12.3, 0.1, 0.07};
  // M stays 15 digits long in each row, the full precision of its column: for d = 10 it is
  // 123456789011345.
  for (double d : kN) rows.push_back({d, 123456789012345LL - static_cast<long long>(d * 100)});
  fx.table("SCOTT", "NUMS").rows(rows);
  return fx;
}

// Built on first use and never deleted, so no destructor runs at process exit.
tStandin& db() {
  static tStandin* p = new tStandin(schema());
  return *p;
}

// One unit's value side over a statement: describe, layout, defines, rows.
struct tUnitRun {
  tC1021Settings s{};  // the unit's settings
  tUnitLayout u{};
  cVector* oRows = nullptr;
  cCache* oCache = nullptr;
  std::string sData;
  // Borrowed, not owned: a test that sets it must keep the object until run returns and release it
  // itself.
  const cColumnOptionality* oOpt = nullptr;
  bool bTextNumbers = false;  // fetch numbers as the server's text (the reference)
  // Sizes the row vector, the define arrays and the cache together. With 2, a table of three rows
  // needs a second batch.
  uint32_t iArray = 2;

  explicit tUnitRun(cOciSvc* svc) {
    // The layout points at the settings inside this same object, so a tUnitRun must not be copied:
    // the copy's pSet would still lead to the original.
    u.pSet = &s;
    rcSingleton(&u.oSingleton);
    rcVector(&u.poColAttr, sizeof(tUnitColumn), 10, 0);
    u.oOciErr = svc->oOciErr;
    u.szSchema = "SCOTT";
    u.szConcatName = "UNL";
    u.szLobDir = ".";
    snprintf(s.szExtNameBlob, sizeof s.szExtNameBlob, "%s", "dat");
    snprintf(s.szExtNameClob, sizeof s.szExtNameClob, "%s", "dat");
    // The lengths are kept apart from the texts and must match them, here 3 for "dat".
    s.iExtNameBlob = s.iExtNameClob = 3;
    u.szDateMask = svc->szDateMask;
    u.szTimestampMask = svc->szTimestampMask;
    u.szTimestampTzMask = svc->szTimestampTzMask;
    u.iDateLen = svc->iDateLen;
    u.iTimestampLen = svc->iTimestampLen;
    u.iTimestampTzLen = svc->iTimestampTzLen;
    u.iEnvCsid = svc->iCharsetId;
    s.iCharsetForm = 1;
    s.iMaxLongSize = 100;
    // No enclosure is set here: s starts zeroed, so values are written bare unless a test fills in
    // the enclosers and their lengths.
    s.sTerminator[0] = ',';
    s.iTerminator = 1;
    s.sRowSep[0] = '\n';
    s.iRowSep = 1;
    vInitUnitLayout(&u);
  }
  // The layout is released while the column vector it points to still exists; the singleton,
  // created first, goes last.
  ~tUnitRun() {
    vUnitLayoutFree(&u);
    vVector(&u.poColAttr);
    vVector(&oRows);
    vCache(&oCache);
    vSingleton(&u.oSingleton);
  }

  // Builds what the rows need in order of dependency: column records, layout, row vector, defines,
  // cache. Later steps run only while rc is kRcOk, so the first failure is the one returned.
  static rc_t rcDescribe(void* oCtx, cDesc* oDesc, cDefine** poDefine, cVector** poRowVector) {
    tUnitRun* o = static_cast<tUnitRun*>(oCtx);
    for (uint32_t i = 0; i < iNumDesc(oDesc); ++i) {
      void* pv = nullptr;
      // The vector is created for 10 records and UNL has 17 columns, so it must grow here; the
      // pointer is therefore fetched anew for each column. The record is counted only once it is
      // filled.
      rc_t rc = rcAddNumBulkNeeded(o->u.poColAttr, 1, &pv);
      if (rc != kRcOk) return rc;
      tUnitColumn* r = static_cast<tUnitColumn*>(pv);
      vUnitColumnFromDesc(r, oDesc, i);
      // Has to be set before rcLayoutColumns, which gives a virtual column a define but no output
      // field.
      r->bVirtual = bIsVirtualColumn(o->oOpt, o->u.szTableName, r->szName) ? 1 : 0;
      vAddNumRowsVector(o->u.poColAttr, 1);
    }
    rc_t rc = rcLayoutColumns(&o->u);
    if (rc == kRcOk && o->bTextNumbers) {
      // The server's own text of every NUMBER, for comparison.
      for (uint32_t i = 0; i < iNumUnitColumns(&o->u); ++i) {
        tUnitColumn* r = lpUnitColumn(&o->u, i);
        // Type 2 is Oracle's NUMBER; the other columns keep their normal conversion, so the two
        // runs differ only in how numbers are fetched.
        if (r->iType != 2) continue;
        r->iExtType = SQLT_STR;
        r->iDefineLen = 48;
        r->iStride = 48;
        r->rcConv = rcPutColumnBytes;
        // Covers the 48-byte slot and the 6 bytes the layout counts beside each slot, 54 in all.
        // The former size is not subtracted, so the sum can only be too high. This must precede
        // rcDefineColumns.
        o->u.iDefineRowBytes += 64;
      }
    }
    o->u.iArraySize = o->iArray;
    if (rc == kRcOk) rc = rcVector(&o->oRows, 8, o->iArray, 0);
    if (rc == kRcOk) {
      // The layout keeps the raw address, so oRows must not grow or be replaced afterwards. The
      // step of 8 has to equal the record size given to rcVector.
      o->u.pRowVecBase = static_cast<const uint8_t*>(lpGetTableVector(o->oRows));
      o->u.iRowVecSize = 8;
      rc = rcDefineColumns(&o->u);
    }
    // iRecLen is the longest record including its separator, so a full batch fits: with iArray 2,
    // two such records and one byte more.
    if (rc == kRcOk) rc = rcCache(&o->oCache, o->u.iRecLen * o->iArray + 1);
    if (rc == kRcOk) {
      vCacheBufWriter(&o->u.rBuf, o->oCache);
      o->u.rBuf.rcMakeRoom = rcMakeRoom;
      o->u.rBuf.oRoomCtx = o;
    }
    if (rc == kRcOk) rc = rcCopyDefine(poDefine, o->u.oDefine);
    *poRowVector = o->oRows;
    return rc;
  }
  // Room for a LONG read piece by piece: a larger cache with the record so far.
  static rc_t rcMakeRoom(void* oCtx, uint64_t iBytes) {
    tUnitRun* o = static_cast<tUnitRun*>(oCtx);
    cCache* oNew = nullptr;
    // The old capacity, the bytes asked for and one more record, so that the fields following the
    // long value fit as well. On failure the old cache stays in use.
    rc_t rc = rcCache(&oNew, o->oCache->iMax + iBytes + o->u.iRecLen);
    if (rc != kRcOk) return rc;
    memcpy(oNew->lpBase, o->oCache->lpBase, o->oCache->iPos);
    oNew->iPos = o->oCache->iPos;
    // The old cache may go only after its bytes are copied. Both oCache and the writer's oBuf must
    // then switch, or the next write would land in released memory.
    vCache(&o->oCache);
    o->oCache = oNew;
    o->u.rBuf.oBuf = oNew;
    return kRcOk;
  }
  static rc_t rcRow(void* oCtx, void*, uint32_t i) {
    tUnitRun* o = static_cast<tUnitRun*>(oCtx);
    return rcFormatRow(&o->u, i);
  }
  // Saves the batch's text and rewinds the cache for the next one. iRowBase moves on by the rows
  // fetched, since rcRow's index starts again in each batch: after a first batch of 2, the third
  // row is index 0 on base 2.
  static rc_t rcPostBatch(void* oCtx) {
    tUnitRun* o = static_cast<tUnitRun*>(oCtx);
    o->sData.append(o->oCache->lpBase, o->oCache->iPos);
    o->u.iRowBase += iNumRowsVector(o->oRows);
    o->oCache->iPos = 0;
    return kRcOk;
  }

  // Good for one call per object: rcDescribe appends to poColAttr, so a second select would be
  // laid out together with the columns of the first.
  rc_t run(cOciSvc* svc, const char* szTable, const char* szSelect) {
    u.szTableName = szTable;
    cOciStmt* oStmt = nullptr;
    tStmtSpec r;
    r.oOciSvc = svc;
    r.iSqlType = iSelect;
    r.oContainer = this;
    r.rcOnRepeatAction = rcRow;
    r.rcPostBatchAction = rcPostBatch;
    r.rcParamDescAction = rcDescribe;
    // The select goes in as an argument of "%s", so a percent sign in it is not read as a format.
    rc_t rc = rcOciStmtList(&oStmt, r, "%s", szSelect);
    vOciStmt(&oStmt);
    return rc;
  }
};

class UnitColumnDb : public ::testing::Test {
 protected:
  void SetUp() override { metatest::vResumeWork(); }
};

TEST_F(UnitColumnDb, EveryColumnTypeDescribedDefinedFetchedAndFormatted) {
  tSession ses(db(), {"FEEDBACK=0"});
  tUnitRun o(ses.svc);
  o.s.iEncloser = o.s.iEncloser2 = 1;
  o.s.sEncloser[0] = o.s.sEncloser2[0] = '"';
  ASSERT_EQ(o.run(ses.svc, "UNL", "select T1.* from UNL T1 order by 1"), kRcOk);
  // The layout follows the describe.
  ASSERT_EQ(iNumUnitColumns(&o.u), 17u);
  struct {
    const char* szName;
    uint16_t iType, iExt;
  } kCols[] = {{"ID", 2, SQLT_FLT},
               {"C_VC", 1, 1},
               {"C_CH", 96, 96},
               {"C_NUM", 2, SQLT_FLT},
               {"C_INT", 2, SQLT_FLT},
               {"C_PLAIN", 2, SQLT_VNU},
               {"C_BIG", 2, SQLT_VNU},
               {"C_FLT", 2, SQLT_FLT},
               {"C_DATE", 12, SQLT_STR},
               {"C_RAW", 23, SQLT_STR},
               {"C_BF", 100, SQLT_BFLOAT},
               {"C_BD", 101, SQLT_BDOUBLE},
               {"C_TS", 187, SQLT_STR},
               {"C_TSTZ", 188, SQLT_STR},
               {"C_IYM", 189, SQLT_STR},
               {"C_IDS", 190, SQLT_STR},
               {"C_NVC", 1, 1}};
  // Positions equal the index here because UNL has no LONG column that would move to the end.
  for (uint32_t i = 0; i < 17; ++i) {
    const tUnitColumn* r = lpUnitColumn(&o.u, i);
    EXPECT_STREQ(r->szName, kCols[i].szName);
    EXPECT_EQ(r->iType, kCols[i].iType) << r->szName;
    EXPECT_EQ(r->iExtType, kCols[i].iExt) << r->szName;
    EXPECT_EQ(r->iPosition, i);
  }
  // Splits at newlines and drops a tail without one, so a last record lacking its separator shows
  // up as a wrong line count.
  std::vector<std::string> vLines;
  size_t b = 0;
  for (size_t e; (e = o.sData.find('\n', b)) != std::string::npos; b = e + 1)
    vLines.push_back(o.sData.substr(b, e - b));
  ASSERT_EQ(vLines.size(), 3u) << o.sData;
  // A plain NUMBER goes through its generated mask: the exponent form.
  EXPECT_EQ(vLines[1], "2,\"\",\"\",,,-5.E-01,,,\"\",\"\",,,\"\",\"\",\"\",\"\",\"\"");
  // Row 1: the enclosure doubled, numbers in the server's text, RAW as hex.
  EXPECT_EQ(vLines[0].substr(0, 28), "1,\"a\"\"b,c\",\"ab  \",-123.45,42");
  // 9e27 fills all 28 digits of NUMBER(28), while the plain NUMBER 0.5 and the FLOAT(49) 1.5 take
  // the exponent form.
  EXPECT_NE(vLines[0].find(",5.E-01,9000000000000000000000000000,1.5E+00,"), std::string::npos) << vLines[0];
  EXPECT_NE(vLines[0].find("\"DEADBEEF\",1.5,2.25,"), std::string::npos) << vLines[0];
  EXPECT_NE(vLines[0].find("\"日本a\""), std::string::npos) << vLines[0];
  // Row 3: the longest values fit their fields.
  EXPECT_NE(vLines[2].find("\"0123456789\",\"wxyz\",999.99,999999999,1.23456789012345E+13,,1.E-01,"),
            std::string::npos)
      << vLines[2];
  EXPECT_NE(vLines[2].find("\"-999-11\""), std::string::npos) << vLines[2];
  EXPECT_NE(vLines[2].find("\"😀xy\""), std::string::npos) << vLines[2];
  // The added 1 is the newline removed by the split; iRecLen counts it.
  for (const std::string& s : vLines) EXPECT_LE(s.size() + 1, o.u.iRecLen);
}

TEST_F(UnitColumnDb, IntegerPathWritesExactlyTheServersNumberText) {
  tSession ses(db(), {"FEEDBACK=0"});
  tUnitRun oMine(ses.svc), oText(ses.svc);
  oText.bTextNumbers = true;
  ASSERT_EQ(oMine.run(ses.svc, "NUMS", "select T1.* from NUMS T1"), kRcOk);
  ASSERT_EQ(oText.run(ses.svc, "NUMS", "select T1.* from NUMS T1"), kRcOk);
  // Proves that the integer path really ran; if the layout chose another conversion, the
  // comparison below would say nothing about it.
  EXPECT_EQ(lpUnitColumn(&oMine.u, 0)->rcConv, &rcPutScaledNumVar);
  EXPECT_EQ(oMine.sData, oText.sData);
  // Guards against two equal but empty results, and shows that the reference text has no zero
  // before the point.
  EXPECT_NE(oText.sData.find(".5,"), std::string::npos) << oText.sData;
}

TEST_F(UnitColumnDb, VirtualColumnIsDefinedInPlaceAndNotWritten) {
  tSession ses(db(), {"FEEDBACK=0"});
  cAplddT01* t01 = nullptr;
  ASSERT_EQ(rcAplddT01(&t01, ses.svc, 0, 1), kRcOk);
  vAplddT01(&t01);
  cColumnOptionality* opt = nullptr;
  ASSERT_EQ(rcColumnOptionality(&opt, ses.svc), kRcOk);
  EXPECT_EQ(bIsVirtualColumn(opt, "VT", "V"), 1);
  EXPECT_EQ(bIsVirtualColumn(opt, "VT", "A"), 0);
  EXPECT_EQ(bIsVirtualColumn(opt, "VT", "v"), 0) << "no case folding";
  EXPECT_EQ(bIsVirtualColumn(opt, "NOSUCH", "V"), 0);
  tUnitRun o(ses.svc);
  o.oOpt = opt;
  ASSERT_EQ(o.run(ses.svc, "VT", "select T1.* from VT T1 order by 1"), kRcOk);
  // B keeps its own value: nothing shifts onto the virtual column's place.
  EXPECT_EQ(o.sData, "1,x\n2,y\n");
  // Released only after the run, because rcDescribe asks it about each column.
  vColumnOptionality(&opt);
  EXPECT_EQ(opt, nullptr);
}

TEST_F(UnitColumnDb, LongInlineAndPieceByPiece) {
  tSession ses(db(), {"FEEDBACK=0"});
  {
    tUnitRun o(ses.svc);
    ASSERT_EQ(o.run(ses.svc, "LT", "select T1.* from LT T1 order by 1"), kRcOk);
    // A value follows its length in ten digits, and a null has length 0 and no bytes. The 39
    // characters are 23 for row 1, 13 for row 2 and the first 3 of row 3.
    EXPECT_EQ(o.sData.substr(0, 39), "1,0000000010first long\n2,0000000000\n3,0");
    EXPECT_NE(o.sData.find("3,0000000100" + std::string(100, 'z') + "\n"), std::string::npos)
        << "cut at MAXLONGSIZE and written";
  }
  {
    tUnitRun o(ses.svc);
    // 0 selects reading piece by piece, here with one row per batch; no limit applies, so all 300
    // bytes of row 3 arrive.
    o.s.iMaxLongSize = 0;
    o.iArray = 1;
    ASSERT_EQ(o.run(ses.svc, "LT", "select T1.* from LT T1 order by 1"), kRcOk);
    EXPECT_EQ(o.sData, "1,0000000010first long\n2,0000000000\n3,0000000300" + std::string(300, 'z') + "\n");
  }
}

// NUMBER(20,2) leaves 18 digits before the point and 1e21 has 22. Oracle fills a number that does
// not fit its mask with hashes, so the run has to stop with kRcOverrun, naming the column and row.
TEST_F(UnitColumnDb, NumberWiderThanItsMaskFailsInsteadOfWritingHashes) {
  tSession ses(db(), {"FEEDBACK=0"});
  tUnitRun o(ses.svc);
  vEnsureOut();
  qmtest::tCaptureStream oOut(gOut);
  EXPECT_EQ(o.run(ses.svc, "OVF", "select T1.* from OVF T1 order by 1"), kRcOverrun);
  std::string m = oOut.sStop();
  EXPECT_NE(m.find("列 N の値 (行 2)"), std::string::npos) << m;
  EXPECT_EQ(o.sData.find('#'), std::string::npos) << o.sData;
  metatest::vResumeWork();
}

TEST(ColumnOptionalityCmp, TableThenColumnAsUnsignedBytes) {
  // The comparator gets bare pointers, so this must match the layout it reads: two adjacent fields
  // of 30 bytes and a terminator.
  struct tRow {
    char t[31];
    char c[31];
  };
  auto cmp = [](const char* t1, const char* c1, const char* t2, const char* c2) {
    // Zeroed first, because strncpy writes no terminator after a full 30-byte name; byte 31 stays
    // 0.
    tRow a{}, b{};
    strncpy(a.t, t1, 30);
    strncpy(a.c, c1, 30);
    strncpy(b.t, t2, 30);
    strncpy(b.c, c2, 30);
    return iCmpTableColumnName(&a, &b);
  };
  EXPECT_EQ(cmp("T", "A", "T", "A"), 0);
  EXPECT_EQ(cmp("T", "A", "T", "B"), -1);
  EXPECT_EQ(cmp("T", "a", "T", "A"), 1) << "no case folding";
  EXPECT_EQ(cmp("A", "Z", "B", "A"), -1) << "table first";
  // The 30-byte name fills its field. At the 30th byte the shorter name has its terminator, 0,
  // which sorts before 'X', and the column names no longer matter.
  std::string s29(29, 'X'), s30(30, 'X');
  EXPECT_EQ(cmp(s29.c_str(), "C", s30.c_str(), "A"), -1) << "the shorter name first";
  EXPECT_EQ(cmp(s30.c_str(), "A", s29.c_str(), "C"), 1);
  // 0xC3 is 195 and 'z' is 122; as signed chars the first would be negative and the order
  // reversed.
  EXPECT_EQ(cmp("\xC3\xA9", "A", "z", "A"), 1) << "bytes compare unsigned";
}

}  // namespace
