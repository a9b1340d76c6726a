/*
** Statement texts in the stand-in: the tokenizer, the normalised text that
** handlers, scripted results and fault rules are keyed on, the statement
** type of OCI_ATTR_STMT_TYPE, and the light rewriting that lets SQLite run
** the vendor's plain queries and DML.
**
** Normalised text: comments dropped, tokens separated by one blank (none
** after '(' and '.', none before ')' ',' '.' ';'), words folded to lower case;
** quoted identifiers and string literals stay as written.
**
** Rewriting (szRewrite), applied to the tokens of a normalised statement:
**   USER, SYSDATE, SYSTIMESTAMP, UID      -> functions of the session
**   ''                                    -> NULL (the empty string is null)
**   MINUS                                 -> EXCEPT
**   DATE '...' / TIMESTAMP '...'          -> the stored datetime text
**   <schema>.<name>                       -> "<schema>.<name>" when such a
**                                            table exists, else <name>
**   dbms_lob.f( (and a few packages)      -> dbms_lob_f(
**   WHERE/AND ROWNUM <, <=, = n (top)     -> LIMIT
**   FOR UPDATE ... (top level)            -> dropped
**   TRUNCATE TABLE t                      -> DELETE FROM t
**   a trailing ';'                        -> dropped
** and, per query level and over the whole statement, the rewrites of
** osRewrite.cpp: "(+)" outer joins, CONNECT BY, DECODE, "||" and date
** arithmetic. Everything else goes to SQLite as it stands; what SQLite
** cannot parse, or a form the rewrites do not take, is an unknown statement
** (ORA-00900, logged).
**
** Pure functions apart from the session's cached table names.
*/
#include "ociserver/osCommon.h"

#include <cstring>

