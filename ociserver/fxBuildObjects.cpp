/*
** The fixture builder's objects beside plain tables (see fxBuild.h):
** clusters and their tables, the parts of index-organized and external
** tables, supplemental log groups, materialized views and their logs,
** refresh groups with their jobs, and triggers. Called by Builder::run and
** Builder::table in fxBuild.cpp.
*/
#include "ociserver/fxBuild.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace ocifx {

namespace {
// Adds 32 to the letters A to Z only, so every other byte, digits and multi-byte characters
// included, passes through unchanged and no locale takes part.
std::string szLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
  return s;
}

// "NAME" or "OWNER.NAME" of an object of owner's schema.
std::pair<std::string, std::string> qualified(const std::string& owner, const std::string& name) {
  // Splits at the first dot. For the owner SCOTT, "T1" gives {SCOTT, T1} and "OE.T1" gives {OE,
  // T1}. A name that holds a dot itself is therefore read as a qualified one.
  size_t dot = name.find('.');
  if (dot == std::string::npos) return {owner, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}
}  // namespace

/*------------------------------------------------------------------------
** Clusters
*/
void Builder::cluster(const Fixture::Cluster& c) {
  // Writes the cluster's own row, its key columns, its hash expression if it has one, its segment
  // and, when the options name one, its index. The tables in the cluster are added separately by
  // clusterMember().
  const ClusterOptions& o = c.options;
  // The type is compared without regard to case, and whatever is not HASH is written as an INDEX
  // cluster. This flag also decides FUNCTION and HASHKEYS below: an index cluster gets null and 0
  // there.
  bool hash = szUp(o.type) == "HASH";
  // A size of 0 means that none was given and becomes a null KEY_SIZE. For a hash cluster,
  // FUNCTION is DEFAULT2 unless the description has an expression of its own.
  Attrs row = {{"OWNER", c.owner}, {"CLUSTER_NAME", c.name}, {"TABLESPACE_NAME", o.tablespace},
               {"PCT_FREE", 10LL}, {"PCT_USED", 40LL}, {"KEY_SIZE", o.size ? V(o.size) : kNull},
               {"INI_TRANS", 2LL}, {"MAX_TRANS", 255LL}, {"INITIAL_EXTENT", 65536LL},
               {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL}, {"MAX_EXTENTS", 2147483645LL},
               {"PCT_INCREASE", nullptr}, {"FREELISTS", 1LL}, {"FREELIST_GROUPS", 1LL},
               {"AVG_BLOCKS_PER_KEY", nullptr}, {"CLUSTER_TYPE", std::string(hash ? "HASH" : "INDEX")},
               {"FUNCTION", hash ? V(std::string(o.hashExpression.empty() ? "DEFAULT2" : "HASH EXPRESSION")) : kNull},
               {"HASHKEYS", hash ? o.hashKeys : 0LL}, {"DEGREE", std::string("         1")},
               {"INSTANCES", std::string("         1")}, {"CACHE", std::string("    N")},
               {"BUFFER_POOL", std::string("DEFAULT")},
               {"SINGLE_TABLE", std::string(o.singleTable ? "    Y" : "    N")},
               {"DEPENDENCIES", std::string("DISABLED")}};
  // The description's attributes are merged over the defaults, so an attribute given there wins
  // over a value computed above.
  insert("ALL_CLUSTERS", merge(row, o.attrs));
  // the dictionary describes a cluster's key columns as those of a table
  for (size_t i = 0; i < c.keyColumns.size(); i++) {
    TypeInfo ti = typeInfo(c.keyColumns[i].second);
    // TABLE_NAME takes the cluster's name here, and COLUMN_ID counts from 1 in key order.
    // vRecordedClusterKeys() reads these rows back and sorts by COLUMN_ID, so both must stay as
    // they are for later statements to find the keys.
    insert("ALL_TAB_COLUMNS",
           {{"OWNER", c.owner}, {"TABLE_NAME", c.name}, {"COLUMN_NAME", c.keyColumns[i].first},
            {"DATA_TYPE", ti.dataType}, {"DATA_TYPE_OWNER", ti.owner}, {"DATA_LENGTH", ti.length},
            {"DATA_PRECISION", ti.precision}, {"DATA_SCALE", ti.scale}, {"NULLABLE", std::string("Y")},
            {"COLUMN_ID", (long long)(i + 1)}, {"CHARACTER_SET_NAME", ti.charset},
            {"CHAR_LENGTH", ti.charLength}, {"CHAR_USED", ti.charUsed}});
  }
  if (!o.hashExpression.empty())
    insert("ALL_CLUSTER_HASH_EXPRESSIONS",
           {{"OWNER", c.owner}, {"CLUSTER_NAME", c.name}, {"HASH_EXPRESSION", o.hashExpression}});
  segment(c.owner, c.name, nullptr, "CLUSTER", o.tablespace);
  // Without an index name the work ends here. The index can still be recorded later through
  // recordClusterIndex().
  if (o.index.empty()) return;
  std::vector<std::string> keys;
  for (const auto& k : c.keyColumns) keys.push_back(k.first);
  // The index goes into the cluster's own tablespace and takes no attributes beyond the defaults.
  clusterIndex(c.owner, c.name, keys, o.index, o.tablespace, {});
}

