/*
** Shared helpers of the dictionary-changing handlers (see hdDict.h).
*/
#include "ociserver/hdDict.h"

namespace os {

// Builds the SQLite names, text values and dictionary rows that the statement handlers share.
// Table lookups go through the session's name set, loaded on first use, and index rows pass
// through vInsertDict, which fits a row to the columns its target really has. Failures leave as
// exceptions through call.fail or vThrowSqlite. Nothing here begins or commits a transaction, so
// the caller has to put its own around these writes.
std::string szQ(const std::string& name) { return "\"" + name + "\""; }

std::string szTableOf(Session* ses, const std::string& owner, const std::string& name) {
  if (!ses->bNamesLoaded) vLoadNames(ses);
  std::string full = owner + "." + name;
  // The set is searched in upper case, but the name goes back in the caller's spelling. For owner
  // A and table T the result is "A.T" if that is known, else "T", without a check that T exists.
  if (ses->tables.count(szUpper(full))) return full;
  return name;
}

bool bHasTable(Session* ses, const std::string& sqliteName) {
  if (!ses->bNamesLoaded) vLoadNames(ses);
  return ses->tables.count(szUpper(sqliteName)) != 0;
}

std::string szText(const Value& v) {
  if (v.kind == Value::kText || v.kind == Value::kBlob) return v.s;
  if (v.kind == Value::kInt) return std::to_string(v.i);
  return {};
}

std::string szIdentOf(const std::string& tok) {
  // "Ab" in quotes gives Ab, while a bare ab gives AB. The length test keeps a lone quote
  // character out of this branch.
  if (tok.size() >= 2 && tok.front() == '"') return tok.substr(1, tok.size() - 2);
  return szUpper(tok);
}

void vInsertDict(Call& call, const std::string& table, const DictRow& row) {
  std::vector<std::string> have;
  // Names are read in upper case, so the keys of a DictRow must be upper case to match.
  for (auto& r : call.rows("SELECT upper(name) FROM pragma_table_info(?1)", {Value::text(table)}))
    have.push_back(szText(r[0]));
  if (have.empty()) call.fail(942, "(" + table + ")");
  std::string cols, marks;
  std::vector<Value> values;
  for (const auto& c : row) {
    bool present = false;
    for (const std::string& h : have) present = present || h == c.first;
    // A column the table lacks is dropped silently, a misspelt one too.
    if (!present) continue;
    cols += (cols.empty() ? "" : ", ") + szQ(c.first);
    values.push_back(c.second);
    // Numbered after the push, from the values kept: with the second of three columns skipped the
    // marks are "?1, ?2", in step with the binds below.
    marks += (marks.empty() ? "?" : ", ?") + std::to_string(values.size());
  }
  // binds go one by one: the row's length is not fixed
  sqlite3_stmt* st = nullptr;
  std::string sql = "INSERT INTO " + szQ(table) + " (" + cols + ") VALUES (" + marks + ")";
  int rc = sqlite3_prepare_v2(call.ses->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    vThrowSqlite(call.ses, rc, sql);
  }
  for (size_t i = 0; i < values.size(); i++) {
    const Value& v = values[i];
    int k = (int)i + 1;
    if (v.kind == Value::kInt) sqlite3_bind_int64(st, k, v.i);
    else if (v.kind == Value::kReal) sqlite3_bind_double(st, k, v.d);
    else if (v.kind == Value::kText) sqlite3_bind_text(st, k, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT);
    else if (v.kind == Value::kBlob) sqlite3_bind_blob(st, k, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT);
    else sqlite3_bind_null(st, k);
  }
  rc = sqlite3_step(st);
  // Finalized before the result is tested, so the statement is freed on the throwing path too.
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) vThrowSqlite(call.ses, rc, sql);
}

std::vector<std::string>& rPkgArray(Call& call, const std::string& var) {
  Value n = call.one(
      "SELECT count(*) FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = 'APLDDP01' AND OBJECT_TYPE = "
      "'PACKAGE' AND STATUS = 'VALID'",
      {Value::text(call.ses->szUser)});
  if (n.i == 0)
    call.fail(6550, "1, column 7:\nPLS-00201: identifier 'APLDDP01." + var + "' must be declared");
  // The caller gets a reference and changes the session's own array, which starts empty on first
  // use.
  return call.ses->pkgArrays["APLDDP01." + var];
}

