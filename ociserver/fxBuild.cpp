/*
** The fixture builder (see fxBuild.h): the database file, the dictionary
** of a release, users, tables with their columns, keys, indexes,
** partitions, LOBs and rows, views and scripted results; the objects of
** fxBuildObjects.cpp are called from here.
*/
#include "ociserver/fxBuild.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ocifx {

std::string szUp(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

std::string szQuote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

/*------------------------------------------------------------------------
** Types as the dictionary shows them
*/
namespace {
long lArg(const std::string& t, size_t open, long def) {
  if (open == std::string::npos || open + 1 >= t.size()) return def;
  if (t[open + 1] == '*') return def;
  return atol(t.c_str() + open + 1);
}

}  // namespace

TypeInfo typeInfo(const std::string& typeIn) {
  TypeInfo ti;
  std::string t = szUp(typeIn);
  size_t open = t.find('(');
  std::string base = t.substr(0, open);
  while (!base.empty() && base.back() == ' ') base.pop_back();
  // SQLite takes a type name with at most numbers in one final pair of
  // parentheses: character semantics and the words after TIMESTAMP(n) move
  ti.sqliteType = typeIn;
  // NUMBER(*,s): SQLite takes numbers only
  size_t star = ti.sqliteType.find("(*");
  if (star != std::string::npos) ti.sqliteType.replace(star + 1, 1, "38");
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
    // object types: XMLTYPE and the like, owned by SYS unless qualified;
    // a part in double quotes keeps its case (SQLite takes a qualified or
    // quoted name as a quoted type name)
    std::vector<std::string> parts(1);
    bool quoted = false;
    for (char ch : typeIn) {
      if (ch == '"') quoted = !quoted;
      else if (ch == '.' && !quoted) parts.emplace_back();
      else parts.back() += quoted ? ch : (char)toupper((unsigned char)ch);
    }
    ti.dataType = parts.back();
    ti.owner = std::string(parts.size() > 1 ? parts[0] : "SYS");
    ti.length = 2000LL;
    if (parts.size() > 1 || typeIn.find('"') != std::string::npos) ti.sqliteType = szQuote(typeIn);
  }
  return ti;
}

/*------------------------------------------------------------------------
** Core: statements, rows, objects, segments, dependencies
*/
namespace {
bool bPlain(const std::string& col) {
  for (char ch : col)
    if (!(isalnum((unsigned char)ch) || ch == '_' || ch == '$' || ch == '#')) return false;
  return !col.empty();
}

bool bStartsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// A name the server made up: its objects are GENERATED.
std::string szGenerated(const std::string& name) {
  return bStartsWith(name, "SYS_P") || bStartsWith(name, "SYS_SUBP") || bStartsWith(name, "SYS_C") ? "Y" : "N";
}

}  // namespace

V vText(const std::string& s) { return s.empty() ? V(nullptr) : V(s); }

void Builder::fail(const std::string& what) {
  std::string msg = "ocifixture: " + path_ + ": " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "");
  throw std::runtime_error(msg);
}

void Builder::exec(const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string e = err ? err : "";
    sqlite3_free(err);
    throw std::runtime_error("ocifixture: " + path_ + ": " + e + " in: " + sql);
  }
}

int Builder::iExecBound(const std::string& sql, const std::vector<V>& values) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
  for (size_t i = 0; i < values.size(); i++) bind(st, (int)i + 1, values[i]);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sql);
  return sqlite3_changes(db_);
}

void Builder::bind(sqlite3_stmt* st, int k, const V& v) {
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

void Builder::insert(const std::string& table, const Attrs& row) {
  auto it = stores_.find(table);
  if (it == stores_.end()) {
    Store s;
    s.kind = eDictStore(szUp(table), fx_.release_, s.table, s.present, s.known);
    if (s.kind == DictKind::kOther) s.table = table;
    it = stores_.emplace(table, std::move(s)).first;
  }
  const Store& s = it->second;
  if (s.kind == DictKind::kAbsent) return;
  std::string cols, qs;
  std::vector<const V*> values;
  for (const auto& a : row) {
    std::string col = szUp(a.first);
    if (s.kind == DictKind::kPresent && !s.present.count(col) && s.known.count(col)) continue;
    cols += (values.empty() ? "" : ", ") + szQuote(col);
    qs += values.empty() ? "?" : ", ?";
    values.push_back(&a.second);
  }
  std::string sql = "INSERT INTO " + szQuote(s.table) + " (" + cols + ") VALUES (" + qs + ")";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql);
  for (size_t i = 0; i < values.size(); i++) bind(st, (int)i + 1, *values[i]);
  int rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) fail(sql);
}

Attrs merge(Attrs base, const Attrs& over) {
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

long long Builder::object(const std::string& owner, const std::string& name, const std::string& type, const V& sub,
                          const Attrs& extra, const std::string& generated) {
  V created = date(2020, 1, 1);
  long long id = nextObj_++;
  Attrs row = {{"OWNER", owner},
               {"OBJECT_NAME", name},
               {"SUBOBJECT_NAME", sub},
               {"OBJECT_ID", id},
               {"DATA_OBJECT_ID", id},
               {"OBJECT_TYPE", type},
               {"CREATED", created},
               {"LAST_DDL_TIME", created},
               {"TIMESTAMP", std::string("2020-01-01:00:00:00")},
               {"STATUS", std::string("VALID")},
               {"TEMPORARY", std::string("N")},
               {"GENERATED", generated},
               {"SECONDARY", std::string("N")}};
  insert("ALL_OBJECTS", merge(row, extra));
  return id;
}

// The block layout of the stand-in: the rows of a table lie in the blocks
// of file 4 from block 128 on, kRowsPerBlock SQLite rowids to a block (the
// ROWIDs the stand-in shows say the same); a segment has extents of
// kExtentBlocks blocks, enough for its rows.
constexpr long long kFirstBlock = 128, kRowsPerBlock = 256, kExtentBlocks = 8, kBlockBytes = 8192;

void Builder::segment(const std::string& owner, const std::string& name, const V& part, const std::string& type,
                      const std::string& tablespace, long long rows) {
  const long long used = rows / kRowsPerBlock + 1;
  const long long extents = (used + kExtentBlocks - 1) / kExtentBlocks, blocks = extents * kExtentBlocks;
  insert("DBA_SEGMENTS", {{"OWNER", owner}, {"SEGMENT_NAME", name}, {"PARTITION_NAME", part},
                          {"SEGMENT_TYPE", type}, {"TABLESPACE_NAME", tablespace},
                          {"HEADER_FILE", 4LL}, {"HEADER_BLOCK", 130LL}, {"BYTES", blocks * kBlockBytes},
                          {"BLOCKS", blocks}, {"EXTENTS", extents}, {"INITIAL_EXTENT", 65536LL},
                          {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL},
                          {"MAX_EXTENTS", 2147483645LL}, {"PCT_INCREASE", nullptr},
                          {"FREELISTS", nullptr}, {"FREELIST_GROUPS", nullptr},
                          {"RELATIVE_FNO", 4LL}, {"BUFFER_POOL", std::string("DEFAULT")}});
}

// One DBA_EXTENTS row per extent of each segment: BLOCKS spread over
// EXTENTS (the last takes the rest), contiguous from block 128 of the
// segment's file, so that the stand-in's ROWIDs fall into them.
void Builder::extents() {
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT OWNER, SEGMENT_NAME, PARTITION_NAME, SEGMENT_TYPE, TABLESPACE_NAME, BLOCKS, EXTENTS, "
      "coalesce(RELATIVE_FNO, 4) FROM DBA_SEGMENTS ORDER BY OWNER, SEGMENT_NAME, PARTITION_NAME";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail(sql);
  std::vector<Attrs> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto text = [&](int c) -> V {
      const unsigned char* p = sqlite3_column_text(st, c);
      return p ? V(std::string((const char*)p)) : V(nullptr);
    };
    long long blocks = sqlite3_column_int64(st, 5), count = sqlite3_column_int64(st, 6);
    long long file = sqlite3_column_int64(st, 7);
    if (blocks <= 0) continue;
    if (count <= 0 || count > blocks) count = 1;
    long long at = kFirstBlock;
    for (long long e = 0; e < count; e++) {
      long long size = e + 1 < count ? blocks / count : blocks - (blocks / count) * (count - 1);
      rows.push_back({{"OWNER", text(0)}, {"SEGMENT_NAME", text(1)}, {"PARTITION_NAME", text(2)},
                      {"SEGMENT_TYPE", text(3)}, {"TABLESPACE_NAME", text(4)}, {"EXTENT_ID", e},
                      {"FILE_ID", file}, {"BLOCK_ID", at}, {"BYTES", size * kBlockBytes}, {"BLOCKS", size},
                      {"RELATIVE_FNO", file}});
      at += size;
    }
  }
  sqlite3_finalize(st);
  for (const Attrs& r : rows) insert("DBA_EXTENTS", r);
}