// Writes the index of a cluster through the same indexRows() that serves the indexes of tables.
// cluster() calls it for an index in the description, recordClusterIndex() for one that a
// statement creates afterwards.
void Builder::clusterIndex(const std::string& owner, const std::string& cluster,
                           const std::vector<std::string>& keyColumns, const std::string& index,
                           const std::string& tablespace, const Attrs& attrs) {
  // Only a carrier for the owner and the cluster's name, because indexRows() wants a table. It has
  // no columns, and no table of this name is written here.
  Table keyTable(owner, cluster);
  Index ix;
  ix.name = index;
  ix.kind = "CLUSTER";
  ix.columns = keyColumns;
  // Holds one flag for each key column, all ascending. The two vectors are kept at the same
  // length.
  ix.descending.assign(ix.columns.size(), false);
  ix.attrs = attrs;
  // indexRows() takes the counter of hidden columns by reference, so it needs a variable. The
  // count is dropped afterwards, since the cluster has no other index here that would go on from
  // it.
  int hidden = 0;
  // The extra attribute marks the indexed object as a cluster, which the carrier table cannot say
  // itself.
  indexRows(keyTable, ix, tablespace, hidden, {{"TABLE_TYPE", std::string("CLUSTER")}});
}

// The public way to clusterIndex(). The caller supplies the key columns, since the cluster may
// come from an earlier statement and not be in this description.
void Builder::recordClusterIndex(const std::string& owner, const std::string& cluster,
                                 const std::vector<std::string>& keyColumns, const std::string& index,
                                 const std::string& tablespace, const Attrs& attrs) {
  clusterIndex(owner, cluster, keyColumns, index, tablespace, attrs);
}

// Returns the key columns in key order. The EXISTS test makes sure the name belongs to a cluster:
// a plain table of the same name has rows in ALL_TAB_COLUMNS too, and without the test its columns
// would pass for keys. An unknown cluster gives an empty list.
std::vector<std::string> Builder::vRecordedClusterKeys(const std::string& owner, const std::string& cluster) {
  // the dictionary describes a cluster's key columns as those of a table
  std::vector<std::string> keys;
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = ?1 AND TABLE_NAME = ?2 AND EXISTS "
                    "(SELECT 1 FROM ALL_CLUSTERS WHERE OWNER = ?1 AND CLUSTER_NAME = ?2) ORDER BY COLUMN_ID";
  // fail() does not return, so the statement is valid from here on.
  if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) fail(sql);
  // The lengths are passed along, so the text needs no terminating zero, and SQLITE_TRANSIENT
  // makes SQLite take its own copy. The parameters are numbered because each of them appears twice
  // in the query.
  sqlite3_bind_text(st, 1, owner.data(), (int)owner.size(), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, cluster.data(), (int)cluster.size(), SQLITE_TRANSIENT);
  while (sqlite3_step(st) == SQLITE_ROW) keys.push_back((const char*)sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  return keys;
}