namespace os {

static bool bWordStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

static bool bWordChar(unsigned char c) {
  return bWordStart(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}

std::vector<Token> vTokenize(const std::string& text) {
  std::vector<Token> out;
  const char* s = text.c_str();
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = (unsigned char)s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      i++;
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') i++;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const char* e = strstr(s + i + 2, "*/");
      i = e ? (size_t)(e - s) + 2 : n;
      continue;
    }
    // national and alternative-quote literals: N'..', q'[..]'
    if ((c == 'n' || c == 'N') && i + 1 < n && s[i + 1] == '\'') {
      i++;
      c = '\'';
    }
    if ((c == 'q' || c == 'Q') && i + 2 < n && s[i + 1] == '\'') {
      char open = s[i + 2];
      char close = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}' : open == '<' ? '>' : open;
      size_t j = i + 3;
      while (j + 1 < n && !(s[j] == close && s[j + 1] == '\'')) j++;
      std::string body(s + i + 3, j < n ? j - (i + 3) : n - (i + 3));
      std::string lit = "'";
      for (char ch : body) {
        lit += ch;
        if (ch == '\'') lit += '\'';
      }
      lit += "'";
      out.push_back({Token::kString, lit});
      i = j + 2;
      continue;
    }
    if (c == '\'') {
      size_t j = i + 1;
      for (;;) {
        if (j >= n) break;
        if (s[j] == '\'') {
          if (j + 1 < n && s[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        j++;
      }
      out.push_back({Token::kString, std::string(s + i, std::min(j + 1, n) - i)});
      i = j + 1;
      continue;
    }
    if (c == '"') {
      size_t j = i + 1;
      while (j < n && s[j] != '"') j++;
      out.push_back({Token::kQuoted, std::string(s + i, std::min(j + 1, n) - i)});
      i = j + 1;
      continue;
    }
    if ((c >= '0' && c <= '9') || (c == '.' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9')) {
      size_t j = i;
      while (j < n && s[j] >= '0' && s[j] <= '9') j++;
      if (j < n && s[j] == '.' && !(j + 1 < n && s[j + 1] == '.')) {
        j++;
        while (j < n && s[j] >= '0' && s[j] <= '9') j++;
      }
      if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        size_t k = j + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) k++;
        if (k < n && s[k] >= '0' && s[k] <= '9') {
          j = k;
          while (j < n && s[j] >= '0' && s[j] <= '9') j++;
        }
      }
      out.push_back({Token::kNumber, szLower(std::string(s + i, j - i))});
      i = j;
      continue;
    }
    if (c == ':' && i + 1 < n && (bWordChar((unsigned char)s[i + 1]) || (s[i + 1] >= '0' && s[i + 1] <= '9'))) {
      size_t j = i + 1;
      while (j < n && bWordChar((unsigned char)s[j])) j++;
      out.push_back({Token::kBind, szLower(std::string(s + i, j - i))});
      i = j;
      continue;
    }
    if (bWordStart(c)) {
      size_t j = i;
      while (j < n && bWordChar((unsigned char)s[j])) j++;
      out.push_back({Token::kWord, szLower(std::string(s + i, j - i))});
      i = j;
      continue;
    }
    static const char* ops2[] = {"<=", ">=", "<>", "!=", "^=", "||", ":=", "=>", "..", "**"};
    bool two = false;
    for (const char* op : ops2) {
      if (i + 1 < n && s[i] == op[0] && s[i + 1] == op[1]) {
        out.push_back({Token::kOp, std::string(op, 2)});
        i += 2;
        two = true;
        break;
      }
    }
    if (two) continue;
    out.push_back({Token::kOp, std::string(1, (char)c)});
    i++;
  }
  return out;
}

// Words after which a parenthesis opens a list, not a function's arguments.
static bool bKeyword(const std::string& w) {
  static const char* words[] = {"in",    "from", "select", "where", "and",  "or",     "values", "on",
                                "as",    "exists", "not",  "then",  "else", "when",   "into",   "by",
                                "union", "all",  "join",   "is",    "with", "return", "using",  "table"};
  for (const char* k : words)
    if (w == k) return true;
  return false;
}

std::string szJoin(const std::vector<Token>& t, size_t from, size_t to) {
  std::string out;
  if (to > t.size()) to = t.size();
  for (size_t i = from; i < to; i++) {
    const std::string& s = t[i].s;
    if (i > from) {
      const std::string& p = t[i - 1].s;
      bool call = t[i].kind == Token::kOp && s == "(" &&
                  ((t[i - 1].kind == Token::kWord && !bKeyword(p)) || t[i - 1].kind == Token::kQuoted);
      bool noSpace = call || (t[i - 1].kind == Token::kOp && (p == "(" || p == ".")) ||
                     (t[i].kind == Token::kOp && (s == ")" || s == "," || s == "." || s == ";"));
      if (!noSpace) out += ' ';
    }
    out += s;
  }
  return out;
}

std::string szNormalize(const std::string& text) { return szJoin(vTokenize(text)); }

ub2 iStatementType(const std::vector<Token>& t) {
  size_t i = 0;
  while (i < t.size() && t[i].kind == Token::kOp && t[i].s == "(") i++;
  if (i >= t.size() || t[i].kind != Token::kWord) return OCI_STMT_UNKNOWN;
  const std::string& w = t[i].s;
  if (w == "select" || w == "with") return OCI_STMT_SELECT;
  if (w == "update") return OCI_STMT_UPDATE;
  if (w == "delete") return OCI_STMT_DELETE;
  if (w == "insert") return OCI_STMT_INSERT;
  if (w == "create") return OCI_STMT_CREATE;
  if (w == "drop") return OCI_STMT_DROP;
  if (w == "alter") return OCI_STMT_ALTER;
  if (w == "begin") return OCI_STMT_BEGIN;
  if (w == "declare") return OCI_STMT_DECLARE;
  if (w == "call") return OCI_STMT_CALL;
  if (w == "merge") return OCI_STMT_MERGE;
  return OCI_STMT_UNKNOWN;
}

bool bTokIs(const std::vector<Token>& t, size_t i, Token::Kind k, const char* s) {
  return i < t.size() && t[i].kind == k && t[i].s == s;
}

bool bTopOrderBy(const std::vector<Token>& t) {
  int depth = 0;
  for (size_t i = 0; i + 1 < t.size(); i++) {
    if (t[i].kind != Token::kOp && t[i].kind != Token::kWord) continue;
    if (t[i].s == "(") depth++;
    else if (t[i].s == ")") depth--;
    else if (depth == 0 && t[i].kind == Token::kWord && t[i].s == "order" && bTokIs(t, i + 1, Token::kWord, "by"))
      return true;
  }
  return false;
}

std::string szTokIdent(const Token& t) {
  if (t.kind == Token::kQuoted) return t.s.substr(1, t.s.size() >= 2 ? t.s.size() - 2 : 0);
  return szUpper(t.s);
}

static bool bAt(const std::vector<Token>& t, size_t i, const char* w) { return bTokIs(t, i, Token::kWord, w); }

size_t iMatchParen(const std::vector<Token>& t, size_t i) {
  int depth = 0;
  for (size_t j = i; j < t.size(); j++) {
    if (t[j].kind != Token::kOp) continue;
    if (t[j].s == "(") depth++;
    else if (t[j].s == ")" && --depth == 0) return j;
  }
  return t.size();
}

// The ROWNUM limit and FOR UPDATE clause of one query level (its nested
// queries are done already). WHERE/AND ROWNUM <, <=, = n becomes a LIMIT: at
// the end of a plain query, or, for a query that aggregates (where ROWNUM
// counts the rows before the aggregate), on a derived table in place of its
// single table.
static void vApplyRownum(std::vector<Token>& t) {
  if (!(bAt(t, 0, "select") || bAt(t, 0, "with"))) return;
  // depth-0 positions
  std::vector<int> depth(t.size() + 1, 0);
  int d = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i].kind == Token::kOp && t[i].s == ")") d--;
    depth[i] = d;
    if (t[i].kind == Token::kOp && t[i].s == "(") d++;
  }
  for (size_t i = 0; i < t.size(); i++) {
    if (depth[i] == 0 && bAt(t, i, "for") && bAt(t, i + 1, "update")) {
      t.erase(t.begin() + i, t.end());
      break;
    }
  }
  size_t from = 0, where = 0, end = t.size();
  for (size_t i = 1; i < t.size(); i++) {
    if (depth[i] != 0) continue;
    if (!from && bAt(t, i, "from")) from = i;
    else if (from && !where && bAt(t, i, "where")) where = i;
    else if (where) {
      static const char* stops[] = {"group", "order", "having", "union", "minus", "except",
                                    "intersect", "connect", "start"};
      bool stop = false;
      for (const char* w : stops) stop = stop || bAt(t, i, w);
      if (stop) {
        end = i;
        break;
      }
    }
  }
  if (!where) return;
  size_t at = 0;
  for (size_t i = where + 1; i + 2 < end; i++) {
    if (depth[i] != 0 || !bAt(t, i, "rownum")) continue;
    const Token& op = t[i + 1];
    const Token& val = t[i + 2];
    if (op.kind != Token::kOp || !(op.s == "<" || op.s == "<=" || op.s == "=")) continue;
    if (val.kind != Token::kNumber && val.kind != Token::kBind) continue;
    if (!(bAt(t, i - 1, "where") || bAt(t, i - 1, "and"))) continue;
    at = i;
    break;
  }
  if (!at) return;
  std::string limit = t[at + 1].s == "<=" ? t[at + 2].s : t[at + 1].s == "<" ? "(" + t[at + 2].s + " - 1)" : "1";
  Token limitTok{Token::kWord, limit};
  // the condition goes, with its AND
  size_t cutFrom, cutTo;
  if (bAt(t, at - 1, "and")) {
    cutFrom = at - 1;
    cutTo = at + 3;
  } else if (bAt(t, at + 3, "and")) {
    cutFrom = at;
    cutTo = at + 4;
  } else {
    cutFrom = at - 1;  // the WHERE itself: ROWNUM was the only condition
    cutTo = at + 3;
  }
  bool aggregate = bAt(t, 1, "distinct") || bAt(t, 1, "unique");
  static const char* aggs[] = {"count", "sum", "min", "max", "avg"};
  for (size_t i = 1; i < from; i++)
    for (const char* a : aggs)
      aggregate = aggregate || (depth[i] == 0 && bAt(t, i, a) && bTokIs(t, i + 1, Token::kOp, "("));
  for (size_t i = end; i < t.size(); i++) aggregate = aggregate || (depth[i] == 0 && bAt(t, i, "group"));
  if (!aggregate) {
    t.erase(t.begin() + cutFrom, t.begin() + cutTo);
    t.push_back({Token::kWord, "limit"});
    t.push_back(limitTok);
    return;
  }
  for (size_t i = from + 1; i < where; i++)
    if (depth[i] == 0 && ((t[i].kind == Token::kOp && t[i].s == ",") || bAt(t, i, "join"))) return;
  std::vector<Token> fromClause(t.begin() + from + 1, t.begin() + where);
  if (fromClause.empty()) return;
  Token alias = fromClause.back();
  std::vector<Token> conds(t.begin() + where + 1, t.begin() + end);
  // positions of the cut within conds
  size_t cf = cutFrom > where ? cutFrom - where - 1 : 0;
  size_t ct = cutTo - where - 1;
  if (cutFrom == where) {
    conds.clear();
  } else {
    conds.erase(conds.begin() + cf, conds.begin() + ct);
  }
  std::vector<Token> out(t.begin(), t.begin() + from + 1);
  out.push_back({Token::kOp, "("});
  out.push_back({Token::kWord, "select"});
  out.push_back({Token::kOp, "*"});
  out.push_back({Token::kWord, "from"});
  out.insert(out.end(), fromClause.begin(), fromClause.end());
  if (!conds.empty()) {
    out.push_back({Token::kWord, "where"});
    out.insert(out.end(), conds.begin(), conds.end());
  }
  out.push_back({Token::kWord, "limit"});
  out.push_back(limitTok);
  out.push_back({Token::kOp, ")"});
  out.push_back(alias);
  out.insert(out.end(), t.begin() + end, t.end());
  t.swap(out);
}

