/*
** The description side of the fixture builder (see fxFixture.h): what the
** Table and Fixture calls record, the values of rows, the canonical bind
** text, alias files and the stand-in's small demo schema. The build itself
** is in fxBuild.cpp and fxBuildObjects.cpp.
*/
#include "ociserver/fxFixture.h"

#include "ociserver/fxBuild.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace ocifx {

// The value is text of fixed width, zero-padded from the year down to the second, so for
// four-digit years text order is also time order. With a time of zero, date(1980, 12, 17) becomes
// "1980-12-17 00:00:00".
V date(int y, int mo, int d, int h, int mi, int s) {
  char buf[40];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return std::string(buf);
}

// The fraction is printed with all nine digits and then cut to fprec, so it is truncated and not
// rounded. With nanos 123456789 and fprec 3, the 29 characters lose 6 and end in ".123". A
// negative fprec counts as 0, and one of 9 or more keeps all the digits. nanos must lie between 0
// and 999999999, because the cut counts on exactly nine digits.
V timestamp(int y, int mo, int d, int h, int mi, int s, long nanos, int fprec) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%09ld", y, mo, d, h, mi, s, nanos);
  std::string t = buf;
  if (fprec < 9) t.resize(t.size() - (9 - (fprec < 0 ? 0 : fprec)));
  if (fprec <= 0) t.pop_back();  // no point without digits
  return t;
}

// The result is an ordinary string value, so bindKey quotes it like other text.
V bfile(const std::string& dir, const std::string& file) { return dir + "/" + file; }

// Builds the text of a partition bound at midnight. The blank before the year is the sign position
// that SYYYY asks for, so it must stay. With a four-digit year the text has 83 characters, which
// leaves room in the buffer.
std::string dateBound(int y, int mo, int d) {
  char buf[100];
  snprintf(buf, sizeof buf, "TO_DATE(' %04d-%02d-%02d 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')",
           y, mo, d);
  return buf;
}

/*------------------------------------------------------------------------
** Description
*/
Table& Table::column(const std::string& name, const std::string& type, bool nullable,
                     const std::string& defaultText) {
  // Columns are kept in the order of the calls. A name is not checked against the columns already
  // there, so a second call with it adds a second column.
  Column c;
  c.name = name;
  c.type = type;
  c.nullable = nullable;
  c.defaultText = defaultText;
  columns_.push_back(c);
  return *this;
}

// The expression travels in defaultText, the same field that holds an ordinary column's default.
// isVirtual is what tells the two apart, so code that reads defaultText has to look at it first.
Table& Table::virtualColumn(const std::string& name, const std::string& type, const std::string& expression) {
  column(name, type, true, expression);
  columns_.back().isVirtual = true;
  return *this;
}

// The name matters beyond the constraint itself: pIndex can later turn a primary or unique key
// into an index of the same name on the same columns.
Table& Table::primaryKey(const std::string& name, std::vector<std::string> cols) {
  Constraint c;
  c.name = name;
  c.type = 'P';
  c.columns = std::move(cols);
  constraints_.push_back(c);
  return *this;
}

Table& Table::unique(const std::string& name, std::vector<std::string> cols) {
  Constraint c;
  c.name = name;
  c.type = 'U';
  c.columns = std::move(cols);
  constraints_.push_back(c);
  return *this;
}

// An empty refOwner means the table's own owner, so FK_DEPTNO on SCOTT.EMP in the demo points to
// SCOTT.DEPT. refTable is therefore a bare name without an owner. The referenced table is not
// looked up here and may be described later.
Table& Table::foreignKey(const std::string& name, std::vector<std::string> cols, const std::string& refTable,
                         std::vector<std::string> refCols, const std::string& deleteRule,
                         const std::string& refOwner) {
  Constraint c;
  c.name = name;
  c.type = 'R';
  c.columns = std::move(cols);
  c.refTable = refTable;
  c.refColumns = std::move(refCols);
  c.deleteRule = deleteRule;
  c.refOwner = refOwner.empty() ? owner_ : refOwner;
  constraints_.push_back(c);
  return *this;
}

// A check constraint carries its condition and leaves its column list empty.
Table& Table::check(const std::string& name, const std::string& condition) {
  Constraint c;
  c.name = name;
  c.type = 'C';
  c.condition = condition;
  constraints_.push_back(c);
  return *this;
}

