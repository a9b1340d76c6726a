// `ulx unload` of tables with CLOB, NCLOB, BLOB and BFILE columns as a
// process against stand-in databases: each value goes to a file of its own,
// the control file loads them back with the stand-in loader, and the loaded
// table is compared with the source cell by cell, byte for byte (the stored
// values of both databases, read with SQLite itself).
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "smallWorlds.h"
#include "unloadWorld.h"

namespace {

using namespace unloadworld;
using ocifx::Bytes;

// Text with characters of one to four bytes in UTF-8 (outside the Basic
// Multilingual Plane too), CR, LF and the record's delimiters.
const std::string kMultibyte = "a,\"b\"\r\nä日本語€ 😀𝄞\x7f end";
// Every byte value.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; i++) s += static_cast<char>(i);
  return s;
}
// sUnit repeated up to at least iBytes bytes (whole units: no character cut).
std::string Repeated(const std::string& sUnit, size_t iBytes) {
  std::string s;
  s.reserve(iBytes + sUnit.size());
  while (s.size() < iBytes) s += sUnit;
  return s;
}
// The size of the large values: past the 64 KB buffers that values are
// read and written through (twenty pieces and more), past the loader's
// 1 MB bind budget, and past the file-size limit of the full-disk test.
const size_t kBigValue = 5u << 18;  // 1.25 MB

// UTF-8 text as UTF-16 big-endian bytes (surrogate pairs beyond the BMP).
std::string Utf16Be(const std::string& s) {
  std::string out;
  auto put = [&](unsigned u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp;
    int n;
    if (c < 0x80) cp = c, n = 1;
    else if (c < 0xE0) cp = c & 0x1F, n = 2;
    else if (c < 0xF0) cp = c & 0x0F, n = 3;
    else cp = c & 0x07, n = 4;
    for (int k = 1; k < n; k++) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// The LOB table: its LOB columns lie between other columns. Rows: 1 NULL
// values, 2 empty ones, 3 one byte, 4 multibyte text and every byte value,
// 5 values of kBigValue bytes. BFILEs name files of the directory LOB_DIR (bfDir).
struct tLobRows {
  std::string sBig = Repeated(kMultibyte, kBigValue);
  std::string sBigBlob = Repeated(AllBytes(), kBigValue);
};
void addLobTable(ocifx::Fixture& fx, bool bRows, const fs::path& bfDir, const tLobRows& v) {
  fx.directory("LOB_DIR", bfDir.string());
  auto& t = fx.table("SCOTT", "LOBTAB")
                .column("ID", "NUMBER(10)", false)
                .column("C_CLOB", "CLOB")
                .column("C_MID", "VARCHAR2(20)")
                .column("C_NCLOB", "NCLOB")
                .column("C_BLOB", "BLOB")
                .column("C_BF", "BFILE")
                .column("C_LAST", "NUMBER(5)")
                .primaryKey("PK_LOBTAB", {"ID"});
  if (!bRows) return;
  t.row({1LL, nullptr, "after null", nullptr, nullptr, nullptr, 1LL});
  t.row({2LL, "", "after empty", "", Bytes{""}, nullptr, 2LL});
  t.row({3LL, "x", "after one", "y", Bytes{std::string(1, '\0')}, ocifx::bfile("LOB_DIR", "one.bin"), 3LL});
  t.row({4LL, kMultibyte, "after text", kMultibyte, Bytes{AllBytes()}, ocifx::bfile("LOB_DIR", "a.b.txt"), 4LL});
  t.row({5LL, v.sBig, "after big", v.sBig, Bytes{v.sBigBlob}, ocifx::bfile("LOB_DIR", "one.bin"), 5LL});
}

// Every stored cell of a table, ordered by its first column: type and bytes.
std::vector<std::string> StoredRows(const fs::path& db, const std::string& table) {
  std::vector<std::string> v;
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string name;
  sqlite3_stmt* st = nullptr;
  std::string q = "select name from sqlite_master where type = 'table' and (name = '" + table +
                  "' or name like '%." + table + "')";
  if (sqlite3_prepare_v2(h, q.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  EXPECT_FALSE(name.empty()) << table;
  q = "select * from \"" + name + "\" order by 1";
  EXPECT_EQ(sqlite3_prepare_v2(h, q.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); i++) {
      int t = sqlite3_column_type(st, i);
      const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      std::string cell = t == SQLITE_NULL ? "<NULL>" : std::string(p != nullptr ? p : "", sqlite3_column_bytes(st, i));
      // Text and bytes of one value compare equal: the loader binds text.
      row += "|" + std::to_string(cell.size()) + ":" + cell;
    }
    v.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return v;
}

// Equal bytes, reported by sizes and the first difference (the values are
// megabytes long).
::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << i << ": " << ::testing::PrintToString(a.substr(i, 16)) << " against "
                                       << ::testing::PrintToString(b.substr(i, 16));
}

// A world with the LOB table and the BFILE directory's two files.
struct tLobWorld : tUnloadWorld {
  tLobRows v;
  fs::path bf = s.dir / "bfiles";
  tLobWorld() {
    fs::create_directories(bf);
    writeFile(bf / "one.bin", "1");
    writeFile(bf / "a.b.txt", "text of a bfile");
  }
  template <typename Fn>
  void buildWith(Fn fnMore) {
    build([&](ocifx::Fixture& fx, bool bRows) {
      addLobTable(fx, bRows, bf, v);
      fnMore(fx, bRows);
    });
  }
  // Loads every table's control file into dst and compares the tables.
  void loadAndCompare(const std::vector<std::string>& tables) {
    for (const std::string& t : tables) {
      SCOPED_TRACE(t);
      tRun l = shell("sqlldr userid=scott/tiger@dst control=" + t + ".ctl", out);
      ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(out / (t + ".log")) << readFile(out / (t + ".ctl"));
      std::vector<std::string> a = StoredRows(s.dir / "src.sqlite", t), b = StoredRows(s.dir / "dst.sqlite", t);
      ASSERT_FALSE(a.empty());
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); i++) EXPECT_TRUE(SameBytes(a[i], b[i])) << "row " << i + 1;
    }
  }
};

std::string ValueFile(const tLobWorld& w, int iRow, int iCol, const char* szExt) {
  char sz[64];
  snprintf(sz, sizeof sz, "LOBTAB_R%010d_C%04d.%s", iRow, iCol, szExt);
  return sz;
}

// Each layout of the records (and the readers' modes) loads back every byte.
TEST(UnloadLob, EveryValueRoundTripsThroughTheLoader) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szClob;
    const char* szBlob;
  } cases[] = {
      {"variable format, one reader on the unit's thread", {}, "clb", "blb"},
      {"four asynchronous readers", {"NUM_ASYNCLOBS=4"}, "clb", "blb"},
      {"fixed format", {"LISTFIXED=LOBTAB"}, "clb", "blb"},
      {"own extensions", {"EXTNAMECLOB=txt", "EXTNAMEBLOB=bin"}, "txt", "bin"},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  const tKeptWorld built(w);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    tRun r = w.unload(withEnv(unloadEnv(w.out, {"LISTTABLE=LOBTAB"}), c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    // NULL values have no file; empty ones an empty file; BFILEs none.
    for (int iCol : {2, 4, 5}) {
      const char* szExt = iCol == 5 ? c.szBlob : c.szClob;
      EXPECT_FALSE(fs::exists(w.out / ValueFile(w, 1, iCol, szExt)));
      EXPECT_EQ(fs::file_size(w.out / ValueFile(w, 2, iCol, szExt)), 0u) << iCol;
      EXPECT_TRUE(fs::exists(w.out / ValueFile(w, 5, iCol, szExt))) << iCol;
    }
    EXPECT_FALSE(fs::exists(w.out / ValueFile(w, 3, 6, c.szBlob)));
    EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 4, 2, c.szClob)), kMultibyte));
    EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 4, 4, c.szClob)), Utf16Be(kMultibyte))) << "NCLOB in UTF-16";
    EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 5, 5, c.szBlob)), w.v.sBigBlob));
    std::string dat = readFile(w.out / "LOBTAB.dat");
    EXPECT_TRUE(contains(dat, "\"NONE\"") || contains(dat, "NONE ")) << dat;
    EXPECT_TRUE(contains(dat, ValueFile(w, 4, 2, c.szClob))) << dat;
    EXPECT_TRUE(contains(dat, "LOB_DIR")) << dat;
    EXPECT_TRUE(contains(dat, "a.b.txt")) << dat;
    std::string ctl = readFile(w.out / "LOBTAB.ctl");
    EXPECT_TRUE(contains(ctl, "LOBFILE (C_NCLOB_LOB CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK NOCHECK) "
                              "TERMINATED BY EOF NULLIF C_NCLOB_LOB = 'NONE'"))
        << ctl;
    EXPECT_TRUE(contains(ctl, "BFILE (C_BF_DRN, C_BF_FLN)")) << ctl;
    w.loadAndCompare({"LOBTAB"});
  }
}

