/*
 * Test: 000001. A B/C
 */
drop table "A B/C";
create table "A B/C"
/* 0001 */ ( "X" VARCHAR2
);
grant select on "A B/C" to PUBLIC;
/*
 * Test: 000002. Mixed Case
 */
drop table "Mixed Case";
create table "Mixed Case"
/* 0001 */ ( "Low" NUMBER default 0
);
grant select on "Mixed Case" to PUBLIC;
/*
 * Test: 000003. T
 */
drop table "T";
create table "T"
/* 0001 */ ( "ID" NUMBER
/* 0002 */ , "NOTE" VARCHAR2 default 'a
b'
/* 0003 */ , "CREATED" DATE default SYSDATE
);
grant select on "T" to PUBLIC;
/*
 * Test: 000004. T_FK
 */
drop table "T_FK";
create table "T_FK"
/* 0001 */ ( "ID" NUMBER
/* 0002 */ , "T_ID" NUMBER
);
grant select on "T_FK" to PUBLIC;
