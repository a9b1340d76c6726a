// Stand-in client library: array fetch with the end-of-data rule, null
// indicators, truncation codes and every external type the programs define.
#include "typesFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
using namespace ocitest;

// A stored DATE text and how a format of copied fields shows it: a text
// that is no valid date takes the general conversion, which shows it as it
// is stored.
struct StoredDate {
  // Streamed into the failure message, so a failing row can be told from its neighbours.
  const char* name;
  // Goes into the D column as text rather than as a date value, so that month 13 or hour 24 can be
  // stored at all.
  const char* stored;
  // Expected under the format YYYYMMDDHH24MISS: fourteen digits for a valid date, otherwise the
  // stored text unchanged.
  const char* shown;
};
// The position of an entry is also its ID in DTEXTS, because SetUpTestSuite numbers the rows from
// 0. StoredDatesAtTheEdgesInAFormatOfCopiedFields asks for id 0 (the leap day) and id 5
// (2023-02-29) by number, so an entry inserted ahead of them would shift what it reads; new
// entries belong at the end.
const StoredDate kStoredDates[] = {
    {"a leap day", "2024-02-29 13:45:10", "20240229134510"},
    {"a leap day of a 400th year", "2000-02-29 00:00:00", "20000229000000"},
    {"the last second of a year", "2024-12-31 23:59:59", "20241231235959"},
    {"the first day of the era", "0001-01-01 00:00:00", "00010101000000"},
    {"the 31st of a 31-day month", "2023-07-31 12:00:00", "20230731120000"},
    {"no leap day in a common year", "2023-02-29 00:00:00", "2023-02-29 00:00:00"},
    {"no leap day in a 100th year", "1900-02-29 00:00:00", "1900-02-29 00:00:00"},
    {"no 31st in April", "2024-04-31 10:00:00", "2024-04-31 10:00:00"},
    {"month 13", "2024-13-01 00:00:00", "2024-13-01 00:00:00"},
    {"month 0", "2024-00-10 00:00:00", "2024-00-10 00:00:00"},
    {"day 0", "2024-01-00 00:00:00", "2024-01-00 00:00:00"},
    {"hour 24", "2024-01-01 24:00:00", "2024-01-01 24:00:00"},
    {"minute 60", "2024-01-01 23:60:00", "2024-01-01 23:60:00"},
    {"second 60", "2024-01-01 23:59:60", "2024-01-01 23:59:60"},
    // the general conversion reads the ISO form too
    {"a T for the blank", "2024-01-01T00:00:00", "20240101000000"},
    {"a letter for a digit", "2024-01-0a 00:00:00", "2024-01-0a 00:00:00"},
    {"a slash for a dash", "2024/01/01 00:00:00", "2024/01/01 00:00:00"},
};

// The tables are built once for the suite, while gtest constructs a new fixture object for each
// test and SetUp connects it anew. That is why a date format set with alter session in one test is
// not seen by the next.
class Fetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ocifx::Fixture fx = typesFixture();
    auto& t = fx.table("SCOTT", "NUMS").column("N", "NUMBER(5)", false).column("S", "VARCHAR2(10)");
    // Twenty-five rows give two full batches of ten and a short one of five. S repeats the number
    // of its row, "row1" to "row25", so columns mixed up between rows would show.
    for (long long i = 1; i <= 25; i++) t.row({i, "row" + std::to_string(i)});
    // stored DATE texts at the edges of the calendar and of the stored form
    auto& d = fx.table("SCOTT", "DTEXTS").column("ID", "NUMBER(5)", false).column("D", "DATE");
    // IDs count from 0 here, unlike N in NUMS, so that an ID can be used directly as an index into
    // kStoredDates.
    for (size_t i = 0; i < std::size(kStoredDates); i++) d.row({(long long)i, std::string(kStoredDates[i].stored)});
    db = new Db(fx);
  }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs on without a session.
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "scott", "tiger"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;

  // An iteration count of 0 opens the query without fetching, so callers can define their output
  // buffers afterwards. A failed execute is recorded with EXPECT, because ASSERT needs a function
  // returning void, and the statement is returned all the same.
  OCIStmt* run(const std::string& sql) {
    OCIStmt* st = c.prepare(sql);
    EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS)
        << errText(c.err);
    return st;
  }
  // Rows delivered by the latest fetch, not the running total. The status of the call is not
  // checked; n starts at 0, so a call that writes nothing reads as no rows.
  ub4 fetched(OCIStmt* st) {
    ub4 n = 0;
    c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROWS_FETCHED, c.err);
    return n;
  }
};
Db* Fetch::db = nullptr;

