// Stand-in client library: materialized views, their logs, refresh groups
// and jobs made by statements (the schema extractor's forms), recorded in
// the dictionary as the fixture builder records a described one. Each case
// runs its statements on a small schema and checks what dictionary queries
// answer; refusals name the clause and leave nothing behind.
#include "ociClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using namespace ocitest;

// Tests DDL against a small OE schema by running statements and reading the dictionary back, in
// two parameterized suites. The function here builds the schema; SetUp hosts a fresh copy for each
// test and logs in as OE, so object names, generated names and job numbers start over every time.
// MviewDdl takes a tCase, runs its statements in order and compares the single string its query
// returns. MviewRefusal takes a tRefusal, expects its one statement to fail with a given code, and
// compares object and job counts from before and after.
ocifx::Fixture mviewFixture() {
  ocifx::Fixture fx;
  // SetUp logs in as this user, which is why the statements can name tables without an owner and
  // why JobsTakeTheNextNumbers expects OE as the schema_user of its jobs.
  fx.user("OE", "oe");
  // The key and the nullability show up in expected results. PrimaryKeyMviewKeepsItsMastersKey
  // wants ORDER_ID and CUST_ID as N and TOTAL as Y, copied from these columns, and a key called
  // PK_ORDERS1 after PK_ORDERS. PrimaryKeyNotSelected relies on ORDER_ID being the key, because
  // its query selects CUST_ID alone.
  fx.table("OE", "ORDERS")
      .column("ORDER_ID", "NUMBER(10)", false)
      .column("CUST_ID", "NUMBER(10)", false)
      .column("STATUS", "CHAR(1)")
      .column("TOTAL", "NUMBER(12,2)")
      .primaryKey("PK_ORDERS", {"ORDER_ID"});
  // Serves as the plain master table of most cases. It has to stay an ordinary table:
  // GroupOfNoMview puts it in a refresh group and expects 23313 because it is no materialized
  // view.
  fx.table("OE", "DEPT").column("DEPTNO", "NUMBER(2)", false).column("DNAME", "VARCHAR2(14)")
      .primaryKey("PK_DEPT", {"DEPTNO"});
  // Has the columns of DEPT so that it can become the prebuilt container of a materialized view of
  // the same name, and it must still be there after that view is dropped. It has no primary key on
  // purpose: LogOnTableWithoutKey expects 12014 from it.
  fx.table("OE", "DEPT_COPY").column("DEPTNO", "NUMBER(2)", false).column("DNAME", "VARCHAR2(14)");
  // Gives ComplexMviewOverAViewAndAnMview a detail object that is not a table: MV_OPEN reads
  // V_OPEN and is recorded with type VIEW, while MV_SUM reads MV_OPEN and is recorded with type
  // TABLE.
  fx.view("OE", "V_OPEN", "SELECT ORDER_ID, TOTAL FROM {OE.ORDERS} WHERE STATUS = 'O'", {},
          "select order_id, total from orders where status = 'O'");
  return fx;
}

// One accepted form: what to run, how to read the dictionary afterwards, and the exact answer.
// Cases cannot depend on each other, since each one gets its own database.
struct tCase {
  // Becomes the last part of the test's name, so it must be unique within kCases and hold only
  // letters and digits, as googletest demands of parameter names.
  const char* szName;
  // Run in the order given on one connection, one string per call; a PL/SQL block is a single
  // string. Order matters where a later entry drops or rebuilds what an earlier one made, as in
  // LogDroppedWithItsTable.
  std::vector<std::string> statements;  // each must succeed
  // Has to yield a single value, because only one scalar is read. Several rows are therefore
  // folded with group_concat over a subquery that sorts them, some with a blank as separator.
  // Columns that may be empty go through coalesce to '-', so that a missing value is visible in
  // the result.
  const char* szQuery;                  // rows joined by "|", columns by ","
  // Compared as a whole string, so blanks and order count. Example for
  // HashPartitionsByNumberGetTheServersNames: three partitions are dealt over two tablespaces in
  // turn, giving SYS_P1 in USERS, SYS_P2 in OE_DATA2 and SYS_P3 in USERS again; hash partitions
  // have no high value, hence the '-' at each end.
  const char* szExpected;
};
// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of tCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const tCase& k, std::ostream* os) { *os << k.szName; }

