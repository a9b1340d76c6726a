/*
** Statements of the stand-in: prepare, bind by name, define by position,
** execute (handlers, scripted results, or SQLite after rewriting), the
** implicit describe of select lists, array fetch with the interface's
** end-of-data rule (a short last batch returns OCI_NO_DATA with its rows),
** piecewise fetch of the dynamically defined columns (each in turn), and parameter
** descriptors.
**
** Order of answers at execute, on the normalised text:
**   1. a handler (osHandlers.h), exact text first, then patterns;
**   2. a scripted result of the fixture (OS$SCRIPTED), by text and binds;
**   3. SQLite, after the light rewriting of osSql.cpp; what SQLite cannot
**      prepare fails with ORA-00900 and is logged (or ORA-00942/00904 when
**      it names a missing table or column).
** PL/SQL blocks never go to SQLite: without a handler they are unknown.
**
** A statement runs on the session of the service context given to
** OCIStmtExecute; its prepared SQLite statement is kept for the next execute
** of the same text on the same connection (array DML in chunks, repeated
** probes).
*/
#include "ociserver/osHandlers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

/*------------------------------------------------------------------------
** Cursor: the SQLite side of a statement handle
*/
struct Cursor {
  sqlite3* db = nullptr;
  sqlite3_stmt* prep = nullptr;  // the statement's own SQL, kept for reuse
  std::string sql;
  sqlite3_stmt* script = nullptr;  // a scripted result being read
  sqlite3_stmt* rs = nullptr;      // the result set being read (prep or script)
  bool mem = false;                // rows produced by a handler
  std::vector<std::vector<Value>> rows;
  size_t next = 0;
  bool haveRow = false;  // rs (or rows[next]) holds a row not yet delivered
  bool done = true;
  int ncols = 0;
  ~Cursor() {
    if (script) sqlite3_finalize(script);
    if (prep) sqlite3_finalize(prep);
  }
  void vEndResult() {
    if (rs) sqlite3_reset(rs);
    rs = nullptr;
    if (script) {
      sqlite3_finalize(script);
      script = nullptr;
    }
    mem = false;
    rows.clear();
    next = 0;
    haveRow = false;
    done = true;
  }
  Cell cell(int c) const {
    if (mem) return cellOf(rows[next][c]);
    return cellOf(rs, c);
  }
};

Stmt::~Stmt() { vUnlinkStmt(this); }

void vDropCursor(Stmt* st) { st->cur.reset(); }

void CursorDeleter::operator()(Cursor* c) const { delete c; }

/*------------------------------------------------------------------------
** Describe
*/
// Display name of a result column: upper case unless the statement quotes
// it; the functions of the rewriting get their vendor names back.
static std::string szDisplayName(const std::string& raw, const std::string& sql) {
  if (sql.find("\"" + raw + "\"") != std::string::npos) return raw;
  std::string s = raw;
  static const std::pair<const char*, const char*> back[] = {
      {"ora_user()", "user"}, {"ora_sysdate()", "sysdate"}, {"ora_systimestamp()", "systimestamp"},
      {"ora_uid()", "uid"}};
  for (auto& b : back) {
    size_t at;
    while ((at = s.find(b.first)) != std::string::npos) s.replace(at, strlen(b.first), b.second);
  }
  std::string out;
  bool q = false;
  for (char c : s) {
    if (c == '\'') q = !q;
    if (!q && c == ' ') continue;
    out += q ? c : (char)toupper((unsigned char)c);
  }
  return out;
}

static ColDesc colFromValue(const Cell& v, bool haveRow, int subtype) {
  ColDesc d;
  if (haveRow && (v.type == SQLITE_INTEGER || v.type == SQLITE_FLOAT)) {
    bParseOracleType("NUMBER", d, 0);
    return d;
  }
  if (haveRow && v.type == SQLITE_BLOB && subtype == kSubNumber) return bParseOracleType("NUMBER", d, 0), d;
  if (haveRow && v.type == SQLITE_BLOB) {
    bParseOracleType("RAW(2000)", d, 0);
    return d;
  }
  if (haveRow && v.type == SQLITE_TEXT) {
    // the vendor functions tag their datetime results
    if (subtype == kSubDate) return bParseOracleType("DATE", d, 0), d;
    if (subtype == kSubTimestamp) return bParseOracleType("TIMESTAMP(9)", d, 0), d;
    if (subtype == kSubTimestampTz) return bParseOracleType("TIMESTAMP(9) WITH TIME ZONE", d, 0), d;
  }
  bParseOracleType("VARCHAR2(4000)", d, kOciCsidAl32Utf8);
  return d;
}