// OCI_NO_DATA means that the batch was not filled, not that it is empty. A loop that stops on it
// before handling the rows would lose rows 21 to 25 here.
TEST_F(Fetch, ShortLastBatchComesWithNoData) {
  // A row with its indicator and length beside the values. The defines get addresses inside
  // rows[0], and the library reaches the later elements by stepping sizeof(Row) bytes. s has room
  // for the ten characters of VARCHAR2(10) and the terminator.
  struct Row {
    int n;
    char s[11];
    sb2 ind;
    ub2 len;
  } rows[10];
  OCIStmt* st = run("select n, s from nums order by n");
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  // N is declared not null, so this define can do without an indicator.
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d1, c.err, 1, &rows[0].n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  // The four skips are for value, indicator, length and return code, in that order. The last three
  // are 0 because the define above passes no such pointers.
  ASSERT_EQ(c.o().OCIDefineArrayOfStruct(d1, c.err, sizeof(Row), 0, 0, 0), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d2, c.err, 2, rows[0].s, 11, SQLT_STR, &rows[0].ind, &rows[0].len, nullptr,
                                 OCI_DEFAULT),
            OCI_SUCCESS);
  // Without these skips the second string would land 11 bytes after the first, still inside
  // rows[0], instead of in rows[1].s.
  ASSERT_EQ(c.o().OCIDefineArrayOfStruct(d2, c.err, sizeof(Row), sizeof(Row), sizeof(Row), 0), OCI_SUCCESS);
  // 25 rows in batches of ten: rows 1 to 10, 11 to 20, then 21 to 25 together with OCI_NO_DATA. A
  // further fetch past the end repeats OCI_NO_DATA with no rows, and first is then unused.
  struct {
    sword status;
    ub4 rows;
    int first;
  } expect[] = {{OCI_SUCCESS, 10, 1}, {OCI_SUCCESS, 10, 11}, {OCI_NO_DATA, 5, 21}, {OCI_NO_DATA, 0, 0}};
  for (auto& e : expect) {
    // Clears the previous batch, so that values left over from it cannot pass for newly fetched
    // ones.
    memset(rows, 0, sizeof rows);
    EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 10, OCI_FETCH_NEXT, 0, OCI_DEFAULT), e.status);
    ASSERT_EQ(fetched(st), e.rows);
    for (ub4 i = 0; i < e.rows; i++) {
      EXPECT_EQ(rows[i].n, e.first + (int)i);
      EXPECT_EQ(std::string(rows[i].s), "row" + std::to_string(e.first + i));
      // The returned length leaves out the terminator: "row21" gives 5.
      EXPECT_EQ(rows[i].len, strlen(rows[i].s));
      EXPECT_EQ(rows[i].ind, 0);
    }
  }
  // The row count adds up over the fetches of one execution, 10 + 10 + 5 + 0, where fetched()
  // gives the latest batch alone.
  ub4 count = 0;
  c.o().OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, c.err);
  EXPECT_EQ(count, 25u);
}

// A full batch reports OCI_SUCCESS even when it holds the last row. With ten rows and batches of
// five the end becomes visible at the third fetch, which brings nothing.
TEST_F(Fetch, ExactMultipleEndsWithAnEmptyNoData) {
  int n[5];
  OCIStmt* st = run("select n from nums where n <= 10 order by n");
  OCIDefine* d = nullptr;
  // A plain int array needs no OCIDefineArrayOfStruct, since the default step is the value size,
  // here 4 bytes.
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  // The second batch overwrites the first in the same array, so n now holds 6 to 10.
  EXPECT_EQ(n[4], 10);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 5, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(fetched(st), 0u);
}