// Applies the query-level rules to every query of a statement, inner first.
static std::vector<Token> vRewriteQueries(const std::vector<Token>& in, int& iCte) {
  std::vector<Token> t;
  t.reserve(in.size());
  for (size_t i = 0; i < in.size(); i++) {
    if (bTokIs(in, i, Token::kOp, "(") && (bAt(in, i + 1, "select") || bAt(in, i + 1, "with"))) {
      size_t j = iMatchParen(in, i);
      std::vector<Token> inner(in.begin() + i + 1, in.begin() + std::min(j, in.size()));
      inner = vRewriteQueries(inner, iCte);
      t.push_back(in[i]);
      t.insert(t.end(), inner.begin(), inner.end());
      if (j < in.size()) t.push_back(in[j]);
      i = j;
      continue;
    }
    t.push_back(in[i]);
  }
  vRewriteLevel(t, iCte);
  vApplyRownum(t);
  return t;
}

// Which tokens stand where a table name may: right after FROM, JOIN, INTO,
// UPDATE or TABLE, or after a comma of a FROM list (at its own depth of
// parentheses).
static std::vector<bool> vTablePositions(const std::vector<Token>& t) {
  static const std::unordered_set<std::string> kEnds = {
      "where", "group", "order", "having", "connect", "start", "union", "intersect", "except", "minus", "on",
      "using", "set", "values", "select", "limit", "for", "returning", "window", "model"};
  std::vector<bool> at(t.size() + 1, false);
  std::vector<bool> inFrom(1, false);
  for (size_t i = 0; i < t.size(); i++) {
    const Token& k = t[i];
    if (k.kind == Token::kOp) {
      if (k.s == "(") inFrom.push_back(false);
      else if (k.s == ")" && inFrom.size() > 1) inFrom.pop_back();
      else if (k.s == "," && inFrom.back()) at[i + 1] = true;
      continue;
    }
    if (k.kind != Token::kWord) continue;
    if (k.s == "from" || k.s == "join" || k.s == "into" || k.s == "update" || k.s == "table") {
      at[i + 1] = true;
      inFrom.back() = k.s == "from" || k.s == "join";
    } else if (kEnds.count(k.s)) {
      inFrom.back() = false;
    }
  }
  at.resize(t.size());
  return at;
}

