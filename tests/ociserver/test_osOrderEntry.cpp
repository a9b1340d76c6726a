// The demo database's order-entry schema (user OE): it builds, and it
// holds each kind of object the schema extractor has to write, as OE sees
// it through the interface.
#include "ociClient.h"

#include <gtest/gtest.h>

namespace {
using namespace ocitest;

// Every test in this suite reads one database, built once and shared through the static db, while
// each test gets its own connection, because googletest makes a new fixture object per test. The
// login is OE, so the USER_ views in the queries list OE's objects and an unqualified table name
// means OE's table. The tests only query, which is what lets them share the database and run in
// any order.
class OrderEntry : public ::testing::Test {
 protected:
  // The demo schema is built a single time for the suite, before its first test. A test that
  // changed a row or an object here would change it for the tests after it as well.
  static void SetUpTestSuite() { db = new Db(ocifx::demoDatabase(), "OEDEMO"); }
  // Runs after the last test. By then the fixture object of that test is gone, and its connection
  // with it, so the database is deleted when no Conn of this suite is left.
  static void TearDownTestSuite() {
    delete db;
    // Cleared so that no stale pointer stays behind; when googletest repeats the suite in the same
    // process, SetUpTestSuite fills it anew.
    db = nullptr;
  }
  // A failed ASSERT in SetUp makes googletest skip the test body, so the tests can take an open
  // session for granted. Without it a refused login would show up as a long list of wrong values.
  // The text after << is built only when the check fails.
  void SetUp() override { ASSERT_EQ(c.connect(db->alias(), "oe", "oe"), OCI_SUCCESS) << errText(c.err); }
  static Db* db;
  Conn c;
};
Db* OrderEntry::db = nullptr;

// Each kind of object is proved by a dictionary query whose conditions describe the object and
// whose result is its name or a count. A name shows which object plays the part; a count fixes how
// many there are, so adding another synonym or database link to the demo schema also means
// changing the number expected here. Where a condition names no table, as with the sequences, it
// searches the whole of OE's schema, and a second object of that kind would make the answer
// ambiguous.
TEST_F(OrderEntry, HoldsEveryKindOfObject) {
  struct Case {
    const char* item;
    // Several facts are joined into that value with || ' ' ||. For the refresh groups count(*) is
    // 2 and count(interval) is 1, because the count of a column skips nulls; the result "2 1"
    // proves the null interval without a second query.
    const char* sql;  // one value
    // The exact text of that value, blanks and line breaks included. Counts are text too, so two
    // rows are "2", and the comment on CUSTOMERS has to come back with its empty line in the
    // middle.
    const char* expect;
  };
  // Number types are told apart by precision and scale: INTEGER has no precision and scale 0,
  // NUMBER(*,2) no precision and scale 2, plain NUMBER neither. In the SQL a quote inside a
  // literal is doubled, so '%''A  B''%' looks for 'A  B' with both its blanks, which would be lost
  // if white space were squeezed. The cycle of code units joins user_dependencies to itself, so a
  // pair P and Q is counted once from each side and gives 2. The synonym value "3 2 1" is three
  // synonyms, two distinct owners and one link.
  const Case kCases[] = {
      // CUSTOMERS: its column types, default, virtual column, keys, check, comment
      {"character semantics", "select count(*) from user_tab_columns where table_name = 'CUSTOMERS' and char_used = 'C'",
       "2"},
      {"INTEGER", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_type = 'NUMBER' "
                  "and data_precision is null and data_scale = 0", "LEVEL_NO"},
      {"NUMBER(10,2)", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_precision = "
                       "10 and data_scale = 2", "CREDIT_LIMIT"},
      {"NUMBER", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_type = 'NUMBER' "
                 "and data_precision is null and data_scale is null", "SCORE"},
      {"NUMBER(*,2)", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_precision is "
                      "null and data_scale = 2", "DISCOUNT"},
      {"FLOAT", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_type = 'FLOAT'",
       "RATING"},
      {"TIMESTAMP(6)", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and data_type = "
                       "'TIMESTAMP(6)'", "SINCE"},
      {"CLOB and RAW", "select count(*) from user_tab_columns where table_name = 'CUSTOMERS' and data_type in "
                       "('CLOB', 'RAW')", "2"},
      {"a SYSDATE default", "select column_name from user_tab_columns where table_name = 'CUSTOMERS' and "
                            "data_default like 'SYSDATE%'", "CREATED"},
      {"a virtual column", "select data_default from user_tab_cols where table_name = 'CUSTOMERS' and "
                           "virtual_column = 'YES' and hidden_column = 'NO'", "UPPER(\"NAME\")"},
      {"a primary key", "select constraint_name from user_constraints where table_name = 'CUSTOMERS' and "
                        "constraint_type = 'P'", "PK_CUSTOMERS"},
      {"a unique key the server named", "select count(*) from user_constraints where table_name = 'CUSTOMERS' and "
                                        "constraint_type = 'U' and generated = 'GENERATED NAME' and constraint_name "
                                        "like 'SYS_C%'", "1"},
      {"a check holding 'A  B'", "select count(*) from user_constraints where table_name = 'CUSTOMERS' and "
                                 "constraint_type = 'C' and search_condition like '%''A  B''%'", "1"},
      {"a comment with a quote and a blank line", "select comments from user_tab_comments where table_name = "
                                                  "'CUSTOMERS'", "Customer's master data\n\nOne row per customer"},
      // ORDERS
      {"monthly range partitions up to MAXVALUE", "select count(*) || ' ' || max(high_value) from "
                                                  "user_tab_partitions where table_name = 'ORDERS' and "
                                                  "partition_position = 7", "1 MAXVALUE"},
      {"one partition in another tablespace", "select partition_name from user_tab_partitions where table_name = "
                                              "'ORDERS' and tablespace_name <> 'USERS'", "P2024_01"},
      {"one compressed partition", "select partition_name from user_tab_partitions where table_name = 'ORDERS' and "
                                   "compression = 'ENABLED'", "P2024_02"},
      {"a local index with one partition moved",
       "select ip.partition_name from user_ind_partitions ip join user_part_indexes pi on pi.index_name = "
       "ip.index_name join user_tab_partitions tp on tp.table_name = pi.table_name and tp.partition_name = "
       "ip.partition_name where pi.locality = 'LOCAL' and pi.table_name = 'ORDERS' and ip.tablespace_name <> "
       "tp.tablespace_name", "P2024_03"},
      {"a global range index", "select index_name from user_part_indexes where locality = 'GLOBAL' and "
                               "partitioning_type = 'RANGE'", "IX_ORDERS_CUST"},
      // ORDER_ITEMS
      {"range-list", "select partitioning_type || '-' || subpartitioning_type from user_part_tables where "
                     "table_name = 'ORDER_ITEMS'", "RANGE-LIST"},
      {"a template that includes DEFAULT", "select subpartition_name from user_subpartition_templates where "
                                           "table_name = 'ORDER_ITEMS' and high_bound = 'DEFAULT'", "SP_OTHER"},
      {"one partition with its own list", "select distinct partition_name from user_tab_subpartitions where "
                                          "table_name = 'ORDER_ITEMS' and subpartition_name not like "
                                          "partition_name || '_SP%'", "PI_MAX"},
      {"a composite key on delete cascade deferrable initially deferred",
       "select count(*) from user_constraints k where k.table_name = 'ORDER_ITEMS' and k.constraint_type = 'R' and "
       "k.delete_rule = 'CASCADE' and k.deferrable = 'DEFERRABLE' and k.deferred = 'DEFERRED' and (select count(*) "
       "from user_cons_columns c where c.constraint_name = k.constraint_name) = 2", "1"},
      // other partitioning
      {"hash partitions the server named, in two tablespaces",
       "select count(distinct tablespace_name) from user_tab_partitions where table_name = 'ORDER_EVENTS' and "
       "partition_name like 'SYS_P%'", "2"},
      {"an interval table", "select table_name from user_part_tables where interval is not null", "ORDER_LOG"},
      {"a reference-partitioned table", "select table_name from user_part_tables where partitioning_type = "
                                        "'REFERENCE'", "ORDER_NOTES"},
      {"a (MAXVALUE, MAXVALUE) range", "select table_name from user_tab_partitions where high_value = 'MAXVALUE, "
                                       "MAXVALUE'", "SHIPMENTS"},
      {"a (NULL, 'A') list partition", "select partition_name from user_tab_partitions where high_value = 'NULL, "
                                       "''A'''", "P_NULL_A"},
      // tables of other kinds
      {"an IOT with INCLUDING", "select table_name from user_indexes where index_type = 'IOT - TOP' and "
                                "include_column is not null", "COUNTRIES"},
      {"and its overflow", "select iot_name from user_tables where iot_type = 'IOT_OVERFLOW'", "COUNTRIES"},
      {"an index cluster with two tables", "select count(distinct table_name) from user_clu_columns where "
                                           "cluster_name = 'EMP_DEPT_CLU'", "2"},
      {"and its index", "select index_name from user_indexes where index_type = 'CLUSTER'", "EMP_DEPT_CLU_IX"},
      {"a single-table hash cluster", "select cluster_name from user_clusters where cluster_type = 'HASH' and "
                                      "ltrim(single_table) = 'Y'", "PRODUCT_CLU"},
      {"an external table with two locations", "select count(*) from user_external_locations where table_name = "
                                               "'EXT_RATES'", "2"},
      {"a global temporary table", "select table_name from user_tables where temporary = 'Y'", "CART_TMP"},
      {"log groups", "select count(*) from user_log_groups", "2"},
      // indexes
      {"upper(name)", "select index_name from user_ind_expressions where column_expression like 'UPPER(%'",
       "IX_CUSTOMERS_UPPER_NAME"},
      {"a descending column", "select index_name from user_ind_columns where descend = 'DESC'",
       "IX_CUSTOMERS_CREATED"},
      {"a unique reverse index", "select index_name from user_indexes where index_type = 'NORMAL/REV' and "
                                 "uniqueness = 'UNIQUE'", "UX_EMP_EMAIL"},
      {"a bitmap index", "select index_name from user_indexes where index_type = 'BITMAP'", "BX_CUSTOMERS_STATUS"},
      // EMP, A and B, odd names, LONG
      {"a key to its own table", "select constraint_name from user_constraints k where table_name = 'EMP' and "
                                 "constraint_type = 'R' and r_constraint_name in (select constraint_name from "
                                 "user_constraints where table_name = 'EMP')", "FK_EMP_MGR"},
      {"a disabled key", "select constraint_name from user_constraints where status = 'DISABLED'", "UK_EMP_ENAME"},
      {"a WHEN trigger", "select trigger_name from user_triggers where when_clause is not null", "EMP_BIU"},
      {"a disabled trigger", "select trigger_name from user_triggers where status = 'DISABLED'", "EMP_AUDIT"},
      {"A and B reference each other", "select count(*) from user_constraints where constraint_type = 'R' and "
                                       "table_name in ('A', 'B') and r_constraint_name in ('PK_A', 'PK_B')", "2"},
      {"names that need quotes", "select count(*) from user_tables where table_name in ('Mixed Case', 'A/B')", "2"},
      {"a LONG column", "select table_name || '.' || column_name from user_tab_columns where data_type = 'LONG'",
       "EMP.RESUME"},
      // materialized views
      {"a primary-key fast MV over a log with filter columns",
       "select m.mview_name from user_mviews m join user_snapshots s on s.name = m.mview_name join "
       "user_snapshot_logs l on l.master = s.master where m.refresh_method = 'FAST' and s.refresh_method = "
       "'PRIMARY KEY' and l.filter_columns = 'YES'", "MV_ORDER_TOTALS"},
      {"a ROWID MV", "select name from user_snapshots where refresh_method = 'ROWID'", "MV_EMP_ROWID"},
      {"a prebuilt MV", "select mview_name from user_mviews where build_mode = 'PREBUILT'", "MV_DEPT_COPY"},
      {"an MV on an MV", "select mview_name from user_mview_detail_relations where detailobj_name in (select "
                         "mview_name from user_mviews)", "MV_CUST_TOTALS"},
      {"an MV over a view", "select mview_name from user_mview_detail_relations where detailobj_type = 'VIEW'",
       "MV_ACTIVE"},
      {"two refresh groups, one with a null interval", "select count(*) || ' ' || count(interval) from user_refresh",
       "2 1"},
      // sequences, types, code
      {"a descending sequence", "select sequence_name from user_sequences where increment_by < 0", "SEQ_DESC"},
      {"explicit bounds and cache 0", "select sequence_name from user_sequences where min_value = 100 and "
                                      "cache_size = 0", "SEQ_BOUNDED"},
      {"cycle", "select sequence_name from user_sequences where cycle_flag = 'Y'", "SEQ_CYCLE"},
      {"order", "select sequence_name from user_sequences where order_flag = 'Y'", "SEQ_ORDERED"},
      {"T1 holds T2", "select referenced_name from user_dependencies where name = 'T1'", "T2"},
      {"T1 is a column type", "select table_name from user_tab_columns where data_type = 'T1'", "CUSTOMER_PROFILES"},
      {"a package and its body", "select count(*) from user_objects where object_name = 'PKG_ORDERS' and "
                                 "object_type in ('PACKAGE', 'PACKAGE BODY')", "2"},
      {"a function an index uses", "select d.name from user_dependencies d join user_ind_expressions e on "
                                   "e.table_name = d.name where d.referenced_type = 'FUNCTION' and "
                                   "e.column_expression like '%FN_NORM%'", "CUSTOMERS"},
      {"units in a reference cycle", "select count(*) from user_dependencies a join user_dependencies b on b.name = "
                                     "a.referenced_name and b.referenced_name = a.name where a.type = 'PROCEDURE'",
       "2"},
      {"views, one with an INSTEAD OF trigger", "select count(*) || ' ' || (select table_name from user_triggers "
                                                "where trigger_type = 'INSTEAD OF') from user_views", "2 V_EMP_DEPT"},
      // access
      {"synonyms: local, other owner, over a link", "select count(*) || ' ' || count(distinct table_owner) || ' ' || "
                                                    "count(db_link) from user_synonyms", "3 2 1"},
      {"database links", "select count(*) from user_db_links", "3"},
      {"jobs: quotes in what", "select count(*) from user_jobs where job < 1000 and what like '%''%'", "2"},
      {"jobs: a null interval", "select job from user_jobs where job < 1000 and interval = 'null'", "43"},
      {"jobs: a broken one", "select job from user_jobs where broken = 'Y'", "44"},
      {"grants with grant option", "select count(*) from all_tab_privs where table_schema = 'OE' and grantable = "
                                   "'YES'", "2"},
      {"audit options", "select count(*) from user_obj_audit_opts", "3"},
      {"an audit row holding */", "select obj_name from user_audit_object where os_username like '%*/%'",
       "CUSTOMERS"},
  };
  for (const Case& k : kCases) {
    // Every case is checked at the same source line, so the item is what tells failures apart. The
    // trace lasts until the end of the iteration and is also attached to a failure raised inside
    // scalar.
    SCOPED_TRACE(k.item);
    // EXPECT rather than ASSERT, so that one wrong object does not hide the state of those after
    // it. The query is printed with the mismatch and can then be run by hand.
    EXPECT_EQ(c.scalar(k.sql), k.expect) << k.sql;
  }
}

// The schema lives beside SCOTT's: same names, separate tables and rows.
TEST_F(OrderEntry, BesideScottsSchema) {
  // all_tables reaches beyond the user's own tables, so OE finds two tables of this name, its own
  // and SCOTT's. A 1 would mean that one of them is hidden from OE.
  EXPECT_EQ(c.scalar("select count(*) from all_tables where table_name = 'CUSTOMERS'"), "2");
  EXPECT_EQ(c.scalar("select count(*) from \"OE\".\"CUSTOMERS\""), "3");
  // The same table name under the other owner, unquoted. Its 500 rows against the 3 above make a
  // mix-up of the two schemas visible in the count, whichever way round it happens.
  EXPECT_EQ(c.scalar("select count(*) from scott.customers"), "500");
  // user_tables lists only what OE owns, so this holds that no table with a name starting in WT is
  // among OE's tables, whatever other schemas contain.
  EXPECT_EQ(c.scalar("select count(*) from user_tables where table_name like 'WT%'"), "0");
  // The name has no owner, so it has to resolve in OE's schema. Counting rows runs the query
  // behind the view, which goes further than the dictionary case above, where V_EMP_DEPT only
  // turns up as the table of an INSTEAD OF trigger.
  EXPECT_EQ(c.scalar("select count(*) from v_emp_dept"), "3");
}

}  // namespace
