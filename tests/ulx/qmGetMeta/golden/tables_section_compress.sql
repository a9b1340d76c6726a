/*
 * Clus: 000001. C_DEPT
 */
drop cluster C_DEPT including tables cascade constraints;
create cluster C_DEPT
( DEPTNO                           number(2)       
) index 
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
create index C_DEPT_IX on cluster C_DEPT
  pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
/*
 * Tabs: 000001. A
 */
drop table A cascade constraints;
create table A
( ID                               number(4)       
, B_ID                             number(4)       
, constraint PK_A                             primary key 
  ( ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_A on A
( ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table A
  enable validate constraint PK_A 
;
/*
 * Tabs: 000002. B
 */
drop table B cascade constraints;
create table B
( ID                               number(4)       
, A_ID                             number(4)       
, constraint PK_B                             primary key 
  ( ID
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_B on B
( ID
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table B
  enable validate constraint PK_B 
;
/*
 * Tabs: 000003. DEPT
 */
drop table DEPT cascade constraints;
create table DEPT
( DEPTNO                           number(2)       
, DNAME                            varchar2(14)    
, constraint PK_DEPT                          primary key 
  ( DEPTNO
  ) not deferrable initially immediate disable novalidate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_DEPT on DEPT
( DEPTNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table DEPT
  enable validate constraint PK_DEPT 
;
/*
 * Tabs: 000004. DEPT_C
 */
create table DEPT_C
( DEPTNO                           number(2)       not null 
, LOC                              varchar2(13)    
) cluster C_DEPT (DEPTNO)
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000005. EMP
 */
drop table EMP;
create table EMP
( EMPNO                            number(4)       
, MGR                              number(4)       
, DEPTNO                           number(2)       
, SAL                              number(7,2)     
, constraint PK_EMP                           primary key 
  ( EMPNO
  ) not deferrable initially immediate disable novalidate
, constraint CK_EMP_SAL                       check 
  ( SAL > 0 OR MGR IS NOT NULL
  ) not deferrable initially immediate enable validate
) pctfree 10 initrans 1 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 5G next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
create UNIQUE index PK_EMP on EMP
( EMPNO
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 1M minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
alter table EMP
  enable validate constraint PK_EMP 
;
create or replace trigger TRG_EMP_OFF
before insert on EMP
for each row
begin
  null;
end;
/
show errors trigger TRG_EMP_OFF;
alter trigger TRG_EMP_OFF disable;
create or replace trigger TRG_EMP_WHEN
before insert on EMP
for each row
when (new.sal > 0)
begin
  null;
end;
/
show errors trigger TRG_EMP_WHEN;
/*
 * Tabs: 000006. EXT
 */
drop table EXT;
create table EXT
( ID                               number(4)       
, NAME                             varchar2(10)    
) organization external (
  type ORACLE_LOADER
  default directory EXT_DIR
  access parameters (
    records delimited by newline) location
  (  EXT_DIR:'a.csv'
  ,  EXT_DIR:'b.csv'
  )
) reject limit UNLIMITED
;
-- No Effective PK or AK constraints.
/*
 * Tabs: 000007. GTT
 */
drop table GTT;
create global temporary table GTT
( ID                               number(4)       
) on commit preserve rows
;
-- No Effective PK or AK constraints.
