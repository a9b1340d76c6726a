/*
** The vendor's query forms that SQLite cannot run as written, rewritten
** into SQLite's (called by szRewrite, osSql.cpp, on normalised tokens).
**
** Per query level, on each SELECT of it (its nested queries are done):
**   select items   an item that the expression rewrites below change keeps
**                  the vendor's column name: it gets its original text,
**                  upper case without blanks, as alias
**   "(+)"          outer joins: every condition with markers names one
**                  optional alias (qualified columns); those conditions
**                  become the ON clause of a LEFT JOIN of that FROM item,
**                  the other conditions stay in WHERE
**   CONNECT BY     [START WITH c] CONNECT BY [NOCYCLE] c over one table or
**                  derived table: a recursive common table expression over
**                  its rows, numbered once; PRIOR names the parent row,
**                  LEVEL the depth; WHERE, GROUP BY, HAVING and ORDER BY
**                  apply to the rows of the hierarchy, as on the server. A
**                  condition with PRIOR that meets a row again fails with
**                  ORA-01436 (NOCYCLE leaves that row out)
** Over the whole statement:
**   DECODE(e, s1, r1, ... [, d])  CASE WHEN ora_deq(e, s1) THEN r1 ... ELSE
**                                 d END: a result is evaluated only when
**                                 chosen (DECODE(x, 'DEFAULT', 0,
**                                 TO_NUMBER(x)) must not fail on 'DEFAULT')
**   <date> + n, <date> - n        ora_date_add / ora_date_sub, where <date>
**                                 is SYSDATE, SYSTIMESTAMP or a call of TRUNC,
**                                 TO_DATE, TO_TIMESTAMP, ADD_MONTHS, LAST_DAY
**   a || b || c                   ora_concat(a, b, c): a null is empty, as
**                                 on the server (SQLite's || gives null)
**   a / b                         a * 1.0 / b: exact division, not SQLite's
**                                 integer division
** Anything these forms do not take (a marker on an unqualified column or
** inside OR, CONNECT BY over a join or in a compound query, ORDER SIBLINGS
** BY, CONNECT_BY_ROOT ...) throws RewriteFailure, which the caller turns
** into ORA-00900.
*/
#include "ociserver/osCommon.h"

#include <algorithm>