// The description of a table column from the dictionary of the fixture.
static bool bDictColumn(Session* ses, const std::string& table, const std::string& column,
                        ColDesc& d) {
  if (!ses->bNamesLoaded) vLoadNames(ses);
  // the column store holds every column at every release (the view shows
  // the release's); a database without it has the view only
  const bool bStore = ses->tables.count("OS$TAB_COLS") != 0;
  if (!bStore && !ses->tables.count("ALL_TAB_COLUMNS")) return false;
  std::string owner, name = table;
  size_t dot = table.find('.');
  if (dot != std::string::npos) {
    owner = table.substr(0, dot);
    name = table.substr(dot + 1);
  }
  sqlite3_stmt* st = nullptr;
  const std::string sql = std::string(
      "SELECT data_type, data_length, data_precision, data_scale, nullable, char_used, "
      "char_length, character_set_name, column_name FROM ") + (bStore ? "\"OS$TAB_COLS\" " : "all_tab_columns ") +
      "WHERE upper(table_name) = ?1 AND upper(column_name) = ?2 AND (?3 = '' OR owner = ?3) "
      "ORDER BY owner = ?4 DESC LIMIT 1";
  if (sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, column.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 3, owner.c_str(), -1, SQLITE_TRANSIENT);
  const std::string schema = szCurrentSchema(ses);
  sqlite3_bind_text(st, 4, schema.c_str(), -1, SQLITE_TRANSIENT);
  bool found = false;
  if (sqlite3_step(st) == SQLITE_ROW) {
    auto txt = [&](int c) {
      const unsigned char* p = sqlite3_column_text(st, c);
      return p ? std::string((const char*)p) : std::string();
    };
    std::string type = szUpper(txt(0));
    bool nullLen = sqlite3_column_type(st, 1) == SQLITE_NULL;
    long len = sqlite3_column_int64(st, 1);
    bool hasPrec = sqlite3_column_type(st, 2) != SQLITE_NULL;
    bool hasScale = sqlite3_column_type(st, 3) != SQLITE_NULL;
    long prec = sqlite3_column_int64(st, 2), scale = sqlite3_column_int64(st, 3);
    std::string nullable = txt(4), charUsed = txt(5);
    long charLen = sqlite3_column_int64(st, 6);
    std::string text = type;
    if (type.find('(') == std::string::npos) {
      if (type == "VARCHAR2" || type == "CHAR" || type == "NVARCHAR2" || type == "NCHAR") {
        if (charUsed == "C" || type[0] == 'N') text += "(" + std::to_string(charLen) + (type[0] == 'N' ? ")" : " CHAR)");
        else text += "(" + std::to_string(nullLen ? 1 : len) + ")";
      } else if (type == "RAW") {
        text += "(" + std::to_string(len) + ")";
      } else if (type == "NUMBER" && hasPrec) {
        text += "(" + std::to_string(prec) + "," + std::to_string(hasScale ? scale : 0) + ")";
      } else if (type == "NUMBER" && hasScale) {
        text += "(*," + std::to_string(scale) + ")";
      } else if (type == "FLOAT" && hasPrec) {
        text += "(" + std::to_string(prec) + ")";
      }
    }
    found = bParseOracleType(text, d, ses->server ? ses->server->dbCsid : kOciCsidAl32Utf8);
    if (found) d.nullable = nullable == "N" ? 0 : 1;
    // the name as the dictionary holds it (a quoted name keeps its case
    // and blanks)
    if (found) d.szName = txt(8);
  }
  sqlite3_finalize(st);
  return found;
}

