// Smaller worlds for the end-to-end unload and load tests (the load road,
// the dependency scripts, the hostile round trip): the demo source with a
// few rows of each order-entry table, and a built world's databases kept
// aside so that each case of a test starts from them afresh instead of
// building them again. Test-only helpers; single-threaded.
#pragma once
#include <string>

#include "unloadWorld.h"

namespace unloadworld {

// Leaves a few rows in the order-entry tables of the demo source db: 30
// orders with their items and customers, 30 audit entries, 10 LONG notes,
// 30 sales and a sale of each year (each partition keeps rows). Every kind
// of value the full tables hold stays (NULLs every 5th or 7th row, LONG
// values with line ends), and the rows left still satisfy every foreign
// key. The dictionary (row counts, segments) still describes the full
// tables, so an unload plans the same units as with every row.
inline void keepFewDemoRows(const fs::path& db) {
  exec(db,
       "PRAGMA foreign_keys=OFF;"
       "delete from ORDER_ITEMS where ORDER_ID > 30;"
       "delete from ORDERS where ORDER_ID > 30;"
       "delete from CUSTOMERS where CUST_ID > 30 and CUST_ID not in (select CUST_ID from ORDERS);"
       "delete from AUDIT_LOG where LOG_ID > 30;"
       "delete from PRODUCT_NOTES where PROD_ID > 40;"
       "delete from SALES where SALE_ID > 30 and SALE_ID not in "
       "(select min(SALE_ID) from SALES group by substr(SOLD, 1, 4));");
}

// The source and target databases of a built world, copied aside once;
// restore() puts them back and empties the output directory, so the next
// case sees the world as it was built. The databases keep a write-ahead
// log: it is folded into the file before the copy, and a copy put back
// has none beside it. No process may have them open meanwhile.
struct tKeptWorld {
  explicit tKeptWorld(const tUnloadWorld& w) : w_(w) {
    for (const char* db : {"src", "dst"}) {
      exec(file(db), "PRAGMA wal_checkpoint(TRUNCATE);");
      fs::copy_file(file(db), kept(db), fs::copy_options::overwrite_existing);
    }
  }
  void restore() const {
    for (const char* db : {"src", "dst"}) {
      for (const char* szSide : {"-wal", "-shm"}) fs::remove(file(db).string() + szSide);
      fs::copy_file(kept(db), file(db), fs::copy_options::overwrite_existing);
    }
    fs::remove_all(w_.out);
    fs::create_directories(w_.out);
  }

 private:
  fs::path file(const std::string& db) const { return w_.s.dir / (db + ".sqlite"); }
  fs::path kept(const std::string& db) const { return w_.s.dir / (db + ".kept.sqlite"); }
  const tUnloadWorld& w_;
};

}  // namespace unloadworld