void vObjectRow(Call& call, const std::string& owner, const std::string& name, const std::string& type) {
  // The aggregate SELECT returns one row even from an empty ALL_OBJECTS, so the first object gets
  // id 1; with 57 as the highest, the next gets 58.
  call.exec(
      "INSERT INTO ALL_OBJECTS (OWNER, OBJECT_NAME, OBJECT_ID, DATA_OBJECT_ID, OBJECT_TYPE, CREATED, "
      "LAST_DDL_TIME, TIMESTAMP, STATUS, TEMPORARY, GENERATED, SECONDARY) SELECT ?1, ?2, "
      "coalesce(max(OBJECT_ID), 0) + 1, coalesce(max(OBJECT_ID), 0) + 1, ?3, ora_sysdate(), ora_sysdate(), "
      "replace(ora_sysdate(), ' ', ':'), 'VALID', 'N', 'N', 'N' FROM ALL_OBJECTS",
      {Value::text(owner), Value::text(name), Value::text(type)});
}

void vIndexRows(Call& call, const std::string& owner, const std::string& table, const std::string& index,
                bool unique, const std::vector<std::string>& cols, const std::vector<bool>& descending) {
  auto t = [](const char* s) { return Value::text(s); };
  vInsertDict(call, "ALL_INDEXES",
              {{"OWNER", Value::text(owner)}, {"INDEX_NAME", Value::text(index)}, {"INDEX_TYPE", t("NORMAL")},
               {"TABLE_OWNER", Value::text(owner)}, {"TABLE_NAME", Value::text(table)}, {"TABLE_TYPE", t("TABLE")},
               {"UNIQUENESS", t(unique ? "UNIQUE" : "NONUNIQUE")}, {"COMPRESSION", t("DISABLED")},
               {"TABLESPACE_NAME", t("USERS")}, {"INI_TRANS", Value::of(2)}, {"MAX_TRANS", Value::of(255)},
               {"PCT_FREE", Value::of(0)}, {"LOGGING", t("YES")}, {"STATUS", t("VALID")}, {"PARTITIONED", t("NO")},
               {"TEMPORARY", t("N")}, {"GENERATED", t("N")}, {"SECONDARY", t("N")}, {"DROPPED", t("NO")},
               {"VISIBILITY", t("VISIBLE")}});
  for (size_t i = 0; i < cols.size(); i++) {
    // The list may be shorter than cols or empty; columns beyond its end are ascending.
    bool desc = i < descending.size() && descending[i];
    vInsertDict(call, "ALL_IND_COLUMNS",
                {{"INDEX_OWNER", Value::text(owner)}, {"INDEX_NAME", Value::text(index)},
                 {"TABLE_OWNER", Value::text(owner)}, {"TABLE_NAME", Value::text(table)},
                 {"COLUMN_NAME", Value::text(cols[i])}, {"COLUMN_POSITION", Value::of((sb8)(i + 1))},
                 {"COLUMN_LENGTH", Value::of(30)}, {"CHAR_LENGTH", Value::of(30)}, {"DESCEND", t(desc ? "DESC" : "ASC")}});
  }
  vObjectRow(call, owner, index, "INDEX");
}

std::string szNewSysConstraintName(Call& call) {
  Value n = call.one("SELECT count(*) FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME LIKE 'SYS\\_C%' ESCAPE '\\'");
  char sys[32];
  // The count is only a starting point, since dropped constraints leave gaps. With 9000 and 9002
  // left the count is 2, so 9002 is tried, found taken, and SYS_C0009003 is returned. The name
  // isn't reserved: until the caller inserts its row, another call returns the same one.
  for (long long i = n.i + 9000;; i++) {
    snprintf(sys, sizeof sys, "SYS_C%07lld", i);
    if (call.one("SELECT count(*) FROM ALL_CONSTRAINTS WHERE CONSTRAINT_NAME = ?1", {Value::text(sys)}).i == 0) break;
  }
  return sys;
}

}  // namespace os
