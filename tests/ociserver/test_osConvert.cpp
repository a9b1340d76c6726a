// Stand-in client library: each column type fetched in the external forms
// the unload engine defines (strings and CHAR, text numbers, doubles,
// VARNUM, packed and zoned decimal, LONG VARCHAR/VARRAW, dates, timestamps
// and intervals through the session's formats, RAW as hexadecimal, ROWID,
// binary floats), with values, NULLs, maximum lengths and truncation; the
// server's rules for empty values and untouched buffers; UTF-16 defines.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace osConvertTest {
using namespace ocitest;
using ocifx::Bytes;

std::string S(const char* p, size_t n) { return std::string(p, n); }

// Attributes a define gets after OCIDefineByPos (0: not set).
struct Attrs {
  ub1 csform = 0;
  ub2 csid = 0;
  ub2 pdprc = 0;
  sb2 pdscl = 0;
};

class Convert : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = baseFixture();
    // row 1 values, row 2 nulls, row 3 the longest values of each type
    fx.table("SCOTT", "UNL")
        .column("ID", "NUMBER(10)", false)
        .column("C_VC", "VARCHAR2(10)")
        .column("C_CH", "CHAR(4)")
        .column("C_NUM", "NUMBER(5,2)")
        .column("C_INT", "NUMBER(9)")
        .column("C_PLAIN", "NUMBER")
        .column("C_FLT", "FLOAT(49)")
        .column("C_DATE", "DATE")
        .column("C_RAW", "RAW(4)")
        .column("C_BF", "BINARY_FLOAT")
        .column("C_BD", "BINARY_DOUBLE")
        .column("C_TS", "TIMESTAMP(3)")
        .column("C_TSTZ", "TIMESTAMP(3) WITH TIME ZONE")
        .column("C_TSLTZ", "TIMESTAMP(3) WITH LOCAL TIME ZONE")
        .column("C_IYM", "INTERVAL YEAR(3) TO MONTH")
        .column("C_IDS", "INTERVAL DAY(2) TO SECOND(3)")
        .column("C_NVC", "NVARCHAR2(4)")
        .column("C_NCH", "NCHAR(3)")
        .primaryKey("PK_UNL", {"ID"})
        .row({1LL, "hello", "ab", -123.45, 42LL, 0.5, 1.5, ocifx::date(2024, 2, 29, 13, 45, 10),
              Bytes{S("\xDE\xAD\xBE\xEF", 4)}, 1.5, 2.25, std::string("2024-02-29 13:45:10.123456"),
              std::string("2024-02-29 13:45:10.123 +09:00"), std::string("2024-02-29 13:45:10.5"),
              std::string("+1-2"), std::string("+1 2:3:4.5"), "日本a", "xy"})
        .row({2LL, nullptr, nullptr, nullptr, nullptr, -0.5, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})
        .row({3LL, "0123456789", "wxyz", 999.99, 999999999LL, 12345678901234.5, 0.1,
              ocifx::date(9999, 12, 31, 23, 59, 59), Bytes{S("\xFF\xFF\xFF\xFF", 4)}, -3.25, -1e300,
              std::string("9999-12-31 23:59:59.999"), std::string("9999-12-31 23:59:59.999 -12:30"),
              std::string("9999-12-31 23:59:59.999"), std::string("-999-11"), std::string("-99 23:59:59.999"),
              "😀xy", "äöü"});
    fx.table("SCOTT", "LONGT")
        .column("ID", "NUMBER(10)", false)
        .column("C_LONG", "LONG")
        .primaryKey("PK_LONGT", {"ID"})
        .rows({{1LL, "a long value"}, {2LL, nullptr}, {3LL, "x"}});
    fx.table("SCOTT", "LRAWT")
        .column("ID", "NUMBER(10)", false)
        .column("C_LRAW", "LONG RAW")
        .primaryKey("PK_LRAWT", {"ID"})
        .rows({{1LL, Bytes{S("\x00\x01\xFE", 3)}}, {2LL, nullptr}});
    // values the server cannot hold: empty character values are NULL there
    fx.sql("UPDATE LONGT SET C_LONG = '' WHERE ID = 3");
    fx.table("SCOTT", "EMPTIES").column("ID", "NUMBER(10)").column("V", "VARCHAR2(5)").column("R", "RAW(2)");
    fx.sql("INSERT INTO EMPTIES VALUES (1, '', X'')");
    // a NUMBER(28) column whose values have more digits than SQLite's
    // integers and reals keep: held as text, the way the dictionary holds
    // sequence limits
    fx.sql("CREATE TABLE BIGNUMS (ID, N)");
    fx.sql("INSERT INTO BIGNUMS VALUES (1, '1234567890123456789012345678'), "
           "(3, '-9999999999999999999999999999')");
    fx.dictRow("ALL_TAB_COLUMNS", {{"OWNER", std::string("SCOTT")}, {"TABLE_NAME", std::string("BIGNUMS")},
                                   {"COLUMN_NAME", std::string("N")}, {"DATA_TYPE", std::string("NUMBER")},
                                   {"DATA_LENGTH", 22LL}, {"DATA_PRECISION", 28LL}, {"DATA_SCALE", 0LL},
                                   {"NULLABLE", std::string("Y")}, {"COLUMN_ID", 2LL}});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err);
    ASSERT_EQ(c.exec("alter session set nls_date_format = 'YYYY-MM-DD HH24:MI:SS'"), OCI_SUCCESS);
    ASSERT_EQ(c.exec("alter session set nls_timestamp_format = 'YYYY-MM-DD HH24:MI:SSXFF'"), OCI_SUCCESS);
    ASSERT_EQ(c.exec("alter session set nls_timestamp_tz_format = 'YYYY-MM-DD HH24:MI:SSXFF TZR'"),
              OCI_SUCCESS);
  }
  static Db* db;
  Conn c;

  // What one fetch of one value left in the caller's element.
  struct Got {
    sword status = 0;
    int ora = 0;
    std::string bytes;  // the whole element
    sb2 ind = 0;
    ub2 rlen = 0, rcode = 0;
  };
  // The element holds bytes (then the caller's), with these lengths and
  // code; a cut value makes the fetch a success with information.
  void expectElement(const Got& g, const std::string& bytes, ub2 rlen, sb2 ind, ub2 rcode) {
    EXPECT_EQ(g.status, rcode == 1406 ? OCI_SUCCESS_WITH_INFO : OCI_SUCCESS) << errText(c.err);
    EXPECT_EQ(g.bytes.substr(0, bytes.size()), bytes);
    EXPECT_EQ(g.rlen, rlen);
    EXPECT_EQ(g.ind, ind);
    EXPECT_EQ(g.rcode, rcode);
  }
  Got fetch(const std::string& sql, ub2 dty, sb4 size, const Attrs& a = {}, char fill = '\0') {
    Got g;
    OCIStmt* st = c.prepare(sql);
    EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << sql << "\n" << errText(c.err);
    std::vector<char> buf((size_t)size, fill);
    g.ind = 77;
    g.rlen = 7777;
    g.rcode = 7;
    OCIDefine* d = nullptr;
    EXPECT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, buf.data(), size, dty, &g.ind, &g.rlen, &g.rcode,
                                   OCI_DEFAULT),
              OCI_SUCCESS);
    if (a.csform) c.o().OCIAttrSet(d, OCI_HTYPE_DEFINE, (void*)&a.csform, 1, OCI_ATTR_CHARSET_FORM, c.err);
    if (a.csid) c.o().OCIAttrSet(d, OCI_HTYPE_DEFINE, (void*)&a.csid, 2, OCI_ATTR_CHARSET_ID, c.err);
    if (a.pdprc) {
      c.o().OCIAttrSet(d, OCI_HTYPE_DEFINE, (void*)&a.pdprc, 2, OCI_ATTR_PDPRC, c.err);
      c.o().OCIAttrSet(d, OCI_HTYPE_DEFINE, (void*)&a.pdscl, 2, OCI_ATTR_PDSCL, c.err);
    }
    g.status = c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    g.ora = g.status == OCI_SUCCESS ? 0 : errCode(c.err);
    g.bytes.assign(buf.data(), buf.size());
    return g;
  }
};
Db* Convert::db = nullptr;

