/*
** Handlers of the statements of the load side's SQL scripts (run by the
** stand-in sqlplus against a target database), acting on the fixture as
** the server's DDL would:
**   ALTER TABLE t ENABLE|DISABLE [VALIDATE|NOVALIDATE] CONSTRAINT c
**       [KEEP|DROP INDEX] [CASCADE] [EXCEPTIONS INTO e]
**   ALTER TABLE t MODIFY (col NULL)          drops the column's NOT NULL
**   ALTER TABLE t MODIFY (col NOT NULL [VALIDATE|NOVALIDATE])
**   ALTER TABLE t MOVE                       no change (ORA-00997 with LONG)
**   ALTER TRIGGER tr ENABLE|DISABLE          the trigger's status
**   DISABLE of a key with DROP INDEX takes the key's index away (the
**       dictionary's rows, and SQLite's index when it has one of its own)
**   CREATE [UNIQUE|BITMAP] INDEX: every form goes to hdDdl.cpp, which
**       records it through the fixture builder
**   DROP INDEX i
**   the truncate script's second block: runs the statements the first
**   block queued as server output (truncate, move), skipping ORA-00997.
** Statements are recognised by a scan of their tokens, never by a regex
** (a user's statement may be long). Anything else of these kinds stays
** unknown (ORA-00900).
**
** The dictionary changes as on the server; SQLite's own schema follows
** where it enforces something: NOT NULL is taken off and put back in the
** table's schema text. A key's own unique index stays in SQLite while the
** key is disabled (SQLite cannot drop it), so rows that break a disabled
** key are still refused; the load side disables keys only to load rows
** that keep them.
*/
#include "ociserver/hdDict.h"
#include "ociserver/osHandlers.h"

#include <cstring>
#include <string>
#include <vector>

