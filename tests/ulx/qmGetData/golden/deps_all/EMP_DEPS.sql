spool EMP_DEPS.log
timing start
@@_conn
/*
 * Deps: 000002. EMP
 */
-- Indexes
create UNIQUE index "UK_EMP_ENAME" on "EMP"
( "ENAME"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create UNIQUE index "PK_EMP" on "EMP"
( "EMPNO"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
create index "IX_EMP_DEPT" on "EMP"
( "DEPTNO"
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
;
-- Any triggers were not found.
-- Any Not NULL constraints were not found.
-- PK or AK constraints
alter table "EMP" enable validate constraint "UK_EMP_ENAME";
alter table "EMP" enable validate constraint "PK_EMP";
-- Any check constraints were not found.
timing stop
spool off
exit
