spool BONUS_REFS.log
timing start
@@_conn
/*
 * Deps: 000003. BONUS
 */
-- Any FK constraints were not found.
timing stop
spool off
exit
