/*
** The stand-in's DDL for objects beside tables and code (see hdDdl.h):
** clusters, their indexes and the tables in them, database links, object
** audit options and supplemental log groups, recorded in the dictionary as
** the fixture builder records a description's:
**   CREATE CLUSTER c (col type, ...) [INDEX] [SINGLE TABLE] [HASHKEYS n]
**       [HASH IS expr] [SIZE n] physical attributes; DROP CLUSTER c
**       [INCLUDING TABLES [CASCADE CONSTRAINTS]]
**   CREATE INDEX i ON CLUSTER c physical attributes
**   CREATE TABLE ... CLUSTER c (col, ...) (the clause, for hdDdl.cpp)
**   CREATE [PUBLIC] DATABASE LINK l [CONNECT TO CURRENT_USER | CONNECT TO u
**       IDENTIFIED BY p] USING 'host'; DROP [PUBLIC] DATABASE LINK l
**   AUDIT option, ... ON object [BY ACCESS|SESSION] [WHENEVER [NOT]
**       SUCCESSFUL]; NOAUDIT option|ALL ON object [WHENEVER ...]
**   SUPPLEMENTAL LOG DATA (...) COLUMNS and SUPPLEMENTAL LOG GROUP g
**       (col [NO LOG], ...) [ALWAYS] in CREATE TABLE (for hdDdl.cpp)
** and the dependencies of a table that the server derives: on the object
** types of its columns and on the functions its index expressions call.
** Used on the session's thread, inside vDdl (one transaction a statement).
*/
#include "ociserver/hdDdl.h"

#include "ociserver/fxBuild.h"

#include <string>
#include <vector>