// Some less obvious rules the answers fix. In table RH, generated subpartition numbers run on
// across partitions (P1 gets SYS_SUBP1 and 2, P2 gets 3 and 4), the STORE IN list starts again in
// each partition, and it wins over P2's own OE_ARCH. Subpartitions from a template are named
// partition, underscore, template name: P1_SP_O. Making the group RG a second time replaces it:
// only MV_O remains a member, MV_D loses its group, and one job is left, now broken.
const tCase kCases[] = {
    {"LogWithPrimaryKeyFiltersAndNewValues",
     {"create materialized view log on ORDERS pctfree 10 tablespace \"USERS\" with primary key (\"CUST_ID\", "
      "\"STATUS\") including new values"},
     "select l.log_table || ',' || l.primary_key || ',' || l.rowids || ',' || l.filter_columns || ',' || "
     "l.include_new_values || ',' || (select group_concat(column_name, ' ') from (select column_name from "
     "all_tab_columns c where c.owner = 'OE' and c.table_name = l.log_table order by column_id)) from "
     "all_snapshot_logs l where l.master = 'ORDERS'",
     "MLOG$_ORDERS,YES,NO,YES,YES,ORDER_ID CUST_ID STATUS SNAPTIME$$ DMLTYPE$$ OLD_NEW$$ CHANGE_VECTOR$$"},
    {"LogWithRowidAndSequence",
     {"create materialized view log on \"DEPT\" with rowid, sequence excluding new values"},
     "select log_table || ',' || primary_key || ',' || rowids || ',' || sequence || ',' || include_new_values from "
     "all_snapshot_logs where master = 'DEPT'",
     "MLOG$_DEPT,NO,YES,YES,NO"},
    {"LogDroppedWithItsTable",
     {"create materialized view log on ORDERS with primary key", "drop materialized view log on ORDERS"},
     "select (select count(*) from all_snapshot_logs) || ',' || (select count(*) from all_tables where table_name "
     "like 'MLOG$%')",
     "0,0"},
    {"PrimaryKeyMviewKeepsItsMastersKey",
     {"create materialized view \"MV_TOTALS\" pctfree 10 initrans 2 tablespace \"USERS\" using index storage "
      "(initial 64K) tablespace \"USERS\" refresh FAST on DEMAND with PRIMARY KEY disable query rewrite as\nSELECT "
      "ORDER_ID, CUST_ID, TOTAL FROM ORDERS\n"},
     "select m.refresh_method || ',' || m.refresh_mode || ',' || m.build_mode || ',' || m.rewrite_enabled || ',' || "
     "s.refresh_method || ',' || s.master || ',' || m.query || ',' || (select group_concat(x, ' ') from (select "
     "column_name || ':' || data_type || ':' || nullable x from all_tab_columns where table_name = 'MV_TOTALS' "
     "order by column_id)) || ',' || (select constraint_name from all_constraints where table_name = 'MV_TOTALS' "
     "and constraint_type = 'P') from all_mviews m join all_snapshots s on s.name = m.mview_name",
     "FAST,DEMAND,IMMEDIATE,N,PRIMARY KEY,ORDERS,SELECT ORDER_ID, CUST_ID, TOTAL FROM ORDERS,ORDER_ID:NUMBER:N "
     "CUST_ID:NUMBER:N TOTAL:NUMBER:Y,PK_ORDERS1"},
    {"RowidMviewGetsTheServersIndex",
     {"create materialized view MV_DEPT refresh fast on demand with rowid as select d.deptno, d.dname as name "
      "from dept d"},
     "select s.refresh_method || ',' || (select group_concat(index_name, ' ') from all_indexes where table_name = "
     "'MV_DEPT') || ',' || (select group_concat(column_name, ' ') from (select column_name from all_tab_cols where "
     "table_name = 'MV_DEPT' order by internal_column_id)) from all_snapshots s",
     "ROWID,I_SNAP$_MV_DEPT,DEPTNO NAME M_ROW$$"},
    {"ComplexMviewOverAViewAndAnMview",
     {"create materialized view MV_OPEN refresh complete on demand enable query rewrite as select order_id, "
      "total from v_open",
      "create materialized view MV_SUM refresh complete as select count(*) n, sum(total) total from mv_open"},
     "select group_concat(x, '|') from (select r.mview_name || ':' || r.detailobj_name || ':' || "
     "r.detailobj_type || ':' || m.rewrite_enabled || ':' || s.refresh_method x from all_mview_detail_relations r "
     "join all_mviews m on m.mview_name = r.mview_name join all_snapshots s on s.name = r.mview_name order by 1)",
     "MV_OPEN:V_OPEN:VIEW:Y:COMPLEX|MV_SUM:MV_OPEN:TABLE:N:COMPLEX"},
    {"PrebuiltTableStaysWhenDropped",
     {"create materialized view \"DEPT_COPY\" on prebuilt table refresh COMPLETE on DEMAND with PRIMARY KEY "
      "disable query rewrite as SELECT DEPTNO, DNAME FROM DEPT",
      "drop materialized view DEPT_COPY"},
     "select (select count(*) from all_mviews) || ',' || (select count(*) from all_tables where table_name = "
     "'DEPT_COPY') || ',' || (select count(*) from all_objects where object_name = 'DEPT_COPY')",
     "0,1,1"},
    {"DroppedMviewTakesItsContainer",
     {"create materialized view MV_D refresh complete as select deptno from dept", "drop materialized view MV_D"},
     "select (select count(*) from all_objects where object_name = 'MV_D') || ',' || (select count(*) from "
     "all_tab_columns where table_name = 'MV_D') || ',' || (select count(*) from all_dependencies where name = "
     "'MV_D')",
     "0,0,0"},
    {"RefreshGroupMadeAndMadeAgain",
     {"create materialized view MV_D refresh complete as select deptno from dept",
      "create materialized view MV_O refresh complete as select order_id from orders",
      "declare\n  mviews dbms_utility.uncl_array;\n  refg_name varchar2(67) default '\"OE\".\"RG\"';\nbegin\n  for rec "
      "in (\n    select rname from all_refresh\n    where rowner = 'OE'\n    and rname = 'RG'\n  ) loop\n\t"
      "dbms_refresh.destroy (refg_name);\n  end loop;\n  mviews(1) := '\"OE\".\"MV_D\"';\n  mviews(2) := "
      "'\"OE\".\"MV_O\"';\n  mviews(mviews.last + 1) := null;\n  dbms_refresh.make\n  (  name => refg_name\n  ,  "
      "tab => mviews\n  ,  next_date => to_date('20250102000000','YYYYMMDDHH24MISS')\n  ,  interval => 'SYSDATE "
      "+ 1'\n  ,  implicit_destroy => false\n  ,  rollback_seg => null\n  );\nend;",
      "declare mviews dbms_utility.uncl_array; refg_name varchar2(67) default '\"OE\".\"RG\"'; begin for rec in "
      "(select rname from all_refresh where rowner = 'OE' and rname = 'RG') loop dbms_refresh.destroy "
      "(refg_name); end loop; mviews(1) := '\"OE\".\"MV_O\"'; mviews(mviews.last + 1) := null; dbms_refresh.make "
      "(name => refg_name, tab => mviews, next_date => to_date('40000101000000','YYYYMMDDHH24MISS'), interval => "
      "null, implicit_destroy => true, rollback_seg => null); for rec in (select job from all_refresh where rowner "
      "= 'OE' and rname = 'RG') loop dbms_job.broken (rec.job, true); end loop; end;"},
     "select r.rname || ',' || r.implicit_destroy || ',' || r.broken || ',' || to_char(r.next_date, "
     "'YYYY-MM-DD') || ',' || coalesce(r.interval, '-') || ',' || (select group_concat(name, ' ') from "
     "all_refresh_children) || ',' || (select count(*) from dba_jobs) || ',' || (select what from dba_jobs) || "
     "',' || (select group_concat(name || '=' || coalesce(refresh_group, '-'), ' ') from (select * from "
     "all_snapshots order by name)) from all_refresh r",
     "RG,Y,Y,4000-01-01,-,MV_O,1,dbms_refresh.refresh('\"OE\".\"RG\"');,MV_D=- MV_O=1"},
    {"JobsTakeTheNextNumbers",
     {"declare\n  job_no binary_integer;\nbegin\n  dbms_job.submit\n  (  job       => job_no\n  ,  what      => "
      "'PKG.purge(''C'');'\n  ,  next_date => to_date('20250102030000','YYYYMMDDHH24MISS')\n  ,  interval  => "
      "'TRUNC(SYSDATE) + 1'\n  );\nend;",
      "declare job_no binary_integer; begin dbms_job.submit (job => job_no, what => 'null;', next_date => "
      "to_date('20250105000000','YYYYMMDDHH24MISS'), interval => null); dbms_job.broken(job_no, true); end;"},
     "select group_concat(x, '|') from (select job || ',' || schema_user || ',' || what || ',' || "
     "to_char(next_date, 'YYYY-MM-DD HH24:MI:SS') || ',' || interval || ',' || broken x from dba_jobs order by "
     "job)",
     "1,OE,PKG.purge('C');,2025-01-02 03:00:00,TRUNC(SYSDATE) + 1,N|2,OE,null;,2025-01-05 00:00:00,null,Y"},
    // partitioning forms of CREATE TABLE and CREATE INDEX
    {"HashPartitionsByNumberGetTheServersNames",
     {"create table H (ID number(12), NOTE varchar2(20)) tablespace \"USERS\" partition by HASH (\"ID\") "
      "partitions 3 store in (\"USERS\", \"OE_DATA2\")"},
     "select group_concat(x, ' ') from (select partition_name || ':' || tablespace_name || ':' || "
     "coalesce(high_value, '-') x from all_tab_partitions where table_name = 'H' order by partition_position)",
     "SYS_P1:USERS:- SYS_P2:OE_DATA2:- SYS_P3:USERS:-"},
    {"HashSubpartitionsByNumberGetTheServersNames",
     {"create table RH (D date not null, C number(10)) partition by RANGE (\"D\") subpartition by HASH (\"C\") "
      "subpartitions 2 store in (\"USERS\", \"OE_DATA2\") ( partition \"P1\" values less than "
      "(to_date('2024-07-01','YYYY-MM-DD')) , partition \"P2\" values less than (to_date('2025-01-01','YYYY-MM-DD')) "
      "tablespace \"OE_ARCH\" , partition \"PMAX\" values less than (maxvalue) ( subpartition \"PMAX_A\" , "
      "subpartition \"PMAX_B\" tablespace \"OE_DATA2\" ) )"},
     "select (select def_subpartition_count || ':' || subpartitioning_type from all_part_tables where table_name = "
     "'RH') || '|' || (select group_concat(x, ' ') from (select partition_name || '.' || subpartition_name || ':' "
     "|| tablespace_name || ':' || coalesce(high_value, '-') x from all_tab_subpartitions where table_name = 'RH' "
     "order by partition_name, subpartition_position))",
     "2:HASH|P1.SYS_SUBP1:USERS:- P1.SYS_SUBP2:OE_DATA2:- P2.SYS_SUBP3:USERS:- P2.SYS_SUBP4:OE_DATA2:- "
     "PMAX.PMAX_A:USERS:- PMAX.PMAX_B:OE_DATA2:-"},
    {"HashPartitionsAndSubpartitionsByNumber",
     {"create table HH (ID number(12)) partition by HASH (\"ID\") subpartition by HASH (\"ID\") subpartitions 2 "
      "partitions 2 store in (\"OE_ARCH\")"},
     "select (select def_subpartition_count || ':' || partition_count from all_part_tables where table_name = "
     "'HH') || '|' || (select group_concat(x, ' ') from (select partition_name || '.' || subpartition_name || ':' "
     "|| tablespace_name x from all_tab_subpartitions where table_name = 'HH' order by partition_name, "
     "subpartition_position))",
     "2:2|SYS_P1.SYS_SUBP1:OE_ARCH SYS_P1.SYS_SUBP2:OE_ARCH SYS_P2.SYS_SUBP3:OE_ARCH SYS_P2.SYS_SUBP4:OE_ARCH"},
    {"RangeListWithATemplateAndSubpartitionsOfItsOwn",
     {"create table RL (D date not null, S char(1) not null) partition by RANGE (\"D\") subpartition by LIST "
      "(\"S\") subpartition template ( subpartition \"SP_O\" values ('O') , subpartition \"SP_X\" values "
      "(default) tablespace \"OE_DATA2\" ) ( partition \"P1\" values less than "
      "(to_date('2024-07-01','YYYY-MM-DD')) , partition \"P2\" values less than (TO_DATE(' 2025-01-01 00:00:00', "
      "'SYYYY-MM-DD HH24:MI:SS')) , partition \"PMAX\" values less than (maxvalue) ( subpartition "
      "\"PMAX_A\" values ('A', 'B') ) )"},
     "select (select group_concat(x, ' ') from (select subpartition_name || ':' || high_bound || ':' || "
     "coalesce(tablespace_name, '-') x from all_subpartition_templates order by subpartition_position)) || '|' || "
     "(select group_concat(x, ' ') from (select partition_name || ':' || high_value x from all_tab_partitions "
     "order by partition_position)) || '|' || (select group_concat(x, ' ') from (select partition_name || '.' || "
     "subpartition_name || ':' || high_value || ':' || tablespace_name x from all_tab_subpartitions order by "
     "partition_name, subpartition_position))",
     "SP_O:'O':- SP_X:DEFAULT:OE_DATA2|P1:TO_DATE(' 2024-07-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS', "
     "'NLS_CALENDAR=GREGORIAN') P2:TO_DATE(' 2025-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS') "
     "PMAX:MAXVALUE|P1.P1_SP_O:'O':USERS P1.P1_SP_X:DEFAULT:OE_DATA2 P2.P2_SP_O:'O':USERS "
     "P2.P2_SP_X:DEFAULT:OE_DATA2 "
     "PMAX.PMAX_A:'A', 'B':USERS"},
    {"ReferencePartitionsAndPartitionedIndexes",
     {"create table PR (ID number(4) not null, constraint PK_PR primary key (ID)) partition by RANGE (\"ID\") "
      "( partition \"P1\" values less than (10) tablespace \"OE_ARCH\", partition \"P2\" values less than "
      "(maxvalue) )",
      "create table CH (ID number(4) not null, PR_ID number(4) not null, constraint FK_CH foreign key (PR_ID) "
      "references PR (ID)) partition by REFERENCE (\"FK_CH\") ( partition \"P1\" tablespace \"OE_ARCH\", "
      "partition \"P2\" )",
      "create index IX_CH on CH (PR_ID) local ( partition \"P1\" tablespace \"OE_IDX\", partition \"P2\" "
      "tablespace \"USERS\" )",
      "create index IX_CH_ID on CH (ID) global partition by RANGE (\"ID\") ( partition \"G1\" values less "
      "than (100) tablespace \"OE_IDX\", partition \"GMAX\" values less than (maxvalue) )"},
     "select (select partitioning_type || ':' || ref_ptn_constraint_name from all_part_tables where table_name = "
     "'CH') || '|' || (select group_concat(x, ' ') from (select partition_name || ':' || tablespace_name x from "
     "all_tab_partitions where table_name = 'CH' order by partition_position)) || '|' || (select group_concat(x, "
     "' ') from (select i.index_name || ':' || i.locality || ':' || i.partitioning_type || ':' || "
     "p.partition_name || ':' || coalesce(p.high_value, '-') || ':' || p.tablespace_name x from all_part_indexes "
     "i join all_ind_partitions p on p.index_name = i.index_name order by i.index_name, p.partition_position))",
     "REFERENCE:FK_CH|P1:OE_ARCH P2:USERS|IX_CH:LOCAL:REFERENCE:P1:-:OE_IDX IX_CH:LOCAL:REFERENCE:P2:-:USERS "
     "IX_CH_ID:GLOBAL:RANGE:G1:100:OE_IDX IX_CH_ID:GLOBAL:RANGE:GMAX:MAXVALUE:USERS"},
};

