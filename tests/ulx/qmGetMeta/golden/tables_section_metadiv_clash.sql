/*
 * Clus: 000001. C_AB
 */
@@C_AB.sql;
/*
 * Tabs: 000001. A B
 */
@@A_B.sql;
/*
 * Tabs: 000002. A/B
 */
@@A_B_2.sql;
/*
 * Tabs: 000003. A_B
 */
@@A_B_3.sql;
/*
 * Tabs: 000004. C_AB_T
 */
@@C_AB_T.sql;
/*
 * Tabs: 000005. a_b
 */
@@a_b_4.sql;
-- file C_AB.sql
drop cluster "C_AB" including tables cascade constraints;
create cluster "C_AB"
( "ID"                             number(4)       
) index 
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace "USERS" 
;
create index "C_AB_IX" on cluster "C_AB"
  pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
-- file A_B.sql
drop table "A B";
create table "A B"
( "ID"                             number(4)       
, constraint "PK_AB1"                         primary key 
  ( "ID"
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create UNIQUE index "PK_AB1" on "A B"
( "ID"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
alter table "A B"
  enable validate constraint "PK_AB1" 
;
comment on table "A B" is 'blank';
-- file A_B_2.sql
drop table "A/B";
create table "A/B"
( "ID"                             number(4)       not null 
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
-- No Effective PK or AK constraints.
comment on table "A/B" is 'slash';
-- file A_B_3.sql
drop table "A_B";
create table "A_B"
( "ID"                             number(4)       
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
-- No Effective PK or AK constraints.
comment on table "A_B" is 'underscore';
-- file C_AB_T.sql
create table "C_AB_T"
( "ID"                             number(4)       not null 
) cluster "C_AB" ("ID")
;
-- No Effective PK or AK constraints.
-- file a_b_4.sql
drop table "a_b";
create table "a_b"
( "ID"                             number(4)       
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
-- No Effective PK or AK constraints.
comment on table "a_b" is 'lower case';
