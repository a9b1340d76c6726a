==> meta.sql <==
set feedback off linesize 250 trimspool on tab off echo on verify off;
set concat off define on pagesize 1000;
set sqlblanklines on;
column ERROR format a80
spool meta.log;
/*
 * Date and time                   = <masked>
 * Global_name                     = STANDIN.LOCALDOMAIN                                             
 * Release identifier              = 0801000700
 * Target schema                   = OE                            
 * Produced by                     = SCOTT                         
 * Number of db links       (Dlns) =             3
 * Number of sequences      (Seqs) =             5
 * Number of named PL/SQLs  (Plps) =             3
 * Number of clusters       (Clus) =             2
 * Number of all tables     (Tabs) =            20
 * Number of snapshots      (Snps) =             5
 * Number of child tables   (Chds) =             7
 * Number of refresh groups (Refs) =             2
 * Number of views          (View) =             2
 * Number of named PL/SQLs  (Plss) =             4
 * Number of synonyms       (Syns) =             3
 * Number of job queues     (Jobs) =             3
 *
 * This script file was described by <masked>
 * <masked>
 *
 */
timing start;
set echo off;
accept PWD_003 char default 'SCOTT' prompt -
  'Imput a password for connecting with "SCOTT" to the "LNK_SCOTT".  [SCOTT] : ' hide 
set echo on;
/*
 * Dlns: 000001. LNK_CURRENT
 */
drop database link LNK_CURRENT;
create database link LNK_CURRENT
connect to CURRENT_USER
using 'remote_db'
;
/*
 * Dlns: 000002. LNK_QUOTE
 */
drop database link LNK_QUOTE;
create database link LNK_QUOTE
using 'o''brien.world'
;
/*
 * Dlns: 000003. LNK_SCOTT
 */
drop database link LNK_SCOTT;
create database link LNK_SCOTT
connect to "SCOTT" identified by "&PWD_003"
using '(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=db1)(PORT=1521))(CONNECT_DATA=(SERVICE_NAME=orcl)))'
;
set define off;
/*
 * Seqs: 000001. SEQ_BOUNDED
 */
drop sequence SEQ_BOUNDED;
create sequence SEQ_BOUNDED
  minvalue 100
  maxvalue 999999
  increment by 1
  nocycle
  noorder
  nocache
  start with 100
;
/*
 * Seqs: 000002. SEQ_CYCLE
 */
drop sequence SEQ_CYCLE;
create sequence SEQ_CYCLE
  nominvalue
  maxvalue 1000
  increment by 1
  cycle
  noorder
  cache 10
  start with 1
;
/*
 * Seqs: 000003. SEQ_DESC
 */
drop sequence SEQ_DESC;
create sequence SEQ_DESC
  nominvalue
  nomaxvalue
  increment by -1
  nocycle
  noorder
  cache 20
  start with -21
;
/*
 * Seqs: 000004. SEQ_ORDERED
 */
drop sequence SEQ_ORDERED;
create sequence SEQ_ORDERED
  nominvalue
  nomaxvalue
  increment by 5
  nocycle
  order
  cache 20
  start with 1
;
/*
 * Seqs: 000005. SEQ_ORDERS
 */
drop sequence SEQ_ORDERS;
create sequence SEQ_ORDERS
  nominvalue
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with 1005
;
grant SELECT on SEQ_ORDERS to SCOTT;
/*
 * Plps: 000001. FN_NORM
 */
create or replace function FN_NORM(p in varchar2) return varchar2 deterministic is
begin
  return upper(trim(p));
end;
/
show errors function FN_NORM;
/*
 * Plps: 000002. T2
 */
create or replace type T2 as object (code varchar2(10), label varchar2(40));
/
show errors type T2;
/*
 * Plps: 000003. T1
 */
create or replace type T1 as object (id number, detail T2);
/
show errors type T1;
/*
 * Clus: 000001. EMP_DEPT_CLU
 */
