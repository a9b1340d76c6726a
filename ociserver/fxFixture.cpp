/*
** The fixture builder: turns a Fixture description into a stand-in database
** file whose user tables and dictionary rows agree (see fxFixture.h).
**
** Conventions of the rows written (the vendor's defaults where a description
** says nothing): tablespace USERS, PCT_FREE 10, INI_TRANS 1, MAX_TRANS 255,
** LOGGING YES, DEGREE/INSTANCES "         1", CACHE "    N", BUFFER_POOL
** DEFAULT; NOT NULL columns also appear as generated check constraints
** SYS_Cnnnnnn; primary and unique keys own an index of the same name; LOB
** columns get SYS_LOB/SYS_IL segment names. Object ids count up from 70001.
*/
#include "ociserver/fxFixture.h"

#include "ociserver/fxDictionary.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace ocifx {

V date(int y, int mo, int d, int h, int mi, int s) {
  char buf[40];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return std::string(buf);
}

V timestamp(int y, int mo, int d, int h, int mi, int s, long nanos, int fprec) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09ld", y, mo, d, h, mi, s, nanos);
  std::string t = buf;
  if (fprec < 9) t.resize(t.size() - (9 - (fprec < 0 ? 0 : fprec)));
  if (fprec <= 0) t.pop_back();  // no point without digits
  return t;
}

V bfile(const std::string& dir, const std::string& file) { return dir + "/" + file; }

/*------------------------------------------------------------------------
** Description
*/
Table& Table::column(const std::string& name, const std::string& type, bool nullable,
                     const std::string& defaultText) {
  Column c;
  c.name = name;
  c.type = type;
  c.nullable = nullable;
  c.defaultText = defaultText;
  columns_.push_back(c);
  return *this;
}

Table& Table::primaryKey(const std::string& name, std::vector<std::string> cols) {
  Constraint c;
  c.name = name;
  c.type = 'P';
  c.columns = std::move(cols);
  constraints_.push_back(c);
  return *this;
}

Table& Table::unique(const std::string& name, std::vector<std::string> cols) {
  Constraint c;
  c.name = name;
  c.type = 'U';
  c.columns = std::move(cols);
  constraints_.push_back(c);
  return *this;
}

Table& Table::foreignKey(const std::string& name, std::vector<std::string> cols, const std::string& refTable,
                         std::vector<std::string> refCols, const std::string& deleteRule,
                         const std::string& refOwner) {
  Constraint c;
  c.name = name;
  c.type = 'R';
  c.columns = std::move(cols);
  c.refTable = refTable;
  c.refColumns = std::move(refCols);
  c.deleteRule = deleteRule;
  c.refOwner = refOwner.empty() ? owner_ : refOwner;
  constraints_.push_back(c);
  return *this;
}

Table& Table::check(const std::string& name, const std::string& condition) {
  Constraint c;
  c.name = name;
  c.type = 'C';
  c.condition = condition;
  constraints_.push_back(c);
  return *this;
}

Table& Table::disable(const std::string& constraint) {
  for (Constraint& c : constraints_)
    if (c.name == constraint) c.enabled = false;
  return *this;
}

Table& Table::constraintAttrs(const std::string& constraint, Attrs attrs) {
  for (Constraint& c : constraints_)
    if (c.name == constraint) c.attrs.insert(c.attrs.end(), attrs.begin(), attrs.end());
  return *this;
}

Table& Table::index(const std::string& name, std::vector<std::string> cols, bool unique, Attrs attrs) {
  Index ix;
  ix.name = name;
  ix.unique = unique;
  for (std::string& c : cols) {
    bool desc = c.size() > 5 && c.compare(c.size() - 5, 5, " DESC") == 0;
    if (desc) c.resize(c.size() - 5);
    ix.descending.push_back(desc);
  }
  ix.columns = std::move(cols);
  ix.attrs = std::move(attrs);
  indexes_.push_back(ix);
  return *this;
}

Table& Table::partitionBy(const std::string& type, std::vector<std::string> keyCols) {
  partType_ = type;
  partKeys_ = std::move(keyCols);
  return *this;
}

Table& Table::subpartitionBy(const std::string& type, std::vector<std::string> keyCols) {
  subpartType_ = type;
  subpartKeys_ = std::move(keyCols);
  return *this;
}

Table& Table::partition(const std::string& name, const std::string& highValue,
                        std::vector<Partition> subpartitions, const std::string& tablespace) {
  Partition p;
  p.name = name;
  p.highValue = highValue;
  p.tablespace = tablespace;
  p.subpartitions = std::move(subpartitions);
  partitions_.push_back(p);
  return *this;
}

Table& Table::comment(const std::string& text) {
  comment_ = text;
  return *this;
}

Table& Table::columnComment(const std::string& column, const std::string& text) {
  for (Column& c : columns_)
    if (c.name == column) c.comment = text;
  return *this;
}

Table& Table::attrs(Attrs a) {
  attrs_.insert(attrs_.end(), a.begin(), a.end());
  return *this;
}

Table& Table::row(Row r) {
  rows_.push_back(std::move(r));
  return *this;
}

Table& Table::rows(std::vector<Row> r) {
  for (Row& x : r) rows_.push_back(std::move(x));
  return *this;
}

Fixture& Fixture::user(const std::string& name, const std::string& password, Attrs attrs) {
  users_.push_back({name, password, std::move(attrs)});
  return *this;
}

Table& Fixture::table(const std::string& owner, const std::string& name) {
  for (Table& t : tables_)
    if (t.owner() == owner && t.name() == name) return t;
  tables_.emplace_back(owner, name);
  return tables_.back();
}

Fixture& Fixture::view(const std::string& owner, const std::string& name, const std::string& text,
                       std::vector<std::pair<std::string, std::string>> columns, const std::string& oracleText) {
  views_.push_back({owner, name, text, oracleText.empty() ? text : oracleText, std::move(columns)});
  return *this;
}

Fixture& Fixture::sequence(const std::string& owner, const std::string& name, Attrs attrs) {
  Attrs row = {{"SEQUENCE_OWNER", owner}, {"SEQUENCE_NAME", name}, {"MIN_VALUE", 1LL},
               {"MAX_VALUE", 9999999999999999999999999999.0}, {"INCREMENT_BY", 1LL},
               {"CYCLE_FLAG", std::string("N")}, {"ORDER_FLAG", std::string("N")},
               {"CACHE_SIZE", 20LL}, {"LAST_NUMBER", 1LL}};
  for (auto& a : attrs) {
    bool found = false;
    for (auto& r : row)
      if (r.first == a.first) {
        r.second = a.second;
        found = true;
      }
    if (!found) row.push_back(a);
  }
  dictRows_.push_back({"ALL_SEQUENCES", row});
  return object(owner, name, "SEQUENCE");
}

Fixture& Fixture::synonym(const std::string& owner, const std::string& name, const std::string& tableOwner,
                          const std::string& tableName, const std::string& dbLink) {
  dictRows_.push_back({"ALL_SYNONYMS",
                       {{"OWNER", owner}, {"SYNONYM_NAME", name}, {"TABLE_OWNER", tableOwner},
                        {"TABLE_NAME", tableName}, {"DB_LINK", dbLink.empty() ? V(nullptr) : V(dbLink)}}});
  return object(owner, name, "SYNONYM");
}

