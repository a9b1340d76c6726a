// `ulx unload` as a process against stand-in databases: the files it
// writes are loaded with the stand-in loader into an empty copy and every
// row compared; RFC 4180 output is read back by the sqlite3 shell; and the
// bad cases: a table that vanishes, a directory that cannot be written, a
// file-size limit (disk full), Ctrl-C, option refusals.
#include <gtest/gtest.h>
#include <signal.h>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"
#include "ulxTest.h"
#include "unloadWorld.h"

namespace {

using namespace ulxtest;
using namespace unloadworld;
using ocifx::Bytes;

std::string S(const char* p, size_t n) { return std::string(p, n); }

// The source table of every column type the variable format writes, with
// NULLs, values holding the terminator, the enclosure, CR LF and multibyte
// text, maximum lengths, 28-digit numbers and several dates.
// bNewlines adds the rows whose text holds CR and LF: they need a record
// separator that no value holds (or record lengths).
void addAllTypes(ocifx::Fixture& fx, bool bRows, bool bNewlines = true) {
  auto& t = fx.table("SCOTT", "ALLTYPES")
                .column("ID", "NUMBER(10)", false)
                .column("C_VC", "VARCHAR2(60)")
                .column("C_CH", "CHAR(6)")
                .column("C_NUM", "NUMBER(10,2)")
                .column("C_BIG", "NUMBER(28)")
                .column("C_PLAIN", "NUMBER")
                .column("C_DATE", "DATE")
                .column("C_TS", "TIMESTAMP(6)")
                .column("C_RAW", "RAW(8)")
                .column("C_BF", "BINARY_FLOAT")
                .column("C_BD", "BINARY_DOUBLE")
                .column("C_IYM", "INTERVAL YEAR(3) TO MONTH")
                .column("C_IDS", "INTERVAL DAY(2) TO SECOND(3)")
                .column("C_MAX", "VARCHAR2(4000)")
                .primaryKey("PK_ALLTYPES", {"ID"});
  if (!bRows) return;
  t.row({1LL, "plain", "ab", -123.45, std::string("1234567890123456789012345678"), 0.5,
         ocifx::date(2024, 2, 29, 13, 45, 10), std::string("2024-02-29 13:45:10.123456"),
         Bytes{S("\xDE\xAD\xBE\xEF", 4)}, 1.5, 2.25, std::string("+1-2"), std::string("+1 2:3:4.5"),
         std::string(4000, 'x')});
  t.row({2LL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr, nullptr});
  t.row({3LL, "a,b,,c", "q\"q", 99999999.99, std::string("-999999999999999999999999999"), -0.5,
         ocifx::date(1, 1, 1, 0, 0, 0), std::string("9999-12-31 23:59:59.999999"),
         Bytes{S("\x00\xFF", 2)}, -3.25, -1e300, std::string("-999-11"), std::string("-99 23:59:59.999"),
         "日本語のテキスト"});
  if (!bNewlines) return;
  t.row({4LL, "say \"hi\", \"\"twice\"\"", "ab cd", 0.01, 7LL, 12345678901234.5,
         ocifx::date(9999, 12, 31, 23, 59, 59), std::string("2000-01-01 00:00:00.000001"),
         Bytes{S("\x01", 1)}, 0.0, 1e-300, std::string("+0-0"), std::string("+0 0:0:0.0"),
         "line1\r\nline2\nline3\r"});
  t.row({5LL, std::string(60, 'v'), "zzzzzz", -0.01, 0LL, -12345678901234.5,
         ocifx::date(2000, 1, 1, 0, 0, 0), std::string("2024-06-30 12:00:00.5"),
         Bytes{S("\x12\x34\x56\x78\x9A\xBC\xDE\xF0", 8)}, 3.4e38, -2.5e-308, std::string("+100-0"),
         std::string("+1 0:0:0.001"), "ä,\"ö\"\r\nü"});
}

// The rows whose values begin or end with blanks and tabs, hold 4-byte
// UTF-8 or are empty (an empty string is NULL), and the binary floats at
// their limits. A value's own blanks must come back: the fixed format
// cannot keep trailing ones, nor a CHAR of blanks alone (bTrailing false
// leaves them out).
void addBlankRows(ocifx::Fixture& fx, bool bRows, bool bTrailing = true) {
  auto& t = fx.table("SCOTT", "ALLTYPES");
  if (!bRows) return;
  t.row({6LL, bTrailing ? "  lead and trail \t " : "  lead only", " b", 1.0, std::string("99999999999999999999999999"),
         nullptr, nullptr, nullptr, nullptr, 3.4028234663852886e38, 1.7976931348623157e308, nullptr, nullptr,
         bTrailing ? "\ttabs\t" : "\ttab first"});
  // A CHAR of blanks alone is NULL in the fixed format (its NULL is blanks).
  t.row({7LL, "", bTrailing ? "  " : " c", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -3.4028234663852886e38,
         -1.7976931348623157e308, nullptr, nullptr, "\xF0\x9F\x98\x80 four-byte \xF0\xA0\x80\x8B"});
}

// The comparison query of ALLTYPES. The binary float and double columns go
// through TO_CHAR: sqlplus's own display of them varies between runs of the
// same query (the exponent digits), TO_CHAR's text does not.
const char kAllTypesQuery[] =
    "select ID, C_VC, C_CH, C_NUM, C_BIG, C_PLAIN, C_DATE, C_TS, C_RAW, to_char(C_BF), to_char(C_BD), "
    "C_IYM, C_IDS, C_MAX from ALLTYPES order by ID";

// The query that compares ALLTYPES straight on the database files (every
// value's bytes; a CHAR's padding blanks are not its value). Timestamps,
// intervals and binary floats are stored by the loader in a normal form of
// their own (nine fraction digits, "+001-02", the float's own rounding):
// they are compared as the server shows them (kAllTypesQuery).
const char kAllTypesRaw[] =
    "select ID, C_VC, rtrim(C_CH, ' '), C_NUM, C_BIG, C_PLAIN, C_DATE, hex(C_RAW), C_MAX from ALLTYPES order by ID";

// ALLTYPES: the exact values, and those with a normal form as shown.
void expectSameAllTypes(const tUnloadWorld& w) {
  w.expectSameRows(kAllTypesRaw);
  EXPECT_EQ(w.rows("src", kAllTypesQuery), w.rows("dst", kAllTypesQuery));
}

// A table with a LONG column (inline LONG values; a NULL among them).
void addLongTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "LONGTAB")
                .column("ID", "NUMBER(10)", false)
                .column("C_LONG", "LONG")
                .primaryKey("PK_LONGTAB", {"ID"});
  if (bRows) t.rows({{1LL, "a long value, with a comma"}, {2LL, nullptr}, {3LL, std::string(3000, 'L')}});
}

TEST(Unload, EveryColumnTypeRoundTripsThroughTheLoader) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addAllTypes(fx, bRows);
    addBlankRows(fx, bRows);
    addLongTable(fx, bRows);
  });
  // Values hold CR and LF: the records end with a separator no value holds.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES,LONGTAB", "ROWSEPARATOR=0x1e0x0a"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "正常終了しました。")) << r.out;
  EXPECT_TRUE(contains(r.out, "TableName")) << r.out;
  // Only final names: no temporary file stays behind.
  EXPECT_EQ(joined(names(w.out)), "ALLTYPES.ctl ALLTYPES.dat LONGTAB.ctl LONGTAB.dat ");
  std::string ctl = readFile(w.out / "ALLTYPES.ctl");
  EXPECT_TRUE(contains(ctl, "INFILE \"ALLTYPES\" \"STR X'1E0A'\"\r\nINTO TABLE ALLTYPES\r\n")) << ctl;
  EXPECT_TRUE(contains(ctl, "INSERT REENABLE FIELDS TERMINATED BY ','\r\nTRAILING NULLCOLS\r\n")) << ctl;
  for (const char* szTable : {"ALLTYPES", "LONGTAB"}) {
    SCOPED_TRACE(szTable);
    tRun l = w.shell(std::string("sqlldr userid=scott/tiger@dst control=") + szTable + ".ctl", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / (std::string(szTable) + ".log"))
                             << readFile(w.out / (std::string(szTable) + ".ctl"))
                             << readFile(w.out / (std::string(szTable) + ".dat"));
    if (std::string(szTable) == "ALLTYPES") expectSameAllTypes(w);
    else w.expectSameRows("select * from LONGTAB order by ID");
  }
}

// Quoted names (mixed case, blanks) of a table and its columns: the
// stand-in describes the columns by the names the dictionary holds, the
// control file quotes them and the loader finds them.
TEST(Unload, QuotedTableAndColumnNamesRoundTrip) {
  struct tCase {
    const char* szName;
    std::vector<std::string> vEnv;
  };
  for (const tCase& c : {tCase{"variable", {}}, tCase{"fixed", {"LISTFIXED=Mixed Tab"}}}) {
    SCOPED_TRACE(c.szName);
    tUnloadWorld w;
    w.build([](ocifx::Fixture& fx, bool bRows) {
      auto& t = fx.table("SCOTT", "Mixed Tab")
                    .column("ID", "NUMBER(10)", false)
                    .column("Mixed Case", "VARCHAR2(20)")
                    .column("Some Text", "VARCHAR2(20)")
                    .column("lower", "NUMBER(5)");
      if (bRows) t.rows({{1LL, "one", "a b", 10LL}, {2LL, nullptr, "x", nullptr}, {3LL, "three", nullptr, 30LL}});
    });
    std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=Mixed Tab", "NMENCLS=1"});
    env.insert(env.end(), c.vEnv.begin(), c.vEnv.end());
    tRun r = w.unload(env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string ctl = readFile(w.out / "Mixed Tab.ctl");
    EXPECT_TRUE(contains(ctl, "\"Mixed Case\"")) << ctl;
    EXPECT_TRUE(contains(ctl, "\"Some Text\"")) << ctl;
    tRun l = w.shell("sqlldr userid=scott/tiger@dst 'control=Mixed Tab.ctl'", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / "Mixed Tab.log") << ctl;
    w.expectSameRows("select * from \"Mixed Tab\" order by ID");
  }
}

// The statistics lines of a run (those ending in a line feed; the progress
// lines end in a carriage return), each split at its colons.
std::vector<std::vector<std::string>> statLines(const std::string& out) {
  std::vector<std::vector<std::string>> v;
  size_t b = 0;
  for (size_t i = 0; i < out.size(); i++) {
    if (out[i] != '\r' && out[i] != '\n') continue;
    std::string line = out.substr(b, i - b);
    b = i + 1;
    if (out[i] != '\n') continue;
    std::vector<std::string> f;
    size_t p = 0, q;
    while ((q = line.find(':', p)) != std::string::npos) {
      f.push_back(line.substr(p, q - p));
      p = q + 1;
    }
    f.push_back(line.substr(p));
    if (f.size() == 7) v.push_back(f);
  }
  return v;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, e - a + 1);
}