// With CHARSETFORM 2 no control file is written; the value files hold the
// NCLOB's text in UTF-16 and the others as stored.
TEST(UnloadLob, CharsetForm2WritesUtf16ValueFilesWithoutControlFile) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=LOBTAB", "CHARSETFORM=2"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(w.out / "LOBTAB.ctl"));
  EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 3, 4, "clb")), Utf16Be("y")));
  EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 4, 4, "clb")), Utf16Be(kMultibyte)));
  EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 5, 4, "clb")), Utf16Be(w.v.sBig)));
  EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 5, 2, "clb")), w.v.sBig));
  EXPECT_TRUE(SameBytes(readFile(w.out / ValueFile(w, 4, 5, "blb")), AllBytes()));
}

// A LOB table among LOB-free tables, four units at once: every table whole.
TEST(UnloadLob, ALobTableAmongOthersAtParallelismFour) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) {
    for (const char* sz : {"PLAIN1", "PLAIN2", "PLAIN3"}) {
      auto& t = fx.table("SCOTT", sz).column("ID", "NUMBER(10)", false).column("TXT", "VARCHAR2(30)");
      if (!bRows) continue;
      std::vector<ocifx::Row> rows;
      for (long long i = 1; i <= 3000; i++) rows.push_back({i, std::string(sz) + " row " + std::to_string(i)});
      t.rows(rows);
    }
  });
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PLAIN1,LOBTAB,PLAIN2,PLAIN3", "PARALLELISM=4"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  w.loadAndCompare({"PLAIN1", "LOBTAB", "PLAIN2", "PLAIN3"});
}


// A LOB table partitioned by range into three partitions of iRows rows:
// row i holds i x iClob bytes of multibyte text (NULL every 7th row) and i
// x iBlob bytes of every byte value (NULL every 5th). Returns the values
// that are not NULL.
size_t addPartLobTable(ocifx::Fixture& fx, bool bRows, int iRows, size_t iClob, size_t iBlob) {
  auto& t = fx.table("SCOTT", "PLOB")
                .column("ID", "NUMBER(10)", false)
                .column("C_CLOB", "CLOB")
                .column("C_BLOB", "BLOB")
                .column("C_LAST", "VARCHAR2(10)")
                .partitionBy("RANGE", {"ID"})
                .partition("P_FIRST_LONGEST", "5")
                .partition("P2", "12")
                .partition("PMAX", "MAXVALUE");
  size_t iValues = 0;
  for (long long i = 1; bRows && i <= iRows; i++) {
    ocifx::V clob = i % 7 == 0 ? ocifx::V(nullptr) : ocifx::V(Repeated(kMultibyte, static_cast<size_t>(i) * iClob));
    ocifx::V blob = i % 5 == 0 ? ocifx::V(nullptr) : ocifx::V(Bytes{Repeated(AllBytes(), static_cast<size_t>(i) * iBlob)});
    iValues += (i % 7 != 0) + (i % 5 != 0);
    t.row({i, clob, blob, "r" + std::to_string(i)});
  }
  return iValues;
}

