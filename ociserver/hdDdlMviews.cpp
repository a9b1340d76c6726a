/*
** The stand-in's DDL of materialized views, their logs, refresh groups and
** jobs, recorded in the dictionary by the fixture builder as a fixture's
** objects are (the parse is hdDdl.h's):
**   CREATE MATERIALIZED VIEW LOG ON t [attributes] WITH PRIMARY KEY |
**       ROWID | SEQUENCE | OBJECT ID, ... [(filter columns)]
**       [INCLUDING|EXCLUDING NEW VALUES]; DROP MATERIALIZED VIEW LOG ON t
**   CREATE MATERIALIZED VIEW mv [ON PREBUILT TABLE] [attributes]
**       [USING INDEX storage and tablespace] [REFRESH FAST|COMPLETE|FORCE
**       ON DEMAND|COMMIT [WITH PRIMARY KEY|ROWID]] [NEVER REFRESH]
**       [BUILD IMMEDIATE|DEFERRED] [FOR UPDATE] [ENABLE|DISABLE QUERY
**       REWRITE] AS query; DROP MATERIALIZED VIEW mv
**   the refresh group block of the schema extractor (dbms_refresh.destroy
**       of the group if it exists, dbms_refresh.make, dbms_job.broken of
**       its job) and its job block (dbms_job.submit, dbms_job.broken).
** A materialized view's masters are the tables and views its query names
** (a name match); its container's columns are the query's select items,
** each typed as the master's column of its name when the item is a plain
** column, else NUMBER. A primary-key materialized view gets the key of its
** first master, named as the server names it (the master key's name and a
** digit). What the parse does not know is refused with ORA-00900.
*/
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "ociserver/fxBuild.h"
#include "ociserver/hdDdl.h"