// CREATE TABLE: the states of constraints ([NOT] DEFERRABLE, INITIALLY
// IMMEDIATE|DEFERRED, ENABLE, DISABLE, VALIDATE, NOVALIDATE, RELY, NORELY)
// are the server's; SQLite takes the constraints without them (and
// enforces a disabled one all the same). Only words after a constraint are
// taken: a column of such a name stays.
static void vDropConstraintStates(std::vector<Token>& t) {
  static const std::unordered_set<std::string> kStates = {"deferrable", "enable",     "disable", "validate",
                                                          "novalidate", "rely",       "norely"};
  std::vector<Token> out;
  out.reserve(t.size());
  int depth = 0;
  for (size_t i = 0; i < t.size(); i++) {
    const Token& k = t[i];
    if (k.kind == Token::kOp && k.s == "(") depth++;
    if (k.kind == Token::kOp && k.s == ")") depth--;
    bool afterItemStart = !out.empty() && out.back().kind == Token::kOp && (out.back().s == "(" || out.back().s == ",");
    if (depth == 1 && k.kind == Token::kWord && !afterItemStart) {
      if (k.s == "not" && bAt(t, i + 1, "deferrable")) {
        i++;
        continue;
      }
      if (k.s == "initially" && (bAt(t, i + 1, "immediate") || bAt(t, i + 1, "deferred"))) {
        i++;
        continue;
      }
      if (kStates.count(k.s)) continue;
    }
    out.push_back(k);
  }
  t.swap(out);
}

