/*
 * Seqs: 000001. S_ASC
 */
drop sequence "S_ASC";
create sequence "S_ASC"
  nominvalue
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with 41
;
grant SELECT on "S_ASC" to "HR";
/*
 * Seqs: 000002. S_ASC_LOW
 */
drop sequence "S_ASC_LOW";
create sequence "S_ASC_LOW"
  minvalue -99999999999999999999999999
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with -50
;
/*
 * Seqs: 000003. S_ASC_OLD
 */
drop sequence "S_ASC_OLD";
create sequence "S_ASC_OLD"
  nominvalue
  nomaxvalue
  increment by 1
  nocycle
  noorder
  cache 20
  start with 1
;
/*
 * Seqs: 000004. S_BIG
 */
drop sequence "S_BIG";
create sequence "S_BIG"
  nominvalue
  nomaxvalue
  increment by 1000000000000000000000000000
  nocycle
  noorder
  cache 20
  start with 9999999999999999999999999990
;
/*
 * Seqs: 000005. S_DESC
 */
drop sequence "S_DESC";
create sequence "S_DESC"
  nominvalue
  nomaxvalue
  increment by -1
  nocycle
  noorder
  cache 20
  start with -7
;
noaudit all on "S_DESC";
audit select on "S_DESC" by session whenever successful;
audit select on "S_DESC" by session whenever not successful;
/*
 * Seqs: 000006. S_DESC_FLOOR
 */
drop sequence "S_DESC_FLOOR";
create sequence "S_DESC_FLOOR"
  minvalue 1
  maxvalue 1000
  increment by -5
  nocycle
  noorder
  cache 20
  start with 500
;
/*
 * Seqs: 000007. S_NOCACHE
 */
drop sequence "S_NOCACHE";
create sequence "S_NOCACHE"
  nominvalue
  maxvalue 100
  increment by 1
  cycle
  order
  nocache
  start with 1
;
