/*
** The fixture builder of the stand-in client library: one description of a
** schema becomes one SQLite database file in which the user tables and the
** data dictionary (ALL_TABLES, ALL_TAB_COLUMNS, ALL_CONSTRAINTS, ... with
** their USER_ and DBA_ views) agree, plus the stand-in's own tables: users
** and passwords (OS$USERS), settings (OS$SETTINGS: banner, db_charset_id,
** external_user), system privileges (OS$SYS_PRIVS, seen as SESSION_PRIVS)
** and scripted results (OS$SCRIPTED).
**
** A description holds users; tables with their columns (virtual ones too),
** keys, foreign keys, checks, indexes of every kind, partitions and
** subpartitions (templates, intervals, reference partitioning, partitioned
** indexes), LOB and LONG columns, storage, log groups and rows; index-
** organized, temporary, external and clustered tables; clusters, views,
** materialized views and their logs, refresh groups, sequences, synonyms,
** database links, stored code with its dependencies, triggers, jobs,
** grants, audit options and audit records. build() derives every
** dictionary view from it, shaped as the chosen release has it (release()).
**
** Used by the tests of every subsystem and by ocifixture-make. Not thread-
** safe (build a description on one thread); build() may run anywhere. A
** Table& stays valid as long as its Fixture.
**
**   ocifx::Fixture fx;
**   fx.user("SCOTT", "tiger");
**   fx.table("SCOTT", "DEPT")
**       .column("DEPTNO", "NUMBER(2)", false)
**       .column("DNAME", "VARCHAR2(14)")
**       .primaryKey("PK_DEPT", {"DEPTNO"})
**       .row({10, "ACCOUNTING"});
**   fx.build("/tmp/x/db.sqlite");
*/
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ocifx {

struct Bytes {
  std::string b;
};
// A value of a row or a dictionary column: null, integer, real, text, raw.
using V = std::variant<std::nullptr_t, long long, double, std::string, Bytes>;
using Row = std::vector<V>;
using Attrs = std::vector<std::pair<std::string, V>>;

// A DATE value in the stand-in's stored form.
V date(int y, int mo, int d, int h = 0, int mi = 0, int s = 0);
// A TIMESTAMP value with fractional digits (nanos, shown with fprec digits).
V timestamp(int y, int mo, int d, int h, int mi, int s, long nanos, int fprec = 6);
// A BFILE value: directory alias and file name.
V bfile(const std::string& dir, const std::string& file);
// The bound of a range partition on a DATE column as the server shows it in
// HIGH_VALUE: "TO_DATE(' 2019-03-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS',
// 'NLS_CALENDAR=GREGORIAN')".
std::string dateBound(int y, int mo, int d);

struct Column {
  std::string name, type;
  bool nullable = true;
  std::string defaultText;  // DATA_DEFAULT as the dictionary shows it (a virtual column's expression)
  std::string comment;
  bool isVirtual = false;
};

struct Constraint {
  std::string name;  // empty: the server names it SYS_Cnnnnnnn
  char type = 'P';   // P primary, U unique, R foreign, C check
  std::vector<std::string> columns;
  std::string refOwner, refTable;
  std::vector<std::string> refColumns;
  std::string deleteRule = "NO ACTION";
  std::string condition;
  bool enabled = true;
  bool generatedName = false;
  Attrs attrs;  // other ALL_CONSTRAINTS columns
};

// A partition or subpartition; the attrs override the columns of
// ALL_TAB_PARTITIONS / ALL_TAB_SUBPARTITIONS (COMPRESSION, PCT_FREE ...).
// A name beginning with SYS_P or SYS_SUBP is one the server made up.
struct Partition {
  std::string name{}, highValue{}, tablespace = "USERS";
  std::vector<Partition> subpartitions{};
  Attrs attrs{};
};

struct Index {
  std::string name;
  bool unique = false;
  std::vector<std::string> columns;  // a column name, or an expression
  std::vector<bool> descending;
  Attrs attrs;                       // other ALL_INDEXES columns
  std::string kind = "NORMAL";       // NORMAL, BITMAP or NORMAL/REV
  std::string locality;              // LOCAL or GLOBAL when partitioned
  std::string partType;              // a GLOBAL index's partitioning type
  std::vector<std::string> partKeys;
  std::vector<Partition> partitions;  // GLOBAL: its own; LOCAL: changes to the derived ones
};

// An index-organized table: its primary key holds the rows.
struct IotOptions {
  long long pctThreshold = 50;
  std::string including{};  // the INCLUDING column, or none
  bool overflow = false;
  std::string overflowTablespace = "USERS";
};

// An external table: access driver, directories and files.
struct ExternalOptions {
  std::string type = "ORACLE_LOADER";
  std::string directory{};         // the default directory
  std::string accessParameters{};  // as written in the access parameters clause
  std::vector<std::pair<std::string, std::string>> locations{};  // (directory, or "" for the default; file)
  std::string rejectLimit = "0";                               // a number or UNLIMITED; empty: null
};

// A materialized view: ALL_MVIEWS and ALL_SNAPSHOTS of its definition.
struct MviewOptions {
  std::string refreshMethod = "FORCE";  // FAST, COMPLETE, FORCE or NEVER
  std::string refreshMode = "DEMAND";   // DEMAND or COMMIT
  std::string buildMode = "IMMEDIATE";  // IMMEDIATE, DEFERRED or PREBUILT
  std::string kind = "PRIMARY KEY";     // PRIMARY KEY, ROWID or COMPLEX
  bool updatable = false, rewrite = false, useNoIndex = false;
  std::vector<std::string> masters{};  // the objects of its query: "NAME" (same owner) or "OWNER.NAME"
  Attrs attrs{};                       // other ALL_MVIEWS columns
};

// A materialized view log on a master table.
struct MviewLogOptions {
  bool rowid = false, primaryKey = true, objectId = false, sequence = false, newValues = false;
  std::vector<std::string> filterColumns{};
  std::string tablespace = "USERS";
  Attrs attrs{};  // other ALL_TABLES columns of the log table
};

struct ClusterOptions {
  std::string type = "INDEX";  // INDEX or HASH
  std::string index{};           // an index cluster's cluster index
  long long hashKeys = 0;
  std::string hashExpression{};  // HASH IS expression, or none
  bool singleTable = false;
  long long size = 0;  // KEY_SIZE, 0 for none
  std::string tablespace = "USERS";
  Attrs attrs{};  // other ALL_CLUSTERS columns
};

struct RefreshGroupOptions {
  long long job = 0;  // the job that refreshes it (0: the next free number)
  V nextDate = nullptr;
  std::string interval{};  // empty: none
  bool broken = false, implicitDestroy = false;
  std::string rollbackSegment{};
};

class Table {
 public:
  Table(std::string owner, std::string name) : owner_(std::move(owner)), name_(std::move(name)) {}
  Table& column(const std::string& name, const std::string& type, bool nullable = true,
                const std::string& defaultText = "");
  // A virtual column computed by expression (shown as its DATA_DEFAULT).
  Table& virtualColumn(const std::string& name, const std::string& type, const std::string& expression);
  // Keys and checks; an empty name is one the server makes up (SYS_C...).
  Table& primaryKey(const std::string& name, std::vector<std::string> cols);
  Table& unique(const std::string& name, std::vector<std::string> cols);
  // A foreign key to the primary (or unique) key of refTable (same owner
  // unless refOwner is given).
  Table& foreignKey(const std::string& name, std::vector<std::string> cols, const std::string& refTable,
                    std::vector<std::string> refCols, const std::string& deleteRule = "NO ACTION",
                    const std::string& refOwner = "");
  Table& check(const std::string& name, const std::string& condition);
  // The constraint named is disabled (dictionary status DISABLED, not enforced).
  Table& disable(const std::string& constraint);
  Table& deferrable(const std::string& constraint, bool initiallyDeferred = false);
  Table& constraintAttrs(const std::string& constraint, Attrs attrs);
  // The state of the constraint declared last (also one without a name):
  // enabled or not, and other ALL_CONSTRAINTS columns (DEFERRABLE ...).
  Table& lastConstraintState(bool enabled, Attrs attrs);
  // Indexes: columns or expressions, "COL DESC" for a descending column.
  Table& index(const std::string& name, std::vector<std::string> cols, bool unique = false,
               Attrs attrs = {});
  Table& bitmapIndex(const std::string& name, std::vector<std::string> cols, Attrs attrs = {});
  Table& reverseIndex(const std::string& name, std::vector<std::string> cols, bool unique = false,
                      Attrs attrs = {});
  // A partitioned index: LOCAL (its partitions follow the table's) or GLOBAL
  // with a type, key columns and partitions of its own (indexPartition).
  Table& partitionIndex(const std::string& index, const std::string& locality, const std::string& type = "",
                        std::vector<std::string> keyCols = {});
  // A partition of a GLOBAL index; for a LOCAL one, the tablespace of the
  // partition of that name (a partition moved elsewhere).
  Table& indexPartition(const std::string& index, const std::string& name, const std::string& highValue,
                        const std::string& tablespace = "USERS");
  // Partitioning: RANGE, LIST, HASH or REFERENCE (referencePartitioned).
  Table& partitionBy(const std::string& type, std::vector<std::string> keyCols);
  Table& subpartitionBy(const std::string& type, std::vector<std::string> keyCols);
  Table& partition(const std::string& name, const std::string& highValue,
                   std::vector<Partition> subpartitions = {}, const std::string& tablespace = "USERS");
  // An entry of the subpartition template: partitions without subpartitions
  // of their own get <partition>_<name> for each entry.
  Table& subpartitionTemplate(const std::string& name, const std::string& highBound,
                              const std::string& tablespace = "");
  // The number of hash subpartitions a partition takes by default
  // (DEF_SUBPARTITION_COUNT; without it, the template's entries or 1).
  Table& subpartitionCount(long long count);
  // Interval partitioning: the INTERVAL expression, e.g. NUMTOYMINTERVAL(1,'MONTH').
  Table& interval(const std::string& expression);
  // Partitioned by the foreign key named: the partitions are the parent's.
  Table& referencePartitioned(const std::string& foreignKey);
  // Overrides of the columns of one partition or subpartition (template-made ones too).
  Table& partitionAttrs(const std::string& name, Attrs attrs);
  // A global temporary table (ON COMMIT DELETE ROWS unless preserveRows).
  Table& temporary(bool preserveRows = false);
  Table& organizationIndex(IotOptions options = {});
  // A table of a cluster: its columns that map to the cluster's key columns, in order.
  Table& cluster(const std::string& cluster, std::vector<std::string> columns);
  Table& external(ExternalOptions options);
  // A supplemental log group: USER LOG GROUP with columns, or a system one
  // (ALL COLUMN LOGGING, PRIMARY KEY LOGGING ...); an empty name is the server's.
  // A column given as "COL NO LOG" is held without being logged.
  Table& logGroup(const std::string& name, std::vector<std::string> cols, bool always = true,
                  const std::string& type = "USER LOG GROUP");
  // Overrides of the ALL_LOBS columns of a LOB column (CHUNK, CACHE, IN_ROW ...).
  Table& lobAttrs(const std::string& column, Attrs attrs);
  Table& comment(const std::string& text);
  Table& columnComment(const std::string& column, const std::string& text);
  // Overrides of ALL_TABLES columns (PCT_FREE, TABLESPACE_NAME, ROW_MOVEMENT ...).
  Table& attrs(Attrs a);
  // A row: one value per column (nullptr for null; an empty text is null
  // too, except in a CLOB column, where it is an empty LOB).
  Table& row(Row r);
  Table& rows(std::vector<Row> r);

  const std::string& owner() const { return owner_; }
  const std::string& name() const { return name_; }

  // The constraints described so far (their referenced columns filled in).
  const std::vector<Constraint>& constraints() const { return constraints_; }

 private:
  friend class Builder;
  friend class Fixture;
  Index* pIndex(const std::string& name);
  std::string owner_, name_, comment_;
  std::vector<Column> columns_;
  std::vector<Constraint> constraints_;
  std::vector<Index> indexes_;
  std::string partType_, subpartType_, interval_, refConstraint_;
  std::vector<std::string> partKeys_, subpartKeys_;
  std::vector<Partition> partitions_, template_;
  long long subpartCount_ = 0;  // 0: the template's entries, at least 1
  std::vector<std::pair<std::string, Attrs>> partAttrs_, lobAttrs_;
  std::string duration_;  // temporary: SYS$TRANSACTION or SYS$SESSION
  bool iot_ = false;
  IotOptions iotOptions_;
  std::string cluster_;
  std::vector<std::string> clusterCols_;
  bool external_ = false;
  ExternalOptions externalOptions_;
  struct LogGroup {
    std::string name, type;
    std::vector<std::string> cols;
    bool always;
  };
  std::vector<LogGroup> logGroups_;
  bool mview_ = false;
  std::string mviewQuery_;
  MviewOptions mviewOptions_;
  Attrs attrs_;
  std::vector<Row> rows_;
};

struct View {
  std::string owner, name, text, oracleText;
  std::vector<std::pair<std::string, std::string>> columns;  // name, type
};

struct Scripted {
  std::string sql, binds;
  bool anyBinds = true;
  std::vector<std::string> columns;  // "NAME TYPE"
  std::vector<Row> rows;
  int ora = 0;
  long long rowCount = 0;
};

class Fixture {
 public:
  // The release the database plays (see fxDictionary.h: "0801", "0900",
  // "0902", "1001", "1101" ...): its views and columns, and a banner of
  // that release. Without it, the newest, with every view and column.
  Fixture& release(const std::string& code);
  // A user with a password; attrs are OS$USERS columns (ACCOUNT_STATUS
  // 'LOCKED'/'EXPIRED', SYSDBA 1, SYSOPER 1, DEFAULT_TABLESPACE).
  Fixture& user(const std::string& name, const std::string& password, Attrs attrs = {});
  Table& table(const std::string& owner, const std::string& name);
  // A view: text in SQLite's dialect (the view SQLite runs; {OWNER.NAME}
  // in it stands for that table), oracleText as ALL_VIEWS shows it (default:
  // text); columns with Oracle types, or taken from SQLite when empty.
  Fixture& view(const std::string& owner, const std::string& name, const std::string& text,
                std::vector<std::pair<std::string, std::string>> columns = {},
                const std::string& oracleText = "");
  // A materialized view over query (its text in ALL_MVIEWS); the returned
  // table is its container, to be given columns, keys and rows. With build
  // mode PREBUILT the container is the table of that name.
  Table& mview(const std::string& owner, const std::string& name, const std::string& query,
               MviewOptions options = {});
  // A materialized view log on master (its table MLOG$_<master>).
  Fixture& mviewLog(const std::string& owner, const std::string& master, MviewLogOptions options = {});
  // A refresh group of materialized views ("NAME" or "OWNER.NAME"), with its job.
  Fixture& refreshGroup(const std::string& owner, const std::string& name, std::vector<std::string> members,
                        RefreshGroupOptions options = {});
  // A cluster with its key columns (name, type); its tables name it (Table::cluster).
  Fixture& cluster(const std::string& owner, const std::string& name,
                   std::vector<std::pair<std::string, std::string>> keyColumns, ClusterOptions options = {});
  // Sequence attrs override ALL_SEQUENCES columns; numbers of 28 digits are
  // given as text and kept so.
  Fixture& sequence(const std::string& owner, const std::string& name, Attrs attrs = {});
  Fixture& synonym(const std::string& owner, const std::string& name, const std::string& tableOwner,
                   const std::string& tableName, const std::string& dbLink = "");
  // A database link; an empty username connects as the current user.
  Fixture& dbLink(const std::string& owner, const std::string& name, const std::string& username,
                  const std::string& host);
  // Stored code (PACKAGE, PACKAGE BODY, PROCEDURE, FUNCTION, TYPE, TYPE BODY
  // ...): ALL_OBJECTS and ALL_SOURCE.
  Fixture& source(const std::string& owner, const std::string& name, const std::string& type,
                  std::vector<std::string> lines, const std::string& status = "VALID");
  // A trigger on a table or view: attrs override ALL_TRIGGERS columns
  // (TRIGGER_TYPE, TRIGGERING_EVENT, WHEN_CLAUSE, TRIGGER_BODY, DESCRIPTION
  // ...). A view's trigger is INSTEAD OF; the description follows the type,
  // event and table unless given.
  Fixture& trigger(const std::string& owner, const std::string& name, const std::string& table,
                   const std::string& status = "ENABLED", Attrs attrs = {});
  // A job of the job queue; an empty interval runs it once ('null').
  Fixture& job(const std::string& schema, long long job, const std::string& what, V nextDate,
               const std::string& interval = "", bool broken = false);
  // Any other object of ALL_OBJECTS.
  Fixture& object(const std::string& owner, const std::string& name, const std::string& type,
                  Attrs attrs = {});
  Fixture& grant(const std::string& owner, const std::string& object, const std::string& grantee,
                 const std::string& privilege, bool grantable = false);
  // Object audit options: attrs set DBA_OBJ_AUDIT_OPTS columns ("SEL",
  // "A/S" ...); the others stay "-/-".
  Fixture& auditOptions(const std::string& owner, const std::string& object, const std::string& type,
                        Attrs options);
  // A record of the audit trail (DBA_AUDIT_OBJECT); attrs override its columns.
  Fixture& auditRecord(const std::string& owner, const std::string& object, const std::string& action,
                       V timestamp, Attrs attrs = {});
  Fixture& sysPriv(const std::string& grantee, const std::string& privilege);
  Fixture& directory(const std::string& name, const std::string& path);
  Fixture& dependency(const std::string& owner, const std::string& name, const std::string& type,
                      const std::string& refOwner, const std::string& refName, const std::string& refType);
  // Storage of a segment (DBA_SEGMENTS columns: BYTES, INITIAL_EXTENT ...),
  // of a table, index, LOB or cluster, or one partition of it.
  Fixture& segmentAttrs(const std::string& owner, const std::string& segment, Attrs attrs,
                        const std::string& partition = "");
  // A setting (a second one of the same name replaces the first).
  Fixture& setting(const std::string& name, const std::string& value);
  // A scripted result: the statement (any layout; it is normalised as the
  // stand-in normalises), the binds it answers ("" any; else the canonical
  // text of bindKey), its columns as "NAME TYPE" and rows; or an ORA error
  // to raise; or, for a statement without columns, its row count.
  Fixture& scripted(const std::string& sql, const std::string& binds, std::vector<std::string> columns,
                    std::vector<Row> rows = {}, int ora = 0, long long rowCount = 0);
  // A row of any dictionary table, by column name.
  Fixture& dictRow(const std::string& table, Attrs attrs);
  // Raw SQLite statements run last (extra tables, changes of dictionary rows).
  Fixture& sql(const std::string& statement);

  // Writes the database file (replaced when it exists); throws
  // std::runtime_error naming the file and SQLite's message on failure.
  void build(const std::string& path) const;

 private:
  friend class Builder;
  struct User {
    std::string name, password;
    Attrs attrs;
  };
  struct Trigger {
    std::string owner, name, table, status;
    Attrs attrs;
  };
  struct Cluster {
    std::string owner, name;
    std::vector<std::pair<std::string, std::string>> keyColumns;
    ClusterOptions options;
  };
  struct MviewLog {
    std::string owner, master;
    MviewLogOptions options;
  };
  struct RefreshGroup {
    std::string owner, name;
    std::vector<std::string> members;
    RefreshGroupOptions options;
  };
  struct SegmentAttrs {
    std::string owner, segment, partition;
    Attrs attrs;
  };
  std::string release_;
  std::vector<User> users_;
  std::deque<Table> tables_;
  std::vector<View> views_;
  std::vector<Trigger> triggers_;
  std::vector<Cluster> clusters_;
  std::vector<MviewLog> mviewLogs_;
  std::vector<RefreshGroup> refreshGroups_;
  std::vector<SegmentAttrs> segmentAttrs_;
  std::vector<std::pair<std::string, Attrs>> dictRows_;  // (table, row)
  std::vector<Scripted> scripted_;
  std::vector<std::pair<std::string, std::string>> settings_;
  std::vector<std::string> sql_;
};

// The canonical bind text the stand-in matches scripted results on:
// ":a=1;:b='x'" in name order (names lower case with ':').
std::string bindKey(const std::vector<std::pair<std::string, V>>& binds);

// Writes an alias file (alias=path per line) for OCISERVER_ALIASES.
void writeAliasFile(const std::string& path, const std::map<std::string, std::string>& aliases);

// The small schema the stand-in's tests start from: users SCOTT/tiger and
// SYSTEM/manager, SCOTT's DEPT, EMP, SALGRADE, BONUS and a table with LOB and
// LONG columns.
Fixture demoFixture();

// The demo database of ocifixture-make and scripts/demo (fxDemo.cpp): the
// same users, SCOTT's order-entry schema of fourteen tables (keys, indexes,
// a partitioned table, LOB and LONG columns), views, sequences, a package, a
// trigger, grants and some thousands of rows, the objects of the work-table
// functions (fxWorkTab.h), and user OE/oe with a schema that holds every
// kind of object the schema extractor writes (fxDemo.cpp).
Fixture demoDatabase();

}  // namespace ocifx