// "[owner.]table PARTITION (p)": a derived table of the partition's rows,
// "(select * from [owner.]table where <predicate> order by rowid)".
static void vRewritePartitions(Session* ses, std::vector<Token>& t, const std::string& where) {
  for (size_t i = 1; i + 3 < t.size(); i++) {
    if (!bAt(t, i, "partition") || !bTokIs(t, i + 1, Token::kOp, "(") || !bTokIs(t, i + 3, Token::kOp, ")") ||
        (t[i + 2].kind != Token::kWord && t[i + 2].kind != Token::kQuoted))
      continue;
    auto ident = [&](size_t k) { return k < t.size() && (t[k].kind == Token::kWord || t[k].kind == Token::kQuoted); };
    if (!ident(i - 1)) continue;
    size_t start = i - 1;
    std::string owner = szCurrentSchema(ses), table = szTokIdent(t[i - 1]);
    if (i >= 3 && bTokIs(t, i - 2, Token::kOp, ".") && ident(i - 3)) {
      start = i - 3;
      owner = szTokIdent(t[i - 3]);
    }
    std::string pred = szPartitionPredicate(ses, owner, table, szTokIdent(t[i + 2]), where);
    std::vector<Token> repl = {{Token::kOp, "("}, {Token::kWord, "select"}, {Token::kOp, "*"}, {Token::kWord, "from"}};
    repl.insert(repl.end(), t.begin() + start, t.begin() + i);
    repl.push_back({Token::kWord, "where"});
    // The rows in the table's order, as a scan of the partition gives them
    // (the predicate may read them through the key's index).
    repl.push_back({Token::kWord, pred + " order by rowid"});
    repl.push_back({Token::kOp, ")"});
    t.erase(t.begin() + start, t.begin() + i + 4);
    t.insert(t.begin() + start, repl.begin(), repl.end());
    i = start + repl.size() - 1;
  }
}

