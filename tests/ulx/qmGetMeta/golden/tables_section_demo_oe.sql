/*
 * Clus: 000001. EMP_DEPT_CLU
 */
drop cluster EMP_DEPT_CLU including tables cascade constraints;
create cluster EMP_DEPT_CLU
( DEPTNO                           number(2)       
) index size 600
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
create index EMP_DEPT_CLU_IX on cluster EMP_DEPT_CLU
  pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
/*
 * Clus: 000002. PRODUCT_CLU
 */
drop cluster PRODUCT_CLU including tables cascade constraints;
create cluster PRODUCT_CLU
( PROD_ID                          number(8)       
) single table hashkeys 1000 hash is PROD_ID 
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_A on A
( A_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS compress 
;
create UNIQUE index PK_B on B
( B_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
  pctthreshold 20
  including NAME overflow /* segment_name = SYS_IOT_OVER_70134 */
  pctfree 10 pctused 40 initrans 1 maxtrans 255 
  storage (buffer_pool DEFAULT) tablespace OE_DATA2 
  parallel (degree 1 instances 1) 
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000006. CUSTOMERS
 */
drop table CUSTOMERS cascade constraints;
create table CUSTOMERS
( CUST_ID                          number(10)      
, NAME                             varchar2(60 char) not null 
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
, NAME_UPPER                       varchar2(60 char) generated always as (UPPER("NAME")) virtual 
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
) /* segment_name = SYS_LOB0000070067C00010$$ index_name = SYS_IL0000070067C00010$$ */
pctfree 20 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) enable row movement 
  storage (buffer_pool KEEP) tablespace USERS 
;
alter table CUSTOMERS modify
( CREATED                          default SYSDATE
, STATUS                           default 'OK'
);
create BITMAP index BX_CUSTOMERS_STATUS on CUSTOMERS
( STATUS
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_CREATED on CUSTOMERS
( "CREATED" DESC
, CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_NORM on CUSTOMERS
( "OE"."FN_NORM"("NAME") ASC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create index IX_CUSTOMERS_UPPER_NAME on CUSTOMERS
( UPPER("NAME") ASC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_CUSTOMERS on CUSTOMERS
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index SYS_C0011000 on CUSTOMERS
( TOKEN
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
alter table CUSTOMERS
  enable validate constraint PK_CUSTOMERS 
  enable validate unique (TOKEN) 
;
grant SELECT on CUSTOMERS to SCOTT with grant option;
comment on table CUSTOMERS is 'Customer''s master data

One row per customer';
comment on column CUSTOMERS.TOKEN is 'Opaque token; ''raw''';
comment on column CUSTOMERS.NAME_UPPER is 'Computed from NAME';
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
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_CUSTOMER_PROFILES on CUSTOMER_PROFILES
( CUST_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
) ;
create UNIQUE index PK_DEPT on DEPT
( DEPTNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
) ;
create UNIQUE index PK_EMP on EMP
( EMPNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index UX_EMP_EMAIL on EMP
( EMAIL
) reverse pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
with rowid, sequence excluding new values
;
/*
 * Tabs: 000010. EXT_RATES
 */
drop table EXT_RATES;
create table EXT_RATES
( CURRENCY                         char(3)         
, RATE                             number(12,6)    
) organization external (
  type ORACLE_LOADER
  default directory OE_DATA
  access parameters (
    records delimited by newline
  fields terminated by ','

  missing field values are null) location
  (  OE_DATA:'rates1.csv'
  ,  OE_ARCHIVE:'rates2.csv'
  )
) reject limit UNLIMITED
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
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_MV_DEPT_COPY on MV_DEPT_COPY
( DEPTNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index Mixed PK on Mixed Case
( Id
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
, supplemental log data (primary key) columns
, supplemental log group LG_ORDERS_STATUS (ORDER_ID, STATUS) always
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by RANGE (ORDERED)
( partition P2024_01 values less than (to_date('2024-02-01','YYYY-MM-DD')) tablespace OE_ARCH 
, partition P2024_02 values less than (to_date('2024-03-01','YYYY-MM-DD')) compress 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
;
alter table ORDERS
  enable validate constraint PK_ORDERS 
;
grant INSERT on ORDERS to SCOTT;
grant SELECT on ORDERS to SCOTT;
create materialized view log on ORDERS
  pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
with primary key including new values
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
  storage (buffer_pool DEFAULT) tablespace USERS 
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
subpartition template
( subpartition SP_OPEN values ('O') 
, subpartition SP_SHIPPED values ('S', 'D') tablespace OE_DATA2
, subpartition SP_OTHER values (default) 
)
( partition PI_2024H1 values less than (to_date('2024-07-01','YYYY-MM-DD')) 
, partition PI_MAX values less than (maxvalue) 
  ( subpartition PI_MAX_OPEN values ('O') 
  , subpartition PI_MAX_REST values (default) 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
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
interval (NUMTOYMINTERVAL(1,'MONTH')) store in (USERS)
( partition P_START values less than (to_date('2024-01-01','YYYY-MM-DD')) 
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
, constraint FK_NOTES_ORDER                   foreign key 
  ( ORDER_ID
  , ORDERED
  ) references ORDERS
  ( ORDER_ID
  , ORDERED
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
partition by REFERENCE (FK_NOTES_ORDER)
( partition P2024_01 tablespace OE_ARCH 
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
  storage (buffer_pool DEFAULT) tablespace USERS 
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
) ;
create UNIQUE index PK_PRODUCTS on PRODUCTS
( PROD_ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (buffer_pool DEFAULT) tablespace USERS 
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