namespace os {
namespace {

bool bWord(const std::vector<Token>& t, size_t i, const char* w) { return bTokIs(t, i, Token::kWord, w); }
bool bOp(const std::vector<Token>& t, size_t i, const char* op) { return bTokIs(t, i, Token::kOp, op); }
bool bIdent(const std::vector<Token>& t, size_t i) {
  return i < t.size() && (t[i].kind == Token::kWord || t[i].kind == Token::kQuoted);
}

// "[owner.]name" at t[i]: fills owner ("" without one) and name, moves i
// past it.
bool bName(const std::vector<Token>& t, size_t& i, std::string& owner, std::string& name) {
  if (!bIdent(t, i)) return false;
  if (bOp(t, i + 1, ".") && bIdent(t, i + 2)) {
    owner = szTokIdent(t[i]);
    name = szTokIdent(t[i + 2]);
    i += 3;
  } else {
    owner.clear();
    name = szTokIdent(t[i]);
    i += 1;
  }
  return true;
}

// ALTER TABLE forms of this file. groups: [1] owner or "", [2] table,
// [3] "switch", "modify" or "move", then
//   switch: [4] enable|disable, [5] validate|novalidate|"", [6] constraint,
//           [7] keep|drop|"" (index), [8] "cascade" or "", [9] exceptions table or ""
//   modify: [4] column, [5] "null" or "not null", [6] validate|novalidate|""
bool bIsAlterTable(const std::string& norm, std::vector<std::string>& groups) {
  if (norm.compare(0, 12, "alter table ") != 0 || norm.size() > kPatternMaxText) return false;
  std::vector<Token> t = vTokenize(norm);
  size_t i = 2;
  std::string owner, table;
  if (!bName(t, i, owner, table)) return false;
  groups = {norm, owner, table};
  if (bWord(t, i, "move") && i + 1 == t.size()) {
    groups.push_back("move");
    return true;
  }
  if (bWord(t, i, "enable") || bWord(t, i, "disable")) {
    std::string mode = t[i++].s, validate, index, cascade, exc;
    if (bWord(t, i, "validate") || bWord(t, i, "novalidate")) validate = t[i++].s;
    if (!bWord(t, i, "constraint") || !bIdent(t, i + 1)) return false;
    std::string cons = szTokIdent(t[i + 1]);
    i += 2;
    if ((bWord(t, i, "keep") || bWord(t, i, "drop")) && bWord(t, i + 1, "index")) {
      index = t[i].s;
      i += 2;
    }
    if (bWord(t, i, "cascade")) cascade = t[i++].s;
    if (bWord(t, i, "exceptions") && bWord(t, i + 1, "into") && bIdent(t, i + 2)) {
      exc = szTokIdent(t[i + 2]);
      i += 3;
    }
    if (i != t.size()) return false;
    groups.insert(groups.end(), {"switch", mode, validate, cons, index, cascade, exc});
    return true;
  }
  if (bWord(t, i, "modify") && bOp(t, i + 1, "(") && bIdent(t, i + 2)) {
    std::string col = szTokIdent(t[i + 2]), what, validate;
    i += 3;
    if (bWord(t, i, "null")) {
      what = "null";
      i++;
    } else if (bWord(t, i, "not") && bWord(t, i + 1, "null")) {
      what = "not null";
      i += 2;
      if (bWord(t, i, "enable")) i++;
      if (bWord(t, i, "validate") || bWord(t, i, "novalidate")) validate = t[i++].s;
    } else {
      return false;
    }
    if (!bOp(t, i, ")") || i + 1 != t.size()) return false;
    groups.insert(groups.end(), {"modify", col, what, validate});
    return true;
  }
  return false;
}

std::string szOwnerOr(Call& call, const std::string& owner) {
  return owner.empty() ? szCurrentSchema(call.ses) : owner;
}

void vRequireTable(Call& call, const std::string& owner, const std::string& table) {
  Value n = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                     {Value::text(owner), Value::text(table)});
  if (n.i == 0) call.fail(942);
}

// Disabling a key that enabled foreign keys reference needs CASCADE, which
// disables them too.
void vDisableDependents(Call& call, const std::string& owner, const std::string& cons, bool cascade) {
  auto deps = call.rows(
      "SELECT OWNER, TABLE_NAME, CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE = 'R' AND "
      "R_OWNER = ?1 AND R_CONSTRAINT_NAME = ?2 AND STATUS = 'ENABLED'",
      {Value::text(owner), Value::text(cons)});
  if (deps.empty()) return;
  if (!cascade) call.fail(2297, "cannot disable constraint (" + owner + "." + cons + ") - dependencies exist");
  for (auto& d : deps) vSwitchConstraint(call, szText(d[0]), szText(d[1]), szText(d[2]), false, "");
}

/*------------------------------------------------------------------------
** NOT NULL in SQLite's schema text
*/
// The column definitions of a CREATE TABLE text: [begin, end) of each item
// of the outer parentheses (constraints too), split at commas outside
// quotes and parentheses.
std::vector<std::pair<size_t, size_t>> vTableItems(const std::string& sql) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t open = sql.find('(');
  if (open == std::string::npos) return out;
  int depth = 0;
  char quote = 0;
  size_t start = open + 1;
  for (size_t i = open + 1; i < sql.size(); i++) {
    char c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'' || c == '`' || c == '[') {
      quote = c == '[' ? ']' : c;
    } else if (c == '(') {
      depth++;
    } else if (c == ')' && depth > 0) {
      depth--;
    } else if ((c == ',' && depth == 0) || c == ')') {
      out.push_back({start, i});
      if (c == ')') break;
      start = i + 1;
    }
  }
  return out;
}

// The name at the start of a column definition (quoted or not), upper case
// unless quoted.
std::string szItemName(const std::string& item) {
  size_t i = item.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return {};
  if (item[i] == '"') {
    size_t e = item.find('"', i + 1);
    return e == std::string::npos ? std::string() : item.substr(i + 1, e - i - 1);
  }
  size_t e = item.find_first_of(" \t\r\n", i);
  return szUpper(item.substr(i, e == std::string::npos ? std::string::npos : e - i));
}

// Sets or clears NOT NULL of one column in the CREATE TABLE text of a
// SQLite table, so that SQLite enforces what the dictionary says. The edit
// changes no stored record, only the rule checked on writes.
void vSetSqliteNotNull(Call& call, const std::string& sname, const std::string& col, bool notNull) {
  Value sql = call.one("SELECT sql FROM sqlite_master WHERE type = 'table' AND upper(name) = upper(?1)",
                       {Value::text(sname)});
  std::string text = szText(sql);
  if (text.empty()) call.fail(942);
  for (const auto& item : vTableItems(text)) {
    std::string def = text.substr(item.first, item.second - item.first);
    if (szItemName(def) != col) continue;
    std::string up = szUpper(def);
    size_t at = up.find(" NOT NULL");
    if (notNull == (at != std::string::npos)) return;
    if (notNull) def += " NOT NULL";
    else def.erase(at, 9);
    text = text.substr(0, item.first) + def + text.substr(item.second);
    sqlite3* db = call.ses->db;
    Value version = call.one("PRAGMA schema_version");
    sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    try {
      call.exec("UPDATE sqlite_master SET sql = ?1 WHERE type = 'table' AND upper(name) = upper(?2)",
                {Value::text(text), Value::text(sname)});
      call.exec("PRAGMA schema_version = " + std::to_string(version.i + 1));
    } catch (...) {
      sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
      throw;
    }
    sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
    return;
  }
  call.fail(904, szQ(col));
}

