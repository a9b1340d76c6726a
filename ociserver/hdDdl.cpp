/*
** The stand-in's DDL: the object-definition statements of the schema
** extractor's scripts, recorded in the dictionary by the fixture builder
** (fxBuild.h), so that the dictionary views answer for an object made by a
** statement as for one a fixture describes. Each statement is parsed from
** its own text (check conditions, defaults, view queries and PL/SQL source
** are kept as written) into a description of the object, which the
** builder records on the session's connection:
**   CREATE [GLOBAL TEMPORARY] TABLE with columns, keys, checks and foreign
**       keys in every state, physical attributes, LOB storage, range, list
**       and hash partitions, ORGANIZATION EXTERNAL (driver, directory,
**       access parameters as written, locations; no LONG column);
**       DROP TABLE [CASCADE CONSTRAINTS]
**   ALTER TABLE t ADD (constraints), MODIFY (col DEFAULT expr, ...), and
**       several ENABLE|DISABLE [VALIDATE|NOVALIDATE] CONSTRAINT c clauses
**       (one clause alone is the load side's, hdLoadSide.cpp)
**   CREATE [UNIQUE|BITMAP] INDEX with expressions, ASC/DESC, REVERSE and
**       physical attributes (entered through hdLoadSide.cpp's matcher)
**   CREATE SEQUENCE, DROP SEQUENCE; CREATE [OR REPLACE] [FORCE] VIEW,
**       DROP VIEW; CREATE [PUBLIC] SYNONYM, DROP SYNONYM
**   CREATE [OR REPLACE] PACKAGE [BODY] | PROCEDURE | FUNCTION | TYPE
**       [BODY] | TRIGGER: the source with its status and dependencies;
**       DROP of each
**   GRANT privileges ON object TO grantee [WITH GRANT OPTION];
**   COMMENT ON TABLE|COLUMN
** Dependencies are derived: a view's from the tables and views its query
** names, a unit's from the schema's object names its source uses (a name
** match); a unit naming an identifier that is called like an object
** ("name." or "name(") but that does not exist is INVALID.
**
** A clause the parse does not know is refused with ORA-00900 naming it
** (vUnknownStatement): a statement is never answered with success without
** its object in the dictionary.
*/
#include "ociserver/hdDdl.h"

#include "ociserver/fxBuild.h"
#include "ociserver/hdDict.h"
#include "ociserver/osHandlers.h"

