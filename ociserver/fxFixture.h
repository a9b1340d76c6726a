/*
** The fixture builder of the stand-in client library: one description of a
** schema (users, tables with their columns, keys, foreign keys, checks,
** indexes, partitions, LOB and LONG columns, rows; views, sequences,
** synonyms, stored code, grants, directories ...) becomes one SQLite
** database file in which the user tables and the data-dictionary tables
** (ALL_TABLES, ALL_TAB_COLUMNS, ALL_CONSTRAINTS, ... with their USER_ and DBA_
** views) agree, plus the stand-in's own tables: users and passwords
** (OS$USERS), settings (OS$SETTINGS: banner, db_charset_id, external_user),
** system privileges (OS$SYS_PRIVS, seen as SESSION_PRIVS) and scripted
** results (OS$SCRIPTED).
**
** Used by the tests of every subsystem and by ocifixture-make. Not thread-
** safe (build a description on one thread); build() may run anywhere.
**
**   ocifx::Fixture fx;
**   fx.user("SCOTT", "tiger");
**   fx.table("SCOTT", "DEPT")
**       .column("DEPTNO", "NUMBER(2)", false)
**       .column("DNAME", "VARCHAR2(14)")
**       .primaryKey("PK_DEPT", {"DEPTNO"})
**       .row({10, "ACCOUNTING"});
**   fx.build("/tmp/x/db.sqlite");
*/
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ocifx {

struct Bytes {
  std::string b;
};
// A value of a row or a dictionary column: null, integer, real, text, raw.
using V = std::variant<std::nullptr_t, long long, double, std::string, Bytes>;
using Row = std::vector<V>;
using Attrs = std::vector<std::pair<std::string, V>>;

// A DATE value in the stand-in's stored form.
V date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
// A TIMESTAMP value with fractional digits (nanos, shown with fprec digits).
V timestamp(int y, int mo, int d, int h, int mi, int s, long nanos, int fprec = 6);
// A BFILE value: directory alias and file name.
V bfile(const std::string& dir, const std::string& file);

struct Column {
  std::string name, type;
  bool nullable = true;
  std::string defaultText;  // DATA_DEFAULT as the dictionary shows it
  std::string comment;
};

struct Constraint {
  std::string name;
  char type = 'P';  // P primary, U unique, R foreign, C check
  std::vector<std::string> columns;
  std::string refOwner, refTable;
  std::vector<std::string> refColumns;
  std::string deleteRule = "NO ACTION";
  std::string condition;
  bool enabled = true;
  bool generatedName = false;
  Attrs attrs;  // other ALL_CONSTRAINTS columns
};

struct Index {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;  // a column name, or an expression
  std::vector<bool> descending;
  Attrs attrs;  // other ALL_INDEXES columns
};

struct Partition {
  std::string name, highValue, tablespace = "USERS";
  std::vector<Partition> subpartitions;
};

class Table {
 public:
  Table(std::string owner, std::string name) : owner_(std::move(owner)), name_(std::move(name)) {}
  Table& column(const std::string& name, const std::string& type, bool nullable = true,
                const std::string& defaultText = "");
  Table& primaryKey(const std::string& name, std::vector<std::string> cols);
  Table& unique(const std::string& name, std::vector<std::string> cols);
  // A foreign key to the primary (or unique) key of refTable (same owner
  // unless refOwner is given).
  Table& foreignKey(const std::string& name, std::vector<std::string> cols, const std::string& refTable,
                    std::vector<std::string> refCols, const std::string& deleteRule = "NO ACTION",
                    const std::string& refOwner = "");
  Table& check(const std::string& name, const std::string& condition);
  // The constraint named is disabled (dictionary status DISABLED, not enforced).
  Table& disable(const std::string& constraint);
  Table& constraintAttrs(const std::string& constraint, Attrs attrs);
  Table& index(const std::string& name, std::vector<std::string> cols, bool unique = false,
               Attrs attrs = {});
  Table& partitionBy(const std::string& type, std::vector<std::string> keyCols);
  Table& subpartitionBy(const std::string& type, std::vector<std::string> keyCols);
  Table& partition(const std::string& name, const std::string& highValue,
                   std::vector<Partition> subpartitions = {}, const std::string& tablespace = "USERS");
  Table& comment(const std::string& text);
  Table& columnComment(const std::string& column, const std::string& text);
  // Overrides of ALL_TABLES columns (PCT_FREE, TABLESPACE_NAME, IOT_TYPE ...).
  Table& attrs(Attrs a);
  // A row: one value per column (nullptr for null; an empty text is null
  // too, except in a CLOB column, where it is an empty LOB).
  Table& row(Row r);
  Table& rows(std::vector<Row> r);

  const std::string& owner() const { return owner_; }
  const std::string& name() const { return name_; }

 private:
  friend class Builder;
  std::string owner_, name_, comment_;
  std::vector<Column> columns_;
  std::vector<Constraint> constraints_;
  std::vector<Index> indexes_;
  std::string partType_, subpartType_;
  std::vector<std::string> partKeys_, subpartKeys_;
  std::vector<Partition> partitions_;
  Attrs attrs_;
  std::vector<Row> rows_;
};

struct View {
  std::string owner, name, text, oracleText;
  std::vector<std::pair<std::string, std::string>> columns;  // name, type
};

struct Scripted {
  std::string sql, binds;
  bool anyBinds = true;
  std::vector<std::string> columns;  // "NAME TYPE"
  std::vector<Row> rows;
  int ora = 0;
  long long rowCount = 0;
};

class Fixture {
 public:
  // A user with a password; attrs are OS$USERS columns (ACCOUNT_STATUS
  // 'LOCKED'/'EXPIRED', SYSDBA 1, SYSOPER 1, DEFAULT_TABLESPACE).
  Fixture& user(const std::string& name, const std::string& password, Attrs attrs = {});
  Table& table(const std::string& owner, const std::string& name);
  // A view: text in SQLite's dialect (the view SQLite runs), oracleText as
  // ALL_VIEWS shows it (default: text); columns with Oracle types, or taken
  // from SQLite when empty.
  Fixture& view(const std::string& owner, const std::string& name, const std::string& text,
                std::vector<std::pair<std::string, std::string>> columns = {},
                const std::string& oracleText = "");
  Fixture& sequence(const std::string& owner, const std::string& name, Attrs attrs = {});
  Fixture& synonym(const std::string& owner, const std::string& name, const std::string& tableOwner,
                   const std::string& tableName, const std::string& dbLink = "");
  // Stored code (PACKAGE, PACKAGE BODY, PROCEDURE, FUNCTION, TYPE, TRIGGER
  // ...): ALL_OBJECTS and ALL_SOURCE.
  Fixture& source(const std::string& owner, const std::string& name, const std::string& type,
                  std::vector<std::string> lines, const std::string& status = "VALID");
  Fixture& trigger(const std::string& owner, const std::string& name, const std::string& table,
                   const std::string& status = "ENABLED", Attrs attrs = {});
  // Any other object of ALL_OBJECTS.
  Fixture& object(const std::string& owner, const std::string& name, const std::string& type,
                  Attrs attrs = {});
  Fixture& grant(const std::string& owner, const std::string& object, const std::string& grantee,
                 const std::string& privilege, bool grantable = false);
  Fixture& sysPriv(const std::string& grantee, const std::string& privilege);
  Fixture& directory(const std::string& name, const std::string& path);
  Fixture& dependency(const std::string& owner, const std::string& name, const std::string& type,
                      const std::string& refOwner, const std::string& refName, const std::string& refType);
  Fixture& setting(const std::string& name, const std::string& value);
  // A scripted result: the statement (any layout; it is normalised as the
  // stand-in normalises), the binds it answers ("" any; else the canonical
  // text of bindKey), its columns as "NAME TYPE" and rows; or an ORA error
  // to raise; or, for a statement without columns, its row count.
  Fixture& scripted(const std::string& sql, const std::string& binds, std::vector<std::string> columns,
                    std::vector<Row> rows = {}, int ora = 0, long long rowCount = 0);
  // A row of any dictionary table, by column name.
  Fixture& dictRow(const std::string& table, Attrs attrs);
  // Raw SQLite statements run last (extra tables, changes of dictionary rows).
  Fixture& sql(const std::string& statement);

  // Writes the database file (replaced when it exists); throws
  // std::runtime_error naming the file and SQLite's message on failure.
  void build(const std::string& path) const;

 private:
  friend class Builder;
  struct User {
    std::string name, password;
    Attrs attrs;
  };
  std::vector<User> users_;
  std::vector<Table> tables_;
  std::vector<View> views_;
  std::vector<std::pair<std::string, Attrs>> dictRows_;  // (table, row)
  std::vector<Scripted> scripted_;
  std::vector<std::pair<std::string, std::string>> settings_;
  std::vector<std::string> sql_;
};

// The canonical bind text the stand-in matches scripted results on:
// ":a=1;:b='x'" in name order (names lower case with ':').
std::string bindKey(const std::vector<std::pair<std::string, V>>& binds);

// Writes an alias file (alias=path per line) for OCISERVER_ALIASES.
void writeAliasFile(const std::string& path, const std::map<std::string, std::string>& aliases);

// The small schema the stand-in's tests start from: users SCOTT/tiger and
// SYSTEM/manager, SCOTT's DEPT, EMP, SALGRADE, BONUS and a table with LOB and
// LONG columns.
Fixture demoFixture();

// The demo database of ocifixture-make and scripts/demo (fxDemo.cpp): the
// same users, SCOTT's order-entry schema of fourteen tables (keys, indexes,
// a partitioned table, LOB and LONG columns), views, sequences, a package, a
// trigger, grants and some thousands of rows, and the objects of the
// work-table functions (fxWorkTab.h).
Fixture demoDatabase();

}  // namespace ocifx