// Every unit prints its statistics line, an empty table's unit too, with
// its row count and without the cancel mark.
TEST(Unload, EveryUnitPrintsItsStatisticsLineAnEmptyOneToo) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    fx.table("SCOTT", "EMPTYTAB").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(10)");
    auto& t = fx.table("SCOTT", "FILLED").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(10)");
    if (bRows) t.rows({{1LL, "a"}, {2LL, "b"}, {3LL, "c"}});
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=EMPTYTAB,FILLED"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct tCase {
    const char* szTable;
    const char* szRows;
  };
  auto lines = statLines(r.out);
  for (const tCase& c : {tCase{"EMPTYTAB", "0"}, tCase{"FILLED", "3"}}) {
    SCOPED_TRACE(c.szTable);
    int iFound = 0;
    for (auto& f : lines) {
      if (trimmed(f[0]) != c.szTable) continue;
      iFound++;
      EXPECT_EQ(f[0].size(), 30u) << "the tag is padded to 30 like the others";
      EXPECT_EQ(trimmed(f[1]), c.szRows);
      EXPECT_EQ(f[6].find("CAN"), std::string::npos) << "the unit ended normally";
    }
    EXPECT_EQ(iFound, 1) << r.out;
  }
}

// In a log or a pipe (the test reads a pipe) progress lines are complete
// lines, at most one a second per table: no carriage-return fragments, and
// no more lines than the unit's seconds allow, however small FEEDBACK is.
// The stand-in holds the unit's statement past that second (its clock runs
// from before the statement), so the first array is shown: a run without
// any progress line fails. The 200 arrays of 10 rows would each print a
// line without the limit, far more than the run's seconds.
TEST(Unload, ProgressInAPipeIsCompleteLinesAtMostOneASecond) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MANY").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 2000; i++) rows.push_back({i, "row text number " + std::to_string(i)});
      t.rows(rows);
    }
  });
  const fs::path gate = w.s.dir / "many.gate";
  bool bHeld = false;
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MANY", "FEEDBACK=1", "BULK_SIZE=10", "MIN_BULK_SIZE=10",
                                      "BIND_SIZE=16M", "OCISERVER_STMT_GATE=" + gate.string(),
                                      "OCISERVER_STMT_GATE_ON=from scott.many"}),
                    [&](pid_t) {
                      for (int i = 0; i < 6000 && !bHeld; i++) {
                        bHeld = fs::exists(gate.string() + ".waiting");
                        if (!bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      // Held longer than the spacing of progress lines.
                      if (bHeld) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                      writeFile(gate, "");
                    });
  ASSERT_TRUE(bHeld) << "the unit's statement was held";
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "no line is rewritten in a pipe";
  double dSeconds = -1;
  for (auto& f : statLines(r.out))
    if (trimmed(f[0]) == "MANY") dSeconds = std::stod(trimmed(f[2]));
  ASSERT_GE(dSeconds, 0) << "the unit's statistics line\n" << r.out;
  size_t iProgress = 0;
  for (size_t b = 0, e; (e = r.out.find('\n', b)) != std::string::npos; b = e + 1) {
    std::string line = r.out.substr(b, e - b);
    if (line.rfind("MANY", 0) == 0 && std::count(line.begin(), line.end(), ':') == 2) iProgress++;
  }
  EXPECT_GE(iProgress, 1u) << "at least the first array's line\n" << r.out;
  EXPECT_LE(iProgress, static_cast<size_t>(dSeconds) + 1) << r.out;
}

TEST(Unload, EachDelimiterOptionRoundTrips) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
  } cases[] = {
      {"terminator and enclosure in hexadecimal", {"TERMINATOR=0x3b", "ENCLOSER=0x22"}},
      {"two-byte terminator and distinct enclosures", {"TERMINATOR=|~", "ENCLOSER=<", "ENCLOSER2=>"}},
      {"Windows row separator", {"ROWSEPARATOR=0x0d0x0a", "NEWLINES=0"}},
      {"default row separator", {"NEWLINES=0"}},
      {"record-length prefix", {"RECLENGTH=1", "ENDTERM=1", "ROWSEPARATOR=0x0a"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    bool bNewlines = std::find(c.vEnv.begin(), c.vEnv.end(), "NEWLINES=0") == c.vEnv.end();
    tUnloadWorld w;
    w.build([&](ocifx::Fixture& fx, bool bRows) {
      addAllTypes(fx, bRows, bNewlines);
      addBlankRows(fx, bRows);
    });
    std::vector<std::string> over;
    for (auto& e : c.vEnv)
      if (e != "NEWLINES=0") over.push_back(e);
    std::vector<std::string> env = withEnv(unloadEnv(w.out, {"LISTTABLE=ALLTYPES"}), over);
    if (bNewlines && std::find(c.vEnv.begin(), c.vEnv.end(), "RECLENGTH=1") == c.vEnv.end())
      env.push_back("ROWSEPARATOR=0x1e0x0a");
    tRun r = w.unload(env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    tRun l = w.shell("sqlldr userid=scott/tiger@dst control=ALLTYPES.ctl", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / "ALLTYPES.log") << readFile(w.out / "ALLTYPES.ctl");
    expectSameAllTypes(w);
  }
}

// A quote as the terminator or the enclosure, and a table named x'y whose
// CLOB values go to a merged LOB file: the control file writes each quote
// inside its quoted strings doubled, as the loader reads it, and the rows
// load back equal.
TEST(Unload, AQuoteAsDelimiterOrInALobFileNameLoadsBack) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szClause;
  } cases[] = {
      {"quote terminator", {"TERMINATOR='"}, "FIELDS TERMINATED BY ''''"},
      {"quote enclosure", {"TERMINATOR=|", "ENCLOSER='"}, "ENCLOSED BY ''''"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    tUnloadWorld w;
    w.build([](ocifx::Fixture& fx, bool bRows) {
      auto& t = fx.table("SCOTT", "x'y")
                    .column("ID", "NUMBER(10)", false)
                    .column("TXT", "VARCHAR2(20)")
                    .column("C", "CLOB");
      if (bRows) t.rows({{1LL, "plain", "a clob"}, {2LL, "it's a, b | c", "it's"}, {3LL, nullptr, nullptr}});
    });
    tRun r = w.unload(
        withEnv(unloadEnv(w.out, {"LISTTABLE=x'y", "NMENCLS=1", "MERGE_LOBS_INTO_SDF=1"}), c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string ctl = readFile(w.out / "x'y.ctl");
    EXPECT_TRUE(contains(ctl, c.szClause)) << ctl;
    EXPECT_TRUE(contains(ctl, "LOBFILE (CONSTANT 'x''y_C0003.clb'")) << ctl;
    tRun l = w.shell("sqlldr userid=scott/tiger@dst \"control=x'y.ctl\"", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / "x'y.log") << ctl;
    w.expectSameRows("select ID, TXT, C from \"x'y\" order by ID");
  }
}

// The fixed format (LISTFIXED): every field at its position, records of one
// length; values holding CR and LF need no special separator.
TEST(Unload, FixedFormatRoundTripsThroughTheLoader) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addAllTypes(fx, bRows);
    addBlankRows(fx, bRows, false);
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "LISTFIXED=ALLTYPES"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string ctl = readFile(w.out / "ALLTYPES.ctl");
  EXPECT_TRUE(contains(ctl, "INFILE \"ALLTYPES\" \"FIX ")) << ctl;
  EXPECT_TRUE(contains(ctl, "(  ID                                   POSITION(   1:  11) DECIMAL EXTERNAL\r\n")) << ctl;
  EXPECT_FALSE(contains(ctl, "TERMINATED BY")) << ctl;
  // A NULL CHAR is written as blanks: the field reads blanks back as NULL.
  EXPECT_TRUE(contains(ctl, "CHAR PRESERVE BLANKS NULLIF C_CH=BLANKS\r\n")) << ctl;
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=ALLTYPES.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "ALLTYPES.log") << ctl;
  expectSameAllTypes(w);
}

// The fixed format pads its fields with blanks: a VARCHAR2 value's own
// trailing blanks or tabs are lost on the way back. Each such column is
// warned about once, naming the table and the column; the delimiter
// warning (set ENCLOSER) is not given, as the format uses no delimiters.
TEST(Unload, FixedFormatWarnsOncePerColumnOfTrailingBlanks) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "PADDED")
                  .column("ID", "NUMBER(10)", false)
                  .column("C_BLANK", "VARCHAR2(20)")
                  .column("C_TAB", "VARCHAR2(20)")
                  .column("C_PLAIN", "VARCHAR2(20)");
    if (bRows)
      t.rows({{1LL, "blank ", "tab\t", "a,b"}, {2LL, "two  ", "x\t", "c\nd"}, {3LL, "none", "none", " lead"}});
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PADDED", "LISTFIXED=PADDED"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct tCase {
    const char* szColumn;
    size_t iWarnings;
  };
  for (const tCase& c : {tCase{"C_BLANK", 1}, tCase{"C_TAB", 1}, tCase{"C_PLAIN", 0}, tCase{"ID", 0}}) {
    SCOPED_TRACE(c.szColumn);
    EXPECT_EQ(qmtest::occurrences(r.out, std::string("Warning - 表 PADDED 列 ") + c.szColumn +
                                             " の値が空白またはタブで終わっています。"),
              c.iWarnings)
        << r.out;
  }
  EXPECT_FALSE(contains(r.out, "ENCLOSER")) << r.out;
  // What the warning says: loaded back, the trailing blanks are gone and
  // the rest of every value is kept.
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=PADDED.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "PADDED.log");
  EXPECT_EQ(w.raw("dst", "select ID, C_BLANK, C_TAB, C_PLAIN from PADDED order by ID"),
            (std::vector<std::string>{"1|blank|tab|a,b", "2|two|x|c\nd", "3|none|none| lead"}));
}

// CHAR(n CHAR) holds n characters, whatever their bytes: the variable
// format writes a value padded to n characters (not to the column's byte
// length), and both formats load back into the column, single-byte and
// multibyte values alike.
TEST(Unload, CharColumnsOfCharacterLengthKeepTheirCharacters) {
  const std::vector<std::string> kValues = {"ab", "äöü", "日本語テキスト", "日本語日本語日本語日", "abcdefghij",
                                            "\xF0\x9F\x98\x80x"};
  // The value padded with blanks to 10 characters.
  auto padded = [](const std::string& v) {
    size_t n = 0;
    for (unsigned char c : v) n += (c & 0xC0) != 0x80;
    return v + std::string(10 - n, ' ');
  };
  struct tCase {
    const char* szName;
    std::vector<std::string> vEnv;
  };
  for (const tCase& c : {tCase{"variable", {}}, tCase{"fixed", {"LISTFIXED=CHARS"}}}) {
    SCOPED_TRACE(c.szName);
    tUnloadWorld w;
    w.build([&](ocifx::Fixture& fx, bool bRows) {
      auto& t = fx.table("SCOTT", "CHARS").column("ID", "NUMBER(10)", false).column("C10", "CHAR(10 CHAR)");
      if (!bRows) return;
      for (size_t i = 0; i < kValues.size(); i++) t.row({static_cast<long long>(i + 1), kValues[i]});
      t.row({static_cast<long long>(kValues.size() + 1), nullptr});
    });
    std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=CHARS", "NOBYTEORDERMARK=1"});
    env.insert(env.end(), c.vEnv.begin(), c.vEnv.end());
    tRun r = w.unload(env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    if (c.vEnv.empty()) {
      std::string want;
      for (size_t i = 0; i < kValues.size(); i++) want += std::to_string(i + 1) + ",\"" + padded(kValues[i]) + "\"\n";
      want += std::to_string(kValues.size() + 1) + ",\"\"\n";
      EXPECT_EQ(readFile(w.out / "CHARS.dat"), want);
    }
    tRun l = w.shell("sqlldr userid=scott/tiger@dst control=CHARS.ctl", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "CHARS.log") << readFile(w.out / "CHARS.ctl");
    w.expectSameRows("select ID, rtrim(C10, ' ') from CHARS order by ID");
  }
}

TEST(Unload, SmallFileSizeGivesNumberedFilesListedInTheControlFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MANY").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 2000; i++) rows.push_back({i, "row text number " + std::to_string(i)});
      t.rows(rows);
    }
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MANY", "FILESIZE=8K", "BULK_SIZE=50", "MIN_BULK_SIZE=50",
                                      "BIND_SIZE=16M"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  auto files = filesStartingWith(w.out, "MANY_");
  ASSERT_GT(files.size(), 2u) << joined(names(w.out));
  EXPECT_EQ(files.front().filename().string(), "MANY_000001.dat");
  EXPECT_FALSE(fs::exists(w.out / "MANY.dat"));
  std::string ctl = readFile(w.out / "MANY.ctl");
  for (size_t i = 1; i <= files.size(); i++) {
    char sz[64];
    snprintf(sz, sizeof sz, "INFILE \"MANY_%06zu\"\r\n", i);
    EXPECT_TRUE(contains(ctl, sz)) << ctl;
  }
  for (auto& f : files) EXPECT_LE(fs::file_size(f), 8192u + 4096u) << f;
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=MANY.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << l.err;
  w.expectSameRows("select * from MANY order by ID");
}