// Links the columns of a table to the key columns of its cluster by position: the first mapped
// column goes with the first key, and so on. The names may differ, but the counts must agree. The
// cluster has to be in the table's own schema, since the owner compared is the table's.
void Builder::clusterMember(const Table& t) {
  if (recording_) {
    // a table made by a statement joins a cluster made by an earlier one
    bool described = false;
    // The description comes first: only when it does not hold the cluster is the database asked. A
    // statement's description normally holds just the objects of that statement.
    for (const auto& c : fx_.clusters_) described = described || (c.owner == t.owner() && c.name == t.cluster_);
    if (!described) {
      std::vector<std::string> keys = vRecordedClusterKeys(t.owner(), t.cluster_);
      // This also catches a cluster the database does not hold: it yields 0 keys, so a table that
      // maps 2 columns fails with "2 columns to the 0 key columns". The check stands before the
      // first insert, so a mismatch leaves no rows half written.
      if (keys.size() != t.clusterCols_.size())
        throw std::runtime_error(t.owner() + "." + t.name() + " maps " + std::to_string(t.clusterCols_.size()) +
                                 " columns to the " + std::to_string(keys.size()) + " key columns of cluster " +
                                 t.cluster_);
      for (size_t i = 0; i < keys.size(); i++)
        insert("DBA_CLU_COLUMNS", {{"OWNER", t.owner()}, {"CLUSTER_NAME", t.cluster_}, {"CLU_COLUMN_NAME", keys[i]},
                                   {"TABLE_NAME", t.name()}, {"TAB_COLUMN_NAME", t.clusterCols_[i]}});
      // The rows are complete. Going on would reach the throw at the end, because the description
      // does not hold this cluster.
      return;
    }
  }
  for (const auto& c : fx_.clusters_) {
    if (c.owner != t.owner() || c.name != t.cluster_) continue;
    // Checked before the loop that indexes both lists with the same i; a shorter clusterCols_
    // would otherwise be read past its end.
    if (c.keyColumns.size() != t.clusterCols_.size())
      throw std::runtime_error("ocifixture: " + path_ + ": " + t.owner() + "." + t.name() + " maps " +
                               std::to_string(t.clusterCols_.size()) + " columns to the " +
                               std::to_string(c.keyColumns.size()) + " key columns of cluster " + c.name);
    for (size_t i = 0; i < c.keyColumns.size(); i++)
      insert("DBA_CLU_COLUMNS", {{"OWNER", t.owner()}, {"CLUSTER_NAME", c.name},
                                 {"CLU_COLUMN_NAME", c.keyColumns[i].first}, {"TABLE_NAME", t.name()},
                                 {"TAB_COLUMN_NAME", t.clusterCols_[i]}});
    // The first match ends the search, so the throw below is reached only when no cluster of the
    // description fits.
    return;
  }
  throw std::runtime_error("ocifixture: " + path_ + ": " + t.owner() + "." + t.name() + " names no cluster " +
                           t.cluster_);
}

/*------------------------------------------------------------------------
** Index-organized and external tables, log groups
*/
void Builder::iot(const Table& t, long long tableId) {
  // A table without an overflow part needs nothing beyond what its own rows already say.
  if (!t.iotOptions_.overflow) return;
  // the overflow segment is a table of its own, named after the table's id
  std::string name = "SYS_IOT_OVER_" + std::to_string(tableId);
  const std::string& ts = t.iotOptions_.overflowTablespace;
  // IOT_NAME leads from the overflow segment back to its table, and IOT_TYPE tells the two apart.
  // For a table with the object id 70005 the name is SYS_IOT_OVER_70005, so the table must have
  // its id before this method is called.
  insert("ALL_TABLES", {{"OWNER", t.owner()}, {"TABLE_NAME", name}, {"TABLESPACE_NAME", ts},
                        {"IOT_NAME", t.name()}, {"STATUS", std::string("VALID")}, {"PCT_FREE", 10LL},
                        {"PCT_USED", 40LL}, {"INI_TRANS", 1LL}, {"MAX_TRANS", 255LL},
                        {"INITIAL_EXTENT", 65536LL}, {"NEXT_EXTENT", 1048576LL}, {"MIN_EXTENTS", 1LL},
                        {"MAX_EXTENTS", 2147483645LL}, {"LOGGING", std::string("YES")},
                        {"BACKED_UP", std::string("N")}, {"DEGREE", std::string("         1")},
                        {"INSTANCES", std::string("         1")}, {"CACHE", std::string("    N")},
                        {"PARTITIONED", std::string("NO")}, {"IOT_TYPE", std::string("IOT_OVERFLOW")},
                        {"TEMPORARY", std::string("N")}, {"SECONDARY", std::string("N")},
                        {"NESTED", std::string("NO")}, {"BUFFER_POOL", std::string("DEFAULT")},
                        {"ROW_MOVEMENT", std::string("DISABLED")}, {"COMPRESSION", std::string("DISABLED")},
                        {"DROPPED", std::string("NO")}, {"READ_ONLY", std::string("NO")}});
  // The overflow table is an object in its own right, beside the one whose id is in its name, and
  // has its own segment in the overflow tablespace.
  object(t.owner(), name, "TABLE");
  segment(t.owner(), name, nullptr, "TABLE", ts);
}