drop cluster EMP_DEPT_CLU including tables cascade constraints;
create cluster EMP_DEPT_CLU
( DEPTNO                           number(2)       
) index size 600
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
create index EMP_DEPT_CLU_IX on cluster EMP_DEPT_CLU
  pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
/*
 * Clus: 000002. PRODUCT_CLU
 */
drop cluster PRODUCT_CLU including tables cascade constraints;
create cluster PRODUCT_CLU
( PROD_ID                          number(8)       
) hashkeys 1000 hash is PROD_ID 
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
/*
 * Tabs: 000001. A
 */
drop table A cascade constraints;
create table A
( A_ID                             number(6)       
, B_ID                             number(6)       
, constraint PK_A                             primary key 
  ( A_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K minextents 1 maxextents 505 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_A on A
( A_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table A
  enable validate constraint PK_A 
;
/*
 * Tabs: 000002. A/B
 */
drop table A/B;
create table A/B
( X                                number          
, Y                                varchar2(5)     
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000003. B
 */
drop table B cascade constraints;
create table B
( B_ID                             number(6)       
, A_ID                             number(6)       
, constraint PK_B                             primary key 
  ( B_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_B on B
( B_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table B
  enable validate constraint PK_B 
;
/*
 * Tabs: 000004. CART_TMP
 */
drop table CART_TMP;
create global temporary table CART_TMP
( SESSION_ID                       number          
, PROD_ID                          number(8)       
, QTY                              number(6)       
) on commit preserve rows
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000005. COUNTRIES
 */
drop table COUNTRIES;
create table COUNTRIES
( COUNTRY_ID                       char(2)         
, NAME                             varchar2(60)    not null 
, REMARKS                          varchar2(2000)  
, constraint PK_COUNTRIES                     primary key 
  ( COUNTRY_ID
  ) not deferrable initially immediate validate
) organization index
  pctfree 10 initrans 2 maxtrans 255 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
  pctthreshold 20
  including NAME overflow /* segment_name = SYS_IOT_OVER_70134 */
  pctfree 10 pctused 40 initrans 1 maxtrans 255 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace OE_DATA2 
  parallel (degree 1 instances 1) 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000006. CUSTOMERS
 */
drop table CUSTOMERS cascade constraints;
create table CUSTOMERS
( CUST_ID                          number(10)      
, NAME                             varchar2(240)   not null 
, LEVEL_NO                         number(*,0)     
, CREDIT_LIMIT                     number(10,2)    
, SCORE                            number          
, DISCOUNT                         number(*,2)     
, RATING                           float           
, SINCE                            timestamp(6)    
, CREATED                          date            not null 
, PROFILE_TEXT                     clob            
, TOKEN                            raw(16)         
, STATUS                           varchar2(10)    
, NAME_UPPER                       varchar2(240)   
, constraint PK_CUSTOMERS                     primary key 
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
, /* constraint SYS_C0011000 */ unique 
  ( TOKEN
  ) not deferrable initially immediate disable novalidate
, constraint CK_CUSTOMERS_STATUS              check 
  ( STATUS IN ('A  B', 'OK', 'HOLD')
  ) not deferrable initially immediate enable validate
) lob (PROFILE_TEXT) store as (
  disable storage in row chunk 16384 pctversion 10 cache tablespace OE_DATA2
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070067C00010$$ index_name = SYS_IL0000070067C00010$$ */
pctfree 20 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64M next 64M minextents 1 maxextents unlimited 
  buffer_pool KEEP) tablespace USERS 
;
alter table CUSTOMERS modify
( CREATED                          default SYSDATE
, STATUS                           default 'OK'
, NAME_UPPER                       default UPPER("NAME")
);
create BITMAP index BX_CUSTOMERS_STATUS on CUSTOMERS
( STATUS
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_CREATED on CUSTOMERS
( "CREATED" DESC
, CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_NORM on CUSTOMERS
( "OE"."FN_NORM"("NAME") ASC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_UPPER_NAME on CUSTOMERS
( UPPER("NAME") ASC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_CUSTOMERS on CUSTOMERS
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index SYS_C0011000 on CUSTOMERS
( TOKEN
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table CUSTOMERS
  enable validate constraint PK_CUSTOMERS 
  enable validate unique (TOKEN) 
;
grant SELECT on CUSTOMERS to SCOTT with grant option;
noaudit all on CUSTOMERS;
audit update on CUSTOMERS by access whenever not successful;
/*
 * Tabs: 000007. CUSTOMER_PROFILES
 */
drop table CUSTOMER_PROFILES;
create table CUSTOMER_PROFILES
( CUST_ID                          number(10)      
, PROFILE                          T1              
, constraint PK_CUSTOMER_PROFILES             primary key 
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_CUSTOMER_PROFILES on CUSTOMER_PROFILES
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table CUSTOMER_PROFILES
  enable validate constraint PK_CUSTOMER_PROFILES 
;
/*
 * Tabs: 000008. DEPT
 */
create table DEPT
( DEPTNO                           number(2)       
, DNAME                            varchar2(14)    
, LOC                              varchar2(13)    
, constraint PK_DEPT                          primary key 
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
) cluster EMP_DEPT_CLU (DEPTNO)
;
create UNIQUE index PK_DEPT on DEPT
( DEPTNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table DEPT
  enable validate constraint PK_DEPT 
;
/*
 * Tabs: 000009. EMP
 */
create table EMP
( EMPNO                            number(4)       
, ENAME                            varchar2(30)    
, EMAIL                            varchar2(60)    
, MGR                              number(4)       
, DEPTNO                           number(2)       
, SAL                              number(7,2)     
, RESUME                           long            
, constraint PK_EMP                           primary key 
  ( EMPNO
  ) not deferrable initially immediate disable novalidate
, constraint UK_EMP_ENAME                     unique 
  ( ENAME
  ) not deferrable initially immediate disable novalidate
) cluster EMP_DEPT_CLU (DEPTNO)
;
create UNIQUE index PK_EMP on EMP
( EMPNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index UX_EMP_EMAIL on EMP
( EMAIL
) reverse pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table EMP
  enable validate constraint PK_EMP 
;
create or replace trigger EMP_AUDIT
after delete on EMP
begin
  null;
end;
/
show errors trigger EMP_AUDIT;
alter trigger EMP_AUDIT disable;
create or replace trigger EMP_BIU
before insert or update on EMP
for each row
when (new.sal > 0)
begin
  :new.ename := upper(:new.ename);
end;
/
show errors trigger EMP_BIU;
create materialized view log on EMP
  pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
with rowid excluding new values
;
/*
 * Tabs: 000010. EXT_RATES
 */
drop table EXT_RATES;
create table EXT_RATES
( CURRENCY                         char(3)         
, RATE                             number(12,6)    
) nocache parallel (degree 1 instances 1) 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000011. MV_DEPT_COPY
 */
drop table MV_DEPT_COPY;
create table MV_DEPT_COPY
( DEPTNO                           number(2)       
, DNAME                            varchar2(14)    
, constraint PK_MV_DEPT_COPY                  primary key 
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_MV_DEPT_COPY on MV_DEPT_COPY
( DEPTNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table MV_DEPT_COPY
  enable validate constraint PK_MV_DEPT_COPY 
;
/*
 * Tabs: 000012. Mixed Case
 */
drop table Mixed Case;
create table Mixed Case
( Id                               number(6)       
, Some Text                        varchar2(20)    
, constraint Mixed PK                         primary key 
  ( Id
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index Mixed PK on Mixed Case
( Id
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table Mixed Case
  enable validate constraint Mixed PK 
;
/*
 * Tabs: 000013. ORDERS
 */
drop table ORDERS cascade constraints;
create table ORDERS
( ORDER_ID                         number(10)      
, ORDERED                          date            
, CUST_ID                          number(10)      not null 
, STATUS                           char(1)         not null 
, TOTAL                            number(12,2)    
, constraint PK_ORDERS                        primary key 
  ( ORDER_ID
  , ORDERED
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (ORDERED)
( partition P2024_01 values less than (to_date('2024-02-01','YYYY-MM-DD')) tablespace OE_ARCH 
, partition P2024_02 values less than (to_date('2024-03-01','YYYY-MM-DD')) 
, partition P2024_03 values less than (to_date('2024-04-01','YYYY-MM-DD')) 
, partition P2024_04 values less than (to_date('2024-05-01','YYYY-MM-DD')) 
, partition P2024_05 values less than (to_date('2024-06-01','YYYY-MM-DD')) 
, partition P2024_06 values less than (to_date('2024-07-01','YYYY-MM-DD')) 
, partition PMAX values less than (maxvalue) 
) ;
alter table ORDERS modify
( STATUS                           default 'N'
);
create index IX_ORDERS_CUST on ORDERS
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
global partition by RANGE (CUST_ID)
( partition GX_LOW values less than (1000) tablespace OE_IDX
, partition GX_MAX values less than (maxvalue) tablespace OE_IDX
) ;
create index IX_ORDERS_ORDERED on ORDERS
( ORDERED
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
( partition P2024_01 tablespace OE_ARCH
, partition P2024_02 tablespace USERS
, partition P2024_03 tablespace OE_IDX
, partition P2024_04 tablespace USERS
, partition P2024_05 tablespace USERS
, partition P2024_06 tablespace USERS
, partition PMAX tablespace USERS
) ;
create UNIQUE index PK_ORDERS on ORDERS
( ORDER_ID
, ORDERED
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDERS
  enable validate constraint PK_ORDERS 
;
grant INSERT on ORDERS to SCOTT;
grant SELECT on ORDERS to SCOTT;
noaudit all on ORDERS;
audit delete on ORDERS by access whenever successful;
audit insert on ORDERS by session whenever successful;
audit insert on ORDERS by session whenever not successful;
audit select on ORDERS by access whenever successful;
audit select on ORDERS by session whenever not successful;
create materialized view log on ORDERS
  pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
with primary key ( CUST_ID
, STATUS
) excluding new values
;
/*
 * Tabs: 000014. ORDER_EVENTS
 */
drop table ORDER_EVENTS;
create table ORDER_EVENTS
( EVENT_ID                         number(12)      
, ORDER_ID                         number(10)      
, NOTE                             varchar2(200)   
, constraint PK_ORDER_EVENTS                  primary key 
  ( EVENT_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by HASH (EVENT_ID)
partitions 2 store in (USERS, OE_DATA2)
;
create UNIQUE index PK_ORDER_EVENTS on ORDER_EVENTS
( EVENT_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDER_EVENTS
  enable validate constraint PK_ORDER_EVENTS 
;
/*
 * Tabs: 000015. ORDER_ITEMS
 */
drop table ORDER_ITEMS;
create table ORDER_ITEMS
( ORDER_ID                         number(10)      
, ORDERED                          date            
, LINE_NO                          number(4)       
, PROD_ID                          number(8)       not null 
, QTY                              number(6)       
, REF_NO                           varchar2(20)    
, STATE                            char(1)         not null 
, constraint PK_ORDER_ITEMS                   primary key 
  ( ORDER_ID
  , ORDERED
  , LINE_NO
  ) not deferrable initially immediate disable novalidate
, constraint CK_ITEMS_QTY                     check 
  ( qty > 0 OR ref_no IS NOT NULL
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (ORDERED)
subpartition by LIST (STATE)
( partition PI_2024H1 values less than (to_date('2024-07-01','YYYY-MM-DD')) 
  ( subpartition PI_2024H1_SP_OPEN 
  , subpartition PI_2024H1_SP_SHIPPED tablespace OE_DATA2 
  , subpartition PI_2024H1_SP_OTHER 
  )
, partition PI_MAX values less than (maxvalue) 
  ( subpartition PI_MAX_OPEN 
  , subpartition PI_MAX_REST 
  )
) ;
alter table ORDER_ITEMS modify
( STATE                            default 'O'
);
create index IX_ITEMS_PROD on ORDER_ITEMS
( PROD_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
;
create UNIQUE index PK_ORDER_ITEMS on ORDER_ITEMS
( ORDER_ID
, ORDERED
, LINE_NO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDER_ITEMS
  enable validate constraint PK_ORDER_ITEMS 
;
/*
 * Tabs: 000016. ORDER_LOG
 */
drop table ORDER_LOG;
create table ORDER_LOG
( LOG_ID                           number(12)      not null 
, LOGGED                           date            not null 
, TEXT                             varchar2(400)   
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (LOGGED)
( partition P_START values less than (to_date('2024-01-01','YYYY-MM-DD')) 
, partition /* SYS_P1043 */ values less than (to_date('2024-02-01','YYYY-MM-DD')) 
) ;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000017. ORDER_NOTES
 */
drop table ORDER_NOTES;
create table ORDER_NOTES
( NOTE_ID                          number(10)      
, ORDER_ID                         number(10)      not null 
, ORDERED                          date            not null 
, NOTE                             varchar2(4000)  
, constraint PK_ORDER_NOTES                   primary key 
  ( NOTE_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by REFERENCE ( partition P2024_01 tablespace OE_ARCH 
, partition P2024_02 
, partition P2024_03 
, partition P2024_04 
, partition P2024_05 
, partition P2024_06 
, partition PMAX 
) ;
create UNIQUE index PK_ORDER_NOTES on ORDER_NOTES
( NOTE_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDER_NOTES
  enable validate constraint PK_ORDER_NOTES 
;
/*
 * Tabs: 000018. PRODUCTS
 */
create table PRODUCTS
( PROD_ID                          number(8)       
, NAME                             varchar2(80)    
, PRICE                            number(9,2)     
, constraint PK_PRODUCTS                      primary key 
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
) cluster PRODUCT_CLU (PROD_ID)
;
create UNIQUE index PK_PRODUCTS on PRODUCTS
( PROD_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table PRODUCTS
  enable validate constraint PK_PRODUCTS 
;
/*
 * Tabs: 000019. REGION_CODES
 */
drop table REGION_CODES;
create table REGION_CODES
( CODE                             varchar2(2)     
, NAME                             varchar2(40)    
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by LIST (CODE)
( partition P_NULL_A values (null, 'A') 
, partition P_EU values ('DE', 'FR') 
, partition P_OTHER values (default) 
) ;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000020. SHIPMENTS
 */
drop table SHIPMENTS;
create table SHIPMENTS
( SHIP_YEAR                        number(4)       not null 
, SHIP_MONTH                       number(2)       not null 
, ORDER_ID                         number(10)      
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (SHIP_YEAR, SHIP_MONTH)
( partition P2024_H1 values less than (2024, 7) 
, partition PMAX values less than (maxvalue, maxvalue) 
) ;
-- No Effective PK or AK constraints.
/*
 * Snps: 000001. MV_CUST_TOTALS
 */
drop materialized view MV_CUST_TOTALS;
create materialized view MV_CUST_TOTALS
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
refresh COMPLETE on DEMAND 
enable query rewrite as
SELECT CUST_ID, SUM(TOTAL) TOTAL FROM MV_ORDER_TOTALS GROUP BY CUST_ID
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000002. MV_DEPT_COPY
 */
drop materialized view MV_DEPT_COPY;
create materialized view MV_DEPT_COPY
on prebuilt table 
refresh COMPLETE on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT DEPTNO, DNAME FROM DEPT
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000003. MV_EMP_ROWID
 */
drop materialized view MV_EMP_ROWID;
create materialized view MV_EMP_ROWID
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
using index /* I_SNAP$_MV_EMP_ROWID */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS refresh FAST on DEMAND with ROWID 
disable query rewrite as
SELECT EMPNO, ENAME, SAL FROM EMP
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000004. MV_ORDER_TOTALS
 */
drop materialized view MV_ORDER_TOTALS;
create materialized view MV_ORDER_TOTALS
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
using index /* PK_ORDERS1 */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS refresh FAST on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT ORDER_ID, ORDERED, CUST_ID, TOTAL FROM ORDERS
;
-- No Effective PK or AK constraints.
/*
 * Chds: 000001. A_FK
 */
alter table A add
( constraint FK_A_B                           foreign key 
  ( B_ID
  ) references B
  ( B_ID
  ) not deferrable initially immediate disable novalidate
);
alter table A
  enable validate constraint FK_A_B 
;
/*
 * Chds: 000002. B_FK
 */
alter table B add
( constraint FK_B_A                           foreign key 
  ( A_ID
  ) references A
  ( A_ID
  ) not deferrable initially immediate disable novalidate
);
alter table B
  enable validate constraint FK_B_A 
;
/*
 * Chds: 000003. CUSTOMER_PROFILES_FK
 */
alter table CUSTOMER_PROFILES add
( constraint FK_PROFILES_CUSTOMER             foreign key 
  ( CUST_ID
  ) references CUSTOMERS
  ( CUST_ID
  ) on delete cascade not deferrable initially immediate disable novalidate
);
alter table CUSTOMER_PROFILES
  enable validate constraint FK_PROFILES_CUSTOMER 
;
/*
 * Chds: 000004. EMP_FK
 */
alter table EMP add
( constraint FK_EMP_DEPT                      foreign key 
  ( DEPTNO
  ) references DEPT
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
, constraint FK_EMP_MGR                       foreign key 
  ( MGR
  ) references EMP
  ( EMPNO
  ) on delete set null not deferrable initially immediate disable novalidate
);
alter table EMP
  enable validate constraint FK_EMP_DEPT 
  enable validate constraint FK_EMP_MGR 
;
/*
 * Chds: 000005. ORDERS_FK
 */
alter table ORDERS add
( constraint FK_ORDERS_CUSTOMER               foreign key 
  ( CUST_ID
  ) references CUSTOMERS
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
);
alter table ORDERS
  enable validate constraint FK_ORDERS_CUSTOMER 
;
/*
 * Chds: 000006. ORDER_ITEMS_FK
 */
alter table ORDER_ITEMS add
( constraint FK_ITEMS_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) on delete cascade deferrable initially deferred disable novalidate
, constraint FK_ITEMS_PRODUCT                 foreign key 
  ( PROD_ID
  ) references PRODUCTS
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
);
alter table ORDER_ITEMS
  enable validate constraint FK_ITEMS_ORDER 
  enable validate constraint FK_ITEMS_PRODUCT 
;
/*
 * Chds: 000007. ORDER_NOTES_FK
 */
alter table ORDER_NOTES add
( constraint FK_NOTES_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) not deferrable initially immediate disable novalidate
);
alter table ORDER_NOTES
  enable validate constraint FK_NOTES_ORDER 
;
/*
 * Refs: 000001. RG_MANUAL_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"OE"."RG_MANUAL"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'OE'
    and rname = 'RG_MANUAL'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := 'OE.MV_EMP_ROWID';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('40000101000000','YYYYMMDDHH24MISS')
  ,  interval             => null
  ,  implicit_destroy     => true
  ,  rollback_seg         => null
  );
end;
/
/*
 * Refs: 000002. RG_ORDERS_RG
 */
declare
  mviews dbms_utility.uncl_array;
  refg_name varchar2(67) default '"OE"."RG_ORDERS"';
begin
  for rec in (
    select rname from all_refresh
    where rowner = 'OE'
    and rname = 'RG_ORDERS'
  ) loop
	dbms_refresh.destroy (refg_name);
  end loop;
  mviews(1) := 'OE.MV_CUST_TOTALS';
  mviews(2) := 'OE.MV_ORDER_TOTALS';
  mviews(mviews.last + 1) := null;
  dbms_refresh.make
  (  name                 => refg_name
  ,  tab                  => mviews
  ,  next_date            => to_date('20250102000000','YYYYMMDDHH24MISS')
  ,  interval             => 'SYSDATE + 1'
  ,  implicit_destroy     => false
  ,  rollback_seg         => null
  );
end;
/
/*
 * View: 000001. V_ACTIVE_CUSTOMERS
 */
create or replace force view V_ACTIVE_CUSTOMERS
( CUST_ID
, NAME
, STATUS
) as
select cust_id, name, status
from customers

where status = 'OK'
;
show errors view V_ACTIVE_CUSTOMERS;
grant SELECT on V_ACTIVE_CUSTOMERS to PUBLIC;
/*
 * View: 000002. V_EMP_DEPT
 */
create or replace force view V_EMP_DEPT
( EMPNO
, ENAME
, DNAME
) as
select e.empno, e.ename, d.dname from emp e, dept d where d.deptno = e.deptno
;
show errors view V_EMP_DEPT;
create or replace trigger V_EMP_DEPT_IOI
instead of insert on V_EMP_DEPT
for each row
begin
  insert into emp (empno, ename) values (:new.empno, :new.ename);
end;
/
show errors trigger V_EMP_DEPT_IOI;
/*
 * Plss: 000001. PKG_ORDERS
 */
create or replace package PKG_ORDERS is
  procedure purge(p_status in varchar2);
  procedure recalc;
end PKG_ORDERS;
/
show errors package PKG_ORDERS;
grant EXECUTE on PKG_ORDERS to SCOTT with grant option;
noaudit all on PKG_ORDERS;
audit execute on PKG_ORDERS by session whenever successful;
audit execute on PKG_ORDERS by session whenever not successful;
/*
 * Plss: 000002. P_PONG
 */
create or replace procedure P_PONG(n in number) is
begin
  if n > 0 then P_PING(n - 1); end if;
end;
/
show errors procedure P_PONG;
/*
 * Plss: 000003. PKG_ORDERS_BODY
 */
create or replace package body PKG_ORDERS is
  procedure purge(p_status in varchar2) is
  begin
    delete from orders where status = p_status;
  end purge;
  procedure recalc is
  begin
    update orders set total = 0 where total is null;
  end recalc;
end PKG_ORDERS;
/
show errors package body PKG_ORDERS;
/*
 * Plss: 000004. P_PING
 */
create or replace procedure P_PING(n in number) is
begin
  if n > 0 then P_PONG(n - 1); end if;
end;
/
show errors procedure P_PING;
/*
 * Syns: 000001. S_ORDERS
 */
drop synonym S_ORDERS;
create synonym S_ORDERS for ORDERS;
/*
 * Syns: 000002. S_REMOTE_DEPT
 */
drop synonym S_REMOTE_DEPT;
create synonym S_REMOTE_DEPT for SCOTT.DEPT@LNK_SCOTT;
/*
 * Syns: 000003. S_SCOTT_EMP
 */
drop synonym S_SCOTT_EMP;
create synonym S_SCOTT_EMP for SCOTT.EMP;
/*
 * Snps: 000005. MV_ACTIVE
 */
drop materialized view MV_ACTIVE;
create materialized view MV_ACTIVE
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT CUST_ID, NAME FROM V_ACTIVE_CUSTOMERS
;
-- No Effective PK or AK constraints.
/*
 * Jobs: 000001. JOB_0000000042
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'PKG_ORDERS.purge(''C'');'
  ,  next_date => to_date('20250102030000','YYYYMMDDHH24MISS')
  ,  interval  => 'TRUNC(SYSDATE) + 1 + 3/24'
  );
end;
/
/*
 * Jobs: 000002. JOB_0000000043
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'PKG_ORDERS.recalc;'
  ,  next_date => to_date('20250105000000','YYYYMMDDHH24MISS')
  ,  interval  => null
  );
end;
/
/*
 * Jobs: 000003. JOB_0000000044
 */
declare
  job_no binary_integer;
begin
  dbms_job.submit
  (  job       => job_no
  ,  what      => 'insert into order_log (log_id, logged, text) values (0, sysdate, ''it''''s done'');'
  ,  next_date => to_date('20250201000000','YYYYMMDDHH24MISS')
  ,  interval  => 'ADD_MONTHS(SYSDATE, 1)'
  );
  dbms_job.broken(job_no, true);
end;
/
timing stop;
spool off;
exit;
