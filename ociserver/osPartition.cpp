/*
** "t PARTITION (p)" in a query: the rows of one partition of a table, as a
** predicate over the partitioning key that the fixture's dictionary
** describes (ALL_PART_TABLES, ALL_PART_KEY_COLUMNS, ALL_TAB_PARTITIONS with
** the bounds in the server's HIGH_VALUE text). The predicates of a table's
** partitions never overlap and together take every row:
**   RANGE (and INTERVAL)  key >= the previous bound and key < this bound,
**                         compared column by column; MAXVALUE is above
**                         every value and a null key sorts as MAXVALUE
**                         does, below it
**   LIST                  key in the values (NULL as IS NULL); DEFAULT
**                         takes what no other partition lists
**   HASH                  os_part_hash(key, count) = position - 1
** Used by the rewriting (osSql.cpp) on the session's connection.
** Reference and system partitioning, subpartitions named directly and a
** bound the stand-in cannot read fail with ORA-00900 and are logged.
*/
#include "ociserver/osCommon.h"

#include <string>
#include <vector>

namespace os {
namespace {

std::vector<std::vector<std::string>> vRows(Session* ses, const std::string& sql,
                                            const std::vector<std::string>& args) {
  std::vector<std::vector<std::string>> out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    vUnknownStatement(sql, "the dictionary of partitions is missing");
  }
  for (size_t i = 0; i < args.size(); i++)
    sqlite3_bind_text(st, (int)i + 1, args[i].c_str(), -1, SQLITE_TRANSIENT);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(st); c++) {
      const unsigned char* p = sqlite3_column_text(st, c);
      row.push_back(p ? (const char*)p : "");
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  // A break (OCIBreak) that lands while the dictionary is read ends the
  // statement as a break, never as a dictionary without partitions.
  if (rc == SQLITE_INTERRUPT) vThrowOra(1013);
  return out;
}

// The items of a bound list at top level ("'A', 'B'", "TO_DATE(...), 100").
std::vector<std::string> vItems(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(') depth++;
    if (!quoted && c == ')') depth--;
    if (!quoted && depth == 0 && c == ',') {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  out.push_back(cur);
  for (std::string& s : out) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }
  return out;
}

// One bound item as SQLite text: a number, a quoted string, NULL, or a
// date as the stand-in stores it ("TO_DATE(' 2019-03-01 00:00:00', ...)").
// "MAXVALUE" and "DEFAULT" are returned as they are.
std::string szBoundItem(const std::string& item, const std::string& where) {
  std::string up = szUpper(item);
  if (up == "MAXVALUE" || up == "DEFAULT" || up == "NULL") return up;
  if (up.compare(0, 8, "TO_DATE(") == 0 || up.compare(0, 13, "TIMESTAMP' ") == 0 ||
      up.compare(0, 10, "TIMESTAMP'") == 0) {
    size_t q1 = item.find('\''), q2 = q1 == std::string::npos ? q1 : item.find('\'', q1 + 1);
    if (q2 == std::string::npos) vUnknownStatement(where, "a bound the stand-in cannot read: " + item);
    std::string body = item.substr(q1 + 1, q2 - q1 - 1);
    size_t a = body.find_first_not_of(' ');
    body = a == std::string::npos ? std::string() : body.substr(a);
    DateTime dt;
    if (!bParseStoredDate(body.data(), body.size(), dt))
      vUnknownStatement(where, "a bound the stand-in cannot read: " + item);
    return "'" + szStoredDate(dt) + "'";
  }
  if (!item.empty() && item.front() == '\'' && item.back() == '\'') return item;
  Decimal d;
  if (bDecimalFromText(item, d)) return item;
  vUnknownStatement(where, "a bound the stand-in cannot read: " + item);
}

// key < bound, column by column ("MAXVALUE" above all; a null key is taken
// as just below MAXVALUE).
std::string szBelow(const std::vector<std::string>& keys, const std::vector<std::string>& bound) {
  std::string out;
  for (size_t i = keys.size(); i-- > 0;) {
    const std::string& k = keys[i];
    const std::string& b = i < bound.size() ? bound[i] : std::string("MAXVALUE");
    std::string lt, eq;
    if (b == "MAXVALUE") {
      lt = "1";
      eq = "0";
    } else {
      lt = "(" + k + " IS NOT NULL AND " + k + " < " + b + ")";
      eq = "(" + k + " IS NOT NULL AND " + k + " = " + b + ")";
    }
    out = out.empty() ? lt : "(" + lt + " OR (" + eq + " AND " + out + "))";
  }
  return out.empty() ? "0" : out;
}

// The range of the first key column that a RANGE partition's rows lie in,
// as terms the table's key index can seek on (" AND k >= lo AND k <= hi"),
// so that reading one partition does not scan the whole table. The terms
// follow from the predicate of szBelow: below a bound other than MAXVALUE
// the first column is not null and at most the bound's; not below the
// previous bound, it is at least that bound's or null.
std::string szFirstKeyRange(const std::string& key, const std::vector<std::string>& hi,
                            const std::vector<std::string>& lo) {
  const bool bHi = !hi.empty() && hi[0] != "MAXVALUE";
  const bool bLo = !lo.empty() && lo[0] != "MAXVALUE";
  std::string out;
  if (bHi) out += " AND " + key + " <= " + hi[0];
  if (bLo) out += bHi ? " AND " + key + " >= " + lo[0] : " AND (" + key + " >= " + lo[0] + " OR " + key + " IS NULL)";
  return out;
}

std::string szListOf(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
  // one key column: the usual case; several: each value is a tuple
  std::string out;
  for (const std::string& v : values) {
    std::string one;
    if (keys.size() == 1) {
      one = v == "NULL" ? keys[0] + " IS NULL" : keys[0] + " = " + v;
    } else {
      std::string inner = v;
      if (!inner.empty() && inner.front() == '(' && inner.back() == ')') inner = inner.substr(1, inner.size() - 2);
      std::vector<std::string> parts = vItems(inner);
      for (size_t i = 0; i < keys.size() && i < parts.size(); i++)
        one += (i ? " AND " : "") + (parts[i] == "NULL" ? keys[i] + " IS NULL" : keys[i] + " = " + parts[i]);
    }
    out += (out.empty() ? "(" : " OR (") + one + ")";
  }
  return out.empty() ? "0" : out;
}

}  // namespace

std::string szPartitionPredicate(Session* ses, const std::string& owner, const std::string& table,
                                 const std::string& partition, const std::string& where) {
  auto type = vRows(ses, "SELECT PARTITIONING_TYPE FROM ALL_PART_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                    {owner, table});
  if (type.empty()) vThrowOra(14501, "object is not partitioned");
  // The partition and its neighbour are looked up by their keys (the
  // dictionary keeps ALL_TAB_PARTITIONS keyed): a run of one statement per
  // partition reads the dictionary in time linear in the partitions.
  auto mine = vRows(ses,
                    "SELECT HIGH_VALUE, PARTITION_POSITION FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = ?1 AND "
                    "TABLE_NAME = ?2 AND PARTITION_NAME = ?3",
                    {owner, table, partition});
  if (mine.empty()) vThrowOra(2149, "Specified partition does not exist");
  const std::string& position = mine[0][1];
  std::vector<std::string> keys;
  for (auto& r : vRows(ses,
                       "SELECT COLUMN_NAME FROM ALL_PART_KEY_COLUMNS WHERE OWNER = ?1 AND NAME = ?2 AND "
                       "trim(OBJECT_TYPE) = 'TABLE' ORDER BY COLUMN_POSITION",
                       {owner, table}))
    keys.push_back("\"" + r[0] + "\"");
  if (keys.empty()) vUnknownStatement(where, "a partitioned table without key columns");
  auto bound = [&](const std::string& text) {
    std::vector<std::string> v;
    for (const std::string& item : vItems(text)) v.push_back(szBoundItem(item, where));
    return v;
  };
  const std::string& kind = type[0][0];
  if (kind == "HASH") {
    auto n = vRows(ses,
                   "SELECT count(*), coalesce(sum(PARTITION_POSITION < ?3), 0) FROM ALL_TAB_PARTITIONS WHERE "
                   "TABLE_OWNER = ?1 AND TABLE_NAME = ?2",
                   {owner, table, position});
    std::string key;
    for (const std::string& k : keys) key += (key.empty() ? "" : " || '|' || ") + std::string("coalesce(") + k + ", '')";
    return "os_part_hash(" + key + ", " + n[0][0] + ") = " + n[0][1];
  }
  if (kind == "RANGE") {
    std::vector<std::string> hi = bound(mine[0][0]), lo;
    std::string pred = szBelow(keys, hi);
    auto prev = vRows(ses,
                      "SELECT HIGH_VALUE FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2 AND "
                      "PARTITION_POSITION < ?3 ORDER BY PARTITION_POSITION DESC LIMIT 1",
                      {owner, table, position});
    if (!prev.empty()) {
      lo = bound(prev[0][0]);
      pred = "(" + pred + " AND NOT " + szBelow(keys, lo) + ")";
    }
    return pred + szFirstKeyRange(keys[0], hi, lo);
  }
  if (kind == "LIST") {
    std::vector<std::string> values = bound(mine[0][0]);
    if (values.size() == 1 && values[0] == "DEFAULT") {
      std::vector<std::string> others;
      for (auto& r : vRows(ses,
                           "SELECT HIGH_VALUE FROM ALL_TAB_PARTITIONS WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2 "
                           "AND PARTITION_POSITION <> ?3",
                           {owner, table, position}))
        for (const std::string& v : bound(r[0])) others.push_back(v);
      // a null key no partition lists goes to DEFAULT too
      return "coalesce(NOT (" + szListOf(keys, others) + "), 1)";
    }
    return szListOf(keys, values);
  }
  vUnknownStatement(where, kind + " partitioning");
}

}  // namespace os