// The schema above, connected as OE.
class MviewSchema : public ::testing::Test {
 protected:
  // Runs before every single test, as googletest builds a new fixture object for each. A database
  // shared between cases would break those that count all rows of a dictionary view or expect
  // generated names to begin at SYS_P1 and jobs at 1.
  void SetUp() override {
    // Must come before the connect, which needs the alias of the object created here.
    db = std::make_unique<Db>(mviewFixture());
    // A fatal failure in SetUp makes googletest skip the test body, so no statement runs without a
    // session.
    ASSERT_EQ(c.connect(db->alias(), "oe", "oe"), OCI_SUCCESS) << errText(c.err);
  }
  // Declared ahead of the Conn member on purpose worth keeping: members are destroyed in reverse
  // order, so the connection object goes first and this one outlives it.
  std::unique_ptr<Db> db;
  Conn c;
};

// WithParamInterface adds only GetParam and the parameter type. TestWithParam would bring in a
// second ::testing::Test base beside the one from MviewSchema, so it cannot be used here.
class MviewDdl : public MviewSchema, public ::testing::WithParamInterface<tCase> {};

// Runs once for each element of kCases.
TEST_P(MviewDdl, DictionaryAnswersForTheRecordedObject) {
  const tCase& k = GetParam();
  // ASSERT rather than EXPECT: the first statement that fails ends the test, since later
  // statements and the query build on it and would only add misleading failures. The message shows
  // the statement and the error text of that call.
  for (const std::string& s : k.statements) ASSERT_EQ(c.exec(s), OCI_SUCCESS) << s << "\n" << errText(c.err);
  // The dictionary is read only after the last statement, so intermediate states, such as the
  // first version of the refresh group, are not checked.
  EXPECT_EQ(c.scalar(k.szQuery), k.szExpected);
}