Fixture& Fixture::source(const std::string& owner, const std::string& name, const std::string& type,
                         std::vector<std::string> lines, const std::string& status) {
  long long n = 1;
  for (const std::string& l : lines)
    dictRows_.push_back({"ALL_SOURCE", {{"OWNER", owner}, {"NAME", name}, {"TYPE", type}, {"LINE", n++}, {"TEXT", l}}});
  return object(owner, name, type, {{"STATUS", status}});
}

Fixture& Fixture::trigger(const std::string& owner, const std::string& name, const std::string& table,
                          const std::string& status, Attrs attrs) {
  Attrs row = {{"OWNER", owner}, {"TRIGGER_NAME", name}, {"TRIGGER_TYPE", std::string("BEFORE EACH ROW")},
               {"TRIGGERING_EVENT", std::string("INSERT")}, {"TABLE_OWNER", owner},
               {"BASE_OBJECT_TYPE", std::string("TABLE")}, {"TABLE_NAME", table},
               {"REFERENCING_NAMES", std::string("REFERENCING NEW AS NEW OLD AS OLD")},
               {"STATUS", status}, {"ACTION_TYPE", std::string("PL/SQL")},
               {"TRIGGER_BODY", std::string("begin null; end;")}};
  row.insert(row.end(), attrs.begin(), attrs.end());
  dictRows_.push_back({"ALL_TRIGGERS", row});
  return object(owner, name, "TRIGGER");
}

Fixture& Fixture::object(const std::string& owner, const std::string& name, const std::string& type, Attrs attrs) {
  Attrs row = {{"OWNER", owner}, {"OBJECT_NAME", name}, {"OBJECT_TYPE", type}};
  row.insert(row.end(), attrs.begin(), attrs.end());
  dictRows_.push_back({"#OBJECT", row});
  return *this;
}

Fixture& Fixture::grant(const std::string& owner, const std::string& object, const std::string& grantee,
                        const std::string& privilege, bool grantable) {
  dictRows_.push_back({"ALL_TAB_PRIVS",
                       {{"GRANTOR", owner}, {"GRANTEE", grantee}, {"TABLE_SCHEMA", owner},
                        {"TABLE_NAME", object}, {"PRIVILEGE", privilege},
                        {"GRANTABLE", std::string(grantable ? "YES" : "NO")}, {"HIERARCHY", std::string("NO")}}});
  return *this;
}

Fixture& Fixture::sysPriv(const std::string& grantee, const std::string& privilege) {
  dictRows_.push_back({"OS$SYS_PRIVS", {{"GRANTEE", grantee}, {"PRIVILEGE", privilege}}});
  return *this;
}

Fixture& Fixture::directory(const std::string& name, const std::string& path) {
  dictRows_.push_back({"ALL_DIRECTORIES",
                       {{"OWNER", std::string("SYS")}, {"DIRECTORY_NAME", name}, {"DIRECTORY_PATH", path}}});
  return object("SYS", name, "DIRECTORY");
}

Fixture& Fixture::dependency(const std::string& owner, const std::string& name, const std::string& type,
                             const std::string& refOwner, const std::string& refName, const std::string& refType) {
  dictRows_.push_back({"ALL_DEPENDENCIES",
                       {{"OWNER", owner}, {"NAME", name}, {"TYPE", type}, {"REFERENCED_OWNER", refOwner},
                        {"REFERENCED_NAME", refName}, {"REFERENCED_TYPE", refType},
                        {"DEPENDENCY_TYPE", std::string("HARD")}}});
  return *this;
}

Fixture& Fixture::setting(const std::string& name, const std::string& value) {
  settings_.push_back({name, value});
  return *this;
}

Fixture& Fixture::scripted(const std::string& sql, const std::string& binds, std::vector<std::string> columns,
                           std::vector<Row> rows, int ora, long long rowCount) {
  Scripted s;
  s.sql = sql;
  s.anyBinds = binds.empty();
  s.binds = binds;
  s.columns = std::move(columns);
  s.rows = std::move(rows);
  s.ora = ora;
  s.rowCount = rowCount;
  scripted_.push_back(std::move(s));
  return *this;
}

Fixture& Fixture::dictRow(const std::string& table, Attrs attrs) {
  dictRows_.push_back({table, std::move(attrs)});
  return *this;
}

Fixture& Fixture::sql(const std::string& statement) {
  sql_.push_back(statement);
  return *this;
}