namespace os {
namespace ddl {
namespace {

using ocifx::Attrs;
using ocifx::V;

// '"OWNER"."NAME"' or 'OWNER.NAME' or 'NAME' of a package argument.
void vQualifiedName(Parse& p, const std::string& text, std::string& owner, std::string& name) {
  std::vector<Tk> t = vLex(text);
  auto part = [&](const Tk& k) { return k.k == 'q' ? k.s.substr(1, k.s.size() - 2) : szUpperAscii(k.s); };
  if (t.size() == 1 && (t[0].k == 'w' || t[0].k == 'q')) {
    owner = szCurrentSchema(p.call_.ses);
    name = part(t[0]);
  } else if (t.size() == 3 && (t[0].k == 'w' || t[0].k == 'q') && t[1].s == "." && (t[2].k == 'w' || t[2].k == 'q')) {
    owner = part(t[0]);
    name = part(t[2]);
  } else {
    p.refuse("the object name '" + text + "'");
  }
}

// "name => " of a package argument.
void vArgName(Parse& p, const char* name) {
  p.need(name);
  p.needOp("=>");
}

// A statement's end after its last clause.
void vNeedEnd(Parse& p, const char* what) {
  if (!p.bEnd()) p.refuse(std::string("the ") + what + " clause \"" + p.t_[p.i_].s + "\"");
}

// The end of a DROP statement, and what probe (?1 the owner, ?2 the name)
// finds of the object; none fails with the server's ora, its text naming
// the object between before and after.
Value vDropProbe(Call& call, Parse& p, const char* statement, const char* probe, const std::string& owner,
                 const std::string& name, int ora, const char* before, const char* after) {
  vNeedEnd(p, statement);
  Value v = call.one(probe, {Value::text(owner), Value::text(name)});
  if (v.isNull()) call.fail(ora, std::string(before) + " \"" + owner + "\".\"" + name + "\"" + after);
  return v;
}

long long llNext(Call& call, const char* sql) {
  Value v = call.one(sql);
  return (v.isNull() ? 0 : v.i) + 1;
}

/*------------------------------------------------------------------------
** The select list of a query: the container's columns
*/
struct Item {
  std::string name, column;  // the column's name; the master's column for a plain column, else empty
};

// The items of "SELECT [DISTINCT] item, ... FROM": each named by its alias
// or its column.
std::vector<Item> vSelectItems(Parse& q) {
  std::vector<Item> out;
  q.need("select");
  q.bW("distinct");
  for (;;) {
    size_t b = q.i_;
    int depth = 0;
    while (!q.bEnd() && !(depth == 0 && (q.bIsOp(",") || q.bIsW("from")))) {
      if (q.bIsOp("(")) depth++;
      if (q.bIsOp(")")) depth--;
      q.i_++;
    }
    size_t e = q.i_;
    if (e == b) q.refuse("an empty select item");
    auto ident = [&](size_t k) { return q.t_[k].k == 'w' || q.t_[k].k == 'q'; };
    auto nameAt = [&](size_t k) {
      return q.t_[k].k == 'q' ? q.t_[k].s.substr(1, q.t_[k].s.size() - 2) : szUpperAscii(q.t_[k].s);
    };
    // [alias.]column [[AS] alias], or an expression and its alias
    size_t n = e - b, colLen = 0;
    if (ident(b)) colLen = 1;
    if (n >= 3 && ident(b) && q.t_[b + 1].k == 'o' && q.t_[b + 1].s == "." && ident(b + 2)) colLen = 3;
    Item it;
    if (colLen && (n == colLen || (n == colLen + 1 && ident(e - 1)) ||
                   (n == colLen + 2 && q.t_[e - 2].k == 'w' && q.t_[e - 2].s == "as" && ident(e - 1)))) {
      it.column = nameAt(b + colLen - 1);
      it.name = n == colLen ? it.column : nameAt(e - 1);
    } else if (n >= 2 && ident(e - 1) && (q.t_[e - 2].k != 'o' || q.t_[e - 2].s == ")")) {
      it.name = nameAt(e - 1);
    } else {
      q.refuse("a select item without a name (\"" + q.text(b, e) + "\")");
    }
    out.push_back(it);
    if (!q.bOp(",")) break;
  }
  q.need("from");
  return out;
}

/*------------------------------------------------------------------------
** Materialized view logs
*/
}  // namespace

V dateOf(Parse& p) {
  p.need("to_date");
  p.needOp("(");
  std::string text = szStringValue(p);
  p.needOp(",");
  std::string mask = szUpperAscii(szStringValue(p));
  p.needOp(")");
  int f[6] = {0, 1, 1, 0, 0, 0};
  size_t ti = 0;
  static const struct {
    const char* el;
    int field, width;
  } kEls[] = {{"YYYY", 0, 4}, {"HH24", 3, 2}, {"MM", 1, 2}, {"DD", 2, 2}, {"MI", 4, 2}, {"SS", 5, 2}};
  for (size_t mi = 0; mi < mask.size();) {
    bool found = false;
    for (const auto& e : kEls) {
      size_t n = strlen(e.el);
      if (mask.compare(mi, n, e.el) != 0) continue;
      if (ti + e.width > text.size()) p.refuse("the date '" + text + "' of the mask '" + mask + "'");
      for (int k = 0; k < e.width; k++)
        if (!isdigit((unsigned char)text[ti + k])) p.refuse("the date '" + text + "' of the mask '" + mask + "'");
      f[e.field] = atoi(text.substr(ti, e.width).c_str());
      ti += e.width;
      mi += n;
      found = true;
      break;
    }
    if (found) continue;
    if (isalpha((unsigned char)mask[mi])) p.refuse("the date mask '" + mask + "'");
    if (ti >= text.size() || text[ti] != mask[mi]) p.refuse("the date '" + text + "' of the mask '" + mask + "'");
    ti++;
    mi++;
  }
  if (ti != text.size()) p.refuse("the date '" + text + "' of the mask '" + mask + "'");
  return ocifx::date(f[0], f[1], f[2], f[3], f[4], f[5]);
}


void vCreateMviewLog(Call& call, Parse& p) {
  std::string owner, master;
  p.name(owner, master);
  Attrs a;
  while (bPhysical(p, a, true)) {
  }
  ocifx::MviewLogOptions o;
  o.primaryKey = false;
  if (p.bW("with")) {
    do {
      if (p.bWords({"primary", "key"})) o.primaryKey = true;
      else if (p.bW("rowid")) o.rowid = true;
      else if (p.bW("sequence")) o.sequence = true;
      else if (p.bWords({"object", "id"})) o.objectId = true;
      else if (!p.bIsOp("(")) p.refuse("the log option \"" + (p.bEnd() ? std::string() : p.t_[p.i_].s) + "\"");
    } while (p.bOp(","));
    if (p.bIsOp("(")) o.filterColumns = p.identList();
  } else {
    o.primaryKey = true;  // the server's default
  }
  if (p.bWords({"including", "new", "values"})) o.newValues = true;
  else p.bWords({"excluding", "new", "values"});
  vNeedEnd(p, "materialized view log");
  if (call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
               {Value::text(owner), Value::text(master)})
          .i == 0)
    call.fail(942);
  if (call.one("SELECT count(*) FROM ALL_SNAPSHOT_LOGS WHERE LOG_OWNER = ?1 AND MASTER = ?2",
               {Value::text(owner), Value::text(master)})
          .i > 0)
    call.fail(12000, "materialized view log already exists on table '" + master + "'");
  // the master as the dictionary holds it: its columns and primary key
  ocifx::Table known(owner, master);
  auto cols = call.rows("SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 ORDER BY COLUMN_ID",
                        {Value::text(owner), Value::text(master)});
  for (auto& c : cols) known.column(szText(c[0]), szTypeOf(call, owner, master, szText(c[0])));
  auto pk = call.rows(
      "SELECT cc.COLUMN_NAME, c.CONSTRAINT_NAME FROM ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS cc ON cc.OWNER = c.OWNER "
      "AND cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME WHERE c.OWNER = ?1 AND c.TABLE_NAME = ?2 AND c.CONSTRAINT_TYPE = 'P' "
      "ORDER BY cc.POSITION",
      {Value::text(owner), Value::text(master)});
  std::vector<std::string> pkCols;
  for (auto& c : pk) pkCols.push_back(szText(c[0]));
  if (o.primaryKey && pkCols.empty())
    call.fail(12014, "table '" + master + "' does not contain a primary key constraint");
  if (!pkCols.empty()) known.primaryKey(szText(pk[0][1]), pkCols);
  for (const std::string& f : o.filterColumns)
    if (szTypeOf(call, owner, master, f).empty()) call.fail(904, szQ(f) + ": invalid identifier");
  Attrs tableAttrs;
  for (const auto& x : a) {
    if (x.first == "TABLESPACE_NAME") o.tablespace = std::get<std::string>(x.second);
    else tableAttrs.push_back(x);
  }
  o.attrs = tableAttrs;
  ocifx::Fixture fx;
  fx.mviewLog(owner, master, o);
  Attrs seg = segmentOf(a);
  if (!seg.empty()) fx.segmentAttrs(owner, "MLOG$_" + master.substr(0, 20), seg);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.knownTable(known);
    b.record();
  });
}