// ALTER TABLE t MODIFY (col NULL | NOT NULL [VALIDATE|NOVALIDATE]).
void vModifyNull(Call& call, const std::string& owner, const std::string& table, const std::string& col,
                 bool notNull, bool validate) {
  vRequireTable(call, owner, table);
  auto c = call.rows("SELECT NULLABLE FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
                     {Value::text(owner), Value::text(table), Value::text(col)});
  if (c.empty()) call.fail(904, szQ(col));
  const std::string cond = "\"" + col + "\" IS NOT NULL";
  auto cons = call.rows(
      "SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND CONSTRAINT_TYPE = 'C' "
      "AND SEARCH_CONDITION = ?3 AND STATUS = 'ENABLED'",
      {Value::text(owner), Value::text(table), Value::text(cond)});
  const std::string sname = szTableOf(call.ses, owner, table);
  vBeginWrite(call.ses);
  if (!notNull) {
    // a primary key column stays NOT NULL
    Value pk = call.one(
        "SELECT count(*) FROM ALL_CONSTRAINTS k, ALL_CONS_COLUMNS cc WHERE k.OWNER = ?1 AND k.TABLE_NAME = ?2 AND "
        "k.CONSTRAINT_TYPE = 'P' AND cc.OWNER = k.OWNER AND cc.CONSTRAINT_NAME = k.CONSTRAINT_NAME AND "
        "cc.COLUMN_NAME = ?3",
        {Value::text(owner), Value::text(table), Value::text(col)});
    if (szText(c[0][0]) == "Y" || pk.i > 0) call.fail(1451);
    for (auto& r : cons) {
      call.exec("DELETE FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2", {Value::text(owner), r[0]});
      call.exec("DELETE FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2", {Value::text(owner), r[0]});
    }
    call.exec("UPDATE ALL_TAB_COLUMNS SET NULLABLE = 'Y' WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
              {Value::text(owner), Value::text(table), Value::text(col)});
    vSetSqliteNotNull(call, sname, col, false);
    return;
  }
  if (szText(c[0][0]) == "N") call.fail(1442);
  Value nulls = call.one("SELECT count(*) FROM " + szQ(sname) + " WHERE " + szQ(col) + " IS NULL");
  if (nulls.i > 0 && validate) call.fail(2296, owner + ".");
  std::string sys = szNewSysConstraintName(call);
  auto t = [](const char* v) { return Value::text(v); };
  vInsertDict(call, "ALL_CONSTRAINTS",
              {{"OWNER", Value::text(owner)}, {"CONSTRAINT_NAME", Value::text(sys)}, {"CONSTRAINT_TYPE", t("C")},
               {"TABLE_NAME", Value::text(table)}, {"SEARCH_CONDITION", Value::text(cond)}, {"STATUS", t("ENABLED")},
               {"DEFERRABLE", t("NOT DEFERRABLE")}, {"DEFERRED", t("IMMEDIATE")},
               {"VALIDATED", t(validate ? "VALIDATED" : "NOT VALIDATED")}, {"GENERATED", t("GENERATED NAME")},
               {"LAST_CHANGE", call.one("SELECT ora_sysdate()")}});
  vInsertDict(call, "ALL_CONS_COLUMNS",
              {{"OWNER", Value::text(owner)}, {"CONSTRAINT_NAME", Value::text(sys)}, {"TABLE_NAME", Value::text(table)},
               {"COLUMN_NAME", Value::text(col)}, {"POSITION", Value::null()}});
  call.exec("UPDATE ALL_TAB_COLUMNS SET NULLABLE = 'N' WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
            {Value::text(owner), Value::text(table), Value::text(col)});
  // NOVALIDATE over existing nulls: new rows are checked by the dictionary
  // only, as SQLite cannot keep old nulls under NOT NULL
  if (nulls.i == 0) vSetSqliteNotNull(call, sname, col, true);
}