// With a nonzero iteration count the execute fetches that many rows itself. The define must
// therefore be in place before it, which is why this test prepares the statement instead of
// calling run().
TEST_F(Fetch, ExecuteWithIterationsFetchesAtOnce) {
  int n[30];
  OCIStmt* st = c.prepare("select n from nums order by n");
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // 30 rows are asked for and 25 exist, so the execute already answers OCI_NO_DATA, with the rows
  // delivered. The array has to hold the full count asked for.
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 30, 0, nullptr, nullptr, OCI_DEFAULT), OCI_NO_DATA);
  EXPECT_EQ(fetched(st), 25u);
  EXPECT_EQ(n[24], 25);
}

TEST_F(Fetch, NullsWithAndWithoutIndicators) {
  char buf[21];
  // The start values differ from the expected ones, so -1, 0 and 1405 can come from nothing but
  // the fetch.
  sb2 ind = 5;
  ub2 len = 7, rcode = 9;
  OCIStmt* st = run("select c_varchar from types where id = 2");
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_STR, &ind, &len, &rcode, OCI_DEFAULT);
  // A null is no error as long as an indicator is there to report it.
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
  EXPECT_EQ(ind, -1);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(rcode, 1405);

  st = run("select c_varchar from types where id = 2");
  c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_STR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  // The same null with no indicator to carry it makes the fetch itself fail.
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01405: fetched column value is NULL\n");
}

TEST_F(Fetch, TruncationCodes) {
  char buf[4];
  sb2 ind = 0;
  ub2 len = 0, rcode = 0;
  OCIStmt* st = run("select c_varchar from types where id = 1");
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_STR, &ind, &len, &rcode, OCI_DEFAULT);
  // With an indicator, truncation is a warning: the shortened value is delivered and the error
  // handle holds the details.
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS_WITH_INFO);
  EXPECT_EQ(errCode(c.err), 24345);
  EXPECT_EQ(errText(c.err), "ORA-24345: A Truncation or null fetch error occurred\n");
  // Four bytes hold three characters and the terminator, so "hello" arrives as "hel". The
  // indicator gives the full 5, the returned length the 3 that were delivered.
  EXPECT_STREQ(buf, "hel");
  EXPECT_EQ(ind, 5);  // the length before truncation
  EXPECT_EQ(len, 3);
  EXPECT_EQ(rcode, 1406);

  st = run("select c_varchar from types where id = 1");
  // SQLT_CHR writes no terminator, but five characters still do not fit in four bytes. Without an
  // indicator the truncation becomes an error.
  c.o().OCIDefineByPos(st, &d, c.err, 1, buf, sizeof buf, SQLT_CHR, nullptr, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errText(c.err), "ORA-01406: fetched column value was truncated\n");
}

// One column of row 1 of TYPES fetched into one external type.
struct DefineCase {
  // Spliced into the select text as it stands.
  const char* column;
  ub2 dty;
  // Serves both as the buffer size given to the define and as the number of bytes compared, so
  // bytes must be exactly this long.
  sb4 size;
  std::string bytes;  // expected bytes of the buffer (size bytes)
  // Expected returned length. SQLT_STR leaves the terminator out, SQLT_LVC counts its four length
  // bytes: "hello" gives 5 and 9.
  ub2 rlen;
  // Decimal precision for the packed and signed-digit types; 0 means that neither it nor pdscl is
  // set on the define.
  ub2 pdprc = 0;
  // Digits after the implied decimal point. With precision 7 and scale 2, 1234.5 becomes the
  // digits 0123450, and the sign in front makes 8 characters for SQLT_SLS.
  sb2 pdscl = 0;
  // The id looked up in TYPES. Cases with 2 here take a second value of the same column, such as
  // the negative number.
  int row = 1;
};

// Building a std::string from a bare literal stops at the first zero byte. With the length given,
// embedded and trailing zeros survive, so n has to count them.
std::string S(const char* p, size_t n) { return std::string(p, n); }