// With FILESIZE, a unit that fails after some numbered files are complete
// leaves none of them: a table's data files are whole together with its
// control file, or absent. The server fails the fetch after many switches,
// after the first one, or within the first file.
TEST(Unload, AFailedUnitLeavesNoNumberedFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MANY").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(100)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 4000; i++) rows.push_back({i, std::string(90, 'n') + std::to_string(i)});
      t.rows(rows);
    }
  });
  struct tCase {
    const char* szName;
    const char* szRows;
  };
  for (const tCase& c : {tCase{"after many files", "3000"}, tCase{"after the first switch", "150"},
                         tCase{"within the first file", "20"}}) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MANY", "FILESIZE=8K", "BULK_SIZE=50", "MIN_BULK_SIZE=50",
                                        "BIND_SIZE=16M",
                                        std::string("OCISERVER_FAULTS=stmt=from scott.many t1,rows=") + c.szRows +
                                            ",ora=3113"}));
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, "ORA-03113")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    EXPECT_EQ(joined(names(w.out)), "") << r.out;
  }
}

// AUXILIARY_DEST spreads the units over its directories in turn; the
// control files stay in the output directory and name the data file's
// directory.
TEST(Unload, AuxiliaryDestinationsTakeTheUnitsInTurn) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    for (const char* t : {"T1", "T2", "T3"}) {
      auto& x = fx.table("SCOTT", t).column("ID", "NUMBER(10)", false);
      if (bRows) x.rows({{1LL}, {2LL}});
    }
  });
  fs::path d1 = w.s.dir / "d1", d2 = w.s.dir / "d2";
  fs::create_directories(d1);
  fs::create_directories(d2);
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=T1,T2,T3", "AUXILIARY_DEST=" + d1.string() + "," + d2.string()}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Information - 環境変数 AUXILIARY_DEST が指定されました。")) << r.out;
  EXPECT_EQ(joined(names(d1)), "T1.dat T3.dat ");
  EXPECT_EQ(joined(names(d2)), "T2.dat ");
  EXPECT_EQ(joined(names(w.out)), "T1.ctl T2.ctl T3.ctl ");
  std::string ctl = readFile(w.out / "T2.ctl");
  EXPECT_TRUE(contains(ctl, "INFILE \"" + (d2 / "T2").string() + "\"\r\n")) << ctl;
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=T2.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "T2.log");
  w.expectSameRows("select * from T2 order by ID");
}

// A tmpfs file system of iKilobytes mounted on dir for one scope (the
// test's own second file system); why says what failed when it could not.
struct tTmpfs {
  fs::path dir;
  bool bMounted = false;
  std::string why;
  tTmpfs(const fs::path& d, int iKilobytes) : dir(d) {
    fs::create_directories(dir);
    tRun r = qmtest::runProgram(
        {"/bin/sh", "-c", "mount -t tmpfs -o size=" + std::to_string(iKilobytes) + "k tmpfs '" + dir.string() + "'"},
        dir.parent_path(), {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    bMounted = r.exitCode == 0;
    if (!bMounted) why = "cannot mount a tmpfs on " + dir.string() + ": " + r.out + r.err;
  }
  ~tTmpfs() {
    if (bMounted)
      qmtest::runProgram({"/bin/sh", "-c", "umount '" + dir.string() + "'"}, dir.parent_path(),
                         {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
  }
};

// DFILE_ALT_DIRS on a file system of its own (the usual spare disk): when
// the output directory's free space falls under MINIMUM_FREE_SIZE the unit
// goes on in the spare directory. The file left in the first directory
// stays there, complete and numbered (a rename cannot cross file systems),
// the control file lists both where they are, and the rows load back. The
// first file system holds 1200 KB: the free space falls under the 1 MB
// threshold once some 200 KB are written (four blocks of the default 64 KB
// write cache); the 4000 rows of about 100 bytes fill that and some 150 KB
// more, which go to the spare.
TEST(UnloadFiles, ASpareDirectoryOnAnotherFileSystemTakesOver) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MANY").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(100)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 4000; i++) rows.push_back({i, std::string(90, 's') + std::to_string(i)});
      t.rows(rows);
    }
  });
  fs::remove_all(w.out);
  tTmpfs first(w.out, 1200), spare(w.s.dir / "spare", 16 * 1024);
  if (!first.bMounted) QM_SKIP_UNLESS_CI(first.why);
  if (!spare.bMounted) QM_SKIP_UNLESS_CI(spare.why);
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=MANY", "MINIMUM_FREE_SIZE=1M", "DFILE_ALT_DIRS=" + spare.dir.string(),
                                      "BULK_SIZE=50", "MIN_BULK_SIZE=50", "BIND_SIZE=16M"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "出力先を切替えます。")) << r.out;
  EXPECT_EQ(joined(names(first.dir)), "MANY.ctl MANY_000001.dat ");
  EXPECT_EQ(joined(names(spare.dir)), "MANY_000002.dat ");
  std::string ctl = readFile(w.out / "MANY.ctl");
  EXPECT_TRUE(contains(ctl, "INFILE \"MANY_000001\"\r\n")) << ctl;
  EXPECT_TRUE(contains(ctl, "INFILE \"" + (spare.dir / "MANY_000002").string() + "\"\r\n")) << ctl;
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=MANY.ctl", w.out);
  ASSERT_EQ(l.exitCode, 0) << l.out << readFile(w.out / "MANY.log");
  w.expectSameRows("select * from MANY order by ID");
}

// The settings that turn the control files off write the data files and no
// control file: SUPPRESS_CTRLF, and a header in every numbered data file
// (EMBED_COLUMN_NAME with FOREACH and FILESIZE). RFC4180 and CHARSETFORM 2
// show it in their own tests (Rfc4180IsReadBackByTheSqliteShell,
// UnloadLob.CharsetForm2WritesUtf16ValueFilesWithoutControlFile); every
// other unload here writes its control file.
TEST(UnloadFiles, SettingsWithoutControlFilesWriteTheDataFilesOnly) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "SMALL").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(10)");
    if (bRows) t.row({1LL, "a"});
  });
  const struct {
    const char* szName;
    std::vector<std::string> vEnv;
  } kCases[] = {
      {"suppress", {"SUPPRESS_CTRLF=1"}},
      {"header-in-every-file", {"EMBED_COLUMN_NAME=,:: FOREACH", "FILESIZE=1M"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    const fs::path out = w.s.dir / c.szName;
    fs::create_directories(out);
    std::vector<std::string> env = c.vEnv;
    env.push_back("LISTTABLE=SMALL");
    tRun r = w.unload(unloadEnv(out, env));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(joined(names(out)), "SMALL.dat ");
    EXPECT_TRUE(contains(readFile(out / "SMALL.dat"), "1,")) << readFile(out / "SMALL.dat");
    EXPECT_FALSE(contains(r.out, "と制御ファイル")) << r.out;
  }
}

// RFC 4180 output read back by a reader nobody here wrote: the sqlite3
// shell's CSV import gives the source's text values byte for byte.
TEST(UnloadFiles, Rfc4180IsReadBackByTheSqliteShell) {
  const std::vector<std::pair<long long, std::string>> kValues = {
      {1, "plain"}, {2, "a,b"}, {3, "say \"hi\""}, {4, "line1\r\nline2"}, {5, "日本語"}, {6, "\"\""},
      {7, " lead and trail "}, {8, "x\ny"}};
  tUnloadWorld w;
  w.build([&](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "CSVT").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    if (bRows) {
      for (auto& v : kValues) t.row({v.first, v.second});
      t.row({9LL, nullptr});
    }
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=CSVT", "RFC4180=1"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(w.out / "CSVT.ctl"));
  tRun i = w.shell("sqlite3 csv.db 'create table t(id text, txt text);' '.import --csv CSVT.dat t'", w.out);
  ASSERT_EQ(i.exitCode, 0) << i.out << i.err;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((w.out / "csv.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select id, txt from t order by cast(id as integer)", -1, &st, nullptr), SQLITE_OK);
  std::vector<std::pair<std::string, std::string>> got;
  while (sqlite3_step(st) == SQLITE_ROW) {
    got.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                     std::string(reinterpret_cast<const char*>(sqlite3_column_blob(st, 1)),
                                 static_cast<size_t>(sqlite3_column_bytes(st, 1))));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  ASSERT_EQ(got.size(), kValues.size() + 1);
  for (size_t k = 0; k < kValues.size(); k++) {
    EXPECT_EQ(got[k].first, std::to_string(kValues[k].first));
    EXPECT_EQ(got[k].second, kValues[k].second);
  }
  EXPECT_EQ(got.back().second, "");
}

// Fields as tUnloadWorld::pythonCsv shows a record.
std::string hexRecord(const std::vector<std::string>& vFields) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < vFields.size(); i++) {
    if (i) s += ' ';
    for (unsigned char c : vFields[i]) {
      s += kDigits[c >> 4];
      s += kDigits[c & 15];
    }
  }
  return s + "\n";
}

