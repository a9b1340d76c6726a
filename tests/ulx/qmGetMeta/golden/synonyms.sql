/*
 * Syns: 000001. S_LINK_ONLY
 */
drop synonym S_LINK_ONLY;
create synonym S_LINK_ONLY for T_FAR@REMOTE.EXAMPLE;
/*
 * Syns: 000002. S_LOCAL
 */
drop synonym S_LOCAL;
create synonym S_LOCAL for T_BASE;
/*
 * Syns: 000003. S_OTHER
 */
drop synonym S_OTHER;
create synonym S_OTHER for HR.EMP;
/*
 * Syns: 000004. S_REMOTE
 */
drop synonym S_REMOTE;
create synonym S_REMOTE for HR.EMP@REMOTE.EXAMPLE;