namespace os {

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

[[noreturn]] void vFail(const std::string& why) { throw RewriteFailure{why}; }

bool bWord(const std::vector<Token>& t, size_t i, const char* w) { return bTokIs(t, i, Token::kWord, w); }
bool bOp(const std::vector<Token>& t, size_t i, const char* s) { return bTokIs(t, i, Token::kOp, s); }
bool bName(const std::vector<Token>& t, size_t i) {
  return i < t.size() && (t[i].kind == Token::kWord || t[i].kind == Token::kQuoted);
}

std::vector<Token> vSql(const std::string& text) { return vTokenize(text); }

void vAppend(std::vector<Token>& o, const std::vector<Token>& t, size_t a = 0, size_t z = npos) {
  if (z == npos || z > t.size()) z = t.size();
  if (a < z) o.insert(o.end(), t.begin() + (long)a, t.begin() + (long)z);
}
void vAppend(std::vector<Token>& o, const std::string& text) { vAppend(o, vSql(text)); }

// Words that may stand before a parenthesis that opens a group, not the
// arguments of a call, and words that are no column names.
bool bKeyword(const std::string& w) {
  static const char* const words[] = {
      "and",  "or",     "not",   "null",  "is",     "in",    "like",   "escape", "between", "exists",
      "case", "when",   "then",  "else",  "end",    "true",  "false",  "prior",  "select",  "from",
      "where", "as",    "on",    "by",    "union",  "all",   "any",    "some",   "distinct", "values",
      "into", "with",   "join",  "using", "return", "table", "having", "group",  "order",   "connect",
      "start", "intersect", "minus", "except"};
  for (const char* k : words)
    if (w == k) return true;
  return false;
}

// The parenthesis that opens the one closing at j, or npos.
size_t iMatchBack(const std::vector<Token>& t, size_t j) {
  int depth = 0;
  for (size_t k = j + 1; k-- > 0;) {
    if (t[k].kind != Token::kOp) continue;
    if (t[k].s == ")") depth++;
    else if (t[k].s == "(" && --depth == 0) return k;
  }
  return npos;
}

// The END that closes the CASE at i, or npos.
size_t iCaseEnd(const std::vector<Token>& t, size_t i) {
  int depth = 0;
  for (size_t k = i; k < t.size(); k++) {
    if (bWord(t, k, "case")) depth++;
    else if (bWord(t, k, "end") && --depth == 0) return k;
  }
  return npos;
}
size_t iCaseStart(const std::vector<Token>& t, size_t j) {
  int depth = 0;
  for (size_t k = j + 1; k-- > 0;) {
    if (bWord(t, k, "end")) depth++;
    else if (bWord(t, k, "case") && --depth == 0) return k;
  }
  return npos;
}

bool bLiteralWord(const std::vector<Token>& t, size_t k) {
  return bWord(t, k, "null") || bWord(t, k, "true") || bWord(t, k, "false");
}

bool bUnaryAt(const std::vector<Token>& t, size_t k) {
  if (!(bOp(t, k, "-") || bOp(t, k, "+"))) return false;
  if (k == 0) return true;
  const Token& p = t[k - 1];
  if (p.kind == Token::kOp) return p.s != ")";
  return p.kind == Token::kWord && bKeyword(p.s);
}

// The end (exclusive) of the operand that starts at i: a literal, a bind,
// a column, a call, a parenthesised group or a CASE, with unary signs.
size_t iPrimaryEnd(const std::vector<Token>& t, size_t i) {
  size_t k = i;
  while (bUnaryAt(t, k)) k++;
  if (k >= t.size()) return npos;
  const Token& x = t[k];
  if (x.kind == Token::kOp && x.s == "(") {
    size_t j = iMatchParen(t, k);
    return j < t.size() ? j + 1 : npos;
  }
  if (x.kind == Token::kWord && x.s == "case") {
    size_t j = iCaseEnd(t, k);
    return j == npos ? npos : j + 1;
  }
  if (x.kind == Token::kWord && (x.s == "date" || x.s == "timestamp") && k + 1 < t.size() &&
      t[k + 1].kind == Token::kString)
    return k + 2;
  if (bLiteralWord(t, k)) return k + 1;
  if (bName(t, k)) {
    if (x.kind == Token::kWord && bKeyword(x.s)) return npos;
    size_t j = k + 1;
    while (bOp(t, j, ".") && bName(t, j + 1)) j += 2;
    if (bOp(t, j, "(")) {
      size_t m = iMatchParen(t, j);
      return m < t.size() ? m + 1 : npos;
    }
    return j;
  }
  if (x.kind == Token::kString || x.kind == Token::kNumber || x.kind == Token::kBind) return k + 1;
  return npos;
}

// The start of the operand that ends just before j, or npos.
size_t iPrimaryStart(const std::vector<Token>& t, size_t j) {
  if (j == 0) return npos;
  size_t k = j - 1;
  const Token& x = t[k];
  if (x.kind == Token::kOp && x.s == ")") {
    size_t m = iMatchBack(t, k);
    if (m == npos) return npos;
    k = m;
    if (m > 0 && bName(t, m - 1) && !(t[m - 1].kind == Token::kWord && bKeyword(t[m - 1].s))) {
      k = m - 1;
      while (k >= 2 && bOp(t, k - 1, ".") && bName(t, k - 2)) k -= 2;
    }
  } else if (x.kind == Token::kWord && x.s == "end") {
    k = iCaseStart(t, k);
    if (k == npos) return npos;
  } else if (x.kind == Token::kString && k > 0 && (bWord(t, k - 1, "date") || bWord(t, k - 1, "timestamp"))) {
    k--;
  } else if (bLiteralWord(t, k)) {
  } else if (bName(t, k)) {
    if (x.kind == Token::kWord && bKeyword(x.s)) return npos;
    while (k >= 2 && bOp(t, k - 1, ".") && bName(t, k - 2)) k -= 2;
  } else if (!(x.kind == Token::kString || x.kind == Token::kNumber || x.kind == Token::kBind)) {
    return npos;
  }
  while (k > 0 && bUnaryAt(t, k - 1)) k--;
  return k;
}

// Depth of every token relative to the start (parentheses).
std::vector<int> vDepths(const std::vector<Token>& t) {
  std::vector<int> d(t.size(), 0);
  int depth = 0;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i].kind == Token::kOp && t[i].s == ")") depth--;
    d[i] = depth;
    if (t[i].kind == Token::kOp && t[i].s == "(") depth++;
  }
  return d;
}