// Works on what is recorded so far, so it has to come after the call that adds the constraint. A
// name that matches nothing changes nothing.
Table& Table::disable(const std::string& constraint) {
  for (Constraint& c : constraints_)
    if (c.name == constraint) c.enabled = false;
  return *this;
}

// Like disable, this finds the constraint by its exact name and must follow its creation. The
// attributes already held go to merge first and the new ones second.
Table& Table::constraintAttrs(const std::string& constraint, Attrs attrs) {
  for (Constraint& c : constraints_)
    if (c.name == constraint) c.attrs = merge(c.attrs, attrs);
  return *this;
}

// Addresses the constraint by position and not by name, so it must directly follow the call that
// added it; another constraint in between would receive the state instead. The test for an empty
// list is needed because back() has no meaning there.
Table& Table::lastConstraintState(bool enabled, Attrs attrs) {
  if (constraints_.empty()) throw std::runtime_error("ocifixture: " + owner_ + "." + name_ + " has no constraint");
  constraints_.back().enabled = enabled;
  constraints_.back().attrs = merge(constraints_.back().attrs, attrs);
  return *this;
}

// Both attributes are set in either case: a constraint that is not initially deferred gets
// IMMEDIATE explicitly.
Table& Table::deferrable(const std::string& constraint, bool initiallyDeferred) {
  return constraintAttrs(constraint, {{"DEFERRABLE", std::string("DEFERRABLE")},
                                      {"DEFERRED", std::string(initiallyDeferred ? "DEFERRED" : "IMMEDIATE")}});
}

Table& Table::index(const std::string& name, std::vector<std::string> cols, bool unique, Attrs attrs) {
  Index ix;
  ix.name = name;
  ix.unique = unique;
  // A trailing " DESC" marks a descending column and is cut from the name: "HIREDATE DESC" becomes
  // "HIREDATE" with true in descending. The loop edits cols in place and so has to run before the
  // move below. It pushes one flag per column, which keeps descending and columns parallel.
  for (std::string& c : cols) {
    // The size must exceed 5 so that compare starts at a valid position and at least one character
    // of the name remains. The match is exact: upper case, after a blank.
    bool desc = c.size() > 5 && c.compare(c.size() - 5, 5, " DESC") == 0;
    if (desc) c.resize(c.size() - 5);
    ix.descending.push_back(desc);
  }
  ix.columns = std::move(cols);
  ix.attrs = std::move(attrs);
  indexes_.push_back(ix);
  return *this;
}

Table& Table::bitmapIndex(const std::string& name, std::vector<std::string> cols, Attrs attrs) {
  // index() appends the new entry at the end, which is why back() is the right one to mark on the
  // next line. A bitmap index is recorded as not unique.
  index(name, std::move(cols), false, std::move(attrs));
  indexes_.back().kind = "BITMAP";
  return *this;
}

Table& Table::reverseIndex(const std::string& name, std::vector<std::string> cols, bool unique, Attrs attrs) {
  // Same scheme as bitmapIndex, except that the caller chooses whether the index is unique.
  index(name, std::move(cols), unique, std::move(attrs));
  indexes_.back().kind = "NORMAL/REV";
  return *this;
}

// The index of that name; a key's own index becomes an explicit one.
Index* Table::pIndex(const std::string& name) {
  // Explicit indexes are searched first, so an index that was made from a key by an earlier call
  // is found again here and not made twice.
  for (Index& ix : indexes_)
    if (ix.name == name) return &ix;
  // Only primary and unique keys qualify, since foreign keys and checks have no index of their
  // own. If PK_DEPT has no explicit index, the first request for it adds a unique index PK_DEPT on
  // DEPTNO.
  for (const Constraint& c : constraints_) {
    if (c.name != name || (c.type != 'P' && c.type != 'U')) continue;
    // Adding to indexes_ leaves constraints_ alone, so the loop and its reference c stay valid.
    // The columns are copied, and the constraint keeps its own.
    index(name, c.columns, true);
    // The pointer leads into indexes_. Callers use it at once and do not hold it across another
    // call that adds an index.
    return &indexes_.back();
  }
  throw std::runtime_error("ocifixture: " + owner_ + "." + name_ + " has no index " + name);
}

