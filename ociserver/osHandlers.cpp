/*
** The handler registry, the Call services handlers use, and the handlers of
** the statements every session needs whatever the program: COMMIT,
** ROLLBACK, ALTER SESSION SET, SET TRANSACTION READ ONLY and LOCK TABLE.
** Handlers for the program's own PL/SQL blocks live in their own files
** (hd*.cpp), one per subject, and register themselves the same way.
*/
#include "ociserver/osHandlers.h"

#include <regex>

namespace os {

namespace {
// A pattern: a regex, or a matcher function in its place.
struct Pattern {
  std::regex re;
  MatchFn match = nullptr;
  HandlerFn fn = nullptr;
};
struct Registry {
  std::unordered_map<std::string, HandlerFn> exact;
  std::vector<Pattern> first;     // tried before patterns
  std::vector<Pattern> patterns;  // patterns and matchers
};
Registry& rReg() {
  static Registry r;
  return r;
}
}  // namespace

HandlerReg::HandlerReg(const char* text, HandlerFn fn) { rReg().exact[szNormalize(text)] = fn; }

PatternReg::PatternReg(const char* regex, HandlerFn fn) : PatternReg(regex, fn, false) {}

PatternReg::PatternReg(const char* regex, HandlerFn fn, bool bFirst) {
  auto& list = bFirst ? rReg().first : rReg().patterns;
  list.push_back(Pattern{std::regex(regex, std::regex::ECMAScript), nullptr, fn});
}

MatcherReg::MatcherReg(MatchFn match, HandlerFn fn) { rReg().patterns.push_back(Pattern{std::regex(), match, fn}); }

HandlerFn pFindHandler(const std::string& norm, std::vector<std::string>& groups) {
  Registry& r = rReg();
  auto it = r.exact.find(norm);
  if (it != r.exact.end()) return it->second;
  for (auto* list : {&r.first, &r.patterns}) {
    for (auto& p : *list) {
      if (p.match != nullptr) {
        groups.clear();
        if (p.match(norm, groups)) return p.fn;
        continue;
      }
      // the regex engine recurses per character: a long text (a user's
      // block with a long literal) would exhaust the stack
      if (norm.size() > kPatternMaxText) continue;
      std::smatch m;
      if (std::regex_match(norm, m, p.re)) {
        groups.clear();
        for (size_t i = 0; i < m.size(); i++) groups.push_back(m[i].str());
        return p.fn;
      }
    }
  }
  return nullptr;
}

/*------------------------------------------------------------------------
** Call services
*/
static const Bind* pBindNamed(const Stmt* st, const std::string& nameIn) {
  std::string name = szLower(nameIn);
  if (name.empty() || name[0] != ':') name = ":" + name;
  for (const Bind* b : st->binds)
    if (b->szName == name) return b;
  return nullptr;
}

bool Call::bHas(const std::string& name) const { return pBindNamed(stmt, name) != nullptr; }

Value Call::in(const std::string& name) const {
  const Bind* b = pBindNamed(stmt, name);
  if (!b) vThrowOra(1008);
  return valBind(b, iter);
}

void Call::out(const std::string& name, const Value& v, SrcClass src) {
  const Bind* b = pBindNamed(stmt, name);
  if (!b) vThrowOra(1008);
  Target t = tgtBind(b, iter);
  ColDesc col;
  col.src = src;
  if (!t.valuep && v.isNull()) {
    if (t.ind) *t.ind = -1;
    return;
  }
  Value copy = v;
  int code = iPutValue(ses, col, cellOf(copy), t);
  // a value that does not fit an OUT variable is PL/SQL's numeric or value
  // error, as on the server
  if (code == 1406) vThrowOra(6502, ": character string buffer too small");
  if (code == 1405) vThrowOra(1405);
}

static void vBindArgs(Session* ses, sqlite3_stmt* st, std::initializer_list<Value> args) {
  int k = 1;
  for (const Value& v : args) {
    switch (v.kind) {
      case Value::kNull: sqlite3_bind_null(st, k); break;
      case Value::kInt: sqlite3_bind_int64(st, k, v.i); break;
      case Value::kReal: sqlite3_bind_double(st, k, v.d); break;
      case Value::kText: sqlite3_bind_text(st, k, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT); break;
      case Value::kBlob: sqlite3_bind_blob(st, k, v.s.data(), (int)v.s.size(), SQLITE_TRANSIENT); break;
    }
    k++;
  }
  (void)ses;
}

Value valOfColumn(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return Value::of(sqlite3_column_int64(st, c));
    case SQLITE_FLOAT: return Value::ofReal(sqlite3_column_double(st, c));
    case SQLITE_TEXT: {
      Value v = Value::text(std::string((const char*)sqlite3_column_text(st, c), sqlite3_column_bytes(st, c)));
      v.sub = (ub1)sqlite3_value_subtype(sqlite3_column_value(st, c));
      return v;
    }
    case SQLITE_BLOB: {
      const char* p = (const char*)sqlite3_column_blob(st, c);
      return Value::blob(std::string(p ? p : "", sqlite3_column_bytes(st, c)));
    }
    default: return Value::null();
  }
}