void Builder::dependency(const std::string& owner, const std::string& name, const std::string& type,
                         const std::string& refOwner, const std::string& refName, const std::string& refType) {
  // one row per edge, whether the builder or the description adds it
  std::string key = owner + '\x01' + name + '\x01' + type + '\x01' + refOwner + '\x01' + refName + '\x01' + refType;
  if (!dependencies_.insert(key).second) return;
  insert("ALL_DEPENDENCIES", {{"OWNER", owner}, {"NAME", name}, {"TYPE", type}, {"REFERENCED_OWNER", refOwner},
                              {"REFERENCED_NAME", refName}, {"REFERENCED_TYPE", refType},
                              {"DEPENDENCY_TYPE", std::string("HARD")}});
}

std::string Builder::constraintName(const Table& t, size_t i) const {
  const Constraint& c = t.constraints_[i];
  if (!c.name.empty()) return c.name;
  auto it = consNames_.find(t.owner() + "." + t.name() + "#" + std::to_string(i));
  return it == consNames_.end() ? std::string() : it->second;
}

const Table* Builder::pTable(const std::string& owner, const std::string& name) const {
  for (const Table& t : fx_.tables_)
    if (t.owner() == owner && t.name() == name) return &t;
  for (const Table& t : known_)
    if (t.owner() == owner && t.name() == name) return &t;
  return nullptr;
}

std::string Builder::tableTablespace(const Table& t) const {
  for (const auto& a : t.attrs_)
    if (szUp(a.first) == "TABLESPACE_NAME" && std::holds_alternative<std::string>(a.second))
      return std::get<std::string>(a.second);
  for (const auto& c : fx_.clusters_)
    if (c.owner == t.owner() && c.name == t.cluster_) return c.options.tablespace;
  return "USERS";
}

/*------------------------------------------------------------------------
** Indexes
*/
void Builder::indexRows(const Table& t, const Index& ix, const std::string& tablespace, int& hidden,
                        const Attrs& extra) {
  bool expr = false, descAny = false;
  for (const std::string& c : ix.columns) expr = expr || !bPlain(c);
  for (bool d : ix.descending) descAny = descAny || d;
  bool fn = expr || descAny;
  std::string type = ix.kind == "BITMAP" ? (fn ? "FUNCTION-BASED BITMAP" : "BITMAP")
                     : ix.kind == "NORMAL" ? (fn ? "FUNCTION-BASED NORMAL" : "NORMAL")
                                            : ix.kind;
  bool partitioned = !ix.locality.empty();
  std::string generated = szGenerated(ix.name);
  Attrs row = {{"OWNER", t.owner()}, {"INDEX_NAME", ix.name}, {"INDEX_TYPE", type},
               {"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TABLE_TYPE", std::string("TABLE")},
               {"UNIQUENESS", std::string(ix.unique ? "UNIQUE" : "NONUNIQUE")},
               {"COMPRESSION", std::string("DISABLED")}, {"TABLESPACE_NAME", partitioned ? kNull : V(tablespace)},
               {"INI_TRANS", partitioned ? kNull : V(2LL)}, {"MAX_TRANS", partitioned ? kNull : V(255LL)},
               {"INITIAL_EXTENT", partitioned ? kNull : V(65536LL)},
               {"NEXT_EXTENT", partitioned ? kNull : V(1048576LL)}, {"MIN_EXTENTS", partitioned ? kNull : V(1LL)},
               {"MAX_EXTENTS", partitioned ? kNull : V(2147483645LL)},
               {"PCT_FREE", partitioned ? kNull : V(10LL)}, {"LOGGING", std::string("YES")},
               {"STATUS", std::string(partitioned ? "N/A" : "VALID")},
               {"DEGREE", std::string("1")}, {"INSTANCES", std::string("1")},
               {"PARTITIONED", std::string(partitioned ? "YES" : "NO")}, {"TEMPORARY", std::string("N")},
               {"GENERATED", generated}, {"SECONDARY", std::string("N")},
               {"BUFFER_POOL", std::string("DEFAULT")}, {"USER_STATS", std::string("NO")},
               {"GLOBAL_STATS", std::string("NO")}, {"JOIN_INDEX", std::string("NO")},
               {"IOT_REDUNDANT_PKEY_ELIM", std::string("NO")}, {"DROPPED", std::string("NO")},
               {"VISIBILITY", std::string("VISIBLE")},
               {"FUNCIDX_STATUS", fn ? V(std::string("ENABLED")) : kNull}};
  insert("ALL_INDEXES", merge(merge(row, ix.attrs), extra));
  for (size_t i = 0; i < ix.columns.size(); i++) {
    const std::string& col = ix.columns[i];
    bool plain = bPlain(col);
    bool d = i < ix.descending.size() && ix.descending[i];
    std::string colName = col;
    if (!plain || d) {
      // the server keeps an expression (and a descending column) in a
      // hidden virtual column of the table, named after its internal id
      std::string expression = plain ? "\"" + col + "\"" : col;
      long long internalId = (long long)t.columns_.size() + ++hidden;
      char name[32];
      snprintf(name, sizeof name, "SYS_NC%05lld$", internalId);
      colName = name;
      // its type is that of the first column the expression names
      TypeInfo ti = typeInfo("VARCHAR2(4000)");
      std::string upper = szUp(col);
      size_t best = std::string::npos;
      for (const Column& c : t.columns_) {
        size_t at = upper.find(szUp(c.name));
        if (at != std::string::npos && at < best) {
          best = at;
          ti = typeInfo(c.type);
        }
      }
      insert("ALL_TAB_COLS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", colName},
                              {"DATA_TYPE", ti.dataType}, {"DATA_LENGTH", ti.length},
                              {"DATA_PRECISION", ti.precision}, {"DATA_SCALE", ti.scale},
                              {"NULLABLE", std::string("Y")}, {"DEFAULT_LENGTH", (long long)expression.size()},
                              {"DATA_DEFAULT", expression}, {"CHARACTER_SET_NAME", ti.charset},
                              {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed},
                              {"HIDDEN_COLUMN", std::string("YES")}, {"VIRTUAL_COLUMN", std::string("YES")},
                              {"INTERNAL_COLUMN_ID", internalId}});
      insert("ALL_IND_EXPRESSIONS", {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", ix.name},
                                     {"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()},
                                     {"COLUMN_EXPRESSION", expression}, {"COLUMN_POSITION", (long long)(i + 1)}});
    }
    insert("ALL_IND_COLUMNS", {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", ix.name}, {"TABLE_OWNER", t.owner()},
                               {"TABLE_NAME", t.name()}, {"COLUMN_NAME", colName},
                               {"COLUMN_POSITION", (long long)(i + 1)}, {"COLUMN_LENGTH", 22LL},
                               {"CHAR_LENGTH", 0LL}, {"DESCEND", std::string(d ? "DESC" : "ASC")}});
  }
  object(t.owner(), ix.name, "INDEX", nullptr, {}, generated);
  if (partitioned) partitionedIndex(t, ix);
  else segment(t.owner(), ix.name, nullptr, "INDEX", tablespace);
}