Table& Table::partitionIndex(const std::string& index, const std::string& locality, const std::string& type,
                             std::vector<std::string> keyCols) {
  // May throw when neither an index nor a key has this name, so the index or key must be recorded
  // first. The partitions collected by indexPartition are left untouched, so the two calls can
  // come in either order.
  Index* ix = pIndex(index);
  ix->locality = locality;
  ix->partType = type;
  ix->partKeys = std::move(keyCols);
  return *this;
}

Table& Table::indexPartition(const std::string& index, const std::string& name, const std::string& highValue,
                             const std::string& tablespace) {
  // Naming a key here has the same side effect as in partitionIndex: the key's index becomes an
  // explicit one. Partitions are appended in call order.
  Index* ix = pIndex(index);
  Partition p;
  p.name = name;
  p.highValue = highValue;
  p.tablespace = tablespace;
  ix->partitions.push_back(p);
  return *this;
}

Table& Table::partitionBy(const std::string& type, std::vector<std::string> keyCols) {
  // A later call replaces type and keys as a whole, while the partitions already recorded stay.
  partType_ = type;
  partKeys_ = std::move(keyCols);
  return *this;
}

Table& Table::subpartitionBy(const std::string& type, std::vector<std::string> keyCols) {
  subpartType_ = type;
  subpartKeys_ = std::move(keyCols);
  return *this;
}

Table& Table::partition(const std::string& name, const std::string& highValue,
                        std::vector<Partition> subpartitions, const std::string& tablespace) {
  // Partitions keep the order of the calls. Nothing here sorts them or compares their high values,
  // so range partitions have to be given in ascending order of their bounds.
  Partition p;
  p.name = name;
  p.highValue = highValue;
  p.tablespace = tablespace;
  p.subpartitions = std::move(subpartitions);
  partitions_.push_back(p);
  return *this;
}

Table& Table::subpartitionCount(long long count) {
  subpartCount_ = count;
  return *this;
}

// Template entries go to a list of their own and are not copied into the partitions recorded
// before or after.
Table& Table::subpartitionTemplate(const std::string& name, const std::string& highBound,
                                   const std::string& tablespace) {
  Partition p;
  p.name = name;
  p.highValue = highBound;
  p.tablespace = tablespace;
  template_.push_back(p);
  return *this;
}

Table& Table::interval(const std::string& expression) {
  interval_ = expression;
  return *this;
}

Table& Table::referencePartitioned(const std::string& foreignKey) {
  // A reference-partitioned table takes its partitioning from the parent through the foreign key,
  // so it has no key columns of its own and those of an earlier partitionBy are cleared. The
  // foreign key is kept by name and not checked here.
  partType_ = "REFERENCE";
  partKeys_.clear();
  refConstraint_ = foreignKey;
  return *this;
}

Table& Table::partitionAttrs(const std::string& name, Attrs attrs) {
  // The attributes are filed under the partition's name without looking it up, so the call may
  // precede the partition itself.
  partAttrs_.push_back({name, std::move(attrs)});
  return *this;
}

Table& Table::temporary(bool preserveRows) {
  // These are the dictionary's words for the life of the rows: SYS$SESSION keeps them until the
  // session ends, SYS$TRANSACTION until the commit.
  duration_ = preserveRows ? "SYS$SESSION" : "SYS$TRANSACTION";
  return *this;
}

Table& Table::organizationIndex(IotOptions options) {
  iot_ = true;
  iotOptions_ = std::move(options);
  return *this;
}

Table& Table::cluster(const std::string& cluster, std::vector<std::string> columns) {
  cluster_ = cluster;
  clusterCols_ = std::move(columns);
  return *this;
}

Table& Table::external(ExternalOptions options) {
  external_ = true;
  externalOptions_ = std::move(options);
  return *this;
}

Table& Table::logGroup(const std::string& name, std::vector<std::string> cols, bool always, const std::string& type) {
  logGroups_.push_back({name, type, std::move(cols), always});
  return *this;
}

Table& Table::lobAttrs(const std::string& column, Attrs attrs) {
  // Entries are appended without a lookup, so several calls for one column leave several entries,
  // and the column may be added later.
  lobAttrs_.push_back({column, std::move(attrs)});
  return *this;
}

Table& Table::comment(const std::string& text) {
  comment_ = text;
  return *this;
}

Table& Table::columnComment(const std::string& column, const std::string& text) {
  // In contrast to lobAttrs, the column must already be there; for an unknown name the text goes
  // nowhere.
  for (Column& c : columns_)
    if (c.name == column) c.comment = text;
  return *this;
}

