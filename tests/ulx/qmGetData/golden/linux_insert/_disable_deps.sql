spool _disable_deps.log
timing start
@@_conn
/*
 * Deps: 000001. DEPT
 */
-- Any FK constraints were not found.
/*
 * Deps: 000002. LONGTAB
 */
-- Any FK constraints were not found.
/*
 * Deps: 000001. DEPT
 */
-- Any check constraints were not found.
-- PK or AK constraints
-- alter table DEPT disable constraint PK_DEPT drop index;
-- Any Not NULL constraints were not found.
-- Any triggers were not found.
/*
 * Deps: 000002. LONGTAB
 */
-- Any check constraints were not found.
-- Any PK or AK constraints were not found.
-- Not NULL constraints
-- alter table LONGTAB modify (ID null);
-- Any triggers were not found.
timing stop
spool off
exit
