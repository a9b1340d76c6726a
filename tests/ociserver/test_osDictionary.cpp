// The dictionary the fixture builder derives, seen through the interface
// as the schema extractor reads it: every view it selects answers the
// columns it selects at each release that has them (and a release that
// lacks a view or column refuses it as the server would), for a schema
// holding every kind of object; LONG columns describe as LONG; numbers of
// 28 digits keep their digits; the rows of one object agree across views.
#include "ociClient.h"
#include "ociserver/fxOrderEntry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {
using namespace ocitest;
using Rows = std::vector<std::vector<std::string>>;

// The releases a database can play; "" is the newest.
const char* const kReleases[] = {"0801", "0900", "0902", "1001", "1101", ""};

// Releases are strings of four digits, so comparing them as text orders them as numbers would:
// "1001" >= "0902" holds because '1' sorts after '0'. That needs the leading zero; "902" would
// sort after "1001". A since that is not itself in kReleases works too: with "1000", release
// "0902" is too old and "1001" is the first to qualify.
bool bAtLeast(const std::string& release, const std::string& since) {
  // The two empty cases come before the comparison because an empty string sorts before every
  // digit: without the first test the newest release would count as older than "0801". An empty
  // since means the view or column is there at every release.
  return release.empty() || since.empty() || release >= since;
}

// The external type the describe gives column pos of a query.
ub2 iDescribedType(Conn& c, const std::string& sql, ub4 pos) {
  // Only a describe is wanted, so the caller passes plain SQL without binds and no define is made
  // for the statement.
  OCIStmt* st = c.prepare(sql);
  // With OCI_DESCRIBE_ONLY and zero iterations the server parses the select and fills in its
  // column list but runs nothing, so an empty view describes as well as a full one. A failure is
  // reported with EXPECT and not ASSERT because the fatal macros of gtest return without a value,
  // which a function returning ub2 cannot do.
  EXPECT_EQ(c.o().OCIStmtExecute(c.svc, st, c.err, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY), OCI_SUCCESS)
      << sql << "\n" << errText(c.err);
  void* p = nullptr;
  // Positions count from 1. One past the end of the select list, or a statement whose execute
  // failed above, ends up here instead of reading an unset descriptor below.
  if (c.o().OCIParamGet(st, OCI_HTYPE_STMT, c.err, &p, pos) != OCI_SUCCESS) {
    ADD_FAILURE() << sql << ": no column " << pos;
    // 0 equals neither SQLT_LNG nor SQLT_NUM, so the caller's own comparison fails as well and
    // names the query again.
    return 0;
  }
  // OCI writes this attribute through a pointer as two bytes, so the variable has to be exactly a
  // ub2; a wider one would be filled only in part. It starts at 0 so that a failed read yields the
  // same no-type value as above.
  ub2 type = 0;
  c.o().OCIAttrGet(p, OCI_DTYPE_PARAM, &type, nullptr, OCI_ATTR_DATA_TYPE, c.err);
  return type;
}

// One database per release, built once: users SCOTT and OE, OE holding the
// order-entry schema.
Db& db(const std::string& release) {
  // The map lives until the program ends, so a returned reference stays good across tests, and
  // every test of one release sees the same database. Building is the costly part; the sharing
  // means that a test which writes has to undo its changes, as the release 0801 test does with its
  // rollback.
  static std::map<std::string, std::unique_ptr<Db>> dbs;
  // A reference into the map, so that the assignment below fills the entry itself. The first call
  // for a release creates the entry as a null pointer. Should building throw, it stays null and
  // the next call tries again.
  auto& slot = dbs[release];
  if (!slot) {
    ocifx::Fixture fx = ocifx::demoFixture();
    // The tests log on with this name and password, so that the USER_ views show the rows of OE
    // and queries on them need no owner.
    fx.user("OE", "oe");
    ocifx::addOrderEntrySchema(fx, "OE");
    // For the newest release nothing is set, which leaves the fixture at its default.
    if (!release.empty()) fx.release(release);
    // Each release gets a name of its own, DICT0801 or DICTNEW for example, so the databases can
    // exist side by side in one process. Tests reach them through alias().
    slot = std::make_unique<Db>(fx, "DICT" + (release.empty() ? std::string("NEW") : release));
  }
  return *slot;
}

// A view and the columns the extractor selects from it, from the release
// on that has them; rows: whether the order-entry schema fills it.
struct ViewCase {
  // The view name is put into the query unquoted, as are the columns and the condition.
  const char* view;
  // Plain column names separated by commas. szSelect cuts the text at every comma, so an
  // expression with a comma inside, such as nvl(a, b), would be torn apart. The list must not be
  // empty either, as the query would then select nothing.
  const char* columns;
  // The condition is written after "where" without any check, so it can't be empty: a view with
  // nothing to filter on says "1 = 1". Views without an owner column narrow the rows by another
  // one, as user_segments does with segment_type.
  const char* where;
  // The first release that has all the columns of this row; "" stands for every release. Below it
  // the query has to fail.
  const char* since;
  // When false, an empty result is accepted and only the query itself is tried. session_privs is
  // the one row that uses this.
  bool rows;
};