#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace os {
namespace ddl {

using ocifx::Attrs;
using ocifx::V;

std::vector<Tk> vLex(const std::string& src) {
  std::vector<Tk> out;
  size_t i = 0, n = src.size();
  auto word = [](unsigned char c) { return isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; };
  while (i < n) {
    unsigned char c = (unsigned char)src[i];
    if (isspace(c)) {
      i++;
    } else if (c == '-' && i + 1 < n && src[i + 1] == '-') {
      while (i < n && src[i] != '\n') i++;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      size_t e = src.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
    } else if (c == '\'' || c == '"') {
      size_t b = i++;
      while (i < n) {
        if (src[i] == (char)c) {
          if (i + 1 < n && src[i + 1] == (char)c) {
            i += 2;
            continue;
          }
          break;
        }
        i++;
      }
      i = i < n ? i + 1 : n;
      out.push_back({c == '"' ? 'q' : 's', src.substr(b, i - b), b, i});
    } else if (isdigit(c) || (c == '.' && i + 1 < n && isdigit((unsigned char)src[i + 1]))) {
      size_t b = i;
      while (i < n && (isdigit((unsigned char)src[i]) || src[i] == '.')) i++;
      out.push_back({'n', src.substr(b, i - b), b, i});
    } else if (word(c)) {
      size_t b = i;
      while (i < n && word((unsigned char)src[i])) i++;
      std::string w = src.substr(b, i - b);
      for (char& ch : w) ch = (char)tolower((unsigned char)ch);
      out.push_back({'w', w, b, i});
    } else {
      static const char* two[] = {"||", ">=", "<=", "<>", "!=", ":=", "=>", ".."};
      std::string op(1, (char)c);
      for (const char* t : two)
        if (src.compare(i, 2, t) == 0) op = t;
      out.push_back({'o', op, i, i + op.size()});
      i += op.size();
    }
  }
  return out;
}

std::string szUpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

std::string szTrimText(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// "         1": the degree and instances of a table as the server pads them.
std::string szPadded(long long n) {
  std::string s = std::to_string(n);
  return std::string(s.size() < 10 ? 10 - s.size() : 0, ' ') + s;
}

// One physical attribute at the cursor (of a table, index, partition or
// cluster) into a; false when the cursor is at none. forTable: DEGREE,
// INSTANCES and CACHE as ALL_TABLES shows them.
bool bPhysical(Parse& p, Attrs& a, bool forTable) {
  auto set = [&](const char* col, V v) { a = ocifx::merge(a, {{col, v}}); };
  if (p.bW("pctfree")) set("PCT_FREE", p.number());
  else if (p.bW("pctused")) set("PCT_USED", p.number());
  else if (p.bW("initrans")) set("INI_TRANS", p.number());
  else if (p.bW("maxtrans")) set("MAX_TRANS", p.number());
  else if (p.bW("cache")) set("CACHE", std::string(forTable ? "    Y" : "Y"));
  else if (p.bW("nocache")) set("CACHE", std::string(forTable ? "    N" : "N"));
  else if (p.bW("logging")) set("LOGGING", std::string("YES"));
  else if (p.bW("nologging")) set("LOGGING", std::string("NO"));
  else if (p.bW("compress")) set("COMPRESSION", std::string("ENABLED"));
  else if (p.bW("nocompress")) set("COMPRESSION", std::string("DISABLED"));
  else if (p.bW("noparallel")) {
    set("DEGREE", forTable ? szPadded(1) : std::string("1"));
    set("INSTANCES", forTable ? szPadded(1) : std::string("1"));
  } else if (p.bW("parallel")) {
    long long degree = 1, instances = 1;
    if (p.bOp("(")) {
      while (!p.bOp(")")) {
        if (p.bW("degree")) degree = p.number();
        else if (p.bW("instances")) instances = p.number();
        else p.refuse("the PARALLEL option");
      }
    } else if (!p.bEnd() && p.t_[p.i_].k == 'n') {
      degree = p.number();
    }
    set("DEGREE", forTable ? szPadded(degree) : std::to_string(degree));
    set("INSTANCES", forTable ? szPadded(instances) : std::to_string(instances));
  } else if (p.bW("tablespace")) set("TABLESPACE_NAME", p.ident());
  else if (p.bW("storage")) {
    // a STORAGE clause without NEXT leaves the next extent's size open
    set("NEXT_EXTENT", nullptr);
    p.needOp("(");
    while (!p.bOp(")")) {
      if (p.bW("initial")) set("INITIAL_EXTENT", p.size());
      else if (p.bW("next")) set("NEXT_EXTENT", p.size());
      else if (p.bW("minextents")) set("MIN_EXTENTS", p.number());
      else if (p.bW("maxextents")) set("MAX_EXTENTS", p.bW("unlimited") ? 2147483645LL : p.number());
      else if (p.bW("pctincrease")) set("PCT_INCREASE", p.number());
      else if (p.bWords({"freelist", "groups"})) set("FREELIST_GROUPS", p.number());
      else if (p.bW("freelists")) set("FREELISTS", p.number());
      else if (p.bW("buffer_pool")) set("BUFFER_POOL", p.ident());
      else p.refuse("the STORAGE option");
    }
  } else return false;
  return true;
}

// The segment's storage of attrs: DBA_SEGMENTS columns.
Attrs segmentOf(const Attrs& a) {
  Attrs s;
  for (const auto& x : a)
    for (const char* c : {"INITIAL_EXTENT", "NEXT_EXTENT", "MIN_EXTENTS", "MAX_EXTENTS", "PCT_INCREASE",
                          "FREELISTS", "FREELIST_GROUPS", "BUFFER_POOL"})
      if (x.first == c) s.push_back(x);
  return s;
}

void vSegmentAttrs(Call& call, const std::string& owner, const std::string& segment, const Attrs& seg) {
  for (const auto& x : seg) {
    Value v = std::holds_alternative<long long>(x.second)     ? Value::of((sb8)std::get<long long>(x.second))
              : std::holds_alternative<std::string>(x.second) ? Value::text(std::get<std::string>(x.second))
                                                              : Value();
    call.exec("UPDATE DBA_SEGMENTS SET " + szQ(x.first) + " = ?3 WHERE OWNER = ?1 AND SEGMENT_NAME = ?2",
              {Value::text(owner), Value::text(segment), v});
  }
}

/*------------------------------------------------------------------------
** Recording through the builder
*/
bool bObjectExists(Call& call, const std::string& owner, const std::string& name, const char* typeLike) {
  return call.one("SELECT count(*) FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE LIKE ?3 "
                  "AND SUBOBJECT_NAME IS NULL",
                  {Value::text(owner), Value::text(name), Value::text(typeLike)})
             .i > 0;
}

// The description of a table that is recorded: its columns (name and
// type as the dictionary shows them) and tablespace, for its indexes and
// constraints.
ocifx::Table tableOf(Call& call, const std::string& owner, const std::string& table) {
  ocifx::Table t(owner, table);
  auto cols = call.rows(
      "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, NULLABLE FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND "
      "TABLE_NAME = ?2 ORDER BY COLUMN_ID",
      {Value::text(owner), Value::text(table)});
  for (auto& c : cols) {
    std::string type = szText(c[1]);
    if (type == "VARCHAR2" || type == "CHAR" || type == "RAW") type += "(" + szText(c[2]) + ")";
    t.column(szText(c[0]), type, szText(c[3]) != "N");
  }
  Value ts = call.one("SELECT TABLESPACE_NAME FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                      {Value::text(owner), Value::text(table)});
  if (!szText(ts).empty()) t.attrs({{"TABLESPACE_NAME", szText(ts)}});
  return t;
}

/*------------------------------------------------------------------------
** Constraints
*/
struct ConsState {
  bool enabled = true, validated = true, validateGiven = false, deferrable = false, deferred = false;
};

// [NOT] DEFERRABLE, INITIALLY IMMEDIATE|DEFERRED, ENABLE|DISABLE,
// VALIDATE|NOVALIDATE, RELY|NORELY in any order.
ConsState stateOf(Parse& p) {
  ConsState s;
  bool enableGiven = false;
  for (;;) {
    if (p.bWords({"not", "deferrable"})) s.deferrable = false;
    else if (p.bW("deferrable")) s.deferrable = true;
    else if (p.bWords({"initially", "immediate"})) s.deferred = false;
    else if (p.bWords({"initially", "deferred"})) s.deferred = true;
    else if (p.bW("enable")) s.enabled = true, enableGiven = true;
    else if (p.bW("disable")) s.enabled = false, enableGiven = true;
    else if (p.bW("validate")) s.validated = true, s.validateGiven = true;
    else if (p.bW("novalidate")) s.validated = false, s.validateGiven = true;
    else if (p.bW("rely") || p.bW("norely")) continue;
    else if (p.bIsW("using") || p.bIsW("exceptions")) p.refuse("the constraint clause \"" + p.t_[p.i_].s + "\"");
    else break;
  }
  (void)enableGiven;
  if (!s.validateGiven) s.validated = s.enabled;
  return s;
}

// A constraint at the cursor ([CONSTRAINT name] PRIMARY KEY | UNIQUE |
// CHECK | FOREIGN KEY ... state) into t; false when the cursor is at none.
bool bConstraint(Parse& p, ocifx::Table& t) {
  size_t start = p.i_;
  std::string name;
  if (p.bW("constraint")) name = p.ident();
  ConsState st;
  if (p.bWords({"primary", "key"})) {
    t.primaryKey(name, p.identList());
  } else if (p.bW("unique")) {
    t.unique(name, p.identList());
  } else if (p.bW("check")) {
    t.check(name, szTrimText(p.parenText()));
  } else if (p.bWords({"foreign", "key"})) {
    std::vector<std::string> cols = p.identList();
    p.need("references");
    std::string refOwner, refTable;
    p.name(refOwner, refTable);
    std::vector<std::string> refCols;
    if (p.bIsOp("(")) {
      refCols = p.identList();
    } else {
      // without columns: the referenced table's primary key
      auto r = p.call_.rows(
          "SELECT cc.COLUMN_NAME FROM ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS cc ON cc.OWNER = c.OWNER AND "
          "cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME WHERE c.OWNER = ?1 AND c.TABLE_NAME = ?2 AND "
          "c.CONSTRAINT_TYPE = 'P' ORDER BY cc.POSITION",
          {Value::text(refOwner), Value::text(refTable)});
      for (auto& x : r) refCols.push_back(szText(x[0]));
      if (refCols.empty()) p.call_.fail(2268, "referenced table does not have a primary key");
    }
    std::string rule = "NO ACTION";
    if (p.bWords({"on", "delete", "cascade"})) rule = "CASCADE";
    else if (p.bWords({"on", "delete", "set", "null"})) rule = "SET NULL";
    t.foreignKey(name, cols, refTable, refCols, rule, refOwner);
  } else {
    p.i_ = start;
    return false;
  }
  st = stateOf(p);
  // the state goes to the constraint just declared: one the server names too
  Attrs state;
  if (st.deferrable)
    state = {{"DEFERRABLE", std::string("DEFERRABLE")},
             {"DEFERRED", std::string(st.deferred ? "DEFERRED" : "IMMEDIATE")}};
  if (st.validated != st.enabled)
    state.push_back({"VALIDATED", std::string(st.validated ? "VALIDATED" : "NOT VALIDATED")});
  t.lastConstraintState(st.enabled, state);
  return true;
}

/*------------------------------------------------------------------------
** Tables
*/
// A column of CREATE TABLE as written.
struct ColSpec {
  std::string name, type, def, virt;
  bool nullable = true;
};

// A column definition at the cursor: name, type text up to the next
// clause, DEFAULT, NOT NULL, GENERATED ALWAYS AS (...) VIRTUAL. The type
// may be left out for a column of a foreign key (it takes the referenced
// column's).
void vColumn(Parse& p, std::vector<ColSpec>& out) {
  std::string name = p.ident();
  size_t from = p.i_;
  auto clauseWord = [&]() {
    for (const char* w : {"default", "not", "null", "constraint", "primary", "unique", "check", "references",
                          "generated", "as", "enable", "disable"})
      if (p.bIsW(w)) return true;
    return false;
  };
  while (!p.bEnd() && !p.bIsOp(",") && !p.bIsOp(")") && !clauseWord()) {
    if (p.bIsOp("(")) p.i_ = p.close(p.i_) + 1;
    else p.i_++;
  }
  std::string type = p.text(from, p.i_);
  std::string def, virt;
  bool nullable = true;
  for (;;) {
    if (p.bW("default")) {
      size_t b = p.i_;
      int depth = 0;
      while (!p.bEnd() && !(depth == 0 && (p.bIsOp(",") || p.bIsOp(")") || p.bIsW("not") || p.bIsW("null") ||
                                           p.bIsW("constraint")))) {
        if (p.bIsOp("(")) depth++;
        if (p.bIsOp(")")) depth--;
        p.i_++;
      }
      def = p.text(b, p.i_);
    } else if (p.bWords({"not", "null"})) {
      nullable = false;
      // the NOT NULL check's state: only enabled and validated is kept
      if (p.bW("disable") || p.bW("novalidate") || p.bW("deferrable"))
        p.refuse("a NOT NULL constraint in a state other than ENABLE VALIDATE");
      while (p.bW("enable") || p.bW("validate") || p.bWords({"not", "deferrable"})) {
      }
    } else if (p.bW("null")) {
      nullable = true;
    } else if (p.bWords({"generated", "always", "as"}) || p.bW("as")) {
      virt = szTrimText(p.parenText());
      p.bW("virtual");
    } else if (p.bIsW("constraint") || p.bIsW("primary") || p.bIsW("unique") || p.bIsW("check") ||
               p.bIsW("references")) {
      p.refuse("a constraint inside a column definition");
    } else {
      break;
    }
  }
  out.push_back({name, type, def, virt, nullable});
}

// The type text of a column as the dictionary shows it ("NUMBER(6)",
// "VARCHAR2(40 CHAR)", "DATE" ...); empty when there is no such column.
std::string szTypeOf(Call& call, const std::string& owner, const std::string& table, const std::string& col) {
  auto r = call.rows(
      "SELECT DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_USED, CHAR_LENGTH, DATA_TYPE_OWNER FROM "
      "ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
      {Value::text(owner), Value::text(table), Value::text(col)});
  if (r.empty()) return {};
  std::string type = szText(r[0][0]), owner2 = szText(r[0][6]);
  if (type == "NUMBER" && !szText(r[0][2]).empty())
    return "NUMBER(" + szText(r[0][2]) + (szText(r[0][3]) == "0" ? "" : "," + szText(r[0][3])) + ")";
  if (type == "FLOAT") return "FLOAT(" + szText(r[0][2]) + ")";
  if (type == "VARCHAR2" || type == "CHAR" || type == "NVARCHAR2" || type == "NCHAR")
    return type + "(" + szText(r[0][5]) + (szText(r[0][4]) == "C" && type[0] != 'N' ? " CHAR)" : ")");
  if (type == "RAW") return "RAW(" + szText(r[0][1]) + ")";
  if (!owner2.empty() && owner2 != "SYS") return "\"" + owner2 + "\".\"" + type + "\"";
  return type;
}

// The type of each column written without one: the column its foreign key
// references (in this table, for a key to itself, or in the dictionary).
void vInheritTypes(Call& call, Parse& p, const std::string& owner, const std::string& table,
                   std::vector<ColSpec>& cols, const std::vector<ocifx::Constraint>& cons) {
  for (ColSpec& c : cols) {
    if (!c.type.empty() || !c.virt.empty()) continue;
    for (const ocifx::Constraint& k : cons) {
      if (k.type != 'R') continue;
      for (size_t i = 0; i < k.columns.size() && i < k.refColumns.size() && c.type.empty(); i++) {
        if (k.columns[i] != c.name) continue;
        std::string refOwner = k.refOwner.empty() ? owner : k.refOwner;
        if (refOwner == owner && k.refTable == table) {
          for (const ColSpec& o : cols)
            if (o.name == k.refColumns[i]) c.type = o.type;
        } else {
          c.type = szTypeOf(call, refOwner, k.refTable, k.refColumns[i]);
        }
      }
    }
    if (c.type.empty()) p.refuse("the column " + c.name + " without a type, which is no column of a foreign key");
  }
}

// A bound as the server keeps it in HIGH_VALUE: each item of the list
// written by itself, dates as TO_DATE(' 2024-02-01 00:00:00',
// 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN') (one in the server's
// text already stays as written), MAXVALUE, DEFAULT and NULL in capitals,
// the others as written.
std::string szServerBound(Parse& outer, const std::string& text) {
  Parse p(outer.call_, text, outer.what_.c_str());
  std::string out;
  while (!p.bEnd()) {
    size_t b = p.i_;
    std::string item;
    // a date in the server's own text (' 2024-01-01 00:00:00') is kept as
    // written; the short form a script writes becomes the server's
    bool serverText = p.bIsW("to_date") && p.bIsOp("(", 1) && p.i_ + 2 < p.t_.size() && p.t_[p.i_ + 2].k == 's' &&
                      p.t_[p.i_ + 2].s.compare(0, 2, "' ") == 0;
    if (p.bIsW("to_date") && !serverText) {
      V d = dateOf(p);
      item = "TO_DATE(' " + std::get<std::string>(d) + "', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')";
    } else {
      int depth = 0;
      while (!p.bEnd() && !(depth == 0 && p.bIsOp(","))) {
        if (p.bIsOp("(")) depth++;
        if (p.bIsOp(")")) depth--;
        p.i_++;
      }
      item = p.text(b, p.i_);
      if (p.i_ == b + 1 && (p.t_[b].s == "maxvalue" || p.t_[b].s == "default" || p.t_[b].s == "null"))
        item = szUpperAscii(item);
    }
    out += (out.empty() ? "" : ", ") + item;
    if (!p.bEnd()) p.needOp(",");
  }
  return out;
}

// "values less than (...)" / "values (...)" of a partition: the bound's text.
std::string szBound(Parse& p) {
  if (p.bWords({"values", "less", "than"}) || p.bW("values")) return szServerBound(p, szTrimText(p.parenText()));
  return {};
}

// The attributes of a partition or subpartition that the builder keeps:
// its tablespace (empty when none is written) and the physical attributes
// as ALL_TAB_PARTITIONS columns.
ocifx::Partition partitionAt(Parse& p) {
  ocifx::Partition part;
  part.name = p.ident();
  part.highValue = szBound(p);
  part.tablespace.clear();
  Attrs a;
  while (bPhysical(p, a, false)) {
  }
  for (const auto& x : a) {
    if (x.first == "TABLESPACE_NAME") part.tablespace = std::get<std::string>(x.second);
    else part.attrs.push_back(x);
  }
  return part;
}

// The next name the server makes for a partition (SYS_P<n>) or a
// subpartition (SYS_SUBP<n>): the number above the database's.
long long llNextSysName(Call& call, const std::string& prefix) {
  Value v = call.one("SELECT max(CAST(substr(SUBOBJECT_NAME, ?1) AS INTEGER)) FROM ALL_OBJECTS WHERE SUBOBJECT_NAME "
                     "GLOB ?2",
                     {Value::of((sb8)prefix.size() + 1), Value::text(prefix + "[0-9]*")});
  return v.isNull() ? 1 : v.i + 1;
}

// PARTITION BY RANGE|LIST|HASH (cols) [INTERVAL (expr) [STORE IN (...)]]
// [SUBPARTITION BY RANGE|LIST|HASH (cols) [SUBPARTITION TEMPLATE (...) |
// SUBPARTITIONS n [STORE IN (ts, ...)] (HASH)]]
// (PARTITION p [bound] [attributes] [(SUBPARTITION s [bound] [attributes],
// ...)], ...) | PARTITIONS n [STORE IN (ts, ...)]; PARTITION BY REFERENCE
// (fk) (PARTITION p [attributes], ...). The tablespaces of an interval's
// STORE IN have no dictionary view: the partitions the interval makes show
// them.
void vPartitioning(Parse& p, ocifx::Table& t) {
  std::string type = szUpperAscii(p.ident());
  long long subCount = 0;
  std::vector<std::string> subStore;
  auto tsOr = [](const std::string& ts) { return ts.empty() ? std::string("USERS") : ts; };
  if (type == "REFERENCE") {
    p.needOp("(");
    t.referencePartitioned(p.ident());
    p.needOp(")");
    if (!p.bOp("(")) return;
    do {
      p.need("partition");
      ocifx::Partition part = partitionAt(p);
      if (!part.highValue.empty() || p.bIsOp("(")) p.refuse("a bound or subpartitions of a reference partition");
      t.partition(part.name, "", {}, tsOr(part.tablespace));
      if (!part.attrs.empty()) t.partitionAttrs(part.name, part.attrs);
    } while (p.bOp(","));
    p.needOp(")");
    return;
  }
  if (type != "RANGE" && type != "LIST" && type != "HASH") p.refuse("partitioning by " + type);
  t.partitionBy(type, p.identList());
  if (p.bW("interval")) {
    t.interval(szTrimText(p.parenText()));
    if (p.bWords({"store", "in"})) p.identList();
  }
  if (p.bWords({"subpartition", "by"})) {
    std::string sub = szUpperAscii(p.ident());
    if (sub != "RANGE" && sub != "LIST" && sub != "HASH") p.refuse("subpartitioning by " + sub);
    t.subpartitionBy(sub, p.identList());
    if (p.bW("subpartitions")) {
      // a number of hash subpartitions: each partition without a list of
      // its own gets that many, named by the server, their tablespaces in
      // turn from STORE IN (else the partition's)
      if (sub != "HASH") p.refuse("a number of subpartitions of " + sub + " subpartitioning");
      subCount = p.number();
      if (subCount < 1) p.refuse("a number of subpartitions below 1");
      t.subpartitionCount(subCount);
      if (p.bWords({"store", "in"})) subStore = p.identList();
      if (p.bIsW("subpartition")) p.refuse("a subpartition template beside a number of subpartitions");
    } else if (p.bWords({"subpartition", "template"})) {
      p.needOp("(");
      do {
        p.need("subpartition");
        ocifx::Partition e = partitionAt(p);
        if (!e.attrs.empty()) p.refuse("attributes other than the tablespace of a template's subpartition");
        t.subpartitionTemplate(e.name, e.highValue, e.tablespace);
      } while (p.bOp(","));
      p.needOp(")");
    }
  }
  long long nextSubp = subCount > 0 ? llNextSysName(p.call_, "SYS_SUBP") : 0;
  auto serverSubs = [&](const std::string& partTs) {
    std::vector<ocifx::Partition> subs;
    for (long long k = 0; k < subCount; k++) {
      ocifx::Partition s;
      s.name = "SYS_SUBP" + std::to_string(nextSubp++);
      s.tablespace = subStore.empty() ? partTs : subStore[(size_t)k % subStore.size()];
      subs.push_back(s);
    }
    return subs;
  };
  if (p.bW("partitions")) {
    // a number of hash partitions: the server names them
    if (type != "HASH") p.refuse("a number of partitions of " + type + " partitioning");
    long long n = p.number();
    std::vector<std::string> ts;
    if (p.bWords({"store", "in"})) ts = p.identList();
    long long next = llNextSysName(p.call_, "SYS_P");
    for (long long k = 0; k < n; k++) {
      std::string partTs = ts.empty() ? "USERS" : ts[(size_t)k % ts.size()];
      t.partition("SYS_P" + std::to_string(next + k), "", serverSubs(partTs), partTs);
    }
    return;
  }
  p.needOp("(");
  do {
    p.need("partition");
    ocifx::Partition part = partitionAt(p);
    std::vector<ocifx::Partition> subs;
    if (p.bIsW("subpartitions")) p.refuse("a number of subpartitions of a partition");
    if (p.bOp("(")) {
      do {
        p.need("subpartition");
        ocifx::Partition s = partitionAt(p);
        s.tablespace = tsOr(s.tablespace);
        subs.push_back(s);
      } while (p.bOp(","));
      p.needOp(")");
    } else {
      subs = serverSubs(tsOr(part.tablespace));
    }
    t.partition(part.name, part.highValue, subs, tsOr(part.tablespace));
    if (!part.attrs.empty()) t.partitionAttrs(part.name, part.attrs);
    for (const ocifx::Partition& s : subs)
      if (!s.attrs.empty()) t.partitionAttrs(s.name, s.attrs);
  } while (p.bOp(","));
  p.needOp(")");
}

// LOB (col, ...) STORE AS [segment] (attributes)
void vLobStorage(Parse& p, ocifx::Table& t) {
  std::vector<std::string> cols = p.identList();
  p.need("store");
  p.need("as");
  Attrs a;
  if (p.bIdent() && !p.bIsOp("(")) {
    std::string seg = p.ident();
    if (cols.size() == 1) a.push_back({"SEGMENT_NAME", seg});
  }
  if (p.bOp("(")) {
    while (!p.bOp(")")) {
      if (p.bWords({"enable", "storage", "in", "row"})) a.push_back({"IN_ROW", std::string("YES")});
      else if (p.bWords({"disable", "storage", "in", "row"})) a.push_back({"IN_ROW", std::string("NO")});
      else if (p.bW("chunk")) a.push_back({"CHUNK", p.number()});
      else if (p.bW("pctversion")) a.push_back({"PCTVERSION", p.number()});
      else if (p.bWords({"cache", "reads"})) a.push_back({"CACHE", std::string("CACHEREADS")});
      else if (p.bW("cache")) a.push_back({"CACHE", std::string("YES")});
      else if (p.bW("nocache")) a.push_back({"CACHE", std::string("NO")});
      else if (p.bW("logging")) a.push_back({"LOGGING", std::string("YES")});
      else if (p.bW("nologging")) a.push_back({"LOGGING", std::string("NO")});
      else if (p.bW("tablespace")) a.push_back({"TABLESPACE_NAME", p.ident()});
      else if (p.bIsW("storage")) {
        Attrs ignored;
        bPhysical(p, ignored, false);
      } else p.refuse("the LOB storage option");
    }
  }
  for (const std::string& c : cols) t.lobAttrs(c, a);
}

// ORGANIZATION INDEX [PCTTHRESHOLD n] [attributes of the key's segment]
// [INCLUDING col] [OVERFLOW [attributes]], INCLUDING before or after
// OVERFLOW. The key's segment takes the table's tablespace.
void vIndexOrganized(Parse& p, ocifx::Table& t) {
  ocifx::IotOptions o;
  Attrs top, over;
  for (;;) {
    if (p.bW("pctthreshold")) o.pctThreshold = p.number();
    else if (p.bW("including")) o.including = p.ident();
    else if (p.bW("overflow")) {
      o.overflow = true;
      while (bPhysical(p, over, true)) {
      }
    } else if (!bPhysical(p, o.overflow ? over : top, true)) break;
  }
  for (const auto& x : over)
    if (x.first == "TABLESPACE_NAME") o.overflowTablespace = std::get<std::string>(x.second);
  for (const auto& x : top)
    if (x.first == "TABLESPACE_NAME") t.attrs({x});
  t.organizationIndex(o);
}

// ORGANIZATION EXTERNAL ( TYPE driver DEFAULT DIRECTORY dir ACCESS
// PARAMETERS ( text ) LOCATION ( [dir:]'file', ... ) ) [REJECT LIMIT n |
// UNLIMITED]: the access parameters are kept as written. A LONG column
// cannot be read from a file: refused, as the server refuses it.
void vExternal(Parse& p, ocifx::Table& t, const std::vector<ColSpec>& cols) {
  for (const ColSpec& c : cols)
    if (szUpperAscii(c.type).compare(0, 4, "LONG") == 0) p.refuse("the LONG column " + c.name + " of an external table");
  ocifx::ExternalOptions o;
  p.needOp("(");
  while (!p.bOp(")")) {
    if (p.bEnd()) p.refuse("an unclosed external-table clause");
    if (p.bW("type")) {
      o.type = p.ident();
    } else if (p.bWords({"default", "directory"})) {
      o.directory = p.ident();
    } else if (p.bWords({"access", "parameters"})) {
      o.accessParameters = szTrimText(p.parenText());
    } else if (p.bW("location")) {
      p.needOp("(");
      do {
        std::string dir;
        if (p.bIdent() && p.bIsOp(":", 1)) {
          dir = p.ident();
          p.i_++;
        }
        if (p.bEnd() || p.t_[p.i_].k != 's') p.refuse("a location that is not a quoted file name");
        o.locations.push_back({dir, szStringValue(p)});
      } while (p.bOp(","));
      p.needOp(")");
    } else {
      p.refuse("the external-table clause \"" + p.t_[p.i_].s + "\"");
    }
  }
  if (p.bWords({"reject", "limit"})) o.rejectLimit = p.bW("unlimited") ? "UNLIMITED" : std::to_string(p.number());
  if (o.directory.empty()) p.refuse("an external table without DEFAULT DIRECTORY");
  if (o.locations.empty()) p.refuse("an external table without LOCATION");
  t.external(o);
}

// Whether a type text names a built-in type or one of the server's own
// object types: the rest would be recorded as a type of SYS that does not
// exist.
bool bKnownType(const std::string& type) {
  ocifx::TypeInfo ti = ocifx::typeInfo(type);
  const std::string* owner = std::get_if<std::string>(&ti.owner);
  if (owner == nullptr) return true;
  for (const char* t : {"XMLTYPE", "URITYPE", "ANYDATA", "ANYTYPE", "ANYDATASET"})
    if (*owner == "SYS" && ti.dataType == t) return true;
  return false;
}

void vCreateTable(Call& call, Parse& p, bool temporary) {
  std::string owner, name;
  p.name(owner, name);
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  ocifx::Fixture fx;
  ocifx::Table& t = fx.table(owner, name);
  p.needOp("(");
  std::vector<ColSpec> cols;
  do {
    if (!bSupplementalLog(p, t) && !bConstraint(p, t)) vColumn(p, cols);
  } while (p.bOp(","));
  p.needOp(")");
  vInheritTypes(call, p, owner, name, cols, t.constraints());
  for (ColSpec& c : cols) {
    // a column of an object type: the type's owner kept, the table depends on it
    std::string typeOwner, typeName;
    if (c.virt.empty() && bUserType(call, owner, c.type, typeOwner, typeName)) {
      c.type = "\"" + typeOwner + "\".\"" + typeName + "\"";
      fx.dependency(owner, name, "TABLE", typeOwner, typeName, "TYPE");
    } else if (!c.type.empty() && !bKnownType(c.type)) {
      p.refuse("the type \"" + c.type + "\" of the column " + c.name + ", which names no type");
    }
  }
  for (const ColSpec& c : cols) {
    if (!c.virt.empty()) t.virtualColumn(c.name, c.type, c.virt);
    else t.column(c.name, c.type, c.nullable, c.def);
  }
  Attrs a;
  while (!p.bEnd()) {
    if (bPhysical(p, a, true)) continue;
    if (p.bWords({"enable", "row", "movement"})) a.push_back({"ROW_MOVEMENT", std::string("ENABLED")});
    else if (p.bWords({"disable", "row", "movement"})) a.push_back({"ROW_MOVEMENT", std::string("DISABLED")});
    else if (p.bW("lob")) vLobStorage(p, t);
    else if (p.bWords({"partition", "by"})) vPartitioning(p, t);
    else if (p.bWords({"organization", "heap"})) continue;
    else if (!temporary && p.bW("cluster")) vClusterClause(call, p, t);
    else if (p.bWords({"organization", "index"})) vIndexOrganized(p, t);
    else if (!temporary && p.bWords({"organization", "external"})) vExternal(p, t, cols);
    else if (temporary && p.bWords({"on", "commit", "preserve", "rows"})) t.temporary(true);
    else if (temporary && p.bWords({"on", "commit", "delete", "rows"})) t.temporary(false);
    else p.refuse("the table clause \"" + p.t_[p.i_].s + "\"");
  }
  if (temporary && !p.bEnd()) p.refuse("a clause of a temporary table");
  if (temporary) {
    bool set = false;
    for (const auto& x : a) set = set || x.first == "DURATION";
    (void)set;
  }
  t.attrs(a);
  Attrs seg = segmentOf(a);
  if (!seg.empty() && !temporary) fx.segmentAttrs(owner, name, seg);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** Dropping: every dictionary row of an object
*/
// The dictionary tables and the columns that name an object's owner and
// name (and, where the object is a table's part, the table's).
struct DictRef {
  const char* table;
  const char* ownerCol;
  const char* nameCol;
};
const DictRef kTableRows[] = {
    {"ALL_TABLES", "OWNER", "TABLE_NAME"},
    {"OS$TAB_COLS", "OWNER", "TABLE_NAME"},
    {"ALL_TAB_COMMENTS", "OWNER", "TABLE_NAME"},
    {"ALL_COL_COMMENTS", "OWNER", "TABLE_NAME"},
    {"ALL_CONS_COLUMNS", "OWNER", "TABLE_NAME"},
    {"ALL_CONSTRAINTS", "OWNER", "TABLE_NAME"},
    {"ALL_IND_COLUMNS", "TABLE_OWNER", "TABLE_NAME"},
    {"ALL_IND_EXPRESSIONS", "TABLE_OWNER", "TABLE_NAME"},
    {"ALL_LOBS", "OWNER", "TABLE_NAME"},
    {"ALL_TAB_PARTITIONS", "TABLE_OWNER", "TABLE_NAME"},
    {"ALL_TAB_SUBPARTITIONS", "TABLE_OWNER", "TABLE_NAME"},
    {"ALL_PART_TABLES", "OWNER", "TABLE_NAME"},
    {"ALL_PART_KEY_COLUMNS", "OWNER", "NAME"},
    {"ALL_TAB_PRIVS", "TABLE_SCHEMA", "TABLE_NAME"},
    {"ALL_TRIGGERS", "TABLE_OWNER", "TABLE_NAME"},
    {"ALL_EXTERNAL_TABLES", "OWNER", "TABLE_NAME"},
    {"ALL_EXTERNAL_LOCATIONS", "OWNER", "TABLE_NAME"},
    {"DBA_CLU_COLUMNS", "OWNER", "TABLE_NAME"},
    {"ALL_LOG_GROUPS", "OWNER", "TABLE_NAME"},
    {"ALL_LOG_GROUP_COLUMNS", "OWNER", "TABLE_NAME"},
};

void vDeleteWhere(Call& call, const char* table, const char* ownerCol, const char* nameCol, const std::string& owner,
                  const std::string& name) {
  if (!bHasTable(call.ses, table)) return;
  bool hasCols = call.one("SELECT count(*) FROM pragma_table_info(?1) WHERE upper(name) IN (?2, ?3)",
                          {Value::text(table), Value::text(ownerCol), Value::text(nameCol)})
                     .i == 2;
  if (!hasCols) return;
  call.exec(std::string("DELETE FROM ") + szQ(table) + " WHERE " + szQ(ownerCol) + " = ?1 AND " + szQ(nameCol) +
                " = ?2",
            {Value::text(owner), Value::text(name)});
}

// The rows of an object of ALL_OBJECTS, DBA_SEGMENTS, ALL_DEPENDENCIES and
// the grants on it.
void vDeleteObject(Call& call, const std::string& owner, const std::string& name, const std::string& typeLike) {
  call.exec("DELETE FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE LIKE ?3",
            {Value::text(owner), Value::text(name), Value::text(typeLike)});
  vDeleteWhere(call, "ALL_DEPENDENCIES", "OWNER", "NAME", owner, name);
  vDeleteWhere(call, "ALL_TAB_PRIVS", "TABLE_SCHEMA", "TABLE_NAME", owner, name);
  // its audit options go with it
  if (bHasTable(call.ses, "DBA_OBJ_AUDIT_OPTS"))
    call.exec("DELETE FROM DBA_OBJ_AUDIT_OPTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE LIKE ?3",
              {Value::text(owner), Value::text(name), Value::text(typeLike)});
}

void vDropTable(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  bool cascade = p.bWords({"cascade", "constraints"});
  p.bW("purge");
  if (!p.bEnd()) p.refuse("the DROP TABLE clause \"" + p.t_[p.i_].s + "\"");
  if (call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
               {Value::text(owner), Value::text(name)})
          .i == 0)
    call.fail(942);
  // the container of a materialized view goes with the view only
  if (call.one("SELECT count(*) FROM ALL_MVIEWS WHERE OWNER = ?1 AND CONTAINER_NAME = ?2",
               {Value::text(owner), Value::text(name)})
          .i > 0)
    call.fail(12083, "must use DROP MATERIALIZED VIEW to drop \"" + owner + "\".\"" + name + "\"");
  auto refs = call.rows(
      "SELECT f.OWNER, f.CONSTRAINT_NAME, f.TABLE_NAME FROM ALL_CONSTRAINTS f JOIN ALL_CONSTRAINTS k ON "
      "k.OWNER = f.R_OWNER AND k.CONSTRAINT_NAME = f.R_CONSTRAINT_NAME WHERE f.CONSTRAINT_TYPE = 'R' AND "
      "k.OWNER = ?1 AND k.TABLE_NAME = ?2 AND NOT (f.OWNER = ?1 AND f.TABLE_NAME = ?2)",
      {Value::text(owner), Value::text(name)});
  if (!refs.empty() && !cascade) call.fail(2449, "unique/primary keys in table referenced by foreign keys");
  for (auto& r : refs) {
    call.exec("DELETE FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
              {r[0], r[1]});
    call.exec("DELETE FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2", {r[0], r[1]});
  }
  vDropTableRows(call, owner, name);
}

namespace {
// A segment a table owns besides its own (a LOB's, an overflow table's):
// its DBA_SEGMENTS row and its object.
void vDropOwnedSegment(Call& call, const std::string& owner, const std::string& segment, const char* typeLike) {
  vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", owner, segment);
  vDeleteObject(call, owner, segment, typeLike);
}
}  // namespace

void vDropTableRows(Call& call, const std::string& owner, const std::string& name) {
  // its indexes and triggers go with it
  auto ixs = call.rows("SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2",
                       {Value::text(owner), Value::text(name)});
  for (auto& ix : ixs) {
    std::string io = szText(ix[0]), in = szText(ix[1]);
    for (const char* t : {"ALL_INDEXES", "ALL_PART_INDEXES"}) vDeleteWhere(call, t, "OWNER", "INDEX_NAME", io, in);
    for (const char* t : {"ALL_IND_PARTITIONS", "ALL_IND_SUBPARTITIONS"})
      vDeleteWhere(call, t, "INDEX_OWNER", "INDEX_NAME", io, in);
    vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", io, in);
    vDeleteObject(call, io, in, "INDEX%");
  }
  auto trs = call.rows("SELECT OWNER, TRIGGER_NAME FROM ALL_TRIGGERS WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2",
                       {Value::text(owner), Value::text(name)});
  for (auto& tr : trs) vDeleteObject(call, szText(tr[0]), szText(tr[1]), "TRIGGER");
  auto lobs = call.rows("SELECT SEGMENT_NAME, INDEX_NAME FROM ALL_LOBS WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                        {Value::text(owner), Value::text(name)});
  for (auto& l : lobs) {
    vDropOwnedSegment(call, owner, szText(l[0]), "LOB%");
    vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", owner, szText(l[1]));
  }
  // an index-organized table's overflow segment is a table of its own
  auto overflow = call.rows("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = ?1 AND IOT_NAME = ?2",
                            {Value::text(owner), Value::text(name)});
  for (auto& o : overflow) {
    vDeleteWhere(call, "ALL_TABLES", "OWNER", "TABLE_NAME", owner, szText(o[0]));
    vDropOwnedSegment(call, owner, szText(o[0]), "TABLE");
  }
  for (const DictRef& d : kTableRows) vDeleteWhere(call, d.table, d.ownerCol, d.nameCol, owner, name);
  vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", owner, name);
  vDeleteObject(call, owner, name, "TABLE%");
  call.exec("DROP TABLE IF EXISTS " + szQ(szTableOf(call.ses, owner, name)));
}

/*------------------------------------------------------------------------
** ALTER TABLE: constraints added, defaults, switches in a list
*/
void vAlterTable(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  if (call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
               {Value::text(owner), Value::text(name)})
          .i == 0)
    call.fail(942);
  if (p.bW("add")) {
    ocifx::Fixture fx;
    ocifx::Table t = tableOf(call, owner, name);
    ocifx::Table added(owner, name);
    bool paren = p.bOp("(");
    do {
      if (!bConstraint(p, added)) p.refuse("an ADD of something other than a constraint");
    } while (paren && p.bOp(","));
    if (paren) p.needOp(")");
    if (!p.bEnd()) p.refuse("the ALTER TABLE clause \"" + p.t_[p.i_].s + "\"");
    vBuild(call, [&] {
      ocifx::Builder b(fx, call.ses->db);
      b.recordConstraints(added);
    });
    return;
  }
  if (p.bWords({"drop", "constraint"})) {
    // a foreign key or a check; a key keeps its index, so it is refused
    std::string cons = p.ident();
    if (!p.bEnd()) p.refuse("the DROP CONSTRAINT clause \"" + p.t_[p.i_].s + "\"");
    Value type = call.one("SELECT CONSTRAINT_TYPE FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                          "CONSTRAINT_NAME = ?3",
                          {Value::text(owner), Value::text(name), Value::text(cons)});
    if (szText(type).empty()) call.fail(2443, "Cannot drop constraint  - nonexistent constraint");
    if (szText(type) != "R" && szText(type) != "C") p.refuse("the drop of a primary or unique key");
    call.exec("DELETE FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
              {Value::text(owner), Value::text(cons)});
    call.exec("DELETE FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
              {Value::text(owner), Value::text(cons)});
    return;
  }
  if (p.bW("modify")) {
    // (col DEFAULT expr, ...): the column's DATA_DEFAULT as written
    p.needOp("(");
    do {
      std::string col = p.ident();
      p.need("default");
      size_t b = p.i_;
      int depth = 0;
      while (!p.bEnd() && !(depth == 0 && (p.bIsOp(",") || p.bIsOp(")")))) {
        if (p.bIsOp("(")) depth++;
        if (p.bIsOp(")")) depth--;
        p.i_++;
      }
      std::string def = p.text(b, p.i_);
      Value n = call.one("SELECT count(*) FROM ALL_TAB_COLS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
                         {Value::text(owner), Value::text(name), Value::text(col)});
      if (n.i == 0) call.fail(904, szQ(col) + ": invalid identifier");
      call.exec("UPDATE OS$TAB_COLS SET DATA_DEFAULT = ?4, DEFAULT_LENGTH = ?5 WHERE OWNER = ?1 AND TABLE_NAME = ?2 "
                "AND COLUMN_NAME = ?3",
                {Value::text(owner), Value::text(name), Value::text(col), Value::text(def),
                 Value::of((sb8)def.size())});
    } while (p.bOp(","));
    p.needOp(")");
    if (!p.bEnd()) p.refuse("the MODIFY clause \"" + p.t_[p.i_].s + "\"");
    return;
  }
  // ENABLE|DISABLE [VALIDATE|NOVALIDATE] CONSTRAINT c, each in turn
  while (!p.bEnd()) {
    bool enable = p.bW("enable");
    if (!enable && !p.bW("disable")) p.refuse("the ALTER TABLE clause \"" + p.t_[p.i_].s + "\"");
    bool validate = enable;
    if (p.bW("validate")) validate = true;
    else if (p.bW("novalidate")) validate = false;
    std::string cons;
    if (p.bW("constraint")) {
      cons = p.ident();
    } else {
      // PRIMARY KEY or UNIQUE (cols): the key of those columns
      const char* type = p.bWords({"primary", "key"}) ? "P" : p.bW("unique") ? "U" : nullptr;
      if (!type) p.refuse("a switch of something other than a constraint");
      std::vector<std::string> cols = type[0] == 'U' ? p.identList() : std::vector<std::string>{};
      auto keys = call.rows("SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                            "CONSTRAINT_TYPE = ?3",
                            {Value::text(owner), Value::text(name), Value::text(type)});
      for (auto& k : keys) {
        auto kc = call.rows("SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2 "
                            "ORDER BY POSITION",
                            {Value::text(owner), k[0]});
        std::vector<std::string> have;
        for (auto& c : kc) have.push_back(szText(c[0]));
        if (cols.empty() || have == cols) cons = szText(k[0]);
      }
      if (cons.empty()) call.fail(2430, "cannot enable constraint - no such constraint");
    }
    if (!enable && validate) p.refuse("DISABLE VALIDATE");
    vSwitchConstraint(call, owner, name, cons, enable, "", validate);
  }
}

/*------------------------------------------------------------------------
** Indexes (CREATE INDEX enters through hdLoadSide.cpp)
*/
// The partitioning of a recorded table as its dictionary holds it (type,
// keys, partitions with their subpartitions), for its local indexes.
void vLoadPartitions(Call& call, ocifx::Table& t) {
  Value own = Value::text(t.owner()), tab = Value::text(t.name());
  auto pt = call.rows("SELECT PARTITIONING_TYPE, SUBPARTITIONING_TYPE, REF_PTN_CONSTRAINT_NAME FROM ALL_PART_TABLES "
                      "WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                      {own, tab});
  if (pt.empty()) call.fail(14016, "underlying table of a LOCAL partitioned index must be partitioned");
  auto keys = [&](const char* view) {
    std::vector<std::string> v;
    for (auto& r : call.rows(std::string("SELECT COLUMN_NAME FROM ") + view +
                                 " WHERE OWNER = ?1 AND NAME = ?2 AND OBJECT_TYPE = 'TABLE' ORDER BY COLUMN_POSITION",
                             {own, tab}))
      v.push_back(szText(r[0]));
    return v;
  };
  std::string type = szText(pt[0][0]), sub = szText(pt[0][1]);
  if (type == "REFERENCE") t.referencePartitioned(szText(pt[0][2]));
  else t.partitionBy(type, keys("ALL_PART_KEY_COLUMNS"));
  if (sub != "NONE" && !sub.empty()) t.subpartitionBy(sub, keys("ALL_SUBPART_KEY_COLUMNS"));
  for (auto& r : call.rows("SELECT PARTITION_NAME, HIGH_VALUE, TABLESPACE_NAME FROM ALL_TAB_PARTITIONS WHERE "
                           "TABLE_OWNER = ?1 AND TABLE_NAME = ?2 ORDER BY PARTITION_POSITION",
                           {own, tab})) {
    std::vector<ocifx::Partition> subs;
    for (auto& s : call.rows("SELECT SUBPARTITION_NAME, HIGH_VALUE, TABLESPACE_NAME FROM ALL_TAB_SUBPARTITIONS "
                             "WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2 AND PARTITION_NAME = ?3 ORDER BY "
                             "SUBPARTITION_POSITION",
                             {own, tab, r[0]})) {
      ocifx::Partition one;
      one.name = szText(s[0]);
      one.highValue = szText(s[1]);
      one.tablespace = szText(s[2]);
      subs.push_back(one);
    }
    t.partition(szText(r[0]), szText(r[1]), subs, szText(r[2]));
  }
}

void vCreateIndexText(Call& call, Parse& p) {
  bool unique = p.bW("unique"), bitmap = !unique && p.bW("bitmap");
  p.need("index");
  std::string owner, name, tOwner, table;
  p.name(owner, name);
  p.need("on");
  if (p.bW("cluster")) return vCreateClusterIndex(call, p, owner, name);
  p.name(tOwner, table);
  if (call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
               {Value::text(tOwner), Value::text(table)})
          .i == 0)
    call.fail(942);
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  ocifx::Table t = tableOf(call, tOwner, table);
  std::vector<std::string> cols;
  std::vector<std::string> sqliteCols;
  bool plain = true;
  p.needOp("(");
  do {
    size_t b = p.i_;
    int depth = 0;
    while (!p.bEnd() && !(depth == 0 && (p.bIsOp(",") || p.bIsOp(")") || p.bIsW("asc") || p.bIsW("desc")))) {
      if (p.bIsOp("(")) depth++;
      if (p.bIsOp(")")) depth--;
      p.i_++;
    }
    std::string expr = p.text(b, p.i_);
    bool desc = p.bW("desc");
    if (!desc) p.bW("asc");
    // a column written alone (quoted or not) is the column
    if (p.i_ - b - (desc ? 1 : 0) == 1 && (p.t_[b].k == 'w' || p.t_[b].k == 'q')) {
      size_t save = p.i_;
      p.i_ = b;
      expr = p.ident();
      p.i_ = save;
      Value n = call.one("SELECT count(*) FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                         "COLUMN_NAME = ?3",
                         {Value::text(tOwner), Value::text(table), Value::text(expr)});
      if (n.i == 0) call.fail(904, szQ(expr) + ": invalid identifier");
      sqliteCols.push_back(szQ(expr) + (desc ? " DESC" : ""));
    } else {
      plain = false;
    }
    cols.push_back(expr + (desc ? " DESC" : ""));
  } while (p.bOp(","));
  p.needOp(")");
  Attrs a;
  bool reverse = false;
  std::string locality, partType;
  std::vector<std::string> partKeys;
  std::vector<ocifx::Partition> parts;
  while (!p.bEnd()) {
    if (bPhysical(p, a, false)) continue;
    if (p.bW("local") || p.bWords({"global", "partition", "by"})) {
      // LOCAL [(PARTITION p [TABLESPACE ts], ...)] or GLOBAL PARTITION BY
      // RANGE|HASH (cols) (PARTITION p [bound] [TABLESPACE ts], ...)
      locality = p.t_[p.i_ - 1].s == "local" ? "LOCAL" : "GLOBAL";
      if (locality == "GLOBAL") {
        partType = szUpperAscii(p.ident());
        if (partType != "RANGE" && partType != "HASH") p.refuse("a global index partitioned by " + partType);
        partKeys = p.identList();
        if (!p.bIsOp("(")) p.refuse("a global index without its partitions");
      }
      if (p.bOp("(")) {
        do {
          p.need("partition");
          ocifx::Partition part = partitionAt(p);
          if (!part.attrs.empty() || p.bIsOp("(")) p.refuse("attributes other than the tablespace of an index partition");
          if (locality == "LOCAL" && !part.highValue.empty()) p.refuse("a bound of a local index's partition");
          parts.push_back(part);
        } while (p.bOp(","));
        p.needOp(")");
      }
      continue;
    }
    if (p.bW("reverse")) reverse = true;
    else if (p.bW("online") || p.bW("noreverse") || p.bW("nosort") || p.bW("visible") ||
             p.bWords({"compute", "statistics"}))
      continue;
    else if (!p.bEnd() && p.t_[p.i_].k == 'n' && p.i_ > 0 && p.t_[p.i_ - 1].s == "compress")
      p.number();  // COMPRESS n
    else p.refuse("the index clause \"" + p.t_[p.i_].s + "\"");
  }
  std::string ts;
  for (const auto& x : a)
    if (x.first == "TABLESPACE_NAME") ts = std::get<std::string>(x.second);
  if (!ts.empty()) t.attrs({{"TABLESPACE_NAME", ts}});
  Attrs ixAttrs;
  for (const auto& x : a)
    if (x.first != "TABLESPACE_NAME" && segmentOf({x}).empty()) ixAttrs.push_back(x);
  for (const auto& x : segmentOf(a)) ixAttrs.push_back(x);
  if (bitmap) t.bitmapIndex(name, cols, ixAttrs);
  else if (reverse) t.reverseIndex(name, cols, unique, ixAttrs);
  else t.index(name, cols, unique, ixAttrs);
  if (!locality.empty()) {
    if (locality == "LOCAL") vLoadPartitions(call, t);
    t.partitionIndex(name, locality, partType, partKeys);
    for (const ocifx::Partition& part : parts)
      t.indexPartition(name, part.name, part.highValue, part.tablespace.empty() ? "USERS" : part.tablespace);
  }
  if (plain) {
    // SQLite keeps the index of plain columns: a unique one refuses duplicates
    const std::string sname = szTableOf(call.ses, tOwner, table);
    std::string list;
    for (const std::string& c : sqliteCols) list += (list.empty() ? "" : ", ") + c;
    try {
      call.exec("CREATE " + std::string(unique ? "UNIQUE " : "") + "INDEX " + szQ(sname + "$" + name) + " ON " +
                szQ(sname) + " (" + list + ")");
    } catch (OraError&) {
      if (unique) call.fail(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
      throw;
    }
  }
  ocifx::Fixture fx;
  Attrs seg = segmentOf(a);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.recordIndexes(t);
  });
  vSegmentAttrs(call, owner, name, seg);
  if (!plain) vRecordIndexDependencies(call, tOwner, table, cols);
}

/*------------------------------------------------------------------------
** Sequences
*/
void vCreateSequence(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  long long inc = 1;
  std::string minv, maxv, start;
  bool cycle = false, order = false;
  long long cache = 20;
  auto num = [&]() {
    bool neg = p.bOp("-");
    if (p.bEnd() || p.t_[p.i_].k != 'n') p.refuse("a sequence option without its number");
    return (neg ? "-" : "") + p.t_[p.i_++].s;
  };
  while (!p.bEnd()) {
    if (p.bWords({"increment", "by"})) inc = atoll(num().c_str());
    else if (p.bWords({"start", "with"})) start = num();
    else if (p.bW("minvalue")) minv = num();
    else if (p.bW("maxvalue")) maxv = num();
    else if (p.bW("nominvalue")) minv.clear();
    else if (p.bW("nomaxvalue")) maxv.clear();
    else if (p.bW("cycle")) cycle = true;
    else if (p.bW("nocycle")) cycle = false;
    else if (p.bW("order")) order = true;
    else if (p.bW("noorder")) order = false;
    else if (p.bW("cache")) cache = atoll(num().c_str());
    else if (p.bW("nocache")) cache = 0;
    else p.refuse("the sequence option \"" + p.t_[p.i_].s + "\"");
  }
  // the server's bounds without MINVALUE/MAXVALUE: 1 and 28 nines going
  // up, minus 27 nines and -1 going down
  const std::string nines(28, '9');
  if (minv.empty()) minv = inc > 0 ? "1" : "-" + nines.substr(1);
  if (maxv.empty()) maxv = inc > 0 ? nines : "-1";
  if (start.empty()) start = inc > 0 ? minv : maxv;
  auto v = [](const std::string& s) -> V {
    return s.size() <= 18 ? V(atoll(s.c_str())) : V(s);
  };
  ocifx::Fixture fx;
  fx.sequence(owner, name,
              {{"MIN_VALUE", v(minv)}, {"MAX_VALUE", v(maxv)}, {"INCREMENT_BY", inc},
               {"CYCLE_FLAG", std::string(cycle ? "Y" : "N")}, {"ORDER_FLAG", std::string(order ? "Y" : "N")},
               {"CACHE_SIZE", cache}, {"LAST_NUMBER", v(start)}});
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** Names a text uses: dependencies and status
*/
// The objects of the schema (and PUBLIC synonyms) that a text names, each
// once: (owner, name, type).
std::vector<std::vector<Value>> vNamedObjects(Call& call, const std::string& owner, const std::string& text,
                                              const std::string& self) {
  std::set<std::string> words;
  for (const Tk& k : vLex(text)) {
    if (k.k == 'w') words.insert(szUpperAscii(k.s));
    else if (k.k == 'q') words.insert(k.s.substr(1, k.s.size() - 2));
  }
  std::vector<std::vector<Value>> out;
  auto objs = call.rows(
      "SELECT OWNER, OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = ?1 AND SUBOBJECT_NAME IS NULL AND "
      "OBJECT_TYPE IN ('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM', 'PACKAGE', 'PROCEDURE', 'FUNCTION', 'TYPE', "
      "'MATERIALIZED VIEW') ORDER BY OBJECT_ID",
      {Value::text(owner)});
  for (auto& o : objs)
    if (words.count(szText(o[1])) && szText(o[1]) != self) out.push_back(o);
  return out;
}

// Whether the text calls something that does not exist: an identifier
// followed by "." or "(" that is no object, no column-like word of SQL and
// no name declared in the text itself. Only names written before "." are
// checked (package.member, schema.object): a plain call may be a local
// subprogram or a built-in.
bool bNamesMissing(Call& call, const std::string& owner, const std::string& text) {
  std::vector<Tk> t = vLex(text);
  std::set<std::string> declared;
  for (size_t k = 0; k + 1 < t.size(); k++)
    if (t[k].k == 'w') declared.insert(szUpperAscii(t[k].s));
  (void)declared;
  for (size_t k = 0; k + 2 < t.size(); k++) {
    if (t[k].k != 'w' || t[k + 1].k != 'o' || t[k + 1].s != "." || t[k + 2].k != 'w') continue;
    if (k > 0 && t[k - 1].k == 'o' && (t[k - 1].s == "." || t[k - 1].s == ":")) continue;
    std::string n = szUpperAscii(t[k].s);
    // the server's packages, a schema, a record or a row alias
    if (n.rfind("DBMS_", 0) == 0 || n.rfind("UTL_", 0) == 0 || n == "SYS" || n == "NEW" || n == "OLD" ||
        n == "SQL" || n == "STANDARD")
      continue;
    if (call.one("SELECT count(*) FROM ALL_USERS WHERE USERNAME = ?1", {Value::text(n)}).i > 0) continue;
    if (call.one("SELECT count(*) FROM ALL_OBJECTS WHERE OWNER IN (?1, 'PUBLIC') AND OBJECT_NAME = ?2",
                 {Value::text(owner), Value::text(n)})
            .i > 0)
      continue;
    // a table alias or a local variable: declared before in the text
    bool local = false;
    for (size_t j = 0; j + 1 < t.size() && !local; j++)
      local = j != k && t[j].k == 'w' && szUpperAscii(t[j].s) == n && !(t[j + 1].k == 'o' && t[j + 1].s == ".");
    if (!local) return true;
  }
  return false;
}

/*------------------------------------------------------------------------
** Views
*/
void vCreateView(Call& call, Parse& p, bool replace) {
  std::string owner, name;
  p.name(owner, name);
  std::vector<std::string> cols;
  if (p.bIsOp("(")) cols = p.identList();
  p.need("as");
  std::string query = szTrimText(p.rest());
  if (query.empty()) p.refuse("a view without its query");
  bool exists = bObjectExists(call, owner, name, "VIEW");
  if (exists && !replace) call.fail(955, "name is already used by an existing object");
  if (!exists && bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  if (exists) {
    for (const char* t : {"ALL_VIEWS"}) vDeleteWhere(call, t, "OWNER", "VIEW_NAME", owner, name);
    for (const char* t : {"OS$TAB_COLS", "ALL_TAB_COMMENTS", "ALL_COL_COMMENTS"})
      vDeleteWhere(call, t, "OWNER", "TABLE_NAME", owner, name);
    vDeleteObject(call, owner, name, "VIEW");
    call.exec("DROP VIEW IF EXISTS " + szQ(szTableOf(call.ses, owner, name)));
  }
  // SQLite's view runs the query as the stand-in rewrites it; a query it
  // cannot run (a forced view over what does not exist) is kept in the
  // dictionary only
  std::string sqliteText;
  try {
    sqliteText = szRewrite(call.ses, vTokenize(szNormalize(query)));
  } catch (OraError&) {
    sqliteText.clear();
  }
  ocifx::Fixture fx;
  std::vector<std::pair<std::string, std::string>> typed;
  for (const std::string& c : cols) typed.push_back({c, "VARCHAR2(4000)"});
  fx.view(owner, name, sqliteText.empty() ? "SELECT NULL" : sqliteText, typed, query);
  for (auto& o : vNamedObjects(call, owner, query, name))
    fx.dependency(owner, name, "VIEW", szText(o[0]), szText(o[1]), szText(o[2]));
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** Stored code and triggers
*/
// The lines of ALL_SOURCE: the text from the unit's kind on, as the server
// keeps it (CREATE [OR REPLACE] goes).
std::vector<std::string> vLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t b = 0;
  while (b <= text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(b, e - b);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l + (e < text.size() ? "\n" : ""));
    if (e >= text.size()) break;
    b = e + 1;
  }
  return lines;
}

void vDropCode(Call& call, const std::string& owner, const std::string& name, const std::string& type) {
  vDeleteWhere(call, "ALL_ERRORS", "OWNER", "NAME", owner, name);
  call.exec("DELETE FROM ALL_SOURCE WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3",
            {Value::text(owner), Value::text(name), Value::text(type)});
  call.exec("DELETE FROM ALL_DEPENDENCIES WHERE OWNER = ?1 AND NAME = ?2 AND TYPE = ?3",
            {Value::text(owner), Value::text(name), Value::text(type)});
  call.exec("DELETE FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND OBJECT_TYPE = ?3",
            {Value::text(owner), Value::text(name), Value::text(type)});
}

// CREATE [OR REPLACE] TRIGGER: ALL_TRIGGERS from the statement's text.
void vCreateTrigger(Call& call, Parse& p, size_t nameTok) {
  std::string owner, name;
  p.name(owner, name);
  std::string timing;
  if (p.bW("before")) timing = "BEFORE";
  else if (p.bW("after")) timing = "AFTER";
  else if (p.bWords({"instead", "of"})) timing = "INSTEAD OF";
  else p.refuse("a trigger that is not BEFORE, AFTER or INSTEAD OF");
  std::string events;
  for (;;) {
    std::string e = szUpperAscii(p.ident());
    if (e != "INSERT" && e != "UPDATE" && e != "DELETE") p.refuse("the trigger event " + e);
    if (e == "UPDATE" && p.bW("of")) p.refuse("UPDATE OF columns");
    events += (events.empty() ? "" : " OR ") + e;
    if (!p.bW("or")) break;
  }
  p.need("on");
  std::string tOwner, table;
  p.name(tOwner, table);
  if (p.bIsW("referencing")) p.refuse("REFERENCING");
  bool eachRow = p.bWords({"for", "each", "row"});
  std::string when;
  size_t descEnd = p.i_;
  if (p.bW("when")) when = szTrimText(p.parenText());
  if (p.bEnd()) p.refuse("a trigger without its body");
  std::string body = p.rest();
  // the description: from the name to the WHEN clause or the body, with
  // the line break the text has after it
  size_t descB = p.t_[nameTok].b;
  size_t descE = descEnd < p.t_.size() ? p.t_[descEnd].b : p.src_.size();
  std::string description = p.src_.substr(descB, descE - descB);
  size_t lastNl = description.find_last_of('\n');
  if (lastNl != std::string::npos && description.find_first_not_of(" \t\r\n", lastNl) == std::string::npos)
    description = description.substr(0, lastNl + 1);
  bool onView = bObjectExists(call, tOwner, table, "VIEW");
  if (!onView && call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                          {Value::text(tOwner), Value::text(table)})
                         .i == 0)
    call.fail(942);
  std::string type = timing == "INSTEAD OF" ? timing : timing + (eachRow ? " EACH ROW" : " STATEMENT");
  if (bObjectExists(call, owner, name, "TRIGGER")) {
    vDeleteWhere(call, "ALL_TRIGGERS", "OWNER", "TRIGGER_NAME", owner, name);
    vDropCode(call, owner, name, "TRIGGER");
  } else if (bObjectExists(call, owner, name)) {
    call.fail(955, "name is already used by an existing object");
  }
  ocifx::Fixture fx;
  fx.trigger(owner, name, table, "ENABLED",
             {{"TRIGGER_TYPE", type}, {"TRIGGERING_EVENT", events}, {"TABLE_OWNER", tOwner},
              {"BASE_OBJECT_TYPE", std::string(onView ? "VIEW" : "TABLE")}, {"WHEN_CLAUSE", ocifx::vText(when)},
              {"TRIGGER_BODY", body}, {"DESCRIPTION", description}});
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

// CREATE [OR REPLACE] PACKAGE [BODY] | PROCEDURE | FUNCTION | TYPE [BODY]
void vCreateCode(Call& call, Parse& p, size_t kindTok, const std::string& type) {
  std::string owner, name;
  p.name(owner, name);
  std::string source = p.src_.substr(p.t_[kindTok].b);
  // the server ends the text after the unit's last character
  while (!source.empty() && (source.back() == ' ' || source.back() == '\n' || source.back() == '\r'))
    source.pop_back();
  if (bObjectExists(call, owner, name, type.c_str())) vDropCode(call, owner, name, type);
  else if (type.find(" BODY") == std::string::npos && bObjectExists(call, owner, name))
    call.fail(955, "name is already used by an existing object");
  std::string status = bNamesMissing(call, owner, source) ? "INVALID" : "VALID";
  ocifx::Fixture fx;
  fx.source(owner, name, type, vLines(source), status);
  for (auto& o : vNamedObjects(call, owner, source, name))
    fx.dependency(owner, name, type, szText(o[0]), szText(o[1]), szText(o[2]));
  // a body depends on its specification
  if (type == "PACKAGE BODY" || type == "TYPE BODY")
    fx.dependency(owner, name, type, owner, name, type.substr(0, type.size() - 5));
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** Grants, comments, synonyms, drops
*/
void vGrant(Call& call, Parse& p) {
  std::vector<std::string> privs;
  do {
    std::string w = szUpperAscii(p.ident());
    if (w == "ON" || w == "TO") p.refuse("a GRANT without privileges");
    privs.push_back(w);
  } while (p.bOp(","));
  if (!p.bW("on")) p.refuse("a system privilege or role grant");
  std::string owner, object;
  p.name(owner, object);
  p.need("to");
  std::vector<std::string> grantees;
  do grantees.push_back(p.ident());
  while (p.bOp(","));
  bool grantable = p.bWords({"with", "grant", "option"});
  if (!p.bEnd()) p.refuse("the GRANT clause \"" + p.t_[p.i_].s + "\"");
  if (!bObjectExists(call, owner, object)) call.fail(942);
  for (const std::string& g : grantees)
    if (g != "PUBLIC" && call.one("SELECT count(*) FROM ALL_USERS WHERE USERNAME = ?1", {Value::text(g)}).i == 0)
      call.fail(1917, "user or role '" + g + "' does not exist");
  ocifx::Fixture fx;
  for (const std::string& g : grantees)
    for (const std::string& pr : privs) {
      call.exec("DELETE FROM ALL_TAB_PRIVS WHERE TABLE_SCHEMA = ?1 AND TABLE_NAME = ?2 AND GRANTEE = ?3 AND "
                "PRIVILEGE = ?4",
                {Value::text(owner), Value::text(object), Value::text(g), Value::text(pr)});
      fx.grant(owner, object, g, pr, grantable);
    }
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

void vComment(Call& call, Parse& p) {
  bool column = p.bW("column");
  if (!column && !p.bW("table")) p.refuse("a comment on something other than a table or column");
  std::string owner, table, col;
  // [owner.]table[.column]
  std::vector<std::string> parts{p.ident()};
  while (p.bOp(".")) parts.push_back(p.ident());
  if (parts.size() > (column ? 3u : 2u) || (column && parts.size() < 2)) p.refuse("the name of the comment");
  if (column) col = parts.back(), parts.pop_back();
  table = parts.back();
  owner = parts.size() == 2 ? parts[0] : szCurrentSchema(call.ses);
  p.need("is");
  if (p.bEnd() || p.t_[p.i_].k != 's') p.refuse("a comment that is not a string");
  std::string raw = p.t_[p.i_++].s, text;
  for (size_t k = 1; k + 1 < raw.size(); k++) {
    text += raw[k];
    if (raw[k] == '\'') k++;
  }
  if (!p.bEnd()) p.refuse("the text after the comment");
  if (column) {
    Value n = call.one("SELECT count(*) FROM ALL_COL_COMMENTS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                       "COLUMN_NAME = ?3",
                       {Value::text(owner), Value::text(table), Value::text(col)});
    if (n.i == 0) call.fail(904, szQ(col) + ": invalid identifier");
    call.exec("UPDATE ALL_COL_COMMENTS SET COMMENTS = ?4 WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND COLUMN_NAME = ?3",
              {Value::text(owner), Value::text(table), Value::text(col),
               text.empty() ? Value() : Value::text(text)});
  } else {
    Value n = call.one("SELECT count(*) FROM ALL_TAB_COMMENTS WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                       {Value::text(owner), Value::text(table)});
    if (n.i == 0) call.fail(942);
    call.exec("UPDATE ALL_TAB_COMMENTS SET COMMENTS = ?3 WHERE OWNER = ?1 AND TABLE_NAME = ?2",
              {Value::text(owner), Value::text(table), text.empty() ? Value() : Value::text(text)});
  }
}

// DROP SEQUENCE | VIEW | SYNONYM | PROCEDURE | FUNCTION | PACKAGE [BODY] |
// TYPE [BODY] | TRIGGER
void vDrop(Call& call, Parse& p, const std::string& type) {
  std::string owner, name;
  p.name(owner, name);
  if (p.bW("force") && type != "TYPE") p.refuse("FORCE");
  if (!p.bEnd()) p.refuse("the DROP clause \"" + p.t_[p.i_].s + "\"");
  if (!bObjectExists(call, owner, name, type.c_str())) {
    if (type == "SEQUENCE") call.fail(2289, "sequence does not exist");
    if (type == "VIEW") call.fail(942);
    if (type == "SYNONYM") call.fail(1434, "private synonym to be dropped does not exist");
    if (type == "TRIGGER") call.fail(4080, "trigger '" + name + "' does not exist");
    call.fail(4043, "object " + name + " does not exist");
  }
  if (type == "SEQUENCE") vDeleteWhere(call, "ALL_SEQUENCES", "SEQUENCE_OWNER", "SEQUENCE_NAME", owner, name);
  if (type == "SYNONYM") vDeleteWhere(call, "ALL_SYNONYMS", "OWNER", "SYNONYM_NAME", owner, name);
  if (type == "TRIGGER") vDeleteWhere(call, "ALL_TRIGGERS", "OWNER", "TRIGGER_NAME", owner, name);
  if (type == "VIEW") {
    vDeleteWhere(call, "ALL_VIEWS", "OWNER", "VIEW_NAME", owner, name);
    for (const char* t : {"OS$TAB_COLS", "ALL_TAB_COMMENTS", "ALL_COL_COMMENTS"})
      vDeleteWhere(call, t, "OWNER", "TABLE_NAME", owner, name);
    call.exec("DROP VIEW IF EXISTS " + szQ(szTableOf(call.ses, owner, name)));
  }
  if (type == "PACKAGE" || type == "TYPE") vDropCode(call, owner, name, type + " BODY");
  vDropCode(call, owner, name, type);
  vDeleteObject(call, owner, name, type);
}

void vCreateSynonym(Call& call, Parse& p, bool isPublic) {
  std::string owner, name;
  p.name(owner, name);
  if (isPublic) owner = "PUBLIC";
  p.need("for");
  std::string tOwner, table, link;
  p.name(tOwner, table);
  if (p.bOp("@")) {
    link = p.ident();
    while (p.bOp(".")) link += "." + p.ident();
  }
  if (!p.bEnd()) p.refuse("the synonym clause \"" + p.t_[p.i_].s + "\"");
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  ocifx::Fixture fx;
  fx.synonym(owner, name, tOwner, table, link);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** The statements
*/
const char* const kDdlHeads[] = {"create ", "drop ", "alter table ", "grant ", "comment on ", "audit ", "noaudit "};

bool bIsRecordedDdl(const std::string& norm, std::vector<std::string>& groups) {
  bool head = false;
  for (const char* h : kDdlHeads) head = head || norm.compare(0, strlen(h), h) == 0;
  if (!head) return false;
  // the load side's own forms (hdLoadSide.cpp): index DDL and a single
  // switch, MOVE or MODIFY (col [NOT] NULL) of ALTER TABLE
  for (const char* own : {"create index ", "create unique index ", "create bitmap index ", "drop index "})
    if (norm.compare(0, strlen(own), own) == 0) return false;
  if (norm.compare(0, 12, "alter table ") == 0) {
    std::vector<Token> t = vTokenize(norm);
    size_t switches = 0;
    bool add = false, defaults = false;
    for (size_t k = 0; k < t.size(); k++) {
      if (t[k].kind != Token::kWord) continue;
      if (t[k].s == "enable" || t[k].s == "disable") switches++;
      if (k <= 5 && (t[k].s == "add" || (t[k].s == "drop" && bTokIs(t, k + 1, Token::kWord, "constraint"))))
        add = true;
      if (t[k].s == "default") defaults = true;
    }
    if (!add && !defaults && switches < 2) {
      // ALTER TABLE t ENABLE|DISABLE PRIMARY KEY|UNIQUE (...) is recorded here too
      bool keyByColumns = false;
      for (size_t k = 0; k + 1 < t.size(); k++)
        keyByColumns = keyByColumns || (t[k].kind == Token::kWord && (t[k].s == "primary" || t[k].s == "unique") &&
                                        k > 3 && (t[k - 1].s == "validate" || t[k - 1].s == "novalidate" ||
                                                  t[k - 1].s == "enable" || t[k - 1].s == "disable"));
      if (!keyByColumns) return false;
    }
  }
  groups = {norm};
  return true;
}

}  // namespace ddl

using namespace ddl;

OS_MATCHER(kRecordedDdl, bIsRecordedDdl) {
  const std::string& src = call.stmt->szText;
  Parse p(call, src, "the statement");
  vDdl(call, [&] {
    if (p.bW("create")) {
      bool replace = p.bWords({"or", "replace"});
      p.bW("editionable") || p.bW("noneditionable");
      bool force = p.bW("force");
      p.bW("noforce");
      size_t kindTok = p.i_;
      if (!replace && !force && p.bW("table")) {
        p.what_ = "CREATE TABLE";
        vCreateTable(call, p, false);
      } else if (!replace && p.bWords({"global", "temporary", "table"})) {
        p.what_ = "CREATE GLOBAL TEMPORARY TABLE";
        vCreateTable(call, p, true);
      } else if (!replace && p.bW("sequence")) {
        p.what_ = "CREATE SEQUENCE";
        vCreateSequence(call, p);
      } else if (p.bW("view")) {
        p.what_ = "CREATE VIEW";
        vCreateView(call, p, replace);
      } else if (p.bW("trigger")) {
        p.what_ = "CREATE TRIGGER";
        vCreateTrigger(call, p, p.i_);
      } else if (!replace && p.bW("cluster")) {
        p.what_ = "CREATE CLUSTER";
        vCreateCluster(call, p);
      } else if (!replace && (p.bWords({"database", "link"}) || p.bWords({"public", "database", "link"}))) {
        p.what_ = "CREATE DATABASE LINK";
        vCreateDbLink(call, p, p.t_[kindTok].s == "public");
      } else if (!replace && (p.bW("synonym") || p.bWords({"public", "synonym"}))) {
        p.what_ = "CREATE SYNONYM";
        vCreateSynonym(call, p, p.t_[kindTok].s == "public");
      } else if (p.bWords({"package", "body"}) || p.bWords({"type", "body"})) {
        p.what_ = "CREATE " + szUpperAscii(p.t_[kindTok].s) + " BODY";
        vCreateCode(call, p, kindTok, szUpperAscii(p.t_[kindTok].s) + " BODY");
      } else if (p.bW("package") || p.bW("procedure") || p.bW("function") || p.bW("type")) {
        p.what_ = "CREATE " + szUpperAscii(p.t_[kindTok].s);
        vCreateCode(call, p, kindTok, szUpperAscii(p.t_[kindTok].s));
      } else if (!replace && p.bWords({"materialized", "view", "log", "on"})) {
        p.what_ = "CREATE MATERIALIZED VIEW LOG";
        vCreateMviewLog(call, p);
      } else if (!replace && p.bWords({"materialized", "view"})) {
        p.what_ = "CREATE MATERIALIZED VIEW";
        vCreateMview(call, p);
      } else {
        p.refuse("the kind of object");
      }
    } else if (p.bW("drop")) {
      p.what_ = "DROP";
      if (p.bW("table")) vDropTable(call, p);
      else if (p.bW("cluster")) vDropCluster(call, p);
      else if (p.bWords({"database", "link"})) vDropDbLink(call, p, false);
      else if (p.bWords({"public", "database", "link"})) vDropDbLink(call, p, true);
      else if (p.bW("sequence")) vDrop(call, p, "SEQUENCE");
      else if (p.bW("view")) vDrop(call, p, "VIEW");
      else if (p.bW("synonym")) vDrop(call, p, "SYNONYM");
      else if (p.bW("trigger")) vDrop(call, p, "TRIGGER");
      else if (p.bWords({"package", "body"})) vDrop(call, p, "PACKAGE BODY");
      else if (p.bWords({"type", "body"})) vDrop(call, p, "TYPE BODY");
      else if (p.bW("package")) vDrop(call, p, "PACKAGE");
      else if (p.bW("procedure")) vDrop(call, p, "PROCEDURE");
      else if (p.bW("function")) vDrop(call, p, "FUNCTION");
      else if (p.bW("type")) vDrop(call, p, "TYPE");
      else if (p.bWords({"materialized", "view", "log", "on"})) vDropMviewLog(call, p);
      else if (p.bWords({"materialized", "view"})) vDropMview(call, p);
      else p.refuse("the kind of object");
    } else if (p.bWords({"alter", "table"})) {
      p.what_ = "ALTER TABLE";
      vAlterTable(call, p);
    } else if (p.bW("grant")) {
      p.what_ = "GRANT";
      vGrant(call, p);
    } else if (p.bW("audit") || p.bW("noaudit")) {
      p.what_ = szUpperAscii(p.t_[0].s);
      vAudit(call, p, p.t_[0].s == "audit");
    } else if (p.bWords({"comment", "on"})) {
      p.what_ = "COMMENT";
      vComment(call, p);
    } else {
      p.refuse("the statement");
    }
  });
}

// CREATE INDEX of every form (hdLoadSide.cpp's matcher enters here).
void vCreateIndex(Call& call) {
  Parse p(call, call.stmt->szText, "CREATE INDEX");
  p.need("create");
  vDdl(call, [&] { vCreateIndexText(call, p); });
}

}  // namespace os
