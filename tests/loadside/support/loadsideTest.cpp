// Helpers of the load-side programs' tests (see loadsideTest.h).
#include "loadsideTest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

#include "ociserver/tools/toolDb.h"

namespace ldtest {

World::World() {
  // the test process reads its databases through the stand-in as well
  setenv("OCISERVER_ALIASES", (s_.dir / "aliases").c_str(), 1);
}

void World::database(const std::string& alias, const ocifx::Fixture& fx) {
  std::string path = (s_.dir / (alias + ".sqlite")).string();
  fx.build(path);
  aliases_[alias] = path;
  ocifx::writeAliasFile((s_.dir / "aliases").string(), aliases_);
}

std::vector<std::string> World::env(const std::vector<std::string>& extra) const {
  const char* path = getenv("PATH");
  std::vector<std::string> e = {
      std::string("PATH=") + LOADSIDE_BIN_DIR + ":" + (path ? path : "/usr/bin:/bin"),
      std::string("LD_LIBRARY_PATH=") + LOADSIDE_STANDIN_DIR,
      "OCISERVER_ALIASES=" + (s_.dir / "aliases").string(),
      "LANG=C.UTF-8",
  };
  e.insert(e.end(), extra.begin(), extra.end());
  return e;
}

tRun World::run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extra) const {
  std::vector<std::string> argv = {std::string(LOADSIDE_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  return qmtest::runProgram(argv, s_.dir, env(extra));
}

tRun World::shell(const std::string& command, const std::vector<std::string>& extra) const {
  return qmtest::runProgram({"/bin/sh", "-c", command}, s_.dir, env(extra));
}

Rows World::query(const std::string& alias, const std::string& sql) const {
  sqltool::Db db;
  sqltool::ConnectSpec cs;
  std::string why;
  Rows rows;
  if (!sqltool::bParseConnect("scott/tiger@" + alias, cs, why)) {
    ADD_FAILURE() << why;
    return rows;
  }
  sqltool::OraErr e;
  if (!db.connect(cs, e)) {
    ADD_FAILURE() << "connect to " << alias << ": " << e.text;
    return rows;
  }
  std::vector<sqltool::ColInfo> cols;
  if (!db.query(sql, cols, rows, e)) ADD_FAILURE() << sql << ": " << e.text;
  return rows;
}

Rows World::raw(const std::string& alias, const std::string& sql) const {
  Rows rows;
  auto it = aliases_.find(alias);
  if (it == aliases_.end()) {
    ADD_FAILURE() << "no database " << alias;
    return rows;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(it->second.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << it->second;
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::optional<std::string>> r;
      for (int c = 0; c < sqlite3_column_count(st); c++) {
        const unsigned char* t = sqlite3_column_text(st, c);
        if (t) r.emplace_back(std::string((const char*)t, sqlite3_column_bytes(st, c)));
        else r.emplace_back(std::nullopt);
      }
      rows.push_back(std::move(r));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

std::string World::read(const std::string& name) const { return qmtest::readFile(s_.dir / name); }

void World::write(const std::string& name, const std::string& bytes) const { qmtest::writeFile(s_.dir / name, bytes); }

ocifx::Fixture loadmeFixture(const std::vector<ocifx::Row>& rows) {
  ocifx::Fixture fx;
  fx.user("SCOTT", "tiger");
  fx.table("SCOTT", "LOADME")
      .column("ID", "NUMBER(6)", false)
      .column("NAME", "VARCHAR2(40)")
      .column("CODE", "CHAR(5)")
      .column("AMOUNT", "NUMBER(10,2)")
      .column("HIRED", "DATE")
      .column("NOTE", "VARCHAR2(200)")
      .primaryKey("PK_LOADME", {"ID"})
      .rows(rows);
  return fx;
}

std::string show(const Rows& rows) {
  std::string out;
  for (const auto& r : rows) {
    std::string line;
    for (size_t i = 0; i < r.size(); i++) line += (i ? "|" : "") + (r[i] ? *r[i] : std::string("NULL"));
    out += line + "\n";
  }
  return out;
}

std::string utf16be(const std::string& s) {
  std::string out;
  auto unit = [&](unsigned u) {
    out += (char)(u >> 8);
    out += (char)(u & 0xFF);
  };
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    unsigned cp;
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < len; k++) cp = cp << 6 | ((unsigned char)s[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace ldtest