// A view is listed once for each release that brought it new columns. all_tab_partitions has three
// rows: the columns every release has, compression from 0902 and compress_for from 1101. Keep
// columns of different releases in separate rows: one unknown column makes the whole select fail,
// so in a mixed row the failure at an old release would not show which of them was refused, and a
// column offered too early would go unnoticed.
const ViewCase kViews[] = {
    // indexes and their storage
    {"dba_indexes",
     "table_owner, table_name, index_name, uniqueness, index_type, pct_threshold, include_column, pct_free, "
     "ini_trans, max_trans, logging, pct_increase, freelists, freelist_groups, buffer_pool, tablespace_name, "
     "degree, instances, partitioned",
     "owner = 'OE'", "", true},
    {"user_indexes",
     "table_owner, table_name, index_name, uniqueness, index_type, pct_threshold, include_column, pct_free, "
     "ini_trans, max_trans, logging, pct_increase, freelists, freelist_groups, buffer_pool, tablespace_name, "
     "degree, instances, partitioned",
     "table_owner = 'OE'", "", true},
    {"all_indexes", "owner, index_name, index_type", "owner = 'OE'", "", true},
    {"all_part_indexes",
     "owner, index_name, table_name, partitioning_type, subpartitioning_type, partition_count, "
     "def_subpartition_count, partitioning_key_count, subpartitioning_key_count, locality, alignment, "
     "def_tablespace_name, def_pct_free, def_ini_trans, def_max_trans, def_logging, def_initial_extent, "
     "def_next_extent, def_min_extents, def_max_extents, def_pct_increase, def_freelists, def_freelist_groups, "
     "def_buffer_pool",
     "owner = 'OE'", "", true},
    {"all_part_indexes", "interval", "owner = 'OE'", "1101", true},
    {"dba_segments",
     "owner, segment_name, partition_name, segment_type, tablespace_name, bytes, initial_extent, next_extent, "
     "min_extents, max_extents, pct_increase, freelists, freelist_groups, buffer_pool",
     "owner = 'OE'", "", true},
    {"user_segments",
     "segment_name, partition_name, segment_type, tablespace_name, bytes, initial_extent, next_extent, "
     "min_extents, max_extents, pct_increase, freelists, freelist_groups, buffer_pool",
     "segment_type = 'TABLE'", "", true},
    // columns, defaults, keys
    {"all_tab_columns",
     "owner, table_name, column_id, column_name, data_type, data_length, data_precision, data_scale, nullable, "
     "data_default",
     "owner = 'OE'", "", true},
    {"all_tab_columns", "char_length, char_used", "owner = 'OE'", "0900", true},
    {"all_tab_cols",
     "owner, table_name, column_id, column_name, data_type, data_length, char_length, char_used, data_precision, "
     "data_scale, nullable, virtual_column, hidden_column",
     "owner = 'OE'", "1001", true},
    {"all_cons_columns", "owner, table_name, constraint_name, column_name, position", "owner = 'OE'", "", true},
    {"all_constraints",
     "owner, constraint_name, constraint_type, table_name, search_condition, r_owner, r_constraint_name, "
     "delete_rule, status, deferrable, deferred, validated, generated",
     "owner = 'OE'", "", true},
    {"all_constraints", "index_owner, index_name", "owner = 'OE'", "0900", true},
    {"all_ind_expressions", "index_owner, table_name, index_name, column_position, column_expression",
     "index_owner = 'OE'", "", true},
    {"all_ind_columns", "index_owner, table_owner, table_name, index_name, column_position, column_name, descend",
     "index_owner = 'OE'", "", true},
    // partitions
    {"all_part_key_columns", "owner, name, object_type, column_name, column_position", "owner = 'OE'", "", true},
    {"all_subpart_key_columns", "owner, name, object_type, column_name, column_position", "owner = 'OE'", "", true},
    {"all_tab_partitions",
     "table_owner, table_name, composite, partition_name, subpartition_count, high_value_length, "
     "partition_position, tablespace_name, high_value",
     "table_owner = 'OE'", "", true},
    {"all_tab_partitions", "compression", "table_owner = 'OE'", "0902", true},
    {"all_tab_partitions", "compress_for", "table_owner = 'OE'", "1101", true},
    {"all_tab_subpartitions",
     "table_owner, table_name, partition_name, subpartition_name, subpartition_position, tablespace_name, "
     "global_stats",
     "table_owner = 'OE'", "", true},
    {"all_tab_subpartitions", "high_value, compression", "table_owner = 'OE'", "0902", true},
    {"all_tab_subpartitions", "compress_for", "table_owner = 'OE'", "1101", true},
    {"all_subpartition_templates",
     "user_name, table_name, subpartition_name, subpartition_position, tablespace_name, high_bound",
     "user_name = 'OE'", "0902", true},
    {"all_ind_partitions",
     "index_owner, index_name, composite, partition_name, subpartition_count, high_value_length, "
     "partition_position, tablespace_name, high_value",
     "index_owner = 'OE'", "", true},
    {"all_ind_subpartitions",
     "index_owner, index_name, partition_name, subpartition_name, subpartition_position, tablespace_name, "
     "global_stats",
     "index_owner = 'OE'", "", true},
    {"all_ind_subpartitions", "high_value", "index_owner = 'OE'", "0902", true},
    {"all_part_tables",
     "owner, table_name, partitioning_type, subpartitioning_type, partition_count, def_subpartition_count, "
     "partitioning_key_count, subpartitioning_key_count, def_tablespace_name, def_pct_free, def_pct_used, "
     "def_ini_trans, def_max_trans, def_logging, def_initial_extent, def_next_extent, def_min_extents, "
     "def_max_extents, def_pct_increase, def_freelists, def_freelist_groups, def_buffer_pool",
     "owner = 'OE'", "", true},
    {"all_part_tables", "def_compression", "owner = 'OE'", "0902", true},
    {"all_part_tables", "def_compress_for, ref_ptn_constraint_name, interval", "owner = 'OE'", "1101", true},
    {"all_objects", "owner, object_name, subobject_name, object_type, generated, status, temporary", "owner = 'OE'",
     "", true},
    {"user_objects", "object_name, object_type", "object_type = 'TABLE'", "", true},
    // tables and their kinds
    {"all_tables",
     "owner, table_name, partitioned, cluster_name, iot_name, pct_free, pct_used, ini_trans, max_trans, logging, "
     "pct_increase, freelists, freelist_groups, buffer_pool, degree, instances, cache, iot_type, tablespace_name, "
     "row_movement, temporary, duration",
     "owner = 'OE'", "", true},
    {"all_tables", "compression", "owner = 'OE'", "0902", true},
    {"all_tables", "dropped", "owner = 'OE'", "1001", true},
    {"all_tables", "read_only", "owner = 'OE'", "1101", true},
    {"all_indexes", "dropped", "owner = 'OE'", "1001", true},
    {"all_indexes", "visibility", "owner = 'OE'", "1101", true},
    {"all_tables", "compress_for", "owner = 'OE'", "1101", true},
    {"all_mviews",
     "owner, mview_name, container_name, updatable, rewrite_enabled, refresh_mode, refresh_method, build_mode, "
     "query",
     "owner = 'OE'", "", true},
    {"all_mviews", "use_no_index", "owner = 'OE'", "0900", true},
    // grants and audit
    {"dba_tab_privs", "owner, table_name, privilege, grantee, grantable", "owner = 'OE'", "", true},
    {"all_tab_privs", "grantor, table_schema, table_name, privilege, grantee, grantable", "table_schema = 'OE'", "",
     true},
    {"dba_obj_audit_opts",
     "owner, object_name, object_type, alt, aud, com, del, gra, ind, ins, loc, ren, sel, upd, ref, exe, cre, rea, "
     "wri",
     "owner = 'OE'", "", true},
    {"dba_obj_audit_opts", "fbk", "owner = 'OE'", "1001", true},
    {"user_obj_audit_opts",
     "object_name, object_type, alt, aud, com, del, gra, ind, ins, loc, ren, sel, upd, ref, exe, cre, rea, wri",
     "object_type = 'TABLE'", "", true},
    {"dba_audit_object",
     "owner, action_name, new_name, obj_name, timestamp, sessionid, entryid, returncode, username, priv_used, "
     "os_username, userhost, terminal",
     "owner = 'OE'", "", true},
    {"user_audit_object",
     "action_name, new_name, obj_name, timestamp, sessionid, entryid, returncode, username, priv_used, "
     "os_username, userhost, terminal",
     "sessionid > 0", "", true},
    // links, code, clusters, triggers, sequences, comments, LOBs
    {"dba_db_links", "owner, db_link, username, host", "owner = 'OE'", "", true},
    {"user_db_links", "db_link, username, host", "db_link like 'LNK%'", "", true},
    {"all_source", "owner, name, type, line, text", "owner = 'OE'", "", true},
    {"dba_dependencies",
     "owner, name, type, referenced_owner, referenced_name, referenced_type, referenced_link_name, "
     "dependency_type",
     "owner = 'OE'", "", true},
    {"user_dependencies", "name, type, referenced_owner, referenced_name, referenced_type, referenced_link_name",
     "type = 'TABLE'", "", true},
    {"all_cluster_hash_expressions", "owner, cluster_name, hash_expression", "owner = 'OE'", "", true},
    {"all_clusters",
     "owner, cluster_name, pct_free, pct_used, key_size, ini_trans, max_trans, cluster_type, function, hashkeys, "
     "degree, instances, cache, pct_increase, freelists, freelist_groups, buffer_pool, tablespace_name",
     "owner = 'OE'", "", true},
    {"all_clusters", "single_table", "owner = 'OE'", "0900", true},
    {"dba_clu_columns", "owner, cluster_name, clu_column_name, table_name, tab_column_name", "owner = 'OE'", "",
     true},
    {"user_clu_columns", "cluster_name, clu_column_name, table_name, tab_column_name", "table_name = 'EMP'", "",
     true},
    {"all_triggers",
     "owner, table_owner, base_object_type, table_name, trigger_name, description, trigger_body, status, "
     "when_clause",
     "owner = 'OE'", "", true},
    {"all_sequences",
     "sequence_owner, sequence_name, min_value, max_value, increment_by, cycle_flag, order_flag, cache_size, "
     "last_number",
     "sequence_owner = 'OE'", "", true},
    {"all_tab_comments", "owner, table_name, comments", "owner = 'OE'", "", true},
    {"all_col_comments", "owner, table_name, column_name, comments", "owner = 'OE'", "", true},
    {"all_lobs", "owner, table_name, column_name, segment_name, index_name, chunk, pctversion, cache, logging, in_row",
     "owner = 'OE'", "", true},
    {"all_lobs", "tablespace_name", "owner = 'OE'", "1000", true},
    // materialized views, logs, refresh groups
    {"dba_mview_log_filter_cols", "owner, name, column_name", "owner = 'OE'", "", true},
    {"all_snapshot_logs", "log_owner, master, log_table, rowids, primary_key, filter_columns", "log_owner = 'OE'", "",
     true},
    {"all_snapshot_logs", "object_id, sequence, include_new_values", "log_owner = 'OE'", "0902", true},
    {"all_snapshots", "owner, name, refresh_method", "owner = 'OE'", "", true},
    {"all_mview_detail_relations", "owner, mview_name, detailobj_owner, detailobj_name", "owner = 'OE'", "0900",
     true},
    {"all_refresh_children", "owner, name, rname, rowner", "rowner = 'OE'", "", true},
    {"all_refresh", "rowner, rname, refgroup, implicit_destroy, rollback_seg, next_date, interval, broken, job",
     "rowner = 'OE'", "", true},
    {"dba_refresh", "rowner, rname, job", "rowner = 'OE'", "", true},
    {"user_refresh", "rowner, rname, job", "rowner = 'OE'", "", true},
    // external tables, log groups, views, synonyms, jobs
    {"all_external_locations", "owner, table_name, location, directory_owner, directory_name", "owner = 'OE'",
     "0900", true},
    {"all_external_tables",
     "owner, table_name, type_owner, type_name, default_directory_owner, default_directory_name, reject_limit, "
     "access_type, access_parameters",
     "owner = 'OE'", "0900", true},
    {"all_log_groups", "owner, log_group_name, table_name, always", "owner = 'OE'", "0902", true},
    {"all_log_groups", "log_group_type, generated", "owner = 'OE'", "1001", true},
    {"all_log_group_columns", "owner, log_group_name, table_name, column_name, position", "owner = 'OE'", "0902",
     true},
    {"all_log_group_columns", "logging_property", "owner = 'OE'", "1001", true},
    {"all_views", "owner, view_name, text", "owner = 'OE'", "", true},
    {"all_synonyms", "owner, synonym_name, table_owner, table_name, db_link", "owner = 'OE'", "", true},
    {"dba_jobs", "job, next_date, broken, interval, what, schema_user", "schema_user = 'OE'", "", true},
    {"user_jobs", "job, next_date, broken, interval, what, schema_user", "schema_user = 'OE'", "", true},
    {"global_name", "global_name", "1 = 1", "", true},
    {"session_privs", "privilege", "1 = 1", "", false},
};