void Builder::external(const Table& t) {
  const ExternalOptions& o = t.externalOptions_;
  // An empty reject limit or empty access parameters are written as null through vText(), as the
  // server treats an empty string.
  insert("ALL_EXTERNAL_TABLES",
         {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"TYPE_OWNER", std::string("SYS")},
          {"TYPE_NAME", o.type}, {"DEFAULT_DIRECTORY_OWNER", std::string("SYS")},
          {"DEFAULT_DIRECTORY_NAME", o.directory}, {"REJECT_LIMIT", vText(o.rejectLimit)},
          {"ACCESS_TYPE", std::string("CLOB")}, {"ACCESS_PARAMETERS", vText(o.accessParameters)},
          {"PROPERTY", std::string("ALL")}});
  // Each location is a pair of directory and file. One without a directory falls back to the
  // table's default directory, so DIRECTORY_NAME is filled from the default and not left empty.
  for (const auto& l : o.locations)
    insert("ALL_EXTERNAL_LOCATIONS",
           {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"LOCATION", l.second},
            {"DIRECTORY_OWNER", std::string("SYS")}, {"DIRECTORY_NAME", l.first.empty() ? o.directory : l.first}});
}

void Builder::logGroups(const Table& t) {
  for (const auto& g : t.logGroups_) {
    // An unnamed group gets the next SYS_C name: with the counter at 11000 it is SYS_C0011000. The
    // counter is a member of the builder and moves on with each use, so two unnamed groups do not
    // share a name. GENERATED records which kind of name it is.
    bool generated = g.name.empty();
    std::string name = generated ? "SYS_C00" + std::to_string(nextSysC_++) : g.name;
    insert("ALL_LOG_GROUPS", {{"OWNER", t.owner()}, {"LOG_GROUP_NAME", name}, {"TABLE_NAME", t.name()},
                              {"LOG_GROUP_TYPE", g.type},
                              {"ALWAYS", std::string(g.always ? "ALWAYS" : "CONDITIONAL")},
                              {"GENERATED", std::string(generated ? "GENERATED NAME" : "USER NAME")}});
    for (size_t i = 0; i < g.cols.size(); i++) {
      // "COL NO LOG": a column the group holds without logging it
      static const std::string kNoLog = " NO LOG";
      // The length must exceed that of the suffix, which keeps the subtraction from wrapping below
      // zero and leaves at least one character for the column. "SAL NO LOG" has 10 characters and
      // the suffix 7, so the column is SAL.
      bool noLog = g.cols[i].size() > kNoLog.size() &&
                   g.cols[i].compare(g.cols[i].size() - kNoLog.size(), kNoLog.size(), kNoLog) == 0;
      std::string col = noLog ? g.cols[i].substr(0, g.cols[i].size() - kNoLog.size()) : g.cols[i];
      // POSITION counts from 1 in the order of the description, and columns marked NO LOG take a
      // position as well.
      insert("ALL_LOG_GROUP_COLUMNS", {{"OWNER", t.owner()}, {"LOG_GROUP_NAME", name}, {"TABLE_NAME", t.name()},
                                       {"COLUMN_NAME", col}, {"POSITION", (long long)(i + 1)},
                                       {"LOGGING_PROPERTY", std::string(noLog ? "NO LOG" : "LOG")}});
    }
  }
}