void vDropMviewLog(Call& call, Parse& p) {
  std::string owner, master;
  p.name(owner, master);
  Value log = vDropProbe(call, p, "DROP MATERIALIZED VIEW LOG",
                         "SELECT LOG_TABLE FROM ALL_SNAPSHOT_LOGS WHERE LOG_OWNER = ?1 AND MASTER = ?2", owner, master,
                         12002, "there is no materialized view log on table", "");
  vDeleteWhere(call, "ALL_SNAPSHOT_LOGS", "LOG_OWNER", "MASTER", owner, master);
  vDeleteWhere(call, "DBA_MVIEW_LOG_FILTER_COLS", "OWNER", "NAME", owner, master);
  vDropTableRows(call, owner, szText(log));
}

/*------------------------------------------------------------------------
** Materialized views
*/
void vCreateMview(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  ocifx::MviewOptions o;
  o.kind = "COMPLEX";
  bool prebuilt = false, withKind = false;
  Attrs a, ix;
  for (;;) {
    if (p.bWords({"on", "prebuilt", "table"})) {
      prebuilt = true;
      o.buildMode = "PREBUILT";
      if (p.bWords({"with", "reduced", "precision"}) || p.bWords({"without", "reduced", "precision"})) continue;
    } else if (bPhysical(p, a, true)) {
      continue;
    } else if (p.bWords({"using", "index"})) {
      while (bPhysical(p, ix, false)) {
      }
      for (const auto& x : ix)
        if (x.first != "TABLESPACE_NAME" && segmentOf({x}).empty())
          p.refuse("an index attribute other than storage and tablespace in USING INDEX");
    } else if (p.bWords({"never", "refresh"})) {
      o.refreshMethod = "NEVER";
    } else if (p.bW("refresh")) {
      if (p.bW("fast")) o.refreshMethod = "FAST";
      else if (p.bW("complete")) o.refreshMethod = "COMPLETE";
      else if (p.bW("force")) o.refreshMethod = "FORCE";
      if (p.bWords({"on", "demand"})) o.refreshMode = "DEMAND";
      else if (p.bWords({"on", "commit"})) o.refreshMode = "COMMIT";
      if (p.bIsW("start") || p.bIsW("next")) p.refuse("a refresh schedule (START WITH, NEXT)");
      if (p.bWords({"with", "primary", "key"})) o.kind = "PRIMARY KEY", withKind = true;
      else if (p.bWords({"with", "rowid"})) o.kind = "ROWID", withKind = true;
    } else if (p.bWords({"build", "immediate"})) {
      o.buildMode = "IMMEDIATE";
    } else if (p.bWords({"build", "deferred"})) {
      o.buildMode = "DEFERRED";
    } else if (p.bWords({"for", "update"})) {
      o.updatable = true;
    } else if (p.bWords({"enable", "query", "rewrite"})) {
      o.rewrite = true;
    } else if (p.bWords({"disable", "query", "rewrite"})) {
      o.rewrite = false;
    } else {
      break;
    }
  }
  if (!p.bW("as")) p.refuse("the materialized view clause \"" + (p.bEnd() ? std::string() : p.t_[p.i_].s) + "\"");
  std::string query = szTrimText(p.rest());
  if (query.empty()) p.refuse("a materialized view without its query");
  (void)withKind;
  if (bObjectExists(call, owner, name, "MATERIALIZED VIEW")) call.fail(12006, "a materialized view with the same user.name already exists");
  bool tableExists = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND TABLE_NAME = ?2",
                              {Value::text(owner), Value::text(name)})
                         .i > 0;
  if (prebuilt && !tableExists) call.fail(12059, "prebuilt table \"" + owner + "\".\"" + name + "\" does not exist");
  if (!prebuilt && bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  if (prebuilt && (o.kind == "ROWID" || !a.empty() || !ix.empty()))
    p.refuse("physical attributes or ROWID of a materialized view on a prebuilt table");
  // the masters: the tables and views of the schema the query names, in
  // the order the query names them
  std::vector<Tk> qt = vLex(query);
  auto firstUse = [&](const std::string& n) {
    for (size_t k = 0; k < qt.size(); k++)
      if ((qt[k].k == 'w' && szUpperAscii(qt[k].s) == n) || (qt[k].k == 'q' && qt[k].s == "\"" + n + "\"")) return k;
    return qt.size();
  };
  std::vector<std::pair<size_t, std::string>> masters;
  for (auto& obj : vNamedObjects(call, owner, query, name)) {
    std::string type = szText(obj[2]), n = szText(obj[1]);
    if (type != "TABLE" && type != "VIEW") continue;
    masters.push_back({firstUse(n), n});
  }
  std::sort(masters.begin(), masters.end());
  for (auto& m : masters) o.masters.push_back(m.second);
  if (o.masters.empty()) p.refuse("a materialized view whose query names no table or view of " + owner);
  ocifx::Fixture fx;
  ocifx::Table& t = fx.mview(owner, name, query, o);
  if (!prebuilt) {
    Parse q(call, query, "the query of CREATE MATERIALIZED VIEW");
    std::vector<Item> items = vSelectItems(q);
    for (const Item& it : items) {
      std::string type;
      bool nullable = true;
      for (const std::string& m : o.masters) {
        if (it.column.empty() || !type.empty()) break;
        type = szTypeOf(call, owner, m, it.column);
        if (!type.empty())
          nullable = szText(call.one("SELECT NULLABLE FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                                     "COLUMN_NAME = ?3",
                                     {Value::text(owner), Value::text(m), Value::text(it.column)})) != "N";
      }
      t.column(it.name, type.empty() ? "NUMBER" : type, nullable);
    }
    // a primary-key materialized view keeps its first master's key,
    // named by the server after it
    if (o.kind == "PRIMARY KEY") {
      auto pk = call.rows(
          "SELECT c.CONSTRAINT_NAME, cc.COLUMN_NAME FROM ALL_CONSTRAINTS c JOIN ALL_CONS_COLUMNS cc ON cc.OWNER = "
          "c.OWNER AND cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME WHERE c.OWNER = ?1 AND c.TABLE_NAME = ?2 AND "
          "c.CONSTRAINT_TYPE = 'P' ORDER BY cc.POSITION",
          {Value::text(owner), Value::text(o.masters[0])});
      if (pk.empty()) call.fail(12014, "table '" + o.masters[0] + "' does not contain a primary key constraint");
      std::vector<std::string> cols;
      for (auto& c : pk) {
        std::string col = szText(c[1]);
        bool selected = false;
        for (const Item& it : items) selected = selected || (it.column == col && it.name == col);
        if (!selected) call.fail(12014, "the query does not select the primary key column " + col);
        cols.push_back(col);
      }
      std::string keyName;
      for (int n = 1; keyName.empty(); n++) {
        std::string cand = szText(pk[0][0]) + std::to_string(n);
        if (call.one("SELECT count(*) FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND CONSTRAINT_NAME = ?2",
                     {Value::text(owner), Value::text(cand)})
                    .i == 0 &&
            !bObjectExists(call, owner, cand))
          keyName = cand;
      }
      t.primaryKey(keyName, cols);
    }
    Attrs tableAttrs;
    for (const auto& x : a) tableAttrs.push_back(x);
    t.attrs(tableAttrs);
    Attrs seg = segmentOf(a);
    if (!seg.empty()) fx.segmentAttrs(owner, name, seg);
  }
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    if (prebuilt) {
      b.recordMview(t);
    } else {
      b.record();
    }
  });
  // the index's own tablespace and storage (USING INDEX)
  if (!ix.empty()) {
    std::string ixName = o.kind == "ROWID" ? "I_SNAP$_" + name.substr(0, 18) : std::string();
    if (ixName.empty()) {
      Value k = call.one("SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND "
                         "CONSTRAINT_TYPE = 'P'",
                         {Value::text(owner), Value::text(name)});
      if (k.isNull()) p.refuse("USING INDEX of a materialized view without an index");
      ixName = szText(k);
    }
    for (const auto& x : ix) {
      if (x.first == "TABLESPACE_NAME") {
        std::string ts = std::get<std::string>(x.second);
        for (const char* tbl : {"ALL_INDEXES", "DBA_SEGMENTS"})
          call.exec(std::string("UPDATE ") + tbl + " SET TABLESPACE_NAME = ?3 WHERE OWNER = ?1 AND " +
                        (tbl[0] == 'A' ? "INDEX_NAME" : "SEGMENT_NAME") + " = ?2",
                    {Value::text(owner), Value::text(ixName), Value::text(ts)});
      }
    }
    vSegmentAttrs(call, owner, ixName, segmentOf(ix));
  }
}