// Builds the query of one row. "owner, index_name, index_type" on all_indexes with "owner = 'OE'"
// becomes "select t.owner, t.index_name, t.index_type from all_indexes t where owner = 'OE'". Both
// the success and the refusal branch of the test run this same text.
std::string szSelect(const ViewCase& v) {
  // every column qualified: some names (deferrable ...) are words of SQL
  std::string cols, list = v.columns;
  // pos is the start of the column being cut out; it moves to just behind each comma.
  size_t pos = 0;
  while (pos < list.size()) {
    size_t comma = list.find(',', pos);
    // The last column has no comma after it, so the rest of the text is taken. Otherwise the
    // length is the distance to the comma: in "owner, name" the first piece starts at 0 and has 5
    // characters.
    std::string c = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // The lists are written with a blank after each comma. It has to go before the prefix is
    // added, or the column would come out as "t. name".
    c.erase(0, c.find_first_not_of(' '));
    // The separator goes in front of every column but the first, so no trailing comma has to be
    // removed: cols grows from "t.owner" to "t.owner, t.name".
    cols += (cols.empty() ? "t." : ", t.") + c;
    // Stepping on from npos + 1 would wrap round to 0 and start the list again without end, so the
    // loop has to stop at the last column.
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // The condition is left unqualified; with a single view in the query its names can only be that
  // view's columns.
  return "select " + cols + " from " + v.view + " t where " + v.where;
}

// Runs each of its tests once per release. gtest makes a new object for every test, so each gets a
// fresh connection, while the database behind it is the shared one from db().
class Releases : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to use a
    // connection that was not made.
    ASSERT_EQ(c.connect(db(GetParam()).alias(), "oe", "oe"), OCI_SUCCESS) << errText(c.err);
  }
  Conn c;
};

// Checks both sides of each since value. The interval column of all_part_indexes, listed from
// 1101, has to return rows at 1101 and at the newest release and has to be refused at 0801 to
// 1001. A view that offers a column too early fails here just as one that lacks it.
TEST_P(Releases, EveryViewAnswersItsColumnsFromItsRelease) {
  std::string release = GetParam();
  for (const ViewCase& v : kViews) {
    std::string sql = szSelect(v);
    // Adds the query to any failure reported in this pass of the loop, including those whose own
    // message doesn't name it. All checks in the loop are non-fatal, so one run lists every view
    // that is wrong.
    SCOPED_TRACE(sql);
    if (bAtLeast(release, v.since)) {
      Rows rows = c.query(sql);
      // The filter picks out objects of the order-entry schema, so an object kind dropped from
      // that schema shows up here as a view without rows.
      if (v.rows) {
        EXPECT_FALSE(rows.empty()) << "no rows";
      }
    } else {
      // a view or column the release lacks: the server's errors
      EXPECT_EQ(c.exec(sql), OCI_ERROR);
      // The code is read straight after the failing call, while the error handle still holds that
      // error. ORA-00904 reports an unknown column and ORA-00942 an unknown table or view; the
      // table doesn't say which of the two a release lacks, so either is accepted. Another code,
      // such as a syntax error, means that the query failed for the wrong reason.
      int code = errCode(c.err);
      EXPECT_TRUE(code == 904 || code == 942) << errText(c.err);
    }
  }
}

TEST_P(Releases, TheBannerNamesTheRelease) {
  std::string release = GetParam();
  // OCI writes the version as text ending in a zero byte, cut to the size passed below, so the
  // buffer can be turned into a string directly.
  OraText banner[512];
  // The handle and the handle type belong together: c.srv is the server handle, hence
  // OCI_HTYPE_SERVER. The assertion is fatal because the buffer holds nothing usable after a
  // failure.
  ASSERT_EQ(c.o().OCIServerVersion(c.srv, c.err, banner, sizeof banner, OCI_HTYPE_SERVER), OCI_SUCCESS);
  std::string text = (const char*)banner;
  // The first two digits are the major release and the last two the minor one. std::stoi reads
  // them as decimal and so drops the leading zeros: "0801" gives 8 and 1, hence "Release 8.1.",
  // and "1001" gives "Release 10.1.". The closing dot makes the minor number match as a whole, so
  // 1 doesn't also match 10. The newest release has no digits to split and is spelled out.
  std::string expect = release.empty() ? "Release 19.0" : "Release " + std::to_string(std::stoi(release.substr(0, 2))) +
                                                            "." + std::to_string(std::stoi(release.substr(2))) + ".";
  // Only this part of the banner is fixed; product name, further version digits and options around
  // it may vary.
  EXPECT_NE(text.find(expect), std::string::npos) << text;
}