// A partitioned LOB table split into pieces: each piece writes its value
// files under names of its own (its pieces' names, or the shared file's row
// numbers), no file is written twice, and the table's one control file
// loads every value back byte for byte.
TEST(UnloadLob, ALobTableSplitByPartitionsLoadsBackEveryValue) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szFirstFile;  // a value file the split names so
  } cases[] = {
      {"shared data file", {"PARTITIONING=0"}, "PLOB_R0000000001_C0002.clb"},
      {"a data file per partition", {"PARTITIONING=1"}, "PLOB_P2_R0000000001_C0002.clb"},
      {"a data file per partition, fixed format", {"PARTITIONING=1", "LISTFIXED=PLOB"},
       "PLOB_PMAX_R0000000001_C0003.blb"},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  size_t iValues = 0;  // values that are not NULL: one file each
  w.buildWith([&](ocifx::Fixture& fx, bool bRows) {
    size_t n = addPartLobTable(fx, bRows, 20, 997, 301);
    if (bRows) iValues = n;
  });
  const tKeptWorld built(w);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    tRun r = w.unload(withEnv(unloadEnv(w.out, {"LISTTABLE=PLOB", "PARALLELISM=3"}), c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    size_t iFiles = 0;
    for (const std::string& n : names(w.out)) {
      if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".clb") == 0 || n.compare(n.size() - 4, 4, ".blb") == 0)) iFiles++;
    }
    EXPECT_EQ(iFiles, iValues) << "one file per value, none shared by two pieces\n" << joined(names(w.out));
    // The joined control file's name fields hold the longest piece's names.
    std::string ctl = readFile(w.out / "PLOB.ctl");
    size_t at = ctl.find("FILLER CHAR(");
    if (at != std::string::npos) {
      size_t iField = std::stoul(ctl.substr(at + 12));
      for (const std::string& n : names(w.out)) {
        if (n.find("_R0") != std::string::npos) {
          EXPECT_LE(n.size(), iField) << n << "\n" << ctl;
        }
      }
    }
    EXPECT_TRUE(fs::exists(w.out / c.szFirstFile)) << joined(names(w.out));
    w.loadAndCompare({"PLOB"});
  }
}

// A BFILE whose file is missing on the server still names it: the alias and
// name are written and load back as the same locator, not as NULL, in both
// formats. (A directory alias that does not exist fails the unit, with the
// hint about the READ grant.)
TEST(UnloadLob, ABfileWhoseFileIsMissingKeepsItsName) {
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "BFT").column("ID", "NUMBER(10)", false).column("C_BF", "BFILE");
    if (bRows) {
      t.rows({{1LL, ocifx::bfile("LOB_DIR", "one.bin")},
              {2LL, ocifx::bfile("LOB_DIR", "gone.bin")},
              {3LL, nullptr}});
    }
  });
  const tKeptWorld built(w);
  for (const char* szFixed : {"LISTFIXED", "LISTFIXED=BFT"}) {
    SCOPED_TRACE(szFixed);
    built.restore();
    ASSERT_FALSE(fs::exists(w.bf / "gone.bin"));
    tRun r = w.unload(withEnv(unloadEnv(w.out, {"LISTTABLE=BFT"}), {szFixed}));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::string dat = readFile(w.out / "BFT.dat");
    EXPECT_TRUE(contains(dat, "gone.bin")) << dat;
    w.loadAndCompare({"BFT"});
  }
}

// LONG and LONG RAW values in files of their own: LONGTRANSIT 1 loads them
// into CLOB and BLOB columns, LONGTRANSIT 2 names them as BFILEs of the
// directory DIRALIAS. A NULL between two values gives no file and never the
// value of the row before it, also when the values are read piece by piece
// (MAXLONGSIZE 0).
const std::string kLongText = "long, \"text\"\r\n日本語😀";
void addLongTables(ocifx::Fixture& fx, bool bRows, int iTransit) {
  // The target of the load: a LOB column (1) or a BFILE (2).
  const char* szLong = bRows ? "LONG" : iTransit == 1 ? "CLOB" : "BFILE";
  const char* szRaw = bRows ? "LONG RAW" : iTransit == 1 ? "BLOB" : "BFILE";
  auto& t = fx.table("SCOTT", "LONGT").column("ID", "NUMBER(10)", false).column("C_LONG", szLong);
  auto& r = fx.table("SCOTT", "LRAWT").column("ID", "NUMBER(10)", false).column("C_RAW", szRaw);
  if (!bRows) return;
  t.rows({{1LL, kLongText}, {2LL, nullptr}, {3LL, "x"}, {4LL, Repeated(kLongText, 300000)}, {5LL, nullptr}});
  r.rows({{1LL, Bytes{AllBytes()}}, {2LL, nullptr}, {3LL, Bytes{std::string(1, '\0')}}, {4LL, nullptr}});
}