/*------------------------------------------------------------------------
** Materialized views, their logs, refresh groups
*/
void Builder::mview(const Table& t) {
  // Writes what makes a table a materialized view: its object, the rows of the view and its
  // snapshot, one relation and one dependency per master, and for the ROWID kind a hidden column
  // with its index. The container has the view's own name.
  const MviewOptions& o = t.mviewOptions_;
  object(t.owner(), t.name(), "MATERIALIZED VIEW");
  bool fast = szUp(o.refreshMethod) == "FAST";
  std::string kind = szUp(o.kind);
  // ALL_SNAPSHOTS has room for one master only, so the first one stands there. Without masters the
  // pair stays empty and vText() turns both parts into null.
  std::pair<std::string, std::string> first = o.masters.empty() ? std::make_pair(std::string(), std::string())
                                                                 : qualified(t.owner(), o.masters[0]);
  // The refresh date is fixed, not taken from the clock, so it does not change from one build to
  // the next. A FAST method also switches FAST_REFRESHABLE and AFTER_FAST_REFRESH; other methods
  // get NO and NA.
  Attrs mv = {{"OWNER", t.owner()}, {"MVIEW_NAME", t.name()}, {"CONTAINER_NAME", t.name()},
              {"QUERY", t.mviewQuery_}, {"QUERY_LEN", (long long)t.mviewQuery_.size()},
              {"UPDATABLE", std::string(o.updatable ? "Y" : "N")}, {"REWRITE_ENABLED", std::string(o.rewrite ? "Y" : "N")},
              {"REWRITE_CAPABILITY", std::string(o.rewrite ? "GENERAL" : "NONE")},
              {"REFRESH_MODE", szUp(o.refreshMode)}, {"REFRESH_METHOD", szUp(o.refreshMethod)},
              {"BUILD_MODE", szUp(o.buildMode)}, {"FAST_REFRESHABLE", std::string(fast ? "DIRLOAD_DML" : "NO")},
              {"LAST_REFRESH_TYPE", std::string("COMPLETE")}, {"LAST_REFRESH_DATE", date(2020, 1, 1)},
              {"STALENESS", std::string("FRESH")}, {"AFTER_FAST_REFRESH", std::string(fast ? "FRESH" : "NA")},
              {"UNKNOWN_PREBUILT", std::string(szUp(o.buildMode) == "PREBUILT" ? "Y" : "N")},
              {"COMPILE_STATE", std::string("VALID")}, {"USE_NO_INDEX", std::string(o.useNoIndex ? "Y" : "N")}};
  insert("ALL_MVIEWS", merge(mv, o.attrs));
  // In this view REFRESH_METHOD holds the kind of the materialized view, such as ROWID, while the
  // method, such as FAST, is in TYPE. REFRESH_GROUP stays null until refreshGroup() updates this
  // very row.
  insert("ALL_SNAPSHOTS", {{"OWNER", t.owner()}, {"NAME", t.name()}, {"TABLE_NAME", t.name()},
                           {"MASTER_OWNER", vText(first.first)}, {"MASTER", vText(first.second)},
                           {"CAN_USE_LOG", std::string(fast ? "YES" : "NO")},
                           {"UPDATABLE", std::string(o.updatable ? "YES" : "NO")}, {"REFRESH_METHOD", kind},
                           {"LAST_REFRESH", date(2020, 1, 1)}, {"ERROR", 0LL},
                           {"FR_OPERATIONS", std::string("REGENERATE")}, {"CR_OPERATIONS", std::string("REGENERATE")},
                           {"TYPE", szUp(o.refreshMethod)}, {"REFRESH_GROUP", nullptr}, {"QUERY", t.mviewQuery_},
                           {"STATUS", std::string("VALID")}});
  for (const std::string& m : o.masters) {
    auto q = qualified(t.owner(), m);
    // A master that is not known as a view is taken for a table. The same type goes into the
    // relation and the dependency, so the two cannot disagree.
    std::string type = bIsView(q.first, q.second) ? "VIEW" : "TABLE";
    insert("ALL_MVIEW_DETAIL_RELATIONS", {{"OWNER", t.owner()}, {"MVIEW_NAME", t.name()},
                                          {"DETAILOBJ_OWNER", q.first}, {"DETAILOBJ_NAME", q.second},
                                          {"DETAILOBJ_TYPE", type}, {"DETAILOBJ_ALIAS", q.second}});
    dependency(t.owner(), t.name(), "MATERIALIZED VIEW", q.first, q.second, type);
  }
  // The rest concerns the ROWID kind alone.
  if (kind != "ROWID") return;
  // a ROWID materialized view keeps the master's rowid in a hidden column
  // with an index of the server's naming
  long long internalId = (long long)t.columns_.size() + 1;
  // The column comes right after the described ones: with 3 columns its internal id is 4. It has
  // no COLUMN_ID, as it is hidden from users of the table.
  insert("ALL_TAB_COLS", {{"OWNER", t.owner()}, {"TABLE_NAME", t.name()}, {"COLUMN_NAME", std::string("M_ROW$$")},
                          {"DATA_TYPE", std::string("VARCHAR2")}, {"DATA_LENGTH", 255LL},
                          {"NULLABLE", std::string("Y")}, {"CHARACTER_SET_NAME", std::string("CHAR_CS")},
                          {"CHAR_LENGTH", 255LL}, {"CHAR_USED", std::string("B")},
                          {"HIDDEN_COLUMN", std::string("YES")}, {"SEGMENT_COLUMN_ID", internalId},
                          {"INTERNAL_COLUMN_ID", internalId}});
  Index ix;
  // The prefix has 8 characters and the table name gives at most 18, so the index name never
  // exceeds 26. Two names in one schema that agree in their first 18 characters would give the
  // same index name.
  ix.name = "I_SNAP$_" + t.name().substr(0, 18);
  ix.unique = true;
  ix.columns = {"M_ROW$$"};
  ix.descending = {false};
  int hidden = (int)t.columns_.size() + 1;  // past the indexes' own hidden columns
  indexRows(t, ix, tableTablespace(t), hidden);
}