// Splits [a, z) at the tokens where isSep is true at depth 0.
template <typename F>
std::vector<std::pair<size_t, size_t>> vSplit(const std::vector<Token>& t, size_t a, size_t z, F isSep) {
  std::vector<std::pair<size_t, size_t>> out;
  int depth = 0;
  size_t from = a;
  for (size_t i = a; i < z; i++) {
    if (t[i].kind == Token::kOp && t[i].s == "(") depth++;
    if (t[i].kind == Token::kOp && t[i].s == ")") depth--;
    if (depth == 0 && isSep(i)) {
      out.push_back({from, i});
      from = i + 1;
    }
  }
  out.push_back({from, z});
  return out;
}

std::vector<std::pair<size_t, size_t>> vCommaItems(const std::vector<Token>& t, size_t a, size_t z) {
  return vSplit(t, a, z, [&](size_t i) { return bOp(t, i, ","); });
}

// The conditions of a WHERE clause joined by AND at its top (the AND of a
// BETWEEN is no separator).
std::vector<std::pair<size_t, size_t>> vAndTerms(const std::vector<Token>& t, size_t a, size_t z) {
  bool between = false;
  return vSplit(t, a, z, [&](size_t i) {
    if (bWord(t, i, "between")) between = true;
    if (!bWord(t, i, "and")) return false;
    if (between) {
      between = false;
      return false;
    }
    return true;
  });
}

bool bHasDepth0(const std::vector<Token>& t, size_t a, size_t z, const char* word) {
  int depth = 0;
  for (size_t i = a; i < z; i++) {
    if (t[i].kind == Token::kOp && t[i].s == "(") depth++;
    if (t[i].kind == Token::kOp && t[i].s == ")") depth--;
    if (depth == 0 && bWord(t, i, word)) return true;
  }
  return false;
}

bool bMarkerAt(const std::vector<Token>& t, size_t i) {
  return bOp(t, i, "(") && bOp(t, i + 1, "+") && bOp(t, i + 2, ")");
}

/*------------------------------------------------------------------------
** The clauses of one SELECT: positions of their first word, npos when
** absent; end is the end of the SELECT.
*/
struct Clauses {
  size_t list = npos, from = npos, where = npos, start = npos, connect = npos, group = npos,
         having = npos, order = npos, end = 0;
  // The end of the clause that begins at p: the next clause or the end.
  size_t until(size_t p) const {
    size_t e = end;
    for (size_t q : {from, where, start, connect, group, having, order})
      if (q != npos && q > p && q < e) e = q;
    return e;
  }
};

Clauses clausesOf(const std::vector<Token>& t) {
  Clauses c;
  c.end = t.size();
  size_t i = 1;
  while (bWord(t, i, "distinct") || bWord(t, i, "unique") || bWord(t, i, "all")) i++;
  c.list = i;
  std::vector<int> d = vDepths(t);
  for (size_t k = i; k < t.size(); k++) {
    if (d[k] != 0 || t[k].kind != Token::kWord) continue;
    const std::string& w = t[k].s;
    if (c.from == npos) {
      if (w == "from") c.from = k;
      continue;
    }
    if (w == "where" && c.where == npos) c.where = k;
    else if (w == "start" && bWord(t, k + 1, "with") && c.start == npos) c.start = k;
    else if (w == "connect" && bWord(t, k + 1, "by") && c.connect == npos) c.connect = k;
    else if (w == "group" && bWord(t, k + 1, "by") && c.group == npos) c.group = k;
    else if (w == "having" && c.having == npos) c.having = k;
    else if (w == "order" && bWord(t, k + 1, "by") && c.order == npos) c.order = k;
  }
  return c;
}