std::vector<std::vector<Value>> Call::rows(const std::string& sql, std::initializer_list<Value> args) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    vThrowSqlite(ses, rc, sql);
  }
  vBindArgs(ses, st, args);
  std::vector<std::vector<Value>> out;
  int n = sqlite3_column_count(st);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Value> row;
    for (int c = 0; c < n; c++) row.push_back(valOfColumn(st, c));
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) vThrowSqlite(ses, rc, sql);
  return out;
}

Value Call::one(const std::string& sql, std::initializer_list<Value> args) {
  auto r = rows(sql, args);
  if (r.empty() || r[0].empty()) return Value::null();
  return r[0][0];
}

Value Call::must(const std::string& sql, std::initializer_list<Value> args) {
  auto r = rows(sql, args);
  if (r.empty() || r[0].empty()) vThrowOra(1403);
  return r[0][0];
}

void Call::exec(const std::string& sql, std::initializer_list<Value> args) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    vThrowSqlite(ses, rc, sql);
  }
  vBindArgs(ses, st, args);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) vThrowSqlite(ses, rc, sql);
}

std::vector<std::vector<Value>> Call::oracleRows(const std::string& sqlIn) {
  std::string sql = szRewrite(ses, vTokenize(sqlIn));
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    vThrowSqlite(ses, rc, sqlIn);
  }
  int n = sqlite3_bind_parameter_count(st);
  for (int k = 1; k <= n; k++) {
    const char* pname = sqlite3_bind_parameter_name(st, k);
    const Bind* b = pBindNamed(stmt, pname ? pname : "");
    if (!b) {
      sqlite3_finalize(st);
      vThrowOra(1008);
    }
    vBindToSqlite(st, k, b, iter);
  }
  std::vector<std::vector<Value>> out;
  int cols = sqlite3_column_count(st);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Value> row;
    for (int c = 0; c < cols; c++) row.push_back(valOfColumn(st, c));
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) vThrowSqlite(ses, rc, sqlIn);
  return out;
}

SrcClass srcOfValue(const Value& v) {
  if (v.kind == Value::kText) {
    if (v.sub == kSubDate) return kSrcDate;
    if (v.sub == kSubTimestamp) return kSrcTimestamp;
    if (v.sub == kSubTimestampTz) return kSrcTimestampTz;
  }
  return srcGuess(v);
}

void Call::result(std::vector<ColDesc> cols, std::vector<std::vector<Value>> r) {
  bResult = true;
  resCols = std::move(cols);
  resRows = std::move(r);
}

void Call::output(const std::string& line) {
  if (ses->bOutputEnabled) ses->output.push_back(line);
}

void Call::fail(int ora, const std::string& detail) { vThrowOra(ora, detail); }