// Under RFC4180 a LONG value is a text field like a VARCHAR2 one (no length
// prefix, quotes doubled, line breaks inside the quotes) and a LONG RAW
// value its bytes in hexadecimal text: Python's csv reader and the sqlite3
// shell read one record per row, with the source's values.
TEST(UnloadFiles, Rfc4180WritesLongValuesAsTextFields) {
  const std::vector<std::pair<long long, std::string>> kLong = {
      {1, "a long value, with a comma"}, {2, "say \"hi\"\r\nnext line\nand \"\"two\"\""}, {3, std::string(3000, 'L')},
      {4, "  blanks at both ends\t "}, {5, "\xF0\x9F\x98\x80"}};
  tUnloadWorld w;
  w.build([&](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "LONGTAB").column("ID", "NUMBER(10)", false).column("C_LONG", "LONG");
    auto& b = fx.table("SCOTT", "LRAWTAB").column("ID", "NUMBER(10)", false).column("C_LRAW", "LONG RAW");
    if (!bRows) return;
    for (auto& v : kLong) t.row({v.first, v.second});
    t.row({6LL, nullptr});
    b.rows({{1LL, Bytes{S("\x00\x01\xFF\"\n", 5)}}, {2LL, nullptr}});
  });
  // A CSV reader takes a byte-order mark for part of the first field.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=LONGTAB,LRAWTAB", "RFC4180=1", "NOBYTEORDERMARK=1"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::string want;
  for (auto& v : kLong) want += hexRecord({std::to_string(v.first), v.second});
  want += hexRecord({"6", ""});
  EXPECT_EQ(w.pythonCsv("LONGTAB.dat"), want) << readFile(w.out / "LONGTAB.dat");
  EXPECT_EQ(w.pythonCsv("LRAWTAB.dat"), hexRecord({"1", "0001FF220A"}) + hexRecord({"2", ""}))
      << readFile(w.out / "LRAWTAB.dat");
  tRun i = w.shell("sqlite3 csv.db 'create table t(id text, v text);' '.import --csv LONGTAB.dat t' "
                   "'select count(*) from t;'",
                   w.out);
  ASSERT_EQ(i.exitCode, 0) << i.out << i.err;
  EXPECT_EQ(i.out, std::to_string(kLong.size() + 1) + "\n");
}

TEST(UnloadFiles, DemoSchemaRoundTrips) {
  const std::vector<std::string> kTables = {"BONUS", "DEPT", "EMP", "SALGRADE"};
  tUnloadWorld w;
  w.buildDemo(kTables);
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=BONUS,DEPT,EMP,SALGRADE", "PARALLELISM=2"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "処理対象となった表の総数")) << r.out;
  for (auto& t : kTables) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(fs::exists(w.out / (t + ".ctl"))) << joined(names(w.out));
    tRun l = w.shell("sqlldr userid=scott/tiger@dst control=" + t + ".ctl", w.out);
    EXPECT_EQ(l.exitCode, 0) << l.out << readFile(w.out / (t + ".log"));
    // The source's tables hold rows (BONUS alone is empty); every value of
    // the copy is the source's.
    std::string sql = "select * from " + t + " order by 1, 2";
    if (t == "BONUS") {
      EXPECT_EQ(w.raw("dst", sql), w.raw("src", sql));
    } else {
      w.expectSameRows(sql);
    }
  }
}

TEST(UnloadFiles, ATableThatVanishesEndsTheRunWithTheServersError) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addAllTypes(fx, bRows); });
  // The table is listed, then gone when its unit runs its statement.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "OCISERVER_FAULTS=stmt=from scott.alltypes t1,ora=942"}));
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.exitCode, 130);
  EXPECT_TRUE(contains(r.out, "ORA-00942")) << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。"));
  EXPECT_EQ(joined(names(w.out)), "") << "nothing is left that looks like output";
}

TEST(UnloadFiles, ADirectoryThatCannotBeWrittenFailsWithoutOutput) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addAllTypes(fx, bRows); });
  // /proc takes no new files, whoever asks.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "AUXILIARY_DEST=/proc"}));
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.exitCode, 130);
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  EXPECT_FALSE(fs::exists(w.out / "ALLTYPES.ctl"));
  EXPECT_FALSE(fs::exists(w.out / "_ALLTYPES.ctl.tmp"));
  // A listed path that is a file, not a directory: refused before any unit.
  writeFile(w.s.dir / "afile", "x");
  tRun f = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "AUXILIARY_DEST=" + (w.s.dir / "afile").string()}));
  EXPECT_EQ(f.exitCode, 8) << f.out;
  EXPECT_TRUE(contains(f.out, "には有効なディレクトリ名を指定してください。")) << f.out;
}

// Less free space than MINIMUM_FREE_SIZE asks for, and no spare directory:
// refused before any unit starts.
TEST(UnloadFiles, TooLittleFreeSpaceIsRefusedBeforeAnyUnit) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addAllTypes(fx, bRows); });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "MINIMUM_FREE_SIZE=1000P"}));
  EXPECT_EQ(r.exitCode, 61) << r.out;
  EXPECT_TRUE(contains(r.out, "空領域サイズチェックの閾値は ")) << r.out;
  EXPECT_TRUE(contains(r.out, "Error - 空き領域サイズが十分ではありません。" + w.out.string())) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
}

// A full disk, shown with a file-size limit: the write fails, the run ends
// with 7 and no data file is left under a name that looks complete.
TEST(UnloadFiles, AFullDiskEndsWithSevenAndNoCompleteLookingFile) {
  tUnloadWorld w;
  w.build(addBigTable);
  std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=BIG", "FILETRACE=" + (w.s.dir / "trace.log").string()});
  env.push_back(w.aliases);
  // The limit applies to ulx only. ulx ignores SIGXFSZ itself, so a write
  // past the limit fails as a full disk would, whether or not the caller
  // ignored the signal already.
  struct tCase {
    const char* szName;
    const char* szTrap;
  };
  for (const tCase& c : {tCase{"signal at its default action", ""}, tCase{"signal ignored by the caller", "trap '' XFSZ; "}}) {
    SCOPED_TRACE(c.szName);
    std::string cmd = std::string(c.szTrap) + "ulimit -f 128; exec '" + ulxPath() + "' scott/tiger@src unload";
    tRun r = runUlx({"-c", cmd}, w.s.dir, env, {}, "/bin/sh");
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
    EXPECT_FALSE(fs::exists(w.out / "BIG.dat"));
    EXPECT_FALSE(fs::exists(w.out / "BIG.ctl"));
    EXPECT_EQ(joined(names(w.out)), "") << "no temporary file stays either";
  }
}

// A failed write, sync or rename at each point of a small unload in turn
// (the file-fault seam): every run that reaches its point ends with the code
// of that operation (7 for a write or a flush that fails, 19 for a rename)
// and leaves no data or control file under its final name and no temporary;
// the first run past the last point succeeds.
TEST(UnloadFiles, AFaultAtEachFilePointEndsWithItsCodeAndNoFinalFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "SMALL").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
    if (bRows) t.rows({{1LL, "one"}, {2LL, "two"}, {3LL, nullptr}});
  });
  tOutputSweep sw(w.out, [&](const std::string& szFault) { return w.unload(unloadEnv(w.out, {"LISTTABLE=SMALL", szFault})); });
  ASSERT_TRUE(sw.clean.count("SMALL.dat") && sw.clean.count("SMALL.ctl"));
  sw.bNothing = true;
  for (const tSweptFault& f : {tSweptFault{"write", ENOSPC, 7}, tSweptFault{"sync", EIO, 7},
                               tSweptFault{"rename", EACCES, 19}}) {
    int n = sw.sweep(f, 40);
    if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
    EXPECT_GE(n, 1) << "at least one point of each kind is reached: " << f.szKind;
  }
}

// A full disk at the shapes that write a table's data in more than one go:
// numbered files switched at FILESIZE (the cached tail of each goes out
// when the file is switched or closed; the control file first written is
// dropped and written anew with all the files), overlapped writes. The disk
// fails once at each write or sync in turn, or stays full from that write
// on. Every run that reaches its point ends with 7 (never the 44 of a
// failed system call) and leaves the table's data and control files absent
// together (no final name, no temporary); past the last point both are
// there.
TEST(UnloadFiles, AFullDiskAtEachFlushEndsWithSevenAndNoFinalFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "MID").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(100)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 600; i++) rows.push_back({i, std::string(90, 'm')});
      t.rows(rows);
    }
  });
  struct tShape {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szFirstFile;  // a data file of a complete run
  };
  const tShape kShapes[] = {
      {"numbered files", {"FILESIZE=16K"}, "MID_000001.dat"},
      {"overlapped writes", {"IO_OVERLAP_SCALE=1", "OVERLAP_BUFFER_LENGTH=4096"}, "MID.dat"},
  };
  for (const tShape& sh : kShapes) {
    SCOPED_TRACE(sh.szName);
    tOutputSweep sw(w.out, [&](const std::string& szFault) {
      std::vector<std::string> vEnv = {"LISTTABLE=MID", szFault};
      vEnv.insert(vEnv.end(), sh.vEnv.begin(), sh.vEnv.end());
      return w.unload(unloadEnv(w.out, vEnv));
    });
    ASSERT_TRUE(sw.clean.count(sh.szFirstFile) && sw.clean.count("MID.ctl"));
    sw.bNothing = true;
    for (const tSweptFault& f : {tSweptFault{"write", ENOSPC, 7}, tSweptFault{"write", ENOSPC, 7, true},
                                 tSweptFault{"sync", ENOSPC, 7}}) {
      int n = sw.sweep(f, 60);
      if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
      EXPECT_GE(n, 1) << "at least one point of each kind is reached: " << f.szKind;
    }
  }
}

// Ctrl-C in the middle: the run ends as interrupted (130); nothing of the
// interrupted unit takes a final name and no temporary file stays. The
// stand-in holds the unit's statement until the signal has come (its
// statement gate), so that the signal always lands inside the unit.
TEST(UnloadFiles, CtrlCMidUnloadLeavesNoTornRecordUnderAFinalName) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "HUGE").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 3000; i++) rows.push_back({i, "r" + std::to_string(i)});
      t.rows(rows);
    }
  });
  auto [r, bHeld, bSent] = w.unloadInterruptedAtGate(unloadEnv(w.out, {"LISTTABLE=HUGE"}), "from scott.huge t1");
  ASSERT_TRUE(bHeld) << "the unit's statement reached the stand-in\n" << r.out << r.err;
  ASSERT_TRUE(bSent);
  ASSERT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
}

// A column whose values this version cannot write to files is refused with
// its type's name (the described type name is empty for built-in types).
TEST(UnloadRuns, ARefusedColumnIsNamedWithItsType) {
  // A LONG written inline with MAXLONGSIZE 0 is refused; the message names
  // the column's kind, which the describe gives for named types only.
  for (const char* szType : {"LONG", "LONG RAW"}) {
    SCOPED_TRACE(szType);
    tUnloadWorld w;
    w.build([&](ocifx::Fixture& fx, bool bRows) {
      auto& t = fx.table("SCOTT", "SPECT").column("ID", "NUMBER(10)", false).column("SPEC", szType);
      if (bRows) t.rows({{1LL, nullptr}});
    });
    tRun r = w.unload(withEnv(unloadEnv(w.out, {"LISTTABLE=SPECT"}), {"MAXLONGSIZE=0", "LONGTRANSIT=0"}));
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_TRUE(contains(r.out, std::string("表 SPECT の列 SPEC (") + szType + ") を LONGTRANSIT 0 で出力するには"))
        << r.out;
  }
}

