spool DEPT_DEPS.log
timing start
@@_conn
/*
 * Deps: 000001. DEPT
 */
-- Indexes
create index IX_DEPT_LOC on DEPT
( LOC
) pctfree 10 initrans 2 maxtrans 255 parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace USERS 
;
-- triggers
alter trigger TR_DEPT_BIU enable;
-- Not NULL constraints
-- alter table DEPT modify (DNAME not null validate);
-- PK or AK constraints
-- alter table DEPT enable validate constraint PK_DEPT;
-- check constraints
-- alter table DEPT enable validate constraint CK_DEPT_NO;
timing stop
spool off
exit