/*------------------------------------------------------------------------
** Statements every session needs
*/
OS_HANDLER(kCommit, "commit") { vCommit(call.ses); }
OS_HANDLER(kCommitWork, "commit work") { vCommit(call.ses); }
OS_HANDLER(kRollback, "rollback") { vRollback(call.ses); }
OS_HANDLER(kRollbackWork, "rollback work") { vRollback(call.ses); }
OS_HANDLER(kReadOnly, "set transaction read only") { vTransStart(call.ses, OCI_TRANS_READONLY); }

OS_HANDLER(kNull, "begin null; end;") { call.processed = 1; }

// BEGIN :x := <expression>; END; -- the expression evaluated by SQLite with
// the block's other binds.
OS_PATTERN(kAssign, "^begin (:\\w+) := ([^;]+); end;$") {
  auto r = call.oracleRows("select " + call.groups[2] + " from dual");
  Value v = r.empty() ? Value::null() : r[0][0];
  call.out(call.groups[1], v, srcOfValue(v));
}

// BEGIN SELECT <list> INTO :a, :b FROM ...; END; -- one row into the binds,
// ORA-01403 without a row and ORA-01422 with more than one.
OS_PATTERN(kSelectInto, "^begin select ([^;]+?) into ((?::\\w+)(?:, :\\w+)*) from ([^;]+); end;$") {
  std::vector<std::string> targets;
  std::string list = call.groups[2];
  size_t pos = 0;
  while (pos < list.size()) {
    size_t comma = list.find(", ", pos);
    targets.push_back(list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 2;
  }
  auto rows = call.oracleRows("select " + call.groups[1] + " from " + call.groups[3]);
  if (rows.empty()) call.fail(1403);
  if (rows.size() > 1) call.fail(1422);
  if (rows[0].size() != targets.size()) call.fail(913);
  for (size_t i = 0; i < targets.size(); i++) call.out(targets[i], rows[0][i], srcOfValue(rows[0][i]));
}

// ALTER SESSION SET name = value: kept as a session parameter; the NLS date
// formats change how dates show as text.
OS_PATTERN(kAlterSession, "^alter session set (\\w+) ?= ?(.+)$") {
  std::string name = szLower(call.groups[1]);
  std::string value = call.groups[2];
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    value = value.substr(1, value.size() - 2);
    std::string v;
    for (size_t i = 0; i < value.size(); i++) {
      v += value[i];
      if (value[i] == '\'' && i + 1 < value.size() && value[i + 1] == '\'') i++;
    }
    value = v;
  }
  if (name == "current_schema") {
    // a quoted name as written, else upper case; the schema must exist
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    else value = szUpper(value);
    if (!call.ses->bNamesLoaded) vLoadNames(call.ses);
    if (!call.ses->schemas.count(value)) call.fail(1435);
  }
  if (name.compare(0, 4, "nls_") == 0 && name.find("format") != std::string::npos &&
      !pCompileDateFormat(value))
    call.fail(1821);
  call.ses->nls[name] = value;
  vCompileNls(call.ses);
  call.processed = 0;
}

// ALTER SESSION SET EVENTS '...': accepted and kept.
OS_PATTERN(kAlterEvents, "^alter session set events (.+)$") {
  call.ses->nls["events"] = call.groups[1];
  call.processed = 0;
}

// LOCK TABLE t IN <mode> MODE [NOWAIT]: the session's write transaction
// holds the lock; another session's lock makes NOWAIT fail with ORA-00054.
OS_PATTERN(kLockTable, "^lock table (.+) in (.+) mode( nowait)?$") {
  Session* ses = call.ses;
  bool nowait = !call.groups[3].empty();
  if (nowait) sqlite3_busy_timeout(ses->db, 0);
  try {
    vBeginWrite(ses);
  } catch (...) {
    if (nowait) sqlite3_busy_timeout(ses->db, 10000);
    throw;
  }
  if (nowait) sqlite3_busy_timeout(ses->db, 10000);
  call.processed = 0;
}

}  // namespace os
