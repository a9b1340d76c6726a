-- table CUSTOMERS
create table CUSTOMERS
( "CUST_ID"                        number(*,0)     
, "NAME"                           varchar2(40 char) not null 
, "CODE"                           char(2)         
, "NNAME"                          nvarchar2(20)   
, "NCODE"                          nchar(3)        
, "PHOTO_ID"                       raw(16)         
, "CREDIT"                         number(10,2)    
, "RATING"                         number          
, "BALANCE"                        number(*,2)     
, "QTY"                            number(10)      
, "RATIO"                          float           
, "RATIO63"                        float(63)       
, "CREATED"                        date            not null 
, "UPDATED"                        timestamp(6)    
, "NOTES"                          clob            
, "PIC"                            blob            
, "STATUS"                         varchar2(10)    
, "DOUBLE_CREDIT"                  number          generated always as ("CREDIT"*2) virtual 
, primary key
  using index /* PK_CUSTOMERS */ 
  storage (initial 10000K next 10000K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
)
;
alter table "CUSTOMERS" modify
( "CREDIT"                         default 0
, "CREATED"                        default sysdate
, "STATUS"                         default 'NEW'
);
create BITMAP index "BX_CUST_CODE" on "CUSTOMERS"
( "CODE"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create index "IX_CUST_CODE_DESC" on "CUSTOMERS"
( "CODE"
, "CREATED" DESC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create index "IX_CUST_UPPER" on "CUSTOMERS"
( upper("NAME") ASC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create UNIQUE index "UK_CUST_NAME" on "CUSTOMERS"
( "NAME"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create UNIQUE index "UX_CUST_LOWER" on "CUSTOMERS"
( lower("NAME") ASC
, "CUST_ID"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create UNIQUE index "UX_CUST_PHOTO" on "CUSTOMERS"
( "PHOTO_ID"
) reverse pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
alter table "CUSTOMERS"
  enable validate constraint "PK_CUSTOMERS" 
  enable validate constraint "UK_CUST_NAME" 
;
grant SELECT on "CUSTOMERS" to "HR" with grant option;
grant UPDATE on "CUSTOMERS" to "PUBLIC";

-- table EMP
create table EMP
( "EMPNO"                          number(4)       not null 
, "CUST_ID"                                        not null 
, "RESUME"                         long            
, constraint "FK_EMP_CUST"                    foreign key 
  ( "CUST_ID"
  ) references "CUSTOMERS"
  ( "CUST_ID"
  ) not deferrable initially immediate disable novalidate
)
;
create index "IX_EMP_CUST" on "EMP"
( "CUST_ID"
) pctfree 10 nologging parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  ) 
;
-- No Effective PK or AK constraints.
noaudit all on "EMP";
audit update on "EMP" by session whenever not successful;

-- table IOT_T
create table IOT_T
( "K"                              number(6)       
, "V"                              varchar2(20)    
, "W"                              varchar2(200)   
)
organization index
  pctfree 10 initrans 2 maxtrans 255 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
  pctthreshold 30
  parallel (degree 1 instances 1) 
;
-- No Effective PK or AK constraints.

-- table ORDERS
create table ORDERS
( "ORDER_ID"                       number(10)      not null 
, "ORDERED"                        date            not null 
, "CUST_ID"                        number(10)      
)
pctfree 10 initrans 1 maxtrans 255   storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
partition by RANGE ("ORDERED")
( partition "P2024_01" values less than (to_date('2024-02-01','YYYY-MM-DD')) tablespace "ARCH" 
, partition "PMAX" values less than (maxvalue) 
) ;
create index "IX_ORDERS_CUST" on "ORDERS"
( "CUST_ID"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
global partition by RANGE ("CUST_ID")
( partition "GX_LOW" values less than (1000) tablespace "IDX"
, partition "GX_MAX" values less than (maxvalue) tablespace "IDX"
) ;
create index "IX_ORDERS_ORDERED" on "ORDERS"
( "ORDERED"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (freelists 1 freelist groups 1 buffer_pool DEFAULT) 
local
( partition "P2024_01" tablespace "ARCH"
, partition "PMAX" tablespace "IDX"
) ;
-- No Effective PK or AK constraints.
grant INSERT on "ORDERS" to "HR";
noaudit all on "ORDERS";
audit insert on "ORDERS" by access whenever successful;
audit insert on "ORDERS" by access whenever not successful;
audit select on "ORDERS" by session whenever successful;
/*
The audit trails of the target actions.
2024-03-14 09:00:00, 30001, 1, SELECT, ORDERS, alice, dbhost, SCOTT, 0, 
*/

-- foreign keys of CUSTOMERS
-- No Effective FK constraints.
-- foreign keys of EMP
alter table "EMP"
  enable validate constraint "FK_EMP_CUST" 
;
-- foreign keys of IOT_T
-- No Effective FK constraints.
-- foreign keys of ORDERS
-- No Effective FK constraints.