void vDropMview(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  if (p.bIsW("preserve")) p.refuse("PRESERVE TABLE");
  Value mode = vDropProbe(call, p, "DROP MATERIALIZED VIEW",
                          "SELECT BUILD_MODE FROM ALL_MVIEWS WHERE OWNER = ?1 AND MVIEW_NAME = ?2", owner, name, 12003,
                          "materialized view", " does not exist");
  vDeleteWhere(call, "ALL_MVIEWS", "OWNER", "MVIEW_NAME", owner, name);
  vDeleteWhere(call, "ALL_SNAPSHOTS", "OWNER", "NAME", owner, name);
  vDeleteWhere(call, "ALL_MVIEW_DETAIL_RELATIONS", "OWNER", "MVIEW_NAME", owner, name);
  vDeleteWhere(call, "ALL_REFRESH_CHILDREN", "OWNER", "NAME", owner, name);
  vDeleteObject(call, owner, name, "MATERIALIZED VIEW");
  // the container goes with it, a prebuilt table stays
  if (szText(mode) != "PREBUILT") vDropTableRows(call, owner, name);
}

/*------------------------------------------------------------------------
** Refresh groups and jobs: the schema extractor's blocks
*/
namespace {

bool bStarts(const std::string& norm, const char* head) { return norm.rfind(head, 0) == 0; }

bool bIsRefreshGroupBlock(const std::string& norm, std::vector<std::string>& groups) {
  if (!bStarts(norm, "declare mviews dbms_utility.uncl_array; refg_name varchar2(")) return false;
  groups = {norm};
  return true;
}

bool bIsJobBlock(const std::string& norm, std::vector<std::string>& groups) {
  if (!bStarts(norm, "declare job_no binary_integer; begin dbms_job.submit")) return false;
  groups = {norm};
  return true;
}

// "for rec in (select <col> from all_refresh where rowner = 'o' and rname =
// 'n') loop" ... "end loop;": the loop over the group's row; the body's
// tokens are left to the caller, which checks them.
void vGroupLoop(Parse& p, const char* column, const std::string& owner, const std::string& group) {
  for (const char* w : {"for", "rec", "in"}) p.need(w);
  p.needOp("(");
  p.need("select");
  p.need(column);
  p.need("from");
  p.need("all_refresh");
  p.need("where");
  p.need("rowner");
  p.needOp("=");
  std::string o = szStringValue(p);
  p.need("and");
  p.need("rname");
  p.needOp("=");
  std::string n = szStringValue(p);
  p.needOp(")");
  p.need("loop");
  if (o != owner || n != group) p.refuse("a loop over another group than the block's");
}

void vEndLoop(Parse& p) {
  p.need("end");
  p.need("loop");
  p.needOp(";");
}

// Removes a refresh group with its job (dbms_refresh.destroy).
void vDestroyGroup(Call& call, const std::string& owner, const std::string& group) {
  Value job = call.one("SELECT JOB FROM ALL_REFRESH WHERE ROWNER = ?1 AND RNAME = ?2",
                       {Value::text(owner), Value::text(group)});
  Value number = call.one("SELECT REFGROUP FROM ALL_REFRESH WHERE ROWNER = ?1 AND RNAME = ?2",
                          {Value::text(owner), Value::text(group)});
  if (!job.isNull()) call.exec("DELETE FROM DBA_JOBS WHERE JOB = ?1", {job});
  if (!number.isNull()) call.exec("UPDATE ALL_SNAPSHOTS SET REFRESH_GROUP = NULL WHERE REFRESH_GROUP = ?1", {number});
  vDeleteWhere(call, "ALL_REFRESH_CHILDREN", "ROWNER", "RNAME", owner, group);
  vDeleteWhere(call, "ALL_REFRESH", "ROWNER", "RNAME", owner, group);
}

}  // namespace