// Builds the log as an ordinary Table and lets table() write it, then adds the rows that make it a
// log. The master has to be found by pTable(), since the types of the logged columns come from it;
// when recording, knownTable() can supply it.
void Builder::mviewLog(const Fixture::MviewLog& l) {
  const MviewLogOptions& o = l.options;
  const Table* master = pTable(l.owner, l.master);
  if (!master)
    throw std::runtime_error("ocifixture: " + path_ + ": materialized view log on " + l.owner + "." + l.master +
                             ", which the description does not hold");
  // the log table: the keys it records, then the server's own columns
  Table log(l.owner, "MLOG$_" + l.master.substr(0, 20));
  // Looks up a column's type in the master by its exact name. A key or filter column the master
  // lacks stops the build instead of giving a log column of unknown type.
  auto typeOf = [&](const std::string& col) {
    for (const Column& c : master->columns_)
      if (c.name == col) return c.type;
    throw std::runtime_error("ocifixture: " + path_ + ": " + l.master + " has no column " + col + " to log");
  };
  // The logged columns are the primary key in key order, then the filter columns not yet listed. A
  // key of (ID) with the filters ID and NAME gives ID, NAME: without the search ID would be
  // declared twice. A master without a primary key contributes no key columns.
  std::vector<std::string> cols;
  if (o.primaryKey)
    for (const Constraint& c : master->constraints_)
      if (c.type == 'P') cols = c.columns;
  for (const std::string& f : o.filterColumns)
    if (std::find(cols.begin(), cols.end(), f) == cols.end()) cols.push_back(f);
  for (const std::string& c : cols) log.column(c, typeOf(c));
  if (o.rowid) log.column("M_ROW$$", "VARCHAR2(255)");
  if (o.sequence) log.column("SEQUENCE$$", "NUMBER");
  // These columns are in each log, whatever the options, and follow the optional ones.
  log.column("SNAPTIME$$", "DATE")
      .column("DMLTYPE$$", "VARCHAR2(1)")
      .column("OLD_NEW$$", "VARCHAR2(1)")
      .column("CHANGE_VECTOR$$", "RAW(255)")
      .attrs({{"TABLESPACE_NAME", o.tablespace}})
      .attrs(o.attrs);
  // its SQLite name: the plain one unless another table has it
  std::string sname = log.name();
  // Compared in upper case because SQLite does not tell table names apart by case. If another
  // schema already has MLOG$_T1, the log of OE becomes "OE.MLOG$_T1" in SQLite, while the
  // dictionary still shows the plain name.
  for (const auto& n : sqliteNames_)
    if (szUp(n.second) == szUp(sname)) sname = log.owner() + "." + log.name();
  // Entered before table(log) runs, so the name is settled when the table is written, and later
  // logs see it as taken.
  sqliteNames_[log.owner() + "." + log.name()] = sname;
  table(log);
  auto yes = [](bool b) { return std::string(b ? "YES" : "NO"); };
  // The options are shown as YES or NO. FILTER_COLUMNS is only a flag; the columns themselves go
  // into DBA_MVIEW_LOG_FILTER_COLS below.
  insert("ALL_SNAPSHOT_LOGS", {{"LOG_OWNER", l.owner}, {"MASTER", l.master}, {"LOG_TABLE", log.name()},
                               {"LOG_TRIGGER", nullptr}, {"ROWIDS", yes(o.rowid)}, {"PRIMARY_KEY", yes(o.primaryKey)},
                               {"OBJECT_ID", yes(o.objectId)}, {"FILTER_COLUMNS", yes(!o.filterColumns.empty())},
                               {"SEQUENCE", yes(o.sequence)}, {"INCLUDE_NEW_VALUES", yes(o.newValues)}});
  for (const std::string& f : o.filterColumns)
    insert("DBA_MVIEW_LOG_FILTER_COLS", {{"OWNER", l.owner}, {"NAME", l.master}, {"COLUMN_NAME", f}});
}