// The SELECTs of a query level: from each SELECT at depth 0 to the set
// operator or the end that follows it.
std::vector<std::pair<size_t, size_t>> vSelects(const std::vector<Token>& q) {
  std::vector<std::pair<size_t, size_t>> out;
  std::vector<int> d = vDepths(q);
  size_t start = npos;
  for (size_t i = 0; i < q.size(); i++) {
    if (d[i] != 0 || q[i].kind != Token::kWord) continue;
    const std::string& w = q[i].s;
    if (w == "select" && start == npos) {
      start = i;
    } else if (start != npos && (w == "union" || w == "intersect" || w == "minus" || w == "except")) {
      out.push_back({start, i});
      start = npos;
    }
  }
  if (start != npos) out.push_back({start, q.size()});
  return out;
}

/*------------------------------------------------------------------------
** Select items that the expression rewrites change keep their vendor name.
*/
bool bAliased(const std::vector<Token>& t, size_t a, size_t z) {
  if (z - a < 2 || !bName(t, z - 1)) return false;
  const Token& p = t[z - 2];
  if (p.kind == Token::kWord && p.s == "as") return true;
  if (t[z - 1].kind == Token::kWord && (t[z - 1].s == "end" || bKeyword(t[z - 1].s))) return false;
  if (p.kind == Token::kOp) return p.s == ")";
  return p.kind != Token::kWord || !bKeyword(p.s);
}

std::string szVendorName(const std::vector<Token>& t, size_t a, size_t z) {
  std::string text = szJoin(t, a, z), out;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '\'') quoted = !quoted;
    if (!quoted && ch == ' ') continue;
    if (!quoted) ch = (char)toupper((unsigned char)ch);
    if (ch == '"') out += '"';  // doubled inside the quoted alias
    out += ch;
  }
  return out;
}

void vAliasItems(std::vector<Token>& p, const Clauses& c) {
  if (c.from == npos) return;
  auto items = vCommaItems(p, c.list, c.from);
  for (size_t n = items.size(); n-- > 0;) {
    auto [a, z] = items[n];
    if (a >= z || bAliased(p, a, z)) continue;
    std::vector<Token> item(p.begin() + (long)a, p.begin() + (long)z), changed = item;
    vRewriteExpressions(changed);
    bool same = changed.size() == item.size();
    for (size_t k = 0; same && k < item.size(); k++) same = changed[k].s == item[k].s;
    if (same) continue;
    std::vector<Token> alias = {{Token::kWord, "as"}, {Token::kQuoted, "\"" + szVendorName(p, a, z) + "\""}};
    p.insert(p.begin() + (long)z, alias.begin(), alias.end());
  }
}