// The data object number of a table in its ROWIDs: the dictionary's, so
// that they agree with DBA_OBJECTS and the extents; a table the dictionary
// does not know gets a number from its name.
static ub4 iObjId(Session* ses, const std::string& table) {
  if (!ses->bNamesLoaded) vLoadNames(ses);
  if (ses->tables.count("ALL_OBJECTS")) {
    std::string owner, name = table;
    size_t dot = table.find('.');
    if (dot != std::string::npos) {
      owner = table.substr(0, dot);
      name = table.substr(dot + 1);
    }
    sqlite3_stmt* st = nullptr;
    const std::string schema = szCurrentSchema(ses);
    sb8 id = 0;
    if (sqlite3_prepare_v2(ses->db,
                           "SELECT DATA_OBJECT_ID FROM ALL_OBJECTS WHERE upper(OBJECT_NAME) = upper(?1) AND "
                           "OBJECT_TYPE = 'TABLE' AND (?2 = '' OR OWNER = ?2) AND DATA_OBJECT_ID IS NOT NULL "
                           "ORDER BY OWNER = ?3 DESC LIMIT 1",
                           -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, owner.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, schema.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    if (id > 0) return (ub4)id;
  }
  ub4 h = 2166136261u;
  for (char c : table) h = (h ^ (ub1)toupper((unsigned char)c)) * 16777619u;
  return 70000 + h % 100000;
}

// Describes the columns of the result set now open in the cursor.
static void vDescribe(Session* ses, Stmt* st, Cursor& c) {
  st->cols.clear();
  sqlite3_stmt* rs = c.rs;
  c.ncols = sqlite3_column_count(rs);
  ub2 dbCsid = ses->server ? ses->server->dbCsid : kOciCsidAl32Utf8;
  for (int k = 0; k < c.ncols; k++) {
    const char* name = sqlite3_column_name(rs, k);
    const char* table = sqlite3_column_table_name(rs, k);
    const char* origin = sqlite3_column_origin_name(rs, k);
    const char* decl = sqlite3_column_decltype(rs, k);
    std::string disp = szDisplayName(name ? name : "", c.sql);
    ColDesc d;
    bool done = false;
    Cell v = c.haveRow ? c.cell(k) : Cell();
    if (disp == "ROWID" && (!c.haveRow || v.type == SQLITE_INTEGER)) {
      bParseOracleType("ROWID", d, dbCsid);
      d.objId = iObjId(ses, table ? table : "");
      done = true;
    } else if (table && origin) {
      std::string key = szUpper(std::string(table) + "." + origin);
      auto it = ses->colCache.find(key);
      if (it != ses->colCache.end()) {
        d = it->second;
        done = true;
      } else if (bDictColumn(ses, szUpper(table), szUpper(origin), d) ||
                 (decl && bParseOracleType(decl, d, dbCsid))) {
        ses->colCache[key] = d;
        done = true;
      }
    }
    if (!done) {
      int sub = c.haveRow && !c.mem ? (int)sqlite3_value_subtype(sqlite3_column_value(rs, k)) : 0;
      d = colFromValue(v, c.haveRow, sub);
    }
    // A column taken by its own name (T1.*, or the name as stored) is
    // described by its dictionary name, as the server does: "Mixed Case"
    // stays so, where the display rules would upper-case it and drop its
    // blanks. Any other item keeps its display name.
    const bool bOwnName = done && origin && name && strcmp(name, origin) == 0 && !d.szName.empty() &&
                          d.szName == origin;
    if (!bOwnName) d.szName = disp;
    st->cols.push_back(d);
  }
}

/*------------------------------------------------------------------------
** Scripted results: OS$SCRIPTED(id, stmt, binds, columns, ora, row_count),
** rows in "OS$SCRIPT_<id>"
*/
struct ScriptEntry {
  sb8 id = 0;
  bool anyBinds = true;
  std::string binds;
  std::vector<ColDesc> cols;
  int ora = 0;
  sb8 rowCount = 0;
  bool hasRows = false;
};
struct ScriptCache {
  std::unordered_map<std::string, std::vector<ScriptEntry>> byText;
};

static std::vector<std::string> vSplitColumns(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  for (char c : s) {
    if (c == '(') depth++;
    if (c == ')') depth--;
    if (c == ',' && depth == 0) {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

static void vLoadScripts(Session* ses) {
  auto cache = std::make_shared<ScriptCache>();
  if (!ses->bNamesLoaded) vLoadNames(ses);
  if (ses->tables.count("OS$SCRIPTED")) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(ses->db,
                           "SELECT id, stmt, binds, columns, ora, row_count FROM \"OS$SCRIPTED\" ORDER BY id",
                           -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        ScriptEntry e;
        e.id = sqlite3_column_int64(st, 0);
        std::string text = sqlite3_column_text(st, 1) ? (const char*)sqlite3_column_text(st, 1) : "";
        e.anyBinds = sqlite3_column_type(st, 2) == SQLITE_NULL;
        if (!e.anyBinds) e.binds = (const char*)sqlite3_column_text(st, 2);
        if (sqlite3_column_type(st, 3) != SQLITE_NULL) {
          e.hasRows = true;
          for (const std::string& c : vSplitColumns((const char*)sqlite3_column_text(st, 3)))
            e.cols.push_back(colOf(c, ses->server ? ses->server->dbCsid : kOciCsidAl32Utf8));
        }
        e.ora = sqlite3_column_int(st, 4);
        e.rowCount = sqlite3_column_int64(st, 5);
        cache->byText[szNormalize(text)].push_back(e);
      }
    }
    sqlite3_finalize(st);
  }
  ses->scripts = cache;
}

// The canonical text of the binds of one iteration: ":a=1;:b='x'" in name order.
static std::string szBindKey(const Stmt* st, ub4 iter) {
  std::vector<std::pair<std::string, std::string>> kv;
  for (const Bind* b : st->binds) kv.push_back({b->szName, szRender(valBind(b, iter))});
  std::sort(kv.begin(), kv.end());
  std::string out;
  for (auto& p : kv) {
    if (!out.empty()) out += ';';
    out += p.first + "=" + p.second;
  }
  return out;
}

static const ScriptEntry* pFindScript(Session* ses, const Stmt* st) {
  if (!ses->scripts) vLoadScripts(ses);
  auto it = ses->scripts->byText.find(st->szNorm);
  if (it == ses->scripts->byText.end()) return nullptr;
  std::string key;
  bool keyMade = false;
  for (const ScriptEntry& e : it->second) {
    if (e.anyBinds) return &e;
    if (!keyMade) {
      key = szBindKey(st, 0);
      keyMade = true;
    }
    if (e.binds == key) return &e;
  }
  return nullptr;
}

/*------------------------------------------------------------------------
** Prepare, bind, define
*/
void vPrepare(Stmt* st, const std::string& text) {
  vUnlinkStmt(st);
  st->szText = text;
  std::vector<Token> toks = vTokenize(text);
  st->szNorm = szJoin(toks);
  st->stmtType = iStatementType(toks);
  st->bPrepared = true;
  st->bExecuted = st->bQuery = false;
  st->cols.clear();
  st->rowCount = st->rowsFetched = 0;
  st->parseErrorOffset = 0;
}

// Placeholder names of the statement text (lower case, with ':').
static bool bHasPlaceholder(const Stmt* st, const std::string& name) {
  for (const Token& t : vTokenize(st->szText))
    if (t.kind == Token::kBind && t.s == name) return true;
  return false;
}

Bind* pBindByName(Stmt* st, const std::string& nameIn) {
  if (!st->bPrepared) vThrowOra(24337);
  std::string name = szLower(nameIn);
  if (name.empty() || name[0] != ':') name = ":" + name;
  if (!bHasPlaceholder(st, name)) vThrowOra(1036);
  for (Bind* b : st->binds)
    if (b->szName == name) return b;
  Bind* b = pNewHandle<Bind>(st->env, OCI_HTYPE_BIND);
  b->owner = st;
  b->szName = name;
  st->binds.push_back(b);
  return b;
}

Define* pDefineAt(Stmt* st, ub4 pos) {
  if (!st->bPrepared) vThrowOra(24337);
  if (pos == 0) vThrowOra(1007);
  if (st->defines.size() < pos) st->defines.resize(pos, nullptr);
  Define*& d = st->defines[pos - 1];
  if (!d) {
    d = pNewHandle<Define>(st->env, OCI_HTYPE_DEFINE);
    d->owner = st;
    d->pos = pos;
  }
  return d;
}

/*------------------------------------------------------------------------
** Execute
*/
static void vLogExec(const Stmt* st, ub4 from, ub4 to) {
  if (!bLogOn()) return;
  vLog("EXEC " + (st->ses ? st->ses->szUser : std::string()) + " " + st->szNorm);
  if (st->binds.empty()) return;
  for (ub4 i = from; i < to; i++) {
    std::string line = "  BINDS " + std::to_string(i);
    for (const Bind* b : st->binds) {
      std::string v;
      try {
        v = szRender(valBind(b, i));
      } catch (OraError&) {
        v = "?";
      }
      line += " " + b->szName + "=" + v;
    }
    vLog(line);
  }
}

static void vBindParams(Stmt* st, sqlite3_stmt* ps, ub4 iter) {
  int n = sqlite3_bind_parameter_count(ps);
  for (int k = 1; k <= n; k++) {
    const char* pname = sqlite3_bind_parameter_name(ps, k);
    std::string name = pname ? szLower(pname) : std::string();
    const Bind* found = nullptr;
    for (const Bind* b : st->binds)
      if (b->szName == name) {
        found = b;
        break;
      }
    if (!found) vThrowOra(1008);
    vBindToSqlite(ps, k, found, iter);
  }
}

static bool bStep(Session* ses, Cursor& c) {
  if (c.mem) {
    if (c.haveRow) return true;
    if (c.next >= c.rows.size()) {
      c.done = true;
      return false;
    }
    c.haveRow = true;
    return true;
  }
  int rc = sqlite3_step(c.rs);
  if (rc == SQLITE_ROW) {
    c.haveRow = true;
    return true;
  }
  if (rc == SQLITE_DONE) {
    c.done = true;
    c.haveRow = false;
    return false;
  }
  c.done = true;
  c.haveRow = false;
  vThrowSqlite(ses, rc, c.sql);
}

static void vAdvance(Cursor& c) {
  c.haveRow = false;
  if (c.mem) c.next++;
}

sword iFetchRows(Stmt* st, ub4 nrows, std::vector<ErrRec>& info);

// OCISERVER_SHUFFLE: the rows of a query without ORDER BY are read at once
// and delivered in an order shuffled by the seed and the statement text, so
// that a caller that needs an order must ask for it. Only the order changes.
static void vShuffle(Session* ses, Stmt* st, Cursor& c) {
  std::vector<std::vector<Value>> rows;
  while (c.haveRow) {
    std::vector<Value> row;
    row.reserve((size_t)c.ncols);
    for (int k = 0; k < c.ncols; k++) row.push_back(valOfColumn(c.rs, k));
    rows.push_back(std::move(row));
    c.haveRow = false;
    bStep(ses, c);
  }
  sqlite3_reset(c.rs);
  c.rs = nullptr;
  unsigned long long x = ses->iShuffleSeed ^ 0x9E3779B97F4A7C15ULL;
  for (char ch : st->szNorm) x = (x ^ (unsigned char)ch) * 0x100000001B3ULL;
  auto next = [&x] {
    // splitmix64: the same order on every platform for a seed
    unsigned long long z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  };
  for (size_t i = rows.size(); i > 1; i--) std::swap(rows[i - 1], rows[next() % i]);
  c.mem = true;
  c.rows = std::move(rows);
  c.next = 0;
  c.haveRow = false;
  c.done = c.rows.empty();
}

static void vPrepareNative(Session* ses, Stmt* st, Cursor& c) {
  std::string sql = szRewrite(ses, vTokenize(st->szNorm));
  if (c.prep && c.db == ses->db && c.sql == sql) {
    sqlite3_reset(c.prep);
    sqlite3_clear_bindings(c.prep);
    return;
  }
  if (c.prep) sqlite3_finalize(c.prep);
  c.prep = nullptr;
  c.db = ses->db;
  c.sql = sql;
  int rc = sqlite3_prepare_v2(ses->db, sql.c_str(), (int)sql.size(), &c.prep, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(c.prep);
    c.prep = nullptr;
    c.sql.clear();
    vThrowSqlite(ses, rc, st->szNorm);
  }
  if (!c.prep) vThrowOra(900);
}

static bool bIsDdl(const Stmt* st) {
  std::vector<Token> t = vTokenize(st->szNorm);
  if (t.empty() || t[0].kind != Token::kWord) return false;
  static const char* words[] = {"create", "drop",  "alter",    "truncate", "comment",
                                "grant",  "revoke", "rename",  "analyze",  "purge"};
  for (const char* w : words)
    if (t[0].s == w) return true;
  return false;
}

// OCISERVER_STMT_GATE=<path> with OCISERVER_STMT_GATE_ON=<text>: the first
// statement whose normalised text contains <text> (any case) announces
// itself by creating "<path>.waiting" and runs only once <path> exists (at
// most a minute), so that a test can act while a program waits on that
// statement. A break while it waits ends it with ORA-01013, as a break ends
// a long statement on the server. Once "<path>.waiting" exists the gate
// holds no other statement.
static void vStmtGate(Session* ses, const std::string& norm) {
  const char* gate = getenv("OCISERVER_STMT_GATE");
  const char* on = getenv("OCISERVER_STMT_GATE_ON");
  if (gate == nullptr || *gate == '\0' || on == nullptr || *on == '\0') return;
  std::string text = norm, what = on;
  for (char& ch : text) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  for (char& ch : what) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  if (text.find(what) == std::string::npos) return;
  struct stat st;
  std::string waiting = std::string(gate) + ".waiting";
  if (stat(gate, &st) == 0 || stat(waiting.c_str(), &st) == 0) return;
  if (FILE* f = fopen(waiting.c_str(), "w")) fclose(f);
  for (int i = 0; i < 6000 && stat(gate, &st) != 0; i++) {
    if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
    usleep(10000);
  }
}

sword iExecute(SvcCtx* svc, Stmt* st, ub4 iters, ub4 rowoff, ub4 mode,
               std::vector<ErrRec>& info) {
  Session* ses = pSessionOf(svc);
  if (!st->bPrepared) vThrowOra(24337);
  InCall ic(ses);
  ic.vCheckBreak();
  vStmtGate(ses, st->szNorm);
  ses->iExecutes++;
  // Linked first: a cursor still on another session's connection goes
  // with that link.
  vLinkStmt(ses, st);
  if (!st->cur) st->cur.reset(new Cursor());
  Cursor& c = *st->cur;
  c.vEndResult();
  st->svc = svc;
  st->cols.clear();
  st->bExecuted = false;
  st->bQuery = false;
  st->rowCount = st->rowsFetched = 0;
  st->iFetchCalls = 0;
  st->pieceCol = -1;
  st->pieces.clear();
  st->bPieceActive = st->bPieceSet = false;
  st->faultRowsLeft = -1;
  st->faultFo.clear();
  st->faultGate.clear();
  bool describeOnly = (mode & OCI_DESCRIBE_ONLY) != 0;
  bool isSelect = st->stmtType == OCI_STMT_SELECT;
  if (!isSelect && !describeOnly && iters == 0) vThrowOra(24333);
  ub4 first = isSelect ? 0 : rowoff;
  ub4 last = isSelect ? 1 : iters;
  if (first >= last && !isSelect) vThrowOra(24333);
  vLogExec(st, first, last);
  try {
    std::vector<ErrRec> faultInfo = vFaultStatement(st);
    info.insert(info.end(), faultInfo.begin(), faultInfo.end());
  } catch (OraError& e) {
    if (!e.recs.empty() && e.recs[0].code == 3113) vLoseConnection(ses);
    throw;
  }

  // 1. handlers
  std::vector<std::string> groups;
  if (HandlerFn fn = pFindHandler(st->szNorm, groups)) {
    for (ub4 i = first; i < last; i++) {
      Call call;
      call.ses = ses;
      call.stmt = st;
      call.iter = i;
      call.groups = groups;
      fn(call);
      if (call.bResult) {
        st->cols = call.resCols;
        c.mem = true;
        c.rows = std::move(call.resRows);
        c.next = 0;
        c.done = false;
        c.ncols = (int)st->cols.size();
        st->bQuery = true;
        break;
      }
      st->rowCount += call.processed;
    }
  } else if (const ScriptEntry* se = pFindScript(ses, st)) {
    // 2. scripted results
    if (se->ora) vThrowOra(se->ora);
    if (se->hasRows) {
      std::string sql = "SELECT * FROM \"OS$SCRIPT_" + std::to_string(se->id) + "\" ORDER BY rowid";
      int rc = sqlite3_prepare_v2(ses->db, sql.c_str(), -1, &c.script, nullptr);
      if (rc != SQLITE_OK) vThrowSqlite(ses, rc, sql);
      c.rs = c.script;
      c.done = false;
      c.ncols = sqlite3_column_count(c.rs);
      st->cols = se->cols;
      st->cols.resize(c.ncols);
      st->bQuery = true;
    } else {
      st->rowCount = (ub4)se->rowCount;
    }
  } else {
    // 3. SQLite
    if (st->stmtType == OCI_STMT_BEGIN || st->stmtType == OCI_STMT_DECLARE ||
        st->stmtType == OCI_STMT_CALL) {
      std::string line = "UNKNOWN " + st->szNorm + " -- no handler for this block";
      if (bLogOn()) vLog(line);
      else fprintf(stderr, "ociserver: ORA-00900 for a block the stand-in does not know: %s\n",
                   st->szNorm.c_str());
      vThrowOra(900);
    }
    vPrepareNative(ses, st, c);
    if (isSelect || sqlite3_stmt_readonly(c.prep)) {
      if (!isSelect) {
        // a read-only statement of another kind (EXPLAIN, PRAGMA-like): run it
        vBindParams(st, c.prep, first);
        c.rs = c.prep;
        c.done = false;
        while (bStep(ses, c)) vAdvance(c);
        c.vEndResult();
      } else {
        vBindParams(st, c.prep, 0);
        c.rs = c.prep;
        c.done = false;
        bStep(ses, c);  // the first row: errors surface at execute, as on the server
        if (!c.haveRow) c.done = true;
        st->bQuery = true;
        vDescribe(ses, st, c);
        if (ses->bShuffle && !describeOnly && !bTopOrderBy(vTokenize(st->szNorm))) vShuffle(ses, st, c);
      }
    } else if (bIsDdl(st)) {
      vCommit(ses);
      vBindParams(st, c.prep, first);
      int rc = sqlite3_step(c.prep);
      sqlite3_reset(c.prep);
      if (rc != SQLITE_DONE && rc != SQLITE_ROW) vThrowSqlite(ses, rc, st->szNorm);
      // the schema changed: forget what was cached about it
      if (c.prep) sqlite3_finalize(c.prep);
      c.prep = nullptr;
      c.sql.clear();
      ses->colCache.clear();
      vLoadNames(ses);
    } else {
      vBeginWrite(ses);
      for (ub4 i = first; i < last; i++) {
        if (i > first) {
          sqlite3_reset(c.prep);
          if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
        }
        vBindParams(st, c.prep, i);
        int rc = sqlite3_step(c.prep);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
          sqlite3_reset(c.prep);
          vThrowSqlite(ses, rc, st->szNorm);
        }
        st->rowCount += (ub4)sqlite3_changes(ses->db);
      }
      sqlite3_reset(c.prep);
    }
  }
  st->bExecuted = true;
  if (mode & OCI_COMMIT_ON_SUCCESS) vCommit(ses);
  if (st->bQuery) {
    if (c.mem && !c.rows.empty()) c.haveRow = false;
    if (describeOnly) {
      // described but not executed: a fetch needs an execute first
      c.vEndResult();
      st->bExecuted = false;
      return OCI_SUCCESS;
    }
    // a query executed with iterations fetches them at once
    if (iters > 0) return iFetchRows(st, iters, info);
  }
  return OCI_SUCCESS;
}

/*------------------------------------------------------------------------
** Fetch
*/
// Where the values of one define go: the element of the row being fetched
// and the distances between elements, worked out once per fetch call.
struct Slot {
  size_t k = 0;  // 0-based column
  const ColDesc* col = nullptr;
  PutFn put = nullptr;
  Target t;  // the element of the current row
  // the distances, 0 for an array the define does not have (its pointer
  // stays null)
  ub4 vskip = 0, iskip = 0, lskip = 0, cskip = 0;
  // moves t on to the next row's element
  void vNext() {
    t.valuep = (char*)t.valuep + vskip;
    t.ind = (sb2*)((char*)t.ind + iskip);
    t.len = (ub2*)((char*)t.len + lskip);
    t.rcode = (ub2*)((char*)t.rcode + cskip);
  }
};

static Slot slotOf(Session* ses, const Define* d, size_t k, const ColDesc& col) {
  Slot s;
  s.k = k;
  s.col = &col;
  s.vskip = d->bSkips ? d->pvskip : (ub4)(d->value_sz > 0 ? d->value_sz : 0);
  s.iskip = d->bSkips ? d->indskip : (ub4)sizeof(sb2);
  s.lskip = d->bSkips ? d->rlskip : (ub4)sizeof(ub2);
  s.cskip = d->bSkips ? d->rcskip : (ub4)sizeof(ub2);
  Target& t = s.t;
  t.valuep = d->valuep;
  t.value_sz = d->value_sz;
  t.dty = d->dty;
  t.ind = (sb2*)d->indp;
  t.len = d->rlenp;
  t.rcode = d->rcodep;
  t.pdprc = d->pdprc;
  t.pdscl = d->pdscl;
  t.csid = d->csid;
  t.csform = d->csform;
  if (!t.valuep) s.vskip = 0;
  if (!t.ind) s.iskip = 0;
  if (!t.len) s.lskip = 0;
  if (!t.rcode) s.cskip = 0;
  s.put = pPutFor(ses, col, t);
  return s;
}

// The lost-connection fault: failover events to the callback, then the
// error of the interrupted call.
[[noreturn]] static void vFailConnection(Stmt* st) {
  Session* ses = st->ses;
  int code = st->faultCode ? st->faultCode : 3113;
  std::string fo = st->faultFo;
  SvcCtx* svc = st->svc;
  st->faultRowsLeft = -1;
  vWaitFaultGate(st->faultGate);
  vLog("FAULT fetch ORA-" + std::to_string(code));
  if (code != 3113) vThrowOra(code);
  Server* srv = ses ? ses->server : nullptr;
  vLoseConnection(ses);
  if (!fo.empty() && srv && srv->focbk.callback_function) {
    bool ended = false;
    size_t pos = 0;
    while (pos <= fo.size()) {
      size_t slash = fo.find('/', pos);
      std::string ev = fo.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      pos = slash == std::string::npos ? fo.size() + 1 : slash + 1;
      if (ev.empty()) continue;
      ub4 event = (ub4)atol(ev.c_str());
      // the client reconnects before it reports the end, so the callback
      // can run statements (session parameters) on the new connection
      if ((event == OCI_FO_END || event == OCI_FO_REAUTH) && ses->bDead) vReconnect(ses);
      srv->focbk.callback_function(svc, svc ? svc->env : nullptr, srv->focbk.fo_ctx,
                                   OCI_FO_SESSION, event);
      if (event == OCI_FO_END || event == OCI_FO_REAUTH) ended = true;
      if (event == OCI_FO_ABORT) ended = false;
    }
    if (ended) {
      if (ses->bDead) vReconnect(ses);
      vThrowOra(25401);
    }
  }
  vThrowOra(3113);
}

// One piece of the dynamically defined column being delivered, into the
// buffer given with OCIStmtSetPieceInfo. The row is complete after the last
// piece of its last such column; until then the call asks for more.
static sword iNextPiece(Stmt* st, Cursor& c) {
  Stmt::Piece& pc = st->pieces[st->pieceIdx];
  Define* d = st->defines[(size_t)pc.col];
  if (!st->bPieceSet || !d) vThrowOra(1002);
  ub4 cap = d->pieceAlen ? *d->pieceAlen : 0;
  size_t left = pc.data.size() - st->pieceOff;
  size_t m = pc.bNull ? 0 : std::min<size_t>(cap, left);
  if (m && d->pieceBuf) memcpy(d->pieceBuf, pc.data.data() + st->pieceOff, m);
  st->pieceOff += m;
  if (d->pieceAlen) *d->pieceAlen = (ub4)m;
  if (d->pieceInd) *(sb2*)d->pieceInd = pc.bNull ? -1 : 0;
  if (d->pieceRcode) *d->pieceRcode = pc.bNull ? 1405 : 0;
  st->bPieceSet = false;
  if (!pc.bNull && st->pieceOff < pc.data.size()) return OCI_NEED_DATA;
  // this column is done: the next one, or the end of the row
  if (++st->pieceIdx < st->pieces.size()) {
    st->pieceCol = st->pieces[st->pieceIdx].col;
    st->pieceOff = 0;
    return OCI_NEED_DATA;
  }
  st->bPieceActive = false;
  st->pieceCol = -1;
  st->pieces.clear();
  st->rowsFetched = 1;
  st->rowCount++;
  vAdvance(c);
  return OCI_SUCCESS;
}

sword iFetchRows(Stmt* st, ub4 nrows, std::vector<ErrRec>& info) {
  Session* ses = st->ses;
  if (!st->bExecuted || !st->bQuery || !st->cur || !ses) vThrowOra(1002);
  Cursor& c = *st->cur;
  st->rowsFetched = 0;
  st->iFetchCalls++;
  ses->iFetches++;
  if (st->bPieceActive) return iNextPiece(st, c);
  if (nrows == 0) {
    c.vEndResult();
    return OCI_SUCCESS;
  }
  // the defines of this call; dynamically defined columns are fetched piece
  // by piece, one row a call
  std::vector<Slot> slots;
  std::vector<size_t> dynamic;
  slots.reserve(st->defines.size());
  for (size_t k = 0; k < st->defines.size(); k++) {
    Define* d = st->defines[k];
    if (!d) continue;
    if (d->pos > (ub4)c.ncols) vThrowOra(1007);
    if (d->mode & OCI_DYNAMIC_FETCH) dynamic.push_back(k);
    else slots.push_back(slotOf(ses, d, k, st->cols[k]));
  }
  if (!dynamic.empty()) nrows = 1;
  bool truncated = false;
  int hard = 0;
  for (ub4 r = 0; r < nrows; r++) {
    if ((r & 255) == 255 && ses->bBreakPending.exchange(false)) {
      c.vEndResult();
      vThrowOra(1013);
    }
    if (!c.haveRow) {
      if (c.done || !bStep(ses, c)) break;
    }
    if (st->faultRowsLeft == 0) vFailConnection(st);
    // each value's code: 0, 1406 (cut, with an indicator) or a hard error
    auto note = [&](int code, const Slot& s) {
      if (code == 1406 && s.t.ind) truncated = true;
      else hard = code;
    };
    if (c.mem) {
      const std::vector<Value>& row = c.rows[c.next];
      for (Slot& s : slots) {
        if (int code = s.put(ses, *s.col, cellOf(row[s.k]), s.t)) note(code, s);
        s.vNext();
      }
    } else {
      sqlite3_stmt* rs = c.rs;
      for (Slot& s : slots) {
        if (int code = s.put(ses, *s.col, cellOf(rs, (int)s.k), s.t)) note(code, s);
        s.vNext();
      }
    }
    if (st->faultRowsLeft > 0) st->faultRowsLeft--;
    if (hard) {
      st->rowsFetched = r;
      vAdvance(c);
      vThrowOra(hard);
    }
    if (!dynamic.empty()) {
      st->pieces.clear();
      for (size_t k : dynamic) {
        Stmt::Piece pc;
        pc.col = (int)k;
        Cell v = c.cell((int)k);
        pc.bNull = bNullCell(st->cols[k], v);
        // A binary define (LONG RAW) takes the stored bytes; any other the text.
        Define* d = st->defines[k];
        bool bBytes = d != nullptr && (d->dty == SQLT_LBI || d->dty == SQLT_BIN);
        bool bHexStored = v.type == SQLITE_TEXT && (st->cols[k].src == kSrcRaw || st->cols[k].src == kSrcBlob);
        if (pc.bNull) {
        } else if (bBytes && v.type == SQLITE_BLOB) {
          pc.data.assign(v.p != nullptr ? v.p : "", (size_t)v.n);
        } else if (!(bBytes && bHexStored && bUnhex(v.p, v.n, pc.data))) {
          vCellText(ses, st->cols[k], v, pc.data);
        }
        st->pieces.push_back(std::move(pc));
      }
      st->pieceIdx = 0;
      st->pieceCol = st->pieces[0].col;
      st->bPieceActive = true;
      st->bPieceSet = false;
      st->pieceOff = 0;
      return OCI_NEED_DATA;
    }
    vAdvance(c);
    st->rowsFetched = r + 1;
  }
  st->rowCount += st->rowsFetched;
  if (truncated) {
    // the cut values carry 1406 in their return codes and their full
    // lengths in their indicators; the call reports it as the server does
    info.push_back({24345, szOraText(24345)});
    return OCI_SUCCESS_WITH_INFO;
  }
  if (st->rowsFetched < nrows) {
    // end of data: the short last batch comes with OCI_NO_DATA
    return OCI_NO_DATA;
  }
  return OCI_SUCCESS;
}

/*------------------------------------------------------------------------
** Piecewise operations
*/
void vGetPieceInfo(Stmt* st, void** hndlpp, ub4* typep, ub1* in_outp, ub4* iterp, ub4* idxp,
                   ub1* piecep) {
  if (!st->bPieceActive || st->pieceCol < 0) vThrowOra(1002);
  if (hndlpp) *hndlpp = st->defines[(size_t)st->pieceCol];
  if (typep) *typep = OCI_HTYPE_DEFINE;
  if (in_outp) *in_outp = OCI_PARAM_OUT;
  if (iterp) *iterp = 0;
  if (idxp) *idxp = 0;
  if (piecep) *piecep = st->pieceOff == 0 ? OCI_FIRST_PIECE : OCI_NEXT_PIECE;
}

void vSetPieceInfo(Define* d, const void* bufp, ub4* alenp, const void* indp, ub2* rcodep) {
  Stmt* st = static_cast<Stmt*>(d->owner);
  if (!st || !st->bPieceActive || st->pieceCol < 0 || st->defines[(size_t)st->pieceCol] != d)
    vThrowOra(1002);
  d->pieceBuf = const_cast<void*>(bufp);
  d->pieceAlen = alenp;
  d->pieceInd = const_cast<void*>(indp);
  d->pieceRcode = rcodep;
  st->bPieceSet = true;
}

/*------------------------------------------------------------------------
** Parameter descriptors
*/
Param* pParamGet(Stmt* st, ub4 pos) {
  if (!st->bExecuted && st->cols.empty()) vThrowOra(24338);
  if (pos < 1 || pos > st->cols.size()) vThrowOra(24334);
  Param* p = pNewHandle<Param>(st->env, OCI_DTYPE_PARAM);
  p->owner = st;
  p->col = st->cols[pos - 1];
  st->params.push_back(p);
  return p;
}

}  // namespace os