// Writes the group, one row per member and the job that refreshes it. The materialized views must
// have been written before, because each member updates its row in ALL_SNAPSHOTS.
void Builder::refreshGroup(const Fixture::RefreshGroup& g, long long number) {
  const RefreshGroupOptions& o = g.options;
  // A job number of 0 means that none was given; group number 3 then gets job 1003. The same
  // number goes into ALL_REFRESH and DBA_JOBS and ties the two together.
  long long job = o.job ? o.job : 1000 + number;
  // the group's job keeps the server's text; its date is far off when none is given
  V next = std::holds_alternative<std::nullptr_t>(o.nextDate) ? date(4000, 1, 1) : o.nextDate;
  // Kept in a variable because each member's row repeats the whole group, with the member's owner,
  // name and type added.
  Attrs group = {{"ROWNER", g.owner}, {"RNAME", g.name}, {"REFGROUP", number},
                 {"IMPLICIT_DESTROY", std::string(o.implicitDestroy ? "Y" : "N")},
                 {"PUSH_DEFERRED_RPC", std::string("Y")}, {"REFRESH_AFTER_ERRORS", std::string("N")},
                 {"ROLLBACK_SEG", vText(o.rollbackSegment)}, {"JOB", job}, {"NEXT_DATE", next},
                 {"INTERVAL", vText(o.interval)}, {"BROKEN", std::string(o.broken ? "Y" : "N")},
                 {"PURGE_OPTION", 1LL}, {"PARALLELISM", 0LL}, {"HEAP_SIZE", 0LL}};
  insert("ALL_REFRESH", group);
  for (const std::string& m : g.members) {
    auto q = qualified(g.owner, m);
    insert("ALL_REFRESH_CHILDREN",
           merge(group, {{"OWNER", q.first}, {"NAME", q.second}, {"TYPE", std::string("SNAPSHOT")}}));
    // The number of changed rows serves as the test for existence: 0 means that no materialized
    // view has this owner and name, and the build stops. A member without an owner is looked up in
    // the group's schema.
    if (iExecBound("UPDATE ALL_SNAPSHOTS SET REFRESH_GROUP = ? WHERE OWNER = ? AND NAME = ?",
                   {number, q.first, q.second}) == 0)
      throw std::runtime_error("ocifixture: " + path_ + ": refresh group " + g.name + " names " + q.first + "." +
                               q.second + ", which is no materialized view of the description");
  }
  // Both names are in double quotes inside the call, so they keep their case: group G1 of SCOTT
  // gives dbms_refresh.refresh('"SCOTT"."G1"'); as the job's text. An empty interval is the word
  // null here, but a real null in ALL_REFRESH.
  insert("DBA_JOBS", {{"JOB", job}, {"LOG_USER", g.owner}, {"PRIV_USER", g.owner}, {"SCHEMA_USER", g.owner},
                      {"NEXT_DATE", next}, {"NEXT_SEC", std::string("00:00:00")}, {"TOTAL_TIME", 0LL},
                      {"BROKEN", std::string(o.broken ? "Y" : "N")},
                      {"INTERVAL", o.interval.empty() ? std::string("null") : o.interval}, {"FAILURES", 0LL},
                      {"WHAT", "dbms_refresh.refresh('\"" + g.owner + "\".\"" + g.name + "\"');"},
                      {"INSTANCE", 0LL}});
}