// LONG columns describe as LONG at every release that has them, so that the
// program fetches them piecewise.
TEST_P(Releases, LongColumnsDescribeAsLong) {
  // One LONG column, with since used as in ViewCase.
  struct LongCase {
    const char* view;
    const char* column;
    const char* since;
  };
  // Holds some columns that kViews doesn't select, such as query of all_snapshots, and some views
  // missing there, user_views and dba_tab_columns. A LONG column added to the dictionary needs its
  // own row here, because the other tests compare values and would not notice a wrong type.
  const LongCase kLongs[] = {
      {"all_tab_columns", "data_default", ""},        {"all_constraints", "search_condition", ""},
      {"all_ind_expressions", "column_expression", ""}, {"all_tab_partitions", "high_value", ""},
      {"all_tab_subpartitions", "high_value", "0902"}, {"all_ind_partitions", "high_value", ""},
      {"all_ind_subpartitions", "high_value", "0902"}, {"all_subpartition_templates", "high_bound", "0902"},
      {"all_cluster_hash_expressions", "hash_expression", ""}, {"all_triggers", "trigger_body", ""},
      {"all_mviews", "query", ""},                    {"all_snapshots", "query", ""},
      {"all_external_tables", "access_parameters", "0900"}, {"all_views", "text", ""},
      {"user_views", "text", ""},                     {"dba_tab_columns", "data_default", ""},
  };
  std::string release = GetParam();
  for (const LongCase& l : kLongs) {
    // An older release is passed over without a check, since describing would only fail. That it
    // refuses these columns is covered by the rows of kViews with the same since.
    if (!bAtLeast(release, l.since)) continue;
    // No condition is needed, as the describe reads no rows.
    std::string sql = std::string("select ") + l.column + " from " + l.view;
    // The query selects one column, hence position 1. A describe that failed returns 0 and fails
    // this comparison too.
    EXPECT_EQ(iDescribedType(c, sql, 1), SQLT_LNG) << sql;
  }
}

// Six releases and three parameterised tests give 18 test runs. A release added to kReleases is
// picked up here by itself.
INSTANTIATE_TEST_SUITE_P(Dictionary, Releases, ::testing::ValuesIn(kReleases),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           // The release becomes part of the test's name, which gtest requires to
                           // be non-empty and made of letters, digits and underscores. The empty
                           // string of the newest release therefore needs a word in its place.
                           return std::string(*i.param ? i.param : "Newest");
                         });

// The fixture for tests with exact rows. They run against the newest release only, so their
// queries may use any column without asking for its release.
class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(c.connect(db("").alias(), "oe", "oe"), OCI_SUCCESS) << errText(c.err); }
  Conn c;
};

// Numbers of 28 digits stay as the server prints them; the describe still
// says NUMBER.
TEST_F(Dictionary, SequenceBoundsKeepTheirDigits) {
  // A double keeps about 16 significant digits and a 64-bit integer at most 19, so a bound that
  // went through either type on its way would come back rounded or cut off. The text comparison
  // notices a single changed digit. Ordering by name puts SEQ_DESC first.
  EXPECT_EQ(c.query("select sequence_name, min_value, max_value, increment_by, last_number from user_sequences "
                    "where sequence_name in ('SEQ_ORDERS', 'SEQ_DESC') order by 1"),
            (Rows{{"SEQ_DESC", "-999999999999999999999999999", "-1", "-1", "-21"},
                  {"SEQ_ORDERS", "1", "9999999999999999999999999999", "1", "1005"}}));
  // Position 1 is max_value with its long values, position 2 is increment_by with short ones; both
  // have to describe alike, whatever way their values are kept.
  for (ub4 i = 1; i <= 2; i++)
    EXPECT_EQ(iDescribedType(c, "select max_value, increment_by from all_sequences", i), SQLT_NUM) << "column " << i;
  // comparisons still see numbers
  EXPECT_EQ(c.scalar("select count(*) from user_sequences where increment_by < 0"), "1");
}

