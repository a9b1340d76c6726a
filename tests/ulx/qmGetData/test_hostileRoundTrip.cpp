// The demo schema (a few rows of each table) with a table of hostile
// values (delimiters, quotes, line ends, blanks and tabs at either end,
// 4-byte UTF-8, empty strings, NULLs,
// 38-digit numbers, binary floats at their limits, dates at years 1 and
// 9999, values at their maximum lengths) and a table of quoted names,
// unloaded in each format: the variable and the fixed format loaded back
// by the stand-in loader into an emptied copy and compared value by value,
// RFC 4180 read back by Python's csv reader and the sqlite3 shell. Each
// hostile value is a named case: one row of HOSTILE.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ulxTest.h"
#include "smallWorlds.h"
#include "unloadWorld.h"

namespace hostileRoundTripTest {

using namespace ulxtest;
using namespace unloadworld;

// The demo schema's tables the unload carries (those without LOB columns).
const std::vector<std::string> kDemoTables = {"AUDIT_LOG", "BONUS",         "CATEGORIES", "CUSTOMERS",
                                              "DEPT",      "EMP",           "ORDERS",     "ORDER_ITEMS",
                                              "PRODUCT_NOTES", "REGIONS",  "SALES",      "SALGRADE"};

// How a value comes back in the fixed format, whose fields are padded with
// blanks.
enum tFixed {
  kKept,     // as it was
  kTrimmed,  // without its trailing blanks and tabs (the run warns of them)
};

// One hostile value: its column of HOSTILE, the value, and its text in an
// RFC 4180 file (null: a number, compared by its value, or the bytes of a
// RAW in hexadecimal).
struct tCase {
  const char* szName;
  const char* szColumn;
  ocifx::V v;
  const char* szCsv;
  tFixed iFixed = kKept;
};

std::string S(const char* p, size_t n) { return std::string(p, n); }

std::string repeat(const std::string& s, size_t n) {
  std::string r;
  for (size_t i = 0; i < n; i++) r += s;
  return r;
}

const std::string kMaxAscii(4000, 'x');
const std::string kMaxFourByte = repeat("\xF0\x9F\x98\x80", 1000);  // 4000 bytes
const std::string k38Nines(38, '9');
const std::string kMinus38Nines = "-" + k38Nines;

const std::vector<tCase>& cases() {
  static const std::vector<tCase> v = {
      {"plain text", "C_VC", std::string("plain"), "plain"},
      {"terminator", "C_VC", std::string("a,b,,c,"), "a,b,,c,"},
      {"enclosure", "C_VC", std::string("say \"hi\""), "say \"hi\""},
      {"enclosures alone", "C_VC", std::string("\"\""), "\"\""},
      {"enclosure and terminator", "C_VC", std::string("\",\""), "\",\""},
      {"carriage return", "C_VC", std::string("a\rb"), "a\rb"},
      {"line feed", "C_VC", std::string("a\nb"), "a\nb"},
      {"CR LF", "C_VC", std::string("a\r\nb"), "a\r\nb"},
      {"line ends at both ends", "C_VC", std::string("\r\nmiddle\n"), "\r\nmiddle\n"},
      {"leading blanks", "C_VC", std::string("  lead"), "  lead"},
      {"leading tab", "C_VC", std::string("\tlead"), "\tlead"},
      {"trailing blanks", "C_VC", std::string("trail  "), "trail  ", kTrimmed},
      {"trailing tab", "C_VC", std::string("trail\t"), "trail\t", kTrimmed},
      {"blanks and tabs at both ends", "C_VC", std::string(" \t both \t "), " \t both \t ", kTrimmed},
      {"4-byte UTF-8", "C_VC", std::string("\xF0\x9F\x98\x80 four \xF0\xA0\x80\x8B"),
       "\xF0\x9F\x98\x80 four \xF0\xA0\x80\x8B"},
      {"empty string", "C_VC", std::string(""), ""},
      {"NULL text", "C_VC", nullptr, ""},
      {"longest text", "C_VC", kMaxAscii, kMaxAscii.c_str()},
      {"longest text of 4-byte characters", "C_VC", kMaxFourByte, kMaxFourByte.c_str()},
      {"CHAR full", "C_CH", std::string("abcdefghij"), "abcdefghij"},
      {"CHAR with a leading blank", "C_CH", std::string(" x"), " x        "},
      {"CHAR of multibyte text", "C_CH", std::string("äöü"), "äöü       "},
      {"38 nines", "C_N38", k38Nines, nullptr},
      {"minus 38 nines", "C_N38", kMinus38Nines, nullptr},
      {"NULL number", "C_N38", nullptr, ""},
      {"zero", "C_NUM", 0LL, nullptr},
      {"38 significant digits with a fraction", "C_NUM", std::string("1234567890123456789.0123456789012345678"),
       nullptr},
      {"a small fraction", "C_NUM", std::string("-0.000000000000000000000000000001"), nullptr},
      {"a large number of 38 digits", "C_NUM", "-98765432109876543210987654321098765432" + std::string(87, '0'),
       nullptr},
      {"largest binary float", "C_BF", 3.4028234663852886e38, nullptr},
      {"lowest binary float", "C_BF", -3.4028234663852886e38, nullptr},
      {"smallest normal binary float", "C_BF", 1.1754943508222875e-38, nullptr},
      {"smallest binary float", "C_BF", 1.401298464324817e-45, nullptr},
      {"largest binary double", "C_BD", 1.7976931348623157e308, nullptr},
      {"lowest binary double", "C_BD", -1.7976931348623157e308, nullptr},
      {"smallest normal binary double", "C_BD", 2.2250738585072014e-308, nullptr},
      {"smallest binary double", "C_BD", 4.9406564584124654e-324, nullptr},
      {"a binary double of 17 digits", "C_BD", 0.1 + 0.2, nullptr},
      {"year 1", "C_DATE", ocifx::date(1, 1, 1, 0, 0, 0), "00010101000000"},
      {"year 9999", "C_DATE", ocifx::date(9999, 12, 31, 23, 59, 59), "99991231235959"},
      {"NULL date", "C_DATE", nullptr, ""},
      {"raw bytes", "C_RAW", ocifx::Bytes{S("\x00\xFF\",\n", 5)}, "00FF222C0A"},
      {"longest raw", "C_RAW", ocifx::Bytes{std::string(2000, '\xAB')}, nullptr},
  };
  return v;
}

// HOSTILE: one row per case (ID its place, 1 up), the case's value in its
// column and NULL in the others.
const std::vector<std::string> kColumns = {"C_VC", "C_CH", "C_N38", "C_NUM", "C_BF", "C_BD", "C_DATE", "C_RAW"};

void addHostile(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "HOSTILE")
                .column("ID", "NUMBER(10)", false)
                .column("C_VC", "VARCHAR2(4000)")
                .column("C_CH", "CHAR(10 CHAR)")
                .column("C_N38", "NUMBER(38)")
                .column("C_NUM", "NUMBER")
                .column("C_BF", "BINARY_FLOAT")
                .column("C_BD", "BINARY_DOUBLE")
                .column("C_DATE", "DATE")
                .column("C_RAW", "RAW(2000)")
                .primaryKey("PK_HOSTILE", {"ID"});
  auto& q = fx.table("SCOTT", "Quoted Tab")
                .column("ID", "NUMBER(10)", false)
                .column("Mixed Case", "VARCHAR2(20)")
                .column("with,comma", "VARCHAR2(20)")
                .column("lower", "NUMBER(5)");
  if (!bRows) return;
  for (size_t i = 0; i < cases().size(); i++) {
    ocifx::Row r(1 + kColumns.size(), nullptr);
    r[0] = static_cast<long long>(i + 1);
    for (size_t c = 0; c < kColumns.size(); c++)
      if (kColumns[c] == cases()[i].szColumn) r[1 + c] = cases()[i].v;
    t.row(r);
  }
  q.rows({{1LL, "one", "a,b", 10LL}, {2LL, nullptr, "\"q\"", nullptr}, {3LL, "three", nullptr, 30LL}});
}