/*------------------------------------------------------------------------
** Types as the dictionary shows them
*/
namespace {
std::string szUp(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

struct TypeInfo {
  std::string dataType;  // DATA_TYPE
  V length = 0LL, precision = nullptr, scale = nullptr;
  V charLength = 0LL, charUsed = nullptr, charset = nullptr, owner = nullptr;
  std::string sqliteType;  // the declared type SQLite gets
  bool lob = false, clob = false;
};

long lArg(const std::string& t, size_t open, long def) {
  if (open == std::string::npos || open + 1 >= t.size()) return def;
  if (t[open + 1] == '*') return def;
  return atol(t.c_str() + open + 1);
}

TypeInfo typeInfo(const std::string& typeIn) {
  TypeInfo ti;
  std::string t = szUp(typeIn);
  size_t open = t.find('(');
  std::string base = t.substr(0, open);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // SQLite takes a type name with at most numbers in one final pair of
  // parentheses: character semantics and the words after TIMESTAMP(n) move
  ti.sqliteType = typeIn;
  for (const char* unit : {" CHAR)", " BYTE)", " char)", " byte)"}) {
    size_t at = ti.sqliteType.find(unit);
    if (at != std::string::npos) ti.sqliteType.replace(at, 6, ")");
  }
  if (t.compare(0, 9, "TIMESTAMP") == 0 && open != std::string::npos) {
    size_t close = t.find(')', open);
    ti.sqliteType = "TIMESTAMP" + t.substr(close + 1) + t.substr(open, close - open + 1);
  } else if (t.compare(0, 8, "INTERVAL") == 0) {
    std::string plain;
    int depth = 0;
    for (char ch : t) {
      if (ch == '(') depth++;
      else if (ch == ')') depth--;
      else if (depth == 0) plain += ch;
    }
    // TO is a keyword of SQLite, not allowed in a type name
    size_t to = plain.find(" TO ");
    if (to != std::string::npos) plain.replace(to, 4, "_TO_");
    ti.sqliteType = plain;
  }
  auto chars = [&](const char* name, bool national, long def) {
    long n = lArg(t, open, def);
    bool charSem = t.find(" CHAR)") != std::string::npos;
    ti.dataType = name;
    ti.charLength = (long long)n;
    ti.charUsed = std::string(national || charSem ? "C" : "B");
    ti.charset = std::string(national ? "NCHAR_CS" : "CHAR_CS");
    ti.length = (long long)(national ? 2 * n : charSem ? 4 * n : n);
  };
  if (base == "VARCHAR2" || base == "VARCHAR") chars("VARCHAR2", false, 4000);
  else if (base == "NVARCHAR2") chars("NVARCHAR2", true, 2000);
  else if (base == "CHAR") chars("CHAR", false, 1);
  else if (base == "NCHAR") chars("NCHAR", true, 1);
  else if (base == "NUMBER") {
    ti.dataType = "NUMBER";
    ti.length = 22LL;
    if (open != std::string::npos) {
      size_t comma = t.find(',', open);
      if (t[open + 1] != '*') ti.precision = (long long)lArg(t, open, 38);
      ti.scale = (long long)(comma == std::string::npos ? 0 : atol(t.c_str() + comma + 1));
    }
  } else if (base == "INTEGER" || base == "INT" || base == "SMALLINT") {
    ti.dataType = "NUMBER";
    ti.length = 22LL;
    ti.scale = 0LL;
  } else if (base == "FLOAT") {
    ti.dataType = "FLOAT";
    ti.length = 22LL;
    ti.precision = (long long)lArg(t, open, 126);
  } else if (base == "DATE") {
    ti.dataType = "DATE";
    ti.length = 7LL;
  } else if (t.compare(0, 9, "TIMESTAMP") == 0) {
    long f = lArg(t, open, 6);
    std::string rest = t.find("LOCAL TIME ZONE") != std::string::npos ? " WITH LOCAL TIME ZONE"
                       : t.find("TIME ZONE") != std::string::npos   ? " WITH TIME ZONE"
                                                                    : "";
    ti.dataType = "TIMESTAMP(" + std::to_string(f) + ")" + rest;
    ti.length = (long long)(rest == " WITH TIME ZONE" ? 13 : 11);
    ti.scale = (long long)f;
  } else if (t.compare(0, 8, "INTERVAL") == 0) {
    std::vector<long> nums;
    for (size_t i = 0; i < t.size(); i++)
      if (t[i] == '(') nums.push_back(atol(t.c_str() + i + 1));
    if (t.find("YEAR") != std::string::npos) {
      long p = nums.empty() ? 2 : nums[0];
      ti.dataType = "INTERVAL YEAR(" + std::to_string(p) + ") TO MONTH";
      ti.length = 5LL;
      ti.precision = (long long)p;
      ti.scale = 0LL;
    } else {
      size_t sec = t.find("SECOND");
      bool lead = t.find('(') != std::string::npos && t.find('(') < sec;
      long p = lead ? nums[0] : 2;
      long s = t.find('(', sec) != std::string::npos ? atol(t.c_str() + t.find('(', sec) + 1) : 6;
      ti.dataType = "INTERVAL DAY(" + std::to_string(p) + ") TO SECOND(" + std::to_string(s) + ")";
      ti.length = 11LL;
      ti.precision = (long long)p;
      ti.scale = (long long)s;
    }
  } else if (base == "RAW") {
    ti.dataType = "RAW";
    ti.length = (long long)lArg(t, open, 2000);
  } else if (base == "LONG RAW") {
    ti.dataType = "LONG RAW";
    ti.length = 0LL;
  } else if (base == "LONG") {
    ti.dataType = "LONG";
    ti.length = 0LL;
    ti.charset = std::string("CHAR_CS");
    ti.sqliteType = "LONG VARCHAR";  // text affinity: a LONG that looks like a number stays text
  } else if (base == "CLOB" || base == "NCLOB") {
    ti.dataType = base;
    ti.length = 4000LL;
    ti.charset = std::string(base == "NCLOB" ? "NCHAR_CS" : "CHAR_CS");
    ti.lob = ti.clob = true;
  } else if (base == "BLOB") {
    ti.dataType = "BLOB";
    ti.length = 4000LL;
    ti.lob = true;
  } else if (base == "BFILE") {
    ti.dataType = "BFILE";
    ti.length = 530LL;
  } else if (base == "BINARY_FLOAT") {
    ti.dataType = base;
    ti.length = 4LL;
  } else if (base == "BINARY_DOUBLE") {
    ti.dataType = base;
    ti.length = 8LL;
  } else if (base == "ROWID" || base == "UROWID") {
    ti.dataType = base;
    ti.length = 10LL;
  } else {
    // object types: XMLTYPE and the like, owned by SYS unless qualified
    size_t dot = base.find('.');
    ti.dataType = dot == std::string::npos ? base : base.substr(dot + 1);
    ti.owner = std::string(dot == std::string::npos ? "SYS" : base.substr(0, dot));
    ti.length = 2000LL;
  }
  return ti;
}

std::string szQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

/*------------------------------------------------------------------------
** Builder
*/
class Builder {
 public:
  Builder(const Fixture& fx, const std::string& path) : fx_(fx), path_(path) {}
  void run();

 private:
  const Fixture& fx_;
  std::string path_;
  sqlite3* db_ = nullptr;
  long long nextObj_ = 70001;
  int nextSysC_ = 11000;
  std::map<std::string, std::string> sqliteNames_;  // "OWNER.TABLE" -> SQLite name

  [[noreturn]] void fail(const std::string& what) {
    std::string msg = "ocifixture: " + path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "");
    throw std::runtime_error(msg);
  }
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string e = err ? err : "";
      sqlite3_free(err);
      throw std::runtime_error("ocifixture: " + path_ + ": " + e + " in: " + sql);
    }
  }
  void bind(sqlite3_stmt* st, int k, const V& v) {
    if (std::holds_alternative<std::nullptr_t>(v)) sqlite3_bind_null(st, k);
    else if (auto* i = std::get_if<long long>(&v)) sqlite3_bind_int64(st, k, *i);
    else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(st, k, *d);
    else if (auto* s = std::get_if<std::string>(&v)) {
      // the empty string is null, as on the vendor's server
      if (s->empty()) sqlite3_bind_null(st, k);
      else sqlite3_bind_text(st, k, s->data(), (int)s->size(), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<Bytes>(&v)) {
      sqlite3_bind_blob(st, k, b->b.data(), (int)b->b.size(), SQLITE_TRANSIENT);
    }
  }
  void insert(const std::string& table, const Attrs& row) {
    std::string cols, qs;
    for (size_t i = 0; i < row.size(); i++) {
      cols += (i ? ", " : "") + szQuote(szUp(row[i].first));
      qs += (i ? ", ?" : "?");
    }
    std::string sql = "INSERT INTO " + szQuote(table) + " (" + cols + ") VALUES (" + qs + ")";
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
    for (size_t i = 0; i < row.size(); i++) bind(st, (int)i + 1, row[i].second);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(sql);
  }
  // Defaults overridden by name.
  static Attrs merge(Attrs base, const Attrs& over) {
    for (const auto& o : over) {
      bool found = false;
      for (auto& b : base)
        if (szUp(b.first) == szUp(o.first)) {
          b.second = o.second;
          found = true;
        }
      if (!found) base.push_back(o);
    }
    return base;
  }
  void object(const std::string& owner, const std::string& name, const std::string& type,
              const V& sub = nullptr, const Attrs& extra = {}, const std::string& generated = "N") {
    V created = date(2020, 1, 1);
    Attrs row = {{"OWNER", owner},
                 {"OBJECT_NAME", name},
                 {"SUBOBJECT_NAME", sub},
                 {"OBJECT_ID", nextObj_},
                 {"DATA_OBJECT_ID", nextObj_},
                 {"OBJECT_TYPE", type},
                 {"CREATED", created},
                 {"LAST_DDL_TIME", created},
                 {"TIMESTAMP", std::string("2020-01-01:00:00:00")},
                 {"STATUS", std::string("VALID")},
                 {"TEMPORARY", std::string("N")},
                 {"GENERATED", generated},
                 {"SECONDARY", std::string("N")}};
    nextObj_++;
    insert("ALL_OBJECTS", merge(row, extra));
  }
  void segment(const std::string& owner, const std::string& name, const V& part, const std::string& type,
               const std::string& tablespace) {
    insert("DBA_SEGMENTS", {{"OWNER", owner}, {"SEGMENT_NAME", name}, {"PARTITION_NAME", part},
                            {"SEGMENT_TYPE", type}, {"TABLESPACE_NAME", tablespace},
                            {"HEADER_FILE", 4LL}, {"HEADER_BLOCK", 130LL}, {"BYTES", 65536LL},
                            {"BLOCKS", 8LL}, {"EXTENTS", 1LL}, {"INITIAL_EXTENT", 65536LL},
                            {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL},
                            {"MAX_EXTENTS", 2147483645LL}, {"PCT_INCREASE", nullptr},
                            {"FREELISTS", nullptr}, {"FREELIST_GROUPS", nullptr},
                            {"RELATIVE_FNO", 4LL}, {"BUFFER_POOL", std::string("DEFAULT")}});
  }
  void indexRows(const Table& t, const std::string& name, bool unique, const std::vector<std::string>& cols,
                 const std::vector<bool>& desc, const Attrs& extra, const std::string& tablespace);
  void table(const Table& t);
  void view(const View& v);
  void scripted(const Scripted& s, long long id);
};