// What the builder derives, as hand-computed rows: each case one object
// kind seen through the views that must agree on it.
TEST_F(Dictionary, DerivedRowsOfEachObjectKind) {
  // The queries lean on one connection to OE and most go through USER_ views. Joins between views
  // are deliberate: a row appears only if both sides name the object in the same way. The overflow
  // case even builds the expected table name from the object id found in user_objects, so no id is
  // written down here.
  struct Case {
    // Shown with a failure, so it should name the rule and not the view.
    const char* what;
    // Rows are compared in order, so a query that returns more than one row needs an order by that
    // settles the order completely. nvl(..., '-') makes a NULL visible in the expected rows.
    const char* sql;
    // Every value is text, numbers too, just as the query helper returns them; "5368709120" bytes
    // for CUSTOMERS is more than 32 bits hold and has to arrive whole.
    Rows expect;
  };
  // Some numbers hang together across cases. ORDER_ITEMS has a template of 3 entries, so PI_2024H1
  // gets 3 subpartitions, while PI_MAX brings its own 2; that makes the 5 index subpartitions of
  // IX_ITEMS_PROD. CUSTOMERS shows 13 columns, so the hidden ones behind its indexes are numbered
  // from SYS_NC00014$. NAME holds 60 characters at 4 bytes each, hence a length of 240.
  // ORDER_NOTES is partitioned by reference and repeats the 7 partitions of ORDERS with no key
  // column of its own. Changing the order-entry schema means recomputing such rows together.
  const Case kCases[] = {
      {"a template makes <partition>_<entry> subpartitions; an own list stays",
       "select partition_name, subpartition_name, subpartition_position, high_value, tablespace_name from "
       "user_tab_subpartitions where table_name = 'ORDER_ITEMS' order by 1, 3",
       {{"PI_2024H1", "PI_2024H1_SP_OPEN", "1", "'O'", "USERS"},
        {"PI_2024H1", "PI_2024H1_SP_SHIPPED", "2", "'S', 'D'", "OE_DATA2"},
        {"PI_2024H1", "PI_2024H1_SP_OTHER", "3", "DEFAULT", "USERS"},
        {"PI_MAX", "PI_MAX_OPEN", "1", "'O'", "USERS"},
        {"PI_MAX", "PI_MAX_REST", "2", "DEFAULT", "USERS"}}},
      {"the template itself",
       "select subpartition_name, high_bound, nvl(tablespace_name, '-') from user_subpartition_templates order by "
       "subpartition_position",
       {{"SP_OPEN", "'O'", "-"}, {"SP_SHIPPED", "'S', 'D'", "OE_DATA2"}, {"SP_OTHER", "DEFAULT", "-"}}},
      {"partitioning of every kind",
       "select table_name, partitioning_type, subpartitioning_type, partition_count, def_subpartition_count, "
       "partitioning_key_count, nvl(interval, '-'), nvl(ref_ptn_constraint_name, '-') from user_part_tables order "
       "by 1",
       {{"ORDERS", "RANGE", "NONE", "7", "0", "1", "-", "-"},
        {"ORDER_EVENTS", "HASH", "NONE", "2", "0", "1", "-", "-"},
        {"ORDER_ITEMS", "RANGE", "LIST", "2", "3", "1", "-", "-"},
        {"ORDER_LOG", "RANGE", "NONE", "1048575", "0", "1", "NUMTOYMINTERVAL(1,'MONTH')", "-"},
        {"ORDER_NOTES", "REFERENCE", "NONE", "7", "0", "0", "-", "FK_NOTES_ORDER"},
        {"REGION_CODES", "LIST", "NONE", "3", "0", "1", "-", "-"},
        {"SHIPMENTS", "RANGE", "NONE", "2", "0", "2", "-", "-"}}},
      {"bounds in the server's text, compression of one partition",
       "select partition_name, high_value, tablespace_name, compression, nvl(compress_for, '-') from "
       "user_tab_partitions where table_name in ('ORDERS', 'SHIPMENTS', 'REGION_CODES') and partition_position in "
       "(1, 2) order by table_name, partition_position",
       {{"P2024_01", "TO_DATE(' 2024-02-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')",
         "OE_ARCH", "DISABLED", "-"},
        {"P2024_02", "TO_DATE(' 2024-03-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', 'NLS_CALENDAR=GREGORIAN')", "USERS",
         "ENABLED", "BASIC"},
        {"P_NULL_A", "NULL, 'A'", "USERS", "DISABLED", "-"},
        {"P_EU", "'DE', 'FR'", "USERS", "DISABLED", "-"},
        {"P2024_H1", "2024, 7", "USERS", "DISABLED", "-"},
        {"PMAX", "MAXVALUE, MAXVALUE", "USERS", "DISABLED", "-"}}},
      {"reference partitions are the parent's, without bounds",
       "select count(*), count(high_value), min(partition_name), max(partition_name) from user_tab_partitions where "
       "table_name = 'ORDER_NOTES'",
       {{"7", "0", "P2024_01", "PMAX"}}},
      {"names the server made are generated objects",
       "select object_name, subobject_name, object_type from user_objects where generated = 'Y' and object_type "
       "like '%PARTITION' order by 2",
       {{"ORDER_EVENTS", "SYS_P1041", "TABLE PARTITION"},
        {"ORDER_EVENTS", "SYS_P1042", "TABLE PARTITION"},
        {"ORDER_LOG", "SYS_P1043", "TABLE PARTITION"}}},
      {"a local index follows the table's partitions; one is moved",
       "select partition_name, tablespace_name from user_ind_partitions where index_name = 'IX_ORDERS_ORDERED' and "
       "partition_position <= 3 order by partition_position",
       {{"P2024_01", "OE_ARCH"}, {"P2024_02", "USERS"}, {"P2024_03", "OE_IDX"}}},
      {"partitioned indexes",
       "select index_name, locality, alignment, partitioning_type, subpartitioning_type, partition_count from "
       "user_part_indexes order by 1",
       {{"IX_ITEMS_PROD", "LOCAL", "NON_PREFIXED", "RANGE", "LIST", "2"},
        {"IX_ORDERS_CUST", "GLOBAL", "PREFIXED", "RANGE", "NONE", "2"},
        {"IX_ORDERS_ORDERED", "LOCAL", "PREFIXED", "RANGE", "NONE", "7"}}},
      {"a local index on a composite table has the subpartitions",
       "select count(*) from user_ind_subpartitions where index_name = 'IX_ITEMS_PROD'",
       {{"5"}}},
      {"index kinds",
       "select index_name, index_type, uniqueness, generated from user_indexes where table_name in ('CUSTOMERS', "
       "'EMP', 'COUNTRIES', 'EMP_DEPT_CLU') order by 1",
       {{"BX_CUSTOMERS_STATUS", "BITMAP", "NONUNIQUE", "N"},
        {"EMP_DEPT_CLU_IX", "CLUSTER", "NONUNIQUE", "N"},
        {"IX_CUSTOMERS_CREATED", "FUNCTION-BASED NORMAL", "NONUNIQUE", "N"},
        {"IX_CUSTOMERS_NORM", "FUNCTION-BASED NORMAL", "NONUNIQUE", "N"},
        {"IX_CUSTOMERS_UPPER_NAME", "FUNCTION-BASED NORMAL", "NONUNIQUE", "N"},
        {"PK_COUNTRIES", "IOT - TOP", "UNIQUE", "N"},
        {"PK_CUSTOMERS", "NORMAL", "UNIQUE", "N"},
        {"PK_EMP", "NORMAL", "UNIQUE", "N"},
        {"SYS_C0011000", "NORMAL", "UNIQUE", "Y"},
        {"UX_EMP_EMAIL", "NORMAL/REV", "UNIQUE", "N"}}},
      {"an expression and a descending column live in hidden columns",
       "select ic.index_name, ic.column_position, ic.column_name, ic.descend, nvl(ie.column_expression, '-') from "
       "user_ind_columns ic left join user_ind_expressions ie on ie.index_name = ic.index_name and "
       "ie.column_position = ic.column_position where ic.index_name in ('IX_CUSTOMERS_UPPER_NAME', "
       "'IX_CUSTOMERS_CREATED') order by 1, 2",
       {{"IX_CUSTOMERS_CREATED", "1", "SYS_NC00015$", "DESC", "\"CREATED\""},
        {"IX_CUSTOMERS_CREATED", "2", "CUST_ID", "ASC", "-"},
        {"IX_CUSTOMERS_UPPER_NAME", "1", "SYS_NC00014$", "ASC", "UPPER(\"NAME\")"}}},
      {"hidden columns: in ALL_TAB_COLS only",
       "select column_name, hidden_column, virtual_column, nvl(to_char(column_id), '-') from user_tab_cols where "
       "table_name = 'CUSTOMERS' and (hidden_column = 'YES' or virtual_column = 'YES') order by internal_column_id",
       {{"NAME_UPPER", "NO", "YES", "13"},
        {"SYS_NC00014$", "YES", "YES", "-"},
        {"SYS_NC00015$", "YES", "YES", "-"},
        {"SYS_NC00016$", "YES", "YES", "-"}}},
      {"the visible columns",
       "select count(*), max(column_id) from user_tab_columns where table_name = 'CUSTOMERS'",
       {{"13", "13"}}},
      {"data types as the dictionary shows them",
       "select column_name, data_type, data_length, nvl(to_char(data_precision), '-'), nvl(to_char(data_scale), "
       "'-'), nvl(char_used, '-'), char_length from user_tab_columns where table_name = 'CUSTOMERS' and column_id "
       "<= 7 order by column_id",
       {{"CUST_ID", "NUMBER", "22", "10", "0", "-", "0"},
        {"NAME", "VARCHAR2", "240", "-", "-", "C", "60"},
        {"LEVEL_NO", "NUMBER", "22", "-", "0", "-", "0"},
        {"CREDIT_LIMIT", "NUMBER", "22", "10", "2", "-", "0"},
        {"SCORE", "NUMBER", "22", "-", "-", "-", "0"},
        {"DISCOUNT", "NUMBER", "22", "-", "2", "-", "0"},
        {"RATING", "FLOAT", "22", "126", "-", "-", "0"}}},
      {"a key named by the server, a deferrable key, a disabled key",
       "select table_name, constraint_type, generated, deferrable, deferred, status, validated, nvl(delete_rule, "
       "'-') from user_constraints where constraint_name in ('SYS_C0011000', 'FK_ITEMS_ORDER', 'UK_EMP_ENAME', "
       "'FK_EMP_MGR') order by 1, 2",
       {{"CUSTOMERS", "U", "GENERATED NAME", "NOT DEFERRABLE", "IMMEDIATE", "ENABLED", "VALIDATED", "-"},
        {"EMP", "R", "USER NAME", "NOT DEFERRABLE", "IMMEDIATE", "ENABLED", "VALIDATED", "SET NULL"},
        {"EMP", "U", "USER NAME", "NOT DEFERRABLE", "IMMEDIATE", "DISABLED", "NOT VALIDATED", "-"},
        {"ORDER_ITEMS", "R", "USER NAME", "DEFERRABLE", "DEFERRED", "ENABLED", "VALIDATED", "CASCADE"}}},
      {"special tables: IOT and its overflow, temporary, external, clustered",
       "select table_name, nvl(tablespace_name, '-'), nvl(iot_type, '-'), nvl(iot_name, '-'), temporary, "
       "nvl(duration, '-'), nvl(cluster_name, '-') from user_tables where table_name in ('COUNTRIES', 'CART_TMP', "
       "'EXT_RATES', 'EMP', 'PRODUCTS') order by 1",
       {{"CART_TMP", "-", "-", "-", "Y", "SYS$SESSION", "-"},
        {"COUNTRIES", "-", "IOT", "-", "N", "-", "-"},
        {"EMP", "USERS", "-", "-", "N", "-", "EMP_DEPT_CLU"},
        {"EXT_RATES", "-", "-", "-", "N", "-", "-"},
        {"PRODUCTS", "USERS", "-", "-", "N", "-", "PRODUCT_CLU"}}},
      {"the overflow segment is a table named after the IOT's object id",
       "select t.tablespace_name, t.iot_type, t.iot_name from user_tables t join user_objects o on o.object_name = "
       "t.iot_name and o.object_type = 'TABLE' where t.table_name = 'SYS_IOT_OVER_' || o.object_id",
       {{"OE_DATA2", "IOT_OVERFLOW", "COUNTRIES"}}},
      {"the IOT's key holds its threshold and including column",
       "select pct_threshold, include_column from user_indexes where index_name = 'PK_COUNTRIES'",
       {{"20", "2"}}},
      {"tables without a segment of their own",
       "select t.table_name from user_tables t where not exists (select 1 from user_segments s where "
       "s.segment_name = t.table_name) and t.partitioned = 'NO' order by 1",
       {{"CART_TMP"}, {"COUNTRIES"}, {"DEPT"}, {"EMP"}, {"EXT_RATES"}, {"PRODUCTS"}}},
      {"storage given to a segment",
       "select segment_name, bytes, initial_extent, nvl(to_char(next_extent), '-'), max_extents, "
       "nvl(to_char(freelists), '-') from user_segments where segment_name in ('CUSTOMERS', 'A') order by 1",
       {{"A", "65536", "65536", "-", "505", "2"}, {"CUSTOMERS", "5368709120", "67108864", "1048576", "2147483645", "-"}}},
      {"LOB storage",
       "select column_name, chunk, cache, in_row, tablespace_name from user_lobs where table_name = 'CUSTOMERS'",
       {{"PROFILE_TEXT", "16384", "YES", "NO", "OE_DATA2"}}},
      {"clusters and their columns",
       "select c.cluster_name, c.cluster_type, nvl(c.function, '-'), c.hashkeys, ltrim(c.single_table), "
       "nvl(h.hash_expression, '-') from user_clusters c left join user_cluster_hash_expressions h on "
       "h.cluster_name = c.cluster_name order by 1",
       {{"EMP_DEPT_CLU", "INDEX", "-", "0", "N", "-"}, {"PRODUCT_CLU", "HASH", "HASH EXPRESSION", "1000", "Y", "PROD_ID"}}},
      {"a cluster's key column is described like a table's",
       "select table_name, column_name, data_type from user_tab_columns where table_name like '%_CLU' order by 1",
       {{"EMP_DEPT_CLU", "DEPTNO", "NUMBER"}, {"PRODUCT_CLU", "PROD_ID", "NUMBER"}}},
      {"the clustered tables' columns",
       "select cluster_name, table_name, tab_column_name from user_clu_columns order by 1, 2",
       {{"EMP_DEPT_CLU", "DEPT", "DEPTNO"}, {"EMP_DEPT_CLU", "EMP", "DEPTNO"}, {"PRODUCT_CLU", "PRODUCTS", "PROD_ID"}}},
      {"an external table and its two files",
       "select t.type_name, t.default_directory_name, t.reject_limit, l.location, l.directory_name from "
       "user_external_tables t join user_external_locations l on l.table_name = t.table_name order by 4",
       {{"ORACLE_LOADER", "OE_DATA", "UNLIMITED", "rates1.csv", "OE_DATA"},
        {"ORACLE_LOADER", "OE_DATA", "UNLIMITED", "rates2.csv", "OE_ARCHIVE"}}},
      {"log groups, a user one and one the server named",
       "select g.log_group_type, g.always, g.generated, count(c.column_name) from user_log_groups g left join "
       "user_log_group_columns c on c.log_group_name = g.log_group_name group by g.log_group_type, g.always, "
       "g.generated order by 1",
       {{"PRIMARY KEY LOGGING", "ALWAYS", "GENERATED NAME", "0"}, {"USER LOG GROUP", "ALWAYS", "USER NAME", "2"}}},
      {"triggers: a WHEN clause, a disabled one, an INSTEAD OF one",
       "select trigger_name, trigger_type, triggering_event, base_object_type, status, nvl(when_clause, '-'), "
       "description from user_triggers order by 1",
       {{"EMP_AUDIT", "AFTER STATEMENT", "DELETE", "TABLE", "DISABLED", "-", "EMP_AUDIT\nafter delete on EMP\n"},
        {"EMP_BIU", "BEFORE EACH ROW", "INSERT OR UPDATE", "TABLE", "ENABLED", "new.sal > 0",
         "EMP_BIU\nbefore insert or update on EMP\nfor each row\n"},
        {"V_EMP_DEPT_IOI", "INSTEAD OF", "INSERT", "VIEW", "ENABLED", "-",
         "V_EMP_DEPT_IOI\ninstead of insert on V_EMP_DEPT\nfor each row\n"}}},
      {"materialized views and their containers",
       "select m.mview_name, m.build_mode, m.refresh_method, s.refresh_method, nvl(to_char(s.refresh_group), '-'), "
       "(select count(*) from user_objects o where o.object_name = m.mview_name) from user_mviews m join "
       "user_snapshots s on s.name = m.mview_name order by 1",
       {{"MV_ACTIVE", "IMMEDIATE", "COMPLETE", "COMPLEX", "-", "2"},
        {"MV_CUST_TOTALS", "IMMEDIATE", "COMPLETE", "COMPLEX", "1", "2"},
        {"MV_DEPT_COPY", "PREBUILT", "COMPLETE", "PRIMARY KEY", "-", "2"},
        {"MV_EMP_ROWID", "IMMEDIATE", "FAST", "ROWID", "2", "2"},
        {"MV_ORDER_TOTALS", "IMMEDIATE", "FAST", "PRIMARY KEY", "1", "2"}}},
      {"an MV over an MV and one over a view",
       "select mview_name, detailobj_name, detailobj_type from user_mview_detail_relations where mview_name in "
       "('MV_CUST_TOTALS', 'MV_ACTIVE') order by 1",
       {{"MV_ACTIVE", "V_ACTIVE_CUSTOMERS", "VIEW"}, {"MV_CUST_TOTALS", "MV_ORDER_TOTALS", "TABLE"}}},
      {"a ROWID MV's hidden rowid column and its index",
       "select i.index_name, c.column_name, t.hidden_column from user_indexes i join user_ind_columns c on "
       "c.index_name = i.index_name join user_tab_cols t on t.table_name = i.table_name and t.column_name = "
       "c.column_name where i.table_name = 'MV_EMP_ROWID'",
       {{"I_SNAP$_MV_EMP_ROWID", "M_ROW$$", "YES"}}},
      {"materialized view logs and their filter columns",
       "select l.master, l.log_table, l.rowids, l.primary_key, l.filter_columns, l.sequence, l.include_new_values, "
       "(select count(*) from user_tables t where t.table_name = l.log_table) from user_snapshot_logs l order by 1",
       {{"EMP", "MLOG$_EMP", "YES", "NO", "NO", "YES", "NO", "1"},
        {"ORDERS", "MLOG$_ORDERS", "NO", "YES", "YES", "NO", "YES", "1"}}},
      {"the log's filter columns", "select name, column_name from user_mview_log_filter_cols order by 2",
       {{"ORDERS", "CUST_ID"}, {"ORDERS", "STATUS"}}},
      {"refresh groups, their members and their jobs",
       "select r.rname, count(c.name), nvl(r.interval, '-'), j.interval, j.what from user_refresh r join "
       "all_refresh_children c on c.rname = r.rname join user_jobs j on j.job = r.job group by r.rname, r.interval, "
       "j.interval, j.what order by 1",
       {{"RG_MANUAL", "1", "-", "null", "dbms_refresh.refresh('\"OE\".\"RG_MANUAL\"');"},
        {"RG_ORDERS", "2", "SYSDATE + 1", "SYSDATE + 1", "dbms_refresh.refresh('\"OE\".\"RG_ORDERS\"');"}}},
      {"jobs of their own: quotes, no interval, broken",
       "select job, broken, interval, what from user_jobs j where not exists (select 1 from user_refresh r where "
       "r.job = j.job) order by 1",
       {{"42", "N", "TRUNC(SYSDATE) + 1 + 3/24", "PKG_ORDERS.purge('C');"},
        {"43", "N", "null", "PKG_ORDERS.recalc;"},
        {"44", "Y", "ADD_MONTHS(SYSDATE, 1)",
         "insert into order_log (log_id, logged, text) values (0, sysdate, 'it''s done');"}}},
      {"database links", "select db_link, nvl(username, '-'), host from user_db_links order by 1",
       {{"LNK_CURRENT", "CURRENT_USER", "remote_db"},
        {"LNK_QUOTE", "-", "o'brien.world"},
        {"LNK_SCOTT", "SCOTT",
         "(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=orcl)))"}}},
      {"synonyms: local, another owner's, over a link",
       "select synonym_name, table_owner, table_name, nvl(db_link, '-') from user_synonyms order by 1",
       {{"S_ORDERS", "OE", "ORDERS", "-"},
        {"S_REMOTE_DEPT", "SCOTT", "DEPT", "LNK_SCOTT"},
        {"S_SCOTT_EMP", "SCOTT", "EMP", "-"}}},
      {"grants with and without grant option",
       "select table_name, grantee, privilege, grantable from dba_tab_privs where owner = 'OE' order by 1, 2, 3",
       {{"CUSTOMERS", "SCOTT", "SELECT", "YES"},
        {"ORDERS", "SCOTT", "INSERT", "NO"},
        {"ORDERS", "SCOTT", "SELECT", "NO"},
        {"PKG_ORDERS", "SCOTT", "EXECUTE", "YES"},
        {"SEQ_ORDERS", "SCOTT", "SELECT", "NO"},
        {"V_ACTIVE_CUSTOMERS", "PUBLIC", "SELECT", "NO"}}},
      {"audit options differ from -/- where set",
       "select object_name, object_type, sel, ins, del, upd, exe, fbk from user_obj_audit_opts order by 1",
       {{"CUSTOMERS", "TABLE", "-/-", "-/-", "-/-", "-/A", "-/-", "A/A"},
        {"ORDERS", "TABLE", "A/S", "S/S", "A/-", "-/-", "-/-", "-/-"},
        {"PKG_ORDERS", "PACKAGE", "-/-", "-/-", "-/-", "-/-", "S/S", "-/-"}}},
      {"audit records, one holding a comment's end",
       "select obj_name, action_name, os_username, nvl(userhost, terminal), returncode from user_audit_object "
       "order by sessionid",
       {{"ORDERS", "SELECT", "oracle", "dbhost", "0"},
        {"CUSTOMERS", "UPDATE", "evil*/user", "host\nnext", "1031"},
        {"PKG_ORDERS", "EXECUTE", "oracle", "pts/1", "0"}}},
      {"dependencies the builder adds: triggers, MVs, typed columns",
       "select name, type, referenced_name, referenced_type from user_dependencies where type in ('TRIGGER', "
       "'MATERIALIZED VIEW') or referenced_type = 'TYPE' order by 2, 1, 3",
       {{"MV_ACTIVE", "MATERIALIZED VIEW", "V_ACTIVE_CUSTOMERS", "VIEW"},
        {"MV_CUST_TOTALS", "MATERIALIZED VIEW", "MV_ORDER_TOTALS", "TABLE"},
        {"MV_DEPT_COPY", "MATERIALIZED VIEW", "DEPT", "TABLE"},
        {"MV_EMP_ROWID", "MATERIALIZED VIEW", "EMP", "TABLE"},
        {"MV_ORDER_TOTALS", "MATERIALIZED VIEW", "ORDERS", "TABLE"},
        {"CUSTOMER_PROFILES", "TABLE", "T1", "TYPE"},
        {"EMP_AUDIT", "TRIGGER", "EMP", "TABLE"},
        {"EMP_BIU", "TRIGGER", "EMP", "TABLE"},
        {"V_EMP_DEPT_IOI", "TRIGGER", "V_EMP_DEPT", "VIEW"},
        {"T1", "TYPE", "T2", "TYPE"}}},
      {"a typed column names its type and owner",
       "select data_type, data_type_owner from user_tab_columns where table_name = 'CUSTOMER_PROFILES' and "
       "column_name = 'PROFILE'",
       {{"T1", "OE"}}},
      {"a view's text as the server keeps it",
       "select text from user_views where view_name = 'V_ACTIVE_CUSTOMERS'",
       {{"select cust_id, name, status\nfrom customers\n\nwhere status = 'OK'"}}},
      {"the view runs on OE's table", "select count(*) from v_active_customers", {{"1"}}},
  };
  // All cases read only, so their order doesn't matter and one that fails leaves the others
  // meaningful.
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // Compares the whole result at once: the number of rows, their order and every value. An extra
    // row fails as surely as a missing one.
    EXPECT_EQ(c.query(k.sql), k.expect) << k.sql;
  }
}