Table& Table::attrs(Attrs a) {
  // The pairs are appended and not merged, so a name given twice stays in the list twice, in call
  // order.
  attrs_.insert(attrs_.end(), a.begin(), a.end());
  return *this;
}

Table& Table::row(Row r) {
  // Values are matched to columns by position, as the demo rows show. Their number is not compared
  // with the columns here.
  rows_.push_back(std::move(r));
  return *this;
}

Table& Table::rows(std::vector<Row> r) {
  for (Row& x : r) rows_.push_back(std::move(x));
  return *this;
}

Fixture& Fixture::release(const std::string& code) {
  release_ = code;
  int major = code.size() == 4 ? atoi(code.substr(0, 2).c_str()) : 19;
  int minor = code.size() == 4 ? atoi(code.substr(2, 2).c_str()) : 0;
  // This replaces a banner set before, so a banner of one's own has to be set after the release.
  return setting("banner", "Stand-in Database Release " + std::to_string(major) + "." + std::to_string(minor) +
                               ".0.0.0 - Production");
}

Fixture& Fixture::user(const std::string& name, const std::string& password, Attrs attrs) {
  users_.push_back({name, password, std::move(attrs)});
  return *this;
}

Table& Fixture::table(const std::string& owner, const std::string& name) {
  // Asking for a table that exists returns it, so a description can be continued in a later call.
  // Owner and name are compared exactly, including case.
  for (Table& t : tables_)
    if (t.owner() == owner && t.name() == name) return t;
  tables_.emplace_back(owner, name);
  return tables_.back();
}

Fixture& Fixture::view(const std::string& owner, const std::string& name, const std::string& text,
                       std::vector<std::pair<std::string, std::string>> columns, const std::string& oracleText) {
  // Two texts are stored for a view. Without a separate oracleText both are the same.
  views_.push_back({owner, name, text, oracleText.empty() ? text : oracleText, std::move(columns)});
  return *this;
}

Table& Fixture::mview(const std::string& owner, const std::string& name, const std::string& query,
                      MviewOptions options) {
  // A materialized view is a Table with a flag, found or created by table(), so its columns and
  // rows are given through the returned reference. If the name is already described, that table
  // becomes the materialized view.
  Table& t = table(owner, name);
  t.mview_ = true;
  t.mviewQuery_ = query;
  t.mviewOptions_ = std::move(options);
  return t;
}

Fixture& Fixture::mviewLog(const std::string& owner, const std::string& master, MviewLogOptions options) {
  mviewLogs_.push_back({owner, master, std::move(options)});
  return *this;
}

Fixture& Fixture::refreshGroup(const std::string& owner, const std::string& name, std::vector<std::string> members,
                               RefreshGroupOptions options) {
  refreshGroups_.push_back({owner, name, std::move(members), std::move(options)});
  return *this;
}

Fixture& Fixture::cluster(const std::string& owner, const std::string& name,
                          std::vector<std::pair<std::string, std::string>> keyColumns, ClusterOptions options) {
  clusters_.push_back({owner, name, std::move(keyColumns), std::move(options)});
  // Besides its own record, the cluster gets an object row. sequence, synonym, dbLink, source,
  // trigger and directory end in the same way.
  return object(owner, name, "CLUSTER");
}

// The upper bound has to be text because 28 digits do not fit in a long long, which holds at most
// 19. The caller's attrs go to merge after these defaults.
Fixture& Fixture::sequence(const std::string& owner, const std::string& name, Attrs attrs) {
  // the server's default bound: 28 nines, kept as text
  Attrs row = {{"SEQUENCE_OWNER", owner}, {"SEQUENCE_NAME", name}, {"MIN_VALUE", 1LL},
               {"MAX_VALUE", std::string(28, '9')}, {"INCREMENT_BY", 1LL},
               {"CYCLE_FLAG", std::string("N")}, {"ORDER_FLAG", std::string("N")},
               {"CACHE_SIZE", 20LL}, {"LAST_NUMBER", 1LL}};
  dictRows_.push_back({"ALL_SEQUENCES", merge(row, attrs)});
  return object(owner, name, "SEQUENCE");
}

