-- T_NONE
-- T_NULLS
create materialized view log on "T_NULLS"
  nocache 
with primary key, object id excluding new values
;
-- T_PK
create materialized view log on "T_PK"
  pctfree 10 initrans 2 maxtrans 255 logging nocache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  buffer_pool DEFAULT) tablespace "USERS" 
with primary key including new values
;
grant SELECT on "MLOG$_T_PK" to "OTHER";
noaudit all on "MLOG$_T_PK";
audit select on "MLOG$_T_PK" by access whenever successful;
audit select on "MLOG$_T_PK" by access whenever not successful;
/*
The audit trails of the target actions.
2024-03-14 09:00:00, 30001, 1, SELECT, MLOG$_T_PK, oracle, dbhost, SCOTT, 0, 
*/
-- T_ROWID
create materialized view log on "T_ROWID"
  pctfree 10 pctused 40 initrans 4 maxtrans 255 nologging cache parallel (degree 1 instances 1) 
  storage (initial 64K next 64K minextents 1 maxextents unlimited 
  pctincrease 0 freelists 1 freelist groups 2 buffer_pool KEEP) tablespace "LOGS" 
with rowid, sequence excluding new values
;
-- T_PK
-- T_ROWID
-- T_NULLS