// Whether an alias stands at t[i] (after a table name).
static bool bHasAlias(const std::vector<Token>& t, size_t i) {
  static const std::unordered_set<std::string> kNotAlias = {
      "where", "group", "order", "having", "connect", "start", "union", "intersect", "except", "minus", "on",
      "using", "join", "inner", "left", "right", "full", "cross", "natural", "outer", "limit", "for", "set",
      "values", "returning", "window", "partition", "model", "sample", "with"};
  if (i >= t.size()) return false;
  if (t[i].kind == Token::kQuoted) return true;
  return t[i].kind == Token::kWord && !kNotAlias.count(t[i].s);
}

std::string szRewrite(Session* ses, const std::vector<Token>& tin) {
  std::vector<Token> t = tin;
  while (!t.empty() && t.back().kind == Token::kOp && t.back().s == ";") t.pop_back();
  if (bAt(t, 0, "create") && bAt(t, 1, "table")) vDropConstraintStates(t);
  if (bTokIs(t, 0, Token::kWord, "truncate") && bTokIs(t, 1, Token::kWord, "table")) {
    t[0] = {Token::kWord, "delete"};
    t[1] = {Token::kWord, "from"};
    // storage clauses of TRUNCATE are dropped
    if (t.size() > 3) {
      size_t keep = 3;
      if (bTokIs(t, 3, Token::kOp, ".")) keep = 5;
      if (t.size() > keep) t.erase(t.begin() + keep, t.end());
    }
  }
  try {
    int iCte = 0;
    t = vRewriteQueries(t, iCte);
    vRewriteExpressions(t);
  } catch (RewriteFailure& f) {
    vUnknownStatement(szJoin(tin), f.why);
  }
  if (ses && !ses->bNamesLoaded) vLoadNames(ses);
  if (ses) vRewritePartitions(ses, t, szJoin(tin));
  std::vector<Token> o;
  o.reserve(t.size() + 8);
  // an unqualified table name means the table of the current schema: when
  // the fixture had to qualify that one ("OWNER.NAME"), the plain name is
  // another owner's
  const std::string curSchema = ses ? szCurrentSchema(ses) : std::string();
  const std::vector<bool> tablePos = vTablePositions(t);
  static const char* pkgs[] = {"dbms_lob", "dbms_utility", "utl_raw", "dbms_metadata",
                               "dbms_random", "dbms_rowid"};
  for (size_t i = 0; i < t.size(); i++) {
    const Token& k = t[i];
    bool prevDot = !o.empty() && o.back().kind == Token::kOp && o.back().s == ".";
    bool nextDot = bTokIs(t, i + 1, Token::kOp, ".");
    // ROWID BETWEEN 'a' AND 'b': the SQLite rowids of the two ROWIDs'
    // blocks and rows, so that each row lies in exactly one range
    if (k.kind == Token::kWord && k.s == "rowid" && bAt(t, i + 1, "between") && i + 4 < t.size() &&
        t[i + 2].kind == Token::kString && bAt(t, i + 3, "and") && t[i + 4].kind == Token::kString) {
      sb8 lo = 0, hi = 0;
      if (!bRowidToSqlite(t[i + 2].s.substr(1, t[i + 2].s.size() - 2), lo) ||
          !bRowidToSqlite(t[i + 4].s.substr(1, t[i + 4].s.size() - 2), hi))
        vThrowOra(1410);
      o.push_back(k);
      o.push_back(t[i + 1]);
      o.push_back({Token::kNumber, std::to_string(lo)});
      o.push_back(t[i + 3]);
      o.push_back({Token::kNumber, std::to_string(hi)});
      i += 4;
      continue;
    }
    // ROWID compared with a ROWID text: its SQLite rowid
    if (k.kind == Token::kWord && k.s == "rowid" && !prevDot && i + 2 < t.size() && t[i + 1].kind == Token::kOp &&
        (t[i + 1].s == "=" || t[i + 1].s == "<>" || t[i + 1].s == "!=" || t[i + 1].s == "<" || t[i + 1].s == "<=" ||
         t[i + 1].s == ">" || t[i + 1].s == ">=") &&
        t[i + 2].kind == Token::kString) {
      sb8 r = 0;
      if (!bRowidToSqlite(t[i + 2].s.substr(1, t[i + 2].s.size() - 2), r)) vThrowOra(1410);
      o.push_back(k);
      o.push_back(t[i + 1]);
      o.push_back({Token::kNumber, std::to_string(r)});
      i += 2;
      continue;
    }
    if (k.kind == Token::kString && k.s == "''") {
      o.push_back({Token::kWord, "null"});
      continue;
    }
    // column names of the vendor's dictionary that SQLite reserves, also
    // when qualified (t2.deferrable)
    if (k.kind == Token::kWord && k.s == "deferrable") {
      o.push_back({Token::kQuoted, "\"DEFERRABLE\""});
      continue;
    }
    if (k.kind == Token::kWord && !prevDot) {
      const std::string& w = k.s;
      bool call = bTokIs(t, i + 1, Token::kOp, "(");
      if (!nextDot && !call) {
        if (w == "user") { o.push_back({Token::kWord, "ora_user()"}); continue; }
        if (w == "sysdate") { o.push_back({Token::kWord, "ora_sysdate()"}); continue; }
        if (w == "systimestamp") { o.push_back({Token::kWord, "ora_systimestamp()"}); continue; }
        if (w == "uid") { o.push_back({Token::kWord, "ora_uid()"}); continue; }
      }
      if (w == "minus") { o.push_back({Token::kWord, "except"}); continue; }
      if ((w == "date" || w == "timestamp") && i + 1 < t.size() &&
          t[i + 1].kind == Token::kString) {
        std::string body = t[i + 1].s.substr(1, t[i + 1].s.size() - 2);
        DateTime dt;
        if (bParseStoredDate(body.data(), body.size(), dt)) {
          int fprec = -1;
          size_t dot = body.find('.');
          if (dot != std::string::npos) fprec = (int)(body.size() - dot - 1);
          std::string lit = "'";
          lit += szStoredDate(dt, fprec);
          lit += '\'';
          o.push_back({Token::kString, lit});
          i++;
          continue;
        }
      }
      if (nextDot && i + 3 < t.size() && bTokIs(t, i + 3, Token::kOp, "(") &&
          t[i + 2].kind == Token::kWord) {
        bool pkg = false;
        for (const char* p : pkgs) pkg = pkg || w == p;
        if (pkg) {
          o.push_back({Token::kWord, w + "_" + t[i + 2].s});
          i += 2;
          continue;
        }
      }
    }
    if ((k.kind == Token::kWord || k.kind == Token::kQuoted) && tablePos[i] && !prevDot && !nextDot && ses) {
      std::string full = curSchema + "." + szTokIdent(k);
      if (ses->tables.count(szUpper(full))) {
        o.push_back({Token::kQuoted, "\"" + full + "\""});
        // columns qualified by the table's name ("t.a") keep meaning it
        if (i > 0 && !bTokIs(t, i - 1, Token::kWord, "into") && !bTokIs(t, i - 1, Token::kWord, "table") &&
            !bHasAlias(t, i + 1)) {
          o.push_back({Token::kWord, "as"});
          o.push_back(k);
        }
        continue;
      }
    }
    // schema prefixes
    if ((k.kind == Token::kWord || k.kind == Token::kQuoted) && !prevDot && nextDot &&
        i + 2 < t.size() && (t[i + 2].kind == Token::kWord || t[i + 2].kind == Token::kQuoted) && ses) {
      std::string schema = szTokIdent(k);
      if (ses->schemas.count(schema)) {
        std::string full = schema + "." + szTokIdent(t[i + 2]);
        if (ses->tables.count(szUpper(full))) {
          std::string quoted;
          quoted += '"';
          quoted += full;
          quoted += '"';
          o.push_back({Token::kQuoted, quoted});
          i += 2;
        } else {
          // the package rule may apply to what follows the schema
          i += 1;
        }
        continue;
      }
    }
    o.push_back(k);
  }
  return szJoin(o);
}

}  // namespace os