Fixture& Fixture::synonym(const std::string& owner, const std::string& name, const std::string& tableOwner,
                          const std::string& tableName, const std::string& dbLink) {
  // An empty dbLink is stored as a null and not as empty text. Both branches are wrapped in V
  // because the conditional needs one common type.
  dictRows_.push_back({"ALL_SYNONYMS",
                       {{"OWNER", owner}, {"SYNONYM_NAME", name}, {"TABLE_OWNER", tableOwner},
                        {"TABLE_NAME", tableName}, {"DB_LINK", dbLink.empty() ? V(nullptr) : V(dbLink)}}});
  return object(owner, name, "SYNONYM");
}

Fixture& Fixture::dbLink(const std::string& owner, const std::string& name, const std::string& username,
                         const std::string& host) {
  // An empty username becomes null, as in synonym. CREATED is a constant, so it does not vary from
  // one run to the next.
  dictRows_.push_back({"ALL_DB_LINKS", {{"OWNER", owner}, {"DB_LINK", name},
                                        {"USERNAME", username.empty() ? V(nullptr) : V(username)},
                                        {"HOST", host}, {"CREATED", date(2020, 1, 1)}}});
  return object(owner, name, "DATABASE LINK");
}

Fixture& Fixture::source(const std::string& owner, const std::string& name, const std::string& type,
                         std::vector<std::string> lines, const std::string& status) {
  // Lines are numbered from 1 in the order given, one row each, and their text is stored
  // unchanged. The status belongs to the object row and not to the lines; with no lines at all the
  // object row is still added.
  long long n = 1;
  for (const std::string& l : lines)
    dictRows_.push_back({"ALL_SOURCE", {{"OWNER", owner}, {"NAME", name}, {"TYPE", type}, {"LINE", n++}, {"TEXT", l}}});
  return object(owner, name, type, {{"STATUS", status}});
}

Fixture& Fixture::trigger(const std::string& owner, const std::string& name, const std::string& table,
                          const std::string& status, Attrs attrs) {
  // The status is kept in the trigger's own record; the object row added next does not carry it.
  triggers_.push_back({owner, name, table, status, std::move(attrs)});
  return object(owner, name, "TRIGGER");
}

Fixture& Fixture::job(const std::string& schema, long long job, const std::string& what, V nextDate,
                      const std::string& interval, bool broken) {
  // a job without interval runs once: the server keeps the word null
  dictRows_.push_back({"DBA_JOBS", {{"JOB", job}, {"LOG_USER", schema}, {"PRIV_USER", schema},
                                    {"SCHEMA_USER", schema}, {"NEXT_DATE", nextDate},
                                    {"NEXT_SEC", std::string("00:00:00")}, {"TOTAL_TIME", 0LL},
                                    {"BROKEN", std::string(broken ? "Y" : "N")},
                                    {"INTERVAL", interval.empty() ? std::string("null") : interval},
                                    {"FAILURES", 0LL}, {"WHAT", what},
                                    {"NLS_ENV", std::string("NLS_LANGUAGE='AMERICAN' NLS_TERRITORY='AMERICA'")},
                                    {"INSTANCE", 0LL}}});
  return *this;
}

Fixture& Fixture::object(const std::string& owner, const std::string& name, const std::string& type, Attrs attrs) {
  // Objects of every type are collected under the one key "#OBJECT", in the same list as the rows
  // of the views. The attrs are appended to the three identifying columns without a merge, so they
  // should not repeat one of these names.
  Attrs row = {{"OWNER", owner}, {"OBJECT_NAME", name}, {"OBJECT_TYPE", type}};
  row.insert(row.end(), attrs.begin(), attrs.end());
  dictRows_.push_back({"#OBJECT", row});
  return *this;
}

Fixture& Fixture::grant(const std::string& owner, const std::string& object, const std::string& grantee,
                        const std::string& privilege, bool grantable) {
  // The owner fills both GRANTOR and TABLE_SCHEMA, so the grant is recorded as made by the owner.
  dictRows_.push_back({"ALL_TAB_PRIVS",
                       {{"GRANTOR", owner}, {"GRANTEE", grantee}, {"TABLE_SCHEMA", owner},
                        {"TABLE_NAME", object}, {"PRIVILEGE", privilege},
                        {"GRANTABLE", std::string(grantable ? "YES" : "NO")}, {"HIERARCHY", std::string("NO")}}});
  return *this;
}

