/*
** The fixture builder's inside (fxBuild.cpp: the database, tables, indexes,
** partitions, views; fxBuildObjects.cpp: clusters, materialized views and
** their logs, refresh groups, triggers): the Builder that turns one Fixture
** description into one database file, and the dictionary attributes of a
** type text. Not part of the builder's interface; used by those two files
** and by the stand-in's DDL (hdDdl.cpp), which records the objects of a
** statement into the session's open database (record()). One Builder
** builds one file, or records into one connection, on one thread.
**
** Conventions of the rows written (the vendor's defaults where a description
** says nothing): tablespace USERS, PCT_FREE 10, INI_TRANS 1, MAX_TRANS 255,
** LOGGING YES, DEGREE/INSTANCES "         1", CACHE "    N", BUFFER_POOL
** DEFAULT; NOT NULL columns also appear as generated check constraints
** SYS_Cnnnnnnn; primary and unique keys own an index of the same name; an
** index expression (and a descending column) owns a hidden virtual column
** SYS_NCnnnnn$; LOB columns get SYS_LOB/SYS_IL segment names. Object ids
** count up from 70001.
*/
#pragma once
#include "ociserver/fxDictionary.h"
#include "ociserver/fxFixture.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ocifx {

std::string szUp(std::string s);
std::string szQuote(const std::string& s);
// base with the columns of over replacing those of the same name (in any
// case) and the others added.
Attrs merge(Attrs base, const Attrs& over);
// A text value, null when empty (the server's ''); the null value.
V vText(const std::string& s);
inline const V kNull = nullptr;

// A type text ("NUMBER(10,2)", "VARCHAR2(30 CHAR)", "OE.T1" ...) as the
// dictionary shows it, and the type SQLite declares for it.
struct TypeInfo {
  std::string dataType;  // DATA_TYPE
  V length = 0LL, precision = nullptr, scale = nullptr;
  V charLength = 0LL, charUsed = nullptr, charset = nullptr, owner = nullptr;
  std::string sqliteType;
  bool lob = false, clob = false;
};
TypeInfo typeInfo(const std::string& type);

class Builder {
 public:
  Builder(const Fixture& fx, const std::string& path) : fx_(fx), path_(path) {}
  // Records into an open database of the builder (the stand-in's DDL):
  // object ids and the numbers of SYS_C names go on from the database's.
  Builder(const Fixture& fx, sqlite3* db);
  void run();
  // Writes the objects of the description into the open database, as
  // run() writes them into a new file; users, settings and the
  // dictionary's own tables are the database's already. The caller owns
  // the transaction.
  void record();
  // The indexes of a table that is already recorded (t holds its columns
  // as the dictionary has them): the rows of ALL_INDEXES, ALL_IND_COLUMNS,
  // expressions, their objects and segments.
  void recordIndexes(const Table& t);
  // Constraints of a table that is already recorded (ALTER TABLE ... ADD).
  void recordConstraints(const Table& t);
  // A table the database holds already (its columns and keys as the
  // dictionary has them), for the objects of the description that name it:
  // the master of a materialized view log.
  void knownTable(Table t) { known_.push_back(std::move(t)); }
  // A materialized view on a prebuilt table the database holds (t is the
  // description's container, with the view's options): the view's rows only.
  void recordMview(const Table& t);
  // The index of a cluster that is already recorded (CREATE INDEX ... ON
  // CLUSTER), on its key columns; attrs are ALL_INDEXES columns.
  void recordClusterIndex(const std::string& owner, const std::string& cluster,
                          const std::vector<std::string>& keyColumns, const std::string& index,
                          const std::string& tablespace, const Attrs& attrs);

 private:
  struct Store {
    DictKind kind = DictKind::kOther;
    std::string table;
    std::set<std::string> present, known;
  };

  const Fixture& fx_;
  std::string path_;
  sqlite3* db_ = nullptr;
  long long nextObj_ = 70001;
  int nextSysC_ = 11000;
  std::map<std::string, std::string> sqliteNames_;  // "OWNER.TABLE" -> SQLite name
  std::map<std::string, Store> stores_;             // dictionary view -> where its rows go
  std::map<std::string, std::string> consNames_;    // "OWNER.TABLE#n" -> name of its n-th constraint
  std::set<std::string> dependencies_;              // rows of ALL_DEPENDENCIES written
  bool recording_ = false;                          // record(): the database holds other objects
  std::vector<Table> known_;                        // tables of the database (knownTable)

  // The name of the key of owner.table with these columns (any key when
  // none are given) in the database, for a foreign key to a table
  // recorded before; empty when there is none.
  std::string szRecordedKey(const std::string& owner, const std::string& table, std::vector<std::string>& cols);
  // The objects of the description, shared by run() and record().
  void objects();

  // Core (fxBuild.cpp)
  [[noreturn]] void fail(const std::string& what);
  void exec(const std::string& sql);
  // Runs one statement with its values bound; returns the rows it changed.
  int iExecBound(const std::string& sql, const std::vector<V>& values);
  void bind(sqlite3_stmt* st, int k, const V& v);
  // A row of a table; for a dictionary view, of its store at the release
  // (a view the release lacks takes no rows, a column it lacks is left out).
  void insert(const std::string& table, const Attrs& row);
  // Whether owner.name is a view, of the description or (recording) of the database.
  bool bIsView(const std::string& owner, const std::string& name) const;
  long long object(const std::string& owner, const std::string& name, const std::string& type,
                   const V& sub = nullptr, const Attrs& extra = {}, const std::string& generated = "N");
  // Fills DBA_EXTENTS from the segments' BLOCKS and EXTENTS (see fxBuild.cpp).
  void extents();
  void segment(const std::string& owner, const std::string& name, const V& part, const std::string& type,
               const std::string& tablespace, long long rows = 0);
  void dependency(const std::string& owner, const std::string& name, const std::string& type,
                  const std::string& refOwner, const std::string& refName, const std::string& refType);
  std::string constraintName(const Table& t, size_t i) const;
  const Table* pTable(const std::string& owner, const std::string& name) const;
  std::string tableTablespace(const Table& t) const;
  void indexRows(const Table& t, const Index& ix, const std::string& tablespace, int& hidden, const Attrs& extra = {});
  std::vector<Partition> resolvedPartitions(const Table& t) const;
  static long long llDefSubpartitions(const Table& t);
  void partitionedIndex(const Table& t, const Index& ix);
  void partitions(const Table& t, const std::string& tablespace);
  void columns(const Table& t, const std::string& tablespace, bool segments);
  void constraints(const Table& t, const std::string& tablespace, int& hidden);
  void sqliteTable(const Table& t, const std::string& sname);
  void table(const Table& t);
  void view(const View& v);
  void scripted(const Scripted& s, long long id);

  // Other objects (fxBuildObjects.cpp)
  void cluster(const Fixture::Cluster& c);
  void clusterMember(const Table& t);
  void clusterIndex(const std::string& owner, const std::string& cluster, const std::vector<std::string>& keyColumns,
                    const std::string& index, const std::string& tablespace, const Attrs& attrs);
  // The key columns of a cluster recorded before (record()).
  std::vector<std::string> vRecordedClusterKeys(const std::string& owner, const std::string& cluster);
  void iot(const Table& t, long long tableId);
  void external(const Table& t);
  void logGroups(const Table& t);
  void mview(const Table& t);
  void mviewLog(const Fixture::MviewLog& l);
  void refreshGroup(const Fixture::RefreshGroup& g, long long number);
  void trigger(const Fixture::Trigger& tr);
};

}  // namespace ocifx