void Builder::indexRows(const Table& t, const std::string& name, bool unique, const std::vector<std::string>& cols,
                        const std::vector<bool>& desc, const Attrs& extra, const std::string& tablespace) {
  bool expr = false;
  for (const std::string& c : cols) {
    bool plain = true;
    for (char ch : c)
      if (!(isalnum((unsigned char)ch) || ch == '_' || ch == '$' || ch == '#')) plain = false;
    expr = expr || !plain;
  }
  bool descAny = false;
  for (bool d : desc) descAny = descAny || d;
  Attrs row = {{"OWNER", t.owner()}, {"INDEX_NAME", name},
               {"INDEX_TYPE", std::string(expr || descAny ? "FUNCTION-BASED NORMAL" : "NORMAL")},
               {"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TABLE_TYPE", std::string("TABLE")},
               {"UNIQUENESS", std::string(unique ? "UNIQUE" : "NONUNIQUE")},
               {"COMPRESSION", std::string("DISABLED")}, {"TABLESPACE_NAME", tablespace},
               {"INI_TRANS", 2LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL},
               {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL}, {"MAX_EXTENTS", 2147483645LL},
               {"PCT_FREE", 10LL}, {"LOGGING", std::string("YES")}, {"STATUS", std::string("VALID")},
               {"DEGREE", std::string("1")}, {"INSTANCES", std::string("1")},
               {"PARTITIONED", std::string("NO")}, {"TEMPORARY", std::string("N")},
               {"GENERATED", std::string("N")}, {"SECONDARY", std::string("N")},
               {"BUFFER_POOL", std::string("DEFAULT")}, {"USER_STATS", std::string("NO")},
               {"GLOBAL_STATS", std::string("NO")}, {"JOIN_INDEX", std::string("NO")},
               {"IOT_REDUNDANT_PKEY_ELIM", std::string("NO")}, {"DROPPED", std::string("NO")},
               {"VISIBILITY", std::string("VISIBLE")},
               {"FUNCIDX_STATUS", expr || descAny ? V(std::string("ENABLED")) : V(nullptr)}};
  insert("ALL_INDEXES", merge(row, extra));
  for (size_t i = 0; i < cols.size(); i++) {
    bool plain = true;
    for (char ch : cols[i])
      if (!(isalnum((unsigned char)ch) || ch == '_' || ch == '$' || ch == '#')) plain = false;
    bool d = i < desc.size() && desc[i];
    std::string colName = plain && !d ? cols[i] : "SYS_NC" + std::to_string(10000 + i) + "$";
    insert("ALL_IND_COLUMNS", {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", name}, {"TABLE_OWNER", t.owner()},
                               {"TABLE_NAME", t.name()}, {"COLUMN_NAME", colName},
                               {"COLUMN_POSITION", (long long)(i + 1)}, {"COLUMN_LENGTH", 22LL},
                               {"CHAR_LENGTH", 0LL}, {"DESCEND", std::string(d ? "DESC" : "ASC")}});
    if (!plain || d)
      insert("ALL_IND_EXPRESSIONS", {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", name}, {"TABLE_OWNER", t.owner()},
                                     {"TABLE_NAME", t.name()},
                                     {"COLUMN_EXPRESSION", plain ? "\"" + cols[i] + "\"" : cols[i]},
                                     {"COLUMN_POSITION", (long long)(i + 1)}});
  }
  object(t.owner(), name, "INDEX");
  segment(t.owner(), name, nullptr, "INDEX", tablespace);
}