// ALTER TABLE t MOVE: the rows stay where SQLite keeps them; a table with a
// LONG column cannot be moved.
void vMove(Call& call, const std::string& owner, const std::string& table) {
  vRequireTable(call, owner, table);
  Value longs = call.one(
      "SELECT count(*) FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND DATA_TYPE IN ('LONG', "
      "'LONG RAW')",
      {Value::text(owner), Value::text(table)});
  if (longs.i > 0) call.fail(997, "illegal use of LONG datatype");
}

void vDropIndexObjects(Call& call, const std::string& owner, const std::string& name);

// DISABLE ... DROP INDEX of a primary or unique key: its index goes.
void vDropKeyIndex(Call& call, const std::string& owner, const std::string& cons) {
  auto key = call.rows("SELECT INDEX_OWNER, INDEX_NAME FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2 "
                       "AND CONSTRAINT_TYPE IN ('P', 'U') AND INDEX_NAME IS NOT NULL",
                       {Value::text(owner), Value::text(cons)});
  if (!key.empty()) vDropIndexObjects(call, szText(key[0][0]), szText(key[0][1]));
}

}  // namespace

OS_MATCHER(kAlterTable, bIsAlterTable) {
  const std::string owner = szOwnerOr(call, call.groups[1]), table = call.groups[2];
  const std::string& what = call.groups[3];
  if (what == "move") {
    vAsDdl(call, [&] { vMove(call, owner, table); });
  } else if (what == "switch") {
    const bool enable = call.groups[4] == "enable";
    const std::string& validate = call.groups[5];
    // DISABLE VALIDATE makes the table read-only: not modelled
    if (!enable && validate == "validate") vUnknownStatement(call.groups[0], "DISABLE VALIDATE");
    vAsDdl(call, [&] {
      if (!enable) vDisableDependents(call, owner, call.groups[6], !call.groups[8].empty());
      vSwitchConstraint(call, owner, table, call.groups[6], enable, call.groups[9], validate != "novalidate");
      if (!enable && call.groups[7] == "drop") vDropKeyIndex(call, owner, call.groups[6]);
    });
  } else {
    vAsDdl(call, [&] {
      vModifyNull(call, owner, table, call.groups[4], call.groups[5] == "not null", call.groups[6] != "novalidate");
    });
  }
}

/*------------------------------------------------------------------------
** CREATE INDEX and DROP INDEX
*/
namespace {

// Every CREATE INDEX comes here: a form the parse refuses must not reach
// SQLite, which would make an index the dictionary does not know.
bool bIsCreateIndex(const std::string& norm, std::vector<std::string>& groups) {
  for (const char* head : {"create index ", "create unique index ", "create bitmap index "}) {
    if (norm.compare(0, strlen(head), head) != 0) continue;
    groups = {norm};
    return true;
  }
  return false;
}

bool bIsDropIndex(const std::string& norm, std::vector<std::string>& groups) {
  if (norm.compare(0, 11, "drop index ") != 0 || norm.size() > kPatternMaxText) return false;
  std::vector<Token> t = vTokenize(norm);
  size_t i = 2;
  std::string owner, name;
  if (!bName(t, i, owner, name)) return false;
  if (bWord(t, i, "force") || bWord(t, i, "online")) i++;
  if (i != t.size()) return false;
  groups = {norm, owner, name};
  return true;
}

// The dictionary rows of an index.
void vDeleteIndexRows(Call& call, const std::string& owner, const std::string& name) {
  for (const char* sql : {"DELETE FROM ALL_INDEXES WHERE OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM ALL_IND_COLUMNS WHERE INDEX_OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM ALL_IND_EXPRESSIONS WHERE INDEX_OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM ALL_IND_PARTITIONS WHERE INDEX_OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM ALL_IND_SUBPARTITIONS WHERE INDEX_OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM ALL_PART_INDEXES WHERE OWNER = ?1 AND INDEX_NAME = ?2",
                          "DELETE FROM DBA_SEGMENTS WHERE OWNER = ?1 AND SEGMENT_NAME = ?2 AND SEGMENT_TYPE LIKE "
                          "'INDEX%'",
                          "DELETE FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE LIKE "
                          "'INDEX%'"}) {
    // a release without the view has nothing to delete
    std::string table = std::string(sql).substr(12);
    table = table.substr(0, table.find(' '));
    if (!bHasTable(call.ses, table)) continue;
    call.exec(sql, {Value::text(owner), Value::text(name)});
  }
}

}  // namespace

OS_MATCHER(kCreateIndex, bIsCreateIndex) { vCreateIndex(call); }