/*
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(n) default '"OWNER"."GROUP"';
begin
  for rec in (select rname from all_refresh where ...) loop
    dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := '"OWNER"."MV"'; ...
  mviews(mviews.last + 1) := null;
  dbms_refresh.make (name => refg_name, tab => mviews, next_date => to_date(...),
    interval => 'text' | null, implicit_destroy => true|false, rollback_seg => 'name' | null);
  [for rec in (select job from all_refresh where ...) loop dbms_job.broken (rec.job, true); end loop;]
end;
*/
OS_MATCHER(kRefreshGroupBlock, bIsRefreshGroupBlock) {
  Parse p(call, call.stmt->szText, "the refresh group block");
  vDdl(call, [&] {
    for (const char* w : {"declare", "mviews", "dbms_utility"}) p.need(w);
    p.needOp(".");
    p.need("uncl_array");
    p.needOp(";");
    p.need("refg_name");
    p.need("varchar2");
    p.needOp("(");
    p.number();
    p.needOp(")");
    p.need("default");
    std::string owner, group;
    vQualifiedName(p, szStringValue(p), owner, group);
    p.needOp(";");
    p.need("begin");
    vGroupLoop(p, "rname", owner, group);
    p.need("dbms_refresh");
    p.needOp(".");
    p.need("destroy");
    p.needOp("(");
    p.need("refg_name");
    p.needOp(")");
    p.needOp(";");
    vEndLoop(p);
    std::vector<std::string> members;
    for (;;) {
      p.need("mviews");
      p.needOp("(");
      if (p.bW("mviews")) {
        p.needOp(".");
        p.need("last");
        p.needOp("+");
        if (p.number() != 1) p.refuse("an entry after the last but one");
        p.needOp(")");
        p.needOp(":=");
        p.need("null");
        p.needOp(";");
        break;
      }
      if (p.number() != (long long)members.size() + 1) p.refuse("an entry out of order");
      p.needOp(")");
      p.needOp(":=");
      std::string mOwner, mName;
      vQualifiedName(p, szStringValue(p), mOwner, mName);
      p.needOp(";");
      members.push_back(mOwner + "." + mName);
    }
    ocifx::RefreshGroupOptions o;
    p.need("dbms_refresh");
    p.needOp(".");
    p.need("make");
    p.needOp("(");
    vArgName(p, "name");
    p.need("refg_name");
    p.needOp(",");
    vArgName(p, "tab");
    p.need("mviews");
    p.needOp(",");
    vArgName(p, "next_date");
    o.nextDate = dateOf(p);
    p.needOp(",");
    vArgName(p, "interval");
    if (!p.bW("null")) o.interval = szStringValue(p);
    p.needOp(",");
    vArgName(p, "implicit_destroy");
    if (p.bW("true")) o.implicitDestroy = true;
    else p.need("false");
    p.needOp(",");
    vArgName(p, "rollback_seg");
    if (!p.bW("null")) {
      std::string segOwner;
      vQualifiedName(p, szStringValue(p), segOwner, o.rollbackSegment);
    }
    p.needOp(")");
    p.needOp(";");
    if (p.bIsW("for")) {
      vGroupLoop(p, "job", owner, group);
      p.need("dbms_job");
      p.needOp(".");
      p.need("broken");
      p.needOp("(");
      p.need("rec");
      p.needOp(".");
      p.need("job");
      p.needOp(",");
      p.need("true");
      p.needOp(")");
      p.needOp(";");
      vEndLoop(p);
      o.broken = true;
    }
    p.need("end");
    p.needOp(";");
    vNeedEnd(p, "refresh group block");
    if (members.empty()) p.refuse("a refresh group without materialized views");
    for (const std::string& m : members) {
      size_t dot = m.find('.');
      if (call.one("SELECT count(*) FROM ALL_MVIEWS WHERE OWNER = ?1 AND MVIEW_NAME = ?2",
                   {Value::text(m.substr(0, dot)), Value::text(m.substr(dot + 1))})
              .i == 0)
        call.fail(23313, "object " + m + " is not master replicated");
    }
    vDestroyGroup(call, owner, group);
    o.job = llNext(call, "SELECT max(JOB) FROM DBA_JOBS");
    ocifx::Fixture fx;
    fx.refreshGroup(owner, group, members, o);
    vBuild(call, [&] {
      ocifx::Builder b(fx, call.ses->db);
      b.record();
    });
  });
}

