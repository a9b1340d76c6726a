spool BONUS_DEPS.log
timing start
@@_conn
/*
 * Deps: 000003. BONUS
 */
-- Any triggers were not found.
-- Any Not NULL constraints were not found.
-- Any PK or AK constraints were not found.
-- Any check constraints were not found.
timing stop
spool off
exit