void Builder::table(const Table& t) {
  std::string key = t.owner() + "." + t.name();
  std::string sname = sqliteNames_[key];
  std::string tablespace = "USERS";
  for (const auto& a : t.attrs_)
    if (szUp(a.first) == "TABLESPACE_NAME" && std::holds_alternative<std::string>(a.second))
      tablespace = std::get<std::string>(a.second);
  // the SQLite table
  std::string ddl = "CREATE TABLE " + szQuote(sname) + " (";
  for (size_t i = 0; i < t.columns_.size(); i++) {
    const Column& c = t.columns_[i];
    ddl += (i ? ", " : "") + szQuote(c.name) + " " + typeInfo(c.type).sqliteType;
    if (!c.nullable) ddl += " NOT NULL";
  }
  for (const Constraint& c : t.constraints_) {
    if (!c.enabled || c.type == 'C') continue;
    std::string cols;
    for (const std::string& col : c.columns) cols += (cols.empty() ? "" : ", ") + szQuote(col);
    if (c.type == 'P') ddl += ", PRIMARY KEY (" + cols + ")";
    else if (c.type == 'U') ddl += ", UNIQUE (" + cols + ")";
    else if (c.type == 'R') {
      std::string refCols;
      for (const std::string& col : c.refColumns) refCols += (refCols.empty() ? "" : ", ") + szQuote(col);
      auto it = sqliteNames_.find(c.refOwner + "." + c.refTable);
      std::string ref = it == sqliteNames_.end() ? c.refTable : it->second;
      ddl += ", FOREIGN KEY (" + cols + ") REFERENCES " + szQuote(ref) + " (" + refCols + ")";
    }
  }
  ddl += ")";
  exec(ddl);
  for (const Index& ix : t.indexes_) {
    bool plain = true;
    for (const std::string& c : ix.columns)
      for (char ch : c)
        if (!(isalnum((unsigned char)ch) || ch == '_' || ch == '$' || ch == '#')) plain = false;
    if (!plain) continue;  // an expression is the vendor's: the dictionary keeps it
    std::string cols;
    for (size_t i = 0; i < ix.columns.size(); i++)
      cols += (i ? ", " : "") + szQuote(ix.columns[i]) + (ix.descending[i] ? " DESC" : "");
    exec("CREATE " + std::string(ix.unique ? "UNIQUE " : "") + "INDEX " + szQuote(sname + "$" + ix.name) +
         " ON " + szQuote(sname) + " (" + cols + ")");
  }
  // rows
  if (!t.rows_.empty()) {
    std::string qs;
    for (size_t i = 0; i < t.columns_.size(); i++) qs += i ? ", ?" : "?";
    std::string sql = "INSERT INTO " + szQuote(sname) + " VALUES (" + qs + ")";
    std::vector<long> padTo;
    std::vector<bool> lob;
    for (const Column& c : t.columns_) {
      TypeInfo ti = typeInfo(c.type);
      bool fixed = ti.dataType == "CHAR" || ti.dataType == "NCHAR";
      padTo.push_back(fixed ? (long)std::get<long long>(ti.charLength) : 0);
      lob.push_back(ti.lob);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
    for (const Row& r : t.rows_) {
      if (r.size() != t.columns_.size()) {
        sqlite3_finalize(st);
        throw std::runtime_error("ocifixture: " + path_ + ": a row of " + key + " has " + std::to_string(r.size()) +
                                 " values for " + std::to_string(t.columns_.size()) + " columns");
      }
      sqlite3_reset(st);
      for (size_t i = 0; i < r.size(); i++) {
        // CHAR columns hold their values blank-padded to the declared length
        const std::string* text = std::get_if<std::string>(&r[i]);
        if (text && text->empty() && lob[i]) {
          // an empty text in a LOB column is an empty LOB, not null
          sqlite3_bind_text(st, (int)i + 1, "", 0, SQLITE_STATIC);
        } else if (text && !text->empty() && padTo[i] > 0) {
          std::string padded = *text;
          size_t chars = 0;
          for (unsigned char ch : padded)
            if ((ch & 0xC0) != 0x80) chars++;
          if (chars < (size_t)padTo[i]) padded.append(padTo[i] - chars, ' ');
          bind(st, (int)i + 1, V(padded));
        } else {
          bind(st, (int)i + 1, r[i]);
        }
      }
      if (sqlite3_step(st) != SQLITE_DONE) {
        sqlite3_finalize(st);
        fail("a row of " + key);
      }
    }
    sqlite3_finalize(st);
  }
  // the dictionary
  bool partitioned = !t.partitions_.empty();
  Attrs tab = {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TABLESPACE_NAME", V(partitioned ? V(nullptr) : V(tablespace))},
               {"STATUS", std::string("VALID")}, {"PCT_FREE", 10LL}, {"PCT_USED", nullptr},
               {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL},
               {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL}, {"MAX_EXTENTS", 2147483645LL},
               {"PCT_INCREASE", nullptr}, {"FREELISTS", nullptr}, {"FREELIST_GROUPS", nullptr},
               {"LOGGING", std::string("YES")}, {"BACKED_UP", std::string("N")},
               {"NUM_ROWS", (long long)t.rows_.size()}, {"BLOCKS", 5LL}, {"EMPTY_BLOCKS", 0LL},
               {"AVG_SPACE", 0LL}, {"CHAIN_CNT", 0LL}, {"AVG_ROW_LEN", 40LL},
               {"DEGREE", std::string("         1")}, {"INSTANCES", std::string("         1")},
               {"CACHE", std::string("    N")}, {"TABLE_LOCK", std::string("ENABLED")},
               {"SAMPLE_SIZE", (long long)t.rows_.size()}, {"LAST_ANALYZED", date(2020, 1, 1)},
               {"PARTITIONED", std::string(partitioned ? "YES" : "NO")}, {"IOT_TYPE", nullptr},
               {"TEMPORARY", std::string("N")}, {"SECONDARY", std::string("N")}, {"NESTED", std::string("NO")},
               {"BUFFER_POOL", std::string("DEFAULT")}, {"ROW_MOVEMENT", std::string("DISABLED")},
               {"GLOBAL_STATS", std::string("YES")}, {"USER_STATS", std::string("NO")},
               {"SKIP_CORRUPT", std::string("DISABLED")}, {"MONITORING", std::string("YES")},
               {"DEPENDENCIES", std::string("DISABLED")}, {"COMPRESSION", std::string("DISABLED")},
               {"DROPPED", std::string("NO")}, {"READ_ONLY", std::string("NO")}};
  insert("ALL_TABLES", merge(tab, t.attrs_));
  object(t.owner(), t.name(), "TABLE");
  insert("ALL_TAB_COMMENTS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TABLE_TYPE", std::string("TABLE")},
                              {"COMMENTS", t.comment_.empty() ? V(nullptr) : V(t.comment_)}});
  int lobNo = 0;
  for (size_t i = 0; i < t.columns_.size(); i++) {
    const Column& c = t.columns_[i];
    TypeInfo ti = typeInfo(c.type);
    insert("ALL_TAB_COLUMNS",
           {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name}, {"DATA_TYPE", ti.dataType},
            {"DATA_TYPE_OWNER", ti.owner}, {"DATA_LENGTH", ti.length}, {"DATA_PRECISION", ti.precision},
            {"DATA_SCALE", ti.scale}, {"NULLABLE", std::string(c.nullable ? "Y" : "N")},
            {"COLUMN_ID", (long long)(i + 1)},
            {"DEFAULT_LENGTH", c.defaultText.empty() ? V(nullptr) : V((long long)c.defaultText.size())},
            {"DATA_DEFAULT", c.defaultText.empty() ? V(nullptr) : V(c.defaultText)},
            {"CHARACTER_SET_NAME", ti.charset},
            {"CHAR_COL_DECL_LENGTH", std::holds_alternative<std::nullptr_t>(ti.charUsed) ? V(nullptr) : ti.length},
            {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed}});
    insert("ALL_COL_COMMENTS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name},
                                {"COMMENTS", c.comment.empty() ? V(nullptr) : V(c.comment)}});
    if (ti.lob) {
      char seg[64], ix[64];
      snprintf(seg, sizeof seg, "SYS_LOB%010lld C%05d$$", nextObj_, (int)(i + 1));
      snprintf(ix, sizeof ix, "SYS_IL%010lld C%05d$$", nextObj_, (int)(i + 1));
      std::string segName(seg), ixName(ix);
      segName.erase(segName.find(' '), 1);
      ixName.erase(ixName.find(' '), 1);
      insert("ALL_LOBS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name},
                          {"SEGMENT_NAME", segName}, {"TABLESPACE_NAME", tablespace}, {"INDEX_NAME", ixName},
                          {"CHUNK", 8192LL}, {"PCTVERSION", 10LL}, {"RETENTION", nullptr},
                          {"FREEPOOLS", nullptr}, {"CACHE", std::string("NO")}, {"LOGGING", std::string("YES")},
                          {"IN_ROW", std::string("YES")}, {"FORMAT", std::string("ENDIAN NEUTRAL")},
                          {"PARTITIONED", std::string(partitioned ? "YES" : "NO")},
                          {"SECUREFILE", std::string("NO")}});
      object(t.owner(), segName, "LOB", nullptr, {}, "Y");
      segment(t.owner(), segName, nullptr, "LOBSEGMENT", tablespace);
      segment(t.owner(), ixName, nullptr, "LOBINDEX", tablespace);
      lobNo++;
    }
  }
  // constraints: declared ones, then the NOT NULL checks the server generates
  V lastChange = date(2020, 1, 1);
  for (const Constraint& c : t.constraints_) {
    std::string rConstraint;
    if (c.type == 'R') {
      for (const Table& rt : fx_.tables_) {
        if (rt.owner() != c.refOwner || rt.name() != c.refTable) continue;
        for (const Constraint& k : rt.constraints_)
          if ((k.type == 'P' || k.type == 'U') && k.columns == c.refColumns) rConstraint = k.name;
      }
      if (rConstraint.empty())
        throw std::runtime_error("ocifixture: " + path_ + ": foreign key " + c.name + " of " + key +
                                 " refers to no key of " + c.refOwner + "." + c.refTable);
    }
    Attrs row = {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", c.name}, {"CONSTRAINT_TYPE", std::string(1, c.type)},
                 {"TABLE_NAME", t.name()}, {"SEARCH_CONDITION", c.type == 'C' ? V(c.condition) : V(nullptr)},
                 {"R_OWNER", c.type == 'R' ? V(c.refOwner) : V(nullptr)},
                 {"R_CONSTRAINT_NAME", c.type == 'R' ? V(rConstraint) : V(nullptr)},
                 {"DELETE_RULE", c.type == 'R' ? V(c.deleteRule) : V(nullptr)},
                 {"STATUS", std::string(c.enabled ? "ENABLED" : "DISABLED")},
                 {"DEFERRABLE", std::string("NOT DEFERRABLE")}, {"DEFERRED", std::string("IMMEDIATE")},
                 {"VALIDATED", std::string(c.enabled ? "VALIDATED" : "NOT VALIDATED")},
                 {"GENERATED", std::string(c.generatedName ? "GENERATED NAME" : "USER NAME")},
                 {"LAST_CHANGE", lastChange},
                 {"INDEX_OWNER", c.type == 'P' || c.type == 'U' ? V(t.owner()) : V(nullptr)},
                 {"INDEX_NAME", c.type == 'P' || c.type == 'U' ? V(c.name) : V(nullptr)}};
    insert("ALL_CONSTRAINTS", merge(row, c.attrs));
    for (size_t i = 0; i < c.columns.size(); i++)
      insert("ALL_CONS_COLUMNS", {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", c.name}, {"TABLE_NAME", t.name()},
                                  {"COLUMN_NAME", c.columns[i]},
                                  {"POSITION", c.type == 'C' ? V(nullptr) : V((long long)(i + 1))}});
    if ((c.type == 'P' || c.type == 'U') && c.enabled) {
      bool explicitIndex = false;
      for (const Index& ix : t.indexes_) explicitIndex = explicitIndex || ix.name == c.name;
      if (!explicitIndex)
        indexRows(t, c.name, true, c.columns, std::vector<bool>(c.columns.size(), false), {}, tablespace);
    }
  }
  for (const Column& c : t.columns_) {
    if (c.nullable) continue;
    std::string name = "SYS_C00" + std::to_string(nextSysC_++);
    insert("ALL_CONSTRAINTS", {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", name}, {"CONSTRAINT_TYPE", std::string("C")},
                               {"TABLE_NAME", t.name()}, {"SEARCH_CONDITION", "\"" + c.name + "\" IS NOT NULL"},
                               {"STATUS", std::string("ENABLED")}, {"DEFERRABLE", std::string("NOT DEFERRABLE")},
                               {"DEFERRED", std::string("IMMEDIATE")}, {"VALIDATED", std::string("VALIDATED")},
                               {"GENERATED", std::string("GENERATED NAME")}, {"LAST_CHANGE", lastChange}});
    insert("ALL_CONS_COLUMNS", {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", name}, {"TABLE_NAME", t.name()},
                                {"COLUMN_NAME", c.name}, {"POSITION", nullptr}});
  }
  for (const Index& ix : t.indexes_) indexRows(t, ix.name, ix.unique, ix.columns, ix.descending, ix.attrs, tablespace);
  // partitions
  if (partitioned) {
    bool composite = !t.subpartType_.empty();
    insert("ALL_PART_TABLES",
           {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"PARTITIONING_TYPE", szUp(t.partType_)},
            {"SUBPARTITIONING_TYPE", composite ? szUp(t.subpartType_) : std::string("NONE")},
            {"PARTITION_COUNT", (long long)t.partitions_.size()},
            {"DEF_SUBPARTITION_COUNT", composite ? 1LL : 0LL},
            {"PARTITIONING_KEY_COUNT", (long long)t.partKeys_.size()},
            {"SUBPARTITIONING_KEY_COUNT", (long long)t.subpartKeys_.size()}, {"STATUS", std::string("VALID")},
            {"DEF_TABLESPACE_NAME", tablespace}, {"DEF_PCT_FREE", 10LL}, {"DEF_PCT_USED", nullptr},
            {"DEF_INI_TRANS", 1LL}, {"DEF_MAX_TRANS", 255LL}, {"DEF_INITIAL_EXTENT", std::string("DEFAULT")},
            {"DEF_NEXT_EXTENT", std::string("DEFAULT")}, {"DEF_MIN_EXTENTS", std::string("DEFAULT")},
            {"DEF_MAX_EXTENTS", std::string("DEFAULT")}, {"DEF_PCT_INCREASE", std::string("DEFAULT")},
            {"DEF_FREELISTS", 1LL}, {"DEF_FREELIST_GROUPS", 1LL}, {"DEF_LOGGING", std::string("NONE")},
            {"DEF_COMPRESSION", std::string("NONE")}, {"DEF_BUFFER_POOL", std::string("DEFAULT")}});
    for (size_t i = 0; i < t.partKeys_.size(); i++)
      insert("ALL_PART_KEY_COLUMNS", {{"OWNER", t.owner()}, {"NAME", t.name()}, {"OBJECT_TYPE", std::string("TABLE")},
                                      {"COLUMN_NAME", t.partKeys_[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
    for (size_t i = 0; i < t.subpartKeys_.size(); i++)
      insert("ALL_SUBPART_KEY_COLUMNS", {{"OWNER", t.owner()}, {"NAME", t.name()}, {"OBJECT_TYPE", std::string("TABLE")},
                                         {"COLUMN_NAME", t.subpartKeys_[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
    for (size_t i = 0; i < t.partitions_.size(); i++) {
      const Partition& p = t.partitions_[i];
      insert("ALL_TAB_PARTITIONS",
             {{"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COMPOSITE", std::string(composite ? "YES" : "NO")},
              {"PARTITION_NAME", p.name}, {"SUBPARTITION_COUNT", (long long)p.subpartitions.size()},
              {"HIGH_VALUE", p.highValue}, {"HIGH_VALUE_LENGTH", (long long)p.highValue.size()},
              {"PARTITION_POSITION", (long long)(i + 1)}, {"TABLESPACE_NAME", p.tablespace}, {"PCT_FREE", 10LL},
              {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL}, {"NEXT_EXTENT", 1048576LL},
              {"MIN_EXTENT", 1LL}, {"MAX_EXTENT", 2147483645LL}, {"LOGGING", std::string("YES")},
              {"COMPRESSION", std::string("DISABLED")}, {"BUFFER_POOL", std::string("DEFAULT")}});
      object(t.owner(), t.name(), "TABLE PARTITION", p.name);
      if (!composite) segment(t.owner(), t.name(), p.name, "TABLE PARTITION", p.tablespace);
      for (size_t j = 0; j < p.subpartitions.size(); j++) {
        const Partition& s = p.subpartitions[j];
        insert("ALL_TAB_SUBPARTITIONS",
               {{"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"PARTITION_NAME", p.name},
                {"SUBPARTITION_NAME", s.name}, {"HIGH_VALUE", s.highValue},
                {"HIGH_VALUE_LENGTH", (long long)s.highValue.size()}, {"SUBPARTITION_POSITION", (long long)(j + 1)},
                {"TABLESPACE_NAME", s.tablespace}, {"PCT_FREE", 10LL}, {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL},
                {"LOGGING", std::string("YES")}, {"COMPRESSION", std::string("DISABLED")},
                {"BUFFER_POOL", std::string("DEFAULT")}});
        object(t.owner(), t.name(), "TABLE SUBPARTITION", s.name);
        segment(t.owner(), t.name(), s.name, "TABLE SUBPARTITION", s.tablespace);
      }
    }
  } else {
    segment(t.owner(), t.name(), nullptr, "TABLE", tablespace);
  }
  (void)lobNo;
}

void Builder::view(const View& v) {
  std::string key = v.owner + "." + v.name;
  std::string sname = sqliteNames_.count(key) ? sqliteNames_[key] : v.name;
  exec("CREATE VIEW " + szQuote(sname) + " AS " + v.text);
  std::vector<std::pair<std::string, std::string>> cols = v.columns;
  if (cols.empty()) {
    sqlite3_stmt* st = nullptr;
    std::string sql = "PRAGMA table_info(" + szQuote(sname) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* n = (const char*)sqlite3_column_text(st, 1);
      const char* ty = (const char*)sqlite3_column_text(st, 2);
      cols.push_back({szUp(n ? n : ""), ty && *ty ? ty : "VARCHAR2(4000)"});
    }
    sqlite3_finalize(st);
  }
  insert("ALL_VIEWS", {{"OWNER", v.owner}, {"VIEW_NAME", v.name}, {"TEXT_LENGTH", (long long)v.oracleText.size()},
                       {"TEXT", v.oracleText}});
  object(v.owner, v.name, "VIEW");
  insert("ALL_TAB_COMMENTS", {{"OWNER", v.owner}, {"TABLE_NAME", v.name}, {"TABLE_TYPE", std::string("VIEW")},
                              {"COMMENTS", nullptr}});
  for (size_t i = 0; i < cols.size(); i++) {
    TypeInfo ti = typeInfo(cols[i].second);
    insert("ALL_TAB_COLUMNS",
           {{"OWNER", v.owner}, {"TABLE_NAME", v.name}, {"COLUMN_NAME", cols[i].first}, {"DATA_TYPE", ti.dataType},
            {"DATA_TYPE_OWNER", ti.owner}, {"DATA_LENGTH", ti.length}, {"DATA_PRECISION", ti.precision},
            {"DATA_SCALE", ti.scale}, {"NULLABLE", std::string("Y")}, {"COLUMN_ID", (long long)(i + 1)},
            {"CHARACTER_SET_NAME", ti.charset}, {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed}});
  }
}

void Builder::scripted(const Scripted& s, long long id) {
  std::string columns;
  for (const std::string& c : s.columns) columns += (columns.empty() ? "" : ", ") + c;
  insert("OS$SCRIPTED", {{"ID", id}, {"STMT", s.sql}, {"BINDS", s.anyBinds ? V(nullptr) : V(s.binds)},
                         {"COLUMNS", s.columns.empty() ? V(nullptr) : V(columns)},
                         {"ORA", (long long)s.ora}, {"ROW_COUNT", s.rowCount}});
  if (s.columns.empty()) return;
  std::string ddl = "CREATE TABLE \"OS$SCRIPT_" + std::to_string(id) + "\" (";
  for (size_t i = 0; i < s.columns.size(); i++) {
    std::string c = s.columns[i];
    size_t a = c.find_first_not_of(' ');
    std::string name = c.substr(a, c.find(' ', a) - a);
    ddl += (i ? ", " : "") + szQuote("C" + std::to_string(i + 1) + "_" + name) + " " +
           typeInfo(c.find(' ', a) == std::string::npos ? "VARCHAR2(4000)" : c.substr(c.find(' ', a) + 1)).sqliteType;
  }
  exec(ddl + ")");
  for (const Row& r : s.rows) {
    Attrs row;
    for (size_t i = 0; i < r.size() && i < s.columns.size(); i++) {
      std::string c = s.columns[i];
      size_t a = c.find_first_not_of(' ');
      std::string name = "C";
      name += std::to_string(i + 1);
      name += '_';
      name.append(c, a, c.find(' ', a) - a);
      row.push_back({name, r[i]});
    }
    insert("OS$SCRIPT_" + std::to_string(id), row);
  }
}

void Builder::run() {
  unlink(path_.c_str());
  unlink((path_ + "-wal").c_str());
  unlink((path_ + "-shm").c_str());
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "cannot open";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("ocifixture: " + path_ + ": " + msg);
  }
  try {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("BEGIN");
    for (const std::string& s : vDictionaryDdl()) exec(s);
    // settings
    for (const auto& s : fx_.settings_) insert("OS$SETTINGS", {{"NAME", s.first}, {"VALUE", s.second}});
    // users
    long long uid = 100;
    bool sys = false, system = false;
    for (const auto& u : fx_.users_) {
      Attrs row = {{"USERNAME", u.name}, {"PASSWORD", u.password}};
      insert("OS$USERS", merge(row, u.attrs));
      insert("ALL_USERS", {{"USERNAME", u.name}, {"USER_ID", uid++}, {"CREATED", date(2020, 1, 1)}});
      sys = sys || u.name == "SYS";
      system = system || u.name == "SYSTEM";
    }
    if (!sys) insert("ALL_USERS", {{"USERNAME", std::string("SYS")}, {"USER_ID", 0LL}, {"CREATED", date(2020, 1, 1)}});
    if (!system)
      insert("ALL_USERS", {{"USERNAME", std::string("SYSTEM")}, {"USER_ID", 5LL}, {"CREATED", date(2020, 1, 1)}});
    // SQLite names: the plain name for the first owner, OWNER.NAME after
    std::map<std::string, std::string> taken;
    auto name = [&](const std::string& owner, const std::string& n) {
      std::string up = szUp(n);
      std::string s = taken.count(up) ? owner + "." + n : n;
      taken[up] = owner;
      sqliteNames_[owner + "." + n] = s;
    };
    for (const Table& t : fx_.tables_) name(t.owner(), t.name());
    for (const View& v : fx_.views_) name(v.owner, v.name);
    for (const Table& t : fx_.tables_) table(t);
    for (const View& v : fx_.views_) view(v);
    for (const auto& d : fx_.dictRows_) {
      if (d.first == "#OBJECT") {
        std::string owner, objName, type;
        Attrs extra;
        for (const auto& a : d.second) {
          if (a.first == "OWNER") owner = std::get<std::string>(a.second);
          else if (a.first == "OBJECT_NAME") objName = std::get<std::string>(a.second);
          else if (a.first == "OBJECT_TYPE") type = std::get<std::string>(a.second);
          else extra.push_back(a);
        }
        object(owner, objName, type, nullptr, extra);
      } else {
        insert(d.first, d.second);
      }
    }
    long long id = 1;
    for (const Scripted& s : fx_.scripted_) scripted(s, id++);
    for (const std::string& s : fx_.sql_) exec(s);
    exec("COMMIT");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

void Fixture::build(const std::string& path) const {
  Builder b(*this, path);
  b.run();
}

std::string bindKey(const std::vector<std::pair<std::string, V>>& binds) {
  std::vector<std::pair<std::string, std::string>> kv;
  for (const auto& b : binds) {
    std::string name = b.first;
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    if (name.empty() || name[0] != ':') name = ":" + name;
    std::string v;
    if (std::holds_alternative<std::nullptr_t>(b.second)) v = "NULL";
    else if (auto* i = std::get_if<long long>(&b.second)) v = std::to_string(*i);
    else if (auto* d = std::get_if<double>(&b.second)) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, *d);
      v.assign(buf, r.ptr);
    } else if (auto* s = std::get_if<std::string>(&b.second)) {
      v = s->empty() ? "NULL" : "'";
      if (!s->empty()) {
        for (char c : *s) {
          if (c == '\'') v += "''";
          else if (c == '\n') v += "\\n";
          else if (c == '\r') v += "\\r";
          else v += c;
        }
        v += "'";
      }
    } else if (auto* x = std::get_if<Bytes>(&b.second)) {
      static const char hex[] = "0123456789ABCDEF";
      v = "X'";
      for (unsigned char c : x->b) {
        v += hex[c >> 4];
        v += hex[c & 15];
      }
      v += "'";
    }
    kv.push_back({name, v});
  }
  std::sort(kv.begin(), kv.end());
  std::string out;
  for (auto& p : kv) out += (out.empty() ? "" : ";") + p.first + "=" + p.second;
  return out;
}

void writeAliasFile(const std::string& path, const std::map<std::string, std::string>& aliases) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw std::runtime_error("ocifixture: cannot write the alias file " + path);
  for (const auto& a : aliases) out << a.first << "=" << a.second << "\n";
  if (!out) throw std::runtime_error("ocifixture: cannot write the alias file " + path);
}

Fixture demoFixture() {
  Fixture fx;
  fx.user("SCOTT", "tiger").user("SYSTEM", "manager", {{"SYSDBA", 1LL}});
  fx.setting("banner", "Stand-in Database Release 19.0.0.0.0 - Production");
  fx.sysPriv("SYSTEM", "SELECT ANY TABLE");
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .column("LOC", "VARCHAR2(13)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .rows({{10LL, "ACCOUNTING", "NEW YORK"},
             {20LL, "RESEARCH", "DALLAS"},
             {30LL, "SALES", "CHICAGO"},
             {40LL, "OPERATIONS", "BOSTON"}});
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("ENAME", "VARCHAR2(10)")
      .column("JOB", "VARCHAR2(9)")
      .column("MGR", "NUMBER(4)")
      .column("HIREDATE", "DATE")
      .column("SAL", "NUMBER(7,2)")
      .column("COMM", "NUMBER(7,2)")
      .column("DEPTNO", "NUMBER(2)")
      .primaryKey("PK_EMP", {"EMPNO"})
      .foreignKey("FK_DEPTNO", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .rows({{7369LL, "SMITH", "CLERK", 7902LL, date(1980, 12, 17), 800.0, nullptr, 20LL},
             {7499LL, "ALLEN", "SALESMAN", 7698LL, date(1981, 2, 20), 1600.0, 300.0, 30LL},
             {7521LL, "WARD", "SALESMAN", 7698LL, date(1981, 2, 22), 1250.0, 500.0, 30LL},
             {7566LL, "JONES", "MANAGER", 7839LL, date(1981, 4, 2), 2975.0, nullptr, 20LL},
             {7654LL, "MARTIN", "SALESMAN", 7698LL, date(1981, 9, 28), 1250.0, 1400.0, 30LL},
             {7698LL, "BLAKE", "MANAGER", 7839LL, date(1981, 5, 1), 2850.0, nullptr, 30LL},
             {7782LL, "CLARK", "MANAGER", 7839LL, date(1981, 6, 9), 2450.0, nullptr, 10LL},
             {7839LL, "KING", "PRESIDENT", nullptr, date(1981, 11, 17), 5000.0, nullptr, 10LL},
             {7844LL, "TURNER", "SALESMAN", 7698LL, date(1981, 9, 8), 1500.0, 0.0, 30LL},
             {7900LL, "JAMES", "CLERK", 7698LL, date(1981, 12, 3), 950.0, nullptr, 30LL},
             {7902LL, "FORD", "ANALYST", 7566LL, date(1981, 12, 3), 3000.0, nullptr, 20LL},
             {7934LL, "MILLER", "CLERK", 7782LL, date(1982, 1, 23), 1300.0, nullptr, 10LL}});
  fx.table("SCOTT", "BONUS")
      .column("ENAME", "VARCHAR2(10)")
      .column("JOB", "VARCHAR2(9)")
      .column("SAL", "NUMBER")
      .column("COMM", "NUMBER");
  fx.table("SCOTT", "SALGRADE")
      .column("GRADE", "NUMBER")
      .column("LOSAL", "NUMBER")
      .column("HISAL", "NUMBER")
      .rows({{1LL, 700LL, 1200LL}, {2LL, 1201LL, 1400LL}, {3LL, 1401LL, 2000LL}, {4LL, 2001LL, 3000LL},
             {5LL, 3001LL, 9999LL}});
  fx.table("SCOTT", "DOCS")
      .column("ID", "NUMBER(10)", false)
      .column("TITLE", "VARCHAR2(100 CHAR)")
      .column("BODY", "CLOB")
      .column("IMAGE", "BLOB")
      .column("NOTES", "LONG")
      .primaryKey("PK_DOCS", {"ID"})
      .rows({{1LL, "first", "The first document.", Bytes{std::string("\x01\x02\x03", 3)}, "long text 1"},
             {2LL, "second", nullptr, nullptr, nullptr}});
  return fx;
}

}  // namespace ocifx