TEST_F(Fetch, EveryExternalTypeThePartsDefine) {
  // 1.5, 2.25 and 1234.5 have exact binary forms, so the fetched floats and doubles can be
  // compared byte for byte.
  float f = 1.5f;
  double d = 2.25, num = 1234.5;
  float numf = 1234.5f;
  // The same number in several widths and in an unsigned form, whose raw memory is the expected
  // result in the machine's own byte order.
  sb4 i4 = 42;
  sb8 i8 = 42;
  sb2 i2 = 42;
  ub4 u4 = 42;
  OCIDate od{};
  od.OCIDateYYYY = 2024;
  od.OCIDateMM = 2;
  od.OCIDateDD = 29;
  od.OCIDateTime.OCITimeHH = 13;
  od.OCIDateTime.OCITimeMI = 45;
  od.OCIDateTime.OCITimeSS = 10;
  // Each case pins the whole buffer, including the part behind the value. SQLT_AFC pads "hello"
  // with blanks to the defined 8 bytes and returns 8, while SQLT_STR and SQLT_CHR return 5 and
  // leave zeros behind it. A RAW fetched as text takes two hex digits for a byte, so four bytes
  // need eight characters and a terminator.
  std::vector<DefineCase> cases = {
      {"c_varchar", SQLT_STR, 8, S("hello\0\0\0", 8), 5},
      {"c_varchar", SQLT_CHR, 8, S("hello\0\0\0", 8), 5},
      {"c_varchar", SQLT_AFC, 8, "hello   ", 8},
      {"c_varchar", SQLT_LVC, 12, S("\x05\0\0\0hello\0\0\0", 12), 9},
      {"c_char", SQLT_STR, 6, S("ab   \0", 6), 5},
      {"c_char", SQLT_AFC, 5, "ab   ", 5},
      {"c_nvarchar", SQLT_STR, 10, S("日本\0\0\0\0", 10), 6},
      {"c_vchar", SQLT_STR, 8, S("äöü\0\0", 8), 6},
      {"c_int", SQLT_INT, 4, S((char*)&i4, 4), 4},
      {"c_int", SQLT_INT, 8, S((char*)&i8, 8), 8},
      {"c_int", SQLT_INT, 2, S((char*)&i2, 2), 2},
      {"c_int", SQLT_UIN, 4, S((char*)&u4, 4), 4},
      {"c_num", SQLT_FLT, 8, S((char*)&num, 8), 8},
      {"c_num", SQLT_FLT, 4, S((char*)&numf, 4), 4},
      {"c_num", SQLT_STR, 10, S("1234.5\0\0\0\0", 10), 6},
      {"c_float", SQLT_STR, 6, S(".5\0\0\0\0", 6), 2},
      {"c_float", SQLT_STR, 20, S("123456789012345\0\0\0\0\0", 20), 15, 0, 0, 2},
      {"c_num", SQLT_VNU, 22, S("\x04\xC2\x0D\x23\x33", 5) + std::string(17, '\0'), 5},
      {"c_num", SQLT_VNU, 22, S("\x05\x3D\x59\x43\x33\x66", 6) + std::string(16, '\0'), 6, 0, 0, 2},
      {"c_num", SQLT_NUM, 21, S("\xC2\x0D\x23\x33", 4) + std::string(17, '\0'), 4},
      {"c_int", SQLT_NUM, 21, S("\xC1\x2B", 2) + std::string(19, '\0'), 2},
      {"c_num", SQLT_PDN, 4, S("\x01\x23\x45\x0C", 4), 4, 7, 2},
      {"c_num", SQLT_PDN, 4, S("\x01\x23\x45\x0D", 4), 4, 7, 2, 2},
      {"c_num", SQLT_SLS, 8, "+0123450", 8, 7, 2},
      {"c_num", SQLT_SLS, 8, "-0123450", 8, 7, 2, 2},
      {"c_date", SQLT_DAT, 7, S("\x78\x7C\x02\x1D\x0E\x2E\x0B", 7), 7},
      {"c_date", SQLT_ODT, (sb4)sizeof(OCIDate), S((char*)&od, sizeof od), (ub2)sizeof od},
      {"c_date", SQLT_STR, 10, S("29-FEB-24\0", 10), 9},
      {"c_iym", SQLT_STR, 7, S("+02-03\0", 7), 6},
      {"c_ids", SQLT_STR, 20, S("+01 02:03:04.500000\0", 20), 19},
      {"c_raw", SQLT_STR, 9, S("DEADBEEF\0", 9), 8},
      {"c_raw", SQLT_BIN, 4, S("\xDE\xAD\xBE\xEF", 4), 4},
      {"c_raw", SQLT_LVB, 8, S("\x04\0\0\0\xDE\xAD\xBE\xEF", 8), 8},
      {"c_bf", SQLT_BFLOAT, 4, S((char*)&f, 4), 4},
      {"c_bd", SQLT_BDOUBLE, 8, S((char*)&d, 8), 8},
      {"c_bd", SQLT_FLT, 8, S((char*)&d, 8), 8},
  };
  for (const DefineCase& k : cases) {
    std::string sql = std::string("select ") + k.column + " from types where id = " + std::to_string(k.row);
    OCIStmt* st = run(sql);
    // Filled with zeros, so the bytes behind a short value are known and the full buffer can be
    // compared.
    std::vector<char> buf(k.size, '\0');
    // Nonzero start values for the indicator and the return code show that a successful fetch
    // really sets both to 0.
    sb2 ind = 7;
    ub2 rlen = 0, rcode = 9;
    OCIDefine* def = nullptr;
    ASSERT_EQ(c.o().OCIDefineByPos(st, &def, c.err, 1, buf.data(), k.size, k.dty, &ind, &rlen, &rcode, OCI_DEFAULT),
              OCI_SUCCESS);
    // Precision and scale are attributes of the define handle, so they are set after
    // OCIDefineByPos has made it and before the fetch converts the value. The size 2 matches the
    // ub2 and sb2 fields.
    if (k.pdprc) {
      ASSERT_EQ(c.o().OCIAttrSet(def, OCI_HTYPE_DEFINE, (void*)&k.pdprc, 2, OCI_ATTR_LFPRECISION, c.err), OCI_SUCCESS);
      ASSERT_EQ(c.o().OCIAttrSet(def, OCI_HTYPE_DEFINE, (void*)&k.pdscl, 2, OCI_ATTR_FSPRECISION, c.err), OCI_SUCCESS);
    }
    // Fatal, so the cases after a failed fetch do not run; the message carries the query and the
    // type code.
    ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS)
        << sql << " dty " << k.dty << "\n" << errText(c.err);
    EXPECT_EQ(std::string(buf.data(), buf.size()), k.bytes) << sql << " dty " << k.dty;
    EXPECT_EQ(rlen, k.rlen) << sql << " dty " << k.dty;
    EXPECT_EQ(ind, 0) << sql << " dty " << k.dty;
    EXPECT_EQ(rcode, 0) << sql << " dty " << k.dty;
  }
}