std::vector<std::string> tablesOf() {
  std::vector<std::string> v = kDemoTables;
  v.push_back("HOSTILE");
  v.push_back("Quoted Tab");
  return v;
}

std::string listOf(const std::vector<std::string>& v) {
  std::string s;
  for (auto& t : v) s += (s.empty() ? "" : ",") + t;
  return s;
}

// A decimal number's text ("-1.E-30", "0.E+00", "-.001", "120") as its
// sign, its digits without the zeros at either end, and the power of ten of
// the first: the same text for the same number.
std::string decimal(const std::string& s) {
  size_t i = 0;
  bool bNeg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) bNeg = s[i++] == '-';
  std::string dig;
  long iInt = 0, iExp = 0;
  bool bPoint = false;
  for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); i++) {
    if (s[i] == '.') {
      bPoint = true;
    } else {
      dig += s[i];
      iInt += !bPoint;
    }
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    size_t n = 0;
    iExp = std::stol(s.substr(i + 1), &n);
    i += 1 + n;
  }
  if (i != s.size() || dig.empty()) return "not a number: " + s;
  size_t lead = dig.find_first_not_of('0');
  if (lead == std::string::npos) return "0";
  dig = dig.substr(lead);
  dig.erase(dig.find_last_not_of('0') + 1);
  return (bNeg ? "-" : "") + dig + "e" + std::to_string(iInt - static_cast<long>(lead) + iExp);
}