TEST(UnloadRuns, OptionRefusalEndsTheProcessWithItsCode) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addAllTypes(fx, bRows); });
  // The options are read and checked before the selection is made: a
  // refused one ends the run before any table is counted or written.
  const char kOptions[] = "関数 rcReadC1021Options() が異常終了しました。";
  const char kController[] = "関数 rcC1021() が異常終了しました。";
  struct {
    std::vector<std::string> vEnv;
    int iCode;
    const char* szText;
    const char* szAbend;
  } cases[] = {
      {{"PARALLELISM=5000"}, 8, "PARALLELISM", kOptions},
      {{"MAXLONGSIZE=2147483646"}, 8, "MAXLONGSIZE", kOptions},
      {{"FPNUMFMT=" + std::string(54, '9')}, 26, "FPNUMFMT", kOptions},
      {{"SKIPSCR", "DST_INFO=scott/tiger@dst", "EXEC_PLUS=\t"}, 4, "EXEC_PLUS", kOptions},
      {{"ENCLOSER=,"}, 8, "開始囲み文字列(ENCLOSER) と列区切り文字列(TERMINATOR) へ同じ文字列", kOptions},
      {{"NUM_ROWS=ten"}, 8, "環境変数 NUM_ROWS へ指定可能な範囲は", kOptions},
      {{"FILEDURATION=" + (w.s.dir / "nodir" / "d.log").string()}, 6, "Error - ファイルのオープンに失敗しました。", kOptions},
      {{"RFC4180=1", "LISTFIXED=ALLTYPES"}, 2,
       "Error - 可変長以外の形式を要求されました。出力対象 ALLTYPES \nError - 環境変数 RFC4180 に基づく CSV 出力の要求時は可変長出力以外の出力を含める事が出来ません。"
       "次の環境変数の設定内容を確認して下さい。\nLISTFIXED=ALLTYPES\nFILEFIXED=\n", kController},
  };
  for (auto& c : cases) {
    std::vector<std::string> env = withEnv(unloadEnv(w.out, {"LISTTABLE=ALLTYPES"}), c.vEnv);
    tRun r = w.unload(env);
    SCOPED_TRACE(c.szText);
    EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    EXPECT_TRUE(contains(r.out, c.szText)) << r.out;
    EXPECT_TRUE(contains(r.out, c.szAbend)) << r.out;
    EXPECT_EQ(joined(names(w.out)), "");
  }
}

// RERUNPOINT naming none of the run's tables skips them all, as meant, but
// says so; a name among them starts the run there without the warning.
TEST(UnloadRuns, ARerunPointThatNamesNoTableSaysSo) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addAllTypes(fx, bRows);
    addLongTable(fx, bRows);
  });
  const char kWarning[] = "Warning - 環境変数 RERUNPOINT へ指定された表 NOSUCH は出力対象の表にありません。表は出力されませんでした。\n";
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES,LONGTAB", "RERUNPOINT=NOSUCH"}));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, kWarning)) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  r = w.unload(unloadEnv(w.out, {"LISTTABLE=ALLTYPES,LONGTAB", "RERUNPOINT=LONGTAB"}));
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_FALSE(contains(r.out, "RERUNPOINT")) << r.out;
  EXPECT_TRUE(fs::exists(w.out / "LONGTAB.dat")) << joined(names(w.out));
}

// A quoted table name holding a slash would become a path outside the
// output directory: refused before a file is made.
TEST(UnloadRuns, ATableNameWithASlashIsRefused) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "A/B").column("ID", "NUMBER(10)");
    if (bRows) t.rows({{1LL}});
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=A/B", "NMENCLS=1"}));
  EXPECT_EQ(r.exitCode, 60) << r.out;
  EXPECT_TRUE(contains(r.out, "A/B")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
  EXPECT_EQ(joined(names(w.s.dir / "out")), "");
}

// A table refused while the unit of an earlier table still runs: the run
// waits for that unit before the controller and its locks go, then ends
// with the refusal's code (never by a signal), leaving no output.
TEST(UnloadRuns, AFailingTableWaitsForTheRunningUnits) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    auto& big = fx.table("SCOTT", "BIG").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(40)");
    auto& bad = fx.table("SCOTT", "Z/Z").column("ID", "NUMBER(10)");
    if (bRows) {
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 100000; i++) rows.push_back({i, "row " + std::to_string(i)});
      big.rows(rows);
      bad.rows({{1LL}});
    }
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=BIG,Z/Z", "NMENCLS=1", "PARALLELISM=2"}));
  EXPECT_FALSE(r.signaled) << r.out;
  EXPECT_EQ(r.exitCode, 60) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Z/Z")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
}

// POST_REP_EXEC_PLS belongs to the sessions the run began with. The same
// unload runs it on the sessions when they stay intact, and not when the
// connection fails over during the fetch: the failover's lines are shown,
// the unit ends with the server's error, and the end statement is not sent.
TEST(UnloadRuns, AFailoverMidRunSkipsTheEndStatement) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addAllTypes(fx, bRows); });
  const fs::path log = w.s.dir / "calls.log";
  const std::string kEnd = "update alltypes set c_vc = c_vc where id < 0";
  std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=ALLTYPES", "POST_REP_EXEC_PLS=" + kEnd + ";", "TAF_DELAY_TIME=0",
                                                    "OCISERVER_LOG=" + log.string()});
  tRun ok = w.unload(env);
  ASSERT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_TRUE(contains(readFile(log), kEnd)) << "the end statement runs on intact sessions";

  fs::remove(log);
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  env.push_back("OCISERVER_FAULTS=stmt=from scott.alltypes t1,rows=1,ora=3113,fo=8/1");
  tRun r = w.unload(env);
  EXPECT_FALSE(r.signaled) << r.out;
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_TRUE(contains(r.out, "Failover ended")) << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  const std::string sLog = readFile(log);
  EXPECT_TRUE(contains(sLog, "from scott.alltypes t1")) << sLog;
  EXPECT_FALSE(contains(sLog, kEnd)) << sLog;
  EXPECT_EQ(joined(names(w.out)), "") << "nothing of the failed unit under a final name";
}

}  // namespace

// Split tables: every split (partitions, composite partitions, ROWID ranges
// over extents of several sizes, rows after the last full range, fewer
// blocks than ranges, no extents, an index-organized table, a clustered
// table, an index named like its table) with own and with shared data
// files: each table's one control file loads back exactly the source rows
// (none lost, none twice).
namespace split {

const char* const kSplitTables[] = {"PARTS", "COMP", "H_MANY", "H_SHORT", "H_FEW", "H_NOEXT", "H_IOT", "H_CLU",
                                    "IXSAME"};

void addSplitTables(ocifx::Fixture& fx, bool bRows) {
  auto rowsOf = [](long long n) {
    std::vector<ocifx::Row> v;
    for (long long i = 1; i <= n; i++) v.push_back({i, "t" + std::to_string(i * 7)});
    return v;
  };
  ocifx::Attrs stats = {{"NUM_ROWS", 1000LL}, {"AVG_ROW_LEN", 100LL}};
  auto& parts = fx.table("SCOTT", "PARTS")
                    .column("ID", "NUMBER(10)", false)
                    .column("TXT", "VARCHAR2(20)")
                    .partitionBy("RANGE", {"ID"})
                    .partition("P1", "100")
                    .partition("P2", "500")
                    .partition("P3", "2000")
                    .partition("PMAX", "MAXVALUE");
  auto& comp = fx.table("SCOTT", "COMP")
                   .column("ID", "NUMBER(10)", false)
                   .column("TXT", "VARCHAR2(20)")
                   .partitionBy("RANGE", {"ID"})
                   .subpartitionBy("HASH", {"ID"})
                   .partition("Q1", "700", {{"Q1_A"}, {"Q1_B"}})
                   .partition("Q2", "MAXVALUE", {{"Q2_A"}, {"Q2_B"}});
  auto heap = [&](const char* szName) -> ocifx::Table& {
    return fx.table("SCOTT", szName).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)").attrs(stats);
  };
  auto& many = heap("H_MANY");
  auto& shortT = heap("H_SHORT");
  auto& few = heap("H_FEW");
  auto& noext = heap("H_NOEXT");
  auto& same = heap("IXSAME").index("IXSAME", {"ID"});
  auto& iot = heap("H_IOT").primaryKey("PK_H_IOT", {"ID"}).organizationIndex();
  fx.cluster("SCOTT", "CLU", {{"ID", "NUMBER(10)"}});
  auto& clu = heap("H_CLU").cluster("CLU", {"ID"});
  // Extents of several sizes (EXTENTS over BLOCKS: the last one the rest);
  // H_SHORT's extents end before its last rows' blocks; H_FEW has fewer
  // blocks than ranges; H_NOEXT none; the index IXSAME's extents differ
  // from its table's. The stand-in puts 256 rows in a block from block
  // 128 on: H_MANY's 4100 rows fill its 17 blocks (extents 3, 3, 3, 3 and
  // 5; ranges of 17 / 4 = 4 blocks, which cross the extents' bounds, and
  // each range holds more rows than 8 KB); H_SHORT's 2800 rows reach block
  // 138, after its 10 blocks (ranges of 2 blocks over extents of 3, 3, 4).
  fx.segmentAttrs("SCOTT", "H_MANY", {{"BLOCKS", 17LL}, {"EXTENTS", 5LL}});
  fx.segmentAttrs("SCOTT", "H_SHORT", {{"BLOCKS", 10LL}, {"EXTENTS", 3LL}});
  fx.segmentAttrs("SCOTT", "H_FEW", {{"BLOCKS", 3LL}, {"EXTENTS", 1LL}});
  fx.segmentAttrs("SCOTT", "H_NOEXT", {{"BLOCKS", 0LL}, {"EXTENTS", 0LL}});
  if (!bRows) return;
  parts.rows(rowsOf(3000));
  comp.rows(rowsOf(1500));
  many.rows(rowsOf(4100));
  shortT.rows(rowsOf(2800));
  few.rows(rowsOf(10));
  noext.rows(rowsOf(700));
  same.rows(rowsOf(4000));
  iot.rows(rowsOf(900));
  clu.rows(rowsOf(800));
}

}  // namespace split