TEST(UnloadLob, LongValuesInFilesRoundTrip) {
  struct {
    const char* szName;
    int iTransit;
    std::vector<std::string> vEnv;
  } cases[] = {
      {"LONGTRANSIT 1", 1, {"LONGTRANSIT=1"}},
      {"LONGTRANSIT 1 read piece by piece", 1, {"LONGTRANSIT=1", "MAXLONGSIZE=0"}},
      {"LONGTRANSIT 1 fixed format", 1, {"LONGTRANSIT=1", "LISTFIXED=LONGT,LRAWT"}},
      {"LONGTRANSIT 2", 2, {"LONGTRANSIT=2", "DIRALIAS=LONG_DIR"}},
      {"LONGTRANSIT 2 read piece by piece, fixed format",
       2,
       {"LONGTRANSIT=2", "DIRALIAS=LONG_DIR", "MAXLONGSIZE=0", "LISTFIXED=LONGT,LRAWT"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    tUnloadWorld w;
    w.build([&](ocifx::Fixture& fx, bool bRows) { addLongTables(fx, bRows, c.iTransit); });
    // Two tables: the LONG one has the smallest array, so its rows span
    // several arrays.
    std::vector<std::string> env = withEnv(unloadEnv(w.out, {"LISTTABLE=LONGT,LRAWT"}), {"MAXLONGSIZE=2000000"});
    tRun r = w.unload(withEnv(env, c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const char* szClob = c.iTransit == 2 ? "bfl" : "clb";
    const char* szBlob = c.iTransit == 2 ? "bfl" : "blb";
    EXPECT_TRUE(SameBytes(readFile(w.out / ("LONGT_R0000000001_C0002." + std::string(szClob))), kLongText));
    EXPECT_FALSE(fs::exists(w.out / ("LONGT_R0000000002_C0002." + std::string(szClob))));
    EXPECT_TRUE(SameBytes(readFile(w.out / ("LONGT_R0000000003_C0002." + std::string(szClob))), "x"));
    EXPECT_TRUE(SameBytes(readFile(w.out / ("LONGT_R0000000004_C0002." + std::string(szClob))), Repeated(kLongText, 300000)));
    EXPECT_FALSE(fs::exists(w.out / ("LONGT_R0000000005_C0002." + std::string(szClob))));
    EXPECT_TRUE(SameBytes(readFile(w.out / ("LRAWT_R0000000001_C0002." + std::string(szBlob))), AllBytes()));
    EXPECT_FALSE(fs::exists(w.out / ("LRAWT_R0000000002_C0002." + std::string(szBlob))));
    EXPECT_TRUE(SameBytes(readFile(w.out / ("LRAWT_R0000000003_C0002." + std::string(szBlob))), std::string(1, '\0')));
    for (const char* szTable : {"LONGT", "LRAWT"}) {
      std::string t = szTable;
      tRun l = w.shell("sqlldr userid=scott/tiger@dst control=" + t + ".ctl", w.out);
      ASSERT_EQ(l.exitCode, 0) << l.out << l.err << readFile(w.out / (t + ".log")) << readFile(w.out / (t + ".ctl"));
      std::vector<std::string> a = StoredRows(w.s.dir / "src.sqlite", t), b = StoredRows(w.s.dir / "dst.sqlite", t);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); i++) {
        if (c.iTransit == 1) {
          EXPECT_TRUE(SameBytes(a[i], b[i])) << t << " row " << i + 1;
          continue;
        }
        // The BFILE names the value's file in the directory alias.
        bool bNull = a[i].find("<NULL>") != std::string::npos;
        std::string sFile = t + "_R000000000" + std::to_string(i + 1) + "_C0002.bfl";
        std::string sWant = "|1:" + std::to_string(i + 1) +
                            (bNull ? std::string("|6:<NULL>")
                                   : "|" + std::to_string(9 + sFile.size()) + ":LONG_DIR/" + sFile);
        EXPECT_EQ(b[i], sWant) << t << " row " << i + 1;
      }
    }
  }
}

}  // namespace

namespace {

// The smallest tables with a file per value of each kind: VLOB a CLOB and a
// BLOB value, VLONG a LONG value.
void addSmallValueTables(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "VLOB").column("ID", "NUMBER(10)", false).column("C_CLOB", "CLOB").column("C_BLOB", "BLOB");
  auto& l = fx.table("SCOTT", "VLONG").column("ID", "NUMBER(10)", false).column("C_LONG", bRows ? "LONG" : "CLOB");
  if (!bRows) return;
  t.rows({{1LL, kMultibyte, Bytes{AllBytes()}}});
  l.rows({{1LL, kMultibyte}});
}

// One table with a file per value of each kind: a CLOB, a BLOB and a LONG
// value in one row (the LONG loads into a CLOB on the target).
void addOneValueTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "VALL")
                .column("ID", "NUMBER(10)", false)
                .column("C_CLOB", "CLOB")
                .column("C_BLOB", "BLOB")
                .column("C_LONG", bRows ? "LONG" : "CLOB");
  if (bRows) t.rows({{1LL, kMultibyte, Bytes{AllBytes()}, kMultibyte}});
}

// A heap table with a CLOB column over three blocks, split by ROWID into
// two ranges (ROWID_SPLIT_NUM_PARTS=2, or PARALLELISM 2 with files of
// their own): the first block, and the others. The stand-in puts 256 rows
// into a block, so its 300 rows fill the first two; the first and the last
// row hold a value, the others NULL.
void addRowidLobTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "HLOB")
                .column("ID", "NUMBER(10)", false)
                .column("C_CLOB", "CLOB")
                .attrs({{"NUM_ROWS", 300LL}, {"AVG_ROW_LEN", 100LL}});
  fx.segmentAttrs("SCOTT", "HLOB", {{"BLOCKS", 3LL}, {"EXTENTS", 1LL}});
  if (!bRows) return;
  std::vector<ocifx::Row> rows;
  for (long long i = 1; i <= 300; i++) rows.push_back({i, i == 1 || i == 300 ? ocifx::V(kMultibyte) : ocifx::V(nullptr)});
  t.rows(rows);
}

// Bad input and failures around LOB and LONG values: each ends with its
// code, and no data or control file that looks complete stays.
TEST(UnloadLob, BadInputEndsWithItsCodeAndNoCompleteLookingFile) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    int iCode;
    const char* szText;
  } cases[] = {
      {"MAXLONGSIZE above its range", {"MAXLONGSIZE=2147483644"}, 8, "MAXLONGSIZE"},
      {"MAXLONGSIZE 0 with inline LONG values", {"LISTTABLE=LONGT", "MAXLONGSIZE=0"}, 8, "LONGT"},
      {"a LOB extension that is the data files'", {"EXTNAMECLOB=dat"}, 8, "EXTNAMECLOB"},
      {"a LOB extension that is the control files'", {"EXTNAMEBLOB=CTL"}, 8, "EXTNAMEBLOB"},
      {"a LOB whose length changes while read",
       {"OCISERVER_FAULTS=call=OCILobGetLength2,nth=7,shrink=1"},
       7,
       "LOB 値の長さが読出し中に変わりました。表 LOBTAB 列 C_CLOB 行 4"},
      {"a LOB read that fails after two values were written",
       {"OCISERVER_FAULTS=call=OCILobRead2,nth=3,ora=22922"},
       1,
       "LOB 値を出力できませんでした。表 LOBTAB 列 C_BLOB 行 3"},
      {"a LOB read that fails on one of two readers of their own threads",
       {"OCISERVER_FAULTS=call=OCILobRead2,nth=3,ora=22922", "NUM_ASYNCLOBS=2"},
       1,
       "LOB 値を出力できませんでした。表 LOBTAB 列 "},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) {
    auto& t = fx.table("SCOTT", "LONGT").column("ID", "NUMBER(10)", false).column("C_LONG", "LONG");
    if (bRows) t.rows({{1LL, "a"}});
  });
  const tKeptWorld built(w);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    tRun r = w.unload(withEnv(unloadEnv(w.out, {"LISTTABLE=LOBTAB"}), c.vEnv));
    EXPECT_EQ(r.exitCode, c.iCode) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.szText)) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
    // Nor a value file: those written before the failure go with the
    // unit, the one being written never takes its name.
    EXPECT_EQ(joined(names(w.out)), "") << "no file under a final name, no temporary left";
  }
}