namespace {

// Drops an index: SQLite's own (the fixture names it "TABLE$INDEX"; one
// made by plain SQL has the index's own name; a key's index declared with
// the table has none) and the dictionary's rows. Nothing when the
// dictionary holds no such index.
void vDropIndexObjects(Call& call, const std::string& owner, const std::string& name) {
  auto ix = call.rows("SELECT TABLE_OWNER, TABLE_NAME FROM ALL_INDEXES WHERE OWNER = ?1 AND INDEX_NAME = ?2",
                      {Value::text(owner), Value::text(name)});
  if (ix.empty()) return;
  const std::string sname = szTableOf(call.ses, szText(ix[0][0]), szText(ix[0][1]));
  for (const std::string& cand : {sname + "$" + name, name}) {
    Value n = call.one("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = ?1", {Value::text(cand)});
    if (n.i == 0) continue;
    call.exec("DROP INDEX " + szQ(cand));
    break;
  }
  vDeleteIndexRows(call, owner, name);
}

}  // namespace

OS_MATCHER(kDropIndex, bIsDropIndex) {
  const std::string owner = szOwnerOr(call, call.groups[1]), name = call.groups[2];
  vDdl(call, [&] {
    Value n = call.one("SELECT count(*) FROM ALL_INDEXES WHERE OWNER = ?1 AND INDEX_NAME = ?2",
                       {Value::text(owner), Value::text(name)});
    if (n.i == 0) call.fail(1418);
    Value keys = call.one(
        "SELECT count(*) FROM ALL_CONSTRAINTS WHERE CONSTRAINT_TYPE IN ('P', 'U') AND STATUS = 'ENABLED' AND "
        "((INDEX_OWNER = ?1 AND INDEX_NAME = ?2) OR (OWNER = ?1 AND CONSTRAINT_NAME = ?2))",
        {Value::text(owner), Value::text(name)});
    if (keys.i > 0) call.fail(2429);
    vDropIndexObjects(call, owner, name);
  });
}

namespace {

// ALTER TRIGGER [owner.]name ENABLE|DISABLE: groups [1] owner or "",
// [2] name, [3] enable|disable.
bool bIsAlterTrigger(const std::string& norm, std::vector<std::string>& groups) {
  if (norm.compare(0, 14, "alter trigger ") != 0 || norm.size() > kPatternMaxText) return false;
  std::vector<Token> t = vTokenize(norm);
  size_t i = 2;
  std::string owner, name;
  if (!bName(t, i, owner, name)) return false;
  if (!(bWord(t, i, "enable") || bWord(t, i, "disable")) || i + 1 != t.size()) return false;
  groups = {norm, owner, name, t[i].s};
  return true;
}

}  // namespace

OS_MATCHER(kAlterTrigger, bIsAlterTrigger) {
  const std::string owner = szOwnerOr(call, call.groups[1]), name = call.groups[2];
  vAsDdl(call, [&] { vSwitchTrigger(call, owner, name, call.groups[3] == "enable"); });
}

/*------------------------------------------------------------------------
** The truncate script's second block: the statements the first block put
** into the server output, run one by one.
*/
namespace {

bool bIsRunOutputBlock(const std::string& norm, std::vector<std::string>& groups) {
  if (norm.compare(0, 8, "declare ") != 0) return false;
  if (norm.find("dbms_output.get_lines(l$lines, l$numlines)") == std::string::npos ||
      norm.find("dbms_utility.exec_ddl_statement(l$lines(i))") == std::string::npos)
    return false;
  groups = {norm};
  return true;
}

}  // namespace

OS_MATCHER(kRunOutputBlock, bIsRunOutputBlock) {
  Session* ses = call.ses;
  std::vector<std::string> lines;
  lines.swap(ses->output);
  for (const std::string& line : lines) {
    std::string norm = szNormalize(line);
    std::vector<std::string> groups;
    try {
      if (HandlerFn fn = pFindHandler(norm, groups)) {
        Call sub;
        sub.ses = ses;
        sub.stmt = call.stmt;
        sub.groups = groups;
        fn(sub);
      } else if (norm.compare(0, 15, "truncate table ") == 0) {
        vCommit(ses);
        vBeginWrite(ses);
        call.oracleRows(norm);
        vCommit(ses);
      } else {
        vUnknownStatement(norm, "not a statement of the truncate script");
      }
    } catch (OraError& e) {
      // a table with a LONG column cannot be moved: skipped
      if (e.recs.empty() || e.recs[0].code != 997) throw;
    }
  }
  ses->bOutputEnabled = false;
  ses->output.clear();
  call.processed = 1;
}

}  // namespace os