TEST_F(Fetch, DefineAttributesTheProgramSets) {
  // The extras a define gets after OCIDefineByPos, each with the size the
  // program passes, read back and then used by a fetch.
  OCIStmt* st = run("select c_nvarchar, c_clob from types where id = 1");
  char text[16] = {};
  OCILobLocator* lob = nullptr;
  // The locator has to exist before the fetch, which fills in the descriptor rather than creating
  // it.
  ASSERT_EQ(c.o().OCIDescriptorAlloc(c.env, (void**)&lob, OCI_DTYPE_LOB, 0, nullptr), OCI_SUCCESS);
  OCIDefine *d1 = nullptr, *d2 = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d1, c.err, 1, text, sizeof text, SQLT_STR, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
            OCI_SUCCESS);
  // The buffer of a LOB define is the address of the locator pointer, and its size that of a
  // pointer.
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d2, c.err, 2, &lob, sizeof lob, SQLT_CLOB, nullptr, nullptr, nullptr,
                                 OCI_DEFAULT),
            OCI_SUCCESS);
  // C_NVARCHAR is a national character column, hence the NCHAR form on its define.
  ub1 csform = SQLCS_NCHAR;
  ub2 csid = kOciCsidAl32Utf8;
  ub4 prefetch = 4000;
  boolean prefetchLength = 0;
  ASSERT_EQ(c.o().OCIAttrSet(d1, OCI_HTYPE_DEFINE, &csform, 1, OCI_ATTR_CHARSET_FORM, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrSet(d1, OCI_HTYPE_DEFINE, &csid, 2, OCI_ATTR_CHARSET_ID, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrSet(d2, OCI_HTYPE_DEFINE, &prefetch, 4, OCI_ATTR_LOBPREFETCH_SIZE, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrSet(d2, OCI_HTYPE_DEFINE, &prefetchLength, sizeof prefetchLength,
                             OCI_ATTR_LOBPREFETCH_LENGTH, c.err),
            OCI_SUCCESS);
  ub1 gotForm = 0;
  ub2 gotId = 0;
  ub4 gotPrefetch = 0;
  // Starts at 9 because the expected value is 0; a get that wrote nothing would otherwise pass.
  boolean gotLength = 9;
  ASSERT_EQ(c.o().OCIAttrGet(d1, OCI_HTYPE_DEFINE, &gotForm, nullptr, OCI_ATTR_CHARSET_FORM, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrGet(d1, OCI_HTYPE_DEFINE, &gotId, nullptr, OCI_ATTR_CHARSET_ID, c.err), OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrGet(d2, OCI_HTYPE_DEFINE, &gotPrefetch, nullptr, OCI_ATTR_LOBPREFETCH_SIZE, c.err),
            OCI_SUCCESS);
  ASSERT_EQ(c.o().OCIAttrGet(d2, OCI_HTYPE_DEFINE, &gotLength, nullptr, OCI_ATTR_LOBPREFETCH_LENGTH, c.err),
            OCI_SUCCESS);
  EXPECT_EQ(gotForm, SQLCS_NCHAR);
  EXPECT_EQ(gotId, kOciCsidAl32Utf8);
  EXPECT_EQ(gotPrefetch, 4000u);
  EXPECT_EQ(gotLength, 0);
  // An attribute that a define does not have is refused, not ignored.
  EXPECT_EQ(c.o().OCIAttrSet(d1, OCI_HTYPE_DEFINE, &prefetch, 4, OCI_ATTR_PREFETCH_ROWS, c.err), OCI_ERROR);

  ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS) << errText(c.err);
  EXPECT_STREQ(text, "日本");
  oraub8 chars = 0;
  ASSERT_EQ(c.o().OCILobGetLength2(c.svc, c.err, lob, &chars), OCI_SUCCESS);
  // The length of a CLOB is counted in characters, not bytes.
  EXPECT_EQ(chars, 12u);
  EXPECT_EQ(c.o().OCIDescriptorFree(lob, OCI_DTYPE_LOB), OCI_SUCCESS);
}

TEST_F(Fetch, StoredDatesAtTheEdgesInAFormatOfCopiedFields) {
  ASSERT_EQ(c.exec("alter session set nls_date_format = 'YYYYMMDDHH24MISS'"), OCI_SUCCESS) << errText(c.err);
  auto rows = c.query("select id, d from dtexts order by id");
  // Fatal, because the loop below uses the row number as an index into kStoredDates.
  ASSERT_EQ(rows.size(), std::size(kStoredDates));
  for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(rows[i][1], kStoredDates[i].shown) << kStoredDates[i].name;
  // literals between the fields, fields in another order, a year of two digits
  ASSERT_EQ(c.exec("alter session set nls_date_format = 'DD.MM.YYYY \"at\" HH24:MI:SS (YY)'"), OCI_SUCCESS)
      << errText(c.err);
  // The quoted "at" is copied without its quotes, and YY gives 24 beside the full year.
  EXPECT_EQ(c.scalar("select d from dtexts where id = 0"), "29.02.2024 at 13:45:10 (24)");
  // The invalid date ignores even the literals of the format and comes back as stored.
  EXPECT_EQ(c.scalar("select d from dtexts where id = 5"), "2023-02-29 00:00:00");
}

TEST_F(Fetch, DatesAndTimestampsFollowTheSessionFormats) {
  ASSERT_EQ(c.exec("alter session set nls_date_format = 'YYYYMMDDHH24MISS'"), OCI_SUCCESS) << errText(c.err);
  ASSERT_EQ(c.exec("alter session set nls_timestamp_format = 'YYYYMMDDHH24MISSXFF'"), OCI_SUCCESS);
  ASSERT_EQ(c.exec("alter session set nls_timestamp_tz_format = 'YYYYMMDDHH24MISSXFFTZHTZM'"), OCI_SUCCESS);
  auto rows = c.query("select c_date, c_ts, c_tstz, c_tsltz from types where id = 1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "20240229134510");
  EXPECT_EQ(rows[0][1], "20240229134510.123456");
  EXPECT_EQ(rows[0][2], "20240229134510.123+0900");
  // The text has no offset although the time zone format asks for one: this column follows
  // nls_timestamp_format.
  EXPECT_EQ(rows[0][3], "20240229134510.000000");
  // fm drops the padding: without it the day and month names would be filled with blanks and the
  // hour shown as 01. The AM element shows PM for 13:45.
  ASSERT_EQ(c.exec("alter session set nls_date_format = 'fmDay, DD Month YYYY HH:MI AM'"), OCI_SUCCESS);
  EXPECT_EQ(c.scalar("select c_date from types where id = 1"), "Thursday, 29 February 2024 1:45 PM");
  // An unknown element is refused when the format is set, not when a date is next shown.
  EXPECT_EQ(c.exec("alter session set nls_date_format = 'YYYY-ZZ'"), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1821);
}

TEST_F(Fetch, RowidsAreEighteenCharacters) {
  auto rows = c.query("select rowid, n from nums where n in (1, 2) order by n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].size(), 18u);
  EXPECT_NE(rows[0][0], rows[1][0]);
}

// A define for a column that the query does not have is accepted at first; the fetch reports it.
TEST_F(Fetch, DefinesOutsideTheSelectList) {
  int n;
  OCIStmt* st = run("select n from nums");
  OCIDefine* d = nullptr;
  ASSERT_EQ(c.o().OCIDefineByPos(st, &d, c.err, 2, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1007);
}

// Preparing alone opens no cursor, so there is nothing to fetch from.
TEST_F(Fetch, FetchBeforeExecuteIsOutOfSequence) {
  OCIStmt* st = c.prepare("select n from nums");
  EXPECT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_ERROR);
  EXPECT_EQ(errCode(c.err), 1002);
}

TEST_F(Fetch, StatementRunsAgainWithNewBinds) {
  // The bind and the define keep the addresses of these two variables, so both must live as long
  // as the statement is in use.
  int key = 3, n = 0;
  OCIStmt* st = c.prepare("select n from nums where n = :k");
  OCIBind* b = nullptr;
  // The placeholder is :k in the text and :K here, so names match regardless of case. The length
  // -1 stands for a zero-terminated name.
  ASSERT_EQ(c.o().OCIBindByName(st, &b, c.err, (const OraText*)":K", -1, &key, 4, SQLT_INT, nullptr, nullptr,
                                nullptr, 0, nullptr, OCI_DEFAULT),
            OCI_SUCCESS);
  OCIDefine* d = nullptr;
  c.o().OCIDefineByPos(st, &d, c.err, 1, &n, 4, SQLT_INT, nullptr, nullptr, nullptr, OCI_DEFAULT);
  for (int k : {3, 17, 25}) {
    // The execute reads the value through the bound address, so assigning key is enough and no new
    // bind is needed.
    key = k;
    ASSERT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DEFAULT), OCI_SUCCESS);
    // One row fills a batch of one, so the end of data is not reported before the next execute
    // starts the query again.
    ASSERT_EQ(c.o().OCIStmtFetch2(st, c.err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT), OCI_SUCCESS);
    EXPECT_EQ(n, k);
  }
}

}  // namespace
