/*
 * Test: 000001. A B/C
 */
drop table A B/C;
create table A B/C
( X VARCHAR2
);
grant select on A B/C to PUBLIC;
/*
 * Test: 000002. Mixed Case
 */
drop table Mixed Case;
create table Mixed Case
( Low NUMBER default 0
);
grant select on Mixed Case to PUBLIC;
/*
 * Test: 000003. T
 */
drop table T;
create table T
( ID NUMBER
, NOTE VARCHAR2 default 'a
b'
, CREATED DATE default SYSDATE
);
grant select on T to PUBLIC;
/*
 * Test: 000004. T_FK
 */
drop table T_FK;
create table T_FK
( ID NUMBER
, T_ID NUMBER
);
grant select on T_FK to PUBLIC;
