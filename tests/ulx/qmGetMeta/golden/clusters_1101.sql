/*
 * Clus: 000001. C_DEPT
 */
drop cluster C_DEPT including tables cascade constraints;
create cluster C_DEPT
( DEPTNO                           number(2)       
) index size 512
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
create index C_DEPT_IX on cluster C_DEPT
  pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- attached to C_DEPT
/*
 * Clus: 000002. C_HASH
 */
drop cluster C_HASH including tables cascade constraints;
create cluster C_HASH
( ID                               number(9)       
) single table hashkeys 100 hash is mod(ID, 100) size 64
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
-- attached to C_HASH
/*
 * Clus: 000003. C_HDEF
 */
drop cluster C_HDEF including tables cascade constraints;
create cluster C_HDEF
( K1                               number(4)       
, K2                               varchar2(8)     
) hashkeys 10 
  pctfree 10 pctused 40 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  freelists 1 freelist groups 1 buffer_pool DEFAULT) tablespace USERS 
;
-- attached to C_HDEF
/*
 * Clus: 000004. C_NULLS
 */
drop cluster C_NULLS including tables cascade constraints;
create cluster C_NULLS
( K                                number(4)       
) hashkeys 5 
  pctfree 10 initrans 2 maxtrans 255 nocache 
  tablespace USERS 
;
-- attached to C_NULLS
-- table DEPT_C
cluster C_DEPT (DEPTNO)
-- table EMP_C
cluster C_DEPT (DEPT_NO)
-- table T_HASH
cluster C_HASH (ID)
-- table T_HDEF
cluster C_HDEF (A, B)
-- table DEPT_C
-- table EMP_C
-- table T_HASH
-- table T_HDEF