// Must stay below kCases: ValuesIn copies the array during static initialization, and its vectors
// are initialized in order of definition within this source file. The lambda replaces the default
// numbering, giving names such as
// Forms/MviewDdl.DictionaryAnswersForTheRecordedObject/LogWithRowidAndSequence.
INSTANTIATE_TEST_SUITE_P(Forms, MviewDdl, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tCase>& i) { return std::string(i.param.szName); });

// Statements the stand-in cannot record fail with ORA-00900 (the log names
// the clause), or with the server's error, and record nothing.
struct tRefusal {
  const char* szName;
  // A single statement that must fail on the untouched schema; nothing is run ahead of it.
  const char* szStatement;
  // The error number without its prefix. 900 marks a form that cannot be recorded; the others are
  // specific errors, such as 942 for a log on a table that does not exist.
  int iOra;
  // Text that must occur somewhere in the error message. An empty string is found at position 0 of
  // any message, so for those entries the error number alone decides.
  const char* szInMessage;
};
void PrintTo(const tRefusal& k, std::ostream* os) { *os << k.szName; }

// Several entries sit just beside a form that kCases accepts. A subpartition count is accepted for
// hash subpartitions of the whole table, but refused for list, for one partition alone, or
// together with a template. An expression needs an alias: "count(*) n" is accepted, "deptno + 1"
// is not. JobWithAnotherCall passes sysdate as next_date where the accepted blocks pass to_date
// with a literal. 12014 is reached in two ways: a query that leaves out the key ORDER_ID, and a
// log on a table that has no key.
const tRefusal kRefusals[] = {
    {"RefreshSchedule", "create materialized view MV_X refresh complete start with sysdate as select deptno from dept",
     900, ""},
    {"NumberOfListSubpartitions",
     "create table X (A number, B number) partition by range (A) subpartition by list (B) subpartitions 2 ( "
     "partition P1 values less than (10) )",
     900, ""},
    {"NumberOfSubpartitionsOfOnePartition",
     "create table X (A number, B number) partition by range (A) subpartition by hash (B) ( partition P1 values "
     "less than (10) subpartitions 2 )",
     900, ""},
    {"NumberOfSubpartitionsAndATemplate",
     "create table X (A number, B number) partition by range (A) subpartition by hash (B) subpartitions 2 "
     "subpartition template ( subpartition S1 ) ( partition P1 values less than (10) )",
     900, ""},
    {"UnnamedSelectItem", "create materialized view MV_X refresh complete as select deptno + 1 from dept", 900, ""},
    {"QueryOverNothingOfTheSchema", "create materialized view MV_X as select 1 x from dual", 900,
     ""},
    {"PrebuiltWithoutItsTable", "create materialized view MV_X on prebuilt table as select deptno from dept", 12059,
     "does not exist"},
    {"PrimaryKeyNotSelected",
     "create materialized view MV_X refresh fast with primary key as select cust_id from orders", 12014,
     "ORDER_ID"},
    {"LogOnMissingTable", "create materialized view log on NOPE with primary key", 942, ""},
    {"LogOnTableWithoutKey", "create materialized view log on DEPT_COPY with primary key", 12014, "primary key"},
    {"DropOfMissingMview", "drop materialized view MV_X", 12003, "MV_X"},
    {"DropOfMissingLog", "drop materialized view log on ORDERS", 12002, "ORDERS"},
    {"GroupOfNoMview",
     "declare mviews dbms_utility.uncl_array; refg_name varchar2(67) default '\"OE\".\"RG\"'; begin for rec in "
     "(select rname from all_refresh where rowner = 'OE' and rname = 'RG') loop dbms_refresh.destroy (refg_name); "
     "end loop; mviews(1) := '\"OE\".\"DEPT\"'; mviews(mviews.last + 1) := null; dbms_refresh.make (name => "
     "refg_name, tab => mviews, next_date => to_date('40000101000000','YYYYMMDDHH24MISS'), interval => null, "
     "implicit_destroy => true, rollback_seg => null); end;",
     23313, "OE.DEPT"},
    {"JobWithAnotherCall",
     "declare job_no binary_integer; begin dbms_job.submit (job => job_no, what => 'null;', next_date => sysdate, "
     "interval => null); end;",
     900, ""},
};

