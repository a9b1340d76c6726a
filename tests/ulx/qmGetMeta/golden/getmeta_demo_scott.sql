==> meta.sql <==
set feedback off linesize 250 trimspool on tab off echo on verify off;
set concat off define on pagesize 1000;
set sqlblanklines on;
column ERROR format a80
spool meta.log;
/*
 * Date and time                   = <masked>
 * Global_name                     = STANDIN.LOCALDOMAIN                                             
 * Release identifier              = 1101000700
 * Target schema                   = SCOTT                         
 * Produced by                     = SCOTT                         
 * Number of db links       (Dlns) =             0
 * Number of sequences      (Seqs) =             2
 * Number of named PL/SQLs  (Plps) =             0
 * Number of clusters       (Clus) =             0
 * Number of all tables     (Tabs) =            25
 * Number of snapshots      (Snps) =             0
 * Number of child tables   (Chds) =            15
 * Number of refresh groups (Refs) =             0
 * Number of views          (View) =             2
 * Number of named PL/SQLs  (Plss) =             7
 * Number of synonyms       (Syns) =             0
 * Number of job queues     (Jobs) =             0
 *
 * This script file was described by <masked>
 * <masked>
 *
 */
timing start;
set define off;
/*
 * Seqs: 000001. CUSTOMER_SEQ
 */
drop sequence CUSTOMER_SEQ;
create sequence CUSTOMER_SEQ
  nominvalue
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with 501
;
/*
 * Seqs: 000002. ORDER_SEQ
 */
drop sequence ORDER_SEQ;
create sequence ORDER_SEQ
  nominvalue
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with 2001
;
/*
 * Tabs: 000001. AUDIT_LOG
 */