/*------------------------------------------------------------------------
** "(+)" outer joins
*/
void vOuterJoins(std::vector<Token>& p, const Clauses& c) {
  if (c.where == npos) return;
  size_t whereEnd = c.until(c.where);
  bool any = false;
  for (size_t i = c.where; i < whereEnd && !any; i++) any = bMarkerAt(p, i);
  if (!any) return;
  size_t fromEnd = c.until(c.from);
  struct Item {
    size_t a, z;
    std::string alias;
    std::vector<std::vector<Token>> on;
  };
  std::vector<Item> items;
  for (auto [a, z] : vCommaItems(p, c.from + 1, fromEnd)) {
    if (a >= z) vFail("an empty FROM item");
    if (bHasDepth0(p, a, z, "join")) vFail("outer-join markers beside a JOIN clause");
    items.push_back({a, z, szTokIdent(p[z - 1]), {}});
  }
  if (items.size() == 1) {
    // markers on the only table mean nothing, as on the server
    std::vector<Token> out;
    for (size_t i = 0; i < p.size(); i++) {
      if (i > c.where && i < whereEnd && bMarkerAt(p, i)) {
        i += 2;
        continue;
      }
      out.push_back(p[i]);
    }
    p.swap(out);
    return;
  }
  std::vector<std::vector<Token>> rest;
  for (auto [a, z] : vAndTerms(p, c.where + 1, whereEnd)) {
    std::vector<Token> term;
    std::string optional;
    bool marked = false;
    for (size_t i = a; i < z; i++) {
      if (!bMarkerAt(p, i)) {
        term.push_back(p[i]);
        continue;
      }
      if (!(i >= a + 3 && bName(p, i - 1) && bOp(p, i - 2, ".") && bName(p, i - 3)))
        vFail("an outer-join marker on an unqualified column");
      std::string alias = szTokIdent(p[i - 3]);
      if (marked && alias != optional) vFail("one condition outer-joins two tables");
      optional = alias;
      marked = true;
      i += 2;
    }
    if (!marked) {
      rest.push_back(term);
      continue;
    }
    if (bHasDepth0(term, 0, term.size(), "or")) vFail("an outer-join marker inside OR");
    Item* it = nullptr;
    for (Item& x : items)
      if (x.alias == optional) it = &x;
    if (!it) vFail("an outer-join marker on " + optional + ", which the FROM clause does not name");
    it->on.push_back(term);
  }
  // the required items first (in their order), then the optional ones, each
  // after the optional items its conditions name
  std::vector<const Item*> order;
  std::vector<std::string> placed;
  for (const Item& x : items)
    if (x.on.empty()) {
      order.push_back(&x);
      placed.push_back(x.alias);
    }
  if (order.empty()) vFail("every table of the FROM clause is outer-joined");
  size_t nRequired = order.size();
  while (order.size() < items.size()) {
    bool progress = false;
    for (const Item& x : items) {
      if (x.on.empty() || std::find(order.begin(), order.end(), &x) != order.end()) continue;
      bool ready = true;
      for (const auto& term : x.on)
        for (size_t k = 0; k + 1 < term.size(); k++) {
          if (!bName(term, k) || !bOp(term, k + 1, ".") || (k > 0 && bOp(term, k - 1, "."))) continue;
          std::string q = szTokIdent(term[k]);
          if (q == x.alias) continue;
          bool optionalName = false;
          for (const Item& y : items) optionalName = optionalName || (y.alias == q && !y.on.empty());
          if (optionalName && std::find(placed.begin(), placed.end(), q) == placed.end()) ready = false;
        }
      if (!ready) continue;
      order.push_back(&x);
      placed.push_back(x.alias);
      progress = true;
    }
    if (!progress) vFail("outer joins that depend on each other");
  }
  std::vector<Token> out(p.begin(), p.begin() + (long)c.from + 1);
  for (size_t n = 0; n < order.size(); n++) {
    const Item& x = *order[n];
    if (n < nRequired) {
      if (n > 0) out.push_back({Token::kOp, ","});
      vAppend(out, p, x.a, x.z);
      continue;
    }
    vAppend(out, "left join");
    vAppend(out, p, x.a, x.z);
    out.push_back({Token::kWord, "on"});
    for (size_t k = 0; k < x.on.size(); k++) {
      if (k) out.push_back({Token::kWord, "and"});
      vAppend(out, x.on[k]);
    }
  }
  vAppend(out, p, fromEnd, c.where);
  if (!rest.empty()) {
    out.push_back({Token::kWord, "where"});
    for (size_t k = 0; k < rest.size(); k++) {
      if (k) out.push_back({Token::kWord, "and"});
      vAppend(out, rest[k]);
    }
  }
  vAppend(out, p, whereEnd);
  p.swap(out);
}

/*------------------------------------------------------------------------
** CONNECT BY
*/
const char* const kHierarchyWords[] = {"connect_by_root", "sys_connect_by_path", "connect_by_isleaf",
                                       "connect_by_iscycle"};

// A clause of the final query: LEVEL is the depth column; PRIOR has no
// meaning there.
void vLevelize(std::vector<Token>& out, const std::vector<Token>& t, size_t a, size_t z) {
  for (size_t i = a; i < z; i++) {
    if (bWord(t, i, "prior")) vFail("PRIOR outside CONNECT BY");
    for (const char* w : kHierarchyWords)
      if (bWord(t, i, w)) vFail(std::string(w) + " is not supported");
    if (bWord(t, i, "level") && !bOp(t, i + 1, "(") && !bOp(t, i + 1, ".") && !(i > 0 && bOp(t, i - 1, "."))) {
      out.push_back({Token::kWord, "os$level"});
      continue;
    }
    out.push_back(t[i]);
  }
}

// Words of the session that are no columns.
bool bSessionWord(const std::string& w) {
  return w == "user" || w == "uid" || w == "sysdate" || w == "systimestamp" || w == "rownum";
}

