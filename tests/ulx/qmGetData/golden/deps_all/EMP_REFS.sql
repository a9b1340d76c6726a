spool EMP_REFS.log
timing start
@@_conn
/*
 * Deps: 000002. EMP
 */
-- FK constraints
alter table "EMP" enable validate constraint "FK_EMP_MGR";
alter table "EMP" enable validate constraint "FK_EMP_DEPT";
timing stop
spool off
exit
