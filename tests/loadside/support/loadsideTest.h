// Helpers of the load-side programs' tests: a scratch directory holding
// stand-in databases under aliases, runs of sqlldr and sqlplus (the build's
// bin/ first on PATH) in that directory, and the rows of a table read back
// through the stand-in client library or straight from the database file.
//
// Not thread-safe: a test uses its World from one thread.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ociserver/fxFixture.h"
#include "qmProcTest.h"

namespace ldtest {

namespace fs = std::filesystem;
using qmtest::contains;
using qmtest::tRun;
using Rows = std::vector<std::vector<std::optional<std::string>>>;

class World {
 public:
  World();
  const fs::path& dir() const { return s_.dir; }
  fs::path operator/(const std::string& name) const { return s_.dir / name; }

  // Builds fx as the database named alias (replacing an older one).
  void database(const std::string& alias, const ocifx::Fixture& fx);
  // Runs bin/<program> with args in the directory; env entries
  // ("NAME=value") are added to the programs' environment.
  tRun run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& env = {}) const;
  // Runs a shell command line in the directory with the same environment
  // (for programs that read their standard input).
  tRun shell(const std::string& command, const std::vector<std::string>& env = {}) const;

  // A query's rows through the stand-in, as SCOTT/tiger@alias (values as
  // text, NULL as nullopt).
  Rows query(const std::string& alias, const std::string& sql) const;
  // A query's rows straight from the database file (values through
  // SQLite's quote(), so types show: 12, 12.5, 'text', X'00FF', NULL).
  Rows raw(const std::string& alias, const std::string& sql) const;

  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& bytes) const;
  bool exists(const std::string& name) const { return fs::exists(s_.dir / name); }

 private:
  std::vector<std::string> env(const std::vector<std::string>& extra) const;
  qmtest::tScratch s_{"loadside"};
  std::map<std::string, std::string> aliases_;
};

// Users SCOTT/tiger and the table SCOTT.LOADME (ID NUMBER(6) NOT NULL,
// NAME VARCHAR2(40), CODE CHAR(5), AMOUNT NUMBER(10,2), HIRED DATE, NOTE
// VARCHAR2(200), primary key ID) with the rows given.
ocifx::Fixture loadmeFixture(const std::vector<ocifx::Row>& rows);

// Rows as one text each ("1|a|NULL"), for messages that show a difference.
std::string show(const Rows& rows);

// UTF-8 text as UTF-16 big-endian bytes.
std::string utf16be(const std::string& utf8);

}  // namespace ldtest
