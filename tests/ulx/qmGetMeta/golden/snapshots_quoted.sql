/*
 * Snps: 000001. MV_DEF
 */
drop materialized view "MV_DEF";
create materialized view "MV_DEF"
  build deferred pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT ID FROM T
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000002. MV_NEVER
 */
drop materialized view "MV_NEVER";
create materialized view "MV_NEVER"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
using no index
NEVER refresh 
for update disable query rewrite as
SELECT ID FROM T
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000003. MV_PK
 */
drop materialized view "MV_PK";
create materialized view "MV_PK"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
using index /* PK_MV_PK */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" refresh FAST on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT ID,  A

  FROM T
  WHERE A <> 'x  y'
;
-- No Effective PK or AK constraints.
create or replace trigger TRG_MV_PK
before insert on MV_PK
for each row
begin null; end;
/
show errors trigger "TRG_MV_PK";
grant SELECT on "MV_PK" to "OTHER";
comment on table "MV_PK" is 'totals';
create materialized view log on "MV_PK"
  pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
with primary key excluding new values
;
/*
 * Snps: 000004. MV_PRE
 */
drop materialized view "MV_PRE";
create materialized view "MV_PRE"
on prebuilt table 
refresh COMPLETE on DEMAND with PRIMARY KEY 
disable query rewrite as
SELECT ID FROM T
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000005. MV_ROWID
 */
drop materialized view "MV_ROWID";
create materialized view "MV_ROWID"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
using index /* I_SNAP$_MV_ROWID */ 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" refresh FAST on DEMAND with ROWID 
disable query rewrite as
SELECT X FROM T2
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000006. MV_NEST
 */
drop materialized view "MV_NEST";
create materialized view "MV_NEST"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT ID FROM MV_PK
;
-- No Effective PK or AK constraints.
-- views and synonyms
/*
 * Snps: 000007. MV_S
 */
drop materialized view "MV_S";
create materialized view "MV_S"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT X FROM S_T2
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000008. MV_V
 */
drop materialized view "MV_V";
create materialized view "MV_V"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT ID FROM V_T
;
-- No Effective PK or AK constraints.
/*
 * Snps: 000009. MV_VV
 */
drop materialized view "MV_VV";
create materialized view "MV_VV"
  pctfree 10 initrans 2 maxtrans 255 nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
refresh COMPLETE on DEMAND 
disable query rewrite as
SELECT ID FROM MV_V
;
-- No Effective PK or AK constraints.