// One column of one row in one external form; the element's bytes are
// compared up to the length of `bytes` (the rest is the caller's).
struct Case {
  const char* what;
  const char* column;
  int row;
  ub2 dty;
  sb4 size;
  std::string bytes;
  ub2 rlen;
  sb2 ind = 0;
  ub2 rcode = 0;
  ub2 pdprc = 0;
  sb2 pdscl = 0;
  const char* table = "unl";
};

TEST_F(Convert, EveryTypeInTheFormsTheUnloadDefines) {
  double flt = 1.5, dbl = 2.25, bigDbl = -1e300;
  float bf = 1.5f, bfNeg = -3.25f;
  const std::vector<Case> cases = {
      // VARCHAR2 and CHAR as themselves (define length = column size)
      {"varchar2", "c_vc", 1, SQLT_CHR, 10, "hello", 5},
      {"varchar2 longest", "c_vc", 3, SQLT_CHR, 10, "0123456789", 10},
      {"varchar2 cut", "c_vc", 3, SQLT_CHR, 4, "0123", 4, 10, 1406},
      {"char padded", "c_ch", 1, SQLT_AFC, 4, "ab  ", 4},
      {"char longest", "c_ch", 3, SQLT_AFC, 4, "wxyz", 4},
      {"char cut", "c_ch", 3, SQLT_AFC, 2, "wx", 2, 4, 1406},
      // NUMBER(p,s) as text: digits + 3 bytes with a scale, + 2 without
      {"number(5,2)", "c_num", 1, SQLT_STR, 8, S("-123.45\0", 8), 7},
      {"number(5,2) longest", "c_num", 3, SQLT_STR, 8, S("999.99\0", 7), 6},
      {"number(5,2) cut", "c_num", 1, SQLT_STR, 5, S("-123\0", 5), 4, 7, 1406},
      {"number(9)", "c_int", 3, SQLT_STR, 11, S("999999999\0", 10), 9},
      {"number(9) cut", "c_int", 3, SQLT_STR, 5, S("9999\0", 5), 4, 9, 1406},
      {"plain number canonical", "c_plain", 1, SQLT_STR, 40, S(".5\0", 3), 2},
      {"negative fraction", "c_plain", 2, SQLT_STR, 40, S("-.5\0", 4), 3},
      {"plain number large", "c_plain", 3, SQLT_STR, 40, S("12345678901234.5\0", 17), 16},
      {"28 digits as the server prints them", "n", 1, SQLT_STR, 40, S("1234567890123456789012345678\0", 29),
       28, 0, 0, 0, 0, "bignums"},
      {"28 digits negative", "n", 3, SQLT_STR, 40, S("-9999999999999999999999999999\0", 30), 29, 0, 0, 0, 0,
       "bignums"},
      // FLOAT(b <= 49) as a double
      {"float(49) as double", "c_flt", 1, SQLT_FLT, 8, S((char*)&flt, 8), 8},
      // VARNUM: length byte and the number's bytes
      {"varnum", "c_num", 1, SQLT_VNU, 22, S("\x05\x3D\x64\x4E\x38\x66", 6), 6},
      {"varnum 28 digits", "n", 1, SQLT_VNU, 22,
       S("\x0F\xCE\x0D\x23\x39\x4F\x5B\x0D\x23\x39\x4F\x5B\x0D\x23\x39\x4F", 16), 16, 0, 0, 0, 0,
       "bignums"},
      // packed decimal (7) and zoned, sign leading separate (91)
      {"packed number(5,2)", "c_num", 1, SQLT_PDN, 3, S("\x12\x34\x5D", 3), 3, 0, 0, 4, 2},
      {"packed longest", "c_num", 3, SQLT_PDN, 3, S("\x99\x99\x9C", 3), 3, 0, 0, 4, 2},
      {"zoned number(5,2)", "c_num", 1, SQLT_SLS, 6, "-12345", 6, 0, 0, 5, 2},
      // DATE, TIMESTAMPs and INTERVALs as text in the session's formats
      {"date", "c_date", 1, SQLT_STR, 20, S("2024-02-29 13:45:10\0", 20), 19},
      {"date latest", "c_date", 3, SQLT_STR, 20, S("9999-12-31 23:59:59\0", 20), 19},
      {"date cut", "c_date", 1, SQLT_STR, 11, S("2024-02-29\0", 11), 10, 19, 1406},
      {"timestamp(3)", "c_ts", 1, SQLT_STR, 24, S("2024-02-29 13:45:10.123\0", 24), 23},
      {"timestamp(3) with time zone", "c_tstz", 3, SQLT_STR, 31,
       S("9999-12-31 23:59:59.999 -12:30\0", 31), 30},
      {"timestamp(3) with local time zone", "c_tsltz", 1, SQLT_STR, 24,
       S("2024-02-29 13:45:10.500\0", 24), 23},
      {"interval year(3) to month", "c_iym", 1, SQLT_STR, 8, S("+001-02\0", 8), 7},
      {"interval year longest", "c_iym", 3, SQLT_STR, 8, S("-999-11\0", 8), 7},
      {"interval day(2) to second(3)", "c_ids", 1, SQLT_STR, 17, S("+01 02:03:04.500\0", 17), 16},
      {"interval day longest", "c_ids", 3, SQLT_STR, 17, S("-99 23:59:59.999\0", 17), 16},
      // RAW as upper-case hexadecimal, 2 x size + 1
      {"raw", "c_raw", 1, SQLT_STR, 9, S("DEADBEEF\0", 9), 8},
      {"raw cut", "c_raw", 3, SQLT_STR, 5, S("FFFF\0", 5), 4, 8, 1406},
      // BINARY_FLOAT and BINARY_DOUBLE as themselves
      {"binary_float", "c_bf", 1, SQLT_BFLOAT, 4, S((char*)&bf, 4), 4},
      {"binary_float negative", "c_bf", 3, SQLT_BFLOAT, 4, S((char*)&bfNeg, 4), 4},
      {"binary_double", "c_bd", 1, SQLT_BDOUBLE, 8, S((char*)&dbl, 8), 8},
      {"binary_double huge", "c_bd", 3, SQLT_BDOUBLE, 8, S((char*)&bigDbl, 8), 8},
      {"binary_double as text", "c_bd", 1, SQLT_STR, 30, S("2.25E+000\0", 10), 9},
      {"binary_double huge as text", "c_bd", 3, SQLT_STR, 30, S("-1.0E+300\0", 10), 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Got g = fetch(std::string("select ") + k.column + " from " + k.table + " where id = " + std::to_string(k.row),
                  k.dty, k.size, {0, 0, k.pdprc, k.pdscl});
    expectElement(g, k.bytes, k.rlen, k.ind, k.rcode);
  }
}

TEST_F(Convert, NullsLeaveTheElementAsItWas) {
  // Every column of row 2 is NULL but the plain number: indicator -1,
  // return length 0, return code 1405, and not one byte of the buffer
  // written, whatever the external type.
  struct {
    const char* column;
    ub2 dty;
    sb4 size;
  } cases[] = {{"c_vc", SQLT_CHR, 10},  {"c_ch", SQLT_AFC, 4},   {"c_num", SQLT_STR, 8},
               {"c_num", SQLT_VNU, 22}, {"c_num", SQLT_PDN, 3},  {"c_flt", SQLT_FLT, 8},
               {"c_date", SQLT_STR, 20}, {"c_ts", SQLT_STR, 24}, {"c_tstz", SQLT_STR, 31},
               {"c_iym", SQLT_STR, 8},  {"c_ids", SQLT_STR, 17}, {"c_raw", SQLT_STR, 9},
               {"c_bf", SQLT_BFLOAT, 4}, {"c_bd", SQLT_BDOUBLE, 8}, {"c_nvc", SQLT_CHR, 8}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.column);
    Got g = fetch(std::string("select ") + k.column + " from unl where id = 2", k.dty, k.size, {}, 'X');
    EXPECT_EQ(g.status, OCI_SUCCESS);
    EXPECT_EQ(g.ind, -1);
    EXPECT_EQ(g.rlen, 0);
    EXPECT_EQ(g.rcode, 1405);
    EXPECT_EQ(g.bytes, std::string((size_t)k.size, 'X'));
  }
}