Fixture& Fixture::auditOptions(const std::string& owner, const std::string& object, const std::string& type,
                               Attrs options) {
  Attrs row = {{"OWNER", owner}, {"OBJECT_NAME", object}, {"OBJECT_TYPE", type}};
  // Each option starts as "-/-", which means no auditing on success and none on failure. The
  // caller names only the options that differ.
  for (const char* o : {"ALT", "AUD", "COM", "DEL", "GRA", "IND", "INS", "LOC", "REN", "SEL", "UPD", "REF", "EXE",
                        "CRE", "REA", "WRI", "FBK"})
    row.push_back({o, std::string("-/-")});
  dictRows_.push_back({"DBA_OBJ_AUDIT_OPTS", merge(row, options)});
  return *this;
}

Fixture& Fixture::auditRecord(const std::string& owner, const std::string& object, const std::string& action,
                              V timestamp, Attrs attrs) {
  long long n = 0;
  // Counts the audit rows recorded so far to number the sessions: the first record gets SESSIONID
  // 30001, the third 30003. Rows added through dictRow under the same view name count too.
  for (const auto& d : dictRows_) n += d.first == "DBA_AUDIT_OBJECT";
  Attrs row = {{"OS_USERNAME", std::string("oracle")}, {"USERNAME", owner},
               {"USERHOST", std::string("dbhost")}, {"TERMINAL", std::string("pts/1")},
               {"TIMESTAMP", timestamp}, {"OWNER", owner}, {"OBJ_NAME", object}, {"ACTION_NAME", action},
               {"SESSIONID", 30001 + n}, {"ENTRYID", 1LL}, {"STATEMENTID", 1LL}, {"RETURNCODE", 0LL}};
  dictRows_.push_back({"DBA_AUDIT_OBJECT", merge(row, attrs)});
  return *this;
}

Fixture& Fixture::sysPriv(const std::string& grantee, const std::string& privilege) {
  dictRows_.push_back({"OS$SYS_PRIVS", {{"GRANTEE", grantee}, {"PRIVILEGE", privilege}}});
  return *this;
}

Fixture& Fixture::directory(const std::string& name, const std::string& path) {
  // Directories belong to SYS whoever creates them, so the owner is fixed both here and in the
  // object row.
  dictRows_.push_back({"ALL_DIRECTORIES",
                       {{"OWNER", std::string("SYS")}, {"DIRECTORY_NAME", name}, {"DIRECTORY_PATH", path}}});
  return object("SYS", name, "DIRECTORY");
}

Fixture& Fixture::dependency(const std::string& owner, const std::string& name, const std::string& type,
                             const std::string& refOwner, const std::string& refName, const std::string& refType) {
  // The row reads from the dependent object to the one it refers to. Neither has to be described,
  // and no object row is added for them.
  dictRows_.push_back({"ALL_DEPENDENCIES",
                       {{"OWNER", owner}, {"NAME", name}, {"TYPE", type}, {"REFERENCED_OWNER", refOwner},
                        {"REFERENCED_NAME", refName}, {"REFERENCED_TYPE", refType},
                        {"DEPENDENCY_TYPE", std::string("HARD")}}});
  return *this;
}

Fixture& Fixture::segmentAttrs(const std::string& owner, const std::string& segment, Attrs attrs,
                               const std::string& partition) {
  segmentAttrs_.push_back({owner, segment, partition, std::move(attrs)});
  return *this;
}

Fixture& Fixture::setting(const std::string& name, const std::string& value) {
  // Keeps one entry per name by overwriting the value where it stands; release relies on this for
  // the banner.
  for (auto& s : settings_)
    if (s.first == name) {
      s.second = value;
      return *this;
    }
  settings_.push_back({name, value});
  return *this;
}

Fixture& Fixture::scripted(const std::string& sql, const std::string& binds, std::vector<std::string> columns,
                           std::vector<Row> rows, int ora, long long rowCount) {
  Scripted s;
  s.sql = sql;
  // An empty bind text means that the binds do not matter. bindKey returns the empty text for an
  // empty list, so its result for a statement without binds is recorded in this way too.
  s.anyBinds = binds.empty();
  s.binds = binds;
  s.columns = std::move(columns);
  s.rows = std::move(rows);
  s.ora = ora;
  s.rowCount = rowCount;
  scripted_.push_back(std::move(s));
  return *this;
}

Fixture& Fixture::dictRow(const std::string& table, Attrs attrs) {
  dictRows_.push_back({table, std::move(attrs)});
  return *this;
}