TEST(UnloadRuns, EverySplitLoadsBackEveryRowOnce) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { split::addSplitTables(fx, bRows); });
  const fs::path dst = w.s.dir / "dst.sqlite", dst0 = w.s.dir / "dst0.sqlite";
  fs::copy_file(dst, dst0);
  std::string list = "LISTTABLE=";
  for (const char* t : split::kSplitTables) list += std::string(t) + ",";
  list.pop_back();
  // No run writes to the source's tables: their rows are read once.
  std::map<std::string, std::vector<std::string>> mSrc;
  for (const char* t : split::kSplitTables) {
    mSrc[t] = w.raw("src", std::string("select ID, TXT from ") + t + " order by ID");
    EXPECT_FALSE(mSrc[t].empty()) << t;
  }
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    std::vector<std::string> vFiles;  // files that must exist
    std::vector<std::string> vGone;   // files that must not
  } cases[] = {
      {"shared files", {"PARTITIONING=0", "PARALLELISM=4"}, {"PARTS.dat", "H_MANY.dat", "H_SHORT.dat"},
       {"PARTS_P1.dat", "H_MANY_01.dat"}},
      {"own partition files", {"PARTITIONING=1", "PARALLELISM=4"},
       {"PARTS_P1.dat", "PARTS_PMAX.dat", "COMP_Q1.dat", "COMP_Q2.dat", "H_MANY.dat"},
       {"PARTS.dat", "PARTS_P1.ctl", "COMP_Q1_A.dat"}},
      {"own range files", {"PARTITIONING=2", "PARALLELISM=4"},
       {"H_MANY_01.dat", "H_MANY_04.dat", "H_SHORT_04.dat", "IXSAME_01.dat", "PARTS.dat", "H_FEW.dat",
        "H_NOEXT.dat", "H_IOT.dat", "H_CLU.dat"},
       {"H_MANY_05.dat", "H_MANY_01.ctl", "H_FEW_01.dat"}},
      {"all own files", {"PARTITIONING=3", "PARALLELISM=3"}, {"H_MANY_03.dat", "PARTS_P3.dat"}, {"H_MANY_04.dat"}},
      {"own files switched", {"PARTITIONING=3", "PARALLELISM=2", "FILESIZE=8192"},
       {"H_MANY_01_000001.dat", "H_MANY_01_000002.dat"}, {"H_MANY_01.dat"}},
      {"shared file switched", {"PARTITIONING=0", "PARALLELISM=4", "FILESIZE=8192"},
       {"H_MANY_000001.dat", "H_MANY_000002.dat"}, {"H_MANY.dat"}},
      {"sixteen ranges", {"PARTITIONING=0", "PARALLELISM=2", "ROWID_SPLIT_NUM_PARTS=20"}, {"H_MANY.dat"}, {}},
  };
  // Each table's loader input (control and data files' bytes) already
  // loaded back and compared with the source.
  std::map<std::string, std::set<std::string>> loaded;
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = unloadEnv(w.out, {list, "ROWID_SPLIT_MIN_SIZE=1", "ROWID_SPLIT_NUM_PARTS=4"});
    env = withEnv(env, c.vEnv);
    tRun r = w.unload(env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (auto& f : c.vFiles) EXPECT_TRUE(fs::exists(w.out / f)) << f << "\n" << joined(names(w.out));
    for (auto& f : c.vGone) EXPECT_FALSE(fs::exists(w.out / f)) << f << "\n" << joined(names(w.out));
    for (auto& n : names(w.out)) EXPECT_FALSE(n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) << n;
    fs::copy_file(dst0, dst, fs::copy_options::overwrite_existing);
    for (const char* t : split::kSplitTables) {
      SCOPED_TRACE(t);
      std::string ctl = std::string(t) + ".ctl";
      ASSERT_TRUE(fs::exists(w.out / ctl)) << joined(names(w.out));
      const std::string sCtl = readFile(w.out / ctl);
      EXPECT_FALSE(contains(sCtl, " PARTITION")) << sCtl;
      // What the loader reads: the control file and the files its INFILE
      // clauses name (".dat" when they give no extension). The loader gives the same rows for the same bytes
      // into the same empty table, so a table whose files are those of a
      // case already loaded and compared shows nothing new.
      std::string sInput = sCtl;
      std::vector<std::string> vIn = ctlInfilesInAnyOrder(sCtl);
      vIn.pop_back();  // the text without the names
      for (const std::string& sIn : vIn) {
        fs::path in = w.out / sIn;
        if (!in.has_extension()) in += ".dat";  // the loader's default
        ASSERT_TRUE(fs::exists(in)) << in << "\n" << joined(names(w.out));
        sInput += '\0' + in.filename().string() + '\0' + readFile(in);
      }
      if (!loaded[t].insert(sInput).second) continue;
      tRun l = w.shell("sqlldr userid=scott/tiger@dst control=" + ctl, w.out);
      ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / ctl);
      EXPECT_EQ(w.raw("dst", std::string("select ID, TXT from ") + t + " order by ID"), mSrc[t]);
    }
    if (std::string(c.szName) == "sixteen ranges") {
      EXPECT_TRUE(contains(r.out, "Information - 要求された分割数 20 を上限数 16 へ減量しました。")) << r.out;
    }
  }
}

// `ulx query`: query files of QUERYFIX and QUERYVAR (chosen by
// QUERYFILENAME and EXTNAMESQL), a file of several statements run as
// pieces, direct statements (with INTO; a value ending in ';'), FILEBIND
// binds and INQUIRY_ORDER; every result file loads back like a table's.
namespace qry {

void addQueryTables(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "QT").column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
  if (bRows) {
    for (long long i = 1; i <= 60; i++) t.row({i, i == 7 ? std::string("x;") : "q" + std::to_string(i)});
  }
  // The tables the results load into (the output base names).
  if (!bRows) {
    for (const char* n : {"QA", "QB", "QMULTI", "OUT_D", "QUERYFIX", "QBIND"}) {
      fx.table("SCOTT", n).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(20)");
    }
  }
}

}  // namespace qry

TEST(Query, FilesAndDirectStatementsLoadBackLikeTables) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { qry::addQueryTables(fx, bRows); });
  fs::path fixDir = w.s.dir / "qfix", varDir = w.s.dir / "qvar";
  fs::create_directories(fixDir);
  fs::create_directories(varDir);
  writeFile(fixDir / "QA.sql", "select ID, TXT from QT where ID <= 10 /* ULX_ORDERED(2.5) */;\n");
  writeFile(fixDir / "ZZ.txt", "select ID, TXT from QT;\n");  // another extension: not read
  writeFile(varDir / "QB.sql", "select ID, TXT from QT where ID > 50\n/\n");
  writeFile(varDir / "QMULTI.sql",
            "select ID, TXT from QT where ID <= 20;\nselect ID, TXT from QT where ID > 20 and ID <= 40;\n"
            "select ID, TXT from QT where ID > 40;\n");
  writeFile(varDir / "XSKIP.sql", "select ID from QT;\n");  // not matched by QUERYFILENAME
  std::vector<std::string> env = unloadEnv(
      w.out, {"QUERYFIX=" + fixDir.string(), "QUERYVAR=" + varDir.string(), "QUERYFILENAME=Q*", "EXTNAMESQL=sql",
              "PARTITIONING=1", "PARALLELISM=2", "INQUIRY_ORDER=QMULTI,NOPE,QB"});
  tRun r = runUlx({"scott/tiger@src", "query"}, w.s.dir, [&] {
    env.push_back(w.aliases);
    return env;
  }());
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "任意問い合わせファイルを 1 個読込みました。(QUERYFIX)")) << r.out;
  EXPECT_TRUE(contains(r.out, "任意問い合わせファイルを 2 個読込みました。(QUERYVAR)")) << r.out;
  EXPECT_TRUE(contains(r.out, "優先的に実行されるクエリー    :QMULTI,NOPE,QB")) << r.out;
  EXPECT_EQ(joined(names(w.out)),
            "QA.ctl QA.dat QB.ctl QB.dat QMULTI.ctl QMULTI_01.dat QMULTI_02.dat QMULTI_03.dat ");
  // INQUIRY_ORDER: QMULTI, then QB, then the rest by name.
  std::string trace = readFile(w.s.dir / "trace.log");
  size_t a = trace.find(" QMULTI\n"), b = trace.find(" QB\n"), c = trace.find(" QA\n");
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos && a < b && b < c) << trace;
  EXPECT_TRUE(contains(readFile(w.out / "QA.ctl"), "POSITION(")) << "QUERYFIX writes the fixed format";
  struct {
    const char* szTable;
    const char* szWhere;
  } loads[] = {{"QA", "ID <= 10"}, {"QB", "ID > 50"}, {"QMULTI", "1 = 1"}};
  for (auto& l : loads) {
    SCOPED_TRACE(l.szTable);
    tRun ld = w.shell(std::string("sqlldr userid=scott/tiger@dst control=") + l.szTable + ".ctl", w.out);
    ASSERT_EQ(ld.exitCode, 0) << ld.out << ld.err << readFile(w.out / (std::string(l.szTable) + ".ctl"));
    EXPECT_EQ(w.rows("src", std::string("select ID, TXT from QT where ") + l.szWhere + " order by ID"),
              w.rows("dst", std::string("select ID, TXT from ") + l.szTable + " order by ID"));
  }
  // Direct statements: INTO names the output; without INTO the variable
  // does; a value ending in ';' inside quotes stays the statement's.
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  env = unloadEnv(w.out, {"QUERYVAR=select ID, TXT into \"OUT_D\" from QT where ID < 5;",
                          "QUERYFIX=select ID, TXT from QT where TXT = 'x;' or ID = 60 ;", w.aliases});
  r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(joined(names(w.out)), "OUT_D.ctl OUT_D.dat QUERYFIX.ctl QUERYFIX.dat ");
  for (auto& l : {std::pair<const char*, const char*>{"OUT_D", "ID < 5"}, {"QUERYFIX", "TXT = 'x;' or ID = 60"}}) {
    tRun ld = w.shell(std::string("sqlldr userid=scott/tiger@dst control=") + l.first + ".ctl", w.out);
    ASSERT_EQ(ld.exitCode, 0) << ld.out << ld.err;
    EXPECT_EQ(w.rows("src", std::string("select ID, TXT from QT where ") + l.second + " order by ID"),
              w.rows("dst", std::string("select ID, TXT from ") + l.first + " order by ID"));
  }
  // FILEBIND: the definitions bind every statement.
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  fs::path bindDir = w.s.dir / "qbind";
  fs::create_directories(bindDir);
  writeFile(bindDir / "QBIND.sql", "select ID, TXT from QT where ID > :b_lo and ID <= :b_hi;\n");
  env = unloadEnv(w.out, {"QUERYVAR=" + (bindDir / "QBIND.sql").string(), "FILEBIND=:b_lo=30, :b_hi=33", w.aliases});
  r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  tRun ld = w.shell("sqlldr userid=scott/tiger@dst control=QBIND.ctl", w.out);
  ASSERT_EQ(ld.exitCode, 0) << ld.out << ld.err;
  EXPECT_EQ(w.rows("dst", "select ID from QBIND order by ID"), w.rows("src", "select ID from QT where ID in (31, 32, 33) order by ID"));
}

TEST(Query, BadInputFailsClearly) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { qry::addQueryTables(fx, bRows); });
  fs::path dir = w.s.dir / "q";
  fs::create_directories(dir);
  writeFile(dir / "BAD.sql", "select ID from QT where;\n");
  writeFile(dir / "TWO.sql", "select ID from QT where ID < 3; select ID from QT where ID > 58;\n");
  writeFile(dir / (std::string(31, 'L') + ".sql"), "select ID from QT;\n");
  fs::path dup = w.s.dir / "dup";
  fs::create_directories(dup);
  writeFile(dup / "QA.sql", "select ID from QT;\n");
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    int iCode;
    const char* szText;
  } cases[] = {
      {"missing query file", {"QUERYVAR=" + (w.s.dir / "nothere.sql").string()}, 16,
       "探索対象のディレクトリ、またはファイルがありません。"},
      {"syntax error", {"QUERYVAR=" + (dir / "BAD.sql").string()}, -1, "ORA-"},
      {"several statements on one thread, one file", {"QUERYVAR=" + (dir / "TWO.sql").string(), "PARTITIONING=0"}, 8,
       "任意問合せファイル名:"},
      {"base name too long", {"QUERYVAR=" + dir.string(), "QUERYFILENAME=L*"}, 15, "ファイル名が長すぎます。"},
      {"one name in both variables",
       {"QUERYVAR=" + (dup / "QA.sql").string(), "QUERYFIX=" + (dup / "QA.sql").string()}, 8, "QA"},
      {"bad INTO name", {"QUERYVAR=select ID into a/b from QT;"}, 60, "INTO"},
      // Fixed-format records are no CSV: refused as LISTFIXED is, naming the
      // variable.
      {"RFC4180 with QUERYFIX",
       {"RFC4180=1", "QUERYFIX=select ID, TXT into QA from QT;", "QUERYVAR=select ID, TXT into QB from QT;"}, 2,
       "Error - 可変長以外の形式を要求されました。出力対象 QA \nError - 環境変数 RFC4180 に基づく CSV 出力の要求時は"
       "可変長出力以外の出力を含める事が出来ません。次の環境変数の設定内容を確認して下さい。\n"
       "QUERYFIX=select ID, TXT into QA from QT;\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = withEnv(unloadEnv(w.out), c.vEnv);
    env.push_back(w.aliases);
    tRun r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
    if (c.iCode < 0) EXPECT_NE(r.exitCode, 0) << r.out;
    else EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    EXPECT_TRUE(contains(r.out, c.szText)) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    for (auto& n : names(w.out)) EXPECT_FALSE(n.size() > 4 && n.compare(n.size() - 4, 4, ".dat") == 0) << n;
  }
}

