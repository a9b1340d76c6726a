spool DEPT_REFS.log
timing start
@@_conn
/*
 * Deps: 000001. DEPT
 */
-- Any FK constraints were not found.
timing stop
spool off
exit