/*------------------------------------------------------------------------
** Triggers
*/
void Builder::trigger(const Fixture::Trigger& tr) {
  // Writes one row of ALL_TRIGGERS and the dependency on the base object. The defaults follow from
  // whether that object is a view: INSTEAD OF on a view, BEFORE EACH ROW on a table.
  bool onView = false;
  // Looks only at the views of the description. For a view recorded earlier this stays false, and
  // the trigger's own attributes must say VIEW.
  for (const View& v : fx_.views_) onView = onView || (v.owner == tr.owner && v.name == tr.table);
  Attrs row = {{"OWNER", tr.owner}, {"TRIGGER_NAME", tr.name},
               {"TRIGGER_TYPE", std::string(onView ? "INSTEAD OF" : "BEFORE EACH ROW")},
               {"TRIGGERING_EVENT", std::string("INSERT")}, {"TABLE_OWNER", tr.owner},
               {"BASE_OBJECT_TYPE", std::string(onView ? "VIEW" : "TABLE")}, {"TABLE_NAME", tr.table},
               {"COLUMN_NAME", nullptr}, {"REFERENCING_NAMES", std::string("REFERENCING NEW AS NEW OLD AS OLD")},
               {"WHEN_CLAUSE", nullptr}, {"STATUS", tr.status}, {"ACTION_TYPE", std::string("PL/SQL")},
               {"TRIGGER_BODY", std::string("begin null; end;")}};
  // Merged before the description is composed, so the text below is built from the final type and
  // event and not from the defaults.
  row = merge(row, tr.attrs);
  // Reads a text value from the merged row. A column that is absent, null or not a text gives an
  // empty string.
  auto text = [&](const char* col) {
    for (const auto& a : row)
      if (a.first == col && std::holds_alternative<std::string>(a.second)) return std::get<std::string>(a.second);
    return std::string();
  };
  bool described = false;
  // A DESCRIPTION given by the caller, in any case, is kept as it is, and none is composed.
  for (const auto& a : tr.attrs) described = described || szUp(a.first) == "DESCRIPTION";
  if (!described) {
    // the trigger's own text from its name to its body, as the server keeps it
    std::string type = text("TRIGGER_TYPE");
    // INSTEAD OF does not contain the words EACH ROW but fires for each row all the same, so it is
    // named separately.
    bool eachRow = type.find("EACH ROW") != std::string::npos || type == "INSTEAD OF";
    // Cuts the level off the type, leaving the timing. "BEFORE EACH ROW" becomes "BEFORE" here,
    // and the next line makes "AFTER" of "AFTER STATEMENT". When the words are missing, find()
    // gives npos and substr() keeps the whole text, as for "INSTEAD OF".
    std::string timing = type.substr(0, type.find(" EACH ROW"));
    timing = timing.substr(0, timing.find(" STATEMENT"));
    // For a trigger TR1 with the defaults on table T1 the text has three lines: "TR1", "before
    // insert on T1" and "for each row". Names keep their case, while timing and event are lowered.
    std::string description = tr.name + "\n" + szLower(timing) + " " + szLower(text("TRIGGERING_EVENT")) + " on " +
                              tr.table + "\n" + (eachRow ? "for each row\n" : "");
    row.push_back({"DESCRIPTION", description});
  }
  insert("ALL_TRIGGERS", row);
  // a trigger made by a statement names its base object's kind itself
  onView = onView || text("BASE_OBJECT_TYPE") == "VIEW";
  // The base object is taken to be in the trigger's own schema.
  dependency(tr.owner, tr.name, "TRIGGER", tr.owner, tr.table, onView ? "VIEW" : "TABLE");
}

}  // namespace ocifx