namespace os {
namespace ddl {

using ocifx::Attrs;
using ocifx::V;

namespace {

// The names are compared exactly, so the caller must pass them in the case the dictionary holds. A
// count gives one row even when nothing matches, so an absent cluster reads as 0 and not as an
// empty result.
bool bClusterExists(Call& call, const std::string& owner, const std::string& name) {
  return call.one("SELECT count(*) FROM ALL_CLUSTERS WHERE OWNER = ?1 AND CLUSTER_NAME = ?2",
                  {Value::text(owner), Value::text(name)})
             .i > 0;
}

// Words that end a cluster's HASH IS expression.
bool bClusterClauseWord(Parse& p) {
  // The words are only looked at, not consumed, so the option loop of vCreateCluster can read the
  // same word as its next clause. A clause word missing here would be swallowed into the hash
  // expression, so a clause added to that loop needs its first word here too.
  for (const char* w : {"pctfree", "pctused", "initrans", "maxtrans", "cache", "nocache", "parallel", "noparallel",
                        "storage", "tablespace", "size", "single", "hashkeys", "index", "logging", "nologging",
                        "rowdependencies", "norowdependencies"})
    if (p.bIsW(w)) return true;
  return false;
}

}  // namespace

std::string szStringValue(Parse& p) {
  // The end test comes first because the token after the last one can't be read. refuse must not
  // return, since the next line takes the token unconditionally.
  if (p.bEnd() || p.t_[p.i_].k != 's') p.refuse("a clause without its quoted text");
  const std::string& q = p.t_[p.i_++].s;
  std::string v;
  // The token still has its outer quotes, so the loop runs from the second character to the one
  // before the last. A doubled quote gives one: 'a''b' has six characters, the quote at 2 is
  // added, the one at 3 is skipped, and the value is a'b. The empty text '' gives an empty value.
  for (size_t k = 1; k + 1 < q.size(); k++) {
    v += q[k];
    if (q[k] == '\'' && q[k + 1] == '\'') k++;
  }
  return v;
}

/*------------------------------------------------------------------------
** Clusters
*/
void vCreateCluster(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  // The check is on objects of any kind, not on clusters alone, because the name is refused if
  // another kind of object already has it.
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  std::vector<std::pair<std::string, std::string>> keys;
  p.needOp("(");
  do {
    std::string col = p.ident();
    size_t b = p.i_;
    // The type is kept as source text up to the comma or parenthesis that ends the column. A
    // parenthesised part is jumped over whole, so in "k number(10,2), d date" the comma between 10
    // and 2 doesn't end the type of k.
    while (!p.bEnd() && !p.bIsOp(",") && !p.bIsOp(")")) {
      if (p.bIsOp("(")) p.i_ = p.close(p.i_) + 1;
      else p.i_++;
    }
    std::string type = p.text(b, p.i_);
    if (type.empty()) p.refuse("the key column " + col + " without a type");
    keys.push_back({col, type});
  } while (p.bOp(","));
  p.needOp(")");
  ocifx::ClusterOptions o;
  Attrs a;
  bool index = false;
  // Clauses are accepted in any order, and a repeated one overwrites or adds to the earlier.
  // Conflicts between clauses can therefore be judged only after the loop, when all of them are
  // known.
  while (!p.bEnd()) {
    // bPhysical gets the first try at each clause and collects what it takes in a. The words below
    // are tested only when it declines, and a word nobody takes ends in the refusal, so the loop
    // can't stall.
    if (bPhysical(p, a, true)) continue;
    if (p.bW("index")) index = true;
    else if (p.bWords({"single", "table"})) o.singleTable = true;
    else if (p.bW("hashkeys")) o.type = "HASH", o.hashKeys = p.number();
    else if (p.bWords({"hash", "is"})) {
      // The expression runs to the next clause word or to the end. Parentheses are skipped as a
      // unit, so a clause word inside them doesn't end it: HASH IS mod(id, 100) SIZE 512 keeps
      // "mod(id, 100)" and leaves SIZE for the next round.
      size_t b = p.i_;
      while (!p.bEnd() && !bClusterClauseWord(p)) {
        if (p.bIsOp("(")) p.i_ = p.close(p.i_) + 1;
        else p.i_++;
      }
      o.hashExpression = p.text(b, p.i_);
      if (o.hashExpression.empty()) p.refuse("HASH IS without its expression");
    } else if (p.bW("size")) o.size = p.size();
    else if (p.bW("rowdependencies")) a.push_back({"DEPENDENCIES", std::string("ENABLED")});
    else if (p.bW("norowdependencies")) a.push_back({"DEPENDENCIES", std::string("DISABLED")});
    else p.refuse("the cluster clause \"" + p.t_[p.i_].s + "\"");
  }
  if (index && o.type == "HASH") p.refuse("INDEX together with HASHKEYS");
  // HASHKEYS is what makes the type HASH, so these two options have no meaning without it,
  // wherever in the statement they stood.
  if (o.type != "HASH" && (o.singleTable || !o.hashExpression.empty()))
    p.refuse("SINGLE TABLE or HASH IS without HASHKEYS");
  // ALL_CLUSTERS has no column for LOGGING or COMPRESS: refused, not lost
  for (const auto& x : a) {
    // The tablespace has its own field in the options, so it is taken out of the general
    // attributes here. It stays in a, which segmentOf reads below.
    if (x.first == "TABLESPACE_NAME") o.tablespace = std::get<std::string>(x.second);
    else if (x.first == "LOGGING" || x.first == "COMPRESSION") p.refuse("the attribute " + x.first + " of a cluster");
    else o.attrs.push_back(x);
  }
  ocifx::Fixture fx;
  fx.cluster(owner, name, keys, o);
  Attrs seg = segmentOf(a);
  if (!seg.empty()) fx.segmentAttrs(owner, name, seg);
  // Parsing and all refusals are done before this point, so a rejected statement records nothing.
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

void vDropCluster(Call& call, Parse& p) {
  std::string owner, name;
  p.name(owner, name);
  bool including = p.bWords({"including", "tables"});
  // CASCADE CONSTRAINTS is read only after INCLUDING TABLES. Written alone it stays unread and the
  // check on the next line refuses it.
  bool cascade = including && p.bWords({"cascade", "constraints"});
  if (!p.bEnd()) p.refuse("the DROP CLUSTER clause \"" + p.t_[p.i_].s + "\"");
  if (!bClusterExists(call, owner, name)) call.fail(943, "cluster does not exist");
  auto tables = call.rows("SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = ?1 AND CLUSTER_NAME = ?2 ORDER BY 1",
                          {Value::text(owner), Value::text(name)});
  // Without INCLUDING TABLES a cluster that still has tables is left as it is. This must be tested
  // before the first deletion.
  if (!tables.empty() && !including) call.fail(951, "cluster not empty");
  for (auto& t : tables) {
    // each table goes as DROP TABLE does, its keys' children with it
    std::string text = szQ(owner) + "." + szQ(szText(t[0])) + (cascade ? " cascade constraints" : "");
    Parse drop(call, text, "DROP CLUSTER");
    vDropTable(call, drop);
  }
  // An index of the cluster itself is recorded with the cluster as its table. The index's owner is
  // selected too because it needn't be the cluster's, and the deletions below go by the index's
  // own owner and name.
  auto ixs = call.rows("SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2",
                       {Value::text(owner), Value::text(name)});
  for (auto& ix : ixs) {
    std::string io = szText(ix[0]), in = szText(ix[1]);
    vDeleteWhere(call, "ALL_INDEXES", "OWNER", "INDEX_NAME", io, in);
    vDeleteWhere(call, "ALL_IND_COLUMNS", "INDEX_OWNER", "INDEX_NAME", io, in);
    vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", io, in);
    vDeleteObject(call, io, in, "INDEX");
  }
  vDeleteWhere(call, "ALL_CLUSTERS", "OWNER", "CLUSTER_NAME", owner, name);
  vDeleteWhere(call, "ALL_CLUSTER_HASH_EXPRESSIONS", "OWNER", "CLUSTER_NAME", owner, name);
  vDeleteWhere(call, "DBA_CLU_COLUMNS", "OWNER", "CLUSTER_NAME", owner, name);
  // The cluster's key columns are kept under the cluster's name as if it were a table, so they
  // have to go with it. Otherwise a later object of that name would find them.
  vDeleteWhere(call, "OS$TAB_COLS", "OWNER", "TABLE_NAME", owner, name);
  vDeleteWhere(call, "DBA_SEGMENTS", "OWNER", "SEGMENT_NAME", owner, name);
  vDeleteObject(call, owner, name, "CLUSTER");
}

void vCreateClusterIndex(Call& call, Parse& p, const std::string& owner, const std::string& name) {
  // The owner and name passed in are the index's and were parsed by the caller; p stands at the
  // cluster's name after ON CLUSTER.
  std::string cOwner, cluster;
  p.name(cOwner, cluster);
  if (!bClusterExists(call, cOwner, cluster)) call.fail(943, "cluster does not exist");
  if (szText(call.one("SELECT CLUSTER_TYPE FROM ALL_CLUSTERS WHERE OWNER = ?1 AND CLUSTER_NAME = ?2",
                      {Value::text(cOwner), Value::text(cluster)})) == "HASH")
    p.refuse("an index of a hash cluster");
  if (bObjectExists(call, owner, name)) call.fail(955, "name is already used by an existing object");
  // A cluster has one index at most. Since its index is recorded with the cluster as its table,
  // any row found here means that it already exists.
  if (call.one("SELECT count(*) FROM ALL_INDEXES WHERE TABLE_OWNER = ?1 AND TABLE_NAME = ?2",
               {Value::text(cOwner), Value::text(cluster)})
          .i > 0)
    call.fail(1408, "such column list already indexed");
  Attrs a;
  while (!p.bEnd()) {
    if (bPhysical(p, a, false)) continue;
    p.refuse("the cluster index clause \"" + p.t_[p.i_].s + "\"");
  }
  // The index takes the cluster's tablespace unless its own clause names another, which replaces
  // ts in the loop below.
  std::string ts = szText(call.one("SELECT TABLESPACE_NAME FROM ALL_CLUSTERS WHERE OWNER = ?1 AND CLUSTER_NAME = ?2",
                                   {Value::text(cOwner), Value::text(cluster)}));
  Attrs ixAttrs;
  for (const auto& x : a) {
    if (x.first == "TABLESPACE_NAME") ts = std::get<std::string>(x.second);
    else if (x.first == "COMPRESSION") p.refuse("COMPRESS of a cluster index");
    else ixAttrs.push_back(x);
  }
  std::vector<std::string> keys;
  // The index is on the whole cluster key, which the statement doesn't list. The columns are read
  // back in COLUMN_ID order so that the index keeps the order of the key.
  for (auto& k : call.rows("SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 ORDER BY "
                           "COLUMN_ID",
                           {Value::text(cOwner), Value::text(cluster)}))
    keys.push_back(szText(k[0]));
  // This fixture stays empty: the builder is needed only for recordClusterIndex, which gets
  // everything as arguments.
  ocifx::Fixture fx;
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.recordClusterIndex(cOwner, cluster, keys, name, ts, ixAttrs);
  });
  // The segment attributes are written after the build, when the index's rows have been recorded.
  vSegmentAttrs(call, owner, name, segmentOf(a));
}

void vClusterClause(Call& call, Parse& p, ocifx::Table& t) {
  std::string cOwner, cluster;
  p.name(cOwner, cluster);
  // Only the cluster's name is handed to the table below, not its owner, so a cluster in another
  // schema couldn't be told from one in the table's own.
  if (cOwner != t.owner()) p.refuse("a cluster of another schema");
  if (!bClusterExists(call, cOwner, cluster)) call.fail(943, "cluster does not exist");
  std::vector<std::string> cols = p.identList();
  auto c = call.rows("SELECT TABLESPACE_NAME, CLUSTER_TYPE, SINGLE_TABLE FROM ALL_CLUSTERS WHERE OWNER = ?1 AND "
                     "CLUSTER_NAME = ?2",
                     {Value::text(cOwner), Value::text(cluster)});
  // The table being created isn't recorded yet, so the count covers earlier members only. For a
  // SINGLE TABLE cluster 0 lets this table in and 1 refuses it. The flag is trimmed before the
  // comparison, so a padded Y counts as well.
  Value members = call.one("SELECT count(*) FROM ALL_TABLES WHERE OWNER = ?1 AND CLUSTER_NAME = ?2",
                           {Value::text(cOwner), Value::text(cluster)});
  if (szTrimText(szText(c[0][2])) == "Y" && members.i > 0)
    call.fail(25136, "this cluster can contain only a single table");
  // a table of a cluster lives in the cluster's segment
  t.cluster(cluster, cols).attrs({{"TABLESPACE_NAME", szText(c[0][0])}});
}

/*------------------------------------------------------------------------
** Database links
*/
void vCreateDbLink(Call& call, Parse& p, bool isPublic) {
  std::string owner = isPublic ? std::string("PUBLIC") : szCurrentSchema(call.ses);
  // Dots belong to the link's name and don't separate a schema from it: a.b.c is one link of three
  // parts. The owner therefore comes only from PUBLIC or the current schema.
  std::string name = p.ident();
  while (p.bOp(".")) name += "." + p.ident();
  // The user stays empty when there is no CONNECT TO clause. CURRENT_USER is stored as that word,
  // in the same field as a named user.
  std::string user;
  if (p.bWords({"connect", "to"})) {
    if (p.bW("current_user")) {
      user = "CURRENT_USER";
    } else {
      user = p.ident();
      p.need("identified");
      p.need("by");
      p.ident();  // the password is not kept
    }
  }
  p.need("using");
  std::string host = szStringValue(p);
  if (!p.bEnd()) p.refuse("the database link clause \"" + p.t_[p.i_].s + "\"");
  // Duplicates are looked for under one owner only, so a public link and a private one may have
  // the same name.
  if (call.one("SELECT count(*) FROM ALL_DB_LINKS WHERE OWNER = ?1 AND DB_LINK = ?2",
               {Value::text(owner), Value::text(name)})
          .i > 0)
    call.fail(2011, "duplicate database link name");
  ocifx::Fixture fx;
  fx.dbLink(owner, name, user, host);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

void vDropDbLink(Call& call, Parse& p, bool isPublic) {
  // The owner follows from the word PUBLIC alone. Dropping without it doesn't fall back to a
  // public link of that name but fails with 2024.
  std::string owner = isPublic ? std::string("PUBLIC") : szCurrentSchema(call.ses);
  std::string name = p.ident();
  while (p.bOp(".")) name += "." + p.ident();
  if (!p.bEnd()) p.refuse("the DROP DATABASE LINK clause \"" + p.t_[p.i_].s + "\"");
  if (call.one("SELECT count(*) FROM ALL_DB_LINKS WHERE OWNER = ?1 AND DB_LINK = ?2",
               {Value::text(owner), Value::text(name)})
          .i == 0)
    call.fail(2024, "database link not found");
  vDeleteWhere(call, "ALL_DB_LINKS", "OWNER", "DB_LINK", owner, name);
  vDeleteObject(call, owner, name, "DATABASE LINK");
}

/*------------------------------------------------------------------------
** Object audit options
*/
namespace {
// The DBA_OBJ_AUDIT_OPTS column of each option word.
struct AuditWord {
  const char* word;
  const char* column;
};
// Each column named here must also be in kAuditColumns, because vAudit finds the position of a
// value by comparing with that list. An option whose column is missing there would be accepted and
// change nothing.
const AuditWord kAuditWords[] = {
    {"alter", "ALT"},  {"audit", "AUD"},      {"comment", "COM"}, {"delete", "DEL"},   {"grant", "GRA"},
    {"index", "IND"},  {"insert", "INS"},     {"lock", "LOC"},    {"rename", "REN"},   {"select", "SEL"},
    {"update", "UPD"}, {"references", "REF"}, {"execute", "EXE"}, {"read", "REA"},     {"write", "WRI"},
    {"flashback", "FBK"},
};
// The list gives the positions of the values in vAudit and the columns of the row it writes. CRE
// has no option word, so of the statements only NOAUDIT ALL can change it.
const char* const kAuditColumns[] = {"ALT", "AUD", "COM", "DEL", "GRA", "IND", "INS", "LOC", "REN",
                                     "SEL", "UPD", "REF", "EXE", "CRE", "REA", "WRI", "FBK"};
}  // namespace

// AUDIT or NOAUDIT (audit false): a value of DBA_OBJ_AUDIT_OPTS is "s/u",
// s for the successful statements and u for the others, each A (by
// access), S (by session) or - (not audited).
void vAudit(Call& call, Parse& p, bool audit) {
  std::vector<std::string> cols;
  // ALL is taken for NOAUDIT only. In an AUDIT statement it goes to the option loop, which has no
  // such word, and is refused.
  if (!audit && p.bW("all")) {
    cols.assign(std::begin(kAuditColumns), std::end(kAuditColumns));
  } else {
    do {
      const char* col = nullptr;
      for (const AuditWord& w : kAuditWords)
        if (p.bW(w.word)) col = w.column;
      if (!col) p.refuse("the audit option \"" + (p.bEnd() ? std::string() : p.t_[p.i_].s) + "\"");
      cols.push_back(col);
    } while (p.bOp(","));
  }
  p.need("on");
  if (p.bIsW("default") || p.bIsW("directory")) p.refuse("an audit of something other than an object");
  std::string owner, object;
  p.name(owner, object);
  // An AUDIT without a BY clause counts as by session. NOAUDIT doesn't read BY at all, so the end
  // check below refuses it there.
  char how = 'S';
  if (audit && p.bWords({"by", "access"})) how = 'A';
  else if (audit && p.bWords({"by", "session"})) how = 'S';
  // Without WHENEVER both halves of the value change. Each form of the clause switches off the
  // half it doesn't name, and that half then keeps its stored setting.
  bool successful = true, unsuccessful = true;
  if (p.bWords({"whenever", "not", "successful"})) successful = false;
  else if (p.bWords({"whenever", "successful"})) unsuccessful = false;
  if (!p.bEnd()) p.refuse("the clause \"" + p.t_[p.i_].s + "\"");
  // Bodies and rows with a subobject name are left out, so a package gives PACKAGE and a
  // partitioned table gives the table. If several objects remain, the one with the lowest
  // OBJECT_ID comes first.
  Value type = call.one("SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2 AND "
                        "SUBOBJECT_NAME IS NULL AND OBJECT_TYPE NOT LIKE '% BODY' ORDER BY OBJECT_ID",
                        {Value::text(owner), Value::text(object)});
  if (szText(type).empty()) call.fail(942);
  // the object's values as they are, changed, and the row written again
  // (none when nothing is audited)
  std::vector<std::string> values(std::size(kAuditColumns), "-/-");
  auto old = call.rows("SELECT * FROM DBA_OBJ_AUDIT_OPTS WHERE OWNER = ?1 AND OBJECT_NAME = ?2",
                       {Value::text(owner), Value::text(object)});
  if (!old.empty()) {
    // SELECT * gives values without names, so the names come from SQLite's table info in cid
    // order, the same order as the values. Matching by name keeps this independent of where the
    // audit columns stand in the table. Only values of three characters are taken over, because
    // the code below writes to positions 0 and 2.
    auto names = call.rows("SELECT upper(name) FROM pragma_table_info('DBA_OBJ_AUDIT_OPTS') ORDER BY cid");
    for (size_t k = 0; k < names.size() && k < old[0].size(); k++)
      for (size_t c = 0; c < values.size(); c++)
        if (szText(names[k][0]) == kAuditColumns[c] && szText(old[0][k]).size() == 3) values[c] = szText(old[0][k]);
  }
  // Only the named options change. With SEL stored as S/S, NOAUDIT SELECT WHENEVER SUCCESSFUL sets
  // position 0 alone and gives -/S; AUDIT SELECT BY ACCESS sets both and gives A/A. The slash at
  // position 1 is never touched.
  for (const std::string& col : cols)
    for (size_t c = 0; c < values.size(); c++) {
      if (col != kAuditColumns[c]) continue;
      if (successful) values[c][0] = audit ? how : '-';
      if (unsuccessful) values[c][2] = audit ? how : '-';
    }
  // The old row goes first in any case. When every value has become -/- the function returns below
  // without writing, and the object is left with no row.
  vDeleteWhere(call, "DBA_OBJ_AUDIT_OPTS", "OWNER", "OBJECT_NAME", owner, object);
  Attrs row;
  bool any = false;
  for (size_t c = 0; c < values.size(); c++) {
    row.push_back({kAuditColumns[c], values[c]});
    any = any || values[c] != "-/-";
  }
  if (!any) return;
  ocifx::Fixture fx;
  fx.auditOptions(owner, object, szText(type), row);
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

/*------------------------------------------------------------------------
** Supplemental log groups of CREATE TABLE
*/
bool bSupplementalLog(Parse& p, ocifx::Table& t) {
  // False means that the text is some other clause, so the caller can go on trying. Once both
  // words are read, a mistake is a refusal and no longer a false.
  if (!p.bWords({"supplemental", "log"})) return false;
  if (p.bW("data")) {
    p.needOp("(");
    // Each kind listed becomes a log group of its own with no name and no columns, told apart by
    // its type text. DATA (ALL, PRIMARY KEY) COLUMNS gives two groups.
    do {
      if (p.bW("all")) t.logGroup("", {}, true, "ALL COLUMN LOGGING");
      else if (p.bWords({"primary", "key"})) t.logGroup("", {}, true, "PRIMARY KEY LOGGING");
      else if (p.bWords({"unique", "index"}) || p.bW("unique")) t.logGroup("", {}, true, "UNIQUE KEY LOGGING");
      else if (p.bWords({"foreign", "key"})) t.logGroup("", {}, true, "FOREIGN KEY LOGGING");
      else p.refuse("the supplemental log data \"" + (p.bEnd() ? std::string() : p.t_[p.i_].s) + "\"");
    } while (p.bOp(","));
    p.needOp(")");
    p.need("columns");
    return true;
  }
  p.need("group");
  std::string name = p.ident();
  std::vector<std::string> cols;
  p.needOp("(");
  do {
    std::string c = p.ident();
    // The mark is kept inside the column's string, so a column B with NO LOG is passed on as "B NO
    // LOG". Code that reads these entries can't take them as bare column names.
    if (p.bWords({"no", "log"})) c += " NO LOG";
    cols.push_back(c);
  } while (p.bOp(","));
  p.needOp(")");
  bool always = p.bW("always");
  t.logGroup(name, cols, always);
  return true;
}

/*------------------------------------------------------------------------
** A table's dependencies on code
*/
bool bUserType(Call& call, const std::string& owner, const std::string& type, std::string& typeOwner,
               std::string& typeName) {
  // The type text is split into tokens and accepted only as name or owner.name. A type with a
  // length, such as number(10), has more tokens and is no user type. Unquoted names are raised to
  // upper case and quoted ones lose only their quotes: hr."Addr" gives HR and Addr.
  std::vector<Tk> t = vLex(type);
  auto name = [](const Tk& k) { return k.k == 'q' ? k.s.substr(1, k.s.size() - 2) : szUpperAscii(k.s); };
  auto isName = [](const Tk& k) { return k.k == 'w' || k.k == 'q'; };
  if (t.size() == 1 && isName(t[0])) {
    typeOwner = owner;
    typeName = name(t[0]);
  } else if (t.size() == 3 && isName(t[0]) && t[1].k == 'o' && t[1].s == "." && isName(t[2])) {
    typeOwner = name(t[0]);
    typeName = name(t[2]);
  } else {
    return false;
  }
  // A built-in type of one word, such as DATE, also gets this far and is ruled out only because no
  // TYPE object of that name is found. The two output names are already set by then, so they mean
  // something only when the result is true.
  return bObjectExists(call, typeOwner, typeName, "TYPE");
}

void vRecordIndexDependencies(Call& call, const std::string& owner, const std::string& table,
                              const std::vector<std::string>& expressions) {
  std::string text;
  // The line break keeps the end of one expression from running into the start of the next and
  // forming a name that is in neither.
  for (const std::string& e : expressions) text += e + "\n";
  ocifx::Fixture fx;
  bool any = false;
  for (auto& o : vNamedObjects(call, owner, text, table)) {
    std::string type = szText(o[2]);
    // Packages count beside functions because a call such as pkg.f names the package as its
    // object. Other kinds of object that the text happens to name give no dependency.
    if (type != "FUNCTION" && type != "PACKAGE") continue;
    fx.dependency(owner, table, "TABLE", szText(o[0]), szText(o[1]), type);
    any = true;
  }
  // Without a function or package there is nothing to record, and the build is skipped.
  if (!any) return;
  vBuild(call, [&] {
    ocifx::Builder b(fx, call.ses->db);
    b.record();
  });
}

}  // namespace ddl
}  // namespace os