// The CONNECT BY condition as the ON clause of the recursive step: PRIOR x
// is the parent row's column, LEVEL the child's depth, other columns the
// child's.
std::vector<Token> vStepCondition(const std::vector<Token>& t, size_t a, size_t z, const Token& alias,
                                  bool& hasPrior) {
  std::vector<Token> out;
  for (size_t i = a; i < z; i++) {
    const Token& x = t[i];
    if (bOp(t, i, "(") && bWord(t, i + 1, "select")) vFail("a subquery in CONNECT BY");
    for (const char* w : kHierarchyWords)
      if (bWord(t, i, w)) vFail(std::string(w) + " is not supported");
    if (bWord(t, i, "prior")) {
      size_t k = i + 1;
      if (bName(t, k) && bOp(t, k + 1, ".") && bName(t, k + 2)) k += 2;
      if (!bName(t, k) || bOp(t, k + 1, "(") || bOp(t, k + 1, "."))
        vFail("PRIOR before something other than a column");
      vAppend(out, "os$p.");
      out.push_back(t[k]);
      hasPrior = true;
      i = k;
      continue;
    }
    bool qualified = (i > 0 && bOp(t, i - 1, ".")) || bOp(t, i + 1, ".") || bOp(t, i + 1, "(");
    if (x.kind == Token::kWord && x.s == "level" && !qualified) {
      vAppend(out, "(os$p.os$level + 1)");
      continue;
    }
    if (bName(t, i) && !qualified && !(x.kind == Token::kWord && (bKeyword(x.s) || bSessionWord(x.s)))) {
      out.push_back(alias);
      out.push_back({Token::kOp, "."});
    }
    out.push_back(x);
  }
  return out;
}

void vConnectBy(std::vector<Token>& p, const Clauses& c, int& iCte) {
  if (c.from == npos) vFail("CONNECT BY without FROM");
  size_t fromEnd = c.until(c.from);
  auto items = vCommaItems(p, c.from + 1, fromEnd);
  if (items.size() != 1 || items[0].first >= items[0].second || bHasDepth0(p, c.from + 1, fromEnd, "join"))
    vFail("CONNECT BY over a join");
  for (size_t i = 0; i + 1 < p.size(); i++)
    if (bWord(p, i, "order") && bWord(p, i + 1, "siblings")) vFail("ORDER SIBLINGS BY is not supported");
  std::string n = std::to_string(++iCte);
  std::string src = "os$src" + n, h = "os$h" + n;
  auto [ia, iz] = items[0];
  std::vector<Token> item(p.begin() + (long)ia, p.begin() + (long)iz);
  Token alias = item.back();
  if (alias.kind == Token::kOp) {
    // a derived table without alias
    alias = {Token::kWord, "os$t" + n};
    item.push_back(alias);
  }
  size_t condFrom = c.connect + 2;
  bool nocycle = bWord(p, condFrom, "nocycle");
  if (nocycle) condFrom++;
  bool hasPrior = false;
  std::vector<Token> step = vStepCondition(p, condFrom, c.until(c.connect), alias, hasPrior);
  if (step.empty()) vFail("an empty CONNECT BY condition");
  std::string mode = !hasPrior ? "0" : nocycle ? "2" : "1";
  auto rid = [&] {
    std::vector<Token> r{alias};
    vAppend(r, ".os$rid");
    return r;
  };

  std::vector<Token> o;
  vAppend(o, "with recursive " + src + " as materialized (select row_number() over () as os$rid, * from");
  vAppend(o, item);
  vAppend(o, "), " + h + " as (select 1 as os$level, ora_connect_path(null,");
  vAppend(o, rid());
  vAppend(o, ", 0, " + mode + ") as os$path,");
  o.push_back(alias);
  vAppend(o, ".* from " + src);
  o.push_back(alias);
  if (c.start != npos) {
    o.push_back({Token::kWord, "where"});
    std::vector<Token> cond;
    vLevelize(cond, p, c.start + 2, c.until(c.start));
    for (const Token& x : cond)
      if (x.kind == Token::kWord && x.s == "os$level") vFail("LEVEL in START WITH");
    vAppend(o, cond);
  }
  vAppend(o, "union all select os$p.os$level + 1, ora_connect_path(os$p.os$path,");
  vAppend(o, rid());
  vAppend(o, ", os$p.os$level, " + mode + "),");
  o.push_back(alias);
  vAppend(o, ".* from " + h + " os$p join " + src);
  o.push_back(alias);
  o.push_back({Token::kWord, "on"});
  o.push_back({Token::kOp, "("});
  vAppend(o, step);
  o.push_back({Token::kOp, ")"});
  if (nocycle && hasPrior) {
    vAppend(o, "where ora_connect_path(os$p.os$path,");
    vAppend(o, rid());
    vAppend(o, ", os$p.os$level, 2) is not null");
  }
  o.push_back({Token::kOp, ")"});
  // the query over the hierarchy; a bare LEVEL item keeps its name
  vAppend(o, p, 0, c.list);
  auto list = vCommaItems(p, c.list, c.from);
  for (size_t k = 0; k < list.size(); k++) {
    if (k) o.push_back({Token::kOp, ","});
    vLevelize(o, p, list[k].first, list[k].second);
    if (list[k].second == list[k].first + 1 && bWord(p, list[k].first, "level"))
      o.push_back({Token::kWord, "level"});
  }
  vAppend(o, "from " + h);
  o.push_back(alias);
  if (c.where != npos) vLevelize(o, p, c.where, c.until(c.where));
  size_t tail = c.end;
  for (size_t q : {c.group, c.having, c.order})
    if (q != npos) tail = std::min(tail, q);
  vLevelize(o, p, tail, c.end);
  p.swap(o);
}

