/*
** The statement texts of the work tables APLDDT01 to APLDDT04 and of the
** package APLDDP01: the DDL that install runs, the package-variable store,
** the selection block and the dictionary queries of the snapshots.
**
** Kept in one header so that the install, the selection and the snapshot
** modules send exactly these texts, and so the tests can check a server
** answers them. Texts marked "format" are printf formats ("%%" is one
** percent sign); the others are sent as they stand.
*/
#pragma once

namespace ulx {

// The work tables and their indexes, in the order install creates them.
inline constexpr const char kszCreAplddt01[] =
    "create table APLDDT01 ( table_name varchar2(30) , data_fmt number(2) default 0 not null , "
    "constraint APLDDT01_PK primary key (table_name) , constraint APLDDT01_CK01 check (data_fmt in (0, 1)) ) "
    "pctfree 0 storage (initial 128k next 128k pctincrease 100)";
inline constexpr const char kszCreAplddt02[] =
    "create table APLDDT02 ( owner varchar2(30) default user not null , row_type varchar2(1) default '1' not null , "
    "object_name varchar2(30) not null , object_type varchar2(30) not null , r_object_name varchar2(30) , "
    "r_object_type varchar2(30) , status varchar2(7) , constraint APLDDT02_AK01 unique ( owner, row_type, "
    "r_object_name, r_object_type, object_name, object_type, status ) using index pctfree 0 storage (initial 128k "
    "next 128k pctincrease 100) ) pctfree 0 storage (initial 128k next 128k pctincrease 100)";
inline constexpr const char kszCreAplddt03[] =
    "create table APLDDT03 ( owner               varchar2(30) not null , constraint_name     varchar2(30) not null , "
    "constraint_type     varchar2(1) , table_name          varchar2(30) not null , search_condition    "
    "varchar2(2000) , r_owner             varchar2(30) , r_constraint_name   varchar2(30) , delete_rule         "
    "varchar2(9) , status              varchar2(8) , deferrable          varchar2(14) , deferred            "
    "varchar2(9) , validated           varchar2(13) , generated           varchar2(14) , index_owner         "
    "varchar2(30) , index_name          varchar2(30) , constraint APLDDT03_PK primary key (owner, constraint_name) "
    "using index pctfree 0 storage (initial 64k next 64k pctincrease 100) ) pctfree 0 storage (initial 256k next "
    "256k pctincrease 100) ";
inline constexpr const char kszCreAplddt03Ie01[] =
    "create index APLDDT03_IE01 on APLDDT03 (table_name) pctfree 0 storage (initial 128k next 128k pctincrease 100) ";
inline constexpr const char kszCreAplddt03Ie02[] =
    "create index APLDDT03_IE02 on APLDDT03 (constraint_name) pctfree 0 storage (initial 64k next 64k pctincrease "
    "100) ";
inline constexpr const char kszCreAplddt04[] =
    "create table APLDDT04 ( owner               varchar2(30) not null , name                varchar2(30) not null , "
    "type                varchar2(17) , referenced_owner    varchar2(30) , referenced_name     varchar2(64) , "
    "referenced_type     varchar2(17) , referenced_link_name varchar2(128) , dependency_type     varchar2(4) ) "
    "pctfree 0 storage (initial 256k next 256k pctincrease 100) ";
inline constexpr const char kszCreAplddt04Ie01[] =
    "create index APLDDT04_IE01 on APLDDT04 (referenced_name) pctfree 0 storage (initial 64k next 64k pctincrease "
    "100) ";
// format: the notice line of the version information
inline constexpr const char kszCreAplddp01Fmt[] =
    "create package \n/*\n * ULX common product component package. \n * %s\n */\nAPLDDP01 is \n"
    "\ttype r$c1022 is record ( \n\t\ttable_name all_cons_columns.table_name%%type, \n"
    "\t\tcons_type_id number,      /* 1:PK 2:AK */ \n\t\tconstraint_name all_cons_columns.constraint_name%%type \n"
    "\t); \n\ttype t$c1022 is table of r$c1022 index by binary_integer; \n\tl$c1022 t$c1022;            \n"
    "\ttype r$c1023 is record ( \n\t\ttable_name all_cons_columns.table_name%%type, \n"
    "\t\tcolumn_name all_cons_columns.column_name%%type \n\t); \n"
    "\ttype t$c1023 is table of r$c1023 index by binary_integer; \n\tl$c1023 t$c1023;            \n"
    "\tnow number;                 \n\tlines dbms_output.chararr; \n"
    "\ttype t$table_name is table of APLDDT01.table_name%%type index by binary_integer; \n"
    "\tl$arr_table_name t$table_name; \n\tl$arr_fixed_name t$table_name; \n\tl$arr_excpt_name t$table_name; \n"
    "end; \n";

// format: the collection name twice ("arr_table_name", "arr_fixed_name",
// "arr_excpt_name"); appends :b_table_name to the package collection.
inline constexpr const char kszStorePlsArrayFmt[] =
    "begin aplddp01.l$%s(aplddp01.l$%s.count+1) := :b_table_name; end;";

// format: the three compatibility-dependent deletes (0800, 0900, 1000).
inline constexpr const char kszSelectTablesFmt[] =
    "begin delete from APLDDT01;for i in 1 .. aplddp01.l$arr_table_name.count loop insert into APLDDT01 "
    "(table_name) select table_name from all_tables where owner = :b_src_user and table_name like "
    "aplddp01.l$arr_table_name(i) escape '\\' and not exists ( select null from APLDDT01 where table_name = "
    "all_tables.table_name );end loop;for i in 1 .. aplddp01.l$arr_fixed_name.count loop update APLDDT01 set "
    "data_fmt = 1 where table_name like aplddp01.l$arr_fixed_name(i) escape '\\' and data_fmt = 0; end loop;for i "
    "in 1 .. aplddp01.l$arr_excpt_name.count loop delete from APLDDT01 where table_name like "
    "aplddp01.l$arr_excpt_name(i) escape '\\';end loop;delete from APLDDT01 where table_name in ( select "
    "mview_name from all_mviews where owner = :b_src_user and updatable = 'N' ); delete from APLDDT01 tb where "
    "(tb.table_name like 'SNAP$%%' or tb.table_name like 'RUPD$%%' or tb.table_name like 'USLOG$%%' or "
    "tb.table_name like 'APLDDT__' ); %s %s %s select count(*) into :b_num_tabs from APLDDT01;end;";
inline constexpr const char kszSelectTables0800[] =
    "delete from APLDDT01 where table_name in (   select table_name from all_tables   where owner = :b_src_user   "
    "and iot_type = 'IOT_OVERFLOW' ); ";
inline constexpr const char kszSelectTables0900[] =
    "delete from APLDDT01 where table_name in (   select table_name from all_external_tables   where owner = "
    ":b_src_user ); ";
inline constexpr const char kszSelectTables1000[] =
    "delete from APLDDT01 where table_name in (   select table_name from all_tables   where owner = :b_src_user   "
    "and (dropped = 'YES' or temporary = 'Y') ); ";

// format: the source user and the table; counts at most :b_num_rows rows
// and sets :b_deleted to 1 when the table holds fewer or cannot be read.
inline constexpr const char kszCountRowsFmt[] =
    "declare o_num_rows binary_integer; ORA_06552 exception; ORA_06550 exception; pragma "
    "exception_init(ORA_06552, -6552); pragma exception_init(ORA_06550, -6550); begin select /*+ first_rows */ "
    "count(*) into o_num_rows from \"%s\".\"%s\" where rownum <= :b_num_rows; if o_num_rows < :b_num_rows then "
    ":b_deleted := 1; else :b_deleted := 0; end if; exception when ORA_06552 or ORA_06550 then :b_deleted := 1; "
    "end; ";

}  // namespace ulx