// The subpartitions a partition of t takes by default: the number given,
// else the template's entries, at least one.
long long Builder::llDefSubpartitions(const Table& t) {
  return t.subpartCount_ > 0 ? t.subpartCount_ : (long long)std::max<size_t>(1, t.template_.size());
}

// The partitions of a table as the server has them: explicit ones, the
// parent's for reference partitioning, subpartitions from the template,
// each with the attributes the description gives it by name.
std::vector<Partition> Builder::resolvedPartitions(const Table& t) const {
  std::vector<Partition> out = t.partitions_;
  if (out.empty() && t.partType_ == "REFERENCE") {
    for (const Constraint& c : t.constraints_) {
      if (c.name != t.refConstraint_) continue;
      const Table* parent = pTable(c.refOwner, c.refTable);
      if (!parent) break;
      for (Partition p : resolvedPartitions(*parent)) {
        p.highValue.clear();
        p.subpartitions.clear();
        p.attrs.clear();
        out.push_back(p);
      }
    }
  }
  for (Partition& p : out) {
    if (p.subpartitions.empty())
      for (const Partition& e : t.template_) {
        Partition s;
        s.name = p.name + "_" + e.name;
        s.highValue = e.highValue;
        s.tablespace = e.tablespace.empty() ? p.tablespace : e.tablespace;
        p.subpartitions.push_back(s);
      }
    for (const auto& pa : t.partAttrs_) {
      if (pa.first == p.name) p.attrs = merge(p.attrs, pa.second);
      for (Partition& s : p.subpartitions)
        if (pa.first == s.name) s.attrs = merge(s.attrs, pa.second);
    }
  }
  return out;
}