// A query run only reads: a query file or direct statement that is not a
// query (DML, DDL, a PL/SQL block; also a file without any statement) is
// refused with 8 before any unit starts, naming the file or variable and
// the statement's first words; no statement of the run reaches a session
// (the call log) and the database is the same afterwards. A query that
// starts with WITH or with comments runs.
TEST(Query, StatementsThatAreNotQueriesAreRefusedUnrun) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { qry::addQueryTables(fx, bRows); });
  fs::path dir = w.s.dir / "q";
  fs::create_directories(dir);
  const fs::path calls = w.s.dir / "calls.log";
  const std::string kRows = "select ID, TXT from QT order by ID";
  const std::string kSchema = "select type, name, sql from sqlite_master order by type, name";
  const std::vector<std::string> rows0 = w.raw("src", kRows), schema0 = w.raw("src", kSchema);
  ASSERT_EQ(rows0.size(), 60u);
  // A statement of the run on the query's tables.
  const std::regex onQt("^EXEC .*\\bq[tx]\\b");
  struct {
    const char* szName;
    const char* szFile;    // the query file's text, or null: szInline is QUERYVAR
    const char* szInline;
    const char* szWords;   // the first words refused, or null: the query runs
  } cases[] = {
      {"delete", "delete from QT;\n", nullptr, "delete from QT"},
      {"update", "update QT set TXT = 'z' where 1=1;\n", nullptr, "update QT set TXT"},
      {"insert", "insert into QT (ID, TXT) select ID + 100, TXT from QT;\n", nullptr, "insert into QT (ID,"},
      {"merge", "merge into QT d using (select 1 ID from dual) s on (d.ID = s.ID)\n"
                "when matched then update set d.TXT = 'm';\n", nullptr, "merge into QT d"},
      {"drop", "drop table QT;\n", nullptr, "drop table QT"},
      {"create", "create table QX (ID number);\n", nullptr, "create table QX (ID"},
      {"PL/SQL block", "begin\n  delete from QT;\nend;\n/\n", nullptr, "begin delete from QT"},
      {"PL/SQL declare", "declare\n  n number;\nbegin\n  update QT set ID = 0;\nend;\n/\n", nullptr,
       "declare n number"},
      {"a query, then a delete", "select ID, TXT from QT where ID < 3;\ndelete from QT;\n", nullptr, "delete from QT"},
      {"no statement", "-- nothing; at all\n;\n", nullptr, ""},
      {"direct update", nullptr, "update QT set TXT = 'u' where 1=1;", "update QT set TXT"},
      {"with query", "with q as (select ID, TXT from QT) select ID, TXT from q;\n", nullptr, nullptr},
      {"leading comments", "-- every row; of QT\n/* a; b */ select ID, TXT from QT\n/\n", nullptr, nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(calls);
    const fs::path file = dir / "QF.sql";
    if (c.szFile != nullptr) writeFile(file, c.szFile);
    std::vector<std::string> env =
        withEnv(unloadEnv(w.out), {"QUERYVAR=" + (c.szFile != nullptr ? file.string() : std::string(c.szInline)),
                                   "PARALLELISM=2", "OCISERVER_LOG=" + calls.string()});
    env.push_back(w.aliases);
    tRun r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
    std::vector<std::string> execs;
    std::istringstream log(readFile(calls));
    for (std::string l; std::getline(log, l);) {
      if (std::regex_search(l, onQt)) execs.push_back(l);
    }
    if (c.szWords == nullptr) {
      ASSERT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(joined(names(w.out)), "QF.ctl QF.dat ");
      const std::string dat = readFile(w.out / "QF.dat");
      EXPECT_EQ(std::count(dat.begin(), dat.end(), '\n'), 60) << dat;
      EXPECT_FALSE(execs.empty()) << "the log shows the statements run on QT";
    } else {
      EXPECT_EQ(r.exitCode, 8) << r.out;
      std::string origin = c.szFile != nullptr ? "任意問合せファイル名:" + file.string() : "環境変数:QUERYVAR";
      EXPECT_TRUE(contains(r.out, "Error - 任意問合せの文が問合せ（select 文）ではありません。"
                                  "どの問合せも実行せずに終了します。\n" + origin + "\n文の先頭:" + c.szWords + "\n"))
          << r.out;
      EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
      EXPECT_EQ(joined(names(w.out)), "");
      EXPECT_EQ(joined(execs), "");
    }
    EXPECT_EQ(w.raw("src", kRows), rows0);
    EXPECT_EQ(w.raw("src", kSchema), schema0);
  }
}

// A ';' or a '/' line inside a literal, a quoted name or a comment ends no
// statement: a file of one such statement runs as one statement on one
// session as well as with PARALLELISM=2 (it ended 26 there, and asked for
// more parallelism at 1), and a file of two runs as two pieces, each
// writing its own data file (PARTITIONING=1).
TEST(Query, TerminatorsInsideLiteralsNamesAndCommentsEndNothing) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { qry::addQueryTables(fx, bRows); });
  fs::path dir = w.s.dir / "q";
  fs::create_directories(dir);
  writeFile(dir / "ONE.sql",
            "-- the rows; of QT\r\n"
            "select ID, 'a;b' as A, 'it''s;' as B, q'[c;d]' as \"C;D\", Q'!\n/\n!' as E /* ; */\r\n"
            "  from QT -- x;\r\n"
            " where ID <= 2\r\n"
            "/\r\n");
  writeFile(dir / "TWO.sql", "select ID, q'{;}' as A from QT where ID <= 2;\nselect ID, '/' as A from QT where ID > 59\n/\n");
  const std::string kOne = "1,a;b,it's;,c;d,\n/\n\n2,a;b,it's;,c;d,\n/\n\n";
  struct {
    const char* szFile;
    std::vector<std::string> vEnv;
    std::vector<std::pair<std::string, std::string>> vDat;  // each data file and its text
  } runs[] = {
      {"ONE.sql", {"PARALLELISM=1"}, {{"ONE.dat", kOne}}},
      {"ONE.sql", {"PARALLELISM=2"}, {{"ONE.dat", kOne}}},
      {"TWO.sql", {"PARALLELISM=2", "PARTITIONING=1"}, {{"TWO_01.dat", "1,;\n2,;\n"}, {"TWO_02.dat", "60,/\n"}}},
  };
  for (auto& c : runs) {
    SCOPED_TRACE(std::string(c.szFile) + " " + joined(c.vEnv));
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env = withEnv(unloadEnv(w.out), {"QUERYVAR=" + (dir / c.szFile).string(), "ENCLOSER",
                                                              "ROWS=10", "NOBYTEORDERMARK=1"});
    env = withEnv(env, c.vEnv);
    env.push_back(w.aliases);
    tRun r = runUlx({"scott/tiger@src", "query"}, w.s.dir, env);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    std::string want = fs::path(c.szFile).stem().string() + ".ctl ";
    for (auto& d : c.vDat) want += d.first + " ";
    EXPECT_EQ(joined(names(w.out)), want);
    for (auto& d : c.vDat) EXPECT_EQ(readFile(w.out / d.first), d.second) << d.first;
  }
}

// Bad input of split runs: base names that collide are refused before
// anything starts; a partition that vanished after the listing and a
// session cut mid-fetch fail their unit and the run, while the files of
// every piece that completed stay whole and no table control file claims
// the table.
TEST(UnloadRuns, SplitRunFailuresKeepOtherPiecesWhole) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    split::addSplitTables(fx, bRows);
    // ORDERS's ranges would write ORDERS_01, the name of table ORDERS_01;
    // A's partition B_C and table A_B's partition C both make A_B_C.
    ocifx::Attrs stats = {{"NUM_ROWS", 1000LL}, {"AVG_ROW_LEN", 100LL}};
    auto& orders = fx.table("SCOTT", "ORDERS").column("ID", "NUMBER(10)", false).attrs(stats);
    // Without statistics ORDERS_01 is unloaded whole, as ORDERS_01.dat.
    auto& orders01 = fx.table("SCOTT", "ORDERS_01").column("ID", "NUMBER(10)", false).attrs({{"NUM_ROWS", 0LL}});
    fx.table("SCOTT", "A").column("ID", "NUMBER(10)").partitionBy("RANGE", {"ID"}).partition("B_C", "MAXVALUE");
    fx.table("SCOTT", "A_B").column("ID", "NUMBER(10)").partitionBy("RANGE", {"ID"}).partition("C", "MAXVALUE");
    if (bRows) {
      std::vector<ocifx::Row> v;
      for (long long i = 1; i <= 3000; i++) v.push_back({i});
      orders.rows(v);
      orders01.rows({{1LL}});
    }
  });
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    int iCode;  // -1: any failure
    const char* szText;
    std::vector<std::pair<std::string, long>> vWhole;  // data files that must be whole: name, lines
  } cases[] = {
      {"range name against a table", {"LISTTABLE=ORDERS,ORDERS_01", "PARTITIONING=2", "PARALLELISM=2"}, 8,
       "ORDERS_01", {}},
      {"partition names against each other", {"LISTTABLE=A,A_B", "PARTITIONING=1", "PARALLELISM=2"}, 8, "A_B_C", {}},
      {"partition dropped after the listing",
       {"LISTTABLE=PARTS", "PARTITIONING=1", "PARALLELISM=1", "OCISERVER_FAULTS=stmt=(p2),ora=2149"}, -1,
       "Error - 表 PARTS (PARTITION P2) の出力に失敗しました。", {{"PARTS_P1.dat", 99}}},
      {"session cut mid-fetch",
       {"LISTTABLE=PARTS", "PARTITIONING=1", "PARALLELISM=1", "OCISERVER_FAULTS=stmt=(p3),rows=300,ora=3113"}, -1,
       "Error - 表 PARTS (PARTITION P3) の出力に失敗しました。", {{"PARTS_P1.dat", 99}, {"PARTS_P2.dat", 400}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env =
        withEnv(unloadEnv(w.out, {"ROWID_SPLIT_MIN_SIZE=1", "ROWID_SPLIT_NUM_PARTS=4"}), c.vEnv);
    tRun r = w.unload(env);
    if (c.iCode < 0) {
      EXPECT_NE(r.exitCode, 0) << r.out;
    } else {
      EXPECT_EQ(r.exitCode, c.iCode) << r.out;
    }
    EXPECT_TRUE(contains(r.out, c.szText)) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    std::string all = joined(names(w.out));
    EXPECT_FALSE(contains(all, ".tmp")) << all;
    EXPECT_FALSE(contains(all, ".ctl")) << "no control file claims a table that is not whole: " << all;
    if (c.iCode == 8) {
      EXPECT_EQ(all, "") << "refused before anything starts";
    }
    for (auto& f : c.vWhole) {
      std::string d = readFile(w.out / f.first);
      EXPECT_EQ(static_cast<long>(std::count(d.begin(), d.end(), '\n')), f.second) << f.first << " " << all;
    }
  }
}

// A piece of a table sharing one data file that cannot start (its
// statement fails when the main thread prepares it) after the piece before
// it has written its rows and ended: the table is incomplete, so none of
// its files stays, not even the numbered data files that FILESIZE had
// already completed under their names; the run fails with the server's
// error. The same run without the failure keeps every numbered file and
// the control file that lists them.
TEST(Unload, ASharedDataFileWhosePieceCannotStartLeavesNoFile) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addRangePartitioned(fx, bRows, "SHP", {{"P1", "3000"}, {"PMAX", "MAXVALUE"}}, 3100);
  });
  const std::vector<std::string> vEnv = {"LISTTABLE=SHP", "PARTITIONING=0", "PARALLELISM=2", "FILESIZE=8K",
                                         "BULK_SIZE=50",   "MIN_BULK_SIZE=50", "BIND_SIZE=16M"};
  const fs::path gate = w.s.dir / "prepare.gate", trace = w.s.dir / "trace.log";
  bool bHeld = false, bEnded = false;
  // The second piece's prepare waits at the gate until the first piece has
  // ended (its close is traced), then fails.
  tRun r = w.unload(unloadEnv(w.out, withEnv(vEnv, {"OCISERVER_FAULTS=stmt=partition (pmax),at=prepare,gate=" +
                                                    gate.string() + ",ora=1031"})),
                    [&](pid_t) {
                      for (int i = 0; i < 6000 && !bEnded; i++) {
                        bHeld = fs::exists(gate.string() + ".waiting");
                        bEnded = bHeld && contains(readFile(trace), "Close:SHP");
                        if (!bEnded) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                      }
                      writeFile(gate, "");
                    });
  EXPECT_TRUE(bHeld) << "the second piece's statement was prepared";
  EXPECT_TRUE(bEnded) << "the first piece ended before the second failed";
  EXPECT_NE(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "ORA-01031")) << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "") << "no numbered data file, no control file, no temporary";
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  tRun ok = w.unload(unloadEnv(w.out, vEnv));
  ASSERT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_TRUE(fs::exists(w.out / "SHP_000001.dat") && fs::exists(w.out / "SHP_000002.dat") &&
              fs::exists(w.out / "SHP.ctl"))
      << joined(names(w.out));
}