// A full disk while the value files are written: 7, and the data and
// control files never take their names, nor does any value file (the
// value cut short by the limit, the ones written before it). The limit,
// 1024 blocks (512 KB in 512-byte blocks, 1 MB in 1 KB ones, whichever the
// shell counts in), is passed by row 5's values alone.
TEST(UnloadLob, AFullDiskWhileWritingValueFilesEndsWithSeven) {
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  const tKeptWorld built(w);
  for (const char* szAsync : {"NUM_ASYNCLOBS", "NUM_ASYNCLOBS=2"}) {
    SCOPED_TRACE(szAsync);
    built.restore();
    std::vector<std::string> env = withEnv(unloadEnv(w.out, {"LISTTABLE=LOBTAB"}), {szAsync});
    env.push_back(w.aliases);
    std::string cmd = "ulimit -f 1024; exec '" + ulxPath() + "' scott/tiger@src unload";
    tRun r = runUlx({"-c", cmd}, w.s.dir, env, {}, "/bin/sh");
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
    EXPECT_EQ(joined(names(w.out)), "") << "no file under a final name, no temporary left";
  }
}

// Ctrl-C while a LOB value is read: the read is broken, the run ends as
// interrupted (130), and no data or control file takes its name, nor the
// value file begun, nor those written before it (or any other: a
// temporary neither). With the unit's one reader, row 2's empty values
// have their files (no read) before row 3's first value is held; with two
// readers on their own threads the second value of VLOB is written while
// the first is held.
TEST(UnloadLob, CtrlCDuringALobReadEndsWith130) {
  struct tCase {
    const char* szName;
    std::vector<std::string> vEnv;
  };
  const tCase cases[] = {
      {"one reader", {"LISTTABLE=LOBTAB"}},
      {"two readers on their own threads", {"LISTTABLE=VLOB", "NUM_ASYNCLOBS=2"}},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) { addSmallValueTables(fx, bRows); });
  const tKeptWorld built(w);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    auto [r, bHeld, bSent] = w.unloadInterruptedAtLobRead(unloadEnv(w.out, c.vEnv));
    EXPECT_TRUE(bHeld) << "the unload reached a LOB read";
    ASSERT_TRUE(bSent);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    EXPECT_EQ(joined(names(w.out)), "") << "no file under a final name, no temporary left";
  }
}

// Value files take the mode of the data files: the user's umask, not a
// mode of their own, so that the database server's account can read the
// LONG values named as BFILEs (LONGTRANSIT 2) as it reads the data files.
TEST(UnloadLob, ValueFilesFollowTheUmaskLikeTheDataFiles) {
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) { addSmallValueTables(fx, bRows); });
  for (const char* szUmask : {"022", "002"}) {
    SCOPED_TRACE(szUmask);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    std::vector<std::string> env =
        unloadEnv(w.out, {"LISTTABLE=VLOB,VLONG", "LONGTRANSIT=2", "DIRALIAS=LONG_DIR", w.aliases});
    tRun r = runUlx({"-c", std::string("umask ") + szUmask + "; exec '" + ulxPath() + "' scott/tiger@src unload"},
                    w.s.dir, env, {}, "/bin/sh");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const fs::perms want = fs::perms(0666 & ~std::stoi(szUmask, nullptr, 8));
    for (const char* szFile : {"VLOB.dat", "VLOB_R0000000001_C0002.clb", "VLOB_R0000000001_C0003.blb",
                               "VLONG_R0000000001_C0002.bfl"}) {
      ASSERT_TRUE(fs::exists(w.out / szFile)) << szFile << ": " << joined(names(w.out));
      EXPECT_EQ(fs::status(w.out / szFile).permissions() & fs::perms::all, want) << szFile;
    }
  }
}

}  // namespace

// ---- Merged LOB files (MERGE_LOBS_INTO_SDF): the values of each CLOB and
// BLOB column one after another in one file of the column, each after its
// length, read back by the loader through the control file's LOBFILE
// (CONSTANT ...) fields.
namespace {

using qmtest::tLobFileValue;

const char kMergedMax[] = "MAXLONGSIZE=16000000";

// The values of a merged file as the loader reads them.
std::vector<tLobFileValue> MergedValues(const fs::path& p, bool bText, bool bBom) {
  std::vector<tLobFileValue> v;
  EXPECT_TRUE(qmtest::bParseLobFile(readFile(p), bText, bBom, &v)) << p;
  return v;
}

// Each value of a merged file against what the column holds, row by row.
void ExpectMerged(const std::vector<tLobFileValue>& got, const std::vector<std::string>& want, bool bText) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].iLen, bText ? want[i].size() / 2 : want[i].size()) << "row " << i + 1;
    EXPECT_TRUE(SameBytes(got[i].sData, want[i])) << "row " << i + 1;
  }
}