void Builder::partitionedIndex(const Table& t, const Index& ix) {
  bool local = szUp(ix.locality) == "LOCAL";
  std::vector<Partition> parts;
  if (local) {
    // a local index has the table's partitions; the description may move one
    for (Partition p : resolvedPartitions(t)) {
      for (const Partition& moved : ix.partitions)
        if (moved.name == p.name) p.tablespace = moved.tablespace;
      p.attrs.clear();
      for (Partition& s : p.subpartitions) s.attrs.clear();
      parts.push_back(p);
    }
  } else {
    parts = ix.partitions;
  }
  std::string type = local ? (t.partType_ == "REFERENCE" ? std::string("REFERENCE") : szUp(t.partType_))
                           : szUp(ix.partType);
  std::string subType = local && !t.subpartType_.empty() ? szUp(t.subpartType_) : std::string("NONE");
  std::vector<std::string> keys = local ? t.partKeys_ : ix.partKeys;
  std::vector<std::string> subKeys = local ? t.subpartKeys_ : std::vector<std::string>();
  bool prefixed = !keys.empty() && !ix.columns.empty() && szUp(ix.columns[0]) == szUp(keys[0]);
  insert("ALL_PART_INDEXES",
         {{"OWNER", t.owner()}, {"INDEX_NAME", ix.name}, {"TABLE_NAME", t.name()}, {"PARTITIONING_TYPE", type},
          {"SUBPARTITIONING_TYPE", subType}, {"PARTITION_COUNT", (long long)parts.size()},
          {"DEF_SUBPARTITION_COUNT", subType == "NONE" ? 0LL : llDefSubpartitions(t)},
          {"PARTITIONING_KEY_COUNT", (long long)keys.size()}, {"SUBPARTITIONING_KEY_COUNT", (long long)subKeys.size()},
          {"LOCALITY", std::string(local ? "LOCAL" : "GLOBAL")},
          {"ALIGNMENT", std::string(prefixed ? "PREFIXED" : "NON_PREFIXED")}, {"DEF_TABLESPACE_NAME", nullptr},
          {"DEF_PCT_FREE", 10LL}, {"DEF_INI_TRANS", 2LL}, {"DEF_MAX_TRANS", 255LL},
          {"DEF_INITIAL_EXTENT", std::string("DEFAULT")}, {"DEF_NEXT_EXTENT", std::string("DEFAULT")},
          {"DEF_MIN_EXTENTS", std::string("DEFAULT")}, {"DEF_MAX_EXTENTS", std::string("DEFAULT")},
          {"DEF_PCT_INCREASE", std::string("DEFAULT")}, {"DEF_FREELISTS", 1LL}, {"DEF_FREELIST_GROUPS", 1LL},
          {"DEF_LOGGING", std::string("NONE")}, {"DEF_BUFFER_POOL", std::string("DEFAULT")},
          {"INTERVAL", local ? vText(t.interval_) : kNull}});
  for (size_t i = 0; i < keys.size(); i++)
    insert("ALL_PART_KEY_COLUMNS", {{"OWNER", t.owner()}, {"NAME", ix.name}, {"OBJECT_TYPE", std::string("INDEX")},
                                    {"COLUMN_NAME", keys[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
  for (size_t i = 0; i < subKeys.size(); i++)
    insert("ALL_SUBPART_KEY_COLUMNS",
           {{"OWNER", t.owner()}, {"NAME", ix.name}, {"OBJECT_TYPE", std::string("INDEX")},
            {"COLUMN_NAME", subKeys[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
  for (size_t i = 0; i < parts.size(); i++) {
    const Partition& p = parts[i];
    bool composite = !p.subpartitions.empty();
    insert("ALL_IND_PARTITIONS",
           {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", ix.name}, {"COMPOSITE", std::string(composite ? "YES" : "NO")},
            {"PARTITION_NAME", p.name}, {"SUBPARTITION_COUNT", (long long)p.subpartitions.size()},
            {"HIGH_VALUE", p.highValue}, {"HIGH_VALUE_LENGTH", (long long)p.highValue.size()},
            {"PARTITION_POSITION", (long long)(i + 1)}, {"STATUS", std::string(composite ? "N/A" : "USABLE")},
            {"TABLESPACE_NAME", p.tablespace}, {"PCT_FREE", 10LL}, {"INI_TRANS", 2LL}, {"MAX_TRANS", 255LL},
            {"INITIAL_EXTENT", 65536LL}, {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENT", 1LL},
            {"MAX_EXTENT", 2147483645LL}, {"LOGGING", std::string("YES")},
            {"COMPRESSION", std::string("DISABLED")}, {"BUFFER_POOL", std::string("DEFAULT")},
            {"GLOBAL_STATS", std::string("NO")}});
    object(t.owner(), ix.name, "INDEX PARTITION", p.name, {}, szGenerated(p.name));
    if (!composite) segment(t.owner(), ix.name, p.name, "INDEX PARTITION", p.tablespace);
    for (size_t j = 0; j < p.subpartitions.size(); j++) {
      const Partition& s = p.subpartitions[j];
      insert("ALL_IND_SUBPARTITIONS",
             {{"INDEX_OWNER", t.owner()}, {"INDEX_NAME", ix.name}, {"PARTITION_NAME", p.name},
              {"SUBPARTITION_NAME", s.name}, {"HIGH_VALUE", s.highValue},
              {"HIGH_VALUE_LENGTH", (long long)s.highValue.size()}, {"SUBPARTITION_POSITION", (long long)(j + 1)},
              {"STATUS", std::string("USABLE")}, {"TABLESPACE_NAME", s.tablespace}, {"PCT_FREE", 10LL},
              {"INI_TRANS", 2LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL}, {"NEXT_EXTENT", 1048576LL},
              {"MIN_EXTENT", 1LL}, {"MAX_EXTENT", 2147483645LL}, {"LOGGING", std::string("YES")},
              {"COMPRESSION", std::string("DISABLED")}, {"BUFFER_POOL", std::string("DEFAULT")},
              {"GLOBAL_STATS", std::string("NO")}});
      object(t.owner(), ix.name, "INDEX SUBPARTITION", s.name, {}, szGenerated(s.name));
      segment(t.owner(), ix.name, s.name, "INDEX SUBPARTITION", s.tablespace);
    }
  }
}

/*------------------------------------------------------------------------
** Tables
*/
void Builder::partitions(const Table& t, const std::string& tablespace) {
  std::vector<Partition> parts = resolvedPartitions(t);
  bool composite = !t.subpartType_.empty();
  bool reference = t.partType_ == "REFERENCE";
  // an interval-partitioned table counts every partition it may ever get
  long long count = t.interval_.empty() ? (long long)parts.size() : 1048575LL;
  insert("ALL_PART_TABLES",
         {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"PARTITIONING_TYPE", szUp(t.partType_)},
          {"SUBPARTITIONING_TYPE", composite ? szUp(t.subpartType_) : std::string("NONE")},
          {"PARTITION_COUNT", count},
          {"DEF_SUBPARTITION_COUNT", composite ? llDefSubpartitions(t) : 0LL},
          {"PARTITIONING_KEY_COUNT", (long long)t.partKeys_.size()},
          {"SUBPARTITIONING_KEY_COUNT", (long long)t.subpartKeys_.size()}, {"STATUS", std::string("VALID")},
          {"DEF_TABLESPACE_NAME", tablespace}, {"DEF_PCT_FREE", 10LL}, {"DEF_PCT_USED", nullptr},
          {"DEF_INI_TRANS", 1LL}, {"DEF_MAX_TRANS", 255LL}, {"DEF_INITIAL_EXTENT", std::string("DEFAULT")},
          {"DEF_NEXT_EXTENT", std::string("DEFAULT")}, {"DEF_MIN_EXTENTS", std::string("DEFAULT")},
          {"DEF_MAX_EXTENTS", std::string("DEFAULT")}, {"DEF_PCT_INCREASE", std::string("DEFAULT")},
          {"DEF_FREELISTS", 1LL}, {"DEF_FREELIST_GROUPS", 1LL}, {"DEF_LOGGING", std::string("NONE")},
          {"DEF_COMPRESSION", std::string("NONE")}, {"DEF_COMPRESS_FOR", nullptr},
          {"DEF_BUFFER_POOL", std::string("DEFAULT")},
          {"REF_PTN_CONSTRAINT_NAME", reference ? vText(t.refConstraint_) : kNull},
          {"INTERVAL", vText(t.interval_)}});
  for (size_t i = 0; i < t.partKeys_.size(); i++)
    insert("ALL_PART_KEY_COLUMNS", {{"OWNER", t.owner()}, {"NAME", t.name()}, {"OBJECT_TYPE", std::string("TABLE")},
                                    {"COLUMN_NAME", t.partKeys_[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
  for (size_t i = 0; i < t.subpartKeys_.size(); i++)
    insert("ALL_SUBPART_KEY_COLUMNS", {{"OWNER", t.owner()}, {"NAME", t.name()}, {"OBJECT_TYPE", std::string("TABLE")},
                                       {"COLUMN_NAME", t.subpartKeys_[i]}, {"COLUMN_POSITION", (long long)(i + 1)}});
  for (size_t i = 0; i < t.template_.size(); i++) {
    const Partition& e = t.template_[i];
    insert("ALL_SUBPARTITION_TEMPLATES",
           {{"USER_NAME", t.owner()}, {"TABLE_NAME", t.name()}, {"SUBPARTITION_NAME", e.name},
            {"SUBPARTITION_POSITION", (long long)(i + 1)}, {"TABLESPACE_NAME", vText(e.tablespace)},
            {"HIGH_BOUND", e.highValue}});
  }
  for (size_t i = 0; i < parts.size(); i++) {
    const Partition& p = parts[i];
    insert("ALL_TAB_PARTITIONS",
           merge({{"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COMPOSITE", std::string(composite ? "YES" : "NO")},
                  {"PARTITION_NAME", p.name}, {"SUBPARTITION_COUNT", (long long)p.subpartitions.size()},
                  {"HIGH_VALUE", p.highValue}, {"HIGH_VALUE_LENGTH", (long long)p.highValue.size()},
                  {"PARTITION_POSITION", (long long)(i + 1)}, {"TABLESPACE_NAME", p.tablespace}, {"PCT_FREE", 10LL},
                  {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL}, {"NEXT_EXTENT", 1048576LL},
                  {"MIN_EXTENT", 1LL}, {"MAX_EXTENT", 2147483645LL}, {"LOGGING", std::string("YES")},
                  {"COMPRESSION", std::string("DISABLED")}, {"COMPRESS_FOR", nullptr},
                  {"BUFFER_POOL", std::string("DEFAULT")}, {"GLOBAL_STATS", std::string("NO")}},
                 p.attrs));
    object(t.owner(), t.name(), "TABLE PARTITION", p.name, {}, szGenerated(p.name));
    if (!composite) segment(t.owner(), t.name(), p.name, "TABLE PARTITION", p.tablespace);
    for (size_t j = 0; j < p.subpartitions.size(); j++) {
      const Partition& s = p.subpartitions[j];
      insert("ALL_TAB_SUBPARTITIONS",
             merge({{"TABLE_OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"PARTITION_NAME", p.name},
                    {"SUBPARTITION_NAME", s.name}, {"HIGH_VALUE", s.highValue},
                    {"HIGH_VALUE_LENGTH", (long long)s.highValue.size()},
                    {"SUBPARTITION_POSITION", (long long)(j + 1)}, {"TABLESPACE_NAME", s.tablespace},
                    {"PCT_FREE", 10LL}, {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL}, {"LOGGING", std::string("YES")},
                    {"COMPRESSION", std::string("DISABLED")}, {"COMPRESS_FOR", nullptr},
                    {"BUFFER_POOL", std::string("DEFAULT")}, {"GLOBAL_STATS", std::string("NO")}},
                   s.attrs));
      object(t.owner(), t.name(), "TABLE SUBPARTITION", s.name, {}, szGenerated(s.name));
      segment(t.owner(), t.name(), s.name, "TABLE SUBPARTITION", s.tablespace);
    }
  }
}

// Whether a number's text ("-123.45") holds more significant digits than
// SQLite keeps exactly: more than 15, unless it is an integer of at most 18
// digits (a 64-bit integer).
static bool bBeyondExact(const std::string& text) {
  if (text.empty()) return false;
  std::string intPart, fracPart;
  bool point = false;
  for (size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;  // not a plain decimal literal
    (point ? fracPart : intPart) += c;
  }
  size_t lead = intPart.find_first_not_of('0');
  intPart.erase(0, lead == std::string::npos ? intPart.size() : lead);
  fracPart.erase(fracPart.find_last_not_of('0') + 1);
  if (fracPart.empty()) return intPart.size() > 18;
  std::string all = intPart + fracPart;
  lead = all.find_first_not_of('0');
  return all.size() - (lead == std::string::npos ? all.size() : lead) > 15;
}

// A number (or its text) given for a BINARY_FLOAT column, and its value
// rounded to the nearest float.
static bool bSingleValue(const V& v) {
  if (std::holds_alternative<double>(v) || std::holds_alternative<long long>(v)) return true;
  const std::string* text = std::get_if<std::string>(&v);
  if (!text || text->empty()) return false;
  char* end = nullptr;
  double d = strtod(text->c_str(), &end);
  return end && *end == '\0' && !std::isnan(d);  // "Nan" stays as written
}

static double dSingleValue(const V& v) {
  double d = std::holds_alternative<double>(v)      ? std::get<double>(v)
             : std::holds_alternative<long long>(v) ? (double)std::get<long long>(v)
                                                    : strtod(std::get<std::string>(v).c_str(), nullptr);
  return (double)(float)d;
}

void Builder::sqliteTable(const Table& t, const std::string& sname) {
  std::string key = t.owner() + "." + t.name();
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
  // a table made by a statement enforces its enabled checks where SQLite
  // reads their condition (a description's rows are taken as they are)
  std::string checks;
  if (recording_)
    for (const Constraint& c : t.constraints_)
      if (c.enabled && c.type == 'C') checks += ", CHECK (" + c.condition + ")";
  if (checks.empty() || sqlite3_exec(db_, (ddl + checks + ")").c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    exec(ddl + ")");
  for (const Index& ix : t.indexes_) {
    bool plain = true;
    for (const std::string& c : ix.columns) plain = plain && bPlain(c);
    if (!plain) continue;  // an expression is the vendor's: the dictionary keeps it
    std::string cols;
    for (size_t i = 0; i < ix.columns.size(); i++)
      cols += (i ? ", " : "") + szQuote(ix.columns[i]) + (ix.descending[i] ? " DESC" : "");
    exec("CREATE " + std::string(ix.unique ? "UNIQUE " : "") + "INDEX " + szQuote(sname + "$" + ix.name) + " ON " +
         szQuote(sname) + " (" + cols + ")");
  }
  // A server reads one partition without the others: here the rows are
  // keyed by the partitioning key (an index the dictionary does not show),
  // so that a statement on one partition seeks to its rows instead of
  // scanning the table, and a run of one statement per partition takes
  // time linear in the rows.
  if (!t.partKeys_.empty() && (t.partType_ == "RANGE" || t.partType_ == "LIST")) {
    bool plain = true;
    std::string cols;
    for (const std::string& c : t.partKeys_) {
      plain = plain && bPlain(c);
      cols += (cols.empty() ? "" : ", ") + szQuote(c);
    }
    if (plain) exec("CREATE INDEX " + szQuote(sname + "$OS$PARTITION_KEY") + " ON " + szQuote(sname) + " (" + cols + ")");
  }
  if (t.rows_.empty()) return;
  std::string qs;
  for (size_t i = 0; i < t.columns_.size(); i++) qs += i ? ", ?" : "?";
  std::string sql = "INSERT INTO " + szQuote(sname) + " VALUES (" + qs + ")";
  std::vector<long> padTo;
  std::vector<bool> lob, number, single;
  for (const Column& c : t.columns_) {
    TypeInfo ti = typeInfo(c.type);
    bool fixed = ti.dataType == "CHAR" || ti.dataType == "NCHAR";
    padTo.push_back(fixed ? (long)std::get<long long>(ti.charLength) : 0);
    lob.push_back(ti.lob);
    number.push_back(ti.dataType == "NUMBER");  // FLOAT holds a binary value
    single.push_back(ti.dataType == "BINARY_FLOAT");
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
      } else if (single[i] && bSingleValue(r[i])) {
        // a BINARY_FLOAT column holds the nearest float of the value
        sqlite3_bind_double(st, (int)i + 1, dSingleValue(r[i]));
      } else if (text && number[i] && bBeyondExact(*text)) {
        // NUMERIC affinity would round the text to a real; a BLOB stays
        // as it is, and the stand-in reads it as the number
        sqlite3_bind_blob(st, (int)i + 1, text->data(), (int)text->size(), SQLITE_TRANSIENT);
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

void Builder::columns(const Table& t, const std::string& tablespace, bool segments) {
  long long segmentColumn = 1;
  for (size_t i = 0; i < t.columns_.size(); i++) {
    const Column& c = t.columns_[i];
    TypeInfo ti = typeInfo(c.type);
    insert("ALL_TAB_COLS",
           {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name}, {"DATA_TYPE", ti.dataType},
            {"DATA_TYPE_OWNER", ti.owner}, {"DATA_LENGTH", ti.length}, {"DATA_PRECISION", ti.precision},
            {"DATA_SCALE", ti.scale}, {"NULLABLE", std::string(c.nullable ? "Y" : "N")},
            {"COLUMN_ID", (long long)(i + 1)},
            {"DEFAULT_LENGTH", c.defaultText.empty() ? kNull : V((long long)c.defaultText.size())},
            {"DATA_DEFAULT", vText(c.defaultText)}, {"CHARACTER_SET_NAME", ti.charset},
            {"CHAR_COL_DECL_LENGTH", std::holds_alternative<std::nullptr_t>(ti.charUsed) ? kNull : ti.length},
            {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed},
            {"HIDDEN_COLUMN", std::string("NO")}, {"VIRTUAL_COLUMN", std::string(c.isVirtual ? "YES" : "NO")},
            {"SEGMENT_COLUMN_ID", c.isVirtual ? kNull : V(segmentColumn)},
            {"INTERNAL_COLUMN_ID", (long long)(i + 1)}});
    if (!c.isVirtual) segmentColumn++;
    insert("ALL_COL_COMMENTS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name},
                                {"COMMENTS", vText(c.comment)}});
    // a column of a type of the schema makes the table depend on the type
    if (auto* typeOwner = std::get_if<std::string>(&ti.owner); typeOwner && *typeOwner != "SYS")
      dependency(t.owner(), t.name(), "TABLE", *typeOwner, ti.dataType, "TYPE");
    if (!ti.lob) continue;
    char seg[64], ix[64];
    snprintf(seg, sizeof seg, "SYS_LOB%010lld C%05d$$", nextObj_, (int)(i + 1));
    snprintf(ix, sizeof ix, "SYS_IL%010lld C%05d$$", nextObj_, (int)(i + 1));
    std::string segName(seg), ixName(ix);
    segName.erase(segName.find(' '), 1);
    ixName.erase(ixName.find(' '), 1);
    Attrs lobRow = {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", c.name},
                    {"SEGMENT_NAME", segName}, {"TABLESPACE_NAME", tablespace}, {"INDEX_NAME", ixName},
                    {"CHUNK", 8192LL}, {"PCTVERSION", 10LL}, {"RETENTION", nullptr},
                    {"FREEPOOLS", nullptr}, {"CACHE", std::string("NO")}, {"LOGGING", std::string("YES")},
                    {"IN_ROW", std::string("YES")}, {"FORMAT", std::string("ENDIAN NEUTRAL")},
                    {"PARTITIONED", std::string(t.partitions_.empty() ? "NO" : "YES")},
                    {"SECUREFILE", std::string("NO")}};
    for (const auto& la : t.lobAttrs_)
      if (la.first == c.name) lobRow = merge(lobRow, la.second);
    insert("ALL_LOBS", lobRow);
    std::string lobTablespace = tablespace;
    for (const auto& a : lobRow) {
      if (!std::holds_alternative<std::string>(a.second)) continue;
      if (a.first == "TABLESPACE_NAME") lobTablespace = std::get<std::string>(a.second);
      // a segment named in the create statement ("store as NAME") and its index
      if (a.first == "SEGMENT_NAME") segName = std::get<std::string>(a.second);
      if (a.first == "INDEX_NAME") ixName = std::get<std::string>(a.second);
    }
    object(t.owner(), segName, "LOB", nullptr, {}, segName.rfind("SYS_LOB", 0) == 0 ? "Y" : "N");
    if (!segments) continue;
    segment(t.owner(), segName, nullptr, "LOBSEGMENT", lobTablespace);
    segment(t.owner(), ixName, nullptr, "LOBINDEX", lobTablespace);
  }
}

void Builder::constraints(const Table& t, const std::string& tablespace, int& hidden) {
  // declared constraints, then the NOT NULL checks the server generates
  std::string key = t.owner() + "." + t.name();
  V lastChange = date(2020, 1, 1);
  for (size_t n = 0; n < t.constraints_.size(); n++) {
    const Constraint& c = t.constraints_[n];
    std::string name = constraintName(t, n);
    std::string rConstraint;
    if (c.type == 'R') {
      if (const Table* rt = pTable(c.refOwner, c.refTable))
        for (size_t k = 0; k < rt->constraints_.size(); k++)
          if ((rt->constraints_[k].type == 'P' || rt->constraints_[k].type == 'U') &&
              rt->constraints_[k].columns == c.refColumns)
            rConstraint = constraintName(*rt, k);
      if (rConstraint.empty() && recording_) {
        std::vector<std::string> cols = c.refColumns;
        rConstraint = szRecordedKey(c.refOwner, c.refTable, cols);
      }
      if (rConstraint.empty())
        throw std::runtime_error("ocifixture: " + path_ + ": foreign key " + name + " of " + key +
                                 " refers to no key of " + c.refOwner + "." + c.refTable);
    }
    bool isKey = c.type == 'P' || c.type == 'U';
    Attrs row = {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", name}, {"CONSTRAINT_TYPE", std::string(1, c.type)},
                 {"TABLE_NAME", t.name()}, {"SEARCH_CONDITION", c.type == 'C' ? V(c.condition) : kNull},
                 {"R_OWNER", c.type == 'R' ? V(c.refOwner) : kNull},
                 {"R_CONSTRAINT_NAME", c.type == 'R' ? V(rConstraint) : kNull},
                 {"DELETE_RULE", c.type == 'R' ? V(c.deleteRule) : kNull},
                 {"STATUS", std::string(c.enabled ? "ENABLED" : "DISABLED")},
                 {"DEFERRABLE", std::string("NOT DEFERRABLE")}, {"DEFERRED", std::string("IMMEDIATE")},
                 {"VALIDATED", std::string(c.enabled ? "VALIDATED" : "NOT VALIDATED")},
                 {"GENERATED", std::string(c.generatedName || c.name.empty() ? "GENERATED NAME" : "USER NAME")},
                 {"LAST_CHANGE", lastChange}, {"INDEX_OWNER", isKey ? V(t.owner()) : kNull},
                 {"INDEX_NAME", isKey ? V(name) : kNull}};
    insert("ALL_CONSTRAINTS", merge(row, c.attrs));
    for (size_t i = 0; i < c.columns.size(); i++)
      insert("ALL_CONS_COLUMNS", {{"OWNER", t.owner()}, {"CONSTRAINT_NAME", name}, {"TABLE_NAME", t.name()},
                                  {"COLUMN_NAME", c.columns[i]},
                                  {"POSITION", c.type == 'C' ? kNull : V((long long)(i + 1))}});
    if (!isKey || !c.enabled) continue;
    bool explicitIndex = false;
    for (const Index& ix : t.indexes_) explicitIndex = explicitIndex || ix.name == name;
    if (explicitIndex) continue;
    Index ix;
    ix.name = name;
    ix.unique = true;
    ix.columns = c.columns;
    ix.descending.assign(c.columns.size(), false);
    Attrs iot;
    if (t.iot_ && c.type == 'P') {
      // an index-organized table lives in its primary key
      V including = nullptr;
      for (size_t i = 0; i < t.columns_.size(); i++)
        if (t.columns_[i].name == t.iotOptions_.including) including = (long long)(i + 1);
      iot = {{"INDEX_TYPE", std::string("IOT - TOP")}, {"PCT_THRESHOLD", t.iotOptions_.pctThreshold},
             {"INCLUDE_COLUMN", including}};
    }
    indexRows(t, ix, tablespace, hidden, iot);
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
}

void Builder::table(const Table& t) {
  std::string sname = sqliteNames_[t.owner() + "." + t.name()];
  std::string tablespace = tableTablespace(t);
  sqliteTable(t, sname);
  bool partitioned = !t.partitions_.empty() || t.partType_ == "REFERENCE";
  bool temporary = !t.duration_.empty();
  // these tables keep their rows elsewhere: no segment of their own
  bool noStorage = t.iot_ || temporary || t.external_;
  bool segments = !partitioned && !noStorage && t.cluster_.empty();
  auto orNull = [&](V v) { return noStorage ? kNull : v; };
  Attrs tab = {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()},
               {"TABLESPACE_NAME", partitioned || noStorage ? kNull : V(tablespace)},
               {"CLUSTER_NAME", vText(t.cluster_)}, {"CLUSTER_OWNER", t.cluster_.empty() ? kNull : V(t.owner())},
               {"STATUS", std::string("VALID")}, {"PCT_FREE", orNull(10LL)}, {"PCT_USED", nullptr},
               {"INI_TRANS", orNull(1LL)}, {"MAX_TRANS", orNull(255LL)}, {"INITIAL_EXTENT", orNull(65536LL)},
               {"NEXT_EXTENT", orNull(1048576LL)}, {"MIN_EXTENTS", orNull(1LL)},
               {"MAX_EXTENTS", orNull(2147483645LL)}, {"PCT_INCREASE", nullptr}, {"FREELISTS", nullptr},
               {"FREELIST_GROUPS", nullptr}, {"LOGGING", temporary ? V(std::string("NO")) : orNull(std::string("YES"))},
               {"BACKED_UP", std::string("N")}, {"NUM_ROWS", (long long)t.rows_.size()}, {"BLOCKS", 5LL},
               {"EMPTY_BLOCKS", 0LL}, {"AVG_SPACE", 0LL}, {"CHAIN_CNT", 0LL}, {"AVG_ROW_LEN", 40LL},
               {"DEGREE", std::string("         1")}, {"INSTANCES", std::string("         1")},
               {"CACHE", std::string("    N")}, {"TABLE_LOCK", std::string("ENABLED")},
               {"SAMPLE_SIZE", (long long)t.rows_.size()}, {"LAST_ANALYZED", date(2020, 1, 1)},
               {"PARTITIONED", std::string(partitioned ? "YES" : "NO")},
               {"IOT_TYPE", t.iot_ ? V(std::string("IOT")) : kNull},
               {"TEMPORARY", std::string(temporary ? "Y" : "N")}, {"SECONDARY", std::string("N")},
               {"NESTED", std::string("NO")}, {"BUFFER_POOL", orNull(std::string("DEFAULT"))},
               {"ROW_MOVEMENT", std::string("DISABLED")}, {"GLOBAL_STATS", std::string("YES")},
               {"USER_STATS", std::string("NO")}, {"DURATION", vText(t.duration_)},
               {"SKIP_CORRUPT", std::string("DISABLED")}, {"MONITORING", std::string("YES")},
               {"DEPENDENCIES", std::string("DISABLED")}, {"COMPRESSION", std::string("DISABLED")},
               {"DROPPED", std::string("NO")}, {"READ_ONLY", std::string("NO")}};
  insert("ALL_TABLES", merge(tab, t.attrs_));
  long long id = object(t.owner(), t.name(), "TABLE", nullptr,
                        temporary ? Attrs{{"TEMPORARY", std::string("Y")}} : Attrs{});
  insert("ALL_TAB_COMMENTS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TABLE_TYPE", std::string("TABLE")},
                              {"COMMENTS", vText(t.comment_)}});
  columns(t, tablespace, segments || partitioned);
  int hidden = 0;
  constraints(t, tablespace, hidden);
  for (const Index& ix : t.indexes_) indexRows(t, ix, tablespace, hidden);
  if (partitioned) partitions(t, tablespace);
  else if (segments) segment(t.owner(), t.name(), nullptr, "TABLE", tablespace, (long long)t.rows_.size());
  if (t.iot_) iot(t, id);
  if (!t.cluster_.empty()) clusterMember(t);
  if (t.external_) external(t);
  logGroups(t);
  if (t.mview_) mview(t);
}

void Builder::view(const View& v) {
  std::string key = v.owner + "." + v.name;
  std::string sname = sqliteNames_.count(key) ? sqliteNames_[key] : v.name;
  // {OWNER.NAME} in the text stands for the SQLite name of that table
  std::string text = v.text;
  for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1)) {
    size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    auto it = sqliteNames_.find(text.substr(open + 1, close - open - 1));
    if (it == sqliteNames_.end()) continue;
    std::string quoted = szQuote(it->second);
    text.replace(open, close - open + 1, quoted);
  }
  exec("CREATE VIEW " + szQuote(sname) + " AS " + text);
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
            {"CHARACTER_SET_NAME", ti.charset}, {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed},
            {"SEGMENT_COLUMN_ID", (long long)(i + 1)}, {"INTERNAL_COLUMN_ID", (long long)(i + 1)}});
    insert("ALL_COL_COMMENTS", {{"OWNER", v.owner}, {"TABLE_NAME", v.name}, {"COLUMN_NAME", cols[i].first},
                                {"COMMENTS", nullptr}});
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
    const std::vector<std::string> vDdl = vDictionaryDdl(fx_.release_);
    for (const std::string& s : vDdl) exec(s);
    for (const auto& s : fx_.settings_) insert("OS$SETTINGS", {{"NAME", s.first}, {"VALUE", s.second}});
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
    // the names the server gives constraints declared without one
    for (const Table& t : fx_.tables_)
      for (size_t i = 0; i < t.constraints_.size(); i++)
        if (t.constraints_[i].name.empty())
          consNames_[t.owner() + "." + t.name() + "#" + std::to_string(i)] = "SYS_C00" + std::to_string(nextSysC_++);
    objects();
    // Statistics of the dictionary tables: without them SQLite plans the
    // joins of the dictionary queries as nested scans (a left join over a
    // subquery, or over a table without an index on the join columns, is
    // read once per outer row), so that a query's time grows with the
    // square of the schema; with them it builds automatic indexes. The
    // tables of the fixture's own data are left alone.
    const std::string sCreate = "CREATE TABLE ";
    for (const std::string& s : vDdl)
      if (s.compare(0, sCreate.size(), sCreate) == 0)
        exec("ANALYZE " + s.substr(sCreate.size(), s.find(' ', sCreate.size()) - sCreate.size()));
    exec("COMMIT");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

namespace {
// The first column of the first row of sql (0 for none or null).
long long llOne(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  long long v = 0;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}
}  // namespace

bool Builder::bIsView(const std::string& owner, const std::string& name) const {
  for (const View& v : fx_.views_)
    if (v.owner == owner && v.name == name) return true;
  if (!recording_) return false;
  sqlite3_stmt* st = nullptr;
  bool found = false;
  const char* sql = "SELECT 1 FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE = 'VIEW'";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, owner.data(), (int)owner.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.data(), (int)name.size(), SQLITE_TRANSIENT);
    found = sqlite3_step(st) == SQLITE_ROW;
  }
  sqlite3_finalize(st);
  return found;
}

void Builder::objects() {
  for (const auto& c : fx_.clusters_) cluster(c);
  for (const Table& t : fx_.tables_) table(t);
  for (const auto& l : fx_.mviewLogs_) mviewLog(l);
  for (const View& v : fx_.views_) view(v);
  for (const auto& tr : fx_.triggers_) trigger(tr);
  // refresh groups number on from the database's
  long long group = 1;
  if (recording_) group = llOne(db_, "SELECT max(REFGROUP) FROM ALL_REFRESH") + 1;
  for (const auto& g : fx_.refreshGroups_) refreshGroup(g, group++);
  for (const auto& d : fx_.dictRows_) {
    auto text = [&](const char* col) {
      for (const auto& a : d.second)
        if (a.first == col && std::holds_alternative<std::string>(a.second)) return std::get<std::string>(a.second);
      return std::string();
    };
    if (d.first == "#OBJECT") {
      Attrs extra;
      for (const auto& a : d.second)
        if (a.first != "OWNER" && a.first != "OBJECT_NAME" && a.first != "OBJECT_TYPE") extra.push_back(a);
      std::string objName = text("OBJECT_NAME");
      object(text("OWNER"), objName, text("OBJECT_TYPE"), nullptr, extra, szGenerated(objName));
    } else if (d.first == "ALL_DEPENDENCIES") {
      dependency(text("OWNER"), text("NAME"), text("TYPE"), text("REFERENCED_OWNER"), text("REFERENCED_NAME"),
                 text("REFERENCED_TYPE"));
    } else {
      insert(d.first, d.second);
    }
  }
  for (const auto& s : fx_.segmentAttrs_) {
    std::string sets;
    for (const auto& a : s.attrs) sets += (sets.empty() ? "" : ", ") + szQuote(szUp(a.first)) + " = ?";
    std::string sql = "UPDATE DBA_SEGMENTS SET " + sets + " WHERE OWNER = ? AND SEGMENT_NAME = ?" +
                      (s.partition.empty() ? "" : " AND PARTITION_NAME = ?");
    std::vector<V> values;
    for (const auto& a : s.attrs) values.push_back(a.second);
    values.push_back(s.owner);
    values.push_back(s.segment);
    if (!s.partition.empty()) values.push_back(s.partition);
    if (iExecBound(sql, values) == 0)
      throw std::runtime_error("ocifixture: " + path_ + ": no segment " + s.owner + "." + s.segment +
                               (s.partition.empty() ? "" : " partition " + s.partition) + " to give storage");
  }
  extents();
  long long id = 1;
  for (const Scripted& s : fx_.scripted_) scripted(s, id++);
  for (const std::string& s : fx_.sql_) exec(s);
}

/*------------------------------------------------------------------------
** Recording into an open database: the stand-in's DDL
*/
namespace {
bool bSqliteTable(sqlite3* db, const std::string& name) {
  sqlite3_stmt* st = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE upper(name) = upper(?1)", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, name.data(), (int)name.size(), SQLITE_TRANSIENT);
    found = sqlite3_step(st) == SQLITE_ROW;
  }
  sqlite3_finalize(st);
  return found;
}
}  // namespace

Builder::Builder(const Fixture& fx, sqlite3* db) : fx_(fx), path_("(the session's database)"), db_(db) {
  recording_ = true;
  nextObj_ = std::max(nextObj_, llOne(db_, "SELECT coalesce(max(OBJECT_ID), 0) + 1 FROM ALL_OBJECTS"));
  // SYS_C0011000 ...: the next number above the database's
  long long sysc = llOne(db_,
                         "SELECT coalesce(max(CAST(substr(CONSTRAINT_NAME, 6) AS INTEGER)), 0) + 1 FROM "
                         "ALL_CONSTRAINTS WHERE CONSTRAINT_NAME GLOB 'SYS_C[0-9]*'");
  nextSysC_ = (int)std::max<long long>(nextSysC_, sysc);
}

std::string Builder::szRecordedKey(const std::string& owner, const std::string& table,
                                   std::vector<std::string>& cols) {
  sqlite3_stmt* st = nullptr;
  const char* sql =
      "SELECT c.CONSTRAINT_NAME, cc.COLUMN_NAME FROM ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS cc ON "
      "cc.OWNER = c.OWNER AND cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME AND cc.TABLE_NAME = c.TABLE_NAME "
      "WHERE c.OWNER = ?1 AND c.TABLE_NAME = ?2 AND c.CONSTRAINT_TYPE IN ('P', 'U') "
      "ORDER BY c.CONSTRAINT_TYPE, c.CONSTRAINT_NAME, cc.POSITION";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail(sql);
  sqlite3_bind_text(st, 1, owner.data(), (int)owner.size(), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, table.data(), (int)table.size(), SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string name = (const char*)sqlite3_column_text(st, 0);
    const unsigned char* col = sqlite3_column_text(st, 1);
    if (keys.empty() || keys.back().first != name) keys.push_back({name, {}});
    keys.back().second.push_back(col ? (const char*)col : "");
  }
  sqlite3_finalize(st);
  for (const auto& k : keys)
    if (cols.empty() || k.second == cols) {
      // without columns: the primary key (P sorts first)
      cols = k.second;
      return k.first;
    }
  return {};
}

void Builder::record() {
  for (const Table& t : fx_.tables_) {
    std::string n = t.owner() + "." + t.name();
    sqliteNames_[n] = bSqliteTable(db_, t.name()) ? n : t.name();
    for (size_t i = 0; i < t.constraints_.size(); i++)
      if (t.constraints_[i].name.empty())
        consNames_[n + "#" + std::to_string(i)] = "SYS_C00" + std::to_string(nextSysC_++);
  }
  for (const View& v : fx_.views_) {
    std::string n = v.owner + "." + v.name;
    sqliteNames_[n] = bSqliteTable(db_, v.name) ? n : v.name;
  }
  // the extents follow the segments: written again for all of them
  std::string table;
  std::set<std::string> present, known;
  if (eDictStore("DBA_EXTENTS", fx_.release_, table, present, known) != DictKind::kAbsent && !table.empty())
    exec("DELETE FROM " + szQuote(table));
  objects();
}

void Builder::recordMview(const Table& t) { mview(t); }

void Builder::recordIndexes(const Table& t) {
  // the hidden columns of expressions go on from the table's
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT count(*) FROM ALL_TAB_COLS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND HIDDEN_COLUMN = 'YES'";
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail(sql);
  sqlite3_bind_text(st, 1, t.owner().data(), (int)t.owner().size(), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, t.name().data(), (int)t.name().size(), SQLITE_TRANSIENT);
  int hidden = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
  sqlite3_finalize(st);
  for (const Index& ix : t.indexes_) indexRows(t, ix, tableTablespace(t), hidden);
}

void Builder::recordConstraints(const Table& t) {
  std::string n = t.owner() + "." + t.name();
  for (size_t i = 0; i < t.constraints_.size(); i++)
    if (t.constraints_[i].name.empty())
      consNames_[n + "#" + std::to_string(i)] = "SYS_C00" + std::to_string(nextSysC_++);
  int hidden = 0;
  constraints(t, tableTablespace(t), hidden);
}

void Fixture::build(const std::string& path) const {
  Builder b(*this, path);
  b.run();
}

}  // namespace ocifx