/*------------------------------------------------------------------------
** Expressions
*/
// DECODE(e, s1, r1, ... [, d]) -> CASE WHEN ora_deq(e, s1) THEN r1 ... END
void vDecode(std::vector<Token>& t) {
  size_t from = 0;
  for (;;) {
    size_t i = from;
    while (i < t.size() && !(bWord(t, i, "decode") && bOp(t, i + 1, "(") && !(i > 0 && bOp(t, i - 1, "."))))
      i++;
    if (i >= t.size()) return;
    size_t j = iMatchParen(t, i + 1);
    if (j >= t.size()) vFail("an unclosed DECODE");
    auto args = vCommaItems(t, i + 2, j);
    if (args.size() < 3) {
      // the function reports the missing arguments
      from = i + 1;
      continue;
    }
    std::vector<Token> o;
    vAppend(o, "case");
    size_t k = 1;
    for (; k + 1 < args.size(); k += 2) {
      vAppend(o, "when ora_deq(");
      vAppend(o, t, args[0].first, args[0].second);
      o.push_back({Token::kOp, ","});
      vAppend(o, t, args[k].first, args[k].second);
      vAppend(o, ") then");
      vAppend(o, t, args[k + 1].first, args[k + 1].second);
    }
    if (k < args.size()) {
      o.push_back({Token::kWord, "else"});
      vAppend(o, t, args[k].first, args[k].second);
    }
    o.push_back({Token::kWord, "end"});
    t.erase(t.begin() + (long)i, t.begin() + (long)j + 1);
    t.insert(t.begin() + (long)i, o.begin(), o.end());
    from = i;
  }
}

bool bDateCall(const std::string& w) {
  static const char* const fns[] = {"trunc",     "to_date",  "to_timestamp", "add_months",
                                    "last_day",  "next_day", "ora_date_add", "ora_date_sub"};
  for (const char* f : fns)
    if (w == f) return true;
  return false;
}