// The pieces of a table that share one data file (partitions, ROWID
// ranges) print each its own rows and bytes: in its statistics line and in
// its trace line. The rows add up to the table's, and each piece's bytes
// are exactly those of its records in the data file (the file less its
// byte-order mark).
namespace sharedStats {

// The trace lines of one label ("[BySchema]", "[ByRowid]"): the title
// (table and piece) with the rows and the bytes.
struct tTraceLine {
  std::string szTitle, szRows, szBytes;
};
std::vector<tTraceLine> traceLines(const std::string& trace, const std::string& szLabel) {
  std::vector<tTraceLine> v;
  for (size_t b = 0, e; (e = trace.find('\n', b)) != std::string::npos; b = e + 1) {
    std::string line = trace.substr(b, e - b);
    size_t p = line.find("[" + szLabel + "][");
    if (p == std::string::npos) continue;
    // "[label][tid]     array:         rows: seconds: bytes: at \"title\"."
    std::vector<std::string> f;
    std::string rest = line.substr(line.find("] ", p + szLabel.size() + 2) + 2);
    size_t q, a = 0;
    while (f.size() < 4 && (q = rest.find(':', a)) != std::string::npos) {
      f.push_back(trimmed(rest.substr(a, q - a)));
      a = q + 1;
    }
    size_t t1 = rest.find(" at \"", a), t2 = rest.rfind("\".");
    if (f.size() == 4 && t1 != std::string::npos && t2 != std::string::npos && t2 > t1)
      v.push_back({rest.substr(t1 + 5, t2 - t1 - 5), f[1], f[3]});
  }
  return v;
}

// A byte count below 10,000 as szHumanSize prints it ("1234."): exact.
long long exactBytes(const std::string& s) {
  EXPECT_TRUE(!s.empty() && s.back() == '.') << s << " is not an exact byte count";
  return s.empty() ? -1 : std::stoll(s.substr(0, s.size() - 1));
}

long long rowsOf(const std::string& s) {
  std::string d;
  for (char c : s)
    if (c != ',') d += c;
  return std::stoll(d);
}

}  // namespace sharedStats

TEST(UnloadRuns, PiecesOfASharedDataFilePrintTheirOwnRowsAndBytes) {
  using namespace sharedStats;
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addRangePartitioned(fx, bRows, "PS", {{"P1", "100"}, {"P2", "250"}, {"P3", "MAXVALUE"}}, 400);
    auto& h = fx.table("SCOTT", "HS")
                  .column("ID", "NUMBER(10)", false)
                  .column("TXT", "VARCHAR2(20)")
                  .attrs({{"NUM_ROWS", 1000LL}, {"AVG_ROW_LEN", 100LL}});
    // Four extents of two blocks (256 rows a block): four ranges, each with
    // rows.
    fx.segmentAttrs("SCOTT", "HS", {{"BLOCKS", 8LL}, {"EXTENTS", 4LL}});
    if (!bRows) return;
    std::vector<ocifx::Row> rows;
    for (long long i = 1; i <= 2048; i++) rows.push_back({i, "r" + std::to_string(i)});
    h.rows(rows);
  });
  // Small arrays: each piece writes several, between those of the others.
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PS,HS", "PARTITIONING=0", "PARALLELISM=3", "ROWID_SPLIT_MIN_SIZE=1",
                                      "ROWID_SPLIT_NUM_PARTS=4", "BULK_SIZE=10", "MIN_BULK_SIZE=10", "BIND_SIZE=16M"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string trace = readFile(w.s.dir / "trace.log");
  // The records of a data file by their ID (the first field), each with its
  // line end.
  auto records = [&](const std::string& szFile) {
    std::string d = readFile(w.out / szFile);
    EXPECT_EQ(d.substr(0, 3), "\xEF\xBB\xBF") << "a UTF-8 client's data file begins with the byte-order mark";
    d = d.substr(3);
    std::vector<std::pair<long long, size_t>> v;
    for (size_t b = 0, e; (e = d.find('\n', b)) != std::string::npos; b = e + 1)
      v.push_back({std::stoll(d.substr(b, d.find(',', b) - b)), e + 1 - b});
    return v;
  };
  struct tCase {
    const char* szTable;
    const char* szLabel;
    long long iRows;
    // The partitions' bounds (IDs below each); none for ROWID ranges.
    std::vector<std::pair<std::string, long long>> vParts;
  };
  for (const tCase& c : {tCase{"PS", "BySchema", 400, {{"P1", 100}, {"P2", 250}, {"P3", 1LL << 40}}},
                         tCase{"HS", "ByRowid", 2048, {}}}) {
    SCOPED_TRACE(c.szTable);
    const auto recs = records(std::string(c.szTable) + ".dat");
    ASSERT_EQ(static_cast<long long>(recs.size()), c.iRows);
    size_t iFileBytes = 0;
    for (auto& x : recs) iFileBytes += x.second;
    // The statistics lines of the table's pieces, by piece tag.
    long long iRows = 0, iBytes = 0;
    int iLines = 0;
    for (auto& f : statLines(r.out)) {
      if (f[0].compare(0, strlen(c.szTable) + 1, std::string(c.szTable) + " ") != 0) continue;
      const std::string szPiece = trimmed(f[0].substr(strlen(c.szTable)));
      const long long n = rowsOf(trimmed(f[1])), b = exactBytes(trimmed(f[4]));
      iLines++;
      iRows += n;
      iBytes += b;
      EXPECT_GT(b, 0) << szPiece;
      for (size_t k = 0; k < c.vParts.size(); k++) {
        if (c.vParts[k].first != szPiece) continue;
        // The partition's own records: their count and bytes.
        const long long lo = k == 0 ? 0 : c.vParts[k - 1].second, hi = c.vParts[k].second;
        long long iWant = 0, iWantBytes = 0;
        for (auto& x : recs)
          if (x.first >= lo && x.first < hi) iWant++, iWantBytes += static_cast<long long>(x.second);
        EXPECT_EQ(n, iWant) << szPiece;
        EXPECT_EQ(b, iWantBytes) << szPiece;
      }
    }
    EXPECT_EQ(iLines, c.vParts.empty() ? 4 : static_cast<int>(c.vParts.size())) << r.out;
    EXPECT_EQ(iRows, c.iRows) << r.out;
    EXPECT_EQ(iBytes, static_cast<long long>(iFileBytes)) << r.out;
    // The trace's lines of the pieces say the same.
    long long iTraceRows = 0, iTraceBytes = 0;
    int iTrace = 0;
    for (auto& t : traceLines(trace, c.szLabel)) {
      if (t.szTitle.compare(0, strlen(c.szTable) + 1, std::string(c.szTable) + " ") != 0) continue;
      iTrace++;
      iTraceRows += rowsOf(t.szRows);
      iTraceBytes += exactBytes(t.szBytes);
    }
    EXPECT_EQ(iTrace, iLines) << trace;
    EXPECT_EQ(iTraceRows, c.iRows) << trace;
    EXPECT_EQ(iTraceBytes, static_cast<long long>(iFileBytes)) << trace;
  }
}

// Ctrl-C while the pieces of a table run (own files and one shared file):
// the run ends as interrupted and no file takes a final name. The stand-in
// holds every piece after 8,000 of its 10,000 rows (a fault rule's gate), so
// no piece ends before the signal; once the signal is handled the pieces go
// on, their fetch ending as cancelled.
TEST(UnloadRuns, CtrlCMidSplitLeavesNoFileUnderAFinalName) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addRangePartitioned(fx, bRows, "HUGEP", {{"P1", "10000"}, {"P2", "20000"}, {"P3", "MAXVALUE"}}, 30000);
  });
  const fs::path gate = w.s.dir / "pieces.gate";
  for (const char* szPart : {"PARTITIONING=1", "PARTITIONING=0"}) {
    SCOPED_TRACE(szPart);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(gate);
    fs::remove(gate.string() + ".waiting");
    fs::remove(w.out.parent_path() / "trace.log");
    bool bSent = false, bHeld = false, bSeenData = false, bHandled = false;
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=HUGEP", szPart, "PARALLELISM=3",
                                        "OCISERVER_FAULTS=stmt=scott.hugep partition,rows=8000,ora=1013,count=0,gate=" +
                                            gate.string()}),
                      [&](pid_t pid) {
                        // A piece is held, with a block of data (64 KB) in a
                        // temporary (the bound only keeps a run that never
                        // gets there from hanging the test).
                        for (int i = 0; i < 6000 && !(bHeld && bSeenData); i++) {
                          bHeld = fs::exists(gate.string() + ".waiting");
                          std::error_code ec;
                          for (auto& e : fs::directory_iterator(w.out, ec)) {
                            std::string n = e.path().filename().string();
                            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0 &&
                                fs::file_size(e.path(), ec) >= 65536)
                              bSeenData = true;
                          }
                          if (!(bHeld && bSeenData)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        }
                        bSent = bHeld && bSeenData && kill(pid, SIGINT) == 0;
                        bHandled = bSent && w.waitForTrace(kBreakTraced);
                        writeFile(gate, "");
                      });
    ASSERT_TRUE(bHeld) << "the pieces were held";
    ASSERT_TRUE(bSeenData) << "the pieces wrote data before the interruption";
    ASSERT_TRUE(bSent);
    EXPECT_TRUE(bHandled) << readFile(w.out.parent_path() / "trace.log");
    ASSERT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  }
}
