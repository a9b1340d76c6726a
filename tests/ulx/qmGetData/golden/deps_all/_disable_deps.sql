spool _disable_deps.log
timing start
@@_conn
/*
 * Deps: 000001. DEPT
 */
-- Any FK constraints were not found.
/*
 * Deps: 000002. EMP
 */
-- FK constraints
alter table "EMP" disable constraint "FK_EMP_DEPT";
alter table "EMP" disable constraint "FK_EMP_MGR";
/*
 * Deps: 000003. BONUS
 */
-- Any FK constraints were not found.
/*
 * Deps: 000001. DEPT
 */
-- check constraints
alter table "DEPT" disable constraint "CK_DEPT_NO";
-- PK or AK constraints
alter table "DEPT" disable constraint "PK_DEPT" drop index;
-- Not NULL constraints
alter table "DEPT" modify ("DNAME" null);
-- triggers
alter trigger "TR_DEPT_BIU" disable;
-- Indexes
drop index "IX_DEPT_LOC";
/*
 * Deps: 000002. EMP
 */
-- Any check constraints were not found.
-- PK or AK constraints
alter table "EMP" disable constraint "PK_EMP" drop index;
alter table "EMP" disable constraint "UK_EMP_ENAME" drop index;
-- Any Not NULL constraints were not found.
-- Any triggers were not found.
-- Indexes
drop index "IX_EMP_DEPT";
/*
 * Deps: 000003. BONUS
 */
-- Any check constraints were not found.
-- Any PK or AK constraints were not found.
-- Any Not NULL constraints were not found.
-- Any triggers were not found.
timing stop
spool off
exit