Fixture& Fixture::sql(const std::string& statement) {
  sql_.push_back(statement);
  return *this;
}

// Turns binds into one text that does not depend on their order or on the case of their names. B
// with the value it's and :a with null give :a=NULL;:b='it''s'.
std::string bindKey(const std::vector<std::pair<std::string, V>>& binds) {
  std::vector<std::pair<std::string, std::string>> kv;
  for (const auto& b : binds) {
    std::string name = b.first;
    // Lowers only the ASCII letters, so the result does not depend on the locale.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
    // Names are accepted with or without the colon. The test for empty comes first because name[0]
    // would otherwise look at no character of the name.
    if (name.empty() || name[0] != ':') name = ":" + name;
    std::string v;
    if (std::holds_alternative<std::nullptr_t>(b.second)) v = "NULL";
    else if (auto* i = std::get_if<long long>(&b.second)) v = std::to_string(*i);
    else if (auto* d = std::get_if<double>(&b.second)) {
      char buf[64];
      // to_chars writes the shortest text that reads back as the same double, with a point in
      // every locale. 800.0 becomes 800, the same as the integer 800, but 100000.0 becomes 1e+05
      // and differs from the integer's 100000. No terminating zero is written, so the length comes
      // from r.ptr.
      auto r = std::to_chars(buf, buf + sizeof buf, *d);
      v.assign(buf, r.ptr);
    } else if (auto* s = std::get_if<std::string>(&b.second)) {
      // Empty text counts as NULL, as it does in Oracle, so both give the same key. Other text
      // opens with a quote here.
      v = s->empty() ? "NULL" : "'";
      if (!s->empty()) {
        // Quotes are doubled as in SQL, and line breaks are written as a backslash and a letter so
        // that the key stays on one line.
        for (char c : *s) {
          if (c == '\'') v += "''";
          else if (c == '\n') v += "\\n";
          else if (c == '\r') v += "\\r";
          else v += c;
        }
        v += "'";
      }
    } else if (auto* x = std::get_if<Bytes>(&b.second)) {
      static const char hex[] = "0123456789ABCDEF";
      v = "X'";
      // The bytes are read as unsigned, since a negative char would give an index outside the
      // digits. 0xAF gives hex[10] and hex[15], so AF. Unlike empty text, an empty byte value
      // stays X'' and does not become NULL.
      for (unsigned char c : x->b) {
        v += hex[c >> 4];
        v += hex[c & 15];
      }
      v += "'";
    }
    kv.push_back({name, v});
  }
  // Sorts by name and then by value, so even a name that occurs twice gives a fixed order. This
  // must come after the names are normalised, or case and colons would affect the order.
  std::sort(kv.begin(), kv.end());
  std::string out;
  for (auto& p : kv) out += (out.empty() ? "" : ";") + p.first + "=" + p.second;
  return out;
}

void writeAliasFile(const std::string& path, const std::map<std::string, std::string>& aliases) {
  // An existing file is replaced as a whole. The map yields its names in sorted order, so the same
  // aliases give the same file.
  std::ofstream out(path, std::ios::trunc);
  // A stream that fails to open does not throw by itself, so the state is tested here and again
  // after the writes.
  if (!out) throw std::runtime_error("ocifixture: cannot write the alias file " + path);
  for (const auto& a : aliases) out << a.first << "=" << a.second << "\n";
  if (!out) throw std::runtime_error("ocifixture: cannot write the alias file " + path);
}