TEST_F(Convert, LongValuesAsLongVarcharAndVarraw) {
  // LONG as LONG VARCHAR (94) and LONG RAW as LONG VARRAW (95): a four-byte
  // length, then the bytes; define length = the longest value + 4.
  Got g = fetch("select c_long from longt where id = 1", SQLT_LVC, 4 + 20);
  sb4 len = 0;
  memcpy(&len, g.bytes.data(), 4);
  EXPECT_EQ(g.status, OCI_SUCCESS);
  EXPECT_EQ(len, 12);
  EXPECT_EQ(g.bytes.substr(4, 12), "a long value");
  EXPECT_EQ(g.rlen, 16);

  g = fetch("select c_long from longt where id = 1", SQLT_LVC, 4 + 6);
  memcpy(&len, g.bytes.data(), 4);
  EXPECT_EQ(g.status, OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(errCode(c.err), 24345);
  EXPECT_EQ(len, 6);
  EXPECT_EQ(g.bytes.substr(4, 6), "a long");
  EXPECT_EQ(g.ind, 12);  // the whole length
  EXPECT_EQ(g.rcode, 1406);

  g = fetch("select c_lraw from lrawt where id = 1", SQLT_LVB, 4 + 8);
  memcpy(&len, g.bytes.data(), 4);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(g.bytes.substr(4, 3), S("\x00\x01\xFE", 3));

  // NULL and the empty LONG (which the server cannot hold: NULL) leave the
  // length prefix of the buffer as it was
  for (const char* sql : {"select c_long from longt where id = 2", "select c_long from longt where id = 3"}) {
    SCOPED_TRACE(sql);
    g = fetch(sql, SQLT_LVC, 4 + 20, {}, 'X');
    EXPECT_EQ(g.ind, -1);
    EXPECT_EQ(g.rcode, 1405);
    EXPECT_EQ(g.bytes, std::string(24, 'X'));
  }
  g = fetch("select c_lraw from lrawt where id = 2", SQLT_LVB, 4 + 8, {}, 'X');
  EXPECT_EQ(g.ind, -1);
  EXPECT_EQ(g.bytes, std::string(12, 'X'));
}

TEST_F(Convert, EmptyCharacterAndRawValuesAreNull) {
  for (const char* col : {"v", "r"}) {
    SCOPED_TRACE(col);
    Got g = fetch(std::string("select ") + col + " from empties", SQLT_STR, 8, {}, 'X');
    EXPECT_EQ(g.status, OCI_SUCCESS);
    EXPECT_EQ(g.ind, -1);
    EXPECT_EQ(g.rcode, 1405);
    EXPECT_EQ(g.bytes, std::string(8, 'X'));
  }
  EXPECT_EQ(c.scalar("select v from empties"), "<null>");
}

TEST_F(Convert, NationalTextInUtf16) {
  // Character defines of character set OCI_UTF16ID (the machine's order) or
  // AL16UTF16 (big-endian) get UTF-16; the returned length and the
  // indicator of a cut value count code units, the capacity is in bytes.
  const ub2 probe = 1;
  bool le = *(const ub1*)&probe == 1;
  auto u16 = [&](std::initializer_list<unsigned> units, bool big) {
    std::string s;
    for (unsigned u : units) {
      char hi = (char)(u >> 8), lo = (char)(u & 0xFF);
      if (big) s += hi, s += lo;
      else s += lo, s += hi;
    }
    return s;
  };
  bool nativeBig = !le;
  struct U16Case {
    const char* what;
    const char* column;
    int row;
    ub2 dty;
    sb4 size;
    ub2 csid;
    std::string bytes;
    ub2 rlen;
    sb2 ind = 0;
    ub2 rcode = 0;
  };
  const std::vector<U16Case> cases = {
      {"nvarchar2 native", "c_nvc", 1, SQLT_CHR, 8, OCI_UTF16ID, u16({0x65E5, 0x672C, 0x61}, nativeBig), 3},
      {"nvarchar2 big-endian", "c_nvc", 1, SQLT_CHR, 8, kOciCsidAl16Utf16, u16({0x65E5, 0x672C, 0x61}, true), 3},
      {"string ends with a two-byte zero", "c_nvc", 1, SQLT_STR, 8, OCI_UTF16ID,
       u16({0x65E5, 0x672C, 0x61, 0}, nativeBig), 3},
      {"nchar padded with UTF-16 blanks", "c_nch", 1, SQLT_AFC, 6, OCI_UTF16ID, u16({'x', 'y', ' '}, nativeBig), 3},
      {"cut at a code unit", "c_nvc", 1, SQLT_CHR, 4, OCI_UTF16ID, u16({0x65E5, 0x672C}, nativeBig), 2, 3, 1406},
      {"a surrogate pair stays whole", "c_nvc", 3, SQLT_CHR, 8, OCI_UTF16ID,
       u16({0xD83D, 0xDE00, 'x', 'y'}, nativeBig), 4},
      {"a pair is never cut in half", "c_nvc", 3, SQLT_CHR, 2, OCI_UTF16ID, "", 0, 4, 1406},
      {"a varchar2 too", "c_vc", 1, SQLT_CHR, 10, OCI_UTF16ID, u16({'h', 'e', 'l', 'l', 'o'}, nativeBig), 5},
  };
  for (const U16Case& k : cases) {
    SCOPED_TRACE(k.what);
    Got g = fetch(std::string("select ") + k.column + " from unl where id = " + std::to_string(k.row), k.dty,
                  k.size, {SQLCS_NCHAR, k.csid});
    expectElement(g, k.bytes, k.rlen, k.ind, k.rcode);
  }
  // without a UTF-16 character set the text stays in the client's UTF-8
  Got g = fetch("select c_nvc from unl where id = 1", SQLT_CHR, 12, {SQLCS_NCHAR, kOciCsidAl32Utf8});
  EXPECT_EQ(g.bytes.substr(0, 7), "日本a");
  EXPECT_EQ(g.rlen, 7);
}

TEST_F(Convert, ArrayOfRowsWithNullsAndCutValuesInBetween) {
  // Three rows in one fetch, each element at its own place of an array of
  // records: a NULL or a cut value in one row leaves its neighbours alone.
  struct Row {
    char vc[6];
    sb2 ind;
    ub2 len;
    ub2 rc;
  } rows[4];
  memset(rows, 'X', sizeof rows);
  OCIStmt* st = c.prepare("select c_vc from unl order by id");
  ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
  OCIDefine* d = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 1, rows[0].vc, 6, SQLT_STR, &rows[0].ind, &rows[0].len,
                                 &rows[0].rc, OCI_DEFAULT),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIDefineArrayOfStruct(d, c.err, sizeof(Row), sizeof(Row), sizeof(Row), sizeof(Row)),
            OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 4, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
  ub4 n = 0;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(std::string(rows[0].vc), "hello");
  EXPECT_EQ(rows[0].rc, 0);
  EXPECT_EQ(std::string(rows[1].vc, 6), "XXXXXX");
  EXPECT_EQ(rows[1].ind, -1);
  EXPECT_EQ(std::string(rows[2].vc), "01234");
  EXPECT_EQ(rows[2].ind, 10);
  EXPECT_EQ(rows[2].rc, 1406);
  EXPECT_EQ(std::string(rows[3].vc, 6), "XXXXXX");  // past the last row: untouched
}

TEST_F(Convert, RowidsAreEighteenCharactersOfTheirRows) {
  Got g = fetch("select rowid from unl where id = 3", SQLT_STR, 19);
  EXPECT_EQ(g.rlen, 18);
  std::string rowid = g.bytes.substr(0, 18);
  for (char ch : rowid) EXPECT_TRUE(isalnum((unsigned char)ch) || ch == '+' || ch == '/') << rowid;
  g = fetch("select rowid from unl where id = 1", SQLT_STR, 19);
  EXPECT_NE(g.bytes.substr(0, 18), rowid);
  g = fetch("select rowid from unl where id = 1", SQLT_STR, 10);
  EXPECT_EQ(g.rcode, 1406);
  EXPECT_EQ(g.ind, 18);
}

}  // namespace osConvertTest