class MviewRefusal : public MviewSchema, public ::testing::WithParamInterface<tRefusal> {};

// The checks are EXPECTs, so a statement that is wrongly accepted still goes on to the count
// comparison, which then shows whether it left something behind.
TEST_P(MviewRefusal, FailsNamingTheClauseAndRecordsNothing) {
  const tRefusal& k = GetParam();
  // Must be taken before the statement runs. Both counts are joined into one string, objects
  // first: a refused CREATE that left a table would raise the first number, a refused job or
  // refresh group that left its job would raise the second.
  std::string before = c.scalar("select count(*) from all_objects") + "/" + c.scalar("select count(*) from dba_jobs");
  // Requires OCI_ERROR itself; a success with information would fail the test too.
  EXPECT_EQ(c.exec(k.szStatement), OCI_ERROR) << k.szStatement;
  // Code and text are read before the queries further down use the same connection and its error
  // handle again.
  EXPECT_EQ(errCode(c.err), k.iOra) << errText(c.err);
  EXPECT_NE(errText(c.err).find(k.szInMessage), std::string::npos) << errText(c.err);
  // Repeats the expression used for the first reading; the two must be changed together, or the
  // comparison would fail without anything having been recorded.
  EXPECT_EQ(c.scalar("select count(*) from all_objects") + "/" + c.scalar("select count(*) from dba_jobs"), before);
}

// The prefix Forms can be used again because the suite name is part of the full name:
// Forms/MviewRefusal here, Forms/MviewDdl above.
INSTANTIATE_TEST_SUITE_P(Forms, MviewRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<tRefusal>& i) { return std::string(i.param.szName); });

}  // namespace