// One value of the database file of alias: the bytes of HOSTILE's column
// in the row with ID id ("<NULL>" for NULL); a decimal number as decimal()
// gives it (the loader keeps the text it read, in whatever notation).
std::string value(const tUnloadWorld& w, const std::string& alias, const std::string& szColumn, size_t id) {
  std::string col = szColumn == "C_RAW" ? "hex(C_RAW)" : szColumn == "C_CH" ? "rtrim(C_CH, ' ')" : szColumn;
  std::vector<std::string> v = w.raw(alias, "select " + col + " from HOSTILE where ID = " + std::to_string(id));
  if (v.size() != 1) return "<" + std::to_string(v.size()) + " rows>";
  return (szColumn == "C_N38" || szColumn == "C_NUM") && v[0] != "<NULL>" ? decimal(v[0]) : v[0];
}

// A world with the demo schema and the hostile tables, unloaded with the
// extra settings vEnv: the run's output.
tRun unloadAll(tUnloadWorld& w, const std::vector<std::string>& vEnv) {
  w.buildDemo(tablesOf(), addHostile);
  keepFewDemoRows(w.s.dir / "src.sqlite");
  std::vector<std::string> env = unloadEnv(w.out, {"LISTTABLE=" + listOf(tablesOf()), "NMENCLS=1", "PARALLELISM=2"});
  env.insert(env.end(), vEnv.begin(), vEnv.end());
  return w.unload(env);
}

// Loads every table's control file into the copy.
void loadAll(const tUnloadWorld& w) {
  for (auto& t : tablesOf()) {
    SCOPED_TRACE(t);
    tRun l = w.shell("sqlldr userid=scott/tiger@dst 'control=" + t + ".ctl'", w.out);
    ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / (t + ".log")) << readFile(w.out / (t + ".ctl"));
  }
}

// The demo tables and the quoted one: every value of the copy is the
// source's. (The loader stores a timestamp with nine fraction digits, the
// demo with six: AUDIT_LOG's are compared with nine.)
void expectSameTables(const tUnloadWorld& w) {
  for (auto& t : kDemoTables) {
    SCOPED_TRACE(t);
    std::string sql = t == "AUDIT_LOG"
                          ? "select LOG_ID, substr(LOGGED || '000000000', 1, 29), ACTION, DETAIL from AUDIT_LOG order by 1"
                          : "select * from " + t + " order by 1, 2";
    if (t == "BONUS") {
      EXPECT_EQ(w.raw("dst", sql), w.raw("src", sql));
    } else {
      w.expectSameRows(sql);
    }
  }
  w.expectSameRows("select * from \"Quoted Tab\" order by ID");
}