Fixture demoFixture() {
  Fixture fx;
  fx.user("SCOTT", "tiger").user("SYSTEM", "manager", {{"SYSDBA", 1LL}});
  // This is the banner that release would build for the empty code; the release itself keeps its
  // initial value.
  fx.setting("banner", "Stand-in Database Release 19.0.0.0.0 - Production");
  fx.sysPriv("SYSTEM", "SELECT ANY TABLE");
  // DEPT comes before EMP, whose foreign key refers to it. The integer values are written with LL
  // to select the long long alternative of V.
  fx.table("SCOTT", "DEPT")
      .column("DEPTNO", "NUMBER(2)", false)
      .column("DNAME", "VARCHAR2(14)")
      .column("LOC", "VARCHAR2(13)")
      .primaryKey("PK_DEPT", {"DEPTNO"})
      .rows({{10LL, "ACCOUNTING", "NEW YORK"},
             {20LL, "RESEARCH", "DALLAS"},
             {30LL, "SALES", "CHICAGO"},
             {40LL, "OPERATIONS", "BOSTON"}});
  // The rows are consistent among themselves: each MGR is the EMPNO of another row or null, and
  // each DEPTNO exists in DEPT, where 40 has no employees. TURNER's commission of 0.0 is a real
  // zero, unlike the nulls around it. Changing a key here means changing the rows that refer to
  // it.
  fx.table("SCOTT", "EMP")
      .column("EMPNO", "NUMBER(4)", false)
      .column("ENAME", "VARCHAR2(10)")
      .column("JOB", "VARCHAR2(9)")
      .column("MGR", "NUMBER(4)")
      .column("HIREDATE", "DATE")
      .column("SAL", "NUMBER(7,2)")
      .column("COMM", "NUMBER(7,2)")
      .column("DEPTNO", "NUMBER(2)")
      .primaryKey("PK_EMP", {"EMPNO"})
      .foreignKey("FK_DEPTNO", {"DEPTNO"}, "DEPT", {"DEPTNO"})
      .rows({{7369LL, "SMITH", "CLERK", 7902LL, date(1980, 12, 17), 800.0, nullptr, 20LL},
             {7499LL, "ALLEN", "SALESMAN", 7698LL, date(1981, 2, 20), 1600.0, 300.0, 30LL},
             {7521LL, "WARD", "SALESMAN", 7698LL, date(1981, 2, 22), 1250.0, 500.0, 30LL},
             {7566LL, "JONES", "MANAGER", 7839LL, date(1981, 4, 2), 2975.0, nullptr, 20LL},
             {7654LL, "MARTIN", "SALESMAN", 7698LL, date(1981, 9, 28), 1250.0, 1400.0, 30LL},
             {7698LL, "BLAKE", "MANAGER", 7839LL, date(1981, 5, 1), 2850.0, nullptr, 30LL},
             {7782LL, "CLARK", "MANAGER", 7839LL, date(1981, 6, 9), 2450.0, nullptr, 10LL},
             {7839LL, "KING", "PRESIDENT", nullptr, date(1981, 11, 17), 5000.0, nullptr, 10LL},
             {7844LL, "TURNER", "SALESMAN", 7698LL, date(1981, 9, 8), 1500.0, 0.0, 30LL},
             {7900LL, "JAMES", "CLERK", 7698LL, date(1981, 12, 3), 950.0, nullptr, 30LL},
             {7902LL, "FORD", "ANALYST", 7566LL, date(1981, 12, 3), 3000.0, nullptr, 20LL},
             {7934LL, "MILLER", "CLERK", 7782LL, date(1982, 1, 23), 1300.0, nullptr, 10LL}});
  // Has neither key nor rows, which gives the demo a table that is empty.
  fx.table("SCOTT", "BONUS")
      .column("ENAME", "VARCHAR2(10)")
      .column("JOB", "VARCHAR2(9)")
      .column("SAL", "NUMBER")
      .column("COMM", "NUMBER");
  // The grades join without a gap for whole numbers, from 700 to 9999, so each salary in EMP falls
  // in exactly one: 800 in grade 1, 3000 in grade 4 and 5000 in grade 5.
  fx.table("SCOTT", "SALGRADE")
      .column("GRADE", "NUMBER")
      .column("LOSAL", "NUMBER")
      .column("HISAL", "NUMBER")
      .rows({{1LL, 700LL, 1200LL}, {2LL, 1201LL, 1400LL}, {3LL, 1401LL, 2000LL}, {4LL, 2001LL, 3000LL},
             {5LL, 3001LL, 9999LL}});
  // Brings the large types CLOB, BLOB and LONG into the demo, once with values and once with nulls
  // in all three. The bytes of IMAGE are built with an explicit length, so their number does not
  // depend on a terminating zero.
  fx.table("SCOTT", "DOCS")
      .column("ID", "NUMBER(10)", false)
      .column("TITLE", "VARCHAR2(100 CHAR)")
      .column("BODY", "CLOB")
      .column("IMAGE", "BLOB")
      .column("NOTES", "LONG")
      .primaryKey("PK_DOCS", {"ID"})
      .rows({{1LL, "first", "The first document.", Bytes{std::string("\x01\x02\x03", 3)}, "long text 1"},
             {2LL, "second", nullptr, nullptr, nullptr}});
  return fx;
}

}  // namespace ocifx