/*
declare
  job_no binary_integer;
begin
  dbms_job.submit (job => job_no, what => 'text', next_date => to_date(...),
    interval => 'text' | null);
  [dbms_job.broken(job_no, true);]
end;
*/
OS_MATCHER(kJobBlock, bIsJobBlock) {
  Parse p(call, call.stmt->szText, "the job block");
  vDdl(call, [&] {
    p.need("declare");
    p.need("job_no");
    p.need("binary_integer");
    p.needOp(";");
    p.need("begin");
    p.need("dbms_job");
    p.needOp(".");
    p.need("submit");
    p.needOp("(");
    vArgName(p, "job");
    p.need("job_no");
    p.needOp(",");
    vArgName(p, "what");
    std::string what = szStringValue(p);
    p.needOp(",");
    vArgName(p, "next_date");
    V next = dateOf(p);
    p.needOp(",");
    vArgName(p, "interval");
    std::string interval;
    if (!p.bW("null")) interval = szStringValue(p);
    p.needOp(")");
    p.needOp(";");
    bool broken = false;
    if (p.bW("dbms_job")) {
      p.needOp(".");
      p.need("broken");
      p.needOp("(");
      p.need("job_no");
      p.needOp(",");
      p.need("true");
      p.needOp(")");
      p.needOp(";");
      broken = true;
    }
    p.need("end");
    p.needOp(";");
    vNeedEnd(p, "job block");
    long long job = llNext(call, "SELECT max(JOB) FROM DBA_JOBS");
    ocifx::Fixture fx;
    fx.job(szCurrentSchema(call.ses), job, what, next, interval, broken);
    vBuild(call, [&] {
      ocifx::Builder b(fx, call.ses->db);
      b.record();
    });
  });
}

}  // namespace ddl
}  // namespace os