TEST(HostileRoundTrip, TheVariableFormatLoadsEveryValueBack) {
  tUnloadWorld w;
  // Values hold CR and LF: the records end with a separator no value holds.
  tRun r = unloadAll(w, {"ROWSEPARATOR=0x1e0x0a"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  loadAll(w);
  expectSameTables(w);
  for (size_t i = 0; i < cases().size(); i++) {
    const tCase& c = cases()[i];
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(value(w, "dst", c.szColumn, i + 1), value(w, "src", c.szColumn, i + 1));
  }
}

// With the usual row separator (LF) the loader splits a record at a line
// feed inside a value before it looks at the enclosures: such a row cannot
// be loaded. The unload names each such column once, the LONG one too; the
// loader rejects those rows and every row it takes is the source's.
TEST(HostileRoundTrip, AValueHoldingTheRowSeparatorIsNamedAndNeverLoadedAltered) {
  tUnloadWorld w;
  tRun r = unloadAll(w, {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  struct tWarned {
    const char* szTable;
    const char* szColumn;
    size_t iWarnings;
  };
  for (const tWarned& c : {tWarned{"HOSTILE", "C_VC", 1}, tWarned{"PRODUCT_NOTES", "NOTES", 1},
                           tWarned{"HOSTILE", "C_CH", 0}, tWarned{"AUDIT_LOG", "DETAIL", 0}}) {
    SCOPED_TRACE(std::string(c.szTable) + "." + c.szColumn);
    EXPECT_EQ(qmtest::occurrences(r.out, std::string("Warning - 表 ") + c.szTable + " 列 " + c.szColumn +
                                             " の値にレコード区切り文字列が含まれています。"),
              c.iWarnings)
        << r.out;
  }
  tRun l = w.shell("sqlldr userid=scott/tiger@dst control=HOSTILE.ctl", w.out);
  EXPECT_NE(l.exitCode, 0) << "the loader reports the rows it rejected\n" << l.out;
  for (size_t i = 0; i < cases().size(); i++) {
    const tCase& c = cases()[i];
    SCOPED_TRACE(c.szName);
    const std::string* text = std::get_if<std::string>(&c.v);
    bool bSplit = text != nullptr && text->find('\n') != std::string::npos;
    EXPECT_EQ(value(w, "dst", c.szColumn, i + 1), bSplit ? "<0 rows>" : value(w, "src", c.szColumn, i + 1));
  }
}

TEST(HostileRoundTrip, TheFixedFormatLoadsEveryValueBackButTrailingBlanks) {
  tUnloadWorld w;
  tRun r = unloadAll(w, {"LISTFIXED=%"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Warning - 表 HOSTILE 列 C_VC の値が空白またはタブで終わっています。")) << r.out;
  loadAll(w);
  expectSameTables(w);
  for (size_t i = 0; i < cases().size(); i++) {
    const tCase& c = cases()[i];
    SCOPED_TRACE(c.szName);
    std::string src = value(w, "src", c.szColumn, i + 1);
    if (c.iFixed == kTrimmed) src.erase(src.find_last_not_of(" \t") + 1);
    EXPECT_EQ(value(w, "dst", c.szColumn, i + 1), src);
  }
}

// The records of a CSV file as Python's csv reader reads them.
std::vector<std::vector<std::string>> pythonCsv(const tUnloadWorld& w, const std::string& szFile) {
  const std::string text = w.pythonCsv(szFile);
  std::vector<std::vector<std::string>> v;
  for (size_t b = 0, e; (e = text.find('\n', b)) != std::string::npos; b = e + 1) {
    std::vector<std::string> rec;
    std::string line = text.substr(b, e - b);
    for (size_t p = 0, q;; p = q + 1) {
      q = line.find(' ', p);
      std::string hex = line.substr(p, q == std::string::npos ? std::string::npos : q - p), f;
      for (size_t k = 0; k + 1 < hex.size(); k += 2) f += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
      rec.push_back(f);
      if (q == std::string::npos) break;
    }
    v.push_back(rec);
  }
  return v;
}

// The records of a CSV file as the sqlite3 shell imports them.
std::vector<std::vector<std::string>> sqliteCsv(const tUnloadWorld& w, const std::string& szFile, size_t iFields) {
  std::string cols;
  for (size_t i = 0; i < iFields; i++) cols += (i ? ", c" : "c") + std::to_string(i);
  fs::remove(w.out / "csv.db");
  tRun r = w.shell("sqlite3 csv.db 'create table t(" + cols + ");' '.import --csv \"" + szFile + "\" t'", w.out);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::vector<std::string>> v;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((w.out / "csv.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select * from t order by rowid", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> rec;
        for (int c = 0; c < sqlite3_column_count(st); c++) {
          const void* p = sqlite3_column_blob(st, c);
          rec.emplace_back(p ? static_cast<const char*>(p) : "", static_cast<size_t>(sqlite3_column_bytes(st, c)));
        }
        v.push_back(rec);
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return v;
}

// The number of rows of a table in the source.
size_t rowsOf(const tUnloadWorld& w, const std::string& table) {
  std::vector<std::string> v = w.raw("src", "select count(*) from \"" + table + "\"");
  return v.size() == 1 ? std::stoul(v[0]) : 0;
}

TEST(HostileRoundTrip, Rfc4180IsReadBackByPythonAndTheSqliteShell) {
  tUnloadWorld w;
  // A CSV reader takes a byte-order mark for part of the first field.
  tRun r = unloadAll(w, {"RFC4180=1", "NOBYTEORDERMARK=1"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Every table: one record per row, as many fields as columns, for both
  // readers alike.
  for (auto& t : tablesOf()) {
    SCOPED_TRACE(t);
    auto py = pythonCsv(w, t + ".dat");
    EXPECT_EQ(py.size(), rowsOf(w, t));
    if (py.empty()) continue;
    for (auto& rec : py) EXPECT_EQ(rec.size(), py[0].size());
    EXPECT_EQ(sqliteCsv(w, t + ".dat", py[0].size()), py);
  }
  // HOSTILE, value by value: the records in the source's order of ID.
  auto py = pythonCsv(w, "HOSTILE.dat");
  ASSERT_EQ(py.size(), cases().size());
  std::vector<std::vector<std::string>> byId(cases().size());
  for (auto& rec : py) {
    ASSERT_EQ(rec.size(), 1 + kColumns.size());
    size_t id = std::stoul(rec[0]);
    ASSERT_TRUE(id >= 1 && id <= cases().size()) << rec[0];
    byId[id - 1] = rec;
  }
  for (size_t i = 0; i < cases().size(); i++) {
    const tCase& c = cases()[i];
    SCOPED_TRACE(c.szName);
    size_t col = 0;
    while (kColumns[col] != c.szColumn) col++;
    const std::string& got = byId[i][1 + col];
    if (c.szCsv != nullptr) {
      EXPECT_EQ(got, c.szCsv);
    } else if (std::holds_alternative<double>(c.v)) {
      // A binary number: its text reads back as the same value.
      double d = std::get<double>(c.v);
      EXPECT_EQ(c.szColumn == std::string("C_BF") ? static_cast<double>(std::strtof(got.c_str(), nullptr))
                                                  : std::strtod(got.c_str(), nullptr),
                d)
          << got;
    } else if (c.szColumn == std::string("C_RAW")) {
      EXPECT_EQ(got, value(w, "src", c.szColumn, i + 1));
    } else {
      // A decimal number: the same digits at the same places, in whatever
      // notation.
      EXPECT_EQ(decimal(got), value(w, "src", c.szColumn, i + 1)) << got;
    }
    for (size_t k = 0; k < kColumns.size(); k++) {
      if (k != col) {
        EXPECT_EQ(byId[i][1 + k], "") << kColumns[k] << " is NULL";
      }
    }
  }
}

}  // namespace hostileRoundTripTest