// Every layout of the records puts the values of the LOB table into one
// file per CLOB and BLOB column (NULL and empty values with length 0, text
// in UTF-16), names no value file, and loads back every byte.
TEST(UnloadMergedLob, MergedLobFilesRoundTripThroughTheLoader) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szClob;
    const char* szBlob;
    bool bBom;
  } cases[] = {
      {"variable format, a row per array", {}, "clb", "blb", true},
      {"variable format, arrays of three rows", {"BIND_SIZE=16M", "BULK_SIZE=3"}, "clb", "blb", true},
      {"fixed format", {"LISTFIXED=LOBTAB"}, "clb", "blb", true},
      {"without byte-order marks", {"NOBYTEORDERMARK=1"}, "clb", "blb", false},
      {"own extensions", {"EXTNAMECLOB=txt", "EXTNAMEBLOB=bin"}, "txt", "bin", true},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  const tKeptWorld built(w);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    std::vector<std::string> env =
        withEnv(withEnv(unloadEnv(w.out, {"LISTTABLE=LOBTAB", "MERGE_LOBS_INTO_SDF=1"}), {kMergedMax}), c.vEnv);
    tRun r = w.unload(env);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string sClob2 = std::string("LOBTAB_C0002.") + c.szClob, sClob4 = std::string("LOBTAB_C0004.") + c.szClob,
                      sBlob5 = std::string("LOBTAB_C0005.") + c.szBlob;
    std::vector<std::string> vWant = {"LOBTAB.ctl", "LOBTAB.dat", sClob2, sClob4, sBlob5};
    std::sort(vWant.begin(), vWant.end());
    EXPECT_EQ(joined(names(w.out)), joined(vWant)) << "one file per CLOB and BLOB column, no value files";
    const std::vector<std::string> vText = {"", "", Utf16Be("x"), Utf16Be(kMultibyte), Utf16Be(w.v.sBig)};
    const std::vector<std::string> vNText = {"", "", Utf16Be("y"), Utf16Be(kMultibyte), Utf16Be(w.v.sBig)};
    ExpectMerged(MergedValues(w.out / sClob2, true, c.bBom), vText, true);
    ExpectMerged(MergedValues(w.out / sClob4, true, c.bBom), vNText, true);
    ExpectMerged(MergedValues(w.out / sBlob5, false, false),
                 {"", "", std::string(1, '\0'), AllBytes(), w.v.sBigBlob}, false);
    std::string dat = readFile(w.out / "LOBTAB.dat");
    EXPECT_EQ(qmtest::occurrences(dat, "NONE"), 3u) << "the three NULL LOBs of row 1\n" << dat;
    EXPECT_EQ(qmtest::occurrences(dat, "have"), 12u) << dat;
    std::string ctl = readFile(w.out / "LOBTAB.ctl");
    const char* szMark = c.bBom ? "CHECK" : "NOCHECK";
    EXPECT_TRUE(contains(ctl, "LOBFILE (CONSTANT '" + sClob2 + "' CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK " +
                                  szMark + ") VARCHARC(10, 16000000) NULLIF C_CLOB_LOB = 'NONE'"))
        << ctl;
    EXPECT_TRUE(contains(ctl, "LOBFILE (CONSTANT '" + sClob4 + "' CHARACTERSET AL16UTF16 BYTEORDER BIG BYTEORDERMARK " +
                                  szMark + ") VARCHARC(10, 16000000) NULLIF C_NCLOB_LOB = 'NONE'"))
        << ctl;
    EXPECT_TRUE(contains(ctl, "LOBFILE (CONSTANT '" + sBlob5 + "') LONG VARRAW(16000000) NULLIF C_BLOB_LOB = 'NONE'"))
        << ctl;
    EXPECT_TRUE(contains(ctl, "BFILE (C_BF_DRN, C_BF_FLN)")) << ctl;
    w.loadAndCompare({"LOBTAB"});
  }
}

// A partitioned LOB table whose pieces share one data file shares its
// merged files too: each piece's records and their values go in together,
// so the values stand in the order of the records, also across the
// numbered data files of FILESIZE, and every value loads back.
TEST(UnloadMergedLob, PiecesOfASharedDataFileShareItsMergedFiles) {
  struct {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szFirstData;
  } cases[] = {
      {"one data file", {}, "PLOB.dat"},
      {"numbered data files", {"FILESIZE=256"}, "PLOB_000001.dat"},
      {"arrays of four rows", {"BIND_SIZE=16M", "BULK_SIZE=4", "MIN_BULK_SIZE=4"}, "PLOB.dat"},
  };
  // One world serves every case, put back as built before each.
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) { addPartLobTable(fx, bRows, 40, 97, 31); });
  const tKeptWorld built(w);
  for (auto& c : cases) {
    SCOPED_TRACE(c.szName);
    built.restore();
    std::vector<std::string> env = withEnv(
        unloadEnv(w.out, {"LISTTABLE=PLOB", "PARTITIONING=0", "PARALLELISM=3", "MERGE_LOBS_INTO_SDF=1"}), {kMergedMax});
    tRun r = w.unload(withEnv(env, c.vEnv));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> v = names(w.out);
    EXPECT_TRUE(std::count(v.begin(), v.end(), "PLOB_C0002.clb") == 1 && std::count(v.begin(), v.end(), "PLOB_C0003.blb") == 1)
        << joined(v);
    EXPECT_TRUE(std::count(v.begin(), v.end(), c.szFirstData) == 1) << joined(v);
    for (const std::string& n : v) {
      EXPECT_EQ(n.find("_R0"), std::string::npos) << n;
      EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    }
    EXPECT_EQ(MergedValues(w.out / "PLOB_C0002.clb", true, true).size(), 40u);
    EXPECT_EQ(MergedValues(w.out / "PLOB_C0003.blb", false, false).size(), 40u);
    w.loadAndCompare({"PLOB"});
  }
}

// Merged files need one data file per table: a table with LOB columns whose
// pieces write data files of their own is refused with 8 and nothing of it
// takes a name; without LOB columns such a table is unloaded.
TEST(UnloadMergedLob, MergedLobsWithPiecesOfTheirOwnFilesAreRefused) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) {
    addPartLobTable(fx, bRows, 20, 97, 31);
    auto& t = fx.table("SCOTT", "PNOLOB")
                  .column("ID", "NUMBER(10)", false)
                  .column("TXT", "VARCHAR2(10)")
                  .partitionBy("RANGE", {"ID"})
                  .partition("P1", "5")
                  .partition("PMAX", "MAXVALUE");
    if (bRows) t.rows({{1LL, "a"}, {7LL, "b"}});
  });
  for (const char* szPart : {"PARTITIONING=1", "PARTITIONING=3"}) {
    SCOPED_TRACE(szPart);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PLOB", szPart, "PARALLELISM=2", "MERGE_LOBS_INTO_SDF=1"}));
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Error - 環境変数 MERGE_LOBS_INTO_SDF へ値を指定して、 LOB を含むパーティション表やヒープ表の並列アンロードを行う場合は、"
                                "単一ファイル出力（環境変数 PARTITIONING=0）を指定してください。"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "rcPreRepeatCreateMergeLobs()")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。"));
    EXPECT_EQ(joined(names(w.out)), "") << "nothing of the table under a name";
  }
  fs::remove_all(w.out);
  fs::create_directories(w.out);
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=PNOLOB", "PARTITIONING=1", "MERGE_LOBS_INTO_SDF=1"}));
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  w.loadAndCompare({"PNOLOB"});
}