drop table AUDIT_LOG;
create table AUDIT_LOG
( LOG_ID                           number(12)      
, LOGGED                           timestamp(6)    not null 
, ACTION                           varchar2(10)    not null 
, DETAIL                           varchar2(4000)  
, constraint PK_AUDIT_LOG                     primary key 
  ( LOG_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_AUDIT_LOG on AUDIT_LOG
( LOG_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table AUDIT_LOG
  enable validate constraint PK_AUDIT_LOG 
;
/*
 * Tabs: 000002. BONUS
 */
drop table BONUS;
create table BONUS
( ENAME                            varchar2(10)    
, JOB                              varchar2(9)     
, SAL                              number          
, COMM                             number          
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000003. CATEGORIES
 */
drop table CATEGORIES cascade constraints;
create table CATEGORIES
( CAT_ID                           number(6)       
, NAME                             varchar2(40)    not null 
, PARENT_ID                        number(6)       
, constraint PK_CATEGORIES                    primary key 
  ( CAT_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_CATEGORIES on CATEGORIES
( CAT_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table CATEGORIES
  enable validate constraint PK_CATEGORIES 
;
/*
 * Tabs: 000004. CUSTOMERS
 */
drop table CUSTOMERS cascade constraints;
create table CUSTOMERS
( CUST_ID                          number(10)      
, NAME                             varchar2(60)    not null 
, EMAIL                            varchar2(120)   
, REGION_ID                        number(4)       
, CREATED                          date            not null 
, CREDIT_LIMIT                     number(12,2)    
, constraint PK_CUSTOMERS                     primary key 
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
, constraint UK_CUSTOMERS_EMAIL               unique 
  ( EMAIL
  ) not deferrable initially immediate disable novalidate
, constraint CK_CUSTOMERS_CREDIT              check 
  ( CREDIT_LIMIT >= 0
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table CUSTOMERS modify
( CREATED                          default SYSDATE
, CREDIT_LIMIT                     default 1000
);
create index IX_CUSTOMERS_REGION on CUSTOMERS
( REGION_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_UPPER_NAME on CUSTOMERS
( UPPER(NAME) ASC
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
create UNIQUE index UK_CUSTOMERS_EMAIL on CUSTOMERS
( EMAIL
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table CUSTOMERS
  enable validate constraint PK_CUSTOMERS 
  enable validate constraint UK_CUSTOMERS_EMAIL 
;
grant SELECT on CUSTOMERS to SYSTEM;
/*
 * Tabs: 000005. DEPT
 */
drop table DEPT cascade constraints;
create table DEPT
( DEPTNO                           number(2)       
, DNAME                            varchar2(14)    
, LOC                              varchar2(13)    
, constraint PK_DEPT                          primary key 
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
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
 * Tabs: 000006. DOCS
 */
drop table DOCS;
create table DOCS
( ID                               number(10)      
, TITLE                            varchar2(100 char) 
, BODY                             clob            
, IMAGE                            blob            
, NOTES                            long            
, constraint PK_DOCS                          primary key 
  ( ID
  ) not deferrable initially immediate disable novalidate
) lob (BODY) store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace USERS
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070009C00003$$ index_name = SYS_IL0000070009C00003$$ */
lob (IMAGE) store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace USERS
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070010C00004$$ index_name = SYS_IL0000070010C00004$$ */
pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_DOCS on DOCS
( ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table DOCS
  enable validate constraint PK_DOCS 
;
/*
 * Tabs: 000007. EMP
 */
drop table EMP cascade constraints;
create table EMP
( EMPNO                            number(4)       
, ENAME                            varchar2(10)    
, JOB                              varchar2(9)     
, MGR                              number(4)       
, HIREDATE                         date            
, SAL                              number(7,2)     
, COMM                             number(7,2)     
, DEPTNO                           number(2)       
, constraint PK_EMP                           primary key 
  ( EMPNO
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_EMP on EMP
( EMPNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table EMP
  enable validate constraint PK_EMP 
;
/*
 * Tabs: 000008. EXCEPTIONS
 */
drop table EXCEPTIONS;
create table EXCEPTIONS
( ROW_ID                           rowid           
, OWNER                            varchar2(30)    
, TABLE_NAME                       varchar2(30)    
, CONSTRAINT                       varchar2(30)    
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000009. ORDERS
 */
drop table ORDERS cascade constraints;
create table ORDERS
( ORDER_ID                         number(10)      
, CUST_ID                          number(10)      not null 
, EMPNO                            number(4)       
, ORDERED                          date            not null 
, STATUS                           char(1)         not null 
, constraint PK_ORDERS                        primary key 
  ( ORDER_ID
  ) not deferrable initially immediate disable novalidate
, constraint CK_ORDERS_STATUS                 check 
  ( STATUS IN ('N', 'P', 'S', 'C')
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDERS modify
( STATUS                           default 'N'
);
create index IX_ORDERS_CUST on ORDERS
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_ORDERS_ORDERED on ORDERS
( ORDERED
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_ORDERS on ORDERS
( ORDER_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDERS
  enable validate constraint PK_ORDERS 
;
create or replace trigger ORDERS_BIU
before insert on ORDERS
for each row
begin null; end;
/
show errors trigger ORDERS_BIU;
grant SELECT on ORDERS to SYSTEM;
/*
 * Tabs: 000010. ORDER_ITEMS
 */
drop table ORDER_ITEMS;
create table ORDER_ITEMS
( ORDER_ID                         number(10)      
, LINE_NO                          number(4)       
, PROD_ID                          number(8)       not null 
, QTY                              number(6)       not null 
, AMOUNT                           number(12,2)    not null 
, constraint PK_ORDER_ITEMS                   primary key 
  ( ORDER_ID
  , LINE_NO
  ) not deferrable initially immediate disable novalidate
, constraint CK_ORDER_ITEMS_QTY               check 
  ( QTY > 0
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_ORDER_ITEMS_PROD on ORDER_ITEMS
( PROD_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_ORDER_ITEMS on ORDER_ITEMS
( ORDER_ID
, LINE_NO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDER_ITEMS
  enable validate constraint PK_ORDER_ITEMS 
;
/*
 * Tabs: 000011. PRODUCTS
 */
drop table PRODUCTS cascade constraints;
create table PRODUCTS
( PROD_ID                          number(8)       
, NAME                             varchar2(80)    not null 
, CAT_ID                           number(6)       not null 
, PRICE                            number(9,2)     not null 
, SPEC                             clob            
, PHOTO                            blob            
, constraint PK_PRODUCTS                      primary key 
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
, constraint CK_PRODUCTS_PRICE                check 
  ( PRICE >= 0
  ) not deferrable initially immediate enable validate
) lob (PHOTO) store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace USERS
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070024C00006$$ index_name = SYS_IL0000070024C00006$$ */
lob (SPEC) store as (
  enable storage in row chunk 8192 pctversion 10 nocache logging tablespace USERS
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT)
) /* segment_name = SYS_LOB0000070023C00005$$ index_name = SYS_IL0000070023C00005$$ */
pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create index IX_PRODUCTS_CAT on PRODUCTS
( CAT_ID
, "PRICE" DESC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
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
 * Tabs: 000012. PRODUCT_NOTES
 */
drop table PRODUCT_NOTES;
create table PRODUCT_NOTES
( PROD_ID                          number(8)       
, NOTES                            long            
, constraint PK_PRODUCT_NOTES                 primary key 
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_PRODUCT_NOTES on PRODUCT_NOTES
( PROD_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table PRODUCT_NOTES
  enable validate constraint PK_PRODUCT_NOTES 
;
/*
 * Tabs: 000013. REGIONS
 */
drop table REGIONS cascade constraints;
create table REGIONS
( REGION_ID                        number(4)       
, NAME                             varchar2(30)    not null 
, constraint PK_REGIONS                       primary key 
  ( REGION_ID
  ) not deferrable initially immediate disable novalidate
, constraint UK_REGIONS_NAME                  unique 
  ( NAME
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_REGIONS on REGIONS
( REGION_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index UK_REGIONS_NAME on REGIONS
( NAME
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table REGIONS
  enable validate constraint PK_REGIONS 
  enable validate constraint UK_REGIONS_NAME 
;
/*
 * Tabs: 000014. SALES
 */
drop table SALES;
create table SALES
( SALE_ID                          number(10)      
, SOLD                             date            
, REGION_ID                        number(4)       not null 
, AMOUNT                           number(12,2)    not null 
, constraint PK_SALES                         primary key 
  ( SALE_ID
  , SOLD
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (SOLD)
( partition P2023 values less than (
    TO_DATE(' 2024-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')
  ) 
, partition P2024 values less than (
    TO_DATE(' 2025-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')
  ) 
, partition P2025 values less than (
    TO_DATE(' 2026-01-01 00:00:00', 'SYYYY-MM-DD HH24:MI:SS')
  ) 
, partition PMAX values less than (maxvalue) 
) ;
create index IX_SALES_REGION on SALES
( REGION_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_SALES on SALES
( SALE_ID
, SOLD
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table SALES
  enable validate constraint PK_SALES 
;
/*
 * Tabs: 000015. SALGRADE
 */
drop table SALGRADE;
create table SALGRADE
( GRADE                            number          
, LOSAL                            number          
, HISAL                            number          
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000016. WT_A
 */
drop table WT_A cascade constraints;
create table WT_A
( A_ID                             number(4)       
, B_ID                             number(4)       
, constraint WT_A_PK                          primary key 
  ( A_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_A_PK on WT_A
( A_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_A
  enable validate constraint WT_A_PK 
;
/*
 * Tabs: 000017. WT_B
 */
drop table WT_B cascade constraints;
create table WT_B
( B_ID                             number(4)       
, A_ID                             number(4)       
, constraint WT_B_PK                          primary key 
  ( B_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_B_PK on WT_B
( B_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_B
  enable validate constraint WT_B_PK 
;
/*
 * Tabs: 000018. WT_CITY
 */
drop table WT_CITY cascade constraints;
create table WT_CITY
( CITY_ID                          number(6)       
, COUNTRY_ID                       number(4)       
, NAME                             varchar2(30)    
, constraint WT_CITY_PK                       primary key 
  ( CITY_ID
  ) not deferrable initially immediate disable novalidate
, constraint WT_CITY_UK01                     unique 
  ( NAME
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_CITY_PK on WT_CITY
( CITY_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_CITY_UK01 on WT_CITY
( NAME
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_CITY
  enable validate constraint WT_CITY_PK 
  enable validate constraint WT_CITY_UK01 
;
/*
 * Tabs: 000019. WT_COUNTRY
 */
drop table WT_COUNTRY cascade constraints;
create table WT_COUNTRY
( COUNTRY_ID                       number(4)       
, REGION_ID                        number(4)       
, NAME                             varchar2(30)    
, constraint WT_COUNTRY_PK                    primary key 
  ( COUNTRY_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_COUNTRY_PK on WT_COUNTRY
( COUNTRY_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_COUNTRY
  enable validate constraint WT_COUNTRY_PK 
;
/*
 * Tabs: 000020. WT_IOT
 */
drop table WT_IOT cascade constraints;
create table WT_IOT
( K                                number(4)       
, V                                varchar2(10)    
, constraint WT_IOT_PK                        primary key 
  ( K
  ) not deferrable initially immediate validate
) organization index
  pctfree 10 initrans 2 maxtrans 255 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
  pctthreshold 50
  parallel (degree 1 instances 1) 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000021. WT_IOT_REF
 */
drop table WT_IOT_REF;
create table WT_IOT_REF
( ID                               number(4)       
, K                                number(4)       
, constraint WT_IOT_REF_PK                    primary key 
  ( ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_IOT_REF_PK on WT_IOT_REF
( ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_IOT_REF
  enable validate constraint WT_IOT_REF_PK 
;
/*
 * Tabs: 000022. WT_LONE
 */
drop table WT_LONE;
create table WT_LONE
( X                                varchar2(10)    
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000023. WT_REGION
 */
drop table WT_REGION cascade constraints;
create table WT_REGION
( REGION_ID                        number(4)       
, NAME                             varchar2(30)    not null 
, constraint WT_REGION_PK                     primary key 
  ( REGION_ID
  ) not deferrable initially immediate disable novalidate
, constraint WT_REGION_CK01                   check 
  ( REGION_ID > 0
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_REGION_PK on WT_REGION
( REGION_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_REGION
  enable validate constraint WT_REGION_PK 
;
/*
 * Tabs: 000024. WT_SALE
 */
drop table WT_SALE;
create table WT_SALE
( SALE_ID                          number(10)      
, STORE_ID                         number(6)       
, AMOUNT                           number(10,2)    
, constraint WT_SALE_PK                       primary key 
  ( SALE_ID
  ) not deferrable initially immediate disable novalidate
, constraint WT_SALE_CK01                     check 
  ( AMOUNT >= 0
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_SALE_PK on WT_SALE
( SALE_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_SALE
  enable validate constraint WT_SALE_PK 
;
/*
 * Tabs: 000025. WT_STORE
 */
drop table WT_STORE cascade constraints;
create table WT_STORE
( STORE_ID                         number(6)       
, CITY_ID                          number(6)       
, constraint WT_STORE_PK                      primary key 
  ( STORE_ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index WT_STORE_PK on WT_STORE
( STORE_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table WT_STORE
  enable validate constraint WT_STORE_PK 
;
create or replace trigger WT_STORE_TRG
before insert on WT_STORE
for each row
begin null; end;
/
show errors trigger WT_STORE_TRG;
/*
 * Chds: 000001. CATEGORIES_FK
 */
alter table CATEGORIES add
( constraint FK_CATEGORIES_PARENT             foreign key 
  ( PARENT_ID
  ) references CATEGORIES
  ( CAT_ID
  ) not deferrable initially immediate disable novalidate
);
alter table CATEGORIES
  enable validate constraint FK_CATEGORIES_PARENT 
;
/*
 * Chds: 000002. CUSTOMERS_FK
 */
alter table CUSTOMERS add
( constraint FK_CUSTOMERS_REGION              foreign key 
  ( REGION_ID
  ) references REGIONS
  ( REGION_ID
  ) not deferrable initially immediate disable novalidate
);
alter table CUSTOMERS
  enable validate constraint FK_CUSTOMERS_REGION 
;
/*
 * Chds: 000003. EMP_FK
 */
alter table EMP add
( constraint FK_DEPTNO                        foreign key 
  ( DEPTNO
  ) references DEPT
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
);
alter table EMP
  enable validate constraint FK_DEPTNO 
;
/*
 * Chds: 000004. ORDERS_FK
 */
alter table ORDERS add
( constraint FK_ORDERS_CUST                   foreign key 
  ( CUST_ID
  ) references CUSTOMERS
  ( CUST_ID
  ) not deferrable initially immediate disable novalidate
, constraint FK_ORDERS_EMP                    foreign key 
  ( EMPNO
  ) references EMP
  ( EMPNO
  ) not deferrable initially immediate disable novalidate
);
alter table ORDERS
  enable validate constraint FK_ORDERS_CUST 
  enable validate constraint FK_ORDERS_EMP 
;
/*
 * Chds: 000005. ORDER_ITEMS_FK
 */
alter table ORDER_ITEMS add
( constraint FK_ORDER_ITEMS_ORDER             foreign key 
  ( ORDER_ID
  ) references ORDERS
  ( ORDER_ID
  ) on delete cascade not deferrable initially immediate disable novalidate
, constraint FK_ORDER_ITEMS_PROD              foreign key 
  ( PROD_ID
  ) references PRODUCTS
  ( PROD_ID
  ) not deferrable initially immediate disable novalidate
);
alter table ORDER_ITEMS
  enable validate constraint FK_ORDER_ITEMS_ORDER 
  enable validate constraint FK_ORDER_ITEMS_PROD 
;
/*
 * Chds: 000006. PRODUCTS_FK
 */
alter table PRODUCTS add
( constraint FK_PRODUCTS_CAT                  foreign key 
  ( CAT_ID
  ) references CATEGORIES
  ( CAT_ID
  ) not deferrable initially immediate disable novalidate
);
alter table PRODUCTS
  enable validate constraint FK_PRODUCTS_CAT 
;
/*
 * Chds: 000007. PRODUCT_NOTES_FK
 */
alter table PRODUCT_NOTES add
( constraint FK_PRODUCT_NOTES_PROD            foreign key 
  ( PROD_ID
  ) references PRODUCTS
  ( PROD_ID
  ) on delete cascade not deferrable initially immediate disable novalidate
);
alter table PRODUCT_NOTES
  enable validate constraint FK_PRODUCT_NOTES_PROD 
;
/*
 * Chds: 000008. SALES_FK
 */
alter table SALES add
( constraint FK_SALES_REGION                  foreign key 
  ( REGION_ID
  ) references REGIONS
  ( REGION_ID
  ) not deferrable initially immediate disable novalidate
);
alter table SALES
  enable validate constraint FK_SALES_REGION 
;
/*
 * Chds: 000009. WT_A_FK
 */
alter table WT_A add
( constraint WT_A_FK01                        foreign key 
  ( B_ID
  ) references WT_B
  ( B_ID
  ) not deferrable initially immediate disable novalidate
);
alter table WT_A
  enable validate constraint WT_A_FK01 
;
/*
 * Chds: 000010. WT_B_FK
 */
alter table WT_B add
( constraint WT_B_FK01                        foreign key 
  ( A_ID
  ) references WT_A
  ( A_ID
  ) not deferrable initially immediate disable novalidate
);
alter table WT_B
  enable validate constraint WT_B_FK01 
;
/*
 * Chds: 000011. WT_CITY_FK
 */
alter table WT_CITY add
( constraint WT_CITY_FK01                     foreign key 
  ( COUNTRY_ID
  ) references WT_COUNTRY
  ( COUNTRY_ID
  ) not deferrable initially immediate disable novalidate
);
alter table WT_CITY
  enable validate constraint WT_CITY_FK01 
;
/*
 * Chds: 000012. WT_COUNTRY_FK
 */
alter table WT_COUNTRY add
( constraint WT_COUNTRY_FK01                  foreign key 
  ( REGION_ID
  ) references WT_REGION
  ( REGION_ID
  ) not deferrable initially immediate disable novalidate
);
alter table WT_COUNTRY
  enable validate constraint WT_COUNTRY_FK01 
;
/*
 * Chds: 000013. WT_IOT_REF_FK
 */
alter table WT_IOT_REF add
( constraint WT_IOT_REF_FK01                  foreign key 
  ( K
  ) references WT_IOT
  ( K
  ) not deferrable initially immediate disable novalidate
);
alter table WT_IOT_REF
  enable validate constraint WT_IOT_REF_FK01 
;
/*
 * Chds: 000014. WT_SALE_FK
 */
alter table WT_SALE add
( constraint WT_SALE_FK01                     foreign key 
  ( STORE_ID
  ) references WT_STORE
  ( STORE_ID
  ) not deferrable initially immediate disable novalidate
);
-- No Effective FK constraints.
/*
 * Chds: 000015. WT_STORE_FK
 */
alter table WT_STORE add
( constraint WT_STORE_FK01                    foreign key 
  ( CITY_ID
  ) references WT_CITY
  ( CITY_ID
  ) not deferrable initially immediate disable novalidate
);
alter table WT_STORE
  enable validate constraint WT_STORE_FK01 
;
/*
 * View: 000001. EMP_DEPT_V
 */
create or replace force view EMP_DEPT_V
( EMPNO
, ENAME
, JOB
, DNAME
, LOC
) as
SELECT e.empno, e.ename, e.job, d.dname, d.loc FROM emp e, dept d WHERE d.deptno = e.deptno
;
show errors view EMP_DEPT_V;
/*
 * View: 000002. ORDER_TOTALS_V
 */
create or replace force view ORDER_TOTALS_V
( ORDER_ID
, CUST_ID
, TOTAL
) as
SELECT o.order_id, o.cust_id, SUM(i.amount) total FROM orders o, order_items i WHERE i.order_id = o.order_id GROUP BY o.order_id, o.cust_id
;
show errors view ORDER_TOTALS_V;
grant SELECT on ORDER_TOTALS_V to SYSTEM with grant option;
/*
 * Plss: 000001. ORDER_PKG
 */
create or replace package order_pkg is
  function total(p_order_id in number) return number;
  procedure set_status(p_order_id in number, p_status in char);
end order_pkg;
/
show errors package ORDER_PKG;
grant EXECUTE on ORDER_PKG to SYSTEM;
/*
 * Plss: 000002. WT_STALE
 */
create or replace procedure WT_STALE is
begin
  null
end;
/
show errors procedure WT_STALE;
/*
 * Plss: 000003. WT_UTIL
 */
create or replace package WT_UTIL is
  function twice(n number) return number;
end;
/
show errors package WT_UTIL;
/*
 * Plss: 000004. ORDER_PKG_BODY
 */
create or replace package body order_pkg is
  function total(p_order_id in number) return number is
    l_total number;
  begin
    select sum(amount) into l_total from order_items where order_id = p_order_id;
    return nvl(l_total, 0);
  end total;
  procedure set_status(p_order_id in number, p_status in char) is
  begin
    update orders set status = p_status where order_id = p_order_id;
  end set_status;
end order_pkg;
/
show errors package body ORDER_PKG;
/*
 * Plss: 000005. WT_CALC
 */
create or replace function WT_CALC(n number) return number is
begin
  return WT_UTIL.twice(n);
end;
/
show errors function WT_CALC;
/*
 * Plss: 000006. WT_UTIL_BODY
 */
create or replace package body WT_UTIL is
  function twice(n number) return number is begin return 2 * n; end;
end;
/
show errors package body WT_UTIL;
/*
 * Plss: 000007. WT_REPORT
 */
create or replace procedure WT_REPORT is
begin
  dbms_output.put_line(WT_CALC(1) || missing_var);
end;
/
show errors procedure WT_REPORT;
timing stop;
spool off;
exit;
