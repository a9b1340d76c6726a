// The lineitem-like table of the whole-program benches (bench_unload,
// bench_loadSide): 16 columns of integers, NUMBER(15,2), dates, CHAR(1) and
// VARCHAR2, n rows from a fixed sequence, written straight through SQLite
// into a stand-in database of user SCOTT with the work-table objects; or
// several such tables of the same rows (bench_unloadParallel).
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "ociserver/fxWorkTab.h"

namespace benchlineitem {

// The database with the tables named (each of the lineitem columns and the
// same n rows) filled straight through SQLite.
inline std::string sMakeDatabaseTables(const std::filesystem::path& dir, long n,
                                       const std::vector<std::string>& tables) {
  std::string db = (dir / "bench.sqlite").string();
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  ocifx::addWorkTabObjects(fx);
  for (const std::string& t : tables) {
    fx.table("SCOTT", t)
        .column("L_ORDERKEY", "NUMBER(10)", false)
        .column("L_PARTKEY", "NUMBER(10)")
        .column("L_SUPPKEY", "NUMBER(10)")
        .column("L_LINENUMBER", "NUMBER(2)")
        .column("L_QUANTITY", "NUMBER(15,2)")
        .column("L_EXTENDEDPRICE", "NUMBER(15,2)")
        .column("L_DISCOUNT", "NUMBER(15,2)")
        .column("L_TAX", "NUMBER(15,2)")
        .column("L_RETURNFLAG", "CHAR(1)")
        .column("L_LINESTATUS", "CHAR(1)")
        .column("L_SHIPDATE", "DATE")
        .column("L_COMMITDATE", "DATE")
        .column("L_RECEIPTDATE", "DATE")
        .column("L_SHIPINSTRUCT", "VARCHAR2(25)")
        .column("L_SHIPMODE", "VARCHAR2(10)")
        .column("L_COMMENT", "VARCHAR2(44)")
        .attrs({{"NUM_ROWS", static_cast<long long>(n)}, {"AVG_ROW_LEN", 150LL}});
    // The rows' blocks (256 rows to a block) in extents of unequal sizes, for
    // the ROWID ranges of bench_unload.
    fx.segmentAttrs("SCOTT", t, {{"BLOCKS", static_cast<long long>(n / 256 + 1)}, {"EXTENTS", 37LL}});
  }
  fx.build(db);
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_exec(h, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  for (const std::string& t : tables) {
    sqlite3_stmt* st = nullptr;
    const std::string ins = "INSERT INTO " + t + " VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)";
    sqlite3_prepare_v2(h, ins.c_str(), -1, &st, nullptr);
    static const char* kModes[] = {"AIR", "MAIL", "SHIP", "TRUCK", "RAIL", "FOB", "REG AIR"};
    static const char* kInstr[] = {"DELIVER IN PERSON", "COLLECT COD", "NONE", "TAKE BACK RETURN"};
    char d1[24], d2[24], d3[24], c[64];
    for (long i = 1; i <= n; i++) {
      snprintf(d1, sizeof d1, "199%ld-%02ld-%02ld 00:00:00", i % 8, i % 12 + 1, i % 28 + 1);
      snprintf(d2, sizeof d2, "199%ld-%02ld-%02ld 00:00:00", (i + 1) % 8, (i * 3) % 12 + 1, (i * 5) % 28 + 1);
      snprintf(d3, sizeof d3, "199%ld-%02ld-%02ld 00:00:00", (i + 2) % 8, (i * 7) % 12 + 1, (i * 11) % 28 + 1);
      snprintf(c, sizeof c, "carefully final deposits %ld detect slyly", i * 13 % 100003);
      sqlite3_bind_int64(st, 1, i);
      sqlite3_bind_int64(st, 2, i * 7 % 200000 + 1);
      sqlite3_bind_int64(st, 3, i * 11 % 10000 + 1);
      sqlite3_bind_int64(st, 4, i % 7 + 1);
      sqlite3_bind_double(st, 5, (double)(i % 50 + 1));
      sqlite3_bind_double(st, 6, (double)(i % 100000) + 0.25);
      sqlite3_bind_double(st, 7, (double)(i % 11) / 100);
      sqlite3_bind_double(st, 8, (double)(i % 9) / 100);
      sqlite3_bind_text(st, 9, i % 3 == 0 ? "R" : "N", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 10, i % 2 == 0 ? "O" : "F", -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 11, d1, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 12, d2, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 13, d3, -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 14, kInstr[i % 4], -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 15, kModes[i % 7], -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 16, c, -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(h);
  return db;
}

// The database with LINEITEM alone.
inline std::string sMakeDatabase(const std::filesystem::path& dir, long n) {
  return sMakeDatabaseTables(dir, n, {"LINEITEM"});
}

}  // namespace benchlineitem