// The control file declares each merged value at most MAXLONGSIZE long: a
// longer value could not be loaded back, so it fails the unit (8, the
// table, column and row named) and no file of the table takes its name.
TEST(UnloadMergedLob, AMergedValueLongerThanMaxLongSizeFailsTheUnit) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=LOBTAB", "MERGE_LOBS_INTO_SDF=1", "MAXLONGSIZE=100000"}));
  EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "表 LOBTAB 列 C_CLOB 行 5 の LOB 値は MAXLONGSIZE (100,000) より長いため")) << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。"));
  EXPECT_EQ(joined(names(w.out)), "");
}

// Ctrl-C during a merged unload: the run ends as interrupted (130) and no
// file of the table stays, under its final name or a temporary one: while
// the first array of values is read into the merged files, before a whole
// table's statement runs, and while the last piece of a table sharing one
// data file waits for its statement (it waited for a free worker, so an
// earlier piece has written its records and their values into the shared
// merged files).
TEST(UnloadMergedLob, CtrlCDuringAMergedUnloadLeavesNoFile) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) { addPartLobTable(fx, bRows, 20, 97, 31); });
  struct tCase {
    const char* szName;
    std::vector<std::string> vEnv;
    const char* szStmt;  // the statement held, or null: the first LOB read
    const char* szOpen;  // the trace's line of the data file's open holds it, or null
  };
  const tCase cases[] = {
      {"while the values are read", {"LISTTABLE=LOBTAB"}, nullptr, "/LOBTAB.dat"},
      {"before the statement runs", {"LISTTABLE=LOBTAB"}, "from scott.lobtab t1", nullptr},
      {"the last piece of a shared data file", {"LISTTABLE=PLOB", "PARTITIONING=0", "PARALLELISM=2"}, "(pmax)",
       "Open:PLOB"},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.szName);
    fs::remove_all(w.out);
    fs::create_directories(w.out);
    fs::remove(w.s.dir / "trace.log");
    std::vector<std::string> vEnv = withEnv(unloadEnv(w.out, {"MERGE_LOBS_INTO_SDF=1", kMergedMax}), c.vEnv);
    auto [r, bHeld, bSent] =
        c.szStmt != nullptr ? w.unloadInterruptedAtGate(vEnv, c.szStmt) : w.unloadInterruptedAtLobRead(vEnv);
    ASSERT_TRUE(bHeld) << "the run reached its gate\n" << r.out << r.err;
    ASSERT_TRUE(bSent);
    EXPECT_EQ(r.exitCode, 130) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "要求により中断しました。")) << r.out;
    EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
    if (c.szOpen != nullptr) {
      // The data file was open, and so were the merged files.
      const std::string sTrace = readFile(w.s.dir / "trace.log");
      bool bOpened = false;
      for (size_t b = 0, e; !bOpened && (e = sTrace.find('\n', b)) != std::string::npos; b = e + 1) {
        const std::string sLine = sTrace.substr(b, e - b);
        bOpened = contains(sLine, "Open") && contains(sLine, c.szOpen);
      }
      EXPECT_TRUE(bOpened) << sTrace;
    }
    EXPECT_EQ(joined(names(w.out)), "") << "no final name, no temporary left";
  }
}

// The merged files are read with the client library's array read of LOBs:
// a library without it (the stand-in built as a release 9.2 client) is
// refused with 8 and its message before any unit starts, and nothing is
// written; the same library unloads the table into value files.
TEST(UnloadMergedLob, MergedLobsWithoutTheClientsArrayReadAreRefused) {
  tLobWorld w;
  w.buildWith([](ocifx::Fixture&, bool) {});
  const std::string szOldClient = std::string("LD_LIBRARY_PATH=") + ULX_STANDIN_V9_DIR;
  tRun r = w.unload(unloadEnv(w.out, {"LISTTABLE=LOBTAB", "MERGE_LOBS_INTO_SDF=1", kMergedMax, szOldClient}));
  EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "Error - 環境変数 MERGE_LOBS_INTO_SDF へ値が設定されましたが、OCI が未対応です。"
                              "この機能を使うには 10g Release 2 以上が必要です。"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "正常終了しました。")) << r.out;
  EXPECT_EQ(joined(names(w.out)), "");
  tRun own = w.unload(unloadEnv(w.out, {"LISTTABLE=LOBTAB", szOldClient}));
  ASSERT_EQ(own.exitCode, 0) << own.out << own.err;
  EXPECT_TRUE(fs::exists(w.out / ValueFile(w, 4, 2, "clb"))) << joined(names(w.out));
}

// The faults of the sweeps and the codes their runs end with: a failed
// write or sync is a failed write (7), a failed rename 19.
const tSweptFault kFileFaults[] = {{"write", ENOSPC, 7}, {"sync", EIO, 7}, {"rename", EACCES, 19}};

// A small LOB table for the fault sweeps: few writes of every kind.
void addSmallLobTable(ocifx::Fixture& fx, bool bRows) {
  auto& t = fx.table("SCOTT", "SLOB").column("ID", "NUMBER(10)", false).column("C_CLOB", "CLOB").column("C_BLOB", "BLOB");
  if (bRows) t.rows({{1LL, "one", Bytes{AllBytes()}}, {2LL, nullptr, nullptr}, {3LL, kMultibyte, Bytes{"3"}}});
}