// <date> + n and <date> - n, the date being SYSDATE, SYSTIMESTAMP or a call
// of a date function; the number runs to the next operator below * and /.
void vDateArithmetic(std::vector<Token>& t) {
  for (size_t i = 0; i < t.size(); i++) {
    // the left operand only, and not of a tighter or an earlier operator
    if (i > 0 && (bOp(t, i - 1, ".") || bOp(t, i - 1, "*") || bOp(t, i - 1, "/") || bOp(t, i - 1, "||") ||
                  ((bOp(t, i - 1, "-") || bOp(t, i - 1, "+")) && !bUnaryAt(t, i - 1))))
      continue;
    if (t[i].kind != Token::kWord) continue;
    size_t e;
    if ((t[i].s == "sysdate" || t[i].s == "systimestamp") && !bOp(t, i + 1, "(") && !bOp(t, i + 1, "."))
      e = i + 1;
    else if (bDateCall(t[i].s) && bOp(t, i + 1, "("))
      e = iMatchParen(t, i + 1) + 1;
    else
      continue;
    if (e > t.size() || !(bOp(t, e, "+") || bOp(t, e, "-"))) continue;
    bool sub = t[e].s == "-";
    size_t r = iPrimaryEnd(t, e + 1);
    if (r == npos) continue;
    while (bOp(t, r, "*") || bOp(t, r, "/")) {
      size_t r2 = iPrimaryEnd(t, r + 1);
      if (r2 == npos) break;
      r = r2;
    }
    std::vector<Token> o;
    vAppend(o, sub ? "ora_date_sub(" : "ora_date_add(");
    vAppend(o, t, i, e);
    o.push_back({Token::kOp, ","});
    vAppend(o, t, e + 1, r);
    o.push_back({Token::kOp, ")"});
    t.erase(t.begin() + (long)i, t.begin() + (long)r);
    t.insert(t.begin() + (long)i, o.begin(), o.end());
    i--;  // the result may be the date of the next operation
  }
}

// a || b || c -> ora_concat(a, b, c)
void vConcat(std::vector<Token>& t) {
  for (;;) {
    size_t i = 0;
    while (i < t.size() && !bOp(t, i, "||")) i++;
    if (i >= t.size()) return;
    size_t a = iPrimaryStart(t, i);
    if (a == npos) vFail("an operand of || that the stand-in cannot delimit");
    std::vector<std::pair<size_t, size_t>> ops{{a, i}};
    size_t k = i;
    while (bOp(t, k, "||")) {
      size_t e = iPrimaryEnd(t, k + 1);
      if (e == npos) vFail("an operand of || that the stand-in cannot delimit");
      ops.push_back({k + 1, e});
      k = e;
    }
    std::vector<Token> o;
    vAppend(o, "ora_concat(");
    for (size_t n = 0; n < ops.size(); n++) {
      if (n) o.push_back({Token::kOp, ","});
      vAppend(o, t, ops[n].first, ops[n].second);
    }
    o.push_back({Token::kOp, ")"});
    t.erase(t.begin() + (long)a, t.begin() + (long)k);
    t.insert(t.begin() + (long)a, o.begin(), o.end());
  }
}

// a / b -> a * 1.0 / b: the server divides exactly (1/24 is an hour, not
// 0); the factor joins the operand on the left of the division, which
// stands in a chain of * and / of the same precedence.
void vDivision(std::vector<Token>& t) {
  for (size_t i = 0; i < t.size(); i++) {
    if (!bOp(t, i, "/")) continue;
    std::vector<Token> f = {{Token::kOp, "*"}, {Token::kNumber, "1.0"}};
    t.insert(t.begin() + (long)i, f.begin(), f.end());
    i += 2;
  }
}

}  // namespace

void vRewriteExpressions(std::vector<Token>& t) {
  vDecode(t);
  vDateArithmetic(t);
  vConcat(t);
  vDivision(t);
}

void vRewriteLevel(std::vector<Token>& q, int& iCte) {
  auto selects = vSelects(q);
  bool connect = false;
  for (auto [a, z] : selects) {
    std::vector<Token> s(q.begin() + (long)a, q.begin() + (long)z);
    connect = connect || clausesOf(s).connect != npos;
  }
  if (connect && (selects.size() != 1 || selects[0].first != 0))
    vFail("CONNECT BY in a compound query or below a WITH clause");
  for (size_t n = selects.size(); n-- > 0;) {
    auto [a, z] = selects[n];
    std::vector<Token> s(q.begin() + (long)a, q.begin() + (long)z);
    vAliasItems(s, clausesOf(s));
    vOuterJoins(s, clausesOf(s));
    Clauses c = clausesOf(s);
    if (c.connect != npos) vConnectBy(s, c, iCte);
    q.erase(q.begin() + (long)a, q.begin() + (long)z);
    q.insert(q.begin() + (long)a, s.begin(), s.end());
  }
}

}  // namespace os