// The views agree with one another on every object, as the work tables and
// the extractor's joins expect.
TEST_F(Dictionary, ViewsAgreeWithOneAnother) {
  // Unlike the cases with fixed rows above, these state rules that hold for any schema, so objects
  // added to OE are covered without new expected values.
  struct Case {
    // Names the rule that a count above zero breaks.
    const char* what;
    const char* sql;  // counts the rows that break the agreement
  };
  // Most queries take the rows of one view for which the other view has no match (not exists); the
  // rest compare two counts. A NULL on either side of <> makes the condition unknown, and such a
  // row is not counted. Interval tables are left out of the partition count because ORDER_LOG
  // reports 1048575 there and not the number of partitions that exist. The LOB rule asks first
  // whether the table has a segment, since a temporary table, for one, has none and its LOBs need
  // none either.
  const Case kCases[] = {
      {"a foreign key names a key of the table it references",
       "select count(*) from all_constraints f where f.owner = 'OE' and f.constraint_type = 'R' and not exists "
       "(select 1 from all_constraints k where k.owner = f.r_owner and k.constraint_name = f.r_constraint_name "
       "and k.constraint_type in ('P', 'U'))"},
      {"the columns of a foreign key match those of its key in number",
       "select count(*) from all_constraints f where f.owner = 'OE' and f.constraint_type = 'R' and (select "
       "count(*) from all_cons_columns c where c.owner = f.owner and c.constraint_name = f.constraint_name) <> "
       "(select count(*) from all_cons_columns c where c.owner = f.r_owner and c.constraint_name = "
       "f.r_constraint_name)"},
      {"an enabled key has its index", "select count(*) from all_constraints k where k.owner = 'OE' and "
                                       "k.constraint_type in ('P', 'U') and k.status = 'ENABLED' and not exists "
                                       "(select 1 from all_indexes i where i.owner = k.owner and i.index_name = "
                                       "k.index_name)"},
      {"an index's columns are columns of its table",
       "select count(*) from all_ind_columns c where c.index_owner = 'OE' and not exists (select 1 from "
       "all_tab_cols t where t.owner = c.table_owner and t.table_name = c.table_name and t.column_name = "
       "c.column_name)"},
      {"a constraint's columns are columns of its table",
       "select count(*) from all_cons_columns c where c.owner = 'OE' and not exists (select 1 from all_tab_columns "
       "t where t.owner = c.owner and t.table_name = c.table_name and t.column_name = c.column_name)"},
      {"described columns belong to a table, view or cluster",
       "select count(*) from all_tab_columns c where c.owner = 'OE' and not exists (select 1 from all_objects o "
       "where o.owner = c.owner and o.object_name = c.table_name and o.object_type in ('TABLE', 'VIEW', "
       "'CLUSTER'))"},
      {"every table has its object", "select count(*) from all_tables t where t.owner = 'OE' and not exists (select "
                                     "1 from all_objects o where o.owner = t.owner and o.object_name = t.table_name "
                                     "and o.object_type = 'TABLE')"},
      {"every partition has its object",
       "select count(*) from all_tab_partitions p where p.table_owner = 'OE' and not exists (select 1 from "
       "all_objects o where o.owner = p.table_owner and o.object_name = p.table_name and o.subobject_name = "
       "p.partition_name and o.object_type = 'TABLE PARTITION')"},
      {"every index partition has its object",
       "select count(*) from all_ind_partitions p where p.index_owner = 'OE' and not exists (select 1 from "
       "all_objects o where o.owner = p.index_owner and o.object_name = p.index_name and o.subobject_name = "
       "p.partition_name and o.object_type = 'INDEX PARTITION')"},
      {"a dependency of the schema names an object of it",
       "select count(*) from all_dependencies d where d.owner = 'OE' and d.referenced_owner = 'OE' and not exists "
       "(select 1 from all_objects o where o.owner = d.referenced_owner and o.object_name = d.referenced_name and "
       "o.object_type = d.referenced_type)"},
      {"a partition count agrees with the partitions (intervals aside)",
       "select count(*) from all_part_tables t where t.owner = 'OE' and t.interval is null and t.partition_count "
       "<> (select count(*) from all_tab_partitions p where p.table_owner = t.owner and p.table_name = "
       "t.table_name)"},
      {"a subpartition count agrees with the subpartitions",
       "select count(*) from all_tab_partitions p where p.table_owner = 'OE' and p.subpartition_count <> (select "
       "count(*) from all_tab_subpartitions s where s.table_owner = p.table_owner and s.table_name = p.table_name "
       "and s.partition_name = p.partition_name)"},
      {"a LOB has its segments when its table has",
       "select count(*) from all_lobs l where l.owner = 'OE' and exists (select 1 from dba_segments s where "
       "s.owner = l.owner and s.segment_name = l.table_name) and not exists (select 1 from dba_segments s where "
       "s.owner = l.owner and s.segment_name = l.segment_name and s.segment_type = 'LOBSEGMENT')"},
      {"a materialized view is in both views and has its container",
       "select count(*) from all_mviews m where m.owner = 'OE' and not (exists (select 1 from all_snapshots s "
       "where s.owner = m.owner and s.name = m.mview_name) and exists (select 1 from all_tables t where t.owner = "
       "m.owner and t.table_name = m.container_name))"},
      {"a refresh group's job is a job",
       "select count(*) from all_refresh r where r.rowner = 'OE' and not exists (select 1 from dba_jobs j where "
       "j.job = r.job)"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // The count comes back as text, hence "0" in quotes. On a failure, replace count(*) in the
    // printed query with the key columns to see the offending rows.
    EXPECT_EQ(c.scalar(k.sql), "0") << k.sql;
  }
}

// A release shapes the views, not the description: the rows of what that
// release has stay, those of columns it lacks are left out.
TEST(DictionaryRelease, OlderReleasesKeepTheRowsOfWhatTheyHave) {
  // Stands outside the Releases fixture because it is about one release, and so makes its own
  // connection.
  Conn c;
  // This is the same database that the Releases tests use for 0801, not a copy.
  ASSERT_EQ(c.connect(db("0801").alias(), "oe", "oe"), OCI_SUCCESS) << errText(c.err);
  // all_subpartition_templates is listed only from 0902, yet the table described with a template
  // still has its row here; what an old release can't show is left out without taking the table
  // with it.
  EXPECT_EQ(c.query("select table_name, partitioning_type from user_part_tables where table_name = 'ORDER_ITEMS'"),
            (Rows{{"ORDER_ITEMS", "RANGE"}}));
  // The subpartitions made from the template are stored as rows of their own, so they are there
  // although the template's view is not: 3 for PI_2024H1 and 2 for PI_MAX.
  EXPECT_EQ(c.scalar("select count(*) from user_tab_subpartitions where table_name = 'ORDER_ITEMS'"), "5");
  // writes through the column view name the columns the release has
  EXPECT_EQ(c.exec("insert into all_tab_columns (owner, table_name, column_name, data_type, data_length, "
                   "nullable, column_id) values ('OE', 'X', 'C', 'VARCHAR2', 10, 'Y', 1)"),
            OCI_SUCCESS)
      << errText(c.err);
  // The same insert as before but for the table name and char_used, a column listed from 0900.
  // Since the first one is accepted, the refusal can only be due to that column.
  EXPECT_EQ(c.exec("insert into all_tab_columns (owner, table_name, column_name, data_type, data_length, "
                   "nullable, column_id, char_used) values ('OE', 'Y', 'C', 'VARCHAR2', 10, 'Y', 1, 'B')"),
            OCI_ERROR);
  // Reads the new row back through a different view than the one written to, on the same
  // connection and before any commit: both views have to stand on the same data.
  EXPECT_EQ(c.query("select column_name, data_length from user_tab_columns where table_name = 'X'"),
            (Rows{{"C", "10"}}));
  // Takes back the row of table X. The database outlives this test, and a column without a table
  // would otherwise stay visible to whichever test reads this release next.
  c.exec("rollback");
}

// Each block describes a schema with one mistake and expects a std::runtime_error. Every block has
// a Fixture and, where it builds, a file name of its own, so that one mistake can't be the cause
// of the next block's error.
TEST(DictionaryRelease, ADescriptionErrorIsStillAnError) {
  qmtest::tScratch dir;
  // a column no release of the view has
  ocifx::Fixture fx;
  // Describing the row raises nothing yet: this line stands outside the check, and an exception
  // here would end the test as an unexpected one. OWNER is a proper column, which leaves NO_SUCH
  // as the reason for the failure.
  fx.release("0801").user("A", "a").dictRow("ALL_CLUSTERS", {{"OWNER", std::string("A")}, {"NO_SUCH", 1LL}});
  // An exception of a type not derived from std::runtime_error fails the check as well.
  EXPECT_THROW(fx.build(dir.sFile("a.db")), std::runtime_error);
  // storage for a segment that does not exist
  ocifx::Fixture seg;
  // The user A exists but owns nothing called NONE, so the storage has no segment to go to.
  seg.user("A", "a").segmentAttrs("A", "NONE", {{"BYTES", 1LL}});
  // Written out with try and catch, where the other blocks use EXPECT_THROW, because the message
  // is examined too.
  try {
    seg.build(dir.sFile("b.db"));
    // Reached only if build() returned normally. FAIL ends the test function here, so the blocks
    // below are not tried in that case.
    FAIL() << "storage of a missing segment was accepted";
  } catch (const std::runtime_error& e) {
    // The message has to give owner and segment together, so that whoever wrote the description
    // can find the entry.
    EXPECT_NE(std::string(e.what()).find("A.NONE"), std::string::npos) << e.what();
  }
  // a table of a cluster the description lacks
  ocifx::Fixture clu;
  // The table and its column K are complete, and K is also the column given for the cluster key;
  // only the cluster name has nothing behind it.
  clu.user("A", "a").table("A", "T").column("K", "NUMBER").cluster("NOPE", {"K"});
  EXPECT_THROW(clu.build(dir.sFile("c.db")), std::runtime_error);
  // a refresh group of something that is no materialized view
  ocifx::Fixture rg;
  rg.user("A", "a").table("A", "T").column("K", "NUMBER");
  // T exists, but as an ordinary table. The group therefore names something real, and the error
  // has to come from its kind and not from a missing object.
  rg.refreshGroup("A", "G", {"T"});
  EXPECT_THROW(rg.build(dir.sFile("d.db")), std::runtime_error);
  // a partitioned index of no index
  ocifx::Fixture ix;
  // This mistake is reported while the schema is being described, not when it is built. The whole
  // chain therefore stands inside the check and no file is needed.
  EXPECT_THROW(ix.table("A", "T").column("K", "NUMBER").partitionIndex("NOPE", "LOCAL"), std::runtime_error);
}

}  // namespace