// A write, sync or rename that fails at each point of a merged unload in
// turn (the file-fault seam), for a whole table and for pieces sharing one
// data file: every run that reaches its point ends with the code of that
// operation and leaves no file under a final name and no temporary; the
// merged files are never left without their data and control files.
TEST(UnloadMergedLob, AFailureAtEachWriteOfAMergedUnloadLeavesNoFile) {
  struct tShape {
    const char* szName;
    const char* szTable;
    std::vector<std::string> vEnv;
  };
  const tShape kShapes[] = {
      {"whole table", "SLOB", {}},
      {"pieces sharing a data file", "PLOB", {"PARTITIONING=0", "PARALLELISM=2"}},
  };
  tLobWorld w;
  w.buildWith([](ocifx::Fixture& fx, bool bRows) {
    addSmallLobTable(fx, bRows);
    addPartLobTable(fx, bRows, 8, 97, 31);
  });
  for (const tShape& sh : kShapes) {
    SCOPED_TRACE(sh.szName);
    const std::string sTable = sh.szTable;
    tOutputSweep sw(w.out, [&](const std::string& szFault) {
      std::vector<std::string> vEnv = {"LISTTABLE=" + sTable, "MERGE_LOBS_INTO_SDF=1", szFault};
      vEnv.insert(vEnv.end(), sh.vEnv.begin(), sh.vEnv.end());
      return w.unload(unloadEnv(w.out, vEnv));
    });
    ASSERT_TRUE(sw.clean.count(sTable + "_C0002.clb") && sw.clean.count(sTable + ".ctl")) << joined(names(w.out));
    sw.bNothing = true;
    for (const tSweptFault& f : kFileFaults) {
      int n = sw.sweep(f, 60);
      if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
      EXPECT_GE(n, 3) << "the points of the merged files are reached too: " << f.szKind;
    }
  }
}

// A write, sync or rename that fails at each point of an unload that writes
// a file per value, in turn (the file-fault seam): the CLOB, BLOB and LONG
// values of a whole table, read on the unit's thread; a table split by ROWID
// into two ranges that share one data file or write their own, its values
// read by two readers on their own threads. Every run that reaches its
// point ends with the code of that operation, never as a success, and
// leaves under final names only files of a clean run, byte for byte, and no
// temporary: the value files go with the data and control files of their
// unit (the pieces sharing a data file, with the table).
TEST(UnloadLob, AFailureAtEachWriteOfValueFilesLeavesOnlyWholeFiles) {
  struct tShape {
    const char* szName;
    std::vector<std::string> vEnv;
    size_t iValueFiles;       // value files of a clean run
    const char* szDataFile;   // a data file of a clean run
    bool bShared;             // two pieces share one data file (the trace's lines of its opens)
    bool bThreads;            // values read by readers on their own threads
  };
  const std::vector<std::string> kRowid = {"LISTTABLE=HLOB", "ROWID_SPLIT_MIN_SIZE=1", "ROWID_SPLIT_NUM_PARTS=2",
                                           "PARALLELISM=2", "NUM_ASYNCLOBS=2"};
  const tShape kShapes[] = {
      {"a whole table", {"LISTTABLE=VALL", "LONGTRANSIT=1"}, 3, "VALL.dat", false, false},
      {"ROWID ranges sharing a data file", withEnv(kRowid, {"PARTITIONING=0"}), 2, "HLOB.dat", true, true},
      {"ROWID ranges with data files of their own", withEnv(kRowid, {"PARTITIONING=2"}), 2, "HLOB_02.dat", false, true},
  };
  tUnloadWorld w;
  w.build([](ocifx::Fixture& fx, bool bRows) {
    addOneValueTable(fx, bRows);
    addRowidLobTable(fx, bRows);
  });
  for (const tShape& sh : kShapes) {
    SCOPED_TRACE(sh.szName);
    tOutputSweep sw(w.out, [&](const std::string& szFault) { return w.unload(unloadEnv(w.out, withEnv(sh.vEnv, {szFault}))); });
    size_t iValues = 0;
    for (auto& e : sw.clean) iValues += e.first.find("_R0") != std::string::npos;
    ASSERT_EQ(iValues, sh.iValueFiles) << joined(names(w.out));
    ASSERT_TRUE(sw.clean.count(sh.szDataFile)) << joined(names(w.out));
    ASSERT_EQ(qmtest::occurrences(readFile(w.s.dir / "trace.log"), "Open:HLOB"), sh.bShared ? 2u : 0u);
    // The values of pieces sharing a data file take its row numbers, which
    // follow the order in which the pieces write.
    sw.bSameNames = !sh.bShared;
    for (const tSweptFault& f : kFileFaults) {
      // The files the failed runs name: a failed rename names the final
      // name, a failed write or sync the temporary ("_ulx_<pid>_<n>.tmp",
      // numbered in the order the files open). Each point fails a file of
      // its own, so every file of the clean run is failed at: the one
      // table's data, control, CLOB, BLOB and LONG value files, as the
      // table per kind of value did before.
      std::set<std::string> failed;
      int n = sw.sweep(f, 60, [&](int, const tRun& r, bool bReached) {
        if (!bReached) return;
        const std::string szDir = w.out.string() + "/";
        std::string sTemp, sFinal;
        for (size_t b = 0; (b = r.out.find(szDir, b)) != std::string::npos;) {
          b += szDir.size();
          const size_t e = r.out.find_first_of(" \r\n", b);
          const std::string sName = r.out.substr(b, e == std::string::npos ? std::string::npos : e - b);
          (sName.compare(0, 5, "_ulx_") == 0 ? sTemp : sFinal) = sName;
        }
        if (!sFinal.empty()) {
          failed.insert(sFinal);
        } else if (!sTemp.empty()) {
          failed.insert("#" + sTemp.substr(sTemp.rfind('_') + 1));
        }
      });
      if (n < 0) GTEST_SKIP() << "this build has no file-fault seam";
      // Every file is written and named; only data and control files are
      // synced (a value file's writes bypass the page cache).
      const size_t iFiles = f.szKind == "sync" ? sw.clean.size() - iValues : sw.clean.size();
      EXPECT_GE(static_cast<size_t>(n), iFiles) << f.szKind;
      // One thread opens and names the files in the same order in every
      // run; the readers of ranges do in any order.
      if (!sh.bThreads) {
        EXPECT_EQ(failed.size(), iFiles) << f.szKind << " " << joined(std::vector<std::string>(failed.begin(), failed.end()));
      }
    }
  }
}

}  // namespace
